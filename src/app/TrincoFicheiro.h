#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Exclusive lock held on a file for as long as this object lives. The file
// is opened only as a regular file, never through a link, a FIFO or a
// device, and is created owner-only. The lock goes with the process, so a
// crash leaves nothing stale.
class TrincoFicheiro {
public:
    enum class Resultado { Obtido, Ocupado, Erro };

    explicit TrincoFicheiro(QString caminho);
    ~TrincoFicheiro();
    TrincoFicheiro(const TrincoFicheiro &) = delete;
    TrincoFicheiro &operator=(const TrincoFicheiro &) = delete;

    // Does not wait: Ocupado when another holder has it; Erro (motivo) when
    // the path cannot be used as a lock file.
    Resultado obter(QString *motivo = nullptr);
    void libertar();
    bool obtido() const;
    QString caminho() const { return m_caminho; }

private:
    QString m_caminho;
#ifdef Q_OS_WIN
    std::unique_ptr<QLockFile> m_trinco;
#else
    int m_fd = -1;
#endif
};
