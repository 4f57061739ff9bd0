// The stock-count screens of the purchasing screen: the new-count dialog and
// the count page (counting by code, search or correction, removal, import,
// annulment and close).
#include "ui/stock/ComprasStockWidget.h"

#include "app/Progresso.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaFicheiro.h"
#include "ui/progresso/TrabalhoEmFundo.h"
#include "ui/stock/ModeloLinhasInventario.h"
#include "ui/teclados/Teclados.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using I18n::t;

namespace {

// The state of one open count page.
struct PaginaInventario {
    // The handlers reach the database, the operator id and the article picker through this widget.
    ComprasStockWidget *ecra = nullptr;
    qlonglong id = 0;
    QDialog *dlg = nullptr;
    QLabel *titulo = nullptr;
    QLabel *estado = nullptr;
    QLineEdit *codigo = nullptr;
    QPushButton *pesquisar = nullptr;
    QPushButton *importar = nullptr;
    QPushButton *anular = nullptr;
    QPushButton *fechar = nullptr;
    QTableView *tabela = nullptr;
    ModeloLinhasInventario *modelo = nullptr;
    // Header from the last complete read. bloquear() empties it, so an empty map means the page
    // must not change anything.
    QVariantMap detalhe;

    // Works on the stored header, not on a fresh read. With detalhe empty the state is an empty
    // string, so the answer is false; the table handlers rely on that after a failed read.
    bool aberto() const { return detalhe.value(QStringLiteral("estado")).toString() == QLatin1String("aberto"); }
};

// Each call replaces the previous message, so when an action reports its result and then re-reads,
// a read error is what stays on screen.
void mostrarEstado(PaginaInventario &p, const QString &texto, bool erro)
{
    p.estado->setText(texto);
    p.estado->setStyleSheet(erro ? QStringLiteral("color: " COR_VERMELHO_CLARO "; font-size: 13px;")
                                 : QStringLiteral("color: " COR_ESMERALDA_CLARO "; font-size: 13px;"));
}

// Nothing can be changed while the count cannot be read.
void bloquear(PaginaInventario &p, const QString &erro)
{
    // Emptying the header makes aberto() false. The table itself is not disabled here, so this is
    // what makes its click handlers ignore clicks.
    p.detalhe.clear();
    // The casts give the braced list a single element type; QLineEdit and QPushButton pointers
    // mixed would not compile. The button that merely leaves the page is not in the list, so the
    // operator can still get out.
    for (QWidget *w : {static_cast<QWidget *>(p.codigo), static_cast<QWidget *>(p.pesquisar),
                       static_cast<QWidget *>(p.importar), static_cast<QWidget *>(p.anular),
                       static_cast<QWidget *>(p.fechar)})
        w->setEnabled(false);
    mostrarEstado(p, t(QStringLiteral("cs.erro_leitura_documento"), {{QStringLiteral("erro"), erro}}), true);
}

// recarregarInventario: the header always; every line only when linhas is
// true (opening, import, close), else the lines stay as the model keeps them.
bool recarregarInventario(PaginaInventario &p, bool linhas)
{
    // Read afresh each time, so a state changed elsewhere, such as a count closed meanwhile,
    // reaches the page on its next refresh.
    const QVariantMap d = p.ecra->db->inventarioCabecalho(p.id, p.ecra->operadorId);
    if (!d.value(QStringLiteral("ok")).toBool()) {
        bloquear(p, d.value(QStringLiteral("erro")).toString());
        return false;
    }
    const bool verTeorico = d.value(QStringLiteral("verTeorico")).toBool();
    // The short circuit leaves the model untouched when only the header is wanted. This runs
    // before detalhe is replaced, so a failed line read ends in a blocked page and not in a new
    // header above old lines.
    if (linhas && !p.modelo->recarregar(verTeorico)) {
        bloquear(p, p.modelo->erro());
        return false;
    }
    // Must come before the aberto() call below, which reads detalhe.
    p.detalhe = d;
    const bool aberto = p.aberto();
    const int n = d.value(QStringLiteral("linhas")).toInt();
    const QString ref = d.value(QStringLiteral("ref")).toString();
    p.dlg->setWindowTitle(ref);
    // The state is translated by building the key from its value: "aberto" gives "cs.inv_aberto".
    // A new state value therefore needs a matching text.
    p.titulo->setText(ref + QStringLiteral("  ·  ") + d.value(QStringLiteral("armazem")).toString()
                      + QStringLiteral("  ·  ") + t(QStringLiteral("cs.inv_") + d.value(QStringLiteral("estado")).toString())
                      + QStringLiteral("  ·  ") + t(QStringLiteral("cs.inv_contados"), {{QStringLiteral("n"), n}}));
    // Columns 2 and 3 follow the verTeorico flag of this operator's header; column 4, the removal
    // column, is shown only while the count is open.
    p.tabela->setColumnHidden(2, !verTeorico);
    p.tabela->setColumnHidden(3, !verTeorico);
    p.tabela->setColumnHidden(4, !aberto);
    // This also undoes bloquear(): after a later successful read of an open count the controls
    // come back to life.
    for (QWidget *w : {static_cast<QWidget *>(p.codigo), static_cast<QWidget *>(p.pesquisar),
                       static_cast<QWidget *>(p.importar), static_cast<QWidget *>(p.anular)})
        w->setEnabled(aberto);
    // Closing needs at least one line besides an open count, so with n = 0 the button stays
    // disabled while the other controls work.
    p.fechar->setEnabled(aberto && n > 0);
    return true;
}

// After one article changed: the header and that article's line.
void atualizarArtigo(PaginaInventario &p, int artigoId)
{
    // On failure the page is already blocked with its message, so the line is not read.
    if (!recarregarInventario(p, false))
        return;
    if (!p.modelo->atualizarArtigo(artigoId))
        bloquear(p, p.modelo->erro());
}

// Shared by scanning, searching and correcting. The map must carry id and designacao, while
// quantidade is an optional multiplier. With somar true the amount is added to the article's
// count; with false it replaces it.
void contarArtigo(PaginaInventario &p, const QVariantMap &artigo, bool somar)
{
    // The multiplier is how much one counted unit stands for. With quantidade 6 and 2 typed, 6 × 2
    // = 12 is recorded. A missing, zero or negative value falls back to 1, so the typed number is
    // taken as it is.
    const double q0 = artigo.value(QStringLiteral("quantidade")).toDouble();
    const double fator = q0 > 0 ? q0 : 1.0;
    const QString designacao = artigo.value(QStringLiteral("designacao")).toString();
    QString prompt = t(QStringLiteral("cs.qtd")) + QStringLiteral(" — ") + designacao;
    if (fator != 1.0)
        prompt += QStringLiteral("  (× ") + textoQuantidade(fator) + QLatin1Char(')');
    // A negative result ends here with nothing written. Zero passes on to the database, so an
    // article can be counted as zero.
    const double q = pedirQuantidade(p.dlg, prompt, true);
    if (q < 0)
        return;
    const double qtd = fator * q;
    const int artigoId = artigo.value(QStringLiteral("id")).toInt();
    const QVariantMap r = p.ecra->db->inventarioContarQml(p.id, artigoId, qtd, somar);
    // A refused count shows the reason and skips the refresh, leaving the lines as they were.
    if (!r.value(QStringLiteral("ok")).toBool()) {
        mostrarEstado(p, r.value(QStringLiteral("erro")).toString(), true);
        return;
    }
    // Shows the amount of this entry, not the new total: adding 12 to a line that had 5 reports
    // 12. It is set before the refresh so that a read error can take its place.
    mostrarEstado(p, QStringLiteral("\u2713 ") + designacao + QStringLiteral(" — ") + textoQuantidade(qtd), false);
    atualizarArtigo(p, artigoId);
}

// Looks the code up first and falls back to the picker, then hands the article to contarArtigo()
// in adding mode, so reading the same code twice accumulates.
void onCodigoLido(PaginaInventario &p)
{
    const QString codigo = p.codigo->text().trimmed();
    // Emptied before any dialog opens, so the next code does not get appended to this one. The
    // text was copied above.
    p.codigo->clear();
    if (codigo.isEmpty())
        return;
    QVariantMap artigo = p.ecra->db->stockArtigoPorCodigoQml(codigo);
    if (!artigo.value(QStringLiteral("encontrado")).toBool()) {
        // The unknown text is passed to the picker as its starting point. An article picked there
        // has no multiplier from a code, hence the quantity of 1 set below.
        artigo = p.ecra->escolherArtigo(p.dlg, codigo);
        if (artigo.isEmpty())
            return;
        artigo.insert(QStringLiteral("quantidade"), 1.0);
    }
    contarArtigo(p, artigo, true);
    // Gives the focus back after the quantity dialog, so the next code can be read without
    // touching the field.
    p.codigo->setFocus();
}

void importarQuantidades(PaginaInventario &p)
{
    // Asks for the mode before the file, because adding and replacing give different results for
    // articles already counted: with 5 counted and 3 in the file, adding gives 8 and replacing
    // gives 3.
    QMessageBox pergunta(QMessageBox::Question, t(QStringLiteral("cs.inv_importar")),
                         t(QStringLiteral("cs.inv_formato")) + QStringLiteral("\n\n")
                             + t(QStringLiteral("cs.inv_importar_modo")),
                         QMessageBox::NoButton, p.dlg);
    pergunta.setTextFormat(Qt::PlainText);
    QPushButton *somar = pergunta.addButton(t(QStringLiteral("cs.inv_somar")), QMessageBox::AcceptRole);
    QPushButton *substituir = pergunta.addButton(t(QStringLiteral("cs.inv_substituir")), QMessageBox::AcceptRole);
    pergunta.addButton(t(QStringLiteral("cs.cancelar")), QMessageBox::RejectRole);
    pergunta.exec();
    // Both mode buttons have the same role, so they are told apart by pointer. Cancel, or leaving
    // the box some other way, matches neither and stops the import.
    if (pergunta.clickedButton() != somar && pergunta.clickedButton() != substituir)
        return;
    const QString ficheiro =
        EscolhaFicheiro::escolherFicheiro(p.dlg, t(QStringLiteral("cs.inv_importar")),
                                          QStringLiteral("CSV / TXT (*.csv *.txt);;* (*)"), QString(),
                                          QStringLiteral("abrirContagens"));
    if (ficheiro.isEmpty())
        return;
    // The file, its look-up and its counts off the GUI thread, with Cancel.
    Progresso progresso;
    DatabaseManager *db = p.ecra->db;
    // inventarioImportar() hands its database work to the lambda, which runs it through
    // TrabalhoEmFundo. The lambda holds p, db and progresso by reference, so it must not be kept
    // beyond this call. The same progresso goes to both sides.
    const QVariantMap r = db->inventarioImportar(
        p.id, ficheiro, pergunta.clickedButton() == somar,
        [&](const std::function<void(const QSqlDatabase &)> &trabalho) {
            TrabalhoEmFundo::escrever(p.dlg, t(QStringLiteral("cs.inv_importar")),
                                      t(QStringLiteral("inv.ocupante_importacao")), progresso, db->ligacao(), trabalho);
        },
        &progresso);
    if (!r.value(QStringLiteral("ok")).toBool()) {
        mostrarEstado(p, r.value(QStringLiteral("erro")).toString(), true);
        return;
    }
    QString msg = t(QStringLiteral("cs.inv_importado"), {{QStringLiteral("artigos"), r.value(QStringLiteral("artigos"))},
                                                         {QStringLiteral("lidas"), r.value(QStringLiteral("lidas"))}});
    const QStringList nao = r.value(QStringLiteral("naoEncontrados")).toStringList();
    if (!nao.isEmpty())
        msg += QLatin1Char('\n')
            + t(QStringLiteral("cs.inv_nao_encontrados"), {{QStringLiteral("lista"), nao.join(QStringLiteral(", "))}});
    // Unknown codes turn the message red although the import itself succeeded, so that the
    // operator notices the list.
    mostrarEstado(p, msg, !nao.isEmpty());
    // An import can touch many articles, so all lines are read again rather than one.
    recarregarInventario(p, true);
}

void anularInventario(PaginaInventario &p)
{
    if (!I18n::perguntarSimNao(p.dlg, p.dlg->windowTitle(), t(QStringLiteral("cs.inv_anular_confirma")), false))
        return;
    // Success closes the page, since there is nothing left to count; a refusal keeps it open and
    // shows the reason.
    const QVariantMap r = p.ecra->db->inventarioAnularQml(p.id, p.ecra->operadorId);
    if (r.value(QStringLiteral("ok")).toBool())
        p.dlg->accept();
    else
        mostrarEstado(p, r.value(QStringLiteral("erro")).toString(), true);
}

void fecharInventario(PaginaInventario &p)
{
    if (!I18n::perguntarSimNao(p.dlg, p.dlg->windowTitle(), t(QStringLiteral("cs.inv_fechar_confirma")), false))
        return;
    // Thousands of lines are written off the GUI thread, with Cancel.
    Progresso progresso;
    DatabaseManager *db = p.ecra->db;
    // Same arrangement as the import: the work comes in through the lambda, and progresso,
    // captured by reference, must outlive it.
    const QVariantMap r = db->inventarioFechar(
        p.id, p.ecra->operadorId,
        [&](const std::function<void(const QSqlDatabase &)> &trabalho) {
            TrabalhoEmFundo::escrever(p.dlg, p.dlg->windowTitle(), t(QStringLiteral("inv.ocupante_fecho")), progresso,
                                      db->ligacao(), trabalho);
        },
        &progresso);
    if (!r.value(QStringLiteral("ok")).toBool()) {
        mostrarEstado(p, r.value(QStringLiteral("erro")).toString(), true);
        return;
    }
    mostrarEstado(p,
                  t(QStringLiteral("cs.inv_fechado_ok"), {{QStringLiteral("ref"), r.value(QStringLiteral("ref"))},
                                                          {QStringLiteral("ajustados"), r.value(QStringLiteral("ajustados"))},
                                                          {QStringLiteral("contados"), r.value(QStringLiteral("contados"))}}),
                  false);
    // The page stays open after closing the count. This full read is what makes it read-only: once
    // the header no longer says "aberto", the inputs are disabled and the removal column is
    // hidden.
    recarregarInventario(p, true);
}

} // namespace

// Asks for the warehouse, has the database create the count, and goes straight on to its page.
void ComprasStockWidget::novoInventario()
{
    if (!db)
        return;
    const QVariantList armazens = db->stockArmazensQml(false);
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("novoInventario"));
    dlg.setWindowTitle(t(QStringLiteral("cs.novo_inventario")));
    dlg.setStyleSheet(estiloDialogoToque());
    dlg.setMinimumWidth(400);
    auto *v = new QVBoxLayout(&dlg);
    auto *rotulo = new QLabel(t(QStringLiteral("cs.armazem")));
    v->addWidget(rotulo);
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("armazemInventario"));
    combo->setMinimumHeight(44);
    // Preselects the warehouse marked principal; with none marked the first stays selected, and
    // with several the last one wins.
    int escolhido = 0;
    for (int i = 0; i < armazens.size(); ++i) {
        const QVariantMap a = armazens.at(i).toMap();
        // The id travels as item data and is read back through currentData() when the dialog is
        // accepted.
        combo->addItem(a.value(QStringLiteral("nome")).toString(), a.value(QStringLiteral("id")));
        if (a.value(QStringLiteral("principal")).toBool())
            escolhido = i;
    }
    combo->setCurrentIndex(escolhido);
    v->addWidget(combo);
    auto *botoes = new QHBoxLayout;
    auto *cancelar = new QPushButton(t(QStringLiteral("cs.cancelar")));
    auto *comecar = new QPushButton(t(QStringLiteral("cs.inv_comecar")));
    comecar->setObjectName(QStringLiteral("primario"));
    for (QPushButton *b : {cancelar, comecar})
        b->setMinimumHeight(44);
    botoes->addWidget(cancelar);
    botoes->addStretch();
    botoes->addWidget(comecar);
    v->addLayout(botoes);
    connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);
    connect(comecar, &QPushButton::clicked, &dlg, &QDialog::accept);
    // With no warehouses there is no id to read, so even an accepted dialog stops here.
    if (dlg.exec() != QDialog::Accepted || armazens.isEmpty())
        return;
    const QVariantMap r = db->inventarioNovoQml(combo->currentData().toInt(), operadorId);
    if (!r.value(QStringLiteral("ok")).toBool()) {
        I18n::avisar(this, t(QStringLiteral("cs.inventarios")), r.value(QStringLiteral("erro")).toString());
        return;
    }
    // The database may answer with a count that already exists. The operator is told so, and the
    // page then opens on that count's id.
    if (r.value(QStringLiteral("existente")).toBool())
        I18n::informar(this, t(QStringLiteral("cs.inventarios")), t(QStringLiteral("cs.inv_ja_aberto")));
    abrirInventario(r.value(QStringLiteral("id")).toLongLong());
}

// Builds the page, wires its handlers and blocks until it is left.
void ComprasStockWidget::abrirInventario(qlonglong id)
{
    if (!db)
        return;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("paginaInventario"));
    dlg.setStyleSheet(estiloDialogoToque());
    dlg.resize(900, 700);
    // Lives on the stack and is captured by reference in the handlers below. That holds because
    // exec() returns before this function ends; a non-modal dialog would need it stored elsewhere.
    PaginaInventario p;
    p.ecra = this;
    p.id = id;
    p.dlg = &dlg;
    auto *v = new QVBoxLayout(&dlg);

    p.titulo = new QLabel;
    p.titulo->setObjectName(QStringLiteral("tituloInventario"));
    // The title contains stored data such as the warehouse name; plain text keeps any markup in it
    // from being interpreted.
    p.titulo->setTextFormat(Qt::PlainText);
    p.titulo->setStyleSheet(QStringLiteral("color: " COR_CINZA_100 "; font-size: 15px; font-weight: bold;"));
    v->addWidget(p.titulo);
    p.estado = new QLabel;
    p.estado->setObjectName(QStringLiteral("estadoInventario"));
    p.estado->setTextFormat(Qt::PlainText);
    p.estado->setWordWrap(true);
    v->addWidget(p.estado);

    auto *linha = new QHBoxLayout;
    p.codigo = new QLineEdit;
    p.codigo->setObjectName(QStringLiteral("codigoInventario"));
    p.codigo->setPlaceholderText(QStringLiteral("\U0001F50D ") + t(QStringLiteral("autovenda.ler_codigo")));
    p.codigo->setClearButtonEnabled(true);
    // A scanner types into it; a code typed on the keypad counts as read.
    instalarTecladoAlfanumerico(p.codigo, t(QStringLiteral("autovenda.ler_codigo")), p.dlg, 0,
                                [c = p.codigo] { emit c->returnPressed(); });
    p.pesquisar = new QPushButton(QStringLiteral("\U0001F50D ") + t(QStringLiteral("cs.pesquisar")));
    p.importar = new QPushButton(QStringLiteral("\U0001F4E5 ") + t(QStringLiteral("cs.inv_importar")));
    linha->addWidget(p.codigo, 1);
    linha->addWidget(p.pesquisar);
    linha->addWidget(p.importar);
    for (QWidget *w : {static_cast<QWidget *>(p.codigo), static_cast<QWidget *>(p.pesquisar),
                       static_cast<QWidget *>(p.importar)})
        w->setMinimumHeight(44);
    v->addLayout(linha);

    // Parented to the dialog, so it is freed with it; a view does not take ownership of its model.
    p.modelo = new ModeloLinhasInventario(db, id, &dlg);
    p.tabela = new QTableView;
    p.tabela->setObjectName(QStringLiteral("linhasInventario"));
    p.tabela->setModel(p.modelo);
    p.tabela->verticalHeader()->setVisible(false);
    p.tabela->verticalHeader()->setDefaultSectionSize(38);
    // Fixed row heights spare the view from measuring contents, which counts when there are
    // thousands of lines.
    p.tabela->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    p.tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p.tabela->setSelectionMode(QAbstractItemView::NoSelection);
    // Without focus on the table, clicking a line leaves the keyboard focus in the code field,
    // where a scanner types.
    p.tabela->setFocusPolicy(Qt::NoFocus);
    p.tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Column 0 takes what the others leave. With all shown they use 3 × 110 + 48 = 378 pixels;
    // with columns 2 and 3 hidden, 158.
    p.tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= 3; ++c)
        p.tabela->setColumnWidth(c, 110);
    p.tabela->setColumnWidth(4, 48);
    p.tabela->setItemDelegateForColumn(4, new DelegadoRemoverLinha(p.tabela));
    p.tabela->setStyleSheet(QStringLiteral("QTableView { background: " COR_FUNDO_CABECALHO "; color: " COR_CINZA_200
                                           "; gridline-color: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700
                                           "; font-size: 13px; }"));
    v->addWidget(p.tabela, 1);

    auto *dica = new QLabel(t(QStringLiteral("cs.inv_dica_win")));
    dica->setTextFormat(Qt::PlainText);
    dica->setWordWrap(true);
    dica->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 12px;"));
    v->addWidget(dica);

    auto *botoes = new QHBoxLayout;
    p.anular = new QPushButton(t(QStringLiteral("cs.inv_anular")));
    // Only leaves the page; the count stays as it is. p.fechar below is the one that closes the
    // count itself.
    auto *fecharPagina = new QPushButton(t(QStringLiteral("comum.fechar")));
    p.fechar = new QPushButton(t(QStringLiteral("cs.inv_fechar")));
    p.fechar->setObjectName(QStringLiteral("primario"));
    for (QPushButton *b : {p.anular, fecharPagina, p.fechar})
        b->setMinimumHeight(44);
    botoes->addWidget(p.anular);
    botoes->addStretch();
    botoes->addWidget(fecharPagina);
    botoes->addWidget(p.fechar);
    v->addLayout(botoes);

    connect(p.codigo, &QLineEdit::returnPressed, &dlg, [&p]() { onCodigoLido(p); });
    connect(p.pesquisar, &QPushButton::clicked, &dlg, [&p, this]() {
        QVariantMap artigo = escolherArtigo(p.dlg, QString());
        if (artigo.isEmpty())
            return;
        // Sets the multiplier to 1, so the number typed is exactly what gets added.
        artigo.insert(QStringLiteral("quantidade"), 1.0);
        contarArtigo(p, artigo, true);
    });
    // A double-click corrects a line (its count replaced); the last column removes it.
    connect(p.tabela, &QTableView::doubleClicked, &dlg, [&p](const QModelIndex &i) {
        // The table stays clickable when the count is closed or blocked, hence the state check.
        // Column 4 is left out so that a double-click on it does not also ask for a quantity.
        if (!p.aberto() || !i.isValid() || i.column() == 4)
            return;
        contarArtigo(p,
                     {{QStringLiteral("id"), p.modelo->artigoNaLinha(i.row())},
                      {QStringLiteral("designacao"), p.modelo->designacaoNaLinha(i.row())},
                      {QStringLiteral("quantidade"), 1.0}},
                     false);
    });
    connect(p.tabela, &QTableView::clicked, &dlg, [&p](const QModelIndex &i) {
        if (!p.aberto() || !i.isValid() || i.column() != 4)
            return;
        // Taken before the removal, because afterwards the row number may point to another
        // article.
        const int artigo = p.modelo->artigoNaLinha(i.row());
        // A refused removal (the count is no longer open) shows in the re-read.
        static_cast<void>(p.ecra->db->inventarioRemoverLinhaQml(p.id, artigo));
        atualizarArtigo(p, artigo);
    });
    connect(p.importar, &QPushButton::clicked, &dlg, [&p]() { importarQuantidades(p); });
    connect(p.anular, &QPushButton::clicked, &dlg, [&p]() { anularInventario(p); });
    connect(p.fechar, &QPushButton::clicked, &dlg, [&p]() { fecharInventario(p); });
    connect(fecharPagina, &QPushButton::clicked, &dlg, &QDialog::accept);

    // Needs all widgets and the model in place, since it sets or disables them. If it fails, the
    // dialog still opens, blocked and showing the error.
    recarregarInventario(p, true);
    p.codigo->setFocus();
    dlg.exec();
    // Runs however the page was left, as counts may have changed even without closing or
    // annulling.
    carregarLista(3);
}
