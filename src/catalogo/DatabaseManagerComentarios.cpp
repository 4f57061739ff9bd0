#include "db/DatabaseManager.h"

#include "catalogo/Comentario.h"

#include <QSqlQuery>

QList<Comentario> DatabaseManager::gestaoComentarios()
{
    QList<Comentario> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!executarSql(q, QStringLiteral("SELECT id, descricao FROM comentarios ORDER BY descricao")))
        return r;
    while (q.next())
        r.append(Comentario{q.value(0).toInt(), q.value(1).toString()});
    return r;
}
