/*
 * Runs the audit report auditoriaAtQml() on a new database for each data row, with the clock held
 * at 10 March 2026 18:30. relatorio() compares the text with the lists below, for an empty day and
 * for the one montarDia() inserts, then checks the returned figures and the audit-trail row.
 * leituraFalhada() takes one table away at a time and expects an error instead of a report. The
 * clock and the language are global, so they are put back before the results are checked.
 */
#include "TestSupport.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"

#include <QSqlQuery>
#include <QtTest>

// Audit-request report: the 40-column text of a fixed day in two languages,
// the figures returned with it and its one audit-trail row.
class TstAuditoriaAt : public QObject {
    Q_OBJECT
private slots:
    void relatorio_data();
    void relatorio();
    void leituraFalhada_data();
    void leituraFalhada();
};

namespace {

// Passed to Relogio::definir() by address; its date picks the day reported and its time ends the
// period.
QDateTime relogio()
{
    return QDateTime(QDate(2026, 3, 10), QTime(18, 30, 0));
}

// Expected reports, one line per entry.
const char *const kPtVazio[] = {
    "           Tarvelo Teste Lda",
    "             NIF: 509999999",
    "========================================",
    "              AUDITORIA AT",
    "========================================",
    "Pedido em            10/03/2026 18:30:00",
    "Período (hoje)       --:--:-- - 18:30:00",
    "Posto                                  1",
    "----------------------------------------",
    "1º documento do dia",
    "  (sem documentos hoje)",
    "Último documento",
    "  (sem documentos hoje)",
    "Documentos                0 (0 anulados)",
    "----------------------------------------",
    "RECEBIMENTOS NO PERÍODO",
    "  (sem recebimentos)",
    "  TOTAL                            0,00€",
    "----------------------------------------",
    "MAPA DE IVA RESUMIDO",
    "  Taxa      Base        IVA        Total",
    "  TOTAL       0,00       0,00       0,00",
    "========================================",
    "  Seguem-se as 2ªs vias do 1º e último",
    "",
    "",
};
// The day from montarDia(). Cash is 12.30 − 6.15 for the credit note + 3.00 from receipt 2 = 9.15,
// and the receipt without a method is the 7.00 under OUTROS. The 10.00 of receipts is already
// inside those lines, so the total is 9.15 + 31.30 + 4.60 + 7.00 = 52.05. The period starts at the
// first document, 09:15, although the receipts from 09:00 and 09:10 count.
const char *const kPtCheio[] = {
    "           Tarvelo Teste Lda",
    "             NIF: 509999999",
    "========================================",
    "              AUDITORIA AT",
    "========================================",
    "Pedido em            10/03/2026 18:30:00",
    "Período (hoje)       09:15:00 - 18:30:00",
    "Posto                                  1",
    "----------------------------------------",
    "1º documento do dia",
    "  FS A/1                        09:15:00",
    "                                  12,30€",
    "Último documento",
    "  NC A/1                        12:00:00",
    "                                   6,15€",
    "Documentos                4 (1 anulados)",
    "----------------------------------------",
    "RECEBIMENTOS NO PERÍODO",
    "  CASH                              9,15",
    "  MB                               31,30",
    "  MBWAY                             4,60",
    "  OUTROS                            7,00",
    "  dos quais 2 recibo(s)            10,00",
    "  TOTAL                           52,05€",
    "----------------------------------------",
    "MAPA DE IVA RESUMIDO",
    "  Taxa      Base        IVA        Total",
    "  13,00%     10,00       1,30      11,30",
    "  23,00%     25,00       5,75      30,75",
    "  TOTAL      35,00       7,05      42,05",
    "========================================",
    "  Seguem-se as 2ªs vias do 1º e último",
    "",
    "",
};
const char *const kEnVazio[] = {
    "           Tarvelo Teste Lda",
    "             NIF: 509999999",
    "========================================",
    "                AT AUDIT",
    "========================================",
    "Requested at         10/03/2026 18:30:00",
    "Period (today)       --:--:-- - 18:30:00",
    "Station                                1",
    "----------------------------------------",
    "First document of the day",
    "  (no documents today)",
    "Last document",
    "  (no documents today)",
    "Documents                0 (0 cancelled)",
    "----------------------------------------",
    "TAKINGS IN THE PERIOD",
    "  (no takings)",
    "  TOTAL                            0,00€",
    "----------------------------------------",
    "VAT SUMMARY",
    "  Taxa      Base        IVA        Total",
    "  TOTAL       0,00       0,00       0,00",
    "========================================",
    "Second copies of the first and last foll",
    "",
    "",
};
// Same figures as kPtCheio, since the language changes only labels. The closing sentence does not
// fit the paper and is cut at 40 characters.
const char *const kEnCheio[] = {
    "           Tarvelo Teste Lda",
    "             NIF: 509999999",
    "========================================",
    "                AT AUDIT",
    "========================================",
    "Requested at         10/03/2026 18:30:00",
    "Period (today)       09:15:00 - 18:30:00",
    "Station                                1",
    "----------------------------------------",
    "First document of the day",
    "  FS A/1                        09:15:00",
    "                                  12,30€",
    "Last document",
    "  NC A/1                        12:00:00",
    "                                   6,15€",
    "Documents                4 (1 cancelled)",
    "----------------------------------------",
    "TAKINGS IN THE PERIOD",
    "  CASH                              9,15",
    "  MB                               31,30",
    "  MBWAY                             4,60",
    "  OUTROS                            7,00",
    "  of which 2 receipt(s)            10,00",
    "  TOTAL                           52,05€",
    "----------------------------------------",
    "VAT SUMMARY",
    "  Taxa      Base        IVA        Total",
    "  13,00%     10,00       1,30      11,30",
    "  23,00%     25,00       5,75      30,75",
    "  TOTAL      35,00       7,05      42,05",
    "========================================",
    "Second copies of the first and last foll",
    "",
    "",
};

template <std::size_t N>
QString juntar(const char *const (&linhas)[N])
{
    QStringList r;
    for (const char *l : linhas)
        r << QString::fromUtf8(l);
    // The two empty entries that close each list make the expected report end in two line breaks.
    return r.join(QLatin1Char('\n'));
}

// FS, FR (one line priced without VAT), a cancelled FT, a credit note at
// the same rate, receipts (one with no method, one cancelled) and a
// document of another day.
bool montarDia(BdTeste &t)
{
    return t.exec("INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, doc_serie, doc_type, anulado, atcud) "
                  "VALUES (1, 1, 1, '2026-03-10', '09:15:00', 12.30, 'A', 'FS', 0, 'AB-1'),"
                  "(2, 2, 1, '2026-03-10', '10:00:00', 35.90, 'A', 'FR', 0, 'AB-2'),"
                  "(3, 3, 2, '2026-03-10', '11:00:00', 5.00, 'A', 'FT', 1, 'AB-3'),"
                  "(4, 4, 1, '2026-03-10', '12:00:00', -6.15, 'A', 'NC', 0, 'AB-4'),"
                  "(5, 1, 2, '2026-03-11', '08:00:00', 99.00, 'A', 'FS', 0, 'AB-5')")
           && t.exec("INSERT INTO doc_linhas (doc_id, linha_f, iva, valor, com_iva, opr) VALUES "
                     "(1, 1, 23, 12.30, 1, 1), (2, 1, 23, 24.60, 1, 1), (2, 2, 13, 10.00, 0, 1),"
                     "(2, 3, 23, 50.00, 1, 0), (3, 1, 6, 5.00, 1, 1), (4, 1, 23, -6.15, 1, 1), (5, 1, 6, 99, 1, 1)")
           && t.exec("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) VALUES "
                     "(1, 2, 'cash', 12.30), (2, 1, 'MB', 31.30), (2, 3, 'MBWAY', 4.60), (4, 2, 'CASH', -6.15),"
                     "(5, 2, 'CASH', 99)")
           && t.exec("INSERT INTO recibos (doc_serie, numero, d_doc, h_doc, valor, num_form_pag, anulado) VALUES "
                     "('A', 1, '2026-03-10', '09:00:00', 7.00, NULL, 0), ('A', 2, '2026-03-10', '09:10:00', 3.00, 2, 0),"
                     "('A', 3, '2026-03-10', '09:20:00', 99.00, 1, 1)");
}

} // namespace

void TstAuditoriaAt::relatorio_data()
{
    QTest::addColumn<QString>("lingua");
    QTest::addColumn<bool>("cheio");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("pt, dia vazio") << "pt" << false << juntar(kPtVazio);
    QTest::newRow("pt, dia com documentos") << "pt" << true << juntar(kPtCheio);
    QTest::newRow("en, dia vazio") << "en" << false << juntar(kEnVazio);
    QTest::newRow("en, dia com documentos") << "en" << true << juntar(kEnCheio);
}

// What the text depends on is fixed first: shop name, tax number, language, clock and the day's
// documents. The report then runs once, and its text, figures and audit-trail row are all checked
// from that single call.
void TstAuditoriaAt::relatorio()
{
    QFETCH(QString, lingua);
    QFETCH(bool, cheio);
    QFETCH(QString, esperado);
    BdTeste t;
    QVERIFY(t.valido());
    DatabaseManager &db = t.db();
    QVERIFY(db.configSet("loja_nome_fiscal", "Tarvelo Teste Lda"));
    QVERIFY(db.configSet("loja_nif", "509999999"));
    AppFiscal::carregar(&db);
    I18n::definirIdiomaGlobal(&db, lingua);
    // Without this, a language that did not take effect would appear as a wrong report text.
    QCOMPARE(I18n::linguaAtual(), lingua);
    Relogio::definir(&relogio);
    if (cheio)
        QVERIFY(montarDia(t));
    // Only the id 42 is passed to the report, so the name expected in the audit trail has to come
    // from this row.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (42, 'Gerente', 'x')"));
    // Counted beforehand so that the check is for exactly one more row, whatever the new database
    // already holds.
    const int antes = t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'auditoria_at'").toInt();

    const QVariantMap r = db.auditoriaAtQml(42);
    // Reset before the checks: a failed QVERIFY returns at once and would leave the fixed clock
    // and the language to later rows.
    Relogio::definir(nullptr);
    I18n::definirIdiomaGlobal(&db, QStringLiteral("pt"));
    QVERIFY(r.value("ok").toBool());
    const QString texto = r.value("texto").toString();
    // Prints each differing line, as two whole reports are hard to compare in one message. value()
    // gives an empty string past the end, so reports of unequal length are handled.
    if (texto != esperado) {
        const QStringList a = texto.split('\n'), e = esperado.split('\n');
        for (int i = 0; i < qMax(a.size(), e.size()); ++i)
            if (a.value(i) != e.value(i))
                qWarning("linha %d: [%s] em vez de [%s]", i + 1, qPrintable(a.value(i)), qPrintable(e.value(i)));
    }
    QCOMPARE(texto, esperado);
    // Counted in characters, not bytes, so º and € take one column each.
    for (const QString &l : texto.split('\n'))
        QVERIFY(l.size() <= 40);

    // The cancelled FT is among the four documents; the one dated 11 March is not.
    QCOMPARE(r.value("n_docs").toInt(), cheio ? 4 : 0);
    QCOMPARE(r.value("primeiro").toMap().value("id").toInt(), cheio ? 1 : 0);
    QCOMPARE(r.value("ultimo").toMap().value("id").toInt(), cheio ? 4 : 0);
    // Half a cent of tolerance, since 52.05 has no exact double.
    QVERIFY(std::fabs(r.value("recebimentos").toDouble() - (cheio ? 52.05 : 0.0)) < 0.005);
    // One entry for each rate, 13 % and 23 %; the total line is not in the list.
    QCOMPARE(r.value("mapa_iva").toList().size(), cheio ? 2 : 0);

    // One audit-trail row per request, with the fixed texts.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'auditoria_at'").toInt(), antes + 1);
    QSqlQuery q(db.ligacao());
    QVERIFY(q.exec("SELECT operador_id, operador_nome, entidade, entidade_id, valor_novo, detalhe FROM log_auditoria "
                   "WHERE tipo = 'auditoria_at' ORDER BY id DESC LIMIT 1"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 42);
    QCOMPARE(q.value(1).toString(), QStringLiteral("Gerente"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("docs"));
    QCOMPARE(q.value(3).toInt(), 0);
    // On a day without documents the names of the first and last are empty, which leaves two
    // spaces after the comma.
    QCOMPARE(q.value(4).toString(), cheio ? QStringLiteral("4 docs, FS A/1 a NC A/1") : QStringLiteral("0 docs,  a"));
    QCOMPARE(q.value(5).toString(), QStringLiteral("Pedido de auditoria AT"));
}

// A figure that cannot be read fails the report with its reason (the Tax
// Authority tab shows it): no text of zeros, no audit-trail row.
void TstAuditoriaAt::leituraFalhada_data()
{
    // Each table feeds a different part of the report, so the rows together show that a failure in
    // any of the four stops it.
    QTest::addColumn<QString>("tabela");
    QTest::newRow("documentos") << "docs";
    QTest::newRow("pagamentos") << "doc_pagamentos";
    QTest::newRow("recibos") << "recibos";
    QTest::newRow("linhas (mapa de IVA)") << "doc_linhas";
}

// Renaming a table makes SQLite answer "no such table" with its name, while the other three stay
// readable. The day's rows go in before that, as the inserts need the tables under their own
// names.
void TstAuditoriaAt::leituraFalhada()
{
    QFETCH(QString, tabela);
    BdTeste t;
    QVERIFY(t.valido());
    Relogio::definir(&relogio);
    QVERIFY(montarDia(t));
    QVERIFY(t.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_fora").arg(tabela)));

    const QVariantMap r = t.db().auditoriaAtQml(1);
    Relogio::definir(nullptr);
    QVERIFY(!r.value("ok").toBool());
    const QString erro = r.value("erro").toString();
    // With an empty reason the translated message is just its fixed beginning, which must open the
    // error whatever SQLite reports.
    QVERIFY2(erro.startsWith(I18n::t("gestao.aud_erro_leitura", {{"erro", ""}})), qPrintable(erro));
    QVERIFY2(erro.contains(tabela), qPrintable(erro));
    // The key must be missing altogether, so a caller cannot take an empty text for a report.
    QVERIFY(!r.contains("texto"));
    QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'auditoria_at'").toInt(), 0);
}

QTEST_MAIN(TstAuditoriaAt)
#include "tst_auditoriaat.moc"
