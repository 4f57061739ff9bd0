#include "ui/gestao/ConstrutoresGestao.h"

#include "ui/CoresTema.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CartaoNav criarCartaoNav(const QString &icone, const QString &titulo, const QString &subtitulo)
{
    CartaoNav c;
    c.botao = new QPushButton;
    c.botao->setCursor(Qt::PointingHandCursor);
    c.botao->setFocusPolicy(Qt::NoFocus);
    c.botao->setMinimumHeight(110); // also in its style: a host's "min-height: 0" must not shrink it
    c.botao->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    c.botao->setStyleSheet(QStringLiteral(
        "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 10px;"
        " text-align: left; min-height: 110px; }"
        "QPushButton:hover { border-color: " COR_AMBAR "; background: " COR_CARTAO_NAV_REALCE "; }"
        "QPushButton:pressed { background: " COR_CARTAO_NAV_PREMIDO "; }"));

    auto *h = new QHBoxLayout(c.botao);
    h->setContentsMargins(18, 14, 18, 14);
    h->setSpacing(14);

    auto *icon = new QLabel(icone);
    icon->setTextFormat(Qt::PlainText);
    icon->setStyleSheet(QStringLiteral("font-size: 30px; background: transparent; border: none;"));
    icon->setAlignment(Qt::AlignTop);
    h->addWidget(icon, 0, Qt::AlignTop);

    auto *v = new QVBoxLayout;
    v->setSpacing(4);
    c.titulo = new QLabel(titulo);
    c.titulo->setTextFormat(Qt::PlainText);
    c.titulo->setStyleSheet(QStringLiteral("color: " COR_CINZA_100
                                           "; font-size: 15px; font-weight: bold; background: transparent; border: none;"));
    c.subtitulo = new QLabel(subtitulo);
    c.subtitulo->setTextFormat(Qt::PlainText);
    c.subtitulo->setWordWrap(true);
    c.subtitulo->setStyleSheet(
        QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px; background: transparent; border: none;"));
    v->addWidget(c.titulo);
    v->addWidget(c.subtitulo);
    v->addStretch();
    h->addLayout(v, 1);

    auto *chevron = new QLabel(QStringLiteral("\u203A"));
    chevron->setStyleSheet(
        QStringLiteral("color: " COR_CINZA_500 "; font-size: 26px; background: transparent; border: none;"));
    h->addWidget(chevron, 0, Qt::AlignVCenter);

    for (QLabel *l : {icon, c.titulo, c.subtitulo, chevron})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return c;
}

CabecalhoSecao criarCabecalhoSecao(const QString &textoVoltar, const QString &titulo)
{
    CabecalhoSecao c;
    c.barra = new QWidget;
    c.barra->setObjectName(QStringLiteral("cabSecaoNav"));
    c.barra->setAttribute(Qt::WA_StyledBackground);
    c.barra->setStyleSheet(QStringLiteral("#cabSecaoNav { background: " COR_FUNDO_BARRA
                                          "; border-bottom: 1px solid " COR_CINZA_800 "; }"));
    auto *h = new QHBoxLayout(c.barra);
    h->setContentsMargins(20, 10, 20, 10);
    h->setSpacing(12);

    c.botaoVoltar = new QPushButton(textoVoltar);
    c.botaoVoltar->setFixedHeight(36); // the style holds it too (34 px inside a 1 px border)
    c.botaoVoltar->setCursor(Qt::PointingHandCursor);
    c.botaoVoltar->setStyleSheet(QStringLiteral(
        "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_300 ";"
        " border-radius: 6px; font-size: 13px; padding: 0 16px; min-height: 34px; max-height: 34px; }"
        "QPushButton:hover { background: " COR_CINZA_700 "; color: white; }"));
    h->addWidget(c.botaoVoltar);

    c.titulo = new QLabel(titulo);
    c.titulo->setTextFormat(Qt::PlainText);
    c.titulo->setStyleSheet(QStringLiteral("color: " COR_CINZA_100
                                           "; font-size: 16px; font-weight: bold; background: transparent; border: none;"));
    h->addWidget(c.titulo);
    h->addStretch();
    return c;
}
