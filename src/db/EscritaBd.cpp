#include "db/EscritaBd.h"

#include "db/CorrerSql.h"
#include "db/ErroSql.h"
#include "db/LigacaoSqlite.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <utility>

namespace {

// Whether db has no transaction open; unknown (false) without SQLite's handle.
bool semTransacao(const QSqlDatabase &db)
{
    sqlite3 *bd = db_ligacaoSqlite(db.driver());
    return bd && sqlite3_get_autocommit(bd) != 0;
}

} // namespace

EscritaBd::EscritaBd(const QSqlDatabase &db, QString &erro, Registar registar, const QString &savepoint)
    : m_db(db)
    , m_erro(erro)
    , m_registar(std::move(registar))
{
    m_t.emplace(db, savepoint);
    if (!m_t->aberta())
        falhar(m_t->erro());
}

EscritaBd::EscritaBd(const QSqlDatabase &db, QString &erro, Registar registar, TrincoPrimeiro trinco)
    : m_db(db)
    , m_erro(erro)
    , m_registar(std::move(registar))
{
    if (semTransacao(db))
        m_t.emplace(db, TransacaoBd::Imediata{});
    else
        m_t.emplace(db, trinco.aninhada);
    if (!m_t->aberta())
        falhar(m_t->erro());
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
    QString erro;
    return correrSql(q, sql, valores, erro) || falhar(erro);
}

bool EscritaBd::confirmar()
{
    return m_t->confirmar() || falhar(m_t->erro());
}
