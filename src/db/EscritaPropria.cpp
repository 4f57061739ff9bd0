#include "db/EscritaPropria.h"

#include "db/ErroSql.h"
#include "db/LigacaoSqlite.h"
#include "i18n/I18n.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<quint64> g_numero{0};

// The shop connection's waits for the write lock: its BEGIN IMMEDIATE in
// progress, and the last time its busy handler ran (steady clock, ns).
std::atomic<int> g_esperas{0};
std::atomic<qint64> g_ultimaEsperaNs{0};
// A wait seen this recently still counts: the busy handler runs every
// millisecond while the shop connection waits.
constexpr qint64 kJanelaEsperaNs = 20 * 1000 * 1000;
// How long a write that gave way waits for the shop's write to go through.
constexpr int kEsperaMaximaMs = 10000;

qint64 agoraNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The write correr() runs on this thread.
thread_local EscritaPropria *t_atual = nullptr;
thread_local qint64 t_inicioEspera = 0;

QMutex g_mutex;
// The writes of their own open now, with the thread each runs on.
QList<QPair<const EscritaPropria *, QString>> g_ativas;
std::function<void()> g_aoCeder;

// The shop connection's busy handler: waits a millisecond at a time, up to
// the busy time given as its argument (ms), and says it waits.
int esperarPelaVez(void *ms, int vezes)
{
    const qint64 agora = agoraNs();
    if (vezes == 0)
        t_inicioEspera = agora;
    g_ultimaEsperaNs.store(agora);
    if (agora - t_inicioEspera >= qint64(reinterpret_cast<quintptr>(ms)) * 1000 * 1000)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

} // namespace

int EscritaPropria::interromper(void *escrita)
{
    // Only the thread that runs the work reaches here (its connection's own
    // statements), so m_cedeu needs no lock. Outside a transaction the work
    // holds no lock (its transactions take it at once): nothing to give.
    auto *e = static_cast<EscritaPropria *>(escrita);
    if (!e->m_podeCeder || e != t_atual || sqlite3_get_autocommit(e->m_sqlite) || !EsperaDaLoja::ativa())
        return 0;
    e->m_cedeu = true;
    return 1;
}

int EscritaPropria::recusarConfirmacao(void *escrita)
{
    auto *e = static_cast<EscritaPropria *>(escrita);
    return e == t_atual && e->m_cedeu ? 1 : 0;
}

EscritaPropria::EscritaPropria(const QString &caminho, const QString &descricao)
    : m_caminho(caminho)
    , m_nome(QStringLiteral("escrita_propria_%1").arg(++g_numero))
    , m_descricao(descricao)
{
}

EscritaPropria::~EscritaPropria()
{
    {
        const QMutexLocker trinco(&g_mutex);
        for (qsizetype i = 0; i < g_ativas.size(); ++i)
            if (g_ativas.at(i).first == this) {
                g_ativas.removeAt(i);
                break;
            }
    }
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
    // A statement that runs while the shop waits for the lock stops at once:
    // the attempt then gives way as at a check of ceder().
    // A stopped write statement takes its transaction with it; whatever the
    // attempt writes after that would commit on its own, so nothing commits
    // in an attempt that gave way.
    if (sqlite3 *h = db_ligacaoSqlite(bd.driver())) {
        m_sqlite = h;
        sqlite3_progress_handler(h, kPassosEntreVerificacoes, &EscritaPropria::interromper, this);
        sqlite3_commit_hook(h, &EscritaPropria::recusarConfirmacao, this);
    }
    const QMutexLocker trinco(&g_mutex);
    g_ativas.append({this, m_descricao});
    return true;
}

void EscritaPropria::correr(const std::function<void()> &tentativa)
{
    EscritaPropria *antes = t_atual;
    t_atual = this;
    m_cedencias = 0;
    QElapsedTimer desde;
    desde.start();
    for (;;) {
        m_cedeu = false;
        m_podeCeder = m_cedencias < kCedenciasMaximas && desde.elapsed() < kCedenciaMaximaMs;
        tentativa();
        if (!m_cedeu)
            break;
        ++m_cedencias;
        // The shop's write goes through first; then the work starts again.
        QElapsedTimer espera;
        espera.start();
        while (EsperaDaLoja::ativa() && espera.elapsed() < kEsperaMaximaMs)
            QThread::msleep(1);
    }
    m_cedeu = false;
    m_podeCeder = false;
    t_atual = antes;
    if (m_cedencias > 0)
        qInfo().noquote() << "DB: escrita própria deu a vez à loja" << m_cedencias << "vez(es) e recomeçou —"
                          << (m_descricao.isEmpty() ? m_nome : m_descricao);
}

bool EscritaPropria::ceder()
{
    EscritaPropria *e = t_atual;
    if (!e || !e->m_podeCeder)
        return false;
    if (e->m_cedeu)
        return true;
    std::function<void()> aoCeder;
    {
        const QMutexLocker trinco(&g_mutex);
        aoCeder.swap(g_aoCeder);
    }
    if (aoCeder)
        aoCeder();
    e->m_cedeu = EsperaDaLoja::ativa();
    return e->m_cedeu;
}

bool EscritaPropria::eDestaEscrita(const QSqlDatabase &bd)
{
    return t_atual && bd.connectionName() == t_atual->m_nome;
}

bool EscritaPropria::cedeuNesta(const QSqlDatabase &bd)
{
    return eDestaEscrita(bd) && t_atual->m_cedeu;
}

QString EscritaPropria::ocupante()
{
    QStringList quem;
    {
        const QMutexLocker trinco(&g_mutex);
        for (const auto &[escrita, descricao] : std::as_const(g_ativas))
            if (escrita != t_atual && !descricao.isEmpty() && !quem.contains(descricao))
                quem << descricao;
    }
    if (quem.isEmpty())
        quem << I18n::t(t_atual ? QStringLiteral("erro.bd_ocupada_loja") : QStringLiteral("erro.bd_ocupada_outro"));
    return quem.join(QStringLiteral(", "));
}

void EscritaPropria::definirAoCeder(std::function<void()> f)
{
    const QMutexLocker trinco(&g_mutex);
    g_aoCeder = std::move(f);
}

EsperaDaLoja::EsperaDaLoja()
{
    ++g_esperas;
}

EsperaDaLoja::~EsperaDaLoja()
{
    --g_esperas;
}

bool EsperaDaLoja::ativa()
{
    return g_esperas.load() > 0 || agoraNs() - g_ultimaEsperaNs.load() < kJanelaEsperaNs;
}

void db_esperarComoLoja(const QSqlDatabase &loja, int ms)
{
    if (sqlite3 *h = db_ligacaoSqlite(loja.driver())) {
        sqlite3_busy_handler(h, esperarPelaVez, reinterpret_cast<void *>(quintptr(ms)));
        return;
    }
    QSqlQuery q(loja);
    q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
}
