/*
 * Reads the service address, port and namespaces from QSettings on each call, caching nothing
 * here, and builds the HTTPS address from them.
 */
#include "at/ConfiguracaoAT.h"

#include <QSettings>

namespace ConfiguracaoAT {

QString host()
{
    return QSettings().value(QStringLiteral("at_ws/host"),
                             QStringLiteral("servicos.portaldasfinancas.gov.pt")).toString().trimmed();
}

QString namespaceSeries()
{
    return QSettings().value(QStringLiteral("at_ws/ns_series"), QStringLiteral("http://at.gov.pt/")).toString();
}

QString namespaceGuias()
{
    return QSettings()
        .value(QStringLiteral("at_ws/ns_guias"),
               QStringLiteral("https://servicos.portaldasfinancas.gov.pt/sgdtws/documentosTransporte/"))
        .toString();
}

int porta(int padrao)
{
    bool ok = false;
    // Read as text and trimmed: " 8443 " gives 8443, while "abc", "0" and "65536" give padrao.
    const int p = QSettings().value(QStringLiteral("at_ws/porta")).toString().trimmed().toInt(&ok);
    return ok && p > 0 && p < 65536 ? p : padrao;
}

QString passContentorTeste()
{
    return QSettings().value(QStringLiteral("at_testes/pfx_pass"), QStringLiteral("PROVAcertifmodo")).toString();
}

// A valid "at_ws/porta" replaces both port arguments. caminho must bring its own leading slash, as
// none is added.
QString url(int producao, int portaProducao, int portaTeste, const QString &caminho)
{
    return QStringLiteral("https://%1:%2%3")
        .arg(host(), QString::number(porta(producao == 1 ? portaProducao : portaTeste)), caminho);
}

} // namespace ConfiguracaoAT
