/*
 * Supplies both ends for network tests: a serving station on its own thread, a terminal joined to
 * it, and a bare TLS connection that exchanges JSON lines. PostoServidor sends its work to
 * m_contexto, an object living on that thread, mostly by blocking calls, so the results can be
 * read plainly afterwards. ParRede hands the station's port and key to a terminal, and FiosPresos
 * fills the station's reader pool through correr.
 */
#include "RedeTeste.h"

#include "BuildConfig.h"
#include "db/DatabaseManager.h"
#include "net/CanalRede.h"
#include "net/ChaveRede.h"
#include "net/LeiturasServidor.h"
#include "net/LocalServer.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslPreSharedKeyAuthenticator>
#include <QTcpServer>

quint16 portaLivre()
{
    for (int tentativa = 0; tentativa < 200; ++tentativa) {
        // bounded(12000) yields 0 to 11999, so the ports tried are 20000 to 31999.
        const auto porta = static_cast<quint16>(20000 + QRandomGenerator::global()->bounded(12000));
        // Goes out of scope on each turn, which frees the port again before it is returned.
        QTcpServer s;
        if (s.listen(QHostAddress::Any, porta))
            return porta;
    }
    return 0;
}

PostoServidor::PostoServidor()
{
    // Has no parent, as moveToThread requires; functions invoked on it run on m_thread.
    m_contexto = new QObject;
    m_contexto->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_contexto, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_contexto,
        [this] {
            // Made here and not on the caller's thread, because a Qt SQL connection may be used
            // only from the thread that created it.
            m_bd = std::make_unique<BdTeste>(QStringLiteral("servidor"));
            if (!m_bd->valido())
                return;
            QString erro;
            if (!m_bd->db().iniciarServidor(0, erro)) {
                qWarning("PostoServidor: %s", qPrintable(erro));
                return;
            }
            m_porta = m_bd->db().portaServidor();
            m_chave = m_bd->db().chaveRedeServidor();
            m_pasta = m_bd->pasta();
            // Set last, so that each early return above leaves valido() false.
            m_ok = true;
        },
        Qt::BlockingQueuedConnection);
}

bool PostoServidor::reiniciar()
{
    QMetaObject::invokeMethod(
        m_contexto,
        [this] {
            m_ok = false;
            QString erro;
            if (!m_bd->reabrir() || !m_bd->db().iniciarServidor(0, erro)) {
                qWarning("PostoServidor: %s", qPrintable(erro));
                return;
            }
            m_porta = m_bd->db().portaServidor();
            // Terminals hold the key from before the restart, so coming up with a different one
            // counts as a failure.
            m_ok = m_bd->db().chaveRedeServidor() == m_chave;
        },
        Qt::BlockingQueuedConnection);
    return m_ok;
}

void PostoServidor::congelar()
{
    if (m_congelada)
        return;
    m_congelada = true;
    // Queued, since the function stays in acquire until descongelar and a blocking call would not
    // return before that.
    QMetaObject::invokeMethod(
        m_contexto,
        [this] {
            m_parada.release();
            m_solta.acquire();
        },
        Qt::QueuedConnection);
    // Waits until the thread has really stopped; events queued earlier are handled first.
    m_parada.acquire();
}

void PostoServidor::descongelar()
{
    if (!m_congelada)
        return;
    m_congelada = false;
    m_solta.release();
}

PostoServidor::~PostoServidor()
{
    // A held thread could not run the blocking call below, and the destructor would hang.
    descongelar();
    // Destroys the database on the thread that made it, while its event loop still runs.
    QMetaObject::invokeMethod(m_contexto, [this] { m_bd.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString pinGestorTeste()
{
    return QStringLiteral(TARVELO_PIN_GESTOR_INICIAL);
}

bool entrarComoGestor(DatabaseManager &terminal)
{
    int id = 0;
    QString nome;
    if (!terminal.autenticar(pinGestorTeste(), id, nome) || id != 1) {
        qWarning("entrarComoGestor: %s", qPrintable(terminal.ultimoErro()));
        return false;
    }
    return true;
}

bool entrarComo(PostoServidor &servidor, DatabaseManager &terminal, int operador)
{
    // Pads the id with zeros to five digits: operator 7 gets 800007.
    const QString pin = QStringLiteral("8%1").arg(operador, 5, 10, QLatin1Char('0'));
    if (!servidor.correr([&](BdTeste &b) {
            // An existing user is left alone by INSERT OR IGNORE, so the UPDATE is what sets the
            // PIN in both cases.
            return b.exec(QStringLiteral("INSERT OR IGNORE INTO utilizadores (id, nome, pin_code, usa_pos, ativo) "
                                         "VALUES (%1, 'Operador %1', '', 1, 1)")
                              .arg(operador))
                && b.exec(QStringLiteral("UPDATE utilizadores SET pin_code = '%1' WHERE id = %2").arg(pin).arg(operador));
        }))
        return false;
    int id = 0;
    QString nome;
    if (!terminal.autenticar(pin, id, nome) || id != operador) {
        qWarning("entrarComo %d: %s", operador, qPrintable(terminal.ultimoErro()));
        return false;
    }
    return true;
}

// servidor is declared before terminal, so on destruction the terminal goes first, while its
// station still runs.
ParRede::ParRede(bool entrar)
{
    if (!servidor.valido() || !terminal.valido())
        return;
    QString erro;
    if (!terminal.db().ligarComoTerminal(QStringLiteral("127.0.0.1"), servidor.porta(), erro, 3000,
                                         servidor.chave())) {
        qWarning("ParRede: %s", qPrintable(erro));
        return;
    }
    if (entrar && !entrarComoGestor(terminal.db()))
        return;
    m_ok = true;
}

FiosPresos::FiosPresos(PostoServidor &servidor)
{
    m_presos = servidor.correr([this](BdTeste &b) {
        QThreadPool &fios = b.db().servidorRede()->leituras().fios();
        const int n = fios.maxThreadCount();
        // One blocking task for each thread the pool may have; reads started later queue behind
        // them. Each task holds its own copy of the semaphore's pointer.
        for (int i = 0; i < n; ++i)
            fios.start([semaforo = m_semaforo] { semaforo->acquire(); });
        return n;
    });
}

void FiosPresos::soltar()
{
    // Gives one permit per task. The count then drops to 0, so the destructor's call after an
    // explicit one releases nothing.
    m_semaforo->release(m_presos);
    m_presos = 0;
}

bool LigacaoCrua::ligar(quint16 porta, const QString &chave, int timeoutMs, const QHostAddress &origem)
{
    if (!origem.isNull() && !m_socket.bind(origem, 0))
        return false;
    // Must be set before connecting, as the handler below reads it during the handshake.
    m_psk = chave.isEmpty() ? QByteArray() : ChaveRede::psk(ChaveRede::normalizar(chave));
    m_socket.setSslConfiguration(CanalRede::configuracao());
    QObject::connect(&m_socket, &QSslSocket::preSharedKeyAuthenticationRequired, &m_socket,
                     [this](QSslPreSharedKeyAuthenticator *a) {
                         a->setIdentity(CanalRede::kIdentidade);
                         a->setPreSharedKey(m_psk);
                     });
    m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), porta);
    return m_socket.waitForEncrypted(timeoutMs);
}

void LigacaoCrua::escrever(const QByteArray &bytes)
{
    m_socket.write(bytes);
    // One wait may send only part of the bytes; a wait that fails or takes 3 seconds ends the loop
    // without an error.
    while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(3000)) {
    }
}

bool LigacaoCrua::lerLinha(QByteArray &linha, int timeoutMs)
{
    QDeadlineTimer prazo(timeoutMs);
    for (;;) {
        // Reads and searches before looking at the connection's state, so a line that arrived
        // before the peer closed is still returned.
        m_buffer += m_socket.readAll();
        const qsizetype fim = m_buffer.indexOf('\n');
        if (fim >= 0) {
            linha = m_buffer.left(fim);
            // Keeps what follows the line feed for the next call: "a\nb" returns "a" and leaves
            // "b".
            m_buffer.remove(0, fim + 1);
            return true;
        }
        if (prazo.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState)
            return false;
        // At least 1 ms, as the deadline may pass between the check above and this wait.
        m_socket.waitForReadyRead(int(qMax<qint64>(1, prazo.remainingTime())));
    }
}

QJsonObject LigacaoCrua::pedir(const QString &op, const QJsonObject &params, int timeoutMs)
{
    const int id = ++m_proximoId;
    escrever(QJsonDocument(QJsonObject{{QStringLiteral("tipo"), QStringLiteral("pedido")},
                                       {QStringLiteral("id"), id},
                                       {QStringLiteral("op"), op},
                                       {QStringLiteral("params"), params}})
                 .toJson(QJsonDocument::Compact)
             + '\n');
    // One deadline covers the whole exchange, so skipped events use up the same time as the
    // answer.
    QDeadlineTimer prazo(timeoutMs);
    while (!prazo.hasExpired()) {
        const QJsonObject o = lerObjeto(int(qMax<qint64>(1, prazo.remainingTime())));
        // Empty on a timeout or a closed connection, but also for a line that is no JSON object;
        // each ends the request.
        if (o.isEmpty())
            break;
        if (o.value(QStringLiteral("tipo")).toString() == QLatin1String("resposta")
            && o.value(QStringLiteral("id")).toInt() == id)
            return o;
    }
    return {};
}

QJsonObject LigacaoCrua::entrar(const QString &pin)
{
    const QJsonObject r = pedir(QStringLiteral("autenticar"), {{QStringLiteral("pin"), pin}});
    return r.value(QStringLiteral("ok")).toBool() ? r.value(QStringLiteral("dados")).toObject() : QJsonObject();
}

QJsonObject LigacaoCrua::lerObjeto(int timeoutMs)
{
    QByteArray linha;
    if (!lerLinha(linha, timeoutMs))
        return {};
    return QJsonDocument::fromJson(linha).object();
}
