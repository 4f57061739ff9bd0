/*
 * A small HTTP server on the local machine for tests, plain or over TLS, that records what it is
 * asked and answers by script. servir gathers the bytes of a connection until a request is
 * complete, adds it to pedidos and hands it to responderA, which picks the script of the path, or
 * responder when there is none. The answer can be late, cut short, sent in pieces, endless or
 * withheld. It all runs on the event loop, so a test that blocks the server's thread gets no
 * answer.
 */
#include "CentralFalsa.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

// Names are stored in lower case, so look them up that way. A line without a name before the colon
// is skipped, and a repeated header keeps its last value. Trimming also removes the \r left by
// splitting at \n.
QMap<QByteArray, QByteArray> lerCabecalhos(const QList<QByteArray> &linhas, int desde)
{
    QMap<QByteArray, QByteArray> c;
    for (int i = desde; i < linhas.size(); ++i) {
        const int dp = linhas.at(i).indexOf(':');
        if (dp > 0)
            c.insert(linhas.at(i).left(dp).trimmed().toLower(), linhas.at(i).mid(dp + 1).trimmed());
    }
    return c;
}

// The value of a parameter (name="x") inside a header value.
QByteArray parametro(const QByteArray &valor, const QByteArray &nome)
{
    for (QByteArray p : valor.split(';')) {
        p = p.trimmed();
        // With form-data; name="foto"; filename="a.jpg", asking for name gives foto. The = keeps a
        // longer name with the same start from matching.
        if (!p.startsWith(nome + '='))
            continue;
        QByteArray v = p.mid(nome.size() + 1);
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return QByteArray();
}

QList<ParteCentral> lerPartes(const QByteArray &tipo, const QByteArray &corpo)
{
    QList<ParteCentral> partes;
    if (!tipo.toLower().startsWith("multipart/form-data"))
        return partes;
    // In the body each delimiter is the boundary of the header with two dashes before it; two more
    // dashes after it mark the end.
    const QByteArray limite = "--" + parametro(tipo, "boundary");
    int pos = corpo.indexOf(limite);
    while (pos >= 0) {
        const int inicio = pos + limite.size();
        if (corpo.mid(inicio, 2) == "--")
            break;
        const int fim = corpo.indexOf(limite, inicio);
        // A part with no delimiter after it is incomplete and is left out.
        if (fim < 0)
            break;
        QByteArray bloco = corpo.mid(inicio, fim - inicio);
        if (bloco.startsWith("\r\n"))
            bloco.remove(0, 2);
        // This line break belongs to the delimiter, not to the content. Only one is removed, so a
        // file that ends in a line break keeps its own.
        if (bloco.endsWith("\r\n"))
            bloco.chop(2);
        const int sep = bloco.indexOf("\r\n\r\n");
        ParteCentral p;
        p.cabecalhos = lerCabecalhos(bloco.left(sep).split('\n'), 0);
        p.corpo = sep < 0 ? QByteArray() : bloco.mid(sep + 4);
        const QByteArray disposicao = p.cabecalhos.value("content-disposition");
        p.nome = parametro(disposicao, "name");
        p.ficheiro = parametro(disposicao, "filename");
        p.tipo = p.cabecalhos.value("content-type");
        partes << p;
        pos = fim;
    }
    return partes;
}

} // namespace

QJsonObject PedidoCentral::json() const
{
    // A body that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(corpo).object();
}

RespostaCentral RespostaCentral::json(const QByteArray &corpo, int estado)
{
    RespostaCentral r;
    r.corpo = corpo;
    r.estado = estado;
    return r;
}

RespostaCentral RespostaCentral::html(const QByteArray &corpo, int estado)
{
    RespostaCentral r;
    r.corpo = corpo;
    r.estado = estado;
    r.tipo = "text/html";
    return r;
}

RespostaCentral RespostaCentral::bytes(const QByteArray &corpo, const QByteArray &tipo)
{
    RespostaCentral r;
    r.corpo = corpo;
    r.tipo = tipo;
    return r;
}

CentralFalsa::CentralFalsa() = default;
CentralFalsa::~CentralFalsa() = default;

bool CentralFalsa::iniciar()
{
    m_srv = std::make_unique<QTcpServer>();
    connect(m_srv.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *s = m_srv->nextPendingConnection())
            servir(s);
    });
    // Port 0 lets the system choose a free one, which url then reads; call url after starting.
    return m_srv->listen(QHostAddress::LocalHost, 0);
}

bool CentralFalsa::iniciarTls(const QSslConfiguration &tls)
{
    // Kept in its own type until configured, since QTcpServer has no setSslConfiguration; m_srv
    // then owns it.
    auto *s = new QSslServer;
    s->setSslConfiguration(tls);
    m_srv.reset(s);
    // A TLS socket joins the queue only after its handshake, so this signal, not newConnection,
    // tells when there is one to take.
    connect(m_srv.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *s = m_srv->nextPendingConnection())
            servir(s);
    });
    return m_srv->listen(QHostAddress::LocalHost, 0);
}

QString CentralFalsa::url(const QString &esquema) const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(esquema).arg(m_srv ? m_srv->serverPort() : 0);
}

void CentralFalsa::rota(const QByteArray &caminho, const RespostaCentral &r)
{
    m_rotas.insert(caminho, [r](const PedidoCentral &) { return r; });
}

void CentralFalsa::rota(const QByteArray &caminho, Guiao guiao)
{
    m_rotas.insert(caminho, std::move(guiao));
}

QList<PedidoCentral> CentralFalsa::pedidosPara(const QByteArray &caminho) const
{
    QList<PedidoCentral> r;
    for (const PedidoCentral &p : pedidos)
        if (p.caminho == caminho)
            r << p;
    return r;
}

bool CentralFalsa::esperarPedidos(int n, int ms) const
{
    // Turns the event loop while waiting. n counts all requests recorded so far, not just those
    // after the call.
    return QTest::qWaitFor([&] { return pedidos.size() >= n; }, ms);
}

QSslConfiguration CentralFalsa::configuracaoTls(const QString &certificado, const QString &chave)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate::fromPath(certificado).value(0));
    QFile k(chave);
    // The key has to be RSA. If the file does not open, the configuration is left without a
    // private key.
    if (k.open(QIODevice::ReadOnly))
        tls.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
    // The client is not asked for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

void CentralFalsa::servir(QTcpSocket *s)
{
    // Shared with the lambda because a request may arrive in several reads.
    auto buf = std::make_shared<QByteArray>();
    connect(s, &QTcpSocket::disconnected, this, [this] { ++ligacoesFechadas; });
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    const auto ler = [this, s, buf] {
        buf->append(s->readAll());
        const int fim = buf->indexOf("\r\n\r\n");
        if (fim < 0)
            return;
        PedidoCentral p;
        const QList<QByteArray> linhas = buf->left(fim).split('\n');
        p.linha = linhas.value(0).trimmed();
        const QList<QByteArray> partes = p.linha.split(' ');
        p.metodo = partes.value(0);
        const QByteArray alvo = partes.value(1);
        const int q = alvo.indexOf('?');
        p.caminho = q < 0 ? alvo : alvo.left(q);
        p.consulta = q < 0 ? QByteArray() : alvo.mid(q + 1);
        p.cabecalhos = lerCabecalhos(linhas, 1);
        const int tamanho = p.cabecalhos.value("content-length").toInt();
        // The 4 is the blank line after the headers: with fim at 100 and a length of 20, 124 bytes
        // are needed. Until then the next read starts the parsing again. No Content-Length counts
        // as 0.
        if (buf->size() < fim + 4 + tamanho)
            return;
        p.corpo = buf->mid(fim + 4, tamanho);
        buf->clear();
        p.partes = lerPartes(p.cabecalhos.value("content-type"), p.corpo);
        // Recorded before answering, so a script already finds its own request in pedidos.
        pedidos.append(p);
        responderA(s, p);
    };
    connect(s, &QTcpSocket::readyRead, this, ler);
    // Bytes that came before the connect above give no new signal, and the request would wait for
    // ever.
    if (s->bytesAvailable() > 0)
        ler();
}

void CentralFalsa::responderA(QTcpSocket *s, const PedidoCentral &p)
{
    const Guiao guiao = m_rotas.value(p.caminho, responder);
    const RespostaCentral r = guiao(p);
    // The connection stays open without an answer, so that the client meets its own timeout.
    if (r.silencio)
        return;
    QByteArray estado = QByteArray::number(r.estado);
    QByteArray extra = r.extra;
    if (!r.redirecionar.isEmpty()) {
        // Replaces the scripted status. A 307 makes the client repeat the same method and body at
        // the new address.
        estado = "307";
        extra += "Location: " + r.redirecionar + "\r\n";
    }
    if (r.semFim) {
        semFim(s, "HTTP/1.1 " + estado + " X\r\nContent-Type: " + r.tipo + "\r\nConnection: close\r\n" + extra + "\r\n");
        return;
    }
    // The length announced is that of the whole body even when cortarEm sends less: 1000 bytes cut
    // at 400 still announce 1000, and the client sees a broken transfer.
    const QByteArray cabecalho = "HTTP/1.1 " + estado + " X\r\nContent-Type: " + r.tipo
        + "\r\nContent-Length: " + QByteArray::number(r.corpo.size()) + "\r\nConnection: close\r\n" + extra + "\r\n";
    QPointer<QTcpSocket> alvo(s);
    if (r.gotas > 0) {
        // The header at once, then the body a piece at a time.
        s->write(cabecalho);
        const qint64 n = r.corpo.size();
        for (int i = 0; i < r.gotas; ++i) {
            // Cutting at n * i / gotas loses no byte to rounding: 10 bytes in 3 pieces give 3, 3
            // and 4. Piece i leaves after i + 1 intervals, and the last one closes the connection.
            const QByteArray peca = r.corpo.mid(n * i / r.gotas, n * (i + 1) / r.gotas - n * i / r.gotas);
            const bool ultima = i + 1 == r.gotas;
            QTimer::singleShot(r.gotaMs * (i + 1), s, [alvo, peca, ultima] {
                if (!alvo)
                    return;
                alvo->write(peca);
                if (ultima)
                    alvo->disconnectFromHost();
            });
        }
        return;
    }
    const QByteArray texto = cabecalho + (r.cortarEm >= 0 ? r.corpo.left(r.cortarEm) : r.corpo);
    const auto enviar = [alvo, texto] {
        if (!alvo)
            return;
        alvo->write(texto);
        // Closes only once the pending bytes have been written.
        alvo->disconnectFromHost();
    };
    if (r.atrasoMs > 0)
        QTimer::singleShot(r.atrasoMs, s, enviar);
    else
        enviar();
}

void CentralFalsa::semFim(QTcpSocket *s, const QByteArray &cabecalho)
{
    // Written as the client reads: the fake itself never holds more than a
    // few blocks, whatever the client keeps.
    static const QByteArray bloco(64 * 1024, 'x');
    s->write(cabecalho);
    auto *tls = qobject_cast<QSslSocket *>(s);
    // Fills up to four blocks, 256 KiB, and stops; each bytesWritten calls it again. Over TLS the
    // encrypted bytes still waiting count too, or the queue would grow unseen. enviadosSemFim
    // counts bytes given to the socket, not those the client received.
    const auto encher = [this, s, tls] {
        while (s->state() == QAbstractSocket::ConnectedState
               && s->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0) < 4 * bloco.size()) {
            s->write(bloco);
            enviadosSemFim += bloco.size();
        }
    };
    connect(s, &QTcpSocket::bytesWritten, s, encher);
    if (tls)
        connect(tls, &QSslSocket::encryptedBytesWritten, s, encher);
    encher();
}
