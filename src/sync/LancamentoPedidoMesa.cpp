/*
 * Turns an order taken for a table into lines on that table's account and then into production
 * tickets. The order is checked first, its lines are built from the local catalogue and joined to
 * the lines already on the account, and the result is written against the version that was read.
 * Dispatch comes after a successful write, so a refused or failed order sends nothing to
 * production. From that point on problems become notices rather than a false result, because the
 * lines are already on the account.
 */
#include "sync/LancamentoPedidoMesa.h"

#include "caixa/EstadoCaixa.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sala/Artigo.h"
#include "sala/ContaAberta.h"
#include "sala/Mesa.h"

#include <QDebug>
#include <QMap>
#include <QSet>
#include <QVariantMap>

namespace {

// The active table of the order, or null.
const Mesa *mesaDe(const QList<Mesa> &mesas, int id)
{
    // The pointer returned goes into the caller's list, so it holds only while that list lives
    // unchanged.
    for (const Mesa &m : mesas)
        if (m.id == id)
            return &m;
    return nullptr;
}

// The form in which the dispatch receives a line. The line's discounts are not passed on, so they
// can't be read from these maps.
QVariantMap mapaDeLinha(const ItemComanda &i)
{
    return {{QStringLiteral("artigo_id"), i.artigo_id},
            {QStringLiteral("codigo"), i.codigo},
            {QStringLiteral("designacao"), i.designacao},
            {QStringLiteral("preco_unit"), i.preco_unit},
            {QStringLiteral("iva"), i.iva},
            {QStringLiteral("quantidade"), i.quantidade},
            {QStringLiteral("comentarios"), i.comentarios}};
}

// Rebuilds a ticket from one screen group of the dispatch's answer. The section serves both as the
// ticket's key and as its route's section; a key missing from the map gives empty text or a
// quantity of 0, not a failure.
PedidoProducao ticketEcra(const QVariantMap &grupo)
{
    PedidoProducao p;
    p.chave = grupo.value(QStringLiteral("seccao")).toString();
    p.rota.seccao = p.chave;
    p.rota.impressora = I18n::t(QStringLiteral("gestao.tipo_ecra_curto"));
    p.rota.tipo = QStringLiteral("ecra");
    p.rota.modo = QStringLiteral("impressora");
    const QVariantList itens = grupo.value(QStringLiteral("itens")).toList();
    for (const QVariant &v : itens) {
        const QVariantMap m = v.toMap();
        LinhaProducao l;
        l.designacao = m.value(QStringLiteral("nome")).toString();
        l.qtd = m.value(QStringLiteral("qtd")).toDouble();
        l.comentarios = m.value(QStringLiteral("comentarios")).toString();
        p.linhas << l;
    }
    return p;
}

} // namespace

namespace {

// The checks of validarPedidoMesa; on success the table's name and the
// article id of each line, so the launch reads neither twice.
bool validar(DatabaseManager *db, const PedidoMesa &pedido, QString &erro, QString *mesaNome = nullptr,
             QList<int> *ids = nullptr)
{
    if (!db->caixaEstado(1).aberta) {
        erro = I18n::t(QStringLiteral("pedmesa.erro_caixa"));
        return false;
    }
    // Kept in a named list because mesa points into it until the name is copied at the end.
    const QList<Mesa> mesas = db->mesas();
    const Mesa *mesa = mesaDe(mesas, pedido.mesa_id);
    if (!mesa) {
        erro = I18n::t(QStringLiteral("pedmesa.erro_mesa"), {{QStringLiteral("mesa"), pedido.mesa_nome}});
        return false;
    }
    if (pedido.linhas.isEmpty()) {
        erro = I18n::t(QStringLiteral("pedmesa.erro_vazio"));
        return false;
    }
    for (const LinhaPedidoMesa &l : pedido.linhas) {
        const int id = db->artigoIdPorUid(l.uid);
        if (id < 1) {
            erro = I18n::t(QStringLiteral("pedmesa.erro_artigo"), {{QStringLiteral("artigo"), l.designacao}});
            return false;
        }
        // One id per line, repeated articles included, so that ids.at(i) belongs to
        // pedido.linhas.at(i). When a later line fails the list stays partly filled, so it is of
        // use only after true.
        if (ids)
            *ids << id;
    }
    if (mesaNome)
        *mesaNome = mesa->nome;
    return true;
}

} // namespace

bool validarPedidoMesa(DatabaseManager *db, const PedidoMesa &pedido, QString &erro)
{
    return validar(db, pedido, erro);
}

bool lancarPedidoMesa(DatabaseManager *db, const PedidoMesa &pedido, int operadorId, const QString &operadorNome,
                      QString &erro, QStringList &avisos, QList<PedidoProducao> *pedidosEcra,
                      QList<PedidoProducao> *anulacoesEcra)
{
    QString mesaNome = pedido.mesa_nome;
    QList<int> ids;
    if (!validar(db, pedido, erro, &mesaNome, &ids))
        return false;

    // Only the order's own articles are read, not the whole catalogue.
    const QMap<int, Artigo> catalogo = db->artigosVendaPorId(ids);

    QList<ItemComanda> novas;
    for (int i = 0; i < pedido.linhas.size(); ++i) {
        const LinhaPedidoMesa &l = pedido.linhas.at(i);
        ItemComanda item;
        item.artigo_id = ids.at(i);
        // An article can be known by uid and still be missing from the sale catalogue; its line
        // then takes the order's own description and the rate of code "normal" instead of being
        // dropped.
        const auto a = catalogo.constFind(item.artigo_id);
        if (a != catalogo.constEnd()) {
            item.codigo = a->codigo;
            item.designacao = a->designacao;
            // A rate code wins over the article's stored rate, which counts only when the code is
            // empty.
            item.iva = a->iva_codigo.isEmpty() ? a->iva : AppFiscal::taxaPorCodigo(a->iva_codigo);
        } else {
            item.designacao = l.designacao;
            item.iva = AppFiscal::taxaPorCodigo(QStringLiteral("normal"));
        }
        // Price and quantity come from the order, even when the catalogue has the article.
        item.preco_unit = l.preco_unit;
        item.quantidade = l.qtd;
        item.comentarios = l.comentarios;
        item.desconto_pct = 0.0;
        item.desconto_val = 0.0;
        // The note belongs to the whole order, so it goes on the first line alone and appears
        // once; a note of just spaces adds nothing.
        if (i == 0 && !pedido.nota.trimmed().isEmpty())
            item.comentarios << I18n::t(QStringLiteral("pedmesa.nota_pedido"),
                                        {{QStringLiteral("nota"), pedido.nota.trimmed()}});
        novas << item;
    }

    // The account as it is now; written back only at the version read, so a
    // screen holding it reloads instead of overwriting these lines.
    bool lido = false;
    const QList<ContaAberta> contas = db->contasAbertas(pedido.mesa_id, &lido);
    // A failed read must not pass for a table without accounts: the code below would then go on
    // with a default account and leave the existing lines out.
    if (!lido) {
        erro = I18n::t(QStringLiteral("pedmesa.erro_conta"));
        return false;
    }
    ContaAberta conta;
    if (!contas.isEmpty())
        conta = contas.first();
    QList<ItemComanda> linhas = conta.itens;
    linhas += novas;
    // The total covers the whole account, not just this order: old lines worth 12.00 and new ones
    // worth 5.50 are written as 17.50.
    double total = 0.0;
    for (const ItemComanda &i : linhas)
        total += i.totalLiquido();

    switch (db->gravarPedidoMesa(pedido.codigo, pedido.mesa_id, operadorId, conta.id, conta.versao, linhas, total)) {
    case DatabaseManager::GravacaoPedidoMesa::Gravado:
        break;
    // Returning here skips the dispatch as well, so repeating an order that is already launched
    // doesn't send its tickets a second time.
    case DatabaseManager::GravacaoPedidoMesa::JaLancado:
        avisos << I18n::t(QStringLiteral("pedmesa.ja_lancado"));
        return true;
    case DatabaseManager::GravacaoPedidoMesa::Conflito:
    case DatabaseManager::GravacaoPedidoMesa::Erro:
        qWarning().noquote() << "Pedido mesa" << pedido.codigo << "não gravado:" << db->ultimoErro();
        erro = I18n::t(QStringLiteral("pedmesa.erro_conta"));
        return false;
    }

    // Takes the old lines along with the new ones, since the dispatch is given the account as it
    // now stands.
    QVariantList mapas;
    for (const ItemComanda &i : linhas)
        mapas << mapaDeLinha(i);
    const QVariantMap envio = db->enviarComandaSeccaoQml(pedido.mesa_id, mesaNome, operadorId, operadorNome, mapas);

    // The new lines without a section; the sections told are those whose
    // ticket did reach its printer or monitor, whatever the lines routed.
    QSet<int> artigosNovos;
    for (const ItemComanda &i : novas)
        artigosNovos.insert(i.artigo_id);
    const QMap<int, RotaProducao> rotas = db->mapaProducao(artigosNovos);
    // One entry per line, not per article, which lets its size be compared with that of novas
    // further down.
    QStringList semSeccao;
    for (const ItemComanda &i : novas)
        if (!rotas.contains(i.artigo_id))
            semSeccao << i.designacao;
    // Keyed by section, so each section gets one printer notice, in the order of the section
    // names.
    QMap<QString, QString> impressos;
    for (const QVariant &v : envio.value(QStringLiteral("impressos")).toList()) {
        const QVariantMap m = v.toMap();
        impressos.insert(m.value(QStringLiteral("seccao")).toString(), m.value(QStringLiteral("destino")).toString());
    }
    QStringList monitores = envio.value(QStringLiteral("monitores")).toStringList();
    monitores.removeDuplicates();
    for (auto f = impressos.constBegin(); f != impressos.constEnd(); ++f)
        avisos << I18n::t(QStringLiteral("pedmesa.enviado_impressora"),
                          {{QStringLiteral("seccao"), f.key()}, {QStringLiteral("destino"), f.value()}});
    for (const QString &s : std::as_const(monitores))
        avisos << I18n::t(QStringLiteral("pedmesa.enviado_monitor"), {{QStringLiteral("seccao"), s}});
    if (!semSeccao.isEmpty())
        avisos << I18n::t(QStringLiteral("pedmesa.sem_seccao"),
                          {{QStringLiteral("artigos"), semSeccao.join(QStringLiteral(", "))}});
    const bool enviado = envio.value(QStringLiteral("enviado")).toBool();
    // Told only when some new line does have a section. With three new lines and one without a
    // section, 1 < 3 and the notice is added; with three without, the notice above has already
    // explained why nothing went out.
    if (!enviado && semSeccao.size() < novas.size())
        avisos << I18n::t(QStringLiteral("pedmesa.nada_enviado"));

    qInfo().noquote() << "Pedido mesa" << pedido.codigo << "lancado na mesa" << pedido.mesa_id
                      << "| impresso em:" << QStringList(impressos.keys()).join(QLatin1Char(','))
                      << "| sem secção:" << semSeccao.join(QLatin1Char(',')) << "| enviado:"
                      << (enviado ? "true" : "false");

    const QVariantList falhas = envio.value(QStringLiteral("falhasImpressao")).toList();
    for (const QVariant &f : falhas)
        avisos << I18n::t(QStringLiteral("pedmesa.aviso_impressao"), {{QStringLiteral("detalhe"), f.toString()}});

    const QVariantList ecra = envio.value(QStringLiteral("ecra")).toList();
    for (const QVariant &g : ecra) {
        const QVariantMap grupo = g.toMap();
        const PedidoProducao p = ticketEcra(grupo);
        // Cancelled groups go to their own list, so the caller can tell them from new tickets.
        // Each list may be null independently of the other, and its groups then become text.
        QList<PedidoProducao> *lista = grupo.value(QStringLiteral("anulado")).toBool() ? anulacoesEcra : pedidosEcra;
        if (lista) {
            lista->append(p);
            continue;
        }
        QStringList partes;
        // Up to 15 significant digits without trailing zeros: 2 shows as "2×" and 0.5 as "0.5×".
        for (const LinhaProducao &l : p.linhas)
            partes << QStringLiteral("%1× %2").arg(QString::number(l.qtd, 'g', 15), l.designacao);
        avisos << QStringLiteral("%1: %2").arg(p.chave, partes.join(QStringLiteral(", ")));
    }
    return true;
}
