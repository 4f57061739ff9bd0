#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// A control a finger taps that may stay below 44 px, and why. janela is the
// object name (or class name) of the page or dialog that holds it, or that
// the box or dialog holding it was opened over; controlo the control's object
// name; "*" in controlo stands for every control there.
struct ExcecaoToque {
    QString janela;
    QString controlo;
    QString motivo;
};

// The font families of the font packages the README's set-up script
// installs (fonts-* in scripts/setup_and_run.sh). erro names a package whose
// families are not known here, or a family missing on this machine.
QStringList familiasInstaladas(QString *erro);

// What is drawn in janela and in the windows shown over it (dialogs, message
// boxes, open lists and menus), as a cashier sees it. One line per problem,
// naming the widget:
// - a visible control outside its window, or outside the visible part of its
//   parent (scrolled content only has to stay inside its parent);
// - a page that does not fit the main window's page area (scroll bars);
// - a label or button covered by an opaque sibling;
// - a text cut by its widget (a spin box's number by its arrows among them),
//   unless the widget elides on purpose (EtiquetaElidida, or the dynamic
//   property "elide");
// - a character without a glyph in any of familias;
// - a control a finger taps lower than 44 px (scaled as drawn), unless listed
//   in excecoes; so are the parts a finger taps inside or behind one: the
//   rows of a combo box's list (open or not), the items of a menu (open or
//   behind its button), the arrows of a spin box and the tabs of a tab bar.
QStringList verificarEcra(QWidget *janela, const QList<ExcecaoToque> &excecoes, const QStringList &familias);

// janela with the windows shown over it painted where they stand, in the
// order they were opened (open lists and menus last).
QImage fotografiaEcra(QWidget *janela);

// The windows shown over janela, in the order they were opened (open lists
// and menus last).
QList<QWidget *> janelasPorCima(QWidget *janela);
