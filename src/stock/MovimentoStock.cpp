/*
 * Applies one stock movement as a short chain of statements under the savepoint mov_stock: read
 * the article, add to its stock, add to the warehouse stock, insert the movement row, release. A
 * failure after the savepoint is open rolls back to it, so the caller's earlier work in the same
 * transaction survives. The query members keep their prepared statements between calls, and an
 * empty lastQuery() marks one not yet prepared. Because they are shared, one object handles one
 * movement at a time on its connection.
 */
#include "stock/MovimentoStock.h"

#include "db/ErroSql.h"
#include "db/DbDialeto.h"
#include "i18n/I18n.h"
#include "stock/StockTextos.h"
#include "db/DbUid.h"

#include <QDebug>
#include <QSqlError>
#include <QVariant>

namespace {

// Yields a null that still carries its type, for columns where "none" is stored as NULL and not as
// 0 or ''.
QVariant nuloSe(bool nulo, const QVariant &v, QMetaType::Type tipo)
{
    return nulo ? QVariant(QMetaType(tipo)) : v;
}

} // namespace

MovimentoStock::MovimentoStock(const QSqlDatabase &db)
    : m_db(db)
    , m_savepoint(db)
    , m_libertar(db)
    , m_voltar(db)
    , m_ler(db)
    , m_atualizar(db)
    , m_armazem(db)
    , m_inserir(db)
{
}

// Prepares q with sql the first time; the caller binds and runs it.
bool MovimentoStock::executar(QSqlQuery &q, const QString &sql)
{
    if (q.lastQuery().isEmpty() && !q.prepare(sql))
        return false;
    return q.exec();
}

// ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow or it would
// stay on the connection. Failures here are only logged; the caller still gets the first reason.
void MovimentoStock::desfazer()
{
    if (!executar(m_voltar, QStringLiteral("ROLLBACK TO SAVEPOINT mov_stock")))
        qWarning() << "Stock: falha ao desfazer movimento —" << textoErroSql(m_voltar);
    if (!executar(m_libertar, QStringLiteral("RELEASE SAVEPOINT mov_stock")))
        qWarning() << "Stock: falha ao libertar savepoint —" << textoErroSql(m_libertar);
}

QString MovimentoStock::mover(int artigoId, int armazemId, double qtd, const QString &tipo, qint64 docId,
                              const QString &docType, const QString &docSerie, int numero, int numOperador,
                              const QString &obs, const QVariant &custoUnit, const QVariant &custoMedioDepois)
{
    // Reset on each call, so the flag speaks of this movement and not of an earlier one.
    m_escritaFalhou = false;
    // A line without an article moves no stock: it counts as success and writes nothing.
    if (artigoId < 1)
        return QString();
    const double quantidade = arredondarQtdStock(qtd);

    // When this fails no savepoint exists, so there is nothing to undo and desfazer must not run.
    if (!executar(m_savepoint, QStringLiteral("SAVEPOINT mov_stock"))) {
        const QString erro = textoErroSql(m_savepoint);
        qWarning() << "Stock: falha ao iniciar movimento (artigo" << artigoId << ") —" << erro;
        return erro;
    }

    // For failures once the savepoint is open. erro is already plain text by then, which matters
    // when the RELEASE failed: desfazer runs m_libertar again and would replace its error.
    auto falhar = [&](const QString &erro) {
        desfazer();
        qWarning() << "Stock: movimento não registado (artigo" << artigoId << ") —" << erro;
        m_escritaFalhou = true;
        return erro;
    };

    QVariant codigo;
    QVariant designacao;
    double antes = 0.0;
    if (m_ler.lastQuery().isEmpty())
        m_ler.prepare(QStringLiteral("SELECT codigo, designacao, stock FROM artigos WHERE id = ?"));
    m_ler.bindValue(0, artigoId);
    // A failed read and a missing article give the caller the same message and leave escritaFalhou
    // false; only the log tells them apart.
    if (!m_ler.exec() || !m_ler.next()) {
        if (m_ler.lastError().isValid())
            qWarning() << "Stock: falha ao ler artigo (id" << artigoId << ") —" << textoErroSql(m_ler);
        m_ler.finish();
        desfazer();
        return I18n::t(QStringLiteral("erro.artigo_nao_encontrado"));
    }
    codigo = m_ler.value(0);
    designacao = m_ler.value(1);
    antes = m_ler.value(2).toDouble();
    // The values are copied out first, since finish() discards the row; it also closes the SELECT
    // before the writes and leaves it ready for the next movement.
    m_ler.finish();

    // The database adds the difference itself instead of receiving a total computed from antes.
    if (m_atualizar.lastQuery().isEmpty())
        m_atualizar.prepare(QStringLiteral("UPDATE artigos SET stock = stock + ? WHERE id = ?"));
    m_atualizar.bindValue(0, quantidade);
    m_atualizar.bindValue(1, artigoId);
    if (!m_atualizar.exec())
        return falhar(textoErroSql(m_atualizar));
    if (m_atualizar.numRowsAffected() < 1)
        return falhar(I18n::t(QStringLiteral("erro.artigo_nao_encontrado")));

    // Without a warehouse only the article's total stock moves, and the movement row gets a null
    // armazem_id.
    if (armazemId > 0) {
        if (m_armazem.lastQuery().isEmpty())
            m_armazem.prepare(db_sqlUpsertStock(m_db));
        m_armazem.bindValue(0, artigoId);
        m_armazem.bindValue(1, armazemId);
        m_armazem.bindValue(2, quantidade);
        if (!m_armazem.exec())
            return falhar(textoErroSql(m_armazem));
    }

    if (m_inserir.lastQuery().isEmpty())
        m_inserir.prepare(QStringLiteral(
            "INSERT INTO stock_movimentos (artigo_id, armazem_id, codigo, designacao, tipo, qtd, "
            "stock_antes, stock_depois, custo_unit, custo_medio_depois, doc_id, doc_type, doc_serie, numero, "
            "num_operador, obs, uid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Values are bound by position, so the order of these lines must follow the column list above.
    int i = 0;
    m_inserir.bindValue(i++, artigoId);
    m_inserir.bindValue(i++, nuloSe(armazemId < 1, armazemId, QMetaType::Int));
    m_inserir.bindValue(i++, codigo);
    m_inserir.bindValue(i++, designacao);
    m_inserir.bindValue(i++, tipo);
    m_inserir.bindValue(i++, quantidade);
    m_inserir.bindValue(i++, antes);
    // Rounded again, since a sum of decimals drifts: 0.1 + 0.2 is stored as 0.3, not
    // 0.30000000000000004.
    m_inserir.bindValue(i++, arredondarQtdStock(antes + quantidade));
    m_inserir.bindValue(i++, custoUnit);
    m_inserir.bindValue(i++, custoMedioDepois);
    m_inserir.bindValue(i++, nuloSe(docId < 1, docId, QMetaType::LongLong));
    m_inserir.bindValue(i++, docType.isNull() ? QStringLiteral("") : docType);
    m_inserir.bindValue(i++, docSerie); // a null series is stored as NULL, an empty one as ''
    m_inserir.bindValue(i++, numero);
    m_inserir.bindValue(i++, nuloSe(numOperador < 1, numOperador, QMetaType::Int));
    m_inserir.bindValue(i++, nuloSe(obs.isEmpty(), obs, QMetaType::QString));
    m_inserir.bindValue(i++, db_novoUid());
    if (!m_inserir.exec())
        return falhar(textoErroSql(m_inserir));

    // Outside a caller's transaction this release is the commit, so it can fail and is treated
    // like a failed write.
    if (!executar(m_libertar, QStringLiteral("RELEASE SAVEPOINT mov_stock")))
        return falhar(textoErroSql(m_libertar));
    return QString();
}
