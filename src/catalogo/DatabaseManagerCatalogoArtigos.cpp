/*
 * Reads and saves the articles of the catalogue's management screens. Reads turn rows of artigos,
 * joined to their family, into ArtigoGestao by column position. A save cleans the texts, turns the
 * article into values by column name, puts them in the order of the Gravar columns and writes them
 * together with the initial stock movement and the audit line. The editor's save wraps that one in
 * a larger transaction with barcodes and groups. The QML methods only convert to and from maps,
 * and changes end by emitting catalogoAlterado.
 */
#include "db/DatabaseManager.h"

#include "app/EmFundo.h"
#include "catalogo/ArtigoBarcodeEdicao.h"
#include "catalogo/ArtigoGestao.h"
#include "catalogo/ColunasArtigo.h"
#include "catalogo/GravacaoArtigo.h"
#include "db/CorrerSql.h"
#include "db/ErroSql.h"
#include "db/EscritaBd.h"
#include "db/TransacaoBd.h"
#include "fiscal/AppFiscal.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "db/DbUid.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

#include <algorithm>
#include <limits>
#include <memory>

namespace {
// The management article columns, read by lerArtigoGestao.
const QString kSelectArtigoGestao = QStringLiteral(
    "SELECT a.id, a.codigo, a.designacao, a.preco1, a.iva, a.familia, f.nome, f.cor_hex, a.desactivo, "
    "a.seccao_id, a.flg_venda, a.flg_compra, a.baixa_stock, a.stock, a.stock_minimo, a.iva_compra, a.img, "
    "COALESCE(a.unidades, 'un'), COALESCE(a.iva_codigo, 'normal'), COALESCE(a.iva_compra_codigo, 'normal'), "
    "COALESCE(a.iva_isencao, ''), COALESCE(a.taxa_sdr, 0), COALESCE(a.sdr_unidades, 1), "
    "COALESCE(a.iva_takeaway_codigo, ''), COALESCE(a.conteudo_qtd, 0), COALESCE(a.conteudo_un, '') "
    "FROM artigos a LEFT JOIN familias f ON f.id = a.familia "
    "");

// The first seven columns both article lists begin with: a.id, a.codigo,
// a.designacao, a.preco1, a.iva, a.familia, f.nome.
ArtigoGestao lerArtigoLista(const QSqlQuery &q)
{
    // Values are taken by position, so both SELECTs must begin with these seven columns in this
    // order. The NULL familia of an article without a family reads as 0, the struct's "none".
    ArtigoGestao a;
    a.id = q.value(0).toInt();
    a.codigo = q.value(1).toString();
    a.designacao = q.value(2).toString();
    a.preco1 = q.value(3).toDouble();
    a.iva = q.value(4).toDouble();
    a.familia = q.value(5).toInt();
    a.familia_nome = q.value(6).toString();
    return a;
}

// One row of the management article query (the columns of gestaoArtigos).
ArtigoGestao lerArtigoGestao(const QSqlQuery &q)
{
    // Columns 0 to 6 come from the shared reader, and from 7 on the numbers follow
    // kSelectArtigoGestao. A column put in the middle of that SELECT shifts every number after it,
    // so add new ones at the end.
    ArtigoGestao a = lerArtigoLista(q);
    a.cor_hex = q.value(7).toString();
    a.desactivo = q.value(8).toInt() != 0;
    a.seccao_id = q.value(9).toInt();
    a.flg_venda = q.value(10).toInt() != 0;
    a.flg_compra = q.value(11).toInt() != 0;
    a.baixa_stock = q.value(12).toInt() != 0;
    a.stock = q.value(13).toDouble();
    a.stock_minimo = q.value(14).toDouble();
    a.iva_compra = q.value(15).toDouble();
    a.img = q.value(16).toString();
    // The SELECT already replaces NULL; this test, and the two on the VAT codes below, also
    // replace a stored empty text.
    a.unidade = q.value(17).toString().isEmpty() ? QStringLiteral("un") : q.value(17).toString();
    a.iva_codigo = q.value(18).toString().isEmpty() ? QStringLiteral("normal") : q.value(18).toString();
    a.iva_compra_codigo = q.value(19).toString().isEmpty() ? QStringLiteral("normal") : q.value(19).toString();
    a.iva_isencao = q.value(20).toString();
    a.taxa_sdr = q.value(21).toInt() != 0;
    // A stored 0 or negative count is raised to 1, the lowest the struct allows.
    a.sdr_unidades = std::max(1, q.value(22).toInt());
    a.iva_takeaway_codigo = q.value(23).toString();
    a.conteudo_qtd = q.value(24).toDouble();
    a.conteudo_un = q.value(25).toString();
    return a;
}
} // namespace

QList<ArtigoGestao> DatabaseManager::gestaoArtigos()
{
    QList<ArtigoGestao> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The shared SELECT ends in a space, so the WHERE can be appended directly. SQLite sorts NULL
    // before text, so articles without a family come first.
    if (!executarSql(q, kSelectArtigoGestao + QStringLiteral("WHERE COALESCE(a.apagado, 0) = 0 ORDER BY f.nome, a.designacao")))
        return r;
    while (q.next())
        r.append(lerArtigoGestao(q));
    return r;
}

namespace {

// The master-data list's rows on bd. Each row's 26 columns cost more to
// convert than to read: 20,000 articles took most of the screen's refresh, so
// only the eight it shows and filters by are read.
// erro: the database's text when the list could not be read (r then empty).
QList<ArtigoGestao> gestaoArtigosListaEm(const QSqlDatabase &bd, QString &erro)
{
    QList<ArtigoGestao> r;
    // Works on the connection it is given and touches no member, which lets the same code serve
    // both the direct read and the background one.
    QSqlQuery q(bd);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT a.id, a.codigo, a.designacao, a.preco1, a.iva, a.familia, f.nome, "
                               "a.desactivo FROM artigos a LEFT JOIN familias f ON f.id = a.familia "
                               "WHERE COALESCE(a.apagado, 0) = 0 ORDER BY f.nome, a.designacao"))) {
        erro = textoErroSql(q);
        qWarning().noquote() << "DB: lista de artigos por ler —" << erro;
        return r;
    }
    // next() returns false at the end of the rows and also on an error, so the loop's end alone
    // does not prove that the list is complete.
    while (q.next()) {
        ArtigoGestao a = lerArtigoLista(q);
        // Position 7 is desactivo in this query but cor_hex in the full one, so lerArtigoGestao
        // must not be used on these rows.
        a.desactivo = q.value(7).toInt() != 0;
        r.append(std::move(a));
    }
    // A read that stopped midway is no list.
    if (q.lastError().isValid()) {
        erro = textoErroSql(q);
        qWarning().noquote() << "DB: lista de artigos lida em parte —" << erro;
        // The rows read so far are dropped: shown as a list, they would make the remaining
        // articles look deleted.
        r.clear();
    }
    return r;
}

} // namespace

QList<ArtigoGestao> DatabaseManager::gestaoArtigosLista()
{
    QString erro;
    // The error text goes no further than the log here, so a failed read looks like an empty
    // catalogue to the caller; the background form hands the text on.
    return gestaoArtigosListaEm(m_db, erro);
}

void DatabaseManager::gestaoArtigosListaEmFundo(QObject *dono, FimListaArtigos fim)
{
    struct Lida {
        QList<ArtigoGestao> lista;
        QString erro;
    };
    // The first lambda fills the result and the second passes it to fim. Each holds a share of it,
    // so it outlives this method and lasts as long as either lambda does.
    auto lida = std::make_shared<Lida>();
    // The work reads through the bd it receives, never through m_db, because a Qt database
    // connection belongs to one thread.
    EmFundo::lancar(
        dono, EmFundo::leitura(m_db),
        [lida](const QSqlDatabase &bd) { lida->lista = gestaoArtigosListaEm(bd, lida->erro); },
        [lida, fim = std::move(fim)] { fim(lida->lista, lida->erro); });
}

// Suggests one more than the highest numeric code. Codes are text, so they are parsed here: "7",
// "0012" and "A15" give 12 as the highest and 13 as the result. Deleted and inactive articles
// count too, so their numbers are not suggested again. With no numeric code, or when the read
// fails, the answer is 1.
int DatabaseManager::proximoCodigoArtigo()
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    qint64 maior = 0;
    if (executarSql(q, QStringLiteral("SELECT codigo FROM artigos"))) {
        while (q.next()) {
            bool ok = false;
            const qint64 v = q.value(0).toString().trimmed().toLongLong(&ok, 10);
            // Numbers outside the range of int are skipped, so a 13-digit barcode used as an
            // article code does not push the sequence up to it.
            if (ok && v <= std::numeric_limits<int>::max() && v >= std::numeric_limits<int>::min())
                maior = std::max(maior, v);
        }
    }
    // The sum is made in 64 bits and then capped. With 2147483647 already in use the result is
    // that same number, not an overflow.
    return static_cast<int>(std::min<qint64>(maior + 1, std::numeric_limits<int>::max()));
}

namespace {

// Units a net content may carry (exact match).
const QSet<QString> &unidadesConteudo()
{
    static const QSet<QString> u{QStringLiteral("ml"), QStringLiteral("cl"), QStringLiteral("L"),
                                 QStringLiteral("g"),  QStringLiteral("kg"), QStringLiteral("cm"),
                                 QStringLiteral("m"),  QStringLiteral("un")};
    return u;
}

QVariant textoOuNulo(const QString &t)
{
    // The typed null variant binds as SQL NULL, so an optional text left empty is stored as "no
    // value".
    return t.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t);
}

QVariant idOuNulo(int id)
{
    // The struct uses 0 for "none", but the column must hold NULL, or the article would refer to a
    // row with id 0.
    return id < 1 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(id);
}

// Price as the audit lines carry it: a point and two decimals whatever the locale, so 1.5 becomes
// "1.50".
QString preco2(double v)
{
    return QString::number(v, 'f', 2);
}

// What the save writes in each of its columns (ColunaArtigo::Gravar); motivo
// is the exemption reason it keeps.
QHash<QString, QVariant> valoresGravados(const ArtigoGestao &a, const QString &motivo)
{
    // A net content only with a unit of the list; otherwise none.
    const bool comConteudo = a.conteudo_qtd > 0 && unidadesConteudo().contains(a.conteudo_un);
    // Keyed by column name, so the order here does not matter; valoresPorColuna sorts it out. The
    // two content columns are written together or not at all: 75 with "cl" is kept, while 75 with
    // "CL" or 0 with "cl" writes NULL in both.
    return {{"codigo", a.codigo},
            {"designacao", a.designacao},
            {"preco1", a.preco1},
            {"iva", a.iva},
            {"familia", idOuNulo(a.familia)},
            {"img", textoOuNulo(a.img)},
            {"desactivo", a.desactivo ? 1 : 0},
            {"baixa_stock", a.baixa_stock ? 1 : 0},
            {"unidades", a.unidade.isEmpty() ? QStringLiteral("un") : a.unidade},
            {"flg_venda", a.flg_venda ? 1 : 0},
            {"flg_compra", a.flg_compra ? 1 : 0},
            {"iva_compra", a.iva_compra},
            {"stock_minimo", a.stock_minimo},
            {"seccao_id", idOuNulo(a.seccao_id)},
            {"iva_codigo", a.iva_codigo.isEmpty() ? QStringLiteral("normal") : a.iva_codigo},
            {"iva_compra_codigo", a.iva_compra_codigo.isEmpty() ? QStringLiteral("normal") : a.iva_compra_codigo},
            {"iva_isencao", textoOuNulo(motivo)},
            {"taxa_sdr", a.taxa_sdr ? 1 : 0},
            {"sdr_unidades", a.sdr_unidades < 2 ? 1 : a.sdr_unidades},
            {"iva_takeaway_codigo", textoOuNulo(a.iva_takeaway_codigo)},
            {"conteudo_qtd", comConteudo ? QVariant(a.conteudo_qtd) : QVariant(QMetaType(QMetaType::Double))},
            {"conteudo_un", comConteudo ? QVariant(a.conteudo_un) : QVariant(QMetaType(QMetaType::QString))}};
}

// The values of valoresGravados in the order of the Gravar columns; the
// first column that one of the two names and the other does not, when they
// differ (then nothing is written).
QString valoresPorColuna(const QHash<QString, QVariant> &valores, QVariantList &lista)
{
    // Compares in both directions. The first loop finds a Gravar column without a value, the
    // second a value without a Gravar column. Without this, a column added on one side only would
    // be left out of saves or shift the bindings. When a name is returned, lista may be partly
    // filled and must not be used.
    const QStringList colunas = colunasArtigo(ColunaArtigo::Gravar);
    for (const QString &c : colunas) {
        if (!valores.contains(c))
            return c;
        lista << valores.value(c);
    }
    for (auto it = valores.cbegin(); it != valores.cend(); ++it)
        if (!colunas.contains(it.key()))
            return it.key();
    return QString();
}

// The save's statements over the Gravar columns. A new article also takes
// stock 0 (its initial quantity enters as a movement), a new uid and the
// pending flag; an update sets the flag and writes neither stock nor uid.
const QString &sqlInserirArtigo()
{
    // Built once, since the columns do not change during the run. The uid's placeholder comes
    // after all the Gravar ones, so the caller must append the uid as the last value.
    static const QString s = [] {
        const QStringList colunas = colunasArtigo(ColunaArtigo::Gravar);
        const QStringList marcas(colunas.size(), QStringLiteral("?"));
        return QStringLiteral("INSERT INTO artigos (%1, stock, uid, sync_pendente) VALUES (%2, 0, ?, 1)")
            .arg(colunas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")));
    }();
    return s;
}

const QString &sqlAtualizarArtigo()
{
    // The id's placeholder comes last, so the caller must append the id after the Gravar values.
    static const QString s = [] {
        QStringList sets;
        for (const QString &c : colunasArtigo(ColunaArtigo::Gravar))
            sets << c + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE artigos SET %1, sync_pendente = 1 WHERE id = ?")
            .arg(sets.join(QStringLiteral(", ")));
    }();
    return s;
}

QVariantMap artigoParaMapa(const ArtigoGestao &a)
{
    // The keys include all that gestaoSalvarArtigoQml reads, so a map from the list can be edited
    // and sent back whole. The unit goes under "unidade", although the column is unidades, and
    // cor_hex is not included.
    return {{QStringLiteral("id"), a.id},
            {QStringLiteral("codigo"), a.codigo},
            {QStringLiteral("designacao"), a.designacao},
            {QStringLiteral("preco1"), a.preco1},
            {QStringLiteral("iva"), a.iva},
            {QStringLiteral("familia"), a.familia},
            {QStringLiteral("familia_nome"), a.familia_nome},
            {QStringLiteral("desactivo"), a.desactivo},
            {QStringLiteral("seccao_id"), a.seccao_id},
            {QStringLiteral("flg_venda"), a.flg_venda},
            {QStringLiteral("flg_compra"), a.flg_compra},
            {QStringLiteral("baixa_stock"), a.baixa_stock},
            {QStringLiteral("stock"), a.stock},
            {QStringLiteral("stock_minimo"), a.stock_minimo},
            {QStringLiteral("iva_compra"), a.iva_compra},
            {QStringLiteral("img"), a.img},
            {QStringLiteral("unidade"), a.unidade},
            {QStringLiteral("iva_codigo"), a.iva_codigo},
            {QStringLiteral("iva_compra_codigo"), a.iva_compra_codigo},
            {QStringLiteral("iva_isencao"), a.iva_isencao},
            {QStringLiteral("taxa_sdr"), a.taxa_sdr},
            {QStringLiteral("sdr_unidades"), a.sdr_unidades},
            {QStringLiteral("iva_takeaway_codigo"), a.iva_takeaway_codigo},
            {QStringLiteral("conteudo_qtd"), a.conteudo_qtd},
            {QStringLiteral("conteudo_un"), a.conteudo_un}};
}

} // namespace

bool DatabaseManager::gestaoArtigo(int id, ArtigoGestao &a)
{
    // The list's row shape, for one id (an editor reads one article, not the catalogue).
    QSqlQuery q(m_db);
    // False means either that the article is absent or deleted, or that the read failed; only a
    // failure records the last error. In both cases the caller's article is left untouched.
    q.setForwardOnly(true);
    if (!q.prepare(kSelectArtigoGestao + QStringLiteral("WHERE a.id = ? AND COALESCE(a.apagado, 0) = 0"))) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    q.addBindValue(id);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    if (!q.next())
        return false;
    a = lerArtigoGestao(q);
    return true;
}

QStringList DatabaseManager::artigoCodigoUsadoPor(const QString &codigo, int ignorarId)
{
    // Names up to three active articles that already use the code, leaving out the one being
    // edited. gestaoSalvarArtigo does not call this, so a shared code does not stop a save by
    // itself. An empty code, or a read that fails, gives an empty list.
    QStringList r;
    const QString c = codigo.trimmed();
    if (c.isEmpty())
        return r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT designacao FROM artigos WHERE codigo = ? AND id <> ? "
                                  "AND COALESCE(apagado,0) = 0 AND COALESCE(desactivo,0) = 0 LIMIT 3")))
        return r;
    q.addBindValue(c);
    q.addBindValue(ignorarId);
    if (!q.exec())
        return r;
    while (q.next())
        r << q.value(0).toString();
    return r;
}

// Saves one article, new when its id is 0 or less. Everything that can be refused without the
// database is checked before the write opens. From there the row, the initial stock movement and
// the price audit belong to one unit, and confirmar is reached only if the steps before it did not
// fail. Caches and listeners are told last.
bool DatabaseManager::gestaoSalvarArtigo(const ArtigoGestao &recebido, QString &erro, int *novoId, int operadorId)
{
    if (modoTerminal()) {
        erro = I18n::t(QStringLiteral("tabelas.so_servidor"));
        return false;
    }
    // Code, name and unit go into documents, stock lines and labels as stored.
    ArtigoGestao a = recebido;
    a.codigo = textoSemControlo(a.codigo);
    a.designacao = textoSemControlo(a.designacao);
    a.unidade = textoSemControlo(a.unidade);
    if (a.designacao.trimmed().isEmpty()) {
        erro = I18n::t(QStringLiteral("erro.designacao_obrigatoria"));
        return false;
    }
    QString motivo;
    if (ivaCodigoExigeMotivoQml(a.iva_codigo)) {
        // The reason is kept only for a VAT code that requires one, trimmed and in capitals, so "
        // m01 " becomes "M01". For other codes motivo stays empty and the column is set to NULL,
        // which clears a reason left from an earlier code.
        motivo = a.iva_isencao.trimmed().toUpper();
        if (motivo.isEmpty()) {
            erro = I18n::t(QStringLiteral("erro.motivo_isencao_obrigatorio"));
            return false;
        }
    }
    const bool novo = a.id <= 0;
    QVariantList valores;
    // Done before the write opens, so a mismatch between the values and the column table stops the
    // save with nothing written.
    const QString semValor = valoresPorColuna(valoresGravados(a, motivo), valores);
    if (!semValor.isEmpty()) {
        qCritical().noquote() << "DB: a gravação de artigos não condiz com as colunas em" << semValor;
        erro = I18n::t(QStringLiteral("tabelas.nada_gravado"), {{QStringLiteral("erro"), semValor}});
        return false;
    }

    // A savepoint: on its own it commits at the end; inside the article
    // editor's transaction it joins it.
    EscritaBd e(m_db, erro, [this](const QString &texto) { definirUltimoErro(texto); },
                QStringLiteral("artigo_gravar"));
    if (!e.aberta())
        return false;

    // The old price goes into the price-change audit line: a price that
    // cannot be read is not taken as 0, and an article gone meanwhile is not
    // saved over.
    double precoAntigo = 0.0;
    if (!novo) {
        QSqlQuery q(m_db);
        if (!e.correr(q, QStringLiteral("SELECT preco1 FROM artigos WHERE id = ?"), {a.id}))
            return false;
        if (!q.next())
            return e.falhar(I18n::t(QStringLiteral("erro.eliminado_entretanto")));
        precoAntigo = q.value(0).toDouble();
    }

    int id = a.id;
    if (novo) {
        QSqlQuery q(m_db);
        // The uid goes last, to match the final placeholder of the INSERT.
        if (!e.correr(q, sqlInserirArtigo(), valores << db_novoUid()))
            return false;
        // The movement, the audit line and novoId all need the id the database has just given.
        id = q.lastInsertId().toInt();
    } else if (!e.correr(sqlAtualizarArtigo(), valores << a.id)) {
        return false;
    }

    // Initial stock as a movement, so that a later count starts from it.
    if (novo && std::abs(a.stock) >= 0.0005) {
        // Stock has three decimals, so the limit is half of the smallest step: 0.0004 makes no
        // movement, 0.001 does, and so does a negative quantity. For an existing article the stock
        // field is ignored, since stock changes only through movements.
        const QString falha = movimentarStock(id, armazemPrincipalId(), a.stock, QStringLiteral("ajuste"), 0,
                                              QString(), QString(), 0, operadorId, QStringLiteral("Stock inicial"));
        if (!falha.isEmpty())
            return e.falhar(falha);
    }

    // The audit line goes with the save it records.
    if (novo) {
        auditoriaGravarQml(QStringLiteral("artigo_criado"), operadorId, QStringLiteral("artigo"), id, QString(),
                           preco2(a.preco1), a.designacao);
    } else if (!qFuzzyCompare(precoAntigo + 1.0, a.preco1 + 1.0)) {
        // qFuzzyCompare does not work well against 0, so 1.0 is added to both sides. A price going
        // from 0 to 0 compares 1.0 with 1.0 and is not audited; 1.20 to 1.25 compares 2.20 with
        // 2.25 and is.
        auditoriaGravarQml(QStringLiteral("artigo_preco_alterado"), operadorId, QStringLiteral("artigo"), id,
                           preco2(precoAntigo), preco2(a.preco1), a.designacao);
    }
    if (!e.confirmar())
        return false;
    // The save may have changed taxa_sdr or sdr_unidades, so both SDR marks go back to 0, and only
    // once the write has held.
    m_sdrCarregadoEm = 0;
    m_sdrZonaEm = 0;
    // Also filled on an update, with the id the article already had.
    if (novoId)
        *novoId = id;
    emit catalogoAlterado();
    return true;
}

bool DatabaseManager::gestaoSalvarArtigoEditor(GravacaoArtigo &g, QString &erro, int operadorId)
{
    // The results are cleared first and filled only after the outer transaction is confirmed, so a
    // failed save leaves id 0 and no partial messages in g.
    g.id = 0;
    g.errosBarcodes.clear();
    g.erroGrupos.clear();
    TransacaoBd t(m_db);
    if (!t.aberta()) {
        erro = t.erro();
        definirUltimoErro(erro);
        return false;
    }
    int id = 0;
    // The article comes first because the barcodes and groups need its id. If it fails, this
    // returns without confirming the transaction, and erro already holds the reason.
    if (!gestaoSalvarArtigo(g.artigo, erro, &id, operadorId))
        return false;
    // Each barcode and the group links run under savepoints of their own: a
    // failure there undoes only itself, and the article is still saved.
    const QStringList errosBarcodes = gravarBarcodesArtigo(*this, id, g.barcodes);
    QString erroGrupos;
    // Without g.grupos the article's groups are left as they are. If the call fails and gives no
    // text, the last error stands in, since an empty erroGrupos would read as success.
    if (g.grupos && !artigoGruposDefinir(id, *g.grupos, erroGrupos) && erroGrupos.isEmpty())
        erroGrupos = ultimoErro();
    // If this fails the article is not saved either, so the messages gathered for barcodes and
    // groups no longer matter and a single error replaces them.
    if (!t.confirmar()) {
        erro = I18n::t(QStringLiteral("tabelas.nada_gravado"), {{QStringLiteral("erro"), t.erro()}});
        definirUltimoErro(erro);
        return false;
    }
    g.id = id;
    g.errosBarcodes = errosBarcodes;
    g.erroGrupos = erroGrupos;
    return true;
}

Feito DatabaseManager::gestaoEliminarArtigo(int id)
{
    if (modoTerminal()) {
        definirUltimoErro(I18n::t(QStringLiteral("tabelas.so_servidor")));
        return Falha{ultimoErro()};
    }
    QSqlQuery q(m_db);
    // The row is only marked, so whatever refers to the article still finds it. Its barcodes are
    // not changed: artigoBarcodeBuscar stops finding them because of the article's mark, but
    // db_barcodeEmUso still counts their codes as taken.
    const Feito f = db_eliminarLinha(q, QStringLiteral("UPDATE artigos SET apagado = 1 WHERE id = ? AND COALESCE(apagado, 0) = 0"),
                                     {id});
    if (!f) {
        definirUltimoErro(f.erro());
        return f;
    }
    m_sdrCarregadoEm = 0;
    emit catalogoAlterado();
    return {};
}

QVariantList DatabaseManager::gestaoArtigosQml()
{
    QVariantList r;
    const QList<ArtigoGestao> lista = gestaoArtigos();
    // Reserved up front, so that a large catalogue does not make the list grow in steps.
    r.reserve(lista.size());
    for (const ArtigoGestao &a : lista)
        r.append(artigoParaMapa(a));
    return r;
}

QString DatabaseManager::proximoCodigoArtigoQml()
{
    return QString::number(proximoCodigoArtigo());
}

// Builds the article from the map alone and does not read the stored one first. A key left out
// takes its default, so for an existing article the map must be complete: without "flg_compra" the
// save writes false, and without "img" it writes NULL.
QVariantMap DatabaseManager::gestaoSalvarArtigoQml(const QVariantMap &d)
{
    // The default applies only to a missing key; a key that is present but empty gives an empty
    // text.
    const auto txt = [&d](const char *k, const QString &def = QString()) {
        const QString chave = QString::fromLatin1(k);
        return d.contains(chave) ? d.value(chave).toString() : def;
    };
    const auto flag = [&d](const char *k, bool def) {
        const QString chave = QString::fromLatin1(k);
        return d.contains(chave) ? d.value(chave).toBool() : def;
    };
    ArtigoGestao a;
    // A missing id reads as 0, which makes the save create a new article.
    a.id = d.value(QStringLiteral("id")).toInt();
    a.codigo = txt("codigo");
    a.designacao = txt("designacao");
    a.preco1 = d.value(QStringLiteral("preco1")).toDouble();
    a.familia = d.value(QStringLiteral("familia")).toInt();
    a.seccao_id = d.value(QStringLiteral("seccao_id")).toInt();
    a.stock = d.value(QStringLiteral("stock")).toDouble();
    a.stock_minimo = d.value(QStringLiteral("stock_minimo")).toDouble();
    a.img = txt("img");
    a.flg_venda = flag("flg_venda", true);
    a.flg_compra = flag("flg_compra", false);
    a.baixa_stock = flag("baixa_stock", false);
    a.desactivo = flag("desactivo", false);
    a.taxa_sdr = flag("taxa_sdr", false);
    a.unidade = txt("unidade", QStringLiteral("un"));
    a.iva_codigo = txt("iva_codigo", QStringLiteral("normal"));
    a.iva_compra_codigo = txt("iva_compra_codigo", QStringLiteral("normal"));
    a.iva_isencao = txt("iva_isencao");
    a.iva_takeaway_codigo = txt("iva_takeaway_codigo");
    a.conteudo_un = txt("conteudo_un");
    a.sdr_unidades = d.contains(QStringLiteral("sdr_unidades")) ? d.value(QStringLiteral("sdr_unidades")).toInt() : 1;
    if (a.sdr_unidades < 2)
        a.sdr_unidades = 1;
    // Accepts a decimal comma: "0,75" becomes 0.75. A text that is not a number, such as "1.234,5"
    // after the replacement, gives 0, and the save then stores no net content.
    a.conteudo_qtd = txt("conteudo_qtd").replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    // The rates follow the codes; "iva" and "iva_compra" are not read.
    a.iva = AppFiscal::taxaPorCodigo(a.iva_codigo);
    a.iva_compra = AppFiscal::taxaPorCodigo(a.iva_compra_codigo);

    QString erro;
    int id = 0;
    // QML passes no operator, so the audit line and the initial stock movement carry operator 0.
    const bool ok = gestaoSalvarArtigo(a, erro, &id, 0);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro},
            {QStringLiteral("id"), ok ? id : 0}};
}

bool DatabaseManager::gestaoEliminarArtigoQml(int id)
{
    // Only success or failure gets through; the reason stays in the last error, which both failure
    // paths set.
    return gestaoEliminarArtigo(id).ok();
}

QVariantList DatabaseManager::taxasIvaQml()
{
    QVariantList r;
    // Copied one by one into variants, the list form that QML reads, keeping the order AppFiscal
    // gives.
    for (double t : AppFiscal::taxasIva())
        r.append(t);
    return r;
}
