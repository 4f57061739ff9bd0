/*
 * Issues a credit note for the document selected in the documents table. The selection, the
 * database, the operator's permission and the document itself are checked before any form opens,
 * and a refusal there ends the method with nothing issued. The form then takes a reason and a
 * detail, and closes as accepted only after a separate confirmation. emitirNotaCredito() runs
 * after that; on success the result is announced, the new note's receipt is prepared for display
 * and the table is refreshed.
 */
#include "ui/gestao/GestaoWidget.h"

#include "comanda/ItemComanda.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/CursorEspera.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

void GestaoWidget::dialogoNotaCredito()
{
    const QString titulo = I18n::t(QStringLiteral("nc.titulo"));
    const int linha = tabelaDocumentos ? tabelaDocumentos->currentRow() : -1;
    // currentRow() is -1 when no row is current, and item() is null for a cell that was never
    // filled, so both are tested before the cell is used.
    if (linha < 0 || !tabelaDocumentos->item(linha, 0)) {
        QMessageBox::information(this, titulo, I18n::t(QStringLiteral("gestao.selecionar_doc")), QMessageBox::Ok);
        return;
    }
    // The document's id travels in the UserRole data of column 0, beside the visible reference.
    // Columns 0, 2 and 5 are fixed here, so a change in the table's column order must be followed
    // in these lines.
    const int docId = tabelaDocumentos->item(linha, 0)->data(Qt::UserRole).toInt();
    const QString ref = tabelaDocumentos->item(linha, 0)->text();
    const QTableWidgetItem *celCliente = tabelaDocumentos->item(linha, 2);
    const QTableWidgetItem *celValor = tabelaDocumentos->item(linha, 5);
    // Copied as text now, so the form and the confirmation do not depend on table cells
    // afterwards.
    const QString cliente = celCliente ? celCliente->text() : QString();
    const QString valor = celValor ? celValor->text() : QString();
    if (!m_db)
        return;

    // Asked before the document is examined, so an operator without the permission gets that
    // answer whatever the document's state.
    if (!m_db->operadorPodePermissao(m_operadorId, QStringLiteral("misc_nota_credito"))) {
        QMessageBox::warning(this, titulo, I18n::t(QStringLiteral("nc.erro_sem_permissao")));
        return;
    }
    // An empty answer means the document may be credited; any other text is the reason for refusal
    // and is shown as it comes.
    const QString recusa = m_db->verificarNotaCreditoQml(docId);
    if (!recusa.isEmpty()) {
        I18n::avisar(this, titulo, recusa);
        return;
    }

    // Lives on the stack and runs through exec(), so the lambdas below may hold this method's
    // locals by reference. Widgets created without a parent become children of the dialog when the
    // form layout takes them.
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoNotaCredito"));
    dlg.setWindowTitle(titulo + QStringLiteral(" — ") + ref);
    dlg.setMinimumWidth(520);
    dlg.setStyleSheet(estiloDialogo);
    auto *form = new QFormLayout(&dlg);
    form->setContentsMargins(20, 18, 20, 16);
    form->setVerticalSpacing(10);
    auto *rotDocumento = new QLabel(QStringLiteral("<b>%1</b>").arg(ref.toHtmlEscaped()));
    rotDocumento->setTextFormat(Qt::RichText);
    form->addRow(I18n::t(QStringLiteral("nc.campo_documento")), rotDocumento);
    if (!cliente.isEmpty()) {
        // A name from data: plain text.
        auto *rotCliente = new QLabel(cliente);
        rotCliente->setObjectName(QStringLiteral("ncCliente"));
        rotCliente->setTextFormat(Qt::PlainText);
        form->addRow(I18n::t(QStringLiteral("gestao.col_cliente")), rotCliente);
    }
    auto *rotValor = new QLabel(QStringLiteral("<b>%1</b>").arg(valor.toHtmlEscaped()));
    rotValor->setTextFormat(Qt::RichText);
    form->addRow(I18n::t(QStringLiteral("nc.campo_valor")), rotValor);
    auto *motivo = new QComboBox;
    motivo->setObjectName(QStringLiteral("ncMotivo"));
    // The translated text is only for display; the code is kept as item data, and the later tests
    // and the issuing use that, so they work in any language.
    for (const QString &codigo : motivosNotaCredito())
        motivo->addItem(I18n::t(QStringLiteral("nc.motivo_") + codigo), codigo);
    form->addRow(I18n::t(QStringLiteral("nc.campo_motivo")), motivo);
    auto *detalhe = new QLineEdit;
    detalhe->setObjectName(QStringLiteral("ncDetalhe"));
    detalhe->setMaxLength(200);
    // The keypad gets the same limit of 200 as the field, so neither way of typing allows more
    // than the other.
    instalarTecladoAlfanumerico(detalhe, I18n::t(QStringLiteral("nc.campo_detalhe")), &dlg, 200);
    form->addRow(I18n::t(QStringLiteral("nc.campo_detalhe")), detalhe);
    auto *nota = new QLabel;
    nota->setObjectName(QStringLiteral("ncNota"));
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 12px;"));
    form->addRow(nota);
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton *emitir = botoes->button(QDialogButtonBox::Ok);
    emitir->setText(I18n::t(QStringLiteral("nc.emitir_botao")));
    emitir->setStyleSheet(estiloBotaoPrimario);
    QPushButton *cancelar = botoes->button(QDialogButtonBox::Cancel);
    cancelar->setText(I18n::t(QStringLiteral("app.cancelar")));
    cancelar->setStyleSheet(estiloBotao);
    form->addRow(botoes);

    // Keeps the hints in step with the reason: "outro" marks the detail as compulsory, and only
    // "devolucao" selects the nc.nota_stock_sim text. The pointers are captured by value because
    // connect() stores a copy of the lambda.
    const auto dicas = [motivo, detalhe, nota] {
        const QString codigo = motivo->currentData().toString();
        detalhe->setPlaceholderText(I18n::t(codigo == QLatin1String("outro") ? QStringLiteral("nc.detalhe_obrigatorio")
                                                                              : QStringLiteral("nc.detalhe_opcional")));
        nota->setText(I18n::t(QStringLiteral("nc.nota_total")) + QLatin1Char(' ')
                      + I18n::t(codigo == QLatin1String("devolucao") ? QStringLiteral("nc.nota_stock_sim")
                                                                     : QStringLiteral("nc.nota_stock_nao")));
    };
    // The first reason became current while the list was being filled, before the signal was
    // connected, so the hints have to be set once by hand.
    dicas();
    connect(motivo, &QComboBox::currentIndexChanged, &dlg, dicas);
    connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // Not wired straight to accept(): the dialog closes only after the detail check and a Yes. Any
    // other path leaves it open with the entries intact.
    connect(botoes, &QDialogButtonBox::accepted, &dlg, [&] {
        // Only "outro" demands a detail, and one made of spaces counts as empty.
        if (motivo->currentData().toString() == QLatin1String("outro") && detalhe->text().trimmed().isEmpty()) {
            QMessageBox::warning(&dlg, titulo, I18n::t(QStringLiteral("nc.erro_motivo_detalhe")));
            detalhe->setFocus();
            return;
        }
        QMessageBox pergunta(QMessageBox::Question, titulo,
                             I18n::t(QStringLiteral("nc.confirmar"),
                                     {{QStringLiteral("ref"), ref}, {QStringLiteral("valor"), valor}}),
                             QMessageBox::Yes | QMessageBox::No, &dlg);
        pergunta.setObjectName(QStringLiteral("ncConfirmar"));
        // The reference and the value come from the table, so they are shown as plain text and not
        // read as markup.
        pergunta.setTextFormat(Qt::PlainText);
        pergunta.button(QMessageBox::Yes)->setText(I18n::t(QStringLiteral("app.sim")));
        pergunta.button(QMessageBox::No)->setText(I18n::t(QStringLiteral("app.nao")));
        if (pergunta.exec() == QMessageBox::Yes)
            dlg.accept();
    });
    if (dlg.exec() != QDialog::Accepted)
        return;

    // The form has closed, but dlg still exists and owns its widgets, so the reason and the detail
    // can be read here.
    const ResultadoNotaCredito r = CursorEspera::durante([&] {
        return m_db->emitirNotaCredito(docId, motivo->currentData().toString(), detalhe->text(), m_operadorId);
    });
    if (!r.ok) {
        I18n::avisar(this, titulo, r.erro);
        return;
    }

    QString msg = I18n::t(QStringLiteral("nc.sucesso"), {{QStringLiteral("nc"), r.ref}, {QStringLiteral("ref"), r.ref_origem}});
    // Each amount adds its line only when above zero: 10 returned and 0 deducted give the first
    // line alone, and a mixed case gives both.
    if (valorMaior(r.devolvido, 0.0))
        msg += QStringLiteral("\n\n")
            + I18n::t(QStringLiteral("nc.sucesso_devolver"), {{QStringLiteral("valor"), AppFiscal::fmtMoeda(r.devolvido)}});
    if (valorMaior(r.abatido, 0.0))
        msg += QLatin1Char('\n')
            + I18n::t(QStringLiteral("nc.sucesso_abatido"), {{QStringLiteral("valor"), AppFiscal::fmtMoeda(r.abatido)}});
    QMessageBox info(QMessageBox::Information, titulo, msg, QMessageBox::Ok, this);
    info.setObjectName(QStringLiteral("ncResultado"));
    info.setTextFormat(Qt::PlainText);
    info.exec();

    // The credit note's first print: not a second copy, nothing counted.
    QList<ItemComanda> itens;
    QString mesaNome;
    QString operadorNome;
    QString erro;
    // Fills itens, mesaNome and operadorNome for the receipt, which is shown only when venda.ok is
    // true.
    const ResultadoVenda venda = m_db->prepararReimpressao(int(r.nc_id), itens, mesaNome, erro, true, &operadorNome);
    if (venda.ok)
        mostrarRecibo(mesaNome, operadorNome, itens, venda);
    // The note exists by now, so the table is refreshed whether or not the receipt could be
    // prepared.
    atualizarDocumentos();
}
