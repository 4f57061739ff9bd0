#pragma once

#include <QString>

class QUrl;

// Address rule of every outside HTTP peer (the back office, the central
// production monitor, the Tax Authority): https with the platform's
// certificate checks, plain http only to this machine. The road
// (http/PedidoExterno.h) refuses a rejected address before connecting.
bool enderecoAceite(const QUrl &url);
// The address for a log line: without user info, query and fragment.
QString urlParaLog(const QUrl &url);
// The address for a text shown to staff: path and query kept, user info removed.
QString urlSemCredenciais(const QUrl &url);
// A network layer's error text with every spelling of the address replaced by
// semEla (Qt names the whole URL, user info included).
QString textoErroSemUrl(QString texto, const QUrl &url, const QString &semEla);
