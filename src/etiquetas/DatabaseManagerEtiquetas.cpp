/*
 * Turns a list of article ids and copy counts into shelf labels and keeps track of which prices
 * have been printed. The lists come from searches by text, code, family or changed price. Each
 * output reads the articles again through lerDadosEtiquetas, takes a template and the run's
 * options, and hands them to the PDF writer, the preview images or the thermal printer.
 * etiquetas_impressas holds the price last marked as printed and etiquetas_preco_ref the price
 * last seen. The changed-price search compares articles with both, so marking has to follow a
 * successful output.
 */
#include "db/DatabaseManager.h"

#include "app/Progresso.h"
#include "app/Relogio.h"
#include "db/Arredondamento.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "devices/PrinterManager.h"
#include "etiquetas/DadosEtiqueta.h"
#include "etiquetas/ModeloEtiqueta.h"
#include "etiquetas/PintorEtiqueta.h"
#include "etiquetas/SaidaEtiquetas.h"
#include "etiquetas/TrabalhoTermico.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Articles that get shelf labels: active, for sale, goods (not services,
// taxes or levies), not the packaging deposit.
const QString FILTRO_ARTIGO = QStringLiteral(
    "COALESCE(a.saft_tipo,'') NOT IN ('S','O','E','I') AND COALESCE(a.codigo,'') <> 'SDR'");

// Local time as text, written to alterado_em and impresso_em. With the year first and fixed
// widths, these stamps sort by date even when compared as text.
QString agoraTexto() { return Relogio::agora().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Number of labels, not of articles: two articles with 2 and 5 copies give 7.
int somaCopias(const QList<DadosEtiqueta> &dados)
{
    int n = 0;
    for (const DadosEtiqueta &d : dados)
        n += d.copias;
    return n;
}

// Failure answer with the same "ok" key as the success maps, so a caller tests one key and then
// reads "erro".
QVariantMap erroMapa(const QString &erro)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), erro}};
}

// Joins ids for an IN (...) list, {3, 7} becoming "3,7", since one bound placeholder cannot stand
// for a list. An empty input gives an empty text, so the caller checks for that first.
QString idsSql(const QList<int> &ids)
{
    QStringList partes;
    for (int id : ids)
        partes.append(QString::number(id));
    return partes.join(QLatin1Char(','));
}

} // namespace

// Active templates in the shop's own order. A failed query and an empty table end the same way,
// with the built-in templates, so callers get a list they can pick from.
QList<ModeloEtiqueta> DatabaseManager::modelosEtiqueta()
{
    QList<ModeloEtiqueta> lista;
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("SELECT id, nome, tipo, desenho, largura, altura, colunas, linhas, margem_sup, margem_esq, "
                              "espaco_h, espaco_v, cortes, barcode FROM etiqueta_modelos "
                              "WHERE COALESCE(ativo,1) = 1 ORDER BY ordem, id"))) {
        // Key i names column i of the SELECT above, so both must keep the same order. The two
        // flags, columns 12 and 13, are left out because they are turned into booleans separately.
        static const char *const chaves[] = {"id",       "nome",       "tipo",       "desenho",  "largura",
                                             "altura",   "colunas",    "linhas",     "margem_sup", "margem_esq",
                                             "espaco_h", "espaco_v"};
        while (q.next()) {
            QVariantMap m;
            for (int i = 0; i < 12; ++i)
                m.insert(QString::fromLatin1(chaves[i]), q.value(i));
            // Exactly 1 means true; a NULL column converts to 0 and so gives false.
            m.insert(QStringLiteral("cortes"), q.value(12).toInt() == 1);
            m.insert(QStringLiteral("barcode"), q.value(13).toInt() == 1);
            // The row goes through the map form so that bad stored values are repaired in one
            // place before anything is drawn with them.
            lista.append(modeloEtiquetaDeMapa(m));
        }
    }
    if (lista.isEmpty())
        return modelosEtiquetaEmbutidos();
    return lista;
}

// Finds a template by id. An unknown id, for example one deactivated since it was chosen, gives
// the first template instead of an error; first() relies on the fallback in modelosEtiqueta().
ModeloEtiqueta DatabaseManager::modeloEtiqueta(int id)
{
    const QList<ModeloEtiqueta> lista = modelosEtiqueta();
    for (const ModeloEtiqueta &m : lista)
        if (m.id == id)
            return m;
    return lista.first();
}

QVariantList DatabaseManager::etiquetasModelosQml()
{
    QVariantList r;
    for (const ModeloEtiqueta &m : modelosEtiqueta())
        r.append(modeloEtiquetaParaMapa(m));
    return r;
}

// Reads what the labels show for each listed article, in list order. The connection is an
// argument, so no DatabaseManager object is needed. Ids that are not found are skipped, so the
// result can be shorter than the list, and an id listed twice appears twice. After a cancel it
// returns what was read so far; the caller must ask p->cancelado() to tell that from a full
// result.
QList<DadosEtiqueta> lerDadosEtiquetas(const QSqlDatabase &db, const QVariantList &lista, Progresso *p)
{
    // Accepts 8, 12, 13 or 14 digits, nothing else: "12345678" passes, while "123456789" and
    // "A2345678" do not. The check digit is not tested here.
    static const QRegularExpression digitos(QStringLiteral("^(\\d{8}|\\d{12,14})$"));
    QList<DadosEtiqueta> r;
    QSqlQuery artigo(db);
    artigo.prepare(QStringLiteral("SELECT COALESCE(codigo,''), designacao, COALESCE(preco1,0), COALESCE(conteudo_qtd,0), "
                                  "COALESCE(conteudo_un,''), COALESCE(uid,''), COALESCE(iva_codigo,''), iva "
                                  "FROM artigos WHERE id = ?"));
    // Only the listed articles' barcodes are read: a unit barcode (not a
    // pack's), the lowest id with EAN-like digits wins.
    QSqlQuery barras(db);
    barras.prepare(QStringLiteral("SELECT codigo FROM artigo_barcodes WHERE artigo_uid = ? AND quantidade = 1 "
                                  "AND COALESCE(apagado,0) = 0 ORDER BY id"));
    // Barcode already chosen for each article uid. An empty choice is stored too, so a repeated
    // article without a usable barcode is not looked up again.
    QHash<QString, QString> eanPorUid;
    if (p)
        p->etapa("etq.progresso_artigos", lista.size());
    for (const QVariant &v : lista) {
        if (p) {
            if (p->cancelado())
                break;
            p->avancar();
        }
        // Each entry is a map with "id" and, optionally, "copias". A missing or non-numeric id
        // becomes 0.
        const QVariantMap e = v.toMap();
        const int id = e.value(QStringLiteral("id")).toInt();
        artigo.addBindValue(id);
        if (!artigo.exec() || !artigo.next())
            continue;
        DadosEtiqueta d;
        d.id = id;
        d.codigo = artigo.value(0).toString();
        d.designacao = artigo.value(1).toString();
        d.preco = artigo.value(2).toDouble();
        // The remaining columns are copied out before finish(), which ends the row and frees the
        // statement for the next article.
        const double qtd = artigo.value(3).toDouble();
        const QString un = artigo.value(4).toString();
        const QString uid = artigo.value(5).toString();
        const QString ivaCodigo = artigo.value(6).toString();
        const QVariant ivaColuna = artigo.value(7);
        artigo.finish();
        d.conteudo = textoConteudo(qtd, un);
        // When no unit price can be worked out, pu and pu_ref keep their defaults and tem_pu tells
        // the drawing code to leave that area out.
        d.tem_pu = precoPorUnidade(d.preco, qtd, un, &d.pu, &d.pu_ref);
        // Without a uid no barcode can be joined to the article; ean stays empty and the labels
        // encode codigo instead.
        if (!uid.isEmpty()) {
            auto it = eanPorUid.constFind(uid);
            if (it == eanPorUid.constEnd()) {
                QString escolhido;
                barras.addBindValue(uid);
                if (barras.exec()) {
                    while (barras.next()) {
                        const QString c = barras.value(0).toString().trimmed();
                        if (digitos.match(c).hasMatch()) {
                            escolhido = c;
                            // Rows come in id order, so the first match is the lowest id and the
                            // rest need not be read.
                            break;
                        }
                    }
                }
                barras.finish();
                it = eanPorUid.insert(uid, escolhido);
            }
            d.ean = it.value();
        }
        // The tax code wins over the article's own rate column. With neither, iva keeps -1 and the
        // tax text is written without a rate.
        if (!ivaCodigo.isEmpty())
            d.iva = AppFiscal::taxaPorCodigo(ivaCodigo);
        else if (!ivaColuna.isNull())
            d.iva = ivaColuna.toDouble();
        const QVariant copias = e.value(QStringLiteral("copias"));
        // Keeps copies within 1..999: 0 and text that is no number become 1, 5000 becomes 999, and
        // a missing value means 1.
        d.copias = copias.isValid() ? qBound(1, copias.toInt(), 999) : 1;
        r.append(d);
    }
    return r;
}

QList<DadosEtiqueta> DatabaseManager::dadosEtiquetas(const QVariantList &lista)
{
    return lerDadosEtiquetas(m_db, lista);
}

QVariantList DatabaseManager::etiquetasDadosQml(const QVariantList &lista)
{
    QVariantList r;
    for (const DadosEtiqueta &d : dadosEtiquetas(lista))
        r.append(dadosEtiquetaParaMapa(d));
    return r;
}

// Builds the options for one run. The currency falls back to the euro sign when none is set, so
// prices are not printed bare. loja stays empty unless the store name is wanted, and empty means
// it is not drawn.
OpcoesEtiqueta DatabaseManager::opcoesEtiqueta(bool barcode, bool mostrarLoja)
{
    OpcoesEtiqueta o;
    o.moeda = AppFiscal::moeda().trimmed();
    if (o.moeda.isEmpty())
        o.moeda = QStringLiteral("€");
    o.barcode = barcode;
    if (mostrarLoja)
        o.loja = configStr(QStringLiteral("loja_nome")).trimmed();
    return o;
}

// Search while typing. The description matches anywhere, the code from its start and a barcode
// only in full: "12" finds code "1234" but not code "A12". Fewer than two characters give an empty
// list, as does a failed query.
QVariantList DatabaseManager::etiquetasProcurarQml(const QString &termo)
{
    QVariantList r;
    const QString t = termo.trimmed();
    if (t.size() < 2)
        return r;
    // "%" and "_" in the term keep their LIKE meaning; the values are bound.
    QSqlQuery q(m_db);
    // The deleted-barcode test sits in the join, not in WHERE, so articles without barcodes stay
    // in the result. DISTINCT folds the several rows an article gets when it has several barcodes.
    q.prepare(QStringLiteral("SELECT DISTINCT a.id, COALESCE(a.codigo,''), a.designacao, COALESCE(a.preco1,0) "
                             "FROM artigos a LEFT JOIN artigo_barcodes b ON b.artigo_uid = a.uid "
                             "AND COALESCE(b.apagado,0) = 0 WHERE COALESCE(a.desactivo,0) = 0 "
                             "AND COALESCE(a.codigo,'') <> 'SDR' AND (a.designacao LIKE ? OR a.codigo LIKE ? "
                             "OR b.codigo = ?) ORDER BY a.designacao LIMIT 40"));
    q.addBindValue(QLatin1Char('%') + t + QLatin1Char('%'));
    q.addBindValue(t + QLatin1Char('%'));
    q.addBindValue(t);
    if (!q.exec())
        return r;
    while (q.next())
        r.append(QVariantMap{{QStringLiteral("id"), q.value(0).toInt()},
                             {QStringLiteral("codigo"), q.value(1).toString()},
                             {QStringLiteral("designacao"), q.value(2).toString()},
                             {QStringLiteral("preco"), q.value(3).toDouble()}});
    return r;
}

// Resolves a typed or scanned code to an article id, looking at article codes and at barcodes not
// marked deleted. Returns 0 for an empty code, no match or a failed query.
int DatabaseManager::etiquetasIdPorCodigoQml(const QString &codigo)
{
    const QString c = codigo.trimmed();
    if (c.isEmpty())
        return 0;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT id FROM artigos WHERE codigo = ? AND COALESCE(desactivo,0) = 0 UNION ALL "
                             "SELECT a.id FROM artigo_barcodes b JOIN artigos a ON a.uid = b.artigo_uid "
                             "WHERE b.codigo = ? AND COALESCE(b.apagado,0) = 0 LIMIT 1"));
    // Bound twice, once for each half of the UNION.
    q.addBindValue(c);
    q.addBindValue(c);
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toInt();
}

// Active families with the name of their parent, "pai" being empty for a top family. The first
// sort key is the parent's name, or the family's own when it has none, and the second puts the
// parent before its children: "Bebidas", then "Vinhos" under it.
QVariantList DatabaseManager::etiquetasFamiliasQml()
{
    QVariantList r;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT f.id, f.nome, COALESCE(p.nome,'') FROM familias f "
                               "LEFT JOIN familias p ON p.id = f.familia_pai WHERE COALESCE(f.ativo,1) = 1 "
                               "ORDER BY COALESCE(p.nome, f.nome), f.familia_pai IS NOT NULL, f.nome")))
        return r;
    while (q.next())
        r.append(QVariantMap{{QStringLiteral("id"), q.value(0).toInt()},
                             {QStringLiteral("nome"), q.value(1).toString()},
                             {QStringLiteral("pai"), q.value(2).toString()}});
    return r;
}

// Article ids of the chosen families and their direct subfamilies, ordered by description.
// Choosing 3, with subfamilies 7 and 8, searches 3, 7 and 8; a child of 7 is not added, because
// the family query runs once, on the chosen ids.
QVariantList DatabaseManager::etiquetasIdsFamiliasQml(const QVariantList &familias)
{
    QVariantList r;
    QList<int> ids;
    QSet<int> vistos;
    for (const QVariant &v : familias) {
        const int id = v.toInt();
        // Zero, negative and non-numeric entries are dropped, and vistos keeps each family once
        // even when both a parent and its child were chosen.
        if (id > 0 && !vistos.contains(id)) {
            vistos.insert(id);
            ids.append(id);
        }
    }
    if (ids.isEmpty())
        return r;
    // Integers written here, never text from outside.
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("SELECT id FROM familias WHERE familia_pai IN (%1)").arg(idsSql(ids)))) {
        while (q.next()) {
            const int id = q.value(0).toInt();
            if (!vistos.contains(id)) {
                vistos.insert(id);
                ids.append(id);
            }
        }
    }
    if (!q.exec(QStringLiteral("SELECT a.id FROM artigos a WHERE a.familia IN (%1) AND COALESCE(a.desactivo,0) = 0 "
                               "AND COALESCE(a.flg_venda,1) = 1 AND %2 ORDER BY a.designacao")
                    .arg(idsSql(ids), FILTRO_ARTIGO)))
        return r;
    while (q.next())
        r.append(q.value(0).toInt());
    return r;
}

// Brings the reference prices up to date. A new article gets its current price with an empty
// alterado_em, meaning no change seen yet. Where the price has moved since, say from 1.50 to 1.60,
// the row takes 1.60 and the time. A second run finds them equal and leaves the time alone. Errors
// are logged and not returned.
void DatabaseManager::atualizarPrecosRefEtiquetas()
{
    TransacaoBd t(m_db);
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("INSERT OR IGNORE INTO etiquetas_preco_ref (artigo_id, preco, alterado_em) "
                               "SELECT id, ROUND(COALESCE(preco1,0),2), NULL FROM artigos")))
        qWarning().noquote() << "etiquetas_preco_ref:" << textoErroSql(q);
    // Both sides are rounded to two decimals, so tiny floating-point differences do not count as a
    // price change.
    q.prepare(QStringLiteral("UPDATE etiquetas_preco_ref SET preco = (SELECT ROUND(COALESCE(a.preco1,0),2) FROM artigos a "
                             "WHERE a.id = etiquetas_preco_ref.artigo_id), alterado_em = ? WHERE EXISTS (SELECT 1 "
                             "FROM artigos a WHERE a.id = etiquetas_preco_ref.artigo_id AND "
                             "ROUND(COALESCE(a.preco1,0),2) <> ROUND(etiquetas_preco_ref.preco,2))"));
    q.addBindValue(agoraTexto());
    if (!q.exec())
        qWarning().noquote() << "etiquetas_preco_ref:" << textoErroSql(q);
    // If the transaction could not be opened, the statements above have still run and there is
    // nothing to confirm.
    if (t.aberta() && !t.confirmar())
        qWarning().noquote() << "etiquetas_preco_ref:" << t.erro();
}

// Articles on sale whose shelf label is out of date. One already printed is listed when its price
// differs from the printed one, 2.00 against 2.10. One never printed is listed if incluirNunca is
// set, otherwise only if a price change has been seen.
QVariantList DatabaseManager::etiquetasIdsPrecoAlteradoQml(bool incluirNunca)
{
    // Must run before the query, which reads alterado_em; a price edited since the last refresh
    // would otherwise go unnoticed for articles never printed.
    atualizarPrecosRefEtiquetas();
    QVariantList r;
    QSqlQuery q(m_db);
    // Both joins are LEFT joins because a missing row carries meaning: no etiquetas_impressas row
    // is how an article never printed is recognised.
    if (!q.exec(QStringLiteral("SELECT a.id FROM artigos a LEFT JOIN etiquetas_impressas e ON e.artigo_id = a.id "
                               "LEFT JOIN etiquetas_preco_ref r ON r.artigo_id = a.id WHERE COALESCE(a.desactivo,0) = 0 "
                               "AND COALESCE(a.flg_venda,1) = 1 AND COALESCE(a.preco1,0) > 0 AND %1 AND "
                               "((e.artigo_id IS NOT NULL AND ROUND(e.preco,2) <> ROUND(a.preco1,2)) OR "
                               "(e.artigo_id IS NULL AND %2)) ORDER BY a.designacao")
                    .arg(FILTRO_ARTIGO, incluirNunca ? QStringLiteral("1=1")
                                                     : QStringLiteral("r.alterado_em IS NOT NULL")))) {
        qWarning().noquote() << "etiquetas preço alterado:" << textoErroSql(q);
        return r;
    }
    while (q.next())
        r.append(q.value(0).toInt());
    return r;
}

// Records the current price as the printed one, which takes the articles off the changed-price
// list until their price moves again. Ids not found in the database are left out.
void DatabaseManager::etiquetasMarcarImpressasQml(const QVariantList &lista)
{
    const QList<DadosEtiqueta> dados = dadosEtiquetas(lista);
    if (dados.isEmpty())
        return;
    TransacaoBd t(m_db);
    QSqlQuery q(m_db);
    // One row per article: printing again replaces price and time through the conflict clause,
    // which also covers an article listed twice.
    q.prepare(QStringLiteral("INSERT INTO etiquetas_impressas (artigo_id, preco, impresso_em) VALUES (?, ?, ?) "
                             "ON CONFLICT(artigo_id) DO UPDATE SET preco = excluded.preco, "
                             "impresso_em = excluded.impresso_em"));
    const QString agora = agoraTexto();
    for (const DadosEtiqueta &d : dados) {
        q.addBindValue(d.id);
        q.addBindValue(arredondarCentimos(d.preco));
        q.addBindValue(agora);
        // A row that fails is logged and the others are still written.
        if (!q.exec())
            qWarning().noquote() << "etiquetas_impressas:" << textoErroSql(q);
    }
    if (t.aberta() && !t.confirmar())
        qWarning().noquote() << "etiquetas_impressas:" << t.erro();
}

// Writes the labels to a time-stamped PDF and returns its path and the number of labels. The
// download folder is tried first, then the application's data folder. Articles are marked as
// printed only once a file has been written.
QVariantMap DatabaseManager::etiquetasPdfQml(const QVariantList &lista, int modeloId, bool barcode, bool mostrarLoja,
                                             int inicio, bool marcar)
{
    const QList<DadosEtiqueta> dados = dadosEtiquetas(lista);
    if (dados.isEmpty())
        return erroMapa(I18n::t(QStringLiteral("etq.lista_vazia")));
    QString pasta = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (pasta.isEmpty())
        pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(pasta);
    const QString nome =
        QStringLiteral("Etiquetas_%1.pdf").arg(Relogio::agora().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    QString caminho = QDir(pasta).filePath(nome);
    // A negative start cell becomes the first; paginarEtiquetas limits the upper end, as it knows
    // the grid.
    const int inicioPdf = qMax(0, inicio);
    QString erro;
    bool ok = gravarPdfEtiquetas(caminho, dados, modeloEtiqueta(modeloId), opcoesEtiqueta(barcode, mostrarLoja),
                                 inicioPdf, &erro);
    // The second attempt overwrites caminho, so the answer names the file really written, and
    // erro, if both fail, is that of the last attempt.
    if (!ok || !QFileInfo::exists(caminho)) {
        caminho = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(nome);
        QDir().mkpath(QFileInfo(caminho).absolutePath());
        ok = gravarPdfEtiquetas(caminho, dados, modeloEtiqueta(modeloId), opcoesEtiqueta(barcode, mostrarLoja),
                                inicioPdf, &erro);
    }
    if (!ok)
        return erroMapa(erro);
    if (marcar)
        etiquetasMarcarImpressasQml(lista);
    return {{QStringLiteral("ok"), true}, {QStringLiteral("caminho"), caminho}, {QStringLiteral("n"), somaCopias(dados)}};
}

// Draws the first pages as PNG files in the cache folder and returns their URLs. "total" counts
// the pages of the whole run, so the caller can tell when more exist than are shown.
QVariantMap DatabaseManager::etiquetasPreVisualizarQml(const QVariantList &lista, int modeloId, bool barcode,
                                                       bool mostrarLoja, int inicio)
{
    const QList<DadosEtiqueta> dados = dadosEtiquetas(lista);
    if (dados.isEmpty())
        return erroMapa(I18n::t(QStringLiteral("etq.lista_vazia")));
    const ModeloEtiqueta modelo = modeloEtiqueta(modeloId);
    const int inicioPrev = qMax(0, inicio);
    const OpcoesEtiqueta opcoes = opcoesEtiqueta(barcode, mostrarLoja);
    const QList<QImage> imagens =
        imagensEtiquetas(dados, modelo, opcoes, inicioPrev, modelo.rolo() ? 300 : 110, 20);
    QDir pasta(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(
        QStringLiteral("etiquetas_prev")));
    // Each preview deletes the images of the one before, so the cache folder does not grow.
    pasta.removeRecursively();
    QDir().mkpath(pasta.path());
    // Stamped names give each preview new URLs; an image cache keyed by URL would otherwise go on
    // showing the old drawing.
    const QString carimbo = QString::number(Relogio::agoraMs());
    QStringList paginas;
    for (qsizetype i = 0; i < imagens.size(); ++i) {
        const QString caminho = pasta.filePath(QStringLiteral("p%1_%2.png").arg(i + 1).arg(carimbo));
        if (imagens.at(i).save(caminho, "PNG"))
            paginas.append(QUrl::fromLocalFile(caminho).toString());
    }
    // One saved page is enough for "ok"; a page that could not be saved is left out of the list.
    QVariantMap r{{QStringLiteral("ok"), !paginas.isEmpty()},
                  {QStringLiteral("paginas"), paginas},
                  {QStringLiteral("total"), contarPaginasEtiquetas(dados, modelo, inicioPrev)},
                  {QStringLiteral("rolo"), modelo.rolo()}};
    if (paginas.isEmpty())
        r.insert(QStringLiteral("erro"), QStringLiteral("Não foi possível desenhar a pré-visualização."));
    return r;
}

// First half of thermal printing: read, generate and send. It works from the connection and its
// arguments alone and writes no settings or printed marks; concluirEnvioTermico does that
// afterwards with the result. A cancel returns early without setting an error text.
EnvioTermico enviarEtiquetasTermica(const QSqlDatabase &db, const QVariantList &lista, const ModeloEtiqueta &modelo,
                                    const OpcoesEtiqueta &opcoes, const QString &lingua, int dpi,
                                    const QString &destino, Progresso *p)
{
    EnvioTermico e;
    const QList<DadosEtiqueta> dados = lerDadosEtiquetas(db, lista, p);
    if (p && p->cancelado())
        return e;
    if (dados.isEmpty()) {
        e.erro = I18n::t(QStringLiteral("etq.lista_vazia"));
        return e;
    }
    // Destination, language and resolution are kept in the result as really used, so the second
    // half stores those and not the raw input.
    e.destino = destino.trimmed();
    if (e.destino.isEmpty()) {
        e.erro = I18n::t(QStringLiteral("etq.sem_destino"));
        return e;
    }
    // Anything but "tspl" becomes "zpl", and any resolution but 300 becomes 203, so a request for
    // 600 is generated at 203.
    e.lingua = lingua == QLatin1String("tspl") ? QStringLiteral("tspl") : QStringLiteral("zpl");
    e.dpi = dpi == 300 ? 300 : 203;
    const QByteArray trabalho = gerarTrabalhoTermico(dados, modelo, opcoes, e.lingua, e.dpi);
    if (p) {
        // Last point at which a cancel is honoured; generating the job may have taken a while
        // since the previous check.
        if (p->cancelado())
            return e;
        // Bytes on their way cannot be called back.
        p->permitirCancelar(false);
        p->etapa("etq.progresso_envio");
    }
    e.ok = PrinterManager::enviar(e.destino, trabalho, &e.erro);
    e.n = somaCopias(dados);
    return e;
}

// Second half of thermal printing. The printer settings are stored only after a successful send,
// so a mistyped destination does not replace one that worked.
QVariantMap concluirEnvioTermico(DatabaseManager &db, const EnvioTermico &e, const QVariantList &lista, bool marcar)
{
    if (!e.ok)
        return erroMapa(e.erro);
    // The first failed write skips the remaining ones. It is only logged, because the labels have
    // already been sent and reporting a failure could lead to printing them twice.
    if (!db.configSet(QStringLiteral("etiquetas_destino"), e.destino)
        || !db.configSet(QStringLiteral("etiquetas_lingua"), e.lingua)
        || !db.configSet(QStringLiteral("etiquetas_dpi"), QString::number(e.dpi)))
        qWarning() << "etiquetas: definições da impressora não gravadas";
    if (marcar)
        db.etiquetasMarcarImpressasQml(lista);
    return {{QStringLiteral("ok"), true}, {QStringLiteral("n"), e.n}};
}

// Runs both halves in one call without a progress object, so this way of printing cannot be
// cancelled.
QVariantMap DatabaseManager::etiquetasTermicaQml(const QVariantList &lista, int modeloId, bool barcode,
                                                 bool mostrarLoja, const QString &lingua, int dpi,
                                                 const QString &destino, bool marcar)
{
    const EnvioTermico e = enviarEtiquetasTermica(m_db, lista, modeloEtiqueta(modeloId),
                                                  opcoesEtiqueta(barcode, mostrarLoja), lingua, dpi, destino);
    return concluirEnvioTermico(*this, e, lista, marcar);
}
