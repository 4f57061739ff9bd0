#pragma once

#include <QVariantMap>
#include <QWidget>

class DatabaseManager;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QVBoxLayout;

// The annual stock inventory page of the stock and purchasing screen: the
// year and reference date, the source of the quantities (catalogue or closed
// counts), the file options, a preview and the export of the file.
// The screen shows it from its tile (refusing on a terminal) and then calls
// carregarInventariosFechados(); voltar() asks for the home tiles.
class InventarioAnualWidget : public QWidget {
    Q_OBJECT
public:
    explicit InventarioAnualWidget(DatabaseManager *db, QWidget *parent = nullptr);

    // The options handed to the calculation and the file writer.
    QVariantMap opcoesInventarioAnual() const;

signals:
    void voltar();

public slots:
    void carregarInventariosFechados();
    void alterarAnoInventario(int ano);
    void alterarVersaoInventario(int indice);
    void preVisualizarInventarioAnual();
    void exportarInventarioAnual(bool semExistencias);

private:
    // The page's parts, top to bottom.
    void construirData(QVBoxLayout *v);
    void construirFonte(QVBoxLayout *v);
    void construirOpcoes(QVBoxLayout *v);
    void construirBotoes(QVBoxLayout *v);
    void construirResultado(QVBoxLayout *v);

    // Summary, warnings and lines of a calculation (or of the file writer's
    // result, which carries the calculation).
    void mostrarResultado(const QVariantMap &r);
    // The calculation, or the file when ficheiro, through the progress dialog;
    // a cancelled one gives "ok" false and "cancelado" true.
    QVariantMap calcularEmFundo(const QVariantMap &opcoes, bool ficheiro);

    DatabaseManager *m_db = nullptr;
    QSpinBox *anoInventario = nullptr;
    QDateEdit *dataReferencia = nullptr;
    QRadioButton *fonteCatalogo = nullptr;
    QRadioButton *fonteInventario = nullptr;
    QWidget *painelInventarios = nullptr;
    QTableWidget *tabelaInventarios = nullptr;
    QCheckBox *completarCatalogo = nullptr;
    QCheckBox *recuarContagem = nullptr;
    QCheckBox *semControlo = nullptr;
    QComboBox *comboVersao = nullptr;
    QComboBox *comboCusto = nullptr;
    QComboBox *comboFormato = nullptr;
    QLabel *avisoVersao = nullptr;
    QLabel *resumoInventario = nullptr;
    QLabel *avisosInventario = nullptr;
    QTableWidget *tabelaPreVisualizacao = nullptr;
};
