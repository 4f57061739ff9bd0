/*
 * Carries out the launcher's steps with POSIX calls. A path read from the system passes through
 * deBytes into the wide form that lancar joins and measures, and through paraBytes before stat,
 * chdir or exec sees it, so the two must stay exact inverses.
 */
#include "SistemaPosix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// File names are bytes on POSIX; the launcher keeps them as one wide unit
// per byte and gives the same bytes back.
std::wstring deBytes(const std::string &b)
{
    std::wstring r;
    r.reserve(b.size());
    // The step through unsigned char keeps a byte such as 0xC3 at 0xC3; where char is signed, a
    // direct cast would extend its sign.
    for (const char c : b)
        r += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return r;
}

std::string paraBytes(const std::wstring &w)
{
    std::string r;
    r.reserve(w.size());
    for (const wchar_t c : w)
        r += static_cast<char>(static_cast<unsigned char>(c));
    return r;
}

} // namespace

bool SistemaPosix::versao(VersaoSistema &)
{
    return false;
}

bool SistemaPosix::caminhoProprio(std::wstring &caminho)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    // readlink adds no terminator and cuts a long target without an error, so a result that fills
    // the buffer is taken as cut and refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf)
        return false;
    caminho = deBytes(std::string(buf, static_cast<std::size_t>(n)));
    return true;
}

std::size_t SistemaPosix::limiteCaminho() const
{
    return PATH_MAX;
}

bool SistemaPosix::existe(const std::wstring &caminho)
{
    struct stat st {};
    return stat(paraBytes(caminho).c_str(), &st) == 0;
}

unsigned long SistemaPosix::iniciar(const std::wstring &programa, const std::wstring &pasta)
{
    // Both strings are built before fork, which leaves the child nothing but system calls to make.
    const std::string prog = paraBytes(programa);
    const std::string dir = paraBytes(pasta);
    // The child reports a failed chdir or exec through a pipe that a
    // successful exec closes.
    int canal[2];
    if (pipe2(canal, O_CLOEXEC) != 0)
        return static_cast<unsigned long>(errno);
    const pid_t pid = fork();
    if (pid < 0) {
        // Saved first, because close may change errno.
        const int e = errno;
        close(canal[0]);
        close(canal[1]);
        return static_cast<unsigned long>(e);
    }
    if (pid == 0) {
        close(canal[0]);
        char *const argv[] = {const_cast<char *>(prog.c_str()), nullptr};
        if (chdir(dir.c_str()) == 0)
            execv(prog.c_str(), argv);
        const int e = errno;
        ssize_t escrito = write(canal[1], &e, sizeof e);
        (void)escrito;
        // _exit leaves without running the exit handlers or flushing the stdio buffers that the
        // child copied from its parent.
        _exit(127);
    }
    // The parent must drop its write end before reading; while it stayed open, read would block
    // after a successful exec instead of seeing the end of the pipe.
    close(canal[1]);
    int e = 0;
    ssize_t lido;
    do {
        lido = read(canal[0], &e, sizeof e);
    } while (lido < 0 && errno == EINTR);
    close(canal[0]);
    // A whole int is the errno the child sent, for example ENOENT. The end of the pipe gives lido
    // 0, which means that exec took place.
    return lido == static_cast<ssize_t>(sizeof e) ? static_cast<unsigned long>(e) : 0UL;
}

void SistemaPosix::mostrar(const std::wstring &titulo, const std::wstring &texto, IconeMensagem)
{
    const std::string t = textoUtf8(titulo) + ": " + textoUtf8(texto) + "\n";
    std::fputs(t.c_str(), stderr);
    std::fflush(stderr);
}
