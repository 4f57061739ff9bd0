/*
 * Reads what is still owed on purchases made on account: one query groups the open purchases into
 * a row per supplier, the other lists the open purchases of one supplier. Both filter and add up
 * with the same cent expression, so a supplier's total matches the sum of its listed purchases.
 * The Qml variants forward a null out-parameter, so to their callers a failed read looks like an
 * empty list; code that needs the difference calls the variant with ok or erro.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "db/DbTexto.h"
#include "db/ErroSql.h"

#include <QDebug>

// Open purchase: on account and at least a cent still owed. Amounts owed are
// compared and summed in whole cents, each column rounded to cents first.
namespace {

// Rounding each column before subtracting keeps float residue from leaving a paid purchase open:
// total 25.30 and paid 10.00 give 2530 - 1000 = 1530 cents, while 10.10 against 10.0999999 gives
// 1010 - 1010 = 0. The text relies on the alias c, so a query using it must name the table compras
// c.
const QString kDividaCentimos = QStringLiteral("(ROUND(c.total * 100) - ROUND(c.pago * 100))");

// Whole cents as the query rounded them.
double deCentimos(const QVariant &centimos)
{
    return centimos.toDouble() / 100.0;
}

} // namespace

QVariantList DatabaseManager::fornecedoresContaCorrenteQml()
{
    return fornecedoresContaCorrenteQml(QString());
}

QVariantList DatabaseManager::fornecedoresContaCorrenteQml(const QString &termo)
{
    return fornecedoresContaCorrente(termo, nullptr);
}

QVariantList DatabaseManager::fornecedoresContaCorrente(const QString &termo, bool *ok)
{
    if (ok)
        *ok = false;
    QVariantList r;
    const QString t = termo.trimmed();
    // The marker %1 appears three times and arg fills them all with the debt expression. The left
    // join keeps purchases whose supplier has no row; the name and tax number copied on the
    // purchase then stand in for the record's.
    QString sql = QStringLiteral(
        "SELECT COALESCE(c.fornecedor_uid,''), "
        "COALESCE(MAX(f.nome), MAX(c.fornecedor_nome), ''), "
        "COALESCE(MAX(f.contribuinte), MAX(c.fornecedor_nif), ''), "
        "COALESCE(MAX(f.prazo), 0), "
        "SUM(%1), SUM(CASE WHEN c.vencimento < ? THEN %1 ELSE 0 END), "
        "COUNT(*), COALESCE(MIN(c.vencimento),'') "
        "FROM compras c LEFT JOIN fornecedores f ON f.uid = c.fornecedor_uid "
        "WHERE c.pagamento = 'cc' AND %1 > 0 ").arg(kDividaCentimos);
    if (!t.isEmpty())
        sql += QStringLiteral("AND (COALESCE(f.nome, c.fornecedor_nome) LIKE ? OR "
                              "COALESCE(f.contribuinte, c.fornecedor_nif) LIKE ?) ");
    // Column 6 is the overdue sum, so suppliers with most overdue come first and ties go by name.
    // Adding or moving a selected column changes what these numbers point to.
    sql += QStringLiteral("GROUP BY c.fornecedor_uid ORDER BY 6 DESC, 2");
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(sql);
    // Overdue against the program's clock, as the settlement dialog counts it.
    q.addBindValue(Relogio::hoje().toString(QStringLiteral("yyyy-MM-dd")));
    if (!t.isEmpty()) {
        // The date's placeholder stands in the select list, ahead of the search conditions, so
        // these two values must be bound after it.
        const QString padrao = QStringLiteral("%") + t + QStringLiteral("%");
        q.addBindValue(padrao);
        q.addBindValue(padrao);
    }
    if (!q.exec()) {
        qWarning() << "Contas de fornecedores: falha na leitura —" << textoErroSql(q);
        return r;
    }
    while (q.next()) {
        r.append(QVariantMap{{QStringLiteral("uid"), q.value(0).toString()},
                             {QStringLiteral("nome"), q.value(1).toString()},
                             {QStringLiteral("nif"), q.value(2).toString()},
                             {QStringLiteral("prazo"), q.value(3).toInt()},
                             {QStringLiteral("divida"), deCentimos(q.value(4))},
                             {QStringLiteral("vencido"), deCentimos(q.value(5))},
                             {QStringLiteral("compras"), q.value(6).toInt()},
                             {QStringLiteral("vencimentoMaisAntigo"), q.value(7).toString()}});
    }
    if (ok)
        *ok = true;
    return r;
}

QVariantList DatabaseManager::fornecedorComprasAbertoQml(const QString &fornecedorUid)
{
    return fornecedorComprasAberto(fornecedorUid, nullptr);
}

QVariantList DatabaseManager::fornecedorComprasAberto(const QString &fornecedorUid, QString *erro)
{
    if (erro)
        erro->clear();
    QVariantList r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The day count is today minus the due date: due on the 1st and read on the 11th gives 10. A
    // purchase without a due date is aged from its own date, which also sets its place in the
    // order, oldest first.
    q.prepare(QStringLiteral(
                  "SELECT c.id, COALESCE(c.uid,''), c.posto, c.numero, c.data, COALESCE(c.referencia,''), "
                  "COALESCE(c.vencimento, c.data), c.total, c.pago, "
                  "CAST(julianday(?) - julianday(COALESCE(c.vencimento, c.data)) AS INTEGER), %1 "
                  "FROM compras c WHERE c.fornecedor_uid = ? AND c.pagamento = 'cc' AND %1 > 0 "
                  "ORDER BY COALESCE(c.vencimento, c.data), c.id")
                  .arg(kDividaCentimos));
    q.addBindValue(Relogio::hoje().toString(QStringLiteral("yyyy-MM-dd")));
    q.addBindValue(fornecedorUid);
    if (!q.exec()) {
        qWarning() << "Contas de fornecedores: falha nas compras em aberto —" << textoErroSql(q);
        if (erro)
            *erro = textoErroSql(q);
        return r;
    }
    while (q.next()) {
        const double total = q.value(7).toDouble();
        const double pago = q.value(8).toDouble();
        const int atraso = q.value(9).toInt();
        // A purchase due today has atraso 0 and is not overdue, as with the strict comparison in
        // the supplier totals. One due in three days has -3, which is shown as 0 days late.
        r.append(QVariantMap{
            {QStringLiteral("id"), q.value(0).toLongLong()},
            {QStringLiteral("uid"), q.value(1).toString()},
            {QStringLiteral("ref"), referenciaDocStock(QStringLiteral("CP"), q.value(2).toInt(), q.value(3).toInt())},
            {QStringLiteral("data"), q.value(4).toString()},
            {QStringLiteral("referencia"), q.value(5).toString()},
            {QStringLiteral("vencimento"), q.value(6).toString()},
            {QStringLiteral("total"), total},
            {QStringLiteral("pago"), pago},
            {QStringLiteral("divida"), deCentimos(q.value(10))},
            {QStringLiteral("vencida"), atraso > 0},
            {QStringLiteral("diasAtraso"), qMax(0, atraso)}});
    }
    return r;
}
