#include "db/DatabaseManager.h"

#include "db/ServidorRemoto.h"

#include <QSqlQuery>
#include <QVariant>

// The two flag questions are always answered from this station's database.
bool DatabaseManager::operadorEhSuperUser(int operadorId)
{
    if (operadorId <= 0)
        return false;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT super_user FROM utilizadores WHERE id = :id LIMIT 1")))
        return false;
    q.bindValue(QStringLiteral(":id"), operadorId);
    if (!q.exec() || !q.next())
        return false;
    return q.value(0).toInt() == 1;
}

bool DatabaseManager::operadorPodeGerirUtilizadores(int operadorId)
{
    if (operadorId <= 0)
        return false;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT gestor_pos, super_user FROM utilizadores WHERE id = :id LIMIT 1")))
        return false;
    q.bindValue(QStringLiteral(":id"), operadorId);
    if (!q.exec() || !q.next())
        return false;
    return q.value(0).toInt() == 1 || q.value(1).toInt() == 1;
}

// Without a role, or without a rule for the role and group, the group is
// allowed; a failed query refuses, and so does a user who is inactive or no
// longer there (a super user included), so that such a user acts no more.
bool DatabaseManager::operadorPodePermissao(int operadorId, const QString &chave)
{
    if (operadorId <= 0)
        return true;
    // A failed exchange refuses.
    if (ServidorRemoto *s = servidorRemoto())
        return s->podePermissao(operadorId, chave);

    QString papel;
    {
        QSqlQuery q(m_db);
        if (!q.prepare(QStringLiteral("SELECT papel, super_user, ativo FROM utilizadores WHERE id = :id LIMIT 1")))
            return false;
        q.bindValue(QStringLiteral(":id"), operadorId);
        if (!q.exec() || !q.next() || q.value(2).toInt() != 1)
            return false;
        if (q.value(1).toInt() == 1)
            return true;
        papel = q.value(0).toString().trimmed();
    }
    if (papel.isEmpty())
        return true;

    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT permitido FROM papel_permissoes "
                                  "WHERE papel = :papel AND grupo = :grupo LIMIT 1")))
        return false;
    q.bindValue(QStringLiteral(":papel"), papel);
    q.bindValue(QStringLiteral(":grupo"), chave);
    if (!q.exec())
        return false;
    if (!q.next())
        return true;
    return q.value(0).toInt() != 0;
}
