/*
 * Checks a window, the windows open over it and the panels they show through graphics scenes for
 * missing glyphs, cut or covered text, misplaced widgets and controls too low for a finger.
 * verificarEcra loads the exceptions and fonts into one Verificacao, which walks each widget tree
 * depth-first and gathers its findings as text in one shared list; an empty list means nothing was
 * found. The fonts must be set before the walk, because glyph answers are cached.
 * familiasInstaladas derives family names from the set-up script, and fotografiaEcra draws the
 * same windows in stacking order.
 */
#include "VerificacaoEcra.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int kAlturaToque = 44;

// Families of the font packages the set-up script may install.
const QHash<QString, QStringList> &familiasDosPacotes()
{
    static const QHash<QString, QStringList> f{
        {QStringLiteral("fonts-dejavu-core"),
         {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Serif")}},
        {QStringLiteral("fonts-noto-color-emoji"), {QStringLiteral("Noto Color Emoji")}},
        {QStringLiteral("fonts-liberation"),
         {QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif"), QStringLiteral("Liberation Mono")}},
    };
    return f;
}

QString nomeDe(const QObject *o)
{
    return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
}

// "janela/…/pai/widget" with the widget's text, for the report.
QString caminho(const QWidget *w)
{
    QStringList partes;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        partes.prepend(nomeDe(p));
        if (p->isWindow()) {
            // A panel embedded in a scene has no parent widget, so the path goes on from the first
            // view that shows the scene. The loop step then moves to that view's parent, which is
            // why the view's name is added here: a panel named painel in a view named vista gives
            // "vista/[cena]/painel".
            if (const QGraphicsProxyWidget *proxy = p->graphicsProxyWidget()) {
                if (proxy->scene() && !proxy->scene()->views().isEmpty()) {
                    p = proxy->scene()->views().constFirst();
                    partes.prepend(QStringLiteral("[cena]"));
                    partes.prepend(nomeDe(p));
                    continue;
                }
            }
            break;
        }
    }
    QString texto;
    if (const auto *l = qobject_cast<const QLabel *>(w))
        texto = l->text();
    else if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        texto = b->text();
    QString r = partes.join(QLatin1Char('/'));
    if (!texto.isEmpty())
        r += QStringLiteral(" \"%1\"").arg(texto.left(40).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return r;
}

QString textoRect(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Characters that draw nothing of their own: blanks, controls, joiners,
// variation selectors.
bool semGlifo(char32_t c)
{
    // Variation selectors are nonspacing marks and U+20E3 is an enclosing mark, so the category
    // test below would not leave them out.
    if (c == 0xFE0E || c == 0xFE0F || (c >= 0xE0100 && c <= 0xE01EF) || c == 0x200D || c == 0x20E3)
        return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// One run's settings and findings. The same object goes through the main window and the ones above
// it, so cached glyph answers and the removal of duplicate findings carry over from one to the
// next.
struct Verificacao {
    QList<ExcecaoToque> excecoes;
    QList<QFont> fontes;
    QHash<char32_t, bool> glifos;
    QStringList problemas;
    QWidget *principal = nullptr;

    void problema(const QString &texto)
    {
        if (!problemas.contains(texto))
            problemas << texto;
    }

    // Answers from the cache when it can. Otherwise it asks each font in turn and stores the
    // result, a miss included. With no fonts set, each character that reaches it counts as
    // missing.
    bool temGlifo(char32_t c)
    {
        const auto it = glifos.constFind(c);
        if (it != glifos.constEnd())
            return *it;
        bool ok = false;
        for (const QFont &f : qAsConst(fontes)) {
            if (QFontMetrics(f).inFontUcs4(c)) {
                ok = true;
                break;
            }
        }
        glifos.insert(c, ok);
        return ok;
    }

    // Works on whole code points, so an emoji outside the 16-bit range is looked up as one
    // character and not as two surrogates. The missing characters of one text go into a single
    // finding, each named once.
    void verificarTexto(const QWidget *w, const QString &texto)
    {
        QStringList faltam;
        const QList<uint> cs = texto.toUcs4();
        for (uint c : cs) {
            if (semGlifo(c) || temGlifo(c))
                continue;
            const QString cod = QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0')).toUpper();
            if (!faltam.contains(cod))
                faltam << cod;
        }
        if (!faltam.isEmpty())
            problema(QStringLiteral("%1: sem glifo nas fontes instaladas: %2").arg(caminho(w), faltam.join(QLatin1Char(' '))));
    }

    // True when an entry fits the control, by object name or "*", and one of the widgets above it
    // carries the entry's window name as object name or class name. The control itself is not
    // compared with the window name, since the walk starts at its parent.
    bool excecaoToque(const QWidget *w) const
    {
        for (const ExcecaoToque &e : excecoes) {
            if (e.controlo != QLatin1String("*") && e.controlo != w->objectName())
                continue;
            // Up through the windows it was opened over: a box or dialog over
            // a listed one takes its style and counts as part of it.
            for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
                if (p->objectName() == e.janela || QLatin1String(p->metaObject()->className()) == e.janela)
                    return true;
                if (p->isWindow()) {
                    const QGraphicsProxyWidget *proxy = p->graphicsProxyWidget();
                    if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty())
                        continue;
                    // A panel in a scene has no parent, so the walk jumps to the view; it is
                    // compared here because the loop step goes straight to its parent.
                    p = proxy->scene()->views().constFirst();
                    if (p->objectName() == e.janela || QLatin1String(p->metaObject()->className()) == e.janela)
                        return true;
                }
            }
        }
        return false;
    }

    void textos(QWidget *w);
    void corte(QWidget *w);
    void toque(QWidget *w, qreal escala);
    void pequeno(const QWidget *w, const QString &parte, qreal altura);
    void linhasLista(QComboBox *c, qreal escala);
    void itensMenu(QMenu *m, qreal escala);
    void setas(QAbstractSpinBox *s, qreal escala);
    void separadores(QTabBar *t, qreal escala);
    void coberto(QWidget *w);
    void percorrer(QWidget *w, QWidget *janela, const QRect &visivel, bool rolado, qreal escala);
    void cenas(QWidget *w);
    void janela(QWidget *j, const QRect &limite);
};

// Hands verificarTexto the texts a widget can show, according to its type. Item widgets give all
// their entries, so a list that is closed or scrolled is covered too.
void Verificacao::textos(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->textFormat() == Qt::PlainText || (l->textFormat() == Qt::AutoText && !Qt::mightBeRichText(l->text()))) {
            verificarTexto(w, l->text());
        } else {
            QTextDocument d;
            d.setHtml(l->text());
            verificarTexto(w, d.toPlainText());
        }
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        verificarTexto(w, b->text());
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        // Text behind a password echo is not drawn as typed, so an empty string goes in its place;
        // the placeholder is checked in either case.
        verificarTexto(w, e->echoMode() == QLineEdit::Normal ? e->text() : QString());
        verificarTexto(w, e->placeholderText());
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        for (int i = 0; i < c->count(); ++i)
            verificarTexto(w, c->itemText(i));
    } else if (auto *lw = qobject_cast<QListWidget *>(w)) {
        for (int i = 0; i < lw->count(); ++i)
            verificarTexto(w, lw->item(i)->text());
    } else if (auto *t = qobject_cast<QTableWidget *>(w)) {
        for (int r = 0; r < t->rowCount(); ++r)
            for (int col = 0; col < t->columnCount(); ++col)
                if (const QTableWidgetItem *it = t->item(r, col))
                    verificarTexto(w, it->text());
        for (int col = 0; col < t->columnCount(); ++col)
            if (const QTableWidgetItem *it = t->horizontalHeaderItem(col))
                verificarTexto(w, it->text());
    } else if (auto *tw = qobject_cast<QTreeWidget *>(w)) {
        for (QTreeWidgetItemIterator it(tw); *it; ++it)
            for (int col = 0; col < tw->columnCount(); ++col)
                verificarTexto(w, (*it)->text(col));
    } else if (auto *tb = qobject_cast<QTabBar *>(w)) {
        for (int i = 0; i < tb->count(); ++i)
            verificarTexto(w, tb->tabText(i));
    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
        verificarTexto(w, g->title());
    } else if (auto *m = qobject_cast<QMenu *>(w)) {
        const auto acoes = m->actions();
        for (const QAction *a : acoes)
            verificarTexto(w, a->text());
    } else if (auto *te = qobject_cast<QTextEdit *>(w)) {
        verificarTexto(w, te->toPlainText());
    }
}

bool elideDeProposito(const QWidget *w)
{
    return w->inherits("EtiquetaElidida") || w->property("elide").toBool();
}

// Compares the room a text needs with the room its widget gives, in a way that suits the widget
// type. One pixel of difference passes: 54 px needed in 53 is accepted, in 52 it is reported.
void Verificacao::corte(QWidget *w)
{
    if (elideDeProposito(w))
        return;
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().isEmpty() || (l->pixmap().isNull() == false))
            return;
        if (l->wordWrap()) {
            // A wrapped label grows downwards, so its need is the height at its present width; its
            // sizeHint may describe another width.
            const int precisa = l->heightForWidth(l->width());
            if (precisa > l->height() + 1)
                problema(QStringLiteral("%1: texto cortado (precisa de %2 px de altura, tem %3)")
                             .arg(caminho(w))
                             .arg(precisa)
                             .arg(l->height()));
            return;
        }
        const QSize precisa = l->sizeHint();
        if (precisa.width() > l->width() + 1 || precisa.height() > l->height() + 1)
            problema(QStringLiteral("%1: texto cortado (precisa de %2x%3, tem %4x%5)")
                         .arg(caminho(w))
                         .arg(precisa.width())
                         .arg(precisa.height())
                         .arg(l->width())
                         .arg(l->height()));
        return;
    }
    if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        auto *b = static_cast<QAbstractButton *>(w);
        if (b->text().isEmpty())
            return;
        const QSize precisa = b->sizeHint();
        if (precisa.width() > b->width() + 1 || precisa.height() > b->height() + 1)
            problema(QStringLiteral("%1: texto cortado (precisa de %2x%3, tem %4x%5)")
                         .arg(caminho(w))
                         .arg(precisa.width())
                         .arg(precisa.height())
                         .arg(b->width())
                         .arg(b->height()));
        return;
    }
    if (auto *b = qobject_cast<QPushButton *>(w)) {
        if (b->text().isEmpty())
            return;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        if (b->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        const QRect conteudo = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        QSize texto = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
        if (!b->icon().isNull())
            texto.rwidth() += b->iconSize().width() + 4;
        // Across, the text must fit the contents; upright, the line centred
        // on them may reach into the padding, which is empty, but not past
        // the button's edge.
        const int topo = conteudo.center().y() - texto.height() / 2;
        const bool altoDemais = texto.height() > conteudo.height() + 1 && (topo < 0 || topo + texto.height() > b->height());
        if (texto.width() > conteudo.width() + 1 || altoDemais)
            problema(QStringLiteral("%1: texto cortado (precisa de %2x%3, cabe %4x%5)")
                         .arg(caminho(w))
                         .arg(texto.width())
                         .arg(texto.height())
                         .arg(conteudo.width())
                         .arg(conteudo.height()));
        return;
    }
    // A spin box's number, between its arrows: its text field, less the
    // field's own margins (2 px a side), holds it whole.
    if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) {
        const auto *e = s->findChild<QLineEdit *>();
        if (!e || s->text().isEmpty())
            return;
        // The text includes prefix and suffix. The 4 px are the two margins of 2 px, so a 61 px
        // text needs 65 and passes in a 64 px field but not in a 63 px one.
        const int precisa = e->fontMetrics().horizontalAdvance(s->text()) + 4;
        if (precisa > e->width() + 1)
            problema(QStringLiteral("%1: texto cortado (precisa de %2 px de largura, tem %3)")
                         .arg(caminho(w))
                         .arg(precisa)
                         .arg(e->width()));
        return;
    }
    if (auto *b = qobject_cast<QToolButton *>(w)) {
        if (b->text().isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        const QSize precisa = b->sizeHint();
        if (precisa.width() > b->width() + 1 || precisa.height() > b->height() + 1)
            problema(QStringLiteral("%1: texto cortado (precisa de %2x%3, tem %4x%5)")
                         .arg(caminho(w))
                         .arg(precisa.width())
                         .arg(precisa.height())
                         .arg(b->width())
                         .arg(b->height()));
    }
}

// A part of w that a finger taps (empty parte: w itself), altura px high as drawn.
void Verificacao::pequeno(const QWidget *w, const QString &parte, qreal altura)
{
    // The 0.01 absorbs floating-point error in scaled heights, so 55 px at scale 0.8, which is
    // exactly 44 on paper, does not fail by a tiny fraction. The callers that loop over parts use
    // the same margin.
    if (altura + 0.01 >= kAlturaToque)
        return;
    problema(QStringLiteral("%1: %2%3 px de altura para o dedo (mínimo %4)")
                 .arg(caminho(w), parte.isEmpty() ? QString() : parte + QStringLiteral(" com "))
                 .arg(qRound(altura))
                 .arg(kAlturaToque));
}

// The rows of a combo box's list, as drawn when it is open (its rows' own
// sizes while it is closed). Separators are not tapped.
void Verificacao::linhasLista(QComboBox *c, qreal escala)
{
    QAbstractItemView *v = c->view();
    const QModelIndex raiz = c->rootModelIndex();
    const bool aberta = v->isVisible();
    // Stops at the first row that is too low, so a long list of equal rows gives one finding and
    // not one per row.
    for (int i = 0; i < c->model()->rowCount(raiz); ++i) {
        const QModelIndex ix = c->model()->index(i, c->modelColumn(), raiz);
        if (ix.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"))
            continue;
        if (auto *lista = qobject_cast<QListView *>(v); lista && lista->isRowHidden(i))
            continue;
        // A closed list may not be laid out yet, so its rows are judged by size hint; visualRect
        // is used once the list is on screen.
        const int h = aberta ? v->visualRect(ix).height() : v->sizeHintForIndex(ix).height();
        if (h * escala + 0.01 < kAlturaToque) {
            pequeno(c, QStringLiteral("linha \"%1\" da lista").arg(c->itemText(i).left(30)), h * escala);
            return;
        }
    }
}

// The items of a menu, open or behind its button.
void Verificacao::itensMenu(QMenu *m, qreal escala)
{
    const auto acoes = m->actions();
    for (QAction *a : acoes) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const int h = m->actionGeometry(a).height();
        if (h * escala + 0.01 < kAlturaToque) {
            pequeno(m, QStringLiteral("item \"%1\" do menu").arg(a->text().left(30)), h * escala);
            return;
        }
    }
}

// The step arrows of a spin box (a date field with a calendar has none).
void Verificacao::setas(QAbstractSpinBox *s, qreal escala)
{
    if (s->buttonSymbols() == QAbstractSpinBox::NoButtons)
        return;
    if (auto *d = qobject_cast<QDateTimeEdit *>(s); d && d->calendarPopup())
        return;
    QStyleOptionSpinBox o;
    // Built by hand with both steps enabled, so the arrows are measured alike whether or not the
    // value stands at an end of its range.
    o.initFrom(s);
    o.subControls = QStyle::SC_All;
    o.buttonSymbols = s->buttonSymbols();
    o.frame = s->hasFrame();
    o.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const int cima = s->style()->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxUp, s).height();
    const int baixo = s->style()->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxDown, s).height();
    // The lower of the two arrows decides: 30 and 29 px at scale 1.5 count as 43.5, below the 44
    // needed.
    pequeno(s, QStringLiteral("setas"), qMin(cima, baixo) * escala);
}

void Verificacao::separadores(QTabBar *t, qreal escala)
{
    for (int i = 0; i < t->count(); ++i) {
        if (!t->isTabVisible(i))
            continue;
        const int h = t->tabRect(i).height();
        if (h * escala + 0.01 < kAlturaToque) {
            pequeno(t, QStringLiteral("separador \"%1\"").arg(t->tabText(i).left(30)), h * escala);
            return;
        }
    }
}

// Decides whether w is something a finger uses, then has its own height and the parts that belong
// to it measured. An exception covers both, so a listed combo box is excused for its rows as well.
void Verificacao::toque(QWidget *w, qreal escala)
{
    bool controlo = false;
    // Buttons inside a tab bar, and line edits inside a spin box or combo box, belong to the outer
    // control, which is measured instead. A read-only field is not tapped to type, so it does not
    // count.
    if (qobject_cast<QAbstractButton *>(w))
        controlo = !qobject_cast<QTabBar *>(w->parentWidget());
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        controlo = !e->isReadOnly() && !qobject_cast<QAbstractSpinBox *>(w->parentWidget())
                   && !qobject_cast<QComboBox *>(w->parentWidget());
    else if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w))
        controlo = true;
    const bool partes = qobject_cast<QMenu *>(w) || qobject_cast<QTabBar *>(w);
    if ((!controlo && !partes) || excecaoToque(w))
        return;
    if (controlo)
        pequeno(w, QString(), w->height() * escala);
    // What opens from it or lies inside it.
    if (auto *c = qobject_cast<QComboBox *>(w))
        linhasLista(c, escala);
    else if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
        setas(s, escala);
    else if (auto *m = qobject_cast<QMenu *>(w))
        itensMenu(m, escala);
    else if (auto *t = qobject_cast<QTabBar *>(w))
        separadores(t, escala);
    QMenu *menu = nullptr;
    if (auto *b = qobject_cast<QPushButton *>(w))
        menu = b->menu();
    else if (auto *b = qobject_cast<QToolButton *>(w))
        menu = b->menu();
    // A menu that is open is a visible top-level window and gets its own walk, so only a closed
    // one is measured through its button.
    if (menu && !menu->isVisible())
        itensMenu(menu, escala);
}

// Share of the pixels of sobre, drawn on its own over a transparent
// background, that are opaque inside zona (sobre's coordinates).
double opacidade(QWidget *sobre, const QRect &zona)
{
    // The image starts transparent and the widget is rendered with its own window background and
    // children, so pixels it leaves unpainted keep alpha 0 and do not count as cover.
    QImage img(sobre->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    sobre->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QRect z = zona.intersected(img.rect());
    if (z.isEmpty())
        return 0.0;
    qint64 opacos = 0;
    for (int y = z.top(); y <= z.bottom(); ++y) {
        const QRgb *linha = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = z.left(); x <= z.right(); ++x)
            if (qAlpha(linha[x]) == 255)
                ++opacos;
    }
    return double(opacos) / (qint64(z.width()) * z.height());
}

// A label or button with something to show whose visible part is mostly
// under a widget drawn after it (a later sibling of it or of one of its
// ancestors) that paints opaque pixels there.
void Verificacao::coberto(QWidget *w)
{
    const auto *l = qobject_cast<QLabel *>(w);
    const auto *b = qobject_cast<QAbstractButton *>(w);
    if (!(l && (!l->text().isEmpty() || !l->pixmap().isNull())) && !(b && !b->text().isEmpty()))
        return;
    QRect visivel = w->rect(); // in the coordinates of a's parent, as the walk goes up
    for (QWidget *a = w; a && !a->isWindow(); a = a->parentWidget()) {
        QWidget *pai = a->parentWidget();
        if (!pai)
            break;
        // Moves the rectangle into the parent's coordinates and cuts it to a's bounds. A 100 px
        // wide button at x 80 in a 150 px panel is whole in the first round; in the next, with the
        // panel at x 5, it is cut to the stretch from 85 to 154, so 70 px are left.
        visivel = visivel.translated(a->pos()).intersected(a->geometry());
        if (visivel.isEmpty())
            return;
        const double area = double(visivel.width()) * visivel.height();
        bool depois = false;
        // Qt paints siblings in the order of this list, so only those that come after a can lie
        // over it.
        const QObjectList &irmaos = pai->children();
        for (QObject *o : irmaos) {
            if (o == a) {
                depois = true;
                continue;
            }
            auto *s = qobject_cast<QWidget *>(o);
            if (!depois || !s || s->isWindow() || !s->isVisibleTo(pai))
                continue;
            const QRect comum = visivel.intersected(s->geometry());
            if (comum.isEmpty())
                continue;
            // Opaque share times overlap gives covered pixels. For a visible 100x30 label (3000
            // px) the limit is 750: a 40x30 overlap that is half opaque covers 600 and passes,
            // fully opaque it covers 1200 and is reported. Each sibling is weighed alone; covers
            // are not added up.
            const double tapado = opacidade(s, comum.translated(-s->pos())) * comum.width() * comum.height();
            if (tapado > 0.25 * area)
                problema(QStringLiteral("%1: tapado por %2 (%3)").arg(caminho(w), caminho(s), textoRect(comum)));
        }
    }
}

bool ehAreaDePaginas(const QWidget *w)
{
    return w->objectName() == QLatin1String("areaPaginas");
}

// Widgets whose inner parts are Qt's own.
bool semFilhosProprios(const QWidget *w)
{
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTabBar *>(w)
           || qobject_cast<const QScrollBar *>(w) || qobject_cast<const QHeaderView *>(w);
}

// Checks w, then each visible child, and recurses. visivel is the part of janela, in janela's
// coordinates, that the ancestors leave in view; rolado says that w lies inside scrolled content,
// where positions relative to the window depend on the scroll bars; escala turns widget pixels
// into drawn ones.
void Verificacao::percorrer(QWidget *w, QWidget *janela, const QRect &visivel, bool rolado, qreal escala)
{
    textos(w);
    corte(w);
    toque(w, escala);
    coberto(w);
    if (semFilhosProprios(w))
        return;

    // The main window's page area must show its page whole; other scroll areas scroll.
    const auto *area = qobject_cast<QAbstractScrollArea *>(w);
    if (area && ehAreaDePaginas(w)
        && (area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible()))
        problema(QStringLiteral("%1: a página não cabe na janela (barras de deslocamento)").arg(caminho(w)));

    const QObjectList &objs = w->children();
    for (QObject *o : objs) {
        auto *c = qobject_cast<QWidget *>(o);
        // Child windows are left to janelasPorCima. isVisibleTo looks only at the way up to w, so
        // hidden children, such as the unselected pages of a stack, are skipped.
        if (!c || c->isWindow() || !c->isVisibleTo(w))
            continue;
        if (qobject_cast<QScrollBar *>(c))
            continue;
        const QRect r(c->mapTo(janela, QPoint(0, 0)), c->size());
        const QRect g = c->geometry();
        const QRect dentro(QPoint(0, 0), w->size());
        // Content of a scroll area other than the page area (lists, scrolled
        // panels) may run past the visible part along an axis that scrolls.
        auto *pa = w->parentWidget() ? qobject_cast<QAbstractScrollArea *>(w->parentWidget()) : nullptr;
        // True only when w is the viewport of a scroll area. The page area is left out, so its
        // content must pass the strict test against visivel.
        const bool conteudoRolado = pa && pa->viewport() == w && !ehAreaDePaginas(pa);
        if (conteudoRolado) {
            const bool foraH = g.left() < 0 || g.right() > dentro.right();
            const bool foraV = g.top() < 0 || g.bottom() > dentro.bottom();
            if ((foraH && pa->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                || (foraV && pa->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff))
                problema(QStringLiteral("%1: cortado, sem deslocamento nesse sentido (%2 em %3)")
                             .arg(caminho(c), textoRect(g), textoRect(dentro)));
        } else if (rolado) {
            // Deeper inside scrolled content the place in the window varies with scrolling, so the
            // child only has to fit in its own parent.
            if (!dentro.contains(g))
                problema(QStringLiteral("%1: fora do pai (%2 em %3)").arg(caminho(c), textoRect(g), textoRect(dentro)));
        } else if (!visivel.contains(r)) {
            problema(QStringLiteral("%1: fora da área visível (%2 em %3)").arg(caminho(c), textoRect(r), textoRect(visivel)));
        }
        // Once inside scrolled content, the flag stays set for all descendants. Otherwise the
        // visible part shrinks with each level: a 50 px child at x 780 of an 800 px window is
        // reported, and its own children are then held against the 20 px that remain.
        const bool roladoC = rolado || conteudoRolado;
        percorrer(c, janela, roladoC ? visivel : visivel.intersected(r), roladoC, escala);
    }
}

// Widgets shown through graphics scenes: each panel is checked as a window of
// its own, drawn at the view's scale, and must show whole in the view.
void Verificacao::cenas(QWidget *w)
{
    const auto vistas = w->findChildren<QGraphicsView *>();
    QList<QGraphicsView *> todas = vistas;
    if (auto *v = qobject_cast<QGraphicsView *>(w))
        todas.prepend(v);
    for (QGraphicsView *v : qAsConst(todas)) {
        if (!v->isVisible() || !v->scene())
            continue;
        const qreal escala = v->transform().m11();
        const auto itens = v->scene()->items();
        for (QGraphicsItem *it : itens) {
            auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(it);
            if (!proxy || !proxy->widget() || !proxy->isVisible())
                continue;
            QWidget *painel = proxy->widget();
            const QRect naVista = v->mapFromScene(proxy->sceneBoundingRect()).boundingRect();
            if (!v->viewport()->rect().adjusted(-1, -1, 1, 1).contains(naVista))
                problema(QStringLiteral("%1: painel fora da vista (%2 em %3)")
                             .arg(caminho(painel), textoRect(naVista), textoRect(v->viewport()->rect())));
            // The panel starts afresh as its own window with nothing scrolled, and the view's
            // scale makes a 50 px button at 0.8 count as 40 px.
            percorrer(painel, painel, QRect(QPoint(0, 0), painel->size()), false, escala);
            // The panel is not a child of the view in the widget tree, so views inside it are
            // found only by this call.
            cenas(painel);
        }
    }
}

// limite is the main window's frame, so a dialog that leaves that frame is reported even where the
// physical screen has room.
void Verificacao::janela(QWidget *j, const QRect &limite)
{
    const QRect g = j->frameGeometry();
    if (!limite.contains(g))
        problema(QStringLiteral("%1: janela fora do ecrã (%2 em %3)").arg(caminho(j), textoRect(g), textoRect(limite)));
    percorrer(j, j, QRect(QPoint(0, 0), j->size()), false, 1.0);
    cenas(j);
}

} // namespace

// Returns the font families that the set-up script's packages bring, after making sure the CI file
// names the same packages and each family is installed. On failure it returns an empty list and
// writes the reason to erro, which must not be null; on success erro is left as it was.
QStringList familiasInstaladas(QString *erro)
{
    QStringList familias;
    QFile f(QStringLiteral(TARVELO_FONTE "/scripts/setup_and_run.sh"));
    if (!f.open(QIODevice::ReadOnly)) {
        *erro = QStringLiteral("scripts/setup_and_run.sh: %1").arg(f.errorString());
        return {};
    }
    const QString script = QString::fromUtf8(f.readAll());
    // Matches anywhere in the script's text, so a package named in a comment counts too; repeated
    // names are kept once, in order of first appearance.
    static const QRegularExpression pacote(QStringLiteral("\\b(fonts-[a-z0-9-]+)"));
    QStringList pacotes;
    for (auto it = pacote.globalMatch(script); it.hasNext();) {
        const QString p = it.next().captured(1);
        if (!pacotes.contains(p))
            pacotes << p;
    }
    if (pacotes.isEmpty()) {
        *erro = QStringLiteral("scripts/setup_and_run.sh installs no font package");
        return {};
    }
    // CI draws the screens with the same fonts.
    QFile ci(QStringLiteral(TARVELO_FONTE "/.ci/run"));
    if (!ci.open(QIODevice::ReadOnly)) {
        *erro = QStringLiteral(".ci/run: %1").arg(ci.errorString());
        return {};
    }
    const QString textoCi = QString::fromUtf8(ci.readAll());
    for (const QString &p : qAsConst(pacotes)) {
        if (!textoCi.contains(p)) {
            *erro = QStringLiteral(".ci/run does not install %1, which scripts/setup_and_run.sh does").arg(p);
            return {};
        }
    }
    const QStringList existentes = QFontDatabase::families();
    for (const QString &p : qAsConst(pacotes)) {
        const auto it = familiasDosPacotes().constFind(p);
        if (it == familiasDosPacotes().constEnd()) {
            *erro = QStringLiteral("font package %1: its families are not listed in VerificacaoEcra.cpp").arg(p);
            return {};
        }
        for (const QString &fam : *it) {
            if (!existentes.contains(fam)) {
                *erro = QStringLiteral("font family \"%1\" of %2 is not installed").arg(fam, p);
                return {};
            }
            familias << fam;
        }
    }
    return familias;
}

// Lists the visible top-level windows other than janela, lowest first. Panels embedded in a scene
// are top-level to Qt but belong to their view, so they are left out here and reached through
// cenas.
QList<QWidget *> janelasPorCima(QWidget *janela)
{
    QList<QWidget *> r;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *t : tops) {
        if (t == janela || !t->isVisible() || t->graphicsProxyWidget())
            continue;
        const Qt::WindowType tipo = t->windowType();
        if (tipo == Qt::ToolTip || tipo == Qt::Desktop)
            continue;
        r << t;
    }
    // A window opened from another comes after it; the active modal window
    // last, but for the lists and menus open over it.
    const auto profundidade = [](const QWidget *w) {
        // Counts the windows above w: a dialog opened from the main window has 1, a message box
        // opened from that dialog 2.
        int n = 0;
        for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            n += p->isWindow() ? 1 : 0;
        return n;
    };
    QWidget *modal = QApplication::activeModalWidget();
    const auto popup = [](const QWidget *w) { return w->windowType() == Qt::Popup; };
    std::stable_sort(r.begin(), r.end(), [&](QWidget *a, QWidget *b) {
        // Each comparison answers whether a goes before b: when just one is a popup, a goes first
        // if b is the popup. The modal rule works the same way, and depth decides the rest.
        if (popup(a) != popup(b))
            return popup(b);
        if ((a == modal) != (b == modal))
            return b == modal;
        return profundidade(a) < profundidade(b);
    });
    return r;
}

QStringList verificarEcra(QWidget *janela, const QList<ExcecaoToque> &excecoes, const QStringList &familias)
{
    Verificacao v;
    v.excecoes = excecoes;
    v.principal = janela;
    for (const QString &fam : familias) {
        QFont f(fam);
        // Without this Qt could take a missing glyph from a fallback font, and the check would
        // pass for a character the listed families do not have.
        f.setStyleStrategy(QFont::NoFontMerging);
        v.fontes << f;
    }
    const QRect ecra = janela->frameGeometry();
    v.janela(janela, ecra);
    const auto cima = janelasPorCima(janela);
    for (QWidget *j : cima)
        v.janela(j, ecra);
    return v.problemas;
}

QImage fotografiaEcra(QWidget *janela)
{
    // grab draws only the window and its children, so windows above it are painted on afterwards,
    // the topmost last.
    QImage img = janela->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter p(&img);
    const auto cima = janelasPorCima(janela);
    // Each goes at its offset from the main window: with that one at 100,80, a dialog at 150,200
    // is drawn at 50,120. geometry leaves the frame out, as grab does.
    for (QWidget *j : cima)
        p.drawPixmap(j->geometry().topLeft() - janela->geometry().topLeft(), j->grab());
    p.end();
    return img;
}
