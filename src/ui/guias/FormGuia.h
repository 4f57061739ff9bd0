/*
 * Declares the form that collects the lines, the loading and unloading places, the recipient and
 * the transport details of one document and turns them into a NovaGuia. The caller supplies the
 * starting lines, a document of origin by pointer and recipient values, then reads the outcome
 * from `resultado`. The lines live twice, in `linhas` and as table rows, so one method rebuilds
 * the rows and another reads them back.
 */
#pragma once

#include "guias/Guia.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantMap>

// Only pointers to these types are used here, so forward declarations are enough; code that calls
// through the pointers must include the full headers.
class DatabaseManager;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

// The form in which one new GT or GA is prepared and issued. Accepted only
// after a successful issue; `resultado` holds the last attempt.
class FormGuia : public QDialog {
public:
    FormGuia(QWidget *pai, DatabaseManager *db, int operadorId, const QString &tipo, const QList<GuiaLinha> &linhas,
             const Guia *origem, const QVariantMap &destinatario);

    ResultadoEmissaoGuia resultado;

    // The request the form would send now (lines read from the table first).
    NovaGuia pedido();
    void preencherDestinatario(const QString &nome, const QString &nif, const QString &morada, const QString &cp,
                               const QString &localidade);
    void reconstruirLinhas();
    void lerLinhasDaTabela();
    // Returns the stored list without reading the table first, so a cell edited since the last
    // lerLinhasDaTabela() may not show in it. The reference lasts only as long as the form.
    const QList<GuiaLinha> &linhasAtuais() const { return linhas; }

private:
    // One set of place controls. `carga` and `descarga` are both of this type, so the same helpers
    // can work on either.
    struct Local {
        QComboBox *combo = nullptr;
        QLineEdit *morada = nullptr;
        QLineEdit *cp = nullptr;
        QLineEdit *localidade = nullptr;
    };

    void construirCabecalho(QVBoxLayout *lay);
    void construirPainel(QVBoxLayout *lay);
    void construirDestinatario(QVBoxLayout *layPainel);
    void construirTransporte(QVBoxLayout *layPainel);
    void construirLinhas(QVBoxLayout *lay);
    void construirFundo(QVBoxLayout *lay);
    QWidget *criarGrupoLocal(const QString &titulo, bool carga);
    void atualizarPlaceholdersLocal(const Local &l);
    QString resumoLocal(const Local &l) const;
    const ArmazemRede *armazem(int id) const;
    void recolherExpandir();
    void escolherCliente();
    void procurarNif();
    void marcarGlobal(bool ligado);
    void seguirMatricula();
    void adicionarLinhas();
    void removerLinha(int i);
    void prefillRegresso(const Guia &origem);
    void emitir();

    DatabaseManager *db = nullptr;
    int operadorId = 0;
    QString tipo;
    QString origemUid;
    bool ga = false;
    QList<GuiaLinha> linhas;
    QList<ArmazemRede> armazens;

    QWidget *painel = nullptr;
    QLabel *lblResumo = nullptr;
    QPushButton *btnRecolher = nullptr;
    Local carga;
    Local descarga;
    QCheckBox *chkProprio = nullptr;
    QCheckBox *chkGlobal = nullptr;
    QLabel *lblGlobal = nullptr;
    QGroupBox *grpDest = nullptr;
    QLineEdit *edNif = nullptr;
    QLineEdit *edNome = nullptr;
    QLineEdit *edMorada = nullptr;
    QLineEdit *edCp = nullptr;
    QLineEdit *edLocalidade = nullptr;
    QDateTimeEdit *dtInicio = nullptr;
    QLineEdit *edMatricula = nullptr;
    QLineEdit *edObs = nullptr;
    QTableWidget *tabela = nullptr;
    int colQtd = 2;
};
