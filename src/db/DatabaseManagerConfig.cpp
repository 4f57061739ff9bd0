#include "db/DatabaseManager.h"

#include "db/ErroSql.h"

#include <QSqlQuery>

QString DatabaseManager::configStr(const QString &chave, const QString &def)
{
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT valor FROM config WHERE chave=?")))
        return def;
    q.addBindValue(chave);
    if (!q.exec() || !q.next())
        return def;
    return q.value(0).toString();
}

bool DatabaseManager::configBool(const QString &chave, bool def)
{
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT valor FROM config WHERE chave=?")))
        return def;
    q.addBindValue(chave);
    if (!q.exec() || !q.next())
        return def;
    return q.value(0).toString().trimmed() == QLatin1String("1");
}

bool DatabaseManager::configSet(const QString &chave, const QString &valor)
{
    // A failure leaves the database's text in ultimoErro.
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("INSERT INTO config (chave, valor) VALUES (?, ?) "
                                  "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor"))) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    q.addBindValue(chave);
    q.addBindValue(valor);
    if (q.exec())
        return true;
    definirUltimoErro(textoErroSql(q));
    return false;
}
