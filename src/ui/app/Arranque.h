#pragma once

#include <QString>

#include <functional>

class DatabaseManager;
class QIcon;
class QWidget;

// What the operator chose in a terminal's server-unavailable box.
enum class EscolhaServidorIndisponivel { TentarNovamente, AlterarServidor, Sair };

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
    // A terminal could not reach its serving station.
    std::function<EscolhaServidorIndisponivel(const QString &host, quint16 porta, const QString &erro)>
        servidorIndisponivel;
    // The change-server dialog: updates host, port and network key when accepted.
    std::function<void(QString &host, quint16 &porta, QString &chave)> alterarServidor;
};

CaixasArranque caixasArranquePadrao();

// The program's window icon: the picture of the launcher's icon resource
// (icons/tarvelopos.ico), at its six sizes.
QIcon iconePrograma();

// Makes a window that is about to be shown cover its whole screen: the
// full-screen state and, for a display without a window manager (which
// ignores that state), the screen's geometry itself.
void prepararEcraInteiro(QWidget *janela);

// Takes up the network role of "rede_modo" (serving station, terminal,
// monitor). False when the operator chose to close the program.
bool assumirPapelRede(DatabaseManager *db, const CaixasArranque &caixas);

// Steps 3 to 13 of the start, on an application object that already exists.
int executarArranque(const CaixasArranque &caixas);

// The whole program: application object, identity, start sequence.
int executarPrograma(int argc, char *argv[]);
