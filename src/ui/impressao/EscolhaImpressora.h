#pragma once

#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

// The one place where a screen asks the user to choose a system printer.
// Tests replace the chooser (for instance with one that sets up a PDF
// printer) so that no system dialog ever opens.
namespace EscolhaImpressora {

// Fills impressora with the user's choice; false when the user cancelled.
using Escolher = std::function<bool(QPrinter &impressora, QWidget *pai, const QString &titulo)>;

[[nodiscard]] bool escolher(QPrinter &impressora, QWidget *pai, const QString &titulo);

// Asks for a printer and paints the pages on it. When the choice prints to
// a file, the pages go to that file through FicheiroUtilizador (temporary
// file in its folder, renamed into place, never through a link, owner-only).
// False when the user cancelled (erro empty) or the file could not be
// written (erro says why; the final name is left as it was).
[[nodiscard]] bool imprimir(QWidget *pai, const QString &titulo,
                            const std::function<void(QPagedPaintDevice *paginas)> &pintar, QString *erro);

// Replaces the chooser; an empty function restores the system print dialog.
void definir(Escolher escolher);

} // namespace EscolhaImpressora
