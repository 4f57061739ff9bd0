#include "db/ErroSql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString textoOuGenerico(const QSqlError &e)
{
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("erro de base de dados") : t;
}

} // namespace

QString textoErroSql(const QSqlQuery &q)
{
    return textoOuGenerico(q.lastError());
}

QString textoErroSql(const QSqlDatabase &db)
{
    return textoOuGenerico(db.lastError());
}
