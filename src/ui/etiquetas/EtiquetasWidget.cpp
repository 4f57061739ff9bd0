#include "ui/etiquetas/EtiquetasWidget.h"

#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/etiquetas/EtiquetasComum.h"
#include "ui/i18n/I18nPerguntas.h"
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
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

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
    "QTableWidget { background: " COR_FUNDO_CABECALHO "; color: " COR_CINZA_200 "; gridline-color: " COR_CINZA_800
    "; border: 1px solid " COR_CINZA_700 "; font-size: 13px; }"
    "QTableWidget::item:selected { background: " COR_AZUL_SELECAO "; color: " COR_BRANCO "; }"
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

const char *const ESTILO_DICA = "color: " COR_CINZA_500 "; font-size: 11px;";

struct Caixa {
    QWidget *w;
    QVBoxLayout *v;
};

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
    t->setTextFormat(Qt::PlainText);
    v->addWidget(t);
    return {w, v};
}

QWidget *envolverCelula(QWidget *w)
{
    auto *c = new QWidget;
    c->setObjectName(QStringLiteral("transp"));
    auto *h = new QHBoxLayout(c);
    h->setContentsMargins(4, 0, 4, 0);
    h->addWidget(w, 0, Qt::AlignVCenter);
    return c;
}

QLabel *dica(const QString &texto)
{
    auto *l = new QLabel(texto);
    l->setWordWrap(true);
    l->setStyleSheet(QLatin1String(ESTILO_DICA));
    return l;
}

} // namespace

const char *estiloEtiquetas() { return ESTILO; }
const char *estiloDicaEtiquetas() { return ESTILO_DICA; }

EtiquetasWidget::EtiquetasWidget(DatabaseManager *db_, QWidget *parent) : QWidget(parent), db(db_)
{
    setObjectName(QStringLiteral("etqRaiz"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QLatin1String(ESTILO));

    auto *raiz = new QHBoxLayout(this);
    raiz->setContentsMargins(20, 14, 20, 14);
    raiz->setSpacing(16);
    auto *esquerda = new QVBoxLayout;
    esquerda->setSpacing(12);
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
    connect(editPesquisa, &QLineEdit::textChanged, temporizadorPesquisa, qOverload<>(&QTimer::start));
    connect(temporizadorPesquisa, &QTimer::timeout, this, [this]() { pesquisar(editPesquisa->text()); });

    listaResultados = new QListWidget;
    listaResultados->setObjectName(QStringLiteral("listaResultados"));
    listaResultados->setMaximumHeight(180);
    listaResultados->hide();
    adicionar.v->addWidget(listaResultados);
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
    Caixa listaCaixa = criarCaixa(QString());
    lblTituloLista = listaCaixa.w->findChild<QLabel *>(QStringLiteral("tit"));
    lblAviso = new QLabel;
    lblAviso->setObjectName(QStringLiteral("lblAviso"));
    lblAviso->setWordWrap(true);
    lblAviso->setTextFormat(Qt::PlainText);
    lblAviso->setStyleSheet(QStringLiteral("color: " COR_AMBAR_CLARO "; font-size: 12px;"));
    listaCaixa.v->addWidget(lblAviso);
    tabela = new QTableWidget(0, 6);
    tabela->setObjectName(QStringLiteral("tabela"));
    tabela->setHorizontalHeaderLabels({I18n::t(QStringLiteral("etq.col_codigo")),
                                       I18n::t(QStringLiteral("etq.col_designacao")),
                                       I18n::t(QStringLiteral("etq.col_preco")), I18n::t(QStringLiteral("etq.col_pu")),
                                       I18n::t(QStringLiteral("etq.col_copias")), QString()});
    tabela->verticalHeader()->setVisible(false);
    tabela->verticalHeader()->setDefaultSectionSize(40);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionMode(QAbstractItemView::NoSelection);
    for (int c = 0; c < 6; ++c)
        tabela->horizontalHeader()->setSectionResizeMode(c, c == 1 ? QHeaderView::Stretch
                                                                   : QHeaderView::ResizeToContents);
    listaCaixa.v->addWidget(tabela, 1);
    auto *linhaLimpar = new QHBoxLayout;
    auto *botaoLimpar = new QPushButton(I18n::t(QStringLiteral("etq.limpar")));
    linhaLimpar->addWidget(botaoLimpar);
    linhaLimpar->addStretch();
    listaCaixa.v->addLayout(linhaLimpar);
    connect(botaoLimpar, &QPushButton::clicked, this, &EtiquetasWidget::limparLista);
    esquerda->addWidget(listaCaixa.w, 1);

    // printing
    Caixa impressao = criarCaixa(QStringLiteral("🖨️ ") + I18n::t(QStringLiteral("etq.imprimir")));
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    comboModelo = new QComboBox;
    comboModelo->setObjectName(QStringLiteral("comboModelo"));
    comboSaida = new QComboBox;
    comboSaida->setObjectName(QStringLiteral("comboSaida"));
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
    editDestino = new QLineEdit(db ? db->configStr(QStringLiteral("etiquetas_destino")) : QString());
    editDestino->setObjectName(QStringLiteral("editDestino"));
    editDestino->setPlaceholderText(QStringLiteral("192.168.1.50:9100 · COM3 · Zebra ZD220"));
    instalarTecladoAlfanumerico(editDestino, I18n::t(QStringLiteral("etq.destino")), this, 256);
    comboDpi = new QComboBox;
    comboDpi->setObjectName(QStringLiteral("comboDpi"));
    comboDpi->addItem(QStringLiteral("203 dpi"), 203);
    comboDpi->addItem(QStringLiteral("300 dpi"), 300);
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
    spinInicio->setRange(1, 1);
    instalarTecladoSpin(spinInicio, I18n::t(QStringLiteral("etq.inicio")), this);
    formInicio->addRow(I18n::t(QStringLiteral("etq.inicio")), spinInicio);
    impressao.v->addWidget(painelInicio);

    chkBarcode = new QCheckBox(I18n::t(QStringLiteral("etq.mostrar_barcode")));
    chkBarcode->setObjectName(QStringLiteral("chkBarcode"));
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

    atualizar();
}

void EtiquetasWidget::atualizar()
{
    if (!db)
        return;
    const int anterior = comboModelo->currentData(Qt::UserRole).toInt();
    const bool bloqueado = comboModelo->blockSignals(true);
    comboModelo->clear();
    for (const QVariant &v : db->etiquetasModelosQml()) {
        const QVariantMap m = v.toMap();
        comboModelo->addItem(m.value(QStringLiteral("nome")).toString(), m.value(QStringLiteral("id")));
        comboModelo->setItemData(comboModelo->count() - 1, m, Qt::UserRole + 1);
    }
    const int i = comboModelo->findData(anterior, Qt::UserRole);
    if (i >= 0)
        comboModelo->setCurrentIndex(i);
    comboModelo->blockSignals(bloqueado);
    atualizarOpcoesModelo();
    atualizarLista();
    editCodigo->setFocus();
}

void EtiquetasWidget::atualizarOpcoesModelo()
{
    const QVariantMap modelo = comboModelo->currentData(Qt::UserRole + 1).toMap();
    const bool rolo = modelo.value(QStringLiteral("tipo")).toString() == QLatin1String("rolo");
    const QString saida = comboSaida->currentData().toString();
    const bool termica = saida == QLatin1String("zpl") || saida == QLatin1String("tspl");
    if (auto *modeloItens = qobject_cast<QStandardItemModel *>(comboSaida->model())) {
        for (const char *codigo : {"zpl", "tspl"}) {
            QStandardItem *item = modeloItens->item(comboSaida->findData(QLatin1String(codigo)));
            if (item)
                item->setFlags(rolo ? (item->flags() | Qt::ItemIsEnabled) : (item->flags() & ~Qt::ItemIsEnabled));
        }
    }
    if (termica && !rolo) {
        comboSaida->setCurrentIndex(0);
        return;
    }
    painelTermica->setVisible(termica);
    painelInicio->setVisible(!termica && !rolo);
    const int porFolha = modelo.value(QStringLiteral("por_folha")).toInt();
    spinInicio->setRange(1, porFolha < 2 ? 1 : porFolha);
    chkBarcode->setChecked(modelo.value(QStringLiteral("barcode"), true).toBool());
}

void EtiquetasWidget::atualizarLista()
{
    const QVariantList dados = db ? db->etiquetasDadosQml(lista) : QVariantList();
    tabela->setRowCount(0);
    semConteudo = 0;
    for (const QVariant &v : dados)
        acrescentarLinha(v.toMap());
    atualizarTitulo();
    mostrarAviso();
}

void EtiquetasWidget::acrescentarLinha(const QVariantMap &d)
{
    const int r = tabela->rowCount();
    tabela->insertRow(r);
    const int id = d.value(QStringLiteral("id")).toInt();
    auto *codigo = new QTableWidgetItem(d.value(QStringLiteral("codigo")).toString());
    codigo->setData(Qt::UserRole, id);
    tabela->setItem(r, 0, codigo);
    QString designacao = d.value(QStringLiteral("designacao")).toString();
    const QString conteudo = d.value(QStringLiteral("conteudo")).toString();
    if (!conteudo.isEmpty())
        designacao += QStringLiteral("  ·  ") + conteudo;
    tabela->setItem(r, 1, new QTableWidgetItem(designacao));
    auto *preco = new QTableWidgetItem(AppFiscal::fmtMoeda(d.value(QStringLiteral("preco")).toDouble()));
    preco->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tabela->setItem(r, 2, preco);
    QTableWidgetItem *pu;
    if (d.value(QStringLiteral("tem_pu")).toBool()) {
        pu = new QTableWidgetItem(AppFiscal::fmtMoeda(d.value(QStringLiteral("pu")).toDouble()) + QLatin1Char('/')
                                  + d.value(QStringLiteral("pu_ref")).toString());
    } else {
        pu = new QTableWidgetItem(QStringLiteral("—"));
        pu->setForeground(QColor(QStringLiteral(COR_AMBAR_CLARO)));
        ++semConteudo;
    }
    pu->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tabela->setItem(r, 3, pu);

    auto *copias = new QSpinBox;
    copias->setRange(1, 999);
    copias->setValue(d.value(QStringLiteral("copias")).toInt());
    copias->setFixedHeight(30);
    copias->setStyleSheet(QStringLiteral("padding: 2px 6px; min-height: 0px; max-height: 30px;"));
    connect(copias, &QSpinBox::valueChanged, this, [this, id](int n) { alterarCopias(id, n); });
    instalarTecladoSpin(copias, I18n::t(QStringLiteral("etq.col_copias")), this);
    tabela->setCellWidget(r, 4, envolverCelula(copias));
    auto *remover = new QPushButton(QStringLiteral("✕"));
    // 28 px of contents and the 1 px border: the 30 px the row holds.
    remover->setFixedSize(34, 30);
    remover->setStyleSheet(QStringLiteral("padding: 0px; min-height: 28px; max-height: 28px; min-width: 0px; "
                                          "border-radius: 6px; color: " COR_VERMELHO_PALIDO ";"));
    connect(remover, &QPushButton::clicked, this, [this, id]() { removerArtigo(id); });
    tabela->setCellWidget(r, 5, envolverCelula(remover));
}

void EtiquetasWidget::atualizarTitulo()
{
    if (!lblTituloLista)
        return;
    int etiquetas = 0;
    for (int r = 0; r < tabela->rowCount(); ++r)
        if (QWidget *c = tabela->cellWidget(r, 4))
            if (auto *s = c->findChild<QSpinBox *>())
                etiquetas += s->value();
    lblTituloLista->setText(QStringLiteral("📋 ")
                            + I18n::t(QStringLiteral("etq.lista"),
                                      {{QStringLiteral("n"), tabela->rowCount()}, {QStringLiteral("e"), etiquetas}}));
}

void EtiquetasWidget::mostrarAviso()
{
    lblAviso->setText(semConteudo > 0 ? QStringLiteral("⚠️ ")
                                            + I18n::t(QStringLiteral("etq.sem_conteudo_tarveloapp"),
                                                      {{QStringLiteral("n"), semConteudo}})
                                      : QString());
    lblAviso->setVisible(semConteudo > 0);
}

void EtiquetasWidget::adicionarArtigos(const QVariantList &ids)
{
    for (const QVariant &v : ids) {
        const int id = v.toInt();
        if (id <= 0)
            continue;
        bool existe = false;
        for (const QVariant &e : std::as_const(lista))
            existe = existe || e.toMap().value(QStringLiteral("id")).toInt() == id;
        if (!existe)
            lista.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("copias"), 1}});
    }
    atualizarLista();
    listaResultados->hide();
    editPesquisa->clear();
}

void EtiquetasWidget::alterarCopias(int id, int copias)
{
    int soma = 0;
    bool feito = false;
    for (QVariant &e : lista) {
        QVariantMap m = e.toMap();
        if (!feito && m.value(QStringLiteral("id")).toInt() == id) {
            m.insert(QStringLiteral("copias"), copias);
            e = m;
            feito = true;
        }
        soma += m.value(QStringLiteral("copias")).toInt();
    }
    if (lblTituloLista)
        lblTituloLista->setText(QStringLiteral("📋 ")
                                + I18n::t(QStringLiteral("etq.lista"),
                                          {{QStringLiteral("n"), lista.size()}, {QStringLiteral("e"), soma}}));
}

void EtiquetasWidget::removerArtigo(int id)
{
    for (qsizetype i = 0; i < lista.size(); ++i) {
        if (lista.at(i).toMap().value(QStringLiteral("id")).toInt() == id) {
            lista.removeAt(i);
            break;
        }
    }
    // The clicked button belongs to the table being rebuilt.
    QTimer::singleShot(0, this, &EtiquetasWidget::atualizarLista);
}

void EtiquetasWidget::limparLista()
{
    if (lista.isEmpty())
        return;
    if (!I18n::perguntarSimNao(this, I18n::t(QStringLiteral("nav.etiquetas")), I18n::t(QStringLiteral("etq.limpar_conf")),
                               false))
        return;
    lista.clear();
    atualizarLista();
}
