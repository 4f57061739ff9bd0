/*
 * Takes an exclusive lock on a file without waiting, using QLockFile on Windows and flock() on an
 * open descriptor elsewhere. obter() succeeds again when this object already holds the lock, and
 * libertar() does nothing without one, so the destructor can call it in any state.
 */
#include "app/TrincoFicheiro.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QLockFile>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

TrincoFicheiro::TrincoFicheiro(QString caminho)
    : m_caminho(std::move(caminho))
{
}

TrincoFicheiro::~TrincoFicheiro()
{
    libertar();
}

#ifdef Q_OS_WIN

TrincoFicheiro::Resultado TrincoFicheiro::obter(QString *motivo)
{
    if (m_trinco && m_trinco->isLocked())
        return Resultado::Obtido;
    m_trinco = std::make_unique<QLockFile>(m_caminho);
    // QLockFile by default takes a lock older than 30 seconds for abandoned; 0 turns that age
    // limit off, as this lock may be held for hours.
    m_trinco->setStaleLockTime(0);
    if (m_trinco->tryLock(0))
        return Resultado::Obtido;
    if (m_trinco->error() == QLockFile::LockFailedError)
        return Resultado::Ocupado;
    if (motivo)
        *motivo = QStringLiteral("não foi possível criar %1").arg(m_caminho);
    return Resultado::Erro;
}

void TrincoFicheiro::libertar()
{
    if (m_trinco)
        m_trinco->unlock();
    m_trinco.reset();
}

bool TrincoFicheiro::obtido() const
{
    return m_trinco && m_trinco->isLocked();
}

#else

TrincoFicheiro::Resultado TrincoFicheiro::obter(QString *motivo)
{
    // flock() belongs to the open file, so a second open() here would conflict with our own lock
    // and report Ocupado.
    if (m_fd >= 0)
        return Resultado::Obtido;
    const QByteArray nome = QFile::encodeName(m_caminho);
    // O_NONBLOCK: opening a FIFO never waits for a writer; it is refused below.
    const int fd = ::open(nome.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Saved at once, since building the text may change errno. ELOOP is what O_NOFOLLOW gives
        // for a link.
        const int e = errno;
        if (motivo)
            *motivo = e == ELOOP    ? QStringLiteral("%1 é uma ligação simbólica").arg(m_caminho)
                : e == EISDIR ? QStringLiteral("%1 não é um ficheiro normal deste utilizador").arg(m_caminho)
                              : QStringLiteral("%1: %2").arg(m_caminho, QString::fromLocal8Bit(std::strerror(e)));
        return Resultado::Erro;
    }
    struct stat st {};
    // Checks the opened descriptor, not the path, so the file examined is the file locked, even if
    // the name changes meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        if (motivo)
            *motivo = QStringLiteral("%1 não é um ficheiro normal deste utilizador").arg(m_caminho);
        return Resultado::Erro;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        // Only this error means another holder; the rest are reported as Erro with a reason.
        if (e == EWOULDBLOCK)
            return Resultado::Ocupado;
        if (motivo)
            *motivo = QStringLiteral("%1: %2").arg(m_caminho, QString::fromLocal8Bit(std::strerror(e)));
        return Resultado::Erro;
    }
    ::fchmod(fd, 0600);
    // The descriptor stays open because closing it would give up the lock.
    m_fd = fd;
    return Resultado::Obtido;
}

// The file stays on disk: removing it could let two holders lock two different files under one
// name.
void TrincoFicheiro::libertar()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

bool TrincoFicheiro::obtido() const
{
    return m_fd >= 0;
}

#endif
