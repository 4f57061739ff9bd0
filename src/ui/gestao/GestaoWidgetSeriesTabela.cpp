#include "ui/gestao/GestaoWidget.h"

#include "db/DatabaseManager.h"
#include "fiscal/SerieAt.h"
#include "i18n/I18n.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/CoresTema.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/gestao/ValidacaoSerieAt.h"
#include "ui/layout/DelegadoMedidasGuardadas.h"
#include "ui/teclados/TecladoTabela.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Rows tall enough for the 44 px touch controls with 4 px above and below.
constexpr int kAlturaLinha = 52;
constexpr int kToque = 44;
// Rows whose controls are made before the dialog shows (more than it shows
// at once, even on a full-height screen), then how many more at each turn of
// the event loop.
constexpr int kLinhasAntesDeMostrar = 16;
constexpr int kLinhasPorPasso = 16;

// The table's one sheet. Boxes: a 28 px square inside a 44 px touch area
// (the margin is part of what a tap hits). The rows' "AT" buttons: the
// ordinary 44 px button without its menu arrow (a sheet's height wins over a
// fixed height set in code).
QString estiloTabelaSeries()
{
    QString botoes = estiloBotao
        + QStringLiteral("QPushButton { padding: 0 10px; } QPushButton::menu-indicator { image: none; width: 0; }");
    botoes.replace(QStringLiteral("QPushButton"), QStringLiteral("QPushButton#acoesSerieAt"));
    return estiloCaixasSelecaoGestao + QStringLiteral("QCheckBox::indicator { width: 28px; height: 28px; margin: 8px; }")
        + botoes;
}

// A cell of the table holding one control, centred: made in the table's
// viewport, where the table puts its cell widgets (no move between parents).
QWidget *celulaCentrada(QTableWidget *tabela, const QMargins &margens = QMargins())
{
    auto *celula = new QWidget(tabela->viewport());
    auto *l = new QHBoxLayout(celula);
    l->setContentsMargins(margens);
    return celula;
}

QWidget *pousar(QWidget *celula, QWidget *w)
{
    static_cast<QHBoxLayout *>(celula->layout())->addWidget(w, 0, Qt::AlignCenter);
    return celula;
}

QCheckBox *caixaToque(QWidget *pai)
{
    auto *c = new QCheckBox(pai);
    c->setFixedSize(kToque, kToque);
    return c;
}

// The rows' controls: selection box, active box and operations button. A
// long list makes its first rows before the dialog shows and the others a
// few at a time after, so that the window answers while they are made; the
// rows on show come first, also as soon as the table scrolls to rows not made
// yet; whatever reads the boxes first (a batch operation, the save, a code
// change in a row not made yet) makes the rows it needs at once. fazer(i)
// makes row i's controls and puts its two boxes in place (null until then).
struct ControlosSeriesAt {
    QList<QCheckBox *> ativas, selecoes;
    int feitas = 0;
    std::function<void(int)> fazer;

    void iniciar(int total)
    {
        ativas.fill(nullptr, total);
        selecoes.fill(nullptr, total);
    }
    void garantir(int i)
    {
        if (i < 0 || i >= ativas.size() || ativas.at(i))
            return;
        fazer(i);
        ++feitas;
    }
    void fazerAte(int n)
    {
        for (int i = 0; i < qMin(n, int(ativas.size())); ++i)
            garantir(i);
    }
    void completar() { fazerAte(int(ativas.size())); }
    bool completas() const { return feitas >= ativas.size(); }
};

// The rows the table shows now, made at once.
void fazerVisiveis(QTableWidget *tabela, ControlosSeriesAt &controlos)
{
    const int primeira = tabela->rowAt(0);
    if (primeira < 0)
        return;
    const int ultima = tabela->rowAt(tabela->viewport()->height() - 1);
    for (int i = primeira; i <= (ultima < 0 ? tabela->rowCount() - 1 : ultima); ++i)
        controlos.garantir(i);
}

// Makes the rows still missing, kLinhasPorPasso per turn of dono's event
// loop, those on show first.
void fazerAosPoucos(QObject *dono, QTableWidget *tabela, const std::shared_ptr<ControlosSeriesAt> &controlos)
{
    if (controlos->completas())
        return;
    QTimer::singleShot(0, dono, [dono, tabela, controlos] {
        fazerVisiveis(tabela, *controlos);
        for (int i = 0, n = 0; i < controlos->ativas.size() && n < kLinhasPorPasso; ++i) {
            if (controlos->ativas.at(i))
                continue;
            controlos->garantir(i);
            ++n;
        }
        fazerAosPoucos(dono, tabela, controlos);
    });
}

QTableWidgetItem *celulaFixa(const QString &texto)
{
    auto *item = new QTableWidgetItem(texto);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

using EncherMenuSerieAt = std::function<void(QMenu *, const SerieAt &, QTableWidgetItem *, QCheckBox *)>;

// Row i's controls: the selection box, the active box and the operations
// button, whose menu encherMenu fills; the two boxes join controlos.
void fazerControlosLinha(QTableWidget *tabela, const QList<SerieAt> &series, int i, QTableWidgetItem *codigo,
                         ControlosSeriesAt &controlos, const EncherMenuSerieAt &encherMenu)
{
    const SerieAt &s = series[i];
    // The state at opening: a code typed or written since is applied by the
    // table's code-cell check, which makes the row first.
    const bool valido = codigoValidacaoSerieValido(s.cod_validacao);
    QWidget *celulaSel = celulaCentrada(tabela);
    auto *sel = caixaToque(celulaSel);
    sel->setToolTip(I18n::t(QStringLiteral("fis.at_ws_reg_sel_tooltip")));
    sel->setEnabled(!valido);
    // Offered for registration: the newest series' rows still without a code.
    sel->setChecked(!valido && s.doc_serie == series.first().doc_serie && s.ano == series.first().ano);
    tabela->setCellWidget(i, 0, pousar(celulaSel, sel));
    QWidget *celulaAtiva = celulaCentrada(tabela);
    auto *ativa = caixaToque(celulaAtiva);
    ativa->setChecked(s.ativa);
    tabela->setCellWidget(i, 7, pousar(celulaAtiva, ativa));
    QWidget *celulaAcoes = celulaCentrada(tabela, QMargins(6, 4, 6, 4));
    auto *acoes = new QPushButton(I18n::t(QStringLiteral("fis.at_ws_menu_botao")), celulaAcoes);
    acoes->setToolTip(I18n::t(QStringLiteral("fis.at_ws_registar_tooltip")));
    acoes->setObjectName(QStringLiteral("acoesSerieAt"));
    acoes->setFixedHeight(kToque);
    acoes->setMinimumWidth(90);
    acoes->setAutoDefault(false);
    auto *menu = new QMenu(acoes);
    encherMenu(menu, s, codigo, ativa);
    acoes->setMenu(menu);
    tabela->setCellWidget(i, 8, pousar(celulaAcoes, acoes));
    controlos.ativas[i] = ativa;
    controlos.selecoes[i] = sel;
}

// The series table: headings, row height and column widths.
QTableWidget *tabelaSeries(int linhas, QWidget *pai)
{
    // Rows last: restyling a table with rows lays them all out again.
    auto *tabela = new QTableWidget(0, 9, pai);
    tabela->setObjectName(QStringLiteral("tabelaSeriesAt"));
    // One sheet for every row (a sheet per button costs a style of its own each).
    tabela->setStyleSheet(estiloTabelaSeries());
    tabela->setHorizontalHeaderLabels({QString(), I18n::t(QStringLiteral("fis.at_col_doctype")),
                                       I18n::t(QStringLiteral("fis.at_col_serie")),
                                       I18n::t(QStringLiteral("fis.at_col_posto")),
                                       I18n::t(QStringLiteral("fis.at_col_ano")),
                                       I18n::t(QStringLiteral("fis.at_col_cod_validacao")),
                                       I18n::t(QStringLiteral("fis.at_col_valida")), I18n::t(QStringLiteral("fis.ativa")),
                                       I18n::t(QStringLiteral("fis.at_ws_col_acao"))});
    tabela->verticalHeader()->setVisible(false);
    tabela->verticalHeader()->setMinimumSectionSize(kAlturaLinha);
    tabela->verticalHeader()->setDefaultSectionSize(kAlturaLinha);
    // The fixed widths before the modes: each width set while a column fits
    // its contents measured that column again.
    for (const auto &[coluna, largura] : {std::pair{0, 56}, {1, 90}, {3, 64}, {4, 70}, {6, 76}, {7, 76}, {8, 112}})
        tabela->setColumnWidth(coluna, largura);
    tabela->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
    tabela->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    DelegadoMedidasGuardadas::instalar(tabela);
    tabela->setRowCount(linhas);
    return tabela;
}

// The rows' items: the series' fields, the code (editable) and its validity mark.
void encherItensSeries(QTableWidget *tabela, const QList<SerieAt> &series, QList<QTableWidgetItem *> &codigos,
                       QList<QTableWidgetItem *> &validades)
{
    for (int i = 0; i < series.size(); ++i) {
        const SerieAt &s = series[i];
        tabela->setItem(i, 1, celulaFixa(s.doc_type));
        tabela->setItem(i, 2, celulaFixa(s.doc_serie));
        tabela->setItem(i, 3, celulaFixa(QString::number(s.posto)));
        tabela->setItem(i, 4, celulaFixa(QString::number(s.ano)));
        auto *codigo = new QTableWidgetItem(s.cod_validacao);
        tabela->setItem(i, 5, codigo);
        auto *validade = celulaFixa(QString());
        validade->setTextAlignment(Qt::AlignCenter);
        tabela->setItem(i, 6, validade);
        marcarCelulaValidacao(validade, codigoValidacaoSerieValido(s.cod_validacao));
        codigos << codigo;
        validades << validade;
    }
}

} // namespace

void GestaoWidget::dialogoSeriesAt()
{
    if (!m_db)
        return;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoSeriesAt"));
    dlg.setWindowTitle(I18n::t(QStringLiteral("gestao.config_util_series_at")));
    dlg.resize(980, 620);
    auto *lay = new QVBoxLayout(&dlg);
    const QList<SerieAt> series = m_db->listarSeriesAt();

    auto *nota = new QLabel(I18n::t(QStringLiteral("fis.at_series_nota")), &dlg);
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 12px;"));
    lay->addWidget(nota);

    // Operations that change series or their keys need a super user when
    // they run; consulting, typing codes and saving stay open.
    const auto soSuper = [this](std::function<void()> acao) {
        return [this, acao = std::move(acao)]() {
            if (!m_db->operadorEhSuperUser(m_operadorId)) {
                I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")),
                             I18n::t(QStringLiteral("gestao.config_util_super_admin_aviso")));
                return;
            }
            acao();
        };
    };

    auto *topo = new QHBoxLayout;
    auto *certificado = new QPushButton(I18n::t(QStringLiteral("fis.at_ws_config_botao")), &dlg);
    auto *credenciais = new QPushButton(I18n::t(QStringLiteral("fis.at_cred_botao")), &dlg);
    auto *consultarTodas = new QPushButton(I18n::t(QStringLiteral("fis.at_ws_consultar_todas")), &dlg);
    consultarTodas->setObjectName(QStringLiteral("consultarSeriesAtTodas"));
    consultarTodas->setEnabled(!series.isEmpty());
    for (QPushButton *b : {certificado, credenciais, consultarTodas}) {
        b->setStyleSheet(estiloBotao);
        b->setAutoDefault(false);
        topo->addWidget(b);
    }
    connect(certificado, &QPushButton::clicked, this, soSuper([this] { dialogoCertificadoAt(); }));
    connect(credenciais, &QPushButton::clicked, this, soSuper([this] { dialogoCredenciaisAt(); }));
    topo->addStretch();
    lay->addLayout(topo);

    if (series.isEmpty()) {
        auto *vazio = new QLabel(I18n::t(QStringLiteral("fis.at_series_vazio")), &dlg);
        vazio->setObjectName(QStringLiteral("seriesAtVazio"));
        vazio->setWordWrap(true);
        lay->addWidget(vazio);
        lay->addStretch(1);
        auto *ok = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
        ok->button(QDialogButtonBox::Ok)->setText(I18n::t(QStringLiteral("app.ok")));
        ok->button(QDialogButtonBox::Ok)->setMinimumHeight(44);
        connect(ok, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        lay->addWidget(ok);
        dlg.exec();
        return;
    }
    QTableWidget *tabela = tabelaSeries(int(series.size()), &dlg);
    QList<QTableWidgetItem *> codigos, validades;
    encherItensSeries(tabela, series, codigos, validades);
    auto controlos = std::make_shared<ControlosSeriesAt>();
    controlos->iniciar(int(series.size()));
    ControlosSeriesAt *feitos = controlos.get();
    // Row operations: each action carries the row as it was when filled.
    const auto encherMenu = [this, soSuper](QMenu *menu, const SerieAt &s, QTableWidgetItem *codigo, QCheckBox *ativa) {
        connect(menu->addAction(I18n::t(QStringLiteral("fis.at_ws_registar_botao"))), &QAction::triggered, this,
                soSuper([this, s, codigo, ativa] { dialogoRegistarSerieAt(s, codigo, ativa); }));
        connect(menu->addAction(I18n::t(QStringLiteral("fis.at_ws_consultar_botao"))), &QAction::triggered, this,
                [this, s, codigo, ativa] { consultarSerieAt(s, codigo, ativa); });
        connect(menu->addAction(I18n::t(QStringLiteral("fis.at_ws_finalizar_botao"))), &QAction::triggered, this,
                soSuper([this, s, codigo, ativa] { dialogoFinalizarSerieAt(s, codigo, ativa); }));
        connect(menu->addAction(I18n::t(QStringLiteral("fis.at_ws_anular_botao"))), &QAction::triggered, this,
                soSuper([this, s, codigo, ativa] { dialogoAnularSerieAt(s, codigo, ativa); }));
        menu->insertSeparator(menu->actions().at(2));
    };
    controlos->fazer = [tabela, series, codigos, encherMenu, feitos](int i) {
        fazerControlosLinha(tabela, series, i, codigos[i], *feitos, encherMenu);
    };
    controlos->fazerAte(kLinhasAntesDeMostrar);
    fazerAosPoucos(&dlg, tabela, controlos);
    // Scrolled to rows not made yet: they are made before they are drawn.
    connect(tabela->verticalScrollBar(), &QScrollBar::valueChanged, &dlg,
            [tabela, feitos] { fazerVisiveis(tabela, *feitos); });
    // The validation codes are typed on the keypad (at most 16 characters).
    new TecladoTabela(tabela, &dlg,
                      {{5, TecladoColuna{TecladoColuna::Alfanumerico, I18n::t(QStringLiteral("fis.at_col_cod_validacao")),
                                         16}}});
    // Code-cell check: validity mark and selection box follow the typed code.
    connect(tabela, &QTableWidget::itemChanged, this, [codigos, validades, controlos](QTableWidgetItem *item) {
        const int linha = int(codigos.indexOf(item));
        if (linha < 0)
            return;
        controlos->garantir(linha);
        const bool valido = codigoValidacaoSerieValido(item->text());
        marcarCelulaValidacao(validades[linha], valido);
        controlos->selecoes[linha]->setEnabled(!valido);
        if (valido)
            controlos->selecoes[linha]->setChecked(false);
    });
    lay->addWidget(tabela, 1);

    auto *baixo = new QHBoxLayout;
    auto *registarSel = new QPushButton(I18n::t(QStringLiteral("fis.at_ws_reg_sel_botao")), &dlg);
    registarSel->setObjectName(QStringLiteral("registarSeriesSelecionadas"));
    registarSel->setStyleSheet(estiloBotaoPrimario);
    registarSel->setAutoDefault(false);
    baixo->addWidget(registarSel);
    baixo->addStretch();
    connect(consultarTodas, &QPushButton::clicked, this, [this, series, codigos, controlos] {
        controlos->completar();
        consultarSeriesAtTodas(series, codigos, controlos->ativas);
    });
    connect(registarSel, &QPushButton::clicked, this, soSuper([this, series, codigos, controlos] {
                controlos->completar();
                dialogoRegistarSeriesSelecionadas(series, codigos, controlos->ativas, controlos->selecoes);
            }));
    lay->addLayout(baixo);

    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    botoes->button(QDialogButtonBox::Ok)->setText(I18n::t(QStringLiteral("fis.at_guardar_series")));
    botoes->button(QDialogButtonBox::Cancel)->setText(I18n::t(QStringLiteral("app.cancelar")));
    for (QAbstractButton *b : botoes->buttons())
        b->setMinimumHeight(44);
    connect(botoes, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    lay->addWidget(botoes);

    if (dlg.exec() != QDialog::Accepted)
        return;
    controlos->completar();
    // Row by row; the first failure stops the save (the rows before it stay stored).
    for (int i = 0; i < series.size(); ++i) {
        QString erro;
        if (!m_db->guardarSerieAt(series[i].id, codigos[i]->text(), controlos->ativas[i]->isChecked(), erro)) {
            I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")), erro);
            return;
        }
    }
    I18n::informar(this, I18n::t(QStringLiteral("gestao.config_util_series_at")),
                   I18n::t(QStringLiteral("msg.at_series_guardadas")));
}
