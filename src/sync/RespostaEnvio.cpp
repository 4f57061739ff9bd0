/*
 * Writes the JSON body of an upload and works out from the reply which of its rows count as
 * delivered. lerRespostaEnvio returns early when "ok" is not true or when anything was rejected,
 * and confirmado then stays empty. Otherwise it starts from the whole package and narrows it table
 * by table to the rows the reply names. Reply elements and package rows meet through text keys, so
 * both sides have to build them alike.
 */
#include "sync/RespostaEnvio.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

namespace {

// "u:" + uid, or "i:" + id when the uid is missing or empty; of a reply's
// element or of a collected row.
QString chaveLinha(const QJsonObject &o)
{
    // The prefixes keep the two kinds apart: uid "7" gives "u:7" and id 7 gives "i:7". An element
    // with neither gives "i:0".
    const QJsonValue uid = o.value(QStringLiteral("uid"));
    if (uid.isString() && !uid.toString().isEmpty())
        return QStringLiteral("u:") + uid.toString();
    return QStringLiteral("i:") + QString::number(static_cast<qint64>(o.value(QStringLiteral("id")).toDouble()));
}

QString chaveLinha(const TabelaSync &t, int i)
{
    // Has to produce the same text as the overload above for the same row, or the row drops out of
    // confirmado.
    const QString uid = t.uid(i);
    if (!uid.isEmpty())
        return QStringLiteral("u:") + uid;
    return QStringLiteral("i:") + QString::number(t.id(i));
}

QString rotuloFalha(const QJsonObject &o)
{
    // Picks the most readable name present: "codigo", then "nome", then the id, as in "#12".
    if (o.value(QStringLiteral("codigo")).isString())
        return o.value(QStringLiteral("codigo")).toString();
    if (o.value(QStringLiteral("nome")).isString())
        return o.value(QStringLiteral("nome")).toString();
    return QLatin1Char('#') + QString::number(static_cast<qint64>(o.value(QStringLiteral("id")).toDouble()));
}

} // namespace

QByteArray textoPacoteEnvio(const PacoteSync &pacote, int lojaId)
{
    QJsonObject o;
    for (auto it = pacote.constBegin(); it != pacote.constEnd(); ++it)
        o.insert(it.key(), it.value().json());
    // Inserted after the tables, so it would replace an entry of the package with the same key.
    o.insert(QStringLiteral("loja_id"), lojaId);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

int linhasDoPacote(const PacoteSync &pacote)
{
    int n = 0;
    for (auto it = pacote.constBegin(); it != pacote.constEnd(); ++it)
        n += it.value().size();
    return n;
}

RespostaEnvio lerRespostaEnvio(const PacoteSync &pacote, const QByteArray &corpo)
{
    RespostaEnvio r;
    // A body that does not parse gives an empty object, so "ok" reads as false and erro stays
    // empty.
    const QJsonDocument d = QJsonDocument::fromJson(corpo);
    r.objeto = d.isObject();
    const QJsonObject o = d.object();
    r.ok = o.value(QStringLiteral("ok")).toBool(false);
    if (!r.ok) {
        r.temErro = o.value(QStringLiteral("erro")).isString();
        r.erro = o.value(QStringLiteral("erro")).toString();
        return r;
    }
    const QJsonObject rejeitados = o.value(QStringLiteral("rejeitados")).toObject();
    r.rejeitados = rejeitados.value(QStringLiteral("docs")).toArray().size()
        + rejeitados.value(QStringLiteral("consultas")).toArray().size();
    // One rejected element is enough to confirm nothing, whatever "aplicados" says.
    if (r.rejeitados > 0)
        return r;

    const QJsonObject aplicados = o.value(QStringLiteral("aplicados")).toObject();
    r.confirmado = pacote;
    // With "aplicados" empty or missing these tables stay whole, while the loop further down still
    // cuts its own tables to nothing. Once it has content, a table it leaves out ends with no
    // rows.
    if (!aplicados.isEmpty()) {
        for (const char *nome : {"artigos", "seccoes", "impressoras", "balancas", "familias", "utilizadores", "guias"}) {
            const QString tabela = QLatin1String(nome);
            if (!pacote.contains(tabela))
                continue;
            QSet<QString> chaves;
            for (const QJsonValue &v : aplicados.value(tabela).toArray())
                chaves.insert(chaveLinha(v.toObject()));
            const TabelaSync t = pacote.value(tabela);
            QList<int> ficam;
            for (int i = 0; i < t.size(); ++i)
                if (chaves.contains(chaveLinha(t, i)))
                    ficam << i;
            r.confirmado.insert(tabela, t.so(ficam));
        }
    }
    for (const char *nome : {"compras", "mov_armazem", "inventarios", "fornecedores"}) {
        const QString tabela = QLatin1String(nome);
        if (!pacote.contains(tabela))
            continue;
        // With rows a, b, c and only a and c applied, these two tables keep a, while stock counts
        // and suppliers keep a and c.
        const bool seguidos = tabela == QLatin1String("compras") || tabela == QLatin1String("mov_armazem");
        QSet<QString> uids;
        for (const QJsonValue &v : aplicados.value(tabela).toArray()) {
            const QString uid = v.toObject().value(QStringLiteral("uid")).toString();
            // Leaving empty uids out means a row without a uid cannot match and counts as not
            // applied.
            if (!uid.isEmpty())
                uids.insert(uid);
        }
        const TabelaSync t = pacote.value(tabela);
        QList<int> ficam;
        for (int i = 0; i < t.size(); ++i) {
            if (uids.contains(t.uid(i)))
                ficam << i;
            else if (seguidos)
                break; // the cursor must not pass a row the back office did not apply
        }
        r.confirmado.insert(tabela, t.so(ficam));
    }

    // Failures only become text for the caller; they do not change confirmado.
    const QJsonObject falhas = o.value(QStringLiteral("falhas")).toObject();
    for (auto it = falhas.constBegin(); it != falhas.constEnd(); ++it)
        for (const QJsonValue &v : it.value().toArray())
            r.falhas << QStringLiteral("%1 \"%2\"").arg(it.key(), rotuloFalha(v.toObject()));
    return r;
}
