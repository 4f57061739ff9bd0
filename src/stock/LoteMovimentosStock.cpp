/*
 * Collects the movements of one document as a JSON array in memory, then lets SQLite unpack that
 * array with json_each in three set-wide statements. What the movements share is fixed at
 * construction and bound as parameters; what differs travels in the array. The object does not
 * record which steps have run, so the caller adds all movements first and then runs each step
 * once, in order. An empty lot binds "[]" and writes nothing.
 */
#include "stock/LoteMovimentosStock.h"

#include "db/DbUid.h"
#include "db/ErroSql.h"
#include "stock/StockTextos.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The shortest text that reads back as the same double, so the JSON loses no precision.
void juntarNumero(QByteArray &j, double v)
{
    j += QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
}

QVariant nuloSeNaoPositivo(qint64 v)
{
    return v > 0 ? QVariant(v) : QVariant(QMetaType(QMetaType::LongLong));
}

// Indexed by passo. In the second, WHERE :armazem > 0 makes the step write nothing without a
// warehouse, and a WHERE is also what lets SQLite parse ON CONFLICT after a SELECT. The third
// takes the stock before and after from the array, because the first has already changed
// artigos.stock; its ORDER BY keeps the rows in the order they were added.
const char *const kSql[LoteMovimentosStock::kPassos] = {
    "UPDATE artigos SET stock = stock + json_extract(j.value, '$[1]') FROM json_each(:lote) j "
    "WHERE artigos.id = json_extract(j.value, '$[0]')",
    "INSERT INTO stock_armazem (artigo_id, armazem_id, stock) SELECT json_extract(value, '$[0]'), :armazem, "
    "json_extract(value, '$[1]') FROM json_each(:lote) WHERE :armazem > 0 "
    "ON CONFLICT(artigo_id, armazem_id) DO UPDATE SET stock = stock + excluded.stock",
    "INSERT INTO stock_movimentos (artigo_id, armazem_id, codigo, designacao, tipo, qtd, stock_antes, stock_depois, "
    "custo_unit, custo_medio_depois, doc_id, doc_type, doc_serie, numero, num_operador, obs, uid) "
    "SELECT a.id, :armazemMov, a.codigo, a.designacao, :tipo, json_extract(j.value, '$[1]'), "
    "json_extract(j.value, '$[2]'), json_extract(j.value, '$[3]'), NULL, NULL, :doc, :docType, :docSerie, :numero, "
    ":operador, :obs, json_extract(j.value, '$[4]') FROM json_each(:lote) j "
    "JOIN artigos a ON a.id = json_extract(j.value, '$[0]') ORDER BY j.key",
};

} // namespace

LoteMovimentosStock::LoteMovimentosStock(int armazemId, const QString &tipo, qint64 docId, const QString &docType,
                                         const QString &docSerie, int numero, int numOperador, const QString &obs)
    : m_armazem(armazemId)
    , m_tipo(tipo)
    , m_doc(docId)
    , m_docType(docType.isNull() ? QStringLiteral("") : docType)
    , m_docSerie(docSerie)
    , m_numero(numero)
    , m_operador(numOperador)
    , m_obs(obs)
{
}

// Appends one array element. With article 7, quantity -1.5 and 10 in stock it adds
// [7,-1.5,10,8.5,"uid"]; the opening bracket is already in m_json and the comma comes only from
// the second element on.
void LoteMovimentosStock::acrescentar(int artigoId, double qtd, double stockAntes)
{
    // Rounded once, before use, so the stock update and the movement row carry the same quantity.
    const double quantidade = arredondarQtdStock(qtd);
    if (m_tamanho++ > 0)
        m_json += ',';
    m_json += '[' + QByteArray::number(artigoId) + ',';
    juntarNumero(m_json, quantidade);
    m_json += ',';
    juntarNumero(m_json, stockAntes);
    m_json += ',';
    juntarNumero(m_json, arredondarQtdStock(stockAntes + quantidade));
    m_json += ",\"" + db_novoUid().toLatin1() + "\"]";
}

bool LoteMovimentosStock::gravarPasso(const QSqlDatabase &db, int passo, QString &erro) const
{
    if (passo < 0 || passo >= kPassos)
        return false;
    const QString sql = QLatin1String(kSql[passo]);
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        erro = textoErroSql(q);
        return false;
    }
    // The closing bracket goes on a copy, so m_json stays open and serves every step. The
    // warehouse is bound twice: as the plain number for the test in the second statement, and as
    // null when not above 0 for the movement row.
    const QList<QPair<QString, QVariant>> valores{
        {QStringLiteral(":lote"), QString::fromLatin1(m_json + ']')},
        {QStringLiteral(":armazem"), m_armazem},
        {QStringLiteral(":armazemMov"), m_armazem > 0 ? QVariant(m_armazem) : QVariant(QMetaType(QMetaType::Int))},
        {QStringLiteral(":tipo"), m_tipo},
        {QStringLiteral(":doc"), nuloSeNaoPositivo(m_doc)},
        {QStringLiteral(":docType"), m_docType},
        {QStringLiteral(":docSerie"), m_docSerie},
        {QStringLiteral(":numero"), m_numero},
        {QStringLiteral(":operador"), m_operador > 0 ? QVariant(m_operador) : QVariant(QMetaType(QMetaType::Int))},
        {QStringLiteral(":obs"), m_obs.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(m_obs)}};
    // Only the names this step uses (":armazem" is not ":armazemMov").
    for (const auto &[nome, valor] : valores)
        if (sql.contains(QRegularExpression(nome + QStringLiteral("\\b"))))
            q.bindValue(nome, valor);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    return true;
}
