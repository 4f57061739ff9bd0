/*
 * Checks what DatabaseManager::prepararReimpressao gives back for a stored document: header,
 * buyer, lines, payments, change and copy number, and what it writes to docs on the way. init()
 * opens a new database for each test and data row, so a test sees only rows of its own; the first
 * test gets its document from a real sale through registarVendaReal, the others from documento()
 * and plain SQL. A call with the first-print flag loads the same data but counts nothing. The last
 * test goes through the QML entry, called by name.
 */
#include "FiscalTeste.h"
#include "TestSupport.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Second copies: reloading a stored document, counting the copy, and the first
// print of a credit note.
class TstSegundaVia : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void faturaGuardaClienteEContaCopias();
    void primeiraImpressaoNaoConta();
    void simplificadaSemCliente();
    void notaCredito();
    void pagamentosGuardados_data();
    void pagamentosGuardados();
    void linhaComDescontoEGtGlobal();
    void mesaOperadorEConsultas();
    void troco_data();
    void troco();
    void documentoInexistente();
    void copiaQueNaoSeContaERecusada();
    void invocavel();

private:
    // Lives from init() to cleanup(), so ids, counters and triggers of one test cannot reach the
    // next; the checks that read docs without a WHERE depend on that.
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

ChaveTeste *g_chave = nullptr;

// A stored document written directly; returns its id.
qint64 documento(BdTeste &t, const QString &colunas, const QString &valores)
{
    // The two added lists must be parallel and not empty, because a comma already stands before %1
    // and %2. A test that needs another doc_type or numero changes the row with an UPDATE
    // afterwards. If the insert fails, 0 is handed back.
    VERIFICAR_OU_DEVOLVER(t.exec(QStringLiteral("INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, %1) "
                                                "VALUES (1, 1, '2026-02-03', '10:11:12', 'S1', 'FS', %2)")
                                     .arg(colunas, valores)), 0);
    // Callers pass no id, so the highest one is the row just written, even when, as in
    // notaCredito, an earlier document is already there.
    return t.valor("SELECT MAX(id) FROM docs").toLongLong();
}

const QString kDataHora = QStringLiteral("yyyy-MM-dd HH:mm");

} // namespace

void TstSegundaVia::initTestCase()
{
    g_chave = new ChaveTeste;
    QVERIFY(g_chave->valida());
}

void TstSegundaVia::cleanupTestCase()
{
    delete g_chave;
    g_chave = nullptr;
}

void TstSegundaVia::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    DatabaseManager &db = m_bd->db();
    QVERIFY(db.configSet("modo_demo", "1"));
    // The blanks matter: the first test expects emit_nif to come out as 509999999 without them.
    QVERIFY(db.configSet("loja_nif", " 509999999 "));
    AppFiscal::carregar(&db);
}

void TstSegundaVia::cleanup()
{
    m_bd.reset();
}

void TstSegundaVia::faturaGuardaClienteEContaCopias()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    QVERIFY(t.exec("INSERT INTO clientes (contribuinte, nome) VALUES ('500100200', 'Ana Lda')"));
    // Goes through the real sale so that the copy can be compared field by field with the
    // original's ResultadoVenda. The lines, 12.0 and 2 x 3.0, give the total of 18.0 checked
    // below.
    const ResultadoVenda ft = db.registarVendaReal(
        {}, {itemTeste(0, "A", 12.0), itemTeste(0, "B", 3.0, 2, taxaIva("intermedia"))}, {}, 1, {},
        Adquirente{"500100200", "Ana Lda", "Rua das Flores 1", "1000-001", "Lisboa"}, "FT");
    QVERIFY2(ft.ok, qPrintable(ft.erro));

    QList<ItemComanda> linhas;
    QString nome;
    QString erro;
    // The stamp in motivo_reimp stops at the minute, which may change during the call. Taking the
    // time before and after gives two accepted texts, so a run from 10:59 to 11:00 still passes.
    const QString antes = QDateTime::currentDateTime().toString(kDataHora);
    ResultadoVenda r = db.prepararReimpressao(int(ft.doc_id), linhas, nome, erro);
    const QString depois = QDateTime::currentDateTime().toString(kDataHora);
    QVERIFY(r.ok);
    QVERIFY(erro.isEmpty());
    // The copy names the buyer as the original receipt did.
    QCOMPARE(r.adq_nif, ft.adq_nif);
    QCOMPARE(r.adq_nome, ft.adq_nome);
    QCOMPARE(r.adq_morada, ft.adq_morada);
    QCOMPARE(r.adq_cp, ft.adq_cp);
    QCOMPARE(r.adq_localidade, ft.adq_localidade);
    QCOMPARE(r.adq_nome, QStringLiteral("Ana Lda"));
    QCOMPARE(r.d_venc, ft.d_venc);
    // The customer is no table: a document that links no consultation has none.
    QVERIFY(nome.isEmpty());
    QCOMPARE(r.doc_type, QStringLiteral("FT"));
    QCOMPARE(r.doc_serie, ft.doc_serie);
    QCOMPARE(r.numero, ft.numero);
    QCOMPARE(r.atcud, ft.atcud);
    QCOMPARE(r.key_chrs, ft.key_chrs);
    QCOMPARE(r.total, 18.0);
    QCOMPARE(r.emit_nif, QStringLiteral("509999999"));
    QCOMPARE(r.d_doc, t.valor("SELECT d_doc FROM docs").toString());
    QCOMPARE(r.h_doc, t.valor("SELECT h_doc FROM docs").toString());
    QVERIFY(r.segunda_via);
    // n_via is the count with this copy included: n_reimp goes from 0 to 1 and the copy carries 1.
    QCOMPARE(r.n_via, 1);
    QVERIFY(r.pagamentos.isEmpty()); // on credit: no payment rows, num_form_pag 0
    QCOMPARE(linhas.size(), 2);
    QCOMPARE(linhas.at(1).codigo, QStringLiteral("B"));
    QCOMPARE(linhas.at(1).quantidade, 2.0);
    QCOMPARE(linhas.at(1).iva, taxaIva("intermedia"));
    QCOMPARE(linhas.at(1).artigo_id, 0);
    QCOMPARE(t.valor("SELECT n_reimp FROM docs").toInt(), 1);
    const QString motivo = t.valor("SELECT motivo_reimp FROM docs").toString();
    QVERIFY2(motivo == "2a via #1 " + antes || motivo == "2a via #1 " + depois, qPrintable(motivo));

    // The same output objects are passed again; the call empties them before it loads, so lines do
    // not pile up. The stored reason must now begin with the new number.
    r = db.prepararReimpressao(int(ft.doc_id), linhas, nome, erro);
    QVERIFY(r.ok);
    QCOMPARE(r.n_via, 2);
    QCOMPARE(t.valor("SELECT n_reimp FROM docs").toInt(), 2);
    QVERIFY(t.valor("SELECT motivo_reimp FROM docs").toString().startsWith("2a via #2 "));

    // A cancelled document is loaded and counted like any other.
    QVERIFY(t.exec("UPDATE docs SET anulado = 1"));
    r = db.prepararReimpressao(int(ft.doc_id), linhas, nome, erro);
    QVERIFY(r.ok);
    QCOMPARE(r.n_via, 3);
}

void TstSegundaVia::primeiraImpressaoNaoConta()
{
    BdTeste &t = *m_bd;
    const qint64 id = documento(t, "n_reimp, motivo_reimp, nome_cf", "4, 'antes', 'Rui'");
    // This document has no lines and no table, so only an explicit reset can turn these leftovers
    // into empty outputs.
    QList<ItemComanda> linhas{itemTeste(0, "Z", 1)};
    QString nome = QStringLiteral("velho");
    QString erro;
    // The last argument marks a first print. With n_reimp at 4, a counted copy would carry 5 and
    // overwrite the reason; here n_via is 0 and both columns stay.
    const ResultadoVenda r = t.db().prepararReimpressao(int(id), linhas, nome, erro, true);
    QVERIFY(r.ok);
    QVERIFY(!r.segunda_via);
    QCOMPARE(r.n_via, 0);
    QVERIFY(linhas.isEmpty()); // the lists are emptied first
    QVERIFY(nome.isEmpty());
    QCOMPARE(t.valor("SELECT n_reimp || motivo_reimp FROM docs").toString(), QStringLiteral("4antes"));
}

void TstSegundaVia::simplificadaSemCliente()
{
    BdTeste &t = *m_bd;
    const qint64 id = documento(t, "nome_cf, contribuinte, d_venc, cliente_morada, num_form_pag, tot_valor",
                                "'Consumidor Final', '999999990', '2026-03-05', '', 2, 4.5");
    QList<ItemComanda> linhas;
    QString nome;
    QString erro;
    const ResultadoVenda r = t.db().prepararReimpressao(int(id), linhas, nome, erro);
    QVERIFY(r.ok);
    QVERIFY(r.d_venc.isEmpty()); // only an invoice carries its due date
    // The stored name Consumidor Final is treated as no name at all, while the tax number next to
    // it is still passed on.
    QVERIFY(r.adq_nome.isEmpty());
    QCOMPARE(r.adq_nif, QStringLiteral("999999990"));
    QVERIFY(nome.isEmpty());
}

void TstSegundaVia::notaCredito()
{
    BdTeste &t = *m_bd;
    const qint64 origem = documento(t, "uid, tot_valor", "'uid-origem', 12.4");
    // documento() wrote FS number 1 in series S1. With this change the reference found through
    // doc_origem_uid must read FR S1/7: type, series, number.
    QVERIFY(t.exec("UPDATE docs SET doc_type = 'FR', numero = 7 WHERE id = " + QString::number(origem)));
    // Has both a link to its origin and a note with another reference, so the result shows that
    // the link wins. The negative amounts agree with each other: 2 x 6.5 less 0.6 is 12.4, paid as
    // 10 and 2.4.
    const qint64 nc = documento(t, "uid, tot_valor, nome_cf, contribuinte, cliente_morada, cliente_cp, "
                                   "cliente_localidade, doc_origem_uid, nc_motivo, obs, num_form_pag",
                                "'uid-nc', -12.4, 'Consumidor Final', '123456789', 'Rua 2', '2000-002', 'Porto', "
                                "'uid-origem', 'Devolução', 'Ref: outro', 2");
    QVERIFY(t.exec("UPDATE docs SET doc_type = 'NC', tipo_doc = 4 WHERE id = " + QString::number(nc)));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, "
                                  "preco_unit, iva, valor, desconto) VALUES (%1, 5, 'A', 'Artigo A', -2, 6.5, 23, "
                                  "-12.4, -0.6)")
                       .arg(nc)));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) "
                                  "VALUES (%1, 1, 'MB', -10), (%1, 2, 'CASH', -2.4)")
                       .arg(nc)));
    QList<ItemComanda> linhas;
    QString nome;
    QString erro;
    ResultadoVenda r = t.db().prepararReimpressao(int(nc), linhas, nome, erro);
    QVERIFY(r.ok);
    // Stored amounts come back with the sign turned: -12.4 becomes 12.4, and payments, quantity
    // and discount follow. preco_unit is stored positive and stays 6.5.
    QCOMPARE(r.total, 12.4);
    QCOMPARE(r.ref_origem, QStringLiteral("FR S1/7"));
    QCOMPARE(r.motivo_nc, QStringLiteral("Devolução"));
    QVERIFY(r.adq_nome.isEmpty());
    QVERIFY(nome.isEmpty());
    QCOMPARE(r.adq_morada, QStringLiteral("Rua 2"));
    QCOMPARE(r.adq_cp, QStringLiteral("2000-002"));
    QCOMPARE(r.adq_localidade, QStringLiteral("Porto"));
    // num_form_pag is 2, which without payment rows would give a single cash part; stored rows
    // take precedence.
    QCOMPARE(r.pagamentos.size(), 2);
    QCOMPARE(r.pagamentos.at(0).metodo, QStringLiteral("mb"));
    QCOMPARE(r.pagamentos.at(0).valor, 10.0);
    QCOMPARE(r.pagamentos.at(1).valor, 2.4);
    QCOMPARE(linhas.size(), 1);
    QCOMPARE(linhas.at(0).quantidade, 2.0);
    QCOMPARE(linhas.at(0).desconto_val, 0.6);
    QCOMPARE(linhas.at(0).preco_unit, 6.5);

    // Without the origin link: the reference after "Ref: " in the note.
    QVERIFY(t.exec("UPDATE docs SET doc_origem_uid = NULL, nc_motivo = NULL, obs = 'Ref: FS S1/3' WHERE id = "
                   + QString::number(nc)));
    // With the link gone, the text after "Ref: " is taken as it stands, and motivo_nc stays empty
    // instead of borrowing the note. The first-print flag does not keep the reference from being
    // worked out.
    r = t.db().prepararReimpressao(int(nc), linhas, nome, erro, true);
    QCOMPARE(r.ref_origem, QStringLiteral("FS S1/3"));
    QVERIFY(r.motivo_nc.isEmpty());
}

void TstSegundaVia::pagamentosGuardados_data()
{
    QTest::addColumn<int>("numFormPag");
    QTest::addColumn<QString>("linhas"); // payment rows "cod:valor;..." or empty
    QTest::addColumn<QString>("partes");
    // Without payment rows the header code has to do: 2 gives one cash part for the whole
    // tot_valor of 7.5.
    QTest::newRow("sem linhas, dinheiro") << 2 << "" << "cash 7.5";
    QTest::newRow("sem linhas, código fora da tabela") << 9 << "" << "";
    // Code 5 tells that several methods were used but not how the 7.5 was split, so no parts are
    // made up.
    QTest::newRow("sem linhas, várias formas") << 5 << "" << "";
    // A stored row has an amount that must not vanish, so its unknown code becomes outros, whereas
    // an unknown header code without rows gives nothing.
    QTest::newRow("código desconhecido") << 1 << "7:7.5" << "outros 7.5";
    QTest::newRow("por ordem de id") << 5 << "3:5;4:2.5" << "mbway 5;outros 2.5";
}

void TstSegundaVia::pagamentosGuardados()
{
    QFETCH(int, numFormPag);
    QFETCH(QString, linhas);
    QFETCH(QString, partes);
    BdTeste &t = *m_bd;
    const qint64 id = documento(t, "num_form_pag, tot_valor", QString::number(numFormPag) + ", 7.5");
    for (const QString &l : linhas.split(';', Qt::SkipEmptyParts)) {
        const QStringList c = l.split(':');
        // metodo_label is 'X' in each row, so the expected names can only come from metodo_cod.
        // The first arg() fills %1; the pair then fills the lowest markers left, %2 and %3.
        QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) "
                                      "VALUES (%1, %2, 'X', %3)")
                           .arg(id)
                           .arg(c.at(0), c.at(1))));
    }
    QList<ItemComanda> itens;
    QString nome;
    QString erro;
    const ResultadoVenda r = t.db().prepararReimpressao(int(id), itens, nome, erro);
    QStringList obtidas;
    for (const Parcela &p : r.pagamentos) {
        QCOMPARE(p.recebido, 0.0);
        obtidas << QStringLiteral("%1 %2").arg(p.metodo).arg(p.valor);
    }
    QCOMPARE(obtidas.join(';'), partes);
}

void TstSegundaVia::linhaComDescontoEGtGlobal()
{
    BdTeste &t = *m_bd;
    const qint64 id = documento(t, "gt_global_ref, tot_valor", "'GT 26A1/5', 9");
    // linha_f 10 is inserted before 5, so insertion order and expected order differ. Line B stores
    // its discount both as 10 percent and as the amount 1, for a price of 10 and a value of 9.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, preco_unit, "
                                  "iva, valor, desconto, desconto_pct, iva_isencao, iva_isencao_mencao) VALUES "
                                  "(%1, 10, 'B', 'B', 1, 10, 0, 9, 1, 10, 'M07', 'Isento artigo 9.º do CIVA'), "
                                  "(%1, 5, 'A', 'A', 1, 0, 23, 0, 0, 0, NULL, NULL)")
                       .arg(id)));
    QList<ItemComanda> linhas;
    QString nome;
    QString erro;
    ResultadoVenda r = t.db().prepararReimpressao(int(id), linhas, nome, erro);
    QCOMPARE(r.gt_global, QStringLiteral("GT 26A1/5"));
    QCOMPARE(linhas.size(), 2);
    QCOMPARE(linhas.at(0).codigo, QStringLiteral("A")); // by linha_f
    const ItemComanda &b = linhas.at(1);
    QCOMPARE(b.desconto_pct, 10.0); // printed as the original printed it
    QCOMPARE(b.desconto_val, 1.0);
    // Percentage and amount describe one discount and must not be added up: 10 less 1 is 9, not 8.
    QCOMPARE(b.valorDesconto(), 1.0);
    QCOMPARE(b.totalLiquido(), 9.0);
    QCOMPARE(b.iva_isencao, QStringLiteral("M07"));
    QCOMPARE(b.iva_isencao_mencao, QStringLiteral("Isento artigo 9.º do CIVA"));

    // The AT code is appended after a middle dot. In the first call the column was not filled, and
    // the reference stood alone.
    QVERIFY(t.exec("UPDATE docs SET gt_global_atcod = 'AT99'"));
    r = t.db().prepararReimpressao(int(id), linhas, nome, erro);
    QCOMPARE(r.gt_global, QStringLiteral("GT 26A1/5 \u00B7 C\u00F3d. AT AT99"));
}

void TstSegundaVia::mesaOperadorEConsultas()
{
    BdTeste &t = *m_bd;
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (31, 'Rui', '')"));
    // The note lists two references and the links below give four, so the length of refs_cm tells
    // which source was used.
    const qint64 id = documento(t, "num_operador, obs", "31, 'Orig: CM C1/4, CM C1/2'");
    // Linked in the sale's order; the later consultation names the table it was
    // moved to; a counter consultation (no table) names none.
    QVERIFY(t.exec("INSERT INTO consultas (id, tipo_doc, doc_type, doc_serie, numero, mesa_id, mesa_nome) VALUES "
                   "(8, 10, 'CM', 'C1', 4, 2, 'Salão 2'), (9, 10, 'CM', 'C1', 2, 3, 'Esplanada 1'), "
                   "(10, 10, 'CM', 'C1', 5, 4, ''), (11, 10, 'CM', 'C1', 6, NULL, 'Balcão')"));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_consultas (doc_id, consulta_id, cm_doc_type, cm_serie, cm_numero) "
                                  "VALUES (%1, 8, 'CM', 'C1', 4), (%1, 9, 'CM', 'C1', 2), (%1, 10, 'CM', 'C1', 5), "
                                  "(%1, 11, 'CM', 'C1', 6)")
                       .arg(id)));
    QList<ItemComanda> linhas;
    QString mesa, operador, erro;
    ResultadoVenda r = t.db().prepararReimpressao(int(id), linhas, mesa, erro, false, &operador);
    QVERIFY(r.ok);
    // Follows the order of the links, not of the numbers: 4 comes before 2.
    QCOMPARE(r.refs_cm, (QStringList{"CM C1/4", "CM C1/2", "CM C1/5", "CM C1/6"}));
    // Going back from the last link, consultation 11 has a name but no mesa_id and 10 a mesa_id
    // but an empty name, so 9 is the latest that names a table and wins over 8.
    QCOMPARE(mesa, QStringLiteral("Esplanada 1"));
    QCOMPARE(operador, QStringLiteral("Rui"));

    // Without links, the references the document's note keeps; no table; an operator who is gone is left out.
    QVERIFY(t.exec("DELETE FROM doc_consultas"));
    QVERIFY(t.exec("DELETE FROM utilizadores WHERE id = 31"));
    operador = QStringLiteral("velho");
    r = t.db().prepararReimpressao(int(id), linhas, mesa, erro, true, &operador);
    QCOMPARE(r.refs_cm, (QStringList{"CM C1/4", "CM C1/2"}));
    QVERIFY(mesa.isEmpty());
    QVERIFY(operador.isEmpty());
}

void TstSegundaVia::troco_data()
{
    QTest::addColumn<QString>("colunas");
    QTest::addColumn<QString>("valores");
    QTest::addColumn<QString>("pagamentos"); // "cod:valor;..."
    QTest::addColumn<bool>("semTroco");
    QTest::addColumn<double>("troco");
    QTest::newRow("dinheiro a mais") << "recebido, tot_valor" << "50, 15.3" << "2:15.3" << false << 34.7;
    // recebido covers all the parts, not only the cash: 25 less 5 less 10.3 leaves 9.7.
    QTest::newRow("partes, troco do dinheiro") << "recebido, tot_valor" << "25, 15.3" << "1:5;2:10.3" << false << 9.7;
    QTest::newRow("pago certo") << "recebido, tot_valor" << "15.3, 15.3" << "1:15.3" << false << 0.0;
    // Unknown is not the same as no change, so NULL sets sem_troco. The 0 in the next row does
    // too, since it is less than the 15.3 paid and cannot be the amount tendered.
    QTest::newRow("recebido por guardar") << "recebido, tot_valor" << "NULL, 15.3" << "2:15.3" << true << 0.0;
    QTest::newRow("recebido abaixo do pago") << "recebido, tot_valor" << "0, 15.3" << "2:15.3" << true << 0.0;
    // There are no parts to subtract here; 15.3 less nothing would show a change of 15.3, so
    // sem_troco is set instead.
    QTest::newRow("sem forma de pagamento") << "recebido, tot_valor, num_form_pag" << "15.3, 15.3, 9" << "" << true
                                            << 0.0;
    // Also without parts, but on credit nothing was paid, so the change is a plain 0 and not an
    // unknown one.
    QTest::newRow("fatura a credito") << "doc_type, d_venc, recebido" << "'FT', '2026-03-05', 0" << "" << false << 0.0;
    QTest::newRow("nota de credito") << "doc_type, recebido, tot_valor" << "'NC', 0, -15.3" << "2:-15.3" << false
                                     << 0.0;
}

// The change of a copy is the stored cash tendered less the parts applied, or
// no change line at all where the tendered cash was not kept.
void TstSegundaVia::troco()
{
    QFETCH(QString, colunas);
    QFETCH(QString, valores);
    QFETCH(QString, pagamentos);
    QFETCH(bool, semTroco);
    QFETCH(double, troco);
    BdTeste &t = *m_bd;
    const qint64 id = documento(t, "uid", "'u1'");
    // The row-value form takes a column list and a matching SELECT, so both texts of the data row
    // fit in unchanged, for one column or several, and may replace what documento() set, such as
    // doc_type.
    QVERIFY(t.exec(QStringLiteral("UPDATE docs SET (%1) = (SELECT %2) WHERE id = %3").arg(colunas, valores).arg(id)));
    for (const QString &p : pagamentos.split(';', Qt::SkipEmptyParts))
        QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) "
                                      "VALUES (%1, %2, 'X', %3)")
                           .arg(id)
                           .arg(p.section(':', 0, 0), p.section(':', 1))));
    QList<ItemComanda> linhas;
    QString nome, erro;
    const ResultadoVenda r = t.db().prepararReimpressao(int(id), linhas, nome, erro);
    QVERIFY(r.ok);
    QCOMPARE(r.sem_troco, semTroco);
    // QCOMPARE on doubles is relative: it absorbs the rounding of 50 - 15.3 but leaves no slack at
    // zero, so the rows that expect 0.0 need an exact 0.
    QCOMPARE(r.troco, troco);
}

void TstSegundaVia::documentoInexistente()
{
    BdTeste &t = *m_bd;
    QList<ItemComanda> linhas{itemTeste(0, "Z", 1)};
    QString nome = QStringLiteral("x");
    QString erro;
    // Id 0 gets an error text of its own, apart from an id that merely has no row. The outputs are
    // emptied although the call fails.
    ResultadoVenda r = t.db().prepararReimpressao(0, linhas, nome, erro);
    QVERIFY(!r.ok);
    QCOMPARE(erro, QStringLiteral("Documento inválido."));
    QVERIFY(linhas.isEmpty() && nome.isEmpty());
    r = t.db().prepararReimpressao(4242, linhas, nome, erro);
    QVERIFY(!r.ok);
    QCOMPARE(erro, QStringLiteral("Documento não encontrado."));
    QCOMPARE(r.doc_id, 0);
}

void TstSegundaVia::copiaQueNaoSeContaERecusada()
{
    BdTeste &t = *m_bd;
    const qint64 id = documento(t, "nome_cf", "'Rui'");
    // Makes the counter update fail while docs can still be read, so only the counting step
    // breaks.
    QVERIFY(t.exec("CREATE TRIGGER falha BEFORE UPDATE ON docs BEGIN SELECT RAISE(ABORT, 'docs fechados'); END"));
    QList<ItemComanda> linhas;
    QString nome;
    QString erro;
    ResultadoVenda r = t.db().prepararReimpressao(int(id), linhas, nome, erro);
    // A copy that is not counted would carry a number that the next copy repeats.
    QVERIFY(!r.ok);
    QVERIFY2(erro.contains("docs fechados"), qPrintable(erro));
    QCOMPARE(t.valor("SELECT n_reimp FROM docs").toInt(), 0);
    // The first print of a document writes nothing, so it still works.
    r = t.db().prepararReimpressao(int(id), linhas, nome, erro, true);
    QVERIFY(r.ok);
}

void TstSegundaVia::invocavel()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    const qint64 id = documento(t, "nome_cf, num_form_pag, tot_valor", "'Rui', 3, 2.5");
    QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, preco_unit, "
                                  "iva, valor) VALUES (%1, 5, 'A', 'Artigo A', 1, 2.5, 23, 2.5)")
                       .arg(id)));
    QVariantMap m;
    // invokeMethod looks the method up by name and argument types and returns false if none
    // matches. With the id alone, the first-print flag takes its default and the copy is counted.
    QVERIFY(QMetaObject::invokeMethod(&db, "prepararReimpressaoQml", Q_RETURN_ARG(QVariantMap, m),
                                      Q_ARG(int, int(id))));
    QVERIFY(m.value("ok").toBool());
    QCOMPARE(m.value("erro").toString(), QString());
    QCOMPARE(m.value("mesaNome").toString(), QString());
    QCOMPARE(m.value("operadorNome").toString(), QString());
    const QVariantMap venda = m.value("venda").toMap();
    // Callers read the map by key, so the list is checked whole: a field added, renamed or dropped
    // fails here. Payments are not part of venda but a list beside it.
    QStringList chaves = venda.keys();
    chaves.sort();
    QCOMPARE(chaves, QStringList({"adq_cp", "adq_localidade", "adq_morada", "adq_nif", "adq_nome", "atcud",
                                  "d_doc", "doc_id", "doc_serie", "doc_type", "emit_nif", "gt_global", "h_doc",
                                  "key_chrs", "motivo_nc", "n_via", "nr_cert", "numero", "ref_origem", "refs_cm",
                                  "segunda_via", "sem_troco", "total", "troco"}));
    QCOMPARE(venda.value("n_via").toInt(), 1);
    QVERIFY(venda.value("segunda_via").toBool());
    const QVariantList itens = m.value("itens").toList();
    QCOMPARE(itens.size(), 1);
    QStringList chavesLinha = itens.first().toMap().keys();
    chavesLinha.sort();
    QCOMPARE(chavesLinha, QStringList({"codigo", "desconto_pct", "desconto_val", "designacao", "iva", "iva_isencao",
                                       "iva_isencao_mencao", "preco_unit", "quantidade"}));
    // No payment rows were stored, so this part is derived from num_form_pag 3 and tot_valor 2.5.
    QCOMPARE(m.value("pagamentos").toList(),
             QVariantList({QVariantMap{{"metodo", "mbway"}, {"valor", 2.5}}}));

    // First print by name: not counted.
    QVERIFY(QMetaObject::invokeMethod(&db, "prepararReimpressaoQml", Q_RETURN_ARG(QVariantMap, m),
                                      Q_ARG(int, int(id)), Q_ARG(bool, true)));
    QCOMPARE(m.value("venda").toMap().value("n_via").toInt(), 0);
    QCOMPARE(t.valor("SELECT n_reimp FROM docs").toInt(), 1);

    // A failed call returns just these two keys, so a caller must test ok before reading venda or
    // itens.
    QVERIFY(QMetaObject::invokeMethod(&db, "prepararReimpressaoQml", Q_RETURN_ARG(QVariantMap, m), Q_ARG(int, 999)));
    QCOMPARE(m.keys(), QStringList({"erro", "ok"}));
    QCOMPARE(m.value("erro").toString(), QStringLiteral("Documento não encontrado."));
}

QTEST_GUILESS_MAIN(TstSegundaVia)
#include "tst_segundavia.moc"
