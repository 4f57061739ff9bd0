#pragma once

#include <QApplication>

// The wait cursor for the length of a blocking call: set on construction,
// restored when the object leaves its scope (also on an early return).
class CursorEspera {
public:
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
    CursorEspera(const CursorEspera &) = delete;
    CursorEspera &operator=(const CursorEspera &) = delete;

    // What f returns, f run under the wait cursor:
    //   const bool ok = CursorEspera::durante([&] { return imprimir(destino, &erro); });
    template <typename F>
    static auto durante(F &&f)
    {
        const CursorEspera espera;
        return f();
    }
};
