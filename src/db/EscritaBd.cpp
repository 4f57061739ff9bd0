/*
 * Runs statements inside one transaction or savepoint. Failures pass through falhar, which stores
 * the text in the caller's string, hands it to the callback if there is one, and returns false for
 * direct use in a return.
 */
#include "db/EscritaBd.h"

#include "db/CorrerSql.h"
#include "db/ErroSql.h"

#include <QSqlQuery>

#include <utility>

EscritaBd::EscritaBd(const QSqlDatabase &db, QString &erro, Registar registar, const QString &savepoint)
    : m_db(db)
    , m_t(db, savepoint)
    , m_erro(erro)
    , m_registar(std::move(registar))
{
    if (!m_t.aberta())
        falhar(m_t.erro());
}

bool EscritaBd::falhar(const QSqlQuery &q)
{
    return falhar(textoErroSql(q));
}

bool EscritaBd::falhar(const QString &texto)
{
    m_erro = texto;
    if (m_registar)
        m_registar(texto);
    return false;
}

bool EscritaBd::correr(const QString &sql, const QVariantList &valores)
{
    QSqlQuery q(m_db);
    return correr(q, sql, valores);
}

bool EscritaBd::correr(QSqlQuery &q, const QString &sql, const QVariantList &valores)
{
    // A local text, so the caller's string changes only on failure.
    QString erro;
    return correrSql(q, sql, valores, erro) || falhar(erro);
}

bool EscritaBd::confirmar()
{
    return m_t.confirmar() || falhar(m_t.erro());
}
