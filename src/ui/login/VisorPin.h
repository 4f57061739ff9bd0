#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

// The PIN field: one dot per digit typed, or small placeholder dots while
// empty. The dots are drawn, not typed as text, so that they shrink to fit
// the field instead of running out of it.
class VisorPin : public QWidget {
    Q_OBJECT
public:
    explicit VisorPin(int marcasVazio, QWidget *parent = nullptr);

    void definirDigitos(int n);
    int digitos() const { return m_digitos; }

    // Where the dots of the current state are drawn, in widget coordinates.
    QList<QRectF> pontos() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    int m_marcasVazio;
    int m_digitos = 0;
};
