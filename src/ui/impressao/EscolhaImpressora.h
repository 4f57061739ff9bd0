#pragma once

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

// The one place where a screen asks the user to choose a system printer.
// Tests replace the chooser (for instance with one that sets up a PDF
// printer) so that no system dialog ever opens.
namespace EscolhaImpressora {

// Fills impressora with the user's choice; false when the user cancelled.
using Escolher = std::function<bool(QPrinter &impressora, QWidget *pai, const QString &titulo)>;

[[nodiscard]] bool escolher(QPrinter &impressora, QWidget *pai, const QString &titulo);

// Replaces the chooser; an empty function restores the system print dialog.
void definir(Escolher escolher);

} // namespace EscolhaImpressora
