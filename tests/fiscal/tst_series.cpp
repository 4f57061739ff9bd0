/*
 * Checks how document series are named, renewed and tied to their validation codes. A name is
 * built from the year, the store, the station and the revision letters; the revision is kept in
 * config, and letters already used are read back from docs and consultas. In series_at each
 * document type of a series and station has a row with its code and an active flag, which
 * verificarSerieAt and seriesEmFalta judge. Tests that need a database build their own BdTeste,
 * and the date comes from a replaced clock driven by g_hoje.
 */
#include "TestSupport.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/SerieAt.h"
#include "i18n/I18n.h"

#include <QtTest>

namespace {
// The day seen by the code under test. relogioTeste reads it at each call, so a test moves to
// another year by assigning it; init() puts it back before the next test or data row.
QDate g_hoje(2026, 3, 15);
QDateTime relogioTeste()
{
    return QDateTime(g_hoje, QTime(12, 0));
}
} // namespace

class TstSeries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void letrasRevisao_data();
    void letrasRevisao();
    void letrasInvalidas_data();
    void letrasInvalidas();
    void codigoValido_data();
    void codigoValido();
    void atcud();

    void nomeSerie_data();
    void nomeSerie();
    void mudancaDeAno();

    void letrasUsadas();
    void novaSerie_data();
    void novaSerie();
    void novaSerieFalhaEscrita();
    void novaSerieSemLeitura();

    void linhasProvisorias();
    void tabelaRecriada();
    void verificar_data();
    void verificar();
    void codigoEmFalta();
    void emFalta();
    void estado();
    void listarEGuardar();
    void guardarFalhas();
    void numeracao();

private:
    static void modulo(BdTeste &t, const QString &m);
    static void serieLinha(BdTeste &t, int tipo, const QString &docType, const QString &serie, int posto,
                           const QString &codigo, int ativa);
    static void doc(BdTeste &t, const QString &tabela, int tipo, const QString &serie, int numero);
};

void TstSeries::initTestCase()
{
    Relogio::definir(relogioTeste);
}

void TstSeries::cleanupTestCase()
{
    Relogio::definir(nullptr);
}

void TstSeries::init()
{
    g_hoje = QDate(2026, 3, 15);
}

void TstSeries::modulo(BdTeste &t, const QString &m)
{
    // carregar has to follow configSet, or it would load the module set before. QVERIFY returns
    // from this helper only: after a failure the calling test is marked failed but carries on.
    QVERIFY(t.db().configSet("fiscal_modulo", m));
    AppFiscal::carregar(&t.db());
}

void TstSeries::serieLinha(BdTeste &t, int tipo, const QString &docType, const QString &serie, int posto,
                           const QString &codigo, int ativa)
{
    // ano is 2026 whatever the series name says; listarEGuardar relies on that for its 25001A row.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO series_at (tipo_doc, doc_type, doc_serie, posto, cod_validacao, ano, "
                                  "ativa) VALUES (%1, '%2', '%3', %4, '%5', 2026, %6)")
                       .arg(tipo).arg(docType, serie).arg(posto).arg(codigo).arg(ativa)));
}

void TstSeries::doc(BdTeste &t, const QString &tabela, int tipo, const QString &serie, int numero)
{
    // doc_type stays 'FS' even for tipo 2 or 4, since the tests that use this helper look at
    // tipo_doc, series and number only.
    if (tabela == QLatin1String("docs"))
        QVERIFY(t.exec(QStringLiteral("INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type) "
                                      "VALUES (%1, %2, '2026-01-01', '10:00:00', '%3', 'FS')")
                           .arg(tipo).arg(numero).arg(serie)));
    else
        QVERIFY(t.exec(QStringLiteral("INSERT INTO consultas (tipo_doc, doc_type, doc_serie, numero) "
                                      "VALUES (%1, 'CM', '%2', %3)")
                           .arg(tipo).arg(serie).arg(numero)));
}

// ---- free functions ----

void TstSeries::letrasRevisao_data()
{
    QTest::addColumn<int>("revisao");
    QTest::addColumn<QString>("letras");
    // There is no zero digit: after Z at 25 comes AA at 26. One letter gives 26 names and two give
    // 676, so ZZ is 26 + 676 - 1 = 701 and 702 is the first with three letters. A negative number
    // is read as 0.
    QTest::newRow("0") << 0 << "A";
    QTest::newRow("25") << 25 << "Z";
    QTest::newRow("26") << 26 << "AA";
    QTest::newRow("27") << 27 << "AB";
    QTest::newRow("51") << 51 << "AZ";
    QTest::newRow("52") << 52 << "BA";
    QTest::newRow("701") << 701 << "ZZ";
    QTest::newRow("702") << 702 << "AAA";
    QTest::newRow("negativo") << -3 << "A";
}

void TstSeries::letrasRevisao()
{
    QFETCH(int, revisao);
    QFETCH(QString, letras);
    QCOMPARE(letrasRevisaoSerie(revisao), letras);
    // The way back covers one or two letters only: AAA gives -1 and not 702, and the A of a
    // negative number gives 0.
    if (revisao >= 0 && letras.size() <= 2)
        QCOMPARE(numeroRevisaoLetras(letras), revisao);
}

void TstSeries::letrasInvalidas_data()
{
    QTest::addColumn<QString>("letras");
    QTest::newRow("vazio") << "";
    QTest::newRow("minusculas") << "ab";
    QTest::newRow("tres") << "AAA";
    QTest::newRow("digito") << "A1";
    // The whole text must be letters; a pattern closed with $ would let the line break at the end
    // through.
    QTest::newRow("nova linha") << "A\n";
    QTest::newRow("espaco") << " A";
}

void TstSeries::letrasInvalidas()
{
    QFETCH(QString, letras);
    QCOMPARE(numeroRevisaoLetras(letras), -1);
}

void TstSeries::codigoValido_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("valido");
    // Blanks around the code are dropped before its 8 characters are counted. Lengths 8 and 16
    // pass, while 17 and the 7 of the placeholder do not.
    QTest::newRow("8 com brancos") << "  K7QW9ZT1 \t" << true;
    QTest::newRow("16") << "abcdEFGH12345678" << true;
    QTest::newRow("provisorio") << "FA12FA1" << false;
    QTest::newRow("17") << "abcdEFGH123456789" << false;
    // Nine characters are within the length, so the hyphen alone rules this one out.
    QTest::newRow("com hifen") << "K7QW-9ZTM" << false;
    QTest::newRow("acentuado") << "K7QW9ZTÁ" << false;
    QTest::newRow("vazio") << "" << false;
}

void TstSeries::codigoValido()
{
    QFETCH(QString, codigo);
    QFETCH(bool, valido);
    QCOMPARE(codigoValidacaoValido(codigo), valido);
}

void TstSeries::atcud()
{
    // Code and number are joined without a check of the code, so the placeholder yields a text as
    // well.
    QCOMPARE(textoAtcud("K7QW9ZTM", 15), QStringLiteral("K7QW9ZTM-15"));
    QCOMPARE(textoAtcud("FA12FA1", 1), QStringLiteral("FA12FA1-1"));
}

// ---- series names ----

void TstSeries::nomeSerie_data()
{
    QTest::addColumn<QString>("loja");
    QTest::addColumn<QString>("posto");
    QTest::addColumn<QString>("revisao");
    QTest::addColumn<int>("ano");
    QTest::addColumn<QString>("serie");
    // Year 26, store 1 as A, station 2, revision 0 as A. Stores use the letters of revisions but
    // count from 1, so store 28 below takes the letters of 27, AB.
    QTest::newRow("loja 1 posto 2") << "1" << "2" << "0" << 2026 << "26A2A";
    // Without a store there are no store letters and the station is padded to three digits: 26,
    // 001, B. Zero, negative and non-numeric stores below take this form too; a station of that
    // kind becomes 1 and a revision 0.
    QTest::newRow("sem loja, revisao 1") << "" << "1" << "1" << 2026 << "26001B";
    QTest::newRow("loja 28 posto 12 rev 26") << "28" << "12" << "26" << 2026 << "26AB12AA";
    QTest::newRow("loja 0") << "0" << "0" << "0" << 2026 << "26001A";
    QTest::newRow("loja -4") << "-4" << "x" << "-3" << 2026 << "26001A";
    QTest::newRow("loja abc") << "abc" << "-2" << "x" << 2026 << "26001A";
    QTest::newRow("loja 27") << "27" << "12" << "0" << 2026 << "26AA12A";
    QTest::newRow("loja 702") << "702" << "1" << "0" << 2026 << "26ZZ1A";
    QTest::newRow("loja 703") << "703" << "1" << "0" << 2026 << "26AAA1A";
    QTest::newRow("loja 26, 52") << "26" << "3" << "52" << 2026 << "26Z3BA";
    QTest::newRow("loja 53") << "53" << "1" << "0" << 2026 << "26BA1A";
    QTest::newRow("ano 2100") << "1" << "1" << "0" << 2100 << "00A1A";
    QTest::newRow("ano 2009") << "1" << "1" << "0" << 2009 << "09A1A";
    // Cut to 32 bits, 4294967297 would turn into store 1 and give 26A1A. A number out of range
    // counts as missing instead.
    QTest::newRow("loja fora de 32 bits") << "4294967297" << "99999999999" << "4294967296" << 2026 << "26001A";
}

void TstSeries::nomeSerie()
{
    QFETCH(QString, loja);
    QFETCH(QString, posto);
    QFETCH(QString, revisao);
    QFETCH(int, ano);
    QFETCH(QString, serie);
    g_hoje = QDate(ano, 6, 1);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.db().configSet("sync_loja_id", loja));
    QVERIFY(t.db().configSet("sync_posto", posto));
    QVERIFY(t.db().configSet("serie_revisao", revisao));
    const int p = t.db().postoAtual();
    QCOMPARE(t.db().serieAtual(p), serie);
    QCOMPARE(t.db().nomeSerie(t.db().revisaoSerie(), p), serie);
    QVERIFY(serie.startsWith(t.db().prefixoSerie(p)));
    // prefixoSerie is the name without its revision letters, so putting the current letters behind
    // it must give the full name again.
    QCOMPARE(t.db().prefixoSerie(p) + t.db().serieLetraAtual(), serie);
}

void TstSeries::mudancaDeAno()
{
    BdTeste t;
    QVERIFY(t.valido());
    modulo(t, "PT");
    QVERIFY(t.db().configSet("sync_loja_id", "1"));
    g_hoje = QDate(2025, 12, 31);
    QCOMPARE(t.db().serieAtual(1), QStringLiteral("25A1A"));
    // The types seriesEmFalta looks at. GT and GA also get rows in series_at but are not reported
    // as missing.
    const QList<QPair<int, QString>> tipos = {{1, "FS"}, {2, "FR"}, {3, "FT"}, {4, "NC"}, {10, "CM"}, {11, "RG"}};
    for (const auto &tipo : tipos)
        serieLinha(t, tipo.first, tipo.second, "25A1A", 1, "K7QW9ZTM", 1);
    QCOMPARE(t.db().seriesEmFalta(), QStringList());
    // One day later the name starts with 26. The codes stored for 25A1A do not carry over, so all
    // six types are missing again.
    g_hoje = QDate(2026, 1, 1);
    QCOMPARE(t.db().serieAtual(1), QStringLiteral("26A1A"));
    QCOMPARE(t.db().seriesEmFalta(), (QStringList{"FS", "FR", "FT", "NC", "CM", "RG"}));
}

// ---- revisions ----

void TstSeries::letrasUsadas()
{
    BdTeste t;
    QVERIFY(t.valido());
    doc(t, "docs", 1, "26A2A", 1);
    doc(t, "docs", 2, "26A2A", 1);
    doc(t, "docs", 1, "26001AB", 1);
    doc(t, "docs", 1, "26001D", 1);
    doc(t, "docs", 1, "26A1ABC", 1);    // three letters: ignored
    doc(t, "docs", 1, "MANUAL", 1);     // other form: ignored
    doc(t, "docs", 1, "26a1A", 1);      // lower case store: ignored
    doc(t, "consultas", 10, "24AB12Z", 1);
    doc(t, "consultas", 10, "26001D", 2);
    // A, D, Z and AB give 0, 3, 25 and 27, in rising order. A stands in two documents and D in
    // both tables, yet each is listed once; year, store and station make no difference.
    QCOMPARE(t.db().letrasSerieUsadas(), (QList<int>{0, 3, 25, 27}));
}

void TstSeries::novaSerie_data()
{
    QTest::addColumn<int>("pedida");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("resultado"); // stored revision, or the first free one on refusal
    // novaSerie() uses up A, B and D, so 2 (C) is the lowest free letter: it is taken for -1 and
    // offered when 0, 1 or 3 is asked for.
    QTest::newRow("automatica") << -1 << true << 2;
    QTest::newRow("usada anterior") << 0 << false << 2;
    QTest::newRow("atual usada") << 1 << false << 2;
    QTest::newRow("usada seguinte") << 3 << false << 2;
    QTest::newRow("livre") << 2 << true << 2;
    QTest::newRow("livre adiante") << 5 << true << 5;
}

void TstSeries::novaSerie()
{
    QFETCH(int, pedida);
    QFETCH(bool, ok);
    QFETCH(int, resultado);
    BdTeste t;
    QVERIFY(t.valido());
    // The three names differ in year, store or station. A letter used in one of them is used up
    // for all, so D of 26A3D also blocks revision 3 here.
    doc(t, "docs", 1, "25001A", 1);
    doc(t, "docs", 1, "26001B", 1);
    doc(t, "consultas", 10, "26A3D", 1);
    QVERIFY(t.db().configSet("serie_revisao", "1"));

    // A value the call would not produce, so the check after a refusal shows that revisao was left
    // alone.
    int revisao = -99;
    QString erro;
    QCOMPARE(t.db().iniciarNovaSerie(pedida, revisao, erro), ok);
    if (ok) {
        QCOMPARE(revisao, resultado);
        QVERIFY(erro.isEmpty());
        QCOMPARE(t.db().configStr("serie_revisao"), QString::number(resultado));
        QCOMPARE(t.db().revisaoSerie(), resultado);
    } else {
        QCOMPARE(revisao, -99);
        QCOMPARE(erro, I18n::t("serie.letra_indisponivel", {{"letra", letrasRevisaoSerie(pedida)},
                                                           {"minima", letrasRevisaoSerie(resultado)}}));
        QCOMPARE(t.db().configStr("serie_revisao"), QStringLiteral("1"));
    }
}

void TstSeries::novaSerieFalhaEscrita()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.db().configSet("serie_revisao", "0"));
    // The current revision, unused, may be asked for again.
    int revisao = -1;
    QString erro;
    QVERIFY(t.db().iniciarNovaSerie(0, revisao, erro));
    QCOMPARE(revisao, 0);

    // The trigger fires on UPDATE only, so it needs the config row written by the configSet above.
    // The used letters can still be read; just the storing step fails.
    QVERIFY(t.exec("CREATE TRIGGER recusa BEFORE UPDATE ON config WHEN NEW.chave = 'serie_revisao' "
                   "BEGIN SELECT RAISE(ABORT, 'escrita recusada'); END"));
    revisao = -1;
    QVERIFY(!t.db().iniciarNovaSerie(-1, revisao, erro));
    QVERIFY(!erro.isEmpty());
    QCOMPARE(revisao, -1);
    QCOMPARE(t.db().revisaoSerie(), 0);
}

void TstSeries::novaSerieSemLeitura()
{
    // Used revisions that cannot be read never let a revision through.
    BdTeste t;
    QVERIFY(t.valido());
    // Uses up B, the revision asked for below. Once the table is renamed this cannot be seen, and
    // taking an unreadable table for an empty one would give B out again.
    doc(t, "consultas", 10, "26001B", 1);
    QVERIFY(t.exec("ALTER TABLE consultas RENAME TO consultas_x"));
    int revisao = -1;
    QString erro;
    QVERIFY(!t.db().iniciarNovaSerie(1, revisao, erro));
    QVERIFY(!erro.isEmpty());
    QCOMPARE(revisao, -1);
    QCOMPARE(t.db().revisaoSerie(), 0);
}

// ---- series_at ----

void TstSeries::linhasProvisorias()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.db().configSet("sync_posto", "3"));
    modulo(t, "MZ");
    t.db().garantirLinhasSeriesAt();
    QCOMPARE(t.valor("SELECT COUNT(*) FROM series_at").toInt(), 0);

    modulo(t, "PT");
    // Written before the call, with a valid code and inactive: a row that exists must stay as it
    // is, so 7 of the 8 rows are new.
    serieLinha(t, 1, "FS", "26003A", 3, "K7QW9ZTM", 0);
    t.db().garantirLinhasSeriesAt();
    // Repeated to show that the call can run any number of times without adding rows or failing on
    // the unique key.
    t.db().garantirLinhasSeriesAt();
    QCOMPARE(t.valor("SELECT COUNT(*) FROM series_at WHERE doc_serie = '26003A' AND posto = 3 AND ano = 2026")
                 .toInt(), 8);
    QCOMPARE(t.valor("SELECT group_concat(doc_type || tipo_doc, ',') FROM "
                     "(SELECT doc_type, tipo_doc FROM series_at ORDER BY tipo_doc)").toString(),
             QStringLiteral("FS1,FR2,FT3,NC4,GT6,GA7,CM10,RG11"));
    QCOMPARE(t.valor("SELECT COUNT(*) FROM series_at WHERE cod_validacao = 'FA12FA1' AND ativa = 1").toInt(), 7);
    QCOMPARE(t.valor("SELECT cod_validacao || ativa FROM series_at WHERE tipo_doc = 1").toString(),
             QStringLiteral("K7QW9ZTM0"));
}

void TstSeries::tabelaRecriada()
{
    BdTeste t;
    QVERIFY(t.valido());
    modulo(t, "PT");
    QVERIFY(t.exec("DROP TABLE series_at"));
    t.db().garantirTabelaSeriesAt();
    serieLinha(t, 1, "FS", "26001A", 1, "K7QW9ZTM", 1);
    QCOMPARE(t.valor("SELECT ativa FROM series_at").toInt(), 1);
    // The unique key holds in the recreated table.
    QVERIFY(!QSqlQuery(t.db().ligacao())
                 .exec("INSERT INTO series_at (tipo_doc, doc_type, doc_serie, posto, ano) "
                       "VALUES (1, 'FS', '26001A', 1, 2026)"));
    // FR has no row yet, so the call returns the placeholder and also stores it, which the next
    // query reads back.
    QCOMPARE(t.db().codigoValidacaoSerie(2, "FR", "26001A", 1), QStringLiteral("FA12FA1"));
    QCOMPARE(t.valor("SELECT cod_validacao FROM series_at WHERE tipo_doc = 2").toString(),
             QStringLiteral("FA12FA1"));
}

void TstSeries::verificar_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("linha"); // "valido", "provisorio", "sem" (no row)
    QTest::addColumn<int>("ativa");
    QTest::addColumn<QString>("erro");  // empty: passes
    // These are I18n keys, from which verificar() builds the expected message. Two rules make up
    // the table: an inactive row is refused in PT, MZ and NL, demo mode or not; after that, PT
    // outside demo mode also requires a valid code.
    const QString desativada = "fis.serie_at_desativada_erro";
    const QString naoRegistada = "fis.serie_nao_registada_erro";
    QTest::newRow("PT valido") << "PT" << false << "valido" << 1 << "";
    QTest::newRow("PT provisorio") << "PT" << false << "provisorio" << 1 << naoRegistada;
    QTest::newRow("PT sem linha") << "PT" << false << "sem" << 1 << naoRegistada;
    QTest::newRow("PT desativada valida") << "PT" << false << "valido" << 0 << desativada;
    // Both refusals would apply here; the deactivated series is the one reported.
    QTest::newRow("PT desativada provisoria") << "PT" << false << "provisorio" << 0 << desativada;
    QTest::newRow("PT demo provisorio") << "PT" << true << "provisorio" << 1 << "";
    QTest::newRow("PT demo sem linha") << "PT" << true << "sem" << 1 << "";
    QTest::newRow("PT demo desativada") << "PT" << true << "valido" << 0 << desativada;
    QTest::newRow("MZ provisorio") << "MZ" << false << "provisorio" << 1 << "";
    QTest::newRow("MZ sem linha") << "MZ" << false << "sem" << 1 << "";
    QTest::newRow("MZ desativada") << "MZ" << false << "provisorio" << 0 << desativada;
    QTest::newRow("NL demo desativada") << "NL" << true << "valido" << 0 << desativada;
}

void TstSeries::verificar()
{
    QFETCH(QString, modulo);
    QFETCH(bool, demo);
    QFETCH(QString, linha);
    QFETCH(int, ativa);
    QFETCH(QString, erro);
    BdTeste t;
    QVERIFY(t.valido());
    // Qualified because the local QString modulo hides the member function of that name.
    TstSeries::modulo(t, modulo);
    QVERIFY(t.db().configSet("modo_demo", demo ? "1" : "0"));
    if (linha != QLatin1String("sem"))
        serieLinha(t, 3, "FT", "26001A", 2, linha == QLatin1String("valido") ? "K7QW9ZTM" : "FA12FA1", ativa);
    // A row of another station never counts.
    serieLinha(t, 3, "FT", "26001A", 1, "ZZZZ9999", 1);

    QString msg = "antes";
    // In the "sem" rows only station 1 has a row, with a valid code. If the search left the
    // station out, "PT sem linha" would pass.
    const bool ok = t.db().verificarSerieAt(3, "FT", "26001A", 2, msg);
    QCOMPARE(ok, erro.isEmpty());
    if (!ok)
        QCOMPARE(msg, I18n::t(erro, {{"doc_type", "FT"}, {"serie", "26001A"}}));
}

void TstSeries::codigoEmFalta()
{
    BdTeste t;
    QVERIFY(t.valido());
    modulo(t, "PT");
    QVERIFY(t.db().configSet("modo_demo", "1"));
    QString erro;
    QVERIFY(t.db().verificarSerieAt(1, "FS", "26001A", 1, erro));
    // This lookup also writes: the missing row is created, active and with the placeholder, and
    // the count below finds it.
    const QString codigo = t.db().codigoValidacaoSerie(1, "FS", "26001A", 1);
    QCOMPARE(textoAtcud(codigo, 1), QStringLiteral("FA12FA1-1"));
    QCOMPARE(t.valor("SELECT COUNT(*) FROM series_at WHERE tipo_doc = 1 AND doc_type = 'FS' AND posto = 1 "
                     "AND ativa = 1 AND ano = 2026").toInt(), 1);
    // A stored code comes back as stored, valid or not.
    serieLinha(t, 2, "FR", "26001A", 1, " abc ", 1);
    QCOMPARE(t.db().codigoValidacaoSerie(2, "FR", "26001A", 1), QStringLiteral(" abc "));
}

void TstSeries::emFalta()
{
    BdTeste t;
    QVERIFY(t.valido());
    modulo(t, "PT");
    QVERIFY(t.db().configSet("sync_loja_id", "1"));
    QCOMPARE(t.db().seriesEmFalta(), (QStringList{"FS", "FR", "FT", "NC", "CM", "RG"}));

    const QString serie = t.db().serieAtual(1);
    QCOMPARE(serie, QStringLiteral("26A1A"));
    // The rows of 26A1A were written by the calls above. Without them this UPDATE would change
    // nothing and FS and FR would still be listed.
    QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'K7QW9ZTM' WHERE tipo_doc IN (1, 2)"));
    QVERIFY(t.exec("UPDATE series_at SET ativa = 0 WHERE tipo_doc = 3"));   // inactive: not listed
    QVERIFY(t.exec("DELETE FROM series_at WHERE tipo_doc IN (6, 7)"));
    QCOMPARE(t.db().seriesEmFalta(), (QStringList{"NC", "CM", "RG"}));

    // Takes effect without loading the module again. Neither demo mode nor the IE module below
    // requires codes, so nothing is listed although three rows still hold the placeholder.
    QVERIFY(t.db().configSet("modo_demo", "1"));
    QCOMPARE(t.db().seriesEmFalta(), QStringList());
    QVERIFY(t.db().configSet("modo_demo", "0"));
    modulo(t, "IE");
    QCOMPARE(t.db().seriesEmFalta(), QStringList());
    modulo(t, "PT");
}

void TstSeries::estado()
{
    BdTeste t;
    QVERIFY(t.valido());
    modulo(t, "PT");
    QVariantMap e = t.db().estadoSerieQml();
    QCOMPARE(e.value("terminal").toBool(), false);
    QCOMPARE(e.value("demo").toBool(), false);
    QCOMPARE(e.value("serie").toString(), QStringLiteral("26001A"));
    QCOMPARE(e.value("emFalta").toStringList().size(), 6);
    QCOMPARE(e.value("bloqueado").toBool(), true);
    QCOMPARE(e.value("precisaNovaSerie").toBool(), true);

    // A valid code anywhere (here an older series) means no new series is needed.
    serieLinha(t, 1, "FS", "25001A", 1, "K7QW9ZTM", 0);
    e = t.db().estadoSerieQml();
    // A code of an older series does not unblock the current one. For precisaNovaSerie it is
    // enough that a valid code exists, even in an inactive row.
    QCOMPARE(e.value("bloqueado").toBool(), true);
    QCOMPARE(e.value("precisaNovaSerie").toBool(), false);

    QVERIFY(t.db().configSet("modo_demo", "1"));
    e = t.db().estadoSerieQml();
    QCOMPARE(e.value("demo").toBool(), true);
    QCOMPARE(e.value("emFalta").toStringList(), QStringList());
    QCOMPARE(e.value("bloqueado").toBool(), false);
    QCOMPARE(e.value("precisaNovaSerie").toBool(), false);
}

void TstSeries::listarEGuardar()
{
    BdTeste t;
    QVERIFY(t.valido());
    modulo(t, "PT");
    serieLinha(t, 1, "FS", "25001A", 1, "K7QW9ZTM", 1);
    serieLinha(t, 1, "FS", "26001A", 2, "K7QW9ZTZ", 0);
    // Listing is not a pure read: it first writes the missing rows of this station's current
    // series, 26001A for station 1.
    const QList<SerieAt> lista = t.db().listarSeriesAt();
    // 8 rows of this station's current series (one was already there, for
    // station 2) plus the older one.
    QCOMPARE(lista.size(), 10);
    QCOMPARE(lista.first().doc_serie, QStringLiteral("26001A"));
    QCOMPARE(lista.first().doc_type, QStringLiteral("FS"));
    QCOMPARE(lista.first().posto, 1);
    // Entries 0 to 7 are the eight rows of station 1, so index 8 is the first of station 2: the
    // later series comes first, and within it the lower station.
    QCOMPARE(lista.at(8).posto, 2);
    QCOMPARE(lista.at(8).ativa, false);
    QCOMPARE(lista.last().doc_serie, QStringLiteral("25001A"));
    QCOMPARE(lista.last().ano, 2026);  // the year the row was written
    QCOMPARE(lista.last().ativa, true);

    const QVariantList qml = t.db().listarSeriesAtQml();
    QCOMPARE(qml.size(), 10);
    const QVariantMap m = qml.last().toMap();
    QCOMPARE(QStringList(m.keys()), (QStringList{"ano", "ativa", "cod_validacao", "doc_serie", "doc_type", "id", "posto"}));
    QCOMPARE(m.value("cod_validacao").toString(), QStringLiteral("K7QW9ZTM"));

    const int id = m.value("id").toInt();
    QString erro;
    // The code is trimmed before it is stored, and the active flag is written in the same call, as
    // NOVO1234/0 shows.
    QVERIFY(t.db().guardarSerieAt(id, "  NOVO1234  ", false, erro));
    QCOMPARE(t.valor(QString("SELECT cod_validacao || '/' || ativa FROM series_at WHERE id = %1").arg(id)).toString(),
             QStringLiteral("NOVO1234/0"));
    // Any form is stored; an empty code goes back to the placeholder.
    QVERIFY(t.db().guardarSerieAt(id, "x-y", true, erro));
    QCOMPARE(t.valor(QString("SELECT cod_validacao FROM series_at WHERE id = %1").arg(id)).toString(),
             QStringLiteral("x-y"));
    // Blanks alone count as an empty code, since trimming comes first.
    const QVariantMap r = t.db().guardarSerieAtQml(id, "   ", true);
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(r.value("erro").toString(), QString());
    QCOMPARE(t.valor(QString("SELECT cod_validacao || '/' || ativa FROM series_at WHERE id = %1").arg(id)).toString(),
             QStringLiteral("FA12FA1/1"));
}

void TstSeries::guardarFalhas()
{
    BdTeste t;
    QVERIFY(t.valido());
    serieLinha(t, 1, "FS", "26001A", 1, "FA12FA1", 1);
    const int id = t.valor("SELECT id FROM series_at").toInt();
    QString erro;
    // An UPDATE that hits no row is no SQL error, so an unknown id has to be noticed separately.
    QVERIFY(!t.db().guardarSerieAt(id + 100, "K7QW9ZTM", true, erro));
    QVERIFY(!erro.isEmpty());

    QVERIFY(t.exec("CREATE TRIGGER recusa BEFORE UPDATE ON series_at BEGIN SELECT RAISE(ABORT, 'bloqueada'); END"));
    const QVariantMap r = t.db().guardarSerieAtQml(id, "K7QW9ZTM", true);
    QCOMPARE(r.value("ok").toBool(), false);
    // The database's own message has to survive the way into the QML map, and the row keeps its
    // old code.
    QVERIFY(r.value("erro").toString().contains("bloqueada"));
    QCOMPARE(t.valor("SELECT cod_validacao FROM series_at").toString(), QStringLiteral("FA12FA1"));
}

void TstSeries::numeracao()
{
    BdTeste t;
    QVERIFY(t.valido());
    // Store 2 is B and revision 1 is B, so station 4 numbers in 26B4B and the default station 1 in
    // 26B1B.
    QVERIFY(t.db().configSet("sync_loja_id", "2"));
    QVERIFY(t.db().configSet("serie_revisao", "1"));
    doc(t, "docs", 1, "26B4B", 7);
    doc(t, "docs", 1, "26B4B", 12);
    doc(t, "docs", 4, "26B4B", 3);
    doc(t, "docs", 1, "26B4A", 99);   // older revision
    doc(t, "docs", 1, "26B1B", 50);   // other station
    doc(t, "consultas", 10, "26B4B", 5);

    const QVariantMap info = t.db().numeracaoLocalInfo(4);
    QCOMPARE(info.value("doc_serie").toString(), QStringLiteral("26B4B"));
    // The highest number for each tipo_doc, with the type as a text key: 12 beats 7, while 99 and
    // 50 belong to other series and do not count.
    QCOMPARE(info.value("docs").toMap(), (QVariantMap{{"1", 12}, {"4", 3}}));
    QCOMPARE(info.value("consultas").toMap(), (QVariantMap{{"10", 5}}));
    QCOMPARE(t.db().numeracaoLocalInfo().value("doc_serie").toString(), QStringLiteral("26B1B"));
    // The first argument is a table name, which SQL cannot take as a bound value. This text is not
    // one, so the map is empty although docs has numbers for 26B4B.
    QCOMPARE(t.db().maximosNumeracao("docs WHERE 1=1 --", "26B4B"), QVariantMap());
}

QTEST_GUILESS_MAIN(TstSeries)
#include "tst_series.moc"
