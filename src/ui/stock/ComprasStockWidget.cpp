/*
 * Shows the stock and purchasing area as a stack of pages: a start page of tiles, five list pages
 * built by one method, and the annual inventory. The page number ties everything together, being
 * at once the index in the stack, in the titles and in the arrays of tables and error labels.
 * Opening a page shows it and then reads its list from the database; the rows are filled in with
 * their id or whole record stored in the first column. A double-click reads that back to open the
 * right dialog. A second mode shows the suppliers page alone, without its header bar.
 */
#include "ui/stock/ComprasStockWidget.h"

#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/stock/InventarioAnualWidget.h"
#include "ui/teclados/Teclados.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using I18n::t;

namespace {

// The texts are kept as translation keys and looked up when the tile is built; pagina is the stack
// index that the tile opens.
struct Tile {
    const char *icone;
    const char *titulo;
    const char *descricao;
    int pagina;
};

// Page 4, the suppliers, has no tile: the constructor and mostrarInicio show it in the
// suppliers-only mode. A new tile needs a page number that abrirPagina handles, or its click does
// nothing.
const Tile tiles[] = {
    {"\U0001F6D2", "cs.compras", "cs.compras_desc", 1},
    {"\U0001F4E6", "cs.docarm", "cs.docarm_desc", 2},
    {"\U0001F4CB", "cs.inventarios", "cs.inventarios_desc", 3},
    {"\U0001F4B3", "cs.cc_titulo", "cs.cc_desc", 5},
    {"\U0001F5D3\uFE0F", "invat.titulo", "invat.desc", 6},
};

// Indexed by page number, so the empty first entry stands for the start page and keeps the others
// in place. Page 6 has no entry because construirPagina does not build it.
const char *const titulosPagina[] = {"", "cs.compras", "cs.docarm", "cs.inventarios", "cs.fornecedores",
                                     "cs.cc_titulo"};

// A key that is not in the map gives an empty text, so a column missing from a record shows as a
// blank cell.
QString texto(const QVariantMap &m, const char *chave)
{
    return m.value(QLatin1String(chave)).toString();
}

} // namespace

QString ComprasStockWidget::estilo()
{
    // The COR_ names must be string literals, since they are joined to their neighbours inside one
    // QStringLiteral. The first selector depends on the object name csRaiz set in the constructor.
    return QStringLiteral(
        "QWidget#csRaiz, QDialog { background: " COR_FUNDO_CAMPO "; }"
        "QLabel { color: " COR_CINZA_300 "; background: transparent; }"
        "QLineEdit, QComboBox { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px;"
        " color: " COR_CINZA_100 "; padding: 6px 8px; font-size: 13px; }"
        "QLineEdit:focus, QComboBox:focus { border-color: " COR_AMBAR "; }"
        "QComboBox QAbstractItemView { background: " COR_CINZA_800 "; color: " COR_CINZA_100 ";"
        " selection-background-color: " COR_AZUL_SELECAO "; }"
        "QCheckBox { color: " COR_CINZA_200 "; font-size: 13px; spacing: 8px; }"
        "QTableWidget { background: " COR_FUNDO_CABECALHO "; color: " COR_CINZA_200 "; gridline-color: " COR_CINZA_800 ";"
        " border: 1px solid " COR_CINZA_700 "; font-size: 13px; outline: 0; }"
        "QTableWidget::item { padding: 4px; }"
        "QTableWidget::item:selected { background: " COR_AZUL_SELECAO "; color: " COR_BRANCO "; }"
        "QTableWidget::item:focus { border: none; outline: none; }"
        "QTableWidget QLineEdit { padding: 2px 4px; }"
        "QHeaderView::section { background: " COR_CINZA_800 "; color: " COR_CINZA_400 "; border: none; padding: 6px;"
        " font-size: 11px; }"
        "QListWidget { background: " COR_FUNDO_CABECALHO "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px;"
        " color: " COR_CINZA_200 "; font-size: 14px; }"
        "QListWidget::item { padding: 9px 8px; border-bottom: 1px solid " COR_CINZA_800 "; }"
        "QListWidget::item:selected { background: " COR_AZUL_SELECAO "; color: " COR_BRANCO "; }"
        "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_200 ";"
        " border-radius: 8px; padding: 9px 14px; font-size: 13px; min-height: 0; }"
        "QPushButton:hover { background: " COR_CINZA_700 "; border-color: " COR_AMBAR "; }"
        "QPushButton:disabled { color: " COR_CINZA_600 "; border-color: " COR_CINZA_800 "; }"
        "QPushButton#primario { background: " COR_VERDE_BOTAO_REALCE "; border: none; color: white; font-weight: bold; }"
        "QPushButton#primario:hover { background: " COR_VERDE_BOTAO "; }"
        "QPushButton#linhaX { padding: 0; min-width: 34px; max-width: 34px; max-height: 28px; font-size: 13px;"
        " color: " COR_VERMELHO_PALIDO "; }")
        // tick boxes a finger can find on the dark background
        + estiloCaixasSelecaoGestao;
}

QString ComprasStockWidget::estiloDialogoToque()
{
    // These rules come after those of estilo() so that their heights replace the "min-height: 0"
    // there. A normal button then measures 24 + 2 x 9 padding + 2 x 1 border = 44 px, and a
    // primary one, which has no border, 26 + 18 = 44 px. The disabled rule names the id because
    // the green of "#primario" would otherwise outrank the general disabled style.
    return estilo()
        + QStringLiteral("QPushButton { min-height: 24px; } QPushButton#primario { min-height: 26px; }"
                         "QPushButton#primario:disabled { background: " COR_CINZA_800 "; color: " COR_CINZA_600 "; }");
}

ComprasStockWidget::ComprasStockWidget(DatabaseManager *db_, QWidget *parent, bool apenasFornecedores_)
    : QWidget(parent), db(db_), apenasFornecedores(apenasFornecedores_)
{
    setObjectName(QStringLiteral("csRaiz"));
    // Without this attribute a QWidget subclass does not paint the background given in its style
    // sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(estilo());

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    pilha = new QStackedWidget;
    raiz->addWidget(pilha, 1);

    auto *inicio = new QWidget;
    auto *grelha = new QGridLayout(inicio);
    grelha->setContentsMargins(24, 24, 24, 24);
    grelha->setHorizontalSpacing(18);
    grelha->setVerticalSpacing(18);
    grelha->setColumnStretch(0, 1);
    grelha->setColumnStretch(1, 1);
    // The five tiles fill rows 0 to 2, so the stretch on row 3 takes the spare height and keeps
    // them at the top. With more than six tiles this row number has to move.
    grelha->setRowStretch(3, 1);
    int j = 0;
    for (const Tile &tile : tiles) {
        const CartaoNav c = criarCartaoNav(QString::fromUtf8(tile.icone), t(QLatin1String(tile.titulo)),
                                           t(QLatin1String(tile.descricao)));
        c.botao->setObjectName(QStringLiteral("tile%1").arg(tile.pagina));
        // Two tiles to a row, left to right: the fifth one, j = 4, lands in row 2, column 0.
        grelha->addWidget(c.botao, j / 2, j % 2);
        // The click handler runs long after the loop, so it captures its own copy of the page
        // number.
        const int pagina = tile.pagina;
        connect(c.botao, &QPushButton::clicked, this, [this, pagina]() { abrirPagina(pagina); });
        ++j;
    }
    pilha->addWidget(inicio);
    // The order of insertion gives the stack indexes: the start page is already 0, these become 1
    // to 5 and the annual inventory 6. Adding a widget in between would make the tiles open the
    // wrong pages.
    for (int p = 1; p <= 5; ++p)
        pilha->addWidget(construirPagina(p));
    inventarioAnual = new InventarioAnualWidget(db);
    connect(inventarioAnual, &InventarioAnualWidget::voltar, this, &ComprasStockWidget::voltarInicio);
    pilha->addWidget(inventarioAnual);

    if (apenasFornecedores) {
        // The bar carries the back button, which leads to the tiles, so it is hidden here.
        // construirPagina(4) must have run by now, as it sets this pointer. The list itself is not
        // read yet; mostrarInicio does that.
        cabecalhoFornecedores->hide();
        pilha->setCurrentIndex(4);
    }
}

// Returns the widget to its first page for the current mode. In the suppliers-only mode this is
// also what reads the list, so calling it again refreshes the rows.
void ComprasStockWidget::mostrarInicio()
{
    if (apenasFornecedores) {
        pilha->setCurrentIndex(4);
        carregarLista(4);
    } else {
        pilha->setCurrentIndex(0);
    }
}

void ComprasStockWidget::voltarInicio()
{
    // Goes to the tiles whatever the mode, unlike mostrarInicio; it serves the back buttons of the
    // list pages and of the annual inventory.
    pilha->setCurrentIndex(0);
}

void ComprasStockWidget::abrirPagina(int pagina)
{
    // The list is read again at each opening, so changes made elsewhere show up when the user
    // comes back to the page.
    if (pagina >= 1 && pagina <= 5) {
        pilha->setCurrentIndex(pagina);
        carregarLista(pagina);
        return;
    }
    // Other numbers, 0 included, leave the current page as it is.
    if (pagina != 6)
        return;
    // In terminal mode the annual inventory is refused with a message, before the stack is
    // touched, so the user stays on the page they were on.
    if (db && db->modoTerminal()) {
        QMessageBox box(QMessageBox::Information, t(QStringLiteral("invat.titulo")),
                        t(QStringLiteral("invat.erro_terminal")), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    pilha->setCurrentIndex(6);
    inventarioAnual->carregarInventariosFechados();
}

// Builds one list page from a common frame: header bar, action bar, error line, table and hint.
// The switch supplies only what differs, namely the buttons, the search field, the column titles
// and the column that stretches. The page number must be from 1 to 5, as it indexes titulosPagina
// and the arrays filled at the end.
QWidget *ComprasStockWidget::construirPagina(int pagina)
{
    auto *pag = new QWidget;
    auto *v = new QVBoxLayout(pag);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    const CabecalhoSecao cab = criarCabecalhoSecao(t(QStringLiteral("gestao.voltar")),
                                                   t(QLatin1String(titulosPagina[pagina])));
    connect(cab.botaoVoltar, &QPushButton::clicked, this, &ComprasStockWidget::voltarInicio);
    v->addWidget(cab.barra);
    // Kept so that the constructor can hide this bar in the suppliers-only mode.
    if (pagina == 4)
        cabecalhoFornecedores = cab.barra;

    auto *corpo = new QWidget;
    // The bar's buttons and search field are tapped: 44 px high.
    corpo->setStyleSheet(QStringLiteral("QPushButton { min-height: 24px; } QPushButton#primario { min-height: 26px; }"
                                        "QLineEdit { min-height: 30px; }"));
    auto *cv = new QVBoxLayout(corpo);
    cv->setContentsMargins(20, 14, 20, 14);
    cv->setSpacing(10);
    auto *barra = new QHBoxLayout;
    barra->setSpacing(8);

    // These two helpers capture local variables by reference, which holds because they are called
    // only while this method runs. The handlers they or their callers connect capture by value,
    // since those run later.
    auto botaoPrimario = [&](const QString &txt) {
        auto *b = new QPushButton(txt);
        b->setObjectName(QStringLiteral("primario"));
        barra->addWidget(b);
        return b;
    };
    auto campoPesquisa = [&]() {
        auto *e = new QLineEdit;
        e->setPlaceholderText(QStringLiteral("\U0001F50D ") + t(QStringLiteral("cs.pesquisar_fornecedor")));
        e->setClearButtonEnabled(true);
        instalarTecladoAlfanumerico(e, t(QStringLiteral("cs.pesquisar_fornecedor")), this, 60);
        barra->addWidget(e, 1);
        // Each change of the text reads the list again, the clear button included. The handler
        // fires only on later changes, by which time the page is registered in tabelas.
        connect(e, &QLineEdit::textChanged, this, [this, pagina]() { carregarLista(pagina); });
        return e;
    };

    // The order of the titles is a contract with preencherTabela, which fills the cells of the
    // same page by position. A column added or moved here must be added or moved there, and
    // esticar, the index of the stretching column, checked.
    QStringList cabecalhos;
    int esticar = 0;
    switch (pagina) {
    case 1:
        connect(botaoPrimario(t(QStringLiteral("cs.nova_compra"))), &QPushButton::clicked, this,
                [this]() { editarDocumento(QStringLiteral("CP")); });
        barra->addStretch();
        cabecalhos = {QStringLiteral("Nº"), t(QStringLiteral("cs.col_data")), t(QStringLiteral("cs.fornecedor")),
                      t(QStringLiteral("cs.referencia_curta")), t(QStringLiteral("cs.linhas")),
                      t(QStringLiteral("cs.total"))};
        esticar = 2;
        break;
    case 2:
        // The type code serves twice: it completes the translation key, as in "cs.tipo_EN", and
        // goes to editarDocumento as the kind of document to create.
        for (const QString &tipo : {QStringLiteral("EN"), QStringLiteral("SA"), QStringLiteral("TR")}) {
            QPushButton *b = botaoPrimario(QStringLiteral("➕ ") + t(QStringLiteral("cs.tipo_") + tipo));
            connect(b, &QPushButton::clicked, this, [this, tipo]() { editarDocumento(tipo); });
        }
        barra->addStretch();
        cabecalhos = {t(QStringLiteral("cs.tipo")),   QStringLiteral("Nº"),
                      t(QStringLiteral("cs.col_data")), t(QStringLiteral("cs.armazem")),
                      t(QStringLiteral("cs.destino")), t(QStringLiteral("cs.motivo")),
                      t(QStringLiteral("cs.linhas"))};
        esticar = 3;
        break;
    case 3:
        connect(botaoPrimario(t(QStringLiteral("cs.novo_inventario"))), &QPushButton::clicked, this,
                &ComprasStockWidget::novoInventario);
        barra->addStretch();
        cabecalhos = {QStringLiteral("Nº"), t(QStringLiteral("cs.armazem")), t(QStringLiteral("cs.col_estado")),
                      t(QStringLiteral("cs.inicio")), t(QStringLiteral("cs.inv_contada"))};
        esticar = 1;
        break;
    case 4:
        pesquisaFornecedores = campoPesquisa();
        connect(botaoPrimario(t(QStringLiteral("cs.novo_fornecedor"))), &QPushButton::clicked, this, [this]() {
            // An empty record opens the editor for a new supplier; the list is read again only
            // when the editor returns true.
            if (editarFornecedor(QVariantMap()))
                carregarLista(4);
        });
        cabecalhos = {t(QStringLiteral("cs.f_nome")), t(QStringLiteral("cs.f_contribuinte")),
                      t(QStringLiteral("cs.f_telefone")), t(QStringLiteral("cs.f_localidade")),
                      t(QStringLiteral("cs.f_ativo"))};
        esticar = 0;
        break;
    case 5: {
        // Must be assigned before the page is first loaded, as carregarLista reads its text
        // without a null check; the same goes for pesquisaFornecedores on page 4.
        pesquisaContas = campoPesquisa();
        auto *b = new QPushButton(QStringLiteral("\U0001F4DC ") + t(QStringLiteral("cs.liq_historico")));
        barra->addWidget(b);
        connect(b, &QPushButton::clicked, this, &ComprasStockWidget::historicoLiquidacoes);
        cabecalhos = {t(QStringLiteral("cs.f_nome")),      t(QStringLiteral("cs.f_contribuinte")),
                      t(QStringLiteral("cs.f_prazo")),     t(QStringLiteral("cs.cc_compras")),
                      t(QStringLiteral("cs.cc_divida")),   t(QStringLiteral("cs.cc_vencido")),
                      t(QStringLiteral("cs.cc_venc_antigo"))};
        esticar = 0;
        break;
    }
    default:
        break;
    }

    QTableWidget *tabela = criarTabelaLista(cabecalhos);
    // Comes after criarTabelaLista, whose resize mode for all columns would otherwise replace it.
    tabela->horizontalHeader()->setSectionResizeMode(esticar, QHeaderView::Stretch);
    connect(tabela, &QTableWidget::cellDoubleClicked, this,
            [this, pagina](int linha, int) { abrirLinhaLista(pagina, linha); });

    auto *erro = new QLabel;
    // The five pages share this object name, so the code reaches the label through errosLista and
    // the page number.
    erro->setObjectName(QStringLiteral("erroLista"));
    erro->setTextFormat(Qt::PlainText);
    erro->setWordWrap(true);
    erro->setStyleSheet(QStringLiteral("color: " COR_VERMELHO_CLARO "; font-size: 13px;"));
    erro->hide();

    auto *dica = new QLabel(t(pagina == 5 ? QStringLiteral("cs.cc_dica") : QStringLiteral("cs.dica_duplo_clique")));
    dica->setTextFormat(Qt::PlainText);
    dica->setWordWrap(true);
    dica->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 12px;"));

    cv->addLayout(barra);
    cv->addWidget(erro);
    cv->addWidget(tabela, 1);
    cv->addWidget(dica);
    v->addWidget(corpo, 1);

    // From here on carregarLista and abrirLinhaLista can work on this page; both give up when its
    // table pointer is null.
    tabelas[pagina] = tabela;
    errosLista[pagina] = erro;
    return pag;
}

// A double-click on a list row: the document's detail, the count, the supplier
// editor or the supplier's settlement, as the page shows.
void ComprasStockWidget::abrirLinhaLista(int pagina, int linha)
{
    // The record travels in the first column whichever cell was clicked. A row without an item
    // there is ignored.
    const QTableWidget *tb = tabelas[pagina];
    const QTableWidgetItem *it = tb ? tb->item(linha, 0) : nullptr;
    if (!it)
        return;
    // Pages 1 to 3 store the row's id here, pages 4 and 5 the whole record. It is a copy, so it
    // stays valid when a reload deletes the table item it came from.
    const QVariant dado = it->data(Qt::UserRole);
    switch (pagina) {
    case 1:
        verCompra(dado.toLongLong());
        break;
    case 2:
        verDocumentoArmazem(dado.toLongLong());
        break;
    case 3:
        abrirInventario(dado.toLongLong());
        break;
    case 4:
        if (editarFornecedor(dado.toMap()))
            carregarLista(4);
        break;
    case 5: {
        const QVariantMap m = dado.toMap();
        dialogoLiquidacao(texto(m, "uid"), texto(m, "nome"));
        // Read again however the dialog ended, whereas the supplier page reloads only after an
        // edit that returned true.
        carregarLista(5);
        break;
    }
    default:
        break;
    }
}

// Reads one page's records and hands them to preencherTabela. It does nothing for the start page,
// the annual inventory, a page without a table or a missing database.
void ComprasStockWidget::carregarLista(int pagina)
{
    if (pagina < 1 || pagina > 5 || !tabelas[pagina] || !db)
        return;
    // The old rows go before the reading starts, so a failed reading does not leave earlier data
    // under the error message.
    tabelas[pagina]->setRowCount(0);
    // Starts as false, so a reading counts as good only when the database call says so.
    bool ok = false;
    QVariantList registos;
    switch (pagina) {
    case 1:
        registos = db->comprasListar(90, &ok);
        break;
    case 2:
        registos = db->movArmazemListar(90, &ok);
        break;
    case 3:
        registos = db->inventariosListar(&ok);
        break;
    case 4:
        registos = db->fornecedoresListar(pesquisaFornecedores->text(), true, &ok);
        break;
    case 5:
        registos = db->fornecedoresContaCorrente(pesquisaContas->text(), &ok);
        break;
    default:
        break;
    }
    // A successful reading clears and hides an error left by an earlier one. The message matters
    // because an empty table alone would look like a list with no records.
    errosLista[pagina]->setText(ok ? QString() : t(QStringLiteral("cs.erro_leitura")));
    errosLista[pagina]->setVisible(!ok);
    preencherTabela(pagina, registos);
}

// Turns each record into a row of cells in the order of the titles set in construirPagina. Every
// case must also store the id or the record in c[0], or a double-click would open nothing useful.
// Cells are created without an owner and the table takes them over in setItem.
void ComprasStockWidget::preencherTabela(int pagina, const QVariantList &registos)
{
    QTableWidget *tb = tabelas[pagina];
    // Repainting is held back until all the cells are in place and must be switched on again at
    // the end, or the table would stop drawing itself.
    tb->setUpdatesEnabled(false);
    // The rows have to exist first, because setItem ignores a position outside the table.
    tb->setRowCount(int(registos.size()));
    auto inteiro = [](const QVariantMap &m, const char *chave) {
        return criarItemTabela(QString::number(m.value(QLatin1String(chave)).toInt()), true);
    };
    auto moeda = [this](const QVariantMap &m, const char *chave) {
        return criarItemTabela(AppFiscal::fmtMoeda(m.value(QLatin1String(chave)).toDouble()), true);
    };
    for (int i = 0; i < registos.size(); ++i) {
        const QVariantMap m = registos.at(i).toMap();
        QList<QTableWidgetItem *> c;
        switch (pagina) {
        case 1:
            c = {criarItemTabela(texto(m, "ref"), false), criarItemTabela(texto(m, "data"), false),
                 criarItemTabela(texto(m, "fornecedor"), false), criarItemTabela(texto(m, "referencia"), false),
                 inteiro(m, "linhas"), moeda(m, "total")};
            c[0]->setData(Qt::UserRole, m.value(QStringLiteral("id")).toLongLong());
            break;
        case 2: {
            const QString motivo = texto(m, "motivo");
            // The reason is stored as a code and shown through its translation key. A document
            // without one gets a blank cell, as the bare prefix "cs.motivo_" is no complete key.
            c = {criarItemTabela(t(QStringLiteral("cs.tipo_") + texto(m, "tipo")), false),
                 criarItemTabela(texto(m, "ref"), false),
                 criarItemTabela(texto(m, "data"), false),
                 criarItemTabela(texto(m, "armazem"), false),
                 criarItemTabela(texto(m, "destino"), false),
                 criarItemTabela(motivo.isEmpty() ? QString() : t(QStringLiteral("cs.motivo_") + motivo), false),
                 inteiro(m, "linhas")};
            c[0]->setData(Qt::UserRole, m.value(QStringLiteral("id")).toLongLong());
            break;
        }
        case 3: {
            const QString estado = texto(m, "estado");
            c = {criarItemTabela(texto(m, "ref"), false), criarItemTabela(texto(m, "armazem"), false),
                 criarItemTabela(t(QStringLiteral("cs.inv_") + estado), false),
                 criarItemTabela(texto(m, "inicio"), false), inteiro(m, "linhas")};
            // Only an open count is coloured, so that it stands out among the others; the test
            // uses the stored code, not the translated text.
            if (estado == QLatin1String("aberto"))
                c[2]->setForeground(QBrush(QColor(QStringLiteral(COR_AMBAR))));
            c[0]->setData(Qt::UserRole, m.value(QStringLiteral("id")).toLongLong());
            break;
        }
        case 4: {
            // The hourglass for a pending supplier is added to this copy only. The record stored
            // in c[0] keeps the plain name, so the mark does not reach the editor.
            QString nome = texto(m, "nome");
            if (m.value(QStringLiteral("pendente")).toBool())
                nome += QStringLiteral("  \u23F3");
            const QString tel = texto(m, "telefone");
            // The phone column falls back to the mobile number when there is no landline.
            c = {criarItemTabela(nome, false), criarItemTabela(texto(m, "contribuinte"), false),
                 criarItemTabela(tel.isEmpty() ? texto(m, "telemovel") : tel, false),
                 criarItemTabela(texto(m, "localidade"), false),
                 criarItemTabela(m.value(QStringLiteral("ativo")).toBool() ? QStringLiteral("\u2713")
                                                                            : t(QStringLiteral("cs.inativo")),
                                 false)};
            c[0]->setData(Qt::UserRole, m);
            break;
        }
        case 5: {
            const double vencido = m.value(QStringLiteral("vencido")).toDouble();
            // An overdue amount that does not count as above zero shows a dash, so only suppliers
            // with something overdue carry an amount, in red. For example, 0 gives the dash and
            // 150 a red currency text.
            QTableWidgetItem *venc = !valorMaior(vencido, 0.0) ? criarItemTabela(QStringLiteral("\u2014"), true)
                                                      : moeda(m, "vencido");
            if (valorMaior(vencido, 0.0))
                venc->setForeground(QBrush(QColor(QStringLiteral(COR_VERMELHO_CLARO))));
            // The oldest due date is the one date reformatted here, from year-first to
            // "dd/MM/yyyy"; an empty one stays empty. The dates on the other pages are shown as
            // the database returns them.
            c = {criarItemTabela(texto(m, "nome"), false), criarItemTabela(texto(m, "nif"), false),
                 inteiro(m, "prazo"), inteiro(m, "compras"), moeda(m, "divida"), venc,
                 criarItemTabela(textoData(texto(m, "vencimentoMaisAntigo")), false)};
            c[0]->setData(Qt::UserRole, m);
            break;
        }
        default:
            break;
        }
        // The loop follows the length of c, so a page number without a case adds no cells.
        for (int col = 0; col < c.size(); ++col)
            tb->setItem(i, col, c.at(col));
    }
    tb->setUpdatesEnabled(true);
}
