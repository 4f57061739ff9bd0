#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QSemaphore>
#include <QSslSocket>
#include <QString>
#include <QThread>

#include <memory>
#include <type_traits>

// A port nothing listens on, for a server the program starts itself: below
// the ephemeral range (32768 and up on Linux), where the other tests'
// servers take theirs, so none can take it between this check and the start.
// 0 when none was found.
quint16 portaLivre();

// A serving station on its own thread (its shop database and event loop
// live there), listening on 127.0.0.1 with an ephemeral port. The terminal
// under test blocks its own thread while it waits, as a real one does.
class PostoServidor {
public:
    PostoServidor();
    ~PostoServidor();
    bool valido() const { return m_ok; }
    quint16 porta() const { return m_porta; }
    QString chave() const { return m_chave; }
    QString pasta() const { return m_pasta; }
    // Stops the serving station and starts it again on the same shop file
    // with a new manager, as a restart of the program; porta() is the new
    // port. False (with a warning) when it does not start.
    [[nodiscard]] bool reiniciar();

    // Holds the serving station's thread, as SIGSTOP holds a process: the
    // system still accepts connections, nothing is read, answered or
    // authenticated until descongelar. correr must not be called meanwhile.
    void congelar();
    void descongelar();

    // Runs f(BdTeste &) on the serving station's thread and returns its result.
    template <class F>
    auto correr(F f) -> std::invoke_result_t<F, BdTeste &>
    {
        using R = std::invoke_result_t<F, BdTeste &>;
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(m_contexto, [&] { f(*m_bd); }, Qt::BlockingQueuedConnection);
        } else {
            R r{};
            QMetaObject::invokeMethod(m_contexto, [&] { r = f(*m_bd); }, Qt::BlockingQueuedConnection);
            return r;
        }
    }

    // Posts f(BdTeste &) to the serving station's thread and returns at once.
    template <class F>
    void correrDepois(F f)
    {
        QMetaObject::invokeMethod(m_contexto, [this, f] { f(*m_bd); }, Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject *m_contexto = nullptr;
    std::unique_ptr<BdTeste> m_bd;
    QSemaphore m_parada;
    QSemaphore m_solta;
    bool m_congelada = false;
    bool m_ok = false;
    quint16 m_porta = 0;
    QString m_chave;
    QString m_pasta;
};

// The PIN of the manager every new shop holds (operator 1, a super user).
QString pinGestorTeste();
// Logs that manager in on a terminal's serving station, as the login screen
// does: from then on the terminal's writes are his there.
[[nodiscard]] bool entrarComoGestor(DatabaseManager &terminal);

// Gives operador, a user of the serving station (made when missing), a PIN of his own there and
// logs him in on the terminal: the terminal's writes are his from then on.
// The PIN is "8" and the id in five digits.
[[nodiscard]] bool entrarComo(PostoServidor &servidor, DatabaseManager &terminal, int operador);

// A serving station and a terminal joined with the shop's key; unless told
// otherwise, with the manager logged in on the terminal (entrarComoGestor).
class ParRede {
public:
    explicit ParRede(bool entrar = true);
    bool valido() const { return m_ok; }
    PostoServidor servidor;
    BdTeste terminal;

private:
    bool m_ok = false;
};

// Holds every thread on which the serving station reads reports, until it
// is released or goes: a report asked for meanwhile waits for its turn.
class FiosPresos {
public:
    explicit FiosPresos(PostoServidor &servidor);
    ~FiosPresos() { soltar(); }
    FiosPresos(const FiosPresos &) = delete;
    FiosPresos &operator=(const FiosPresos &) = delete;
    void soltar();

private:
    // Shared with the threads: they may still be leaving it after this goes.
    std::shared_ptr<QSemaphore> m_semaforo = std::make_shared<QSemaphore>();
    int m_presos = 0;
};

// A bare TLS station connection that writes raw bytes and reads raw lines,
// for checking exactly what travels.
class LigacaoCrua {
public:
    // chave empty: the socket offers no key (a stranger); origem: the local
    // address to connect from (any when null).
    bool ligar(quint16 porta, const QString &chave, int timeoutMs = 3000, const QHostAddress &origem = {});
    void escrever(const QByteArray &bytes);
    // Next line from the serving station (without its line feed); false after timeoutMs.
    bool lerLinha(QByteArray &linha, int timeoutMs = 10000);
    QJsonObject lerObjeto(int timeoutMs = 10000);
    // One request and its answer (the events before it are skipped); an
    // empty object when none came.
    QJsonObject pedir(const QString &op, const QJsonObject &params = {}, int timeoutMs = 10000);
    // A PIN login on this connection ("autenticar"); the answer's "dados"
    // (with "id" and the session's token), empty when refused.
    QJsonObject entrar(const QString &pin = pinGestorTeste());
    QSslSocket &socket() { return m_socket; }

private:
    QSslSocket m_socket;
    QByteArray m_buffer;
    QByteArray m_psk;
    int m_proximoId = 1000;
};
