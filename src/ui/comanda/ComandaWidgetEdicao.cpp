/*
 * Edits one order line at a time: its quantity, its unit price or its comments, the last also from
 * a context menu on the list. The editors take a position in itens, not a row of the list, and
 * reject one out of range before opening a dialog. An accepted dialog writes to the line and then
 * calls atualizarComanda to refresh the order; a cancelled one changes nothing. Quantity and price
 * ask for a permission first, comments do not.
 */
#include "ui/comanda/ComandaWidget.h"

#include "catalogo/Comentario.h"
#include "comanda/RegrasComanda.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/teclados/NumericKeypadDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

void ComandaWidget::editarQuantidade(int indice)
{
    if (indice < 0 || indice >= itens.size())
        return;
    if (!exigirPermissao(QStringLiteral("venda_alterar_quantidade")))
        return;
    // The number of decimals on the keypad follows the unit of the article; without a database it
    // is 2.
    const int casas = m_db ? m_db->casasDecimaisUnidadeQml(unidadeArtigo(itens.at(indice).artigo_id)) : 2;
    NumericKeypadDialog teclado(I18n::t(QStringLiteral("comanda.nova_quantidade")), itens.at(indice).quantidade, this,
                                false, casas);
    teclado.setObjectName(QStringLiteral("tecladoQuantidade"));
    if (teclado.exec() != QDialog::Accepted)
        return;
    itens[indice].quantidade = teclado.valor();
    const int artigo = itens.at(indice).artigo_id;
    // quantidadesEnviadas has one entry per article, not per line, so it can follow this edit when
    // the article is on a single line. Changed from 2 to 5, a lone line sets its entry to 5. With
    // the same article on two lines, mesmas is 2 and the entry is left alone, because the new
    // quantity of one line would not be the article's total.
    int mesmas = 0;
    for (const ItemComanda &it : std::as_const(itens))
        mesmas += it.artigo_id == artigo ? 1 : 0;
    if (mesmas == 1)
        quantidadesEnviadas[artigo] = itens.at(indice).quantidade;
    atualizarComanda();
}

void ComandaWidget::editarPrecoUnitario(int indice)
{
    if (indice < 0 || indice >= itens.size())
        return;
    if (!exigirPermissao(QStringLiteral("venda_alterar_preco")))
        return;
    NumericKeypadDialog teclado(I18n::t(QStringLiteral("comanda.preco_unitario")), itens.at(indice).preco_unit, this,
                                true, 2);
    teclado.setObjectName(QStringLiteral("tecladoPreco"));
    if (teclado.exec() != QDialog::Accepted)
        return;
    // Writes the price and leaves the discount fields of the line as they are, so a percentage
    // stays a percentage.
    itens[indice].preco_unit = teclado.valor();
    atualizarComanda();
}

// Offers the comment catalogue as check boxes, ticked where the line already has the same text.
// Matching is by the text itself, so an entry reworded in the catalogue appears unticked on lines
// holding the old wording.
void ComandaWidget::editarComentarios(int indice)
{
    if (indice < 0 || indice >= itens.size())
        return;
    const QList<Comentario> catalogo = m_db ? m_db->gestaoComentarios() : QList<Comentario>();
    if (catalogo.isEmpty()) {
        QMessageBox::information(this, I18n::t(QStringLiteral("comanda.comentarios_titulo")),
                                 I18n::t(QStringLiteral("comanda.sem_comentarios_catalogo")));
        return;
    }
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoComentarios"));
    dlg.setWindowTitle(I18n::t(QStringLiteral("comanda.comentarios_titulo")));
    dlg.setMinimumWidth(320);
    dlg.setStyleSheet(QStringLiteral(
        "QDialog { background: " COR_FUNDO_CAMPO "; }"
        "QCheckBox { color: " COR_CINZA_200 "; font-size: 14px; min-height: 44px; spacing: 10px; }"
        "QCheckBox::indicator { width: 24px; height: 24px; }"
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"));
    auto *lv = new QVBoxLayout(&dlg);
    lv->setContentsMargins(20, 20, 20, 16);
    lv->setSpacing(10);
    auto *area = new QScrollArea(&dlg);
    area->setWidgetResizable(true);
    // A long catalogue scrolls inside this height, which keeps the two buttons in view.
    area->setMaximumHeight(280);
    auto *cont = new QWidget;
    auto *lc = new QVBoxLayout(cont);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(8);
    // Taken before the dialog opens: it sets the ticks and is needed again when the result is
    // merged.
    const QStringList atuais = itens.at(indice).comentarios;
    // caixas and textos are filled together, so position i in one belongs to position i in the
    // other.
    QList<QCheckBox *> caixas;
    QStringList textos;
    for (const Comentario &c : catalogo) {
        auto *cb = new QCheckBox(c.descricao, cont);
        cb->setChecked(atuais.contains(c.descricao));
        lc->addWidget(cb);
        caixas << cb;
        textos << c.descricao;
    }
    // cont was created without a parent; the scroll area takes ownership of it here.
    area->setWidget(cont);
    lv->addWidget(area);
    auto *lb = new QHBoxLayout;
    auto *cancelar = new QPushButton(I18n::t(QStringLiteral("comum.cancelar")), &dlg);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setStyleSheet(QStringLiteral("QPushButton { background: " COR_CINZA_700 "; color: " COR_CINZA_200
                                           "; border: none; "
                                           "border-radius: 8px; font-size: 14px; }"));
    auto *guardar = new QPushButton(I18n::t(QStringLiteral("comum.guardar")), &dlg);
    guardar->setObjectName(QStringLiteral("guardar"));
    guardar->setStyleSheet(QStringLiteral("QPushButton { background: " COR_VERDE_BOTAO_REALCE
                                          "; color: white; border: none; "
                                          "border-radius: 8px; font-weight: bold; font-size: 14px; }"));
    for (QPushButton *b : {cancelar, guardar}) {
        b->setMinimumHeight(44);
        lb->addWidget(b, 1);
    }
    lv->addLayout(lb);
    connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);
    connect(guardar, &QPushButton::clicked, &dlg, &QDialog::accept);
    // The dialog runs its own event loop, during which itens may have become shorter, so the
    // position is tested again before it is used.
    if (dlg.exec() != QDialog::Accepted || indice >= itens.size())
        return;
    QStringList marcados;
    for (int i = 0; i < caixas.size(); ++i)
        if (caixas.at(i)->isChecked())
            marcados << textos.at(i);
    // A comment on the line that is not in the catalogue has no check box. Passing the old list,
    // the texts offered and the texts ticked lets the merge tell such a comment from one the
    // operator unticked.
    itens[indice].comentarios = comentariosAposDialogo(atuais, textos, marcados);
    atualizarComanda();
}

// pos is in the coordinates of the list's viewport, as itemAt expects. A press below the last row
// finds no item and opens no menu.
void ComandaWidget::menuLinha(const QPoint &pos)
{
    QListWidgetItem *item = listaComanda->itemAt(pos);
    if (!item)
        return;
    const int row = listaComanda->row(item);
    if (row < 0 || row >= indicesLinhas.size() || indicesLinhas.at(row) < 0)
        return;
    // Selects the row, so the highlighted line is the one the menu acts on.
    listaComanda->setCurrentRow(row);
    const int indice = indicesLinhas.at(row);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menuLinha"));
    menu.setStyleSheet(QStringLiteral("QMenu { background: " COR_CINZA_800 "; color: " COR_CINZA_200
                                      "; font-size: 14px; "
                                      "border: 1px solid " COR_CINZA_700 "; }"
                                      "QMenu::item { padding: 12px 24px; min-height: 20px; }"
                                      "QMenu::item:selected { background: " COR_CINZA_700 "; }"));
    QAction *acao = menu.addAction(QStringLiteral("💬  ") + I18n::t(QStringLiteral("comanda.btn_comentario")));
    // exec returns null when the menu is closed without a choice, which does not equal acao. The
    // point is mapped from the viewport because pos is relative to it.
    if (menu.exec(listaComanda->viewport()->mapToGlobal(pos)) == acao)
        editarComentarios(indice);
}
