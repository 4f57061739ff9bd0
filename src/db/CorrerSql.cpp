#include "db/CorrerSql.h"

#include "db/ErroSql.h"

#include <QSqlQuery>

bool correrSql(QSqlQuery &q, const QString &sql, const QVariantList &valores, QString &erro)
{
    if (q.prepare(sql)) {
        for (const QVariant &v : valores)
            q.addBindValue(v);
        if (q.exec())
            return true;
    }
    erro = textoErroSql(q);
    return false;
}
