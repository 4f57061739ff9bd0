/*
 * Reads a small key file whole into memory, or gives a reason for not doing so. Outside Windows
 * the file is opened once and then checked through its descriptor, so type, access and size belong
 * to the very file that is read. Refusals pass through falha, which pairs the result with its
 * text. The Windows branch checks only existence, opening and size.
 */
#include "db/FicheiroPrivado.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

LeituraPrivada falha(LeituraPrivada r, QString *erro, const QString &motivo)
{
    if (erro)
        *erro = motivo;
    return r;
}

} // namespace

LeituraPrivada lerFicheiroPrivado(const QString &caminho, QByteArray &dados, qsizetype maxBytes, bool restringir,
                                  QString *erro)
{
    dados.clear();
    if (caminho.isEmpty())
        return falha(LeituraPrivada::Ausente, erro, QStringLiteral("ficheiro da chave não existe"));
#ifdef Q_OS_WIN
    Q_UNUSED(restringir);
    QFile f(caminho);
    if (!f.exists())
        return falha(LeituraPrivada::Ausente, erro, QStringLiteral("ficheiro da chave não existe"));
    if (!f.open(QIODevice::ReadOnly))
        return falha(LeituraPrivada::Recusado, erro, QStringLiteral("ficheiro da chave ilegível"));
    if (f.size() > maxBytes)
        return falha(LeituraPrivada::Recusado, erro, QStringLiteral("ficheiro da chave demasiado grande"));
    dados = f.read(maxBytes);
    return LeituraPrivada::Ok;
#else
    const QByteArray nome = QFile::encodeName(caminho);
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(nome.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return falha(LeituraPrivada::Ausente, erro, QStringLiteral("ficheiro da chave não existe"));
        // With O_NOFOLLOW, open fails with ELOOP when the last part of the path is a symbolic
        // link.
        if (errno == ELOOP)
            return falha(LeituraPrivada::Recusado, erro, QStringLiteral("ficheiro da chave é uma ligação simbólica"));
        return falha(LeituraPrivada::Recusado, erro, QStringLiteral("ficheiro da chave ilegível"));
    }
    // Closes the descriptor on every return below.
    struct Fechar {
        int fd;
        ~Fechar() { ::close(fd); }
    } fechar{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return falha(LeituraPrivada::Recusado, erro, QStringLiteral("ficheiro da chave não é um ficheiro normal"));
    // Any bit for group or others counts: mode 0640 leaves 040 here, so the file becomes 0600 with
    // restringir and is refused without it.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        if (!restringir || ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
            return falha(LeituraPrivada::Recusado, erro,
                         QStringLiteral("ficheiro da chave acessível a outros utilizadores"));
    }
    if (st.st_size > maxBytes)
        return falha(LeituraPrivada::Recusado, erro, QStringLiteral("ficheiro da chave demasiado grande"));

    // One buffer of the final capacity: no copy of the contents is left behind.
    dados.resize(maxBytes + 1);
    qsizetype lidos = 0;
    // The buffer has one byte more than allowed, so a file that grew after fstat shows itself:
    // with maxBytes 100, a 101st byte ends the loop and is refused below.
    while (lidos <= maxBytes) {
        const ssize_t n = ::read(fd, dados.data() + lidos, size_t(maxBytes + 1 - lidos));
        // A signal interrupted the read before any byte came; it is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Zeroed first, because clear() alone would let go of the memory with the key bytes
            // still in it.
            dados.fill('\0');
            dados.clear();
            return falha(LeituraPrivada::Recusado, erro, QStringLiteral("ficheiro da chave ilegível"));
        }
        if (n == 0)
            break;
        lidos += n;
    }
    if (lidos > maxBytes) {
        dados.fill('\0');
        dados.clear();
        return falha(LeituraPrivada::Recusado, erro, QStringLiteral("ficheiro da chave demasiado grande"));
    }
    dados.truncate(lidos);
    return LeituraPrivada::Ok;
#endif
}
