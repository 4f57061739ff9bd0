#pragma once

#include "db/ArtigoDepositoSdr.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

// Records named only in signatures; each .cpp includes the ones it uses.
struct OperadorLogin;                 // operadores/OperadorLogin.h
struct Artigo;                        // sala/Artigo.h
struct ArtigosAlterados;              // sala/Artigo.h
struct ContaAberta;                   // sala/ContaAberta.h
struct ContaLida;                     // sala/ContaLida.h
struct ArtigoGestao;                  // catalogo/ArtigoGestao.h
struct GravacaoArtigo;                // catalogo/GravacaoArtigo.h
struct ArtigoBarcode;                 // catalogo/ArtigoBarcode.h
struct BarcodeArtigo;                 // catalogo/BarcodeArtigo.h
struct FamiliaGestao;                 // catalogo/FamiliaGestao.h
struct Comentario;                    // catalogo/Comentario.h
struct GrupoOpcoesArtigo;             // catalogo/GrupoOpcoesArtigo.h
struct UtilizadorGestao;              // operadores/UtilizadorGestao.h
struct ItemComanda;                   // comanda/ItemComanda.h
struct Mesa;                          // sala/Mesa.h
struct RegraSdr;                      // sala/RegraSdr.h
struct SerieAt;                       // fiscal/SerieAt.h
struct MotivoIsencao;                 // fiscal/MotivoIsencao.h
struct ResultadoNotaCredito;          // fiscal/ResultadoNotaCredito.h
struct ResultadoQuebra;               // fiscal/ResultadoQuebra.h
struct ResultadoVenda;                // fiscal/ResultadoVenda.h
struct Adquirente;                    // fiscal/Adquirente.h
struct Parcela;                       // pagamento/Parcela.h
struct Cliente;                       // clientes/Cliente.h
struct Guia;                          // guias/Guia.h
struct ArmazemRede;                   // guias/Guia.h
struct AutovendaGtGlobal;             // guias/Guia.h
struct NovaGuia;                      // guias/Guia.h
struct ResultadoEmissaoGuia;          // guias/Guia.h
struct FichaComponente;               // stock/FichaComponente.h
struct BalancaInfo;                   // devices/BalancaInfo.h
struct EstadoCaixa;                   // caixa/EstadoCaixa.h
struct ResumoFechoCaixa;              // caixa/ResumoFechoCaixa.h
struct ImpressoraInfo;                // devices/ImpressoraInfo.h
struct FaturaPendente;                // clientes/ReciboCliente.h
struct AlocacaoRecibo;                // clientes/ReciboCliente.h
struct ResultadoRecibo;               // clientes/ReciboCliente.h
struct SeccaoInfo;                    // devices/SeccaoInfo.h
struct DadosAssistente;               // app/DadosAssistente.h
struct RotaProducao;                  // producao/RotaProducao.h
struct PedidoProducao;                // producao/PedidoProducao.h
struct LinhaAnulacao;                 // producao/LinhaAnulacao.h
struct EstatisticasGestao;            // gestao/EstatisticasGestao.h
struct DocumentoGestao;               // gestao/DocumentoGestao.h
struct LinhaDocGestao;                // gestao/LinhaDocGestao.h
struct ModeloEtiqueta;                // etiquetas/ModeloEtiqueta.h
struct DadosEtiqueta;                 // etiquetas/DadosEtiqueta.h
struct OpcoesEtiqueta;                // etiquetas/DadosEtiqueta.h
struct ZonaInfo;                      // sala/ZonasMesas.h
struct MesaInfo;                      // sala/ZonasMesas.h
struct ZonaInicial;                   // sala/ZonasMesas.h
enum class PassoAssistente;           // app/DadosAssistente.h
struct SyncPendentesInfo;             // sync/SyncPendentesInfo.h
struct SyncDocumentoInfo;             // sync/SyncDocumentoInfo.h
struct SyncTabelaInfo;                // sync/SyncTabelaInfo.h
struct SyncLogInfo;                   // sync/SyncLogInfo.h
struct TabelaSync;                    // sync/DbSync.h
class FonteRestauro;                  // sync/PacoteRestauro.h
struct PlanoCatalogo;                 // sync/PlanoCatalogo.h
struct LeituraCatalogo;               // sync/PlanoCatalogo.h
struct MarcaEscritaBd;                // sync/PlanoCatalogo.h

class RemoteDatabaseClient;
class ServidorRemoto;                 // db/ServidorRemoto.h
class LimitadorTentativas;
class AuditoriaRecusas; // auditoria/DatabaseManagerAuditoria.cpp
struct CredenciaisAT;
class LocalServer;
struct SaftResultado; // export/SaftResultado.h
template <typename T>
class Resultado;      // db/Resultado.h
using Feito = Resultado<void>;
class Progresso;      // app/Progresso.h
class QIODevice;

// The one data-access object of the program. Methods are split into feature
// files in the area they serve (DatabaseManagerConfig.cpp, ...).
class DatabaseManager : public QObject {
    Q_OBJECT
public:
    // nomeLigacao: the SQL connection name; a second manager in the same
    // process (a test's serving station) needs its own.
    explicit DatabaseManager(QObject *parent = nullptr,
                             const QString &nomeLigacao = QStringLiteral("pos_connection"));
    ~DatabaseManager() override;

    DatabaseManager(const DatabaseManager &) = delete;
    DatabaseManager &operator=(const DatabaseManager &) = delete;

    // ---- connection and SQL execution (db/DatabaseManager.cpp) ----
    // Opens the shop file, creating it whole when it is new or empty and
    // migrating it; refuses (false, ultimoErro) a file held by another
    // process, read-only, of another user or of another program.
    [[nodiscard]] bool ligarSqlite(const QString &caminho);
    void fecharLigacao();
    void fechar();
    void protegerFicheiroBd();
    QString ultimoErro() const;
    [[nodiscard]] bool executarSql(QSqlQuery &q, const QString &sql);
    QSqlDatabase ligacao() const { return m_db; }
    QString caminhoBd() const { return m_caminhoBd; }
    // Where a long write runs: given the work, runs it on a connection to the
    // shop and returns once it has ended. A screen's runs it off the GUI
    // thread on a connection of its own (TrabalhoEmFundo::escrever); an empty
    // one means here, on the shop connection.
    using CorrerEscrita = std::function<void(const std::function<void(const QSqlDatabase &)> &)>;
    // This station is a terminal: a method whose data lives on the serving
    // station hands its call to servidorRemoto() (db/ServidorRemoto.h).
    bool modoTerminal() const { return servidorRemoto() != nullptr; }
    // The serving station while this station is a terminal; null otherwise.
    ServidorRemoto *servidorRemoto() const { return m_terminal ? m_remoto : nullptr; }
    // A terminal whose serving station cannot be reached now: its last
    // failure was the connection's, not a refusal by the serving station.
    bool falhaDeLigacao() const;
    Q_INVOKABLE int proximoNumeroDoc(const QString &tipo, const QString &serie);

    // ---- settings (db/DatabaseManagerConfig.cpp) ----
    Q_INVOKABLE QString configStr(const QString &chave, const QString &def = QString());
    Q_INVOKABLE bool configBool(const QString &chave, bool def = false);
    [[nodiscard]] Q_INVOKABLE bool configSet(const QString &chave, const QString &valor);

    // ---- language and build version (i18n/DatabaseManagerIdioma.cpp) ----
    Q_INVOKABLE QString tQml(const QString &chave, const QVariantMap &vars = QVariantMap());
    Q_INVOKABLE QString linguaAtualQml();
    Q_INVOKABLE QString versaoCompilacaoQml();
    QString idiomaOperador(int operadorId);

    // ---- stations (db/DatabaseManagerPostos.cpp) ----
    Q_INVOKABLE int postoAtual();
    // sales mode and per-station settings
    Q_INVOKABLE QString modoVenda();
    Q_INVOKABLE bool modoRetalho();
    [[nodiscard]] Q_INVOKABLE bool definirModoVenda(const QString &modo);
    [[nodiscard]] bool postoConfigGravar(int posto, const QJsonObject &valores, bool pendente);
    QJsonObject postoConfigObter(int posto);
    QJsonObject postoConfigPendentes();
    void postoConfigLimparPendentes(int posto, const QJsonObject &valores);
    void postoConfigAplicarCentral(const QJsonObject &postos);
    // posto 0: postoAtual().
    [[nodiscard]] bool postoConfigSincronizarTerminal(int posto = 0);

    // ---- tables and zones (sala/DatabaseManagerMesas.cpp) ----
    // ok (when given) false when the tables could not be read (on a terminal,
    // a failed exchange): then the list is empty and ultimoErro says why.
    QList<Mesa> mesas(bool *ok = nullptr);
    Q_INVOKABLE QVariantList mesasQml();
    QList<int> zonasOperador(int operadorId);
    // ok false when the zones could not be read (not "every zone").
    QList<int> zonasOperador(int operadorId, bool *ok);
    QList<Mesa> mesasOperador(int operadorId, bool *ok = nullptr);
    Q_INVOKABLE QVariantList mesasOperadorQml(int operadorId);

    // ---- zones and tables of the configuration (sala/DatabaseManagerZonasMesas.cpp) ----
    // The station's own database, whatever its role; empty when unreadable.
    QList<ZonaInfo> listarZonasInfo();
    QList<MesaInfo> listarMesasInfo();
    Q_INVOKABLE QVariantList listarZonasInfoQml();
    Q_INVOKABLE QVariantList listarMesasInfoQml();
    // Replaces the seeded zones and tables by the first-run layout, all or
    // nothing; refused once "setup_concluido" is "1".
    [[nodiscard]] bool configurarZonasMesasIniciais(const QList<ZonaInicial> &zonas, QString &erro);
    [[nodiscard]] Q_INVOKABLE QVariantMap configurarZonasMesasIniciaisQml(const QVariantList &zonas);

    // ---- articles and families for the sales screens (sala/DatabaseManagerArtigos.cpp) ----
    // ok (when given) false when the articles could not be read (ultimoErro).
    QList<Artigo> artigos(bool so_ativos, bool *ok = nullptr);
    // What changed in artigos(true) since marca, a mark an earlier answer
    // gave (any other value: the whole list); on a terminal, the serving
    // station's list.
    ArtigosAlterados artigosVendaAlterados(qint64 marca);
    // Articles of the sales catalogue of artigos(false) of the
    // given ids, by id; *ok false when the read failed.
    QMap<int, Artigo> artigosVendaPorId(const QList<int> &ids, bool *ok = nullptr);
    Q_INVOKABLE QVariantList artigosQml(bool so_ativos = true);
    Q_INVOKABLE QVariantList familias();
    // ok false (ultimoErro) when the families could not be read.
    QVariantList familias(bool *ok);
    Q_INVOKABLE int casasDecimaisUnidadeQml(const QString &unidade);
    int artigoIdPorUid(const QString &uid);

    // ---- catalogue: articles, families, comments, barcodes, option groups (catalogo/DatabaseManager*.cpp) ----
    // Reads use the station's own database, also on a terminal (except
    // artigoGruposOpcoes, which the serving station answers). Writes are
    // refused on a terminal ("tabelas.so_servidor"; groups "grupos.so_servidor"):
    // the serving station would never see them. Every successful write emits
    // catalogoAlterado.
    // Articles not deleted, deactivated ones included, by family name then designation.
    QList<ArtigoGestao> gestaoArtigos();
    // The same list with only what the master-data list shows and filters by:
    // id, codigo, designacao, preco1, iva, familia, familia_nome, desactivo.
    QList<ArtigoGestao> gestaoArtigosLista();
    // The same read off the GUI thread on a connection of its own
    // (EmFundo::lancar); fim gets the list on dono's thread from the event
    // loop (read on the shop connection when that connection cannot be opened),
    // or an empty list and the database's text when it could not be read.
    using FimListaArtigos = std::function<void(const QList<ArtigoGestao> &lista, const QString &erro)>;
    void gestaoArtigosListaEmFundo(QObject *dono, FimListaArtigos fim);
    // One article not deleted; false when there is none.
    bool gestaoArtigo(int id, ArtigoGestao &a);
    // 1 + the largest code that reads as a non-negative whole number (1 when none).
    int proximoCodigoArtigo();
    // Up to 3 names of live, active articles other than ignorarId holding the code.
    Q_INVOKABLE QStringList artigoCodigoUsadoPor(const QString &codigo, int ignorarId);
    // Inserts (id <= 0; initial stock as an adjustment movement into the main
    // warehouse, same transaction) or updates (never the stock). novoId gets the id.
    [[nodiscard]] bool gestaoSalvarArtigo(const ArtigoGestao &a, QString &erro, int *novoId = nullptr,
                                          int operadorId = 0);
    // The article editor's save, in one transaction: the article as gestaoSalvarArtigo,
    // then its barcodes (gravarBarcodesArtigo) and, when g.grupos is set, its option
    // groups. A barcode or the groups that fail are undone on their own and reported
    // in g; a refused article or a failed commit saves nothing and erro says why.
    [[nodiscard]] bool gestaoSalvarArtigoEditor(GravacaoArtigo &g, QString &erro, int operadorId = 0);
    // Soft delete; an id that names no live article (deleted meanwhile) is a
    // refusal that says so ("erro.eliminado_entretanto").
    Feito gestaoEliminarArtigo(int id);
    Q_INVOKABLE QVariantList gestaoArtigosQml();
    Q_INVOKABLE QString proximoCodigoArtigoQml();
    [[nodiscard]] Q_INVOKABLE QVariantMap gestaoSalvarArtigoQml(const QVariantMap &dados);
    [[nodiscard]] Q_INVOKABLE bool gestaoEliminarArtigoQml(int id);
    Q_INVOKABLE QVariantList taxasIvaQml();

    // Families by name with their article counts; sub-families included.
    QList<FamiliaGestao> gestaoFamilias();
    QList<QPair<int, QString>> familiasSimples();
    // parentId: >= 1 that parent, 0 top level, < 0 unchanged (none for a new
    // family); ativo: < 0 unchanged, 0 inactive, else active. One transaction.
    [[nodiscard]] bool gestaoSalvarFamilia(int id, const QString &nome, const QString &cor, const QString &img,
                                           QString &erro, int parentId = -1, int ativo = -1);
    // Refused while a live article or a sub-family uses it, and when no row
    // has the id ("erro.eliminado_entretanto").
    Feito gestaoEliminarFamilia(int id);
    Q_INVOKABLE QVariantList gestaoFamiliasQml();
    Q_INVOKABLE QVariantList familiasSimplesQml();
    [[nodiscard]] Q_INVOKABLE QVariantMap gestaoSalvarFamiliaQml(int id, const QString &nome, const QString &cor);
    [[nodiscard]] Q_INVOKABLE bool gestaoEliminarFamiliaQml(int id);

    QList<Comentario> gestaoComentarios();
    [[nodiscard]] bool gestaoSalvarComentario(int id, const QString &descricao, QString &erro);
    // Refused when no row has the id ("erro.eliminado_entretanto").
    Feito gestaoEliminarComentario(int id);
    Q_INVOKABLE QVariantList gestaoComentariosQml();
    [[nodiscard]] Q_INVOKABLE QVariantMap gestaoSalvarComentarioQml(int id, const QString &descricao);
    [[nodiscard]] Q_INVOKABLE bool gestaoEliminarComentarioQml(int id);
    // The code (trimmed) of an active barcode of an active article; not found
    // (defaults) for an empty code, no row or a failed read.
    BarcodeArtigo artigoBarcodeBuscar(const QString &codigo);
    // Whether an active barcode holds the code; artigo = its article ("?" when unnamed).
    bool artigoBarcodeUsado(const QString &codigo, int &id, QString &artigo);
    // Links the code to the article; false with a translated text (empty
    // code, article without uid, code in use) or the database's text.
    [[nodiscard]] bool artigoBarcodeCriar(int artigoIdLocal, const QString &codigo, double quantidade,
                                          bool temPrecoOverride, double precoOverride, QString *erro);
    // Active barcodes of the article by factor, then code.
    QList<ArtigoBarcode> artigoBarcodesListar(int artigoIdLocal);
    // A row that does not exist fails ("erro.barcode_inexistente").
    [[nodiscard]] bool artigoBarcodeAtualizar(int id, const QString &codigo, double quantidade,
                                              bool temPrecoOverride, double precoOverride, QString *erro);
    // Marks the row deleted and frees its code at once ("~" + id).
    [[nodiscard]] bool artigoBarcodeApagar(int id, QString *erro);
    Q_INVOKABLE QVariantMap artigoBarcodeBuscarQml(const QString &codigo);
    Q_INVOKABLE QVariantMap artigoBarcodeUsadoQml(const QString &codigo);
    Q_INVOKABLE QVariantList artigoBarcodesListarQml(int artigoIdLocal);
    [[nodiscard]] Q_INVOKABLE QVariantMap artigoBarcodeCriarQml(int artigoIdLocal, const QString &codigo, double quantidade,
                                                  bool temPrecoOverride, double precoOverride);
    [[nodiscard]] Q_INVOKABLE QVariantMap artigoBarcodeAtualizarQml(int id, const QString &codigo, double quantidade,
                                                      bool temPrecoOverride, double precoOverride);
    [[nodiscard]] Q_INVOKABLE QVariantMap artigoBarcodeApagarQml(int id);
    // Live groups linked to the article in link order, each with its options;
    // empty on failure (ultimoErro).
    // ok false (ultimoErro) when the groups could not be read: not "no groups".
    QList<GrupoOpcoesArtigo> artigoGruposOpcoes(int artigoId, bool *ok = nullptr);
    // Live groups by name with their options and link counts.
    QList<GrupoOpcoesArtigo> gestaoGruposOpcoes();
    // One transaction; g holds the stored group on success.
    [[nodiscard]] bool gestaoSalvarGrupoOpcoes(GrupoOpcoesArtigo &g, QString &erro);
    // Marked deleted; refused when no live group has the id ("erro.eliminado_entretanto").
    Feito gestaoEliminarGrupoOpcoes(int id);
    QList<int> artigoGruposIds(int artigoId);
    // Replaces the article's links (repeats and ids below 1 skipped); the
    // same list writes nothing.
    [[nodiscard]] bool artigoGruposDefinir(int artigoId, const QList<int> &grupoIds, QString &erro);
    Q_INVOKABLE QVariantList artigoGruposOpcoesQml(int artigoId);
    Q_INVOKABLE QVariantList gestaoGruposOpcoesQml();
    [[nodiscard]] Q_INVOKABLE QVariantMap gestaoSalvarGrupoOpcoesQml(const QVariantMap &g);
    [[nodiscard]] Q_INVOKABLE QVariantMap gestaoEliminarGrupoOpcoesQml(int id);
    Q_INVOKABLE QVariantList artigoGruposIdsQml(int artigoId);
    [[nodiscard]] Q_INVOKABLE QVariantMap artigoGruposDefinirQml(int artigoId, const QVariantList &grupoIds);

    // ---- article pictures (sala/DatabaseManagerImagens.cpp) ----
    Q_INVOKABLE QString caminhoImagemQml(const QString &nome);
    [[nodiscard]] Q_INVOKABLE QVariantMap descarregarImagensTerminalQml();

    // ---- open accounts and their customer data (sala/DatabaseManagerContas.cpp) ----
    // The accounts of a table in id order; a failed read gives no accounts and
    // *ok false (ultimoErro), which callers must not take for "no account".
    QList<ContaAberta> contasAbertas(int mesa_id, bool *ok = nullptr);
    [[nodiscard]] int abrirConta(int mesa_id, int operador_id, const QString &label);
    // Unconditional write of the lines (raises the version): only for an
    // account the caller has just opened itself.
    [[nodiscard]] bool atualizarConta(int conta_id, const QList<ItemComanda> &itens, double total);
    // Compare-and-set write of the lines: stored only while the account still
    // has the version the caller loaded; then the version is raised and
    // *versaoNova receives it. Conflito: the account changed elsewhere or is
    // gone, nothing written. Incerta (terminal): the request went out and no
    // answer came, so the serving station may have stored it. Erro: the
    // write failed (ultimoErro).
    enum class EscritaConta { Ok, Conflito, Incerta, Erro };
    [[nodiscard]] EscritaConta atualizarConta(int conta_id, int versao, const QList<ItemComanda> &itens,
                                              double total, int *versaoNova = nullptr);
    // removida: whether a row was deleted (false for an account already gone).
    [[nodiscard]] bool fecharConta(int conta_id, bool *removida = nullptr);
    [[nodiscard]] Q_INVOKABLE QVariantMap contaAbrirOuCarregarQml(int mesa_id, int operador_id);
    [[nodiscard]] Q_INVOKABLE bool atualizarContaQml(int conta_id, const QVariantList &itens, double total);
    // The account's customer data, empty when it has none; ok (when given)
    // false when it could not be read (ultimoErro).
    QJsonObject contaDadosFiscais(int conta_id, bool *ok = nullptr);
    [[nodiscard]] bool contaGravarDadosFiscais(int conta_id, const QJsonObject &dados);
    Q_INVOKABLE QVariantMap contaDadosFiscaisQml(int conta_id);
    QVariantMap contaDadosFiscaisQml(int conta_id, bool *ok);
    [[nodiscard]] Q_INVOKABLE bool contaGravarDadosFiscaisQml(int conta_id, const QVariantMap &dados);

    // ---- parked sales (sala/DatabaseManagerSuspensas.cpp) ----
    QList<ContaAberta> vendasSuspensas();
    Q_INVOKABLE int vendasSuspensasContagem();
    [[nodiscard]]
    int suspenderVenda(const QList<ItemComanda> &itens, double total, int operador_id, const QString &nome);
    QList<ItemComanda> recuperarVenda(int conta_id, bool *ok = nullptr);
    Q_INVOKABLE QVariantList vendasSuspensasQml();
    [[nodiscard]]
    Q_INVOKABLE int suspenderVendaQml(const QVariantList &itens, double total, int operador_id, const QString &nome);
    Q_INVOKABLE QVariantList recuperarVendaQml(int conta_id);

    // ---- online table orders launched here (sync/DatabaseManagerPedidosMesa.cpp) ----
    // The lines of a launched order and its code in the launched register
    // (newest 300 kept), in one transaction. conta_id 0: an account is opened
    // for mesa_id (operator below 1: none) and gets the lines; otherwise the
    // lines are stored only while the account still has versao. A code
    // already registered writes nothing. Erro: ultimoErro. Serving station only.
    enum class GravacaoPedidoMesa { Gravado, JaLancado, Conflito, Erro };
    [[nodiscard]] GravacaoPedidoMesa gravarPedidoMesa(const QString &codigo, int mesa_id, int operador_id,
                                                      int conta_id, int versao, const QList<ItemComanda> &itens,
                                                      double total);
    // The launched register, oldest first; empty when unreadable (*ok false).
    QStringList pedidosMesaLancados(bool *ok = nullptr);

    // ---- open-tables feed (sala/DatabaseManagerFeedMesas.cpp) ----
    QString assinaturaMesasAbertas();
    QJsonArray mesasAbertasJson();
    // The same read off the GUI thread on a connection of its own
    // (EmFundo::lancar): montar turns it into what the caller sends, on
    // that thread; fim gets that on dono's thread from the event loop, or an
    // empty body when the accounts could not be read.
    void mesasAbertasJsonEmFundo(QObject *dono, std::function<QByteArray(const QJsonArray &)> montar,
                                 std::function<void(const QByteArray &)> fim);

    // ---- packaging-deposit cache (sala/DatabaseManagerSdr.cpp) ----
    qint64 artigoDepositoSdr();
    RegraSdr regraSdrMesa(int mesa_id, bool takeawayBalcao);

    // ---- backups, restore and local reset (backup/DatabaseManagerBackups.cpp) ----
    [[nodiscard]] bool backupSeguranca(QString &caminho, QString &erro);
    [[nodiscard]] bool fazerBackupManual(const QString &nome, QString &caminho, QString &erro);
    [[nodiscard]] bool reporBackup(const QString &caminho, QString &erro);
    [[nodiscard]] bool resetDadosLocais(QString &erro);
    // The deletes of resetDadosLocais inside the caller's transaction (the
    // caller undoes them on a failure).
    [[nodiscard]] bool limparDadosLocais(QString &erro);
    [[nodiscard]] Q_INVOKABLE QVariantMap fazerBackupManualQml(const QString &nome);
    Q_INVOKABLE QVariantList listarBackupsQml();
    [[nodiscard]] Q_INVOKABLE QVariantMap reporBackupQml(const QString &caminho);
    [[nodiscard]] Q_INVOKABLE QVariantMap desbloquearSincronismoQml(int operadorId);
    [[nodiscard]] Q_INVOKABLE QVariantMap desbloquearComResetQml(int operadorId);
    [[nodiscard]] Q_INVOKABLE QVariantMap limparParaRestaurarHistoricoQml();

    // ---- fiscal module, VAT, currency and company data (fiscal/DatabaseManagerFiscal.cpp) ----
    bool contarDocumentos();
    Q_INVOKABLE QVariantMap moduloFiscalInfoQml();
    [[nodiscard]] Q_INVOKABLE QVariantMap definirModuloFiscalQml(const QString &modulo);
    [[nodiscard]] Q_INVOKABLE QVariantMap guardarDadosEmpresaQml(const QVariantMap &dados);
    [[nodiscard]] Q_INVOKABLE bool definirIdiomaGlobalQml(const QString &codigo);
    Q_INVOKABLE QString moedaQml();
    Q_INVOKABLE QString moedaSufQml();
    Q_INVOKABLE double taxaIvaPorCodigoQml(const QString &codigo);
    Q_INVOKABLE QVariantList categoriasIvaQml();
    Q_INVOKABLE bool ivaCodigoExigeMotivoQml(const QString &ivaCodigo);
    Q_INVOKABLE QString marcaQml();

    // ---- operator login and PIN rules (operadores/DatabaseManagerOperadores.cpp) ----
    // origem: the address of a station asking over the network; its refusals
    // go to the audit trail grouped by minute (auditoriaGravarRecusa). A PIN
    // that two active point-of-sale users hold logs nobody in (ultimoErro
    // "erro.pin_ambiguo"), whichever operator was chosen. so, when given:
    // only these operators may be logged in.
    bool autenticar(const QString &pin, int &id, QString &nome, const QString &origem = QString(),
                    const QList<int> *so = nullptr);
    bool autenticarOperador(int operadorId, const QString &pin, int &id, QString &nome,
                            const QString &origem = QString());
    // Whether the active user holds pin in this database (blanks around it
    // ignored); writes nothing.
    bool pinConfere(int operadorId, const QString &pin);
    // ok false (ultimoErro) when the list could not be read.
    QList<OperadorLogin> operadoresLogin(bool *ok = nullptr);
    [[nodiscard]] bool pinAlterarPendente(int operadorId);
    [[nodiscard]]
    bool alterarPinProprio(int operadorId, const QString &pinAtual, const QString &pinNovo, QString &erro);
    bool segurancaReforcada();
    void marcarTodosPinAlterar();
    Q_INVOKABLE QString loginModoQml();
    Q_INVOKABLE QVariantMap autenticarQml(const QString &pin);
    Q_INVOKABLE QVariantMap autenticarOperadorQml(int operadorId, const QString &pin);
    Q_INVOKABLE QVariantList listarOperadoresLoginQml();
    [[nodiscard]]
    Q_INVOKABLE QVariantMap alterarPinProprioQml(int operadorId, const QString &pinAtual, const QString &pinNovo);
    Q_INVOKABLE QVariantMap validarPinQml(const QString &pin);

    // ---- user management (operadores/DatabaseManagerUtilizadores.cpp) ----
    // The station's own users (never forwarded); writes refused on a terminal.
    // All users by name, without PINs.
    QList<UtilizadorGestao> listarUtilizadores();
    // editorId must be allowed to manage users; only a super user touches
    // super users; a non-super editor gives no role granting a group he lacks;
    // the last active super user stays active and super; a PIN is 1 to 6
    // ASCII digits.
    [[nodiscard]] bool gestaoSalvarUtilizador(UtilizadorGestao &u, int editorId, QString &erro);
    // Refused for the editor himself, for an operator with an open cash
    // session and for the last active super user.
    [[nodiscard]] bool gestaoEliminarUtilizador(int id, int editorId, QString &erro);
    Q_INVOKABLE QVariantList listarUtilizadoresQml();
    [[nodiscard]] Q_INVOKABLE QVariantMap gestaoSalvarUtilizadorQml(int id, const QString &nome, const QString &email,
                                                      const QString &pinCode, const QString &idioma, bool ativo,
                                                      bool usaPos, bool gestorPos, bool superUser,
                                                      const QString &papel, const QVariant &zonasAcesso = QVariant(),
                                                      int editorId = 0);
    [[nodiscard]] Q_INVOKABLE QVariantMap gestaoEliminarUtilizadorQml(int id, int editorId = 0);

    // ---- fingerprint login (operadores/DatabaseManagerBiometria.cpp) ----
    // origem as for autenticar.
    bool autenticarBiometria(int operadorId, int &id, QString &nome, const QString &origem = QString());

    // ---- permissions and super users (operadores/DatabaseManagerPermissoes.cpp) ----
    Q_INVOKABLE bool operadorEhSuperUser(int operadorId);
    Q_INVOKABLE bool operadorPodeGerirUtilizadores(int operadorId);
    Q_INVOKABLE bool operadorPodePermissao(int operadorId, const QString &chave);

    // ---- ids and lines from outside (db/DatabaseManagerValidacao.cpp; bounds in db/ValidacaoNumeros.h) ----
    // Empty when the id names an active user, else the refusal naming the
    // field (operadorRecusado follows for an inactive or deleted user); a
    // check that cannot run refuses with the database's text.
    QString verificarOperador(int operadorId);
    QString verificarMesa(int mesaId);
    // A station within 1..kPostoMaximo that this shop knows: station 1 (the
    // shop's drawer), this station, or one that stored its settings here.
    QString verificarPosto(int posto);
    // The lines of a document under this shop's fiscal module (validarLinhas);
    // zeroPermitido: a line of quantity 0 passes (the writer leaves it out).
    QString verificarLinhas(const QList<ItemComanda> &itens, bool zeroPermitido = false);

    // ---- audit trail (auditoria/DatabaseManagerAuditoria.cpp) ----
    Q_INVOKABLE void auditoriaGravarQml(const QString &tipo, int operadorId, const QString &entidade,
                                        int entidadeId, const QString &valorAnterior,
                                        const QString &valorNovo, const QString &detalhe = QString());
    // A refusal from outside (a wrong PIN from a station address): the first
    // one from origem at a target (entidade, entidadeId) in a minute writes a
    // row, the others of that minute only raise the count that row carries,
    // so refusals cannot flush the trail.
    void auditoriaGravarRecusa(const QString &origem, const QString &tipo, int operadorId,
                               const QString &entidade, int entidadeId, const QString &detalhe);
    // An accepted login ("login_sucesso"), grouped the same way by operator
    // and origin (empty: this station); detalhe as the row's own while it
    // counts one login.
    void auditoriaGravarLogin(const QString &origem, int operadorId, const QString &detalhe = QString());

    // ---- document series and ATCUD (fiscal/DatabaseManagerSeries.cpp) ----
    int revisaoSerie();
    // The series of the year of dia (invalid: today by the clock).
    QString prefixoSerie(int posto, const QDate &dia = QDate());
    QString nomeSerie(int revisao, int posto, const QDate &dia = QDate());
    QString serieAtual(int posto);
    Q_INVOKABLE QString serieLetraAtual();
    QList<int> letrasSerieUsadas();
    [[nodiscard]] bool iniciarNovaSerie(int letraPedida, int &revisao, QString &erro);
    void garantirTabelaSeriesAt();
    void garantirLinhasSeriesAt();
    bool serieAtiva(int tipo_doc, const QString &doc_serie, int posto);
    bool verificarSerieAt(int tipo_doc, const QString &doc_type, const QString &serie, int posto, QString &erro);
    QString codigoValidacaoSerie(int tipo_doc, const QString &doc_type, const QString &serie, int posto);
    bool existeCodigoValidacao();
    QStringList seriesEmFalta();
    Q_INVOKABLE QVariantMap estadoSerieQml();
    QVariantMap maximosNumeracao(const QString &tabela, const QString &doc_serie);
    Q_INVOKABLE QVariantMap numeracaoLocalInfo(int posto = 1);
    QList<SerieAt> listarSeriesAt();
    Q_INVOKABLE QVariantList listarSeriesAtQml();
    [[nodiscard]] bool guardarSerieAt(int id, const QString &codValidacao, bool ativa, QString &erro);
    [[nodiscard]] Q_INVOKABLE QVariantMap guardarSerieAtQml(int id, const QString &codValidacao, bool ativa);

    // ---- demo store and Tax Authority credentials (fiscal/DatabaseManagerDemo.cpp) ----
    bool modoDemo();
    Q_INVOKABLE QVariantMap modoDemoInfoQml();
    [[nodiscard]] Q_INVOKABLE QVariantMap definirModoDemoLocalQml(int operadorId, bool ativo);
    Q_INVOKABLE bool atCredenciaisLocais();
    Q_INVOKABLE bool atCredenciaisConfiguradas();
    Q_INVOKABLE QString atUtilizadorConfigurado();
    // The password in clear: for the credential fillers only, never by name.
    QString atPasswordEfetiva();
    Q_INVOKABLE QString atAmbiente();
    [[nodiscard]]
    Q_INVOKABLE QString atGravarCredenciaisLocais(const QString &utilizador, const QString &password,
                                                  const QString &ambiente);
    [[nodiscard]] Q_INVOKABLE bool atLimparCredenciaisLocais();
    // The installation key (Base64 of 32 bytes) from its owner-only file in the
    // data folder; with criar a missing or unreadable key is made. Empty on failure.
    QString chaveInstalacaoAt(bool criar, QString *erro = nullptr);

    // ---- Tax Authority client certificate (at/DatabaseManagerCertificadoAt.cpp) ----
    // The container password in clear (for the credential fillers only): the
    // stored value deciphered with the installation key, or the stored value
    // itself when it was kept in clear by an earlier version.
    QString atCertPfxPassEfetiva();
    // Stores container path, its password (enciphered) and public-key path in
    // one transaction; false with erro when nothing was stored.
    [[nodiscard]]
    bool atGravarCertificado(const QString &pfxPath, const QString &pfxPass, const QString &pubKeyPath,
                             QString &erro);
    // Fills container, its password, public key and environment, then the
    // defaults; false when container or public key is still missing.
    bool atPreencherCredenciaisCertificado(CredenciaisAT &cred);

    // ---- plain-text tickets on the default printer (fiscal/DatabaseManagerTextoTalao.cpp) ----
    Q_INVOKABLE QString fmtMoedaQml(double v);
    QString destinoImpressoraPorDefeito();
    Q_INVOKABLE QVariantMap imprimirTextoPorDefeitoQml(const QString &texto, const QString &qr = QString());

    // ---- customers (clientes/DatabaseManagerClientes.cpp) ----
    // ok / lido (when given) false when the customers could not be read
    // (ultimoErro): not the same as no match, or no such customer (out then
    // untouched), or a balance of 0, which is then the value returned.
    QList<Cliente> clientesListar(const QString &filtro, bool *ok = nullptr);
    bool clienteObter(const QString &contribuinte, Cliente &out, bool *lido = nullptr);
    // The credit limit as operadorId may set it (LimiteCreditoCliente.h), a
    // change of it audited; the write and its audit row in one transaction.
    [[nodiscard]] bool clienteGravar(const Cliente &c, QString &erro, int operadorId = 0);
    double clienteSaldo(const QString &contribuinte, bool *ok);
    Q_INVOKABLE double clienteSaldoQml(const QString &contribuinte);
    // Empty for no such operator; lido (when given) false when the name could
    // not be read (ultimoErro).
    QString nomeOperador(int operadorId, bool *lido);
    Q_INVOKABLE QString nomeOperadorQml(int operadorId);
    Q_INVOKABLE QVariantList clientesListarQml(const QString &filtro = QString());
    Q_INVOKABLE QVariantMap clienteObterQml(const QString &contribuinte);
    [[nodiscard]] Q_INVOKABLE QVariantMap clienteGravarQml(const QVariantMap &dados, bool novo);

    // ---- customer receipts (clientes/DatabaseManagerRecibosClientes.cpp) ----
    // Open credit invoices of a tax number, oldest first; ok (when given)
    // false when they could not be read (ultimoErro), not "none open".
    QList<FaturaPendente> faturasPendentes(const QString &contribuinte, bool *ok = nullptr);
    Q_INVOKABLE QVariantList faturasPendentesQml(const QString &contribuinte);
    // A receipt (RG) over the allocations, whole or nothing.
    [[nodiscard]]
    ResultadoRecibo registarRecibo(const QString &contribuinte, const QList<AlocacaoRecibo> &alocacoes,
                                   const QString &metodo, double recebido, int operador_id,
                                   const QString &pedido_uid = QString());
    [[nodiscard]]
    Q_INVOKABLE QVariantMap registarReciboQml(const QString &contribuinte, const QVariantList &alocacoes,
                                              const QString &metodo, double recebido, int operador_id,
                                              const QString &operador_nome);
    // The receipt's 40-column slip and its fiscal QR text (clientes/DatabaseManagerTalaoRecibo.cpp).
    QString textoTalaoRecibo(const ResultadoRecibo &r, const QString &operador) const;
    QString textoQrRecibo(const ResultadoRecibo &r) const;

    // ---- transport-document store and network warehouses (guias/DatabaseManagerGuias.cpp) ----
    bool carregarGuia(qint64 id, Guia &guia);
    // Newest first, at most 500; erro receives the failure of the read.
    QList<Guia> listarGuias(const QDate &de, const QDate &ate, QString *erro = nullptr);
    // Number of lines of each listed document, from one grouped query.
    QHash<qint64, int> contarLinhasGuias(const QList<Guia> &guias);
    // The article picker's catalogue: the articles neither deleted nor
    // deactivated, in gestaoArtigos's order (family name, designation), with
    // only id, codigo, designacao, baixa_stock, stock and unidade read.
    QList<ArtigoGestao> artigosParaPesquisa();
    QList<ArmazemRede> armazensRede();

    // ---- van-sales state and sale rules (guias/DatabaseManagerAutovenda.cpp) ----
    int armazemPrincipalId();
    bool autovendaAtiva();
    QString autovendaMatricula();
    int armazemIdDaMatricula(const QString &matricula = QString());
    int armazemStockVenda();
    bool autovendaGtGlobal(AutovendaGtGlobal &gt);
    QHash<QString, double> autovendaQuantidadesVendidas(const QString &ref);
    QString autovendaVerificarVenda(const QList<ItemComanda> &itens);
    Q_INVOKABLE QVariantMap autovendaEstadoQml();
    Q_INVOKABLE QString autovendaGtGlobalTextoQml();

    // ---- issuing a transport document (guias/DatabaseManagerGuiasEmissao.cpp) ----
    // Issues a GT or GA (with pedido.global the GT that loads the van). Only on
    // the serving or a standalone station; the operator needs "misc_guias".
    // Refusals come first and write nothing but the series row; a Portuguese
    // series without a valid code is registered with the Tax Authority before
    // the clock is read. Number, ATCUD, chained signature, the document, its
    // lines and the stock transfer are one transaction, or nothing. Then the
    // audit row and, in the Portuguese module outside demo mode with
    // credentials, the communication (its outcome in at*, never in ok).
    // Blocks while the Tax Authority answers; no transaction is open then.
    [[nodiscard]] ResultadoEmissaoGuia emitirGuia(const NovaGuia &pedido, int operador_id);
    // The refusal emitirGuia would give before it registers a series or
    // writes anything (terminal, permission, recipient, places, start, lines,
    // stock); empty when it may be issued. Writes nothing.
    QString verificarGuia(const NovaGuia &pedido, int operador_id);

    // ---- transport-document communication (guias/DatabaseManagerGuiasAt.cpp) ----
    // The transport-document service's credentials from the settings (the
    // stored passwords through their readers); false with a translated reason.
    bool credenciaisAtGuias(CredenciaisAT &cred, QString &erro);
    // Whether credenciaisAtGuias would succeed (whether issuing communicates).
    bool comunicacaoAtGuiasConfigurada();
    // Sends the stored document (estado exactly "A": its cancellation, else
    // "N") and stores the answer on its row. True when accepted. mensagem: the
    // answer's text ("[0] OK") or the failure; the reason when nothing was sent.
    [[nodiscard]] bool comunicarGuiaAt(qint64 id, const QString &estado, QString &mensagem);

    // ---- cancelling a transport document (guias/DatabaseManagerGuiasAnular.cpp) ----
    // Cancels with the reason and puts back the stock the issue moved; a
    // document the Tax Authority accepted is first reported, and only while
    // its transport has not started. Refused on a terminal; false with the
    // text when nothing was cancelled.
    [[nodiscard]] bool anularGuia(qint64 id, const QString &motivo, int operador_id, QString &erro);

    // ---- transport-document texts (guias/DatabaseManagerGuiasTextos.cpp) ----
    // {"ok", "ref", "textos" (original, duplicate, triplicate), "qr"} or {"ok": false, "erro"}.
    Q_INVOKABLE QVariantMap guiaTextosQml(qlonglong id);
    // The receipt-format field map of the document, or {"ok": false, "erro"}.
    Q_INVOKABLE QVariantMap guiaReciboQml(qlonglong id);

    // ---- van stock, global transport document and day close (guias/DatabaseManagerAutovendaDia.cpp) ----
    // {"ok", "ref", "refTexto", "linhas"}: per article loaded, sold and available
    // under the global document in force.
    Q_INVOKABLE QVariantMap autovendaStockQml();
    // This shop's warehouses that can load the van: [{"id", "nome", "principal"}].
    Q_INVOKABLE QVariantList autovendaArmazensCargaQml();
    // Issues the day's global GT into the van (linhas: [{"artigo_id", "quantidade"}]);
    // emitirGuia's outcome as a map, with "textos" and "qr" on success.
    [[nodiscard]] Q_INVOKABLE QVariantMap autovendaEmitirGuiaGlobalQml(const QVariantList &linhas, int cargaArmazemId,
                                                         int operador_id);
    // Closes the van's day (linhas: [{"artigo_id", "quantidade", "destino"}],
    // "desperdicio" for waste): the waste record, the returns to the load
    // warehouse and the closing row in one transaction, or nothing.
    // {"ok", "ref", "retornados", "desperdicio", "quebraNumero", "texto",
    // "textoQuebra"} or {"ok": false, "erro"}.
    [[nodiscard]] Q_INVOKABLE QVariantMap autovendaFecharDiaQml(const QVariantList &linhas, int operador_id,
                                                                const QString &operador_nome);

    // ---- stock movements (stock/DatabaseManagerStock.cpp) ----
    // The one primitive that changes stock: adds the signed quantity (kept to
    // 3 decimals) to artigos.stock and, when armazemId > 0, to stock_armazem,
    // and writes one stock_movimentos row. Returns an empty text when done or
    // when artigoId < 1 (nothing to do); otherwise an error text, and then
    // nothing of the movement is written.
    // Transaction contract: the three writes run under a savepoint of their own.
    // Inside a caller's transaction the savepoint is only released or rolled
    // back to, never the caller's work: a failure undoes this movement alone and
    // is returned, and the caller decides (roll its document back or carry on).
    // Outside a transaction the movement commits by itself.
    // custoUnit and custoMedioDepois fill the cost columns of the movement row
    // (a purchase entry); left invalid they are stored as NULL.
    [[nodiscard]]
    QString movimentarStock(int artigoId, int armazemId, double qtd, const QString &tipo, qint64 docId,
                            const QString &docType, const QString &docSerie, int numero, int numOperador,
                            const QString &obs, const QVariant &custoUnit = QVariant(),
                            const QVariant &custoMedioDepois = QVariant());
    // COALESCE(custo_medio,0) of the article; 0 when missing or on failure.
    double custoMedioArtigo(int artigoId);

    // ---- sale and waste stock decrement (stock/DatabaseManagerStockBaixa.cpp) ----
    // Fills componentes with the recipe version in force today and returns its
    // yield (1 without a version, or when the stored yield is not above 0).
    double fichaTecnicaAtual(int artigoId, QList<FichaComponente> &componentes);
    // Takes the lines out of armazemStockVenda(), expanding recipes. Returns one
    // text per movement that failed (each failed movement is fully undone, see
    // movimentarStock); never stops at a failing line. With custos, it holds one
    // unit cost per line afterwards (0 for lines passed over).
    [[nodiscard]]
    QStringList baixarStockVenda(const QList<ItemComanda> &itens, qint64 docId, const QString &docType,
                                 const QString &docSerie, int numero, int numOperador, const QString &tipo,
                                 const QString &obs, QList<double> *custos = nullptr);

    // ---- stock queries (stock/DatabaseManagerStockConsultas.cpp) ----
    Q_INVOKABLE QVariantList stockArmazensQml();
    Q_INVOKABLE QVariantList stockArmazensQml(bool todos);
    Q_INVOKABLE QVariantList stockArtigosQml(const QString &termo);
    Q_INVOKABLE QVariantMap stockArtigoPorCodigoQml(const QString &codigo);
    Q_INVOKABLE double stockTeoricoQml(int armazem_id, int artigo_id);
    Q_INVOKABLE bool stockPodeVerTeoricoQml(int operador_id);

    // ---- suppliers, purchases, supplier accounts and settlements, warehouse
    //      documents and stock counts (stock/DatabaseManager{Fornecedores,Compras,
    //      ContasFornecedor,Liquidacoes,MovArmazem,Inventarios}.cpp) ----
    // Writers answer {"ok", "erro"}; on a terminal they refuse and write nothing.
    Q_INVOKABLE QVariantList fornecedoresQml(const QString &termo);
    Q_INVOKABLE QVariantList fornecedoresQml(const QString &termo, bool incluirInativos);
    // The list readers of the purchasing screen; ok tells a failed read from an empty list.
    QVariantList fornecedoresListar(const QString &termo, bool incluirInativos, bool *ok);
    QVariantList comprasListar(int dias, bool *ok);
    QVariantList fornecedoresContaCorrente(const QString &termo, bool *ok);
    QVariantList movArmazemListar(int dias, bool *ok);
    QVariantList inventariosListar(bool *ok);
    // One supplier as fornecedoresQml lists it; empty when not found or unreadable.
    QVariantMap fornecedorFicha(int id);
    [[nodiscard]] Q_INVOKABLE QVariantMap fornecedorGravarQml(const QVariantMap &dados);
    // Applies the pulled suppliers inside the caller's transaction.
    void syncAplicarFornecedores(const QJsonArray &fornecedores, bool completo);
    // A purchase, its lines, stock entries, costs and cash exit: all or nothing.
    [[nodiscard]] Q_INVOKABLE QVariantMap compraGravarQml(const QVariantMap &dados, int operador_id);
    Q_INVOKABLE QVariantMap compraSdrQml(const QVariantList &linhas);
    Q_INVOKABLE QVariantMap compraPagamentoInfoQml(const QString &fornecedorUid);
    bool comprasPagCaixaPermitido();
    Q_INVOKABLE QVariantList comprasListarQml();
    Q_INVOKABLE QVariantList comprasListarQml(int dias);
    Q_INVOKABLE QVariantMap compraDetalheQml(qlonglong id);
    Q_INVOKABLE QVariantList fornecedoresContaCorrenteQml();
    Q_INVOKABLE QVariantList fornecedoresContaCorrenteQml(const QString &termo);
    Q_INVOKABLE QVariantList fornecedorComprasAbertoQml(const QString &fornecedorUid);
    // The same; a failed read leaves the database's text in erro (empty otherwise).
    QVariantList fornecedorComprasAberto(const QString &fornecedorUid, QString *erro);
    [[nodiscard]] Q_INVOKABLE QVariantMap liquidacaoGravarQml(const QVariantMap &dados, int operador_id);
    Q_INVOKABLE QVariantList liquidacoesListarQml();
    Q_INVOKABLE QVariantList liquidacoesListarQml(int dias);
    Q_INVOKABLE QString liquidacaoTextoQml(qlonglong id);
    [[nodiscard]] Q_INVOKABLE QVariantMap movArmazemGravarQml(const QVariantMap &dados, int operador_id);
    Q_INVOKABLE QVariantList movArmazemListarQml();
    Q_INVOKABLE QVariantList movArmazemListarQml(int dias);
    Q_INVOKABLE QVariantMap movArmazemDetalheQml(qlonglong id);
    Q_INVOKABLE QVariantList inventariosListarQml();
    Q_INVOKABLE QVariantMap inventarioNovoQml(int armazem_id, int operador_id);
    Q_INVOKABLE QVariantMap inventarioDetalheQml(qlonglong id, int operador_id);
    // The count page's reads (DatabaseManagerInventarioPaginas.cpp): the header
    // with its number of lines; up to n lines after the key (contado_em, id) of
    // the last one read, newest first (empty key: from the newest); one
    // article's line. A failed read answers "ok" false with "erro" (a list
    // leaves erro set).
    QVariantMap inventarioCabecalho(qlonglong id, int operador_id);
    QVariantList inventarioLinhasPagina(qlonglong id, bool verTeorico, const QString &depoisContadoEm, qlonglong depoisId,
                                        int n, QString *erro);
    QVariantMap inventarioLinhaArtigo(qlonglong id, int artigo_id, bool verTeorico);
    Q_INVOKABLE QVariantMap inventarioContarQml(qlonglong id, int artigo_id, double qtd, bool somar);
    [[nodiscard]] Q_INVOKABLE bool inventarioRemoverLinhaQml(qlonglong id, int artigo_id);
    [[nodiscard]] Q_INVOKABLE QVariantMap inventarioFecharQml(qlonglong id, int operador_id);
    // The same with its write run by correr (empty: here); Cancel on progresso
    // answers "ok" false with "cancelado" true and writes nothing.
    [[nodiscard]] QVariantMap inventarioFechar(qlonglong id, int operador_id, const CorrerEscrita &correr,
                                               Progresso *progresso);
    [[nodiscard]] Q_INVOKABLE QVariantMap inventarioAnularQml(qlonglong id, int operador_id);
    // Counts of a file (one code and quantity a line) into an open count, in
    // one transaction: a refused line or article records nothing.
    [[nodiscard]] Q_INVOKABLE QVariantMap inventarioImportarQml(qlonglong id, const QString &caminhoOuUrl, bool somar);
    // The same with the file's reading, look-up and write run by correr
    // (empty: the file read on a worker, the rest here).
    [[nodiscard]] QVariantMap inventarioImportar(qlonglong id, const QString &caminhoOuUrl, bool somar,
                                                 const CorrerEscrita &correr, Progresso *progresso);

    // ---- sale document values (fiscal/DatabaseManagerValoresVenda.cpp) ----
    Q_INVOKABLE double limiteFaturaSimplificadaQml();
    Q_INVOKABLE QVariantList presetsNumerarioQml();
    void garantirColunasDesconto();

    // ---- credit notes (fiscal/DatabaseManagerNotaCredito.cpp) ----
    Q_INVOKABLE QVariantList motivosNotaCreditoQml();
    // Empty when a credit note may be issued for the document, else the reason.
    Q_INVOKABLE QString verificarNotaCreditoQml(int doc_id);
    // Credits a whole FS, FR or FT; written in one transaction or not at all.
    [[nodiscard]]
    ResultadoNotaCredito emitirNotaCredito(int doc_id, const QString &motivo, const QString &detalhe,
                                           int operador_id, const QString &pedido_uid = QString());
    [[nodiscard]]
    Q_INVOKABLE QVariantMap emitirNotaCreditoQml(int doc_id, const QString &motivo, const QString &detalhe,
                                                 int operador_id);

    // ---- waste records (fiscal/DatabaseManagerQuebras.cpp) ----
    Q_INVOKABLE QVariantList motivosQuebraQml();
    // Writes the record at cost, takes the goods out of stock and closes the
    // open account conta (id > 0); one transaction or nothing. Checks the
    // operator's "venda_desperdicio" permission. The account must still be
    // open and, with a version >= 0, still hold the lines read with that
    // version; otherwise refused with conta_alterada.
    [[nodiscard]]
    ResultadoQuebra registarQuebra(const QList<ItemComanda> &itens, const QString &motivo, const QString &obs,
                                   int operador_id, const ContaLida &conta, const QString &mesa_nome,
                                   const QString &pedido_uid = QString());
    QString textoTalaoQuebra(const ResultadoQuebra &r, const QString &operador_nome, const QString &mesa_nome);
    [[nodiscard]]
    Q_INVOKABLE QVariantMap registarQuebraQml(const QVariantList &itens, const QString &motivo, int operador_id,
                                              int conta_id, const QString &mesa_nome, const QString &operador_nome);

    // ---- sale registration (fiscal/DatabaseManagerVenda.cpp) ----
    // Registers an FS, FR or FT: refusals before anything is written; the
    // document, its lines, payments, stock, consolidated consultations and the
    // closing of the open account in one transaction, or nothing at all. The
    // account conta (id > 0) must still be open and, with a version >= 0,
    // still hold the lines read with that version; otherwise the sale is
    // refused with conta_alterada (paid or changed at another station).
    [[nodiscard]]
    ResultadoVenda registarVendaReal(const ContaLida &conta, const QList<ItemComanda> &itens,
                                     const QList<Parcela> &pagamentos, int operador_id,
                                     const QList<int> &consulta_ids, const Adquirente &adquirente,
                                     const QString &docTypeForcado, const QString &pedido_uid = QString());
    [[nodiscard]]
    Q_INVOKABLE QVariantMap registarVendaRealQml(int conta_id, const QVariantList &itens,
                                                 const QVariantList &pagamentos, int operador_id,
                                                 const QVariantList &consulta_ids = QVariantList(),
                                                 const QString &nome_cf = QString(),
                                                 const QString &contribuinte = QString(),
                                                 const QString &morada = QString(),
                                                 const QString &cod_postal = QString(),
                                                 const QString &localidade = QString(),
                                                 const QString &docTypeForcado = QString());

    // ---- table consultations (fiscal/DatabaseManagerConsultas.cpp) ----
    [[nodiscard]]
    ResultadoVenda registarConsulta(const QList<ItemComanda> &itens, int mesa_id, const QString &mesa_nome,
                                    int operador_id, int conta_aberta_id, const QString &pedido_uid = QString());
    [[nodiscard]]
    Q_INVOKABLE QVariantMap registarConsultaQml(int mesa_id, const QString &mesa_nome, int operador_id,
                                                const QVariantList &itens, int conta_aberta_id = 0);

    // ---- issuing documents (fiscal/EmissorDocumento.cpp, fiscal/ModuloFiscal.cpp) ----
    // A statement prepared once on this connection and kept between documents
    // (dropped when the connection closes); nullptr and erro when it cannot be
    // prepared. Bind all values before each exec; finish() a read when done.
    QSqlQuery *consultaPreparada(const QString &sql, QString &erro);
    void largarConsultasPreparadas();
    // The fiscal module in force: "fiscal_modulo" normalised (moduloFiscalNormalizado);
    // an unknown stored code counts as "PT", so documents stay signed.
    QString moduloFiscal();
    // Empty when documents may be issued under the company data, else the
    // refusal: in the Portuguese module outside demo mode the company tax
    // number must not be the seeded placeholder and must pass the check digit.
    QString verificarEmpresaEmissao();

    // ---- second copies (fiscal/DatabaseManagerSegundaVia.cpp) ----
    // Reloads a stored document for printing; unless primeiraImpressao, counts
    // the copy on the document (a copy that cannot be counted is refused).
    // nome and operador: the table and operator the row and its links store,
    // empty when they store none.
    [[nodiscard]]
    ResultadoVenda prepararReimpressao(int doc_id, QList<ItemComanda> &itens, QString &nome, QString &erro,
                                       bool primeiraImpressao = false, QString *operador = nullptr);
    Q_INVOKABLE QVariantMap prepararReimpressaoQml(int doc_id, bool primeiraImpressao = false);

    // ---- receipt data (fiscal/DatabaseManagerRecibo.cpp) ----
    Q_INVOKABLE QVariantMap prepararReciboQml(const QString &mesa_nome, const QString &operador_nome,
                                              const QVariantList &itens, const QVariantList &pagamentos,
                                              const QVariantMap &venda);
    // Stored date ("yyyy-MM-dd") and time ("HH:mm:ss") of a document: those it
    // carries, else those of its row in docs (consultas for a CM) by id, type,
    // series and number. False, with both left empty, when neither has a date.
    bool dataHoraDocumento(const ResultadoVenda &venda, QString &dDoc, QString &hDoc);

    // ---- VAT exemption reasons (fiscal/DatabaseManagerIsencoes.cpp) ----
    QList<MotivoIsencao> motivosIsencao();
    Q_INVOKABLE QVariantList motivosIsencaoQml();
    bool isencaoLinhaVenda(const ItemComanda &item, QString &codigo, QString &mencao);
    QStringList mencoesIsencaoDocumento(const QList<ItemComanda> &itens, qint64 docId);

    // ---- packaging-deposit rules (fiscal/DatabaseManagerDepositos.cpp) ----
    double precoDepositoSdr();
    double totaisSdr(const QList<ItemComanda> &itens, int mesa_id, bool takeawayBalcao);
    QList<ItemComanda> aplicarSdrItens(const QList<ItemComanda> &itens, int mesa_id, bool takeawayBalcao);
    Q_INVOKABLE QVariantList aplicarRegrasVendaQml(const QVariantList &itens, int mesa_id, bool takeawayBalcao);
    Q_INVOKABLE QVariantMap sdrResumoQml(const QVariantList &itens, int mesa_id, bool takeawayBalcao);

    // ---- first-run wizard (app/DatabaseManagerAssistente.cpp) ----
    // Stores language, fiscal module, store data, administrator, zones and
    // tables and "setup_concluido" in one transaction; nothing on failure.
    [[nodiscard]] bool aplicarAssistenteInicial(const DadosAssistente &dados, QString &erro, PassoAssistente &passo);

    // ---- cash sessions (caixa/DatabaseManagerCaixa.cpp) ----
    // A failed read of the open session gives the closed record, with ok (when
    // given) false and ultimoErro set, and caixaSessaoAtual -1: a screen tells
    // it from a closed drawer; a writer that only needs "open" takes it as closed.
    EstadoCaixa caixaEstado(int posto = 1, bool *ok = nullptr);
    int caixaSessaoAtual(int posto = 1);
    double caixaSaldoEsperado(int sessaoId, int posto, const QString &dataAbertura, double saldoInicial);
    // Station whose documents and receipts a drawer takes in: the shop's drawer
    // (station 1) holds the sales of this serving station, numbered under postoAtual().
    int postoDocumentosCaixa(int posto);
    [[nodiscard]] bool caixaAbrir(int operador_id, double fundo, QString &erro, int posto = 1);
    [[nodiscard]]
    bool caixaFechar(int operador_id, double saldoContado, bool comContagem, double &esperado, double &diferenca,
                     QString &erro, int posto = 1);
    [[nodiscard]]
    bool caixaMovimento(int operador_id, const QString &tipo, double valor, const QString &motivo, QString &erro,
                        int posto = 1);
    Q_INVOKABLE bool caixaAbertaQml(int posto = 1);
    Q_INVOKABLE QVariantMap caixaEstadoQml(int posto = 1);
    [[nodiscard]] Q_INVOKABLE QVariantMap caixaAbrirQml(int operador_id, double fundo, int posto = 1);
    [[nodiscard]]
    Q_INVOKABLE QVariantMap caixaFecharQml(int operador_id, double saldoContado, bool comContagem, int posto = 1);
    [[nodiscard]]
    Q_INVOKABLE QVariantMap caixaMovimentoQml(int operador_id, const QString &tipo, double valor,
                                              const QString &motivo, int posto = 1);

    // ---- cash close summary and slip data (caixa/DatabaseManagerCaixaResumo.cpp) ----
    // lido (when given) false when the session, its documents or its
    // cancellation lists could not be read (ultimoErro; the summary then
    // empty): not the same as no such session, or no sales.
    bool caixaPeriodoSessao(int sessaoId, QString &abertura, QString &fecho, bool *lido = nullptr);
    ResumoFechoCaixa resumoFechoCaixa(int sessaoId, int posto = 1, bool *lido = nullptr);
    void aplicarOpcoesTalaoFecho(ResumoFechoCaixa &r);
    Q_INVOKABLE QVariantMap prepararCaixaReciboAberturaQml(int sessaoId, const QString &operadorNome, double fundo);
    Q_INVOKABLE QVariantMap prepararCaixaReciboMovimentoQml(int sessaoId, const QString &tipo,
                                                            const QString &operadorNome, double valor,
                                                            const QString &motivo, double saldoApos);
    Q_INVOKABLE QVariantMap prepararCaixaReciboFechoQml(int sessaoId, const QString &abertaPor,
                                                        const QString &fechadaPor, double saldoEsperado,
                                                        bool comContagem, double saldoContado, double diferenca,
                                                        int posto = 1);

    // ---- sales reports (caixa/DatabaseManagerRelatorios.cpp) ----
    // "ok" tells a report from a failed read ("erro"); a failed exchange on a
    // terminal gives an empty map.
    Q_INVOKABLE QVariantMap relatorioVendasQml(const QString &de, const QString &ate, int posto = 1);
    Q_INVOKABLE QVariantList relatorioVendasDiarioQml(const QString &de, const QString &ate, int posto = 1);
    // *ok false (ultimoErro) when the days could not be read.
    QVariantList relatorioVendasDiario(const QString &de, const QString &ate, int posto, bool *ok);

    // ---- sections and printers (devices/DatabaseManagerImpressoras.cpp) ----
    QList<SeccaoInfo> listarSeccoesInfo();
    [[nodiscard]]
    bool gestaoSalvarSeccao(int id, const QString &nome, int impressora_id, int ordem, bool ativo,
                            const QString &modoEnvio, QString *erro);
    // Refused when no row has the id ("erro.eliminado_entretanto"), as the printer's and the scale's.
    Feito gestaoEliminarSeccao(int id);
    QList<ImpressoraInfo> listarImpressorasInfo();
    [[nodiscard]]
    bool gestaoSalvarImpressora(int id, const QString &nome, const QString &tipo, const QString &destino, int ordem,
                                bool ativo, bool porDefeito, QString *erro);
    Feito gestaoEliminarImpressora(int id);
    Q_INVOKABLE QVariantList listarSeccoesInfoQml();
    [[nodiscard]]
    Q_INVOKABLE QVariantMap gestaoSalvarSeccaoQml(int id, const QString &nome, int impressora_id, int ordem, bool ativo,
                                                  const QString &modoEnvio = QStringLiteral("impressora"));
    [[nodiscard]] Q_INVOKABLE bool gestaoEliminarSeccaoQml(int id);
    Q_INVOKABLE QVariantList listarImpressorasInfoQml();
    [[nodiscard]]
    Q_INVOKABLE QVariantMap gestaoSalvarImpressoraQml(int id, const QString &nome, const QString &tipo,
                                                      const QString &destino, int ordem, bool ativo, bool porDefeito);
    [[nodiscard]] Q_INVOKABLE bool gestaoEliminarImpressoraQml(int id);
    Q_INVOKABLE QVariantMap testarImpressoraQml(const QString &destino);
    // A plain ticket of texto on destino.
    Q_INVOKABLE QVariantMap imprimirTextoQml(const QString &destino, const QString &texto);

    // ---- scales (devices/DatabaseManagerBalancas.cpp) ----
    QList<BalancaInfo> listarBalancasInfo();
    [[nodiscard]]
    bool gestaoSalvarBalanca(int id, const QString &nome, const QString &tipo, const QString &destino,
                             const QString &protocolo, const QString &modelo, int ordem, bool ativo, QString &erro);
    Feito gestaoEliminarBalanca(int id);
    Q_INVOKABLE QVariantList listarBalancasInfoQml();
    [[nodiscard]]
    Q_INVOKABLE QVariantMap gestaoSalvarBalancaQml(int id, const QString &nome, const QString &tipo,
                                                   const QString &destino, const QString &protocolo,
                                                   const QString &modelo, int ordem, bool ativo);
    [[nodiscard]] Q_INVOKABLE bool gestaoEliminarBalancaQml(int id);
    Q_INVOKABLE QVariantMap lerPesoBalancaQml(const QString &destino, const QString &protocolo);

    // ---- Tax Authority exports: SAF-T file and audit report (export/DatabaseManagerSaft*.cpp,
    //      export/DatabaseManagerAuditoriaAt.cpp) ----
    Q_INVOKABLE bool modoTerminalQml();
    // Refusal text for a period (terminal, closed database, bad period), empty when allowed.
    QString saftRecusa(const QDate &de, const QDate &ate);
    // The SAF-T (PT) file of a period, whole in xml.
    [[nodiscard]] SaftResultado saftGerar(const QDate &de, const QDate &ate);
    // The same file streamed into saida (nullptr: only counts and warnings); xml stays empty.
    [[nodiscard]] SaftResultado saftGerarPara(QIODevice *saida, const QDate &de, const QDate &ate);
    // Builds the file and saves it in the downloads folder (else the app data folder).
    Q_INVOKABLE QVariantMap saftExportarQml(const QString &de, const QString &ate);
    // Today's audit-request report (40-column text) and its figures; one audit-trail row.
    Q_INVOKABLE QVariantMap auditoriaAtQml(int operadorId);

    // ---- annual stock inventory (export/DatabaseManagerInventarioAnual.cpp) ----
    // The six categories {"c", "d"} in the order M, P, A, S, T, B.
    Q_INVOKABLE QVariantList inventarioAnualCategoriasQml();
    // Closed counts, newest first, at most 60; "sugerido" marks per warehouse
    // the newest within 45 days of the end of dataRef ("yyyy-MM-dd").
    Q_INVOKABLE QVariantList inventarioAnualInventariosQml(const QString &dataRef);
    // The stock at the end of the reference date as inventory lines, with
    // warnings and a summary; reads only. {"ok" false, "erro"} on a refusal.
    QVariantMap inventarioAnualCalcular(const QVariantMap &opcoes);
    Q_INVOKABLE QVariantMap inventarioAnualQml(const QVariantMap &opcoes);
    // The calculation plus the file: "dados" (Windows-1252 bytes) and "nome".
    [[nodiscard]] QVariantMap inventarioAnualGerarFicheiro(const QVariantMap &opcoes);
    // The file saved in the downloads folder (else the app data folder); "caminho".
    Q_INVOKABLE QVariantMap inventarioAnualExportarQml(const QVariantMap &opcoes);

    // ---- shelf labels (etiquetas/DatabaseManagerEtiquetas.cpp) ----
    // Templates, label data and printed prices live in this station's own
    // database; nothing goes to the serving station.
    QList<ModeloEtiqueta> modelosEtiqueta();
    ModeloEtiqueta modeloEtiqueta(int id);
    Q_INVOKABLE QVariantList etiquetasModelosQml();
    // One record per {"id", "copias"} whose article exists, in list order.
    QList<DadosEtiqueta> dadosEtiquetas(const QVariantList &lista);
    Q_INVOKABLE QVariantList etiquetasDadosQml(const QVariantList &lista);
    OpcoesEtiqueta opcoesEtiqueta(bool barcode, bool mostrarLoja);
    Q_INVOKABLE QVariantList etiquetasProcurarQml(const QString &termo);
    Q_INVOKABLE int etiquetasIdPorCodigoQml(const QString &codigo);
    Q_INVOKABLE QVariantList etiquetasFamiliasQml();
    Q_INVOKABLE QVariantList etiquetasIdsFamiliasQml(const QVariantList &familias);
    Q_INVOKABLE QVariantList etiquetasIdsPrecoAlteradoQml(bool incluirNunca);
    // Records each listed article's current price as printed; failed rows are
    // logged and skipped.
    Q_INVOKABLE void etiquetasMarcarImpressasQml(const QVariantList &lista);
    void atualizarPrecosRefEtiquetas();
    Q_INVOKABLE QVariantMap etiquetasPdfQml(const QVariantList &lista, int modeloId, bool barcode, bool mostrarLoja,
                                            int inicio, bool marcar);
    Q_INVOKABLE QVariantMap etiquetasPreVisualizarQml(const QVariantList &lista, int modeloId, bool barcode,
                                                      bool mostrarLoja, int inicio);
    Q_INVOKABLE QVariantMap etiquetasTermicaQml(const QVariantList &lista, int modeloId, bool barcode,
                                                bool mostrarLoja, const QString &lingua, int dpi,
                                                const QString &destino, bool marcar);

    // ---- station network roles (net/DatabaseManagerRede.cpp) ----
    [[nodiscard]] bool iniciarServidor(quint16 porta, QString &erro);
    void pararServidor();
    // True while this station serves terminals.
    Q_INVOKABLE bool servidorAtivo() const;
    int clientesLigados() const;
    // The port being listened on (0 when not serving).
    quint16 portaServidor() const;
    // chave: the shop network key typed on this terminal; empty uses the one
    // stored here. A key given is stored (owner-only) only after it connected.
    // posto: the station number the per-station settings are exchanged under
    // (0: postoAtual()); the caller stores it.
    [[nodiscard]] bool ligarComoTerminal(const QString &host, quint16 porta, QString &erro, int timeoutMs,
                                         const QString &chave = QString(), int posto = 0);
    [[nodiscard]] bool puxarConfigServidor();
    [[nodiscard]] bool ressincronizarTerminal();
    // The same exchange on a connection of its own, off this thread: fim runs
    // here later (not once contexto is gone) with whether anything changed;
    // false at once while the link is lost or this is not a terminal.
    void ressincronizarTerminalEmFundo(QObject *contexto, std::function<void(bool mudou)> fim);
    [[nodiscard]] Q_INVOKABLE QVariantMap ligarComoTerminalQml(const QString &host, int porta);
    Q_INVOKABLE void desligarTerminalQml();
    // Folder of the shop file, where the network key is kept.
    QString pastaDadosBd() const;
    // The serving station's network key (made on first use), formatted for
    // copying to a terminal; empty with erro when it cannot be read or made.
    QString chaveRedeServidor(QString *erro = nullptr);
    // What a terminal forwards to; installed by ligarComoTerminal, kept with
    // the client (the role flag decides whether it is used).
    void instalarServidorRemoto(ServidorRemoto *remoto) { m_remoto = remoto; }
    RemoteDatabaseClient *clienteRede() const { return m_cliente; }
    LocalServer *servidorRede() const { return m_servidor; }
    // Serving station: stops the reads of reports that run beside the shop
    // connection (net/DatabaseManagerRede.cpp); before that connection closes.
    void pararLeiturasServidor();
    // Serving station: tells the connected stations that a production
    // section's orders changed (nothing while not serving).
    void difundirProducaoAlterada(int seccaoId);
    // ---- management dashboard and documents of a day (gestao/DatabaseManagerGestaoDocs.cpp) ----
    // Each read sets *ok false (ultimoErro) when it failed, on a terminal also
    // when the exchange failed: an unreadable day is not an empty one.
    EstatisticasGestao gestaoEstatisticas(bool *ok = nullptr);
    Q_INVOKABLE QVariantMap gestaoEstatisticasQml();
    // Every document of the day ("yyyy-MM-dd"), newest first.
    QList<DocumentoGestao> gestaoDocumentos(const QString &data, bool *ok = nullptr);
    Q_INVOKABLE QVariantList gestaoDocumentosQml(const QString &data);
    // Sale lines (opr 1) of a document in line order.
    QList<LinhaDocGestao> gestaoLinhasDoc(int docId, bool *ok = nullptr);
    Q_INVOKABLE QVariantList gestaoLinhasDocQml(int doc_id);

    // ---- idempotent registration (sync/DatabaseManagerPedidosRegisto.cpp) ----
    // A registering request from a terminal carries a uid ("pedido_uid"). The
    // sale, consultation, credit note and waste record take it as their last
    // argument: the uid is claimed and the answer stored inside the document's
    // own transaction, and a repeat returns that first answer: same document,
    // no new number. An empty uid registers as usual.
    // Receipts (registarRecibo) take it the same way.
    enum class PedidoRegisto { Novo, Repetido, Erro };
    // Repetido with the stored answer in resultado; Erro (erro) when it cannot be
    // read, the uid was used for another op or is not in the uid form
    // (db_uidValido): such a request registers nothing.
    PedidoRegisto pedidoRegistoObter(const QString &pedidoUid, const QString &op, QJsonObject &resultado,
                                     QString &erro);
    // Inside the document's open transaction: claims the uid (fails when taken)...
    [[nodiscard]] bool pedidoRegistoReservar(const QString &pedidoUid, const QString &op, QString &erro);
    // ...and stores the answer just before the commit.
    [[nodiscard]] bool pedidoRegistoGuardar(const QString &pedidoUid, const QJsonObject &resultado, QString &erro);
    // Removes answers older than a week; the serving station calls it when it
    // starts serving. Rows removed, -1 on failure.
    [[nodiscard]] int pedidosRegistoLimpar();

    // ---- upload to the back office (sync/DatabaseManagerSyncEnvio.cpp) ----
    // Local database only, never forwarded; the back-office client is the caller.
    // The upload package: the 24 keys of db_tabelasPacoteSync(), each an array
    // of at most limite pending rows in id order (empty when nothing is
    // pending or its query fails). Reads only.
    QJsonObject syncRecolherPendentes(int limite);
    // One key of the package, read in one short step (the client reads the
    // package a table at a time, the event loop running between tables); the
    // rows as read, their JSON made later (off this thread by the client).
    TabelaSync syncRecolherTabela(const QString &tabela, int limite);
    // Records that the back office applied these rows of one table, in one
    // transaction: a cursor table's cursor moves to the largest id; a flag
    // table clears the flag only on rows that its reader still reads exactly
    // as sent (a row changed meanwhile stays pending and goes again); option
    // groups sent eliminated leave with their options and links; deleted
    // barcodes no longer pending are purged; customers become "sincronizado".
    // A failed statement skips its row; a failed transaction or commit
    // acknowledges nothing of the table (false with erro).
    [[nodiscard]] bool syncConfirmarTabela(const QString &tabela, const TabelaSync &linhas, QString *erro = nullptr);
    // The whole acknowledged package, table by table in db_ordemConfirmacaoSync() order.
    void syncConfirmarEnvio(const QMap<QString, TabelaSync> &enviado);

    // ---- central catalogue (sync/DatabaseManagerSyncCatalogo.cpp) ----
    // Applies the back office's pull reply in one transaction, all or nothing:
    // rows matched by uid first, then by id; rows equal to the stored ones are
    // not written; a row pending upload here is neither overwritten (users:
    // their PIN only) nor cleaned up; numbers and ids checked before any
    // statement. Settings and suppliers inside the same transaction, the
    // configuration pairs last. After the commit the deposit caches are
    // emptied and AppFiscal reloaded. False with erro (a refused value or the
    // driver's text) leaves the database as it was.
    [[nodiscard]] bool syncAplicarCatalogo(const QJsonObject &pull, QString &erro);
    // The same with a plan made outside the transaction (PreparacaoCatalogo):
    // when nothing was written since its mark only the rows it holds are
    // written; otherwise, or with no valid plan, as above.
    [[nodiscard]] bool syncAplicarCatalogo(const QJsonObject &pull, const PlanoCatalogo &plano, QString &erro);
    // The same for a run: a plan that writes up to a thousand rows is applied
    // here at once; more, or no plan that holds, off the GUI thread on a
    // connection of its own (EmFundo::lancar), the plan's mark checked here
    // before the work holds the write lock. Once it has committed the caches
    // are refreshed as above; fim(ok, erro) runs on dono's thread from the
    // event loop.
    void syncAplicarCatalogoEmFundo(const QJsonObject &pull, const PlanoCatalogo &plano, QObject *dono,
                                    std::function<void(bool ok, const QString &erro)> fim);
    // Reads the next slice of the stored rows that pull's tables need, for at
    // most about msMaximo ms; true when all are read (or a read failed).
    bool syncLerCatalogoLocal(const QJsonObject &pull, LeituraCatalogo &leitura, int msMaximo);
    // Compares pull with the rows read: no database, safe on a worker. Not
    // valid when a read failed or a value is refused.
    static PlanoCatalogo syncPlanearCatalogo(const QJsonObject &pull, LeituraCatalogo leitura);
    // Whether anything was written on the connection, or committed by another,
    // between two marks.
    MarcaEscritaBd syncMarcaEscrita() const;

    // ---- history restore (sync/DatabaseManagerSyncRestauro.cpp) ----
    // Writes the back office's restore package (documents with lines,
    // consultations with lines, cash sessions, cash movements) in one
    // transaction, all or nothing; rows whose uid is present are left alone,
    // references translated to the new local ids. While it runs every other
    // transaction on the connection is refused and, every 25 rows, pending
    // events run without user input (progressoRestauro). After the commit
    // the four upload cursors move up to their tables' highest ids.
    // (The client's restore runs it off the GUI thread: below.)
    [[nodiscard]] bool syncAplicarRestauro(const QJsonObject &restauro, QString &erro);
    // esvaziarPrimeiro: the local data are wiped (limparDadosLocais) in the
    // restore's own transaction, so a failed restore leaves them as they were.
    [[nodiscard]] bool syncAplicarRestauro(FonteRestauro &fonte, QString &erro, bool esvaziarPrimeiro = false);
    // The same on a connection of its own off the GUI thread (EmFundo::lancar),
    // the shop connection's transactions refused meanwhile (ReservaEscrita)
    // and progressoRestauro queued to this thread; after the commit the
    // cursors move here, then fim(ok, erro) runs on dono's thread. fonte is
    // read only by the work until then.
    void syncAplicarRestauroEmFundo(const std::shared_ptr<FonteRestauro> &fonte, bool esvaziarPrimeiro, QObject *dono,
                                    std::function<void(bool ok, const QString &erro)> fim);
    // Moves the cursor chave up to tabela's highest id (docs, consultas,
    // caixa_sessao or caixa); never down.
    void syncAvancarCursor(const QString &tabela, const QString &chave);
    // Documents, consultations, cash sessions and movements above their upload
    // cursors (-1 when they cannot be counted).
    int syncMovimentosPorEnviar();
    // A history restore holds the connection: writers refuse.
    bool escritaReservada() const;

    // ---- station configuration file (sync/DatabaseManagerConfigPosto.cpp) ----
    // Reads the back office's station or monitor file (a local file name,
    // never fetched) and writes its settings in one transaction; "ok" false
    // with "erro" leaves every setting as it was. Another store stops with
    // "precisaTrocarLoja" unless forcarTroca; a confirmed switch makes a
    // safety copy and empties the local data unless manterDadosLocais.
    // "novoApiKey" is for a repeat of the call: never shown or logged.
    [[nodiscard]] Q_INVOKABLE QVariantMap importarConfigJsonQml(const QString &caminhoOuUrl, bool forcarTroca = false,
                                                                bool manterDadosLocais = false);
    // Upserts the settings in one transaction: all written, or none (erro).
    [[nodiscard]] bool gravarConfigs(const QList<QPair<QString, QString>> &pares, QString &erro);

    // ---- upload state and read-outs (sync/DatabaseManagerSyncEstado.cpp) ----
    // The back office may be called: not a terminal, and the settings form a
    // complete ConfigSync (the rule WebSyncClient::configurado applies too).
    bool syncConfigurado();
    // Rows waiting for upload per table; a failing count reads 0.
    SyncPendentesInfo syncContarPendentes();
    // The counts under their keys, plus "total" (transport documents included).
    Q_INVOKABLE QVariantMap syncContarPendentesQml();
    // Whether any of those counts is above 0, by one EXISTS query (the
    // header's per-second check); true when the query fails.
    bool syncHaPendentes();
    // The newest documents, newest first, each marked sent or not by the cursor.
    QList<SyncDocumentoInfo> syncUltimosDocumentos(int limite);
    // Row counts of the 15 synchronised tables shown on the sync page.
    QList<SyncTabelaInfo> syncResumoTabelas();
    Q_INVOKABLE QVariantList syncResumoTabelasQml();

    // ---- sync log, local movement reset, pictures (sync/DatabaseManagerSyncLog.cpp) ----
    // Appends a row (registos below 0 stored as NULL) and keeps the newest 500;
    // a failure is logged, not reported.
    void syncLogGravar(const QString &operacao, bool ok, const QString &mensagem, int registos);
    // The newest limite rows, newest first (a negative limite: all).
    QList<SyncLogInfo> syncLogListar(int limite);
    // Empties the 21 movement tables and removes the 11 upload cursors in one
    // transaction; on failure nothing changes and erro names the table.
    [[nodiscard]] bool limparMovimentosLocais(QString &erro);
    [[nodiscard]] Q_INVOKABLE QVariantMap limparMovimentosLocaisQml();
    // Distinct picture names of articles and families, trimmed, none empty.
    QStringList imagensReferenciadas();
    // (id, img) of the rows whose picture is still only on this station ("local_...").
    QList<QPair<int, QString>> artigosImagemLocal();
    QList<QPair<int, QString>> familiasImagemLocal();
    // Sets the picture name and nothing else (sync_pendente untouched).
    [[nodiscard]] bool artigoDefinirImagem(int id, const QString &img);
    [[nodiscard]] bool familiaDefinirImagem(int id, const QString &img);

    // ---- production routes and sent quantities (producao/DatabaseManagerProducao.cpp) ----
    // Route of every article that goes to production, keyed by article id; empty when unreadable.
    QMap<int, RotaProducao> mapaProducao();
    // The same routes for the given articles only.
    QMap<int, RotaProducao> mapaProducao(const QSet<int> &artigos);
    // Quantity of each article already sent to production for a table; ok
    // (when given) tells a failed read from a table with nothing sent.
    QMap<int, double> comandaEnviadaObter(int mesa_id, bool *ok = nullptr);
    // Replaces the table's sent quantities in one transaction (entries above
    // zero only); false with ultimoErro when nothing was changed.
    [[nodiscard]] bool comandaEnviadaGravar(int mesa_id, const QMap<int, double> &enviado);
    // Forgets what was sent to production for a table.
    Q_INVOKABLE void comandaEnviadaLimpar(int mesa_id);
    // Records quantities taken back after sending, all or none. A line whose
    // uid is already stored is skipped (a terminal forwarding it again).
    [[nodiscard]] bool registarAnulacao(int mesa_id, const QString &mesa_nome, const QList<LinhaAnulacao> &itens,
                                        int operador_id, QString &erro);
    // Terminal: forwards the cancellations kept here while the serving station
    // could not take them, removing each group it took. Groups sent, -1 when
    // one failed (the rest stays for the next connection).
    [[nodiscard]] int enviarAnulacoesPendentes();

    // ---- production dispatch by name (producao/DatabaseManagerEnvioProducao.cpp) ----
    // The table dispatch: {"enviado", "falhasImpressao", "ecra"}, and what did
    // arrive: "impressos" (maps with "seccao" and "destino", one per ticket a
    // printer took) and "monitores" (the section of each ticket a monitor took).
    [[nodiscard]]
    Q_INVOKABLE QVariantMap enviarComandaSeccaoQml(int mesa_id, const QString &mesa_nome, int operador_id,
                                                   const QString &operador_nome, const QVariantList &itens);
    [[nodiscard]]
    Q_INVOKABLE QVariantMap enviarComandaBalcaoQml(const QString &mesa_nome, const QString &operador_nome,
                                                   const QVariantList &itens);

    // ---- production monitor store (producao/DatabaseManagerMonitor.cpp) ----
    // Hands the "monitor"/"ambos" groups to the monitors; returns the groups
    // this station must still print or show (a failed delivery adds the
    // monitor-only groups and one text per group to erros). entregues, when
    // given, receives the section of each group a monitor took, in order.
    QList<PedidoProducao> producaoEntregarMonitores(const QList<PedidoProducao> &grupos, bool anulacao, int mesa_id,
                                                    const QString &mesa_nome, const QString &operador,
                                                    const QString &origem, QStringList &erros,
                                                    QStringList *entregues = nullptr);
    // Stores monitor orders in one transaction (a known uid is skipped).
    // Orders of an unknown section are not stored: recusados gets uid -> reason.
    [[nodiscard]] bool producaoGuardarPedidos(const QJsonArray &pedidos, QString &erro, QSet<int> *seccoes = nullptr,
                                              QHash<QString, QString> *recusados = nullptr);
    QJsonArray producaoSeccoes();
    QJsonArray producaoAbertos(int seccao_id);
    [[nodiscard]] bool producaoEstado(int id, const QString &estado, int &seccaoId, QString &erro);
    int producaoRecuperar(int seccao_id);
    void producaoLimpar(int dias);
    Q_INVOKABLE QVariantMap producaoSeccoesQml();
    Q_INVOKABLE QVariantMap producaoAbertosQml(int seccao_id);
    Q_INVOKABLE QVariantMap producaoEstadoQml(int id, const QString &estado);
    Q_INVOKABLE QVariantMap producaoRecuperarQml(int seccao_id);
    Q_INVOKABLE QVariantMap monitorReligarQml();
    Q_INVOKABLE bool monitorLigadoQml();

    // ---- central production monitor client (producao/DatabaseManagerMonitorCentral.cpp) ----
    Q_INVOKABLE bool monitorCentralQml();
    Q_INVOKABLE bool monitorDisponivelQml();
    bool centralLigada() const { return m_monitorCentralOk; }
    // One call to the central monitor endpoint; empty object when no JSON object came back.
    QJsonObject monitorCentralPedido(const QString &metodo, const QString &acao, const QJsonObject &corpo, bool &ok,
                                     QString &erro, int timeoutMs);
    Q_INVOKABLE QVariantMap monitorCentralInfoQml();
    Q_INVOKABLE void monitorCentralDesligarQml();
    Q_INVOKABLE QVariantMap monitorDecidirQml(const QString &codigo, bool aceitar, const QString &motivo);
    Q_INVOKABLE QVariantMap autenticarMonitorQml(const QString &pin);
    Q_INVOKABLE void manterEcraLigadoQml(bool ligado);
    Q_INVOKABLE void somAlertaQml();
    // The alert sound; the widget layer installs the system beep (nullptr: silence).
    static void definirSomAlerta(void (*som)());
    // Clock of the monitor PIN limiter (monotonic ms); empty: the program clock.
    void definirRelogioPinMonitor(std::function<qint64()> relogio);

signals:
    void modoVendaAlterado();
    // Articles, families, barcodes or option groups changed here (a write of
    // this station or a sync apply) or, on a terminal, on the serving station
    // (its "catalogo_alterado" event, and after the connection came back, when
    // events may have been missed): screens that keep the catalogue reload it.
    void catalogoAlterado();
    void alteracoesRemotas(const QString &evento);
    void ligacaoServidorPerdida();
    // A terminal reaches its serving station again after ligacaoServidorPerdida
    // (the probe heard it, or a request opened the connection again).
    void ligacaoServidorRetomada();
    // A history restore's rows done of total (every 25 rows, and at the end).
    void progressoRestauro(int feitos, int total);
    // A write by operadorId was refused because that operator cannot act any
    // more (inactive or deleted here, or, on a terminal, no longer logged in
    // on the serving station: operadorId 0, whoever is logged in here). The
    // screens of that operator go back to the login. Emitted from inside the
    // write: connect it queued.
    void operadorRecusado(int operadorId, const QString &motivo);

protected:
    void definirUltimoErro(const QString &erro) { m_ultimoErro = erro; }

private:
    // Helpers of the feature files, each named by the file that holds it.
    // stock/DatabaseManagerCompras.cpp:
    // Stock entry of one purchase line with the article's new average and last
    // cost; runs inside the purchase's transaction.
    QString entradaStockCompra(int artigoId, int armazemId, double qtd, double custoUnit, qint64 compraId,
                               int numero, int operador, const QString &nota);

    // sala/DatabaseManagerSuspensas.cpp:
    [[nodiscard]] bool eliminarVendaSuspensa(int conta_id);

    // db/DatabaseManager.cpp: a read forwarded to the serving station gave
    // lido; *ok (when given) gets it, and a failure's text becomes ultimoErro.
    void leituraRemota(bool lido, bool *ok);

    // db/DatabaseManagerPostos.cpp, a terminal's per-station settings
    // exchange: the request it sends ("posto_config_gravar" while a change of
    // the sales mode is pending, else "posto_config_obter"), and the answer
    // taken in; true when the sales mode changed.
    QPair<QString, QJsonObject> postoConfigPedidoTerminal(int posto);
    [[nodiscard]] bool postoConfigRespostaTerminal(const QString &op, bool ok, const QJsonObject &dados);
    // net/DatabaseManagerRede.cpp: the shop profile pulled in; whether anything changed.
    [[nodiscard]] bool aplicarPerfilLoja(const QMap<QString, QString> &remoto);

    // sync/DatabaseManagerSyncCatalogo.cpp:
    // plano when it still holds (nothing written since its mark), else null.
    const PlanoCatalogo *planoEmVigor(const PlanoCatalogo &plano) const;
    // After a catalogue apply's commit: deposit caches emptied, AppFiscal
    // reloaded, catalogoAlterado.
    void catalogoAplicado();

    // sync/DatabaseManagerSyncRestauro.cpp:
    // After a restore's commit: the last progress, the cursors moved up.
    void restauroAplicado(qint64 total);

    // producao/DatabaseManagerProducao.cpp:
    // Every route, or (artigos given) those of the given articles.
    QMap<int, RotaProducao> lerMapaProducao(const QSet<int> *artigos);

    // sala/DatabaseManagerContas.cpp:
    // abrirConta after its checks, under a savepoint; an operator below 1 is
    // stored as none.
    [[nodiscard]] int inserirConta(int mesa_id, int operador_id, const QString &label);

    // fiscal/DatabaseManagerQuebras.cpp:
    // registarQuebra on this station; with a savepoint name the record nests
    // inside the caller's open transaction (the van's day close).
    [[nodiscard]] ResultadoQuebra gravarQuebra(const QList<ItemComanda> &itens, const QString &motivo, const QString &obs,
                                 int operador_id, const ContaLida &conta, const QString &mesa_nome,
                                 const QString &pedido_uid, const QString &savepoint);

    // fiscal/EmissorDocumento.cpp: prepared statements by SQL text
    QHash<QString, QSqlQuery *> m_preparadas;

    QSqlDatabase m_db;
    QString m_ultimoErro;
    // ---- opening checks (db/DatabaseManager.cpp) ----
    bool recusarBd(const QString &motivo);
    static QString textoBdIlegivel(const QString &caminho, const QString &motivo);

    QString m_caminhoBd;
    QString m_nomeLigacao;
    bool m_terminal = false;

    // packaging-deposit caches
    QHash<int, ArtigoDepositoSdr> m_sdrArtigos;
    qint64 m_sdrCarregadoEm = 0;
    int m_sdrArtigoId = 0;
    QString m_sdrArtigoDesignacao;
    double m_sdrPrecoUnit = 0.10;
    int m_sdrZonaMesaId = 0;
    bool m_sdrZonaCobra = false;
    bool m_sdrZonaTakeaway = false;
    qint64 m_sdrZonaEm = 0;

    bool m_monitorCentralOk = false;
    // wrong PINs at a production monitor
    std::unique_ptr<LimitadorTentativas> m_limitadorPinMonitor;
    // PIN-in-use answers per editor: each one confirms a guess.
    std::unique_ptr<LimitadorTentativas> m_limitadorPinUtilizadores;
    RemoteDatabaseClient *m_cliente = nullptr;
    ServidorRemoto *m_remoto = nullptr;
    LocalServer *m_servidor = nullptr;
    // refusals being counted per origin (a Qt child)
    AuditoriaRecusas *m_recusas = nullptr;
};
