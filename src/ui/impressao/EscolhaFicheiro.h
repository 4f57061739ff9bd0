#pragma once

#include <QString>

#include <functional>

class QWidget;

// The places where a screen asks the user for a file to read or write and
// hands a written file to the desktop. Both choices run in the program's own
// (non-native) dialog, so it looks the same everywhere, its file-name field
// opens the touch keypad, and tests can answer it by its object name. Tests
// may also replace the save choice and the desktop, so no viewer opens.
namespace EscolhaFicheiro {

using EscolherGravar =
    std::function<QString(QWidget *pai, const QString &titulo, const QString &proposto, const QString &filtro)>;
using Abrir = std::function<bool(const QString &caminho)>;

// An existing file to read, starting in pasta (empty: the dialog's default).
// The chosen path; empty when the user cancelled.
QString escolherFicheiro(QWidget *pai, const QString &titulo, const QString &filtro, const QString &pasta = QString(),
                         const QString &nomeObjeto = QStringLiteral("escolherFicheiro"));

// A file to write, proposto being the proposed path (folder and name). The
// chosen path; empty when the user cancelled.
QString escolherGravar(QWidget *pai, const QString &titulo, const QString &proposto, const QString &filtro,
                       const QString &nomeObjeto = QStringLiteral("escolherGravar"));
// Opens the file with the desktop's application for it.
bool abrir(const QString &caminho);

// An empty function restores the program's dialog or the desktop.
void definirEscolherGravar(EscolherGravar f);
void definirAbrir(Abrir f);

} // namespace EscolhaFicheiro
