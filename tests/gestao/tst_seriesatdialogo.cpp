// The Tax Authority series dialog on a real shop file: which rows it offers
// for registration, what a save stores (and where a failing row stops it),
// the empty form, and the operations kept for super users.
#include "../ui/UiTeste.h"
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/SerieAt.h"
#include "i18n/I18n.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/teclados/AlfanumericoKeypadDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QScrollBar>
#include <QtTest>

namespace {

// Rows of year 2099 (they come before the station's own), in the order given.
bool series(BdTeste &t, const QList<std::tuple<int, QString, QString, int, QString>> &linhas)
{
    // Starting from an empty table makes the rows depend on the list alone. Each inserted row goes
    // to station 1, and ativa is not named, so the column's default decides it. The first
    // statement that fails returns false, and the test's QVERIFY stops there.
    if (!t.exec("DELETE FROM series_at"))
        return false;
    // The values are pasted into the SQL text between quotes, so they must not hold a quote
    // themselves. The two-argument arg(doc, serie) fills %2 and %3 in one pass, after %1 and
    // before %4 and %5.
    for (const auto &[tipo, doc, serie, ano, codigo] : linhas)
        if (!t.exec(QStringLiteral("INSERT INTO series_at (tipo_doc, doc_type, doc_serie, posto, ano, cod_validacao) "
                                   "VALUES (%1, '%2', '%3', 1, %4, '%5')")
                        .arg(tipo)
                        .arg(doc, serie)
                        .arg(ano)
                        .arg(codigo)))
            return false;
    return true;
}

// The cell in column 0 holds a container widget, with the box somewhere below it. The row must
// already have its controls: cellWidget gives null for a row without them, and this would
// dereference it.
QCheckBox *selecao(QTableWidget *tab, int linha)
{
    return tab->cellWidget(linha, 0)->findChild<QCheckBox *>();
}

// A long list of year 2099: 200 rows of the newest series P1Z (stations 1 to
// 200; even stations registered, every third inactive), then 40 of P1A
// without codes.
bool seriesLongas(BdTeste &t)
{
    // The recursive query counts i from 1 to n and uses it as the station number, one row per
    // station. serie goes in as a quoted value, while codigo and ativa go in as bare SQL, so they
    // can be expressions on i; a constant such as the empty code has to bring its own quotes.
    const auto inserir = [&t](int n, const char *serie, const char *codigo, const char *ativa) {
        return t.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                     "INSERT INTO series_at (tipo_doc, doc_type, doc_serie, posto, ano, cod_validacao, "
                                     "ativa) SELECT 1, 'FS', '%2', i, 2099, %3, %4 FROM n")
                          .arg(n)
                          .arg(QLatin1String(serie), QLatin1String(codigo), QLatin1String(ativa)));
    };
    // The && chain runs the statements in order and stops at the first failure. The result is 240
    // rows: table rows 0 to 199 are P1Z and 200 to 239 are P1A.
    return t.exec("DELETE FROM series_at")
        && inserir(200, "P1Z", "CASE i % 2 WHEN 0 THEN 'VALIDO12' ELSE '' END", "i % 3 <> 0")
        && inserir(40, "P1A", "''", "1");
}

// What row linha of the long list must show: "<selectable><ticked><active>".
QString esperadoLonga(int linha)
{
    // Selectable since it has no code, not ticked, and active. The same answer is given for any
    // row below the 240 that the scrolling test may reach.
    if (linha >= 200)
        return QStringLiteral("101"); // P1A: not the newest series
    // P1Z rows follow the station number, so row 0 is station 1. Row 0 gives "111" (odd: no code,
    // ticked; 1 % 3 is not 0: active). Row 1 is station 2 and gives "001"; row 5 is station 6,
    // valid and inactive, and gives "000".
    const int posto = linha + 1;
    const bool valido = posto % 2 == 0;
    return QString::fromLatin1(valido ? "00" : "11") + QLatin1Char(posto % 3 != 0 ? '1' : '0');
}

// Reads the row back in the same three-digit form as esperadoLonga, so the two strings can be
// compared directly. The row needs its widgets in columns 0 and 7 before this is called.
QString mostradoLonga(QTableWidget *tab, int linha)
{
    QCheckBox *sel = selecao(tab, linha);
    QCheckBox *ativa = tab->cellWidget(linha, 7)->findChild<QCheckBox *>();
    return QString::number(sel->isEnabled()) + QString::number(sel->isChecked()) + QString::number(ativa->isChecked());
}

} // namespace

// Each test sets up a shop file, installs a QuandoModal handler and then calls dialogoSeriesAt,
// which returns when the dialog closes. The handler therefore has to exist before the call and has
// to close the dialog itself, by OK or by reject. Several handlers only collect what they see, and
// the checks follow after the call, because a QVERIFY that fails inside a lambda leaves just the
// lambda.
class TstSeriesAtDialogo : public QObject {
    Q_OBJECT
private slots:
    // The fiscal module is loaded through a static call, so the one semLinhas takes from its shop
    // file would still be in force for the next test. Loading with no database before and after
    // each test keeps them independent of their order.
    void init() { AppFiscal::carregar(nullptr); }
    void cleanup() { AppFiscal::carregar(nullptr); }
    void preSelecao();
    void codigoVazioGuardaMarca();
    void segundaLinhaFalhaParaAli();
    void semLinhas();
    void registarSoSuperUser();
    void toque();
    void listaLongaLinhasDepois();
    void listaLongaRolada();
    void listaLongaLidaJa();
};

// The handler writes each row as "series type year" plus x for a ticked box or - for an unticked
// one, and " off" when the box is disabled, then closes without saving. The rows go in with P1A
// ahead of P1B, so the expected order can only come from the dialog's own sorting.
void TstSeriesAtDialogo::preSelecao()
{
    BdTeste t;
    // Both ways of having no code are here: the placeholder FA12FA1 and the empty text. The P1A
    // rows have one of each and must come out alike, selectable and unticked.
    QVERIFY(series(t, {{1, "FS", "P1A", 2099, "FA12FA1"},
                       {1, "FS", "P1B", 2099, "FA12FA1"},
                       {2, "FR", "P1B", 2099, "VALIDO12"},
                       {2, "FR", "P1A", 2099, ""},
                       {3, "FT", "P1B", 2098, ""}}));
    GestaoWidget g(&t.db());
    QStringList linhas;
    QuandoModal<QDialog> d(QStringLiteral("dialogoSeriesAt"), [&](QDialog *dlg) {
        auto *tab = dlg->findChild<QTableWidget *>("tabelaSeriesAt");
        // The table also lists the station's own series, whose number and names this test does not
        // fix. The P1 prefix keeps them out of the comparison.
        for (int i = 0; i < tab->rowCount(); ++i)
            if (tab->item(i, 2)->text().startsWith("P1"))
                linhas << QStringLiteral("%1 %2 %3 %4%5")
                          .arg(tab->item(i, 2)->text(), tab->item(i, 1)->text(), tab->item(i, 4)->text(),
                               selecao(tab, i)->isChecked() ? "x" : "-", selecao(tab, i)->isEnabled() ? "" : " off");
        dlg->reject();
    });
    g.dialogoSeriesAt();
    // B before A in one year; B's rows without a code ticked, A's never, B of
    // another year not; a valid row disabled.
    QCOMPARE(linhas, QStringList({"P1B FS 2099 x", "P1B FR 2099 - off", "P1A FS 2099 -", "P1A FR 2099 -",
                                  "P1B FT 2098 -"}));
}

// Empties a valid code and saves. The cell is empty on screen, but the stored row must hold the
// placeholder FA12FA1, and the save must still report success.
void TstSeriesAtDialogo::codigoVazioGuardaMarca()
{
    BdTeste t;
    QVERIFY(series(t, {{1, "FS", "P1B", 2099, "VALIDO12"}}));
    GestaoWidget g(&t.db());
    QuandoModal<QDialog> d(QStringLiteral("dialogoSeriesAt"), [&](QDialog *dlg) {
        auto *tab = dlg->findChild<QTableWidget *>("tabelaSeriesAt");
        // Changing the item is enough for the dialog to look at the row again: the box becomes
        // selectable. It stays unticked although P1B is the newest series, so ticking in advance
        // belongs to the opening of the dialog and not to later edits.
        tab->item(0, 5)->setText(QString());
        QVERIFY(selecao(tab, 0)->isEnabled());
        QVERIFY(!selecao(tab, 0)->isChecked());
        dlg->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QString info;
    QuandoModal<QMessageBox> caixa([&](QMessageBox *m) {
        info = m->text();
        m->accept();
    });
    g.dialogoSeriesAt();
    QCOMPARE(t.valor("SELECT cod_validacao FROM series_at").toString(), QStringLiteral("FA12FA1"));
    QCOMPARE(info, I18n::t("msg.at_series_guardadas"));
}

// The save walks the table from the top, newest series first, so P1E is row 0 and P1D row 1. P1E
// is stored, P1D is refused, and the three rows below must not be tried.
void TstSeriesAtDialogo::segundaLinhaFalhaParaAli()
{
    BdTeste t;
    QVERIFY(series(t, {{1, "FS", "P1E", 2099, ""},
                       {1, "FS", "P1D", 2099, ""},
                       {1, "FS", "P1C", 2099, ""},
                       {1, "FS", "P1B", 2099, ""},
                       {1, "FS", "P1A", 2099, ""}}));
    // RAISE(ABORT) undoes the refused UPDATE and passes its text on as the database error, which
    // is how the test recognises the message. The condition looks at OLD.doc_serie, so just the
    // P1D row fails.
    QVERIFY(t.exec("CREATE TRIGGER recusa BEFORE UPDATE ON series_at WHEN OLD.doc_serie = 'P1D' "
                   "BEGIN SELECT RAISE(ABORT, 'recusado'); END"));
    GestaoWidget g(&t.db());
    QuandoModal<QDialog> d(QStringLiteral("dialogoSeriesAt"), [&](QDialog *dlg) {
        auto *tab = dlg->findChild<QTableWidget *>("tabelaSeriesAt");
        // Every row gets a new code, CODIGO00 to CODIGO04 from the top. Without a change in the
        // last three rows, their staying empty would prove nothing about the save having stopped.
        for (int i = 0; i < 5; ++i)
            tab->item(i, 5)->setText(QStringLiteral("CODIGO0%1").arg(i));
        dlg->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QStringList textos;
    // With Sempre the handler answers every box and not just the first, so a second failure or a
    // success message after the error would show up in the count.
    QuandoModal<QMessageBox> caixa(
        [&](QMessageBox *m) {
            textos << m->text();
            m->accept();
        },
        QuandoModal<QMessageBox>::Sempre);
    g.dialogoSeriesAt();
    QCOMPARE(textos.size(), 1);
    QVERIFY(textos.first().contains("recusado"));
    // The inner query sorts the rows before group_concat joins them. P1E kept its new code, so the
    // failure did not undo the earlier row; the others still hold the empty text they started
    // with, not even the placeholder.
    QCOMPARE(t.valor("SELECT group_concat(doc_serie || '=' || cod_validacao, ' ') FROM "
                     "(SELECT * FROM series_at WHERE doc_serie LIKE 'P1%' ORDER BY doc_serie DESC)")
                 .toString(),
             QStringLiteral("P1E=CODIGO00 P1D= P1C= P1B= P1A="));
}

void TstSeriesAtDialogo::semLinhas()
{
    BdTeste t;
    // Another fiscal module: no rows are made for the station's series.
    QVERIFY(t.db().configSet("fiscal_modulo", "MZ"));
    // Must come after configSet, since the module is read from the shop file. The rows are deleted
    // after that, and the count at the end shows that opening the dialog made no new ones.
    AppFiscal::carregar(&t.db());
    QVERIFY(t.exec("DELETE FROM series_at"));
    GestaoWidget g(&t.db());
    // Each start value is the opposite of what is expected, so the test fails if the handler never
    // runs.
    bool vazio = false, consultar = true, tabela = true;
    int botoes = 0;
    QuandoModal<QDialog> d(QStringLiteral("dialogoSeriesAt"), [&](QDialog *dlg) {
        vazio = dlg->findChild<QLabel *>("seriesAtVazio") != nullptr;
        consultar = dlg->findChild<QPushButton *>("consultarSeriesAtTodas")->isEnabled();
        tabela = dlg->findChild<QTableWidget *>() != nullptr;
        auto *caixa = dlg->findChild<QDialogButtonBox *>();
        botoes = int(caixa->buttons().size());
        // The empty form is left by its one button. Should a table appear after all, the dialog is
        // rejected instead, because OK would then save it.
        if (tabela)
            dlg->reject();
        else
            caixa->button(QDialogButtonBox::Ok)->click();
    });
    g.dialogoSeriesAt();
    QVERIFY(vazio);
    QVERIFY(!consultar);
    QVERIFY(!tabela);
    QCOMPARE(botoes, 1);
    QCOMPARE(t.valor("SELECT COUNT(*) FROM series_at").toInt(), 0);
}

// Operator 41 has super_user 0. Both ways to register, the row's menu and the button for the
// ticked rows, must answer with the same warning, and two equal texts mean that nothing else was
// shown in between.
void TstSeriesAtDialogo::registarSoSuperUser()
{
    BdTeste t;
    QVERIFY(series(t, {{1, "FS", "P1B", 2099, ""}}));
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, ativo, super_user) VALUES (41, 'Caixa', '9182', 1, 0)"));
    GestaoWidget g(&t.db());
    g.definirOperador(41);
    QStringList textos;
    QuandoModal<QMessageBox> caixa(
        [&](QMessageBox *m) {
            textos << m->text();
            m->accept();
        },
        QuandoModal<QMessageBox>::Sempre);
    QuandoModal<QDialog> d(QStringLiteral("dialogoSeriesAt"), [&](QDialog *dlg) {
        auto *tab = dlg->findChild<QTableWidget *>("tabelaSeriesAt");
        auto *botao = tab->cellWidget(0, 8)->findChild<QPushButton *>();
        // The first entry of the menu is the registration. trigger() runs it without showing the
        // menu, and the warning it raises is closed by the handler above before the next click.
        botao->menu()->actions().constFirst()->trigger();
        dlg->findChild<QPushButton *>("registarSeriesSelecionadas")->click();
        dlg->reject();
    });
    g.dialogoSeriesAt();
    const QString aviso = I18n::t("gestao.config_util_super_admin_aviso");
    QCOMPARE(textos, QStringList({aviso, aviso}));
}

// A row's controls are 44 px touch targets inside the row: the menu button,
// and the boxes, which a tap anywhere in their 44 px square toggles.
void TstSeriesAtDialogo::toque()
{
    BdTeste t;
    QVERIFY(series(t, {{1, "FS", "P1B", 2099, ""}}));
    GestaoWidget g(&t.db());
    QStringList falhas;
    QuandoModal<QDialog> d(QStringLiteral("dialogoSeriesAt"), [&](QDialog *dlg) {
        auto *tab = dlg->findChild<QTableWidget *>("tabelaSeriesAt");
        // Sizes and positions count once the layout has run, so the dialog gets a fixed size and
        // the test waits until the window is exposed before it measures.
        dlg->resize(1366, 768);
        if (!QTest::qWaitForWindowExposed(dlg))
            falhas << QStringLiteral("not shown");
        auto *botao = tab->cellWidget(0, 8)->findChild<QPushButton *>();
        // The button sits inside a container, so its top is mapped to the viewport, where
        // rowViewportPosition counts too. A 44 px button at 4 in a 52 px row starting at 0 fits,
        // as it ends at 48; at 10 it would end at 54 and fail.
        const int topo = botao->mapTo(tab->viewport(), QPoint(0, 0)).y();
        if (botao->height() < 44 || topo < tab->rowViewportPosition(0)
            || topo + botao->height() > tab->rowViewportPosition(0) + tab->rowHeight(0))
            falhas << QStringLiteral("menu %1 px at %2, row %3 px").arg(botao->height()).arg(topo).arg(tab->rowHeight(0));
        for (int coluna : {0, 7}) {
            QCheckBox *c = tab->cellWidget(0, coluna)->findChild<QCheckBox *>();
            const bool antes = c->isChecked();
            // Two taps just inside opposite corners, (1,1) and (42,42) for a 44 px box, where a
            // small indicator alone would miss at least one. Two toggles also bring the box back
            // to its first state, which the check after the loop relies on.
            for (const QPoint &p : {QPoint(1, 1), QPoint(c->width() - 2, c->height() - 2)}) {
                const bool estava = c->isChecked();
                QTest::mouseClick(c, Qt::LeftButton, {}, p);
                if (c->isChecked() == estava)
                    falhas << QStringLiteral("column %1: tap at %2,%3 of %4x%5 missed")
                                  .arg(coluna).arg(p.x()).arg(p.y()).arg(c->width()).arg(c->height());
            }
            if (c->width() < 44 || c->height() < 44 || c->isChecked() != antes)
                falhas << QStringLiteral("column %1: %2x%3").arg(coluna).arg(c->width()).arg(c->height());
        }
        // The code is typed on the keypad; the validity mark and the selection follow it.
        QuandoModal<AlfanumericoKeypadDialog> teclado([](AlfanumericoKeypadDialog *k) {
            QTest::keyClicks(k, QStringLiteral("K7QW9ZTM"));
            QTest::keyClick(k, Qt::Key_Return);
        });
        // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to
        // the table. The keypad handler must be in place first, because the click opens the keypad
        // and the result is read right after it.
        QTest::mouseClick(tab->viewport(), Qt::LeftButton, {}, tab->visualItemRect(tab->item(0, 5)).center());
        if (teclado.vistos != 1 || tab->item(0, 5)->text() != QLatin1String("K7QW9ZTM") || selecao(tab, 0)->isEnabled())
            falhas << QStringLiteral("code cell: %1 keypads, \"%2\"").arg(teclado.vistos).arg(tab->item(0, 5)->text());
        dlg->reject();
    });
    g.dialogoSeriesAt();
    QVERIFY2(falhas.isEmpty(), qPrintable(falhas.join(QStringLiteral("; "))));
}

// A long list shows at once; the rows below the first screenfuls get their
// controls while the dialog is open, each as its stored row says, with the
// row's operations.
void TstSeriesAtDialogo::listaLongaLinhasDepois()
{
    BdTeste t;
    QVERIFY(seriesLongas(t));
    GestaoWidget g(&t.db());
    QStringList falhas;
    QuandoModal<QDialog> d(QStringLiteral("dialogoSeriesAt"), [&](QDialog *dlg) {
        auto *tab = dlg->findChild<QTableWidget *>("tabelaSeriesAt");
        const int ultima = tab->rowCount() - 1;
        // The remaining controls are made from the event loop, so the wait has to keep it running;
        // qWait does, a plain sleep would not. Twenty seconds is just the point at which the test
        // gives up.
        QDeadlineTimer prazo(20000);
        while (!tab->cellWidget(ultima, 8) && !prazo.hasExpired())
            QTest::qWait(10);
        const bool feitas = tab->cellWidget(ultima, 8) != nullptr;
        if (!feitas)
            falhas << QStringLiteral("the last rows never got their controls");
        // Without feitas the loop would read boxes that do not exist. It ends at 240, as the rows
        // below that are the station's own and not described by esperadoLonga.
        for (int i = 0; feitas && i < 240; ++i) {
            if (tab->item(i, 2)->text() != QLatin1String(i < 200 ? "P1Z" : "P1A"))
                falhas << QStringLiteral("row %1: series %2").arg(i).arg(tab->item(i, 2)->text());
            else if (mostradoLonga(tab, i) != esperadoLonga(i))
                falhas << QStringLiteral("row %1: %2, not %3").arg(i).arg(mostradoLonga(tab, i), esperadoLonga(i));
            auto *botao = tab->cellWidget(i, 8)->findChild<QPushButton *>();
            // Five actions are the four operations and the separator between them.
            if (!botao || !botao->menu() || botao->menu()->actions().size() != 5)
                falhas << QStringLiteral("row %1: no operations").arg(i);
        }
        dlg->reject();
    });
    g.dialogoSeriesAt();
    // An empty failure list would also result if the dialog had never opened, hence the count.
    QCOMPARE(d.vistos, 1);
    QVERIFY2(falhas.isEmpty(), qPrintable(falhas.mid(0, 10).join(QStringLiteral("; "))));
}

// Scrolled at once to the end of a long list: the rows on show have their
// controls before anything is drawn, whatever is still to be made above.
void TstSeriesAtDialogo::listaLongaRolada()
{
    BdTeste t;
    QVERIFY(seriesLongas(t));
    GestaoWidget g(&t.db());
    QStringList falhas;
    int linhasVistas = 0;
    QuandoModal<QDialog> d(QStringLiteral("dialogoSeriesAt"), [&](QDialog *dlg) {
        auto *tab = dlg->findChild<QTableWidget *>("tabelaSeriesAt");
        QScrollBar *barra = tab->verticalScrollBar();
        // Jumps to the end and then to the middle, with no event loop run between setValue and the
        // checks. The controls must therefore be made by the scrolling itself, not by the later
        // work that fills the rest.
        for (const int valor : {barra->maximum(), barra->maximum() / 2}) {
            barra->setValue(valor);
            const int primeira = tab->rowAt(0);
            // rowAt gives -1 when the last row ends above the bottom of the viewport; the loop
            // then runs to the last row of the table.
            const int ultima = tab->rowAt(tab->viewport()->height() - 1);
            for (int i = primeira; i <= (ultima < 0 ? tab->rowCount() - 1 : ultima); ++i, ++linhasVistas) {
                auto *acoes = tab->cellWidget(i, 8);
                if (!acoes || !tab->cellWidget(i, 0))
                    falhas << QStringLiteral("row %1 shown without its controls").arg(i);
                else if (mostradoLonga(tab, i) != esperadoLonga(i))
                    falhas << QStringLiteral("row %1: %2, not %3").arg(i).arg(mostradoLonga(tab, i), esperadoLonga(i));
            }
        }
        dlg->reject();
    });
    g.dialogoSeriesAt();
    QCOMPARE(d.vistos, 1);
    // Guards against a viewport so small that the loop checked next to nothing.
    QVERIFY(linhasVistas > 10);
    QVERIFY2(falhas.isEmpty(), qPrintable(falhas.mid(0, 10).join(QStringLiteral("; "))));
}

// Read as soon as the dialog shows: a code typed into the last row marks that
// row's box at once, and the save stores every row, boxes included.
void TstSeriesAtDialogo::listaLongaLidaJa()
{
    BdTeste t;
    QVERIFY(seriesLongas(t));
    GestaoWidget g(&t.db());
    QStringList falhas;
    QuandoModal<QDialog> d(QStringLiteral("dialogoSeriesAt"), [&](QDialog *dlg) {
        auto *tab = dlg->findChild<QTableWidget *>("tabelaSeriesAt");
        // P1A begins at row 200 with station 1, so row 238 is station 39 and row 239 is station
        // 40. Both lie far below the first screenful and are written before the event loop could
        // make their controls.
        tab->item(238, 5)->setText(QStringLiteral("NOVO5678"));
        tab->item(239, 5)->setText(QStringLiteral("NOVO9012"));
        // The widget is tested first, since selecao would dereference null on a row without
        // controls. A valid code must disable and untick the box and put the check mark in column
        // 6.
        if (!tab->cellWidget(239, 0) || selecao(tab, 239)->isEnabled() || selecao(tab, 239)->isChecked()
            || tab->item(239, 6)->text() != QStringLiteral("\u2714"))
            falhas << QStringLiteral("typed code not marked");
        tab->cellWidget(238, 7)->findChild<QCheckBox *>()->setChecked(false);
        dlg->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QuandoModal<QMessageBox> caixa([](QMessageBox *m) { m->accept(); });
    g.dialogoSeriesAt();
    QVERIFY2(falhas.isEmpty(), qPrintable(falhas.join(QStringLiteral("; "))));
    // Code and active flag are joined into one text: NOVO5678 with 0, from the box unticked above,
    // and NOVO9012 with 1, left as it was.
    QCOMPARE(t.valor("SELECT cod_validacao || ativa FROM series_at WHERE doc_serie = 'P1A' AND posto = 39").toString(),
             QStringLiteral("NOVO56780"));
    QCOMPARE(t.valor("SELECT cod_validacao || ativa FROM series_at WHERE doc_serie = 'P1A' AND posto = 40").toString(),
             QStringLiteral("NOVO90121"));
    // Every other row as it was (empty codes stored as the placeholder).
    QCOMPARE(t.valor("SELECT COUNT(*) FROM series_at WHERE ano = 2099 AND NOT (doc_serie = 'P1A' AND posto >= 39) "
                     "AND ativa = (doc_serie = 'P1A' OR posto % 3 <> 0) AND cod_validacao = CASE WHEN doc_serie = "
                     "'P1Z' AND posto % 2 = 0 THEN 'VALIDO12' ELSE 'FA12FA1' END")
                 .toInt(),
             238);
}

// Makes the main function with a QApplication. The moc output has to be included below, because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstSeriesAtDialogo)
#include "tst_seriesatdialogo.moc"
