#pragma once

#include <QLabel>

// One-line label that cuts a text too long for it with "…" at the right and
// shows the whole text as a tooltip; layouts may squeeze it to nothing.
class EtiquetaElidida : public QLabel {
public:
    explicit EtiquetaElidida(QWidget *parent = nullptr);

    bool event(QEvent *e) override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
};
