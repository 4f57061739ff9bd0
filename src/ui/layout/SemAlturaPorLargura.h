#pragma once

#include <QWidget>

// Wraps the content of a widget-resizable QScrollArea: the content fills the
// visible area whenever it fits, scroll bars appear only below its minimum
// size, and height-for-width inside the content never reaches the scroll area.
class SemAlturaPorLargura : public QWidget {
public:
    explicit SemAlturaPorLargura(QWidget *conteudo);

    bool event(QEvent *e) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int largura) const override;
    bool hasHeightForWidth() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *const conteudo;
};
