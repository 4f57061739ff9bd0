/*
 * Works on a real shop file whose articles, barcodes, families and label templates are emptied
 * before each test, and inserts just the rows a case needs. The tests follow a label from its
 * template, through the formatting of content, price and tax, to the ways articles are picked: by
 * search, by family or because the price changed since the last print. Time comes from a replaced
 * clock that tests move forward by hand, which makes the stored times exact.
 */
#include "LojaEtiquetas.h"
#include "TaxasTeste.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "etiquetas/DadosEtiqueta.h"
#include "etiquetas/ModeloEtiqueta.h"

#include <QtTest>

// Label templates, label data and the ways articles are chosen for labels,
// on a real shop file.
class TstEtiquetasDados : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void modelosEmbutidos();
    void modeloNormalizado_data();
    void modeloNormalizado();
    void modelosDaTabela();

    void precoPorUnidade_data();
    void precoPorUnidade();
    void conteudo_data();
    void conteudo();
    void iva_data();
    void iva();
    void preco_data();
    void preco();
    void descricaoComConteudo();

    void escolhaDoBarcode();
    void copiasEOrdem();
    void taxaEOpcoes();

    void selecao_data();
    void selecao();
    void familias();
    void marcarDuasVezes();

private:
    // Recreated for each test function and each data row, so ids and prices never carry over.
    std::unique_ptr<BdTeste> m_bd;
};

namespace {
// The clock is replaced by a plain function, which cannot capture anything, so the time it returns
// lives here. Tests move it on by assigning to it.
QDateTime s_agora;
QDateTime relogioTeste() { return s_agora; }
} // namespace

// The clock is set again for each test because some tests advance it.
void TstEtiquetasDados::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    QVERIFY(limparLojaEtiquetas(*m_bd));
    s_agora = QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0));
    Relogio::definir(relogioTeste);
}

void TstEtiquetasDados::cleanup()
{
    // The replaced clock is shared by the whole program, so it is put back once the test is over.
    Relogio::definir(nullptr);
    m_bd.reset();
}

// With no active row in etiqueta_modelos the seven built-in templates are used. The inactive row
// inserted here must neither appear in the list nor switch the built-in ones off.
void TstEtiquetasDados::modelosEmbutidos()
{
    DatabaseManager &db = m_bd->db();
    QCOMPARE(db.modelosEtiqueta().size(), 7);
    QVERIFY(m_bd->exec("INSERT INTO etiqueta_modelos (nome, largura, altura, ativo) VALUES ('Inativo', 50, 30, 0)"));
    const QVariantList l = db.etiquetasModelosQml();
    QCOMPARE(l.size(), 7);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(l.at(i).toMap().value("id").toInt(), i + 1);
    // Labels per sheet for an A4 template; the roll template checked below counts as 1.
    QCOMPARE(l.at(0).toMap().value("por_folha").toInt(), 12);
    QCOMPARE(l.at(4).toMap().value("nome").toString(), QString("Rolo térmico 58×40 mm"));
    QCOMPARE(l.at(4).toMap().value("por_folha").toInt(), 1);
    QCOMPARE(l.at(3).toMap().value("barcode").toBool(), false);
    // The number of keys is fixed, so a field added to the map or dropped from it has to be
    // changed here too.
    QCOMPARE(l.at(0).toMap().size(), 15);
    // An unknown id falls back to the first template.
    QCOMPARE(db.modeloEtiqueta(99).id, 1);
    QCOMPARE(db.modeloEtiqueta(6).largura, 100.0);
}

// Each row gives the stored values first and the expected ones after them. The insert always uses
// 4 lines, so por_folha is columns * 4 on A4 and 1 on a roll.
void TstEtiquetasDados::modeloNormalizado_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("desenho");
    QTest::addColumn<int>("colunas");
    QTest::addColumn<double>("largura");
    QTest::addColumn<double>("altura");
    QTest::addColumn<int>("cortes");
    QTest::addColumn<QString>("tipoEsperado");
    QTest::addColumn<QString>("desenhoEsperado");
    QTest::addColumn<int>("colunasEsperadas");
    QTest::addColumn<double>("larguraEsperada");
    QTest::addColumn<double>("alturaEsperada");
    QTest::addColumn<bool>("cortesEsperados");
    QTest::addColumn<int>("porFolha");

    // The type is compared exactly: "ROLO", or "rolo " with a blank in the next row, becomes "a4",
    // and so has 1 * 4 = 4 labels per sheet.
    QTest::newRow("ROLO em maiúsculas") << "ROLO" << "compacta" << 1 << 58.0 << 40.0 << 0 << "a4" << "compacta" << 1
                                        << 58.0 << 40.0 << false << 4;
    QTest::newRow("rolo com espaço") << "rolo " << "preco" << 1 << 40.0 << 30.0 << 1 << "a4" << "preco" << 1 << 40.0
                                     << 30.0 << true << 4;
    // "rolo" is a valid type but not a design, so the design falls back to "prateleira". The 3
    // columns are kept, yet a roll still counts 1 per sheet.
    QTest::newRow("desenho rolo") << "rolo" << "rolo" << 3 << 58.0 << 40.0 << 0 << "rolo" << "prateleira" << 3
                                  << 58.0 << 40.0 << false << 1;
    // Fewer than one column becomes one, for zero here and for -2 in the next row.
    QTest::newRow("0 colunas") << "a4" << "prateleira" << 0 << 70.0 << 37.0 << 0 << "a4" << "prateleira" << 1 << 70.0
                               << 37.0 << false << 4;
    QTest::newRow("colunas negativas") << "a4" << "prateleira" << -2 << 70.0 << 37.0 << 0 << "a4" << "prateleira" << 1
                                       << 70.0 << 37.0 << false << 4;
    // A width below 10 is replaced by 50 and a height below 10 by 30, each on its own. The next
    // row shows that exactly 10 is kept.
    QTest::newRow("largura 9,9 e altura 0") << "a4" << "prateleira" << 2 << 9.9 << 0.0 << 0 << "a4" << "prateleira"
                                            << 2 << 50.0 << 30.0 << false << 8;
    // Only the value 1 turns the cut marks on; the 2 stored here reads as false.
    QTest::newRow("largura 10 fica") << "a4" << "prateleira" << 2 << 10.0 << 10.0 << 2 << "a4" << "prateleira" << 2
                                     << 10.0 << 10.0 << false << 8;
}

void TstEtiquetasDados::modeloNormalizado()
{
    QFETCH(QString, tipo);
    QFETCH(QString, desenho);
    QFETCH(int, colunas);
    QFETCH(double, largura);
    QFETCH(double, altura);
    QFETCH(int, cortes);
    QSqlQuery q(m_bd->db().ligacao());
    q.prepare("INSERT INTO etiqueta_modelos (id, nome, tipo, desenho, largura, altura, colunas, linhas, cortes) "
              "VALUES (40, 'M', ?, ?, ?, ?, ?, 4, ?)");
    q.addBindValue(tipo);
    q.addBindValue(desenho);
    q.addBindValue(largura);
    q.addBindValue(altura);
    q.addBindValue(colunas);
    q.addBindValue(cortes);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

    // One active row in the table is enough to replace the seven built-in templates, so the list
    // holds this one alone.
    const QList<ModeloEtiqueta> l = m_bd->db().modelosEtiqueta();
    QCOMPARE(l.size(), 1);
    const ModeloEtiqueta m = l.first();
    QTEST(m.tipo, "tipoEsperado");
    QTEST(m.desenho, "desenhoEsperado");
    QTEST(m.colunas, "colunasEsperadas");
    QTEST(m.largura, "larguraEsperada");
    QTEST(m.altura, "alturaEsperada");
    QTEST(m.cortes, "cortesEsperados");
    QTEST(modeloEtiquetaParaMapa(m).value("por_folha").toInt(), "porFolha");
}

// Active rows are sorted by ordem and then by id: A has 1, C and B both have 2, and C's id 3 comes
// before B's 5. D would be first but is inactive.
void TstEtiquetasDados::modelosDaTabela()
{
    QVERIFY(m_bd->exec("INSERT INTO etiqueta_modelos (id, nome, largura, altura, ordem) VALUES "
                       "(5, 'B', 50, 30, 2), (9, 'A', 50, 30, 1), (3, 'C', 50, 30, 2), (4, 'D', 50, 30, 0)"));
    QVERIFY(m_bd->exec("UPDATE etiqueta_modelos SET ativo = 0 WHERE id = 4"));
    QStringList nomes;
    for (const ModeloEtiqueta &m : m_bd->db().modelosEtiqueta())
        nomes << m.nome;
    QCOMPARE(nomes, QStringList({"A", "C", "B"}));
    // No row has id 1, so the first in list order is returned, not the one with the lowest id.
    QCOMPARE(m_bd->db().modeloEtiqueta(1).nome, QString("A"));
}

// The price is divided by the content in the reference unit: 1.99 / 0.75 L = 2.653, and 0.89 /
// 0.33 L = 2.697, shown as 2.70.
void TstEtiquetasDados::precoPorUnidade_data()
{
    QTest::addColumn<double>("preco");
    QTest::addColumn<double>("qtd");
    QTest::addColumn<QString>("un");
    QTest::addColumn<bool>("tem");
    QTest::addColumn<double>("pu");
    QTest::addColumn<QString>("ref");
    QTest::newRow("750 ml") << 1.99 << 750.0 << "ml" << true << 2.65 << "L";
    QTest::newRow("500 g") << 3.49 << 500.0 << "g" << true << 6.98 << "kg";
    QTest::newRow("33 cl") << 0.89 << 33.0 << "cl" << true << 2.70 << "L";
    QTest::newRow("6 un") << 1.20 << 6.0 << "un" << true << 0.20 << "un";
    // A price of 0 still has a unit price. It is a quantity of 0 or an unknown unit that gives
    // none, and unit names are case-sensitive.
    QTest::newRow("preço 0") << 0.0 << 1.0 << "kg" << true << 0.0 << "kg";
    QTest::newRow("ML maiúsculas") << 1.99 << 750.0 << "ML" << false << 0.0 << "";
    QTest::newRow("lt fora da tabela") << 1.99 << 1.0 << "lt" << false << 0.0 << "";
    QTest::newRow("quantidade 0") << 1.99 << 0.0 << "ml" << false << 0.0 << "";
}

void TstEtiquetasDados::precoPorUnidade()
{
    QFETCH(double, preco);
    QFETCH(double, qtd);
    QFETCH(QString, un);
    // Values the function would not produce, so that a write to either output can be noticed.
    double obtido = -7;
    QString ref = "x";
    // The leading :: is needed: without it the name would mean this test method.
    QTEST(::precoPorUnidade(preco, qtd, un, &obtido, &ref), "tem");
    QFETCH(bool, tem);
    QFETCH(double, pu);
    if (tem) {
        // Compared in whole cents, so the check does not depend on whether the result was already
        // rounded.
        QCOMPARE(qRound(obtido * 100), qRound(pu * 100));
        QTEST(ref, "ref");
    } else {
        QCOMPARE(obtido, -7.0); // untouched
    }
}

// The number has a decimal comma and no trailing zeros. The unit is printed as stored, so "ML"
// appears here although it gets no unit price. Without a unit or a quantity the text is empty.
void TstEtiquetasDados::conteudo_data()
{
    QTest::addColumn<double>("qtd");
    QTest::addColumn<QString>("un");
    QTest::addColumn<QString>("texto");
    QTest::newRow("750 ml") << 750.0 << "ml" << "750 ml";
    QTest::newRow("1,5 L") << 1.5 << "L" << "1,5 L";
    QTest::newRow("0,25 kg") << 0.25 << "kg" << "0,25 kg";
    QTest::newRow("6 un") << 6.0 << "un" << "6 un";
    QTest::newRow("750 ML") << 750.0 << "ML" << "750 ML";
    QTest::newRow("sem unidade") << 750.0 << "" << "";
    QTest::newRow("quantidade 0") << 0.0 << "ml" << "";
}

void TstEtiquetasDados::conteudo()
{
    QFETCH(double, qtd);
    QFETCH(QString, un);
    QTEST(textoConteudo(qtd, un), "texto");
}

void TstEtiquetasDados::iva_data()
{
    QTest::addColumn<double>("taxa");
    QTest::addColumn<QString>("curta");
    QTest::addColumn<QString>("longa");
    QTest::newRow("23") << 23.0 << "IVA incl. 23%" << "(IVA incluído à taxa 23%)";
    QTest::newRow("13,5") << 13.5 << "IVA incl. 13,5%" << "(IVA incluído à taxa 13,5%)";
    QTest::newRow("6") << 6.0 << "IVA incl. 6%" << "(IVA incluído à taxa 6%)";
    QTest::newRow("0") << 0.0 << "IVA incl. 0%" << "(IVA incluído à taxa 0%)";
    // A negative rate stands for an unknown one, and the percentage is left out. Zero is a real
    // rate and is printed.
    QTest::newRow("desconhecida") << -1.0 << "IVA incl." << "(IVA incluído)";
}

void TstEtiquetasDados::iva()
{
    QFETCH(double, taxa);
    QTEST(textoIvaEtiqueta(taxa, true), "curta");
    QTEST(textoIvaEtiqueta(taxa, false), "longa");
}

// Thousands are set apart by dots and decimals by a comma, always with two decimals. Without a
// currency there is no trailing space.
void TstEtiquetasDados::preco_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("moeda");
    QTest::addColumn<QString>("texto");
    QTest::newRow("1,50") << 1.5 << "€" << "1,50 €";
    QTest::newRow("2.500,50") << 2500.5 << "€" << "2.500,50 €";
    QTest::newRow("milhão") << 1000000.25 << "€" << "1.000.000,25 €";
    QTest::newRow("negativo") << -5000.0 << "€" << "-5.000,00 €";
    // 0.125 is exact in binary, so this is a true half cent, and it must round up to 0,13.
    QTest::newRow("meio cêntimo") << 0.125 << "€" << "0,13 €";
    QTest::newRow("MT") << 12.5 << "MT" << "12,50 MT";
    QTest::newRow("sem moeda") << 999.0 << "" << "999,00";
}

void TstEtiquetasDados::preco()
{
    QFETCH(double, valor);
    QFETCH(QString, moeda);
    OpcoesEtiqueta o;
    o.moeda = moeda;
    QTEST(formatarPrecoEtiqueta(valor, o), "texto");
}

// The content is added only when the description does not already hold it. "1,5 L" is recognised
// in "Água 1,5L" despite the missing space, so it is not printed twice.
void TstEtiquetasDados::descricaoComConteudo()
{
    DadosEtiqueta d;
    d.designacao = "Água 1,5L";
    d.conteudo = "1,5 L";
    QCOMPARE(designacaoComConteudo(d), QString("Água 1,5L"));
    d.designacao = "Vinho tinto";
    d.conteudo = "750 ml";
    QCOMPARE(designacaoComConteudo(d), QString("Vinho tinto 750 ml"));
    d.conteudo.clear();
    QCOMPARE(designacaoComConteudo(d), QString("Vinho tinto"));
}

// The label takes one barcode per article. It must not be deleted, must stand for a single unit
// and must have the length of an EAN; of several that qualify, the first one added wins.
void TstEtiquetasDados::escolhaDoBarcode()
{
    BdTeste &b = *m_bd;
    const int a = novoArtigo(b, "A1", "Com dois", 1.0);
    QVERIFY(novoBarcode(b, "A1", "123456789"));     // 9 digits, lower id: not an EAN
    // The check digit plays no part in the choice: for 560123456789 it would be 2, not 0, and the
    // code is still picked.
    QVERIFY(novoBarcode(b, "A1", "5601234567890")); // 13 digits
    QVERIFY(novoBarcode(b, "A1", "5609999999999"));
    const int p = novoArtigo(b, "P1", "Só pack e apagado", 1.0);
    // Quantity 6 marks the barcode of a pack, which must not go on the label of one unit. The
    // other barcode of P1 is deleted, so the article ends up with none.
    QVERIFY(novoBarcode(b, "P1", "5600000000017", 6));
    QVERIFY(novoBarcode(b, "P1", "5600000000024", 1, 1));
    const int t = novoArtigo(b, "T1", "Com espaços", 1.0);
    // The blanks around the code are removed before its length is judged and before it is
    // returned.
    QVERIFY(novoBarcode(b, "T1", " 96385074 "));

    const QList<DadosEtiqueta> d = b.db().dadosEtiquetas(listaEtiquetas({{a, 1}, {p, 1}, {t, 1}}));
    QCOMPARE(d.size(), 3);
    QCOMPARE(d.at(0).ean, QString("5601234567890"));
    QCOMPARE(d.at(1).ean, QString());
    QCOMPARE(d.at(2).ean, QString("96385074"));
}

void TstEtiquetasDados::copiasEOrdem()
{
    BdTeste &b = *m_bd;
    const int a = novoArtigo(b, "A", "Primeiro", 1.99, "conteudo_qtd, conteudo_un", "750, 'ml'");
    const int c = novoArtigo(b, "C", "Segundo", 2.0);
    // Copies are held between 1 and 999: 0 and -4 become 1, and 1500 becomes 999. The unknown
    // article 424242 is dropped, and the repeated one stays as two entries in their places.
    QVariantList l = listaEtiquetas({{c, 0}, {a, 1500}, {424242, 3}, {a, -4}});
    // An entry without a copies key counts as one copy, and an entry that is not a map is passed
    // over.
    l.append(QVariantMap{{"id", c}});
    l.append(QStringLiteral("não é um mapa"));
    const QVariantList m = b.db().etiquetasDadosQml(l);
    QCOMPARE(m.size(), 4);
    QList<int> ids, copias;
    for (const QVariant &v : m) {
        ids << v.toMap().value("id").toInt();
        copias << v.toMap().value("copias").toInt();
    }
    QCOMPARE(ids, QList<int>({c, a, a, c}));
    QCOMPARE(copias, QList<int>({1, 999, 1, 1}));
    const QVariantMap r = m.at(1).toMap();
    QCOMPARE(r.size(), 11);
    QCOMPARE(r.value("conteudo").toString(), QString("750 ml"));
    QVERIFY(r.value("tem_pu").toBool());
    // 1.99 / 0.75 is 2.6533, so the value in the map has already been rounded to cents.
    QCOMPARE(r.value("pu").toDouble(), 2.65);
    QCOMPARE(r.value("pu_ref").toString(), QString("L"));
    QCOMPARE(m.at(0).toMap().value("tem_pu").toBool(), false);
    QCOMPARE(m.at(0).toMap().value("conteudo").toString(), QString());
}

void TstEtiquetasDados::taxaEOpcoes()
{
    BdTeste &b = *m_bd;
    // The tax code and the rate column disagree on purpose: a code that is set wins over the
    // column. The second article has an empty code, so its column value 13.5 is used.
    const int r = novoArtigo(b, "R", "Reduzida", 1.0, "iva_codigo, iva", "'reduzida', 23");
    const int c = novoArtigo(b, "C", "Coluna", 1.0, "iva_codigo, iva", "'', 13.5");
    const QList<DadosEtiqueta> d = b.db().dadosEtiquetas(listaEtiquetas({{r, 1}, {c, 1}}));
    QCOMPARE(d.at(0).iva, taxaIva("reduzida"));
    QCOMPARE(d.at(1).iva, 13.5);

    QVERIFY(b.db().configSet("loja_nome", "  Mercearia Central  "));
    // The first argument turns the barcode on and the second the shop name. Without the second the
    // name stays empty even though it is configured; with it, the name comes trimmed.
    OpcoesEtiqueta o = b.db().opcoesEtiqueta(true, false);
    QCOMPARE(o.loja, QString());
    QCOMPARE(o.moeda, QString("€"));
    QVERIFY(o.barcode);
    o = b.db().opcoesEtiqueta(false, true);
    QCOMPARE(o.loja, QString("Mercearia Central"));
    QVERIFY(!o.barcode);
}

// Each row carries the name of a branch in selecao(). A new row needs a branch spelt the same way,
// because a name that matches none would pass without checking anything.
void TstEtiquetasDados::selecao_data()
{
    QTest::addColumn<QString>("caso");
    QTest::newRow("um carácter não procura") << "umCaracter";
    QTest::newRow("barcode completo") << "barcode";
    QTest::newRow("SDR nunca") << "sdr";
    QTest::newRow("impresso 1,99 agora 2,09") << "alterado";
    QTest::newRow("nunca impresso") << "nunca";
    QTest::newRow("serviços nunca") << "servico";
    QTest::newRow("código antes de barcode") << "codigo";
    QTest::newRow("percentagem é curinga") << "curinga";
}

// All cases start from the same four articles: two ordinary ones, the deposit article with code
// SDR and a service. The last two exist to show that they are left out.
void TstEtiquetasDados::selecao()
{
    QFETCH(QString, caso);
    BdTeste &b = *m_bd;
    DatabaseManager &db = b.db();
    const int leite = novoArtigo(b, "L1", "Leite meio gordo", 0.79);
    QVERIFY(novoBarcode(b, "L1", "5601111111118"));
    QVERIFY(novoBarcode(b, "L1", "5602222222225", 1, 1));
    const int sdr = novoArtigo(b, "SDR", "Depósito SDR", 0.10);
    const int serv = novoArtigo(b, "SV", "Serviço de entrega", 2.5, "saft_tipo", "'S'");
    const int vinho = novoArtigo(b, "V1", "Vinho tinto", 1.99);
    // The search returns maps and the price check returns bare ids; this reduces both to a list of
    // ids.
    const auto ids = [](const QVariantList &l) {
        QList<int> r;
        for (const QVariant &v : l)
            r << (v.typeId() == QMetaType::QVariantMap ? v.toMap().value("id").toInt() : v.toInt());
        return r;
    };

    if (caso == "umCaracter") {
        QVERIFY(db.etiquetasProcurarQml("L").isEmpty());
        // The length is judged after trimming, so one letter among blanks is still too short. Two
        // characters are enough to search.
        QVERIFY(db.etiquetasProcurarQml("  e  ").isEmpty());
        QCOMPARE(ids(db.etiquetasProcurarQml("ei")), QList<int>({leite}));
    } else if (caso == "barcode") {
        QCOMPARE(ids(db.etiquetasProcurarQml("5601111111118")), QList<int>({leite}));
        QVERIFY(db.etiquetasProcurarQml("5602222222225").isEmpty()); // deleted barcode
        QVERIFY(db.etiquetasProcurarQml("560111111111").isEmpty());  // not the whole code
        // The lookup by code trims its input and answers 0 when nothing matches, as it does for
        // the deleted barcode below.
        QCOMPARE(db.etiquetasIdPorCodigoQml("  5601111111118 "), leite);
        QCOMPARE(db.etiquetasIdPorCodigoQml("5602222222225"), 0);
    } else if (caso == "sdr") {
        QVERIFY(db.etiquetasProcurarQml("SDR").isEmpty());
        QVERIFY(db.etiquetasProcurarQml("Depósito").isEmpty());
        // The price is changed so that the deposit article would have a reason to be listed; it
        // must stay out all the same.
        QVERIFY(b.exec(QStringLiteral("UPDATE artigos SET preco1 = 0.12 WHERE id = %1").arg(sdr)));
        QVERIFY(!ids(db.etiquetasIdsPrecoAlteradoQml(true)).contains(sdr));
    } else if (caso == "alterado") {
        // Marking records the price on the printed label, 1.99. The change to 2.09 then lists the
        // article, and marking it again takes it off the list.
        db.etiquetasMarcarImpressasQml(listaEtiquetas({{vinho, 1}}));
        QVERIFY(!ids(db.etiquetasIdsPrecoAlteradoQml(false)).contains(vinho));
        QVERIFY(b.exec(QStringLiteral("UPDATE artigos SET preco1 = 2.09 WHERE id = %1").arg(vinho)));
        QCOMPARE(ids(db.etiquetasIdsPrecoAlteradoQml(false)), QList<int>({vinho}));
        // With true the list also includes articles that were never printed; with false only those
        // whose price changed.
        QVERIFY(ids(db.etiquetasIdsPrecoAlteradoQml(true)).contains(vinho));
        db.etiquetasMarcarImpressasQml(listaEtiquetas({{vinho, 1}}));
        QVERIFY(!ids(db.etiquetasIdsPrecoAlteradoQml(true)).contains(vinho));
    } else if (caso == "nunca") {
        QCOMPARE(ids(db.etiquetasIdsPrecoAlteradoQml(true)), QList<int>({leite, vinho}));
        QVERIFY(ids(db.etiquetasIdsPrecoAlteradoQml(false)).isEmpty());
        s_agora = s_agora.addSecs(60);
        // The price is changed by plain SQL, and the article has no printed label to compare with.
        // It is still noticed, and the time recorded is that of the test clock: 10:00:00 plus 60
        // seconds.
        QVERIFY(b.exec(QStringLiteral("UPDATE artigos SET preco1 = 0.85 WHERE id = %1").arg(leite)));
        QCOMPARE(ids(db.etiquetasIdsPrecoAlteradoQml(false)), QList<int>({leite}));
        QCOMPARE(b.valor(QStringLiteral("SELECT alterado_em FROM etiquetas_preco_ref WHERE artigo_id = %1").arg(leite))
                     .toString(),
                 QString("2026-03-02 10:01:00"));
        QCOMPARE(ids(db.etiquetasIdsPrecoAlteradoQml(false)), QList<int>({leite})); // stays until marked
    } else if (caso == "servico") {
        QVERIFY(b.exec(QStringLiteral("UPDATE artigos SET preco1 = 3 WHERE id = %1").arg(serv)));
        QVERIFY(!ids(db.etiquetasIdsPrecoAlteradoQml(true)).contains(serv));
        // Not only services are left out: an article that is for sale at price 0 gets no label
        // either.
        QVERIFY(b.exec(QStringLiteral("UPDATE artigos SET preco1 = 0, flg_venda = 1 WHERE id = %1").arg(vinho)));
        QVERIFY(!ids(db.etiquetasIdsPrecoAlteradoQml(true)).contains(vinho));
    } else if (caso == "codigo") {
        const int outro = novoArtigo(b, "5601111111118X", "Outro", 1.0);
        // Only the code changes; the uid stays "uid-5601111111118X". That is why the barcode in
        // the next line is still attached through the old code.
        QVERIFY(b.exec("UPDATE artigos SET codigo = 'V1B' WHERE codigo = '5601111111118X'"));
        // This barcode equals the code of the wine article, which creates the clash the case is
        // about.
        QVERIFY(novoBarcode(b, "5601111111118X", "V1"));
        QCOMPARE(db.etiquetasIdPorCodigoQml("V1"), vinho); // the article's own code first
        QCOMPARE(db.etiquetasIdPorCodigoQml("V1B"), outro);
        QCOMPARE(db.etiquetasIdPorCodigoQml("   "), 0);
    } else if (caso == "curinga") {
        // The characters % and _ keep their SQL LIKE meaning in a search: % spans "nho " here, and
        // _ stands for the 1 of "L1" below.
        QCOMPARE(ids(db.etiquetasProcurarQml("Vi%tinto")), QList<int>({vinho}));
        QCOMPARE(ids(db.etiquetasProcurarQml("L_")), QList<int>({leite}));
    }
}

void TstEtiquetasDados::familias()
{
    BdTeste &b = *m_bd;
    DatabaseManager &db = b.db();
    // A tree three levels deep, Bebidas, Vinhos, Tintos, plus two inactive families: one below an
    // active parent and one that is itself a parent.
    QVERIFY(b.exec("INSERT INTO familias (id, nome, familia_pai, ativo) VALUES (1, 'Bebidas', NULL, 1), "
                   "(2, 'Vinhos', 1, 1), (3, 'Tintos', 2, 1), (4, 'Águas', 1, 0), (5, 'Mercearia', NULL, 1), "
                   "(6, 'Antiga', NULL, 0), (7, 'Doces', 6, 1)"));
    QStringList nomes;
    for (const QVariant &v : db.etiquetasFamiliasQml())
        nomes << v.toMap().value("nome").toString() + "/" + v.toMap().value("pai").toString();
    // Sorted by the parent's name, or by the family's own name when it has no parent: Antiga,
    // Bebidas, Bebidas, Mercearia, Vinhos. Inactive families are not listed, but Antiga still
    // appears as the parent of Doces.
    QCOMPARE(nomes, QStringList({"Doces/Antiga", "Bebidas/", "Vinhos/Bebidas", "Mercearia/", "Tintos/Vinhos"}));

    const int cola = novoArtigo(b, "B1", "Cola", 1.0, "familia", "1");
    const int vinho = novoArtigo(b, "V1", "Vinho da casa", 5.0, "familia", "2");
    // Tintos lies two levels below Bebidas. Asking for a family takes in its direct subfamilies,
    // the inactive Águas among them, but not this level.
    novoArtigo(b, "T1", "Tinto reserva", 9.0, "familia", "3");
    const int agua = novoArtigo(b, "A1", "Água", 0.5, "familia", "4");
    // This article and the next three belong to the requested family but are deactivated, not for
    // sale, the deposit or a service, so none of them may be returned.
    novoArtigo(b, "D1", "Desativado", 1.0, "familia, desactivo", "1, 1");
    novoArtigo(b, "N1", "Não à venda", 1.0, "familia, flg_venda", "1, 0");
    novoArtigo(b, "SDR", "Depósito", 0.1, "familia", "1");
    novoArtigo(b, "S1", "Serviço", 1.0, "familia, saft_tipo", "1, 'S'");
    QVariantList r = db.etiquetasIdsFamiliasQml({1});
    // "Água" comes last because its first letter starts with byte 0xC3 in UTF-8, above the ASCII
    // letters.
    QCOMPARE(r, QVariantList({cola, vinho, agua})); // by description, as SQLite compares it
    // Ids of zero or below name no family, and the result is an empty list, not all the articles.
    QVERIFY(db.etiquetasIdsFamiliasQml({0, -3}).isEmpty());
}

// A second print replaces the first record of the article. One row remains, with the new price and
// the time one hour later, and the unknown id 777 leaves none.
void TstEtiquetasDados::marcarDuasVezes()
{
    BdTeste &b = *m_bd;
    const int a = novoArtigo(b, "A", "Arroz", 1.234);
    b.db().etiquetasMarcarImpressasQml(listaEtiquetas({{a, 2}, {777, 1}}));
    s_agora = s_agora.addSecs(3600);
    QVERIFY(b.exec(QStringLiteral("UPDATE artigos SET preco1 = 1.5 WHERE id = %1").arg(a)));
    b.db().etiquetasMarcarImpressasQml(listaEtiquetas({{a, 1}}));
    QCOMPARE(b.valor("SELECT COUNT(*) FROM etiquetas_impressas").toInt(), 1);
    QCOMPARE(b.valor("SELECT preco FROM etiquetas_impressas").toDouble(), 1.5);
    QCOMPARE(b.valor("SELECT impresso_em FROM etiquetas_impressas").toString(), QString("2026-03-02 11:00:00"));
}

QTEST_MAIN(TstEtiquetasDados)
#include "tst_etiquetasdados.moc"
