/*
 * Exercises the issue, storage, cancellation and printed texts of transport documents on a shop
 * database built anew for each data row. Most tests are driven by a text key: pedidoDoCaso turns
 * it into a request for emitirGuia, while the text tests alter the in-memory document of
 * guiaDourada. Results are read from the returned structure, from carregarGuia and by plain SQL,
 * and a refusal is checked by comparing fotografia before and after. The clock and the signing key
 * are shared by the whole run. The text functions take no database and depend on what AppFiscal
 * last loaded, so tests that change shop or module settings load it again.
 */
#include "ApoioGuias.h"
#include "FiscalTeste.h"
#include "RedeTeste.h"
#include "TestSupport.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "guias/Guia.h"
#include "guias/TextosGuia.h"
#include "i18n/I18n.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

using namespace ApoioGuias;

// Issuing, storing and cancelling transport documents, and their printed
// and QR texts, on a real shop file with the test signing key.
class TstGuias : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase and cleanupTestCase once around the whole run, but init and
    // cleanup around each data row, so rows of one test cannot see each other's documents.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void recusas_data();
    void recusas();
    void aceites_data();
    void aceites();
    void recusadoNoTerminal();
    void semChave_data();
    void semChave();

    void numeracaoECadeias();
    void lugares_data();
    void lugares();
    void linhasGuardadas();
    void semTextosNulos();
    void movimentosDeStock_data();
    void movimentosDeStock();
    void falhaTardia_data();
    void falhaTardia();

    void anular_data();
    void anular();
    void anularRepoeArmazens();
    void anularReversaoFalhada();

    void textoGuiaDourado();
    void textoGuiaCasos_data();
    void textoGuiaCasos();
    void qrDaGuiaEmitida();
    void qrCasos_data();
    void qrCasos();
    void mapaRecibo();

private:
    // Shop of the current row, made in init and released in cleanup. recusadoNoTerminal releases
    // it early; the later reset then finds an empty pointer and does nothing.
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

// Supplies the key that cadeiaValida verifies signatures with, and starts the child process in
// which semChave runs without one. It has file scope because the free helper below and the tests
// both use it.
ChaveProcessoTeste g_chave("TST_GUIAS_FILHO_SEM_CHAVE");
// The moment the tests take as now. Expected values hold it literally, as 2026-03-10, 10:00:05 and
// F:20260310, so a change here must be carried into all of them.
const QDateTime kAgora(QDate(2026, 3, 10), QTime(10, 0, 5));

// A plain function, so that it can be handed to Relogio::definir and stay callable for the whole
// run.
QDateTime relogioFixo()
{
    return kAgora;
}

// Tells the two processes of semChave apart: true in the child that runs without a key, false in
// the parent that starts it.
bool filhoSemChave()
{
    return g_chave.filhoSemChave();
}

// Asks the database for the series of its current station at each call, so expected references
// follow the station instead of repeating a literal series name.
QString serie(BdTeste &t)
{
    return t.db().serieAtual(t.db().postoAtual());
}

QString ref(BdTeste &t, const QString &tipo, int numero)
{
    // The two texts go in together; %3 is then the lowest marker left and takes the number. GT,
    // 26A1A and 12 give "GT 26A1A/12".
    return QStringLiteral("%1 %2/%3").arg(tipo, serie(t)).arg(numero);
}

// A request for each refusal or acceptance case, and the operator who asks.
NovaGuia pedidoDoCaso(const QString &caso, int &operador)
{
    // Operator 1 may issue. Only the case "sem permissao" switches to 2, the cashier whose role
    // init bars from these documents.
    operador = 1;
    // Starts from a request that would be accepted, so that each branch brings in just the
    // variation under test. Some keys carry their own value: "nif 123_456_789" gives the part
    // after the first blank, with underscores turned into blanks, hence "123 456 789"; "qtd
    // 0.0004" gives the number after its four leading characters.
    NovaGuia p = pedidoCliente();
    if (caso == QLatin1String("GX"))
        p.tipo = QStringLiteral("GX");
    else if (caso == QLatin1String(" ga "))
        p.tipo = QStringLiteral(" ga ");
    else if (caso.startsWith(QLatin1String("global"))) {
        // Both global cases start from pedido(). "global GA" expects the refusal of its type;
        // "global sem viatura" leaves the type alone, unloads at warehouse 2 and expects the
        // refusal about the vehicle.
        p = pedido();
        p.global = true;
        p.descarga.armazem_id = caso == QLatin1String("global GA") ? 9 : 2;
        if (caso == QLatin1String("global GA"))
            p.tipo = QStringLiteral("GA");
    } else if (caso == QLatin1String("sem permissao"))
        operador = 2;
    else if (caso == QLatin1String("propria empresa"))
        p.destProprio = true;
    else if (caso == QLatin1String("sem destinatario"))
        p.dest_nome = QStringLiteral("   ");
    else if (caso.startsWith(QLatin1String("nif ")) || caso.startsWith(QLatin1String("MZ "))
             || caso.startsWith(QLatin1String("IE ")) || caso.startsWith(QLatin1String("NL ")))
        p.dest_nif = caso.section(QLatin1Char(' '), 1).replace(QLatin1Char('_'), QLatin1Char(' '));
    else if (caso == QLatin1String("inicio -16 min"))
        p.inicio = kAgora.addSecs(-16 * 60);
    else if (caso == QLatin1String("inicio -10 min"))
        p.inicio = kAgora.addSecs(-10 * 60);
    else if (caso == QLatin1String("301 linhas") || caso == QLatin1String("300 linhas")) {
        // The default lines go first so that the count is exact: 300 is the largest number
        // accepted here and 301 is refused. All lines repeat one article, which is allowed.
        p.linhas.clear();
        for (int i = 0; i < (caso.startsWith(QLatin1String("301")) ? 301 : 300); ++i)
            p.linhas << linha(3, 1);
    } else if (caso == QLatin1String("so linhas sem artigo"))
        p.linhas = {linha(0, 1), linha(-1, 2)};
    else if (caso == QLatin1String("artigo inexistente"))
        p.linhas << linha(99, 1);
    else if (caso.startsWith(QLatin1String("qtd ")))
        p.linhas = {linha(3, caso.mid(4).toDouble())};
    else if (caso == QLatin1String("carga de outra loja"))
        p.carga.armazem_id = 5;
    else if (caso == QLatin1String("carga sem morada"))
        p.carga.armazem_id = 0;
    else if (caso == QLatin1String("descarga sem localidade"))
        p.descarga.localidade.clear();
    else if (caso == QLatin1String("stock sem carga")) {
        // With warehouse 0 and nothing typed the address itself is refused, as in "carga sem
        // morada". The typed place gets past that check, so what remains wrong is that article 1
        // keeps stock and no warehouse is named to take it from.
        p.carga.armazem_id = 0;
        p.carga.morada = QStringLiteral("Cais 1");
        p.carga.localidade = QStringLiteral("Leixoes");
        p.linhas = {linha(1, 1)};
    } else if (caso == QLatin1String("stock entre locais proprios sem descarga")) {
        // The shop becomes its own recipient while the unloading place stays as in the customer
        // request, so the stock of article 1 has no warehouse to arrive at.
        p.destProprio = true;
        p.linhas = {linha(1, 1)};
    } else if (caso == QLatin1String("stock no mesmo armazem")) {
        // pedido() loads at warehouse 1, so unloading at 1 makes both ends of the movement the
        // same.
        p = pedido();
        p.descarga.armazem_id = 1;
    }
    // A key without a branch yields the plain customer request, so a new row needs its branch
    // above before its result means anything.
    return p;
}

// One 40-column copy of a document built in memory.
Guia guiaDourada()
{
    // Built without the database, so the expected slip depends only on these fields and on the
    // settings of lojaDourada. Several values are made too long for 40 columns or carry accents on
    // purpose of the layout checks in textoGuiaDourado.
    Guia g;
    g.id = 1;
    g.doc_type = QStringLiteral("GT");
    g.doc_serie = QStringLiteral("26A1A");
    g.numero = 12;
    // Ends in the same 12 as numero, since the ATCUD is the series code, a hyphen and the document
    // number.
    g.atcud = QStringLiteral("CODGTX1Z9-12");
    g.key_chrs = QStringLiteral("AbCd");
    g.d_doc = QStringLiteral("2026-03-10");
    g.h_doc = QStringLiteral("10:00:05");
    g.dest_nif = QStringLiteral("123456789");
    g.dest_nome = QStringLiteral("Cliente A\u00E7ores, Lda");
    g.carga_morada = QStringLiteral("Rua A 1");
    g.carga_cp = QStringLiteral("4000-001");
    g.carga_localidade = QStringLiteral("Porto");
    // Too long for one line: the slip breaks it after 40 characters even inside a word, "du" and
    // "zentos", and indents what follows by the ten columns of "Descarga: ".
    g.descarga_morada = QStringLiteral("Avenida da Liberdade n\u00FAmero duzentos e cinquenta, 3.\u00BA Esq");
    g.descarga_cp = QStringLiteral("1250-096");
    g.descarga_localidade = QStringLiteral("Lisboa");
    g.inicio_transporte = QStringLiteral("2026-03-10 10:30:00");
    g.matricula = QStringLiteral("AA-00-BB");
    g.obs = QStringLiteral("Entregar na porta das traseiras");
    g.at_codigo = QStringLiteral("ATDOC123");
    GuiaLinha a;
    a.codigo = QStringLiteral("CX");
    // Printed after the code and a blank, it runs past column 40 and goes on in a second line,
    // without indent.
    a.descricao = QStringLiteral("Caixas de p\u00E3o de forma fatiado integral com sementes e aveia");
    a.quantidade = 2.5;
    a.unidade = QStringLiteral("kg");
    // Of these 38 characters the slip shows 32, because the indent and "Inv.: " take 8 of the 40
    // columns. Unlike an address, the remainder is cut and not wrapped.
    a.num_inventario = QStringLiteral("INV-0001-ARMAZEM-CENTRAL-PORTO-LOTE-77");
    GuiaLinha b;
    // Without code and inventory number: the description then starts at column one and no "Inv.:"
    // line is printed.
    b.descricao = QStringLiteral("Farinha");
    b.quantidade = 3;
    b.unidade = QStringLiteral("un");
    g.linhas = {a, b};
    return g;
}

// Writes the shop data behind the expected slip and loads it. Returns false if a write failed,
// which the callers check with QVERIFY.
bool lojaDourada(BdTeste &t)
{
    DatabaseManager &db = t.db();
    // The && chain stops at the first write that fails. The shop name is longer than 40 columns so
    // that the heading has to wrap.
    const bool ok = db.configSet("loja_nome", "Padaria e Confeitaria Central do Norte Pastelaria")
                    && db.configSet("loja_nome_fiscal", "Padaria Central, Lda")
                    && db.configSet("loja_nif", "509999999")
                    && db.configSet("loja_morada", "Rua de Santa Catarina 100")
                    && db.configSet("loja_cp", "4000-447") && db.configSet("loja_localidade", "Porto")
                    && db.configSet("loja_pais", "Portugal") && db.configSet("loja_telefone", "222000111")
                    && db.configSet("loja_email", "geral@padaria.pt") && db.configSet("loja_site", "")
                    && db.configSet("loja_slogan", "P\u00E3o quente todo o dia");
    // Must follow the writes: the texts are made from what is loaded here, not from the settings
    // table.
    AppFiscal::carregar(&db);
    return ok;
}

} // namespace

// A failure in this function keeps Qt Test from running any test, so no row is judged with a
// missing key.
void TstGuias::initTestCase()
{
    Relogio::definir(relogioFixo);
    QVERIFY(g_chave.iniciar());
}

// Undoes initTestCase: the null pointer takes the fixed clock out, and the key is ended after the
// last test has used it.
void TstGuias::cleanupTestCase()
{
    Relogio::definir(nullptr);
    g_chave.terminar();
}

void TstGuias::init()
{
    // A new database also means a new numbering, which is why so many tests can expect number 1
    // for their first document.
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    QVERIFY(prepararLoja(*m_bd));
    // An operator whose role may not issue transport documents.
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, nome, pin_code, ativo, papel) VALUES (2, 'Ana', 'x', 1, 'caixa')"));
    // The right is denied with an explicit 0 for the role 'caixa', so the refusal does not depend
    // on what the role would have by default.
    QVERIFY(m_bd->exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', 'misc_guias', 0)"));
}

// AppFiscal outlives m_bd, so it is loaded with a null pointer once the row's database is gone,
// before the next init prepares another shop.
void TstGuias::cleanup()
{
    m_bd.reset();
    AppFiscal::carregar(nullptr);
}

// ---- refusals and acceptances ----

void TstGuias::recusas_data()
{
    // The first text is the key for pedidoDoCaso and the second the I18n key of the message
    // expected.
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("chave");
    // The three numbers fail for different reasons. For 12345678 the weights 9 down to 2 sum to
    // 156, remainder 2 modulo 11, so the check digit is 9 and 123456788 is wrong. 012345679 has a
    // right check digit (112, again remainder 2) but starts with 0. 12345678 has eight digits.
    // Among the quantities, 0.0004 is above zero but becomes 0 at three decimals.
    const QList<QPair<const char *, const char *>> casos{
        {"GX", "guia.erro_tipo"},
        {"global GA", "guia.erro_global_tipo"},
        {"global sem viatura", "guia.erro_global_viatura"},
        {"sem permissao", "guia.erro_sem_permissao"},
        {"sem destinatario", "guia.erro_dest"},
        {"nif 123456788", "guia.erro_nif"},
        {"nif 012345679", "guia.erro_nif"},
        {"nif 12345678", "guia.erro_nif"},
        {"inicio -16 min", "guia.erro_inicio_passado"},
        {"301 linhas", "guia.erro_linhas"},
        {"so linhas sem artigo", "guia.erro_linhas"},
        {"artigo inexistente", "erro.artigo_nao_encontrado"},
        {"qtd 0", "guia.erro_qtd"},
        {"qtd -1", "guia.erro_qtd"},
        {"qtd 1000000", "guia.erro_qtd"},
        {"qtd 0.0004", "guia.erro_qtd"},
        {"carga de outra loja", "guia.erro_carga_outra_loja"},
        {"carga sem morada", "guia.erro_carga"},
        {"descarga sem localidade", "guia.erro_descarga"},
        {"stock sem carga", "guia.erro_stock_carga"},
        {"stock entre locais proprios sem descarga", "guia.erro_stock_armazens"},
        {"stock no mesmo armazem", "guia.erro_stock_mesmo"},
    };
    // The key doubles as the row name, so a failure names the case directly.
    for (const auto &c : casos)
        QTest::newRow(c.first) << QString::fromLatin1(c.first) << QString::fromLatin1(c.second);
}

// Each refusal stores no document and no movement and leaves the number free.
void TstGuias::recusas()
{
    QFETCH(QString, caso);
    QFETCH(QString, chave);
    BdTeste &t = *m_bd;
    int operador = 1;
    // Built before the call to emitirGuia because pedidoDoCaso also sets operador, through its
    // reference.
    const NovaGuia p = pedidoDoCaso(caso, operador);
    // Taken after the request is ready, so that only emitirGuia lies between the two pictures.
    const QStringList antes = fotografia(t);
    const ResultadoEmissaoGuia r = t.db().emitirGuia(p, operador);
    QVERIFY(!r.ok);
    // The quantity message alone names an article. The "qtd" cases use article 3, whose stored
    // description is the one given here.
    const QVariantMap vars = chave == QLatin1String("guia.erro_qtd")
        ? QVariantMap{{"artigo", QStringLiteral("Servi\u00E7o de entrega")}}
        : QVariantMap();
    QCOMPARE(r.erro, I18n::t(chave, vars));
    QCOMPARE(r.id, 0);
    QVERIFY(r.ref.isEmpty());
    QCOMPARE(fotografia(t), antes);

    // A plain valid request follows. Had the refused one used up a GT number, this document would
    // come out as 2.
    const ResultadoEmissaoGuia seguinte = t.db().emitirGuia(pedido(), 1);
    QVERIFY2(seguinte.ok, qPrintable(seguinte.erro));
    QCOMPARE(seguinte.ref, ref(t, "GT", 1));
}

void TstGuias::aceites_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("docType");
    QTest::addColumn<QString>("nifGuardado");
    // The type is trimmed and put in capitals before it is checked, so " ga " is stored as GA.
    QTest::newRow(" ga ") << " ga " << "PT" << "GA" << "123456789";
    // The blanks typed between the digits are not stored.
    QTest::newRow("nif com espacos") << "nif 123_456_789" << "PT" << "GT" << "123456789";
    // Passes the check digit: eight nines weighted 9 to 2 give 396, a multiple of 11, for which
    // the digit is 0.
    QTest::newRow("nif 999999990") << "nif 999999990" << "PT" << "GT" << "999999990";
    // This number and the two after it are the ones refused under PT. Outside that module neither
    // the check digit, the leading zero nor the length of nine applies.
    QTest::newRow("MZ digito errado") << "MZ 123456788" << "MZ" << "GT" << "123456788";
    QTest::newRow("MZ comeca por 0") << "MZ 012345679" << "MZ" << "GT" << "012345679";
    QTest::newRow("MZ 8 digitos") << "MZ 12345678" << "MZ" << "GT" << "12345678";
    // A VAT number with letters is accepted here, and stored in capitals without blanks: "ie
    // 9825613n" becomes IE9825613N.
    QTest::newRow("IE numero de IVA") << "IE ie_9825613n" << "IE" << "GT" << "IE9825613N";
    QTest::newRow("NL numero de IVA") << "NL NL001234567B01" << "NL" << "GT" << "NL001234567B01";
    // With the shop as recipient the number stored comes from loja_nif, not from the request.
    QTest::newRow("IE a propria empresa") << "propria empresa" << "IE" << "GT" << "IE1234567T";
    // Ten minutes in the past is still accepted while sixteen are refused, so the tolerance ends
    // somewhere between the two rows.
    QTest::newRow("inicio -10 min") << "inicio -10 min" << "PT" << "GT" << "123456789";
    QTest::newRow("300 linhas") << "300 linhas" << "PT" << "GT" << "123456789";
    // The accepted side of the upper limit; 1000000 is refused in recusas_data.
    QTest::newRow("qtd 999999") << "qtd 999999" << "PT" << "GT" << "123456789";
}

void TstGuias::aceites()
{
    QFETCH(QString, caso);
    QFETCH(QString, modulo);
    QFETCH(QString, docType);
    QFETCH(QString, nifGuardado);
    BdTeste &t = *m_bd;
    QVERIFY(t.db().configSet("fiscal_modulo", modulo));
    // The shop's own number is written untidily to show that it is normalised like a typed one:
    // "ie 1234567t" is stored as IE1234567T.
    if (caso == QLatin1String("propria empresa"))
        QVERIFY(t.db().configSet("loja_nif", "ie 1234567t"));
    // Comes after both writes, since the module and the shop number were changed after init had
    // prepared the shop.
    AppFiscal::carregar(&t.db());
    // Stays 1 in each acceptance row. That matters because the call below passes operador next to
    // the call that sets it, and C++ does not fix which argument is evaluated first. A row with
    // another operator would have to build its request beforehand, as recusas does.
    int operador = 1;
    const ResultadoEmissaoGuia r = t.db().emitirGuia(pedidoDoCaso(caso, operador), operador);
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.ref, ref(t, docType, 1));
    Guia g;
    QVERIFY(t.db().carregarGuia(r.id, g));
    QCOMPARE(g.doc_type, docType);
    // The numeric type must agree with the text one: 7 for GA and 6 for GT.
    QCOMPARE(g.tipo_doc, docType == QLatin1String("GA") ? 7 : 6);
    QCOMPARE(g.dest_nif, nifGuardado);
    // In this shop the issue makes no attempt to communicate the document, so its state remains
    // the initial one.
    QVERIFY(!r.atTentada);
    QCOMPARE(g.at_estado, QStringLiteral("nao_comunicada"));
}

// On a terminal every writer of this part refuses first, before the
// permission is asked, and nothing is written on either station.
void TstGuias::recusadoNoTerminal()
{
    m_bd.reset(); // the terminal's file takes the connection name
    ParRede par;
    QVERIFY(par.valido());
    BdTeste &t = par.terminal;
    QVERIFY(prepararLoja(t));
    // Put in by SQL because emitirGuia refuses on a terminal. anularGuia needs an existing
    // document, or its refusal could be about an unknown id.
    QVERIFY(t.exec("INSERT INTO guias (uid, tipo_doc, doc_type, doc_serie, numero, d_doc, h_doc, inicio_transporte) "
                   "VALUES ('g1', 6, 'GT', 'S', 1, '2026-03-10', '10:00:00', '2026-03-10 10:00:00')"));
    const QStringList antes = fotografia(t);
    // Joins the two counts into one text, "1/0" for one document without movements, so a single
    // comparison covers both tables.
    const QString contar = "SELECT (SELECT COUNT(*) FROM guias) || '/' || (SELECT COUNT(*) FROM stock_movimentos)";
    // The server's shop is read through correr, which hands the callback that station's own
    // BdTeste.
    const QString servidorAntes = par.servidor.correr([&](BdTeste &b) { return b.valor(contar).toString(); });

    // Operator 2 may not issue: the terminal refusal comes first.
    const ResultadoEmissaoGuia r = t.db().emitirGuia(pedido(), 2);
    QCOMPARE(r.erro, I18n::t("guia.erro_terminal"));
    QString erro;
    // The operator, the reason and the document would all do for a cancellation, which leaves the
    // terminal as the cause of the refusal.
    QVERIFY(!t.db().anularGuia(t.valor("SELECT id FROM guias").toLongLong(), "motivo", 1, erro));
    QCOMPARE(erro, I18n::t("guia.erro_terminal"));
    // This writer reports through a map instead of an error argument, but must give the same
    // message.
    const QVariantMap fecho = t.db().autovendaFecharDiaQml({}, 1, "Ana");
    QCOMPARE(fecho.value("erro").toString(), I18n::t("guia.erro_terminal"));
    QCOMPARE(fotografia(t), antes);
    QCOMPARE(par.servidor.correr([&](BdTeste &b) { return b.valor(contar).toString(); }), servidorAntes);
}

void TstGuias::semChave_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("emitida");
    // The second value switches demo mode on, the third is whether the document is expected to be
    // issued.
    QTest::newRow("PT") << "PT" << false << false;
    QTest::newRow("PT em demonstracao") << "PT" << true << false;
    QTest::newRow("MZ") << "MZ" << false << true;
}

// Without a signing key (a child process): nothing in the Portuguese module,
// demo mode included; another module stores the digest.
void TstGuias::semChave()
{
    // The parent process only launches the child. The child is started for the function and not
    // for one row, so the row "PT" does it and the other rows return at once in the parent.
    if (!filhoSemChave()) {
        if (QByteArray(QTest::currentDataTag()) != QByteArray("PT"))
            return;
        // Receives what the child printed, shown if the child fails; its own failed comparisons
        // would otherwise be lost.
        QByteArray saida;
        QVERIFY2(g_chave.correrSemChave("semChave", saida), saida.constData());
        return;
    }
    QFETCH(QString, modulo);
    QFETCH(bool, demo);
    QFETCH(bool, emitida);
    // Precondition of the rows in the child: with a key still at hand their results would say
    // nothing.
    QVERIFY(!FiscalManager::assinaturaDisponivel());
    BdTeste &t = *m_bd;
    QVERIFY(t.db().configSet("fiscal_modulo", modulo));
    QVERIFY(t.db().configSet("modo_demo", demo ? "1" : "0"));
    AppFiscal::carregar(&t.db());
    const QStringList antes = fotografia(t);
    const ResultadoEmissaoGuia r = t.db().emitirGuia(pedido(), 1);
    QCOMPARE(r.ok, emitida);
    if (!emitida) {
        QCOMPARE(r.erro, I18n::t("fis.assinatura_indisponivel_erro"));
        QCOMPARE(fotografia(t), antes);
        return;
    }
    // The digest takes the place of the signature and is 20 bytes long.
    QCOMPARE(t.valor(QStringLiteral("SELECT length(key_bin) FROM guias WHERE id = %1").arg(r.id)).toInt(), 20);
}

// ---- what is stored ----

// Numbers run per series, type and station; the first of a series has no
// previous signature and the ATCUD "code-1"; both chains verify.
void TstGuias::numeracaoECadeias()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    // The types are mixed on purpose. A counter shared by both would run from 1 to 5; separate
    // ones give GT 1, GA 1, GT 2, GT 3, GA 2.
    for (const char *tipo : {"GT", "GA", "GT", "GT", "GA"}) {
        NovaGuia p = pedido();
        p.tipo = QLatin1String(tipo);
        const ResultadoEmissaoGuia r = db.emitirGuia(p, 1);
        QVERIFY2(r.ok, qPrintable(r.erro));
    }
    const QString s = serie(t);
    // The inner query puts the rows in order of issue before group_concat joins them, so the text
    // shows the sequence and not only the set of numbers.
    QCOMPARE(t.valor(QStringLiteral("SELECT group_concat(doc_type || numero || ':' || atcud, ' ') FROM "
                                    "(SELECT * FROM guias ORDER BY id)"))
                 .toString(),
             QStringLiteral("GT1:CODGTX1Z9-1 GA1:CODGAX1Z9-1 GT2:CODGTX1Z9-2 GT3:CODGTX1Z9-3 GA2:CODGAX1Z9-2"));
    // The result is compared with the number of documents of that type, 3 and 2. Each type is
    // verified on its own because its signatures link only to documents of the same series.
    QCOMPARE(cadeiaValida(t, g_chave.chave(), "guias", "GT", s), 3);
    QCOMPARE(cadeiaValida(t, g_chave.chave(), "guias", "GA", s), 2);
    // All five rows must match every condition, among them sync_pendente = 1, which marks a new
    // document as still to be sent.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM guias WHERE nr_cert = 0 AND key_version = 1 AND d_doc = '2026-03-10' "
                     "AND h_doc = '10:00:05' AND estado = 'N' AND sync_pendente = 1").toInt(),
             5);

    // Another station: a numbering of its own.
    QVERIFY(db.configSet("sync_posto", "2"));
    // The new station gets a registered GT series before it issues. Its code differs from that of
    // station 1, CODGTX2Z9 against CODGTX1Z9, so a mix-up would show in the ATCUD.
    QVERIFY(registarSeriesTeste(t, {{6, QStringLiteral("GT")}}));
    const ResultadoEmissaoGuia r = db.emitirGuia(pedido(), 1);
    QVERIFY2(r.ok, qPrintable(r.erro));
    Guia g;
    QVERIFY(db.carregarGuia(r.id, g));
    QCOMPARE(g.posto, 2);
    QCOMPARE(g.numero, 1);
    QCOMPARE(g.atcud, QStringLiteral("CODGTX2Z9-1"));
    // The three GT of station 1 are not part of this chain, which begins with this one document.
    QCOMPARE(cadeiaValida(t, g_chave.chave(), "guias", "GT", g.doc_serie), 1);
}

void TstGuias::lugares_data()
{
    QTest::addColumn<int>("armazem");
    QTest::addColumn<QString>("morada");
    QTest::addColumn<QString>("localidade");
    QTest::addColumn<QStringList>("esperado"); // address, postal code, town
    QTest::newRow("armazem com morada") << 2 << "" << "" << QStringList{"Rua B 2", "4700-002", "Braga"};
    QTest::newRow("armazem desta loja sem morada")
        << 3 << "" << "" << QStringList{"Av. Central 10", "4000-100", "Porto"};
    QTest::newRow("armazem desconhecido") << 77 << "" << "" << QStringList{"Av. Central 10", "4000-100", "Porto"};
    // A typed address takes the place of the whole warehouse address: the postal code stays empty
    // and is not filled with the 4700-002 of warehouse 2. Runs of blanks shrink to one and the
    // ends are trimmed.
    QTest::newRow("morada escrita") << 2 << "  Cais   1 " << "Leixoes" << QStringList{"Cais 1", "", "Leixoes"};
    // Warehouse 0 stands for a place that is no warehouse, so only what was typed is used.
    QTest::newRow("outro local") << 0 << "Quinta 4" << "Maia" << QStringList{"Quinta 4", "", "Maia"};
}

// A loading place takes the warehouse's address, the shop's for a warehouse
// of this shop without one; an unknown warehouse counts as this shop's. A
// recipient without an address takes the unloading place's.
void TstGuias::lugares()
{
    QFETCH(int, armazem);
    QFETCH(QString, morada);
    QFETCH(QString, localidade);
    QFETCH(QStringList, esperado);
    BdTeste &t = *m_bd;
    NovaGuia p = pedidoCliente();
    p.carga.armazem_id = armazem;
    p.carga.morada = morada;
    p.carga.localidade = localidade;
    p.dest_morada.clear();
    // Set here so that the postal code expected for the recipient below has a known source.
    p.descarga.cp = QStringLiteral("4400-001");
    const ResultadoEmissaoGuia r = t.db().emitirGuia(p, 1);
    QVERIFY2(r.ok, qPrintable(r.erro));
    Guia g;
    QVERIFY(t.db().carregarGuia(r.id, g));
    QCOMPARE((QStringList{g.carga_morada, g.carga_cp, g.carga_localidade}), esperado);
    // The id is kept as requested, even the unknown 77 whose address was replaced by the shop's.
    QCOMPARE(g.carga_armazem_id, armazem);
    QCOMPARE((QStringList{g.dest_morada, g.dest_cp, g.dest_localidade}),
             (QStringList{"Rua do Cliente 5", "4400-001", "Gaia"}));
}

// Lines are read again from their articles: quantities kept to three
// decimals, two lines of one article stay two, GA numbers cut, a GT's dropped.
void TstGuias::linhasGuardadas()
{
    BdTeste &t = *m_bd;
    NovaGuia p = pedido();
    // The values given to this line are decoys. The stored line must show FA, Farinha and kg from
    // article 2, and as the document is a GT the inventory number must be gone.
    GuiaLinha a = linha(2, 2.0004);
    a.codigo = QStringLiteral("ignorado");
    a.descricao = QStringLiteral("ignorada");
    a.unidade = QStringLiteral("cx");
    a.num_inventario = QStringLiteral("INV-1");
    // 2.0004 and 2.0005 lie on the two sides of the rounding to three decimals and become 2.0 and
    // 2.001. The line with article 0 is left out.
    p.linhas = {a, linha(2, 2.0005), linha(0, 4), linha(3, 1)};
    const ResultadoEmissaoGuia r = t.db().emitirGuia(p, 1);
    QVERIFY2(r.ok, qPrintable(r.erro));
    Guia g;
    QVERIFY(t.db().carregarGuia(r.id, g));
    QCOMPARE(g.linhas.size(), 3);
    QCOMPARE(g.linhas[0].quantidade, 2.0);
    QCOMPARE(g.linhas[1].quantidade, 2.001);
    QCOMPARE(g.linhas[0].codigo, QStringLiteral("FA"));
    QCOMPARE(g.linhas[0].descricao, QStringLiteral("Farinha"));
    QCOMPARE(g.linhas[0].unidade, QStringLiteral("kg"));
    QCOMPARE(g.linhas[0].artigo_uid, QStringLiteral("uid-fa"));
    QCOMPARE(g.linhas[0].num_inventario, QString());
    QCOMPARE(g.linhas[2].unidade, QStringLiteral("un"));
    // The line left out leaves no gap: the three kept are numbered 1, 2, 3.
    QCOMPARE(t.valor(QStringLiteral("SELECT group_concat(linha) FROM guia_linhas WHERE guia_id = %1").arg(r.id))
                 .toString(),
             QStringLiteral("1,2,3"));
    // Four movements for the two stock lines; the service moves nothing.
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM stock_movimentos WHERE doc_id = %1").arg(r.id)).toInt(), 4);
    // The stock moves by the rounded quantities, 2.0 + 2.001 = 4.001, not by the 4.0009 of the
    // request.
    QCOMPARE(stockArmazem(t, 2, 1), -4.001);
    QCOMPARE(stockArmazem(t, 2, 2), 4.001);

    NovaGuia ga = pedido();
    ga.tipo = QStringLiteral("GA");
    GuiaLinha l = linha(1, 1);
    // Ten characters over the 40 that are kept.
    l.num_inventario = QString(50, QLatin1Char('I'));
    // Shows the order of the two steps. Blanks are tidied first, giving "S/N " and 70 letters, and
    // then the text is cut to 60, so 56 letters remain. Cutting first would count the surplus
    // blanks and leave only 52.
    l.num_serie = QStringLiteral("  S/N   ") + QString(70, QLatin1Char('S'));
    ga.linhas = {l};
    const ResultadoEmissaoGuia rga = t.db().emitirGuia(ga, 1);
    QVERIFY2(rga.ok, qPrintable(rga.erro));
    // g still holds the GT, so the load must replace its lines; otherwise the first line would be
    // the old Farinha.
    QVERIFY(t.db().carregarGuia(rga.id, g));
    QCOMPARE(g.linhas[0].num_inventario, QString(40, QLatin1Char('I')));
    QCOMPARE(g.linhas[0].num_serie, (QStringLiteral("S/N ") + QString(70, QLatin1Char('S'))).left(60));
}

// Text columns hold empty texts, never NULL; notes and the source document
// are NULL when absent. Plate, notes and names are cleaned.
void TstGuias::semTextosNulos()
{
    BdTeste &t = *m_bd;
    NovaGuia p = pedidoCliente();
    p.dest_nif.clear();
    p.dest_cp.clear();
    p.descarga.cp.clear();
    // A control character and three blanks together must end up as one blank.
    p.dest_nome = QStringLiteral("Cliente\u0001   Lda");
    // A plate loses its blanks and tabs altogether and is put in capitals: AA00BB.
    p.matricula = QStringLiteral(" aa 00\tbb ");
    // Operator 0 may issue and is stored as NULL, as the last comparison of this test shows.
    QVERIFY(t.db().emitirGuia(p, 0).ok);
    NovaGuia q = pedido();
    q.obs = QStringLiteral("  nota   curta ");
    q.guia_origem_uid = QStringLiteral("uid-origem");
    QVERIFY(t.db().emitirGuia(q, 1).ok);
    QStringList colunas;
    QSqlQuery c(t.db().ligacao());
    // The column names come from the table itself, so a text column added later is checked without
    // a change here. inicio_transporte is listed by name because its type need not match the two
    // patterns.
    QVERIFY(c.exec("SELECT name FROM pragma_table_info('guias') WHERE type LIKE 'VARCHAR%' OR type LIKE 'CHAR%' "
                   "OR name IN ('inicio_transporte')"));
    while (c.next()) {
        const QString nome = c.value(0).toString();
        // These four may be NULL; each other column found adds one condition to the query below.
        if (!QStringList{"anulado_motivo", "obs", "guia_origem_uid", "at_msg"}.contains(nome))
            colunas << nome + QStringLiteral(" IS NULL");
    }
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM guias WHERE ") + colunas.join(" OR ")).toInt(), 0);
    QCOMPARE(t.valor("SELECT COUNT(*) FROM guia_linhas WHERE codigo IS NULL OR descricao IS NULL OR unidade IS NULL "
                     "OR num_inventario IS NULL OR num_serie IS NULL").toInt(),
             0);
    // COALESCE is needed because || with a NULL gives NULL, and group_concat would then skip the
    // whole document. The second document ends in a bare bar since it has no plate.
    QCOMPARE(t.valor("SELECT group_concat(COALESCE(obs, 'NULL') || '|' || COALESCE(guia_origem_uid, 'NULL') || '|' "
                     "|| COALESCE(num_operador, 'NULL') || '|' || dest_nome || '|' || matricula, ' / ') FROM guias")
                 .toString(),
             QStringLiteral("NULL|NULL|NULL|Cliente Lda|AA00BB / nota curta|uid-origem|1|Padaria Central Lda|"));
}

void TstGuias::movimentosDeStock_data()
{
    QTest::addColumn<int>("descarga");
    QTest::addColumn<bool>("cliente");
    QTest::addColumn<QStringList>("movimentos"); // warehouse qty note, in order
    QTest::addColumn<int>("destinoCentral");
    // %1 is filled with the document reference, which is known only after the issue. Each movement
    // names the warehouse at the other end.
    QTest::newRow("entre armazens desta loja")
        << 2 << false << QStringList{"1 -5 %1 \u2192 armaz\u00E9m 2", "2 5 %1 \u2190 armaz\u00E9m 1"} << 0;
    // Only the exit is recorded here. The arrival belongs to the other shop, and the final 1 is
    // the stock_destino_central expected on the document.
    QTest::newRow("para outra loja") << 5 << false << QStringList{"1 -5 %1 \u2192 armaz\u00E9m 5"} << 1;
    // Goods for a customer leave the stock and arrive in no warehouse, so the note names the
    // recipient and the flag stays 0.
    QTest::newRow("para um cliente") << 0 << true << QStringList{"1 -5 %1 \u2192 Cliente Lda"} << 0;
}

void TstGuias::movimentosDeStock()
{
    QFETCH(int, descarga);
    QFETCH(bool, cliente);
    QFETCH(QStringList, movimentos);
    QFETCH(int, destinoCentral);
    BdTeste &t = *m_bd;
    NovaGuia p = cliente ? pedidoCliente() : pedido();
    p.descarga.armazem_id = descarga;
    // Article 3 is a service: its line is stored but must add nothing to the list of movements.
    p.linhas = {linha(1, 5), linha(3, 2)};
    const ResultadoEmissaoGuia r = t.db().emitirGuia(p, 1);
    QVERIFY2(r.ok, qPrintable(r.erro));
    QStringList esperado;
    for (const QString &m : std::as_const(movimentos))
        esperado << m.arg(r.ref);
    // Sorted by id so that the order of writing is checked too, the exit before the entry.
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec(QStringLiteral("SELECT armazem_id, qtd, obs, tipo, doc_type, doc_serie, numero, num_operador "
                                  "FROM stock_movimentos WHERE doc_id = %1 ORDER BY id")
                       .arg(r.id)));
    QStringList lidos;
    while (q.next()) {
        lidos << QStringLiteral("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toDouble()).arg(q.value(2).toString());
        QCOMPARE(q.value(3).toString(), QStringLiteral("transferencia"));
        QCOMPARE(q.value(4).toString() + QLatin1Char(' ') + q.value(5).toString() + QLatin1Char('/')
                     + q.value(6).toString(),
                 r.ref);
        QCOMPARE(q.value(7).toInt(), 1);
    }
    QCOMPARE(lidos, esperado);
    QCOMPARE(t.valor(QStringLiteral("SELECT stock_destino_central FROM guias WHERE id = %1").arg(r.id)).toInt(),
             destinoCentral);
    // The audit row counts the lines of the document, two, and not the one that moved stock.
    // Exactly one such row may exist.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'guia_emitir' AND valor_novo = '" + r.ref
                     + "' AND detalhe = '" + r.ref + " \u2014 2 linha(s)'")
                 .toInt(),
             1);
}

void TstGuias::falhaTardia_data()
{
    // The event and condition of a trigger, placed after its name in falhaTardia.
    QTest::addColumn<QString>("gatilho");
    QTest::newRow("terceira linha") << "BEFORE INSERT ON guia_linhas WHEN NEW.linha = 3";
    // Strikes at the arrival of article 2, whose exit from the loading warehouse is written before
    // it.
    QTest::newRow("entrada no armazem de descarga")
        << "BEFORE INSERT ON stock_movimentos WHEN NEW.armazem_id = 2 AND NEW.artigo_id = 2";
}

// A failure late in the transaction leaves nothing: no header, no line, no
// movement, no audit row, and the number stays free.
void TstGuias::falhaTardia()
{
    QFETCH(QString, gatilho);
    BdTeste &t = *m_bd;
    // RAISE(ABORT) undoes only the statement that fired it and leaves the transaction open, so the
    // earlier inserts vanish only if emitirGuia rolls back.
    QVERIFY(t.exec(QStringLiteral("CREATE TRIGGER falhar %1 BEGIN SELECT RAISE(ABORT, 'falha forcada'); END")
                       .arg(gatilho)));
    NovaGuia p = pedido();
    p.linhas = {linha(1, 1), linha(2, 1), linha(3, 1)};
    const QStringList antes = fotografia(t);
    const ResultadoEmissaoGuia r = t.db().emitirGuia(p, 1);
    QVERIFY(!r.ok);
    QVERIFY2(r.erro.contains(QStringLiteral("falha forcada")), qPrintable(r.erro));
    QCOMPARE(fotografia(t), antes);
    // With the trigger gone the very same request must succeed, as number 1 and with a chain that
    // verifies from its first document.
    QVERIFY(t.exec("DROP TRIGGER falhar"));
    const ResultadoEmissaoGuia depois = t.db().emitirGuia(p, 1);
    QVERIFY2(depois.ok, qPrintable(depois.erro));
    QCOMPARE(depois.ref, ref(t, "GT", 1));
    QCOMPARE(cadeiaValida(t, g_chave.chave(), "guias", "GT", serie(t)), 1);
}

// ---- cancelling ----

void TstGuias::anular_data()
{
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<int>("operador");
    QTest::addColumn<QString>("atEstado");
    QTest::addColumn<int>("inicioSegundos"); // start of transport, from now
    QTest::addColumn<QString>("erro");       // empty: cancelled
    QTest::addColumn<QString>("guardado");
    QTest::newRow("motivo em branco") << "   " << 1 << "nao_comunicada" << 60 << "guia.erro_motivo" << "";
    // Ends are trimmed and each run of blanks or tabs inside becomes one blank.
    QTest::newRow("brancos interiores") << "  Erro   na \t carga " << 1 << "nao_comunicada" << 60 << ""
                                        << "Erro na carga";
    // A reason that is too long is cut to 255 characters, not refused.
    QTest::newRow("300 caracteres") << QString(300, QLatin1Char('m')) << 1 << "nao_comunicada" << 60 << ""
                                    << QString(255, QLatin1Char('m'));
    // Operator 0 may cancel as well; anulado_por is then NULL.
    QTest::newRow("operador 0") << "Troca" << 0 << "nao_comunicada" << 60 << "" << "Troca";
    QTest::newRow("nunca comunicada, ja iniciada") << "Troca" << 1 << "nao_comunicada" << -3600 << "" << "Troca";
    // A failed communication counts like none at all, so a start one hour ago does not prevent the
    // cancellation.
    QTest::newRow("comunicacao falhada, ja iniciada") << "Troca" << 1 << "erro" << -3600 << "" << "Troca";
    // The boundary: a transport that starts exactly now counts as started, and an accepted
    // document can no longer be cancelled.
    QTest::newRow("comunicada, inicio agora") << "Troca" << 1 << "comunicada" << 0 << "guia.erro_anular_iniciada"
                                              << "";
    QTest::newRow("comunicada, inicio passado") << "Troca" << 1 << "comunicada" << -60
                                                << "guia.erro_anular_iniciada" << "";
}

// Refusals change nothing; a document that the Tax Authority never accepted
// is cancelled here alone, whenever its transport started.
void TstGuias::anular()
{
    QFETCH(QString, motivo);
    QFETCH(int, operador);
    QFETCH(QString, atEstado);
    QFETCH(int, inicioSegundos);
    QFETCH(QString, erro);
    QFETCH(QString, guardado);
    BdTeste &t = *m_bd;
    const ResultadoEmissaoGuia r = t.db().emitirGuia(pedidoCliente(), 1);
    QVERIFY2(r.ok, qPrintable(r.erro));
    // Sets the state and start directly, as no communication takes place in this test.
    // sync_pendente goes to 0 so that the 1 expected afterwards can only come from the
    // cancellation.
    QVERIFY(t.exec(QStringLiteral("UPDATE guias SET at_estado = '%1', inicio_transporte = '%2', sync_pendente = 0")
                       .arg(atEstado, kAgora.addSecs(inicioSegundos).toString("yyyy-MM-dd HH:mm:ss"))));
    const QStringList antes = fotografia(t);
    QString texto;
    const bool ok = t.db().anularGuia(r.id, motivo, operador, texto);
    QCOMPARE(ok, erro.isEmpty());
    if (!ok) {
        QCOMPARE(texto, I18n::t(erro));
        QCOMPARE(fotografia(t), antes);
        return;
    }
    // Everything the cancellation writes, joined into one text. For "Troca" by operator 0 it reads
    // "1A|Troca|2026-03-10 10:00:05|NULL|nao_comunicada1": at_estado keeps its value and the last
    // 1 is sync_pendente.
    QCOMPARE(t.valor(QStringLiteral("SELECT anulado || estado || '|' || anulado_motivo || '|' || anulado_em || '|' "
                                    "|| COALESCE(anulado_por, 'NULL') || '|' || at_estado || sync_pendente "
                                    "FROM guias WHERE id = %1")
                         .arg(r.id))
                 .toString(),
             QStringLiteral("1A|%1|2026-03-10 10:00:05|%2|%3").arg(guardado, operador ? "1" : "NULL", atEstado + "1"));
    // Nothing was moved by the issue, nothing is reversed.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM stock_movimentos WHERE tipo = 'anulacao'").toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT detalhe || '|' || valor_anterior || '|' || valor_novo FROM log_auditoria "
                                    "WHERE tipo = 'guia_anular' AND entidade_id = %1")
                         .arg(r.id))
                 .toString(),
             guardado + "|" + r.ref + "|anulada");
    Guia g;
    // The document is loaded again because the QR text is made from its fields. Field index 4 is
    // the state, which changes from E:N to E:A.
    QVERIFY(t.db().carregarGuia(r.id, g));
    QCOMPARE(textoQrGuia(g).section('*', 4, 4), QStringLiteral("E:A"));
}

// A GT that moved 5 units from warehouse 1 to warehouse 2 puts them back; a
// second cancellation is refused and changes nothing.
void TstGuias::anularRepoeArmazens()
{
    BdTeste &t = *m_bd;
    const ResultadoEmissaoGuia r = t.db().emitirGuia(pedido(), 1);
    QVERIFY2(r.ok, qPrintable(r.erro));
    // The stock begins at zero and falls to -5: missing stock does not keep a document from being
    // issued.
    QCOMPARE(stockArmazem(t, 1, 1), -5.0);
    QCOMPARE(stockArmazem(t, 1, 2), 5.0);
    QString erro;
    QVERIFY2(t.db().anularGuia(r.id, "Devolvida", 1, erro), qPrintable(erro));
    QCOMPARE(stockArmazem(t, 1, 1), 0.0);
    QCOMPARE(stockArmazem(t, 1, 2), 0.0);
    // The article's total has to agree with its warehouses after the reversal.
    QCOMPARE(t.valor("SELECT stock FROM artigos WHERE id = 1").toDouble(), 0.0);
    // Each original movement gets a counterpart with the opposite sign, in the same order and with
    // the same doc_id; none is deleted.
    QCOMPARE(t.valor(QStringLiteral("SELECT group_concat(armazem_id || ' ' || qtd || ' ' || obs || ' ' || doc_id, "
                                    "' / ') FROM stock_movimentos WHERE tipo = 'anulacao'"))
                 .toString(),
             QStringLiteral("1 5 Anula\u00E7\u00E3o de %1 %2 / 2 -5 Anula\u00E7\u00E3o de %1 %2").arg(r.ref).arg(r.id));

    // Taken after the first cancellation, so it covers both refusals that follow: the document
    // already cancelled and an id that does not exist.
    const QStringList antes = fotografia(t);
    QVERIFY(!t.db().anularGuia(r.id, "Outra vez", 1, erro));
    QCOMPARE(erro, I18n::t("guia.erro_ja_anulada"));
    QVERIFY(!t.db().anularGuia(r.id + 100, "Nenhuma", 1, erro));
    QCOMPARE(erro, I18n::t("guia.erro_nao_existe"));
    QCOMPARE(fotografia(t), antes);
}

// A reversal that fails leaves the document active and every stock as it was.
void TstGuias::anularReversaoFalhada()
{
    BdTeste &t = *m_bd;
    NovaGuia p = pedido();
    // Two stocked articles are needed, so that the failure can strike at the second after the
    // reversal of the first.
    p.linhas = {linha(1, 5), linha(2, 1)};
    const ResultadoEmissaoGuia r = t.db().emitirGuia(p, 1);
    QVERIFY2(r.ok, qPrintable(r.erro));
    // Reacts only to reversal rows of article 2. The document was issued before, so its own
    // movements are not affected.
    QVERIFY(t.exec("CREATE TRIGGER falhar BEFORE INSERT ON stock_movimentos WHEN NEW.tipo = 'anulacao' "
                   "AND NEW.artigo_id = 2 BEGIN SELECT RAISE(ABORT, 'reversao falhou'); END"));
    const QStringList antes = fotografia(t);
    QString erro;
    QVERIFY(!t.db().anularGuia(r.id, "Devolvida", 1, erro));
    QVERIFY2(erro.contains("reversao falhou"), qPrintable(erro));
    QCOMPARE(fotografia(t), antes);
}

// ---- texts ----

void TstGuias::textoGuiaDourado()
{
    BdTeste &t = *m_bd;
    QVERIFY(lojaDourada(t));
    // Centred lines are padded on the left only, with the odd column dropped: 11 characters get
    // (40 - 11) / 2 = 14 blanks. Quantities end at column 40. Letters lose their accents, while
    // the shop name, unlike an address, breaks between words.
    const QString esperado = QStringLiteral(
        " Padaria e Confeitaria Central do Norte\n"
        "               Pastelaria\n"
        "          Padaria Central, Lda\n"
        "             NIF: 509999999\n"
        "  Rua de Santa Catarina 100 - 4000-447\n"
        "            Porto - Portugal\n"
        "             Tel: 222000111\n"
        "            geral@padaria.pt\n"
        "----------------------------------------\n"
        "           GUIA DE TRANSPORTE\n"
        "              GT 26A1A/12\n"
        "                Original\n"
        "Data: 10/03/2026  10:00:05\n"
        "----------------------------------------\n"
        "Carga: Rua A 1, 4000-001 Porto\n"
        "Descarga: Avenida da Liberdade numero du\n"
        "          zentos e cinquenta, 3.\u00BA Esq, 1\n"
        "          250-096 Lisboa\n"
        "Inicio: 10/03/2026 10:30\n"
        "Matricula: AA-00-BB\n"
        "----------------------------------------\n"
        "Destinatario: Cliente Acores, Lda\n"
        "NIF: 123456789\n"
        "----------------------------------------\n"
        "CX Caixas de pao de forma fatiado integr\n"
        "al com sementes e aveia\n"
        "  Inv.: INV-0001-ARMAZEM-CENTRAL-PORTO-L\n"
        "                                  2,5 kg\n"
        "Farinha\n"
        "                                    3 un\n"
        "----------------------------------------\n"
        "          Guia nao valorizada\n"
        "Obs: Entregar na porta das traseiras\n"
        "Codigo AT: ATDOC123\n"
        "----------------------------------------\n"
        "   Este documento nao serve de fatura\n"
        "\n"
        "  Processado por programa certificado\n"
        "     No TESTE/AT (chaves de teste)\n"
        "\n"
        "                * AbCd *\n"
        "          ATCUD: CODGTX1Z9-12\n"
        "\n"
        "         Pao quente todo o dia");
    const QString texto = textosGuiaTalao(guiaDourada(), QStringLiteral("Original"));
    QCOMPARE(texto, esperado);
    // Checks the width apart from the exact text, so the limit still holds if the expected slip is
    // edited. QString counts characters here, not bytes.
    for (const QString &l : texto.split('\n'))
        QVERIFY2(l.size() <= 40, qPrintable(l));
}

void TstGuias::textoGuiaCasos_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QStringList>("presentes"); // lines that must appear, in this order
    QTest::addColumn<QStringList>("ausentes");
    const QString rodapeFim = QStringLiteral("   Este documento nao serve de fatura");
    // Outside the Portuguese module the number is labelled NUIT, and neither the certificate lines
    // nor the ATCUD are printed; the slogan follows the footer after one empty line.
    QTest::newRow("MZ") << "MZ" << QStringList{"            NUIT: 509999999", rodapeFim, "", "         Pao quente todo o dia"}
                        << QStringList{"  Processado por programa certificado", "          ATCUD: CODGTX1Z9-12"};
    QTest::newRow("certificado 1234") << "certificado"
                                      << QStringList{"            Cert. AT no 1234"}
                                      << QStringList{"     No TESTE/AT (chaves de teste)"};
    // With no copy name the line for it is left out. The banner for a cancelled document stands
    // between the reference and the date.
    QTest::newRow("anulada sem via") << "anulada"
                                     << QStringList{"              GT 26A1A/12", "            *** ANULADA ***",
                                                    "Data: 10/03/2026  10:00:05"}
                                     << QStringList{};
    // This title is too wide for 40 columns and is printed as two centred lines.
    QTest::newRow("GA") << "GA"
                        << QStringList{"          GUIA DE MOVIMENTACAO", "           DE ATIVOS PROPRIOS",
                                       "              GA 26A1A/12"}
                        << QStringList{"           GUIA DE TRANSPORTE"};
    QTest::newRow("global") << "global" << QStringList{"           GUIA DE TRANSPORTE", "                 GLOBAL"}
                            << QStringList{};
    QTest::newRow("nome da loja em branco") << "nome em branco" << QStringList{"          Padaria Central, Lda"}
                                            << QStringList{"Tarvelo"};
    // The asterisks stay with nothing between their two blanks: four characters, so (40 - 4) / 2 =
    // 18 blanks in front.
    QTest::newRow("sem caracteres de assinatura") << "sem chaves"
                                                  << QStringList{QString(18, ' ') + "*  *"} << QStringList{};
    // The labels of both places and of the recipient are printed even without a value, commas
    // included, while the lines for NIF and plate disappear.
    QTest::newRow("carga so com morada") << "carga so morada"
                                         << QStringList{"Carga: Rua A 1,", "Descarga: ,", "Destinatario: "}
                                         << QStringList{"NIF: 123456789", "Matricula: AA-00-BB"};
    // A date that cannot be read is printed as nothing: the blank after "Data:" and the two before
    // the time remain, which makes three.
    QTest::newRow("datas ilegiveis") << "datas" << QStringList{"Data:   10:00:05", "Inicio: "} << QStringList{};
}

void TstGuias::textoGuiaCasos()
{
    QFETCH(QString, caso);
    QFETCH(QStringList, presentes);
    QFETCH(QStringList, ausentes);
    BdTeste &t = *m_bd;
    QVERIFY(lojaDourada(t));
    Guia g = guiaDourada();
    QString via = QStringLiteral("Original");
    if (caso == QLatin1String("MZ")) {
        QVERIFY(t.db().configSet("fiscal_modulo", "MZ"));
        AppFiscal::carregar(&t.db());
    } else if (caso == QLatin1String("certificado")) {
        g.nr_cert = 1234;
    } else if (caso == QLatin1String("anulada")) {
        g.anulado = true;
        via.clear();
    } else if (caso == QLatin1String("GA")) {
        g.doc_type = QStringLiteral("GA");
    } else if (caso == QLatin1String("global")) {
        g.doc_global = true;
    } else if (caso == QLatin1String("nome em branco")) {
        QVERIFY(t.db().configSet("loja_nome", "   "));
        // The slip takes the shop name from AppFiscal, so the blank one counts only after this
        // load.
        AppFiscal::carregar(&t.db());
    } else if (caso == QLatin1String("sem chaves")) {
        g.key_chrs.clear();
    } else if (caso == QLatin1String("carga so morada")) {
        g.carga_cp.clear();
        g.carga_localidade.clear();
        g.descarga_morada.clear();
        g.descarga_cp.clear();
        g.descarga_localidade.clear();
        g.dest_nome.clear();
        g.dest_nif.clear();
        g.matricula.clear();
    } else if (caso == QLatin1String("datas")) {
        // Day first, and below a start with "T" and no seconds: neither has the form in which the
        // other tests find these fields stored.
        g.d_doc = QStringLiteral("10-03-2026");
        g.inicio_transporte = QStringLiteral("2026-03-10T10:30");
    }
    const QStringList linhas = textosGuiaTalao(g, via).split('\n');
    // Each search begins after the last line found, so the expected lines must come in the given
    // order, though others may stand between them.
    int desde = 0;
    for (const QString &l : std::as_const(presentes)) {
        const int i = linhas.indexOf(l, desde);
        QVERIFY2(i >= 0, qPrintable(QStringLiteral("falta \"%1\"").arg(l)));
        desde = i + 1;
    }
    for (const QString &l : std::as_const(ausentes))
        QVERIFY2(!linhas.contains(l) && !linhas.join('\n').contains(l), qPrintable(l));
    // Four lines after the "nao valorizada" line, past the notes, the AT code and the rule, comes
    // the footer, so the module adds no line in that stretch.
    if (caso == QLatin1String("MZ"))
        QCOMPARE(linhas.at(linhas.indexOf(QStringLiteral("          Guia nao valorizada")) + 4),
                 QStringLiteral("   Este documento nao serve de fatura"));
    // The legal name must be the very first line: a blank shop name leaves no empty line above it.
    if (caso == QLatin1String("nome em branco"))
        QCOMPARE(linhas.first(), QStringLiteral("          Padaria Central, Lda"));
}

// The thirteen fields against an issued document, and the QR image read back.
void TstGuias::qrDaGuiaEmitida()
{
    BdTeste &t = *m_bd;
    NovaGuia p = pedidoCliente();
    // The country prefix and the blanks must be gone from field B.
    p.dest_nif = QStringLiteral("PT 123 456 789");
    const ResultadoEmissaoGuia r = t.db().emitirGuia(p, 1);
    QVERIFY2(r.ok, qPrintable(r.erro));
    Guia g;
    QVERIFY(t.db().carregarGuia(r.id, g));
    // Only the reference and the signature characters are unknown beforehand. The totals are 0.00
    // because the document carries no prices, and R:9999 goes with the nr_cert of 0 that documents
    // signed with the test key have.
    const QString esperado = QStringLiteral("A:509999999*B:123456789*C:PT*D:GT*E:N*F:20260310*G:%1*H:CODGTX1Z9-1*I1:0*"
                                            "N:0.00*O:0.00*Q:%2*R:9999")
                                 .arg(r.ref, g.key_chrs);
    QCOMPARE(textoQrGuia(g), esperado);
    QCOMPARE(g.key_chrs.size(), 4);
    const QVariantMap mapa = t.db().guiaReciboQml(r.id);
    QCOMPARE(mapa.value("qr").toString(), esperado);

    // The image can only be read back with this external program. Without it the test is reported
    // as skipped, after the checks of the text have passed.
    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    if (zbarimg.isEmpty())
        QSKIP("zbarimg not installed (zbar-tools)");
    const QString url = mapa.value("qrImagem").toString();
    QVERIFY(url.startsWith("data:image/png;base64,"));
    QTemporaryDir dir;
    QFile f(dir.filePath("qr.png"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 22 is the length of the "data:image/png;base64," checked above; the rest is the image in
    // Base64.
    f.write(QByteArray::fromBase64(url.mid(22).toLatin1()));
    // Closing flushes the buffered bytes to disk before the other process opens the file.
    f.close();
    QProcess z;
    // --raw makes the program print the content without the name of the code type; the line end it
    // adds is trimmed below.
    z.start(zbarimg, {"--raw", "-q", f.fileName()});
    QVERIFY(z.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(z.readAllStandardOutput()).trimmed(), esperado);
}

void TstGuias::qrCasos_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<int>("campo"); // 0-based
    QTest::addColumn<QString>("esperado");
    // 999999990 stands in for a recipient who gives no number.
    QTest::newRow("destinatario sem NIF") << "sem nif" << 1 << "B:999999990";
    // A shop number that is present but holds no digits leaves the field empty; only a missing
    // one, in the next row, is replaced.
    QTest::newRow("NIF da loja sem digitos") << "loja sem digitos" << 0 << "A:";
    QTest::newRow("NIF da loja vazio") << "loja vazia" << 0 << "A:999999990";
    QTest::newRow("anulada") << "anulada" << 4 << "E:A";
    QTest::newRow("sem caracteres de assinatura") << "sem chaves" << 11 << "Q:0";
    QTest::newRow("certificado 7") << "certificado" << 12 << "R:7";
    // The -1 selects no field: outside the Portuguese module there is no QR text at all.
    QTest::newRow("MZ") << "MZ" << -1 << "";
}

void TstGuias::qrCasos()
{
    QFETCH(QString, caso);
    QFETCH(int, campo);
    QFETCH(QString, esperado);
    BdTeste &t = *m_bd;
    Guia g = guiaDourada();
    if (caso == QLatin1String("sem nif"))
        g.dest_nif.clear();
    else if (caso == QLatin1String("loja sem digitos"))
        QVERIFY(t.db().configSet("loja_nif", "PT-ABC"));
    else if (caso == QLatin1String("loja vazia"))
        QVERIFY(t.db().configSet("loja_nif", ""));
    else if (caso == QLatin1String("anulada"))
        g.anulado = true;
    else if (caso == QLatin1String("sem chaves"))
        g.key_chrs.clear();
    else if (caso == QLatin1String("certificado"))
        g.nr_cert = 7;
    else if (caso == QLatin1String("MZ"))
        QVERIFY(t.db().configSet("fiscal_modulo", "MZ"));
    // Placed after all branches so that it serves each case that changes a setting.
    AppFiscal::carregar(&t.db());
    const QString qr = textoQrGuia(g);
    if (campo < 0) {
        QCOMPARE(qr, QString());
        return;
    }
    // A field without a value keeps its place, so the count is 13 in each case and the index used
    // below is valid.
    QCOMPARE(qr.split('*').size(), 13);
    QCOMPARE(qr.split('*').at(campo), esperado);
}

// The receipt-format field map of a document, and a document that does not exist.
void TstGuias::mapaRecibo()
{
    BdTeste &t = *m_bd;
    NovaGuia p = pedido();
    p.tipo = QStringLiteral("GA");
    p.linhas = {linha(2, 2.5)};
    const ResultadoEmissaoGuia r = t.db().emitirGuia(p, 1);
    QVERIFY2(r.ok, qPrintable(r.erro));
    const QVariantMap m = t.db().guiaReciboQml(r.id);
    QStringList chaves = m.keys();
    // The full set of keys is compared, so a key added to or dropped from the map has to be
    // changed here as well.
    QStringList esperadas{"ok", "id", "ref", "lojaNome", "lojaFiscalNome", "lojaNifLabel", "lojaNif", "lojaEndereco",
                          "lojaContactos", "lojaWeb", "lojaSlogan", "titulo", "anulado", "dataDoc", "horaDoc",
                          "carga", "descarga", "inicio", "matricula", "destNome", "destNif", "linhas", "obs",
                          "atCodigo", "modulo", "numAt", "keyChrs", "atcud", "qr", "qrImagem", "texto"};
    chaves.sort();
    // The keys of a QVariantMap come out in order already; this list is written by topic and needs
    // sorting to match.
    esperadas.sort();
    QCOMPARE(chaves, esperadas);
    // Unlike the 40-column slip, the map keeps accents and small letters.
    QCOMPARE(m.value("titulo").toString(), QStringLiteral("Guia de Movimenta\u00E7\u00E3o de Ativos Pr\u00F3prios"));
    QCOMPARE(m.value("numAt").toString(), QStringLiteral("N\u00BA TESTE/AT (chaves de teste)"));
    QCOMPARE(m.value("lojaNifLabel").toString(), QStringLiteral("NIF"));
    QCOMPARE(m.value("lojaEndereco").toString(), QStringLiteral("Av. Central 10 \u00B7 4000-100 Porto \u00B7 Portugal"));
    QCOMPARE(m.value("carga").toString(), QStringLiteral("Rua A 1, 4000-001 Porto"));
    QCOMPARE(m.value("dataDoc").toString(), QStringLiteral("10/03/2026"));
    QCOMPARE(m.value("inicio").toString(), QStringLiteral("10/03/2026 10:00"));
    QCOMPARE(m.value("id").toLongLong(), r.id);
    const QVariantMap l = m.value("linhas").toList().value(0).toMap();
    // Delivered as text, ready to show, with a comma as decimal sign.
    QCOMPARE(l.value("quantidade").toString(), QStringLiteral("2,5"));
    QCOMPARE(l.value("unidade").toString(), QStringLiteral("kg"));
    const QVariantMap textos = t.db().guiaTextosQml(r.id);
    QCOMPARE(textos.value("ref").toString(), r.ref);
    const QStringList copias = textos.value("textos").toStringList();
    QCOMPARE(copias.size(), 3);
    // The three line breaks end one copy and leave two empty lines before the next.
    QCOMPARE(m.value("texto").toString(), copias.join("\n\n\n"));
    // The line breaks on both sides make sure that the copy name stands alone on its centred line.
    QVERIFY(copias[1].contains("\n               Duplicado\n"));
    QVERIFY(copias[2].contains("\n               Triplicado\n"));

    // For an unknown id both calls return just ok and erro. The size check shows that no partly
    // filled field comes along with them.
    for (const QVariantMap &falta : {t.db().guiaReciboQml(r.id + 50), t.db().guiaTextosQml(r.id + 50)}) {
        QCOMPARE(falta.size(), 2);
        QCOMPARE(falta.value("ok").toBool(), false);
        QCOMPARE(falta.value("erro").toString(), I18n::t("guia.erro_nao_existe"));
    }
}

// Starts a core application without a graphical interface. The generated moc file has to be
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstGuias)
#include "tst_guias.moc"
