/*
 * Takes the articles of a sale, and the ingredients of their recipes, out of stock. lerArtigos()
 * reads the articles and recipes of the lines in sets, artigo() and ficha() answer from what was
 * read and fetch what is lacking, planear() queues movements in memory, and escrever() writes the
 * queue as one unit. The reads must therefore come before the planning, and the planning before
 * the writing. Statements come prepared from DatabaseManager and are finished after use, and
 * database errors are left in m_erro.
 */
#include "stock/BaixaStock.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "stock/StockTextos.h"
#include "db/DbUid.h"

#include <QDebug>
#include <QSqlQuery>

namespace {

// Rows per set statement: a statement is kept prepared per row count.
const int kLinhasPorEscrita = 16;

// The columns of an article read: id, flag, average cost, recipe version in
// force and its yield, code, name and stock.
QString sqlArtigo(const QSqlDatabase &db, const QString &origem, const QString &condicao)
{
    // origem must name the articles table "a", because the recipe subquery refers to a.id. The
    // left join keeps an article without a recipe, with v.id NULL.
    return QStringLiteral("SELECT a.id, COALESCE(a.baixa_stock,0), COALESCE(a.custo_medio,0), v.id, v.rendimento, "
                          "a.codigo, a.designacao, a.stock FROM %1 LEFT JOIN ficha_versoes v ON v.id = %2")
               .arg(origem, sqlVersaoEmVigor(db))
        + condicao;
}

// Reads by position, so it must follow the column order of sqlArtigo().
BaixaStock::Artigo artigoDaLinha(const QSqlQuery &q)
{
    BaixaStock::Artigo a;
    a.id = q.value(0).toInt();
    a.baixa = q.value(1).toInt() != 0;
    a.custoMedio = q.value(2).toDouble();
    // Tested for NULL because the conversion below would turn a missing version into 0.
    a.temVersao = !q.value(3).isNull();
    a.versaoId = q.value(3).toLongLong();
    a.rendimento = q.value(4).toDouble();
    // Code and name stay QVariant, so a NULL in the article can be written as NULL in the
    // movement.
    a.codigo = q.value(5);
    a.designacao = q.value(6);
    a.stock = q.value(7).toDouble();
    return a;
}

// A list of ids as a JSON array: the one value a set read binds.
template <class Ids>
QString idsJson(const Ids &ids)
{
    // Ids 3 and 8 give "[3,8]", and an empty list gives "[]". The SQL text stays the same however
    // many ids there are, so one prepared statement serves them all.
    QString r = QStringLiteral("[");
    for (const auto id : ids) {
        if (r.size() > 1)
            r += QLatin1Char(',');
        r += QString::number(id);
    }
    return r + QLatin1Char(']');
}

// n rows of k placeholders.
QString linhasValores(int n, int k)
{
    // With n = 2 and k = 3 the result is "(?, ?, ?), (?, ?, ?)".
    QStringList marcas;
    for (int i = 0; i < k; ++i)
        marcas << QStringLiteral("?");
    const QString linha = QLatin1Char('(') + marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList linhas;
    for (int i = 0; i < n; ++i)
        linhas << linha;
    return linhas.join(QStringLiteral(", "));
}

// The null keeps its column type, so the driver binds a typed NULL instead of 0 or an empty text.
QVariant nuloSe(bool nulo, const QVariant &v, QMetaType::Type tipo)
{
    return nulo ? QVariant(QMetaType(tipo)) : v;
}

} // namespace

// Picks the version with the latest start that is not after today; on equal starts the higher id
// wins. With starts on days 1, 10 and 20, day 15 uses the one from day 10. The enclosing query
// must supply the alias "a".
QString sqlVersaoEmVigor(const QSqlDatabase &db)
{
    return QStringLiteral("(SELECT f.id FROM ficha_versoes f WHERE f.artigo_id = a.id AND f.data_inicio <= %1 "
                          "ORDER BY f.data_inicio DESC, f.id DESC LIMIT 1)")
        .arg(db_sqlHoje(db));
}

BaixaStock::BaixaStock(DatabaseManager &db)
    : m_db(db)
{
}

void BaixaStock::lerArtigos(const QList<ItemComanda> &itens)
{
    QList<int> ids;
    // Lines without a positive quantity or without an article id are passed over, and a repeated
    // article is read once.
    for (const ItemComanda &it : itens)
        if (it.quantidade > 0.0 && it.artigo_id >= 1 && !ids.contains(it.artigo_id))
            ids << it.artigo_id;
    if (ids.isEmpty())
        return;
    QSqlQuery *q = m_db.consultaPreparada(
        sqlArtigo(m_db.ligacao(), QStringLiteral("json_each(?) j JOIN artigos a ON a.id = j.value"), QString()), m_erro);
    // m_lidos records whether this read worked, so that artigo() can tell an article that does not
    // exist from one that could not be read.
    m_lidos = q != nullptr;
    if (!q)
        return;
    q->bindValue(0, idsJson(ids));
    m_lidos = q->exec();
    if (!m_lidos)
        m_erro = textoErroSql(*q);
    while (m_lidos && q->next()) {
        const Artigo a = artigoDaLinha(*q);
        m_porId.insert(a.id, a);
    }
    // The rows are copied by now, and the statement is freed before the recipes are read.
    q->finish();
    // Their recipes in force, all in one read.
    QList<qint64> versoes;
    for (const Artigo &a : std::as_const(m_porId))
        if (a.temVersao && !versoes.contains(a.versaoId))
            versoes << a.versaoId;
    if (!versoes.isEmpty())
        m_fichasLidas = lerFichas(versoes);
}

// A null result with falhou false means there is no such article; with falhou true the read failed
// and nothing is known. The pointer leads into this object's own maps, so it must not outlive the
// object.
const BaixaStock::Artigo *BaixaStock::artigo(const ItemComanda &it, bool &falhou)
{
    falhou = false;
    if (it.artigo_id >= 1) {
        falhou = !m_lidos;
        const auto a = m_porId.constFind(it.artigo_id);
        return m_lidos && a != m_porId.constEnd() ? &*a : nullptr;
    }
    // Lines without an id are looked up by code, one query per distinct code.
    const QString codigo = it.codigo.trimmed();
    auto a = m_porCodigo.constFind(codigo);
    if (a == m_porCodigo.constEnd()) {
        QSqlQuery *q = m_db.consultaPreparada(
            sqlArtigo(m_db.ligacao(), QStringLiteral("artigos a"), QStringLiteral(" WHERE a.codigo = ? LIMIT 1")), m_erro);
        if (!q) {
            falhou = true;
            return nullptr;
        }
        q->bindValue(0, codigo);
        if (!q->exec()) {
            m_erro = textoErroSql(*q);
            q->finish();
            falhou = true;
            return nullptr;
        }
        // A code with no article is stored as an empty Artigo, whose id of 0 marks it as missing,
        // so the same code is not queried again.
        a = m_porCodigo.insert(codigo, q->next() ? artigoDaLinha(*q) : Artigo());
        q->finish();
    }
    return a->id != 0 ? &*a : nullptr;
}

bool BaixaStock::ficha(const Artigo &a, QList<Componente> &componentes)
{
    componentes.clear();
    // An article without a recipe is a success with an empty list, unlike the false returned when
    // recipes could not be read.
    if (!a.temVersao)
        return true;
    // An article found by its code may bring a recipe the first read did not.
    if (m_fichasLidas && !m_fichas.contains(a.versaoId))
        m_fichasLidas = lerFichas({a.versaoId});
    // After a failed recipe read the flag stays false, so articles with a recipe get false here
    // rather than passing for articles without ingredients.
    if (!m_fichasLidas)
        return false;
    componentes = m_fichas.value(a.versaoId);
    return true;
}

bool BaixaStock::lerFichas(const QList<qint64> &versoes)
{
    // In the order the rows were stored, as a read of one version returns them.
    QSqlQuery *q = m_db.consultaPreparada(
        QStringLiteral("SELECT ac.versao_id, ac.ingrediente_id, ac.quantidade, a.codigo, a.designacao, "
                       "COALESCE(a.baixa_stock,0), COALESCE(a.custo_medio,0), a.stock FROM json_each(?) j "
                       "JOIN artigo_componentes ac ON ac.versao_id = j.value JOIN artigos a ON a.id = ac.ingrediente_id "
                       "ORDER BY ac.versao_id, ac.rowid"),
        m_erro);
    if (!q)
        return false;
    q->bindValue(0, idsJson(versoes));
    if (!q->exec()) {
        m_erro = textoErroSql(*q);
        q->finish();
        return false;
    }
    // Each version gets an entry even if no rows follow, so a recipe without ingredients counts as
    // read and ficha() does not ask for it again.
    for (const qint64 v : versoes)
        m_fichas.insert(v, {});
    while (q->next()) {
        Componente c;
        c.ficha.ingrediente_id = q->value(1).toInt();
        c.ficha.quantidade = q->value(2).toDouble();
        // Kept as read for the movement row, NULL included; the text copies below are for the
        // recipe line.
        c.codigo = q->value(3);
        c.designacao = q->value(4);
        c.ficha.codigo = c.codigo.toString();
        c.ficha.designacao = c.designacao.toString();
        c.ficha.baixa_stock = q->value(5).toInt() != 0;
        c.custo = q->value(6).toDouble();
        c.stock = q->value(7).toDouble();
        m_fichas[q->value(0).toLongLong()].append(c);
    }
    q->finish();
    return true;
}

// Only queues the movement; the database is untouched until escrever(). qtd is signed and is added
// to the stock, so goods going out are negative.
void BaixaStock::planear(int artigoId, double qtd, const QString &nota, const QVariant &codigo,
                         const QVariant &designacao, double stockLido, bool ingrediente, const ItemComanda &linha)
{
    Movimento m;
    m.artigoId = artigoId;
    m.qtd = arredondarQtdStock(qtd);
    m.nota = nota;
    m.codigo = codigo;
    m.designacao = designacao;
    m.ingrediente = ingrediente;
    m.designacaoLinha = linha.designacao;
    m.qtdLinha = linha.quantidade;
    const auto s = m_stock.constFind(artigoId);
    // The stock read from the database counts for the first movement of an article alone. With 10
    // in stock and two movements of -2, the first has antes 10 and the second 8, although both
    // callers pass 10.
    m.antes = s != m_stock.constEnd() ? *s : stockLido;
    // As the database adds it, one movement after the other.
    m_stock.insert(artigoId, m.antes + m.qtd);
    m_movimentos << m;
}

// Binds valores by position. linhas is set only when the statement succeeds, so callers give it a
// starting value.
bool BaixaStock::executar(const QString &sql, const QVariantList &valores, int *linhas)
{
    QSqlQuery *q = m_db.consultaPreparada(sql, m_erro);
    if (!q)
        return false;
    for (int i = 0; i < valores.size(); ++i)
        q->bindValue(i, valores.at(i));
    const bool ok = q->exec();
    if (!ok)
        m_erro = textoErroSql(*q);
    else if (linhas)
        *linhas = q->numRowsAffected();
    // Frees the shared statement for its next use; the error text and row count have been taken by
    // now.
    q->finish();
    return ok;
}

// Writes the queue in three steps, article totals, warehouse stock and movement rows, which stand
// or fall together. An empty queue succeeds without touching the database.
bool BaixaStock::escrever(int armazemId, const QString &tipo, qint64 docId, const QString &docType,
                          const QString &docSerie, int numero, int numOperador)
{
    if (m_movimentos.isEmpty())
        return true;
    // A savepoint works inside a transaction the caller already has open, and undoing it leaves
    // the caller's earlier writes in place.
    if (!executar(QStringLiteral("SAVEPOINT baixa_stock"), {}))
        return false;
    bool ok = true;
    // The article totals, one movement after the other (no temporary table
    // for a handful of rows).
    for (int i = 0; ok && i < m_movimentos.size(); ++i) {
        int linhas = 0;
        // Exactly one row must change: an article id that no longer exists stops the run and
        // undoes the movements before it.
        ok = executar(QStringLiteral("UPDATE artigos SET stock = stock + ? WHERE id = ?"),
                      {m_movimentos.at(i).qtd, m_movimentos.at(i).artigoId}, &linhas)
            && linhas == 1;
    }
    // The warehouse row of each movement, in order (a new row takes the first).
    for (int i = 0; ok && armazemId > 0 && i < m_movimentos.size(); i += kLinhasPorEscrita) {
        // 35 movements go out as 16, 16 and 3 rows. Without a warehouse the loop does not run at
        // all.
        const int n = int(qMin<qsizetype>(kLinhasPorEscrita, m_movimentos.size() - i));
        QVariantList v;
        for (int k = i; k < i + n; ++k)
            v << m_movimentos.at(k).artigoId << armazemId << m_movimentos.at(k).qtd;
        // For an existing row, stock is the stored value and excluded.stock the incoming quantity.
        // Rows are handled in turn, so an article that appears twice has both quantities added.
        // This needs a unique key on the article and warehouse pair.
        ok = executar(QStringLiteral("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES %1 "
                                     "ON CONFLICT(artigo_id, armazem_id) DO UPDATE SET stock = stock + excluded.stock")
                          .arg(linhasValores(n, 3)),
                      v);
    }
    // Ids below 1 stand for "none" and are stored as NULL.
    const QVariant armazem = nuloSe(armazemId < 1, armazemId, QMetaType::Int);
    const QVariant doc = nuloSe(docId < 1, docId, QMetaType::LongLong);
    const QVariant operador = nuloSe(numOperador < 1, numOperador, QMetaType::Int);
    const QString tipoDoc = docType.isNull() ? QStringLiteral("") : docType;
    // The movement rows: what is the same for all of them is bound once.
    for (int i = 0; ok && i < m_movimentos.size(); i += kLinhasPorEscrita) {
        const int n = int(qMin<qsizetype>(kLinhasPorEscrita, m_movimentos.size() - i));
        // Positional binding follows the order of the placeholders in the SQL text: the seven
        // shared values first, then eight per movement. A full batch of 16 binds 7 + 16 * 8 = 135
        // values.
        QVariantList v{armazem, tipo, doc, tipoDoc, docSerie, numero, operador};
        for (int k = i; k < i + n; ++k) {
            const Movimento &m = m_movimentos.at(k);
            v << m.artigoId << m.codigo << m.designacao << m.qtd << m.antes << arredondarQtdStock(m.antes + m.qtd)
              << nuloSe(m.nota.isEmpty(), m.nota, QMetaType::QString) << db_novoUid();
        }
        // SQLite names the columns of a VALUES list column1, column2 and so on, here in the order
        // they were appended above. Changing one list means changing the other and the 8 passed to
        // linhasValores(). Both cost columns are written as NULL.
        ok = executar(QStringLiteral("INSERT INTO stock_movimentos (artigo_id, armazem_id, codigo, designacao, tipo, "
                                     "qtd, stock_antes, stock_depois, custo_unit, custo_medio_depois, doc_id, "
                                     "doc_type, doc_serie, numero, num_operador, obs, uid) "
                                     "SELECT v.column1, (SELECT ?), v.column2, v.column3, (SELECT ?), v.column4, "
                                     "v.column5, v.column6, NULL, NULL, (SELECT ?), (SELECT ?), (SELECT ?), "
                                     "(SELECT ?), (SELECT ?), v.column7, v.column8 FROM (VALUES %1) AS v")
                          .arg(linhasValores(n, 8)),
                      v);
    }
    // Releasing keeps the writes. If the release itself fails, control falls through to the undo
    // below.
    if (ok && executar(QStringLiteral("RELEASE SAVEPOINT baixa_stock"), {}))
        return true;
    // The undo statements can overwrite m_erro, so the earlier reason is saved here and put back
    // before returning.
    const QString erro = m_erro;
    // ROLLBACK TO undoes the writes but leaves the savepoint open, so it still has to be released.
    // A failure here is logged, and the caller gets false either way.
    if (!executar(QStringLiteral("ROLLBACK TO SAVEPOINT baixa_stock"), {})
        || !executar(QStringLiteral("RELEASE SAVEPOINT baixa_stock"), {}))
        qWarning() << "Stock: falha ao desfazer a baixa —" << m_erro;
    m_erro = erro;
    return false;
}
