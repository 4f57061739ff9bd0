/*
 * Checks how the catalogue of articles and families is read from the database, and how a list kept
 * in memory is brought up to date without reading everything again. montarCatalogo fills the
 * database with a few rows, each odd in its own way, and the expected names, defaults and ids in
 * the tests follow from those rows. The incremental tests call atualizarArtigosVenda repeatedly
 * with the same list and mark, which the call updates, and compare the result with a full read by
 * artigos(true). That full read is the reference, so its own filters, order and defaults are
 * tested separately.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "net/JsonRede.h"
#include "sala/Artigo.h"

#include <QtTest>

// There is no init or cleanup: each test that needs data creates its own BdTeste, so the changes
// of one data row cannot leak into the next.
class TstArtigos : public QObject {
    Q_OBJECT
private slots:
    void filtrosOrdemEDefeitos();
    void familias();
    void casasDecimais_data();
    void casasDecimais();
    void porUid();
    void depositoSdr();
    void listaGuardadaSoComOQueMudou_data();
    void listaGuardadaSoComOQueMudou();
    void listaGuardadaLeTudoSemNotas();
};

namespace {
// Replaces all articles and families with a known set. Articles 1, 2, 6, 7 and 8 can be sold; 3 is
// inactive, 4 is not for sale and 5 is deleted. Families 1 and 3 are active and 2 is not. NULL,
// empty, zero and negative values are spread over the columns to exercise the defaults, and
// article 7 points to family 42, which does not exist.
void montarCatalogo(BdTeste &t)
{
    QVERIFY(t.exec("DELETE FROM artigos"));
    QVERIFY(t.exec("DELETE FROM familias"));
    QVERIFY(t.exec("INSERT INTO familias (id, nome, cor_hex, img, ativo, familia_pai) VALUES "
                   "(1, 'Bebidas', '#112233', 'beb.png', 1, NULL), (2, 'Velha', '#000000', NULL, 0, 1), "
                   "(3, 'Sumos', NULL, NULL, 1, 1)"));
    // id, designacao, familia, flags and the nullable columns
    QVERIFY(t.exec(
        "INSERT INTO artigos (id, codigo, designacao, preco1, iva, familia, img, desactivo, apagado, flg_venda, "
        "unidades, iva_codigo, taxa_sdr, sdr_unidades, iva_takeaway_codigo, uid) VALUES "
        "(1, 'AG', 'Agua', 1.00, 6, 1, 'agua.png', 0, 0, 1, NULL, NULL, 1, 6, 'reduzida', 'u-1'), "
        "(2, 'CF', 'Cafe', 0.80, 23, 1, NULL, 0, 0, 1, '', '', 0, 0, NULL, 'u-2'), "
        "(3, 'VN', 'Vinho', 9.00, 23, 2, NULL, 1, 0, 1, 'l', 'normal', 0, -3, NULL, 'u-3'), "
        "(4, 'X', 'Nao vende', 1, 23, 1, NULL, 0, 0, 0, 'un', NULL, 0, 1, NULL, 'u-4'), "
        "(5, 'Y', 'Apagado', 1, 23, 1, NULL, 0, 1, 1, 'un', NULL, 0, 1, NULL, 'u-5'), "
        "(6, 'SL', 'Sem familia', 2, 13, NULL, NULL, 0, 0, 1, 'kg', 'intermedia', 0, 1, '', 'u-6'), "
        "(7, 'ORF', 'Familia inexistente', 3, 23, 42, NULL, 0, 0, 1, 'un', NULL, 0, NULL, NULL, NULL), "
        "(8, 'SDR', '  ', 0, 0, NULL, NULL, 0, 0, 1, 'un', NULL, 0, 1, NULL, NULL)"));
}

// Reduces a list to its names and keeps the order, so one comparison covers both which articles
// are present and how they are sorted.
QStringList designacoes(const QList<Artigo> &l)
{
    QStringList r;
    for (const Artigo &a : l)
        r << a.designacao;
    return r;
}

// Every field of every article, in list order.
QStringList retrato(const QList<Artigo> &l)
{
    // Each article becomes one text with its fields joined by a bar, so comparing two lists checks
    // values, order and length at once. A field added to Artigo has to be added here too, or the
    // incremental tests will not notice when it goes stale.
    QStringList r;
    for (const Artigo &a : l)
        r << QStringList{QString::number(a.id), a.codigo, a.designacao, QString::number(a.preco), QString::number(a.iva),
                         QString::number(a.familia_id), a.familia_nome, a.cor_hex, a.img, QString::number(a.ativo),
                         QString::number(a.flg_venda), a.unidade, a.iva_codigo, QString::number(a.taxa_sdr),
                         QString::number(a.sdr_unidades), a.iva_takeaway_codigo}
                 .join(QLatin1Char('|'));
    return r;
}

// The pointer refers to an element inside the list, so it is valid only while that list lives and
// is not changed. It is null when the id is absent.
const Artigo *porId(const QList<Artigo> &l, int id)
{
    for (const Artigo &a : l)
        if (a.id == id)
            return &a;
    return nullptr;
}
} // namespace

void TstArtigos::filtrosOrdemEDefeitos()
{
    BdTeste t;
    QVERIFY(t.valido());
    montarCatalogo(t);

    // Six of the eight rows come back: 4 (not for sale) and 5 (deleted) are left out even when
    // inactive articles are asked for.
    const QList<Artigo> todos = t.db().artigos(false);
    // Grouped by family id (none first), by name inside a family.
    QCOMPARE(designacoes(todos),
             QStringList({"  ", "Sem familia", "Agua", "Cafe", "Vinho", "Familia inexistente"}));
    // The argument true drops only Vinho, the one inactive article. Familia inexistente stays: a
    // missing family does not hide an article.
    const QList<Artigo> ativos = t.db().artigos(true);
    QCOMPARE(designacoes(ativos), QStringList({"  ", "Sem familia", "Agua", "Cafe", "Familia inexistente"}));

    const Artigo *agua = porId(todos, 1);
    QVERIFY(agua);
    QCOMPARE(agua->codigo, QStringLiteral("AG"));
    QCOMPARE(agua->preco, 1.0);
    QCOMPARE(agua->iva, 6.0);
    QCOMPARE(agua->familia_id, 1);
    QCOMPARE(agua->familia_nome, QStringLiteral("Bebidas"));
    QCOMPARE(agua->cor_hex, QStringLiteral("#112233"));
    QCOMPARE(agua->img, QStringLiteral("agua.png"));
    QCOMPARE(agua->unidade, QStringLiteral("un"));         // NULL
    QCOMPARE(agua->iva_codigo, QStringLiteral("normal"));  // NULL
    QVERIFY(agua->taxa_sdr);
    QCOMPARE(agua->sdr_unidades, 6);
    QCOMPARE(agua->iva_takeaway_codigo, QStringLiteral("reduzida"));
    QVERIFY(agua->ativo && agua->flg_venda);

    const Artigo *cafe = porId(todos, 2);
    QCOMPARE(cafe->unidade, QStringLiteral("un"));         // empty
    QCOMPARE(cafe->iva_codigo, QStringLiteral("normal"));  // empty
    // Unit counts below 1 become 1: the 0 here, the -3 of Vinho and the NULL of article 7 all give
    // the same result, while the 6 of Agua is kept.
    QCOMPARE(cafe->sdr_unidades, 1);                       // 0
    QCOMPARE(cafe->iva_takeaway_codigo, QString());

    const Artigo *vinho = porId(todos, 3);
    QVERIFY(!vinho->ativo);                                // desactivo 1
    QCOMPARE(vinho->familia_nome, QStringLiteral("Velha"));// inactive family still named
    QCOMPARE(vinho->sdr_unidades, 1);                      // -3
    QCOMPARE(vinho->unidade, QStringLiteral("l"));

    const Artigo *orfao = porId(todos, 7);
    // With no matching family row the name and colour are empty, but the article is still listed.
    QCOMPARE(orfao->familia_nome, QString());
    QCOMPARE(orfao->cor_hex, QString());
    QCOMPARE(orfao->sdr_unidades, 1);                      // NULL

    // Map form: the fields of the network form; default argument lists only the active ones.
    QVariantList mapas;
    // Called by name through the meta-object system, so it also proves that the method is
    // invokable there with its argument left out. The size must then match the active list of
    // five, not the six of the full one.
    QVERIFY(QMetaObject::invokeMethod(&t.db(), "artigosQml", Q_RETURN_ARG(QVariantList, mapas)));
    QCOMPARE(mapas.size(), ativos.size());
    // Index 2 is Agua, after the two articles without a family.
    const QVariantMap m = mapas.at(2).toMap();
    // Both key lists come out sorted, so they can be compared directly. A field present in only
    // one of the two forms fails here.
    QCOMPARE(QStringList(m.keys()), artigoParaJson(Artigo()).keys());
    QCOMPARE(m.value("designacao").toString(), QStringLiteral("Agua"));
    QCOMPARE(m.value("sdr_unidades").toInt(), 6);
    QCOMPARE(m.value("familia_id").toInt(), 1);
}

// Family 2 is inactive and is left out, so the second entry is family 3. A NULL parent reads as 0
// and a NULL colour as empty text.
void TstArtigos::familias()
{
    BdTeste t;
    montarCatalogo(t);
    const QVariantList f = t.db().familias();
    QCOMPARE(f.size(), 2);
    const QVariantMap a = f.at(0).toMap();
    QCOMPARE(a.value("id").toInt(), 1);
    QCOMPARE(a.value("nome").toString(), QStringLiteral("Bebidas"));
    QCOMPARE(a.value("img").toString(), QStringLiteral("beb.png"));
    QCOMPARE(a.value("familia_pai").toInt(), 0);
    const QVariantMap b = f.at(1).toMap();
    QCOMPARE(b.value("id").toInt(), 3);
    QCOMPARE(b.value("cor_hex").toString(), QString());
    QCOMPARE(b.value("familia_pai").toInt(), 1);
}

// The unit is matched without regard to case or surrounding blanks: " KG " counts as kg. kg, l and
// m give 3 places; the other units listed, and an empty one, give 2.
void TstArtigos::casasDecimais_data()
{
    QTest::addColumn<QString>("unidade");
    QTest::addColumn<int>("casas");
    QTest::newRow("kg com brancos") << " KG " << 3;
    QTest::newRow("L") << "L" << 3;
    QTest::newRow("m") << "m" << 3;
    QTest::newRow("un") << "un" << 2;
    QTest::newRow("g") << "g" << 2;
    QTest::newRow("ml") << "ml" << 2;
    QTest::newRow("vazia") << "" << 2;
}

void TstArtigos::casasDecimais()
{
    QFETCH(QString, unidade);
    QFETCH(int, casas);
    // No database is set up here, as the answer depends on the text of the unit alone.
    DatabaseManager db;
    QCOMPARE(db.casasDecimaisUnidadeQml(unidade), casas);
}

void TstArtigos::porUid()
{
    BdTeste t;
    montarCatalogo(t);
    // Surrounding blanks are removed before the search.
    QCOMPARE(t.db().artigoIdPorUid("  u-2 "), 2);
    QCOMPARE(t.db().artigoIdPorUid("u-3"), 3);   // inactive still found
    QCOMPARE(t.db().artigoIdPorUid("u-4"), 4);   // not for sale still found
    QCOMPARE(t.db().artigoIdPorUid("u-5"), 0);   // deleted
    // A uid of only blanks gives 0, the same answer as not found, although articles 7 and 8 have
    // no uid.
    QCOMPARE(t.db().artigoIdPorUid("   "), 0);
    // The quotes are compared as part of the value and do not become SQL, so nothing matches.
    QCOMPARE(t.db().artigoIdPorUid("u-2' OR '1'='1"), 0);
}

void TstArtigos::depositoSdr()
{
    BdTeste t;
    montarCatalogo(t);
    const qint64 em = t.db().artigoDepositoSdr();
    QVERIFY(em > 0);
    // Within the minute the cached load stands.
    QVERIFY(t.exec("UPDATE artigos SET preco1 = 0.25 WHERE id = 8"));
    // The test expects both calls to fall within the same minute. An equal value after the UPDATE
    // shows that the change did not cause a new load.
    QCOMPARE(t.db().artigoDepositoSdr(), em);
}

// Each row gives the statements to run after the first load, the ids that must then be reported
// and whether families changed. The ids are compared as a list, so their order counts too.
void TstArtigos::listaGuardadaSoComOQueMudou_data()
{
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<bool>("familias");
    const QList<int> nenhum;
    QTest::newRow("preço") << QStringList{"UPDATE artigos SET preco1 = 2.5 WHERE id = 2"} << QList<int>{2} << false;
    // Agua becomes Zimbro and must move behind Cafe in family 1. Only id 1 is reported, though the
    // position of Cafe changes as well.
    QTest::newRow("nome que muda a ordem")
        << QStringList{"UPDATE artigos SET designacao = 'Zimbro', unidades = 'kg' WHERE id = 1"} << QList<int>{1} << false;
    QTest::newRow("novo") << QStringList{"INSERT INTO artigos (id, codigo, designacao, preco1, familia, uid) "
                                         "VALUES (20, 'N', 'Bica', 1, 1, 'u-20')"}
                          << QList<int>{20} << false;
    // An article that leaves the list is still reported by its id, and so is one that returns or
    // is deleted.
    QTest::newRow("desativado") << QStringList{"UPDATE artigos SET desactivo = 1 WHERE id = 2"} << QList<int>{2} << false;
    QTest::newRow("reativado") << QStringList{"UPDATE artigos SET desactivo = 0 WHERE id = 3"} << QList<int>{3} << false;
    QTest::newRow("apagado") << QStringList{"DELETE FROM artigos WHERE id = 6"} << QList<int>{6} << false;
    QTest::newRow("outra família") << QStringList{"UPDATE artigos SET familia = 3 WHERE id = 2"} << QList<int>{2} << false;
    QTest::newRow("família nova") << QStringList{"INSERT INTO familias (id, nome, ativo) VALUES (9, 'Doces', 1)"}
                                  << QList<int>{} << true;
    // Articles carry the name and colour of their family, so 1 and 2 are reported although their
    // own rows did not change. 4 and 5 belong to the family too, but are not in the list and stay
    // out of the result.
    QTest::newRow("nome e cor da família")
        << QStringList{"UPDATE familias SET nome = 'Bebidas frescas', cor_hex = '#445566' WHERE id = 1"}
        << QList<int>{1, 2} << true;
    // This row and the two after it write to artigos without changing anything the list shows, so
    // no id may be reported.
    QTest::newRow("stock e custo não se veem")
        << QStringList{"UPDATE artigos SET stock = stock - 1, custo_medio = 3 WHERE id = 1"} << nenhum << false;
    QTest::newRow("o mesmo valor") << QStringList{"UPDATE artigos SET preco1 = preco1, designacao = designacao"}
                                   << nenhum << false;
    QTest::newRow("escrita desfeita")
        << QStringList{"BEGIN", "UPDATE artigos SET preco1 = 9 WHERE id = 1", "ROLLBACK"} << nenhum << false;
}

void TstArtigos::listaGuardadaSoComOQueMudou()
{
    QFETCH(QStringList, sql);
    QFETCH(QList<int>, ids);
    QFETCH(bool, familias);
    BdTeste t;
    montarCatalogo(t);
    QList<Artigo> lista;
    qint64 marca = -1;
    // The mark of -1 with an empty list leads to a whole read, reported by tudo. The call fills
    // both lista and marca, and the next call continues from them.
    AlteracoesArtigos r = atualizarArtigosVenda(t.db(), lista, marca);
    QVERIFY(r.lido && r.tudo);
    QCOMPARE(retrato(lista), retrato(t.db().artigos(true)));

    for (const QString &s : std::as_const(sql))
        QVERIFY(t.exec(s));
    r = atualizarArtigosVenda(t.db(), lista, marca);
    QVERIFY(r.lido);
    QVERIFY(!r.tudo);
    QCOMPARE(r.ids, ids);
    QCOMPARE(r.familias, familias);
    // Correct ids are not enough: the patched list must equal a fresh read in every compared field
    // and in order.
    QCOMPARE(retrato(lista), retrato(t.db().artigos(true)));
    // Nothing since.
    r = atualizarArtigosVenda(t.db(), lista, marca);
    QVERIFY(!r.tudo && !r.familias && r.ids.isEmpty());
}

void TstArtigos::listaGuardadaLeTudoSemNotas()
{
    BdTeste t;
    montarCatalogo(t);
    QList<Artigo> lista;
    qint64 marca = -1;
    QVERIFY(atualizarArtigosVenda(t.db(), lista, marca).tudo);
    const qint64 lida = marca;

    // A mark that this connection never gave.
    qint64 alheia = lida + (qint64(1) << 32);
    // The altered copy is 2^32, or 4294967296, above the mark just received. Passing the copy
    // leaves marca as it was for the steps below.
    QVERIFY(atualizarArtigosVenda(t.db(), lista, alheia).tudo);

    // Notes lost with a dropped trigger: whole again, then followed as before.
    QVERIFY(t.exec("DROP TRIGGER temp.catalogo_artigo_alterado"));
    // With its trigger gone, nothing notes this change. Only a whole read can bring in the price
    // of 7, which is why tudo is expected to be true.
    QVERIFY(t.exec("UPDATE artigos SET preco1 = 7 WHERE id = 1"));
    AlteracoesArtigos r = atualizarArtigosVenda(t.db(), lista, marca);
    QVERIFY(r.tudo);
    QCOMPARE(porId(lista, 1)->preco, 7.0);
    QVERIFY(t.exec("UPDATE artigos SET preco1 = 8 WHERE id = 1"));
    r = atualizarArtigosVenda(t.db(), lista, marca);
    // An incremental answer that already holds the price of 8 shows that changes to articles are
    // being noted again after the whole read.
    QVERIFY(!r.tudo);
    QCOMPARE(porId(lista, 1)->preco, 8.0);
    QCOMPARE(retrato(lista), retrato(t.db().artigos(true)));
}

QTEST_GUILESS_MAIN(TstArtigos)
#include "tst_artigos.moc"
