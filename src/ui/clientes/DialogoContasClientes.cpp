#include "ui/clientes/DialogosClientes.h"

#include "app/Relogio.h"
#include "clientes/Cliente.h"
#include "clientes/ReciboCliente.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "pagamento/MetodoPagamento.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString t(const QString &chave, const QVariantMap &vars = {})
{
    return I18n::t(chave, vars);
}

// What the dialog holds for one call.
struct EstadoContas {
    QList<Cliente> clientes;
    Cliente atual;
    QList<FaturaPendente> faturas;
    QList<QCheckBox *> caixas;
    QString metodo = metodoNumerario().codigo;
};

// The methods a receipt is paid in, as the dialog offers them: cash first,
// then the others in the table's order.
QList<const MetodoPagamento *> metodosDoRecibo()
{
    QList<const MetodoPagamento *> metodos;
    for (const bool numerario : {true, false})
        for (const MetodoPagamento &m : metodosPagamento())
            if (m.numerario == numerario)
                metodos << &m;
    return metodos;
}

} // namespace

void dialogoContasClientes(QWidget *pai, DatabaseManager *db, int operador_id, const QString &operador_nome)
{
    if (!db)
        return;
    const QString titulo = t(QStringLiteral("clientes.titulo"));
    QDialog dlg(pai);
    dlg.setObjectName(QStringLiteral("dialogoContasClientes"));
    dlg.setWindowTitle(titulo);
    dlg.setMinimumSize(900, 600);
    dlg.setStyleSheet(estiloDialogosClientes());
    auto *raiz = new QHBoxLayout(&dlg);
    raiz->setContentsMargins(16, 14, 16, 14);
    raiz->setSpacing(14);

    // Left: search, list, new and edit.
    auto *esquerda = new QVBoxLayout;
    auto *pesquisa = new QLineEdit;
    pesquisa->setObjectName(QStringLiteral("pesquisa"));
    pesquisa->setPlaceholderText(t(QStringLiteral("clientes.pesquisar")));
    instalarTecladoAlfanumerico(pesquisa, t(QStringLiteral("clientes.pesquisar")), &dlg, 60);
    auto *lista = new QListWidget;
    lista->setObjectName(QStringLiteral("lista"));
    auto *linhaEsq = new QHBoxLayout;
    auto *novoBtn = new QPushButton(QStringLiteral("+ ") + t(QStringLiteral("clientes.novo")));
    novoBtn->setObjectName(QStringLiteral("btnNovo"));
    auto *editarBtn = new QPushButton(t(QStringLiteral("clientes.editar")));
    editarBtn->setObjectName(QStringLiteral("btnEditar"));
    linhaEsq->addWidget(novoBtn);
    linhaEsq->addWidget(editarBtn);
    linhaEsq->addStretch(1);
    esquerda->addWidget(pesquisa);
    esquerda->addWidget(lista, 1);
    esquerda->addLayout(linhaEsq);

    // Right: the customer, the invoices, the amounts and the method.
    auto *direita = new QVBoxLayout;
    auto *cabecalho = new QLabel;
    cabecalho->setObjectName(QStringLiteral("cabecalho"));
    cabecalho->setTextFormat(Qt::PlainText);
    cabecalho->setWordWrap(true);
    cabecalho->setStyleSheet(QStringLiteral("color: " COR_CINZA_50 "; font-size: 16px; font-weight: bold;"));
    auto *divida = new QLabel;
    divida->setObjectName(QStringLiteral("divida"));
    divida->setTextFormat(Qt::PlainText);
    divida->setStyleSheet(QStringLiteral("color: " COR_AMBAR_CLARO "; font-size: 13px;"));
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *caixasWidget = new QWidget;
    caixasWidget->setObjectName(QStringLiteral("faturas"));
    caixasWidget->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *caixasLayout = new QVBoxLayout(caixasWidget);
    caixasLayout->setContentsMargins(0, 0, 0, 0);
    caixasLayout->setSpacing(2);
    caixasLayout->addStretch(1);
    area->setWidget(caixasWidget);

    auto *form = new QFormLayout;
    auto *campoValor = new QLineEdit;
    campoValor->setObjectName(QStringLiteral("campoValor"));
    auto *campoRecebido = new QLineEdit;
    campoRecebido->setObjectName(QStringLiteral("campoRecebido"));
    campoRecebido->setPlaceholderText(t(QStringLiteral("clientes.recebido_opcional")));
    form->addRow(t(QStringLiteral("clientes.valor_receber")), campoValor);
    form->addRow(t(QStringLiteral("clientes.recebido")), campoRecebido);
    instalarTecladoNumerico(campoValor, t(QStringLiteral("clientes.valor_receber")), &dlg, false, 2, true);
    instalarTecladoNumerico(campoRecebido, t(QStringLiteral("clientes.recebido")), &dlg, false, 2, true);

    EstadoContas e;
    auto *linhaMetodos = new QHBoxLayout;
    auto *grupo = new QButtonGroup(&dlg);
    for (const MetodoPagamento *m : metodosDoRecibo()) {
        auto *b = new QPushButton(m->nome());
        b->setObjectName(QStringLiteral("metodo"));
        b->setProperty("codigo", m->codigo);
        b->setCheckable(true);
        // Room for the bold text of the chosen method.
        QFont negrito = b->font();
        negrito.setBold(true);
        negrito.setPixelSize(14);
        b->setMinimumWidth(QFontMetrics(negrito).horizontalAdvance(b->text()) + 40);
        b->setChecked(m->codigo == e.metodo);
        grupo->addButton(b);
        linhaMetodos->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, &dlg, [&e, b, campoRecebido, m]() {
            e.metodo = m->codigo;
            b->setChecked(true);
            campoRecebido->setEnabled(m->numerario);
        });
    }
    grupo->setExclusive(true);

    auto *linhaFim = new QHBoxLayout;
    auto *fecharBtn = new QPushButton(t(QStringLiteral("comum.fechar")));
    auto *emitirBtn = new QPushButton(t(QStringLiteral("clientes.emitir_recibo")));
    emitirBtn->setObjectName(QStringLiteral("primario"));
    emitirBtn->setEnabled(false);
    linhaFim->addWidget(fecharBtn);
    linhaFim->addStretch(1);
    linhaFim->addWidget(emitirBtn);
    QObject::connect(fecharBtn, &QPushButton::clicked, &dlg, &QDialog::accept);

    direita->addWidget(cabecalho);
    direita->addWidget(divida);
    direita->addWidget(area, 1);
    direita->addLayout(form);
    direita->addLayout(linhaMetodos);
    direita->addLayout(linhaFim);
    raiz->addLayout(esquerda, 5);
    raiz->addLayout(direita, 6);

    const auto totalMarcado = [&e]() {
        double total = 0.0;
        for (int i = 0; i < e.faturas.size() && i < e.caixas.size(); ++i) {
            if (e.caixas.at(i)->isChecked())
                total += e.faturas.at(i).pendente;
        }
        return arredondarCentimos(total);
    };
    const auto recalcular = [&]() { campoValor->setText(valorParaTexto(totalMarcado())); };

    const auto selecionar = [&]() {
        const int i = lista->currentRow();
        e.atual = (i >= 0 && i < e.clientes.size()) ? e.clientes.at(i) : Cliente();
        const QString nif = e.atual.contribuinte;
        cabecalho->setText(nif.isEmpty() ? t(QStringLiteral("clientes.escolha_cliente"))
                                         : QStringLiteral("%1  (%2)").arg(e.atual.nome, nif));
        for (QCheckBox *c : std::as_const(e.caixas))
            delete c;
        e.caixas.clear();
        e.faturas = nif.isEmpty() ? QList<FaturaPendente>() : db->faturasPendentes(nif);
        const QDate hoje = Relogio::hoje();
        for (const FaturaPendente &f : std::as_const(e.faturas)) {
            const QDate venc = QDate::fromString(f.d_venc, QStringLiteral("yyyy-MM-dd"));
            const bool vencida = venc.isValid() && venc < hoje;
            const QString data = QDate::fromString(f.d_doc, QStringLiteral("yyyy-MM-dd")).toString(QStringLiteral("dd/MM/yyyy"));
            auto *c = new QCheckBox(QStringLiteral("%1   \u00B7   %2   \u00B7   %3 %4%5")
                                        .arg(f.ref, data, t(QStringLiteral("clientes.pendente")),
                                             AppFiscal::fmtMoeda(f.pendente),
                                             vencida ? QStringLiteral("   \u00B7   ") + t(QStringLiteral("clientes.vencida"))
                                                     : QString()));
            if (vencida)
                c->setStyleSheet(QStringLiteral("color: " COR_VERMELHO_CLARO ";"));
            c->setChecked(true);
            QObject::connect(c, &QCheckBox::toggled, &dlg, recalcular);
            caixasLayout->insertWidget(caixasLayout->count() - 1, c);
            e.caixas.append(c);
        }
        if (!nif.isEmpty() && e.faturas.isEmpty()) {
            auto *c = new QCheckBox(t(QStringLiteral("clientes.sem_pendentes")));
            c->setEnabled(false);
            caixasLayout->insertWidget(caixasLayout->count() - 1, c);
            e.caixas.append(c);
        }
        if (nif.isEmpty()) {
            divida->clear();
        } else {
            divida->setText(t(QStringLiteral("clientes.saldo_limite"),
                              {{QStringLiteral("saldo"), AppFiscal::fmtMoeda(db->clienteSaldoQml(nif))},
                               {QStringLiteral("limite"), e.atual.limite_credito > 0
                                                              ? AppFiscal::fmtMoeda(e.atual.limite_credito)
                                                              : t(QStringLiteral("clientes.sem_limite"))}}));
        }
        if (e.faturas.isEmpty())
            campoValor->clear();
        else
            recalcular();
        campoRecebido->clear();
        emitirBtn->setEnabled(!e.faturas.isEmpty());
    };
    const auto recarregar = [&]() {
        preencherListaClientes(lista, db, pesquisa->text(), e.clientes);
        lista->setCurrentRow(-1);
        selecionar();
    };
    QObject::connect(lista, &QListWidget::currentRowChanged, &dlg, selecionar);
    QObject::connect(pesquisa, &QLineEdit::textChanged, &dlg, recarregar);
    QObject::connect(novoBtn, &QPushButton::clicked, &dlg, [&]() {
        Cliente c;
        if (dialogoCliente(&dlg, db, c, true, operador_id))
            recarregar();
    });
    QObject::connect(editarBtn, &QPushButton::clicked, &dlg, [&]() {
        if (e.atual.contribuinte.isEmpty())
            return;
        Cliente c = e.atual;
        if (dialogoCliente(&dlg, db, c, false, operador_id))
            recarregar();
    });

    QObject::connect(emitirBtn, &QPushButton::clicked, &dlg, [&]() {
        if (!db->operadorPodePermissao(operador_id, QStringLiteral("venda_recibos"))) {
            caixaMensagemSimples(&dlg, QMessageBox::Warning, t(QStringLiteral("perm.negado_titulo")),
                                 t(QStringLiteral("perm.negado_msg")));
            return;
        }
        const double valor = arredondarCentimos(valorDeTexto(campoValor->text()));
        const double total = totalMarcado();
        if (valor <= 0.0 || valor > total + 0.001) {
            caixaMensagemSimples(&dlg, QMessageBox::Warning, titulo,
                                 t(QStringLiteral("clientes.valor_invalido"), {{QStringLiteral("max"), AppFiscal::fmtMoeda(total)}}));
            return;
        }
        QList<AlocacaoRecibo> alocacoes;
        double restante = valor;
        for (int i = 0; i < e.faturas.size() && i < e.caixas.size() && restante > 0.004; ++i) {
            if (!e.caixas.at(i)->isChecked())
                continue;
            const double aplicado = std::min(e.faturas.at(i).pendente, restante);
            alocacoes.append({e.faturas.at(i).doc_id, arredondarCentimos(aplicado)});
            restante = arredondarCentimos(restante - aplicado);
        }
        const double recebido =
            campoRecebido->text().trimmed().isEmpty() ? valor : valorDeTexto(campoRecebido->text());
        if (metodoPagamento(e.metodo)->numerario && valor > recebido + 0.001) {
            caixaMensagemSimples(&dlg, QMessageBox::Warning, titulo, t(QStringLiteral("clientes.recebido_insuficiente")));
            return;
        }
        if (!I18n::confirmarOkCancelar(&dlg, titulo,
                                       t(QStringLiteral("clientes.confirmar_recibo"),
                                         {{QStringLiteral("valor"), AppFiscal::fmtMoeda(valor)},
                                          {QStringLiteral("cliente"), e.atual.nome}}),
                                       false))
            return;
        const ResultadoRecibo r = db->registarRecibo(e.atual.contribuinte, alocacoes, e.metodo, recebido, operador_id);
        if (!r.ok) {
            caixaMensagemSimples(&dlg, QMessageBox::Critical, titulo,
                                 t(QStringLiteral("clientes.erro_recibo"), {{QStringLiteral("erro"), r.erro}}));
            return;
        }
        QString mensagem = t(QStringLiteral("clientes.recibo_ok"),
                             {{QStringLiteral("n"), QStringLiteral("%1/%2").arg(r.doc_serie, QString::number(r.numero))},
                              {QStringLiteral("valor"), AppFiscal::fmtMoeda(r.valor)}});
        if (r.troco > 0.004)
            mensagem += QLatin1Char('\n')
                        + t(QStringLiteral("clientes.troco"), {{QStringLiteral("valor"), AppFiscal::fmtMoeda(r.troco)}});
        dialogoTalaoTexto(&dlg, db, titulo, db->textoTalaoRecibo(r, operador_nome), mensagem, db->textoQrRecibo(r));
        preencherListaClientes(lista, db, pesquisa->text(), e.clientes);
        int linha = -1;
        for (int i = 0; i < e.clientes.size(); ++i) {
            if (e.clientes.at(i).contribuinte == r.contribuinte)
                linha = i;
        }
        lista->setCurrentRow(linha);
        selecionar();
    });

    recarregar();
    dlg.exec();
}
