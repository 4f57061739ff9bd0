/*
 * Runs the stock queries of DatabaseManager on a test database and checks what they give back: the
 * warehouse list, the article search, the lookup by read code, the theoretical stock and who may
 * see it. One database serves the whole run; init empties the article, barcode and stock tables
 * and two config keys before each test, so a test starts by inserting its own rows. Rows put in
 * armazens, utilizadores and papel_permissoes outlast init, so the tests that write them delete
 * them by hand. The batch lookup is compared with two plain statements kept here as the reference.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "stock/ArtigosPorCodigo.h"

#include <QSqlQuery>
#include <QtTest>

// Qt Test finds the tests through the private slots, so a new one has to be declared here to run.
// A slot ending in _data fills the table that its namesake reads with QFETCH, one call for each
// row.
class TstStockConsultas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void armazensLocaisSemRede();
    void armazensDaRede();
    void pesquisaArtigos();
    void pesquisaLimiteEOrdem();
    void porCodigo_data();
    void porCodigo();
    void porCodigosComoUmAUm();
    void stockTeorico();
    void podeVerTeorico_data();
    void podeVerTeorico();

private:
    int artigo(const QString &codigo, const QString &designacao, const QString &extra = QString());

    std::unique_ptr<BdTeste> m_bd;
};

void TstStockConsultas::initTestCase()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
}

void TstStockConsultas::init()
{
    QVERIFY(m_bd->exec("DELETE FROM artigos"));
    QVERIFY(m_bd->exec("DELETE FROM artigo_barcodes"));
    QVERIFY(m_bd->exec("DELETE FROM stock_armazem"));
    // Without these keys the warehouses come from the local table and the right to see theoretical
    // stock follows the role. A network list left by armazensDaRede would change what
    // armazensLocaisSemRede reads.
    QVERIFY(m_bd->exec("DELETE FROM config WHERE chave IN ('armazens_rede_json', 'stock_inv_desvio')"));
}

// extra: "col = value, ..." pairs set after the insert.
int TstStockConsultas::artigo(const QString &codigo, const QString &designacao, const QString &extra)
{
    QSqlQuery q(m_bd->db().ligacao());
    q.prepare("INSERT INTO artigos (codigo, designacao, uid) VALUES (?, ?, ?)");
    q.addBindValue(codigo);
    q.addBindValue(designacao);
    // The uid follows from the code, so a test can link a barcode without reading the article
    // back: CERV gets uid-CERV, the artigo_uid that porCodigo inserts.
    q.addBindValue(QStringLiteral("uid-") + codigo);
    if (!q.exec())
        return 0;
    const int id = q.lastInsertId().toInt();
    // extra becomes part of the SQL text, so strings in it bring their own quotes. It must hold no
    // numbered % marker, since the second arg would put the id there.
    if (!extra.isEmpty())
        VERIFICAR_OU_DEVOLVER(m_bd->exec(QStringLiteral("UPDATE artigos SET %1 WHERE id = %2").arg(extra).arg(id)), 0);
    return id;
}

void TstStockConsultas::armazensLocaisSemRede()
{
    // These join the main warehouse already in the database. ARM02 is active and is listed; ARM03
    // has ativo = 0 and must stay out, which gives 2 entries and not 3, the main one first.
    QVERIFY(m_bd->exec("INSERT INTO armazens (codigo, nome, principal, ativo, ordem) VALUES ('ARM02', 'Cave', 0, 1, 2)"));
    QVERIFY(m_bd->exec("INSERT INTO armazens (codigo, nome, principal, ativo, ordem) VALUES ('ARM03', 'Velho', 0, 0, 3)"));
    const QVariantList l = m_bd->db().stockArmazensQml();
    QCOMPARE(l.size(), 2);
    const QVariantMap p = l.at(0).toMap();
    QCOMPARE(p.value("principal").toBool(), true);
    QCOMPARE(p.value("destaLoja").toBool(), true);
    QCOMPARE(p.value("viatura").toBool(), false);
    QCOMPARE(l.at(1).toMap().value("nome").toString(), QString("Cave"));
    QCOMPARE(l.at(1).toMap().value("principal").toBool(), false);
    QVERIFY(m_bd->exec("DELETE FROM armazens WHERE codigo IN ('ARM02', 'ARM03')"));
}

void TstStockConsultas::armazensDaRede()
{
    // Four cases in one list: the main warehouse of this shop, a vehicle of this shop (it has a
    // matricula), the main warehouse of another shop, and one of another shop whose loja_nome is
    // empty.
    QVERIFY(m_bd->db().configSet(
                "armazens_rede_json",
                "[{\"id\":1,\"nome\":\"Loja\",\"principal\":1,\"desta_loja\":1},"
                "{\"id\":5,\"nome\":\"Carrinha\",\"desta_loja\":1,\"matricula\":\"AA-11-BB\"},"
                "{\"id\":7,\"nome\":\"Central\",\"principal\":1,\"desta_loja\":0,\"loja_nome\":\"Porto\"},"
                "{\"id\":8,\"nome\":\"Sem loja\",\"desta_loja\":0,\"loja_nome\":\"\"}]"));

    // Without an argument only the entries with desta_loja = 1 come back, ids 1 and 5.
    const QVariantList meus = m_bd->db().stockArmazensQml();
    QCOMPARE(meus.size(), 2);
    QCOMPARE(meus.at(1).toMap().value("viatura").toBool(), true);
    QCOMPARE(meus.at(0).toMap().value("viatura").toBool(), false);

    // With true the other shops' warehouses come too, in the order of the JSON. Their shop name
    // goes in brackets after the name, as in Central (Porto), and an empty one adds no brackets.
    const QVariantList todos = m_bd->db().stockArmazensQml(true);
    QCOMPARE(todos.size(), 4);
    const QVariantMap central = todos.at(2).toMap();
    QCOMPARE(central.value("id").toInt(), 7);
    QCOMPARE(central.value("nome").toString(), QString("Central (Porto)"));
    QCOMPARE(central.value("destaLoja").toBool(), false);
    QCOMPARE(central.value("principal").toBool(), true);
    QCOMPARE(todos.at(3).toMap().value("nome").toString(), QString("Sem loja"));
}

void TstStockConsultas::pesquisaArtigos()
{
    DatabaseManager &db = m_bd->db();
    // The cost is the last one when above zero, else the average: CAF01 has 0 and 2.5 and gives
    // 2.5, CAF02 has 3.25 and 9 and gives 3.25.
    const int a = artigo("CAF01", "Café em grão", "ultimo_custo = 0, custo_medio = 2.5, unidades = 'kg', "
                                                   "iva_compra = 6");
    artigo("CAF02", "Café moído", "ultimo_custo = 3.25, custo_medio = 9");
    artigo("CAF03", "Café apagado", "apagado = 1");
    artigo("CAF04", "Café inactivo", "desactivo = 1");
    artigo("X", "Descafeinado");

    // A search of blanks alone gives nothing, not the whole article list.
    QVERIFY(db.stockArtigosQml("   ").isEmpty());

    // The blanks around the text are dropped before matching. The third hit is Descafeinado, found
    // in the middle of its designation, as its code X does not match.
    const QVariantList l = db.stockArtigosQml(" caf ");
    QCOMPARE(l.size(), 3);  // designations and codes, case-insensitive, never deleted or disabled
    QCOMPARE(l.at(0).toMap().value("designacao").toString(), QString("Café em grão"));
    const QVariantMap m = l.at(0).toMap();
    QCOMPARE(m.value("id").toInt(), a);
    QCOMPARE(m.value("codigo").toString(), QString("CAF01"));
    QCOMPARE(m.value("unidade").toString(), QString("kg"));
    QCOMPARE(m.value("iva_compra").toDouble(), 6.0);
    QCOMPARE(m.value("custo").toDouble(), 2.5);
    QCOMPARE(m.value("uid").toString(), QString("uid-CAF01"));
    QCOMPARE(l.at(1).toMap().value("custo").toDouble(), 3.25);
}

void TstStockConsultas::pesquisaLimiteEOrdem()
{
    // Inserted in reverse order: the result follows the designation.
    for (int i = 50; i >= 1; --i)
        QVERIFY(artigo(QStringLiteral("L%1").arg(i), QStringLiteral("Lata %1").arg(i, 2, 10, QChar('0'))) > 0);
    // The limit of 40 must apply after the sort. Cutting first would keep the rows inserted first,
    // 50 down to 11, and the list would open with Lata 11. The zero padding makes text order equal
    // number order, which the unpadded codes L1 to L50 do not have.
    const QVariantList l = m_bd->db().stockArtigosQml("lata");
    QCOMPARE(l.size(), 40);
    QCOMPARE(l.first().toMap().value("designacao").toString(), QString("Lata 01"));
    QCOMPARE(l.last().toMap().value("designacao").toString(), QString("Lata 40"));
}

void TstStockConsultas::porCodigo_data()
{
    QTest::addColumn<QString>("lido");
    QTest::addColumn<bool>("encontrado");
    QTest::addColumn<QString>("codigoArtigo");
    QTest::addColumn<double>("quantidade");
    // The blanks test the trimming, and the 6 is the pack quantity stored with the barcode.
    QTest::newRow("codigo de barras x6") << " 5600000000006 " << true << "CERV" << 6.0;
    // A stored quantity of 0 counts as 1, so reading the code still means one unit.
    QTest::newRow("codigo de barras qtd 0") << "5600000000000" << true << "CERV" << 1.0;
    QTest::newRow("codigo do artigo") << "CERV" << true << "CERV" << 1.0;
    // The barcode VELHO belongs to a deleted article with quantity 12. It is passed over, and the
    // article whose own code is VELHO answers with quantity 1.
    QTest::newRow("barras de artigo apagado cai no codigo") << "VELHO" << true << "VELHO" << 1.0;
    // Unlike the search, the lookup by code does find a disabled article; only deleted ones are
    // refused.
    QTest::newRow("desactivo encontrado") << "INACT" << true << "INACT" << 1.0;
    QTest::newRow("apagado nao") << "APAG" << false << "" << 0.0;
    QTest::newRow("vazio") << "  " << false << "" << 0.0;
}

void TstStockConsultas::porCodigo()
{
    QFETCH(QString, lido);
    QFETCH(bool, encontrado);
    QFETCH(QString, codigoArtigo);
    QFETCH(double, quantidade);

    artigo("CERV", "Cerveja", "ultimo_custo = 0.8");
    artigo("APAGADO", "Artigo apagado", "apagado = 1");
    artigo("VELHO", "Artigo com o código do barras");
    artigo("INACT", "Inactivo", "desactivo = 1");
    artigo("APAG", "Apagado", "apagado = 1");
    QVERIFY(m_bd->exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade) VALUES "
                       "('uid-CERV', '5600000000006', 6), ('uid-CERV', '5600000000000', 0), "
                       "('uid-APAGADO', 'VELHO', 12)"));

    const QVariantMap r = m_bd->db().stockArtigoPorCodigoQml(lido);
    QCOMPARE(r.value("encontrado").toBool(), encontrado);
    if (!encontrado) {
        // A miss holds the key encontrado and nothing else, so a caller has to test it before
        // reading other keys.
        QCOMPARE(r.size(), 1);
        return;
    }
    QCOMPARE(r.value("codigo").toString(), codigoArtigo);
    QCOMPARE(r.value("quantidade").toDouble(), quantidade);
    // The search result carries the uid, this one must not.
    QVERIFY(!r.contains("uid"));
    for (const char *k : {"id", "designacao", "unidade", "iva_compra", "custo"})
        QVERIFY2(r.contains(k), k);
    if (codigoArtigo == "CERV")
        QCOMPARE(r.value("custo").toDouble(), 0.8);
}

// Many codes read at once find, code by code, what one statement per code
// found before: barcode first (with its pack quantity), else the article
// code, the first match of each, whatever the text of the code.
void TstStockConsultas::porCodigosComoUmAUm()
{
    // 400 articles whose remainders mix the cases: every 37th shares the code DUP (ten of them),
    // every 29th is deleted, every 31st disabled. Multiples of 3 have last cost 0 and so fall back
    // to 1.25, and units are null except for multiples of 5.
    QVERIFY(m_bd->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                       "INSERT INTO artigos (codigo, designacao, uid, apagado, desactivo, ultimo_custo, custo_medio, "
                       "iva_compra, unidades) SELECT CASE WHEN i % 37 = 0 THEN 'DUP' ELSE 'C' || i END, 'Artigo ' || i, "
                       "'u' || i, (i % 29 = 0), (i % 31 = 0), (i % 3) * 0.7, 1.25, "
                       "CASE WHEN i % 2 THEN 6 ELSE 23 END, CASE WHEN i % 5 = 0 THEN 'kg' END FROM n"));
    // 300 barcodes, each for a different article because 7 and 400 share no factor. Quantities run
    // through 6, -1, 0.5 and 0; every 23rd barcode is deleted, and every 50th looks like an
    // article code, such as C51.
    QVERIFY(m_bd->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                       "INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, apagado, uid) SELECT "
                       "'u' || ((i * 7) % 400 + 1), CASE WHEN i % 50 = 0 THEN 'C' || (i + 1) ELSE '56' || i END, "
                       "CASE i % 4 WHEN 0 THEN 0 WHEN 1 THEN 6 WHEN 2 THEN -1 ELSE 0.5 END, (i % 23 = 0), 'b' || i FROM n"));
    // Quotes, a backslash and accents must pass through the batch unharmed. The article with an
    // empty code is there to show that a blank reading does not find it.
    QVERIFY(m_bd->exec("INSERT INTO artigos (codigo, designacao, uid) VALUES ('a\"b\\c', 'Aspas', 'ux1'), "
                       "('Çé€ 1', 'Acentos', 'ux2'), ('', 'Sem código', 'ux3')"));
    // " C5 " and "C5" are separate keys with the same article. C29 is a deleted article, 5646 a
    // deleted barcode (46 is a multiple of 23), and 56300 does not exist because barcode 300 was
    // stored as C301.
    QStringList codigos{" C5 ", "C5", "", "   ", "DUP", "a\"b\\c", "Çé€ 1", "NADA", "C29", "5646", "56300"};
    for (int i = 0; i < 320; ++i)
        codigos << (i % 2 ? QStringLiteral("56%1").arg(i) : QStringLiteral("C%1").arg(i));

    // The two statements of each code, as they were.
    const char *colunas = "SELECT a.id, COALESCE(a.codigo,''), a.designacao, COALESCE(a.unidades,'un'), "
                          "COALESCE(a.iva_compra, a.iva, 0), COALESCE(a.ultimo_custo,0), COALESCE(a.custo_medio,0)";
    QSqlQuery barcode(m_bd->db().ligacao()), codigo(m_bd->db().ligacao());
    // The quantity is added after the shared columns, at index 7, so registo can read indexes 0 to
    // 6 from either statement.
    QVERIFY(barcode.prepare(QLatin1String(colunas) + " , b.quantidade FROM artigo_barcodes b JOIN artigos a ON "
                            "a.uid = b.artigo_uid WHERE b.codigo = ? AND COALESCE(b.apagado,0) = 0 AND "
                            "COALESCE(a.apagado,0) = 0 LIMIT 1"));
    QVERIFY(codigo.prepare(QLatin1String(colunas) + " FROM artigos a WHERE a.codigo = ? AND COALESCE(a.apagado,0) = 0 LIMIT 1"));
    const auto registo = [](const QSqlQuery &q) {
        const double ultimo = q.value(5).toDouble();
        return QVariantMap{{"id", q.value(0).toInt()}, {"codigo", q.value(1).toString()},
                           {"designacao", q.value(2).toString()}, {"unidade", q.value(3).toString()},
                           {"iva_compra", q.value(4).toDouble()}, {"custo", ultimo > 0.0 ? ultimo : q.value(6).toDouble()},
                           {"encontrado", true}};
    };
    QHash<QString, QVariantMap> antes;
    int achados = 0, porBarras = 0;
    for (const QString &c : codigos) {
        QVariantMap m{{"encontrado", false}};
        const QString t = c.trimmed();
        if (!t.isEmpty()) {
            barcode.bindValue(0, t);
            codigo.bindValue(0, t);
            if (barcode.exec() && barcode.next()) {
                m = registo(barcode);
                // Only a quantity above zero is kept: 6 and 0.5 stay, while 0 and -1 become 1.
                m.insert("quantidade", barcode.value(7).toDouble() > 0 ? barcode.value(7).toDouble() : 1.0);
                ++porBarras;
            } else if (codigo.exec() && codigo.next()) {
                m = registo(codigo);
                m.insert("quantidade", 1.0);
            }
            // Ends both selects before the next code is bound, since LIMIT 1 results are not read
            // to their end.
            barcode.finish();
            codigo.finish();
        }
        achados += m.value("encontrado").toBool();
        // Keyed by the text as read, not the trimmed one, as the batch result must be.
        antes.insert(c, m);
    }
    // Guards the data itself: with 331 codes, both ways of finding and more than five misses must
    // occur, or the comparison below would prove little.
    QVERIFY2(achados > 200 && porBarras > 50 && achados < codigos.size() - 5,
             qPrintable(QStringLiteral("%1 %2 %3").arg(achados).arg(porBarras).arg(codigos.size())));
    const QHash<QString, QVariantMap> agora = db_artigosPorCodigos(m_bd->db().ligacao(), codigos);
    // Equal sizes rule out extra keys. A key absent from the batch gives an empty map in the loop,
    // which differs even from a miss.
    QCOMPARE(agora.size(), antes.size());
    for (auto it = antes.constBegin(); it != antes.constEnd(); ++it)
        QVERIFY2(agora.value(it.key()) == it.value(), qPrintable(it.key()));
}

void TstStockConsultas::stockTeorico()
{
    // The values are article, warehouse and quantity. The negative stock of warehouse 2 must come
    // back as it is, and a pair without a row gives 0.
    QVERIFY(m_bd->exec("INSERT INTO stock_armazem VALUES (10, 1, 4.5), (10, 2, -1)"));
    DatabaseManager &db = m_bd->db();
    QCOMPARE(db.stockTeoricoQml(1, 10), 4.5);
    QCOMPARE(db.stockTeoricoQml(2, 10), -1.0);
    QCOMPARE(db.stockTeoricoQml(10, 1), 0.0);  // argument order: warehouse, article
    QCOMPARE(db.stockTeoricoQml(1, 11), 0.0);
}

void TstStockConsultas::podeVerTeorico_data()
{
    QTest::addColumn<QString>("valor");  // null: no row
    QTest::addColumn<bool>("permitido");  // the role's stock_ver_teorico rule
    QTest::addColumn<bool>("pode");
    QTest::newRow("sempre com brancos") << " sempre " << false << true;
    // The value is matched with its case, so Sempre is no known word and the role decides, here
    // with a refusal.
    QTest::newRow("Sempre maiuscula cai no papel") << "Sempre" << false << false;
    // nunca wins over a role that allows it, just as sempre wins over one that refuses.
    QTest::newRow("nunca") << "nunca" << true << false;
    QTest::newRow("papel permite") << "papel" << true << true;
    QTest::newRow("papel recusa") << "papel" << false << false;
    QTest::newRow("sem valor: papel") << QString() << false << false;
}

void TstStockConsultas::podeVerTeorico()
{
    QFETCH(QString, valor);
    QFETCH(bool, permitido);
    QFETCH(bool, pode);
    // The user and the rule of the previous data row are still there, so both go before being
    // inserted anew.
    QVERIFY(m_bd->exec("DELETE FROM papel_permissoes WHERE papel = 'contador'"));
    QVERIFY(m_bd->exec("DELETE FROM utilizadores WHERE nome = 'Contador'"));
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (nome, pin_code, papel) VALUES ('Contador', 'x', 'contador')"));
    const int op = m_bd->valor("SELECT id FROM utilizadores WHERE nome = 'Contador'").toInt();
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO papel_permissoes (papel, grupo, permitido) "
                                      "VALUES ('contador', 'stock_ver_teorico', %1)")
                           .arg(permitido ? 1 : 0)));
    // A null value leaves the key absent, as init made it, which is a different case from storing
    // an empty text.
    if (!valor.isNull())
        QVERIFY(m_bd->db().configSet("stock_inv_desvio", valor));
    QCOMPARE(m_bd->db().stockPodeVerTeoricoQml(op), pode);
}

QTEST_GUILESS_MAIN(TstStockConsultas)
#include "tst_stockconsultas.moc"
