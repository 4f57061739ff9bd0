/*
 * Checks how container deposits are added to order lines and how long the values behind them are
 * kept. Tests fill a database with montar, pass lines or maps to the DatabaseManager with a table
 * and the counter take-away flag, and compare the returned lines, the container count or the
 * amount due. The place of sale decides whether a deposit is charged, and a take-away place also
 * changes the VAT rate of some articles. Expiry tests install a hand-moved clock and step it
 * around 60,000 ms.
 */
#include "TaxasTeste.h"
#include "TestSupport.h"

#include "app/Relogio.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "sala/RegraSdr.h"

#include <QtTest>

namespace {
qint64 g_agora = 0;
QDateTime relogio()
{
    return QDateTime::fromMSecsSinceEpoch(g_agora);
}

// Zones: 1 plain (seed), 2 charges the deposit, 3 take-away. Tables 1-6 in
// zone 1 (seed), 7 in zone 2, 8 in zone 3, 9 inactive in zone 3.
// Articles: 1 AGUA (deposit, 1 container), 2 PACK (6 containers), 3 CAFE
// (take-away VAT "reduzida"), 4 ZERO (deposit, sdr_unidades 0), 5 deleted
// "SDR", 6 "SDR" deposit article at 0.15, 7 LATA (deposit, not for sale).
bool montar(BdTeste &t)
{
    // The chain stops at the first failing statement, so false means that the database is not
    // valid or that some rows were not written. Article 5 shares the code SDR with article 6 but
    // is deleted and costs 0.50, so picking the wrong one shows in the price.
    return t.valido()
        && t.exec("INSERT INTO zonas (id, nome, cobra_sdr, takeaway) VALUES (2, 'Esplanada', 1, 0), "
                  "(3, 'Take-away', 0, 1)")
        && t.exec("INSERT INTO mesas (id, nome, zona_id, ativo) VALUES (7, 'E1', 2, 1), (8, 'T1', 3, 1), "
                  "(9, 'T2', 3, 0)")
        && t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, iva, taxa_sdr, sdr_unidades, "
                  "iva_takeaway_codigo, apagado, flg_venda) VALUES "
                  "(1, 'AGUA', 'Água', 1.00, 23, 1, 1, NULL, 0, 1), "
                  "(2, 'PACK', 'Pack 6', 5.00, 23, 1, 6, '', 0, 1), "
                  "(3, 'CAFE', 'Café', 0.80, 13, 0, 1, 'reduzida', 0, 1), "
                  "(4, 'ZERO', 'Sumo', 1.50, 23, 1, 0, NULL, 0, 1), "
                  "(5, 'SDR', 'Antigo', 0.50, 0, 0, 1, NULL, 1, 1), "
                  "(6, 'SDR', 'Taxa SDR', 0.15, 0, 0, 1, NULL, 0, 0), "
                  "(7, 'LATA', 'Lata', 1.00, 23, 1, 1, NULL, 0, 0)");
}

ItemComanda linha(int artigo, const QString &codigo, double qtd, double iva = taxaIva(QStringLiteral("normal")))
{
    ItemComanda it;
    it.artigo_id = artigo;
    it.codigo = codigo;
    it.designacao = codigo;
    it.preco_unit = 1.0;
    it.quantidade = qtd;
    it.iva = iva;
    it.comentarios = QStringList{"nota"};
    return it;
}

QString resumo(const QList<ItemComanda> &l)
{
    QStringList p;
    for (const ItemComanda &it : l)
        p << QStringLiteral("%1/%2/%3/%4/%5/%6")
                 .arg(it.artigo_id)
                 .arg(it.codigo, it.designacao)
                 .arg(it.preco_unit)
                 .arg(it.iva)
                 .arg(it.quantidade);
    return p.join(QLatin1Char(' '));
}
} // namespace

class TstDepositos : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lugarDeVenda_data();
    void lugarDeVenda();
    void contagemEmbalagens();
    void idempotente();
    void formaMapas();
    void resumoQml();
    void validadeArtigos();
    void memoriaMesa();

private:
    // Shop shared by the place-of-sale rows (one shop database at a time).
    std::unique_ptr<BdTeste> m_lugares;
};

// Runs before each data row too. The shop is kept while the rows of lugarDeVenda follow one
// another and dropped before another test opens its own.
void TstDepositos::init()
{
    g_agora = 1'000'000'000;
    if (QLatin1String(QTest::currentTestFunction()) != QLatin1String("lugarDeVenda"))
        m_lugares.reset();
}

void TstDepositos::cleanup()
{
    AppFiscal::carregar(nullptr);
    Relogio::definir(nullptr);
}

void TstDepositos::lugarDeVenda_data()
{
    QTest::addColumn<int>("mesa");
    QTest::addColumn<bool>("balcaoTakeaway");
    QTest::addColumn<bool>("cobra");
    QTest::addColumn<bool>("takeaway");
    QTest::newRow("balcao na loja") << 0 << false << false << false;
    // Table 0 is a counter sale, where the take-away flag decides; the plain-zone row passes true
    // as well and still gets no deposit.
    QTest::newRow("balcao take-away") << 0 << true << true << true;
    QTest::newRow("zona simples") << 1 << true << false << false;
    QTest::newRow("zona que cobra") << 7 << false << true << false;
    // Zone 3 has cobra_sdr 0, yet its active table charges because the zone is a take-away one.
    QTest::newRow("zona take-away cobra tambem") << 8 << false << true << true;
    // Table 9 belongs to the take-away zone, but being inactive it is treated like the unknown
    // table 999: no deposit and no take-away rate.
    QTest::newRow("mesa inativa") << 9 << false << false << false;
    QTest::newRow("mesa inexistente") << 999 << false << false << false;
}

void TstDepositos::lugarDeVenda()
{
    QFETCH(int, mesa);
    QFETCH(bool, balcaoTakeaway);
    QFETCH(bool, cobra);
    QFETCH(bool, takeaway);
    if (!m_lugares) {
        m_lugares = std::make_unique<BdTeste>();
        QVERIFY(montar(*m_lugares));
    }
    BdTeste &t = *m_lugares;
    AppFiscal::carregar(&t.db());
    const RegraSdr r = t.db().regraSdrMesa(mesa, balcaoTakeaway);
    QCOMPARE(r.cobra, cobra);
    QCOMPARE(r.takeaway, takeaway);

    const QList<ItemComanda> saida =
        t.db().aplicarSdrItens({linha(1, "AGUA", 2), linha(3, "CAFE", 1, taxaIva("intermedia"))}, mesa, balcaoTakeaway);
    QCOMPARE(saida.size(), cobra ? 3 : 2);
    // CAFE names a take-away rate, so it moves from intermediate to reduced in those places; table
    // 7 charges deposits but keeps the intermediate rate. AGUA has no such code and stays at the
    // normal rate.
    QCOMPARE(saida.at(1).iva, taxaIva(takeaway ? "reduzida" : "intermedia"));
    QCOMPARE(saida.at(0).iva, taxaIva("normal"));
    QCOMPARE(t.db().totaisSdr({linha(1, "AGUA", 2)}, mesa, balcaoTakeaway), cobra ? 2.0 : 0.0);
}

void TstDepositos::contagemEmbalagens()
{
    BdTeste t;
    QVERIFY(montar(t));
    const QList<ItemComanda> entrada{linha(2, "PACK", 2), linha(3, "CAFE", 1), linha(2, "PACK", 1),
                                     linha(4, "ZERO", 3), linha(1, "AGUA", -1), linha(1, "AGUA", 0.5),
                                     linha(7, "LATA", 5), linha(0, "X", 4)};
    // 6 x 3 + 1 x 3 (ZERO counts one per unit) - 1 + 0.5; LATA is not for sale
    QCOMPARE(t.db().totaisSdr(entrada, 7, false), 20.5);
    const QList<ItemComanda> saida = t.db().aplicarSdrItens(entrada, 7, false);
    // The deposit goes into one line at the end; the lines that came in keep their order and
    // values, and equal articles are not merged.
    QCOMPARE(saida.size(), entrada.size() + 1);
    for (int i = 0; i < entrada.size(); ++i)
        QCOMPARE(resumo({saida.at(i)}), resumo({entrada.at(i)}));
    const ItemComanda &d = saida.last();
    QCOMPARE(resumo({d}), QStringLiteral("6/SDR/Taxa SDR/0.15/0/20.5"));
    QVERIFY(d.comentarios.isEmpty());
    QCOMPARE(d.desconto_pct, 0.0);
    QCOMPARE(d.desconto_val, 0.0);
    QVERIFY(d.iva_isencao.isEmpty());
    QCOMPARE(t.db().precoDepositoSdr(), 0.15);
}

void TstDepositos::idempotente()
{
    BdTeste t;
    QVERIFY(montar(t));
    // 2 x 1 + 1 x 6 = 8 containers at take-away table 8.
    const QList<ItemComanda> uma = t.db().aplicarSdrItens({linha(1, "AGUA", 2), linha(2, "PACK", 1)}, 8, false);
    QCOMPARE(uma.size(), 3);
    QCOMPARE(uma.last().quantidade, 8.0);
    // The input now holds a deposit line of 8. It must be replaced, not counted or kept beside the
    // new one, so that the rule can run again over lines it has already handled.
    QCOMPARE(resumo(t.db().aplicarSdrItens(uma, 8, false)), resumo(uma));

    // an old deposit line in the middle is dropped and rebuilt at the end
    QList<ItemComanda> meio{uma.at(2), uma.at(0), uma.at(1)};
    QCOMPARE(resumo(t.db().aplicarSdrItens(meio, 8, false)), resumo(uma));

    // a count of 0 or less leaves no deposit line, even when one came in
    QList<ItemComanda> anulada = uma;
    // The lines become AGUA 2, AGUA -2, PACK -1, PACK 1 and the deposit of 8. The count is 2 - 2 -
    // 6 + 6 = 0, so four lines remain.
    anulada.insert(1, linha(1, "AGUA", -2));
    anulada.insert(2, linha(2, "PACK", -1));
    const QList<ItemComanda> sem = t.db().aplicarSdrItens(anulada, 8, false);
    QCOMPARE(sem.size(), 4);
    for (const ItemComanda &it : sem)
        QVERIFY(it.codigo != "SDR");
    // a place that does not charge removes it too
    QCOMPARE(t.db().aplicarSdrItens(uma, 1, false).size(), 2);
}

void TstDepositos::formaMapas()
{
    BdTeste t;
    QVERIFY(montar(t));
    AppFiscal::carregar(&t.db());
    // The first map has no quantity and carries an extra key that must survive. The third is an
    // old deposit line whose 99 must not reach the new count.
    const QVariantList entrada{
        QVariantMap{{"artigo_id", 1}, {"codigo", "AGUA"}, {"extra", "fica"}},
        QVariantMap{{"artigo_id", 3}, {"codigo", "CAFE"}, {"iva", taxaIva("intermedia")}, {"quantidade", 2}},
        QVariantMap{{"codigo", "SDR"}, {"quantidade", 99}},
    };
    const QVariantList saida = t.db().aplicarRegrasVendaQml(entrada, 0, true);
    QCOMPARE(saida.size(), 3);
    QCOMPARE(saida.at(0).toMap().value("extra").toString(), QStringLiteral("fica"));
    QCOMPARE(saida.at(1).toMap().value("iva").toDouble(), taxaIva("reduzida"));
    QCOMPARE(saida.at(1).toMap().value("quantidade").toInt(), 2);
    const QVariantMap d = saida.at(2).toMap();
    QCOMPARE(d.value("artigo_id").toInt(), 6);
    QCOMPARE(d.value("codigo").toString(), QStringLiteral("SDR"));
    QCOMPARE(d.value("designacao").toString(), QStringLiteral("Taxa SDR"));
    QCOMPARE(d.value("preco_unit").toDouble(), 0.15);
    QCOMPARE(d.value("iva").toDouble(), 0.0);
    QCOMPARE(d.value("quantidade").toDouble(), 1.0); // missing quantity counts 1
    QCOMPARE(d.value("comentarios").toList().size(), 0);
    QVERIFY(d.contains("desconto_pct") && d.contains("desconto_val"));
    QCOMPARE(t.db().aplicarRegrasVendaQml(saida, 0, true), saida);
    QVERIFY(t.db().aplicarRegrasVendaQml({}, 8, false).isEmpty());
}

void TstDepositos::resumoQml()
{
    BdTeste t;
    QVERIFY(montar(t));
    Relogio::definir(relogio);
    // The second map points at article 1, which has a deposit, but its code SDR keeps it out: the
    // count is 7 and not 12, and 7 x 0.15 = 1.05.
    const QVariantList sete{QVariantMap{{"artigo_id", 1}, {"quantidade", 7}},
                            QVariantMap{{"codigo", "SDR"}, {"artigo_id", 1}, {"quantidade", 5}}};
    const QVariantMap r = t.db().sdrResumoQml(sete, 7, false);
    QCOMPARE(r.value("qtd").toDouble(), 7.0);
    QCOMPARE(r.value("valor").toDouble(), 1.05);
    QCOMPARE(r.value("cobra").toBool(), true);
    QCOMPARE(r.value("takeaway").toBool(), false);
    const QVariantMap nada = t.db().sdrResumoQml(sete, 1, false);
    QCOMPARE(nada.value("qtd").toDouble(), 0.0);
    QCOMPARE(nada.value("valor").toDouble(), 0.0);

    // without a deposit article: 0.10 per container
    QVERIFY(t.exec("DELETE FROM artigos WHERE codigo = 'SDR'"));
    // Article data read earlier in this test stays in use for 60,000 ms; without this step the
    // deleted article's 0.15 would still apply.
    g_agora += 60'000;
    const QVariantMap tres = t.db().sdrResumoQml({QVariantMap{{"artigo_id", 2}, {"quantidade", 0.5}}}, 0, true);
    QCOMPARE(tres.value("qtd").toDouble(), 3.0);
    QCOMPARE(tres.value("valor").toDouble(), 0.30);
}

void TstDepositos::validadeArtigos()
{
    BdTeste t;
    QVERIFY(montar(t));
    Relogio::definir(relogio);
    const qint64 inicio = g_agora;
    // Returns the clock value of the last article reading, not an article id. Calling it here also
    // fills the memory before the updates below.
    QCOMPARE(t.db().artigoDepositoSdr(), inicio);
    QVERIFY(t.exec("UPDATE artigos SET taxa_sdr = 0 WHERE id = 1"));
    QVERIFY(t.exec("UPDATE artigos SET preco1 = 0.20, designacao = '  ' WHERE id = 6"));

    g_agora = inicio + 59'999;
    QCOMPARE(t.db().totaisSdr({linha(1, "AGUA", 1)}, 0, true), 1.0);
    QCOMPARE(t.db().precoDepositoSdr(), 0.15);
    QCOMPARE(t.db().artigoDepositoSdr(), inicio);

    g_agora = inicio + 60'000;
    // At exactly 60,000 ms the articles are read again. AGUA no longer counts, so the total is 6
    // from the pack and not 7.
    QCOMPARE(t.db().totaisSdr({linha(1, "AGUA", 1), linha(2, "PACK", 1)}, 0, true), 6.0);
    QCOMPARE(t.db().precoDepositoSdr(), 0.20);
    // a blank designation keeps the default text
    QCOMPARE(t.db().aplicarSdrItens({linha(2, "PACK", 1)}, 0, true).last().designacao,
             QStringLiteral("Depósito SDR (embalagem)"));

    // no deposit article left: id 0, default text and price
    QVERIFY(t.exec("UPDATE artigos SET apagado = 1 WHERE codigo = 'SDR'"));
    // The last reading was at inicio + 60,000, so this is the next moment at which a change is
    // seen.
    g_agora = inicio + 120'000;
    QCOMPARE(resumo({t.db().aplicarSdrItens({linha(2, "PACK", 1)}, 0, true).last()}),
             QStringLiteral("0/SDR/Depósito SDR (embalagem)/0.1/0/6"));
}

void TstDepositos::memoriaMesa()
{
    BdTeste t;
    QVERIFY(montar(t));
    Relogio::definir(relogio);
    const qint64 inicio = g_agora;
    QVERIFY(t.db().regraSdrMesa(7, false).cobra);
    QVERIFY(t.exec("UPDATE zonas SET cobra_sdr = 0 WHERE id = 2"));
    g_agora = inicio + 59'999;
    QVERIFY(t.db().regraSdrMesa(7, false).cobra); // remembered
    QVERIFY(t.db().regraSdrMesa(0, true).cobra);  // a counter sale does not replace the memory
    QVERIFY(t.db().regraSdrMesa(7, false).cobra);
    // One table is remembered at a time: asking for table 8 takes the place of table 7, whose next
    // call reads the changed zone.
    QVERIFY(t.db().regraSdrMesa(8, false).cobra); // another table: table 7 forgotten
    QVERIFY(!t.db().regraSdrMesa(7, false).cobra);

    QVERIFY(t.exec("UPDATE zonas SET cobra_sdr = 1 WHERE id = 2"));
    // The age counts from this new reading of table 7 and not from the first one, so the second
    // change appears at lido + 60,000.
    const qint64 lido = g_agora;
    g_agora = lido + 59'999;
    QVERIFY(!t.db().regraSdrMesa(7, false).cobra);
    g_agora = lido + 60'000;
    QVERIFY(t.db().regraSdrMesa(7, false).cobra);
}

QTEST_GUILESS_MAIN(TstDepositos)
#include "tst_depositos.moc"
