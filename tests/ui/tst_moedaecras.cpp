// One sale through the real main window, and the same amounts read back from
// every place that shows them: the order panel, the payment screen, the
// receipt, the dashboard, the documents tab and the VAT report. Each writes
// money and percentages one way, as the receipt prints them.
#include "EcraOffscreen.h"
#include "PercursoEcras.h"

#include "../pagamento/ApoioRecibo.h"

#include "comanda/ItemComanda.h"
#include "ui/pagamento/ReceiptDialog.h"

#include <QLineEdit>
#include <QTableWidget>

namespace {

QStringList textosDaTabela(const QTableWidget *t)
{
    QStringList r;
    for (int l = 0; l < t->rowCount(); ++l)
        for (int c = 0; c < t->columnCount(); ++c)
            if (const QTableWidgetItem *i = t->item(l, c))
                r << i->text();
    return r;
}

QStringList textosDeLabels(QWidget *raiz, const QString &nome)
{
    QStringList r;
    for (QLabel *l : acharTodos<QLabel>(raiz))
        if (l->objectName() == nome)
            r << l->text();
    return r;
}

} // namespace

class TstMoedaEcras : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void mesmosValores();
};

// 1 x 1234,50 at the normal rate and 2 x 0,80 at the reduced rate with 10% off
// (1,44): 1235,94 in all; the normal rate's base and VAT taken from 1234,50.
void TstMoedaEcras::mesmosValores()
{
    const double normal = taxaIva(QStringLiteral("normal"));
    const double reduzida = taxaIva(QStringLiteral("reduzida"));
    const auto euro = [](double v) { return QStringLiteral("€") + QString::number(v, 'f', 2).replace('.', ','); };
    const auto pct = [](double t) { return QString::number(t).replace('.', ',') + QLatin1Char('%'); };
    const QString base = euro(baseDe(1234.5, normal));
    const QString ivaNormal = euro(ivaDe(1234.5, normal));
    Percurso p;
    p.mesas();
    p.mesa(QStringLiteral("Salão 3"));
    ComandaWidget *c = p.comanda();
    ItemComanda vinho;
    vinho.artigo_id = 5;
    vinho.codigo = QStringLiteral("V1");
    vinho.designacao = QStringLiteral("Tinto");
    vinho.preco_unit = 1234.5;
    vinho.quantidade = 1;
    vinho.iva = normal;
    ItemComanda bica;
    bica.artigo_id = 4;
    bica.codigo = QStringLiteral("K2");
    bica.designacao = QStringLiteral("Bica");
    bica.preco_unit = 0.8;
    bica.quantidade = 2;
    bica.iva = reduzida;
    bica.desconto_pct = 10;
    c->itens = {vinho, bica};
    c->tipoDocumento = QStringLiteral("FR");
    c->atualizarComanda();

    // The order panel.
    QCOMPARE(c->labelTotal->text(), QStringLiteral("€1235,94"));
    QVERIFY(textosDeLabels(c, QStringLiteral("valorLinha")).contains(QStringLiteral("€1234,50")));
    QVERIFY(textosDeLabels(c, QStringLiteral("descontoLinha")).contains(QStringLiteral("🏷 −10%")));

    // The payment screen.
    p.tocar(QStringLiteral("botaoPagar"));
    QCOMPARE(achar<QLabel>(p.janela.get(), QStringLiteral("valorLabel"))->text(), QStringLiteral("€1235,94"));
    const QString resumo = achar<QLabel>(p.janela.get(), QStringLiteral("resumoLabel"))->text();
    for (const QString &s : {QStringLiteral("€1234,50"), QStringLiteral("(10%)"), QStringLiteral("€1235,94")})
        QVERIFY2(resumo.contains(s), qPrintable(s));

    // The receipt, on screen and as printed (the printer writes the euro sign as EUR).
    QString html;
    QString impresso;
    QuandoModal<QDialog> semNif(QStringLiteral("dialogoDadosFiscais"), [](QDialog *d) {
        d->findChild<QPushButton *>(QStringLiteral("btnFinalizar"))->click();
    });
    QuandoModal<ReceiptDialog> recibo([&](ReceiptDialog *r) {
        html = r->html();
        impresso = QString::fromLatin1(lerTalao(r->textoEscPos()).texto);
        r->reject();
    });
    achar<QLineEdit>(p.janela.get(), QStringLiteral("campoRecebido"))->setText(QStringLiteral("1300,00"));
    p.tocar(QStringLiteral("confirmarBotao"));
    QCOMPARE(recibo.vistos, 1);
    for (const QString &s : {QStringLiteral("€1234,50"), QStringLiteral("TOTAL: €1235,94"), QStringLiteral("10%"),
                             "IVA " + pct(normal), "IVA " + pct(reduzida), "Base: " + base, "IVA: " + ivaNormal}) {
        QVERIFY2(html.contains(s), qPrintable(s));
        QVERIFY2(impresso.contains(QString(s).replace(QStringLiteral("€"), QStringLiteral("EUR"))), qPrintable(s));
    }

    // The dashboard, the documents of the day and the VAT report.
    p.tocar(QStringLiteral("gestaoBotao"));
    QCOMPARE(achar<QLabel>(p.janela.get(), QStringLiteral("valorVendasHoje"))->text(), QStringLiteral("€1235,94"));
    p.tocar(QStringLiteral("btnDocumentos"));
    QVERIFY(textosDaTabela(achar<QTableWidget>(p.janela.get(), QStringLiteral("tabelaDocumentos")))
                .contains(QStringLiteral("€1235,94")));
    p.tocar(QStringLiteral("btnRelatorios"));
    const QStringList iva = textosDaTabela(achar<QTableWidget>(p.janela.get(), QStringLiteral("tabelaRelatorio")));
    for (const QString &s : {pct(normal), pct(reduzida), base, ivaNormal, QStringLiteral("€1234,50")})
        QVERIFY2(iva.contains(s), qPrintable(s + QStringLiteral(" in ") + iva.join(QLatin1Char('|'))));
    QVERIFY(achar<QLabel>(p.janela.get(), QStringLiteral("lblRelResumo"))->text().endsWith(QStringLiteral("€1235,94")));
    QVERIFY2(p.problemas.isEmpty(), qPrintable(p.problemas.join(QLatin1Char('\n'))));
}

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    usarEcraOffscreen(dir);
    QApplication app(argc, argv);
    TstMoedaEcras t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_moedaecras.moc"
