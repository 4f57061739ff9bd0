// The supplier settlement dialog and the settlement history of the purchasing
// screen: rows, ticks and amounts, the means, issuing (checked as stored rows),
// printing on a fake network printer, and the history's reprint.
#include "RedeTeste.h"
#include "UiTeste.h"

#include "../devices/ImpressoraFalsa.h"
#include "../stock/FixtureCompras.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "devices/PrinterManager.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/stock/ComprasStockAjudas.h"
#include "ui/stock/ComprasStockWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using I18n::t;

// Tests run against the database, supplier and screen that init() builds afresh. The dialogs are
// modal, so a handler must be armed before the call or signal that opens one, and the checks on an
// open dialog run inside that handler. A failed check there leaves only the lambda, which is why
// several tests also check afterwards that the handler ran.
class TstLiquidacoesEcra : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void passos_data();
    void passos();
    void resumoEAtraso();
    void meios_data();
    void meios();
    void emitir_data();
    void emitir();
    void imprimir_data();
    void imprimir();
    void semDividaOuLeituraFalhada();
    void terminalRecusa();
    void historico();
    void historicoLimites_data();
    void historicoLimites();
    void caminho();

private:
    // A purchase on account of total euros, due diasAtraso days ago (negative: later).
    qlonglong compraCc(double total, int diasAtraso);
    // Runs the dialog of the supplier; acao gets it once open.
    void comDialogo(const std::function<void(QDialog *)> &acao);
    // Builds the expected label with the same formatter and translations, so the tests compare
    // whole strings.
    QString totalTexto(double v) { return t("cs.liq_total") + ' ' + AppFiscal::fmtMoeda(v); }

    // Declared before m_ecra, which holds a pointer to this database: members are destroyed in
    // reverse order, so the screen goes first.
    std::unique_ptr<BdTeste> m_bd;
    std::unique_ptr<ComprasStockWidget> m_ecra;
    // The supplier's uid, not its name; purchases and dialogs are tied to it.
    QString m_forn;
    int m_artigo = 0;
};

namespace {

// The tick box sits inside a container widget in column 0, hence the nested search. The row must
// exist, as the lookup is not checked for null.
QCheckBox *marca(QDialog *d, int linha)
{
    auto *tb = d->findChild<QTableWidget *>(QStringLiteral("comprasLiquidacao"));
    return tb->cellWidget(linha, 0)->findChild<QCheckBox *>();
}

// Unlike the tick box, the amount field is itself the cell widget of column 7. It yields null if
// that cell holds another kind of widget.
QLineEdit *valor(QDialog *d, int linha)
{
    auto *tb = d->findChild<QTableWidget *>(QStringLiteral("comprasLiquidacao"));
    return qobject_cast<QLineEdit *>(tb->cellWidget(linha, 7));
}

QString total(QDialog *d)
{
    return d->findChild<QLabel *>(QStringLiteral("totalLiquidacao"))->text();
}

// Finds a button by its exact visible text, so an icon in front of the text must be part of the
// argument. Returns the first match, or null if there is none.
QPushButton *botao(QWidget *w, const QString &texto)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == texto)
            return b;
    return nullptr;
}

QPushButton *primario(QWidget *d)
{
    return d->findChild<QPushButton *>(QStringLiteral("primario"));
}

} // namespace

// Runs before each data row, so no settlement or purchase carries over and the first note issued
// is NL 1/1 again.
void TstLiquidacoesEcra::init()
{
    I18n::definirIdiomaGlobal(nullptr, QStringLiteral("pt"));
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // The markup and the ampersand in the name are deliberate test data: historico() expects them
    // to appear literally in the table.
    m_forn = fixture::fornecedor(*m_bd, QStringLiteral("Bebidas <b>Lda</b> & Filhos"), QStringLiteral("501234567"), 30);
    m_artigo = fixture::artigo(*m_bd, QStringLiteral("A1"));
    // Payment from the cash drawer starts switched off; meios() and emitir() set it themselves.
    QVERIFY(m_bd->db().configSet("compras_pag_caixa", "0"));
    m_ecra = std::make_unique<ComprasStockWidget>(&m_bd->db());
    m_ecra->operadorId = m_bd->valor("SELECT MIN(id) FROM utilizadores").toInt();
}

// The screen goes first because it was given a pointer to the database.
void TstLiquidacoesEcra::cleanup()
{
    m_ecra.reset();
    m_bd.reset();
}

// Saves through the application's own purchase call and then moves the due date with SQL. Returns
// the purchase id, or 0 if either step fails, so callers can pass the result straight to QVERIFY.
qlonglong TstLiquidacoesEcra::compraCc(double total, int diasAtraso)
{
    const QVariantMap r = m_bd->db().compraGravarQml(
        {{"fornecedor_uid", m_forn}, {"linhas", QVariantList{fixture::linha(m_artigo, 1, total, 0)}}, {"pagamento", "cc"}},
        m_ecra->operadorId);
    if (!r.value("ok").toBool()) {
        qWarning() << r.value("erro");
        return 0;
    }
    const qlonglong id = r.value("id").toLongLong();
    // The sign is turned round for SQLite: 12 days late becomes '-12 days', while -10 becomes '10
    // days', a date still to come.
    if (!m_bd->exec(QStringLiteral("UPDATE compras SET vencimento = date('now','localtime','%1 days') WHERE id = %2")
                        .arg(-diasAtraso)
                        .arg(id)))
        return 0;
    return id;
}

// dialogoLiquidacao() returns only once the dialog closes, so acao has to run from the armed
// handler. If acao leaves the dialog open it is rejected here, otherwise the call would not
// return. A failed check inside acao ends acao only, and the dialog is still closed.
void TstLiquidacoesEcra::comDialogo(const std::function<void(QDialog *)> &acao)
{
    bool correu = false;
    QuandoModal<QDialog> q(QStringLiteral("dialogoLiquidacao"), [&](QDialog *d) {
        acao(d);
        correu = true;
        if (d->isVisible())
            d->reject();
    });
    m_ecra->dialogoLiquidacao(m_forn, QStringLiteral("Bebidas"));
    // Without this, a dialog that failed to open would skip the checks in acao and the test would
    // pass.
    QVERIFY(correu);
}

// Steps on three purchases (12,50 twelve days late, 20,00 three days late,
// 7,00 not yet due): "m0"/"d0" tick/untick row 0, "v1 4" types 4 in row 1,
// "vencidas"/"todas"/"nenhuma" the selection buttons.
void TstLiquidacoesEcra::passos_data()
{
    QTest::addColumn<QStringList>("passos");
    QTest::addColumn<QStringList>("valores");
    // One character per row, top to bottom: "110" means that rows 0 and 1 are ticked and row 2 is
    // not.
    QTest::addColumn<QString>("marcas");
    QTest::addColumn<double>("soma");
    // Ticking fills in the whole debt of the row.
    QTest::newRow("marcar enche") << QStringList{"m0"} << QStringList{"12,50", "", ""} << "100" << 12.5;
    QTest::newRow("desmarcar esvazia") << QStringList{"m0", "d0"} << QStringList{"", "", ""} << "000" << 0.0;
    // Typing an amount ticks the row, and the text stays as typed: "5,5" is not rewritten as
    // "5,50".
    QTest::newRow("valor sem marca marca e fica")
        << QStringList{"v0 5,5"} << QStringList{"5,5", "", ""} << "100" << 5.5;
    // The step "v0 " has nothing after the space, so it clears the field. The tick stays and the
    // row counts as 0.
    QTest::newRow("valor apagado fica marcado") << QStringList{"m0", "v0 "} << QStringList{"", "", ""} << "100" << 0.0;
    // Ticking again does not bring back the 3 typed earlier; it fills in the full 12,50.
    QTest::newRow("remarcar enche de novo") << QStringList{"m0", "v0 3", "d0", "m0"} << QStringList{"12,50", "", ""}
                                            << "100" << 12.5;
    // Row 1 is overdue but already has an amount, which the button respects: 12,50 + 4 = 16,50.
    QTest::newRow("vencidas: valor escrito fica")
        << QStringList{"v1 4", "vencidas"} << QStringList{"12,50", "4", ""} << "110" << 16.5;
    // Typing 3 ticked row 2, which is due only in ten days, so the button unticks and empties it:
    // 12,50 + 20,00 = 32,50.
    QTest::newRow("vencidas desmarca a não vencida")
        << QStringList{"v2 3", "vencidas"} << QStringList{"12,50", "20,00", ""} << "110" << 32.5;
    // The typed 4 survives here as well: 12,50 + 4 + 7,00 = 23,50.
    QTest::newRow("todas mantém valor") << QStringList{"v1 4", "todas"} << QStringList{"12,50", "4", "7,00"} << "111"
                                        << 23.5;
    QTest::newRow("limpar") << QStringList{"todas", "nenhuma"} << QStringList{"", "", ""} << "000" << 0.0;
}

void TstLiquidacoesEcra::passos()
{
    QFETCH(QStringList, passos);
    QFETCH(QStringList, valores);
    QFETCH(QString, marcas);
    QFETCH(double, soma);
    // Created in order of due date, which is also the order of the table rows, so the row numbers
    // in the steps match these three lines.
    QVERIFY(compraCc(12.5, 12));
    QVERIFY(compraCc(20, 3));
    QVERIFY(compraCc(7, -10));
    comDialogo([&](QDialog *d) {
        QCOMPARE(total(d), totalTexto(0));
        for (const QString &p : passos) {
            // The whole words must be tested first: "vencidas" begins with v and would otherwise
            // be read as an amount to type. In "v1 4", position 1 is the row and everything from
            // position 3 is the text.
            if (p == "vencidas" || p == "todas" || p == "nenhuma")
                botao(d, t("cs.liq_sel_" + p))->click();
            else if (p.startsWith('m') || p.startsWith('d'))
                marca(d, p.mid(1).toInt())->setChecked(p.startsWith('m'));
            else
                valor(d, p.mid(1, 1).toInt())->setText(p.mid(3));
        }
        // Checked once after the last step, so the rows describe the final state and not the steps
        // between.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(valor(d, i)->text(), valores.at(i));
            QCOMPARE(marca(d, i)->isChecked(), marcas.at(i) == '1');
        }
        QCOMPARE(total(d), totalTexto(soma));
    });
}

void TstLiquidacoesEcra::resumoEAtraso()
{
    // Due in five days: the summary must show the debt but no overdue part.
    QVERIFY(compraCc(100, -5));
    comDialogo([&](QDialog *d) {
        const QString resumo = d->findChild<QLabel *>("resumoLiquidacao")->text();
        QVERIFY(resumo.contains(AppFiscal::fmtMoeda(100)));
        QVERIFY(!resumo.contains(t("cs.cc_vencido")));
    });
    // Now one purchase of each kind: the overdue part is 12,50 and the whole debt 100 + 12,50 =
    // 112,50.
    QVERIFY(compraCc(12.5, 12));
    comDialogo([&](QDialog *d) {
        const QString resumo = d->findChild<QLabel *>("resumoLiquidacao")->text();
        // The closing tag right after the amount pins the overdue figure exactly and shows that it
        // has its own span.
        QVERIFY(resumo.contains(t("cs.cc_vencido") + ": " + AppFiscal::fmtMoeda(12.5) + "</span>"));
        QVERIFY(resumo.contains(AppFiscal::fmtMoeda(112.5)));
        // rows by due date: the late one first, its due date in red with the days
        auto *tb = d->findChild<QTableWidget *>("comprasLiquidacao");
        QVERIFY(tb->item(0, 4)->text().endsWith("  (" + t("cs.liq_dias_atraso", {{"n", 12}}) + ")"));
        QCOMPARE(tb->item(0, 4)->foreground().color(), QColor("#f87171"));
        // The purchase not yet due has a plain date, without the day count in brackets.
        QVERIFY(!tb->item(1, 4)->text().contains('('));
        QCOMPARE(tb->rowCount(), 2);
        QCOMPARE(tb->verticalHeader()->defaultSectionSize(), 38);
    });
}

void TstLiquidacoesEcra::meios_data()
{
    QTest::addColumn<QString>("pagCaixa");
    QTest::addColumn<QString>("primeiro");
    // With the setting off there are three means and a transfer is preselected.
    QTest::newRow("caixa desligada: transferência primeiro") << "0" << "transferencia";
    // The setting is on but no drawer has been opened, so cash comes first, with the reason it
    // cannot be used after its name.
    QTest::newRow("caixa fechada: numerário com aviso") << "1" << "numerario";
}

// Cash from a closed drawer stays selectable; the save refuses it and the
// dialog keeps ticks and amounts.
void TstLiquidacoesEcra::meios()
{
    QFETCH(QString, pagCaixa);
    QFETCH(QString, primeiro);
    QVERIFY(m_bd->db().configSet("compras_pag_caixa", pagCaixa));
    QVERIFY(compraCc(12.5, 3));
    comDialogo([&](QDialog *d) {
        auto *meio = d->findChild<QComboBox *>("meioLiquidacao");
        QCOMPARE(meio->currentIndex(), 0);
        QCOMPARE(meio->currentData().toString(), primeiro);
        QCOMPARE(meio->count(), primeiro == "numerario" ? 4 : 3);
        // Leaves only the lambda; the check that nothing was stored still runs for this row.
        if (primeiro != "numerario")
            return;
        QCOMPARE(meio->currentText(), t("cs.meio_numerario") + "  (" + t("erro.caixa_nao_aberta") + ")");
        marca(d, 0)->setChecked(true);
        CaixasVistas caixas;
        // The two answers are used in order: yes to the confirmation, then the box that reports
        // the closed drawer.
        QuandoModal<QMessageBox> r(
            {responderCaixa(&caixas, botaoComPapel(QMessageBox::YesRole)), responderCaixa(&caixas)});
        primario(d)->click();
        QTRY_COMPARE(caixas.textos.size(), 2);
        QCOMPARE(caixas.textos.at(1), t("erro.caixa_nao_aberta"));
        // The refusal must not cost the user any input: the dialog stays, with the tick and the
        // full amount.
        QVERIFY(d->isVisible());
        QVERIFY(marca(d, 0)->isChecked());
        QCOMPARE(valor(d, 0)->text(), QStringLiteral("12,50"));
    });
    QCOMPARE(fixture::contar(*m_bd, "liquidacoes"), 0);
}

void TstLiquidacoesEcra::emitir_data()
{
    QTest::addColumn<QString>("meio");
    QTest::addColumn<QString>("valor0"); // typed in row 0; "-" none
    QTest::addColumn<bool>("sim");
    // The marker "excede" stands for a message that names the purchase, whose reference is known
    // only once the test has created it.
    QTest::addColumn<QString>("aviso"); // expected warning; empty: issued
    QTest::newRow("nada marcado") << "transferencia" << "-" << true << t("cs.liq_erro_sem_linhas");
    // Answering no is not an error: no warning is expected, yet nothing may be stored.
    QTest::newRow("resposta não") << "transferencia" << "10" << false << "";
    QTest::newRow("transferência") << "transferencia" << "10" << true << "";
    // The one row that must also add a movement to the cash drawer.
    QTest::newRow("numerário sai da caixa") << "numerario" << "10" << true << "";
    // 99 is more than the 12,50 owed.
    QTest::newRow("acima da dívida") << "transferencia" << "99" << true << "excede";
}

void TstLiquidacoesEcra::emitir()
{
    QFETCH(QString, meio);
    QFETCH(QString, valor0);
    QFETCH(bool, sim);
    QFETCH(QString, aviso);
    // Cash is enabled and the drawer opened in each row, so the means alone decides whether the
    // drawer changes.
    QVERIFY(m_bd->db().configSet("compras_pag_caixa", "1"));
    fixture::abrirCaixa(*m_bd, 100);
    const qlonglong c = compraCc(12.5, 3);
    QVERIFY(c);
    // Only the difference is compared later, so rows already in the table after the opening do not
    // matter.
    const int caixaAntes = fixture::contar(*m_bd, "caixa");
    bool aceite = false;
    CaixasVistas caixas;
    comDialogo([&](QDialog *d) {
        auto *cb = d->findChild<QComboBox *>("meioLiquidacao");
        // Chosen by the stored key, since the visible text is translated and may carry a note.
        cb->setCurrentIndex(cb->findData(meio));
        // Typing also ticks the row, as passos() shows; "-" leaves both the field and the tick
        // untouched.
        if (valor0 != "-")
            valor(d, 0)->setText(valor0);
        d->findChild<QLineEdit *>("referenciaLiquidacao")->setText("TRF 77");
        // The number of boxes varies by row, from a single warning to a question plus a result, so
        // one handler answers them all: questions by button role, other boxes with their first
        // button.
        QuandoModal<QMessageBox> r(responderCaixa(&caixas, [&](QMessageBox *m) -> QAbstractButton * {
            if (m->icon() == QMessageBox::Question)
                return botaoComPapel(sim ? QMessageBox::YesRole : QMessageBox::NoRole)(m);
            return m->buttons().value(0);
        }), QuandoModal<QMessageBox>::Sempre);
        primario(d)->click();
        QTest::qWait(50);
        // Has to be read here, because comDialogo() rejects a dialog that is still visible after
        // this callback.
        aceite = d->result() == QDialog::Accepted && !d->isVisible();
        // When nothing was issued, the dialog must still hold what was typed.
        if (!aceite) {
            QCOMPARE(valor(d, 0)->text(), valor0 == "-" ? QString() : valor0);
            QCOMPARE(marca(d, 0)->isChecked(), valor0 != "-");
        }
    });
    // A settlement is expected only if the user agreed and no warning is due; the stored rows
    // below all follow from this.
    const bool emitida = sim && aviso.isEmpty();
    QCOMPARE(aceite, emitida);
    QCOMPARE(fixture::contar(*m_bd, "liquidacoes"), emitida ? 1 : 0);
    // A part payment: 10 of the 12,50 is settled, and a refused or declined one leaves the
    // purchase at 0.
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT pago FROM compras WHERE id = %1").arg(c)).toDouble(), emitida ? 10.0 : 0.0);
    QCOMPARE(fixture::contar(*m_bd, "caixa") - caixaAntes, emitida && meio == "numerario" ? 1 : 0);
    if (aviso == "excede") {
        // The debt is still open after the refusal, so the reference can be read from the
        // supplier's open purchases.
        const QString ref = m_bd->db().fornecedorComprasAbertoQml(m_forn).value(0).toMap().value("ref").toString();
        QCOMPARE(caixas.textos.last(), t("cs.liq_erro_excede", {{"ref", ref}, {"divida", "€12,50"}}));
    } else if (!aviso.isEmpty()) {
        // The whole list is compared, so with nothing ticked the warning must come alone, with no
        // confirmation question before it.
        QCOMPARE(caixas.textos, QStringList{aviso});
    } else if (emitida) {
        // First the confirmation with total and means, then the result.
        QCOMPARE(caixas.textos.size(), 2);
        QVERIFY(caixas.textos.at(0).startsWith(t("cs.liq_confirmar") + "\n\n" + totalTexto(10) + "\n" + t("cs.liq_meio")));
        // The expected note is built from the stored settlement, so the result box must agree with
        // the database, typed reference included.
        const QString nota = m_bd->db().liquidacaoTextoQml(m_bd->valor("SELECT id FROM liquidacoes").toLongLong());
        QVERIFY(nota.contains("TRF 77"));
        QCOMPARE(caixas.textos.at(1), t("cs.liq_ok", {{"ref", "NL 1/1"}}) + "\n\n" + nota);
    }
}

void TstLiquidacoesEcra::imprimir_data()
{
    QTest::addColumn<QString>("impressora"); // "falsa", "morta", "nenhuma"
    QTest::newRow("impressora falsa") << "falsa";
    // The address has a free port with nothing listening on it, so the connection fails.
    QTest::newRow("impressora morta") << "morta";
    QTest::newRow("sem impressora") << "nenhuma";
}

void TstLiquidacoesEcra::imprimir()
{
    QFETCH(QString, impressora);
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    const QString morta = QStringLiteral("127.0.0.1:%1").arg(portaLivre());
    // Clears the table first, so the printer inserted below is the only one and the last row
    // really has none.
    QVERIFY(m_bd->exec("DELETE FROM impressoras"));
    if (impressora != "nenhuma")
        QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO impressoras (nome, tipo, destino, ordem, ativo, por_defeito) "
                                          "VALUES ('T', 'fisica', '%1', 1, 1, 1)")
                               .arg(impressora == "falsa" ? falsa.destino() : morta)));
    QVERIFY(compraCc(12.5, 3));
    CaixasVistas caixas;
    comDialogo([&](QDialog *d) {
        // The means is left alone: init() switched cash off, so a transfer is preselected and no
        // drawer is needed.
        marca(d, 0)->setChecked(true);
        QuandoModal<QMessageBox> r(responderCaixa(&caixas, [](QMessageBox *m) -> QAbstractButton * {
            return m->icon() == QMessageBox::Question ? botaoComPapel(QMessageBox::YesRole)(m) : m->buttons().value(0);
        }), QuandoModal<QMessageBox>::Sempre);
        primario(d)->click();
    });
    // Holds for all three rows: a failed print must not undo or prevent the stored settlement.
    QCOMPARE(fixture::contar(*m_bd, "liquidacoes"), 1);
    const QString nota = m_bd->db().liquidacaoTextoQml(m_bd->valor("SELECT id FROM liquidacoes").toLongLong());
    QCOMPARE(caixas.textos.size(), 2);
    const QString ok = t("cs.liq_ok", {{"ref", "NL 1/1"}});
    if (impressora == "falsa") {
        QVERIFY(falsa.esperar(1));
        // Compares the bytes that reached the printer with the receipt encoding of the stored
        // note.
        QCOMPARE(falsa.recebidos().first(), PrinterManager::bytesTalao(nota));
        QCOMPARE(caixas.textos.at(1), ok + "\n\n" + nota);
    } else if (impressora == "morta") {
        // The connection error's wording is not fixed, so the message is checked from both ends:
        // the warning with an empty error text at the start, the full note at the end.
        QVERIFY(caixas.textos.at(1).startsWith(ok + "\n" + t("clientes.erro_impressao", {{"erro", ""}})));
        QVERIFY(caixas.textos.at(1).endsWith("\n\n" + nota));
    } else {
        // Having no printer is not treated as a failure: the box is the same as after a successful
        // print.
        QCOMPARE(caixas.textos.at(1), ok + "\n\n" + nota);
    }
}

void TstLiquidacoesEcra::semDividaOuLeituraFalhada()
{
    CaixasVistas caixas;
    {
        QuandoModal<QMessageBox> r(responderCaixa(&caixas));
        // Armed only as a guard: if the dialog did open it would be closed at once, and the count
        // below would show it. The inner block ends both handlers before the second half.
        QuandoModal<QDialog> nenhum(QStringLiteral("dialogoLiquidacao"), [](QDialog *d) { d->reject(); });
        m_ecra->dialogoLiquidacao(m_forn, QStringLiteral("Bebidas"));
        QCOMPARE(caixas.textos, QStringList{t("cs.cc_sem_divida")});
        QCOMPARE(nenhum.vistos, 0);
    }
    QVERIFY(compraCc(5, 1));
    // Renaming the table makes the read fail although a debt exists; this must be reported as an
    // error and not as "no debt".
    QVERIFY(m_bd->exec("ALTER TABLE compras RENAME TO compras_x"));
    QuandoModal<QMessageBox> r(responderCaixa(&caixas));
    m_ecra->dialogoLiquidacao(m_forn, QStringLiteral("Bebidas"));
    // The list still holds the message from the first half, so the new one is at index 1.
    QCOMPARE(caixas.textos.size(), 2);
    QVERIFY2(caixas.textos.at(1).startsWith(t("cs.erro_leitura_documento", {{"erro", ""}})), qPrintable(caixas.textos.at(1)));
    // The text must be longer than the bare template, which means that an actual error detail was
    // filled in.
    QVERIFY(caixas.textos.at(1).size() > t("cs.erro_leitura_documento", {{"erro", ""}}).size());
}

// On a terminal the dialog opens on its own file, and issuing is refused:
// neither file gets a settlement nor a changed purchase.
void TstLiquidacoesEcra::terminalRecusa()
{
    ParRede par;
    QVERIFY(par.valido());
    // Written by SQL straight into the terminal's file. The uid has to match the one given to
    // dialogoLiquidacao() below, or the dialog would find no debt.
    QVERIFY(par.terminal.exec("INSERT INTO fornecedores (nome, uid, desactivo) VALUES ('Local', 'uidLocal', 0)"));
    QVERIFY(par.terminal.exec("INSERT INTO compras (uid, posto, numero, data, hora, fornecedor_uid, fornecedor_nome, "
                              "total_sem_iva, total_iva, total, pagamento, vencimento, pago) VALUES ('c1', 1, 1, "
                              "date('now','localtime'), '10:00:00', 'uidLocal', 'Local', 10, 0, 10, 'cc', "
                              "date('now','localtime'), 0)"));
    // A screen of its own is needed, since m_ecra works on the database of init().
    ComprasStockWidget ecra(&par.terminal.db());
    CaixasVistas caixas;
    bool correu = false;
    QuandoModal<QDialog> q(QStringLiteral("dialogoLiquidacao"), [&](QDialog *d) {
        auto *cb = d->findChild<QComboBox *>("meioLiquidacao");
        cb->setCurrentIndex(cb->findData("transferencia"));
        marca(d, 0)->setChecked(true);
        QuandoModal<QMessageBox> r(responderCaixa(&caixas, [](QMessageBox *m) -> QAbstractButton * {
            return m->icon() == QMessageBox::Question ? botaoComPapel(QMessageBox::YesRole)(m) : m->buttons().value(0);
        }), QuandoModal<QMessageBox>::Sempre);
        primario(d)->click();
        // The confirmation is still asked; the refusal comes as the second box.
        QTRY_COMPARE(caixas.textos.size(), 2);
        QVERIFY(d->isVisible());
        correu = true;
        // The refusal leaves the dialog open, so it must be closed here for dialogoLiquidacao() to
        // return.
        d->reject();
    });
    ecra.dialogoLiquidacao(QStringLiteral("uidLocal"), QStringLiteral("Local"));
    QVERIFY(correu);
    QCOMPARE(caixas.textos.at(1), t("stock.erro_terminal"));
    QCOMPARE(fixture::contar(par.terminal, "liquidacoes"), 0);
    // The server's file is read through correr(), while the terminal's is read directly.
    QCOMPARE(par.servidor.correr([](BdTeste &b) { return fixture::contar(b, "liquidacoes"); }), 0);
    QCOMPARE(par.terminal.valor("SELECT pago FROM compras").toDouble(), 0.0);
}

// The last year's notes, newest first; a reprint sends the same bytes as the
// first print; a failing printer warns and the history stays open.
void TstLiquidacoesEcra::historico()
{
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    QVERIFY(m_bd->exec("DELETE FROM impressoras"));
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO impressoras (nome, tipo, destino, ordem, ativo, por_defeito) "
                                      "VALUES ('T', 'fisica', '%1', 1, 1, 1)")
                           .arg(falsa.destino())));
    const qlonglong a = compraCc(30, 3);
    // Pays 10 twice on a purchase of 30, so both saves stay within the debt: note 1 by cheque,
    // note 2 by transfer.
    for (int i = 0; i < 2; ++i) {
        const QVariantMap r = m_bd->db().liquidacaoGravarQml(
            {{"fornecedor_uid", m_forn}, {"meio", i ? "transferencia" : "cheque"},
             {"linhas", QVariantList{QVariantMap{{"compra_id", a}, {"valor", 10}}}}},
            m_ecra->operadorId);
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    }
    // Moves note 1 just outside the year, which leaves NL 1/2 as the only row.
    QVERIFY(m_bd->exec("UPDATE liquidacoes SET data = date('now','localtime','-366 days') WHERE numero = 1"));
    const QString nota = m_bd->db().liquidacaoTextoQml(m_bd->valor("SELECT id FROM liquidacoes WHERE numero = 2").toLongLong());
    // This first print gives the bytes that the reprint is compared with.
    QVERIFY(m_bd->db().imprimirTextoPorDefeitoQml(nota).value("ok").toBool());
    QVERIFY(falsa.esperar(1));

    CaixasVistas avisos;
    bool correu = false;
    QuandoModal<QDialog> q(QStringLiteral("historicoLiquidacoes"), [&](QDialog *d) {
        auto *tb = d->findChild<QTableWidget *>("tabelaLiquidacoes");
        QCOMPARE(tb->rowCount(), 1);
        QCOMPARE(tb->item(0, 0)->text(), QStringLiteral("NL 1/2"));
        QCOMPARE(tb->item(0, 2)->text(), QStringLiteral("Bebidas <b>Lda</b> & Filhos"));
        QCOMPARE(tb->item(0, 3)->text(), t("cs.meio_transferencia"));
        QString vista;
        bool monoespaco = false;
        // Used for both reprints: it keeps the text shown, looks for the label carrying that same
        // text to test its font, then presses the reprint button. A fixed-pitch font matters
        // because the note is laid out as a receipt.
        auto reimprimir = [&](QMessageBox *m) {
            vista = m->text();
            const auto labels = m->findChildren<QLabel *>();
            for (QLabel *l : labels)
                if (l->text() == vista)
                    monoespaco = QFontInfo(l->font()).fixedPitch();
            botaoComTexto(QStringLiteral("\U0001F5A8 ") + t("cs.liq_reimprimir"))(m)->click();
        };
        {
            QuandoModal<QMessageBox> caixa(reimprimir);
            // The emit returns only after the note's box has closed, so the captured values can be
            // checked right away.
            emit tb->cellDoubleClicked(0, 2);
        }
        QCOMPARE(vista, nota);
        QVERIFY(monoespaco);
        // The count includes the first print: two jobs in total, of which index 1 is the reprint.
        QVERIFY(falsa.esperar(2));
        QCOMPARE(falsa.recebidos().at(1), falsa.recebidos().at(0));
        // the printer goes away: the reprint warns
        falsa.parar();
        const quint16 porta = portaLivre();
        // Points the same printer at a port with no listener, so the next reprint cannot connect.
        QVERIFY(m_bd->exec(QStringLiteral("UPDATE impressoras SET destino = '127.0.0.1:%1'").arg(porta)));
        {
            // Two boxes in order: the note, where reprint is pressed, then the warning about the
            // printer.
            QuandoModal<QMessageBox> caixas({reimprimir, responderCaixa(&avisos)});
            emit tb->cellDoubleClicked(0, 0);
        }
        QCOMPARE(avisos.textos.size(), 1);
        QVERIFY(avisos.textos.first().startsWith(t("clientes.erro_impressao", {{"erro", ""}})));
        QVERIFY(d->isVisible());
        correu = true;
        botao(d, t("gestao.voltar"))->click();
    });
    m_ecra->historicoLiquidacoes();
    QVERIFY(correu);
}

void TstLiquidacoesEcra::historicoLimites_data()
{
    QTest::addColumn<int>("notas");      // notes NL 1/1 … NL 1/notas, all dated today
    QTest::addColumn<bool>("primeiraVelha"); // NL 1/1 dated 366 days ago
    QTest::addColumn<int>("linhas");
    QTest::addColumn<QString>("ultima"); // the last row's reference
    QTest::newRow("nenhuma") << 0 << false << 0 << "";
    // All 302 notes are from today, so only the limit applies: the newest 300 are 302 down to 3.
    QTest::newRow("302 no ano: as 300 mais novas") << 302 << false << 300 << "NL 1/3";
    // The date removes note 1 and leaves exactly 300, from 301 down to 2. The old note must not
    // take a place.
    QTest::newRow("301 com uma de há 366 dias") << 301 << true << 300 << "NL 1/2";
}

// At most the newest 300 notes of the last year; the last row still opens its
// own note; an empty history keeps its hint and back button.
void TstLiquidacoesEcra::historicoLimites()
{
    QFETCH(int, notas);
    QFETCH(bool, primeiraVelha);
    QFETCH(int, linhas);
    QFETCH(QString, ultima);
    // The recursive query starts with a fixed first row and would insert one note even for a count
    // of 0, so the empty case has to skip it.
    if (notas > 0) {
        // One statement creates the notes numbered 1 to notas, with the number as the total too,
        // instead of hundreds of separate saves.
        QVERIFY(m_bd->exec(QStringLiteral(
                               "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < %1) "
                               "INSERT INTO liquidacoes (uid, posto, numero, data, hora, fornecedor_uid, fornecedor_nome, "
                               "total, meio) SELECT 'liq-' || i, 1, i, date('now','localtime'), '10:00:00', '%2', "
                               "'Bebidas', i, 'transferencia' FROM s")
                               .arg(notas)
                               .arg(m_forn)));
    }
    if (primeiraVelha)
        QVERIFY(m_bd->exec("UPDATE liquidacoes SET data = date('now','localtime','-366 days') WHERE numero = 1"));
    // read inside, compared after: a failed check must not leave the dialog open
    int vistas = -1;
    // Both start as false, so if the dialog does not open, the checks after it fail.
    bool dica = false, voltar = false;
    QString primeira, ultimaVista, titulo, nota;
    QuandoModal<QDialog> q(QStringLiteral("historicoLiquidacoes"), [&](QDialog *d) {
        auto *tb = d->findChild<QTableWidget *>("tabelaLiquidacoes");
        vistas = tb->rowCount();
        voltar = botao(d, t("gestao.voltar"))->isVisible();
        // The hint must be visible as well as present, with an empty history too.
        for (QLabel *l : d->findChildren<QLabel *>())
            dica = dica || (l->text() == t("cs.liq_hist_dica") && l->isVisible());
        // An empty table has no items to read and no row to open.
        if (vistas > 0) {
            primeira = tb->item(0, 0)->text();
            ultimaVista = tb->item(vistas - 1, 0)->text();
            QuandoModal<QMessageBox> caixa([&](QMessageBox *m) {
                titulo = m->windowTitle();
                nota = m->text();
                botaoComTexto(t("gestao.voltar"))(m)->click();
            });
            // Opens the last row rather than the first, to show that a row still leads to its own
            // note at the end of a full list.
            emit tb->cellDoubleClicked(vistas - 1, 1);
        }
        d->accept();
    });
    m_ecra->historicoLiquidacoes();
    QCOMPARE(q.vistos, 1);
    QCOMPARE(vistas, linhas);
    QVERIFY(dica);
    QVERIFY(voltar);
    if (linhas > 0) {
        // The newest note has the highest number, so the first row is NL 1/302 or NL 1/301.
        QCOMPARE(primeira, QStringLiteral("NL 1/%1").arg(notas));
        QCOMPARE(ultimaVista, ultima);
        // The box opened from the last row must carry that row's reference in its title, and the
        // note itself must contain it.
        QCOMPARE(titulo, ultima);
        QVERIFY2(nota.contains(ultima), qPrintable(nota));
    }
}

// Management → stock → supplier accounts → double-click → settlement; the page
// is refilled when the dialog closes; its history button opens the history.
void TstLiquidacoesEcra::caminho()
{
    QVERIFY(compraCc(12.5, 3));
    GestaoWidget g(&m_bd->db());
    // The settlement is issued from the screen inside this window, not from m_ecra, so the
    // operator has to be set here too.
    g.definirOperador(m_ecra->operadorId);
    g.findChild<QPushButton *>("btnComprasStock")->click();
    auto *cs = g.findChild<ComprasStockWidget *>("paginaComprasStock");
    QVERIFY(cs);
    cs->findChild<QPushButton *>("tile5")->click();
    // Index 5 is used for the tile, the table and the stacked page alike; the three belong
    // together.
    QTableWidget *contas = cs->tabelas[5];
    // One row, because a single supplier owes money.
    QCOMPARE(contas->rowCount(), 1);
    bool emitiu = false;
    QuandoModal<QDialog> q(QStringLiteral("dialogoLiquidacao"), [&](QDialog *d) {
        // Ticking settles the full 12,50, which is what empties the page afterwards.
        marca(d, 0)->setChecked(true);
        // Stays armed for both boxes, the confirmation and the result; the latter must be closed
        // before the dialog can finish.
        QuandoModal<QMessageBox> r([](QMessageBox *m) {
            (m->icon() == QMessageBox::Question ? botaoComPapel(QMessageBox::YesRole)(m) : m->buttons().value(0))->click();
        }, QuandoModal<QMessageBox>::Sempre);
        primario(d)->click();
        QTRY_VERIFY(!d->isVisible());
        emitiu = true;
    });
    // Does not return until the dialog has closed, so the flag and the refilled table can be
    // checked directly.
    emit contas->cellDoubleClicked(0, 1);
    QVERIFY(emitiu);
    QCOMPARE(contas->rowCount(), 0); // nothing owed any more
    QuandoModal<QDialog> h(QStringLiteral("historicoLiquidacoes"), [](QDialog *d) {
        // The history lists the settlement issued a moment ago through the same screen.
        QCOMPARE(d->findChild<QTableWidget *>("tabelaLiquidacoes")->rowCount(), 1);
        d->accept();
    });
    // Searched only within page 5, with the icon as part of the text, because botao() compares the
    // complete label.
    botao(cs->pilha->widget(5), QStringLiteral("\U0001F4DC ") + t("cs.liq_historico"))->click();
    // Confirms that the handler ran; without it, a button that opened nothing would go unnoticed.
    QCOMPARE(h.vistos, 1);
}

QTEST_MAIN(TstLiquidacoesEcra)
#include "tst_liquidacoesecra.moc"
