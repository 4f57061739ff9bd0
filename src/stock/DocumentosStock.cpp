/*
 * Shared helpers for stock documents: running a prepared listing, building a date offset for SQL,
 * and paying a supplier through the till.
 */
#include "stock/DocumentosStock.h"

#include "db/DatabaseManager.h"
#include "db/ErroSql.h"
#include "i18n/I18n.h"

#include <QDebug>
#include <QSqlQuery>

QVariantList listarDocumentosStock(QSqlQuery &q, const char *area,
                                   const std::function<QVariantMap(const QSqlQuery &)> &linha, bool *ok)
{
    // Set to false first, so the early return on a failed read needs no further step.
    if (ok)
        *ok = false;
    QVariantList r;
    if (!q.exec()) {
        qWarning() << area << "falha na listagem —" << textoErroSql(q);
        return r;
    }
    while (q.next())
        r.append(linha(q));
    if (ok)
        *ok = true;
    return r;
}

QString diasAtras(int dias)
{
    // Zero or negative days become 1: diasAtras(0) gives "-1 days", diasAtras(30) gives "-30
    // days".
    return QStringLiteral("-%1 days").arg(qMax(1, dias));
}

bool pagarFornecedorPelaCaixa(DatabaseManager &db, int operador, double total, const QString &ref,
                              const QString &fornecedor, QString &erro)
{
    return db.caixaMovimento(operador, I18n::t(QStringLiteral("cs.caixa_tipo_pag_forn")), total,
                             QStringLiteral("%1 — %2").arg(ref, fornecedor), erro, 1);
}
