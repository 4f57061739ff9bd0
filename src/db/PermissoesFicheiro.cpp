/*
 * Sets the access rights of the database file and turns a failed open or write into a reason the
 * staff can act on. Both rights calls share one helper and differ only in the write flag. The
 * ownership check and the disk diagnosis change nothing on disk: they query the file system and
 * hand back a text, where empty means no cause was found.
 */
#include "db/PermissoesFicheiro.h"

#include "db/ErroSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

bool aplicar(const QString &caminho, bool escrita)
{
    if (caminho.isEmpty() || !QFile::exists(caminho))
        return false;
#ifdef Q_OS_WIN
    const QFileDevice::Permissions p = escrita ? QFileDevice::Permissions(0x6666) : QFileDevice::Permissions(0x4444);
    return QFile::setPermissions(caminho, p);
#else
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (escrita)
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    // A failure here does not stop the loop: the companions are still tried, and the result is
    // true only if every file present took the rights.
    bool ok = QFile::setPermissions(caminho, p);
    for (const char *sufixo : {"-wal", "-shm"}) {
        const QString companheiro = caminho + QLatin1String(sufixo);
        // The call stands before "&& ok" so that an earlier failure cannot short-circuit it.
        if (QFile::exists(companheiro))
            ok = QFile::setPermissions(companheiro, p) && ok;
    }
    return ok;
#endif
}

} // namespace

bool db_permissoesEmUso(const QString &caminho) { return aplicar(caminho, true); }
bool db_permissoesEmRepouso(const QString &caminho) { return aplicar(caminho, false); }

bool db_ficheiroDoUtilizador(const QString &caminho, QString *motivo)
{
    const QFileInfo fi(caminho);
    QString falha;
    // Tested first because isFile() follows links and would accept a link to a regular file.
    if (fi.isSymLink())
        falha = QStringLiteral("o caminho é uma ligação simbólica");
    else if (!fi.isFile())
        falha = QStringLiteral("o caminho não é um ficheiro normal");
#ifndef Q_OS_WIN
    else if (fi.ownerId() != ::geteuid())
        falha = QStringLiteral("o ficheiro pertence a outro utilizador");
#endif
    // Written on success too, which clears any older text.
    if (motivo)
        *motivo = falha;
    return falha.isEmpty();
}

QString db_textoDiscoSemEscrita(const QString &pasta, const QString &motivo)
{
    const QString m = motivo.toLower();
    static const char *const deEscrita[] = {"i/o", "full", "readonly", "read-only", "unable to open", "cannot open"};
    // textoErroSql names a full disk itself, in place of SQLite's words.
    bool escrita = db_eTextoDiscoCheio(motivo);
    // Substring match on the lowered text: "disk I/O error" matches "i/o".
    for (const char *e : deEscrita)
        escrita = escrita || m.contains(QLatin1String(e));
    if (!escrita)
        return QString();
    const QString nome = QDir::toNativeSeparators(pasta);
    const QStorageInfo disco(pasta);
    // Comes before the folder test, since access() also refuses writing on a read-only file system
    // and would give the vaguer reason.
    if (disco.isValid() && disco.isReady() && disco.isReadOnly())
        return QStringLiteral("o disco da pasta de dados (%1) só permite leitura; o Tarvelo POS precisa de escrever "
                              "nela. A base de dados não foi alterada.")
            .arg(nome);
#ifndef Q_OS_WIN
    // Creating files in a folder takes both write and search rights.
    if (::access(QFile::encodeName(pasta).constData(), W_OK | X_OK) != 0)
#else
    if (!QFileInfo(pasta).isWritable())
#endif
        return QStringLiteral("a pasta de dados (%1) não pode ser escrita; o Tarvelo POS precisa de escrever nela. "
                              "A base de dados não foi alterada.")
            .arg(nome);
    // Below this the database cannot take a write-ahead log and a checkpoint.
    constexpr qint64 kMinimoLivre = 16 * 1024 * 1024;
    // An invalid volume reports -1 bytes, which would pass as full without the first checks. With
    // 10000000 bytes free the text says 9 MB.
    if (disco.isValid() && disco.isReady() && disco.bytesAvailable() < kMinimoLivre)
        return QStringLiteral("o disco da pasta de dados (%1) está cheio (%2 MB livres); liberta espaço e volta a "
                              "abrir o programa. A base de dados não foi alterada.")
            .arg(nome, QString::number(disco.bytesAvailable() / (1024 * 1024)));
    return QString();
}
