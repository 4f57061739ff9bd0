/*
 * Takes a filled sale record through its map and JSON forms and back, then reads two settings
 * through DatabaseManager: the simplified-invoice limit and the cash presets. The record cases are
 * pure value conversions. The setting cases each open their own BdTeste, change it first, and then
 * read the value back through the Qml getter. The presets also depend on AppFiscal, which has to
 * be loaded again after the module setting changes.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"

#include <QJsonDocument>
#include <QtTest>

namespace {
ResultadoVenda completo()
{
    // The fields get values unlike their defaults, so one lost on the way back shows up. doc_id is
    // 2^40 + 3 = 1099511627779: too big for a 32-bit integer, yet small enough for the double
    // behind a JSON number to hold it exactly.
    ResultadoVenda v;
    v.ok = true;
    v.erro = "nada";
    v.doc_id = (qint64(1) << 40) + 3;
    v.doc_type = "FT";
    v.doc_serie = "FT26A1";
    v.numero = 77;
    v.atcud = "JFCW3KMB-77";
    v.key_chrs = "aB3x";
    v.nr_cert = 2451;
    v.total = 123.45;
    v.troco = 1.55;
    v.sem_troco = true;
    v.emit_nif = "509111222";
    v.adq_nif = "234567890";
    v.adq_nome = "Rui";
    v.adq_morada = "Rua 1";
    v.adq_cp = "4000-001";
    v.adq_localidade = "Porto";
    v.refs_cm = {"CM CM26A1/3", "CM CM26A1/4"};
    v.segunda_via = true;
    v.n_via = 2;
    v.d_doc = "2026-03-05";
    v.h_doc = "14:02:11";
    v.d_venc = "2026-04-04";
    v.pagamentos = {Parcela{"cash", 100.0, 101.55}, Parcela{"mb", 23.45, 23.45}};
    v.ref_origem = "FR FR26A1/1";
    v.motivo_nc = "motivo";
    v.gt_global = "GT GT26A1/9 · Cód. AT 123";
    return v;
}

void mesmo(const ResultadoVenda &a, const ResultadoVenda &b)
{
    // Equality is judged on the map forms, so it covers just what paraMapa writes.
    QCOMPARE(a.paraMapa(), b.paraMapa());
}
} // namespace

class TstValoresVenda : public QObject {
    Q_OBJECT
private slots:
    void formasDoRegisto();
    void pagamentoSemRecebido();
    void limiteSimplificada_data();
    void limiteSimplificada();
    void presetsNumerario();
};

void TstValoresVenda::formasDoRegisto()
{
    const ResultadoVenda v = completo();
    const QVariantMap m = v.paraMapa();
    QCOMPARE(m.size(), 28);
    // A record that prints its change carries the 27 fields alone.
    QVERIFY(!ResultadoVenda().paraMapa().contains("sem_troco"));
    QCOMPARE(ResultadoVenda().paraMapa().size(), 27);
    mesmo(ResultadoVenda::deMapa(m), v);
    QCOMPARE(ResultadoVenda::deMapa(m).doc_id, v.doc_id);

    // through JSON text, as the station network carries it
    const QByteArray json = QJsonDocument(v.paraJson()).toJson(QJsonDocument::Compact);
    const ResultadoVenda w = ResultadoVenda::deJson(QJsonDocument::fromJson(json).object());
    mesmo(w, v);
    QCOMPARE(w.pagamentos.at(0).recebido, 101.55);
    const QJsonObject pag = v.paraJson().value("pagamentos").toArray().at(1).toObject();
    QCOMPARE(pag.keys(), (QStringList{"metodo", "recebido", "valor"}));

    // an empty map gives the defaults
    const ResultadoVenda vazio = ResultadoVenda::deMapa({});
    mesmo(vazio, ResultadoVenda());
    QVERIFY(!vazio.ok && !vazio.segunda_via && vazio.pagamentos.isEmpty());
}

void TstValoresVenda::pagamentoSemRecebido()
{
    const ResultadoVenda v = ResultadoVenda::deMapa(
        {{"pagamentos", QVariantList{QVariantMap{{"metodo", "mb"}, {"valor", 7.5}}}}});
    // Without "recebido" the part takes its own value, 7.5, as the amount tendered.
    QCOMPARE(v.pagamentos.size(), 1);
    QCOMPARE(v.pagamentos.at(0).recebido, 7.5);
}

void TstValoresVenda::limiteSimplificada_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<double>("limite");
    QTest::newRow("semente") << "" << 100.0;
    QTest::newRow("250") << "UPDATE tipos_docs SET limite_maxim = 250 WHERE numero = 1" << 250.0;
    // Zero, a negative limit, a missing row and a missing table all give 100.0, so a limit has to
    // be above zero to take effect.
    QTest::newRow("zero") << "UPDATE tipos_docs SET limite_maxim = 0 WHERE numero = 1" << 100.0;
    QTest::newRow("negativo") << "UPDATE tipos_docs SET limite_maxim = -5 WHERE numero = 1" << 100.0;
    QTest::newRow("sem linha") << "DELETE FROM tipos_docs WHERE numero = 1" << 100.0;
    QTest::newRow("sem tabela") << "DROP TABLE tipos_docs" << 100.0;
}

void TstValoresVenda::limiteSimplificada()
{
    QFETCH(QString, sql);
    QFETCH(double, limite);
    BdTeste t;
    QVERIFY(t.valido());
    // The "semente" row runs no statement and reads the limit of the database as created.
    if (!sql.isEmpty())
        QVERIFY(t.exec(sql));
    QCOMPARE(t.db().limiteFaturaSimplificadaQml(), limite);
}

void TstValoresVenda::presetsNumerario()
{
    BdTeste t;
    QVERIFY(t.valido());
    AppFiscal::carregar(&t.db());
    QCOMPARE(t.db().presetsNumerarioQml(),
             (QVariantList{0.05, 0.10, 0.20, 0.50, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0}));
    QVERIFY(t.db().configSet("fiscal_modulo", "MZ"));
    // Storing the module does not replace what AppFiscal has loaded; this second load does, and
    // the presets then run from 1 to 1000.
    AppFiscal::carregar(&t.db());
    QCOMPARE(t.db().presetsNumerarioQml(),
             (QVariantList{1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0}));
    AppFiscal::carregar(nullptr);
}

QTEST_GUILESS_MAIN(TstValoresVenda)
#include "tst_valoresvenda.moc"
