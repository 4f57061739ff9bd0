#pragma once

#include <QWidget>

#include <memory>

class DatabaseManager;
class FonteNovaSerie;
class QLabel;
class QCheckBox;
class QPushButton;
class QTableWidgetItem;
struct CredenciaisAT;
struct SerieAt;

// A card button of the management screen: icon and title, then a description.
QPushButton *criarBotaoCartao(const QString &icone, const QString &titulo, const QString &descricao);

// Management screen. Each tab lives in a feature file of its own
// (GestaoWidgetAt.cpp: the Tax Authority tab; GestaoWidgetSeries*.cpp: the
// Tax Authority series).
class GestaoWidget : public QWidget {
    Q_OBJECT
public:
    explicit GestaoWidget(DatabaseManager *db, QWidget *parent = nullptr);
    ~GestaoWidget() override;

    // Current operator; applies what depends on the operator's rights.
    void definirOperador(int operadorId);
    int operadorId() const { return m_operadorId; }

    // ---- Tax Authority tab (GestaoWidgetAt.cpp) ----
    QWidget *construirAt();
    void dialogoSaft();
    void dialogoAuditoriaAt();
    void imprimirTextoPre(const QString &titulo, const QString &texto);

    // Second copy of a document and refresh of the documents tab; hooks that
    // the documents tab fills in.
    virtual void reimprimirDocumento(int docId);
    virtual void atualizarDocumentos();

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

private:
    DatabaseManager *m_db = nullptr;
    int m_operadorId = 0;

    // ---- Tax Authority series ----
    FonteNovaSerie *m_fonteNovaSerie = nullptr;
    std::unique_ptr<FonteNovaSerie> m_fonteLocal;
    QPushButton *m_novaSerieBotao = nullptr; // utilities page, absent until built
    QLabel *m_credenciaisAtLabel = nullptr;  // utilities page, absent until built
};
