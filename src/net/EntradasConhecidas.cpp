/*
 * Remembers which operator logged in from which address and when, in memory and in the table
 * postos_conhecidos. carregar() prunes the table, reads it and keeps the connection's name; until
 * it has succeeded, registar() works in memory alone. Entries stop counting once they reach
 * kValidadeMs, and the oldest one leaves when a new one would exceed m_maximo.
 */
#include "net/EntradasConhecidas.h"

#include "app/Relogio.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Year first and zero-padded, so comparing or sorting these texts in SQL follows the order of the
// times. Milliseconds are lost on the way to the table.
const QString kFormato = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString textoInstante(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(kFormato);
}

} // namespace

EntradasConhecidas::EntradasConhecidas(Relogio relogio, int maximo)
    : m_relogio(std::move(relogio))
    , m_maximo(qMax(maximo, 1))
{
}

qint64 EntradasConhecidas::agora() const
{
    return m_relogio ? m_relogio() : ::Relogio::agoraMs();
}

// Prunes and reads in one transaction. The members are replaced only after the commit, so a
// failure leaves the entries in memory untouched.
Feito EntradasConhecidas::carregar(const QSqlDatabase &db)
{
    TransacaoBd t(db);
    if (!t.aberta())
        return Falha{t.erro()};
    QSqlQuery q(db);
    const qint64 limite = agora() - kValidadeMs;
    // "<=" mirrors the strict "<" in conhecida(): an entry exactly kValidadeMs old is out in both.
    if (!q.prepare(QStringLiteral("DELETE FROM postos_conhecidos WHERE entrou_em <= ?")))
        return Falha{textoErroSql(q)};
    q.addBindValue(textoInstante(limite));
    if (!q.exec() || !q.prepare(QStringLiteral("DELETE FROM postos_conhecidos WHERE rowid NOT IN (SELECT rowid FROM "
                                               "postos_conhecidos ORDER BY entrou_em DESC LIMIT ?)")))
        return Falha{textoErroSql(q)};
    // Keeps the newest rows: with a maximum of 3 and 5 rows stored, the two oldest are deleted.
    q.addBindValue(m_maximo);
    if (!q.exec() || !q.exec(QStringLiteral("SELECT endereco, operador_id, entrou_em FROM postos_conhecidos")))
        return Falha{textoErroSql(q)};
    QHash<QString, QHash<int, qint64>> lidas;
    int total = 0;
    while (q.next()) {
        const QDateTime quando = QDateTime::fromString(q.value(2).toString(), kFormato);
        // A row whose date cannot be read is left out of the count as well, so m_total matches
        // what is in memory.
        if (!quando.isValid())
            continue;
        lidas[q.value(0).toString()].insert(q.value(1).toInt(), quando.toMSecsSinceEpoch());
        ++total;
    }
    if (!t.confirmar())
        return Falha{t.erro()};
    m_entradas = lidas;
    m_total = total;
    m_ligacao = db.connectionName();
    return {};
}

// Records a login or renews its time. Memory is updated first, so a failed write is returned as an
// error while the entry already counts in this process. An empty address or an operator of 0 or
// less is ignored without error.
Feito EntradasConhecidas::registar(const QString &endereco, int operadorId)
{
    if (endereco.isEmpty() || operadorId <= 0)
        return {};
    const auto e = m_entradas.constFind(endereco);
    // Only a new pair needs room; a renewal evicts nothing. Decided before the eviction, which may
    // erase from the hash and leave e invalid.
    const bool nova = e == m_entradas.cend() || !e->contains(operadorId);
    QString esquecido;
    int operadorEsquecido = 0;
    if (nova && m_total >= m_maximo)
        esquecerMaisAntiga(esquecido, operadorEsquecido);
    const qint64 quando = agora();
    guardar(endereco, operadorId, quando);
    if (m_ligacao.isEmpty())
        return {};
    return escrever(QSqlDatabase::database(m_ligacao, false), endereco, operadorId, quando, esquecido,
                    operadorEsquecido);
}

void EntradasConhecidas::guardar(const QString &endereco, int operadorId, qint64 quando)
{
    // Creates the inner hash for an address not seen before. m_total counts pairs, not addresses:
    // three operators at one address add 3.
    QHash<int, qint64> &doEndereco = m_entradas[endereco];
    if (!doEndereco.contains(operadorId))
        ++m_total;
    doEndereco.insert(operadorId, quando);
}

Feito EntradasConhecidas::escrever(const QSqlDatabase &db, const QString &endereco, int operadorId, qint64 quando,
                                   const QString &esquecido, int operadorEsquecido)
{
    TransacaoBd t(db);
    if (!t.aberta())
        return Falha{t.erro()};
    QSqlQuery q(db);
    // Empty when nothing was evicted. The removal shares the transaction with the insert, so the
    // table never loses the old entry without gaining the new one.
    if (!esquecido.isEmpty()) {
        if (!q.prepare(QStringLiteral("DELETE FROM postos_conhecidos WHERE endereco = ? AND operador_id = ?")))
            return Falha{textoErroSql(q)};
        q.addBindValue(esquecido);
        q.addBindValue(operadorEsquecido);
        if (!q.exec())
            return Falha{textoErroSql(q)};
    }
    if (!q.prepare(QStringLiteral("INSERT INTO postos_conhecidos (endereco, operador_id, entrou_em) VALUES (?, ?, ?) "
                                  "ON CONFLICT (endereco, operador_id) DO UPDATE SET entrou_em = excluded.entrou_em")))
        return Falha{textoErroSql(q)};
    q.addBindValue(endereco);
    q.addBindValue(operadorId);
    q.addBindValue(textoInstante(quando));
    if (!q.exec())
        return Falha{textoErroSql(q)};
    if (!t.confirmar())
        return Falha{t.erro()};
    return {};
}

// Scans every entry for the smallest time and hands back the pair removed, so that registar() can
// delete its row too. False, with the outputs untouched, when there are no entries.
bool EntradasConhecidas::esquecerMaisAntiga(QString &endereco, int &operador)
{
    // Only logins that succeeded get here: the oldest one makes room.
    qint64 quando = 0;
    bool achada = false;
    for (auto e = m_entradas.cbegin(); e != m_entradas.cend(); ++e)
        for (auto o = e->cbegin(); o != e->cend(); ++o)
            if (!achada || o.value() < quando) {
                achada = true;
                endereco = e.key();
                operador = o.key();
                quando = o.value();
            }
    if (!achada)
        return false;
    auto e = m_entradas.find(endereco);
    e->remove(operador);
    // An address goes with its last operator, so that no empty inner hashes pile up.
    if (e->isEmpty())
        m_entradas.erase(e);
    --m_total;
    return true;
}

bool EntradasConhecidas::conhecida(const QString &endereco, int operadorId) const
{
    const auto e = m_entradas.constFind(endereco);
    if (e == m_entradas.cend())
        return false;
    const auto o = e->constFind(operadorId);
    // Age is tested at each query because expired entries stay in memory until they are evicted,
    // renewed or replaced by carregar().
    return o != e->cend() && agora() - o.value() < kValidadeMs;
}

QList<int> EntradasConhecidas::operadores(const QString &endereco) const
{
    QList<int> r;
    const auto e = m_entradas.constFind(endereco);
    if (e == m_entradas.cend())
        return r;
    // One reading of the clock, so that all operators are judged at the same instant. The result
    // follows the hash and has no particular order.
    const qint64 t = agora();
    for (auto o = e->cbegin(); o != e->cend(); ++o)
        if (t - o.value() < kValidadeMs)
            r << o.key();
    return r;
}
