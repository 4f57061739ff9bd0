// Every input a user fills, on every screen of the screen list (tst_ecras.cpp),
// tapped as a finger taps it: at each picture every line edit, spin box, date
// field, multi-line text and editable table cell of the window in front is
// tapped, and each must open one of the touch keypads (or be on the short
// list below, with its reason). At the same moments every dialog shown must
// lie inside the screen's available area.
#define TARVELO_SO_LISTA_ECRAS
#include "tst_ecras.cpp"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QDateTimeEdit>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Inputs that open no keypad, by the object name (or class) of the window in
// front and the input's object name ("*": every input of that window).
struct ExcecaoTeclado {
    QString janela;
    QString campo;
    QString razao;
};

const QList<ExcecaoTeclado> &excecoesTeclado()
{
    static const QList<ExcecaoTeclado> e{
        // The file list of the program's file dialog: a tap chooses a file;
        // its in-place rename is the dialog's own and not offered to a finger.
        {QStringLiteral("QFileDialog"), QStringLiteral("listView"), QStringLiteral("a tap picks a file")},
        {QStringLiteral("QFileDialog"), QStringLiteral("treeView"), QStringLiteral("a tap picks a file")},
        // Qt's print preview: its page number is turned by the preview's own
        // page buttons, beside it.
        {QStringLiteral("QPrintPreviewDialog"), QStringLiteral("*"), QStringLiteral("pages turned by its buttons")},
    };
    return e;
}

bool eTeclado(const QWidget *w)
{
    return qobject_cast<const NumericKeypadDialog *>(w) || qobject_cast<const TextoNumericoDialog *>(w)
           || qobject_cast<const AlfanumericoKeypadDialog *>(w);
}

// A panel shown through a graphics scene (the keypads, the payment screen)
// is a window of its own for Qt: what shows it is a view of its scene.
bool painelDeCena(const QWidget *w)
{
    return w->window()->graphicsProxyWidget() != nullptr;
}

// Visible on screen: the widget and, for a panel in a scene, a view showing it.
bool visivelNoEcra(const QWidget *w)
{
    if (!w->isVisible())
        return false;
    const QGraphicsProxyWidget *proxy = w->window()->graphicsProxyWidget();
    if (!proxy || !proxy->scene())
        return true;
    const auto vistas = proxy->scene()->views();
    for (const QGraphicsView *v : vistas)
        if (visivelNoEcra(v))
            return true;
    return false;
}

QString nomeDe(const QObject *o)
{
    return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
}

// While it lives, every window that shows is recorded and closed at once
// (from the event loop of that window, so a modal one returns).
class VigiaJanelas : public QObject {
public:
    VigiaJanelas() { qApp->installEventFilter(this); }
    ~VigiaJanelas() override { qApp->removeEventFilter(this); }
    QList<QPointer<QWidget>> vistas;
    int teclados = 0;
    QStringList outras;

protected:
    bool eventFilter(QObject *o, QEvent *ev) override
    {
        if (ev->type() != QEvent::Show || !o->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(o);
        if (!w->isWindow() || w->windowType() == Qt::ToolTip || painelDeCena(w) || vistas.contains(w))
            return false;
        vistas << w;
        if (eTeclado(w))
            ++teclados;
        else
            outras << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + nomeDe(w);
        QPointer<QWidget> alvo(w);
        QTimer::singleShot(0, w, [alvo] {
            if (auto *d = qobject_cast<QDialog *>(alvo.data()))
                d->reject();
            else if (alvo)
                alvo->close();
        });
        return false;
    }
};

// One input to tap: the widget that receives the press and where.
struct Entrada {
    QPointer<QWidget> alvo;
    QPoint ponto;
    QString descricao;
    QString nome; // for the exception list
};

QString descrever(const QWidget *w)
{
    QString d = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        d += QLatin1Char('#') + w->objectName();
    if (const auto *l = qobject_cast<const QLineEdit *>(w); l && !l->placeholderText().isEmpty())
        d += QStringLiteral(" \"%1\"").arg(l->placeholderText());
    return d;
}

bool ativo(const QWidget *w)
{
    return visivelNoEcra(w) && w->isEnabled() && !w->rect().isEmpty();
}

QList<Entrada> entradasDe(QWidget *janela)
{
    QList<Entrada> r;
    for (QLineEdit *l : acharTodos<QLineEdit>(janela)) {
        if (!ativo(l) || l->isReadOnly() || qobject_cast<QAbstractSpinBox *>(l->parentWidget()))
            continue;
        r << Entrada{l, l->rect().center(), descrever(l), l->objectName()};
    }
    for (QAbstractSpinBox *s : acharTodos<QAbstractSpinBox>(janela)) {
        QLineEdit *texto = s->findChild<QLineEdit *>();
        if (!ativo(s) || s->isReadOnly() || !texto)
            continue;
        r << Entrada{texto, texto->rect().center(), descrever(s), s->objectName()};
    }
    for (QPlainTextEdit *t : acharTodos<QPlainTextEdit>(janela))
        if (ativo(t) && !t->isReadOnly())
            r << Entrada{t->viewport(), t->viewport()->rect().center(), descrever(t), t->objectName()};
    for (QTextEdit *t : acharTodos<QTextEdit>(janela))
        if (ativo(t) && !t->isReadOnly())
            r << Entrada{t->viewport(), t->viewport()->rect().center(), descrever(t), t->objectName()};
    // Table and list cells that can be typed into: the first such cell of each column.
    for (QAbstractItemView *v : acharTodos<QAbstractItemView>(janela)) {
        if (!ativo(v) || v->editTriggers() == QAbstractItemView::NoEditTriggers || !v->model())
            continue;
        const QAbstractItemModel *m = v->model();
        for (int c = 0; c < m->columnCount(v->rootIndex()); ++c) {
            for (int l = 0; l < m->rowCount(v->rootIndex()); ++l) {
                const QModelIndex i = m->index(l, c, v->rootIndex());
                const QRect celula = v->visualRect(i);
                // A cell holding a widget is that widget's (tapped as an input of its own).
                if (!(m->flags(i) & Qt::ItemIsEditable) || celula.isEmpty() || v->indexWidget(i))
                    continue;
                r << Entrada{v->viewport(), celula.center(),
                             QStringLiteral("%1 cell (%2, %3)").arg(descrever(v)).arg(l).arg(c), v->objectName()};
                break;
            }
        }
    }
    return r;
}

bool excecao(const QWidget *janela, const QString &campo)
{
    for (const ExcecaoTeclado &e : excecoesTeclado()) {
        const bool daJanela = e.janela == janela->objectName()
                              || janela->inherits(e.janela.toLatin1().constData());
        if (daJanela && (e.campo == QLatin1String("*") || e.campo == campo))
            return true;
    }
    return false;
}

// The windows a finger can reach now: the modal window in front, else every
// visible window.
QList<QWidget *> janelasAlcancaveis()
{
    if (QWidget *m = QApplication::activeModalWidget())
        return {m};
    QList<QWidget *> r;
    const auto janelas = QApplication::topLevelWidgets();
    for (QWidget *w : janelas)
        if (w->isVisible() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup && !painelDeCena(w))
            r << w;
    return r;
}

// Taps every input of the windows in front; the inputs that open no keypad.
QStringList tocarTodas(const QString &foto)
{
    QStringList falhas;
    for (QWidget *janela : janelasAlcancaveis()) {
        QPointer<QWidget> guarda(janela);
        for (const Entrada &e : entradasDe(janela)) {
            if (!guarda || !e.alvo || !visivelNoEcra(e.alvo) || excecao(janela, e.nome))
                continue;
            VigiaJanelas vigia;
            QTest::mouseClick(e.alvo, Qt::LeftButton, {}, e.ponto);
            QCoreApplication::processEvents();
            if (vigia.teclados == 1 && vigia.outras.isEmpty())
                continue;
            falhas << QStringLiteral("%1: %2 in %3 opened %4").arg(foto, e.descricao, nomeDe(janela),
                                                                   vigia.outras.isEmpty()
                                                                       ? QStringLiteral("%1 keypads").arg(vigia.teclados)
                                                                       : vigia.outras.join(QStringLiteral(", ")));
        }
    }
    return falhas;
}

// Every dialog on screen lies inside its screen's available area.
QStringList dialogosForaDoEcra(const QString &foto)
{
    QStringList r;
    const auto janelas = QApplication::topLevelWidgets();
    for (QWidget *w : janelas) {
        if (!w->isVisible() || !qobject_cast<QDialog *>(w) || !w->screen())
            continue;
        const QRect area = w->screen()->availableGeometry();
        if (!area.contains(w->frameGeometry()))
            r << QStringLiteral("%1: dialog %2 at %3,%4 %5x%6 leaves the screen's %7x%8")
                     .arg(foto, nomeDe(w))
                     .arg(w->frameGeometry().x())
                     .arg(w->frameGeometry().y())
                     .arg(w->frameGeometry().width())
                     .arg(w->frameGeometry().height())
                     .arg(area.width())
                     .arg(area.height());
    }
    return r;
}

} // namespace

class TstTeclasEcras : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void ecra_data();
    void ecra();
};

void TstTeclasEcras::ecra_data()
{
    QTest::addColumn<int>("indice");
    for (int i : linhasDaArea())
        QTest::newRow(qPrintable(ecras().at(i).nome)) << i;
}

void TstTeclasEcras::ecra()
{
    QFETCH(int, indice);
    const Ecra &e = ecras().at(indice);
    Percurso p(e.inicio == Ecra::ComJanela, e.preparar);
    QStringList falhas;
    p.aoFotografar = [&falhas](const QString &foto) {
        falhas << dialogosForaDoEcra(foto) << tocarTodas(foto);
    };
    e.caminho(p);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(p.fotografias.contains(e.nome), qPrintable(e.nome + QStringLiteral(" was not pictured")));
    for (const QString &linha : std::as_const(falhas))
        qWarning().noquote() << linha;
    QVERIFY2(falhas.isEmpty(), qPrintable(QStringLiteral("%1 inputs without a keypad (listed above)").arg(falhas.size())));
}

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    usarEcraOffscreen(dir);
    QApplication app(argc, argv);
    TstTeclasEcras t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_teclasecras.moc"
