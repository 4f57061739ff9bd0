#pragma once

#include "devices/DestinoImpressao.h"

#include <QList>
#include <QPair>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class ComprasStockWidget;
class DatabaseManager;
class FonteNovaSerie;
class PaginaConfigComprasStock;
class PaginaConfigInterface;
class PaginaConfigPerifericos;
class PaginaIndisponivel;
class PaginaUtilitarios;
class PaginaZonasMesas;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QSqlDatabase;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;
class WebSyncClient;
struct CredenciaisAT;
struct EstatisticasGestao;
struct ItemComanda;
struct ResultadoVenda;
struct SerieAt;

// The manager's screen: a header, the dashboard view or one page of the page
// stack, and a navigation bar. Each page lives in a feature file of its own:
// GestaoWidget.cpp (frame, navigation, rights), GestaoWidgetDashboard.cpp,
// GestaoWidgetDocumentos.cpp (documents, detail, second copy),
// GestaoWidgetNotaCredito.cpp, GestaoWidgetRelatorios.cpp and
// GestaoWidgetImpressaoRelatorio.cpp (reports and their printing),
// GestaoWidgetTraducao.cpp (texts in a new language), GestaoWidgetAt.cpp
// (the Tax Authority tab), GestaoWidgetSeries*.cpp (series),
// GestaoWidgetConfiguracoes.cpp (the configuration hub) and
// GestaoWidgetConfig*.cpp (one file per configuration page). Widget
// members are null until their page builds them; every use skips a null one.
class GestaoWidget : public QWidget {
    Q_OBJECT
public:
    // The pages of the page stack.
    enum Pagina { PagDocumentos = 0, PagSincronismo, PagConfiguracoes, PagRelatorios, PagAt, PagComprasStock };

    explicit GestaoWidget(DatabaseManager *db, QWidget *parent = nullptr);
    ~GestaoWidget() override;

    // Current operator; applies the rights and the states that depend on
    // the operator to the controls. Reads no page again.
    void definirOperador(int operadorId);
    int operadorId() const { return m_operadorId; }
    // The back-office client: the synchronisation page, the store import and
    // the van-sales run use it; none hides the van's button and counts as
    // not configured. Not owned; it outlives this screen.
    void definirWebSync(WebSyncClient *cliente);
    // True without a database or when the operator holds the group; else a
    // warning and false.
    bool verificarPermissao(const QString &grupo);
    // Every text again in the current language, then the rights; the pages
    // are read again now when the screen is on show, else at its next show.
    void retraduzir();
    // A label that keeps its translation key for retraduzir.
    QLabel *criarLabelI18n(const QString &chave, const QString &estilo);
    // How many widgets the pages registered for retraduzir.
    int entradasTraducao() const
    {
        return int(labelsI18n.size() + botoesI18n.size() + rotulosConfiguracoes.size()
                   + botoesVoltarConfiguracoes.size());
    }

    // ---- navigation (GestaoWidget.cpp) ----
    void mostrarDashboard();
    void mostrarDocumentos();
    void abrirTabelas();
    void mostrarSincronismo();
    void mostrarConfiguracoes();
    void mostrarRelatorios();
    void mostrarAt();
    void abrirAutovenda();
    void mostrarComprasStock();
    void marcarBotaoAtivo(int marca);

    // ---- handlers of the configuration pages' controls (GestaoWidget.cpp) ----
    void onSincronizacaoConcluida(bool ok, const QString &mensagem);
    void gravarDescricaoPosto();

    // ---- configuration hub (GestaoWidgetConfiguracoes.cpp) ----
    // The configuration tab: the hub of nine cards (index 0 of
    // pilhaConfiguracoes) and the nine pages under their headers (1 to 9).
    // Built once; every page builder runs before the first card is made.
    QWidget *construirConfiguracoes();
    // The nine page builders, in card order; each returns its page, with no
    // parent. One file per page: GestaoWidgetConfig<Page>.cpp.
    QWidget *construirConfigGeral();
    QWidget *construirConfigLoja();
    QWidget *construirPerifericos();
    QWidget *construirZonasMesas();
    QWidget *construirUtilitarios();
    QWidget *construirConfigRede();
    QWidget *construirConfigInterface();
    QWidget *construirConfigComprasStock();
    QWidget *construirSincronismo();
    // The hub's page of card i (0 to 8) on show in the configuration tab.
    void abrirPaginaConfiguracao(int indice);

    // ---- synchronisation page (GestaoWidgetConfigSincronismo.cpp) ----
    // The page's buttons.
    void pedirSincronizacao();
    void descarregarImagensSync();
    void desbloquearSincronismo();
    // Once per bound store: when the back office holds documents of it, offers
    // its history; accepted, a safety copy is made, then the local data are
    // wiped and the history written in one transaction (a failure leaves them
    // as they were). Refused while a run or a restore is in progress.
    void verificarRestauroHistorico();
    // One run with the button busy until it ends; a failure is shown.
    void executarSincronizacao();

    // ---- store connection (GestaoWidgetConfigLoja.cpp) ----
    // The bound back office and store; nothing before the page exists.
    void atualizarConfigLoja();
    // The store configuration file (super users only): binds the station,
    // asks before a switch to another store, keeps the local data for an
    // empty store or copies and wipes them, then the history offer and a run.
    void importarConfigLoja();

    // ---- network settings (GestaoWidgetConfigRede.cpp) ----
    // The stored role and the live state; no timer runs it.
    void atualizarRede();
    // Mode 0 stops what runs and stores "standalone"; 1 and 2 only show their panel.
    void modoRedeAlterado(int indice);
    // Start or stop serving; start stores the mode and port once listening.
    void alternarServidor();
    // Connect or disconnect; the typed station number is the one the first
    // exchange uses, and mode, host, port and number are stored (one
    // transaction) only after the connection succeeded.
    void alternarTerminal();
    // The shop's network key (super users only).
    void mostrarChaveRede();

    // ---- general settings (GestaoWidgetConfigGeral.cpp) ----
    // Reads the company data, language, fiscal module and sales mode and
    // applies the locks of the station's role; nothing before the page exists.
    void atualizarConfigGeral();
    // Stores the page in one transaction: the fiscal module (asked first,
    // refused when documents exist by then), the sales mode when changed,
    // the company data (not on a terminal) and the language. A failed write
    // shows the database's text and leaves every setting, the language and
    // the header as they were.
    void guardarConfigGeral();

    // ---- dashboard (GestaoWidgetDashboard.cpp) ----
    QWidget *construirDashboard();
    void atualizarDashboard();
    // Fills the dashboard from figures already read.
    void mostrarEstatisticas(const EstatisticasGestao &e);

    // ---- documents, detail and second copy (GestaoWidgetDocumentos.cpp) ----
    QWidget *construirDocumentos();
    // Refills the documents of the chosen day; a failed read shows an error line.
    virtual void atualizarDocumentos();
    void mostrarDetalheDocumento();
    void segundaViaDocumento();
    // A second copy of the document, counted, printed or shown through the
    // receipt dialog; false when a warning was shown instead.
    virtual bool reimprimirDocumento(int docId);
    void abrirGuias();

    // ---- credit note (GestaoWidgetNotaCredito.cpp) ----
    void dialogoNotaCredito();

    // ---- reports (GestaoWidgetRelatorios.cpp) ----
    QWidget *construirRelatorios();
    // Reads the report of the period; a view switch only refills.
    void atualizarRelatorio();
    void preencherRelatorio();

    // ---- report printing (GestaoWidgetImpressaoRelatorio.cpp) ----
    void imprimirRelatorio();
    QString relatorioHtml();
    QString relatorioTexto();
    QString relatorioHtmlTabela(const QVariantMap &dados);
    QString relatorioTextoSecao(const QVariantMap &dados);
    // Where a print of this screen goes, from the station's default printer.
    DestinoImpressao destinoImpressao();

    // ---- Tax Authority tab (GestaoWidgetAt.cpp) ----
    QWidget *construirAt();
    void dialogoSaft();
    void dialogoAuditoriaAt();
    void imprimirTextoPre(const QString &titulo, const QString &texto);

    // ---- Tax Authority series (GestaoWidgetSeries*.cpp) ----
    // Where new series are proposed and started; without one the station's
    // own data are used.
    void definirFonteNovaSerie(FonteNovaSerie *fonte);
    bool dialogoNovaSerie(bool obrigatorio);
    void verificarSeriesAposLogin();
    void dialogoSeriesAt();
    void dialogoCertificadoAt();
    void dialogoCredenciaisAt();
    bool prepararCredenciaisAt(CredenciaisAT &cred);
    void atualizarEstadoCredenciaisAt();
    void atualizarSincronismo();
    // Row operations of the series table (GestaoWidgetSeriesOperacoes.cpp);
    // the code cell and the active box may be null.
    void dialogoRegistarSerieAt(const SerieAt &serie, QTableWidgetItem *codigo, QCheckBox *ativa);
    void consultarSerieAt(const SerieAt &serie, QTableWidgetItem *codigo, QCheckBox *ativa);
    void dialogoFinalizarSerieAt(const SerieAt &serie, QTableWidgetItem *codigo, QCheckBox *ativa);
    void dialogoAnularSerieAt(const SerieAt &serie, QTableWidgetItem *codigo, QCheckBox *ativa);
    // Stores code and active flag in the cells, then in the row; warns and
    // returns false when the row could not be written.
    static bool gravarCodigoValidacao(QWidget *pai, DatabaseManager *db, const SerieAt &serie,
                                      QTableWidgetItem *codigo, QCheckBox *ativa, const QString &cod, bool ativo);
    // Whole-table operations (same file); entry i of each
    // list belongs to row i.
    void consultarSeriesAtTodas(const QList<SerieAt> &series, const QList<QTableWidgetItem *> &codigos,
                                const QList<QCheckBox *> &ativas);
    void dialogoRegistarSeriesSelecionadas(const QList<SerieAt> &series, const QList<QTableWidgetItem *> &codigos,
                                           const QList<QCheckBox *> &ativas, const QList<QCheckBox *> &selecoes);

signals:
    void voltar();
    void nomeLojaAtualizado(QString nome);
    void irTabelas();

public slots:
    // Reads every page again; the view and the page shown stay.
    void atualizarTudo();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void construirUi();
    QWidget *construirBarraNavegacao();
    void mostrarPagina(int pagina, int marca);
    // The dashboard's figures; without ok, dashes and no rows.
    void mostrarEstatisticas(const EstatisticasGestao &e, bool ok);
    // A page's error line: shown with the reason when a read failed, else hidden.
    static void mostrarErroLeitura(QLabel *linha, bool ok, const QString &erro);
    static QString textoErroLeitura(const QString &erro);
    // A report kind (0 VAT, 1 payments, 2 articles, 3 operators): the keys of
    // its column heads and the report map's list it shows (lista), and the
    // cells of one entry of that list; nothing for another kind.
    static QStringList colunasRelatorio(int tipo, QString *lista);
    static QStringList celulasRelatorio(int tipo, const QVariantMap &entrada);
    // The per-day form of the print: the days of the period that had sales;
    // ok false with erroDiasRelatorio when they could not be read, also when
    // the reading was cancelled (diasRelatorioCancelados); diasRelatorioLidos
    // keeps ok.
    QVariantList diasDoRelatorio(bool &ok);
    // Why the report cannot be printed (its read failed or was cancelled),
    // said in a box; false when it can.
    bool recusarImpressaoRelatorio(const QString &titulo, bool dias);
    // Runs ler on a read-only connection of its own off the GUI thread, with
    // the progress dialog titled titulo; true when Cancel was pressed (the
    // read may still have ended).
    bool lerRelatorioEmFundo(const QString &titulo, const std::function<void(const QSqlDatabase &)> &ler);
    // On a terminal: runs buscar (a job of ServidorRemoto, given the cancel
    // flag) off the GUI thread with the same dialog; true when Cancel was pressed.
    bool buscarRelatorioEmFundo(const QString &titulo, const std::function<void(const std::atomic<bool> &)> &buscar);
    // A page this build does not have yet: names it and says so.
    PaginaIndisponivel *paginaIndisponivel(const QString &chaveTitulo);
    // A document through the receipt dialog, as every document print goes:
    // printed at once when direct printing applies, else the dialog.
    void mostrarRecibo(const QString &mesaNome, const QString &operadorNome, const QList<ItemComanda> &itens,
                       const ResultadoVenda &venda);

    DatabaseManager *m_db = nullptr;
    int m_operadorId = 0;
    WebSyncClient *m_webSync = nullptr;
    int m_marca = 0; // the bar button marked (0: dashboard view)

    // header
    QPushButton *btnVoltar = nullptr;
    QPushButton *btnTitulo = nullptr;
    QPushButton *btnAtualizar = nullptr;
    // the two views
    QTabWidget *tabDashboard = nullptr;
    QStackedWidget *paginas = nullptr;
    // navigation bar
    QPushButton *btnDashboard = nullptr;
    QPushButton *btnDocumentos = nullptr;
    QPushButton *btnTabelas = nullptr;
    QPushButton *btnRelatorios = nullptr;
    QPushButton *btnAt = nullptr;
    QPushButton *btnAutovenda = nullptr;
    QPushButton *btnComprasStock = nullptr;
    QPushButton *btnSincronismo = nullptr;
    QPushButton *btnConfiguracoes = nullptr;
    // The configuration tab (page 2) and the stock and purchasing screen (page 5).
    QWidget *paginaConfiguracoes = nullptr;
    ComprasStockWidget *paginaComprasStock = nullptr;
    // Hub (index 0) and the nine configuration pages (1 to 9).
    QStackedWidget *pilhaConfiguracoes = nullptr;

    // Controls of the configuration pages that the rights and the handlers
    // above touch; the pages create them.
    // synchronisation page
    QWidget *paginaSincronismoConfig = nullptr;
    QLabel *rotuloEstadoSync = nullptr;
    QLabel *rotuloUltimaSync = nullptr;
    QLabel *rotuloPorEnviar = nullptr;
    QLabel *rotuloSerieAtual = nullptr;
    QLabel *rotuloDetalheSync = nullptr;
    QPushButton *botaoSincronizar = nullptr;
    QPushButton *botaoImagens = nullptr;
    QLabel *avisoBloqueioSync = nullptr;
    QPushButton *botaoDesbloquear = nullptr;
    QLabel *rotuloUltimaTabelas = nullptr;
    QTableWidget *tabelaSincronizadas = nullptr;
    QTableWidget *tabelaUltimosDocs = nullptr;
    QPushButton *btnReporBackup = nullptr;
    QPushButton *btnNovaSerie = nullptr;
    QCheckBox *chkModoDemo = nullptr;
    QPushButton *btnResetLoja = nullptr;
    // store connection page
    QLabel *rotuloServidorLoja = nullptr;
    QLabel *rotuloApiKeyLoja = nullptr;
    QLabel *rotuloIdLoja = nullptr;
    QLabel *rotuloNomeLoja = nullptr;
    QPushButton *botaoImportarConfig = nullptr;
    // network page
    QLineEdit *campoDescricaoPosto = nullptr;
    QComboBox *comboModoRede = nullptr;
    QWidget *painelServidor = nullptr;
    QLabel *rotuloIpPosto = nullptr;
    QLineEdit *campoPortaServidor = nullptr;
    QLabel *rotuloEstadoServidor = nullptr;
    QLabel *rotuloClientesLigados = nullptr;
    QPushButton *botaoServidor = nullptr;
    QPushButton *botaoChaveRede = nullptr;
    QWidget *painelTerminal = nullptr;
    QLineEdit *campoHostServidor = nullptr;
    QLineEdit *campoPortaTerminal = nullptr;
    QLineEdit *campoNumeroPosto = nullptr;
    QLineEdit *campoChaveRede = nullptr;
    QLabel *rotuloEstadoTerminal = nullptr;
    QPushButton *botaoTerminal = nullptr;
    QLabel *m_credenciaisAtLabel = nullptr; // utilities page
    // Pages that are widgets of their own (GestaoWidgetConfig<Page>.cpp).
    PaginaConfigPerifericos *paginaPerifericos = nullptr;
    PaginaUtilitarios *paginaUtilitarios = nullptr;
    PaginaConfigInterface *paginaInterface = nullptr;
    PaginaConfigComprasStock *paginaConfigComprasStock = nullptr;
    PaginaZonasMesas *paginaZonasMesas = nullptr;

    // general settings page: the eleven company fields in "loja_nome" to
    // "loja_pais" order (campoLojaNome is the first)
    QLineEdit *campoLojaNome = nullptr;
    QList<QLineEdit *> camposEmpresa;
    QLabel *avisoEmpresa = nullptr;
    QComboBox *comboIdioma = nullptr;
    QComboBox *comboModuloFiscal = nullptr;
    QLabel *avisoModuloFiscal = nullptr;
    QComboBox *comboModoVenda = nullptr;
    QLabel *avisoModoVenda = nullptr;
    QPushButton *botaoGuardarGeral = nullptr;

    // dashboard
    QLabel *valorVendasHoje = nullptr;
    QLabel *lblVsOntem = nullptr;
    QLabel *valorDocsHoje = nullptr;
    QLabel *valorVendasMes = nullptr;
    QLabel *valorMesasAbertas = nullptr;
    QLabel *valorArtigosAtivos = nullptr;
    QLabel *tituloVendasHoje = nullptr;
    QLabel *tituloDocsHoje = nullptr;
    QLabel *tituloVendasMes = nullptr;
    QLabel *tituloMesasAbertas = nullptr;
    QLabel *tituloArtigosAtivos = nullptr;
    QWidget *cartaoRecebimentos = nullptr;
    QLabel *lblRecebimentos = nullptr;
    QVBoxLayout *listaMetodos = nullptr;
    QLabel *lblErroDashboard = nullptr;

    // documents
    QLabel *lblDataDocumentos = nullptr;
    QDateEdit *dataDocumentos = nullptr;
    QPushButton *btnVerDetalhe = nullptr;
    QPushButton *btnSegundaVia = nullptr;
    QPushButton *btnNotaCredito = nullptr;
    QPushButton *btnGuias = nullptr;
    QTableWidget *tabelaDocumentos = nullptr;
    QLabel *lblErroDocumentos = nullptr;

    // reports
    QLabel *lblRelDe = nullptr;
    QDateEdit *dataRelDe = nullptr;
    QLabel *lblRelAte = nullptr;
    QDateEdit *dataRelAte = nullptr;
    QPushButton *btnRelIva = nullptr;
    QPushButton *btnRelPagamento = nullptr;
    QPushButton *btnRelArtigos = nullptr;
    QPushButton *btnRelOperador = nullptr;
    QButtonGroup *grupoTipoRelatorio = nullptr;
    QLabel *lblRelResumo = nullptr;
    QCheckBox *chkRelResumido = nullptr;
    QPushButton *btnRelImprimir = nullptr;
    QTableWidget *tabelaRelatorio = nullptr;
    QLabel *lblErroRelatorio = nullptr;
    int tipoRelatorio = 0;
    QVariantMap dadosRelatorio;
    QString erroDiasRelatorio;
    bool diasRelatorioCancelados = false;
    bool diasRelatorioLidos = true;
    // The last read of the period was cancelled (dadosRelatorio is then empty).
    bool relatorioCancelado = false;

    // Tax Authority tab: its texts, set again by retraduzir
    QLabel *lblAtTitulo = nullptr;
    QLabel *lblAtSub = nullptr;
    QPushButton *cartaoSaft = nullptr;
    QPushButton *cartaoAuditoria = nullptr;

    // re-translation: what the pages registered while the screen was built
    QList<QLabel *> labelsI18n;
    QList<QPushButton *> botoesI18n;
    // The hub's card titles and descriptions and the page headers' titles,
    // each with its key (27 pairs); the nine back buttons of the headers.
    QList<QPair<QLabel *, QString>> rotulosConfiguracoes;
    QList<QPushButton *> botoesVoltarConfiguracoes;

    // ---- Tax Authority series ----
    FonteNovaSerie *m_fonteNovaSerie = nullptr;
    std::unique_ptr<FonteNovaSerie> m_fonteLocal;
};

// The back office's API key as the store page shows it: "…" and its last four
// characters, "…" alone for eight characters or fewer.
QString mascararChaveApi(const QString &chave);

// The 40-column ticket helpers of the report print, free so that they can be
// checked alone: the text centred in 40 columns (cut to 40), and one HTML
// table row with the cells escaped.
QString centrarTexto(const QString &texto);
void linhaTabelaHtml(QString &html, const QStringList &celulas);
