/*
 * Tests the store connection page and the import of a store's configuration file, with a fake back
 * office answering the client's requests. The import test writes a file, picks it in the file
 * dialog, answers the boxes as its data row says, and then compares the settings, the row counts
 * of the local tables and the store the client points at. The back office's ping tells how many
 * documents the new store has, and that decides whether a switch keeps the local data or wipes it.
 * Rows that are refused or fail must leave the earlier store whole.
 */
#include "LojaCentral.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sync/WebSyncClient.h"
#include "ui/gestao/GestaoWidget.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The store connection page: what it shows, and the import of the store's
// configuration file with its switch between stores.
class TstConfigLoja : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void mascara_data();
    void mascara();
    void naoConfigurada();
    void importar_data();
    void importar();
    void soSuperUser();
};

namespace {

QString config(BdTeste &t, const char *chave)
{
    // A setting that is absent and one that is empty both give "", which is how the data rows
    // write "no station" and "no tax number".
    return t.valor(QStringLiteral("SELECT valor FROM config WHERE chave = '%1'").arg(QLatin1String(chave))).toString();
}

// A short fingerprint of the shop's data: six row counts joined by spaces. It sees rows that
// appear or vanish, not a changed value inside a row.
QString contagens(BdTeste &t)
{
    QStringList r;
    for (const char *tabela : {"docs", "artigos", "familias", "utilizadores", "zonas", "mesas"})
        r << t.valor(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tabela))).toString();
    return r.join(' ');
}

} // namespace

void TstConfigLoja::initTestCase()
{
    // The widget and its dialogs open and close once per row, and closing the last window would
    // otherwise ask the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TstConfigLoja::init()
{
    // Boxes and buttons are recognised by their translated text, so each row has to start in the
    // same language.
    I18n::carregarIdioma(nullptr);
}

void TstConfigLoja::mascara_data()
{
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("mostrada");
    // Up to eight characters nothing of the key is shown, since the last four would give away half
    // of it or more.
    QTest::newRow("oito") << "12345678" << "…";
    QTest::newRow("uma") << "x" << "…";
    // From nine characters on, the last four are shown: "123456789" gives "…6789".
    QTest::newRow("nove") << "123456789" << "…6789";
    QTest::newRow("longa") << "sk_live_abcdefghijkl" << "…ijkl";
}

void TstConfigLoja::mascara()
{
    QFETCH(QString, chave);
    // QTEST takes the expected value from the named column of the current row.
    QTEST(mascararChaveApi(chave), "mostrada");
}

void TstConfigLoja::naoConfigurada()
{
    BdTeste t;
    // The shop file may come with these settings filled in, so they are removed to get a page with
    // no connection.
    QVERIFY(t.exec("DELETE FROM config WHERE chave IN ('sync_servidor_url', 'sync_api_key', 'sync_loja_id', 'loja_nome')"));
    GestaoWidget g(&t.db());
    g.atualizarConfigLoja();
    const QString nao = I18n::t("gestao.sync_nao_configurado");
    QCOMPARE(g.findChild<QLabel *>("rotuloServidorLoja")->text(), nao);
    QCOMPARE(g.findChild<QLabel *>("rotuloApiKeyLoja")->text(), nao);
    QCOMPARE(g.findChild<QLabel *>("rotuloIdLoja")->text(), nao);
    // A missing name shows a dash, while the other three labels say that the connection is not
    // configured.
    QCOMPARE(g.findChild<QLabel *>("rotuloNomeLoja")->text(), QStringLiteral("—"));
    QVERIFY(t.db().configSet("sync_api_key", "chave-muito-secreta-1234"));
    // A store number of 0 counts as no store, so its label does not change even though a number is
    // stored.
    QVERIFY(t.db().configSet("sync_loja_id", "0"));
    g.atualizarConfigLoja();
    QCOMPARE(g.findChild<QLabel *>("rotuloApiKeyLoja")->text(), QStringLiteral("…1234"));
    QCOMPARE(g.findChild<QLabel *>("rotuloIdLoja")->text(), nao);
}

void TstConfigLoja::importar_data()
{
    QTest::addColumn<QByteArray>("ficheiro"); // %1: the fake's address
    QTest::addColumn<QString>("lojaAtual");   // "sync_loja_id" before
    QTest::addColumn<QString>("preparar");    // one SQL statement
    QTest::addColumn<int>("docsServidor");    // the new store's documents on the back office
    QTest::addColumn<bool>("sim");            // the answer to the switch question
    QTest::addColumn<QString>("primeira");    // the first box's text key
    QTest::addColumn<QString>("lojaDepois");
    QTest::addColumn<QString>("postoDepois");
    QTest::addColumn<QString>("nifDepois");
    QTest::addColumn<QString>("moduloDepois");
    QTest::addColumn<bool>("dadosMantidos");

    // The fields without the outer braces, so that json() can add more and close the object. What
    // is added must begin with a comma, as in ,"sync_posto":3.
    const QByteArray base = R"("sync_servidor_url":"%1","sync_api_key":"chave-da-loja-91","sync_loja_id":7,"loja_nome":"Loja Sete","loja_nif":"509999999")";
    const auto json = [&](const QByteArray &mais) { return "{" + base + mais + "}"; };
    const QString ok = "gestao.sync_importar_ok";
    // The rows down to the unsafe address are refused before anything is stored: store 5, the
    // module and the data stay, and no station or tax number is written.
    QTest::newRow("não é JSON") << QByteArray("isto não é json") << "5" << "" << 0 << true
                                << "gestao.sync_importar_erro_json" << "5" << "" << "" << "PT" << true;
    QTest::newRow("uma lista") << QByteArray("[1,2]") << "5" << "" << 0 << true << "gestao.sync_importar_erro_json"
                               << "5" << "" << "" << "PT" << true;
    QTest::newRow("campos em falta") << QByteArray(R"({"sync_servidor_url":"%1"})") << "5" << "" << 0 << true
                                     << "gestao.sync_importar_erro_campos" << "5" << "" << "" << "PT" << true;
    // The store number must be a JSON number; "7" as text refuses the whole file. The station
    // below is treated more mildly.
    QTest::newRow("loja 7 em texto") << QByteArray(R"({"sync_servidor_url":"%1","sync_api_key":"k","sync_loja_id":"7"})")
                                     << "5" << "" << 0 << true << "erro.ficheiro_loja_invalida" << "5" << ""
                                     << "" << "PT" << true;
    QTest::newRow("http para fora") << QByteArray(R"({"sync_servidor_url":"http://192.0.2.1","sync_api_key":"k","sync_loja_id":7})")
                                    << "5" << "" << 0 << true << "sync.erro_endereco_inseguro" << "5" << "" << ""
                                    << "PT" << true;
    // From here the shop already belongs to store 7, so no switch is asked about. A station of 0,
    // a negative one or one given as text is replaced by 1, while 3 is taken as it is.
    QTest::newRow("posto 0") << json(R"(,"sync_posto":0)") << "7" << "" << 0 << true << ok << "7" << "1"
                             << "509999999" << "PT" << true;
    QTest::newRow("posto -4") << json(R"(,"sync_posto":-4)") << "7" << "" << 0 << true << ok << "7" << "1"
                              << "509999999" << "PT" << true;
    QTest::newRow("posto 3") << json(R"(,"sync_posto":3)") << "7" << "" << 0 << true << ok << "7" << "3"
                             << "509999999" << "PT" << true;
    QTest::newRow("posto em texto") << json(R"(,"sync_posto":"3")") << "7" << "" << 0 << true << ok << "7" << "1"
                                    << "509999999" << "PT" << true;
    // A file without a station leaves the stored one alone: 4 stays 4 and is not reset to 1.
    QTest::newRow("sem posto mantém 4") << json("") << "7" << "INSERT OR REPLACE INTO config (chave, valor) VALUES ('sync_posto', '4')"
                                        << 0 << true << ok << "7" << "4" << "509999999" << "PT" << true;
    // Store 0 means no earlier store to leave, so nothing is asked. With no documents in the shop,
    // the file's module is accepted too.
    QTest::newRow("sem loja: sem pergunta") << json(R"(,"fiscal_modulo":"MZ")") << "0" << "" << 0 << true << ok << "7"
                                            << "1" << "509999999" << "MZ" << true;
    // The local document locks the module, so MZ is skipped while the rest of the file is stored.
    QTest::newRow("módulo ignorado com documentos")
        << json(R"(,"fiscal_modulo":"MZ")") << "7"
        << "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, doc_serie, doc_type) "
           "VALUES (1, 1, 1, '2026-05-15', '10:00:00', 'A', 'FS')"
        << 0 << true << ok << "7" << "1" << "509999999" << "PT" << true;
    // The new store has no documents on the server, so the local data and profile are kept. That
    // is why the tax number stays empty although the file has one.
    QTest::newRow("outra loja vazia: mantém") << json("") << "5" << "" << 0 << true
                                              << "gestao.sync_trocar_loja_vazia_pergunta" << "7" << "1" << "" << "PT"
                                              << true;
    // Answering no leaves the shop on store 5 with its old key.
    QTest::newRow("outra loja: não") << json("") << "5" << "" << 0 << false << "gestao.sync_trocar_loja_vazia_pergunta"
                                     << "5" << "" << "" << "PT" << true;
    // Three documents on the server mean the store already has a history. The local data is wiped
    // and the file's tax number is taken.
    QTest::newRow("loja com documentos: copia e limpa") << json("") << "5" << "" << 3 << true
                                                        << "gestao.sync_trocar_loja_pergunta" << "7" << "1"
                                                        << "509999999" << "PT" << false;
    // The trigger refuses to delete the family added in importar(), so the wipe fails partway. The
    // shop must stay on store 5 with all its rows; the safety copy, made before the wipe, is still
    // expected.
    QTest::newRow("limpeza falhada: loja anterior inteira")
        << json("") << "5"
        << "CREATE TRIGGER nao_apagar BEFORE DELETE ON familias BEGIN SELECT RAISE(ABORT, 'familias presas'); END"
        << 3 << true << "gestao.sync_trocar_loja_pergunta" << "5" << "" << "" << "PT" << true;
}

void TstConfigLoja::importar()
{
    QFETCH(QByteArray, ficheiro);
    QFETCH(QString, lojaAtual);
    QFETCH(QString, preparar);
    QFETCH(int, docsServidor);
    QFETCH(bool, sim);
    QFETCH(QString, primeira);
    QFETCH(bool, dadosMantidos);
    // Holds the shop's database, its client and the fake back office. It is declared before the
    // widget, which uses all of them and so has to be destroyed first.
    LojaCentral loja;
    QVERIFY(loja.valida());
    BdTeste &t = loja.bd();
    // The import is open to a super user only, so the operator set below needs this mark.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user) VALUES (21, 'Sá', '864211', 1, 1, 1)"));
    QVERIFY(t.exec("INSERT INTO familias (nome) VALUES ('Bebidas')"));
    QVERIFY(t.db().configSet("sync_servidor_url", loja.central().url()));
    QVERIFY(t.db().configSet("sync_api_key", "chave-antiga-55555"));
    QVERIFY(t.db().configSet("sync_loja_id", lojaAtual));
    // Emptied, so a tax number found after the import can only have come from the file.
    QVERIFY(t.db().configSet("loja_nif", ""));
    QVERIFY(t.db().configSet("fiscal_modulo", "PT"));
    if (!preparar.isEmpty())
        QVERIFY(t.exec(preparar));
    // The settings were written straight to the database, so the client has to load them to know
    // the old store.
    loja.cliente().carregarConfigDaBd();
    // The number of documents in this answer chooses between the question for an empty store and
    // the one for a store with data.
    loja.central().rota("/api/sync/ping.php",
                        RespostaCentral::json(QStringLiteral(R"({"ok":true,"loja":"Loja Sete","docs_no_servidor":%1})")
                                                  .arg(docsServidor)
                                                  .toUtf8()));
    // Counted after the row's own SQL, so a document it adds is part of the state to be kept.
    const QString antes = contagens(t);
    QTemporaryDir dir;
    const QString caminho = dir.filePath("loja.json");
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The fake's address is known only at run time, so it is filled in here. Files without the
    // marker are written unchanged, as arg() needs a marker to replace.
    f.write(ficheiro.contains("%1") ? QString::fromUtf8(ficheiro).arg(loja.central().url()).toUtf8() : ficheiro);
    f.close();

    GestaoWidget g(&t.db());
    g.definirWebSync(&loja.cliente());
    g.definirOperador(21);
    QSignalSpy nome(&g, &GestaoWidget::nomeLojaAtualizado);
    // The path goes into the name field of Qt's own dialog. The cast is needed because accept() is
    // protected in QFileDialog but public in QDialog.
    QuandoModal<QFileDialog> escolha("escolherFicheiro", [&caminho](QFileDialog *d) {
        d->findChild<QLineEdit *>("fileNameEdit")->setText(caminho);
        static_cast<QDialog *>(d)->accept();
    });
    QStringList textos;
    QuandoModal<QMessageBox> caixas(
        [&](QMessageBox *m) {
            textos << m->text();
            QAbstractButton *b = nullptr;
            // The question about restoring is tested first and answered no in all rows; the row's
            // "sim" is meant for the switch question alone. A box without a yes button has its
            // first button pressed.
            if (m->text().startsWith(I18n::t("gestao.sync_restaurar_pergunta", {{"loja", "Loja Sete"}})))
                b = botaoComTexto(I18n::t("app.nao"))(m);
            else if (botaoComTexto(I18n::t("app.sim"))(m))
                b = botaoComTexto(I18n::t(sim ? "app.sim" : "app.nao"))(m);
            (b ? b : m->buttons().value(0))->click();
        },
        QuandoModal<QMessageBox>::Sempre);
    // Lets the row with the unsafe address show that not one request was sent after the click.
    const int pedidosAntes = int(loja.central().pedidos.size());
    g.findChild<QPushButton *>("botaoImportarConfig")->click();
    QCOMPARE(escolha.vistos, 1);
    QVERIFY(!textos.isEmpty());
    // The texts use different placeholders, so all the values are given at once. Only the first 20
    // characters are compared.
    const QString esperado = I18n::t(primeira, {{"anterior", "5"}, {"nova", "Loja Sete"}, {"loja", "Loja Sete"},
                                                {"id", "7"}, {"url", loja.central().url()}});
    QVERIFY2(textos.first().startsWith(esperado.left(20)), qPrintable(textos.join(" | ")));
    QTEST(config(t, "sync_loja_id"), "lojaDepois");
    QTEST(config(t, "sync_posto"), "postoDepois");
    QTEST(config(t, "loja_nif"), "nifDepois");
    QTEST(config(t, "fiscal_modulo"), "moduloDepois");
    // The column tells whether the counts should match: true for data kept, false for a wipe.
    QCOMPARE(contagens(t) == antes, dadosMantidos);
    // True only where the import really changed the store. Rows that start on store 7 also end
    // there, but nothing was switched.
    const bool aplicado = config(t, "sync_loja_id") == QLatin1String("7") && lojaAtual != QLatin1String("7");
    if (config(t, "sync_loja_id") == QLatin1String("7")) {
        // Reset by the import, then set by the check when the store has nothing on the server.
        QCOMPARE(config(t, "sync_historico_verificado"), docsServidor == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(config(t, "sync_api_key"), QStringLiteral("chave-da-loja-91"));
        QCOMPARE(config(t, "loja_nome"), QStringLiteral("Loja Sete"));
        QVERIFY(nome.count() >= 1);
        // The running client must follow the database to the new store, without a restart.
        QCOMPARE(loja.cliente().lojaId(), 7);
    } else {
        // Nothing changed, the client points at the stored store again.
        QCOMPARE(config(t, "sync_api_key"), QStringLiteral("chave-antiga-55555"));
        QCOMPARE(loja.cliente().lojaId(), lojaAtual.toInt());
    }
    if (primeira == QLatin1String("sync.erro_endereco_inseguro"))
        QCOMPARE(int(loja.central().pedidos.size()), pedidosAntes);
    // A switch to an empty store sends the local profile and layout there.
    if (aplicado && docsServidor == 0 && lojaAtual == QLatin1String("5")) {
        QStringList caminhos;
        for (const PedidoCentral &p : std::as_const(loja.central().pedidos))
            caminhos << QString::fromLatin1(p.caminho);
        // One request with "perfil" or "zona" in its path is enough; the test does not fix which
        // comes or in what order.
        QVERIFY2(caminhos.filter("perfil").size() + caminhos.filter("zona").size() >= 1, qPrintable(caminhos.join(',')));
    }
    // A switch that wipes made its safety copy first.
    if (!dadosMantidos || preparar.contains("nao_apagar"))
        QCOMPARE(QDir(t.pasta()).entryList({"loja.sqlite.bak_*"}, QDir::Files).size(), 1);
}

void TstConfigLoja::soSuperUser()
{
    BdTeste t;
    // The same kind of operator as in importar(), but without the super user mark.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user) VALUES (20, 'Zé', '864200', 1, 1, 0)"));
    GestaoWidget g(&t.db());
    g.definirOperador(20);
    QVERIFY(!g.findChild<QPushButton *>("botaoImportarConfig")->isEnabled());
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    // Called directly, past the disabled button, because the method has to refuse by itself as
    // well. Only message boxes have a handler here, so the refusal must come before the file
    // dialog opens.
    g.importarConfigLoja();
    QCOMPARE(caixas.textos, QStringList{I18n::t("gestao.config_util_super_admin_aviso")});
}

QTEST_MAIN(TstConfigLoja)
#include "tst_configloja.moc"
