#pragma once

#include "catalogo/ArtigoGestao.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class ComprasStockWidget;
class DatabaseManager;
class EtiquetasWidget;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QStackedWidget;
class QTableWidget;
class QDialog;
class WebSyncClient;
struct ArtigoBarcodeEdicao;
struct Comentario;
struct FamiliaGestao;
struct GravacaoArtigo;
struct GrupoOpcoesArtigo;
struct UtilizadorGestao;

// The master-data screen: a home page of eight cards (articles, families,
// comments, customers, suppliers, option groups, users, shelf labels), each
// opening its section page. Page k + 1 belongs to card k.
class TabelasWidget : public QWidget {
    Q_OBJECT
public:
    enum Pagina {
        PaginaInicio = 0,
        PaginaArtigos,
        PaginaFamilias,
        PaginaComentarios,
        PaginaClientes,
        PaginaFornecedores,
        PaginaGrupos,
        PaginaUtilizadores,
        PaginaEtiquetas
    };

    explicit TabelasWidget(DatabaseManager *db, QWidget *parent = nullptr);

    void definirWebSync(WebSyncClient *w) { webSync = w; }
    // The operator's gates: the users card and the nine catalogue edit buttons.
    void definirOperador(int id);
    int operador() const { return operadorId; }
    // Switches page (an index out of range keeps the current one) and
    // refreshes an embedded screen that is current.
    void mostrarPagina(int indice);
    int paginaAtual() const;
    // Texts again in the current language, the gates and the lists.
    void retraduzir();
    // False while the article list is read or still being written into its table.
    bool listaArtigosPronta() const { return artigosLidos == leituraArtigos && artigosNaTabela.isEmpty(); }

    // The long-press editors of the order screen; true when something was saved.
    bool editarArtigoPorId(int id);
    bool editarFamiliaPorId(int id);
    // The article editor on a, saved when it returns true (a.id then holds the id).
    bool editarArtigo(ArtigoGestao &a);
    // The family editor; true when it was saved. f itself is never written.
    bool editarFamilia(const FamiliaGestao &f);
    // The comment editor; true when it was saved. c itself is never written.
    bool editarComentario(const Comentario &c);
    // The option-group editor; true when saved, and g then holds the stored group.
    bool editarGrupoOpcoes(GrupoOpcoesArtigo &g);
    // The user editor; true when saved, and u then holds the saved values.
    bool editarUtilizador(UtilizadorGestao &u);
    // Warns and returns false unless the operator holds the group.
    bool verificarPermissao(const QString &grupo);

public slots:
    void atualizarTudo();

signals:
    void voltar();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void construirUi();
    QWidget *construirPaginaArtigos();
    QWidget *construirPaginaFamilias();
    QWidget *construirPaginaComentarios();
    QWidget *construirPaginaClientes();
    QWidget *construirPaginaGruposOpcoes();
    QWidget *construirPaginaUtilizadores();
    void definirCabecalhosClientes();
    void definirCabecalhosUtilizadores();
    // Placeholders, button texts and headers of the list pages.
    void retraduzirPaginas();

    void atualizarArtigos();
    void atualizarFamilias();
    void atualizarComentarios();
    void atualizarClientes();
    void atualizarGruposOpcoes();
    void atualizarUtilizadores();
    // The list read off the GUI thread arrived: the family filter and the table.
    void aplicarArtigos(const QList<ArtigoGestao> &lista);
    void filtrarArtigos();
    void preencherTabelaArtigos(const QList<ArtigoGestao> &lista);
    // A long list is written a slice per turn of the event loop, the rows on
    // show first; an action reading a row that is still to come fills it.
    void preencherLinhasArtigos(int de, int ate);
    void agendarTabelaArtigos();
    void continuarTabelaArtigos();
    void garantirLinhaArtigo(int linha);

    // Article list actions (TabelasWidgetArtigos.cpp).
    void novoArtigo();
    void editarArtigoSelecionado();
    void eliminarArtigo();

    // Family, comment, option-group, customer and user actions (TabelasWidgetEditores.cpp).
    void novaFamilia();
    void editarFamiliaSelecionada();
    void eliminarFamilia();
    void novoComentario();
    void editarComentarioSelecionado();
    void eliminarComentario();
    void novoGrupoOpcoes();
    void editarGrupoOpcoesSelecionado();
    void eliminarGrupoOpcoes();
    void novoCliente();
    void editarClienteSelecionado();
    void abrirContaCorrente();
    // Refuses (with its box) on a terminal: catalogue and users live on the serving station.
    bool recusarNoTerminal(const QString &chave);
    // The article editor's checks before a save (false: the dialog stays
    // open), its barcode buttons (true when the list changed; posicao -1
    // without a selected row) and its picture button.
    bool validarGravacaoArtigo(QDialog *dlg, const ArtigoGestao &a);
    // The article editor's steps (TabelasWidgetEditorArtigo.cpp): its barcode
    // section over the pending list (loaded for an artigoId of 1 or more), the
    // save of what it holds (false: refused, warned over the dialog), and the
    // warnings of the barcodes or groups that a save left out.
    void construirSeccaoBarcodes(QDialog &dlg, QFormLayout *form, int artigoId, QList<ArtigoBarcodeEdicao> &barcodes,
                                 QList<int> &indiceBarcodes);
    bool gravarArtigoDoEditor(QDialog *dlg, GravacaoArtigo &g);
    void avisarFalhasParciais(QDialog *dlg, const GravacaoArtigo &g);
    bool adicionarBarcode(QDialog *dlg, QList<ArtigoBarcodeEdicao> &lista);
    bool editarBarcodeSelecionado(QDialog *dlg, QList<ArtigoBarcodeEdicao> &lista, int posicao);
    bool removerBarcodeSelecionado(QDialog *dlg, QList<ArtigoBarcodeEdicao> &lista, int posicao);
    void escolherImagemArtigo(QDialog *dlg, QString &imagem, QLabel *preview, QPushButton *botao);
    // The picture button of both editors: upload through enviar, else a local copy.
    using EnvioImagem = bool (WebSyncClient::*)(const QString &, QString &, bool &, QString &);
    void escolherEnviarImagem(QDialog *dlg, QString &imagem, QLabel *preview, QPushButton *botao,
                              EnvioImagem enviar);
    void novoUtilizador();
    void editarUtilizadorSelecionado();
    void eliminarUtilizador();

    DatabaseManager *db = nullptr;
    WebSyncClient *webSync = nullptr;
    QStackedWidget *paginas = nullptr;
    QPushButton *cartaoUtilizadores = nullptr;
    QList<QPair<QLabel *, QString>> textosTraduziveis;
    QList<QPushButton *> botoesVoltar;
    int operadorId = 0;
    QPushButton *botaoVoltar = nullptr;
    QLabel *tituloEcra = nullptr;
    QPushButton *botaoAtualizar = nullptr;

    QTableWidget *tabelaArtigos = nullptr;
    QPushButton *botaoNovoArtigo = nullptr;
    QPushButton *botaoEditarArtigo = nullptr;
    QPushButton *botaoEliminarArtigo = nullptr;
    QLineEdit *pesquisaArtigos = nullptr;
    QComboBox *filtroFamilia = nullptr;
    QList<ArtigoGestao> artigos; // the list's fields only (gestaoArtigosLista)
    bool artigosPorDesenhar = false; // loaded while the page was not current
    quint64 leituraArtigos = 0; // the newest read asked for; older answers are dropped
    quint64 artigosLidos = 0;   // the read the list holds
    QString erroArtigos;        // why that read failed; empty when it did not
    // The fill under way: its rows, the slice drawn first and the next row to write.
    QList<ArtigoGestao> artigosNaTabela;
    quint64 preenchimentoArtigos = 0;
    int janelaArtigosDe = 0;
    int janelaArtigosAte = 0;
    int proximaLinhaArtigos = 0;
    int colunaAjustarArtigos = 0; // the fitted columns' next one, after the first slice
    int topoAjustadoArtigos = 0;  // the top row when the columns were fitted

    QTableWidget *tabelaFamilias = nullptr;
    QPushButton *botaoNovaFamilia = nullptr;
    QPushButton *botaoEditarFamilia = nullptr;
    QPushButton *botaoEliminarFamilia = nullptr;

    QTableWidget *tabelaComentarios = nullptr;
    QPushButton *botaoNovoComentario = nullptr;
    QPushButton *botaoEditarComentario = nullptr;
    QPushButton *botaoEliminarComentario = nullptr;

    QTableWidget *tabelaGrupos = nullptr;
    QPushButton *botaoNovoGrupo = nullptr;
    QPushButton *botaoEditarGrupo = nullptr;
    QPushButton *botaoEliminarGrupo = nullptr;

    QWidget *paginaUtilizadores = nullptr;
    EtiquetasWidget *etiquetas = nullptr;
    ComprasStockWidget *fornecedores = nullptr;

    QTableWidget *tabelaClientes = nullptr;
    QLineEdit *pesquisaClientes = nullptr;
    QPushButton *botaoNovoCliente = nullptr;
    QPushButton *botaoEditarCliente = nullptr;
    QPushButton *botaoContaCorrente = nullptr;

    QLabel *rotuloInfoUtilizadores = nullptr;
    QTableWidget *tabelaUtilizadores = nullptr;
    QPushButton *botaoNovoUtilizador = nullptr;
    QPushButton *botaoEditarUtilizador = nullptr;
    QPushButton *botaoEliminarUtilizador = nullptr;
};
