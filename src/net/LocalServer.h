#pragma once

#include "net/LinhasRede.h"
#include "operadores/LimitadorTentativas.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

class DatabaseManager;
class QSslServer;
class QSslSocket;
class QTcpSocket;

// Serving-station end of the station network. Accepts TLS connections
// authenticated by the shop network key, cuts each one's bytes into lines and
// answers every request line by running the operation on its own
// DatabaseManager, on the GUI thread, one line at a time.
class LocalServer : public QObject {
    Q_OBJECT
public:
    LocalServer(DatabaseManager *db, QObject *parent = nullptr);
    ~LocalServer() override;

    // The shop network key in normal form; connections made with another
    // key fail their handshake and never reach an operation.
    void definirChave(const QString &chave);

    [[nodiscard]] bool iniciar(quint16 porta, QString &erro);
    void parar();
    bool aEscutar() const;
    quint16 porta() const;
    int ligacoes() const { return int(m_buffers.size()); }

    void processarLinha(QTcpSocket *ligacao, const QByteArray &linha);
    QJsonValue tratarPedido(const QString &op, const QJsonObject &params, bool &ok, QString &erro);
    void enviarResposta(QTcpSocket *ligacao, int id, bool ok, const QJsonValue &dados, const QString &erro);
    void difundirEvento(const QString &nome, const QJsonObject &campos = QJsonObject());
    void producaoAlterada(int seccaoId);

signals:
    void clienteLigou(const QString &enderecoRemoto);
    void clienteDesligou(const QString &enderecoRemoto);

public slots:
    void onNovaLigacao();
    void onDadosRecebidos();
    void onSocketDesligado();

private:
    // Operations of the sales floor, accounts and station settings;
    // handled reports whether op was one of them.
    QJsonValue tratarSala(const QString &op, const QJsonObject &params, bool &ok, QString &erro, bool &handled);
    // Operations of cash, login, operators and shop profile.
    QJsonValue tratarCaixaOperadores(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                                     bool &handled);
    // Documents: sales, consultations, waste, credit notes (LocalServerDocumentos.cpp).
    QJsonValue tratarDocumentos(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                                bool &handled);
    // Kitchen production and option groups (LocalServerProducao.cpp).
    QJsonValue tratarProducao(const QString &op, const QJsonObject &params, bool &ok, QString &erro, bool &handled);
    QJsonValue imagem(const QJsonObject &params, bool &ok, QString &erro);
    QJsonValue autenticar(const QString &op, const QJsonObject &params, bool &ok, QString &erro);

    DatabaseManager *m_db;
    QSslServer *m_escuta;
    QHash<QTcpSocket *, BufferLinhas> m_buffers;
    QByteArray m_psk;
    // Wrong PINs per connection and per station address.
    LimitadorTentativas m_limitador;
    QTcpSocket *m_ligacaoAtual = nullptr;
};
