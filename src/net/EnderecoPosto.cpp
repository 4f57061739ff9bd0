/*
 * Chooses the address this station shows to terminals and checks the network fields typed by the
 * user. The choice works on plain InterfacePosto records, which interfacesDoPosto() fills from Qt,
 * so it can run on any list without touching the real cards.
 */
#include "net/EnderecoPosto.h"

#include <QStringList>

namespace {

const QStringList &palavrasVirtuais()
{
    static const QStringList palavras{QStringLiteral("virtualbox"), QStringLiteral("vmware"), QStringLiteral("hyper-v"),
                                      QStringLiteral("vethernet"),  QStringLiteral("virtual"), QStringLiteral("npcap"),
                                      QStringLiteral("tap-"),       QStringLiteral("docker"),  QStringLiteral("wsl")};
    return palavras;
}

// Rank of a card, higher is better: 3 Wi-Fi, 2 wired, 1 other, 0 virtual. The name test comes
// before the type tests because virtual adapters often report themselves as Ethernet: "VirtualBox
// Host-Only" of that type gets 0, not 2.
int classe(const InterfacePosto &i)
{
    if (i.tipo == QNetworkInterface::Virtual)
        return 0;
    const QString nome = (i.nomeLegivel + QLatin1Char(' ') + i.nomeSistema).toLower();
    for (const QString &p : palavrasVirtuais())
        if (nome.contains(p))
            return 0;
    if (i.tipo == QNetworkInterface::Wifi)
        return 3;
    if (i.tipo == QNetworkInterface::Ethernet)
        return 2;
    return 1;
}

// Blanks around the number are accepted; text, fractions and values too big for an int are not.
bool inteiro(const QString &texto, int &valor)
{
    bool ok = false;
    valor = texto.trimmed().toInt(&ok, 10);
    return ok;
}

} // namespace

QString escolherEnderecoPosto(const QList<InterfacePosto> &interfaces)
{
    QString melhor = QStringLiteral("—");
    // Below the lowest rank, so that a virtual card (0) still wins when it is the only one with an
    // address.
    int melhorClasse = -1;
    for (const InterfacePosto &i : interfaces) {
        if (!i.ativa || i.loopback)
            continue;
        const int c = classe(i);
        for (const QHostAddress &e : i.enderecos) {
            if (e.protocol() != QAbstractSocket::IPv4Protocol || e.isLoopback())
                continue;
            // Strictly greater keeps the first of equals: with two wired cards, the second (2 > 2)
            // changes nothing.
            if (c > melhorClasse) {
                melhor = e.toString();
                melhorClasse = c;
            }
        }
    }
    return melhor;
}

QList<InterfacePosto> interfacesDoPosto()
{
    QList<InterfacePosto> r;
    const auto todas = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &n : todas) {
        InterfacePosto i;
        i.nomeLegivel = n.humanReadableName();
        i.nomeSistema = n.name();
        i.ativa = n.flags().testFlag(QNetworkInterface::IsUp) && n.flags().testFlag(QNetworkInterface::IsRunning);
        i.loopback = n.flags().testFlag(QNetworkInterface::IsLoopBack);
        i.tipo = n.type();
        const auto entradas = n.addressEntries();
        for (const QNetworkAddressEntry &e : entradas)
            i.enderecos << e.ip();
        r << i;
    }
    return r;
}

QString validarPortaServidor(const QString &porta, quint16 &valor)
{
    int n = 0;
    // Checked as an int, before the cast to 16 bits could wrap an excessive value into a valid
    // port.
    if (!inteiro(porta, n) || n < 1 || n > 65535)
        return QStringLiteral("gestao.config_rede_erro_porta");
    valor = quint16(n);
    return {};
}

QString validarLigacaoTerminal(const QString &host, const QString &porta, const QString &posto, quint16 &portaValor,
                               int &postoValor)
{
    int p = 0;
    if (host.trimmed().isEmpty() || !inteiro(porta, p) || p < 1 || p > 65535)
        return QStringLiteral("gestao.config_rede_erro_servidor");
    int n = 0;
    if (!inteiro(posto, n) || n < 1)
        return QStringLiteral("gestao.config_rede_erro_posto");
    // Both results are written only once every field has passed, so a refusal leaves the caller's
    // values as they were.
    portaValor = quint16(p);
    postoValor = n;
    return {};
}
