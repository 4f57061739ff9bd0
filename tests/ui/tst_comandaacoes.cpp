/*
 * Drives the order screen, ComandaWidget, against a seeded test database and checks what the
 * cashier sees, what stays on the order and what reaches the database. A test builds an Ecra,
 * whose optional callback prepares the database, opens a table with carregarMesa, then either sets
 * the screen's itens directly or clicks its buttons and tiles. The dialogs block the call that
 * opens them, so a Dialogos has to exist beforehand: its actions answer the dialogs in turn,
 * botoes holds the answers to message boxes, and caixas keeps their titles and texts for the
 * checks. The signing key is shared by the whole run, while the printer chooser is global and is
 * reset after each test.
 */
#include "ComandaTeste.h"
#include "FiscalTeste.h"

#include "../devices/ImpressoraFalsa.h"
#include "../pagamento/ApoioRecibo.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "guias/Guia.h"
#include "ui/impressao/EscolhaImpressora.h"

#include "catalogo/BarcodeArtigo.h"
#include "comanda/ItemComandaJson.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "sala/ContaAberta.h"
#include "ui/PaginaIndisponivel.h"
#include "ui/tabelas/TabelasWidget.h"
#include "catalogo/ArtigoGestao.h"

// More of the shop: a deactivated article 6 Velho holding the code "VELHO",
// a pack code "P6" of Bica (6 for 4.50), a family 8 Vinhos (no colour) with 7 Tinto.
namespace {

// Passed to Ecra as its preparation callback. QVERIFY returns only from the function it stands in,
// so a failed insert here marks the test as failed but does not stop the caller.
void maisLoja(BdTeste &t)
{
    // Tinto names family 8 before the next statement creates it, so these inserts rely on the
    // family not being checked at once. The last column marks Velho as deactivated (1) and Tinto
    // as active (0).
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, familia, uid, desactivo) VALUES "
                   "(6, 'F6', 'Velho', 1.00, 1, 'uf', 1), (7, 'G7', 'Tinto', 9.00, 8, 'ug', 0)"));
    QVERIFY(t.exec("INSERT INTO familias (id, nome, cor_hex) VALUES (8, 'Vinhos', '')"));
    // Codes hang on the article's uid, not its id: 'ub' is Bica from the base data and 'uf' is the
    // Velho added above. The 4.50 is for the whole pack, not for one unit.
    QVERIFY(t.exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, preco_override, uid) VALUES "
                   "('ub', 'P6', 6, 4.50, 'b1'), ('uf', 'VELHO', 1, NULL, 'b2')"));
}

// Renders the audit rows of one type as text, columns split by | and rows by ;, in the order they
// were written. In SQL a NULL column makes the whole joined row NULL and group_concat skips it, so
// a row with an empty column would be missing from the result. The type is pasted into the
// statement, so pass plain constants.
QString auditoria(BdTeste &t, const QString &tipo)
{
    return t.valor(QStringLiteral("SELECT group_concat(entidade || '|' || entidade_id || '|' || valor_anterior || '|' "
                                  "|| valor_novo || '|' || detalhe, ';') FROM (SELECT * FROM log_auditoria WHERE tipo = '%1' "
                                  "ORDER BY id)").arg(tipo)).toString();
}

// Keeps the buttons that carry an "indice" property, which leaves out others such as cancel.
// Callers address the options by position in this list, which follows the order of the dialog's
// children.
QList<QPushButton *> opcoesDe(QDialog *d)
{
    QList<QPushButton *> r;
    const auto bs = d->findChildren<QPushButton *>();
    for (QPushButton *b : bs)
        if (b->property("indice").isValid())
            r << b;
    return r;
}

// Finds the tile whose property prop equals id and returns the button inside it, or nullptr when
// the current page shows no such tile. Tests use the nullptr result to assert absence, so a wrong
// property name would make such a check pass for nothing.
QPushButton *tileDe(ComandaWidget *c, const char *prop, int id)
{
    // New tiles are shown, and old ones deleted, from the event loop.
    QCoreApplication::processEvents();
    // processEvents does not necessarily carry out deleteLater calls made at the current loop
    // level. Without this explicit send, findChildren could still return tiles of the level just
    // left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto tiles = c->findChildren<QWidget *>(QStringLiteral("tile"));
    // isVisibleTo asks about visibility within the screen, so tiles on the hidden page of the
    // stack are left out even though they exist. The isNull test matters because a missing
    // property converts to 0 and would otherwise match id 0.
    for (QWidget *t : tiles)
        if (t->property(prop).toInt() == id && t->isVisibleTo(c) && !t->property(prop).isNull())
            return t->findChild<QPushButton *>(QStringLiteral("botaoTile"));
    return nullptr;
}

// Sends one mouse event straight to the widget, so a press can be held while the test waits, which
// a ready-made click does not allow. The local position stays at the widget's centre; only the
// global one varies, so movement has to be measured on global coordinates.
void rato(QWidget *w, QEvent::Type tipo, const QPoint &global)
{
    // A move reports no button of its own but the left one as held, and a release reports the left
    // button with none held any more, as real events do.
    QMouseEvent ev(tipo, QPointF(w->rect().center()), QPointF(global), tipo == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                   tipo == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}

} // namespace

// Qt Test runs the private slots as tests in declared order, except the init and cleanup slots,
// which it picks by name. A slot ending in _data fills the table for its namesake, which then runs
// once per row, with cleanup after each run.
class TstComandaAcoes : public QObject {
    Q_OBJECT
private slots:
    void codigosDeBarras();
    void permissoesDeEdicao_data();
    void permissoesDeEdicao();
    void editarQuantidades();
    void comentariosGuardamOpcoes();
    void documento();
    void pagar();
    void descontos_data();
    void descontos();
    void descontoLinhaPesada_data();
    void descontoLinhaPesada();
    void descontoRepartidoEAuditado();
    void tiles();
    void definicoesDosTiles_data();
    void definicoesDosTiles();
    void pressaoLonga();
    void retalho();

    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void desperdicio_data();
    void desperdicio();
    void desperdicioSemEfeito();
    void desperdicioDeMesaMudada();
    void faturaCredito_data();
    void faturaCredito();
    void suspensas();
    void consultaEAnulacao();
    void contaImpressa_data();
    void contaImpressa();
    void guiaTransporte();
    void criarArtigoDoCodigo();
    void pressaoLongaAbreEditor();
    void catalogoEntreMesas();

private:
    // Owned here: created in initTestCase before the first test and deleted in cleanupTestCase, so
    // it is there for whichever test issues signed documents.
    ChaveTeste *m_chave = nullptr;
};

// Follows a scanned code through its outcomes: known, linked to an existing article, refused, sent
// to article creation, and cancelled. Only the first two add a line, so the order must stay at two
// lines for the rest of the test.
void TstComandaAcoes::codigosDeBarras()
{
    Ecra e(maisLoja);
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    // A pack of 6 at a fixed 4.50: six at 0.75.
    e.c->campoCodigo->setText(QStringLiteral(" P6 "));
    // The blanks around P6 have to be trimmed before the lookup. The field must end up empty, or
    // the next scan would be appended to this one.
    e.c->processarCodigoLido();
    QCOMPARE(e.c->campoCodigo->text(), QString());
    QCOMPARE(e.c->itens.size(), 1);
    QCOMPARE(e.c->itens.first().quantidade, 6.0);
    QCOMPARE(e.c->itens.first().preco_unit, 0.75);

    // Not found, linked through the picker and the keypads (2, no fixed price): added at once.
    QString filtrado;
    {
        Dialogos d({[&](QDialog *dlg) {
                        auto *pesquisa = dlg->findChild<QLineEdit *>(QStringLiteral("pesquisaArtigo"));
                        auto *lista = dlg->findChild<QListWidget *>(QStringLiteral("listaArtigos"));
                        QVERIFY(lista->count() >= 6);
                        // The search trims blanks, ignores case and matches anywhere in the name:
                        // "to" opens Tosta and closes Tinto.
                        pesquisa->setText(QStringLiteral("  tO"));  // Tosta, Tinto
                        QCOMPARE(lista->count(), 2);
                        pesquisa->setText(QStringLiteral("bica"));
                        filtrado = lista->item(0)->text();
                        lista->setCurrentRow(0);
                        dlg->accept();
                    },
                    [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("2")); }});
        // Only the first box has a prepared answer, the button that links to an existing article.
        // The second box, on quantity and price, gets the default answer of Dialogos, which leads
        // to the quantity keypad without asking for a price. That makes two dialogs: the picker
        // and one keypad.
        d.botoes = {botaoComTexto(I18n::t("comanda.atribuir_artigo_existente"))};
        e.c->campoCodigo->setText(QStringLiteral("NOVO1"));
        e.c->processarCodigoLido();
        QCOMPARE(d.dialogos, 2);
        QCOMPARE(d.caixas.titulos, QStringList({I18n::t("comanda.codigo_nao_encontrado_titulo"),
                                                I18n::t("comanda.qtd_preco_titulo")}));
    }
    QCOMPARE(filtrado, QStringLiteral("B2 — Bica"));
    QCOMPARE(e.c->itens.size(), 2);
    QCOMPARE(e.c->itens.at(1).quantidade, 2.0);
    // No fixed price was linked, so each unit costs Bica's own 0.80, unlike the 0.75 that came
    // from the pack code.
    QCOMPARE(e.c->itens.at(1).preco_unit, 0.8);
    // The link is stored as well as used once, so the next scan of NOVO1 would find its article.
    QVERIFY(e.t.db().artigoBarcodeBuscar(QStringLiteral("NOVO1")).encontrado);

    // A code still held by a deactivated article is refused, naming it; nothing is added.
    {
        Dialogos d({[&](QDialog *dlg) {
                        dlg->findChild<QListWidget *>(QStringLiteral("listaArtigos"))->setCurrentRow(0);
                        dlg->accept();
                    },
                    [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("1")); }});
        d.botoes = {botaoComTexto(I18n::t("comanda.atribuir_artigo_existente"))};
        e.c->campoCodigo->setText(QStringLiteral("VELHO"));
        e.c->processarCodigoLido();
        // VELHO scans as not found because its article is deactivated, so it goes down the same
        // linking path as a new code. The refusal is the last box shown; the ones before it belong
        // to that path.
        QCOMPARE(d.caixas.textos.last(), I18n::t("erro.codigo_barras_em_uso", {{"codigo", "VELHO"}, {"artigo", "Velho"}}));
    }
    QCOMPARE(e.c->itens.size(), 2);

    // Creating an article needs the catalogue screen; cancelling links nothing.
    {
        Dialogos d;
        d.botoes = {botaoComTexto(I18n::t("comanda.criar_novo_artigo"))};
        e.c->campoCodigo->setText(QStringLiteral("NOVO2"));
        e.c->processarCodigoLido();
        // ecraTabelas is not set in this test, so there is no editor to open and the screen says
        // so. criarArtigoDoCodigo covers the case where it is set.
        QCOMPARE(d.caixas.textos.last(), I18n::t("comanda.erro_tabelas_indisponivel"));
        d.botoes = {botaoComPapel(QMessageBox::RejectRole)};
        e.c->campoCodigo->setText(QStringLiteral("NOVO2"));
        e.c->processarCodigoLido();
        // Counted over both scans: neither the creation attempt nor the cancelled one may open a
        // dialog.
        QCOMPARE(d.dialogos, 0);
    }
    QVERIFY(!e.t.db().artigoBarcodeBuscar(QStringLiteral("NOVO2")).encontrado);
    QCOMPARE(e.c->itens.size(), 2);
}

void TstComandaAcoes::permissoesDeEdicao_data()
{
    // grupo is the permission taken away and preco picks the label to tap: the unit price when
    // true, the quantity when false.
    QTest::addColumn<QString>("grupo");
    QTest::addColumn<bool>("preco");
    QTest::newRow("quantity") << "venda_alterar_quantidade" << false;
    QTest::newRow("unit price") << "venda_alterar_preco" << true;
}

// Takes one editing permission away and taps the matching label. The Dialogos has no actions, yet
// it would still count a keypad, so zero dialogs shows that the permission is asked before the
// keypad opens.
void TstComandaAcoes::permissoesDeEdicao()
{
    QFETCH(QString, grupo);
    QFETCH(bool, preco);
    Ecra e([&](BdTeste &t) { negar(t, {grupo}); });
    // Operator 12 has the role that negar restricts. Operator 11 gets past the same kind of
    // denial, as faturaCredito and consultaEAnulacao show, so this check would fail with 11.
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 12, QStringLiteral("Rui")));
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    Dialogos d;
    // The tap on the row's label goes through the clickable label.
    QWidget *alvo = e.linha(0)->findChild<QLabel *>(preco ? QStringLiteral("valorLinha") : QStringLiteral("quantidadeLinha"));
    QTest::mouseClick(alvo, Qt::LeftButton);
    QCOMPARE(d.caixas.textos, QStringList{I18n::t("perm.negado_msg")});
    QCOMPARE(d.dialogos, 0);
    QCOMPARE(e.c->itens.first().quantidade, 1.0);
    QCOMPARE(e.c->itens.first().preco_unit, 1.0);
}

// Checks how an edited quantity is set against quantidadesEnviadas, which maps an article id to
// the quantity already sent. The map is kept per article and not per line, so the result depends
// on whether the article has one line or several.
void TstComandaAcoes::editarQuantidades()
{
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    // kg: three decimals in the keypad.
    e.c->itens = {linhaDe(4, 1.25, 10.0)};
    QString visor;
    {
        Dialogos d({[&](QDialog *dlg) {
            auto *k = qobject_cast<NumericKeypadDialog *>(dlg);
            visor = k->textoVisor();
            digitar(k, QStringLiteral("0.5"));
        }});
        e.c->editarQuantidade(0);
    }
    // 1.25 shown with three decimals ends in 250. Looking for those digits alone keeps the check
    // independent of the decimal separator.
    QVERIFY2(visor.contains(QStringLiteral("250")), qPrintable(visor));
    QCOMPARE(e.c->itens.first().quantidade, 0.5);

    // The only line of A, 2 sent, becomes 3: one row of 3 without highlight.
    e.c->itens = {linhaDe(1, 2, 1.0)};
    e.c->quantidadesEnviadas = {{1, 2.0}};
    e.c->atualizarComanda();
    {
        Dialogos d({[&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("3")); }});
        e.c->editarQuantidade(0);
    }
    // A star in linhas() marks a quantity not sent yet. As this is the article's only line, the
    // change from 2 to 3 is taken as a correction of what was sent, and no starred row appears.
    QCOMPARE(e.linhas(), QStringList{"3"});
    // One of two lines of A: the sent quantities stay, the added part is new.
    e.c->itens = {linhaDe(1, 2, 1.0), linhaDe(1, 1, 1.0, {"Sem gelo"})};
    e.c->quantidadesEnviadas = {{1, 2.0}};
    e.c->atualizarComanda();
    {
        Dialogos d({[&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("3")); }});
        e.c->editarQuantidade(0);
    }
    QCOMPARE(e.c->quantidadesEnviadas.value(1), 2.0);
    // The 2 already sent are credited to the first line, so its 3 units split into rows of 2 and
    // 1*. Nothing is left to credit to the second line, whose single unit is new: 1*.
    QCOMPARE(e.linhas(), QStringList({"2", "1*", "1*"}));
    // A new unit price keeps the percentage working on the new gross.
    e.c->itens.first().desconto_pct = 10;
    {
        Dialogos d({[&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("2")); }});
        e.c->editarPrecoUnitario(0);
    }
    QCOMPARE(e.c->itens.first().preco_unit, 2.0);
    // The line now holds 3 units at 2.00, a gross of 6.00, and 10 % of that is 0.60. Had the
    // discount been frozen as an amount at the old price, it would still be 0.30.
    QCOMPARE(e.c->itens.first().valorDesconto(), 0.6);
    // The edit also writes the order to its open account: the stored text must equal the list on
    // the screen, including the percentage that was set directly on the line.
    QCOMPARE(e.itensGuardados(e.c->conta().id), itensContaParaTexto(e.c->itens));
}

// A line's comments mix catalogue comments, option entries such as "Ponto: Mal" and free text,
// while the dialog offers just the catalogue ones as check boxes. Saving must change the ticked
// ones without losing the others.
void TstComandaAcoes::comentariosGuardamOpcoes()
{
    Ecra e([](BdTeste &t) { QVERIFY(t.exec("INSERT INTO comentarios (descricao) VALUES ('Sem sal'), ('Bem passado')")); });
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    Dialogos d;
    // No lines: the comment button asks for a line.
    e.c->botaoComentario->click();
    QCOMPARE(d.caixas.textos, QStringList{I18n::t("comanda.comentario_sel_msg")});

    e.c->itens = {linhaDe(1, 1, 1.0, {"Ponto: Mal", "Sem sal", "sem sal"}), linhaDe(2, 1, 1.0)};
    e.c->atualizarComanda();
    QStringList marcados;
    d.acoes = {[&](QDialog *dlg) {
        const auto caixas = dlg->findChildren<QCheckBox *>();
        for (QCheckBox *c : caixas) {
            if (c->isChecked())
                marcados << c->text();
            if (c->text() == QStringLiteral("Bem passado"))
                c->setChecked(true);
        }
        clicarEm(dlg, QStringLiteral("guardar"));
    }};
    // The selected row decides which line the dialog edits. The second line has to come out with
    // no comments at all.
    e.c->listaComanda->setCurrentRow(0);
    e.c->botaoComentario->click();
    // The match is exact, so "sem sal" in lower case ticks nothing and survives as free text. On
    // saving, the ticked comments follow the kept texts, with Bem passado before Sem sal although
    // they were inserted the other way round.
    QCOMPARE(marcados, QStringList{"Sem sal"});
    // The option entry and a text that is no catalogue comment stay, first.
    QCOMPARE(e.c->itens.first().comentarios, QStringList({"Ponto: Mal", "sem sal", "Bem passado", "Sem sal"}));
    QCOMPARE(e.c->itens.at(1).comentarios, QStringList());
}

// Goes through the document dialog three times, choosing FR, FR again and then automatic, and
// checks which options are enabled, what the button shows and what is audited. Option 0 is
// automatic, 1 is FS, 2 is FR and 4 is waste.
void TstComandaAcoes::documento()
{
    Ecra e([](BdTeste &t) {
        negar(t, {"venda_desperdicio"});
        // The two orders below sit on either side of this limit: 100.00 still offers FS, while
        // 100.01 does not.
        QVERIFY(t.exec("UPDATE tipos_docs SET limite_maxim = 100 WHERE numero = 1"));
    });
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 12, QStringLiteral("Rui")));
    e.c->itens = {linhaDe(3, 1, 100.0)};
    QList<bool> ativos;
    QString subtitulo;
    // Reads the state of the options and the subtitle before it clicks, since the click ends the
    // dialog. The subtitle is taken as the dialog's second label, and a negative escolha leaves
    // through the cancel button.
    const auto ler = [&](QDialog *dlg, int escolha) {
        ativos.clear();
        for (QPushButton *b : opcoesDe(dlg))
            ativos << b->isEnabled();
        const auto labels = dlg->findChildren<QLabel *>();
        subtitulo = labels.size() > 1 ? labels.at(1)->text() : QString();
        if (escolha < 0)
            clicarEm(dlg, QStringLiteral("cancelar"));
        else
            opcoesDe(dlg).at(escolha)->click();
    };
    {
        Dialogos d({[&](QDialog *dlg) { ler(dlg, 2); }});
        e.c->escolherDocumento();
    }
    // FS offered at exactly the limit; waste greyed by the role; FT and GT allowed.
    QCOMPARE(ativos, (QList<bool>{true, true, true, true, false, true}));
    QCOMPARE(subtitulo, I18n::t("comanda.documento_sub_limite", {{"limite", AppFiscal::fmtMoeda(100)}}));
    QCOMPARE(e.c->tipoDocumento, QStringLiteral("FR"));
    QCOMPARE(e.c->botaoDocumento->text(), QStringLiteral("📄 FR"));
    // One cent over the limit. The dialog is also expected to highlight option 2, because FR is
    // the type in force from the previous choice.
    e.c->itens = {linhaDe(3, 1, 100.01)};
    {
        Dialogos d({[&](QDialog *dlg) {
            QCOMPARE(opcoesDe(dlg).at(2)->objectName(), QStringLiteral("destacada"));
            ler(dlg, 2);
        }});
        // Picking FR while FR is already set changes nothing, so this second dialog must leave no
        // audit row; the first and the third leave one each.
        e.c->escolherDocumento();
    }
    // Index 1 is FS, now greyed by the amount and not by a permission.
    QCOMPARE(ativos.at(1), false);
    {
        Dialogos d({[&](QDialog *dlg) { ler(dlg, 0); }});
        e.c->escolherDocumento();
    }
    // Audit only on a change: auto -> FR, then FR -> auto.
    QCOMPARE(auditoria(e.t, QStringLiteral("comanda_tipo_documento")),
             QStringLiteral("comanda|5|auto|FR|mesa Mesa 5;comanda|5|FR|auto|mesa Mesa 5"));
    QCOMPARE(e.c->botaoDocumento->text(), I18n::t("comanda.btn_documento"));

    // Without the right to change the document the dialog does not open.
    negar(e.t, {"venda_alterar_documento"});
    Dialogos d;
    // The denial was written after the table was opened and still takes effect, so the permission
    // has to be read when the action runs and not kept from loading.
    e.c->escolherDocumento();
    QCOMPARE(d.dialogos, 0);
    QCOMPARE(d.caixas.textos, QStringList{I18n::t("perm.negado_msg")});
}

// Checks where the pay button leads: a message for an empty order, a separate flow for QB and FT,
// and the irPagar signal for FR. The signal carries the account, the lines to charge and the
// total.
void TstComandaAcoes::pagar()
{
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    QSignalSpy pagar(e.c.get(), &ComandaWidget::irPagar);
    Dialogos d;
    e.c->onPagar();
    QCOMPARE(d.caixas.textos, QStringList{I18n::t("comanda.vazia_msg")});
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    // QB and FT go to their own flows (the reason and the customer pickers), not to payment.
    for (const QString &tipo : {QStringLiteral("QB"), QStringLiteral("FT")}) {
        // Setting the field directly skips the document dialog, along with its permission check
        // and audit, so the button text has to be refreshed by hand.
        e.c->tipoDocumento = tipo;
        e.c->atualizarBotaoDocumento();
        e.c->botaoPagar->click();
    }
    // Still just the message about the empty order. QB and FT each opened one picker, which was
    // dismissed unanswered, so no further box and no payment may follow.
    QCOMPARE(d.caixas.textos.size(), 1);
    QCOMPARE(d.dialogos, 2);
    QCOMPARE(pagar.size(), 0);
    e.c->tipoDocumento = QStringLiteral("FR");
    e.c->botaoPagar->click();
    QCOMPARE(pagar.size(), 1);
    QCOMPARE(pagar.first().at(0).value<ContaLida>().id, e.c->conta().id);
    const auto itens = pagar.first().at(1).value<QList<ItemComanda>>();
    // The two taps on the same article merged into one line of 2. The second entry is the deposit
    // line, SDR, which is added to the list handed to payment.
    QCOMPARE(itens.size(), 2);
    QCOMPARE(itens.last().codigo, QStringLiteral("SDR"));
    QCOMPARE(itens.last().quantidade, 2.0);
    // Two units at 1.00 plus two deposits at 0.10 make 2.20, so the total sent to payment already
    // includes the deposit.
    QCOMPARE(pagar.first().at(2).toDouble(), 2.2);
    QCOMPARE(e.c->itens.size(), 1);  // the order itself keeps no deposit line
}

void TstComandaAcoes::descontos_data()
{
    // escolha is the position in the discount dialog: 0 for a percentage, 1 for an amount. The
    // rows test both sides of each upper limit, with the amount measured against an order whose
    // gross is 30.00.
    QTest::addColumn<int>("escolha");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<bool>("aceite");
    QTest::newRow("100 %") << 0 << "100" << true;
    QTest::newRow("100.01 %") << 0 << "100.01" << false;
    QTest::newRow("the gross total") << 1 << "30" << true;
    QTest::newRow("a cent more") << 1 << "30.01" << false;
}

// Applies a discount to a whole order of 10.00 + 2 x 10.00 = 30.00. An accepted value must appear
// in the lines and leave one audit row; a refused one must show one box and leave neither.
void TstComandaAcoes::descontos()
{
    QFETCH(int, escolha);
    QFETCH(QString, valor);
    QFETCH(bool, aceite);
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    e.c->itens = {linhaDe(3, 1, 10.0), linhaDe(3, 2, 10.0)};
    e.c->atualizarComanda();
    // The two actions answer the dialogs in the order they open: first the kind of discount, then
    // the keypad for its value.
    Dialogos d({[&](QDialog *dlg) { opcoesDe(dlg).at(escolha)->click(); },
                [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), valor); }});
    e.c->aplicarDesconto();
    double desconto = 0;
    for (const ItemComanda &it : std::as_const(e.c->itens))
        desconto += it.valorDesconto();
    // Summed over the lines because the discount lives on them and not on the order. 100 % gives
    // 10.00 + 20.00, the same 30.00 that the full amount gives once it is split.
    QCOMPARE(desconto, aceite ? 30.0 : 0.0);
    QCOMPARE(d.caixas.textos.size(), aceite ? 0 : 1);
    if (!aceite && escolha == 1)
        QCOMPARE(d.caixas.textos.first(), I18n::t("comanda.desconto_valor_invalido", {{"max", "€30,00"}}));
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'comanda_desconto'").toInt(), aceite ? 1 : 0);
}

void TstComandaAcoes::descontoLinhaPesada_data()
{
    QTest::addColumn<QString>("valor");
    QTest::addColumn<bool>("aceite");
    QTest::newRow("the gross as shown") << "1" << true;
    QTest::newRow("a cent more") << "1.01" << false;
}

// A weighed line's gross holds a fraction of a cent (0.333 x 2.99 = 0.99567,
// shown as 1,00): a value discount of the gross as shown is taken, as 100 %
// is; a cent more is refused, naming that gross.
void TstComandaAcoes::descontoLinhaPesada()
{
    QFETCH(QString, valor);
    QFETCH(bool, aceite);
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    e.c->itens = {linhaDe(3, 0.333, 2.99)};
    e.c->atualizarComanda();
    // With a row selected the discount applies to that line alone, so the upper limit is the
    // line's own gross.
    e.c->listaComanda->setCurrentRow(0);
    Dialogos d({[&](QDialog *dlg) { opcoesDe(dlg).at(1)->click(); },
                [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), valor); }});
    e.c->aplicarDesconto();
    // The amount is kept as typed, 1.00, and is not cut down to the exact gross of 0.99567.
    QCOMPARE(e.c->itens.first().desconto_val, aceite ? 1.0 : 0.0);
    QCOMPARE(d.caixas.textos.size(), aceite ? 0 : 1);
    if (!aceite)
        QCOMPARE(d.caixas.textos.first(), I18n::t("comanda.desconto_valor_invalido", {{"max", "€1,00"}}));
}

// Covers how an amount is split over lines, how a later discount replaces an earlier one, and what
// each change writes to the audit log. The three discounts build on one another, so their order
// matters: every "before" value in the log comes from the previous step.
void TstComandaAcoes::descontoRepartidoEAuditado()
{
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Salão 1"), 11, QStringLiteral("Bea")));
    e.c->itens = {linhaDe(3, 1, 10.0), linhaDe(2, 1, 10.0), linhaDe(5, 1, 10.0)};
    e.c->atualizarComanda();
    QString subtitulo;
    // Starts as true so that the later check fails if the dialog action never ran. Option 2
    // removes a discount and has to be greyed while there is none.
    bool remover = true;
    {
        Dialogos d({[&](QDialog *dlg) {
                        subtitulo = dlg->findChildren<QLabel *>().at(1)->text();
                        remover = opcoesDe(dlg).at(2)->isEnabled();
                        opcoesDe(dlg).at(1)->click();
                    },
                    [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("10")); }});
        e.c->aplicarDesconto();
    }
    QCOMPARE(subtitulo, I18n::t("comanda.desconto_alvo_total", {{"n", 3}}));
    QVERIFY(!remover);
    // 10.00 over three equal lines is 3.33 each, which leaves a cent over. The first line takes
    // it, so the parts add up to exactly 10.00.
    QCOMPARE(e.c->itens.at(0).desconto_val, 3.34);
    QCOMPARE(e.c->itens.at(1).desconto_val, 3.33);
    QCOMPARE(e.c->itens.at(2).desconto_val, 3.33);
    // 12.5 % on the whole order, then 5 on the selected second line.
    {
        Dialogos d({[&](QDialog *dlg) { opcoesDe(dlg).at(0)->click(); },
                    [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("12.5")); }});
        // Clearing the selection makes the next discount apply to the whole order again.
        e.c->listaComanda->setCurrentRow(-1);
        e.c->aplicarDesconto();
    }
    {
        Dialogos d({[&](QDialog *dlg) { opcoesDe(dlg).at(1)->click(); },
                    [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("5")); }});
        e.c->listaComanda->setCurrentRow(1);
        e.c->aplicarDesconto();
    }
    // The two figures in each row are the target's discount before and after. 12.5 % of 30.00 is
    // 3.75 and replaces the 10.00 instead of adding to it. The selected line then goes from its
    // own share, 12.5 % of 10.00 = 1.25, to 5.00.
    QCOMPARE(auditoria(e.t, QStringLiteral("comanda_desconto")),
             QStringLiteral("comanda|5|0.00|10.00|toda a conta — €10,00 (mesa Salão 1);"
                            "comanda|5|10.00|3.75|toda a conta — 12,5% (mesa Salão 1);"
                            "artigo|2|1.25|5.00|Artigo 2 — €5,00 (mesa Salão 1)"));
    QCOMPARE(e.linha(1)->findChild<QLabel *>(QStringLiteral("descontoLinha"))->text(), QStringLiteral("🏷 −€5,00"));
    // The label follows the kind of discount the line holds: a percentage here, an amount on the
    // line that was changed afterwards.
    QCOMPARE(e.linha(0)->findChild<QLabel *>(QStringLiteral("descontoLinha"))->text(), QStringLiteral("🏷 −12,5%"));
}

// Walks the catalogue tiles from the families page down to a sub-family's articles and back, one
// level at a time. Families without articles are not shown, and sub-families appear only inside
// their parent, which is why 4 is absent at first and present after Comida is opened.
void TstComandaAcoes::tiles()
{
    Ecra e(maisLoja);
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    // Visible: Bebidas, Comida, Vinhos; Vazia hidden but counted in the palette.
    QVERIFY(tileDe(e.c.get(), "familia_id", 1));
    QVERIFY(tileDe(e.c.get(), "familia_id", 2));
    QVERIFY(!tileDe(e.c.get(), "familia_id", 3));
    QVERIFY(!tileDe(e.c.get(), "familia_id", 4));
    QCOMPARE(tileDe(e.c.get(), "familia_id", 1)->property("cor").toString(), QStringLiteral("#e67e22"));
    QCOMPARE(tileDe(e.c.get(), "familia_id", 2)->property("cor").toString(), QStringLiteral("#123456"));
    // Vinhos was inserted with an empty colour, so this value comes from the palette, whereas
    // Comida shows a colour of its own.
    QCOMPARE(tileDe(e.c.get(), "familia_id", 8)->property("cor").toString(), QStringLiteral("#8e44ad"));
    // Comida counts Bife and its sub-family's two articles.
    QCOMPARE(tileDe(e.c.get(), "familia_id", 2)->parentWidget()->findChild<QLabel *>(QStringLiteral("contagemTile"))->text(),
             I18n::t("familias.artigos_count", {{"n", 3}}));

    tileDe(e.c.get(), "familia_id", 2)->click();
    // Page 0 of the stack holds the families and page 1 the level that was opened.
    QCOMPARE(e.c->pilhaPaineis->currentIndex(), 1);
    QCOMPARE(e.c->tituloNivel->text(), QStringLiteral("Comida"));
    QVERIFY(tileDe(e.c.get(), "familia_id", 4));
    QVERIFY(tileDe(e.c.get(), "artigo_id", 3));
    tileDe(e.c.get(), "familia_id", 4)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(e.c->tituloNivel->text(), QStringLiteral("Comida › Tostas"));
    QVERIFY(tileDe(e.c.get(), "artigo_id", 4));
    // Bife belongs to Comida itself, so it must be gone once the screen is inside Tostas.
    QVERIFY(!tileDe(e.c.get(), "artigo_id", 3));
    tileDe(e.c.get(), "artigo_id", 5)->click();
    QCOMPARE(e.c->itens.size(), 1);
    QCOMPARE(e.c->itens.first().designacao, QStringLiteral("Tosta"));
    e.c->botaoVoltarNivel->click();
    QCOMPARE(e.c->tituloNivel->text(), QStringLiteral("Comida"));
    e.c->botaoVoltarNivel->click();
    QCOMPARE(e.c->pilhaPaineis->currentIndex(), 0);
    // -1 stands for no family, which is the state on the families page.
    QCOMPARE(e.c->familiaAtualId, -1);
    // A family with only its own articles opens straight to them; back returns to the families.
    tileDe(e.c.get(), "familia_id", 1)->click();
    QCOMPARE(e.c->nivelPaiId, -1);
    QCOMPARE(e.c->familiaAtualId, 1);
    e.c->botaoVoltarNivel->click();
    QCOMPARE(e.c->pilhaPaineis->currentIndex(), 0);
}

void TstComandaAcoes::definicoesDosTiles_data()
{
    // ms and scanner are the setting texts as stored, and a null QString means the setting is not
    // written at all. esperado is the resulting hold time.
    QTest::addColumn<QString>("ms");
    QTest::addColumn<QString>("scanner");
    QTest::addColumn<int>("esperado");
    QTest::addColumn<bool>("campoVisivel");
    // Text that is no number, zero and negative values all end at 300, the lowest time, and 50000
    // is cut to 10000, the highest. The 2000 of the last row applies only when the setting is
    // absent, not when it is unreadable.
    QTest::newRow("abc") << "abc" << "1" << 300 << true;
    QTest::newRow("0") << "0" << "true" << 300 << true;
    QTest::newRow("-5") << "-5" << "2" << 300 << true;
    // Blanks around the scanner setting are ignored, so " 0 " hides the code field. The values 1,
    // 2 and true leave it visible.
    QTest::newRow("300") << "300" << " 0 " << 300 << false;
    QTest::newRow("50000") << "50000" << "0" << 10000 << false;
    QTest::newRow("missing") << QString() << QString() << 2000 << true;
}

void TstComandaAcoes::definicoesDosTiles()
{
    QFETCH(QString, ms);
    QFETCH(QString, scanner);
    QFETCH(int, esperado);
    QFETCH(bool, campoVisivel);
    Ecra e([&](BdTeste &t) {
        // isNull and not isEmpty: a null text means no setting, while an empty one would be a
        // stored value.
        if (!ms.isNull())
            QVERIFY(t.db().configSet(QStringLiteral("ui_pressao_longa_ms"), ms));
        if (!scanner.isNull())
            QVERIFY(t.db().configSet(QStringLiteral("ui_usa_scanner"), scanner));
    });
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    QCOMPARE(e.c->pressaoLongaMs, esperado);
    // isVisible also needs the window itself to be on screen, unlike the isVisibleTo used in
    // tileDe.
    QCOMPARE(e.c->campoCodigo->isVisible(), campoVisivel);
}

// Separates a tap on an article tile from a long press. With no catalogue screen attached, a long
// press ends in an error box, so the number of boxes tells how often the press fired and the
// number of lines how often a tap was taken.
void TstComandaAcoes::pressaoLonga()
{
    Ecra e([](BdTeste &t) { QVERIFY(t.db().configSet(QStringLiteral("ui_pressao_longa_ms"), QStringLiteral("300"))); });
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    tileDe(e.c.get(), "familia_id", 1)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPushButton *b = tileDe(e.c.get(), "artigo_id", 1);
    QVERIFY(b);
    Dialogos d;
    const QPoint o(200, 200);

    // Held to 300 ms: the editor path runs once (no catalogue screen here), the release adds nothing.
    rato(b, QEvent::MouseButtonPress, o);
    // Keeps the event loop running so that the hold timer can fire. The 5000 ms are just an upper
    // bound for a slow machine; the wait ends as soon as the box has been counted.
    QTRY_COMPARE_WITH_TIMEOUT(d.caixas.textos.size(), 1, 5000);
    QCOMPARE(d.caixas.textos.first(), I18n::t("comanda.erro_tabelas_indisponivel"));
    // The press has already been used by the editor path, so letting go must not count as a tap
    // too.
    rato(b, QEvent::MouseButtonRelease, o);
    QVERIFY(e.c->itens.isEmpty());

    // 26 px of movement cancels the timing, 25 px does not; a cancelled press still taps.
    rato(b, QEvent::MouseButtonPress, o);
    rato(b, QEvent::MouseMove, o + QPoint(13, 13));
    rato(b, QEvent::MouseButtonRelease, o + QPoint(13, 13));
    // The distance is the sum of both axes: 13 + 13 = 26 is over the limit of 25, though the
    // straight line is only about 18. The timer stops, the release counts as a tap and adds the
    // article, and no second box appears.
    QCOMPARE(e.c->itens.size(), 1);
    QCOMPARE(d.caixas.textos.size(), 1);
    rato(b, QEvent::MouseButtonPress, o);
    // 12 + 13 = 25 is exactly the limit and still counts as holding still.
    rato(b, QEvent::MouseMove, o + QPoint(12, 13));
    // Still timing at 25 px: it fires.
    QTRY_COMPARE_WITH_TIMEOUT(d.caixas.textos.size(), 2, 5000);
    rato(b, QEvent::MouseButtonRelease, o);
    QCOMPARE(e.c->itens.size(), 1);
}

// Checks how the two selling modes change the same buttons. In retail, botaoMesas leads to the
// cash screen and botaoComentario suspends or takes back sales; in restaurant mode botaoMesas
// leads back to the tables. Neither mode lets the counter be left while it has lines.
void TstComandaAcoes::retalho()
{
    Ecra e([](BdTeste &t) {
        QVERIFY(t.db().definirModoVenda(QStringLiteral("retalho")));
        // Two sales are parked before the counter is opened, which gives the (2) on the button.
        // suspenderVenda must return a positive id for each.
        QVERIFY(t.db().suspenderVenda({linhaDe(1, 1, 1.0)}, 1.0, 11, QString()) > 0);
        QVERIFY(t.db().suspenderVenda({linhaDe(2, 1, 1.0)}, 1.0, 11, QString()) > 0);
    });
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    QVERIFY(!e.c->botaoVoltar->isVisible());
    QCOMPARE(e.c->botaoMesas->text(), QStringLiteral("💰  ") + I18n::t("retalho.btn_caixa"));
    QCOMPARE(e.c->botaoComentario->text(), QStringLiteral("▶  ") + I18n::t("retalho.btn_recuperar") + QStringLiteral(" (2)"));
    QCOMPARE(e.c->tituloMesa->text(), QStringLiteral("🛒  Balcão"));
    QCOMPARE(e.c->labelMesa->text(), QStringLiteral("Balcão"));
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    // The same button changes its role with the order: with lines on it, it offers to suspend
    // instead of to take back.
    QCOMPARE(e.c->botaoComentario->text(), QStringLiteral("⏸  ") + I18n::t("retalho.btn_suspender"));

    QSignalSpy voltou(e.c.get(), &ComandaWidget::voltarPedido);
    QSignalSpy caixa(e.c.get(), &ComandaWidget::irCaixa);
    Dialogos d;
    // Called directly because the back button is hidden in retail mode. The refusal has to come
    // from the method itself and not from the missing button.
    e.c->onVoltar();
    QCOMPARE(d.caixas.textos, QStringList{I18n::t("retalho.sair_com_artigos")});
    QCOMPARE(voltou.size(), 0);
    // Going to the cash screen is allowed with lines on the order, unlike leaving the counter.
    e.c->botaoMesas->click();
    QCOMPARE(caixa.size(), 1);

    // Restaurant mode: the counter with lines cannot be left either.
    QVERIFY(e.t.db().definirModoVenda(QStringLiteral("restauracao")));
    // The counter is loaded again after the mode was changed, and the checks below expect the
    // buttons to follow the new mode.
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    QVERIFY(e.c->botaoVoltar->isVisibleTo(e.c.get()));
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    e.c->botaoMesas->click();
    QCOMPARE(d.caixas.textos.last(), I18n::t("comanda.balcao_bloqueado_msg"));
    QCOMPARE(voltou.size(), 0);
    // Still 1 from the retail part: the same button no longer leads to the cash screen.
    QCOMPARE(caixa.size(), 1);
}

// ---- order-ending actions ----

namespace {

// Series, company and the signing key: sales, consultations and credit invoices can be issued.
void lojaFiscal(BdTeste &t)
{
    QVERIFY(registarSeriesTeste(t, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(t));
    // Leaves the station without a printer, so nothing is sent to a device unless the test adds
    // one, as contaImpressa does with its fake.
    QVERIFY(t.exec("DELETE FROM impressoras"));
}

// A line that can go on a fiscal document: linhaDe's line with the name to print and the normal
// VAT rate filled in.
ItemComanda linhaIva(int artigo, const QString &nome, double qtd, double preco)
{
    ItemComanda it = linhaDe(artigo, qtd, preco);
    it.designacao = nome;
    it.iva = taxaIva(QStringLiteral("normal"));
    return it;
}

// Assigning itens alone would leave the rows and totals of the previous order on display. The
// refresh brings them into step, which matters for tests that go on to select a row.
void porLinhas(ComandaWidget *c, const QList<ItemComanda> &linhas)
{
    c->itens = linhas;
    c->atualizarComanda();
}

// Finder to put in Dialogos::botoes. The confirmations default to Cancel, so a test that wants the
// action to go through must press OK by this means.
QPushButton *botaoOk(QMessageBox *m)
{
    return qobject_cast<QPushButton *>(botaoComTexto(I18n::t("app.ok"))(m));
}

} // namespace

// A failed check here makes Qt Test skip the tests, since the ones that issue documents could not
// sign them.
void TstComandaAcoes::initTestCase()
{
    m_chave = new ChaveTeste;
    QVERIFY(m_chave->valida());
}

void TstComandaAcoes::cleanupTestCase()
{
    delete m_chave;
}

// Removes the printer chooser that desperdicio installs. It is global and holds references to that
// test's local variables, so it must not outlive the test, even when a check ends it early.
void TstComandaAcoes::cleanup()
{
    EscolhaImpressora::definir({});
}

void TstComandaAcoes::desperdicio_data()
{
    QTest::addColumn<QString>("impressora");  // the default printer of the station
    QTest::addColumn<bool>("impresso");
    QTest::addColumn<bool>("previsao");
    // To print without a preview, the printer must be active, the default, have a destination and
    // answer. Each of the other rows breaks exactly one of these, and the slip must then appear in
    // a dialog. "desligada" has the same database row as this one and differs only in not
    // answering.
    QTest::newRow("imprime") << "viva" << true << false;
    QTest::newRow("nenhuma por defeito") << "nao_defeito" << false << true;
    QTest::newRow("inativa") << "inativa" << false << true;
    QTest::newRow("destino em branco") << "branco" << false << true;
    QTest::newRow("desligada") << "morta" << false << true;
}

// Runs the whole waste flow: reason, confirmation, stored record, printed or previewed slip, and
// return to the tables. Whatever happens to the printer, the record must be stored and the table
// closed; only the dialogs and boxes differ.
void TstComandaAcoes::desperdicio()
{
    QFETCH(QString, impressora);
    QFETCH(bool, impresso);
    QFETCH(bool, previsao);
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    // Taken while the fake printer is running, because "morta" stops it straight afterwards. The
    // row then points to an address where nothing answers.
    const QString destino = falsa.destino();
    if (impressora == QLatin1String("morta"))
        falsa.parar();
    Ecra e([&](BdTeste &t) {
        QVERIFY(t.exec("DELETE FROM impressoras"));
        // The three values are ativo, por_defeito and destino. The blank variant has no %1, so arg
        // leaves it as it is and only logs a warning.
        const QString linha = impressora == QLatin1String("nao_defeito") ? "1, 0, '%1'"
                              : impressora == QLatin1String("inativa")   ? "0, 1, '%1'"
                              : impressora == QLatin1String("branco")    ? "1, 1, '  '"
                                                                         : "1, 1, '%1'";
        QVERIFY(t.exec(QStringLiteral("INSERT INTO impressoras (nome, tipo, ativo, por_defeito, destino) VALUES "
                                      "('Balcão', 'fisica', %1)").arg(linha.arg(destino))));
    });
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Salão 1"), 11, QStringLiteral("Bea")));
    porLinhas(e.c.get(), {linhaIva(2, "Bica", 1.5, 0.8), linhaIva(5, "Tosta", 1, 3.0)});
    // The sent quantities are set in the database as well as on the screen, because both copies
    // have to be gone at the end.
    QVERIFY(e.t.db().comandaEnviadaGravar(5, {{2, 1.5}}));
    e.c->quantidadesEnviadas = {{2, 1.5}};
    const int conta = e.c->conta().id;
    QVERIFY(conta > 0);

    QSignalSpy voltou(e.c.get(), &ComandaWidget::voltarPedido);
    QString subtitulo, destacada, mensagem, talao;
    QTemporaryDir pasta;
    QVERIFY(pasta.isValid());
    const QString pdf = pasta.filePath(QStringLiteral("quebra.pdf"));
    // Stands in for the system's printer choice, which a test could not answer. It sends the
    // output to a PDF file, and true means that the choice was accepted.
    EscolhaImpressora::definir([&](QPrinter &p, QWidget *, const QString &) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    {
        // The first action answers the reason dialog, the second the preview, which opens only
        // when nothing was printed. The first reason is chosen although another one is
        // highlighted, so the stored reason must come from the click and not from the highlight.
        Dialogos d({[&](QDialog *dlg) {
                        for (QLabel *l : dlg->findChildren<QLabel *>())
                            if (l->text().contains(QStringLiteral("linhas")))
                                subtitulo = l->text();
                        destacada = dlg->findChild<QPushButton *>(QStringLiteral("destacada"))->text();
                        opcoesDe(dlg).at(0)->click();
                    },
                    [&](QDialog *dlg) {
                        mensagem = dlg->findChild<QLabel *>(QStringLiteral("mensagem"))->text();
                        talao = dlg->findChild<QPlainTextEdit *>(QStringLiteral("talao"))->toPlainText();
                        // Printing leaves the preview open so that the slip can be printed again,
                        // and it has to be closed separately.
                        clicarEm(dlg, QStringLiteral("btnImprimir"));
                        QVERIFY(dlg->isVisible());
                        dlg->reject();
                    }});
        d.botoes = {botaoOk};
        e.c->registarDesperdicio();
        QCOMPARE(d.dialogos, previsao ? 2 : 1);
        // The amount is valued at cost and comes to 0,00 here, although the lines would sell for
        // 1.5 x 0.80 = 1.20 and 3.00.
        const QString ok = I18n::t("comanda.desperdicio_ok", {{"n", "1"}, {"valor", "€0,00"}});
        QStringList esperadas{I18n::t("comanda.desperdicio_confirmar", {{"motivo", I18n::t("comanda.motivo_validade")}})};
        if (impresso)
            esperadas << ok;
        // Only the first line of the message is compared, because the printer error after it
        // depends on the system.
        if (impressora == QLatin1String("morta"))
            esperadas << I18n::t("comanda.desperdicio_erro_impressao", {{"erro", "x"}}).section('\n', 0, 0);
        QCOMPARE(d.caixas.textos.size(), esperadas.size());
        for (int i = 0; i < esperadas.size(); ++i)
            QVERIFY2(d.caixas.textos.at(i).startsWith(esperadas.at(i)), qPrintable(d.caixas.textos.at(i)));
        if (previsao)
            QCOMPARE(mensagem, ok);
    }
    // Two lines with 1.5 + 1 = 2.5 units in total.
    QCOMPARE(subtitulo, I18n::t("comanda.desperdicio_sub", {{"n", "2"}, {"qtd", "2,5"}}));
    QCOMPARE(destacada, I18n::t("comanda.motivo_danificado"));

    // Stored, stock at cost, the account gone, nothing left as sent, back to the tables.
    QCOMPARE(e.t.valor("SELECT COUNT(*) || motivo FROM quebras").toString(), QStringLiteral("1validade"));
    QCOMPARE(e.t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas WHERE id = %1").arg(conta)).toInt(), 0);
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM mesa_comandas_enviadas WHERE mesa_id = 5").toInt(), 0);
    QCOMPARE(voltou.size(), 1);
    QVERIFY(e.c->itens.isEmpty());
    QVERIFY(e.c->quantidadesEnviadas.isEmpty());
    QCOMPARE(e.c->listaComanda->count(), 0);
    QCOMPARE(e.c->labelTotal->text(), AppFiscal::moeda() + QStringLiteral("0,00"));
    // The screen still holds the id of the account, though its row has just been deleted.
    QCOMPARE(e.c->conta().id, conta);

    if (impresso) {
        // The slip arrives over a connection, so the test waits for it before it reads what the
        // printer received.
        QVERIFY(falsa.esperar(1));
        const QStringList linhas = lerTalao(falsa.recebidos().first()).linhas();
        QVERIFY(linhas.contains(QStringLiteral("DESPERDICIO / QUEBRA")) || linhas.join('\n').contains("DESPERDICIO / QUEBRA"));
        // No line of the slip may be wider than 40 characters.
        for (const QString &l : linhas)
            QVERIFY2(l.size() <= 40, qPrintable(l));
    } else {
        QVERIFY(talao.contains(QStringLiteral("NAO E DOCUMENTO FISCAL")));
        // A file with content shows that the print button of the preview really went through the
        // chooser.
        QVERIFY(QFileInfo(pdf).size() > 0);
    }
    if (impressora != QLatin1String("morta"))
        falsa.parar();
}

// Collects the ways in which registering waste ends with nothing stored and the order kept: no
// lines, no reason, no confirmation, a database error and a missing permission. The screen must
// not return to the tables in any of them.
void TstComandaAcoes::desperdicioSemEfeito()
{
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Salão 1"), 12, QStringLiteral("Rui")));
    QSignalSpy voltou(e.c.get(), &ComandaWidget::voltarPedido);
    {
        Dialogos d;
        e.c->registarDesperdicio();
        QCOMPARE(d.caixas.textos, QStringList{I18n::t("comanda.desperdicio_vazia_msg")});
    }
    porLinhas(e.c.get(), {linhaIva(2, "Bica", 2, 0.8)});
    // Reason cancelled; then the confirmation's default, Cancel.
    {
        // Each action belongs to one of the two calls. The first call stops at the cancelled
        // reason; the second picks a reason and then meets the confirmation, where the default
        // Cancel applies. That gives two dialogs but a single box.
        Dialogos d({[](QDialog *dlg) { dlg->reject(); }, [](QDialog *dlg) { opcoesDe(dlg).at(1)->click(); }});
        e.c->registarDesperdicio();
        e.c->registarDesperdicio();
        QCOMPARE(d.dialogos, 2);
        QCOMPARE(d.caixas.textos,
                 QStringList{I18n::t("comanda.desperdicio_confirmar", {{"motivo", I18n::t("comanda.motivo_danificado")}})});
    }
    // The record refused (its table unusable): the error, the order kept.
    QVERIFY(e.t.exec("DROP TABLE quebra_linhas"));
    {
        Dialogos d({[](QDialog *dlg) { opcoesDe(dlg).at(3)->click(); }});
        // This time the confirmation is accepted, so the failure comes from the database: the
        // second box must be the error.
        d.botoes = {botaoOk};
        e.c->registarDesperdicio();
        QCOMPARE(d.caixas.textos.size(), 2);
        QVERIFY2(d.caixas.textos.at(1).startsWith(I18n::t("comanda.desperdicio_erro", {{"erro", ""}})),
                 qPrintable(d.caixas.textos.at(1)));
    }
    QCOMPARE(e.c->itens.size(), 1);
    // Refused permission: asked before anything else.
    negar(e.t, {QStringLiteral("venda_desperdicio")});
    {
        Dialogos d;
        e.c->registarDesperdicio();
        QCOMPARE(d.dialogos, 0);
        QCOMPARE(d.caixas.textos, QStringList{I18n::t("perm.negado_msg")});
    }
    // The quebras table itself still exists, so zero rows also shows that the failed attempt left
    // no record without its lines behind.
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM quebras").toInt(), 0);
    QCOMPARE(e.c->itens.size(), 1);
    QCOMPARE(voltou.size(), 0);
}

// The table changed at another station after this screen last wrote it: the
// waste record is refused, nothing is written, and the screen goes back to
// the tables to open it as it is now.
void TstComandaAcoes::desperdicioDeMesaMudada()
{
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Salão 1"), 12, QStringLiteral("Rui")));
    porLinhas(e.c.get(), {linhaIva(2, "Bica", 2, 0.8)});
    // The order as another station would have left it: the same Bica plus a Tosta, 2 x 0.80 + 3.00
    // = 4.60.
    const QList<ItemComanda> doOutro{linhaIva(2, "Bica", 2, 0.8), linhaIva(5, "Tosta", 1, 3.0)};
    // Written straight to the account, so the screen still believes in its own single line when
    // the waste is registered.
    QVERIFY(e.t.db().atualizarConta(e.c->conta().id, doOutro, 4.6));
    QSignalSpy voltou(e.c.get(), &ComandaWidget::voltarPedido);
    {
        Dialogos d({[](QDialog *dlg) { opcoesDe(dlg).at(3)->click(); }});
        d.botoes = {botaoOk};
        e.c->registarDesperdicio();
        QCOMPARE(d.caixas.textos.size(), 2);
        QCOMPARE(d.caixas.textos.at(1),
                 I18n::t("comanda.desperdicio_erro", {{"erro", I18n::t("erro.conta_paga_noutro_posto")}}));
    }
    // The screen leaves the table even though nothing was recorded, unlike after the plain
    // database error in desperdicioSemEfeito. What it shows is out of date and cannot be used for
    // another try.
    QCOMPARE(voltou.size(), 1);
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM quebras").toInt(), 0);
    // The other station's two lines must survive untouched.
    QCOMPARE(e.t.db().contasAbertas(5).value(0).itens.size(), 2);
}

void TstComandaAcoes::faturaCredito_data()
{
    QTest::addColumn<int>("operador");
    QTest::addColumn<double>("limite");
    QTest::addColumn<double>("preco");  // of the order's one line
    QTest::addColumn<bool>("confirmar");
    QTest::addColumn<QStringList>("caixas");

    // Builds the expected question. The debt in it already includes the new invoice: 80.00 owed
    // plus 20.00 is shown as 100,00. The refusal for going over the limit shows the debt before
    // it, 80,00.
    const auto pergunta = [](const QString &total, const QString &divida, const QString &limite) {
        return I18n::t("comanda.ft_confirmar", {{"total", total}, {"cliente", "Ana Lda"}, {"nif", "500100200"},
                                                {"divida", divida}, {"limite", limite}});
    };
    // Reaching the limit exactly is allowed: 80.00 + 20.00 = 100.00.
    QTest::newRow("divida igual ao limite") << 11 << 100.0 << 20.0 << true
                                            << QStringList{pergunta("€20,00", "€100,00", "€100,00")};
    // 80.00 + 20.01 = 100.01 is one cent over, so the refusal replaces the question.
    QTest::newRow("acima do limite")
        << 11 << 100.0 << 20.01 << true
        << QStringList{"Limite de crédito excedido.\nLimite: €100,00 · Em dívida: €80,00 · Esta fatura: €20,01"};
    // A limit of 0 means that the customer has none, not that no credit is given.
    QTest::newRow("sem limite") << 11 << 0.0 << 50.0 << true << QStringList{pergunta("€50,00", "€130,00", "sem limite")};
    QTest::newRow("cancelar por omissao") << 11 << 0.0 << 50.0 << false
                                          << QStringList{pergunta("€50,00", "€130,00", "sem limite")};
    QTest::newRow("sem permissao") << 12 << 0.0 << 50.0 << true << QStringList{I18n::t("perm.negado_msg")};
}

// Pays an order as FT: permission, customer picker, credit limit, question, invoice. The expected
// box texts from the table decide which outcome the later checks look for.
void TstComandaAcoes::faturaCredito()
{
    QFETCH(int, operador);
    QFETCH(double, limite);
    QFETCH(double, preco);
    QFETCH(bool, confirmar);
    QFETCH(QStringList, caixas);
    Ecra e([&](BdTeste &t) {
        lojaFiscal(t);
        // Operator 11 still issues the invoice despite this denial, while operator 12 is stopped
        // by it.
        negar(t, {QStringLiteral("venda_fatura_credito")});
        QVERIFY(t.exec(QStringLiteral("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, "
                                      "limite_credito) VALUES ('500100200', 'Ana Lda', 'Rua 1', '1000-001', 'Lisboa', %1)")
                           .arg(limite)));
        // 80.00 already owed.
        const ResultadoVenda r = t.db().registarVendaReal({}, {linhaIva(3, "Jantar", 1, 80)}, {}, 11, {},
                                                          Adquirente{"500100200", "Ana Lda", "Rua 1", "1000-001", "Lisboa"}, "FT");
        QVERIFY2(r.ok, qPrintable(r.erro));
    });
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Salão 1"), operador, QStringLiteral("Bea")));
    porLinhas(e.c.get(), {linhaIva(2, "Bica", 1, preco)});
    e.c->tipoDocumento = QStringLiteral("FT");
    // Counted after the preparation, which already issued the invoice for the 80.00 owed, so the
    // test looks at the difference.
    const int docsAntes = e.t.valor("SELECT COUNT(*) FROM docs").toInt();
    QSignalSpy voltou(e.c.get(), &ComandaWidget::voltarPedido);
    int escolhas = 0;
    {
        Dialogos d({[&](QDialog *dlg) {
            ++escolhas;
            QCOMPARE(dlg->objectName(), QStringLiteral("dialogoEscolherCliente"));
            auto *lista = dlg->findChild<QListWidget *>(QStringLiteral("lista"));
            // The customer is found by name, so the check does not depend on the order of the list
            // or on who else is in it.
            for (int i = 0; i < lista->count(); ++i)
                if (lista->item(i)->text().contains(QStringLiteral("Ana Lda")))
                    lista->setCurrentRow(i);
            clicarEm(dlg, QStringLiteral("primario"));
        }});
        if (confirmar)
            d.botoes = {botaoOk};
        e.c->onPagar();
        QCOMPARE(d.caixas.textos, caixas);
    }
    // An operator without the permission is refused before the customer picker opens.
    QCOMPARE(escolhas, operador == 11 ? 1 : 0);
    // Tells the question from the two refusals by its first word. An invoice is expected when that
    // question was asked and also accepted.
    const bool emitida = confirmar && caixas.first().startsWith(QStringLiteral("Emitir"));
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM docs").toInt(), docsAntes + (emitida ? 1 : 0));
    QCOMPARE(voltou.size(), emitida ? 1 : 0);
    if (emitida) {
        // The whole price stays pending, the due date is 30 days from today, and the invoice
        // carries the tax number of the chosen customer.
        QCOMPARE(e.t.valor("SELECT doc_type || '|' || pendente || '|' || d_venc || '|' || contribuinte FROM docs "
                           "ORDER BY id DESC LIMIT 1").toString(),
                 QStringLiteral("FT|%1|%2|500100200").arg(preco).arg(QDate::currentDate().addDays(30).toString("yyyy-MM-dd")));
        QVERIFY(e.c->itens.isEmpty());
        QVERIFY(e.c->tipoDocumento.isEmpty());
    } else {
        // After a refusal or a cancel both the lines and the FT choice stay, so the cashier can
        // try again.
        QCOMPARE(e.c->itens.size(), 1);
        QCOMPARE(e.c->tipoDocumento, QStringLiteral("FT"));
    }
}

// suspenderVenda does two jobs: with lines on the order it parks the sale, and without lines it
// lists the parked ones to take back. The test parks two, takes one back, and then loses the other
// to a second station.
void TstComandaAcoes::suspensas()
{
    Ecra e([](BdTeste &t) { QVERIFY(t.db().definirModoVenda(QStringLiteral("retalho"))); });
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    {
        Dialogos d;
        e.c->suspenderVenda();
        QCOMPARE(d.caixas.textos, QStringList{I18n::t("retalho.sem_suspensas")});
    }
    // Park two: one with a reference (cut at 40 characters), one without.
    porLinhas(e.c.get(), {linhaIva(2, "Bica", 1.5, 0.8), linhaIva(5, "Tosta", 1, 3.0)});
    {
        Dialogos d({[](QDialog *dlg) {
            QTest::keyClicks(dlg, QStringLiteral("Sr. Silva ") + QString(40, QLatin1Char('x')));
            QTest::keyClick(dlg, Qt::Key_Return);
        }});
        e.c->suspenderVenda();
    }
    QVERIFY(e.c->itens.isEmpty());
    porLinhas(e.c.get(), {linhaIva(1, "Água", 2, 1.0)});
    {
        // Enter on an empty reference is accepted, as the reference is optional.
        Dialogos d({[](QDialog *dlg) { QTest::keyClick(dlg, Qt::Key_Return); }});
        e.c->suspenderVenda();
    }
    const QList<ContaAberta> parqueadas = e.t.db().vendasSuspensas();
    QCOMPARE(parqueadas.size(), 2);
    QCOMPARE(e.c->botaoComentario->text(), QStringLiteral("▶  ") + I18n::t("retalho.btn_recuperar") + QStringLiteral(" (2)"));

    // The list, then the first taken back; the count drops.
    QStringList opcoes;
    {
        Dialogos d({[&](QDialog *dlg) {
            for (QPushButton *b : opcoesDe(dlg))
                opcoes << b->text();
            // A parked sale is not highlighted, so none is suggested to the cashier. The first one
            // is then taken back.
            QVERIFY(!dlg->findChild<QPushButton *>(QStringLiteral("destacada")));
            opcoesDe(dlg).at(0)->click();
        }});
        e.c->suspenderVenda();
    }
    // "Sr. Silva " is 10 characters long, so of the 50 typed characters 30 of the x remain within
    // the limit of 40.
    const QString ref = QStringLiteral("Sr. Silva ") + QString(30, QLatin1Char('x'));
    const QString art = I18n::t("retalho.artigos");
    // The two sales are parked moments apart, so the test does not assume which is listed first
    // and finds the one with the reference by its label.
    const int comRef = parqueadas.at(0).label.startsWith(ref) ? 0 : 1;
    QVERIFY(parqueadas.at(comRef).label.startsWith(ref + QStringLiteral(" · ")));
    // 1.5 + 1 = 2.5 units, worth 1.5 x 0.80 + 3.00 = 4.20.
    QCOMPARE(opcoes.value(comRef), parqueadas.at(comRef).label + "   —   2,5 " + art + "   —   " + "€4,20");
    QCOMPARE(opcoes.value(1 - comRef), parqueadas.at(1 - comRef).label + "   —   2 " + art + "   —   " + "€2,00");
    // The dialog lists the sales in the order vendasSuspensas gave, so option 0 is the first of
    // the list read before.
    QCOMPARE(e.c->itens.size(), parqueadas.first().itens.size());
    QCOMPARE(e.c->botaoComentario->text(), QStringLiteral("⏸  ") + I18n::t("retalho.btn_suspender"));

    // Empties the order again so that the next call shows the list instead of parking the sale
    // just taken back.
    porLinhas(e.c.get(), {});
    // Two managers on one file (taking turns on the connection): the other
    // takes the sale back while this screen's list is open.
    const auto outroPosto = [&]() {
        // The connection is closed first and opened again at the end, so that the two managers
        // never hold the file at the same time.
        e.t.db().fecharLigacao();
        {
            DatabaseManager outro;
            QVERIFY2(outro.ligarSqlite(e.t.caminho()), qPrintable(outro.ultimoErro()));
            bool ok = false;
            // The sale at index 1 is the one left, since option 0 was taken back earlier.
            outro.recuperarVenda(parqueadas.at(1).id, &ok);
            QVERIFY(ok);
            outro.fecharLigacao();
        }
        QVERIFY(e.t.db().ligarSqlite(e.t.caminho()));
    };
    {
        Dialogos d({[&](QDialog *dlg) {
            QCOMPARE(opcoesDe(dlg).size(), 1);
            // Runs inside the dialog action, after the list was read and before the choice. The
            // choice therefore names a sale that no longer exists.
            outroPosto();
            opcoesDe(dlg).at(0)->click();
        }});
        e.c->suspenderVenda();
        QCOMPARE(d.caixas.textos, QStringList{QStringLiteral("venda suspensa já não existe (recuperada noutro posto?)")});
    }
    QVERIFY(e.c->itens.isEmpty());
}

void TstComandaAcoes::contaImpressa_data()
{
    QTest::addColumn<QString>("direta");   // "receipt_impressao_direta"
    QTest::addColumn<QString>("previsao"); // "receipt_mostrar_previsualizacao"; "" unset (on)
    // The last two columns are the results: dialogs opened, and jobs that reach the printer.
    QTest::addColumn<bool>("tocaImprimir"); // the print button of the dialog, when it shows
    QTest::addColumn<int>("dialogos");
    QTest::addColumn<int>("impressos");
    QTest::newRow("direct, no preview: straight to the printer") << "1" << "0" << false << 0 << 1;
    // The preview is on unless it is switched off, so leaving the setting out has to open the
    // dialog even with direct printing.
    QTest::newRow("direct with the preview: the dialog, left closed") << "1" << "" << false << 1 << 0;
    QTest::newRow("direct with the preview: its print button") << "1" << "1" << true << 1 << 1;
    QTest::newRow("not direct: the dialog only") << "0" << "0" << false << 1 << 0;
}

// "Imp.Conta" registers the table's consultation and prints it as a receipt
// would be: on the station's default printer as receipt-printer bytes.
void TstComandaAcoes::contaImpressa()
{
    QFETCH(QString, direta);
    QFETCH(QString, previsao);
    QFETCH(bool, tocaImprimir);
    QFETCH(int, dialogos);
    QFETCH(int, impressos);
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    Ecra e([&](BdTeste &t) {
        lojaFiscal(t);
        QVERIFY(t.exec(QStringLiteral("INSERT INTO impressoras (nome, tipo, ativo, por_defeito, destino) VALUES "
                                      "('Balcão', 'fisica', 1, 1, '%1')").arg(falsa.destino())));
        QVERIFY(t.db().configSet("receipt_impressao_direta", direta));
        if (!previsao.isEmpty())
            QVERIFY(t.db().configSet("receipt_mostrar_previsualizacao", previsao));
    });
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Salão 1"), 11, QStringLiteral("Bea")));
    porLinhas(e.c.get(), {linhaIva(2, "Bica", 2, 0.8), linhaIva(5, "Tosta", 1, 3.0)});
    {
        Dialogos d;
        // Without an action the dialog is just closed, which must not print anything.
        if (tocaImprimir)
            d.acoes = {[](QDialog *dlg) {
                clicarEm(dlg, QStringLiteral("receiptImprimir"));
                dlg->accept();
            }};
        // Clicks the real button instead of calling imprimirConsulta, so the connection between
        // them is tested too.
        QTest::mouseClick(e.c->findChild<QPushButton *>(QStringLiteral("botaoImprimirConta")), Qt::LeftButton);
        QCOMPARE(d.dialogos, dialogos);
        QVERIFY2(d.caixas.textos.isEmpty(), qPrintable(d.caixas.textos.join('\n')));
    }
    // The consultation is registered in every row, whether or not anything was printed.
    QCOMPARE(e.c->consulta_ids.size(), 1);
    if (impressos > 0)
        QVERIFY(falsa.esperar(impressos));
    // Gives a possible extra job a chance to arrive, so that the exact count below also catches a
    // double print or one that should not have happened.
    QCoreApplication::processEvents();
    const QList<QByteArray> recebidos = falsa.recebidos();
    QCOMPARE(recebidos.size(), impressos);
    if (impressos > 0) {
        QVERIFY(recebidos.first().contains("Consulta de Mesa"));
        QVERIFY(recebidos.first().contains("Tosta"));
    }
}

// First prints the table's consultation, then removes lines and finally the whole order. Removing
// a line that was already sent needs a permission and leaves an audit row; removing one that was
// not needs neither.
void TstComandaAcoes::consultaEAnulacao()
{
    Ecra e([](BdTeste &t) {
        lojaFiscal(t);
        negar(t, {QStringLiteral("venda_anular_artigo_pos_conta")});
    });
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Salão 1"), 11, QStringLiteral("Bea")));
    {
        Dialogos d;
        e.c->imprimirConsulta();
        // With no lines the call ends silently, without a dialog or a message.
        QCOMPARE(d.dialogos + d.caixas.textos.size(), 0);
    }
    porLinhas(e.c.get(), {linhaIva(2, "Bica", 2, 0.8), linhaIva(5, "Tosta", 1, 3.0)});
    {
        Dialogos d;  // the receipt dialog is closed
        e.c->imprimirConsulta();
        e.c->imprimirConsulta();
        QCOMPARE(d.dialogos, 2);
    }
    QCOMPARE(e.c->consulta_ids.size(), 2);
    // Printing an unchanged order twice registers two consultations, each with its own number, and
    // leaves the order open.
    QVERIFY(e.c->consulta_ids.at(0) != e.c->consulta_ids.at(1));
    QCOMPARE(e.t.valor("SELECT COUNT(DISTINCT numero) FROM consultas WHERE doc_type = 'CM'").toInt(), 2);
    QCOMPARE(e.c->itens.size(), 2);

    // Bica was sent; Tosta was not.
    e.c->quantidadesEnviadas = {{2, 2.0}};
    // indicesLinhas gives the item behind each row of the list. One item can take several rows, so
    // the row is looked up instead of assuming that it equals the item's index.
    e.c->listaComanda->setCurrentRow(e.c->indicesLinhas.indexOf(1));
    e.c->anularLinhaOuLimpar();
    QCOMPARE(e.c->itens.size(), 1);
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'comanda_artigo_anulado'").toInt(), 0);
    // Changes the operator on the open screen, so the order and the sent quantities stay as they
    // are.
    e.c->operador_id = 12;
    e.c->listaComanda->setCurrentRow(e.c->indicesLinhas.indexOf(0));
    {
        Dialogos d;
        e.c->anularLinhaOuLimpar();
        QCOMPARE(d.caixas.textos, QStringList{I18n::t("perm.negado_msg")});
    }
    QCOMPARE(e.c->itens.size(), 1);
    e.c->operador_id = 11;
    e.c->listaComanda->setCurrentRow(e.c->indicesLinhas.indexOf(0));
    e.c->anularLinhaOuLimpar();
    QVERIFY(e.c->itens.isEmpty());
    // One row, from the allowed removal by operator 11. The refused attempt by 12 left none.
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'comanda_artigo_anulado'").toInt(), 1);
    // COALESCE covers a new value that is NULL, which would otherwise turn the whole joined text
    // into NULL.
    QCOMPARE(e.t.valor("SELECT operador_id || '|' || entidade || '|' || entidade_id || '|' || valor_anterior || '|' "
                       "|| COALESCE(valor_novo, '') || '|' || detalhe FROM log_auditoria "
                       "WHERE tipo = 'comanda_artigo_anulado'").toString(),
             QStringLiteral("11|artigo|2|2.000||Bica (mesa Salão 1, qtd 2.000, preço 0.80)"));

    // No row chosen: the whole order after the question (Cancel first, its default).
    porLinhas(e.c.get(), {linhaIva(2, "Bica", 1, 0.8), linhaIva(5, "Tosta", 1, 3.0)});
    e.c->tipoDocumento = QStringLiteral("FS");
    e.c->listaComanda->setCurrentRow(-1);
    {
        Dialogos d;
        // The first call meets the question with no prepared answer, so the default Cancel keeps
        // both lines. The second is answered with OK and clears them, hence two identical
        // questions.
        e.c->anularLinhaOuLimpar();
        QCOMPARE(e.c->itens.size(), 2);
        d.botoes = {botaoOk};
        e.c->anularLinhaOuLimpar();
        QCOMPARE(d.caixas.textos, QStringList(2, I18n::t("comanda.limpar_msg")));
    }
    QVERIFY(e.c->itens.isEmpty());
    QVERIFY(e.c->consulta_ids.isEmpty());
    QVERIFY(e.c->tipoDocumento.isEmpty());
    // Clearing the order does not forget what was sent: the 2 of Bica remain on record for the
    // table.
    QCOMPARE(e.c->quantidadesEnviadas.value(2), 2.0);
    // The account itself stays open with an empty list; it is not deleted as it is after a waste
    // record or a transport document.
    QCOMPARE(e.itensGuardados(e.c->conta().id), QStringLiteral("[]"));
    {
        Dialogos d;
        // With nothing left to clear, the question is not asked.
        e.c->anularLinhaOuLimpar();
        QCOMPARE(d.caixas.textos.size(), 0);
    }
}

// Checks how order lines become transport lines, then the ways of issuing the document: no form
// available, form not completed, customer data unreadable, and issued. The order is cleared only
// in the last case.
void TstComandaAcoes::guiaTransporte()
{
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Salão 1"), 11, QStringLiteral("Bea")));
    // A line with article id 0 belongs to no catalogue article and must not appear on the
    // transport document.
    ItemComanda livre = linhaIva(0, "Taxa", 1, 2.0);
    porLinhas(e.c.get(), {linhaIva(2, "Bica", 1, 0.8), linhaIva(4, "Queijo", 1.25, 10), livre, linhaIva(2, "Bica", 2, 0.8)});
    const QList<GuiaLinha> linhas = e.c->linhasGuia();
    // Four order lines become two: the two of Bica merge into 1 + 2 = 3 units, Queijo keeps its
    // 1.25, and the free line is dropped.
    QCOMPARE(linhas.size(), 2);
    QCOMPARE(linhas.at(0).artigo_id, 2);
    QCOMPARE(linhas.at(0).quantidade, 3.0);
    QCOMPARE(linhas.at(0).unidade, QStringLiteral("un"));
    QCOMPARE(linhas.at(0).descricao, QStringLiteral("Bica"));
    QCOMPARE(linhas.at(1).quantidade, 1.25);
    QCOMPARE(linhas.at(1).unidade, QStringLiteral("KG"));
    const int conta = e.c->conta().id;
    // Customer data stored on the account, which must be handed to the form later.
    QVERIFY(e.t.db().contaGravarDadosFiscaisQml(conta, {{"nif", "500100200"}}));
    QSignalSpy voltou(e.c.get(), &ComandaWidget::voltarPedido);

    // This build has no transport-document form: said so, the order stays.
    {
        Dialogos d;
        e.c->emitirGuiaComanda();
        QCOMPARE(d.caixas.textos, QStringList{PaginaIndisponivel::textoIndisponivel()});
    }
    QCOMPARE(e.c->itens.size(), 4);
    QCOMPARE(voltou.size(), 0);

    QVariantMap recebidos;
    QString tipo;
    bool emitir = false;
    // Replaces the form. It notes what it was given and reports success only when emitir is true
    // and both lines arrived; emitir is captured by reference, so the test can change the answer
    // between calls.
    e.c->emissaoGuia = [&](QWidget *, DatabaseManager *, int, const QString &t, const QList<GuiaLinha> &l,
                           const QVariantMap &dados) {
        tipo = t;
        recebidos = dados;
        return emitir && l.size() == 2;
    };
    e.c->emitirGuiaComanda();
    QCOMPARE(tipo, QStringLiteral("GT"));
    QCOMPARE(recebidos.value("nif").toString(), QStringLiteral("500100200"));
    // The form answered false, so nothing was issued and the order must stay as it is.
    QCOMPARE(e.c->itens.size(), 4);

    // The account's customer data cannot be read: no document without it
    // (the form is not opened), the cashier is told why, the order stays.
    tipo.clear();
    emitir = true;
    // With the table renamed, reading the account's customer data fails as a real database error
    // would.
    QVERIFY(e.t.exec("ALTER TABLE contas_abertas RENAME TO contas_fora"));
    {
        Dialogos d;
        e.c->emitirGuiaComanda();
        // Read right after the call, before another statement can replace the manager's last
        // error.
        const QString erro = e.t.db().ultimoErro();
        QVERIFY(!erro.isEmpty());
        QCOMPARE(d.caixas.textos, QStringList{I18n::t("comanda.erro_ler_dados_fiscais", {{"erro", erro}})});
    }
    // Restores the table, because the final call needs it both to read the data and to close the
    // account.
    QVERIFY(e.t.exec("ALTER TABLE contas_fora RENAME TO contas_abertas"));
    // tipo was cleared before the call, so still being empty shows that the form was not opened.
    QVERIFY(tipo.isEmpty());
    QCOMPARE(e.c->itens.size(), 4);
    QCOMPARE(voltou.size(), 0);
    e.c->emitirGuiaComanda();
    QCOMPARE(voltou.size(), 1);
    QVERIFY(e.c->itens.isEmpty());
    QCOMPARE(e.t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas WHERE id = %1").arg(conta)).toInt(), 0);
}

// Creates an article from an unknown code through the catalogue's editor, in three attempts:
// cancelled, saved and refused.
void TstComandaAcoes::criarArtigoDoCodigo()
{
    Ecra e(maisLoja);
    TabelasWidget tabelas(&e.t.db());
    tabelas.definirOperador(11);
    // The screen keeps a plain pointer to a local object. tabelas is destroyed before e, so the
    // pointer is cleared again at the end of the test.
    e.c->ecraTabelas = &tabelas;
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    // Read before the cancelled attempt, which must not use up the code: the article saved later
    // still has to get this one.
    const int proximo = e.t.db().proximoCodigoArtigo();

    // Cancelled in the editor: nothing stored, nothing added.
    {
        Dialogos d;
        d.botoes = {botaoComTexto(I18n::t("comanda.criar_novo_artigo"))};
        e.c->campoCodigo->setText(QStringLiteral("NOVO3"));
        e.c->processarCodigoLido();
        QCOMPARE(d.dialogos, 1);
    }
    QVERIFY(!e.t.db().artigoBarcodeBuscar(QStringLiteral("NOVO3")).encontrado);
    QVERIFY(e.c->itens.isEmpty());

    // Saved: the next code, the scan as its barcode, the article on the order.
    {
        Dialogos d({[](QDialog *dlg) {
            QCOMPARE(dlg->objectName(), QStringLiteral("dialogoArtigo"));
            dlg->findChild<QLineEdit *>(QStringLiteral("campoDesignacao"))->setText(QStringLiteral("Pastel de nata"));
            // Typed with a decimal comma, and expected on the order line as 1.3.
            dlg->findChild<QLineEdit *>(QStringLiteral("campoPreco"))->setText(QStringLiteral("1,30"));
            dlg->findChild<QPushButton *>(QStringLiteral("artigoGuardar"))->click();
        }});
        d.botoes = {botaoComTexto(I18n::t("comanda.criar_novo_artigo"))};
        e.c->campoCodigo->setText(QStringLiteral("NOVO3"));
        e.c->processarCodigoLido();
    }
    const BarcodeArtigo b = e.t.db().artigoBarcodeBuscar(QStringLiteral("NOVO3"));
    QVERIFY(b.encontrado);
    // The article receives the next free code, while the scanned text becomes its barcode; the two
    // are separate.
    QCOMPARE(b.codigo, QString::number(proximo));
    QCOMPARE(b.quantidade, 1.0);
    QCOMPARE(e.c->itens.size(), 1);
    QCOMPARE(e.c->itens.first().designacao, QStringLiteral("Pastel de nata"));
    QCOMPARE(e.c->itens.first().preco_unit, 1.3);

    // An operator without the right to edit articles is refused before any dialog.
    tabelas.definirOperador(12);
    QVERIFY(e.t.exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', 'misc_editar_artigos', 0)"));
    {
        Dialogos d;
        d.botoes = {botaoComTexto(I18n::t("comanda.criar_novo_artigo"))};
        e.c->campoCodigo->setText(QStringLiteral("NOVO4"));
        e.c->processarCodigoLido();
        QCOMPARE(d.dialogos, 0);
        // The order screen is still run by operator 11, so the refusal follows the operator set on
        // the catalogue screen. It is the last box because the one about the unknown code came
        // first.
        QCOMPARE(d.caixas.textos.last(), I18n::t("perm.negado_msg"));
    }
    e.c->ecraTabelas = nullptr;
}

// Counterpart of pressaoLonga with a catalogue screen attached: the long press opens the article
// editor, and the saved name must appear on the tile.
void TstComandaAcoes::pressaoLongaAbreEditor()
{
    Ecra e([](BdTeste &t) { QVERIFY(t.db().configSet(QStringLiteral("ui_pressao_longa_ms"), QStringLiteral("300"))); });
    TabelasWidget tabelas(&e.t.db());
    tabelas.definirOperador(11);
    e.c->ecraTabelas = &tabelas;
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    tileDe(e.c.get(), "familia_id", 1)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPushButton *b = tileDe(e.c.get(), "artigo_id", 2);
    QVERIFY(b);
    Dialogos d({[](QDialog *dlg) {
        QCOMPARE(dlg->objectName(), QStringLiteral("dialogoArtigo"));
        dlg->findChild<QLineEdit *>(QStringLiteral("campoDesignacao"))->setText(QStringLiteral("Bica cheia"));
        dlg->findChild<QPushButton *>(QStringLiteral("artigoGuardar"))->click();
    }});
    const QPoint o(200, 200);
    rato(b, QEvent::MouseButtonPress, o);
    QTRY_COMPARE_WITH_TIMEOUT(d.dialogos, 1, 5000);
    // Saving may have rebuilt the tiles, so the button is looked up again instead of using b,
    // which could already be deleted. The release must not add the article.
    rato(tileDe(e.c.get(), "artigo_id", 2), QEvent::MouseButtonRelease, o);
    QVERIFY(e.c->itens.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The tile shows the saved name.
    QPushButton *depois = tileDe(e.c.get(), "artigo_id", 2);
    QVERIFY(depois);
    bool mostra = false;
    // The name may be shown in a label of the tile or on the button itself; the test accepts both.
    for (QLabel *l : depois->parentWidget()->findChildren<QLabel *>())
        mostra = mostra || l->text().contains(QStringLiteral("Bica cheia"));
    if (!mostra)
        mostra = depois->text().contains(QStringLiteral("Bica cheia"));
    QVERIFY(mostra);
    // Clears the pointer before tabelas goes out of scope, as the screen outlives it.
    e.c->ecraTabelas = nullptr;
}

// The screen keeps the catalogue between tables and refreshes it when it was changed through the
// database manager. The test shows both sides, then checks that a change to a single article
// updates the kept data without rebuilding the families page.
void TstComandaAcoes::catalogoEntreMesas()
{
    Ecra e;
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    QVERIFY(!tileDe(e.c.get(), "familia_id", 3)); // "Vazia": no article
    // A row written behind the screen's back is not read again at the next table...
    QVERIFY(e.t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, familia, uid) "
                     "VALUES (40, 'Z', 'Oculto', 1, 3, 'uz')"));
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    QVERIFY(!tileDe(e.c.get(), "familia_id", 3));
    // ...a catalogue save is.
    ArtigoGestao a;
    a.designacao = QStringLiteral("Salada");
    a.familia = 3;
    QString erro;
    QVERIFY2(e.t.db().gestaoSalvarArtigo(a, erro), qPrintable(erro));
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    // Vazia now has an article, so its tile appears.
    QVERIFY(tileDe(e.c.get(), "familia_id", 3));

    // Only an article changed (price and family): the family page stays, its
    // counts follow, and the kept articles are those a whole read gives.
    QWidget *pagina = e.c->painelFamilias;
    ArtigoGestao bica;
    // The article is loaded in full before it is changed, so that saving does not overwrite its
    // other fields with defaults.
    QVERIFY(e.t.db().gestaoArtigo(2, bica));
    bica.preco1 = 0.95;
    bica.familia = 2;
    QVERIFY2(e.t.db().gestaoSalvarArtigo(bica, erro), qPrintable(erro));
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    // The same pointer means that the families page was kept and not built anew.
    QCOMPARE(e.c->painelFamilias, pagina);
    const auto contagem = [&](int familia) {
        return tileDe(e.c.get(), "familia_id", familia)->parentWidget()->findChild<QLabel *>(QStringLiteral("contagemTile"))
            ->text();
    };
    // Bica moved from Bebidas to Comida, so Bebidas falls from 2 to 1 and Comida rises from 3 to
    // 4.
    QCOMPARE(contagem(1), I18n::t("familias.artigos_count", {{"n", 1}}));
    QCOMPARE(contagem(2), I18n::t("familias.artigos_count", {{"n", 4}}));
    // Reduces each article to id, family and price, such as 2:2:0.95 for the moved Bica. Comparing
    // the lists also compares their order.
    const auto ids = [](const QList<Artigo> &l) {
        QStringList r;
        for (const Artigo &x : l)
            r << QStringLiteral("%1:%2:%3").arg(x.id).arg(x.familia_id).arg(x.preco);
        return r;
    };
    QCOMPARE(ids(e.c->artigosCache), ids(e.t.db().artigos(true)));
}

// The class is declared in a .cpp file, so its generated meta-object code has to be included below
// for the test to link.
QTEST_MAIN(TstComandaAcoes)
#include "tst_comandaacoes.moc"
