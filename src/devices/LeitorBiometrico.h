#pragma once

#include <QString>

#include <functional>
#include <memory>

// Platform layer of the fingerprint reader. A back end that drives a real
// device reports what it sees through the callbacks; the program ships with
// no back end, so the reader of every platform reports that none is present.
class LeitorBiometrico {
public:
    virtual ~LeitorBiometrico();

    // Whether a reader is connected and usable.
    virtual bool disponivel() const = 0;
    // Start or stop waiting for a finger.
    virtual void iniciar() = 0;
    virtual void parar() = 0;

    std::function<void()> aoLer;                                   // a finger is being read
    std::function<void(const QString &mensagem)> aoFalhar;         // a reading failed
    std::function<void(int utilizadorId, const QString &nome)> aoReconhecer; // id <= 0: nobody

    // The reader of this platform; never null.
    static std::unique_ptr<LeitorBiometrico> daPlataforma();
};
