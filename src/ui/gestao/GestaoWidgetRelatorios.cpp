#include "ui/gestao/GestaoWidget.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/gestao/BotaoMarcavel.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"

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

// A view toggle of the reports: checkable, 44 px high for a finger.
QPushButton *criarBotaoTipoRelatorio(const QString &texto)
{
    auto *b = new BotaoMarcavel(texto);
    b->setFixedHeight(44);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_300
        "; border-radius: 6px; font-size: 13px; padding: 0 12px; min-height: 42px; max-height: 42px; }"
        "QPushButton:hover { background: " COR_CINZA_700 "; }"
        "QPushButton:checked { background: " COR_AMBAR_MARCADO "; border: 1px solid " COR_AMBAR "; color: " COR_CINZA_100
        "; font-weight: bold; }"));
    return b;
}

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
    dataRelDe = criarCampoData(hoje.addDays(-(hoje.day() - 1)), "dataRelDe");
    dataRelAte = criarCampoData(hoje, "dataRelAte");
    periodo->addWidget(lblRelDe);
    periodo->addWidget(dataRelDe);
    periodo->addWidget(lblRelAte);
    periodo->addWidget(dataRelAte);
    periodo->addStretch(1);
    connect(dataRelDe, &QDateEdit::dateChanged, this, &GestaoWidget::atualizarRelatorio);
    connect(dataRelAte, &QDateEdit::dateChanged, this, &GestaoWidget::atualizarRelatorio);
    v->addLayout(periodo);

    auto *vistas = new QHBoxLayout;
    btnRelIva = criarBotaoTipoRelatorio(t("gestao.rel_iva"));
    btnRelPagamento = criarBotaoTipoRelatorio(t("gestao.rel_pagamento"));
    btnRelArtigos = criarBotaoTipoRelatorio(t("gestao.rel_artigos"));
    btnRelOperador = criarBotaoTipoRelatorio(t("gestao.rel_operador"));
    btnRelIva->setObjectName(QStringLiteral("btnRelIva"));
    btnRelPagamento->setObjectName(QStringLiteral("btnRelPagamento"));
    btnRelArtigos->setObjectName(QStringLiteral("btnRelArtigos"));
    btnRelOperador->setObjectName(QStringLiteral("btnRelOperador"));
    grupoTipoRelatorio = new QButtonGroup(this);
    grupoTipoRelatorio->setExclusive(true);
    int id = 0;
    for (QPushButton *b : {btnRelIva, btnRelPagamento, btnRelArtigos, btnRelOperador}) {
        grupoTipoRelatorio->addButton(b, id++);
        vistas->addWidget(b);
    }
    vistas->addStretch(1);
    btnRelIva->setChecked(true);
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
    v->addWidget(tabelaRelatorio, 1);
    return pagina;
}

void GestaoWidget::atualizarRelatorio()
{
    if (!m_db || !dataRelDe || !dataRelAte)
        return;
    // Station 1 on every station: the station that holds the shop's documents.
    dadosRelatorio = m_db->relatorioVendasQml(dataRelDe->date().toString(QStringLiteral("yyyy-MM-dd")),
                                              dataRelAte->date().toString(QStringLiteral("yyyy-MM-dd")), 1);
    // A failed read is said so, not shown as a period without sales.
    const bool ok = dadosRelatorio.value(QStringLiteral("ok")).toBool();
    lblErroRelatorio->setVisible(!ok);
    if (!ok) {
        const QString erro = dadosRelatorio.value(QStringLiteral("erro")).toString();
        lblErroRelatorio->setText(I18n::t(QStringLiteral("gestao.erro_leitura"))
                                  + (erro.isEmpty() ? QString() : QStringLiteral(" (") + erro + QLatin1Char(')')));
    }
    preencherRelatorio();
}

void GestaoWidget::preencherRelatorio()
{
    if (!tabelaRelatorio)
        return;
    const QVariantMap &d = dadosRelatorio;
    lblRelResumo->setText(I18n::t(QStringLiteral("gestao.rel_resumo"),
                                  {{QStringLiteral("n"), QString::number(d.value(QStringLiteral("nDocs")).toInt())},
                                   {QStringLiteral("total"), formatarMoeda(d.value(QStringLiteral("totValor")).toDouble())}}));

    QStringList cabecalhos;
    QString lista;
    switch (tipoRelatorio) {
    case 0:
        cabecalhos = {t("gestao.rel_col_taxa"), t("gestao.rel_col_base"), t("gestao.rel_col_iva"), t("gestao.rel_col_total")};
        lista = QStringLiteral("resumoIva");
        break;
    case 1:
        cabecalhos = {t("gestao.rel_col_metodo"), t("gestao.rel_col_ndocs"), t("gestao.rel_col_total")};
        lista = QStringLiteral("porMetodo");
        break;
    case 2:
        cabecalhos = {t("gestao.rel_col_codigo"), t("gestao.col_artigo"), t("gestao.rel_col_qtd"), t("gestao.rel_col_total")};
        lista = QStringLiteral("vendasArtigos");
        break;
    case 3:
        cabecalhos = {t("gestao.rel_col_operador"), t("gestao.rel_col_ndocs"), t("gestao.rel_col_total")};
        lista = QStringLiteral("vendasOperador");
        break;
    default:
        break;
    }
    const QVariantList entradas = d.value(lista).toList();
    tabelaRelatorio->setColumnCount(cabecalhos.size());
    tabelaRelatorio->setHorizontalHeaderLabels(cabecalhos);
    tabelaRelatorio->setRowCount(entradas.size());
    for (int i = 0; i < entradas.size(); ++i) {
        const QVariantMap e = entradas.at(i).toMap();
        const auto num = [&e](const char *k) { return e.value(QString::fromLatin1(k)).toDouble(); };
        const auto texto = [&e](const char *k) { return e.value(QString::fromLatin1(k)).toString(); };
        QStringList celulas;
        switch (tipoRelatorio) {
        case 0:
            celulas = {QString::number(num("taxa"), 'f', 2) + QLatin1Char('%'), formatarMoeda(num("base")),
                       formatarMoeda(num("valor")), formatarMoeda(num("base") + num("valor"))};
            break;
        case 1:
            celulas = {texto("metodo"), QString::number(e.value(QStringLiteral("n")).toInt()), formatarMoeda(num("total"))};
            break;
        case 2:
            celulas = {texto("codigo"), texto("designacao"), QString::number(num("qtd"), 'f', 3),
                       formatarMoeda(num("total"))};
            break;
        case 3:
            celulas = {texto("operador"), QString::number(e.value(QStringLiteral("n")).toInt()),
                       formatarMoeda(num("total"))};
            break;
        default:
            break;
        }
        for (int c = 0; c < celulas.size(); ++c)
            tabelaRelatorio->setItem(i, c, new QTableWidgetItem(celulas.at(c)));
    }
    QHeaderView *h = tabelaRelatorio->horizontalHeader();
    for (int c = 0; c < cabecalhos.size(); ++c)
        h->setSectionResizeMode(c, QHeaderView::Interactive);
    if (tipoRelatorio == 0 || tipoRelatorio == 1)
        tabelaRelatorio->resizeColumnsToContents();
    else if (tipoRelatorio == 2)
        h->setSectionResizeMode(1, QHeaderView::Stretch);
    else if (tipoRelatorio == 3)
        h->setSectionResizeMode(0, QHeaderView::Stretch);
}
