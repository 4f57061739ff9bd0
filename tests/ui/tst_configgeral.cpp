/*
 * Drives the general settings page inside a GestaoWidget over a real test database, alone or as a
 * terminal paired with a serving station. A test prepares the stored settings, calls
 * atualizarConfigGeral() to load the page, edits widgets found by object name, clicks the save
 * button, and then reads the database, the language and the message boxes. Boxes open modally
 * inside the click, so their handler must be in place before it. The language and the fiscal
 * module are held for the whole process, so one test's save could leak into the next unless they
 * are set again.
 */
#include "RedeTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/gestao/GestaoWidget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// The general settings page: the locks of the station's role, and a save
// that stores all of it or nothing.
class TstConfigGeral : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void bloqueios_data();
    void bloqueios();
    void guardar();
    void moduloRecusadoGuardaResto_data();
    void moduloRecusadoGuardaResto();
    void terminalGuardaSoIdiomaEModo();
    void falhaNoDecimoCampoNaoDeixaNada();
};

namespace {

// The object name is the prefix "campoLoja_" plus the key without its "loja_" part, so "nome"
// finds the field stored as loja_nome. An unknown key gives null, and the callers use the result
// without a check.
QLineEdit *campo(GestaoWidget &g, const char *chave)
{
    return g.findChild<QLineEdit *>(QStringLiteral("campoLoja_") + QLatin1String(chave));
}

// A missing row and an empty value both come back as "". The key is pasted into the SQL text, so
// it must hold no quote.
QString config(BdTeste &t, const QString &chave)
{
    return t.valor(QStringLiteral("SELECT valor FROM config WHERE chave = '%1'").arg(chave)).toString();
}

// A snapshot of the whole table as "key=value" lines. Sorting by key makes two snapshots
// comparable whatever order the rows were written in, and IFNULL keeps a NULL value from turning
// its whole line into NULL.
QStringList tabelaConfig(BdTeste &t)
{
    QStringList r;
    QSqlQuery q(t.db().ligacao());
    if (q.exec(QStringLiteral("SELECT chave || '=' || IFNULL(valor, '') FROM config ORDER BY chave")))
        while (q.next())
            r << q.value(0).toString();
    return r;
}

// Puts one document in the shop. A single row is enough to lock the fiscal module, which is what
// the tests use it for.
bool documento(BdTeste &t)
{
    return t.exec("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, doc_serie, doc_type, tot_valor) "
                  "VALUES (1, 1, 1, '2026-05-15', '10:00:00', 'S', 'FS', 5)");
}

} // namespace

void TstConfigGeral::initTestCase()
{
    // The tests open and close windows one after another. Without this, closing the last one would
    // ask the application to quit in the middle of the run.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TstConfigGeral::init()
{
    // Runs before each test and each data row. The saves here change the language for the whole
    // process, and the expected texts are looked up in whatever language is current.
    I18n::carregarIdioma(nullptr);
}

void TstConfigGeral::bloqueios_data()
{
    QTest::addColumn<QString>("situacao");
    QTest::addColumn<bool>("soLeitura");
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<bool>("moduloAtivo");
    QTest::addColumn<QString>("avisoModulo");
    QTest::addColumn<QString>("cor");
    // On a terminal both locks hold: the company fields are read-only and the module cannot be
    // chosen.
    QTest::newRow("terminal") << "terminal" << true << "gestao.config_geral_terminal_aviso" << false
                              << "gestao.config_geral_fiscal_terminal" << COR_VERMELHO_CLARO;
    // A document locks the module alone; the company fields stay editable and keep the ordinary
    // notice.
    QTest::newRow("documentos") << "documentos" << false << "gestao.config_geral_sync_aviso" << false
                                << "gestao.config_geral_fiscal_bloqueado" << COR_VERMELHO_CLARO;
    // With no document and no server both parts are open, and the module notice turns from red to
    // amber.
    QTest::newRow("nenhum") << "nenhum" << false << "gestao.config_geral_sync_aviso" << true
                            << "gestao.config_geral_fiscal_aviso" << COR_AMBAR_ESCURO;
}

void TstConfigGeral::bloqueios()
{
    QFETCH(QString, situacao);
    QFETCH(bool, soLeitura);
    QFETCH(QString, aviso);
    QFETCH(bool, moduloAtivo);
    QFETCH(QString, avisoModulo);
    QFETCH(QString, cor);
    // One of the two is filled, depending on the row. They are declared before the widget because
    // it works on their database: locals are destroyed in reverse order, so the widget goes first.
    std::unique_ptr<ParRede> par;
    std::unique_ptr<BdTeste> so;
    DatabaseManager *db = nullptr;
    if (situacao == QLatin1String("terminal")) {
        par = std::make_unique<ParRede>();
        QVERIFY(par->valido());
        // The serving station's profile shows on the terminal.
        QVERIFY(par->servidor.correr([](BdTeste &s) { return s.db().configSet("loja_nome", "Loja do Servidor"); }));
        db = &par->terminal.db();
    } else {
        so = std::make_unique<BdTeste>();
        if (situacao == QLatin1String("documentos"))
            QVERIFY(documento(*so));
        db = &so->db();
    }
    GestaoWidget g(db);
    QSignalSpy nome(&g, &GestaoWidget::nomeLojaAtualizado);
    g.resize(1366, 700);
    // The mouse press further down is sent to a field in a real window, so the window has to be on
    // screen first.
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.atualizarConfigGeral();
    if (soLeitura)
        QCOMPARE(campo(g, "nome")->text(), QStringLiteral("Loja do Servidor"));
    // Walks all the company fields by name prefix, so a field added later under the same prefix is
    // held to the lock too. NoFocus matters besides read-only: it keeps a locked field from taking
    // the focus on a press or a Tab.
    for (QLineEdit *c : g.findChildren<QLineEdit *>(QRegularExpression("^campoLoja_"))) {
        QCOMPARE(c->isReadOnly(), soLeitura);
        QCOMPARE(c->focusPolicy(), soLeitura ? Qt::NoFocus : Qt::StrongFocus);
    }
    // A press on a company field: the keypad only where the field is editable.
    QuandoModal<QDialog> teclado([](QDialog *d) { d->reject(); }, QuandoModal<QDialog>::Sempre);
    // The keypad is modal, so the handler rejects it; otherwise the click would not return. The
    // count then tells the cases apart: 0 dialogs on a locked field, 1 on an editable one.
    QTest::mouseClick(campo(g, "morada"), Qt::LeftButton);
    QCOMPARE(teclado.vistos, soLeitura ? 0 : 1);

    auto *avisoEmpresa = g.findChild<QLabel *>("avisoEmpresa");
    QCOMPARE(avisoEmpresa->text(), I18n::t(aviso));
    // The label carries its text key as a property. It has to change together with the text, or a
    // later re-translation could bring back the notice of another role.
    QCOMPARE(avisoEmpresa->property("i18nKey").toString(), aviso);
    QCOMPARE(g.findChild<QComboBox *>("comboModuloFiscal")->isEnabled(), moduloAtivo);
    auto *lm = g.findChild<QLabel *>("avisoModuloFiscal");
    QCOMPARE(lm->text(), I18n::t(avisoModulo));
    // Looks for the exact text "color: " with one space before the colour, so the page's style
    // sheet has to keep that spelling.
    QVERIFY2(lm->styleSheet().contains("color: " + cor), qPrintable(lm->styleSheet()));
    // The notice follows the role after a re-translation too.
    g.retraduzir();
    QCOMPARE(avisoEmpresa->text(), I18n::t(aviso));
    // These two stay open in all three situations, because a terminal may still store its language
    // and sales mode.
    QCOMPARE(g.findChild<QComboBox *>("comboModoVenda")->isEnabled(), true);
    QCOMPARE(g.findChild<QComboBox *>("comboIdioma")->isEnabled(), true);
}

void TstConfigGeral::guardar()
{
    BdTeste t;
    QVERIFY(t.db().configSet("idioma", "xx"));
    // The module is left as stored, so the save has no change to ask about and the success box is
    // the only one expected.
    QVERIFY(t.db().configSet("fiscal_modulo", "PT"));
    GestaoWidget g(&t.db());
    QSignalSpy nome(&g, &GestaoWidget::nomeLojaAtualizado);
    g.atualizarConfigGeral();
    // An unknown stored language shows the first item, English.
    QCOMPARE(g.findChild<QComboBox *>("comboIdioma")->currentText(), QStringLiteral("English"));
    // The spaces at both ends must go while the one inside stays: "  Café Central  " is stored as
    // "Café Central", and the field shows the trimmed text after the save.
    campo(g, "nome")->setText("  Café Central  ");
    campo(g, "pais")->setText(" Portugal ");
    // Counted instead of taken as zero, so the check holds whatever rows a new database starts
    // with.
    const QVariant antes = t.valor("SELECT COUNT(*) FROM postos_config");
    CaixasVistas caixas;
    {
        // The block limits the handler to this one save. The second save below installs its own,
        // while both add to the same list of boxes.
        QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
        g.findChild<QPushButton *>("botaoGuardarGeral")->click();
    }
    QCOMPARE(caixas.textos, QStringList{I18n::t("gestao.config_geral_guardar_ok")});
    QCOMPARE(config(t, "loja_nome"), QStringLiteral("Café Central"));
    QCOMPARE(config(t, "loja_pais"), QStringLiteral("Portugal"));
    QCOMPARE(campo(g, "nome")->text(), QStringLiteral("Café Central"));
    // The save stores the item shown, so the unknown "xx" is replaced by "en", and the language in
    // use changes with it.
    QCOMPARE(config(t, "idioma"), QStringLiteral("en"));
    QCOMPARE(I18n::linguaAtual(), QStringLiteral("en"));
    // One save gives one signal, and it carries the trimmed name, not the text as typed.
    QCOMPARE(nome.count(), 1);
    QCOMPARE(nome.at(0).at(0).toString(), QStringLiteral("Café Central"));
    // The sales mode was not touched: nothing written for the station.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM postos_config"), antes);

    // A changed mode is stored for this station.
    auto *modo = g.findChild<QComboBox *>("comboModoVenda");
    // Found by the stored value and not by the label, since labels follow the language and the
    // first save has just switched it to English.
    modo->setCurrentIndex(modo->findData("retalho"));
    {
        QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
        g.findChild<QPushButton *>("botaoGuardarGeral")->click();
    }
    QCOMPARE(t.db().modoVenda(), QStringLiteral("retalho"));
    QVERIFY(t.valor("SELECT COUNT(*) FROM postos_config").toInt() > antes.toInt());
}

void TstConfigGeral::moduloRecusadoGuardaResto_data()
{
    QTest::addColumn<bool>("sim");
    QTest::addColumn<bool>("documentoDurante");
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QStringList>("caixas");
    const QString ok = "gestao.config_geral_guardar_ok";
    // Saying yes stores the new module. In all three rows the list of boxes ends with the success
    // text, because a module that is not changed does not stop the rest of the save.
    QTest::newRow("sim") << true << false << "MZ" << QStringList{"gestao.config_geral_fiscal_confirmar", ok};
    // Saying no keeps PT without a further warning.
    QTest::newRow("nao") << false << false << "PT" << QStringList{"gestao.config_geral_fiscal_confirmar", ok};
    // The answer is yes, but a document appears while the question is open. The module then stays
    // PT and a blocked notice comes between the question and the success box.
    QTest::newRow("documento durante a pergunta")
        << true << true << "PT"
        << QStringList{"gestao.config_geral_fiscal_confirmar", "gestao.config_geral_fiscal_bloqueado", ok};
}

void TstConfigGeral::moduloRecusadoGuardaResto()
{
    QFETCH(bool, sim);
    QFETCH(bool, documentoDurante);
    QFETCH(QString, modulo);
    QFETCH(QStringList, caixas);
    BdTeste t;
    GestaoWidget g(&t.db());
    g.atualizarConfigGeral();
    auto *combo = g.findChild<QComboBox *>("comboModuloFiscal");
    QVERIFY(combo->isEnabled());
    combo->setCurrentIndex(combo->findData("MZ"));
    campo(g, "slogan")->setText("Sempre aberto");
    // The boxes as text keys, in the order they open. Comparing the list with the row checks both
    // which boxes came and their order.
    QStringList chaves;
    QuandoModal<QMessageBox> quando(
        [&](QMessageBox *m) {
            const QString texto = m->text();
            for (const QString &c : {QStringLiteral("gestao.config_geral_fiscal_bloqueado"),
                                     QStringLiteral("gestao.config_geral_guardar_ok")})
                if (texto == I18n::t(c))
                    chaves << c;
            // The question has the module names filled in, so it is recognised by its first ten
            // characters; the two other texts are compared whole. The names are checked just
            // below.
            if (texto.startsWith(I18n::t("gestao.config_geral_fiscal_confirmar").left(10))) {
                chaves << QStringLiteral("gestao.config_geral_fiscal_confirmar");
                QVERIFY(texto.contains(QStringLiteral("🇵🇹 Portugal")) && texto.contains(QStringLiteral("Moçambique")));
                // The module list was enabled when the page loaded, so this document can only be
                // noticed if the save looks again after the answer.
                if (documentoDurante)
                    QVERIFY(documento(t));
                botaoComTexto(I18n::t(sim ? "app.sim" : "app.nao"))(m)->click();
                return;
            }
            (m->defaultButton() ? m->defaultButton() : m->buttons().value(0))->click();
        },
        QuandoModal<QMessageBox>::Sempre);
    g.findChild<QPushButton *>("botaoGuardarGeral")->click();
    QCOMPARE(chaves, caixas);
    QCOMPARE(config(t, "fiscal_modulo"), modulo);
    // The module in memory must agree with the stored one, also where the change was refused.
    QCOMPARE(AppFiscal::modulo(), modulo);
    QCOMPARE(config(t, "loja_slogan"), QStringLiteral("Sempre aberto"));
    // AppFiscal keeps the module for the whole process and the "sim" row leaves MZ there. Storing
    // PT and loading it again lets the next row start from the same module.
    QVERIFY(t.db().configSet("fiscal_modulo", "PT"));
    AppFiscal::carregar(&t.db());
}

void TstConfigGeral::terminalGuardaSoIdiomaEModo()
{
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &s) { return s.db().configSet("loja_nome", "Loja do Servidor"); }));
    GestaoWidget g(&par.terminal.db());
    g.atualizarConfigGeral();
    QCOMPARE(campo(g, "nome")->text(), QStringLiteral("Loja do Servidor"));
    // Typed by a program: still not stored from a terminal.
    campo(g, "nif")->setText("999999990");
    // Read-only stops the keyboard but not setText(), so the field now differs from the stored
    // number and the save has something to leave out.
    const QString nifAntes = config(par.terminal, "loja_nif");
    g.findChild<QComboBox *>("comboIdioma")->setCurrentIndex(g.findChild<QComboBox *>("comboIdioma")->findData("nl"));
    auto *modo = g.findChild<QComboBox *>("comboModoVenda");
    modo->setCurrentIndex(modo->findData("retalho"));
    CaixasVistas caixas;
    {
        QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
        g.findChild<QPushButton *>("botaoGuardarGeral")->click();
    }
    QCOMPARE(caixas.textos, QStringList{I18n::t("gestao.config_geral_guardar_ok")});
    QCOMPARE(config(par.terminal, "loja_nif"), nifAntes);
    QCOMPARE(config(par.terminal, "loja_nome"), QStringLiteral("Loja do Servidor"));
    QCOMPARE(config(par.terminal, "idioma"), QStringLiteral("nl"));
    QCOMPARE(par.terminal.db().modoVenda(), QStringLiteral("retalho"));
    // The serving station keeps this station's mode.
    const int posto = par.terminal.db().postoAtual();
    // The mode is kept per station, so the row is looked up by this terminal's number. The number
    // is read on the terminal beforehand and copied into the function that runs on the serving
    // side.
    QCOMPARE(par.servidor.correr([posto](BdTeste &s) {
                 return s.valor(QStringLiteral("SELECT valor FROM postos_config WHERE posto = %1 AND chave = 'modo_venda'")
                                    .arg(posto))
                     .toString();
             }),
             QStringLiteral("retalho"));
}

void TstConfigGeral::falhaNoDecimoCampoNaoDeixaNada()
{
    BdTeste t;
    GestaoWidget g(&t.db());
    QSignalSpy nome(&g, &GestaoWidget::nomeLojaAtualizado);
    g.atualizarConfigGeral();
    // Taken after the page has loaded and before any edit, so whatever differs at the end was
    // written by the save.
    const QStringList antes = tabelaConfig(t);
    const QString lingua = I18n::linguaAtual();
    // A trigger answers to one kind of write, and the save may insert or update the row, so both
    // are blocked. The marker %1 is replaced in both places: for "INSERT" it reads
    // "falha_cp_INSERT BEFORE INSERT".
    for (const char *quando : {"INSERT", "UPDATE"})
        QVERIFY(t.exec(QStringLiteral("CREATE TRIGGER falha_cp_%1 BEFORE %1 ON config WHEN NEW.chave = 'loja_cp' "
                                      "BEGIN SELECT RAISE(ABORT, 'codigo postal recusado'); END")
                           .arg(QLatin1String(quando))));
    // Another field, the language and the mode are changed along with the refused postal code, so
    // a save that stopped halfway would show in one of them.
    campo(g, "nome")->setText("Outro nome");
    campo(g, "cp")->setText("1000-001");
    g.findChild<QComboBox *>("comboIdioma")->setCurrentIndex(g.findChild<QComboBox *>("comboIdioma")->findData("en"));
    auto *modo = g.findChild<QComboBox *>("comboModoVenda");
    modo->setCurrentIndex(modo->findData("retalho"));
    CaixasVistas caixas;
    {
        QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
        g.findChild<QPushButton *>("botaoGuardarGeral")->click();
    }
    // A single box, with the database's own message in it: no success text follows the failure.
    QCOMPARE(caixas.textos.size(), 1);
    QVERIFY2(caixas.textos.at(0).contains("codigo postal recusado"), qPrintable(caixas.textos.at(0)));
    QVERIFY(t.exec("DROP TRIGGER falha_cp_INSERT") && t.exec("DROP TRIGGER falha_cp_UPDATE"));
    QCOMPARE(tabelaConfig(t), antes);
    // The mode is stored outside the config table, so the snapshot does not cover it and it is
    // checked by itself. The language in use and the name signal likewise must not run ahead of a
    // save that failed.
    QCOMPARE(t.db().modoVenda(), QStringLiteral("restauracao"));
    QCOMPARE(I18n::linguaAtual(), lingua);
    QCOMPARE(nome.count(), 0);
}

// The class is declared in a .cpp file, so the generated moc code has to be included here, after
// the class, for its slots to be found.
QTEST_MAIN(TstConfigGeral)
#include "tst_configgeral.moc"
