/*
 * Checks that orders are split by kitchen section and reach the right printer as the right ticket.
 * They go through EnvioProducao or the QML variants of DatabaseManager; for a table, the
 * difference from what was already sent is printed on fake printers or returned for the screen,
 * and the stored quantities and cancellations are read back. The counter stores no sent
 * quantities, so its lines go out in full. init starts the printers before adding their rows,
 * which need the addresses. The clock stays fixed for the whole run, so tickets can be compared
 * byte for byte.
 */
#include "ApoioProducao.h"
#include "../devices/ImpressoraFalsa.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "producao/EnvioProducao.h"
#include "producao/TextoTalaoProducao.h"

#include <QtTest>

using namespace ApoioProducao;

namespace {

// The expected bytes pass through the same conversion as real tickets, so the tests compare layout
// and content, not the conversion itself.
QByteArray talao(const QString &texto)
{
    return PrinterManager::bytesTalao(texto);
}

// Names are centred in 32 columns: BAR has a margin of (32 - 3) / 2 = 14 spaces, rounded down.
// Date and time are those of horaFixa.
const QString kCabecaBar = QStringLiteral("================================\n"
                                          "              BAR\n"
                                          "================================\n"
                                          "Mesa: Mesa 4  Op: Ana\n"
                                          "14/03/2026 20:15\n"
                                          "--------------------------------\n");

LinhaEnvioProducao linha(int artigo, const QString &nome, double qtd, const QString &comentarios = QString())
{
    LinhaEnvioProducao l;
    l.artigo_id = artigo;
    l.designacao = nome;
    l.qtd = qtd;
    l.comentarios = comentarios;
    return l;
}

} // namespace

// The production dispatch of tables and the counter, with tickets printed on
// fake network printers, and the plain-text production ticket.
class TstEnvioProducao : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void textoTalao_data();
    void textoTalao();
    void mesaVariasImpressoras();
    void creditoNasPrimeirasLinhas();
    void reducaoERemocao();
    void semAlteracaoNadaAcontece();
    void rotaPerdidaNaoAnula();
    void impressoraEmFalha();
    void enviadoIlegivelOuNaoGravado_data();
    void enviadoIlegivelOuNaoGravado();
    void monitorSemServidorImprimeAqui();
    void balcao();
    void variantesPorNome();

private:
    ResultadoEnvioProducao enviar(const QList<LinhaEnvioProducao> &linhas);

    std::unique_ptr<BdTeste> m_t;
    std::unique_ptr<ImpressoraFalsa> m_a;
    std::unique_ptr<ImpressoraFalsa> m_b;
};

void TstEnvioProducao::initTestCase()
{
    Relogio::definir(&relogioFixo);
}

void TstEnvioProducao::cleanupTestCase()
{
    Relogio::definir(nullptr);
}

void TstEnvioProducao::init()
{
    m_a = std::make_unique<ImpressoraFalsa>();
    m_b = std::make_unique<ImpressoraFalsa>();
    QVERIFY(m_a->iniciar());
    QVERIFY(m_b->iniciar());
    m_t = std::make_unique<BdTeste>();
    QVERIFY(m_t->valido());
    BdTeste &t = *m_t;
    QVERIFY(limparSeccoes(t));
    QVERIFY(impressora(t, 1, "Balcão A", "fisica", m_a->destino()));
    QVERIFY(impressora(t, 2, "Cozinha B", "fisica", m_b->destino()));
    // Nothing should be listening on this port, so a send to Desligada fails.
    QVERIFY(impressora(t, 3, "Desligada", "fisica", "127.0.0.1:1"));
    QVERIFY(seccao(t, 1, "Bar", 1));
    QVERIFY(seccao(t, 2, "Cozinha", 1));
    QVERIFY(seccao(t, 3, "Grelha", 2));
    // No printer: orders for Ecrã are returned in ecraNovos or ecraAnulacoes.
    QVERIFY(seccao(t, 4, "Ecrã", 0));
    QVERIFY(seccao(t, 5, "Forno", 3));
    // Monitor mode with a printer behind it, which takes the ticket when the monitor cannot be
    // reached.
    QVERIFY(seccao(t, 6, "Pastelaria", 2, "monitor"));
    QVERIFY(artigo(t, 9001, "Imperial", 1));
    QVERIFY(artigo(t, 9002, "Sopa", 2));
    QVERIFY(artigo(t, 9003, "Entrecosto", 3));
    QVERIFY(artigo(t, 9004, "Salada", 4));
    QVERIFY(artigo(t, 9005, "Pizza", 5));
    QVERIFY(artigo(t, 9006, "Bolo", 6));
    QVERIFY(artigo(t, 9007, "Pão (sem secção)", 0));
}

void TstEnvioProducao::cleanup()
{
    m_t.reset();
    m_a.reset();
    m_b.reset();
}

// mapaProducao is read on each call, so a section changed by a test counts in the next dispatch.
// Table 4 and operator 3 are the ids the tests look up afterwards.
ResultadoEnvioProducao TstEnvioProducao::enviar(const QList<LinhaEnvioProducao> &linhas)
{
    return EnvioProducao::enviarMesa(m_t->db(), 4, "Mesa 4", 3, "Ana", linhas, m_t->db().mapaProducao());
}

void TstEnvioProducao::textoTalao_data()
{
    QTest::addColumn<QString>("seccao");
    QTest::addColumn<bool>("anulacao");
    QTest::addColumn<double>("qtd");
    QTest::addColumn<QString>("comentarios");
    QTest::addColumn<QString>("esperado");

    const QString fim = QStringLiteral("--------------------------------");
    const QString corpo = QStringLiteral("================================\n"
                                         "Mesa: Mesa 4  Op: Ana\n"
                                         "14/03/2026 20:15\n"
                                         "--------------------------------\n");
    QTest::newRow("novo") << "Bar" << false << 2.0 << "" << kCabecaBar + "2x Imperial\n" + fim;
    // The quantity in the request stays positive; the ticket adds the minus sign and the notice
    // above the section name.
    QTest::newRow("anulação") << "Bar" << true << 2.0 << ""
                              << "================================\n        *** ANULACAO ***\n              BAR\n" + corpo
            + "-2x Imperial\n" + fim;
    // A fraction prints with two decimals, while a whole number prints none.
    QTest::newRow("meio") << "Bar" << false << 0.5 << "" << kCabecaBar + "0.50x Imperial\n" + fim;
    QTest::newRow("três inteiro") << "Bar" << false << 3.0 << "" << kCabecaBar + "3x Imperial\n" + fim;
    QTest::newRow("comentário em branco") << "Bar" << false << 1.0 << "   " << kCabecaBar + "1x Imperial\n" + fim;
    // The comment's own spaces are kept, hence two spaces after the arrow and one at the end.
    QTest::newRow("comentário tal como está") << "Bar" << false << 1.0 << " sem gelo "
                                              << kCabecaBar + "1x Imperial\n  >  sem gelo \n" + fim;
    // (32 - 31) / 2 rounds down to 0, so the name starts at the left edge.
    QTest::newRow("31 caracteres sem margem")
        << QString(31, 'x') << false << 1.0 << ""
        << "================================\n" + QString(31, 'X') + "\n" + corpo + "1x Imperial\n" + fim;
    QTest::newRow("32 caracteres sem margem")
        << QString(32, 'y') << false << 1.0 << ""
        << "================================\n" + QString(32, 'Y') + "\n" + corpo + "1x Imperial\n" + fim;
    // The literal is split because d is a hex digit and would be read as part of the escape.
    // Control characters and the line break are dropped, and the margin is worked out from the
    // four letters left: (32 - 4) / 2 = 14.
    QTest::newRow("comando de impressora no nome")
        << "Bar\x1b" "d" << false << 1.0 << "a\nb\x1d"
        << "================================\n              BARD\n" + corpo + "1x Imperial\n  > ab\n" + fim;
}

void TstEnvioProducao::textoTalao()
{
    QFETCH(QString, seccao);
    QFETCH(bool, anulacao);
    QFETCH(double, qtd);
    QFETCH(QString, comentarios);
    PedidoProducao p;
    p.chave = seccao;
    LinhaProducao l;
    l.designacao = QStringLiteral("Imperial");
    l.qtd = qtd;
    l.comentarios = comentarios;
    p.linhas.append(l);
    QTEST(textoTalaoProducao(p, anulacao, "Mesa 4", "Ana"), "esperado");
}

void TstEnvioProducao::mesaVariasImpressoras()
{
    // Sopa is listed before Imperial, yet Bar must print first, so the ticket order cannot come
    // from the order lines.
    const ResultadoEnvioProducao r =
        enviar({linha(9002, "Sopa", 1), linha(9001, "Imperial", 2), linha(9003, "Entrecosto", 1, "mal passado"),
                linha(9007, "Pão", 3), linha(9004, "Salada", 1)});
    QVERIFY(r.enviado);
    QVERIFY(r.erro.isEmpty());
    QVERIFY(r.falhasImpressao.isEmpty());
    // Bar before Cozinha on the shared printer: tickets go in section-name order.
    QVERIFY(m_a->esperar(2));
    QVERIFY(m_b->esperar(1));
    const QString cabeca = QStringLiteral("================================\n%1\n================================\n"
                                          "Mesa: Mesa 4  Op: Ana\n14/03/2026 20:15\n"
                                          "--------------------------------\n");
    const QString fim = QStringLiteral("--------------------------------");
    QCOMPARE(m_a->recebidos(), (QList<QByteArray>{talao(kCabecaBar + "2x Imperial\n" + fim),
                                                  talao(cabeca.arg("            COZINHA") + "1x Sopa\n" + fim)}));
    QCOMPARE(m_b->recebidos(), (QList<QByteArray>{talao(cabeca.arg("             GRELHA")
                                                        + "1x Entrecosto\n  > mal passado\n" + fim)}));
    // The screen section is left to the dialog; the unrouted bread is nowhere.
    QCOMPARE(r.ecraNovos.size(), 1);
    QCOMPARE(r.ecraNovos.at(0).chave, QStringLiteral("Ecrã"));
    QVERIFY(r.ecraAnulacoes.isEmpty());
    // Screen items count as sent, like printed ones; 9007 has no route and is not stored.
    QCOMPARE(m_t->db().comandaEnviadaObter(4),
             (QMap<int, double>{{9001, 2.0}, {9002, 1.0}, {9003, 1.0}, {9004, 1.0}}));
}

// Quantities already sent are stored per article, not per line, and are credited to the earliest
// lines. With 2 sent and lines of 2 and 1, the first line is used up and the second prints 1 with
// its comment.
void TstEnvioProducao::creditoNasPrimeirasLinhas()
{
    QVERIFY(m_t->db().comandaEnviadaGravar(4, {{9001, 2.0}}));
    const ResultadoEnvioProducao r = enviar({linha(9001, "Imperial", 2), linha(9001, "Imperial", 1, "sem gelo")});
    QVERIFY(r.enviado);
    QVERIFY(m_a->esperar(1));
    QCOMPARE(m_a->recebidos(), (QList<QByteArray>{talao(kCabecaBar + "1x Imperial\n  > sem gelo\n"
                                                        "--------------------------------")}));
    QCOMPARE(m_t->db().comandaEnviadaObter(4), (QMap<int, double>{{9001, 3.0}}));
}

// Sent 3 and ordered 1 gives a cancellation of 2. Sopa was sent and is gone from the order, so its
// 1 is cancelled whole and its stored entry disappears.
void TstEnvioProducao::reducaoERemocao()
{
    QVERIFY(m_t->db().comandaEnviadaGravar(4, {{9001, 3.0}, {9002, 1.0}}));
    // The order line carries another name: a cancellation names the article by its route.
    const ResultadoEnvioProducao r = enviar({linha(9001, "Imperial (caneca)", 1)});
    QVERIFY(r.enviado);
    QVERIFY(m_a->esperar(2));
    const QString cozinha = QStringLiteral("================================\n        *** ANULACAO ***\n"
                                           "            COZINHA\n================================\n"
                                           "Mesa: Mesa 4  Op: Ana\n14/03/2026 20:15\n"
                                           "--------------------------------\n-1x Sopa\n"
                                           "--------------------------------");
    // mid(33) drops the first rule, 32 signs and a line break, so that the rest of the Bar heading
    // can follow the cancellation notice.
    QCOMPARE(m_a->recebidos(),
             (QList<QByteArray>{talao(QStringLiteral("================================\n        *** ANULACAO ***\n")
                                      + kCabecaBar.mid(33) + "-2x Imperial\n--------------------------------"),
                                talao(cozinha)}));
    QCOMPARE(m_t->db().comandaEnviadaObter(4), (QMap<int, double>{{9001, 1.0}}));
    QSqlQuery q(m_t->db().ligacao());
    QVERIFY(q.exec("SELECT artigo_id, designacao, seccao, qtd, mesa_id, num_operador FROM pedido_anulacoes "
                   "ORDER BY artigo_id"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 9001);
    QCOMPARE(q.value(1).toString(), QStringLiteral("Imperial"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("Bar"));
    QCOMPARE(q.value(3).toDouble(), 2.0);
    QCOMPARE(q.value(4).toInt(), 4);
    QCOMPARE(q.value(5).toInt(), 3);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 9002);
    QCOMPARE(q.value(3).toDouble(), 1.0);
    QVERIFY(!q.next());
}

void TstEnvioProducao::semAlteracaoNadaAcontece()
{
    QVERIFY(enviar({linha(9001, "Imperial", 1.25)}).enviado);
    QVERIFY(m_a->esperar(1));
    // Fractions compare exactly; an unrouted article changes nothing.
    const ResultadoEnvioProducao r = enviar({linha(9001, "Imperial", 1.25), linha(9007, "Pão", 5)});
    QVERIFY(!r.enviado);
    QVERIFY(r.erro.isEmpty());
    // Table 0 is no table: even a routed article is neither printed nor stored for it.
    QVERIFY(!EnvioProducao::enviarMesa(m_t->db(), 0, "Balcão", 3, "Ana", {linha(9001, "Imperial", 1)},
                                       m_t->db().mapaProducao())
                 .enviado);
    // esperar counts tickets from the start, so a wait for 2 that times out shows that the first
    // dispatch's ticket stayed the only one. The 300 ms limit how long a stray ticket is looked
    // for.
    QVERIFY(!m_a->esperar(2, 300));
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM pedido_anulacoes").toInt(), 0);
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM mesa_comandas_enviadas WHERE mesa_id = 0").toInt(), 0);
}

// Cozinha is switched off after its Sopa was sent. With no route left there is nowhere to send a
// cancellation, so none is printed or recorded, and the stored quantity of 9002 goes away.
void TstEnvioProducao::rotaPerdidaNaoAnula()
{
    QVERIFY(m_t->db().comandaEnviadaGravar(4, {{9001, 2.0}, {9002, 1.0}}));
    QVERIFY(m_t->exec("UPDATE seccoes SET ativo = 0 WHERE nome = 'Cozinha'"));
    const ResultadoEnvioProducao r = enviar({linha(9001, "Imperial", 3)});
    QVERIFY(r.enviado);
    QVERIFY(m_a->esperar(1));
    QVERIFY(!m_a->esperar(2, 300));
    QVERIFY(m_a->recebidos().at(0).contains("1x Imperial"));
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM pedido_anulacoes").toInt(), 0);
    QCOMPARE(m_t->db().comandaEnviadaObter(4), (QMap<int, double>{{9001, 3.0}}));
}

// A printer that cannot be reached costs only its own ticket: Grelha still prints and the dispatch
// counts as sent.
void TstEnvioProducao::impressoraEmFalha()
{
    const ResultadoEnvioProducao r = enviar({linha(9005, "Pizza", 1), linha(9003, "Entrecosto", 2)});
    QVERIFY(r.enviado);
    QVERIFY(m_b->esperar(1));
    QCOMPARE(r.falhasImpressao.size(), 1);
    QVERIFY2(r.falhasImpressao.at(0).startsWith("Forno: "), qPrintable(r.falhasImpressao.at(0)));
    // The section prefix with its colon and space is 7 characters, so a reason must follow it.
    QVERIFY(r.falhasImpressao.at(0).size() > 7);
    // Stored as sent: a later dispatch does not print it again.
    QCOMPARE(m_t->db().comandaEnviadaObter(4), (QMap<int, double>{{9003, 2.0}, {9005, 1.0}}));
}

// The first row makes the table unreadable. The second lets it be read but refuses the row of
// 9002, so the failure comes while the new quantities are being written.
void TstEnvioProducao::enviadoIlegivelOuNaoGravado_data()
{
    QTest::addColumn<QString>("avaria");
    QTest::addColumn<QString>("reparacao");
    QTest::newRow("leitura") << "ALTER TABLE mesa_comandas_enviadas RENAME TO avariada"
                             << "ALTER TABLE avariada RENAME TO mesa_comandas_enviadas";
    QTest::newRow("gravação") << "CREATE TRIGGER recusa BEFORE INSERT ON mesa_comandas_enviadas "
                                 "WHEN NEW.artigo_id = 9002 BEGIN SELECT RAISE(ABORT, 'disco cheio'); END"
                              << "DROP TRIGGER recusa";
}

// Nothing may be printed unless the new quantities were stored: a ticket sent without them would
// be printed again on the next try.
void TstEnvioProducao::enviadoIlegivelOuNaoGravado()
{
    QFETCH(QString, avaria);
    QFETCH(QString, reparacao);
    QVERIFY(m_t->db().comandaEnviadaGravar(4, {{9001, 3.0}}));
    QVERIFY(m_t->exec(avaria));
    const QList<LinhaEnvioProducao> linhas{linha(9001, "Imperial", 1), linha(9002, "Sopa", 2)};
    ResultadoEnvioProducao r = enviar(linhas);
    QVERIFY(!r.enviado);
    QVERIFY(!r.erro.isEmpty());
    QVERIFY(!m_a->esperar(1, 300));
    // The reduction of Imperial from 3 to 1 must not be on record either, or the retry would
    // record it twice.
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM pedido_anulacoes").toInt(), 0);

    // Once the table is readable and writable again the difference goes out once.
    QVERIFY(m_t->exec(reparacao));
    r = enviar(linhas);
    QVERIFY(r.enviado);
    QVERIFY(m_a->esperar(2));
    QCOMPARE(m_t->db().comandaEnviadaObter(4), (QMap<int, double>{{9001, 1.0}, {9002, 2.0}}));
    // 3 - 1 = 2, recorded once. Had the failed write kept the new quantity of 9001, the retry
    // would find no reduction and the sum would not be 2.
    QCOMPARE(m_t->valor("SELECT SUM(qtd) FROM pedido_anulacoes").toDouble(), 2.0);
    QVERIFY(!enviar(linhas).enviado);
}

// This station has no shop server, so Pastelaria's monitor cannot be reached and the ticket goes
// to the section's own printer, the one Grelha uses.
void TstEnvioProducao::monitorSemServidorImprimeAqui()
{
    const ResultadoEnvioProducao r = enviar({linha(9006, "Bolo", 1), linha(9003, "Entrecosto", 1)});
    QVERIFY(r.enviado);
    // Grelha first (printer mode), then the monitor section that fell back.
    QVERIFY(m_b->esperar(2));
    QVERIFY(m_b->recebidos().at(0).contains("GRELHA"));
    QVERIFY(m_b->recebidos().at(1).contains("PASTELARIA"));
    QCOMPARE(r.falhasMonitorNovos,
             QStringList{"Monitor da secção Pastelaria indisponível (Este posto não está ligado a um Servidor da "
                         "loja.) — o pedido foi tratado neste posto."});
}

// The counter compares with nothing: each routed line prints in full, two lines of one article
// stay apart, and the comment fresca is left off the ticket.
void TstEnvioProducao::balcao()
{
    DatabaseManager &db = m_t->db();
    const ResultadoEnvioProducao r = EnvioProducao::enviarBalcao(
        db, "Balcão", "Rui", {linha(9001, "Imperial", 1, "fresca"), linha(9001, "Imperial", 2), linha(9007, "Pão", 1)},
        db.mapaProducao());
    QVERIFY(r.enviado);
    QVERIFY(m_a->esperar(1));
    QCOMPARE(m_a->recebidos().at(0),
             talao("================================\n              BAR\n================================\n"
                   "Mesa: Balcão  Op: Rui\n14/03/2026 20:15\n--------------------------------\n"
                   "1x Imperial\n2x Imperial\n--------------------------------"));
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM mesa_comandas_enviadas").toInt(), 0);
}

void TstEnvioProducao::variantesPorNome()
{
    DatabaseManager &db = m_t->db();
    // The whole answer when there is nothing to send: enviado is false and no failure text is
    // given.
    const QVariantMap vazio{{"enviado", false}, {"ecra", QVariantList()}, {"falhasImpressao", QStringList()}};
    QCOMPARE(db.enviarComandaSeccaoQml(0, "Balcão", 3, "Ana", {QVariantMap{{"artigo_id", 9001}}}), vazio);

    // No quantity counts as 1; an empty name takes the route's.
    QVariantMap r = db.enviarComandaSeccaoQml(
        4, "Mesa 4", 3, "Ana",
        {QVariantMap{{"artigo_id", 9004}, {"designacao", ""}, {"comentarios", QStringList{"sem sal", "molho"}}},
         QVariantMap{{"designacao", "sem artigo"}, {"quantidade", 2}}});
    QCOMPARE(r.value("enviado").toBool(), true);
    QCOMPARE(r.value("falhasImpressao").toStringList(), QStringList());
    // The empty name became Salada from the article's route, the missing quantity 1.0, and the
    // list of comments one text joined by commas. The item without artigo_id left no trace.
    const QVariantList ecra{QVariantMap{
        {"seccao", "Ecrã"},
        {"anulado", false},
        {"itens", QVariantList{QVariantMap{{"nome", "Salada"}, {"qtd", 1.0}, {"comentarios", "sem sal, molho"}}}}}};
    QCOMPARE(r.value("ecra").toList(), ecra);
    QCOMPARE(db.enviarComandaSeccaoQml(4, "Mesa 4", 3, "Ana", {QVariantMap{{"artigo_id", 9004}}}), vazio);

    // A cancellation takes the first item name given for the article.
    r = db.enviarComandaSeccaoQml(4, "Mesa 4", 3, "Ana",
                                  {QVariantMap{{"artigo_id", 9004}, {"quantidade", 0}, {"designacao", "Salada mista"}}});
    QCOMPARE(r.value("ecra").toList().at(0).toMap().value("anulado").toBool(), true);
    // The enviarMesa test above records the route's name; this variant prefers a name given with
    // the item.
    QCOMPARE(m_t->valor("SELECT designacao FROM pedido_anulacoes").toString(), QStringLiteral("Salada mista"));

    // A line taken off the account altogether is still cancelled on its section.
    QVERIFY(db.enviarComandaSeccaoQml(4, "Mesa 4", 3, "Ana", {QVariantMap{{"artigo_id", 9004}}}).value("enviado").toBool());
    r = db.enviarComandaSeccaoQml(4, "Mesa 4", 3, "Ana", {QVariantMap{{"designacao", "sem artigo"}}});
    // value(0) gives an empty map if the list is empty, so a missing cancellation fails the checks
    // below instead of stopping the program.
    const QVariantMap anulada = r.value("ecra").toList().value(0).toMap();
    QCOMPARE(anulada.value("seccao").toString(), QStringLiteral("Ecrã"));
    QCOMPARE(anulada.value("anulado").toBool(), true);

    // Stored quantities unreadable: nothing sent, one text.
    QVERIFY(m_t->exec("ALTER TABLE mesa_comandas_enviadas RENAME TO avariada"));
    r = db.enviarComandaSeccaoQml(4, "Mesa 4", 3, "Ana", {QVariantMap{{"artigo_id", 9001}}});
    QCOMPARE(r.value("enviado").toBool(), false);
    QCOMPARE(r.value("falhasImpressao").toStringList().size(), 1);
    QVERIFY(r.value("falhasImpressao").toStringList().at(0).startsWith("O pedido não foi enviado à produção"));
    QVERIFY(!m_a->esperar(1, 200));

    // Counter: names unchanged, no comments, nothing stored; nothing routed gives empty lists.
    QCOMPARE(db.enviarComandaBalcaoQml("Balcão", "Rui", {QVariantMap{{"artigo_id", 9007}}}),
             (QVariantMap{{"ecra", QVariantList()}, {"falhasImpressao", QStringList()}}));
    // The table of sent quantities is still renamed here, so this also shows that the counter does
    // without it.
    r = db.enviarComandaBalcaoQml("Balcão", "Rui",
                                  {QVariantMap{{"artigo_id", 9005}, {"designacao", "Pizza"}},
                                   QVariantMap{{"artigo_id", 9006}, {"designacao", ""}, {"quantidade", 2}}});
    const QStringList falhas = r.value("falhasImpressao").toStringList();
    QCOMPARE(falhas.size(), 2);
    // Monitor failures come ahead of printer failures, although Forno sorts before Pastelaria.
    QVERIFY(falhas.at(0).startsWith("Monitor da secção Pastelaria"));
    QVERIFY(falhas.at(1).startsWith("Forno: "));
    QVERIFY(m_b->esperar(1));
    // The ticket that fell back from the monitor, with its name left empty: the counter does not
    // take one from the route.
    QVERIFY(m_b->recebidos().at(0).contains("2x \n"));
}

// The tests create no window, so a QCoreApplication, which needs no display, is enough.
QTEST_GUILESS_MAIN(TstEnvioProducao)
#include "tst_envioproducao.moc"
