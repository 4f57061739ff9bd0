#pragma once

#include "net/LinhasRede.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QSslSocket;
class QSslPreSharedKeyAuthenticator;
struct Mesa;
struct Artigo;
struct ContaAberta;
struct ItemComanda;
struct EstadoCaixa;
struct OperadorLogin;

// Terminal end of the station network: one TLS connection to the serving
// station, one blocking request at a time on the GUI thread. Reconnects only
// inside a request that finds the connection down.
class RemoteDatabaseClient : public QObject {
    Q_OBJECT
public:
    // Late answers kept at most (the oldest goes first).
    static constexpr int kMaxRespostasGuardadas = 64;

    explicit RemoteDatabaseClient(QObject *parent = nullptr);
    ~RemoteDatabaseClient() override;

    // The shop network key in normal form (ChaveRede); used by the next connection.
    void definirChave(const QString &chave);

    void desligar();
    [[nodiscard]] bool ligar(const QString &host, quint16 porta, QString &erro, int timeoutMs);
    bool ligado() const;
    [[nodiscard]] bool garantirLigacao(QString &erro, int timeoutMs);
    void processarDados();
    QJsonValue pedido(const QString &op, const QJsonObject &params, bool &ok, int timeoutMs = 5000);
    QJsonValue pedidoComErro(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                             int timeoutMs = 5000);
    QString ultimoErro() const { return m_ultimoErro; }
    QString host() const { return m_host; }
    quint16 porta() const { return m_porta; }

    // ---- sales floor and accounts ----
    QList<Mesa> mesas();
    QList<Artigo> artigos(bool so_ativos);
    QVariantList familias();
    [[nodiscard]] bool imagem(const QString &nome, QByteArray &dados);
    // ok (when given) tells a failed request from a table without accounts.
    QList<ContaAberta> contasAbertas(int mesa_id, bool *ok = nullptr);
    int abrirConta(int mesa_id, int operador_id, const QString &label);
    // versao < 0: no version check.
    // With versao >= 0 the serving station writes only while the account still
    // has that version; *conflito tells that refusal from other failures.
    [[nodiscard]] bool atualizarConta(int conta_id, const QList<ItemComanda> &itens, double total, int versao = -1,
                                      bool *conflito = nullptr);
    // removida: whether the serving station deleted a row.
    [[nodiscard]] bool fecharConta(int conta_id, bool *removida = nullptr);

    // ---- cash, login, operators and shop profile ----
    int caixaSessaoAbertaId(int posto);
    [[nodiscard]] bool caixaAbrir(int operador_id, double fundo, QString &erro, int posto);
    [[nodiscard]] bool caixaFechar(int operador_id, double saldoContado, bool comContagem, double &saldoEsperado,
                                   double &diferenca, QString &erro, int posto);
    [[nodiscard]] bool caixaMovimento(int operador_id, const QString &tipo, double valor, const QString &motivo,
                                      QString &erro, int posto);
    EstadoCaixa caixaEstado(int posto);
    [[nodiscard]] bool autenticar(const QString &pin, int &id, QString &nome);
    QList<OperadorLogin> operadoresLogin();
    [[nodiscard]] bool autenticarOperador(int operadorId, const QString &pin, int &id, QString &nome);
    bool pinAlterarPendente(int operadorId, bool *ok = nullptr);
    [[nodiscard]] bool alterarPin(int operadorId, const QString &pinAtual, const QString &pinNovo, QString &erro);
    QMap<QString, QString> configLoja();
    QString nomeOperador(int operadorId);
    bool podePermissao(int operadorId, const QString &chave);
    // ok false when the exchange failed (not "every zone").
    QList<int> zonasOperador(int operadorId, bool *ok = nullptr);

signals:
    void alteracoesRemotas(const QString &evento);
    void ligacaoPerdida();

private:
    bool abrir(QString &erro, int timeoutMs);
    void guardarResposta(int id, const QJsonObject &resposta);
    void aoPsk(QSslPreSharedKeyAuthenticator *auth);

    QSslSocket *m_socket = nullptr;
    BufferLinhas m_buffer;
    QString m_host;
    quint16 m_porta = 0;
    QString m_ultimoErro;
    qint32 m_proximoId = 1;
    bool m_emPedido = false;
    QMap<qint32, QJsonObject> m_respostas;
    QByteArray m_psk;
};

// The 14 shop-profile settings a terminal takes over, in order.
QStringList chavesPerfilLoja();
