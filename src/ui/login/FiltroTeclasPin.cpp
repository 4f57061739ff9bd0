/*
 * Passes key presses to the given function and returns its answer as the filter's; other events,
 * or an empty function, let the event through.
 */
#include "ui/login/FiltroTeclasPin.h"

#include <QEvent>
#include <QKeyEvent>

FiltroTeclasPin::FiltroTeclasPin(QObject *parent, std::function<bool(QKeyEvent *)> aoPremirTecla)
    : QObject(parent)
    , aoPremirTecla(std::move(aoPremirTecla))
{
}

FiltroTeclasPin::~FiltroTeclasPin() = default;

bool FiltroTeclasPin::eventFilter(QObject *, QEvent *ev)
{
    if (ev->type() == QEvent::KeyPress && aoPremirTecla)
        return aoPremirTecla(static_cast<QKeyEvent *>(ev));
    return false;
}
