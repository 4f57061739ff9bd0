/*
 * Holds the common pieces of the device screens: style sheets, a scrolling form dialog, and a list
 * page with its table and buttons. For a dialog, criarFormularioDispositivo makes the frame, the
 * caller adds rows to its form, and ajustarFormularioDispositivo then sizes it to the result. For
 * a list, criarSeparadorLista builds the page without texts and textosSeparadorLista fills them
 * in. Cells with buttons come from celulaBotao, and ajustarColunaBotoes fits their column once the
 * rows exist.
 */
#include "ui/dispositivos/FormularioDispositivo.h"

#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/layout/DelegadoMedidasGuardadas.h"
#include "ui/layout/EtiquetaQuebraGuardada.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

// The label's 46 px matches the height of a field: 28 of content, 16 of padding and 2 of border.
// Keep them in step, or labels and fields of a row no longer line up. The QScrollArea > QWidget >
// QWidget selector reaches the page inside the viewport.
QString estiloDialogoGestao()
{
    return QStringLiteral(
        "QDialog { background: " COR_FUNDO_JANELA "; }"
        "QScrollArea, QScrollArea > QWidget > QWidget { background: " COR_FUNDO_JANELA "; }"
        "QLabel { color: " COR_TEXTO "; font-size: 14px; background: transparent; min-height: 46px; }"
        "QLineEdit, QSpinBox { background: " COR_FUNDO_CAMPO "; color: " COR_CINZA_100 "; border: 1px solid "
        COR_CINZA_700 "; border-radius: 6px;"
        " padding: 8px; font-size: 15px; min-height: 28px; selection-background-color: " COR_AMBAR "; }"
        "QLineEdit:focus, QSpinBox:focus { border: 1px solid " COR_CARMIM "; }"
        "QComboBox { background: " COR_FUNDO_CAMPO "; color: " COR_CINZA_100 "; border: 1px solid " COR_CINZA_700
        "; border-radius: 6px;"
        " padding: 8px; font-size: 15px; min-height: 28px; }"
        "QComboBox QAbstractItemView { background: " COR_FUNDO_CAMPO "; color: " COR_CINZA_100
        "; selection-background-color: " COR_AZUL_BORDA ";"
        " font-size: 15px; }"
        "QComboBox QAbstractItemView::item { min-height: 40px; }"
        "QCheckBox { color: " COR_TEXTO "; font-size: 15px; spacing: 10px; min-height: 44px; }"
        "QCheckBox::indicator { width: 26px; height: 26px; border: 1px solid " COR_CINZA_700 "; border-radius: 5px;"
        " background: " COR_FUNDO_CAMPO "; }"
        "QCheckBox::indicator:checked { image: url(:/icons/check.png); border: none; background: transparent; }");
}

// Kept apart from the dialog's sheet because it is set on the button box itself, where it reaches
// only the buttons inside.
QString estiloBotaoGestao()
{
    return QStringLiteral(
        "QPushButton { background: " COR_CINZA_700 "; color: " COR_CINZA_100 "; border: 1px solid " COR_CINZA_600
        "; border-radius: 8px;"
        " padding: 8px 18px; font-size: 15px; min-height: 30px; }"
        "QPushButton:hover { background: " COR_CINZA_600 "; }"
        "QPushButton:pressed { background: " COR_CARMIM "; color: white; }");
}

// Returns the dialog without showing it and with an empty form. It belongs to pai; with a null pai
// the caller has to delete it.
FormularioDispositivo criarFormularioDispositivo(QWidget *pai, const QString &titulo)
{
    FormularioDispositivo f;
    f.dialogo = new QDialog(pai);
    f.dialogo->setWindowTitle(titulo);
    f.dialogo->setModal(true);
    f.dialogo->setStyleSheet(estiloDialogoGestao());
    f.dialogo->setMinimumWidth(420);

    auto *vbox = new QVBoxLayout(f.dialogo);
    vbox->setContentsMargins(0, 0, 0, 0);
    vbox->setSpacing(0);

    auto *scroll = new QScrollArea(f.dialogo);
    // The page follows the width of the scroll area. With the horizontal bar off, content wider
    // than the dialog is cut, which is why the sizing below starts from the content's width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *pagina = new QWidget(scroll);
    f.form = new QFormLayout(pagina);
    f.form->setVerticalSpacing(12);
    f.form->setContentsMargins(20, 20, 20, 16);
    f.form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scroll->setWidget(pagina);
    vbox->addWidget(scroll, 1);

    f.botoes = new QDialogButtonBox(f.dialogo);
    f.botoes->setObjectName(QStringLiteral("botoes"));
    QPushButton *guardar = f.botoes->addButton(I18n::t(QStringLiteral("comum.guardar")), QDialogButtonBox::AcceptRole);
    guardar->setObjectName(QStringLiteral("botaoGuardar"));
    QPushButton *cancelar =
        f.botoes->addButton(I18n::t(QStringLiteral("comum.cancelar")), QDialogButtonBox::RejectRole);
    cancelar->setObjectName(QStringLiteral("botaoCancelar"));
    f.botoes->setStyleSheet(estiloBotaoGestao());
    f.botoes->setContentsMargins(20, 8, 20, 16);
    // Both buttons just close the dialog; the caller learns the choice from its result.
    QObject::connect(f.botoes, &QDialogButtonBox::accepted, f.dialogo, &QDialog::accept);
    QObject::connect(f.botoes, &QDialogButtonBox::rejected, f.dialogo, &QDialog::reject);
    vbox->addWidget(f.botoes);
    return f;
}

// Call it after the last row is added, since the size comes from the hints of the page and the
// buttons.
void ajustarFormularioDispositivo(const FormularioDispositivo &f)
{
    QWidget *pagina = f.form->parentWidget();
    const QSize conteudo = pagina->sizeHint();
    const QSize botoes = f.botoes->sizeHint();
    // The 48 px cover the form's side margins and a vertical scroll bar with room to spare. A page
    // hint of 400 gives 448; one of 350 gives 398 and is raised to 420.
    int largura = qMax(420, qMax(conteudo.width(), botoes.width()) + 48);
    int altura = conteudo.height() + botoes.height() + 4;
    if (const QScreen *ecra = f.dialogo->screen()) {
        const QRect livre = ecra->availableGeometry();
        // Leaves some of the screen free around the dialog. With 600 px available, a height of 700
        // is cut to 540 and the form scrolls inside it.
        largura = qMin(largura, livre.width() - 40);
        altura = qMin(altura, livre.height() - 60);
    }
    f.dialogo->resize(largura, altura);
}

void configurarTabelaDispositivos(QTableWidget *tabela)
{
    // Cells are read only and a click selects the whole row, which is what lets linhaEscolhida
    // work from the current row alone.
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->verticalHeader()->setVisible(false);
    tabela->verticalHeader()->setDefaultSectionSize(44);
    tabela->horizontalHeader()->setStretchLastSection(false);
    tabela->horizontalHeader()->setMinimumSectionSize(60);
    tabela->setShowGrid(false);
    tabela->setAlternatingRowColors(false);
    tabela->setFocusPolicy(Qt::NoFocus);
}

// The three names in nomes follow the order nova, editar, eliminar. The page must have no layout
// yet and must already carry its object name.
SeparadorLista criarSeparadorLista(QWidget *pagina, const QString &nomeTabela, int colunas,
                                   const std::function<void()> &nova, const std::function<void()> &editar,
                                   const std::function<void()> &eliminar, const QStringList &nomes)
{
    SeparadorLista s;
    // The tab's own background, so that the page is dark wherever it shows.
    pagina->setAttribute(Qt::WA_StyledBackground, true);
    // The selector is built from the page's object name, so the background stays on the page and
    // isn't inherited by its children. A name set later would no longer match.
    pagina->setStyleSheet(QStringLiteral("#%1 { background: " COR_FUNDO_BARRA "; }").arg(pagina->objectName()));
    auto *v = new QVBoxLayout(pagina);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(12);

    s.info = new EtiquetaQuebraGuardada(pagina);
    s.info->setObjectName(QStringLiteral("infoSeparador"));
    s.info->setWordWrap(true);
    s.info->setStyleSheet(QStringLiteral("color:" COR_CINZA_400 ";font-size:12px;background:transparent;"));
    v->addWidget(s.info);

    auto *linha = new QHBoxLayout;
    s.nova = new QPushButton(pagina);
    s.editar = new QPushButton(pagina);
    s.eliminar = new QPushButton(pagina);
    s.nova->setStyleSheet(estiloBotaoPrimario);
    s.editar->setStyleSheet(estiloBotao);
    s.eliminar->setStyleSheet(estiloBotao);
    const QList<QPushButton *> botoes{s.nova, s.editar, s.eliminar};
    for (int i = 0; i < botoes.size(); ++i) {
        // value gives an empty name when nomes has fewer than three entries, where at would fail.
        botoes.at(i)->setObjectName(nomes.value(i));
        botoes.at(i)->setFocusPolicy(Qt::NoFocus);
        botoes.at(i)->setCursor(Qt::PointingHandCursor);
    }
    linha->addWidget(s.nova);
    linha->addStretch(1);
    linha->addWidget(s.editar);
    linha->addWidget(s.eliminar);
    v->addLayout(linha);

    s.tabela = new QTableWidget(0, colunas, pagina);
    s.tabela->setObjectName(nomeTabela);
    configurarTabelaDispositivos(s.tabela);
    // The button style is joined to the table's sheet so that buttons placed in cells pick it up
    // without a sheet of their own.
    s.tabela->setStyleSheet(estiloTabela + estiloBotao);
    DelegadoMedidasGuardadas::instalar(s.tabela);
    v->addWidget(s.tabela, 1);

    // With the page as context, the connections end when it is destroyed, so the callbacks aren't
    // run after that. Double-clicking an item does the same as the edit button.
    QObject::connect(s.nova, &QPushButton::clicked, pagina, nova);
    QObject::connect(s.editar, &QPushButton::clicked, pagina, editar);
    QObject::connect(s.eliminar, &QPushButton::clicked, pagina, eliminar);
    QObject::connect(s.tabela, &QTableWidget::itemDoubleClicked, pagina, editar);
    return s;
}

// Kept apart from the building so that it can be called again when the language changes, without
// making the widgets anew.
void textosSeparadorLista(const SeparadorLista &s, const QString &chaveInfo, const QString &chaveNova)
{
    s.info->setText(I18n::t(chaveInfo));
    s.nova->setText(I18n::t(chaveNova));
    s.editar->setText(I18n::t(QStringLiteral("gestao.editar")));
    s.eliminar->setText(I18n::t(QStringLiteral("gestao.eliminar")));
}

void cabecalhosTraduzidos(QTableWidget *tabela, const QStringList &chaves)
{
    QStringList textos;
    // An empty key leaves its header blank but keeps its place, so later texts stay over their own
    // columns.
    for (const QString &c : chaves)
        textos << (c.isEmpty() ? QString() : I18n::t(c));
    tabela->setHorizontalHeaderLabels(textos);
}

QWidget *celulaBotao(QPushButton *botao, QTableWidget *tabela)
{
    // The button takes its look from the table's sheet (one sheet for every
    // row: a sheet per button made a list of fifty slow to fill).
    auto *celula = new QWidget(tabela->viewport());
    auto *h = new QHBoxLayout(celula);
    h->setContentsMargins(0, 0, 0, 0);
    // The button has to be inside the table before it is polished, as the sheet it takes its font
    // and padding from is found through its parents. Only then is its size hint worth reading.
    botao->setParent(celula);
    botao->setFocusPolicy(Qt::NoFocus);
    botao->ensurePolished();
    // Room for an emoji that the size hint measures narrower than it draws.
    botao->setMinimumWidth(botao->sizeHint().width() + 16);
    h->addWidget(botao);
    return celula;
}

// Call it after the rows are filled, as it looks for the widest cell widget in the column. The
// minimum width set by celulaBotao reaches it through the cell's layout: cells of 90 and 104 px
// give a column of 116. Without any cell widget the column takes the header's minimum.
void ajustarColunaBotoes(QTableWidget *tabela, int coluna)
{
    int largura = 0;
    for (int linha = 0; linha < tabela->rowCount(); ++linha)
        if (QWidget *celula = tabela->cellWidget(linha, coluna))
            largura = qMax(largura, celula->minimumSizeHint().width());
    QHeaderView *cab = tabela->horizontalHeader();
    // Fixed mode stops the user from dragging the column narrower than its buttons.
    cab->setSectionResizeMode(coluna, QHeaderView::Fixed);
    // The item padding of the table's style on both sides.
    cab->resizeSection(coluna, largura > 0 ? largura + 12 : cab->minimumSectionSize());
}

// Returns the item in column 0 of the current row, so each row needs an item there even if other
// columns hold the data. With no such item it shows the notice and returns null, which the caller
// must check before going on.
QTableWidgetItem *linhaEscolhida(QWidget *pagina, QTableWidget *tabela, const QString &titulo, const QString &aviso)
{
    const int linha = tabela->currentRow();
    QTableWidgetItem *item = linha >= 0 ? tabela->item(linha, 0) : nullptr;
    if (!item)
        QMessageBox::information(pagina, titulo, aviso);
    return item;
}
