/*
 * Checks the zone and table lists and the replacement of the whole layout at first run, called
 * directly, through its QML form and through the wizard. Each test opens its own BdTeste, so
 * triggers and settings need no cleaning up. estado() turns the layout into one string, and
 * comparing it before and after shows that a refused or failed call changed nothing.
 */
#include "TestSupport.h"

#include "app/DadosAssistente.h"
#include "db/DatabaseManager.h"
#include "sala/ZonasMesas.h"

#include <QtTest>

// The zones and tables of the configuration: the two lists and the first-run
// layout, which the wizard shares.
class TstZonasMesas : public QObject {
    Q_OBJECT
private slots:
    void listas();
    void layoutRecusado_data();
    void layoutRecusado();
    void layout();
    void layoutInvocavel();
    void falhaNaTerceiraMesaNadaMuda();
    void assistenteUsaOMesmoLayout();
};

namespace {

// The zones and tables as one text: "zone(order):table,table|...".
QString estado(BdTeste &t)
{
    // The inner SELECTs are sorted because group_concat joins rows in the order it receives them.
    // COALESCE keeps a zone without tables visible as "Bar(1):"; a NULL would blank the whole text
    // of that zone, and group_concat would then skip it.
    return t.valor("SELECT group_concat(z, '|') FROM (SELECT z.nome || '(' || z.ordem || '):' || "
                   "COALESCE((SELECT group_concat(nome, ',') FROM (SELECT nome FROM mesas m WHERE m.zona_id = z.id "
                   "ORDER BY m.ordem)), '') AS z FROM zonas z ORDER BY z.ordem)")
        .toString();
}

} // namespace

void TstZonasMesas::listas()
{
    BdTeste t;
    QVERIFY(t.valido());
    // The database comes with a layout of its own, which would get into the exact lists compared
    // below.
    QVERIFY(t.exec("DELETE FROM mesas"));
    QVERIFY(t.exec("DELETE FROM zonas"));
    // Bar and Vazia share order 1, so the name decides between them. The NULL flags must read as
    // 0.
    QVERIFY(t.exec("INSERT INTO zonas (id, nome, ordem, ativo, cobra_sdr, takeaway) VALUES "
                   "(2, 'Terraço', 5, 1, 1, NULL), (5, 'Bar', 1, 0, NULL, 1), (7, 'Vazia', 1, 1, 0, 0)"));
    // T1 is inactive but still counts among the two tables of Terraço. Zone 99 does not exist.
    QVERIFY(t.exec("INSERT INTO mesas (id, nome, lugares, zona_id, ordem, ativo, multi_conta) VALUES "
                   "(1, 'T2', 2, 2, 2, 1, 0), (2, 'T1', 6, 2, 1, 0, 1), (3, 'B1', 1, 5, 1, 1, 0), "
                   "(4, 'Órfã', 4, 99, 0, 1, 0)"));

    // Zones by order, then name; inactive ones and inactive tables counted.
    const QList<ZonaInfo> zonas = t.db().listarZonasInfo();
    QStringList z;
    for (const ZonaInfo &i : zonas)
        z << QStringLiteral("%1:%2:%3:%4:%5:%6").arg(i.nome).arg(i.ordem).arg(i.ativo).arg(i.n_mesas).arg(i.cobra_sdr).arg(i.takeaway);
    QCOMPARE(z, QStringList({"Bar:1:0:1:0:1", "Vazia:1:1:0:0:0", "Terraço:5:1:2:1:0"}));

    // Tables by zone id (not by the zones' order), then order; a missing zone reads empty.
    QStringList m;
    for (const MesaInfo &i : t.db().listarMesasInfo())
        m << QStringLiteral("%1:%2:%3:%4:%5").arg(i.nome, i.zona_nome).arg(i.lugares).arg(i.ativo).arg(i.multi_conta);
    QCOMPARE(m, QStringList({"T1:Terraço:6:0:1", "T2:Terraço:2:1:0", "B1:Bar:1:1:0", "Órfã::4:1:0"}));

    // Index 2 follows the order just checked, so this is Terraço, whose takeaway is NULL in the
    // database and must arrive as false.
    const QVariantMap zm = t.db().listarZonasInfoQml().value(2).toMap();
    QCOMPARE(zm.value("nome").toString(), QStringLiteral("Terraço"));
    QCOMPARE(zm.value("n_mesas").toInt(), 2);
    QCOMPARE(zm.value("takeaway").toBool(), false);
    const QVariantMap mm = t.db().listarMesasInfoQml().value(3).toMap();
    // The id of the missing zone is kept although its name reads empty.
    QCOMPARE(mm.value("zona_id").toInt(), 99);
    QCOMPARE(mm.value("zona_nome").toString(), QString());
}

void TstZonasMesas::layoutRecusado_data()
{
    QTest::addColumn<QString>("concluido");
    QTest::addColumn<QList<ZonaInicial>>("zonas");
    QTest::addColumn<QString>("erro");
    // A layout that would be accepted, so in the first row only the finished setup can be the
    // reason for the refusal.
    const QList<ZonaInicial> valida{{"Sala", 2}};
    QTest::newRow("concluido") << "1" << valida
                               << "O assistente de primeiro arranque já foi concluído — operação bloqueada.";
    QTest::newRow("vazia") << "0" << QList<ZonaInicial>{} << "Nenhuma zona indicada.";
    // The first zone is good: it must not be created when a later one is refused.
    QTest::newRow("segunda em branco") << "0" << QList<ZonaInicial>{{"Sala", 3}, {"   ", 1}} << "Nome obrigatório.";
}

void TstZonasMesas::layoutRecusado()
{
    QFETCH(QString, concluido);
    QFETCH(QList<ZonaInicial>, zonas);
    QFETCH(QString, erro);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.db().configSet("setup_concluido", concluido));
    const QString antes = estado(t);
    // Filled beforehand, so the comparison below proves that the call replaced the text.
    QString motivo = "antes";
    QVERIFY(!t.db().configurarZonasMesasIniciais(zonas, motivo));
    QCOMPARE(motivo, erro);
    QCOMPARE(estado(t), antes);
}

void TstZonasMesas::layout()
{
    BdTeste t;
    QVERIFY(t.valido());
    // " 1" and "true" do not count as done.
    QVERIFY(t.db().configSet("setup_concluido", "true"));
    // A table with an open account stays, with its old zone.
    QVERIFY(t.exec("INSERT INTO contas_abertas (mesa_id, operador_id, total, atualizado_em) VALUES "
                   "(3, 1, 5, '2026-01-01 10:00:00')"));
    // On success the error text is left untouched, so a caller must go by the returned bool and
    // not by this string.
    QString erro = "intacto";
    // The name is trimmed before the tables are named after it: "  Salão  " with 2 gives "Salão 1"
    // and "Salão 2". Zero tables is allowed and gives an empty zone.
    QVERIFY(t.db().configurarZonasMesasIniciais({{"  Salão  ", 2}, {"Bar", 0}}, erro));
    QCOMPARE(erro, QStringLiteral("intacto"));
    QCOMPARE(estado(t), QStringLiteral("Salão(0):Salão 1,Salão 2|Bar(1):"));
    // Four digits per table: "4011" is 4 seats, multi_conta 0, ativo 1, ordem 1. The JOIN leaves
    // out the table kept for its open account, since its old zone is gone.
    QCOMPARE(t.valor("SELECT group_concat(lugares || multi_conta || ativo || ordem, ',') FROM "
                     "(SELECT * FROM mesas m JOIN zonas z ON z.id = m.zona_id ORDER BY m.ordem)")
                 .toString(),
             QStringLiteral("4011,4012"));
    const QList<MesaInfo> mesas = t.db().listarMesasInfo();
    // The two new tables plus the kept one, which comes first because the list goes by zone id and
    // its old id is lower than the new ones.
    QCOMPARE(mesas.size(), 3);
    QCOMPARE(mesas.first().nome, QStringLiteral("Salão 3"));
    QCOMPARE(mesas.first().zona_nome, QString());
    for (const ZonaInfo &z : t.db().listarZonasInfo())
        QCOMPARE(z.n_mesas, z.nome == QStringLiteral("Salão") ? 2 : 0);

    QVERIFY(t.db().configSet("setup_concluido", " 1"));
    // The layout can be run again until setup_concluido is exactly "1", and each run replaces the
    // zones of the one before.
    QVERIFY(t.db().configurarZonasMesasIniciais({{"Única", 1}}, erro));
    QCOMPARE(estado(t), QStringLiteral("Única(0):Única 1"));
}

void TstZonasMesas::layoutInvocavel()
{
    BdTeste t;
    QVERIFY(t.valido());
    // "Rua" has no "mesas" key, which counts as zero tables.
    QVariantMap r = t.db().configurarZonasMesasIniciaisQml({QVariantMap{{"nome", "Sala"}, {"mesas", 1}}, QVariantMap{{"nome", "Rua"}}});
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(r.value("erro").toString(), QString());
    QCOMPARE(estado(t), QStringLiteral("Sala(0):Sala 1|Rua(1):"));
    // An element that is not a map is a zone without a name.
    r = t.db().configurarZonasMesasIniciaisQml({QVariantMap{{"nome", "Sala"}}, QVariant(3)});
    QVERIFY(!r.value("ok").toBool());
    QCOMPARE(r.value("erro").toString(), QStringLiteral("Nome obrigatório."));
}

// "Sala 1" and "Sala 2" are already inserted when the trigger stops "Sala 3". The old layout must
// come back whole, so removing it and inserting the new one have to share one transaction.
void TstZonasMesas::falhaNaTerceiraMesaNadaMuda()
{
    BdTeste t;
    QVERIFY(t.valido());
    const QString antes = estado(t);
    // An empty layout before the call would make the comparison at the end prove very little.
    QVERIFY(!antes.isEmpty());
    QVERIFY(t.exec("CREATE TRIGGER recusa BEFORE INSERT ON mesas WHEN NEW.nome = 'Sala 3' "
                   "BEGIN SELECT RAISE(ABORT, 'mesa recusada'); END"));
    QString erro;
    QVERIFY(!t.db().configurarZonasMesasIniciais({{"Sala", 5}}, erro));
    QVERIFY2(erro.contains("mesa recusada"), qPrintable(erro));
    QCOMPARE(estado(t), antes);
}

void TstZonasMesas::assistenteUsaOMesmoLayout()
{
    BdTeste t;
    QVERIFY(t.valido());
    DadosAssistente d;
    d.idioma = "pt";
    d.moduloFiscal = "PT";
    d.adminNome = "Maria";
    d.adminPin = "246813";
    d.zonas = {{" Sala ", 2}, {"Esplanada", 1}};
    // Stops the third table, after both tables of Sala have gone in, so the wizard fails halfway
    // through its zones step.
    QVERIFY(t.exec("CREATE TRIGGER recusa BEFORE INSERT ON mesas WHEN NEW.nome = 'Esplanada 1' "
                   "BEGIN SELECT RAISE(ABORT, 'mesa recusada'); END"));
    const QString antes = estado(t);
    QString erro;
    PassoAssistente passo = PassoAssistente::Nenhum;
    // One transaction for the whole wizard: the administrator is not kept either.
    QVERIFY(!t.db().aplicarAssistenteInicial(d, erro, passo));
    // passo names the step that failed, so the caller can tell where the wizard stopped.
    QVERIFY(passo == PassoAssistente::Zonas);
    QCOMPARE(estado(t), antes);
    QCOMPARE(t.valor("SELECT COUNT(*) FROM utilizadores WHERE nome = 'Maria'").toInt(), 0);
    QVERIFY(t.exec("DROP TRIGGER recusa"));
    // The same data goes through once the trigger is gone, so the failed run has left nothing
    // behind that blocks a retry.
    QVERIFY2(t.db().aplicarAssistenteInicial(d, erro, passo), qPrintable(erro));
    QCOMPARE(estado(t), QStringLiteral("Sala(0):Sala 1,Sala 2|Esplanada(1):Esplanada 1"));
}

QTEST_MAIN(TstZonasMesas)
#include "tst_zonasmesas.moc"
