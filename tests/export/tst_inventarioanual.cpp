/*
 * Tests the yearly stock inventory: the stock at a reference date, taken from the catalogue or
 * from closed counts, then its lines, costs and warnings, and the XML or CSV file made from them.
 * A test builds its data through artigo, mov and contagem, which use the database code and then
 * overwrite the timestamps by SQL, so that each movement falls on a chosen side of the reference
 * instant. It then asks calcular, or the generating and exporting calls, for a result map and
 * compares the map's entries. A new database per test row and a fixed clock keep the rows
 * independent of each other and of the day they run.
 */
#include "RedeTeste.h"
#include "TestSupport.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "export/InventarioAnual.h"
#include "i18n/I18n.h"
#include "db/DbUid.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

// Noon on 15 January 2027 puts the usual reference date, 2026-12-31, in the past and leaves room
// for movements after it. anoEData relies on the exact day: 2027-01-16 has to be in the future.
QDateTime agoraFixo()
{
    return QDateTime(QDate(2027, 1, 15), QTime(12, 0));
}

// Expected messages are looked up by key and variables, so most comparisons survive a change of
// wording. Where a test writes out the text itself, that wording is pinned.
QString t(const char *chave, const QVariantMap &vars = {})
{
    return I18n::t(QString::fromLatin1(chave), vars);
}

// The macro is joined to the next literal at compile time, so it has to be defined as a quoted
// string. The result ends in a slash and callers append a bare file name.
QString pastaGolden()
{
    return QStringLiteral(TARVELO_FONTE "/tests/export/inventario/");
}

// A file that can't be opened gives the same empty array as an empty file. A caller comparing
// against a golden file must check for emptiness first, as ficheiros does.
QByteArray lerFicheiro(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs python3 (the system's, which holds python3-xmlschema) with a script
// and arguments; exit code and output.
int python(const QString &script, const QStringList &args, QString *saida = nullptr)
{
    QProcess p;
    // Arguments after the -c script reach it as sys.argv[1] onwards. No shell is involved, so
    // paths and scripts need no quoting.
    p.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                              : QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
    // False covers both a program that did not start and one still running after 30 seconds. The
    // -1 differs from 0, so a caller testing for success treats a missing python3 like a failed
    // script.
    if (!p.waitForFinished(30000))
        return -1;
    // Standard error is appended after standard output, so a failure shows its traceback, but a
    // script that prints a warning would also change the text that ficheiros compares.
    if (saida)
        *saida = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

} // namespace

// Qt Test runs each private slot as a test, except the _data slots, which supply rows for the slot
// of the same name, and the three set-up and clean-up slots. init and cleanup run around every
// row, not just every function.
class TstInventarioAnual : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void categorias();
    void contagensFechadas_data();
    void contagensFechadas();
    void contagensNoMaximo60();

    void utcPorZona_data();
    void utcPorZona();
    // A slot so that utcPorZona can name it on the command line of a second process; in an
    // ordinary run it skips itself.
    void filhoUtc();
    void stockNaData_data();
    void stockNaData();

    void recusas();
    void anoEData_data();
    void anoEData();
    void nif_data();
    void nif();
    void limite31Dias_data();
    void limite31Dias();
    void recuar_data();
    void recuar();
    void duasContagensDoMesmoArmazem();
    void completar();
    void armazemPrincipalSemLista();

    void linhas_data();
    void linhas();
    void negativos_data();
    void negativos();
    void custos_data();
    void custos();

    void ficheiros_data();
    void ficheiros();
    void semExistencias();
    void exportar();

private:
    // Valid between init and cleanup, while m_bd holds a database.
    DatabaseManager &db() { return m_bd->db(); }
    // extra is the body of an SQL SET clause, applied after the insert, so it can replace any
    // column the insert filled, uid and codigo included.
    int artigo(const QString &codigo, double stock = 0.0, const QString &extra = QString());
    void mov(int artigo, int armazem, double qtd, const QString &tipo, const QString &criadoUtc,
             const QString &docType = QString());
    // linhas pairs an article id with the counted quantity; dataFim is local time, unlike the UTC
    // instant mov takes.
    qint64 contagem(int armazem, const QList<QPair<int, double>> &linhas, const QString &dataFim);
    QVariantMap calcular(const QVariantMap &opcoes);
    double qtdDe(const QVariantMap &r, int artigoId);
    std::unique_ptr<BdTeste> m_bd;
    int m_a1 = 0;
    int m_a2 = 0;
    // Lives as long as the test object because HOME points into it from initTestCase on; the
    // folder is deleted when the object is destroyed.
    QTemporaryDir m_casa;
};

void TstInventarioAnual::initTestCase()
{
    // Set before any database exists, so whatever asks Relogio for the time during a test gets the
    // fixed instant.
    Relogio::definir(&agoraFixo);
    // The test paths lie under the home folder: one of this program's own.
    QVERIFY(m_casa.isValid());
    qputenv("HOME", m_casa.path().toUtf8());
    // Test mode moves the standard data and settings folders to test locations, so nothing is
    // written among the user's real application data.
    QStandardPaths::setTestModeEnabled(true);
}

// Leaves two warehouses, the main one (m_a1) and a cellar (m_a2), and no articles. A failed check
// here makes Qt Test skip the body of the test that follows.
void TstInventarioAnual::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    m_a1 = db().armazemPrincipalId();
    QVERIFY(m_a1 > 0);
    QVERIFY(m_bd->exec("INSERT INTO armazens (codigo, nome, ativo, ordem) VALUES ('ARM02', 'Cave', 1, 2)"));
    m_a2 = m_bd->valor("SELECT id FROM armazens WHERE codigo = 'ARM02'").toInt();
    // This number passes the check digit, so the NIF warning stays out of the tests that don't
    // replace it.
    QVERIFY(db().configSet("loja_nif", "999999990"));
}

void TstInventarioAnual::cleanup()
{
    m_bd.reset();
}

// Returns the new id, or 0 after recording a failure. QVERIFY can't be used in a function that
// returns a value, because it leaves with a plain return; hence the macro that takes the value to
// give back.
int TstInventarioAnual::artigo(const QString &codigo, double stock, const QString &extra)
{
    QSqlQuery q(db().ligacao());
    // The stock goes straight into artigos.stock, with no movement and no warehouse row. linhas
    // and negativos depend on this state, in which the quantity is attributed to the main
    // warehouse.
    q.prepare("INSERT INTO artigos (codigo, designacao, stock, uid, baixa_stock) VALUES (?, ?, ?, ?, 1)");
    q.addBindValue(codigo);
    q.addBindValue(QStringLiteral("Artigo ") + codigo);
    q.addBindValue(stock);
    q.addBindValue(db_novoUid());
    VERIFICAR_OU_DEVOLVER(q.exec(), 0);
    const int id = q.lastInsertId().toInt();
    // The second arg() replaces the lowest marker left in the text, so extra must not itself
    // contain something like %1, or the id would land there.
    if (!extra.isEmpty())
        VERIFICAR_OU_DEVOLVER(m_bd->exec(QStringLiteral("UPDATE artigos SET %1 WHERE id = %2").arg(extra).arg(id)), 0);
    return id;
}

// A movement through the stock primitive, stamped at an exact UTC instant.
void TstInventarioAnual::mov(int artigo, int armazem, double qtd, const QString &tipo, const QString &criadoUtc,
                             const QString &docType)
{
    // An empty string is the success answer, so on failure the comparison prints the error text. A
    // failed check returns from mov only; the calling test goes on, already marked as failed.
    QCOMPARE(db().movimentarStock(artigo, armazem, qtd, tipo, 0, docType, QString(), 0, 0, QString()), QString());
    // The newest row is taken to be the one just written, which holds because the test is the only
    // writer and stamps each movement before making the next.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE stock_movimentos SET criado_em = '%1' WHERE id = "
                                      "(SELECT MAX(id) FROM stock_movimentos)")
                           .arg(criadoUtc)));
}

// A count opened, counted and closed by the count code, then dated (local
// time) and its adjustments stamped at that instant.
qint64 TstInventarioAnual::contagem(int armazem, const QList<QPair<int, double>> &linhas, const QString &dataFim)
{
    // The count goes through its real states: opened for one warehouse, each pair counted, then
    // closed. Any refused step returns 0, which callers that check the id see as a failure.
    const qint64 id = db().inventarioNovoQml(armazem, 0).value("id").toLongLong();
    VERIFICAR_OU_DEVOLVER(id > 0, 0);
    for (const auto &l : linhas)
        VERIFICAR_OU_DEVOLVER(db().inventarioContarQml(id, l.first, l.second, false).value("ok").toBool(), 0);
    // Marks the last movement before closing, so that the stamping below touches the adjustments
    // made by the close and leaves earlier movements alone. COALESCE turns the NULL of an empty
    // table into 0.
    const qint64 ultimo = m_bd->valor("SELECT COALESCE(MAX(id),0) FROM stock_movimentos").toLongLong();
    const QVariantMap r = db().inventarioFecharQml(id, 0);
    VERIFICAR_OU_DEVOLVER(r.value("ok").toBool(), 0);
    // Closing stamps the count with the current time, so the wanted date can only be written
    // afterwards.
    VERIFICAR_OU_DEVOLVER(m_bd->exec(QStringLiteral("UPDATE inventarios SET data_fim = '%1' WHERE id = %2")
                                         .arg(dataFim)
                                         .arg(id)),
                          0);
    // data_fim is local and criado_em is UTC, hence the conversion: in Lisbon in winter the two
    // texts are equal, in summer they differ by an hour. A count that needed no adjustment matches
    // no row, and the update still succeeds.
    VERIFICAR_OU_DEVOLVER(m_bd->exec(QStringLiteral("UPDATE stock_movimentos SET criado_em = '%1' WHERE id > %2")
                                         .arg(dataLocalParaUtc(dataFim))
                                         .arg(ultimo)),
                          0);
    return id;
}

// The default date is added only when the key is absent, so a row can pass an empty data_ref on
// purpose, as anoEData does to get the date from the year.
QVariantMap TstInventarioAnual::calcular(const QVariantMap &opcoes)
{
    QVariantMap o = opcoes;
    if (!o.contains("data_ref"))
        o.insert("data_ref", "2026-12-31");
    return db().inventarioAnualCalcular(o);
}

// Gives -999 when the article has no line, which keeps "no line" apart from a line with quantity
// 0. No test uses a stock near that figure.
double TstInventarioAnual::qtdDe(const QVariantMap &r, int artigoId)
{
    for (const QVariant &v : r.value("linhas").toList())
        if (v.toMap().value("artigo_id").toInt() == artigoId)
            return v.toMap().value("qtd").toDouble();
    return -999.0;
}

void TstInventarioAnual::categorias()
{
    const QVariantList c = db().inventarioAnualCategoriasQml();
    QStringList codigos;
    for (const QVariant &v : c)
        codigos << v.toMap().value("c").toString();
    // The order is part of what is checked, since index 0 and index 5 below rely on it.
    QCOMPARE(codigos.join(','), QStringLiteral("M,P,A,S,T,B"));
    QCOMPARE(c.at(0).toMap().value("d").toString(), t("invat.cat_M"));
    QCOMPARE(c.at(5).toMap().value("d").toString(), QStringLiteral("Ativos biológicos"));
}

// contagens: "armazém|data_fim" with P main, C cellar, N NULL, Z 0, or an id;
// sugeridos and armazens in list order (newest first).
void TstInventarioAnual::contagensFechadas_data()
{
    QTest::addColumn<QStringList>("contagens");
    QTest::addColumn<QString>("dataRef");
    QTest::addColumn<QString>("sugeridos");
    QTest::addColumn<QString>("armazens");

    // The window is measured to the end of the reference day: 2026-12-31 23:59:59 less 45 days is
    // 2026-11-16 23:59:59, still inside. The next row is one second earlier and falls out.
    QTest::newRow("45 dias antes, ao segundo") << QStringList{"P|2026-11-16 23:59:59"} << "2026-12-31" << "1"
                                                << "Armazém Principal";
    QTest::newRow("45 dias e um segundo antes") << QStringList{"P|2026-11-16 23:59:58"} << "2026-12-31" << "0"
                                                 << "Armazém Principal";
    // 31 days lead to 31 January and 14 more to 14 February, so 23:59:59 on that day is the last
    // instant inside the window.
    QTest::newRow("45 dias depois") << QStringList{"P|2027-02-14 23:59:59"} << "2026-12-31" << "1"
                                    << "Armazém Principal";
    QTest::newRow("45 dias e um segundo depois") << QStringList{"P|2027-02-15 00:00:00"} << "2026-12-31" << "0"
                                                  << "Armazém Principal";
    // The list comes newest first: main on the 28th, main on the 20th, cellar on the 1st. Only the
    // newest of each warehouse is suggested, which reads 1,0,1.
    QTest::newRow("o mais recente de cada armazém")
        << QStringList{"P|2026-12-20 10:00:00", "P|2026-12-28 10:00:00", "C|2026-12-01 10:00:00"} << "2026-12-31"
        << "1,0,1" << "Armazém Principal,Armazém Principal,Cave";
    // The count of 30 March lies 89 days away and is not suggested, but it must not use up its
    // warehouse's turn either: the one of 28 December still gets it.
    QTest::newRow("um mais recente fora dos 45 dias não tira o lugar")
        << QStringList{"P|2027-03-30 10:00:00", "P|2026-12-28 10:00:00"} << "2026-12-31" << "0,1"
        << "Armazém Principal,Armazém Principal";
    // All three belong to the main warehouse, so they compete for one suggestion and the newest,
    // the P of the 29th, wins. If NULL or 0 were warehouses of their own, there would be more than
    // one.
    QTest::newRow("NULL e 0 são o principal")
        << QStringList{"N|2026-12-28 10:00:00", "P|2026-12-29 10:00:00", "Z|2026-12-27 10:00:00"} << "2026-12-31"
        << "1,0,0" << "Armazém Principal,Armazém Principal,Armazém Principal";
    // An id with no known warehouse is still listed, under its number, and can still be suggested.
    QTest::newRow("armazém fora da lista") << QStringList{"7|2026-12-28 10:00:00"} << "2026-12-31" << "1" << "#7";
    // A closing time that lacks seconds leaves the count in the list but without a suggestion. The
    // two rows after this show the same for an unusable reference date.
    QTest::newRow("data sem segundos") << QStringList{"P|2026-12-28 10:00"} << "2026-12-31" << "0"
                                       << "Armazém Principal";
    QTest::newRow("referência vazia") << QStringList{"P|2026-12-28 10:00:00"} << "" << "0" << "Armazém Principal";
    QTest::newRow("referência noutro formato") << QStringList{"P|2026-12-28 10:00:00"} << "31/12/2026" << "0"
                                               << "Armazém Principal";
}

void TstInventarioAnual::contagensFechadas()
{
    QFETCH(QStringList, contagens);
    QFETCH(QString, dataRef);
    QFETCH(QString, sugeridos);
    QFETCH(QString, armazens);

    // The rows expect this exact name, so it is set here rather than taken from whatever a new
    // database holds.
    QVERIFY(m_bd->exec("UPDATE armazens SET nome = 'Armazém Principal' WHERE principal = 1"));
    const int art = artigo("K1");
    for (const QString &c : contagens) {
        const QString a = c.section('|', 0, 0);
        // The N, Z and numeric cases are opened in the main warehouse too, because a count needs a
        // real one to be opened and closed. Their armazem_id is rewritten afterwards.
        const int arm = a == "P" ? m_a1 : a == "C" ? m_a2 : m_a1;
        const qint64 id = contagem(arm, {{art, 1}}, c.section('|', 1));
        QVERIFY(id > 0);
        QString fixar;
        if (a == "N")
            fixar = "NULL";
        else if (a == "Z")
            fixar = "0";
        else if (a != "P" && a != "C")
            fixar = a;
        if (!fixar.isEmpty())
            QVERIFY(m_bd->exec(QStringLiteral("UPDATE inventarios SET armazem_id = %1 WHERE id = %2").arg(fixar).arg(id)));
    }
    const QVariantList r = db().inventarioAnualInventariosQml(dataRef);
    QStringList s, n;
    for (const QVariant &v : r) {
        s << (v.toMap().value("sugerido").toBool() ? "1" : "0");
        n << v.toMap().value("armazem").toString();
        // Counts stored with NULL or 0 must come back carrying the real id of the main warehouse,
        // not the stored value.
        if (v.toMap().value("armazem").toString() == "Armazém Principal")
            QCOMPARE(v.toMap().value("armazem_id").toInt(), m_a1);
    }
    QCOMPARE(s.join(','), sugeridos);
    QCOMPARE(n.join(','), armazens);
    const QVariantMap primeiro = r.value(0).toMap();
    // Where the row has a single count, its closing time is compared to the minute: left(16) cuts
    // "2026-12-28 10:00:00" to "2026-12-28 10:00".
    QCOMPARE(primeiro.value("fechado").toString(), contagens.size() == 1 ? contagens.first().section('|', 1).left(16)
                                                                        : primeiro.value("fechado").toString());
    QVERIFY(primeiro.value("ref").toString().startsWith("IV 1/"));
}

void TstInventarioAnual::contagensNoMaximo60()
{
    const int art = artigo("X1");
    qint64 ultimo = 0;
    // One count a day from 1 October, 61 in all, so i = 60 closes on 30 November. That is one more
    // than the list holds and still within 45 days of 31 December, so the newest is suggested.
    for (int i = 0; i < 61; ++i)
        ultimo = contagem(m_a1, {{art, double(i)}},
                          QDateTime(QDate(2026, 10, 1), QTime(10, 0)).addDays(i).toString("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(ultimo > 0);
    // An open count with a closing date later than all the others. If the list went by date
    // without looking at the state, this one would come first and the checks on the first entry
    // would fail.
    const qint64 aberto = db().inventarioNovoQml(m_a2, 0).value("id").toLongLong();
    QVERIFY(aberto > 0);
    QVERIFY(m_bd->exec("UPDATE inventarios SET data_fim = '2027-01-01 00:00:00' WHERE estado = 'aberto'"));
    QVERIFY(m_bd->exec("UPDATE inventarios SET obs = 'nota' WHERE id = " + QString::number(ultimo)));

    const QVariantList r = db().inventarioAnualInventariosQml("2026-12-31");
    QCOMPARE(r.size(), 60);
    const QVariantMap novo = r.first().toMap();
    QCOMPARE(novo.value("id").toLongLong(), ultimo);
    QCOMPARE(novo.value("linhas").toInt(), 1);
    QCOMPARE(novo.value("obs").toString(), QStringLiteral("nota"));
    QCOMPARE(novo.value("sugerido").toBool(), true);
    // The ids follow each other because the open count was created after the loop, so ultimo - 60
    // is the count of 1 October.
    QVERIFY(r.last().toMap().value("id").toLongLong() != ultimo - 60); // the oldest is left out
}

// The zone is read per process: each row runs this program again with TZ set.
void TstInventarioAnual::utcPorZona_data()
{
    QTest::addColumn<QString>("zona");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("utc");
    // The Azores are one hour behind UTC in winter, so the last second of the year there already
    // belongs to the next year in UTC. A stock calculation that compared local text with criado_em
    // would be an hour off.
    QTest::newRow("Açores, fim do ano") << "Atlantic/Azores" << "2026-12-31 23:59:59" << "2027-01-01 00:59:59";
    QTest::newRow("Lisboa, inverno") << "Europe/Lisbon" << "2026-03-28 12:00:00" << "2026-03-28 12:00:00";
    // Summer time starts on 29 March 2026, so noon in Lisbon is 11:00 UTC; the day before, it was
    // still 12:00. The row after this crosses back on 25 October.
    QTest::newRow("Lisboa, depois da mudança de hora") << "Europe/Lisbon" << "2026-03-29 12:00:00"
                                                       << "2026-03-29 11:00:00";
    QTest::newRow("Lisboa, regresso ao inverno") << "Europe/Lisbon" << "2026-10-25 12:00:00" << "2026-10-25 12:00:00";
    // Missing seconds are filled with :00, while text that isn't a date, in the next row, comes
    // back unchanged.
    QTest::newRow("sem segundos") << "Europe/Lisbon" << "2026-12-31 18:00" << "2026-12-31 18:00:00";
    QTest::newRow("não é data") << "Europe/Lisbon" << "31/12/2026" << "31/12/2026";
}

void TstInventarioAnual::utcPorZona()
{
    QFETCH(QString, zona);
    QFETCH(QString, texto);
    QFETCH(QString, utc);
    QProcess p;
    // Starts from the whole current environment and adds two variables, so the child keeps what it
    // needs to load and run.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", zona);
    env.insert("TARVELO_UTC_ENTRADA", texto);
    p.setProcessEnvironment(env);
    // Naming filhoUtc makes the child run that one slot. Its presence in TARVELO_UTC_ENTRADA is
    // what stops that slot from skipping.
    p.start(QCoreApplication::applicationFilePath(), {"filhoUtc", "-silent"});
    QVERIFY(p.waitForFinished(30000));
    const QString saida = QString::fromUtf8(p.readAllStandardOutput());
    // The prefix and the line end enclose the value, so a result without seconds, "18:00", can't
    // pass for "18:00:00". On failure the child's whole output is shown.
    QVERIFY2(saida.contains("UTC=" + utc + "\n"), qPrintable(saida));
}

void TstInventarioAnual::filhoUtc()
{
    if (!qEnvironmentVariableIsSet("TARVELO_UTC_ENTRADA"))
        QSKIP("run by utcPorZona in a process of its own");
    const QString r = dataLocalParaUtc(qEnvironmentVariable("TARVELO_UTC_ENTRADA"));
    // Printed directly, because Qt's message functions would put the test logger's own prefix into
    // the line.
    std::printf("UTC=%s\n", r.toUtf8().constData());
    // Standard output is buffered when it goes to a pipe, so the line is pushed out here instead
    // of waiting for the process to end.
    std::fflush(stdout);
}

// movimentos: "armazém|qtd|UTC" (P main, C cellar, 0 none); artigosStock: a
// stored artigos.stock set afterwards (empty: as the movements left it).
void TstInventarioAnual::stockNaData_data()
{
    QTest::addColumn<QStringList>("movimentos");
    QTest::addColumn<QString>("artigosStock");
    QTest::addColumn<QString>("esperado");

    // The reference instant is inclusive: 10 - 3 = 7. One second later, in the next row, the sale
    // is undone from today's stock: 7 + 3 = 10.
    QTest::newRow("movimento no instante conta no ano")
        << QStringList{"P|10|2026-06-01 10:00:00", "P|-3|2026-12-31 23:59:59"} << "" << "P=7";
    QTest::newRow("um segundo depois é subtraído")
        << QStringList{"P|10|2026-06-01 10:00:00", "P|-3|2027-01-01 00:00:00"} << "" << "P=10";
    // Warehouse 0 stands for the main one. Today's stock is 10 - 2 = 8, and undoing the January
    // sale gives 10 back to P.
    QTest::newRow("venda posterior sem armazém")
        << QStringList{"P|10|2026-06-01 10:00:00", "0|-2|2027-01-05 10:00:00"} << "" << "P=10";
    QTest::newRow("compra anterior sem armazém")
        << QStringList{"P|10|2026-06-01 10:00:00", "0|5|2026-07-01 10:00:00"} << "" << "P=15";
    // The cellar now holds 6 - 1 = 5; undoing the January movement gives 6. The main warehouse has
    // no later movement and keeps 4.
    QTest::newRow("dois armazéns, stock do artigo igual à soma")
        << QStringList{"P|4|2026-06-01 10:00:00", "C|6|2026-06-01 10:00:00", "C|-1|2027-01-02 10:00:00"} << ""
        << "C=6 P=4";
    // With no warehouse rows at all, the article's own stock is attributed to the main warehouse.
    // The next row shows that 0.0004, too little for three decimals, gives no entry.
    QTest::newRow("sem linhas de armazém, 3") << QStringList{} << "3" << "P=3";
    QTest::newRow("sem linhas de armazém, 0.0004") << QStringList{} << "0.0004" << "";
    // An article that came in after the date keeps its entry with 4 - 4 = 0. In the next row the
    // present stock is wiped, so the same movement leads to 0 - 4 = -4: the result isn't cut off
    // at zero.
    QTest::newRow("entrada posterior") << QStringList{"C|4|2027-01-02 10:00:00"} << "" << "C=0";
    QTest::newRow("só movimentos posteriores") << QStringList{"C|4|2027-01-02 10:00:00"} << "sem stock" << "C=-4";
}

void TstInventarioAnual::stockNaData()
{
    QFETCH(QStringList, movimentos);
    QFETCH(QString, artigosStock);
    QFETCH(QString, esperado);
    const int art = artigo("S1");
    for (const QString &m : movimentos) {
        const QString a = m.section('|', 0, 0);
        mov(art, a == "P" ? m_a1 : a == "C" ? m_a2 : 0, m.section('|', 1, 1).toDouble(), "ajuste",
            m.section('|', 2));
    }
    // "sem stock" is a marker, not a number: it clears both the warehouse rows and the article's
    // total while the movements stay. Any other non-empty text is written as the new total.
    if (artigosStock == "sem stock") {
        QVERIFY(m_bd->exec("DELETE FROM stock_armazem"));
        QVERIFY(m_bd->exec("UPDATE artigos SET stock = 0"));
    }
    else if (!artigosStock.isEmpty())
        QVERIFY(m_bd->exec(QStringLiteral("UPDATE artigos SET stock = %1 WHERE id = %2").arg(artigosStock).arg(art)));
    // Calls the stock function directly, without going through the inventory. The instant must be
    // in UTC, like the criado_em values it is compared with.
    const StockPorArmazem s = stockCatalogoNaData(db().ligacao(), m_a1, dataLocalParaUtc("2026-12-31 23:59:59"));
    QStringList r;
    const QMap<int, double> porArmazem = s.value(art);
    for (auto it = porArmazem.cbegin(); it != porArmazem.cend(); ++it)
        r << QStringLiteral("%1=%2").arg(it.key() == m_a1 ? "P" : it.key() == m_a2 ? "C" : "?").arg(it.value());
    // The map runs in order of warehouse id, so the labels are sorted to match the written form
    // "C=6 P=4".
    r.sort();
    QCOMPARE(r.join(' '), esperado);
}

void TstInventarioAnual::recusas()
{
    // Comparing the whole map also proves that a refusal carries nothing besides ok and erro. The
    // year 1999 can't stand in for the unreadable date.
    const QVariantMap data = calcular({{"data_ref", "31/12/2025"}, {"ano", 1999}});
    QCOMPARE(data, (QVariantMap{{"ok", false}, {"erro", t("invat.erro_data")}}));

    // Neither id is usable: one count is still open and the other number doesn't exist. With no
    // closed count left, the calculation is refused.
    const qint64 aberto = db().inventarioNovoQml(m_a1, 0).value("id").toLongLong();
    const QVariantMap semInv = calcular({{"fonte", "inventario"}, {"inventarios", QVariantList{aberto, 99999}}});
    QCOMPARE(semInv, (QVariantMap{{"ok", false}, {"erro", t("invat.erro_sem_inv")}}));

    // From here on the database made by init is unusable for this test; the network pair below
    // brings its own.
    db().fecharLigacao();
    QCOMPARE(calcular({}), (QVariantMap{{"ok", false}, {"erro", "Base de dados não está aberta."}}));

    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.terminal.db().modoTerminal());
    const QVariantMap terminal{{"ok", false}, {"erro", t("invat.erro_terminal")}};
    // A terminal is refused both the calculation and the file, and even a file without stock,
    // which needs no stock data.
    QCOMPARE(par.terminal.db().inventarioAnualCalcular({{"data_ref", "2026-12-31"}}), terminal);
    QCOMPARE(par.terminal.db().inventarioAnualGerarFicheiro({{"sem_existencias", true}, {"ano", 2026}}), terminal);
}

void TstInventarioAnual::anoEData_data()
{
    QTest::addColumn<QString>("dataRef");
    QTest::addColumn<int>("ano");
    QTest::addColumn<QString>("dataEsperada");
    QTest::addColumn<int>("anoEsperado");
    // Four ways of settling date and year: a year of 0 follows the date; an empty date becomes 31
    // December of the year; two usable values may differ and both stay; and 1999 gives way to the
    // year of the date.
    QTest::newRow("ano da data") << "2025-12-31" << 0 << "2025-12-31" << 2025;
    QTest::newRow("31 de dezembro do ano") << "" << 2025 << "2025-12-31" << 2025;
    QTest::newRow("ano diferente da data fica") << "2024-06-30" << 2025 << "2024-06-30" << 2025;
    QTest::newRow("espaços à volta") << " 2025-12-31 " << 1999 << "2025-12-31" << 2025;
}

void TstInventarioAnual::anoEData()
{
    QFETCH(QString, dataRef);
    QFETCH(int, ano);
    QFETCH(QString, dataEsperada);
    QFETCH(int, anoEsperado);
    const QVariantMap r = calcular({{"data_ref", dataRef}, {"ano", ano}});
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(r.value("data_ref").toString(), dataEsperada);
    QCOMPARE(r.value("ano").toInt(), anoEsperado);
    // The notice that the figures cover only this machine's data comes last in the list, after any
    // other warning.
    QCOMPARE(r.value("avisos").toStringList().last(), t("invat.aviso_so_posto"));
    QVERIFY(!r.value("avisos").toStringList().contains(t("invat.aviso_futuro")));
    // One day after the fixed clock, the smallest step that counts as the future.
    const QVariantMap futuro = calcular({{"data_ref", "2027-01-16"}});
    QVERIFY(futuro.value("avisos").toStringList().contains(t("invat.aviso_futuro")));
}

void TstInventarioAnual::nif_data()
{
    QTest::addColumn<QString>("lojaNif");
    QTest::addColumn<QString>("nif");
    QTest::addColumn<bool>("valido");
    // Check digit by weights 9 down to 2: 9 x 44 = 396, which is 36 x 11, so the remainder is 0
    // and the ninth digit must be 0. The 1 two rows below fails for that reason.
    QTest::newRow("válido") << "999999990" << "999999990" << true;
    // Letters and spaces are dropped before the check, and the result carries the bare digits.
    QTest::newRow("com letras e espaços") << "PT 999 999 990" << "999999990" << true;
    QTest::newRow("dígito de controlo errado") << "999999991" << "999999991" << false;
    QTest::newRow("começa por 4") << "499999995" << "499999995" << false;
    QTest::newRow("começa por 0") << "099999998" << "099999998" << false;
    QTest::newRow("8 dígitos") << "99999999" << "99999999" << false;
    QTest::newRow("10 dígitos") << "9999999900" << "9999999900" << false;
    QTest::newRow("vazio") << "" << "" << false;
}

void TstInventarioAnual::nif()
{
    QFETCH(QString, lojaNif);
    QFETCH(QString, nif);
    QFETCH(bool, valido);
    QVERIFY(db().configSet("loja_nif", lojaNif));
    const QVariantMap r = calcular({});
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(r.value("nif").toString(), nif);
    // With no digits to show, the message has a dash in their place, while the nif field of the
    // result stays empty.
    const QString aviso = t("invat.aviso_nif", {{"nif", nif.isEmpty() ? QStringLiteral("—") : nif}});
    // An invalid number is only a warning: the calculation has succeeded above in either case.
    QCOMPARE(r.value("avisos").toStringList().contains(aviso), !valido);
}

void TstInventarioAnual::limite31Dias_data()
{
    QTest::addColumn<QString>("fechado");
    QTest::addColumn<bool>("longe");
    // From the end of 2025-12-31, 31 days back is 2025-11-30 23:59:59 and 31 days forward is
    // 2026-01-31 23:59:59. Both ends are inside; one second beyond either brings the warning.
    QTest::newRow("31 dias exatos") << "2025-11-30 23:59:59" << false;
    QTest::newRow("um segundo mais") << "2025-11-30 23:59:58" << true;
    QTest::newRow("31 dias depois") << "2026-01-31 23:59:59" << false;
    QTest::newRow("31 dias e um segundo depois") << "2026-02-01 00:00:00" << true;
}

void TstInventarioAnual::limite31Dias()
{
    QFETCH(QString, fechado);
    QFETCH(bool, longe);
    const int art = artigo("L1");
    const qint64 id = contagem(m_a1, {{art, 4}}, fechado);
    const QVariantMap r = calcular({{"data_ref", "2025-12-31"}, {"fonte", "inventario"}, {"inventarios", QVariantList{id}}});
    QVERIFY(r.value("ok").toBool());
    // The expected text needs the count's own number, read back from the table, and the date as
    // dd/MM/yyyy, so a warning about a different count would not match.
    const QString aviso = t("invat.aviso_inv_longe", {{"ref", QStringLiteral("IV 1/%1").arg(m_bd->valor(
                                                                  "SELECT numero FROM inventarios WHERE id = "
                                                                  + QString::number(id)).toInt())},
                                                      {"data", QDateTime::fromString(fechado, "yyyy-MM-dd HH:mm:ss")
                                                                   .toString("dd/MM/yyyy")}});
    QCOMPARE(r.value("avisos").toStringList().contains(aviso), longe);
    // Distance alone doesn't change the figure: the 4 counted stays 4, warned or not.
    QCOMPARE(qtdDe(r, art), 4.0);
}

// Count of 10 in the main warehouse; movements around it (main unless said).
void TstInventarioAnual::recuar_data()
{
    QTest::addColumn<QString>("fechado");
    QTest::addColumn<QStringList>("movimentos"); // "tipo|docType|armazém|qtd|UTC"
    QTest::addColumn<bool>("recuar");
    QTest::addColumn<double>("esperado");
    // Between the count of 28 December and the end of the 31st only the sale of 2 qualifies, so 10
    // - 2 = 8. The inventory movement and the adjustment with document type IV are left out as
    // results of counting, the cellar sale as another warehouse, and the sale of 2 January as too
    // late.
    const QStringList antes{"venda||P|-2|2025-12-30 10:00:00", "inventario||P|7|2025-12-29 10:00:00",
                            "ajuste|IV|P|3|2025-12-29 11:00:00", "venda||C|-4|2025-12-30 10:00:00",
                            "venda||P|-1|2026-01-02 10:00:00"};
    QTest::newRow("antes, sem recuar") << "2025-12-28 10:00:00" << antes << false << 10.0;
    QTest::newRow("antes, com recuar: menos a venda de 2") << "2025-12-28 10:00:00" << antes << true << 8.0;
    // Here the count comes after the date, so movements in between are taken back: 10 - 5 - 2 = 3.
    // The 2 has warehouse 0, read as the main one. The inventory movement of 9 and the sale made
    // before the reference date play no part.
    const QStringList depois{"entrada||P|5|2026-01-02 10:00:00", "inventario||P|9|2026-01-02 11:00:00",
                             "venda||P|-1|2025-12-30 10:00:00", "entrada||0|2|2026-01-02 12:00:00"};
    QTest::newRow("depois, sem recuar") << "2026-01-03 10:00:00" << depois << false << 10.0;
    QTest::newRow("depois, com recuar: menos as compras") << "2026-01-03 10:00:00" << depois << true << 3.0;
}

void TstInventarioAnual::recuar()
{
    QFETCH(QString, fechado);
    QFETCH(QStringList, movimentos);
    QFETCH(bool, recuar);
    QFETCH(double, esperado);
    const int art = artigo("R1");
    // The count is made before the other movements, so the 10 is fixed and its closing adjustment
    // carries the closing date.
    const qint64 id = contagem(m_a1, {{art, 10}}, fechado);
    for (const QString &m : movimentos) {
        const QStringList p = m.split('|');
        // split keeps empty fields, so "venda||P|-2|..." still has the warehouse at index 2, with
        // an empty document type at index 1.
        mov(art, p[2] == "P" ? m_a1 : p[2] == "C" ? m_a2 : 0, p[3].toDouble(), p[0], p[4], p[1]);
    }
    const QVariantMap r = calcular({{"data_ref", "2025-12-31"},
                                    {"fonte", "inventario"},
                                    {"inventarios", QVariantList{id}},
                                    {"recuar", recuar}});
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(qtdDe(r, art), esperado);
    // A quantity moved to the reference date still counts as coming from a count, not from the
    // catalogue.
    QCOMPARE(r.value("linhas").toList().first().toMap().value("origem").toString(), QStringLiteral("inventario"));
}

void TstInventarioAnual::duasContagensDoMesmoArmazem()
{
    const int a10 = artigo("D10");
    const int a11 = artigo("D11");
    const qint64 velho = contagem(m_a1, {{a10, 1}, {a11, 2}}, "2026-12-20 10:00:00");
    const qint64 novo = contagem(m_a1, {{a10, 5}}, "2026-12-30 10:00:00");
    const QString principal = m_bd->valor("SELECT nome FROM armazens WHERE id = " + QString::number(m_a1)).toString();
    // Both orders are tried because the newest count must win by its closing date, not by its
    // place in the list. D10 was counted as 1 and then as 5, so 5; D11 is missing from the newer
    // count and stays at 2.
    for (const QVariantList &ids : {QVariantList{novo, velho}, QVariantList{velho, novo}}) {
        const QVariantMap r = calcular({{"fonte", "inventario"}, {"inventarios", ids}, {"completar", true}});
        QCOMPARE(qtdDe(r, a10), 5.0);
        QCOMPARE(qtdDe(r, a11), 2.0);
        QVERIFY(r.value("avisos").toStringList().contains(t("invat.aviso_inv_dup", {{"armazem", principal}})));
    }
    // The same count twice: a warning, the same quantities.
    const QVariantMap duas = calcular({{"fonte", "inventario"}, {"inventarios", QVariantList{novo, novo}}, {"completar", true}});
    QCOMPARE(qtdDe(duas, a10), 5.0);
    QVERIFY(duas.value("avisos").toStringList().contains(t("invat.aviso_inv_dup", {{"armazem", principal}})));
}

void TstInventarioAnual::completar()
{
    const int contado = artigo("C1");
    const int soNaCave = artigo("C2");
    mov(contado, m_a1, 3, "ajuste", "2026-06-01 10:00:00");
    mov(contado, m_a2, 4, "ajuste", "2026-06-01 10:00:00");
    mov(soNaCave, m_a2, 6, "ajuste", "2026-06-01 10:00:00");
    // The count finds 2 where the movements say 3, so the figures below show which source was
    // used.
    const qint64 id = contagem(m_a1, {{contado, 2}}, "2026-12-30 10:00:00");
    // Without completar only counted articles appear: the cellar's stock is left out, the article
    // found only there has no line, and the warning names the uncounted warehouse.
    const QVariantMap sem = calcular({{"fonte", "inventario"}, {"inventarios", QVariantList{id}}});
    QVERIFY(sem.value("avisos").toStringList().contains(t("invat.aviso_arm_sem_inv", {{"lista", "Cave"}})));
    QCOMPARE(qtdDe(sem, contado), 2.0);
    QCOMPARE(qtdDe(sem, soNaCave), -999.0);
    QCOMPARE(sem.value("fonte").toString(), QStringLiteral("inventario"));

    const QVariantMap com = calcular({{"fonte", "inventario"}, {"inventarios", QVariantList{id}}, {"completar", true}});
    // 2 counted in the main warehouse plus 4 from the cellar's catalogue stock. The article with
    // no count gets its 6 from the catalogue alone.
    QCOMPARE(qtdDe(com, contado), 6.0);
    QCOMPARE(qtdDe(com, soNaCave), 6.0);
    // One counted part is enough for the whole line to be marked as coming from a count, even
    // though 4 of its 6 units don't.
    for (const QVariant &v : com.value("linhas").toList())
        QCOMPARE(v.toMap().value("origem").toString(),
                 v.toMap().value("artigo_id").toInt() == contado ? QStringLiteral("inventario") : QStringLiteral("catalogo"));
    // Matches on the first 20 characters of the message with an empty list, so the warning would
    // be found whatever warehouses it named.
    QCOMPARE(com.value("avisos").toStringList().filter(t("invat.aviso_arm_sem_inv", {{"lista", ""}}).left(20)).size(), 0);

    // A count of a warehouse outside the shop's list counts, named #id.
    QVERIFY(m_bd->exec("UPDATE inventarios SET armazem_id = 7 WHERE id = " + QString::number(id)));
    const QVariantMap fora = calcular({{"fonte", "inventario"}, {"inventarios", QVariantList{id}}});
    QVERIFY(fora.value("armazens").toStringList().contains("#7"));
    QCOMPARE(qtdDe(fora, contado), 2.0);
}

void TstInventarioAnual::armazemPrincipalSemLista()
{
    // The configured list holds a single warehouse, and desta_loja 0 gives it to another shop.
    // With none of its own in the list, the shop falls back on its main warehouse.
    QVERIFY(db().configSet("armazens_rede_json",
                           R"([{"id": 99, "nome": "Outra loja", "desta_loja": 0, "loja_nome": "Loja B"}])"));
    const int art = artigo("P1");
    mov(art, m_a1, 2, "ajuste", "2026-06-01 10:00:00");
    mov(art, 99, 5, "ajuste", "2026-06-01 10:00:00");
    const QVariantMap r = calcular({});
    QCOMPARE(r.value("armazens").toStringList(), QStringList{"Armazém Principal"});
    // The 5 units in warehouse 99 belong to the other shop and must not be added to the 2 here.
    QCOMPARE(qtdDe(r, art), 2.0);
    QCOMPARE(r.value("avisos").toStringList().last(), t("invat.aviso_so_posto"));
}

// One article per row from the catalogue (stock without warehouse rows sits
// in the main warehouse), its line or "fora".
void TstInventarioAnual::linhas_data()
{
    QTest::addColumn<QString>("colunas"); // SET clause for artigos
    QTest::addColumn<double>("stock");
    QTest::addColumn<QString>("extra");   // barcodes "codigo:quantidade,..." or "receita"
    QTest::addColumn<QString>("esperado"); // "categoria|code|numero|qtd|unidade" or "fora"

    // The stored category is trimmed and put in capitals before it is checked. An unknown letter,
    // in the next row, is ignored and the category is worked out from the article.
    QTest::newRow("categoria b com espaços") << "inv_categoria = ' b ', uid = 'X-1'" << 1.0 << "" << "B|x1|x1|1|UN";
    QTest::newRow("categoria X: automática") << "inv_categoria = 'X', uid = 'X-2'" << 1.0 << "" << "M|x2|x2|1|UN";
    // Without a valid stored category, a sold article with a recipe is A, one bought but not sold
    // is P, and the others are M, as the next rows show.
    QTest::newRow("receita vendida: A") << "uid = 'X-3'" << 1.0 << "receita" << "A|x3|x3|1|UN";
    QTest::newRow("comprado, não vendido: P") << "flg_compra = 1, flg_venda = 0, uid = 'X-4'" << 1.0 << ""
                                              << "P|x4|x4|1|UN";
    QTest::newRow("comprado e vendido: M") << "flg_compra = 1, uid = 'X-5'" << 1.0 << "" << "M|x5|x5|1|UN";
    QTest::newRow("nem comprado nem vendido: M") << "flg_venda = 0, uid = 'X-6'" << 1.0 << "" << "M|x6|x6|1|UN";
    // The code is the uid in lower case without hyphens; without a uid it is the article's own
    // code, kept in its original case.
    QTest::newRow("uid em minúsculas sem hífenes") << "uid = '1B2C-3D'" << 2.0 << "" << "M|1b2c3d|1b2c3d|2|UN";
    QTest::newRow("sem uid: o código") << "uid = NULL, codigo = 'COD9'" << 2.0 << "" << "M|COD9|COD9|2|UN";
    // char(29) is the group separator some barcode readers send. A control character like this has
    // no place in the file, so it is dropped from the code.
    QTest::newRow("GS do leitor no código") << "uid = NULL, codigo = 'AB' || char(29) || 'C'" << 2.0 << ""
                                            << "M|ABC|ABC|2|UN";
    // The length decides before the age does: 6 digits are not an EAN, so the later 13-digit code
    // is the one used. With two valid ones, in the next row, the first entered wins.
    QTest::newRow("EAN de 13 depois de um de 6") << "uid = 'E-1'" << 1.0 << "123456:1,5601234567890:1"
                                                  << "M|e1|5601234567890|1|UN";
    QTest::newRow("dois EAN: o mais antigo") << "uid = 'E-2'" << 1.0 << "5601234567890:1,5609999999990:1"
                                              << "M|e2|5601234567890|1|UN";
    QTest::newRow("10 dígitos não é EAN") << "uid = 'E-3'" << 1.0 << "1234567890:1" << "M|e3|e3|1|UN";
    // A barcode worth 6 units identifies a box, so the single article can't take its number and
    // uses its code instead.
    QTest::newRow("código de caixa não conta") << "uid = 'E-4'" << 1.0 << "5601234567890:6" << "M|e4|e4|1|UN";
    QTest::newRow("unidade vazia") << "uid = 'U-1', unidades = ''" << 1.0 << "" << "M|u1|u1|1|UN";
    QTest::newRow("unidade Uni") << "uid = 'U-2', unidades = 'Uni'" << 1.0 << "" << "M|u2|u2|1|UN";
    QTest::newRow("unidade kg") << "uid = 'U-3', unidades = 'kg'" << 1.5 << "" << "M|u3|u3|1.5|KG";
    // Units are put in capitals and cut to 20 characters, which for this alphabet ends at T.
    QTest::newRow("unidade longa") << "uid = 'U-4', unidades = 'abcdefghijklmnopqrstuvwxy'" << 1.0 << ""
                                   << "M|u4|u4|1|ABCDEFGHIJKLMNOPQRST";
    // 1.2346 becomes 1.235 at three decimals. In the next row 0.0004 rounds to 0, and an article
    // without quantity has no line.
    QTest::newRow("quantidade a 3 casas") << "uid = 'Q-1'" << 1.2346 << "" << "M|q1|q1|1.235|UN";
    QTest::newRow("zero") << "uid = 'Q-2'" << 0.0004 << "" << "fora";
    // The code SDR alone is enough to leave an article out, and so is the service type S in either
    // case.
    QTest::newRow("SDR") << "uid = 'Q-3', codigo = 'SDR'" << 1.0 << "" << "fora";
    QTest::newRow("serviço (s minúsculo)") << "uid = 'Q-4', saft_tipo = 's'" << 1.0 << "" << "fora";
    QTest::newRow("tipo P fica") << "uid = 'Q-5', saft_tipo = 'P'" << 1.0 << "" << "M|q5|q5|1|UN";
    QTest::newRow("sem controlo de stock") << "uid = 'Q-6', baixa_stock = 0" << 1.0 << "" << "fora";
}

void TstInventarioAnual::linhas()
{
    QFETCH(QString, colunas);
    QFETCH(double, stock);
    QFETCH(QString, extra);
    QFETCH(QString, esperado);
    const int art = artigo("A1", stock, colunas);
    QVERIFY(art > 0);
    // Read back after the SET clause, because barcodes are tied to the uid the row gave the
    // article and not to the one created at insertion.
    const QString uid = m_bd->valor("SELECT COALESCE(uid,'') FROM artigos WHERE id = " + QString::number(art)).toString();
    if (extra == "receita") {
        // The ingredient has no stock control and no stock. It must not be counted in the warning
        // about uncontrolled articles, which the recipe row expects to be absent.
        const int ing = artigo("ING", 0, "baixa_stock = 0");
        QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO artigo_componentes (artigo_id, ingrediente_id, quantidade) "
                                          "VALUES (%1, %2, 1)").arg(art).arg(ing)));
    } else if (!extra.isEmpty()) {
        for (const QString &b : extra.split(','))
            QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade) "
                                              "VALUES ('%1', '%2', %3)")
                                   .arg(uid, b.section(':', 0, 0), b.section(':', 1))));
    }
    const QVariantMap r = calcular({});
    QVERIFY(r.value("ok").toBool());
    // Stays "fora" unless a line for this article is found, so exclusion is compared like any
    // other outcome.
    QString obtido = "fora";
    for (const QVariant &v : r.value("linhas").toList()) {
        const QVariantMap l = v.toMap();
        if (l.value("artigo_id").toInt() != art)
            continue;
        obtido = QStringList{l.value("categoria").toString(), l.value("code").toString(), l.value("numero").toString(),
                             textoQuantidade(l.value("qtd").toDouble(), '.'), l.value("unidade").toString()}
                     .join('|');
        // Without a valued version the line has no valor key at all, not a key with 0.
        QVERIFY(!l.contains("valor"));
    }
    QCOMPARE(obtido, esperado);
    const QStringList avisos = r.value("avisos").toStringList();
    QCOMPARE(avisos.contains(t("invat.aviso_cat_b")), esperado.startsWith("B|"));
    QCOMPARE(avisos.contains(t("invat.aviso_sem_controlo", {{"n", 1}})), colunas.contains("baixa_stock = 0"));
    QCOMPARE(avisos.contains(t("invat.aviso_sem_uid", {{"n", 1}})), colunas.contains("uid = NULL"));
    QCOMPARE(r.value("resumo").toMap().value("valor").toDouble(), 0.0);

    if (colunas.contains("baixa_stock = 0")) {
        // An article without stock control is left out by default, comes back when the option asks
        // for it, and is accepted without the option when someone has counted it.
        QVERIFY(qtdDe(calcular({{"sem_controlo", true}}), art) == stock);
        const qint64 id = contagem(m_a1, {{art, 2}}, "2026-12-30 10:00:00");
        QCOMPARE(qtdDe(calcular({{"fonte", "inventario"}, {"inventarios", QVariantList{id}}}), art), 2.0);
    }
}

void TstInventarioAnual::negativos_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("reticencias");
    // The warning names 15 articles at most, so the rows sit on both sides of that limit.
    QTest::newRow("um") << 1 << false;
    QTest::newRow("quinze") << 15 << false;
    QTest::newRow("dezasseis") << 16 << true;
    QTest::newRow("dezassete") << 17 << true;
}

void TstInventarioAnual::negativos()
{
    QFETCH(int, n);
    QFETCH(bool, reticencias);
    // An article with an empty code is shown by its description alone, with no gap in front. It is
    // one of the n, so the loop adds n - 1 more.
    QVERIFY(m_bd->exec("INSERT INTO artigos (codigo, designacao, stock, baixa_stock) VALUES ('', 'Sem código', -1, 1)"));
    for (int i = 1; i < n; ++i)
        artigo(QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0')), -2.5, "designacao = 'Leite'");
    const QVariantMap r = calcular({});
    // The total counts all negative articles, including those that the text has no room to name.
    QCOMPARE(r.value("resumo").toMap().value("negativos").toLongLong(), qint64(n));
    QCOMPARE(r.value("linhas").toList().size(), 0);
    QString aviso;
    for (const QString &a : r.value("avisos").toStringList())
        if (a.startsWith(QStringLiteral("%1 artigo(s) com stock negativo").arg(n)))
            aviso = a;
    QVERIFY2(!aviso.isEmpty(), qPrintable(r.value("avisos").toStringList().join('\n')));
    QVERIFY(aviso.contains(": Sem código (-1)"));
    QCOMPARE(aviso.endsWith("; …"), reticencias);
    // Quantities in the message use a decimal comma, unlike the dot that linhas asks
    // textoQuantidade for.
    if (n > 1)
        QVERIFY(aviso.contains("N01 Leite (-2,5)"));
    // One of the names shown is the article without a code. For n = 17 the list holds 15 names, so
    // "Leite" appears 14 times.
    QCOMPARE(aviso.count("Leite"), qMin(n, 15) - 1);
}

// Valued: the cost taken and the value.
void TstInventarioAnual::custos_data()
{
    QTest::addColumn<QString>("regra");
    QTest::addColumn<QString>("colunas");
    QTest::addColumn<QStringList>("entradas"); // "custo_unit|custo_medio_depois|UTC"
    QTest::addColumn<double>("qtd");
    QTest::addColumn<double>("custo");
    QTest::addColumn<double>("valor");
    // Three purchases, the last one after the reference date. Its 1.90 and 1.40 must not appear in
    // any result.
    const QStringList compras{"1.10|1.05|2026-03-01 10:00:00", "1.20|1.10|2026-11-01 10:00:00",
                              "1.90|1.40|2027-01-05 10:00:00"};
    // The last purchase up to 2026-12-31 cost 1.20, so 3 x 1.20 = 3.60; the article's present
    // ultimo_custo of 1.5 is ignored. The next row takes the average recorded with that purchase,
    // 1.10, for 3.30.
    QTest::newRow("último: a compra até à data") << "ultimo" << "ultimo_custo = 1.5, custo_medio = 1.3" << compras << 3.0
                                                 << 1.20 << 3.60;
    QTest::newRow("médio: o médio até à data") << "medio" << "ultimo_custo = 1.5, custo_medio = 1.3" << compras << 3.0
                                               << 1.10 << 3.30;
    QTest::newRow("último sem compras: ultimo_custo") << "ultimo" << "ultimo_custo = 1.5, custo_medio = 1.3"
                                                      << QStringList{} << 2.0 << 1.5 << 3.0;
    // Each rule falls back on the other stored cost when its own is 0, so both have to be missing
    // before an article goes without a cost.
    QTest::newRow("último sem nada: custo_medio") << "ultimo" << "ultimo_custo = 0, custo_medio = 1.3"
                                                  << QStringList{} << 2.0 << 1.3 << 2.6;
    QTest::newRow("médio sem médio: ultimo_custo") << "medio" << "ultimo_custo = 0.7, custo_medio = 0"
                                                   << QStringList{} << 2.0 << 0.7 << 1.4;
    // The product is 1.005, which has to round up to 1.01. The cost itself keeps its three
    // decimals.
    QTest::newRow("3 x 0,335 = 1,01") << "medio" << "custo_medio = 0.335" << QStringList{} << 3.0 << 0.335 << 1.01;
    QTest::newRow("sem custo") << "medio" << "custo_medio = 0, ultimo_custo = 0" << QStringList{} << 3.0 << 0.0 << 0.0;
}

void TstInventarioAnual::custos()
{
    QFETCH(QString, regra);
    QFETCH(QString, colunas);
    QFETCH(QStringList, entradas);
    QFETCH(double, qtd);
    QFETCH(double, custo);
    QFETCH(double, valor);
    const int art = artigo("V1", 0, colunas);
    double total = 0;
    for (const QString &e : entradas) {
        const QStringList p = e.split('|');
        // The last two arguments are the unit cost and the average cost after the entry, which is
        // the history the cost rules look up by date.
        QCOMPARE(db().movimentarStock(art, m_a1, 1, "entrada", 0, "CP", QString(), 0, 0, QString(), p[0].toDouble(),
                                      p[1].toDouble()),
                 QString());
        QVERIFY(m_bd->exec(QStringLiteral("UPDATE stock_movimentos SET criado_em = '%1' WHERE id = "
                                          "(SELECT MAX(id) FROM stock_movimentos)").arg(p[2])));
        total += 1;
    }
    // Bring the stock at the reference date to qtd with an adjustment before it.
    const double antes = entradas.isEmpty() ? 0.0 : 2.0;
    mov(art, m_a1, qtd - antes, "ajuste", "2026-06-01 10:00:00");
    const QVariantMap r = calcular({{"versao", "2_01"}, {"custo", regra}});
    QVERIFY(r.value("valorizado").toBool());
    const QVariantMap l = r.value("linhas").toList().value(0).toMap();
    QCOMPARE(l.value("qtd").toDouble(), qtd);
    QCOMPARE(l.value("custo").toDouble(), custo);
    QCOMPARE(l.value("valor").toDouble(), valor);
    const QVariantMap resumo = r.value("resumo").toMap();
    QCOMPARE(resumo.value("valor").toDouble(), valor);
    // With a single article, the first category's total has to equal both the line and the grand
    // total.
    QCOMPARE(resumo.value("por_cat").toList().value(0).toMap().value("valor").toDouble(), valor);
    QCOMPARE(r.value("avisos").toStringList().contains(t("invat.aviso_sem_custo", {{"n", 1}})), custo <= 0);
    // Only the exact text "2_01" turns valuing on: a similar one, one with a trailing space and an
    // empty one all give an unvalued result.
    for (const QString &v : {QStringLiteral("2_1"), QStringLiteral("2_01 "), QString()})
        QVERIFY(!calcular({{"versao", v}}).value("valorizado").toBool());
}

// One fixture, every format: a B article, a description with ";" and a quote,
// quantities 2.5, 3 and 1.2346, a value of 12.50.
void TstInventarioAnual::ficheiros_data()
{
    QTest::addColumn<QString>("versao");
    QTest::addColumn<QString>("formato");
    QTest::addColumn<QString>("golden");
    QTest::addColumn<QString>("nome");
    // The downloaded name is made of the NIF, the reference date and a suffix for valued files, so
    // it differs from the golden file's name.
    QTest::newRow("XML 1_02") << "1_02" << "xml" << "inventario_102.xml" << "Inventario_999999990_20251231.xml";
    QTest::newRow("XML 2_01") << "2_01" << "xml" << "inventario_201.xml"
                              << "Inventario_999999990_20251231_valorizado.xml";
    QTest::newRow("CSV 1_02") << "1_02" << "csv" << "inventario_102.csv" << "Inventario_999999990_20251231.csv";
    QTest::newRow("CSV 2_01") << "2_01" << "csv" << "inventario_201.csv"
                              << "Inventario_999999990_20251231_valorizado.csv";
}

void TstInventarioAnual::ficheiros()
{
    QFETCH(QString, versao);
    QFETCH(QString, formato);
    QFETCH(QString, golden);
    QFETCH(QString, nome);
    // The uids are fixed because the codes in the file derive from them and the comparison is byte
    // by byte; a random one would change the output at each run.
    const int vaca = artigo("V1", 3, "designacao = 'Vaca leiteira', inv_categoria = 'B', custo_medio = 100, "
                                     "uid = 'b0000000-0000-0000-0000-000000000001'");
    // 2.5 x 5 gives the value 12.50, and the semicolon and quotes in the description force the CSV
    // to quote and double them.
    const int farinha = artigo("F1", 2.5, "designacao = 'Farinha; tipo \"55\"', unidades = 'kg', custo_medio = 5, "
                                          "uid = 'f0000000-0000-0000-0000-000000000002'");
    const int acucar = artigo("A1", 1.2346, "designacao = 'Açúcar', uid = NULL, custo_medio = 0.8");
    QVERIFY(vaca && farinha && acucar);
    QVERIFY(m_bd->exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade) VALUES "
                       "('f0000000-0000-0000-0000-000000000002', '5601234567890', 1)"));

    const QVariantMap r = db().inventarioAnualGerarFicheiro(
        {{"data_ref", "2025-12-31"}, {"versao", versao}, {"formato", formato}, {"custo", "medio"}});
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(r.value("nome").toString(), nome);
    const QByteArray dados = r.value("dados").toByteArray();
    const QByteArray esperado = lerFicheiro(pastaGolden() + golden);
    // Without this check a missing golden file would read as empty, and an empty result would then
    // match it.
    QVERIFY(!esperado.isEmpty());
    QCOMPARE(dados, esperado);

    QTemporaryDir dir;
    const QString caminho = dir.filePath(nome);
    QString erro;
    QVERIFY(gravarFicheiroUtilizador(caminho, dados, erro));
    QString saida;
    // Python ends with an error if a byte has no character in cp1252, so an exit code of 0 shows
    // that the file can be read in that encoding.
    QCOMPARE(python("import sys; open(sys.argv[1], 'rb').read().decode('cp1252')", {caminho}, &saida), 0);
    if (formato == "csv") {
        // Python's own reader takes the quoting apart again: the fourth row's third column must be
        // the flour's description as it was typed. newline='' leaves the line ends to the reader,
        // and the last check wants the file to end in CR LF.
        const char *script = "import csv, sys\n"
                             "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='cp1252'), delimiter=';'))\n"
                             "print(rows[3][2]); print(len(rows[0]))\n"
                             "assert open(sys.argv[1], 'rb').read().endswith(b'\\r\\n')\n";
        QCOMPARE(python(QString::fromLatin1(script), {caminho}, &saida), 0);
        // The valued version has one more column, 7 instead of 6. Each print adds the line end
        // seen here.
        QCOMPARE(saida, QStringLiteral("Farinha; tipo \"55\"\n%1\n").arg(versao == "2_01" ? 7 : 6));
        return;
    }
    // The XML against a schema written from the file's element list.
    const QString xsd = pastaGolden() + "StockFile_" + versao + ".xsd";
    QString validador;
    // xmlschema is tried first, by importing it, and xmllint second; validador stays empty when
    // neither is there.
    if (python("import xmlschema", {}) == 0) {
        QCOMPARE(python("import sys, xmlschema; xmlschema.XMLSchema(sys.argv[1]).validate(sys.argv[2])", {xsd, caminho},
                        &saida),
                 0);
        validador = "xmlschema";
    } else if (!QStandardPaths::findExecutable("xmllint").isEmpty()) {
        QProcess p;
        p.start("xmllint", {"--noout", "--schema", xsd, caminho});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        validador = "xmllint";
    }
    // A skip here leaves out the schema check alone: the comparison with the golden file has
    // already passed.
    if (validador.isEmpty())
        QSKIP("neither python3-xmlschema nor xmllint is installed");
}

void TstInventarioAnual::semExistencias()
{
    // The unreadable date is replaced by 31 December of the given year. A declaration of no stock
    // comes as XML even though CSV was asked for.
    const QVariantMap r = db().inventarioAnualGerarFicheiro(
        {{"sem_existencias", true}, {"data_ref", "x"}, {"ano", 2025}, {"formato", "csv"}, {"versao", "1_02"}});
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(r.value("nome").toString(), QStringLiteral("Inventario_999999990_20251231.xml"));
    QCOMPARE(r.value("dados").toByteArray(), lerFicheiro(pastaGolden() + "sem_existencias.xml"));
    QVERIFY(r.value("linhas").toList().isEmpty());
    QVERIFY(r.value("avisos").toStringList().isEmpty());

    // Without a NIF the file is still made, with SEMNIF in its name. The date is valid here, so it
    // decides and the year 1999 is ignored.
    QVERIFY(db().configSet("loja_nif", ""));
    QCOMPARE(db().inventarioAnualGerarFicheiro({{"sem_existencias", true}, {"data_ref", "2025-12-31"}, {"ano", 1999}})
                 .value("nome").toString(),
             QStringLiteral("Inventario_SEMNIF_20251231.xml"));
    // No date and no year: refused rather than a file for year 0.
    QCOMPARE(db().inventarioAnualGerarFicheiro({{"sem_existencias", true}, {"data_ref", "31/12/2025"}}),
             (QVariantMap{{"ok", false}, {"erro", t("invat.erro_data")}}));
    // Stock is needed for a file with stock.
    const QVariantMap vazio = db().inventarioAnualGerarFicheiro({{"data_ref", "2025-12-31"}});
    // The refusal still hands over the warnings, which can explain why no line was left.
    QCOMPARE(vazio.value("ok").toBool(), false);
    QCOMPARE(vazio.value("erro").toString(), t("invat.sem_linhas"));
    QVERIFY(vazio.contains("avisos"));
}

void TstInventarioAnual::exportar()
{
    artigo("X1", 2);
    QTemporaryDir casa;
    // HOME is kept because the tests share one process; otherwise the next one would be left with
    // a deleted folder.
    const QByteArray casaAntes = qgetenv("HOME");
    qputenv("HOME", casa.path().toUtf8());
    qputenv("XDG_DOWNLOAD_DIR", (casa.path() + "/Transferencias").toUtf8());
    // The guard also runs when a failed check leaves the function early. It is declared after
    // casa, so HOME is put back before that folder is deleted.
    const auto repor = qScopeGuard([&] {
        qputenv("HOME", casaAntes);
        qunsetenv("XDG_DOWNLOAD_DIR");
    });
    const QString transferencias = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Checked before anything is written, so the removals below can't reach the user's real
    // downloads folder.
    QVERIFY(transferencias.startsWith(casa.path()));
    const QVariantMap opcoes{{"data_ref", "2025-12-31"}, {"formato", "csv"}};

    const QVariantMap r = db().inventarioAnualExportarQml(opcoes);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(r.value("caminho").toString(), transferencias + "/Inventario_999999990_20251231.csv");
    // The saved result carries the path instead of the contents: neither the bytes nor the lines
    // travel with it.
    QVERIFY(!r.contains("dados"));
    QVERIFY(!r.contains("linhas"));
    QCOMPARE(lerFicheiro(r.value("caminho").toString()), db().inventarioAnualGerarFicheiro(opcoes).value("dados"));
    // The file must not be readable by the group or by others.
    QCOMPARE(QFile::permissions(r.value("caminho").toString()) & (QFile::ReadGroup | QFile::ReadOther), 0);

    // The downloads folder cannot hold it: the app data folder does.
    QVERIFY(QFile::remove(r.value("caminho").toString()));
    // rmdir succeeds only on an empty folder, which also shows that the export left nothing else
    // there. The plain file then put at that path keeps the folder from being created again.
    QVERIFY(QDir().rmdir(transferencias));
    QFile bloqueio(transferencias);
    QVERIFY(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    const QVariantMap recurso = db().inventarioAnualExportarQml(opcoes);
    QVERIFY2(recurso.value("ok").toBool(), qPrintable(recurso.value("erro").toString()));
    QVERIFY(recurso.value("caminho").toString().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));

    // Neither: refused with the first error, the lines kept.
    QFile::remove(recurso.value("caminho").toString());
    const QString dados = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The same obstacle is put at the second place, the app data folder, so that neither
    // destination can be used.
    QDir(dados).removeRecursively();
    QFile bloqueio2(dados);
    QVERIFY(bloqueio2.open(QIODevice::WriteOnly));
    bloqueio2.close();
    const QVariantMap falha = db().inventarioAnualExportarQml(opcoes);
    // Removed before the checks, since one that fails would return and leave a file where other
    // tests need a folder.
    QFile::remove(dados);
    QCOMPARE(falha.value("ok").toBool(), false);
    // Unlike a success, a failure keeps the lines and gives no path, so the calculated result
    // isn't lost with the file.
    QVERIFY(falha.value("erro").toString().startsWith("Não foi possível gravar o ficheiro: "));
    QVERIFY(falha.contains("linhas"));
    QVERIFY(!falha.contains("caminho"));
}

// Runs the slots under a QCoreApplication, without a display. The .moc include after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstInventarioAnual)
#include "tst_inventarioanual.moc"
