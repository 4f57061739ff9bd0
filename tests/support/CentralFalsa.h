#pragma once

// The one fake central back office of the tests: HTTP/1.1 on 127.0.0.1 (port
// 0), or HTTPS with a test certificate (trust its CA in the test process only,
// e.g. MaterialAT::confiarNaCa). It answers per route (the path, query left
// out) or else from responder, and records every request: method, path,
// query, headers, body and multipart parts.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// One part of a multipart/form-data body.
struct ParteCentral {
    QMap<QByteArray, QByteArray> cabecalhos; // lower-case names
    QByteArray nome;                         // name="..."
    QByteArray ficheiro;                     // filename="..."
    QByteArray tipo;                         // its Content-Type
    QByteArray corpo;
};

// One request as the fake received it.
struct PedidoCentral {
    QByteArray linha;    // "POST /api/sync/push.php HTTP/1.1"
    QByteArray metodo;   // "POST"
    QByteArray caminho;  // as sent, percent-encoded, without the query
    QByteArray consulta; // the query without "?", as sent
    QMap<QByteArray, QByteArray> cabecalhos; // lower-case names
    QByteArray corpo;
    QList<ParteCentral> partes; // of a multipart/form-data body
    // The body as a JSON object (empty when it is not one).
    QJsonObject json() const;
};

// What the fake answers.
struct RespostaCentral {
    int estado = 200;
    QByteArray corpo = "{\"ok\":true}";
    QByteArray tipo = "application/json";
    QByteArray extra;        // further header lines, each ending in "\r\n"
    int atrasoMs = 0;        // answer after this delay (the request is recorded at once)
    bool silencio = false;   // never answer
    QByteArray redirecionar; // not empty: 307 to this Location
    // A hostile or broken peer:
    bool semFim = false;     // a body without end (no Content-Length), written as fast as it is read
    qint64 cortarEm = -1;    // 0 or more: the whole body's Content-Length, this many bytes of it, then close
    int gotas = 0;           // above 0: the body in this many pieces, one every gotaMs
    int gotaMs = 0;

    static RespostaCentral json(const QByteArray &corpo, int estado = 200);
    static RespostaCentral html(const QByteArray &corpo, int estado = 200);
    static RespostaCentral bytes(const QByteArray &corpo, const QByteArray &tipo);
};

class CentralFalsa : public QObject {
public:
    using Guiao = std::function<RespostaCentral(const PedidoCentral &)>;

    CentralFalsa();
    ~CentralFalsa() override;

    // Answer of the paths without a route ({"ok":true} by default).
    Guiao responder = [](const PedidoCentral &) { return RespostaCentral(); };
    QList<PedidoCentral> pedidos;
    // Connections the client closed or aborted (a time limit ends its request).
    int ligacoesFechadas = 0;
    // Body bytes written by the endless answers.
    qint64 enviadosSemFim = 0;

    bool iniciar();
    bool iniciarTls(const QSslConfiguration &tls);
    // "http://127.0.0.1:<port>" (esquema "https" for iniciarTls).
    QString url(const QString &esquema = QStringLiteral("http")) const;

    // A fixed answer, or a script, for one path (without query, as sent).
    void rota(const QByteArray &caminho, const RespostaCentral &r);
    void rota(const QByteArray &caminho, Guiao guiao);
    QList<PedidoCentral> pedidosPara(const QByteArray &caminho) const;
    // Runs the event loop until n requests have arrived in all; false after ms.
    bool esperarPedidos(int n, int ms = 5000) const;

    // A server certificate and key (PEM files) as the TLS configuration of iniciarTls.
    static QSslConfiguration configuracaoTls(const QString &certificado, const QString &chave);

private:
    void servir(QTcpSocket *s);
    void responderA(QTcpSocket *s, const PedidoCentral &p);
    void semFim(QTcpSocket *s, const QByteArray &cabecalho);

    std::unique_ptr<QTcpServer> m_srv;
    QHash<QByteArray, Guiao> m_rotas;
};
