#include "export/FonteSaft.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace {

// The shop connection holds its file with an exclusive lock; for the export it
// is made normal and the lock dropped by one read, so that a second connection
// can read. False when the connection keeps the lock (its WAL index lives in
// its own memory; it keeps it until it leaves WAL mode).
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

FonteSaft::FonteSaft(const QSqlDatabase &loja) : m_loja(loja) {}

FonteSaft::~FonteSaft()
{
    fecharPropria();
}

void FonteSaft::abrir()
{
    if (abrirPropria())
        return;
    qDebug("DB: SAF-T lido pela ligação da loja");
    // Never confirmed; inside a caller's transaction it does not start, and
    // the reads go on in that one.
    m_leituraLoja = std::make_unique<TransacaoBd>(m_loja);
}

bool FonteSaft::abrirPropria()
{
    const QString caminho = m_loja.databaseName();
    if (caminho.isEmpty() || caminho == QLatin1String(":memory:") || caminho.startsWith(QLatin1String("file:"))
        || !QFile::exists(caminho))
        return false;
    m_lojaPartilhada = largarBloqueio(m_loja);
    if (!m_lojaPartilhada) {
        retomarBloqueio(m_loja);
        return false;
    }
    // Used by this thread alone: no mutexes of its own.
    const int modo = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(caminho).constData(), &m_bd, modo, nullptr) != SQLITE_OK) {
        fecharPropria();
        return false;
    }
    // The read transaction starts at its first read: every later query of the
    // export sees the rows as they are now.
    sqlite3_stmt *st = nullptr;
    bool ok = sqlite3_exec(m_bd, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
              && sqlite3_prepare_v2(m_bd, "SELECT COUNT(*) FROM sqlite_master", -1, &st, nullptr) == SQLITE_OK
              && sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    if (!ok) {
        fecharPropria();
        return false;
    }
    return true;
}

void FonteSaft::fecharPropria()
{
    if (m_bd) {
        // Statements still alive are finalised by their owners; the
        // connection goes with the last of them.
        sqlite3_close_v2(m_bd);
        m_bd = nullptr;
    }
    if (m_lojaPartilhada) {
        retomarBloqueio(m_loja);
        m_lojaPartilhada = false;
    }
}
