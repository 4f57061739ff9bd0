#pragma once

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "operadores/OperadorLogin.h"
// sales floor records (sala/, comanda/)
#include "comanda/ItemComanda.h"
#include "sala/Artigo.h"
#include "sala/ContaAberta.h"
#include "sala/Mesa.h"
#include "sala/RegraSdr.h"
// document series record (fiscal/)
#include "fiscal/SerieAt.h"
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

class RemoteDatabaseClient;
class LocalServer;

// Packaging-deposit data of one article, kept in the deposit cache.
struct ArtigoDepositoSdr {
    bool taxaSdr = false;
    int sdrUnidades = 1;
    QString ivaTakeawayCodigo;
};

// The one data-access object of the program. Methods are split into feature
// files in the area they serve (DatabaseManagerConfig.cpp, ...).
class DatabaseManager : public QObject {
    Q_OBJECT
public:
    explicit DatabaseManager(QObject *parent = nullptr);
    ~DatabaseManager() override;

    DatabaseManager(const DatabaseManager &) = delete;
    DatabaseManager &operator=(const DatabaseManager &) = delete;

    // ---- connection and SQL execution (db/DatabaseManager.cpp) ----
    bool ligarSqlite(const QString &caminho);
    void fecharLigacao();
    void fechar();
    void protegerFicheiroBd();
    QString ultimoErro() const;
    bool executarSql(QSqlQuery &q, const QString &sql);
    QSqlDatabase ligacao() const { return m_db; }
    QString caminhoBd() const { return m_caminhoBd; }
    bool modoTerminal() const { return m_terminal && m_cliente; }
    Q_INVOKABLE int proximoNumeroDoc(const QString &tipo, const QString &serie);

    // ---- settings (db/DatabaseManagerConfig.cpp) ----
    Q_INVOKABLE QString configStr(const QString &chave, const QString &def = QString());
    Q_INVOKABLE bool configBool(const QString &chave, bool def = false);
    Q_INVOKABLE bool configSet(const QString &chave, const QString &valor);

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
    Q_INVOKABLE bool definirModoVenda(const QString &modo);
    bool postoConfigGravar(int posto, const QJsonObject &valores, bool pendente);
    QJsonObject postoConfigObter(int posto);
    QJsonObject postoConfigPendentes();
    void postoConfigLimparPendentes(int posto, const QJsonObject &valores);
    void postoConfigAplicarCentral(const QJsonObject &postos);
    bool postoConfigSincronizarTerminal();

    // ---- tables and zones (sala/DatabaseManagerMesas.cpp) ----
    QList<Mesa> mesas();
    Q_INVOKABLE QVariantList mesasQml();
    QList<int> zonasOperador(int operadorId);
    QList<Mesa> mesasOperador(int operadorId);
    Q_INVOKABLE QVariantList mesasOperadorQml(int operadorId);

    // ---- articles and families for the sales screens (sala/DatabaseManagerArtigos.cpp) ----
    QList<Artigo> artigos(bool so_ativos);
    Q_INVOKABLE QVariantList artigosQml(bool so_ativos = true);
    Q_INVOKABLE QVariantList familias();
    Q_INVOKABLE int casasDecimaisUnidadeQml(const QString &unidade);
    int artigoIdPorUid(const QString &uid);

    // ---- article pictures (sala/DatabaseManagerImagens.cpp) ----
    Q_INVOKABLE QString caminhoImagemQml(const QString &nome);
    Q_INVOKABLE QVariantMap descarregarImagensTerminalQml();

    // ---- open accounts and their customer data (sala/DatabaseManagerContas.cpp) ----
    QList<ContaAberta> contasAbertas(int mesa_id);
    int abrirConta(int mesa_id, int operador_id, const QString &label);
    bool atualizarConta(int conta_id, const QList<ItemComanda> &itens, double total);
    bool fecharConta(int conta_id);
    Q_INVOKABLE QVariantMap contaAbrirOuCarregarQml(int mesa_id, int operador_id);
    Q_INVOKABLE bool atualizarContaQml(int conta_id, const QVariantList &itens, double total);
    QJsonObject contaDadosFiscais(int conta_id);
    bool contaGravarDadosFiscais(int conta_id, const QJsonObject &dados);
    Q_INVOKABLE QVariantMap contaDadosFiscaisQml(int conta_id);
    Q_INVOKABLE bool contaGravarDadosFiscaisQml(int conta_id, const QVariantMap &dados);

    // ---- parked sales (sala/DatabaseManagerSuspensas.cpp) ----
    QList<ContaAberta> vendasSuspensas();
    Q_INVOKABLE int vendasSuspensasContagem();
    int suspenderVenda(const QList<ItemComanda> &itens, double total, int operador_id, const QString &nome);
    QList<ItemComanda> recuperarVenda(int conta_id, bool *ok = nullptr);
    Q_INVOKABLE QVariantList vendasSuspensasQml();
    Q_INVOKABLE int suspenderVendaQml(const QVariantList &itens, double total, int operador_id, const QString &nome);
    Q_INVOKABLE QVariantList recuperarVendaQml(int conta_id);

    // ---- open-tables feed (sala/DatabaseManagerFeedMesas.cpp) ----
    QString assinaturaMesasAbertas();
    QJsonArray mesasAbertasJson();

    // ---- packaging-deposit cache (sala/DatabaseManagerSdr.cpp) ----
    qint64 artigoDepositoSdr();
    RegraSdr regraSdrMesa(int mesa_id, bool takeawayBalcao);

    // ---- backups, restore and local reset (backup/DatabaseManagerBackups.cpp) ----
    bool backupSeguranca(QString &caminho, QString &erro);
    bool fazerBackupManual(const QString &nome, QString &caminho, QString &erro);
    bool reporBackup(const QString &caminho, QString &erro);
    bool resetDadosLocais(QString &erro);
    Q_INVOKABLE QVariantMap fazerBackupManualQml(const QString &nome);
    Q_INVOKABLE QVariantList listarBackupsQml();
    Q_INVOKABLE QVariantMap reporBackupQml(const QString &caminho);
    Q_INVOKABLE QVariantMap desbloquearSincronismoQml(int operadorId);
    Q_INVOKABLE QVariantMap desbloquearComResetQml(int operadorId);
    Q_INVOKABLE QVariantMap limparParaRestaurarHistoricoQml();

    // ---- fiscal module, VAT, currency and company data (fiscal/DatabaseManagerFiscal.cpp) ----
    bool contarDocumentos();
    Q_INVOKABLE QVariantMap moduloFiscalInfoQml();
    Q_INVOKABLE QVariantMap definirModuloFiscalQml(const QString &modulo);
    Q_INVOKABLE QVariantMap guardarDadosEmpresaQml(const QVariantMap &dados);
    Q_INVOKABLE bool definirIdiomaGlobalQml(const QString &codigo);
    Q_INVOKABLE QString moedaQml();
    Q_INVOKABLE QString moedaSufQml();
    Q_INVOKABLE double taxaIvaPorCodigoQml(const QString &codigo);
    Q_INVOKABLE QVariantList categoriasIvaQml();
    Q_INVOKABLE bool ivaCodigoExigeMotivoQml(const QString &ivaCodigo);
    Q_INVOKABLE QString marcaQml();

    // ---- operator login and PIN rules (operadores/DatabaseManagerOperadores.cpp) ----
    bool autenticar(const QString &pin, int &id, QString &nome);
    bool autenticarOperador(int operadorId, const QString &pin, int &id, QString &nome);
    QList<OperadorLogin> operadoresLogin();
    bool pinAlterarPendente(int operadorId);
    bool alterarPinProprio(int operadorId, const QString &pinAtual, const QString &pinNovo, QString &erro);
    bool segurancaReforcada();
    void marcarTodosPinAlterar();
    Q_INVOKABLE QString loginModoQml();
    Q_INVOKABLE QVariantMap autenticarQml(const QString &pin);
    Q_INVOKABLE QVariantMap autenticarOperadorQml(int operadorId, const QString &pin);
    Q_INVOKABLE QVariantList listarOperadoresLoginQml();
    Q_INVOKABLE QVariantMap alterarPinProprioQml(int operadorId, const QString &pinAtual, const QString &pinNovo);
    Q_INVOKABLE QVariantMap validarPinQml(const QString &pin);

    // ---- permissions and super users (operadores/DatabaseManagerPermissoes.cpp) ----
    Q_INVOKABLE bool operadorEhSuperUser(int operadorId);
    Q_INVOKABLE bool operadorPodeGerirUtilizadores(int operadorId);
    Q_INVOKABLE bool operadorPodePermissao(int operadorId, const QString &chave);

    // ---- audit trail (auditoria/DatabaseManagerAuditoria.cpp) ----
    Q_INVOKABLE void auditoriaGravarQml(const QString &tipo, int operadorId, const QString &entidade,
                                        int entidadeId, const QString &valorAnterior,
                                        const QString &valorNovo, const QString &detalhe = QString());

    // ---- document series and ATCUD (fiscal/DatabaseManagerSeries.cpp) ----
    int revisaoSerie();
    QString prefixoSerie(int posto);
    QString nomeSerie(int revisao, int posto);
    QString serieAtual(int posto);
    Q_INVOKABLE QString serieLetraAtual();
    QList<int> letrasSerieUsadas();
    bool iniciarNovaSerie(int letraPedida, int &revisao, QString &erro);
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
    bool guardarSerieAt(int id, const QString &codValidacao, bool ativa, QString &erro);
    Q_INVOKABLE QVariantMap guardarSerieAtQml(int id, const QString &codValidacao, bool ativa);

    // ---- demo store and Tax Authority credentials (fiscal/DatabaseManagerDemo.cpp) ----
    bool modoDemo();
    bool syncConfigurado();
    Q_INVOKABLE QVariantMap modoDemoInfoQml();
    Q_INVOKABLE QVariantMap definirModoDemoLocalQml(int operadorId, bool ativo);
    Q_INVOKABLE bool atCredenciaisLocais();
    Q_INVOKABLE bool atCredenciaisConfiguradas();
    Q_INVOKABLE QString atUtilizadorConfigurado();
    // The password in clear: for the credential fillers only, never by name.
    QString atPasswordEfetiva();
    Q_INVOKABLE QString atAmbiente();
    Q_INVOKABLE QString atGravarCredenciaisLocais(const QString &utilizador, const QString &password,
                                                  const QString &ambiente);
    Q_INVOKABLE bool atLimparCredenciaisLocais();
    // The installation key (Base64 of 32 bytes) from its owner-only file in the
    // data folder; with criar a missing or unreadable key is made. Empty on failure.
    QString chaveInstalacaoAt(bool criar, QString *erro = nullptr);

    // ---- plain-text tickets on the default printer (fiscal/DatabaseManagerTextoTalao.cpp) ----
    Q_INVOKABLE QString fmtMoedaQml(double v);
    QString destinoImpressoraPorDefeito();
    Q_INVOKABLE QVariantMap imprimirTextoPorDefeitoQml(const QString &texto, const QString &qr = QString());

signals:
    void modoVendaAlterado();
    void alteracoesRemotas(const QString &evento);
    void ligacaoServidorPerdida();

protected:
    void definirUltimoErro(const QString &erro) { m_ultimoErro = erro; }

private:
    // ---- parked sales (sala/DatabaseManagerSuspensas.cpp) ----
    bool eliminarVendaSuspensa(int conta_id);

    QSqlDatabase m_db;
    QString m_ultimoErro;
    QString m_caminhoBd;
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
    RemoteDatabaseClient *m_cliente = nullptr;
    LocalServer *m_servidor = nullptr;
};
