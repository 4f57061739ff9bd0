/*
 * Gives DatabaseManager its language methods: thin passes to I18n and versaoCompilacao, and a
 * lookup of an operator's own language.
 */
#include "db/DatabaseManager.h"

#include "i18n/I18n.h"
#include "i18n/VersaoCompilacao.h"

#include <QSqlQuery>

QString DatabaseManager::tQml(const QString &chave, const QVariantMap &vars)
{
    return I18n::t(chave, vars);
}

QString DatabaseManager::linguaAtualQml()
{
    return I18n::linguaAtual();
}

QString DatabaseManager::versaoCompilacaoQml()
{
    // The date and time are those of compiling this file, not of linking the program.
    return versaoCompilacao(__DATE__, __TIME__);
}

// Empty for a failed query, an unknown operator or a NULL column; aplicarIdiomaUtilizador then
// uses the configured language.
QString DatabaseManager::idiomaOperador(int operadorId)
{
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT idioma FROM utilizadores WHERE id = :id LIMIT 1")))
        return QString();
    q.bindValue(QStringLiteral(":id"), operadorId);
    if (!q.exec() || !q.next())
        return QString();
    return q.value(0).toString();
}
