#pragma once

#include "net/FalhaRede.h"
#include "net/LinhasRede.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QSslPreSharedKeyAuthenticator;
class QSslSocket;

// One exchange with the serving station on a connection of its own, driven
// by the event loop of the thread the object lives on (never the window's):
// connect with the shop key, send every request at once, read the answers
// (the serving station answers one connection's requests in order), close.
// It deletes itself once it has reported.
class TrocaFundo : public QObject {
    Q_OBJECT
public:
    struct Pedido {
        QString op;
        QJsonObject params;
    };
    struct Limites {
        int ligarMs = 5000;    // to open the TCP connection
        int silencioMs = 5000; // once open, silence allowed since the last byte received
        int tetoMs = 0;        // the whole exchange at most, however it goes on (0: no ceiling)
    };
    struct Resultado {
        bool ok = false;
        QList<QJsonObject> respostas; // the "resposta" objects, in request order
        FalhaRede falha = FalhaRede::Outra;
        QString textoSocket; // the socket's own text, for the log
    };
    using Fim = std::function<void(const Resultado &)>;

    // fim runs on receptor's thread, and not at all once receptor is gone.
    TrocaFundo(const QString &host, quint16 porta, const QByteArray &psk, const QList<Pedido> &pedidos,
               Limites limites, QObject *receptor, Fim fim, QObject *parent = nullptr);
    ~TrocaFundo() override;

    // Starts the exchange; on the object's own thread.
    void iniciar();

private:
    void aoLigar();
    void aoCifrar();
    void aoLer();
    void aoPrazo();
    void falhar(FalhaRede falha);
    void terminar(Resultado r);

    QString m_host;
    quint16 m_porta;
    QByteArray m_psk;
    QList<Pedido> m_pedidos;
    Limites m_limites;
    QPointer<QObject> m_receptor;
    Fim m_fim;
    QSslSocket *m_socket = nullptr;
    QTimer m_prazo;
    QTimer m_teto;
    BufferLinhas m_buffer;
    QList<QJsonObject> m_respostas;
    bool m_chavePedida = false;
    bool m_enviado = false;
    bool m_terminada = false;
};
