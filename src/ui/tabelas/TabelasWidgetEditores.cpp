/*
 * Runs the dialogs behind the buttons for comments, option groups and customers, and refreshes the
 * lists after a change. The "selected" actions take the record's key from the current table row,
 * and the edit ones read the record again from the database before opening the editor. Comments
 * and option groups are edited and saved here, with the dialog closing once the save succeeded,
 * and their changes are refused on a terminal. Customers are handed to dialogs defined elsewhere.
 * An option group is edited in a table, which is read back, checked and saved as one record.
 */
#include "ui/tabelas/TabelasWidget.h"

#include "catalogo/Comentario.h"
#include "catalogo/GrupoOpcoesArtigo.h"
#include "clientes/Cliente.h"
#include "db/DatabaseManager.h"
#include "db/CorrerSql.h"
#include "db/Resultado.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/tabelas/EditorArtigo.h"
#include "ui/tabelas/EstiloTabelas.h"
#include "ui/tabelas/TabelasComum.h"
#include "ui/teclados/TecladoTabela.h"
#include "ui/teclados/Teclados.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// Comments, option groups and customers of the master-data screen.

namespace {
// Permission asked first by the three option-group actions: new, edit and delete.
const QString kGrupoEditar = QStringLiteral("misc_editar_artigos");

// The current row's column-0 item when it is a data row (not the empty-list row).
const QTableWidgetItem *itemAtual(const QTableWidget *t)
{
    // A missing table counts as no selection, so callers may pass their table pointer unchecked.
    if (!t || t->currentRow() < 0)
        return nullptr;
    const QTableWidgetItem *it = t->item(t->currentRow(), 0);
    // The row shown for an empty list is told apart by its item not being selectable; its data is
    // never used as an id.
    return it && (it->flags() & Qt::ItemIsSelectable) ? it : nullptr;
}

// One option row: name, surcharge "0,00" and the default tick.
void adicionarLinhaOpcao(QTableWidget *t, const OpcaoGrupo &o)
{
    // The columns set here, name, surcharge and tick, are the ones lerGrupoDaTabela reads back by
    // number; the two must change together.
    const int r = t->rowCount();
    t->insertRow(r);
    t->setItem(r, 0, new QTableWidgetItem(o.nome));
    auto *preco = new QTableWidgetItem(numeroComVirgula(o.preco_extra, 2));
    preco->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setItem(r, 1, preco);
    auto *padrao = new QTableWidgetItem;
    // The flags leave out editing, so a click on this cell changes the tick and opens no text
    // editor.
    padrao->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    padrao->setCheckState(o.padrao ? Qt::Checked : Qt::Unchecked);
    t->setItem(r, 2, padrao);
}

// Swaps the current row with its neighbour at delta, the current cell following it.
void moverLinhaOpcao(QTableWidget *t, int delta)
{
    const int r = t->currentRow();
    const int alvo = r + delta;
    // Nothing moves without a current row or past either end: row 0 with delta -1 gives target -1.
    if (r < 0 || alvo < 0 || alvo >= t->rowCount())
        return;
    const int coluna = t->currentColumn() >= 0 ? t->currentColumn() : 0;
    for (int c = 0; c < t->columnCount(); ++c) {
        // Both items are taken out before either is put back. setItem deletes the item it
        // replaces, so writing straight over an occupied cell would lose the neighbour's data.
        QTableWidgetItem *a = t->takeItem(r, c);
        QTableWidgetItem *b = t->takeItem(alvo, c);
        t->setItem(r, c, b);
        t->setItem(alvo, c, a);
    }
    // Following the moved row lets repeated clicks carry the same option further.
    t->setCurrentCell(alvo, coluna);
}

// The editor's checks over its table; empty when g may be saved.
QString lerGrupoDaTabela(const QTableWidget *t, GrupoOpcoesArtigo &g)
{
    // Rebuilds the options of g in row order besides checking them. The name and the limits must
    // already be in g, as they are checked here but not read from the table. The first failure is
    // the one returned, and a bad price comes before a missing group name because the rows are
    // read first.
    g.itens.clear();
    int padroes = 0;
    for (int r = 0; r < t->rowCount(); ++r) {
        const QString nome = t->item(r, 0) ? t->item(r, 0)->text().trimmed() : QString();
        // A row without a name is dropped, price and tick included, so a line added and left blank
        // does not stop the save.
        if (nome.isEmpty())
            continue;
        const QString textoPreco = t->item(r, 1) ? t->item(r, 1)->text().trimmed() : QString();
        double preco = 0.0;
        // An empty price is no surcharge, while a text that is not a number refuses the save and
        // names the option.
        if (!textoPreco.isEmpty()) {
            bool ok = false;
            preco = lerNumeroVirgula(textoPreco, &ok);
            if (!ok)
                return I18n::t(QStringLiteral("grupos.erro_preco"), {{QStringLiteral("opcao"), nome}});
        }
        const bool padrao = t->item(r, 2) && t->item(r, 2)->checkState() == Qt::Checked;
        if (padrao)
            ++padroes;
        // The first field is 0 for loaded and new options alike: the table does not carry over
        // what distinguished a loaded one.
        g.itens.append(OpcaoGrupo{0, nome, preco, padrao});
    }
    if (g.nome.isEmpty())
        return I18n::t(QStringLiteral("grupos.erro_nome"));
    if (g.itens.isEmpty())
        return I18n::t(QStringLiteral("grupos.erro_sem_opcoes"));
    // Equal limits pass: 2 and 2 asks for exactly two options.
    if (g.selecao_min > g.selecao_max)
        return I18n::t(QStringLiteral("grupos.erro_min_max"));
    // With a maximum of 2, three ticked defaults are refused, as the preselection alone would
    // break the limit.
    if (padroes > g.selecao_max)
        return I18n::t(QStringLiteral("grupos.erro_padroes"), {{QStringLiteral("max"), QString::number(g.selecao_max)}});
    return QString();
}
} // namespace

// True means refused, with the warning already shown, so the caller just leaves. A missing
// database gives false without a message, which is why the callers test db themselves first.
bool TabelasWidget::recusarNoTerminal(const QString &chave)
{
    if (!db || !db->modoTerminal())
        return false;
    I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")), I18n::t(chave));
    return true;
}

// ---- comments ----

bool TabelasWidget::editarComentario(const Comentario &c)
{
    // The order matters: db is tested before the terminal question.
    if (!db || recusarNoTerminal(QStringLiteral("tabelas.so_servidor")))
        return false;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoComentario"));
    dlg.setWindowTitle(I18n::t(c.id != 0 ? QStringLiteral("gestao.editar_comentario_titulo")
                                         : QStringLiteral("gestao.novo_comentario_titulo")));
    dlg.setMinimumWidth(420);
    dlg.setStyleSheet(kEstiloEditorTabelas);
    auto *form = new QFormLayout(&dlg);
    form->setSpacing(12);
    form->setContentsMargins(20, 20, 20, 16);
    auto *descricao = new QLineEdit(c.descricao);
    descricao->setObjectName(QStringLiteral("campoDescricao"));
    instalarTecladoAlfanumerico(descricao, I18n::t(QStringLiteral("gestao.campo_descricao")), &dlg, 60);
    QPushButton *guardar = nullptr;
    QDialogButtonBox *botoes = TabelasComum::botoesGuardarCancelar(&dlg, QStringLiteral("comentarioGuardar"), &guardar);
    form->addRow(I18n::t(QStringLiteral("gestao.campo_descricao")), descricao);
    form->addRow(botoes);
    // Capturing by reference is possible because exec keeps this function, and so its locals,
    // alive while the button can be clicked. A refusal is shown and the typed text stays.
    connect(guardar, &QPushButton::clicked, &dlg, [&] {
        QString erro;
        if (!db->gestaoSalvarComentario(c.id, descricao->text().trimmed(), erro)) {
            I18n::avisar(&dlg, I18n::t(QStringLiteral("comum.erro")), erro);
            return;
        }
        dlg.accept();
    });
    return dlg.exec() == QDialog::Accepted;
}

void TabelasWidget::novoComentario()
{
    // Id 0 makes the editor show the title of a new comment and is passed on to the save.
    if (editarComentario(Comentario{0, QString()}))
        atualizarTudo();
}

void TabelasWidget::editarComentarioSelecionado()
{
    if (!tabelaComentarios || tabelaComentarios->currentRow() < 0) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.editar")),
                       I18n::t(QStringLiteral("gestao.selecionar_comentario")));
        return;
    }
    const QTableWidgetItem *it = itemAtual(tabelaComentarios);
    // The row of an empty list is current but gives no item; the id then stays 0 and the action
    // ends without a message.
    const int id = it ? it->data(Qt::UserRole).toInt() : 0;
    if (id < 1 || !db)
        return;
    // The comment is read again rather than rebuilt from the table text. If it has been removed
    // meanwhile, no id matches and nothing opens.
    for (const Comentario &c : db->gestaoComentarios())
        if (c.id == id) {
            if (editarComentario(c))
                atualizarTudo();
            return;
        }
}

void TabelasWidget::eliminarComentario()
{
    if (!tabelaComentarios || tabelaComentarios->currentRow() < 0) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.eliminar_titulo")),
                       I18n::t(QStringLiteral("gestao.selecionar_comentario")));
        return;
    }
    const QTableWidgetItem *it = itemAtual(tabelaComentarios);
    const int id = it ? it->data(Qt::UserRole).toInt() : 0;
    // Copied before the question, so nothing depends on the table item while the question is open.
    const QString descricao = it ? it->text() : QString();
    // The terminal is refused before asking, so nobody confirms a deletion that cannot be done.
    if (id < 1 || !db || recusarNoTerminal(QStringLiteral("tabelas.so_servidor")))
        return;
    if (!I18n::perguntarSimNao(this, I18n::t(QStringLiteral("gestao.eliminar_comentario_titulo")),
                               I18n::t(QStringLiteral("gestao.eliminar_comentario_msg"),
                                       {{QStringLiteral("desc"), descricao}}),
                               false))
        return;
    // A refused deletion gives its reason through f; the table is left as it was, since nothing
    // changed.
    if (const Feito f = db->gestaoEliminarComentario(id); !f) {
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")),
                     db_textoEliminacaoRecusada(f, QStringLiteral("gestao.erro_eliminar_comentario")));
        return;
    }
    atualizarTudo();
}

// ---- option groups ----

bool TabelasWidget::editarGrupoOpcoes(GrupoOpcoesArtigo &g)
{
    // g is overwritten only after a successful save; on a refusal or a cancel the caller keeps the
    // group it passed.
    if (!db || recusarNoTerminal(QStringLiteral("grupos.so_servidor")))
        return false;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoGrupo"));
    dlg.setWindowTitle(I18n::t(g.id != 0 ? QStringLiteral("grupos.editar_titulo") : QStringLiteral("grupos.novo_titulo")));
    dlg.setMinimumSize(620, 520);
    // Tall enough for several options, within the main window.
    dlg.resize(680, std::max(520, std::min(window() ? window()->height() - 40 : 700, 720)));
    dlg.setStyleSheet(kEstiloEditorTabelas);
    auto *raiz = new QVBoxLayout(&dlg);
    raiz->setContentsMargins(20, 20, 20, 16);
    raiz->setSpacing(10);

    auto *form = new QFormLayout;
    form->setSpacing(10);
    auto *nome = new QLineEdit(g.nome);
    nome->setObjectName(QStringLiteral("campoNomeGrupo"));
    instalarTecladoAlfanumerico(nome, I18n::t(QStringLiteral("grupos.campo_nome")), &dlg, 60);
    auto *minimo = new QSpinBox;
    minimo->setObjectName(QStringLiteral("spinMin"));
    // The minimum can be 0, which makes the choice optional, while the maximum starts at 1.
    // Nothing ties the two spin boxes together while typing; lerGrupoDaTabela compares them on
    // save.
    minimo->setRange(0, 50);
    minimo->setValue(g.selecao_min);
    auto *maximo = new QSpinBox;
    maximo->setObjectName(QStringLiteral("spinMax"));
    maximo->setRange(1, 50);
    // A maximum below 2, zero included, is shown as 1.
    maximo->setValue(g.selecao_max < 2 ? 1 : g.selecao_max);
    instalarTecladoSpin(minimo, I18n::t(QStringLiteral("grupos.campo_min")), &dlg);
    instalarTecladoSpin(maximo, I18n::t(QStringLiteral("grupos.campo_max")), &dlg);
    auto *dica = new QLabel(I18n::t(QStringLiteral("grupos.dica_min_max")));
    dica->setWordWrap(true);
    dica->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 12px;"));
    form->addRow(I18n::t(QStringLiteral("grupos.campo_nome")), nome);
    form->addRow(I18n::t(QStringLiteral("grupos.campo_min")), minimo);
    form->addRow(I18n::t(QStringLiteral("grupos.campo_max")), maximo);
    form->addRow(QString(), dica);
    raiz->addLayout(form);

    auto *rotuloOpcoes = new QLabel(I18n::t(QStringLiteral("grupos.campo_opcoes")));
    rotuloOpcoes->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-weight: bold;"));
    raiz->addWidget(rotuloOpcoes);
    auto *tabela = new QTableWidget(0, 3);
    tabela->setObjectName(QStringLiteral("tabelaOpcoes"));
    tabela->setHorizontalHeaderLabels({I18n::t(QStringLiteral("grupos.col_opcao")),
                                       I18n::t(QStringLiteral("grupos.col_preco_extra")),
                                       I18n::t(QStringLiteral("grupos.col_padrao"))});
    // Padded items would have the style draw its own tick beside the styled box.
    tabela->setStyleSheet(estiloTabela + QStringLiteral("QTableWidget::item { padding: 0px; }"));
    tabela->verticalHeader()->hide();
    tabela->verticalHeader()->setDefaultSectionSize(44);
    tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tabela->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tabela->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    // as_const keeps the loop from detaching the list, which a range-for over a non-const QList
    // may do.
    for (const OpcaoGrupo &o : std::as_const(g.itens))
        adicionarLinhaOpcao(tabela, o);
    raiz->addWidget(tabela, 1);
    // Columns 0 and 1 get a keyboard of their own kind; the tick column has none, since it is only
    // toggled.
    auto *teclado = new TecladoTabela(
        tabela, &dlg,
        {{0, TecladoColuna{TecladoColuna::Alfanumerico, I18n::t(QStringLiteral("grupos.col_opcao")), 60}},
         {1, TecladoColuna{TecladoColuna::Numerico, I18n::t(QStringLiteral("grupos.col_preco_extra")), 0, 2, true}}});

    auto *linhaBotoes = new QHBoxLayout;
    const auto botao = [&](const QString &texto, const QString &nomeObj) {
        auto *b = new QPushButton(texto);
        b->setObjectName(nomeObj);
        b->setStyleSheet(estiloBotao);
        b->setMinimumHeight(44);
        return b;
    };
    QPushButton *adicionar = botao(I18n::t(QStringLiteral("grupos.adicionar_opcao")), QStringLiteral("opcaoAdicionar"));
    QPushButton *remover = botao(I18n::t(QStringLiteral("grupos.remover_opcao")), QStringLiteral("opcaoRemover"));
    QPushButton *subir = botao(QStringLiteral("\u25B2"), QStringLiteral("opcaoSubir"));
    QPushButton *descer = botao(QStringLiteral("\u25BC"), QStringLiteral("opcaoDescer"));
    linhaBotoes->addWidget(adicionar);
    linhaBotoes->addWidget(remover);
    linhaBotoes->addStretch(1);
    linhaBotoes->addWidget(subir);
    linhaBotoes->addWidget(descer);
    raiz->addLayout(linhaBotoes);
    // A blank option goes to the end and the keyboard opens on its name at once; if the name stays
    // empty, the row is ignored on save.
    connect(adicionar, &QPushButton::clicked, tabela, [tabela, teclado] {
        adicionarLinhaOpcao(tabela, OpcaoGrupo());
        teclado->abrir(tabela->item(tabela->rowCount() - 1, 0));
    });
    connect(remover, &QPushButton::clicked, tabela, [tabela] {
        // removeRow moves the later rows up. The group in the database is not touched before the
        // save.
        if (tabela->currentRow() >= 0)
            tabela->removeRow(tabela->currentRow());
    });
    connect(subir, &QPushButton::clicked, tabela, [tabela] { moverLinhaOpcao(tabela, -1); });
    connect(descer, &QPushButton::clicked, tabela, [tabela] { moverLinhaOpcao(tabela, +1); });

    QPushButton *guardar = nullptr;
    raiz->addWidget(TabelasComum::botoesGuardarCancelar(&dlg, QStringLiteral("grupoGuardar"), &guardar));
    // Checked, then saved with the dialog open: every refusal keeps the edits.
    connect(guardar, &QPushButton::clicked, &dlg, [&] {
        // The copy keeps what the dialog does not show, such as the id, and leaves g intact if a
        // check or the save refuses.
        GrupoOpcoesArtigo trabalho = g;
        trabalho.nome = nome->text().trimmed();
        trabalho.selecao_min = minimo->value();
        trabalho.selecao_max = maximo->value();
        QString erro = lerGrupoDaTabela(tabela, trabalho);
        if (erro.isEmpty()) {
            if (db->gestaoSalvarGrupoOpcoes(trabalho, erro)) {
                g = trabalho;
                dlg.accept();
                return;
            }
            // A save that fails without a text falls back on the database's last error, so that
            // the warning can say why.
            if (erro.isEmpty())
                erro = db->ultimoErro();
        }
        I18n::avisar(&dlg, I18n::t(QStringLiteral("comum.erro")), erro);
    });
    return dlg.exec() == QDialog::Accepted;
}

void TabelasWidget::novoGrupoOpcoes()
{
    if (!verificarPermissao(kGrupoEditar))
        return;
    GrupoOpcoesArtigo g;
    if (editarGrupoOpcoes(g))
        atualizarTudo();
}

void TabelasWidget::editarGrupoOpcoesSelecionado()
{
    // Permission comes before the selection check, so an operator without it is not first asked to
    // pick a group.
    if (!verificarPermissao(kGrupoEditar))
        return;
    if (!tabelaGrupos || tabelaGrupos->currentRow() < 0) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.editar")), I18n::t(QStringLiteral("grupos.selecionar")));
        return;
    }
    const QTableWidgetItem *it = itemAtual(tabelaGrupos);
    if (!it || !db)
        return;
    const int id = it->data(Qt::UserRole).toInt();
    // Taken by value because the editor needs a group it may write to; the changed copy is then
    // dropped and the list refilled from the database.
    for (GrupoOpcoesArtigo g : db->gestaoGruposOpcoes())
        if (g.id == id) {
            if (editarGrupoOpcoes(g))
                atualizarTudo();
            return;
        }
}

void TabelasWidget::eliminarGrupoOpcoes()
{
    if (!verificarPermissao(kGrupoEditar))
        return;
    if (!tabelaGrupos || tabelaGrupos->currentRow() < 0) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.eliminar_titulo")), I18n::t(QStringLiteral("grupos.selecionar")));
        return;
    }
    const QTableWidgetItem *it = itemAtual(tabelaGrupos);
    // The deletion opens no editor, so the terminal check that editarGrupoOpcoes makes for new and
    // edit has to be made here.
    if (!it || !db || recusarNoTerminal(QStringLiteral("grupos.so_servidor")))
        return;
    // The group is taken before the question: the table may be filled again meanwhile.
    const int id = it->data(Qt::UserRole).toInt();
    const QString nome = it->text();
    // The text of column 3 goes into the question as its count; a row without that cell asks with
    // "0".
    const QTableWidgetItem *artigos = tabelaGrupos->item(tabelaGrupos->currentRow(), 3);
    const QString usos = artigos ? artigos->text() : QStringLiteral("0");
    if (!I18n::perguntarSimNao(this, I18n::t(QStringLiteral("grupos.eliminar_titulo")),
                               I18n::t(QStringLiteral("grupos.eliminar_msg"),
                                       {{QStringLiteral("nome"), nome}, {QStringLiteral("n"), usos}}),
                               false))
        return;
    if (const Feito f = db->gestaoEliminarGrupoOpcoes(id); !f) {
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")), f.erro());
        return;
    }
    atualizarTudo();
}

// ---- customers ----

void TabelasWidget::novoCliente()
{
    Cliente c;
    c.ativo = true;
    // The fourth argument is true here and false when an existing customer is edited. Only the
    // customer list is refreshed, not the whole screen as for comments and groups.
    if (dialogoCliente(this, db, c, true, operadorId))
        atualizarClientes();
}

void TabelasWidget::editarClienteSelecionado()
{
    // No table, no current row and the row of an empty list all give null here and the same
    // request to select a customer.
    const QTableWidgetItem *it = itemAtual(tabelaClientes);
    if (!it) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.editar")), I18n::t(QStringLiteral("tabelas.selecionar_cliente")));
        return;
    }
    Cliente c;
    bool lido = false;
    if (!db)
        return;
    // lido tells the two failures apart: when the read itself failed the database error is shown,
    // and when it worked but gave no customer the action ends quietly. The key is a text, unlike
    // the numeric ids of comments and groups.
    if (!db->clienteObter(it->data(Qt::UserRole).toString(), c, &lido)) {
        if (!lido)
            I18n::avisar(this, I18n::t(QStringLiteral("gestao.editar")),
                         I18n::t(QStringLiteral("clientes.erro_leitura"), {{QStringLiteral("erro"), db->ultimoErro()}}));
        return;
    }
    if (dialogoCliente(this, db, c, false, operadorId))
        atualizarClientes();
}

void TabelasWidget::abrirContaCorrente()
{
    if (!db)
        return;
    // The name goes on the receipts' slips: one that was not read is not blank there.
    bool lido = false;
    const QString nome = db->nomeOperador(operadorId, &lido);
    // The accounts dialog is not opened without a name that was really read; an empty name from a
    // failed read would look like a valid one.
    if (!lido) {
        I18n::avisar(this, I18n::t(QStringLiteral("clientes.titulo")),
                     I18n::t(QStringLiteral("clientes.erro_leitura"), {{QStringLiteral("erro"), db->ultimoErro()}}));
        return;
    }
    dialogoContasClientes(this, db, operadorId, nome);
    // Refreshed whenever the dialog closes, as it returns nothing here that would tell whether an
    // account changed.
    atualizarClientes();
}
