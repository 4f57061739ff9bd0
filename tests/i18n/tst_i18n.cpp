/*
 * Checks the translation layer: placeholder filling, key lookup, the choice of language from the
 * database, the yes/no and OK/Cancel boxes, and the build stamp text. The current language is
 * state shared by the whole process, so it is reset before each case and every test then sets up
 * what it needs. Tests that need stored settings create a BdTeste and pass its database to the
 * I18n functions. Most tests are table-driven, with one row per rule.
 */
#include "TestSupport.h"
#include "../ui/UiTeste.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "i18n/VersaoCompilacao.h"
#include "ui/i18n/I18nPerguntas.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Qt Test pairs slots by name: a slot ending in _data fills the table, and its partner runs once
// per row. Renaming one of a pair means renaming the other.
class TstI18n : public QObject {
    Q_OBJECT
private slots:
    void init();
    void marcadores_data();
    void marcadores();
    void linguaEChavesEmFalta();
    void idiomaDaLoja_data();
    void idiomaDaLoja();
    void idiomaDoOperador_data();
    void idiomaDoOperador();
    void definirIdiomaGlobal();
    void perguntas_data();
    void perguntas();
    void versaoCompilacao_data();
    void versaoCompilacao();
};

void TstI18n::init()
{
    // Runs before every row, not just every test function. A null database brings the language
    // back to "pt"; without this, the "nl" or "en" set by one test would leak into the next.
    I18n::carregarIdioma(nullptr);
}

void TstI18n::marcadores_data()
{
    QTest::addColumn<QString>("texto"); // a key that is not in the tables is its own text
    QTest::addColumn<QVariantMap>("vars");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("dois pontos entre nomes") << "(:host::porta)" << QVariantMap{{"host", "10.0.0.2"}, {"porta", 8790}}
                                             << "(10.0.0.2:8790)";
    // Inserted values must not be scanned again. Replacing name after name over the whole text
    // could turn this into "x e x".
    QTest::newRow("valor que parece marcador") << ":host e :erro" << QVariantMap{{"host", ":erro"}, {"erro", "x"}}
                                               << ":erro e x";
    // The whole name is matched, so :n must not eat the start of :nome and leave "1ome".
    QTest::newRow("nome mais longo") << ":n e :nome" << QVariantMap{{"n", 1}, {"nome", "Ana"}} << "1 e Ana";
    QTest::newRow("letra colada ao nome") << ":nX" << QVariantMap{{"n", 1}} << ":nX";
    QTest::newRow("valor em falta fica") << ":a :b" << QVariantMap{{"a", "A"}} << "A :b";
    QTest::newRow("sem vars") << ":a" << QVariantMap() << ":a";
    // QSize has no text conversion, so the placeholder becomes empty. A name absent from vars is
    // different: its placeholder stays visible.
    QTest::newRow("valor sem texto") << "[:a]" << QVariantMap{{"a", QVariant::fromValue(QSize(1, 2))}} << "[]";
    QTest::newRow("letra antes") << "P:posto" << QVariantMap{{"posto", 3}} << "P3";
}

void TstI18n::marcadores()
{
    QFETCH(QString, texto);
    QFETCH(QVariantMap, vars);
    QFETCH(QString, esperado);
    QCOMPARE(I18n::t(texto, vars), esperado);
}

void TstI18n::linguaEChavesEmFalta()
{
    QCOMPARE(I18n::linguaAtual(), QStringLiteral("pt"));
    QCOMPARE(I18n::t("app.sim"), QStringLiteral("Sim"));
    // Lookup is exact in case and spaces, and a miss returns the key itself.
    QCOMPARE(I18n::t("app.Sim"), QStringLiteral("app.Sim"));
    QCOMPARE(I18n::t("app.sim "), QStringLiteral("app.sim "));
    QCOMPARE(I18n::t("nao.existe"), QStringLiteral("nao.existe"));
    QCOMPARE(I18n::idiomasDisponiveis().keys(), QStringList({"en", "nl", "pt"}));
    QCOMPARE(I18n::idiomasDisponiveis().value("pt"), QStringLiteral("Português"));
}

void TstI18n::idiomaDaLoja_data()
{
    QTest::addColumn<QString>("idioma"); // null: no row
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<QString>("sim");
    QTest::newRow("sem linha") << QString() << "pt" << "Sim";
    QTest::newRow("en") << "en" << "en" << "Yes";
    QTest::newRow("nl") << "nl" << "nl" << "Ja";
    // Empty but not null, so unlike the first row this one does write the setting.
    QTest::newRow("vazio") << "" << "pt" << "Sim";
    QTest::newRow("branco no fim") << "en " << "pt" << "Sim";
    QTest::newRow("maiusculas") << "EN" << "pt" << "Sim";
    QTest::newRow("outro codigo") << "fr" << "pt" << "Sim";
}

void TstI18n::idiomaDaLoja()
{
    QFETCH(QString, idioma);
    QFETCH(QString, esperado);
    QFETCH(QString, sim);
    BdTeste t;
    if (!idioma.isNull())
        QVERIFY(t.db().configSet("idioma", idioma));
    I18n::carregarIdioma(&t.db());
    QCOMPARE(I18n::linguaAtual(), esperado);
    QCOMPARE(I18n::t("app.sim"), sim);
}

void TstI18n::idiomaDoOperador_data()
{
    QTest::addColumn<QString>("loja");
    QTest::addColumn<QString>("operador"); // null: NULL column; "-" no such operator
    QTest::addColumn<QString>("esperado");
    QTest::newRow("operador en") << "nl" << "en" << "en";
    QTest::newRow("NULL usa a loja") << "nl" << QString() << "nl";
    QTest::newRow("vazio usa a loja") << "nl" << "" << "nl";
    // An unknown code does not fall back to the store's "nl" as NULL and empty do; it goes
    // straight to "pt".
    QTest::newRow("invalido da pt") << "nl" << "fr" << "pt";
    QTest::newRow("operador inexistente") << "en" << "-" << "en";
}

void TstI18n::idiomaDoOperador()
{
    QFETCH(QString, loja);
    QFETCH(QString, operador);
    QFETCH(QString, esperado);
    BdTeste t;
    QVERIFY(t.db().configSet("idioma", loja));
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (50, 'Ana', '123456')"));
    if (operador.isNull())
        QVERIFY(t.exec("UPDATE utilizadores SET idioma = NULL WHERE id = 50"));
    else if (operador != "-")
        QVERIFY(t.exec("UPDATE utilizadores SET idioma = '" + operador + "' WHERE id = 50"));
    // The store language was only written, never loaded, so the "nl" fallback has to be read from
    // the database during this call.
    I18n::aplicarIdiomaUtilizador(&t.db(), operador == "-" ? 999 : 50);
    QCOMPARE(I18n::linguaAtual(), esperado);
    I18n::aplicarIdiomaUtilizador(nullptr, 50); // no database: unchanged
    QCOMPARE(I18n::linguaAtual(), esperado);
}

void TstI18n::definirIdiomaGlobal()
{
    BdTeste t;
    I18n::definirIdiomaGlobal(&t.db(), "nl");
    QCOMPARE(I18n::linguaAtual(), QStringLiteral("nl"));
    QCOMPARE(t.db().configStr("idioma"), QStringLiteral("nl"));
    // Neither an unknown code nor a valid code without a database may change the current language
    // or the stored one.
    I18n::definirIdiomaGlobal(&t.db(), "fr");
    I18n::definirIdiomaGlobal(nullptr, "en");
    QCOMPARE(I18n::linguaAtual(), QStringLiteral("nl"));
    QCOMPARE(t.db().configStr("idioma"), QStringLiteral("nl"));
    QCOMPARE(I18n::t("talao.sem_impressora_defeito"), QStringLiteral("talao.sem_impressora_defeito"));
    QCOMPARE(t.db().tQml("app.nao"), QStringLiteral("Nee"));
    QCOMPARE(t.db().linguaAtualQml(), QStringLiteral("nl"));
}

void TstI18n::perguntas_data()
{
    QTest::addColumn<bool>("okCancelar");
    QTest::addColumn<bool>("padrao");
    QTest::addColumn<int>("tecla");
    QTest::addColumn<bool>("esperado");
    QTest::newRow("sim/nao Enter, nao por defeito") << false << false << int(Qt::Key_Return) << false;
    QTest::newRow("sim/nao Enter, sim por defeito") << false << true << int(Qt::Key_Return) << true;
    // Escape answers no even when yes is the default button.
    QTest::newRow("sim/nao Escape") << false << true << int(Qt::Key_Escape) << false;
    QTest::newRow("ok/cancelar Enter, ok por defeito") << true << true << int(Qt::Key_Return) << true;
    QTest::newRow("ok/cancelar Enter, cancelar") << true << false << int(Qt::Key_Return) << false;
}

void TstI18n::perguntas()
{
    QFETCH(bool, okCancelar);
    QFETCH(bool, padrao);
    QFETCH(int, tecla);
    QFETCH(bool, esperado);
    BdTeste t;
    I18n::definirIdiomaGlobal(&t.db(), "en");
    QStringList legendas;
    // Must be in place before the question is asked, because that call blocks until the box
    // closes. The captions are read first, then the key closes it.
    QuandoModal<QMessageBox> caixa([&](QMessageBox *box) {
        for (QAbstractButton *b : box->buttons())
            legendas << b->text();
        QTest::keyClick(box, Qt::Key(tecla));
    });
    const bool r = okCancelar ? I18n::confirmarOkCancelar(nullptr, "T", "Texto", padrao)
                              : I18n::perguntarSimNao(nullptr, "T", "Texto", padrao);
    QCOMPARE(caixa.vistos, 1);
    QCOMPARE(r, esperado);
    // Button order varies with the platform style, so the captions are compared sorted.
    legendas.sort();
    QCOMPARE(legendas, okCancelar ? QStringList({"Cancel", "OK"}) : QStringList({"No", "Yes"}));
}

void TstI18n::versaoCompilacao_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("hora");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("normal") << "Oct 24 2026" << "17:31:38" << "2410261731";
    // The compiler's __DATE__ pads a one-digit day with a space. The result is day, month,
    // two-digit year, hour and minute: 05 03 25 08 02.
    QTest::newRow("dia com espaco") << "Mar  5 2025" << "08:02:00" << "0503250802";
    QTest::newRow("data ilegivel") << "xyz" << "17:31:38" << "";
    QTest::newRow("hora curta") << "Jan 1 2026" << "9" << "0101269";
}

void TstI18n::versaoCompilacao()
{
    QFETCH(QString, data);
    QFETCH(QString, hora);
    QFETCH(QString, esperado);
    // The leading :: is needed because the slot of the same name hides the free function. The
    // temporary byte arrays live until the call has returned, so the pointers stay valid.
    QCOMPARE(::versaoCompilacao(data.toLatin1().constData(), hora.toLatin1().constData()), esperado);
}

QTEST_MAIN(TstI18n)
#include "tst_i18n.moc"
