/*
 * Builds the shelf-label screen and keeps its print list. The list lives twice: lista holds id and
 * copies and is what gets printed, while the table's model holds the rows shown for the same ids.
 * An edit therefore changes both and then refreshes the title, and the warning too when rows come
 * or go. The constructor creates the widgets and ends with atualizar(), which loads the templates,
 * applies the chosen one's options and fills the table. A change of template or output goes
 * through atualizarOpcoesModelo(), which decides what can be chosen and which panel shows.
 */
#include "ui/etiquetas/EtiquetasWidget.h"

#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/etiquetas/DelegadoListaEtiquetas.h"
#include "ui/etiquetas/EtiquetasComum.h"
#include "ui/etiquetas/ModeloListaEtiquetas.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/NumericKeypadDialog.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One literal, joined by the preprocessor: the COR_ names must be macros that expand to string
// literals, not variables. The # selectors match object names set in the code (etqRaiz, transp,
// caixa, tit, primario), so renaming an object there silently drops its look.
const char *const ESTILO =
    "QWidget#etqRaiz, QDialog { background: " COR_FUNDO_CAMPO "; }"
    "QLabel { color: " COR_CINZA_300 "; background: transparent; }"
    "QLineEdit, QComboBox, QSpinBox {"
    " background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px;"
    " color: " COR_CINZA_100 "; padding: 6px 8px; font-size: 13px; }"
    "QLineEdit:focus, QComboBox:focus, QSpinBox:focus { border-color: " COR_AMBAR "; }"
    "QComboBox QAbstractItemView { background: " COR_CINZA_800 "; color: " COR_CINZA_100
    "; selection-background-color: " COR_AZUL_SELECAO "; }"
    "QCheckBox { color: " COR_CINZA_200 "; font-size: 13px; spacing: 8px; background: transparent; }"
    "QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid " COR_CINZA_400
    "; border-radius: 3px; background: " COR_FUNDO_CAMPO "; }"
    "QCheckBox::indicator:checked { background: " COR_AMBAR "; border-color: " COR_AMBAR "; }"
    "QWidget#transp { background: transparent; }"
    "QTableView { background: " COR_FUNDO_CABECALHO "; color: " COR_CINZA_200 "; gridline-color: " COR_CINZA_800
    "; border: 1px solid " COR_CINZA_700 "; font-size: 13px; }"
    "QTableView::item:selected { background: " COR_AZUL_SELECAO "; color: " COR_BRANCO "; }"
    "QHeaderView::section { background: " COR_CINZA_800 "; color: " COR_CINZA_400
    "; border: none; padding: 6px; font-size: 11px; }"
    "QListWidget { background: " COR_FUNDO_CABECALHO "; border: 1px solid " COR_CINZA_700
    "; border-radius: 6px; color: " COR_CINZA_200 "; font-size: 13px; }"
    "QListWidget::item { padding: 7px 8px; border-bottom: 1px solid " COR_CINZA_800 "; }"
    "QListWidget::item:selected, QListWidget::item:hover { background: " COR_AZUL_SELECAO "; color: " COR_BRANCO "; }"
    "QListWidget::indicator { width: 16px; height: 16px; border: 1px solid " COR_CINZA_400
    "; border-radius: 3px; background: " COR_FUNDO_CAMPO "; }"
    "QListWidget::indicator:checked { background: " COR_AMBAR "; border-color: " COR_AMBAR "; }"
    "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_200
    "; border-radius: 8px; padding: 8px 14px; font-size: 13px; }"
    "QPushButton:hover { background: " COR_CINZA_700 "; border-color: " COR_AMBAR "; }"
    "QPushButton:disabled { color: " COR_CINZA_600 "; border-color: " COR_CINZA_800 "; }"
    "QPushButton#primario { background: " COR_VERDE_BOTAO_REALCE "; border: none; color: " COR_BRANCO
    "; font-weight: bold; }"
    "QPushButton#primario:hover { background: " COR_VERDE_BOTAO "; }"
    "QWidget#caixa { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 10px; }"
    "QLabel#tit { color: " COR_CINZA_100 "; font-weight: bold; font-size: 14px; }";

// Declarations without a selector, because this text is set directly on a single label and not on
// a parent widget.
const char *const ESTILO_DICA = "color: " COR_CINZA_500 "; font-size: 11px;";

// A card and the layout its content goes into. The widget has no parent yet; the layout it is
// added to gives it one, and with it an owner.
struct Caixa {
    QWidget *w;
    QVBoxLayout *v;
};

// Makes an empty card whose first row is its title. The title label is named "tit" both for the
// style sheet and so that construirLista() can find it again and change its text later.
Caixa criarCaixa(const QString &titulo)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("caixa"));
    w->setAttribute(Qt::WA_StyledBackground, true);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(8);
    auto *t = new QLabel(titulo);
    t->setObjectName(QStringLiteral("tit"));
    // Titles are shown literally, so a < or & in a translated text is not read as markup.
    t->setTextFormat(Qt::PlainText);
    v->addWidget(t);
    return {w, v};
}

// The print list's table: its columns sized once, from their headers and
// the widest text each is made for (an 8-character code, a price in the
// tens of thousands), never from the rows; the designation takes the rest,
// on two lines when it must (a longer code or designation is elided).
QTableView *novaTabelaLista(ModeloListaEtiquetas *modelo, QWidget *pai)
{
    auto *tabela = new QTableView(pai);
    tabela->setObjectName(QStringLiteral("tabela"));
    // Set before the columns are sized: a header has no sections to size until the model gives it
    // columns.
    tabela->setModel(modelo);
    // A view does not own its delegate, so the table is also made its parent and deletes it.
    tabela->setItemDelegate(new DelegadoListaEtiquetas(tabela));
    tabela->verticalHeader()->setVisible(false);
    tabela->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The copies and remove cells are tapped: a row a finger's height.
    tabela->verticalHeader()->setDefaultSectionSize(48);
    // Nothing is edited in place. Taps reach the screen as signals of the delegate, which change
    // lista and the model together.
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionMode(QAbstractItemView::NoSelection);
    tabela->setWordWrap(true);
    tabela->setTextElideMode(Qt::ElideRight);
    // The 13 and 11 pixels repeat the font sizes that ESTILO gives to QTableView and to
    // QHeaderView::section. The widths are measured with them, so a size changed there must be
    // changed here too or texts will be cut.
    QFont letra = tabela->font();
    letra.setPixelSize(13);
    const QFontMetrics fm(letra);
    QFont letraCabecalho = letra;
    letraCabecalho.setPixelSize(11);
    const QFontMetrics fmCabecalho(letraCabecalho);
    // The wider of the sample text and the column's header, each measured in its own font, plus 20
    // pixels of margin. For example, a sample of 60 pixels under a header of 75 gives a column of
    // 95.
    const auto largura = [&](int coluna, const QString &maisLargo) {
        return std::max(fm.horizontalAdvance(maisLargo),
                        fmCabecalho.horizontalAdvance(modelo->headerData(coluna, Qt::Horizontal).toString()))
               + 20;
    };
    const QString preco = QStringLiteral("€99999,99");
    // Indexed by column number, so the entries must stand in the model's column order. The 0 holds
    // the designation's place and is not used, as the loop below stretches that column; the last
    // entry equals the row height, which makes its cell square.
    const int larguras[ModeloListaEtiquetas::NColunas] = {
        largura(ModeloListaEtiquetas::ColCodigo, QStringLiteral("00000000")), 0,
        largura(ModeloListaEtiquetas::ColPreco, preco),
        largura(ModeloListaEtiquetas::ColPu, preco + QStringLiteral("/kg")),
        largura(ModeloListaEtiquetas::ColCopias, QStringLiteral("−  999  +")), 48};
    QHeaderView *h = tabela->horizontalHeader();
    for (int c = 0; c < ModeloListaEtiquetas::NColunas; ++c) {
        if (c == ModeloListaEtiquetas::ColDesignacao) {
            h->setSectionResizeMode(c, QHeaderView::Stretch);
            continue;
        }
        h->setSectionResizeMode(c, QHeaderView::Fixed);
        h->resizeSection(c, larguras[c]);
    }
    return tabela;
}

// A wrapped hint line in the small grey style. It has no parent until the caller adds it to a
// layout.
QLabel *dica(const QString &texto)
{
    auto *l = new QLabel(texto);
    l->setWordWrap(true);
    l->setStyleSheet(QLatin1String(ESTILO_DICA));
    return l;
}

} // namespace

// Hands the file's literal to the family dialog; it lives as long as the program and must not be
// freed. Callers wrap it in QLatin1String, which reads one byte as one character, so the text has
// to stay plain ASCII.
const char *estiloEtiquetas() { return ESTILO; }
const char *estiloDicaEtiquetas() { return ESTILO_DICA; }

// Builds the left side (adding articles, print list) and the right side (template, output,
// options, print button). A null db is accepted: the saved settings are then not read and
// atualizar() returns at once, leaving the template box empty.
EtiquetasWidget::EtiquetasWidget(DatabaseManager *db_, QWidget *parent) : QWidget(parent), db(db_)
{
    setObjectName(QStringLiteral("etqRaiz"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the #etqRaiz rule would have no effect.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QLatin1String(ESTILO));

    auto *raiz = new QHBoxLayout(this);
    raiz->setContentsMargins(20, 14, 20, 14);
    raiz->setSpacing(16);
    auto *esquerda = new QVBoxLayout;
    esquerda->setSpacing(12);
    // The left side gets 3 parts of the width and the print card, added at the end, gets 2.
    raiz->addLayout(esquerda, 3);

    // adding articles
    Caixa adicionar = criarCaixa(QStringLiteral("➕ ") + I18n::t(QStringLiteral("etq.adicionar")));
    auto *linhaCodigo = new QHBoxLayout;
    editCodigo = new QLineEdit;
    editCodigo->setObjectName(QStringLiteral("editCodigo"));
    editCodigo->setPlaceholderText(QStringLiteral("▌▌▌ ") + I18n::t(QStringLiteral("etq.leitor")));
    auto *botaoCodigo = new QPushButton(I18n::t(QStringLiteral("etq.adicionar_codigo")));
    linhaCodigo->addWidget(editCodigo, 1);
    linhaCodigo->addWidget(botaoCodigo);
    adicionar.v->addLayout(linhaCodigo);
    // Enter, the on-screen keyboard's callback and the button share one method. It empties the
    // field as soon as it has read the code, so a second call for the same entry finds no text and
    // returns.
    connect(editCodigo, &QLineEdit::returnPressed, this, &EtiquetasWidget::adicionarPorCodigo);
    instalarTecladoAlfanumerico(editCodigo, I18n::t(QStringLiteral("etq.leitor")), this, 0,
                                [this] { adicionarPorCodigo(); });
    connect(botaoCodigo, &QPushButton::clicked, this, &EtiquetasWidget::adicionarPorCodigo);

    editPesquisa = new QLineEdit;
    editPesquisa->setObjectName(QStringLiteral("editPesquisa"));
    editPesquisa->setPlaceholderText(QStringLiteral("🔍 ") + I18n::t(QStringLiteral("etq.pesquisar")));
    editPesquisa->setClearButtonEnabled(true);
    instalarTecladoAlfanumerico(editPesquisa, I18n::t(QStringLiteral("etq.pesquisar")), this, 60);
    adicionar.v->addWidget(editPesquisa);
    temporizadorPesquisa = new QTimer(this);
    temporizadorPesquisa->setSingleShot(true);
    temporizadorPesquisa->setInterval(250);
    // Each keystroke restarts the 250 ms timer, so the database is searched once typing pauses:
    // five letters typed 100 ms apart give one search, 250 ms after the last. The overload without
    // arguments is picked so that the signal's text is dropped and the set interval kept.
    connect(editPesquisa, &QLineEdit::textChanged, temporizadorPesquisa, qOverload<>(&QTimer::start));
    connect(temporizadorPesquisa, &QTimer::timeout, this, [this]() { pesquisar(editPesquisa->text()); });

    listaResultados = new QListWidget;
    listaResultados->setObjectName(QStringLiteral("listaResultados"));
    listaResultados->setMaximumHeight(180);
    listaResultados->hide();
    adicionar.v->addWidget(listaResultados);
    // A click takes the ids stored in the row, be it a single result or the row that adds them
    // all.
    connect(listaResultados, &QListWidget::itemClicked, this, &EtiquetasWidget::adicionarResultado);

    auto *linhaBotoes = new QHBoxLayout;
    auto *botaoFamilia = new QPushButton(QStringLiteral("📁 ") + I18n::t(QStringLiteral("etq.por_familia")));
    auto *botaoPreco = new QPushButton(QStringLiteral("💶 ") + I18n::t(QStringLiteral("etq.preco_alterado")));
    chkIncluirNunca = new QCheckBox(I18n::t(QStringLiteral("etq.incluir_nunca")));
    chkIncluirNunca->setObjectName(QStringLiteral("chkIncluirNunca"));
    linhaBotoes->addWidget(botaoFamilia);
    linhaBotoes->addWidget(botaoPreco);
    linhaBotoes->addWidget(chkIncluirNunca);
    linhaBotoes->addStretch();
    adicionar.v->addLayout(linhaBotoes);
    connect(botaoFamilia, &QPushButton::clicked, this, &EtiquetasWidget::adicionarPorFamilia);
    connect(botaoPreco, &QPushButton::clicked, this, &EtiquetasWidget::adicionarPrecoAlterado);
    // Only as high as its contents, whether the results are shown or not.
    adicionar.w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    esquerda->addWidget(adicionar.w, 0);

    // the print list
    esquerda->addWidget(construirLista(), 1);

    // printing
    Caixa impressao = criarCaixa(QStringLiteral("🖨️ ") + I18n::t(QStringLiteral("etq.imprimir")));
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    comboModelo = new QComboBox;
    comboModelo->setObjectName(QStringLiteral("comboModelo"));
    comboSaida = new QComboBox;
    comboSaida->setObjectName(QStringLiteral("comboSaida"));
    // The first string of each pair is stored as the item's data, and imprimir() and
    // atualizarOpcoesModelo() compare against it, so it is not translated. The screen preview must
    // stay first: atualizarOpcoesModelo() falls back to index 0.
    const QList<QPair<const char *, const char *>> saidas = {{"ecra", "etq.saida_ecra"},
                                                             {"impressora", "etq.saida_impressora"},
                                                             {"pdf", "etq.saida_pdf_ficheiro"},
                                                             {"zpl", "etq.saida_zpl"},
                                                             {"tspl", "etq.saida_tspl"}};
    for (const auto &[codigo, chave] : saidas)
        comboSaida->addItem(PrinterManager::textoImpressao(QLatin1String(chave)), QLatin1String(codigo));
    form->addRow(I18n::t(QStringLiteral("etq.modelo")), comboModelo);
    form->addRow(I18n::t(QStringLiteral("etq.saida")), comboSaida);
    impressao.v->addLayout(form);
    connect(comboModelo, &QComboBox::currentIndexChanged, this, &EtiquetasWidget::atualizarOpcoesModelo);
    connect(comboSaida, &QComboBox::currentIndexChanged, this, &EtiquetasWidget::atualizarOpcoesModelo);

    painelTermica = new QWidget;
    painelTermica->setObjectName(QStringLiteral("transp"));
    auto *formTermica = new QFormLayout(painelTermica);
    formTermica->setContentsMargins(0, 0, 0, 0);
    // The destination last saved in the settings, or an empty field when there is no database.
    editDestino = new QLineEdit(db ? db->configStr(QStringLiteral("etiquetas_destino")) : QString());
    editDestino->setObjectName(QStringLiteral("editDestino"));
    editDestino->setPlaceholderText(QStringLiteral("192.168.1.50:9100 · COM3 · Zebra ZD220"));
    instalarTecladoAlfanumerico(editDestino, I18n::t(QStringLiteral("etq.destino")), this, 256);
    comboDpi = new QComboBox;
    comboDpi->setObjectName(QStringLiteral("comboDpi"));
    // The number is the item's data and is what imprimir() passes on; the text is for display.
    comboDpi->addItem(QStringLiteral("203 dpi"), 203);
    comboDpi->addItem(QStringLiteral("300 dpi"), 300);
    // The second entry is 300 dpi. Any other saved value, or none, leaves the first one, 203.
    if (db && db->configStr(QStringLiteral("etiquetas_dpi")) == QLatin1String("300"))
        comboDpi->setCurrentIndex(1);
    formTermica->addRow(I18n::t(QStringLiteral("etq.destino")), editDestino);
    formTermica->addRow(I18n::t(QStringLiteral("etq.dpi")), comboDpi);
    formTermica->addRow(dica(PrinterManager::textoImpressao(QStringLiteral("etq.destino_dica"))));
    impressao.v->addWidget(painelTermica);
    // The last thermal language; the output rule returns it to the screen
    // preview until a roll template is chosen.
    if (db && db->configStr(QStringLiteral("etiquetas_lingua")) == QLatin1String("tspl"))
        comboSaida->setCurrentIndex(comboSaida->findData(QStringLiteral("tspl")));

    painelInicio = new QWidget;
    painelInicio->setObjectName(QStringLiteral("transp"));
    auto *formInicio = new QFormLayout(painelInicio);
    formInicio->setContentsMargins(0, 0, 0, 0);
    spinInicio = new QSpinBox;
    spinInicio->setObjectName(QStringLiteral("spinInicio"));
    // One position until a template is known; atualizarOpcoesModelo() widens the range to the
    // labels on its sheet.
    spinInicio->setRange(1, 1);
    instalarTecladoSpin(spinInicio, I18n::t(QStringLiteral("etq.inicio")), this);
    formInicio->addRow(I18n::t(QStringLiteral("etq.inicio")), spinInicio);
    impressao.v->addWidget(painelInicio);

    chkBarcode = new QCheckBox(I18n::t(QStringLiteral("etq.mostrar_barcode")));
    chkBarcode->setObjectName(QStringLiteral("chkBarcode"));
    // A starting value only: atualizarOpcoesModelo() overwrites this tick from the chosen
    // template.
    chkBarcode->setChecked(true);
    chkLoja = new QCheckBox(I18n::t(QStringLiteral("etq.mostrar_loja")));
    chkLoja->setObjectName(QStringLiteral("chkLoja"));
    chkMarcar = new QCheckBox(I18n::t(QStringLiteral("etq.marcar")));
    chkMarcar->setObjectName(QStringLiteral("chkMarcar"));
    chkMarcar->setChecked(true);
    impressao.v->addWidget(chkBarcode);
    impressao.v->addWidget(chkLoja);
    impressao.v->addWidget(chkMarcar);
    auto *botaoImprimir = new QPushButton(QStringLiteral("🖨️ ") + I18n::t(QStringLiteral("etq.gerar")));
    botaoImprimir->setObjectName(QStringLiteral("primario"));
    botaoImprimir->setMinimumHeight(44);
    impressao.v->addWidget(botaoImprimir);
    connect(botaoImprimir, &QPushButton::clicked, this, &EtiquetasWidget::imprimir);
    impressao.v->addWidget(dica(I18n::t(QStringLiteral("etq.ajuda_tarveloapp"))));
    impressao.v->addStretch();
    raiz->addWidget(impressao.w, 2);

    // Must stay last, since it uses the combo boxes, both panels, the list's model and its labels.
    atualizar();
}

// Builds the print list's card and creates modelo, tabela and the two labels that
// atualizarTitulo() and mostrarAviso() write to.
QWidget *EtiquetasWidget::construirLista()
{
    // The title is left empty because it carries the counts, which atualizarTitulo() fills in.
    Caixa listaCaixa = criarCaixa(QString());
    lblTituloLista = listaCaixa.w->findChild<QLabel *>(QStringLiteral("tit"));
    lblAviso = new QLabel;
    lblAviso->setObjectName(QStringLiteral("lblAviso"));
    lblAviso->setWordWrap(true);
    lblAviso->setTextFormat(Qt::PlainText);
    lblAviso->setStyleSheet(QStringLiteral("color: " COR_AMBAR_CLARO "; font-size: 12px;"));
    listaCaixa.v->addWidget(lblAviso);
    // Created before the table, whose helper needs the model to read headers and column count.
    modelo = new ModeloListaEtiquetas(this);
    tabela = novaTabelaLista(modelo, this);
    // The cast is unchecked and relies on novaTabelaLista() installing exactly this type of
    // delegate. Whoever changes the delegate there must change this line as well.
    auto *delegado = static_cast<DelegadoListaEtiquetas *>(tabela->itemDelegate());
    // After the tap has been handled: the row may go, the keypad opens.
    connect(delegado, &DelegadoListaEtiquetas::copiasPedidas, this, &EtiquetasWidget::pedirCopias,
            Qt::QueuedConnection);
    connect(
        delegado, &DelegadoListaEtiquetas::removerPedido, this,
        [this](int linha) { removerArtigo(modelo->idDe(linha)); }, Qt::QueuedConnection);
    listaCaixa.v->addWidget(tabela, 1);
    auto *linhaLimpar = new QHBoxLayout;
    auto *botaoLimpar = new QPushButton(I18n::t(QStringLiteral("etq.limpar")));
    linhaLimpar->addWidget(botaoLimpar);
    linhaLimpar->addStretch();
    listaCaixa.v->addLayout(linhaLimpar);
    connect(botaoLimpar, &QPushButton::clicked, this, &EtiquetasWidget::limparLista);
    return listaCaixa.w;
}

// Refills the template box and redraws the table from the database. Called by the constructor, and
// again whenever the templates or article data may have changed; the entries in lista are kept.
void EtiquetasWidget::atualizar()
{
    if (!db)
        return;
    // The choice is remembered by id, as positions may shift on reload. An empty box gives 0.
    const int anterior = comboModelo->currentData(Qt::UserRole).toInt();
    // Clearing and refilling would change the current index and run atualizarOpcoesModelo() on a
    // half-filled box. It is called once below, when the choice is settled.
    const bool bloqueado = comboModelo->blockSignals(true);
    comboModelo->clear();
    for (const QVariant &v : db->etiquetasModelosQml()) {
        const QVariantMap m = v.toMap();
        comboModelo->addItem(m.value(QStringLiteral("nome")).toString(), m.value(QStringLiteral("id")));
        // The whole template goes one role above its id, so that atualizarOpcoesModelo() can read
        // type, labels per sheet and bar code default without asking the database again.
        comboModelo->setItemData(comboModelo->count() - 1, m, Qt::UserRole + 1);
    }
    // If the remembered template is gone, findData gives -1 and the box stays on its first entry,
    // which it selected by itself when filled.
    const int i = comboModelo->findData(anterior, Qt::UserRole);
    if (i >= 0)
        comboModelo->setCurrentIndex(i);
    comboModelo->blockSignals(bloqueado);
    atualizarOpcoesModelo();
    atualizarLista();
    // Puts the cursor in the code field, so that a code can be scanned or typed straight away.
    editCodigo->setFocus();
}

// Fits the options to the chosen template and output: the thermal languages need a roll template,
// and the start position has a meaning only on a sheet.
void EtiquetasWidget::atualizarOpcoesModelo()
{
    // This local map hides the member of the same name; the table's model is not touched here.
    const QVariantMap modelo = comboModelo->currentData(Qt::UserRole + 1).toMap();
    const bool rolo = modelo.value(QStringLiteral("tipo")).toString() == QLatin1String("rolo");
    const QString saida = comboSaida->currentData().toString();
    const bool termica = saida == QLatin1String("zpl") || saida == QLatin1String("tspl");
    // A combo box has no call to disable a single entry, but its default model is a
    // QStandardItemModel, whose items carry flags. With another model the entries would just stay
    // enabled.
    if (auto *modeloItens = qobject_cast<QStandardItemModel *>(comboSaida->model())) {
        for (const char *codigo : {"zpl", "tspl"}) {
            // findData gives -1 for an absent code and item(-1) is null, hence the check before
            // the flags are set.
            QStandardItem *item = modeloItens->item(comboSaida->findData(QLatin1String(codigo)));
            if (item)
                item->setFlags(rolo ? (item->flags() | Qt::ItemIsEnabled) : (item->flags() & ~Qt::ItemIsEnabled));
        }
    }
    if (termica && !rolo) {
        // Changing the index emits the signal and runs this method again with the screen output.
        // That inner run sets the panels and the range, so the outer one must stop here, as its
        // saida is out of date.
        comboSaida->setCurrentIndex(0);
        return;
    }
    painelTermica->setVisible(termica);
    painelInicio->setVisible(!termica && !rolo);
    const int porFolha = modelo.value(QStringLiteral("por_folha")).toInt();
    // A sheet of 24 gives 1 to 24; a missing or zero count gives 1 to 1. Narrowing the range also
    // pulls the value in, so position 20 becomes 12 on a sheet of 12.
    spinInicio->setRange(1, porFolha < 2 ? 1 : porFolha);
    // Follows the template on each run that gets this far, so a change of output also puts the
    // template's setting back. A template that does not say counts as ticked.
    chkBarcode->setChecked(modelo.value(QStringLiteral("barcode"), true).toBool());
}

// Rebuilds every row from lista. It is meant for a reload or a cleared list; single edits change
// their own row instead and so spare the full read.
void EtiquetasWidget::atualizarLista()
{
    modelo->definir(db ? db->etiquetasDadosQml(lista) : QVariantList());
    atualizarTitulo();
    mostrarAviso();
}

// Both numbers come from the table's model and not from lista, so the model has to be updated
// before this is called.
void EtiquetasWidget::atualizarTitulo()
{
    if (!lblTituloLista)
        return;
    lblTituloLista->setText(QStringLiteral("📋 ")
                            + I18n::t(QStringLiteral("etq.lista"), {{QStringLiteral("n"), modelo->rowCount()},
                                                                     {QStringLiteral("e"), modelo->etiquetas()}}));
}

void EtiquetasWidget::mostrarAviso()
{
    const int semConteudo = modelo->semConteudo();
    lblAviso->setText(semConteudo > 0 ? QStringLiteral("⚠️ ")
                                            + I18n::t(QStringLiteral("etq.sem_conteudo_tarveloapp"),
                                                      {{QStringLiteral("n"), semConteudo}})
                                      : QString());
    // Hidden and not just emptied, so that the card's layout gives the line no space while there
    // is nothing to warn about.
    lblAviso->setVisible(semConteudo > 0);
}

// Adds the articles not yet listed, with one copy each. Those already listed keep their copies,
// unlike a scanned code, which adds one. With 5 listed, the ids 5, 8, 8 and 0 add just the article
// 8.
void EtiquetasWidget::adicionarArtigos(const QVariantList &ids)
{
    QSet<int> listados;
    for (const QVariant &e : std::as_const(lista))
        listados.insert(e.toMap().value(QStringLiteral("id")).toInt());
    // Only the new entries are read and get a row; the others stay as they are.
    QVariantList novas;
    for (const QVariant &v : ids) {
        const int id = v.toInt();
        if (id <= 0 || listados.contains(id))
            continue;
        // Also guards against an id that comes twice in the same call.
        listados.insert(id);
        const QVariantMap entrada{{QStringLiteral("id"), id}, {QStringLiteral("copias"), 1}};
        lista.append(entrada);
        novas.append(entrada);
    }
    if (db && !novas.isEmpty())
        for (const QVariant &d : db->etiquetasDadosQml(novas))
            modelo->acrescentar(d.toMap());
    atualizarTitulo();
    mostrarAviso();
    listaResultados->hide();
    // If there was text, clearing it starts the search timer, and pesquisar() then runs with an
    // empty text and empties the hidden results.
    editPesquisa->clear();
}

// Sets the copies of one article, kept between 1 and 999, in lista and in the model. The warning
// is not refreshed, as no row comes or goes.
void EtiquetasWidget::alterarCopias(int id, int copias)
{
    copias = qBound(1, copias, 999);
    for (QVariant &e : lista) {
        QVariantMap m = e.toMap();
        if (m.value(QStringLiteral("id")).toInt() == id) {
            m.insert(QStringLiteral("copias"), copias);
            // m is a copy of the map held in the entry, so it has to be written back or the change
            // is lost.
            e = m;
            break;
        }
    }
    modelo->definirCopias(id, copias);
    atualizarTitulo();
}

void EtiquetasWidget::removerArtigo(int id)
{
    for (qsizetype i = 0; i < lista.size(); ++i) {
        if (lista.at(i).toMap().value(QStringLiteral("id")).toInt() == id) {
            lista.removeAt(i);
            // An id is listed once, so the search ends at the first match; going on would also
            // skip the entry that moved into this index.
            break;
        }
    }
    modelo->remover(id);
    atualizarTitulo();
    mostrarAviso();
}

void EtiquetasWidget::pedirCopias(int linha, int delta)
{
    // The row's id is noted first, because rows can move while the keypad is open. An id of 0 or
    // less means there is no such row.
    const int id = modelo->idDe(linha);
    if (id <= 0)
        return;
    int copias = modelo->copias(linha) + delta;
    if (delta == 0) {
        NumericKeypadDialog teclado(I18n::t(QStringLiteral("etq.col_copias")), modelo->copias(linha), this, false, 0);
        // The row may have gone while the keypad was open.
        if (teclado.exec() != QDialog::Accepted || modelo->idDe(linha) != id)
            return;
        // With delta 0 the typed value replaces the present one; it is not added to it.
        copias = int(teclado.valor());
    }
    // Limited before the comparison, so that a tap on minus at 1 gives 0, goes back to 1 and
    // changes nothing. A tap on plus at 999 ends the same way.
    copias = qBound(1, copias, 999);
    if (copias != modelo->copias(linha))
        alterarCopias(id, copias);
}

// Empties the list after a confirmation; an empty list does not ask.
void EtiquetasWidget::limparLista()
{
    if (lista.isEmpty())
        return;
    if (!I18n::perguntarSimNao(this, I18n::t(QStringLiteral("nav.etiquetas")), I18n::t(QStringLiteral("etq.limpar_conf")),
                               false))
        return;
    lista.clear();
    // The full rebuild also empties the table and refreshes the title and the warning.
    atualizarLista();
}
