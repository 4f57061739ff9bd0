#pragma once

#include <QWidget>

class QTimer;

// Animated fingerprint drawing of the login screen. The login screen drives
// it directly through its public members. It paints no background of its own
// (a class of its own, so that style sheets for plain widgets pass it by).
class FingerprintWidget : public QWidget {
    Q_OBJECT
public:
    explicit FingerprintWidget(QWidget *parent = nullptr);

    QTimer *temporizador = nullptr;
    int fase = 0;
    bool ativo = false;
    bool emErro = false;

protected:
    void paintEvent(QPaintEvent *e) override;
};
