/*
 * Takes an order from QML, turns its maps into production lines, hands them to EnvioProducao and
 * converts the result into a map for the interface. A table order also works out which article
 * routes to load and reports sent state, printed sections and monitors. A counter order has no
 * table id and reports only screen entries and failures. Both build their screen entries with the
 * same two converters.
 */
#include "db/DatabaseManager.h"

#include "i18n/I18n.h"
#include "producao/EnvioProducao.h"

namespace {

// The cancelled flag is the same for the whole list, so new orders and cancellations are converted
// in separate calls.
QVariantList entradasEcra(const QList<PedidoProducao> &pedidos, bool anulado)
{
    QVariantList r;
    for (const PedidoProducao &p : pedidos) {
        QVariantList itens;
        for (const LinhaProducao &l : p.linhas)
            itens.append(QVariantMap{{QStringLiteral("nome"), l.designacao},
                                     {QStringLiteral("qtd"), l.qtd},
                                     {QStringLiteral("comentarios"), l.comentarios}});
        r.append(QVariantMap{{QStringLiteral("seccao"), p.chave},
                             {QStringLiteral("anulado"), anulado},
                             {QStringLiteral("itens"), itens}});
    }
    return r;
}

QVariantList ecraDe(const ResultadoEnvioProducao &r)
{
    // New orders come first in the list, cancellations after them.
    return entradasEcra(r.ecraNovos, false) + entradasEcra(r.ecraAnulacoes, true);
}

} // namespace

QVariantMap DatabaseManager::enviarComandaSeccaoQml(int mesa_id, const QString &mesa_nome, int operador_id,
                                                    const QString &operador_nome, const QVariantList &itens)
{
    // This is the answer of each early return: nothing sent, nothing for the screen. "impressos"
    // and "monitores" are added only after a dispatch, so a reader has to allow for their absence.
    QVariantMap r{{QStringLiteral("enviado"), false},
                  {QStringLiteral("ecra"), QVariantList()},
                  {QStringLiteral("falhasImpressao"), QStringList()}};
    if (mesa_id < 1)
        return r;
    // Routes of the account's articles and of those already sent (a line
    // taken off is cancelled on its section). A terminal, or a table whose
    // sent quantities cannot be read (the dispatch stops there), takes them all.
    QMap<int, RotaProducao> rotas;
    // Stays false on a terminal, where the sent quantities are not read, and that leads to the
    // full route map below.
    bool lido = false;
    const QMap<int, double> enviado =
        servidorRemoto() ? QMap<int, double>() : comandaEnviadaObter(mesa_id, &lido);
    if (lido) {
        QSet<int> artigos;
        for (const QVariant &v : itens)
            artigos.insert(v.toMap().value(QStringLiteral("artigo_id"), 0).toInt());
        for (auto it = enviado.cbegin(); it != enviado.cend(); ++it)
            artigos.insert(it.key());
        rotas = mapaProducao(artigos);
    } else {
        rotas = mapaProducao();
    }
    QList<LinhaEnvioProducao> linhas;
    QHash<int, QString> nomes;
    for (const QVariant &v : itens) {
        const QVariantMap m = v.toMap();
        LinhaEnvioProducao l;
        l.artigo_id = m.value(QStringLiteral("artigo_id"), 0).toInt();
        // A missing quantity counts as 1, a missing article id as 0.
        l.qtd = m.value(QStringLiteral("quantidade"), 1.0).toDouble();
        const QString nome = m.value(QStringLiteral("designacao")).toString();
        // The first name found for an article is kept; later lines of the same article do not
        // replace it.
        if (!nome.isEmpty() && nomes.value(l.artigo_id).isEmpty())
            nomes.insert(l.artigo_id, nome);
        // A line without a name takes the one from its route.
        l.designacao = nome.isEmpty() ? rotas.value(l.artigo_id).designacao : nome;
        // Several comments become one text: "sem sal" and "bem passado" give "sem sal, bem
        // passado".
        l.comentarios = m.value(QStringLiteral("comentarios")).toStringList().join(QStringLiteral(", "));
        linhas.append(l);
    }
    const ResultadoEnvioProducao e =
        EnvioProducao::enviarMesa(*this, mesa_id, mesa_nome, operador_id, operador_nome, linhas, rotas, nomes);
    if (!e.erro.isEmpty()) {
        // "enviado" is still false here. The error travels in the failure list, so the interface
        // has one place to look for messages.
        r.insert(QStringLiteral("falhasImpressao"),
                 QStringList{I18n::t(QStringLiteral("comanda.producao_nao_enviada"), {{QStringLiteral("erro"), e.erro}})});
        return r;
    }
    // No error, yet nothing was sent: the default answer says just that.
    if (!e.enviado)
        return r;
    r.insert(QStringLiteral("enviado"), true);
    r.insert(QStringLiteral("ecra"), ecraDe(e));
    // Printing failures come first, then those of the monitors for new orders and for
    // cancellations.
    r.insert(QStringLiteral("falhasImpressao"), e.falhasImpressao + e.falhasMonitorNovos + e.falhasMonitorAnulacoes);
    QVariantList impressos;
    for (const auto &i : e.impressos)
        impressos.append(QVariantMap{{QStringLiteral("seccao"), i.first}, {QStringLiteral("destino"), i.second}});
    r.insert(QStringLiteral("impressos"), impressos);
    r.insert(QStringLiteral("monitores"), e.entreguesMonitor);
    return r;
}

// No sent quantities are read here, so the lines go out as given, and comments are not passed on.
QVariantMap DatabaseManager::enviarComandaBalcaoQml(const QString &mesa_nome, const QString &operador_nome,
                                                    const QVariantList &itens)
{
    QList<LinhaEnvioProducao> linhas;
    for (const QVariant &v : itens) {
        const QVariantMap m = v.toMap();
        LinhaEnvioProducao l;
        l.artigo_id = m.value(QStringLiteral("artigo_id"), 0).toInt();
        l.qtd = m.value(QStringLiteral("quantidade"), 1.0).toDouble();
        l.designacao = m.value(QStringLiteral("designacao")).toString();
        linhas.append(l);
    }
    // With no lines the result keeps its defaults and the full route map is not loaded.
    ResultadoEnvioProducao e;
    if (!linhas.isEmpty())
        e = EnvioProducao::enviarBalcao(*this, mesa_nome, operador_nome, linhas, mapaProducao());
    // There is no "enviado" key in this answer; the caller judges by the two lists.
    return {{QStringLiteral("ecra"), ecraDe(e)},
            {QStringLiteral("falhasImpressao"), e.falhasMonitorNovos + e.falhasImpressao}};
}
