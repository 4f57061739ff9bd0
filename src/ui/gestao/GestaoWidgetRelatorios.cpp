/*
 * Builds the sales report page and keeps its table, summary and error line in step with the last
 * read. A change of either date runs atualizarRelatorio, which fetches the whole period into
 * dadosRelatorio, from the remote server if m_db has one and from the database otherwise, and then
 * calls preencherRelatorio. Choosing another view only calls preencherRelatorio again over the map
 * already held. tipoRelatorio, 0 to 3, ties the parts together: the button order in
 * construirRelatorios, the table in colunasRelatorio and the switch in celulasRelatorio must agree
 * on it.
 */
#include "ui/gestao/GestaoWidget.h"

#include "app/Progresso.h"
#include "app/Relogio.h"
#include "caixa/RelatorioVendas.h"
#include "db/DatabaseManager.h"
#include "db/ServidorRemoto.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "pagamento/MetodoPagamento.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/progresso/TrabalhoEmFundo.h"
#include "ui/teclados/Teclados.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kEstiloRotuloPeriodo =
    QStringLiteral("color: " COR_CINZA_300 "; background: transparent; font-size: 13px;");

// The field is returned without a parent; it gets one when the layout it is put in joins the
// page's layout.
QDateEdit *criarCampoData(const QDate &data, const char *nome)
{
    auto *e = new QDateEdit(data);
    e->setObjectName(QString::fromLatin1(nome));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    e->setStyleSheet(QStringLiteral(
        "QDateEdit { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px; color: " COR_CINZA_100
        "; padding: 0 10px; font-size: 13px; min-height: 42px; }"));
    return e;
}

QString t(const char *chave)
{
    return I18n::t(QString::fromLatin1(chave));
}

} // namespace

QWidget *GestaoWidget::construirRelatorios()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("paginaRelatorios"));
    auto *v = new QVBoxLayout(pagina);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(12);

    const QDate hoje = Relogio::hoje();
    auto *periodo = new QHBoxLayout;
    lblRelDe = new QLabel(t("gestao.rel_de"));
    lblRelAte = new QLabel(t("gestao.rel_ate"));
    for (QLabel *l : {lblRelDe, lblRelAte})
        l->setStyleSheet(kEstiloRotuloPeriodo);
    // The period starts on the first of the current month: on the 17th this goes back 16 days, on
    // the 1st it goes back none.
    dataRelDe = criarCampoData(hoje.addDays(-(hoje.day() - 1)), "dataRelDe");
    dataRelAte = criarCampoData(hoje, "dataRelAte");
    instalarTecladoDataHora(dataRelDe, t("gestao.rel_de"), this);
    instalarTecladoDataHora(dataRelAte, t("gestao.rel_ate"), this);
    periodo->addWidget(lblRelDe);
    periodo->addWidget(dataRelDe);
    periodo->addWidget(lblRelAte);
    periodo->addWidget(dataRelAte);
    periodo->addStretch(1);
    // Connected after both fields have their dates, so setting up the period starts no read. From
    // here on a change made by code triggers one just as a change by the user does.
    connect(dataRelDe, &QDateEdit::dateChanged, this, &GestaoWidget::atualizarRelatorio);
    connect(dataRelAte, &QDateEdit::dateChanged, this, &GestaoWidget::atualizarRelatorio);
    v->addLayout(periodo);

    auto *vistas = new QHBoxLayout;
    btnRelIva = criarBotaoNavegacao(t("gestao.rel_iva"));
    btnRelPagamento = criarBotaoNavegacao(t("gestao.rel_pagamento"));
    btnRelArtigos = criarBotaoNavegacao(t("gestao.rel_artigos"));
    btnRelOperador = criarBotaoNavegacao(t("gestao.rel_operador"));
    btnRelIva->setObjectName(QStringLiteral("btnRelIva"));
    btnRelPagamento->setObjectName(QStringLiteral("btnRelPagamento"));
    btnRelArtigos->setObjectName(QStringLiteral("btnRelArtigos"));
    btnRelOperador->setObjectName(QStringLiteral("btnRelOperador"));
    grupoTipoRelatorio = new QButtonGroup(this);
    grupoTipoRelatorio->setExclusive(true);
    int id = 0;
    for (QPushButton *b : {btnRelIva, btnRelPagamento, btnRelArtigos, btnRelOperador}) {
        // The id is the tipo used everywhere else: IVA 0, payment 1, articles 2, operator 3.
        // Reordering this list without reordering the table in colunasRelatorio and the cases in
        // celulasRelatorio would show the wrong data under a button.
        grupoTipoRelatorio->addButton(b, id++);
        vistas->addWidget(b);
    }
    vistas->addStretch(1);
    // setChecked does not emit idClicked, so this only marks the button: tipoRelatorio is not
    // changed and the table is not filled. Button and table agree as long as tipoRelatorio is 0 at
    // this point.
    btnRelIva->setChecked(true);
    // No new read is needed here, because dadosRelatorio carries the lists of all four views for
    // the period.
    connect(grupoTipoRelatorio, &QButtonGroup::idClicked, this, [this](int tipo) {
        tipoRelatorio = tipo;
        preencherRelatorio();
    });
    v->addLayout(vistas);

    auto *totais = new QHBoxLayout;
    lblRelResumo = new QLabel;
    lblRelResumo->setObjectName(QStringLiteral("lblRelResumo"));
    lblRelResumo->setStyleSheet(QStringLiteral("color: " COR_AMBAR "; background: transparent; font-size: 13px; font-weight: bold;"));
    chkRelResumido = new QCheckBox(t("gestao.rel_resumido"));
    chkRelResumido->setObjectName(QStringLiteral("chkRelResumido"));
    chkRelResumido->setChecked(true);
    chkRelResumido->setMinimumHeight(44);
    chkRelResumido->setStyleSheet(QStringLiteral("QCheckBox { color: " COR_CINZA_300 "; background: transparent; font-size: 13px;"
                                                 " spacing: 10px; }")
                                  + estiloCaixasSelecaoGestao);
    btnRelImprimir = new QPushButton(t("gestao.rel_imprimir"));
    btnRelImprimir->setObjectName(QStringLiteral("btnRelImprimir"));
    btnRelImprimir->setStyleSheet(estiloBotao);
    connect(btnRelImprimir, &QPushButton::clicked, this, &GestaoWidget::imprimirRelatorio);
    totais->addWidget(lblRelResumo);
    totais->addStretch(1);
    totais->addWidget(chkRelResumido);
    totais->addWidget(btnRelImprimir);
    v->addLayout(totais);

    lblErroRelatorio = new QLabel;
    lblErroRelatorio->setObjectName(QStringLiteral("lblErroRelatorio"));
    // The text can include an error message that came from the server or the database, so it must
    // not be interpreted as markup.
    lblErroRelatorio->setTextFormat(Qt::PlainText);
    lblErroRelatorio->setWordWrap(true);
    lblErroRelatorio->setStyleSheet(QStringLiteral("color: " COR_VERMELHO_CLARO "; background: transparent; font-size: 13px;"));
    lblErroRelatorio->hide();
    v->addWidget(lblErroRelatorio);

    tabelaRelatorio = new QTableWidget;
    tabelaRelatorio->setObjectName(QStringLiteral("tabelaRelatorio"));
    tabelaRelatorio->setStyleSheet(estiloTabela);
    tabelaRelatorio->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabelaRelatorio->setSelectionMode(QAbstractItemView::NoSelection);
    tabelaRelatorio->verticalHeader()->hide();
    tabelaRelatorio->verticalHeader()->setDefaultSectionSize(40);
    // The stretch factor gives the table the height left over by the rows above it.
    v->addWidget(tabelaRelatorio, 1);
    return pagina;
}

// Replaces dadosRelatorio as a whole, whatever the outcome: a full map, a map with only a reason,
// or an empty one after a cancel. The steps after the read depend on their order, since the error
// line is set first by the general rule and then reworded for a cancel.
void GestaoWidget::atualizarRelatorio()
{
    // Without a database or date fields nothing is read, and dadosRelatorio and the screen stay as
    // they were.
    if (!m_db || !dataRelDe || !dataRelAte)
        return;
    const QString de = dataRelDe->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString ate = dataRelAte->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString titulo = I18n::t(QStringLiteral("gestao.tab_relatorios"));
    // Station 1 on every station: the station that holds the shop's documents.
    bool cancelado = false;
    // Filled on the worker, taken here once it has ended; nothing of the
    // last period stays if the read never begins.
    QVariantMap lido;
    if (ServidorRemoto *remoto = m_db->servidorRemoto()) {
        // On a connection of its own: the window keeps answering meanwhile.
        const ServidorRemoto::RelatorioEmFundo buscar = remoto->relatorioVendasEmFundo(de, ate, 1);
        QString erro;
        // lido and erro are locals written by the job through references, so
        // buscarRelatorioEmFundo must not return before the job has ended.
        cancelado = buscarRelatorioEmFundo(titulo, [&](const std::atomic<bool> &parar) { lido = buscar(parar, erro); });
        // A failed exchange gives no map: its reason goes with it.
        if (!lido.contains(QStringLiteral("ok")) && !erro.isEmpty())
            lido.insert(QStringLiteral("erro"), erro);
    } else {
        // The station is looked up before the job starts, so the job itself uses only the
        // connection it is handed and plain values, not m_db.
        const int posto = m_db->postoDocumentosCaixa(1);
        cancelado = lerRelatorioEmFundo(
            titulo, [&](const QSqlDatabase &bd) { lido = relatorioVendasPeriodo(bd, posto, de, ate); });
    }
    // A cancel can arrive when the read is already complete. With ok true in the map the data is
    // whole and is shown; only a cancel without ok counts as one.
    cancelado = cancelado && !lido.value(QStringLiteral("ok")).toBool();
    // After a real cancel the partial map is dropped, together with any error text the
    // interruption left in it.
    dadosRelatorio = cancelado ? QVariantMap() : lido;
    relatorioCancelado = cancelado;
    // A failed read is said so, not shown as a period without sales.
    mostrarErroLeitura(lblErroRelatorio, dadosRelatorio.value(QStringLiteral("ok")).toBool(),
                       dadosRelatorio.value(QStringLiteral("erro")).toString());
    // The empty map has no ok, so mostrarErroLeitura has already made the line visible with the
    // general read error; only its text is changed here.
    if (cancelado && lblErroRelatorio)
        lblErroRelatorio->setText(I18n::t(QStringLiteral("gestao.rel_cancelado")));
    // Runs after a failure too, because that is what clears the figures of the previous period.
    preencherRelatorio();
}

// Returns whether a cancel was asked for, not whether the read was cut short, so the caller still
// has to look at ok. m_db must not be null; atualizarRelatorio checks it first.
bool GestaoWidget::lerRelatorioEmFundo(const QString &titulo, const std::function<void(const QSqlDatabase &)> &ler)
{
    Progresso progresso;
    progresso.etapa("gestao.rel_progresso");
    TrabalhoEmFundo::ler(this, titulo, progresso, m_db->ligacao(), ler);
    return progresso.cancelado();
}

// The counterpart of lerRelatorioEmFundo for the server: it gets no database connection, and the
// cancel flag is handed to buscar so that the exchange itself can stop. The flag belongs to the
// local progresso and is valid only during this call.
bool GestaoWidget::buscarRelatorioEmFundo(const QString &titulo,
                                          const std::function<void(const std::atomic<bool> &)> &buscar)
{
    Progresso progresso;
    progresso.etapa("gestao.rel_progresso");
    TrabalhoEmFundo::correr(this, titulo, progresso, [&] { buscar(progresso.sinalCancelar()); });
    return progresso.cancelado();
}

// Redraws from dadosRelatorio without reading anything. With an empty map it still sets the
// headings of the current view and leaves the table with no rows.
void GestaoWidget::preencherRelatorio()
{
    if (!tabelaRelatorio)
        return;
    const QVariantMap &d = dadosRelatorio;
    // A read that failed or was cancelled shows no figures, only its reason
    // (lblErroRelatorio): never a zero that was not read.
    const bool lido = d.value(QStringLiteral("ok")).toBool();
    lblRelResumo->setText(
        lido ? I18n::t(QStringLiteral("gestao.rel_resumo"),
                       {{QStringLiteral("n"), QString::number(d.value(QStringLiteral("nDocs")).toInt())},
                        {QStringLiteral("total"), AppFiscal::fmtMoeda(d.value(QStringLiteral("totValor")).toDouble())}})
             : QString());

    QString lista;
    QStringList cabecalhos;
    // This call also fills lista, which the lookup of entradas below depends on.
    for (const QString &k : colunasRelatorio(tipoRelatorio, &lista))
        cabecalhos << I18n::t(k);
    const QVariantList entradas = lido ? d.value(lista).toList() : QVariantList();
    // The column count has to come before the labels, since labels for columns that do not exist
    // are ignored. It changes between views, for example from 4 for IVA to 3 for payment.
    tabelaRelatorio->setColumnCount(cabecalhos.size());
    tabelaRelatorio->setHorizontalHeaderLabels(cabecalhos);
    tabelaRelatorio->setRowCount(entradas.size());
    for (int i = 0; i < entradas.size(); ++i) {
        const QStringList celulas = celulasRelatorio(tipoRelatorio, entradas.at(i).toMap());
        // The table owns the items and deletes the ones it replaces, so refilling needs no
        // clean-up.
        for (int c = 0; c < celulas.size(); ++c)
            tabelaRelatorio->setItem(i, c, new QTableWidgetItem(celulas.at(c)));
    }
    // Resize modes outlive a refill. Without this reset, going from view 2 to view 3 would leave
    // column 1 stretched as well as column 0.
    QHeaderView *h = tabelaRelatorio->horizontalHeader();
    for (int c = 0; c < cabecalhos.size(); ++c)
        h->setSectionResizeMode(c, QHeaderView::Interactive);
    // The first two views are fitted to their contents, which works only once the rows are in. The
    // other two give the spare width to the name: column 1 for articles, where the code comes
    // first, and column 0 for operators.
    if (tipoRelatorio == 0 || tipoRelatorio == 1)
        tabelaRelatorio->resizeColumnsToContents();
    else if (tipoRelatorio == 2)
        h->setSectionResizeMode(1, QHeaderView::Stretch);
    else if (tipoRelatorio == 3)
        h->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Returns translation keys, not texts, and writes to lista the key under which dadosRelatorio
// holds the rows; tipo 1 gives "porMetodo" and three keys. lista may be null. A tipo outside 0 to
// 3 gives no columns and clears lista.
QStringList GestaoWidget::colunasRelatorio(int tipo, QString *lista)
{
    struct Tipo {
        const char *lista;
        QStringList colunas;
    };
    // The position in the array is the tipo. Built once, on the first call; the range check below
    // must grow with it.
    static const Tipo tipos[] = {
        {"resumoIva",
         {QStringLiteral("gestao.rel_col_taxa"), QStringLiteral("gestao.rel_col_base"), QStringLiteral("gestao.rel_col_iva"),
          QStringLiteral("gestao.rel_col_total")}},
        {"porMetodo",
         {QStringLiteral("gestao.rel_col_metodo"), QStringLiteral("gestao.rel_col_ndocs"), QStringLiteral("gestao.rel_col_total")}},
        {"vendasArtigos",
         {QStringLiteral("gestao.rel_col_codigo"), QStringLiteral("gestao.col_artigo"), QStringLiteral("gestao.rel_col_qtd"),
          QStringLiteral("gestao.rel_col_total")}},
        {"vendasOperador",
         {QStringLiteral("gestao.rel_col_operador"), QStringLiteral("gestao.rel_col_ndocs"),
          QStringLiteral("gestao.rel_col_total")}},
    };
    if (tipo < 0 || tipo > 3) {
        if (lista)
            lista->clear();
        return {};
    }
    if (lista)
        *lista = QString::fromLatin1(tipos[tipo].lista);
    return tipos[tipo].colunas;
}

// The cells must come in the order of the columns in colunasRelatorio for the same tipo. A key
// missing from the row shows as zero or as empty text, not as an error.
QStringList GestaoWidget::celulasRelatorio(int tipo, const QVariantMap &e)
{
    const auto num = [&e](const char *k) { return e.value(QString::fromLatin1(k)).toDouble(); };
    const auto texto = [&e](const char *k) { return e.value(QString::fromLatin1(k)).toString(); };
    const auto inteiro = [&e](const char *k) { return QString::number(e.value(QString::fromLatin1(k)).toInt()); };
    switch (tipo) {
    case 0:
        // The row has no total of its own, so it is added up here: base 100 and valor 23 give 123.
        return {AppFiscal::fmtPercentagem(num("taxa")), AppFiscal::fmtMoeda(num("base")),
                AppFiscal::fmtMoeda(num("valor")), AppFiscal::fmtMoeda(num("base") + num("valor"))};
    case 1:
        return {nomeMetodoDoRotulo(texto("metodo")), inteiro("n"), AppFiscal::fmtMoeda(num("total"))};
    case 2:
        // Quantities show three decimals, so 1.5 appears as 1.500.
        return {texto("codigo"), texto("designacao"), QString::number(num("qtd"), 'f', 3), AppFiscal::fmtMoeda(num("total"))};
    case 3:
        return {texto("operador"), inteiro("n"), AppFiscal::fmtMoeda(num("total"))};
    default:
        return {};
    }
}

// On success the line is only hidden and keeps its old text, which is replaced before it is shown
// again.
void GestaoWidget::mostrarErroLeitura(QLabel *linha, bool ok, const QString &erro)
{
    if (!linha)
        return;
    linha->setVisible(!ok);
    if (!ok)
        linha->setText(textoErroLeitura(erro));
}

// The reason goes in brackets after the translated message; with an empty erro the message stands
// alone, without brackets.
QString GestaoWidget::textoErroLeitura(const QString &erro)
{
    return I18n::t(QStringLiteral("gestao.erro_leitura"))
        + (erro.isEmpty() ? QString() : QStringLiteral(" (") + erro + QLatin1Char(')'));
}
