/*
 * Exercises the issuing of credit notes through DatabaseManager against a test database, plus the
 * refund split on its own. A database test normally calls preparar to set up the shop, writes a
 * source sale straight into the tables with inserirOrigem, calls emitirNotaCredito and reads the
 * resulting rows back with SQL. Signatures are checked with the key in g_chave, which must exist
 * before the first note is issued, and references are checked against m_serie, which preparar
 * fills in. Functions ending in _data supply the rows for the test of the same name, which runs
 * once for each row.
 */
#include "FiscalTeste.h"
#include "TestSupport.h"

#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ReembolsoNotaCredito.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "i18n/I18n.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Test key shared by the whole run: initTestCase creates it, cleanupTestCase deletes it, and the
// signature checks in between use it without a null test.
ChaveTeste *g_chave = nullptr;

// Validation code that preparar registers for the NC series. The expected ATCUD is built from it
// and the note number, so note 1 must carry "ABCD1234-1".
const QString kCodigo = QStringLiteral("ABCD1234");

// A sale document as the sale registration leaves it.
struct Origem {
    QString tipo = QStringLiteral("FS");
    QString serie = QStringLiteral("26A1A");
    int numero = 1;
    // Total with tax included; inserirOrigem derives the net amount and the tax from it.
    double total = 12.50;
    // Part of the total still unpaid. The row is stored with pago = total - pendente, so a
    // negative value gives a paid amount above the total.
    double pendente = 0.0;
    // Payment method code stored in num_form_pag. It decides the refund method when pagamentos is
    // empty or its rows add up to zero.
    int formaPag = 2;
    QString uid; // empty: NULL
    QString pagamentos; // "cod:valor;cod:valor"
    // When false, the document has a header but no rows in doc_linhas, which is the set-up for the
    // "sem linhas" refusal.
    bool comLinhas = true;
};

// Writes the header, then optionally three fixed lines, then one payment row per "cod:valor" pair,
// and returns the id of the docs row. A failed header insert gives 0. The lines do not follow
// o.total: their active values add up to 6.20 while the default total is 12.50, so a note that
// totals 12.50 must have taken its amount from the header.
qint64 inserirOrigem(BdTeste &t, const Origem &o)
{
    // FS, FR and FT map to 1, 2 and 3, and anything else to 4. That last branch is how the "nota
    // sobre nota" refusal obtains a source that is itself an NC.
    const int tipo = o.tipo == QLatin1String("FS") ? 1 : o.tipo == QLatin1String("FR") ? 2
                   : o.tipo == QLatin1String("FT") ? 3 : 4;
    QSqlQuery q(t.db().ligacao());
    // The placeholders are positional, so the bindings below must keep the column order. Some
    // values are fixed because documentoCompleto expects them back: the 0.40 discount, the whole
    // sale at 23 %, a second rate of 6 with zero amounts, and an empty customer name and tax
    // number, which the note must replace with "Consumidor Final" and 999999990.
    q.prepare(QStringLiteral(
        "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, num_form_pag, tot_material, tot_desconto, "
        "tot_liquido, tot_iva, tot_valor, suj_taxa1, suj_valor1, suj_iva1, suj_taxa2, suj_valor2, suj_iva2, "
        "recebido, pago, pendente, doc_serie, doc_type, nome_cf, contribuinte, cliente_morada, uid) "
        "VALUES (?, 1, ?, '2026-03-01', '10:00:00', ?, ?, 0.40, ?, ?, ?, 23, ?, ?, 6, 0, 0, ?, ?, ?, ?, ?, '', "
        "'', NULL, ?)"));
    // Net amount rounded to cents, with the tax as the remainder so that the two add up to the
    // total again: 12.50 / 1.23 = 10.1626, giving 10.16 net and 2.34 tax.
    const double liquido = std::round(o.total / 1.23 * 100.0) / 100.0;
    q.addBindValue(tipo);
    q.addBindValue(o.numero);
    q.addBindValue(o.formaPag);
    q.addBindValue(liquido);
    q.addBindValue(liquido);
    q.addBindValue(o.total - liquido);
    q.addBindValue(o.total);
    q.addBindValue(liquido);
    q.addBindValue(o.total - liquido);
    q.addBindValue(o.total);
    q.addBindValue(o.total - o.pendente);
    q.addBindValue(o.pendente);
    q.addBindValue(o.serie);
    q.addBindValue(o.tipo);
    // A QVariant that has a type but no value is bound as SQL NULL. falhaTardiaDesfazTudo relies
    // on this when it checks that the uid is NULL again after a failed issue.
    q.addBindValue(o.uid.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(o.uid));
    if (!q.exec()) {
        qWarning() << q.lastError().text();
        return 0;
    }
    const qint64 id = q.lastInsertId().toLongLong();
    if (o.comLinhas) {
        // The rows cover what copying must handle. linha_f runs 2, 1, 3, so insertion order
        // differs from line order. 'B2' has an empty unit, a NULL com_iva and an empty exemption
        // code, which the note must fill in or turn into NULL. 'X9' has opr 0 and must not be
        // copied. Each %1 takes the same document id.
        VERIFICAR_OU_DEVOLVER(t.exec(QStringLiteral(
                                         "INSERT INTO doc_linhas (doc_id, tipo_doc, posto, numero, linha_f, codigo, designacao, unidade, "
                                         "quantidade, com_iva, preco_unit, iva, valor, opr, desconto, desconto_pct, iva_isencao) VALUES "
                                         "(%1, 1, 1, 1, 2, 'B2', 'Bolo', '', 1, NULL, 5.00, 23, 4.60, 1, 0.40, 8, ''),"
                                         "(%1, 1, 1, 1, 1, 'C1', 'Café', 'un', 2, 1, 0.80, 6, 1.60, 1, 0, 0, 'M07'),"
                                         "(%1, 1, 1, 1, 3, 'X9', 'Anulada', 'un', 1, 1, 9.99, 23, 9.99, 0, 0, 0, NULL)")
                                         .arg(id)), 0);
    }
    // Rows are inserted in the order of the text, which matters because the last part of a refund
    // takes the rounding remainder. An empty text inserts nothing.
    for (const QString &p : o.pagamentos.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList c = p.split(QLatin1Char(':'));
        VERIFICAR_OU_DEVOLVER(t.exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) "
                                                    "VALUES (%1, %2, 'X', %3)")
                                         .arg(id)
                                         .arg(c.at(0), c.at(1))), 0);
    }
    return id;
}

} // namespace

// Tests that need a database build their own BdTeste, and do so again for each data row, so no
// note, stock or till state carries over and the first note of a test is number 1. Only the
// signing key and the members below outlive a single test function.
class TstNotaCredito : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void divisaoReembolso_data();
    void divisaoReembolso();
    void reembolso_data();
    void reembolso();
    void documentoCompleto();
    void cadeiaPropria();
    void motivo_data();
    void motivo();
    void recusas_data();
    void recusas();
    void creditoDuplo();
    void falhaTardiaDesfazTudo_data();
    void falhaTardiaDesfazTudo();
    void semTransacaoSemDocumento();
    void stockDevolvido();
    void devolucaoSemMovimentos();
    void motivosEmOrdem();

private:
    // Shop with a registered NC series, an open till and operator 1 (super user).
    void preparar(BdTeste &t, bool caixaAberta = true);
    // Series given by serieAtual(1) in the latest call to preparar. Expected references such as
    // "NC <series>/1" and the signed texts are built from it, so it is meaningful only after that
    // call.
    QString m_serie;
    QTemporaryDir m_dir;
};

void TstNotaCredito::initTestCase()
{
    // The key has to be in place before the signing check and before any note is issued. If a
    // check here fails, Qt Test runs none of the test functions.
    g_chave = new ChaveTeste;
    QVERIFY(g_chave->valida());
    QVERIFY(FiscalManager::assinaturaDisponivel());
}

void TstNotaCredito::cleanupTestCase()
{
    delete g_chave;
    // Cleared so that the global does not keep pointing at a deleted key.
    g_chave = nullptr;
}

// The order matters: the database must be valid, then the NC series is registered, and only then
// can serieAtual return the series the notes will use. With caixaAberta false the till stays
// closed, which must block a refund in cash but not a note that merely reduces an unpaid invoice.
void TstNotaCredito::preparar(BdTeste &t, bool caixaAberta)
{
    QVERIFY(t.valido());
    // Type 4 is the tipo_doc value under which notes are stored, registered here with kCodigo.
    QVERIFY(registarSeriesTeste(t, {{4, QStringLiteral("NC")}}, kCodigo));
    QVERIFY(empresaTeste(t));
    m_serie = t.db().serieAtual(1);
    if (caixaAberta)
        QVERIFY(abrirCaixaTeste(t));
}

namespace {

// "cod:valor;cod:valor" -> parts.
QList<ParteReembolso> lerPartes(const QString &texto)
{
    // "1:3.33;2:6.67" becomes {1, 3.33} and {2, 6.67}. An empty text gives an empty list, which is
    // how the data rows describe a document without payment rows.
    QList<ParteReembolso> r;
    for (const QString &p : texto.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        r << ParteReembolso{p.section(QLatin1Char(':'), 0, 0).toInt(), p.section(QLatin1Char(':'), 1).toDouble()};
    return r;
}

} // namespace

// The refund split on its own: methods and amounts from the credited
// document's payment rows, its single method, or cash.
void TstNotaCredito::divisaoReembolso_data()
{
    QTest::addColumn<bool>("faturaCredito");
    QTest::addColumn<double>("devolvido");
    QTest::addColumn<QString>("pagos");
    QTest::addColumn<int>("numFormPag");
    QTest::addColumn<QString>("partes");

    // A credit invoice is refunded in cash, code 2, even though it was paid with method 1.
    QTest::newRow("fatura a credito em numerario") << true << 70.00 << "1:70.00" << 1 << "2:70.00";
    // 0.004 is less than half a cent, so there is nothing to hand back and no part is expected.
    QTest::newRow("nada a devolver") << false << 0.004 << "1:10.00" << 1 << "";
    QTest::newRow("um metodo") << false << 12.50 << "3:12.50" << 3 << "3:12.50";
    // Each part but the last is its rounded share and the last takes what remains: 3.33 and 3.33,
    // then 10.00 - 6.66 = 3.34. Rounding every share separately could miss the total by a cent.
    QTest::newRow("proporcional, resto na ultima") << false << 10.00 << "1:3.33;3:3.33;2:3.34" << 5
                                                   << "1:3.33;3:3.33;2:3.34";
    // The payment rows act as weights, not amounts: three equal rows of 1 split 10.00 into 3.33,
    // 3.33 and a remainder of 3.34.
    QTest::newRow("tercos arredondados") << false << 10.00 << "1:1;2:1;4:1" << 5 << "1:3.33;2:3.33;4:3.34";
    // The rows add up to 10.00 but 12.00 is refunded, so each half is scaled: 12.00 * 5 / 10 =
    // 6.00.
    QTest::newRow("linhas que nao somam o total") << false << 12.00 << "1:5.00;2:5.00" << 5 << "1:6.00;2:6.00";
    // A code found in a payment row is kept even if unknown. Compare the row with form 7 below,
    // where the code comes from the document header and falls back to cash.
    QTest::newRow("codigo fora da tabela mantido") << false << 4.00 << "9:4.00" << 9 << "9:4.00";
    QTest::newRow("sem linhas, o metodo do documento") << false << 8.00 << "" << 4 << "4:8.00";
    QTest::newRow("sem linhas, varios metodos: numerario") << false << 8.00 << "" << 5 << "2:8.00";
    QTest::newRow("sem linhas, forma desconhecida: numerario") << false << 8.00 << "" << 7 << "2:8.00";
    // Weights that add up to zero give no proportions, so the rows are ignored and the document's
    // own method, 1, takes the whole 8.00.
    QTest::newRow("linhas a zero: o metodo do documento") << false << 8.00 << "1:0;3:0" << 1 << "1:8.00";
}

void TstNotaCredito::divisaoReembolso()
{
    QFETCH(bool, faturaCredito);
    QFETCH(double, devolvido);
    QFETCH(QString, pagos);
    QFETCH(int, numFormPag);
    QFETCH(QString, partes);
    QStringList r;
    double soma = 0.0;
    for (const ParteReembolso &p : partesReembolso(faturaCredito, devolvido, lerPartes(pagos), numFormPag)) {
        // Amounts are formatted to two decimals so that each case compares as one readable string,
        // which also fixes the order of the parts.
        r << QStringLiteral("%1:%2").arg(p.codigo).arg(p.valor, 0, 'f', 2);
        soma += p.valor;
    }
    QCOMPARE(r.join(QLatin1Char(';')), partes);
    // The parts must add up to the refund. Cents are compared because a sum of doubles such as
    // 3.33 + 3.33 + 3.34 may differ from 10.00 by a tiny fraction. The row without parts is left
    // out, having nothing to add up.
    if (!partes.isEmpty())
        QCOMPARE(emCentimos(soma), emCentimos(devolvido));
}

void TstNotaCredito::reembolso_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("pendente");
    QTest::addColumn<int>("formaPag");
    QTest::addColumn<QString>("pagamentos");
    QTest::addColumn<bool>("caixa");
    // abatido is taken off the invoice's unpaid amount and devolvido is handed back to the
    // customer. In each row the two add up to total.
    QTest::addColumn<double>("abatido");
    QTest::addColumn<double>("devolvido");
    // Expected payment rows of the note as "code label amount". The source rows are stored with
    // the label 'X', so MB, CASH and MBWAY show that the note's labels come from the method code
    // and are not copied.
    QTest::addColumn<QString>("linhasPag");
    QTest::addColumn<int>("numFormPag");
    QTest::addColumn<double>("pendenteFinal");

    QTest::newRow("FS em dois metodos") << "FS" << 12.50 << 0.0 << 5 << "1:10.00;2:2.50" << true << 0.0 << 12.50
                                        << "1 MB -10.00;2 CASH -2.50" << 5 << 0.0;
    QTest::newRow("FR resto na ultima parte") << "FR" << 10.00 << 0.0 << 5 << "1:3.33;3:3.33;2:3.34" << true << 0.0
                                              << 10.00 << "1 MB -3.33;3 MBWAY -3.33;2 CASH -3.34" << 5 << 0.0;
    // Form 7 with no payment rows is refunded in cash, and the note itself records method 2
    // instead of 7.
    QTest::newRow("FS sem pagamentos, forma 7") << "FS" << 8.00 << 0.0 << 7 << "" << true << 0.0 << 8.00
                                                << "2 CASH -8.00" << 2 << 0.0;
    QTest::newRow("FS sem pagamentos, forma 3") << "FS" << 8.00 << 0.0 << 3 << "" << true << 0.0 << 8.00
                                                << "3 MBWAY -8.00" << 3 << 0.0;
    // Nothing was paid, so the 100.00 only clears the debt. No money leaves the till, hence the
    // note is accepted while it is closed, with method 0 and no payment rows.
    QTest::newRow("FT toda pendente, caixa fechada") << "FT" << 100.00 << 100.00 << 1 << "" << false << 100.00 << 0.0
                                                     << "" << 0 << 0.0;
    // The 30.00 still owed is cancelled first and the remaining 100.00 - 30.00 = 70.00 goes back
    // in cash, although the invoice was paid with method 1.
    QTest::newRow("FT parte pendente") << "FT" << 100.00 << 30.00 << 1 << "1:70.00" << true << 30.00 << 70.00
                                       << "2 CASH -70.00" << 2 << 0.0;
    // A negative unpaid amount counts as nothing to reduce: abatido is 0, the refund stops at the
    // note's total of 100.00, and the invoice keeps its -5.00.
    QTest::newRow("FT pendente negativo") << "FT" << 100.00 << -5.00 << 1 << "" << true << 0.0 << 100.00
                                          << "2 CASH -100.00" << 2 << -5.0;
}

void TstNotaCredito::reembolso()
{
    QFETCH(QString, tipo);
    QFETCH(double, total);
    QFETCH(double, pendente);
    QFETCH(int, formaPag);
    QFETCH(QString, pagamentos);
    QFETCH(bool, caixa);
    QFETCH(double, abatido);
    QFETCH(double, devolvido);
    QFETCH(QString, linhasPag);
    QFETCH(int, numFormPag);
    QFETCH(double, pendenteFinal);

    // A fresh database for each row, which is why every row can expect note number 1.
    BdTeste t;
    preparar(t, caixa);
    Origem o;
    o.tipo = tipo;
    o.total = total;
    o.pendente = pendente;
    o.formaPag = formaPag;
    o.pagamentos = pagamentos;
    const qint64 id = inserirOrigem(t, o);
    QVERIFY(id > 0);

    // This reason needs no detail text and returns no stock, so the test sees just the money side
    // of the note.
    const ResultadoNotaCredito r = t.db().emitirNotaCredito(int(id), QStringLiteral("erro_preco"), QString(), 1);
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.total, total);
    QCOMPARE(r.abatido, abatido);
    QCOMPARE(r.devolvido, devolvido);
    QCOMPARE(r.ref, QStringLiteral("NC %1/1").arg(m_serie));
    QCOMPARE(r.ref_origem, QStringLiteral("%1 26A1A/1").arg(tipo));

    // Reading by id gives the payment rows in the order they were written, which must match the
    // order of the refund parts.
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec(QStringLiteral("SELECT metodo_cod, metodo_label, valor FROM doc_pagamentos WHERE doc_id = %1 "
                                  "ORDER BY id")
                       .arg(r.nc_id)));
    QStringList linhas;
    while (q.next())
        linhas << QStringLiteral("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toString())
                      .arg(q.value(2).toDouble(), 0, 'f', 2);
    QCOMPARE(linhas.join(QLatin1Char(';')), linhasPag);

    QVERIFY(q.exec(QStringLiteral("SELECT num_form_pag, recebido, pago, pendente, tot_valor FROM docs WHERE id = %1")
                       .arg(r.nc_id)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), numFormPag);
    // The note stores money handed back as negative amounts, while the result object reports it as
    // positive. Its own pendente stays 0 even when the whole credit went against an invoice.
    QCOMPARE(q.value(1).toDouble(), -devolvido);
    QCOMPARE(q.value(2).toDouble(), -devolvido);
    QCOMPARE(q.value(3).toDouble(), 0.0);
    QCOMPARE(q.value(4).toDouble(), -total);
    // The credited document stays valid; only an invoice's pending amount moves.
    QVERIFY(q.exec(QStringLiteral("SELECT pendente, anulado, pago FROM docs WHERE id = %1").arg(id)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), pendenteFinal);
    QCOMPARE(q.value(1).toInt(), 0);
    // Still the value written by inserirOrigem: a refund is recorded on the note and never reduces
    // what the credited document shows as paid.
    QCOMPARE(q.value(2).toDouble(), total - pendente);
}

// Issues one note for the default sale and checks everything it leaves behind: the header, the
// signature, the lines, the audit row and finally the refusal of a second note through the
// QVariantMap form.
void TstNotaCredito::documentoCompleto()
{
    BdTeste t;
    preparar(t);
    const qint64 id = inserirOrigem(t, Origem{});
    const ResultadoNotaCredito r = t.db().emitirNotaCredito(int(id), QStringLiteral("desconto"), QStringLiteral("cliente"), 1);
    QVERIFY2(r.ok, qPrintable(r.erro));

    // The credited document received a uid, and the note points at it.
    const QString uidOrigem = t.valor(QStringLiteral("SELECT uid FROM docs WHERE id = %1").arg(id)).toString();
    // A UUID written without braces: 32 hexadecimal digits and 4 hyphens. The source was inserted
    // with a NULL uid, so issuing the note must have created it.
    QCOMPARE(uidOrigem.size(), 36);

    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec(QStringLiteral("SELECT * FROM docs WHERE id = %1").arg(r.nc_id)));
    QVERIFY(q.next());
    // Reads a column by name from the row q stands on. It holds q by reference, so every use must
    // come before q runs the query for the lines.
    auto v = [&](const char *c) { return q.value(QLatin1String(c)); };
    QCOMPARE(v("tipo_doc").toInt(), 4);
    QCOMPARE(v("doc_type").toString(), QStringLiteral("NC"));
    QCOMPARE(v("doc_serie").toString(), m_serie);
    QCOMPARE(v("numero").toInt(), 1);
    QCOMPARE(v("posto").toInt(), 1);
    QCOMPARE(v("atcud").toString(), kCodigo + QStringLiteral("-1"));
    QCOMPARE(v("d_venc").toString(), v("d_doc").toString());
    QCOMPARE(v("num_operador").toInt(), 1);
    QCOMPARE(v("nome_cf").toString(), QStringLiteral("Consumidor Final"));
    QCOMPARE(v("contribuinte").toString(), QStringLiteral("999999990"));
    QCOMPARE(v("tot_valor").toDouble(), -12.50);
    // The header amounts are those of inserirOrigem with the sign reversed. Rates such as
    // suj_taxa1 stay positive.
    QCOMPARE(v("tot_liquido").toDouble(), -10.16);
    QCOMPARE(v("tot_material").toDouble(), -10.16);
    QCOMPARE(v("tot_iva").toDouble(), -2.34);
    QCOMPARE(v("tot_desconto").toDouble(), -0.40);
    QCOMPARE(v("suj_taxa1").toDouble(), 23.0);
    QCOMPARE(v("suj_valor1").toDouble(), -10.16);
    QCOMPARE(v("suj_iva1").toDouble(), -2.34);
    QCOMPARE(v("suj_taxa2").toDouble(), 6.0);
    QCOMPARE(v("suj_valor3").toDouble(), 0.0);
    // This text is more than a remark: creditoDuplo shows that an existing note can be recognised
    // by it when it has no doc_origem_uid.
    QCOMPARE(v("obs").toString(), QStringLiteral("Ref: FS 26A1A/1"));
    QCOMPARE(v("nc_motivo").toString(), QStringLiteral("Desconto posterior: cliente"));
    QCOMPARE(v("des_form_pag").toString(), QStringLiteral("Desconto posterior: cliente \u2014 Ref. FS 26A1A/1"));
    QCOMPARE(v("doc_origem_uid").toString(), uidOrigem);
    QCOMPARE(v("uid").toString().size(), 36);
    QCOMPARE(v("anulado").toInt(), 0);
    QCOMPARE(v("key_version").toInt(), 1);
    // The first note of the series signs with an empty previous signature.
    const QByteArray keyBin = v("key_bin").toByteArray();
    QCOMPARE(keyBin.size(), 128);
    QCOMPARE(v("key_chrs").toString(), FiscalManager::caracteresAssinatura(keyBin));
    // The signed text is rebuilt from the stored date and time, as these are set while the note is
    // issued. The total goes in as positive 12.50 although the row holds -12.50; with the negative
    // value the verification would not match.
    const QByteArray texto = FiscalManager::textoAssinado(QByteArray(), v("d_doc").toString(), v("d_doc").toString(),
                                                          v("h_doc").toString(), QStringLiteral("NC"), m_serie, 1, 12.50);
    QVERIFY(g_chave->verificar(texto, keyBin));

    // Lines: copies of the active lines, negative quantities and values, positive prices.
    QVERIFY(q.exec(QStringLiteral("SELECT linha_f, codigo, unidade, quantidade, com_iva, preco_unit, iva, valor, opr, "
                                  "desconto, desconto_pct, iva_isencao, tipo_doc, numero FROM doc_linhas "
                                  "WHERE doc_id = %1 ORDER BY id")
                       .arg(r.nc_id)));
    QStringList linhas;
    while (q.next()) {
        // NULL is spelled out so that it cannot be mistaken for an empty string. The bound of 14
        // is the number of columns selected above and must change with them.
        QStringList c;
        for (int i = 0; i < 14; ++i)
            c << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
        linhas << c.join(QLatin1Char('|'));
    }
    // 'C1' comes first because it has linha_f 1, although it was inserted second, and 'X9' is left
    // out. 'B2' shows the defaults: the empty unit becomes "un", the NULL com_iva becomes 1 and
    // the empty exemption code becomes NULL. The discount amount turns negative, -0.4, while its
    // percentage stays 8. The last two columns are the note's type and number.
    QCOMPARE(linhas, QStringList({QStringLiteral("1|C1|un|-2|1|0.8|6|-1.6|1|0|0|M07|4|1"),
                                  QStringLiteral("2|B2|un|-1|1|5|23|-4.6|1|-0.4|8|NULL|4|1")}));

    // Audit row after the commit.
    QVERIFY(q.exec(QStringLiteral("SELECT entidade, entidade_id, valor_anterior, valor_novo, detalhe FROM log_auditoria "
                                  "WHERE tipo = 'nota_credito'")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("docs"));
    QCOMPARE(q.value(1).toLongLong(), r.nc_id);
    QCOMPARE(q.value(2).toString(), QStringLiteral("FS 26A1A/1"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("12.50"));
    QCOMPARE(q.value(4).toString(),
             QStringLiteral("NC %1/1 sobre FS 26A1A/1 \u2014 Desconto posterior: cliente").arg(m_serie));

    // The invokable form carries the same fields.
    const QVariantMap m = t.db().emitirNotaCreditoQml(int(id), QStringLiteral("desconto"), QString(), 1);
    // The document already has a note, so this call is refused, which also shows that the map is
    // complete on failure. The size check makes a key added to or dropped from the map show up
    // here.
    QCOMPARE(m.value(QStringLiteral("ok")).toBool(), false);
    QCOMPARE(m.value(QStringLiteral("erro")).toString(),
             I18n::t(QStringLiteral("nc.erro_ja_existe"), {{QStringLiteral("nc"), r.ref}}));
    QCOMPARE(m.size(), 8);
}

// Numbering and signatures of notes must ignore other document types in the same series. The
// signed FS with number 7 is there to tempt both: if it counted, the first note would be number 8
// and would be signed over the bytes 0102. Instead the notes get 1 and 2, the first signed with an
// empty previous signature and the second with that of the first.
void TstNotaCredito::cadeiaPropria()
{
    BdTeste t;
    preparar(t);
    // A sale of the same series with a signature: not part of the notes' chain.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, doc_serie, doc_type, tot_valor, "
                                  "key_bin) VALUES (1, 1, 7, '2026-03-01', '09:00:00', '%1', 'FS', 1, X'0102')")
                       .arg(m_serie)));
    Origem a;
    Origem b;
    b.numero = 2;
    // A total different from the first sale's, so the second signature verifies only with its own
    // amount.
    b.total = 3.10;
    const qint64 idA = inserirOrigem(t, a);
    const qint64 idB = inserirOrigem(t, b);
    const ResultadoNotaCredito ra = t.db().emitirNotaCredito(int(idA), QStringLiteral("desconto"), QString(), 1);
    const ResultadoNotaCredito rb = t.db().emitirNotaCredito(int(idB), QStringLiteral("desconto"), QString(), 1);
    QVERIFY2(ra.ok && rb.ok, qPrintable(ra.erro + rb.erro));
    QCOMPARE(rb.ref, QStringLiteral("NC %1/2").arg(m_serie));

    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec(QStringLiteral("SELECT key_bin, d_doc, h_doc, numero FROM docs WHERE doc_type = 'NC' ORDER BY numero")));
    QVERIFY(q.next());
    // The raw signature of note 1 is kept because it is the previous signature in the signed text
    // of note 2.
    const QByteArray k1 = q.value(0).toByteArray();
    QVERIFY(g_chave->verificar(FiscalManager::textoAssinado(QByteArray(), q.value(1).toString(), q.value(1).toString(),
                                                          q.value(2).toString(), QStringLiteral("NC"), m_serie, 1, 12.50),
                             k1));
    QVERIFY(q.next());
    QVERIFY(g_chave->verificar(FiscalManager::textoAssinado(k1, q.value(1).toString(), q.value(1).toString(),
                                                          q.value(2).toString(), QStringLiteral("NC"), m_serie, 2, 3.10),
                             q.value(0).toByteArray()));
}

void TstNotaCredito::motivo_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("detalhe");
    QTest::addColumn<QString>("esperado"); // empty: refused for lack of detail

    // Spaces alone count as no detail, and "outro" cannot do without one.
    QTest::newRow("outro so com espacos") << "outro" << "   " << "";
    QTest::newRow("outro com detalhe") << "outro" << "x" << "Outro: x";
    QTest::newRow("desconto sem detalhe") << "desconto" << "" << "Desconto posterior";
    // Outer spaces are dropped and inner runs become one space before the detail is joined to the
    // label.
    QTest::newRow("espacos simplificados") << "erro_preco" << " duas   palavras " << "Erro de preço/valor: duas palavras";
    QTest::newRow("devolucao") << "devolucao" << "" << "Devolução de artigos";
    // Codes are case sensitive: "Devolucao" is not "devolucao", so it is treated as "outro" and
    // needs a detail, as the next row shows.
    QTest::newRow("codigo desconhecido") << "Devolucao" << "partido" << "Outro: partido";
    QTest::newRow("codigo desconhecido sem detalhe") << "xyz" << "" << "";
    // The detail is cut to 200 characters. With the 20 characters of "Desconto posterior: " the
    // stored reason has 220, enough to test the shorter limit in des_form_pag as well.
    QTest::newRow("detalhe longo") << "desconto" << QString(300, QLatin1Char('d'))
                                   << QStringLiteral("Desconto posterior: ") + QString(200, QLatin1Char('d'));
}

void TstNotaCredito::motivo()
{
    QFETCH(QString, codigo);
    QFETCH(QString, detalhe);
    QFETCH(QString, esperado);

    BdTeste t;
    preparar(t);
    const qint64 id = inserirOrigem(t, Origem{});
    const ResultadoNotaCredito r = t.db().emitirNotaCredito(int(id), codigo, detalhe, 1);
    // An empty expected text marks the refused rows. They must give the missing detail message and
    // leave no note behind.
    if (esperado.isEmpty()) {
        QVERIFY(!r.ok);
        QCOMPARE(r.erro, I18n::t(QStringLiteral("nc.erro_motivo_detalhe")));
        QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM docs WHERE doc_type = 'NC'")).toInt(), 0);
        return;
    }
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(t.valor(QStringLiteral("SELECT nc_motivo FROM docs WHERE id = %1").arg(r.nc_id)).toString(), esperado);
    const QString des = t.valor(QStringLiteral("SELECT des_form_pag FROM docs WHERE id = %1").arg(r.nc_id)).toString();
    // des_form_pag takes the first 150 characters of the reason before the reference is added, so
    // a long reason cannot push the reference out. In the long row that is 150 + 18 = 168
    // characters, while nc_motivo keeps all 220.
    QCOMPARE(des, (esperado.left(150) + QStringLiteral(" \u2014 Ref. FS 26A1A/1")).left(255));
    QVERIFY(des.size() <= 255);
}

void TstNotaCredito::recusas_data()
{
    // caso selects what recusas breaks in an otherwise acceptable sale; chave is the I18n key of
    // the message expected for it.
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("chave");

    QTest::newRow("id 0") << "id0" << "erro.documento_invalido";
    QTest::newRow("inexistente") << "inexistente" << "erro.documento_nao_encontrado";
    QTest::newRow("anulado") << "anulado" << "nc.erro_anulado";
    QTest::newRow("nota sobre nota") << "nc" << "nc.erro_tipo";
    QTest::newRow("sem valor") << "zero" << "nc.erro_sem_valor";
    QTest::newRow("caixa fechada") << "caixa" << "nc.erro_caixa_fechada";
    QTest::newRow("papel sem permissao") << "permissao" << "nc.erro_sem_permissao";
    QTest::newRow("operador 0") << "operador0" << "erro.id_inexistente";
    QTest::newRow("operador inexistente") << "operador999" << "erro.id_inexistente";
    QTest::newRow("serie nao registada") << "serie" << "fis.serie_nao_registada_erro";
    QTest::newRow("sem linhas") << "linhas" << "nc.erro_sem_linhas";
}

// Starts from a sale that could be credited and spoils one thing per row, so the message can be
// traced to that one cause. Whatever the cause, no note, line, payment or uid may remain.
void TstNotaCredito::recusas()
{
    QFETCH(QString, caso);
    QFETCH(QString, chave);

    BdTeste t;
    preparar(t, caso != QLatin1String("caixa"));
    Origem o;
    o.comLinhas = caso != QLatin1String("linhas");
    o.pagamentos = QStringLiteral("2:12.50");
    if (caso == QLatin1String("nc"))
        o.tipo = QStringLiteral("NC");
    if (caso == QLatin1String("zero"))
        o.total = 0.0;
    // Conditions that belong to the source are set before this insert. The ones below change the
    // stored row, the id, the operator or the series afterwards.
    qint64 id = inserirOrigem(t, o);
    int operador = 1;
    if (caso == QLatin1String("id0"))
        id = 0;
    if (caso == QLatin1String("inexistente"))
        id = 999;
    if (caso == QLatin1String("anulado"))
        QVERIFY(t.exec(QStringLiteral("UPDATE docs SET anulado = 1 WHERE id = %1").arg(id)));
    // Operator 7 exists but its role is denied the credit note group, so the refusal concerns
    // permission and not a missing operator as in the 0 and 999 rows.
    if (caso == QLatin1String("permissao")) {
        QVERIFY(t.exec(QStringLiteral("INSERT INTO utilizadores (id, nome, pin_code, papel) VALUES (7, 'Caixa', 'x', 'caixa')")));
        QVERIFY(t.exec(QStringLiteral("INSERT INTO papel_permissoes (papel, grupo, permitido) "
                                      "VALUES ('caixa', 'misc_nota_credito', 0)")));
        operador = 7;
    }
    if (caso == QLatin1String("operador0"))
        operador = 0;
    if (caso == QLatin1String("operador999"))
        operador = 999;
    // The series row stays in the table with another validation code, and issuing must then report
    // the series as not registered.
    if (caso == QLatin1String("serie"))
        QVERIFY(t.exec(QStringLiteral("UPDATE series_at SET cod_validacao = 'FA12FA1'")));

    // group_concat skips NULL and the source has no uid, so this starts out empty. A uid left
    // behind by a refused note would make the comparison at the end fail.
    const QString uids = t.valor(QStringLiteral("SELECT group_concat(uid) FROM docs")).toString();
    const ResultadoNotaCredito r = t.db().emitirNotaCredito(int(id), QStringLiteral("desconto"), QString(), operador);
    QVERIFY(!r.ok);
    // One set of values serves the messages of all the rows. The id is the operator actually
    // passed, so the rows for 0 and 999 expect their own number in the text.
    QVariantMap vars{{QStringLiteral("tipo"), QStringLiteral("NC")},
                     {QStringLiteral("doc_type"), QStringLiteral("NC")},
                     {QStringLiteral("serie"), m_serie},
                     {QStringLiteral("campo"), I18n::t(QStringLiteral("campo.operador"))},
                     {QStringLiteral("id"), operador}};
    QCOMPARE(r.erro, I18n::t(chave, vars));
    // Notes are counted by their "Ref:" text and not by type, because in the "nc" row the source
    // is itself an NC with tipo_doc 4. Its lines do not disturb the next count, as inserirOrigem
    // stores them with tipo_doc 1.
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM docs WHERE obs LIKE 'Ref:%'")).toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM doc_linhas WHERE tipo_doc = 4")).toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM doc_pagamentos WHERE valor < 0")).toInt(), 0);
    // Not even the uid given to the credited document stays.
    QCOMPARE(t.valor(QStringLiteral("SELECT group_concat(uid) FROM docs")).toString(), uids);
}

// A document can have one valid note. The check must find an existing one by doc_origem_uid or by
// its "Ref:" text, give the same message before and during issuing, and name the note that blocks.
// A uid the source already has is kept and not replaced.
void TstNotaCredito::creditoDuplo()
{
    BdTeste t;
    preparar(t);
    Origem a;
    a.uid = QStringLiteral("11111111-2222-4333-8444-555555555555");
    const qint64 idA = inserirOrigem(t, a);
    const ResultadoNotaCredito r1 = t.db().emitirNotaCredito(int(idA), QStringLiteral("desconto"), QString(), 1);
    QVERIFY2(r1.ok, qPrintable(r1.erro));
    QCOMPARE(t.valor(QStringLiteral("SELECT doc_origem_uid FROM docs WHERE id = %1").arg(r1.nc_id)).toString(), a.uid);
    const QString jaExiste = I18n::t(QStringLiteral("nc.erro_ja_existe"), {{QStringLiteral("nc"), r1.ref}});
    QCOMPARE(t.db().verificarNotaCreditoQml(int(idA)), jaExiste);
    const ResultadoNotaCredito r2 = t.db().emitirNotaCredito(int(idA), QStringLiteral("desconto"), QString(), 1);
    QVERIFY(!r2.ok);
    QCOMPARE(r2.erro, jaExiste);

    // An older note found only by its "Ref:" text blocks too; a cancelled one does not.
    Origem b;
    b.numero = 2;
    const qint64 idB = inserirOrigem(t, b);
    // This note has no doc_origem_uid and sits in another series, so its obs text is the only link
    // to the second sale.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, doc_serie, doc_type, obs) "
                                  "VALUES (4, 1, 50, '2025-01-01', '10:00:00', 'OLD', 'NC', 'Ref: FS 26A1A/2')")));
    QCOMPARE(t.db().verificarNotaCreditoQml(int(idB)),
             I18n::t(QStringLiteral("nc.erro_ja_existe"), {{QStringLiteral("nc"), QStringLiteral("NC OLD/50")}}));
    QVERIFY(t.exec(QStringLiteral("UPDATE docs SET anulado = 1 WHERE doc_serie = 'OLD'")));
    // An empty string from the check means that a note may be issued, which the next call
    // confirms.
    QCOMPARE(t.db().verificarNotaCreditoQml(int(idB)), QString());
    QVERIFY(t.db().emitirNotaCredito(int(idB), QStringLiteral("desconto"), QString(), 1).ok);
}

void TstNotaCredito::falhaTardiaDesfazTudo_data()
{
    // Each text completes a CREATE TRIGGER statement that fails one particular write made while
    // issuing, so the rows stop the work at different stages. The type is FT where the write is
    // the invoice's unpaid amount, since an FS has none to reduce.
    QTest::addColumn<QString>("gatilho");
    QTest::addColumn<QString>("tipo");

    QTest::newRow("uid do documento") << "BEFORE UPDATE OF uid ON docs" << "FS";
    QTest::newRow("linha") << "BEFORE INSERT ON doc_linhas WHEN NEW.tipo_doc = 4" << "FS";
    QTest::newRow("pagamento") << "BEFORE INSERT ON doc_pagamentos WHEN NEW.valor < 0" << "FS";
    QTest::newRow("pendente da fatura") << "BEFORE UPDATE OF pendente ON docs" << "FT";
    QTest::newRow("reposicao de stock") << "BEFORE INSERT ON stock_movimentos WHEN NEW.tipo = 'nota_credito'" << "FS";
}

// Shows that issuing is all or nothing. The state is noted, a trigger forces an error, and every
// table the note touches must read as before; then the same call without the trigger must succeed
// as if the first had never happened.
void TstNotaCredito::falhaTardiaDesfazTudo()
{
    QFETCH(QString, gatilho);
    QFETCH(QString, tipo);

    BdTeste t;
    preparar(t);
    QVERIFY(t.exec(QStringLiteral("INSERT INTO artigos (id, codigo, designacao, stock, baixa_stock) "
                                  "VALUES (40, 'C1', 'Café', 10, 1)")));
    Origem o;
    o.tipo = tipo;
    o.pendente = tipo == QLatin1String("FT") ? 5.0 : 0.0;
    o.pagamentos = QStringLiteral("1:12.50");
    const qint64 id = inserirOrigem(t, o);
    // Records the sale of 2 units, taking stock from 10 to 8. Without this movement a "devolucao"
    // would have nothing to return and the stock trigger would never fire.
    QCOMPARE(t.db().movimentarStock(40, 0, -2, QStringLiteral("venda"), id, tipo, QStringLiteral("26A1A"), 1, 1,
                                    QString()),
             QString());
    const double stockAntes = t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = 40")).toDouble();
    const int movimentosAntes = t.valor(QStringLiteral("SELECT COUNT(*) FROM stock_movimentos")).toInt();

    // Created after the set-up, so it meets the writes of the note alone. RAISE(ABORT) in SQLite
    // undoes the failing statement but leaves the transaction open, so the earlier writes
    // disappear only if the issuing code rolls back.
    QVERIFY(t.exec(QStringLiteral("CREATE TRIGGER falha %1 BEGIN SELECT RAISE(ABORT, 'falha forcada'); END")
                       .arg(gatilho)));
    const ResultadoNotaCredito r = t.db().emitirNotaCredito(int(id), QStringLiteral("devolucao"), QString(), 1);
    QVERIFY(!r.ok);
    QVERIFY2(r.erro.contains(QStringLiteral("falha forcada")), qPrintable(r.erro));

    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM docs WHERE tipo_doc = 4")).toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM doc_linhas WHERE tipo_doc = 4")).toInt(), 0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM doc_pagamentos WHERE valor < 0")).toInt(), 0);
    // The uid is given to the source inside the same transaction, so it must be NULL again.
    QVERIFY(t.valor(QStringLiteral("SELECT uid FROM docs WHERE id = %1").arg(id)).isNull());
    QCOMPARE(t.valor(QStringLiteral("SELECT pendente FROM docs WHERE id = %1").arg(id)).toDouble(), o.pendente);
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = 40")).toDouble(), stockAntes);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM stock_movimentos")).toInt(), movimentosAntes);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'nota_credito'")).toInt(), 0);

    // The number was not used and the chain starts again from nothing.
    QVERIFY(t.exec(QStringLiteral("DROP TRIGGER falha")));
    // The retry must get number 1 and sign with an empty previous signature: a failed attempt
    // leaves neither a gap in the numbering nor a link in the chain.
    const ResultadoNotaCredito ok = t.db().emitirNotaCredito(int(id), QStringLiteral("devolucao"), QString(), 1);
    QVERIFY2(ok.ok, qPrintable(ok.erro));
    QCOMPARE(ok.ref, QStringLiteral("NC %1/1").arg(m_serie));
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec(QStringLiteral("SELECT key_bin, d_doc, h_doc FROM docs WHERE id = %1").arg(ok.nc_id)));
    QVERIFY(q.next());
    QVERIFY(g_chave->verificar(FiscalManager::textoAssinado(QByteArray(), q.value(1).toString(), q.value(1).toString(),
                                                          q.value(2).toString(), QStringLiteral("NC"), m_serie, 1, 12.50),
                             q.value(0).toByteArray()));
    // 8 + 2 = 10: the units come back once, with nothing left over from the failed attempt.
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = 40")).toDouble(), stockAntes + 2);
}

// SQLite does not allow a BEGIN inside a transaction, so the issuing code cannot start its own and
// must refuse instead of writing into one that someone else may roll back.
void TstNotaCredito::semTransacaoSemDocumento()
{
    BdTeste t;
    preparar(t);
    const qint64 id = inserirOrigem(t, Origem{});
    // A transaction already open on the connection: the note cannot have its own.
    QVERIFY(t.exec(QStringLiteral("BEGIN")));
    const ResultadoNotaCredito r = t.db().emitirNotaCredito(int(id), QStringLiteral("desconto"), QString(), 1);
    // This has to succeed, and it can only do so if the outer transaction is still open, that is,
    // if the refused call did not end it.
    QVERIFY(t.exec(QStringLiteral("ROLLBACK")));
    QVERIFY(!r.ok);
    QVERIFY2(r.erro.startsWith(QStringLiteral("Erro ao gravar: ")), qPrintable(r.erro));
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM docs WHERE tipo_doc = 4")).toInt(), 0);
}

// A "devolucao" returns the quantities in the sale's own stock movements. Articles 40 and 41 were
// sold normally, article 42 has a movement but no article row, and a GT movement shares the
// document id. The GT row must be ignored; counted, it would return 5 units of article 41 instead
// of 1.
void TstNotaCredito::stockDevolvido()
{
    BdTeste t;
    preparar(t);
    const int armazem = t.db().armazemPrincipalId();
    QVERIFY(armazem > 0);
    QVERIFY(t.exec(QStringLiteral("INSERT INTO artigos (id, codigo, designacao, stock, baixa_stock) VALUES "
                                  "(40, 'C1', 'Café', 10, 1), (41, 'B2', 'Bolo', 5, 1)")));
    const qint64 id = inserirOrigem(t, Origem{});
    for (const auto &m : {std::pair<int, double>{40, -2}, std::pair<int, double>{41, -1}, std::pair<int, double>{42, -1}}) {
        // Article 42 is gone by the time the note is issued.
        if (m.first == 42) {
            // Inserted directly and not through movimentarStock, because there is no article 42
            // whose stock could be moved.
            QVERIFY(t.exec(QStringLiteral("INSERT INTO stock_movimentos (artigo_id, armazem_id, tipo, qtd, doc_id, doc_type, "
                                          "doc_serie, numero) VALUES (42, %1, 'venda', -1, %2, 'FS', '26A1A', 1)")
                               .arg(armazem)
                               .arg(id)));
            continue;
        }
        QCOMPARE(t.db().movimentarStock(m.first, armazem, m.second, QStringLiteral("venda"), id, QStringLiteral("FS"),
                                        QStringLiteral("26A1A"), 1, 1, QString()),
                 QString());
    }
    // A movement of another document with the same id is not the sale's.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO stock_movimentos (artigo_id, tipo, qtd, doc_id, doc_type, doc_serie, numero) "
                                  "VALUES (41, 'venda', -4, %1, 'GT', 'G1', 1)")
                       .arg(id)));

    // Another reason leaves stock alone.
    Origem outro;
    outro.numero = 2;
    const qint64 id2 = inserirOrigem(t, outro);
    QCOMPARE(t.db().movimentarStock(40, armazem, -1, QStringLiteral("venda"), id2, QStringLiteral("FS"),
                                    QStringLiteral("26A1A"), 2, 1, QString()),
             QString());
    // Issued first, so it takes number 1 and the return below becomes number 2. The unit of
    // article 40 sold here is not given back.
    QVERIFY(t.db().emitirNotaCredito(int(id2), QStringLiteral("erro_preco"), QString(), 1).ok);
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM stock_movimentos WHERE doc_type = 'NC'")).toInt(), 0);

    // Opened just before the call so that it catches the warning about article 42.
    CapturaLog log;
    const ResultadoNotaCredito r = t.db().emitirNotaCredito(int(id), QStringLiteral("devolucao"), QString(), 1);
    QVERIFY2(r.ok, qPrintable(r.erro));
    // Article 40 went 10 - 2 - 1 = 7 through the two sales and gets 2 back. Article 41 went 5 - 1
    // = 4 and gets 1 back.
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = 40")).toDouble(), 7.0 + 2.0);
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = 41")).toDouble(), 4.0 + 1.0);
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec(QStringLiteral("SELECT artigo_id, armazem_id, qtd, tipo, doc_id, doc_serie, numero, num_operador, obs "
                                  "FROM stock_movimentos WHERE doc_type = 'NC' ORDER BY artigo_id")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 40);
    QCOMPARE(q.value(1).toInt(), armazem);
    QCOMPARE(q.value(2).toDouble(), 2.0);
    QCOMPARE(q.value(3).toString(), QStringLiteral("nota_credito"));
    QCOMPARE(q.value(4).toLongLong(), r.nc_id);
    QCOMPARE(q.value(5).toString(), m_serie);
    QCOMPARE(q.value(6).toInt(), 2);
    QCOMPARE(q.value(7).toInt(), 1);
    QCOMPARE(q.value(8).toString(), QStringLiteral("NC %1/2 \u2014 devolução de FS 26A1A/1").arg(m_serie));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 41);
    QCOMPARE(q.value(2).toDouble(), 1.0);
    // No row for article 42: failing to restock a missing article is logged and does not stop the
    // note, unlike the database error forced in falhaTardiaDesfazTudo.
    QVERIFY(!q.next());
    QVERIFY(log.contem(QStringLiteral("NC: erro a repor stock:")));
}

// A sale without stock movements can still be credited as a return. There is nothing to put back,
// so the note is issued and the log names the sale.
void TstNotaCredito::devolucaoSemMovimentos()
{
    BdTeste t;
    preparar(t);
    const qint64 id = inserirOrigem(t, Origem{});
    CapturaLog log;
    const ResultadoNotaCredito r = t.db().emitirNotaCredito(int(id), QStringLiteral("devolucao"), QString(), 1);
    QVERIFY2(r.ok, qPrintable(r.erro));
    QVERIFY(log.contem(QStringLiteral("NC: sem movimentos de stock da venda FS 26A1A/1")));
}

void TstNotaCredito::motivosEmOrdem()
{
    // The order is part of the contract: the check below expects "outro" as the fourth entry of
    // the list given to QML.
    QCOMPARE(motivosNotaCredito(), QStringList({QStringLiteral("devolucao"), QStringLiteral("erro_preco"),
                                                QStringLiteral("desconto"), QStringLiteral("outro")}));
    // preparar is not called, since the list of reasons needs neither a series nor an open till.
    BdTeste t;
    const QVariantList l = t.db().motivosNotaCreditoQml();
    QCOMPARE(l.size(), 4);
    QCOMPARE(l.at(3).toMap().value(QStringLiteral("rotulo")).toString(), I18n::t(QStringLiteral("nc.motivo_outro")));
}

// Provides a main with a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstNotaCredito)
#include "tst_notacredito.moc"
