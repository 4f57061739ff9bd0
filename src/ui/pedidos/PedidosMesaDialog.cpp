/*
 * Lists orders placed for tables as cards and lets the operator accept or refuse them in a window
 * that leaves the rest of the program usable. definirPedidos replaces the list and rebuilds the
 * cards, whose buttons lead to aceitar or recusar. Both send the decision through the client; an
 * accepted order is then launched on the table and, where needed, shown for production. m_ocupado
 * blocks new lists while a decision is under way, and has to be cleared before retirar, which
 * itself goes through definirPedidos. Listeners hear of the outcome through pedidoDecidido.
 */
#include "ui/pedidos/PedidosMesaDialog.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sala/Mesa.h"
#include "sync/LancamentoPedidoMesa.h"
#include "sync/PedidosMesaClient.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/producao/ComandaProducaoDialog.h"
#include "ui/teclados/Teclados.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The text carries no time zone, and a text in another layout, such as one with a "T" between date
// and time, does not parse; idade then returns an empty string.
const QString kFormatoHora = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The shared look of the dialog's buttons: fundo, realce on hover.
QString estiloBotao(const char *fundo, const char *realce)
{
    return QStringLiteral("QPushButton { background: %1; border: none; color: white; border-radius: 8px; "
                          "font-size: 15px; font-weight: bold; padding: 10px 22px; }"
                          "QPushButton:hover { background: %2; }"
                          "QPushButton:disabled { background: " COR_CINZA_600 "; color: " COR_CINZA_400 "; }")
        .arg(QLatin1String(fundo), QLatin1String(realce));
}

// Reads the text and labels it as UTC without shifting the clock reading: "12:00:00" stays
// 12:00:00. With both times labelled alike, the difference taken in idade cannot be bent by the
// station's own daylight saving changes.
QDateTime instante(const QString &texto)
{
    QDateTime d = QDateTime::fromString(texto, kFormatoHora);
    d.setTimeSpec(Qt::UTC);
    return d;
}

// "há n min" or "agora" from the back office's own times; empty when either
// does not parse.
QString idade(const QString &criado, const QString &hora)
{
    const QDateTime a = instante(criado);
    const QDateTime b = instante(hora);
    if (!a.isValid() || !b.isValid())
        return QString();
    const qint64 s = a.secsTo(b);
    // Whole minutes, rounded down: 59 s gives "agora", 60 s gives 1 and 150 s gives 2. A negative
    // difference, with criado later than hora, also ends up as "agora".
    if (s > 59)
        return I18n::t(QStringLiteral("pedmesa.ha_min"), {{QStringLiteral("n"), s / 60}});
    return I18n::t(QStringLiteral("pedmesa.agora"));
}

// Plain text is the default, so names that come with an order are shown literally and not read as
// markup. A caller that asks for rich text has to escape such parts itself. The label starts
// without a parent and gets one when its layout is placed in a widget.
QLabel *etiqueta(const QString &texto, const QString &estilo, Qt::TextFormat formato = Qt::PlainText)
{
    auto *l = new QLabel(texto);
    l->setTextFormat(formato);
    l->setStyleSheet(estilo);
    return l;
}

} // namespace

PedidosMesaDialog::PedidosMesaDialog(DatabaseManager *db, PedidosMesaClient *cliente, int operadorId,
                                     const QString &operadorNome, std::function<QString(int)> verificarMesa,
                                     QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_cliente(cliente)
    , m_operadorId(operadorId)
    , m_operadorNome(operadorNome)
    , m_verificarMesa(std::move(verificarMesa))
{
    setObjectName(QStringLiteral("pedidosMesaDialog"));
    // Non-modal, so the window can stay open beside the tables. Lists may therefore arrive while
    // it is in use, which is what m_ocupado guards against in definirPedidos.
    setModal(false);
    setMinimumSize(620, 560);
    setWindowTitle(I18n::t(QStringLiteral("pedmesa.titulo")));
    setStyleSheet(QStringLiteral("QDialog { background: " COR_CINZA_800 "; }"));

    auto *principal = new QVBoxLayout(this);
    principal->setContentsMargins(0, 0, 0, 0);
    principal->setSpacing(0);

    auto *cabecalho = new QWidget;
    cabecalho->setObjectName(QStringLiteral("cabecalhoPedidos"));
    cabecalho->setAttribute(Qt::WA_StyledBackground, true);
    cabecalho->setFixedHeight(56);
    cabecalho->setStyleSheet(QStringLiteral("#cabecalhoPedidos { background: " COR_FUNDO_CAMPO
                                            "; border-bottom: 1px solid " COR_CINZA_700 "; }"));
    auto *lc = new QHBoxLayout(cabecalho);
    lc->setContentsMargins(16, 0, 16, 0);
    lc->addWidget(etiqueta(QStringLiteral("🔔  ") + I18n::t(QStringLiteral("pedmesa.titulo")),
                           QStringLiteral("font-size: 18px; font-weight: bold; color: " COR_CINZA_50
                                          "; background: transparent; border: none;")));
    lc->addStretch(1);
    auto *fechar = new QPushButton(I18n::t(QStringLiteral("comum.fechar")));
    fechar->setObjectName(QStringLiteral("fecharPedidos"));
    fechar->setStyleSheet(estiloBotao(COR_LARANJA, COR_AMBAR_ESCURO));
    fechar->setMinimumHeight(44);
    connect(fechar, &QPushButton::clicked, this, &QDialog::close);
    lc->addWidget(fechar);
    principal->addWidget(cabecalho);

    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: " COR_CINZA_800
                                       "; border: none; }"));
    auto *conteudo = new QWidget;
    m_cartoes = new QVBoxLayout(conteudo);
    m_cartoes->setContentsMargins(16, 16, 16, 16);
    m_cartoes->setSpacing(12);
    m_aviso = etiqueta(QString(), QStringLiteral("color: " COR_ROSA_AVISO "; background: " COR_VERMELHO_VINHO
                                                 "; border-radius: 8px; padding: 10px 12px; font-size: 14px;"));
    m_aviso->setObjectName(QStringLiteral("avisoPedidos"));
    m_aviso->setWordWrap(true);
    m_aviso->hide();
    m_vazio = etiqueta(I18n::t(QStringLiteral("pedmesa.sem_pedidos")),
                       QStringLiteral("color: " COR_CINZA_400 "; font-size: 15px; padding: 40px;"));
    m_vazio->setObjectName(QStringLiteral("semPedidos"));
    m_vazio->setAlignment(Qt::AlignCenter);
    // The order in this layout is relied on elsewhere: notice at index 0, empty-list text at 1,
    // cards from 2 on, and the stretch last. definirPedidos counts on exactly these three fixed
    // items, so adding another here means changing its 3 and 2 as well.
    m_cartoes->addWidget(m_aviso);
    m_cartoes->addWidget(m_vazio);
    m_cartoes->addStretch(1);
    area->setWidget(conteudo);
    principal->addWidget(area, 1);
}

// Replaces the whole list; nothing is merged with the cards already there. A list that arrives
// during a decision is dropped and not kept for later, so the cards stay as they are until the
// next call.
void PedidosMesaDialog::definirPedidos(const QList<PedidoMesa> &pedidos, const QString &horaServidor)
{
    if (m_ocupado)
        return;
    m_pedidos = pedidos;
    // Kept so that retirar can rebuild the remaining cards with the same reference time. Their
    // ages therefore do not advance until a new list brings a new time.
    m_horaServidor = horaServidor;
    // Removes cards until the three fixed items are left. With two cards the count is 5, so index
    // 2 is taken twice and the stretch moves down into that place.
    while (m_cartoes->count() > 3) {
        QLayoutItem *item = m_cartoes->takeAt(2);
        // Deletion has to wait for the event loop: retirar can lead here from the click of a
        // button that sits on the very card being removed. The layout item is no longer owned by
        // the layout after takeAt, so it is deleted by hand.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_vazio->setVisible(pedidos.isEmpty());
    // The first card goes in at index 2 and the next at 3, which keeps the order of the list and
    // leaves the stretch at the end.
    for (int i = 0; i < pedidos.size(); ++i)
        m_cartoes->insertWidget(2 + i, criarCartao(pedidos.at(i), horaServidor));
}

// An empty text hides the notice. Unlike the list, the notice also changes while a decision is
// under way.
void PedidosMesaDialog::definirAviso(const QString &texto)
{
    m_aviso->setText(texto);
    m_aviso->setVisible(!texto.isEmpty());
}

QWidget *PedidosMesaDialog::criarCartao(const PedidoMesa &pedido, const QString &horaServidor)
{
    auto *cartao = new QWidget;
    cartao->setObjectName(QStringLiteral("cartao"));
    cartao->setAttribute(Qt::WA_StyledBackground, true);
    cartao->setStyleSheet(QStringLiteral("#cartao { background: " COR_FUNDO_CAMPO "; border: 2px solid " COR_AMBAR
                                         "; border-radius: 10px; } QLabel { background: transparent; }"));
    auto *v = new QVBoxLayout(cartao);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(6);

    auto *topo = new QHBoxLayout;
    auto *mesa = etiqueta(QStringLiteral("🍽  ") + pedido.mesa_nome,
                          QStringLiteral("font-size: 20px; font-weight: bold; color: " COR_CINZA_50 ";"));
    mesa->setObjectName(QStringLiteral("mesaPedido"));
    mesa->setWordWrap(true);
    topo->addWidget(mesa, 1);
    // When the age cannot be worked out, the label still shows the total after the three spaces.
    auto *idadeTotal = etiqueta(idade(pedido.criado_em, horaServidor) + QStringLiteral("   ")
                                    + AppFiscal::fmtMoeda(pedido.total),
                                QStringLiteral("font-size: 15px; font-weight: bold; color: " COR_AMBAR_CLARO ";"));
    idadeTotal->setObjectName(QStringLiteral("idadePedido"));
    topo->addWidget(idadeTotal, 0, Qt::AlignTop);
    v->addLayout(topo);

    for (const LinhaPedidoMesa &l : pedido.linhas) {
        // The designation is escaped because the label is rich text. It is also filled in last, so
        // a name containing something like "%1" is not taken for a placeholder.
        QString html = QStringLiteral("<b>%1×</b> %2").arg(l.qtd).arg(l.designacao.toHtmlEscaped());
        if (!l.comentarios.isEmpty())
            html += QStringLiteral("<br><span style='color:" COR_AMBAR_COMENTARIO ";'>💬 %1</span>")
                        .arg(l.comentarios.join(QStringLiteral(", ")).toHtmlEscaped());
        auto *linha = etiqueta(html, QStringLiteral("font-size: 15px; color: " COR_CINZA_200 ";"), Qt::RichText);
        linha->setObjectName(QStringLiteral("linhaPedido"));
        linha->setWordWrap(true);
        v->addWidget(linha);
    }
    // A note made of spaces alone gets no label. The test trims, but the text shown is the note as
    // received.
    if (!pedido.nota.trimmed().isEmpty()) {
        auto *nota = etiqueta(QStringLiteral("📝 ") + pedido.nota.toHtmlEscaped(),
                              QStringLiteral("font-size: 14px; color: " COR_AZUL_CLARO ";"), Qt::RichText);
        nota->setObjectName(QStringLiteral("notaPedido"));
        nota->setWordWrap(true);
        v->addWidget(nota);
    }

    auto *botoes = new QHBoxLayout;
    botoes->addStretch(1);
    auto *recusar = new QPushButton(I18n::t(QStringLiteral("pedmesa.recusar")));
    recusar->setObjectName(QStringLiteral("recusarPedido"));
    recusar->setStyleSheet(estiloBotao(COR_VERMELHO_RECUSA, COR_VERMELHO_GRENA));
    recusar->setMinimumHeight(44);
    auto *aceitar = new QPushButton(QStringLiteral("✔  ") + I18n::t(QStringLiteral("pedmesa.aceitar")));
    aceitar->setObjectName(QStringLiteral("aceitarPedido"));
    aceitar->setStyleSheet(estiloBotao(COR_VERDE_BOTAO_REALCE, COR_VERDE_BOTAO));
    aceitar->setMinimumHeight(44);
    botoes->addWidget(recusar);
    botoes->addWidget(aceitar);
    v->addLayout(botoes);

    // Each handler holds its own copy: a card rebuilt meanwhile does not matter.
    QPointer<PedidosMesaDialog> eu(this);
    // Captures just the code, since a refusal needs nothing else, whereas accepting needs the
    // complete order with its lines.
    connect(recusar, &QPushButton::clicked, this, [eu, codigo = pedido.codigo] {
        if (eu)
            eu->recusar(codigo);
    });
    connect(aceitar, &QPushButton::clicked, this, [eu, pedido] {
        if (eu)
            eu->aceitar(pedido);
    });
    return cartao;
}

// Checks locally first, then tells the back office, then launches. The two checks come before
// decidir, so an order that this station cannot take is reported while it is still undecided and
// its card stays in place.
void PedidosMesaDialog::aceitar(const PedidoMesa &pedido)
{
    const QString titulo = I18n::t(QStringLiteral("pedmesa.titulo"));
    // The check is optional: with an empty function this step is skipped. A returned text is the
    // reason to stop and is shown as it stands; an empty one means go on.
    if (m_verificarMesa) {
        const QString recusa = m_verificarMesa(pedido.mesa_id);
        if (!recusa.isEmpty()) {
            I18n::avisar(this, titulo, recusa);
            return;
        }
    }
    QString erro;
    if (!validarPedidoMesa(m_db, pedido, erro)) {
        I18n::avisar(this, titulo, erro);
        return;
    }
    // The dialog may be destroyed while a call or a message box below is running. From here on eu
    // is tested before members are used again after such a wait.
    QPointer<PedidosMesaDialog> eu(this);
    // From here the list is frozen, so the card does not change under the operator between the
    // decision and the launch.
    m_ocupado = true;
    bool conflito = false;
    erro.clear();
    const bool aceite = m_cliente->decidir(pedido.codigo, true, QString(), erro, &conflito);
    if (!eu)
        return;
    // The order was not accepted, so nothing is launched and its card stays. The list is released
    // before the message appears, which lets a new one in while the operator reads. On a conflict
    // erro is shown by itself; otherwise it becomes the detail of the network message.
    if (!aceite) {
        m_ocupado = false;
        I18n::avisar(this, titulo,
                     conflito ? erro : I18n::t(QStringLiteral("pedmesa.erro_rede"), {{QStringLiteral("detalhe"), erro}}));
        if (eu)
            emit pedidoDecidido();
        return;
    }

    QStringList avisos;
    QList<PedidoProducao> ecra;
    QList<PedidoProducao> anulacoes;
    QString erroLancar;
    // By now the order counts as accepted in the back office, so a failure here cannot simply be
    // dropped. marcarLancado is called on success only.
    if (lancarPedidoMesa(m_db, pedido, m_operadorId, m_operadorNome, erroLancar, avisos, &ecra, &anulacoes)) {
        // The launch is in the shop file; the back office hears it at once.
        m_cliente->marcarLancado(pedido.codigo);
        if (!ecra.isEmpty() || !anulacoes.isEmpty()) {
            // Prefers the table's current name from the database and falls back to the name in the
            // order when no table has that id.
            QString nome = pedido.mesa_nome;
            const QList<Mesa> mesas = m_db->mesas();
            for (const Mesa &m : mesas)
                if (m.id == pedido.mesa_id)
                    nome = m.nome;
            ComandaProducaoDialog d(ecra, anulacoes, nome, m_operadorNome, this);
            d.exec();
        }
        if (eu && !avisos.isEmpty())
            I18n::informar(this, titulo,
                           I18n::t(QStringLiteral("pedmesa.lancado_avisos"),
                                   {{QStringLiteral("mesa"), pedido.mesa_nome},
                                    {QStringLiteral("detalhe"), avisos.join(QLatin1Char('\n'))}}));
    } else {
        // Writes out the whole order, so that the message still holds what was asked for once the
        // card is gone. Two of "Sopa" with the comment "sem sal" gives "2× Sopa (sem sal)".
        QStringList linhas;
        for (const LinhaPedidoMesa &l : pedido.linhas)
            linhas << QStringLiteral("%1× %2 %3")
                          .arg(l.qtd)
                          .arg(l.designacao,
                               l.comentarios.isEmpty()
                                   ? QString()
                                   : QStringLiteral("(") + l.comentarios.join(QStringLiteral(", ")) + QLatin1Char(')'));
        QMessageBox caixa(QMessageBox::Critical, titulo,
                          I18n::t(QStringLiteral("pedmesa.erro_lancar"),
                                  {{QStringLiteral("mesa"), pedido.mesa_nome},
                                   {QStringLiteral("erro"), erroLancar},
                                   {QStringLiteral("linhas"), linhas.join(QLatin1Char('\n'))}}),
                          QMessageBox::Ok, this);
        // The names and the error are outside text. Without this the box would guess the format
        // and could read them as markup.
        caixa.setTextFormat(Qt::PlainText);
        caixa.exec();
    }
    if (!eu)
        return;
    // Cleared before retirar: while the flag is set, definirPedidos returns at once and the card
    // would stay on screen. The card goes whether or not the launch worked, because the order has
    // been decided either way.
    m_ocupado = false;
    retirar(pedido.codigo);
    emit pedidoDecidido();
}

// Asks for a reason and sends the refusal with it. Cancelling the question leaves the order
// undecided and its card in place.
void PedidosMesaDialog::recusar(const QString &codigo)
{
    const QStringList motivos = {I18n::t(QStringLiteral("pedmesa.motivo_esgotado")),
                                 I18n::t(QStringLiteral("pedmesa.motivo_cozinha")),
                                 I18n::t(QStringLiteral("pedmesa.motivo_empregado"))};
    QPointer<PedidosMesaDialog> eu(this);
    QInputDialog caixa(this);
    caixa.setWindowTitle(I18n::t(QStringLiteral("pedmesa.recusar")));
    caixa.setLabelText(I18n::t(QStringLiteral("pedmesa.motivo_pergunta")));
    caixa.setComboBoxItems(motivos);
    // The operator may type a reason of their own instead of one of the three offered.
    caixa.setComboBoxEditable(true);
    caixa.setTextValue(motivos.first());
    // Has to follow the call that makes the combo box editable, since a read-only one has no line
    // edit for findChild to return.
    instalarTecladoAlfanumerico(caixa.findChild<QLineEdit *>(), I18n::t(QStringLiteral("pedmesa.motivo_pergunta")), &caixa,
                                0);
    caixa.setOkButtonText(I18n::t(QStringLiteral("pedmesa.recusar")));
    caixa.setCancelButtonText(I18n::t(QStringLiteral("comum.cancelar")));
    // Tapped during service: finger-sized.
    caixa.setStyleSheet(QStringLiteral("QComboBox, QPushButton { min-height: 44px; font-size: 15px; }"));
    const bool ok = caixa.exec() == QDialog::Accepted;
    if (!eu || !ok)
        return;
    const QString motivo = caixa.textValue();
    // Set only now, so lists that arrive while the reason is being chosen still update the cards.
    // The code of the order being refused is held by the click handler and survives such a
    // rebuild.
    m_ocupado = true;
    QString erro;
    bool conflito = false;
    // The reason is sent trimmed, in the language of the screen if it was picked from the list. It
    // can be empty when the operator clears the field.
    const bool feito = m_cliente->decidir(codigo, false, motivo.trimmed(), erro, &conflito);
    if (!eu)
        return;
    m_ocupado = false;
    if (!feito)
        I18n::avisar(this, I18n::t(QStringLiteral("pedmesa.titulo")),
                     conflito ? erro : I18n::t(QStringLiteral("pedmesa.erro_rede"), {{QStringLiteral("detalhe"), erro}}));
    if (!eu)
        return;
    retirar(codigo);
    emit pedidoDecidido();
}

// Removes by code: every entry with that code goes, and an unknown code leaves the list as it was.
// The cards are rebuilt in both cases. Needs m_ocupado to be false, otherwise definirPedidos
// ignores the shortened list.
void PedidosMesaDialog::retirar(const QString &codigo)
{
    QList<PedidoMesa> resto;
    for (const PedidoMesa &p : std::as_const(m_pedidos))
        if (p.codigo != codigo)
            resto << p;
    definirPedidos(resto, m_horaServidor);
}
