#pragma once

#include <QImage>
#include <QString>

class QWidget;

// A slip shown on screen when the default printer did not take it.
struct PrevisaoTalao {
    QString nomeObjeto; // of the dialog
    QString titulo;
    QString estilo;   // the dialog's style sheet
    QString mensagem; // above the slip; none when empty
    QString texto;    // the slip, one printer line a line
    QImage qr;        // below the slip; none when null
};

// Shows the slip in a modal dialog: the message, the text in the slip's font,
// the QR image, a Print button that asks for a printer (EscolhaImpressora)
// and prints text and image, and Close.
void mostrarPrevisaoTalao(QWidget *pai, const PrevisaoTalao &p);
