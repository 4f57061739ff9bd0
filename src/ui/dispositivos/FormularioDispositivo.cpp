#include "ui/dispositivos/FormularioDispositivo.h"

#include "i18n/I18n.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

QString estiloDialogoGestao()
{
    return QStringLiteral(
        "QDialog { background: #1a1a2e; }"
        "QScrollArea, QScrollArea > QWidget > QWidget { background: #1a1a2e; }"
        "QLabel { color: #e0e0e0; font-size: 14px; background: transparent; min-height: 46px; }"
        "QLineEdit, QSpinBox { background: #111827; color: #f3f4f6; border: 1px solid #374151; border-radius: 6px;"
        " padding: 8px; font-size: 15px; min-height: 28px; selection-background-color: #f59e0b; }"
        "QLineEdit:focus, QSpinBox:focus { border: 1px solid #e94560; }"
        "QComboBox { background: #111827; color: #f3f4f6; border: 1px solid #374151; border-radius: 6px;"
        " padding: 8px; font-size: 15px; min-height: 28px; }"
        "QComboBox QAbstractItemView { background: #111827; color: #f3f4f6; selection-background-color: #0f3460;"
        " font-size: 15px; }"
        "QComboBox QAbstractItemView::item { min-height: 40px; }"
        "QCheckBox { color: #e0e0e0; font-size: 15px; spacing: 10px; min-height: 36px; }"
        "QCheckBox::indicator { width: 26px; height: 26px; border: 1px solid #374151; border-radius: 5px;"
        " background: #111827; }"
        "QCheckBox::indicator:checked { image: url(:/icons/check.png); border: none; background: transparent; }");
}

QString estiloBotaoGestao()
{
    return QStringLiteral(
        "QPushButton { background: #374151; color: #f3f4f6; border: 1px solid #4b5563; border-radius: 8px;"
        " padding: 8px 18px; font-size: 15px; min-height: 30px; }"
        "QPushButton:hover { background: #4b5563; }"
        "QPushButton:pressed { background: #e94560; color: white; }");
}

QString estiloPaginaDispositivos()
{
    return QStringLiteral(
        "QWidget#paginaDispositivos { background: #1a1a2e; }"
        "QLabel { color: #e0e0e0; background: transparent; }"
        "QLabel#tituloPagina { color: #f59e0b; font-size: 20px; font-weight: bold; }"
        "QTableWidget { background: #16213e; color: #e0e0e0; border: 1px solid #0f3460; border-radius: 6px;"
        " gridline-color: #0f3460; font-size: 15px; selection-background-color: #0f3460;"
        " selection-color: white; }"
        "QHeaderView::section { background: #0f172a; color: #9ca3af; border: none;"
        " border-bottom: 1px solid #0f3460; padding: 8px; font-size: 13px; font-weight: bold; }")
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
