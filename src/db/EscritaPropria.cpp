#include "db/EscritaPropria.h"

#include "db/ErroSql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace {

std::atomic<quint64> g_numero{0};

} // namespace

EscritaPropria::EscritaPropria(const QString &caminho)
    : m_caminho(caminho), m_nome(QStringLiteral("escrita_propria_%1").arg(++g_numero))
{
}

EscritaPropria::~EscritaPropria()
{
    {
        QSqlDatabase bd = QSqlDatabase::database(m_nome, false);
        if (bd.isOpen())
            bd.close();
    }
    if (QSqlDatabase::contains(m_nome))
        QSqlDatabase::removeDatabase(m_nome);
}

bool EscritaPropria::abrir()
{
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nome);
    bd.setDatabaseName(m_caminho);
    bd.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!bd.open()) {
        m_erro = textoErroSql(bd);
        return false;
    }
    // Only beside a shop in WAL mode do the shop connection's reads go on
    // while this one writes.
    QSqlQuery q(bd);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode")) || !q.next()
        || q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        m_erro = q.lastError().isValid() ? textoErroSql(q) : QStringLiteral("journal_mode");
        q.finish();
        bd.close();
        return false;
    }
    q.finish();
    // As the shop connection: no foreign keys, the same checkpoint size. A
    // large write keeps its pages in memory up to its commit (64 MB).
    for (const char *sql : {"PRAGMA foreign_keys = OFF", "PRAGMA wal_autocheckpoint = 10000",
                            "PRAGMA cache_size = -65536"}) {
        if (!q.exec(QLatin1String(sql))) {
            m_erro = textoErroSql(q);
            q.finish();
            bd.close();
            return false;
        }
        q.finish();
    }
    return true;
}
