#pragma once

#include <QString>

#include <functional>

class DatabaseManager;
class QWidget;

// The boxes and windows of the start sequence; tests replace them.
struct CaixasArranque {
    std::function<void()> segundaCopia;
    std::function<void(const QString &texto)> erroLigacao;
    // Runs the first-run wizard modally; true when it ended accepted.
    std::function<bool(DatabaseManager *)> assistente;
    // Builds the main window (owned by the caller).
    std::function<QWidget *(DatabaseManager *)> janelaPrincipal;
    // Runs the event loop.
    std::function<int()> cicloEventos;
};

CaixasArranque caixasArranquePadrao();

// Makes a window that is about to be shown cover its whole screen: the
// full-screen state and, for a display without a window manager (which
// ignores that state), the screen's geometry itself.
void prepararEcraInteiro(QWidget *janela);

// Steps 3 to 13 of the start, on an application object that already exists.
int executarArranque(const CaixasArranque &caixas);

// The whole program: application object, identity, start sequence.
int executarPrograma(int argc, char *argv[]);
