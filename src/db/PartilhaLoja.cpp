#include "db/PartilhaLoja.h"

#include <QFile>
#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Shares in force, by connection name; only the shop connection's thread
// touches it.
QHash<QString, int> &partilhas()
{
    static QHash<QString, int> p;
    return p;
}

// The connection made normal and the lock dropped by one read. False when
// the connection keeps the lock.
bool largarBloqueio(const QSqlDatabase &loja)
{
    QSqlQuery q(loja);
    if (!q.exec(QStringLiteral("PRAGMA locking_mode = NORMAL")) || !q.next())
        return false;
    const bool normal = q.value(0).toString().compare(QLatin1String("normal"), Qt::CaseInsensitive) == 0;
    q.finish();
    if (q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")))
        q.finish();
    return normal;
}

// Exclusive again, and the lock taken back now (a read alone would not).
void retomarBloqueio(const QSqlDatabase &loja)
{
    QSqlQuery q(loja);
    if (q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")))
        q.finish();
    if (q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        q.exec(QStringLiteral("ROLLBACK"));
}

} // namespace

PartilhaLoja::PartilhaLoja(const QSqlDatabase &loja) : m_loja(loja), m_caminho(loja.databaseName())
{
    if (!m_loja.isOpen() || m_caminho.isEmpty() || m_caminho == QLatin1String(":memory:")
        || m_caminho.startsWith(QLatin1String("file:")) || !QFile::exists(m_caminho))
        return;
    int &n = partilhas()[m_loja.connectionName()];
    if (n > 0) {
        ++n;
        m_partilhada = true;
        return;
    }
    if (largarBloqueio(m_loja)) {
        n = 1;
        m_partilhada = true;
        return;
    }
    retomarBloqueio(m_loja);
    partilhas().remove(m_loja.connectionName());
}

PartilhaLoja::~PartilhaLoja()
{
    if (!m_partilhada)
        return;
    const auto it = partilhas().find(m_loja.connectionName());
    if (it == partilhas().end() || --it.value() > 0)
        return;
    partilhas().erase(it);
    retomarBloqueio(m_loja);
}
