#include "TestSupport.h"

#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

BdTeste::BdTeste()
    : m_db(std::make_unique<DatabaseManager>())
{
    m_ok = m_dir.isValid() && m_db->ligarSqlite(caminho());
}

BdTeste::~BdTeste()
{
    m_db.reset();
}

bool BdTeste::exec(const QString &sql)
{
    QSqlQuery q(m_db->ligacao());
    if (!q.exec(sql)) {
        qWarning("BdTeste: %s -> %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

QVariant BdTeste::valor(const QString &sql)
{
    QSqlQuery q(m_db->ligacao());
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

namespace {
QMutex g_mutex;
QStringList g_mensagens;
QtMessageHandler g_anterior = nullptr;

void capturar(QtMsgType tipo, const QMessageLogContext &ctx, const QString &msg)
{
    {
        QMutexLocker l(&g_mutex);
        g_mensagens << msg;
    }
    if (g_anterior && tipo != QtDebugMsg && tipo != QtInfoMsg)
        g_anterior(tipo, ctx, msg);
}
} // namespace

CapturaLog::CapturaLog()
{
    QMutexLocker l(&g_mutex);
    g_mensagens.clear();
    g_anterior = qInstallMessageHandler(capturar);
}

CapturaLog::~CapturaLog()
{
    qInstallMessageHandler(g_anterior);
}

QStringList CapturaLog::mensagens() const
{
    QMutexLocker l(&g_mutex);
    return g_mensagens;
}

bool CapturaLog::contem(const QString &parte) const
{
    const QStringList m = mensagens();
    for (const QString &s : m)
        if (s.contains(parte))
            return true;
    return false;
}
