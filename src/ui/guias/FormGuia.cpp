/*
 * Lets an operator fill in a transport document and has the database issue it. The constructor
 * builds the widgets from top to bottom, connects the global-document signals and then prefills
 * from an origin document or a given recipient. The lines live twice, in linhas and in the table's
 * editors: lerLinhasDaTabela copies edits back before the list changes or is sent, and
 * reconstruirLinhas rebuilds the rows from the list. emitir gathers a NovaGuia through pedido, has
 * it checked, asks for confirmation and leaves the outcome in resultado, accepting the dialog on
 * success.
 */
#include "ui/guias/FormGuia.h"

#include "catalogo/ArtigoGestao.h"
#include "clientes/Cliente.h"
#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "i18n/I18n.h"
#include "ui/CursorEspera.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/guias/EstiloGuias.h"
#include "ui/guias/PesquisarArtigos.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using I18n::t;

namespace {

QLabel *nota(const QString &texto, const char *estilo, QWidget *pai)
{
    auto *l = new QLabel(texto, pai);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QString::fromLatin1(estilo));
    return l;
}

} // namespace

// The steps depend on each other: the warehouses are read before the panel fills its combos from
// them, the signals are connected once both widgets exist, and the prefill comes after that so it
// runs the same slots as a user's choice. A given origin replaces linhas with its own lines.
FormGuia::FormGuia(QWidget *pai, DatabaseManager *db_, int operadorId_, const QString &tipo_,
                   const QList<GuiaLinha> &linhas_, const Guia *origem, const QVariantMap &destinatario)
    : QDialog(pai), db(db_), operadorId(operadorId_), tipo(tipo_), ga(tipo_ == QLatin1String("GA")), linhas(linhas_)
{
    setObjectName(QStringLiteral("formGuia"));
    if (origem)
        origemUid = origem->uid;
    setWindowTitle(t(ga ? QStringLiteral("guia.nova_GA") : QStringLiteral("guia.nova_GT")));
    setStyleSheet(QStringLiteral(CSS_GUIAS));
    resize(1060, 760);
    armazens = db->armazensRede();

    auto *lay = new QVBoxLayout(this);
    lay->setSpacing(8);
    if (ga)
        lay->addWidget(nota(t(QStringLiteral("guia.ga_explica")), CSS_GUIAS_NOTA, this));
    if (armazens.isEmpty()) {
        auto *aviso = nota(t(QStringLiteral("guia.sem_armazens")), "", this);
        aviso->setObjectName(QStringLiteral("aviso"));
        lay->addWidget(aviso);
    }

    construirCabecalho(lay);
    construirPainel(lay);
    construirLinhas(lay);
    construirFundo(lay);

    if (chkGlobal) {
        connect(chkGlobal, &QCheckBox::toggled, this, &FormGuia::marcarGlobal);
        connect(descarga.combo, qOverload<int>(&QComboBox::currentIndexChanged), this, &FormGuia::seguirMatricula);
    }

    if (!origem) {
        // Already connected, so ticking runs marcarGlobal at once, which picks the vehicle and its
        // plate.
        if (chkGlobal && db->autovendaAtiva())
            chkGlobal->setChecked(true);
    } else {
        prefillRegresso(*origem);
    }
    // A recipient without a name is ignored. Coming after the origin's prefill, it completes the
    // unload address only where that left it open.
    if (!destinatario.value(QStringLiteral("nome")).toString().trimmed().isEmpty())
        preencherDestinatario(destinatario.value(QStringLiteral("nome")).toString(),
                              destinatario.value(QStringLiteral("nif")).toString(),
                              destinatario.value(QStringLiteral("morada")).toString(),
                              destinatario.value(QStringLiteral("cp")).toString(),
                              destinatario.value(QStringLiteral("localidade")).toString());
    reconstruirLinhas();
}

// The summary of the folded panel and the button that folds it.
void FormGuia::construirCabecalho(QVBoxLayout *lay)
{
    auto *cab = new QHBoxLayout;
    lblResumo = nota(QString(), CSS_GUIAS_NOTA, this);
    lblResumo->setObjectName(QStringLiteral("resumo"));
    lblResumo->setWordWrap(false);
    lblResumo->hide();
    cab->addWidget(lblResumo, 1);
    cab->addStretch();
    btnRecolher = new QPushButton(t(QStringLiteral("guia.recolher")), this);
    btnRecolher->setObjectName(QStringLiteral("compacto"));
    connect(btnRecolher, &QPushButton::clicked, this, &FormGuia::recolherExpandir);
    cab->addWidget(btnRecolher);
    lay->addLayout(cab);
}

// The panel that folds: the global document's choice, the two places, the
// recipient and the transport.
void FormGuia::construirPainel(QVBoxLayout *lay)
{
    painel = new QWidget(this);
    auto *layPainel = new QVBoxLayout(painel);
    layPainel->setContentsMargins(0, 0, 0, 0);
    // The tick box and its note are left out for GA, so methods that run for both kinds test
    // chkGlobal for null.
    if (!ga) {
        chkGlobal = new QCheckBox(t(QStringLiteral("guia.global_ativo")), painel);
        chkGlobal->setObjectName(QStringLiteral("global"));
        chkGlobal->setToolTip(t(QStringLiteral("guia.global_explica")));
        layPainel->addWidget(chkGlobal);
        lblGlobal = nota(t(QStringLiteral("guia.global_explica")), "color: " COR_AMBAR_CLARO "; font-size: 12px;", painel);
        lblGlobal->hide();
        layPainel->addWidget(lblGlobal);
    }
    auto *locais = new QHBoxLayout;
    locais->addWidget(criarGrupoLocal(t(QStringLiteral("guia.local_carga")), true));
    locais->addWidget(criarGrupoLocal(t(QStringLiteral("guia.local_descarga")), false));
    layPainel->addLayout(locais);

    construirDestinatario(layPainel);
    construirTransporte(layPainel);
    lay->addWidget(painel);
}

// The recipient: the shop itself, or a customer's data.
void FormGuia::construirDestinatario(QVBoxLayout *layPainel)
{
    grpDest = new QGroupBox(t(QStringLiteral("guia.destinatario")), painel);
    auto *grid = new QGridLayout(grpDest);
    chkProprio = new QCheckBox(t(QStringLiteral("guia.dest_proprio")), grpDest);
    chkProprio->setObjectName(QStringLiteral("proprio"));
    auto *btnCliente = new QPushButton(t(QStringLiteral("guia.escolher_cliente")), grpDest);
    btnCliente->setObjectName(QStringLiteral("compacto"));
    btnCliente->setProperty("acao", QStringLiteral("escolherCliente"));
    edNif = new QLineEdit(grpDest);
    edNif->setObjectName(QStringLiteral("destNif"));
    edNif->setPlaceholderText(t(QStringLiteral("guia.nif")));
    edNome = new QLineEdit(grpDest);
    edNome->setObjectName(QStringLiteral("destNome"));
    edNome->setPlaceholderText(t(QStringLiteral("guia.nome")));
    edMorada = new QLineEdit(grpDest);
    edMorada->setObjectName(QStringLiteral("destMorada"));
    edMorada->setPlaceholderText(t(QStringLiteral("guia.morada")));
    edCp = new QLineEdit(grpDest);
    edCp->setObjectName(QStringLiteral("destCp"));
    edCp->setPlaceholderText(t(QStringLiteral("guia.cp")));
    edLocalidade = new QLineEdit(grpDest);
    edLocalidade->setObjectName(QStringLiteral("destLocalidade"));
    edLocalidade->setPlaceholderText(t(QStringLiteral("guia.localidade")));
    // The tax number's lookup is handed to the keyboard as a callback and is also connected below
    // to editingFinished, for a number typed straight into the field.
    instalarTecladoAlfanumerico(edNif, t(QStringLiteral("guia.nif")), this, 20, [this] { procurarNif(); });
    instalarTecladoAlfanumerico(edNome, t(QStringLiteral("guia.nome")), this, 100);
    instalarTecladoAlfanumerico(edMorada, t(QStringLiteral("guia.morada")), this, 200);
    instalarTecladoAlfanumerico(edCp, t(QStringLiteral("guia.cp")), this, 20);
    instalarTecladoAlfanumerico(edLocalidade, t(QStringLiteral("guia.localidade")), this, 80);
    grid->addWidget(chkProprio, 0, 0, 1, 3);
    grid->addWidget(btnCliente, 0, 3);
    grid->addWidget(edNif, 1, 0);
    grid->addWidget(edNome, 1, 1, 1, 3);
    grid->addWidget(edMorada, 2, 0, 1, 2);
    grid->addWidget(edCp, 2, 2);
    grid->addWidget(edLocalidade, 2, 3);
    // Hidden fields keep their text, and pedido sends it along with the tick box's state.
    auto mostrarCampos = [this](bool proprio) {
        for (QLineEdit *e : {edNif, edNome, edMorada, edCp, edLocalidade})
            e->setVisible(!proprio);
    };
    connect(chkProprio, &QCheckBox::toggled, this, mostrarCampos);
    // The shop itself is the starting recipient; preencherDestinatario unticks this when customer
    // data arrives.
    chkProprio->setChecked(true);
    mostrarCampos(true);
    connect(btnCliente, &QPushButton::clicked, this, &FormGuia::escolherCliente);
    connect(edNif, &QLineEdit::editingFinished, this, &FormGuia::procurarNif);
    layPainel->addWidget(grpDest);
}

// The start of the transport, the vehicle and the notes.
void FormGuia::construirTransporte(QVBoxLayout *layPainel)
{
    auto *transp = new QHBoxLayout;
    transp->addWidget(new QLabel(t(QStringLiteral("guia.inicio")), painel));
    dtInicio = new QDateTimeEdit(Relogio::agora().addSecs(600), painel);
    dtInicio->setObjectName(QStringLiteral("inicio"));
    dtInicio->setCalendarPopup(true);
    dtInicio->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    instalarTecladoDataHora(dtInicio, t(QStringLiteral("guia.inicio")), this);
    transp->addWidget(dtInicio);
    transp->addWidget(new QLabel(t(QStringLiteral("guia.matricula")), painel));
    edMatricula = new QLineEdit(painel);
    edMatricula->setObjectName(QStringLiteral("matricula"));
    edMatricula->setPlaceholderText(QStringLiteral("AA-00-AA"));
    edMatricula->setMaxLength(20);
    instalarTecladoAlfanumerico(edMatricula, t(QStringLiteral("guia.matricula")), this, 20);
    transp->addWidget(edMatricula);
    transp->addWidget(new QLabel(t(QStringLiteral("guia.obs")), painel));
    edObs = new QLineEdit(painel);
    edObs->setObjectName(QStringLiteral("obs"));
    edObs->setMaxLength(500);
    instalarTecladoAlfanumerico(edObs, t(QStringLiteral("guia.obs")), this, 500);
    transp->addWidget(edObs, 1);
    layPainel->addLayout(transp);
}

// The lines' title, their add button and their table.
void FormGuia::construirLinhas(QVBoxLayout *lay)
{
    auto *cabLinhas = new QHBoxLayout;
    auto *lblLinhas = new QLabel(t(ga ? QStringLiteral("guia.ativos") : QStringLiteral("guia.mercadorias")), this);
    lblLinhas->setStyleSheet(QStringLiteral("color: " COR_CINZA_100 "; font-weight: bold; font-size: 14px;"));
    cabLinhas->addWidget(lblLinhas);
    cabLinhas->addStretch();
    auto *btnAdd = new QPushButton(t(QStringLiteral("guia.adicionar_linha")), this);
    btnAdd->setObjectName(QStringLiteral("compacto"));
    btnAdd->setProperty("acao", QStringLiteral("adicionar"));
    connect(btnAdd, &QPushButton::clicked, this, &FormGuia::adicionarLinhas);
    cabLinhas->addWidget(btnAdd);
    lay->addLayout(cabLinhas);

    tabela = new QTableWidget(this);
    tabela->setObjectName(QStringLiteral("linhas"));
    QStringList cols{t(QStringLiteral("guia.col_codigo")), t(QStringLiteral("guia.col_descricao"))};
    if (ga)
        cols << t(QStringLiteral("guia.col_inventario")) << t(QStringLiteral("guia.col_serie"));
    // The quantity sits at column 2 on a GT and at 4 on a GA, behind inventory and serial; the
    // unit and the remove button follow at colQtd + 1 and + 2.
    colQtd = int(cols.size());
    cols << t(QStringLiteral("guia.col_qtd")) << t(QStringLiteral("guia.col_un")) << QString();
    tabela->setColumnCount(int(cols.size()));
    tabela->setHorizontalHeaderLabels(cols);
    tabela->verticalHeader()->hide();
    tabela->verticalHeader()->setDefaultSectionSize(48); // a 44-px editor and remove button
    tabela->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tabela->setSelectionMode(QAbstractItemView::NoSelection);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lay->addWidget(tabela, 1);
    lay->addWidget(nota(t(QStringLiteral("guia.hint_stock")), CSS_GUIAS_NOTA, this));
}

// The Tax Authority note and the cancel and issue buttons.
void FormGuia::construirFundo(QVBoxLayout *lay)
{
    auto *fundo = new QHBoxLayout;
    auto *notaAt = nota(t(db->comunicacaoAtGuiasConfigurada() ? QStringLiteral("guia.nota_at_ativa")
                                                               : QStringLiteral("guia.nota_at_inativa")),
                        CSS_GUIAS_NOTA, this);
    fundo->addWidget(notaAt, 1);
    auto *btnCancelar = new QPushButton(t(QStringLiteral("comum.cancelar")), this);
    // A dialog's buttons are auto-default unless told otherwise, and Enter in a field could press
    // them; neither cancelling nor issuing may happen that way.
    btnCancelar->setAutoDefault(false);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    fundo->addWidget(btnCancelar);
    auto *btnEmitir = new QPushButton(t(ga ? QStringLiteral("guia.emitir_GA") : QStringLiteral("guia.emitir_GT")), this);
    btnEmitir->setObjectName(QStringLiteral("primario"));
    btnEmitir->setProperty("acao", QStringLiteral("emitir"));
    btnEmitir->setAutoDefault(false);
    connect(btnEmitir, &QPushButton::clicked, this, &FormGuia::emitir);
    fundo->addWidget(btnEmitir);
    lay->addLayout(fundo);
}

// Points into armazens, so the pointer lasts while that list is unchanged. Null for an id it does
// not hold, such as the 0 of the other-place item.
const ArmazemRede *FormGuia::armazem(int id) const
{
    for (const ArmazemRede &a : armazens) {
        if (a.id == id)
            return &a;
    }
    return nullptr;
}

// Builds one place, load or unload, and stores its widgets in carga or descarga. The first combo
// item carries id 0 and means an address that is no warehouse; the items after it carry warehouse
// ids, which the rest of the form reads through currentData.
QWidget *FormGuia::criarGrupoLocal(const QString &titulo, bool eCarga)
{
    auto *grupo = new QGroupBox(titulo, this);
    auto *form = new QFormLayout(grupo);
    Local l;
    l.combo = new QComboBox(grupo);
    l.combo->setObjectName(eCarga ? QStringLiteral("cargaArmazem") : QStringLiteral("descargaArmazem"));
    l.combo->addItem(t(QStringLiteral("guia.outro_local")), 0);
    int atual = -1;
    for (const ArmazemRede &a : std::as_const(armazens)) {
        // Load offers this shop's warehouses alone; unload also lists those of other shops.
        if (eCarga && !a.desta_loja)
            continue;
        QString texto = a.nome;
        if (!a.matricula.isEmpty())
            texto = QStringLiteral("🚚 ") + texto;
        if (!a.desta_loja && !a.loja_nome.isEmpty())
            texto = QStringLiteral("%1 (%2)").arg(texto, a.loja_nome);
        l.combo->addItem(texto, a.id);
        if (eCarga && atual < 0 && a.principal && a.desta_loja)
            atual = l.combo->count() - 1;
    }
    // Load starts on the shop's main warehouse, else on the first one listed (index 1), else on
    // the other-place item. Unload starts on other place, whatever warehouses there are.
    if (eCarga)
        l.combo->setCurrentIndex(atual >= 0 ? atual : (l.combo->count() >= 2 ? 1 : 0));
    else
        l.combo->setCurrentIndex(0);
    l.morada = new QLineEdit(grupo);
    l.morada->setMaxLength(200);
    l.cp = new QLineEdit(grupo);
    l.cp->setMaxLength(20);
    l.localidade = new QLineEdit(grupo);
    l.localidade->setMaxLength(80);
    instalarTecladoAlfanumerico(l.morada, t(QStringLiteral("guia.morada")), this, 200);
    instalarTecladoAlfanumerico(l.cp, t(QStringLiteral("guia.cp")), this, 20);
    instalarTecladoAlfanumerico(l.localidade, t(QStringLiteral("guia.localidade")), this, 80);
    const QString prefixo = eCarga ? QStringLiteral("carga") : QStringLiteral("descarga");
    l.morada->setObjectName(prefixo + QStringLiteral("Morada"));
    l.cp->setObjectName(prefixo + QStringLiteral("Cp"));
    l.localidade->setObjectName(prefixo + QStringLiteral("Localidade"));
    form->addRow(t(QStringLiteral("guia.armazem")), l.combo);
    form->addRow(t(QStringLiteral("guia.morada")), l.morada);
    auto *linhaCp = new QHBoxLayout;
    linhaCp->addWidget(l.cp, 1);
    linhaCp->addWidget(l.localidade, 2);
    form->addRow(t(QStringLiteral("guia.cp")) + QStringLiteral(" / ") + t(QStringLiteral("guia.localidade")), linhaCp);
    form->addRow(nota(t(QStringLiteral("guia.hint_morada_armazem")), "color: " COR_CINZA_500 "; font-size: 11px;", grupo));
    (eCarga ? carga : descarga) = l;
    // The handler reads the member, as l ends with this method. It is connected after the starting
    // index is set, when the address fields did not exist yet, so the call below fills the first
    // placeholders.
    connect(l.combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this, eCarga]() { atualizarPlaceholdersLocal(eCarga ? carga : descarga); });
    atualizarPlaceholdersLocal(l);
    return grupo;
}

// Suggests an address in the empty fields: the warehouse's own, or the shop's when it has none,
// with all three parts from one source. Without a warehouse nothing is suggested. These are
// placeholders, so text() stays empty and pedido sends no address unless one is typed.
void FormGuia::atualizarPlaceholdersLocal(const Local &l)
{
    const ArmazemRede *a = armazem(l.combo->currentData().toInt());
    QString m, cp, loc;
    if (a && !a->morada.isEmpty()) {
        m = a->morada;
        cp = a->cp;
        loc = a->localidade;
    } else if (a) {
        m = AppFiscal::dadoLoja(QStringLiteral("morada"));
        cp = AppFiscal::dadoLoja(QStringLiteral("cp"));
        loc = AppFiscal::dadoLoja(QStringLiteral("localidade"));
    }
    l.morada->setPlaceholderText(m);
    l.cp->setPlaceholderText(cp);
    l.localidade->setPlaceholderText(loc);
}

QString FormGuia::resumoLocal(const Local &l) const
{
    const QString loc = l.localidade->text().isEmpty() ? l.localidade->placeholderText() : l.localidade->text();
    if (l.combo->currentData().toInt() <= 0)
        return loc;
    return l.combo->currentText() + QStringLiteral(" · ") + loc;
}

// v is the state before the click. isVisibleTo asks whether the panel would show with its dialog,
// so the answer does not depend on the dialog being on screen.
void FormGuia::recolherExpandir()
{
    const bool v = painel->isVisibleTo(this);
    painel->setVisible(!v);
    lblResumo->setVisible(v);
    btnRecolher->setText(t(v ? QStringLiteral("guia.expandir") : QStringLiteral("guia.recolher")));
    // Taken at each folding; the fields it quotes are all in the panel and cannot be edited while
    // it is hidden. One arg call with all six texts fills the places in a single pass, so a "%1"
    // inside a warehouse name stays as it is.
    if (v)
        lblResumo->setText(QStringLiteral("▾ %1: %2  →  %3: %4  ·  %5: %6")
                               .arg(t(QStringLiteral("guia.local_carga")), resumoLocal(carga),
                                    t(QStringLiteral("guia.local_descarga")), resumoLocal(descarga),
                                    t(QStringLiteral("guia.inicio")),
                                    dtInicio->dateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
}

void FormGuia::preencherDestinatario(const QString &nome, const QString &nif, const QString &morada,
                                     const QString &cp, const QString &localidade)
{
    chkProprio->setChecked(false);
    edNome->setText(nome);
    edNif->setText(nif == kNifGenerico ? QString() : nif);
    edMorada->setText(morada);
    edCp->setText(cp);
    edLocalidade->setText(localidade);
    // The customer's address is also taken as the unload place, unless a warehouse is chosen or a
    // street is already there; the three fields are then set together.
    if (descarga.combo->currentData().toInt() <= 0 && descarga.morada->text().trimmed().isEmpty() &&
        !morada.trimmed().isEmpty()) {
        descarga.morada->setText(morada);
        descarga.cp->setText(cp);
        descarga.localidade->setText(localidade);
    }
}

void FormGuia::escolherCliente()
{
    Cliente c;
    if (dialogoEscolherCliente(this, db, &c, operadorId))
        preencherDestinatario(c.nome, c.contribuinte, c.morada, c.cod_postal, c.localidade);
}

void FormGuia::procurarNif()
{
    // A VAT number is kept without blanks and in capitals, as it is issued.
    const QString nif = nifClienteNormalizado(edNif->text(), AppFiscal::modulo());
    if (nif != edNif->text().trimmed())
        edNif->setText(nif);
    // A name already there, typed or found before, is kept; this also stops repeated calls from
    // overwriting a corrected address.
    if (nif.isEmpty() || !edNome->text().trimmed().isEmpty())
        return;
    Cliente c;
    if (db->clienteObter(nif, c))
        preencherDestinatario(c.nome, c.contribuinte, c.morada, c.cod_postal, c.localidade);
}

// Switches the form to and from a global document, whose unload place is a vehicle: a warehouse
// with a plate. The recipient is hidden and the unload address locked while it lasts. Unticking
// brings them back and leaves the chosen warehouse and plate as they are.
void FormGuia::marcarGlobal(bool b)
{
    lblGlobal->setVisible(b);
    grpDest->setVisible(!b);
    for (QLineEdit *e : {descarga.morada, descarga.cp, descarga.localidade})
        e->setEnabled(!b);
    if (!b)
        return;
    const ArmazemRede *atual = armazem(descarga.combo->currentData().toInt());
    // A vehicle already chosen is kept. Otherwise the id from armazemIdDaMatricula is tried first,
    // then the first warehouse in the combo that has a plate.
    if (!atual || atual->matricula.isEmpty()) {
        int idx = -1;
        const int proprio = db->armazemIdDaMatricula();
        if (proprio > 0)
            idx = descarga.combo->findData(proprio);
        // Starts at 1 to pass over the other-place item; the idx test both ends the search at the
        // first hit and skips it when an index was found above.
        for (int i = 1; idx < 0 && i < descarga.combo->count(); ++i) {
            const ArmazemRede *a = armazem(descarga.combo->itemData(i).toInt());
            if (a && !a->matricula.isEmpty())
                idx = i;
        }
        if (idx < 0) {
            I18n::avisar(this, windowTitle(), t(QStringLiteral("guia.erro_global_viatura")));
            // Unticking emits toggled, so marcarGlobal(false) runs inside this call and restores
            // the hidden and locked fields before the return.
            chkGlobal->setChecked(false);
            return;
        }
        descarga.combo->setCurrentIndex(idx);
    }
    // Needed when the combo was already on a vehicle: no index change then fires the signal that
    // sets the plate.
    seguirMatricula();
}

// Also the slot of the unload combo. Without the global tick it leaves a typed plate alone; with
// it, a choice that is no warehouse empties the plate.
void FormGuia::seguirMatricula()
{
    if (!chkGlobal || !chkGlobal->isChecked())
        return;
    const ArmazemRede *a = armazem(descarga.combo->currentData().toInt());
    edMatricula->setText(a ? a->matricula : QString());
}

// Fills in the way back of an issued document: its lines, with load and unload exchanged. Where
// the place was a warehouse the combo is set, else the typed address is copied.
void FormGuia::prefillRegresso(const Guia &o)
{
    linhas = o.linhas;
    // findData gives -1 for a warehouse the combo does not list, and the selection then stays. The
    // id must be above 0, since 0 would match the other-place item.
    if (const int i = carga.combo->findData(o.descarga_armazem_id); i >= 0 && o.descarga_armazem_id > 0)
        carga.combo->setCurrentIndex(i);
    if (const int i = descarga.combo->findData(o.carga_armazem_id); i >= 0 && o.carga_armazem_id > 0)
        descarga.combo->setCurrentIndex(i);
    if (o.descarga_armazem_id <= 0) {
        carga.morada->setText(o.descarga_morada);
        carga.cp->setText(o.descarga_cp);
        carga.localidade->setText(o.descarga_localidade);
    }
    if (o.carga_armazem_id <= 0) {
        descarga.morada->setText(o.carga_morada);
        descarga.cp->setText(o.carga_cp);
        descarga.localidade->setText(o.carga_localidade);
    }
    edMatricula->setText(o.matricula);
    edObs->setText(t(QStringLiteral("guia.regresso_de"), {{QStringLiteral("ref"), referenciaGuia(o)}}));
}

// Replaces the items and editors of all rows, so edits not yet read by lerLinhasDaTabela are lost;
// callers that follow user input read them first. At the end of the constructor there are none to
// lose.
void FormGuia::reconstruirLinhas()
{
    tabela->setRowCount(int(linhas.size()));
    for (int i = 0; i < linhas.size(); ++i) {
        const GuiaLinha &l = linhas.at(i);
        tabela->setItem(i, 0, new QTableWidgetItem(l.codigo));
        // The box mark for stock lines is in the cell alone; linhas keeps the plain description.
        tabela->setItem(i, 1, new QTableWidgetItem(l.baixa_stock ? l.descricao + QStringLiteral("  📦") : l.descricao));
        if (ga) {
            auto *inv = new QLineEdit(l.num_inventario);
            inv->setMaxLength(40);
            instalarTecladoAlfanumerico(inv, t(QStringLiteral("guia.col_inventario")), this, 40);
            tabela->setCellWidget(i, 2, inv);
            auto *serie = new QLineEdit(l.num_serie);
            serie->setMaxLength(60);
            instalarTecladoAlfanumerico(serie, t(QStringLiteral("guia.col_serie")), this, 60);
            tabela->setCellWidget(i, 3, serie);
        }
        auto *qtd = new QLineEdit(formatarQuantidade(l.quantidade));
        qtd->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        instalarTecladoNumerico(qtd, t(QStringLiteral("guia.col_qtd")) + QStringLiteral(" — ") + l.descricao, this,
                                true, 2, false);
        tabela->setCellWidget(i, colQtd, qtd);
        tabela->setItem(i, colQtd + 1, new QTableWidgetItem(l.unidade));
        auto *x = new QPushButton(QStringLiteral("✕"));
        x->setObjectName(QStringLiteral("linhaX"));
        x->setAutoDefault(false);
        // The captured index stays right because each removal rebuilds all rows with fresh
        // buttons.
        connect(x, &QPushButton::clicked, this, [this, i]() { removerLinha(i); });
        tabela->setCellWidget(i, colQtd + 2, x);
    }
    tabela->resizeColumnToContents(0);
}

// Copies the quantity, and on a GA the inventory and serial numbers, from the editors back to
// linhas; the other values are not editable.
void FormGuia::lerLinhasDaTabela()
{
    if (tabela->rowCount() == 0)
        return;
    for (int i = 0; i < linhas.size() && i < tabela->rowCount(); ++i) {
        if (auto *q = qobject_cast<QLineEdit *>(tabela->cellWidget(i, colQtd)))
            linhas[i].quantidade = lerQuantidade(q->text());
        // On a GT columns 2 and 3 are the quantity and the unit, so reading on would store the
        // quantity as the inventory number.
        if (!ga)
            continue;
        if (auto *inv = qobject_cast<QLineEdit *>(tabela->cellWidget(i, 2)))
            linhas[i].num_inventario = inv->text();
        if (auto *serie = qobject_cast<QLineEdit *>(tabela->cellWidget(i, 3)))
            linhas[i].num_serie = serie->text();
    }
}

void FormGuia::adicionarLinhas()
{
    // Must come before the rows are rebuilt below, or quantities typed so far would fall back to
    // their last stored values.
    lerLinhasDaTabela();
    const QList<ArtigoGestao> escolhidos = dialogoPesquisarArtigos(this, db);
    for (const ArtigoGestao &a : escolhidos) {
        // Each chosen article gets a line of its own, even when linhas has it already, with
        // quantity 1 and "un" for an article without a unit.
        GuiaLinha l;
        l.artigo_id = a.id;
        l.codigo = a.codigo;
        l.descricao = a.designacao;
        l.quantidade = 1;
        l.unidade = a.unidade.isEmpty() ? QStringLiteral("un") : a.unidade;
        l.baixa_stock = a.baixa_stock;
        linhas.append(l);
    }
    reconstruirLinhas();
}

void FormGuia::removerLinha(int i)
{
    // Reads the edits while table rows and linhas still match by index; after the removal the rows
    // below would be one off.
    lerLinhasDaTabela();
    if (i >= 0 && i < linhas.size())
        linhas.removeAt(i);
    // Replaced cell widgets, the clicked button among them, are deleted later by the view.
    reconstruirLinhas();
}

// Not a plain getter: it first brings linhas up to date from the table. Texts go as typed, so an
// empty address stays empty with the warehouse id beside it, 0 meaning other place.
NovaGuia FormGuia::pedido()
{
    lerLinhasDaTabela();
    NovaGuia p;
    p.tipo = tipo;
    p.destProprio = chkProprio->isChecked();
    p.dest_nif = edNif->text();
    p.dest_nome = edNome->text();
    p.dest_morada = edMorada->text();
    p.dest_cp = edCp->text();
    p.dest_localidade = edLocalidade->text();
    p.carga.armazem_id = carga.combo->currentData().toInt();
    p.carga.morada = carga.morada->text();
    p.carga.cp = carga.cp->text();
    p.carga.localidade = carga.localidade->text();
    p.descarga.armazem_id = descarga.combo->currentData().toInt();
    p.descarga.morada = descarga.morada->text();
    p.descarga.cp = descarga.cp->text();
    p.descarga.localidade = descarga.localidade->text();
    p.inicio = dtInicio->dateTime();
    p.matricula = edMatricula->text();
    p.obs = edObs->text();
    p.guia_origem_uid = origemUid;
    p.global = chkGlobal && chkGlobal->isChecked();
    p.linhas = linhas;
    return p;
}

void FormGuia::emitir()
{
    if (resultado.ok)  // issued already: a form issues at most one document
        return;
    // Built before the check below, since pedido refreshes linhas. The same p is verified and then
    // issued, so what was checked is what goes out.
    const NovaGuia p = pedido();
    if (linhas.isEmpty()) {
        I18n::avisar(this, windowTitle(), t(QStringLiteral("guia.erro_linhas")));
        return;
    }
    // Every refusal that needs no Tax Authority comes before the question.
    const QString recusa = db->verificarGuia(p, operadorId);
    if (!recusa.isEmpty()) {
        I18n::avisar(this, windowTitle(), recusa);
        return;
    }
    if (!I18n::perguntarSimNao(this, windowTitle(), t(QStringLiteral("guia.confirmar")), false))
        return;
    resultado = CursorEspera::durante([&] { return db->emitirGuia(p, operadorId); });
    if (resultado.ok) {
        accept();
        return;
    }
    // The dialog stays open with everything entered, and ok is still false, so issuing can be
    // tried again.
    caixaMensagemSimples(this, QMessageBox::Critical, windowTitle(), resultado.erro);
}
