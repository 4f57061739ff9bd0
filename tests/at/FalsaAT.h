/*
 * MaterialAT makes the certificates and keys by running openssl, and FalsaAT serves HTTP over TLS
 * with them. criar() has to succeed before iniciar(), and the MaterialAT object has to outlive the
 * server, because the private key is read from its folder again for each request. A connection
 * goes to ligar(), which gathers bytes until one request is complete, has decifrar() fill in a
 * PedidoAT, appends that to pedidos and asks responder for the RespostaAT to send. It all runs
 * from Qt signals and timers, so an event loop must be running while a client waits.
 */
#pragma once

// A fake Tax Authority for the tests: a QSslServer on 127.0.0.1 that requires
// a client certificate of a test CA, deciphers the WS-Security values with the
// test "AT" private key and answers from a fixture. The certificates and keys
// are made with the openssl command line in a temporary folder.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <functional>

// Certificates and keys of one test run.
class MaterialAT {
public:
    // Removed with its contents when this object is destroyed, so paths given out by f() are valid
    // only while it lives.
    QTemporaryDir dir;
    // Holds the last openssl command that failed, with its standard error. It stays empty when
    // criar() stops because the folder or an extension file could not be made.
    QString erro;
    static constexpr const char *kPassContentor = "contentor-teste-9";

    QString f(const QString &nome) const { return dir.filePath(nome); }

    // Runs one command inside the temporary folder, which is why the callers pass bare file names.
    // A program that cannot be started, a run over 60 seconds, a crash and a non-zero exit code
    // all give false and fill erro.
    bool openssl(const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            erro = QStringLiteral("openssl %1: %2").arg(args.join(QLatin1Char(' ')),
                                                        QString::fromLocal8Bit(p.readAllStandardError()));
            return false;
        }
        return true;
    }

    bool chave(const QString &nome)
    {
        return openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", nome});
    }

    bool ca(const QString &nome)
    {
        // The key comes first because the req command reads it to sign its own certificate. The
        // name serves as file stem and as common name.
        return chave(nome + ".key")
               && openssl({"req", "-x509", "-new", "-key", nome + ".key", "-subj", "/CN=" + nome, "-days", "2",
                           "-out", nome + ".crt"});
    }

    // A certificate signed by the CA; san like "IP:127.0.0.1".
    bool assinado(const QString &nome, const QString &caNome, const QString &san, const QString &uso)
    {
        // The extensions go through a file because "x509 -req" takes them from -extfile.
        QFile ext(f(nome + ".ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        QByteArray conteudo = "extendedKeyUsage=" + uso.toLatin1() + "\n";
        if (!san.isEmpty())
            conteudo += "subjectAltName=" + san.toLatin1() + "\n";
        ext.write(conteudo);
        // Closing flushes the text to disk before the separate openssl process reads it.
        ext.close();
        return chave(nome + ".key")
               && openssl({"req", "-new", "-key", nome + ".key", "-subj", "/CN=" + nome, "-out", nome + ".csr"})
               && openssl({"x509", "-req", "-in", nome + ".csr", "-CA", caNome + ".crt", "-CAkey", caNome + ".key",
                           "-CAcreateserial", "-days", "2", "-extfile", nome + ".ext", "-out", nome + ".crt"});
    }

    // Each step relies on files written by earlier ones, so the order matters, and the && chain
    // stops at the first failure with erro describing it. "estranho" has the same address and
    // usage as "servidor" but another issuer, so a client that trusts only "ca" must refuse it.
    // The client key is exported twice, with kPassContentor and with an empty password, and the AT
    // public key in five encodings of the same pair.
    bool criar()
    {
        if (!dir.isValid())
            return false;
        return ca("ca") && ca("outra_ca")
               && assinado("servidor", "ca", "IP:127.0.0.1", "serverAuth")
               && assinado("estranho", "outra_ca", "IP:127.0.0.1", "serverAuth")
               && assinado("cliente", "ca", QString(), "clientAuth")
               && openssl({"pkcs12", "-export", "-inkey", "cliente.key", "-in", "cliente.crt", "-out", "cliente.p12",
                           "-passout", QStringLiteral("pass:") + kPassContentor})
               && openssl({"pkcs12", "-export", "-inkey", "cliente.key", "-in", "cliente.crt", "-out",
                           "cliente_vazio.p12", "-passout", "pass:"})
               // the "AT" key pair and its certificate in the accepted forms
               && chave("at.key")
               && openssl({"req", "-x509", "-new", "-key", "at.key", "-subj", "/CN=AT teste", "-days", "2", "-out",
                           "at.pem"})
               && openssl({"x509", "-in", "at.pem", "-outform", "DER", "-out", "at.der"})
               && openssl({"pkey", "-in", "at.key", "-pubout", "-out", "at_spki.pem"})
               && openssl({"rsa", "-in", "at.key", "-RSAPublicKey_out", "-out", "at_pkcs1.pem"})
               && openssl({"pkey", "-in", "at.key", "-pubout", "-outform", "DER", "-out", "at_spki.der"});
    }

    // A file that cannot be opened gives an empty array, the same as an empty file.
    static QByteArray ler(const QString &caminho)
    {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Makes only this process trust the test CA.
    void confiarNaCa() const
    {
        // The CA is added to the default list, not put in its place. Sockets that already exist
        // keep their old configuration, so call this before the client makes its own.
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.addCaCertificates(QSslCertificate::fromPath(f("ca.crt")));
        QSslConfiguration::setDefaultConfiguration(c);
    }
};

// One request as the fake received and deciphered it.
struct PedidoAT {
    QByteArray linha;           // "POST /path HTTP/1.1"
    // A header sent twice keeps its last value, because insert() replaces.
    QMap<QByteArray, QByteArray> cabecalhos; // lower-case names
    QByteArray corpo;
    QString utilizador, nonce, passwordB64, criadoB64;
    QString password, criado;   // deciphered
    // Size after Base64 decoding and before RSA: 256 for a whole block under the 2048-bit test
    // key.
    int tamanhoNonceBytes = 0;
    QString erro;               // what the fake could not decipher
    // Raw bytes as sent, not written out again by an XML parser; empty when the XML has an error
    // or the literal S:Body tags are not found.
    QByteArray corpoSoap;       // the inner XML of S:Body
};

// Reply of the fake: HTTP status and body; silencio sends nothing. A hostile
// peer: semFim, a body without end (no Content-Length) written as the client
// reads it; gotas above 0, the body in that many pieces, one every gotaMs.
struct RespostaAT {
    // 200 is sent with the reason "OK", any other value with "Internal Server Error".
    int estado = 200;
    QByteArray corpo;
    // The modes exclude one another and are tested in this order: silencio, semFim, gotas,
    // cortarEm. A later one is ignored when an earlier one is set.
    bool silencio = false;
    bool semFim = false;
    int gotas = 0;
    int gotaMs = 0;
    qint64 cortarEm = -1; // 0 or more: the whole body's Content-Length, this many bytes of it, then close
};

class FalsaAT : public QObject {
public:
    QSslServer servidor;
    // Filled before responder runs, also with requests that could not be deciphered; see their
    // erro.
    QList<PedidoAT> pedidos;
    // When unset, the reply is a 200 with an empty body.
    std::function<RespostaAT(const PedidoAT &)> responder;
    // A path, not the key itself.
    QString chavePrivadaAt;

    // certificado/chave: the server's identity; ca: the CA that client
    // certificates must chain to.
    bool iniciar(const MaterialAT &m, const QString &nomeServidor = QStringLiteral("servidor"))
    {
        chavePrivadaAt = m.f("at.key");
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setLocalCertificate(QSslCertificate(MaterialAT::ler(m.f(nomeServidor + ".crt")), QSsl::Pem));
        c.setPrivateKey(QSslKey(MaterialAT::ler(m.f(nomeServidor + ".key")), QSsl::Rsa, QSsl::Pem));
        // This replaces the CA list copied from the default configuration, so only client
        // certificates issued under "ca" pass, whether or not confiarNaCa() was called.
        c.setCaCertificates(QSslCertificate::fromPath(m.f("ca.crt")));
        // On the server side the default mode only asks for a certificate and goes on without one;
        // VerifyPeer makes it compulsory.
        c.setPeerVerifyMode(QSslSocket::VerifyPeer);
        servidor.setSslConfiguration(c);
        connect(&servidor, &QSslServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several queued connections, so the queue is emptied each
            // time.
            while (QTcpSocket *s = servidor.nextPendingConnection())
                ligar(qobject_cast<QSslSocket *>(s));
        });
        // Port 0 lets the system choose a free one, so parallel runs do not collide; porta() tells
        // which.
        return servidor.listen(QHostAddress::LocalHost, 0);
    }
    quint16 porta() const { return servidor.serverPort(); }

private:
    void ligar(QSslSocket *s)
    {
        // The buffer lives on the heap because a request may arrive over several readyRead
        // signals, long after this method has returned. It is freed together with the socket.
        auto *dados = new QByteArray;
        connect(s, &QObject::destroyed, this, [dados] { delete dados; });
        connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QSslSocket::readyRead, this, [this, s, dados] {
            dados->append(s->readAll());
            const int fim = dados->indexOf("\r\n\r\n");
            if (fim < 0)
                return;
            PedidoAT p;
            const QList<QByteArray> linhas = dados->left(fim).split('\n');
            p.linha = linhas.value(0).trimmed();
            // Index 0 is the request line. Splitting on the line feed leaves a carriage return at
            // the end of each line, which trimmed() removes.
            for (int i = 1; i < linhas.size(); ++i) {
                const int dp = linhas[i].indexOf(':');
                if (dp > 0)
                    p.cabecalhos.insert(linhas[i].left(dp).trimmed().toLower(), linhas[i].mid(dp + 1).trimmed());
            }
            // A missing or non-numeric length becomes 0, and the request then counts as complete
            // with an empty body.
            const int tamanho = p.cabecalhos.value("content-length").toInt();
            // The 4 is the blank-line separator. With the headers ending at 200 and a length of
            // 50, nothing happens until 254 bytes are there.
            if (dados->size() < fim + 4 + tamanho)
                return;
            p.corpo = dados->mid(fim + 4, tamanho);
            // Emptied so that a later readyRead does not parse the same request again.
            dados->clear();
            decifrar(p);
            pedidos.append(p);
            const RespostaAT r = responder ? responder(p) : RespostaAT();
            // The connection stays open, so the client has to give up by its own timeout.
            if (r.silencio)
                return;
            const QByteArray estado = "HTTP/1.1 " + QByteArray::number(r.estado)
                                      + (r.estado == 200 ? " OK" : " Internal Server Error")
                                      + "\r\nContent-Type: text/xml; charset=utf-8\r\n";
            if (r.semFim) {
                semFim(s, estado + "Connection: close\r\n\r\n");
                return;
            }
            // The length announced is that of the whole body even when cortarEm sends less, which
            // is how the client can notice the cut.
            const QByteArray cabecalho =
                estado + "Content-Length: " + QByteArray::number(r.corpo.size()) + "\r\nConnection: close\r\n\r\n";
            if (r.gotas > 0) {
                s->write(cabecalho);
                QPointer<QSslSocket> alvo(s);
                const qint64 n = r.corpo.size();
                for (int i = 0; i < r.gotas; ++i) {
                    // Cutting at multiples of n / gotas, rounded down, loses no byte: 10 bytes in
                    // 3 pieces have borders 0, 3, 6 and 10, so they go out as 3, 3 and 4.
                    const QByteArray peca = r.corpo.mid(n * i / r.gotas, n * (i + 1) / r.gotas - n * i / r.gotas);
                    QTimer::singleShot(r.gotaMs * (i + 1), s, [alvo, peca] {
                        if (alvo)
                            alvo->write(peca);
                    });
                }
                return;
            }
            s->write(cabecalho + (r.cortarEm >= 0 ? r.corpo.left(r.cortarEm) : r.corpo));
            // Pending data is still written before the connection closes.
            s->disconnectFromHost();
        });
    }

    // Written as the client reads: the fake never holds more than a few blocks.
    static void semFim(QSslSocket *s, const QByteArray &cabecalho)
    {
        static const QByteArray bloco(64 * 1024, 'x');
        s->write(cabecalho);
        const auto encher = [s] {
            // Tops up the queue until 256 KiB are waiting, counting both plain and encrypted
            // bytes. A client that stops reading stops the signal below and with it the writing;
            // one that disconnects ends the loop.
            while (s->state() == QAbstractSocket::ConnectedState
                   && s->bytesToWrite() + s->encryptedBytesToWrite() < 4 * bloco.size())
                s->write(bloco);
        };
        connect(s, &QSslSocket::encryptedBytesWritten, s, encher);
        encher();
    }

    // AES-128 in ECB mode with the default padding; the key must have 16 bytes. Bad padding, an
    // empty input or a length that is no multiple of 16 leaves ok false, and the bytes returned
    // then mean nothing.
    static QByteArray aesDecifrar(const QByteArray &chave, const QByteArray &dados, bool &ok)
    {
        ok = false;
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        QByteArray out(dados.size() + 16, '\0');
        int n1 = 0, n2 = 0;
        ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                                reinterpret_cast<const unsigned char *>(chave.constData()), nullptr) == 1
             && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n1,
                                  reinterpret_cast<const unsigned char *>(dados.constData()), int(dados.size())) == 1
             && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n1, &n2) == 1;
        EVP_CIPHER_CTX_free(ctx);
        // The last block is held back until the final call: 32 bytes that hide 20 give n1 = 16 and
        // n2 = 4.
        out.truncate(n1 + n2);
        return out;
    }

    // Works in two stages: the XML values are collected, then the private key opens the nonce,
    // which is the AES key for password and creation time. An early return leaves the later fields
    // empty and the reason in erro.
    void decifrar(PedidoAT &p)
    {
        QXmlStreamReader xml(p.corpo);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // The qualified name includes the prefix, so only elements written with "wss:" are
            // recognised.
            const QString nome = xml.qualifiedName().toString();
            if (nome == QLatin1String("wss:Username"))
                p.utilizador = xml.readElementText();
            else if (nome == QLatin1String("wss:Nonce"))
                p.nonce = xml.readElementText();
            else if (nome == QLatin1String("wss:Password"))
                p.passwordB64 = xml.readElementText();
            else if (nome == QLatin1String("wss:Created"))
                p.criadoB64 = xml.readElementText();
        }
        if (xml.hasError()) {
            p.erro = QStringLiteral("XML: ") + xml.errorString();
            return;
        }
        const int ini = p.corpo.indexOf("<S:Body>");
        const int fim = p.corpo.lastIndexOf("</S:Body>");
        // 8 is the length of the opening tag: with the tags at 100 and 150, the 42 bytes from 108
        // are kept.
        if (ini >= 0 && fim > ini)
            p.corpoSoap = p.corpo.mid(ini + 8, fim - ini - 8);

        const QByteArray pem = MaterialAT::ler(chavePrivadaAt);
        BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
        EVP_PKEY *k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        const QByteArray nonce = QByteArray::fromBase64(p.nonce.toLatin1());
        p.tamanhoNonceBytes = int(nonce.size());
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(k, nullptr);
        QByteArray chave(512, '\0');
        // Goes in as the room available and comes out as the length deciphered.
        size_t n = size_t(chave.size());
        const bool ok = ctx && EVP_PKEY_decrypt_init(ctx) > 0
                        && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0
                        && EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char *>(chave.data()), &n,
                                            reinterpret_cast<const unsigned char *>(nonce.constData()),
                                            size_t(nonce.size())) > 0;
        EVP_PKEY_CTX_free(ctx);
        EVP_PKEY_free(k);
        // Anything but 16 bytes cannot be an AES-128 key.
        if (!ok || n != 16) {
            p.erro = QStringLiteral("Nonce");
            return;
        }
        chave.truncate(16);
        bool okP = false, okC = false;
        p.password = QString::fromUtf8(aesDecifrar(chave, QByteArray::fromBase64(p.passwordB64.toLatin1()), okP));
        p.criado = QString::fromUtf8(aesDecifrar(chave, QByteArray::fromBase64(p.criadoB64.toLatin1()), okC));
        if (!okP || !okC)
            p.erro = QStringLiteral("AES");
    }
};

// Series reply bodies.
inline QByteArray envelopeAT(const QByteArray &corpo)
{
    // The body is inserted as it stands, so the caller supplies well-formed XML.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<S:Body>" + corpo + "</S:Body></S:Envelope>";
}

// Only the body is built here; the HTTP status is set separately in RespostaAT::estado.
inline QByteArray faultAT(const QByteArray &codigo, const QByteArray &texto)
{
    return envelopeAT("<S:Fault><faultcode>" + codigo + "</faultcode><faultstring>" + texto
                      + "</faultstring></S:Fault>");
}
