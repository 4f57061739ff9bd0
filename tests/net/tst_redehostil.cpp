// The serving station under hostile peers on the shop's network: sockets that
// never authenticate, too many connections, PIN and fingerprint guessing with
// right ones mixed in, unfinished lines and request floods, peers that never
// read their answers, refusals aimed at the audit trail, and recorded sessions
// read back with the shop key.
#include "InundacaoSemChave.h"
#include "ProxyGravador.h"
#include "RedeTeste.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "net/CanalRede.h"
#include "net/ChaveRede.h"
#include "net/EntradasConhecidas.h"
#include "net/LocalServer.h"
#include "net/RemoteDatabaseClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QSslCipher>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

void criarOperadores(PostoServidor &s)
{
    QVERIFY(s.correr([](BdTeste &b) {
        return b.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES "
                      "(20, 'Ana', '246813', 1, 1), (21, 'Rui', '135792', 1, 1)");
    }));
}

// Changes the serving station's limits for the sockets it accepts next.
void limites(PostoServidor &s, const std::function<void(LocalServer::Limites &)> &f)
{
    s.correr([&](BdTeste &b) {
        LocalServer::Limites l = b.db().servidorRede()->limites();
        f(l);
        b.db().servidorRede()->definirLimites(l);
    });
}

template <class F>
auto noServidor(PostoServidor &s, F f)
{
    return s.correr([&](BdTeste &b) { return f(*b.db().servidorRede()); });
}

// A terminal that connects within its time limit and logs in.
bool terminalEntra(PostoServidor &s, QString &erro)
{
    BdTeste terminal;
    if (!terminal.db().ligarComoTerminal(QStringLiteral("127.0.0.1"), s.porta(), erro, 3000, s.chave()))
        return false;
    int id = 0;
    QString nome;
    if (!terminal.db().autenticar(QStringLiteral("246813"), id, nome) || id != 20) {
        erro = terminal.db().clienteRede()->ultimoErro();
        return false;
    }
    terminal.db().desligarTerminalQml();
    return true;
}

int abertos(const QList<QTcpSocket *> &l)
{
    return int(std::count_if(l.cbegin(), l.cend(),
                             [](QTcpSocket *t) { return t->state() == QAbstractSocket::ConnectedState; }));
}

QByteArray pedido(int id, const QString &op, const QJsonObject &params)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("tipo"), QStringLiteral("pedido")},
                                     {QStringLiteral("id"), id},
                                     {QStringLiteral("op"), op},
                                     {QStringLiteral("params"), params}})
               .toJson(QJsonDocument::Compact)
        + '\n';
}

// A station of the previous version: plain PSK suite, echoes what it reads.
class EcoPskAntigo : public QObject {
public:
    static QSslConfiguration configuracao()
    {
        QSslConfiguration c = CanalRede::configuracao();
        c.setCiphers({QSslCipher(QStringLiteral("PSK-AES128-GCM-SHA256"), QSsl::TlsV1_2)});
        return c;
    }
    quint16 iniciar(const QByteArray &psk)
    {
        m_psk = psk;
        auto *s = new QSslServer(this);
        s->setSslConfiguration(configuracao());
        connect(s, &QSslServer::preSharedKeyAuthenticationRequired, this,
                [this](QSslSocket *, QSslPreSharedKeyAuthenticator *a) { a->setPreSharedKey(m_psk); });
        connect(s, &QTcpServer::pendingConnectionAvailable, this, [s] {
            while (QTcpSocket *c = s->nextPendingConnection())
                QObject::connect(c, &QIODevice::readyRead, c, [c] { c->write(c->readAll()); });
        });
        s->listen(QHostAddress::LocalHost, 0);
        return s->serverPort();
    }

private:
    QByteArray m_psk;
};

// ---- reading a recorded TLS 1.2 session with the pre-shared key alone ----
// Premaster of a plain PSK suite (RFC 4279), extended master secret when the
// server agreed to it (RFC 7627), AES-GCM and ChaCha20-Poly1305 records.

struct Registo {
    quint8 tipo;
    QByteArray dados;
};

struct Mensagem {
    quint8 tipo;
    QByteArray inteira;
    QByteArray corpo;
};

quint16 u16(const QByteArray &b, qsizetype i)
{
    return quint16((uchar(b[i]) << 8) | uchar(b[i + 1]));
}

QByteArray be(quint64 v, int n)
{
    QByteArray r(n, '\0');
    for (int i = n - 1; i >= 0; --i, v >>= 8)
        r[i] = char(v & 0xff);
    return r;
}

QList<Registo> registos(const QByteArray &b)
{
    QList<Registo> r;
    qsizetype i = 0;
    while (i + 5 <= b.size()) {
        const int n = u16(b, i + 3);
        if (i + 5 + n > b.size())
            break;
        r.append({quint8(b[i]), b.mid(i + 5, n)});
        i += 5 + n;
    }
    return r;
}

// Handshake messages sent before ChangeCipherSpec, in the clear.
QList<Mensagem> mensagensClaras(const QList<Registo> &rs)
{
    QByteArray hs;
    for (const Registo &r : rs) {
        if (r.tipo == 20)
            break;
        if (r.tipo == 22)
            hs += r.dados;
    }
    QList<Mensagem> m;
    qsizetype i = 0;
    while (i + 4 <= hs.size()) {
        const int n = (uchar(hs[i + 1]) << 16) | (uchar(hs[i + 2]) << 8) | uchar(hs[i + 3]);
        m.append({quint8(hs[i]), hs.mid(i, 4 + n), hs.mid(i + 4, n)});
        i += 4 + n;
    }
    return m;
}

QByteArray prf(const QByteArray &segredo, const QByteArray &rotulo, const QByteArray &semente, int n)
{
    const auto hmac = [&segredo](const QByteArray &m) {
        return QMessageAuthenticationCode::hash(m, segredo, QCryptographicHash::Sha256);
    };
    const QByteArray s = rotulo + semente;
    QByteArray a = s, r;
    while (r.size() < n) {
        a = hmac(a);
        r += hmac(a + s);
    }
    return r.left(n);
}

bool abrirAead(const EVP_CIPHER *cifra, const QByteArray &chave, const QByteArray &nonce, const QByteArray &aad,
               const QByteArray &cifrado, const QByteArray &tag, QByteArray &claro)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    claro.resize(cifrado.size());
    int n = 0;
    unsigned char fim[16];
    const auto *k = reinterpret_cast<const unsigned char *>(chave.constData());
    const auto *iv = reinterpret_cast<const unsigned char *>(nonce.constData());
    const bool ok = EVP_DecryptInit_ex(ctx, cifra, nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, int(nonce.size()), nullptr) == 1
        && EVP_DecryptInit_ex(ctx, nullptr, nullptr, k, iv) == 1
        && EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char *>(aad.constData()),
                             int(aad.size()))
            == 1
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(claro.data()), &n,
                             reinterpret_cast<const unsigned char *>(cifrado.constData()), int(cifrado.size()))
            == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, const_cast<char *>(tag.constData())) == 1
        && EVP_DecryptFinal_ex(ctx, fim, &n) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// The application bytes the client sent, read from the recording with psk
// only; false with porque when they cannot be read.
bool decifrarSessao(const QByteArray &doCliente, const QByteArray &doServidor, const QByteArray &psk,
                    QByteArray &texto, QString &porque)
{
    const QList<Registo> rc = registos(doCliente);
    const QList<Mensagem> mc = mensagensClaras(rc);
    const QList<Mensagem> ms = mensagensClaras(registos(doServidor));
    const auto achar = [](const QList<Mensagem> &l, quint8 t) {
        for (const Mensagem &m : l)
            if (m.tipo == t)
                return m;
        return Mensagem{0, {}, {}};
    };
    const Mensagem ch = achar(mc, 1), sh = achar(ms, 2), cke = achar(mc, 16);
    if (ch.tipo == 0 || sh.tipo == 0 || cke.tipo == 0) {
        porque = QStringLiteral("handshake incompleto na gravação");
        return false;
    }
    const QByteArray aleatorioC = ch.corpo.mid(2, 32), aleatorioS = sh.corpo.mid(2, 32);
    qsizetype p = 35 + uchar(sh.corpo[34]);
    const quint16 suite = u16(sh.corpo, p);
    p += 3;
    bool ems = false;
    if (p + 2 <= sh.corpo.size()) {
        const qsizetype fim = p + 2 + u16(sh.corpo, p);
        for (p += 2; p + 4 <= fim; p += 4 + u16(sh.corpo, p + 2))
            ems = ems || u16(sh.corpo, p) == 0x0017;
    }
    QByteArray transcricao = ch.inteira;
    for (const Mensagem &m : ms) {
        transcricao += m.inteira;
        if (m.tipo == 14)
            break;
    }
    transcricao += cke.inteira;

    const QByteArray n = be(quint64(psk.size()), 2);
    const QByteArray premaster = n + QByteArray(psk.size(), '\0') + n + psk;
    const QByteArray mestre = ems ? prf(premaster, "extended master secret",
                                        QCryptographicHash::hash(transcricao, QCryptographicHash::Sha256), 48)
                                  : prf(premaster, "master secret", aleatorioC + aleatorioS, 48);
    const bool gcm = suite == 0x00A8;
    if (!gcm && suite != 0xCCAC) {
        porque = QStringLiteral("suite 0x%1 desconhecida").arg(suite, 4, 16, QLatin1Char('0'));
        return false;
    }
    const int tamChave = gcm ? 16 : 32, tamIv = gcm ? 4 : 12;
    const QByteArray bloco = prf(mestre, "key expansion", aleatorioS + aleatorioC, 2 * tamChave + 2 * tamIv);
    const QByteArray chave = bloco.left(tamChave), iv = bloco.mid(2 * tamChave, tamIv);

    bool cifrado = false;
    quint64 seq = 0;
    for (const Registo &r : rc) {
        if (!cifrado) {
            cifrado = r.tipo == 20;
            continue;
        }
        const QByteArray frag = r.dados;
        QByteArray nonce, corpo;
        if (gcm) {
            nonce = iv + frag.left(8);
            corpo = frag.mid(8, frag.size() - 8 - 16);
        } else {
            nonce = iv;
            const QByteArray s = be(seq, 8);
            for (int i = 0; i < 8; ++i)
                nonce[4 + i] = char(nonce[4 + i] ^ s[i]);
            corpo = frag.left(frag.size() - 16);
        }
        const QByteArray aad = be(seq, 8) + char(r.tipo) + QByteArray("\x03\x03", 2) + be(quint64(corpo.size()), 2);
        QByteArray claro;
        if (!abrirAead(gcm ? EVP_aes_128_gcm() : EVP_chacha20_poly1305(), chave, nonce, aad, corpo, frag.right(16),
                       claro)) {
            porque = QStringLiteral("registo %1 não abre com a chave").arg(seq);
            return false;
        }
        if (r.tipo == 23)
            texto += claro;
        ++seq;
    }
    if (!cifrado) {
        porque = QStringLiteral("sessão sem ChangeCipherSpec");
        return false;
    }
    return true;
}

} // namespace

class TstRedeHostil : public QObject {
    Q_OBJECT
private slots:
    void aceitaSobInundacao_data();
    void aceitaSobInundacao();
    void religacoesSemChave_data();
    void religacoesSemChave();
    void ligacoesLimitadas_data();
    void ligacoesLimitadas();
    void lugarParaQuemChega_data();
    void lugarParaQuemChega();
    void recusadasLibertadas_data();
    void recusadasLibertadas();
    void entradaLimitadaEServicoJusto();
    void pinsNaoSeAdivinham_data();
    void pinsNaoSeAdivinham();
    void pinsPorAlvoEntreEnderecos_data();
    void pinsPorAlvoEntreEnderecos();
    void entradasConhecidas();
    void entradasConhecidasGuardadas();
    void postosConhecidosDepoisDeReiniciar();
    void recusasNaoApagamAuditoria();
    void saidaLimitada_data();
    void saidaLimitada();
    void sessaoGravadaNaoSeLeComAChave();
    void cifraAntigaRecusadaComAviso();
};

void TstRedeHostil::aceitaSobInundacao_data()
{
    QTest::addColumn<bool>("tls");           // false: silent TCP; true: stops after its ClientHello
    QTest::addColumn<bool>("fechados");      // closed after a second, or left hanging
    QTest::addColumn<int>("enderecos");      // loopback addresses the 100 peers come from
    QTest::addColumn<int>("retidos");        // sockets the station keeps authenticating
    QTest::addColumn<bool>("entraDurante");  // a terminal logs in while they are there
    QTest::newRow("TCP calado, fechados") << false << true << 1 << 8 << true;
    QTest::newRow("TCP calado, pendurados") << false << false << 1 << 8 << true;
    QTest::newRow("a meio do handshake, fechados") << true << true << 1 << 8 << true;
    QTest::newRow("a meio do handshake, pendurados") << true << false << 1 << 8 << true;
    // Over the cap in all, the one authenticating the longest makes room for a newcomer.
    QTest::newRow("de 20 endereços, pendurados") << false << false << 20 << 64 << true;
}

void TstRedeHostil::aceitaSobInundacao()
{
    QFETCH(bool, tls);
    QFETCH(bool, fechados);
    QFETCH(int, enderecos);
    QFETCH(int, retidos);
    QFETCH(bool, entraDurante);
    PostoServidor s;
    QVERIFY(s.valido());
    criarOperadores(s);
    // Long enough for 100 peers to connect and be sorted on a loaded machine.
    const int handshakeMs = 10000;
    limites(s, [&](LocalServer::Limites &l) { l.handshakeMs = handshakeMs; });
    const QByteArray hello = tls ? helloTls() : QByteArray();
    QVERIFY(!tls || hello.size() > 40);

    QObject dono;
    QList<QTcpSocket *> pares;
    for (int i = 0; i < 100; ++i) {
        auto *t = new QTcpSocket(&dono);
        QVERIFY(t->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % enderecos)), 0));
        t->connectToHost(QHostAddress::LocalHost, s.porta());
        pares << t;
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::none_of(pares.cbegin(), pares.cend(),
                                [](QTcpSocket *t) { return t->state() == QAbstractSocket::ConnectingState; });
        },
        5000));
    if (tls) {
        for (QTcpSocket *t : pares)
            t->write(hello);
    }
    // The excess is closed at once, long before the handshake limit.
    QTRY_COMPARE_WITH_TIMEOUT(abertos(pares), retidos, handshakeMs - 500);
    QCOMPARE(noServidor(s, [](LocalServer &l) { return l.porAutenticar(); }), retidos);

    QString erro;
    QCOMPARE(terminalEntra(s, erro), entraDurante);
    if (fechados) {
        QTest::qWait(1000);
        for (QTcpSocket *t : pares)
            t->abort();
    } else {
        // Unauthenticated sockets are closed after the handshake limit.
        QTRY_COMPARE_WITH_TIMEOUT(abertos(pares), 0, handshakeMs + 3000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(noServidor(s, [](LocalServer &l) { return l.porAutenticar(); }), 0, 10000);
    // The listener still accepts.
    QVERIFY2(terminalEntra(s, erro), qPrintable(erro));
    QVERIFY2(terminalEntra(s, erro), qPrintable(erro));
}

// Peers without the key from 20 addresses, 8 from each, every one back as
// soon as it is closed: the serving station keeps answering a connected
// terminal, lets a new one in, and closes a socket that does not
// authenticate by its time limit, all while they go on.
void TstRedeHostil::religacoesSemChave_data()
{
    QTest::addColumn<int>("modo");
    QTest::newRow("TCP calado") << int(InundacaoSemChave::Modo::TcpCalado);
    QTest::newRow("handshake a meio") << int(InundacaoSemChave::Modo::HelloPendurado);
}

void TstRedeHostil::religacoesSemChave()
{
    QFETCH(int, modo);
    PostoServidor s;
    QVERIFY(s.valido());
    criarOperadores(s);
    const int handshakeMs = 2000;
    limites(s, [&](LocalServer::Limites &l) { l.handshakeMs = handshakeMs; });
    BdTeste ligado(QStringLiteral("ligado"));
    QString erro;
    QVERIFY2(ligado.db().ligarComoTerminal(QStringLiteral("127.0.0.1"), s.porta(), erro, 3000, s.chave()),
             qPrintable(erro));
    RemoteDatabaseClient *cliente = ligado.db().clienteRede();

    InundacaoSemChave inundacao(s.porta(), 20, 8, InundacaoSemChave::Modo(modo));
    inundacao.iniciar();
    // Well under way: every peer has been closed and come back many times.
    QVERIFY(QTest::qWaitFor([&] { return inundacao.ligacoes() >= 2000; }, 60000));

    // From an address of its own, which the flood never makes give way: only
    // its time limit closes it.
    QTcpSocket calado;
    QVERIFY(calado.bind(QHostAddress(QStringLiteral("127.0.0.90")), 0));
    calado.connectToHost(QHostAddress::LocalHost, s.porta());
    QVERIFY(calado.waitForConnected(5000));

    // The connected terminal is answered, every time within its own limit...
    for (int i = 0; i < 20; ++i) {
        bool ok = false;
        cliente->pedido(QStringLiteral("ping"), {}, ok);
        QVERIFY2(ok, qPrintable(QStringLiteral("ping %1: %2").arg(i + 1).arg(cliente->ultimoErro())));
    }
    // ...a new terminal connects and logs in...
    QVERIFY2(terminalEntra(s, erro), qPrintable(erro));
    // ...and the silent socket is closed while the flood goes on.
    QVERIFY(calado.state() == QAbstractSocket::UnconnectedState || calado.waitForDisconnected(handshakeMs + 10000));
    const long antes = inundacao.ligacoes();
    QVERIFY(QTest::qWaitFor([&] { return inundacao.ligacoes() > antes; }, 10000));

    // Once they stop, what they left waiting in the system is taken and let go.
    inundacao.parar();
    QVERIFY(QTest::qWaitFor([&] { return noServidor(s, [](LocalServer &l) { return l.porAutenticar(); }) == 0; },
                            15000));
    QVERIFY2(terminalEntra(s, erro), qPrintable(erro));
}

// Steps "ligação:op:operador:pin" (ligação 1 or 2; alterar_pin asks for a
// new PIN that breaks the rules, so a right current PIN reveals itself
// only through that rule's text).
void TstRedeHostil::ligacoesLimitadas_data()
{
    QTest::addColumn<int>("porEndereco");
    QTest::addColumn<int>("total");
    QTest::addColumn<QStringList>("aceites"); // local addresses of the connections kept
    QTest::addColumn<QString>("recusada");    // local address of the ones refused
    QTest::addColumn<QString>("motivo");
    QTest::newRow("por endereço") << 3 << 256
                                  << QStringList{"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3"}
                                  << "127.0.0.2" << "deste endereço";
}

void TstRedeHostil::ligacoesLimitadas()
{
    QFETCH(int, porEndereco);
    QFETCH(int, total);
    QFETCH(QStringList, aceites);
    QFETCH(QString, recusada);
    QFETCH(QString, motivo);
    CapturaLog log;
    PostoServidor s;
    QVERIFY(s.valido());
    limites(s, [&](LocalServer::Limites &l) {
        l.ligacoesPorEndereco = porEndereco;
        l.ligacoesTotal = total;
    });
    std::vector<std::unique_ptr<LigacaoCrua>> abertas;
    for (const QString &origem : aceites) {
        abertas.push_back(std::make_unique<LigacaoCrua>());
        QVERIFY2(abertas.back()->ligar(s.porta(), s.chave(), 3000, QHostAddress(origem)), qPrintable(origem));
    }
    const auto ligacoes = [&s] { return noServidor(s, [](LocalServer &l) { return l.ligacoes(); }); };
    QTRY_COMPARE(ligacoes(), int(abertas.size()));

    // Over the cap each newcomer is closed at once; one log line tells it.
    for (int i = 0; i < 3; ++i) {
        LigacaoCrua a_mais;
        QVERIFY(!a_mais.ligar(s.porta(), s.chave(), 3000, QHostAddress(recusada)));
    }
    QTRY_VERIFY(log.contem(motivo));
    const QStringList linhas = log.mensagens().filter(motivo);
    QCOMPARE(linhas.size(), 1);
    QVERIFY2(linhas.first().contains(recusada), qPrintable(linhas.first()));
    QCOMPARE(ligacoes(), int(abertas.size()));

    // Those kept are served; once one closes, a newcomer gets in.
    abertas.back()->escrever(pedido(1, QStringLiteral("ping"), {}));
    QCOMPARE(abertas.back()->lerObjeto().value(QStringLiteral("id")).toInt(), 1);
    abertas.front().reset();
    QTRY_COMPARE(ligacoes(), int(abertas.size()) - 1);
    LigacaoCrua nova;
    QVERIFY(nova.ligar(s.porta(), s.chave(), 3000, QHostAddress(recusada)));
}

// Every slot in all held by idle connections: a terminal that comes connects
// all the same. The longest-idle socket still authenticating makes room,
// else the longest-idle connection with the key; the others stay.
void TstRedeHostil::lugarParaQuemChega_data()
{
    QTest::addColumn<int>("comChave"); // idle connections with the key, from 20 addresses
    QTest::addColumn<int>("semChave"); // then silent sockets that never authenticate
    QTest::newRow("256 ligações com a chave") << 256 << 0;
    QTest::newRow("250 com a chave e 6 por autenticar") << 250 << 6;
}

void TstRedeHostil::lugarParaQuemChega()
{
    QFETCH(int, comChave);
    QFETCH(int, semChave);
    CapturaLog log;
    PostoServidor s;
    QVERIFY(s.valido());
    criarOperadores(s);
    limites(s, [](LocalServer::Limites &l) { l.handshakeMs = 120000; });
    QCOMPARE(noServidor(s, [](LocalServer &l) { return l.limites().ligacoesTotal; }), comChave + semChave);
    std::vector<std::unique_ptr<LigacaoCrua>> comChaves;
    for (int i = 0; i < comChave; ++i) {
        comChaves.push_back(std::make_unique<LigacaoCrua>());
        const QHostAddress origem(QStringLiteral("127.0.0.%1").arg(2 + i % 20));
        QVERIFY2(comChaves.back()->ligar(s.porta(), s.chave(), 10000, origem), qPrintable(origem.toString()));
        // The first is the longest idle, by a clear margin.
        if (i == 0)
            QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(noServidor(s, [](LocalServer &l) { return l.ligacoes(); }), comChave, 10000);
    QObject dono;
    QList<QTcpSocket *> semChaves;
    for (int i = 0; i < semChave; ++i) {
        auto *t = new QTcpSocket(&dono);
        QVERIFY(t->bind(QHostAddress(QStringLiteral("127.0.0.30")), 0));
        t->connectToHost(QHostAddress::LocalHost, s.porta());
        QVERIFY(t->waitForConnected(5000));
        semChaves << t;
        // The first is the longest idle: the station has each, and a little
        // older, before the next comes.
        QTRY_COMPARE(noServidor(s, [](LocalServer &l) { return l.porAutenticar(); }), i + 1);
        QTest::qWait(20);
    }

    QString erro;
    QVERIFY2(terminalEntra(s, erro), qPrintable(erro));
    QList<QTcpSocket *> sockets;
    for (auto &c : comChaves)
        sockets << &c->socket();
    if (semChave > 0) {
        // A socket that never authenticated gave way, the first; every keyed one stays.
        QTRY_COMPARE(abertos(semChaves), semChave - 1);
        QCOMPARE(semChaves.first()->state(), QAbstractSocket::UnconnectedState);
        QTest::qWait(200);
        QCOMPARE(abertos(sockets), comChave);
    } else {
        // The keyed connection idle the longest gave way, the first.
        QTRY_COMPARE(abertos(sockets), comChave - 1);
        QCOMPARE(sockets.first()->state(), QAbstractSocket::UnconnectedState);
    }
    QVERIFY(log.contem(QStringLiteral("dar lugar")));
}

// Every slot held by connections with the key while peers without it come
// and go from 20 addresses on another thread: a terminal still connects and
// logs in, again and again; the sockets closed to make room and those
// refused are freed as they go (the server keeps no more sockets than it
// counts), and the connections with the key stay.
void TstRedeHostil::recusadasLibertadas_data()
{
    QTest::addColumn<bool>("pendurados"); // TLS hello left hanging (the last 40 kept), or a wrong key
    QTest::newRow("chave errada") << false;
    QTest::newRow("hello pendurado") << true;
}

void TstRedeHostil::recusadasLibertadas()
{
    QFETCH(bool, pendurados);
    PostoServidor s;
    QVERIFY(s.valido());
    criarOperadores(s);
    const int total = 40;
    limites(s, [&](LocalServer::Limites &l) { l.ligacoesTotal = total; });
    const auto sockets = [&s] {
        return noServidor(s, [](LocalServer &l) {
            return int(l.findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly).size());
        });
    };
    const auto contados = [&s] { return noServidor(s, [](LocalServer &l) { return l.ligacoes() + l.porAutenticar(); }); };
    std::vector<std::unique_ptr<LigacaoCrua>> comChave;
    for (int i = 0; i < total - 1; ++i) {
        comChave.push_back(std::make_unique<LigacaoCrua>());
        QVERIFY(comChave.back()->ligar(s.porta(), s.chave(), 10000,
                                       QHostAddress(QStringLiteral("127.0.0.%1").arg(100 + i % 10))));
    }
    QTRY_COMPARE_WITH_TIMEOUT(noServidor(s, [](LocalServer &l) { return l.ligacoes(); }), total - 1, 10000);

    std::atomic<bool> fim{false};
    std::atomic<int> feitas{0};
    const quint16 porta = s.porta();
    std::unique_ptr<QThread> semChave(QThread::create([&] {
        const QByteArray errada(32, 'x');
        std::vector<std::unique_ptr<QSslSocket>> abertos;
        for (int i = 0; !fim; ++i) {
            auto t = std::make_unique<QSslSocket>();
            (void)t->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 20)), 0);
            t->setSslConfiguration(CanalRede::configuracao());
            QObject::connect(t.get(), &QSslSocket::preSharedKeyAuthenticationRequired, t.get(),
                             [&errada](QSslPreSharedKeyAuthenticator *a) {
                                 a->setIdentity(CanalRede::kIdentidade);
                                 a->setPreSharedKey(errada);
                             });
            t->connectToHostEncrypted(QStringLiteral("127.0.0.1"), porta);
            if (pendurados) {
                (void)t->waitForConnected(2000);
                (void)t->waitForBytesWritten(100);
                abertos.push_back(std::move(t));
                if (abertos.size() > 40)
                    abertos.erase(abertos.begin());
            } else {
                (void)t->waitForEncrypted(2000);
            }
            ++feitas;
        }
    }));
    semChave->start();
    // Stopped however the test ends.
    const std::unique_ptr<void, std::function<void(void *)>> parar(semChave.get(), [&](void *) {
        fim = true;
        semChave->wait();
    });
    // A terminal comes while they do, three times over.
    for (int vez = 0; vez < 3; ++vez) {
        QVERIFY(QTest::qWaitFor([&] { return feitas >= 200 * (vez + 1); }, 60000));
        BdTeste terminal;
        QString erro;
        QVERIFY2(terminal.db().ligarComoTerminal(QStringLiteral("127.0.0.1"), s.porta(), erro, 10000, s.chave()),
                 qPrintable(erro));
        int id = 0;
        QString nome;
        QVERIFY2(terminal.db().autenticar(QStringLiteral("246813"), id, nome),
                 qPrintable(terminal.db().clienteRede()->ultimoErro()));
        QCOMPARE(id, 20);
        terminal.db().desligarTerminalQml();
    }
    fim = true;
    semChave->wait();
    // What the server does not count anymore is gone, not waiting in memory.
    QTRY_COMPARE_WITH_TIMEOUT(noServidor(s, [](LocalServer &l) { return l.porAutenticar(); }), 0, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(sockets(), contados(), 10000);
    // Only stations with the key took the place of one with the key.
    QList<QTcpSocket *> ligadas;
    for (auto &c : comChave)
        ligadas << &c->socket();
    QTest::qWait(100);
    QCOMPARE(abertos(ligadas), total - 1);
}

void TstRedeHostil::entradaLimitadaEServicoJusto()
{
    CapturaLog log;
    PostoServidor s;
    QVERIFY(s.valido());
    const qint64 orcamento = qint64(16) * 1024 * 1024;
    limites(s, [&](LocalServer::Limites &l) { l.entradaMaxBytes = orcamento; });
    const auto entrada = [&s] { return noServidor(s, [](LocalServer &l) { return l.entradaPendente(); }); };

    // Twelve stations each send 4 MiB of a line that never ends (48 MiB in
    // all), a little at a time in turn.
    std::vector<std::unique_ptr<LigacaoCrua>> grandes;
    QList<QTcpSocket *> sockets;
    for (int i = 0; i < 12; ++i) {
        grandes.push_back(std::make_unique<LigacaoCrua>());
        QVERIFY(grandes.back()->ligar(s.porta(), s.chave()));
        grandes.back()->escrever(R"({"tipo":"pedido","id":1,"op":"ping","params":{"x":")");
        sockets << &grandes.back()->socket();
    }
    const QByteArray bloco(256 * 1024, 'a');
    qint64 maior = 0;
    for (int i = 0; i < 16; ++i) {
        for (auto &g : grandes) {
            if (g->socket().state() == QAbstractSocket::ConnectedState)
                g->escrever(bloco);
        }
        maior = qMax(maior, entrada());
    }
    // The server holds no more than its budget: the biggest holders are closed.
    QTRY_VERIFY(abertos(sockets) <= 4);
    maior = qMax(maior, entrada());
    QVERIFY2(maior <= orcamento, qPrintable(QString::number(maior)));
    const QStringList fechos = log.mensagens().filter(QStringLiteral("por tratar"));
    QCOMPARE(fechos.size(), 1);

    // One station floods small requests; another station's pings are
    // answered meanwhile, while the flood is still waiting for its turns
    // (how long a ping waits is bench_rede's figure).
    LigacaoCrua inundacao, outro;
    QVERIFY(inundacao.ligar(s.porta(), s.chave()));
    QVERIFY(outro.ligar(s.porta(), s.chave()));
    const int n = 10000;
    QByteArray pedidos;
    for (int i = 1; i <= n; ++i)
        pedidos += pedido(i, QStringLiteral("caixa_estado"), {});
    // The unfinished lines still open hold what they held.
    const qint64 antesDaInundacao = entrada();
    inundacao.escrever(pedidos);
    QTRY_VERIFY(entrada() > antesDaInundacao);
    for (int i = 0; i < 20; ++i) {
        outro.escrever(pedido(n + 1 + i, QStringLiteral("ping"), {}));
        QCOMPARE(outro.lerObjeto(30000).value(QStringLiteral("id")).toInt(), n + 1 + i);
        QVERIFY2(entrada() > antesDaInundacao,
                 qPrintable(QStringLiteral("ping %1 answered after the flood was drained").arg(i + 1)));
    }
    QVERIFY(entrada() <= orcamento);
    // The flood loses nothing: every answer comes, in order.
    for (int i = 1; i <= n; ++i)
        QCOMPARE(inundacao.lerObjeto(30000).value(QStringLiteral("id")).toInt(), i);
}

void TstRedeHostil::pinsNaoSeAdivinham_data()
{
    QTest::addColumn<QStringList>("passos");
    const auto vezes = [](const QStringList &bloco, int n) {
        QStringList r;
        for (int i = 0; i < n; ++i)
            r << bloco;
        return r;
    };
    const QString errado = QStringLiteral("1:autenticar:0:000111");
    const QString certo = QStringLiteral("1:autenticar:0:246813");
    QTest::newRow("errado ×4, certo, …") << vezes(QStringList{errado, errado, errado, errado, certo}, 4);
    QTest::newRow("dois operadores")
        << vezes({"1:autenticar_operador:20:000111", "1:autenticar_operador:21:000111",
                  "1:autenticar_operador:20:000222", "1:autenticar_operador:21:135792",
                  "1:autenticar_operador:20:246813"},
                 4);
    QTest::newRow("duas ligações do mesmo endereço")
        << vezes({"1:autenticar:0:000111", "2:autenticar:0:000111", "1:autenticar:0:000222",
                  "2:autenticar:0:000222", "2:autenticar:0:246813", "1:autenticar:0:246813"},
                 4);
    QTest::newRow("alterar_pin")
        << vezes({"1:alterar_pin:20:000111", "1:alterar_pin:20:000222", "1:alterar_pin:20:000333",
                  "1:alterar_pin:20:000444", "1:alterar_pin:20:246813"},
                 4);
    QTest::newRow("impressão digital")
        << vezes({"1:autenticar_biometria:91:", "1:autenticar_biometria:92:", "1:autenticar_biometria:93:",
                  "1:autenticar_biometria:94:", "1:autenticar_biometria:20:"},
                 4);
    QTest::newRow("impressão digital e PINs do mesmo endereço")
        << vezes({"1:autenticar:0:000111", "2:autenticar_biometria:91:", "1:autenticar_operador:21:000222",
                  "2:autenticar_biometria:21:", "2:autenticar_biometria:92:", "1:autenticar:0:246813"},
                 4);
    QTest::newRow("todas as operações e ligações")
        << vezes({"1:alterar_pin:21:000111", "2:autenticar:0:000111", "1:autenticar_operador:21:000222",
                  "2:autenticar_operador:20:246813", "1:alterar_pin:21:135792", "2:autenticar:0:000333"},
                 4);
}

void TstRedeHostil::pinsNaoSeAdivinham()
{
    QFETCH(QStringList, passos);
    PostoServidor s;
    QVERIFY(s.valido());
    criarOperadores(s);
    // Fingerprints count only from a station recorded with a reader (station 1 here).
    QVERIFY(s.correr([](BdTeste &b) {
        return b.db().postoConfigGravar(1, {{QStringLiteral("leitor_biometrico"), QStringLiteral("1")}}, false);
    }));
    LigacaoCrua ligacoes[2];
    QVERIFY(ligacoes[0].ligar(s.porta(), s.chave()));
    QVERIFY(ligacoes[1].ligar(s.porta(), s.chave()));
    const QString invalido = I18n::t(QStringLiteral("erro.pin_invalido"));
    const QString tamanho = I18n::t(QStringLiteral("erro.pin_tamanho"));
    const QString aguardar = I18n::t(QStringLiteral("login.aguardar")).section(QLatin1Char(':'), 0, 0);

    int id = 0, avaliadosErrados = 0, certos = 0, esperas = 0;
    qint64 ultimaFalha = -1;
    bool emEspera = false;
    QElapsedTimer relogio;
    relogio.start();
    for (const QString &p : passos) {
        const QStringList c = p.split(QLatin1Char(':'));
        LigacaoCrua &l = ligacoes[c[0].toInt() - 1];
        QJsonObject params{{QStringLiteral("operador_id"), c[2].toInt()}};
        if (c[1] == QLatin1String("alterar_pin")) {
            params.insert(QStringLiteral("pin_atual"), c[3]);
            params.insert(QStringLiteral("pin_novo"), QStringLiteral("12"));
        } else {
            params.insert(QStringLiteral("pin"), c[3]);
        }
        // Sent before the station weighs it: a delay the station counts from
        // its check counts from here or later.
        const qint64 enviadoEm = relogio.elapsed();
        l.escrever(pedido(++id, c[1], params));
        const QJsonObject r = l.lerObjeto();
        QCOMPARE(r.value(QStringLiteral("id")).toInt(), id);
        const QString e = r.value(QStringLiteral("erro")).toString();
        if (e.startsWith(aguardar)) {
            emEspera = true;
            ++esperas;
            continue;
        }
        // Once the address must wait, a right PIN tells nothing either, until
        // a delay has run out since the last wrong one.
        QVERIFY2(!emEspera || relogio.elapsed() - ultimaFalha >= LimitadorTentativas::kEsperaInicialMs,
                 qPrintable(p + QStringLiteral(" → ") + e));
        emEspera = false;
        if (e == invalido) {
            ++avaliadosErrados;
            ultimaFalha = enviadoEm;
        } else {
            QVERIFY2(r.value(QStringLiteral("ok")).toBool() || e == tamanho, qPrintable(p + QStringLiteral(" → ") + e));
            ++certos;
        }
    }
    // At most the allowance of wrong guesses for the time the run took.
    const qint64 decorrido = relogio.elapsed();
    int permitidos = LimitadorTentativas::kFalhasLivres;
    for (qint64 espera = LimitadorTentativas::kEsperaInicialMs, soma = espera; soma <= decorrido;
         espera = qMin(espera * 2, LimitadorTentativas::kEsperaMaximaMs), soma += espera)
        ++permitidos;
    QVERIFY2(avaliadosErrados <= permitidos,
             qPrintable(QStringLiteral("%1 PINs errados avaliados em %2 ms").arg(avaliadosErrados).arg(decorrido)));
    QVERIFY(esperas > 0);
    QVERIFY(certos >= 1);
}

// Twenty station addresses guess the manager's PIN in turn (PIN alone, or
// with the manager chosen): wrong PINs are limited for the target across all
// of them to one budget, while the station the manager logged in from
// before still logs him in, and a new station must wait.
void TstRedeHostil::pinsPorAlvoEntreEnderecos_data()
{
    QTest::addColumn<QString>("op");
    QTest::newRow("PIN sozinho") << "autenticar";
    QTest::newRow("operador escolhido") << "autenticar_operador";
}

void TstRedeHostil::pinsPorAlvoEntreEnderecos()
{
    QFETCH(QString, op);
    PostoServidor s;
    QVERIFY(s.valido());
    criarOperadores(s);
    const auto tentar = [&op](LigacaoCrua &l, int id, const QString &pin) {
        l.escrever(pedido(id, op, {{QStringLiteral("operador_id"), 20}, {QStringLiteral("pin"), pin}}));
        return l.lerObjeto();
    };
    // The manager works at 127.0.0.50.
    LigacaoCrua doGerente;
    QVERIFY(doGerente.ligar(s.porta(), s.chave(), 3000, QHostAddress(QStringLiteral("127.0.0.50"))));
    QVERIFY(tentar(doGerente, 1, QStringLiteral("246813")).value(QStringLiteral("ok")).toBool());

    std::vector<std::unique_ptr<LigacaoCrua>> estranhos;
    for (int i = 0; i < 20; ++i) {
        estranhos.push_back(std::make_unique<LigacaoCrua>());
        const QHostAddress origem(QStringLiteral("127.0.0.%1").arg(2 + i));
        QVERIFY2(estranhos.back()->ligar(s.porta(), s.chave(), 10000, origem), qPrintable(origem.toString()));
    }
    const QString invalido = I18n::t(QStringLiteral("erro.pin_invalido"));
    const QString aguardar = I18n::t(QStringLiteral("login.aguardar")).section(QLatin1Char(':'), 0, 0);
    QElapsedTimer relogio;
    relogio.start();
    int avaliados = 0, esperas = 0, id = 1;
    for (int volta = 0; volta < 10; ++volta) {
        for (auto &e : estranhos) {
            ++id;
            const QJsonObject r = tentar(*e, id, QStringLiteral("%1").arg(100000 + id));
            QCOMPARE(r.value(QStringLiteral("id")).toInt(), id);
            const QString erro = r.value(QStringLiteral("erro")).toString();
            if (erro == invalido)
                ++avaliados;
            else if (erro.startsWith(aguardar))
                ++esperas;
            else
                QFAIL(qPrintable(erro));
        }
    }
    // One budget for the target, not one per address (each address alone has
    // LimitadorTentativas::kFalhasLivres before its first delay).
    const qint64 decorrido = relogio.elapsed();
    int permitidos = LimitadorTentativas::kFalhasLivres;
    for (qint64 espera = LimitadorTentativas::kEsperaInicialMs, soma = espera; soma <= decorrido;
         espera = qMin(espera * 2, LimitadorTentativas::kEsperaMaximaMs), soma += espera)
        ++permitidos;
    QVERIFY2(avaliados <= permitidos,
             qPrintable(QStringLiteral("%1 PINs errados avaliados em %2 ms").arg(avaliados).arg(decorrido)));
    QVERIFY(esperas > 0);

    // Meanwhile the right PIN tells a stranger's station nothing...
    LigacaoCrua nova;
    QVERIFY(nova.ligar(s.porta(), s.chave(), 3000, QHostAddress(QStringLiteral("127.0.0.60"))));
    QVERIFY(tentar(nova, ++id, QStringLiteral("246813")).value(QStringLiteral("erro")).toString().startsWith(aguardar));
    // ...while the manager's own station logs him in.
    const QJsonObject r = tentar(doGerente, ++id, QStringLiteral("246813"));
    QVERIFY2(r.value(QStringLiteral("ok")).toBool(), qPrintable(r.value(QStringLiteral("erro")).toString()));
    QCOMPARE(r.value(QStringLiteral("dados")).toObject().value(QStringLiteral("id")).toInt(), 20);
    if (op == QLatin1String("autenticar")) {
        // A PIN alone opens there only the sessions of operators known there:
        // another operator's right PIN answers as a wrong one.
        doGerente.escrever(pedido(++id, op, {{QStringLiteral("pin"), QStringLiteral("135792")}}));
        QCOMPARE(doGerente.lerObjeto().value(QStringLiteral("erro")).toString(), invalido);
    }
}

// The stations known for an operator: kept for their validity, the oldest
// forgotten past the maximum.
void TstRedeHostil::entradasConhecidas()
{
    qint64 agora = 0;
    EntradasConhecidas e([&agora] { return agora; });
    QVERIFY(e.registar(QStringLiteral("10.0.0.2"), 20));
    QVERIFY(e.conhecida(QStringLiteral("10.0.0.2"), 20));
    QVERIFY(!e.conhecida(QStringLiteral("10.0.0.2"), 21));
    QVERIFY(!e.conhecida(QStringLiteral("10.0.0.3"), 20));
    agora = EntradasConhecidas::kValidadeMs - 1;
    QCOMPARE(e.operadores(QStringLiteral("10.0.0.2")), QList<int>{20});
    agora = EntradasConhecidas::kValidadeMs;
    QVERIFY(!e.conhecida(QStringLiteral("10.0.0.2"), 20));
    QVERIFY(e.operadores(QStringLiteral("10.0.0.2")).isEmpty());

    for (int i = 0; i < EntradasConhecidas::kMaximo; ++i) {
        ++agora;
        QVERIFY(e.registar(QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256), 7));
    }
    // The expired one made room first; then the oldest goes.
    QVERIFY(e.conhecida(QStringLiteral("10.1.0.0"), 7));
    QVERIFY(e.registar(QStringLiteral("10.2.0.1"), 7));
    QVERIFY(!e.conhecida(QStringLiteral("10.1.0.0"), 7));
    QVERIFY(e.conhecida(QStringLiteral("10.1.0.1"), 7));
    QVERIFY(e.conhecida(QStringLiteral("10.2.0.1"), 7));
}

// Kept in the shop's file: a new list on the same file knows the newest
// pairs, not those past their validity or over the maximum, and the file
// holds no more than that.
void TstRedeHostil::entradasConhecidasGuardadas()
{
    BdTeste b;
    QVERIFY(b.valido());
    qint64 agora = QDateTime(QDate(2024, 3, 1), QTime(12, 0)).toMSecsSinceEpoch();
    const auto relogio = [&agora] { return agora; };
    {
        EntradasConhecidas e(relogio, 3);
        QVERIFY(e.carregar(b.db().ligacao()));
        for (int i = 0; i < 4; ++i) {
            agora += 60000;
            QVERIFY(e.registar(QStringLiteral("10.0.0.%1").arg(2 + i), 20));
        }
        agora += 60000;
        QVERIFY(e.registar(QStringLiteral("10.0.0.3"), 21));
    }
    QCOMPARE(b.valor("SELECT COUNT(*) FROM postos_conhecidos").toInt(), 3);
    EntradasConhecidas depois(relogio, 3);
    QVERIFY(depois.carregar(b.db().ligacao()));
    QVERIFY(!depois.conhecida(QStringLiteral("10.0.0.2"), 20));
    QVERIFY(!depois.conhecida(QStringLiteral("10.0.0.3"), 20));
    QVERIFY(depois.conhecida(QStringLiteral("10.0.0.4"), 20));
    QVERIFY(depois.conhecida(QStringLiteral("10.0.0.5"), 20));
    QCOMPARE(depois.operadores(QStringLiteral("10.0.0.3")), QList<int>{21});

    // Past their validity they are dropped from the file when it is read.
    agora += EntradasConhecidas::kValidadeMs - 2 * 60000;
    EntradasConhecidas maisTarde(relogio, 3);
    QVERIFY(maisTarde.carregar(b.db().ligacao()));
    QVERIFY(!maisTarde.conhecida(QStringLiteral("10.0.0.4"), 20));
    QVERIFY(maisTarde.conhecida(QStringLiteral("10.0.0.5"), 20));
    QCOMPARE(b.valor("SELECT COUNT(*) FROM postos_conhecidos").toInt(), 2);
}

// The manager's station logged him in before the serving station restarted;
// afterwards a stranger with the key guesses his PIN from twenty addresses:
// the manager's station still logs him in, a new station must wait.
void TstRedeHostil::postosConhecidosDepoisDeReiniciar()
{
    PostoServidor s;
    QVERIFY(s.valido());
    criarOperadores(s);
    const auto tentar = [](LigacaoCrua &l, int id, const QString &pin) {
        l.escrever(pedido(id, QStringLiteral("autenticar_operador"),
                          {{QStringLiteral("operador_id"), 20}, {QStringLiteral("pin"), pin}}));
        return l.lerObjeto();
    };
    const QHostAddress doGerente(QStringLiteral("127.0.0.50"));
    {
        LigacaoCrua antes;
        QVERIFY(antes.ligar(s.porta(), s.chave(), 3000, doGerente));
        QVERIFY(tentar(antes, 1, QStringLiteral("246813")).value(QStringLiteral("ok")).toBool());
    }
    QVERIFY(s.reiniciar());

    const QString aguardar = I18n::t(QStringLiteral("login.aguardar")).section(QLatin1Char(':'), 0, 0);
    std::vector<std::unique_ptr<LigacaoCrua>> estranhos;
    for (int i = 0; i < 20; ++i) {
        estranhos.push_back(std::make_unique<LigacaoCrua>());
        const QHostAddress origem(QStringLiteral("127.0.0.%1").arg(2 + i));
        QVERIFY2(estranhos.back()->ligar(s.porta(), s.chave(), 10000, origem), qPrintable(origem.toString()));
    }
    int id = 1;
    bool espera = false;
    for (int volta = 0; volta < 10; ++volta) {
        for (auto &e : estranhos) {
            ++id;
            const QString erro = tentar(*e, id, QString::number(100000 + id)).value(QStringLiteral("erro")).toString();
            espera = espera || erro.startsWith(aguardar);
        }
    }
    QVERIFY(espera);

    LigacaoCrua nova;
    QVERIFY(nova.ligar(s.porta(), s.chave(), 3000, QHostAddress(QStringLiteral("127.0.0.60"))));
    QVERIFY(tentar(nova, ++id, QStringLiteral("246813")).value(QStringLiteral("erro")).toString().startsWith(aguardar));
    LigacaoCrua doGerenteDepois;
    QVERIFY(doGerenteDepois.ligar(s.porta(), s.chave(), 3000, doGerente));
    const QJsonObject r = tentar(doGerenteDepois, ++id, QStringLiteral("246813"));
    QVERIFY2(r.value(QStringLiteral("ok")).toBool(), qPrintable(r.value(QStringLiteral("erro")).toString()));
    QCOMPARE(r.value(QStringLiteral("dados")).toObject().value(QStringLiteral("id")).toInt(), 20);
}

void TstRedeHostil::recusasNaoApagamAuditoria()
{
    PostoServidor s;
    QVERIFY(s.valido());
    criarOperadores(s);
    QVERIFY(s.correr([](BdTeste &b) {
        return b.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                      "INSERT INTO log_auditoria (tipo, detalhe) SELECT 'artigo_criado', 'antiga ' || i FROM n");
    }));
    LigacaoCrua c;
    QVERIFY(c.ligar(s.porta(), s.chave()));
    const int n = 10000;
    QByteArray pedidos;
    for (int i = 1; i <= n; ++i)
        pedidos += pedido(i, QStringLiteral("autenticar"), {{QStringLiteral("pin"), QStringLiteral("000111")}});
    c.escrever(pedidos);
    for (int i = 1; i <= n; ++i)
        QCOMPARE(c.lerObjeto(30000).value(QStringLiteral("id")).toInt(), i);

    const auto contar = [&s](const char *sql) { return s.correr([sql](BdTeste &b) { return b.valor(sql).toInt(); }); };
    QVERIFY(contar("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'login_falha'") <= 2);
    QVERIFY(contar("SELECT COUNT(*) FROM log_auditoria WHERE detalhe LIKE 'antiga %'") >= 1998);
    // The row carries the count and where the refusals came from.
    QTRY_VERIFY_WITH_TIMEOUT(s.correr([](BdTeste &b) {
        return b.valor("SELECT group_concat(detalhe, ' | ') FROM log_auditoria WHERE tipo = 'login_falha'")
            .toString();
    }).contains(QStringLiteral("127.0.0.1: 10000 recusa(s)")),
                             15000);
}

void TstRedeHostil::saidaLimitada_data()
{
    QTest::addColumn<bool>("leDepois");
    QTest::newRow("lê tudo mais tarde") << true;
    QTest::newRow("nunca lê") << false;
}

void TstRedeHostil::saidaLimitada()
{
    QFETCH(bool, leDepois);
    PostoServidor s;
    QVERIFY(s.valido());
    QVERIFY(QDir().mkpath(s.pasta() + QStringLiteral("/images")));
    QFile f(s.pasta() + QStringLiteral("/images/grande.png"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray conteudo(1024 * 1024, '\0');
    for (qsizetype i = 0; i < conteudo.size(); ++i)
        conteudo[i] = char((i * 7919) >> 3);
    f.write(conteudo);
    f.close();
    const qint64 limite = 8 * 1024 * 1024;
    const int drenagemMs = leDepois ? 60000 : 1500;
    limites(s, [&](LocalServer::Limites &l) {
        l.saidaMaxBytes = limite;
        l.drenagemMs = drenagemMs;
    });

    // A station that asks for 30 pictures and does not read the answers yet.
    LigacaoCrua lento;
    QVERIFY(lento.ligar(s.porta(), s.chave()));
    lento.socket().setReadBufferSize(64 * 1024);
    QByteArray pedidos;
    const int n = 30;
    for (int i = 1; i <= n; ++i)
        pedidos += pedido(i, QStringLiteral("imagem"), {{QStringLiteral("nome"), QStringLiteral("grande.png")}});
    lento.escrever(pedidos);

    // Another station is served meanwhile, and the queue stays under the cap.
    LigacaoCrua outro;
    QVERIFY(outro.ligar(s.porta(), s.chave()));
    const qint64 resposta = conteudo.toBase64().size() + 100;
    qint64 maior = 0;
    for (int i = 0; i < 10; ++i) {
        outro.escrever(pedido(1000 + i, QStringLiteral("ping"), {}));
        QCOMPARE(outro.lerObjeto(5000).value(QStringLiteral("id")).toInt(), 1000 + i);
        maior = qMax(maior, noServidor(s, [](LocalServer &l) { return l.saidaPendente(); }));
        QTest::qWait(50);
    }
    QVERIFY2(maior > limite / 2 && maior <= limite + resposta, qPrintable(QString::number(maior)));

    if (leDepois) {
        // Nothing was lost: every answer comes, in order.
        lento.socket().setReadBufferSize(0);
        for (int i = 1; i <= n; ++i) {
            const QJsonObject r = lento.lerObjeto(20000);
            QCOMPARE(r.value(QStringLiteral("id")).toInt(), i);
            QCOMPARE(r.value(QStringLiteral("dados")).toObject().value(QStringLiteral("dados_base64")).toString().size(),
                     conteudo.toBase64().size());
        }
        QCOMPARE(noServidor(s, [](LocalServer &l) { return l.ligacoes(); }), 2);
    } else {
        // Closed once it has not drained within the limit; the other stays.
        QTRY_COMPARE_WITH_TIMEOUT(noServidor(s, [](LocalServer &l) { return l.ligacoes(); }), 1, drenagemMs + 5000);
        QCOMPARE(noServidor(s, [](LocalServer &l) { return l.saidaPendente(); }), qint64(0));
        outro.escrever(pedido(2000, QStringLiteral("ping"), {}));
        QCOMPARE(outro.lerObjeto(5000).value(QStringLiteral("id")).toInt(), 2000);
    }
}

void TstRedeHostil::sessaoGravadaNaoSeLeComAChave()
{
    PostoServidor s;
    QVERIFY(s.valido());
    const QByteArray psk = ChaveRede::psk(ChaveRede::normalizar(s.chave()));

    // The reader works: a session of the plain PSK suite opens with the key.
    EcoPskAntigo *eco = nullptr;
    ProxyGravador *gravaEco = nullptr, *gravaPosto = nullptr;
    const quint16 portaEco = s.correr([&](BdTeste &) {
        eco = new EcoPskAntigo;
        gravaEco = new ProxyGravador;
        return gravaEco->iniciar(eco->iniciar(psk));
    });
    {
        QSslSocket c;
        c.setSslConfiguration(EcoPskAntigo::configuracao());
        QObject::connect(&c, &QSslSocket::preSharedKeyAuthenticationRequired, &c,
                         [&psk](QSslPreSharedKeyAuthenticator *a) {
                             a->setIdentity(CanalRede::kIdentidade);
                             a->setPreSharedKey(psk);
                         });
        c.connectToHostEncrypted(QStringLiteral("127.0.0.1"), portaEco);
        QVERIFY(c.waitForEncrypted(5000));
        c.write("segredo de controlo\n");
        QByteArray eco;
        while (!eco.contains('\n') && c.waitForReadyRead(5000))
            eco += c.readAll();
        QCOMPARE(eco, QByteArray("segredo de controlo\n"));
    }
    QByteArray texto;
    QString porque;
    QVERIFY2(decifrarSessao(s.correr([&](BdTeste &) { return gravaEco->doCliente(); }),
                            s.correr([&](BdTeste &) { return gravaEco->doServidor(); }), psk, texto, porque),
             qPrintable(porque));
    QVERIFY(texto.contains("segredo de controlo"));

    // A station session recorded on the way cannot be read with the key alone.
    const quint16 portaPosto = s.correr([&](BdTeste &) {
        gravaPosto = new ProxyGravador;
        return gravaPosto->iniciar(s.porta());
    });
    LigacaoCrua c;
    QVERIFY(c.ligar(portaPosto, s.chave()));
    QCOMPARE(c.socket().sessionCipher().name(), QString::fromLatin1(CanalRede::kCifra));
    c.escrever(pedido(7, QStringLiteral("ping"), {{QStringLiteral("x"), QStringLiteral("segredo do posto")}}));
    QCOMPARE(c.lerObjeto().value(QStringLiteral("id")).toInt(), 7);
    const QByteArray doCliente = s.correr([&](BdTeste &) { return gravaPosto->doCliente(); });
    QVERIFY(!doCliente.contains("segredo"));
    texto.clear();
    QVERIFY(!decifrarSessao(doCliente, s.correr([&](BdTeste &) { return gravaPosto->doServidor(); }), psk, texto,
                            porque));
    QVERIFY(!texto.contains("segredo"));
    s.correr([&](BdTeste &) {
        delete gravaEco;
        delete gravaPosto;
        delete eco;
    });
}

void TstRedeHostil::cifraAntigaRecusadaComAviso()
{
    CapturaLog log;
    PostoServidor s;
    QVERIFY(s.valido());
    const QByteArray psk = ChaveRede::psk(ChaveRede::normalizar(s.chave()));

    // A station of the previous version, with the right key, reaches no operation.
    QSslSocket antigo;
    antigo.setSslConfiguration(EcoPskAntigo::configuracao());
    QObject::connect(&antigo, &QSslSocket::preSharedKeyAuthenticationRequired, &antigo,
                     [&psk](QSslPreSharedKeyAuthenticator *a) {
                         a->setIdentity(CanalRede::kIdentidade);
                         a->setPreSharedKey(psk);
                     });
    antigo.connectToHostEncrypted(QStringLiteral("127.0.0.1"), s.porta());
    QVERIFY(!antigo.waitForEncrypted(5000));
    QTRY_VERIFY(log.contem(QStringLiteral("sem cifra comum")) && log.contem(QStringLiteral("atualize o outro posto")));

    // A terminal of this version tells the cashier what to do with an older serving station.
    EcoPskAntigo *eco = nullptr;
    const quint16 portaAntiga = s.correr([&](BdTeste &) {
        eco = new EcoPskAntigo;
        return eco->iniciar(psk);
    });
    BdTeste terminal;
    QString erro;
    QVERIFY(!terminal.db().ligarComoTerminal(QStringLiteral("127.0.0.1"), portaAntiga, erro, 3000, s.chave()));
    QVERIFY2(erro.contains(QStringLiteral("atualize o outro posto")), qPrintable(erro));
    s.correr([&](BdTeste &) { delete eco; });
}

QTEST_MAIN(TstRedeHostil)
#include "tst_redehostil.moc"
