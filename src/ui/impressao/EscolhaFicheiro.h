#pragma once

#include <QString>

#include <functional>

class QWidget;

// The places where a screen asks the user for a file to read or write and
// hands a written file to the desktop. Tests replace both, so no system dialog or
// viewer opens.
namespace EscolhaFicheiro {

using EscolherGravar =
    std::function<QString(QWidget *pai, const QString &titulo, const QString &proposto, const QString &filtro)>;
using Abrir = std::function<bool(const QString &caminho)>;

// An existing file to read, in the program's own (non-native) dialog, object
// name "escolherFicheiro", so it looks the same everywhere and tests can
// answer it. The chosen path; empty when the user cancelled.
QString escolherFicheiro(QWidget *pai, const QString &titulo, const QString &filtro);

// The chosen path; empty when the user cancelled.
QString escolherGravar(QWidget *pai, const QString &titulo, const QString &proposto, const QString &filtro);
// Opens the file with the desktop's application for it.
bool abrir(const QString &caminho);

// An empty function restores the system dialog or the desktop.
void definirEscolherGravar(EscolherGravar f);
void definirAbrir(Abrir f);

} // namespace EscolhaFicheiro
