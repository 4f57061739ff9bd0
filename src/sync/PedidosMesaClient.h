#pragma once

#include "http/LeituraResposta.h"
#include "sync/PedidoMesa.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class DatabaseManager;
class QUrl;
struct PedidoExterno;

// The station's side of the online table orders on the back office: polls
// the orders waiting for a decision and those accepted on the website still
// to launch, reports launches and failures, and sends the staff's decision.
// Settings are read once, at construction. The back-office address rule
// applies: nothing leaves for a refused address. Requests go by the road of
// http/PedidoExterno.h; each has a ceiling of kTetoMs from its start.
class PedidosMesaClient : public QObject {
    Q_OBJECT
public:
    PedidosMesaClient(DatabaseManager *db, QObject *parent = nullptr);

    void carregarConfig();
    // Not a terminal, address and key set, shop id above 0.
    bool configurado() const;
    // One asynchronous poll; nothing while one is in flight or not configured.
    void consultar();
    bool consultaEmCurso() const { return m_consultaEmCurso; }
    // Posts one action with the client's "loja_id" and forgets it.
    void enviarAcao(const QJsonObject &corpo);
    void marcarLancado(const QString &codigo);
    // erro is cut at 200 characters.
    void marcarFalha(const QString &codigo, const QString &erro);
    // Accept or refuse; waits (processing events) for the answer. conflito:
    // the back office answered 409.
    bool decidir(const QString &codigo, bool aceitar, const QString &motivo, QString &erro, bool *conflito = nullptr);

    // The ceiling of every request, from its start: a back office that keeps
    // a trickle going cannot hold the poll (one at a time) for longer.
    static constexpr int kTetoMs = 60000;
    // Time limits in ms, counted from the last byte that moved (tests shorten them).
    void definirLimites(int consultaMs, int acaoMs)
    {
        m_limiteConsultaMs = consultaMs;
        m_limiteAcaoMs = acaoMs;
    }

signals:
    void pendentesRecebidos(QList<PedidoMesa> pedidos, QString horaServidor);
    void porLancarRecebidos(QList<PedidoMesa> pedidos);
    void falhaConsulta(QString erro);

private:
    QUrl endereco() const;
    // A request of this client: the key as bearer token, the JSON type on a POST.
    PedidoExterno pedidoPara(const QByteArray &metodo, const QUrl &url, const QString &acao) const;
    // The refusal of a request before it leaves (address or key); empty when it may go.
    QString recusaPedido(const QUrl &url) const;
    // Posts an action; fim gets how its reply ended and the text for staff
    // (the refusal's when it never left).
    void publicar(const QJsonObject &corpo, std::function<void(const LeituraFeita &, const QString &)> fim);

    DatabaseManager *m_db = nullptr;
    QString m_servidorUrl;
    QString m_apiKey;
    int m_lojaId = 0;
    bool m_consultaEmCurso = false;
    int m_limiteConsultaMs = 10000;
    int m_limiteAcaoMs = 15000;
};
