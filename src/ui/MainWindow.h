#pragma once

#include "comanda/ItemComanda.h"
#include "sala/ContaLida.h"
#include "sync/PedidoMesa.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

class ComandaWidget;
class DatabaseManager;
class EtiquetaElidida;
class GestaoWidget;
class LoginWidget;
class MesasWidget;
class PagamentoWidget;
class PedidosMesaClient;
class PedidosMesaDialog;
class TabelasWidget;
class QCloseEvent;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class WebSyncClient;

// What the network badge of the header shows.
struct BadgeRede {
    bool visivel = false;
    QString texto;
    QString dica;
};

// The badge for a station that serves terminals, runs as terminal number
// posto, or neither (hidden).
BadgeRede badgeRede(bool servidor, bool terminal, int posto);

// Period of the back-office synchronisation from "sync_intervalo_min":
// n minutes for a whole n of 1 or more, else 5 minutes.
int intervaloSyncMs(const QString &minutos);

// The single top-level window: a fixed header (brand, shop name, status line,
// sync button, network badge, operator, clock, exit) above a stack of six
// pages: login, tables, order, payment, management, catalogue tables.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    enum Pagina { PaginaLogin = 0, PaginaMesas, PaginaComanda, PaginaPagamento, PaginaGestao, PaginaTabelas };

    explicit MainWindow(DatabaseManager *db, QWidget *parent = nullptr);

    int operadorAtual() const { return operadorId; }
    int mesaAtual() const { return mesaId; }
    QString mesaAtualNome() const { return mesaNome; }

public slots:
    void onLoginSucesso(int operador_id, QString operador_nome);
    void abrirComanda(int mesa_id, QString mesa_nome);
    void voltarMesas();
    void irParaPagamento(ContaLida conta, QList<ItemComanda> itens, double total, QList<int> consulta_ids);
    void pagamentoConcluido();
    void atualizarRelogio();
    void atualizarBotaoSync();
    void atualizarBadgeRede();
    void executarSyncPeriodico();
    void sincronizarManualmente();
    void verificarHistoricoPendenteSilencioso();
    // End of a synchronisation run: the status line and the button's look.
    void sincronizacaoConcluida(bool ok, QString mensagem);
    void atualizarNomeLojaHeader(QString nome);
    void avisarLigacaoServidorPerdida();
    // Clears the lost-link warning (only that) once the serving station answers.
    void avisarLigacaoServidorRetomada();
    // The terminal's client found its serving station older than itself.
    void avisarServidorDesatualizado();
    // A write of operador (0: whoever is logged in) was refused because that
    // operator cannot act any more: back to the login, telling why. Waits for
    // an open modal window to close first.
    void operadorRecusado(int operador, const QString &motivo);
    // Online table orders (MainWindowPedidosMesa.cpp).
    void onPedidosMesaRecebidos(QList<PedidoMesa> pedidos, QString horaServidor);
    void lancarAceitesNoSite(QList<PedidoMesa> porLancar);
    void abrirPedidosMesa();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *construirCabecalho();
    void atualizarBotaoOperador();
    void terminarSessao();
    // Nobody logged in; the login page.
    void irParaLogin();
    void verificarCaixaAoEntrar();
    bool confirmarSaida();
    void verificarGestao();
    void abrirCaixa(bool vindoDasMesas);
    void modoVendaMudou();
    void refrescarPerfilLoja();
    void abrirBalcao();
    void mostrarPagina(Pagina p);
    bool comandaTemLinhas() const;
    // Online table orders: the client and its timer (only when the back
    // office was configured at start), the bell, and the failures text.
    void ligarPedidosMesa();
    void atualizarBotaoPedidosMesa();
    QString avisoMesaAberta(int mesa_id) const;
    QString avisoPorLancar() const;

    DatabaseManager *db;
    QStackedWidget *pilha = nullptr;
    LoginWidget *loginWidget = nullptr;
    MesasWidget *mesasWidget = nullptr;
    ComandaWidget *comandaWidget = nullptr;
    PagamentoWidget *pagamentoWidget = nullptr;
    GestaoWidget *gestaoWidget = nullptr;
    // The catalogue screen is not in this build yet; its place in the stack
    // holds an honest stand-in page.
    TabelasWidget *tabelasWidget = nullptr;
    QLabel *relogioLabel = nullptr;
    QLabel *nomeLojaLabel = nullptr;
    QLabel *marcaLabel = nullptr;
    QLabel *badgeRedeLabel = nullptr;
    QTimer *relogioTimer = nullptr;
    QPushButton *sairBotao = nullptr;
    QPushButton *operadorBotao = nullptr;
    // Back-office client, always created; the timer only when it was configured at start.
    WebSyncClient *webSync = nullptr;
    QTimer *syncTimer = nullptr;
    EtiquetaElidida *estadoLabel = nullptr;
    QPushButton *syncBotao = nullptr;
    QPushButton *pedidosBotao = nullptr;
    PedidosMesaClient *pedidosMesa = nullptr;
    QTimer *pedidosTimer = nullptr;
    QPointer<PedidosMesaDialog> pedidosDialog;
    QList<PedidoMesa> pedidosPendentes;
    QString horaServidor;
    QSet<QString> codigosPendentes;
    QMap<QString, QString> falhasLancamento; // code -> "table: reason"
    bool lancandoAceites = false;
    // The status line shows the lost-link warning.
    bool m_avisoLigacao = false;
    int operadorId = 0;
    QString operadorNome;
    int mesaId = 0;
    QString mesaNome;
};
