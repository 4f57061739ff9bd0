#include "sync/RespostaEnvio.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>

namespace {

// "u:" + uid, or "i:" + id when the uid is missing or empty.
QString chaveLinha(const QJsonObject &o)
{
    const QJsonValue uid = o.value(QStringLiteral("uid"));
    if (uid.isString() && !uid.toString().isEmpty())
        return QStringLiteral("u:") + uid.toString();
    return QStringLiteral("i:") + QString::number(static_cast<qint64>(o.value(QStringLiteral("id")).toDouble()));
}

QString rotuloFalha(const QJsonObject &o)
{
    if (o.value(QStringLiteral("codigo")).isString())
        return o.value(QStringLiteral("codigo")).toString();
    if (o.value(QStringLiteral("nome")).isString())
        return o.value(QStringLiteral("nome")).toString();
    return QLatin1Char('#') + QString::number(static_cast<qint64>(o.value(QStringLiteral("id")).toDouble()));
}

} // namespace

QByteArray textoPacoteEnvio(QJsonObject pacote, int lojaId)
{
    pacote.insert(QStringLiteral("loja_id"), lojaId);
    return QJsonDocument(pacote).toJson(QJsonDocument::Compact);
}

int linhasDoPacote(const QJsonObject &pacote)
{
    int n = 0;
    for (auto it = pacote.constBegin(); it != pacote.constEnd(); ++it)
        if (it.value().isArray())
            n += it.value().toArray().size();
    return n;
}

RespostaEnvio lerRespostaEnvio(const QJsonObject &pacote, const QByteArray &corpo)
{
    RespostaEnvio r;
    const QJsonObject o = QJsonDocument::fromJson(corpo).object();
    r.ok = o.value(QStringLiteral("ok")).toBool(false);
    if (!r.ok) {
        r.temErro = o.value(QStringLiteral("erro")).isString();
        r.erro = o.value(QStringLiteral("erro")).toString();
        return r;
    }
    const QJsonObject rejeitados = o.value(QStringLiteral("rejeitados")).toObject();
    r.rejeitados = rejeitados.value(QStringLiteral("docs")).toArray().size()
        + rejeitados.value(QStringLiteral("consultas")).toArray().size();
    if (r.rejeitados > 0)
        return r;

    const QJsonObject aplicados = o.value(QStringLiteral("aplicados")).toObject();
    r.confirmado = pacote;
    if (!aplicados.isEmpty()) {
        for (const char *t : {"artigos", "seccoes", "impressoras", "balancas", "familias", "utilizadores", "guias"}) {
            const QString tabela = QLatin1String(t);
            if (!pacote.contains(tabela))
                continue;
            QSet<QString> chaves;
            for (const QJsonValue &v : aplicados.value(tabela).toArray())
                chaves.insert(chaveLinha(v.toObject()));
            QJsonArray ficam;
            for (const QJsonValue &v : pacote.value(tabela).toArray())
                if (chaves.contains(chaveLinha(v.toObject())))
                    ficam.append(v);
            r.confirmado.insert(tabela, ficam);
        }
    }
    for (const char *t : {"compras", "mov_armazem", "inventarios", "fornecedores"}) {
        const QString tabela = QLatin1String(t);
        if (!pacote.contains(tabela))
            continue;
        const bool seguidos = tabela == QLatin1String("compras") || tabela == QLatin1String("mov_armazem");
        QSet<QString> uids;
        for (const QJsonValue &v : aplicados.value(tabela).toArray()) {
            const QString uid = v.toObject().value(QStringLiteral("uid")).toString();
            if (!uid.isEmpty())
                uids.insert(uid);
        }
        QJsonArray ficam;
        for (const QJsonValue &v : pacote.value(tabela).toArray()) {
            if (uids.contains(v.toObject().value(QStringLiteral("uid")).toString()))
                ficam.append(v);
            else if (seguidos)
                break; // the cursor must not pass a row the back office did not apply
        }
        r.confirmado.insert(tabela, ficam);
    }

    const QJsonObject falhas = o.value(QStringLiteral("falhas")).toObject();
    for (auto it = falhas.constBegin(); it != falhas.constEnd(); ++it)
        for (const QJsonValue &v : it.value().toArray())
            r.falhas << QStringLiteral("%1 \"%2\"").arg(it.key(), rotuloFalha(v.toObject()));
    return r;
}
