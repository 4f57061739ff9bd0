/*
 * Lists, saves and deletes the rows of comentarios, each an id with a description. The core
 * methods run the SQL on m_db, and saving and deleting are refused in terminal mode before any
 * query is built. The Qml methods call the core ones and turn their results into variant lists,
 * maps or a plain bool.
 */
#include "db/DatabaseManager.h"

#include "catalogo/Comentario.h"
#include "db/CorrerSql.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"

#include <QSqlQuery>
#include <QVariant>

QList<Comentario> DatabaseManager::gestaoComentarios()
{
    QList<Comentario> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // A failed query gives the same empty list as an empty table, so callers cannot tell the two
    // apart from the result.
    if (!executarSql(q, QStringLiteral("SELECT id, descricao FROM comentarios ORDER BY descricao")))
        return r;
    while (q.next())
        r.append(Comentario{q.value(0).toInt(), q.value(1).toString()});
    return r;
}

bool DatabaseManager::gestaoSalvarComentario(int id, const QString &recebida, QString &erro)
{
    if (modoTerminal()) {
        erro = I18n::t(QStringLiteral("tabelas.so_servidor"));
        return false;
    }
    // A comment is one line on the order and the kitchen ticket.
    const QString descricao = textoSemControlo(recebida);
    // Trimming serves the test only: " sem sal " is stored with its outer spaces, while "   " is
    // refused.
    if (descricao.trimmed().isEmpty()) {
        erro = I18n::t(QStringLiteral("err.descricao_obrig"));
        return false;
    }
    // An update of a row deleted meanwhile (another station, a pull) is not
    // reported as saved.
    QSqlQuery q(m_db);
    // Only the description is handed over; the uid of the INSERT and the id of the UPDATE are left
    // to db_gravarLinha.
    const Feito f = db_gravarLinha(q, id,
                                   QStringLiteral("INSERT INTO comentarios (descricao, uid, sync_pendente) "
                                                  "VALUES (?, ?, 1)"),
                                   QStringLiteral("UPDATE comentarios SET descricao=?, sync_pendente=1 WHERE id=?"),
                                   {descricao});
    if (!f) {
        erro = f.erro();
        definirUltimoErro(erro);
    }
    return f.ok();
}

Feito DatabaseManager::gestaoEliminarComentario(int id)
{
    if (modoTerminal()) {
        definirUltimoErro(I18n::t(QStringLiteral("tabelas.so_servidor")));
        return Falha{ultimoErro()};
    }
    QSqlQuery q(m_db);
    const Feito f = db_eliminarLinha(q, QStringLiteral("DELETE FROM comentarios WHERE id = ?"), {id});
    if (!f)
        definirUltimoErro(f.erro());
    return f;
}

QVariantList DatabaseManager::gestaoComentariosQml()
{
    QVariantList r;
    for (const Comentario &c : gestaoComentarios())
        r.append(QVariantMap{{QStringLiteral("id"), c.id}, {QStringLiteral("descricao"), c.descricao}});
    return r;
}

QVariantMap DatabaseManager::gestaoSalvarComentarioQml(int id, const QString &descricao)
{
    QString erro;
    const bool ok = gestaoSalvarComentario(id, descricao, erro);
    // The error text is sent only for a failed save; a successful one gives an empty string.
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}

bool DatabaseManager::gestaoEliminarComentarioQml(int id)
{
    return gestaoEliminarComentario(id).ok();
}
