/*
 * Puts a percentage or an amount of discount on one order line or on the whole order, or takes it
 * off again. The line selected at the start fixes the target, and the gross and present discount
 * of that target decide whether the menu opens and whether removal is offered. Cancelling a dialog
 * returns before a line is written. After a change, the discount before and after goes to the
 * audit log and the order display is refreshed.
 */
#include "ui/comanda/ComandaWidget.h"

#include "comanda/RegrasComanda.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/comanda/EscolherOpcao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/NumericKeypadDialog.h"

#include <QMessageBox>

void ComandaWidget::aplicarDesconto()
{
    if (itens.isEmpty()) {
        QMessageBox::information(this, I18n::t(QStringLiteral("comanda.vazia_titulo")),
                                 I18n::t(QStringLiteral("comanda.desconto_vazia_msg")));
        return;
    }
    if (!exigirPermissao(QStringLiteral("venda_descontos")))
        return;
    // Read once and used to the end, so the menu, the change and the audit record all speak of the
    // same target. A negative value means no selected line, and so the whole order.
    const int alvo = linhaAtual();
    // Gross before discount: 2 units at 3.50 give 7.00, whatever discount the line already
    // carries.
    const auto bruto = [](const ItemComanda &it) { return it.preco_unit * it.quantidade; };
    double g = 0.0;
    bool removivel = false;
    QString subtitulo;
    if (alvo >= 0) {
        g = bruto(itens.at(alvo));
        removivel = itens.at(alvo).valorDesconto() > 0.0;
        subtitulo = I18n::t(QStringLiteral("comanda.desconto_alvo_linha"),
                            {{QStringLiteral("artigo"), itens.at(alvo).designacao}});
    } else {
        for (const ItemComanda &it : std::as_const(itens)) {
            g += bruto(it);
            removivel = removivel || it.valorDesconto() > 0.0;
        }
        subtitulo = I18n::t(QStringLiteral("comanda.desconto_alvo_total"), {{QStringLiteral("n"), itens.size()}});
    }
    // A target worth nothing has nothing to take a discount from, so the method ends here without
    // a message.
    if (g <= 0.0)
        return;
    const QString moeda = AppFiscal::moeda();
    // The position returned drives the branches below: 0 is the percentage, 1 the amount and 2 the
    // removal, which is enabled when the target already has a discount.
    const int escolha = escolherOpcao(
        this, I18n::t(QStringLiteral("comanda.desconto_titulo")), subtitulo,
        {I18n::t(QStringLiteral("comanda.desconto_pct")),
         I18n::t(QStringLiteral("comanda.desconto_valor"), {{QStringLiteral("moeda"), moeda.trimmed()}}),
         I18n::t(QStringLiteral("comanda.desconto_remover"))},
        {true, true, removivel}, -1);
    if (escolha < 0)
        return;

    // Reads itens each time it runs, so the same sum serves before the change, for antes, and
    // after it, for the audit record.
    const auto descontoAlvo = [this, alvo]() {
        if (alvo >= 0)
            return itens.at(alvo).valorDesconto();
        double s = 0.0;
        for (const ItemComanda &it : std::as_const(itens))
            s += it.valorDesconto();
        return s;
    };
    const double antes = descontoAlvo();
    QString texto;
    if (escolha == 0) {
        NumericKeypadDialog t(I18n::t(QStringLiteral("comanda.desconto_pct_titulo")), 0.0, this, false, 2);
        t.setObjectName(QStringLiteral("tecladoDescontoPct"));
        if (t.exec() != QDialog::Accepted)
            return;
        const double p = t.valor();
        // Zero is refused because removal has its own option. Exactly 100 is accepted.
        if (p <= 0.0 || p > 100.0) {
            I18n::avisar(this, I18n::t(QStringLiteral("comanda.desconto_titulo")),
                         I18n::t(QStringLiteral("comanda.desconto_pct_invalido")));
            return;
        }
        for (int i = 0; i < itens.size(); ++i) {
            if (alvo >= 0 && i != alvo)
                continue;
            // A line holds either a percentage or an amount, so setting one clears the other. With
            // 10 typed and no line selected, each line stores 10 and loses its fixed amount.
            itens[i].desconto_pct = p;
            itens[i].desconto_val = 0.0;
        }
        texto = AppFiscal::fmtPercentagem(p);
    } else if (escolha == 1) {
        NumericKeypadDialog t(I18n::t(QStringLiteral("comanda.desconto_valor_titulo")), 0.0, this, true, 2);
        t.setObjectName(QStringLiteral("tecladoDescontoValor"));
        if (t.exec() != QDialog::Accepted)
            return;
        // Rounded before the check, so the amount compared with the maximum is the same one that
        // is stored.
        const double v = arredondarCentimos(t.valor());
        // Over the whole order the lines take whole cents: at most their grosses in cents.
        const double maximo = alvo >= 0 ? g : descontoMaximoRepartivel(itens);
        // Shared by the range check and by a split that fails; both tell the operator the largest
        // amount accepted.
        const auto recusar = [&]() {
            I18n::avisar(this, I18n::t(QStringLiteral("comanda.desconto_titulo")),
                         I18n::t(QStringLiteral("comanda.desconto_valor_invalido"),
                                 {{QStringLiteral("max"), AppFiscal::fmtMoeda(maximo)}}));
        };
        if (v <= 0.0 || valorMaior(v, maximo)) {
            recusar();
            return;
        }
        // One line takes the amount directly. For the whole order it has to be split over the
        // lines, and a failed split ends the method before the audit record and the refresh.
        if (alvo >= 0) {
            itens[alvo].desconto_pct = 0.0;
            itens[alvo].desconto_val = v;
        } else if (!repartirDescontoValor(itens, v)) {
            recusar();
            return;
        }
        texto = AppFiscal::fmtMoeda(v);
    } else {
        // Both fields are cleared, since the target lines may carry either kind of discount.
        for (int i = 0; i < itens.size(); ++i) {
            if (alvo >= 0 && i != alvo)
                continue;
            itens[i].desconto_pct = 0.0;
            itens[i].desconto_val = 0.0;
        }
        // This word goes to the audit record and not to the screen, so it does not pass through
        // I18n.
        texto = QStringLiteral("removido");
    }
    // Without a database the discount still applies, but leaves no record. A single line is
    // recorded under its article id, the whole order under the table id.
    if (m_db) {
        const bool linha = alvo >= 0;
        m_db->auditoriaGravarQml(QStringLiteral("comanda_desconto"), operador_id,
                                 linha ? QStringLiteral("artigo") : QStringLiteral("comanda"),
                                 linha ? itens.at(alvo).artigo_id : mesa_id, QString::number(antes, 'f', 2),
                                 QString::number(descontoAlvo(), 'f', 2),
                                 QStringLiteral("%1 — %2 (mesa %3)")
                                     .arg(linha ? itens.at(alvo).designacao : QStringLiteral("toda a conta"), texto,
                                          mesa_nome));
    }
    atualizarComanda();
}
