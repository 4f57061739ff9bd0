/*
 * Turns the lines of an order into production tickets, one per section, and hands them to the
 * monitors, the printers or the screen. For a table the path is fixed: read what was sent before,
 * compare, store the new sent quantities, record cancellations, then deliver. The counter path
 * skips reading, comparing and storing, and delivers its lines whole. Both paths gather their
 * outcome in one result, which the delivery steps fill with successes, failures and tickets left
 * for the screen.
 */
#include "producao/EnvioProducao.h"

#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "i18n/I18n.h"
#include "producao/TextoTalaoProducao.h"

#include <QDebug>
#include <QSet>

namespace {

// The map creates the ticket on the first line of a section. The key and route are written again
// on each call, so with several articles in a section the route of the last one added decides its
// printer or screen.
PedidoProducao &ticketDe(QMap<QString, PedidoProducao> &grupos, const RotaProducao &rota)
{
    PedidoProducao &p = grupos[rota.seccao];
    p.chave = rota.seccao;
    p.rota = rota;
    return p;
}

// Prints the "fisica" tickets and keeps the others for the screen.
void imprimirOuMostrar(const QList<PedidoProducao> &pedidos, bool anulacao, const QString &mesa_nome,
                       const QString &operador_nome, ResultadoEnvioProducao &r)
{
    for (const PedidoProducao &p : pedidos) {
        // The match is exact, so an empty or differently spelled type goes to the screen lists. A
        // printer failure is noted and the loop goes on to the next ticket.
        if (p.rota.tipo == QLatin1String("fisica")) {
            QString erro;
            if (!PrinterManager::imprimirTalao(p.rota.destino,
                                               textoTalaoProducao(p, anulacao, mesa_nome, operador_nome), &erro))
                r.falhasImpressao.append(QStringLiteral("%1: %2").arg(p.chave, erro));
            else
                r.impressos.append({p.chave, p.rota.destino.isEmpty() ? p.rota.impressora : p.rota.destino});
        } else {
            (anulacao ? r.ecraAnulacoes : r.ecraNovos).append(p);
        }
    }
}

} // namespace

namespace EnvioProducao {

ComparacaoProducao comparar(const QList<LinhaEnvioProducao> &linhas, const QMap<int, double> &enviado,
                            const QMap<int, RotaProducao> &rotas, const QHash<int, QString> &nomes)
{
    ComparacaoProducao c;
    QHash<int, double> atual;
    // An article may stand on several lines, so the totals are summed before they are compared
    // with the sent quantities, which are kept per article.
    for (const LinhaEnvioProducao &l : linhas)
        atual[l.artigo_id] += l.qtd;

    // A working copy of the sent quantities, used up as credit line by line. With 3 sent and two
    // lines of 2, the first line takes 2 and the second the last 1, so 1 is new and goes out with
    // the second line's comments.
    QMap<int, double> restante = enviado;
    for (const LinhaEnvioProducao &l : linhas) {
        const auto rota = rotas.constFind(l.artigo_id);
        if (rota == rotas.cend())
            continue;
        const double ja = std::min(l.qtd, restante.value(l.artigo_id, 0.0));
        restante[l.artigo_id] -= ja;
        const double novo = l.qtd - ja;
        if (novo <= 0)
            continue;
        LinhaProducao linha;
        linha.designacao = l.designacao;
        linha.qtd = novo;
        linha.comentarios = l.comentarios;
        ticketDe(c.novos, *rota).linhas.append(linha);
    }

    // Ascending article id, so cancellation lines come in a stable order.
    QSet<int> vistos;
    // The order and the sent quantities both give their ids, so an article in both is listed twice
    // and the set skips the repeat.
    QList<int> ids;
    for (auto it = atual.cbegin(); it != atual.cend(); ++it)
        ids.append(it.key());
    // Articles taken off the order entirely are found just here; their current total is then 0 and
    // the whole sent quantity is cancelled.
    for (auto it = enviado.cbegin(); it != enviado.cend(); ++it)
        ids.append(it.key());
    std::sort(ids.begin(), ids.end());
    for (int id : std::as_const(ids)) {
        if (vistos.contains(id))
            continue;
        vistos.insert(id);
        const auto rota = rotas.constFind(id);
        if (rota == rotas.cend())
            continue;
        const double m = atual.value(id, 0.0);
        const double o = enviado.value(id, 0.0);
        // With 5 sent and 3 on the order, 2 are cancelled and 3 are kept as the new sent quantity.
        // The ticket line and the cancellation record carry the same positive amount.
        if (o > m) {
            const QString nome = nomes.value(id).isEmpty() ? rota->designacao : nomes.value(id);
            LinhaProducao linha;
            linha.designacao = nome;
            linha.qtd = o - m;
            ticketDe(c.anulacoes, *rota).linhas.append(linha);
            LinhaAnulacao anulada;
            anulada.artigo_id = id;
            anulada.codigo = rota->codigo;
            anulada.designacao = nome;
            anulada.seccao = rota->seccao;
            anulada.qtd = o - m;
            c.cancelamentos.append(anulada);
        }
        // The whole current total is kept, not the difference, because the next comparison starts
        // from it. An article at zero gets no entry and counts as not sent next time.
        if (m > 0)
            c.novoEnviado.insert(id, m);
    }
    return c;
}

QMap<QString, PedidoProducao> agruparBalcao(const QList<LinhaEnvioProducao> &linhas,
                                            const QMap<int, RotaProducao> &rotas)
{
    QMap<QString, PedidoProducao> grupos;
    for (const LinhaEnvioProducao &l : linhas) {
        const auto rota = rotas.constFind(l.artigo_id);
        if (rota == rotas.cend())
            continue;
        LinhaProducao linha;
        linha.designacao = l.designacao;
        linha.qtd = l.qtd;
        ticketDe(grupos, *rota).linhas.append(linha);
    }
    return grupos;
}

ResultadoEnvioProducao enviarMesa(DatabaseManager &db, int mesa_id, const QString &mesa_nome, int operador_id,
                                  const QString &operador_nome, const QList<LinhaEnvioProducao> &linhas,
                                  const QMap<int, RotaProducao> &rotas, const QHash<int, QString> &nomes)
{
    ResultadoEnvioProducao r;
    // Without a valid table nothing is read, and the empty error tells this apart from a failed
    // read.
    if (mesa_id < 1)
        return r;
    bool lido = false;
    const QMap<int, double> enviado = db.comandaEnviadaObter(mesa_id, &lido);
    // A failed read must not pass for an empty map: the whole order would then count as new and be
    // produced again.
    if (!lido) {
        r.erro = db.ultimoErro();
        qWarning().noquote() << "Produção: já enviado da mesa" << mesa_id << "ilegível, nada enviado —" << r.erro;
        return r;
    }
    const ComparacaoProducao c = comparar(linhas, enviado, rotas, nomes);
    if (c.novos.isEmpty() && c.anulacoes.isEmpty())
        return r;
    // Stored before any ticket leaves: a ticket that fails is not sent twice,
    // and a failed store sends nothing, so the next dispatch sends it once.
    if (!db.comandaEnviadaGravar(mesa_id, c.novoEnviado)) {
        r.erro = db.ultimoErro();
        qWarning().noquote() << "Produção: já enviado da mesa" << mesa_id << "não gravado, nada enviado —" << r.erro;
        return r;
    }
    // A failure here is just logged. The sent quantities are already stored, so stopping now would
    // lose the tickets.
    if (!c.cancelamentos.isEmpty()) {
        QString erro;
        if (!db.registarAnulacao(mesa_id, mesa_nome, c.cancelamentos, operador_id, erro))
            qWarning().noquote() << "Falha ao registar anulação de pedido:" << erro;
    }
    // Set before delivery, so it stays true when a printer or monitor fails; those failures are in
    // the lists of the result.
    r.enviado = true;
    // Monitors come first, and the list returned here, not the full set of tickets, goes on to
    // printing or the screen.
    const QList<PedidoProducao> pendentes =
        db.producaoEntregarMonitores(c.novos.values(), false, mesa_id, mesa_nome, operador_nome,
                                     QStringLiteral("mesa"), r.falhasMonitorNovos, &r.entreguesMonitor);
    const QList<PedidoProducao> pendentesAnul =
        db.producaoEntregarMonitores(c.anulacoes.values(), true, mesa_id, mesa_nome, operador_nome,
                                     QStringLiteral("mesa"), r.falhasMonitorAnulacoes, &r.entreguesMonitor);
    imprimirOuMostrar(pendentes, false, mesa_nome, operador_nome, r);
    imprimirOuMostrar(pendentesAnul, true, mesa_nome, operador_nome, r);
    return r;
}

// With no sent quantities to compare against, a second call with the same lines delivers them all
// again. Table id 0 goes to the monitors.
ResultadoEnvioProducao enviarBalcao(DatabaseManager &db, const QString &mesa_nome, const QString &operador_nome,
                                    const QList<LinhaEnvioProducao> &linhas, const QMap<int, RotaProducao> &rotas)
{
    ResultadoEnvioProducao r;
    const QMap<QString, PedidoProducao> grupos = agruparBalcao(linhas, rotas);
    if (grupos.isEmpty())
        return r;
    r.enviado = true;
    const QList<PedidoProducao> pendentes = db.producaoEntregarMonitores(
        grupos.values(), false, 0, mesa_nome, operador_nome, QStringLiteral("balcao"), r.falhasMonitorNovos,
        &r.entreguesMonitor);
    imprimirOuMostrar(pendentes, false, mesa_nome, operador_nome, r);
    return r;
}

} // namespace EnvioProducao
