/*
 * Lists the active tables with the state of their open accounts, and narrows that list to the
 * zones an operator may see. mesas() gathers zone, account and last operator data in one query or
 * takes the list from the server, and the Qml variants turn the result into maps. Throughout, an
 * empty zone list means no restriction, so a failed zone read must be told apart through ok before
 * any filtering.
 */
#include "db/DatabaseManager.h"

#include "db/Arredondamento.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"

#include "sala/DbSala.h"
#include "sala/Mesa.h"

#include <QSqlError>

namespace {
QVariantMap mesaParaMapa(const Mesa &m)
{
    QVariantMap r;
    r.insert(QStringLiteral("id"), m.id);
    r.insert(QStringLiteral("nome"), m.nome);
    r.insert(QStringLiteral("lugares"), m.lugares);
    r.insert(QStringLiteral("zona_id"), m.zona_id);
    r.insert(QStringLiteral("zona_nome"), m.zona_nome);
    r.insert(QStringLiteral("n_contas"), m.n_contas);
    r.insert(QStringLiteral("total_aberto"), m.total_aberto);
    r.insert(QStringLiteral("multi_conta"), m.multi_conta);
    r.insert(QStringLiteral("ultimo_operador"), m.ultimo_operador);
    r.insert(QStringLiteral("ultima_atividade"), m.ultima_atividade);
    r.insert(QStringLiteral("zona_cobra_sdr"), m.zona_cobra_sdr);
    r.insert(QStringLiteral("zona_takeaway"), m.zona_takeaway);
    // Occupied depends on money, not on accounts: a table with one account at total 0 has n_contas
    // 1 but is not marked occupied.
    r.insert(QStringLiteral("ocupada"), m.total_aberto > 0.0);
    return r;
}
} // namespace

// ok separates "no active tables" from a failed read, as both return an empty list.
QList<Mesa> DatabaseManager::mesas(bool *ok)
{
    if (ServidorRemoto *s = servidorRemoto()) {
        bool lido = false;
        QList<Mesa> r = s->mesas(&lido);
        leituraRemota(lido, ok);
        return r;
    }
    if (ok)
        *ok = false;
    QList<Mesa> r;
    QSqlQuery q(m_db);
    // The join yields one row per open account, and GROUP BY folds these back into one per table.
    // COUNT(c.id) skips the NULL of a table without accounts and gives 0, where COUNT(*) would
    // give 1. The last operator needs its own subquery, since it must come from the most recently
    // changed account. A column added here must keep the positions read below.
    const QString sql = QStringLiteral(
        "SELECT m.id, m.nome, m.lugares, m.zona_id, m.multi_conta, z.nome AS zona_nome, "
        "COALESCE(z.cobra_sdr, 0) AS zona_cobra_sdr, COALESCE(z.takeaway, 0) AS zona_takeaway, "
        "COUNT(c.id) AS n_contas, COALESCE(SUM(c.total), 0) AS total_aberto, "
        "MAX(c.atualizado_em) AS ultima_atividade, "
        "(SELECT u.nome FROM contas_abertas ca LEFT JOIN utilizadores u ON u.id = ca.operador_id "
        " WHERE ca.mesa_id = m.id ORDER BY ca.atualizado_em DESC LIMIT 1) AS ultimo_operador "
        "FROM mesas m "
        "LEFT JOIN zonas z ON z.id = m.zona_id "
        "LEFT JOIN contas_abertas c ON c.mesa_id = m.id "
        "WHERE m.ativo = 1 "
        "GROUP BY m.id, m.nome, m.lugares, m.zona_id, m.multi_conta, m.ordem, z.nome, z.cobra_sdr, z.takeaway "
        "ORDER BY m.zona_id, m.ordem, m.nome");
    if (!executarSql(q, sql))
        return r;
    while (q.next()) {
        Mesa m;
        m.id = q.value(0).toInt();
        m.nome = q.value(1).toString();
        m.lugares = q.value(2).toInt();
        m.zona_id = q.value(3).toInt();
        m.multi_conta = q.value(4).toBool();
        m.zona_nome = q.value(5).toString();
        m.zona_cobra_sdr = q.value(6).toBool();
        m.zona_takeaway = q.value(7).toBool();
        m.n_contas = q.value(8).toInt();
        // Adding doubles leaves residues: 0.1 + 0.2 gives 0.30000000000000004, which rounding to
        // cents brings back to 0.30.
        m.total_aberto = arredondarCentimos(q.value(9).toDouble());
        m.ultima_atividade = q.value(10).toString();
        m.ultimo_operador = q.value(11).toString();
        r << m;
    }
    if (ok)
        *ok = true;
    return r;
}

QVariantList DatabaseManager::mesasQml()
{
    QVariantList r;
    const QList<Mesa> lista = mesas();
    for (const Mesa &m : lista)
        r << mesaParaMapa(m);
    return r;
}

QList<int> DatabaseManager::zonasOperador(int operadorId)
{
    return zonasOperador(operadorId, nullptr);
}

// An empty list with ok true means no zone limit, and this is also the answer for an id of 0 or
// less and for an operator with no row. Callers must look at ok first, because a failure returns
// an empty list too.
QList<int> DatabaseManager::zonasOperador(int operadorId, bool *ok)
{
    if (ok)
        *ok = true;
    if (operadorId <= 0)
        return {};
    if (ServidorRemoto *s = servidorRemoto())
        return s->zonasOperador(operadorId, ok);
    // Gives the failure exits one path, so none can return the empty list while ok still says
    // true.
    const auto falha = [&](const QString &erro) {
        definirUltimoErro(erro);
        if (ok)
            *ok = false;
        return QList<int>();
    };
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT zonas_acesso FROM utilizadores WHERE id = :id LIMIT 1")))
        return falha(textoErroSql(q));
    q.bindValue(QStringLiteral(":id"), operadorId);
    if (!q.exec())
        return falha(textoErroSql(q));
    if (!q.next())
        return {};
    return db_zonasDeTexto(q.value(0).toString());
}

QList<Mesa> DatabaseManager::mesasOperador(int operadorId, bool *ok)
{
    // Zones that cannot be read show no tables rather than every table.
    bool zonasLidas = true;
    const QList<int> zonas = zonasOperador(operadorId, &zonasLidas);
    // Holds the zone result for the early return; when the zones were read, mesas(ok) then sets ok
    // again with its own outcome.
    if (ok)
        *ok = zonasLidas;
    if (!zonasLidas)
        return {};
    const QList<Mesa> todas = mesas(ok);
    // With no zones listed, the whole list passes through unfiltered.
    if (zonas.isEmpty())
        return todas;
    QList<Mesa> r;
    for (const Mesa &m : todas)
        if (zonas.contains(m.zona_id))
            r << m;
    return r;
}

// Applies the same rule as mesasOperador to the map form. With zones 2 and 3, a table in zone 1 is
// dropped. A table without a zone reads as zona_id 0, so an operator limited to 2 and 3 does not
// see it either.
QVariantList DatabaseManager::mesasOperadorQml(int operadorId)
{
    bool ok = true;
    const QList<int> zonas = zonasOperador(operadorId, &ok);
    if (!ok)
        return {};
    const QVariantList todas = mesasQml();
    if (zonas.isEmpty())
        return todas;
    QVariantList r;
    for (const QVariant &v : todas)
        if (zonas.contains(v.toMap().value(QStringLiteral("zona_id")).toInt()))
            r << v;
    return r;
}
