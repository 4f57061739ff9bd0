#include "ui/layout/EtiquetaElidida.h"
#include "ui/layout/PainelEscalavelView.h"
#include "ui/layout/SemAlturaPorLargura.h"

#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QScrollArea>
#include <QScrollBar>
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
};

// Rows: view size, whether it only scales down, expected horizontal and vertical scale.
void TstLayout::painel_data()
{
    QTest::addColumn<QSize>("vista");
    QTest::addColumn<bool>("apenasReduzir");
    QTest::addColumn<double>("sx");
    QTest::addColumn<double>("sy");

    QTest::newRow("reduz pelo menor") << QSize(400, 300) << true << 0.5 << 0.5;
    QTest::newRow("reduz pela altura") << QSize(2000, 200) << true << 0.5 << 0.5;
    QTest::newRow("nunca aumenta") << QSize(1000, 1000) << true << 1.0 << 1.0;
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
    QCOMPARE(v.viewport()->size(), vista);
    // fitInView keeps a 2-pixel margin, hence the tolerance.
    QVERIFY(qAbs(v.transform().m11() - sx) < 0.015 * sx);
    QVERIFY(qAbs(v.transform().m22() - sy) < 0.015 * sy);
    QCOMPARE(v.transform().m12(), 0.0);
    // Centred: the scene's centre is in the middle of the view.
    const QPoint centro = v.mapFromScene(QPointF(400, 200));
    QVERIFY(qAbs(centro.x() - vista.width() / 2) <= 1);
    QVERIFY(qAbs(centro.y() - vista.height() / 2) <= 1);
}

void TstLayout::painelSemCenaOuVazia()
{
    PainelEscalavelView semCena(nullptr);
    semCena.resize(300, 300);
    semCena.show();
    QCOMPARE(semCena.transform(), QTransform());

    QGraphicsScene cena;
    cena.setSceneRect(0, 0, 800, 400);
    PainelEscalavelView v(&cena);
    v.resize(400, 300);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    const QTransform antes = v.transform();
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
    QTest::newRow("baixo de mais") << QSize(1024, 300) << QSize(1024, 400) << true;
}

void TstLayout::semAlturaPorLargura()
{
    QFETCH(QSize, visivel);
    QFETCH(QSize, conteudo);
    QFETCH(bool, barraVertical);

    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setWidgetResizable(true);
    auto *c = new QWidget;
    c->setMinimumSize(600, 400);
    auto *w = new SemAlturaPorLargura(c);
    area.setWidget(w);
    QCOMPARE(c->parentWidget(), w);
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
    QCOMPARE(e->minimumSizeHint().width(), 0);
    QVERIFY(e->minimumSizeHint().height() > 0);
    QCOMPARE(janela.minimumSizeHint().width(), 0); // squeezable without widening the window
    janela.resize(100, 30);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));

    // Painted: the start of the text and an ellipsis, like a label showing the elided text.
    QLabel referencia;
    referencia.setText(e->fontMetrics().elidedText(longo, Qt::ElideRight, e->contentsRect().width()));
    QVERIFY(referencia.text().endsWith(QChar(0x2026)));
    referencia.resize(e->size());
    QCOMPARE(e->grab().toImage().convertToFormat(QImage::Format_RGB32),
             referencia.grab().toImage().convertToFormat(QImage::Format_RGB32));

    QHelpEvent dica(QEvent::ToolTip, QPoint(5, 5), e->mapToGlobal(QPoint(5, 5)));
    QVERIFY(QCoreApplication::sendEvent(e, &dica));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), longo);

    e->setText(QStringLiteral("Ana"));
    QVERIFY(QCoreApplication::sendEvent(e, &dica));
    QTRY_VERIFY(!QToolTip::isVisible());
}

QTEST_MAIN(TstLayout)
#include "tst_layout.moc"
