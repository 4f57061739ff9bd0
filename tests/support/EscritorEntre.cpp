/*
 * Forces another connection's write in between a read and a write of the shop connection.
 * EscritorEntre takes the write lock in escrever and leaves its transaction open; when the shop
 * connection then meets the lock, SQLite calls EsperaTrinco::esperar, which runs the COMMIT and
 * lets the shop retry. So escrever must come before the shop's own write.
 */
#include "EscritorEntre.h"

#include "db/DatabaseManager.h"
#include "db/LigacaoSqlite.h"
#include "db/PartilhaLoja.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace {

constexpr int kEsperaMs = 2;
constexpr int kEsperasNoMaximo = 30000; // about a minute

} // namespace

EsperaTrinco::EsperaTrinco(DatabaseManager &db, std::function<void()> antes)
    : m_bd(db_ligacaoSqlite(db.ligacao().driver()))
    , m_antes(std::move(antes))
{
    if (m_bd)
        sqlite3_busy_handler(m_bd, &EsperaTrinco::esperar, this);
}

EsperaTrinco::~EsperaTrinco()
{
    if (m_bd)
        sqlite3_busy_timeout(m_bd, 5000);
}

int EsperaTrinco::esperar(void *eu, int vezes)
{
    auto *e = static_cast<EsperaTrinco *>(eu);
    // SQLite passes 0 on the first call for a given lock, so retries of the same wait are not
    // counted again.
    if (vezes == 0)
        ++e->m_esperas;
    if (vezes == 0 && e->m_esperas == 1 && e->m_antes)
        e->m_antes();
    // Returning 0 gives up, and the shop's statement gets SQLITE_BUSY; 30000 sleeps of 2 ms make
    // the minute.
    if (vezes >= kEsperasNoMaximo)
        return 0;
    sqlite3_sleep(kEsperaMs);
    return 1;
}

EscritorEntre::EscritorEntre(DatabaseManager &db)
    : m_partilha(std::make_unique<PartilhaLoja>(db.ligacao()))
    , m_loja(db)
{
    if (!m_partilha->partilhada()) {
        m_erro = QStringLiteral("o ficheiro da loja não é partilhado");
        return;
    }
    if (sqlite3_open_v2(m_partilha->caminho().toUtf8().constData(), &m_bd, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        m_erro = QString::fromUtf8(sqlite3_errmsg(m_bd));
        // A failed open can still leave a handle to close, after its message has been read.
        sqlite3_close(m_bd);
        m_bd = nullptr;
        return;
    }
    sqlite3_busy_timeout(m_bd, 5000);
}

EscritorEntre::~EscritorEntre()
{
    // The handler goes first, as its callback commits through m_bd.
    m_espera.reset();
    if (m_bd) {
        if (!sqlite3_get_autocommit(m_bd))
            sqlite3_exec(m_bd, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_bd);
    }
}

bool EscritorEntre::correr(const QString &sql)
{
    char *msg = nullptr;
    if (sqlite3_exec(m_bd, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    m_erro = QString::fromUtf8(msg ? msg : "?") + QStringLiteral(" — ") + sql;
    sqlite3_free(msg);
    return false;
}

bool EscritorEntre::escrever(const QStringList &sql)
{
    if (!m_bd)
        return false;
    if (!correr(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    for (const QString &s : sql)
        if (!correr(s))
            return false;
    m_espera = std::make_unique<EsperaTrinco>(m_loja, [this] {
        m_confirmado = correr(QStringLiteral("COMMIT"));
    });
    return m_espera->valido() || (m_erro = QStringLiteral("sem acesso à ligação SQLite da loja"), false);
}
