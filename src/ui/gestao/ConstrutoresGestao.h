#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The navigation card of the back-office hub screens. Every widget is
// unparented: the caller places botao in a layout and connects its click.
struct CartaoNav {
    QPushButton *botao = nullptr;
    QLabel *titulo = nullptr;
    QLabel *subtitulo = nullptr;
};

// The header bar of a back-office page: a back button and a title.
struct CabecalhoSecao {
    QWidget *barra = nullptr;
    QPushButton *botaoVoltar = nullptr;
    QLabel *titulo = nullptr;
};

CartaoNav criarCartaoNav(const QString &icone, const QString &titulo, const QString &subtitulo);
CabecalhoSecao criarCabecalhoSecao(const QString &textoVoltar, const QString &titulo);
