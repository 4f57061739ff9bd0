// The interface page and the purchases and stock page of the configuration
// hub, on a real shop file: what they show of stored settings, what a change
// stores, and what a failed write leaves.
#include "TestSupport.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/gestao/PaginaConfigComprasStock.h"
#include "ui/gestao/PaginaConfigInterface.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QtTest>

namespace {

// Gives the text in the language current at the call. Expected texts built in a _data function are
// therefore fixed before its rows run.
QString t(const char *chave)
{
    return I18n::t(QLatin1String(chave));
}

// A setting's stored value, or "<absent>".
QString guardado(BdTeste &b, const QString &chave)
{
    // An absent row gives an invalid value, while a stored empty text is valid and comes back as
    // "". The tests need the difference: some store "" on purpose, others expect no row at all.
    const QVariant v = b.valor(QStringLiteral("SELECT valor FROM config WHERE chave = '%1'").arg(chave));
    return v.isValid() ? v.toString() : QStringLiteral("<absent>");
}

// Writes to the setting fail (insert and update).
bool recusarEscrita(BdTeste &b, const QString &chave)
{
    // Two triggers, because SQLite ties a trigger to one kind of write and a setting may be
    // inserted or updated. Their names are fixed, so a second call on the same database fails and
    // returns false. The word "recusado" is what the page's warning is expected to show.
    return b.exec(QStringLiteral("CREATE TRIGGER recusa_i BEFORE INSERT ON config WHEN NEW.chave = '%1' "
                                 "BEGIN SELECT RAISE(ABORT, 'recusado'); END")
                      .arg(chave))
        && b.exec(QStringLiteral("CREATE TRIGGER recusa_u BEFORE UPDATE ON config WHEN NEW.chave = '%1' "
                                 "BEGIN SELECT RAISE(ABORT, 'recusado'); END")
                      .arg(chave));
}

} // namespace

// Each test opens its own shop file and stores its settings before building the page, because the
// page reads them while it is being built. Nothing resets the language between tests, so a test
// that changes it must put it back itself.
class TstConfigInterface : public QObject {
    Q_OBJECT
private slots:
    void valoresPorDefeito();
    void leituraDasCaixas_data();
    void leituraDasCaixas();
    void tempoPressao_data();
    void tempoPressao();
    void textosDosTempos();
    void caixaGravaNaHora();
    void escritaFalhadaVoltaAtras();
    void segurancaMarcaUtilizadores();
    void segurancaFalhadaNaoGravaNada();
    void matricula_data();
    void matricula();
    void resumoAutovenda();
    void temporizadorNaoMexeEnquantoEscreve();
    void retraduz();
    void desvioStock_data();
    void desvioStock();
    void desvioStockGravaUmaVez();
    void desvioStockFalhadoVoltaAtras();
};

void TstConfigInterface::valoresPorDefeito()
{
    BdTeste b;
    QVERIFY(b.valido());
    // A new shop file may come with settings of its own. Emptying the table shows the true
    // defaults and makes the count of zero at the end meaningful.
    QVERIFY(b.exec("DELETE FROM config"));
    PaginaConfigInterface p(&b.db());
    PaginaConfigComprasStock cs(&b.db());
    // The state of each box when its setting is missing. Half start on and half off, so a missing
    // row cannot simply be read as "off".
    const QList<QPair<const char *, bool>> esperado{
        {"chkPressaoLonga", true},      {"chkUsaScanner", true},      {"chkTalaoFechoArtigos", true},
        {"chkTalaoFechoAnulacoes", true}, {"chkLoginOperador", false}, {"chkSegurancaReforcada", false},
        {"chkAutovendaAtivo", false},   {"chkBloqSemGt", false},      {"chkBloqStock", false},
        {"chkComprasPagCaixa", true}};
    for (const auto &[nome, marcada] : esperado) {
        auto *c = p.findChild<QCheckBox *>(QLatin1String(nome));
        // Passing the name as the message tells which box of the list failed.
        QVERIFY2(c, nome);
        QVERIFY2(c->isChecked() == marcada, nome);
    }
    auto *combo = p.findChild<QComboBox *>(QStringLiteral("comboTempoPressao"));
    // The default press is 2000 ms, and the list is enabled because the long press itself is on by
    // default.
    QCOMPARE(combo->currentData().toInt(), 2000);
    QVERIFY(combo->isEnabled());
    QVERIFY(p.findChild<QLineEdit *>(QStringLiteral("campoMatricula"))->text().isEmpty());
    // The plate can be typed only while van sales are on, and they are off by default.
    QVERIFY(!p.findChild<QLineEdit *>(QStringLiteral("campoMatricula"))->isEnabled());
    QCOMPARE(p.findChild<QLabel *>(QStringLiteral("estadoMatricula"))->text(), t("gestao.config_interface_av_inativo"));
    QVERIFY(cs.opcao(QStringLiteral("papel"))->isChecked());
    // Building wrote nothing.
    QCOMPARE(b.valor("SELECT COUNT(*) FROM config").toInt(), 0);
}

void TstConfigInterface::leituraDasCaixas_data()
{
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("caixa");
    QTest::addColumn<bool>("marcada");
    // Boxes that start on go off only for "0": an empty text and "no" both leave them on.
    QTest::newRow("pressao vazio liga") << "ui_pressao_longa_ativo" << "" << "chkPressaoLonga" << true;
    QTest::newRow("pressao no liga") << "ui_pressao_longa_ativo" << "no" << "chkPressaoLonga" << true;
    QTest::newRow("pressao 0 desliga") << "ui_pressao_longa_ativo" << "0" << "chkPressaoLonga" << false;
    // Spaces around the value are ignored, so " 0 " counts as "0".
    QTest::newRow("scanner ' 0 ' desliga") << "ui_usa_scanner" << " 0 " << "chkUsaScanner" << false;
    QTest::newRow("login com espacos") << "login_modo" << " operador " << "chkLoginOperador" << true;
    // Capitals do count: "OPERADOR" is not the word "operador", so the box stays off.
    QTest::newRow("login maiusculas") << "login_modo" << "OPERADOR" << "chkLoginOperador" << false;
    QTest::newRow("seguranca 1") << "seguranca_reforcada" << " 1" << "chkSegurancaReforcada" << true;
    // Boxes that start off need their exact value. "sim" is not "1", so van sales stay off.
    QTest::newRow("autovenda so com 1") << "autovenda_ativo" << "sim" << "chkAutovendaAtivo" << false;
    QTest::newRow("compras caixa 0") << "compras_pag_caixa" << "0" << "chkComprasPagCaixa" << false;
}

void TstConfigInterface::leituraDasCaixas()
{
    QFETCH(QString, chave);
    QFETCH(QString, valor);
    QFETCH(QString, caixa);
    QFETCH(bool, marcada);
    BdTeste b;
    QVERIFY(b.db().configSet(chave, valor));
    PaginaConfigInterface p(&b.db());
    QCOMPARE(p.findChild<QCheckBox *>(caixa)->isChecked(), marcada);
    // The list of times follows the long press box from the start, not only after a click.
    if (caixa == QLatin1String("chkPressaoLonga"))
        QCOMPARE(p.findChild<QComboBox *>(QStringLiteral("comboTempoPressao"))->isEnabled(), marcada);
    // Reading must not tidy up what is stored: " 0 " is still " 0 " with its spaces after the page
    // has been built.
    QCOMPARE(guardado(b, chave), valor);
}

void TstConfigInterface::tempoPressao_data()
{
    QTest::addColumn<QString>("valor");
    QTest::addColumn<int>("mostrado");
    QTest::newRow("entrada") << "1500" << 1500;
    // 2500 is a valid number but not one of the choices, so the page falls back to 2000, just as
    // it does for text that is not a number.
    QTest::newRow("fora da lista") << "2500" << 2000;
    QTest::newRow("letras") << "abc" << 2000;
}

void TstConfigInterface::tempoPressao()
{
    QFETCH(QString, valor);
    QFETCH(int, mostrado);
    BdTeste b;
    QVERIFY(b.db().configSet("ui_pressao_longa_ms", valor));
    PaginaConfigInterface p(&b.db());
    auto *combo = p.findChild<QComboBox *>(QStringLiteral("comboTempoPressao"));
    QCOMPARE(combo->currentData().toInt(), mostrado);
    // The fallback is only shown. The stored "2500" or "abc" stays until the user chooses a time.
    QCOMPARE(guardado(b, "ui_pressao_longa_ms"), valor);
    // Choosing 0,5 s stores "500".
    combo->setCurrentIndex(0);
    // Qt sends activated() for a choice by the user and not for setCurrentIndex(), so the test
    // sends it by hand to set off the write.
    emit combo->activated(0);
    QCOMPARE(combo->currentData().toInt(), 500);
    QCOMPARE(guardado(b, "ui_pressao_longa_ms"), QStringLiteral("500"));
}

void TstConfigInterface::textosDosTempos()
{
    QStringList textos;
    // Whole seconds show no decimals and halves use a comma: 1000 gives "1 s" and 1500 gives "1,5
    // s". The order matters as well, since the test above takes index 0 to be 500 ms.
    for (int ms : temposPressaoLonga())
        textos << textoTempoPressao(ms);
    QCOMPARE(textos, QStringList({"0,5 s", "1 s", "1,5 s", "2 s", "3 s", "4 s", "5 s"}));
}

void TstConfigInterface::caixaGravaNaHora()
{
    BdTeste b;
    {
        // The block destroys this page before the next one is built, so the second page can know
        // the changes only from the database.
        PaginaConfigInterface p(&b.db());
        auto *c = p.findChild<QCheckBox *>(QStringLiteral("chkUsaScanner"));
        c->click();
        QCOMPARE(guardado(b, "ui_usa_scanner"), QStringLiteral("0"));
        p.findChild<QCheckBox *>(QStringLiteral("chkLoginOperador"))->click();
        // This box stores the word "operador" and not "1", the same word the reading test expects.
        QCOMPARE(guardado(b, "login_modo"), QStringLiteral("operador"));
        p.findChild<QCheckBox *>(QStringLiteral("chkPressaoLonga"))->click();
        // Turning the long press off locks the list of times at once, without building the page
        // again.
        QVERIFY(!p.findChild<QComboBox *>(QStringLiteral("comboTempoPressao"))->isEnabled());
    }
    // A page built again shows what was left.
    PaginaConfigInterface p(&b.db());
    QVERIFY(!p.findChild<QCheckBox *>(QStringLiteral("chkUsaScanner"))->isChecked());
    QVERIFY(p.findChild<QCheckBox *>(QStringLiteral("chkLoginOperador"))->isChecked());
    QVERIFY(!p.findChild<QCheckBox *>(QStringLiteral("chkPressaoLonga"))->isChecked());
}

void TstConfigInterface::escritaFalhadaVoltaAtras()
{
    BdTeste b;
    // The page still builds normally with these triggers in place, because they stop writes and
    // not reads.
    QVERIFY(recusarEscrita(b, "ui_usa_scanner"));
    PaginaConfigInterface p(&b.db());
    auto *c = p.findChild<QCheckBox *>(QStringLiteral("chkUsaScanner"));
    QString texto;
    // Installed before the click, since the warning opens inside it and would otherwise wait for
    // an answer.
    QuandoModal<QMessageBox> aviso([&](QMessageBox *m) {
        texto = m->text();
        m->accept();
    });
    c->click();
    QCOMPARE(aviso.vistos, 1);
    QVERIFY(texto.contains(QLatin1String("recusado")));
    // The click had already turned the box off, so finding it on again means the page undid it
    // after the failed write.
    QVERIFY(c->isChecked());
    QCOMPARE(guardado(b, "ui_usa_scanner"), QStringLiteral("<absent>"));
}

void TstConfigInterface::segurancaMarcaUtilizadores()
{
    BdTeste b;
    // One user for each case: Ana is active and has a PIN, Rui has a PIN but is inactive, and Sem
    // is active with an empty PIN. Only Ana should be asked to change hers.
    QVERIFY(b.exec("INSERT INTO utilizadores (nome, pin_code, ativo) VALUES ('Ana', '4321', 1), "
                   "('Rui', '8765', 0), ('Sem', '', 1)"));
    // Clears the marks first, so those found later come from the click.
    QVERIFY(b.exec("UPDATE utilizadores SET pin_alterar = 0"));
    PaginaConfigInterface p(&b.db());
    auto *c = p.findChild<QCheckBox *>(QStringLiteral("chkSegurancaReforcada"));
    c->click();
    QCOMPARE(guardado(b, "seguranca_reforcada"), QStringLiteral("1"));
    // Limited to the three names because the shop file may hold other users. The inner query sorts
    // before the names are joined, so the result has a fixed order.
    const QString marcados = QStringLiteral("SELECT group_concat(nome) FROM (SELECT nome FROM utilizadores "
                                            "WHERE pin_alterar = 1 AND nome IN ('Ana','Rui','Sem') ORDER BY nome)");
    QCOMPARE(b.valor(marcados).toString(), QStringLiteral("Ana"));
    // Off clears no mark; on again marks again.
    c->click();
    QCOMPARE(guardado(b, "seguranca_reforcada"), QStringLiteral("0"));
    QCOMPARE(b.valor(marcados).toString(), QStringLiteral("Ana"));
    // Removed by hand, as Ana's mark is still there from the first time; without this the last
    // click would prove nothing.
    QVERIFY(b.exec("UPDATE utilizadores SET pin_alterar = 0"));
    c->click();
    QCOMPARE(b.valor(marcados).toString(), QStringLiteral("Ana"));
}

void TstConfigInterface::segurancaFalhadaNaoGravaNada()
{
    BdTeste b;
    // Must come before the trigger, which would refuse this update as well. With the marks at 0,
    // the click has something to write.
    QVERIFY(b.exec("UPDATE utilizadores SET pin_alterar = 0"));
    // The trigger refuses the marking of users, not the setting itself. It fires per updated row,
    // so the test counts on the shop file already having a user to mark. The setting can then only
    // be missing if both writes succeed or fail together.
    QVERIFY(b.exec("CREATE TRIGGER recusa BEFORE UPDATE OF pin_alterar ON utilizadores "
                   "BEGIN SELECT RAISE(ABORT, 'recusado'); END"));
    PaginaConfigInterface p(&b.db());
    auto *c = p.findChild<QCheckBox *>(QStringLiteral("chkSegurancaReforcada"));
    QuandoModal<QMessageBox> aviso([](QMessageBox *m) { m->accept(); });
    c->click();
    QCOMPARE(aviso.vistos, 1);
    QVERIFY(!c->isChecked());
    // The setting went back with the marking.
    QCOMPARE(guardado(b, "seguranca_reforcada"), QStringLiteral("<absent>"));
}

void TstConfigInterface::matricula_data()
{
    QTest::addColumn<QString>("escrito");
    QTest::addColumn<QString>("noCampo");
    QTest::addColumn<QString>("guardada");
    QTest::addColumn<QString>("estado");
    // Typing "ab12cd" shows "AB12CD", and leaving the field turns it into "AB-12-CD", which is
    // also what is stored.
    QTest::newRow("valida") << "ab12cd" << "AB-12-CD" << "AB-12-CD" << t("gestao.config_interface_av_ok").arg("AB-12-CD");
    // Digits alone are not a plate. The text stays in the field for correction, while the stored
    // "ZZ-99-ZZ" is kept.
    QTest::newRow("so digitos") << "123456" << "123456" << "ZZ-99-ZZ" << t("gestao.config_interface_av_invalida");
    // An empty field is a valid answer: it clears the stored plate, and the state says that one is
    // missing.
    QTest::newRow("vazia") << "" << "" << "" << t("gestao.config_interface_av_falta");
}

void TstConfigInterface::matricula()
{
    QFETCH(QString, escrito);
    QFETCH(QString, noCampo);
    QFETCH(QString, guardada);
    QFETCH(QString, estado);
    BdTeste b;
    QVERIFY(b.db().configSet("autovenda_ativo", "1"));
    QVERIFY(b.db().configSet("autovenda_matricula", "ZZ-99-ZZ"));
    PaginaConfigInterface p(&b.db());
    auto *campo = p.findChild<QLineEdit *>(QStringLiteral("campoMatricula"));
    QVERIFY(campo->isEnabled());
    campo->clear();
    // Sent key by key, as a user types, so the change to capitals is tried on each letter.
    QTest::keyClicks(campo, escrito);
    // Capitals while typing; nothing stored yet.
    QCOMPARE(campo->text(), escrito.toUpper());
    QCOMPARE(guardado(b, "autovenda_matricula"), QStringLiteral("ZZ-99-ZZ"));
    // The window is not shown and no focus moves, so the end of the edit is signalled by hand.
    // This is the step that formats, checks and stores the plate.
    emit campo->editingFinished();
    QCOMPARE(campo->text(), noCampo);
    QCOMPARE(guardado(b, "autovenda_matricula"), guardada);
    QCOMPARE(p.findChild<QLabel *>(QStringLiteral("estadoMatricula"))->text(), estado);
}

void TstConfigInterface::resumoAutovenda()
{
    BdTeste b;
    QVERIFY(b.db().configSet("autovenda_ativo", "1"));
    QVERIFY(b.db().configSet("autovenda_matricula", "AB-12-CD"));
    PaginaConfigInterface p(&b.db());
    // isVisible() is true only when the parents are shown too, so the page has to be on screen for
    // the checks of the summary box.
    p.show();
    auto *resumo = p.findChild<QLabel *>(QStringLiteral("resumoAutovenda"));
    QVERIFY(resumo->isVisible());
    // The summary is written as HTML, so the expected text is escaped in the same way before it is
    // looked for.
    QVERIFY(resumo->text().contains(t("gestao.config_interface_av_armazem_falta").toHtmlEscaped()));
    QVERIFY(resumo->text().contains(t("gestao.config_interface_av_gt_falta").toHtmlEscaped()));
    // A warehouse of the van's plate; its name is text, not markup.
    QVERIFY(b.db().configSet("armazens_rede_json",
                             R"([{"id": 7, "nome": "<b>&Carrinha", "matricula": "AB-12-CD"}])"));
    // The warehouses were written straight to the database, so the page has to be told to read
    // them again.
    p.atualizarAutovenda();
    // The name "<b>&Carrinha" must appear as "&lt;b&gt;&amp;Carrinha"; unescaped, the label would
    // take "<b>" as bold type.
    QVERIFY2(resumo->text().contains(QLatin1String("&lt;b&gt;&amp;Carrinha")), qPrintable(resumo->text()));
    // Van sales off: the box hides.
    p.findChild<QCheckBox *>(QStringLiteral("chkAutovendaAtivo"))->click();
    QVERIFY(!resumo->isVisible());
    // The stock block belongs to van sales, so it is locked together with them.
    QVERIFY(!p.findChild<QCheckBox *>(QStringLiteral("chkBloqStock"))->isEnabled());
}

void TstConfigInterface::temporizadorNaoMexeEnquantoEscreve()
{
    BdTeste b;
    QVERIFY(b.db().configSet("autovenda_ativo", "1"));
    QVERIFY(b.db().configSet("autovenda_matricula", "AB-12-CD"));
    PaginaConfigInterface p(&b.db());
    p.show();
    // A field reports the focus only in the active window, and the test depends on hasFocus().
    QApplication::setActiveWindow(&p);
    QVERIFY(QTest::qWaitForWindowActive(&p));
    auto *campo = p.findChild<QLineEdit *>(QStringLiteral("campoMatricula"));
    auto *resumo = p.findChild<QLabel *>(QStringLiteral("resumoAutovenda"));
    const QString falta = t("gestao.config_interface_av_armazem_falta").toHtmlEscaped();
    QVERIFY(resumo->text().contains(falta));
    // The van's warehouse arrives meanwhile (a pull).
    QVERIFY(b.db().configSet("armazens_rede_json", R"([{"id": 7, "nome": "Carrinha", "matricula": "AB-12-CD"}])"));
    campo->setFocus();
    QTRY_VERIFY(campo->hasFocus());
    // The timer's slot is called directly, so the test need not wait for a real tick. The
    // warehouse is already stored, yet the summary must still say it is missing, because the plate
    // field has the focus.
    p.aoTemporizadorAutovenda();
    QVERIFY(resumo->text().contains(falta));
    // Not typing: the tick refreshes.
    campo->clearFocus();
    QTRY_VERIFY(!campo->hasFocus());
    // Leaving the field ends the edit and may refresh the summary by itself. Emptying the list
    // first brings the missing text back, so its disappearance afterwards is due to the tick
    // alone.
    QVERIFY(b.db().configSet("armazens_rede_json", "[]"));
    p.aoTemporizadorAutovenda();
    QVERIFY(resumo->text().contains(falta));
    QVERIFY(b.db().configSet("armazens_rede_json", R"([{"id": 7, "nome": "Carrinha", "matricula": "AB-12-CD"}])"));
    p.aoTemporizadorAutovenda();
    QVERIFY(!resumo->text().contains(falta));
}

void TstConfigInterface::retraduz()
{
    BdTeste b;
    PaginaConfigInterface p(&b.db());
    PaginaConfigComprasStock cs(&b.db());
    auto *c = p.findChild<QCheckBox *>(QStringLiteral("chkPressaoLonga"));
    // Kept as plain text before the switch, because the label changes when retraduzir() runs.
    const QString pt = c->text();
    I18n::definirIdiomaGlobal(&b.db(), QStringLiteral("en"));
    p.retraduzir();
    cs.retraduzir();
    const QString en = c->text();
    // Put back before the checks: a failed check leaves the test at once, and the tests after it
    // would then run in English.
    I18n::definirIdiomaGlobal(&b.db(), QStringLiteral("pt"));
    QVERIFY(pt != en);
    QCOMPARE(en, I18n::tabelaEn().value(QStringLiteral("gestao.config_interface_pl_ativo")));
}

void TstConfigInterface::desvioStock_data()
{
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("marcada");
    // An empty value counts as not set and shows the default, "papel".
    QTest::newRow("vazio") << "" << "papel";
    QTest::newRow("nunca com espacos") << " nunca " << "nunca";
    // An unknown word marks none of the three. It is not replaced by the default, so the page does
    // not claim a choice that is not stored.
    QTest::newRow("outro") << "talvez" << "";
}

void TstConfigInterface::desvioStock()
{
    QFETCH(QString, valor);
    QFETCH(QString, marcada);
    BdTeste b;
    QVERIFY(b.db().configSet("stock_inv_desvio", valor));
    PaginaConfigComprasStock cs(&b.db());
    // For the row with an empty expected name no option matches, so all three must be unmarked.
    for (const char *v : {"sempre", "papel", "nunca"})
        QCOMPARE(cs.opcao(QLatin1String(v))->isChecked(), marcada == QLatin1String(v));
    // Showing the page leaves the stored text as it was, spaces and unknown words included.
    QCOMPARE(guardado(b, "stock_inv_desvio"), valor);
}

void TstConfigInterface::desvioStockGravaUmaVez()
{
    BdTeste b;
    // With the row gone the page starts on "papel", so the click really moves from one option to
    // another.
    QVERIFY(b.exec("DELETE FROM config WHERE chave = 'stock_inv_desvio'"));
    // A log of the writes, filled by the two triggers below. The config table keeps just the last
    // value and could not show a second write.
    QVERIFY(b.exec("CREATE TABLE escritas (valor TEXT)"));
    QVERIFY(b.exec("CREATE TRIGGER conta_i AFTER INSERT ON config WHEN NEW.chave = 'stock_inv_desvio' "
                   "BEGIN INSERT INTO escritas VALUES (NEW.valor); END"));
    QVERIFY(b.exec("CREATE TRIGGER conta_u AFTER UPDATE ON config WHEN NEW.chave = 'stock_inv_desvio' "
                   "BEGIN INSERT INTO escritas VALUES (NEW.valor); END"));
    PaginaConfigComprasStock cs(&b.db());
    cs.opcao(QStringLiteral("nunca"))->click();
    // Moving between radio buttons turns one off and another on, two changes for one click. A
    // write for both would give a list such as "nunca,nunca" instead of the single "nunca".
    QCOMPARE(b.valor("SELECT group_concat(valor) FROM escritas").toString(), QStringLiteral("nunca"));
}

void TstConfigInterface::desvioStockFalhadoVoltaAtras()
{
    BdTeste b;
    QVERIFY(recusarEscrita(b, "stock_inv_desvio"));
    PaginaConfigComprasStock cs(&b.db());
    QuandoModal<QMessageBox> aviso([](QMessageBox *m) { m->accept(); });
    // The click marks "sempre" before the write is refused. The page then has to mark "papel"
    // again, not merely unmark the new choice, or the group would be left with nothing chosen.
    cs.opcao(QStringLiteral("sempre"))->click();
    QCOMPARE(aviso.vistos, 1);
    QVERIFY(cs.opcao(QStringLiteral("papel"))->isChecked());
    QVERIFY(!cs.opcao(QStringLiteral("sempre"))->isChecked());
}

QTEST_MAIN(TstConfigInterface)
#include "tst_configinterface.moc"
