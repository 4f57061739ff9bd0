#pragma once

#include "db/ServidorRemoto.h"
#include "net/FalhaRede.h"
#include "net/LinhasRede.h"
#include "net/TrocaFundo.h"

#include <QByteArray>
#include <QElapsedTimer>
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

#include <functional>
#include <utility>

class QSslSocket;
class QSslPreSharedKeyAuthenticator;
class QTimer;

// Terminal end of the station network: one TLS connection to the serving
// station, one blocking request at a time on the GUI thread. Reconnects only
// inside a request that finds the connection down. It is the terminal's
// ServidorRemoto: each operation is one request of the same name.
//
// A silent serving station costs one wait: once a request times out or the
// connection cannot be opened again, the link is taken as lost and every
// later request fails at once with the text of that failure, while a probe
// on a thread of its own asks the serving station again, an attempt at most
// every kIntervaloSondaMs. When it answers, ligacaoRetomada is emitted and
// requests go out again. A connection that closes (not silent) is opened
// again by the next request, which first takes the session of the last login
// over to it, so that the same operator goes on acting there; meanwhile the
// probe asks too, so that a station that sends no request of its own (a
// production monitor) hears when the serving station is back
// (ligacaoRetomada) and may ask again (alcancavel).
class RemoteDatabaseClient : public QObject, public ServidorRemoto {
    Q_OBJECT
public:
    // Late answers kept at most (the oldest goes first).
    static constexpr int kMaxRespostasGuardadas = 64;
    // Start to start, the probe's attempts; an attempt opens its connection
    // within kLigarSondaMs and then waits for the answer up to
    // kSilencioSondaMs (a stopped serving station answers when it resumes).
    static constexpr int kIntervaloSondaMs = 3000;
    static constexpr int kLigarSondaMs = 5000;
    static constexpr int kSilencioSondaMs = 60000;

    explicit RemoteDatabaseClient(QObject *parent = nullptr);
    ~RemoteDatabaseClient() override;

    // The shop network key in normal form (ChaveRede); used by the next connection.
    void definirChave(const QString &chave);

    void desligar();
    [[nodiscard]] bool ligar(const QString &host, quint16 porta, QString &erro, int timeoutMs);
    // Connected, and the link not taken as lost.
    bool ligado() const override;
    bool alcancavel() const override;
    QString endereco() const override;
    bool ultimaCaixaRepetida() const override { return m_caixaRepetida; }
    // What the serving station declares it does ("capacidades",
    // net/RecursosRede.h), asked once per connection: whether it has
    // recurso, or why it could not be asked; a serving
    // station of an earlier version has none. The first time a serving
    // station is found to lack any that this version needs,
    // servidorDesatualizado is emitted (once per address and lack).
    Resultado<bool> recursoDoServidor(const QString &recurso);
    // The warning of an older serving station not yet shown; empty once taken.
    QString tomarAvisoVersao() { return std::exchange(m_avisoVersao, QString()); }
    // The link is taken as lost: requests fail at once, the probe runs.
    bool ligacaoEmFalta() const { return m_perdida; }
    // Requests that went to the network (a connection opened or a request
    // written); one that failed at once counts none.
    qint64 esperas() const { return m_esperas; }
    // Requests sent on a connection of their own, off this thread, answered
    // in order; fim runs on this thread with every answer object, or with ok
    // false and the failure's text (at once while the link is lost). A
    // failure of the exchange itself loses the link.
    using FimEmFundo = std::function<void(bool ok, const QList<QJsonObject> &respostas, const QString &erro)>;
    void pedidosEmFundo(const QList<TrocaFundo::Pedido> &pedidos, int timeoutMs, FimEmFundo fim);
    void processarDados();
    QJsonValue pedido(const QString &op, const QJsonObject &params, bool &ok, int timeoutMs = 5000);
    // The same with params already in compact JSON (an object).
    QJsonValue pedidoJson(const QString &op, const QByteArray &params, bool &ok, int timeoutMs = 5000);
    QJsonValue pedidoComErro(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                             int timeoutMs = 5000);
    QString ultimoErro() const override { return m_ultimoErro; }
    bool ultimoSemDesfecho() const override { return m_semDesfecho; }
    int operadorSessao() const override { return m_operadorSessao; }
    QString host() const { return m_host; }
    quint16 porta() const { return m_porta; }
    // The 14 shop-profile values; empty when the request fails.
    QMap<QString, QString> configLoja();

    // ---- sales floor, accounts and station settings (RemoteDatabaseClientOperacoes.cpp) ----
    QList<Mesa> mesas(bool *ok = nullptr) override;
    QList<Artigo> artigos(bool so_ativos, bool *ok = nullptr) override;
    ArtigosAlterados artigosVendaAlterados(qint64 marca) override;
    QVariantList familias(bool *ok = nullptr) override;
    [[nodiscard]] bool imagem(const QString &nome, QByteArray &dados) override;
    QList<ContaAberta> contasAbertas(int mesa_id, bool *ok = nullptr) override;
    int abrirConta(int mesa_id, int operador_id, const QString &label) override;
    [[nodiscard]] bool atualizarConta(int conta_id, const QList<ItemComanda> &itens, double total, int versao = -1,
                                      bool *conflito = nullptr) override;
    [[nodiscard]] bool fecharConta(int conta_id, bool *removida = nullptr) override;
    QVariantMap contaDadosFiscais(int conta_id, bool *ok = nullptr) override;
    [[nodiscard]] bool contaGravarDadosFiscais(int conta_id, const QJsonObject &dados, QString &erro) override;
    [[nodiscard]] bool postoConfigGravar(int posto, const QJsonObject &valores, QString &erro) override;
    QJsonObject postoConfigObter(int posto, bool &ok, QString &erro) override;

    // ---- cash, login, operators and shop profile (RemoteDatabaseClientOperacoes.cpp) ----
    int caixaSessaoAbertaId(int posto) override;
    [[nodiscard]] bool caixaAbrir(int operador_id, double fundo, QString &erro, int posto) override;
    [[nodiscard]] bool caixaFechar(int operador_id, double saldoContado, bool comContagem, double &saldoEsperado,
                                   double &diferenca, QString &erro, int posto) override;
    [[nodiscard]] bool caixaMovimento(int operador_id, const QString &tipo, double valor, const QString &motivo,
                                      QString &erro, int posto) override;
    EstadoCaixa caixaEstado(int posto, bool *ok = nullptr) override;
    bool caixaPeriodoSessao(int sessaoId, QString &abertura, QString &fecho, bool &ok) override;
    Resultado<FechoSessao> caixaFechoSessao(int sessaoId) override;
    [[nodiscard]] bool autenticar(const QString &pin, int &id, QString &nome) override;
    QList<OperadorLogin> operadoresLogin(bool *ok = nullptr) override;
    [[nodiscard]] bool autenticarOperador(int operadorId, const QString &pin, int &id, QString &nome) override;
    [[nodiscard]] bool autenticarBiometria(int operadorId, int posto, int &id, QString &nome) override;
    bool pinAlterarPendente(int operadorId, bool *ok = nullptr) override;
    [[nodiscard]] bool alterarPin(int operadorId, const QString &pinAtual, const QString &pinNovo,
                                  QString &erro) override;
    QString nomeOperador(int operadorId, bool *ok = nullptr) override;
    bool podePermissao(int operadorId, const QString &chave) override;
    QList<int> zonasOperador(int operadorId, bool *ok = nullptr) override;

    // ---- documents (RemoteDatabaseClientDocumentos.cpp) ----
    // Each registration carries a "pedido_uid". When its outcome is unknown
    // (time-out, connection lost after the request went out) the uid is kept,
    // and the next registration of the same op with the same lines reuses it,
    // so the serving station answers with the first document instead of a
    // second one; any answer from the serving station drops it.
    ResultadoVenda registarVenda(const ContaLida &conta, const QList<ItemComanda> &itens,
                                 const QList<Parcela> &parcelas, int operador_id, const QList<int> &consulta_ids,
                                 const Adquirente &adquirente, const QString &docTypeForcado) override;
    ResultadoVenda registarConsulta(const QList<ItemComanda> &itens, int mesa_id, const QString &mesa_nome,
                                    int operador_id, int conta_aberta_id) override;
    ResultadoQuebra registarQuebra(const QList<ItemComanda> &itens, const QString &motivo, const QString &obs,
                                   int operador_id, const ContaLida &conta, const QString &mesa_nome) override;
    ResultadoNotaCredito emitirNotaCredito(int doc_id, const QString &motivo, const QString &detalhe,
                                           int operador_id) override;
    QString verificarNotaCredito(int doc_id) override;
    ResultadoRecibo registarRecibo(const QString &contribuinte, const QList<AlocacaoRecibo> &alocacoes,
                                   const QString &metodo, double recebido, int operador_id) override;
    ResultadoVenda prepararReimpressao(int doc_id, QList<ItemComanda> &itens, QString &mesa_nome, QString &erro,
                                       bool primeira, QString *operador) override;
    QList<Cliente> clientesListar(const QString &filtro, bool *ok = nullptr) override;
    bool clienteObter(const QString &contribuinte, Cliente &cliente, bool *ok = nullptr) override;
    bool clienteGravar(const Cliente &cliente, QString &erro) override;
    double clienteSaldo(const QString &contribuinte, bool *ok = nullptr) override;
    QList<FaturaPendente> faturasPendentes(const QString &contribuinte, bool *ok = nullptr) override;
    EstatisticasGestao gestaoEstatisticas(bool *lido = nullptr) override;
    QList<DocumentoGestao> gestaoDocumentos(const QString &data, bool *lido = nullptr) override;
    QList<LinhaDocGestao> gestaoLinhasDoc(int doc_id, bool *lido = nullptr) override;
    QVariantMap relatorioVendas(const QString &de, const QString &ate, int posto) override;
    QVariantList relatorioVendasDiario(const QString &de, const QString &ate, int posto, bool *lido = nullptr) override;
    RelatorioEmFundo relatorioVendasEmFundo(const QString &de, const QString &ate, int posto) override;
    RelatorioDiarioEmFundo relatorioVendasDiarioEmFundo(const QString &de, const QString &ate, int posto) override;
    ResumoFechoCaixa resumoFechoCaixa(int sessaoId, int posto, bool &ok) override;
    QList<GrupoOpcoesArtigo> artigoGruposOpcoes(int artigo_id, bool *ok = nullptr) override;
    // The uid kept for op after an unknown outcome; empty when none.
    QString pedidoUidPendente(const QString &op) const { return m_registosIncertos.value(op).uid; }

    // ---- kitchen production (RemoteDatabaseClientProducao.cpp) ----
    QMap<int, RotaProducao> rotasProducao(bool &ok, QString &erro) override;
    QMap<int, double> comandaEnviadaObter(int mesa_id, bool &ok, QString &erro) override;
    [[nodiscard]] bool comandaEnviadaGravar(int mesa_id, const QMap<int, double> &enviado, QString &erro) override;
    void comandaEnviadaLimpar(int mesa_id) override;
    [[nodiscard]] bool registarAnulacao(int mesa_id, const QString &mesa_nome, int operador_id,
                                        const QList<LinhaAnulacao> &linhas, QString &erro) override;
    QStringList producaoEnviar(const QJsonArray &pedidos, bool &ok, QString &erro) override;
    QJsonArray producaoSeccoes(bool &ok, QString &erro) override;
    QJsonArray producaoAbertos(int seccao_id, bool &ok, QString &erro) override;
    [[nodiscard]] bool producaoEstado(int id, const QString &estado, QString &erro) override;
    int producaoRecuperar(int seccao_id, bool &ok, QString &erro) override;

signals:
    void alteracoesRemotas(const QString &evento);
    void ligacaoPerdida();
    // A request found the connection down and opened it again.
    void ligacaoRestabelecida();
    // The probe heard the serving station after the link was lost, or after
    // the connection closed.
    void ligacaoRetomada();
    // The serving station is of an earlier version (tomarAvisoVersao).
    void servidorDesatualizado();
    // A login was accepted: operadorSessao acts on this connection now.
    void entradaAceite();
    // The serving station refused a write because this station's login is
    // missing or no longer valid there (motivo: its text); whoever is logged
    // in here must log in again. Queued, after the request returns.
    void sessaoTerminada(const QString &motivo);

private:
    bool abrir(FalhaRede &falha, QString &textoSocket, int timeoutMs);
    bool socketPronto() const;
    // Opens the connection again unless it is up; ligacaoRestabelecida when it
    // did, unless the probe has just announced the link back.
    bool garantirLigacao(FalhaRede &falha, QString &textoSocket, int timeoutMs);
    // A failed request: its text, the log, ligacaoPerdida.
    void falhar(FalhaRede falha, const QString &textoSocket = QString());
    // The same, and the link taken as lost (once: then the probe runs).
    void perder(FalhaRede falha, const QString &textoSocket = QString());
    void sondar();
    // The connection closed outside a request, or under one: the probe asks
    // until the serving station answers again.
    void vigiarRegresso();
    // A drawer write with its request uid (registo); a failure's text is the one to show.
    Resultado<QJsonValue> escritaCaixa(const QString &op, const QJsonObject &params);
    // A sale or waste record on account conta_id (> 0) only where the serving
    // station checks that the account was not settled elsewhere.
    Feito mesaVerificada(int conta_id);
    void avisarVersao(const QStringList &falta);
    // Silence allowed to a background report: short when the serving station
    // says it is working on it, else the whole ceiling.
    int silencioRelatorio() const;
    void lancarEmFundo(const QList<TrocaFundo::Pedido> &pedidos, TrocaFundo::Limites limites,
                       TrocaFundo::Fim fim);
    // The link starts afresh (a new connection, or none): not lost, no probe.
    void esquecerPerda();
    void guardarResposta(int id, const QJsonObject &resposta);
    void aoPsk(QSslPreSharedKeyAuthenticator *auth);
    // One registration: params get "pedido_uid" (kept or new for this op and
    // impressao); a failure's text is the one to show.
    // textoIncerto: the text of an unknown outcome (empty: a document's).
    Resultado<QJsonValue> registo(const QString &op, QJsonObject params, const QByteArray &impressao, int timeoutMs,
                                  const QString &textoIncerto = QString());
    QString textoFalha() const;
    // What an answer to op tells of the login: a session given (a login
    // accepted) is kept, one refused ends it.
    void notarSessao(const QString &op, bool ok, const QJsonObject &resposta);
    // On a connection just opened, the operator of the kept session acts
    // again ("retomar_sessao"); a refusal drops the session.
    // False when that exchange itself failed (its text is the last error).
    bool retomarSessao(int timeoutMs);

    struct RegistoIncerto {
        QByteArray impressao;
        QString uid;
    };
    QHash<QString, RegistoIncerto> m_registosIncertos;
    // The last request was written and then got no answer.
    bool m_semDesfecho = false;
    bool m_caixaRepetida = false;
    // What the serving station of this connection declares; read once per connection.
    QStringList m_recursos;
    bool m_recursosLidos = false;
    QString m_avisoVersao;
    QStringList m_avisosDados;
    // The token of the last login's session and its operator (0: none). Only
    // in memory; never logged.
    QString m_sessao;
    int m_operadorSessao = 0;

    QSslSocket *m_socket = nullptr;
    BufferLinhas m_buffer;
    QString m_host;
    quint16 m_porta = 0;
    QString m_ultimoErro;
    qint32 m_proximoId = 1;
    bool m_emPedido = false;
    QMap<qint32, QJsonObject> m_respostas;
    QByteArray m_psk;
    // The handshake of the last attempt got as far as the key.
    bool m_chavePedida = false;

    bool m_perdida = false;
    // The connection closed (not silent) and the probe asks meanwhile.
    bool m_fechada = false;
    // desligar() ran: no probe, nothing to ask until ligar().
    bool m_desligado = true;
    // The connection is being replaced or dropped here: its close is not the serving station's.
    bool m_semVigia = false;
    QString m_erroPerdida;
    qint64 m_esperas = 0;
    QTimer *m_temporizadorSonda = nullptr;
    bool m_sondaEmCurso = false;
    // The probe announced the link back (ligacaoRetomada): the request after
    // it that opens the connection again does not announce it a second time.
    bool m_retomadaAvisada = false;
    // Bumped whenever the link starts afresh: a late probe of an older one is ignored.
    int m_geracao = 0;
    QElapsedTimer m_inicioSonda;
};

// The 14 shop-profile settings a terminal takes over, in order.
QStringList chavesPerfilLoja();
// The answer of "config_loja": every one of them (empty when missing).
QMap<QString, QString> perfilLojaDeJson(const QJsonObject &o);
