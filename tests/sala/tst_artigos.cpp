#include "TestSupport.h"

#include "sala/Artigo.h"

#include <QtTest>

class TstArtigos : public QObject {
    Q_OBJECT
private slots:
    void filtrosOrdemEDefeitos();
    void familias();
    void casasDecimais_data();
    void casasDecimais();
    void porUid();
    void depositoSdr();
};

namespace {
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

QStringList designacoes(const QList<Artigo> &l)
{
    QStringList r;
    for (const Artigo &a : l)
        r << a.designacao;
    return r;
}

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

    const QList<Artigo> todos = t.db().artigos(false);
    // Grouped by family id (none first), by name inside a family.
    QCOMPARE(designacoes(todos),
             QStringList({"  ", "Sem familia", "Agua", "Cafe", "Vinho", "Familia inexistente"}));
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
    QCOMPARE(cafe->sdr_unidades, 1);                       // 0
    QCOMPARE(cafe->iva_takeaway_codigo, QString());

    const Artigo *vinho = porId(todos, 3);
    QVERIFY(!vinho->ativo);                                // desactivo 1
    QCOMPARE(vinho->familia_nome, QStringLiteral("Velha"));// inactive family still named
    QCOMPARE(vinho->sdr_unidades, 1);                      // -3
    QCOMPARE(vinho->unidade, QStringLiteral("l"));

    const Artigo *orfao = porId(todos, 7);
    QCOMPARE(orfao->familia_nome, QString());
    QCOMPARE(orfao->cor_hex, QString());
    QCOMPARE(orfao->sdr_unidades, 1);                      // NULL

    // Map form: sixteen keys; default argument lists only the active ones.
    QVariantList mapas;
    QVERIFY(QMetaObject::invokeMethod(&t.db(), "artigosQml", Q_RETURN_ARG(QVariantList, mapas)));
    QCOMPARE(mapas.size(), ativos.size());
    const QVariantMap m = mapas.at(2).toMap();
    QCOMPARE(m.size(), 16);
    QCOMPARE(m.value("designacao").toString(), QStringLiteral("Agua"));
    QCOMPARE(m.value("sdr_unidades").toInt(), 6);
    QCOMPARE(m.value("familia_id").toInt(), 1);
}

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
    DatabaseManager db;
    QCOMPARE(db.casasDecimaisUnidadeQml(unidade), casas);
}

void TstArtigos::porUid()
{
    BdTeste t;
    montarCatalogo(t);
    QCOMPARE(t.db().artigoIdPorUid("  u-2 "), 2);
    QCOMPARE(t.db().artigoIdPorUid("u-3"), 3);   // inactive still found
    QCOMPARE(t.db().artigoIdPorUid("u-4"), 4);   // not for sale still found
    QCOMPARE(t.db().artigoIdPorUid("u-5"), 0);   // deleted
    QCOMPARE(t.db().artigoIdPorUid("   "), 0);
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
    QCOMPARE(t.db().artigoDepositoSdr(), em);
}

QTEST_GUILESS_MAIN(TstArtigos)
#include "tst_artigos.moc"
