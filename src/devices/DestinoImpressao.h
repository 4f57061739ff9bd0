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
