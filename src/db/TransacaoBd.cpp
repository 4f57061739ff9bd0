#include "db/TransacaoBd.h"

#include "db/ErroSql.h"

#include <QDebug>
#include <QSqlQuery>

TransacaoBd::TransacaoBd(const QSqlDatabase &db, const QString &savepoint)
    : m_db(db)
    , m_nome(savepoint)
{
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
