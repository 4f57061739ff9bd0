// Every screen that prints through the system print dialog, printing to a
// file: the PDF is written owner-only and whole, and a link planted at the
// chosen name is refused with its target left untouched.
#include "../pagamento/ApoioRecibo.h"
#include "Sanitizers.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"
#include "ui/caixa/CaixaReciboDialog.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/comanda/ComandaWidget.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/impressao/EscolhaImpressora.h"
#include "ui/pagamento/ReceiptDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

class TstImpressaoFicheiro : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void escritores_data();
    void escritores();

private:
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

ResultadoVenda venda()
{
    ResultadoVenda v;
    v.ok = true;
    v.doc_type = QStringLiteral("FR");
    v.doc_serie = QStringLiteral("FR26A1");
    v.numero = 3;
    v.total = 1.0;
    v.adq_nif = QStringLiteral("999999990");
    v.pagamentos = {Parcela{QStringLiteral("cash"), 1.0, 1.0}};
    return v;
}

// Presses the print button of the preview dialog named nome, then closes it.
std::unique_ptr<QuandoModal<QDialog>> imprimirNaPrevisao(const QString &nome)
{
    return std::make_unique<QuandoModal<QDialog>>(nome, [](QDialog *d) {
        d->findChild<QPushButton *>(QStringLiteral("btnImprimir"))->click();
        d->reject();
    });
}

} // namespace

void TstImpressaoFicheiro::initTestCase()
{
    // LeakSanitizer's own tracer crashes at this program's exit, after its
    // cases: the sanitizer build runs it without leak checking.
    if (semVerificacaoDeFugas())
        qInfo("AddressSanitizer without leak checking here (ASAN_OPTIONS=detect_leaks=0): "
              "LeakSanitizer's tracer crashes at this program's exit");
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    AppFiscal::carregar(&m_bd->db());
    // No printer: every screen goes to the system print dialog.
    QVERIFY(m_bd->exec("DELETE FROM impressoras"));
}

void TstImpressaoFicheiro::cleanup()
{
    EscolhaImpressora::definir({});
}

void TstImpressaoFicheiro::escritores_data()
{
    QTest::addColumn<QString>("escritor");
    QTest::addColumn<bool>("ligacao");
    for (const char *e : {"recibo", "talão de caixa", "talão de cliente", "desperdício", "auditoria"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, nome livre").arg(QString::fromUtf8(e)))) << QString::fromUtf8(e) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, ligação no nome").arg(QString::fromUtf8(e)))) << QString::fromUtf8(e)
                                                                                                 << true;
    }
}

void TstImpressaoFicheiro::escritores()
{
    QFETCH(QString, escritor);
    QFETCH(bool, ligacao);
    DatabaseManager &db = m_bd->db();
    QTemporaryDir dir;
    const QString vitima = dir.filePath("vitima.txt");
    {
        QFile f(vitima);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("não tocar");
    }
    const QString pdf = dir.filePath("saida.pdf");
    if (ligacao)
        QVERIFY(QFile::link(vitima, pdf));
    int escolhas = 0;
    EscolhaImpressora::definir([&](QPrinter &p, QWidget *, const QString &) {
        ++escolhas;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });

    CaixasVistas vistas;
    {
        QuandoModal<QMessageBox> caixas(responderCaixa(&vistas), QuandoModal<QMessageBox>::Sempre);
        if (escritor == "recibo") {
            ReceiptDialog dlg(&db, "Mesa 1", "Ana", {linhaRecibo(1, "Bica", 1.0)}, venda());
            dlg.imprimir();
        } else if (escritor == "talão de caixa") {
            CaixaReciboDialog d(4, "Sangria", "Ana", "01/01/2025 10:00:00", 12.5, "", 0);
            d.db = &db;
            d.imprimir();
        } else if (escritor == "talão de cliente") {
            const auto previsao = imprimirNaPrevisao("dialogoTalaoTexto");
            dialogoTalaoTexto(nullptr, &db, "Clientes", "RECIBO RG 1/1\nCliente: Ana\n", QString(), QString());
        } else if (escritor == "desperdício") {
            ComandaWidget c(&db);
            ResultadoQuebra r;
            r.ok = true;
            r.numero = 1;
            const auto previsao = imprimirNaPrevisao("previsaoDesperdicio");
            c.imprimirTalaoDesperdicio(r);
        } else {
            GestaoWidget g(&db);
            g.imprimirTextoPre("Auditoria", "AUDITORIA AT\nlinha");
        }
    }

    QCOMPARE(escolhas, 1);
    QFile v(vitima);
    QVERIFY(v.open(QIODevice::ReadOnly));
    QCOMPARE(v.readAll(), QByteArray("não tocar"));
    const QStringList nomes = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(nomes, (QStringList{"saida.pdf", "vitima.txt"})); // no temporary file left
    if (ligacao) {
        QVERIFY(QFileInfo(pdf).isSymLink());
        QCOMPARE(vistas.textos, QStringList{I18n::t("ficheiro.erro_destino", {{"caminho", QDir::toNativeSeparators(pdf)}})});
    } else {
        QVERIFY2(vistas.textos.isEmpty(), qPrintable(vistas.textos.join('|')));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5) == "%PDF-");
        QVERIFY(f.size() > 1000);
#ifndef Q_OS_WIN
        QCOMPARE(QFile::permissions(pdf) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    }
}

QTEST_MAIN(TstImpressaoFicheiro)
#include "tst_impressaoficheiro.moc"
