/*
 * Runs a modal dialog in which the operator finds a customer, ticks open invoices and issues a
 * receipt for all or part of their total. One ContasClientes object holds the controls and the
 * state, and the free functions pass it along by reference. Searching refills the list, and a
 * change of row leads to selecionar(), which reads the invoices and the balance and resets the
 * amounts. Ticking an invoice recomputes the amount to receive. emitirRecibo() validates, confirms
 * and registers, after which mostrarRecibo() reloads the list and selects the customer again, so
 * that the screen shows what the database now holds.
 */
#include "ui/clientes/DialogosClientes.h"

#include "app/Relogio.h"
#include "clientes/Cliente.h"
#include "clientes/ReciboCliente.h"
#include "clientes/RegrasContaCorrente.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "pagamento/MetodoPagamento.h"
#include "ui/CoresTema.h"
#include "ui/clientes/ModeloFaturasPendentes.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QButtonGroup>
#include <QDate>
#include <QDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString t(const QString &chave, const QVariantMap &vars = {})
{
    return I18n::t(chave, vars);
}

// What the dialog holds for one call: its controls and its state.
struct ContasClientes {
    ContasClientes(QWidget *pai, DatabaseManager *db, int operador_id, const QString &operador_nome)
        : dlg(pai), db(db), operador_id(operador_id), operador_nome(operador_nome)
    {
    }

    // A member and not a heap object, so the dialog ends with this struct. The control pointers
    // below do not own anything: their widgets belong to Qt parents.
    QDialog dlg;
    DatabaseManager *db;
    const int operador_id;
    const QString operador_nome;
    const QString titulo = t(QStringLiteral("clientes.titulo"));

    // These pointers stay null until construirEsquerda() and construirDireita() fill them; nothing
    // that uses them may run earlier.
    QLineEdit *pesquisa = nullptr;
    QListWidget *lista = nullptr;
    QPushButton *novoBtn = nullptr;
    QPushButton *editarBtn = nullptr;
    QLabel *cabecalho = nullptr;
    QLabel *divida = nullptr;
    QVBoxLayout *direita = nullptr;
    // The open invoices, one ticked row each (a model, not a widget per
    // invoice: a customer may have thousands).
    QListView *faturasLista = nullptr;
    ModeloFaturasPendentes *faturasModelo = nullptr;
    QLineEdit *campoValor = nullptr;
    QLineEdit *campoRecebido = nullptr;
    QPushButton *emitirBtn = nullptr;

    // Runs parallel to the rows of the list: selecionar() takes the customer at the current row's
    // index, so list and vector must be filled together.
    QList<Cliente> clientes;
    // A copy of the selected customer; an empty contribuinte means that none is selected.
    Cliente atual;
    QList<FaturaPendente> faturas;
    // The reason in place of the invoices when they could not be read.
    QLabel *motivoFaturas = nullptr;
    // The code of the chosen method. It starts as cash, which matches the received field being
    // enabled at first.
    QString metodo = metodoNumerario().codigo;
};

// The methods a receipt is paid in, as the dialog offers them: cash first,
// then the others in the table's order.
QList<const MetodoPagamento *> metodosDoRecibo()
{
    // Walks the table twice, first for cash and then for the rest: a table of card, cash, transfer
    // gives cash, card, transfer. The result holds pointers into the table, which must therefore
    // outlive the dialog, because the button handlers keep them.
    QList<const MetodoPagamento *> metodos;
    for (const bool numerario : {true, false})
        for (const MetodoPagamento &m : metodosPagamento())
            if (m.numerario == numerario)
                metodos << &m;
    return metodos;
}

// Left: search, list, new and edit.
QVBoxLayout *construirEsquerda(ContasClientes &c)
{
    // Signals are not connected here: their handlers also touch controls of the right side, which
    // does not exist yet.
    auto *esquerda = new QVBoxLayout;
    c.pesquisa = new QLineEdit;
    c.pesquisa->setObjectName(QStringLiteral("pesquisa"));
    c.pesquisa->setPlaceholderText(t(QStringLiteral("clientes.pesquisar")));
    instalarTecladoAlfanumerico(c.pesquisa, t(QStringLiteral("clientes.pesquisar")), &c.dlg, 60);
    c.lista = new QListWidget;
    c.lista->setObjectName(QStringLiteral("lista"));
    auto *linhaEsq = new QHBoxLayout;
    c.novoBtn = new QPushButton(QStringLiteral("+ ") + t(QStringLiteral("clientes.novo")));
    c.novoBtn->setObjectName(QStringLiteral("btnNovo"));
    c.editarBtn = new QPushButton(t(QStringLiteral("clientes.editar")));
    c.editarBtn->setObjectName(QStringLiteral("btnEditar"));
    linhaEsq->addWidget(c.novoBtn);
    linhaEsq->addWidget(c.editarBtn);
    linhaEsq->addStretch(1);
    esquerda->addWidget(c.pesquisa);
    esquerda->addWidget(c.lista, 1);
    esquerda->addLayout(linhaEsq);
    return esquerda;
}

// The method buttons, laid out from the table's size: up to four in one
// row, more in two rows of half of them (rounded up).
QGridLayout *construirMetodos(ContasClientes &c)
{
    const QList<const MetodoPagamento *> metodos = metodosDoRecibo();
    // Three methods give three columns; five give (5 + 1) / 2 = 3, so rows of three and two; seven
    // give four, so rows of four and three. With no methods the value is 0, but the loop that
    // divides by it does not run.
    const int colunas = metodos.size() <= 4 ? int(metodos.size()) : int(metodos.size() + 1) / 2;
    auto *grelha = new QGridLayout;
    auto *grupo = new QButtonGroup(&c.dlg);
    for (int i = 0; i < metodos.size(); ++i) {
        const MetodoPagamento *m = metodos.at(i);
        auto *b = new QPushButton(m->nome());
        b->setObjectName(QStringLiteral("metodo"));
        // The buttons share one object name, so the code stored here is what tells them apart.
        b->setProperty("codigo", m->codigo);
        b->setCheckable(true);
        // Room for the bold text of the chosen method.
        QFont negrito = b->font();
        negrito.setBold(true);
        negrito.setPixelSize(14);
        b->setMinimumWidth(QFontMetrics(negrito).horizontalAdvance(b->text()) + 40);
        b->setChecked(m->codigo == c.metodo);
        grupo->addButton(b);
        grelha->addWidget(b, i / colunas, i % colunas);
        // The chosen code is kept in the state for emitirRecibo(). The received amount matters for
        // cash, so its field is enabled only for a cash method.
        QObject::connect(b, &QPushButton::clicked, &c.dlg, [&c, b, m]() {
            c.metodo = m->codigo;
            b->setChecked(true);
            c.campoRecebido->setEnabled(m->numerario);
        });
    }
    grupo->setExclusive(true);
    return grelha;
}

// Declared ahead because the tap handler in construirDireita() calls it before its definition.
void recalcular(ContasClientes &c);

// Right: the customer, the invoices, the amounts, the method and the issue.
QVBoxLayout *construirDireita(ContasClientes &c)
{
    auto *direita = new QVBoxLayout;
    // Kept because mostrarFaturas() later inserts its error label into this layout.
    c.direita = direita;
    c.cabecalho = new QLabel;
    c.cabecalho->setObjectName(QStringLiteral("cabecalho"));
    // Customer names are data: as plain text, any markup characters in them are shown literally.
    c.cabecalho->setTextFormat(Qt::PlainText);
    c.cabecalho->setWordWrap(true);
    c.cabecalho->setStyleSheet(QStringLiteral("color: " COR_CINZA_50 "; font-size: 16px; font-weight: bold;"));
    c.divida = new QLabel;
    c.divida->setObjectName(QStringLiteral("divida"));
    c.divida->setTextFormat(Qt::PlainText);
    // A reason in place of the debt can be long.
    c.divida->setWordWrap(true);
    c.divida->setStyleSheet(QStringLiteral("color: " COR_AMBAR_CLARO "; font-size: 13px;"));
    c.faturasModelo = new ModeloFaturasPendentes(&c.dlg);
    c.faturasLista = new QListView;
    c.faturasLista->setObjectName(QStringLiteral("faturas"));
    c.faturasLista->setModel(c.faturasModelo);
    // Every row is as high as the first: measured once, whatever their number.
    c.faturasLista->setUniformItemSizes(true);
    c.faturasLista->setSelectionMode(QAbstractItemView::NoSelection);
    c.faturasLista->setFocusPolicy(Qt::NoFocus);
    // The row's whole text in the dialog's narrowest width: little room
    // around it, and a second line for a longer one (every row is as high).
    c.faturasLista->setWordWrap(true);
    c.faturasLista->setStyleSheet(QStringLiteral(
        "QListView { background: " COR_FUNDO_CABECALHO "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_200
        "; font-size: 14px; }"
        "QListView::item { padding: 4px 2px; border-bottom: 1px solid " COR_CINZA_800 "; }"
        "QListView::indicator { width: 16px; height: 16px; border: 1px solid " COR_CINZA_400
        "; border-radius: 3px; background: " COR_FUNDO_CAMPO "; }"
        "QListView::indicator:checked { background: " COR_AMBAR "; border-color: " COR_AMBAR "; }"));
    // A tap anywhere on a row ticks or unticks it.
    QObject::connect(c.faturasLista, &QListView::clicked, &c.dlg, [&c](const QModelIndex &i) {
        // The row that stands for "no invoices" is disabled, so a tap on it must not toggle
        // anything.
        if (!(i.flags() & Qt::ItemIsEnabled))
            return;
        // Toggle first, then recompute: the total is read back from the model's ticks.
        c.faturasModelo->alternar(i.row());
        recalcular(c);
    });

    auto *form = new QFormLayout;
    c.campoValor = new QLineEdit;
    c.campoValor->setObjectName(QStringLiteral("campoValor"));
    c.campoRecebido = new QLineEdit;
    c.campoRecebido->setObjectName(QStringLiteral("campoRecebido"));
    c.campoRecebido->setPlaceholderText(t(QStringLiteral("clientes.recebido_opcional")));
    form->addRow(t(QStringLiteral("clientes.valor_receber")), c.campoValor);
    form->addRow(t(QStringLiteral("clientes.recebido")), c.campoRecebido);
    instalarTecladoNumerico(c.campoValor, t(QStringLiteral("clientes.valor_receber")), &c.dlg, false, 2, true);
    instalarTecladoNumerico(c.campoRecebido, t(QStringLiteral("clientes.recebido")), &c.dlg, false, 2, true);

    QGridLayout *metodos = construirMetodos(c);

    auto *linhaFim = new QHBoxLayout;
    auto *fecharBtn = new QPushButton(t(QStringLiteral("comum.fechar")));
    c.emitirBtn = new QPushButton(t(QStringLiteral("clientes.emitir_recibo")));
    c.emitirBtn->setObjectName(QStringLiteral("primario"));
    // Stays disabled until selecionar() finds a customer with open invoices.
    c.emitirBtn->setEnabled(false);
    linhaFim->addWidget(fecharBtn);
    linhaFim->addStretch(1);
    linhaFim->addWidget(c.emitirBtn);
    QObject::connect(fecharBtn, &QPushButton::clicked, &c.dlg, &QDialog::accept);

    direita->addWidget(c.cabecalho);
    direita->addWidget(c.divida);
    direita->addWidget(c.faturasLista, 1);
    direita->addLayout(form);
    direita->addLayout(metodos);
    direita->addLayout(linhaFim);
    return direita;
}

// The ticked invoices, in the list's order.
QList<FaturaPendente> faturasMarcadas(const ContasClientes &c)
{
    return c.faturasModelo->marcadas();
}

double totalMarcado(const ContasClientes &c)
{
    // Adds in binary floating point and rounds once at the end, as sums such as 0.1 + 0.2 leave a
    // tiny residue that would disturb the comparison with the typed amount. With nothing ticked
    // the result is 0.
    double total = 0.0;
    for (const FaturaPendente &f : faturasMarcadas(c))
        total += f.pendente;
    return arredondarCentimos(total);
}

void recalcular(ContasClientes &c)
{
    // Overwrites whatever was typed, so a part payment has to be entered after the ticking is
    // done. With nothing ticked the amount is zero, which emitirRecibo() refuses.
    c.campoValor->setText(valorParaTexto(totalMarcado(c)));
}

// One ticked row per open invoice of the current customer (red when
// overdue), or one disabled row when a customer has none; invoices that
// could not be read: the reason and no row (not "no pending invoices").
void mostrarFaturas(ContasClientes &c)
{
    // Rows and the old error label go first, so that a failed read cannot leave the previous
    // customer's invoices on screen.
    c.faturasModelo->limpar();
    delete c.motivoFaturas;
    // The pointer must be cleared after the delete, or the next call would delete the same label
    // twice. Deleting the widget also takes it out of the layout.
    c.motivoFaturas = nullptr;
    const QString nif = c.atual.contribuinte;
    // Starts as true because without a customer no query runs, and that is not a failure.
    bool lidas = true;
    c.faturas = nif.isEmpty() ? QList<FaturaPendente>() : c.db->faturasPendentes(nif, &lidas);
    if (!lidas) {
        // An empty list is also what makes selecionar() clear the amount and disable the issue
        // button.
        c.faturas.clear();
        // The error text is taken at once, before selecionar() goes on to query the balance.
        c.motivoFaturas = new QLabel(t(QStringLiteral("clientes.faturas_por_ler"),
                                       {{QStringLiteral("erro"), c.db->ultimoErro()}}));
        c.motivoFaturas->setObjectName(QStringLiteral("motivoFaturas"));
        c.motivoFaturas->setTextFormat(Qt::PlainText);
        c.motivoFaturas->setWordWrap(true);
        c.motivoFaturas->setStyleSheet(QStringLiteral("color: " COR_VERMELHO_CLARO "; font-size: 14px;"));
        // Inserted at the list's own index, so the label appears directly above it.
        c.direita->insertWidget(c.direita->indexOf(c.faturasLista), c.motivoFaturas);
        return;
    }
    c.faturasModelo->definir(c.faturas, !nif.isEmpty(), Relogio::hoje());
}

// The list's current row (none included) becomes the current customer.
void selecionar(ContasClientes &c)
{
    const int i = c.lista->currentRow();
    // Row -1, or one beyond the vector, gives an empty customer, and the rest of the function then
    // shows the "choose a customer" state.
    c.atual = (i >= 0 && i < c.clientes.size()) ? c.clientes.at(i) : Cliente();
    const QString nif = c.atual.contribuinte;
    // Passing both values in one arg() call replaces them in a single pass, so a name that
    // contains "%2" is left intact.
    c.cabecalho->setText(nif.isEmpty() ? t(QStringLiteral("clientes.escolha_cliente"))
                                       : QStringLiteral("%1  (%2)").arg(c.atual.nome, nif));
    // Must run before the amounts are set below, because it refreshes c.faturas, which decides
    // between clearing and recomputing.
    mostrarFaturas(c);
    bool saldoLido = true;
    const double saldo = nif.isEmpty() ? 0.0 : c.db->clienteSaldo(nif, &saldoLido);
    if (nif.isEmpty()) {
        c.divida->clear();
    } else if (!saldoLido) {
        // Never a debt of 0 that was not read.
        c.divida->setText(t(QStringLiteral("clientes.saldo_por_ler"), {{QStringLiteral("erro"), c.db->ultimoErro()}}));
    } else {
        // A credit limit of zero or less is shown as "no limit", not as an amount.
        c.divida->setText(t(QStringLiteral("clientes.saldo_limite"),
                            {{QStringLiteral("saldo"), AppFiscal::fmtMoeda(saldo)},
                             {QStringLiteral("limite"), c.atual.limite_credito > 0
                                                            ? AppFiscal::fmtMoeda(c.atual.limite_credito)
                                                            : t(QStringLiteral("clientes.sem_limite"))}}));
    }
    if (c.faturas.isEmpty())
        c.campoValor->clear();
    else
        recalcular(c);
    // Cleared on each selection, so that cash counted for one customer is not carried over to the
    // next.
    c.campoRecebido->clear();
    // Depends on invoices existing, not on ticks: with all of them unticked the button stays
    // enabled and the amount check does the refusing.
    c.emitirBtn->setEnabled(!c.faturas.isEmpty());
}

// The list filled again with the search text; no customer stays selected.
void recarregar(ContasClientes &c)
{
    preencherListaClientes(c.lista, c.db, c.pesquisa->text(), c.clientes);
    // setCurrentRow() signals only when the row really changes, and it may already be -1. The
    // direct call to selecionar() makes sure that the right side is refreshed in that case too.
    c.lista->setCurrentRow(-1);
    selecionar(c);
}

void editarCliente(ContasClientes &c, bool novo)
{
    // Editing needs a selected customer; creating one does not.
    if (!novo && c.atual.contribuinte.isEmpty())
        return;
    // The dialog is given a copy, so c.atual is untouched if the user gives up. Only a true result
    // reloads the list, which also drops the selection.
    Cliente cliente = novo ? Cliente() : c.atual;
    if (dialogoCliente(&c.dlg, c.db, cliente, novo, c.operador_id))
        recarregar(c);
}

// The receipt's slip printed or shown, then the same customer selected again
// with what is still open.
void mostrarRecibo(ContasClientes &c, const ResultadoRecibo &r)
{
    // The number is shown as series/number: series "A" and number 12 give "A/12".
    QString mensagem = t(QStringLiteral("clientes.recibo_ok"),
                         {{QStringLiteral("n"), QStringLiteral("%1/%2").arg(r.doc_serie, QString::number(r.numero))},
                          {QStringLiteral("valor"), AppFiscal::fmtMoeda(r.valor)}});
    // The change is mentioned only when there is some; an exact payment gets the short message.
    if (valorMaior(r.troco, 0.0))
        mensagem += QLatin1Char('\n')
                    + t(QStringLiteral("clientes.troco"), {{QStringLiteral("valor"), AppFiscal::fmtMoeda(r.troco)}});
    dialogoTalaoTexto(&c.dlg, c.db, c.titulo, c.db->textoTalaoRecibo(r, c.operador_nome), mensagem,
                      c.db->textoQrRecibo(r));
    // The list is read again under the same search text, so rows may have moved and the customer
    // must be looked up by tax number, not by the old row.
    preencherListaClientes(c.lista, c.db, c.pesquisa->text(), c.clientes);
    // Stays at -1 when the search no longer finds the customer, which leaves none selected.
    int linha = -1;
    for (int i = 0; i < c.clientes.size(); ++i) {
        if (c.clientes.at(i).contribuinte == r.contribuinte)
            linha = i;
    }
    c.lista->setCurrentRow(linha);
    // Called directly as well, because setCurrentRow() sends no signal when the row is unchanged.
    selecionar(c);
}

// Checks the amounts, asks, registers the receipt over the ticked invoices
// and hands its slip over.
void emitirRecibo(ContasClientes &c)
{
    // Checked when the button is pressed, before any amount is read, so an operator without the
    // permission can still consult the accounts.
    if (!c.db->operadorPodePermissao(c.operador_id, QStringLiteral("venda_recibos"))) {
        caixaMensagemSimples(&c.dlg, QMessageBox::Warning, t(QStringLiteral("perm.negado_titulo")),
                             t(QStringLiteral("perm.negado_msg")));
        return;
    }
    const double valor = arredondarCentimos(valorDeTexto(c.campoValor->text()));
    const double total = totalMarcado(c);
    // The amount must be above zero and at most the ticked total. With 80.00 ticked, 30.00 passes
    // as a part payment and 90.00 is refused with 80.00 given as the maximum.
    if (valor <= 0.0 || valorMaior(valor, total)) {
        caixaMensagemSimples(&c.dlg, QMessageBox::Warning, c.titulo,
                             t(QStringLiteral("clientes.valor_invalido"), {{QStringLiteral("max"), AppFiscal::fmtMoeda(total)}}));
        return;
    }
    const QList<AlocacaoRecibo> alocacoes = alocarRecibo(faturasMarcadas(c), valor);
    // An empty received field means the exact amount: for 45.00 it counts as 45.00, and the cash
    // check below passes.
    const double recebido =
        c.campoRecebido->text().trimmed().isEmpty() ? valor : valorDeTexto(c.campoRecebido->text());
    // Only cash is tested for being enough: 40.00 received for 45.00 is refused. The lookup result
    // is used without a null test, so c.metodo must hold a code from the table.
    if (metodoPagamento(c.metodo)->numerario && valorMaior(valor, recebido)) {
        caixaMensagemSimples(&c.dlg, QMessageBox::Warning, c.titulo, t(QStringLiteral("clientes.recebido_insuficiente")));
        return;
    }
    // The last point of return: up to here nothing has been written, and cancelling leaves the
    // form as it was.
    if (!I18n::confirmarOkCancelar(&c.dlg, c.titulo,
                                   t(QStringLiteral("clientes.confirmar_recibo"),
                                     {{QStringLiteral("valor"), AppFiscal::fmtMoeda(valor)},
                                      {QStringLiteral("cliente"), c.atual.nome}}),
                                   false))
        return;
    const ResultadoRecibo r = c.db->registarRecibo(c.atual.contribuinte, alocacoes, c.metodo, recebido, c.operador_id);
    // On failure the form keeps its amounts and ticks, and no slip is shown.
    if (!r.ok) {
        caixaMensagemSimples(&c.dlg, QMessageBox::Critical, c.titulo,
                             t(QStringLiteral("clientes.erro_recibo"), {{QStringLiteral("erro"), r.erro}}));
        return;
    }
    mostrarRecibo(c, r);
}

} // namespace

void dialogoContasClientes(QWidget *pai, DatabaseManager *db, int operador_id, const QString &operador_nome)
{
    // The functions above use the database pointer without testing it, so this is where null is
    // stopped.
    if (!db)
        return;
    // Lives on the stack while the handlers hold references to it; this works because exec() does
    // not return until the dialog closes.
    ContasClientes c(pai, db, operador_id, operador_nome);
    c.dlg.setObjectName(QStringLiteral("dialogoContasClientes"));
    c.dlg.setWindowTitle(c.titulo);
    c.dlg.setMinimumSize(900, 600);
    c.dlg.setStyleSheet(estiloDialogosClientes());
    auto *raiz = new QHBoxLayout(&c.dlg);
    raiz->setContentsMargins(16, 14, 16, 14);
    raiz->setSpacing(14);
    // Both sides are built before any connection or fill, since selecionar() reads the list on the
    // left and writes to the controls on the right.
    QVBoxLayout *esquerda = construirEsquerda(c);
    QVBoxLayout *direita = construirDireita(c);
    raiz->addLayout(esquerda, 5);
    raiz->addLayout(direita, 6);

    QObject::connect(c.lista, &QListWidget::currentRowChanged, &c.dlg, [&c]() { selecionar(c); });
    // Each change of the search text reloads the list and drops the selection.
    QObject::connect(c.pesquisa, &QLineEdit::textChanged, &c.dlg, [&c]() { recarregar(c); });
    QObject::connect(c.novoBtn, &QPushButton::clicked, &c.dlg, [&c]() { editarCliente(c, true); });
    QObject::connect(c.editarBtn, &QPushButton::clicked, &c.dlg, [&c]() { editarCliente(c, false); });
    QObject::connect(c.emitirBtn, &QPushButton::clicked, &c.dlg, [&c]() { emitirRecibo(c); });

    // The first fill, done before showing: it loads the customers for an empty search and puts the
    // right side in its "choose a customer" state.
    recarregar(c);
    c.dlg.exec();
}
