#pragma once

#include <QProxyStyle>

// The program's style: the platform's own, with the rows of combo-box lists
// and the items of menus at least as high as a finger needs (44 px), whatever
// draws them (a list's rows keep their own delegate's painting). A style
// sheet that sizes a menu's items itself (padding, border or font on
// "QMenu::item") still decides for its own menu.
class EstiloToque : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    static constexpr int kAlturaToque = 44;

    QSize sizeFromContents(ContentsType tipo, const QStyleOption *opcao, const QSize &tamanho,
                           const QWidget *widget) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
};

// Makes EstiloToque the application's style, over the style it has now. Once
// per process; later calls do nothing.
void instalarEstiloToque();
