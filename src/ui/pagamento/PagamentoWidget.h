#pragma once

#include "comanda/ItemComanda.h"
#include "pagamento/Parcela.h"
#include "sala/ContaLida.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class DatabaseManager;
class PainelEscalavelView;
class QGraphicsScene;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
struct Cliente;
struct ResultadoVenda;

// The order summary of the payment screen as rich text: one row per line
// (quantity, escaped designation, net amount), discount rows, the chosen
// document and the total as handed over.
QString resumoPagamentoHtml(const QList<ItemComanda> &itens, double total, const QString &documento);

// The payment page: collects payment parts for an order in one or several
// methods, then registers the sale (or the whole order as a credit invoice),
// hands counter orders to production, prints the receipt and emits
// pagamentoConcluido. It writes nothing to the database itself.
class PagamentoWidget : public QWidget {
    Q_OBJECT
public:
    explicit PagamentoWidget(DatabaseManager *db, QWidget *parent = nullptr);

    // Starts a payment afresh: no parts, the whole total due, cash selected.
    // mesa_id 0 or less is a counter sale; documento "", "FS" or "FR";
    // conta: the open account and the version its lines were read with. A
    // sale refused because the account was paid or changed elsewhere is
    // shown, and the screen goes back to the tables (cancelar).
    void iniciarPagamento(const ContaLida &conta, QList<ItemComanda> itens, double total, QString mesa_nome,
                          QString operador_nome, int operador_id, QList<int> consulta_ids, int mesa_id,
                          QString documento);
    void retraduzir();

    const QList<Parcela> &parcelasConfirmadas() const { return parcelas; }
    double restanteAPagar() const { return restante; }
    QString metodoAtual() const { return metodo; }

    // Replaceable calls out (tests record them): the counter production
    // hand-off and the customer picker. Empty functions put back the real ones.
    using EnvioBalcao = std::function<void(QWidget *, DatabaseManager *, const QList<ItemComanda> &, const QString &,
                                           const QString &)>;
    using EscolhaCliente = std::function<bool(QWidget *, DatabaseManager *, Cliente *, int)>;
    void definirEnvioBalcao(EnvioBalcao envio) { envioBalcao = std::move(envio); }
    void definirEscolhaCliente(EscolhaCliente escolha) { escolhaCliente = std::move(escolha); }

signals:
    void pagamentoConcluido();
    void cancelar();

public slots:
    void onMetodoSelecionado(QString metodo);
    void onRecebidoAlterado(QString texto);
    void onConfirmarPagamento();
    void onMontanteRapido(double valor);
    void removerParcela(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void construir();
    QWidget *construirConteudo();
    void finalizarVenda();
    void pagarContaCorrente();
    // After a registered document: production hand-off or sent quantities
    // cleared, the receipt, then pagamentoConcluido.
    void concluirDocumento(const ResultadoVenda &r);
    void refrescarParcelas();
    void ajustarConteudo();
    void preencherRestante();
    void atualizarRotuloValor();
    double valorCampo(bool *ok) const;

    DatabaseManager *db;
    ContaLida conta;
    int mesa_id = 0;
    int operador_id = 0;
    double total = 0.0;
    QString metodo; // code of the chosen method; the cash method at the start
    bool recebidoPreenchido = false;
    QString mesa_nome;
    QString operador_nome;
    QList<ItemComanda> itens;
    QList<int> consulta_ids;
    QString documento;
    QList<Parcela> parcelas;
    double restante = 0.0;

    EnvioBalcao envioBalcao;
    EscolhaCliente escolhaCliente;

    QLabel *tituloResumo = nullptr;
    QLabel *resumoLabel = nullptr;
    QWidget *hostDireito = nullptr;
    QWidget *conteudo = nullptr;
    QGraphicsScene *cena = nullptr;
    PainelEscalavelView *vista = nullptr;
    QLabel *valorLabel = nullptr;
    QLabel *tituloMetodo = nullptr;
    QList<QPushButton *> botoesMetodo;
    QPushButton *contaCorrenteBotao = nullptr;
    QListWidget *listaParcelas = nullptr;
    QWidget *painelRapido = nullptr;
    QPushButton *limparBotao = nullptr;
    QLabel *rotuloRecebido = nullptr;
    QLineEdit *campoRecebido = nullptr;
    QLabel *trocoLabel = nullptr;
    QPushButton *cancelarBotao = nullptr;
    QPushButton *confirmarBotao = nullptr;
};
