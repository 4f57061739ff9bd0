#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QWidget>

// A family picture fitted inside the tile over the family colour; the
// scaled copy is kept until the target size changes.
class ImagemCapa : public QWidget {
    Q_OBJECT
public:
    ImagemCapa(QPixmap imagemOrigem, QColor corFundo, QWidget *parent = nullptr);
    ~ImagemCapa() override;

protected:
    void paintEvent(QPaintEvent *ev) override;

private:
    QPixmap imagemOrigem;
    QColor corFundo;
    QPixmap cache;
    QSize alvoCache;
};
