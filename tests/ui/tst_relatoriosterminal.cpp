// The reports tab of a terminal: the report is fetched off the window's
// thread (the window keeps answering, with progress and Cancel), a Cancel
// prints nothing, and a read that failed shows its reason and no figures.
#include "RedeTeste.h"
#include "UiTeste.h"
#include "../devices/ImpressoraFalsa.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/impressao/EscolhaImpressora.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

QDateTime relogio()
{
    return QDateTime(QDate(2026, 5, 15), QTime(12, 0));
}

// Two documents of this month and one of last month, on the serving station.
bool vendasDeMaio(BdTeste &b)
{
    return b.exec("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, num_operador, num_form_pag, tot_liquido, "
                  "tot_iva, tot_valor, suj_taxa1, suj_valor1, suj_iva1, anulado, doc_serie, doc_type) VALUES "
                  "(1, 1, 1, '2026-05-14', '10:00:00', 1, 1, 100, 23, 123, 23, 100, 23, 0, 'S', 'FS'), "
                  "(1, 1, 2, '2026-05-10', '11:00:00', 1, 1, 10, 0.6, 10.6, 6, 10, 0.6, 0, 'S', 'FS'), "
                  "(1, 1, 3, '2026-04-30', '11:00:00', 1, 1, 80.49, 18.51, 99, 23, 80.49, 18.51, 0, 'S', 'FS')")
        && b.exec("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) VALUES "
                  "(1, 2, 'Dinheiro', 123), (2, 2, 'Dinheiro', 10.6), (3, 2, 'Dinheiro', 99)");
}

} // namespace

class TstRelatoriosTerminal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void janelaAtendeEnquantoBusca();
    void cancelarNaoImprime_data();
    void cancelarNaoImprime();
    void falhaSemNumeros_data();
    void falhaSemNumeros();
};

void TstRelatoriosTerminal::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    Relogio::definir(&relogio);
}

void TstRelatoriosTerminal::cleanupTestCase()
{
    Relogio::definir(nullptr);
    EscolhaImpressora::definir({});
}

// While the serving station has not answered, the window's timers run and
// the progress dialog shows; the figures then are the serving station's.
void TstRelatoriosTerminal::janelaAtendeEnquantoBusca()
{
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return vendasDeMaio(b); }));
    AppFiscal::carregar(&par.terminal.db());
    GestaoWidget g(&par.terminal.db());
    FiosPresos presos(par.servidor);
    int batidas = 0;
    QTimer relogioJanela;
    connect(&relogioJanela, &QTimer::timeout, this, [&] { ++batidas; });
    relogioJanela.start(10);
    int batidasNoDialogo = -1;
    QuandoModal<QDialog> progresso(QStringLiteral("dialogoProgresso"), [&](QDialog *) {
        batidasNoDialogo = batidas;
        presos.soltar();
    });
    g.mostrarRelatorios();
    QCOMPARE(progresso.vistos, 1);
    QVERIFY2(batidasNoDialogo > 0, "the window's thread was held while the report was fetched");
    QCOMPARE(g.findChild<QLabel *>("lblRelResumo")->text(), "2 docs · Total: " + AppFiscal::fmtMoeda(133.6));
    QTableWidget *tabela = g.findChild<QTableWidget *>("tabelaRelatorio");
    QCOMPARE(tabela->rowCount(), 2);
    QCOMPARE(tabela->item(1, 3)->text(), AppFiscal::fmtMoeda(123));
    QVERIFY(g.findChild<QLabel *>("lblErroRelatorio")->isHidden());
}

void TstRelatoriosTerminal::cancelarNaoImprime_data()
{
    QTest::addColumn<bool>("resumido"); // else per day: the days are fetched when printing
    QTest::addColumn<bool>("talao");    // a default receipt printer, else the print dialog
    QTest::newRow("resumido, talão") << true << true;
    QTest::newRow("resumido, diálogo") << true << false;
    QTest::newRow("por dia, talão") << false << true;
    QTest::newRow("por dia, diálogo") << false << false;
}

void TstRelatoriosTerminal::cancelarNaoImprime()
{
    QFETCH(bool, resumido);
    QFETCH(bool, talao);
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return vendasDeMaio(b); }));
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    // The printers are the terminal's own.
    if (talao)
        QVERIFY(par.terminal.exec(QStringLiteral("INSERT INTO impressoras (nome, tipo, destino, ativo, por_defeito) "
                                                 "VALUES ('P', 'fisica', '%1', 1, 1)")
                                      .arg(falsa.destino())));
    // The system print dialog's stand-in: it only says that it opened.
    bool dialogoImpressao = false;
    EscolhaImpressora::definir([&dialogoImpressao](QPrinter &, QWidget *, const QString &) {
        dialogoImpressao = true;
        return false;
    });
    GestaoWidget g(&par.terminal.db());
    auto *resumo = g.findChild<QLabel *>("lblRelResumo");
    auto *erro = g.findChild<QLabel *>("lblErroRelatorio");
    // Armed while the serving station cannot answer: its progress dialog is Cancelled.
    std::unique_ptr<FiosPresos> presos;
    std::unique_ptr<QuandoModal<QDialog>> cancelar;
    const auto prender = [&] {
        presos = std::make_unique<FiosPresos>(par.servidor);
        cancelar = std::make_unique<QuandoModal<QDialog>>(
            QStringLiteral("dialogoProgresso"), [](QDialog *d) { clicarEm(d, QStringLiteral("progressoCancelar")); });
    };
    if (resumido) {
        prender();
        g.mostrarRelatorios();
        QCOMPARE(cancelar->vistos, 1);
        QCOMPARE(erro->text(), I18n::t("gestao.rel_cancelado"));
        QVERIFY(!erro->isHidden());
        QCOMPARE(resumo->text(), QString());
        QCOMPARE(g.findChild<QTableWidget *>("tabelaRelatorio")->rowCount(), 0);
    } else {
        g.mostrarRelatorios();
        QCOMPARE(resumo->text(), "2 docs · Total: " + AppFiscal::fmtMoeda(133.6));
        g.findChild<QCheckBox *>("chkRelResumido")->setChecked(false);
        prender();
    }
    Dialogos d;
    g.findChild<QPushButton *>("btnRelImprimir")->click();
    QCOMPARE(cancelar->vistos, 1);
    QCOMPARE(d.caixas.textos, QStringList{I18n::t("gestao.rel_cancelado")});
    QCOMPARE(d.caixas.titulos, QStringList{I18n::t("gestao.rel_imprimir")});
    QVERIFY(!falsa.esperar(1, 300));
    QVERIFY(!dialogoImpressao);
    EscolhaImpressora::definir({});
}

void TstRelatoriosTerminal::falhaSemNumeros_data()
{
    QTest::addColumn<QString>("falha");
    QTest::addColumn<QString>("motivo"); // a part of the reason shown
    QTest::newRow("o posto Servidor não lê") << "leitura" << "docs";
    QTest::newRow("o posto Servidor parou") << "parado" << "";
}

// A report that could not be read shows its reason and no figures, in every
// view: never "0 docs · Total: €0,00".
void TstRelatoriosTerminal::falhaSemNumeros()
{
    QFETCH(QString, falha);
    QFETCH(QString, motivo);
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return vendasDeMaio(b); }));
    if (falha == "leitura")
        QVERIFY(par.servidor.correr([](BdTeste &b) { return b.exec("ALTER TABLE docs RENAME TO docs_guardados"); }));
    else
        par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    GestaoWidget g(&par.terminal.db());
    g.mostrarRelatorios();
    auto *erro = g.findChild<QLabel *>("lblErroRelatorio");
    QVERIFY(!erro->isHidden());
    // The reason in brackets after the notice.
    QVERIFY2(erro->text().startsWith(I18n::t("gestao.erro_leitura") + " (") && erro->text().contains(motivo),
             qPrintable(erro->text()));
    QTableWidget *tabela = g.findChild<QTableWidget *>("tabelaRelatorio");
    for (const char *vista : {"btnRelIva", "btnRelPagamento", "btnRelArtigos", "btnRelOperador"}) {
        g.findChild<QPushButton *>(vista)->click();
        QCOMPARE(g.findChild<QLabel *>("lblRelResumo")->text(), QString());
        QCOMPARE(tabela->rowCount(), 0);
    }
}

QTEST_MAIN(TstRelatoriosTerminal)
#include "tst_relatoriosterminal.moc"
