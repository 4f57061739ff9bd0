#include "FiscalTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "export/SaftFicheiro.h"
#include "export/SaftResultado.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "ui/gestao/GestaoWidget.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QXmlStreamReader>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// The SAF-T export of a shop large enough to take over a second, driven
// through its dialog: the window keeps answering, the progress dialog counts
// the documents up to the total, Cancel leaves the older file as it was, and
// a sale issued meanwhile is wholly out of the file, whose counts match it.
class TstSaftEmFundo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void exportaSemPrenderJanela();
    void cancelarAMeio();
    void vendaDuranteExportacao();

private:
    std::unique_ptr<ChaveTeste> m_chave;
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

const int kDocumentos = 40000;

QPushButton *botaoOk(QDialog *d)
{
    return d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

// Watches the GUI thread while it is armed: the ticks of a 5 ms timer while
// the progress dialog is up with its work unfinished (a GUI thread that the
// work held would see none), and every value the dialog's bar takes.
struct Vigia {
    struct Amostra {
        int valor, maximo;
    };
    QTimer tique;
    qint64 tiquesDuranteTrabalho = 0;
    bool armado = false;
    QPointer<QDialog> dialogo;
    QPointer<QProgressBar> barra;
    bool viuDialogo = false;
    QList<Amostra> amostras;
    // Runs on each tick while the progress dialog is up.
    std::function<void(QDialog *)> comDialogo;

    Vigia()
    {
        tique.setInterval(5);
        QObject::connect(&tique, &QTimer::timeout, [this] { tocar(); });
        tique.start();
    }
    void armar() { armado = true; }
    void desarmar()
    {
        tocar();
        armado = false;
    }
    void tocar()
    {
        if (!armado)
            return;
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (d && d->objectName() == QLatin1String("dialogoProgresso")) {
            if (!dialogo) {
                dialogo = d;
                viuDialogo = true;
                barra = d->findChild<QProgressBar *>("progressoBarra");
                QObject::connect(barra, &QProgressBar::valueChanged, barra, [this](int v) {
                    if (barra->maximum() > 0)
                        amostras << Amostra{v, barra->maximum()};
                });
            }
            if (barra && (barra->maximum() == 0 || barra->value() < barra->maximum()))
                ++tiquesDuranteTrabalho;
            if (comDialogo)
                comDialogo(d);
        }
    }
};

// The SAF-T dialog answered for the period [dia, dia] into destino; the
// vigia is armed as the file dialog is accepted and disarmed at the result.
struct GuiaoExportacao {
    ModaisPorOrdem guiao;
    QString resultado;
    GuiaoExportacao(Vigia &vigia, const QDate &dia, const QString &destino)
    {
        guiao.acoes << [dia](QDialog *d) {
            d->findChild<QDateEdit *>("saftDe")->setDate(dia);
            d->findChild<QDateEdit *>("saftAte")->setDate(dia);
            botaoOk(d)->click();
        } << [&vigia, destino](QDialog *d) {
            auto *f = qobject_cast<QFileDialog *>(d);
            QVERIFY(f);
            f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(destino);
            vigia.armar();
            QMetaObject::invokeMethod(f, "accept");
        };
        // The file dialog asks before it replaces a file.
        if (QFile::exists(destino))
            guiao.acoes << [](QDialog *d) {
                auto *pergunta = qobject_cast<QMessageBox *>(d);
                QVERIFY(pergunta);
                botaoComPapel(QMessageBox::YesRole)(pergunta)->click();
            };
        guiao.acoes << [this, &vigia](QDialog *d) {
            vigia.desarmar();
            auto *caixa = qobject_cast<QMessageBox *>(d);
            QVERIFY(caixa);
            resultado = caixa->text();
            caixa->accept();
        };
    }
};

// Invoices of the file and the NumberOfEntries of SalesInvoices.
struct ContagemFicheiro {
    qint64 faturas = 0, entradas = -1;
    QStringList numeros;
};

ContagemFicheiro contarFicheiro(const QString &caminho)
{
    ContagemFicheiro c;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    QXmlStreamReader x(&f);
    bool emVendas = false;
    while (!x.atEnd()) {
        if (!x.readNextStartElement())
            continue;
        if (x.name() == QLatin1String("SalesInvoices"))
            emVendas = true;
        else if (x.name() == QLatin1String("WorkingDocuments") || x.name() == QLatin1String("Payments"))
            emVendas = false;
        else if (emVendas && x.name() == QLatin1String("NumberOfEntries") && c.entradas < 0)
            c.entradas = x.readElementText().toLongLong();
        else if (emVendas && x.name() == QLatin1String("InvoiceNo")) {
            ++c.faturas;
            c.numeros << x.readElementText();
        }
    }
    return c;
}

bool ficheirosIguais(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

} // namespace

void TstSaftEmFundo::initTestCase()
{
    // The test paths lie under the home folder: one of this program's own.
    static QTemporaryDir casa;
    QVERIFY(casa.isValid());
    qputenv("HOME", casa.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setQuitOnLastWindowClosed(false);
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    QVERIFY(registarSeriesTeste(*m_bd, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(*m_bd));
    QVERIFY(abrirCaixaTeste(*m_bd));
    AppFiscal::carregar(&m_bd->db());
    QVERIFY(gerarVendasTeste(*m_bd, Relogio::hoje(), kDocumentos));
}

void TstSaftEmFundo::cleanupTestCase()
{
    m_bd.reset();
    m_chave.reset();
}

void TstSaftEmFundo::exportaSemPrenderJanela()
{
    const QDate hoje = Relogio::hoje();
    GestaoWidget g(&m_bd->db());
    QTemporaryDir pasta;
    const QString destino = pasta.filePath("saft.xml");
    Vigia vigia;
    GuiaoExportacao guiao(vigia, hoje, destino);
    g.dialogoSaft();
    QVERIFY2(guiao.guiao.inesperados.isEmpty(), qPrintable(guiao.guiao.inesperados.join(',')));
    QVERIFY2(vigia.viuDialogo, "the export ended before its progress dialog showed");
    // The window's timer kept firing while the export ran (its longest
    // pause is bench_saft's figure).
    qInfo("%lld tiques durante a exportação, %lld leituras da barra", vigia.tiquesDuranteTrabalho,
          qint64(vigia.amostras.size()));
    QVERIFY2(vigia.tiquesDuranteTrabalho >= 10, qPrintable(QString::number(vigia.tiquesDuranteTrabalho)));

    // Done through the same export on this thread: the same bytes.
    const QString direto = pasta.filePath("direto.xml");
    const SaftResultado r = saftGravar(m_bd->db(), direto, hoje, hoje);
    QVERIFY2(r.ok, qPrintable(r.erro));
    QVERIFY(ficheirosIguais(destino, direto));
    QVERIFY(guiao.resultado.contains(QString::number(r.resumo.value("faturas").toLongLong())));

    // The bar counts the documents written, never back, up to all of them.
    const qint64 total = r.resumo.value("faturas").toLongLong() + r.resumo.value("cm").toLongLong()
                         + r.resumo.value("recibos").toLongLong();
    QVERIFY(!vigia.amostras.isEmpty());
    for (qsizetype i = 1; i < vigia.amostras.size(); ++i) {
        QVERIFY(vigia.amostras.at(i).valor >= vigia.amostras.at(i - 1).valor);
        QCOMPARE(vigia.amostras.at(i).maximo, vigia.amostras.at(0).maximo);
    }
    QCOMPARE(qint64(vigia.amostras.last().maximo), total);
    QCOMPARE(vigia.amostras.last().valor, vigia.amostras.last().maximo);
}

void TstSaftEmFundo::cancelarAMeio()
{
    const QDate hoje = Relogio::hoje();
    GestaoWidget g(&m_bd->db());
    QTemporaryDir pasta;
    const QString destino = pasta.filePath("saft.xml");
    {
        QFile antigo(destino);
        QVERIFY(antigo.open(QIODevice::WriteOnly));
        antigo.write("ANTIGO\n");
    }
    Vigia vigia;
    bool cancelou = false;
    vigia.comDialogo = [&](QDialog *d) {
        if (cancelou || vigia.amostras.isEmpty())
            return;
        const Vigia::Amostra a = vigia.amostras.last();
        if (2 * qint64(a.valor) >= a.maximo) {
            cancelou = true;
            d->findChild<QPushButton *>("progressoCancelar")->click();
        }
    };
    GuiaoExportacao guiao(vigia, hoje, destino);
    g.dialogoSaft();
    QVERIFY2(guiao.guiao.inesperados.isEmpty(), qPrintable(guiao.guiao.inesperados.join(',')));
    QVERIFY2(cancelou, "the export ended before it reached half way");
    // It stopped where it was: the dialog's last figures fall short of the total.
    QVERIFY(!vigia.amostras.isEmpty());
    qInfo("parou em %d de %d", vigia.amostras.last().valor, vigia.amostras.last().maximo);
    QVERIFY(vigia.amostras.last().valor < vigia.amostras.last().maximo);
    QCOMPARE(guiao.resultado, I18n::t("progresso.cancelado_ficheiro"));
    QFile antigo(destino);
    QVERIFY(antigo.open(QIODevice::ReadOnly));
    QCOMPARE(antigo.readAll(), QByteArray("ANTIGO\n"));
    // No temporary file left beside it.
    QCOMPARE(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"saft.xml"});
}

void TstSaftEmFundo::vendaDuranteExportacao()
{
    const QDate hoje = Relogio::hoje();
    GestaoWidget g(&m_bd->db());
    QTemporaryDir pasta;
    const QString destino = pasta.filePath("saft.xml");
    const int antes = m_bd->valor("SELECT COUNT(*) FROM docs WHERE doc_type IN ('FT','FS','FR','NC','ND')").toInt();
    Vigia vigia;
    ResultadoVenda venda;
    bool vendeu = false;
    // Issued on the shop connection while the export reads its snapshot.
    vigia.comDialogo = [&](QDialog *) {
        if (vendeu || vigia.amostras.isEmpty())
            return;
        vendeu = true;
        venda = m_bd->db().registarVendaReal({}, {itemTeste(0, "V", 4.5)}, {{"cash", 4.5, 4.5}}, 1, {}, {},
                                             QStringLiteral("FS"));
    };
    GuiaoExportacao guiao(vigia, hoje, destino);
    g.dialogoSaft();
    QVERIFY2(guiao.guiao.inesperados.isEmpty(), qPrintable(guiao.guiao.inesperados.join(',')));
    QVERIFY2(vendeu, "the export ended before the sale could be issued");
    QVERIFY2(venda.ok, qPrintable(venda.erro));
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM docs WHERE doc_type IN ('FT','FS','FR','NC','ND')").toInt(), antes + 1);

    // The file holds the shop as it was when the export began: the sale is
    // wholly out, and the head's count is the number of invoices written.
    const ContagemFicheiro c = contarFicheiro(destino);
    QCOMPARE(c.faturas, qint64(antes));
    QCOMPARE(c.entradas, c.faturas);
    QVERIFY(!c.numeros.contains(QStringLiteral("FS %1/%2").arg(venda.doc_serie).arg(venda.numero)));
    QVERIFY(guiao.resultado.contains(QString::number(antes)));
}

QTEST_MAIN(TstSaftEmFundo)
#include "tst_saftemfundo.moc"
