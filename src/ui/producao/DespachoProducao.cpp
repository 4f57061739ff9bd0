/*
 * Turns the order lines of a table or a counter sale into production lines, hands them to
 * EnvioProducao and shows the operator what came back. Both entry functions follow the same path:
 * linhasDe converts, EnvioProducao sends, apresentar reports. They return only after the operator
 * has closed the dialogs that apresentar opened.
 */
#include "ui/producao/DespachoProducao.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "producao/EnvioProducao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/producao/ComandaProducaoDialog.h"

namespace {

// Gives one production line per order line, in the same order. With comComentarios the comments
// become one text, so "sem sal" and "bem passado" give "sem sal, bem passado"; otherwise that
// field keeps its default.
QList<LinhaEnvioProducao> linhasDe(const QList<ItemComanda> &itens, bool comComentarios)
{
    QList<LinhaEnvioProducao> linhas;
    linhas.reserve(itens.size());
    for (const ItemComanda &i : itens) {
        LinhaEnvioProducao l;
        l.artigo_id = i.artigo_id;
        l.designacao = i.designacao;
        l.qtd = i.quantidade;
        if (comComentarios)
            l.comentarios = i.comentarios.join(QStringLiteral(", "));
        linhas.append(l);
    }
    return linhas;
}

// Screen tickets in the modal dialog, then one warning for what failed.
void apresentar(QWidget *pai, const ResultadoEnvioProducao &r, const QString &mesa_nome,
                const QString &operador_nome)
{
    const QString titulo = I18n::t(QStringLiteral("comanda.producao_titulo"));
    // An error ends the report here: no ticket is shown and the failure lists are not read.
    if (!r.erro.isEmpty()) {
        I18n::avisar(pai, titulo, I18n::t(QStringLiteral("comanda.producao_nao_enviada"), {{QStringLiteral("erro"), r.erro}}));
        return;
    }
    if (!r.ecraNovos.isEmpty() || !r.ecraAnulacoes.isEmpty()) {
        auto *dlg = new ComandaProducaoDialog(r.ecraNovos, r.ecraAnulacoes, mesa_nome, operador_nome, pai);
        dlg->exec();
        dlg->deleteLater();
    }
    // Monitor failures for new and cancelled tickets and printing failures share one message, one
    // per line, so the operator has a single warning to close.
    const QStringList falhas = r.falhasMonitorNovos + r.falhasMonitorAnulacoes + r.falhasImpressao;
    if (!falhas.isEmpty())
        I18n::avisar(pai, titulo,
                     I18n::t(QStringLiteral("comanda.impressao_falhou"),
                             {{QStringLiteral("detalhe"), falhas.join(QLatin1Char('\n'))}}));
}

} // namespace

bool enviarComandaMesa(QWidget *pai, DatabaseManager *db, int mesa_id, const QString &mesa_nome, int operador_id,
                       const QString &operador_nome, const QList<ItemComanda> &itens,
                       const QMap<int, RotaProducao> &rotas)
{
    if (!db || mesa_id < 1)
        return false;
    const ResultadoEnvioProducao r = EnvioProducao::enviarMesa(*db, mesa_id, mesa_nome, operador_id, operador_nome,
                                                               linhasDe(itens, true), rotas);
    apresentar(pai, r, mesa_nome, operador_nome);
    return r.enviado;
}

void enviarProducaoBalcao(QWidget *pai, DatabaseManager *db, const QList<ItemComanda> &itens,
                          const QString &mesa_nome, const QString &operador_nome)
{
    if (!db || itens.isEmpty())
        return;
    // Unlike the table dispatch, the routes are read here and not passed in. With no route set up
    // there is nothing to send, and the sale goes on without a message.
    const QMap<int, RotaProducao> rotas = db->mapaProducao();
    if (rotas.isEmpty())
        return;
    const ResultadoEnvioProducao r =
        EnvioProducao::enviarBalcao(*db, mesa_nome, operador_nome, linhasDe(itens, false), rotas);
    apresentar(pai, r, mesa_nome, operador_nome);
}
