#pragma once

class QDialog;

// Fits a dialog that is about to show into the available area of its screen
// and centres it over its parent's window (the main window when it has no
// parent), kept inside that area. Content that needs more room than the area
// has moves, once, into a scroll area that fills the dialog. Dialogs of a
// fixed size are only placed; message boxes are left to Qt, which centres and
// sizes them itself.
void ajustarDialogoAoEcra(QDialog *dialogo);

// From now on every dialog of the application is fitted by
// ajustarDialogoAoEcra when it shows. Once per process; later calls do nothing.
void instalarAjusteDialogos();
