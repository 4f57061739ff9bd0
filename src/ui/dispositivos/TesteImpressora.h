#pragma once

#include <QString>

class QLabel;
class QLineEdit;

// Test tickets of the device pages.

// The ticket sent to a destination typed on the peripherals page.
QString textoTesteDestino(const QString &destino);
// The ticket sent to a configured printer.
QString textoTesteImpressora(const QString &nome, const QString &destino);

// Sends the destination test ticket to the destination typed in campo and
// shows the outcome in resultado: green with the ok text (and the network
// report on a second line), or red with the error. A blank field does nothing.
void testarDestino(QLineEdit *campo, QLabel *resultado);
