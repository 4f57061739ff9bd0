/*
 * Builds a scrolling tab that lists the installed printers and the serial ports, lets the user
 * change the kept parameters of a port, and sends a test ticket to a typed destination. The
 * constructor lays out the widgets, has their texts set, and then fills the lists or leaves that
 * to the first show. A refill rebuilds both lists, and marks stored on their items tell later
 * steps whether a line is a port or a translatable notice. A port row feeds the test field, by a
 * double click or after its parameters are saved, and the test button reads that field.
 */
#include "ui/dispositivos/PaginaPerifericos.h"

#include "devices/PortaSerie.h"
#include "devices/PrinterManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/dispositivos/DialogoPortaCom.h"
#include "ui/dispositivos/FormularioDispositivo.h"
#include "ui/dispositivos/TesteImpressora.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/layout/EtiquetaQuebraGuardada.h"
#include "ui/layout/SemAlturaPorLargura.h"
#include "ui/teclados/Teclados.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString t(const char *chave)
{
    return I18n::t(QLatin1String(chave));
}

// Set on the column-0 item of the rows that list a port.
constexpr int kPapelPorta = Qt::UserRole + 1;

// Stands in as the printer source when the constructor gets none. A printer counts as the default
// when Qt flags it so or when its name equals the default name asked for separately; either sign
// is enough.
QList<ImpressoraInstalada> impressorasDoSistema()
{
    QList<ImpressoraInstalada> r;
    const QString padrao = QPrinterInfo::defaultPrinterName();
    const QList<QPrinterInfo> lista = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo &p : lista)
        r.append(ImpressoraInstalada{p.printerName(), p.isDefault() || p.printerName() == padrao});
    return r;
}

// Set on the lines that say there is nothing to list: the key of their text.
constexpr int kPapelChave = Qt::UserRole + 2;

const QString kEstiloTitulo =
    QStringLiteral("color:" COR_CINZA_100 ";font-size:13px;font-weight:bold;background:transparent;border:none;");

QLabel *titulo(QWidget *pai)
{
    auto *l = new QLabel(pai);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(kEstiloTitulo);
    return l;
}

} // namespace

// An empty std::function tests false, so without a source the member falls back to
// impressorasDoSistema and can later be called without a check. The widgets get this as their
// first parent, but joining a layout of conteudo moves them under conteudo, which is what makes
// them scroll.
PaginaPerifericos::PaginaPerifericos(QWidget *pai, FonteImpressoras fonte, bool preencherJa)
    : QWidget(pai)
    , fonteImpressoras(fonte ? std::move(fonte) : FonteImpressoras(impressorasDoSistema))
{
    setObjectName(QStringLiteral("paginaDispositivos"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#paginaDispositivos, #conteudoDispositivos { background: " COR_FUNDO_BARRA "; }"));

    // On a short screen the tab scrolls rather than squeeze its two lists.
    auto *externo = new QVBoxLayout(this);
    externo->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("areaDispositivos"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    area->viewport()->setAutoFillBackground(false);
    externo->addWidget(area);
    // Has no parent yet: it enters the scroll area at the end of the constructor, inside a
    // SemAlturaPorLargura, and the area takes ownership of that wrapper.
    auto *conteudo = new QWidget;
    conteudo->setObjectName(QStringLiteral("conteudoDispositivos"));
    conteudo->setAttribute(Qt::WA_StyledBackground, true);
    auto *raiz = new QVBoxLayout(conteudo);
    raiz->setContentsMargins(20, 16, 20, 16);
    raiz->setSpacing(14);

    infoLabel = new EtiquetaQuebraGuardada(this);
    infoLabel->installEventFilter(new AlturaPorLarguraFiltro(infoLabel));
    infoLabel->setStyleSheet(QStringLiteral("color:" COR_CINZA_400 ";font-size:12px;background:transparent;"));
    raiz->addWidget(infoLabel);

    auto *topo = new QHBoxLayout;
    atualizarBotao = new QPushButton(this);
    atualizarBotao->setObjectName(QStringLiteral("atualizarDispositivos"));
    atualizarBotao->setStyleSheet(estiloBotao);
    atualizarBotao->setFocusPolicy(Qt::NoFocus);
    topo->addWidget(atualizarBotao);
    topo->addStretch(1);
    raiz->addLayout(topo);

    impressorasLista = new QListWidget(this);
    impressorasLista->setObjectName(QStringLiteral("listaImpressoras"));
    impressorasLista->setStyleSheet(estiloTabela);
    impressorasLista->setFocusPolicy(Qt::NoFocus);
    impressorasLista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    impressorasLista->setMinimumHeight(88);
    impressorasLista->setMaximumHeight(160);
    raiz->addWidget(impressorasLista);

    portasTitulo = titulo(this);
    raiz->addWidget(portasTitulo);
    portasTabela = new QTableWidget(0, 4, this);
    portasTabela->setObjectName(QStringLiteral("tabelaPortas"));
    configurarTabelaDispositivos(portasTabela);
    // A style sheet also reaches child widgets, so the button style is appended here for the
    // buttons that atualizarDispositivos puts in the cells.
    portasTabela->setStyleSheet(estiloTabela + estiloBotao);
    QHeaderView *cab = portasTabela->horizontalHeader();
    // This call sets the mode of every column, so it has to come before the exceptions: the
    // description takes the spare width and the button column stays at 150 px.
    cab->setSectionResizeMode(QHeaderView::ResizeToContents);
    cab->setSectionResizeMode(1, QHeaderView::Stretch);
    cab->setSectionResizeMode(3, QHeaderView::Fixed);
    cab->resizeSection(3, 150);
    portasTabela->verticalHeader()->setDefaultSectionSize(kAlturaLinhaBotao);
    // The heading and two rows at least.
    portasTabela->setMinimumHeight(158);
    portasTabela->setMaximumHeight(170);
    raiz->addWidget(portasTabela);

    auto *teste = new QFrame(this);
    teste->setObjectName(QStringLiteral("quadroTeste"));
    teste->setStyleSheet(QStringLiteral("QFrame#quadroTeste { background:" COR_FUNDO_CAMPO "; border:1px solid "
                                        COR_CINZA_800 "; border-radius:8px; }"));
    auto *lt = new QVBoxLayout(teste);
    lt->setContentsMargins(16, 14, 16, 14);
    lt->setSpacing(10);
    testeTitulo = titulo(teste);
    lt->addWidget(testeTitulo);
    auto *linhaTeste = new QHBoxLayout;
    testeEdit = new QLineEdit(teste);
    testeEdit->setObjectName(QStringLiteral("destinoTeste"));
    testeEdit->setStyleSheet(estiloCampoConfig);
    instalarTecladoAlfanumerico(testeEdit, t("gestao.config_testar_titulo"), this, 60);
    linhaTeste->addWidget(testeEdit, 1);
    testarBotao = new QPushButton(teste);
    testarBotao->setObjectName(QStringLiteral("testarDestino"));
    testarBotao->setStyleSheet(estiloBotaoPrimario);
    // A click leaves the keyboard focus where it was, for instance in testeEdit.
    testarBotao->setFocusPolicy(Qt::NoFocus);
    linhaTeste->addWidget(testarBotao);
    lt->addLayout(linhaTeste);
    resultadoLabel = new QLabel(teste);
    resultadoLabel->setTextFormat(Qt::PlainText);
    resultadoLabel->setObjectName(QStringLiteral("resultadoTeste"));
    resultadoLabel->setWordWrap(true);
    resultadoLabel->setStyleSheet(QStringLiteral("font-size:12px;background:transparent;"));
    lt->addWidget(resultadoLabel);
    raiz->addWidget(teste);
    raiz->addStretch(1);
    area->setWidget(new SemAlturaPorLargura(conteudo));

    connect(atualizarBotao, &QPushButton::clicked, this, &PaginaPerifericos::atualizarDispositivos);
    connect(testarBotao, &QPushButton::clicked, this, [this] { testarDestino(testeEdit, resultadoLabel); });
    connect(portasTabela, &QTableWidget::cellDoubleClicked, this, [this](int linha, int) { copiarPorta(linha); });

    // The labels, buttons and headings were built without text and get it here. retraduzir uses
    // the widgets without null checks, so it can run only once they all exist.
    retraduzir();
    if (preencherJa)
        atualizarDispositivos();
}

// Sets the fixed texts directly and then walks both lists, changing only what depends on the
// language. Nothing is read from the system again, so device names and parameters keep the values
// of the last refill.
void PaginaPerifericos::retraduzir()
{
    infoLabel->setText(PrinterManager::textoImpressao(QStringLiteral("gestao.config_dispositivos_info")));
    atualizarBotao->setText(t("gestao.config_atualizar_dispositivos"));
    portasTitulo->setText(t("gestao.config_portas_com_titulo"));
    portasTabela->setHorizontalHeaderLabels({t("gestao.config_col_porta"), t("gestao.config_col_descricao"),
                                             t("gestao.config_col_velocidade"), QString()});
    testeTitulo->setText(t("gestao.config_testar_titulo"));
    testeEdit->setPlaceholderText(PrinterManager::textoImpressao(QStringLiteral("gestao.config_testar_placeholder")));
    testarBotao->setText(t("gestao.config_testar_botao"));
    // What the lists already show: the lines with nothing to list and the
    // port buttons (the typed destination and the last result stay).
    for (int i = 0; i < impressorasLista->count(); ++i) {
        QListWidgetItem *item = impressorasLista->item(i);
        // A listed printer has no key, so its data converts to an empty string and its name is
        // left alone; only the notice line is translated again.
        const QString chave = item->data(kPapelChave).toString();
        if (!chave.isEmpty())
            item->setText(I18n::t(chave));
    }
    for (int linha = 0; linha < portasTabela->rowCount(); ++linha) {
        if (QTableWidgetItem *item = portasTabela->item(linha, 0)) {
            const QString chave = item->data(kPapelChave).toString();
            if (!chave.isEmpty())
                item->setText(I18n::t(chave));
        }
        if (QWidget *celula = portasTabela->cellWidget(linha, 3)) {
            // The cell holds a container around the button, so the button is found by the object
            // name it got in atualizarDispositivos. The two names must stay equal or the text
            // keeps the old language.
            if (auto *b = celula->findChild<QPushButton *>(QStringLiteral("configurarPorta")))
                b->setText(t("gestao.config_com_botao"));
        }
    }
}

// Runs at each show, but fills the lists only if no refill has happened yet. Later shows keep what
// is listed until the refresh button is clicked.
void PaginaPerifericos::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_preenchida)
        atualizarDispositivos();
}

void PaginaPerifericos::atualizarDispositivos()
{
    // Set before any device is read, so a refill that finds nothing still counts and the next show
    // does not repeat it.
    m_preenchida = true;
    if (impressorasLista) {
        impressorasLista->clear();
        const QList<ImpressoraInstalada> impressoras = fonteImpressoras();
        // The star is part of the displayed text only, so the text of a default printer's line is
        // not its exact name.
        for (const ImpressoraInstalada &i : impressoras)
            impressorasLista->addItem(i.porDefeito ? i.nome + QStringLiteral("  ★") : i.nome);
        if (impressoras.isEmpty()) {
            auto *vazio = new QListWidgetItem(t("gestao.config_sem_impressoras_windows"));
            vazio->setData(kPapelChave, QStringLiteral("gestao.config_sem_impressoras_windows"));
            impressorasLista->addItem(vazio);
        }
    }
    if (!portasTabela)
        return;
    // The notice for no ports spans all four columns of row 0. The span is dropped first so that a
    // port listed there later gets its separate cells.
    portasTabela->clearSpans();
    // Removing the rows also deletes their items and cell buttons, so no button from an earlier
    // refill is left with an outdated row number.
    portasTabela->setRowCount(0);
    const QList<PortaSerieInfo> portas = portasSerieDisponiveis();
    if (portas.isEmpty()) {
        portasTabela->setRowCount(1);
        auto *vazio = new QTableWidgetItem(t("gestao.config_sem_portas_com"));
        vazio->setData(kPapelChave, QStringLiteral("gestao.config_sem_portas_com"));
        portasTabela->setItem(0, 0, vazio);
        portasTabela->setSpan(0, 0, 1, 4);
        return;
    }
    portasTabela->setRowCount(int(portas.size()));
    for (int linha = 0; linha < portas.size(); ++linha) {
        const PortaSerieInfo &p = portas.at(linha);
        // The normalized name is both what the row shows and what the kept parameters are looked
        // up by; configurarPortaCom starts again from this text.
        const QString nome = normalizarPortaCom(p.nome);
        auto *item = new QTableWidgetItem(nome);
        // Tells a real port from the notice line, which sits in the same column without this mark.
        // copiarPorta and configurarPortaCom ignore rows that lack it.
        item->setData(kPapelPorta, true);
        portasTabela->setItem(linha, 0, item);
        portasTabela->setItem(linha, 1,
                              new QTableWidgetItem(p.descricao.isEmpty() ? QStringLiteral("—") : p.descricao));
        portasTabela->setItem(linha, 2, new QTableWidgetItem(descreverParametrosPorta(lerParametrosPorta(nome))));
        auto *configurar = new QPushButton(t("gestao.config_com_botao"));
        configurar->setObjectName(QStringLiteral("configurarPorta"));
        // The row is captured by value and later used to find the item again, so the rows must
        // keep their order between refills.
        connect(configurar, &QPushButton::clicked, this, [this, linha]() { configurarPortaCom(linha); });
        portasTabela->setCellWidget(linha, 3, celulaBotao(configurar, portasTabela));
    }
}

// Copies just the port name, without parameters, and replaces what was typed. The notice line and
// a row that does not exist change nothing.
void PaginaPerifericos::copiarPorta(int linha)
{
    QTableWidgetItem *item = portasTabela ? portasTabela->item(linha, 0) : nullptr;
    if (!item || !item->data(kPapelPorta).toBool() || !testeEdit)
        return;
    testeEdit->setText(item->text());
}

// Opens the dialog with the parameters now kept for the port and, if accepted, saves them before
// touching the page. Cancelling leaves the storage, the table and the test field as they were.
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
    // A failed save returns here, so the table and the test field never show parameters that were
    // not stored.
    if (!gravarParametrosPorta(porta, valor)) {
        QMessageBox::warning(this, t("comum.erro"), t("pagamento.erro_gravar_titulo"));
        return;
    }
    QTableWidgetItem *velocidade = portasTabela->item(linha, 2);
    if (!velocidade) {
        velocidade = new QTableWidgetItem;
        portasTabela->setItem(linha, 2, velocidade);
    }
    // Shows the value just saved, in the same wording as a refill, so the ports need not be listed
    // again.
    velocidade->setText(descreverParametrosPorta(valor));
    if (testeEdit) {
        // Builds a destination that carries its parameters, ready for the test button. Port COM3
        // with speed 9600, parity N, 1 stop bit and 8 data bits gives "COM3:9600:N:1:8"; note that
        // the stop bits come before the data bits.
        testeEdit->setText(
            QStringLiteral("%1:%2:%3:%4:%5").arg(porta, d.velocidade(), d.paridade(), d.stopBits(), d.dataBits()));
    }
}
