/*
 * Stores settings as key and text pairs in the config table. The readers share one prepared
 * statement and return the caller's default when it cannot be prepared, fails or finds no row.
 */
#include "db/DatabaseManager.h"

#include <QSqlQuery>

namespace {

const QString kSqlConfig = QStringLiteral("SELECT valor FROM config WHERE chave=?");

} // namespace

// Settings are read all the time (a sale reads a dozen): one statement kept
// prepared on the connection serves every read.
QString DatabaseManager::configStr(const QString &chave, const QString &def)
{
    QString erro;
    QSqlQuery *q = consultaPreparada(kSqlConfig, erro);
    if (!q)
        return def;
    q->bindValue(0, chave);
    const bool lido = q->exec() && q->next();
    const QString valor = lido ? q->value(0).toString() : def;
    // Ends the read so the shared statement holds no open cursor; the value was taken out
    // beforehand.
    q->finish();
    return valor;
}

bool DatabaseManager::configBool(const QString &chave, bool def)
{
    QString erro;
    QSqlQuery *q = consultaPreparada(kSqlConfig, erro);
    if (!q)
        return def;
    q->bindValue(0, chave);
    const bool lido = q->exec() && q->next();
    // Only the text 1, once trimmed, is true: a stored "true" or empty text gives false, not def.
    const bool valor = lido ? q->value(0).toString().trimmed() == QLatin1String("1") : def;
    q->finish();
    return valor;
}

bool DatabaseManager::configSet(const QString &chave, const QString &valor)
{
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("INSERT INTO config (chave, valor) VALUES (?, ?) "
                                  "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor")))
        return false;
    q.addBindValue(chave);
    q.addBindValue(valor);
    return q.exec();
}
