#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// A raw print job to a printer installed in the system's print spooler (the
// Windows spooler, or CUPS elsewhere). The bytes reach the printer unchanged.
// Use: abrir, iniciarDocumento, escrever, terminarDocumento; the destructor
// ends what was started and closes the printer.
class SpoolerRaw {
public:
    SpoolerRaw();
    ~SpoolerRaw();
    SpoolerRaw(const SpoolerRaw &) = delete;
    SpoolerRaw &operator=(const SpoolerRaw &) = delete;

    // Opens the installed printer of exactly that name. False when there is
    // no such printer or the spooler cannot be reached.
    [[nodiscard]] bool abrir(const QString &nome);
    // Starts a raw job (document and page) with that document name.
    [[nodiscard]] bool iniciarDocumento(const QString &nomeDocumento);
    // Writes the bytes in one write; escritos receives the count accepted.
    [[nodiscard]] bool escrever(const QByteArray &dados, qint64 *escritos);
    // Ends the page and the document. False when the spooler refused the job.
    [[nodiscard]] bool terminarDocumento();
    void fechar();

    // The spooler's text for the last failure.
    QString detalhe() const;

    // Names of the installed printers, in the order the system reports them.
    static QStringList impressorasInstaladas();
    // The printing system as staff know it ("CUPS", "Windows"), for the texts
    // that name it (PrinterManager::textoImpressao).
    static QString nomeSistema();

    // Time limit for each exchange with the spooler, in ms.
    static constexpr int LIMITE_MS = 3000;

    struct Privado;

private:
    std::unique_ptr<Privado> d;
};
