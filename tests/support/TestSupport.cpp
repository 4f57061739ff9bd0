/*
 * Gives tests a private shop database and a record of log messages. The first database object
 * builds a model file in a temporary folder; every object copies that file into its own folder and
 * opens the copy, so the schema is built once per process. The SQL helpers run on the connection
 * of the manager held at that moment. The log capture swaps the global Qt message handler and
 * keeps its messages in globals guarded by a mutex.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"

#include <QFile>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// A new shop database built once per test program by the real schema, seed
// and migrations; each BdTeste starts from a copy of it.
QString modeloBd()
{
    static QTemporaryDir dir;
    static QString caminho;
    if (caminho.isEmpty() && dir.isValid()) {
        const QString c = dir.path() + QStringLiteral("/modelo.sqlite");
        DatabaseManager db;
        if (db.ligarSqlite(c)) {
            QSqlQuery q(db.ligacao());
            // Moves what the write-ahead log holds into the main file, since the constructor
            // copies only that file.
            q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db.fechar();
            // Set only after a successful build, so a failed one is tried again by the next
            // caller.
            caminho = c;
        }
    }
    return caminho;
}

} // namespace

BdTeste::BdTeste()
    : BdTeste(QStringLiteral("pos_connection"))
{
}

BdTeste::BdTeste(const QString &nomeLigacao)
    : m_nomeLigacao(nomeLigacao)
{
    const QString modelo = modeloBd();
    m_db = std::make_unique<DatabaseManager>(nullptr, nomeLigacao);
    if (!m_dir.isValid() || modelo.isEmpty() || !QFile::copy(modelo, caminho()))
        return;
    QFile::setPermissions(caminho(), QFile::ReadOwner | QFile::WriteOwner);
    m_ok = m_db->ligarSqlite(caminho());
    // A new shop, as this program makes it: the first-run wizard has not finished.
    if (m_ok)
        m_ok = exec(QStringLiteral("INSERT OR REPLACE INTO config (chave, valor) VALUES ('setup_concluido', '0')"));
}

BdTeste::~BdTeste()
{
    m_db.reset();
}

bool BdTeste::reabrir()
{
    // Destroyed first, because the new manager takes the same connection name.
    m_db.reset();
    m_db = std::make_unique<DatabaseManager>(nullptr, m_nomeLigacao);
    m_ok = m_db->ligarSqlite(caminho());
    return m_ok;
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
    // Debug and info messages are recorded but not passed on to the earlier handler.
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
