/*
 * Saves supplier purchases, brings the bought articles into stock at a recalculated average cost,
 * and lists saved purchases or gives one in detail. Saving runs through compraGravarQml: the
 * received map is first read and checked into a PedidoCompra, then articles, number, header,
 * lines, stock entries, deposit line, totals, till payment and audit line follow inside one
 * transaction. A step that fails hands back an error text, and returning it lets the transaction
 * guard undo the work. The header is inserted before the lines because they need its id, and its
 * totals are filled in once the lines have been summed.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "caixa/EstadoCaixa.h"
#include "db/Arredondamento.h"
#include "db/DbTexto.h"
#include "db/DbUid.h"
#include "db/ErroSql.h"
#include "db/TextoSemControlo.h"
#include "db/TransacaoBd.h"
#include "db/ValidacaoNumeros.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "stock/DocumentosStock.h"
#include "stock/NumeroDocumentoStock.h"
#include "stock/StockTextos.h"
#include "stock/TotaisCompra.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QSqlQuery>

#include <cmath>
#include <optional>

namespace {

// An id that is not in the list gives an empty name instead of an error, so a purchase whose
// warehouse is no longer listed can still be shown.
QString nomeArmazem(const QList<ArmazemRede> &lista, int id)
{
    for (const ArmazemRede &a : lista)
        if (a.id == id)
            return a.nome;
    return QString();
}

} // namespace

// The setting forbids paying from the till when its trimmed text is exactly "0"; other text, even
// an empty one, counts as allowed. lerPedidoCompra enforces this on saving, whatever the caller
// was told by compraPagamentoInfoQml.
bool DatabaseManager::comprasPagCaixaPermitido()
{
    return configStr(QStringLiteral("compras_pag_caixa"), QStringLiteral("1")).trimmed() != QLatin1String("0");
}

// Works out the deposit for a set of lines without writing anything: quantity times deposit units,
// summed over the articles flagged with taxa_sdr. Two packs of 6 units plus 3 single bottles give
// 2 x 6 + 3 x 1 = 15. linhaDepositoCompra calls it again on saving, so the saved line follows the
// same sum.
QVariantMap DatabaseManager::compraSdrQml(const QVariantList &linhas)
{
    // Keep this call ahead of the reads of m_sdrArtigoId, m_sdrPrecoUnit and m_sdrArtigoDesignacao
    // below, which describe the deposit article.
    artigoDepositoSdr();
    const int depositoId = m_sdrArtigoId;
    bool manual = false;
    double soma = 0.0;
    QSqlQuery q(m_db);
    // The flag is part of the WHERE clause, so an article that carries no deposit yields no row
    // and adds nothing to the sum.
    q.prepare(QStringLiteral("SELECT COALESCE(sdr_unidades,1) FROM artigos WHERE id = ? AND COALESCE(taxa_sdr,0) = 1"));
    for (const QVariant &v : linhas) {
        const QVariantMap l = v.toMap();
        const int artigoId = l.value(QStringLiteral("artigo_id")).toInt();
        const double qtd = l.value(QStringLiteral("quantidade")).toDouble();
        if (artigoId < 1 || qtd <= 0.0)
            continue;
        // The deposit article itself is not counted as a bottle. Its presence sets "manual", which
        // makes linhaDepositoCompra leave out the automatic line, so the deposit is not charged
        // twice.
        if (depositoId > 0 && artigoId == depositoId) {
            manual = true;
            continue;
        }
        q.addBindValue(artigoId);
        if (q.exec() && q.next()) {
            const int unidades = q.value(0).toInt();
            // Unit counts below 2 are taken as 1: a quantity of 4 adds 4 when sdr_unidades is 0
            // and 24 when it is 6.
            soma += qtd * (unidades < 2 ? 1 : unidades);
        }
        // Releases the row just read before the prepared statement is bound and run again for the
        // next line.
        q.finish();
    }
    return {{QStringLiteral("qtd"), arredondarQtdStock(soma)},
            {QStringLiteral("valor"), m_sdrPrecoUnit},
            {QStringLiteral("artigo_id"), depositoId},
            {QStringLiteral("designacao"), m_sdrArtigoDesignacao},
            {QStringLiteral("manual"), manual}};
}

// Gathers what is needed to choose how a purchase is paid. An unknown supplier is no error here:
// the term stays 0, the condition stays empty and the due date is today.
QVariantMap DatabaseManager::compraPagamentoInfoQml(const QString &fornecedorUid)
{
    int prazo = 0;
    QString condPag;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT COALESCE(prazo,0), COALESCE(cond_pag,'') FROM fornecedores WHERE uid = ?"));
    q.addBindValue(fornecedorUid);
    if (q.exec() && q.next()) {
        prazo = q.value(0).toInt();
        condPag = q.value(1).toString();
    }
    // The till balance is passed on as 0 unless the till is open, so the caller should read
    // "caixaAberta" before trusting "caixaSaldo".
    const EstadoCaixa e = caixaEstado(1);
    return {{QStringLiteral("caixaPermitida"), comprasPagCaixaPermitido()},
            {QStringLiteral("caixaAberta"), e.aberta},
            {QStringLiteral("caixaSaldo"), e.aberta ? e.saldo : 0.0},
            {QStringLiteral("prazo"), prazo},
            {QStringLiteral("condPag"), condPag},
            {QStringLiteral("vencimento"),
             Relogio::hoje().addDays(qMax(0, prazo)).toString(QStringLiteral("yyyy-MM-dd"))}};
}

// Enters one purchase line into stock and moves the article's average cost, weighting old stock
// and new quantity. With 10 in stock at 2.00 and 5 bought at 3.50, the new average is (20 + 17.50)
// / 15 = 2.50. It makes two separate writes, the movement and the article's costs, so it must run
// inside the caller's transaction. Returns an error text, empty on success.
QString DatabaseManager::entradaStockCompra(int artigoId, int armazemId, double qtd, double custoUnit,
                                            qint64 compraId, int numero, int operador, const QString &nota)
{
    double stock = 0.0;
    double media = 0.0;
    {
        // The inner block ends this query before the writes below, so no open read is left on the
        // connection.
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT stock, COALESCE(custo_medio,0) FROM artigos WHERE id = ?"));
        q.addBindValue(artigoId);
        if (!q.exec())
            return textoErroSql(q);
        if (!q.next())
            return I18n::t(QStringLiteral("erro.artigo_nao_encontrado"));
        stock = q.value(0).toDouble();
        media = q.value(1).toDouble();
    }
    // Negative stock weighs nothing in the average. With -4 in stock at 2.00 and 10 bought at 3.00
    // the average becomes 3.00; counting the -4 would give 22 / 6, about 3.67, which is above both
    // costs.
    const double base = qMax(0.0, stock);
    // Without a previous average the purchase cost becomes the average, even if there is stock on
    // hand, since that stock has no known cost to weigh. The test on base + qtd also keeps the
    // division away from zero.
    double nova = custoUnit;
    if (media > 0.0 && base + qtd > 0.0)
        nova = (base * media + qtd * custoUnit) / (base + qtd);
    // Rounded before both uses, so the movement and the article record the same average.
    nova = arredondarCentimos(nova);

    // The average rests on the stock before this entry, which is why the read above has to precede
    // this call. The article's costs are updated afterwards, once the movement has succeeded.
    const QString erro = movimentarStock(artigoId, armazemId, qtd, QStringLiteral("entrada"), compraId,
                                         QStringLiteral("CP"), QStringLiteral(""), numero, operador, nota,
                                         arredondarCentimos(custoUnit), nova);
    if (!erro.isEmpty())
        return erro;

    QSqlQuery q(m_db);
    // custo_medio is written in cents, while ultimo_custo takes the unit cost as it was passed in,
    // with its further decimals.
    q.prepare(QStringLiteral("UPDATE artigos SET custo_medio = ?, ultimo_custo = ? WHERE id = ?"));
    q.addBindValue(nova);
    q.addBindValue(custoUnit);
    q.addBindValue(artigoId);
    if (!q.exec())
        return textoErroSql(q);
    return QString();
}

namespace {

// The article of a purchase line (or of the deposit line) as it is written:
// its code, name and uid.
const QString kSqlArtigoLinhaCompra =
    QStringLiteral("SELECT COALESCE(codigo,''), designacao, COALESCE(uid,'') FROM artigos WHERE id = ?");

// A line of a purchase as asked: its place in the map's "linhas" (from 1),
// its article and numbers, and the article as the catalogue has it.
struct LinhaPedidoCompra {
    // Counted over the received lines including those later skipped, so an error names the row the
    // user typed: if row 1 is blank, the first kept line still has n = 2.
    int n = 0;
    int artigoId = 0;
    double qtd = 0.0; // 3 decimals
    double custo = 0.0;
    std::optional<double> custoComIva; // the unit cost typed with VAT, when sent
    double iva = 0.0;
    // The uid, code and name stay empty until lerArtigosCompra fills them inside the transaction.
    QString uid;
    QString codigo;
    QVariant designacao;
};

// A purchase as asked (DocumentoCompra), read and checked once.
struct PedidoCompra {
    int armazem = 0;
    // Kept unfiltered because compraSdrQml expects the maps as received and does its own skipping
    // of lines without article or quantity.
    QVariantList linhas; // as received, for the deposit
    QList<LinhaPedidoCompra> aGravar; // the lines with an article and a quantity
    QString fornUid;
    QString fornNome;
    QString fornNif;
    int prazo = 0;
    bool caixa = false;
    QString referencia;
    QString obs;
    bool sdr = true;
};

// A purchase as saved.
struct CompraGravada {
    // Filled in stages: the number first, then the id by inserirCabecalhoCompra, the reference in
    // compraGravarQml, and the total and due date by fecharCompra.
    qint64 id = 0;
    int numero = 0;
    QString ref;
    double total = 0.0;
    QString vencimento;
};

// The unit cost typed with VAT of a line ("custo_com_iva", EUR), when it
// carries one: the line's gross is then quantity x that cost, and its net cost
// is computed from it (TotaisCompra::linhaComIva). A value that is no number
// reads as NaN, which the check of the line refuses.
std::optional<double> custoComIvaDe(const QVariantMap &l)
{
    // Looks for the key itself and not for a value, because an absent key means "use the net cost"
    // while a present but unreadable one must be refused, not silently replaced by the net cost.
    const auto v = l.constFind(QStringLiteral("custo_com_iva"));
    if (v == l.constEnd())
        return std::nullopt;
    bool numero = false;
    const double c = v->toDouble(&numero);
    // Adding 0.0 turns a negative zero into a plain zero and leaves other numbers unchanged.
    return numero ? c + 0.0 : std::nan("");
}

// The cost a line is computed from: typed with VAT when it carries one (its
// net cost is then not used), else the net cost.
bool custoLinhaValido(const QVariantMap &l, QString &motivo)
{
    if (const std::optional<double> c = custoComIvaDe(l))
        return numeroValido(CamposNumericos::CustoComIva, *c, motivo);
    return numeroValido(CamposNumericos::Custo, l.value(QStringLiteral("custo_unit")).toDouble(), motivo);
}

// Every number of every line, before anything is written.
QString verificarLinhasCompra(DatabaseManager &db, const QVariantList &linhas, int operador_id)
{
    // An operator id of 0 or less skips the operator check and is later stored as NULL in the
    // header.
    QString erro = operador_id > 0 ? db.verificarOperador(operador_id) : QString();
    const QString modulo = db.moduloFiscal();
    // The loop stops at the first error, so a refused operator leaves the lines unchecked and only
    // the first bad line is reported. Lines that would later be skipped for want of an article are
    // checked too.
    for (int i = 0; erro.isEmpty() && i < linhas.size(); ++i) {
        const QVariantMap l = linhas.at(i).toMap();
        QString motivo;
        // The checks short-circuit, so motivo holds the reason of the first one that failed.
        if (!numeroValido(CamposNumericos::QuantidadeStock, l.value(QStringLiteral("quantidade")).toDouble(), motivo)
            || !custoLinhaValido(l, motivo)
            || !validarTaxaIva(modulo, l.value(QStringLiteral("iva")).toDouble(), motivo))
            erro = I18n::t(QStringLiteral("erro.linha_invalida"),
                           {{QStringLiteral("n"), i + 1},
                            {QStringLiteral("artigo"), l.value(QStringLiteral("artigo_id")).toString()},
                            {QStringLiteral("erro"), motivo}});
    }
    return erro;
}

// The supplier's name, tax number and term; false when there is none.
bool lerFornecedorCompra(const QSqlDatabase &bd, PedidoCompra &p)
{
    if (p.fornUid.isEmpty())
        return false;
    QSqlQuery q(bd);
    q.prepare(QStringLiteral("SELECT nome, COALESCE(contribuinte,''), COALESCE(prazo,0) FROM fornecedores WHERE uid = ?"));
    q.addBindValue(p.fornUid);
    // A failed query and a missing supplier both give false, and lerPedidoCompra answers both with
    // the same supplier error.
    if (!q.exec() || !q.next())
        return false;
    // Name and tax number are copied into the purchase, so a saved document keeps them if the
    // supplier's record changes later.
    p.fornNome = textoSemControlo(q.value(0).toString());
    p.fornNif = q.value(1).toString();
    p.prazo = q.value(2).toInt();
    return true;
}

// The map read into p, with every refusal that needs no transaction: the
// translated reason, empty when the purchase may be saved.
QString lerPedidoCompra(DatabaseManager &db, const QVariantMap &dados, int operador_id, PedidoCompra &p)
{
    if (db.modoTerminal())
        return I18n::t(QStringLiteral("stock.erro_terminal"));
    // A missing or unreadable warehouse id converts to 0 and so falls back to the main warehouse.
    p.armazem = dados.value(QStringLiteral("armazem_id")).toInt();
    if (p.armazem < 1)
        p.armazem = db.armazemPrincipalId();
    p.linhas = dados.value(QStringLiteral("linhas")).toList();
    if (p.linhas.isEmpty())
        return I18n::t(QStringLiteral("stock.erro_sem_linhas"));
    if (const QString erro = verificarLinhasCompra(db, p.linhas, operador_id); !erro.isEmpty())
        return erro;
    p.fornUid = dados.value(QStringLiteral("fornecedor_uid")).toString();
    if (!lerFornecedorCompra(db.ligacao(), p))
        return I18n::t(QStringLiteral("compras.erro_fornecedor"));
    // Only the exact text "caixa" means payment from the till; a missing or different value is
    // saved as "cc" by fecharCompra.
    p.caixa = dados.value(QStringLiteral("pagamento")).toString() == QLatin1String("caixa");
    if (p.caixa) {
        if (!db.comprasPagCaixaPermitido())
            return I18n::t(QStringLiteral("cs.pag_caixa_desligado"));
        // lido separates a state that could not be read from a till that is closed. Both refuse
        // the purchase, but the first passes on the database's own error text when there is one.
        bool lido = false;
        const EstadoCaixa caixa = db.caixaEstado(1, &lido);
        if (!lido)
            return db.ultimoErro().isEmpty() ? I18n::t(QStringLiteral("erro.caixa_nao_aberta")) : db.ultimoErro();
        if (!caixa.aberta)
            return I18n::t(QStringLiteral("erro.caixa_nao_aberta"));
    }
    // The text is cleaned and trimmed before the cut, so spaces at the ends do not use up the 50
    // characters.
    p.referencia = textoSemControlo(dados.value(QStringLiteral("referencia")).toString()).trimmed().left(50);
    p.obs = textoSemControlo(dados.value(QStringLiteral("obs")).toString()).left(255);
    // A caller that does not send "sdr" gets the automatic deposit line; it has to send false to
    // leave it out.
    p.sdr = dados.contains(QStringLiteral("sdr")) ? dados.value(QStringLiteral("sdr")).toBool() : true;
    for (int i = 0; i < p.linhas.size(); ++i) {
        const QVariantMap l = p.linhas.at(i).toMap();
        LinhaPedidoCompra lp;
        lp.n = i + 1;
        lp.artigoId = l.value(QStringLiteral("artigo_id")).toInt();
        // Rounding comes before the test below, so a quantity of 0.0004 becomes 0 and its line is
        // skipped instead of being saved with quantity zero.
        lp.qtd = arredondarQtdStock(l.value(QStringLiteral("quantidade")).toDouble());
        // A line without an article or a quantity is no line of the purchase.
        if (lp.artigoId < 1 || lp.qtd <= 0.0)
            continue;
        lp.custo = l.value(QStringLiteral("custo_unit")).toDouble() + 0.0;
        lp.custoComIva = custoComIvaDe(l);
        lp.iva = l.value(QStringLiteral("iva")).toDouble() + 0.0;
        p.aGravar << lp;
    }
    return QString();
}

// Each line's article as the catalogue has it now. An article that is gone
// refuses the purchase, naming its line; no line is dropped.
QString lerArtigosCompra(const QSqlDatabase &bd, QList<LinhaPedidoCompra> &linhas)
{
    // One prepared statement serves the whole list. The caller runs this inside the transaction,
    // and it succeeds without reading anything when the list is empty.
    QSqlQuery art(bd);
    art.prepare(kSqlArtigoLinhaCompra);
    for (LinhaPedidoCompra &l : linhas) {
        art.addBindValue(l.artigoId);
        if (!art.exec())
            return textoErroSql(art);
        if (!art.next())
            return I18n::t(QStringLiteral("erro.linha_invalida"),
                           {{QStringLiteral("n"), l.n},
                            {QStringLiteral("artigo"), QString::number(l.artigoId)},
                            {QStringLiteral("erro"), I18n::t(QStringLiteral("erro.artigo_nao_encontrado"))}});
        l.codigo = art.value(0).toString();
        l.designacao = textoSemControlo(art.value(1).toString());
        l.uid = art.value(2).toString();
        art.finish();
    }
    return QString();
}

// The header row, its totals still to come; the new id in g.
QString inserirCabecalhoCompra(const QSqlDatabase &bd, const PedidoCompra &p, int posto, const QDateTime &agora,
                               int operador_id, CompraGravada &g)
{
    QSqlQuery q(bd);
    q.prepare(QStringLiteral(
        "INSERT INTO compras (uid, posto, numero, data, hora, fornecedor_uid, fornecedor_nome, fornecedor_nif, "
        "armazem_id, referencia, obs, num_operador) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    // The binds are positional and must keep the order of the columns in the INSERT.
    q.addBindValue(db_novoUid());
    q.addBindValue(posto);
    q.addBindValue(g.numero);
    q.addBindValue(agora.toString(QStringLiteral("yyyy-MM-dd")));
    q.addBindValue(agora.toString(QStringLiteral("HH:mm:ss")));
    q.addBindValue(p.fornUid);
    q.addBindValue(p.fornNome);
    q.addBindValue(textoOuNulo(p.fornNif));
    // An id that is not positive is stored as a typed NULL, not as 0, so the row does not point to
    // a warehouse that does not exist. The operator below is treated the same way.
    q.addBindValue(p.armazem > 0 ? QVariant(p.armazem) : QVariant(QMetaType(QMetaType::Int)));
    q.addBindValue(p.referencia.isEmpty() ? QStringLiteral("") : p.referencia); // never NULL
    q.addBindValue(textoOuNulo(p.obs));
    q.addBindValue(operador_id > 0 ? QVariant(operador_id) : QVariant(QMetaType(QMetaType::Int)));
    if (!q.exec())
        return textoErroSql(q);
    // Has to be read before another INSERT runs on this connection; lines, stock movements and the
    // final UPDATE depend on this id.
    g.id = q.lastInsertId().toLongLong();
    return QString();
}

// One compra_linhas row as it is written.
struct LinhaCompra {
    qint64 compraId = 0;
    int artigoId = 0;
    QString artigoUid;
    QString codigo;
    QVariant designacao;     // the catalogue's name, control characters dropped
    double quantidade = 0.0; // the article's units, 3 decimals
    double custoUnit = 0.0;  // EUR per unit without VAT: as received, or from the cost with VAT
    double iva = 0.0;        // VAT rate, percent
    double total = 0.0;      // EUR without VAT, cents
};

// The money of an asked line: from its cost typed with VAT when it carries
// one, else from its net cost.
TotaisCompra::Linha valoresLinhaCompra(const LinhaPedidoCompra &p)
{
    return p.custoComIva ? TotaisCompra::linhaComIva(p.qtd, *p.custoComIva, p.iva)
                         : TotaisCompra::linhaSemIva(p.qtd, p.custo, p.iva);
}

// The row of an asked line of the purchase compraId, with its money v.
LinhaCompra linhaCompraDe(const LinhaPedidoCompra &p, const TotaisCompra::Linha &v, qint64 compraId)
{
    LinhaCompra l;
    l.compraId = compraId;
    l.artigoId = p.artigoId;
    l.artigoUid = p.uid;
    l.codigo = p.codigo;
    l.designacao = p.designacao;
    l.quantidade = p.qtd;
    // Taken from the computed values and not from p.custo, because a line typed with VAT has its
    // net cost worked out from the gross one.
    l.custoUnit = v.custoUnit;
    l.iva = p.iva;
    l.total = v.semIva;
    return l;
}

// One compra_linhas row of the purchase on the prepared statement ins.
bool inserirLinhaCompra(QSqlQuery &ins, const LinhaCompra &l)
{
    // The binds must follow the column order of the INSERT prepared in compraGravarQml. The same
    // statement writes the purchase lines and then the deposit line.
    ins.addBindValue(l.compraId);
    ins.addBindValue(l.artigoId);
    ins.addBindValue(l.artigoUid);
    ins.addBindValue(l.codigo);
    ins.addBindValue(l.designacao);
    ins.addBindValue(l.quantidade);
    ins.addBindValue(l.custoUnit);
    ins.addBindValue(l.iva);
    ins.addBindValue(l.total);
    return ins.exec();
}

// The automatic deposit line, when the lines take one and the deposit article
// exists: its total joins the net sum (no VAT, no stock).
QString linhaDepositoCompra(DatabaseManager &db, const PedidoCompra &p, QSqlQuery &ins, qint64 compraId,
                            TotaisCompra &soma)
{
    // Recomputed from the lines at saving time, so a deposit amount shown earlier to the user is
    // not relied on.
    const QVariantMap dep = db.compraSdrQml(p.linhas);
    const double qtd = dep.value(QStringLiteral("qtd")).toDouble();
    const int depId = dep.value(QStringLiteral("artigo_id")).toInt();
    // No line is added when there is no deposit quantity, no deposit article, or when that article
    // was already entered by hand.
    if (!(qtd > 0.0 && depId > 0 && !dep.value(QStringLiteral("manual")).toBool()))
        return QString();
    QSqlQuery art(db.ligacao());
    art.prepare(kSqlArtigoLinhaCompra);
    art.addBindValue(depId);
    if (!art.exec())
        return textoErroSql(art);
    // A deposit article that has gone leaves the purchase without its automatic line, whereas a
    // missing article on an asked line refuses the whole purchase.
    if (!art.next())
        return QString();
    LinhaCompra l;
    l.compraId = compraId;
    l.artigoId = depId;
    l.artigoUid = art.value(2).toString();
    l.codigo = art.value(0).toString();
    l.designacao = textoSemControlo(art.value(1).toString());
    l.quantidade = qtd;
    l.custoUnit = dep.value(QStringLiteral("valor")).toDouble();
    // The rate keeps its default of 0, so the line carries no VAT: 15 units at 0.10 come to 1.50,
    // which joins the net sum below.
    l.total = TotaisCompra::totalLinha(l.quantidade, l.custoUnit);
    if (!inserirLinhaCompra(ins, l))
        return textoErroSql(ins);
    soma.juntarSemIva(l.total);
    return QString();
}

// The totals, the payment and the due date on the header.
QString fecharCompra(const QSqlDatabase &bd, const PedidoCompra &p, const TotaisCompra &soma, CompraGravada &g)
{
    // The total is taken once, so the header, the amount paid, the till payment and the returned
    // map carry the same figure.
    g.total = soma.total();
    // A negative term counts as 0: a term of 30 falls due 30 days from today, one of -5 falls due
    // today.
    g.vencimento = Relogio::hoje().addDays(qMax(0, p.prazo)).toString(QStringLiteral("yyyy-MM-dd"));
    QSqlQuery q(bd);
    q.prepare(QStringLiteral("UPDATE compras SET total_sem_iva = ?, total_iva = ?, total = ?, pagamento = ?, "
                             "vencimento = ?, pago = ? WHERE id = ?"));
    q.addBindValue(soma.semIva());
    q.addBindValue(soma.iva());
    q.addBindValue(g.total);
    q.addBindValue(p.caixa ? QStringLiteral("caixa") : QStringLiteral("cc"));
    q.addBindValue(g.vencimento);
    // A till purchase is recorded as paid in full at once; one on account starts with nothing
    // paid.
    q.addBindValue(p.caixa ? g.total : 0.0);
    q.addBindValue(g.id);
    return q.exec() ? QString() : textoErroSql(q);
}

// Builds the success answer from values already written, with the same payment codes as the
// header.
QVariantMap mapaCompra(const PedidoCompra &p, const CompraGravada &g)
{
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("id"), g.id},
            {QStringLiteral("ref"), g.ref},
            {QStringLiteral("total"), g.total},
            {QStringLiteral("pagamento"), p.caixa ? QStringLiteral("caixa") : QStringLiteral("cc")},
            {QStringLiteral("vencimento"), g.vencimento}};
}

} // namespace

// Saves a whole purchase or nothing of it. The answer carries "ok", and "erro" with the reason
// when it is false. Refusals that need no transaction come first, so a bad request does not open
// one.
QVariantMap DatabaseManager::compraGravarQml(const QVariantMap &dados, int operador_id)
{
    PedidoCompra p;
    if (const QString erro = lerPedidoCompra(*this, dados, operador_id, p); !erro.isEmpty())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), erro}};
    const int posto = postoAtual();
    // Read once so that the date and the time in the header belong to the same instant, even
    // around midnight.
    const QDateTime agora = Relogio::agora();

    // No transaction, no purchase.
    TransacaoBd transacao(m_db);
    if (!transacao.aberta())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), transacao.erro()}};
    // The guard undoes everything when the function leaves without confirming.
    auto falhar = [](const QString &erro) {
        // This only logs and builds the answer. Its result has to be returned, because the undoing
        // happens when transacao goes out of scope.
        qWarning().noquote() << "Compras: compra não gravada —" << erro;
        return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("erro"), erro}};
    };
    if (const QString erro = lerArtigosCompra(m_db, p.aGravar); !erro.isEmpty())
        return falhar(erro);
    // Differs from the earlier check for an empty list: here lines were sent, but none had both an
    // article and a quantity, such as a single row with quantity 0.
    if (p.aGravar.isEmpty())
        return falhar(I18n::t(QStringLiteral("stock.erro_sem_linhas")));

    // A number that cannot be read is not guessed: the purchase is not saved.
    CompraGravada g;
    QString erroNumero;
    // The number is taken inside the transaction that inserts the header using it, so a failure
    // later on leaves no header holding that number.
    g.numero = proximoNumeroStock(m_db, QStringLiteral("compras"), posto, QString(), &erroNumero);
    if (g.numero <= 0)
        return falhar(erroNumero);
    if (const QString erro = inserirCabecalhoCompra(m_db, p, posto, agora, operador_id, g); !erro.isEmpty())
        return falhar(erro);
    g.ref = referenciaDocStock(QStringLiteral("CP"), posto, g.numero);
    const QString nota = QStringLiteral("Compra %1 — %2").arg(g.ref, p.fornNome);

    QSqlQuery ins(m_db);
    ins.prepare(QStringLiteral("INSERT INTO compra_linhas (compra_id, artigo_id, artigo_uid, codigo, designacao, "
                               "quantidade, custo_unit, iva, total) VALUES (?,?,?,?,?,?,?,?,?)"));
    TotaisCompra soma;
    for (const LinhaPedidoCompra &l : std::as_const(p.aGravar)) {
        // Computed once per line, so the saved row, the running totals and the stock entry rest on
        // the same money.
        const TotaisCompra::Linha valores = valoresLinhaCompra(l);
        const LinhaCompra linha = linhaCompraDe(l, valores, g.id);
        if (!inserirLinhaCompra(ins, linha))
            return falhar(textoErroSql(ins));
        soma.juntarLinha(valores);
        // The deposit article entered by hand moves no stock.
        if (l.codigo != QLatin1String("SDR")) {
            // Stock is valued at the net unit cost, even when the line was typed with VAT. An
            // article on two lines is averaged twice in order: 10 at 2.00 plus 10 at 3.00 gives
            // 2.50, and 20 more at 3.50 then gives 3.00.
            const QString erro = entradaStockCompra(l.artigoId, p.armazem, l.qtd, linha.custoUnit, g.id, g.numero,
                                                    operador_id, nota);
            if (!erro.isEmpty())
                return falhar(erro);
        }
    }
    // Comes after the loop and before fecharCompra, because its amount has to be in soma when the
    // totals are written.
    if (p.sdr) {
        if (const QString erro = linhaDepositoCompra(*this, p, ins, g.id, soma); !erro.isEmpty())
            return falhar(erro);
    }
    if (const QString erro = fecharCompra(m_db, p, soma, g); !erro.isEmpty())
        return falhar(erro);
    // A purchase that totals zero takes nothing from the till. The payment is made inside the
    // transaction, so a refusal here also undoes the lines and the stock entries.
    if (p.caixa && g.total > 0.0) {
        QString erro;
        if (!pagarFornecedorPelaCaixa(*this, operador_id, g.total, g.ref, p.fornNome, erro))
            return falhar(erro);
    }
    // The audit line goes with the purchase it records.
    auditoriaGravarQml(QStringLiteral("compra"), operador_id, QStringLiteral("compra"), int(g.id), QString(),
                       QString::number(g.total, 'f', 2),
                       QStringLiteral("%1 — %2 — %3 linha(s)").arg(g.ref, p.fornNome, QString::number(p.aGravar.size())));
    // Success is answered only after the commit; if it fails, the caller gets an error even though
    // the earlier steps went through.
    if (!transacao.confirmar())
        return falhar(transacao.erro());
    return mapaCompra(p, g);
}

// Without an argument the list covers the last 60 days.
QVariantList DatabaseManager::comprasListarQml()
{
    return comprasListarQml(60);
}

QVariantList DatabaseManager::comprasListarQml(int dias)
{
    // Passing nullptr means this caller gets no separate sign of a failed read; code that must
    // tell it from an empty list should call comprasListar with ok.
    return comprasListar(dias, nullptr);
}

QVariantList DatabaseManager::comprasListar(int dias, bool *ok)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // Two limits apply together: the window in days, counted in local time, and the 200 highest
    // ids. In a busy period the older purchases of the window are therefore left out. The line
    // count includes the automatic deposit line.
    q.prepare(QStringLiteral(
        "SELECT c.id, c.posto, c.numero, c.data, COALESCE(c.fornecedor_nome,''), COALESCE(c.referencia,''), c.total, "
        "(SELECT COUNT(*) FROM compra_linhas l WHERE l.compra_id = c.id) "
        "FROM compras c WHERE c.data >= date('now','localtime', ?) ORDER BY c.id DESC LIMIT 200"));
    q.addBindValue(diasAtras(dias));
    // The column numbers in this lambda follow the SELECT above, so a change to one has to be made
    // in the other.
    return listarDocumentosStock(q, "Compras:", [](const QSqlQuery &l) {
        return QVariantMap{
            {QStringLiteral("id"), l.value(0).toLongLong()},
            {QStringLiteral("ref"), referenciaDocStock(QStringLiteral("CP"), l.value(1).toInt(), l.value(2).toInt())},
            {QStringLiteral("data"), l.value(3).toString()},
            {QStringLiteral("fornecedor"), l.value(4).toString()},
            {QStringLiteral("referencia"), l.value(5).toString()},
            {QStringLiteral("total"), l.value(6).toDouble()},
            {QStringLiteral("linhas"), l.value(7).toInt()}};
    }, ok);
}

// Shows the purchase from the values stored with it, not from today's catalogue or supplier
// record; the warehouse name is the exception and is looked up now.
QVariantMap DatabaseManager::compraDetalheQml(qlonglong id)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral(
        "SELECT posto, numero, data, COALESCE(hora,''), COALESCE(fornecedor_nome,''), COALESCE(fornecedor_nif,''), "
        "armazem_id, COALESCE(referencia,''), total_sem_iva, total_iva, total, COALESCE(obs,'') "
        "FROM compras WHERE id = ?"));
    q.addBindValue(id);
    // A failed read carries the database's text; a missing id answers ok=false alone.
    if (!q.exec())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), textoErroSql(q)}};
    if (!q.next())
        return {{QStringLiteral("ok"), false}};
    QVariantMap r;
    r.insert(QStringLiteral("ok"), true);
    r.insert(QStringLiteral("ref"), referenciaDocStock(QStringLiteral("CP"), q.value(0).toInt(), q.value(1).toInt()));
    r.insert(QStringLiteral("data"), q.value(2).toString());
    r.insert(QStringLiteral("hora"), q.value(3).toString());
    r.insert(QStringLiteral("fornecedor"), q.value(4).toString());
    r.insert(QStringLiteral("nif"), q.value(5).toString());
    // A purchase stored without a warehouse shows an empty name and skips the lookup.
    r.insert(QStringLiteral("armazem"), q.value(6).isNull() ? QString() : nomeArmazem(armazensRede(), q.value(6).toInt()));
    r.insert(QStringLiteral("referencia"), q.value(7).toString());
    r.insert(QStringLiteral("total_sem_iva"), q.value(8).toDouble());
    r.insert(QStringLiteral("total_iva"), q.value(9).toDouble());
    r.insert(QStringLiteral("total"), q.value(10).toDouble());
    r.insert(QStringLiteral("obs"), q.value(11).toString());

    QVariantList linhas;
    QSqlQuery l(m_db);
    // Ordering by id gives the lines in the order they were inserted, with the automatic deposit
    // line last.
    l.prepare(QStringLiteral("SELECT COALESCE(codigo,''), designacao, quantidade, custo_unit, iva, total "
                             "FROM compra_linhas WHERE compra_id = ? ORDER BY id"));
    l.addBindValue(id);
    // A failure here discards the header already collected, so a purchase is not shown as if it
    // had no lines.
    if (!l.exec())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), textoErroSql(l)}};
    while (l.next()) {
        linhas.append(QVariantMap{{QStringLiteral("codigo"), l.value(0).toString()},
                                  {QStringLiteral("designacao"), l.value(1).toString()},
                                  {QStringLiteral("quantidade"), l.value(2).toDouble()},
                                  {QStringLiteral("custo_unit"), l.value(3).toDouble()},
                                  {QStringLiteral("iva"), l.value(4).toDouble()},
                                  {QStringLiteral("total"), l.value(5).toDouble()}});
    }
    r.insert(QStringLiteral("linhas"), linhas);
    return r;
}
