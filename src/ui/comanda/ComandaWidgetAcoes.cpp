/*
 * Ends or takes back an order: issues it as a credit invoice, prints it as a consultation, or
 * cancels one line or all of them. Both documents are built from the list returned by
 * aplicarSdrItens, and the receipt shows that same list, while itens is left as entered. The ids
 * of printed consultations gather in consulta_ids and are handed to the credit invoice. After an
 * invoice the screen is emptied directly, whereas a cleared order goes through atualizarComanda.
 */
#include "ui/comanda/ComandaWidget.h"

#include "clientes/Cliente.h"
#include "db/DatabaseManager.h"
#include "fiscal/Adquirente.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/pagamento/ReceiptDialog.h"
#include "ui/producao/DespachoProducao.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>

namespace {

void caixa(QWidget *pai, QMessageBox::Icon icone, const QString &titulo, const QString &texto)
{
    QMessageBox box(icone, titulo, texto, QMessageBox::Ok, pai);
    // Plain text keeps a database message holding < or & from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The receipt is a child of the screen, so without deleteLater each document would leave one
// behind until the screen itself is destroyed.
void mostrarRecibo(QWidget *pai, DatabaseManager *db, const QString &mesa, const QString &operador,
                   const QList<ItemComanda> &itens, const ResultadoVenda &r)
{
    auto *recibo = new ReceiptDialog(db, mesa, operador, itens, r, pai);
    if (recibo->impressaoDireta())
        recibo->imprimir();
    else
        recibo->exec();
    recibo->deleteLater();
}

} // namespace

void ComandaWidget::esvaziarAposDocumento()
{
    itens.clear();
    consulta_ids.clear();
    quantidadesEnviadas.clear();
    tipoDocumento.clear();
    atualizarBotaoDocumento();
    // The list, its signatures and indicesLinhas all describe the same rows and are emptied
    // together; a leftover index would point past the end of the empty itens.
    listaComanda->clear();
    m_assinaturas.clear();
    indicesLinhas.clear();
    labelTotal->setText(AppFiscal::fmtMoeda(0.0));
}

void ComandaWidget::faturaCredito()
{
    const QString titulo = I18n::t(QStringLiteral("comanda.doc_ft"));
    if (itens.isEmpty()) {
        caixa(this, QMessageBox::Information, I18n::t(QStringLiteral("comanda.vazia_titulo")),
              I18n::t(QStringLiteral("comanda.vazia_msg")));
        return;
    }
    if (!exigirPermissao(QStringLiteral("venda_fatura_credito")))
        return;
    // As for paying: a table whose lines are not stored issues nothing.
    if (mesa_id > 0 && m_naoGuardado && !gravarConta())
        return;
    // Asked before the dispatch below, so backing out of the customer dialog sends nothing to
    // production.
    Cliente cliente;
    if (!clienteFaturaCredito(this, m_db, totalComanda(), operador_id, &cliente))
        return;

    // At a table production learns of the order before the document exists.
    if (mesa_id > 0)
        enviarComandaSeccao();
    // Production at the counter gets this copy of the order as entered; the document and the
    // receipt get comSdr.
    const QList<ItemComanda> linhas = itens;
    const QList<ItemComanda> comSdr = m_db->aplicarSdrItens(itens, mesa_id, takeawayBalcao);
    const ResultadoVenda r =
        m_db->registarVendaReal(m_conta, comSdr, {}, operador_id, consulta_ids, adquirenteDe(cliente),
                                QStringLiteral("FT"));
    // On failure itens and consulta_ids are left alone, so the invoice can be tried again from the
    // same screen.
    if (!r.ok) {
        caixa(this, QMessageBox::Critical, titulo,
              I18n::t(QStringLiteral("pagamento.erro_gravar_msg"), {{QStringLiteral("erro"), r.erro}}));
        // Paid or changed elsewhere: back to the tables, to open it as it is now.
        if (r.conta_alterada)
            emit voltarPedido();
        return;
    }
    // The counter sends to production only now, so a failed registration sends nothing; a table
    // has already dispatched above.
    if (mesa_id < 1)
        enviarProducaoBalcao(this, m_db, linhas, mesa_nome, operador_nome);
    else
        m_db->comandaEnviadaLimpar(mesa_id);
    // A counter sale names no table on its receipt, as its copy cannot.
    mostrarRecibo(this, m_db, mesa_id > 0 ? mesa_nome : QString(), operador_nome, comSdr, r);
    esvaziarAposDocumento();
    emit voltarPedido();
}

void ComandaWidget::imprimirConsulta()
{
    if (itens.isEmpty())
        return;
    if (!exigirPermissao(QStringLiteral("venda_imprimir_conta")))
        return;
    const QList<ItemComanda> comSdr = m_db->aplicarSdrItens(itens, mesa_id, takeawayBalcao);
    const ResultadoVenda r = m_db->registarConsulta(comSdr, mesa_id, mesa_nome, operador_id, m_conta.id);
    if (!r.ok) {
        caixa(this, QMessageBox::Warning, I18n::t(QStringLiteral("comanda.consulta_erro_titulo")),
              I18n::t(QStringLiteral("comanda.consulta_erro_msg"), {{QStringLiteral("erro"), r.erro}}));
        return;
    }
    const int id = int(r.doc_id);
    // Kept for the sale that follows. A repeated id is not added twice, and 0 is not taken for a
    // document.
    if (id > 0 && !consulta_ids.contains(id))
        consulta_ids.append(id);
    mostrarRecibo(this, m_db, mesa_id > 0 ? mesa_nome : QString(), operador_nome, comSdr, r);
}

// With a current row only that line is cancelled; without one the whole order is cleared, under a
// permission of its own and after a confirmation.
void ComandaWidget::anularLinhaOuLimpar()
{
    const int linha = listaComanda->currentRow();
    if (linha >= 0 && linha < indicesLinhas.size()) {
        const int i = indicesLinhas.at(linha);
        const bool valido = i >= 0 && i < itens.size();
        // Per article: any quantity of it already sent for this table counts.
        const bool enviado = valido && quantidadesEnviadas.value(itens.at(i).artigo_id) > 0.0;
        // With article 7 on two lines and 1 of it sent, cancelling either line asks for the
        // post-dispatch permission, even the line added later.
        if (!exigirPermissao(enviado ? QStringLiteral("venda_anular_artigo_pos_conta")
                                     : QStringLiteral("venda_anular_artigo")))
            return;
        // Logged before removerLinha, because it refers to an element of itens that the removal
        // takes away. A quantity of 1.5 is written as 1.500 and a price of 2.5 as 2.50.
        if (enviado && m_db) {
            const ItemComanda &it = itens.at(i);
            const QString qtd = QString::number(it.quantidade, 'f', 3);
            m_db->auditoriaGravarQml(QStringLiteral("comanda_artigo_anulado"), operador_id, QStringLiteral("artigo"),
                                     it.artigo_id, qtd, QString(),
                                     QStringLiteral("%1 (mesa %2, qtd %3, preço %4)")
                                         .arg(it.designacao, mesa_nome, qtd, QString::number(it.preco_unit, 'f', 2)));
        }
        removerLinha(i);
        return;
    }
    if (itens.isEmpty())
        return;
    if (!exigirPermissao(QStringLiteral("venda_limpar_conta")))
        return;
    if (!I18n::confirmarOkCancelar(this, I18n::t(QStringLiteral("comanda.limpar_titulo")),
                                   I18n::t(QStringLiteral("comanda.limpar_msg")), false))
        return;
    // The sent quantities stay: the next dispatch sends the cancellations.
    itens.clear();
    consulta_ids.clear();
    tipoDocumento.clear();
    atualizarBotaoDocumento();
    atualizarComanda();
}
