#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>

// One network card as the address choice sees it.
struct InterfacePosto {
    QString nomeLegivel;     // the system's human-readable name
    QString nomeSistema;     // the system's own name ("eth0", "{GUID}")
    bool ativa = false;      // up and running
    bool loopback = false;
    QNetworkInterface::InterfaceType tipo = QNetworkInterface::Unknown;
    QList<QHostAddress> enderecos; // in the system's order
};

// The IPv4 address a terminal should type to reach this station: of the
// cards that are up and not loopback, Wi-Fi before wired before any other,
// and a virtual card (by type, or by a word such as "virtualbox" or "docker"
// in its names) only when nothing else has an address; at equal rank the
// first found. "—" when no card has a usable IPv4 address.
QString escolherEnderecoPosto(const QList<InterfacePosto> &interfaces);

// The cards of this computer, in the system's order.
QList<InterfacePosto> interfacesDoPosto();

// The station-network fields as typed. Each returns the translation key of
// the refusal, or an empty text when the value is usable (then given in the
// out parameter).
QString validarPortaServidor(const QString &porta, quint16 &valor);
// Host and port first, then the station number (1 or more).
QString validarLigacaoTerminal(const QString &host, const QString &porta, const QString &posto, quint16 &portaValor,
                               int &postoValor);
