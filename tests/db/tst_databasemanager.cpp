/*
 * Exercises DatabaseManager and its SQL helpers on real SQLite files: opening and provisioning,
 * refusal of foreign or busy files, error reporting, file permissions, the script runner and
 * document numbering. Tests of the open itself make a temporary directory and call ligarSqlite on
 * a path in it, while the others start from a ready BdTeste database. Where a second open matters,
 * an inner scope destroys the first manager before the next one takes the file. A slot with a
 * _data partner runs once for each row, with its setup made afresh.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "db/LeituraPropria.h"
#include "db/PartilhaLoja.h"
#include "db/Migracoes.h"
#include "db/DbDialeto.h"
#include "db/DbSchema.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

class TstDatabaseManager : public QObject {
    Q_OBJECT
private slots:
    void novaBaseFicaConfigurada();
    void segundaAberturaNaoMigra();
    void novaBasePartilhaOFicheiro();
    void setupConcluido_data();
    void setupConcluido();
    void aberturaDuplaUmaLigacao();
    void aberturaFalhadaGuardaErro();
    void executarSqlGuardaUltimoErro();
    void fragmentos_data();
    void fragmentos();
    void upsertStockSoma();
    void scriptRunner_data();
    void scriptRunner();
    void scriptRunnerErroCortaSql();
    void permissoesDoFicheiro();
    void proximoNumeroDoc_data();
    void proximoNumeroDoc();
    void ficheiroRecusado_data();
    void ficheiroRecusado();
    void arranqueInterrompidoRefeito();
};

void TstDatabaseManager::novaBaseFicaConfigurada()
{
    BdTeste t;
    QVERIFY(t.valido());
    QCOMPARE(t.valor("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    QCOMPARE(t.valor("PRAGMA locking_mode").toString(), QStringLiteral("exclusive"));
    // Its busy time (5000 ms) is its own busy handler's: db_tst_escritapropria.
    QCOMPARE(t.valor("PRAGMA foreign_keys").toInt(), 0);
    // A new database has a recorded entry for each migration, so a later open finds none left to
    // run.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM schema_migrations").toInt(), int(MIGRACOES_N));
    // A new database waits for the first-run wizard.
    QCOMPARE(t.valor("SELECT valor FROM config WHERE chave='setup_concluido'").toString(), QStringLiteral("0"));
}

void TstDatabaseManager::segundaAberturaNaoMigra()
{
    // Declared before the managers, so it is destroyed after them and the files are closed by the
    // time the directory is deleted.
    QTemporaryDir dir;
    const QString caminho = dir.path() + "/loja.sqlite";
    {
        DatabaseManager db;
        QVERIFY(db.ligarSqlite(caminho));
    }
    // Starts after the first manager is gone, so the log holds what the second open says and not
    // the migrations of the first.
    CapturaLog log;
    DatabaseManager db;
    QVERIFY(db.ligarSqlite(caminho));
    for (const QString &m : log.mensagens())
        QVERIFY2(!m.contains("migration"), qPrintable(m));
}

// A file made by this start, as the first-run wizard makes it, lends itself
// to a reader of its own on another thread (work off the window's thread),
// not only after the next start.
void TstDatabaseManager::novaBasePartilhaOFicheiro()
{
    QTemporaryDir dir;
    const QString caminho = dir.path() + "/loja.sqlite";
    DatabaseManager db;
    QVERIFY(db.ligarSqlite(caminho));
    QSqlQuery q(db.ligacao());
    QVERIFY(q.exec("INSERT INTO familias (nome) VALUES ('Bebidas')"));
    // Stays in scope to the end of the test, so it outlives the reader thread that depends on the
    // sharing.
    const PartilhaLoja partilha(db.ligacao());
    QVERIFY(partilha.partilhada());
    // Stays at -1 if the count cannot be read, which tells a failed query from an empty table.
    int familias = -1;
    QString erro;
    // The reader is built inside the thread because a Qt SQL connection may be used only from the
    // thread that created it. The lambda writes erro and familias by reference; this thread reads
    // them only after wait() has returned, so they need no lock.
    std::unique_ptr<QThread> fio(QThread::create([&] {
        LeituraPropria leitura(caminho);
        if (!leitura.abrir()) {
            erro = leitura.erro();
            return;
        }
        QSqlQuery l(leitura.bd());
        if (l.exec("SELECT COUNT(*) FROM familias") && l.next())
            familias = l.value(0).toInt();
    }));
    fio->start();
    QVERIFY(fio->wait(30000));
    // Checked before the count, so a reader that could not open reports its own reason instead of
    // a bare -1.
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
    QCOMPARE(familias, 1);
}

void TstDatabaseManager::setupConcluido_data()
{
    QTest::addColumn<QString>("antes");
    QTest::addColumn<QString>("depois");
    // A database of an older version, made before the key was written.
    QTest::newRow("base antiga sem linha") << QString() << QStringLiteral("1");
    QTest::newRow("zero fica") << QStringLiteral("0") << QStringLiteral("0");
    QTest::newRow("um fica") << QStringLiteral("1") << QStringLiteral("1");
}

void TstDatabaseManager::setupConcluido()
{
    QFETCH(QString, antes);
    QFETCH(QString, depois);
    QTemporaryDir dir;
    const QString caminho = dir.path() + "/loja.sqlite";
    {
        DatabaseManager db;
        QVERIFY(db.ligarSqlite(caminho));
        // A null text stands for the missing row, so the key that the first open wrote is deleted
        // again. The next open must then take the shop as already set up and write 1, while a
        // stored 0 or 1 is left alone.
        if (antes.isNull())
            QVERIFY(QSqlQuery(db.ligacao()).exec("DELETE FROM config WHERE chave = 'setup_concluido'"));
        else
            QVERIFY(db.configSet("setup_concluido", antes));
    }
    DatabaseManager db;
    QVERIFY(db.ligarSqlite(caminho));
    // The default "x" matches no expected value, so a row still missing after the open fails the
    // test.
    QCOMPARE(db.configStr("setup_concluido", "x"), depois);
}

void TstDatabaseManager::aberturaDuplaUmaLigacao()
{
    BdTeste t;
    QVERIFY(t.valido());
    // Opening the same path again on an open manager must succeed and leave one registered
    // connection, still open and still able to read the shop's settings.
    QVERIFY(t.db().ligarSqlite(t.caminho()));
    QCOMPARE(QSqlDatabase::connectionNames().count(QStringLiteral("pos_connection")), 1);
    QVERIFY(t.db().ligacao().isOpen());
    QCOMPARE(t.db().configStr("loja_pais"), QStringLiteral("Portugal"));
}

void TstDatabaseManager::aberturaFalhadaGuardaErro()
{
    QTemporaryDir dir;
    DatabaseManager db;
    CapturaLog log;
    // SQLite can create a missing file but not missing directories, so this path cannot be opened.
    QVERIFY(!db.ligarSqlite(dir.path() + "/nao/existe/loja.sqlite"));
    QVERIFY(!db.ultimoErro().isEmpty());
    QVERIFY(log.contem("DB: Erro ao ligar (SQLite):"));
}

void TstDatabaseManager::executarSqlGuardaUltimoErro()
{
    BdTeste t;
    QSqlQuery q(t.db().ligacao());
    CapturaLog log;
    QVERIFY(!t.db().executarSql(q, "SELECT * FROM tabela_que_nao_existe"));
    const QString erro = t.db().ultimoErro();
    QVERIFY(erro.contains("tabela_que_nao_existe"));
    QVERIFY(log.contem("DB Query erro:"));
    // A query that succeeds does not clear the error: ultimoErro keeps the last failure, so
    // callers must go by the returned bool and not by an empty text.
    QVERIFY(t.db().executarSql(q, "SELECT 1"));
    QCOMPARE(t.db().ultimoErro(), erro);

    t.db().fechar();
    QVERIFY(!t.db().executarSql(q, "SELECT 1"));
    QVERIFY(!t.db().ultimoErro().isEmpty());
}

void TstDatabaseManager::fragmentos_data()
{
    QTest::addColumn<QString>("obtido");
    QTest::addColumn<QString>("esperado");
    // A default handle has no driver, and db_ehSqlite answers false for it (see upsertStockSoma),
    // yet the fragments expected below are the SQLite ones.
    const QSqlDatabase db;
    QTest::newRow("hoje") << db_sqlHoje(db) << "date('now','localtime')";
    QTest::newRow("ontem") << db_sqlOntem(db) << "date('now','localtime','-1 day')";
    QTest::newRow("agora") << db_sqlAgora(db) << "datetime('now','localtime')";
    QTest::newRow("hora") << db_sqlHoraAtual(db) << "time('now','localtime')";
    QTest::newRow("anomes") << db_sqlAnoMes(db, "d.d_doc") << "strftime('%Y-%m', d.d_doc)";
    QTest::newRow("anomes atual") << db_sqlAnoMesAtual(db) << "strftime('%Y-%m','now','localtime')";
    // SQLite has no FOR UPDATE clause, so the fragment is empty and can be appended to a SELECT
    // without effect.
    QTest::newRow("for update") << db_sqlForUpdate(db) << "";
    QTest::newRow("insert ignore") << db_sqlInsertIgnore(db) << "INSERT OR IGNORE";
    QTest::newRow("datahora") << db_sqlDataHora(db, "d_doc", "h_doc") << "(d_doc || ' ' || h_doc)";
    QTest::newRow("upsert stock") << db_sqlUpsertStock(db)
                                  << "INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES (?, ?, ?) "
                                     "ON CONFLICT(artigo_id, armazem_id) DO UPDATE SET stock = stock + excluded.stock";
}

void TstDatabaseManager::fragmentos()
{
    QFETCH(QString, obtido);
    QFETCH(QString, esperado);
    QCOMPARE(obtido, esperado);
}

void TstDatabaseManager::upsertStockSoma()
{
    BdTeste t;
    QVERIFY(db_ehSqlite(t.db().ligacao()));
    QVERIFY(!db_ehSqlite(QSqlDatabase()));
    // The binding order follows the column list of the fragment: article, warehouse, quantity. The
    // quantity is a movement to add, not the new level.
    const auto mover = [&](int artigo, int armazem, double qtd) {
        QSqlQuery q(t.db().ligacao());
        q.prepare(db_sqlUpsertStock(t.db().ligacao()));
        q.addBindValue(artigo);
        q.addBindValue(armazem);
        q.addBindValue(qtd);
        return q.exec();
    };
    QVERIFY(mover(7, 1, 5));
    QVERIFY(mover(7, 1, -2.5));
    QVERIFY(mover(7, 2, 1));
    // The first call inserts 5 and the second hits the same article and warehouse pair, so 5 +
    // (-2.5) leaves 2.5. Warehouse 2 is another pair and gets its own row, which makes two rows
    // for article 7.
    QCOMPARE(t.valor("SELECT stock FROM stock_armazem WHERE artigo_id=7 AND armazem_id=1").toDouble(), 2.5);
    QCOMPARE(t.valor("SELECT COUNT(*) FROM stock_armazem WHERE artigo_id=7").toInt(), 2);
}

void TstDatabaseManager::scriptRunner_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ok");
    // Rows in t after the run, also when the script fails.
    QTest::addColumn<int>("linhas");
    QTest::newRow("vazio") << "" << true << 0;
    QTest::newRow("so comentarios e brancos") << "-- nada\n\n   \n;;\n" << true << 0;
    QTest::newRow("dois comandos") << "INSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);" << true << 2;
    QTest::newRow("comentario no fim da linha") << "INSERT INTO t VALUES (1); -- um\nINSERT INTO t VALUES (2)" << true
                                               << 2;
    QTest::newRow("comando em varias linhas") << "INSERT INTO\n  t\nVALUES\n (3);" << true << 1;
    // The script is cut at each semicolon, even one inside quotes. The first piece here ends in an
    // open quote and fails, so no row goes in; scripts for this runner must keep semicolons out of
    // their texts.
    QTest::newRow("ponto e virgula em texto parte") << "INSERT INTO t VALUES (1), (';');" << false << 0;
    // The run stops at the first failing command and does not undo the earlier ones: the 1 stays,
    // the missing table x fails, and the 2 is not reached.
    QTest::newRow("erro para a meio") << "INSERT INTO t VALUES (1); INSERT INTO x VALUES (1); INSERT INTO t VALUES (2);"
                                      << false << 1;
}

void TstDatabaseManager::scriptRunner()
{
    QFETCH(QString, script);
    QFETCH(bool, ok);
    QFETCH(int, linhas);
    BdTeste t;
    QVERIFY(t.exec("CREATE TABLE t (v TEXT)"));
    // Preset so that a successful run can be seen to leave the caller's text untouched.
    QString erro = QStringLiteral("intacto");
    QCOMPARE(db_executarScript(t.db().ligacao(), script, erro), ok);
    if (ok)
        QCOMPARE(erro, QStringLiteral("intacto"));
    else
        QVERIFY(erro.contains(" — SQL: "));
    QCOMPARE(t.valor("SELECT COUNT(*) FROM t").toInt(), linhas);
}

void TstDatabaseManager::scriptRunnerErroCortaSql()
{
    BdTeste t;
    // 31 characters before the run of x, 200 of them and 2 to close make 233, well over the 120
    // that the message keeps.
    const QString longo = QStringLiteral("INSERT INTO falta (a) VALUES ('") + QString(200, 'x') + "')";
    QString erro;
    QVERIFY(!db_executarScript(t.db().ligacao(), longo, erro));
    // The separator is 8 characters long, so this takes what follows it to the end of the message.
    const QString sql = erro.mid(erro.indexOf(" — SQL: ") + 8);
    QCOMPARE(sql, longo.left(120));
}

void TstDatabaseManager::permissoesDoFicheiro()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX permissions");
#endif
    QTemporaryDir dir;
    const QString caminho = dir.path() + "/loja.sqlite";
    DatabaseManager db;
    db.protegerFicheiroBd(); // no path yet: nothing happens
    QVERIFY(db.ligarSqlite(caminho));
    // True when neither the group nor others may read or write the file. Execute bits are not
    // looked at.
    const auto semOutros = [](const QString &f) {
        const auto p = QFile::permissions(f);
        return !(p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
    };
    QVERIFY(QFile::permissions(caminho) & QFile::WriteOwner);
    QVERIFY(semOutros(caminho));
    // The -wal file holds recent shop data as well, so it needs the same limits. It is checked
    // while the connection is open, because SQLite normally deletes it when the last connection
    // closes.
    QVERIFY(semOutros(caminho + "-wal"));
    // The order matters: with the connection closed, the same call also takes the write permission
    // from the owner, whereas the open database above had to stay writable.
    db.fechar();
    db.protegerFicheiroBd();
    QVERIFY(!(QFile::permissions(caminho) & QFile::WriteOwner));
    QVERIFY(QFile::permissions(caminho) & QFile::ReadOwner);
    QVERIFY(semOutros(caminho));
    // A read-only file left by the last exit opens for writing again.
    QVERIFY(db.ligarSqlite(caminho));
    QVERIFY(db.configSet("teste", "1"));
}

void TstDatabaseManager::proximoNumeroDoc_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<int>("esperado");
    // The number is the highest one for the type, series and station, plus one. Station 2 has FS A
    // 1 and 2, so the next is 3; the 9 of station 1 would have given 10 if it counted.
    QTest::newRow("FS com 2 emitidos") << "FS" << "A" << 3;
    QTest::newRow("FR outra serie") << "FR" << "B" << 8;
    QTest::newRow("FT vazio") << "FT" << "A" << 1;
    // The type is matched without regard to case: nc finds the NC numbered 1 and gives 2.
    QTest::newRow("NC minusculas") << "nc" << "A" << 2;
    QTest::newRow("CM") << "CM" << "A" << 5;
    QTest::newRow("RG") << "RG" << "R" << 10;
    QTest::newRow("GT") << "GT" << "G" << 4;
    // GT and GA can share a series, but each type counts alone: the GT numbered 3 gives 4 for GT
    // and leaves GA at 1.
    QTest::newRow("GA separado de GT") << "GA" << "G" << 1;
    QTest::newRow("tipo desconhecido") << "ZZ" << "A" << 1;
}

void TstDatabaseManager::proximoNumeroDoc()
{
    QFETCH(QString, tipo);
    QFETCH(QString, serie);
    QFETCH(int, esperado);
    BdTeste t;
    // Makes this database station 2, the posto whose rows count below.
    QVERIFY(t.db().configSet("sync_posto", "2"));
    const char *docs = "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, doc_serie, doc_type) VALUES ";
    QVERIFY(t.exec(QString(docs) + "(1, 2, 1, '2026-01-01', '10:00:00', 'A', 'FS')"));
    QVERIFY(t.exec(QString(docs) + "(1, 2, 2, '2026-01-01', '10:00:00', 'A', 'FS')"));
    QVERIFY(t.exec(QString(docs) + "(1, 1, 9, '2026-01-01', '10:00:00', 'A', 'FS')")); // other station
    QVERIFY(t.exec(QString(docs) + "(2, 2, 7, '2026-01-01', '10:00:00', 'B', 'FR')"));
    QVERIFY(t.exec(QString(docs) + "(4, 2, 1, '2026-01-01', '10:00:00', 'A', 'NC')"));
    // CM, RG and GT are kept in tables of their own, so the numbering has to pick the table from
    // the type before it looks for the highest number.
    QVERIFY(t.exec("INSERT INTO consultas (tipo_doc, posto, numero, doc_serie, doc_type, d_doc, h_doc) "
                   "VALUES (10, 2, 4, 'A', 'CM', '2026-01-01', '10:00:00')"));
    QVERIFY(t.exec("INSERT INTO recibos (tipo_doc, posto, numero, doc_serie, doc_type, d_doc, h_doc) "
                   "VALUES (11, 2, 9, 'R', 'RG', '2026-01-01', '10:00:00')"));
    QVERIFY(t.exec("INSERT INTO guias (uid, tipo_doc, posto, numero, doc_serie, doc_type, d_doc, h_doc, inicio_transporte) "
                   "VALUES ('u1', 6, 2, 3, 'G', 'GT', '2026-01-01', '10:00:00', '2026-01-01 10:00:00')"));
    QCOMPARE(t.db().proximoNumeroDoc(tipo, serie), esperado);
}

// Files that must never be provisioned over or written: the open says why
// at once and leaves them byte for byte as they were.
void TstDatabaseManager::ficheiroRecusado_data()
{
    // caso picks how ficheiroRecusado prepares the file, and texto is a part of the reason that
    // the refused open must give.
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("texto");
    QTest::newRow("outro programa") << "outro" << "outro programa";
    QTest::newRow("tabelas da loja com dados, sem config") << "semconfig" << "outro programa";
    QTest::newRow("outro utilizador") << "dono" << "outro utilizador";
    QTest::newRow("em uso por outro processo") << "emuso" << "a ser usada por outro programa";
    QTest::newRow("texto") << "texto" << "não é uma base de dados legível";
    QTest::newRow("ligacao simbolica") << "ligacao" << "ligação simbólica";
}

void TstDatabaseManager::ficheiroRecusado()
{
    QFETCH(QString, caso);
    QFETCH(QString, texto);
    QTemporaryDir dir;
    const QString loja = dir.path() + "/loja.sqlite";
    // The link points to a good shop file, so what is refused is the link itself and not its
    // contents.
    const QString caminho = caso == "ligacao" ? dir.path() + "/ligada.sqlite" : loja;
    // Builds a file through a plain Qt connection, without the provisioning of DatabaseManager.
    // The handle is cleared before removeDatabase, since Qt warns of a connection still in use
    // while a copy of it exists; removing the name lets a later row add it again.
    const auto escrever = [](const QString &c, const QStringList &sqls) {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "tst_preparar");
        d.setDatabaseName(c);
        QVERIFY(d.open());
        for (const QString &s : sqls)
            QVERIFY2(QSqlQuery(d).exec(s), qPrintable(s));
        d.close();
        d = QSqlDatabase();
        QSqlDatabase::removeDatabase("tst_preparar");
    };
    if (caso == "outro") {
        escrever(caminho, {"CREATE TABLE faturas (id INTEGER, total REAL)", "INSERT INTO faturas VALUES (1, 9.5)"});
    } else if (caso == "semconfig") {
        escrever(caminho, {"CREATE TABLE zonas (id INTEGER, nome TEXT)", "INSERT INTO zonas VALUES (1, 'Sala')"});
    } else if (caso == "texto") {
        // 1300 bytes of plain text, without the header that a SQLite file starts with.
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("nao e sqlite\n").repeated(100));
    } else {
        {
            // The remaining cases begin with a valid shop file, closed at the end of this scope,
            // so that only the owner, the link or the lock can be the cause of the refusal.
            DatabaseManager db;
            QVERIFY(db.ligarSqlite(loja));
        }
        if (caso == "dono") {
#ifdef Q_OS_WIN
            QSKIP("POSIX owners");
#else
            // Root can open the file whoever owns it, so the refusal has to come from a check of
            // the owner and not from the file's permissions.
            if (::geteuid() != 0)
                QSKIP("changing the owner needs root");
            QCOMPARE(::chown(QFile::encodeName(caminho).constData(), 65534, 65534), 0);
#endif
        } else if (caso == "ligacao") {
            QVERIFY(QFile::link(loja, caminho));
        }
    }
    // Declared out here so that the lock is held during the attempt to open and until the cleanup
    // at the end.
    QSqlDatabase outra;
    if (caso == "emuso") {
        outra = QSqlDatabase::addDatabase("QSQLITE", "tst_outra");
        outra.setDatabaseName(caminho);
        QVERIFY(outra.open());
        // A second connection in this process plays the other program. Its transaction is left
        // open with an uncommitted row, which keeps the database locked, and it is rolled back at
        // the end.
        QSqlQuery q(outra);
        QVERIFY(q.exec("PRAGMA locking_mode = EXCLUSIVE"));
        QVERIFY(q.exec("BEGIN EXCLUSIVE"));
        QVERIFY(q.exec("INSERT INTO config (chave, valor) VALUES ('outro', '1')"));
    }
    // The snapshot is taken once the setup is complete and just before the open. For the link,
    // QFile follows it, so the bytes compared are those of the shop file.
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray antes = f.readAll();
    f.close();

    QElapsedTimer relogio;
    relogio.start();
    {
        // The manager is destroyed before the bytes are read again, so a write made while closing
        // would be caught too.
        DatabaseManager db;
        QVERIFY(!db.ligarSqlite(caminho));
        QVERIFY2(db.ultimoErro().contains(texto), qPrintable(db.ultimoErro()));
    }
    // Reported without waiting out the lock (the wait used to be 5 s).
    QVERIFY2(relogio.elapsed() < 5000, qPrintable(QString::number(relogio.elapsed())));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), antes);
    // Valid only in the busy case. The connection is closed and its handle cleared before the name
    // is removed, as Qt requires.
    if (outra.isValid()) {
        QSqlQuery(outra).exec("ROLLBACK");
        outra.close();
        outra = QSqlDatabase();
        QSqlDatabase::removeDatabase("tst_outra");
    }
}

// A first start killed by an older build left some of the shop's tables,
// empty and without `config`: the next open builds the shop from nothing.
void TstDatabaseManager::arranqueInterrompidoRefeito()
{
    QTemporaryDir dir;
    const QString caminho = dir.path() + "/loja.sqlite";
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "tst_parcial");
        d.setDatabaseName(caminho);
        QVERIFY(d.open());
        // The tables stay empty, and that decides the outcome: the case semconfig of
        // ficheiroRecusado also has zonas without config, but with one row in it, and is refused.
        QVERIFY(QSqlQuery(d).exec("CREATE TABLE zonas (id INTEGER PRIMARY KEY, nome TEXT)"));
        // Made without zona_id, so the last query of the test fails if this table is kept as it
        // is.
        QVERIFY(QSqlQuery(d).exec("CREATE TABLE mesas (id INTEGER PRIMARY KEY)"));
        d.close();
        d = QSqlDatabase();
        QSqlDatabase::removeDatabase("tst_parcial");
    }
    DatabaseManager db;
    QVERIFY2(db.ligarSqlite(caminho), qPrintable(db.ultimoErro()));
    QSqlQuery q(db.ligacao());
    // Read in one row: the first three columns show that users, document types and tables were
    // filled in, and the fourth that the migrations were recorded as for a new database.
    QVERIFY(q.exec("SELECT (SELECT COUNT(*) FROM utilizadores) > 0, (SELECT COUNT(*) FROM tipos_docs) > 0, "
                   "(SELECT COUNT(*) FROM mesas) > 0, (SELECT COUNT(*) FROM schema_migrations)"));
    QVERIFY(q.next());
    QVERIFY(q.value(0).toBool());
    QVERIFY(q.value(1).toBool());
    QVERIFY(q.value(2).toBool());
    QCOMPARE(q.value(3).toInt(), int(MIGRACOES_N));
    // The table made again has the shop's own columns.
    QVERIFY(q.exec("SELECT zona_id FROM mesas LIMIT 1"));
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TstDatabaseManager)
#include "tst_databasemanager.moc"
