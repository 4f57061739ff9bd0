#pragma once

#include <QString>

#include <memory>

class QFile;
class QIODevice;
class QTemporaryFile;

// A file the program writes for the user at a path the user chose: exports,
// PDFs, slips, labels, inventory files.
//
//   FicheiroUtilizador f(caminho);
//   if (!f.abrir())        -> f.erro()
//   ... write into f.dispositivo() ...
//   if (!f.confirmar())    -> f.erro()
//
// The content goes into a new temporary file in the target folder and is
// renamed over the final name only when whole (flushed and synced, then the
// folder synced): the final name holds the previous file or the complete new
// one, never a part. Anything at the final name that is not a regular file
// (a symbolic link, a FIFO, a folder, a device) is refused in abrir() and
// again just before the rename, so nothing is ever written through a link.
// The file is owner-only (0600) and the folders abrir() creates are 0700,
// whatever the umask. Leaving without a successful confirmar() removes the
// temporary file and leaves the final name as it was. erro() is a text for
// the user (a translation key's text).
class FicheiroUtilizador {
public:
    explicit FicheiroUtilizador(const QString &caminhoFinal);
    ~FicheiroUtilizador();

    FicheiroUtilizador(const FicheiroUtilizador &) = delete;
    FicheiroUtilizador &operator=(const FicheiroUtilizador &) = delete;

    [[nodiscard]] bool abrir();
    // The open temporary file; nullptr before abrir() succeeded.
    QIODevice *dispositivo();
    [[nodiscard]] bool confirmar();

    const QString &caminhoFinal() const { return m_final; }
    const QString &erro() const { return m_erro; }

private:
    bool falhar(const QString &chave, const QString &detalhe = QString());

    QString m_final;
    QString m_erro;
    std::unique_ptr<QTemporaryFile> m_temp;
};

// Whether something other than a regular file sits at the path (a symbolic
// link, even a dangling one, a FIFO, a folder, a device). False when nothing
// is there.
bool ficheiro_destinoRecusado(const QString &caminho);

// Renames de over para in one atomic step; a link at para is replaced, never
// followed.
[[nodiscard]] bool ficheiro_renomearPorCima(const QString &de, const QString &para);

// Why a file could not be written at destino (or read at origem, when
// given), in words for the staff: the file to read is missing or unreadable,
// the folder is missing, read-only or not writable, or its disk has less free
// room than precisa bytes (at least 1 MiB). Empty when none of these shows:
// the caller then names the system's own error.
QString ficheiro_causaFalha(const QString &destino, qint64 precisa = 0, const QString &origem = QString());

// Flushes an open file's buffer and then its content to disk.
[[nodiscard]] bool ficheiro_sincronizar(QFile &f);

// Flushes a folder's entries (renames, new files) to disk (POSIX; Windows
// renames are written through).
[[nodiscard]] bool ficheiro_sincronizarPasta(const QString &pasta);
