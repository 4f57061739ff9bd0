/*
 * Chooses the document the order will close with, shows the choice on the buttons and sends the
 * pay button down the matching path. The shared state is tipoDocumento, where empty means
 * automatic: escolherDocumento writes it, atualizarBotaoDocumento draws from it and onPagar
 * branches on it. QB leads to the waste record, FT to the credit invoice, and the other values to
 * payment. The last menu option is an action carried out at once and is not kept as a type.
 */
#include "ui/comanda/ComandaWidget.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/comanda/EscolherOpcao.h"

#include <QMessageBox>
#include <QPushButton>

void ComandaWidget::escolherDocumento()
{
    if (!exigirPermissao(QStringLiteral("venda_alterar_documento")))
        return;
    // Zero stands for no limit, which is also what applies without a database.
    const double limite = m_db ? m_db->limiteFaturaSimplificadaQml() : 0.0;
    const double total = totalComanda();
    const QString subtitulo =
        limite > 0.0 ? I18n::t(QStringLiteral("comanda.documento_sub_limite"),
                               {{QStringLiteral("limite"), AppFiscal::fmtMoeda(limite)}})
                     : QString();
    // Position of the present type in opcoes, which the menu receives as the current choice. An
    // empty type stays at 0, the automatic option.
    int atual = 0;
    if (tipoDocumento == QLatin1String("FS"))
        atual = 1;
    else if (tipoDocumento == QLatin1String("FR"))
        atual = 2;
    else if (tipoDocumento == QLatin1String("FT"))
        atual = 3;
    else if (tipoDocumento == QLatin1String("QB"))
        atual = 4;
    // The simplified invoice is closed off when a limit is set and the total passes it. With a
    // limit of 100.00, a total of 100.00 is still allowed and 100.01 is not; a limit of 0 blocks
    // nothing.
    const bool fs = !(limite > 0.0 && total > limite);
    // These start open, so without a database the menu does not restrict them. The guide needs its
    // permission and is also closed in terminal mode.
    bool qb = true, ft = true, gt = true;
    if (m_db) {
        qb = m_db->operadorPodePermissao(operador_id, QStringLiteral("venda_desperdicio"));
        ft = m_db->operadorPodePermissao(operador_id, QStringLiteral("venda_fatura_credito"));
        gt = m_db->operadorPodePermissao(operador_id, QStringLiteral("misc_guias")) && !m_db->modoTerminalQml();
    }
    // The order of this list is shared by atual, by the enabled flags and by tipos below. Adding
    // or moving an option means changing all of them, and the test for position 5 as well.
    const QStringList opcoes{I18n::t(QStringLiteral("comanda.doc_auto")), I18n::t(QStringLiteral("comanda.doc_fs")),
                             I18n::t(QStringLiteral("comanda.doc_fr")), I18n::t(QStringLiteral("comanda.doc_ft")),
                             I18n::t(QStringLiteral("comanda.doc_qb")), I18n::t(QStringLiteral("comanda.doc_gt"))};
    const int escolha = escolherOpcao(this, I18n::t(QStringLiteral("comanda.documento_titulo")), subtitulo, opcoes,
                                      {true, fs, true, ft, qb, gt}, atual);
    if (escolha < 0)
        return;
    // Must return before tipos is read: that table has five entries, 0 to 4. The type chosen
    // earlier for the order stays as it was.
    if (escolha == 5) {
        emitirGuiaComanda();
        return;
    }
    static const char *const tipos[] = {"", "FS", "FR", "FT", "QB"};
    // The audit log shows "auto" instead of an empty value. Picking the same type again writes no
    // record.
    const QString anterior = tipoDocumento.isEmpty() ? QStringLiteral("auto") : tipoDocumento;
    tipoDocumento = QString::fromLatin1(tipos[escolha]);
    const QString novo = tipoDocumento.isEmpty() ? QStringLiteral("auto") : tipoDocumento;
    if (m_db && anterior != novo)
        m_db->auditoriaGravarQml(QStringLiteral("comanda_tipo_documento"), operador_id, QStringLiteral("comanda"),
                                 mesa_id, anterior, novo, QStringLiteral("mesa %1").arg(mesa_nome));
    atualizarBotaoDocumento();
}

// Redraws both buttons from tipoDocumento, so it has to run after each change of type. Each
// pointer is tested on its own, since either button may not exist.
void ComandaWidget::atualizarBotaoDocumento()
{
    if (botaoPagar) {
        QString texto = I18n::t(QStringLiteral("comanda.pagar"));
        // Defaults for automatic, FS and FR; QB and FT replace them below, so the button shows
        // that it will not open the usual payment.
        QString cor = QStringLiteral(COR_VERDE_BOTAO_REALCE), tam = QStringLiteral("14"),
                hover = QStringLiteral(COR_VERDE_BOTAO);
        if (tipoDocumento == QLatin1String("QB")) {
            // Two lines: one line does not fit a third of the narrowest order panel.
            texto = I18n::t(QStringLiteral("comanda.registar_desperdicio"));
            // The last space becomes the line break, so a two-word text splits between its words.
            // Without a space lastIndexOf gives -1 and the text stays on one line.
            const qsizetype espaco = texto.lastIndexOf(QLatin1Char(' '));
            if (espaco > 0)
                texto[espaco] = QLatin1Char('\n');
            cor = QStringLiteral(COR_LARANJA_ESCURO);
            tam = QStringLiteral("12");
            hover = QStringLiteral(COR_LARANJA_PREMIDO);
        } else if (tipoDocumento == QLatin1String("FT")) {
            texto = I18n::t(QStringLiteral("comanda.emitir_fatura"));
            cor = QStringLiteral(COR_AZUL_FORTE);
            tam = QStringLiteral("12");
            hover = QStringLiteral(COR_AZUL_PROFUNDO);
        }
        botaoPagar->setText(texto);
        // %1 is the background, %2 the font size and %3 the hover colour. The pressed colour is
        // the same for all types.
        botaoPagar->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; color: white; "
                                                 "border-radius: 8px; font-size: %2px; font-weight: bold; "
                                                 "min-height: 0; max-height: 44px; }"
                                                 "QPushButton:hover { background: %3; }"
                                                 "QPushButton:pressed { background: " COR_VERDE_BOTAO_FUNDO "; }")
                                      .arg(cor, tam, hover));
    }
    if (!botaoDocumento)
        return;
    // Shared by the three states below: %1 is the background, %2 the border and %3 the text
    // colour.
    const QString estilo = QStringLiteral("QPushButton { background: %1; border: 1px solid %2; color: %3; "
                                          "border-radius: 6px; font-size: 13px; padding: 0 12px;"
                                          " min-height: 42px; max-height: 42px; }"
                                          "QPushButton:hover { background: " COR_CINZA_700 "; }");
    if (tipoDocumento == QLatin1String("QB")) {
        botaoDocumento->setText(I18n::t(QStringLiteral("comanda.btn_documento_qb")));
        botaoDocumento->setToolTip(I18n::t(QStringLiteral("comanda.doc_qb")));
        botaoDocumento->setStyleSheet(estilo.arg(QStringLiteral(COR_LARANJA_NOITE), QStringLiteral(COR_LARANJA_VIVO),
                                                 QStringLiteral(COR_LARANJA_CLARO)));
    } else if (!tipoDocumento.isEmpty()) {
        // The button shows the bare code, such as "FR", and the tooltip the translated name. Here
        // FS is what remains once FR and FT are ruled out.
        botaoDocumento->setText(QStringLiteral("📄 ") + tipoDocumento);
        botaoDocumento->setToolTip(I18n::t(tipoDocumento == QLatin1String("FR")   ? QStringLiteral("comanda.doc_fr")
                                           : tipoDocumento == QLatin1String("FT") ? QStringLiteral("comanda.doc_ft")
                                                                                  : QStringLiteral("comanda.doc_fs")));
        botaoDocumento->setStyleSheet(estilo.arg(QStringLiteral(COR_AZUL_SELECAO), QStringLiteral(COR_AZUL_INFO),
                                                 QStringLiteral(COR_AZUL_CLARO)));
    } else {
        botaoDocumento->setText(I18n::t(QStringLiteral("comanda.btn_documento")));
        // Cleared so that the tooltip of a type chosen before does not stay behind.
        botaoDocumento->setToolTip(QString());
        botaoDocumento->setStyleSheet(
            estilo.arg(QStringLiteral(COR_CINZA_800), QStringLiteral(COR_CINZA_700), QStringLiteral(COR_CINZA_300)));
    }
    // Matches the style above: 42 px of content plus a 1 px border at top and bottom.
    botaoDocumento->setFixedHeight(44);
}

// Waste and credit invoice branch off before the permission to close an account is asked for;
// registarDesperdicio asks for its own permission and stores the table itself.
void ComandaWidget::onPagar()
{
    if (itens.isEmpty()) {
        QMessageBox::information(this, I18n::t(QStringLiteral("comanda.vazia_titulo")),
                                 I18n::t(QStringLiteral("comanda.vazia_msg")));
        return;
    }
    if (tipoDocumento == QLatin1String("QB")) {
        registarDesperdicio();
        return;
    }
    if (tipoDocumento == QLatin1String("FT")) {
        faturaCredito();
        return;
    }
    if (!exigirPermissao(QStringLiteral("venda_fechar_conta")))
        return;
    // A table whose lines are not stored goes neither to production nor to payment.
    if (mesa_id > 0 && m_naoGuardado && !gravarConta())
        return;
    // Comes after the save above, so a table whose lines could not be stored does not get this
    // far. Orders without a table skip both steps.
    if (mesa_id > 0)
        enviarComandaSeccao();
    // The result goes into a separate list handed to payment, and itens is not replaced by it. The
    // total sent along comes from totalComanda(), not from this list.
    const QList<ItemComanda> comSdr = m_db ? m_db->aplicarSdrItens(itens, mesa_id, takeawayBalcao) : itens;
    emit irPagar(m_conta, comSdr, totalComanda(), consulta_ids);
}
