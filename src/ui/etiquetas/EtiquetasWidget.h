#pragma once

#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class DatabaseManager;
class ModeloListaEtiquetas;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSpinBox;
class QTableView;
class QTimer;

// The shelf-label screen: a print list of articles with their copies, a
// template and an output, and the print button.
class EtiquetasWidget : public QWidget {
    Q_OBJECT
public:
    explicit EtiquetasWidget(DatabaseManager *db, QWidget *parent = nullptr);

    // Reloads the templates (keeping the chosen one) and the list.
    void atualizar();

    // ---- list ----
    void atualizarOpcoesModelo();
    void atualizarLista();
    void adicionarArtigos(const QVariantList &ids);
    void alterarCopias(int id, int copias);
    void removerArtigo(int id);
    void limparLista();

    // ---- adding articles ----
    void adicionarPorCodigo();
    void pesquisar(const QString &texto);
    void adicionarResultado(QListWidgetItem *item);
    void adicionarPorFamilia();
    void adicionarPrecoAlterado();

    // ---- output ----
    void imprimir();

private:
    // The print list's card: title, warning, table and "Limpar lista".
    QWidget *construirLista();
    // A tap on the copies of row linha: delta -1 or +1, or 0 for the keypad.
    void pedirCopias(int linha, int delta);
    void atualizarTitulo();
    void mostrarAviso();
    void relatar(const QVariantMap &resultado, bool termica);
    void imprimirPreVisualizacao(int modeloId, bool barcode, bool loja, int inicio, bool marcar);
    QVariantMap imprimirPdf(int modeloId, bool barcode, bool loja, int inicio, bool marcar, bool *cancelado);
    QVariantMap imprimirImpressora(int modeloId, bool barcode, bool loja, int inicio, bool marcar, bool *cancelado);

    DatabaseManager *db = nullptr;
    QVariantList lista;
    QLineEdit *editCodigo = nullptr;
    QLineEdit *editPesquisa = nullptr;
    QLineEdit *editDestino = nullptr;
    QListWidget *listaResultados = nullptr;
    QTableView *tabela = nullptr;
    ModeloListaEtiquetas *modelo = nullptr;
    QLabel *lblTituloLista = nullptr;
    QLabel *lblAviso = nullptr;
    QComboBox *comboModelo = nullptr;
    QComboBox *comboSaida = nullptr;
    QComboBox *comboDpi = nullptr;
    QSpinBox *spinInicio = nullptr;
    QCheckBox *chkBarcode = nullptr;
    QCheckBox *chkLoja = nullptr;
    QCheckBox *chkMarcar = nullptr;
    QCheckBox *chkIncluirNunca = nullptr;
    QWidget *painelTermica = nullptr;
    QWidget *painelInicio = nullptr;
    QTimer *temporizadorPesquisa = nullptr;
};
