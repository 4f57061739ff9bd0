#pragma once

#include <QString>

// Tax Authority service settings kept in the user's settings store, with the
// values the Tax Authority publishes as defaults.
namespace ConfiguracaoAT {

QString host();                       // "at_ws/host"
QString namespaceSeries();            // "at_ws/ns_series"
// "at_ws/ns_guias": namespace of the transport-document message and its
// default SOAP action.
QString namespaceGuias();
int porta(int padrao);                // "at_ws/porta"; empty or invalid gives padrao
QString passContentorTeste();         // "at_testes/pfx_pass"
QString url(int producao, int portaProducao, int portaTeste, const QString &caminho);

inline const char *const kChavePublicaEmbutida = ":/at_testes/ChavePublicaAT.cer";
inline const char *const kContentorEmbutido = ":/at_testes/TesteWebservices.pfx";

} // namespace ConfiguracaoAT
