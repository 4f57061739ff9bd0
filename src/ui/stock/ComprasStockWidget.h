#pragma once

#include "ui/stock/ComprasStockAjudas.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <array>

class DatabaseManager;
class InventarioAnualWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;

// The stock and purchasing screen: a home page of tiles, five list pages
// (purchases, warehouse documents, stock counts, suppliers, supplier
// accounts) and the annual-inventory page, with the dialogs that enter
// documents and suppliers. In suppliers-only mode it opens on the suppliers
// list without its header; the catalogue screen hosts it so.
class ComprasStockWidget : public QWidget {
    Q_OBJECT
public:
    ComprasStockWidget(DatabaseManager *db, QWidget *parent = nullptr, bool apenasFornecedores = false);

    // Full mode: the home tiles. Suppliers-only: page 4, refilled.
    void mostrarInicio();
    // Refills the table of page 1 to 5; other values do nothing.
    void carregarLista(int pagina);
    // A tile's reaction: pages 1 to 5 shown and refilled; page 6 refused on a terminal.
    void abrirPagina(int pagina);

    // The modal editor of a new document: "CP", "EN", "SA" or "TR".
    void editarDocumento(const QString &tipo);
    // The modal supplier editor; true when saved (novoId gets the saved id).
    bool editarFornecedor(const QVariantMap &dados, int *novoId = nullptr);
    // Refills the open purchase editor's supplier chooser; uidSelecionar becomes current.
    void recarregarFornecedores(const QString &uidSelecionar);
    // One article picked with a tap; empty when cancelled.
    QVariantMap escolherArtigo(QWidget *pai, const QString &termoInicial);
    // Several articles marked, in marking order; empty when cancelled.
    QVariantList marcarArtigos(QWidget *pai, const QString &termoInicial);
    // Read-only detail boxes; an id that no longer exists says so, a failed read shows its error.
    void verCompra(qlonglong id);
    void verDocumentoArmazem(qlonglong id);
    // The texts of the detail boxes; empty when the document cannot be shown, with
    // erro = the database's text of a failed read (empty for a missing id).
    QString textoCompra(qlonglong id, QString *titulo = nullptr, QString *erro = nullptr);
    QString textoDocumentoArmazem(qlonglong id, QString *titulo = nullptr, QString *erro = nullptr);

    // Settlement screens (ComprasStockWidgetLiquidacoes.cpp) and stock-count screens
    // (ComprasStockWidgetInventarios.cpp).
    void dialogoLiquidacao(const QString &fornecedorUid, const QString &fornecedorNome);
    // The settlement dialog's running total: the ticked rows' amounts, rounded to cents.
    void atualizarTotalLiquidacao(const QList<QCheckBox *> &marcas, const QList<QLineEdit *> &valores, QLabel *total);
    void historicoLiquidacoes();
    void novoInventario();
    void abrirInventario(qlonglong id);

    // The screen's style sheet, which its dialogs share.
    static QString estilo();
    // The same for the settlement and count dialogs: every button 44 px high,
    // also in the message boxes they open.
    static QString estiloDialogoToque();

    DatabaseManager *db = nullptr;
    int operadorId = 0;
    QStackedWidget *pilha = nullptr;
    std::array<QTableWidget *, 6> tabelas{};
    QLineEdit *pesquisaFornecedores = nullptr;
    QLineEdit *pesquisaContas = nullptr;
    bool apenasFornecedores = false;
    QWidget *cabecalhoFornecedores = nullptr;
    // The line under each list that says its read failed (index = page).
    std::array<QLabel *, 6> errosLista{};
    // Page 6 of the stack.
    InventarioAnualWidget *inventarioAnual = nullptr;

private:
    QWidget *construirPagina(int pagina);
    // The reaction to a double-click on row linha of list page pagina.
    void abrirLinhaLista(int pagina, int linha);
    void voltarInicio();
    void preencherTabela(int pagina, const QVariantList &registos);

    // The supplier chooser of the purchase editor that is open, if any.
    QPointer<QComboBox> comboFornecedores;
};
