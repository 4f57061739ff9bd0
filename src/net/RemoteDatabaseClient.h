#pragma once

#include "net/LinhasRede.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QSslSocket;
class QSslPreSharedKeyAuthenticator;
struct Mesa;
struct Artigo;
struct ContaAberta;
struct ItemComanda;
struct EstadoCaixa;
struct OperadorLogin;
struct Parcela;
struct ResultadoVenda;
struct ResultadoQuebra;
struct ResultadoNotaCredito;
struct ResultadoRecibo;
struct AlocacaoRecibo;
struct Cliente;
struct FaturaPendente;
struct EstatisticasGestao;
struct DocumentoGestao;
struct LinhaDocGestao;
struct ResumoFechoCaixa;
struct GrupoOpcoesArtigo;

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

    // ---- documents (RemoteDatabaseClientDocumentos.cpp) ----
    // Each registration carries a "pedido_uid". When its outcome is unknown
    // (time-out, connection lost after the request went out) the uid is kept,
    // and the next registration of the same op with the same lines reuses it,
    // so the serving station answers with the first document instead of a
    // second one; any answer from the serving station drops it.
    ResultadoVenda registarVenda(int conta_id, const QList<ItemComanda> &itens, const QList<Parcela> &parcelas,
                                 int operador_id, const QList<int> &consulta_ids, const QString &nome_cf,
                                 const QString &contribuinte, const QString &morada, const QString &cod_postal,
                                 const QString &localidade, const QString &docTypeForcado);
    ResultadoVenda registarConsulta(const QList<ItemComanda> &itens, int mesa_id, const QString &mesa_nome,
                                    int operador_id, int conta_aberta_id);
    ResultadoQuebra registarQuebra(const QList<ItemComanda> &itens, const QString &motivo, const QString &obs,
                                   int operador_id, int conta_id, const QString &mesa_nome);
    ResultadoNotaCredito emitirNotaCredito(int doc_id, const QString &motivo, const QString &detalhe,
                                           int operador_id);
    QString verificarNotaCredito(int doc_id);
    ResultadoRecibo registarRecibo(const QString &contribuinte, const QList<AlocacaoRecibo> &alocacoes,
                                   const QString &metodo, double recebido, int operador_id);
    ResultadoVenda prepararReimpressao(int doc_id, QList<ItemComanda> &itens, QString &mesa_nome, QString &erro,
                                       bool primeira);
    QList<Cliente> clientesListar(const QString &filtro);
    // False for no customer and for a failed exchange; cliente then untouched.
    bool clienteObter(const QString &contribuinte, Cliente &cliente);
    bool clienteGravar(const Cliente &cliente, QString &erro);
    double clienteSaldo(const QString &contribuinte);
    QList<FaturaPendente> faturasPendentes(const QString &contribuinte);
    // *lido false when the exchange failed or the serving station could not read.
    EstatisticasGestao gestaoEstatisticas(bool *lido = nullptr);
    QList<DocumentoGestao> gestaoDocumentos(const QString &data, bool *lido = nullptr);
    QList<LinhaDocGestao> gestaoLinhasDoc(int doc_id, bool *lido = nullptr);
    QVariantMap relatorioVendas(const QString &de, const QString &ate, int posto);
    QVariantList relatorioVendasDiario(const QString &de, const QString &ate, int posto, bool *lido = nullptr);
    // The serving station's summary of a cash session; ok false when the exchange failed.
    ResumoFechoCaixa resumoFechoCaixa(int sessaoId, int posto, bool &ok);
    // Option groups of an article; empty when the request fails.
    QList<GrupoOpcoesArtigo> artigoGruposOpcoes(int artigo_id);
    // The uid kept for op after an unknown outcome; empty when none.
    QString pedidoUidPendente(const QString &op) const { return m_registosIncertos.value(op).uid; }

signals:
    void alteracoesRemotas(const QString &evento);
    void ligacaoPerdida();
    // A request found the connection down and opened it again.
    void ligacaoRestabelecida();

private:
    bool abrir(QString &erro, int timeoutMs);
    void guardarResposta(int id, const QJsonObject &resposta);
    void aoPsk(QSslPreSharedKeyAuthenticator *auth);
    // One registration: params get "pedido_uid" (kept or new for this op and
    // impressao); on failure erro is the text to show.
    QJsonValue registo(const QString &op, QJsonObject params, const QByteArray &impressao, bool &ok, QString &erro);
    QString textoFalha() const;

    struct RegistoIncerto {
        QByteArray impressao;
        QString uid;
    };
    QHash<QString, RegistoIncerto> m_registosIncertos;
    // The last request was written and then got no answer.
    bool m_semDesfecho = false;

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
