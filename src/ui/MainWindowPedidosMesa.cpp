/*
 * The back-office client is polled on a timer and answers with two lists. Pending orders replace
 * the window's cached list and feed the bell and the open dialog; orders accepted on the website
 * go to lancarAceitesNoSite, which writes them to their tables and reports each outcome back to
 * the client. Launch failures are kept by order code in falhasLancamento, which adds to the bell's
 * number and supplies the dialog's warning. ligarPedidosMesa has to run first, because it creates
 * the client and makes the connections.
 */
#include "ui/MainWindow.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sala/Mesa.h"
#include "sync/LancamentoPedidoMesa.h"
#include "sync/PedidosMesaClient.h"
#include "ui/CoresTema.h"
#include "ui/mesas/MesasWidget.h"
#include "ui/pedidos/PedidosMesaDialog.h"
#include "ui/producao/ComandaProducaoDialog.h"

#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

// Online table orders on the main window: the bell with what needs
// attention, the orders dialog, and the launch of the orders accepted on the
// website.

void MainWindow::ligarPedidosMesa()
{
    // The client is created even when it is not configured, so a non-null pedidosMesa does not
    // mean that polling runs. The return below then leaves pedidosTimer null and the bell's click
    // unconnected.
    pedidosMesa = new PedidosMesaClient(db, this);
    pedidosMesa->setObjectName(QStringLiteral("pedidosMesa"));
    if (!pedidosMesa->configurado())
        return;
    connect(pedidosMesa, &PedidosMesaClient::pendentesRecebidos, this, &MainWindow::onPedidosMesaRecebidos);
    connect(pedidosMesa, &PedidosMesaClient::porLancarRecebidos, this, &MainWindow::lancarAceitesNoSite);
    connect(pedidosMesa, &PedidosMesaClient::falhaConsulta, this,
            [](const QString &erro) { qInfo().noquote() << "Pedidos mesa: consulta falhou -" << erro; });
    pedidosTimer = new QTimer(this);
    pedidosTimer->setObjectName(QStringLiteral("pedidosTimer"));
    connect(pedidosTimer, &QTimer::timeout, pedidosMesa, &PedidosMesaClient::consultar);
    pedidosTimer->start(15000);
    // A single early poll after 3 seconds, so that the first lists do not wait for the 15-second
    // timer.
    QTimer::singleShot(3000, Qt::CoarseTimer, pedidosMesa, &PedidosMesaClient::consultar);
    connect(pedidosBotao, &QPushButton::clicked, this, &MainWindow::abrirPedidosMesa);
    pedidosBotao->show();
    atualizarBotaoPedidosMesa();
}

void MainWindow::onPedidosMesaRecebidos(QList<PedidoMesa> pedidos, QString hora)
{
    pedidosPendentes = pedidos;
    horaServidor = hora;
    QSet<QString> codigos;
    bool novo = false;
    for (const PedidoMesa &p : std::as_const(pedidos)) {
        codigos.insert(p.codigo);
        // New means absent from the previous answer. With A and B before and B and C now, only C
        // rings. The first answer is compared with an empty set, so any order in it rings, and an
        // order that vanished and came back rings again.
        if (!codigosPendentes.contains(p.codigo))
            novo = true;
    }
    codigosPendentes = codigos;
    atualizarBotaoPedidosMesa();
    if (novo)
        db->somAlertaQml();
    // pedidosDialog is a QPointer and turns null when the dialog deletes itself on closing, so
    // this test is enough to know whether one is there.
    if (pedidosDialog)
        pedidosDialog->definirPedidos(pedidos, hora);
}

void MainWindow::atualizarBotaoPedidosMesa()
{
    if (!pedidosBotao)
        return;
    // Pending orders and failed launches share one number: 2 pending and 1 failure show 3.
    const int n = int(pedidosPendentes.size() + falhasLancamento.size());
    if (n <= 0) {
        pedidosBotao->setText(QStringLiteral("🔔"));
        pedidosBotao->setStyleSheet(QStringLiteral(
            "QPushButton { background: transparent; color: " COR_CINZA_400 "; border: 1px solid " COR_CINZA_700
            "; border-radius: 18px; font-size: 16px; padding: 0 10px; margin-right: 10px; min-height: 36px; }"
            "QPushButton:hover { color: " COR_AMBAR "; border-color: " COR_AMBAR "; }"));
    } else {
        pedidosBotao->setText(QStringLiteral("🔔 %1").arg(n));
        pedidosBotao->setStyleSheet(QStringLiteral(
            "QPushButton { background: " COR_VERMELHO_SINO "; color: white; border: none; border-radius: 18px; "
            "font-size: 16px; font-weight: bold; padding: 0 14px; margin-right: 10px; min-height: 36px; }"
            "QPushButton:hover { background: " COR_VERMELHO_RECUSA "; }"));
    }
    pedidosBotao->setToolTip(I18n::t(QStringLiteral("pedmesa.titulo")));
}

// Gives a text only when the order or payment page is on screen for this same table; an empty
// result means that the table is free for a launch. The page is tested as well as mesaId, so a
// table number alone does not block anything.
QString MainWindow::avisoMesaAberta(int mesa_id) const
{
    const int pagina = pilha->currentIndex();
    if ((pagina == PaginaComanda || pagina == PaginaPagamento) && mesa_id == mesaId)
        return I18n::t(QStringLiteral("pedmesa.mesa_aberta"), {{QStringLiteral("mesa"), mesaNome}});
    return QString();
}

QString MainWindow::avisoPorLancar() const
{
    if (falhasLancamento.isEmpty())
        return QString();
    // The map is sorted by order code, so the lines come in code order and not in order of
    // failure.
    return I18n::t(QStringLiteral("pedmesa.por_lancar_aviso"),
                   {{QStringLiteral("lista"), QStringList(falhasLancamento.values()).join(QLatin1Char('\n'))}});
}

void MainWindow::abrirPedidosMesa()
{
    if (!pedidosMesa)
        return;
    // The dialog is built with the operator's id and name, so without a login only a message is
    // shown.
    if (operadorId <= 0) {
        QMessageBox caixa(QMessageBox::Information, I18n::t(QStringLiteral("pedmesa.titulo")),
                          I18n::t(QStringLiteral("pedmesa.login")), QMessageBox::Ok, this);
        caixa.exec();
        return;
    }
    if (!pedidosDialog) {
        pedidosDialog = new PedidosMesaDialog(db, pedidosMesa, operadorId, operadorNome,
                                              [this](int mesa) { return avisoMesaAberta(mesa); }, this);
        // Deletion on closing is what clears the QPointer, so that the next opening builds a new
        // dialog with the operator of that moment.
        pedidosDialog->setAttribute(Qt::WA_DeleteOnClose);
        // After a decision the client is asked for fresh lists, and the tables are reloaded only
        // if their page is the one on screen.
        connect(pedidosDialog, &PedidosMesaDialog::pedidoDecidido, this, [this] {
            pedidosMesa->consultar();
            if (pilha->currentIndex() == PaginaMesas)
                mesasWidget->carregar();
        });
    }
    // The cached orders fill the dialog at once; the poll at the end of this method replaces them
    // when its answer reaches onPedidosMesaRecebidos.
    pedidosDialog->definirPedidos(pedidosPendentes, horaServidor);
    pedidosDialog->definirAviso(avisoPorLancar());
    pedidosDialog->show();
    pedidosDialog->raise();
    pedidosDialog->activateWindow();
    pedidosMesa->consultar();
}

void MainWindow::lancarAceitesNoSite(QList<PedidoMesa> porLancar)
{
    // A history restore holds the file: this pass is skipped, the next poll
    // brings the orders again.
    if (lancandoAceites || !pedidosMesa || db->escritaReservada())
        return;
    // Keeps a second list from being processed while this pass runs. The flag is cleared only on
    // the last line, so a return added in between would block all later launches.
    lancandoAceites = true;
    bool lido = false;
    const QStringList registo = db->pedidosMesaLancados(&lido);
    QMap<QString, QString> falhas;
    bool lancou = false;
    for (const PedidoMesa &p : std::as_const(porLancar)) {
        // An order whose code is in the local register is only reported as launched again, and is
        // not written to the table a second time.
        if (lido && registo.contains(p.codigo)) {
            pedidosMesa->marcarLancado(p.codigo);
            continue;
        }
        // motivo carries the reason for a failure from either source: the open-table warning,
        // which skips the launch, or the text that lancarPedidoMesa leaves in it when it returns
        // false.
        QString motivo = avisoMesaAberta(p.mesa_id);
        const int operador = operadorId;
        const QString nome = operadorId >= 1 ? operadorNome : I18n::t(QStringLiteral("pedmesa.operador_qr"));
        if (motivo.isEmpty()) {
            QStringList avisos;
            QList<PedidoProducao> ecra;
            QList<PedidoProducao> anulacoes;
            if (lancarPedidoMesa(db, p, operador, nome, motivo, avisos, &ecra, &anulacoes)) {
                pedidosMesa->marcarLancado(p.codigo);
                qInfo().noquote() << "Pedido mesa (aceite no site)" << p.codigo << "lancado na mesa" << p.mesa_id;
                if (!ecra.isEmpty() || !anulacoes.isEmpty()) {
                    // The name that came with the order is the fallback; the table's current name
                    // in the database wins when the id is found.
                    QString mesa = p.mesa_nome;
                    const QList<Mesa> mesas = db->mesas();
                    for (const Mesa &m : mesas)
                        if (m.id == p.mesa_id)
                            mesa = m.nome;
                    auto *d = new ComandaProducaoDialog(ecra, anulacoes, mesa, nome, this);
                    d->setAttribute(Qt::WA_DeleteOnClose);
                    // Shown without blocking, so the loop goes on with the next order while the
                    // production dialog stays open.
                    d->setModal(false);
                    d->show();
                }
                lancou = true;
                continue;
            }
        }
        falhas.insert(p.codigo, QStringLiteral("%1: %2").arg(p.mesa_nome, motivo));
        // The same order can fail again at each poll. The client is told only when the code is new
        // or its text has changed, so an unchanged reason is reported once.
        const auto antiga = falhasLancamento.constFind(p.codigo);
        if (antiga == falhasLancamento.constEnd() || antiga.value() != falhas.value(p.codigo))
            pedidosMesa->marcarFalha(p.codigo, motivo);
    }
    // Only a code that had no failure before rings; a changed reason for a known code does not.
    // The comparison needs the old map, so it comes before the replacement below.
    bool falhaNova = false;
    for (auto it = falhas.constBegin(); it != falhas.constEnd(); ++it)
        if (!falhasLancamento.contains(it.key()))
            falhaNova = true;
    // Replacing the whole map also drops failures of orders that have since been launched or are
    // no longer in the list.
    falhasLancamento = falhas;
    atualizarBotaoPedidosMesa();
    if (pedidosDialog)
        pedidosDialog->definirAviso(avisoPorLancar());
    if (lancou || falhaNova)
        db->somAlertaQml();
    if (lancou && pilha->currentIndex() == PaginaMesas)
        mesasWidget->carregar();
    lancandoAceites = false;
}
