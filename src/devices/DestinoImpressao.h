#pragma once

#include <QList>
#include <QString>

struct ImpressoraInfo;

// Where a print action of the back office goes. Only the station's default
// printer decides, and only while it is active: a receipt printer with a
// destination takes the text as a ticket, a screen printer means the text is
// on screen already; anything else, or no such printer, leaves the choice to
// the system print dialog.
struct DestinoImpressao {
    enum Tipo { Dialogo, Talao, Ecra };
    Tipo tipo = Dialogo;
    QString destino; // for Talao
};

// The printers as listed by DatabaseManager::listarImpressorasInfo, in order.
DestinoImpressao destinoImpressao(const QList<ImpressoraInfo> &impressoras);

// Checks a printer's destination before it is saved, by the kind that
// PrinterManager::analisarDestino reads in it: a network "host:port" needs a
// host name or a valid address and a port from 1 to 65535; a serial port
// must be one the serial parser accepts (COM3, COM3:9600:N:1:8, ttyUSB0);
// an installed printer's name holds no control character and no path
// separator ("\\server\printer", the shared-printer form, is a name).
// An empty destination is allowed (no printer yet). False with erro, a text
// that names the field.
bool verificarDestinoImpressora(const QString &destino, QString &erro);
