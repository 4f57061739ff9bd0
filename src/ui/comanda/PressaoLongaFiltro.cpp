/*
 * Tells a tap from a long press by filtering the mouse events of a button that also owns the
 * filter. A left press starts a 100 ms timer; each tick either updates a countdown label or, once
 * the time is up, sets disparou and queues the long action. That flag then makes the release and
 * any following click do nothing, while an ordinary click reaches aoTocar through the button's own
 * signal.
 */
#include "ui/comanda/PressaoLongaFiltro.h"

#include "ui/CoresTema.h"
#include "ui/comanda/ComandaWidget.h"

#include <QAbstractButton>
#include <QDebug>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

PressaoLongaFiltro::PressaoLongaFiltro(QAbstractButton *alvo, int duracaoMs, std::function<void()> aoTocar,
                                       std::function<void()> aoPressionarLongo, ComandaWidget *comanda)
    : QObject(alvo), alvo(alvo), duracaoMs(duracaoMs), aoTocar(std::move(aoTocar)),
      aoPressionarLongo(std::move(aoPressionarLongo)), comanda(comanda)
{
    alvo->installEventFilter(this);
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, this, &PressaoLongaFiltro::aoTick);
    connect(alvo, &QAbstractButton::clicked, this, &PressaoLongaFiltro::aoClicado);
}

QLabel *PressaoLongaFiltro::contagem()
{
    // Made on the first long press only: a page holds many tiles.
    if (!indicador) {
        indicador = new QLabel(alvo);
        indicador->setObjectName(QStringLiteral("contagemPressao"));
        indicador->setAttribute(Qt::WA_TransparentForMouseEvents);
        indicador->setAlignment(Qt::AlignCenter);
        indicador->setStyleSheet(QStringLiteral("color: " COR_AMBAR "; font-weight: bold; font-size: 18px; "
                                                "background: rgba(0,0,0,190); border: 2px solid " COR_AMBAR "; "
                                                "border-radius: 10px;"));
    }
    return indicador;
}

PressaoLongaFiltro::~PressaoLongaFiltro() = default;

void PressaoLongaFiltro::pararContagem()
{
    tick.stop();
    if (indicador)
        indicador->hide();
}

bool PressaoLongaFiltro::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj != alvo)
        return QObject::eventFilter(obj, ev);
    switch (ev->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so it has to start the timing as well.
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(ev);
        if (me->button() == Qt::LeftButton) {
            disparou = false;
            posicaoPressao = me->globalPosition().toPoint();
            decorrido.restart();
            tick.start();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(ev);
        if (tick.isActive()) {
            const QPoint d = me->globalPosition().toPoint() - posicaoPressao;
            // The sum of both axes is compared: 15 px across and 11 down reach 26 and stop the
            // count. disparou stays false, so the release may still count as a tap.
            if (std::abs(d.x()) + std::abs(d.y()) >= 26)
                pararContagem();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        pararContagem();
        // The long press has already acted, so the release is kept from the button, which would
        // otherwise emit clicked.
        if (disparou) {
            alvo->setDown(false);
            return true;
        }
        break;
    // A button hidden while held, for instance by a page change, must not fire its long action.
    case QEvent::Hide:
        pararContagem();
        break;
    default:
        break;
    }
    return QObject::eventFilter(obj, ev);
}

void PressaoLongaFiltro::aoTick()
{
    const qint64 e = decorrido.elapsed();
    const int t = duracaoMs;
    if (e < t) {
        // The countdown waits for a third of the duration, at most 700 ms, so that short taps
        // don't flash it: 2000 ms gives 666, 3000 gives 700.
        if (e < std::min(t / 3, 700))
            return;
        QLabel *c = contagem();
        // Rounds the remaining time up to whole seconds: with 1300 ms left, 2299 / 1000 shows 2.
        c->setText(QStringLiteral("✎ %1").arg((t - e + 999) / 1000));
        const int w = alvo->width();
        const int h = alvo->height();
        const int m = std::min(w, 98);
        // Centres a label at most 90 px wide: on a button of 200, m is 98 and the label runs from
        // x 55 to 145.
        c->setGeometry((w - m + 8) / 2, (h - 44) / 2, m - 8, 44);
        c->show();
        c->raise();
        return;
    }
    pararContagem();
    disparou = true;
    alvo->setDown(false);
    qInfo() << "[Comanda] pressao longa -> editar";
    if (comanda && aoPressionarLongo) {
        // The action is copied and run later from the event loop, so it can destroy this filter
        // and its button without pulling them from under this tick. With comanda as context, the
        // call is dropped if that widget goes first.
        const std::function<void()> acao = aoPressionarLongo;
        QMetaObject::invokeMethod(comanda.data(), [acao] { acao(); }, Qt::QueuedConnection);
    }
}

void PressaoLongaFiltro::aoClicado()
{
    if (disparou) {
        disparou = false;
        return;
    }
    if (aoTocar)
        aoTocar();
}
