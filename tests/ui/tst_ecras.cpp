// Every screen and dialog as a cashier meets it, inside the real main window
// on a full screen of 1366 x 768 (or the size in TARVELO_ECRA, "1920x1080"),
// each reached by its real path. Every picture must pass the layout check of
// VerificacaoEcra.h. With TARVELO_CAPTURAS set to a folder the pictures are
// saved there; "cmake --build build --target capturas" renders both sizes
// into docs/screens.
//
// A new screen is one more entry in ecras(): a picture name and the path to it.
#include "PercursoEcras.h"

#include "EcraOffscreen.h"

#include "../at/FalsaAT.h"
#include "CentralFalsa.h"
#include "RedeTeste.h"
#include "../guias/ApoioGuias.h"
#include "../devices/FalsosBalanca.h"
#include "../devices/ImpressoraFalsa.h"
#include "../stock/FixtureCompras.h"

#include "BuildConfig.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "export/SaftFicheiro.h"
#include "fiscal/Adquirente.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/Parcela.h"
#include "sala/ContaLida.h"
#include "sync/DbSync.h"
#include "sync/PedidosMesaClient.h"
#include "sync/WebSyncClient.h"
#include "ui/CoresTema.h"
#include "caixa/TalaoFechoPendente.h"
#include "ui/caixa/CaixaDialog.h"
#include "ui/caixa/CaixaReciboDialog.h"
#include "ui/caixa/CaixaValorDialog.h"
#include "ui/etiquetas/EtiquetasWidget.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/pagamento/ReceiptDialog.h"
#include "ui/pedidos/PedidosMesaDialog.h"
#include "ui/producao/ComandaProducaoDialog.h"
#include "ui/setup/SetupWizardDialog.h"
#include "ui/stock/ComprasStockWidget.h"
#include "ui/stock/InventarioAnualWidget.h"
#include "ui/tabelas/TabelasWidget.h"
#include "ui/teclados/AlfanumericoKeypadDialog.h"
#include "ui/teclados/NumericKeypadDialog.h"
#include "ui/teclados/TextoNumericoDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QRadioButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QScrollArea>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <limits>

namespace {

// One row of the screen list: a picture name, the path that reaches the screen and pictures it,
// and how the shop is set up beforehand. TstEcras::ecra builds a Percurso from inicio and
// preparar, runs caminho on it and then demands that exactly one picture was taken, under nome.
// The last two members have defaults, so a plain row gives only a name and a path.
struct Ecra {
    enum Inicio { ComJanela, SemJanela };
    // Must be unique and begin with a word that areaDe knows; initTestCase checks both. The same
    // text is the data tag of the test row and the name its picture must have.
    QString nome;
    // A QVERIFY inside the path only leaves the lambda or helper it stands in, not the test. That
    // is why ecra asks currentTestFailed once the path has returned.
    std::function<void(Percurso &)> caminho;
    // SemJanela: the screens of the start sequence, before the main window.
    Inicio inicio = ComJanela;
    // What the shop holds before the window first reads it.
    std::function<void(LojaEcras &)> preparar = {};
};

ItemComanda linha(int artigo, const QString &nome, double qtd, double preco, const QStringList &comentarios = {})
{
    // The line is put together by hand, without reading the article from the shop. The code is X
    // and the id, so article 4 gets X4, and the VAT is the normal rate. Name and price are what
    // the caller gives, whatever the shop holds under that id.
    ItemComanda it;
    it.artigo_id = artigo;
    it.codigo = QStringLiteral("X%1").arg(artigo);
    it.designacao = nome;
    it.preco_unit = preco;
    it.iva = taxaIva(QStringLiteral("normal"));
    it.quantidade = qtd;
    it.comentarios = comentarios;
    return it;
}

// A station that uploads to a back office (never reached by these pictures),
// with everything it holds already sent.
void lojaComCentral(LojaEcras &l)
{
    // The address, key and shop number are written as settings. Rows pass this function as
    // preparar, so the settings are there before the main window first reads them.
    QVERIFY(l.db().configSet("sync_servidor_url", "https://central.example"));
    QVERIFY(l.db().configSet("sync_api_key", "chave"));
    QVERIFY(l.db().configSet("sync_loja_id", "4"));
    // Tables of the sync package keep track of their upload in one of two ways. Those without a
    // cursor key carry a sync_pendente flag on each row, which is cleared here. The others keep a
    // cursor among the settings, which is moved to the largest int, 2147483647, far beyond the ids
    // a test shop reaches.
    for (const QString &t : db_tabelasPacoteSync()) {
        const QString cursor = db_chaveCursorSync(t);
        if (cursor.isEmpty())
            QVERIFY2(l.t.exec(QStringLiteral("UPDATE %1 SET sync_pendente = 0").arg(t)), qPrintable(t));
        else
            QVERIFY(l.db().configSet(cursor, QStringLiteral("%1").arg(std::numeric_limits<int>::max())));
    }
    // Fails here, next to the cause, if a table still counts as waiting after the loop. The
    // picture of the green sync button and the rows that add their own pending documents start
    // from a shop with nothing left to send.
    QVERIFY(!l.db().syncHaPendentes());
    // The shop's number names its series: those of shop 4, registered.
    l.db().seriesEmFalta();
    // Runs after seriesEmFalta, whose result is not used, so that rows it may add are covered too.
    // The update has no condition: every series gets the same code and becomes active, and no
    // login then stops at the series check.
    QVERIFY(l.t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
}

// Online table orders of the pictures: three waiting (a long table name,
// comments, a note) and one accepted on the website for a table this station
// does not have.
PedidoMesa pedidoEcras(const QString &codigo, const QString &mesa, const QString &criado,
                       const QList<QPair<QString, QStringList>> &linhas, const QString &nota = {})
{
    // Each line gets uid k1, a quantity of 2 and a price of 1.40, and so adds 2.80 to the total:
    // an order of two lines comes to 5.60. Callers that need other articles or prices, as
    // pedidosALancar does, overwrite the lines and must then set the total themselves, as it is
    // not worked out again.
    PedidoMesa p;
    p.codigo = codigo;
    p.mesa_id = 2;
    p.mesa_nome = mesa;
    p.criado_em = criado;
    p.nota = nota;
    for (const auto &l : linhas) {
        LinhaPedidoMesa lp;
        lp.uid = QStringLiteral("k1");
        lp.designacao = l.first;
        lp.qtd = 2;
        lp.preco_unit = 1.4;
        lp.comentarios = l.second;
        p.linhas << lp;
        p.total += 2.8;
    }
    return p;
}

void pedidosEcras(Percurso &p)
{
    p.mesas();
    // The moment is passed along with the orders instead of being read from a clock. It lies 36
    // seconds after the first order and 14 minutes 56 seconds after the third, so whatever is
    // worked out from it is the same at each render.
    const QString hora = QStringLiteral("2026-03-14 12:34:56");
    // The orders are handed straight to the window's own slot, as if its client had just received
    // them. No back office has to answer, but the tables must be showing first, which the call to
    // p.mesas sees to.
    p.janela->onPedidosMesaRecebidos(
        {pedidoEcras("Q1", "Esplanada 3 — junto à fonte, do lado da sombra", "2026-03-14 12:34:20",
                     {{"Galão", {}}, {"Bife da vazia grelhado com batata frita e ovo estrelado", {"Mal passado", "Sem sal"}}},
                     "Somos 6 & trazemos um bolo <surpresa>, por favor não cantem"),
         pedidoEcras("Q2", "Salão 4", "2026-03-14 12:31:10", {{"Bica", {}}, {"Pastel de nata", {}}}),
         pedidoEcras("Q3", "Bar 1", "2026-03-14 12:20:00", {{"Tinto Douro DOC Reserva 2019 (garrafa 75 cl)", {}}})},
        hora);
    PedidoMesa falha = pedidoEcras("F1", "Esplanada 9", "", {{"Galão", {}}});
    // Replaces the table id 2 that pedidoEcras gives, so that the accepted order names a table
    // this station does not have and cannot be launched.
    falha.mesa_id = 999;
    p.janela->lancarAceitesNoSite({falha});
}

// A count of the main warehouse closed on 30 December, which the annual
// inventory of the year before the pictures' moment proposes.
void contagemFechada(LojaEcras &l)
{
    // The count is opened through the database's own call for the main warehouse, and its id is
    // read from the returned map. Each later step is checked for its ok value, since a count that
    // failed half way would leave the annual inventory with nothing to propose.
    const qlonglong id = l.db().inventarioNovoQml(l.db().armazemPrincipalId(), 10).value(QStringLiteral("id")).toLongLong();
    // The quantity is 12 plus the article id, so articles 2, 3 and 4 are counted as 14, 15 and 16
    // and their lines can be told apart in the picture.
    for (int artigo : {2, 3, 4})
        QVERIFY(l.db().inventarioContarQml(id, artigo, 12 + artigo, false).value(QStringLiteral("ok")).toBool());
    QVERIFY(l.db().inventarioFecharQml(id, 10).value(QStringLiteral("ok")).toBool());
    // The calls above take no date, so the closing moment is rewritten once the count is closed.
    // There is no condition on the id: the update would move other counts too, and the helper
    // relies on its own being the only one in the shop.
    QVERIFY(l.t.exec("UPDATE inventarios SET data_fim = '2025-12-30 18:00:00'"));
}

// The progress dialog of long work held still for its picture (its own
// reading of the work stopped, showing feitos of total with texto), then
// cancelled.
void progressoParado(Percurso &p, QDialog *d, const QString &texto, int feitos, int total, const QString &foto)
{
    // The timer is stopped first. Left running, it could write the true state of the work over the
    // text and the bar between these lines and the picture.
    d->findChild<QTimer *>(QStringLiteral("progressoLeitura"))->stop();
    d->findChild<QLabel *>(QStringLiteral("progressoTexto"))->setText(texto);
    auto *barra = d->findChild<QProgressBar *>(QStringLiteral("progressoBarra"));
    // The range comes before the value, because QProgressBar drops a value outside its range: a
    // bar that still ended at 100 would ignore 20000 and the picture would show it empty.
    barra->setRange(0, total);
    barra->setValue(feitos);
    p.fotografar(foto);
    // Cancelling asks the work to stop, so the row need not wait for tens of thousands of
    // documents or articles after its picture. The notice that follows is answered by a handler
    // the row has set up.
    d->findChild<QPushButton *>(QStringLiteral("progressoCancelar"))->click();
}

// An open count of the main warehouse: long names, stock above, equal to and
// below the counts.
void contagemAberta(LojaEcras &l)
{
    const int arm = l.db().armazemPrincipalId();
    // Stock is written straight into the table for articles 1, 3, 4 and 5. Article 6 is left out
    // on purpose of this insert, as it is counted below without a stock row made here.
    QVERIFY(l.t.exec(QStringLiteral("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES "
                                    "(1, %1, 4), (5, %1, 12), (3, %1, 7.5), (4, %1, 40)")
                         .arg(arm)));
    const qlonglong id = l.db().inventarioNovoQml(arm, 10).value(QStringLiteral("id")).toLongLong();
    // Set against the stock above, article 1 counts 4 of 4 (no difference), article 5 counts 14 of
    // 12 (2 over) and article 3 counts 6 of 7.5 (1.5 short). Article 4 has 40 in stock and no
    // count, and article 6 a count of 3.25 in part units.
    const QList<QPair<int, double>> contagens{{1, 4}, {5, 14}, {3, 6}, {6, 3.25}};
    for (const auto &[artigo, qtd] : contagens)
        QVERIFY(l.db().inventarioContarQml(id, artigo, qtd, false).value(QStringLiteral("ok")).toBool());
}

void inventarios(Percurso &p)
{
    // The way to the counts page. Its tile is number 3, the same index under which
    // ComprasStockWidget keeps the page's table, so contagemNaPagina can go on with tabelas[3].
    p.mesas();
    p.tocar(QStringLiteral("gestaoBotao"));
    p.tocar(QStringLiteral("btnComprasStock"));
    p.tocar(QStringLiteral("tile3"));
}

// The counts page, then the page of its first count; naPagina runs in it.
void contagemNaPagina(Percurso &p, const std::function<void(QDialog *)> &naPagina)
{
    inventarios(p);
    // Looked up by its object name and not by type alone, because the master-data screen holds a
    // ComprasStockWidget of its own, which the compras_fornecedor row uses.
    auto *cs = p.janela->findChild<ComprasStockWidget *>(QStringLiteral("paginaComprasStock"));
    QVERIFY(cs);
    // The signal is emitted directly instead of sending a mouse double click, so no cell position
    // has to be worked out. It names row 0, so the shop must hold a count by then; the rows that
    // come here prepare it with contagemAberta.
    p.modal<QDialog>([&] { emit cs->tabelas[3]->cellDoubleClicked(0, 0); }, QString(),
                     QStringLiteral("paginaInventario"), [&](QDialog *d) {
                         naPagina(d);
                         // The callback may have closed the page already, and then there is
                         // nothing left to reject. Otherwise the page must be closed here, as the
                         // action that opened it returns only after that.
                         if (d->isVisible())
                             d->reject();
                     });
}

// Three purchases on account from a supplier with a long name: two overdue.
void comprasEmDivida(LojaEcras &l)
{
    // The uid fmin is what ties the purchases below to this supplier. They carry the name as well,
    // so it must be written the same in both places. The term of 30 days matches the distance
    // between their dates and due dates.
    QVERIFY(l.t.exec("INSERT INTO fornecedores (nome, contribuinte, uid, prazo) VALUES "
                     "('Distribuidora de Bebidas e Águas do Minho, Lda', '501234567', 'fmin', 30)"));
    const QStringList vencimentos{QStringLiteral("2026-02-02"), QStringLiteral("2026-03-10"), QStringLiteral("2026-04-13")};
    // The totals grow with the row: 120.50, 241.00 and 361.50, with no VAT and nothing paid. Each
    // date is set 30 days before the due date by SQLite's date modifier. A placeholder such as %1
    // stands in several places, and one arg call fills them all.
    for (int i = 0; i < vencimentos.size(); ++i)
        QVERIFY(l.t.exec(QStringLiteral("INSERT INTO compras (uid, posto, numero, data, hora, fornecedor_uid, "
                                        "fornecedor_nome, referencia, total_sem_iva, total_iva, total, pagamento, "
                                        "vencimento, pago) VALUES ('cp%1', 1, %1, date('%2', '-30 days'), '10:00:00', "
                                        "'fmin', 'Distribuidora de Bebidas e Águas do Minho, Lda', 'FT 2026/%1', "
                                        "%3, 0, %3, 'cc', '%2', 0)")
                             .arg(i + 1)
                             .arg(vencimentos.at(i))
                             .arg(120.5 * (i + 1))));
}

// The same purchases with two notes issued, one by transfer and one in cash.
void liquidacoesFeitas(LojaEcras &l)
{
    // The debt must exist first, since each note settles part of one of its purchases.
    comprasEmDivida(l);
    for (const char *meio : {"transferencia", "cheque"}) {
        // Both notes pay 50 towards the same purchase, the one with the lowest id. Of its 120.50
        // the first note leaves 70.50 and the second 20.50, so the purchase is still open after
        // both and the second note is not refused as already settled.
        const QVariantMap r = l.db().liquidacaoGravarQml(
            {{QStringLiteral("fornecedor_uid"), QStringLiteral("fmin")},
             {QStringLiteral("meio"), QString::fromLatin1(meio)},
             {QStringLiteral("referencia"), QStringLiteral("TRF 2026/0311")},
             {QStringLiteral("linhas"),
              QVariantList{QVariantMap{{QStringLiteral("compra_id"), l.t.valor("SELECT MIN(id) FROM compras")},
                                       {QStringLiteral("valor"), 50}}}}},
            10);
        QVERIFY2(r.value(QStringLiteral("ok")).toBool(), qPrintable(r.value(QStringLiteral("erro")).toString()));
    }
}

// The supplier-accounts page reached from management, then the settlement
// dialog of its first supplier; naDialogo runs in it.
void liquidacaoAberta(Percurso &p, const std::function<void(QDialog *)> &naDialogo)
{
    p.mesas();
    p.tocar(QStringLiteral("gestaoBotao"));
    p.tocar(QStringLiteral("btnComprasStock"));
    // Tile 5 opens the supplier accounts, whose table is tabelas[5] further down. The two numbers
    // must stay in step.
    p.tocar(QStringLiteral("tile5"));
    auto *cs = p.janela->findChild<ComprasStockWidget *>(QStringLiteral("paginaComprasStock"));
    QVERIFY(cs);
    // Row 0 is the first supplier listed, so a debt must have been prepared before the window
    // opened. The dialog runs modally inside this signal, and naDialogo is called while the signal
    // has not yet returned.
    p.modal<QDialog>([&] { emit cs->tabelas[5]->cellDoubleClicked(0, 0); }, QString(),
                     QStringLiteral("dialogoLiquidacao"), [&](QDialog *d) {
                         naDialogo(d);
                         if (d->isVisible())
                             d->reject();
                     });
}

void historicoAberto(Percurso &p, const std::function<void(QDialog *)> &naJanela)
{
    p.mesas();
    p.tocar(QStringLiteral("gestaoBotao"));
    p.tocar(QStringLiteral("btnComprasStock"));
    p.tocar(QStringLiteral("tile5"));
    // p.tocar finds a button by object name or, as here, by the text it shows. The symbol and the
    // space belong to that text, so both must be written exactly as the page writes them.
    p.modal<QDialog>([&] { p.tocar(QStringLiteral("📜 ") + I18n::t(QStringLiteral("cs.liq_historico"))); },
                     QString(), QStringLiteral("historicoLiquidacoes"), [&](QDialog *d) {
                         naJanela(d);
                         // Rejected without asking whether the window is still open, so naJanela
                         // must leave it open, unlike the callbacks of liquidacaoAberta and
                         // contagemNaPagina.
                         d->reject();
                     });
}

bool syncVerde(Percurso &p)
{
    // The state is read from the button's style sheet: it counts as green when the style holds the
    // theme's colour constant. No colour value is written here, so a change of the constant needs
    // no change in this test.
    return p.botao(QStringLiteral("syncBotao"))->styleSheet().contains(QStringLiteral(COR_VERDE_BOTAO));
}

// Salão 3 with a long line with comments, a sent line and a discounted one.
void comandaCheia(Percurso &p)
{
    p.mesas();
    p.mesa(QStringLiteral("Salão 3"));
    ComandaWidget *c = p.comanda();
    // Two steaks at 12.00 make 24.00 and the three coffees 2.40. The comments and the long name
    // are there to make the line wrap in the picture.
    ItemComanda bife = linha(6, QStringLiteral("Bife da vazia grelhado com batata frita e ovo estrelado"), 2, 12.0,
                             {QStringLiteral("Ponto da carne: Médio"), QStringLiteral("Sem sal")});
    ItemComanda queijo = linha(7, QStringLiteral("Queijo da Serra"), 0.35, 10.0);
    // Takes 12.5 % off 0.35 x 10.00, so 3.50 falls to 3.0625. With 24.00 for the steaks and 2.40
    // for the coffees the order is worth about 29.46, which is less than the 50,00 the payment
    // helpers hand over.
    queijo.desconto_pct = 12.5;
    c->itens = {bife, linha(4, QStringLiteral("Bica"), 3, 0.80), queijo};
    // Says how much of each article production already has: both steaks (2 of 2), two of the three
    // coffees and none of the cheese. Leaving the table therefore still has one coffee and the
    // cheese to send, which the production rows rely on.
    c->quantidadesEnviadas = {{6, 2.0}, {4, 2.0}};
    // The lines were assigned to the widget's members directly, so nothing has told its list and
    // totals about them. Without this call the picture could still show the order as it was
    // before.
    c->atualizarComanda();
}

QLineEdit *campo(QWidget *onde, const QString &nome)
{
    // Walks what acharTodos gives and returns the first field with the name. The result is null
    // when there is none, and callers use it at once, so the page or dialog with the field must be
    // open by then.
    for (QLineEdit *e : acharTodos<QLineEdit>(onde))
        if (e->objectName() == nome)
            return e;
    return nullptr;
}

// Taps a widget as a finger does (press and release in its middle).
// The master-data screen as the operator with this PIN reaches it: tables,
// management, the catalogue button; then the card (1-8) when given.
void tabelas(Percurso &p, int cartao = 0, const QString &pin = QStringLiteral("246810"))
{
    // Enters by PIN instead of through p.mesas, because what the master data offers depends on who
    // looks at it. Without a PIN the default operator is used; the pictures of a limited role or
    // of a manager pass another one.
    p.entrar(pin);
    p.tocar(QStringLiteral("gestaoBotao"));
    p.tocar(QStringLiteral("btnTabelas"));
    // The article list is read off the window's thread.
    QTRY_VERIFY(p.janela->findChild<TabelasWidget *>()->listaArtigosPronta());
    // Card 0 means stay on the overview of cards. The article list has been waited for in either
    // case, so no reading is still under way when a row goes on to rename or change tables.
    if (cartao > 0)
        p.tocar(QStringLiteral("cartaoTabelas%1").arg(cartao));
}

// Opens the article editor on the article with this id (0: a new one).
void editorArtigo(Percurso &p, int id, const QString &foto, const std::function<void(QDialog *)> &preparar = {})
{
    tabelas(p, 1);
    if (id > 0) {
        // The row is found by the article id kept in the first cell's user data. The order in
        // which the list shows its articles therefore does not matter, and codes or names may be
        // changed by a row.
        auto *tabela = p.janela->findChild<QTableWidget *>(QStringLiteral("tabelaArtigos"));
        for (int r = 0; r < tabela->rowCount(); ++r)
            if (tabela->item(r, 0)->data(Qt::UserRole).toInt() == id)
                tabela->setCurrentCell(r, 0);
    }
    // Editing acts on the row made current above, while id 0 takes the other button and opens an
    // empty editor. Both lead to a dialog with the same object name, so one handler serves for the
    // two.
    p.modal<QDialog>([&] { p.tocar(I18n::t(id > 0 ? QStringLiteral("gestao.editar") : QStringLiteral("gestao.novo_artigo"))); },
                     foto, QStringLiteral("dialogoArtigo"), [&](QDialog *d) {
                         // Runs before the picture, so that a row can choose values or scroll to
                         // the part it is about. The editor is rejected afterwards, and nothing
                         // typed here is saved.
                         if (preparar)
                             preparar(d);
                         p.fotografar(foto);
                         d->reject();
                     });
}

// Makes the row whose first cell reads texto current in the named table.
void linhaAtual(Percurso &p, const QString &tabela, const QString &texto)
{
    // The whole text of the first cell is compared, so a cell with something added must be given
    // with it, as tabelas_familia_eliminar does for a hidden family. When several rows match, the
    // last one stays current.
    auto *t = p.janela->findChild<QTableWidget *>(tabela);
    QVERIFY(t);
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0) && t->item(r, 0)->text() == texto)
            t->setCurrentCell(r, 0);
}

// On the master-data card, opens an editor with the visible button texted with
// chave (on the row linha when given) and pictures it after preparar.
void editorTabelas(Percurso &p, int cartao, const QString &tabela, const QString &linha, const QString &chave,
                   const QString &dialogo, const QString &foto, const std::function<void(QDialog *)> &preparar = {})
{
    tabelas(p, cartao);
    // An empty linha means that no row has to be chosen, for buttons that make something new.
    // Otherwise the row must be current before the tap, as the edit button works on the current
    // one.
    if (!linha.isEmpty())
        linhaAtual(p, tabela, linha);
    // The picture name is passed to p.modal although the callback takes the picture itself. The
    // callback needs to run preparar first and to close the editor unsaved afterwards.
    p.modal<QDialog>([&] { p.tocar(I18n::t(chave)); }, foto, dialogo, [&](QDialog *d) {
        if (preparar)
            preparar(d);
        p.fotografar(foto);
        d->reject();
    });
}

void tocarEm(QWidget *w)
{
    // Turns a null widget into a failed check instead of a crash, so callers can pass the result
    // of a search directly, as is done with tileArtigo.
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
    // Lets queued signals and posted events run, so that the effect of the tap has happened when
    // the caller looks for it.
    QCoreApplication::processEvents();
}

// Opens the payment page of Salão 3's full order.
void pagamento(Percurso &p)
{
    // The order is filled before the payment button is tapped, because the page takes its amount
    // from the order, about 29.46 here.
    comandaCheia(p);
    p.tocar(QStringLiteral("botaoPagar"));
}

// Pays Salão 3 in cash with 50.00 and opens the fiscal-data question.
void confirmarPagamento(Percurso &p)
{
    pagamento(p);
    // The amount is written with a comma as decimal mark. As 50,00 covers the whole order,
    // confirming goes on to the fiscal-data question; a smaller sum would be taken as a part
    // payment, as in the pagamento_partes row.
    campo(p.janela.get(), QStringLiteral("campoRecebido"))->setText(QStringLiteral("50,00"));
    p.tocar(QStringLiteral("confirmarBotao"));
}

// The counter of retail mode with two lines; suspensas parked sales waiting.
void balcao(Percurso &p, bool suspensas = false)
{
    // The sale mode is stored before p.mesas enters the shop, since the mode decides whether the
    // operator lands on the tables or at the counter.
    QVERIFY(p.db().definirModoVenda(QStringLiteral("retalho")));
    if (suspensas) {
        ItemComanda pudim = linha(1, QStringLiteral("Pudim Abade de Priscos com calda de caramelo"), 2, 4.5);
        // suspenderVenda is given the total worked out by hand: 2 x 4.50 and 1.5 x 1.20 are 9.00
        // and 1.80, together 10.80. A result above 0 counts as success. The long label shows how
        // the list copes with it.
        QVERIFY(p.db().suspenderVenda({pudim, linha(2, QStringLiteral("Pastel de nata"), 1.5, 1.2)}, 10.8, 10,
                                      QStringLiteral("Sr. Albuquerque — volta já com o cartão")) > 0);
        // The second sale has no label, so the list of parked sales shows one entry with and one
        // without.
        QVERIFY(p.db().suspenderVenda({linha(6, QStringLiteral("Bife"), 1, 12.0)}, 12.0, 10, QString()) > 0);
    }
    // In retail mode entering leads straight to an order, which is why no table is tapped before
    // p.comanda() is used.
    p.mesas();
    ComandaWidget *c = p.comanda();
    // With parked sales waiting the current order stays empty; without them it gets two lines
    // worth 4.50 and 24.00. The widget is refreshed by hand, as its members were set directly.
    if (!suspensas) {
        c->itens = {linha(1, QStringLiteral("Pudim Abade de Priscos com calda de caramelo"), 1, 4.5),
                    linha(5, QStringLiteral("Tinto Douro DOC Reserva 2019 (garrafa 75 cl)"), 1, 24.0)};
        c->atualizarComanda();
    }
}

// The tile of an article on the level page shown.
QPushButton *tileArtigo(Percurso &p, int artigo)
{
    // Tiles of other levels may still exist while hidden, so only a visible one with the article's
    // id counts. The result is null when the level on show does not hold the article, and tocarEm
    // turns that into a failure.
    for (QWidget *t : p.comanda()->findChildren<QWidget *>(QStringLiteral("tile")))
        if (t->isVisible() && t->property("artigo_id").toInt() == artigo)
            return t->findChild<QPushButton *>(QStringLiteral("botaoTile"));
    return nullptr;
}

// Articles of the kitchen and the bar sent to production when the table is
// left: the kitchen is the seeded screen, the bar a printer nobody answers.
void producao(LojaEcras &l, bool impressoraParada)
{
    // Articles 6 and 7 go to section 1. The order of comandaCheia has both, so a table left after
    // it always has something for the kitchen.
    QVERIFY(l.t.exec("UPDATE artigos SET seccao_id = 1 WHERE id IN (6, 7)"));
    if (impressoraParada) {
        // The printer gets id 2 by hand so that the section below can point at it. Its destination
        // is port 1 on this machine, where the connection fails and brings up the notice about the
        // printer.
        QVERIFY(l.t.exec("INSERT INTO impressoras (id, nome, tipo, destino, ordem, ativo) "
                         "VALUES (2, 'Bar', 'fisica', '127.0.0.1:1', 1, 1)"));
        QVERIFY(l.t.exec("UPDATE seccoes SET impressora_id = 2 WHERE id = 2"));
        // Article 4, the coffee of comandaCheia, is one of the two moved to section 2. One of its
        // three cups is still unsent there, so the printer that fails really has a ticket to
        // print.
        QVERIFY(l.t.exec("UPDATE artigos SET seccao_id = 2 WHERE id IN (3, 4)"));
    }
}

// A full table billed from its consultation with 50,00 handed over; the
// receipt pictured under `foto` (none when empty).
void mesaFaturada(Percurso &p, const QString &foto)
{
    comandaCheia(p);
    // The consultation is made first and its slip closed at once, so that the document issued
    // further down comes from a table that already has one.
    p.modal<ReceiptDialog>([&] { p.tocar(QStringLiteral("botaoImprimirConta")); }, QString(), QString(),
                           [](ReceiptDialog *d) { d->reject(); });
    // Set up before the payment is confirmed, because the fiscal-data dialog opens inside that tap
    // and ahead of the receipt. It is finished without a tax number.
    QuandoModal<QDialog> semNif(QStringLiteral("dialogoDadosFiscais"), [](QDialog *d) {
        d->findChild<QPushButton *>(QStringLiteral("btnFinalizar"))->click();
    });
    p.tocar(QStringLiteral("botaoPagar"));
    campo(p.janela.get(), QStringLiteral("campoRecebido"))->setText(QStringLiteral("50,00"));
    // With no name given the receipt is only closed. The recibo_segunda_via row needs this: its
    // own picture is the second copy, and a row may take just one picture.
    if (foto.isEmpty())
        p.modal<ReceiptDialog>([&] { p.tocar(QStringLiteral("confirmarBotao")); }, QString(), QString(),
                               [](ReceiptDialog *d) { d->reject(); });
    else
        p.modal<ReceiptDialog>([&] { p.tocar(QStringLiteral("confirmarBotao")); }, foto);
}

// Three invoices of the restaurant customer, the first one overdue.
void faturasCliente(LojaEcras &l)
{
    // The list of payments is empty, which leaves each FT owed by the customer: 60.00, 40.00 and
    // 125.50, or 225.50 in all.
    for (double v : {60.0, 40.0, 125.5}) {
        const ResultadoVenda r = l.db().registarVendaReal({}, {itemTeste(0, QStringLiteral("X"), v)}, {}, 10, {},
                                                          Adquirente{QStringLiteral("501234567"), QStringLiteral("Restaurante Marisqueira Oceano Atlântico, Lda"), QStringLiteral("Avenida da República 1500"), QStringLiteral("1050-191"), QStringLiteral("Lisboa")},
                                                          QStringLiteral("FT"));
        QVERIFY2(r.ok, qPrintable(r.erro));
    }
    // Moves the due date of the document with the lowest id to three days before the pictures'
    // date. It is worked out from agoraEcras, so it stays overdue when that moment is changed. The
    // lowest id is the first of these invoices only in a shop without earlier documents.
    QVERIFY(l.t.exec(QStringLiteral("UPDATE docs SET d_venc = '%1' WHERE id = (SELECT MIN(id) FROM docs)")
                         .arg(agoraEcras().date().addDays(-3).toString(Qt::ISODate))));
}

// Today's sales in cash and by card, for the drawer's close.
void vendasDoDia(LojaEcras &l)
{
    // Cash comes to 33.00 (23.40 and 9.60) and card to 45.00, so the close has two means of
    // payment with different sums, 78.00 together.
    const QList<QPair<QString, double>> vendas{{QStringLiteral("cash"), 23.4}, {QStringLiteral("mb"), 45.0},
                                               {QStringLiteral("cash"), 9.6}};
    for (const auto &v : vendas) {
        // Each part gives the same figure as its amount and as the money handed over, so no change
        // is due and the drawer gains exactly the value of the cash sales.
        const ResultadoVenda r = l.db().registarVendaReal({}, {itemTeste(4, QStringLiteral("K2"), v.second)},
                                                          {Parcela{v.first, v.second, v.second}}, 10, {}, {},
                                                          QStringLiteral("FR"));
        QVERIFY2(r.ok, qPrintable(r.erro));
    }
}

// Chooses the restaurant customer in the current-accounts dialog.
void escolherRestaurante(QDialog *d)
{
    // Only the start of the row's text is compared, so whatever follows the first word may change.
    // If no entry matches, the selection stays as it was.
    auto *l = d->findChild<QListWidget *>(QStringLiteral("lista"));
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->text().startsWith(QStringLiteral("Restaurante")))
            l->setCurrentRow(i);
    // Choosing the row makes the dialog read the customer's figures; running the events lets that
    // settle before a caller takes a picture or types an amount.
    QCoreApplication::processEvents();
}

// The login of a super user whose station lacks registered series: the box
// that stops sales, its "register" answer, then naTabela in the series table.
void tabelaSeries(Percurso &p, const std::function<void(QDialog *)> &naTabela)
{
    // Clearing two codes before the login makes the check after it find series missing. The other
    // types keep theirs, which lets the same table serve the rows that finish or cancel the
    // registered FS series.
    QVERIFY(p.loja.t.exec("UPDATE series_at SET cod_validacao = '' WHERE doc_type IN ('FR', 'NC')"));
    // Answers the box by the role of its button and not by its text, which depends on the
    // language. The accept role is the answer that leads to the series table.
    QuandoModal<QMessageBox> registar([](QMessageBox *m) { botaoComPapel(QMessageBox::AcceptRole)(m)->click(); });
    // Declared outside the callback so that it outlives it. The box it answers comes only after
    // reject, when the callback's own locals are already gone.
    std::unique_ptr<QuandoModal<QMessageBox>> aindaEmFalta;
    p.modal<QDialog>([&] { p.mesas(); }, QString(), QStringLiteral("dialogoSeriesAt"), [&](QDialog *d) {
        naTabela(d);
        // Closed unregistered: a box says the series are still missing.
        aindaEmFalta = std::make_unique<QuandoModal<QMessageBox>>([](QMessageBox *m) { m->accept(); });
        d->reject();
    });
}

// The station's Tax Authority certificate and web-service user, for the
// series operations (the test certificates are made once per run).
void credenciaisAt(LojaEcras &l)
{
    // Both are function statics: the first call makes the certificate files and later rows reuse
    // them. The object stays alive for the whole run, as the paths it gives out are used again by
    // each row.
    static MaterialAT material;
    static const bool criado = material.criar();
    QVERIFY2(criado, qPrintable(material.erro));
    QString erro;
    QVERIFY2(l.db().atGravarCertificado(material.f(QStringLiteral("cliente.p12")),
                                        QString::fromLatin1(MaterialAT::kPassContentor), material.f(QStringLiteral("at.pem")),
                                        erro),
             qPrintable(erro));
    // This call reports by text, where an empty string means success, unlike the call above with
    // its bool and its separate error text. Comparing with QString() puts the reason into the log
    // when it fails.
    QCOMPARE(l.db().atGravarCredenciaisLocais(QStringLiteral("123456789/1"), QStringLiteral("pw-AT-ecras-7"),
                                              QStringLiteral("teste")),
             QString());
    // The web service is set to the same environment name that the credentials were stored under.
    QVERIFY(l.db().configSet("at_ws_ambiente", "teste"));
}

// Runs the action of row linha's menu in the series table (0 register, 1
// query, 2 finish, 3 cancel).
void acaoSerie(QDialog *tabelaDlg, const QString &tipo, int acao)
{
    auto *tabela = tabelaDlg->findChild<QTableWidget *>(QStringLiteral("tabelaSeriesAt"));
    for (int i = 0; i < tabela->rowCount(); ++i) {
        // Column 1 holds the document type, and the first row of that type is taken. The cell is
        // tested for null first, as a table may have cells without an item.
        if (tabela->item(i, 1) && tabela->item(i, 1)->text() == tipo) {
            // The row's actions hang on the menu of the button inside the widget of column 8.
            auto *botao = tabela->cellWidget(i, 8)->findChild<QPushButton *>();
            // Separators are dropped before counting, so that the index means the n-th real
            // action. Index 3 remains the fourth action however many dividing lines the menu draws
            // between the entries.
            QList<QAction *> acoes;
            for (QAction *a : botao->menu()->actions())
                if (!a->isSeparator())
                    acoes << a;
            // The action is triggered without opening the menu. The dialogs it leads to are modal,
            // so this line returns only once they have been closed.
            acoes.at(acao)->trigger();
            // Leaving here marks success; running past the loop means that no row had the type,
            // which is reported as a failure.
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no series row ") + tipo));
}

// The first-run wizard of the start sequence, on a new shop.
void assistente(Percurso &p, const std::function<void(QDialog *)> &naJanela)
{
    // Opens the wizard through the function the start sequence itself uses. It must report false
    // here, since the callback below ends it as rejected whatever page it has reached.
    p.modal<QDialog>([&] { QVERIFY(!caixasArranquePadrao().assistente(&p.db())); }, QString(), QString(),
                     [&](QDialog *d) {
                         naJanela(d);
                         d->done(QDialog::Rejected); // past the question Escape asks
                     });
}

void avancarAssistente(QDialog *d, int alvo)
{
    // Walks from the page on show to page alvo, counted from 0, filling in each page and pressing
    // the same button. Every step also asks for the page it starts from, so a page that refuses to
    // go on ends the walk there, and a step already done is not repeated.
    const auto campo = [d](const char *nome) { return d->findChild<QLineEdit *>(QLatin1String(nome)); };
    QPushButton *seguinte = d->findChild<QPushButton *>(QStringLiteral("btnConcluir"));
    auto *paginas = d->findChild<QStackedWidget *>(QStringLiteral("paginas"));
    if (alvo >= 1 && paginas->currentIndex() == 0)
        seguinte->click();
    if (alvo >= 2 && paginas->currentIndex() == 1) {
        campo("loja_nome")->setText(QStringLiteral("Café Central do Largo"));
        // A number that passes the Portuguese check: 5x9 + 0x8 + 9x7 + 8x6 + 7x5 + 6x4 + 5x3 + 4x2
        // is 238, 238 mod 11 is 7, and 11 - 7 gives the last digit 4. Another last digit would
        // keep the walk from passing this page.
        campo("loja_nif")->setText(QStringLiteral("509876544"));
        campo("loja_email")->setText(QStringLiteral("geral@cafecentral.pt"));
        campo("loja_morada")->setText(QStringLiteral("Largo do Paço 12"));
        campo("loja_localidade")->setText(QStringLiteral("Braga"));
        seguinte->click();
    }
    if (alvo >= 3 && paginas->currentIndex() == 2) {
        campo("adminNome")->setText(QStringLiteral("Maria Antónia"));
        // The PIN is typed into both fields with the same digits, as the second one repeats the
        // first for confirmation.
        campo("adminPin")->setText(QStringLiteral("246813"));
        campo("adminPinConfirmar")->setText(QStringLiteral("246813"));
        seguinte->click();
    }
    // The last click may leave layout work in the queue; it is done here so that the caller finds
    // the new page settled.
    QCoreApplication::processEvents();
}

// Ana on the management screen.
void gestao(Percurso &p)
{
    // Enters through p.mesas and so as the default operator. Rows about another operator's view
    // enter by PIN and tap the button themselves.
    p.mesas();
    p.tocar(QStringLiteral("gestaoBotao"));
}

// Configuration card n (1 to 9) opened from the hub, pictured as foto (when given).
void configuracao(Percurso &p, int n, const QString &foto)
{
    // Each card is reached from the management screen by its number, which is part of the object
    // name. An empty foto opens the card only, for callers that still have to change or scroll it,
    // because each row may take one picture.
    gestao(p);
    p.tocar(QStringLiteral("btnConfiguracoes"));
    p.tocar(QStringLiteral("cartaoConfig%1").arg(n));
    if (!foto.isEmpty())
        p.fotografar(foto);
}

// The main window's back-office client pointed at an address nothing answers
// (dialogs that are cancelled send nothing).
void comCentral(Percurso &p)
{
    // Changes the client object inside the open window and writes nothing to the shop. It
    // therefore needs the window, while lojaComCentral works on the settings before there is one.
    p.janela->findChild<WebSyncClient *>()->configurar(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("chave"), 3);
}

// The general page scrolled to its fiscal module and the notice under it.
void moduloFiscalVisivel(Percurso &p)
{
    auto *aviso = p.janela->findChild<QWidget *>(QStringLiteral("avisoModuloFiscal"));
    // Climbs from the notice to the nearest scroll area around it, so the page may nest its boxes
    // in a different way. If the notice does not exist the loop does not run and nothing is
    // scrolled.
    for (QWidget *w = aviso; w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            // The vertical margin of 200 pixels brings what stands above the notice into view with
            // it, which is the fiscal module the picture is about.
            area->ensureWidgetVisible(aviso, 0, 200);
            break;
        }
}

// A serving station whose shop is this one's, for the pictures of a terminal.
void servidorEcras(PostoServidor &s)
{
    // The serving station must have come up before it is asked to do work; the check gives a clear
    // failure here instead of a join that fails later.
    QVERIFY(s.valido());
    // The function runs on the serving station's own database, not on this station's. The chain of
    // && stops at the first setting that cannot be written and gives false. It also prepares
    // station 3, the number ligarComoTerminal joins under.
    QVERIFY(s.correr([](BdTeste &b) {
        DatabaseManager &db = b.db();
        return db.configSet("loja_nome", QString::fromUtf8("Café Central do Largo"))
               && db.configSet("loja_nome_fiscal", QString::fromUtf8("Café Central do Largo — Restauração, Lda"))
               && db.configSet("loja_nif", "509876543")
               && db.configSet("loja_morada", QString::fromUtf8("Largo do Município 12"))
               && db.configSet("loja_cp", "4700-301") && db.configSet("loja_localidade", "Braga")
               && db.configSet("loja_telefone", "253 000 123")
               && db.postoConfigGravar(3, QJsonObject{{"modo_venda", "restauracao"}}, false);
    }));
}

// This station joined to s as its station 3 from the network page (the key
// typed in its hidden field); the page shows afterwards.
void ligarComoTerminal(Percurso &p, PostoServidor &s)
{
    configuracao(p, 6, QString());
    // Index 2 of the mode box is the terminal; servirNaRede uses index 1 for the server. The mode
    // is chosen before the fields, which belong to it.
    p.janela->findChild<QComboBox *>(QStringLiteral("comboModoRede"))->setCurrentIndex(2);
    p.janela->findChild<QLineEdit *>(QStringLiteral("campoHostServidor"))->setText(QStringLiteral("127.0.0.1"));
    // The port is asked from the server object, as it is not fixed, and typed in as text like the
    // other fields.
    p.janela->findChild<QLineEdit *>(QStringLiteral("campoPortaTerminal"))->setText(QString::number(s.porta()));
    // Must be the number whose settings servidorEcras stored on the serving station.
    p.janela->findChild<QLineEdit *>(QStringLiteral("campoNumeroPosto"))->setText(QStringLiteral("3"));
    p.janela->findChild<QLineEdit *>(QStringLiteral("campoChaveRede"))->setText(s.chave());
    p.tocar(QStringLiteral("botaoTerminal"));
    // Checked straight after the tap, so the join has to be complete when the button's handler
    // returns. Only the badge in the header comes later and is waited for below.
    QVERIFY(p.db().modoTerminalQml());
    // The header's station badge follows at the clock's next tick.
    QTRY_VERIFY_WITH_TIMEOUT(p.janela->findChild<QLabel *>(QStringLiteral("badgeRedeLabel"))->isVisible(), 10000);
}

// The network page serving on a free port.
void servirNaRede(Percurso &p)
{
    configuracao(p, 6, QString());
    p.janela->findChild<QComboBox *>(QStringLiteral("comboModoRede"))->setCurrentIndex(1);
    // The port is found at run time because the areas of the list may run side by side on one
    // machine, and a fixed number could already be taken by another of them.
    const quint16 porta = portaLivre();
    // A result of 0 means that no free port was found.
    QVERIFY(porta > 0);
    p.janela->findChild<QLineEdit *>(QStringLiteral("campoPortaServidor"))->setText(QString::number(porta));
    // Starts serving. The same button stops it again, and the rows that come through here tap it a
    // second time once they have their picture.
    p.tocar(QStringLiteral("botaoServidor"));
}

// A terminal of s on the general page with the serving station's company
// data locked (opening a page reloads nothing: the manager refreshes).
void geralNoTerminal(Percurso &p, PostoServidor &s)
{
    // The company data must be on the serving station before this one joins, so that the general
    // page has it to show. The server object belongs to the caller, which keeps it alive until the
    // terminal has been disconnected.
    servidorEcras(s);
    ligarComoTerminal(p, s);
    // The join leaves the network page open, so the way to the general page goes back to the cards
    // first.
    p.tocar(QStringLiteral("voltarConfig6"));
    p.tocar(QStringLiteral("cartaoConfig1"));
    p.tocar(QStringLiteral("btnAtualizar"));
}

// The store page importing another store's file while the back office holds
// docs documents of it: the question is pictured as foto and answered No,
// which keeps the old store.
void trocarLoja(Percurso &p, int docs, const QString &foto)
{
    CentralFalsa central;
    QVERIFY(central.iniciar());
    // The ping is answered with the store's name and its number of documents. The rows call with 0
    // and with 120, and that figure decides which of the two questions the page asks.
    central.rota("/api/sync/ping.php",
                 RespostaCentral::json(QStringLiteral(R"({"ok":true,"loja":"Restaurante Jardim da Estrela",)"
                                                      R"("docs_no_servidor":%1})")
                                           .arg(docs)
                                           .toUtf8()));
    // The folder is a local, as is the fake back office above. Both last until the function ends
    // and so are still there while the file is read and the question is open.
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("loja7.json"));
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file carries the fake back office's own address, so the check of the new store goes
    // there. Its store number is 7, while the shop prepared by lojaComCentral has number 4; the
    // last line of the function relies on the difference.
    f.write(QStringLiteral(R"({"sync_servidor_url": "%1", "sync_api_key": "chave-da-loja-7", "sync_loja_id": 7, )"
                           R"("loja_nome": "Restaurante Jardim da Estrela"})")
                .arg(central.url())
                .toUtf8());
    f.close();
    configuracao(p, 2, QString());
    // The page refuses to switch stores while a run is under way: the one the
    // window started against the shop's back office (unreachable) ends first.
    const WebSyncClient *cliente = p.janela->findChild<WebSyncClient *>();
    QVERIFY(cliente);
    // Waits up to 60 seconds for an upload and for a restore, as either of them would make the
    // page refuse the import and no question would come.
    QTRY_VERIFY_WITH_TIMEOUT(!cliente->sincronizacaoEmCurso() && !cliente->restauroEmCurso(), 60000);
    // Stands ready before the import button is tapped, because the file dialog opens inside that
    // tap. The tap returns only after the file dialog and the question have both been closed.
    QuandoModal<QFileDialog> escolha(QStringLiteral("escolherFicheiro"), [&](QFileDialog *e) {
        e->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(caminho);
        // accept is called through QDialog because QFileDialog declares its own version protected.
        // The call is virtual, so the file dialog's version still runs and takes the name that was
        // typed.
        static_cast<QDialog *>(e)->accept();
    });
    p.modal<QMessageBox>([&] { p.tocar(QStringLiteral("botaoImportarConfig")); }, foto, QString(),
                         [&](QMessageBox *m) {
                             p.fotografar(foto);
                             // The button is found by its role, not by its text. A box without
                             // such a button fails with the box's own text in the log, which tells
                             // which box came instead.
                             QAbstractButton *nao = botaoComPapel(QMessageBox::NoRole)(m);
                             QVERIFY2(nao, qPrintable(m->text()));
                             nao->click();
                         });
    // The old number must still be stored; 7 would mean that the import had gone ahead in spite of
    // the No.
    QCOMPARE(p.db().configStr(QStringLiteral("sync_loja_id")), QStringLiteral("4"));
}

// The main window's back-office client of the online orders pointed at
// central, which takes every decision; its poll never answers, so the cards
// stay as the pictures set them.
void pedidosNaCentral(Percurso &p, CentralFalsa &central)
{
    // The back office must be listening before its address can be written to the settings below.
    QVERIFY(central.iniciar());
    central.rota("/api/sync/pedidos_mesa.php", [](const PedidoCentral &r) {
        RespostaCentral resposta;
        // Only GET requests, which are the poll, are left without an answer. The decisions are
        // sent by other methods and get the default reply, so an order can be accepted while no
        // new list replaces the one on show.
        resposta.silencio = r.metodo == "GET";
        return resposta;
    });
    // Only the address is replaced. The key and the shop number are those of lojaComCentral, so a
    // row that comes here must have prepared the shop with it.
    QVERIFY(p.db().configSet("sync_servidor_url", central.url()));
    auto *cliente = p.janela->findChild<PedidosMesaClient *>();
    QVERIFY(cliente);
    // The client holds the settings it read earlier, so it is told to read them again now that the
    // address has changed.
    cliente->carregarConfig();
}

// The orders of pedidosEcras in the dialog of the header's bell.
PedidosMesaDialog *pedidosAbertos(Percurso &p)
{
    // The orders must have arrived before the bell is tapped, as the dialog shows what the window
    // holds at that time.
    pedidosEcras(p);
    p.tocar(QStringLiteral("pedidosBotao"));
    // The dialog is not modal: the tap returns while it is open and the caller goes on working in
    // it. The result is null if the tap opened nothing, so callers that use it check it first.
    return p.janela->findChild<PedidosMesaDialog *>();
}

// Two orders waiting in the bell's dialog, with the back office at central:
// one for Salão 1 whose lines all launch, one for Esplanada 3 with an article
// of the bar.
PedidosMesaDialog *pedidosALancar(Percurso &p, CentralFalsa &central)
{
    // The client is pointed at the fake back office before the orders arrive, so the decision
    // taken on them later has somewhere to go.
    pedidosNaCentral(p, central);
    p.mesas();
    PedidoMesa lancado = pedidoEcras("Q4", "Salão 1", "2026-03-14 12:33:40",
                                     {{"Galão", {}},
                                      {"Bife da vazia grelhado com batata frita e ovo estrelado", {"Mal passado"}},
                                      {"Pastel de nata", {}}},
                                     "Somos 6 & trazemos um bolo");
    // pedidoEcras gave each line uid k1. The uids of the three articles are set here in the order
    // of the lines, so the list must have as many entries as the order has lines.
    const QStringList uids{QStringLiteral("k1"), QStringLiteral("p1"), QStringLiteral("s2")};
    for (int i = 0; i < uids.size(); ++i)
        lancado.linhas[i].uid = uids.at(i);
    // The table id is looked up by name, because pedidoEcras puts in a fixed 2 and the id decides
    // which table the order is launched on.
    lancado.mesa_id = p.loja.t.valor("SELECT id FROM mesas WHERE nome = 'Salão 1'").toInt();
    lancado.linhas[1].preco_unit = 12.0;
    lancado.linhas[2].preco_unit = 1.2;
    // Worked out anew from the corrected prices: 2 x (1.40 + 12.00 + 1.20) is 29.20, where
    // pedidoEcras had summed 8.40 from its flat price of 1.40.
    lancado.total = 2 * (1.4 + 12.0 + 1.2);
    PedidoMesa falhado = pedidoEcras("Q5", "Esplanada 3 — junto à fonte, do lado da sombra", "2026-03-14 12:32:10",
                                     {{"Galão", {"Sem açúcar"}}, {"Tinto Douro DOC Reserva 2019 (garrafa 75 cl)", {}}});
    // The order shows a longer table name than the shop uses, so the id comes from the shop's
    // short name. aceitarPedidoDe looks for the long one, since that is what the card shows.
    falhado.mesa_id = p.loja.t.valor("SELECT id FROM mesas WHERE nome = 'Esplanada 3'").toInt();
    falhado.linhas[1].uid = QStringLiteral("v1");
    // Both orders are handed over in a single call, so the window receives them as one list.
    p.janela->onPedidosMesaRecebidos({lancado, falhado}, QStringLiteral("2026-03-14 12:34:56"));
    p.tocar(QStringLiteral("pedidosBotao"));
    return p.janela->findChild<PedidosMesaDialog *>();
}

// Taps Accept on the card of the order for table mesa.
std::function<void()> aceitarPedidoDe(PedidosMesaDialog *d, const QString &mesa)
{
    // Returns the tap instead of making it, so that it can serve as the action p.modal runs. The
    // pointer is captured by value, and the dialog must still exist when the action is run.
    return [d, mesa] {
        for (QWidget *c : d->findChildren<QWidget *>(QStringLiteral("cartao")))
            if (c->findChild<QLabel *>(QStringLiteral("mesaPedido"))->text().endsWith(mesa)) {
                // The walk ends with this card. Accepting may rebuild the cards, and the remaining
                // pointers of the list could then be out of date.
                c->findChild<QPushButton *>(QStringLiteral("aceitarPedido"))->click();
                return;
            }
    };
}

// The van screen from the management screen's van button; naJanela on it.
void autovenda(Percurso &p, const std::function<void(QDialog *)> &naJanela)
{
    gestao(p);
    // The screen is modal, so naJanela runs while the tap has not yet returned. It must leave the
    // screen open, as it is rejected afterwards without a check.
    p.modal<QDialog>([&] { p.tocar(QStringLiteral("btnAutovenda")); }, QString(), QStringLiteral("autovenda"),
                     [&](QDialog *d) {
                         naJanela(d);
                         d->reject();
                     });
}

// Sections, printers and scales with long names and the cases the lists
// show differently (no printer, no destination, a screen, an inactive one).
void perifericosEcras(LojaEcras &l)
{
    // The rows already there are removed first, the sections before the printers they point at.
    // The printers below can then take fixed ids from 1 to 4 without a clash.
    QVERIFY(l.t.exec("DELETE FROM seccoes"));
    QVERIFY(l.t.exec("DELETE FROM impressoras"));
    QVERIFY(l.t.exec("DELETE FROM balancas"));
    // Printer 1 is the only default one and printer 4 the only inactive one. Printers 3 and 4 have
    // no destination, the first because it is a screen.
    QVERIFY(l.t.exec("INSERT INTO impressoras (id, nome, tipo, destino, ordem, ativo, por_defeito) VALUES "
                     "(1, 'Balcão principal — talões e faturas', 'fisica', '192.168.1.50:9100', 0, 1, 1), "
                     "(2, 'Cozinha quente', 'fisica', 'COM3:9600:N:1:8', 1, 1, 0), "
                     "(3, 'Ecrã da copa', 'ecra', '', 2, 1, 0), "
                     "(4, 'Esplanada (desligada no inverno)', 'fisica', '', 3, 0, 0)"));
    // The numbers refer to the printer ids just inserted. The last section has NULL instead, for
    // the case without a printer, and the three ways of sending (printer, screen, both) all occur.
    QVERIFY(l.t.exec("INSERT INTO seccoes (nome, impressora_id, ordem, ativo, modo_envio) VALUES "
                     "('Cozinha quente e grelhados de carvão', 2, 0, 1, 'ambos'), ('Bar', 1, 1, 1, 'impressora'), "
                     "('Copa', 3, 2, 1, 'monitor'), ('Pastelaria', NULL, 3, 0, 'impressora')"));
    // Serial and network scales are mixed. One has no destination and is inactive, and another
    // gives only its port without the line settings. The entry with order 0 uses the COM4 that the
    // config_balanca_editar row offers as a port.
    QVERIFY(l.t.exec("INSERT INTO balancas (nome, tipo, destino, protocolo, modelo, ordem, ativo) VALUES "
                     "('Balcão do talho', 'serie', 'COM4:9600:E:1:7', 'generico', 'Dibal G-310', 0, 1), "
                     "('Peixaria', 'rede', '192.168.1.61:4001', 'generico', '', 1, 1), "
                     "('Reserva', 'rede', '', 'generico', '', 2, 0), "
                     "('Charcutaria', 'serie', 'COM5', 'asep_dialog06', 'ASEP/UWE', 3, 1)"));
}

// Tab aba of the peripherals page (card 3), pictured as foto; the serial
// ports are two fake ones while it shows.
void perifericos(Percurso &p, int aba, const QString &foto)
{
    configuracao(p, 3, QString());
    // The tabs are, from 0: sections, devices, printers and scales. Tab 1 has no list of its own
    // rows and is used for testing a destination and setting up a port.
    p.janela->findChild<QTabWidget *>(QStringLiteral("abasPerifericos"))->setCurrentIndex(aba);
    if (!foto.isEmpty())
        p.fotografar(foto);
}

// The editor of the first row of peripherals tab aba, pictured as foto.
void editarDispositivo(Percurso &p, int aba, const QString &foto)
{
    perifericos(p, aba, QString());
    auto *abas = p.janela->findChild<QTabWidget *>(QStringLiteral("abasPerifericos"));
    // The table is looked for inside the tab on show, because the other tabs have tables too and a
    // search from the page could find one of those.
    auto *tabela = abas->currentWidget()->findChild<QTableWidget *>();
    QVERIFY(tabela && tabela->rowCount() > 0);
    // The edit button works on the current row, so the first one is chosen before the tap. The
    // check above makes sure that there is one.
    tabela->setCurrentCell(0, 0);
    p.modal<QDialog>([&] { p.tocar(I18n::t(QStringLiteral("gestao.editar"))); }, foto);
}

// The page of card n opened by the operator with that PIN, once its
// wrapped texts have taken their height (each one re-lays its parents out
// in turn).
void configuracaoComo(Percurso &p, const QString &pin, int n)
{
    // Like configuracao, but for a given operator, as the utilities page differs between a super
    // user and others.
    p.entrar(pin);
    p.tocar(QStringLiteral("gestaoBotao"));
    p.tocar(QStringLiteral("btnConfiguracoes"));
    p.tocar(QStringLiteral("cartaoConfig%1").arg(n));
    // Each round lets the texts whose height changed pass it on to the next parent, so one round
    // is not enough for nested boxes. A picture taken earlier could show a text cut off.
    for (int i = 0; i < 12; ++i)
        QCoreApplication::processEvents();
}

// Scrolls the configuration page that holds the widget nome to it.
void verNaPagina(Percurso &p, const QString &nome)
{
    // Does for a named widget what moduloFiscalVisivel does for its notice. Here a missing widget
    // fails the test at once instead of leaving the page unscrolled.
    auto *w = p.janela->findChild<QWidget *>(nome);
    QVERIFY(w);
    for (QWidget *pai = w; pai; pai = pai->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(pai)) {
            // The margin of 300 pixels keeps what surrounds the widget in the picture. Only the
            // nearest scroll area is moved.
            area->ensureWidgetVisible(w, 0, 300);
            break;
        }
}

// Sync runs of a morning, at fixed times.
void registoSincronismo(LojaEcras &l)
{
    // Four runs succeeded and one failed. The failed one has NULL as its number of records, so the
    // list shows a run without a figure beside one with 0, and its long message shows how the
    // column copes with it.
    QVERIFY(l.t.exec("INSERT INTO sync_log (criado_em, operacao, ok, mensagem, registos) VALUES "
                     "('2026-03-14 09:00:02', 'pull', 1, 'Catálogo recebido', 148), "
                     "('2026-03-14 09:00:05', 'push', 1, 'Documentos enviados', 12), "
                     "('2026-03-14 10:00:01', 'push', 0, 'Falha de ligação ao servidor central: "
                     "Connection refused (https://central.example/api/v1/documentos)', NULL), "
                     "('2026-03-14 11:00:03', 'pull', 1, 'Sem alterações', 0), "
                     "('2026-03-14 12:00:04', 'push', 1, 'Documentos enviados', 3)"));
}

// A day of documents for the management screen: invoice-receipts to a
// customer with a long name, one cancelled, one credited by its credit note,
// and one of yesterday for the comparison.
void diaDeDocumentos(LojaEcras &l)
{
    // The fiscal module is loaded from this shop before the first sale, as this function runs
    // before there is a main window and makes fiscal documents.
    AppFiscal::carregar(&l.db());
    // Splits a total into two coffees at 0.80 and one steak for the rest: 12.30 becomes 1.60 and
    // 10.70. The total must therefore be above 1.60, or the steak would cost nothing or less. One
    // method of payment pays the whole sum.
    const auto vender = [&](double v, const QString &cliente, const QString &metodo) {
        ItemComanda a = itemTeste(4, QStringLiteral("K2"), 0.8, 2);
        a.designacao = QStringLiteral("Bica");
        ItemComanda b = itemTeste(6, QStringLiteral("P1"), v - 1.6, 1);
        b.designacao = QStringLiteral("Bife da vazia grelhado com batata frita e ovo estrelado");
        Adquirente comprador;
        comprador.nome = cliente;
        const ResultadoVenda r =
            l.db().registarVendaReal({}, {a, b}, {Parcela{metodo, v, v}}, 10, {}, comprador, QStringLiteral("FR"));
        // The lambda has a result, so QVERIFY with its plain return cannot stand here. This form
        // takes the value to hand back when the check fails.
        VERIFICAR_OU_DEVOLVER(r.ok, r);
        return r;
    };
    vender(12.3, QStringLiteral("Restaurante Marisqueira Oceano Atlântico do Largo da Sé, Lda"), QStringLiteral("cash"));
    const ResultadoVenda anulado = vender(8.4, QString(), QStringLiteral("mb"));
    const ResultadoVenda creditado = vender(23.5, QStringLiteral("Ana Sousa"), QStringLiteral("cash"));
    vender(4.2, QString(), QStringLiteral("mbway"));
    // The document is cancelled by setting the flag on its row, found by the id that the sale
    // returned. Nothing else about the sale is changed.
    QVERIFY(l.t.exec(QStringLiteral("UPDATE docs SET anulado = 1 WHERE id = %1").arg(anulado.doc_id)));
    // Credits the sale kept in creditado, with a return of goods as its reason. The original must
    // be complete by then, so the order of these lines matters.
    const ResultadoNotaCredito nc =
        l.db().emitirNotaCredito(int(creditado.doc_id), QStringLiteral("devolucao"), QString(), 10);
    QVERIFY2(nc.ok, qPrintable(nc.erro));
    // Without the cancelled 8.40 and the credited 23.50 the sales of the day come to 12.30 + 4.20
    // + 31.75 = 48.25, against the 61.20 of the day before inserted below.
    vender(31.75, QStringLiteral("João Pereira"), QStringLiteral("cash"));
    // The document of the day before is written as a plain row, because the sale call takes no
    // date. A series and a number of its own keep it apart from the documents made above.
    QVERIFY(l.t.exec(QStringLiteral("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, doc_serie, doc_type, "
                                    "tot_valor) VALUES (1, 1, 900, '%1', '10:00:00', 'Z', 'FS', 61.2)")
                         .arg(agoraEcras().date().addDays(-1).toString(Qt::ISODate))));
}

// The same day, with the payments the report reads gone.
void relatorioIlegivel(LojaEcras &l)
{
    diaDeDocumentos(l);
    // Renamed only after the documents exist, as making them writes to this table. From here on a
    // query that names it fails, which is the state the gestao_rel_falha row pictures.
    QVERIFY(l.t.exec(QStringLiteral("ALTER TABLE doc_pagamentos RENAME TO doc_pagamentos_guardados")));
}

// The management screen's documents of the day, the row linha chosen.
void documentosDoDia(Percurso &p, int linha)
{
    gestao(p);
    p.tocar(QStringLiteral("btnDocumentos"));
    auto *tabela = p.janela->findChild<QTableWidget *>(QStringLiteral("tabelaDocumentos"));
    QVERIFY(tabela);
    // A negative linha counts from the end: with 7 rows, -1 gives row 6, the last. Selecting a row
    // is what the detail and credit-note buttons then work on.
    tabela->selectRow(linha < 0 ? tabela->rowCount() + linha : linha);
}

// The credit-note dialog of the day's first document, with a reason chosen;
// naDialogo runs in it.
void notaCredito(Percurso &p, const std::function<void(QDialog *)> &naDialogo)
{
    documentosDoDia(p, 0);
    // Closes the receipt that opens when a credit note has really been issued. When the dialog is
    // given up no receipt comes, and the handler simply goes unused.
    QuandoModal<QDialog> recibo(QStringLiteral("receiptDialog"), [](QDialog *d) { d->reject(); });
    p.modal<QDialog>([&] { p.tocar(QStringLiteral("btnNotaCredito")); }, QString(), QStringLiteral("dialogoNotaCredito"),
                     [&](QDialog *d) {
                         auto *motivo = d->findChild<QComboBox *>(QStringLiteral("ncMotivo"));
                         // The reason is chosen by its stored value, so neither its place in the
                         // list nor the language of its text matters.
                         motivo->setCurrentIndex(motivo->findData(QStringLiteral("erro_preco")));
                         naDialogo(d);
                         // naDialogo may have issued the note and thereby closed the dialog; only
                         // one still open is given up.
                         if (d->isVisible())
                             d->reject();
                     });
}

// A report of the management screen (its view button named vista).
void relatorio(Percurso &p, const QString &vista)
{
    gestao(p);
    p.tocar(QStringLiteral("btnRelatorios"));
    p.tocar(vista);
    auto *tabela = p.janela->findChild<QTableWidget *>(QStringLiteral("tabelaRelatorio"));
    // An empty report is noted as a problem and not as a failed check, so the path goes on and the
    // picture is still taken. The row fails at its end, when ecra finds that problems were noted.
    if (!tabela || tabela->rowCount() == 0)
        p.problemas << QStringLiteral("%1: an empty report").arg(vista);
}

// Purchases from a supplier with a long name (one overdue) and from one whose
// name looks like markup, an article with a deposit, a warehouse issue and an
// open count.
void comprasEcras(LojaEcras &l)
{
    BdTeste &bd = l.t;
    // The uid that comes back is what the purchases below refer to. The last argument is the
    // payment term, 30 days here and 0 for the second supplier.
    const QString forn = fixture::fornecedor(bd, QStringLiteral("Distribuidora de Bebidas e Produtos Alimentares do "
                                                                "Norte, Lda — Armazém 2"),
                                             QStringLiteral("501234567"), 30);
    // The name holds tags and an ampersand. A widget that took it for rich text would show a bold
    // letter and lose the tags, and the picture would give that away.
    const QString outro = fixture::fornecedor(bd, QStringLiteral("<b>X</b> & Y"), QString(), 0);
    // There is no condition, so both suppliers get the same telephone number and town.
    QVERIFY(bd.exec("UPDATE fornecedores SET telemovel = '912345678', localidade = 'Vila Nova de Gaia'"));
    const int a = fixture::artigo(bd, QStringLiteral("5601234"), 10, 1.2);
    const double reduzida = taxaIva(QStringLiteral("reduzida"));
    // The article made by the fixture gets a long name, the reduced rate, a last cost of 0.35 and
    // a deposit of one unit. That last cost is what the new purchase proposes and editorCompra
    // keeps.
    QVERIFY(bd.exec(QStringLiteral("UPDATE artigos SET designacao = 'Água Mineral Natural sem Gás 1,5 L (pack 6)', "
                                   "iva_compra = %2, ultimo_custo = 0.35, taxa_sdr = 1, sdr_unidades = 1 WHERE id = %1")
                        .arg(a)
                        .arg(reduzida)));
    fixture::artigo(bd, QStringLiteral("SDR"));
    QVERIFY(l.db().configSet("compras_pag_caixa", "1"));
    // The first purchase is from the supplier with the long name and the other two from the second
    // one. Each is for 24 units at 0.35, so 8.40 before VAT, and goes on account, so that it shows
    // as owed.
    for (int i = 0; i < 3; ++i)
        QVERIFY(l.db().compraGravarQml({{"fornecedor_uid", i ? outro : forn}, {"referencia", "FT 2026/118"},
                                        {"linhas", QVariantList{fixture::linha(a, 24, 0.35, reduzida)}},
                                        {"pagamento", "cc"}},
                                       10)
                    .value("ok")
                    .toBool());
    // Purchase 1 is the first one made, from the supplier with the long name. Its due date is far
    // back, so it is overdue whichever clock the page compares it with.
    QVERIFY(bd.exec("UPDATE compras SET vencimento = '2020-01-01' WHERE id = 1"));
    // The lists show the last days by the database's own clock, not the pictures' moment.
    QVERIFY(bd.exec("UPDATE compras SET data = date('now', 'localtime')"));
    // An issue of two units with a reason and a remark, which gives the list of warehouse
    // documents an entry and its detail something to show.
    QVERIFY(l.db().movArmazemGravarQml({{"tipo", "SA"}, {"motivo", "oferta"}, {"obs", "Festa"},
                                        {"linhas", QVariantList{fixture::linha(a, 2)}}},
                                       10)
                .value("ok")
                .toBool());
    QVERIFY(bd.exec("UPDATE mov_armazem SET data = date('now', 'localtime')"));
    // Left open and without a single article counted, so that the list of counts shows one still
    // under way.
    QVERIFY(l.db().inventarioNovoQml(0, 10).value("ok").toBool());
}

// The stock and purchasing screen from the management screen; page n (1-6)
// when given.
void comprasStock(Percurso &p, int pagina = 0)
{
    gestao(p);
    p.tocar(QStringLiteral("btnComprasStock"));
    // Page 0 stays on the tiles. The number goes into the tile's object name, so it must be one
    // the screen has a tile for.
    if (pagina > 0)
        p.tocar(QStringLiteral("tile%1").arg(pagina));
}

// The editor of a new purchase with the supplier of comprasEcras and a line
// read by its code (4 units, the cost kept); naEditor runs in it.
void editorCompra(Percurso &p, const std::function<void(QDialog *)> &naEditor)
{
    comprasStock(p, 1);
    p.modal<QDialog>([&] { p.tocar(I18n::t(QStringLiteral("cs.nova_compra"))); }, QString(),
                     QStringLiteral("editorDocumento"), [&](QDialog *d) {
                         auto *fc = d->findChild<QComboBox *>(QStringLiteral("fornecedor"));
                         // The supplier is found by the start of the name, so the long rest need
                         // not be repeated here and the order of the list does not matter.
                         fc->setCurrentIndex(fc->findText(QStringLiteral("Distribuidora"), Qt::MatchStartsWith));
                         // Two answers, used one after the other. The first keypad asks for the
                         // quantity: C clears it, then 4 and Return. The second asks for the cost
                         // and is rejected, which keeps the one proposed.
                         QuandoModal<NumericKeypadDialog> kp({[](NumericKeypadDialog *k) {
                                                                  QTest::keyClick(k, Qt::Key_C);
                                                                  QTest::keyClick(k, Qt::Key_4);
                                                                  QTest::keyClick(k, Qt::Key_Return);
                                                              },
                                                              [](NumericKeypadDialog *k) { k->reject(); }});
                         auto *codigo = d->findChild<QLineEdit *>(QStringLiteral("codigo"));
                         codigo->setText(QStringLiteral("5601234"));
                         // setText does not send returnPressed, so the signal is emitted by hand
                         // to make the editor look the code up. The keypads open inside this line,
                         // when their handler is already waiting.
                         emit codigo->returnPressed();
                         // Lets the new line and the deposit line that follows it appear before
                         // naEditor takes its picture.
                         QCoreApplication::processEvents();
                         naEditor(d);
                         if (d->isVisible())
                             d->reject();
                     });
}

// Opens the row of the list page n that a cashier double-clicks; the window it
// opens (a message box or a dialog named nome) is pictured as foto.
template <class T>
void abrirDaLista(Percurso &p, int pagina, const QString &foto, const QString &nome = QString())
{
    comprasStock(p, pagina);
    auto *cs = p.janela->findChild<ComprasStockWidget *>(QStringLiteral("paginaComprasStock"));
    QVERIFY(cs);
    // The same number picks the tile and the table, so only a page with a table at that index can
    // be given. T must be the type of the window the list opens, as the handler looks for that
    // type.
    p.modal<T>([&] { emit cs->tabelas[pagina]->cellDoubleClicked(0, 0); }, foto, nome);
}

// The annual inventory page; contagens: from the closed counts of
// contagemFechada; valorizado: in the valued 2.01 layout.
InventarioAnualWidget *inventarioAnual(Percurso &p, bool contagens, bool valorizado = false)
{
    comprasStock(p, 6);
    InventarioAnualWidget *w = nullptr;
    // The window may hold more than one of these widgets; the one on show is wanted. If several
    // were visible the last would be taken.
    for (InventarioAnualWidget *i : p.janela->findChildren<InventarioAnualWidget *>())
        if (i->isVisible())
            w = i;
    // The function has a result, so it cannot use QVERIFY. It reports a page not found by null and
    // leaves the check to the row.
    if (!w)
        return nullptr;
    const QString fonte = I18n::t(contagens ? QStringLiteral("invat.fonte_inventario") : QStringLiteral("invat.fonte_catalogo"));
    // Only the start of the text is compared, as more may follow the name of the source. The
    // button is tapped and not just checked, so that whatever hangs on the click runs too.
    for (QRadioButton *r : w->findChildren<QRadioButton *>())
        if (r->text().startsWith(fonte))
            tocarEm(r);
    // The box for the layout is recognised by offering the value 2_01, not by a name. Without
    // valorizado the loop changes nothing and the page keeps the layout it proposes.
    for (QComboBox *c : w->findChildren<QComboBox *>())
        if (valorizado && c->findData(QStringLiteral("2_01")) >= 0)
            c->setCurrentIndex(c->findData(QStringLiteral("2_01")));
    return w;
}

// The label screen of the master data with three articles read by code (the
// wine with its barcode and content) and a search.
void etiquetas(Percurso &p)
{
    tabelas(p, 8);
    auto *e = p.janela->findChild<EtiquetasWidget *>();
    QVERIFY(e);
    auto *codigo = e->findChild<QLineEdit *>(QStringLiteral("editCodigo"));
    QVERIFY(codigo);
    // The first code is the barcode that artigosEtiquetas gives the wine, the other two are
    // article codes. A row that comes here must therefore prepare the shop with that function, or
    // the first code finds nothing.
    for (const QString &c : {QStringLiteral("5601234567894"), QStringLiteral("K1"), QStringLiteral("S1")}) {
        codigo->setText(c);
        // Return is sent after each code, as it is what adds the article to the list. The text is
        // replaced at the next turn, so the field need not be empty.
        QTest::keyClick(codigo, Qt::Key_Return);
    }
    // A short search text that occurs in several names, so the result list has entries in the
    // picture.
    e->pesquisar(QStringLiteral("de"));
    QCoreApplication::processEvents();
}

void artigosEtiquetas(LojaEcras &l)
{
    // One table knows the wine by its id 5 and the other by its uid v1; both lines must mean the
    // same article for the label to have the barcode and the content of 750 ml.
    QVERIFY(l.t.exec("UPDATE artigos SET conteudo_qtd = 750, conteudo_un = 'ml' WHERE id = 5"));
    QVERIFY(l.t.exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade) VALUES ('v1', '5601234567894', 1)"));
}

// The transport-document list from the management screen's documents;
// naLista runs in it.
void listaGuias(Percurso &p, const std::function<void(QDialog *)> &naLista)
{
    gestao(p);
    p.tocar(QStringLiteral("btnDocumentos"));
    // The list is modal, so naLista runs while the tap waits. It may close the list itself; one
    // still open is rejected, which lets the tap return.
    p.modal<QDialog>([&] { p.tocar(QStringLiteral("btnGuias")); }, QString(), QStringLiteral("listaGuias"),
                     [&](QDialog *d) {
                         naLista(d);
                         if (d->isVisible())
                             d->reject();
                     });
}

// The button of a transport-document dialog with this action.
QPushButton *acaoGuia(QWidget *d, const QString &acao)
{
    // The buttons are told apart by their acao property, so a change of their texts or of the
    // language does not matter. The result is null when no button has the action.
    for (QPushButton *b : d->findChildren<QPushButton *>())
        if (b->property("acao").toString() == acao)
            return b;
    return nullptr;
}

// Chooses the list's row of a document of type tipo that is not cancelled.
void linhaGuia(QDialog *lista, const QString &tipo)
{
    auto *tbl = lista->findChild<QTableWidget *>(QStringLiteral("tblGuias"));
    for (int r = 0; r < tbl->rowCount(); ++r) {
        // Each row is made current before it is judged, because the state of the cancel button
        // follows the current row. On return the row that fits is left chosen, ready for the
        // action to come.
        tbl->setCurrentCell(r, 0);
        if (tbl->item(r, 0)->text().startsWith(tipo) && acaoGuia(lista, QStringLiteral("anular"))->isEnabled())
            return;
    }
    // Reached only when no row fits. The last row is then current, so the failure keeps a row from
    // going on with the wrong document unnoticed.
    QFAIL(qPrintable(QStringLiteral("no %1 in the list").arg(tipo)));
}

// The transport-document form of Salão 3's order (document choice "GT");
// naForm runs in it.
void guiaDaComanda(Percurso &p, const std::function<void(QDialog *)> &naForm)
{
    comandaCheia(p);
    // The button first opens a choice of documents, where the GT is entry 5. A button without the
    // property reads as 0 and so is not taken for it. The handler must exist before the tap below.
    QuandoModal<QDialog> escolha(QStringLiteral("dialogoEscolherOpcao"), [](QDialog *d) {
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->property("indice").toInt() == 5 && b->isEnabled())
                b->click();
    });
    // The form opens in the same tap, after the choice has been answered. naForm may issue the
    // document and close the form; one still open is rejected.
    p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoDocumento")); }, QString(), QStringLiteral("formGuia"),
                     [&](QDialog *d) {
                         naForm(d);
                         if (d->isVisible())
                             d->reject();
                     });
}

// ---- Qt's own dialogs: the save dialog, its overwrite question, the print dialog ----

// A folder of the temporary folder named nome and the size: fixed while the
// pictures are rendered, so that a picture shows the same path each time;
// else one of this process's own, as the keypad walk runs the same rows
// beside the screen list.
QDir pastaTemporariaEcras(const QString &nome)
{
    // The width keeps the runs of the two sizes apart. "tarvelo-saft" becomes "tarvelo-saft-1366",
    // and when no pictures are being saved a process number such as 4711 follows:
    // "tarvelo-saft-1366-4711".
    QString n = QStringLiteral("%1-%2").arg(nome).arg(Percurso::tamanho().width());
    if (qEnvironmentVariableIsEmpty("TARVELO_CAPTURAS"))
        n += QStringLiteral("-%1").arg(QCoreApplication::applicationPid());
    return QDir(QDir::temp().filePath(n));
}

// A folder holding two earlier exports with fixed dates, so that the save
// dialog's picture is the same at every render; mais names a further file
// there (the one the question is about).
QDir pastaGravarEcras(const QString &mais = QString())
{
    QDir pasta = pastaTemporariaEcras(QStringLiteral("tarvelo-gravar"));
    // Files left over from a run that was broken off would show in the picture and would also
    // upset the number of files that gravarSaft waits for.
    if (pasta.exists())
        pasta.removeRecursively();
    QDir().mkpath(pasta.path());
    // When mais is empty its entry is passed over in the loop and the folder holds two files,
    // otherwise three. The dates are fixed, so the column with the time of change does not depend
    // on the day of the run.
    const QList<QPair<QString, QDateTime>> ficheiros{
        {QStringLiteral("SAFT_2025-12.xml"), QDateTime(QDate(2026, 1, 5), QTime(9, 30))},
        {QStringLiteral("SAFT_2026-01.xml"), QDateTime(QDate(2026, 2, 2), QTime(10, 15))},
        {mais, QDateTime(QDate(2026, 3, 2), QTime(11, 40))},
    };
    for (const auto &f : ficheiros) {
        if (f.first.isEmpty())
            continue;
        QFile ficheiro(pasta.filePath(f.first));
        if (ficheiro.open(QIODevice::WriteOnly)) {
            // Every file gets the same 2048 bytes, so the size column is the same in each picture
            // as well.
            ficheiro.write(QByteArray(2048, 'x'));
            // The bytes must reach the file before its time is set. Written later, when the file
            // is closed, they would give it the present moment again.
            ficheiro.flush();
            ficheiro.setFileTime(f.second, QFileDevice::FileModificationTime);
        }
    }
    return pasta;
}

// The SAF-T export of the previous month up to its save dialog, shown on
// pasta (the proposed name kept); naJanela runs in it.
void gravarSaft(Percurso &p, const std::function<QDir(const QString &nome)> &pasta,
                const std::function<void(QFileDialog *)> &naJanela)
{
    gestao(p);
    p.tocar(QStringLiteral("btnAt"));
    // The folder is made whole before the save dialog opens: a folder made
    // while the dialog reads it (the one the last dialog visited) can leave
    // its list on the file system's root on a busy machine.
    QString nome;
    QDir usada;
    // Answers the dialog for the period, which opens first. Three things happen in it in a fixed
    // order: the name is worked out from the dates on show, the folder is made, and only then is
    // the dialog accepted.
    QuandoModal<QDialog> periodo(QStringLiteral("dialogoSaft"), [&](QDialog *d) {
        // The file name is worked out from the two dates the dialog shows, before it closes.
        // Passing it to pasta lets a row put a file of that very name into the folder, which is
        // how the overwrite question is brought about.
        nome = saftNomeFicheiro(p.db(), d->findChild<QDateEdit *>(QStringLiteral("saftDe"))->date(),
                                d->findChild<QDateEdit *>(QStringLiteral("saftAte"))->date());
        usada = pasta(nome);
        d->accept();
    });
    p.modal<QFileDialog>([&] { p.tocar(QStringLiteral("cartaoSaft")); }, QString(), QStringLiteral("saftGravar"),
                         [&](QFileDialog *f) {
                             // The proposed name is compared and left as it is. A difference is
                             // noted as a problem, so the picture is still taken and shows what
                             // was proposed.
                             if (f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text() != nome)
                                 p.problemas << QStringLiteral("the save dialog did not propose %1").arg(nome);
                             f->setDirectory(usada.path());
                             auto *lista = f->findChild<QTreeView *>(QStringLiteral("treeView"));
                             const int n = int(usada.entryList(QDir::Files).size());
                             // The list is filled in the background, so the view is awaited until
                             // it has as many rows as the folder has files, 2 or 3. A picture
                             // taken before that could show an empty list.
                             if (!QTest::qWaitFor([&] { return lista->model()->rowCount(lista->rootIndex()) == n; }))
                                 p.problemas << QStringLiteral("the save dialog did not list %1 files").arg(n);
                             naJanela(f);
                             // The overwrite question answered with No leaves the save dialog
                             // open, and it is closed here without saving.
                             if (f->isVisible())
                                 f->reject();
                         });
    // If the period dialog never came, usada is still a default QDir with the path "."; removing
    // that would delete the working folder.
    if (!usada.path().isEmpty() && usada.path() != QLatin1String("."))
        usada.removeRecursively();
}

// The list is built at the first call and then kept, so an index means the same row throughout a
// run; the test data carries only such indices. Each path is a lambda that does nothing until ecra
// runs it on a Percurso of its own. The rows are grouped by screen, while areaDe sorts them by the
// first word of their names.
const QList<Ecra> &ecras()
{
    static const QList<Ecra> lista{
        // ---- first start ----
        {QStringLiteral("setup_wizard"), [](Percurso &p) {
             assistente(p, [&](QDialog *) { p.fotografar(QStringLiteral("setup_wizard")); });
         }, Ecra::SemJanela},
        {QStringLiteral("setup_wizard_2"), [](Percurso &p) {
             assistente(p, [&](QDialog *d) {
                 avancarAssistente(d, 1);
                 p.fotografar(QStringLiteral("setup_wizard_2"));
             });
         }, Ecra::SemJanela},
        {QStringLiteral("setup_wizard_2_nif"), [](Percurso &p) {
             assistente(p, [&](QDialog *d) {
                 avancarAssistente(d, 1);
                 // The number used elsewhere with a 3 in place of the 4 at its end. The weighted
                 // sum of the first eight digits is 238, which asks for a 4, so the check digit is
                 // wrong and the page has something to object to.
                 d->findChild<QLineEdit *>(QStringLiteral("loja_nif"))->setText(QStringLiteral("509876543"));
                 // The button is pressed so that the page judges what was typed; the other fields
                 // are still empty at this point, as avancarAssistente stopped before filling
                 // them.
                 d->findChild<QPushButton *>(QStringLiteral("btnConcluir"))->click();
                 p.fotografar(QStringLiteral("setup_wizard_2_nif"));
             });
         }, Ecra::SemJanela},
        {QStringLiteral("setup_wizard_3"), [](Percurso &p) {
             assistente(p, [&](QDialog *d) {
                 avancarAssistente(d, 2);
                 p.fotografar(QStringLiteral("setup_wizard_3"));
             });
         }, Ecra::SemJanela},
        {QStringLiteral("setup_wizard_4"), [](Percurso &p) {
             assistente(p, [&](QDialog *d) {
                 avancarAssistente(d, 3);
                 d->findChild<QPushButton *>(QStringLiteral("adicionarZona"))->click();
                 p.fotografar(QStringLiteral("setup_wizard_4"));
             });
         }, Ecra::SemJanela},
        {QStringLiteral("setup_wizard_sair"), [](Percurso &p) {
             assistente(p, [&](QDialog *d) {
                 avancarAssistente(d, 1);
                 // Escape opens its question inside the wizard. It is answered with No, so the
                 // wizard is still there for assistente to end, which does so without raising the
                 // question again.
                 p.modal<QMessageBox>([&] { QTest::keyClick(d, Qt::Key_Escape); }, QStringLiteral("setup_wizard_sair"),
                                      QStringLiteral("perguntaSair"), [&](QMessageBox *m) {
                                          p.fotografar(QStringLiteral("setup_wizard_sair"));
                                          m->button(QMessageBox::No)->click();
                                      });
             });
         }, Ecra::SemJanela},
        // The import road of the first page: the back office refuses, and
        // the wizard says once what did not sync.
        {QStringLiteral("setup_wizard_importar_aviso"), [](Percurso &p) {
             // Declared at the outer level of the path so that it is still listening while the
             // wizard imports the file and asks it about the store.
             CentralFalsa central;
             QVERIFY(central.iniciar());
             central.rota("/api/sync/ping.php",
                          RespostaCentral::json(R"({"ok":false,"erro":"Loja suspensa — contacte o suporte"})"));
             QTemporaryDir dir;
             const QString caminho = dir.filePath(QStringLiteral("loja.json"));
             QFile f(caminho);
             QVERIFY(f.open(QIODevice::WriteOnly));
             f.write(QStringLiteral(R"({"sync_servidor_url": "%1", "sync_api_key": "k", "sync_loja_id": 7})")
                         .arg(central.url())
                         .toUtf8());
             f.close();
             // The wizard is built directly and not through the helper assistente, which demands
             // that the wizard reports false and always rejects it. An import may end the wizard
             // by itself.
             p.modal<QDialog>([&] {
                 SetupWizardDialog assistente(&p.db());
                 assistente.exec();
             }, QString(), QString(), [&](QDialog *d) {
                 // Both this handler and the next stand before the click on the import button. The
                 // click returns only after the file dialog and the warning have been dealt with.
                 QuandoModal<QFileDialog> escolha(QStringLiteral("escolherFicheiro"), [&](QFileDialog *e) {
                     e->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(caminho);
                     static_cast<QDialog *>(e)->accept();
                 });
                 QuandoModal<QMessageBox> aviso(QStringLiteral("avisoConfiguracao"), [&](QMessageBox *m) {
                     p.fotografar(QStringLiteral("setup_wizard_importar_aviso"));
                     m->button(QMessageBox::Ok)->click();
                 });
                 d->findChild<QPushButton *>(QStringLiteral("btnImportarConfig"))->click();
                 // The handler would go unused without complaint if the warning never came, and
                 // would be called again if it came twice. Counting catches both cases.
                 if (aviso.vistos != 1)
                     p.problemas << QStringLiteral("setup_wizard_importar_aviso: no warning box");
             });
         }, Ecra::SemJanela},
        // ---- a terminal that cannot reach its serving station ----
        {QStringLiteral("rede_servidor_indisponivel"), [](Percurso &p) {
             // The box is opened by the start sequence's own function with fixed values, so no
             // network is touched and the text is the same at each render.
             p.modal<QMessageBox>([] {
                 caixasArranquePadrao().servidorIndisponivel(QStringLiteral("192.168.1.10"), 8790,
                                                             QStringLiteral("Connection refused"));
             }, QStringLiteral("rede_servidor_indisponivel"), QString(), [&](QMessageBox *m) {
                 p.fotografar(QStringLiteral("rede_servidor_indisponivel"));
                 // Takes the last button the box lists, so neither its role nor its text is
                 // assumed here.
                 m->buttons().constLast()->click();
             });
         }, Ecra::SemJanela},
        {QStringLiteral("rede_alterar_servidor"), [](Percurso &p) {
             p.modal<QDialog>([] {
                 QString host = QStringLiteral("servidor-da-cozinha-principal.loja.local"), chave;
                 quint16 porta = 8790;
                 caixasArranquePadrao().alterarServidor(host, porta, chave);
             }, QStringLiteral("rede_alterar_servidor"), QString(), [&](QDialog *d) {
                 // The field for the key is filled to show a long value in its place. The dialog
                 // is then rejected, so the values in the locals above are of no further use.
                 d->findChild<QLineEdit *>(QStringLiteral("chave"))->setText(
                     QStringLiteral("ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-3456"));
                 p.fotografar(QStringLiteral("rede_alterar_servidor"));
                 d->reject();
             });
         }, Ecra::SemJanela},

        // ---- login ----
        {QStringLiteral("login"), [](Percurso &p) {
             // The digits are typed into the login page without a key to confirm them, so the
             // picture shows the page with the PIN entered and nobody logged in yet.
             QTest::keyClicks(p.janela->findChild<LoginWidget *>(), QStringLiteral("246810"));
             p.fotografar(QStringLiteral("login"));
         }},
        {QStringLiteral("login_erro"), [](Percurso &p) {
             p.entrar(QStringLiteral("111111"));
             p.fotografar(QStringLiteral("login_erro"));
         }},
        {QStringLiteral("login_aguardar"), [](Percurso &p) {
             // Repeats the wrong PIN until the page no longer takes another try and tells the
             // operator to wait. A single wrong try gives the picture of the row above.
             for (int i = 0; i < 6; ++i)
                 p.entrar(QStringLiteral("111111"));
             p.fotografar(QStringLiteral("login_aguardar"));
         }},
        {QStringLiteral("login_operador"), [](Percurso &p) {
             QVERIFY(p.db().configSet("login_modo", "operador"));
             // The name holds markup and an image tag, so the picture shows whether the operator
             // buttons treat names as plain text.
             QVERIFY(p.loja.t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES "
                                   "(14, '<b>Rui</b> <img src=x>', '385713', 1, 1)"));
             p.mesas(); // the mode is read when the login page shows again
             p.tocar(QStringLiteral("sairBotao"));
             // The operator is chosen by the id on his button. The loop looks at what acharTodos
             // finds, and the tap brings up the PIN entry for operator 11.
             for (QPushButton *b : acharTodos<QPushButton>(p.janela.get()))
                 if (b->property("operadorId").toInt() == 11)
                     tocarEm(b);
             // Only the first three digits are typed, so the picture shows a PIN half entered and
             // the login does not go ahead.
             QTest::keyClicks(p.janela->findChild<LoginWidget *>(), QStringLiteral("975"));
             p.fotografar(QStringLiteral("login_operador"));
         }},
        {QStringLiteral("pin_alterar"), [](Percurso &p) {
             // Entering with the manager's initial PIN leads to the dialog that asks for a new
             // one, so this dialog opens inside p.entrar. It is given up at the end, and the PIN
             // remains as it was.
             p.modal<QDialog>([&] { p.entrar(QStringLiteral(TARVELO_PIN_GESTOR_INICIAL)); }, QStringLiteral("pin_alterar"),
                              QStringLiteral("dialogoAlterarPin"), [&](QDialog *d) {
                                  QTest::keyClicks(d, QStringLiteral("482916"));
                                  p.fotografar(QStringLiteral("pin_alterar"));
                                  d->reject();
                              });
         }},
        {QStringLiteral("serie_verificacao"), [](Percurso &p) {
             // The same two series as in tabelaSeries lose their codes, but here the box itself is
             // the picture and its way to the series table is not taken.
             QVERIFY(p.loja.t.exec("UPDATE series_at SET cod_validacao = '' WHERE doc_type IN ('FR', 'NC')"));
             p.modal<QMessageBox>([&] { p.mesas(); }, QStringLiteral("serie_verificacao"), QString(),
                                  [&](QMessageBox *m) {
                                      p.fotografar(QStringLiteral("serie_verificacao"));
                                      // Rejects the box when it has a Cancel button and otherwise
                                      // presses its last one, so the row does not depend on which
                                      // standard buttons the box was built with.
                                      m->button(QMessageBox::Cancel) ? m->reject() : m->buttons().constLast()->click();
                                  });
         }},

        // ---- Tax Authority series, from the check after the login ----
        {QStringLiteral("series_at"), [](Percurso &p) {
             tabelaSeries(p, [&](QDialog *) { p.fotografar(QStringLiteral("series_at")); });
         }},
        {QStringLiteral("serie_at_registar"), [](Percurso &p) {
             tabelaSeries(p, [&](QDialog *t) {
                 // FR is one of the two series that tabelaSeries leaves without a code, so
                 // registering applies to it. The rows that finish or cancel a series use FS,
                 // which still has its code. The certificate and user come from credenciaisAt.
                 p.modal<QDialog>([&] { acaoSerie(t, QStringLiteral("FR"), 0); }, QStringLiteral("serie_at_registar"),
                                  QStringLiteral("dialogoRegistarSerieAt"));
             });
         }, Ecra::ComJanela, credenciaisAt},
        {QStringLiteral("serie_at_finalizar"), [](Percurso &p) {
             tabelaSeries(p, [&](QDialog *t) {
                 p.modal<QDialog>([&] { acaoSerie(t, QStringLiteral("FS"), 2); }, QString(),
                                  QStringLiteral("dialogoFinalizarSerieAt"), [&](QDialog *d) {
                                      d->findChild<QPlainTextEdit *>(QStringLiteral("justificacaoAt"))
                                          ->setPlainText(QStringLiteral("Mudança de programa de faturação"));
                                      p.fotografar(QStringLiteral("serie_at_finalizar"));
                                      d->reject();
                                  });
             });
         }, Ecra::ComJanela, credenciaisAt},
        {QStringLiteral("serie_at_anular"), [](Percurso &p) {
             tabelaSeries(p, [&](QDialog *t) {
                 p.modal<QDialog>([&] { acaoSerie(t, QStringLiteral("FS"), 3); }, QStringLiteral("serie_at_anular"),
                                  QStringLiteral("dialogoAnularSerieAt"));
             });
         }, Ecra::ComJanela, credenciaisAt},
        {QStringLiteral("serie_at_registar_lote"), [](Percurso &p) {
             tabelaSeries(p, [&](QDialog *t) {
                 auto *tabela = t->findChild<QTableWidget *>(QStringLiteral("tabelaSeriesAt"));
                 // Only boxes that can be ticked are ticked, as a series with nothing to register
                 // has its box greyed. At least one must be chosen for the button below to open
                 // its dialog.
                 for (int i = 0; i < tabela->rowCount(); ++i)
                     if (QCheckBox *c = tabela->cellWidget(i, 0)->findChild<QCheckBox *>(); c && c->isEnabled())
                         c->setChecked(true);
                 p.modal<QDialog>([&] { p.tocar(QStringLiteral("registarSeriesSelecionadas")); },
                                  QStringLiteral("serie_at_registar_lote"),
                                  QStringLiteral("dialogoRegistarSeriesSelecionadas"));
             });
         }, Ecra::ComJanela, credenciaisAt},
        {QStringLiteral("credenciais_at"), [](Percurso &p) {
             tabelaSeries(p, [&](QDialog *) {
                 p.modal<QDialog>([&] { p.tocar(I18n::t(QStringLiteral("fis.at_cred_botao"))); }, QString(),
                                  QStringLiteral("dialogoCredenciaisAt"), [&](QDialog *d) {
                                      d->findChild<QLineEdit *>(QStringLiteral("utilizadorAt"))
                                          ->setText(QStringLiteral("12345678/1"));
                                      p.fotografar(QStringLiteral("credenciais_at"));
                                      d->reject();
                                  });
             });
         }},
        // The certificate container chosen, its password is asked.
        {QStringLiteral("credenciais_at_certificado"), [](Percurso &p) {
             QTemporaryDir dir;
             QFile pfx(dir.filePath(QStringLiteral("certificado.pfx")));
             // The file is made and left empty. That is enough here, because the picture is of the
             // question for its password, and the dialog is given up before the container has to
             // be read.
             QVERIFY(pfx.open(QIODevice::WriteOnly));
             pfx.close();
             tabelaSeries(p, [&](QDialog *) {
                 QuandoModal<QFileDialog> escolha(QStringLiteral("escolherFicheiro"), [&](QFileDialog *e) {
                     e->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(pfx.fileName());
                     static_cast<QDialog *>(e)->accept();
                 });
                 p.modal<QInputDialog>([&] { p.tocar(I18n::t(QStringLiteral("fis.at_ws_config_botao"))); },
                                       QStringLiteral("credenciais_at_certificado"), QStringLiteral("passwordCertificadoAt"));
             });
         }},
        {QStringLiteral("credenciais_at_erro"), [](Percurso &p) {
             tabelaSeries(p, [&](QDialog *) {
                 p.modal<QDialog>([&] { p.tocar(I18n::t(QStringLiteral("fis.at_cred_botao"))); }, QString(),
                                  QStringLiteral("dialogoCredenciaisAt"), [&](QDialog *d) {
                                      d->findChild<QLineEdit *>(QStringLiteral("utilizadorAt"))
                                          ->setText(QStringLiteral("12345678/1"));
                                      // Only the user name has been filled in when the dialog is
                                      // saved, which brings up the box with the error. The dialog
                                      // stays open behind it and is rejected afterwards.
                                      p.modal<QMessageBox>([&] { p.tocar(I18n::t(QStringLiteral("comum.guardar"))); },
                                                           QStringLiteral("credenciais_at_erro"));
                                      d->reject();
                                  });
             });
         }},
        {QStringLiteral("serie_nova"), [](Percurso &p) {
             // Here every series loses its code, not only FR and NC. The box after the login then
             // offers to start a new series, and the same accept button leads to that dialog
             // instead of the table.
             QVERIFY(p.loja.t.exec("UPDATE series_at SET cod_validacao = ''"));
             QuandoModal<QMessageBox> iniciar([](QMessageBox *m) { botaoComPapel(QMessageBox::AcceptRole)(m)->click(); });
             p.modal<QDialog>([&] { p.mesas(); }, QStringLiteral("serie_nova"), QStringLiteral("dialogoNovaSerie"));
         }},
        // Its proposal from a back office, which gives the series revision.
        {QStringLiteral("serie_nova_central"), [](Percurso &p) {
             CentralFalsa central;
             QVERIFY(central.iniciar());
             // The answer names revision 3 and lists 0 to 3 as used, so the dialog has a proposal
             // that depends on the back office and not only on this station's own rows.
             central.rota("/api/sync/serie_info.php",
                          RespostaCentral::json(R"({"ok":true,"serie_revisao":3,"revisoes_usadas":[0,1,2,3]})"));
             p.mesas();
             auto *cliente = p.janela->findChild<WebSyncClient *>();
             // The client in the window is pointed at the fake back office by hand, after the
             // login, and is then given to the management widget as the source for the proposal.
             cliente->configurar(central.url(), QStringLiteral("chave"), 4);
             auto *gestao = p.janela->findChild<GestaoWidget *>();
             QVERIFY(gestao);
             gestao->definirFonteNovaSerie(cliente);
             // The dialog is opened by a direct call, whose result must be false because the
             // dialog is closed without making a series.
             p.modal<QDialog>([&] { QVERIFY(!gestao->dialogoNovaSerie(false)); }, QStringLiteral("serie_nova_central"),
                              QStringLiteral("dialogoNovaSerie"));
         }},
        // Outside the Portuguese module no series rows are made: the empty form.
        {QStringLiteral("series_at_vazio"), [](Percurso &p) {
             p.mesas();
             auto *gestao = p.janela->findChild<GestaoWidget *>();
             QVERIFY(gestao);
             // Opened by a direct call and not through tabelaSeries, whose way depends on the
             // check after the login finding series without a code.
             p.modal<QDialog>([&] { gestao->dialogoSeriesAt(); }, QStringLiteral("series_at_vazio"),
                              QStringLiteral("dialogoSeriesAt"));
         }, Ecra::ComJanela, [](LojaEcras &l) {
             // The module is changed before the rows are deleted. Under the Portuguese module
             // missing rows are made again, and the table would not stay empty.
             QVERIFY(l.db().configSet("fiscal_modulo", "MZ"));
             QVERIFY(l.t.exec("DELETE FROM series_at"));
         }},
        // ---- tables ----
        {QStringLiteral("main_mesas"), [](Percurso &p) {
             p.mesas();
             p.fotografar(QStringLiteral("main_mesas"));
         }},
        // Tables that could not be read: the floor shown stays, the reason above it.
        {QStringLiteral("main_mesas_por_ler"), [](Percurso &p) {
             p.mesas();
             // Renamed only after the tables are showing, so there is a floor plan to keep. The
             // refresh button then runs a query on a table that is no longer there.
             QVERIFY(p.loja.t.exec("ALTER TABLE mesas RENAME TO mesas_fora"));
             p.tocar(QStringLiteral("atualizarBotao"));
             p.fotografar(QStringLiteral("main_mesas_por_ler"));
         }},
        // A terminal that lost the serving station: the header says so in full.
        {QStringLiteral("main_servidor_perdido"), [](Percurso &p) {
             p.mesas();
             // The signal is sent by hand from the station's own database object, so the header
             // reacts as it would on a terminal without a serving station having to fail.
             emit p.db().ligacaoServidorPerdida();
             p.fotografar(QStringLiteral("main_servidor_perdido"));
         }},
        // The header's sync button of a station with a back office: green
        // with nothing waiting for upload, grey once a row waits.
        {QStringLiteral("main_sync_enviado"), [](Percurso &p) {
             p.mesas();
             // The button takes its colour some time after the window opens, so it is awaited for
             // up to 10 seconds. lojaComCentral has marked everything as sent, without which it
             // would stay grey.
             QTRY_VERIFY_WITH_TIMEOUT(syncVerde(p), 10000);
             p.fotografar(QStringLiteral("main_sync_enviado"));
         }, Ecra::ComJanela, lojaComCentral},
        {QStringLiteral("main_sync_pendente"), [](Percurso &p) {
             p.mesas();
             // A single new article marked as waiting is enough to turn the button. It is written
             // straight into the table, so the window learns of it only when it next looks, and
             // the colour is awaited.
             QVERIFY(p.loja.t.exec("INSERT INTO artigos (codigo, designacao, uid, sync_pendente) "
                                   "VALUES ('N1', 'Novo', 'n1', 1)"));
             QTRY_VERIFY_WITH_TIMEOUT(!syncVerde(p), 10000);
             p.fotografar(QStringLiteral("main_sync_pendente"));
         }, Ecra::ComJanela, lojaComCentral},

        // ---- online table orders ----
        {QStringLiteral("pedidos_sino_vazio"), [](Percurso &p) {
             p.mesas();
             p.fotografar(QStringLiteral("pedidos_sino_vazio"));
         }, Ecra::ComJanela, lojaComCentral},
        {QStringLiteral("pedidos_dialogo_vazio"), [](Percurso &p) {
             p.mesas();
             p.tocar(QStringLiteral("pedidosBotao"));
             p.fotografar(QStringLiteral("pedidos_dialogo_vazio"));
         }, Ecra::ComJanela, lojaComCentral},
        {QStringLiteral("pedidos_sino"), [](Percurso &p) {
             pedidosEcras(p);
             p.fotografar(QStringLiteral("pedidos_sino"));
         }, Ecra::ComJanela, lojaComCentral},
        {QStringLiteral("pedidos_dialogo"), [](Percurso &p) {
             pedidosAbertos(p);
             p.fotografar(QStringLiteral("pedidos_dialogo"));
         }, Ecra::ComJanela, lojaComCentral},
        {QStringLiteral("pedidos_motivo"), [](Percurso &p) {
             PedidosMesaDialog *d = pedidosAbertos(p);
             QVERIFY(d);
             p.modal<QInputDialog>([d] { d->findChild<QPushButton *>(QStringLiteral("recusarPedido"))->click(); },
                                   QStringLiteral("pedidos_motivo"));
         }, Ecra::ComJanela, lojaComCentral},
        // With the drawer closed the order is refused before the back office is asked.
        {QStringLiteral("pedidos_caixa_fechada"), [](Percurso &p) {
             PedidosMesaDialog *d = pedidosAbertos(p);
             QVERIFY(d);
             // The drawer is closed only once the orders are on show, so that the refusal comes
             // from the tap on the accept button and not from an earlier step.
             QVERIFY(p.loja.t.exec("UPDATE caixa_sessao SET estado = 'fechada'"));
             p.modal<QMessageBox>([d] { d->findChild<QPushButton *>(QStringLiteral("aceitarPedido"))->click(); },
                                  QStringLiteral("pedidos_caixa_fechada"));
         }, Ecra::ComJanela, lojaComCentral},

        // Accepting an order: the production tickets, then the launch's
        // notices (an article with no section, a section whose printer
        // refuses the ticket).
        {QStringLiteral("pedidos_lancado_avisos"), [](Percurso &p) {
             CentralFalsa central;
             PedidosMesaDialog *d = pedidosALancar(p, central);
             QVERIFY(d);
             // The production tickets open first within the same tap and are accepted here; the
             // box with the notices comes after them. The count is checked at the end, so a launch
             // that skipped the tickets is noted as a problem.
             QuandoModal<ComandaProducaoDialog> tickets([](ComandaProducaoDialog *c) { c->accept(); });
             p.modal<QMessageBox>(aceitarPedidoDe(d, QStringLiteral("Salão 1")), QStringLiteral("pedidos_lancado_avisos"));
             if (tickets.vistos != 1)
                 p.problemas << QStringLiteral("pedidos_lancado_avisos: no production tickets before the notices");
         }, Ecra::ComJanela, [](LojaEcras &l) {
             lojaComCentral(l);
             // Sets up a printer that fails in addition to the back office, since the notice about
             // a section's printer is part of what the row shows.
             producao(l, true);
         }},
        // The shop file refuses the write: nothing is on the table, the lines are listed.
        {QStringLiteral("pedidos_erro_lancar"), [](Percurso &p) {
             CentralFalsa central;
             PedidosMesaDialog *d = pedidosALancar(p, central);
             QVERIFY(d);
             // The trigger makes each insert into this table fail with ABORT and a text of its
             // own. The launch thus meets an error in the middle of its writing, with the rest of
             // the shop intact.
             QVERIFY(p.loja.t.exec("CREATE TRIGGER recusa BEFORE INSERT ON pedidos_mesa_lancados "
                                   "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END"));
             // Only stands by in case tickets open; unlike in the row above, its count is not
             // checked.
             QuandoModal<ComandaProducaoDialog> tickets([](ComandaProducaoDialog *c) { c->accept(); });
             p.modal<QMessageBox>(aceitarPedidoDe(d, QStringLiteral("Esplanada 3 — junto à fonte, do lado da sombra")),
                                  QStringLiteral("pedidos_erro_lancar"));
         }, Ecra::ComJanela, [](LojaEcras &l) {
             lojaComCentral(l);
             producao(l, true);
         }},

        // ---- master data ----
        {QStringLiteral("tabelas_inicio"), [](Percurso &p) {
             tabelas(p);
             p.fotografar(QStringLiteral("tabelas_inicio"));
         }},
        // An operator who may not manage users: no users card, its cell left empty.
        {QStringLiteral("tabelas_inicio_sem_utilizadores"), [](Percurso &p) {
             tabelas(p, 0, QStringLiteral("112239"));
             p.fotografar(QStringLiteral("tabelas_inicio_sem_utilizadores"));
         }},
        {QStringLiteral("tabelas_artigos"), [](Percurso &p) {
             tabelas(p, 1);
             p.fotografar(QStringLiteral("tabelas_artigos"));
         }},
        // The article list could not be read: its reason, not an empty shop.
        {QStringLiteral("tabelas_artigos_por_ler"), [](Percurso &p) {
             tabelas(p, 1);
             // The families are renamed and not the articles, which is enough to make the reading
             // of the list fail. The refresh reads in the background, so its end is awaited before
             // the picture.
             QVERIFY(p.loja.t.exec("ALTER TABLE familias RENAME TO familias_fora"));
             p.tocar(I18n::t(QStringLiteral("gestao.atualizar")));
             QTRY_VERIFY(p.janela->findChild<TabelasWidget *>()->listaArtigosPronta());
             p.fotografar(QStringLiteral("tabelas_artigos_por_ler"));
             // The table gets its name back after the picture, so that whatever reads the families
             // from here on finds them again.
             QVERIFY(p.loja.t.exec("ALTER TABLE familias_fora RENAME TO familias"));
         }},
        {QStringLiteral("tabelas_familias"), [](Percurso &p) {
             // Family 12 is made inactive before the screen is opened, so the list shows a hidden
             // family among the visible ones.
             QVERIFY(p.loja.t.exec("UPDATE familias SET ativo = 0 WHERE id = 12"));
             tabelas(p, 2);
             p.fotografar(QStringLiteral("tabelas_familias"));
         }},
        {QStringLiteral("tabelas_comentarios_vazio"), [](Percurso &p) {
             QVERIFY(p.loja.t.exec("DELETE FROM comentarios"));
             tabelas(p, 3);
             p.fotografar(QStringLiteral("tabelas_comentarios_vazio"));
         }},
        {QStringLiteral("tabelas_clientes"), [](Percurso &p) {
             tabelas(p, 4);
             p.fotografar(QStringLiteral("tabelas_clientes"));
         }},
        {QStringLiteral("tabelas_fornecedores"), [](Percurso &p) {
             tabelas(p, 5);
             p.fotografar(QStringLiteral("tabelas_fornecedores"));
         }},
        {QStringLiteral("tabelas_grupos"), [](Percurso &p) {
             tabelas(p, 6);
             p.fotografar(QStringLiteral("tabelas_grupos"));
         }},
        {QStringLiteral("tabelas_utilizadores"), [](Percurso &p) {
             tabelas(p, 7);
             p.fotografar(QStringLiteral("tabelas_utilizadores"));
         }},
        {QStringLiteral("tabelas_editor_novo"), [](Percurso &p) { editorArtigo(p, 0, QStringLiteral("tabelas_editor_novo")); }},
        // Portugal, 0 %: the exemption reason is asked for.
        {QStringLiteral("tabelas_editor_isento"), [](Percurso &p) {
             editorArtigo(p, 2, QStringLiteral("tabelas_editor_isento"), [](QDialog *d) {
                 auto *iva = d->findChild<QComboBox *>(QStringLiteral("comboIva"));
                 // The rate is set before the reason, since it is the exempt rate that makes the
                 // editor ask for one. Both are chosen by their stored values and not by the texts
                 // on show.
                 iva->setCurrentIndex(iva->findData(QStringLiteral("isento")));
                 auto *motivo = d->findChild<QComboBox *>(QStringLiteral("comboMotivo"));
                 motivo->setCurrentIndex(motivo->findData(QStringLiteral("M07")));
             });
         }},
        {QStringLiteral("tabelas_editor_barcodes"), [](Percurso &p) {
             // The uid p1 belongs to article 6, the one whose editor is opened below. The first
             // barcode stands for one unit and has no price of its own, the second for a pack of 6
             // at 65.50.
             QVERIFY(p.loja.t.exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, preco_override, uid) "
                                   "VALUES ('p1', '5601234567890', 1, NULL, 'e1'), ('p1', '5601234567906', 6, 65.5, 'e2')"));
             QVERIFY(p.loja.t.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max) VALUES "
                                   "(2, 'Acompanhamento', 0, 2)"));
             QVERIFY(p.loja.t.exec("INSERT INTO opcoes_grupo_itens (grupo_id, nome) VALUES (2, 'Batata frita')"));
             editorArtigo(p, 6, QStringLiteral("tabelas_editor_barcodes"), [](QDialog *d) {
                 auto *area = d->findChild<QScrollArea *>();
                 // The table of barcodes lies further down in the editor's scroll area, so it is
                 // scrolled into view before editorArtigo takes the picture.
                 area->ensureWidgetVisible(d->findChild<QTableWidget *>(QStringLiteral("tabelaBarcodes")));
             });
         }},
        {QStringLiteral("tabelas_etiquetas"), [](Percurso &p) {
             tabelas(p, 8);
             p.fotografar(QStringLiteral("tabelas_etiquetas"));
         }},
        {QStringLiteral("etiquetas_a4"), [](Percurso &p) {
             etiquetas(p);
             p.fotografar(QStringLiteral("etiquetas_a4"));
         }, Ecra::ComJanela, artigosEtiquetas},
        // A roll template sent as ZPL.
        {QStringLiteral("etiquetas_rolo"), [](Percurso &p) {
             etiquetas(p);
             auto *modelo = p.janela->findChild<QComboBox *>(QStringLiteral("comboModelo"));
             // The template is chosen before the output. Its stored value is used, so a change in
             // the order or the names of the templates does not affect the row.
             modelo->setCurrentIndex(modelo->findData(5));
             auto *saida = p.janela->findChild<QComboBox *>(QStringLiteral("comboSaida"));
             saida->setCurrentIndex(saida->findData(QStringLiteral("zpl")));
             p.fotografar(QStringLiteral("etiquetas_rolo"));
         }, Ecra::ComJanela, artigosEtiquetas},
        {QStringLiteral("etiquetas_familias"), [](Percurso &p) {
             etiquetas(p);
             auto *e = p.janela->findChild<EtiquetasWidget *>();
             p.modal<QDialog>([e] { e->adicionarPorFamilia(); }, QStringLiteral("etiquetas_familias"),
                              QStringLiteral("dialogoFamilias"));
         }, Ecra::ComJanela, artigosEtiquetas},
        // A thermal printer without destination is refused.
        {QStringLiteral("etiquetas_recusa"), [](Percurso &p) {
             etiquetas(p);
             auto *modelo = p.janela->findChild<QComboBox *>(QStringLiteral("comboModelo"));
             modelo->setCurrentIndex(modelo->findData(5));
             auto *saida = p.janela->findChild<QComboBox *>(QStringLiteral("comboSaida"));
             saida->setCurrentIndex(saida->findData(QStringLiteral("zpl")));
             // Two spaces instead of an empty field: a destination of blanks alone must be refused
             // like none at all.
             p.janela->findChild<QLineEdit *>(QStringLiteral("editDestino"))->setText(QStringLiteral("  "));
             p.modal<QMessageBox>([&] { p.janela->findChild<EtiquetasWidget *>()->imprimir(); },
                                  QStringLiteral("etiquetas_recusa"));
         }, Ecra::ComJanela, artigosEtiquetas},
        // Sent to a thermal printer on the network.
        {QStringLiteral("etiquetas_resultado"), [](Percurso &p) {
             // The fake printer must be listening before its address is asked for below, and as a
             // local of the path it stays there until the labels have been sent.
             ImpressoraFalsa impressora;
             QVERIFY(impressora.iniciar());
             etiquetas(p);
             auto *modelo = p.janela->findChild<QComboBox *>(QStringLiteral("comboModelo"));
             modelo->setCurrentIndex(modelo->findData(5));
             auto *saida = p.janela->findChild<QComboBox *>(QStringLiteral("comboSaida"));
             saida->setCurrentIndex(saida->findData(QStringLiteral("zpl")));
             p.janela->findChild<QLineEdit *>(QStringLiteral("editDestino"))->setText(impressora.destino());
             p.modal<QMessageBox>([&] { p.janela->findChild<EtiquetasWidget *>()->imprimir(); },
                                  QStringLiteral("etiquetas_resultado"));
         }, Ecra::ComJanela, artigosEtiquetas},
        {QStringLiteral("etiquetas_previsualizacao"), [](Percurso &p) {
             etiquetas(p);
             auto *saida = p.janela->findChild<QComboBox *>(QStringLiteral("comboSaida"));
             saida->setCurrentIndex(saida->findData(QStringLiteral("ecra")));
             p.modal<QPrintPreviewDialog>([&] { p.janela->findChild<EtiquetasWidget *>()->imprimir(); },
                                          QStringLiteral("etiquetas_previsualizacao"), QString(),
                                          [&](QPrintPreviewDialog *d) {
                                              // The preview draws its pages after it has opened,
                                              // so it gets 200 ms of running events before the
                                              // picture.
                                              QTest::qWait(200);
                                              p.fotografar(QStringLiteral("etiquetas_previsualizacao"));
                                              d->reject();
                                          });
         }, Ecra::ComJanela, artigosEtiquetas},
        {QStringLiteral("tabelas_familia_nova"), [](Percurso &p) {
             editorTabelas(p, 2, QString(), QString(), QStringLiteral("gestao.nova_familia"), QStringLiteral("dialogoFamilia"),
                           QStringLiteral("tabelas_familia_nova"));
         }},
        // A family with a sub-family: its parent stays the top level.
        {QStringLiteral("tabelas_familia_subfamilias"), [](Percurso &p) {
             editorTabelas(p, 2, QStringLiteral("tabelaFamilias"), QStringLiteral("Pratos"), QStringLiteral("gestao.editar"),
                           QStringLiteral("dialogoFamilia"), QStringLiteral("tabelas_familia_subfamilias"));
         }},
        {QStringLiteral("tabelas_familia_eliminar"), [](Percurso &p) {
             // Family 10 is hidden first, which changes the text the list shows for it and so the
             // text by which its row must be found below.
             QVERIFY(p.loja.t.exec("UPDATE familias SET ativo = 0 WHERE id = 10"));
             tabelas(p, 2);
             // linhaAtual compares the whole cell, so the two spaces and the translated suffix
             // have to be given just as the list writes them.
             linhaAtual(p, QStringLiteral("tabelaFamilias"),
                        QStringLiteral("Sobremesas da casa e doçaria conventual  ") + I18n::t(QStringLiteral("gestao.familia_oculta_sufixo")));
             p.modal<QMessageBox>([&] { p.tocar(I18n::t(QStringLiteral("gestao.eliminar"))); },
                                  QStringLiteral("tabelas_familia_eliminar"));
         }},
        // A six-pack with a price of its own.
        {QStringLiteral("tabelas_barcode_preco_fixo"), [](Percurso &p) {
             // The name is given to both nested calls of p.modal, but each has a callback and so
             // leaves the picture to it. Only the inner callback takes one, which is what the row
             // is allowed.
             const QString foto = QStringLiteral("tabelas_barcode_preco_fixo");
             tabelas(p, 1);
             linhaAtual(p, QStringLiteral("tabelaArtigos"), QStringLiteral("V1"));
             p.modal<QDialog>([&] { p.tocar(I18n::t(QStringLiteral("gestao.editar"))); }, foto, QStringLiteral("dialogoArtigo"),
                              [&](QDialog *d) {
                                  p.modal<QDialog>([&] { p.tocar(QStringLiteral("barcodeAdicionar")); }, foto,
                                                   QStringLiteral("dialogoBarcode"), [&](QDialog *b) {
                                                       b->findChild<QLineEdit *>(QStringLiteral("campoBarcode"))->setText(QStringLiteral("5601234567906"));
                                                       b->findChild<QLineEdit *>(QStringLiteral("campoUnidades"))->setText(QStringLiteral("6,000"));
                                                       // The tick comes before the price, which counts only
                                                       // for a pack with a price of its own. The dialog is
                                                       // rejected afterwards, so the article keeps its
                                                       // barcodes.
                                                       b->findChild<QCheckBox *>(QStringLiteral("caixaPrecoFixo"))->setChecked(true);
                                                       b->findChild<QLineEdit *>(QStringLiteral("campoPrecoPack"))->setText(QStringLiteral("130,00"));
                                                       p.fotografar(foto);
                                                       b->reject();
                                                   });
                                  d->reject();
                              });
         }},
        // The article code of another article: asked before saving.
        {QStringLiteral("tabelas_codigo_repetido"), [](Percurso &p) {
             const QString foto = QStringLiteral("tabelas_codigo_repetido");
             // Articles 4 and 5 both take the code, so the question has more than one article to
             // name when a further one, S2, is given the same code below.
             QVERIFY(p.loja.t.exec("UPDATE artigos SET codigo = 'K1' WHERE id IN (4, 5)"));
             tabelas(p, 1);
             linhaAtual(p, QStringLiteral("tabelaArtigos"), QStringLiteral("S2"));
             p.modal<QDialog>([&] { p.tocar(I18n::t(QStringLiteral("gestao.editar"))); }, foto, QStringLiteral("dialogoArtigo"),
                              [&](QDialog *d) {
                                  d->findChild<QLineEdit *>(QStringLiteral("campoCodigo"))->setText(QStringLiteral("K1"));
                                  p.modal<QMessageBox>([&] { p.tocar(QStringLiteral("artigoGuardar")); }, foto);
                                  // The article editor is still open after the question has been
                                  // closed, and is given up without saving.
                                  d->reject();
                              });
         }},
        {QStringLiteral("tabelas_comentario"), [](Percurso &p) {
             editorTabelas(p, 3, QStringLiteral("tabelaComentarios"), QStringLiteral("Molho à parte"),
                           QStringLiteral("gestao.editar"), QStringLiteral("dialogoComentario"), QStringLiteral("tabelas_comentario"));
         }},
        // Five options, two of them chosen at first.
        {QStringLiteral("tabelas_grupo_opcoes"), [](Percurso &p) {
             QVERIFY(p.loja.t.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max) VALUES "
                                   "(2, 'Acompanhamentos à escolha', 0, 3)"));
             // The first two options are marked as chosen at the start, within the limit of three.
             // Three of the five cost extra, from 0.75 to 1.50, so the price column is partly
             // filled.
             QVERIFY(p.loja.t.exec("INSERT INTO opcoes_grupo_itens (grupo_id, nome, preco_extra, padrao, ordem) VALUES "
                                   "(2, 'Batata frita', 0, 1, 0), (2, 'Arroz de tomate', 0, 1, 1), "
                                   "(2, 'Salada mista da época com vinagrete', 0.75, 0, 2), (2, 'Legumes salteados', 1.5, 0, 3), "
                                   "(2, 'Ovo estrelado', 0.9, 0, 4)"));
             editorTabelas(p, 6, QStringLiteral("tabelaGrupos"), QStringLiteral("Acompanhamentos à escolha"),
                           QStringLiteral("gestao.editar"), QStringLiteral("dialogoGrupo"), QStringLiteral("tabelas_grupo_opcoes"));
         }},
        {QStringLiteral("tabelas_utilizador_super"), [](Percurso &p) {
             editorTabelas(p, 7, QStringLiteral("tabelaUtilizadores"), QStringLiteral("Bruno Miguel"),
                           QStringLiteral("gestao.editar"), QStringLiteral("dialogoUtilizador"),
                           QStringLiteral("tabelas_utilizador_super"));
         }},
        // A manager: the super-user box greyed; the zones he may give.
        {QStringLiteral("tabelas_utilizador_gestor"), [](Percurso &p) {
             // Operator 11 becomes a manager and is the one who looks; his PIN is used below. The
             // user he edits is number 12, who may enter zone 2 only, and zone 3 is made inactive
             // so that the list of zones has such a case.
             QVERIFY(p.loja.t.exec("UPDATE utilizadores SET gestor_pos = 1, papel = 'gerente' WHERE id = 11"));
             QVERIFY(p.loja.t.exec("UPDATE utilizadores SET zonas_acesso = '2' WHERE id = 12"));
             QVERIFY(p.loja.t.exec("UPDATE zonas SET ativo = 0 WHERE id = 3"));
             tabelas(p, 7, QStringLiteral("975311"));
             linhaAtual(p, QStringLiteral("tabelaUtilizadores"), QStringLiteral("Bruno Miguel"));
             p.modal<QDialog>([&] { p.tocar(I18n::t(QStringLiteral("gestao.editar"))); },
                              QStringLiteral("tabelas_utilizador_gestor"), QStringLiteral("dialogoUtilizador"));
         }},
        {QStringLiteral("tabelas_utilizador_eliminar"), [](Percurso &p) {
             tabelas(p, 7);
             linhaAtual(p, QStringLiteral("tabelaUtilizadores"), QStringLiteral("Beatriz Albuquerque"));
             p.modal<QMessageBox>([&] { p.tocar(I18n::t(QStringLiteral("gestao.eliminar"))); },
                                  QStringLiteral("tabelas_utilizador_eliminar"));
         }},
        // An operator who works in English: the whole screen follows.
        {QStringLiteral("tabelas_ingles"), [](Percurso &p) {
             // User 10 is the one the helper enters as by default. The language is changed before
             // the login, so the whole screen is built in English from the start.
             QVERIFY(p.loja.t.exec("UPDATE utilizadores SET idioma = 'en' WHERE id = 10"));
             tabelas(p, 4);
             p.fotografar(QStringLiteral("tabelas_ingles"));
         }},

        // ---- order ----
        {QStringLiteral("comanda_mesa"), [](Percurso &p) {
             comandaCheia(p);
             p.fotografar(QStringLiteral("comanda_mesa"));
         }},
        {QStringLiteral("comanda_nivel"), [](Percurso &p) {
             comandaCheia(p);
             // Only a visible tile counts, as those of other levels may still exist. A tile that
             // stands for an article has no familia_id, which then reads as 0 and never as 13.
             for (QWidget *t : p.comanda()->findChildren<QWidget *>(QStringLiteral("tile")))
                 if (t->isVisible() && t->property("familia_id").toInt() == 13)
                     tocarEm(t->findChild<QPushButton *>(QStringLiteral("botaoTile")));
             p.fotografar(QStringLiteral("comanda_nivel"));
         }},
        {QStringLiteral("comanda_retalho"), [](Percurso &p) {
             balcao(p);
             p.fotografar(QStringLiteral("comanda_retalho"));
         }},
        {QStringLiteral("comanda_opcoes"), [](Percurso &p) {
             comandaCheia(p);
             // The level of the grills is opened by a direct call, because the tile of article 6
             // must be showing for tileArtigo to find it.
             p.comanda()->mostrarNivel(14, QStringLiteral("Grelhados"), false);
             p.modal<QDialog>([&] { tocarEm(tileArtigo(p, 6)); }, QStringLiteral("comanda_opcoes"),
                              QStringLiteral("dialogoOpcoes"));
         }},
        {QStringLiteral("teclado_numerico"), [](Percurso &p) {
             comandaCheia(p);
             // Item 2 is the third line of the order, the cheese with its quantity of 0.35. A tap
             // on that quantity opens the keypad.
             QWidget *linha0 = p.comanda()->listaComanda->itemWidget(p.comanda()->listaComanda->item(2));
             p.modal<NumericKeypadDialog>([&] { tocarEm(linha0->findChild<QLabel *>(QStringLiteral("quantidadeLinha"))); },
                                          QStringLiteral("teclado_numerico"));
         }},
        {QStringLiteral("comanda_comentarios"), [](Percurso &p) {
             comandaCheia(p);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoComentario")); }, QStringLiteral("comanda_comentarios"),
                              QStringLiteral("dialogoComentarios"));
         }},
        {QStringLiteral("comanda_documento"), [](Percurso &p) {
             comandaCheia(p);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoDocumento")); }, QStringLiteral("comanda_documento"),
                              QStringLiteral("dialogoEscolherOpcao"));
         }},
        {QStringLiteral("comanda_desconto"), [](Percurso &p) {
             comandaCheia(p);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoDesconto")); }, QStringLiteral("comanda_desconto"),
                              QStringLiteral("dialogoEscolherOpcao"));
         }},
        {QStringLiteral("comanda_codigo_nao_encontrado"), [](Percurso &p) {
             comandaCheia(p);
             // The code is put into the field first and Return then starts the search. No article
             // of the prepared shop has this barcode, so the box for an unknown code follows.
             p.comanda()->campoCodigo->setText(QStringLiteral("5601234567890"));
             p.modal<QMessageBox>([&] { QTest::keyClick(p.comanda()->campoCodigo, Qt::Key_Return); },
                                  QStringLiteral("comanda_codigo_nao_encontrado"),
                                  QStringLiteral("caixaCodigoNaoEncontrado"));
         }},
        {QStringLiteral("comanda_escolher_artigo"), [](Percurso &p) {
             comandaCheia(p);
             p.comanda()->campoCodigo->setText(QStringLiteral("5601234567890"));
             // The first box is answered through its translated button text, which leads on to the
             // list of articles. Both windows open within the one key press below, so this handler
             // must already be waiting.
             QuandoModal<QMessageBox> atribuir(QStringLiteral("caixaCodigoNaoEncontrado"), [](QMessageBox *m) {
                 botaoComTexto(I18n::t(QStringLiteral("comanda.atribuir_artigo_existente")))(m)->click();
             });
             p.modal<QDialog>([&] { QTest::keyClick(p.comanda()->campoCodigo, Qt::Key_Return); },
                              QStringLiteral("comanda_escolher_artigo"), QStringLiteral("dialogoEscolherArtigo"));
         }},
        {QStringLiteral("comanda_suspensas"), [](Percurso &p) {
             balcao(p, true);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoComentario")); }, QStringLiteral("comanda_suspensas"),
                              QStringLiteral("dialogoEscolherOpcao"));
         }},
        {QStringLiteral("comanda_desperdicio"), [](Percurso &p) {
             // Only the printers that are screens stay. With no paper printer to send the slip to,
             // the waste ends in the preview the row is about.
             QVERIFY(p.loja.t.exec("DELETE FROM impressoras WHERE tipo <> 'ecra'"));
             balcao(p);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoDocumento")); }, QString(),
                              QStringLiteral("dialogoEscolherOpcao"), [](QDialog *d) {
                                  for (QPushButton *b : d->findChildren<QPushButton *>())
                                      if (b->property("indice").toInt() == 4 && b->property("indice").isValid())
                                          b->click();
                              });
             // Set up only now, because the dialog for the document above has the same object name
             // and would have used up this handler. It chooses entry 1 as the reason when the
             // order is closed.
             QuandoModal<QDialog> motivo(QStringLiteral("dialogoEscolherOpcao"), [](QDialog *d) {
                 for (QPushButton *b : d->findChildren<QPushButton *>())
                     if (b->property("indice").toInt() == 1 && b->property("indice").isValid())
                         b->click();
             });
             // The closing tap runs through three windows in turn: the reason, this question and
             // the preview. The first two are answered by handlers, the last is pictured.
             QuandoModal<QMessageBox> confirmar([](QMessageBox *m) { botaoComPapel(QMessageBox::AcceptRole)(m)->click(); });
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoPagar")); }, QStringLiteral("comanda_desperdicio"),
                              QStringLiteral("previsaoDesperdicio"));
         }},

        // ---- payment and receipts ----
        {QStringLiteral("pagamento_troco"), [](Percurso &p) {
             pagamento(p);
             // Against an order of about 29.46 the 50,00 leaves change of about 20.54, which the
             // page shows before anything is confirmed.
             campo(p.janela.get(), QStringLiteral("campoRecebido"))->setText(QStringLiteral("50,00"));
             p.fotografar(QStringLiteral("pagamento_troco"));
         }},
        {QStringLiteral("pagamento_partes"), [](Percurso &p) {
             pagamento(p);
             // A first part of 5 in cash and a second of 2 by another method make 7 of about
             // 29.46. Some 22.46 is still open, so the page stays and lists both parts instead of
             // going on to the fiscal data.
             campo(p.janela.get(), QStringLiteral("campoRecebido"))->setText(QStringLiteral("5"));
             p.tocar(QStringLiteral("confirmarBotao"));
             p.tocar(QStringLiteral("metodo_mbway"));
             campo(p.janela.get(), QStringLiteral("campoRecebido"))->setText(QStringLiteral("2"));
             p.tocar(QStringLiteral("confirmarBotao"));
             p.fotografar(QStringLiteral("pagamento_partes"));
         }},
        {QStringLiteral("dados_fiscais"), [](Percurso &p) {
             p.modal<QDialog>([&] { confirmarPagamento(p); }, QStringLiteral("dados_fiscais"),
                              QStringLiteral("dialogoDadosFiscais"));
         }},
        {QStringLiteral("dados_fiscais_morada"), [](Percurso &p) {
             p.modal<QDialog>([&] { confirmarPagamento(p); }, QString(), QStringLiteral("dialogoDadosFiscais"),
                              [&](QDialog *d) {
                                  // The further fields are shown first, so that the picture has
                                  // the dialog at its full height with the address part.
                                  d->findChild<QPushButton *>(QStringLiteral("btnMais"))->click();
                                  d->findChild<QLineEdit *>(QStringLiteral("campoNome"))
                                      ->setText(QStringLiteral("Restaurante O Pescador do Cais, Lda."));
                                  // The number passes the Portuguese check: the weighted sum of
                                  // its first eight digits is 288, 288 mod 11 is 2, and 11 - 2
                                  // gives the last digit 9. The dialog therefore has nothing to
                                  // object to.
                                  d->findChild<QLineEdit *>(QStringLiteral("campoNif"))->setText(QStringLiteral("509999999"));
                                  p.fotografar(QStringLiteral("dados_fiscais_morada"));
                                  d->reject();
                              });
         }},
        {QStringLiteral("teclado_texto_numerico"), [](Percurso &p) {
             p.modal<QDialog>([&] { confirmarPagamento(p); }, QString(), QStringLiteral("dialogoDadosFiscais"),
                              [&](QDialog *d) {
                                  // The tap on the field opens the keypad inside the fiscal-data
                                  // dialog, so the two are nested. The outer dialog is rejected
                                  // once the keypad has gone, and no document is issued.
                                  p.modal<TextoNumericoDialog>([&] { tocarEm(d->findChild<QLineEdit *>(QStringLiteral("campoNif"))); },
                                                               QStringLiteral("teclado_texto_numerico"));
                                  d->reject();
                              });
         }},
        {QStringLiteral("teclado_alfanumerico"), [](Percurso &p) {
             p.modal<QDialog>([&] { confirmarPagamento(p); }, QString(), QStringLiteral("dialogoDadosFiscais"),
                              [&](QDialog *d) {
                                  p.modal<AlfanumericoKeypadDialog>(
                                      [&] { tocarEm(d->findChild<QLineEdit *>(QStringLiteral("campoNome"))); },
                                      QStringLiteral("teclado_alfanumerico"), QString(), [&](AlfanumericoKeypadDialog *k) {
                                          QTest::keyClicks(k, QStringLiteral("Pescador do Cais"));
                                          p.fotografar(QStringLiteral("teclado_alfanumerico"));
                                          k->reject();
                                      });
                                  d->reject();
                              });
         }},
        {QStringLiteral("recibo_fr"), [](Percurso &p) {
             // The fiscal-data dialog comes between the payment and the receipt and is finished
             // without a tax number by this handler, leaving the receipt to be pictured.
             QuandoModal<QDialog> semNif(QStringLiteral("dialogoDadosFiscais"), [](QDialog *d) {
                 d->findChild<QPushButton *>(QStringLiteral("btnFinalizar"))->click();
             });
             p.modal<ReceiptDialog>([&] { confirmarPagamento(p); }, QStringLiteral("recibo_fr"));
         }},
        {QStringLiteral("recibo_ft"), [](Percurso &p) {
             pagamento(p);
             // The sale on account passes through the choice of a customer, a question and the
             // receipt, all within one tap. The two handlers answer the first two.
             QuandoModal<QDialog> cliente(QStringLiteral("dialogoEscolherCliente"), [](QDialog *d) {
                 escolherRestaurante(d);
                 d->findChild<QPushButton *>(QStringLiteral("primario"))->click();
             });
             QuandoModal<QMessageBox> confirmar([](QMessageBox *m) { botaoComPapel(QMessageBox::AcceptRole)(m)->click(); });
             p.modal<ReceiptDialog>([&] { p.tocar(QStringLiteral("contaCorrenteBotao")); }, QStringLiteral("recibo_ft"));
         }},
        {QStringLiteral("recibo_cm"), [](Percurso &p) {
             comandaCheia(p);
             p.modal<ReceiptDialog>([&] { p.tocar(QStringLiteral("botaoImprimirConta")); }, QStringLiteral("recibo_cm"));
         }},
        // A table billed from its consultation; then its second copy from the documents tab.
        {QStringLiteral("recibo_segunda_via_original"), [](Percurso &p) {
             mesaFaturada(p, QStringLiteral("recibo_segunda_via_original"));
         }},
        {QStringLiteral("recibo_segunda_via"), [](Percurso &p) {
             // The empty name keeps the helper from picturing the first receipt, as the row's one
             // picture is of the second copy.
             mesaFaturada(p, QString());
             p.tocar(QStringLiteral("gestaoBotao"));
             p.tocar(QStringLiteral("btnDocumentos"));
             p.janela->findChild<QTableWidget *>(QStringLiteral("tabelaDocumentos"))->selectRow(0);
             p.modal<ReceiptDialog>([&] { p.tocar(QStringLiteral("btnSegundaVia")); }, QStringLiteral("recibo_segunda_via"));
         }},

        // ---- customers ----
        {QStringLiteral("cliente_escolher"), [](Percurso &p) {
             pagamento(p);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("contaCorrenteBotao")); }, QString(),
                              QStringLiteral("dialogoEscolherCliente"), [&](QDialog *d) {
                                  // An entry is chosen so that the picture shows the list with a
                                  // selection and the button beside it ready for use.
                                  d->findChild<QListWidget *>(QStringLiteral("lista"))->setCurrentRow(1);
                                  p.fotografar(QStringLiteral("cliente_escolher"));
                                  d->reject();
                              });
         }},
        {QStringLiteral("contas_clientes_vencida"), [](Percurso &p) {
             // The invoices are made with the window already open. That is early enough, because
             // the dialog reads them when it opens and a customer is chosen.
             faturasCliente(p.loja);
             comandaCheia(p);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoClientes")); }, QString(),
                              QStringLiteral("dialogoContasClientes"), [&](QDialog *d) {
                                  escolherRestaurante(d);
                                  p.fotografar(QStringLiteral("contas_clientes_vencida"));
                                  d->reject();
                              });
         }},
        // The customer's invoices and debt could not be read: the reason, nothing to issue.
        {QStringLiteral("contas_clientes_por_ler"), [](Percurso &p) {
             faturasCliente(p.loja);
             comandaCheia(p);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoClientes")); }, QString(),
                              QStringLiteral("dialogoContasClientes"), [&](QDialog *d) {
                                  escolherRestaurante(d);
                                  // Renamed only after the customer has been chosen, so the list
                                  // of customers stays on show and just the invoices and the debt
                                  // can no longer be read.
                                  QVERIFY(p.loja.t.exec("ALTER TABLE docs RENAME TO docs_fora"));
                                  auto *l = d->findChild<QListWidget *>(QStringLiteral("lista"));
                                  const int linha = l->currentRow();
                                  // Setting the row that is already current sends no signal. The
                                  // selection is therefore cleared and then restored, which makes
                                  // the dialog read the customer again, now without the table.
                                  l->setCurrentRow(-1);
                                  l->setCurrentRow(linha);
                                  QCoreApplication::processEvents();
                                  p.fotografar(QStringLiteral("contas_clientes_por_ler"));
                                  QVERIFY(p.loja.t.exec("ALTER TABLE docs_fora RENAME TO docs"));
                                  d->reject();
                              });
         }},
        // A customer list that could not be read: one inert row with the reason.
        {QStringLiteral("cliente_escolher_por_ler"), [](Percurso &p) {
             pagamento(p);
             // Renamed after the payment page has opened, so that the failure shows in the dialog
             // for the customer and not on the way there.
             QVERIFY(p.loja.t.exec("ALTER TABLE clientes RENAME TO clientes_fora"));
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("contaCorrenteBotao")); }, QString(),
                              QStringLiteral("dialogoEscolherCliente"), [&](QDialog *d) {
                                  p.fotografar(QStringLiteral("cliente_escolher_por_ler"));
                                  d->reject();
                              });
             QVERIFY(p.loja.t.exec("ALTER TABLE clientes_fora RENAME TO clientes"));
         }},
        {QStringLiteral("cliente_editor_sem_limite"), [](Percurso &p) {
             // Takes the right to set a credit limit from the role. A row that the role already
             // has for this group is left as it is by OR IGNORE.
             QVERIFY(p.loja.t.exec("INSERT OR IGNORE INTO papel_permissoes (papel, grupo, permitido) "
                                   "VALUES ('caixa', 'misc_limite_credito', 0)"));
             p.entrar(QStringLiteral("975311"));
             p.mesa(QStringLiteral("Salão 3"));
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoClientes")); }, QString(),
                              QStringLiteral("dialogoContasClientes"), [&](QDialog *d) {
                                  escolherRestaurante(d);
                                  p.modal<QDialog>([&] { d->findChild<QPushButton *>(QStringLiteral("btnEditar"))->click(); },
                                                   QStringLiteral("cliente_editor_sem_limite"), QStringLiteral("dialogoCliente"));
                                  d->reject();
                              });
         }},
        {QStringLiteral("talao_recibo_preview"), [](Percurso &p) {
             faturasCliente(p.loja);
             comandaCheia(p);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoClientes")); }, QString(),
                              QStringLiteral("dialogoContasClientes"), [&](QDialog *d) {
                                  escolherRestaurante(d);
                                  // A payment of 10,00 towards a debt of 225.50, with 100,00
                                  // handed over, gives change of 90.00 on the slip. The amounts
                                  // must be in place before the button is pressed.
                                  d->findChild<QLineEdit *>(QStringLiteral("campoValor"))->setText(QStringLiteral("10,00"));
                                  d->findChild<QLineEdit *>(QStringLiteral("campoRecebido"))->setText(QStringLiteral("100,00"));
                                  // The question is answered first and the slip then opens, both
                                  // inside the one click below.
                                  QuandoModal<QMessageBox> ok([](QMessageBox *m) { botaoComPapel(QMessageBox::AcceptRole)(m)->click(); });
                                  p.modal<QDialog>([&] { d->findChild<QPushButton *>(QStringLiteral("primario"))->click(); },
                                                   QStringLiteral("talao_recibo_preview"), QStringLiteral("dialogoTalaoTexto"));
                                  d->reject();
                              });
         }},

        // ---- production ----
        {QStringLiteral("producao_dialogo_despacho"), [](Percurso &p) {
             comandaCheia(p);
             // Leaving the table is what sends to production the part of the order not yet sent:
             // one coffee and the cheese, going by the quantities comandaCheia records.
             p.modal<ComandaProducaoDialog>([&] { p.tocar(QStringLiteral("botaoVoltar")); },
                                            QStringLiteral("producao_dialogo_despacho"));
         }, Ecra::ComJanela, [](LojaEcras &l) { producao(l, false); }},
        {QStringLiteral("producao_aviso_impressora"), [](Percurso &p) {
             comandaCheia(p);
             // The production cards open before the notice about the printer. They are accepted
             // here so that the tap can go on to the box that is pictured.
             QuandoModal<ComandaProducaoDialog> cartoes([](ComandaProducaoDialog *d) { d->accept(); });
             p.modal<QMessageBox>([&] { p.tocar(QStringLiteral("botaoVoltar")); },
                                  QStringLiteral("producao_aviso_impressora"), QString(), [&](QMessageBox *m) {
                                      p.fotografar(QStringLiteral("producao_aviso_impressora"));
                                      m->accept();
                                  });
         }, Ecra::ComJanela, [](LojaEcras &l) { producao(l, true); }},
        {QStringLiteral("producao_aviso_nao_enviado"), [](Percurso &p) {
             comandaCheia(p);
             // The table that records what has been sent to production is renamed once the order
             // is filled. Leaving the order then cannot record the sending, and the notice says
             // that it was not sent.
             QVERIFY(p.loja.t.exec("ALTER TABLE mesa_comandas_enviadas RENAME TO avariada"));
             p.modal<QMessageBox>([&] { p.tocar(QStringLiteral("botaoVoltar")); },
                                  QStringLiteral("producao_aviso_nao_enviado"), QString(), [&](QMessageBox *m) {
                                      p.fotografar(QStringLiteral("producao_aviso_nao_enviado"));
                                      m->accept();
                                  });
         }, Ecra::ComJanela, [](LojaEcras &l) { producao(l, false); }},

        // ---- cash drawer ----
        {QStringLiteral("caixa_fechada"), [](Percurso &p) {
             // The session is deleted, not closed, and before the login: the shop looks like one
             // whose drawer has not been opened yet.
             QVERIFY(p.loja.t.exec("DELETE FROM caixa_sessao"));
             p.mesas();
             p.modal<CaixaDialog>([&] { p.tocar(QStringLiteral("caixaBotao")); }, QStringLiteral("caixa_fechada"));
         }},
        {QStringLiteral("talao_abertura"), [](Percurso &p) {
             QVERIFY(p.loja.t.exec("DELETE FROM caixa_sessao"));
             p.mesas();
             p.modal<CaixaDialog>([&] { p.tocar(QStringLiteral("caixaBotao")); }, QString(), QString(), [&](CaixaDialog *c) {
                 // The opening amount of 150 is typed digit by digit and accepted. The handler is
                 // ready before the button is tapped, and the slip that follows is the picture.
                 QuandoModal<CaixaValorDialog> fundo([](CaixaValorDialog *v) {
                     for (int d : {1, 5, 0})
                         v->premirDigito(d);
                     v->accept();
                 });
                 p.modal<CaixaReciboDialog>([&] { p.tocar(QStringLiteral("btnAbrir")); },
                                            QStringLiteral("talao_abertura"));
                 c->reject();
             });
         }},
        // The drawer's state could not be read: neither open nor closed.
        {QStringLiteral("caixa_ilegivel"), [](Percurso &p) {
             p.mesas();
             // Renamed after the login, so that only the drawer's dialog meets the failure.
             QVERIFY(p.loja.t.exec("ALTER TABLE caixa_sessao RENAME TO caixa_sessao_fora"));
             p.modal<CaixaDialog>([&] { p.tocar(QStringLiteral("caixaBotao")); }, QStringLiteral("caixa_ilegivel"));
         }},
        // A close whose slip could not be made: the closed drawer offers it.
        {QStringLiteral("caixa_talao_fecho_pendente"), [](Percurso &p) {
             // The session is marked as closed first, as the pending slip belongs to a drawer that
             // is no longer open. Its session number below is that of the shop's own session.
             QVERIFY(p.loja.t.exec("UPDATE caixa_sessao SET estado = 'fechada'"));
             TalaoFechoPendente t;
             t.sessaoId = 1;
             t.abertaPor = QStringLiteral("Ana");
             t.fechadaPor = QStringLiteral("Ana");
             t.saldoEsperado = 107.8;
             // Storing the record in the shop's database is what lets the dialog find it; it is
             // done before the login and the dialog read the state.
             QVERIFY(t.guardar(p.db()));
             p.mesas();
             p.modal<CaixaDialog>([&] { p.tocar(QStringLiteral("caixaBotao")); },
                                  QStringLiteral("caixa_talao_fecho_pendente"));
         }},
        {QStringLiteral("caixa_aberta"), [](Percurso &p) {
             p.mesas();
             p.modal<CaixaDialog>([&] { p.tocar(QStringLiteral("caixaBotao")); }, QStringLiteral("caixa_aberta"));
         }},
        {QStringLiteral("caixa_valor_motivo"), [](Percurso &p) {
             p.mesas();
             p.modal<CaixaDialog>([&] { p.tocar(QStringLiteral("caixaBotao")); }, QString(), QString(), [&](CaixaDialog *c) {
                 p.modal<CaixaValorDialog>([&] { p.tocar(QStringLiteral("btnSaida")); },
                                           QString(), QString(), [&](CaixaValorDialog *v) {
                                               // Typed key by key as on the keypad: 1, 2, the comma
                                               // and 5 give 12,5. The picture is taken before the
                                               // dialog is accepted, and it is then rejected, so no
                                               // movement is made.
                                               v->premirDigito(1);
                                               v->premirDigito(2);
                                               v->premirVirgula();
                                               v->premirDigito(5);
                                               achar<QLineEdit>(v, QStringLiteral("campoMotivo"))
                                                   ->setText(QStringLiteral("Pagamento ao fornecedor de pão"));
                                               p.fotografar(QStringLiteral("caixa_valor_motivo"));
                                               v->reject();
                                           });
                 c->reject();
             });
         }},
        {QStringLiteral("talao_movimento"), [](Percurso &p) {
             p.mesas();
             p.modal<CaixaDialog>([&] { p.tocar(QStringLiteral("caixaBotao")); }, QString(), QString(), [&](CaixaDialog *c) {
                 // The same amount and reason as in the row above, but accepted, so that the
                 // movement is recorded and its slip opens.
                 QuandoModal<CaixaValorDialog> valor([](CaixaValorDialog *v) {
                     v->premirDigito(1);
                     v->premirDigito(2);
                     v->premirVirgula();
                     v->premirDigito(5);
                     achar<QLineEdit>(v, QStringLiteral("campoMotivo"))
                         ->setText(QStringLiteral("Pagamento ao fornecedor de pão"));
                     v->accept();
                 });
                 p.modal<CaixaReciboDialog>([&] { p.tocar(QStringLiteral("btnSaida")); },
                                            QStringLiteral("talao_movimento"));
                 c->reject();
             });
         }},
        {QStringLiteral("talao_fecho"), [](Percurso &p) {
             // Adds 33.00 in cash and 45.00 by card before the drawer is closed, so that the slip
             // has sales of two kinds to sum up.
             vendasDoDia(p.loja);
             p.mesas();
             p.modal<CaixaDialog>([&] { p.tocar(QStringLiteral("caixaBotao")); }, QString(), QString(), [&](CaixaDialog *) {
                 QuandoModal<QMessageBox> sim([](QMessageBox *m) { botaoComPapel(QMessageBox::YesRole)(m)->click(); });
                 p.modal<CaixaReciboDialog>([&] { p.tocar(QStringLiteral("btnFecharCaixa")); },
                                            QStringLiteral("talao_fecho"));
             });
         }},
        // ---- management ----
        {QStringLiteral("gestao_dashboard"), [](Percurso &p) {
             gestao(p);
             p.fotografar(QStringLiteral("gestao_dashboard"));
         }, Ecra::ComJanela, diaDeDocumentos},
        {QStringLiteral("gestao_documentos"), [](Percurso &p) {
             documentosDoDia(p, 1);
             p.fotografar(QStringLiteral("gestao_documentos"));
         }, Ecra::ComJanela, diaDeDocumentos},
        {QStringLiteral("gestao_detalhe"), [](Percurso &p) {
             // The last row of the list, whatever the number of documents the day has.
             documentosDoDia(p, -1);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("btnVerDetalhe")); }, QStringLiteral("gestao_detalhe"),
                              QStringLiteral("dialogoDetalhe"));
         }, Ecra::ComJanela, diaDeDocumentos},
        // The credit note: the dialog, its confirmation and its result.
        {QStringLiteral("gestao_nc_dialogo"), [](Percurso &p) {
             notaCredito(p, [&](QDialog *) { p.fotografar(QStringLiteral("gestao_nc_dialogo")); });
         }, Ecra::ComJanela, diaDeDocumentos},
        // A combo box's list open, its rows as a finger meets them.
        {QStringLiteral("gestao_nc_motivos"), [](Percurso &p) {
             notaCredito(p, [&](QDialog *d) {
                 auto *motivo = d->findChild<QComboBox *>(QStringLiteral("ncMotivo"));
                 QTest::mouseClick(motivo, Qt::LeftButton);
                 // A list that did not open would leave a picture that passes the layout check all
                 // the same, so the state of the popup is tested as well.
                 if (!motivo->view()->isVisible())
                     p.problemas << QStringLiteral("gestao_nc_motivos: the list did not open");
                 p.fotografar(QStringLiteral("gestao_nc_motivos"));
                 // The popup is closed before the callback returns, as the dialog under it is
                 // rejected next.
                 motivo->hidePopup();
             });
         }, Ecra::ComJanela, diaDeDocumentos},
        {QStringLiteral("gestao_nc_confirmar"), [](Percurso &p) {
             notaCredito(p, [&](QDialog *d) {
                 p.modal<QMessageBox>([d] { d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click(); },
                                      QStringLiteral("gestao_nc_confirmar"), QStringLiteral("ncConfirmar"));
             });
         }, Ecra::ComJanela, diaDeDocumentos},
        // The result shows once the dialog has closed.
        {QStringLiteral("gestao_nc_resultado"), [](Percurso &p) {
             // Both handlers are kept outside the callback. The box with the result comes after
             // the dialog has closed, when objects made inside the callback and owned by it would
             // be gone.
             std::unique_ptr<QuandoModal<QMessageBox>> sim, resultado;
             notaCredito(p, [&](QDialog *d) {
                 sim = std::make_unique<QuandoModal<QMessageBox>>(
                     QStringLiteral("ncConfirmar"), [](QMessageBox *m) { m->button(QMessageBox::Yes)->click(); });
                 resultado = std::make_unique<QuandoModal<QMessageBox>>(QStringLiteral("ncResultado"), [&](QMessageBox *m) {
                     p.fotografar(QStringLiteral("gestao_nc_resultado"));
                     m->accept();
                 });
                 d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
             });
             // A null pointer means that the dialog never opened, and a count other than 1 that
             // the box with the result did not come as it should. Both are noted as a problem.
             if (!resultado || resultado->vistos != 1)
                 p.problemas << QStringLiteral("gestao_nc_resultado: no result box");
         }, Ecra::ComJanela, diaDeDocumentos},
        {QStringLiteral("gestao_rel_iva"), [](Percurso &p) {
             relatorio(p, QStringLiteral("btnRelIva"));
             p.fotografar(QStringLiteral("gestao_rel_iva"));
         }, Ecra::ComJanela, diaDeDocumentos},
        {QStringLiteral("gestao_rel_pagamento"), [](Percurso &p) {
             relatorio(p, QStringLiteral("btnRelPagamento"));
             p.fotografar(QStringLiteral("gestao_rel_pagamento"));
         }, Ecra::ComJanela, diaDeDocumentos},
        {QStringLiteral("gestao_rel_artigos"), [](Percurso &p) {
             relatorio(p, QStringLiteral("btnRelArtigos"));
             p.fotografar(QStringLiteral("gestao_rel_artigos"));
         }, Ecra::ComJanela, diaDeDocumentos},
        {QStringLiteral("gestao_rel_operador"), [](Percurso &p) {
             relatorio(p, QStringLiteral("btnRelOperador"));
             p.fotografar(QStringLiteral("gestao_rel_operador"));
         }, Ecra::ComJanela, diaDeDocumentos},
        // A period that could not be read: its reason, and no figures.
        {QStringLiteral("gestao_rel_falha"), [](Percurso &p) {
             // The helper relatorio is not used here: it notes an empty report as a problem, while
             // a report without figures is just what this row is about.
             gestao(p);
             p.tocar(QStringLiteral("btnRelatorios"));
             auto *resumo = p.janela->findChild<QLabel *>(QStringLiteral("lblRelResumo"));
             auto *erro = p.janela->findChild<QLabel *>(QStringLiteral("lblErroRelatorio"));
             // The summary must be empty and the text with the reason must not be hidden. A label
             // that is not found counts as a problem too, so a changed name does not go unnoticed.
             if (!resumo || !erro || !resumo->text().isEmpty() || erro->isHidden())
                 p.problemas << QStringLiteral("gestao_rel_falha: figures shown for a report not read");
             p.fotografar(QStringLiteral("gestao_rel_falha"));
         }, Ecra::ComJanela, relatorioIlegivel},
        // The Tax Authority tab: the SAF-T export (its period, then its
        // result) and the day's audit report.
        {QStringLiteral("gestao_at"), [](Percurso &p) {
             gestao(p);
             p.tocar(QStringLiteral("btnAt"));
             p.fotografar(QStringLiteral("gestao_at"));
         }, Ecra::ComJanela, diaDeDocumentos},
        {QStringLiteral("gestao_saft"), [](Percurso &p) {
             gestao(p);
             p.tocar(QStringLiteral("btnAt"));
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("cartaoSaft")); }, QStringLiteral("gestao_saft"),
                              QStringLiteral("dialogoSaft"));
         }, Ecra::ComJanela, diaDeDocumentos},
        {QStringLiteral("gestao_saft_resultado"), [](Percurso &p) {
             gestao(p);
             p.tocar(QStringLiteral("btnAt"));
             QDir pasta = pastaTemporariaEcras(QStringLiteral("tarvelo-saft"));
             // The folder has to start out empty: a file left there under the same name would
             // bring up the question about overwriting it, and no handler waits for that.
             QVERIFY(pasta.removeRecursively() || !pasta.exists());
             QVERIFY(QDir().mkpath(pasta.path()));
             // One tap leads through the period, the save dialog and the box with the result. The
             // first two are answered by the handlers set up here.
             QuandoModal<QDialog> periodo(QStringLiteral("dialogoSaft"), [](QDialog *d) {
                 d->findChild<QPushButton *>(QStringLiteral("saftMesAtual"))->click();
                 d->accept();
             });
             QuandoModal<QFileDialog> gravar(QStringLiteral("saftGravar"), [&](QFileDialog *f) {
                 f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(pasta.filePath(QStringLiteral("saft.xml")));
                 // accept is a slot of QDialog that QFileDialog overrides as protected. Calling it
                 // by name needs no access to that version and still runs it.
                 QMetaObject::invokeMethod(f, "accept");
             });
             p.modal<QMessageBox>([&] { p.tocar(QStringLiteral("cartaoSaft")); }, QStringLiteral("gestao_saft_resultado"),
                                  QStringLiteral("saftResultado"));
             QVERIFY(pasta.removeRecursively());
         }, Ecra::ComJanela, diaDeDocumentos},
        {QStringLiteral("gestao_auditoria"), [](Percurso &p) {
             gestao(p);
             p.tocar(QStringLiteral("btnAt"));
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("cartaoAuditoria")); }, QStringLiteral("gestao_auditoria"),
                              QStringLiteral("dialogoAuditoria"));
         }, Ecra::ComJanela, diaDeDocumentos},
        // ---- Qt's own dialogs: the save dialog, its overwrite question, the print dialog ----
        {QStringLiteral("gestao_saft_gravar"), [](Percurso &p) {
             gravarSaft(p, [](const QString &) { return pastaGravarEcras(); },
                        [&](QFileDialog *) { p.fotografar(QStringLiteral("gestao_saft_gravar")); });
         }, Ecra::ComJanela, diaDeDocumentos},
        {QStringLiteral("gestao_saft_substituir"), [](Percurso &p) {
             // The folder is given a file with the proposed name, so accepting brings up the
             // question. The answer No leaves the save dialog open, and gravarSaft then closes it.
             gravarSaft(p, [](const QString &nome) { return pastaGravarEcras(nome); }, [&](QFileDialog *f) {
                 p.modal<QMessageBox>([&] { QMetaObject::invokeMethod(f, "accept"); },
                                      QStringLiteral("gestao_saft_substituir"), QString(), [&](QMessageBox *m) {
                                          p.fotografar(QStringLiteral("gestao_saft_substituir"));
                                          m->button(QMessageBox::No)->click();
                                      });
             });
         }, Ecra::ComJanela, diaDeDocumentos},
        // The period's report printed with no receipt printer: Qt's print dialog.
        {QStringLiteral("gestao_rel_imprimir"), [](Percurso &p) {
             relatorio(p, QStringLiteral("btnRelIva"));
             p.modal<QPrintDialog>([&] { p.tocar(QStringLiteral("btnRelImprimir")); },
                                   QStringLiteral("gestao_rel_imprimir"));
         }, Ecra::ComJanela, diaDeDocumentos},
        // The same dialog with its options open: copies and pages shown whole.
        {QStringLiteral("gestao_rel_imprimir_opcoes"), [](Percurso &p) {
             relatorio(p, QStringLiteral("btnRelIva"));
             p.modal<QPrintDialog>([&] { p.tocar(QStringLiteral("btnRelImprimir")); },
                                   QStringLiteral("gestao_rel_imprimir_opcoes"), QString(), [&](QPrintDialog *d) {
                                       auto *caixa = d->findChild<QDialogButtonBox *>();
                                       QAbstractButton *opcoes = nullptr;
                                       // The button that opens the options is found by its role in
                                       // the button box, as its text changes with the language and
                                       // with its state. If there is none, the row notes a problem
                                       // and takes no picture.
                                       for (QAbstractButton *b : caixa->buttons())
                                           if (caixa->buttonRole(b) == QDialogButtonBox::ResetRole)
                                               opcoes = b;
                                       if (!opcoes) {
                                           p.problemas << QStringLiteral("the print dialog has no options button");
                                       } else {
                                           opcoes->click();
                                           for (QAbstractSpinBox *sb : d->findChildren<QAbstractSpinBox *>())
                                               qWarning() << "SONDA" << sb->objectName() << sb->isVisible() << sb->minimumWidth() << sb->sizeHint() << sb->minimumSizeHint() << sb->size() << sb->maximumWidth() << sb->sizePolicy();
                                           p.fotografar(QStringLiteral("gestao_rel_imprimir_opcoes"));
                                           for (QAbstractSpinBox *sb : d->findChildren<QAbstractSpinBox *>())
                                               qWarning() << "SONDA2" << sb->objectName() << sb->isVisible() << sb->minimumWidth() << sb->sizeHint() << sb->minimumSizeHint() << sb->size() << sb->maximumWidth();
                                       }
                                       d->reject();
                                   });
         }, Ecra::ComJanela, diaDeDocumentos},
        // ---- end of Qt's own dialogs ----
        // A head waiter whose role may not open the catalogue, the settings
        // or the stock screen: their buttons are gone.
        {QStringLiteral("gestao_restrita"), [](Percurso &p) {
             p.entrar(QStringLiteral("112239"));
             p.tocar(QStringLiteral("gestaoBotao"));
             p.fotografar(QStringLiteral("gestao_restrita"));
         }, Ecra::ComJanela, [](LojaEcras &l) {
             // User 12 is moved to a role of its own, for which three groups of rights are denied.
             // This happens before the window opens, so the management screen is built without
             // those buttons.
             QVERIFY(l.t.exec("UPDATE utilizadores SET papel = 'chefe' WHERE id = 12"));
             QVERIFY(l.t.exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('chefe', 'tabelas', 0), "
                              "('chefe', 'configuracoes', 0), ('chefe', 'compras_stock', 0)"));
         }},
        // An operator who works in English.
        {QStringLiteral("gestao_dashboard_en"), [](Percurso &p) {
             p.entrar(QStringLiteral("385710"));
             p.tocar(QStringLiteral("gestaoBotao"));
             p.fotografar(QStringLiteral("gestao_dashboard_en"));
         }, Ecra::ComJanela, [](LojaEcras &l) {
             diaDeDocumentos(l);
             // User 13 is the one whose PIN the path enters with. The language is stored
             // beforehand, as the screen takes it from the operator who logs in.
             QVERIFY(l.t.exec("UPDATE utilizadores SET idioma = 'en' WHERE id = 13"));
         }},
        {QStringLiteral("gestao_documentos_en"), [](Percurso &p) {
             p.entrar(QStringLiteral("385710"));
             p.tocar(QStringLiteral("gestaoBotao"));
             p.tocar(QStringLiteral("btnDocumentos"));
             p.fotografar(QStringLiteral("gestao_documentos_en"));
         }, Ecra::ComJanela, [](LojaEcras &l) {
             diaDeDocumentos(l);
             QVERIFY(l.t.exec("UPDATE utilizadores SET idioma = 'en' WHERE id = 13"));
         }},
        // ---- the documents tab ----
        // A customer known by the tax number alone, split payments, one cut short.
        {QStringLiteral("gestao_documentos_pagamentos"), [](Percurso &p) {
             gestao(p);
             p.tocar(QStringLiteral("btnDocumentos"));
             p.fotografar(QStringLiteral("gestao_documentos_pagamentos"));
         }, Ecra::ComJanela, [](LojaEcras &l) {
             // Each sale is worth 34.50 and its parts add up to that: 20.00 + 14.50, then 10.00 +
             // 12.00 + 5.00 + 7.50, then one part. The third figure is the money handed over, so
             // the first sale gives 25.50 change and the last 15.50.
             const QList<QPair<QString, QList<Parcela>>> vendas{
                 {QStringLiteral("501234567"), {Parcela{QStringLiteral("mb"), 20.0, 20.0}, Parcela{QStringLiteral("cash"), 14.5, 40.0}}},
                 {QString(), {Parcela{QStringLiteral("mb"), 10.0, 10.0}, Parcela{QStringLiteral("mbway"), 12.0, 12.0},
                              Parcela{QStringLiteral("outros"), 5.0, 5.0}, Parcela{QStringLiteral("cash"), 7.5, 10.0}}},
                 {QStringLiteral("502222222"), {Parcela{QStringLiteral("cash"), 34.5, 50.0}}}};
             for (const auto &v : vendas) {
                 Adquirente comprador;
                 // Only the tax number is set and the name stays empty, so the list has to show
                 // the customer by that number. The second sale has neither.
                 comprador.nif = v.first;
                 const ResultadoVenda r = l.db().registarVendaReal({}, {itemTeste(6, QStringLiteral("P1"), 34.5)},
                                                                   v.second, 10, {}, comprador, QStringLiteral("FR"));
                 QVERIFY2(r.ok, qPrintable(r.erro));
             }
             // Adds the invoices on account after the sales, so the list also has documents
             // without a payment.
             faturasCliente(l);
         }},
        // The drawer closed: the credit note is refused before its dialog and question.
        {QStringLiteral("gestao_nc_caixa_fechada"), [](Percurso &p) {
             gestao(p);
             // The drawer is closed after the login and before the button is tapped, so the
             // refusal comes from the credit note itself.
             QVERIFY(p.loja.t.exec("UPDATE caixa_sessao SET estado = 'fechada'"));
             p.tocar(QStringLiteral("btnDocumentos"));
             p.janela->findChild<QTableWidget *>(QStringLiteral("tabelaDocumentos"))->selectRow(0);
             p.modal<QMessageBox>([&] { p.tocar(QStringLiteral("btnNotaCredito")); },
                                  QStringLiteral("gestao_nc_caixa_fechada"));
         }, Ecra::ComJanela, vendasDoDia},
        // ---- transport documents and the van ----
        {QStringLiteral("guias_lista"), [](Percurso &p) {
             gestao(p);
             p.tocar(QStringLiteral("btnDocumentos"));
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("btnGuias")); }, QStringLiteral("guias_lista"),
                              QStringLiteral("listaGuias"));
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        {QStringLiteral("guias_form_gt"), [](Percurso &p) {
             gestao(p);
             p.tocar(QStringLiteral("btnDocumentos"));
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("btnGuias")); }, QString(), QStringLiteral("listaGuias"),
                              [&](QDialog *lista) {
                                  p.modal<QDialog>([&] { p.tocar(QStringLiteral("primario")); },
                                                   QStringLiteral("guias_form_gt"));
                                  lista->reject();
                              });
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        {QStringLiteral("guias_autovenda_carga"), [](Percurso &p) {
             autovenda(p, [&](QDialog *) { p.fotografar(QStringLiteral("guias_autovenda_carga")); });
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        {QStringLiteral("guias_autovenda_stock"), [](Percurso &p) {
             autovenda(p, [&](QDialog *d) {
                 // Tab 0 is the loading and shows at first; tab 1 is the van's stock and tab 2 the
                 // close of the day.
                 d->findChild<QTabWidget *>()->setCurrentIndex(1);
                 p.fotografar(QStringLiteral("guias_autovenda_stock"));
             });
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        {QStringLiteral("guias_autovenda_fecho"), [](Percurso &p) {
             autovenda(p, [&](QDialog *d) {
                 d->findChild<QTabWidget *>()->setCurrentIndex(2);
                 p.fotografar(QStringLiteral("guias_autovenda_fecho"));
             });
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        // A station with a back office whose van has no warehouse yet: the sync button shows.
        {QStringLiteral("guias_autovenda_sem_armazem"), [](Percurso &p) {
             autovenda(p, [&](QDialog *) { p.fotografar(QStringLiteral("guias_autovenda_sem_armazem")); });
         }, Ecra::ComJanela, [](LojaEcras &l) {
             // The back office is set up first and the van then gets a plate for which there is no
             // warehouse.
             lojaComCentral(l);
             guiasEcras(l, QStringLiteral("ZZ-99-ZZ"));
         }},

        // The list's print button: the choice of the printed form.
        {QStringLiteral("guias_escolha_impressao"), [](Percurso &p) {
             listaGuias(p, [&](QDialog *lista) {
                 // A document that can still be acted on is chosen first, since the buttons of the
                 // list work on the current row.
                 linhaGuia(lista, QStringLiteral("GT"));
                 p.modal<QMessageBox>([&] { acaoGuia(lista, QStringLiteral("imprimir"))->click(); },
                                      QStringLiteral("guias_escolha_impressao"), QStringLiteral("escolhaImpressaoGuia"));
             });
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        // Cancelling a document: its reason, then the question.
        {QStringLiteral("guias_anular_motivo"), [](Percurso &p) {
             listaGuias(p, [&](QDialog *lista) {
                 linhaGuia(lista, QStringLiteral("GA"));
                 p.modal<QInputDialog>([&] { acaoGuia(lista, QStringLiteral("anular"))->click(); },
                                       QStringLiteral("guias_anular_motivo"), QStringLiteral("motivoAnulacao"),
                                       [&](QInputDialog *d) {
                                           d->setTextValue(QStringLiteral("Mercadoria devolvida"));
                                           p.fotografar(QStringLiteral("guias_anular_motivo"));
                                           d->reject();
                                       });
             });
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        {QStringLiteral("guias_anular_confirmar"), [](Percurso &p) {
             listaGuias(p, [&](QDialog *lista) {
                 linhaGuia(lista, QStringLiteral("GA"));
                 // The reason is asked for first and accepted with a text. The question that
                 // follows in the same click is the picture.
                 QuandoModal<QInputDialog> motivo(QStringLiteral("motivoAnulacao"), [](QInputDialog *d) {
                     d->setTextValue(QStringLiteral("Mercadoria devolvida"));
                     d->accept();
                 });
                 p.modal<QMessageBox>([&] { acaoGuia(lista, QStringLiteral("anular"))->click(); },
                                      QStringLiteral("guias_anular_confirmar"), QString(), [&](QMessageBox *m) {
                                          p.fotografar(QStringLiteral("guias_anular_confirmar"));
                                          // Answered with No, so the document stays valid and only
                                          // the question has been shown.
                                          botaoComPapel(QMessageBox::NoRole)(m)->click();
                                      });
             });
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        // The return of a GA: a GA form with the lines of the one chosen.
        {QStringLiteral("guias_form_ga"), [](Percurso &p) {
             listaGuias(p, [&](QDialog *lista) {
                 linhaGuia(lista, QStringLiteral("GA"));
                 p.modal<QDialog>([&] { acaoGuia(lista, QStringLiteral("regresso"))->click(); },
                                  QStringLiteral("guias_form_ga"), QStringLiteral("formGuia"));
             });
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        // From an order, with van sales on: the van's global tick shows.
        {QStringLiteral("guias_form_gt_global"), [](Percurso &p) {
             guiaDaComanda(p, [&](QDialog *) { p.fotografar(QStringLiteral("guias_form_gt_global")); });
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        {QStringLiteral("guias_form_recolhido"), [](Percurso &p) {
             guiaDaComanda(p, [&](QDialog *d) {
                 // Several buttons share this object name, so the one that folds a part of the
                 // form is found by its translated text.
                 for (QPushButton *b : d->findChildren<QPushButton *>(QStringLiteral("compacto")))
                     if (b->text() == I18n::t(QStringLiteral("guia.recolher")))
                         b->click();
                 p.fotografar(QStringLiteral("guias_form_recolhido"));
             });
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        // A shop whose network lists no warehouse: the form says so.
        {QStringLiteral("guias_form_sem_armazens"), [](Percurso &p) {
             listaGuias(p, [&](QDialog *) {
                 p.modal<QDialog>([&] { p.tocar(QStringLiteral("primario")); }, QStringLiteral("guias_form_sem_armazens"),
                                  QStringLiteral("formGuia"));
             });
         }, Ecra::ComJanela, [](LojaEcras &l) {
             // guiasEcras runs first, because the two settings below must have the last word over
             // whatever it stores.
             guiasEcras(l);
             QVERIFY(l.db().configSet("armazens_rede_json", "[]"));
             QVERIFY(l.db().configSet("autovenda_ativo", "0"));
         }},
        {QStringLiteral("guias_pesquisa_artigos"), [](Percurso &p) {
             listaGuias(p, [&](QDialog *) {
                 p.modal<QDialog>([&] { p.tocar(QStringLiteral("primario")); }, QString(), QStringLiteral("formGuia"),
                                  [&](QDialog *form) {
                                      // Three dialogs are open one inside the other: the list, the
                                      // form and the search. The form is rejected here and the
                                      // list by listaGuias.
                                      p.modal<QDialog>([&] { acaoGuia(form, QStringLiteral("adicionar"))->click(); },
                                                       QStringLiteral("guias_pesquisa_artigos"),
                                                       QStringLiteral("pesquisaArtigos"));
                                      form->reject();
                                  });
             });
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        // Issued from an order to a customer: the outcome box.
        {QStringLiteral("guias_desfecho"), [](Percurso &p) {
             // Kept outside the callback because two of its three boxes come after the form has
             // closed and the callback has ended.
             std::unique_ptr<QuandoModal<QMessageBox>> caixas;
             guiaDaComanda(p, [&](QDialog *form) {
                 const NovaGuia c = ApoioGuias::pedidoCliente();
                 // The object names of the fields stand beside the values of a ready-made order,
                 // so a loop can fill them. The fields must be complete before the button to issue
                 // is pressed.
                 const QList<QPair<const char *, QString>> destino{{"destNif", c.dest_nif}, {"destNome", c.dest_nome},
                                                                   {"destMorada", c.dest_morada}, {"destCp", c.dest_cp},
                                                                   {"destLocalidade", c.dest_localidade}};
                 for (const auto &[nome, valor] : destino)
                     form->findChild<QLineEdit *>(QLatin1String(nome))->setText(valor);
                 // The question, then (the form closed) the outcome and the print choice.
                 caixas = std::make_unique<QuandoModal<QMessageBox>>(QList<std::function<void(QMessageBox *)>>{
                     [](QMessageBox *m) { botaoComPapel(QMessageBox::YesRole)(m)->click(); },
                     [&](QMessageBox *m) {
                         p.fotografar(QStringLiteral("guias_desfecho"));
                         m->accept();
                     },
                     [](QMessageBox *m) { m->reject(); }});
                 acaoGuia(form, QStringLiteral("emitir"))->click();
             });
             // Exactly three boxes must have come. Fewer would mean that the document was refused
             // or the print choice missing, and the picture alone would not tell.
             if (!caixas || caixas->vistos != 3)
                 p.problemas << QStringLiteral("guias_desfecho: not the question, the outcome and the print choice");
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},

        // ---- configuration ----
        {QStringLiteral("config_hub"), [](Percurso &p) {
             gestao(p);
             p.tocar(QStringLiteral("btnConfiguracoes"));
             p.fotografar(QStringLiteral("config_hub"));
         }},
        {QStringLiteral("config_geral"), [](Percurso &p) { configuracao(p, 1, QStringLiteral("config_geral")); }},
        {QStringLiteral("config_loja"), [](Percurso &p) { configuracao(p, 2, QStringLiteral("config_loja")); }},
        {QStringLiteral("config_rede"), [](Percurso &p) { configuracao(p, 6, QStringLiteral("config_rede")); }},
        {QStringLiteral("config_sincronismo"), [](Percurso &p) {
             configuracao(p, 9, QStringLiteral("config_sincronismo"));
         }},
        // Scrolled to the fiscal module, which issued documents lock.
        {QStringLiteral("config_geral_documentos"), [](Percurso &p) {
             gestao(p);
             p.tocar(QStringLiteral("btnConfiguracoes"));
             p.tocar(QStringLiteral("cartaoConfig1"));
             // Documents must exist for the module to be locked, which vendasDoDia sees to. The
             // part in question lies below the visible area, so the page is scrolled to it.
             moduloFiscalVisivel(p);
             p.fotografar(QStringLiteral("config_geral_documentos"));
         }, Ecra::ComJanela, vendasDoDia},
        {QStringLiteral("config_loja_configurada"), [](Percurso &p) {
             configuracao(p, 2, QStringLiteral("config_loja_configurada"));
         }, Ecra::ComJanela, lojaComCentral},
        // Serving on a free port, then its key (this picture shop's own).
        {QStringLiteral("config_rede_servidor"), [](Percurso &p) {
             servirNaRede(p);
             p.fotografar(QStringLiteral("config_rede_servidor"));
             // The same button stops the server again, so that the port is released before the
             // next row.
             p.tocar(QStringLiteral("botaoServidor"));
         }},
        {QStringLiteral("config_rede_chave"), [](Percurso &p) {
             servirNaRede(p);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoChaveRede")); }, QStringLiteral("config_rede_chave"));
             p.tocar(QStringLiteral("botaoServidor"));
         }},
        {QStringLiteral("config_sincronismo_ativo"), [](Percurso &p) {
             configuracao(p, 9, QStringLiteral("config_sincronismo_ativo"));
         }, Ecra::ComJanela, [](LojaEcras &l) {
             // The order matters: lojaComCentral marks everything as sent, and the three sales
             // made afterwards are then what waits for upload. The other way round nothing would
             // be waiting.
             lojaComCentral(l);
             vendasDoDia(l);
         }},
        {QStringLiteral("config_sincronismo_bloqueado"), [](Percurso &p) {
             configuracao(p, 9, QStringLiteral("config_sincronismo_bloqueado"));
         }, Ecra::ComJanela, [](LojaEcras &l) {
             lojaComCentral(l);
             // The flag and its reason are both stored before the window opens, as the page
             // explains the block by its reason.
             QVERIFY(l.db().configSet("sync_bloqueado", "1"));
             QVERIFY(l.db().configSet("sync_bloqueado_motivo", "numeracao"));
         }},
        // A terminal of a serving station: the network page joined, then
        // the general page with the serving station's company data locked.
        {QStringLiteral("config_rede_terminal"), [](Percurso &p) {
             // Declared in the path itself, so the serving station is still there while the
             // picture is taken and goes away only after the terminal has been disconnected at the
             // end.
             PostoServidor servidor;
             servidorEcras(servidor);
             ligarComoTerminal(p, servidor);
             p.fotografar(QStringLiteral("config_rede_terminal"));
             // The station leaves its server before the server object is destroyed; otherwise it
             // would still be a terminal of a station that no longer answers.
             p.db().desligarTerminalQml();
         }},
        {QStringLiteral("config_geral_terminal"), [](Percurso &p) {
             PostoServidor servidor;
             geralNoTerminal(p, servidor);
             p.fotografar(QStringLiteral("config_geral_terminal"));
             p.db().desligarTerminalQml();
         }},
        {QStringLiteral("config_geral_terminal_modulo"), [](Percurso &p) {
             PostoServidor servidor;
             geralNoTerminal(p, servidor);
             // The notice lies below the visible part of the page, so the same page as in the row
             // above is scrolled before its picture.
             moduloFiscalVisivel(p);
             p.fotografar(QStringLiteral("config_geral_terminal_modulo"));
             p.db().desligarTerminalQml();
         }},
        // Importing another store's file: the question for a store with no
        // documents on the back office, then for one with documents (both No).
        {QStringLiteral("config_loja_trocar_vazia"), [](Percurso &p) {
             trocarLoja(p, 0, QStringLiteral("config_loja_trocar_vazia"));
         }, Ecra::ComJanela, lojaComCentral},
        {QStringLiteral("config_loja_trocar"), [](Percurso &p) {
             trocarLoja(p, 120, QStringLiteral("config_loja_trocar"));
         }, Ecra::ComJanela, lojaComCentral},
        {QStringLiteral("config_zonas_mesas"), [](Percurso &p) {
             configuracao(p, 4, QStringLiteral("config_zonas_mesas"));
         }},
        {QStringLiteral("config_zona_takeaway"), [](Percurso &p) {
             comCentral(p);
             configuracao(p, 4, QString());
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoNovaZona")); }, QString(), QStringLiteral("dialogoZona"),
                              [&](QDialog *d) {
                                  d->findChild<QLineEdit *>(QStringLiteral("campoNome"))
                                      ->setText(QStringLiteral("Esplanada coberta do jardim"));
                                  d->findChild<QCheckBox *>(QStringLiteral("caixaTakeaway"))->setChecked(true);
                                  p.fotografar(QStringLiteral("config_zona_takeaway"));
                                  d->reject();
                              });
         }},
        {QStringLiteral("config_mesa_proposta"), [](Percurso &p) {
             comCentral(p);
             configuracao(p, 4, QString());
             p.janela->findChild<QTabWidget *>(QStringLiteral("tabsZonasMesas"))->setCurrentIndex(1);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoNovaMesa")); }, QString(), QStringLiteral("dialogoMesa"),
                              [&](QDialog *d) {
                                  auto *zona = d->findChild<QComboBox *>(QStringLiteral("comboZona"));
                                  // Chooses the last zone of the list, whatever the number of
                                  // zones, so that the dialog proposes a table for a zone other
                                  // than the one it opened with.
                                  zona->setCurrentIndex(zona->count() - 1);
                                  p.fotografar(QStringLiteral("config_mesa_proposta"));
                                  d->reject();
                              });
         }},

        // ---- stock and purchasing ----
        {QStringLiteral("compras_inicio"), [](Percurso &p) {
             comprasStock(p);
             p.fotografar(QStringLiteral("compras_inicio"));
         }, Ecra::ComJanela, comprasEcras},
        {QStringLiteral("compras_lista"), [](Percurso &p) {
             comprasStock(p, 1);
             p.fotografar(QStringLiteral("compras_lista"));
         }, Ecra::ComJanela, comprasEcras},
        {QStringLiteral("compras_docarm"), [](Percurso &p) {
             comprasStock(p, 2);
             p.fotografar(QStringLiteral("compras_docarm"));
         }, Ecra::ComJanela, comprasEcras},
        {QStringLiteral("compras_inventarios"), [](Percurso &p) {
             comprasStock(p, 3);
             p.fotografar(QStringLiteral("compras_inventarios"));
         }, Ecra::ComJanela, comprasEcras},
        {QStringLiteral("compras_contas"), [](Percurso &p) {
             comprasStock(p, 5);
             p.fotografar(QStringLiteral("compras_contas"));
         }, Ecra::ComJanela, comprasEcras},
        // A purchase with a deposit article: its deposit line follows.
        {QStringLiteral("compras_editor"), [](Percurso &p) {
             editorCompra(p, [&](QDialog *) { p.fotografar(QStringLiteral("compras_editor")); });
         }, Ecra::ComJanela, comprasEcras},
        {QStringLiteral("compras_editor_cabecalho"), [](Percurso &p) {
             editorCompra(p, [&](QDialog *d) {
                 d->findChild<QPushButton *>(QStringLiteral("botaoCabecalho"))->click();
                 p.fotografar(QStringLiteral("compras_editor_cabecalho"));
             });
         }, Ecra::ComJanela, comprasEcras},
        // How it is paid, with the drawer closed: not from the drawer.
        {QStringLiteral("compras_pagamento"), [](Percurso &p) {
             // The drawer is closed before the purchase is paid, so the question about the payment
             // cannot offer the drawer.
             QVERIFY(p.loja.t.exec("UPDATE caixa_sessao SET estado = 'fechada'"));
             editorCompra(p, [&](QDialog *d) {
                 p.modal<QMessageBox>([d] { d->findChild<QPushButton *>(QStringLiteral("primario"))->click(); },
                                      QStringLiteral("compras_pagamento"), QStringLiteral("perguntaPagamento"));
             });
         }, Ecra::ComJanela, comprasEcras},
        {QStringLiteral("compras_picker"), [](Percurso &p) {
             editorCompra(p, [&](QDialog *d) {
                 p.modal<QDialog>([d] { d->findChild<QPushButton *>(QStringLiteral("pesquisar"))->click(); },
                                  QStringLiteral("compras_picker"), QStringLiteral("marcarArtigos"), [&](QDialog *m) {
                                      auto *lista = m->findChild<QListWidget *>();
                                      // The signal is sent as if the first article had been
                                      // tapped, so the picture shows it as chosen. An empty list
                                      // is passed over, since there would be no item to send.
                                      if (lista && lista->count() > 0)
                                          emit lista->itemClicked(lista->item(0));
                                      p.fotografar(QStringLiteral("compras_picker"));
                                      m->reject();
                                  });
             });
         }, Ecra::ComJanela, comprasEcras},
        {QStringLiteral("compras_transferencia"), [](Percurso &p) {
             comprasStock(p, 2);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("➕ ") + I18n::t(QStringLiteral("cs.tipo_TR"))); },
                              QStringLiteral("compras_transferencia"), QStringLiteral("editorDocumento"));
         }, Ecra::ComJanela, comprasEcras},
        // The supplier editor, from the suppliers of the master data.
        {QStringLiteral("compras_fornecedor"), [](Percurso &p) {
             tabelas(p, 5);
             // The search starts at the master-data page, because the window also holds the widget
             // of the stock screen and a search from there could find that one. Table 4 is the one
             // with the suppliers.
             auto *cs = p.janela->findChild<QWidget *>(QStringLiteral("tabelasPagina"))->findChild<ComprasStockWidget *>();
             QVERIFY(cs);
             p.modal<QDialog>([&] { emit cs->tabelas[4]->cellDoubleClicked(0, 0); }, QStringLiteral("compras_fornecedor"),
                              QStringLiteral("editarFornecedor"));
         }, Ecra::ComJanela, comprasEcras},
        {QStringLiteral("compras_detalhe"), [](Percurso &p) {
             abrirDaLista<QMessageBox>(p, 1, QStringLiteral("compras_detalhe"));
         }, Ecra::ComJanela, comprasEcras},
        {QStringLiteral("compras_detalhe_docarm"), [](Percurso &p) {
             abrirDaLista<QMessageBox>(p, 2, QStringLiteral("compras_detalhe_docarm"));
         }, Ecra::ComJanela, comprasEcras},
        // The annual inventory: from the catalogue, from the closed counts,
        // their preview, the no-stock declaration's question and the result.
        {QStringLiteral("inventario_anual_catalogo"), [](Percurso &p) {
             QVERIFY(inventarioAnual(p, false));
             p.fotografar(QStringLiteral("inventario_anual_catalogo"));
         }, Ecra::ComJanela, contagemFechada},
        {QStringLiteral("inventario_anual_contagens"), [](Percurso &p) {
             QVERIFY(inventarioAnual(p, true));
             p.fotografar(QStringLiteral("inventario_anual_contagens"));
         }, Ecra::ComJanela, contagemFechada},
        {QStringLiteral("inventario_anual_pre_visualizacao"), [](Percurso &p) {
             // Uses the closed counts and the valued layout, so that the preview has quantities
             // and values to show.
             InventarioAnualWidget *w = inventarioAnual(p, true, true);
             QVERIFY(w);
             p.tocar(QStringLiteral("🔍 ") + I18n::t(QStringLiteral("invat.pre_visualizar")));
             // Climbs from the preview table to the scroll area around it and moves that so the
             // table is in view. It starts below the visible part, and the picture would miss it
             // without this.
             for (QWidget *pai = w->findChild<QTableWidget *>(QStringLiteral("tabelaPreVisualizacao")); pai;
                  pai = pai->parentWidget())
                 if (auto *area = qobject_cast<QScrollArea *>(pai)) {
                     area->ensureWidgetVisible(w->findChild<QTableWidget *>(QStringLiteral("tabelaPreVisualizacao")), 0, 0);
                     break;
                 }
             p.fotografar(QStringLiteral("inventario_anual_pre_visualizacao"));
         }, Ecra::ComJanela, contagemFechada},
        {QStringLiteral("inventario_anual_sem_existencias"), [](Percurso &p) {
             QVERIFY(inventarioAnual(p, true));
             p.modal<QMessageBox>([&] { p.tocar(QStringLiteral("semExistencias")); },
                                  QStringLiteral("inventario_anual_sem_existencias"));
         }, Ecra::ComJanela, contagemFechada},
        {QStringLiteral("inventario_anual_resultado"), [](Percurso &p) {
             QVERIFY(inventarioAnual(p, true, true));
             QDir pasta = pastaTemporariaEcras(QStringLiteral("tarvelo-inventario"));
             QVERIFY(pasta.removeRecursively() || !pasta.exists());
             QVERIFY(QDir().mkpath(pasta.path()));
             // The save dialog opens inside the tap below and gets a full path in the emptied
             // folder, so no question about an existing file comes in between.
             QuandoModal<QFileDialog> gravar(QStringLiteral("inventarioGravar"), [&](QFileDialog *f) {
                 f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(pasta.filePath(QStringLiteral("inventario.xml")));
                 QMetaObject::invokeMethod(f, "accept");
             });
             p.modal<QMessageBox>([&] { p.tocar(QStringLiteral("primario")); }, QStringLiteral("inventario_anual_resultado"));
             QVERIFY(pasta.removeRecursively());
         }, Ecra::ComJanela, contagemFechada},
        // ---- long work: the progress dialog, on a shop large enough to show it ----
        {QStringLiteral("gestao_saft_progresso"), [](Percurso &p) {
             gestao(p);
             p.tocar(QStringLiteral("btnAt"));
             QTemporaryDir pasta;
             QuandoModal<QFileDialog> gravar(QStringLiteral("saftGravar"), [&](QFileDialog *f) {
                 f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(pasta.filePath("saft.xml"));
                 QMetaObject::invokeMethod(f, "accept");
             });
             // Accepts the box that tells of the cancelled export, which comes after the progress
             // dialog has been closed.
             QuandoModal<QMessageBox> cancelado([](QMessageBox *m) { m->accept(); });
             // The tap runs through four windows: the period, the save dialog, the progress and
             // the notice of the cancelling. The period is answered through p.modal, the other
             // three by handlers that must exist beforehand.
             QuandoModal<QDialog> progresso(QStringLiteral("dialogoProgresso"), [&](QDialog *d) {
                 // The text comes from the same translation the export uses, with 20000 of 40000
                 // put in, so text and bar both show the work half done at each render.
                 const QString texto = I18n::t(QStringLiteral("gestao.saft_progresso_documentos"),
                                               {{QStringLiteral("feitos"), QStringLiteral("20000")},
                                                {QStringLiteral("total"), QStringLiteral("40000")}});
                 progressoParado(p, d, texto, 20000, 40000, QStringLiteral("gestao_saft_progresso"));
             });
             // This month's documents, saved into the folder above.
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("cartaoSaft")); }, QString(), QStringLiteral("dialogoSaft"),
                              [&](QDialog *d) {
                                  d->findChild<QPushButton *>(QStringLiteral("saftMesAtual"))->click();
                                  d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
                              });
             // The dialog is shown only for work that takes long enough. A shop too small, or an
             // export that ended early, would leave the handler unused, and that is noted.
             if (progresso.vistos == 0)
                 p.problemas << QStringLiteral("gestao_saft_progresso: no progress dialog opened");
         }, Ecra::ComJanela, [](LojaEcras &l) { QVERIFY(gerarVendasTeste(l.t, agoraEcras().date(), 40000)); }},
        {QStringLiteral("compras_inventario_anual_progresso"), [](Percurso &p) {
             p.mesas();
             p.tocar(QStringLiteral("gestaoBotao"));
             p.tocar(QStringLiteral("btnComprasStock"));
             p.tocar(QStringLiteral("tile6"));
             QuandoModal<QMessageBox> cancelado([](QMessageBox *m) { m->accept(); });
             // Here the progress dialog is the window waited for, and the progress is held at
             // 30000 of 60000. The box about the cancelling is accepted by the handler above.
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("primario")); }, QString(), QStringLiteral("dialogoProgresso"),
                              [&](QDialog *progresso) {
                                  const QString texto =
                                      I18n::t(QStringLiteral("invat.progresso_linhas"),
                                              {{QStringLiteral("feitos"), QStringLiteral("30000")},
                                               {QStringLiteral("total"), QStringLiteral("60000")}});
                                  progressoParado(p, progresso, texto, 30000, 60000,
                                                  QStringLiteral("compras_inventario_anual_progresso"));
                              });
         }, Ecra::ComJanela, [](LojaEcras &l) {
             // The closed count is made first and the 60000 articles are added after it, so that
             // the inventory has enough lines to need the dialog.
             contagemFechada(l);
             QVERIFY(gerarArtigosTeste(l.t, 60000));
         }},
        {QStringLiteral("compras_liquidacao"), [](Percurso &p) {
             liquidacaoAberta(p, [&](QDialog *d) {
                 // The button that ticks the overdue purchases is found by its translated text. Of
                 // the three purchases prepared it should mark two.
                 for (QPushButton *b : d->findChildren<QPushButton *>())
                     if (b->text() == I18n::t(QStringLiteral("cs.liq_sel_vencidas")))
                         b->click();
                 p.fotografar(QStringLiteral("compras_liquidacao"));
             });
         }, Ecra::ComJanela, comprasEmDivida},
        {QStringLiteral("compras_liquidacao_confirmar"), [](Percurso &p) {
             liquidacaoAberta(p, [&](QDialog *d) {
                 // Ticks the first purchase only, as at least one must be chosen before the note
                 // can be confirmed.
                 d->findChildren<QCheckBox *>(QStringLiteral("marcaLiquidacao")).value(0)->setChecked(true);
                 p.modal<QMessageBox>([&] { p.tocar(QStringLiteral("primario")); },
                                      QStringLiteral("compras_liquidacao_confirmar"));
             });
         }, Ecra::ComJanela, comprasEmDivida},
        {QStringLiteral("compras_liquidacao_emitida"), [](Percurso &p) {
             liquidacaoAberta(p, [&](QDialog *d) {
                 d->findChildren<QCheckBox *>(QStringLiteral("marcaLiquidacao")).value(0)->setChecked(true);
                 QuandoModal<QMessageBox> sim([](QMessageBox *m) { botaoComPapel(QMessageBox::YesRole)(m)->click(); });
                 // The printers are removed before the note is issued, so that nothing is sent to
                 // paper. The question is accepted by the handler above and the box about the note
                 // follows.
                 QVERIFY(p.loja.t.exec("DELETE FROM impressoras"));
                 p.modal<QMessageBox>([&] { p.tocar(QStringLiteral("primario")); },
                                      QStringLiteral("compras_liquidacao_emitida"), QStringLiteral("caixaNotaLiquidacao"));
             });
         }, Ecra::ComJanela, comprasEmDivida},
        {QStringLiteral("compras_inventario_novo"), [](Percurso &p) {
             inventarios(p);
             p.modal<QDialog>([&] { p.tocar(I18n::t(QStringLiteral("cs.novo_inventario"))); },
                              QStringLiteral("compras_inventario_novo"), QStringLiteral("novoInventario"));
         }, Ecra::ComJanela, contagemAberta},
        {QStringLiteral("compras_inventario_contagem"), [](Percurso &p) {
             contagemNaPagina(p, [&](QDialog *) { p.fotografar(QStringLiteral("compras_inventario_contagem")); });
         }, Ecra::ComJanela, contagemAberta},
        // The count's article search.
        {QStringLiteral("compras_inventario_pesquisa"), [](Percurso &p) {
             contagemNaPagina(p, [&](QDialog *d) {
                 QPushButton *pesquisar = nullptr;
                 // The text is compared by its end, since a symbol stands before the word. The
                 // button has no name to go by here, so a missing one is caught by the check that
                 // follows.
                 for (QPushButton *b : d->findChildren<QPushButton *>())
                     if (b->text().endsWith(I18n::t(QStringLiteral("cs.pesquisar"))))
                         pesquisar = b;
                 QVERIFY(pesquisar);
                 p.modal<QDialog>([&] { pesquisar->click(); }, QStringLiteral("compras_inventario_pesquisa"),
                                  QStringLiteral("escolherArtigo"), [&](QDialog *e) {
                                      QTest::keyClicks(e->findChild<QLineEdit *>(), QStringLiteral("de"));
                                      p.fotografar(QStringLiteral("compras_inventario_pesquisa"));
                                      e->reject();
                                  });
             });
         }, Ecra::ComJanela, contagemAberta},
        {QStringLiteral("compras_inventario_sem_teorico"), [](Percurso &p) {
             // The setting is stored before the page is opened, which reads it to decide whether
             // the expected stock is shown.
             QVERIFY(p.db().configSet("stock_inv_desvio", "nunca"));
             contagemNaPagina(p, [&](QDialog *) { p.fotografar(QStringLiteral("compras_inventario_sem_teorico")); });
         }, Ecra::ComJanela, contagemAberta},
        {QStringLiteral("compras_inventario_importado"), [](Percurso &p) {
             QTemporaryDir dir;
             const QString caminho = dir.filePath(QStringLiteral("contagem.csv"));
             QFile f(caminho);
             QVERIFY(f.open(QIODevice::WriteOnly));
             // Two codes of articles and one barcode that none of the helpers here creates, each
             // with its quantity after a semicolon. The import thus has lines it can place and one
             // it may have to report.
             f.write("K1;12\nK2;30\n5601234000000;2\n");
             f.close();
             contagemNaPagina(p, [&](QDialog *d) {
                 // Shown when the count already has quantities; the answer chosen adds the
                 // imported ones instead of replacing them. The file dialog and this question both
                 // open inside the click below.
                 QuandoModal<QMessageBox> somar([](QMessageBox *m) {
                     botaoComTexto(I18n::t(QStringLiteral("cs.inv_somar")))(m)->click();
                 });
                 QuandoModal<QFileDialog> abrir(QStringLiteral("abrirContagens"), [&](QFileDialog *fd) {
                     fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(caminho);
                     QMetaObject::invokeMethod(fd, "accept");
                 });
                 for (QPushButton *b : d->findChildren<QPushButton *>())
                     if (b->text().contains(I18n::t(QStringLiteral("cs.inv_importar"))))
                         b->click();
                 p.fotografar(QStringLiteral("compras_inventario_importado"));
             });
         }, Ecra::ComJanela, contagemAberta},
        {QStringLiteral("compras_inventario_fechado"), [](Percurso &p) {
             contagemNaPagina(p, [&](QDialog *d) {
                 // The question before the closing is accepted. The page itself stays open, so the
                 // picture shows the count after it has been closed.
                 QuandoModal<QMessageBox> sim([](QMessageBox *m) { botaoComPapel(QMessageBox::YesRole)(m)->click(); });
                 d->findChild<QPushButton *>(QStringLiteral("primario"))->click();
                 p.fotografar(QStringLiteral("compras_inventario_fechado"));
             });
         }, Ecra::ComJanela, contagemAberta},
        {QStringLiteral("compras_liquidacoes"), [](Percurso &p) {
             historicoAberto(p, [&](QDialog *) { p.fotografar(QStringLiteral("compras_liquidacoes")); });
         }, Ecra::ComJanela, liquidacoesFeitas},
        {QStringLiteral("compras_liquidacao_nota"), [](Percurso &p) {
             historicoAberto(p, [&](QDialog *d) {
                 auto *tb = d->findChild<QTableWidget *>(QStringLiteral("tabelaLiquidacoes"));
                 p.modal<QMessageBox>([&] { emit tb->cellDoubleClicked(0, 0); },
                                      QStringLiteral("compras_liquidacao_nota"), QStringLiteral("caixaNotaLiquidacao"));
             });
         }, Ecra::ComJanela, liquidacoesFeitas},
        // ---- peripherals, utilities, interface, purchases and stock ----
        {QStringLiteral("config_perifericos_seccoes"), [](Percurso &p) {
             perifericos(p, 0, QStringLiteral("config_perifericos_seccoes"));
         }, Ecra::ComJanela, perifericosEcras},
        {QStringLiteral("config_perifericos_dispositivos"), [](Percurso &p) {
             // The object puts its list in place of the machine's serial ports for as long as it
             // lives, so it is made before the page opens. One port is written in small letters
             // and has no description, for the plain case.
             falsos::PortasFalsas portas({PortaSerieInfo{QStringLiteral("COM3"), QStringLiteral("USB-Serial CH340"), {}},
                                          PortaSerieInfo{QStringLiteral("com4"), QString(), {}}});
             perifericos(p, 1, QString());
             // The destination is a port on this machine at which no printer is expected, so the
             // test ends with a result of its own without any device.
             p.janela->findChild<QLineEdit *>(QStringLiteral("destinoTeste"))->setText(QStringLiteral("127.0.0.1:9"));
             p.tocar(QStringLiteral("testarDestino"));
             // The result appears further down the page, so the page is scrolled to it before the
             // picture.
             verNaPagina(p, QStringLiteral("resultadoTeste"));
             p.fotografar(QStringLiteral("config_perifericos_dispositivos"));
         }, Ecra::ComJanela, perifericosEcras},
        {QStringLiteral("config_perifericos_impressoras"), [](Percurso &p) {
             perifericos(p, 2, QStringLiteral("config_perifericos_impressoras"));
         }, Ecra::ComJanela, perifericosEcras},
        {QStringLiteral("config_perifericos_balancas"), [](Percurso &p) {
             perifericos(p, 3, QStringLiteral("config_perifericos_balancas"));
         }, Ecra::ComJanela, perifericosEcras},
        // The editors of a section, a printer and a scale (the list's first row).
        {QStringLiteral("config_seccao_editar"), [](Percurso &p) { editarDispositivo(p, 0, QStringLiteral("config_seccao_editar")); },
         Ecra::ComJanela, perifericosEcras},
        {QStringLiteral("config_impressora_editar"), [](Percurso &p) {
             editarDispositivo(p, 2, QStringLiteral("config_impressora_editar"));
         }, Ecra::ComJanela, perifericosEcras},
        {QStringLiteral("config_balanca_editar"), [](Percurso &p) {
             // Offers the port that the first scale of perifericosEcras has in its destination, so
             // the editor finds it in its list.
             falsos::PortasFalsas portas({PortaSerieInfo{QStringLiteral("COM4"), QStringLiteral("USB-Serial CH340"), {}}});
             editarDispositivo(p, 3, QStringLiteral("config_balanca_editar"));
         }, Ecra::ComJanela, perifericosEcras},
        {QStringLiteral("config_porta_com"), [](Percurso &p) {
             falsos::PortasFalsas portas({PortaSerieInfo{QStringLiteral("COM3"), QStringLiteral("USB-Serial CH340"), {}}});
             perifericos(p, 1, QString());
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("configurarPorta")); }, QStringLiteral("config_porta_com"));
         }},
        {QStringLiteral("config_utilitarios"), [](Percurso &p) {
             configuracaoComo(p, QStringLiteral("246810"), 5);
             p.fotografar(QStringLiteral("config_utilitarios"));
         }},
        // Bruno holds the configuration but is no super user.
        {QStringLiteral("config_utilitarios_operador"), [](Percurso &p) {
             // Entered by the operator who is no super user; the helper is the same, so the two
             // pictures of the page differ only by who looks.
             configuracaoComo(p, QStringLiteral("112239"), 5);
             p.fotografar(QStringLiteral("config_utilitarios_operador"));
         }},
        {QStringLiteral("config_backup_nome"), [](Percurso &p) {
             configuracaoComo(p, QStringLiteral("246810"), 5);
             p.modal<QInputDialog>([&] { p.tocar(QStringLiteral("botaoBackup")); }, QStringLiteral("config_backup_nome"),
                                   QStringLiteral("dialogoNomeBackup"));
         }},
        {QStringLiteral("config_log_sincronismo"), [](Percurso &p) {
             configuracaoComo(p, QStringLiteral("246810"), 5);
             p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoLogSincronismo")); },
                              QStringLiteral("config_log_sincronismo"), QStringLiteral("dialogoLogSincronismo"));
         }, Ecra::ComJanela, registoSincronismo},
        {QStringLiteral("config_interface"), [](Percurso &p) {
             configuracao(p, 7, QStringLiteral("config_interface"));
         }},
        // Van sales on: the plate, its warehouse and the day's global transport document.
        {QStringLiteral("config_interface_autovenda"), [](Percurso &p) {
             configuracao(p, 7, QString());
             verNaPagina(p, QStringLiteral("chkBloqStock"));
             p.fotografar(QStringLiteral("config_interface_autovenda"));
         }, Ecra::ComJanela, [](LojaEcras &l) { guiasEcras(l); }},
        {QStringLiteral("config_interface_autovenda_sem_armazem"), [](Percurso &p) {
             configuracao(p, 7, QString());
             verNaPagina(p, QStringLiteral("chkBloqStock"));
             p.fotografar(QStringLiteral("config_interface_autovenda_sem_armazem"));
         }, Ecra::ComJanela, [](LojaEcras &l) {
             lojaComCentral(l);
             guiasEcras(l, QStringLiteral("ZZ-99-ZZ"));
         }},
        {QStringLiteral("config_interface_matricula_invalida"), [](Percurso &p) {
             configuracao(p, 7, QString());
             auto *campo = p.janela->findChild<QLineEdit *>(QStringLiteral("campoMatricula"));
             // The field is emptied and then typed into key by key, so its own handling of typed
             // characters takes part, which setText would pass by. Return ends the entry, and six
             // digits without a letter make no valid plate.
             campo->clear();
             QTest::keyClicks(campo, QStringLiteral("123456"));
             QTest::keyClick(campo, Qt::Key_Return);
             verNaPagina(p, QStringLiteral("chkBloqStock"));
             p.fotografar(QStringLiteral("config_interface_matricula_invalida"));
         }, Ecra::ComJanela, [](LojaEcras &l) { QVERIFY(l.db().configSet("autovenda_ativo", "1")); }},
        {QStringLiteral("config_compras_stock"), [](Percurso &p) {
             configuracao(p, 8, QStringLiteral("config_compras_stock"));
         }},
    };
    return lista;
}

// The area of a row, by its name's first word: the list runs as one ctest
// entry per area and size, side by side (TARVELO_ECRAS_AREA).
QString areaDe(const QString &nome)
{
    // Maps the first word of a row's name to an area. Whole words are compared, which is why both
    // serie and series are listed. A new first word must be added here before a row can use it.
    static const QList<QPair<QString, QStringList>> areas{
        {QStringLiteral("arranque"),
         {QStringLiteral("setup"), QStringLiteral("rede"), QStringLiteral("login"), QStringLiteral("pin"),
          QStringLiteral("serie"), QStringLiteral("series"), QStringLiteral("credenciais")}},
        {QStringLiteral("sala"),
         {QStringLiteral("main"), QStringLiteral("pedidos"), QStringLiteral("comanda"), QStringLiteral("teclado")}},
        {QStringLiteral("caixa"),
         {QStringLiteral("pagamento"), QStringLiteral("dados"), QStringLiteral("recibo"), QStringLiteral("cliente"),
          QStringLiteral("contas"), QStringLiteral("talao"), QStringLiteral("producao"), QStringLiteral("caixa")}},
        {QStringLiteral("gestao"), {QStringLiteral("gestao"), QStringLiteral("guias")}},
        {QStringLiteral("tabelas"), {QStringLiteral("tabelas"), QStringLiteral("etiquetas")}},
        {QStringLiteral("config"), {QStringLiteral("config")}},
        {QStringLiteral("stock"), {QStringLiteral("compras"), QStringLiteral("inventario")}},
    };
    // The part before the first underscore: "serie_at_registar" gives "serie" and so the area
    // arranque, and "login", which has no underscore, gives itself.
    const QString palavra = nome.section(QLatin1Char('_'), 0, 0);
    for (const auto &a : areas)
        if (a.second.contains(palavra))
            return a.first;
    // The empty result stands for a word of no area. initTestCase treats it as an error, because
    // such a row would be left out of every run by area.
    return QString();
}

// The rows of the area in TARVELO_ECRAS_AREA (every row when it is unset), by
// their index in ecras().
QList<int> linhasDaArea()
{
    const QString area = qEnvironmentVariable("TARVELO_ECRAS_AREA");
    QList<int> r;
    // An area that no row belongs to gives an empty list. initTestCase turns that into a failure,
    // as the run would otherwise pass without having tested a single screen.
    for (int i = 0; i < ecras().size(); ++i)
        if (area.isEmpty() || areaDe(ecras().at(i).nome) == area)
            r << i;
    return r;
}

} // namespace

// Another test walks the same screens: it takes the list without this program.
#ifndef TARVELO_SO_LISTA_ECRAS
class TstEcras : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ecra_data();
    void ecra();
    void cleanup();
    void cleanupTestCase();

private:
    // The failed rows, told again at the end: a long run's log may be cut
    // in its middle.
    QStringList m_falhas;
    // What was noted for the row just run. ecra copies it here because its Percurso is gone when
    // cleanup runs, and cleanup empties it again so that the next row starts without it.
    QStringList m_problemas;
};

void TstEcras::initTestCase()
{
    // Each row closes its own main window. With Qt's default the application would quit when the
    // last one closes, and the event loops of later rows would be disturbed.
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList nomes;
    for (const Ecra &e : ecras()) {
        // A name used twice would make two rows write the same picture, and the second would
        // replace the first.
        QVERIFY2(!nomes.contains(e.nome), qPrintable(e.nome));
        QVERIFY2(!areaDe(e.nome).isEmpty(), qPrintable(e.nome + QStringLiteral(": a name of no area (areaDe)")));
        nomes << e.nome;
    }
    QVERIFY2(!linhasDaArea().isEmpty(), "no row of the area in TARVELO_ECRAS_AREA");
}

void TstEcras::cleanup()
{
    // Runs after each row, also after one that failed. When a check inside the path failed, ecra
    // returned before it copied the problems, so the list is empty and a general text points to
    // the log.
    if (QTest::currentTestFailed())
        m_falhas << QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(": ") +
                        (m_problemas.isEmpty() ? QStringLiteral("see its lines above") : m_problemas.join(QStringLiteral("; ")));
    m_problemas.clear();
}

void TstEcras::cleanupTestCase()
{
    for (const QString &f : qAsConst(m_falhas))
        qWarning().noquote() << QStringLiteral("failed row: ") + f;
}

void TstEcras::ecra_data()
{
    QTest::addColumn<int>("indice");
    // Only the index goes into the data table; the row with its functions stays in the list, where
    // ecra looks it up again. The picture name is the tag, so one row can be run by its name.
    for (int i : linhasDaArea())
        QTest::newRow(qPrintable(ecras().at(i).nome)) << i;
}

// Each row pictures its own screen once, under its own name: docs/screens
// holds only the rows' pictures (scripts/verificar_regras.py).
void TstEcras::ecra()
{
    QFETCH(int, indice);
    const Ecra &e = ecras().at(indice);
    // The shop and the window belong to this object and are made for this row alone, so changes a
    // path makes to the tables do not reach the next row. preparar is passed on to run before the
    // window.
    Percurso p(e.inicio == Ecra::ComJanela, e.preparar);
    e.caminho(p);
    // A check that failed inside the path has left only its own function. Without this return the
    // comparison of the pictures below would add a second failure that hides the cause.
    if (QTest::currentTestFailed())
        return;
    for (const QString &linha : qAsConst(p.problemas))
        qWarning().noquote() << linha;
    // Copied before the two checks, as each of them returns from the function when it fails and
    // cleanup still needs the list.
    m_problemas = p.problemas;
    // Compares the whole list of pictures taken, so a path that took none, took two or used
    // another name fails here.
    QCOMPARE(p.fotografias, QStringList{e.nome});
    QVERIFY2(p.problemas.isEmpty(), qPrintable(QStringLiteral("%1 problems (listed above)").arg(p.problemas.size())));
}

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    // Must come before the QApplication is made, because Qt chooses its platform when that object
    // is constructed. The folder is declared first and so outlives the application.
    usarEcraOffscreen(dir);
    QApplication app(argc, argv);
    TstEcras t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ecras.moc"
#endif
