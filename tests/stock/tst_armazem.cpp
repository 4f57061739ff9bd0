/*
 * Checks warehouse documents: entry (EN), exit (SA) and transfer (TR). Saving one writes the
 * document, its lines, the stock movements, the article's stock and an audit entry, and the tests
 * follow these from the returned map into the tables. A refused document must leave no trace, not
 * even a used number. init() builds a fresh database with two warehouses before each test and each
 * data row, so numbers start again at 1.
 */
#include "FixtureCompras.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"

#include <QDate>

#include <limits>

using namespace fixture;

class TstArmazem : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void documentoMovimenta_data();
    void documentoMovimenta();
    void documentoRecusado_data();
    void documentoRecusado();
    void leituraDoArtigoFalha();
    void numeracaoPorPostoETipo();
    void listaEDetalhe();

private:
    // Usable only between init() and cleanup(), while m_bd holds a database.
    DatabaseManager &db() { return m_bd->db(); }
    // An origin of 0 stands for the main warehouse; a destination of 0 means none.
    QVariantMap gravar(const QString &tipo, const QVariantList &linhas, int origem = 0, int destino = 0,
                       const QString &motivo = QString());
    std::unique_ptr<BdTeste> m_bd;
    // Both ids are read from the database by init(), so the data tables refer to the warehouses as
    // 1 and 2 instead.
    int m_a1 = 0;  // main warehouse
    int m_a2 = 0;
};

void TstArmazem::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // Needs m_bd to be set, since db() goes through it.
    m_a1 = db().armazemPrincipalId();
    QVERIFY(m_bd->exec("INSERT INTO armazens (codigo, nome, ativo, ordem) VALUES ('ARM02', 'Cave', 1, 2)"));
    m_a2 = m_bd->valor("SELECT id FROM armazens WHERE codigo = 'ARM02'").toInt();
}

void TstArmazem::cleanup()
{
    // Qt Test also calls this after a failed test, so the database goes before the next row opens
    // its own.
    m_bd.reset();
}

QVariantMap TstArmazem::gravar(const QString &tipo, const QVariantList &linhas, int origem, int destino,
                               const QString &motivo)
{
    return db().movArmazemGravarQml(
        {{"tipo", tipo}, {"armazem_id", origem}, {"destino_id", destino}, {"motivo", motivo}, {"linhas", linhas}}, 0);
}

void TstArmazem::documentoMovimenta_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("motivo");
    // For a transfer the two movements are joined by "|" in the order they were written, the exit
    // from the origin first.
    QTest::addColumn<QString>("movimentos");  // tipo:qtd:armazém (1 or 2) per row
    QTest::addColumn<double>("stockFinal");
    // The article starts with 10 and the document moves 3: an entry gives 13, an exit 7.
    QTest::newRow("entrada") << "EN" << "" << "entrada:3:1" << 13.0;
    QTest::newRow("saída consumo") << "SA" << "consumo" << "consumo:-3:1" << 7.0;
    QTest::newRow("saída oferta") << "SA" << "oferta" << "ajuste:-3:1" << 7.0;
    // The reason is compared exactly: with a leading space it is no longer consumo, and the
    // movement becomes an ajuste.
    QTest::newRow("saída ' consumo'") << "SA" << " consumo" << "ajuste:-3:1" << 7.0;
    QTest::newRow("saída sem motivo") << "SA" << "" << "ajuste:-3:1" << 7.0;
    // The total of the article stays at 10, because -3 in one warehouse and +3 in the other cancel
    // out.
    QTest::newRow("transferência") << "TR" << "" << "transferencia:-3:1|transferencia:3:2" << 10.0;
}

void TstArmazem::documentoMovimenta()
{
    QFETCH(QString, tipo);
    QFETCH(QString, motivo);
    QFETCH(QString, movimentos);
    QFETCH(double, stockFinal);
    const int a = artigo(*m_bd, "A1", 10);
    // The stock is held twice, as a total in artigos and per warehouse in stock_armazem, so both
    // start at 10.
    stockArmazem(*m_bd, a, m_a1, 10);
    // a destination is given to every type; only a transfer uses it
    const QVariantMap r =
        gravar(tipo, {QVariantMap{{"artigo_id", a}, {"quantidade", 3}, {"custo_unit", 9}}}, m_a1, m_a2, motivo);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    // A reference is the type, the station and the number, so the first document of station 1 is
    // "EN 1/1" or "SA 1/1".
    const QString ref = tipo + " 1/1";
    QCOMPARE(r.value("ref").toString(), ref);

    QStringList obtidos;
    QSqlQuery q(db().ligacao());
    QVERIFY(q.exec("SELECT tipo, qtd, armazem_id, doc_id, doc_type, doc_serie IS NULL, numero, obs FROM stock_movimentos "
                   "ORDER BY id"));
    while (q.next()) {
        obtidos << QStringLiteral("%1:%2:%3").arg(q.value(0).toString()).arg(q.value(1).toDouble()).arg(
                       q.value(2).toInt() == m_a1 ? 1 : 2);
        // Each movement points back to its document through doc_id and doc_type; doc_serie stays
        // NULL for these documents.
        QCOMPARE(q.value(3).toLongLong(), r.value("id").toLongLong());
        QCOMPARE(q.value(4).toString(), tipo);
        QVERIFY(q.value(5).toBool());
        QCOMPARE(q.value(6).toInt(), 1);
        // The note is the reference alone, or the reference and the reason, which is kept as
        // typed: with " consumo" the space remains.
        QCOMPARE(q.value(7).toString(), motivo.isEmpty() ? ref : ref + " — " + motivo);
    }
    QCOMPARE(obtidos.join('|'), movimentos);
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT stock FROM artigos WHERE id = %1").arg(a)).toDouble(), stockFinal);
    // The destination was passed for the three types but is stored only for a transfer.
    QCOMPARE(m_bd->valor("SELECT destino_id IS NULL FROM mov_armazem").toBool(), tipo != "TR");
    QCOMPARE(m_bd->valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'doc_armazem'").toString(),
             ref + " — 1 linha(s)");
}

// Each row gives a document that must be refused and a piece of the expected message. gatilho
// holds the middle of a CREATE TRIGGER statement, used to make a write fail partway; when empty,
// the input itself is the cause. The word in linhas picks one of the line lists built in
// documentoRecusado().
void TstArmazem::documentoRecusado_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<int>("origem");   // 1, 2 or 0 (main)
    QTest::addColumn<int>("destino");  // 1, 2, 0 or 99 (a warehouse id without a row)
    QTest::addColumn<QString>("linhas");  // "valid", "none", "invalid"
    QTest::addColumn<QString>("gatilho");
    QTest::addColumn<QString>("erro");
    const QString destino = I18n::t("docarm.erro_destino");
    const QString semLinhas = I18n::t("stock.erro_sem_linhas");
    // The type is case-sensitive: "en" is not taken for "EN".
    QTest::newRow("tipo em minúsculas") << "en" << 1 << 0 << "valid" << "" << "tipo inválido";
    QTest::newRow("transferência sem destino") << "TR" << 1 << 0 << "valid" << "" << destino;
    // Origin 0 becomes the main warehouse, which is also destination 1. The comparison must
    // therefore come after the default is filled in, or stock would be moved onto itself.
    QTest::newRow("origem principal por omissão = destino") << "TR" << 0 << 1 << "valid" << "" << destino;
    QTest::newRow("sem linhas") << "SA" << 1 << 0 << "none" << "" << semLinhas;
    // Unusable lines are dropped without a message of their own; with none left, the document is
    // refused as having no lines.
    QTest::newRow("só linhas inválidas") << "SA" << 1 << 0 << "invalid" << "" << semLinhas;
    // The second line's article is gone: the first is not saved alone.
    QTest::newRow("artigo que já não existe")
        << "EN" << 1 << 0 << "ausente" << ""
        << I18n::t("erro.linha_invalida",
                   {{"n", 2}, {"artigo", "777"}, {"erro", I18n::t("erro.artigo_nao_encontrado")}});
    // Unlike a zero quantity, a negative or infinite one is not dropped but refuses the whole
    // document.
    QTest::newRow("quantidade negativa") << "EN" << 1 << 0 << "negativa" << "" << I18n::t("campo.quantidade");
    QTest::newRow("quantidade infinita") << "EN" << 1 << 0 << "infinita" << "" << I18n::t("campo.quantidade");
    // The trigger counts the lines already stored: the first sees 0 and passes, the second sees 1
    // and is stopped. By then the document and one line are written and have to be undone.
    QTest::newRow("falha na segunda linha")
        << "EN" << 1 << 0 << "valid" << "BEFORE INSERT ON mov_armazem_linhas WHEN (SELECT COUNT(*) FROM "
                                        "mov_armazem_linhas) >= 1" << "falha injetada";
    // A transfer writes the exit first, so stopping the entry into 99 shows that the exit is
    // undone too. Without that, 2 units would leave the origin and arrive nowhere.
    QTest::newRow("falha na entrada do destino")
        << "TR" << 1 << 99 << "valid" << "BEFORE INSERT ON stock_movimentos WHEN NEW.armazem_id = 99" << "falha injetada";
}

void TstArmazem::documentoRecusado()
{
    QFETCH(QString, tipo);
    QFETCH(int, origem);
    QFETCH(int, destino);
    QFETCH(QString, linhas);
    QFETCH(QString, gatilho);
    QFETCH(QString, erro);
    const int a = artigo(*m_bd, "A1", 10);
    const int b = artigo(*m_bd, "B1", 5);
    // Turns 1 and 2 into the real ids; 0 and 99 pass through unchanged.
    auto arm = [&](int n) { return n == 1 ? m_a1 : n == 2 ? m_a2 : n; };
    QVariantList ls;
    if (linhas == "valid")
        ls = {QVariantMap{{"artigo_id", a}, {"quantidade", 2}}, QVariantMap{{"artigo_id", b}, {"quantidade", 1}}};
    // Four ways for a line to be unusable: quantity 0, article 0, a negative article, and 0.0004,
    // which becomes 0 when rounded to three decimals.
    if (linhas == "invalid")
        ls = {QVariantMap{{"artigo_id", a}, {"quantidade", 0}}, QVariantMap{{"artigo_id", 0}, {"quantidade", 1}},
              QVariantMap{{"artigo_id", a}, {"quantidade", 0.0004}}, QVariantMap{{"artigo_id", -3}, {"quantidade", 1}}};
    if (linhas == "ausente")
        ls = {QVariantMap{{"artigo_id", a}, {"quantidade", 2}}, QVariantMap{{"artigo_id", 777}, {"quantidade", 1}}};
    // A line after a valid one: nothing of the valid one is kept either.
    if (linhas == "negativa")
        ls = {QVariantMap{{"artigo_id", a}, {"quantidade", 2}}, QVariantMap{{"artigo_id", b}, {"quantidade", -1}}};
    if (linhas == "infinita")
        ls = {QVariantMap{{"artigo_id", a}, {"quantidade", 2}},
              QVariantMap{{"artigo_id", b}, {"quantidade", std::numeric_limits<double>::infinity()}}};
    if (!gatilho.isEmpty())
        QVERIFY(m_bd->exec(QStringLiteral("CREATE TRIGGER t_mau %1 BEGIN SELECT RAISE(ABORT, 'falha injetada'); END")
                               .arg(gatilho)));

    const QVariantMap r = gravar(tipo, ls, arm(origem), arm(destino));
    QVERIFY(!r.value("ok").toBool());
    QVERIFY2(r.value("erro").toString().contains(erro), qPrintable(r.value("erro").toString()));
    // A refusal carries only ok and erro, with no id or reference of a document that was not kept.
    QCOMPARE(r.size(), 2);
    // One sum over four tables: a single row left in one of them would make it differ from 0.
    QCOMPARE(contar(*m_bd, "mov_armazem") + contar(*m_bd, "mov_armazem_linhas") + contar(*m_bd, "stock_movimentos")
                 + contar(*m_bd, "stock_armazem"),
             0);
    QCOMPARE(m_bd->valor("SELECT group_concat(stock, '|') FROM artigos").toString(), QStringLiteral("10|5"));

    // The trigger must go first, or it could stop the document saved next.
    QVERIFY(m_bd->exec("DROP TRIGGER IF EXISTS t_mau"));
    // The refused document must not use up its number: the next one of the same type is still 1/1.
    // Transfers are left out, as this call gives no destination.
    if (tipo == "EN" || tipo == "SA")
        QCOMPARE(gravar(tipo, {QVariantMap{{"artigo_id", a}, {"quantidade", 1}}}, m_a1).value("ref").toString(),
                 tipo + " 1/1");
}

void TstArmazem::leituraDoArtigoFalha()
{
    const int a = artigo(*m_bd, "A1", 10);
    // With the table renamed, reading the article fails as a query, which is not the same as
    // finding no article.
    QVERIFY(m_bd->exec("ALTER TABLE artigos RENAME TO artigos_fora"));
    const QVariantMap r = gravar("EN", {QVariantMap{{"artigo_id", a}, {"quantidade", 2}}});
    QVERIFY(m_bd->exec("ALTER TABLE artigos_fora RENAME TO artigos"));
    QVERIFY(!r.value("ok").toBool());
    // The database's reason, not "no lines".
    QVERIFY2(r.value("erro").toString().contains("artigos"), qPrintable(r.value("erro").toString()));
    QCOMPARE(contar(*m_bd, "mov_armazem") + contar(*m_bd, "stock_movimentos"), 0);
}

// Numbers run separately for each pair of station and type. After SA 1/1, changing to station 2
// starts SA again at 1 and goes up to 5, while EN and TR each begin at 1 there.
void TstArmazem::numeracaoPorPostoETipo()
{
    const int a = artigo(*m_bd, "A1");
    // More decimals than are stored: the quantity is rounded to three, so 1.23456 becomes 1.235.
    const QVariantList l{QVariantMap{{"artigo_id", a}, {"quantidade", 1.23456}}};
    QCOMPARE(gravar("SA", l).value("ref").toString(), QStringLiteral("SA 1/1"));
    QVERIFY(db().configSet("sync_posto", "2"));
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(gravar("SA", l).value("ref").toString(), QStringLiteral("SA 2/%1").arg(i));
    QCOMPARE(gravar("EN", l).value("ref").toString(), QStringLiteral("EN 2/1"));
    QCOMPARE(gravar("TR", l, m_a1, m_a2).value("ref").toString(), QStringLiteral("TR 2/1"));
    QCOMPARE(m_bd->valor("SELECT group_concat(DISTINCT quantidade) FROM mov_armazem_linhas").toDouble(), 1.235);
}

void TstArmazem::listaEDetalhe()
{
    const int a = artigo(*m_bd, "A1");
    // Calls the writer directly because gravar() has no parameter for obs.
    QVariantMap r = db().movArmazemGravarQml({{"tipo", "TR"},
                                              {"armazem_id", m_a2},
                                              {"destino_id", m_a1},
                                              {"motivo", QString(40, 'm')},
                                              {"obs", "   "},
                                              {"linhas", QVariantList{QVariantMap{{"artigo_id", a}, {"quantidade", 2}}}}},
                                             0);
    QVERIFY(r.value("ok").toBool());
    // The reason of 40 characters is cut to 30, in the note of the movement as well as in the
    // document.
    QCOMPARE(m_bd->valor("SELECT obs FROM stock_movimentos LIMIT 1").toString(), "TR 1/1 — " + QString(30, 'm'));
    const QVariantMap d = db().movArmazemDetalheQml(r.value("id").toLongLong());
    QCOMPARE(d.value("armazem").toString(), QStringLiteral("Cave"));
    QCOMPARE(d.value("destino").toString(), QStringLiteral("Armazém Principal"));
    QCOMPARE(d.value("motivo").toString(), QString(30, 'm'));
    // A note of spaces only is trimmed to nothing.
    QCOMPARE(d.value("obs").toString(), QString());
    QCOMPARE(d.value("linhas").toList().size(), 1);
    // The whole map is compared: an unknown id returns ok = false and no other key.
    QCOMPARE(db().movArmazemDetalheQml(12345), (QVariantMap{{"ok", false}}));

    // an entry into a warehouse id that is not in the list: empty names
    r = gravar("EN", {QVariantMap{{"artigo_id", a}, {"quantidade", 1}}}, 99);
    QVERIFY(r.value("ok").toBool());
    // The newest document comes first, so this is the entry and not the transfer saved before it.
    QVariantMap e = db().movArmazemListarQml(0).first().toMap();
    QCOMPARE(e.value("ref").toString(), QStringLiteral("EN 1/1"));
    QCOMPARE(e.value("armazem").toString(), QString());
    QCOMPARE(e.value("destino").toString(), QString());

    // the window: yesterday is in with 0 days, two days ago is not; at most 200
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE mov_armazem SET data = '%1' WHERE tipo = 'TR'")
                           .arg(QDate::currentDate().addDays(-2).toString("yyyy-MM-dd"))));
    QCOMPARE(db().movArmazemListarQml(0).size(), 1);
    QCOMPARE(db().movArmazemListarQml(2).size(), 2);
    // i runs from 1 to 200 and the number is i + 1, so these are EN 2 to 201, following the EN 1/1
    // already saved. That puts 201 entries inside the window, one more than the limit.
    QVERIFY(m_bd->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 200) "
                       "INSERT INTO mov_armazem (posto, numero, tipo, data) SELECT 1, i + 1, 'EN', "
                       "date('now','localtime') FROM n"));
    const QVariantList l = db().movArmazemListarQml();
    QCOMPARE(l.size(), 200);
    // The limit has to drop the oldest documents: EN 1/201 is still first, and the rows left out
    // are at the other end.
    QCOMPARE(l.first().toMap().value("ref").toString(), QStringLiteral("EN 1/201"));
}

QTEST_MAIN(TstArmazem)
#include "tst_armazem.moc"
