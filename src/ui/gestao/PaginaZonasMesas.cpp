/*
 * Shows the zones and tables of the room in two tabbed lists and lets the user create, edit and
 * delete them. The lists are read from the DatabaseManager, while changes go out through the
 * WebSyncClient; after a successful one, receber() asks the client for incoming changes and the
 * page fills its lists from the database again. One builder makes both tabs, and both editing
 * dialogs stand on the same shell. The current row leads to its record through the id kept in
 * column 0. Without a configured client the lists still show, but the actions stop at guarda().
 */
#include "ui/gestao/PaginaZonasMesas.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sala/ZonasMesas.h"
#include "sync/WebSyncClient.h"
#include "ui/CoresTema.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/layout/DelegadoMedidasGuardadas.h"
#include "ui/layout/EtiquetaQuebraGuardada.h"
#include "ui/layout/SemAjusteAoEncher.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString t(const char *chave, const QVariantMap &vars = QVariantMap())
{
    return I18n::t(QString::fromLatin1(chave), vars);
}

// The COR_ macros must be string literals, since they are joined to the pieces around them at
// compile time.
const QString kEstiloInfo = QStringLiteral("color:" COR_CINZA_400 ";font-size:12px;background:transparent;");
const QString kEstiloDica = QStringLiteral("color:" COR_CINZA_400 ";font-size:11px;background:transparent;");
// A box ticked and locked (SDR under take-away) still shows ticked.
const QString kEstiloCaixa = QStringLiteral("QCheckBox { min-height: 44px; spacing: 10px; font-size: 13px; }"
                                            "QCheckBox::indicator:checked:disabled { background: " COR_VERDE_BOTAO_REALCE
                                            "; border-color: " COR_CINZA_700 "; }");

// The order here must match the cells atualizarZonas() appends, and the count must match both the
// 4 columns made in construirSeparador() and the 4 passed in retraduzir().
const char *const kColunasZonas[] = {"gestao.col_nome", "gestao.config_col_n_mesas", "gestao.config_col_ordem",
                                     "gestao.col_estado"};
// Tied in the same way to atualizarMesas(), with 5 columns.
const char *const kColunasMesas[] = {"gestao.col_nome", "gestao.config_col_zona", "gestao.config_col_lugares",
                                     "gestao.config_col_ordem", "gestao.col_estado"};

// One cell as a list shows it: its text, its alignment (0: the default) and,
// in column 0, the record's id under Qt::UserRole.
struct Celula {
    QString texto;
    int alinhamento = 0;
    // Stays an invalid QVariant in the other columns, which is what an item without Qt::UserRole
    // data returns, so the two compare equal in mostraJa().
    QVariant id;
};

Celula centrada(const QString &texto)
{
    return Celula{texto, int(Qt::AlignCenter), QVariant()};
}

// True when the item already shows the cell: same text, alignment and id. A missing item, as in a
// row just added, gives false and so gets written.
bool mostraJa(const QTableWidgetItem *item, const Celula &c)
{
    return item && item->text() == c.texto && item->textAlignment() == c.alinhamento
        && item->data(Qt::UserRole) == c.id;
}

// Fills a list with linhas. A cell that already shows what it must keeps its
// item: replacing an item makes a shown list lay out its header again, once
// per cell, and a refresh usually changes nothing. While cells are written the
// columns that fit their contents are paused, and measured once at the end.
void encher(QTableWidget *tabela, const QList<QList<Celula>> &linhas)
{
    // A different row count already means a change. Otherwise the loops compare cell by cell and
    // stop at the first difference, because igual is part of both conditions.
    bool igual = tabela->rowCount() == linhas.size();
    for (int r = 0; igual && r < linhas.size(); ++r)
        for (int c = 0; igual && c < linhas.at(r).size(); ++c)
            igual = mostraJa(tabela->item(r, c), linhas.at(r).at(c));
    if (igual)
        return;
    // Held until the function returns, so it must be declared before setRowCount() and the writes
    // for the pause to cover them.
    const SemAjusteAoEncher pausa(tabela);
    // Cuts surplus rows together with their items; added rows start with no items and are filled
    // below.
    tabela->setRowCount(int(linhas.size()));
    for (int r = 0; r < linhas.size(); ++r)
        for (int c = 0; c < linhas.at(r).size(); ++c) {
            const Celula &celula = linhas.at(r).at(c);
            if (mostraJa(tabela->item(r, c), celula))
                continue;
            auto *item = new QTableWidgetItem(celula.texto);
            // An alignment of 0 is left unset, and an unset one reads back as 0, so the next
            // refresh finds the cell equal.
            if (celula.alinhamento)
                item->setTextAlignment(Qt::Alignment(celula.alinhamento));
            if (celula.id.isValid())
                item->setData(Qt::UserRole, celula.id);
            // The table takes ownership of the new item and deletes the one it replaces, so no
            // pointer to an old item may be kept across a refresh.
            tabela->setItem(r, c, item);
        }
}

QString estado(bool ativo)
{
    return ativo ? t("gestao.estado_ativo") : t("gestao.estado_inativo");
}

// chaves must hold at least n keys; the array arrives as a bare pointer, so its length can't be
// checked here.
void cabecalhos(QTableWidget *tabela, const char *const *chaves, int n)
{
    QStringList textos;
    for (int i = 0; i < n; ++i)
        textos << t(chaves[i]);
    tabela->setHorizontalHeaderLabels(textos);
}

// A number typed on the numeric keypad (titulo) when the field is tapped.
QSpinBox *campoNumero(int minimo, int maximo, int valor, const char *nome, const QString &titulo, QWidget *pai)
{
    auto *s = new QSpinBox;
    s->setObjectName(QString::fromLatin1(nome));
    // The range goes before the value because setValue() clamps to the range in force. A new spin
    // box allows 0 to 99, so an order of 150 set first would become 99. A value outside minimo to
    // maximo opens at the nearest limit.
    s->setRange(minimo, maximo);
    s->setValue(valor);
    s->setButtonSymbols(QAbstractSpinBox::NoButtons);
    instalarTecladoSpin(s, titulo, pai);
    return s;
}

QCheckBox *caixa(const QString &texto, bool marcada, const char *nome)
{
    auto *c = new QCheckBox(texto);
    c->setObjectName(QString::fromLatin1(nome));
    c->setChecked(marcada);
    return c;
}

QLabel *dica(const QString &texto)
{
    auto *l = new QLabel(texto);
    l->setWordWrap(true);
    l->setStyleSheet(kEstiloDica);
    return l;
}

// The shell both editors share: a scrolled form over Save and Cancel. Save
// accepts only with a name that is not blank; a blank one warns and the
// dialog stays as typed.
struct Editor {
    // Owned by the Editor and deleted in its destructor. The form's widgets go with it, so callers
    // read their values while the Editor is still in scope.
    QDialog *dialogo = nullptr;
    QFormLayout *formulario = nullptr;
    QLineEdit *nome = nullptr;

    Editor(QWidget *pai, const char *objeto, const QString &titulo, const QString &valorNome)
    {
        dialogo = new QDialog(pai);
        dialogo->setObjectName(QString::fromLatin1(objeto));
        dialogo->setWindowTitle(titulo);
        dialogo->setModal(true);
        dialogo->setMinimumWidth(420);
        dialogo->setStyleSheet(estiloDialogo + estiloCaixasSelecaoGestao + kEstiloCaixa);
        auto *raiz = new QVBoxLayout(dialogo);
        raiz->setContentsMargins(0, 0, 0, 0);
        raiz->setSpacing(0);

        auto *rolagem = new QScrollArea;
        rolagem->setWidgetResizable(true);
        rolagem->setFrameShape(QFrame::NoFrame);
        // The form sits in a scroll area and the buttons outside it, so Save and Cancel stay in
        // view when the form is taller than the dialog.
        auto *conteudo = new QWidget;
        formulario = new QFormLayout(conteudo);
        formulario->setVerticalSpacing(12);
        formulario->setContentsMargins(20, 20, 20, 16);
        rolagem->setWidget(conteudo);
        raiz->addWidget(rolagem, 1);

        nome = new QLineEdit(valorNome);
        nome->setObjectName(QStringLiteral("campoNome"));
        instalarTecladoAlfanumerico(nome, t("gestao.campo_nome"), dialogo, 60);
        formulario->addRow(t("gestao.campo_nome"), nome);

        auto *rodape = new QWidget;
        rodape->setAutoFillBackground(true);
        auto *linha = new QHBoxLayout(rodape);
        linha->setContentsMargins(20, 8, 20, 16);
        auto *botoes = new QDialogButtonBox;
        QPushButton *guardar = botoes->addButton(t("comum.guardar"), QDialogButtonBox::AcceptRole);
        QPushButton *cancelar = botoes->addButton(t("comum.cancelar"), QDialogButtonBox::RejectRole);
        guardar->setObjectName(QStringLiteral("botaoGuardar"));
        cancelar->setObjectName(QStringLiteral("botaoCancelar"));
        guardar->setStyleSheet(estiloBotao);
        cancelar->setStyleSheet(estiloBotao);
        linha->addWidget(botoes);
        raiz->addWidget(rodape);

        QObject::connect(botoes, &QDialogButtonBox::rejected, dialogo, &QDialog::reject);
        // The lambda captures copies of the two pointers instead of this, so it depends only on
        // the dialog and the field, which is the dialog's child.
        QDialog *d = dialogo;
        QLineEdit *campo = nome;
        QObject::connect(botoes, &QDialogButtonBox::accepted, dialogo, [d, campo]() {
            // Trimmed as in dialogoZona() and dialogoMesa(), which send the trimmed text: a name
            // of spaces alone would otherwise go out empty.
            if (campo->text().trimmed().isEmpty()) {
                I18n::avisar(d, t("comum.erro"), t("gestao.campo_nome"));
                return;
            }
            d->accept();
        });
    }
    // Runs on each way out of the functions that open an editor, so neither a cancel nor a failed
    // save leaves the dialog behind as a child of the page.
    ~Editor() { delete dialogo; }
    Editor(const Editor &) = delete;
    Editor &operator=(const Editor &) = delete;
};

} // namespace

// Gives the position after the highest in use: orders 1, 4, 2 give 5, and gaps are not filled. An
// empty list gives 1, and so does one whose highest order is negative, such as -3 alone.
int proximaOrdemZonasMesas(const QList<int> &ordens)
{
    if (ordens.isEmpty())
        return 1;
    const int maior = *std::max_element(ordens.cbegin(), ordens.cend());
    return maior < 0 ? 1 : maior + 1;
}

// Proposes the zone's name and one more than the number of its other tables. With three tables in
// "Sala", a new one is offered "Sala 4". The number comes from the count, not from the existing
// names. No zone (id 0 or less), an unknown id or a zone without a name gives an empty string,
// meaning no proposal.
QString propostaNomeMesa(const QList<ZonaInfo> &zonas, const QList<MesaInfo> &mesas, int zonaId, int idEditada)
{
    if (zonaId <= 0)
        return QString();
    QString nomeZona;
    for (const ZonaInfo &z : zonas)
        if (z.id == zonaId)
            nomeZona = z.nome;
    if (nomeZona.isEmpty())
        return QString();
    int n = 0;
    // The table being edited does not count itself: if it is one of three in the zone, the other
    // two give number 3. An idEditada of 0 means a new table, so nothing is left out.
    for (const MesaInfo &m : mesas)
        if (m.zona_id == zonaId && (idEditada == 0 || m.id != idEditada))
            ++n;
    return QStringLiteral("%1 %2").arg(nomeZona).arg(n + 1);
}

PaginaZonasMesas::PaginaZonasMesas(DatabaseManager *db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("paginaZonasMesas"));
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    m_separadores = new QTabWidget;
    m_separadores->setObjectName(QStringLiteral("tabsZonasMesas"));
    m_separadores->setStyleSheet(estiloSeparadores);
    // The order of the two calls fixes the tab indexes, 0 for zones and 1 for tables, that
    // retraduzir() uses. The titles are empty until it runs.
    m_separadores->addTab(construirSeparador(true), QString());
    m_separadores->addTab(construirSeparador(false), QString());
    raiz->addWidget(m_separadores);
    // Must come after both tabs are built, because it writes to their labels, buttons and tables
    // without checking the pointers.
    retraduzir();
    atualizarZonas();
    atualizarMesas();
}

// Builds one tab with the same layout for either list; zonas decides the column count, which
// members receive the widgets, their object names and the slots they call.
QWidget *PaginaZonasMesas::construirSeparador(bool zonas)
{
    auto *pagina = new QWidget;
    auto *v = new QVBoxLayout(pagina);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(12);

    auto *info = new EtiquetaQuebraGuardada;
    info->setStyleSheet(kEstiloInfo);
    v->addWidget(info);

    auto *linha = new QHBoxLayout;
    auto *nova = new QPushButton;
    auto *editar = new QPushButton;
    auto *eliminar = new QPushButton;
    nova->setStyleSheet(estiloBotaoPrimario);
    editar->setStyleSheet(estiloBotao);
    eliminar->setStyleSheet(estiloBotao);
    linha->addWidget(nova);
    linha->addStretch();
    linha->addWidget(editar);
    linha->addWidget(eliminar);
    v->addLayout(linha);

    auto *tabela = new QTableWidget(0, zonas ? 4 : 5);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->verticalHeader()->setVisible(false);
    tabela->verticalHeader()->setDefaultSectionSize(44);
    tabela->setStyleSheet(estiloTabela);
    DelegadoMedidasGuardadas::instalar(tabela);
    // This call without an index sets the mode of all columns, so it has to come before the one
    // that makes the name column stretch.
    tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    v->addWidget(tabela, 1);

    if (zonas) {
        m_infoZonas = info;
        m_botaoNovaZona = nova;
        m_botaoEditarZona = editar;
        m_botaoEliminarZona = eliminar;
        m_tabelaZonas = tabela;
        nova->setObjectName(QStringLiteral("botaoNovaZona"));
        editar->setObjectName(QStringLiteral("botaoEditarZona"));
        eliminar->setObjectName(QStringLiteral("botaoEliminarZona"));
        tabela->setObjectName(QStringLiteral("tabelaZonas"));
        connect(nova, &QPushButton::clicked, this, &PaginaZonasMesas::novaZona);
        connect(editar, &QPushButton::clicked, this, &PaginaZonasMesas::editarZona);
        connect(eliminar, &QPushButton::clicked, this, &PaginaZonasMesas::eliminarZona);
        // The double click passes its row and column, which the slot ignores; the click has
        // already made that row current, and idAtual() reads it from there.
        connect(tabela, &QTableWidget::cellDoubleClicked, this, &PaginaZonasMesas::editarZona);
    } else {
        m_infoMesas = info;
        m_botaoNovaMesa = nova;
        m_botaoEditarMesa = editar;
        m_botaoEliminarMesa = eliminar;
        m_tabelaMesas = tabela;
        nova->setObjectName(QStringLiteral("botaoNovaMesa"));
        editar->setObjectName(QStringLiteral("botaoEditarMesa"));
        eliminar->setObjectName(QStringLiteral("botaoEliminarMesa"));
        tabela->setObjectName(QStringLiteral("tabelaMesas"));
        connect(nova, &QPushButton::clicked, this, &PaginaZonasMesas::novaMesa);
        connect(editar, &QPushButton::clicked, this, &PaginaZonasMesas::editarMesa);
        connect(eliminar, &QPushButton::clicked, this, &PaginaZonasMesas::eliminarMesa);
        connect(tabela, &QTableWidget::cellDoubleClicked, this, &PaginaZonasMesas::editarMesa);
    }
    return pagina;
}

void PaginaZonasMesas::definirWebSync(WebSyncClient *cliente)
{
    m_webSync = cliente;
}

// Covers the fixed texts only. The state words and the "no zone" text inside the lists are written
// by atualizarZonas() and atualizarMesas(), so those must run too for the lists to change
// language.
void PaginaZonasMesas::retraduzir()
{
    m_separadores->setTabText(0, t("gestao.config_tab_zonas"));
    m_separadores->setTabText(1, t("gestao.config_tab_mesas"));
    m_infoZonas->setText(t("gestao.config_zonas_mesas_info"));
    m_infoMesas->setText(t("gestao.config_zonas_mesas_info"));
    m_botaoNovaZona->setText(t("gestao.nova_zona"));
    m_botaoNovaMesa->setText(t("gestao.nova_mesa_config"));
    m_botaoEditarZona->setText(t("gestao.editar"));
    m_botaoEditarMesa->setText(t("gestao.editar"));
    m_botaoEliminarZona->setText(t("gestao.eliminar"));
    m_botaoEliminarMesa->setText(t("gestao.eliminar"));
    cabecalhos(m_tabelaZonas, kColunasZonas, 4);
    cabecalhos(m_tabelaMesas, kColunasMesas, 5);
}

void PaginaZonasMesas::atualizarZonas()
{
    if (!m_tabelaZonas || !m_db)
        return;
    const QList<ZonaInfo> zonas = m_db->listarZonasInfo();
    QList<QList<Celula>> linhas;
    linhas.reserve(zonas.size());
    for (const ZonaInfo &z : zonas) {
        // The marks for take-away and SDR are added to the cell's text only. editarZona() takes
        // the name from the database record, so they do not get into the edited name.
        QString nome = z.nome;
        if (z.takeaway)
            nome += QStringLiteral("  🥡");
        if (z.cobra_sdr)
            nome += QStringLiteral("  ♻️");
        linhas.append({Celula{nome, 0, z.id}, centrada(QString::number(z.n_mesas)), centrada(QString::number(z.ordem)),
                       centrada(estado(z.ativo))});
    }
    encher(m_tabelaZonas, linhas);
}

void PaginaZonasMesas::atualizarMesas()
{
    if (!m_tabelaMesas || !m_db)
        return;
    const QList<MesaInfo> mesas = m_db->listarMesasInfo();
    const QString nenhuma = t("gestao.campo_zona_nenhuma");
    QList<QList<Celula>> linhas;
    linhas.reserve(mesas.size());
    for (const MesaInfo &m : mesas)
        linhas.append({Celula{m.nome, 0, m.id},
                       Celula{m.zona_id == 0 ? nenhuma : m.zona_nome, int(Qt::AlignLeft | Qt::AlignVCenter), QVariant()},
                       centrada(QString::number(m.lugares)), centrada(QString::number(m.ordem)),
                       centrada(estado(m.ativo))});
    encher(m_tabelaMesas, linhas);
}

// True only with a client that is set and configured; otherwise it informs the user. Its callers
// run it first, and eliminar() relies on it when it uses m_webSync without another test.
bool PaginaZonasMesas::guarda()
{
    if (m_webSync && m_webSync->configurado())
        return true;
    I18n::informar(this, t("gestao.sync_titulo_msg"), t("gestao.sync_nao_configurado_msg"));
    return false;
}

// Returns the id stored in column 0 of the current row, or -1 after asking the user to select one.
// Callers test for a negative value, so -1 must not be a real id.
int PaginaZonasMesas::idAtual(QTableWidget *tabela, const char *titulo, const char *textoSelecionar)
{
    const int linha = tabela->currentRow();
    QTableWidgetItem *item = linha >= 0 ? tabela->item(linha, 0) : nullptr;
    if (!item) {
        I18n::informar(this, t(titulo), t(textoSelecionar));
        return -1;
    }
    return item->data(Qt::UserRole).toInt();
}

// Called after a change was accepted. A failure here only warns: the change itself has been made,
// so the callers still return true and the lists are read again.
void PaginaZonasMesas::receber()
{
    QString erro;
    if (m_webSync && !m_webSync->receberAlteracoes(erro))
        I18n::avisar(this, t("gestao.sync_titulo_msg"), erro);
}

void PaginaZonasMesas::novaZona()
{
    if (!guarda() || !m_db)
        return;
    QList<int> ordens;
    for (const ZonaInfo &z : m_db->listarZonasInfo())
        ordens << z.ordem;
    ZonaInfo zona;
    // With zones at orders 1, 2 and 3 the dialog opens proposing 4, which the user can still
    // change.
    zona.ordem = proximaOrdemZonasMesas(ordens);
    if (dialogoZona(zona))
        atualizarZonas();
}

void PaginaZonasMesas::editarZona()
{
    if (!guarda() || !m_db)
        return;
    const int id = idAtual(m_tabelaZonas, "gestao.editar", "gestao.selecionar_zona");
    if (id < 0)
        return;
    // The record is looked up again by id, since the list shows only part of it. If the id is no
    // longer in the database, nothing opens.
    for (const ZonaInfo &z : m_db->listarZonasInfo()) {
        if (z.id != id)
            continue;
        // The dialog takes a reference it may write to, and the list's element is const here.
        ZonaInfo copia = z;
        if (dialogoZona(copia))
            atualizarZonas();
        return;
    }
}

void PaginaZonasMesas::novaMesa()
{
    if (!guarda() || !m_db)
        return;
    QList<int> ordens;
    for (const MesaInfo &m : m_db->listarMesasInfo())
        ordens << m.ordem;
    MesaInfo mesa;
    // Starting values for the form: four seats and no zone.
    mesa.lugares = 4;
    mesa.zona_id = 0;
    mesa.ordem = proximaOrdemZonasMesas(ordens);
    if (dialogoMesa(mesa))
        atualizarMesas();
}

void PaginaZonasMesas::editarMesa()
{
    if (!guarda() || !m_db)
        return;
    const int id = idAtual(m_tabelaMesas, "gestao.editar", "gestao.selecionar_mesa");
    if (id < 0)
        return;
    for (const MesaInfo &m : m_db->listarMesasInfo()) {
        if (m.id != id)
            continue;
        MesaInfo copia = m;
        if (dialogoMesa(copia))
            atualizarMesas();
        return;
    }
}

void PaginaZonasMesas::eliminarZona()
{
    if (eliminar(true)) {
        atualizarZonas();
        // Tables show the name of their zone, so deleting a zone can change that list as well.
        atualizarMesas();
    }
}

void PaginaZonasMesas::eliminarMesa()
{
    if (eliminar(false))
        atualizarMesas();
}

// Shared by both lists: checks the client, finds the id, asks for confirmation, deletes through
// the client and then receives changes. Returns true only when the deletion succeeded, which is
// the callers' signal to refresh.
bool PaginaZonasMesas::eliminar(bool zona)
{
    if (!guarda())
        return false;
    QTableWidget *tabela = zona ? m_tabelaZonas : m_tabelaMesas;
    const char *titulo = zona ? "gestao.eliminar_zona_titulo" : "gestao.eliminar_mesa_titulo";
    const int id = idAtual(tabela, titulo, zona ? "gestao.selecionar_zona" : "gestao.selecionar_mesa");
    if (id < 0)
        return false;
    const QString nome = tabela->item(tabela->currentRow(), 0)->text();
    if (!I18n::perguntarSimNao(this, t(titulo),
                               t(zona ? "gestao.eliminar_zona_msg" : "gestao.eliminar_mesa_msg", {{"nome", nome}}),
                               false))
        return false;
    QString erro;
    const bool ok = zona ? m_webSync->zonaApagar(id, erro) : m_webSync->mesaApagar(id, erro);
    if (!ok) {
        // The client may fail without giving a reason; a general text then keeps the warning from
        // being blank.
        if (erro.isEmpty())
            erro = t(zona ? "gestao.erro_eliminar_zona" : "gestao.erro_eliminar_mesa");
        I18n::avisar(this, t("comum.erro"), erro);
        return false;
    }
    receber();
    return true;
}

// Creates the zone when its id is below 1 and edits it otherwise. Returns true only after the
// client accepted the change, and on creation zona.id receives the new id. Cancel returns false
// with nothing sent.
bool PaginaZonasMesas::dialogoZona(ZonaInfo &zona)
{
    Editor e(this, "dialogoZona", t(zona.id != 0 ? "gestao.editar_zona_titulo" : "gestao.nova_zona_titulo"),
             zona.nome);
    QSpinBox *ordem = campoNumero(0, 999, zona.ordem, "campoOrdem", t("gestao.config_col_ordem"), e.dialogo);
    e.formulario->addRow(t("gestao.config_col_ordem"), ordem);
    // Exists only for a stored zone and stays null for a new one. The edit branch below uses it
    // without a test, which holds because an id of 1 or more is also different from 0.
    QCheckBox *ativo = nullptr;
    if (zona.id != 0) {
        ativo = caixa(t("gestao.estado_ativo"), zona.ativo, "caixaAtivo");
        e.formulario->addRow(t("gestao.col_estado"), ativo);
    }
    QCheckBox *takeaway = caixa(t("gestao.zona_takeaway"), zona.takeaway, "caixaTakeaway");
    takeaway->setToolTip(t("gestao.zona_takeaway_hint"));
    e.formulario->addRow(takeaway);
    e.formulario->addRow(dica(t("gestao.zona_takeaway_hint")));
    // A take-away zone opens with SDR ticked even if its record has it off, in line with the rule
    // below.
    QCheckBox *sdr = caixa(t("gestao.zona_cobra_sdr"), zona.cobra_sdr || zona.takeaway, "caixaCobraSdr");
    sdr->setToolTip(t("gestao.zona_cobra_sdr_hint"));
    e.formulario->addRow(sdr);
    e.formulario->addRow(dica(t("gestao.zona_cobra_sdr_hint")));
    // Take-away always charges the deposit: SDR ticked and locked while it is on.
    const auto regra = [takeaway, sdr]() {
        if (takeaway->isChecked())
            sdr->setChecked(true);
        sdr->setEnabled(!takeaway->isChecked());
    };
    // Applied once by hand, because toggled fires only on a change and would not lock SDR for a
    // zone that opens as take-away. Turning take-away off unlocks SDR but leaves it ticked.
    regra();
    connect(takeaway, &QCheckBox::toggled, e.dialogo, regra);

    // The client is tested again because definirWebSync() could have replaced it with null while
    // the dialog was open.
    if (e.dialogo->exec() != QDialog::Accepted || !m_webSync)
        return false;
    const QString nome = e.nome->text().trimmed();
    QString erro;
    bool ok = false;
    if (zona.id < 1) {
        int idNovo = 0;
        ok = m_webSync->zonaCriar(nome, ordem->value(), idNovo, erro, sdr->isChecked(), takeaway->isChecked());
        if (ok)
            zona.id = idNovo;
    } else {
        ok = m_webSync->zonaEditar(zona.id, nome, ordem->value(), ativo->isChecked(), erro, sdr->isChecked() ? 1 : 0,
                                   takeaway->isChecked() ? 1 : 0);
    }
    if (!ok) {
        I18n::avisar(this, t("comum.erro"), erro);
        return false;
    }
    receber();
    return true;
}

// Follows the same course as dialogoZona(): an id below 1 creates, others edit, and true means the
// client accepted the change.
bool PaginaZonasMesas::dialogoMesa(MesaInfo &mesa)
{
    Editor e(this, "dialogoMesa", t(mesa.id != 0 ? "gestao.editar_mesa_titulo" : "gestao.nova_mesa_titulo"),
             mesa.nome);
    const QList<ZonaInfo> zonas = m_db ? m_db->listarZonasInfo() : QList<ZonaInfo>();
    auto *zona = new QComboBox;
    zona->setObjectName(QStringLiteral("comboZona"));
    zona->addItem(t("gestao.campo_zona_nenhuma"), 0);
    for (const ZonaInfo &z : zonas)
        zona->addItem(z.nome, z.id);
    // findData() gives -1 when the table's zone is not in the list; max() turns that into index 0,
    // the "no zone" entry.
    zona->setCurrentIndex(std::max(0, zona->findData(mesa.zona_id)));
    e.formulario->addRow(t("gestao.campo_zona"), zona);
    QSpinBox *lugares = campoNumero(1, 99, mesa.lugares, "campoLugares", t("gestao.campo_lugares"), e.dialogo);
    e.formulario->addRow(t("gestao.campo_lugares"), lugares);
    QSpinBox *ordem = campoNumero(0, 999, mesa.ordem, "campoOrdem", t("gestao.config_col_ordem"), e.dialogo);
    e.formulario->addRow(t("gestao.config_col_ordem"), ordem);
    QCheckBox *multiConta = caixa(t("gestao.campo_multi_conta"), mesa.multi_conta, "caixaMultiConta");
    e.formulario->addRow(multiConta);
    // As in the zone dialog, null for a new table and used only in the edit branch.
    QCheckBox *ativo = nullptr;
    if (mesa.id != 0) {
        ativo = caixa(t("gestao.estado_ativo"), mesa.ativo, "caixaAtivo");
        e.formulario->addRow(t("gestao.col_estado"), ativo);
    }

    // A zone chosen offers "<zone> <n>" unless a name of one's own was typed.
    QString ultimaProposta;
    QLineEdit *campoNome = e.nome;
    DatabaseManager *db = m_db;
    const int idEditada = mesa.id;
    // Connected after setCurrentIndex(), so opening the dialog proposes nothing. The lambda holds
    // references to zonas, idEditada and ultimaProposta, which stay valid because exec() does not
    // return while the dialog is in use.
    connect(zona, QOverload<int>::of(&QComboBox::currentIndexChanged), e.dialogo, [&, zona, campoNome, db]() {
        if (!db)
            return;
        const QString proposta = propostaNomeMesa(zonas, db->listarMesasInfo(), zona->currentData().toInt(), idEditada);
        // Going back to "no zone" has no proposal, so the name stays as it is.
        if (proposta.isEmpty())
            return;
        // On a new table, choosing "Sala" with three tables fills in "Sala 4"; switching to "Bar"
        // with one gives "Bar 2", as the text still equals the last proposal. After typing "VIP",
        // further switches leave it alone.
        if (campoNome->text().trimmed().isEmpty() || campoNome->text() == ultimaProposta) {
            campoNome->setText(proposta);
            ultimaProposta = proposta;
        }
    });

    if (e.dialogo->exec() != QDialog::Accepted || !m_webSync)
        return false;
    const QString nome = e.nome->text().trimmed();
    // The combo's data, not its text, carries the zone's id; 0 is sent for "no zone".
    const int zonaId = zona->currentData().toInt();
    QString erro;
    bool ok = false;
    if (mesa.id < 1) {
        int idNovo = 0;
        ok = m_webSync->mesaCriar(nome, lugares->value(), zonaId, ordem->value(), multiConta->isChecked(), idNovo, erro);
        if (ok)
            mesa.id = idNovo;
    } else {
        ok = m_webSync->mesaEditar(mesa.id, nome, lugares->value(), zonaId, ordem->value(), ativo->isChecked(),
                                   multiConta->isChecked(), erro);
    }
    if (!ok) {
        I18n::avisar(this, t("comum.erro"), erro);
        return false;
    }
    receber();
    return true;
}
