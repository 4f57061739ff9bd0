/*
 * Shows widgets and measures them to check how five layout helpers size and paint. The scaling
 * view and the height-for-width wrapper are held to fixed numbers, while the eliding label, the
 * item delegate and the wrapped label are compared with a plain Qt widget given the same content.
 * The slots ending in _data supply rows to the slot of the same name, one run per row. Tests share
 * no state, and those that depend on a real window size wait for exposure before measuring.
 */
#include "ui/layout/DelegadoMedidasGuardadas.h"
#include "ui/layout/EtiquetaElidida.h"
#include "ui/layout/EtiquetaQuebraGuardada.h"
#include "ui/layout/PainelEscalavelView.h"
#include "ui/layout/SemAlturaPorLargura.h"

#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolTip>
#include <QtTest>

class TstLayout : public QObject {
    Q_OBJECT
private slots:
    void painel_data();
    void painel();
    void painelSemCenaOuVazia();
    void semAlturaPorLargura_data();
    void semAlturaPorLargura();
    void etiquetaElidida();
    void medidasGuardadas();
    void quebraGuardada();
};

// Rows: view size, whether it only scales down, expected horizontal and vertical scale.
void TstLayout::painel_data()
{
    QTest::addColumn<QSize>("vista");
    QTest::addColumn<bool>("apenasReduzir");
    QTest::addColumn<double>("sx");
    QTest::addColumn<double>("sy");

    // The scene in painel() is 800 x 400, so this view allows 400/800 = 0.5 across and 300/400 =
    // 0.75 down; the smaller factor goes on both axes.
    QTest::newRow("reduz pelo menor") << QSize(400, 300) << true << 0.5 << 0.5;
    // Here the width would allow 2000/800 = 2.5, but the height allows 200/400 = 0.5 and decides.
    QTest::newRow("reduz pela altura") << QSize(2000, 200) << true << 0.5 << 0.5;
    // Both factors (1.25 and 2.5) exceed 1, so the scale stops at 1.0.
    QTest::newRow("nunca aumenta") << QSize(1000, 1000) << true << 1.0 << 1.0;
    // With the flag off the axes are independent and the proportions are given up: 400/800 = 0.5
    // and 800/400 = 2.0.
    QTest::newRow("estica cada eixo") << QSize(400, 800) << false << 0.5 << 2.0;
}

void TstLayout::painel()
{
    QFETCH(QSize, vista);
    QFETCH(bool, apenasReduzir);
    QFETCH(double, sx);
    QFETCH(double, sy);

    QGraphicsScene cena;
    cena.setSceneRect(0, 0, 800, 400);
    PainelEscalavelView v(&cena, nullptr, apenasReduzir);
    v.resize(vista);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    // The expected scales assume that the viewport fills the view; a frame or a scroll bar would
    // fail here rather than as a puzzling scale.
    QCOMPARE(v.viewport()->size(), vista);
    // fitInView keeps a 2-pixel margin, hence the tolerance.
    QVERIFY(qAbs(v.transform().m11() - sx) < 0.015 * sx);
    // The tolerance is relative: 0.0075 at a scale of 0.5, 0.03 at 2.0.
    QVERIFY(qAbs(v.transform().m22() - sy) < 0.015 * sy);
    QCOMPARE(v.transform().m12(), 0.0);
    // Centred: the scene's centre is in the middle of the view.
    const QPoint centro = v.mapFromScene(QPointF(400, 200));
    // One pixel of slack covers the integer halving and the rounding of the mapped point.
    QVERIFY(qAbs(centro.x() - vista.width() / 2) <= 1);
    QVERIFY(qAbs(centro.y() - vista.height() / 2) <= 1);
}

void TstLayout::painelSemCenaOuVazia()
{
    PainelEscalavelView semCena(nullptr);
    semCena.resize(300, 300);
    semCena.show();
    // Without a scene there is nothing to fit, so the resize must leave the identity transform.
    QCOMPARE(semCena.transform(), QTransform());

    QGraphicsScene cena;
    cena.setSceneRect(0, 0, 800, 400);
    PainelEscalavelView v(&cena);
    v.resize(400, 300);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    const QTransform antes = v.transform();
    // A scene of width 0 gives no finite horizontal scale. The view must keep its last transform
    // through both this change and the resize.
    cena.setSceneRect(0, 0, 0, 400);
    v.resize(200, 200);
    QCoreApplication::processEvents();
    QCOMPARE(v.transform(), antes);
}

void TstLayout::semAlturaPorLargura_data()
{
    QTest::addColumn<QSize>("visivel");
    QTest::addColumn<QSize>("conteudo");
    QTest::addColumn<bool>("barraVertical");

    QTest::newRow("cabe") << QSize(1024, 768) << QSize(1024, 768) << false;
    // The content's minimum height of 400 exceeds the visible 300, so it stays at 400 and scrolls.
    // The width is still 1024 because the test widens the area by the bar.
    QTest::newRow("baixo de mais") << QSize(1024, 300) << QSize(1024, 400) << true;
}

void TstLayout::semAlturaPorLargura()
{
    QFETCH(QSize, visivel);
    QFETCH(QSize, conteudo);
    QFETCH(bool, barraVertical);

    QScrollArea area;
    // Without a frame the area's size is also the room for the content and the bar, which the
    // exact sizes below rely on.
    area.setFrameShape(QFrame::NoFrame);
    area.setWidgetResizable(true);
    auto *c = new QWidget;
    c->setMinimumSize(600, 400);
    auto *w = new SemAlturaPorLargura(c);
    // The area takes ownership of w, and w is the parent of c, so neither is deleted here.
    area.setWidget(w);
    QCOMPARE(c->parentWidget(), w);
    // False and -1 are QWidget's answers for a height that does not depend on the width; the
    // child's minimum size must still come through.
    QCOMPARE(w->hasHeightForWidth(), false);
    QCOMPARE(w->heightForWidth(100), -1);
    QCOMPARE(w->minimumSizeHint(), QSize(600, 400));

    // Reserve the bar's room when one is expected, as the scroll area does.
    const int barra = barraVertical ? area.verticalScrollBar()->sizeHint().width() : 0;
    area.resize(visivel.width() + barra, visivel.height());
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCoreApplication::processEvents();
    QCOMPARE(area.verticalScrollBar()->isVisible(), barraVertical);
    QVERIFY(!area.horizontalScrollBar()->isVisible());
    QCOMPARE(c->size(), conteudo);

    // A layout change deep inside reaches the scroll area at once.
    c->setMinimumSize(600, 900);
    // Posted by hand, in place of the request a nested layout would send. The new minimum of 900
    // exceeds both visible heights, so the bar is due in either row. The second pass leaves room
    // for follow-up events.
    QCoreApplication::postEvent(w, new QEvent(QEvent::LayoutRequest));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(area.verticalScrollBar()->isVisible());
}

void TstLayout::etiquetaElidida()
{
    QWidget janela;
    auto *lay = new QHBoxLayout(&janela);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *e = new EtiquetaElidida(&janela);
    const QString longo = QStringLiteral("Operador Ana · Mesa 12 · Posto 3 · Sincronizado há 2 minutos");
    e->setText(longo);
    lay->addWidget(e);
    // The width may shrink to nothing, but the line keeps its height.
    QCOMPARE(e->minimumSizeHint().width(), 0);
    QVERIFY(e->minimumSizeHint().height() > 0);
    QCOMPARE(janela.minimumSizeHint().width(), 0); // squeezable without widening the window
    janela.resize(100, 30);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));

    // Painted: the start of the text and an ellipsis, like a label showing the elided text.
    QLabel referencia;
    // The reference is elided with the label's own font and content width; the next check proves
    // that 100 pixels really are too few for the text.
    referencia.setText(e->fontMetrics().elidedText(longo, Qt::ElideRight, e->contentsRect().width()));
    QVERIFY(referencia.text().endsWith(QChar(0x2026)));
    referencia.resize(e->size());
    QCOMPARE(e->grab().toImage().convertToFormat(QImage::Format_RGB32),
             referencia.grab().toImage().convertToFormat(QImage::Format_RGB32));

    // Sent directly, so no hover delay is involved. The tip must hold the full text, not the
    // elided one.
    QHelpEvent dica(QEvent::ToolTip, QPoint(5, 5), e->mapToGlobal(QPoint(5, 5)));
    QVERIFY(QCoreApplication::sendEvent(e, &dica));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), longo);

    // "Ana" fits, so the same event must now take the tip away; the check polls because hiding may
    // be delayed.
    e->setText(QStringLiteral("Ana"));
    QVERIFY(QCoreApplication::sendEvent(e, &dica));
    QTRY_VERIFY(!QToolTip::isVisible());
}

// A list whose item sizes are kept fits its columns exactly as one with the
// standard delegate, with repeated and pictograph texts, and again after its
// look, its texts or its rows change.
void TstLayout::medidasGuardadas()
{
    QTableWidget padrao(0, 3), guardada(0, 3);
    DelegadoMedidasGuardadas::instalar(&guardada);
    // Column 0 repeats two texts, column 1 differs in each row, and "Inativo" stands only in the
    // last row, so a width taken from the first rows alone would miss it. The table owns the
    // items, and refilling replaces them.
    const auto encher = [](QTableWidget &t, int linhas, const QString &extra) {
        t.setRowCount(linhas);
        for (int i = 0; i < linhas; ++i) {
            t.setItem(i, 0, new QTableWidgetItem(i % 3 ? QStringLiteral("🖨️ Física") : QStringLiteral("🖥️ Ecrã")));
            auto *n = new QTableWidgetItem(QString::number(i * 37) + extra);
            n->setTextAlignment(Qt::AlignCenter);
            t.setItem(i, 1, n);
            t.setItem(i, 2, new QTableWidgetItem(i == linhas - 1 ? QStringLiteral("Inativo") : QStringLiteral("Ativo")));
        }
    };
    // The cast is needed because QTableView makes sizeHintForColumn protected, while it is public
    // in the base class.
    const auto larguras = [](QTableWidget &t) {
        QList<int> l;
        for (int c = 0; c < 3; ++c)
            l << static_cast<QAbstractItemView &>(t).sizeHintForColumn(c);
        return l;
    };
    for (QTableWidget *t : {&padrao, &guardada}) {
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        t->setStyleSheet(QStringLiteral("QTableWidget { font-size: 13px; } QTableWidget::item { padding: 6px; }"));
        encher(*t, 40, QString());
        t->resize(700, 400);
        t->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&guardada));
    QCOMPARE(larguras(guardada), larguras(padrao));
    // The header resizes its sections later, hence the polling.
    QTRY_COMPARE(guardada.columnWidth(0), padrao.columnWidth(0));

    // Only the padding changes, from 6 to 14 pixels: the texts are the same, but sizes kept from
    // before are out of date.
    for (QTableWidget *t : {&padrao, &guardada})
        t->setStyleSheet(QStringLiteral("QTableWidget { font-size: 13px; } QTableWidget::item { padding: 14px; }"));
    QCOMPARE(larguras(guardada), larguras(padrao));
    for (QTableWidget *t : {&padrao, &guardada})
        encher(*t, 25, QStringLiteral(" (mais largo)"));
    QCOMPARE(larguras(guardada), larguras(padrao));
    QTRY_COMPARE(guardada.columnWidth(1), padrao.columnWidth(1));
}

// A word-wrapped label that keeps its heights gives QLabel's height at every
// width, after a change of text, font or margins too.
void TstLayout::quebraGuardada()
{
    QLabel padrao;
    EtiquetaQuebraGuardada guardada;
    // Only the plain label is told to wrap; equal heights require the other to wrap by itself.
    padrao.setWordWrap(true);
    const QString longo = QStringLiteral("Zonas e mesas físicas desta loja. Ao contrário das outras abas, aqui "
                                         "criar, editar e eliminar falam directamente com o servidor central.");
    // 200 comes twice in a row and 80 returns after other widths, so both an immediate and a later
    // repeat are compared.
    const auto alturas = [](const QLabel &l) {
        QList<int> r;
        for (int w : {80, 200, 200, 420, 80, 1000})
            r << l.heightForWidth(w);
        return r;
    };
    padrao.setText(longo);
    guardada.setText(longo);
    QCOMPARE(alturas(guardada), alturas(padrao));
    padrao.setText(longo + longo);
    guardada.setText(longo + longo);
    QCOMPARE(alturas(guardada), alturas(padrao));
    QFont maior = padrao.font();
    maior.setPixelSize(22);
    padrao.setFont(maior);
    guardada.setFont(maior);
    QCOMPARE(alturas(guardada), alturas(padrao));
    // The margins take 36 pixels from the wrapping width and add 8 to the height.
    padrao.setContentsMargins(36, 4, 0, 4);
    guardada.setContentsMargins(36, 4, 0, 4);
    QCOMPARE(alturas(guardada), alturas(padrao));
    padrao.setStyleSheet(QStringLiteral("QLabel { font-size: 9px; padding: 10px; }"));
    guardada.setStyleSheet(QStringLiteral("QLabel { font-size: 9px; padding: 10px; }"));
    QCOMPARE(alturas(guardada), alturas(padrao));
}

QTEST_MAIN(TstLayout)
#include "tst_layout.moc"
