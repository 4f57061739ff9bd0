#include "ui/dispositivos/FormularioDispositivo.h"

#include "i18n/I18n.h"
#include "ui/CoresTema.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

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
        "QCheckBox { color: " COR_TEXTO "; font-size: 15px; spacing: 10px; min-height: 36px; }"
        "QCheckBox::indicator { width: 26px; height: 26px; border: 1px solid " COR_CINZA_700 "; border-radius: 5px;"
        " background: " COR_FUNDO_CAMPO "; }"
        "QCheckBox::indicator:checked { image: url(:/icons/check.png); border: none; background: transparent; }");
}

QString estiloBotaoGestao()
{
    return QStringLiteral(
        "QPushButton { background: " COR_CINZA_700 "; color: " COR_CINZA_100 "; border: 1px solid " COR_CINZA_600
        "; border-radius: 8px;"
        " padding: 8px 18px; font-size: 15px; min-height: 30px; }"
        "QPushButton:hover { background: " COR_CINZA_600 "; }"
        "QPushButton:pressed { background: " COR_CARMIM "; color: white; }");
}

QString estiloPaginaDispositivos()
{
    return QStringLiteral(
        "QWidget#paginaDispositivos { background: " COR_FUNDO_JANELA "; }"
        "QLabel { color: " COR_TEXTO "; background: transparent; }"
        "QLabel#tituloPagina { color: " COR_AMBAR "; font-size: 20px; font-weight: bold; }"
        "QTableWidget { background: " COR_FUNDO_PAINEL "; color: " COR_TEXTO "; border: 1px solid " COR_AZUL_BORDA
        "; border-radius: 6px;"
        " gridline-color: " COR_AZUL_BORDA "; font-size: 15px; selection-background-color: " COR_AZUL_BORDA ";"
        " selection-color: white; }"
        "QHeaderView::section { background: " COR_FUNDO_CABECALHO "; color: " COR_CINZA_400 "; border: none;"
        " border-bottom: 1px solid " COR_AZUL_BORDA "; padding: 8px; font-size: 13px; font-weight: bold; }")
        + estiloBotaoGestao();
}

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
    QObject::connect(f.botoes, &QDialogButtonBox::accepted, f.dialogo, &QDialog::accept);
    QObject::connect(f.botoes, &QDialogButtonBox::rejected, f.dialogo, &QDialog::reject);
    vbox->addWidget(f.botoes);
    return f;
}

void ajustarFormularioDispositivo(const FormularioDispositivo &f)
{
    QWidget *pagina = f.form->parentWidget();
    const QSize conteudo = pagina->sizeHint();
    const QSize botoes = f.botoes->sizeHint();
    int largura = qMax(420, qMax(conteudo.width(), botoes.width()) + 48);
    int altura = conteudo.height() + botoes.height() + 4;
    if (const QScreen *ecra = f.dialogo->screen()) {
        const QRect livre = ecra->availableGeometry();
        largura = qMin(largura, livre.width() - 40);
        altura = qMin(altura, livre.height() - 60);
    }
    f.dialogo->resize(largura, altura);
}

void configurarTabelaDispositivos(QTableWidget *tabela)
{
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->verticalHeader()->setVisible(false);
    tabela->verticalHeader()->setDefaultSectionSize(48);
    tabela->horizontalHeader()->setStretchLastSection(false);
    tabela->horizontalHeader()->setMinimumSectionSize(60);
    tabela->setShowGrid(false);
    tabela->setAlternatingRowColors(false);
    tabela->setFocusPolicy(Qt::NoFocus);
}

QTableWidget *tabelaDispositivos(QWidget *pagina, const QString &nomeObjeto, const QStringList &colunas,
                                 const QList<QHeaderView::ResizeMode> &modos)
{
    auto *tabela = new QTableWidget(0, int(colunas.size()), pagina);
    tabela->setObjectName(nomeObjeto);
    tabela->setHorizontalHeaderLabels(colunas);
    configurarTabelaDispositivos(tabela);
    for (int i = 0; i < modos.size(); ++i)
        tabela->horizontalHeader()->setSectionResizeMode(i, modos.at(i));
    return tabela;
}

QHBoxLayout *barraDispositivos(QWidget *pagina, QTableWidget *tabela, const QString &textoNova,
                               const std::function<void()> &nova, const std::function<void()> &editar,
                               const std::function<void()> &eliminar, const QStringList &nomes)
{
    auto *barra = new QHBoxLayout;
    barra->setSpacing(10);
    auto *botaoNova = new QPushButton(textoNova, pagina);
    botaoNova->setObjectName(nomes.value(0));
    auto *botaoEditar = new QPushButton(I18n::t(QStringLiteral("gestao.editar")), pagina);
    botaoEditar->setObjectName(nomes.value(1));
    auto *botaoEliminar = new QPushButton(I18n::t(QStringLiteral("gestao.eliminar")), pagina);
    botaoEliminar->setObjectName(nomes.value(2));
    for (QPushButton *b : {botaoNova, botaoEditar, botaoEliminar}) {
        b->setMinimumHeight(48);
        b->setFocusPolicy(Qt::NoFocus);
        barra->addWidget(b);
    }
    barra->addStretch(1);
    QObject::connect(botaoNova, &QPushButton::clicked, pagina, nova);
    QObject::connect(botaoEditar, &QPushButton::clicked, pagina, editar);
    QObject::connect(botaoEliminar, &QPushButton::clicked, pagina, eliminar);
    QObject::connect(tabela, &QTableWidget::itemDoubleClicked, pagina, editar);
    return barra;
}

QTableWidgetItem *linhaEscolhida(QWidget *pagina, QTableWidget *tabela, const QString &titulo, const QString &aviso)
{
    const int linha = tabela->currentRow();
    QTableWidgetItem *item = linha >= 0 ? tabela->item(linha, 0) : nullptr;
    if (!item)
        QMessageBox::information(pagina, titulo, aviso);
    return item;
}
