// The document editor's entry, article search dialogs, the supplier editor and
// chooser, and the detail boxes of purchases and warehouse documents.
#include "ui/stock/ComprasStockWidget.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/stock/DocumentoCompraDialog.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using I18n::t;

namespace {

// Returns the field without a parent, so the caller has to put it into a layout of dlg, which then
// owns it. The starting text is set before any signal is connected, so it triggers no search: both
// article dialogs run their filter once by hand for that reason.
QLineEdit *campoPesquisaArtigo(QDialog *dlg, const QString &termoInicial)
{
    auto *e = new QLineEdit(termoInicial);
    e->setPlaceholderText(QStringLiteral("\U0001F50D ") + t(QStringLiteral("cs.pesquisar_artigo")));
    instalarTecladoAlfanumerico(e, t(QStringLiteral("cs.pesquisar_artigo")), dlg, 60);
    return e;
}

// With code A1 and name Café this gives "A1 · Café". An article without a code shows its name
// alone, with no stray separator.
QString textoArtigo(const QVariantMap &a)
{
    const QString codigo = a.value(QStringLiteral("codigo")).toString();
    return (codigo.isEmpty() ? QString() : codigo + QStringLiteral(" · ")) + a.value(QStringLiteral("designacao")).toString();
}

// Plain text is forced because a message box otherwise guesses the format, and a name or note
// holding angle brackets could be drawn as markup.
void mostrarInformacao(QWidget *pai, const QString &titulo, const QString &texto)
{
    QMessageBox box(QMessageBox::Information, titulo, texto, QMessageBox::Ok, pai);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A detail that could not be shown: a failed read names the database's error,
// a document that no longer exists says so.
void avisarDetalheIlegivel(QWidget *pai, const QString &titulo, const QString &erroBd)
{
    if (erroBd.isEmpty())
        I18n::informar(pai, titulo, t(QStringLiteral("cs.documento_inexistente")));
    else
        I18n::avisar(pai, titulo, t(QStringLiteral("cs.erro_leitura_documento"), {{QStringLiteral("erro"), erroBd}}));
}

} // namespace

// The mark is a box glyph at the front of the text, not the item's own check state. A row whose
// mark changes must therefore get its text written again, together with a call to
// pintarArtigoMarcado.
QString textoArtigoMarcavel(const QVariantMap &artigo, bool marcado)
{
    return (marcado ? QStringLiteral("\u2611  ") : QStringLiteral("\u2610  ")) + textoArtigo(artigo);
}

// Both colours are set in both cases, so the same call highlights a row and puts it back to
// normal.
void pintarArtigoMarcado(QListWidgetItem *item, bool marcado)
{
    item->setBackground(marcado ? QBrush(QColor(QStringLiteral(COR_AZUL_SELECAO))) : QBrush(Qt::transparent));
    item->setForeground(QBrush(QColor(marcado ? QStringLiteral(COR_BRANCO) : QStringLiteral(COR_CINZA_200))));
}

// Runs a modal search in which one tap both chooses and closes. The lambdas hold this function's
// locals by reference, which works because exec() blocks until the dialog ends and the connections
// end with dlg.
QVariantMap ComprasStockWidget::escolherArtigo(QWidget *pai, const QString &termoInicial)
{
    QDialog dlg(pai);
    dlg.setObjectName(QStringLiteral("escolherArtigo"));
    dlg.setWindowTitle(t(QStringLiteral("cs.pesquisar_artigo")));
    dlg.setStyleSheet(estilo());
    dlg.resize(560, 520);
    auto *v = new QVBoxLayout(&dlg);
    QLineEdit *campo = campoPesquisaArtigo(&dlg, termoInicial);
    auto *lista = new QListWidget;
    auto *cancelar = new QPushButton(t(QStringLiteral("cs.cancelar")));
    v->addWidget(campo);
    v->addWidget(lista, 1);
    v->addWidget(cancelar);
    connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);

    QVariantList resultados;
    QVariantMap resposta;
    // List row n must stay the article at resultados[n], since the tap handler finds the article
    // by row number. That is why the list and the results are replaced together here and the list
    // is never sorted.
    auto filtrar = [&]() {
        lista->clear();
        resultados = db ? db->stockArtigosQml(campo->text()) : QVariantList();
        for (const QVariant &r : std::as_const(resultados))
            lista->addItem(textoArtigo(r.toMap()));
    };
    filtrar();
    connect(campo, &QLineEdit::textChanged, &dlg, filtrar);
    connect(lista, &QListWidget::itemClicked, &dlg, [&](QListWidgetItem *it) {
        const int linha = lista->row(it);
        if (linha < 0 || linha >= resultados.size())
            return;
        resposta = resultados.at(linha).toMap();
        // The copy handed back carries a quantity of 1, so the caller finds the same key that
        // marcarArtigos puts into its entries.
        resposta.insert(QStringLiteral("quantidade"), 1.0);
        dlg.accept();
    });
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return resposta;
}

// Lets the user mark articles over several searches before accepting. The marks live in marcados
// and ordem, outside the list widget, because each change of the search text deletes the items and
// builds new ones.
QVariantList ComprasStockWidget::marcarArtigos(QWidget *pai, const QString &termoInicial)
{
    QDialog dlg(pai);
    dlg.setObjectName(QStringLiteral("marcarArtigos"));
    dlg.setWindowTitle(t(QStringLiteral("cs.pesquisar_artigo")));
    // Selection is off and marks are painted per item, so the selected style is neutralised as
    // well; otherwise it could cover the colours of pintarArtigoMarcado.
    dlg.setStyleSheet(estilo() + QStringLiteral("QListWidget::item:selected { background: transparent; color: " COR_CINZA_200
                                                "; }QLabel#dica { color: " COR_CINZA_400 "; font-size: 12px; }"));
    dlg.resize(560, 560);
    auto *v = new QVBoxLayout(&dlg);
    QLineEdit *campo = campoPesquisaArtigo(&dlg, termoInicial);
    auto *dica = new QLabel(t(QStringLiteral("cs.marcar_varios_dica")));
    dica->setObjectName(QStringLiteral("dica"));
    dica->setWordWrap(true);
    auto *lista = new QListWidget;
    lista->setSelectionMode(QAbstractItemView::NoSelection);
    auto *botoes = new QHBoxLayout;
    auto *cancelar = new QPushButton(t(QStringLiteral("cs.cancelar")));
    auto *adicionar = new QPushButton;
    adicionar->setObjectName(QStringLiteral("primario"));
    botoes->addWidget(cancelar);
    botoes->addStretch();
    botoes->addWidget(adicionar);
    v->addWidget(campo);
    v->addWidget(dica);
    v->addWidget(lista, 1);
    v->addLayout(botoes);
    connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);
    connect(adicionar, &QPushButton::clicked, &dlg, &QDialog::accept);

    QVariantList resultados;
    // The hash gives quick lookup by article id but keeps no order, so ordem holds the same ids in
    // the order they were marked. An id has to enter and leave both together.
    QHash<int, QVariantMap> marcados;
    QList<int> ordem;
    // The button shows the number of marks, including those the present search does not list, and
    // is disabled at zero so that it cannot accept an empty choice.
    auto atualizarBotaoAdicionar = [&]() {
        adicionar->setText(t(QStringLiteral("cs.adicionar_marcados"), {{QStringLiteral("n"), int(marcados.size())}}));
        adicionar->setEnabled(!marcados.isEmpty());
    };
    auto filtrar = [&]() {
        lista->clear();
        resultados = db ? db->stockArtigosQml(campo->text()) : QVariantList();
        for (const QVariant &r : std::as_const(resultados)) {
            const QVariantMap a = r.toMap();
            // Looks the mark up again by id, so an article marked under an earlier search
            // reappears as marked.
            const bool m = marcados.contains(a.value(QStringLiteral("id")).toInt());
            auto *it = new QListWidgetItem(textoArtigoMarcavel(a, m));
            pintarArtigoMarcado(it, m);
            lista->addItem(it);
        }
    };
    filtrar();
    atualizarBotaoAdicionar();
    connect(campo, &QLineEdit::textChanged, &dlg, filtrar);
    connect(lista, &QListWidget::itemClicked, &dlg, [&](QListWidgetItem *it) {
        const int linha = lista->row(it);
        if (linha < 0 || linha >= resultados.size())
            return;
        QVariantMap a = resultados.at(linha).toMap();
        const int id = a.value(QStringLiteral("id")).toInt();
        bool marcado;
        // A second tap takes the mark away and forgets its place. Tapping A, B, A, A ends with B
        // before A, because the last tap appends A again.
        if (marcados.contains(id)) {
            marcados.remove(id);
            ordem.removeAll(id);
            marcado = false;
        } else {
            // The whole article is stored with its quantity, not just its id, so it can be
            // returned even when a later search no longer finds it.
            a.insert(QStringLiteral("quantidade"), 1.0);
            marcados.insert(id, a);
            ordem.append(id);
            marcado = true;
        }
        it->setText(textoArtigoMarcavel(a, marcado));
        pintarArtigoMarcado(it, marcado);
        atualizarBotaoAdicionar();
    });
    if (dlg.exec() != QDialog::Accepted)
        return {};
    QVariantList r;
    // Walking ordem instead of the hash is what gives the result its marking order.
    for (int id : std::as_const(ordem))
        r.append(marcados.value(id));
    return r;
}

// An id below 1, which includes a missing one, means a new supplier and only affects the title
// here. The save runs while the dialog is still open, so a refusal leaves the typed values in
// place and only a successful save closes it.
bool ComprasStockWidget::editarFornecedor(const QVariantMap &dados, int *novoId)
{
    const bool novo = dados.value(QStringLiteral("id")).toInt() < 1;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("editarFornecedor"));
    dlg.setStyleSheet(estilo());
    dlg.setMinimumWidth(460);
    dlg.setWindowTitle(novo ? t(QStringLiteral("cs.novo_fornecedor")) : dados.value(QStringLiteral("nome")).toString());
    auto *v = new QVBoxLayout(&dlg);
    auto *form = new QFormLayout;
    v->addLayout(form);

    // One row of the form: chave is at once the key in dados, the key sent to the database and the
    // field's object name; numerico selects the keyboard and max is the limit passed to it.
    struct Campo {
        const char *chave;
        const char *rotulo;
        bool numerico;
        int max;
    };
    static const Campo campos[] = {
        {"nome", "cs.f_nome", false, 150},          {"contribuinte", "cs.f_contribuinte", true, 30},
        {"telefone", "cs.f_telefone", true, 30},    {"telemovel", "cs.f_telemovel", true, 30},
        {"email", "cs.f_email", false, 150},        {"morada", "cs.f_morada", false, 150},
        {"cp", "cs.f_cp", false, 150},              {"localidade", "cs.f_localidade", false, 150},
        {"pais", "cs.f_pais", false, 150},          {"obs", "cs.f_obs", false, 255},
    };
    QList<QPair<QString, QLineEdit *>> edits;
    for (const Campo &c : campos) {
        const QString chave = QLatin1String(c.chave);
        QString valor = dados.value(chave).toString();
        // The default country applies only when the key is absent. A supplier stored with an empty
        // country keeps it empty instead of gaining one on the next edit.
        if (chave == QLatin1String("pais") && !dados.contains(chave))
            valor = QStringLiteral("Portugal");
        auto *e = new QLineEdit(valor);
        e->setObjectName(chave);
        const QString rotulo = t(QLatin1String(c.rotulo));
        if (c.numerico)
            instalarTecladoTextoNumerico(e, rotulo, &dlg, c.max);
        else
            instalarTecladoAlfanumerico(e, rotulo, &dlg, c.max);
        form->addRow(chave == QLatin1String("nome") ? rotulo + QStringLiteral(" *") : rotulo, e);
        edits.append({chave, e});
    }
    auto *prazo = new QLineEdit(QString::number(dados.value(QStringLiteral("prazo")).toInt()));
    prazo->setObjectName(QStringLiteral("prazo"));
    instalarTecladoTextoNumerico(prazo, t(QStringLiteral("cs.f_prazo")), &dlg, 4);
    form->addRow(t(QStringLiteral("cs.f_prazo")), prazo);
    auto *ativo = new QCheckBox(t(QStringLiteral("cs.f_ativo")));
    ativo->setObjectName(QStringLiteral("ativo"));
    // A map without this key, as for a new supplier, starts ticked; otherwise the stored state is
    // shown.
    ativo->setChecked(!dados.contains(QStringLiteral("ativo")) || dados.value(QStringLiteral("ativo")).toBool());
    form->addRow(QString(), ativo);

    auto *botoes = new QHBoxLayout;
    auto *cancelar = new QPushButton(t(QStringLiteral("cs.cancelar")));
    auto *gravar = new QPushButton(t(QStringLiteral("cs.gravar")));
    gravar->setObjectName(QStringLiteral("primario"));
    botoes->addWidget(cancelar);
    botoes->addStretch();
    botoes->addWidget(gravar);
    v->addLayout(botoes);
    connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);

    // Filled by the save handler and read after exec(), since the handler cannot return a value
    // itself.
    int idGravado = 0;
    // gravarFornecedor
    connect(gravar, &QPushButton::clicked, &dlg, [&]() {
        // Starting from dados keeps the keys the form does not show, the id among them, so they
        // travel back to the database with the edited ones.
        QVariantMap m = dados;
        for (const auto &[chave, e] : std::as_const(edits))
            m.insert(chave, e->text());
        m.insert(QStringLiteral("ativo"), ativo->isChecked());
        // Text that is not a whole number is saved as 0: " 30 " gives 30, while "30 d" and an
        // empty field give 0.
        bool numero = false;
        const int p = prazo->text().trimmed().toInt(&numero);
        m.insert(QStringLiteral("prazo"), numero ? p : 0);
        const QVariantMap r = db ? db->fornecedorGravarQml(m) : QVariantMap();
        if (r.value(QStringLiteral("ok")).toBool()) {
            idGravado = r.value(QStringLiteral("id")).toInt();
            dlg.accept();
            return;
        }
        I18n::avisar(&dlg, dlg.windowTitle(), r.value(QStringLiteral("erro")).toString());
    });
    const bool gravado = dlg.exec() == QDialog::Accepted;
    // After a cancel the caller's variable is left untouched, so the return value has to be
    // checked before novoId is used.
    if (gravado && novoId)
        *novoId = idGravado;
    return gravado;
}

// The chooser is lent to the member before the refill, because recarregarFornecedores works on
// that member and does nothing while it is null. The list is read again after a cancel too: page 1
// for "CP", page 2 for the other types.
void ComprasStockWidget::editarDocumento(const QString &tipo)
{
    DocumentoCompraDialog dlg(this, tipo);
    // The new-supplier button refills this chooser while the editor is open.
    comboFornecedores = dlg.comboFornecedor();
    recarregarFornecedores(QString());
    dlg.exec();
    comboFornecedores = nullptr;
    carregarLista(tipo == QLatin1String("CP") ? 1 : 2);
}

// Entry 0 is a prompt with an empty uid and is made current first, so it remains the choice when
// uidSelecionar is empty or not among the suppliers read. Refilling without a uid therefore drops
// the earlier choice.
void ComprasStockWidget::recarregarFornecedores(const QString &uidSelecionar)
{
    QComboBox *cb = comboFornecedores;
    if (!cb || !db)
        return;
    cb->clear();
    cb->addItem(t(QStringLiteral("cs.escolher_fornecedor")), QString());
    cb->setCurrentIndex(0);
    const QVariantList lista = db->fornecedoresQml(QString(), false);
    for (const QVariant &v : lista) {
        const QVariantMap f = v.toMap();
        const QString uid = f.value(QStringLiteral("uid")).toString();
        cb->addItem(f.value(QStringLiteral("nome")).toString(), uid);
        // The item just added is the last one, hence count() - 1. The test for an empty uid keeps
        // a supplier without one from being picked when no selection was asked for.
        if (!uidSelecionar.isEmpty() && uid == uidSelecionar)
            cb->setCurrentIndex(cb->count() - 1);
    }
}

// An empty result is the sign of failure that verCompra relies on; a successful read cannot be
// empty, as the separators and labels are added whatever the fields hold. titulo is written only
// on success and erro only when the read answers without ok.
QString ComprasStockWidget::textoCompra(qlonglong id, QString *titulo, QString *erro)
{
    if (!db)
        return {};
    const QVariantMap d = db->compraDetalheQml(id);
    if (!d.value(QStringLiteral("ok")).toBool()) {
        if (erro)
            *erro = d.value(QStringLiteral("erro")).toString();
        return {};
    }
    // A missing key reads as an empty string, which is why the optional parts below can be tested
    // with isEmpty().
    auto s = [&](const char *k) { return d.value(QLatin1String(k)).toString(); };
    QString txt = s("ref") + QStringLiteral("  ·  ") + s("data") + QLatin1Char(' ') + s("hora") + QLatin1Char('\n');
    txt += s("fornecedor");
    if (!s("nif").isEmpty())
        txt += QStringLiteral("  NIF ") + s("nif");
    txt += QLatin1Char('\n') + t(QStringLiteral("cs.armazem")) + QStringLiteral(": ") + s("armazem");
    if (!s("referencia").isEmpty())
        txt += QLatin1Char('\n') + t(QStringLiteral("cs.referencia_curta")) + QStringLiteral(": ") + s("referencia");
    txt += QStringLiteral("\n\n");
    const QVariantList linhas = d.value(QStringLiteral("linhas")).toList();
    // Each article takes two lines: its name, then an indented line with quantity × unit cost, the
    // rate and the total. The amounts are those of the record; nothing is summed again here.
    for (const QVariant &v : linhas) {
        const QVariantMap l = v.toMap();
        txt += l.value(QStringLiteral("designacao")).toString() + QStringLiteral("\n   ")
            + textoQuantidade(l.value(QStringLiteral("quantidade")).toDouble()) + QStringLiteral(" × ")
            + textoCusto(l.value(QStringLiteral("custo_unit")).toDouble()) + QStringLiteral("  IVA ")
            + AppFiscal::fmtPercentagem(l.value(QStringLiteral("iva")).toDouble()) + QStringLiteral("  = ")
            + AppFiscal::fmtMoeda(l.value(QStringLiteral("total")).toDouble()) + QLatin1Char('\n');
    }
    txt += QLatin1Char('\n') + t(QStringLiteral("cs.total_sem_iva")) + QStringLiteral(": ")
        + AppFiscal::fmtMoeda(d.value(QStringLiteral("total_sem_iva")).toDouble()) + QLatin1Char('\n')
        + t(QStringLiteral("cs.total_iva")) + QStringLiteral(": ")
        + AppFiscal::fmtMoeda(d.value(QStringLiteral("total_iva")).toDouble()) + QLatin1Char('\n')
        + t(QStringLiteral("cs.total")) + QStringLiteral(": ") + AppFiscal::fmtMoeda(d.value(QStringLiteral("total")).toDouble());
    if (titulo)
        *titulo = s("ref");
    return txt;
}

// Without a database nothing opens at all. Otherwise an empty text leads to a notice, whose
// wording depends on whether erro was filled.
void ComprasStockWidget::verCompra(qlonglong id)
{
    QString titulo;
    QString erro;
    const QString txt = textoCompra(id, &titulo, &erro);
    if (!txt.isEmpty())
        mostrarInformacao(this, titulo, txt);
    else if (db)
        avisarDetalheIlegivel(this, t(QStringLiteral("cs.compras")), erro);
}

// Follows the same contract as textoCompra: empty means not shown, with erro telling a failed read
// from a missing document.
QString ComprasStockWidget::textoDocumentoArmazem(qlonglong id, QString *titulo, QString *erro)
{
    if (!db)
        return {};
    const QVariantMap d = db->movArmazemDetalheQml(id);
    if (!d.value(QStringLiteral("ok")).toBool()) {
        if (erro)
            *erro = d.value(QStringLiteral("erro")).toString();
        return {};
    }
    auto s = [&](const char *k) { return d.value(QLatin1String(k)).toString(); };
    // The translation key is put together from the stored type, so "TR" looks up cs.tipo_TR. A new
    // type needs a text under such a key, and the same goes for the reason codes further down.
    QString txt = t(QStringLiteral("cs.tipo_") + s("tipo")) + QStringLiteral("  ") + s("ref") + QStringLiteral("  ·  ")
        + s("data") + QLatin1Char(' ') + s("hora");
    txt += QLatin1Char('\n') + s("armazem");
    // Only a transfer has a second warehouse to name, so the arrow and the destination are left
    // out for the other types.
    if (s("tipo") == QLatin1String("TR"))
        txt += QStringLiteral("  →  ") + s("destino");
    if (!s("motivo").isEmpty())
        txt += QLatin1Char('\n') + t(QStringLiteral("cs.motivo")) + QStringLiteral(": ")
            + t(QStringLiteral("cs.motivo_") + s("motivo"));
    txt += QStringLiteral("\n\n");
    const QVariantList linhas = d.value(QStringLiteral("linhas")).toList();
    for (const QVariant &v : linhas) {
        const QVariantMap l = v.toMap();
        txt += textoQuantidade(l.value(QStringLiteral("quantidade")).toDouble()) + QStringLiteral("  ")
            + l.value(QStringLiteral("designacao")).toString() + QLatin1Char('\n');
    }
    if (!s("obs").isEmpty())
        txt += QLatin1Char('\n') + s("obs");
    if (titulo)
        *titulo = s("ref");
    return txt;
}

void ComprasStockWidget::verDocumentoArmazem(qlonglong id)
{
    QString titulo;
    QString erro;
    const QString txt = textoDocumentoArmazem(id, &titulo, &erro);
    if (!txt.isEmpty())
        mostrarInformacao(this, titulo, txt);
    else if (db)
        avisarDetalheIlegivel(this, t(QStringLiteral("cs.docarm")), erro);
}
