// The look of the transport-document screens (the list, the form, the article
// picker and the van-sales screen), each reached in the real main window: the
// one style sheet they share and what it gives every widget it governs,
// checked as drawn (colours by their theme names, sizes, fonts), including
// the hovered, disabled and selected states.
#include "PercursoEcras.h"

#include "ui/CoresTema.h"
#include "ui/guias/EstiloGuias.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

namespace {

// The widget's problems, one line each, named by class and object name.
class Estilo {
public:
    // Keeps only a pointer, so the dialog must outlive this object. Problems are collected instead
    // of stopping at the first, so one run reports them all.
    explicit Estilo(QDialog *d) : m_dialogo(d) {}
    QStringList problemas;

    // Checks the dialog itself first, then each visible widget the sheet governs, by the method
    // for its class. Plain containers and other classes match no branch and are passed over.
    void verificar()
    {
        if (m_dialogo->styleSheet() != QLatin1String(CSS_GUIAS))
            problemas << QStringLiteral("the dialog's style sheet is not the transport documents' one");
        // Style sheet rules reach a widget's font and palette when it is polished, and both are
        // read below.
        m_dialogo->ensurePolished();
        // Hover and focus are drawn in the active window only.
        m_dialogo->activateWindow();
        if (!QTest::qWaitForWindowActive(m_dialogo))
            problemas << QStringLiteral("the dialog did not become the active window");
        cor(m_dialogo, amostra(m_dialogo, QPoint(1, 1)), COR_FUNDO_CAMPO, "background");
        for (QWidget *w : m_dialogo->findChildren<QWidget *>()) {
            // Visibility is asked relative to the dialog, so widgets on hidden pages or in hidden
            // panels are left out.
            if (!w->isVisibleTo(m_dialogo) || !governado(w))
                continue;
            if (auto *b = qobject_cast<QPushButton *>(w))
                botao(b);
            else if (auto *l = qobject_cast<QLabel *>(w))
                rotulo(l);
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                grupo(g);
            else if (auto *t = qobject_cast<QTableWidget *>(w))
                tabela(t);
            else if (auto *l = qobject_cast<QListWidget *>(w))
                lista(l);
            else if (auto *c = qobject_cast<QCheckBox *>(w))
                caixa(c);
            else if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QDateEdit *>(w))
                campo(w);
        }
    }

private:
    QDialog *m_dialogo;

    // A widget the dialog's sheet styles alone: neither it nor a parent
    // below the dialog sets a style of its own (those are their screens'
    // own rules), and not one of Qt's inner parts.
    bool governado(QWidget *w) const
    {
        // The walk starts at w itself and stops short of the dialog, whose own sheet would
        // otherwise rule out everything. A date field's inner line edit, for one, is dropped by
        // its qt_ name.
        for (QWidget *p = w; p && p != m_dialogo; p = p->parentWidget())
            if (!p->styleSheet().isEmpty() || p->objectName().startsWith(QLatin1String("qt_")))
                return false;
        return true;
    }

    static QString nome(const QWidget *w)
    {
        return QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), w->objectName());
    }

    // Renders the widget afresh on each call, so the sample shows its present hover, focus and
    // selection. The point is in the widget's own coordinates, which match image pixels at a
    // device pixel ratio of 1.
    static QColor amostra(QWidget *w, QPoint p) { return w->grab().toImage().pixelColor(p); }

    // The pointer over w, or (null) over the dialog's corner; moved in the
    // dialog's own window (the offscreen cursor would land on the main window
    // under it).
    void pairar(QWidget *w)
    {
        QWindow *janela = m_dialogo->windowHandle();
        // Starting from the corner makes the next move enter w anew, even if the pointer was
        // already over it.
        QTest::mouseMove(janela, QPoint(1, 1));
        if (w)
            QTest::mouseMove(janela, w->mapTo(m_dialogo, QPoint(w->width() / 2, w->height() / 2)));
        // The move has to be delivered before a sample can show its effect.
        QCoreApplication::processEvents();
    }

    // The match is exact: a colour one step off in a single channel is a problem. Pixel samples
    // and palette colours both come through here.
    void cor(const QWidget *w, const QColor &tem, const char *esperada, const char *que)
    {
        if (tem != QColor(QLatin1String(esperada)))
            problemas << QStringLiteral("%1: %2 %3, not %4").arg(nome(w), QLatin1String(que), tem.name(),
                                                                 QLatin1String(esperada));
    }

    // A font sized in points reports a pixel size of -1, so it fails here too.
    void fonte(const QWidget *w, int px)
    {
        if (w->font().pixelSize() != px)
            problemas << QStringLiteral("%1: font of %2 px, not %3").arg(nome(w)).arg(w->font().pixelSize()).arg(px);
    }

    // Primary buttons have their own colours and leave early; the others share the grey look, with
    // red text for two names. Hover is tried only on enabled buttons, and the pointer is moved
    // away afterwards so that later widgets are drawn at rest.
    void botao(QPushButton *b)
    {
        const QString n = b->objectName();
        const int meio = b->height() / 2;
        // At half height the samples miss the corners: x = 0 falls on the border, x = 4 on the
        // padding before the text. Being lambdas, they sample again on each call, before and
        // during the hover.
        const auto fundo = [&] { return amostra(b, QPoint(4, meio)); };
        const auto borda = [&] { return amostra(b, QPoint(0, meio)); };
        fonte(b, 13);
        if (n == QLatin1String("primario")) {
            if (!b->font().bold())
                problemas << nome(b) + QStringLiteral(": not bold");
            if (b->isEnabled()) {
                // Text colours are read from the palette, since smoothed glyph edges would give
                // blended pixels.
                cor(b, b->palette().color(QPalette::ButtonText), COR_BRANCO, "text");
                cor(b, fundo(), COR_VERDE_BOTAO_REALCE, "background");
                pairar(b);
                cor(b, fundo(), COR_VERDE_BOTAO, "hovered background");
                pairar(nullptr);
            }
            return;
        }
        const bool vermelho = n == QLatin1String("linhaX") || n == QLatin1String("perigo");
        if (b->isEnabled())
            cor(b, b->palette().color(QPalette::ButtonText), vermelho ? COR_VERMELHO_PALIDO : COR_CINZA_200, "text");
        // The palette keeps a separate disabled group, so this colour can be checked on an enabled
        // button without disabling it.
        cor(b, b->palette().color(QPalette::Disabled, QPalette::ButtonText), COR_CINZA_600, "disabled text");
        if (n == QLatin1String("linhaX") && b->size() != QSize(44, 44))
            problemas << QStringLiteral("%1: %2x%3, not 44x44").arg(nome(b)).arg(b->width()).arg(b->height());
        if (n == QLatin1String("compacto") && b->height() != 44)
            problemas << QStringLiteral("%1: %2 px high, not 44").arg(nome(b)).arg(b->height());
        if (n == QLatin1String("linhaX"))
            return; // no padding: its text covers the middle
        if (!b->isEnabled()) {
            cor(b, borda(), COR_CINZA_800, "disabled border");
            return;
        }
        cor(b, fundo(), COR_CINZA_800, "background");
        cor(b, borda(), COR_CINZA_700, "border");
        pairar(b);
        cor(b, fundo(), COR_CINZA_700, "hovered background");
        cor(b, borda(), COR_AMBAR, "hovered border");
        pairar(nullptr);
    }

    void rotulo(QLabel *l)
    {
        // Labels directly under an item view and labels without text are not checked.
        if (qobject_cast<QAbstractItemView *>(l->parentWidget()) || l->text().isEmpty())
            return;
        if (l->objectName() == QLatin1String("aviso")) {
            cor(l, l->palette().color(QPalette::WindowText), COR_AMBAR_CLARO, "text");
            // As with the buttons, x = 3 is inside the border and x = 0 on it.
            cor(l, amostra(l, QPoint(3, l->height() / 2)), COR_AVISO_FUNDO, "background");
            cor(l, amostra(l, QPoint(0, l->height() / 2)), COR_AVISO_BORDA, "border");
            fonte(l, 12);
            return;
        }
        cor(l, l->palette().color(QPalette::WindowText), COR_CINZA_300, "text");
    }

    void grupo(QGroupBox *g)
    {
        cor(g, g->palette().color(QPalette::WindowText), COR_CINZA_100, "title");
        if (!g->font().bold())
            problemas << nome(g) + QStringLiteral(": title not bold");
    }

    // Focused text fields and combo boxes take the amber border (date fields
    // keep theirs).
    void campo(QWidget *w)
    {
        fonte(w, 13);
        const bool ambar = !qobject_cast<QDateEdit *>(w);
        cor(w, amostra(w, QPoint(3, w->height() / 2)), COR_CINZA_800, "background");
        // A dialog may open with the focus already in one field, so the border expected at this
        // point depends on it.
        cor(w, amostra(w, QPoint(0, w->height() / 2)), ambar && w->hasFocus() ? COR_AMBAR : COR_CINZA_700, "border");
        if (!w->isEnabled()) {
            if (qobject_cast<QLineEdit *>(w))
                cor(w, w->palette().color(QPalette::Disabled, QPalette::Text), COR_CINZA_500, "disabled text");
            return;
        }
        cor(w, w->palette().color(QPalette::Text), COR_CINZA_100, "text");
        // A field that had the focus was already checked in amber above. The focus stays here
        // until a later check moves it.
        if (ambar && !w->hasFocus()) {
            w->setFocus();
            QCoreApplication::processEvents();
            cor(w, amostra(w, QPoint(0, w->height() / 2)), COR_AMBAR, "focused border");
        }
    }

    void caixa(QCheckBox *c)
    {
        fonte(c, 13);
        cor(c, c->palette().color(QPalette::WindowText), COR_CINZA_200, "text");
    }

    void lista(QListWidget *l)
    {
        fonte(l, 14);
        cor(l, l->palette().color(QPalette::Text), COR_CINZA_200, "text");
        // The sample is taken near the bottom left corner, away from the first items, and before a
        // row is selected.
        cor(l, amostra(l->viewport(), QPoint(2, l->viewport()->height() - 2)), COR_FUNDO_CABECALHO, "background");
        if (l->count() == 0)
            return;
        l->setCurrentRow(0);
        const QRect r = l->visualItemRect(l->item(0));
        // The right end of the item, just under its top edge, keeps the sample away from text that
        // starts at the left.
        cor(l, amostra(l->viewport(), QPoint(r.right() - 2, r.top() + 2)), COR_AZUL_SELECAO, "selected item");
        cor(l, l->palette().color(QPalette::HighlightedText), COR_BRANCO, "selected text");
    }

    // A selected row is painted whole, not a focus stripe at each cell's start.
    void tabela(QTableWidget *t)
    {
        // Selects the first row and counts how many sampled points have the selection colour. With
        // no row to select, or selection turned off, only the empty background is checked.
        fonte(t, 13);
        cor(t, t->palette().color(QPalette::Text), COR_CINZA_200, "text");
        QHeaderView *h = t->horizontalHeader();
        if (h->isVisible() && h->count() > 0)
            cor(h, amostra(h, QPoint(h->sectionPosition(0) + 3, h->height() / 2)), COR_CINZA_800, "header");
        if (t->rowCount() == 0 || t->selectionMode() == QAbstractItemView::NoSelection) {
            cor(t, amostra(t->viewport(), QPoint(2, t->viewport()->height() - 2)), COR_FUNDO_CABECALHO, "background");
            return;
        }
        t->setFocus();
        t->selectRow(0);
        QCoreApplication::processEvents();
        const QImage img = t->viewport()->grab().toImage();
        // Two pixels below the row's top, so the samples pass above the text.
        const int y = t->rowViewportPosition(0) + 2;
        int pintados = 0, celulas = 0;
        for (int c = 0; c < t->columnCount(); ++c) {
            // A cell widget covers what the table paints, and a column under 8 px has too little
            // room for three separate points; at 8 px they fall at 2, 4 and 5.
            if (t->isColumnHidden(c) || t->cellWidget(0, c) || t->columnWidth(c) < 8)
                continue;
            const int x0 = t->columnViewportPosition(c);
            // Start, middle and end of the cell: a column 100 px wide at 0 gives 2, 50 and 97.
            // Points past the viewport's right edge are not counted.
            for (int x : {x0 + 2, x0 + t->columnWidth(c) / 2, x0 + t->columnWidth(c) - 3}) {
                if (x >= img.width())
                    continue;
                ++celulas;
                pintados += img.pixelColor(x, y) == QColor(QLatin1String(COR_AZUL_SELECAO)) ? 1 : 0;
            }
        }
        // With three full columns there are 9 points; a stripe at each cell's start would paint
        // only 3 of them and be reported as "3 of 9".
        if (pintados != celulas)
            problemas << QStringLiteral("%1: %2 of %3 points of the selected row painted %4")
                             .arg(nome(t))
                             .arg(pintados)
                             .arg(celulas)
                             .arg(QLatin1String(COR_AZUL_SELECAO));
        cor(t, t->palette().color(QPalette::HighlightedText), COR_BRANCO, "selected text");
    }
};

// The form of a new GT with one line (its remove button) from the list.
void formComLinha(Percurso &p, QDialog *lista, const std::function<void(QDialog *)> &naForm)
{
    // Opens the form with the list's primary button, adds the first article through the picker,
    // and hands the form to `naForm`. Both dialogs are closed afterwards, the form before the
    // list, because the form was opened from inside the list.
    p.modal<QDialog>([&] { p.tocar(QStringLiteral("primario")); }, QString(), QStringLiteral("formGuia"),
                     [&](QDialog *form) {
                         // Has to be waiting before the add button is clicked, as it answers the
                         // picker which that click opens.
                         QuandoModal<QDialog> pesquisa(QStringLiteral("pesquisaArtigos"), [](QDialog *d) {
                             auto *l = d->findChild<QListWidget *>();
                             l->setCurrentRow(0);
                             d->findChild<QPushButton *>(QStringLiteral("primario"))->click();
                         });
                         // The add button is recognised by its "acao" property, not by an object
                         // name.
                         for (QPushButton *b : form->findChildren<QPushButton *>())
                             if (b->property("acao").toString() == QLatin1String("adicionar"))
                                 b->click();
                         naForm(form);
                         form->reject();
                     });
    lista->reject();
}

} // namespace

class TstEstiloGuias : public QObject {
    Q_OBJECT
private slots:
    // Rows open and close whole windows; without this, closing the last one would ask the
    // application to quit.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void ecras_data();
    void ecras();
};

void TstEstiloGuias::ecras_data()
{
    QTest::addColumn<QString>("ecra");
    // The row's name is also the object name of the dialog to wait for.
    for (const char *e : {"listaGuias", "formGuia", "pesquisaArtigos", "autovenda"})
        QTest::newRow(e) << QString::fromLatin1(e);
}

// Walks the main window to the dialog named by the row and runs `Estilo` on it there. Van sales
// opens straight from the management screen; the other three go through the documents and the
// list, and the picker also through the form.
void TstEstiloGuias::ecras()
{
    QFETCH(QString, ecra);
    Percurso p(true, [](LojaEcras &l) { guiasEcras(l); });
    p.mesas();
    p.tocar(QStringLiteral("gestaoBotao"));
    QStringList problemas;
    // Counts the checks made. Without it, a dialog that never opened would leave the list of
    // problems empty and the test would pass.
    int vistos = 0;
    const auto verificar = [&](QDialog *d) {
        ++vistos;
        Estilo e(d);
        e.verificar();
        // Copied out because `e` ends with this call, while the result is examined after all the
        // dialogs have closed.
        problemas = e.problemas;
    };
    if (ecra == QLatin1String("autovenda")) {
        p.modal<QDialog>([&] { p.tocar(QStringLiteral("btnAutovenda")); }, QString(), ecra, [&](QDialog *d) {
            verificar(d);
            d->reject();
        });
    } else {
        p.tocar(QStringLiteral("btnDocumentos"));
        p.modal<QDialog>([&] { p.tocar(QStringLiteral("btnGuias")); }, QString(), QStringLiteral("listaGuias"),
                         [&](QDialog *lista) {
                             if (ecra == QLatin1String("listaGuias")) {
                                 // The list is the target itself here, so it is closed without
                                 // going on to a form.
                                 verificar(lista);
                                 lista->reject();
                                 return;
                             }
                             formComLinha(p, lista, [&](QDialog *form) {
                                 if (ecra == QLatin1String("formGuia")) {
                                     verificar(form);
                                     return;
                                 }
                                 // Opens the picker a second time: the first was used up adding
                                 // the line, and this one is left open for the check.
                                 p.modal<QDialog>(
                                     [&] {
                                         for (QPushButton *b : form->findChildren<QPushButton *>())
                                             if (b->property("acao").toString() == QLatin1String("adicionar"))
                                                 b->click();
                                     },
                                     QString(), ecra, [&](QDialog *d) {
                                         verificar(d);
                                         // Rejecting ends the picker, which lets control return to
                                         // the form and then to the list.
                                         d->reject();
                                     });
                             });
                         });
    }
    // The count comes first, then problems met on the way, then those of style, so a broken route
    // is not mistaken for a wrong look.
    QCOMPARE(vistos, 1);
    QVERIFY2(p.problemas.isEmpty(), qPrintable(p.problemas.join(QLatin1Char('\n'))));
    QVERIFY2(problemas.isEmpty(), qPrintable(problemas.join(QLatin1Char('\n'))));
}

// On the screen list's offscreen screen (1366 x 768).
int main(int argc, char **argv)
{
    QTemporaryDir dir;
    // Must come before the QApplication, which picks its platform and screen when constructed.
    // That is why this test has its own main; `dir` stays alive until the tests have finished.
    usarEcraOffscreen(dir);
    QApplication app(argc, argv);
    TstEstiloGuias t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_estiloguias.moc"
