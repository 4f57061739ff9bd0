/*
 * Builds the shared pieces of the master-data pages and editors: page, table, buttons and dialog
 * frame. Texts come in as translation keys and are resolved when the piece is built. The widgets
 * are created without a parent, so the caller has to place them in a layout or parent that will
 * own them; editorRolavel() does this itself for the dialog it fills.
 */
#include "ui/tabelas/TabelasComum.h"

#include "i18n/I18n.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/tabelas/EstiloTabelas.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace TabelasComum {

QWidget *novaPagina(QBoxLayout **layout)
{
    auto *p = new QWidget;
    auto *v = new QVBoxLayout(p);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(12);
    *layout = v;
    return p;
}

QTableWidget *novaTabela(const QStringList &chavesCabecalho)
{
    auto *t = new QTableWidget(0, int(chavesCabecalho.size()));
    t->setStyleSheet(estiloTabela);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    // Rows stay in the order they were filled, which a caller's row-to-entry list depends on.
    t->setSortingEnabled(false);
    definirCabecalhos(t, chavesCabecalho);
    return t;
}

void definirCabecalhos(QTableWidget *t, const QStringList &chaves)
{
    QStringList textos;
    for (const QString &k : chaves)
        textos << I18n::t(k);
    // Labels go by position, so the keys must follow the column order.
    t->setHorizontalHeaderLabels(textos);
}

QPushButton *novoBotao(const QString &chave, bool primario)
{
    auto *b = new QPushButton(I18n::t(chave));
    b->setStyleSheet(primario ? estiloBotaoPrimario : estiloBotao);
    // Keeps the key on the button, as the translated text alone could not be turned into another
    // language.
    b->setProperty("chaveTabelas", chave);
    return b;
}

void linhaVazia(QTableWidget *t, const QString &chave)
{
    t->setRowCount(1);
    auto *it = new QTableWidgetItem(I18n::t(chave));
    // Neither selectable nor enabled, so the message cannot be picked as if it were an entry.
    it->setFlags(it->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    t->setItem(0, 0, it);
}

QDialogButtonBox *botoesGuardarCancelar(QDialog *dlg, const QString &nomeGuardar, QPushButton **guardar)
{
    auto *botoes = new QDialogButtonBox;
    botoes->setStyleSheet(estiloBotao);
    *guardar = botoes->addButton(I18n::t(QStringLiteral("comum.guardar")), QDialogButtonBox::AcceptRole);
    (*guardar)->setObjectName(nomeGuardar);
    QPushButton *cancelar = botoes->addButton(I18n::t(QStringLiteral("comum.cancelar")), QDialogButtonBox::RejectRole);
    // Only cancel is wired here. The caller connects guardar, so it can check the fields before
    // accepting the dialog.
    QObject::connect(cancelar, &QPushButton::clicked, dlg, &QDialog::reject);
    return botoes;
}

QDialogButtonBox *editorRolavel(QDialog *dlg, QWidget *conteudo, const QString &nomeGuardar, QPushButton **guardar,
                                QScrollArea **area)
{
    auto *rolavel = new QScrollArea;
    rolavel->setFrameShape(QFrame::NoFrame);
    rolavel->setWidgetResizable(true);
    // Content wider than the dialog cannot be scrolled sideways, so it has to fit the width.
    rolavel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rolavel->setWidget(conteudo);
    QDialogButtonBox *botoes = botoesGuardarCancelar(dlg, nomeGuardar, guardar);
    botoes->setContentsMargins(20, 8, 20, 16);
    // Becomes the dialog's layout, so dlg must not have one yet.
    auto *raiz = new QVBoxLayout(dlg);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    // The scroll area takes the spare height, and the buttons stay in view below it however long
    // the form is.
    raiz->addWidget(rolavel, 1);
    raiz->addWidget(botoes);
    // area may be null when the caller has no use for it; guardar may not.
    if (area)
        *area = rolavel;
    return botoes;
}

} // namespace TabelasComum
