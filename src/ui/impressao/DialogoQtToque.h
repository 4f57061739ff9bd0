#pragma once

class QDialog;

// Qt's own dialogs as the program shows them: its file dialog and the print
// dialog, and what they open over themselves while they run (the overwrite
// question, a printer's properties, the print dialog's choice of a file). In
// the theme's colours; every button, field, list row, tick box and tab at
// least 44 px high for a finger; each text or number field opening its touch
// keypad; the dialog kept centred on its screen.
namespace DialogoQtToque {

// Prepares dlg, before it is shown. ocuparEcra: sized to most of the screen
// and kept so (a file dialog, for its list); otherwise to its own contents,
// growing with them.
void preparar(QDialog *dlg, bool ocuparEcra);

} // namespace DialogoQtToque
