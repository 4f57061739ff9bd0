/*
 * The printer and section rows of a station are saved through DatabaseManager and read back twice,
 * once through its list calls and once with plain SQL, so that what is stored and what is shown
 * are both pinned. Qt Test runs init() before each test function and each data row, so a test
 * starts with both tables empty and depends on no other. The saves report failure through a
 * returned flag or map plus an error text, and the tests check both. The last three tests start an
 * ImpressoraFalsa, print to its destination and compare the bytes it received.
 */
#include "TestSupport.h"
#include "ImpressoraFalsa.h"

#include "db/DatabaseManager.h"
#include "db/Resultado.h"
#include "devices/ImpressoraInfo.h"
#include "devices/PrinterManager.h"
#include "devices/SeccaoInfo.h"
#include "fiscal/TextoTalao.h"
#include "i18n/I18n.h"

#include <QRegularExpression>
#include <QtTest>

// Sections and printers of the station's own database, and the test and
// plain-text prints that go through the printer layer.
class TstImpressoras : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void seccaoIdaEVolta();
    void modoEnvio_data();
    void modoEnvio();
    void impressoraIdaEVolta();
    void tipo_data();
    void tipo();
    void umaSoPorDefeito();
    void impressoraApagadaOuNenhuma();
    void gravarSemLinha_data();
    void gravarSemLinha();
    void nomes();
    void destinos_data();
    void destinos();
    void falhaDaBaseDeDados();
    void testeDeImpressora();
    void imprimirTexto();
    void imprimirPorDefeitoComQr();

private:
    // Borrowed from m_bd, which owns the object. It is set as the last step of init(), so it is
    // non-null only when the database opened and both tables were emptied.
    BdTeste *m_t = nullptr;
    std::unique_ptr<BdTeste> m_bd;
};

// The borrowed pointer is cleared before the owner destroys what it points to.
void TstImpressoras::cleanup()
{
    m_t = nullptr;
    m_bd.reset();
}

// A failed QVERIFY returns from init() at once, and Qt Test then skips the test function, so no
// test runs with m_t still null.
void TstImpressoras::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // Several tests read a value with no WHERE clause and rely on there being one row, so whatever
    // rows the new database brings must go first.
    QVERIFY(m_bd->exec("DELETE FROM seccoes"));
    QVERIFY(m_bd->exec("DELETE FROM impressoras"));
    m_t = m_bd.get();
}

// Takes one section through create, list, update, ordering and delete. The printer is created
// first because the section refers to it by id.
void TstImpressoras::seccaoIdaEVolta()
{
    DatabaseManager &db = m_t->db();
    QVariantMap r = db.gestaoSalvarImpressoraQml(0, "Cozinha", "fisica", "10.0.0.5", 1, true, false);
    QVERIFY(r.value("ok").toBool());
    const int imp = m_t->valor("SELECT id FROM impressoras").toInt();

    r = db.gestaoSalvarSeccaoQml(0, "Grelha", imp, 3, false, "ambos");
    // The whole map is compared, so an extra or missing key fails as well as a wrong value.
    QCOMPARE(r, (QVariantMap{{"ok", true}, {"erro", QString()}}));
    const int id = m_t->valor("SELECT id FROM seccoes").toInt();
    // The caller passes no uid; the row gets one when it is created. It is kept here because the
    // update further down must leave it as it is.
    const QString uid = m_t->valor("SELECT uid FROM seccoes").toString();
    QCOMPARE(uid.size(), 36);
    QCOMPARE(m_t->valor("SELECT sync_pendente FROM seccoes").toInt(), 1);

    QVariantList lista = db.listarSeccoesInfoQml();
    QCOMPARE(lista.size(), 1);
    // The section row stores the printer's id, and the list adds the printer's name beside it,
    // here "Cozinha".
    QCOMPARE(lista.at(0).toMap(), (QVariantMap{{"id", id}, {"nome", "Grelha"}, {"impressora", "Cozinha"},
                                               {"impressora_id", imp}, {"ordem", 3}, {"ativo", false},
                                               {"modo_envio", "ambos"}}));

    // An update keeps the uid and flags the row again.
    QVERIFY(m_t->exec("UPDATE seccoes SET sync_pendente = 0"));
    // With the flag now at 0, the 1 read after the next save can come from that save alone.
    QString erro;
    QVERIFY(db.gestaoSalvarSeccao(id, "Bar", imp, 1, true, "monitor", &erro));
    QCOMPARE(m_t->valor("SELECT uid FROM seccoes").toString(), uid);
    QCOMPARE(m_t->valor("SELECT sync_pendente FROM seccoes").toInt(), 1);
    const SeccaoInfo s = db.listarSeccoesInfo().at(0);
    QCOMPARE(s.nome, QStringLiteral("Bar"));
    QCOMPARE(s.modo_envio, QStringLiteral("monitor"));
    QVERIFY(s.ativo);

    // Listed by order, then name; deleting is local and an unknown id is fine.
    QVERIFY(db.gestaoSalvarSeccao(0, "Adega", 0, 1, true, "impressora", &erro));
    QVERIFY(db.gestaoSalvarSeccao(0, "Copa", 0, 0, true, "impressora", &erro));
    QStringList nomes;
    for (const SeccaoInfo &x : db.listarSeccoesInfo())
        nomes << x.nome;
    // Copa has order 0 and comes first. Adega and Bar share order 1, so the name decides, although
    // Bar was created before Adega.
    QCOMPARE(nomes, (QStringList{"Copa", "Adega", "Bar"}));
    QVERIFY(db.gestaoEliminarSeccaoQml(id));
    // An id with no row deletes nothing and yields a result carrying the erro.eliminado_entretanto
    // text. Three sections less the one deleted above leave two.
    QCOMPARE(db.gestaoEliminarSeccao(987654).erro(), I18n::t("erro.eliminado_entretanto"));
    QCOMPARE(db.listarSeccoesInfo().size(), 2);
}

// The send mode is matched exactly, case included. A value outside the three known ones, such as
// "Monitor", "ecra" or an empty text, is stored as "impressora".
void TstImpressoras::modoEnvio_data()
{
    QTest::addColumn<QString>("pedido");
    QTest::addColumn<QString>("gravado");
    QTest::newRow("monitor") << "monitor" << "monitor";
    QTest::newRow("ambos") << "ambos" << "ambos";
    QTest::newRow("impressora") << "impressora" << "impressora";
    QTest::newRow("Monitor") << "Monitor" << "impressora";
    QTest::newRow("AMBOS") << "AMBOS" << "impressora";
    QTest::newRow("vazio") << "" << "impressora";
    QTest::newRow("outro") << "ecra" << "impressora";
}

// The save must succeed for the unknown modes too: the fallback is silent, and the caller learns
// of it by reading the row back.
void TstImpressoras::modoEnvio()
{
    QFETCH(QString, pedido);
    QFETCH(QString, gravado);
    QString erro;
    QVERIFY(m_t->db().gestaoSalvarSeccao(0, "S", 0, 0, true, pedido, &erro));
    QCOMPARE(m_t->valor("SELECT modo_envio FROM seccoes").toString(), gravado);
}

// Uses an order, an inactive state and a default mark that differ from the values of the second
// save, so a field the update failed to write would show.
void TstImpressoras::impressoraIdaEVolta()
{
    DatabaseManager &db = m_t->db();
    QVariantMap r = db.gestaoSalvarImpressoraQml(0, "Balcao", "fisica", "COM3:19200:E:1:7", 2, false, true);
    QVERIFY(r.value("ok").toBool());
    const int id = m_t->valor("SELECT id FROM impressoras").toInt();
    const QString uid = m_t->valor("SELECT uid FROM impressoras").toString();
    QCOMPARE(uid.size(), 36);
    QCOMPARE(m_t->valor("SELECT sync_pendente FROM impressoras").toInt(), 1);
    QCOMPARE(db.listarImpressorasInfoQml().at(0).toMap(),
             (QVariantMap{{"id", id}, {"nome", "Balcao"}, {"tipo", "fisica"}, {"destino", "COM3:19200:E:1:7"},
                          {"ordem", 2}, {"ativo", false}, {"por_defeito", true}}));

    // The flag is cleared so that the update has to raise it again by itself.
    QVERIFY(m_t->exec("UPDATE impressoras SET sync_pendente = 0"));
    // The same id is saved as a screen with an empty destination and without the default mark: an
    // update may change the kind and drop the mark.
    r = db.gestaoSalvarImpressoraQml(id, "Ecra cozinha", "ecra", "", 0, true, false);
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(m_t->valor("SELECT uid FROM impressoras").toString(), uid);
    QCOMPARE(m_t->valor("SELECT sync_pendente FROM impressoras").toInt(), 1);
    const ImpressoraInfo i = db.listarImpressorasInfo().at(0);
    QCOMPARE(i.nome, QStringLiteral("Ecra cozinha"));
    QCOMPARE(i.tipo, QStringLiteral("ecra"));
    QVERIFY(!i.por_defeito);

    QVERIFY(db.gestaoEliminarImpressoraQml(id));
    // The second delete of the same id finds no row and is reported as such, not as a success.
    QCOMPARE(db.gestaoEliminarImpressora(id).erro(), I18n::t("erro.eliminado_entretanto"));
    QVERIFY(db.listarImpressorasInfo().isEmpty());
}

// Here the fallback is "ecra": unless the text is exactly "fisica", the row is stored as a screen.
// "FISICA" in capitals therefore does not give a physical printer.
void TstImpressoras::tipo_data()
{
    QTest::addColumn<QString>("pedido");
    QTest::addColumn<QString>("gravado");
    QTest::newRow("fisica") << "fisica" << "fisica";
    QTest::newRow("ecra") << "ecra" << "ecra";
    QTest::newRow("FISICA") << "FISICA" << "ecra";
    QTest::newRow("vazio") << "" << "ecra";
}

void TstImpressoras::tipo()
{
    QFETCH(QString, pedido);
    QFETCH(QString, gravado);
    QString erro;
    QVERIFY(m_t->db().gestaoSalvarImpressora(0, "P", pedido, "", 0, true, false, &erro));
    QCOMPARE(m_t->valor("SELECT tipo FROM impressoras").toString(), gravado);
}

// At most one printer carries the default mark. Saving B with the mark takes it from A in the same
// call, and saving B again without it leaves no default, since no other printer is promoted.
void TstImpressoras::umaSoPorDefeito()
{
    DatabaseManager &db = m_t->db();
    QString erro;
    QVERIFY(db.gestaoSalvarImpressora(0, "A", "fisica", "10.0.0.1", 0, true, true, &erro));
    // Creating A flagged it for upload. The flag is reset here so that the later check sees only
    // what saving B does to A's row.
    QVERIFY(m_t->exec("UPDATE impressoras SET sync_pendente = 0"));
    QVERIFY(db.gestaoSalvarImpressora(0, "B", "fisica", "10.0.0.2", 1, true, true, &erro));

    // Lists the marked printers afresh at each call, so the same lambda serves before and after
    // the mark is removed.
    const auto marcadas = [&] {
        QStringList r;
        for (const ImpressoraInfo &i : db.listarImpressorasInfo())
            if (i.por_defeito)
                r << i.nome;
        return r;
    };
    QCOMPARE(marcadas(), QStringList{"B"});
    // The cleared mark is local: A is not flagged for upload.
    QCOMPARE(m_t->valor("SELECT sync_pendente FROM impressoras WHERE nome = 'A'").toInt(), 0);
    // The destination used for default prints follows the mark: it is now B's address, not that of
    // A, which was marked first.
    QCOMPARE(db.destinoImpressoraPorDefeito(), QStringLiteral("10.0.0.2"));

    const int b = m_t->valor("SELECT id FROM impressoras WHERE nome = 'B'").toInt();
    QVERIFY(db.gestaoSalvarImpressora(b, "B", "fisica", "10.0.0.2", 1, true, false, &erro));
    QCOMPARE(marcadas(), QStringList());
}

// Covers two sections without a usable printer: one whose printer was deleted later, and one saved
// with printer id 0.
void TstImpressoras::impressoraApagadaOuNenhuma()
{
    DatabaseManager &db = m_t->db();
    QString erro;
    QVERIFY(db.gestaoSalvarImpressora(0, "Cozinha", "fisica", "10.0.0.5", 0, true, false, &erro));
    const int imp = m_t->valor("SELECT id FROM impressoras").toInt();
    QVERIFY(db.gestaoSalvarSeccao(0, "Cozinha", imp, 0, true, "impressora", &erro));
    QVERIFY(db.gestaoSalvarSeccao(0, "Sem", 0, 1, true, "impressora", &erro));
    QVERIFY(db.gestaoEliminarImpressora(imp).ok());

    const QList<SeccaoInfo> s = db.listarSeccoesInfo();
    // Deleting the printer leaves the section row alone. The old id stays, and as no name can be
    // found for it the list shows a dash (U+2014).
    QCOMPARE(s.at(0).impressora_id, imp);
    QCOMPARE(s.at(0).impressora, QStringLiteral("\u2014"));
    QCOMPARE(s.at(1).impressora_id, 0);
    QCOMPARE(s.at(1).impressora, QStringLiteral("\u2014"));
    // Id 0 means no printer on the C++ side but is stored as NULL, and NULL is read back as 0. SQL
    // that looks for sections without a printer has to test for NULL.
    QVERIFY(m_t->valor("SELECT impressora_id FROM seccoes WHERE nome = 'Sem'").isNull());
}

// The rows cover both tables and, for printers, a save with and without the default mark, because
// the marked save also touches the other printers.
void TstImpressoras::gravarSemLinha_data()
{
    QTest::addColumn<QString>("tabela");
    QTest::addColumn<bool>("porDefeito");
    QTest::addColumn<QString>("gatilho");  // makes the update fail instead of the row being gone
    QTest::addColumn<QString>("erro");
    const QString entretanto = I18n::t("erro.eliminado_entretanto");
    QTest::newRow("secção eliminada entretanto") << "seccoes" << false << "" << entretanto;
    QTest::newRow("impressora eliminada entretanto") << "impressoras" << false << "" << entretanto;
    QTest::newRow("impressora por defeito eliminada entretanto") << "impressoras" << true << "" << entretanto;
    // The trigger fires only for an update that names the nome column and sets it to 'Nova', which
    // is the save under test. A separate update that merely clears another printer's mark passes,
    // so the mark A had must be back once the save has failed.
    QTest::newRow("impressora por defeito que falha")
        << "impressoras" << true << "BEFORE UPDATE OF nome ON impressoras WHEN NEW.nome = 'Nova'" << "falha injetada";
}

// The save of a row another station or a pull deleted meanwhile, or whose
// write fails: reported, and the other printer keeps its default mark.
void TstImpressoras::gravarSemLinha()
{
    QFETCH(QString, tabela);
    QFETCH(bool, porDefeito);
    QFETCH(QString, gatilho);
    QFETCH(QString, erro);
    DatabaseManager &db = m_t->db();
    QString texto;
    QVERIFY(db.gestaoSalvarImpressora(0, "A", "fisica", "10.0.0.1", 0, true, true, &texto));
    QVERIFY(db.gestaoSalvarImpressora(0, "B", "fisica", "10.0.0.2", 1, true, false, &texto));
    QVERIFY(db.gestaoSalvarSeccao(0, "B", 0, 1, true, "impressora", &texto));
    // A table name cannot be a bound parameter, so it is put into the text. The printer and the
    // section are both called 'B', which lets one query serve both tables.
    const int id = m_t->valor(QStringLiteral("SELECT id FROM %1 WHERE nome = 'B'").arg(tabela)).toInt();
    // With no trigger text the row itself is removed; otherwise it stays and its update is made to
    // abort.
    if (gatilho.isEmpty())
        QVERIFY(m_t->exec(QStringLiteral("DELETE FROM %1 WHERE id = %2").arg(tabela).arg(id)));
    else
        QVERIFY(m_t->exec(QStringLiteral("CREATE TRIGGER t_mau %1 BEGIN SELECT RAISE(ABORT, 'falha injetada'); END")
                              .arg(gatilho)));
    // Counted after the deletion. For a deleted printer this is 1, and it must still be 1 after
    // the save, which shows that an update without a row does not turn into an insert.
    const int linhas = m_t->valor(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabela)).toInt();

    // Emptied so that the text checked below belongs to this save and not to the ones that
    // prepared the data.
    texto.clear();
    const bool gravou = tabela == "seccoes"
                            ? db.gestaoSalvarSeccao(id, "Nova", 0, 1, true, "impressora", &texto)
                            : db.gestaoSalvarImpressora(id, "Nova", "fisica", "10.0.0.3", 1, true, porDefeito, &texto);
    QVERIFY(!gravou);
    // A part of the text is enough, because the message of a database failure can hold more than
    // the words raised by the trigger.
    QVERIFY2(texto.contains(erro), qPrintable(texto));
    QCOMPARE(m_t->valor(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabela)).toInt(), linhas);
    // The names are joined, so a second marked printer would give a longer text such as "A,B" and
    // a lost mark would give none.
    QCOMPARE(m_t->valor("SELECT group_concat(nome) FROM impressoras WHERE por_defeito = 1").toString(),
             QStringLiteral("A"));
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM impressoras WHERE nome = 'Nova'").toInt()
                 + m_t->valor("SELECT COUNT(*) FROM seccoes WHERE nome = 'Nova'").toInt(),
             0);
}

// A name made only of blanks or tabs is refused for both kinds of row and nothing is stored.
void TstImpressoras::nomes()
{
    DatabaseManager &db = m_t->db();
    QString erro;
    QVERIFY(!db.gestaoSalvarSeccao(0, "  \t ", 0, 0, true, "impressora", &erro));
    QCOMPARE(erro, QStringLiteral("Nome obrigatório."));
    QVERIFY(!db.gestaoSalvarImpressoraQml(0, " ", "fisica", "x", 0, true, true).value("ok").toBool());
    QCOMPARE(db.gestaoSalvarImpressoraQml(0, "", "fisica", "x", 0, true, true).value("erro").toString(),
             QStringLiteral("Nome obrigatório."));
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM seccoes").toInt() + m_t->valor("SELECT COUNT(*) FROM impressoras").toInt(), 0);

    QVERIFY(db.gestaoSalvarSeccao(0, " Bar ", 0, 0, true, "impressora", &erro));
    // Blanks count only for the refusal: an accepted name keeps the spaces around it.
    QCOMPARE(db.listarSeccoesInfo().at(0).nome, QStringLiteral(" Bar "));
}

// The rows go through the three kinds of destination, network, serial and system printer, with
// accepted and refused texts for each. The kind is worked out from the text alone.
void TstImpressoras::destinos_data()
{
    QTest::addColumn<QString>("destino");
    QTest::addColumn<QString>("erro"); // empty: saved
    // The refusal repeats the destination, so the expected message is built for each row.
    const auto porta = [](const char *d) { return I18n::t("printer.destino_porta_invalida", {{"destino", d}}); };
    const QString nome = I18n::t("printer.destino_nome_invalido");
    QTest::newRow("rede com porta") << "192.168.1.50:9100" << "";
    QTest::newRow("rede por nome, porta por defeito") << "impressora.loja.lan" << "";
    // 65535 is the highest TCP port. 0 and 70000 lie outside 1 to 65535 and are refused, as are
    // letters.
    QTest::newRow("porta 65535") << "10.0.0.5:65535" << "";
    QTest::newRow("porta 0") << "10.0.0.5:0" << porta("10.0.0.5:0");
    QTest::newRow("porta 70000") << "10.0.0.5:70000" << porta("10.0.0.5:70000");
    QTest::newRow("porta em letras") << "10.0.0.5:abc" << porta("10.0.0.5:abc");
    // Four numbers with dots are judged as an address, so 300, being above 255, is refused and not
    // taken for a host name.
    QTest::newRow("endereço com 300") << "10.0.0.300:9100"
                                      << I18n::t("printer.destino_anfitriao_invalido", {{"destino", "10.0.0.300:9100"}});
    QTest::newRow("série") << "COM3" << "";
    QTest::newRow("série com parâmetros") << "COM3:19200:E:1:7" << "";
    QTest::newRow("série em /dev") << "/dev/ttyUSB0:9600" << "";
    // The third field is the parity: E is accepted in the row with parameters, X is not.
    QTest::newRow("série com paridade X")
        << "COM3:9600:X" << I18n::t("printer.destino_serie_invalida", {{"destino", "COM3:9600:X"}});
    QTest::newRow("impressora do sistema") << "EPSON TM-T20II Receipt" << "";
    // In C++ escapes this reads \\caixa1\POS-80, a Windows share. Backslashes are accepted in that
    // form, while the single one in "a\b" below is refused.
    QTest::newRow("impressora partilhada") << "\\\\caixa1\\POS-80" << "";
    QTest::newRow("comando de shell") << "; rm -rf /" << nome;
    QTest::newRow("caminho") << "../../etc/passwd" << nome;
    QTest::newRow("barra invertida") << "a\\b" << nome;
    QTest::newRow("quebra de linha") << "POS-80\nX" << nome;
    // A physical printer may be saved before its destination is known; it is printing to an empty
    // destination that fails, as testeDeImpressora() shows.
    QTest::newRow("vazio: sem impressora ainda") << "" << "";
}

// A destination is checked when saved, by its kind; a refusal names the
// field and stores nothing (nothing to upload either).
void TstImpressoras::destinos()
{
    QFETCH(QString, destino);
    QFETCH(QString, erro);
    QString e;
    // The save must return true exactly when the row expects no error, and the error text must
    // stay empty in that case.
    QCOMPARE(m_t->db().gestaoSalvarImpressora(0, "P", "fisica", destino, 0, true, false, &e), erro.isEmpty());
    QCOMPARE(e, erro);
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM impressoras").toInt(), erro.isEmpty() ? 1 : 0);
}

// With both tables dropped, saves and deletes must report failure, with an error that names the
// table and can be read again from ultimoErro().
void TstImpressoras::falhaDaBaseDeDados()
{
    DatabaseManager &db = m_t->db();
    QVERIFY(m_t->exec("DROP TABLE seccoes"));
    QVERIFY(m_t->exec("DROP TABLE impressoras"));
    QString erro;
    QVERIFY(!db.gestaoSalvarSeccao(0, "Bar", 0, 0, true, "impressora", &erro));
    QVERIFY(erro.contains("seccoes"));
    QCOMPARE(db.ultimoErro(), erro);
    const QVariantMap r = db.gestaoSalvarImpressoraQml(0, "P", "fisica", "", 0, true, false);
    QVERIFY(!r.value("ok").toBool());
    QVERIFY(r.value("erro").toString().contains("impressoras"));
    QCOMPARE(db.ultimoErro(), r.value("erro").toString());
    QVERIFY(!db.gestaoEliminarSeccao(1).ok());
    QVERIFY(db.ultimoErro().contains("seccoes"));
    QVERIFY(!db.gestaoEliminarImpressoraQml(1));
    // The list calls have no error result: a failed query gives an empty list, the same as a table
    // without rows.
    QVERIFY(db.listarSeccoesInfo().isEmpty());
    QVERIFY(db.listarImpressorasInfoQml().isEmpty());
}

void TstImpressoras::testeDeImpressora()
{
    ImpressoraFalsa imp;
    QVERIFY(imp.iniciar());
    const QVariantMap r = m_t->db().testarImpressoraQml(imp.destino());
    QCOMPARE(r, (QVariantMap{{"ok", true}, {"erro", QString()}}));
    // Received data must be waited for: at(0) on an empty list would stop the program.
    QVERIFY(imp.esperar(1));
    const QByteArray b = imp.recebidos().at(0);
    // The time of printing changes from run to run, so only its shape is matched, dd/mm/yyyy
    // hh:mm:ss. The text sits between the ESC/POS commands ESC @ and GS V 0, and fromLatin1 turns
    // each byte into one character so that these control bytes can be matched.
    const QRegularExpression forma(QStringLiteral("^\\x1B@TESTE DE IMPRESSORA\\nTarvelo POS \\(Android\\)\\n"
                                                  "\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\n\\n\\n\\n\\x1DV\\x00$"));
    QVERIFY2(forma.match(QString::fromLatin1(b)).hasMatch(), b.constData());

    // Without a destination the print is refused with a text that tells the user where to set one.
    const QVariantMap vazio = m_t->db().testarImpressoraQml(QString());
    QCOMPARE(vazio, (QVariantMap{{"ok", false},
                                 {"erro", "Impressora sem destino configurado (ver Configurações > Dispositivos)."}}));
}

void TstImpressoras::imprimirTexto()
{
    ImpressoraFalsa imp;
    QVERIFY(imp.iniciar());
    QVariantMap r;
    // Called by name through Qt's meta-object system, which finds the method only if it is
    // invokable and its argument types match these exactly. The second print below uses a direct
    // call.
    QVERIFY(QMetaObject::invokeMethod(&m_t->db(), "imprimirTextoQml", Q_RETURN_ARG(QVariantMap, r),
                                      Q_ARG(QString, imp.destino()), Q_ARG(QString, QStringLiteral("Olá\n"))));
    QCOMPARE(r, (QVariantMap{{"ok", true}, {"erro", QString()}}));
    QVERIFY(imp.esperar(1));
    // Compared with the output of bytesTalao(), so how "á" is encoded is left to that function and
    // not fixed here.
    QCOMPARE(imp.recebidos().at(0), PrinterManager::bytesTalao(QStringLiteral("Olá\n")));

    // The port is read while the fake printer is still listening. Once it is stopped nothing
    // answers there, and the connection is refused.
    const quint16 fechada = imp.porta();
    imp.parar();
    r = m_t->db().imprimirTextoQml(QStringLiteral("127.0.0.1:%1").arg(fechada), QStringLiteral("x"));
    QCOMPARE(r.value("ok").toBool(), false);
    // The last part of the message is the system's own error text, so this check expects it in
    // English.
    QCOMPARE(r.value("erro").toString(),
             QStringLiteral("Não foi possível ligar a 127.0.0.1:%1 (Connection refused).").arg(fechada));
}

void TstImpressoras::imprimirPorDefeitoComQr()
{
    // The default-printer print goes through the printer layer.
    TextoTalao::definirEnvioTalao(nullptr);
    ImpressoraFalsa imp;
    QVERIFY(imp.iniciar());
    QString erro;
    // The print call below takes no destination, so the fake printer has to be saved with the
    // default mark first.
    QVERIFY(m_t->db().gestaoSalvarImpressora(0, "Balcao", "fisica", imp.destino(), 0, true, true, &erro));
    const QVariantMap r = m_t->db().imprimirTextoPorDefeitoQml(QStringLiteral("Recibo"), QStringLiteral("A:1*B:2"));
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(r.value("sem_impressora").toBool(), false);
    QCOMPARE(r.value("erro").toString(), QString());
    QVERIFY(imp.esperar(1));
    QCOMPARE(imp.recebidos().at(0), PrinterManager::bytesTalaoComQr(QStringLiteral("Recibo"), QStringLiteral("A:1*B:2")));
}

// These tests need no GUI, so a core application is enough. The .moc include that follows is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstImpressoras)
#include "tst_impressoras.moc"
