#include "devices/SpoolerRaw.h"

#include <QDebug>

#include <cups/cups.h>

// Raw jobs through CUPS: the bytes go to the queue as "application/vnd.cups-raw",
// which CUPS hands to the printer without filtering. Every exchange with the
// server is bounded by LIMITE_MS, so a dead or hung server cannot block the caller
// for longer.

namespace {

int semEspera(http_t *, void *)
{
    return 0; // give up when the timeout expires
}

http_t *ligarServidor(QString *detalhe)
{
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                SpoolerRaw::LIMITE_MS, nullptr);
    if (!http) {
        if (detalhe)
            *detalhe = QString::fromUtf8(cupsLastErrorString());
        return nullptr;
    }
    // A request first waits up to a second for the server's "100 Continue", then
    // the timeout runs: together they stay within LIMITE_MS.
    httpSetTimeout(http, (SpoolerRaw::LIMITE_MS - 1000) / 1000.0, semEspera, nullptr);
    return http;
}

bool respostaOk()
{
    return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

} // namespace

struct SpoolerRaw::Privado {
    http_t *http = nullptr;
    QByteArray nome;
    int trabalho = 0;
    bool documento = false;
    QString detalhe;
};

SpoolerRaw::SpoolerRaw() : d(std::make_unique<Privado>()) {}

SpoolerRaw::~SpoolerRaw()
{
    // A job still open here was left by the caller: end it, or take it away.
    if (d->trabalho > 0 && !terminarDocumento())
        qWarning().noquote() << "Spooler: trabalho deixado aberto foi cancelado" << d->detalhe;
    fechar();
}

bool SpoolerRaw::abrir(const QString &nome)
{
    fechar();
    if (nome.isEmpty()) {
        d->detalhe = QStringLiteral("sem nome");
        return false;
    }
    d->http = ligarServidor(&d->detalhe);
    if (!d->http)
        return false;

    // The queue must exist on the server: ask for its state by its exact name.
    d->nome = nome.toUtf8();
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                         "/printers/%s", d->nome.constData())
        < HTTP_URI_STATUS_OK) {
        d->detalhe = QStringLiteral("nome inválido");
        fechar();
        return false;
    }
    ipp_t *pedido = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
    ipp_t *resposta = cupsDoRequest(d->http, pedido, "/");
    const bool ok = resposta && respostaOk();
    if (resposta)
        ippDelete(resposta);
    if (!ok) {
        d->detalhe = QString::fromUtf8(cupsLastErrorString());
        fechar();
        return false;
    }
    return true;
}

bool SpoolerRaw::iniciarDocumento(const QString &nomeDocumento)
{
    if (!d->http || d->trabalho > 0)
        return false;
    const QByteArray titulo = nomeDocumento.toUtf8();
    d->trabalho = cupsCreateJob(d->http, d->nome.constData(), titulo.constData(), 0, nullptr);
    if (d->trabalho <= 0) {
        d->trabalho = 0;
        d->detalhe = QString::fromUtf8(cupsLastErrorString());
        return false;
    }
    if (cupsStartDocument(d->http, d->nome.constData(), d->trabalho, titulo.constData(), CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE) {
        d->detalhe = QString::fromUtf8(cupsLastErrorString());
        return false;
    }
    d->documento = true;
    return true;
}

bool SpoolerRaw::escrever(const QByteArray &dados, qint64 *escritos)
{
    if (escritos)
        *escritos = 0;
    if (!d->documento)
        return false;
    if (cupsWriteRequestData(d->http, dados.constData(), size_t(dados.size())) != HTTP_STATUS_CONTINUE) {
        d->detalhe = QString::fromUtf8(cupsLastErrorString());
        return false;
    }
    if (escritos)
        *escritos = dados.size();
    return true;
}

bool SpoolerRaw::terminarDocumento()
{
    if (!d->http || d->trabalho <= 0)
        return false;
    bool ok = false;
    if (d->documento) {
        ok = cupsFinishDocument(d->http, d->nome.constData()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
        if (!ok) {
            d->detalhe = QString::fromUtf8(cupsLastErrorString());
            cupsCancelJob2(d->http, d->nome.constData(), d->trabalho, 0);
        }
    } else {
        // Created but never started: take the empty job away again.
        cupsCancelJob2(d->http, d->nome.constData(), d->trabalho, 0);
    }
    d->documento = false;
    d->trabalho = 0;
    return ok;
}

void SpoolerRaw::fechar()
{
    if (d->http) {
        httpClose(d->http);
        d->http = nullptr;
    }
    d->documento = false;
    d->trabalho = 0;
}

QString SpoolerRaw::detalhe() const
{
    return d->detalhe;
}

QStringList SpoolerRaw::impressorasInstaladas()
{
    QStringList nomes;
    http_t *http = ligarServidor(nullptr);
    if (!http)
        return nomes;
    ipp_t *pedido = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    if (ipp_t *resposta = cupsDoRequest(http, pedido, "/")) {
        for (ipp_attribute_t *a = ippFindAttribute(resposta, "printer-name", IPP_TAG_NAME); a;
             a = ippFindNextAttribute(resposta, "printer-name", IPP_TAG_NAME)) {
            const QString nome = QString::fromUtf8(ippGetString(a, 0, nullptr));
            if (!nome.isEmpty() && !nomes.contains(nome))
                nomes.append(nome);
        }
        ippDelete(resposta);
    }
    httpClose(http);
    return nomes;
}

QString SpoolerRaw::nomeSistema()
{
    return QStringLiteral("CUPS");
}
