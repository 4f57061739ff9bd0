#pragma once

#include "net/EntradasConhecidas.h"
#include "net/LimiteRitmo.h"
#include "net/LinhasRede.h"
#include "net/SessoesRede.h"
#include "operadores/LimitadorTentativas.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <optional>

class DatabaseManager;
class LeiturasServidor;
class QSslSocket;
class QTcpServer;
class QTcpSocket;
class QTimer;

// Serving-station end of the station network. Accepts TLS connections
// authenticated by the shop network key, cuts each one's bytes into lines and
// answers every request line by running the operation on its own
// DatabaseManager, on the GUI thread, one line at a time.
//
// Who acts is who logged in: a connection's login ("autenticar",
// "autenticar_operador", "autenticar_biometria", or a PIN change) names the
// operator of its writes until a later login replaces it. A write that names
// another operator, or comes before any login, is refused and writes nothing;
// so is one by an operator set inactive or deleted since, and one whose
// permission the screens ask and the operator lacks. Reads, the logins and
// what a station sends before one (its sales mode; a production monitor's
// order states) need no login. A terminal whose connection closed takes its
// login over to the next one with the session token the login gave it.
//
// Requests are served in turns, one line per connection per turn, with a
// return to the event loop between turns: a connection that sends many
// requests at once delays another station by a few of its own at most.
//
// The reports of a period ("relatorio_vendas", "relatorio_vendas_diario")
// are read on worker threads (LeiturasServidor) and answered when they end;
// meanwhile the other connections are served, and the lines that follow on
// the same connection wait, so its answers keep the order of its requests.
//
// Peers that do not behave cost bounded time and memory: a socket gets a
// time limit to authenticate and only a few may be authenticating at once;
// open connections are capped per address and in all; the input not yet
// handled has one budget across connections; a connection whose answers
// pile up unread is no longer read and is closed when it does not drain;
// wrong PINs and refused fingerprint logins are throttled per connection, per
// address and per target (the operator a request names, or the whole shop for
// a PIN alone), and fingerprint logins that succeed are kept to a person's
// pace per address and per operator.
class LocalServer : public QObject {
    Q_OBJECT
public:
    struct Limites {
        // An unauthenticated socket is closed after this.
        int handshakeMs = 5000;
        // Sockets still authenticating, per peer address and in all. At
        // handshakesTotal a newcomer takes the place of the oldest socket of
        // the address authenticating the most, unless its own address holds
        // as many: then it is closed. A station's handshake never loses its
        // place to addresses that flood.
        int handshakesPorEndereco = 8;
        int handshakesTotal = 64;
        // Open connections (authenticated or not), per peer address and in
        // all. A new one over its address's cap is closed at once. Room in
        // all is made only for a station that proved the key: when one
        // authenticates over the cap, a socket still authenticating (as
        // above), else the longest-idle connection, is closed.
        int ligacoesPorEndereco = 16;
        int ligacoesTotal = 256;
        // Input received and not yet handled (unfinished lines and lines
        // waiting for their turn), all connections together: over it, the
        // connection that holds the most is closed.
        qint64 entradaMaxBytes = qint64(64) * 1024 * 1024;
        // Answers and events queued for one connection: over this it is no
        // longer read (nor sent events) until half of it has gone out...
        qint64 saidaMaxBytes = qint64(8) * 1024 * 1024;
        // ...and it is closed when that takes longer than this.
        int drenagemMs = 30000;
        // Fingerprint logins that succeed, within janelaBiometriaMs: per
        // station address and per operator, at the pace of people.
        int biometriaPorEndereco = 20;
        int biometriaPorOperador = 6;
        qint64 janelaBiometriaMs = 60000;
    };
    // A station address's wrong PINs count for this long...
    static constexpr qint64 kJanelaPinEnderecoMs = 10 * 60 * 1000;
    // ...and so do a target's, from every address together.
    static constexpr qint64 kJanelaPinAlvoMs = 10 * 60 * 1000;
    // While a report of a period is worked out for a connection, it gets an
    // "em_curso" line this often.
    static constexpr int kEmCursoMs = 2000;

    LocalServer(DatabaseManager *db, QObject *parent = nullptr);
    ~LocalServer() override;

    // The shop network key in normal form; connections made with another
    // key fail their handshake and never reach an operation.
    void definirChave(const QString &chave);
    // The handshake limits apply to sockets accepted from now on, the
    // output limits at once.
    void definirLimites(const Limites &limites);
    const Limites &limites() const { return m_limites; }

    [[nodiscard]] bool iniciar(quint16 porta, QString &erro);
    void parar();
    bool aEscutar() const;
    quint16 porta() const;
    int ligacoes() const { return int(m_ligacoes.size()); }
    int porAutenticar() const { return int(m_handshakes.size()); }
    // Bytes written to connections and not yet handed to the network.
    qint64 saidaPendente() const;
    // Bytes received on connections and not yet handled.
    qint64 entradaPendente() const { return m_entradaPendente; }
    // The reads of reports running off this thread.
    LeiturasServidor &leituras() const { return *m_leituras; }
    // Stops them; the connections that wait for one are closed (their
    // stations are told the connection was lost). Before the shop connection
    // closes.
    void pararLeituras();

    void processarLinha(QTcpSocket *ligacao, const QByteArray &linha);
    QJsonValue tratarPedido(const QString &op, const QJsonObject &params, bool &ok, QString &erro);
    void enviarResposta(QTcpSocket *ligacao, int id, bool ok, const QJsonValue &dados, const QString &erro);
    // To every connected station. Besides the events that follow a
    // terminal's request, "catalogo_alterado" follows every catalogue change
    // here (DatabaseManager::catalogoAlterado).
    void difundirEvento(const QString &nome, const QJsonObject &campos = QJsonObject());
    void producaoAlterada(int seccaoId);

signals:
    void clienteLigou(const QString &enderecoRemoto);
    void clienteDesligou(const QString &enderecoRemoto);

public slots:
    void onDadosRecebidos();
    void onSocketDesligado();

private:
    struct Ligacao {
        BufferLinhas buffer;
        QString endereco;
        // Wrong PINs on this connection, per operator.
        LimitadorTentativas limitador;
        // Over the output limit: not read until it drains.
        bool pausada = false;
        QTimer *drenagem = nullptr;
        // Waiting in m_fila with a whole line.
        bool naFila = false;
        // When it last sent a byte (or was accepted), for the room made at the cap.
        qint64 ativaEm = 0;
        // The report being read for it off this thread (its number in
        // m_leituras); its next lines wait for that answer.
        quint64 adiada = 0;
        // Who acts on it: the operator of its last login (0: none yet) and
        // the key of that login's session in m_sessoes.
        int operadorId = 0;
        QByteArray sessao;
    };
    struct PorAutenticar {
        QString endereco;
        qint64 desde = 0;
        qint64 prazo = 0; // closed when it has not authenticated by then
    };
    // What a refusal is about; each kind is logged once a minute per address
    // (the cap on all connections once a minute in all).
    enum class Recusa { PorAutenticar, Autenticacao, Linha, Saida, LigacoesEndereco, Orcamento, Lugar };

    // The sockets the listener took, a bounded number and time per pass.
    void agendarAceites();
    void aceitarPendentes();
    void aceitar(QSslSocket *s);
    void autenticada(QSslSocket *s);
    // Forgets s and closes it; agora frees it at once (only for a socket
    // none of whose own signals is being handled).
    void descartarPorAutenticar(QSslSocket *s, bool agora = false);
    // Closes, and frees, the oldest socket of the address authenticating the
    // most; false, closing nothing, when there is none or when the address
    // chegada (a newcomer's, when given) holds as many.
    bool darLugarPorAutenticar(const QString &chegada);
    // Closes sockets that did not authenticate in time.
    void fecharPrazosVencidos();
    void fecharLigacao(QTcpSocket *s);
    // Drops s from every count and from the queue.
    void esquecerLigacao(QTcpSocket *s);
    void lerLigacao(QTcpSocket *s);
    // Closes the connections holding the most input until the total is
    // within the budget; false when s itself was closed.
    bool cumprirOrcamento(QTcpSocket *s);
    // Queues s for a turn when it holds a whole line and may be served.
    void porNaFila(QTcpSocket *s);
    // One turn: the next line of each queued connection; another turn is
    // posted while any is left.
    void servir();
    // Stops reading s when its output is over the limit; true when it is.
    bool verificarSaida(QTcpSocket *s);
    void saidaEscrita(QTcpSocket *s);
    // One log line per kind, address and minute, with the number left out.
    void registarRecusa(Recusa tipo, const QString &endereco, const QString &motivo);

    // Operations of the sales floor, accounts and station settings;
    // handled reports whether op was one of them.
    QJsonValue tratarSala(const QString &op, const QJsonObject &params, bool &ok, QString &erro, bool &handled);
    // Operations of cash, login, operators and shop profile.
    QJsonValue tratarCaixaOperadores(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                                     bool &handled);
    // Documents: sales, consultations, waste, credit notes (LocalServerDocumentos.cpp).
    QJsonValue tratarDocumentos(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                                bool &handled);
    // Customers, their balance and open invoices (LocalServerDocumentos.cpp);
    // a read that fails here answers ok false, never an empty value.
    QJsonValue tratarClientes(const QString &op, const QJsonObject &params, bool &ok, QString &erro, bool &handled);
    // Kitchen production and option groups (LocalServerProducao.cpp).
    QJsonValue tratarProducao(const QString &op, const QJsonObject &params, bool &ok, QString &erro, bool &handled);
    // Reports of a period, read here (LocalServerRelatorios.cpp).
    QJsonValue tratarRelatorios(const QString &op, const QJsonObject &params, bool &ok, QString &erro, bool &handled);
    // The same read on a worker, answered when it ends; false when op is no
    // report or it cannot be read there (tratarPedido answers it here).
    bool adiarRelatorio(QTcpSocket *s, int id, const QString &op, const QJsonObject &params);
    void responderAdiado(QTcpSocket *s, quint64 numero, int id, bool ok, const QJsonValue &dados, const QString &erro);
    void avisarEmCurso(QTcpSocket *s, quint64 numero, int id);
    QJsonValue imagem(const QJsonObject &params, bool &ok, QString &erro);
    // A read this station could not make: ok false and ultimoErro as erro, so
    // the terminal is told, never given an empty list or object.
    QJsonValue leituraFalhada(bool &ok, QString &erro) const;
    // "autenticar", "autenticar_operador" and "alterar_pin": every operation
    // that checks a PIN goes through the limiters.
    QJsonValue verificarPin(const QString &op, const QJsonObject &params, bool &ok, QString &erro);
    // "autenticar_biometria": the same limiters, only for a station whose
    // settings here record a configured reader, and at a person's pace.
    QJsonValue verificarBiometria(const QJsonObject &params, bool &ok, QString &erro);

    // Who acts (LocalServerOperador.cpp). A login accepted on the current
    // connection: operadorId acts on it from now on, in place of the one
    // before; dados, the login's answer, gains the token of a new session.
    QJsonObject registarEntrada(int operadorId, QJsonObject dados);
    // "retomar_sessao": a new connection of a terminal takes over the
    // operator of a session it was given, from the same address.
    QJsonValue retomarSessao(const QJsonObject &params, bool &ok, QString &erro);
    // A terminal of an earlier version carries no session over to a new
    // connection: its first write there takes the latest login from its
    // address, when the write names that operator (operadorPedido), or names
    // none and every login kept for the address is that operator's.
    void adotarSessao(Ligacao &l, std::optional<int> operadorPedido);
    // Whether the current connection's operator may make the request: a
    // write needs a login, the operator it names must be that login's, who
    // must still be active, and the permission the screens ask for it must
    // be held. A refusal fills ok, erro and dados (which tell a terminal to
    // log in again when the login is missing or no longer valid).
    bool autorizarOperador(const QString &op, const QJsonObject &params, bool &ok, QString &erro, QJsonValue &dados);
    // The current connection's operator; 0 without a login.
    int operadorDaLigacao() const;

    DatabaseManager *m_db;
    QTcpServer *m_escuta;
    Limites m_limites;
    QHash<QTcpSocket *, Ligacao> m_ligacoes;
    QHash<QString, int> m_ligacoesPorEndereco;
    // Connections with a whole line waiting, in turn order.
    QList<QTcpSocket *> m_fila;
    bool m_aServir = false;
    bool m_aceitesAgendados = false;
    bool m_voltaAgendada = false;
    qint64 m_entradaPendente = 0;
    // Sockets still in the handshake, with their peer address.
    QHash<QSslSocket *, PorAutenticar> m_handshakes;
    QHash<QString, int> m_handshakesPorEndereco;
    // Runs while any socket is authenticating: closes those past their time.
    QTimer *m_prazos = nullptr;
    QByteArray m_psk;
    // Wrong PINs per station address; only time clears them.
    LimitadorTentativas m_limitadorEnderecos;
    // Wrong PINs per target, from every address; only time clears them. While
    // a target must wait, only the stations its operators logged in from
    // (m_entradasConhecidas) may still log them in.
    LimitadorTentativas m_limitadorAlvos;
    EntradasConhecidas m_entradasConhecidas;
    // Fingerprint logins that succeeded, per station address and per operator.
    LimiteRitmo m_biometriaEnderecos;
    LimiteRitmo m_biometriaOperadores;
    SessoesRede m_sessoes;
    struct RecusasLog {
        qint64 ultima = 0;
        int omitidas = 0;
    };
    QHash<QString, RecusasLog> m_recusasLog;
    QTcpSocket *m_ligacaoAtual = nullptr;
    LeiturasServidor *m_leituras;
};
