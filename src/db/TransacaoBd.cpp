#include "db/TransacaoBd.h"

#include "db/ErroSql.h"
#include "db/EscritaPropria.h"
#include "db/LigacaoSqlite.h"

#include "i18n/I18n.h"

#include <QDebug>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>
#include <optional>

namespace {

// Connections held by a restore, by connection name. Each connection lives
// on one thread, but the set is shared by all of them.
QMutex g_mutex;
QSet<QString> g_reservadas;
std::atomic<int> g_quantas{0};

// Whether db is inside a transaction, as SQLite itself says; not known where
// its handle cannot be reached.
std::optional<bool> emTransacao(const QSqlDatabase &db)
{
    sqlite3 *h = db_ligacaoSqlite(db.driver());
    if (!h)
        return std::nullopt;
    return sqlite3_get_autocommit(h) == 0;
}

// A rollback or release refused because the database had already ended the
// transaction (where that could not be asked before).
bool semTransacao(const QSqlQuery &q)
{
    const QString t = q.lastError().databaseText();
    return t.contains(QLatin1String("no transaction is active")) || t.contains(QLatin1String("no such savepoint"));
}

} // namespace

ReservaEscrita::ReservaEscrita(const QSqlDatabase &db)
    : m_ligacao(db.connectionName())
{
    const QMutexLocker trinco(&g_mutex);
    m_obtida = !g_reservadas.contains(m_ligacao);
    if (m_obtida) {
        g_reservadas.insert(m_ligacao);
        ++g_quantas;
    }
}

ReservaEscrita::~ReservaEscrita()
{
    if (!m_obtida)
        return;
    const QMutexLocker trinco(&g_mutex);
    g_reservadas.remove(m_ligacao);
    --g_quantas;
}

bool ReservaEscrita::ativa(const QSqlDatabase &db)
{
    if (g_quantas.load() == 0)
        return false;
    const QMutexLocker trinco(&g_mutex);
    return g_reservadas.contains(db.connectionName());
}

TransacaoBd::TransacaoBd(const QSqlDatabase &db, const QString &savepoint)
    : m_db(db)
    , m_nome(savepoint)
{
    if (ReservaEscrita::ativa(m_db)) {
        m_erro = I18n::t(QStringLiteral("sync.erro_escrita_em_curso"));
        return;
    }
    abrir();
}

TransacaoBd::TransacaoBd(const QSqlDatabase &db, DoRestauro)
    : m_db(db)
{
    abrir();
}

TransacaoBd::TransacaoBd(const QSqlDatabase &db, Leitura)
    : m_db(db)
{
    abrir(Modo::Leitura);
}

bool TransacaoBd::comecar(const QString &sql)
{
    // The shop connection's wait for the lock makes a write of its own give way.
    std::optional<EsperaDaLoja> espera;
    if (sql != QLatin1String("BEGIN") && !EscritaPropria::eDestaEscrita(m_db))
        espera.emplace();
    QSqlQuery q(m_db);
    m_aberta = q.exec(sql);
    if (!m_aberta) {
        m_erro = textoErroSql(q);
        m_codigoErro = q.lastError().nativeErrorCode();
    }
    return m_aberta;
}

void TransacaoBd::abrir(Modo modo)
{
    if (!m_nome.isEmpty()) {
        const std::optional<bool> dentro = emTransacao(m_db);
        if (dentro == false) {
            m_nome.clear();
        } else if (!dentro) {
            // Not known here: a transaction of its own unless one is open.
            const QString nome = m_nome;
            m_nome.clear();
            if (comecar(QStringLiteral("BEGIN IMMEDIATE")) || m_codigoErro != QLatin1String("1"))
                return;
            m_nome = nome;
            m_erro.clear();
        }
    }
    if (!m_nome.isEmpty()) {
        QSqlQuery q(m_db);
        m_aberta = q.exec(QStringLiteral("SAVEPOINT ") + m_nome);
        if (!m_aberta)
            m_erro = textoErroSql(q);
        return;
    }
    comecar(modo == Modo::Leitura ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
}

TransacaoBd::~TransacaoBd()
{
    if (m_aberta)
        desfazer();
}

bool TransacaoBd::confirmar()
{
    if (!m_aberta)
        return false;
    if (EscritaPropria::cedeuNesta(m_db)) {
        // The attempt gave way to the shop: it starts again from nothing.
        m_erro = I18n::t(QStringLiteral("erro.escrita_recomecada"));
        desfazer();
        return false;
    }
    QSqlQuery q(m_db);
    if (!q.exec(m_nome.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT ") + m_nome)) {
        m_erro = textoErroSql(q);
        desfazer();
        return false;
    }
    m_aberta = false;
    return true;
}

void TransacaoBd::desfazer()
{
    if (!m_aberta)
        return;
    m_aberta = false;
    // A statement that failed may have ended the transaction already.
    if (emTransacao(m_db) == false)
        return;
    QSqlQuery q(m_db);
    if (m_nome.isEmpty()) {
        if (!q.exec(QStringLiteral("ROLLBACK")) && !semTransacao(q))
            qWarning().noquote() << "DB: falha ao desfazer a transação —" << textoErroSql(q);
        return;
    }
    if (!q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_nome) && !semTransacao(q))
        qWarning().noquote() << "DB: falha ao desfazer" << m_nome << "—" << textoErroSql(q);
    if (!q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_nome) && !semTransacao(q))
        qWarning().noquote() << "DB: falha ao libertar" << m_nome << "—" << textoErroSql(q);
}
