#include "ui/impressao/DialogoQtToque.h"

#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/teclados/AlfanumericoKeypadDialog.h"
#include "ui/teclados/NumericKeypadDialog.h"
#include "ui/teclados/Teclados.h"
#include "ui/teclados/TextoNumericoDialog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace {

// Set on a dialog and on each field once they are prepared.
constexpr const char *kPreparado = "dialogoQtToque";

// Buttons, fields and tool buttons: the content height plus the borders
// make 44 px; list rows, tick boxes and tabs 44 px as well.
const QString kEstilo = QStringLiteral(
    "QDialog { background: " COR_FUNDO_JANELA "; }"
    "QMessageBox { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; }"
    "QLabel { color: " COR_TEXTO "; background: transparent; font-size: 14px; }"
    "QGroupBox { color: " COR_CINZA_300 "; font-size: 14px; font-weight: bold; border: 1px solid " COR_CINZA_700
    "; border-radius: 8px; margin-top: 10px; padding-top: 2px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 4px; }"
    "QPushButton { background: " COR_FUNDO_PAINEL "; color: " COR_TEXTO "; border: 2px solid " COR_AZUL_BORDA
    "; border-radius: 8px; padding: 0 16px; min-height: 40px; min-width: 96px; font-size: 14px; }"
    "QPushButton:default { border-color: " COR_VERDE_BOTAO "; }"
    "QToolButton { background: " COR_FUNDO_PAINEL "; color: " COR_TEXTO "; border: 2px solid " COR_AZUL_BORDA
    "; border-radius: 8px; padding: 0 6px; min-height: 40px; min-width: 32px; font-size: 14px;"
    " qproperty-iconSize: 24px 24px; }"
    "QPushButton:pressed { background: " COR_CARMIM "; color: " COR_BRANCO "; }"
    // The file list's view in use is the tool button held down.
    "QToolButton:pressed { background: " COR_AZUL_BORDA "; border-color: " COR_AMBAR "; }"
    "QPushButton:disabled, QToolButton:disabled { color: " COR_CINZA_500 "; border-color: " COR_CINZA_700 "; }"
    "QLineEdit, QComboBox, QAbstractSpinBox { background: " COR_FUNDO_CAMPO "; color: " COR_CINZA_100
    "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px; padding: 0 10px; min-height: 42px; font-size: 14px;"
    " selection-background-color: " COR_AZUL_BORDA "; }"
    "QLineEdit:focus, QComboBox:focus, QAbstractSpinBox:focus { border-color: " COR_AMBAR "; }"
    "QLineEdit:disabled, QComboBox:disabled, QAbstractSpinBox:disabled { color: " COR_CINZA_500 "; }"
    // A combo's list as a list, whose rows take the height below (as a menu
    // its rows keep the menu's).
    "QComboBox { combobox-popup: 0; }"
    "QComboBox::drop-down { width: 40px; border: none; }"
    "QComboBox QAbstractItemView { background: " COR_FUNDO_CAMPO "; color: " COR_CINZA_100
    "; selection-background-color: " COR_AZUL_BORDA "; font-size: 14px; }"
    "QComboBox QAbstractItemView::item { min-height: 44px; }"
    // Arrows a finger can hit; a tap on the number opens the keypad.
    "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { width: 40px; }"
    "QCheckBox, QRadioButton { color: " COR_TEXTO "; font-size: 14px; spacing: 10px; min-height: 44px; }"
    "QCheckBox::indicator, QRadioButton::indicator { width: 24px; height: 24px; }"
    "QTreeView, QListView { background: " COR_FUNDO_CAMPO "; color: " COR_CINZA_100 "; border: 1px solid "
    COR_CINZA_700 "; border-radius: 6px; font-size: 14px; outline: 0;"
    " selection-background-color: " COR_AZUL_BORDA "; selection-color: " COR_BRANCO "; }"
    "QTreeView::item, QListView::item { min-height: 44px; }"
    "QHeaderView::section { background: " COR_FUNDO_CABECALHO "; color: " COR_CINZA_400 "; border: none;"
    " border-bottom: 1px solid " COR_CINZA_700 "; padding: 8px 10px; font-size: 13px; font-weight: bold; }"
    "QTabWidget::pane { border: 1px solid " COR_CINZA_700 "; border-radius: 6px; }"
    "QTabBar::tab { background: transparent; color: " COR_CINZA_400 "; border: none; border-bottom: 2px solid transparent;"
    " padding: 0 18px; min-height: 42px; font-size: 14px; }"
    "QTabBar::tab:selected { color: " COR_AMBAR "; border-bottom-color: " COR_AMBAR "; }");

// The text of the label that names campo (its buddy), without the shortcut
// mark and the colon; the dialog's title when no label names it.
QString tituloDe(const QWidget *campo, const QDialog *dlg)
{
    const auto rotulos = dlg->findChildren<QLabel *>();
    for (const QLabel *l : rotulos) {
        if (l->buddy() != campo)
            continue;
        QString t = l->text();
        t.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        t = t.trimmed();
        if (t.endsWith(QLatin1Char(':')))
            t.chop(1);
        if (!t.isEmpty())
            return t;
    }
    return dlg->windowTitle();
}

bool marcar(QObject *o)
{
    if (o->property(kPreparado).toBool())
        return false;
    o->setProperty(kPreparado, true);
    return true;
}

// Every text and number field of dlg (its own and those of dialogs it holds
// already) opens its keypad once.
void instalarTeclados(QDialog *dlg)
{
    if (auto *f = qobject_cast<QFileDialog *>(dlg)) {
        if (auto *nome = f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); nome && marcar(nome))
            instalarTecladoAlfanumerico(nome, I18n::t(QStringLiteral("comum.nome_ficheiro")), dlg, 0);
    }
    const auto campos = dlg->findChildren<QLineEdit *>();
    for (QLineEdit *e : campos) {
        // A spin box's text is the spin box's; a list's is its popup's.
        if (qobject_cast<QAbstractSpinBox *>(e->parentWidget()) || qobject_cast<QComboBox *>(e->parentWidget()))
            continue;
        if (marcar(e))
            instalarTecladoAlfanumerico(e, tituloDe(e, dlg), dlg, 0);
    }
    const auto spins = dlg->findChildren<QAbstractSpinBox *>();
    for (QAbstractSpinBox *s : spins)
        if (marcar(s))
            instalarTecladoSpin(s, tituloDe(s, dlg), dlg);
}

// Qt caps some of its controls at its own small sizes (the file dialog's
// tool buttons at 22 px): the caps go, so a finger's size is not squeezed.
void soltarTamanhos(QDialog *dlg)
{
    const auto ws = dlg->findChildren<QWidget *>();
    for (QWidget *w : ws) {
        if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QComboBox *>(w) && !qobject_cast<QLineEdit *>(w)
            && !qobject_cast<QAbstractSpinBox *>(w))
            continue;
        if (w->maximumHeight() < 44)
            w->setMaximumHeight(QWIDGETSIZE_MAX);
        if (w->maximumWidth() < 44)
            w->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

// The rows stand closer than Qt's layouts set them: at a finger's height
// each, a tall dialog (a printer's properties) still fits a 768-px screen.
void apertar(QDialog *dlg)
{
    const auto layouts = dlg->findChildren<QLayout *>();
    for (QLayout *l : layouts) {
        const QMargins m = l->contentsMargins();
        l->setContentsMargins(m.left(), qMin(m.top(), 6), m.right(), qMin(m.bottom(), 6));
        if (auto *g = qobject_cast<QGridLayout *>(l))
            g->setVerticalSpacing(qMin(g->verticalSpacing(), 4));
        else if (auto *b = qobject_cast<QBoxLayout *>(l); b && (b->direction() == QBoxLayout::TopToBottom
                                                                 || b->direction() == QBoxLayout::BottomToTop))
            b->setSpacing(qMin(b->spacing(), 4));
    }
}

QRect areaDoEcra(const QWidget *w)
{
    const QWidget *pai = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    QScreen *ecra = pai ? pai->screen() : w->screen();
    if (!ecra)
        ecra = QGuiApplication::primaryScreen();
    return ecra ? ecra->availableGeometry() : QRect();
}

void centrar(QWidget *w)
{
    const QRect area = areaDoEcra(w);
    if (area.isEmpty())
        return;
    QRect g(QPoint(0, 0), w->frameGeometry().size());
    g.moveCenter(area.center());
    w->move(qMax(g.left(), area.left()), qMax(g.top(), area.top()));
}

// Lays d out now, whole. Qt carries a change of size up its layouts one
// level per pass of the event loop (a part shown while d was hidden left
// every level above it with the sizes of before): every size is read again
// and every layout set, the innermost first.
void arrumarJa(QDialog *d)
{
    const auto ws = d->findChildren<QWidget *>();
    QList<QWidget *> comLayout;
    for (QWidget *w : ws) {
        if (w->window() != d || !w->isVisible())
            continue;
        w->updateGeometry();
        if (w->layout())
            comLayout << w;
    }
    const auto fundura = [](const QWidget *w) {
        int n = 0;
        for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            ++n;
        return n;
    };
    std::stable_sort(comLayout.begin(), comLayout.end(),
                     [&](const QWidget *a, const QWidget *b) { return fundura(a) > fundura(b); });
    for (QWidget *w : qAsConst(comLayout))
        w->layout()->activate();
    if (QLayout *l = d->layout())
        l->activate();
}

// A dialog whose contents grew (the print dialog's options opened) takes
// the size they ask for, within the screen: its layout alone would give
// them only their least. arrumar: laid out whole first (a part was shown).
void crescer(QDialog *d, bool arrumar)
{
    if (!d || !d->isVisible())
        return;
    if (arrumar)
        arrumarJa(d);
    else if (QLayout *l = d->layout())
        l->activate();
    const QSize s = d->size().expandedTo(d->sizeHint()).boundedTo(areaDoEcra(d).size());
    if (s != d->size())
        d->resize(s);
}

void arrumarFicheiros(QFileDialog *f);
void dimensionar(QDialog *dlg, bool ocuparEcra);

// Keeps its dialog centred whenever its size changes (the print dialog's
// options open below it), grows one that takes its own size (not a file
// dialog: its lists scroll, their size hint follows what they hold), and
// prepares the dialogs of Qt it opens over itself (a printer's properties,
// the print dialog's choice of a file). A part shown inside the dialog grows
// it at once, while it is shown, so the dialog is whole as soon as the tap
// that opened the part returns; a later request of its layout grows it too.
class Vigia : public QObject {
public:
    Vigia(QDialog *dlg, bool crescer)
        : QObject(dlg)
        , m_dlg(dlg)
        , m_crescer(crescer)
    {
        dlg->installEventFilter(this);
        qApp->installEventFilter(this);
    }
    ~Vigia() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *o, QEvent *ev) override
    {
        switch (ev->type()) {
        case QEvent::Resize:
            if (QDialog *d = dialogo(o); d && d->isVisible())
                centrar(d);
            break;
        case QEvent::LayoutRequest:
            if (m_crescer)
                crescer(dialogo(o), false);
            break;
        case QEvent::Show:
            if (o == m_dlg) {
                // Its parts were shown before it (each with an event of its own).
                m_mostrado = true;
                if (m_crescer)
                    crescer(dialogo(o), true);
            } else if (o->isWidgetType()) {
                auto *w = static_cast<QWidget *>(o);
                if (w->isWindow())
                    talvezPreparar(w);
                else if (m_crescer && m_mostrado && w->window() == m_dlg)
                    crescer(dialogo(m_dlg), true);
            }
            break;
        case QEvent::Hide:
            if (o == m_dlg)
                m_mostrado = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(o, ev);
    }

private:
    // The dialog when o is it, and while it is one: the events its
    // destruction sends (its children removed) come from a mere QObject.
    QDialog *dialogo(QObject *o) const { return o == m_dlg ? qobject_cast<QDialog *>(o) : nullptr; }

    // Such a dialog takes its style from this one (it is its child); a
    // message box centres itself over it, and the keypads are the program's.
    void talvezPreparar(QWidget *w)
    {
        auto *sub = qobject_cast<QDialog *>(w);
        if (!sub || qobject_cast<QMessageBox *>(sub) || qobject_cast<NumericKeypadDialog *>(sub)
            || qobject_cast<TextoNumericoDialog *>(sub) || qobject_cast<AlfanumericoKeypadDialog *>(sub)
            || sub->property(kPreparado).toBool())
            return;
        bool dentro = false;
        for (QWidget *p = sub->parentWidget(); p && !dentro; p = p->parentWidget())
            dentro = p == m_dlg;
        if (!dentro)
            return;
        sub->setProperty(kPreparado, true);
        instalarTeclados(sub);
        soltarTamanhos(sub);
        apertar(sub);
        auto *f = qobject_cast<QFileDialog *>(sub);
        if (f)
            arrumarFicheiros(f);
        dimensionar(sub, f != nullptr);
        new Vigia(sub, f == nullptr);
    }

    // Its parent: it lives as long as the dialog, and is compared, never
    // used, as a QObject (it may be in the middle of its destruction).
    QObject *const m_dlg;
    bool m_crescer;
    bool m_mostrado = false;
};

// One file a row, across the list: its name, size and date (the filter
// below names its type), at widths set here, not as the last dialog left
// them; the places beside it wide enough for their names.
void arrumarFicheiros(QFileDialog *f)
{
    f->setViewMode(QFileDialog::Detail);
    if (auto *divisor = f->findChild<QSplitter *>(QStringLiteral("splitter")))
        divisor->setSizes({240, 800});
    auto *arvore = f->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!arvore)
        return;
    QHeaderView *h = arvore->header();
    h->setStretchLastSection(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    if (h->count() > 3) {
        h->resizeSection(1, 120);
        h->resizeSection(3, 190);
        arvore->setColumnHidden(2, true);
    }
}

// Most of the screen, or the dialog's own size; centred on the screen.
void dimensionar(QDialog *dlg, bool ocuparEcra)
{
    const QRect area = areaDoEcra(dlg);
    if (ocuparEcra && !area.isEmpty())
        dlg->resize(qMin(area.width() * 4 / 5, 1280), qMin(area.height() * 6 / 7, 860));
    else
        dlg->adjustSize();
    centrar(dlg);
}

} // namespace

void DialogoQtToque::preparar(QDialog *dlg, bool ocuparEcra)
{
    if (!dlg || !marcar(dlg))
        return;
    dlg->setStyleSheet(kEstilo);
    instalarTeclados(dlg);
    soltarTamanhos(dlg);
    apertar(dlg);
    if (auto *f = qobject_cast<QFileDialog *>(dlg))
        arrumarFicheiros(f);
    dimensionar(dlg, ocuparEcra);
    new Vigia(dlg, !ocuparEcra);
}
