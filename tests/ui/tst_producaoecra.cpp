/*
 * Checks what staff see when an order goes to production, at two levels. Two tests build the
 * ticket dialog directly from hand-made section orders and read its text back. The other three run
 * the table and counter dispatch functions against a temporary database and a fake printer, with
 * handlers armed beforehand to read and close the modal windows. Those three start the printer
 * first, because its destination is written into the database that `preparar` fills. A fixed clock
 * is shared by the whole run.
 */
#include "TestSupport.h"
#include "UiTeste.h"
#include "../devices/ImpressoraFalsa.h"
#include "../producao/ApoioProducao.h"

#include "app/Relogio.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "ui/producao/ComandaProducaoDialog.h"
#include "ui/producao/DespachoProducao.h"

#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

using namespace ApoioProducao;

namespace {

LinhaProducao linha(const QString &designacao, double qtd, const QString &comentarios = QString())
{
    LinhaProducao l;
    l.designacao = designacao;
    l.qtd = qtd;
    l.comentarios = comentarios;
    return l;
}

// The section name doubles as the key, so two orders built for the same section carry the same
// key.
PedidoProducao pedido(const QString &seccao, const QString &impressora, const QString &tipo,
                      const QList<LinhaProducao> &linhas)
{
    PedidoProducao p;
    p.chave = seccao;
    p.rota.seccao = seccao;
    p.rota.impressora = impressora;
    p.rota.tipo = tipo;
    p.linhas = linhas;
    return p;
}

ItemComanda item(int artigo, const QString &nome, double qtd, const QStringList &comentarios = {})
{
    ItemComanda i;
    i.artigo_id = artigo;
    i.designacao = nome;
    i.quantidade = qtd;
    i.comentarios = comentarios;
    return i;
}

// Plain text drops real markup, so a tag typed in an item name is found here only if the dialog
// escaped it. Without a browser the result is empty, which fails the positive checks but lets the
// negated ones pass.
QString textoCartoes(ComandaProducaoDialog *d)
{
    auto *b = d->findChild<QTextBrowser *>();
    return b ? b->toPlainText() : QString();
}

} // namespace

// The production ticket dialog and the dispatch screens of the order screen.
class TstProducaoEcra : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cartoes();
    void soAnulacoes();
    void despachoMesaEcraEAvisos();
    void despachoParado();
    void balcaoSemAnulacoes();

private:
    std::unique_ptr<BdTeste> preparar(ImpressoraFalsa &viva);
};

void TstProducaoEcra::initTestCase()
{
    Relogio::definir(&relogioFixo);
}

void TstProducaoEcra::cleanupTestCase()
{
    Relogio::definir(nullptr);
}

// Gives four sections four different outcomes: Bar prints on the live fake printer, Pizzaria
// points at a printer expected to be unreachable, Copa goes to a screen, and Sobremesas has
// printer 0, which matches no printer added here. Returns null at the first step that fails, so
// callers must check the pointer before using it.
std::unique_ptr<BdTeste> TstProducaoEcra::preparar(ImpressoraFalsa &viva)
{
    auto t = std::make_unique<BdTeste>();
    VERIFICAR_OU_DEVOLVER(t->valido(), nullptr);
    VERIFICAR_OU_DEVOLVER(limparSeccoes(*t), nullptr);
    VERIFICAR_OU_DEVOLVER(impressora(*t, 1, "Bar", "fisica", viva.destino()), nullptr);
    VERIFICAR_OU_DEVOLVER(impressora(*t, 2, "Forno", "fisica", "127.0.0.1:1"), nullptr);
    VERIFICAR_OU_DEVOLVER(impressora(*t, 3, "Ecrã da copa", "ecra", ""), nullptr);
    VERIFICAR_OU_DEVOLVER(seccao(*t, 1, "Bar", 1), nullptr);
    VERIFICAR_OU_DEVOLVER(seccao(*t, 2, "Pizzaria", 2), nullptr);
    VERIFICAR_OU_DEVOLVER(seccao(*t, 3, "Copa", 3), nullptr);
    VERIFICAR_OU_DEVOLVER(seccao(*t, 4, "Sobremesas", 0), nullptr);
    VERIFICAR_OU_DEVOLVER(artigo(*t, 9001, "Imperial", 1), nullptr);
    VERIFICAR_OU_DEVOLVER(artigo(*t, 9002, "Pizza", 2), nullptr);
    VERIFICAR_OU_DEVOLVER(artigo(*t, 9003, "Tosta mista", 3), nullptr);
    VERIFICAR_OU_DEVOLVER(artigo(*t, 9004, "Mousse de chocolate", 4), nullptr);
    return t;
}

void TstProducaoEcra::cartoes()
{
    // The first item carries markup and a real comment. The second has a fractional quantity and a
    // comment of spaces only, which must give no comment line: hence a single speech bubble in the
    // whole text.
    const QList<PedidoProducao> novos{
        pedido("Copa", "Ecrã da copa", "ecra",
               {linha("<b>Bife</b> à casa com batata frita e ovo a cavalo", 2, "mal passado, sem sal"),
                linha("Sumo", 0.5, "   ")}),
        pedido("Bar", "Bar", "fisica", {linha("Imperial", 3)})};
    const QList<PedidoProducao> anuladas{pedido("Sobremesas", "Ecrã", "ecra", {linha("Mousse", 1)})};
    ComandaProducaoDialog d(novos, anuladas, "Esplanada 12", "Maria Antónia", nullptr);
    d.resize(900, 620);
    d.show();
    // The button height checked further down is only meaningful once the window has been laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QString texto = textoCartoes(&d);
    QVERIFY2(texto.contains("<b>Bife</b> à casa"), qPrintable(texto));
    QVERIFY(texto.contains("💬 MAL PASSADO, SEM SAL"));
    QVERIFY(texto.contains("0.50×"));
    QVERIFY(texto.contains("−1×"));
    QVERIFY(texto.contains("Ecrã da copa · Ecrã"));
    // Either line ending is accepted; what matters is that the name ends there, with no screen
    // suffix for a physical printer.
    QVERIFY(texto.contains("🖨️ Bar\n") || texto.contains("🖨️ Bar\u2029"));
    QVERIFY(!texto.contains("Bar · Ecrã"));
    QVERIFY(texto.contains("Mesa: Esplanada 12 · Maria Antónia"));
    QVERIFY(texto.contains("14/03/2026 20:15"));
    QCOMPARE(texto.count("💬"), 1);
    QVERIFY(texto.indexOf("Pedido enviado à produção") < texto.indexOf("Anulações enviadas à produção"));

    auto *fechar = d.findChild<QPushButton *>("fecharProducao");
    QVERIFY(fechar);
    QVERIFY(fechar->height() >= 34);
    fechar->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
}

void TstProducaoEcra::soAnulacoes()
{
    // Never shown: the text, modality and minimum size must all be in place once the constructor
    // returns.
    ComandaProducaoDialog d({}, {pedido("Bar", "Bar", "fisica", {linha("Imperial", 2)})}, "Mesa 4", "Ana", nullptr);
    const QString texto = textoCartoes(&d);
    QVERIFY(texto.contains("Anulações enviadas à produção"));
    QVERIFY(!texto.contains("Pedido enviado à produção"));
    QVERIFY(d.html().contains("#c0392b"));
    QVERIFY(d.isModal());
    QVERIFY(d.minimumWidth() >= 680 && d.minimumHeight() >= 560);
}

void TstProducaoEcra::despachoMesaEcraEAvisos()
{
    ImpressoraFalsa viva;
    QVERIFY(viva.iniciar());
    auto t = preparar(viva);
    QVERIFY(t);
    DatabaseManager &db = t->db();
    // Table 4 already has 2 of article 9004 sent. The order below omits it, so the difference is 0
    // - 2 = -2 and the dessert must appear as a cancellation.
    QVERIFY(db.comandaEnviadaGravar(4, {{9004, 2.0}}));
    QWidget ecra;
    ecra.resize(1024, 700);

    QString cartoes;
    // Armed before the dispatch call, which does not return while its dialog is open; accepting it
    // lets the call continue.
    QuandoModal<ComandaProducaoDialog> dialogo([&](ComandaProducaoDialog *d) {
        cartoes = textoCartoes(d);
        d->accept();
    });
    CaixasVistas vistas;
    QuandoModal<QMessageBox> aviso([&](QMessageBox *m) {
        responderCaixa(&vistas)(m);
    });
    // One unreachable printer does not make the dispatch fail: it returns true and the problem is
    // reported in a message box.
    const bool enviado = enviarComandaMesa(
        &ecra, &db, 4, "Mesa 4", 3, "Ana",
        {item(9001, "Imperial", 2), item(9002, "Pizza margherita", 1, {"bem cozida"}),
         item(9003, "Tosta mista", 1, {"sem manteiga"})},
        db.mapaProducao());
    QVERIFY(enviado);
    QCOMPARE(dialogo.vistos, 1);
    QVERIFY(cartoes.contains("Tosta mista"));
    QVERIFY(cartoes.contains("Mousse de chocolate")); // the cancelled dessert
    QVERIFY(cartoes.contains("Anulações enviadas à produção"));
    QCOMPARE(vistas.textos.size(), 1);
    QCOMPARE(vistas.titulos.at(0), QStringLiteral("📋 Pedido enviado à produção"));
    const QString texto = vistas.textos.at(0);
    // The failed section starts its own line in the warning, while Bar, which printed, must not be
    // listed.
    QVERIFY2(texto.contains("\nPizzaria: "), qPrintable(texto));
    QVERIFY(!texto.contains("Bar:"));
    QVERIFY(viva.esperar(1));
}

void TstProducaoEcra::despachoParado()
{
    ImpressoraFalsa viva;
    QVERIFY(viva.iniciar());
    auto t = preparar(viva);
    QVERIFY(t);
    // With the table of sent orders renamed away, the dispatch cannot work out what is new. It
    // must return false before printing or showing a ticket.
    QVERIFY(t->exec("ALTER TABLE mesa_comandas_enviadas RENAME TO avariada"));
    QWidget ecra;
    CaixasVistas vistas;
    QuandoModal<QMessageBox> aviso([&](QMessageBox *m) {
        responderCaixa(&vistas)(m);
    });
    QuandoModal<ComandaProducaoDialog> dialogo([](ComandaProducaoDialog *d) { d->accept(); });
    QVERIFY(!enviarComandaMesa(&ecra, &t->db(), 4, "Mesa 4", 3, "Ana", {item(9001, "Imperial", 1), item(9003, "Tosta", 1)},
                               t->db().mapaProducao()));
    QCOMPARE(vistas.textos.size(), 1);
    QVERIFY(vistas.textos.at(0).startsWith("O pedido não foi enviado à produção"));
    QCOMPARE(dialogo.vistos, 0);
    // Proving that nothing printed means waiting out the time limit, so a short one is passed.
    QVERIFY(!viva.esperar(1, 200));
}

void TstProducaoEcra::balcaoSemAnulacoes()
{
    ImpressoraFalsa viva;
    QVERIFY(viva.iniciar());
    auto t = preparar(viva);
    QVERIFY(t);
    QWidget ecra;
    QString cartoes;
    QuandoModal<ComandaProducaoDialog> dialogo([&](ComandaProducaoDialog *d) {
        cartoes = textoCartoes(d);
        d->accept();
    });
    // No table number is passed, so there is no earlier order to compare with and nothing can be
    // cancelled.
    enviarProducaoBalcao(&ecra, &t->db(), {item(9003, "Tosta mista", 1, {"sem manteiga"}), item(9001, "Imperial", 1)},
                         "Balcão", "Rui");
    QCOMPARE(dialogo.vistos, 1);
    QVERIFY(cartoes.contains("Tosta mista"));
    // Searched in capitals because the dialog shows comments in upper case; the lower-case
    // spelling would be absent even if the comment were displayed.
    QVERIFY(!cartoes.contains("SEM MANTEIGA"));
    QVERIFY(!cartoes.contains("Anulações"));
    QVERIFY(viva.esperar(1));
    // A counter sale must leave no sent-order row behind.
    QCOMPARE(t->valor("SELECT COUNT(*) FROM mesa_comandas_enviadas").toInt(), 0);
}

// Supplies the main function with a QApplication, which the widgets need. The moc include follows
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstProducaoEcra)
#include "tst_producaoecra.moc"
