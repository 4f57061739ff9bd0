#pragma once

#include "ui/stock/ComprasStockAjudas.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class ComprasStockWidget;
class DatabaseManager;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class QWidget;

// The editor of a new stock document: a purchase from a supplier ("CP"), a
// stock entry ("EN"), an exit ("SA") or a transfer ("TR"). A foldable header,
// a code field, the line table (for a purchase with costs, VAT, line totals
// and the automatic deposit row) and the save, which asks a purchase how it is
// paid. It runs modally over the purchasing screen, whose supplier editor,
// article pickers and operator it uses.
class DocumentoCompraDialog : public QDialog {
    Q_OBJECT
public:
    DocumentoCompraDialog(ComprasStockWidget *ecra, const QString &tipo);

    // The supplier chooser of a purchase (null for the other types); the
    // screen fills it and refills it after a new supplier.
    QComboBox *comboFornecedor() const { return m_fornecedor; }

private:
    // Building, top to bottom.
    void construirBarraCabecalho(QVBoxLayout *v);
    void construirCabecalho(QVBoxLayout *v);
    void construirOpcoesCompra(QFormLayout *form);
    void construirLinhaCodigo(QVBoxLayout *v);
    void construirTabela(QVBoxLayout *v);
    void construirRodape(QVBoxLayout *v);
    void ligarControlos();

    // Lines and totals.
    bool custosComIva() const;
    QVariantMap sdrDoArtigo(int artigoId);
    QVariantMap sdrDasLinhas();
    void atualizarTotais();
    void definirCelulaSdr(int linha, int coluna, const QString &texto, bool direita);
    void montarLinha(int i);
    void reconstruirLinhas();
    void removerLinha(int i);

    // Adding articles and the header controls.
    void adicionarLinha(const QVariantMap &artigo, double quantidade, double custo);
    void perguntarQtdCusto(const QVariantMap &artigo);
    void adicionarEscolhidos(const QVariantList &artigos);
    void codigoIntroduzido();
    void novoFornecedor();
    void alternarCabecalho();
    void guardarDefinicao(const QString &chave, bool ligado);
    void custosComIvaAlterado(bool ligado);

    // The save.
    QVariantList entradasDocumento() const;
    bool perguntarPagamento(const QString &fornecedorUid, QString &pagamento);
    void gravarDocumento();

    ComprasStockWidget *m_ecra = nullptr;
    DatabaseManager *m_db = nullptr;
    const QString m_tipo;
    const bool m_compra;
    int m_colRemover = 0;

    QList<LinhaDocumentoStock> m_linhas;
    // The deposit answer of one unit of each article, read once when its line is added.
    QHash<int, QVariantMap> m_sdrPorArtigo;

    QLabel *m_resumo = nullptr;
    QPushButton *m_botaoCab = nullptr;
    QWidget *m_cabecalho = nullptr;
    QComboBox *m_fornecedor = nullptr;
    QComboBox *m_armazem = nullptr;
    QComboBox *m_destino = nullptr;
    QComboBox *m_motivo = nullptr;
    QLineEdit *m_referencia = nullptr;
    QLineEdit *m_obs = nullptr;
    QCheckBox *m_custosComIva = nullptr;
    QCheckBox *m_sdrAuto = nullptr;
    QLineEdit *m_codigo = nullptr;
    QPushButton *m_pesquisar = nullptr;
    QTableWidget *m_tabela = nullptr;
    QLabel *m_totais = nullptr;
    QPushButton *m_gravar = nullptr;
};
