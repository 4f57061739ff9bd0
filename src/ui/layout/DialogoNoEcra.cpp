/*
 * Fits dialogs into the available area of a screen and places them. An event filter on the
 * application sees a dialog's Show event before the dialog does and calls ajustarDialogoAoEcra,
 * which finds the reference window, the area and the frame, then corrects the size and last the
 * position, because centring needs the final size. Content whose minimum size is too large moves
 * into a scroll area.
 */
#include "ui/layout/DialogoNoEcra.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QString kRolagem = QStringLiteral("rolagemDialogo");

// The window the dialog is centred over: its parent's, else the main window.
QWidget *janelaDeReferencia(const QDialog *dialogo)
{
    if (QWidget *pai = dialogo->parentWidget())
        return pai->window();
    const auto janelas = QApplication::topLevelWidgets();
    for (QWidget *j : janelas)
        if (qobject_cast<QMainWindow *>(j) && j->isVisible())
            return j;
    return nullptr;
}

QRect areaDisponivel(QDialog *dialogo, const QWidget *referencia)
{
    QScreen *ecra = referencia ? referencia->screen() : dialogo->screen();
    if (!ecra)
        ecra = QGuiApplication::primaryScreen();
    return ecra ? ecra->availableGeometry() : QRect();
}

// The native frame around the client area, as far as the platform knows it.
QMargins moldura(const QDialog *dialogo)
{
    const QWindow *w = dialogo->windowHandle();
    return w ? w->frameMargins() : QMargins();
}

// Equal limits mean a size fixed by the program, except under SetFixedSize, where the layout sets
// them from its content.
bool tamanhoFixo(const QDialog *dialogo)
{
    const QLayout *l = dialogo->layout();
    return dialogo->minimumSize() == dialogo->maximumSize()
           && !(l && l->sizeConstraint() == QLayout::SetFixedSize);
}

// Moves the dialog's layout, with its widgets, into a scroll area that becomes
// the dialog's only content. Style sheets that name the dialog's descendants
// keep matching: the widgets stay below the dialog.
QScrollArea *envolverEmRolagem(QDialog *dialogo)
{
    // A dialog shown again may already be wrapped; the area is found by its name.
    if (auto *feita = dialogo->findChild<QScrollArea *>(kRolagem, Qt::FindDirectChildrenOnly))
        return feita;
    QLayout *original = dialogo->layout();
    if (!original)
        return nullptr;
    auto *conteudo = new QWidget;
    conteudo->setObjectName(QStringLiteral("conteudoDialogo"));
    // setLayout takes the layout and its widgets away from the dialog. This must come before the
    // new QVBoxLayout, since a widget that still has a layout refuses another.
    conteudo->setLayout(original);
    auto *area = new QScrollArea(dialogo);
    area->setObjectName(kRolagem);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->viewport()->setObjectName(QStringLiteral("rolagemDialogoVista"));
    area->setStyleSheet(QStringLiteral("QScrollArea#rolagemDialogo, QWidget#rolagemDialogoVista, "
                                       "QWidget#conteudoDialogo { background: transparent; border: none; }"));
    area->setWidget(conteudo);
    auto *nova = new QVBoxLayout(dialogo);
    nova->setContentsMargins(0, 0, 0, 0);
    nova->addWidget(area);
    // The old limits, meant for the unwrapped content, could stop the resize that follows.
    dialogo->setMinimumSize(0, 0);
    dialogo->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return area;
}

// A scroll bar for one direction takes room from the other. Natural 600 x 900 within 800 x 700 and
// a bar of 16 needs the vertical bar, so the width becomes 616 and the result is 616 x 700.
QSize tamanhoComRolagem(QScrollArea *area, const QSize &maximo)
{
    QWidget *conteudo = area->widget();
    const QSize natural = conteudo->sizeHint().expandedTo(conteudo->minimumSizeHint());
    const int barra = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    int largura = natural.width();
    int altura = natural.height();
    if (altura > maximo.height())
        largura += barra;
    if (largura > maximo.width())
        altura += barra;
    return QSize(qMin(largura, maximo.width()), qMin(altura, maximo.height()));
}

class AjusteDialogos : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        // A spontaneous show comes from the window system, as when a minimised window is restored;
        // skipping it leaves the dialog where the user put it.
        if (ev->type() == QEvent::Show && !ev->spontaneous() && obj->isWidgetType()) {
            auto *w = static_cast<QWidget *>(obj);
            if (w->isWindow())
                if (auto *d = qobject_cast<QDialog *>(w))
                    ajustarDialogoAoEcra(d);
        }
        return QObject::eventFilter(obj, ev);
    }
};

} // namespace

void ajustarDialogoAoEcra(QDialog *dialogo)
{
    if (!dialogo || qobject_cast<QMessageBox *>(dialogo) || dialogo->isFullScreen() || dialogo->isMaximized())
        return;
    QWidget *referencia = janelaDeReferencia(dialogo);
    const QRect area = areaDisponivel(dialogo, referencia);
    if (area.isEmpty())
        return;
    const QMargins m = moldura(dialogo);
    const QSize maximo(area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom());

    if (!tamanhoFixo(dialogo)) {
        QSize tamanho = dialogo->size();
        if (tamanho.width() > maximo.width() || tamanho.height() > maximo.height()) {
            const QSize minimo = dialogo->minimumSizeHint().expandedTo(dialogo->minimumSize());
            // When the minimum fits, shrinking is enough and the layout stays as it is.
            if (minimo.width() <= maximo.width() && minimo.height() <= maximo.height()) {
                tamanho = tamanho.boundedTo(maximo);
            } else if (QScrollArea *rolagem = envolverEmRolagem(dialogo)) {
                tamanho = tamanhoComRolagem(rolagem, maximo);
            }
            dialogo->resize(tamanho.boundedTo(maximo));
        }
    }

    // The frame's top-left corner, so that the client area is centred over
    // the reference window and the whole frame stays inside the area.
    const QSize cliente = dialogo->size();
    const QSize exterior(cliente.width() + m.left() + m.right(), cliente.height() + m.top() + m.bottom());
    const QPoint centro = referencia ? referencia->frameGeometry().center() : area.center();
    QPoint canto(centro.x() - cliente.width() / 2 - m.left(), centro.y() - cliente.height() / 2 - m.top());
    // qMax keeps the upper bound from falling below the lower one when the frame is larger than
    // the area; the left edge then wins. With an area from 0 to 1919 and a frame 816 wide, x is at
    // most 1104.
    canto.setX(qBound(area.left(), canto.x(), qMax(area.left(), area.right() + 1 - exterior.width())));
    canto.setY(qBound(area.top(), canto.y(), qMax(area.top(), area.bottom() + 1 - exterior.height())));
    dialogo->move(canto);
}

void instalarAjusteDialogos()
{
    // Becomes null when the application deletes the filter, its child, so a later application
    // object can get a new one. A call made before qApp exists installs nothing and does not block
    // a later call.
    static QPointer<QObject> filtro;
    if (filtro || !qApp)
        return;
    filtro = new AjusteDialogos(qApp);
    qApp->installEventFilter(filtro);
}
