#pragma once

#include <QPushButton>

// A checkable button whose text turns bold when checked: it asks for the
// width of the bold text, so marking it never cuts the text.
class BotaoMarcavel : public QPushButton {
public:
    explicit BotaoMarcavel(const QString &texto, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int folgaNegrito() const;
};
