#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "export/ConsultaSaft.h"
#include "export/FonteSaft.h"
#include "export/TaxaLinhaSaft.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

// The export's reads: its own connection on the shop file gives every value as
// the shop connection's QSqlQuery does, and leaves the file locked again.
class TstConsultaSaft : public QObject {
    Q_OBJECT
private slots:
    void valores_data();
    void valores();
    void ligarDeNovo();
    void semFicheiroLeLigacaoDaLoja();
    void bloqueioDevolvido();
    void taxaLinhaComoSql();
};

void TstConsultaSaft::valores_data()
{
    QTest::addColumn<QString>("expressao");
    QTest::newRow("inteiro") << "42";
    QTest::newRow("negativo") << "-7";
    QTest::newRow("inteiro grande") << "9007199254740993";
    QTest::newRow("real meio") << "2.5";
    QTest::newRow("real") << "2.7";
    QTest::newRow("real negativo") << "-2.5";
    QTest::newRow("soma inexata") << "0.1 + 0.2";
    QTest::newRow("real enorme") << "1e20";
    QTest::newRow("real pequeno") << "1e-7";
    QTest::newRow("real inteiro") << "CAST(3 AS REAL)";
    QTest::newRow("texto numerico") << "'12.5'";
    QTest::newRow("texto inteiro") << "' 7 '";
    QTest::newRow("texto misto") << "'12abc'";
    QTest::newRow("texto vazio") << "''";
    QTest::newRow("acentos") << "'Açúcar € 1/2'";
    QTest::newRow("nulo") << "NULL";
    QTest::newRow("blob") << "X'41C3A742'";
    QTest::newRow("blob vazio") << "X''";
}

void TstConsultaSaft::valores()
{
    QFETCH(QString, expressao);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec(QStringLiteral("CREATE TABLE valores (v)")));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO valores (v) VALUES (%1)").arg(expressao)));
    const QString sql = QStringLiteral("SELECT v FROM valores");
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec(sql) && q.next());
    const QVariant esperado = q.value(0);
    q.finish();

    FonteSaft fonte(t.db().ligacao());
    fonte.abrir();
    QVERIFY(fonte.propria());
    ConsultaSaft c;
    QVERIFY2(c.preparar(fonte, sql) && c.executar(), qPrintable(c.erro()));
    QVERIFY(c.proxima());
    QCOMPARE(c.texto(0), esperado.toString());
    QCOMPARE(c.inteiro(0), esperado.toLongLong());
    QCOMPARE(c.inteiro32(0), esperado.toInt());
    QCOMPARE(c.real(0), esperado.toDouble());
    QCOMPARE(c.nulo(0), esperado.isNull());
    QCOMPARE(c.bytes(0), esperado.toByteArray());
    // The stored bytes of texts (and of null), without a string.
    const char *dados = nullptr;
    int n = -1;
    const bool ehTexto = esperado.isNull() || esperado.typeId() == QMetaType::QString;
    QCOMPARE(c.utf8(0, dados, n), ehTexto);
    if (ehTexto)
        QCOMPARE(QByteArray(dados, n), esperado.toString().toUtf8());
    QCOMPARE(c.eInteiro(0), !esperado.isNull() && esperado.typeId() == QMetaType::LongLong);
    QVERIFY(!c.proxima());
    // Run again with the same statement: the same single row.
    QVERIFY(c.executar() && c.proxima());
    QCOMPARE(c.texto(0), esperado.toString());
    QVERIFY(!c.proxima());
}

// One statement run for one value after another, as the export looks up each
// document's receipt lines and source document.
void TstConsultaSaft::ligarDeNovo()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec(QStringLiteral("CREATE TABLE valores (id INTEGER, nome TEXT)")));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO valores VALUES (1, 'um'), (2, 'dois'), (2, 'outro dois'), (3, 'três')")));
    FonteSaft fonte(t.db().ligacao());
    fonte.abrir();
    QVERIFY(fonte.propria());
    ConsultaSaft c;
    QVERIFY(c.preparar(fonte, "SELECT nome FROM valores WHERE id = ? ORDER BY rowid"));
    const auto ler = [&](qint64 id, bool ate_ao_fim) {
        QStringList nomes;
        c.ligar(0, id);
        if (!c.executar())
            return QStringList({c.erro()});
        while (c.proxima()) {
            nomes << c.texto(0);
            if (!ate_ao_fim)
                break;
        }
        return nomes;
    };
    QCOMPARE(ler(2, true), QStringList({"dois", "outro dois"}));
    QCOMPARE(ler(3, true), QStringList({"três"}));
    // Left after its first row, then run for another value.
    QCOMPARE(ler(2, false), QStringList({"dois"}));
    QCOMPARE(ler(1, true), QStringList({"um"}));
    c.terminar();
    c.ligar(0, QStringLiteral("3"));
    QVERIFY(c.executar() && c.proxima());
    QCOMPARE(c.texto(0), QStringLiteral("três"));
}

// An in-memory database has no file to open: the shop connection is read,
// with the values bound as placeholders.
void TstConsultaSaft::semFicheiroLeLigacaoDaLoja()
{
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("memoria"));
    bd.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(bd.open());
    {
        QSqlQuery q(bd);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (id INTEGER, nome TEXT)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES (1, 'um'), (2, 'dois'), (3, 'três')")));
        FonteSaft fonte(bd);
        CapturaLog log;
        fonte.abrir();
        QVERIFY(!fonte.propria());
        QVERIFY(log.contem(QStringLiteral("SAF-T lido pela ligação da loja")));
        ConsultaSaft c;
        QVERIFY(c.preparar(fonte, "SELECT id, nome FROM t WHERE id >= ? AND nome <> ? ORDER BY id"));
        c.ligar(0, qint64(2));
        c.ligar(1, QStringLiteral("x"));
        QVERIFY2(c.executar(), qPrintable(c.erro()));
        QStringList nomes;
        while (c.proxima())
            nomes << QString::number(c.inteiro(0)) + c.texto(1);
        QCOMPARE(nomes, QStringList({"2dois", "3três"}));
        // A failing statement says why.
        QVERIFY(!c.preparar(fonte, "SELECT nada FROM tabela_que_nao_existe") || !c.executar());
        QVERIFY2(c.erro().contains(QStringLiteral("tabela_que_nao_existe")), qPrintable(c.erro()));
    }
    bd.close();
    bd = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("memoria"));
}

// While the export reads, the shop writes and another connection may read the
// file; after it, the shop connection holds the file alone again.
void TstConsultaSaft::bloqueioDevolvido()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec(QStringLiteral("CREATE TABLE valores (v)")));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO valores (v) VALUES (1)")));
    const auto lerDeFora = [&] {
        QSqlDatabase outra = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outra"));
        outra.setDatabaseName(t.caminho());
        outra.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
        bool lida = false;
        if (outra.open()) {
            QSqlQuery q(outra);
            lida = q.exec(QStringLiteral("SELECT COUNT(*) FROM valores")) && q.next();
        }
        outra.close();
        outra = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("outra"));
        return lida;
    };
    QVERIFY(!lerDeFora());
    {
        FonteSaft fonte(t.db().ligacao());
        fonte.abrir();
        QVERIFY(fonte.propria());
        QVERIFY(lerDeFora());
        ConsultaSaft c;
        QVERIFY(c.preparar(fonte, "SELECT COUNT(*) FROM valores") && c.executar() && c.proxima());
        QCOMPARE(c.inteiro(0), 1);
        // The shop goes on writing; the export keeps the rows it started with.
        QVERIFY(t.exec(QStringLiteral("INSERT INTO valores (v) VALUES (2)")));
        QVERIFY(c.executar() && c.proxima());
        QCOMPARE(c.inteiro(0), 1);
    }
    QVERIFY(!lerDeFora());
    QVERIFY(t.exec(QStringLiteral("INSERT INTO valores (v) VALUES (3)")));
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM valores")).toInt(), 3);
}


// A line's rate computed from its stored value agrees with the SQL
// expression over every value a line may hold; texts and values out of the
// exact range are left to SQL.
void TstConsultaSaft::taxaLinhaComoSql()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec(QStringLiteral("CREATE TABLE l (iva DECIMAL(5,2))")));
    const QStringList ivas = {"NULL", "0", "23", "13", "6", "22.5", "12.345", "99.995", "0.005", "0.015", "-100",
                              "-23", "1e-9", "123456789.125", "5e15", "1e300", "'23'", "'abc'"};
    for (const QString &i : ivas)
        QVERIFY(t.exec(QStringLiteral("INSERT INTO l VALUES (%1)").arg(i)));

    FonteSaft fonte(t.db().ligacao());
    fonte.abrir();
    QVERIFY(fonte.propria());
    ConsultaSaft q;
    QVERIFY(q.preparar(fonte, "SELECT l.iva, " SAFT_TAXA_CENTESIMAS " FROM l") && q.executar());
    int linhas = 0, calculadas = 0;
    while (q.proxima()) {
        ++linhas;
        const NumeroSaft iva = q.numero(0);
        const bool paraSql = iva.tipo == NumeroSaft::Outro
                             || (iva.tipo == NumeroSaft::Inteiro
                                 && (iva.inteiro > (qint64(1) << 50) || iva.inteiro < -(qint64(1) << 50)));
        qint64 taxa = -1;
        const bool ok = saftTaxaCentesimas(iva, taxa);
        const QString linha = QStringLiteral("iva %1").arg(q.texto(0));
        QVERIFY2(ok == !paraSql, qPrintable(linha));
        if (!ok)
            continue;
        ++calculadas;
        QVERIFY2(taxa == q.inteiro(1), qPrintable(linha + QStringLiteral(": taxa %1 / %2").arg(taxa).arg(q.inteiro(1))));
    }
    QCOMPARE(linhas, int(ivas.size()));
    QVERIFY(calculadas > linhas / 2);
}

QTEST_MAIN(TstConsultaSaft)
#include "tst_consultasaft.moc"
