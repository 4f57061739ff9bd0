#include "db/TransacaoBd.h"

#include "db/ErroSql.h"

#include "i18n/I18n.h"

#include <QDebug>
#include <QMutex>
#include <QSet>
#include <QSqlQuery>

#include <atomic>

namespace {

// Connections held by a restore, by connection name. Each connection lives
// on one thread, but the set is shared by all of them.
QMutex g_mutex;
QSet<QString> g_reservadas;
std::atomic<int> g_quantas{0};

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

TransacaoBd::TransacaoBd(const QSqlDatabase &db, Imediata)
    : m_db(db)
{
    if (ReservaEscrita::ativa(m_db)) {
        m_erro = I18n::t(QStringLiteral("sync.erro_escrita_em_curso"));
        return;
    }
    abrir(true);
}

void TransacaoBd::abrir(bool imediata)
{
    if (imediata) {
        QSqlQuery q(m_db);
        m_aberta = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!m_aberta)
            m_erro = textoErroSql(q);
        return;
    }
    if (m_nome.isEmpty()) {
        m_aberta = m_db.transaction();
        if (!m_aberta)
            m_erro = textoErroSql(m_db);
        return;
    }
    QSqlQuery q(m_db);
    m_aberta = q.exec(QStringLiteral("SAVEPOINT ") + m_nome);
    if (!m_aberta)
        m_erro = textoErroSql(q);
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
    if (m_nome.isEmpty()) {
        if (!m_db.commit()) {
            m_erro = textoErroSql(m_db);
            desfazer();
            return false;
        }
    } else {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_nome)) {
            m_erro = textoErroSql(q);
            desfazer();
            return false;
        }
    }
    m_aberta = false;
    return true;
}

void TransacaoBd::desfazer()
{
    if (!m_aberta)
        return;
    m_aberta = false;
    if (m_nome.isEmpty()) {
        if (!m_db.rollback())
            qWarning().noquote() << "DB: falha ao desfazer a transação —" << textoErroSql(m_db);
        return;
    }
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_nome))
        qWarning().noquote() << "DB: falha ao desfazer" << m_nome << "—" << textoErroSql(q);
    if (!q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_nome))
        qWarning().noquote() << "DB: falha ao libertar" << m_nome << "—" << textoErroSql(q);
}
