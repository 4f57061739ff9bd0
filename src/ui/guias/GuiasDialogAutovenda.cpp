/*
 * Runs the modal van-sales screen: load articles and issue the global document, watch the stock on
 * the van, and close the day by giving each remaining quantity a destination. One shared state
 * object holds the widgets, the load list and the last stock answer, and button, tab and
 * code-field signals call its methods. The load list feeds its table, while the stock and
 * close-day tables are rebuilt from the database. Issuing, closing the day, a finished
 * synchronisation and a change of tab each lead to a refresh, which also decides which actions are
 * enabled. The dialog and the state live for one call, so a synchronisation that ends later has to
 * check that the dialog is still there.
 */
#include "ui/guias/GuiasDialog.h"

#include "catalogo/ArtigoGestao.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sync/WebSyncClient.h"
#include "ui/CursorEspera.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/guias/EstiloGuias.h"
#include "ui/guias/PesquisarArtigos.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/layout/SemAjusteAoEncher.h"
#include "ui/teclados/Teclados.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using I18n::t;

namespace {

// One article of the load being prepared. Lines are merged by artigoId when added, so an article
// has one line; quantidade follows the row's field and may be zero, in which case the line stays
// on screen but is not issued.
struct LinhaCarga {
    int artigoId = 0;
    QString designacao;
    double quantidade = 0.0;
};

// Kept as a macro because neighbouring string literals, the colour macros among them, are joined
// at compile time and QStringLiteral accepts nothing but a literal.
#define CSS_TABS_AUTOVENDA \
    "QTabWidget::pane { border: 1px solid " COR_CINZA_700 "; border-radius: 6px; background: " COR_FUNDO_CAMPO "; top: -1px; }" \
    "QTabBar::tab { background: " COR_CINZA_800 "; color: " COR_CINZA_300 "; padding: 12px 20px; font-size: 14px;" \
    " border: 1px solid " COR_CINZA_700 "; border-bottom: none; border-top-left-radius: 6px;" \
    " border-top-right-radius: 6px; margin-right: 4px; }" \
    "QTabBar::tab:selected { background: " COR_FUNDO_CAMPO "; color: " COR_AMBAR "; font-weight: bold;" \
    " border-bottom: 2px solid " COR_AMBAR "; }" \
    "QTabBar::tab:hover:!selected { color: " COR_BRANCO "; background: " COR_CINZA_700 "; }"

// Everything one run of the screen shares with its handlers.
struct EcraAutovenda {
    // Not owned: the dialog sits on the stack of abrirAutovenda, and it also serves as parent of
    // the message boxes and context of the signal connections.
    QDialog *dlg = nullptr;
    DatabaseManager *db = nullptr;
    int operadorId = 0;
    QString operadorNome;
    // May be empty. In that case the synchronise button stays hidden and sincronizacao() returns
    // at once.
    GuiasDialog::Sincronizacao sincronizar;
    // The source of truth for the load table. The row widgets write into it by row index, so a
    // change in the number of lines calls for preencherLinhasCarga().
    QList<LinhaCarga> linhasCarga;
    // The last answer of autovendaStockQml. fecharDia() takes from it the reference shown in its
    // question, so it is as fresh as the last atualizar().
    QVariantMap estadoStock;
    QLabel *lblTitulo = nullptr;
    QLabel *lblEstado = nullptr;
    QPushButton *btnSincronizar = nullptr;
    QTabWidget *tabs = nullptr;
    // The item data is the warehouse id, which is what emitirGuiaGlobal() sends; the text is for
    // the operator.
    QComboBox *cbArmazemCarga = nullptr;
    QPushButton *btnAdicionarLinha = nullptr;
    QLineEdit *edCodigo = nullptr;
    QTableWidget *tblCarga = nullptr;
    QPushButton *btnEmitir = nullptr;
    QTableWidget *tblStock = nullptr;
    // Holds the close-day input in its cell widgets alone, with no list behind it: column 0
    // carries the article id in Qt::UserRole, column 2 the quantity field and column 3 the
    // destination.
    QTableWidget *tblFecho = nullptr;
    QPushButton *btnFecharDia = nullptr;

    void atualizar();
    void preencherLinhasCarga();
    void lerCodigoCarga();
    void adicionarArtigosCarga();
    void emitirGuiaGlobal();
    void fecharDia();
    void sincronizacao();
    void somar(int artigoId, const QString &designacao, double q);
};

// Makes a right-aligned cell that belongs to the table once setItem takes it. Without a colour the
// text keeps the one from the style sheet.
QTableWidgetItem *numero(double v, const char *cor = nullptr)
{
    auto *it = new QTableWidgetItem(formatarQuantidade(v));
    it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (cor)
        it->setForeground(QColor(QString::fromLatin1(cor)));
    return it;
}

// Rereads the state and stock from the database, then rebuilds everything but the load lines. It
// works in three steps: save what the operator entered, set the labels and buttons, and refill the
// combo and the tables with the saved input put back. The order matters because the refill
// destroys the widgets that hold the input.
void EcraAutovenda::atualizar()
{
    // In the close-day table a quantity the operator changed survives the
    // refresh while its article is still offered (the others take the new
    // quantity on the van), and so do the destinations and the chosen load
    // warehouse.
    struct Escolha {
        // True once the quantity was typed or set by the operator. Such a text is put back as it
        // was, while an untouched field shows the new available quantity: with 10 on the van and 2
        // sold since, an untouched 10 becomes 8, but a typed 4 stays 4.
        bool editada = false;
        QString quantidade;
        QString destino;
    };
    // Keyed by article id and not by row, since articles may appear, vanish or move between two
    // refreshes.
    QHash<int, Escolha> digitado;
    for (int r = 0; r < tblFecho->rowCount(); ++r) {
        auto *ed = qobject_cast<QLineEdit *>(tblFecho->cellWidget(r, 2));
        auto *cb = qobject_cast<QComboBox *>(tblFecho->cellWidget(r, 3));
        if (ed && cb && tblFecho->item(r, 0))
            digitado.insert(tblFecho->item(r, 0)->data(Qt::UserRole).toInt(),
                            {ed->property("editada").toBool(), ed->text(), cb->currentData().toString()});
    }
    // An invalid QVariant marks the first run, when the combo is still empty, and leaves the main
    // warehouse selected further down.
    const QVariant cargaEscolhida = cbArmazemCarga->count() > 0 ? cbArmazemCarga->currentData() : QVariant();

    const QVariantMap estado = db->autovendaEstadoQml();
    const QString nome = estado.value(QStringLiteral("armazemNome")).toString();
    lblTitulo->setText(QStringLiteral("🚚 ") + estado.value(QStringLiteral("matricula")).toString() +
                       (nome.isEmpty() ? QString() : QStringLiteral(" · ") + nome));
    estadoStock = db->autovendaStockQml();
    const QString ref = estadoStock.value(QStringLiteral("ref")).toString();
    const QString erro = estadoStock.value(QStringLiteral("erro")).toString();
    const bool armazem = estado.value(QStringLiteral("armazemId")).toInt() > 0;
    // The first case that applies wins: no van warehouse, then an error from the stock query, then
    // no current document, and last the green line with its reference. An error therefore hides
    // the hint about a missing document.
    const char *estiloAviso = "color: " COR_LARANJA "; font-size: 12px;";
    if (!armazem) {
        lblEstado->setStyleSheet(QString::fromLatin1(estiloAviso));
        lblEstado->setText(t(QStringLiteral("gestao.config_interface_av_armazem_falta")));
    } else if (!erro.isEmpty()) {
        lblEstado->setStyleSheet(QStringLiteral("color: " COR_VERMELHO_CLARO "; font-size: 12px;"));
        lblEstado->setText(erro);
    } else if (ref.isEmpty()) {
        lblEstado->setStyleSheet(QString::fromLatin1(estiloAviso));
        lblEstado->setText(t(QStringLiteral("gestao.config_interface_av_gt_falta")));
    } else {
        lblEstado->setStyleSheet(QStringLiteral("color: " COR_VERDE "; font-size: 12px;"));
        lblEstado->setText(t(QStringLiteral("gestao.config_interface_av_gt_ok"),
                             {{QStringLiteral("ref"), estadoStock.value(QStringLiteral("refTexto")).toString()}}));
    }
    // Issuing needs a van warehouse and an error-free stock answer, but no current document.
    // Closing the day does need one, as its reference is what gets closed. The synchronise button
    // is offered just while the warehouse is missing, so it disappears after a run that brings it.
    btnEmitir->setEnabled(armazem && erro.isEmpty());
    btnSincronizar->setVisible(bool(sincronizar) && !armazem);
    btnFecharDia->setEnabled(!ref.isEmpty() && erro.isEmpty());

    cbArmazemCarga->clear();
    const QVariantList armazens = db->autovendaArmazensCargaQml();
    for (const QVariant &v : armazens) {
        const QVariantMap a = v.toMap();
        cbArmazemCarga->addItem(a.value(QStringLiteral("nome")).toString(), a.value(QStringLiteral("id")).toInt());
        // Preselects the main warehouse, the last one flagged if there are several. The operator's
        // earlier choice is applied after the loop and so takes precedence when it is still
        // listed.
        if (a.value(QStringLiteral("principal")).toBool())
            cbArmazemCarga->setCurrentIndex(cbArmazemCarga->count() - 1);
    }
    if (cargaEscolhida.isValid()) {
        if (const int i = cbArmazemCarga->findData(cargaEscolhida); i >= 0)
            cbArmazemCarga->setCurrentIndex(i);
    }

    const QVariantList linhas = estadoStock.value(QStringLiteral("linhas")).toList();
    // Both guards live to the end of the method, so they span the filling of the rows as well as
    // the column width set last.
    const SemAjusteAoEncher pausaStock(tblStock);
    const SemAjusteAoEncher pausaFecho(tblFecho);
    tblStock->setRowCount(int(linhas.size()));
    // Dropping all rows also deletes their cell widgets, so the close-day rows start afresh; this
    // is why the input was saved at the top.
    tblFecho->setRowCount(0);
    int larguraDestino = 0;
    for (int i = 0; i < linhas.size(); ++i) {
        const QVariantMap l = linhas.at(i).toMap();
        const QString designacao = l.value(QStringLiteral("designacao")).toString();
        const double disponivel = l.value(QStringLiteral("disponivel")).toDouble();
        const int artigoId = l.value(QStringLiteral("artigo_id")).toInt();
        tblStock->setItem(i, 0, new QTableWidgetItem(designacao));
        tblStock->setItem(i, 1, numero(l.value(QStringLiteral("carregado")).toDouble()));
        tblStock->setItem(i, 2, numero(l.value(QStringLiteral("vendido")).toDouble()));
        tblStock->setItem(i, 3, numero(disponivel, disponivel <= 0 ? COR_VERMELHO_CLARO : COR_VERDE));
        // Sold-out lines and lines without a valid article id appear in the stock table but cannot
        // be returned or discarded. The two tables therefore number their rows differently: with
        // 5, 0 and 2 available, the third line is stock row 2 but close-day row 1.
        if (disponivel <= 0 || artigoId < 1)
            continue;
        const int r = tblFecho->rowCount();
        tblFecho->insertRow(r);
        auto *it = new QTableWidgetItem(designacao);
        it->setData(Qt::UserRole, artigoId);
        tblFecho->setItem(r, 0, it);
        tblFecho->setItem(r, 1, numero(disponivel));
        auto *ed = new QLineEdit(formatarQuantidade(disponivel));
        ed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        instalarTecladoNumerico(ed, t(QStringLiteral("guia.col_qtd")) + QStringLiteral(" — ") + designacao, dlg, true, 3,
                                false);
        tblFecho->setCellWidget(r, 2, ed);
        auto *cb = new QComboBox;
        cb->addItem(QStringLiteral("↩ ") + t(QStringLiteral("autovenda.retorna")), QStringLiteral("retorno"));
        cb->addItem(QStringLiteral("🗑 ") + t(QStringLiteral("autovenda.desperdicio")), QStringLiteral("desperdicio"));
        // Restored before textChanged is connected below, so setText does not set the flag by
        // itself. It has to be carried over by hand, or the next refresh would replace the
        // operator's quantity.
        if (const auto d = digitado.constFind(artigoId); d != digitado.cend()) {
            if (d->editada) {
                ed->setText(d->quantidade);
                ed->setProperty("editada", true);
            }
            // Looked up by the stored key, not by the translated label. A key that is not found
            // leaves the first choice, the return.
            if (const int j = cb->findData(d->destino); j >= 0)
                cb->setCurrentIndex(j);
        }
        // Typed or set by the keypad: from now on the operator's own.
        QObject::connect(ed, &QLineEdit::textChanged, ed, [ed] { ed->setProperty("editada", true); });
        tblFecho->setCellWidget(r, 3, cb);
        // The style's hint leaves out the arrow's padding: the widest choice must
        // fit beside it. Every row offers the same choices, so one measure serves.
        if (larguraDestino == 0) {
            cb->ensurePolished();
            larguraDestino = cb->sizeHint().width() + 24;
        }
    }
    // Zero means that no row was built, and the column keeps its width. The width sticks because
    // abrirAutovenda() makes this column fixed.
    if (larguraDestino > 0)
        tblFecho->setColumnWidth(3, larguraDestino);
}

// Rebuilds the load table from linhasCarga, one row for each entry in the same order. The handlers
// below capture the row index, so they hold good just as long as list and table match; code that
// adds or removes lines has to come back here.
void EcraAutovenda::preencherLinhasCarga()
{
    const SemAjusteAoEncher pausa(tblCarga);
    tblCarga->setRowCount(int(linhasCarga.size()));
    for (int i = 0; i < linhasCarga.size(); ++i) {
        const LinhaCarga &l = linhasCarga.at(i);
        tblCarga->setItem(i, 0, new QTableWidgetItem(l.designacao));
        auto *ed = new QLineEdit(formatarQuantidade(l.quantidade));
        ed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        instalarTecladoNumerico(ed, t(QStringLiteral("guia.col_qtd")) + QStringLiteral(" — ") + l.designacao, dlg, true,
                                3, false);
        // Connected after the field has received its text, so building a row does not write the
        // formatted quantity back into the list.
        QObject::connect(ed, &QLineEdit::textChanged, dlg, [this, i](const QString &texto) {
            // Between a removal and the deferred rebuild the old rows are still on screen, and the
            // last one's index is already past the end of the list.
            if (i < linhasCarga.size())
                linhasCarga[i].quantidade = lerQuantidade(texto);
        });
        tblCarga->setCellWidget(i, 1, ed);
        auto *x = new QPushButton(QStringLiteral("✕"));
        x->setObjectName(QStringLiteral("linhaX"));
        // These buttons are created after abrirAutovenda() has gone over the dialog's buttons, so
        // each one turns auto-default off itself; otherwise Enter could trigger a removal.
        x->setAutoDefault(false);
        QObject::connect(x, &QPushButton::clicked, dlg, [this, i]() {
            if (i < linhasCarga.size())
                linhasCarga.removeAt(i);
            // Not from inside the clicked button's own handler: it is rebuilt.
            QTimer::singleShot(0, dlg, [this]() { preencherLinhasCarga(); });
        });
        tblCarga->setCellWidget(i, 2, x);
    }
}

// Adds to the existing line of the article or appends a new one: article 7 with 2, then 3 more,
// gives one line of 5. The name from the first addition is kept. The table is left alone, so
// callers refresh it once after their last addition.
void EcraAutovenda::somar(int artigoId, const QString &designacao, double q)
{
    bool achou = false;
    for (LinhaCarga &l : linhasCarga) {
        if (l.artigoId == artigoId) {
            l.quantidade += q;
            achou = true;
        }
    }
    if (!achou)
        linhasCarga.append({artigoId, designacao, q});
}

// Handles one scanned or typed code: look the article up, ask for the quantity, merge it into the
// load. An empty code, an unknown one, a cancelled keypad or a quantity that is not positive
// leaves the load unchanged.
void EcraAutovenda::lerCodigoCarga()
{
    const QString codigo = edCodigo->text().trimmed();
    // Cleared before the lookup, so that the next code starts in an empty field whatever becomes
    // of this one.
    edCodigo->clear();
    if (codigo.isEmpty())
        return;
    const QVariantMap r = db->stockArtigoPorCodigoQml(codigo);
    if (!r.value(QStringLiteral("encontrado")).toBool()) {
        I18n::avisar(dlg, t(QStringLiteral("comanda.codigo_nao_encontrado_titulo")),
                     t(QStringLiteral("autovenda.codigo_nao_encontrado"), {{QStringLiteral("codigo"), codigo}}));
        return;
    }
    // A code can stand for several units, and the quantity typed is multiplied by that number: a
    // code worth 6 with 2 typed adds 12. A missing, zero or negative factor counts as 1.
    const double fator = r.value(QStringLiteral("quantidade")).toDouble() > 0 ? r.value(QStringLiteral("quantidade")).toDouble() : 1.0;
    const QString designacao = r.value(QStringLiteral("designacao")).toString();
    QString titulo = t(QStringLiteral("guia.col_qtd")) + QStringLiteral(" — ") + designacao;
    if (fator != 1.0)
        titulo += QStringLiteral("  (× ") + formatarQuantidade(fator) + QLatin1Char(')');
    // Never shown; it just receives the value that the keypad hands back.
    QLineEdit campo;
    if (!abrirTecladoNumerico(&campo, titulo, dlg, true, true, 3, false))
        return;
    const double q = lerQuantidade(campo.text()) * fator;
    if (q <= 0)
        return;
    somar(r.value(QStringLiteral("id")).toInt(), designacao, q);
    preencherLinhasCarga();
    // Puts the cursor back in the code field, ready for the next scan.
    edCodigo->setFocus();
}

// Each chosen article goes in with quantity 1, to be corrected in its row. One that is already in
// the load gains 1 instead of getting a second line.
void EcraAutovenda::adicionarArtigosCarga()
{
    const QList<ArtigoGestao> escolhidos = dialogoPesquisarArtigos(dlg, db);
    for (const ArtigoGestao &a : escolhidos)
        somar(a.id, a.designacao, 1.0);
    preencherLinhasCarga();
}

// Issues the load as one document: filter the lines, ask for confirmation, issue, tell the
// outcome, offer printing, and start an empty load. Every way out before the success message
// leaves linhasCarga untouched, so the operator can correct it and try again.
void EcraAutovenda::emitirGuiaGlobal()
{
    QVariantList pedido;
    for (const LinhaCarga &l : std::as_const(linhasCarga)) {
        // Lines at zero are left out, not refused: quantities 3 and 0 send one line. If nothing
        // remains, the check below catches it together with an empty list.
        if (l.quantidade > 0)
            pedido << QVariantMap{{QStringLiteral("artigo_id"), l.artigoId}, {QStringLiteral("quantidade"), l.quantidade}};
    }
    const QString titulo = dlg->windowTitle();
    if (pedido.isEmpty()) {
        I18n::avisar(dlg, titulo, t(QStringLiteral("guia.erro_linhas")));
        return;
    }
    if (!I18n::perguntarSimNao(dlg, titulo,
                               t(QStringLiteral("autovenda.confirmar_emitir"),
                                 {{QStringLiteral("matricula"), db->autovendaMatricula()}}),
                               false))
        return;
    // Zero is sent when no load warehouse is on offer.
    const int carga = cbArmazemCarga->count() > 0 ? cbArmazemCarga->currentData().toInt() : 0;
    // The wait cursor covers just the database call, whose answer comes back through the lambda;
    // the message boxes open after it has ended.
    const QVariantMap r =
        CursorEspera::durante([&] { return db->autovendaEmitirGuiaGlobalQml(pedido, carga, operadorId); });
    if (!r.value(QStringLiteral("ok")).toBool()) {
        caixaMensagemSimples(dlg, QMessageBox::Critical, titulo, r.value(QStringLiteral("erro")).toString());
        return;
    }
    const QString ref = r.value(QStringLiteral("ref")).toString();
    QString texto = t(QStringLiteral("guia.emitida"), {{QStringLiteral("ref"), ref}});
    // Issuing and communicating are separate outcomes. When a communication was tried and failed,
    // the document still counts as issued: the text gives both facts, the icon turns to a warning,
    // and printing and clearing go ahead.
    const bool tentada = r.value(QStringLiteral("atTentada")).toBool();
    const bool atOk = r.value(QStringLiteral("atOk")).toBool();
    if (tentada) {
        texto += QStringLiteral("\n\n");
        texto += atOk ? t(QStringLiteral("guia.comunicada_ok"), {{QStringLiteral("cod"), r.value(QStringLiteral("atCodigo")).toString()}})
                      : t(QStringLiteral("guia.at_falhou"), {{QStringLiteral("msg"), r.value(QStringLiteral("atMsg")).toString()}});
    }
    caixaMensagemSimples(dlg, tentada && !atOk ? QMessageBox::Warning : QMessageBox::Information, ref, texto);
    GuiasDialog::imprimirGuia(dlg, db, r.value(QStringLiteral("id")).toLongLong());
    // atualizar() does not touch the load table, so the emptied list needs its own refill before
    // the new stock is read.
    linhasCarga.clear();
    preencherLinhasCarga();
    atualizar();
}

// Closes the day from what the close-day table shows: rows with a positive quantity become the
// request, and after confirmation the database does the close. An empty request is not turned back
// here, since a van with nothing left has no rows at all.
void EcraAutovenda::fecharDia()
{
    QVariantList pedido;
    for (int r = 0; r < tblFecho->rowCount(); ++r) {
        auto *ed = qobject_cast<QLineEdit *>(tblFecho->cellWidget(r, 2));
        if (!ed)
            continue;
        const double q = lerQuantidade(ed->text());
        auto *cb = qobject_cast<QComboBox *>(tblFecho->cellWidget(r, 3));
        if (!cb || q <= 0)
            continue;
        // Sends the destination's key, retorno or desperdicio, so the request does not depend on
        // the interface language.
        pedido << QVariantMap{{QStringLiteral("artigo_id"), tblFecho->item(r, 0)->data(Qt::UserRole).toInt()},
                              {QStringLiteral("quantidade"), q},
                              {QStringLiteral("destino"), cb->currentData().toString()}};
    }
    const QString titulo = dlg->windowTitle();
    if (!I18n::perguntarSimNao(dlg, titulo,
                               t(QStringLiteral("autovenda.confirmar_fecho"),
                                 {{QStringLiteral("ref"), estadoStock.value(QStringLiteral("ref")).toString()}}),
                               false))
        return;
    const QVariantMap r = db->autovendaFecharDiaQml(pedido, operadorId, operadorNome);
    if (!r.value(QStringLiteral("ok")).toBool()) {
        caixaMensagemSimples(dlg, QMessageBox::Critical, titulo, r.value(QStringLiteral("erro")).toString());
        return;
    }
    // The second text is appended when there is one, so a single printout and the message on
    // screen carry both.
    QString texto = r.value(QStringLiteral("texto")).toString();
    if (const QString quebra = r.value(QStringLiteral("textoQuebra")).toString(); !quebra.isEmpty())
        texto += QStringLiteral("\n\n") + quebra;
    // Printing comes after the close has succeeded, so a printing error does not stop the flow.
    // Having no printer passes without remark, another failure is added to the message, and the
    // text itself is shown in either case.
    const QVariantMap p = db->imprimirTextoPorDefeitoQml(texto);
    QString msg = t(QStringLiteral("autovenda.fecho_ok"), {{QStringLiteral("ref"), r.value(QStringLiteral("ref")).toString()}});
    if (!p.value(QStringLiteral("ok")).toBool() && !p.value(QStringLiteral("sem_impressora")).toBool())
        msg += QStringLiteral("\n\n") +
               t(QStringLiteral("clientes.erro_impressao"), {{QStringLiteral("erro"), p.value(QStringLiteral("erro")).toString()}});
    caixaMensagemSimples(dlg, QMessageBox::Information, t(QStringLiteral("autovenda.fechar_dia")),
                         msg + QStringLiteral("\n\n") + texto);
    atualizar();
    // Going back to the first tab fires currentChanged, which refreshes once more.
    tabs->setCurrentIndex(0);
}

// Starts a run and returns while it goes on. The button stays disabled until the callback, so a
// second run cannot be started from it in the meantime.
void EcraAutovenda::sincronizacao()
{
    if (!sincronizar)
        return;
    btnSincronizar->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The operator may close the screen before the run ends. The state object goes with the
    // dialog, so this pointer, and not this, tells whether members may still be touched.
    QPointer<QDialog> vivo(dlg);
    sincronizar([this, vivo](bool ok, const QString &mensagem) {
        // Comes before the check on the dialog, because the override cursor belongs to the whole
        // application and would otherwise stay on after the screen is closed.
        QApplication::restoreOverrideCursor();
        if (!vivo)
            return;
        btnSincronizar->setEnabled(true);
        // Refreshes after a failed run too, before any message opens, so the screen behind the box
        // shows the current state.
        atualizar();
        const QString titulo = dlg->windowTitle();
        if (!ok) {
            caixaMensagemSimples(dlg, QMessageBox::Warning, titulo, mensagem);
            return;
        }
        // A run can succeed and still bring no warehouse for this van; without this message the
        // operator would see nothing but the unchanged hint.
        if (db->autovendaEstadoQml().value(QStringLiteral("armazemId")).toInt() <= 0)
            caixaMensagemSimples(dlg, QMessageBox::Warning, titulo,
                                 t(QStringLiteral("autovenda.armazem_central_falhou"),
                                   {{QStringLiteral("matricula"), db->autovendaMatricula()}}));
    });
}

// Builds a read-only table whose input, where there is any, goes through cell widgets. The first
// column takes the spare width and the others fit their contents. A row height of 0 keeps the
// style's own, while the tables with fields and buttons ask for a taller one.
QTableWidget *tabela(QWidget *pai, const QStringList &cabecalhos, int altura)
{
    auto *tbl = new QTableWidget(pai);
    tbl->setColumnCount(int(cabecalhos.size()));
    tbl->setHorizontalHeaderLabels(cabecalhos);
    tbl->verticalHeader()->hide();
    if (altura > 0)
        tbl->verticalHeader()->setDefaultSectionSize(altura);
    tbl->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the line above, which sets the mode of all columns and would undo this one.
    tbl->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tbl->setSelectionMode(QAbstractItemView::NoSelection);
    tbl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return tbl;
}

} // namespace

// Without a client the result is an empty function, which tests false and so keeps the button
// hidden. Otherwise the lambda holds the bare pointer and does not extend the client's life.
GuiasDialog::Sincronizacao GuiasDialog::sincronizacaoDe(WebSyncClient *cliente)
{
    if (!cliente)
        return {};
    return [cliente](const Concluido &concluido) { cliente->sincronizar(concluido); };
}

// Builds the screen, connects it, fills it and blocks until it is closed. Widgets come first and
// signals last, as the handlers expect the widgets they use to exist.
void GuiasDialog::abrirAutovenda(QWidget *pai, DatabaseManager *db, int operadorId, const QString &operadorNome,
                                 const Sincronizacao &sincronizar)
{
    QDialog dlg(pai);
    // Owned by this call. The handlers take the bare pointer and run while exec() is going.
    auto e = std::make_shared<EcraAutovenda>();
    e->dlg = &dlg;
    e->db = db;
    e->operadorId = operadorId;
    e->operadorNome = operadorNome;
    e->sincronizar = sincronizar;
    dlg.setObjectName(QStringLiteral("autovenda"));
    dlg.setWindowTitle(QStringLiteral("🚚 ") + t(QStringLiteral("autovenda.titulo")));
    dlg.resize(900, 680);
    dlg.setStyleSheet(QStringLiteral(CSS_GUIAS));
    auto *lay = new QVBoxLayout(&dlg);
    e->lblTitulo = new QLabel(&dlg);
    e->lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    // Plate and warehouse name come from the database; as plain text, characters such as < appear
    // as they are and are not read as markup.
    e->lblTitulo->setTextFormat(Qt::PlainText);
    e->lblTitulo->setWordWrap(true);
    e->lblTitulo->setStyleSheet(QStringLiteral("color: " COR_CINZA_100 "; font-size: 14px; font-weight: bold;"));
    lay->addWidget(e->lblTitulo);
    e->lblEstado = new QLabel(&dlg);
    e->lblEstado->setObjectName(QStringLiteral("lblEstado"));
    e->lblEstado->setTextFormat(Qt::PlainText);
    e->lblEstado->setWordWrap(true);
    lay->addWidget(e->lblEstado);
    auto *linhaSync = new QHBoxLayout;
    e->btnSincronizar = new QPushButton(QStringLiteral("☁ ") + t(QStringLiteral("header.sincronizar_agora")), &dlg);
    e->btnSincronizar->setObjectName(QStringLiteral("compacto"));
    e->btnSincronizar->setProperty("acao", QStringLiteral("sincronizar"));
    // Hidden until atualizar() has found out whether a warehouse is missing.
    e->btnSincronizar->hide();
    linhaSync->addWidget(e->btnSincronizar);
    linhaSync->addStretch();
    lay->addLayout(linhaSync);

    e->tabs = new QTabWidget(&dlg);
    e->tabs->setStyleSheet(QStringLiteral(CSS_TABS_AUTOVENDA));
    auto *pagCarga = new QWidget;
    auto *layCarga = new QVBoxLayout(pagCarga);
    auto *linhaArm = new QHBoxLayout;
    linhaArm->addWidget(new QLabel(t(QStringLiteral("autovenda.armazem_carga")), pagCarga));
    e->cbArmazemCarga = new QComboBox(pagCarga);
    e->cbArmazemCarga->setObjectName(QStringLiteral("cbArmazemCarga"));
    linhaArm->addWidget(e->cbArmazemCarga, 1);
    e->btnAdicionarLinha = new QPushButton(t(QStringLiteral("guia.adicionar_linha")), pagCarga);
    e->btnAdicionarLinha->setObjectName(QStringLiteral("compacto"));
    e->btnAdicionarLinha->setProperty("acao", QStringLiteral("adicionar"));
    linhaArm->addWidget(e->btnAdicionarLinha);
    layCarga->addLayout(linhaArm);
    e->edCodigo = new QLineEdit(pagCarga);
    e->edCodigo->setObjectName(QStringLiteral("edCodigo"));
    e->edCodigo->setPlaceholderText(QStringLiteral("🔍 ") + t(QStringLiteral("autovenda.ler_codigo")));
    e->edCodigo->setClearButtonEnabled(true);
    // The on-screen keyboard's callback emits returnPressed, so a code entered there takes the
    // same path as one ended with Enter: lerCodigoCarga().
    instalarTecladoAlfanumerico(e->edCodigo, t(QStringLiteral("autovenda.ler_codigo")), pagCarga, 0,
                                [c = e->edCodigo] { emit c->returnPressed(); });
    layCarga->addWidget(e->edCodigo);
    e->tblCarga = tabela(pagCarga, {t(QStringLiteral("autovenda.col_artigo")), t(QStringLiteral("guia.col_qtd")), QString()}, 48);
    e->tblCarga->setObjectName(QStringLiteral("tblCarga"));
    layCarga->addWidget(e->tblCarga, 1);
    e->btnEmitir = new QPushButton(t(QStringLiteral("autovenda.emitir")), pagCarga);
    e->btnEmitir->setObjectName(QStringLiteral("primario"));
    e->btnEmitir->setProperty("acao", QStringLiteral("emitir"));
    layCarga->addWidget(e->btnEmitir);
    e->tabs->addTab(pagCarga, t(QStringLiteral("autovenda.gerar_guia")));

    e->tblStock = tabela(&dlg, {t(QStringLiteral("autovenda.col_artigo")), t(QStringLiteral("autovenda.col_carregado")),
                                t(QStringLiteral("autovenda.col_vendido")), t(QStringLiteral("autovenda.col_disponivel"))},
                         0);
    e->tblStock->setObjectName(QStringLiteral("tblStock"));
    e->tabs->addTab(e->tblStock, t(QStringLiteral("autovenda.stock")));

    auto *pagFecho = new QWidget;
    auto *layFecho = new QVBoxLayout(pagFecho);
    auto *explica = new QLabel(t(QStringLiteral("autovenda.fecho_explica")), pagFecho);
    explica->setWordWrap(true);
    explica->setStyleSheet(QStringLiteral(CSS_GUIAS_NOTA));
    layFecho->addWidget(explica);
    e->tblFecho = tabela(pagFecho, {t(QStringLiteral("autovenda.col_artigo")), t(QStringLiteral("autovenda.col_disponivel")),
                                    t(QStringLiteral("guia.col_qtd")), t(QStringLiteral("autovenda.destino"))},
                         48);
    e->tblFecho->setObjectName(QStringLiteral("tblFecho"));
    // The helper lets this column fit its contents, and in that mode a width set by hand has no
    // effect; atualizar() sets one from the combo's measure.
    e->tblFecho->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Fixed);
    layFecho->addWidget(e->tblFecho, 1);
    e->btnFecharDia = new QPushButton(t(QStringLiteral("autovenda.fechar_dia")), pagFecho);
    e->btnFecharDia->setObjectName(QStringLiteral("primario"));
    e->btnFecharDia->setProperty("acao", QStringLiteral("fecharDia"));
    layFecho->addWidget(e->btnFecharDia);
    e->tabs->addTab(pagFecho, t(QStringLiteral("autovenda.fechar_dia")));
    lay->addWidget(e->tabs, 1);

    auto *fundo = new QHBoxLayout;
    fundo->addStretch();
    auto *fechar = new QPushButton(t(QStringLiteral("comum.fechar")), &dlg);
    fundo->addWidget(fechar);
    lay->addLayout(fundo);
    // Enter in the code field must read the code and not press a button as well. The loop has to
    // run after the last button above is created.
    for (QPushButton *b : dlg.findChildren<QPushButton *>())
        b->setAutoDefault(false);

    EcraAutovenda *s = e.get();
    QObject::connect(fechar, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(e->btnSincronizar, &QPushButton::clicked, &dlg, [s]() { s->sincronizacao(); });
    QObject::connect(e->edCodigo, &QLineEdit::returnPressed, &dlg, [s]() { s->lerCodigoCarga(); });
    QObject::connect(e->btnAdicionarLinha, &QPushButton::clicked, &dlg, [s]() { s->adicionarArtigosCarga(); });
    QObject::connect(e->btnEmitir, &QPushButton::clicked, &dlg, [s]() { s->emitirGuiaGlobal(); });
    QObject::connect(e->btnFecharDia, &QPushButton::clicked, &dlg, [s]() { s->fecharDia(); });
    // Connected after the tabs are added, because adding the first one already emits
    // currentChanged. From here on each change of tab rereads the stock.
    QObject::connect(e->tabs, &QTabWidget::currentChanged, &dlg, [s]() { s->atualizar(); });

    e->atualizar();
    dlg.exec();
    // A run still going finds the dialog gone and only restores the cursor.
}
