/*
 * Checks the process-wide state of AppFiscal (tax module, VAT categories, currency, brand and
 * company data) against the config rows it is loaded from. A test usually opens its own BdTeste,
 * writes rows, calls carregar and then compares the static getters with the QML-facing calls of
 * DatabaseManager. The database is fresh for each BdTeste, but the loaded state outlives it and
 * passes from one test to the next. The later tests go through the saving calls: they check that a
 * stored document locks the module, and that a refused write leaves both the table and the loaded
 * state as they were.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"

#include <QtTest>

// Process-wide fiscal state: every test sets the module it needs and loads it.
class TstAppFiscal : public QObject {
    Q_OBJECT
private slots:
    // Must stay the first slot. Qt Test runs the slots in the order they are declared, and this
    // one looks at the state before a database has been loaded; after another test it would see
    // that test's module.
    void estadoInicial();
    void modulos_data();
    void modulos();
    void taxaPorCodigo_data();
    void taxaPorCodigo();
    void exigeMotivo_data();
    void exigeMotivo();
    void rotuloNumerario_data();
    void rotuloNumerario();
    void fmtMoedaCasos_data();
    void fmtMoedaCasos();
    void fmtPercentagemCasos_data();
    void fmtPercentagemCasos();
    void lojaCarregada();
    void moduloNovaLoja();
    void moduloBloqueado_data();
    void moduloBloqueado();
    void moduloEscritaFalha();
    void empresaGuardar();
    void empresaComDocumentos();
    void empresaEscritaFalha();
    void idiomaGlobalInvalido();

private:
    static void usarModulo(BdTeste &t, const QString &modulo);
    static QMap<QString, QString> lojaGravada(BdTeste &t);
};

// The escape keeps the expected symbol independent of the encoding the compiler assumes for this
// source.
static const QString EURO = QStringLiteral("\u20AC");

// Writes the module row and then loads it; the write alone would leave AppFiscal on the previous
// module. A failing QVERIFY returns from this helper only, so the failure is recorded but the
// calling test goes on, with the state it had before.
void TstAppFiscal::usarModulo(BdTeste &t, const QString &modulo)
{
    QVERIFY(t.db().configSet("fiscal_modulo", modulo));
    AppFiscal::carregar(&t.db());
}

// Reads the company rows straight from the table, not from AppFiscal, so a test can tell what was
// stored from what was loaded.
QMap<QString, QString> TstAppFiscal::lojaGravada(BdTeste &t)
{
    // The "<sem linha>" default keeps a missing row apart from a row stored empty. Comparing two
    // such maps therefore also catches rows that were created or deleted.
    QMap<QString, QString> m;
    for (const QString &k : AppFiscal::chavesLoja())
        m.insert(k, t.db().configStr("loja_" + k, "<sem linha>"));
    return m;
}

// The null load comes first on purpose: the values checked after it are the built-in ones, so it
// must neither crash nor clear them.
void TstAppFiscal::estadoInicial()
{
    // Before the first load (and a load without a manager changes nothing).
    AppFiscal::carregar(nullptr);
    QCOMPARE(AppFiscal::modulo(), QStringLiteral("PT"));
    QCOMPARE(AppFiscal::moeda(), EURO);
    QCOMPARE(AppFiscal::marca(), QStringLiteral("Tarvelo"));
    QCOMPARE(AppFiscal::dadoLoja("nif"), QString());
    QCOMPARE(AppFiscal::taxaPorCodigo("normal"), 23.0);
}

// "<apagar>" removes the setting; categories as codigo/descricao/taxa joined by "|".
void TstAppFiscal::modulos_data()
{
    // The first column is the raw text stored in config, the second the module it must resolve to.
    // They differ in the rows with blanks, lower case, an unknown code or no code at all.
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("moeda");
    QTest::addColumn<QString>("sufixo");
    QTest::addColumn<QString>("marca");
    QTest::addColumn<QString>("categorias");
    QTest::addColumn<QList<double>>("taxas");
    QTest::addColumn<QList<double>>("notas");
    QTest::addColumn<QString>("rotulos");
    QTest::addColumn<QStringList>("montantes"); // 1500.25, -2, 0

    const QString catPt = "normal/Taxa normal/23|intermedia/Taxa intermédia/13|reduzida/Taxa reduzida/6|isento/Isento/0";
    const QString catMz = "normal/Taxa normal/16|reduzida/Taxa reduzida/5|isento/Isento/0";
    // Rates are written as QString::number gives them, with a point and no padding: 13.5 here,
    // though amounts and percentages shown to the user take a comma.
    const QString catIe = "normal/Standard rate/23|reduzida/Reduced rate/13.5|reduzida2/Second reduced rate/9|isento/Zero rate/0";
    // The slash inside this description is escaped because "/" also separates the three fields;
    // modulos() escapes the descriptions it reads in the same way.
    const QString catNl = "normal/Standaardtarief/21|reduzida/Verlaagd tarief/9|isento/Nultarief \\/ vrijgesteld/0";
    const QList<double> notasEuro{0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50};
    const QList<double> notasMt{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    // Position by position the labels of the notes above: 0.05 gives 5c, 0.5 gives 50c, and from 1
    // up the label is the bare number without a currency.
    const QString rotEuro = "5c 10c 20c 50c 1 2 5 10 20 50";
    const QString rotMt = "1 2 5 10 20 50 100 200 500 1000";
    const QStringList fmtEuro{EURO + "1500,25", "-" + EURO + "2,00", EURO + "0,00"};
    const QStringList fmtMt{"MT 1500,25", "-MT 2,00", "MT 0,00"};

    QTest::newRow("PT") << "PT" << "PT" << EURO << EURO << "Tarvelo" << catPt
                        << QList<double>{23, 13, 6, 0} << notasEuro << rotEuro << fmtEuro;
    // The blank belongs to the currency text: "MT " goes before a number and " MT" after it. That
    // is how 1500.25 becomes "MT 1500,25" with no blank added by the formatter, while the euro
    // sign stands directly against the digits.
    QTest::newRow("MZ") << "MZ" << "MZ" << "MT " << " MT" << "TarveloMZ" << catMz
                        << QList<double>{16, 5, 0} << notasMt << rotMt << fmtMt;
    QTest::newRow("IE") << "IE" << "IE" << EURO << EURO << "TarveloIE" << catIe
                        << QList<double>{23, 13.5, 9, 0} << notasEuro << rotEuro << fmtEuro;
    QTest::newRow("NL") << "NL" << "NL" << EURO << EURO << "TarveloNL" << catNl
                        << QList<double>{21, 9, 0} << notasEuro << rotEuro << fmtEuro;
    // A missing row, an empty value and a value of blanks are three different states of the table,
    // and all three must end as PT.
    QTest::newRow("sem linha") << "<apagar>" << "PT" << EURO << EURO << "Tarvelo" << catPt
                               << QList<double>{23, 13, 6, 0} << notasEuro << rotEuro << fmtEuro;
    QTest::newRow("vazio") << "" << "PT" << EURO << EURO << "Tarvelo" << catPt
                           << QList<double>{23, 13, 6, 0} << notasEuro << rotEuro << fmtEuro;
    QTest::newRow("brancos") << "   " << "PT" << EURO << EURO << "Tarvelo" << catPt
                             << QList<double>{23, 13, 6, 0} << notasEuro << rotEuro << fmtEuro;
    // Surrounding blanks and lower case are tolerated in the stored code, so this row and the next
    // expect the full MZ set and not the PT fallback.
    QTest::newRow(" MZ ") << " MZ " << "MZ" << "MT " << " MT" << "TarveloMZ" << catMz
                          << QList<double>{16, 5, 0} << notasMt << rotMt << fmtMt;
    QTest::newRow("mz minúsculas") << "mz" << "MZ" << "MT " << " MT" << "TarveloMZ" << catMz
                                   << QList<double>{16, 5, 0} << notasMt << rotMt << fmtMt;
    // An unknown stored code counts as PT, so documents stay signed.
    QTest::newRow("desconhecido") << "ES" << "PT" << EURO << EURO << "Tarvelo" << catPt
                                  << QList<double>{23, 13, 6, 0} << notasEuro << rotEuro << fmtEuro;
}

void TstAppFiscal::modulos()
{
    QFETCH(QString, valor);
    QFETCH(QString, modulo);
    QFETCH(QString, moeda);
    QFETCH(QString, sufixo);
    QFETCH(QString, marca);
    QFETCH(QString, categorias);
    QFETCH(QList<double>, taxas);
    QFETCH(QList<double>, notas);
    QFETCH(QString, rotulos);
    QFETCH(QStringList, montantes);

    // The database is new for each data row but AppFiscal is not, so what the previous row loaded
    // is still there when this one starts.
    BdTeste t;
    QVERIFY(t.valido());
    usarModulo(t, "NL"); // a different module first: the load must replace it
    // The marker is not stored as a value: it removes the row that usarModulo has just written, so
    // that the load finds none.
    if (valor == "<apagar>")
        QVERIFY(t.exec("DELETE FROM config WHERE chave='fiscal_modulo'"));
    else
        QVERIFY(t.db().configSet("fiscal_modulo", valor));
    AppFiscal::carregar(&t.db());

    QCOMPARE(AppFiscal::modulo(), modulo);
    QCOMPARE(AppFiscal::moeda(), moeda);
    // The QML getters are compared with the same expected values as the static ones, so the two
    // ways to the state cannot drift apart.
    QCOMPARE(t.db().moedaQml(), moeda);
    QCOMPARE(AppFiscal::moedaSufixo(), sufixo);
    QCOMPARE(t.db().moedaSufQml(), sufixo);
    QCOMPARE(AppFiscal::marca(), marca);
    QCOMPARE(t.db().marcaQml(), marca);

    QStringList cats;
    // Flattens the list of maps into one string, so a single comparison covers codes,
    // descriptions, rates and their order.
    for (const QVariant &v : t.db().categoriasIvaQml()) {
        const QVariantMap m = v.toMap();
        cats << m.value("codigo").toString() + "/" + QString(m.value("descricao").toString()).replace("/", "\\/")
                    + "/" + QString::number(m.value("taxa").toDouble());
    }
    QCOMPARE(cats.join("|"), categorias);
    QCOMPARE(AppFiscal::categoriasIva().size(), taxas.size());
    // The order counts as well as the values: the rates must come in the order of the categories,
    // as in 23, 13.5, 9, 0 for IE.
    QCOMPARE(AppFiscal::taxasIva(), taxas);

    QCOMPARE(AppFiscal::presetsNumerario(), notas);
    QStringList rot;
    for (double n : AppFiscal::presetsNumerario())
        rot << AppFiscal::rotuloNumerario(n);
    QCOMPARE(rot.join(" "), rotulos);

    QCOMPARE(AppFiscal::fmtMoeda(1500.25), montantes.at(0));
    QCOMPARE(AppFiscal::fmtMoeda(-2), montantes.at(1));
    QCOMPARE(AppFiscal::fmtMoeda(0), montantes.at(2));
}

// The lookup trims the code but respects case, and a code the module lacks gives the normal rate.
// So "  reduzida " gives 6 in PT, while "REDUZIDA" gives 21 in NL and not the 9 of "reduzida".
void TstAppFiscal::taxaPorCodigo_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<double>("taxa");
    QTest::newRow("PT intermedia") << "PT" << "intermedia" << 13.0;
    // MZ has no intermediate category, so the code falls back to its normal rate of 16. Falling
    // back to 0 would make the item exempt.
    QTest::newRow("MZ intermedia -> normal") << "MZ" << "intermedia" << 16.0;
    QTest::newRow("PT reduzida com brancos") << "PT" << "  reduzida " << 6.0;
    QTest::newRow("PT vazio") << "PT" << "" << 23.0;
    QTest::newRow("NL brancos") << "NL" << "   " << 21.0;
    QTest::newRow("IE reduzida2") << "IE" << "reduzida2" << 9.0;
    QTest::newRow("IE reduzida") << "IE" << "reduzida" << 13.5;
    QTest::newRow("PT reduzida2 -> normal") << "PT" << "reduzida2" << 23.0;
    QTest::newRow("NL maiúsculas -> normal") << "NL" << "REDUZIDA" << 21.0;
    QTest::newRow("MZ isento") << "MZ" << "isento" << 0.0;
    QTest::newRow("NL reduzida") << "NL" << "reduzida" << 9.0;
}

void TstAppFiscal::taxaPorCodigo()
{
    QFETCH(QString, modulo);
    QFETCH(QString, codigo);
    QFETCH(double, taxa);
    BdTeste t;
    usarModulo(t, modulo);
    QCOMPARE(AppFiscal::taxaPorCodigo(codigo), taxa);
    QCOMPARE(t.db().taxaIvaPorCodigoQml(codigo), taxa);
}

// A reason is asked for only when both conditions meet: the PT module and the exempt category. The
// same category in IE or MZ needs none, and an empty code does not count as exempt.
void TstAppFiscal::exigeMotivo_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("exige");
    QTest::newRow("PT isento") << "PT" << "isento" << true;
    QTest::newRow("PT isento com brancos") << "PT" << " isento " << true;
    QTest::newRow("PT normal") << "PT" << "normal" << false;
    QTest::newRow("PT vazio") << "PT" << "" << false;
    QTest::newRow("IE isento") << "IE" << "isento" << false;
    QTest::newRow("MZ isento") << "MZ" << "isento" << false;
    QTest::newRow("NL normal") << "NL" << "normal" << false;
    // One rule for the module: "pt" is the Portuguese module.
    QTest::newRow("pt minúsculas isento") << "pt" << "isento" << true;
}

void TstAppFiscal::exigeMotivo()
{
    QFETCH(QString, modulo);
    QFETCH(QString, codigo);
    QFETCH(bool, exige);
    BdTeste t;
    usarModulo(t, modulo);
    QCOMPARE(t.db().ivaCodigoExigeMotivoQml(codigo), exige);
}

// Below 1 the label counts cents, from 1 up it is a whole number. Halves round away from zero in
// both: 0.005 is half a cent and gives 1c, and 2.5 gives 3 where rounding to even would give 2.
void TstAppFiscal::rotuloNumerario_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("rotulo");
    QTest::newRow("0.1") << 0.1 << "10c";
    QTest::newRow("0.05") << 0.05 << "5c";
    QTest::newRow("meio cêntimo") << 0.005 << "1c";
    QTest::newRow("2") << 2.0 << "2";
    QTest::newRow("2.5 afasta-se do zero") << 2.5 << "3";
    QTest::newRow("1000") << 1000.0 << "1000";
}

// No module is loaded here, so the labels must come out the same whatever module an earlier test
// left behind.
void TstAppFiscal::rotuloNumerario()
{
    QFETCH(double, valor);
    QFETCH(QString, rotulo);
    QCOMPARE(AppFiscal::rotuloNumerario(valor), rotulo);
}

// Amounts have two decimals, a comma and no thousands separator, and the currency comes from the
// loaded module, which is why each row names one.
void TstAppFiscal::fmtMoedaCasos_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    QTest::newRow("sem separador de milhares") << "PT" << 1234567.891 << EURO + "1234567,89";
    QTest::newRow("arredonda") << "PT" << 0.126 << EURO + "0,13";
    // The sign in front, as a receipt prints a discount ("-€3,20").
    QTest::newRow("negativo") << "NL" << -12.5 << "-" + EURO + "12,50";
    QTest::newRow("negativo de cêntimos") << "PT" << -0.05 << "-" + EURO + "0,05";
    // The sign goes before the whole currency text: "-", then "MT ", then "3,20".
    QTest::newRow("negativo MZ") << "MZ" << -3.2 << "-MT 3,20";
    // The sign is decided after rounding: -0.001 rounds to zero and must print without a minus,
    // while -0.05 above keeps its own.
    QTest::newRow("abaixo de meio cêntimo") << "PT" << -0.001 << EURO + "0,00";
    QTest::newRow("MZ milhares") << "MZ" << 25000.0 << "MT 25000,00";
}

void TstAppFiscal::fmtMoedaCasos()
{
    QFETCH(QString, modulo);
    QFETCH(double, valor);
    QFETCH(QString, texto);
    BdTeste t;
    usarModulo(t, modulo);
    QCOMPARE(AppFiscal::fmtMoeda(valor), texto);
}

void TstAppFiscal::fmtPercentagemCasos_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    QTest::newRow("taxa inteira") << 23.0 << "23%";
    QTest::newRow("taxa com meia unidade") << 13.5 << "13,5%";
    QTest::newRow("zero") << 0.0 << "0%";
    // Negative zero equals zero in a comparison but keeps its sign bit, which plain number
    // formatting would print as "-0".
    QTest::newRow("menos zero") << -0.0 << "0%";
    QTest::newRow("quatro algarismos") << 12.345 << "12,35%";
    QTest::newRow("cem") << 100.0 << "100%";
}

void TstAppFiscal::fmtPercentagemCasos()
{
    QFETCH(double, valor);
    QFETCH(QString, texto);
    QCOMPARE(AppFiscal::fmtPercentagem(valor), texto);
}

// Every key gets a value of its own, containing the key's name, so two fields swapped by the load
// would show.
void TstAppFiscal::lojaCarregada()
{
    BdTeste t;
    QVERIFY(t.valido());
    QMap<QString, QString> esperado;
    int i = 0;
    for (const QString &k : AppFiscal::chavesLoja()) {
        // The tax number is stored with blanks to show that loading returns it as written; taking
        // the blanks out belongs to guardarDadosEmpresaQml.
        const QString v = k == "nif" ? QStringLiteral(" 123 456 789 ") : QStringLiteral("v%1 %2").arg(++i).arg(k);
        QVERIFY(t.db().configSet("loja_" + k, v));
        esperado.insert(k, v);
    }
    // Pins the number of company keys. The loops here follow chavesLoja, so without this line they
    // would pass just as well with a key lost from the list.
    QCOMPARE(AppFiscal::chavesLoja().size(), 11);
    AppFiscal::carregar(&t.db());
    for (auto it = esperado.cbegin(); it != esperado.cend(); ++it)
        QCOMPARE(AppFiscal::dadoLoja(it.key()), it.value());
    // dadoLoja takes the bare key, exactly as listed. With the config prefix, in another case or
    // with a blank at the end it finds nothing and returns an empty string.
    QCOMPARE(AppFiscal::dadoLoja("loja_nif"), QString());
    QCOMPARE(AppFiscal::dadoLoja("NIF"), QString());
    QCOMPARE(AppFiscal::dadoLoja("nif "), QString());

    // A plain write takes effect at the next load; a missing row loads as empty.
    QVERIFY(t.db().configSet("loja_nome", "Outra"));
    QVERIFY(t.exec("DELETE FROM config WHERE chave='loja_cp'"));
    // Both rows have changed by now, yet the getter still gives the old name: it answers from
    // memory until the next load.
    QCOMPARE(AppFiscal::dadoLoja("nome"), esperado.value("nome"));
    AppFiscal::carregar(&t.db());
    QCOMPARE(AppFiscal::dadoLoja("nome"), QStringLiteral("Outra"));
    QCOMPARE(AppFiscal::dadoLoja("cp"), QString());
}

// With no documents stored the module may be changed freely, even several times in a row.
void TstAppFiscal::moduloNovaLoja()
{
    BdTeste t;
    QVERIFY(t.valido());
    AppFiscal::carregar(&t.db());
    QVariantMap info = t.db().moduloFiscalInfoQml();
    QCOMPARE(info.value("atual").toString(), QStringLiteral("PT"));
    QCOMPARE(info.value("bloqueado").toBool(), false);
    QCOMPARE(info.value("terminal").toBool(), false);
    QVERIFY(!t.db().contarDocumentos());

    QVariantMap r = t.db().definirModuloFiscalQml("MZ");
    QCOMPARE(r.value("ok").toBool(), true);
    QVERIFY(!r.contains("erro"));
    QCOMPARE(t.db().configStr("fiscal_modulo"), QStringLiteral("MZ"));
    // No carregar call comes between the save and this check, so definirModuloFiscalQml itself
    // must refresh the loaded state.
    QCOMPARE(AppFiscal::moeda(), QStringLiteral("MT "));

    // Stored normalised.
    r = t.db().definirModuloFiscalQml(" ie ");
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(t.db().configStr("fiscal_modulo"), QStringLiteral("IE"));
    QCOMPARE(t.db().moduloFiscalInfoQml().value("atual").toString(), QStringLiteral("IE"));
    QCOMPARE(AppFiscal::modulo(), QStringLiteral("IE"));
    QCOMPARE(AppFiscal::marca(), QStringLiteral("TarveloIE"));

    // Without a row the stored module reads as PT.
    QVERIFY(t.exec("DELETE FROM config WHERE chave='fiscal_modulo'"));
    // The last module loaded was IE and nothing has been reloaded since the row was deleted, so
    // "atual" has to come from the table and not from AppFiscal.
    QCOMPARE(t.db().moduloFiscalInfoQml().value("atual").toString(), QStringLiteral("PT"));
}

// Each row is one SQL statement that puts the database in a state where the module must be locked.
void TstAppFiscal::moduloBloqueado_data()
{
    QTest::addColumn<QString>("preparar");
    QTest::newRow("um documento")
        << "INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type) "
           "VALUES (1, 1, '2024-01-02', '10:00:00', 'A', 'FS')";
    // A count that cannot be read keeps the module locked.
    QTest::newRow("contagem ilegível") << "ALTER TABLE docs RENAME TO docs_fora";
}

void TstAppFiscal::moduloBloqueado()
{
    QFETCH(QString, preparar);
    BdTeste t;
    QVERIFY(t.valido());
    // Fixes a known module in both the table and memory before the lock, so the checks at the end
    // can show that neither moved.
    usarModulo(t, "PT");
    QVERIFY(t.exec(preparar));
    // Must also be true when the docs table has been renamed away: a failed count may not pass for
    // "no documents", or the module could be changed over existing ones.
    QVERIFY(t.db().contarDocumentos());

    const QVariantMap info = t.db().moduloFiscalInfoQml();
    QCOMPARE(info.value("bloqueado").toBool(), true);
    QCOMPARE(info.value("terminal").toBool(), false);

    const QVariantMap r = t.db().definirModuloFiscalQml("MZ");
    QCOMPARE(r.value("ok").toBool(), false);
    // A fixed code, not a message: moduloEscritaFalha relies on it to tell a locked module from a
    // failed write.
    QCOMPARE(r.value("erro").toString(), QStringLiteral("bloqueado"));
    QCOMPARE(t.db().configStr("fiscal_modulo"), QStringLiteral("PT"));
    QCOMPARE(AppFiscal::modulo(), QStringLiteral("PT"));
    QCOMPARE(AppFiscal::moeda(), EURO);
}

void TstAppFiscal::moduloEscritaFalha()
{
    BdTeste t;
    QVERIFY(t.valido());
    // Has to come before the trigger, which would otherwise also hit this helper's own write of
    // the same key.
    usarModulo(t, "PT");
    QVERIFY(t.exec("CREATE TRIGGER falha_modulo BEFORE UPDATE ON config WHEN NEW.chave = 'fiscal_modulo' "
                   "BEGIN SELECT RAISE(ABORT, 'escrita recusada'); END"));
    const QVariantMap r = t.db().definirModuloFiscalQml("NL");
    QCOMPARE(r.value("ok").toBool(), false);
    QVERIFY(!r.value("erro").toString().isEmpty());
    // The caller must be able to tell this from the lock: here the module may be changed, but the
    // write failed.
    QVERIFY(r.value("erro").toString() != QLatin1String("bloqueado"));
    QCOMPARE(t.db().configStr("fiscal_modulo"), QStringLiteral("PT"));
    // The loaded module may follow only a write that succeeded; otherwise the program would work
    // as NL until the next load and as PT after it.
    QCOMPARE(AppFiscal::modulo(), QStringLiteral("PT"));
}

void TstAppFiscal::empresaGuardar()
{
    BdTeste t;
    QVERIFY(t.valido());
    AppFiscal::carregar(&t.db());
    // The expected map starts from what is stored and is then edited key by key, so each
    // comparison also proves that the keys not sent were left alone.
    QMap<QString, QString> antes = lojaGravada(t);

    // Only the tax number: blanks inside go, the other ten stay.
    QVariantMap r = t.db().guardarDadosEmpresaQml({{"nif", " 501 234 567 "}});
    QCOMPARE(r.value("ok").toBool(), true);
    antes.insert("nif", "501234567");
    QCOMPARE(lojaGravada(t), antes);
    // Saving also reloads: the getter gives the new number without a call to carregar.
    QCOMPARE(AppFiscal::dadoLoja("nif"), QStringLiteral("501234567"));

    // Trimmed, numbers as text, empty stored as empty, other keys ignored.
    r = t.db().guardarDadosEmpresaQml({{"nome", "  Café Central  "},
                                       {"telefone", 912345678},
                                       {"slogan", ""},
                                       {"morada", " Rua  das Flores, 1 "},
                                       {"fiscal_modulo", "MZ"},
                                       {"loja_pais", "ES"}});
    QCOMPARE(r.value("ok").toBool(), true);
    antes.insert("nome", "Café Central");
    antes.insert("telefone", "912345678");
    antes.insert("slogan", "");
    // Only the ends are trimmed here; the double blank inside the address stays, unlike the blanks
    // inside the tax number.
    antes.insert("morada", "Rua  das Flores, 1");
    QCOMPARE(lojaGravada(t), antes);
    // The module sent among the company data must not get through, as this call has no document
    // lock and would be a way round it.
    QCOMPARE(t.db().configStr("fiscal_modulo"), QStringLiteral("PT"));
    // The call adds the "loja_" prefix itself, so an unknown key sent with the prefix would end up
    // under a doubled one if it were not filtered out.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM config WHERE chave='loja_loja_pais'").toInt(), 0);
    QCOMPARE(AppFiscal::dadoLoja("nome"), QStringLiteral("Café Central"));
    QCOMPARE(AppFiscal::dadoLoja("telefone"), QStringLiteral("912345678"));
}

void TstAppFiscal::empresaComDocumentos()
{
    // Company data stays editable after the first document; only the module locks.
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type) "
                   "VALUES (1, 1, '2024-01-02', '10:00:00', 'A', 'FS')"));
    const QVariantMap r = t.db().guardarDadosEmpresaQml({{"localidade", "Porto"}});
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(t.db().configStr("loja_localidade"), QStringLiteral("Porto"));
    QCOMPARE(t.db().definirModuloFiscalQml("NL").value("erro").toString(), QStringLiteral("bloqueado"));
}

// Saving company data is all or nothing: one refused key must undo the others of the same call, in
// the table and in memory.
void TstAppFiscal::empresaEscritaFalha()
{
    BdTeste t;
    QVERIFY(t.valido());
    AppFiscal::carregar(&t.db());
    const QMap<QString, QString> antes = lojaGravada(t);
    // Two triggers, one for INSERT and one for UPDATE, so the address is refused whether or not
    // its row already exists.
    QVERIFY(t.exec("CREATE TRIGGER falha_ins BEFORE INSERT ON config WHEN NEW.chave = 'loja_morada' "
                   "BEGIN SELECT RAISE(ABORT, 'escrita recusada'); END"));
    QVERIFY(t.exec("CREATE TRIGGER falha_upd BEFORE UPDATE ON config WHEN NEW.chave = 'loja_morada' "
                   "BEGIN SELECT RAISE(ABORT, 'escrita recusada'); END"));

    // "nome" comes before "morada": it must not stay written on its own.
    const QVariantMap r = t.db().guardarDadosEmpresaQml({{"nome", "Novo nome"}, {"morada", "Rua 1"}, {"pais", "PT"}});
    QCOMPARE(r.value("ok").toBool(), false);
    QVERIFY(!r.value("erro").toString().isEmpty());
    // Covers the whole set, so the key that sorts before the refused one is shown to be rolled
    // back too.
    QCOMPARE(lojaGravada(t), antes);
    QCOMPARE(AppFiscal::dadoLoja("nome"), antes.value("nome"));

    // The connection is usable afterwards: a save without the failing key works.
    QCOMPARE(t.db().guardarDadosEmpresaQml({{"nome", "Novo nome"}}).value("ok").toBool(), true);
    QCOMPARE(t.db().configStr("loja_nome"), QStringLiteral("Novo nome"));

    // A closed connection fails every write.
    t.db().fechar();
    QCOMPARE(t.db().guardarDadosEmpresaQml({{"cp", "1000-001"}}).value("ok").toBool(), false);
}

// An unknown language is ignored, not reported: the call returns true and the stored row stays as
// it was. The "<sem linha>" default makes the comparison also catch a row created where there was
// none.
void TstAppFiscal::idiomaGlobalInvalido()
{
    BdTeste t;
    QVERIFY(t.valido());
    const QString antes = t.db().configStr("idioma", "<sem linha>");
    QCOMPARE(t.db().definirIdiomaGlobalQml("xx"), true);
    QCOMPARE(t.db().configStr("idioma", "<sem linha>"), antes);
}

// Runs on a QCoreApplication, so the tests need no display. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstAppFiscal)
#include "tst_appfiscal.moc"
