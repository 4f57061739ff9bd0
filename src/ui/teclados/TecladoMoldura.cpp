/*
 * Supplies the styled keys, labels and rows from which the keypad dialogs are built, then mounts
 * the finished panel in its dialog. The single-widget factories only create and style; placing the
 * widget and enlarging it is left to the caller. montar() comes last, since it measures the filled
 * panel, puts it in a graphics scene behind a scaling view and fixes the dialog to that size.
 * Nothing is remembered between calls.
 */
#include "ui/teclados/TecladoMoldura.h"

#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/layout/PainelEscalavelView.h"

#include <QBrush>
#include <QColor>
#include <QDialog>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace {
const char *kFundo = COR_FUNDO_PAINEL;
}

namespace TecladoMoldura {

QString estiloTecla(int px)
{
    // The colour macros are joined by literal concatenation, so they must expand to string
    // literals; only the font size is filled in at run time.
    return QStringLiteral("QPushButton { background:" COR_FUNDO_PAINEL "; border:1px solid " COR_AZUL_BORDA
                          "; border-radius:8px;"
                          " color:" COR_TEXTO "; font-weight:bold; font-size:%1px; padding:0 8px; }"
                          " QPushButton:pressed { background:" COR_CARMIM "; color:white; }")
        .arg(px);
}

QPushButton *tecla(const QString &texto, int px, QWidget *pai)
{
    auto *b = new QPushButton(texto, pai);
    b->setFocusPolicy(Qt::NoFocus);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then click
    // a key instead of reaching the dialog's own handler.
    b->setAutoDefault(false);
    b->setStyleSheet(estiloTecla(px));
    return b;
}

QPushButton *teclaConfirmar(const QString &texto, int px, QWidget *pai)
{
    auto *b = tecla(texto, px, pai);
    // Replaces the whole sheet set by tecla(), including its pressed rule, but keeps the focus and
    // auto-default settings.
    b->setStyleSheet(QStringLiteral("QPushButton { background:" COR_VERDE_ESCURO "; border:none; border-radius:8px;"
                                    " color:white; font-weight:bold; font-size:%1px; padding:0 14px; }"
                                    " QPushButton:pressed { background:" COR_CARMIM "; }")
                         .arg(px));
    // Taken after the sheet is set, so that the hint counts this font size and padding and the
    // caption fits.
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

QPushButton *teclaCancelar(const QString &texto, int px, QWidget *pai)
{
    auto *b = tecla(texto, px, pai);
    b->setStyleSheet(QStringLiteral("QPushButton { background:" COR_FUNDO_PAINEL "; border:1px solid " COR_AZUL_BORDA
                                    ";"
                                    " border-radius:8px; color:" COR_CINZA_400 "; font-size:%1px; padding:0 14px; }"
                                    " QPushButton:pressed { background:" COR_CARMIM "; color:white; }")
                         .arg(px));
    // Measured late for the same reason: the side padding here is wider than a plain key's.
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

QLabel *titulo(const QString &texto, int px, QWidget *pai)
{
    auto *l = new QLabel(texto, pai);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("background:transparent; color:" COR_TEXTO "; font-weight:bold; font-size:%1px;")
                         .arg(px));
    return l;
}

QLabel *visor(int px, QWidget *pai)
{
    auto *l = new QLabel(pai);
    // With automatic format detection, typed text such as "<b>" could be taken for markup and
    // vanish from the display.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color:white; font-weight:bold; background:" COR_FUNDO_BARRA ";"
                                    " border:1px solid " COR_CINZA_700 "; border-radius:8px; padding:12px 16px;"
                                    " font-size:%1px;")
                         .arg(px));
    return l;
}

// Expects conteudo complete, with its layout filled, and without a parent, because a graphics
// scene accepts only top-level widgets.
void montar(QDialog *dialogo, QWidget *conteudo, const QString &tituloJanela)
{
    dialogo->setWindowTitle(tituloJanela);
    dialogo->setModal(true);
    dialogo->setStyleSheet(QStringLiteral("QDialog { background:%1; }").arg(QLatin1String(kFundo)));

    conteudo->setObjectName(QStringLiteral("conteudoTeclado"));
    conteudo->setAttribute(Qt::WA_TranslucentBackground);
    // Appends to any existing sheet, and selects by object name so that the transparent background
    // applies to the panel and not to its keys.
    conteudo->setStyleSheet(conteudo->styleSheet()
                            + QStringLiteral(" QWidget#conteudoTeclado { background:transparent; }"));
    conteudo->adjustSize();
    // Takes the larger value in each direction: a hint of 400x300 and a minimum of 420x280 give
    // 420x300.
    const QSize natural = conteudo->sizeHint().expandedTo(conteudo->minimumSizeHint());
    conteudo->setFixedSize(natural);

    auto *cena = new QGraphicsScene(dialogo);
    cena->setBackgroundBrush(QBrush(QColor(QLatin1String(kFundo))));
    // The scene wraps the panel in a proxy that owns it from here on; the scene itself belongs to
    // the dialog.
    cena->addWidget(conteudo);
    // Pins the scene to the panel's rectangle, so it does not depend on the bounds of its items.
    cena->setSceneRect(0, 0, natural.width(), natural.height());

    auto *vista = new PainelEscalavelView(cena, nullptr, true);
    // Were the view to take the focus, physical keys would go to it before the dialog.
    vista->setFocusPolicy(Qt::NoFocus);
    vista->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(QLatin1String(kFundo)));

    auto *lay = new QVBoxLayout(dialogo);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // Adding the view to the dialog's layout also gives it the dialog as parent; it was created
    // without one.
    lay->addWidget(vista);
    dialogo->setFixedSize(natural);
}

QString mascarado(int n)
{
    QStringList partes;
    // A count of zero or below gives four dots, "·  ·  ·  ·", while 3 gives "●  ●  ●".
    if (n <= 0) {
        for (int i = 0; i < 4; ++i)
            partes << QStringLiteral("·");
    } else {
        for (int i = 0; i < n; ++i)
            partes << QStringLiteral("●");
    }
    return partes.join(QStringLiteral("  "));
}

QVBoxLayout *colunaNumerica(QWidget *conteudo, const QString &textoTitulo, int pxVisor, QLabel *&visor)
{
    auto *lay = new QVBoxLayout(conteudo);
    lay->setContentsMargins(18, 18, 18, 18);
    lay->setSpacing(10);
    lay->addWidget(titulo(textoTitulo, 18, conteudo));
    // Qualified because the visor parameter hides the function of that name. The caller's pointer
    // is overwritten with the new label, which conteudo owns.
    visor = TecladoMoldura::visor(pxVisor, conteudo);
    visor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lay->addWidget(visor);
    return lay;
}

// The list follows ordem, so callers can pair key i with label i. Index 7 lands in row 2, column
// 1; twelve keys fill rows 0 to 3 and leave row 4 free.
QList<QPushButton *> grelhaNumerica(QGridLayout *grelha, const QStringList &ordem, QWidget *conteudo)
{
    grelha->setSpacing(6);
    QList<QPushButton *> teclas;
    for (int i = 0; i < ordem.size(); ++i) {
        QPushButton *b = tecla(ordem.at(i), 20, conteudo);
        b->setMinimumHeight(52);
        grelha->addWidget(b, i / 3, i % 3);
        teclas << b;
    }
    return teclas;
}

QHBoxLayout *linhaConfirmar(QDialog *dialogo, QWidget *conteudo)
{
    auto *linha = new QHBoxLayout;
    linha->setSpacing(10);
    QPushButton *cancelar = teclaCancelar(I18n::t(QStringLiteral("caixa.cancelar")), 14, conteudo);
    QPushButton *confirmar = teclaConfirmar(I18n::t(QStringLiteral("caixa.confirmar")), 15, conteudo);
    cancelar->setMinimumHeight(46);
    confirmar->setMinimumHeight(46);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    confirmar->setObjectName(QStringLiteral("confirmar"));
    // Connecting through QDialog still reaches a subclass's accept(), because it is virtual.
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(confirmar, &QPushButton::clicked, dialogo, &QDialog::accept);
    linha->addWidget(cancelar);
    // The stretch gives Confirm all the spare width; Cancel keeps its own.
    linha->addWidget(confirmar, 1);
    return linha;
}

} // namespace TecladoMoldura
