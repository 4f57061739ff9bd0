#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class DatabaseManager;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;
class WebSyncClient;

// First-run setup in four steps: language and country, company data, the
// administrator, zones and tables. Its texts carry Portuguese, English and
// Dutch together, since the language is chosen here. Finishing stores
// everything in one transaction; Escape, once confirmed, leaves without storing anything.
// Step 1 also offers importing a store configuration file instead.
class SetupWizardDialog : public QDialog {
    Q_OBJECT
public:
    explicit SetupWizardDialog(DatabaseManager *db, QWidget *parent = nullptr);

    // Asks before leaving the wizard unfinished.
    void reject() override;

private:
    struct LinhaZona {
        QWidget *linha = nullptr;
        QLineEdit *nome = nullptr;
        QSpinBox *mesas = nullptr;
        QPushButton *remover = nullptr;
    };

    QWidget *criarPaginaBoasVindas();
    QWidget *criarPaginaEmpresa();
    QWidget *criarPaginaAdministrador();
    QWidget *criarPaginaZonas();
    QPushButton *criarBotaoOpcao(const QString &texto, const QString &codigo, QWidget *pai);
    QWidget *criarCampo(const QString &titulo, bool obrigatorio, int maximo, QLabel **rotulo = nullptr);
    void adicionarZona(const QString &nome, int mesas);
    void removerZona(QWidget *linha);
    void atualizarBotoesRemover();
    void voltar();
    void avancar();
    void atualizarPasso();
    void aplicar();
    // The second road of step 1: a store configuration file, then the store's
    // history (a safety copy and empty local data first, when the back office
    // holds documents) and one synchronisation; problems are reported once and
    // the wizard closes whatever they were.
    void importarConfiguracao();
    bool restaurarComProgresso(WebSyncClient &cliente, QString &erro);
    void mostrarErro(const QString &texto);
    void esconderErro();
    void irPara(int indice);

    DatabaseManager *db;
    QStackedWidget *paginas = nullptr;
    QScrollArea *area = nullptr;
    QLabel *passoLabel = nullptr;
    QButtonGroup *grupoIdioma = nullptr;
    QButtonGroup *grupoPais = nullptr;
    QList<QLineEdit *> camposEmpresa;   // in the order of the "loja_" settings
    QLabel *nifLabel = nullptr;
    QString paisPosto;                  // the country name the wizard last put in the field (the seed's at first)
    QLineEdit *adminNome = nullptr;
    QLineEdit *adminPin = nullptr;
    QLineEdit *adminPinConfirmar = nullptr;
    QVBoxLayout *zonasLayout = nullptr;
    QList<LinhaZona> zonas;
    QLabel *erroLabel = nullptr;
    QPushButton *voltarBotao = nullptr;
    QPushButton *seguinteBotao = nullptr;
};
