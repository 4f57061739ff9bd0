#include "ui/dispositivos/PaginaPerifericos.h"

#include "devices/PortaSerie.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/dispositivos/DialogoPortaCom.h"
#include "ui/dispositivos/FormularioDispositivo.h"
#include "ui/teclados/Teclados.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString t(const char *chave)
{
    return I18n::t(QLatin1String(chave));
}

// Set on the column-0 item of the rows that list a port.
constexpr int kPapelPorta = Qt::UserRole + 1;

QList<ImpressoraInstalada> impressorasDoSistema()
{
    QList<ImpressoraInstalada> r;
    const QString padrao = QPrinterInfo::defaultPrinterName();
    const QList<QPrinterInfo> lista = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo &p : lista)
        r.append(ImpressoraInstalada{p.printerName(), p.isDefault() || p.printerName() == padrao});
    return r;
}

QLabel *subtitulo(const QString &texto, QWidget *pai)
{
    auto *l = new QLabel(texto, pai);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(QStringLiteral("subtitulo"));
    return l;
}

// What this page adds to the device pages' look: the printer list, the test
// frame and its field.
QString estiloExtra()
{
    return QStringLiteral(
        "QLabel#subtitulo { color: " COR_TEXTO "; font-size: 16px; font-weight: bold; }"
        "QLabel#infoPagina { color: " COR_CINZA_400 "; font-size: 13px; }"
        "QListWidget { background: " COR_FUNDO_PAINEL "; color: " COR_TEXTO "; border: 1px solid " COR_AZUL_BORDA
        "; border-radius: 6px;"
        " font-size: 15px; }"
        "QListWidget::item { padding: 10px 8px; }"
        "QGroupBox { color: " COR_TEXTO "; font-size: 15px; font-weight: bold; border: 1px solid " COR_AZUL_BORDA ";"
        " border-radius: 8px; margin-top: 14px; padding: 18px 12px 10px 12px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 6px; }"
        "QLineEdit { background: " COR_FUNDO_CAMPO "; color: " COR_CINZA_100 "; border: 1px solid " COR_CINZA_700
        "; border-radius: 6px;"
        " padding: 8px; font-size: 15px; min-height: 28px; }"
        "QLabel#resultadoTeste { color: " COR_TEXTO "; font-size: 14px; font-weight: normal; }");
}

} // namespace

PaginaPerifericos::PaginaPerifericos(QWidget *pai, FonteImpressoras fonte, bool preencherJa)
    : QWidget(pai)
    , fonteImpressoras(fonte ? std::move(fonte) : FonteImpressoras(impressorasDoSistema))
{
    setObjectName(QStringLiteral("paginaDispositivos"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(estiloPaginaDispositivos() + estiloExtra());

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(20, 16, 20, 16);
    raiz->setSpacing(12);

    auto *topo = new QHBoxLayout;
    auto *titulo = new QLabel(t("gestao.config_tab_perifericos"), this);
    titulo->setObjectName(QStringLiteral("tituloPagina"));
    topo->addWidget(titulo);
    topo->addStretch(1);
    auto *atualizar = new QPushButton(t("gestao.config_atualizar_dispositivos"), this);
    atualizar->setObjectName(QStringLiteral("atualizarDispositivos"));
    atualizar->setMinimumHeight(48);
    atualizar->setFocusPolicy(Qt::NoFocus);
    topo->addWidget(atualizar);
    raiz->addLayout(topo);

    auto *info = new QLabel(t("gestao.config_dispositivos_info"), this);
    info->setObjectName(QStringLiteral("infoPagina"));
    info->setWordWrap(true);
    raiz->addWidget(info);

    auto *meio = new QHBoxLayout;
    meio->setSpacing(16);
    auto *colImpressoras = new QVBoxLayout;
    colImpressoras->addWidget(subtitulo(t("gestao.config_tab_impressoras"), this));
    impressorasLista = new QListWidget(this);
    impressorasLista->setObjectName(QStringLiteral("listaImpressoras"));
    impressorasLista->setFocusPolicy(Qt::NoFocus);
    impressorasLista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    colImpressoras->addWidget(impressorasLista, 1);
    meio->addLayout(colImpressoras, 2);

    auto *colPortas = new QVBoxLayout;
    colPortas->addWidget(subtitulo(t("gestao.config_portas_com_titulo"), this));
    portasTabela = new QTableWidget(0, 4, this);
    portasTabela->setObjectName(QStringLiteral("tabelaPortas"));
    portasTabela->setHorizontalHeaderLabels({t("gestao.config_col_porta"), t("gestao.config_col_descricao"),
                                             t("gestao.config_col_velocidade"), QString()});
    configurarTabelaDispositivos(portasTabela);
    portasTabela->verticalHeader()->setDefaultSectionSize(52);
    QHeaderView *cab = portasTabela->horizontalHeader();
    cab->setSectionResizeMode(QHeaderView::ResizeToContents);
    cab->setSectionResizeMode(1, QHeaderView::Stretch);
    colPortas->addWidget(portasTabela, 1);
    meio->addLayout(colPortas, 3);
    raiz->addLayout(meio, 1);

    auto *teste = new QGroupBox(t("gestao.config_testar_titulo"), this);
    teste->setObjectName(QStringLiteral("quadroTeste"));
    auto *lt = new QVBoxLayout(teste);
    lt->setSpacing(10);
    auto *linhaTeste = new QHBoxLayout;
    testeEdit = new QLineEdit(teste);
    testeEdit->setObjectName(QStringLiteral("destinoTeste"));
    testeEdit->setPlaceholderText(t("gestao.config_testar_placeholder"));
    instalarTecladoAlfanumerico(testeEdit, t("gestao.config_testar_titulo"), this, 60);
    linhaTeste->addWidget(testeEdit, 1);
    auto *testar = new QPushButton(t("gestao.config_testar_botao"), teste);
    testar->setObjectName(QStringLiteral("testarDestino"));
    testar->setMinimumHeight(48);
    testar->setFocusPolicy(Qt::NoFocus);
    linhaTeste->addWidget(testar);
    lt->addLayout(linhaTeste);
    resultadoLabel = new QLabel(teste);
    resultadoLabel->setTextFormat(Qt::PlainText);
    resultadoLabel->setObjectName(QStringLiteral("resultadoTeste"));
    resultadoLabel->setWordWrap(true);
    lt->addWidget(resultadoLabel);
    raiz->addWidget(teste);

    connect(atualizar, &QPushButton::clicked, this, &PaginaPerifericos::atualizarDispositivos);
    connect(testar, &QPushButton::clicked, this, &PaginaPerifericos::testarPedido);
    connect(portasTabela, &QTableWidget::cellDoubleClicked, this, [this](int linha, int) { copiarPorta(linha); });

    if (preencherJa)
        atualizarDispositivos();
}

void PaginaPerifericos::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_preenchida)
        atualizarDispositivos();
}

void PaginaPerifericos::atualizarDispositivos()
{
    m_preenchida = true;
    if (impressorasLista) {
        impressorasLista->clear();
        const QList<ImpressoraInstalada> impressoras = fonteImpressoras();
        for (const ImpressoraInstalada &i : impressoras)
            impressorasLista->addItem(i.porDefeito ? i.nome + QStringLiteral("  ★") : i.nome);
        if (impressoras.isEmpty())
            impressorasLista->addItem(t("gestao.config_sem_impressoras_windows"));
    }
    if (!portasTabela)
        return;
    portasTabela->clearSpans();
    portasTabela->setRowCount(0);
    const QList<PortaSerieInfo> portas = portasSerieDisponiveis();
    if (portas.isEmpty()) {
        portasTabela->setRowCount(1);
        portasTabela->setItem(0, 0, new QTableWidgetItem(t("gestao.config_sem_portas_com")));
        portasTabela->setSpan(0, 0, 1, 4);
        return;
    }
    portasTabela->setRowCount(int(portas.size()));
    for (int linha = 0; linha < portas.size(); ++linha) {
        const PortaSerieInfo &p = portas.at(linha);
        const QString nome = normalizarPortaCom(p.nome);
        auto *item = new QTableWidgetItem(nome);
        item->setData(kPapelPorta, true);
        QFont negrito = item->font();
        negrito.setBold(true);
        item->setFont(negrito);
        portasTabela->setItem(linha, 0, item);
        portasTabela->setItem(linha, 1,
                              new QTableWidgetItem(p.descricao.isEmpty() ? QStringLiteral("—") : p.descricao));
        portasTabela->setItem(linha, 2, new QTableWidgetItem(descreverParametrosPorta(lerParametrosPorta(nome))));
        auto *celula = new QWidget;
        auto *l = new QHBoxLayout(celula);
        l->setContentsMargins(6, 4, 6, 4);
        auto *configurar = new QPushButton(t("gestao.config_com_botao"), celula);
        configurar->setObjectName(QStringLiteral("configurarPorta"));
        configurar->setStyleSheet(estiloBotaoGestao());
        configurar->setFocusPolicy(Qt::NoFocus);
        l->addWidget(configurar);
        connect(configurar, &QPushButton::clicked, this, [this, linha]() { configurarPortaCom(linha); });
        portasTabela->setCellWidget(linha, 3, celula);
    }
}

void PaginaPerifericos::copiarPorta(int linha)
{
    QTableWidgetItem *item = portasTabela ? portasTabela->item(linha, 0) : nullptr;
    if (!item || !item->data(kPapelPorta).toBool() || !testeEdit)
        return;
    testeEdit->setText(item->text());
}

void PaginaPerifericos::configurarPortaCom(int linha)
{
    QTableWidgetItem *item = portasTabela ? portasTabela->item(linha, 0) : nullptr;
    if (!item || !item->data(kPapelPorta).toBool())
        return;
    const QString porta = normalizarPortaCom(item->text().trimmed());
    if (porta.isEmpty())
        return;

    DialogoPortaCom d(porta, lerParametrosPorta(porta), this);
    if (d.exec() != QDialog::Accepted)
        return;
    const QString valor = d.valor();
    if (!gravarParametrosPorta(porta, valor)) {
        QMessageBox::warning(this, t("comum.erro"), t("pagamento.erro_gravar_titulo"));
        return;
    }
    QTableWidgetItem *velocidade = portasTabela->item(linha, 2);
    if (!velocidade) {
        velocidade = new QTableWidgetItem;
        portasTabela->setItem(linha, 2, velocidade);
    }
    velocidade->setText(descreverParametrosPorta(valor));
    if (testeEdit) {
        testeEdit->setText(
            QStringLiteral("%1:%2:%3:%4:%5").arg(porta, d.velocidade(), d.paridade(), d.stopBits(), d.dataBits()));
    }
}
