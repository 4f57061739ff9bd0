// Supplier settlements of the purchasing screen: the dialog that issues a
// note and the history that reprints one.
#include "ui/stock/ComprasStockWidget.h"

#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using I18n::t;

namespace {

// The 42-column notes line up only in a fixed-pitch font.
const char *const kEstiloNota = "QLabel { font-family: 'DejaVu Sans Mono', Consolas, 'Courier New', monospace; }";

// Writes an amount the way the pay fields hold it: two decimals and a comma, so 1234.5 becomes
// "1234,50". QString::number adds no thousands separators, so the only dot there is to replace is
// the decimal one.
QString textoValorCampo(double v)
{
    return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A plain-text box that shows a settlement note in the fixed-pitch font.
void mostrarNota(QWidget *pai, QMessageBox::Icon icone, const QString &titulo, const QString &texto)
{
    QMessageBox box(icone, titulo, texto, QMessageBox::Ok, pai);
    box.setObjectName(QStringLiteral("caixaNotaLiquidacao"));
    // Plain text keeps the runs of spaces and the line breaks that align the note's columns. As
    // rich text the spaces would collapse, and a "<" in the note could be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setStyleSheet(QString::fromLatin1(kEstiloNota));
    box.exec();
}

// The state of one run of the settlement dialog.
struct Liquidacao {
    // The helpers below take this struct by reference and their lambdas keep that reference, so it
    // must outlive the dialog. The pointers start null and are filled as dialogoLiquidacao builds
    // the parts from top to bottom.
    ComprasStockWidget *ecra = nullptr;
    QDialog *dlg = nullptr;
    QString fornecedorUid;
    // compras, marcas and valores are parallel lists: index i is the same purchase in all three
    // and also its table row. tabelaComprasAberto fills the last two in the order of the first.
    // Sorting or removing rows on one side alone would pay the wrong purchase.
    QVariantList compras;
    QList<QCheckBox *> marcas;
    QList<QLineEdit *> valores;
    // Null until adicionarRodape creates it, while atualizarTotalLiquidacao writes to it without a
    // test. Nothing may tick a box or change an amount before the footer exists.
    QLabel *total = nullptr;
    QComboBox *meio = nullptr;
    QLineEdit *referencia = nullptr;
    QLineEdit *obs = nullptr;
};

// Runs when a box changes state, by hand or through the selection buttons. Unticking empties the
// amount; ticking proposes the whole debt, for example "45,50" for a debt of 45.5, unless the
// field already holds a positive amount. Either change of text also fires textChanged and so
// passes through onValorPagarEditado, which finds the box already in its new state.
void onCompraMarcada(Liquidacao &l, int linha, bool marcado)
{
    QLineEdit *valor = l.valores.at(linha);
    if (!marcado)
        valor->clear();
    else if (lerNumero(valor->text()) <= 0)
        valor->setText(textoValorCampo(l.compras.at(linha).toMap().value(QStringLiteral("divida")).toDouble()));
    // Still needed after the nested update: unticking a row whose field is already empty changes
    // no text, so textChanged does not fire and nothing else would refresh the total.
    l.ecra->atualizarTotalLiquidacao(l.marcas, l.valores, l.total);
}

// The reverse of onCompraMarcada: a positive amount ticks its row, so the user can pay part of a
// debt just by typing it. Emptying the field does not untick the box; emitirLiquidacao leaves such
// a row out because its amount is not above zero.
void onValorPagarEditado(Liquidacao &l, int linha, const QString &texto)
{
    QCheckBox *marca = l.marcas.at(linha);
    if (lerNumero(texto) > 0 && !marca->isChecked()) {
        // Keeps toggled from running onCompraMarcada in the middle of this edit. The total is then
        // worked out once, by the call at the end.
        const QSignalBlocker bloqueio(marca);
        marca->setChecked(true);
    }
    l.ecra->atualizarTotalLiquidacao(l.marcas, l.valores, l.total);
}

// Collects the rows to pay, asks for confirmation, saves, prints and shows the note, in that
// order. Up to the save, each way out returns without closing the dialog, so the ticks and amounts
// stay for another try.
void emitirLiquidacao(Liquidacao &l)
{
    QVariantList linhas;
    for (int i = 0; i < l.marcas.size(); ++i) {
        const double valor = lerNumero(l.valores.at(i)->text());
        // Both conditions count: a ticked row with an empty or zero amount is left out. With three
        // rows ticked and amounts 10, 0 and 5, two lines are sent, each with the id found in
        // compras at the same index.
        if (l.marcas.at(i)->isChecked() && valor > 0)
            linhas.append(QVariantMap{{QStringLiteral("compra_id"), l.compras.at(i).toMap().value(QStringLiteral("id"))},
                                      {QStringLiteral("valor"), valor}});
    }
    const QString titulo = l.dlg->windowTitle();
    if (linhas.isEmpty()) {
        I18n::avisar(l.dlg, titulo, t(QStringLiteral("cs.liq_erro_sem_linhas")));
        return;
    }
    // The total is taken from the label as it stands, so the user confirms the figure that was on
    // the screen, together with the chosen means of payment.
    const QString pergunta = t(QStringLiteral("cs.liq_confirmar")) + QStringLiteral("\n\n") + l.total->text()
        + QLatin1Char('\n') + t(QStringLiteral("cs.liq_meio")) + QStringLiteral(": ") + l.meio->currentText();
    if (!I18n::perguntarSimNao(l.dlg, titulo, pergunta, false))
        return;
    // The means travels as the combo's data, a fixed code, and not as its translated text. The
    // answer carries "ok", and then either "erro" or the "ref" and "texto" of the note.
    const QVariantMap r = l.ecra->db->liquidacaoGravarQml({{QStringLiteral("fornecedor_uid"), l.fornecedorUid},
                                                           {QStringLiteral("meio"), l.meio->currentData()},
                                                           {QStringLiteral("referencia"), l.referencia->text()},
                                                           {QStringLiteral("obs"), l.obs->text()},
                                                           {QStringLiteral("linhas"), linhas}},
                                                          l.ecra->operadorId);
    if (!r.value(QStringLiteral("ok")).toBool()) {
        I18n::avisar(l.dlg, titulo, r.value(QStringLiteral("erro")).toString());
        return;
    }
    const QString nota = r.value(QStringLiteral("texto")).toString();
    // Printing comes after the save and cannot undo it. A failed print adds a line to the success
    // message, and the note can be printed again from historicoLiquidacoes.
    const QVariantMap impressao = l.ecra->db->imprimirTextoPorDefeitoQml(nota);
    QString msg = t(QStringLiteral("cs.liq_ok"), {{QStringLiteral("ref"), r.value(QStringLiteral("ref"))}});
    // Having no printer set up is reported apart, through "sem_impressora", and is not treated as
    // an error: the user sees the note on the screen without a complaint about printing.
    if (!impressao.value(QStringLiteral("ok")).toBool() && !impressao.value(QStringLiteral("sem_impressora")).toBool())
        msg += QLatin1Char('\n')
            + t(QStringLiteral("clientes.erro_impressao"), {{QStringLiteral("erro"), impressao.value(QStringLiteral("erro"))}});
    // Shown before accept, while the dialog is still open to be its parent. Closing the box then
    // ends the exec in dialogoLiquidacao.
    mostrarNota(l.dlg, QMessageBox::Information, titulo, msg + QStringLiteral("\n\n") + nota);
    l.dlg->accept();
}

} // namespace

// Adds the amounts of the ticked rows and writes the label; an amount in an unticked row does not
// count. With 10,50 and 20,25 ticked the sum is 30.75. It stops at the shorter list, so empty
// lists give a total of zero, which is also what a freshly opened dialog shows.
void ComprasStockWidget::atualizarTotalLiquidacao(const QList<QCheckBox *> &marcas, const QList<QLineEdit *> &valores,
                                                  QLabel *total)
{
    double soma = 0;
    for (int i = 0; i < marcas.size() && i < valores.size(); ++i)
        if (marcas.at(i)->isChecked())
            soma += lerNumero(valores.at(i)->text());
    // The sum is rounded to cents before formatting, because adding binary fractions leaves
    // residues: 0.1 + 0.2 is not exactly 0.3.
    total->setText(t(QStringLiteral("cs.liq_total")) + QLatin1Char(' ') + AppFiscal::fmtMoeda(arredondarCentimos(soma)));
}

namespace {

// The debt of the open purchases, and the overdue part in red.
QLabel *rotuloResumoDivida(const QVariantList &compras)
{
    // The overdue sum is a part of the debt, not an addition to it: with debts of 100 and 50, the
    // second overdue, the label says 150 in debt and 50 overdue.
    double divida = 0;
    double vencido = 0;
    for (const QVariant &c : compras) {
        const QVariantMap m = c.toMap();
        divida += m.value(QStringLiteral("divida")).toDouble();
        if (m.value(QStringLiteral("vencida")).toBool())
            vencido += m.value(QStringLiteral("divida")).toDouble();
    }
    // The label is rich text because of the coloured span, so each translated text and amount is
    // escaped before it joins the string. Any new piece needs the same treatment.
    QString resumo = t(QStringLiteral("cs.cc_divida")).toHtmlEscaped() + QStringLiteral(": ")
        + AppFiscal::fmtMoeda(divida).toHtmlEscaped();
    // With nothing overdue the red part is left out altogether instead of showing a zero.
    if (valorMaior(vencido, 0.0))
        resumo += QStringLiteral("   ·   <span style='color:" COR_VERMELHO_CLARO ";font-weight:bold;'>")
            + t(QStringLiteral("cs.cc_vencido")).toHtmlEscaped() + QStringLiteral(": ")
            + AppFiscal::fmtMoeda(vencido).toHtmlEscaped() + QStringLiteral("</span>");
    auto *lResumo = new QLabel(resumo);
    lResumo->setObjectName(QStringLiteral("resumoLiquidacao"));
    lResumo->setTextFormat(Qt::RichText);
    lResumo->setStyleSheet(QStringLiteral("color: " COR_CINZA_100 "; font-size: 14px;"));
    return lResumo;
}

// Ticks the overdue purchases, all of them or none.
void adicionarSelecao(Liquidacao &l, QVBoxLayout *v)
{
    // This runs before the table is built, when l.marcas is still empty. That works because the
    // handlers read the list at the click and not here.
    auto *selecao = new QHBoxLayout;
    auto *bVencidas = new QPushButton(t(QStringLiteral("cs.liq_sel_vencidas")));
    auto *bTodas = new QPushButton(t(QStringLiteral("cs.liq_sel_todas")));
    auto *bNenhuma = new QPushButton(t(QStringLiteral("cs.liq_sel_nenhuma")));
    for (QPushButton *b : {bVencidas, bTodas, bNenhuma}) {
        b->setMinimumHeight(44);
        selecao->addWidget(b);
    }
    selecao->addStretch();
    v->addLayout(selecao);
    // Sets each box both ways, so a purchase that is not overdue loses its tick and, through
    // onCompraMarcada, its amount. setChecked emits toggled only on a change, so an overdue row
    // that was already ticked keeps the amount typed in it.
    QObject::connect(bVencidas, &QPushButton::clicked, l.dlg, [&l]() {
        for (int i = 0; i < l.marcas.size(); ++i)
            l.marcas.at(i)->setChecked(l.compras.at(i).toMap().value(QStringLiteral("vencida")).toBool());
    });
    QObject::connect(bTodas, &QPushButton::clicked, l.dlg, [&l]() {
        // as_const keeps the range loop from detaching the list. Rows that are already ticked emit
        // nothing and keep a partial amount.
        for (QCheckBox *m : std::as_const(l.marcas))
            m->setChecked(true);
    });
    QObject::connect(bNenhuma, &QPushButton::clicked, l.dlg, [&l]() {
        for (QCheckBox *m : std::as_const(l.marcas))
            m->setChecked(false);
    });
}

// One row per open purchase: its box, reference, dates, amounts and the amount to pay.
QTableWidget *tabelaComprasAberto(Liquidacao &l)
{
    auto *tabela = new QTableWidget(int(l.compras.size()), 8);
    tabela->setObjectName(QStringLiteral("comprasLiquidacao"));
    tabela->setHorizontalHeaderLabels({QString(), t(QStringLiteral("cs.liq_col_compra")),
                                       t(QStringLiteral("cs.referencia_curta")), t(QStringLiteral("cs.col_data")),
                                       t(QStringLiteral("cs.liq_col_vencimento")), t(QStringLiteral("cs.total")),
                                       t(QStringLiteral("cs.cc_divida")), t(QStringLiteral("cs.liq_col_pagar"))});
    tabela->verticalHeader()->setVisible(false);
    tabela->verticalHeader()->setDefaultSectionSize(38);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionMode(QAbstractItemView::NoSelection);
    // The mode for all columns comes first and the two exceptions after it; the other way round it
    // would overwrite them. The supplier's reference takes the spare width, and the tick column
    // gets a fixed 40 pixels.
    tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tabela->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    tabela->setColumnWidth(0, 40);
    for (int i = 0; i < l.compras.size(); ++i) {
        const QVariantMap m = l.compras.at(i).toMap();
        // A cell widget fills its whole cell, which would leave the box at the left edge. The
        // wrapper with a layout without margins centres it.
        auto *celulaMarca = new QWidget;
        auto *hm = new QHBoxLayout(celulaMarca);
        hm->setContentsMargins(0, 0, 0, 0);
        auto *marca = new QCheckBox;
        marca->setObjectName(QStringLiteral("marcaLiquidacao"));
        hm->addWidget(marca, 0, Qt::AlignCenter);
        tabela->setCellWidget(i, 0, celulaMarca);
        tabela->setItem(i, 1, criarItemTabela(m.value(QStringLiteral("ref")).toString(), false));
        tabela->setItem(i, 2, criarItemTabela(m.value(QStringLiteral("referencia")).toString(), false));
        tabela->setItem(i, 3, criarItemTabela(textoData(m.value(QStringLiteral("data")).toString()), false));
        // An overdue purchase has its days late added in brackets after the due date and the cell
        // turned red. The flag and the number of days both come with the data; nothing is compared
        // with today's date here.
        QString venc = textoData(m.value(QStringLiteral("vencimento")).toString());
        const bool vencida = m.value(QStringLiteral("vencida")).toBool();
        if (vencida)
            venc += QStringLiteral("  (")
                + t(QStringLiteral("cs.liq_dias_atraso"), {{QStringLiteral("n"), m.value(QStringLiteral("diasAtraso"))}})
                + QLatin1Char(')');
        QTableWidgetItem *itVenc = criarItemTabela(venc, false);
        if (vencida)
            itVenc->setForeground(QColor(QStringLiteral(COR_VERMELHO_CLARO)));
        tabela->setItem(i, 4, itVenc);
        tabela->setItem(i, 5, criarItemTabela(AppFiscal::fmtMoeda(m.value(QStringLiteral("total")).toDouble()), true));
        tabela->setItem(i, 6, criarItemTabela(AppFiscal::fmtMoeda(m.value(QStringLiteral("divida")).toDouble()), true));
        auto *valor = new QLineEdit;
        valor->setObjectName(QStringLiteral("valorLiquidacao"));
        valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        instalarTecladoNumerico(valor,
                                t(QStringLiteral("cs.liq_col_pagar")) + QStringLiteral(" — ")
                                    + m.value(QStringLiteral("ref")).toString(),
                                l.dlg, false, 2, true);
        tabela->setCellWidget(i, 7, valor);
        // Appended once per pass, so both lists end up as long as compras and in the same order. A
        // row skipped in this loop would shift the index of the ones after it.
        l.marcas.append(marca);
        l.valores.append(valor);
        // Connected after the row is complete, and i is copied into the lambda. The copy stays
        // right because the rows are neither sorted nor removed while the dialog is open.
        QObject::connect(marca, &QCheckBox::toggled, l.dlg, [&l, i](bool marcado) { onCompraMarcada(l, i, marcado); });
        // textChanged, unlike textEdited, also fires for text set by code, so an amount written by
        // onCompraMarcada passes here too.
        QObject::connect(valor, &QLineEdit::textChanged, l.dlg,
                         [&l, i](const QString &txt) { onValorPagarEditado(l, i, txt); });
    }
    return tabela;
}

// How the note is paid (cash only where the supplier's purchases may be paid
// from the drawer), its reference and notes.
void adicionarPagamento(Liquidacao &l, QVBoxLayout *v, const QVariantMap &pag)
{
    auto *form = new QFormLayout;
    l.meio = new QComboBox;
    l.meio->setObjectName(QStringLiteral("meioLiquidacao"));
    l.meio->setMinimumHeight(44);
    if (pag.value(QStringLiteral("caixaPermitida")).toBool()) {
        QString numerario = t(QStringLiteral("cs.meio_numerario"));
        // With the drawer closed, cash stays in the list and can be chosen; its text just says
        // that the drawer is not open.
        if (!pag.value(QStringLiteral("caixaAberta")).toBool())
            numerario += QStringLiteral("  (") + t(QStringLiteral("erro.caixa_nao_aberta")) + QLatin1Char(')');
        // The data is the code that emitirLiquidacao sends as "meio". historicoLiquidacoes builds
        // the translation key "cs.meio_" from the saved code, so a new means needs a text under
        // that key as well as an item here.
        l.meio->addItem(numerario, QStringLiteral("numerario"));
    }
    l.meio->addItem(t(QStringLiteral("cs.meio_transferencia")), QStringLiteral("transferencia"));
    l.meio->addItem(t(QStringLiteral("cs.meio_cheque")), QStringLiteral("cheque"));
    l.meio->addItem(t(QStringLiteral("cs.meio_mb")), QStringLiteral("mb"));
    // The first entry is cash when the supplier allows it, otherwise the transfer.
    l.meio->setCurrentIndex(0);
    l.referencia = new QLineEdit;
    l.referencia->setObjectName(QStringLiteral("referenciaLiquidacao"));
    l.referencia->setPlaceholderText(t(QStringLiteral("cs.liq_ref_dica")));
    // The limit is set on the field and also passed to the on-screen keyboard; change both
    // together. The notes field does the same with 255.
    l.referencia->setMaxLength(60);
    instalarTecladoAlfanumerico(l.referencia, t(QStringLiteral("cs.liq_ref")), l.dlg, 60);
    l.obs = new QLineEdit;
    l.obs->setObjectName(QStringLiteral("obsLiquidacao"));
    l.obs->setMaxLength(255);
    instalarTecladoAlfanumerico(l.obs, t(QStringLiteral("cs.obs")), l.dlg, 255);
    for (QLineEdit *e : {l.referencia, l.obs})
        e->setMinimumHeight(44);
    form->addRow(t(QStringLiteral("cs.liq_meio")), l.meio);
    form->addRow(t(QStringLiteral("cs.liq_ref")), l.referencia);
    form->addRow(t(QStringLiteral("cs.obs")), l.obs);
    v->addLayout(form);
}

// The running total, then Cancel and Issue.
void adicionarRodape(Liquidacao &l, QVBoxLayout *v)
{
    l.total = new QLabel;
    l.total->setObjectName(QStringLiteral("totalLiquidacao"));
    l.total->setTextFormat(Qt::PlainText);
    l.total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l.total->setStyleSheet(QStringLiteral("color: " COR_CINZA_100 "; font-size: 15px; font-weight: bold;"));
    v->addWidget(l.total);
    // Gives the label its first text. It has to come after the label is stored in l.total and
    // after the table has filled the two lists.
    l.ecra->atualizarTotalLiquidacao(l.marcas, l.valores, l.total);

    auto *botoes = new QHBoxLayout;
    auto *cancelar = new QPushButton(t(QStringLiteral("cs.cancelar")));
    auto *emitir = new QPushButton(t(QStringLiteral("cs.liq_emitir")));
    emitir->setObjectName(QStringLiteral("primario"));
    for (QPushButton *b : {cancelar, emitir})
        b->setMinimumHeight(44);
    botoes->addWidget(cancelar);
    botoes->addStretch();
    botoes->addWidget(emitir);
    v->addLayout(botoes);
    QObject::connect(cancelar, &QPushButton::clicked, l.dlg, &QDialog::reject);
    QObject::connect(emitir, &QPushButton::clicked, l.dlg, [&l]() { emitirLiquidacao(l); });
}

} // namespace

// Reads the supplier's open purchases, builds the dialog around them and runs it. Without a
// database nothing opens. The result of exec is not used, since emitirLiquidacao has already saved
// and told the user by then.
void ComprasStockWidget::dialogoLiquidacao(const QString &fornecedorUid, const QString &nome)
{
    if (!db)
        return;
    // Declared before the dialog on purpose: locals are destroyed in reverse order, so the state
    // is still there while the dialog and its lambdas go away.
    Liquidacao l;
    l.ecra = this;
    l.fornecedorUid = fornecedorUid;
    QString erroLeitura;
    l.compras = db->fornecedorComprasAberto(fornecedorUid, &erroLeitura);
    // A failed read is told apart from a supplier without debt. Both can come with an empty list,
    // so the error must be tested first or a failure would be announced as "no debt".
    if (!erroLeitura.isEmpty()) {
        I18n::avisar(this, nome, t(QStringLiteral("cs.erro_leitura_documento"), {{QStringLiteral("erro"), erroLeitura}}));
        return;
    }
    if (l.compras.isEmpty()) {
        I18n::informar(this, nome, t(QStringLiteral("cs.cc_sem_divida")));
        return;
    }

    QDialog dlg(this);
    l.dlg = &dlg;
    dlg.setObjectName(QStringLiteral("dialogoLiquidacao"));
    dlg.setWindowTitle(t(QStringLiteral("cs.liq_titulo")) + QStringLiteral(" — ") + nome);
    dlg.setStyleSheet(estiloDialogoToque());
    dlg.resize(1000, 640);
    auto *v = new QVBoxLayout(&dlg);
    v->setSpacing(8);
    // The order of these calls is both the layout from top to bottom and a dependency: the footer
    // needs the lists that the table fills, and the handlers need the label that the footer
    // creates.
    v->addWidget(rotuloResumoDivida(l.compras));
    adicionarSelecao(l, v);
    v->addWidget(tabelaComprasAberto(l), 1);
    adicionarPagamento(l, v, db->compraPagamentoInfoQml(fornecedorUid));
    adicionarRodape(l, v);
    dlg.exec();
}

// Lists the saved settlements, and a double click opens the note of one. The list is read once,
// when the dialog opens.
void ComprasStockWidget::historicoLiquidacoes()
{
    if (!db)
        return;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("historicoLiquidacoes"));
    dlg.setWindowTitle(t(QStringLiteral("cs.liq_historico")));
    dlg.setStyleSheet(estiloDialogoToque());
    dlg.resize(820, 560);
    auto *v = new QVBoxLayout(&dlg);

    const QVariantList lista = db->liquidacoesListarQml(365);
    QTableWidget *tabela = criarTabelaLista({QStringLiteral("Nº"), t(QStringLiteral("cs.col_data")),
                                             t(QStringLiteral("cs.fornecedor")), t(QStringLiteral("cs.liq_meio")),
                                             t(QStringLiteral("cs.total"))});
    tabela->setObjectName(QStringLiteral("tabelaLiquidacoes"));
    tabela->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // The rows must exist before the loop, since setItem does nothing for a row outside the table.
    tabela->setRowCount(int(lista.size()));
    for (int i = 0; i < lista.size(); ++i) {
        const QVariantMap m = lista.at(i).toMap();
        QTableWidgetItem *ref = criarItemTabela(m.value(QStringLiteral("ref")).toString(), false);
        // The id travels hidden in the first cell, and the double click reads it back from there.
        // The visible reference is only text.
        ref->setData(Qt::UserRole, m.value(QStringLiteral("id")).toLongLong());
        tabela->setItem(i, 0, ref);
        tabela->setItem(i, 1, criarItemTabela(textoData(m.value(QStringLiteral("data")).toString()), false));
        tabela->setItem(i, 2, criarItemTabela(m.value(QStringLiteral("fornecedor")).toString(), false));
        // Turns the saved code back into a text: "cheque" is looked up as "cs.meio_cheque", the
        // same key that the payment combo uses.
        tabela->setItem(i, 3, criarItemTabela(t(QStringLiteral("cs.meio_") + m.value(QStringLiteral("meio")).toString()), false));
        tabela->setItem(i, 4, criarItemTabela(AppFiscal::fmtMoeda(m.value(QStringLiteral("total")).toDouble()), true));
    }
    v->addWidget(tabela, 1);
    auto *dica = new QLabel(t(QStringLiteral("cs.liq_hist_dica")));
    dica->setTextFormat(Qt::PlainText);
    dica->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 12px;"));
    v->addWidget(dica);
    auto *voltar = new QPushButton(t(QStringLiteral("gestao.voltar")));
    voltar->setMinimumHeight(44);
    auto *linha = new QHBoxLayout;
    linha->addStretch();
    linha->addWidget(voltar);
    v->addLayout(linha);
    connect(voltar, &QPushButton::clicked, &dlg, &QDialog::accept);

    // reimprimirLiquidacao: the note in a box that can send it to the printer again.
    connect(tabela, &QTableWidget::cellDoubleClicked, &dlg, [this, tabela, &dlg](int r, int) {
        // Column 0 is read whichever cell was clicked, because it is the one that carries the id.
        const QTableWidgetItem *it = tabela->item(r, 0);
        if (!it)
            return;
        // Fetched once and used for both the box and the printer, so the paper has the text that
        // was on the screen.
        const QString nota = db->liquidacaoTextoQml(it->data(Qt::UserRole).toLongLong());
        QMessageBox box(&dlg);
        box.setObjectName(QStringLiteral("caixaNotaLiquidacao"));
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(it->text());
        box.setTextFormat(Qt::PlainText);
        box.setText(nota);
        box.setStyleSheet(QString::fromLatin1(kEstiloNota));
        QPushButton *reimprimir =
            box.addButton(QStringLiteral("\U0001F5A8 ") + t(QStringLiteral("cs.liq_reimprimir")), QMessageBox::AcceptRole);
        box.addButton(t(QStringLiteral("gestao.voltar")), QMessageBox::RejectRole);
        box.exec();
        // The back button and closing the box both end here without printing.
        if (box.clickedButton() != reimprimir)
            return;
        const QVariantMap p = db->imprimirTextoPorDefeitoQml(nota);
        // As after a new settlement, a missing printer is passed over in silence and only a real
        // print error is shown.
        if (!p.value(QStringLiteral("ok")).toBool() && !p.value(QStringLiteral("sem_impressora")).toBool())
            I18n::avisar(&dlg, dlg.windowTitle(),
                         t(QStringLiteral("clientes.erro_impressao"), {{QStringLiteral("erro"), p.value(QStringLiteral("erro"))}}));
    });
    dlg.exec();
}
