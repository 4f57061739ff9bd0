#pragma once

#include "db/Resultado.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>

// Records named only in signatures; each .cpp includes the ones it uses.
struct Mesa;
struct Artigo;
struct ArtigosAlterados;
struct ContaAberta;
struct ContaLida;
struct Adquirente;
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
struct FechoSessao;
struct GrupoOpcoesArtigo;
struct RotaProducao;
struct LinhaAnulacao;

// The serving station as a terminal reaches it: one blocking call per
// operation, answered by the serving station's own DatabaseManager method of
// the same meaning. A terminal installs it on DatabaseManager
// (instalarServidorRemoto); while this station is a terminal every method
// whose data lives on the serving station starts with
//     if (ServidorRemoto *s = servidorRemoto())
//         return s->...;
// and touches no local table. The station network implements it
// (net/RemoteDatabaseClient). A failed exchange gives the failure value
// named here and leaves its text in ultimoErro().
class ServidorRemoto {
public:
    virtual ~ServidorRemoto() = default;

    // The text of the last failure (the serving station's refusal or the
    // connection's own).
    virtual QString ultimoErro() const = 0;
    // Whether the connection is up now (no attempt to open it).
    virtual bool ligado() const = 0;
    // The last request went out and no answer came: the serving station may
    // have carried it out.
    virtual bool ultimoSemDesfecho() const = 0;
    // Whether a request may go out without waiting on an absent serving
    // station: the connection is up, or it closed and the serving station
    // has been heard since (the request then opens it again).
    virtual bool alcancavel() const = 0;
    // The serving station's address as the texts name it ("host:porta").
    virtual QString endereco() const = 0;
    // The last drawer write was answered with what an earlier attempt of the
    // same request recorded: nothing was written now.
    virtual bool ultimaCaixaRepetida() const = 0;
    // The operator logged in on this station's connection, as the serving
    // station last said (0: none); the writes it takes are that operator's.
    virtual int operadorSessao() const = 0;

    // ---- sales floor, accounts and station settings ----
    // ok (when given) tells a failed exchange from a shop without tables;
    // the same for the other reads that take it.
    virtual QList<Mesa> mesas(bool *ok = nullptr) = 0;
    virtual QList<Artigo> artigos(bool so_ativos, bool *ok = nullptr) = 0;
    // lido false when the exchange failed.
    virtual ArtigosAlterados artigosVendaAlterados(qint64 marca) = 0;
    virtual QVariantList familias(bool *ok = nullptr) = 0;
    [[nodiscard]] virtual bool imagem(const QString &nome, QByteArray &dados) = 0;
    // ok (when given) tells a failed request from a table without accounts.
    virtual QList<ContaAberta> contasAbertas(int mesa_id, bool *ok = nullptr) = 0;
    // -1 on failure.
    virtual int abrirConta(int mesa_id, int operador_id, const QString &label) = 0;
    // versao < 0: no version check. With versao >= 0 the serving station
    // writes only while the account still has that version; *conflito tells
    // that refusal from other failures.
    [[nodiscard]] virtual bool atualizarConta(int conta_id, const QList<ItemComanda> &itens, double total,
                                              int versao = -1, bool *conflito = nullptr) = 0;
    // removida: whether the serving station deleted a row.
    [[nodiscard]] virtual bool fecharConta(int conta_id, bool *removida = nullptr) = 0;
    // The account's customer data; empty when the exchange fails (ok, when
    // given, false), or when the account has none.
    virtual QVariantMap contaDadosFiscais(int conta_id, bool *ok = nullptr) = 0;
    [[nodiscard]] virtual bool contaGravarDadosFiscais(int conta_id, const QJsonObject &dados, QString &erro) = 0;
    // This station's settings kept on the serving station.
    [[nodiscard]] virtual bool postoConfigGravar(int posto, const QJsonObject &valores, QString &erro) = 0;
    virtual QJsonObject postoConfigObter(int posto, bool &ok, QString &erro) = 0;

    // ---- cash, login, operators and shop profile ----
    virtual int caixaSessaoAbertaId(int posto) = 0;
    [[nodiscard]] virtual bool caixaAbrir(int operador_id, double fundo, QString &erro, int posto) = 0;
    [[nodiscard]] virtual bool caixaFechar(int operador_id, double saldoContado, bool comContagem,
                                           double &saldoEsperado, double &diferenca, QString &erro, int posto) = 0;
    [[nodiscard]] virtual bool caixaMovimento(int operador_id, const QString &tipo, double valor,
                                              const QString &motivo, QString &erro, int posto) = 0;
    virtual EstadoCaixa caixaEstado(int posto, bool *ok = nullptr) = 0;
    // The session's opening and closing times: false for no such session and
    // for a failed exchange (ok false), the texts then untouched.
    virtual bool caixaPeriodoSessao(int sessaoId, QString &abertura, QString &fecho, bool &ok) = 0;
    // How session sessaoId stands on the serving station (caixa/FechoSessao.h).
    virtual Resultado<FechoSessao> caixaFechoSessao(int sessaoId) = 0;
    [[nodiscard]] virtual bool autenticar(const QString &pin, int &id, QString &nome) = 0;
    virtual QList<OperadorLogin> operadoresLogin(bool *ok = nullptr) = 0;
    [[nodiscard]] virtual bool autenticarOperador(int operadorId, const QString &pin, int &id, QString &nome) = 0;
    // A finger the reader of station posto matched: the serving station
    // checks the station and the operator, and audits the attempt.
    [[nodiscard]] virtual bool autenticarBiometria(int operadorId, int posto, int &id, QString &nome) = 0;
    // ok (when given) false when the exchange failed.
    virtual bool pinAlterarPendente(int operadorId, bool *ok = nullptr) = 0;
    [[nodiscard]] virtual bool alterarPin(int operadorId, const QString &pinAtual, const QString &pinNovo,
                                          QString &erro) = 0;
    // Empty for no such operator and for a failed exchange (ok false).
    virtual QString nomeOperador(int operadorId, bool *ok = nullptr) = 0;
    // False also when the exchange failed.
    virtual bool podePermissao(int operadorId, const QString &chave) = 0;
    // ok false when the exchange failed (not "every zone").
    virtual QList<int> zonasOperador(int operadorId, bool *ok = nullptr) = 0;

    // ---- documents, customers, receipts and reports ----
    // Each registration carries a request uid, so that a retry after an
    // unknown outcome never issues a second document. A version >= 0 of the
    // open account conta is the one its lines were read with (sent only then;
    // the serving station refuses an account changed since).
    virtual ResultadoVenda registarVenda(const ContaLida &conta, const QList<ItemComanda> &itens,
                                         const QList<Parcela> &parcelas, int operador_id,
                                         const QList<int> &consulta_ids, const Adquirente &adquirente,
                                         const QString &docTypeForcado) = 0;
    virtual ResultadoVenda registarConsulta(const QList<ItemComanda> &itens, int mesa_id, const QString &mesa_nome,
                                            int operador_id, int conta_aberta_id) = 0;
    virtual ResultadoQuebra registarQuebra(const QList<ItemComanda> &itens, const QString &motivo,
                                           const QString &obs, int operador_id, const ContaLida &conta,
                                           const QString &mesa_nome) = 0;
    virtual ResultadoNotaCredito emitirNotaCredito(int doc_id, const QString &motivo, const QString &detalhe,
                                                   int operador_id) = 0;
    // The serving station's refusal text; empty when allowed or when the exchange failed.
    virtual QString verificarNotaCredito(int doc_id) = 0;
    virtual ResultadoRecibo registarRecibo(const QString &contribuinte, const QList<AlocacaoRecibo> &alocacoes,
                                           const QString &metodo, double recebido, int operador_id) = 0;
    virtual ResultadoVenda prepararReimpressao(int doc_id, QList<ItemComanda> &itens, QString &mesa_nome,
                                               QString &erro, bool primeira, QString *operador) = 0;
    // ok (when given) false when the exchange failed or the serving station
    // could not read: not the same as no match, no customer, a balance of 0
    // or no open invoice.
    virtual QList<Cliente> clientesListar(const QString &filtro, bool *ok = nullptr) = 0;
    // False for no customer and for a failed exchange; cliente then untouched.
    virtual bool clienteObter(const QString &contribuinte, Cliente &cliente, bool *ok = nullptr) = 0;
    virtual bool clienteGravar(const Cliente &cliente, QString &erro) = 0;
    virtual double clienteSaldo(const QString &contribuinte, bool *ok = nullptr) = 0;
    virtual QList<FaturaPendente> faturasPendentes(const QString &contribuinte, bool *ok = nullptr) = 0;
    // *lido false when the exchange failed or the serving station could not
    // read: an unreadable day is not an empty one.
    virtual EstatisticasGestao gestaoEstatisticas(bool *lido = nullptr) = 0;
    virtual QList<DocumentoGestao> gestaoDocumentos(const QString &data, bool *lido = nullptr) = 0;
    virtual QList<LinhaDocGestao> gestaoLinhasDoc(int doc_id, bool *lido = nullptr) = 0;
    // An empty map when the exchange failed ("ok" missing).
    virtual QVariantMap relatorioVendas(const QString &de, const QString &ate, int posto) = 0;
    virtual QVariantList relatorioVendasDiario(const QString &de, const QString &ate, int posto,
                                               bool *lido = nullptr) = 0;
    // The same two reports as jobs for a thread other than the window's
    // (TrabalhoEmFundo): each opens a connection of its own to the serving
    // station for its one request, so the window keeps answering and this
    // connection's requests go on. A job keeps copies of what it needs, may
    // run once on any thread while this object lives, and ends soon after
    // cancelar turns true, as a failed exchange with an empty erro. On a
    // failed exchange erro holds its text; while the link is lost the job
    // fails at once with the lost link's text.
    using RelatorioEmFundo = std::function<QVariantMap(const std::atomic<bool> &cancelar, QString &erro)>;
    using RelatorioDiarioEmFundo =
        std::function<QVariantList(const std::atomic<bool> &cancelar, bool &lido, QString &erro)>;
    virtual RelatorioEmFundo relatorioVendasEmFundo(const QString &de, const QString &ate, int posto) = 0;
    virtual RelatorioDiarioEmFundo relatorioVendasDiarioEmFundo(const QString &de, const QString &ate, int posto) = 0;
    // ok false when the exchange failed.
    virtual ResumoFechoCaixa resumoFechoCaixa(int sessaoId, int posto, bool &ok) = 0;
    // Empty when the request fails (ok false).
    virtual QList<GrupoOpcoesArtigo> artigoGruposOpcoes(int artigo_id, bool *ok = nullptr) = 0;

    // ---- kitchen production ----
    // The serving station's route of each article (section, send mode, code,
    // designation; no printer), by article id.
    virtual QMap<int, RotaProducao> rotasProducao(bool &ok, QString &erro) = 0;
    virtual QMap<int, double> comandaEnviadaObter(int mesa_id, bool &ok, QString &erro) = 0;
    [[nodiscard]] virtual bool comandaEnviadaGravar(int mesa_id, const QMap<int, double> &enviado, QString &erro) = 0;
    // The outcome is not reported.
    virtual void comandaEnviadaLimpar(int mesa_id) = 0;
    // Lines go with their uid and time; a uid the serving station holds is skipped there.
    [[nodiscard]] virtual bool registarAnulacao(int mesa_id, const QString &mesa_nome, int operador_id,
                                                const QList<LinhaAnulacao> &linhas, QString &erro) = 0;
    // Stores monitor orders; gives the uids of the orders whose section the
    // serving station does not know.
    virtual QStringList producaoEnviar(const QJsonArray &pedidos, bool &ok, QString &erro) = 0;
    virtual QJsonArray producaoSeccoes(bool &ok, QString &erro) = 0;
    virtual QJsonArray producaoAbertos(int seccao_id, bool &ok, QString &erro) = 0;
    [[nodiscard]] virtual bool producaoEstado(int id, const QString &estado, QString &erro) = 0;
    virtual int producaoRecuperar(int seccao_id, bool &ok, QString &erro) = 0;
};
