#pragma once

#include "devices/PortaSerie.h"

#include <QList>
#include <QStringList>

// What the computer offers to the printer dialog: the printers installed in
// the print spooler and the serial ports present. Tests pass a subclass with
// fixed answers.
class DispositivosDetectados {
public:
    virtual ~DispositivosDetectados() = default;
    virtual QStringList impressorasInstaladas() const;
    virtual QList<PortaSerieInfo> portasSerie() const;

    // The system's answers.
    static DispositivosDetectados &sistema();
};
