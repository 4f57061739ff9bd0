#pragma once

#include "devices/DestinoImpressao.h"

#include <QList>
#include <QPair>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class ComprasStockWidget;
class DatabaseManager;
class FonteNovaSerie;
class PaginaIndisponivel;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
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
// (the Tax Authority tab) and GestaoWidgetSeries*.cpp (series). Widget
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
    // The back-office client whose run the van-sales screen offers; none
    // hides its button. Not owned; it outlives this screen.
    void definirWebSync(WebSyncClient *cliente) { m_webSync = cliente; }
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
        return int(labelsI18n.size() + botoesI18n.size() + labelsConfig.size() + botoesVoltarConfig.size());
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
    void voltarCartoesConfig();
    void abrirSeccaoConfig(int indice);
    void gravarDescricaoPosto();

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
    // The per-day form of the print: the days of the period that had sales.
    QVariantList diasDoRelatorio(bool &ok);
    // A page this build does not have yet: names it and says so.
    PaginaIndisponivel *paginaIndisponivel(const QString &chaveTitulo);
    // A document through the receipt dialog, as every document print goes:
    // printed at once when direct printing applies, else the dialog.
    void mostrarRecibo(const QString &mesaNome, const QList<ItemComanda> &itens, const ResultadoVenda &venda);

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
    QPushButton *btnDocumentos = nullptr;
    QPushButton *btnTabelas = nullptr;
    QPushButton *btnRelatorios = nullptr;
    QPushButton *btnAt = nullptr;
    QPushButton *btnAutovenda = nullptr;
    QPushButton *btnComprasStock = nullptr;
    QPushButton *btnSincronismo = nullptr;
    QPushButton *btnConfiguracoes = nullptr;
    // Stand-ins for the configuration hub (page 2) and the stock and
    // purchasing screen (page 5) until they are built.
    PaginaIndisponivel *paginaConfiguracoes = nullptr;
    ComprasStockWidget *paginaComprasStock = nullptr;

    // Controls of the configuration pages that the rights and the handlers
    // above touch; the pages create them.
    QLabel *lblSyncBloqueado = nullptr;
    QPushButton *btnSyncDesbloquear = nullptr;
    QLabel *lblSyncUltima = nullptr;
    QPushButton *btnReporBackup = nullptr;
    QPushButton *btnNovaSerie = nullptr;
    QCheckBox *chkModoDemo = nullptr;
    QPushButton *btnResetLoja = nullptr;
    QStackedWidget *paginasConfig = nullptr;
    QLineEdit *editPostoDescricao = nullptr;
    QLabel *m_credenciaisAtLabel = nullptr; // utilities page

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

    // Tax Authority tab: its texts, set again by retraduzir
    QLabel *lblAtTitulo = nullptr;
    QLabel *lblAtSub = nullptr;
    QPushButton *cartaoSaft = nullptr;
    QPushButton *cartaoAuditoria = nullptr;

    // re-translation: what the pages registered while the screen was built
    QList<QLabel *> labelsI18n;
    QList<QPushButton *> botoesI18n;
    QList<QPair<QLabel *, QString>> labelsConfig;
    QList<QPushButton *> botoesVoltarConfig;

    // ---- Tax Authority series ----
    FonteNovaSerie *m_fonteNovaSerie = nullptr;
    std::unique_ptr<FonteNovaSerie> m_fonteLocal;
};

// The 40-column ticket helpers of the report print, free so that they can be
// checked alone: the text centred in 40 columns (cut to 40), and one HTML
// table row with the cells escaped.
QString centrarTexto(const QString &texto);
void linhaTabelaHtml(QString &html, const QStringList &celulas);
