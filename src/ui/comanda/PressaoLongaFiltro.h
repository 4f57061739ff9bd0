#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>

class ComandaWidget;
class QAbstractButton;
class QLabel;

// Long-press detector of a tile button: a release before duracaoMs is a tap;
// holding to duracaoMs queues aoPressionarLongo and the release adds nothing.
// Moving 26 px or more (sum of both axes) cancels the timing.
class PressaoLongaFiltro : public QObject {
    Q_OBJECT
public:
    PressaoLongaFiltro(QAbstractButton *alvo, int duracaoMs, std::function<void()> aoTocar,
                       std::function<void()> aoPressionarLongo, ComandaWidget *comanda);
    ~PressaoLongaFiltro() override;

    bool aTemporizar() const { return tick.isActive(); }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void aoTick();
    void aoClicado();
    void pararContagem();
    QLabel *contagem();

    QAbstractButton *alvo = nullptr;
    int duracaoMs = 2000;
    std::function<void()> aoTocar;
    std::function<void()> aoPressionarLongo;
    QPointer<ComandaWidget> comanda;
    QTimer tick;
    QElapsedTimer decorrido;
    QPoint posicaoPressao;
    QLabel *indicador = nullptr;
    bool disparou = false;
};
