#include "db/LeituraPropria.h"

#include "db/ErroSql.h"
#include "db/LigacaoSqlite.h"

#include <QSqlQuery>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {

int pararSePedido(void *sinal)
{
    return static_cast<const std::atomic<bool> *>(sinal)->load(std::memory_order_relaxed) ? 1 : 0;
}

constexpr int kEsperaMs = 5000;

// The read's wait for a file another connection holds: a millisecond at a
// time, up to kEsperaMs, and no longer once the signal turns true.
int esperarSalvoParagem(void *sinal, int vezes)
{
    if (pararSePedido(sinal) || vezes >= kEsperaMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

std::atomic<quint64> g_numero{0};

} // namespace

void pararLeiturasCom(sqlite3 *bd, const std::atomic<bool> *sinal)
{
    if (!bd)
        return;
    // Every thousand virtual-machine steps: a load of one flag.
    if (sinal)
        sqlite3_progress_handler(bd, 1000, pararSePedido, const_cast<std::atomic<bool> *>(sinal));
    else
        sqlite3_progress_handler(bd, 0, nullptr, nullptr);
}

LeituraPropria::LeituraPropria(const QString &caminho)
    : m_caminho(caminho), m_nome(QStringLiteral("leitura_propria_%1").arg(++g_numero))
{
}

LeituraPropria::~LeituraPropria()
{
    {
        QSqlDatabase bd = QSqlDatabase::database(m_nome, false);
        if (bd.isOpen()) {
            pararLeiturasCom(db_ligacaoSqlite(bd.driver()), nullptr);
            QSqlQuery(bd).exec(QStringLiteral("ROLLBACK"));
            bd.close();
        }
    }
    if (QSqlDatabase::contains(m_nome))
        QSqlDatabase::removeDatabase(m_nome);
}

bool LeituraPropria::abrir(const std::atomic<bool> *cancelar)
{
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nome);
    bd.setDatabaseName(m_caminho);
    bd.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kEsperaMs));
    if (!bd.open()) {
        m_erro = textoErroSql(bd);
        return false;
    }
    // Cancel stops the reads, and already the wait for the file before them.
    sqlite3 *h = db_ligacaoSqlite(bd.driver());
    if (cancelar && h) {
        pararLeiturasCom(h, cancelar);
        sqlite3_busy_handler(h, esperarSalvoParagem, const_cast<std::atomic<bool> *>(cancelar));
    }
    // The read transaction starts at its first read.
    QSqlQuery q(bd);
    if (!q.exec(QStringLiteral("BEGIN")) || !q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))
        || !q.next()) {
        m_erro = textoErroSql(q);
        q.finish();
        bd.close();
        return false;
    }
    q.finish();
    return true;
}
