#pragma once

#include "comanda/ItemComanda.h"
#include "producao/RotaProducao.h"
#include "sala/Artigo.h"
#include "sala/ContaLida.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class DatabaseManager;
class QLabel;
class QLineEdit;
class QListWidget;
class QGridLayout;
class QPushButton;
class QStackedWidget;
class QTimer;
class TabelasWidget;
struct BarcodeArtigo;
struct GrupoOpcoesArtigo;
struct GuiaLinha;
struct ResultadoQuebra;

// The order screen: one table's open account or the counter sale, with the
// family and article tiles, the barcode field, the order list and the
// document, discount and payment actions. Every change of the order ends in
// atualizarComanda, which redraws the list and writes the account back.
class ComandaWidget : public QWidget {
    Q_OBJECT
public:
    explicit ComandaWidget(DatabaseManager *db, QWidget *parent = nullptr);
    ~ComandaWidget() override;

    // Enters a table (mesa_id above 0) or the counter (0). False, after a
    // warning with the database's text, when the table's account could not
    // be read or opened: nothing is shown and the caller goes back.
    bool carregarMesa(int mesa_id, const QString &mesa_nome, int operador_id, const QString &operador_nome);
    void atualizarBotoesRetalho();
    void retraduzir();

    // Redraws the order and writes it to the open account (compare-and-set).
    void atualizarComanda();
    bool exigirPermissao(const QString &chave);
    void limparComanda();
    double totalComanda();
    QString unidadeArtigo(int artigo_id) const;
    bool temLinhas() const { return !itens.isEmpty(); }
    // The last write-back of the table failed; cleared by the next success.
    bool naoGuardado() const { return m_naoGuardado; }
    // The table's open account as last read or written (id 0 at the counter):
    // what the document that closes it is checked against.
    const ContaLida &conta() const { return m_conta; }

    bool escolherOpcoes(const QList<GrupoOpcoesArtigo> &grupos, QStringList &escolhas, double &acrescimo);
    void editarQuantidade(int indice);
    void editarPrecoUnitario(int indice);
    void editarComentarios(int indice);
    void menuLinha(const QPoint &pos);
    void escolherDocumento();
    void atualizarBotaoDocumento();
    void aplicarDesconto();
    void adicionarArtigoBarcode(const BarcodeArtigo &r);

    // Tiles.
    void construirPainelFamilias();
    void recarregarArtigosERotas();
    bool atualizarContagensFamilias(const QList<int> &ids);
    void construirPainelNivel();
    void mostrarNivel(int familia_id, const QString &familia_nome, bool temSubfamilias);
    void mostrarSubfamilia(int familia_id, const QString &nome);
    QWidget *criarTileFamilia(int id, const QString &nome, int nArtigos, const QString &cor, const QString &img,
                              std::function<void()> aoTocar);
    QWidget *criarTileArtigo(const Artigo &artigo);
    void ligarAcoesTile(QPushButton *botao, std::function<void()> aoTocar, std::function<void()> aoPressionarLongo);
    bool familiaTemArtigos(int familia_id) const;
    int contarArtigosFamilia(int familia_id) const;
    void recarregarCatalogo();

    // Production dispatch of the table (new and taken-back quantities).
    bool enviarComandaSeccao();
    // Order-ending actions.
    void registarDesperdicio();
    void faturaCredito();
    void suspenderVenda();
    void emitirGuiaComanda();
    void imprimirConsulta();
    void anularLinhaOuLimpar();
    void imprimirTalaoDesperdicio(const ResultadoQuebra &r);
    // Transport-document lines of the order: one per article, quantities
    // merged, in the article's unit; lines without an article left out.
    QList<GuiaLinha> linhasGuia() const;

    // The transport-document form: true when a document was issued. Unset,
    // the screen says this build has no such form and issues nothing.
    using EmissaoGuia = std::function<bool(QWidget *pai, DatabaseManager *db, int operador_id, const QString &tipo,
                                           const QList<GuiaLinha> &linhas, const QVariantMap &dados)>;
    EmissaoGuia emissaoGuia;

    // State (read by the main window and by the actions).
    DatabaseManager *m_db = nullptr;
    int mesa_id = 0;
    QString mesa_nome;
    int operador_id = 1;
    QString operador_nome;
    // Lines (stored form) of writes whose outcome is unknown since the last
    // one confirmed, newest last: the serving station may hold any of them.
    QStringList escritasIncertas;
    QList<ItemComanda> itens;
    QMap<int, double> quantidadesEnviadas;
    QList<int> consulta_ids;
    QString tipoDocumento;
    bool takeawayBalcao = false;
    bool retalho = false;
    QList<int> indicesLinhas;
    QList<Artigo> artigosCache;
    qint64 marcaArtigos = -1; // atualizarArtigosVenda
    // The loaded articles and family page are kept between tables until a
    // catalogue change (DatabaseManager::catalogoAlterado: a write here, or
    // on a terminal one on the serving station) makes them stale; a screen
    // that is shown then takes the change at once (atualizarCatalogoVisivel).
    bool catalogoDesatualizado = true;
    QMap<int, RotaProducao> rotasProducao;
    TabelasWidget *ecraTabelas = nullptr;

    // Tiles state.
    QMap<int, QVariantMap> familiasPorId;
    QMap<int, QList<int>> subfamiliasPorPai;
    QHash<int, int> artigosPorFamilia;          // direct articles per family, one pass over the cache
    QHash<int, QString> unidadesPorArtigo;
    int nivelPaiId = -1;
    QString nivelPaiNome;
    int familiaAtualId = -1;
    bool pressaoLongaAtiva = true;
    bool usaScanner = true;
    int pressaoLongaMs = 2000;

signals:
    void voltarPedido();
    void irPagar(ContaLida conta, QList<ItemComanda> itens, double total, QList<int> consulta_ids);
    void irGestao();
    void irCaixa();

public slots:
    void mostrarFamilias();
    void mostrarArtigos(int familia_id, QString familia_nome);
    void adicionarArtigo(Artigo artigo, double quantidadeForcada = 0, double precoUnitForcado = -1);
    void removerLinha(int row);
    void onPagar();
    void processarCodigoLido();
    void voltarNivel();
    void onVoltar();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // A stale catalogue on a shown screen: recarregarCatalogo at the first
    // quiet moment (no dialog, menu or press on the screen, since a tile may
    // be what opened it); lines keep the prices they were added at.
    void atualizarCatalogoVisivel();
    void construirPainelComanda(QWidget *painel);
    void criarLinha(int indice, const ItemComanda &linha, double quantidade, bool destacar, bool mostrarComentarios);
    void atualizarInfoSdr();
    void alternarTakeaway(bool ligado);
    void aplicarFoco();
    void acaoMesasCaixa();
    void acaoClientes();
    void acaoComentario();
    void editarFamiliaLongo(int id);
    void editarArtigoLongo(int id);
    void preencherGrelhaNivel(const QList<QWidget *> &tiles);
    // Reads the table's first account or opens one; false with erro when
    // the read or the opening failed.
    bool carregarConta(QString &erro);
    // Writes the lines on the version read; false (and the operator told)
    // when they are not stored.
    bool gravarConta();
    void marcarNaoGuardado(bool marcar);
    int linhaAtual() const;
    // After a document that ends the order (waste, credit invoice, transport
    // document): empties the screen without writing the account back.
    void esvaziarAposDocumento();

public:
    // Widgets (object names match).
    QPushButton *botaoVoltar = nullptr;
    QLabel *tituloMesa = nullptr;
    QLabel *marcaNaoGuardado = nullptr;
    QLineEdit *campoCodigo = nullptr;
    QStackedWidget *pilhaPaineis = nullptr;
    QWidget *painelFamilias = nullptr;
    QWidget *painelNivel = nullptr;
    QGridLayout *gridNivel = nullptr;
    QLabel *tituloNivel = nullptr;
    QPushButton *botaoVoltarNivel = nullptr;
    QLabel *legendaMesa = nullptr;
    QLabel *legendaOperador = nullptr;
    QLabel *labelMesa = nullptr;
    QLabel *labelOperador = nullptr;
    QPushButton *botaoTakeaway = nullptr;
    QListWidget *listaComanda = nullptr;
    QLabel *labelSdr = nullptr;
    QLabel *legendaTotal = nullptr;
    QLabel *labelTotal = nullptr;
    QPushButton *botaoImprimirConta = nullptr;
    QPushButton *botaoLimpar = nullptr;
    QPushButton *botaoPagar = nullptr;
    QPushButton *botaoGestao = nullptr;
    QPushButton *botaoMesas = nullptr;
    QPushButton *botaoClientes = nullptr;
    QPushButton *botaoDesconto = nullptr;
    QPushButton *botaoDocumento = nullptr;
    QPushButton *botaoComentario = nullptr;

private:
    QTimer *m_temporizadorCatalogo = nullptr;
    ContaLida m_conta{0, 0}; // a new account's lines start at version 0
    bool m_catalogoLido = false; // the first entry to a table or the counter reads it
    // Why the articles or families could not be read last time; empty when
    // they were. A family page built without them shows it instead of tiles.
    QString m_erroCatalogo;
    bool m_paginaComAviso = false;
    bool m_naoGuardado = false;
    bool m_gravando = false;
    QStringList m_assinaturas;  // what each row of listaComanda shows
    int m_linhaRefresh = 0;
};

// Text of an option button: a tick or five blanks, then the name and, for a
// surcharge above 0, "  (+x.xx)".
QString textoOpcao(const QString &nome, double preco_extra, bool ligada);
// A bottom-bar button of the order screen.
QPushButton *criarBotaoBarra(const QString &texto, const QString &cor);
// Picture of a tile: a plain name inside the data folder's images folder.
QPixmap carregarImagem(const QString &nome);
// The modal article picker of the barcode link; the chosen id, 0 for none.
int dialogoEscolherArtigo(QWidget *pai, ComandaWidget *comanda);
// Quantity and optional fixed price of a barcode pack; false when cancelled.
bool dialogoQuantidadePreco(QWidget *pai, double &quantidade, bool &temPreco, double &preco);
