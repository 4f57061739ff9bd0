/*
 * Fills a test database with hand-made sales, payments, credit notes, receipts and lines, then
 * checks what the management reads of DatabaseManager return for them. One BdTeste, created in
 * initTestCase(), serves the whole run, and the tests stay apart by giving their documents
 * different dates. Rows go in through doc() or raw SQL, come back as records, and are flattened to
 * text so that a single comparison covers values and order. Further tests rename tables to force
 * read errors, ask SQLite for its query plans, and send the records through JSON and back.
 */
#include "TestSupport.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "gestao/DocumentoGestao.h"
#include "gestao/EstatisticasGestao.h"
#include "gestao/LinhaDocGestao.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QtTest>

// Dashboard figures, the documents of a day and a document's lines, on a
// clock fixed at 2026-05-15.
class TstGestaoDocs : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the slots in the order declared here, with this one first and cleanupTestCase()
    // last. The order matters because rows stay in the shared database: estatisticasOutrosDias()
    // counts documents and receipts that estatisticas() inserted.
    void initTestCase();
    void cleanupTestCase();
    void estatisticas();
    void estatisticasOutrosDias();
    void documentosDoDia();
    void todosOsDocumentosDoDia();
    void linhas();
    void leituraFalhada();
    void indices_data();
    void indices();
    void formasJson();

private:
    // Made in initTestCase() and not emptied between tests, so a new test needs dates that no
    // other test counts on.
    std::unique_ptr<BdTeste> m_bd;
    // Active articles counted before any test adds one. estatisticas() compares against this
    // number plus its own, so it doesn't depend on what a fresh database already holds.
    int m_artigosBase = 0;
    // The last two arguments are a column list and its SQL values, pasted in as they stand: text
    // needs its own quotes, and both lists need the same number of items.
    bool doc(const QString &dia, const QString &docType, double tot, const QString &extra = QString(),
             const QString &valoresExtra = QString());
    // The highest id is that of the document just inserted only if the insert worked, which is why
    // each call follows a QVERIFY on doc(); after a failed insert it would name an older document.
    qint64 ultimoId() { return m_bd->valor("SELECT MAX(id) FROM docs").toLongLong(); }
};

namespace {

// The expected figures are tied to literal dates, so "today" must not move with the machine's
// clock.
QDateTime relogio()
{
    return QDateTime(QDate(2026, 5, 15), QTime(12, 0));
}

// Writes each row as method|count|total with two decimals, for example "Recibos de conta
// corrente|2|15.25" after its icon. The rows keep the order they came in, so comparing the lists
// also checks the sorting.
QStringList metodos(const EstatisticasGestao &e)
{
    QStringList r;
    for (const EstatisticaMetodo &m : e.por_metodo)
        r << QStringLiteral("%1|%2|%3").arg(m.metodo).arg(m.n).arg(m.total, 0, 'f', 2);
    return r;
}

} // namespace

bool TstGestaoDocs::doc(const QString &dia, const QString &docType, double tot, const QString &extra,
                        const QString &valoresExtra)
{
    // Runs on through the whole test program, so two documents of series S never share a number,
    // whichever test inserts them.
    static int numero = 0;
    // The optional parts bring their own leading comma only when not empty; otherwise the
    // statement would end in a stray comma. The two-argument arg() fills %3 and %4 in one pass,
    // and the arg() calls must stay in this order because each fills the lowest marker left.
    return m_bd->exec(QStringLiteral("INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, "
                                     "tot_valor%1) VALUES (1, %2, '%3', '10:00:00', 'S', '%4', %5%6)")
                          .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra)
                          .arg(++numero)
                          .arg(dia, docType)
                          .arg(tot)
                          .arg(valoresExtra.isEmpty() ? QString() : QStringLiteral(", ") + valoresExtra));
}

void TstGestaoDocs::initTestCase()
{
    // The clock is set before the first read, since gestaoEstatisticas() works out its figures for
    // the clock's day.
    Relogio::definir(&relogio);
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    m_artigosBase = m_bd->db().gestaoEstatisticas().artigos_ativos;
}

void TstGestaoDocs::cleanupTestCase()
{
    Relogio::definir(nullptr);
}

void TstGestaoDocs::estatisticas()
{
    BdTeste &t = *m_bd;
    const QString hoje = "2026-05-15";
    // Split payment: 5 cash + 7 card.
    QVERIFY(doc(hoje, "FS", 12));
    const qint64 dividido = ultimoId();
    // Both payment rows carry the label 'x', yet Multibanco and Numerário are expected below: the
    // name shown comes from the code, 1 or 2, and not from the stored label.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) VALUES "
                                  "(%1, 2, 'x', 5), (%1, 1, 'x', 7)")
                       .arg(dividido)));
    // Without payment rows: an FT and a "CREDITO" description go on credit; code 7
    // and NULL to the unknown row, which a payment row coded 0 joins.
    QVERIFY(doc(hoje, "FT", 40, "num_form_pag", "1"));
    // Code 2 alone would be cash; the description starting with CREDITO wins, so this 3.50 joins
    // the FT's 40 in the credit row: 2 documents, 43.50.
    QVERIFY(doc(hoje, "FS", 3.5, "des_form_pag, num_form_pag", "'CREDITO cliente', 2"));
    QVERIFY(doc(hoje, "FS", 4, "num_form_pag", "7"));
    QVERIFY(doc(hoje, "FS", 1, "num_form_pag", "NULL"));
    QVERIFY(doc(hoje, "FS", 2.5));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) "
                                  "VALUES (%1, 0, 'x', 2.5)")
                       .arg(ultimoId())));
    // A code outside the table forms its own row under the same label.
    QVERIFY(doc(hoje, "FS", 1.5));
    // Unlike code 7 on a document, which falls into the unknown row, code 9 on a payment row keeps
    // a row to itself. The list therefore holds the same label twice: 4 + 1 + 2.5 = 7.50 over
    // three documents, and 1.50 over one.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) "
                                  "VALUES (%1, 9, 'x', 1.5)")
                       .arg(ultimoId())));
    // "Outros" as a single method: a page, not the payment screen's clipboard.
    QVERIFY(doc(hoje, "FS", 0.5, "num_form_pag", "4"));
    // Never in today's figures: cancelled, yesterday, earlier this month, last month.
    QVERIFY(doc(hoje, "FS", 100, "anulado", "1"));
    // The cancelled sale has a payment too, so payments must be filtered by their document's
    // state; otherwise the cash row would read 105.00 and not 5.00.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) "
                                  "VALUES (%1, 2, 'x', 100)")
                       .arg(ultimoId())));
    QVERIFY(doc("2026-05-14", "FS", 30, "num_form_pag", "2"));
    QVERIFY(doc("2026-05-01", "FS", 50, "num_form_pag", "2"));
    QVERIFY(doc("2026-04-30", "FS", 70, "num_form_pag", "2"));
    // With 30 April this brackets the month: the monthly total must stop at both ends, not just
    // start on the 1st.
    QVERIFY(doc("2026-06-01", "FS", 80, "num_form_pag", "2"));
    // Receipts 1 and 2 make the 15.25 of today's receipts row. Number 3 is cancelled, and number 4
    // belongs to the day before, where estatisticasOutrosDias() expects its 77.
    QVERIFY(t.exec("INSERT INTO recibos (doc_serie, numero, d_doc, h_doc, valor, anulado) VALUES "
                   "('R', 1, '2026-05-15', '09:00:00', 10, 0), ('R', 2, '2026-05-15', '09:30:00', 5.25, 0), "
                   "('R', 3, '2026-05-15', '09:40:00', 99, 1), ('R', 4, '2026-05-14', '09:00:00', 77, 0)"));
    // Two accounts on table 1 count once; a parked sale and an empty account not at all.
    QVERIFY(t.exec("INSERT INTO contas_abertas (mesa_id, total) VALUES (1, 10), (1, 5), (2, 3), (-5, 8), (3, 0)"));
    QVERIFY(t.exec("INSERT INTO artigos (designacao, desactivo, apagado) VALUES ('Ativo', 0, 0), "
                   "('Desativado', 1, 0), ('Apagado', 0, 1)"));

    const EstatisticasGestao e = m_bd->db().gestaoEstatisticas();
    QCOMPARE(e.docs_hoje, 8);
    // 12 + 40 + 3.5 + 4 + 1 + 2.5 + 1.5 + 0.5 = 65 from the eight valid documents. Receipts appear
    // among the methods but don't add to sales.
    QCOMPARE(e.vendas_hoje, 65.0);
    QCOMPARE(e.vendas_ontem, 30.0);
    // Today's 65 plus 30 from the 14th and 50 from the 1st; the 70 of April and the 80 of June
    // stay out.
    QCOMPARE(e.vendas_mes, 145.0);
    QCOMPARE(e.mesas_abertas, 2);
    QCOMPARE(e.artigos_ativos, m_artigosBase + 1);
    const QString outro = QStringLiteral("\u2014 Outro");
    // Rows run from the largest total to the smallest, whatever their method or count.
    QCOMPARE(metodos(e), QStringList({QStringLiteral("\U0001F9FE A crédito (conta corrente)|2|43.50"),
                                      QStringLiteral("\U0001F4B0 Recibos de conta corrente|2|15.25"),
                                      outro + "|3|7.50", QStringLiteral("\U0001F4B3 Multibanco|1|7.00"),
                                      QStringLiteral("\U0001F4B5 Numerário|1|5.00"), outro + "|1|1.50",
                                      QStringLiteral("\U0001F4C4 Outros|1|0.50")}));
}

void TstGestaoDocs::estatisticasOutrosDias()
{
    // Another day: its own documents and receipts; a day without any gives zeros.
    Relogio::definir([] { return QDateTime(QDate(2026, 5, 14), QTime(23, 0)); });
    const EstatisticasGestao e = m_bd->db().gestaoEstatisticas();
    // The usual clock goes back before the checks, because a failing QCOMPARE leaves the function
    // at once and the later tests would then run on the wrong day.
    Relogio::definir(&relogio);
    QCOMPARE(e.docs_hoje, 1);
    QCOMPARE(metodos(e), QStringList({QStringLiteral("\U0001F4B0 Recibos de conta corrente|1|77.00"),
                                      QStringLiteral("\U0001F4B5 Numerário|1|30.00")}));
    // The latest document is dated 1 June, so in July the day and the month are both empty.
    Relogio::definir([] { return QDateTime(QDate(2026, 7, 1), QTime(9, 0)); });
    const EstatisticasGestao vazio = m_bd->db().gestaoEstatisticas();
    Relogio::definir(&relogio);
    QCOMPARE(vazio.docs_hoje, 0);
    QCOMPARE(vazio.vendas_mes, 0.0);
    QVERIFY(vazio.por_metodo.isEmpty());
}

void TstGestaoDocs::documentosDoDia()
{
    BdTeste &t = *m_bd;
    const QString dia = "2026-03-10";
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (70, 'Marta', '9')"));
    QVERIFY(doc(dia, "FT", 10, "uid, num_operador, nome_cf, contribuinte", "'u-ft', 70, 'Cliente A', '123456789'"));
    const qint64 ft = ultimoId();
    // Operator 71 is given no user row, so the name comes back empty while the document is still
    // listed. Cancelled documents stay in this list, although the dashboard leaves them out.
    QVERIFY(doc(dia, "FS", 5, "uid, num_operador, anulado", "'u-fs', 71, 1"));
    QVERIFY(doc(dia, "FS", 6, "uid", "NULL"));
    // Two credit notes on the FT (the later one shown, dated another day) and a
    // cancelled one on the FS; one with an empty origin matches no document.
    QVERIFY(doc("2026-03-11", "NC", -4, "doc_serie, doc_origem_uid", "'NCA', 'u-ft'"));
    QVERIFY(t.exec(QStringLiteral("UPDATE docs SET doc_serie = 'NCA', numero = 3 WHERE id = %1").arg(ultimoId())));
    QVERIFY(doc("2026-03-12", "NC", -2, "doc_origem_uid", "'u-ft'"));
    // doc() numbers from a running counter, so the note gets a fixed series and number that the
    // expected "NC NCB/8" can spell out.
    QVERIFY(t.exec(QStringLiteral("UPDATE docs SET doc_serie = 'NCB', numero = 8 WHERE id = %1").arg(ultimoId())));
    QVERIFY(doc("2026-03-12", "NC", -5, "doc_origem_uid, anulado", "'u-fs', 1"));
    QVERIFY(doc("2026-03-12", "NC", -6, "doc_origem_uid", "''"));

    const QList<DocumentoGestao> l = m_bd->db().gestaoDocumentos(dia);
    QCOMPARE(l.size(), 3);
    QStringList linhas;
    for (const DocumentoGestao &d : l)
        linhas << QStringLiteral("%1|%2|%3|%4|%5|%6")
                      .arg(d.doc_type, d.operador, d.anulado ? "anulado" : "", d.nc_ref, d.nome_cf)
                      .arg(d.tot_valor);
    // Newest first: the three share the hour 10:00:00, so the order follows insertion. The FS of 5
    // shows no credit note because its only one is cancelled, and the FS of 6, whose uid is NULL,
    // isn't paired with the note of empty origin.
    QCOMPARE(linhas, QStringList({"FS||||Consumidor Final|6", "FS||anulado||Consumidor Final|5",
                                  "FT|Marta||NC NCB/8|Cliente A|10"}));
    QCOMPARE(l.last().id, int(ft));
    QCOMPARE(l.last().contribuinte, QString("123456789"));
    QCOMPARE(l.last().d_doc, dia);
    QCOMPARE(l.last().h_doc, QString("10:00:00"));

    // With the later note cancelled, the reference falls back to the earlier valid one, NCA/3, and
    // doesn't turn empty.
    QVERIFY(t.exec("UPDATE docs SET anulado = 1 WHERE doc_serie = 'NCB'"));
    QCOMPARE(m_bd->db().gestaoDocumentos(dia).last().nc_ref, QString("NC NCA/3"));
    QVERIFY(m_bd->db().gestaoDocumentos("2026-03-09").isEmpty());
}

void TstGestaoDocs::todosOsDocumentosDoDia()
{
    // Every document of a busy day: the tab credits and reprints them.
    const QString dia = "2026-02-02";
    // The recursive query counts i from 1 to 250, giving numbers 1001 to 1250 in one statement. As
    // the list is newest first, 1250 must lead and 1001 close it; any cap below 250 would lose the
    // oldest.
    QVERIFY(m_bd->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
                       "INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type) "
                       "SELECT 1, 1000 + i, '2026-02-02', '08:00:00', 'L', 'FS' FROM n"));
    bool ok = false;
    const QList<DocumentoGestao> l = m_bd->db().gestaoDocumentos(dia, &ok);
    QVERIFY(ok);
    QCOMPARE(l.size(), 250);
    QCOMPARE(l.first().numero, 1250);
    QCOMPARE(l.last().numero, 1001);
}

void TstGestaoDocs::linhas()
{
    QVERIFY(doc("2026-01-05", "FS", 9));
    const qint64 id = ultimoId();
    // Inserted out of order on purpose of the check: linha_f puts Café before Bolo. The 'Nota'
    // line has opr 2 and must be missing from the result, while Água after it still appears.
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO doc_linhas (doc_id, linha_f, designacao, quantidade, preco_unit, "
                                      "iva, valor, opr) VALUES (%1, 2, 'Bolo', 1, 3, 13, 3, 1), "
                                      "(%1, 1, 'Café', 2, 1.5, 23, 3, 1), (%1, 3, 'Nota', 0, 0, 0, 0, 2), "
                                      "(%1, 4, 'Água', 3, 1, 6, 3, 1)")
                           .arg(id)));
    QStringList r;
    for (const LinhaDocGestao &l : m_bd->db().gestaoLinhasDoc(int(id)))
        r << QStringLiteral("%1|%2|%3|%4|%5").arg(l.designacao).arg(l.quantidade).arg(l.preco_unit).arg(l.iva).arg(
            l.valor);
    QCOMPARE(r, QStringList({"Café|2|1.5|23|3", "Bolo|1|3|13|3", "Água|3|1|6|3"}));
    QVERIFY(m_bd->db().gestaoLinhasDoc(987654).isEmpty());
}

// A read that fails is told apart from an empty day.
void TstGestaoDocs::leituraFalhada()
{
    DatabaseManager &db = m_bd->db();
    // The flag starts as the opposite of what is expected, here and before each failing read
    // below, so a call that never writes it is caught.
    bool ok = false;
    QVERIFY(db.gestaoDocumentos("2001-01-01", &ok).isEmpty());
    QVERIFY(ok);
    db.gestaoEstatisticas(&ok);
    QVERIFY(ok);
    QVERIFY(db.relatorioVendasQml("2001-01-01", "2001-01-31").value("ok").toBool());
    db.relatorioVendasDiario("2001-01-01", "2001-01-31", 1, &ok);
    QVERIFY(ok);

    // Renaming the table makes every statement on docs fail without losing its rows. The day asked
    // for is empty either way, so only the flag and the error text can tell the two cases apart.
    QVERIFY(m_bd->exec("ALTER TABLE docs RENAME TO docs_guardados"));
    ok = true;
    QVERIFY(db.gestaoDocumentos("2001-01-01", &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(!db.ultimoErro().isEmpty());
    ok = true;
    db.gestaoEstatisticas(&ok);
    QVERIFY(!ok);
    const QVariantMap r = db.relatorioVendasQml("2001-01-01", "2001-01-31");
    QVERIFY(!r.value("ok").toBool());
    QVERIFY(!r.value("erro").toString().isEmpty());
    ok = true;
    db.relatorioVendasDiario("2001-01-01", "2001-01-31", 1, &ok);
    QVERIFY(!ok);
    // The name must be restored before indices() and formasJson(), which read docs again; SQLite
    // keeps a table's indexes through a rename.
    QVERIFY(m_bd->exec("ALTER TABLE docs_guardados RENAME TO docs"));

    QVERIFY(m_bd->exec("ALTER TABLE doc_linhas RENAME TO linhas_guardadas"));
    ok = true;
    QVERIFY(db.gestaoLinhasDoc(1, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(m_bd->exec("ALTER TABLE linhas_guardadas RENAME TO doc_linhas"));
}

void TstGestaoDocs::indices_data()
{
    // Each row holds a statement written out in full, and indices() plans exactly this text: a
    // query changed elsewhere has to be changed here too for the check to follow it.
    QTest::addColumn<QString>("sql");
    QTest::newRow("documentos do dia") << "SELECT d.id, c.nome FROM docs d LEFT JOIN utilizadores u ON u.id = d.num_operador "
                                          "LEFT JOIN clientes c ON c.contribuinte = d.contribuinte "
                                          "WHERE d.d_doc = '2026-05-15' ORDER BY d.id DESC";
    QTest::newRow("pagamentos do dia") << "SELECT doc_id, metodo_cod, valor FROM doc_pagamentos WHERE doc_id IN "
                                          "(SELECT id FROM docs WHERE d_doc = '2026-05-15') ORDER BY id";
    QTest::newRow("notas do dia") << "SELECT doc_origem_uid, doc_serie, numero FROM docs WHERE doc_type = 'NC' "
                                     "AND anulado = 0 AND doc_origem_uid IS NOT NULL AND doc_origem_uid <> '' "
                                     "AND doc_origem_uid IN (SELECT uid FROM docs WHERE d_doc = '2026-05-15' "
                                     "AND uid IS NOT NULL AND uid <> '') ORDER BY id";
    QTest::newRow("vendas de hoje") << "SELECT COUNT(*), SUM(tot_valor) FROM docs WHERE d_doc = '2026-05-15' AND anulado = 0";
    // Dates are stored as year-month-day text, which sorts like the dates themselves, so a
    // half-open range covers the month and can use an index on d_doc.
    QTest::newRow("vendas do mes") << "SELECT SUM(tot_valor) FROM docs WHERE d_doc >= '2026-05-01' AND d_doc < '2026-06-01'";
    QTest::newRow("pagamentos de hoje") << "SELECT dp.metodo_cod FROM doc_pagamentos dp JOIN docs d ON d.id = dp.doc_id "
                                           "WHERE d.d_doc = '2026-05-15' AND d.anulado = 0";
    QTest::newRow("sem pagamentos") << "SELECT d.id FROM docs d WHERE d.d_doc = '2026-05-15' AND NOT EXISTS "
                                       "(SELECT 1 FROM doc_pagamentos dp WHERE dp.doc_id = d.id)";
    QTest::newRow("recibos de hoje") << "SELECT COUNT(*) FROM recibos WHERE d_doc = '2026-05-15' AND anulado = 0";
    QTest::newRow("linhas") << "SELECT designacao FROM doc_linhas WHERE doc_id = 7 AND opr = 1 ORDER BY linha_f";
}

// The dashboard's and the day list's statements go through an index: they do
// not grow with the shop's history.
void TstGestaoDocs::indices()
{
    QFETCH(QString, sql);
    // A shop's history as the planner's statistics see it: many days of sales
    // with payments and lines, a few credit notes, and receipts.
    static bool preparada = false;
    // indices() runs once per data row, but the history is inserted only on the first run. The
    // flag is set before the inserts, so a failed one isn't followed by a second, partly duplicate
    // history.
    if (!preparada) {
        preparada = true;
        // The integer division i / 20 puts about 20 sales on each day: i = 20 to 39 all fall on 2
        // January 2024. The uids hist1 to hist3000 give the credit notes an origin to point to.
        QVERIFY(m_bd->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                           "INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, tot_valor, anulado, uid) "
                           "SELECT 1, 5000 + i, date('2024-01-01', '+' || (i / 20) || ' days'), '10:00:00', 'H', 'FS', 1, 0, "
                           "'hist' || i FROM n"));
        // Numbers run from 5001 to 8000, so the remainder test picks six sales (5500, 6000 and so
        // on to 8000), each getting one credit note.
        QVERIFY(m_bd->exec("INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, tot_valor, anulado, "
                           "doc_origem_uid) SELECT 4, numero, d_doc, h_doc, 'HN', 'NC', -1, 0, uid FROM docs "
                           "WHERE doc_serie = 'H' AND numero % 500 = 0"));
        QVERIFY(m_bd->exec("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) "
                           "SELECT id, 2, 'x', 1 FROM docs WHERE doc_serie = 'H'"));
        QVERIFY(m_bd->exec("INSERT INTO doc_linhas (doc_id, linha_f, designacao, quantidade, valor, opr) "
                           "SELECT id, 1, 'x', 1, 1, 1 FROM docs WHERE doc_serie = 'H'"));
        QVERIFY(m_bd->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                           "INSERT INTO recibos (doc_serie, numero, d_doc, h_doc, valor, anulado) "
                           "SELECT 'RH', i, date('2024-01-01', '+' || (i / 4) || ' days'), '10:00:00', 1, 0 FROM n"));
        // Gathers the statistics the planner weighs indexes with, so it has to come after the
        // inserts; run earlier, it would not count these rows.
        QVERIFY(m_bd->exec("ANALYZE"));
    }
    QSqlQuery q(m_bd->db().ligacao());
    QVERIFY(q.exec("EXPLAIN QUERY PLAN " + sql));
    QStringList plano;
    // Column 3 of EXPLAIN QUERY PLAN is the step's description; the columns before it only number
    // and nest the steps.
    while (q.next())
        plano << q.value(3).toString();
    // "SCAN" reads a whole table or index, "SEARCH" only the rows asked for.
    // The tables that grow with the history are never scanned (a scan of the
    // few users is the planner's choice for a tiny table).
    static const QStringList historia{"docs", "d", "dp", "doc_pagamentos", "recibos", "doc_linhas"};
    // The second word of a step is the table, or its alias if the query gives one, hence "d" and
    // "dp" in the list. "SCAN d" fails, even when it goes through an index, while "SEARCH d USING
    // INDEX ..." and "SCAN u" pass.
    for (const QString &passo : plano)
        QVERIFY2(!passo.startsWith("SCAN ") || !historia.contains(passo.section(' ', 1, 1)),
                 qPrintable(plano.join(" / ")));
}

// The records travel as JSON objects with exactly these keys; what leaves
// comes back equal, and a missing key reads as zero.
void TstGestaoDocs::formasJson()
{
    DocumentoGestao d;
    d.id = 7;
    d.doc_type = "FT";
    d.doc_serie = "S";
    d.numero = 3;
    d.d_doc = "2026-01-02";
    d.h_doc = "10:11:12";
    d.des_form_pag = "Dinheiro";
    d.nome_cf = "Ana";
    d.contribuinte = "123";
    d.operador = "Rui";
    d.tot_valor = 12.3;
    d.tot_iva = 2.3;
    d.tot_liquido = 10;
    d.anulado = true;
    d.nc_ref = "NC S/1";
    d.nome_cliente = "Ana Lda";
    d.pagamentos = {{1, 5.3}, {2, 7}};
    const QJsonObject od = d.paraJson();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever order the
    // fields are written in. A key added, dropped or renamed fails here.
    QCOMPARE(QStringList(od.keys()),
             QStringList({"anulado", "contribuinte", "d_doc", "des_form_pag", "doc_serie", "doc_type", "h_doc", "id",
                          "nc_ref", "nome_cf", "nome_cliente", "numero", "operador", "pagamentos", "tot_iva",
                          "tot_liquido", "tot_valor"}));
    QVERIFY(od.value("anulado").isBool());
    // Compares the JSON of both sides, so the record needs no equality operator. A field read back
    // under another key would return as its default and differ from the values set above.
    QCOMPARE(DocumentoGestao::deJson(od).paraJson(), od);

    const LinhaDocGestao l{"Café", 2, 1.5, 23, 3};
    QCOMPARE(QStringList(l.paraJson().keys()), QStringList({"designacao", "iva", "preco_unit", "quantidade", "valor"}));
    QCOMPARE(LinhaDocGestao::deJson(l.paraJson()).paraJson(), l.paraJson());

    EstatisticasGestao e;
    e.vendas_hoje = 1.5;
    e.docs_hoje = 2;
    // "b" comes first although "a" sorts before it, which shows that the array keeps the order
    // given and isn't sorted by name.
    e.por_metodo = {{"b", 1, 9}, {"a", 2, 3}};
    const QJsonObject oe = e.paraJson();
    QCOMPARE(QStringList(oe.keys()), QStringList({"artigos_ativos", "docs_hoje", "mesas_abertas", "por_metodo",
                                                  "vendas_hoje", "vendas_mes", "vendas_ontem"}));
    QCOMPARE(oe.value("por_metodo").toArray().at(0).toObject().value("metodo").toString(), QString("b"));
    QCOMPARE(EstatisticasGestao::deJson(oe).paraJson(), oe);
    QCOMPARE(EstatisticasGestao::deJson(QJsonObject()).paraJson(), EstatisticasGestao().paraJson());
    // Both calls see the same rows and the same fixed clock, so the map made for QML must equal
    // the record's own map.
    QCOMPARE(m_bd->db().gestaoEstatisticasQml(), m_bd->db().gestaoEstatisticas().paraMapa());
}

// Starts a QCoreApplication, so no display is needed. The test object is created after it and
// destroyed before it, which means the database in m_bd is closed while the application still
// exists.
QTEST_GUILESS_MAIN(TstGestaoDocs)
#include "tst_gestaodocs.moc"
