#include "backup/BackupFicheiros.h"

#include "db/DbSchema.h"
#include "app/Relogio.h"
#include "db/ErroSql.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cstdio>
#include <unistd.h>
#endif

namespace {

// Creates a new, empty file that only its owner may read and write (POSIX);
// fails when the file exists.
bool criarFicheiroNovo(QFile &f, QString *motivo)
{
#ifdef Q_OS_WIN
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#else
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    if (!ok && motivo)
        *motivo = f.errorString();
    return ok;
}

bool sincronizarDisco(QFile &f)
{
    if (!f.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(f.handle()) == 0;
#else
    return ::fsync(f.handle()) == 0;
#endif
}

} // namespace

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
    return Relogio::agora().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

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
    if (!f.open(QIODevice::ReadWrite) || f.size() == 0 || !sincronizarDisco(f)) {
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
    if (!criarFicheiroNovo(para, motivo))
        return false;

    bool ok = true;
    QByteArray bloco;
    while (ok) {
        bloco = de.read(1 << 20);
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
    if (ok && !sincronizarDisco(para)) {
        ok = false;
        if (motivo)
            *motivo = para.errorString();
    }
    para.close();
    if (ok && para.error() != QFileDevice::NoError) {
        ok = false;
        if (motivo)
            *motivo = para.errorString();
    }
    if (!ok)
        QFile::remove(destino);
    return ok;
}

bool db_verificarBdLoja(const QString &caminho, QString *motivo)
{
    static QAtomicInt contador;
    const QString nome = QStringLiteral("pos_verificar_backup_%1").arg(contador.fetchAndAddRelaxed(1) + 1);
    QString falha;
    {
        QSqlDatabase v = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        v.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        v.setDatabaseName(caminho);
        if (!v.open()) {
            falha = textoErroSql(v);
        } else {
            QSqlQuery q(v);
            if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
                falha = textoErroSql(q);
            } else {
                QStringList linhas;
                while (q.next())
                    linhas << q.value(0).toString();
                if (linhas != QStringList{QStringLiteral("ok")})
                    falha = linhas.isEmpty() ? QStringLiteral("quick_check sem resposta") : linhas.join(QStringLiteral("; "));
            }
            if (falha.isEmpty()) {
                // Every table of the shop layout, and no trigger or view the
                // layout does not make: those would run inside the shop.
                const ObjetosEsquema &esquema = db_objetosEsquema();
                QSet<QString> tabelas;
                QStringList estranhos;
                if (!q.exec(QStringLiteral("SELECT type, name FROM sqlite_master"))) {
                    falha = textoErroSql(q);
                } else {
                    while (q.next()) {
                        const QString tipo = q.value(0).toString();
                        const QString nome = q.value(1).toString();
                        if (tipo == QLatin1String("table"))
                            tabelas.insert(nome);
                        else if (tipo != QLatin1String("index") && !esquema.outros.contains(nome))
                            estranhos << tipo + QLatin1Char(' ') + nome;
                    }
                    QStringList faltam;
                    for (const QString &t : esquema.tabelasBase)
                        if (!tabelas.contains(t))
                            faltam << t;
                    faltam.sort();
                    if (esquema.tabelas.isEmpty())
                        falha = QStringLiteral("esquema da loja indisponível");
                    else if (!tabelas.contains(QStringLiteral("config")))
                        falha = QStringLiteral("sem tabela config");
                    else if (!faltam.isEmpty())
                        falha = QStringLiteral("faltam tabelas: ") + faltam.join(QStringLiteral(", "));
                    else if (!estranhos.isEmpty())
                        falha = QStringLiteral("objetos que a loja não tem: ") + estranhos.join(QStringLiteral(", "));
                }
            }
            q.finish();
        }
        v.close();
    }
    QSqlDatabase::removeDatabase(nome);
    if (motivo)
        *motivo = falha;
    return falha.isEmpty();
}

void db_removerCompanheiros(const QString &caminho)
{
    QFile::remove(caminho + QStringLiteral("-wal"));
    QFile::remove(caminho + QStringLiteral("-shm"));
}

bool db_substituirFicheiro(const QString &de, const QString &para)
{
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(de).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(para).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
#else
    return ::rename(QFile::encodeName(de).constData(), QFile::encodeName(para).constData()) == 0;
#endif
}
