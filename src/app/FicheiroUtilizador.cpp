/*
 * Replaces a user's file in one step: the content goes into a hidden temporary file beside the
 * target, which is renamed over the target once it is on disk. The order is abrir(), writes into
 * dispositivo(), then confirmar(). m_temp carries the state between them: abrir() sets it, and
 * falhar() or a successful confirmar() drops it. Failures of both steps leave through falhar(),
 * which also builds the text erro() returns. The free functions hold the Windows and POSIX
 * differences and work without the class.
 */
#include "app/FicheiroUtilizador.h"

#include "app/Pastas.h"
#include "db/ErroSql.h"
#include "i18n/I18n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool ficheiro_destinoRecusado(const QString &caminho)
{
#ifdef Q_OS_WIN
    const QFileInfo fi(caminho);
    // exists() looks at a link's target, so a dangling link is caught only by the link tests
    // before it.
    return fi.isSymLink() || fi.isJunction() || (fi.exists() && !fi.isFile());
#else
    struct stat st {};
    // lstat() judges a link itself, not what it points to. A failure other than ENOENT counts as
    // refused: a path that cannot be examined is not written to.
    if (::lstat(QFile::encodeName(caminho).constData(), &st) != 0)
        return errno != ENOENT;
    return !S_ISREG(st.st_mode);
#endif
}

bool ficheiro_renomearPorCima(const QString &de, const QString &para)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
    // MOVEFILE_WRITE_THROUGH waits for the move to reach the disk, so ficheiro_sincronizarPasta()
    // has nothing left to do on Windows.
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(de).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(para).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
#else
    return ::rename(QFile::encodeName(de).constData(), QFile::encodeName(para).constData()) == 0;
#endif
}

QString ficheiro_causaFalha(const QString &destino, qint64 precisa, const QString &origem)
{
    const auto nativo = [](const QString &c) { return QDir::toNativeSeparators(c); };
    // The first cause found wins, so the order matters: the source file, the folder, the disk's
    // state, the folder's permission, and free room last.
    if (!origem.isEmpty()) {
        const QFileInfo o(origem);
        if (!o.exists())
            return I18n::t(QStringLiteral("ficheiro.causa_em_falta"), {{QStringLiteral("caminho"), nativo(origem)}});
        if (!o.isReadable())
            return I18n::t(QStringLiteral("ficheiro.causa_sem_leitura"), {{QStringLiteral("caminho"), nativo(origem)}});
    }
    if (destino.isEmpty())
        return QString();
    const QString pasta = QFileInfo(destino).absolutePath();
    const QVariantMap vars{{QStringLiteral("pasta"), nativo(pasta)}};
    if (!QFileInfo(pasta).isDir())
        return I18n::t(QStringLiteral("ficheiro.causa_pasta_em_falta"), vars);
    const QStorageInfo disco(pasta);
    // A disk whose state cannot be read is not reported as read-only; the later checks still run.
    const bool conhecido = disco.isValid() && disco.isReady();
    if (conhecido && disco.isReadOnly())
        return I18n::t(QStringLiteral("ficheiro.causa_so_leitura"), vars);
#ifdef Q_OS_WIN
    if (!QFileInfo(pasta).isWritable())
#else
    if (::access(QFile::encodeName(pasta).constData(), W_OK | X_OK) != 0)
#endif
        return I18n::t(QStringLiteral("ficheiro.causa_sem_permissao"), vars);
    return db_causaDiscoCheio(pasta, precisa);
}

bool ficheiro_sincronizar(QFile &f)
{
    // fsync() and _commit() cover only what the system already holds, so Qt's own buffer has to go
    // first.
    if (!f.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(f.handle()) == 0;
#else
    return ::fsync(f.handle()) == 0;
#endif
}

bool ficheiro_sincronizarPasta(const QString &pasta)
{
#ifdef Q_OS_WIN
    Q_UNUSED(pasta);
    return true;
#else
    // O_DIRECTORY makes the open fail when the path is not a folder.
    const int fd = ::open(QFile::encodeName(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int r;
    do {
        // A signal can interrupt fsync(); only that case is tried again.
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    ::close(fd);
    return r == 0;
#endif
}

namespace {

// Reads the calling thread's last system error, so it has to be called right after the call that
// failed, before another one overwrites it.
QString erroSistema()
{
#ifdef Q_OS_WIN
    return qt_error_string(int(GetLastError()));
#else
    return QString::fromLocal8Bit(std::strerror(errno));
#endif
}

} // namespace

// The path is made absolute here, so a later change of the working folder does not move the
// target. An empty path stays empty, and abrir() refuses it.
FicheiroUtilizador::FicheiroUtilizador(const QString &caminhoFinal)
    : m_final(caminhoFinal.isEmpty() ? QString() : QFileInfo(caminhoFinal).absoluteFilePath())
{
}

FicheiroUtilizador::~FicheiroUtilizador() = default; // the temporary file removes itself

// Returns false in every case, so callers can write "return falhar(...)". detalhe, usually the
// system's or Qt's own text, is shown only when ficheiro_causaFalha() finds no plainer cause.
bool FicheiroUtilizador::falhar(const QString &chave, const QString &detalhe)
{
    // A failed write names what stopped it (a full disk, no permission), seen
    // while the temporary file still holds its room.
    const QString causa = chave == QLatin1String("ficheiro.erro_gravar") ? ficheiro_causaFalha(m_final) : QString();
    m_erro = I18n::t(chave, {{QStringLiteral("caminho"), QDir::toNativeSeparators(m_final)},
                             {QStringLiteral("pasta"), QDir::toNativeSeparators(QFileInfo(m_final).absolutePath())},
                             {QStringLiteral("erro"), causa.isEmpty() ? detalhe : causa}});
    // Dropping the object also deletes the temporary file, as auto-removal is still on.
    m_temp.reset();
    return false;
}

bool FicheiroUtilizador::abrir()
{
    // A second abrir() starts over: the old error and an unconfirmed temporary file go first.
    m_erro.clear();
    m_temp.reset();
    const QFileInfo fi(m_final);
    if (m_final.isEmpty() || fi.fileName().isEmpty())
        return falhar(QStringLiteral("ficheiro.erro_destino"));
    const QString pasta = fi.absolutePath();
    // Only a missing folder is passed on, because criarPastaPrivada() also sets a folder that
    // already exists to owner-only, which would shut others out of a folder the user shares.
    if (!QFileInfo(pasta).isDir() && !criarPastaPrivada(pasta))
        return falhar(QStringLiteral("ficheiro.erro_pasta"));
    if (ficheiro_destinoRecusado(m_final))
        return falhar(QStringLiteral("ficheiro.erro_destino"));

    // A hidden name in the same folder, so that the rename stays on one
    // file system; created new (never an existing file or link), 0600.
    m_temp = std::make_unique<QTemporaryFile>(pasta + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".XXXXXX"));
    // For venda.pdf the name is ".venda.pdf." plus six characters that open() puts in place of the
    // X's.
    if (!m_temp->open())
        return falhar(QStringLiteral("ficheiro.erro_gravar"), m_temp->errorString());
    if (!m_temp->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return falhar(QStringLiteral("ficheiro.erro_gravar"), m_temp->errorString());
    return true;
}

// The object keeps ownership; the pointer is good until confirmar(), the next abrir() or the
// destructor.
QIODevice *FicheiroUtilizador::dispositivo()
{
    return m_temp.get();
}

bool FicheiroUtilizador::confirmar()
{
    // Reached when abrir() failed, was not called, or the file was already confirmed. The earlier
    // message, if there is one, goes along as the detail.
    if (!m_temp)
        return falhar(QStringLiteral("ficheiro.erro_gravar"), m_erro);
    // error() also shows a failure left by the caller's own writes, so content cut short is not
    // renamed into place.
    if (m_temp->error() != QFileDevice::NoError || !ficheiro_sincronizar(*m_temp))
        return falhar(QStringLiteral("ficheiro.erro_gravar"), m_temp->errorString());
    const QString temporario = m_temp->fileName();
    // Closing can bring up a write error of its own, so the error is read again before the
    // previous file is replaced.
    m_temp->close();
    if (m_temp->error() != QFileDevice::NoError)
        return falhar(QStringLiteral("ficheiro.erro_gravar"), m_temp->errorString());
    // Checked again: a link may have been planted while the file was written.
    if (ficheiro_destinoRecusado(m_final))
        return falhar(QStringLiteral("ficheiro.erro_destino"));
    if (!ficheiro_renomearPorCima(temporario, m_final))
        return falhar(QStringLiteral("ficheiro.erro_gravar"), erroSistema());
    // Turned off only after the rename: until then each early return still needs the temporary
    // file deleted.
    m_temp->setAutoRemove(false);
    m_temp.reset();
    // Only a warning: the new file already stands at the final name, and false would tell the user
    // that nothing was replaced.
    if (!ficheiro_sincronizarPasta(QFileInfo(m_final).absolutePath()))
        qWarning("Ficheiro: a pasta de %s não foi sincronizada com o disco", qPrintable(m_final));
    return true;
}
