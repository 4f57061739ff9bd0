#pragma once

#include <QIcon>
#include <QMargins>
#include <QObject>
#include <QString>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The small builders that every back-office screen shares (management, its
// configuration pages, the master-data and the stock screens), so that they
// look and behave alike. Every widget handed out has no parent: the caller's
// layout gives it one. The style sheets are in EstiloGestao.h.

// A navigation card of a hub screen: icon, bold title over a wrapped
// description, and a chevron; a press anywhere on it clicks the button.
struct CartaoNav {
    QPushButton *botao = nullptr;
    QLabel *titulo = nullptr;
    QLabel *subtitulo = nullptr;
};
CartaoNav criarCartaoNav(const QString &icone, const QString &titulo, const QString &subtitulo);

// The bar above a section of a hub: a back button and the section's title.
// The caller connects the back button.
struct CabecalhoSecao {
    QWidget *barra = nullptr;
    QPushButton *botaoVoltar = nullptr;
    QLabel *titulo = nullptr;
};
CabecalhoSecao criarCabecalhoSecao(const QString &textoVoltar, const QString &titulo);

// A card of the back office: a panel framed in grey (1 px border, rounded
// corners) with a vertical layout of the given margins and spacing. The frame
// is styled by the object name nome, so it does not reach the card's children.
struct CartaoConfig {
    QWidget *cartao = nullptr;
    QVBoxLayout *layout = nullptr;
};
CartaoConfig criarMolduraCartao(const QString &nome, const QMargins &margens, int espacamento);
// Blocks of the configuration pages. A card: the framed panel "cartaoConfig"
// (margins 20, 18, 20, 18), at most maxLargura wide (0: no limit). A
// separator: the 1 px rule under a card's title. A form row: the caption at
// the left, a stretch, then the value or input at the right.
CartaoConfig criarCartaoConfig(int espacamento, int maxLargura = 0);
// A settings page whose content scrolls inside it: the page, the content
// (transparent, fields in the settings pages' style) and its top-aligned
// layout (margins 20, spacing 18).
struct PaginaRolavel {
    QWidget *pagina = nullptr;
    QWidget *conteudo = nullptr;
    QVBoxLayout *layout = nullptr;
};
PaginaRolavel criarPaginaRolavel(const QString &nomePagina, const QString &nomeConteudo);
QFrame *criarSeparadorConfig();
QWidget *criarLinhaConfig(QLabel *legenda, QWidget *valor);
// A value label of a form row: "—", bold, right-aligned, word-wrapped, plain text.
QLabel *criarValorConfig();

// A checkable button of a bar of views (the management screen's navigation
// bar, the reports' view toggles): 44 px high, amber when checked.
QPushButton *criarBotaoNavegacao(const QString &texto);

// An action card: icon and title, then a wrapped description (labels inside
// the button, object names "cartaoTitulo" and "cartaoDescricao").
QPushButton *criarBotaoCartao(const QString &icone, const QString &titulo, const QString &descricao);
// Sets the texts of a card made by criarBotaoCartao again (a new language).
void retextarBotaoCartao(QPushButton *cartao, const QString &icone, const QString &titulo, const QString &descricao);

// A vehicle plate as AA-00-AA (three pairs, each two letters or two digits,
// at least one of each); empty when the text is not such a plate.
QString normalizarMatricula(const QString &matricula);

// A transparent 32 x 32 icon with the emoji drawn centred.
QIcon iconeEmoji(const QString &emoji);

// Shows or hides a password field's text and sets the eye action's icon to match.
void alternarVisibilidadePassword(QLineEdit *campo, QAction *acao);
// A show/hide action at the trailing end of a password field; null: nothing.
void adicionarBotaoMostrarPassword(QLineEdit *campo);

// Gives a word-wrapped label the height its text needs at its width, on
// every show and resize. Never stops an event.
class AlturaPorLarguraFiltro : public QObject {
public:
    explicit AlturaPorLarguraFiltro(QObject *parent) : QObject(parent) {}
    bool eventFilter(QObject *watched, QEvent *event) override;
};
