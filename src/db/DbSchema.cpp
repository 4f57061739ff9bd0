/*
 * Creates, upgrades and inspects the shop's SQLite file. An empty file gets the schema and seed
 * scripts in a single transaction; after that, migrations not yet listed in schema_migrations run
 * in array order, each in its own transaction. A reference layout is built once in memory from the
 * same script and migrations. File classification uses the object names of the script alone, while
 * the column comparison uses the layout after the migrations, less what the file has not applied
 * yet.
 */
#include "db/DbSchema.h"

#include "db/ErroSql.h"
#include "db/Migracoes.h"

#include <QAtomicInt>
#include <QFile>
#include <QRegularExpression>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

QString db_lerRecursoTexto(const QString &recurso)
{
    QFile f(recurso);
    // A missing resource and an empty one both give an empty string, so callers can only test for
    // emptiness.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Runs a script statement by statement, cutting the text without regard to quotes. Scripts may
// therefore use -- only to start a comment and ; only to end a statement: either one inside a
// literal, or a trigger body with its inner semicolons, would be cut apart.
bool db_executarScript(const QSqlDatabase &db, const QString &script, QString &erro)
{
    QString limpo;
    limpo.reserve(script.size());
    const QStringList linhas = script.split(QLatin1Char('\n'));
    for (const QString &linha : linhas) {
        // Comments go before the split, so a semicolon inside one cannot end a statement: "a INT,
        // -- x; y" leaves "a INT, ".
        const int i = linha.indexOf(QLatin1String("--"));
        limpo += (i >= 0 ? linha.left(i) : linha);
        limpo += QLatin1Char('\n');
    }
    const QStringList pecas = limpo.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &peca : pecas) {
        const QString sql = peca.trimmed();
        if (sql.isEmpty())
            continue;
        QSqlQuery q(db);
        // Stops at the first failure. Earlier statements stay applied unless the caller opened a
        // transaction and rolls it back.
        if (!q.exec(sql)) {
            erro = textoErroSql(q) + QStringLiteral(" — SQL: ") + sql.left(120);
            return false;
        }
    }
    return true;
}

namespace {

// Drops the tables of an interrupted first start (empty, checked by the caller).
bool largarIncompleto(const QSqlDatabase &db, QString &erro)
{
    QStringList tabelas;
    {
        // The names are collected and the query destroyed before anything is dropped, since SQLite
        // refuses DROP TABLE while a SELECT on the connection is still open.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                   "AND name NOT LIKE 'sqlite_%'"))) {
            erro = textoErroSql(q);
            return false;
        }
        while (q.next())
            tabelas << q.value(0).toString();
    }
    // SQLite removes a table's indexes along with it, so only tables need dropping.
    for (const QString &t : tabelas) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("DROP TABLE \"%1\"").arg(t))) {
            erro = textoErroSql(q);
            return false;
        }
    }
    return true;
}

} // namespace

bool db_provisionarSchemaSeVazio(const QSqlDatabase &db, const QString &caminho, QString *erroOut,
                                 bool limparIncompleto)
{
    qInfo().noquote() << "DB: loja.sqlite vazio em" << caminho
                      << "— a criar schema + dados de arranque automaticamente.";
    const QString schema = db_lerRecursoTexto(QStringLiteral(":/sql/sqlite_schema.sql"));
    const QString seed = db_lerRecursoTexto(QStringLiteral(":/sql/seed_inicial.sql"));
    // Without a schema nothing can be created, so this fails before a transaction is opened. An
    // empty seed is tolerated further down and merely skipped.
    if (schema.isEmpty()) {
        qWarning().noquote() << "DB: recurso :/sql/sqlite_schema.sql vazio ou em falta — verificar resources.qrc. "
                                "BD ficará sem tabelas.";
        if (erroOut)
            *erroOut = QStringLiteral("recurso :/sql/sqlite_schema.sql vazio ou em falta");
        return false;
    }
    // One transaction: a start killed half-way leaves a file without tables,
    // which the next start provisions from nothing.
    QSqlDatabase ligacao = db;
    QString erro;
    if (!ligacao.transaction()) {
        erro = textoErroSql(ligacao);
        qWarning().noquote() << "DB: falha a abrir a transação do schema inicial —" << erro;
        if (erroOut)
            *erroOut = erro;
        return false;
    }
    bool ok = true;
    // Runs inside the transaction, so if a later script fails, the rollback brings the dropped
    // tables back.
    if (limparIncompleto && !largarIncompleto(db, erro)) {
        qWarning().noquote() << "DB: falha a limpar um arranque interrompido —" << erro;
        ok = false;
    }
    if (ok && !db_executarScript(db, schema, erro)) {
        qWarning().noquote() << "DB: falha a criar schema inicial —" << erro;
        ok = false;
    }
    if (ok && !seed.isEmpty() && !db_executarScript(db, seed, erro)) {
        qWarning().noquote() << "DB: falhou o seed inicial —" << erro;
        ok = false;
    }
    if (ok && !ligacao.commit()) {
        erro = textoErroSql(ligacao);
        ok = false;
    }
    // Every failure after the transaction was opened ends here, a refused commit included. The
    // error text was taken earlier, before rollback() can replace the connection's last error.
    if (!ok) {
        ligacao.rollback();
        if (erroOut)
            *erroOut = erro;
        return false;
    }
    qInfo().noquote() << "DB: schema + seed inicial criados com sucesso.";
    return true;
}

namespace {
// Declared ahead because db_objetosEsquema() needs it before its definition further down.
int colunaExiste(const QSqlDatabase &db, const char *tabela, const char *coluna);
} // namespace

QHash<QString, QString> db_colunasTabela(const QSqlDatabase &db, const QString &tabela)
{
    QHash<QString, QString> r;
    QSqlQuery q(db);
    // The name is placed in the SQL text, so its double quotes are removed to keep it within the
    // quoted identifier. SQLite returns no rows for an unknown table, which makes an empty result
    // mean that the table is missing or the query failed.
    if (!q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(QString(tabela).remove(QLatin1Char('"')))))
        return r;
    while (q.next())
        r.insert(q.value(1).toString(), q.value(2).toString().trimmed().toUpper());
    return r;
}

const ObjetosEsquema &db_objetosEsquema()
{
    // Built on the first call and kept for the life of the process. C++ runs the initialiser of a
    // local static once even when threads arrive together.
    static const ObjetosEsquema objetos = [] {
        ObjetosEsquema o;
        const QString nome = QStringLiteral("pos_objetos_esquema");
        {
            // The inner block destroys the connection handle and its queries before
            // removeDatabase(), which Qt requires to release a connection properly.
            QSqlDatabase m = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
            m.setDatabaseName(QStringLiteral(":memory:"));
            QString erro;
            if (m.open() && db_executarScript(m, db_lerRecursoTexto(QStringLiteral(":/sql/sqlite_schema.sql")), erro)) {
                QSqlQuery q(m);
                // Taken before the migrations run, so tabelas, indices and outros name what the
                // script creates and nothing that only a migration adds.
                q.exec(QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"));
                while (q.next()) {
                    const QString tipo = q.value(0).toString();
                    const QString n = q.value(1).toString();
                    if (tipo == QLatin1String("table"))
                        o.tabelas.insert(n);
                    else if (tipo == QLatin1String("index"))
                        o.indices.insert(n);
                    else
                        o.outros.insert(n);
                }
                // Resets the SELECT so that it does not hold the schema while migrations alter it.
                q.finish();
                // The layout a new shop ends with: the script, then every
                // migration the way the runner applies it (quietly here).
                for (std::size_t i = 0; i < MIGRACOES_N; ++i) {
                    const Migracao &mg = MIGRACOES[i];
                    // Skips when the column is already there (1) and also when its table is
                    // missing (-1), the two cases in which db_autoMigrarSqlite() does not run the
                    // SQL either.
                    if (mg.tabela && mg.coluna && colunaExiste(m, mg.tabela, mg.coluna) != 0)
                        continue;
                    QString e;
                    // A failing migration is logged and the loop goes on, so colunas describes
                    // whatever was really built.
                    if (!db_executarScript(m, QString::fromUtf8(mg.sql), e))
                        qWarning().noquote() << "DB: esquema de referência: migração" << mg.versao << e;
                }
                QStringList todas;
                if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                          "AND name NOT LIKE 'sqlite_%'")))
                    while (q.next())
                        todas << q.value(0).toString();
                for (const QString &t : std::as_const(todas))
                    o.colunas.insert(t, db_colunasTabela(m, t));
            }
            m.close();
        }
        QSqlDatabase::removeDatabase(nome);
        // Starts as all tables of the script; the loop below takes out those that a migration also
        // creates.
        o.tabelasBase = o.tabelas;
        // These patterns decide which tables and columns are credited to a migration. They need
        // single spaces and unquoted names: "ALTER TABLE t ADD COLUMN c" is recorded as (t, c),
        // but a quoted name is not found, and db_compararColunas() would then report its absence
        // as a difference.
        static const QRegularExpression criada(QStringLiteral("CREATE TABLE IF NOT EXISTS (\\w+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression acrescentada(QStringLiteral("ALTER TABLE (\\w+) ADD COLUMN (\\w+)"),
                                                     QRegularExpression::CaseInsensitiveOption);
        for (std::size_t i = 0; i < MIGRACOES_N; ++i) {
            const Migracao &mg = MIGRACOES[i];
            o.versoes.insert(mg.versao);
            const QString sql = QString::fromUtf8(mg.sql);
            auto it = criada.globalMatch(sql);
            while (it.hasNext()) {
                const QString t = it.next().captured(1);
                o.tabelasBase.remove(t);
                o.tabelasMigracao[mg.versao] << t;
            }
            auto ac = acrescentada.globalMatch(sql);
            while (ac.hasNext()) {
                const QRegularExpressionMatch c = ac.next();
                o.colunasMigracao[mg.versao].append({c.captured(1), c.captured(2)});
            }
        }
        return o;
    }();
    return objetos;
}

// Compares the file with the reference layout, allowing for migrations it has not recorded. Only
// tables of the reference are visited, so extra tables in the file go unnoticed.
ColunasBd db_compararColunas(const QSqlDatabase &db, QString *motivo)
{
    const ObjetosEsquema &esquema = db_objetosEsquema();
    const auto resultado = [motivo](ColunasBd r, const QString &texto) {
        if (motivo)
            *motivo = texto;
        return r;
    };
    // With no reference there is nothing to compare, and an empty loop would wrongly end in
    // Iguais.
    if (esquema.colunas.isEmpty())
        return resultado(ColunasBd::Diferentes, QStringLiteral("esquema da loja indisponível"));

    // Stays empty when schema_migrations does not exist, and every migration then counts as still
    // to be applied.
    QSet<int> aplicadas;
    if (!db_colunasTabela(db, QStringLiteral("schema_migrations")).isEmpty()) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT versao FROM schema_migrations")))
            return resultado(ColunasBd::Diferentes, textoErroSql(q));
        while (q.next())
            aplicadas.insert(q.value(0).toInt());
    }
    // Looks for recorded versions this program does not know. If it knows 1 to 12 and the file
    // records 14, the result is MaisRecente, with 14 and 12 in the reason. This comes before the
    // column check, since a newer layout would only show up there as differences.
    int maisAlta = 0;
    for (int v : std::as_const(aplicadas))
        if (!esquema.versoes.contains(v))
            maisAlta = qMax(maisAlta, v);
    if (maisAlta > 0) {
        int nossa = 0;
        for (int v : esquema.versoes)
            nossa = qMax(nossa, v);
        return resultado(ColunasBd::MaisRecente,
                         QStringLiteral("regista a migração %1; este programa vai até à %2")
                             .arg(QString::number(maisAlta), QString::number(nossa)));
    }

    // What the migrations the file lacks would still add.
    QHash<QString, QSet<QString>> porAcrescentar;
    QSet<QString> porCriar;
    for (auto it = esquema.colunasMigracao.cbegin(); it != esquema.colunasMigracao.cend(); ++it)
        if (!aplicadas.contains(it.key()))
            for (const auto &c : it.value())
                porAcrescentar[c.first].insert(c.second);
    // A table may be created by several migrations. It may be missing only when none of them has
    // been applied; one applied migration is enough to require it.
    QHash<QString, bool> criadaPorAplicada;
    for (auto it = esquema.tabelasMigracao.cbegin(); it != esquema.tabelasMigracao.cend(); ++it)
        for (const QString &t : it.value())
            criadaPorAplicada[t] = criadaPorAplicada.value(t) || aplicadas.contains(it.key());
    for (auto it = criadaPorAplicada.cbegin(); it != criadaPorAplicada.cend(); ++it)
        if (!it.value())
            porCriar.insert(it.key());

    // Hash order can vary between runs, so names are sorted to make the reported table and columns
    // the same each time.
    QStringList tabelas = esquema.colunas.keys();
    tabelas.sort();
    for (const QString &t : std::as_const(tabelas)) {
        QHash<QString, QString> esperadas = esquema.colunas.value(t);
        // Columns of outstanding migrations are not expected yet: if the reference has a, b and c,
        // and the migration adding c is not recorded, only a and b are required.
        for (const QString &c : porAcrescentar.value(t))
            esperadas.remove(c);
        const QHash<QString, QString> reais = db_colunasTabela(db, t);
        if (reais.isEmpty()) {
            if (porCriar.contains(t))
                continue;
            return resultado(ColunasBd::Diferentes, QStringLiteral("falta a tabela %1").arg(t));
        }
        QStringList diferencas;
        QStringList nomes = esperadas.keys();
        nomes.sort();
        for (const QString &c : std::as_const(nomes)) {
            if (!reais.contains(c))
                diferencas << QStringLiteral("falta a coluna %1").arg(c);
            else if (reais.value(c) != esperadas.value(c))
                diferencas << QStringLiteral("a coluna %1 é %2 em vez de %3").arg(c, reais.value(c), esperadas.value(c));
        }
        nomes = reais.keys();
        nomes.sort();
        for (const QString &c : std::as_const(nomes))
            if (!esperadas.contains(c))
                diferencas << QStringLiteral("a coluna %1 não pertence à tabela").arg(c);
        // Stops at the first table that differs and names at most four of its differences, which
        // keeps the reason short.
        if (!diferencas.isEmpty())
            return resultado(ColunasBd::Diferentes,
                             QStringLiteral("tabela %1: %2").arg(t, diferencas.mid(0, 4).join(QStringLiteral("; "))));
    }
    return resultado(ColunasBd::Iguais, QString());
}

// Tells what a file holds from the objects listed in sqlite_master, on a temporary connection of
// its own.
EstadoFicheiroBd db_classificarFicheiro(const QString &caminho, QString *motivo)
{
    static QAtomicInt contador;
    // The counter gives each call its own connection name, such as pos_classificar_1. Reusing a
    // name would make Qt replace the earlier connection.
    const QString nome = QStringLiteral("pos_classificar_%1").arg(contador.fetchAndAddRelaxed(1) + 1);
    const ObjetosEsquema &esquema = db_objetosEsquema();
    EstadoFicheiroBd estado = EstadoFicheiroBd::Vazio;
    QString falha;
    {
        QSqlDatabase v = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        // Not read-only: a file left by a crash may need its write-ahead
        // log recovered before anything can be read.
        v.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        v.setDatabaseName(caminho);
        // The driver creates what is missing, so a path without a file normally ends as Vazio.
        // With the busy timeout at zero, a locked file is reported as Ilegivel at once instead of
        // being waited for.
        if (!v.open()) {
            estado = EstadoFicheiroBd::Ilegivel;
            falha = textoErroSql(v);
        } else {
            QSqlQuery q(v);
            // SQLite usually reads the file only at the first statement, so content that is not a
            // database gets past open() and is caught here.
            if (!q.exec(QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"))) {
                estado = EstadoFicheiroBd::Ilegivel;
                falha = textoErroSql(q);
            } else {
                bool temConfig = false;
                // Holds only while each object is a table or index named by the schema script; a
                // view or trigger clears it at once.
                bool soDoEsquema = true;
                QStringList tabelas;
                while (q.next()) {
                    const QString tipo = q.value(0).toString();
                    const QString n = q.value(1).toString();
                    if (tipo == QLatin1String("table")) {
                        temConfig = temConfig || n == QLatin1String("config");
                        soDoEsquema = soDoEsquema && esquema.tabelas.contains(n);
                        tabelas << n;
                    } else if (tipo == QLatin1String("index")) {
                        soDoEsquema = soDoEsquema && esquema.indices.contains(n);
                    } else {
                        soDoEsquema = false;
                    }
                }
                // The order of these tests matters. A config table makes the file a Loja whatever
                // else it contains, and only files without one are tested for being empty, foreign
                // or half created.
                if (temConfig) {
                    estado = EstadoFicheiroBd::Loja;
                } else if (tabelas.isEmpty() && soDoEsquema) {
                    estado = EstadoFicheiroBd::Vazio;
                } else if (!soDoEsquema) {
                    estado = EstadoFicheiroBd::Estranho;
                } else {
                    estado = EstadoFicheiroBd::Incompleto;
                    for (const QString &t : std::as_const(tabelas)) {
                        QSqlQuery c(v);
                        // Incompleto promises empty tables, which largarIncompleto() relies on
                        // when it drops them. One row is enough for Estranho, and so is a table
                        // that cannot be read.
                        if (!c.exec(QStringLiteral("SELECT 1 FROM \"%1\" LIMIT 1").arg(t)) || c.next()) {
                            estado = EstadoFicheiroBd::Estranho;
                            break;
                        }
                    }
                }
            }
            q.finish();
        }
        v.close();
    }
    QSqlDatabase::removeDatabase(nome);
    // Carries text only for Ilegivel; for other states the caller's string is emptied.
    if (motivo)
        *motivo = falha;
    return estado;
}

namespace {

// 1 when the column exists, 0 when the table exists without it, -1 when the
// table has no columns (missing table or failed query).
int colunaExiste(const QSqlDatabase &db, const char *tabela, const char *coluna)
{
    QSqlQuery q(db);
    // The table name goes in unquoted, so a migration must give a plain identifier.
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(tabela))))
        return -1;
    bool algumaLinha = false;
    const QString alvo = QLatin1String(coluna);
    while (q.next()) {
        algumaLinha = true;
        // This comparison is case-sensitive although SQLite's column names are not, so a migration
        // must spell the column as the table does.
        if (q.value(1).toString() == alvo)
            return 1;
    }
    return algumaLinha ? 0 : -1;
}

} // namespace

bool db_autoMigrarSqlite(const QSqlDatabase &db, QString *erroOut)
{
    {
        QSqlQuery q(db);
        // The result is not tested here. If the table cannot be created, recording the first
        // migration fails below and the function returns false.
        q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations (versao INTEGER PRIMARY KEY, "
                              "descricao TEXT, aplicada_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)"));
    }
    QSqlDatabase ligacao = db;
    bool tudoOk = true;
    // Array order is the order of application, so a migration that builds on another must come
    // after it.
    for (std::size_t i = 0; i < MIGRACOES_N; ++i) {
        const Migracao &m = MIGRACOES[i];
        const QString descricao = QString::fromUtf8(m.descricao);
        {
            // The block ends the lookup before the transaction starts, leaving no open read while
            // the table is altered.
            QSqlQuery q(db);
            if (q.prepare(QStringLiteral("SELECT 1 FROM schema_migrations WHERE versao = ?"))) {
                q.addBindValue(m.versao);
                if (q.exec() && q.next())
                    continue;
            }
        }
        // Unlike the failures below, this one does not end the run: the remaining migrations are
        // still tried, and false is returned at the end.
        if (!ligacao.transaction()) {
            qWarning().noquote() << "DB: migration" << m.versao
                                 << "— não foi possível abrir transação, tenta no próximo arranque.";
            if (erroOut)
                *erroOut = QStringLiteral("migração %1: transação não aberta").arg(m.versao);
            tudoOk = false;
            continue;
        }
        bool jaFeita = false;
        if (m.tabela && m.coluna) {
            const int existe = colunaExiste(db, m.tabela, m.coluna);
            // The table to be altered does not exist. The migration is skipped without being
            // recorded, so a later run looks at it again, and the result is not turned to false.
            if (existe < 0) {
                ligacao.rollback();
                continue;
            }
            // A file created from a script that already has the column needs only the record;
            // running ADD COLUMN again would fail on the duplicate name.
            jaFeita = existe == 1;
        }
        if (!jaFeita) {
            QString erro;
            if (!db_executarScript(db, QString::fromUtf8(m.sql), erro)) {
                qWarning().noquote() << "DB: migration" << m.versao << "(" << descricao << ") falhou —" << erro;
                if (erroOut)
                    *erroOut = QStringLiteral("migração %1: ").arg(m.versao) + erro;
                ligacao.rollback();
                return false;
            }
        }
        // The record is written in the same transaction as the change, so a crash or failure
        // leaves both or neither and a migration is never half recorded.
        QSqlQuery ins(db);
        bool gravou = ins.prepare(QStringLiteral("INSERT INTO schema_migrations (versao, descricao) VALUES (?, ?)"));
        if (gravou) {
            ins.addBindValue(m.versao);
            ins.addBindValue(descricao);
            gravou = ins.exec();
        }
        if (!gravou) {
            qWarning().noquote() << "DB: migration" << m.versao
                                 << "aplicada mas falhou a registar em schema_migrations:" << textoErroSql(ins);
            if (erroOut)
                *erroOut = QStringLiteral("migração %1: ").arg(m.versao) + textoErroSql(ins);
            ligacao.rollback();
            return false;
        }
        // A refused commit is rolled back to close the transaction, and the run ends so that later
        // migrations do not build on a missing one.
        if (!ligacao.commit()) {
            const QString erroCommit = textoErroSql(ligacao);
            qWarning().noquote() << "DB: migration" << m.versao << "não confirmada:" << erroCommit;
            if (erroOut)
                *erroOut = QStringLiteral("migração %1: ").arg(m.versao) + erroCommit;
            ligacao.rollback();
            return false;
        }
        qInfo().noquote() << "DB: migration" << m.versao << "(" << descricao << ") aplicada.";
    }
    return tudoOk;
}
