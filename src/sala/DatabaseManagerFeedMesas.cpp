/*
 * Describes the open accounts for a feed, both as a short signature that changes with them and as
 * a JSON array with their lines. The array is built by mesasAbertasEm, which receives its
 * connection as a parameter so that the same code serves a direct call on m_db and a background
 * read on another connection. In the background variant the result travels from the reading step
 * to the final callback through a shared buffer.
 */
#include "db/DatabaseManager.h"

#include "app/EmFundo.h"
#include "db/Arredondamento.h"
#include "db/ErroSql.h"
#include "i18n/I18n.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <memory>

QString DatabaseManager::assinaturaMesasAbertas()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral(
            "SELECT COUNT(*), COALESCE(SUM(total),0), COALESCE(MAX(atualizado_em),''), COALESCE(SUM(id),0) "
            "FROM contas_abertas"))
        || !q.next())
        return QString();
    return QStringLiteral("%1|%2|%3|%4")
        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
}

namespace {

// The open accounts with lines in r; false when they could not be read.
bool mesasAbertasEm(const QSqlDatabase &db, QJsonArray &r)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The current local time in seconds. The stored times go through the same strftime without
    // conversion, so they must be local times too, or each age would be off by the time zone
    // offset.
    const QString agora = QStringLiteral("CAST(strftime('%s', datetime('now','localtime')) AS INTEGER)");
    // Columns are read by position below, so their order matters. The LEFT JOINs keep accounts
    // whose table, zone or operator has no row, such as parked sales with mesa_id -1, which get a
    // fixed name. An account without aberta_em takes its age from the last change.
    const QString sql = QStringLiteral(
        "SELECT c.id, c.mesa_id, COALESCE(m.nome, CASE WHEN c.mesa_id = -1 THEN 'Suspensa' END), "
        "c.label, z.nome, u.nome, c.total, "
        "%1 - CAST(strftime('%s', COALESCE(c.aberta_em, c.atualizado_em)) AS INTEGER), "
        "%1 - CAST(strftime('%s', c.atualizado_em) AS INTEGER), "
        "c.itens "
        "FROM contas_abertas c "
        "LEFT JOIN mesas m ON m.id = c.mesa_id "
        "LEFT JOIN zonas z ON z.id = m.zona_id "
        "LEFT JOIN utilizadores u ON u.id = c.operador_id "
        "ORDER BY c.id").arg(agora);
    if (!q.exec(sql)) {
        qWarning().noquote() << "DB: mesas abertas por ler —" << textoErroSql(q);
        return false;
    }

    // A missing field or one that is not a JSON number counts as 0.
    auto numero = [](const QJsonObject &o, const char *chave) {
        const QJsonValue v = o.value(QLatin1String(chave));
        return v.isDouble() ? v.toDouble() : 0.0;
    };

    while (q.next()) {
        const QJsonDocument doc = QJsonDocument::fromJson(q.value(9).toString().toUtf8());
        // Accounts with no lines, or with text that is not a JSON array, are left out, so the feed
        // can hold fewer accounts than the signature counts.
        const QJsonArray linhas = doc.isArray() ? doc.array() : QJsonArray();
        if (linhas.isEmpty())
            continue;

        QJsonArray itens;
        for (const QJsonValue &v : linhas) {
            const QJsonObject o = v.toObject();
            const double qtd = numero(o, "quantidade");
            const double bruto = numero(o, "preco_unit") * qtd;
            const double pct = numero(o, "desconto_pct");
            // A percentage above 0 wins over a fixed discount. Two units at 3.50 with 10 % give
            // 7.00 less 0.70, so 6.30. With no percentage and a fixed discount of 9.00, the clamp
            // cuts it to 7.00 and the line ends at 0, not below.
            double desc = pct > 0.0 ? bruto * pct / 100.0 : numero(o, "desconto_val");
            desc = std::max(0.0, std::min(bruto, desc));
            QJsonObject linha;
            const QJsonValue d = o.value(QStringLiteral("designacao"));
            linha.insert(QStringLiteral("designacao"), d.isString() ? d.toString() : QString());
            linha.insert(QStringLiteral("qtd"), qtd);
            linha.insert(QStringLiteral("total"), arredondarCentimos(bruto - desc));
            itens.append(linha);
        }

        const QString parte = q.value(2).toString();
        const QString label = q.value(3).toString();
        QString mesa;
        // Table name and label are joined when both exist, either one stands alone, and with
        // neither the translated counter title is used.
        if (!parte.isEmpty())
            mesa = label.isEmpty() ? parte : parte + QStringLiteral(" \u00B7 ") + label;
        else
            mesa = label.isEmpty() ? I18n::t(QStringLiteral("comanda.balcao_titulo")) : label;

        const qint64 abertaHa = q.value(7).toLongLong();
        const qint64 alteradaHa = q.value(8).toLongLong();

        QJsonObject o;
        o.insert(QStringLiteral("conta_id"), q.value(0).toInt());
        o.insert(QStringLiteral("mesa_id"), q.value(1).toInt());
        o.insert(QStringLiteral("mesa"), mesa);
        o.insert(QStringLiteral("zona"), q.value(4).toString());
        o.insert(QStringLiteral("operador"), q.value(5).toString());
        o.insert(QStringLiteral("total"), q.value(6).toDouble());
        // Ages are in seconds. Anything below 1 becomes 0, which also covers a stored time ahead
        // of the clock and a time that could not be computed.
        o.insert(QStringLiteral("aberta_ha"), abertaHa < 1 ? 0 : abertaHa);
        o.insert(QStringLiteral("alterada_ha"), alteradaHa < 1 ? 0 : alteradaHa);
        o.insert(QStringLiteral("itens"), itens);
        r.append(o);
    }
    return true;
}

} // namespace

// A failed read is only logged and gives an empty array, just like having no open accounts.
QJsonArray DatabaseManager::mesasAbertasJson()
{
    QJsonArray r;
    mesasAbertasEm(m_db, r);
    return r;
}

// The reading step uses the connection it is handed, because a Qt SQL connection may be used only
// in the thread that owns it. montar runs in that same step, right after the query. If the read
// fails montar is skipped, and fim then receives an empty byte array.
void DatabaseManager::mesasAbertasJsonEmFundo(QObject *dono, std::function<QByteArray(const QJsonArray &)> montar,
                                              std::function<void(const QByteArray &)> fim)
{
    auto corpo = std::make_shared<QByteArray>();
    EmFundo::lancar(
        dono, EmFundo::leitura(m_db),
        [corpo, montar = std::move(montar)](const QSqlDatabase &bd) {
            QJsonArray contas;
            if (mesasAbertasEm(bd, contas))
                *corpo = montar(contas);
        },
        [corpo, fim = std::move(fim)] { fim(*corpo); });
}
