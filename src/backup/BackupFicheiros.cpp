/*
 * Makes backup copies of the shop database, prepares a copy for restoring and puts it in place of
 * the live file. A copy is written to a new file and synced to disk before it counts as made. A
 * restore works on the copy alone: it is checked read-only, then migrated and marked as blocked
 * for synchronisation, and synced, so that db_substituirFicheiro() can rename a finished file over
 * the old one. Leftovers of interrupted runs are removed by db_limparRestosReposicao().
 */
#include "backup/BackupFicheiros.h"

#include "app/FicheiroUtilizador.h"
#include "db/DbSchema.h"
#include "app/Relogio.h"
#include "db/ErroSql.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <functional>

namespace {

// Creates a new, empty file that only its owner may read and write (POSIX);
// fails when the file exists.
bool criarFicheiroNovo(QFile &f, QString *motivo)
{
#ifdef Q_OS_WIN
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#else
    // The rights are given at creation, so the file is at no moment readable by others.
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    if (!ok && motivo)
        *motivo = f.errorString();
    return ok;
}

} // namespace

// Makes a name fit for a file: separators and dots are dropped, so the result cannot point to
// another folder. " Loja 1/A " becomes "Loja_1A", and a name with nothing left becomes "backup".
QString db_nomeBackupLimpo(const QString &nome)
{
    static const QRegularExpression proibidos(QStringLiteral("[^A-Za-z0-9 _-]"));
    QString limpo = nome.trimmed();
    limpo.remove(proibidos);
    limpo.replace(QLatin1Char(' '), QLatin1Char('_'));
    if (limpo.isEmpty())
        limpo = QStringLiteral("backup");
    return limpo;
}

QString db_carimboBackup()
{
    // Fixed width, from year down to second, so sorting by name also sorts by time.
    return Relogio::agora().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// SQLite refuses VACUUM inside a transaction, so db must have none open. destino must not exist
// yet; an existing file is left as it is and the call fails.
bool db_copiarBdAberta(const QSqlDatabase &db, const QString &destino, QString *motivo)
{
    if (!db.isOpen()) {
        if (motivo)
            *motivo = QStringLiteral("ligação fechada");
        return false;
    }
    {
        QFile f(destino);
        if (!criarFicheiroNovo(f, motivo))
            return false;
        // Closed before SQLite opens it by name. VACUUM INTO accepts an existing target only when
        // it is empty.
        f.close();
    }
    // VACUUM INTO writes a consistent snapshot through this connection into
    // the empty file just created, which keeps its owner-only rights.
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("VACUUM INTO ?"))) {
        if (motivo)
            *motivo = textoErroSql(q);
        QFile::remove(destino);
        return false;
    }
    q.addBindValue(destino);
    if (!q.exec()) {
        if (motivo)
            *motivo = textoErroSql(q);
        q.finish();
        QFile::remove(destino);
        return false;
    }
    q.finish();
    QFile f(destino);
    // SQLite wrote the file through its own handle, so it is opened again here to check that it
    // has content and to sync it.
    if (!f.open(QIODevice::ReadWrite) || f.size() == 0 || !ficheiro_sincronizar(f)) {
        if (motivo)
            *motivo = f.errorString();
        f.close();
        QFile::remove(destino);
        return false;
    }
    return true;
}

bool db_copiarFicheiroNovo(const QString &origem, const QString &destino, QString *motivo)
{
    QFile de(origem);
    if (!de.open(QIODevice::ReadOnly)) {
        if (motivo)
            *motivo = de.errorString();
        return false;
    }
    QFile para(destino);
    // Returns without removing destino, which may be an existing file that this call did not make.
    if (!criarFicheiroNovo(para, motivo))
        return false;

    bool ok = true;
    QByteArray bloco;
    while (ok) {
        bloco = de.read(1 << 20);
        // An empty block means either the end of the file or a read error; atEnd() tells them
        // apart.
        if (bloco.isEmpty()) {
            ok = de.atEnd();
            if (!ok && motivo)
                *motivo = de.errorString();
            break;
        }
        if (para.write(bloco) != bloco.size()) {
            ok = false;
            if (motivo)
                *motivo = para.errorString();
        }
    }
    if (ok && !ficheiro_sincronizar(para)) {
        ok = false;
        if (motivo)
            *motivo = para.errorString();
    }
    para.close();
    // Closing flushes what is still buffered, so a late write error may show only here.
    if (ok && para.error() != QFileDevice::NoError) {
        ok = false;
        if (motivo)
            *motivo = para.errorString();
    }
    // A partial copy must not stay behind under a name that looks complete.
    if (!ok)
        QFile::remove(destino);
    return ok;
}

namespace {

// A connection of its own on a file, closed and removed when it leaves.
class LigacaoPropria {
public:
    LigacaoPropria(const QString &caminho, bool soLeitura)
    {
        static QAtomicInt contador;
        // The name must be unique, because addDatabase() with a name in use replaces that
        // connection.
        m_nome = QStringLiteral("pos_reposicao_%1").arg(contador.fetchAndAddRelaxed(1) + 1);
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nome);
        // With a timeout of 0 a locked file fails at once instead of waiting.
        m_db.setConnectOptions(soLeitura ? QStringLiteral("QSQLITE_OPEN_READONLY")
                                         : QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        m_db.setDatabaseName(caminho);
    }
    ~LigacaoPropria()
    {
        m_db.close();
        // Qt wants no handle left on a connection when it is removed, so the member is emptied
        // first. Queries made on db() must also be gone by then, which the callers ensure by
        // keeping them in inner functions.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_nome);
    }
    // A copy would close and remove the same connection a second time.
    LigacaoPropria(const LigacaoPropria &) = delete;
    LigacaoPropria &operator=(const LigacaoPropria &) = delete;

    QSqlDatabase &db() { return m_db; }

private:
    QString m_nome;
    QSqlDatabase m_db;
};

// Integrity, the tables and objects of the shop layout, and the columns at
// the file's own migration level.
ReposicaoPreparada verificarEstrutura(const QSqlDatabase &v, QString &falha)
{
    QSqlQuery q(v);
    if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
        falha = textoErroSql(q);
        return ReposicaoPreparada::Invalida;
    }
    QStringList linhas;
    while (q.next())
        linhas << q.value(0).toString();
    // A sound file answers with the single row "ok"; other rows describe damage and become the
    // reason.
    if (linhas != QStringList{QStringLiteral("ok")}) {
        falha = linhas.isEmpty() ? QStringLiteral("quick_check sem resposta") : linhas.join(QStringLiteral("; "));
        return ReposicaoPreparada::Invalida;
    }
    // Every table of the shop layout, and no trigger or view the layout
    // does not make: those would run inside the shop.
    const ObjetosEsquema &esquema = db_objetosEsquema();
    QSet<QString> tabelas;
    QStringList estranhos;
    if (!q.exec(QStringLiteral("SELECT type, name FROM sqlite_master"))) {
        falha = textoErroSql(q);
        return ReposicaoPreparada::Invalida;
    }
    // Additional tables and indexes are let through; other objects must be known to the layout by
    // name.
    while (q.next()) {
        const QString tipo = q.value(0).toString();
        const QString nome = q.value(1).toString();
        if (tipo == QLatin1String("table"))
            tabelas.insert(nome);
        else if (tipo != QLatin1String("index") && !esquema.outros.contains(nome))
            estranhos << tipo + QLatin1Char(' ') + nome;
    }
    q.finish();
    QStringList faltam;
    for (const QString &t : esquema.tabelasBase)
        if (!tabelas.contains(t))
            faltam << t;
    faltam.sort();
    // The first matching reason is the one reported. The layout itself is tested first, since an
    // empty one gives nothing to compare with.
    if (esquema.tabelas.isEmpty())
        falha = QStringLiteral("esquema da loja indisponível");
    else if (!tabelas.contains(QStringLiteral("config")))
        falha = QStringLiteral("sem tabela config");
    else if (!faltam.isEmpty())
        falha = QStringLiteral("faltam tabelas: ") + faltam.join(QStringLiteral(", "));
    else if (!estranhos.isEmpty())
        falha = QStringLiteral("objetos que a loja não tem: ") + estranhos.join(QStringLiteral(", "));
    if (!falha.isEmpty())
        return ReposicaoPreparada::Invalida;
    // A file from a newer program gets its own result, so the caller can tell it from a damaged
    // one.
    switch (db_compararColunas(v, &falha)) {
    case ColunasBd::Iguais:
        return ReposicaoPreparada::Pronta;
    case ColunasBd::MaisRecente:
        return ReposicaoPreparada::MaisRecente;
    case ColunasBd::Diferentes:
        break;
    }
    return ReposicaoPreparada::Invalida;
}

// Brings the copy to this program's level and writes the restored shop's
// states, all in the copy's own rollback journal (no companions left).
bool migrarEBloquear(QSqlDatabase &v, QString &falha)
{
    {
        QSqlQuery q(v);
        if (!q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) || !q.next()
            || q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
            falha = QStringLiteral("modo de registo não mudou: ") + textoErroSql(q);
            return false;
        }
    }
    if (!db_autoMigrarSqlite(v, &falha)) {
        if (falha.isEmpty())
            falha = QStringLiteral("migração falhou");
        return false;
    }
    // Checked again after migrating: a migration that reports success must also have produced the
    // expected columns.
    if (db_compararColunas(v, &falha) != ColunasBd::Iguais)
        return false;
    // One transaction, so the block and its reason are written together or not at all.
    if (!v.transaction()) {
        falha = textoErroSql(v);
        return false;
    }
    // The restored history must not reach the back office until a super
    // user unblocks it: written before the copy takes the live name.
    const QList<QPair<QString, QString>> estados = {
        {QStringLiteral("sync_bloqueado"), QStringLiteral("1")},
        {QStringLiteral("sync_bloqueado_motivo"), QStringLiteral("backup")},
    };
    for (const auto &e : estados) {
        QSqlQuery q(v);
        // The copied config may already hold these keys, in which case their values are replaced.
        q.prepare(QStringLiteral("INSERT INTO config (chave, valor) VALUES (?, ?) "
                                 "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor"));
        q.addBindValue(e.first);
        q.addBindValue(e.second);
        if (!q.exec()) {
            falha = textoErroSql(q);
            q.finish();
            v.rollback();
            return false;
        }
    }
    if (!v.commit()) {
        falha = textoErroSql(v);
        // A failed commit can leave the SQLite transaction open, so it is ended explicitly.
        v.rollback();
        return false;
    }
    return true;
}

} // namespace

// Works in two passes on copia, which is changed in place and must not be the live file. Only
// Pronta means that it may replace the live database; after a failure in the second pass the copy
// may already be partly changed.
ReposicaoPreparada db_prepararReposicao(const QString &copia, QString *motivo)
{
    QString falha;
    ReposicaoPreparada r = ReposicaoPreparada::Invalida;
    {
        // Read-only, so a file that fails the checks is not altered by them.
        LigacaoPropria l(copia, true);
        if (!l.db().open())
            falha = textoErroSql(l.db());
        else
            r = verificarEstrutura(l.db(), falha);
    }
    // Must follow the end of the block above, which closes the connection that could still be
    // using these files.
    db_removerCompanheiros(copia);
    if (r == ReposicaoPreparada::Pronta) {
        {
            LigacaoPropria l(copia, false);
            if (!l.db().open()) {
                falha = textoErroSql(l.db());
                r = ReposicaoPreparada::Invalida;
            } else if (!migrarEBloquear(l.db(), falha)) {
                r = ReposicaoPreparada::Invalida;
            }
        }
        db_removerCompanheiros(copia);
        QFile f(copia);
        // Synced before any rename, so that the live name cannot come to stand for data that has
        // not reached the disk.
        if (r == ReposicaoPreparada::Pronta && (!f.open(QIODevice::ReadWrite) || !ficheiro_sincronizar(f))) {
            falha = f.errorString();
            r = ReposicaoPreparada::Invalida;
        }
    }
    // Written on success too, replacing what the caller had there.
    if (motivo)
        *motivo = falha;
    return r;
}

// SQLite would take side files left next to a database as belonging to it. The connection must be
// closed first; files that do not exist are no error.
void db_removerCompanheiros(const QString &caminho)
{
    QFile::remove(caminho + QStringLiteral("-wal"));
    QFile::remove(caminho + QStringLiteral("-shm"));
}

bool db_substituirFicheiro(const QString &de, const QString &para)
{
    if (!ficheiro_renomearPorCima(de, para))
        return false;
    // Syncing the folder makes the rename itself last through a power cut. A failure only warns,
    // because the file has already been replaced and false would say otherwise.
    if (!ficheiro_sincronizarPasta(QFileInfo(para).absolutePath()))
        qWarning().noquote() << "DB: a pasta de" << para << "não foi sincronizada com o disco";
    return true;
}

// Goes by file names alone and cannot tell an interrupted run from one still working, so it must
// not run during a copy or restore. Returns the removed names without their folder.
QStringList db_limparRestosReposicao(const QString &caminhoBd)
{
    const QFileInfo bd(caminhoBd);
    const QString base = bd.fileName();
    if (base.isEmpty())
        return {};
    // Without a live database the ".reposicao_" and ".volta" files are kept, as they could hold
    // the only data left.
    const bool comBd = bd.isFile();
    const auto resto = [&](const QString &nome) {
        // For a base of "loja.db", "loja.db.bak_1" is a finished backup and stays, while
        // "loja.db.bak_1.parcial" goes.
        if (nome.startsWith(base + QStringLiteral(".bak_")))
            return nome.contains(QLatin1String(".parcial"));
        return comBd
            && (nome.startsWith(base + QStringLiteral(".reposicao_")) || nome.startsWith(base + QStringLiteral(".volta")));
    };
    QStringList removidos;
    const auto limpar = [&](const QDir &pasta, const std::function<bool(const QString &)> &eResto) {
        // The list is complete before the loop starts, so removing files does not disturb it.
        // Hidden and system files are included, as they would otherwise be passed over.
        for (const QString &nome : pasta.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!eResto(nome))
                continue;
            if (QFile::remove(pasta.filePath(nome))) {
                removidos << nome;
                qInfo().noquote() << "DB: resto de uma cópia ou reposição interrompida removido:" << pasta.filePath(nome);
            } else {
                qWarning().noquote() << "DB: resto de uma cópia ou reposição interrompida não removido:"
                                     << pasta.filePath(nome);
            }
        }
    };
    limpar(bd.absoluteDir(), resto);
    // Partial backups go whether or not a live database exists. A missing folder simply lists
    // nothing.
    limpar(QDir(bd.absolutePath() + QStringLiteral("/backups")),
           [](const QString &nome) { return nome.contains(QLatin1String(".sqlite.parcial")); });
    return removidos;
}
