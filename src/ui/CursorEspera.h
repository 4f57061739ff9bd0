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
};
