/*
 * Exercises safety copies, manual backups, restores, the local data reset, the release of the sync
 * block and the clean-up of leftovers, on SQLite files on disk. A typical test builds a shop with
 * BdTeste, calls DatabaseManager, then reads back both the live database and the copy. Copies are
 * read through noFicheiro(), which opens a connection of its own. Failures are provoked with
 * triggers, or with folders that occupy a file name, and then checked for the message and for data
 * left as it was. The layout helpers age a backup by undoing migrations on it, so that a restore
 * has to run them again.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "db/Migracoes.h"
#include "backup/BackupFicheiros.h"
#include "db/DbSchema.h"
#include "i18n/I18n.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What resetDadosLocais() has to empty; tipos_docs is listed as well but ends with one fresh row.
// reset() expects tables outside this list, config aside, to keep their row count, so a table
// added to the reset has to be added here too.
const QStringList kTabelasReset = {
    "doc_linhas", "doc_consultas", "docs", "consulta_linhas", "consultas", "stock_movimentos", "stock_armazem",
    "caixa", "caixa_sessao", "pedido_anulacoes", "quebra_linhas", "quebras", "compra_linhas", "compras",
    "mov_armazem_linhas", "mov_armazem", "inventario_linhas", "inventarios", "recibo_linhas", "recibos",
    "clientes", "fornecedores", "mesa_comandas_enviadas", "contas_abertas", "artigo_componentes",
    "ficha_versoes", "artigos", "familias", "mesas", "zonas", "utilizadores", "seccoes", "impressoras",
    "armazens", "series_at", "tipos_docs"};

// Runs statements on a database file through a connection of its own.
QVariant noFicheiro(const QString &caminho, const QStringList &sqls)
{
    // A number per call keeps connection names apart, since adding a connection under a name
    // already in use replaces the first one.
    static int n = 0;
    const QString nome = QStringLiteral("tst_ficheiro_%1").arg(++n);
    // Ends as the first column of the last statement's first row. It is null if the file does not
    // open, a statement fails or the last one returns no row, so callers that run only changes add
    // SELECT 1 to tell success from failure.
    QVariant ultimo;
    {
        // The inner block makes the connection and query objects go before removeDatabase(), which
        // must not run while they still use the connection.
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", nome);
        c.setDatabaseName(caminho);
        if (c.open()) {
            QSqlQuery q(c);
            for (const QString &sql : sqls) {
                if (!q.exec(sql)) {
                    qWarning("noFicheiro: %s -> %s", qPrintable(sql), qPrintable(q.lastError().text()));
                    ultimo = QVariant();
                    break;
                }
                ultimo = q.next() ? q.value(0) : QVariant();
            }
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(nome);
    return ultimo;
}

// Statements that take a current shop file back to the layout of the
// first script: no index of its own, no column or table any migration adds,
// no migration recorded.
// How a shop file looked before migration versao: the columns and tables
// that one and those after it add are gone, and so is their record.
QStringList layoutAntesDe(int versao)
{
    const ObjetosEsquema &e = db_objetosEsquema();
    // Gathered first because the column loop needs the full set: the columns of these tables are
    // not dropped one by one.
    QSet<QString> criadas;
    for (auto it = e.tabelasMigracao.cbegin(); it != e.tabelasMigracao.cend(); ++it)
        if (it.key() >= versao)
            for (const QString &t : it.value())
                criadas.insert(t);
    QStringList sqls;
    // Columns added at or after versao to tables that are not themselves new. With versao 71, a
    // column from migration 70 stays and one from 71 goes.
    for (auto it = e.colunasMigracao.cbegin(); it != e.colunasMigracao.cend(); ++it)
        if (it.key() >= versao)
            for (const auto &c : it.value())
                if (!criadas.contains(c.first))
                    sqls << QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(c.first, c.second);
    // A table that the first script also has is kept, even if a migration lists it as created.
    for (const QString &t : std::as_const(criadas))
        if (!e.tabelasBase.contains(t))
            sqls << QStringLiteral("DROP TABLE IF EXISTS %1").arg(t);
    // Without this the restore would take the migrations as done and not run them. With versao 71
    // the records from 71 up go and 70 stays.
    sqls << QStringLiteral("DELETE FROM schema_migrations WHERE versao >= %1").arg(versao);
    return sqls;
}

QStringList layoutSemMigracoes(const QString &caminho)
{
    QStringList sqls;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "tst_sem_migracoes");
        c.setDatabaseName(caminho);
        if (c.open()) {
            QSqlQuery q(c);
            // Indexes with a NULL sql are the ones SQLite makes for PRIMARY KEY and UNIQUE. They
            // cannot be dropped, so they are left out.
            q.exec("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
            while (q.next())
                sqls << QStringLiteral("DROP INDEX \"%1\"").arg(q.value(0).toString());
        }
        c.close();
    }
    QSqlDatabase::removeDatabase("tst_sem_migracoes");
    // The indexes go first because SQLite refuses to drop a column that an index still uses.
    // Passing 0 undoes the migrations from number 0 up.
    return sqls + layoutAntesDe(0);
}

QStringList nomesNaPasta(const QString &pasta, const QString &filtro)
{
    // Folders are listed along with files, so a stray work folder shows as well. Sorting by name
    // makes two listings comparable, and a folder that does not exist gives an empty list.
    return QDir(pasta).entryList({filtro}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

void verificarSoDono(const QString &caminho)
{
#ifndef Q_OS_WIN
    // A copy holds the whole shop, so no group or other permission bit may be set on it. On
    // Windows nothing is checked here.
    const QFileDevice::Permissions p = QFile::permissions(caminho);
    const QFileDevice::Permissions outros = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QVERIFY2(!(p & outros), qPrintable(caminho));
#else
    Q_UNUSED(caminho);
#endif
}

// One row in every table of the database, so that emptying shows.
bool preencherTudo(BdTeste &t)
{
    QSqlDatabase db = t.db().ligacao();
    QStringList tabelas;
    {
        QSqlQuery q(db);
        // Leaves out SQLite's own tables, such as sqlite_sequence, which are not the shop's to
        // fill.
        q.exec("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
        while (q.next())
            tabelas << q.value(0).toString();
    }
    for (const QString &tabela : tabelas) {
        QSqlQuery info(db);
        info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(tabela));
        QStringList colunas;
        QVariantList valores;
        // Number of columns in the primary key, needed below to tell a lone integer key from a
        // composite one.
        int nPk = 0;
        struct Col { QString nome, tipo; bool notNull; bool temDef; int pk; };
        QList<Col> cols;
        while (info.next()) {
            cols.append({info.value(1).toString(), info.value(2).toString().toUpper(), info.value(3).toInt() == 1,
                         !info.value(4).isNull(), info.value(5).toInt()});
            if (cols.last().pk > 0)
                ++nPk;
        }
        for (const Col &c : cols) {
            // SQLite numbers a lone INTEGER key by itself. A column of a composite key gets no
            // such number and needs a value.
            const bool pkAuto = c.pk > 0 && nPk == 1 && c.tipo.contains("INT");
            // Fills only what the insert cannot do without. A nullable column stays NULL and NOT
            // NULL DEFAULT 0 takes its default, while NOT NULL without a default gets a value, as
            // do the key columns that are not numbered.
            if (pkAuto || !(c.notNull || c.pk > 0) || (c.temDef && c.pk == 0))
                continue;
            colunas << c.nome;
            // Types are matched by a part of their name, so DECIMAL(10,2) gets the number and
            // VARCHAR(60) gets text made from the column name.
            if (c.tipo.contains("INT") || c.tipo.contains("DEC") || c.tipo.contains("REAL") || c.tipo.contains("NUM"))
                valores << 900001;
            else
                valores << QStringLiteral("tst_%1").arg(c.nome);
        }
        QSqlQuery ins(db);
        // For three columns the repeated text is "?, ?, ?, " and chopped(2) takes off the last
        // comma and space. A table where no column needs a value takes DEFAULT VALUES, as an empty
        // column list is not valid SQL.
        const QString sql = colunas.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tabela)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(tabela, colunas.join(", "), QString("?, ").repeated(colunas.size()).chopped(2));
        ins.prepare(sql);
        for (const QVariant &v : valores)
            ins.addBindValue(v);
        // One refused row fails the whole preparation, because a table left empty could not show
        // whether the reset emptied it.
        if (!ins.exec()) {
            qWarning("preencherTudo: %s -> %s", qPrintable(sql), qPrintable(ins.lastError().text()));
            return false;
        }
    }
    return true;
}

QHash<QString, int> contagens(BdTeste &t)
{
    QHash<QString, int> r;
    QStringList tabelas;
    {
        QSqlQuery q(t.db().ligacao());
        // Views are counted along with tables, since resetFalhadoReverte() puts a view in the
        // place of a table and still compares the counts by name.
        q.exec("SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite_%'");
        while (q.next())
            tabelas << q.value(0).toString();
    }
    for (const QString &tabela : tabelas)
        r.insert(tabela, t.valor(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabela)).toInt());
    return r;
}

// Waits for the clock to enter a new second, so that two stamped file names
// taken right after it very likely share their stamp.
void esperarNovoSegundo()
{
    // Returns within a few milliseconds of the change of second, which leaves the caller nearly a
    // full second under the same stamp.
    const qint64 s = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == s)
        QTest::qSleep(5);
}

void definirConfigReset(BdTeste &t)
{
    // Pairs keys the reset removes with similar ones it must keep: loja_nome and lojaXnif go while
    // loja and xloja_a stay, and three sync cursors go while the one for liquidacoes stays.
    // reset() checks the exact survivors.
    QVERIFY(t.exec("INSERT OR REPLACE INTO config (chave, valor) VALUES "
                   "('loja_nome','Loja'), ('lojaXnif','1'), ('loja','fica'), ('xloja_a','fica'), "
                   "('sync_cursor_docs','10'), ('sync_cursor_recibos','5'), ('sync_cursor_movarm','3'), "
                   "('sync_cursor_liquidacoes','7'), ('idioma','en'), ('sync_bloqueado','1')"));
}

} // namespace

// The class has no data members: each test function works on a BdTeste or a temporary folder of
// its own, so one can be run alone.
class TstBackups : public QObject {
    Q_OBJECT
private slots:
    void backupSeguranca();
    void backupManualNomes_data();
    void backupManualNomes();
    void backupManualFalhas();
    void listagem();
    void reposicao_data();
    void reposicao();
    void reposicaoRecusada_data();
    void reposicaoRecusada();
    void reset();
    void resetFalhadoReverte_data();
    void resetFalhadoReverte();
    void desbloqueio();
    void desbloqueioComReset();
    void limparParaRestaurarHistorico();
    void restosDeReposicao_data();
    void restosDeReposicao();
};

void TstBackups::backupSeguranca()
{
    BdTeste t;
    QVERIFY(t.valido());
    // Left in the write-ahead log: the copy must still hold it.
    QVERIFY(t.db().configSet("marca", "no_wal"));

    QString caminho, erro;
    QVERIFY2(t.db().backupSeguranca(caminho, erro), qPrintable(erro));
    // The copy sits beside the database under its full name plus a stamp, as in
    // loja.sqlite.bak_20260302_093015. The path is escaped because its dots would otherwise match
    // any character.
    QVERIFY(QRegularExpression("^" + QRegularExpression::escape(t.caminho()) + "\\.bak_\\d{8}_\\d{6}$")
                .match(caminho).hasMatch());
    QVERIFY(QFile::exists(caminho));
    verificarSoDono(caminho);
    QCOMPARE(noFicheiro(caminho, {"SELECT valor FROM config WHERE chave='marca'"}).toString(), QString("no_wal"));
    // Reading one value shows only that a few pages are good; quick_check goes through the whole
    // file.
    QCOMPARE(noFicheiro(caminho, {"PRAGMA quick_check"}).toString(), QString("ok"));

    // The live connection keeps working under its exclusive lock.
    QVERIFY(t.db().configSet("marca", "depois"));
    QCOMPARE(t.valor("PRAGMA locking_mode").toString(), QString("exclusive"));

    // Copies in quick succession get names of their own, each complete.
    QString c1, c2, e1, e2;
    // The two calls probably fall within the same second, where the stamp alone would give both
    // the same name and the second copy could replace the first.
    QVERIFY2(t.db().backupSeguranca(c1, e1), qPrintable(e1));
    QVERIFY2(t.db().backupSeguranca(c2, e2), qPrintable(e2));
    QVERIFY(c1 != c2);
    for (const QString &c : {c1, c2})
        QCOMPARE(noFicheiro(c, {"SELECT valor FROM config WHERE chave='marca'"}).toString(), QString("depois"));
    // A copy carries the .parcial ending while it is being made, so none may be left once the
    // calls have returned.
    QVERIFY(nomesNaPasta(t.pasta(), "*.parcial").isEmpty());
}

void TstBackups::backupManualNomes_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("limpo");
    // Together the rows fix the cleaning rule. Spaces at the ends go and those inside become
    // underscores; ASCII letters, digits, hyphen and underscore stay; the rest is dropped, so
    // "Março 2025" loses its ç and gives "Maro_2025". A name with nothing left becomes "backup".
    QTest::newRow("frase") << "Fecho do dia!" << "Fecho_do_dia";
    QTest::newRow("brancos à volta") << "  fim de mes  " << "fim_de_mes";
    QTest::newRow("subir pasta") << "../x" << "x";
    QTest::newRow("só pontos") << ".." << "backup";
    QTest::newRow("absoluto") << "/abs" << "abs";
    QTest::newRow("windows") << "C:\\temp\\y" << "Ctempy";
    QTest::newRow("separador") << "a/b" << "ab";
    QTest::newRow("vazio") << "" << "backup";
    QTest::newRow("acentos e símbolos") << "çãé!?*" << "backup";
    QTest::newRow("hífen e sublinhado") << "a-b_c" << "a-b_c";
    QTest::newRow("acentos no meio") << "Março 2025" << "Maro_2025";
}

void TstBackups::backupManualNomes()
{
    QFETCH(QString, nome);
    QFETCH(QString, limpo);
    // The rule is checked on its own first, then through a real backup, which shows that the file
    // name really goes through it.
    QCOMPARE(db_nomeBackupLimpo(nome), limpo);

    BdTeste t;
    QVERIFY(t.valido());
    const QVariantMap r = t.db().fazerBackupManualQml(nome);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(r.value("erro").toString(), QString());
    const QFileInfo fi(r.value("caminho").toString());
    // The folder is compared apart from the name, so a name such as "../x" is shown to end up
    // inside backups.
    QCOMPARE(fi.absolutePath(), QDir(t.pasta() + "/backups").absolutePath());
    QVERIFY(QRegularExpression("^" + QRegularExpression::escape(limpo) + "_\\d{8}_\\d{6}\\.sqlite$")
                .match(fi.fileName()).hasMatch());
    QVERIFY(fi.isFile());
    verificarSoDono(fi.absoluteFilePath());
    // Exactly one entry: the finished file, with no work file or SQLite companion next to it.
    QCOMPARE(nomesNaPasta(t.pasta() + "/backups", "*"), QStringList{fi.fileName()});
    // Nothing beside the database or above it.
    QCOMPARE(nomesNaPasta(t.pasta(), "*.sqlite"), QStringList{"loja.sqlite"});
    QVERIFY(nomesNaPasta(t.pasta() + "/..", limpo + "_*.sqlite").isEmpty());
}

void TstBackups::backupManualFalhas()
{
    {
        // The backups folder cannot be made: a file holds its name.
        BdTeste t;
        QVERIFY(t.valido());
        QFile bloqueio(t.pasta() + "/backups");
        QVERIFY(bloqueio.open(QIODevice::WriteOnly));
        bloqueio.close();
        const QVariantMap r = t.db().fazerBackupManualQml("x");
        QVERIFY(!r.value("ok").toBool());
        QCOMPARE(r.value("caminho").toString(), QString());
        // The message carries the folder's path, so the operator can see which place is blocked.
        QCOMPARE(r.value("erro").toString(),
                 I18n::t("erro.backup_pasta_falhou", {{"pasta", t.pasta() + "/backups"}}));
    }
    {
        // Two backups under the same name in the same second: both kept, both listed.
        BdTeste t;
        QVERIFY(t.valido());
        const QVariantMap r1 = t.db().fazerBackupManualQml("igual");
        QVERIFY(t.db().configSet("marca", "segunda"));
        const QVariantMap r2 = t.db().fazerBackupManualQml("igual");
        QVERIFY(r1.value("ok").toBool());
        QVERIFY(r2.value("ok").toBool());
        QVERIFY(r1.value("caminho") != r2.value("caminho"));
        QVERIFY(r2.value("caminho").toString().endsWith(".sqlite"));
        // The first copy was taken before the key existed, so a null here shows that the second
        // backup did not write over it.
        QVERIFY(noFicheiro(r1.value("caminho").toString(), {"SELECT valor FROM config WHERE chave='marca'"}).isNull());
        QCOMPARE(noFicheiro(r2.value("caminho").toString(), {"SELECT valor FROM config WHERE chave='marca'"}).toString(),
                 QString("segunda"));
        QCOMPARE(t.db().listarBackupsQml().size(), 2);
    }
    {
        // A copy that fails half-way leaves nothing that looks like a backup.
        BdTeste t;
        QVERIFY(t.valido());
        // The work file's name holds the second in which the copy starts. Starting just after a
        // change of second makes it enough to block this second and the next.
        esperarNovoSegundo();
        const QDateTime agora = QDateTime::currentDateTime();
        // A folder under the work file's name cannot be opened as a database, so the copy fails
        // before a finished file can appear.
        for (int s = 0; s < 2; ++s)
            QVERIFY(QDir().mkpath(t.pasta() + "/backups/falha_" + agora.addSecs(s).toString("yyyyMMdd_HHmmss")
                                  + ".sqlite.parcial"));
        const QVariantMap r = t.db().fazerBackupManualQml("falha");
        QVERIFY(!r.value("ok").toBool());
        QVERIFY(t.db().listarBackupsQml().isEmpty());
        QVERIFY(nomesNaPasta(t.pasta() + "/backups", "*.sqlite").isEmpty());
}
}

void TstBackups::listagem()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.db().listarBackupsQml().isEmpty());

    QString seguranca, erro;
    // A safety copy lies beside the database and not in backups, so it must not show in the list.
    QVERIFY(t.db().backupSeguranca(seguranca, erro));
    const QString pasta = t.pasta() + "/backups";
    // A folder with the right ending, to show that the list takes files only.
    QVERIFY(QDir().mkpath(pasta + "/d.sqlite"));
    const QDateTime agora = QDateTime::currentDateTime();
    // Offsets in seconds from now. By age the order is b, c, a, which is neither the alphabetical
    // order nor the order of creation, so a correct result can only come from the modification
    // time. The last two have the wrong ending and must be left out.
    const QList<QPair<QString, int>> ficheiros = {
        {"a.sqlite", -3 * 3600}, {"b.sqlite", -3600}, {"c.sqlite", -2 * 3600}, {"notas.txt", 0}, {"e.sqlite.old", 0}};
    for (const auto &f : ficheiros) {
        QFile fx(pasta + "/" + f.first);
        QVERIFY(fx.open(QIODevice::WriteOnly));
        // Set through the open file and with nothing written afterwards, so the chosen time
        // stands.
        QVERIFY(fx.setFileTime(agora.addSecs(f.second), QFileDevice::FileModificationTime));
        fx.close();
    }
    const QVariantList lista = t.db().listarBackupsQml();
    QStringList nomes;
    for (const QVariant &v : lista)
        nomes << v.toMap().value("nome").toString();
    QCOMPARE(nomes, (QStringList{"b.sqlite", "c.sqlite", "a.sqlite"}));
    const QVariantMap b = lista.first().toMap();
    QCOMPARE(b.value("caminho").toString(), QFileInfo(pasta + "/b.sqlite").absoluteFilePath());
    // Computed from the same instant that was given to the file, so the test does not depend on
    // the minute changing while it runs.
    QCOMPARE(b.value("dataHora").toString(), agora.addSecs(-3600).toString("dd/MM/yyyy HH:mm"));
}

void TstBackups::reposicao_data()
{
    QTest::addColumn<bool>("copiaDeFicheiro");
    // How the backup is older than the program: statements run on it.
    QTest::addColumn<QStringList>("antigo");
    // Removes both the record of migration 66 and the table it creates, which gives the restore
    // one migration to run.
    const QStringList sem66 = {"DELETE FROM schema_migrations WHERE versao = 66", "DROP TABLE postos_config"};
    QTest::newRow("backup manual") << false << sem66;
    // A plain copy of the closed database file, still marked for WAL.
    QTest::newRow("cópia do ficheiro") << true << sem66;
    // Made before the migrations from 71 on: without what they add.
    QTest::newRow("antes da 71") << false << layoutAntesDe(71);
    // With an empty migration record: the layout of the first script, with
    // no migration's column or table; every migration runs on the copy.
    QTest::newRow("nenhuma migração") << false << QStringList{"nenhuma"};
}

void TstBackups::reposicao()
{
    QFETCH(bool, copiaDeFicheiro);
    QFETCH(QStringList, antigo);
    BdTeste t;
    QVERIFY(t.valido());
    // The name tells the three sets of data apart: "Antes" goes into the backup, "Depois" is what
    // the live database holds when the restore comes, and "Antes" must be back afterwards.
    QVERIFY(t.db().configSet("loja_nome", "Antes"));
    QVERIFY(t.db().configSet("sync_bloqueado", "0"));
    QString backup;
    if (copiaDeFicheiro) {
        // Closing the last connection moves the write-ahead log into the main file. A plain copy
        // taken earlier could lack the latest writes, the name set above among them.
        t.db().fechar();
        backup = t.pasta() + "/copia.sqlite";
        QVERIFY(QFile::copy(t.caminho(), backup));
        QVERIFY(t.db().ligarSqlite(t.caminho()));
    } else {
        const QVariantMap r = t.db().fazerBackupManualQml("antes");
        QVERIFY(r.value("ok").toBool());
        backup = r.value("caminho").toString();
    }
    // "nenhuma" is a marker and not SQL. The real statements depend on the indexes found in the
    // backup file, which does not exist yet when the rows are built.
    if (antigo.first() == "nenhuma")
        antigo = layoutSemMigracoes(backup);
    // Ages the backup and leaves the live database alone. SELECT 1 gives a value only if all the
    // statements before it ran.
    QVERIFY(!noFicheiro(backup, antigo + QStringList{"SELECT 1"}).isNull());
    QVERIFY(t.db().configSet("loja_nome", "Depois"));

    QString erro;
    QVERIFY2(t.db().reporBackup(backup, erro), qPrintable(erro));
    QCOMPARE(t.db().configStr("loja_nome"), QString("Antes"));
    // The setting was "0" in the backup and in the live database alike, so the "1" comes from the
    // restore itself, along with the reason "backup".
    QCOMPARE(t.db().configStr("sync_bloqueado"), QString("1"));
    QCOMPARE(t.db().configStr("sync_bloqueado_motivo"), QString("backup"));
    // However old the backup was, the restored database must have the full number of migrations
    // recorded.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM schema_migrations").toInt(), int(MIGRACOES_N));
    // The three statements use what a restored old backup could lack: two tables and the versao
    // column. They fail if one is missing, even where there are no rows to change.
    QVERIFY(t.exec("INSERT INTO postos_config (posto, chave, valor) VALUES (1, 'x', 'y')"));
    QVERIFY(t.exec("UPDATE contas_abertas SET versao = 1"));
    QVERIFY(t.exec("DELETE FROM pedidos_registo"));
    // The restored file must run in the same modes as before, though it came from a copy that may
    // have been in another journal mode.
    QCOMPARE(t.valor("PRAGMA journal_mode").toString(), QString("wal"));
    QCOMPARE(t.valor("PRAGMA locking_mode").toString(), QString("exclusive"));
    verificarSoDono(t.caminho());

    // The replaced data is kept beside as a safety copy; no work file is left.
    const QStringList seguras = nomesNaPasta(t.pasta(), "loja.sqlite.bak_*");
    // Exactly one safety copy, and it holds "Depois": the restore saved the data it was about to
    // replace.
    QCOMPARE(seguras.size(), 1);
    QCOMPARE(noFicheiro(t.pasta() + "/" + seguras.first(), {"SELECT valor FROM config WHERE chave='loja_nome'"})
                 .toString(),
             QString("Depois"));
    QVERIFY(nomesNaPasta(t.pasta(), "*reposicao*").isEmpty());
    QVERIFY(QFile::exists(backup));

    // Restores the same file a second time, now through the method that answers with a map, which
    // also shows that the first restore left the backup usable.
    const QVariantMap r = t.db().reporBackupQml(backup);
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(r.value("erro").toString(), QString());
}

void TstBackups::reposicaoRecusada_data()
{
    // Selects the branch that builds the bad source, names its file, and is the key into both the
    // table of changes and the table of expected reasons.
    QTest::addColumn<QString>("tipo");
    QTest::newRow("inexistente") << "inexistente";
    QTest::newRow("pasta") << "pasta";
    QTest::newRow("texto") << "texto";
    QTest::newRow("vazio") << "vazio";
    QTest::newRow("truncado") << "truncado";
    QTest::newRow("sem config") << "sem_config";
    QTest::newRow("sem tabela") << "sem_tabela";
    QTest::newRow("gatilho") << "gatilho";
    QTest::newRow("vista") << "vista";
    QTest::newRow("utilizadores com outras colunas") << "outras_colunas";
    QTest::newRow("coluna a mais") << "coluna_a_mais";
    QTest::newRow("tipo de coluna") << "tipo_coluna";
    QTest::newRow("migração registada sem a coluna") << "sem_coluna_migrada";
    QTest::newRow("versão mais recente") << "mais_recente";
    QTest::newRow("migração que falha") << "migracao_falha";
}

void TstBackups::reposicaoRecusada()
{
    QFETCH(QString, tipo);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.db().configSet("loja_nome", "Viva"));
    QVERIFY(t.db().configSet("sync_bloqueado", "0"));

    // The sources get a folder of their own, made before the listing in "antes", so it does not
    // count as something the restore left.
    const QString pasta = t.pasta() + "/fontes";
    QVERIFY(QDir().mkpath(pasta));
    QString caminho = pasta + "/" + tipo + ".sqlite";
    if (tipo == "pasta") {
        caminho = pasta;
    } else if (tipo == "texto" || tipo == "vazio") {
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // "vazio" shares this branch without writing. A file of zero bytes matters because SQLite
        // opens it as a valid database with no tables.
        if (tipo == "texto")
            f.write(QByteArray("isto nao e uma base de dados\n").repeated(200));
        f.close();
    } else if (tipo == "truncado") {
        const QVariantMap r = t.db().fazerBackupManualQml("inteiro");
        QVERIFY(r.value("ok").toBool());
        QFile inteiro(r.value("caminho").toString());
        QVERIFY(inteiro.open(QIODevice::ReadOnly));
        // Half of a real backup: its header still says SQLite, but the pages after the cut are
        // missing, so looking at the start of the file is not enough to refuse it.
        const QByteArray dados = inteiro.readAll();
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(dados.left(dados.size() / 2)), qint64(dados.size() / 2));
        f.close();
    } else if (tipo == "sem_config") {
        // A sound SQLite file that is no shop, since it has one unrelated table and no config.
        QVERIFY(!noFicheiro(caminho, {"CREATE TABLE outra (x INTEGER)", "SELECT 1"}).isNull());
    } else if (tipo != "inexistente") {
        // A shop backup changed by hand.
        const QVariantMap r = t.db().fazerBackupManualQml(tipo);
        QVERIFY(r.value("ok").toBool());
        QVERIFY(QFile::rename(r.value("caminho").toString(), caminho));
        // Each entry is a list of statements run on a complete backup, so the row differs from a
        // good file in that one respect and the refusal can be put down to it.
        const QHash<QString, QStringList> alteracoes = {
            {"sem_tabela", {"DROP TABLE mesas"}},
            {"gatilho",
             {"CREATE TRIGGER chave AFTER INSERT ON config BEGIN "
              "INSERT INTO utilizadores (nome, pin_code, super_user) VALUES ('x', '999999', 1); END"}},
            {"vista", {"CREATE VIEW resumo AS SELECT 1 AS x"}},
            {"outras_colunas",
             {"DROP TABLE utilizadores", "CREATE TABLE utilizadores (id INTEGER PRIMARY KEY, login TEXT, senha TEXT)"}},
            {"coluna_a_mais", {"ALTER TABLE artigos ADD COLUMN cor TEXT"}},
            {"tipo_coluna",
             {"CREATE TABLE config2 (chave VARCHAR(60) PRIMARY KEY, valor BLOB)",
              "INSERT INTO config2 SELECT * FROM config", "DROP TABLE config", "ALTER TABLE config2 RENAME TO config"}},
            {"sem_coluna_migrada", {"ALTER TABLE contas_abertas DROP COLUMN versao"}},
            {"mais_recente", {"INSERT INTO schema_migrations (versao, descricao) VALUES (9999, 'futura')"}},
            // Sound at its level, but its pending migration fails: an index
            // holds the name of the table it creates.
            {"migracao_falha",
             {"DELETE FROM schema_migrations WHERE versao = 66", "DROP TABLE postos_config",
              "CREATE INDEX postos_config ON artigos (id)"}},
        };
        // Checks that the changes really took hold. Otherwise the file would still be a good
        // backup and the test would fail further on with a misleading message.
        QVERIFY(!noFicheiro(caminho, alteracoes.value(tipo) + QStringList{"SELECT 1"}).isNull());
    }
    // Taken after the source is built, because making a backup also creates the backups folder. A
    // difference at the end can then come only from the restore.
    const QStringList antes = nomesNaPasta(t.pasta(), "*");

    QString erro;
    QVERIFY(!t.db().reporBackup(caminho, erro));
    QVERIFY(!erro.isEmpty());
    // With no file to open, the answer is the plain "not found" text. The other cases must at
    // least name the file.
    if (tipo == "inexistente" || tipo == "pasta")
        QCOMPARE(erro, I18n::t("erro.backup_nao_encontrado", {{"caminho", caminho}}));
    else
        QVERIFY2(erro.contains(caminho), qPrintable(erro));
    // The refusal says what is wrong.
    const QHash<QString, QString> razoes = {
        {"outras_colunas", "tabela utilizadores: falta a coluna "},
        {"coluna_a_mais", "tabela artigos: a coluna cor não pertence à tabela"},
        {"tipo_coluna", "tabela config: a coluna valor é BLOB em vez de TEXT"},
        {"sem_coluna_migrada", "tabela contas_abertas: falta a coluna versao"},
        {"mais_recente", "versão mais recente do Tarvelo POS (regista a migração 9999"},
        {"migracao_falha", "migração 66"},
    };
    // Kinds without an entry, such as "texto" or "truncado", are held only to the general rule
    // that the message names the file.
    if (razoes.contains(tipo))
        QVERIFY2(erro.contains(razoes.value(tipo)), qPrintable(erro));

    // The live database is open and untouched, and no file was left behind.
    QCOMPARE(t.db().configStr("loja_nome"), QString("Viva"));
    // A restore that succeeds sets this to "1", so the "0" shows that a refused one stopped short
    // of blocking the sync.
    QCOMPARE(t.db().configStr("sync_bloqueado"), QString("0"));
    QVERIFY(t.db().configSet("depois", "1"));
    // No safety copy, work file or companion may be left at the top of the data folder.
    QCOMPARE(nomesNaPasta(t.pasta(), "*"), antes);
}

void TstBackups::reset()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(preencherTudo(t));
    definirConfigReset(t);
    const QHash<QString, int> antes = contagens(t);
    // Guards the test itself: a table that was empty beforehand would pass the check below without
    // showing that anything was deleted. A misspelt or missing table counts 0 and is caught here
    // too.
    for (const QString &tabela : kTabelasReset)
        QVERIFY2(antes.value(tabela) > 0, qPrintable(tabela));

    QString erro;
    QVERIFY2(t.db().resetDadosLocais(erro), qPrintable(erro));
    const QHash<QString, int> depois = contagens(t);
    for (auto it = antes.constBegin(); it != antes.constEnd(); ++it) {
        // Tables outside the list must keep their count. tipos_docs ends with its one fresh row,
        // and config is compared with itself because its keys are checked by name further down.
        int esperado = it.value();
        if (it.key() == "tipos_docs")
            esperado = 1;
        else if (kTabelasReset.contains(it.key()))
            esperado = 0;
        else if (it.key() == "config")
            esperado = depois.value("config");
        QVERIFY2(depois.value(it.key()) == esperado, qPrintable(it.key()));
    }
    // The filler row is gone and a new one stands in its place, starting at number 1 with a limit
    // of 100.
    QCOMPARE(t.valor("SELECT numero || '/' || limite_maxim FROM tipos_docs").toString(), QString("1/100"));

    QStringList chaves;
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec("SELECT chave FROM config WHERE chave IN ('loja_nome', 'lojaXnif', 'loja', 'xloja_a', "
                   "'sync_cursor_docs', 'sync_cursor_recibos', 'sync_cursor_movarm', 'sync_cursor_liquidacoes', "
                   "'idioma', 'sync_bloqueado') ORDER BY chave"));
    while (q.next())
        chaves << q.value(0).toString();
    // Of the ten keys asked for, these five survive. Names that merely resemble the removed ones
    // are among them.
    QCOMPARE(chaves, (QStringList{"idioma", "loja", "sync_bloqueado", "sync_cursor_liquidacoes", "xloja_a"}));
}

void TstBackups::resetFalhadoReverte_data()
{
    // May hold several statements parted by a double semicolon and a space. A single semicolon
    // would not do, as the trigger bodies contain one.
    QTest::addColumn<QString>("provocacao");
    QTest::addColumn<QString>("tabela");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("gatilho") << "CREATE TRIGGER trava BEFORE DELETE ON zonas BEGIN SELECT RAISE(ABORT, 'zona presa'); END"
                             << "zonas" << "zona presa";
    // SQLite refuses to delete rows from a view, so the reset fails here without a trigger, with
    // SQLite's own message.
    QTest::newRow("vista") << "DROP TABLE fornecedores;; CREATE VIEW fornecedores AS SELECT 1 AS id"
                           << "fornecedores" << "view";
    // Fails on inserting the fresh row and not on a deletion, so rows already deleted by then have
    // to come back.
    QTest::newRow("linha de tipos_docs")
        << "CREATE TRIGGER trava BEFORE INSERT ON tipos_docs BEGIN SELECT RAISE(ABORT, 'sem tipos'); END"
        << "tipos_docs" << "sem tipos";
}

void TstBackups::resetFalhadoReverte()
{
    QFETCH(QString, provocacao);
    QFETCH(QString, tabela);
    QFETCH(QString, mensagem);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(preencherTudo(t));
    definirConfigReset(t);
    for (const QString &sql : provocacao.split(";; "))
        QVERIFY(t.exec(sql));
    // Counted after the provocation, since replacing fornecedores with a view changes its count
    // from the start.
    const QHash<QString, int> antes = contagens(t);

    QString erro;
    QVERIFY(!t.db().resetDadosLocais(erro));
    // The error ends with the table in brackets, for example "zona presa (zonas)", so the reader
    // knows where the reset stopped.
    QVERIFY2(erro.endsWith(" (" + tabela + ")"), qPrintable(erro));
    QVERIFY2(erro.contains(mensagem), qPrintable(erro));
    // The counts of all tables and views must match, which they can only do if the reset runs in a
    // single transaction.
    QCOMPARE(contagens(t), antes);
    QCOMPARE(t.db().configStr("loja_nome"), QString("Loja"));
    QCOMPARE(t.db().configStr("sync_cursor_docs"), QString("10"));
    // The connection is usable afterwards (no transaction left open).
    QVERIFY(t.db().configSet("depois", "1"));
    QVERIFY(t.db().ligacao().transaction());
    QVERIFY(t.db().ligacao().rollback());
}

void TstBackups::desbloqueio()
{
    BdTeste t;
    QVERIFY(t.valido());
    // User 501 has gestor_pos but not super_user, which shows that the first right is not enough
    // to lift the block.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, gestor_pos, super_user) VALUES "
                   "(501, 'Normal', '1', 1, 0), (502, 'Super', '2', 0, 1)"));
    QVERIFY(t.db().configSet("sync_bloqueado", "1"));
    QVERIFY(t.db().configSet("sync_bloqueado_motivo", "backup"));

    // 501 exists without the right, while the test adds no user for 0, -1 or 9999. Both situations
    // must give the same refusal and leave the block and its reason as they were.
    for (int operador : {0, -1, 501, 9999}) {
        const QVariantMap r = t.db().desbloquearSincronismoQml(operador);
        QVERIFY(!r.value("ok").toBool());
        QCOMPARE(r.value("erro").toString(), QString("super_user"));
        QCOMPARE(t.db().configStr("sync_bloqueado"), QString("1"));
        QCOMPARE(t.db().configStr("sync_bloqueado_motivo"), QString("backup"));
    }
    const QVariantMap r = t.db().desbloquearSincronismoQml(502);
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(t.db().configStr("sync_bloqueado"), QString("0"));
    // The default "def" would come back if the key were gone. Empty text shows that it is still
    // there, with its value cleared.
    QCOMPARE(t.db().configStr("sync_bloqueado_motivo", "def"), QString());
}

void TstBackups::desbloqueioComReset()
{
    {
        BdTeste t;
        QVERIFY(t.valido());
        QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, super_user) VALUES "
                       "(501, 'Normal', '1', 0), (502, 'Super', '2', 1)"));
        definirConfigReset(t);
        QVERIFY(t.db().configSet("sync_bloqueado_motivo", "backup"));

        QVariantMap r = t.db().desbloquearComResetQml(501);
        QVERIFY(!r.value("ok").toBool());
        QCOMPARE(r.value("erro").toString(), QString("super_user"));
        // The right is checked before the safety copy is made, so a refused operator leaves no
        // file and gets no path.
        QVERIFY(!r.contains("caminhoBackup"));
        QVERIFY(nomesNaPasta(t.pasta(), "loja.sqlite.bak_*").isEmpty());
        QCOMPARE(t.db().configStr("loja_nome"), QString("Loja"));

        r = t.db().desbloquearComResetQml(502);
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        const QString copia = r.value("caminhoBackup").toString();
        QVERIFY(QFile::exists(copia));
        // The two users exist now only in the copy, which shows that it was taken before the
        // reset.
        QCOMPARE(noFicheiro(copia, {"SELECT COUNT(*) FROM utilizadores WHERE id IN (501, 502)"}).toInt(), 2);
        // The reset takes the operator who ordered it as well, so the right has to be checked
        // before the users are deleted.
        QCOMPARE(t.valor("SELECT COUNT(*) FROM utilizadores").toInt(), 0);
        // Getting the default back shows that the key was removed and not just emptied.
        QCOMPARE(t.db().configStr("loja_nome", "apagado"), QString("apagado"));
        // The reset alone leaves sync_bloqueado in place, as reset() shows, so the "0" comes from
        // a separate step after it.
        QCOMPARE(t.db().configStr("sync_bloqueado"), QString("0"));
        QCOMPARE(t.db().configStr("sync_bloqueado_motivo", "def"), QString());
        QCOMPARE(t.db().configStr("sync_historico_verificado"), QString("0"));
    }
    {
        // The reset fails: the safety copy is reported and the lock stays.
        BdTeste t;
        QVERIFY(t.valido());
        QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, super_user) VALUES (502, 'Super', '2', 1)"));
        // Counted and not assumed to be 1, as the comparison has to hold whatever users a new
        // database starts with.
        const int utilizadores = t.valor("SELECT COUNT(*) FROM utilizadores").toInt();
        QVERIFY(t.db().configSet("sync_bloqueado", "1"));
        // A BEFORE DELETE trigger fires once per row, so this works only because a new database
        // already has rows in mesas.
        QVERIFY(t.exec("CREATE TRIGGER trava BEFORE DELETE ON mesas BEGIN SELECT RAISE(ABORT, 'mesa presa'); END"));
        const QVariantMap r = t.db().desbloquearComResetQml(502);
        QVERIFY(!r.value("ok").toBool());
        QVERIFY(r.value("erro").toString().endsWith(" (mesas)"));
        // The copy was made before the reset failed, and the caller still needs its path even
        // though the answer is a refusal.
        QVERIFY(QFile::exists(r.value("caminhoBackup").toString()));
        QCOMPARE(t.db().configStr("sync_bloqueado"), QString("1"));
        QCOMPARE(t.valor("SELECT COUNT(*) FROM utilizadores").toInt(), utilizadores);
    }
}

void TstBackups::limparParaRestaurarHistorico()
{
    {
        BdTeste t;
        QVERIFY(t.valido());
        definirConfigReset(t);
        QVERIFY(t.db().configSet("sync_bloqueado_motivo", "backup"));
        // A new shop already has tables of its own. Without them the zero below would prove
        // nothing.
        QVERIFY(t.valor("SELECT COUNT(*) FROM mesas").toInt() > 0);

        const QVariantMap r = t.db().limparParaRestaurarHistoricoQml();
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        // As with the other reset, the answer gives the path of a copy made before the data went.
        QVERIFY(QFile::exists(r.value("caminhoBackup").toString()));
        QCOMPARE(t.valor("SELECT COUNT(*) FROM mesas").toInt(), 0);
        QCOMPARE(t.valor("SELECT COUNT(*) FROM armazens").toInt(), 0);
        // The lock settings are not its business.
        QCOMPARE(t.db().configStr("sync_bloqueado"), QString("1"));
        QCOMPARE(t.db().configStr("sync_bloqueado_motivo"), QString("backup"));
    }

    // A failed safety copy stops before any data is touched.
    BdTeste u;
    QVERIFY(u.valido());
    // The copy's name depends on the second in which it starts, so this second and the next are
    // both blocked with folders, as in backupManualFalhas().
    esperarNovoSegundo();
    const QString nome = u.caminho() + ".bak_" + QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");
    QVERIFY(QDir().mkpath(nome + ".parcial"));
    QVERIFY(QDir().mkpath(u.caminho() + ".bak_" + QDateTime::currentDateTime().addSecs(1).toString("yyyyMMdd_HHmmss")
                          + ".parcial"));
    const QVariantMap f = u.db().limparParaRestaurarHistoricoQml();
    QVERIFY(!f.value("ok").toBool());
    QVERIFY(f.value("erro").toString().startsWith("Falha ao copiar"));
    QVERIFY(!f.contains("caminhoBackup"));
    // With no copy there must be no deletion, or the data would be gone without a way back.
    QVERIFY(u.valor("SELECT COUNT(*) FROM mesas").toInt() > 0);
}

// What a killed backup or restore leaves beside the database, and what the
// clean-up at start does with it: work files go, the database, its
// companions and the finished safety copies stay. Without the database a
// restore's copy may be the shop's only data: it stays then.
void TstBackups::restosDeReposicao_data()
{
    QTest::addColumn<QString>("nome"); // in the data folder
    // Whether loja.sqlite lies in the folder when the clean-up runs; this alone decides the fate
    // of a reposicao copy.
    QTest::addColumn<bool>("comBd");
    QTest::addColumn<bool>("fica");
    QTest::newRow("a base") << "loja.sqlite" << true << true;
    QTest::newRow("o registo da base") << "loja.sqlite-wal" << true << true;
    QTest::newRow("cópia de segurança") << "loja.sqlite.bak_20260302_093015" << true << true;
    QTest::newRow("segunda cópia do segundo") << "loja.sqlite.bak_20260302_093015_1" << true << true;
    QTest::newRow("cópia de segurança a meio") << "loja.sqlite.bak_20260302_093015.parcial" << true << false;
    // Work files can leave a SQLite companion behind, recognised by its ending after the work
    // name, and it goes with them.
    QTest::newRow("companheiro da cópia a meio") << "loja.sqlite.bak_20260302_093015.parcial-journal" << true << false;
    QTest::newRow("cópia da reposição") << "loja.sqlite.reposicao_20260302_093015" << true << false;
    QTest::newRow("companheiro da reposição") << "loja.sqlite.reposicao_20260302_093015-journal" << true << false;
    QTest::newRow("cópia que repunha a base") << "loja.sqlite.volta" << true << false;
    // The clean-up reaches into the backups folder too, where it takes the unfinished file and
    // leaves the finished one.
    QTest::newRow("backup manual a meio") << "backups/fecho_20260302_093015.sqlite.parcial" << true << false;
    QTest::newRow("backup manual") << "backups/fecho_20260302_093015.sqlite" << true << true;
    // The clean-up goes by the database's own file name, so the work file of another database in
    // the same folder is left alone.
    QTest::newRow("outra base") << "outra.sqlite.reposicao_20260302_093015" << true << true;
    QTest::newRow("reposição sem a base") << "loja.sqlite.reposicao_20260302_093015" << false << true;
    // Unlike a restore's copy, an unfinished safety copy goes even without the database.
    QTest::newRow("cópia a meio sem a base") << "loja.sqlite.bak_20260302_093015.parcial" << false << false;
}

void TstBackups::restosDeReposicao()
{
    QFETCH(QString, nome);
    QFETCH(bool, comBd);
    QFETCH(bool, fica);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("backups")));
    const QString bd = dir.filePath("loja.sqlite");
    // Makes the file under test and then, if the row wants one, the database. The empty name means
    // no database, and in the row for the database itself both names are the same, so the second
    // is skipped as already there.
    for (const QString &f : QStringList{nome, comBd ? QStringLiteral("loja.sqlite") : QString()}) {
        QFile ficheiro(dir.filePath(f));
        if (f.isEmpty() || ficheiro.exists())
            continue;
        QVERIFY(ficheiro.open(QIODevice::WriteOnly));
        ficheiro.write("x");
    }
    const QStringList removidos = db_limparRestosReposicao(bd);
    QCOMPARE(QFile::exists(dir.filePath(nome)), fica);
    // The answer holds bare file names: for backups/fecho_20260302_093015.sqlite.parcial the
    // folder is left out.
    QCOMPARE(removidos, fica ? QStringList() : QStringList{QFileInfo(nome).fileName()});
    // The clean-up must neither delete the database nor create one where there was none.
    QCOMPARE(QFile::exists(bd), comBd);
}

QTEST_MAIN(TstBackups)
#include "tst_backups.moc"
