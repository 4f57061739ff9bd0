/*
 * Runs the Tax Authority page of GestaoWidget in process, with real Qt dialogs over a BdTeste
 * database. The tests that open a dialog queue one lambda per expected dialog in ModaisPorOrdem,
 * then call the method that opens the first one. The lambdas act on the widgets and copy what they
 * see into captured locals, which are checked once that call returns. Tests that depend on the
 * date share g_agora: it is set first, relogio() is installed through Relogio::definir, and
 * nullptr is passed afterwards to undo that.
 */
#include "TestSupport.h"
#include "UiTeste.h"
#include "../devices/ImpressoraFalsa.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "export/SaftResultado.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/gestao/GestaoWidget.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// Tax Authority tab: the SAF-T dialog (default period, month buttons,
// refusal, cancelled and completed saves, result box) and the audit dialog
// (printing on a fake receipt printer, second copies). Modal dialogs are
// driven as they open.
class TstGestaoAt : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pagina();
    // Qt Test runs a slot ending in _data before the slot of the same name, which then runs once
    // for each row and reads it with QFETCH.
    void periodoPorOmissao_data();
    void periodoPorOmissao();
    void recusaSemGravar();
    void gravarCanceladoNadaEscreve();
    void gravarIgualAExportacao_data();
    void gravarIgualAExportacao();
    void auditoria_data();
    void auditoria();
};

namespace {

// Relogio::definir is given the address of a plain function, which cannot capture anything, so the
// chosen moment reaches relogio() through this global.
QDateTime g_agora;
QDateTime relogio()
{
    return g_agora;
}

// Records the second copies instead of printing them.
class GestaoTeste : public GestaoWidget {
public:
    using GestaoWidget::GestaoWidget;
    // Document ids in the order the widget asked for them, so a test can check the sequence as
    // well as the number.
    QList<int> vias;
    int atualizacoes = 0;
    // Returning true tells the caller that the second copy succeeded, so its flow goes on without
    // a printer.
    bool reimprimirDocumento(int id) override
    {
        vias << id;
        return true;
    }
    // Counts the call without running the base version, so a test can tell one refresh from
    // several.
    void atualizarDocumentos() override { ++atualizacoes; }
};

// Finds OK by its standard role, not by its translated text. The dialog must already contain a
// button box with that button.
QPushButton *botaoOk(QWidget *d)
{
    return d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

} // namespace

void TstGestaoAt::initTestCase()
{
    // The test paths lie under the home folder: one of this program's own.
    static QTemporaryDir casa;
    QVERIFY(casa.isValid());
    // Must be set before anything asks for a standard path. The folder object is static, so it
    // outlives this slot and is removed only when the program ends.
    qputenv("HOME", casa.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

void TstGestaoAt::pagina()
{
    BdTeste t;
    QVERIFY(t.valido());
    GestaoTeste g(&t.db());
    g.resize(1024, 600);
    g.show();
    // Sizes and positions mean something only after the window is shown and laid out; the
    // processEvents() after mostrarAt() does the same for the new page.
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.mostrarAt();
    QCoreApplication::processEvents();
    auto *saft = g.findChild<QPushButton *>("cartaoSaft");
    auto *aud = g.findChild<QPushButton *>("cartaoAuditoria");
    QVERIFY(saft && aud);
    // Two touch-sized cards side by side, sharing the row.
    QVERIFY(saft->height() >= 110 && aud->height() >= 110);
    QCOMPARE(saft->width(), aud->width());
    QVERIFY(saft->geometry().right() < aud->geometry().left());
    QVERIFY(saft->accessibleName().contains(I18n::t("gestao.at_saft")));
    // The description wraps inside the card instead of being cut.
    auto *desc = saft->findChild<QLabel *>("cartaoDescricao");
    QCOMPARE(desc->text(), I18n::t("gestao.at_saft_desc"));
    QVERIFY(desc->geometry().right() <= saft->width());
    QVERIFY(desc->heightForWidth(desc->width()) <= desc->height());
}

void TstGestaoAt::periodoPorOmissao_data()
{
    QTest::addColumn<QDate>("hoje");
    QTest::addColumn<QString>("omissao");
    QTest::addColumn<QString>("mesAtual");
    // Each row is a date edge: January, whose previous month falls in another year; 31 March 2024,
    // whose previous month ends on 29 February; and the first of a month, where the current month
    // is a single day. Periods are written as "from to" with one space, the form that the periodo
    // lambda builds.
    QTest::newRow("janeiro") << QDate(2026, 1, 15) << "2025-12-01 2025-12-31" << "2026-01-01 2026-01-15";
    QTest::newRow("março") << QDate(2024, 3, 31) << "2024-02-01 2024-02-29" << "2024-03-01 2024-03-31";
    QTest::newRow("primeiro dia") << QDate(2026, 6, 1) << "2026-05-01 2026-05-31" << "2026-06-01 2026-06-01";
}

void TstGestaoAt::periodoPorOmissao()
{
    QFETCH(QDate, hoje);
    QFETCH(QString, omissao);
    QFETCH(QString, mesAtual);
    BdTeste t;
    QVERIFY(t.valido());
    g_agora = QDateTime(hoje, QTime(12, 0));
    Relogio::definir(&relogio);
    GestaoTeste g(&t.db());
    QStringList vistos;
    ModaisPorOrdem guiao;
    guiao.acoes << [&](QWidget *d) {
        auto *de = d->findChild<QDateEdit *>("saftDe");
        auto *ate = d->findChild<QDateEdit *>("saftAte");
        const auto periodo = [&] { return de->date().toString(Qt::ISODate) + ' ' + ate->date().toString(Qt::ISODate); };
        // Three readings are taken: as opened, after the current month button, and after the
        // previous month button. For 15 January 2026 they are December 2025, then 1 to 15 January,
        // then December again, so that button must give back the default.
        vistos << periodo();
        d->findChild<QPushButton *>("saftMesAtual")->click();
        vistos << periodo();
        d->findChild<QPushButton *>("saftMesAnterior")->click();
        vistos << periodo();
        static_cast<QDialog *>(d)->reject();
    };
    g.dialogoSaft();
    // Done before the comparisons, because a failing QCOMPARE returns at once and would leave the
    // fixed clock in place for later tests.
    Relogio::definir(nullptr);
    QCOMPARE(vistos, QStringList({omissao, mesAtual, omissao}));
    QVERIFY(guiao.inesperados.isEmpty());
}

void TstGestaoAt::recusaSemGravar()
{
    BdTeste t;
    QVERIFY(t.valido());
    GestaoTeste g(&t.db());
    QString texto;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    ModaisPorOrdem guiao;
    guiao.acoes << [&](QWidget *d) {
        // Only two days long, but the range crosses from 2025 into 2026, which is enough for the
        // refusal.
        d->findChild<QDateEdit *>("saftDe")->setDate(QDate(2025, 12, 31));
        d->findChild<QDateEdit *>("saftAte")->setDate(QDate(2026, 1, 1));
        botaoOk(d)->click();
    } << [&](QWidget *m) {
        auto *caixa = qobject_cast<QMessageBox *>(m);
        // The second dialog must be the message box. Had a save dialog opened instead, the cast
        // would give null and the test would fail here.
        QVERIFY(caixa);
        texto = caixa->text();
        icone = caixa->icon();
        caixa->accept();
    };
    g.dialogoSaft();
    QCOMPARE(texto, I18n::t("gestao.saft_erro", {{"erro", "O período tem de estar dentro do mesmo ano (FiscalYear)."}}));
    QCOMPARE(icone, QMessageBox::Warning);
    QVERIFY2(guiao.inesperados.isEmpty(), qPrintable(guiao.inesperados.join(',')));
}

void TstGestaoAt::gravarCanceladoNadaEscreve()
{
    BdTeste t;
    QVERIFY(t.valido());
    GestaoTeste g(&t.db());
    QTemporaryDir pasta;
    bool viuGravar = false;
    ModaisPorOrdem guiao;
    guiao.acoes << [&](QWidget *d) { botaoOk(d)->click(); } << [&](QWidget *m) {
        auto *f = qobject_cast<QFileDialog *>(m);
        QVERIFY(f);
        // Proves that the save dialog was reached; without it, an empty folder would also fit a
        // run that stopped earlier.
        viuGravar = true;
        f->setDirectory(pasta.path());
        f->reject();
    };
    g.dialogoSaft();
    QVERIFY(viuGravar);
    QVERIFY(guiao.inesperados.isEmpty());
    QVERIFY(QDir(pasta.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

void TstGestaoAt::gravarIgualAExportacao_data()
{
    QTest::addColumn<bool>("comDocumento");
    QTest::newRow("sem documentos: aviso") << false;
    QTest::newRow("com documento: informação") << true;
}

void TstGestaoAt::gravarIgualAExportacao()
{
    QFETCH(bool, comDocumento);
    BdTeste t;
    QVERIFY(t.valido());
    DatabaseManager &db = t.db();
    // Read once and used for both the dialog and the later saftGerar call, so both cover the same
    // period even if midnight passes.
    const QDate hoje = QDate::currentDate();
    const QDate de(hoje.year(), hoje.month(), 1);
    // Only the row that expects no warnings gets shop settings and a document. The document is
    // dated on the first day of the period, so it is inside even when today is the 1st, and its
    // amounts agree: 10 net plus 23% is 12.30.
    if (comDocumento) {
        QVERIFY(db.configSet("loja_nif", "509999999"));
        QVERIFY(db.configSet("loja_cp", "1000-001"));
        QVERIFY(db.configSet("fiscal_modulo", "PT"));
        QVERIFY(t.exec(QStringLiteral("INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, tot_liquido, "
                                      "doc_serie, doc_type, key_bin) VALUES (1, 3, 1, '%1', '10:00:00', 12.30, 10, "
                                      "'A', 'FT', X'0102')")
                           .arg(de.toString(Qt::ISODate))));
        QVERIFY(t.exec("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, iva, valor) VALUES "
                       "(1, 1, 'X', 'Artigo', 1, 23, 12.30)"));
    }
    GestaoTeste g(&db);
    QTemporaryDir pasta;
    const QString destino = pasta.path() + "/escolhido.xml";
    QString texto;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    ModaisPorOrdem guiao;
    guiao.acoes << [&](QWidget *d) {
        d->findChild<QDateEdit *>("saftDe")->setDate(de);
        d->findChild<QDateEdit *>("saftAte")->setDate(hoje);
        botaoOk(d)->click();
    } << [&](QWidget *m) {
        auto *f = qobject_cast<QFileDialog *>(m);
        QVERIFY(f);
        // Typed as a user would: selectFile leaves a name field that has the focus alone.
        f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(destino);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(f, "accept");
    } << [&](QWidget *m) {
        auto *caixa = qobject_cast<QMessageBox *>(m);
        QVERIFY(caixa);
        texto = caixa->text();
        icone = caixa->icon();
        caixa->accept();
    };
    g.dialogoSaft();
    QVERIFY2(guiao.inesperados.isEmpty(), qPrintable(guiao.inesperados.join(',')));
    QFile f(destino);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const SaftResultado r = db.saftGerar(de, hoje);
    // Compares the saved bytes with a second generation for the same dates, so both runs must give
    // identical output.
    QCOMPARE(f.readAll(), r.xml);
    // Only the start is compared, because warnings, when there are any, follow the counts after a
    // blank line.
    QVERIFY(texto.startsWith(I18n::t("gestao.saft_ok", {{"caminho", QDir::toNativeSeparators(destino)},
                                                        {"faturas", comDocumento ? "1" : "0"},
                                                        {"anulados", "0"},
                                                        {"cm", "0"},
                                                        {"recibos", "0"}})));
    if (comDocumento) {
        QCOMPARE(icone, QMessageBox::Information);
        QVERIFY(!texto.contains(I18n::t("gestao.saft_avisos")));
    } else {
        QCOMPARE(icone, QMessageBox::Warning);
        QVERIFY(texto.contains("\n\n" + I18n::t("gestao.saft_avisos") + "\n• "));
        QVERIFY(texto.endsWith("\n• Não há documentos neste período."));
    }
}

void TstGestaoAt::auditoria_data()
{
    QTest::addColumn<int>("documentos");
    QTest::addColumn<QList<int>>("vias");
    QTest::newRow("sem documentos") << 0 << QList<int>();
    QTest::newRow("um documento") << 1 << QList<int>({1});
    // With three documents only the first and the last get a second copy; with one, that document
    // is copied once and not twice.
    QTest::newRow("três documentos") << 3 << QList<int>({1, 3});
}

void TstGestaoAt::auditoria()
{
    QFETCH(int, documentos);
    QFETCH(QList<int>, vias);
    BdTeste t;
    QVERIFY(t.valido());
    DatabaseManager &db = t.db();
    AppFiscal::carregar(&db);
    ImpressoraFalsa impressora;
    QVERIFY(impressora.iniciar());
    QString erro;
    QVERIFY(db.gestaoSalvarImpressora(0, "Balcão", "fisica", impressora.destino(), 0, true, true, &erro));
    g_agora = QDateTime(QDate(2026, 3, 10), QTime(18, 0));
    Relogio::definir(&relogio);
    // The number also forms the hour: 1, 2 and 3 give 11:00, 12:00 and 13:00, all before the 18:00
    // of the clock. It must stay a single digit, since 10 would give "110:00:00".
    for (int i = 1; i <= documentos; ++i)
        QVERIFY(t.exec(QStringLiteral("INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, doc_serie, "
                                      "doc_type) VALUES (%1, 1, %1, '2026-03-10', '1%1:00:00', 5, 'A', 'FS')")
                           .arg(i)));
    GestaoTeste g(&db);
    g.definirOperador(5);
    // Starts as true so that the row without documents, which expects false, fails if the dialog
    // never opened.
    bool imprimirAtivo = true;
    QString relatorio;
    ModaisPorOrdem guiao;
    guiao.acoes << [&](QWidget *d) {
        imprimirAtivo = botaoOk(d)->isEnabled();
        relatorio = d->findChild<QLabel *>("audTexto")->text();
        // click() does nothing on a disabled button, so without the reject() branch the modal
        // dialog would stay open and block the test.
        if (imprimirAtivo)
            botaoOk(d)->click();
        else
            static_cast<QDialog *>(d)->reject();
    };
    g.dialogoAuditoriaAt();
    Relogio::definir(nullptr);
    QVERIFY2(guiao.inesperados.isEmpty(), qPrintable(guiao.inesperados.join(',')));
    QCOMPARE(imprimirAtivo, documentos > 0);
    QVERIFY(relatorio.contains(I18n::t("gestao.aud_titulo")));
    QCOMPARE(g.vias, vias);
    // One refresh for the whole run, even when two second copies were made.
    QCOMPARE(g.atualizacoes, documentos > 0 ? 1 : 0);
    // One log entry is expected in every row, including the one where the dialog is rejected
    // without printing. The operator is the one given to definirOperador.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'auditoria_at' AND operador_id = 5").toInt(), 1);
    if (documentos > 0) {
        // Waits first, because first() needs a list that is not empty.
        QVERIFY(impressora.esperar(1));
        QVERIFY(impressora.recebidos().first().contains("AUDITORIA AT"));
    }
}

// Supplies main() with a QApplication. The class with Q_OBJECT is defined in a .cpp, so its moc
// output has to be included after it.
QTEST_MAIN(TstGestaoAt)
#include "tst_gestaoat.moc"
