#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

// Hands every key press of the watched object to a function; the press is
// consumed when the function returns true.
class FiltroTeclasPin : public QObject {
public:
    FiltroTeclasPin(QObject *parent, std::function<bool(QKeyEvent *)> aoPremirTecla);
    ~FiltroTeclasPin() override;

    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    std::function<bool(QKeyEvent *)> aoPremirTecla;
};
