/*
 * Supplies the sale screens with the simplified-invoice limit and cash presets, and adds the
 * discount columns to line tables lacking them.
 */
#include "db/DatabaseManager.h"

#include "db/DbDialeto.h"
#include "fiscal/AppFiscal.h"

#include <QSqlQuery>

namespace {
// Shared by the whole process, so the columns are checked in one pass only.
bool g_colunasDescontoVerificadas = false;
}

double DatabaseManager::limiteFaturaSimplificadaQml()
{
    QString erro;
    QSqlQuery *q = consultaPreparada(QStringLiteral("SELECT limite_maxim FROM tipos_docs WHERE numero = 1"), erro);
    if (!q)
        return 100.0;
    // No row, a failed query and a limit of zero or less all end in the default of 100.
    const double v = q->exec() && q->next() ? q->value(0).toDouble() : 0.0;
    q->finish();
    return v > 0.0 ? v : 100.0;
}

QVariantList DatabaseManager::presetsNumerarioQml()
{
    QVariantList r;
    const QList<double> valores = AppFiscal::presetsNumerario();
    for (double v : valores)
        r.append(v);
    return r;
}

void DatabaseManager::garantirColunasDesconto()
{
    if (db_ehSqlite(m_db) || g_colunasDescontoVerificadas)
        return;
    for (const QString &tabela : {QStringLiteral("doc_linhas"), QStringLiteral("consulta_linhas")}) {
        QSqlQuery q(m_db);
        // A row means the column exists; a failed SHOW also skips the table.
        if (!q.exec(QStringLiteral("SHOW COLUMNS FROM `%1` LIKE 'desconto'").arg(tabela)) || q.next())
            continue;
        QSqlQuery alt(m_db);
        alt.exec(QStringLiteral("ALTER TABLE `%1` ADD COLUMN `desconto` DECIMAL(12,2) NULL DEFAULT 0, "
                                "ADD COLUMN `desconto_pct` DECIMAL(5,2) NULL DEFAULT 0")
                     .arg(tabela));
    }
    g_colunasDescontoVerificadas = true;
}
