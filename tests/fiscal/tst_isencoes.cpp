/*
 * Checks which VAT exemption reason a sale line or a document carries. A reason is a code with a
 * printed mention; it comes from the line itself, its article, the deposit rule or the lines of a
 * stored document. The mentions come from a built-in list unless the table fiscal_isencoes has
 * rows. The line-rule cases share one catalogue made by montarRegras on first use, while the other
 * tests open their own database. They load the fiscal module before asking for a reason, as PT and
 * MZ treat the article's reason differently.
 */
#include "TestSupport.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/MotivoIsencao.h"

#include <QSqlQuery>
#include <QtTest>

namespace {
const QString kMencaoSdr = QStringLiteral("Não sujeito - DL n.º 152-D/2017, de 11 de dezembro");

void modulo(BdTeste &t, const QString &m)
{
    QVERIFY(t.db().configSet("fiscal_modulo", m));
    AppFiscal::carregar(&t.db());
}

// Gives the new id, or 0 on failure. The reason is a QVariant so that an empty one stores NULL,
// which differs from an empty text.
int artigo(BdTeste &t, const QString &codigo, const QVariant &isencao, int apagado = 0)
{
    QSqlQuery q(t.db().ligacao());
    q.prepare("INSERT INTO artigos (codigo, designacao, preco1, iva, iva_isencao, apagado) VALUES (?, ?, 1, 0, ?, ?)");
    q.addBindValue(codigo);
    q.addBindValue("Artigo " + codigo);
    q.addBindValue(isencao);
    q.addBindValue(apagado);
    if (!q.exec())
        return 0;
    return q.lastInsertId().toInt();
}

ItemComanda linha(int artigoId, const QString &codigo, double iva, const QString &isencao = QString())
{
    ItemComanda it;
    it.artigo_id = artigoId;
    it.codigo = codigo;
    it.iva = iva;
    it.iva_isencao = isencao;
    return it;
}
} // namespace

class TstIsencoes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listaEmbutida();
    void listaDaTabela();
    void regraDaLinha_data();
    void regraDaLinha();
    void mencoesDasLinhas();
    void mencoesGuardadasVencem();

private:
    void montarRegras();
    // Catalogue shared by the line-rule rows (one shop database at a time).
    std::unique_ptr<BdTeste> m_regras;
};

void TstIsencoes::init()
{
    if (QLatin1String(QTest::currentTestFunction()) != QLatin1String("regraDaLinha"))
        m_regras.reset();
}

void TstIsencoes::montarRegras()
{
    m_regras = std::make_unique<BdTeste>();
    BdTeste &t = *m_regras;
    QVERIFY(t.valido());
    // The data rows name articles by these ids, so the order of the first four inserts is fixed.
    QCOMPARE(artigo(t, "A1", "M07"), 1);
    QCOMPARE(artigo(t, "A2", " m10 "), 2);
    QCOMPARE(artigo(t, "A3", "M77"), 3);
    QCOMPARE(artigo(t, "A4", QVariant()), 4);
    // The deleted article goes in first, so a lookup by code that ignored apagado could pick M04.
    QVERIFY(artigo(t, "DUP", "M04", 1) > 0);
    QVERIFY(artigo(t, "DUP", "M05") > 0);
    // a different list "M99" must not change the deposit mention
    QVERIFY(t.exec("INSERT INTO fiscal_isencoes (codigo, mencao, mencao_saft, ordem) VALUES "
                   "('M99', 'Outro texto', 'Outro', 1), ('M07', 'Isento artigo 9.º do CIVA', 'x', 2), "
                   "('M10', 'IVA – regime de isenção', 'x', 3), ('M05', 'Isento artigo 14.º do CIVA', 'x', 4)"));
}


void TstIsencoes::cleanup()
{
    AppFiscal::carregar(nullptr);
}

void TstIsencoes::listaEmbutida()
{
    BdTeste t;
    QVERIFY(t.valido());
    // Nothing was inserted into fiscal_isencoes, so the list built into the program answers.
    const QList<MotivoIsencao> l = t.db().motivosIsencao();
    QCOMPARE(l.size(), 32);
    QCOMPARE(l.first().codigo, QStringLiteral("M01"));
    QCOMPARE(l.last().codigo, QStringLiteral("M99"));
    QStringList diferentes;
    for (const MotivoIsencao &m : l) {
        if (m.mencao != m.mencao_saft)
            diferentes << m.codigo;
        if (m.codigo == "M44")
            QCOMPARE(m.mencao, QStringLiteral("IVA – Regras específicas - artigo 6.º"));
    }
    QCOMPARE(diferentes, QStringList{"M15"});
    QCOMPARE(l.at(12).mencao_saft, QStringLiteral("Regime da margem de lucro-Objetos de coleção e antiguidades"));
    const QVariantList q = t.db().motivosIsencaoQml();
    QCOMPARE(q.size(), 32);
    QCOMPARE(q.at(5).toMap().value("mencao").toString(), QStringLiteral("Isento artigo 9.º do CIVA"));
}

void TstIsencoes::listaDaTabela()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO fiscal_isencoes (codigo, mencao, mencao_saft, ordem) VALUES "
                   "('M99', 'Central 99', 'SAFT 99', 2), ('M07', 'Central 07 ', 'SAFT 07', 1)"));
    // Two rows replace the built-in list of 32 as a whole, and ordem sets the sequence: M07 was
    // inserted last but comes first.
    const QList<MotivoIsencao> l = t.db().motivosIsencao();
    QCOMPARE(l.size(), 2);
    QCOMPARE(l.at(0).codigo, QStringLiteral("M07"));
    QCOMPARE(l.at(0).mencao, QStringLiteral("Central 07 ")); // not trimmed
    QCOMPARE(l.at(1).mencao_saft, QStringLiteral("SAFT 99"));
}

void TstIsencoes::regraDaLinha_data()
{
    // Article ids: 1 -> "M07", 2 -> " m10 " (small letters, blank), 3 -> "M77"
    // (not in the list), 4 -> none; code "DUP" twice, the deleted one first.
    QTest::addColumn<QString>("mod");
    QTest::addColumn<ItemComanda>("item");
    QTest::addColumn<bool>("tem");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("mencao");

    QTest::newRow("PT 0% artigo M07") << "PT" << linha(1, "A1", 0) << true << "M07" << "Isento artigo 9.º do CIVA";
    // A line with VAT charged gets no reason from its article, even though the article has one.
    QTest::newRow("PT 23% mesmo artigo") << "PT" << linha(1, "A1", 23) << false << "" << "";
    QTest::newRow("PT artigo em minusculas") << "PT" << linha(2, "A2", 0) << true << "M10"
                                             << "IVA – regime de isenção";
    // The code is still reported when the list lacks it; the mention then stays empty.
    QTest::newRow("PT codigo fora da lista") << "PT" << linha(3, "A3", 0) << true << "M77" << "";
    QTest::newRow("PT artigo sem motivo") << "PT" << linha(4, "A4", 0) << false << "" << "";
    QTest::newRow("PT por codigo, nao apagado primeiro") << "PT" << linha(0, "DUP", 0) << true << "M05"
                                                         << "Isento artigo 14.º do CIVA";
    QTest::newRow("PT sem artigo nem codigo") << "PT" << linha(0, "", 0) << false << "" << "";
    // An article id other than 0 rules out the search by code: A1 exists with M07, but id 999
    // finds nothing.
    QTest::newRow("PT artigo inexistente") << "PT" << linha(999, "A1", 0) << false << "" << "";
    // In MZ the article's reason is not used. One set on the line is, as the next row shows, even
    // at 23 percent and with its own mention in place of the list's text.
    QTest::newRow("MZ 0% sem motivo proprio") << "MZ" << linha(1, "A1", 0) << false << "" << "";
    ItemComanda propria = linha(0, "X", 23, " m10");
    propria.iva_isencao_mencao = "menção própria";
    QTest::newRow("MZ motivo proprio da linha") << "MZ" << propria << true << "M10" << "menção própria";
    QTest::newRow("PT deposito") << "PT" << linha(0, "SDR", 0) << true << "M99" << kMencaoSdr;
    QTest::newRow("PT deposito a 23%") << "PT" << linha(0, "SDR", 23) << false << "" << "";
    QTest::newRow("PT codigo sdr minusculo nao e deposito") << "PT" << linha(0, "sdr", 0) << false << "" << "";
}

void TstIsencoes::regraDaLinha()
{
    QFETCH(QString, mod);
    QFETCH(ItemComanda, item);
    QFETCH(bool, tem);
    QFETCH(QString, codigo);
    QFETCH(QString, mencao);
    if (!m_regras)
        montarRegras();
    QVERIFY(m_regras->valido());
    BdTeste &t = *m_regras;
    modulo(t, mod);
    // Filled with text on purpose: rows without a reason expect both to come back empty, so the
    // call must clear them itself.
    QString c = "lixo", m = "lixo";
    QCOMPARE(t.db().isencaoLinhaVenda(item, c, m), tem);
    QCOMPARE(c, codigo);
    QCOMPARE(m, mencao);
}

void TstIsencoes::mencoesDasLinhas()
{
    BdTeste t;
    QVERIFY(t.valido());
    modulo(t, "PT");
    QCOMPARE(artigo(t, "A1", "M07"), 1);
    QCOMPARE(artigo(t, "A2", "M77"), 2);
    // M07 occurs twice but is listed once, in order of first appearance; M77 has no mention and
    // shows its code alone; the 23 percent line adds nothing.
    const QList<ItemComanda> linhas{linha(1, "A1", 0), linha(0, "SDR", 0), linha(1, "A1", 0),
                                    linha(2, "A2", 0), linha(0, "Z", 23)};
    QCOMPARE(t.db().mencoesIsencaoDocumento(linhas, 0),
             (QStringList{"M07 - Isento artigo 9.º do CIVA", "M99 - " + kMencaoSdr, "M77"}));
}

void TstIsencoes::mencoesGuardadasVencem()
{
    BdTeste t;
    QVERIFY(t.valido());
    modulo(t, "PT");
    QCOMPARE(artigo(t, "A1", "M07"), 1);
    QVERIFY(t.exec("INSERT INTO doc_linhas (doc_id, linha_f, iva_isencao, iva_isencao_mencao) VALUES "
                   "(5, 3, 'M07', 'Isento artigo 9.º do CIVA'), (5, 1, ' m16 ', NULL), (5, 2, 'M07', 'outra'), "
                   "(5, 4, '', 'ignorada'), (6, 1, 'M01', 'de outro documento')"));
    const QList<ItemComanda> linhas{linha(1, "A1", 0)};
    // The stored lines win over the lines passed in, whose article would have given another text
    // for M07.
    QCOMPARE(t.db().mencoesIsencaoDocumento(linhas, 5),
             (QStringList{"M16", "M07 - outra"}));
    // a stored document without reasons falls back to its lines
    QCOMPARE(t.db().mencoesIsencaoDocumento(linhas, 7), QStringList{"M07 - Isento artigo 9.º do CIVA"});
}

QTEST_GUILESS_MAIN(TstIsencoes)
#include "tst_isencoes.moc"
