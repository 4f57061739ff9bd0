#pragma once

#include <QWidget>

class QTimer;

// Animated fingerprint drawing of the login screen. The login screen drives
// it directly through its public members.
class FingerprintWidget : public QWidget {
public:
    explicit FingerprintWidget(QWidget *parent = nullptr);

    QTimer *temporizador = nullptr;
    int fase = 0;
    bool ativo = false;
    bool emErro = false;

protected:
    void paintEvent(QPaintEvent *e) override;
};
