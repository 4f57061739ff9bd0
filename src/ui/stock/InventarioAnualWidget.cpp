/*
 * Builds the yearly inventory page: the user picks a year and date, a source of quantities and
 * file options, then previews the result or saves it as a file. Preview and export both turn the
 * controls into one options map, run it through calcularEmFundo and read the result map that comes
 * back. The list of closed counts depends on the reference date and is rebuilt when that date
 * changes, keeping the user's ticks. The construir methods create the controls that the later
 * methods read, so they run before the signals are connected. Without a database, loading, preview
 * and export return at once.
 */
#include "ui/stock/InventarioAnualWidget.h"

#include "app/Progresso.h"
#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "export/CalculoInventarioAnual.h"
#include "export/InventarioAnual.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaFicheiro.h"
#include "ui/progresso/TrabalhoEmFundo.h"
#include "ui/stock/ComprasStockAjudas.h"
#include "ui/teclados/Teclados.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The key is read as Latin-1, so it has to be a plain ASCII literal; translated text belongs in
// vars, not in the key.
QString t(const char *chave, const QVariantMap &vars = {})
{
    return I18n::t(QString::fromLatin1(chave), vars);
}

// Plain text format keeps characters such as < in a translation visible instead of being read as
// markup. The background rule is appended directly to estilo, so a style passed here has to end
// with a semicolon.
QLabel *rotulo(const QString &texto, const char *estilo)
{
    auto *l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(QString::fromUtf8(estilo) + QStringLiteral(" background: transparent;"));
    return l;
}

const char *const ESTILO_TITULO = "color: " COR_CINZA_100 "; font-weight: bold; font-size: 14px; margin-top: 6px;";
// A macro rather than a constant, because it is joined to the neighbouring literals inside
// QStringLiteral, which only accepts text known at compile time.
#define ESTILO_CAMPO                                                                                           \
    "background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 \
    "; border-radius: 6px; color: " COR_CINZA_100 "; padding: 6px 8px; font-size: 13px; min-height: 30px;"

// Used for both the list of counts and the preview. The indicator rules draw the tick boxes that
// carregarInventariosFechados puts in column 0; the preview has none.
QTableWidget *tabelaLista(const QStringList &cabecalhos)
{
    QTableWidget *tab = criarTabelaLista(cabecalhos);
    tab->setStyleSheet(QStringLiteral(
        "QTableWidget { background: " COR_FUNDO_CAMPO "; color: " COR_CINZA_100 "; gridline-color: " COR_CINZA_800
        "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px; font-size: 13px; }"
        "QHeaderView::section { background: " COR_FUNDO_CABECALHO "; color: " COR_CINZA_400
        "; border: none; padding: 6px; font-size: 12px; }"
        "QTableWidget::item:selected { background: " COR_AZUL_BORDA "; }"
        "QTableWidget::indicator { width: 16px; height: 16px; border: 1px solid " COR_CINZA_400
        "; border-radius: 3px; background: " COR_CINZA_800 "; }"
        "QTableWidget::indicator:checked { background: " COR_AMBAR "; border-color: " COR_AMBAR "; }"));
    return tab;
}

// The returned item has no owner until setItem hands it to a table, which then deletes it.
QTableWidgetItem *celula(const QString &texto, bool direita = false)
{
    return criarItemTabela(texto, direita);
}

// The page's scrolling body with its style sheet; its layout in *v.
QScrollArea *areaConteudo(QVBoxLayout **v)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: " COR_FUNDO_CAMPO "; border: none; }"));
    auto *conteudo = new QWidget;
    // The name is what the #csRaiz rule below selects, so the dark background stays on this widget
    // and does not spread to its children.
    conteudo->setObjectName(QStringLiteral("csRaiz"));
    conteudo->setAttribute(Qt::WA_StyledBackground);
    conteudo->setStyleSheet(QStringLiteral(
        "#csRaiz { background: " COR_FUNDO_CAMPO "; }"
        "QLabel { color: " COR_CINZA_300 "; font-size: 13px; background: transparent; }"
        "QCheckBox, QRadioButton { color: " COR_CINZA_200 "; font-size: 13px; spacing: 10px; min-height: 44px;"
        " background: transparent; }"
        "QCheckBox::indicator, QRadioButton::indicator { width: 20px; height: 20px; border: 2px solid " COR_CINZA_400
        "; background: " COR_CINZA_800 "; }"
        "QRadioButton::indicator { border-radius: 12px; }"
        "QCheckBox::indicator { border-radius: 4px; }"
        "QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: " COR_AMBAR
        "; border-color: " COR_AMBAR "; }"
        "QPushButton { background: " COR_CINZA_800 "; color: " COR_CINZA_100 "; border: 1px solid " COR_CINZA_700
        "; border-radius: 8px; padding: 0 18px; min-height: 44px; font-size: 14px; }"
        "QPushButton#primario { background: " COR_VERDE_BOTAO "; border-color: " COR_VERDE_BOTAO_REALCE
        "; font-weight: bold; }"
        "QPushButton#primario:pressed { background: " COR_VERDE_BOTAO_PREMIDO "; }"
        "QComboBox, QSpinBox, QDateEdit { " ESTILO_CAMPO " }"
        "QComboBox:disabled { color: " COR_CINZA_500 "; }"));
    *v = new QVBoxLayout(conteudo);
    (*v)->setContentsMargins(20, 14, 20, 14);
    (*v)->setSpacing(10);
    // Qt needs the layout in place before setWidget, otherwise widgets added later may not show.
    // The scroll area takes ownership of conteudo here.
    scroll->setWidget(conteudo);
    return scroll;
}

} // namespace

// The order of the construir calls is the order on the page from top to bottom. The constructor
// does not fill the list of counts; that happens when carregarInventariosFechados is called, for
// instance after a date change.
InventarioAnualWidget::InventarioAnualWidget(DatabaseManager *db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("inventarioAnual"));
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    // Section header: back button and title, as on the screen's other pages.
    const CabecalhoSecao cab = criarCabecalhoSecao(t("gestao.voltar"), t("invat.titulo"));
    QPushButton *voltarBotao = cab.botaoVoltar;
    raiz->addWidget(cab.barra);

    QVBoxLayout *v = nullptr;
    raiz->addWidget(areaConteudo(&v), 1);
    v->addWidget(rotulo(t("invat.intro"), "color: " COR_CINZA_400 "; font-size: 12px;"));
    construirData(v);
    construirFonte(v);
    construirOpcoes(v);
    construirBotoes(v);
    construirResultado(v);

    tabelaInventarios->setObjectName(QStringLiteral("tabelaInventarios"));
    connect(voltarBotao, &QPushButton::clicked, this, &InventarioAnualWidget::voltar);
    // Connected only now, so the initial values set while building do not start a reload against
    // half-built controls.
    connect(anoInventario, &QSpinBox::valueChanged, this, &InventarioAnualWidget::alterarAnoInventario);
    connect(dataReferencia, &QDateEdit::dateChanged, this, &InventarioAnualWidget::carregarInventariosFechados);
    // One connection covers both radio buttons: they exclude each other, so choosing the catalogue
    // switches this one off and hides the panel.
    connect(fonteInventario, &QRadioButton::toggled, painelInventarios, &QWidget::setVisible);
    connect(comboVersao, &QComboBox::currentIndexChanged, this, &InventarioAnualWidget::alterarVersaoInventario);
}

// Year and reference date.
void InventarioAnualWidget::construirData(QVBoxLayout *v)
{
    // The proposal: the year just ended until June, the current one from July.
    const QDate hoje = Relogio::hoje();
    // For example, on 30 June 2025 this gives 2024 and on 1 July 2025 it gives 2025; the reference
    // date starts at 31 December of that year.
    const int ano = hoje.month() >= 7 ? hoje.year() : hoje.year() - 1;
    auto *linhaData = new QHBoxLayout;
    anoInventario = new QSpinBox;
    anoInventario->setRange(2000, 2100);
    anoInventario->setValue(ano);
    instalarTecladoSpin(anoInventario, t("invat.ano"), this);
    dataReferencia = new QDateEdit;
    dataReferencia->setCalendarPopup(true);
    dataReferencia->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    dataReferencia->setDate(QDate(ano, 12, 31));
    linhaData->addWidget(new QLabel(t("invat.ano")));
    linhaData->addWidget(anoInventario);
    linhaData->addSpacing(16);
    linhaData->addWidget(new QLabel(t("invat.data_ref")));
    instalarTecladoDataHora(dataReferencia, t("invat.data_ref"), this);
    linhaData->addWidget(dataReferencia);
    linhaData->addStretch();
    v->addLayout(linhaData);
}

// Where the quantities come from: the catalogue, or closed counts with their list.
void InventarioAnualWidget::construirFonte(QVBoxLayout *v)
{
    v->addWidget(rotulo(t("invat.fonte"), ESTILO_TITULO));
    fonteCatalogo = new QRadioButton(t("invat.fonte_catalogo") + QStringLiteral(" — ") + t("invat.fonte_catalogo_d"));
    fonteInventario =
        new QRadioButton(t("invat.fonte_inventario") + QStringLiteral(" — ") + t("invat.fonte_inventario_d"));
    // The group makes the two sources mutually exclusive, so opcoesInventarioAnual can test
    // fonteInventario alone and treat the other case as the catalogue.
    auto *grupo = new QButtonGroup(this);
    grupo->addButton(fonteCatalogo);
    grupo->addButton(fonteInventario);
    fonteCatalogo->setChecked(true);
    v->addWidget(fonteCatalogo);
    v->addWidget(fonteInventario);

    painelInventarios = new QWidget;
    painelInventarios->setObjectName(QStringLiteral("painelInventarios"));
    painelInventarios->setStyleSheet(QStringLiteral("#painelInventarios { background: transparent; }"));
    auto *lp = new QVBoxLayout(painelInventarios);
    lp->setContentsMargins(24, 0, 0, 0);
    tabelaInventarios = tabelaLista({QString(), QStringLiteral("Nº"), t("invat.inv_fechado"), t("cs.armazem"),
                                     t("cs.linhas"), t("invat.obs")});
    // Column 5 holds the notes, the longest free text, so it takes the width left over by the
    // others.
    tabelaInventarios->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
    tabelaInventarios->setFixedHeight(170);
    completarCatalogo = new QCheckBox(t("invat.completar"));
    completarCatalogo->setChecked(true);
    recuarContagem = new QCheckBox(t("invat.recuar"));
    recuarContagem->setChecked(true);
    lp->addWidget(tabelaInventarios);
    lp->addWidget(completarCatalogo);
    lp->addWidget(recuarContagem);
    // Matches the catalogue being ticked above. The toggled signal fires only on a change, so it
    // would not set this first state.
    painelInventarios->setVisible(false);
    v->addWidget(painelInventarios);
}

// File version, cost and format, and the articles without stock control.
void InventarioAnualWidget::construirOpcoes(QVBoxLayout *v)
{
    v->addWidget(rotulo(t("invat.opcoes"), ESTILO_TITULO));
    auto *linhaOpcoes = new QHBoxLayout;
    comboVersao = new QComboBox;
    // The second argument is the code sent to the calculation, independent of the translated
    // label. The order matters too: alterarVersaoInventario recognises 2_01 by its index 1.
    comboVersao->addItem(t("invat.versao_102"), QStringLiteral("1_02"));
    comboVersao->addItem(t("invat.versao_201"), QStringLiteral("2_01"));
    comboCusto = new QComboBox;
    comboCusto->addItem(t("invat.custo_medio"), QStringLiteral("medio"));
    comboCusto->addItem(t("invat.custo_ultimo"), QStringLiteral("ultimo"));
    // The first version is selected at the start, and the cost choice is open only for the second.
    // The warning below starts hidden for the same reason.
    comboCusto->setEnabled(false);
    comboFormato = new QComboBox;
    comboFormato->addItem(QStringLiteral("XML"), QStringLiteral("xml"));
    comboFormato->addItem(QStringLiteral("CSV (;)"), QStringLiteral("csv"));
    linhaOpcoes->addWidget(new QLabel(t("invat.versao")));
    linhaOpcoes->addWidget(comboVersao);
    linhaOpcoes->addSpacing(12);
    linhaOpcoes->addWidget(new QLabel(t("invat.custo")));
    linhaOpcoes->addWidget(comboCusto);
    linhaOpcoes->addSpacing(12);
    linhaOpcoes->addWidget(new QLabel(t("invat.formato")));
    linhaOpcoes->addWidget(comboFormato);
    linhaOpcoes->addStretch();
    v->addLayout(linhaOpcoes);
    avisoVersao = rotulo(t("invat.aviso_201"), "color: " COR_AMBAR_CLARO "; font-size: 12px;");
    avisoVersao->setVisible(false);
    v->addWidget(avisoVersao);
    semControlo = new QCheckBox(t("invat.sem_controlo"));
    v->addWidget(semControlo);
}

// Preview, export and the file without stock.
void InventarioAnualWidget::construirBotoes(QVBoxLayout *v)
{
    auto *linhaBotoes = new QHBoxLayout;
    auto *preVer = new QPushButton(QStringLiteral("🔍 ") + t("invat.pre_visualizar"));
    auto *exportar = new QPushButton(QStringLiteral("⬇ ") + t("invat.exportar"));
    // This name picks up the green QPushButton#primario rule from the page's style sheet.
    exportar->setObjectName(QStringLiteral("primario"));
    auto *semStock = new QPushButton(t("invat.sem_existencias"));
    semStock->setObjectName(QStringLiteral("semExistencias"));
    linhaBotoes->addWidget(preVer);
    linhaBotoes->addWidget(exportar);
    linhaBotoes->addStretch();
    linhaBotoes->addWidget(semStock);
    v->addLayout(linhaBotoes);

    connect(preVer, &QPushButton::clicked, this, &InventarioAnualWidget::preVisualizarInventarioAnual);
    // The lambdas fix the argument. Connecting clicked directly would pass its own checked flag,
    // which is false for these buttons, as semExistencias.
    connect(exportar, &QPushButton::clicked, this, [this] { exportarInventarioAnual(false); });
    connect(semStock, &QPushButton::clicked, this, [this] { exportarInventarioAnual(true); });
}

// The summary, the warnings and the preview of a calculation.
void InventarioAnualWidget::construirResultado(QVBoxLayout *v)
{
    resumoInventario = rotulo(QString(), "color: " COR_CINZA_100 "; font-size: 13px; margin-top: 8px;");
    resumoInventario->setObjectName(QStringLiteral("resumoInventario"));
    v->addWidget(resumoInventario);
    avisosInventario = new QLabel;
    avisosInventario->setObjectName(QStringLiteral("avisosInventario"));
    avisosInventario->setTextFormat(Qt::PlainText);
    avisosInventario->setWordWrap(true);
    avisosInventario->setStyleSheet(QStringLiteral("QLabel { color: " COR_AMBAR_PALIDO "; background: " COR_AMBAR_NOITE
                                                   "; border: 1px solid " COR_AMBAR_BORDA
                                                   "; border-radius: 8px; padding: 8px 10px; font-size: 12px; }"));
    avisosInventario->setVisible(false);
    v->addWidget(avisosInventario);
    tabelaPreVisualizacao = tabelaLista({t("invat.col_cat"), t("invat.col_codigo"), t("invat.col_descricao"),
                                         QStringLiteral("EAN"), t("invat.col_qtd"), t("invat.col_un"),
                                         t("invat.col_valor"), t("invat.col_origem")});
    tabelaPreVisualizacao->setObjectName(QStringLiteral("tabelaPreVisualizacao"));
    tabelaPreVisualizacao->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    tabelaPreVisualizacao->setMinimumHeight(260);
    tabelaPreVisualizacao->setVisible(false);
    // While the preview is visible it takes ten parts of the spare height against one for the
    // stretch at the end. While it is hidden, the stretch takes the space and keeps the controls
    // at the top.
    v->addWidget(tabelaPreVisualizacao, 10);
    v->addWidget(rotulo(t("invat.envio"), "color: " COR_CINZA_500 "; font-size: 12px;"));
    v->addStretch(1);
}

// Moves the reference date to 31 December of the new year, replacing a date chosen by hand: with
// 30/06/2024 set, going to 2025 gives 31/12/2025. If the date is already there, setDate would emit
// nothing, so the list is reloaded directly.
void InventarioAnualWidget::alterarAnoInventario(int ano)
{
    const QDate fim(ano, 12, 31);
    if (dataReferencia->date() != fim)
        dataReferencia->setDate(fim); // reloads the counts through dateChanged
    else
        carregarInventariosFechados();
}

// Index 1 is the 2_01 item. Disabling the cost box does not clear it: its current value still goes
// into the options map with the first version.
void InventarioAnualWidget::alterarVersaoInventario(int indice)
{
    comboCusto->setEnabled(indice == 1);
    avisoVersao->setVisible(indice == 1);
}

// Rebuilds the list of closed counts for the reference date. The ticked ids are collected first,
// because filling the table replaces the items that hold them, and are then applied to the rows
// that are still listed.
void InventarioAnualWidget::carregarInventariosFechados()
{
    if (!m_db || !tabelaInventarios)
        return;
    QSet<qint64> marcados;
    for (int r = 0; r < tabelaInventarios->rowCount(); ++r) {
        // The message row of an empty list has no item in column 0, so item returns null there and
        // the test below skips it.
        const QTableWidgetItem *it = tabelaInventarios->item(r, 0);
        if (it && it->checkState() == Qt::Checked)
            marcados.insert(it->data(Qt::UserRole).toLongLong());
    }
    const QVariantList lista =
        m_db->inventarioAnualInventariosQml(dataReferencia->date().toString(QStringLiteral("yyyy-MM-dd")));
    // An earlier empty list leaves row 0 with columns 1 to 5 merged; without this the first count
    // would show only its reference.
    tabelaInventarios->clearSpans();
    tabelaInventarios->setRowCount(int(lista.size()));
    for (int r = 0; r < lista.size(); ++r) {
        const QVariantMap e = lista.at(r).toMap();
        const qint64 id = e.value(QStringLiteral("id")).toLongLong();
        auto *marca = new QTableWidgetItem;
        // Leaves out the editable and selectable flags, so the cell can only be ticked or
        // unticked.
        marca->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        marca->setData(Qt::UserRole, id);
        // Suggestions apply only when nothing was ticked before. With 3 and 5 ticked and a new
        // list of 5 and 7, only 5 stays ticked, even if 7 is suggested. Unticking everything and
        // changing the date brings the suggestions back.
        const bool ticado = marcados.isEmpty() ? e.value(QStringLiteral("sugerido")).toBool() : marcados.contains(id);
        marca->setCheckState(ticado ? Qt::Checked : Qt::Unchecked);
        tabelaInventarios->setItem(r, 0, marca);
        const QString fechado = e.value(QStringLiteral("fechado")).toString();
        tabelaInventarios->setItem(r, 1, celula(e.value(QStringLiteral("ref")).toString()));
        // The time is cut by position: characters 11 to 15 of "2025-12-31 18:45:00" are "18:45". A
        // text holding only a date gives an empty time.
        tabelaInventarios->setItem(r, 2, celula(textoData(fechado) + QLatin1Char(' ') + fechado.mid(11, 5)));
        tabelaInventarios->setItem(r, 3, celula(e.value(QStringLiteral("armazem")).toString()));
        tabelaInventarios->setItem(r, 4, celula(QString::number(e.value(QStringLiteral("linhas")).toInt()), true));
        tabelaInventarios->setItem(r, 5, celula(e.value(QStringLiteral("obs")).toString()));
    }
    if (lista.isEmpty()) {
        // One row carries the message. Column 0 is left without an item on purpose, so the row
        // offers no tick box and never counts as a chosen inventory.
        tabelaInventarios->setRowCount(1);
        auto *vazio = celula(t("invat.sem_inventarios"));
        vazio->setForeground(QColor(QStringLiteral(COR_CINZA_400)));
        vazio->setFlags(Qt::ItemIsEnabled);
        tabelaInventarios->setItem(0, 1, vazio);
        // Row 0, from column 1, one row high and five columns wide: the message covers everything
        // but the tick column.
        tabelaInventarios->setSpan(0, 1, 1, 5);
    }
}

// Takes a snapshot of the controls as plain values, so the calculation does not need to touch
// widgets from another thread. The ticked ids are sent even when the catalogue is the source; the
// fonte key tells the two cases apart. Dates go as yyyy-MM-dd, whatever the display format.
QVariantMap InventarioAnualWidget::opcoesInventarioAnual() const
{
    QVariantList ids;
    for (int r = 0; r < tabelaInventarios->rowCount(); ++r) {
        const QTableWidgetItem *it = tabelaInventarios->item(r, 0);
        if (it && it->checkState() == Qt::Checked)
            ids.append(it->data(Qt::UserRole).toLongLong());
    }
    return {{QStringLiteral("ano"), anoInventario->value()},
            {QStringLiteral("data_ref"), dataReferencia->date().toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("fonte"), fonteInventario->isChecked() ? QStringLiteral("inventario")
                                                                   : QStringLiteral("catalogo")},
            {QStringLiteral("inventarios"), ids},
            {QStringLiteral("completar"), completarCatalogo->isChecked()},
            {QStringLiteral("recuar"), recuarContagem->isChecked()},
            {QStringLiteral("sem_controlo"), semControlo->isChecked()},
            {QStringLiteral("versao"), comboVersao->currentData().toString()},
            {QStringLiteral("custo"), comboCusto->currentData().toString()},
            {QStringLiteral("formato"), comboFormato->currentData().toString()}};
}

// The calculation (or the file, when ficheiro) off the GUI thread, on a
// read-only connection of its own, with the progress dialog.
QVariantMap InventarioAnualWidget::calcularEmFundo(const QVariantMap &opcoes, bool ficheiro)
{
    // Built here from the options before the work starts. It dereferences m_db, so callers must
    // have checked it for null. The lambda captures calculo, progresso and r by reference, and r
    // is read right after ler, so the work has to be finished when ler returns.
    const CalculoInventarioAnual calculo(*m_db, opcoes);
    Progresso progresso;
    QVariantMap r;
    TrabalhoEmFundo::ler(this, t("invat.titulo"), progresso, m_db->ligacao(), [&](const QSqlDatabase &bd) {
        r = ficheiro ? calculo.gerarFicheiro(bd, &progresso) : calculo.calcular(bd, &progresso);
    });
    // A cancel that arrives after the work succeeded is ignored and the result kept. Otherwise
    // whatever r holds, possibly nothing, is replaced by a map that carries both the cancelado
    // mark, for the export, and an error text, for the preview.
    if (progresso.cancelado() && !r.value(QStringLiteral("ok")).toBool())
        r = {{QStringLiteral("ok"), false}, {QStringLiteral("cancelado"), true},
             {QStringLiteral("erro"), t("progresso.cancelado")}};
    return r;
}

// Passing false asks for the calculation alone, with no file. A cancelled run comes back with ok
// false, so it is shown like an error in the summary.
void InventarioAnualWidget::preVisualizarInventarioAnual()
{
    if (!m_db)
        return;
    mostrarResultado(calcularEmFundo(opcoesInventarioAnual(), false));
}

// Shows a result from either the preview or a finished export, as both carry the same keys. On
// failure the warnings and table of the previous run are hidden, so old figures do not stand
// beside the new error.
void InventarioAnualWidget::mostrarResultado(const QVariantMap &r)
{
    if (!r.value(QStringLiteral("ok")).toBool()) {
        resumoInventario->setText(QStringLiteral("❌ ") + r.value(QStringLiteral("erro")).toString());
        avisosInventario->setVisible(false);
        tabelaPreVisualizacao->setVisible(false);
        return;
    }
    const QVariantMap resumo = r.value(QStringLiteral("resumo")).toMap();
    const bool valorizado = r.value(QStringLiteral("valorizado")).toBool();
    QString texto = t("invat.resumo", {{QStringLiteral("data"), textoData(r.value(QStringLiteral("data_ref")).toString())},
                                       {QStringLiteral("n"), resumo.value(QStringLiteral("artigos"))}});
    QStringList cats;
    // Each category becomes "name: count", so A with 12 and B with 3 add "  (A: 12 · B: 3)" to the
    // summary; with no categories the brackets are left out.
    for (const QVariant &c : resumo.value(QStringLiteral("por_cat")).toList())
        cats << QStringLiteral("%1: %2").arg(c.toMap().value(QStringLiteral("c")).toString())
                    .arg(c.toMap().value(QStringLiteral("n")).toInt());
    if (!cats.isEmpty())
        texto += QStringLiteral("  (") + cats.join(QStringLiteral(" · ")) + QLatin1Char(')');
    // The total appears only for a valued result, the same condition that shows the value column
    // below.
    if (valorizado)
        texto += QStringLiteral("  —  ") + t("invat.col_valor") + QStringLiteral(": ")
                 + AppFiscal::fmtMoeda(resumo.value(QStringLiteral("valor")).toDouble());
    texto += QLatin1Char('\n') + t("invat.armazens") + QLatin1Char(' ')
             + r.value(QStringLiteral("armazens")).toStringList().join(QStringLiteral(", "));
    resumoInventario->setText(texto);

    const QStringList avisos = r.value(QStringLiteral("avisos")).toStringList();
    // The first sign is added by hand because join only puts text between entries. With no
    // warnings a lone sign would remain, which is why the label is hidden then.
    avisosInventario->setText(QStringLiteral("⚠ ") + avisos.join(QStringLiteral("\n⚠ ")));
    avisosInventario->setVisible(!avisos.isEmpty());

    const QVariantList linhas = r.value(QStringLiteral("linhas")).toList();
    // Columns are hidden rather than removed, so the fixed indexes used below stay valid. Both are
    // set on each call because the previous result may have had another version or source.
    tabelaPreVisualizacao->setColumnHidden(6, !valorizado);
    tabelaPreVisualizacao->setColumnHidden(7, r.value(QStringLiteral("fonte")).toString() != QLatin1String("inventario"));
    tabelaPreVisualizacao->setRowCount(int(linhas.size()));
    // Each pass sets all eight cells, so a row reused from an earlier preview keeps no old text.
    for (int i = 0; i < linhas.size(); ++i) {
        const QVariantMap l = linhas.at(i).toMap();
        QString descricao = l.value(QStringLiteral("descricao")).toString();
        if (l.value(QStringLiteral("desactivo")).toBool())
            descricao += QStringLiteral("  (") + t("invat.inativo") + QLatin1Char(')');
        const QString numero = l.value(QStringLiteral("numero")).toString();
        tabelaPreVisualizacao->setItem(i, 0, celula(l.value(QStringLiteral("categoria")).toString()));
        tabelaPreVisualizacao->setItem(i, 1, celula(l.value(QStringLiteral("codigo")).toString()));
        tabelaPreVisualizacao->setItem(i, 2, celula(descricao));
        // The number is shown only when it differs from the article's code: with both equal to
        // "123" the cell shows a dash.
        tabelaPreVisualizacao->setItem(
            i, 3, celula(numero == l.value(QStringLiteral("code")).toString() ? QStringLiteral("—") : numero));
        tabelaPreVisualizacao->setItem(
            i, 4, celula(textoQuantidade(l.value(QStringLiteral("qtd")).toDouble(), QLatin1Char(',')), true));
        tabelaPreVisualizacao->setItem(i, 5, celula(l.value(QStringLiteral("unidade")).toString()));
        tabelaPreVisualizacao->setItem(
            i, 6, celula(valorizado ? AppFiscal::fmtMoeda(l.value(QStringLiteral("valor")).toDouble()) : QString(), true));
        tabelaPreVisualizacao->setItem(
            i, 7, celula(l.value(QStringLiteral("origem")).toString() == QLatin1String("inventario")
                             ? t("invat.origem_contado")
                             : t("invat.origem_catalogo")));
    }
    tabelaPreVisualizacao->setVisible(true);
}

// Generates the file in memory, then asks where to save it, writes it and reports. Nothing reaches
// the chosen path until the calculation has succeeded, and leaving the file dialog discards the
// generated bytes. With semExistencias the user must first confirm a file that declares no stock.
void InventarioAnualWidget::exportarInventarioAnual(bool semExistencias)
{
    if (!m_db)
        return;
    QVariantMap opcoes = opcoesInventarioAnual();
    if (semExistencias) {
        if (!I18n::perguntarSimNao(this, t("invat.titulo"), t("invat.sem_existencias_conf"), false))
            return;
        // These two inserts work on the local copy of the options: the file without stock is XML
        // even when CSV is selected, and the format box keeps its choice.
        opcoes.insert(QStringLiteral("sem_existencias"), true);
        opcoes.insert(QStringLiteral("formato"), QStringLiteral("xml"));
    }
    const QVariantMap r = calcularEmFundo(opcoes, true);
    // Tested before ok, because a cancelled result also has ok false and would otherwise be
    // reported as a failure.
    if (r.value(QStringLiteral("cancelado")).toBool()) {
        I18n::informar(this, t("invat.titulo"), t("progresso.cancelado_ficheiro"));
        return;
    }
    if (!r.value(QStringLiteral("ok")).toBool()) {
        I18n::avisar(this, t("invat.titulo"), r.value(QStringLiteral("erro")).toString());
        return;
    }
    // The proposed name comes from the result, and its ending picks the dialog's filter, so the
    // filter follows the format actually generated rather than the state of the combo box.
    const QString nome = r.value(QStringLiteral("nome")).toString();
    const QString caminho = EscolhaFicheiro::escolherGravar(
        this, t("invat.gravar_titulo"),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(nome),
        nome.endsWith(QLatin1String(".csv")) ? QStringLiteral("CSV (*.csv)") : QStringLiteral("XML (*.xml)"),
        QStringLiteral("inventarioGravar"));
    if (caminho.isEmpty())
        return;
    QString erro;
    // The writer fills erro with the text to show. Returning here keeps the success message from
    // appearing for a file that was not written.
    if (!gravarFicheiroUtilizador(caminho, r.value(QStringLiteral("dados")).toByteArray(), erro)) {
        I18n::avisar(this, t("invat.titulo"), erro);
        return;
    }
    const QStringList avisos = r.value(QStringLiteral("avisos")).toStringList();
    QString texto = t("invat.ok", {{QStringLiteral("caminho"), QDir::toNativeSeparators(caminho)},
                                   {QStringLiteral("n"), r.value(QStringLiteral("linhas")).toList().size()}});
    if (!avisos.isEmpty())
        texto += QStringLiteral("\n\n") + t("invat.avisos") + QStringLiteral("\n• ") + avisos.join(QStringLiteral("\n• "));
    // Warnings from the calculation do not stop the export; they are listed under the success text
    // and turn the icon into a warning.
    QMessageBox caixa(avisos.isEmpty() ? QMessageBox::Information : QMessageBox::Warning, t("invat.titulo"), texto,
                      QMessageBox::Ok, this);
    // The text holds a path and warnings, so it is kept as plain text and not scanned for markup.
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
    // The writer's result holds the calculation: the preview shows it as is.
    if (!semExistencias)
        mostrarResultado(r);
}
