/*
 * Builds the users page of the tables widget and runs its create, edit and delete actions against
 * the database. The table is a view of the stored users: each row carries its user id in column 0,
 * and the edit and delete actions start from that id, not from the visible text. New and edited
 * users go through one modal dialog, which writes to the database itself and reports whether it
 * saved. After a successful save or delete the table is filled again from the database. Changes to
 * an existing super user are checked against the current operator before the dialog or the
 * question opens.
 */
#include "ui/tabelas/TabelasWidget.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "operadores/UtilizadorGestao.h"
#include "sala/ZonasMesas.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/tabelas/EstiloTabelas.h"
#include "ui/tabelas/TabelasComum.h"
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
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace TabelasComum;

namespace {
// Translation keys in column order. The order must match the column numbers 0 to 6 used in
// atualizarUtilizadores, so a column added or moved here has to be changed there as well.
const QStringList kColUtilizadores{QStringLiteral("gestao.col_nome"),  QStringLiteral("gestao.col_email"),
                                   QStringLiteral("gestao.col_pin"),   QStringLiteral("gestao.col_papel"),
                                   QStringLiteral("gestao.col_gestor"), QStringLiteral("gestao.col_super_user"),
                                   QStringLiteral("gestao.col_estado")};

// The caller must hand the returned item to a table, because setItem is what takes ownership of
// it.
QTableWidgetItem *centrado(const QString &texto)
{
    auto *it = new QTableWidgetItem(texto);
    it->setTextAlignment(Qt::AlignCenter);
    return it;
}

QString simNao(bool v)
{
    return I18n::t(v ? QStringLiteral("app.sim") : QStringLiteral("app.nao"));
}

// A super user is edited or deleted only by a super user: true (after the
// warning) when the stored user id is one and the operator is not.
bool superUserProtegido(DatabaseManager *db, int operadorId, int id, QWidget *pai)
{
    // The flag is read from the database again, so the answer does not depend on what the table
    // was showing. An id that is no longer listed falls through to false, and no warning appears.
    for (const UtilizadorGestao &u : db->listarUtilizadores()) {
        if (u.id != id)
            continue;
        // The operator is looked up only when the target is a super user; for an ordinary user the
        // first test already settles it.
        if (!u.super_user || db->operadorEhSuperUser(operadorId))
            return false;
        I18n::avisar(pai, I18n::t(QStringLiteral("perm.negado_titulo")),
                     I18n::t(QStringLiteral("gestao.config_util_super_admin_aviso")));
        return true;
    }
    return false;
}
} // namespace

QWidget *TabelasWidget::construirPaginaUtilizadores()
{
    // novaPagina hands back the page's layout through this pointer, and the rows below are added
    // to it.
    QBoxLayout *v = nullptr;
    QWidget *p = novaPagina(&v);
    p->setObjectName(QStringLiteral("paginaUtilizadores"));
    rotuloInfoUtilizadores = new QLabel(I18n::t(QStringLiteral("gestao.config_utilizadores_info")));
    rotuloInfoUtilizadores->setWordWrap(true);
    rotuloInfoUtilizadores->setTextFormat(Qt::PlainText);
    rotuloInfoUtilizadores->setStyleSheet(
        QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px; background: transparent;"));
    v->addWidget(rotuloInfoUtilizadores);
    auto *barra = new QHBoxLayout;
    botaoNovoUtilizador = novoBotao(QStringLiteral("gestao.novo_utilizador"), true);
    botaoEditarUtilizador = novoBotao(QStringLiteral("gestao.editar"), false);
    botaoEliminarUtilizador = novoBotao(QStringLiteral("gestao.eliminar"), false);
    barra->addWidget(botaoNovoUtilizador);
    barra->addStretch(1);
    barra->addWidget(botaoEditarUtilizador);
    barra->addWidget(botaoEliminarUtilizador);
    v->addLayout(barra);
    tabelaUtilizadores = novaTabela(kColUtilizadores);
    tabelaUtilizadores->setObjectName(QStringLiteral("tabelaUtilizadores"));
    // The name column takes the width that the other columns leave over.
    tabelaUtilizadores->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    v->addWidget(tabelaUtilizadores, 1);
    connect(botaoNovoUtilizador, &QPushButton::clicked, this, &TabelasWidget::novoUtilizador);
    connect(botaoEditarUtilizador, &QPushButton::clicked, this, &TabelasWidget::editarUtilizadorSelecionado);
    connect(botaoEliminarUtilizador, &QPushButton::clicked, this, &TabelasWidget::eliminarUtilizador);
    // The clicked item is dropped: a double click acts on the current row, exactly as the edit
    // button does.
    connect(tabelaUtilizadores, &QTableWidget::itemDoubleClicked, this, [this] { editarUtilizadorSelecionado(); });
    return p;
}

// Sets the header texts again from the same keys, and does nothing while there is no table.
void TabelasWidget::definirCabecalhosUtilizadores()
{
    if (tabelaUtilizadores)
        definirCabecalhos(tabelaUtilizadores, kColUtilizadores);
}

// Rewrites every cell from a fresh database list. setItem deletes the item it replaces, so no
// pointer to a cell may be kept across a call to this method.
void TabelasWidget::atualizarUtilizadores()
{
    if (!tabelaUtilizadores || !db)
        return;
    // Only these role words have their text looked up. An empty or unknown role shows a dash
    // instead of a lookup with a key made from it; "caixa" becomes the key "gestao.papel_caixa".
    static const QSet<QString> papeis{QStringLiteral("admin"), QStringLiteral("gerente"), QStringLiteral("caixa"),
                                      QStringLiteral("mesas"), QStringLiteral("aprendiz")};
    const QString traco(QChar(0x2014));
    const QList<UtilizadorGestao> lista = db->listarUtilizadores();
    tabelaUtilizadores->setRowCount(int(lista.size()));
    for (int r = 0; r < lista.size(); ++r) {
        const UtilizadorGestao &u = lista.at(r);
        auto *nome = new QTableWidgetItem(u.nome);
        // Editing and deleting read the id back from this role of column 0, so it must be set on
        // every row.
        nome->setData(Qt::UserRole, u.id);
        tabelaUtilizadores->setItem(r, 0, nome);
        tabelaUtilizadores->setItem(r, 1, new QTableWidgetItem(u.email));
        // Always four dots when a PIN exists, so the cell tells neither its digits nor its length.
        tabelaUtilizadores->setItem(r, 2, new QTableWidgetItem(u.tem_pin ? QString(4, QChar(0x2022)) : traco));
        tabelaUtilizadores->setItem(
            r, 3, centrado(papeis.contains(u.papel) ? I18n::t(QStringLiteral("gestao.papel_") + u.papel) : traco));
        tabelaUtilizadores->setItem(r, 4, centrado(simNao(u.gestor_pos)));
        tabelaUtilizadores->setItem(r, 5, centrado(simNao(u.super_user)));
        tabelaUtilizadores->setItem(r, 6, centrado(I18n::t(u.ativo ? QStringLiteral("gestao.estado_ativo")
                                                                    : QStringLiteral("gestao.estado_inativo"))));
    }
}

// Returns true only after the database has accepted the save. On cancel or refusal u keeps the
// values it came with.
bool TabelasWidget::editarUtilizador(UtilizadorGestao &u)
{
    if (!db || recusarNoTerminal(QStringLiteral("tabelas.so_servidor")))
        return false;
    // Read once before the dialog opens; it decides both whether the super user box is enabled and
    // which value is saved.
    const bool editorSuper = db->operadorEhSuperUser(operadorId);
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoUtilizador"));
    // An id of 0 marks a user not yet stored, and here it selects the title for a new one.
    dlg.setWindowTitle(I18n::t(u.id != 0 ? QStringLiteral("gestao.editar_utilizador_titulo")
                                         : QStringLiteral("gestao.novo_utilizador_titulo")));
    dlg.setMinimumWidth(460);
    dlg.setStyleSheet(kEstiloEditorTabelas + estiloCaixasSelecaoGestao);

    auto *conteudo = new QWidget;
    auto *form = new QFormLayout(conteudo);
    form->setSpacing(12);
    form->setContentsMargins(20, 20, 20, 16);
    auto *nome = new QLineEdit(u.nome);
    nome->setObjectName(QStringLiteral("campoNome"));
    instalarTecladoAlfanumerico(nome, I18n::t(QStringLiteral("gestao.campo_nome")), &dlg, 60);
    auto *email = new QLineEdit(u.email);
    email->setObjectName(QStringLiteral("campoEmail"));
    instalarTecladoAlfanumerico(email, I18n::t(QStringLiteral("gestao.campo_email")), &dlg, 60);
    // Never filled from the stored PIN: empty keeps it.
    auto *pin = new QLineEdit;
    pin->setObjectName(QStringLiteral("campoPin"));
    pin->setEchoMode(QLineEdit::Password);
    pin->setMaxLength(6);
    if (u.id >= 1)
        pin->setPlaceholderText(I18n::t(QStringLiteral("gestao.pin_manter")));
    instalarTecladoTextoNumerico(pin, I18n::t(QStringLiteral("gestao.campo_pin")), &dlg, 10);

    auto *idioma = new QComboBox;
    idioma->setObjectName(QStringLiteral("comboIdioma"));
    // Each entry shows translated text and carries the stored code as its data. The first carries
    // an empty string, which stands for the global language.
    idioma->addItem(I18n::t(QStringLiteral("gestao.campo_idioma_global")), QString());
    const QMap<QString, QString> idiomas = I18n::idiomasDisponiveis();
    for (auto it = idiomas.cbegin(); it != idiomas.cend(); ++it)
        idioma->addItem(it.value(), it.key());
    const int iIdioma = idioma->findData(u.idioma, Qt::UserRole, Qt::MatchExactly);
    // An empty or no longer available language selects entry 0, so saving from that state stores
    // an empty language.
    idioma->setCurrentIndex(u.idioma.isEmpty() || iIdioma < 0 ? 0 : iIdioma);
    auto *papel = new QComboBox;
    papel->setObjectName(QStringLiteral("comboPapel"));
    papel->addItem(QStringLiteral("\u2014 ") + I18n::t(QStringLiteral("gestao.papel_nenhum")) + QStringLiteral(" \u2014"),
                   QString());
    // The untranslated word is what gets stored. A role added here must also join the set in
    // atualizarUtilizadores, or the table shows a dash for it.
    for (const char *p : {"admin", "gerente", "caixa", "mesas", "aprendiz"})
        papel->addItem(I18n::t(QStringLiteral("gestao.papel_") + QLatin1String(p)), QString::fromLatin1(p));
    const int iPapel = papel->findData(u.papel, Qt::UserRole, Qt::MatchExactly);
    papel->setCurrentIndex(u.papel.isEmpty() || iPapel < 0 ? 0 : iPapel);

    const auto caixa = [](const char *chave, const QString &nomeObj, bool marcada) {
        auto *c = new QCheckBox(I18n::t(QString::fromLatin1(chave)));
        c->setObjectName(nomeObj);
        c->setChecked(marcada);
        return c;
    };
    QCheckBox *ativo = caixa("gestao.estado_ativo", QStringLiteral("caixaAtivo"), u.ativo);
    QCheckBox *usaPos = caixa("gestao.campo_usa_pos", QStringLiteral("caixaUsaPos"), u.usa_pos);
    QCheckBox *gestor = caixa("gestao.campo_gestor_pos", QStringLiteral("caixaGestor"), u.gestor_pos);
    QCheckBox *superUser = caixa("gestao.campo_super_user", QStringLiteral("caixaSuper"), u.super_user);
    if (!editorSuper) {
        superUser->setEnabled(false);
        superUser->setToolTip(I18n::t(QStringLiteral("gestao.config_util_super_admin_aviso")));
    }

    form->addRow(I18n::t(QStringLiteral("gestao.campo_nome")), nome);
    form->addRow(I18n::t(QStringLiteral("gestao.campo_email")), email);
    form->addRow(I18n::t(QStringLiteral("gestao.campo_pin")), pin);
    form->addRow(I18n::t(QStringLiteral("gestao.campo_idioma")), idioma);
    form->addRow(I18n::t(QStringLiteral("gestao.campo_papel")), papel);
    form->addRow(I18n::t(QStringLiteral("gestao.col_estado")), ativo);
    form->addRow(QString(), usaPos);
    form->addRow(QString(), gestor);
    form->addRow(QString(), superUser);

    // Zones, inactive ones too; no zones: no row, and the stored zones stay.
    QList<QPair<int, QCheckBox *>> zonas;
    const QList<ZonaInfo> listaZonas = db->listarZonasInfo();
    if (!listaZonas.isEmpty()) {
        auto *caixaZonas = new QWidget;
        auto *vz = new QVBoxLayout(caixaZonas);
        vz->setContentsMargins(0, 0, 0, 0);
        vz->setSpacing(6);
        for (const ZonaInfo &z : listaZonas) {
            QString texto = z.nome;
            // Inactive zones are marked in the text but can still be ticked, so access to them is
            // not lost when the user is saved.
            if (!z.ativo)
                texto += QStringLiteral(" (") + I18n::t(QStringLiteral("gestao.zona_inativa")) + QLatin1Char(')');
            auto *c = new QCheckBox(texto);
            c->setObjectName(QStringLiteral("zona%1").arg(z.id));
            c->setChecked(u.zonas_acesso.contains(z.id));
            vz->addWidget(c);
            zonas.append({z.id, c});
        }
        auto *dica = new QLabel(I18n::t(QStringLiteral("gestao.campo_zonas_hint")));
        dica->setWordWrap(true);
        dica->setStyleSheet(QStringLiteral("color:" COR_CINZA_400 "; font-size:12px;"));
        vz->addWidget(dica);
        form->addRow(I18n::t(QStringLiteral("gestao.campo_zonas")), caixaZonas);
    }

    QPushButton *guardar = nullptr;
    QDialogButtonBox *botoes = TabelasComum::editorRolavel(&dlg, conteudo, QStringLiteral("utilizadorGuardar"), &guardar);
    // The height follows the content between two limits. With a window 800 high, content and
    // buttons needing 900 are cut to 760; in a window 380 high the limit of 340 is raised to 360.
    const int disponivel = window() ? window()->height() - 40 : 700;
    dlg.resize(std::max(460, conteudo->sizeHint().width() + 24),
               std::max(360, std::min(disponivel, conteudo->sizeHint().height() + botoes->sizeHint().height())));

    // Saved with the dialog open: a refusal warns over it and what was typed stays.
    connect(guardar, &QPushButton::clicked, &dlg, [&] {
        // Works on a copy, so fields without an input here carry over and a refused save leaves u
        // untouched.
        UtilizadorGestao c = u;
        c.nome = nome->text().trimmed();
        c.email = email->text().trimmed();
        c.pin_code = pin->text().trimmed();
        c.idioma = idioma->currentData().toString();
        c.papel = papel->currentData().toString();
        c.ativo = ativo->isChecked();
        c.usa_pos = usaPos->isChecked();
        c.gestor_pos = gestor->isChecked();
        // An operator who is not a super user cannot change this flag: the value that came in is
        // kept whatever the box shows.
        c.super_user = editorSuper ? superUser->isChecked() : u.super_user;
        // False when no zone boxes were built, in which case the list copied from u is left as it
        // is.
        c.zonas_definidas = !zonas.isEmpty();
        if (c.zonas_definidas) {
            // The list is rebuilt from the boxes alone. With zones 1, 2 and 3 and a tick on 1 and
            // 3 it becomes 1, 3; an id that no longer has a zone drops out.
            c.zonas_acesso.clear();
            for (const auto &z : std::as_const(zonas))
                if (z.second->isChecked())
                    c.zonas_acesso.append(z.first);
        }
        QString erro;
        if (!db->gestaoSalvarUtilizador(c, operadorId, erro)) {
            I18n::avisar(&dlg, I18n::t(QStringLiteral("comum.erro")), erro);
            return;
        }
        c.id = u.id;
        // The typed PIN is wiped before the copy goes back to the caller.
        c.pin_code.clear();
        u = c;
        dlg.accept();
    });
    return dlg.exec() == QDialog::Accepted;
}

void TabelasWidget::novoUtilizador()
{
    // The filled-in user is discarded afterwards, since the table reloads from the database.
    UtilizadorGestao u;
    if (editarUtilizador(u))
        atualizarUtilizadores();
}

void TabelasWidget::editarUtilizadorSelecionado()
{
    // With no current row currentRow() is -1 and item() returns null, so the one null test below
    // covers both a missing table and a missing selection.
    const QTableWidgetItem *it =
        tabelaUtilizadores ? tabelaUtilizadores->item(tabelaUtilizadores->currentRow(), 0) : nullptr;
    if (!it) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.editar")),
                       I18n::t(QStringLiteral("gestao.selecionar_utilizador")));
        return;
    }
    if (!db)
        return;
    const int id = it->data(Qt::UserRole).toInt();
    // Taken by value because editarUtilizador writes into its argument. The record comes fresh
    // from the database, not from the cells; if the user has gone meanwhile, the loop ends without
    // opening a dialog.
    for (UtilizadorGestao u : db->listarUtilizadores()) {
        if (u.id != id)
            continue;
        // Checked before the dialog, so a refused operator sees only the warning.
        if (superUserProtegido(db, operadorId, id, this))
            return;
        if (editarUtilizador(u))
            atualizarUtilizadores();
        return;
    }
}

// The checks run from selection to terminal to super user, and only then is the question asked, so
// nobody confirms a deletion that would be refused here.
void TabelasWidget::eliminarUtilizador()
{
    const QTableWidgetItem *it =
        tabelaUtilizadores ? tabelaUtilizadores->item(tabelaUtilizadores->currentRow(), 0) : nullptr;
    if (!it) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.eliminar_utilizador_titulo")),
                       I18n::t(QStringLiteral("gestao.selecionar_utilizador")));
        return;
    }
    if (!db || recusarNoTerminal(QStringLiteral("tabelas.so_servidor")))
        return;
    const int id = it->data(Qt::UserRole).toInt();
    // Copied out of the cell now, for the text of the question.
    const QString nome = it->text();
    if (superUserProtegido(db, operadorId, id, this))
        return;
    if (!I18n::perguntarSimNao(this, I18n::t(QStringLiteral("gestao.eliminar_utilizador_titulo")),
                               I18n::t(QStringLiteral("gestao.eliminar_utilizador_msg"), {{QStringLiteral("nome"), nome}}),
                               false))
        return;
    QString erro;
    // On failure the database's message is shown and the table stays as it was.
    if (!db->gestaoEliminarUtilizador(id, operadorId, erro)) {
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")), erro);
        return;
    }
    atualizarUtilizadores();
}
