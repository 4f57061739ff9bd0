/*
 * Applies hand-written back-office catalogue packages to a small seeded database and checks what
 * each table holds afterwards. Each data row runs on a database built by init(); the test body may
 * first run some SQL, then sends its JSON through aplicar() and reads the result back as one line
 * of text with consulta(). aplicar() has two routes, chosen by m_comPlano: the direct apply, or a
 * plan prepared first by PreparacaoCatalogo and then handed to the apply. The slots ending in
 * ComPlano set that flag and call the body of the plain test, so both routes face the same
 * expected values. Refused packages are judged by comparing fotografia(), a text dump of the
 * tables, before and after. The last tests change rows between plan and apply, count written rows
 * with triggers, and compare a large background apply with the direct one.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sync/PlanoCatalogo.h"
#include "sync/PreparacaoCatalogo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

namespace {

QJsonObject pacote(const QByteArray &json)
{
    // A fixture with a syntax error doesn't stop here. It is printed as a warning, and the null
    // document yields an empty object, which the apply sees as a package with every key absent.
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(json, &e);
    if (e.error != QJsonParseError::NoError)
        qWarning() << "fixture JSON:" << e.errorString() << json;
    // Members of a QJsonObject are kept sorted by key, so the order in which a fixture writes its
    // blocks has no influence on the apply.
    return d.object();
}

// Every table the apply may touch, as one text: the "before" and "after" of a
// failed apply must be equal.
const QStringList kTabelas{"familias",       "comentarios",      "artigo_barcodes", "artigos",
                           "zonas",          "mesas",            "seccoes",         "impressoras",
                           "balancas",       "ficha_versoes",    "artigo_componentes", "grupos_opcoes",
                           "opcoes_grupo_itens", "artigo_grupos_opcoes", "utilizadores", "papel_permissoes",
                           "fiscal_isencoes", "etiqueta_modelos", "clientes",       "config"};

// A central article row with every column the table declares NOT NULL;
// mais: further members (", \"seccao_id\": 3").
QByteArray art(int id, const char *uid, const char *nome, double preco = 1.0, int familia = 0, const char *mais = "")
{
    // The uid and name go in through one two-argument arg(), so a "%4" inside either would not be
    // taken for a placeholder. %6 stands right after the 0 of stock_minimo, which is why mais has
    // to open with its own comma: ", \"seccao_id\": 301" gives "stock_minimo": 0, "seccao_id":
    // 301.
    return QStringLiteral(R"({"id": %1, "uid": "%2", "designacao": "%3", "preco1": %4, "iva": 23, "familia": %5,
        "desactivo": 0, "baixa_stock": 0, "ficha_rendimento": 1, "flg_venda": 1, "flg_compra": 0, "iva_compra": 23,
        "stock_minimo": 0%6})")
        .arg(id)
        .arg(QString::fromUtf8(uid), QString::fromUtf8(nome))
        .arg(preco)
        .arg(familia)
        .arg(QString::fromUtf8(mais))
        .toUtf8();
}

} // namespace

// Applying the back office's catalogue package.
class TstCatalogoSync : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every data row, not just around every slot, so no
    // row sees what an earlier one wrote.
    void init();
    void cleanup();
    // Qt Test pairs a test with its rows by name: blocos_data() fills the table that QFETCH reads
    // in blocos(). A renamed test needs its _data slot renamed with it.
    void blocos_data();
    void blocos();
    void uidPrimeiro_data();
    void uidPrimeiro();
    void avisoDeLinhaIgnorada();
    void gruposOpcoes_data();
    void gruposOpcoes();
    void utilizadores_data();
    void utilizadores();
    void superUtilizadorPassado();
    void restantes();
    void tudoOuNada_data();
    void tudoOuNada();
    void comoNasPaginas();
    void umPinUmAtivo();
    void mesmoPacoteNaoEscreve();
    void idsDeslocados_data();
    void idsDeslocados();

    // The same cases through a plan made outside the transaction.
    void blocosComPlano_data() { blocos_data(); }
    // Runs the body of blocos() by a plain call. QFETCH there reads the row of the slot now
    // running, so blocosComPlano_data() must declare the same columns, which it does by calling
    // blocos_data().
    void blocosComPlano();
    void uidPrimeiroComPlano_data() { uidPrimeiro_data(); }
    void uidPrimeiroComPlano();
    void utilizadoresComPlano_data() { utilizadores_data(); }
    void utilizadoresComPlano();
    void restantesComPlano();
    void tudoOuNadaComPlano_data() { tudoOuNada_data(); }
    void tudoOuNadaComPlano();
    void mesmoPacoteNaoEscreveComPlano();
    void idsDeslocadosComPlano_data() { idsDeslocados_data(); }
    void idsDeslocadosComPlano();
    void planoEscreveSoDiferencas();
    void alteradoEntrePlanoEAplicacao_data();
    void alteradoEntrePlanoEAplicacao();
    void escritaDuranteAComparacao();
    void grandeEmFundoComoNaLoja_data();
    void grandeEmFundoComoNaLoja();

private:
    // A NULL result becomes empty text here. Queries that must tell NULL from empty, or from no
    // row, wrap the value in COALESCE(valor, '<null>').
    QString consulta(const QString &sql) { return m_bd->valor(sql).toString(); }
    QString fotografia() { return fotografia(*m_bd); }
    // Static and given its database, because grandeEmFundoComoNaLoja() dumps a second one next to
    // m_bd; semear() is static for the same use.
    static QString fotografia(BdTeste &bd);
    static void semear(BdTeste &bd);
    // Returns whether the package was applied. Pass erro when a refusal is expected; without it a
    // failure is printed as a warning, so that the log tells why the QVERIFY around the call
    // failed.
    bool aplicar(const QByteArray &json, QString *erro = nullptr);
    bool planear(const QJsonObject &p, PlanoCatalogo &plano);
    // entre is one SQL statement standing for a change made in the shop after the plan was read
    // and before it is applied; empty means no such change.
    bool aplicarComPlano(const QJsonObject &p, QString &erro, const QString &entre = QString());
    // Replaced for every data row; references taken from it, such as db(), must not outlive the
    // row.
    std::unique_ptr<BdTeste> m_bd;
    bool m_comPlano = false; // aplicar() through PreparacaoCatalogo
};

void TstCatalogoSync::init()
{
    // One test object serves all slots, so the flag set by a ComPlano slot would otherwise stay on
    // and send the plain tests that follow through the plan too.
    m_comPlano = false;
    m_bd = std::make_unique<BdTeste>();
    // A failed check in init() makes Qt Test skip the body of that row, so no test runs on a
    // database that did not open.
    QVERIFY(m_bd->valido());
    semear(*m_bd);
}

// Seed: zone 1, tables 1..6, sections 1..3, printer 1, the manager (user 1).
void TstCatalogoSync::semear(BdTeste &bd)
{
    // QVERIFY leaves just the function it stands in: a failing insert ends the seeding and marks
    // the running test as failed, but does not return from the caller.
    QVERIFY(bd.exec("INSERT INTO zonas (id, nome) VALUES (2, 'Esplanada')"));
    // The open account on table 2 is what keeps that table alive when a package leaves it out; see
    // the mesas rows of blocos_data().
    QVERIFY(bd.exec("INSERT INTO contas_abertas (mesa_id, itens) VALUES (2, '[]')"));
    // Local 7 carries uid U and local 12 another uid, so a central family with id 12 and uid U can
    // match one row by uid and collide with a different one by id.
    QVERIFY(bd.exec("INSERT INTO familias (id, nome, ativo, uid) VALUES (1, 'Bebidas', 1, 'FU1'), "
                    "(7, 'Cafés', 1, 'U'), (12, 'Doces', 1, 'OUTRO')"));
    // Article 1 is in step with the back office, article 2 holds a local change not sent yet
    // (sync_pendente 1). Many expected values depend on this pair: the first may be overwritten or
    // deactivated, the second may not.
    QVERIFY(bd.exec("INSERT INTO artigos (id, designacao, uid, sync_pendente) VALUES (1, 'Água', 'AU1', 0), "
                    "(2, 'Bolo feito cá', 'AU2', 1)"));
    QVERIFY(bd.exec("INSERT INTO comentarios (id, descricao, uid) VALUES (1, 'Sem gelo', 'CU1')"));
    // A barcode deleted here and still waiting to be sent: apagado and sync_pendente are both 1,
    // so a package must neither revive nor remove it.
    QVERIFY(bd.exec("INSERT INTO artigo_barcodes (id, artigo_uid, codigo, uid, apagado, sync_pendente) "
                    "VALUES (1, 'AU1', '560001', 'BU1', 1, 1)"));
}

// Releases the database before the next init() builds another, so two default ones never exist at
// once.
void TstCatalogoSync::cleanup() { m_bd.reset(); }

QString TstCatalogoSync::fotografia(BdTeste &bd)
{
    // Builds one text per database: the table name and a colon, then a line per row with each
    // value followed by "|". Two dumps are equal when the listed tables hold the same values as
    // text.
    QString r;
    for (const QString &t : kTabelas) {
        QSqlQuery q(bd.db().ligacao());
        // Sorted by the first two columns, so the dump doesn't depend on the order in which rows
        // were written. That matters when two databases reached the same content by different
        // routes.
        if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(t)))
            return QStringLiteral("?") + t;
        r += t + QLatin1Char(':');
        while (q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                r += q.value(i).toString() + QLatin1Char('|');
            r += QLatin1Char('\n');
        }
    }
    return r;
}

bool TstCatalogoSync::aplicar(const QByteArray &json, QString *erro)
{
    QString e;
    // The single place where the two routes part. Both get the same parsed package and report
    // through the same error text, which lets a test body stay unaware of the route.
    const bool ok = m_comPlano ? aplicarComPlano(pacote(json), e) : m_bd->db().syncAplicarCatalogo(pacote(json), e);
    if (erro)
        *erro = e;
    else if (!ok)
        qWarning().noquote() << "apply:" << e;
    return ok;
}

// The plan made as a run makes it; false when none came.
bool TstCatalogoSync::planear(const QJsonObject &p, PlanoCatalogo &plano)
{
    // The callback holds plano and pronto by reference, so it has to be delivered while this
    // function is still waiting below; contexto lives exactly as long as they do.
    QObject contexto;
    bool pronto = false;
    PreparacaoCatalogo::iniciar(&m_bd->db(), p, &contexto, [&](const PlanoCatalogo &x) {
        plano = x;
        pronto = true;
    });
    // Keeps the event loop running until the callback sets pronto, for at most 10 seconds. The
    // plan arrives through that loop, so a plain sleep would never see it.
    return QTest::qWaitFor([&] { return pronto; }, 10000);
}

// The plan made as a run makes it; entre runs between the plan and the apply.
bool TstCatalogoSync::aplicarComPlano(const QJsonObject &p, QString &erro, const QString &entre)
{
    // Needs a running event loop, since planear() waits in it. When no plan comes, the text "no
    // plan" matches none of the errors the tests expect, so a lost plan can't pass for a proper
    // refusal.
    PlanoCatalogo plano;
    if (!planear(p, plano)) {
        erro = QStringLiteral("no plan");
        return false;
    }
    // Runs after the plan is complete and before the apply starts, so the plan describes rows that
    // may no longer be as it read them.
    if (!entre.isEmpty() && !m_bd->exec(entre))
        return false;
    // The package goes along with the plan: the apply needs it when the stored rows changed
    // meanwhile and the comparison has to be made again.
    return m_bd->db().syncAplicarCatalogo(p, plano, erro);
}

// Absent key against empty array, block by block.
void TstCatalogoSync::blocos_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("esperado");
    // The inner SELECT sorts the rows that group_concat joins, so the expected text can be written
    // in id order.
    const QString zonas = "SELECT group_concat(id) FROM (SELECT id FROM zonas ORDER BY id)";
    // group_concat over no rows gives NULL; COALESCE turns that into empty text.
    const QString mesas = "SELECT COALESCE(group_concat(id), '') FROM (SELECT id FROM mesas ORDER BY id)";
    // Shows ativo next to the id because a family left out of a package is deactivated, not
    // deleted. For articles the flag is the opposite one: desactivo 1 means out of use.
    const QString familias = "SELECT group_concat(id || ':' || ativo) FROM (SELECT * FROM familias ORDER BY id)";
    const QString artigos = "SELECT group_concat(id || ':' || desactivo) FROM (SELECT * FROM artigos ORDER BY id)";
    const QString seccoes = "SELECT COUNT(*) FROM seccoes";
    // Baseline for the rows after it: an absent key leaves the block alone, so zone 1 and the
    // seeded zone 2 both stay.
    QTest::newRow("zonas ausentes") << QByteArray("{}") << zonas << "1,2";
    // An empty array, unlike an absent key, says that the back office has no zones, so every zone
    // goes.
    QTest::newRow("zonas vazias") << QByteArray(R"({"zonas": []})") << "SELECT COUNT(*) FROM zonas" << "0";
    QTest::newRow("zonas null conta como vazio") << QByteArray(R"({"zonas": null})") << "SELECT COUNT(*) FROM zonas" << "0";
    // Zone 2 is rewritten in place and zone 1, not in the package, is deleted, leaving the single
    // text "2Terraço".
    QTest::newRow("zonas: a enviada fica")
        << QByteArray(R"({"zonas": [{"id": 2, "nome": "Terraço", "ordem": 1, "ativo": 1}]})")
        << "SELECT group_concat(id || nome) FROM zonas" << "2Terraço";
    QTest::newRow("mesas ausentes") << QByteArray("{}") << mesas << "1,2,3,4,5,6";
    // Tables 1 and 3 to 6 are deleted. Table 2 stays although the package drops it, because an
    // open account still points to it.
    QTest::newRow("mesas vazias: a da conta aberta fica") << QByteArray(R"({"mesas": []})") << mesas << "2";
    // Table 9 comes from the package and table 2 stays for its account, hence "2,9".
    QTest::newRow("mesas: enviada e a da conta")
        << QByteArray(R"({"mesas": [{"id": 9, "nome": "T9", "lugares": 2, "zona_id": 2, "ordem": 0, "ativo": 1, "multi_conta": 0}]})")
        << mesas << "2,9";
    // Families and articles are the exception to the empty-array rule: an empty list deactivates
    // nothing, as the unchanged flags 1:1, 7:1 and 12:1 show.
    QTest::newRow("familias vazias não desativam") << QByteArray(R"({"familias": []})") << familias << "1:1,7:1,12:1";
    QTest::newRow("artigos vazios não desativam") << QByteArray(R"({"artigos": []})") << artigos << "1:0,2:0";
    // With at least one article sent, absence counts. Article 1 is synced and missing from the
    // package, so desactivo becomes 1; article 2 is missing too but pending, so it keeps 0;
    // article 30 is new.
    QTest::newRow("artigos: o ausente desativa-se, o pendente não")
        << QByteArray(R"({"artigos": [)" + art(30, "AU30", "Chá") + "]}")
        << artigos << "1:1,2:0,30:0";
    QTest::newRow("secções vazias: todas fora") << QByteArray(R"({"seccoes": []})") << seccoes << "0";
    QTest::newRow("comentários vazios: fora") << QByteArray(R"({"comentarios": []})")
                                               << "SELECT COUNT(*) FROM comentarios" << "0";
    // The seeded code is pending, so even the block that clears everything else leaves that row.
    QTest::newRow("códigos vazios: o apagado cá fica (pendente)")
        << QByteArray(R"({"artigo_barcodes": []})") << "SELECT COUNT(*) FROM artigo_barcodes" << "1";
}

void TstCatalogoSync::blocos()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, sql);
    QFETCH(QString, esperado);
    // Runs with the direct apply here and with a plan when called from blocosComPlano().
    QVERIFY(aplicar(json));
    QCOMPARE(consulta(sql), esperado);
}

void TstCatalogoSync::uidPrimeiro_data()
{
    // antes is SQL that sets up the local side, or empty when the seed is enough. A central row is
    // matched to a local one by uid first; the id counts when no uid decides, and a clash of ids
    // between different uids makes the central row be skipped.
    QTest::addColumn<QByteArray>("antes");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("esperado");
    const QString fam = "SELECT group_concat(id || ':' || nome || ':' || ativo || ':' || COALESCE(uid, '-')) FROM "
                        "(SELECT * FROM familias ORDER BY id)";
    // Central id 12 has uid U, which is local row 7, so row 7 takes the new name and keeps its own
    // id. Local 12 has a different uid and isn't in the package, so it is deactivated like family
    // 1.
    QTest::newRow("central 12 sobre o local 7 (mesmo uid)")
        << QByteArray() << QByteArray(R"({"familias": [{"id": 12, "uid": "U", "nome": "Cafés novos", "ativo": 1}]})")
        << fam << "1:Bebidas:0:FU1,7:Cafés novos:1:U,12:Doces:0:OUTRO";
    // Neither side has a uid, so the id is enough to take both for the same family and the local
    // name is replaced.
    QTest::newRow("sem uid, id 5 sem uid local: adotado")
        << QByteArray("INSERT INTO familias (id, nome, ativo) VALUES (5, 'Velha', 1)")
        << QByteArray(R"({"familias": [{"id": 5, "nome": "Nova", "ativo": 1}]})")
        << "SELECT nome FROM familias WHERE id = 5" << "Nova";
    // The central row has no uid while local 5 has one, so the two can't be taken for the same
    // family. The local row keeps its name and also stays active, unlike the clash further down in
    // which the ignored row has a uid.
    QTest::newRow("sem uid, id 5 com outro uid: ignorado")
        << QByteArray("INSERT INTO familias (id, nome, ativo, uid) VALUES (5, 'Velha', 1, 'X')")
        << QByteArray(R"({"familias": [{"id": 5, "nome": "Nova", "ativo": 1}]})")
        << "SELECT nome || ativo FROM familias WHERE id = 5" << "Velha1";
    // No local row has uid NOVO, and id 12 is taken by a row waiting to be sent. The expected
    // "Doces11" is the name, ativo 1 and sync_pendente 1: nothing of it was touched.
    QTest::newRow("uid novo, id 12 pendente cá: ignorado e sobrevive")
        << QByteArray("UPDATE familias SET sync_pendente = 1 WHERE id = 12")
        << QByteArray(R"({"familias": [{"id": 12, "uid": "NOVO", "nome": "Central", "ativo": 1}]})")
        << "SELECT nome || ativo || sync_pendente FROM familias WHERE id = 12" << "Doces11";
    // The same clash with a row that isn't pending: the central row is still skipped, but local 12
    // is not in the package under its own uid, so it is deactivated ("Doces0").
    QTest::newRow("uid novo, id 12 com outro uid: ignorado e desativado")
        << QByteArray()
        << QByteArray(R"({"familias": [{"id": 12, "uid": "NOVO", "nome": "Central", "ativo": 1},
                                        {"id": 1, "uid": "FU1", "nome": "Bebidas", "ativo": 1}]})")
        << "SELECT nome || ativo FROM familias WHERE id = 12" << "Doces0";
    // Local section 2 has uid S-2, so the central row SX with id 2 is skipped, and no local
    // section is in the package by uid. Sections are deleted rather than deactivated, which leaves
    // none.
    QTest::newRow("secção com outro uid: apagada")
        << QByteArray("UPDATE seccoes SET uid = 'S-' || id")
        << QByteArray(R"({"seccoes": [{"id": 2, "uid": "SX", "nome": "Bar central", "ordem": 0, "ativo": 1}]})")
        << "SELECT COUNT(*) FROM seccoes" << "0";
    // Matched by uid AU2 but pending, so the local name wins. "Bolo feito cá10" reads as the name,
    // sync_pendente 1 and desactivo 0.
    QTest::newRow("artigo pendente por uid: não escrito, fica pendente")
        << QByteArray()
        << QByteArray(R"({"artigos": [)" + art(2, "AU2", "Bolo central") + "]}")
        << "SELECT designacao || sync_pendente || desactivo FROM artigos WHERE id = 2" << "Bolo feito cá10";
    // "15600011" is id 1, code 560001 and apagado 1 run together: neither the central id 40 nor
    // the code 999 reached the row.
    QTest::newRow("código apagado cá: intocado")
        << QByteArray()
        << QByteArray(R"({"artigo_barcodes": [{"id": 40, "uid": "BU1", "artigo_uid": "AU1", "codigo": "999", "quantidade": 1}]})")
        << "SELECT group_concat(id || codigo || apagado) FROM artigo_barcodes" << "15600011";
    // The value Monitor is stored as impressora, while ambos passes unchanged.
    QTest::newRow("Monitor vira impressora")
        << QByteArray()
        << QByteArray(R"({"seccoes": [{"id": 1, "nome": "Cozinha", "ordem": 0, "ativo": 1, "modo_envio": "Monitor"},
                                       {"id": 2, "nome": "Bar", "ordem": 1, "ativo": 1, "modo_envio": "ambos"}]})")
        << "SELECT group_concat(modo_envio) FROM (SELECT modo_envio FROM seccoes ORDER BY id)" << "impressora,ambos";
    // An id sent as text is taken when the whole text is an integer. Compare the refused "5) OR
    // (1=1" in tudoOuNada_data().
    QTest::newRow("texto de número num id é aceite")
        << QByteArray() << QByteArray(R"({"zonas": [{"id": "3", "nome": "Sala", "ordem": 0, "ativo": 1}]})")
        << "SELECT group_concat(id) FROM zonas" << "3";
}

void TstCatalogoSync::uidPrimeiro()
{
    QFETCH(QByteArray, antes);
    QFETCH(QByteArray, json);
    QFETCH(QString, sql);
    QFETCH(QString, esperado);
    // Most rows need nothing beyond the seed, and an empty statement is not sent to the database.
    if (!antes.isEmpty())
        QVERIFY(m_bd->exec(QString::fromUtf8(antes)));
    QVERIFY(aplicar(json));
    QCOMPARE(consulta(sql), esperado);
}

void TstCatalogoSync::avisoDeLinhaIgnorada()
{
    QVERIFY(m_bd->exec("INSERT INTO familias (id, nome, ativo, uid) VALUES (5, 'Velha', 1, 'X')"));
    // Has to exist before the apply, because the warning is written while it runs.
    CapturaLog log;
    QVERIFY(aplicar(R"({"familias": [{"id": 5, "nome": "Nova", "ativo": 1}]})"));
    // A skipped row doesn't fail the package: aplicar() returned true above, and the log line with
    // table and id is what tells the shop that a central row was left out.
    QVERIFY(log.contem("DB: pull de familias — id 5 já usado localmente por outra família (uid diferente/pendente) "
                       "— linha central ignorada nesta sincronização."));
}

void TstCatalogoSync::gruposOpcoes_data()
{
    // esperado joins the three tables in one text: groups as id and name, options by name, links
    // as article-group.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("esperado");
    // Local: group 1 "Molho" (uid G1, pending) with option "Picante"; group 2
    // "Pão" (uid G2) with option "Centeio"; group 3 without uid; links of
    // article 1 (Água, AU1) to groups 1 and 2.
    QTest::newRow("uid: vazio apaga os não pendentes")
        << QByteArray(R"({"grupos_opcoes": []})") << "grupos 1Molho | opcoes Picante | ligacoes 1-1";
    // Pending G1 keeps its name and its option, so the central "Doce" is not added. G2 is renamed
    // and loses "Centeio", for which the package has no row; G9 is new and gets id 4. Article 1 is
    // left with the link to group 4 alone, and article 2, being pending, gets none although the
    // package sends one.
    QTest::newRow("uid: pendente fica com o seu; novo grupo e opções")
        << QByteArray(R"({"grupos_opcoes": [{"uid": "G1", "nome": "Molho central", "selecao_min": 0, "selecao_max": 2},
                                              {"uid": "G2", "nome": "Pão central", "selecao_min": 1, "selecao_max": 1},
                                              {"uid": "G9", "nome": "Extra", "selecao_min": 0, "selecao_max": 3}],
                          "opcoes_grupo_itens": [{"grupo_uid": "G1", "nome": "Doce"},
                                                 {"grupo_uid": "G9", "nome": "Queijo", "preco_extra": 0.5}],
                          "artigo_grupos_opcoes": [{"artigo_uid": "AU1", "grupo_uid": "G9", "ordem": 1},
                                                   {"artigo_uid": "AU2", "grupo_uid": "G9", "ordem": 1}]})")
        << "grupos 1Molho,2Pão central,4Extra | opcoes Picante,Queijo | ligacoes 1-4";
    // Here the rows carry ids and no uid, and the block is copied as sent. Being pending protects
    // nothing in this mode: group 1 goes, and with the empty link list no link remains.
    QTest::newRow("modo id: replicado, o pendente sem id vai-se")
        << QByteArray(R"({"grupos_opcoes": [{"id": 2, "nome": "Pão", "selecao_min": 0, "selecao_max": 1}],
                          "opcoes_grupo_itens": [{"id": 5, "grupo_id": 2, "nome": "Branco", "preco_extra": 0, "padrao": 1, "ordem": 0}],
                          "artigo_grupos_opcoes": []})")
        << "grupos 2Pão | opcoes Branco | ligacoes ";
}

void TstCatalogoSync::gruposOpcoes()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, esperado);
    // One group per case: pending with a uid, synced with a uid, and synced without one.
    QVERIFY(m_bd->exec("INSERT INTO grupos_opcoes (id, nome, uid, sync_pendente) VALUES (1, 'Molho', 'G1', 1), "
                       "(2, 'Pão', 'G2', 0), (3, 'Sem uid', NULL, 0)"));
    QVERIFY(m_bd->exec("INSERT INTO opcoes_grupo_itens (id, grupo_id, nome) VALUES (1, 1, 'Picante'), (2, 2, 'Centeio')"));
    QVERIFY(m_bd->exec("INSERT INTO artigo_grupos_opcoes (id, artigo_id, grupo_id) VALUES (1, 1, 1), (2, 1, 2)"));
    QVERIFY(aplicar(json));
    // The COALESCE calls matter: in SQL one NULL part would turn the whole concatenated text into
    // NULL, and an empty table would hide the other two.
    QCOMPARE(consulta("SELECT 'grupos ' || (SELECT group_concat(id || nome) FROM (SELECT * FROM grupos_opcoes ORDER BY id))"
                      " || ' | opcoes ' || (SELECT COALESCE(group_concat(nome), '') FROM (SELECT nome FROM opcoes_grupo_itens ORDER BY nome))"
                      " || ' | ligacoes ' || (SELECT COALESCE(group_concat(artigo_id || '-' || grupo_id), '') FROM "
                      "(SELECT * FROM artigo_grupos_opcoes ORDER BY artigo_id, grupo_id))"),
             esperado);
}

void TstCatalogoSync::utilizadores_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("esperado");
    // Local: 20 Ana (uid UA, pending, PIN 1111 to change 0), 21 Rui (uid UR,
    // PIN 2222, to change 1), 22 Eva (uid UE, opened the open session), 23 Zé
    // (uid UZ), 24 Lia (pending, no uid).
    QTest::newRow("vazio não escreve nem desativa")
        << QByteArray(R"({"utilizadores": []})")
        << "20Ana1111/0a1,21Rui2222/1a1,22Eva3333/0a1,23Zé4444/0a1,24Lia5555/0a1";
    // Ana is pending: her name is updated, but PIN 1111 and pin_alterar 0 stay. For Rui the
    // package has no pin_alterar, so his 1 is kept. Eva is absent but opened the cash session
    // still open, so she stays active; Zé is absent and becomes inactive. Lia is pending without a
    // uid, so the central row with her id is skipped. A null pin_alterar on the new user is stored
    // as 0.
    QTest::newRow("pendente guarda o PIN; ausentes desativados salvo caixa aberta e pendente")
        << QByteArray(R"({"utilizadores": [
             {"id": 20, "uid": "UA", "nome": "Ana C", "pin_code": "9999", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0, "pin_alterar": 1},
             {"id": 21, "uid": "UR", "nome": "Rui C", "pin_code": "8888", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0},
             {"id": 24, "uid": "UL", "nome": "Lia C", "pin_code": "7777", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0},
             {"id": 30, "uid": "UN", "nome": "Novo", "pin_code": "6666", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0, "pin_alterar": null}]})")
        << "20Ana C1111/0a1,21Rui C8888/1a1,22Eva3333/0a1,23Zé4444/0a0,24Lia5555/0a1,30Novo6666/0a1";
}

void TstCatalogoSync::utilizadores()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, esperado);
    // Takes the seeded manager out, so that the joined text starts at user 20.
    QVERIFY(m_bd->exec("DELETE FROM utilizadores"));
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, nome, pin_code, uid, sync_pendente, pin_alterar) VALUES "
                       "(20, 'Ana', '1111', 'UA', 1, 0), (21, 'Rui', '2222', 'UR', 0, 1), (22, 'Eva', '3333', 'UE', 0, 0), "
                       "(23, 'Zé', '4444', 'UZ', 0, 0), (24, 'Lia', '5555', NULL, 1, 0)"));
    // The session must be in state 'aberta' and name user 22 as its opener; that is what protects
    // Eva in the second data row.
    QVERIFY(m_bd->exec("INSERT INTO caixa_sessao (posto, estado, operador_abertura, data_abertura) "
                       "VALUES (1, 'aberta', 22, '2026-03-01 08:00:00')"));
    QVERIFY(aplicar(json));
    // Each user reads as id, name, PIN, "/", pin_alterar, "a", ativo: "23Zé4444/0a0" is Zé with
    // PIN 4444, no change due, inactive.
    QCOMPARE(consulta("SELECT group_concat(id || nome || pin_code || '/' || pin_alterar || 'a' || ativo) FROM "
                      "(SELECT * FROM utilizadores ORDER BY id)"),
             esperado);
}

// The super flag handed to another user in the same package applies.
void TstCatalogoSync::superUtilizadorPassado()
{
    // Without a uid, or while pending, the manager's row would follow other rules; this makes it
    // an ordinary synced row that the package can update.
    QVERIFY(m_bd->exec("UPDATE utilizadores SET uid = 'UM', sync_pendente = 0 WHERE id = 1"));
    // The first row takes the flag away and deactivates the holder, the second creates the new
    // one. A check made after the first row would find no active super user, so the rule has to be
    // judged on the state the package leaves.
    QVERIFY(aplicar(R"({"utilizadores": [
        {"id": 1, "uid": "UM", "nome": "Gerente", "pin_code": "1234", "usa_pos": 1, "ativo": 0, "gestor_pos": 1, "super_user": 0},
        {"id": 40, "uid": "UN", "nome": "Nova", "pin_code": "4321", "usa_pos": 1, "ativo": 1, "gestor_pos": 1, "super_user": 1}]})"));
    QCOMPARE(consulta("SELECT group_concat(nome) FROM utilizadores WHERE super_user = 1 AND ativo = 1"), "Nova");
}

// Permissions, exemptions, label templates, customers, van and network settings, config pairs.
void TstCatalogoSync::restantes()
{
    // One customer pending, one synced that the package updates, and one that the package doesn't
    // mention.
    QVERIFY(m_bd->exec("INSERT INTO clientes (contribuinte, nome, sync_pendente) VALUES ('500100200', 'Local pendente', 1), "
                       "('500100300', 'Antigo', 0), ('500100400', 'Fica', 0)"));
    QVERIFY(m_bd->exec("INSERT INTO fiscal_isencoes (codigo, mencao, mencao_saft) VALUES ('M07', 'a', 'b')"));
    // Mixes good rows with ones that are passed over without failing the package: a blank
    // contribuinte, a customer without a name, a setting that is null and one of the wrong JSON
    // type.
    QVERIFY(aplicar(R"({
        "papel_permissoes": [{"papel": "caixa", "grupo": "vendas", "permitido": 1}],
        "fiscal_isencoes": [],
        "etiqueta_modelos": [{"id": 3, "nome": "Prateleira", "tipo": "a4", "desenho": "prateleira", "largura": 70,
                              "altura": 37, "colunas": 3, "linhas": 8, "margem_sup": 0, "margem_esq": 0, "espaco_h": 0,
                              "espaco_v": 0, "cortes": 0, "barcode": 1, "ativo": 1, "ordem": 0}],
        "clientes": [{"contribuinte": " 500100200 ", "nome": "Central"},
                     {"contribuinte": "500100300", "nome": "Novo nome", "limite_credito": 250, "ativo": 1},
                     {"contribuinte": "   ", "nome": "Vazio"},
                     {"contribuinte": "500100500", "nome": "Inserido", "ativo": 1},
                     {"contribuinte": "500100600", "ativo": 1}],
        "autovenda_gt_global": null,
        "armazens_rede": {"x": 1},
        "config": [{"chave": "loja_nome", "valor": "Loja Central"}, {"chave": "num", "valor": 5}]
    })"));
    QCOMPARE(consulta("SELECT group_concat(papel || grupo || permitido) FROM papel_permissoes"), "caixavendas1");
    // An empty exemption list doesn't clear the table, unlike the empty lists of zones or
    // sections.
    QCOMPARE(consulta("SELECT group_concat(codigo) FROM fiscal_isencoes"), "M07");
    // "Prateleira38" is the name followed by 3 columns and 8 rows.
    QCOMPARE(consulta("SELECT nome || colunas || linhas FROM etiqueta_modelos"), "Prateleira38");
    // " 500100200 " is trimmed and so finds the pending customer, which stays as it was instead of
    // getting a twin. 500100300 takes the new name and limit, 500100400 stays although absent, and
    // 500100500 is inserted with limit 0. The blank number and 500100600, which has no name,
    // produce no row.
    QCOMPARE(consulta("SELECT group_concat(contribuinte || ':' || nome || ':' || limite_credito || ':' || sincronizado) FROM "
                      "(SELECT * FROM clientes ORDER BY contribuinte)"),
             "500100200:Local pendente:0:0,500100300:Novo nome:250:1,500100400:Fica:0:0,500100500:Inserido:0:1");
    // "<null>" proves that the row exists with a NULL value; had no row been written, consulta()
    // would give empty text.
    QCOMPARE(consulta("SELECT COALESCE(valor, '<null>') FROM config WHERE chave = 'autovenda_gt_global_json'"), "<null>");
    // The package sends an object where a list belongs, and an empty list is stored in its place.
    QCOMPARE(consulta("SELECT valor FROM config WHERE chave = 'armazens_rede_json'"), "[]");
    // A config value that isn't text is stored as NULL, not as "5".
    QCOMPARE(consulta("SELECT COALESCE(valor, '<null>') FROM config WHERE chave = 'num'"), "<null>");
    // The shop name is read from the fiscal state in memory, not from the table: a successful
    // apply has to refresh it as well.
    QCOMPARE(AppFiscal::dadoLoja("nome"), QStringLiteral("Loja Central"));
}

// A failure anywhere leaves every table as it was, the fiscal state included.
void TstCatalogoSync::tudoOuNada_data()
{
    QTest::addColumn<QByteArray>("preparar");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("erro");
    // Blocks that are valid on their own, put in front of the failing one so that there is
    // something to undo. "Nunca" must show up neither in config nor in the fiscal state. Rows that
    // need their own families or articles build the JSON from scratch, because these keys are
    // already used here.
    const QByteArray antes = R"("familias": [{"id": 50, "uid": "F50", "nome": "Nova", "ativo": 1}],
        "artigos": [)" + art(51, "A51", "Novo") + R"(],
        "config": [{"chave": "loja_nome", "valor": "Nunca"}])";
    // The refusal comes from the table's own constraint, so the expected text is SQLite's and not
    // a translation key.
    QTest::newRow("família sem ativo")
        << QByteArray() << QByteArray(R"({"familias": [{"id": 60, "uid": "F60", "nome": "Sem ativo"}],
                                          "config": [{"chave": "loja_nome", "valor": "Nunca"}]})")
        << "NOT NULL constraint failed: familias.ativo";
    QTest::newRow("comentário sem descrição")
        << QByteArray() << "{" + antes + R"(, "comentarios": [{"id": 3, "uid": "C3"}]})"
        << "NOT NULL constraint failed: comentarios.descricao";
    // The trigger makes the deletion of absent zones fail, so the error comes from a clean-up step
    // rather than from writing a row.
    QTest::newRow("limpeza das zonas falha")
        << QByteArray("CREATE TRIGGER zona_presa BEFORE DELETE ON zonas BEGIN SELECT RAISE(ABORT, 'zona presa'); END")
        << "{" + antes + R"(, "zonas": []})" << "zona presa";
    // Zones are cleared in the same package, so the failure over the tables must bring the zones
    // back too.
    QTest::newRow("limpeza das mesas falha")
        << QByteArray("CREATE TRIGGER mesa_presa BEFORE DELETE ON mesas BEGIN SELECT RAISE(ABORT, 'mesa presa'); END")
        << "{" + antes + R"(, "zonas": [], "mesas": []})" << "mesa presa";
    const QString recusa = "sync.erro_valor_recusado";
    // Expected errors of this kind are written key|table|field|row and are split again in
    // tudoOuNada(). The row counts from 1 within its block.
    QTest::newRow("id com SQL") << QByteArray()
                                << "{" + antes + R"(, "mesas": [{"id": "5) OR (1=1", "nome": "X", "ativo": 1}]})"
                                << recusa + "|mesas|id|1";
    // 1e20 is a whole number but exceeds the largest 64-bit integer, about 9.2e18, so it can't be
    // an id.
    QTest::newRow("id 1e20") << QByteArray()
                             << "{" + antes + R"(, "zonas": [{"id": 1e20, "nome": "X", "ativo": 1}]})"
                             << recusa + "|zonas|id|1";
    // References are held to the same rule as ids: 1.5 is refused rather than rounded to a
    // neighbouring zone.
    QTest::newRow("referência não inteira")
        << QByteArray() << "{" + antes + R"(, "mesas": [{"id": 4, "nome": "X", "zona_id": 1.5}]})"
        << recusa + "|mesas|zona_id|1";
    QTest::newRow("preço fora dos limites")
        << QByteArray() << QByteArray(R"({"familias": [{"id": 50, "uid": "F50", "nome": "Nova", "ativo": 1}], "artigos": [)")
               + art(9, "A9", "Caro", 2e6) + "]}"
        << recusa + "|artigos|preco1|1";
    QTest::newRow("IVA em texto") << QByteArray()
                                  << QByteArray(R"({"artigos": [{"id": 9, "uid": "A9", "designacao": "X", "iva": "vinte"}]})")
                                  << recusa + "|artigos|iva|1";
    // JSON turns \r\n into a real line break, which in an HTTP header value would end the line and
    // begin another header. These errors have two parts, as they name just the setting.
    QTest::newRow("chave da API com outro cabeçalho")
        << QByteArray()
        << "{" + antes + R"(, "config": [{"chave": "sync_api_key", "valor": "k\r\nX-Injetado: 1"}]})"
        << "sync.erro_valor_controlo|sync_api_key";
    QTest::newRow("chave do monitor com NUL")
        << QByteArray() << "{" + antes + R"(, "config": [{"chave": "monitor_central_chave", "valor": "m\u0000"}]})"
        << "sync.erro_valor_controlo|monitor_central_chave";
    // The seeded manager (user 1) is the only active super user.
    const QByteArray gerenteSincronizado("UPDATE utilizadores SET uid = 'UM', sync_pendente = 0 WHERE id = 1");
    // The manager stays active but loses the flag, and nobody else in the package has it, so the
    // shop would be left without a super user.
    QTest::newRow("último super utilizador perde a marca")
        << gerenteSincronizado
        << "{" + antes + R"(, "utilizadores": [{"id": 1, "uid": "UM", "nome": "Gerente", "pin_code": "1234",
             "usa_pos": 1, "ativo": 1, "gestor_pos": 1, "super_user": 0}]})"
        << "erro.ultimo_super_user";
    QTest::newRow("último super utilizador desativado")
        << gerenteSincronizado
        << "{" + antes + R"(, "utilizadores": [{"id": 1, "uid": "UM", "nome": "Gerente", "pin_code": "1234",
             "usa_pos": 1, "ativo": 0, "gestor_pos": 1, "super_user": 1}]})"
        << "erro.ultimo_super_user";
    // Nothing in the package touches the manager directly: he would be deactivated for being
    // absent from a list that isn't empty, and the rule has to catch that as well.
    QTest::newRow("último super utilizador ausente do pacote")
        << gerenteSincronizado
        << "{" + antes + R"(, "utilizadores": [{"id": 2, "uid": "UO", "nome": "Outro", "pin_code": "4321",
             "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0}]})"
        << "erro.ultimo_super_user";
    // Printers and users pass the checks of their settings pages: a row they
    // would refuse refuses the package, named by table, field and row.
    const auto impressora = [&](const QByteArray &destino) {
        // The first printer is valid and the second takes the destination under test, which is why
        // the expected row is 2. destino is pasted in as raw JSON, so callers bring their own
        // quotes, or leave them out to send a number.
        return "{" + antes + R"(, "impressoras": [{"id": 5, "uid": "I5", "nome": "Bar", "tipo": "fisica",
             "destino": "192.168.1.50:9100", "ordem": 0, "ativo": 1},
             {"id": 6, "uid": "I6", "nome": "Cozinha", "tipo": "fisica", "destino": )" + destino + R"(, "ordem": 1,
             "ativo": 1}]})";
    };
    QTest::newRow("impressora: comando no destino") << QByteArray() << impressora(R"("; rm -rf /")")
                                                    << recusa + "|impressoras|destino|2";
    QTest::newRow("impressora: caminho no destino") << QByteArray() << impressora(R"("../../etc/passwd")")
                                                    << recusa + "|impressoras|destino|2";
    // A TCP port ends at 65535, so 70000 can't be one although the address before it is well
    // formed.
    QTest::newRow("impressora: porta fora dos limites") << QByteArray() << impressora(R"("10.0.0.9:70000")")
                                                        << recusa + "|impressoras|destino|2";
    const auto utilizador = [&](const QByteArray &pin, int usaPos = 1) {
        // Row 1 keeps the manager as active super user, so that the refusal is due to the PIN in
        // row 2 and not to the last-super-user rule. pin is raw JSON, quotes included.
        return "{" + antes + R"(, "utilizadores": [{"id": 1, "uid": "UM", "nome": "Gerente", "pin_code": "1234",
             "usa_pos": 1, "ativo": 1, "gestor_pos": 1, "super_user": 1},
             {"id": 2, "uid": "UO", "nome": "Outro", "pin_code": )" + pin + R"(, "usa_pos": )"
            + QByteArray::number(usaPos) + R"(, "ativo": 1, "gestor_pos": 0, "super_user": 0}]})";
    };
    const QString pin = recusa + "|utilizadores|pin_code|2";
    // Unicode classes these characters as digits, so a check with QChar::isDigit() would let them
    // through; a PIN takes 0 to 9 only. The full-width row below tests the same.
    QTest::newRow("PIN com algarismos árabes-índicos") << gerenteSincronizado << utilizador(R"("٣٨٢٩١٧")") << pin;
    QTest::newRow("PIN com algarismos de largura total") << gerenteSincronizado << utilizador(R"("８３９２")") << pin;
    QTest::newRow("PIN com espaço") << gerenteSincronizado << utilizador(R"("12 34")") << pin;
    QTest::newRow("PIN com letra") << gerenteSincronizado << utilizador(R"("12a4")") << pin;
    // One digit over the limit: comoNasPaginas() shows a PIN of six being accepted.
    QTest::newRow("PIN de 7 dígitos") << gerenteSincronizado << utilizador(R"("1234567")") << pin;
    QTest::newRow("PIN de 40 dígitos") << gerenteSincronizado << utilizador("\"" + QByteArray(40, '7') + "\"") << pin;
    // The digits are fine but the JSON type isn't: a number can't keep leading zeros, so a PIN has
    // to come as text.
    QTest::newRow("PIN em número") << gerenteSincronizado << utilizador("4821") << pin;
    // An empty PIN is refused because this user is active and has usa_pos 1; comoNasPaginas() has
    // the two cases in which it is accepted.
    QTest::newRow("PIN vazio de quem entra no posto") << gerenteSincronizado << utilizador(R"("")") << pin;
    // Whatever the JSON type: a field the users page requires, or gives as a
    // check box, refuses the package when missing or of another kind.
    const auto outro = [&](const QByteArray &campos) {
        // campos holds the remaining members of user 2, so each row can drop or spoil exactly one
        // and expect that field to be named.
        return "{" + antes + R"(, "utilizadores": [{"id": 1, "uid": "UM", "nome": "Gerente", "pin_code": "1234",
             "usa_pos": 1, "ativo": 1, "gestor_pos": 1, "super_user": 1},
             {"id": 2, "uid": "UO", "pin_code": "4321", )" + campos + "}]}";
    };
    // %1 is filled with the field name by each row; the 2 at the end is the position of the user
    // in the package.
    const QString campo = recusa + "|utilizadores|%1|2";
    QTest::newRow("utilizador sem usa_pos") << gerenteSincronizado
        << outro(R"("nome": "Outro", "ativo": 1, "gestor_pos": 0, "super_user": 0)") << campo.arg("usa_pos");
    // The flag has to be 0 or 1; a 2 is not read as true.
    QTest::newRow("super_user 2") << gerenteSincronizado
        << outro(R"("nome": "Outro", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 2)") << campo.arg("super_user");
    QTest::newRow("nome em número") << gerenteSincronizado
        << outro(R"("nome": 7, "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0)") << campo.arg("nome");
    // Two spaces count as no name.
    QTest::newRow("nome em branco") << gerenteSincronizado
        << outro(R"("nome": "  ", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0)") << campo.arg("nome");
    QTest::newRow("email que a página recusa") << gerenteSincronizado
        << outro(R"("nome": "Outro", "email": "a@b", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0)")
        << campo.arg("email");
    QTest::newRow("papel em número") << gerenteSincronizado
        << outro(R"("nome": "Outro", "papel": 1, "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0)")
        << campo.arg("papel");
    QTest::newRow("impressora: destino em número") << QByteArray() << impressora("9100")
                                                   << recusa + "|impressoras|destino|2";
    QTest::newRow("impressora: sem tipo")
        << QByteArray() << "{" + antes + R"(, "impressoras": [{"id": 6, "uid": "I6", "nome": "Cozinha",
             "destino": "10.0.0.9:9100", "ordem": 1, "ativo": 1}]})" << recusa + "|impressoras|tipo|1";
    // One PIN, one active user: a pulled user whose PIN another active user
    // holds, here or in the same package, or who is made active again with
    // one, refuses the package (the PIN is never in the text).
    const QString emUso = "sync.erro_pin_em_uso|utilizadores|pin_code|%1";
    // User 2 is new and asks for 1234, which the active manager holds in the same package. The
    // error names row 2, the later of the two.
    QTest::newRow("PIN do gerente para um utilizador novo") << gerenteSincronizado << utilizador(R"("1234")")
                                                            << emUso.arg(2);
    // Rui has usa_pos 0 and still collides with Ana: what counts is being active, not being able
    // to log in at the point of sale.
    QTest::newRow("dois utilizadores do pacote com um PIN")
        << gerenteSincronizado
        << "{" + antes + R"(, "utilizadores": [{"id": 1, "uid": "UM", "nome": "Gerente", "pin_code": "1234",
             "usa_pos": 1, "ativo": 1, "gestor_pos": 1, "super_user": 1},
             {"id": 2, "uid": "UO", "nome": "Ana", "pin_code": "4321", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0},
             {"id": 3, "uid": "UP", "nome": "Rui", "pin_code": "4321", "usa_pos": 0, "ativo": 1, "gestor_pos": 0, "super_user": 0}]})"
        << emUso.arg(3);
    // The preparation has two statements, split at the line break by tudoOuNada(). The expected
    // row is 2, the place in the package, although the user's id is 9.
    QTest::newRow("reativado com o PIN do gerente")
        << gerenteSincronizado + ";\nINSERT INTO utilizadores (id, uid, nome, pin_code, ativo) VALUES (9, 'UV', 'Velho', '1234', 0)"
        << "{" + antes + R"(, "utilizadores": [{"id": 1, "uid": "UM", "nome": "Gerente", "pin_code": "1234",
             "usa_pos": 1, "ativo": 1, "gestor_pos": 1, "super_user": 1},
             {"id": 9, "uid": "UV", "nome": "Velho", "pin_code": "1234", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0}]})"
        << emUso.arg(2);
    // The group itself is valid; its option's negative surcharge is what refuses the package.
    QTest::newRow("opção com preço negativo")
        << QByteArray()
        << "{" + antes + R"(, "grupos_opcoes": [{"uid": "G", "nome": "G", "selecao_min": 0, "selecao_max": 1}],
             "opcoes_grupo_itens": [{"grupo_uid": "G", "nome": "x", "preco_extra": -3}]})"
        << recusa + "|opcoes_grupo_itens|preco_extra|1";
}

void TstCatalogoSync::tudoOuNada()
{
    QFETCH(QByteArray, preparar);
    QFETCH(QByteArray, json);
    QFETCH(QString, erro);
    // Statements one per line ending in ";".
    for (const QByteArray &sql : preparar.split('\n'))
        if (!sql.trimmed().isEmpty())
            QVERIFY(m_bd->exec(QString::fromUtf8(sql.endsWith(';') ? sql.chopped(1) : sql)));
    // Loads the fiscal state from this row's database, so that the name compared at the end isn't
    // one left in memory by an earlier test.
    AppFiscal::carregar(&m_bd->db());
    const QString nome = AppFiscal::dadoLoja("nome");
    // Taken after the preparation, so the inserted user or the new trigger isn't mistaken for
    // something the apply wrote.
    const QString antes = fotografia();
    QString e;
    // Passing &e tells aplicar() that a failure is expected, which keeps the warning out of the
    // log.
    QVERIFY(!aplicar(json, &e));
    // The prefix of the expected text picks the comparison: "erro." is a plain translation key,
    // "sync." a key with parameters, anything else the start of a driver message.
    if (erro.startsWith("erro.")) {
        QCOMPARE(e, I18n::t(erro));
    } else if (erro.startsWith("sync.")) {
        const QStringList p = erro.split('|');
        // Two parts give a key with campo alone; otherwise four are expected, for tabela, campo
        // and linha.
        QCOMPARE(e, p.size() == 2 ? I18n::t(p.at(0), {{"campo", p.at(1)}})
                                  : I18n::t(p.at(0), {{"tabela", p.at(1)}, {"campo", p.at(2)}, {"linha", p.at(3)}}));
    } else {
        QVERIFY2(e.startsWith(erro), qPrintable(e)); // the driver's own text
    }
    QCOMPARE(fotografia(), antes);
    // Undoing the transaction doesn't by itself restore what is held in memory, so the fiscal
    // state is checked apart from the tables.
    QCOMPARE(AppFiscal::dadoLoja("nome"), nome);
    // sqlite_master keeps the text of the CREATE statements, so zero means that the id sent as "5)
    // OR (1=1" did not end up in any of them.
    QCOMPARE(consulta("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%OR (1=1%'"), "0");
}

// What the pages accept is accepted: a user who cannot log in at the point of
// sale without a PIN, PINs of one to six digits, the printer destinations of
// the page.
void TstCatalogoSync::comoNasPaginas()
{
    QVERIFY(m_bd->exec("UPDATE utilizadores SET uid = 'UM', sync_pendente = 0 WHERE id = 1"));
    // User 2 has no PIN because usa_pos is 0, user 4 because he is inactive. The JSON text
    // "\\\\loja\\Talao" stands for \\loja\Talao, a shared printer; the screen printer has an empty
    // destination.
    QVERIFY(aplicar(R"({"utilizadores": [
        {"id": 1, "uid": "UM", "nome": "Gerente", "pin_code": "1234", "usa_pos": 1, "ativo": 1, "gestor_pos": 1, "super_user": 1},
        {"id": 2, "uid": "UB", "nome": "Escritório", "pin_code": "", "usa_pos": 0, "ativo": 1, "gestor_pos": 1, "super_user": 0},
        {"id": 3, "uid": "UC", "nome": "Caixa", "pin_code": "582047", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0},
        {"id": 4, "uid": "UD", "nome": "Antigo", "pin_code": "", "usa_pos": 1, "ativo": 0, "gestor_pos": 0, "super_user": 0}],
        "impressoras": [
        {"id": 5, "uid": "I5", "nome": "Bar", "tipo": "fisica", "destino": "192.168.1.50:9100", "ordem": 0, "ativo": 1},
        {"id": 6, "uid": "I6", "nome": "Série", "tipo": "fisica", "destino": "COM3:9600:N:1:8", "ordem": 1, "ativo": 1},
        {"id": 7, "uid": "I7", "nome": "Partilhada", "tipo": "fisica", "destino": "\\\\loja\\Talao", "ordem": 2, "ativo": 1},
        {"id": 8, "uid": "I8", "nome": "Ecrã", "tipo": "ecra", "destino": "", "ordem": 3, "ativo": 1}]})"));
    QCOMPARE(consulta("SELECT group_concat(id || ':' || pin_code, ' ') FROM (SELECT * FROM utilizadores ORDER BY id)"),
             "1:1234 2: 3:582047 4:");
    // The blank at the end is the separator before the empty destination of printer 8.
    QCOMPARE(consulta("SELECT group_concat(destino, ' ') FROM (SELECT * FROM impressoras ORDER BY id)"),
             "192.168.1.50:9100 COM3:9600:N:1:8 \\\\loja\\Talao ");
}

// One PIN, one active user is judged on what the package leaves: two users
// that swap PINs, an inactive user with an active one's PIN, and a PIN freed
// by a user the package leaves out (deactivated) all apply.
void TstCatalogoSync::umPinUmAtivo()
{
    QVERIFY(m_bd->exec("UPDATE utilizadores SET uid = 'UM', sync_pendente = 0 WHERE id = 1"));
    // PINs for the three cases: Ana and Rui will swap theirs, and Zé's 3333 goes to a new user.
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, uid, nome, pin_code) VALUES (2, 'UA', 'Ana', '1111'), "
                       "(3, 'UR', 'Rui', '2222'), (4, 'UZ', 'Zé', '3333')"));
    // Checked row by row this would fail, since Ana takes 2222 while Rui still holds it. Zé isn't
    // sent, so he is deactivated and Nova may have 3333; Velho may share the manager's 1234
    // because he is inactive.
    QVERIFY(aplicar(R"({"utilizadores": [
        {"id": 1, "uid": "UM", "nome": "Gerente", "pin_code": "1234", "usa_pos": 1, "ativo": 1, "gestor_pos": 1, "super_user": 1},
        {"id": 2, "uid": "UA", "nome": "Ana", "pin_code": "2222", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0},
        {"id": 3, "uid": "UR", "nome": "Rui", "pin_code": "1111", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0},
        {"id": 5, "uid": "UV", "nome": "Velho", "pin_code": "1234", "usa_pos": 1, "ativo": 0, "gestor_pos": 0, "super_user": 0},
        {"id": 6, "uid": "UN", "nome": "Nova", "pin_code": "3333", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0}]})"));
    QCOMPARE(consulta("SELECT group_concat(id || ':' || pin_code || ':' || ativo, ' ') FROM "
                      "(SELECT * FROM utilizadores ORDER BY id)"),
             "1:1234:1 2:2222:1 3:1111:1 4:3333:0 5:1234:0 6:3333:1");
}

// A package equal to what is stored writes no row.
void TstCatalogoSync::mesmoPacoteNaoEscreve()
{
    // The first apply brings the database to this content, including defaults and adopted uids;
    // the second is the one under test.
    const QByteArray json = QByteArray(R"({
        "familias": [{"id": 1, "uid": "FU1", "nome": "Bebidas", "ativo": 1, "cor_hex": "#123456"}],
        "artigos": [)" + art(1, "AU1", "Água", 0.8, 1) + "," + art(3, "AU3", "Sumo", 1.5, 1) + R"(],
        "zonas": [{"id": 1, "nome": "Salão", "ordem": 0, "ativo": 1}],
        "mesas": [{"id": 1, "nome": "Salão 1", "lugares": 4, "zona_id": 1, "ordem": 0, "ativo": 1, "multi_conta": 0}],
        "seccoes": [{"id": 1, "uid": "S1", "nome": "Cozinha", "ordem": 0, "ativo": 1, "modo_envio": "impressora"}],
        "utilizadores": [{"id": 1, "uid": "UM", "nome": "Gerente", "pin_code": "1234", "usa_pos": 1, "ativo": 1,
                          "gestor_pos": 1, "super_user": 1, "pin_alterar": 0}],
        "ficha_versoes": [{"id": 1, "artigo_id": 3, "data_inicio": "2026-01-01", "rendimento": 1, "criado_em": "2026-01-01"}]
    })");
    QVERIFY(aplicar(json));
    // Created after the first apply, so the triggers record nothing of it.
    QVERIFY(m_bd->exec("CREATE TABLE escritas (t TEXT)"));
    for (const QString &t : QStringList{"familias", "artigos", "zonas", "mesas", "seccoes", "utilizadores", "ficha_versoes"}) {
        // SQLite fires an UPDATE trigger for each row the statement touches, even when the values
        // stay the same, so rewriting a row with equal content is caught too.
        QVERIFY(m_bd->exec(QStringLiteral("CREATE TRIGGER e_%1_u AFTER UPDATE ON %1 BEGIN INSERT INTO escritas VALUES ('%1'); END").arg(t)));
        QVERIFY(m_bd->exec(QStringLiteral("CREATE TRIGGER e_%1_i AFTER INSERT ON %1 BEGIN INSERT INTO escritas VALUES ('%1'); END").arg(t)));
        QVERIFY(m_bd->exec(QStringLiteral("CREATE TRIGGER e_%1_d AFTER DELETE ON %1 BEGIN INSERT INTO escritas VALUES ('%1'); END").arg(t)));
    }
    QVERIFY(aplicar(json));
    QCOMPARE(consulta("SELECT COALESCE(group_concat(t), '') FROM escritas"), QString());
}

void TstCatalogoSync::idsDeslocados_data()
{
    // Every row asks a different question about the same package, which idsDeslocados() applies
    // afresh each time.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("esperado");
    // Each reference shown as the uids it joins, so that ids play no part.
    QTest::newRow("artigo → família")
        << "SELECT group_concat(a.uid || '>' || COALESCE(f.uid, '-')) FROM (SELECT * FROM artigos WHERE uid IN "
           "('AU1', 'BOLO', 'ANOVO') ORDER BY uid) a LEFT JOIN familias f ON f.id = a.familia"
        << "ANOVO>-,AU1>FU1,BOLO>FB"; // FNOVA was skipped here: no family rather than another one
    // Central 102 names 101 as its parent. 101 is uid FU1, local family 1, so the stored parent
    // must be 1 and not 101.
    QTest::newRow("família → família mãe")
        << "SELECT f.uid || '>' || p.uid FROM familias f JOIN familias p ON p.id = f.familia_pai" << "FB>FU1";
    QTest::newRow("artigo → secção")
        << "SELECT a.uid || '>' || s.uid FROM artigos a JOIN seccoes s ON s.id = a.seccao_id" << "BOLO>SC1";
    // Central section 301 points to printer 401; by uid these are local section 3 and local
    // printer 4.
    QTest::newRow("secção → impressora")
        << "SELECT s.uid || '>' || i.uid FROM seccoes s JOIN impressoras i ON i.id = s.impressora_id" << "SC1>IP1";
    // Article 204 is skipped because a pending local article has that id. Its sheet 3 has to be
    // dropped with it, or it would end up on that unrelated local article.
    QTest::newRow("ficha → artigo (a do artigo ignorado fica de fora)")
        << "SELECT group_concat(v.id || '>' || COALESCE(a.uid, '-')) FROM ficha_versoes v "
           "LEFT JOIN artigos a ON a.id = v.artigo_id"
        << "1>BOLO";
    // Both ends of the component are translated: 202 is local 5 and the ingredient 201 is local 1.
    QTest::newRow("componente → artigo e ingrediente")
        << "SELECT a.uid || '+' || i.uid FROM artigo_componentes c JOIN artigos a ON a.id = c.artigo_id "
           "JOIN artigos i ON i.id = c.ingrediente_id"
        << "BOLO+AU1";
    // The group has no uid and keeps its id, while the article in the link is still translated
    // from 202 to 5.
    QTest::newRow("grupo de opções → artigo")
        << "SELECT group_concat(a.uid || '>' || g.nome) FROM artigo_grupos_opcoes l JOIN artigos a ON a.id = l.artigo_id "
           "JOIN grupos_opcoes g ON g.id = l.grupo_id"
        << "BOLO>Tamanho";
}

// The back office numbers its rows its own way: every reference of a pulled
// row to a row matched by uid lands on the local row of that uid, also when
// the local id is another central row's id.
void TstCatalogoSync::idsDeslocados()
{
    QFETCH(QString, sql);
    QFETCH(QString, esperado);
    // Sets the traps: central 102 is local 2 by uid, yet a local 102 exists with another uid, so
    // an untranslated reference would land on the wrong family without any error. Local 103 is
    // pending, so the central 103 is skipped and the article that names it is left without a
    // family.
    QVERIFY(m_bd->exec("INSERT INTO familias (id, nome, ativo, uid, sync_pendente) VALUES (2, 'Bolos', 1, 'FB', 0), "
                       "(102, 'Alheia', 1, 'ALHEIA', 0), (103, 'Só cá', 1, 'FOUTRA', 1)"));
    // Local 5 is the cake that the package numbers 202. Local 204 is pending and occupies the id
    // of a central article with another uid.
    QVERIFY(m_bd->exec("INSERT INTO artigos (id, designacao, uid, sync_pendente) VALUES (5, 'Bolo', 'BOLO', 0), "
                       "(204, 'Outro cá', 'OUTRO', 1)"));
    QVERIFY(m_bd->exec("UPDATE seccoes SET uid = 'SC1' WHERE id = 3"));
    QVERIFY(m_bd->exec("INSERT INTO impressoras (id, nome, uid) VALUES (4, 'Cozinha', 'IP1')"));
    // Sections are referenced by articles and printers by sections, so a reference can be
    // translated only once the row it points to has found its local id.
    QVERIFY(aplicar(QByteArray(R"({
        "familias": [{"id": 101, "uid": "FU1", "nome": "Bebidas", "ativo": 1},
                     {"id": 102, "uid": "FB", "nome": "Bolos", "ativo": 1, "familia_pai": 101},
                     {"id": 103, "uid": "FNOVA", "nome": "Nova", "ativo": 1}],
        "artigos": [)") + art(201, "AU1", "Água", 1, 101) + "," + art(202, "BOLO", "Bolo", 2, 102, R"(, "seccao_id": 301)")
                    + "," + art(203, "ANOVO", "Novo", 1, 103) + "," + art(204, "ASKIP", "Ignorado", 1, 101) + R"(],
        "seccoes": [{"id": 301, "uid": "SC1", "nome": "Cozinha", "impressora_id": 401, "ordem": 0, "ativo": 1}],
        "impressoras": [{"id": 401, "uid": "IP1", "nome": "Cozinha", "tipo": "fisica", "destino": "10.0.0.5",
                         "ordem": 0, "ativo": 1}],
        "ficha_versoes": [{"id": 1, "artigo_id": 202, "data_inicio": "2026-01-01", "rendimento": 1, "criado_em": "2026-01-01"},
                          {"id": 3, "artigo_id": 204, "data_inicio": "2026-01-01", "rendimento": 1, "criado_em": "2026-01-01"}],
        "artigo_componentes": [{"id": 1, "artigo_id": 202, "versao_id": 1, "ingrediente_id": 201, "quantidade": 0.2}],
        "grupos_opcoes": [{"id": 1, "nome": "Tamanho", "selecao_min": 0, "selecao_max": 1}],
        "opcoes_grupo_itens": [{"id": 1, "grupo_id": 1, "nome": "Grande", "preco_extra": 0.5, "padrao": 0, "ordem": 0}],
        "artigo_grupos_opcoes": [{"id": 1, "artigo_id": 202, "grupo_id": 1, "ordem": 0}]
    })"));
    QCOMPARE(consulta(sql), esperado);
}

void TstCatalogoSync::idsDeslocadosComPlano()
{
    // init() has just cleared the flag for this row and will clear it again for the next, so it is
    // set here and never reset by hand.
    m_comPlano = true;
    idsDeslocados();
}

void TstCatalogoSync::blocosComPlano()
{
    m_comPlano = true;
    blocos();
}

void TstCatalogoSync::uidPrimeiroComPlano()
{
    m_comPlano = true;
    uidPrimeiro();
}

void TstCatalogoSync::utilizadoresComPlano()
{
    m_comPlano = true;
    utilizadores();
}

void TstCatalogoSync::restantesComPlano()
{
    m_comPlano = true;
    restantes();
}

void TstCatalogoSync::tudoOuNadaComPlano()
{
    // These packages must still yield a plan: the expected refusal has to come from the apply,
    // since without a plan the error would be "no plan".
    m_comPlano = true;
    tudoOuNada();
}

void TstCatalogoSync::mesmoPacoteNaoEscreveComPlano()
{
    // The first of the two applies inside goes through a plan as well, so what is stored and what
    // is compared both come from that route.
    m_comPlano = true;
    mesmoPacoteNaoEscreve();
}

// With a plan only the rows that differ are written, and the clean-ups touch
// only the rows the package no longer holds.
void TstCatalogoSync::planoEscreveSoDiferencas()
{
    // nome3 changes one article and com4 decides whether article 4 and its barcode are sent, so
    // two calls give packages that differ in a known way.
    const auto json = [](const char *nome3, bool com4) {
        return QByteArray(R"({"familias": [{"id": 1, "uid": "FU1", "nome": "Bebidas", "ativo": 1}], "artigos": [)")
            + art(1, "AU1", "Água", 0.8, 1) + "," + art(3, "AU3", nome3, 1.5, 1) + (com4 ? "," + art(4, "AU4", "Chá") : "")
            + R"(], "artigo_barcodes": [{"id": 5, "uid": "B5", "artigo_uid": "AU3", "codigo": "5601", "quantidade": 1})"
            + (com4 ? R"(, {"id": 6, "uid": "B6", "artigo_uid": "AU4", "codigo": "5602", "quantidade": 1})" : "")
            + R"(], "clientes": [{"contribuinte": "500100300", "nome": "Rita", "ativo": 1}]})";
    };
    // Goes through the direct apply, as m_comPlano is off here; only the second package uses a
    // plan.
    QVERIFY(aplicar(json("Sumo", true)));
    QVERIFY(m_bd->exec("CREATE TABLE escritas (t TEXT, id INTEGER)"));
    // NEW.id tells which row was written, so the test can name the rows and not just count them.
    for (const QString &t : QStringList{"familias", "artigos", "artigo_barcodes", "clientes"})
        for (const QString &quando : QStringList{"INSERT", "UPDATE"})
            QVERIFY(m_bd->exec(QStringLiteral("CREATE TRIGGER e_%1_%2 AFTER %2 ON %1 BEGIN INSERT INTO escritas "
                                              "VALUES ('%1', NEW.id); END")
                                   .arg(t, quando)));
    // An article left out is updated, but a barcode left out is deleted, and a DELETE trigger has
    // OLD instead of NEW.
    QVERIFY(m_bd->exec("CREATE TRIGGER e_cb_d AFTER DELETE ON artigo_barcodes BEGIN INSERT INTO escritas "
                       "VALUES ('artigo_barcodes', OLD.id); END"));
    QString e;
    QVERIFY2(aplicarComPlano(pacote(json("Sumo de laranja", false)), e), qPrintable(e));
    // Barcode 6 is deleted, article 3 gets its new name and article 4 is deactivated. Article 1,
    // the family, the customer and barcode 5 are equal to what is stored and must not appear.
    QCOMPARE(consulta("SELECT group_concat(t || id, ' ') FROM escritas"), "artigo_barcodes6 artigos3 artigos4");
    QCOMPARE(consulta("SELECT group_concat(id || designacao || desactivo) FROM (SELECT * FROM artigos ORDER BY id)"),
             "1Água0,2Bolo feito cá0,3Sumo de laranja0,4Chá1");
}

// A row changed here after the plan was made is still applied by the rule:
// the apply sees the write and compares again inside its transaction.
void TstCatalogoSync::alteradoEntrePlanoEAplicacao_data()
{
    // entre is the local change made after the plan; esperado lists the articles as id, name and
    // desactivo.
    QTest::addColumn<QString>("entre");
    QTest::addColumn<QString>("esperado");
    // When the plan was made article 3 equalled the package, so the plan alone would write nothing
    // and leave "Mudado" in place. Comparing again restores "Sumo".
    QTest::newRow("nome mudado cá: volta o central")
        << "UPDATE artigos SET designacao = 'Mudado' WHERE id = 3" << "1Água0,2Bolo feito cá0,3Sumo0";
    // The same change marked as pending: the new comparison respects the mark and keeps the local
    // name.
    QTest::newRow("mudado cá e pendente: fica")
        << "UPDATE artigos SET designacao = 'Mudado', sync_pendente = 1 WHERE id = 3" << "1Água0,2Bolo feito cá0,3Mudado0";
    QTest::newRow("apagado cá: volta") << "DELETE FROM artigos WHERE id = 3" << "1Água0,2Bolo feito cá0,3Sumo0";
    // The plan saw no row with id 9 and meant to insert it. By the time of the apply there is one
    // without a uid, which is adopted and renamed instead of causing a key conflict.
    QTest::newRow("criado cá com o id central, sem uid: adotado")
        << "INSERT INTO artigos (id, designacao) VALUES (9, 'Local')" << "1Água0,2Bolo feito cá0,3Sumo0,9Novo0";
    // The log check at the end of the test holds for this row too: a write in a table outside the
    // package is enough for the comparison to be made again, though it finds nothing different.
    QTest::newRow("noutra tabela: nada a refazer")
        << "INSERT INTO zonas (id, nome) VALUES (8, 'Bar')" << "1Água0,2Bolo feito cá0,3Sumo0";
}

void TstCatalogoSync::alteradoEntrePlanoEAplicacao()
{
    QFETCH(QString, entre);
    QFETCH(QString, esperado);
    QByteArray json = R"({"artigos": [)" + art(1, "AU1", "Água") + "," + art(3, "AU3", "Sumo") + "]}";
    QVERIFY(aplicar(json));
    // Article 9 joins the package after the first apply, so it is new to the plan; this is the one
    // row that needs it.
    if (esperado.contains("9Novo"))
        json = R"({"artigos": [)" + art(1, "AU1", "Água") + "," + art(3, "AU3", "Sumo") + "," + art(9, "AU9", "Novo") + "]}";
    CapturaLog log;
    QString e;
    QVERIFY2(aplicarComPlano(pacote(json), e, entre), qPrintable(e));
    QCOMPARE(consulta("SELECT group_concat(id || designacao || desactivo) FROM (SELECT * FROM artigos ORDER BY id)"),
             esperado);
    // Proves that the right result came from comparing inside the transaction and not from a plan
    // that happened to fit.
    QVERIFY(log.contem("comparação refeita na transação"));
}

// A write while the plan is being made: the plan is made again from the new
// rows, and the apply uses it.
void TstCatalogoSync::escritaDuranteAComparacao()
{
    const QByteArray json = R"({"artigos": [)" + art(1, "AU1", "Água") + "," + art(3, "AU3", "Sumo") + "]}";
    QVERIFY(aplicar(json));
    const QJsonObject p = pacote(json);
    CapturaLog log;
    // Must outlive the wait below, as must plano and pronto, which the callback writes by
    // reference.
    QObject contexto;
    PlanoCatalogo plano;
    bool pronto = false;
    PreparacaoCatalogo::iniciar(&m_bd->db(), p, &contexto, [&](const PlanoCatalogo &x) {
        plano = x;
        pronto = true;
    });
    QCoreApplication::processEvents(); // the first slice: the mark, every row read, the worker started
    // If the plan were already finished, the update below would come too late to fall inside the
    // comparison, and the test would prove nothing.
    QVERIFY(!pronto);
    // The first reading found article 3 equal to the package. A plan built from it would hold no
    // write for that row, and "Mudado" would survive the apply.
    QVERIFY(m_bd->exec("UPDATE artigos SET designacao = 'Mudado' WHERE id = 3"));
    QVERIFY(QTest::qWaitFor([&] { return pronto; }, 10000));
    QVERIFY(log.contem("nova leitura"));
    QString e;
    QVERIFY2(m_bd->db().syncAplicarCatalogo(p, plano, e), qPrintable(e));
    // The plan was made again before it was delivered, so the apply finds no later write and has
    // nothing to compare anew.
    QVERIFY(!log.contem("comparação refeita"));
    QCOMPARE(consulta("SELECT designacao FROM artigos WHERE id = 3"), "Sumo");
}

void TstCatalogoSync::grandeEmFundoComoNaLoja_data()
{
    // The refused case puts the faulty row after all the other articles, so much has been written
    // by the time it fails.
    QTest::addColumn<bool>("recusado");
    QTest::newRow("aceite") << false;
    QTest::newRow("recusado na última linha") << true;
}

// A first pull of thousands of rows is written off the GUI thread on a
// connection of its own (the run waits for it): what it leaves, or when a
// row is refused that it leaves nothing and says why, is what the apply on
// the shop connection leaves and says.
void TstCatalogoSync::grandeEmFundoComoNaLoja()
{
    QFETCH(bool, recusado);
    // Built by a loop with the seed's conflicts mixed in: family 7 has the seeded uid U, while 1
    // and 12 meet local rows with other uids.
    QByteArray json = R"({"familias": [)";
    for (int i = 1; i <= 60; ++i)
        json += (i > 1 ? "," : "") + QStringLiteral(R"({"id": %1, "uid": "%2", "nome": "Família %1", "ativo": 1})")
                                         .arg(i)
                                         .arg(i == 7 ? QStringLiteral("U") : QStringLiteral("F%1").arg(i))
                                         .toUtf8();
    json += R"(], "artigos": [)";
    // Article i gets id i + 1, so AU1 comes as central 2 while it is local 1, and references have
    // to be translated here too. Families run from 1 to 60: i = 59 gives 60 and i = 60 gives 1.
    for (int i = 1; i <= 1200; ++i)
        json += (i > 1 ? "," : "") + art(i + 1, i == 1 ? "AU1" : i == 2 ? "AU2" : qPrintable(QStringLiteral("A%1").arg(i)),
                                         qPrintable(QStringLiteral("Artigo %1").arg(i)), 0.5 + i % 40, i % 60 + 1);
    if (recusado)
        json += R"(, {"id": 5000, "uid": "AX", "preco1": 1})";
    json += R"(], "artigo_barcodes": [)";
    // Barcode i belongs to article A(i + 2), from A3 to A602, all present above. The first has uid
    // BU1, the code deleted in the shop and still pending. Quantities go through 0, 1 and 2.
    for (int i = 1; i <= 600; ++i)
        json += (i > 1 ? "," : "") + QStringLiteral(R"({"id": %1, "uid": "%2", "artigo_uid": "A%3", "codigo": "56%1", "quantidade": %4})")
                                         .arg(i)
                                         .arg(i == 1 ? QStringLiteral("BU1") : QStringLiteral("B%1").arg(i))
                                         .arg(i + 2)
                                         .arg(i % 3)
                                         .toUtf8();
    json += R"(], "clientes": [)";
    // Adding 10000000 keeps the length fixed: i = 1 gives 510000001, nine digits.
    for (int i = 1; i <= 200; ++i)
        json += (i > 1 ? "," : "") + QStringLiteral(R"({"contribuinte": "5%1", "nome": "Cliente %1", "ativo": 1})")
                                         .arg(10000000 + i)
                                         .toUtf8();
    json += R"(], "config": [{"chave": "loja_slogan", "valor": "Desde 1990"}]})";
    const QJsonObject p = pacote(json);

    // Reference database, alive at the same time as m_bd. It gets the same seed and the same
    // package by the direct route, so its outcome serves as the expected value.
    BdTeste loja(QStringLiteral("loja"));
    QVERIFY(loja.valido());
    semear(loja);
    QString erroLoja;
    const bool okLoja = loja.db().syncAplicarCatalogo(p, erroLoja);
    QCOMPARE(okLoja, !recusado);

    // Starts after the reference apply, so what it captures belongs to the background route.
    CapturaLog log;
    QObject contexto;
    PlanoCatalogo plano;
    QVERIFY(planear(p, plano));
    int alterado = 0;
    // Counts the signal that tells the rest of the program to reload the catalogue; it is
    // connected after the plan, so only the apply can raise it.
    connect(&m_bd->db(), &DatabaseManager::catalogoAlterado, &contexto, [&] { ++alterado; });
    bool fim = false, ok = false;
    QString erro;
    m_bd->db().syncAplicarCatalogoEmFundo(p, plano, &contexto, [&](bool o, const QString &e) {
        ok = o;
        erro = e;
        fim = true;
    });
    // The call has to return before the result is in: the callback comes later through the event
    // loop, not from inside the call.
    QVERIFY(!fim);
    QVERIFY(QTest::qWaitFor([&] { return fim; }, 30000));
    // Shows that the package was large enough to take the separate connection; otherwise the
    // comparisons below would match without testing it.
    QVERIFY(log.contem("aplicação numa ligação própria"));
    QCOMPARE(ok, okLoja);
    QCOMPARE(erro, erroLoja);
    // One signal for the whole package, and none when it is refused, as nothing changed then.
    QCOMPARE(alterado, ok ? 1 : 0);
    // In the refused case both dumps must still show the bare seed; in the accepted one, the same
    // rows with the same ids.
    QCOMPARE(fotografia(), fotografia(loja));
    // The shop connection writes again afterwards, holding its file as before.
    QVERIFY(m_bd->exec("UPDATE familias SET nome = 'Outra' WHERE id = 12"));
}

QTEST_MAIN(TstCatalogoSync)
#include "tst_catalogosync.moc"
