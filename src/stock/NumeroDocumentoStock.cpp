/*
 * Reads the next document number of a station as the highest stored one plus one; it reserves
 * nothing.
 */
#include "stock/NumeroDocumentoStock.h"

#include "db/ErroSql.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

int proximoNumeroStock(const QSqlDatabase &db, const QString &tabela, int posto, const QString &tipo, QString *erro)
{
    // tabela is one of the program's own table names, never outside input.
    QSqlQuery q(db);
    // COALESCE turns the NULL of MAX over no rows into 0, hence 1. The second placeholder exists
    // only with a tipo, as does its bind.
    q.prepare(QStringLiteral("SELECT COALESCE(MAX(numero),0)+1 FROM %1 WHERE posto = ?%2")
                  .arg(tabela, tipo.isEmpty() ? QString() : QStringLiteral(" AND tipo = ?")));
    q.addBindValue(posto);
    if (!tipo.isEmpty())
        q.addBindValue(tipo);
    if (q.exec() && q.next())
        return q.value(0).toInt();
    if (erro)
        *erro = textoErroSql(q);
    return 0;
}
