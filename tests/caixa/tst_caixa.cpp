/*
 * Checks the cash drawer calls of DatabaseManager by running them on a test database and reading
 * the tables back with plain SQL. One database, made in initTestCase(), serves the whole run, and
 * init() empties the drawer and sales tables so that each test starts with no session. The helpers
 * insert documents, payments, receipts and sessions directly, with fixed dates and times, so the
 * expected cash can be worked out by hand. The tests then compare three things: what a call
 * returns, what it leaves in its output arguments, and what is stored.
 */
#include "TestSupport.h"

#include "caixa/EstadoCaixa.h"
#include "db/DatabaseManager.h"
#include "db/TransacaoBd.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"

#include <QDate>
#include <QtTest>

#include <functional>

// Cash sessions: opening, withdrawals, closing and the expected cash.
class TstCaixa : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: initTestCase() runs once, init() before each test
    // function and again before each data row, and a slot ending in _data fills the table for the
    // slot of the same name without the ending.
    void initTestCase();
    void init();
    void aberturaArredondaFundo_data();
    void aberturaArredondaFundo();
    void segundaAberturaRecusada();
    void saldoEsperado_data();
    void saldoEsperado();
    void saldoEsperadoDoPostoDaGaveta();
    void leituraFalhadaContaComoFechada();
    void movimentoLimites();
    void movimentoLinhaGravada();
    void movimentoContadores();
    void fecho_data();
    void fecho();
    void fechoSemCaixaAberta();
    void restauroRecusaEscritas_data();
    void restauroRecusaEscritas();

private:
    std::unique_ptr<BdTeste> m_bd;
    // Must stay equal to the 50 that sessao() writes as the opening operator.
    int m_ana = 50;
};

namespace {

// Shared by documents and receipts and not reset by init(), so no two rows made by the helpers in
// one run carry the same number. The first one handed out is 1.
int g_numero = 0;

// One document of station posto; returns its id.
qint64 documento(BdTeste &t, int posto, const QString &d, const QString &h, double total, int formaPag,
                 int anulado = 0)
{
    // The total goes into the SQL through QString::arg, which writes a double with six significant
    // digits: 12.4 stays 12.4, but an amount needing more digits would be stored rounded.
    const int n = ++g_numero;
    VERIFICAR_OU_DEVOLVER(
        t.exec(QStringLiteral("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, num_form_pag, tot_valor, "
                              "anulado, doc_serie, doc_type) VALUES (1, %1, %2, '%3', '%4', %5, %6, %7, 'S', 'FS')")
                   .arg(posto)
                   .arg(n)
                   .arg(d, h)
                   .arg(formaPag)
                   .arg(total)
                   .arg(anulado)),
        -1);
    // The row just inserted has the highest id, so this is the id that pagamento() needs to tie
    // its payments to the document.
    return t.valor(QStringLiteral("SELECT MAX(id) FROM docs")).toLongLong();
}

// Method 2 is the one labelled as cash; another code is stored as a card payment. A failed QVERIFY
// here returns from this helper alone: the test is marked as failed but its body goes on.
void pagamento(BdTeste &t, qint64 doc, int metodo, double valor)
{
    QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) "
                                  "VALUES (%1, %2, '%3', %4)")
                       .arg(doc)
                       .arg(metodo)
                       .arg(metodo == 2 ? QStringLiteral("CASH") : QStringLiteral("MB"))
                       .arg(valor)));
}

// Unlike documento(), this takes the cancelled flag without a default, so a caller has to state
// it. Payment form 2 is cash here too.
void recibo(BdTeste &t, int posto, const QString &d, const QString &h, double valor, int formaPag, int anulado)
{
    QVERIFY(t.exec(QStringLiteral("INSERT INTO recibos (doc_serie, posto, numero, d_doc, h_doc, valor, num_form_pag, "
                                  "anulado) VALUES ('R', %1, %2, '%3', '%4', %5, %6, %7)")
                       .arg(posto)
                       .arg(++g_numero)
                       .arg(d, h)
                       .arg(valor)
                       .arg(formaPag)
                       .arg(anulado)));
}

// An open session of posto, opened at a fixed time with the given float.
int sessao(BdTeste &t, int posto, const QString &abertura, double fundo)
{
    // Writing the row directly skips the checks of caixaAbrir(), which refuses a station the shop
    // does not know, and lets the opening time be fixed instead of being the moment of the run.
    VERIFICAR_OU_DEVOLVER(t.exec(QStringLiteral("INSERT INTO caixa_sessao (posto, estado, data_abertura, "
                                                "operador_abertura, saldo_inicial) VALUES (%1, 'aberta', '%2', 50, %3)")
                                     .arg(posto)
                                     .arg(abertura)
                                     .arg(fundo)),
                          -1);
    return t.valor(QStringLiteral("SELECT MAX(id) FROM caixa_sessao")).toInt();
}

// A drawer write as the screens make it: its refusal, empty when done.
using EscritaCaixa = std::function<QString(DatabaseManager &, int operador)>;

// The rows of saldoEsperado() are placed around this instant, such as 09:59:59 just before it and
// 10:00:00 exactly on it. Moving it means moving those times too, and its date part has to match
// kDia.
const QString kAbertura = QStringLiteral("2026-03-10 10:00:00");
const QString kDia = QStringLiteral("2026-03-10");

} // namespace

// Lets the function type be a column of a test data table. The macro specialises a Qt template, so
// it has to stand outside any namespace, after the alias is defined.
Q_DECLARE_METATYPE(EscritaCaixa)

void TstCaixa::initTestCase()
{
    // The two users are given explicit ids because the tests compare operator ids and names.
    // init() does not delete them, so one insertion lasts the whole run.
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO utilizadores (id, nome, pin_code) VALUES (%1, 'Ana', '1357')")
                           .arg(m_ana)));
    // Who closes in fecho().
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (51, 'Rui', '')"));
    AppFiscal::carregar(&m_bd->db());
}

void TstCaixa::init()
{
    // The table of users is left out on purpose of this list, as the operators are needed by later
    // tests. A test that changes something outside these tables has to put it back itself.
    for (const char *tabela : {"docs", "doc_pagamentos", "recibos", "caixa", "caixa_sessao", "postos_config"})
        QVERIFY(m_bd->exec(QStringLiteral("DELETE FROM ") + QLatin1String(tabela)));
}

void TstCaixa::aberturaArredondaFundo_data()
{
    QTest::addColumn<double>("fundo");
    QTest::addColumn<double>("guardado");
    // The float is stored in whole cents. 0.125 has an exact binary form, so it is a true half
    // cent and shows that halves go up, to 0.13, while 20.004 drops to 20.00. Minus zero has to be
    // accepted as an empty drawer and not refused as a negative amount.
    QTest::newRow("menos zero") << -0.0 << 0.0;
    QTest::newRow("meio centimo") << 0.125 << 0.13;
    QTest::newRow("abaixo de meio") << 20.004 << 20.0;
    QTest::newRow("redondo") << 150.0 << 150.0;
}

void TstCaixa::aberturaArredondaFundo()
{
    QFETCH(double, fundo);
    QFETCH(double, guardado);
    DatabaseManager &db = m_bd->db();
    // Filled beforehand to show that a successful opening leaves the error text untouched; callers
    // therefore have to go by the returned value and not by the text.
    QString erro = QStringLiteral("intacto");
    QVERIFY(db.caixaAbrir(m_ana, fundo, erro, 1));
    QCOMPARE(erro, QStringLiteral("intacto"));

    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM caixa_sessao WHERE estado = 'aberta' AND posto = 1").toInt(), 1);
    QCOMPARE(m_bd->valor("SELECT saldo_inicial FROM caixa_sessao").toDouble(), guardado);
    QCOMPARE(m_bd->valor("SELECT operador_abertura FROM caixa_sessao").toInt(), m_ana);
    QCOMPARE(m_bd->valor("SELECT length(uid) FROM caixa_sessao").toInt(), 36);

    const EstadoCaixa e = db.caixaEstado(1);
    QVERIFY(e.aberta);
    QCOMPARE(e.sessao_id, db.caixaSessaoAtual(1));
    QCOMPARE(e.operador, QStringLiteral("Ana"));
    QCOMPARE(e.saldo_inicial, guardado);
    QCOMPARE(e.saldo, guardado); // nothing sold yet
    QVERIFY(QDateTime::fromString(e.data_abertura, "yyyy-MM-dd HH:mm:ss").isValid());
    // A result of 0 means that the station has no open session, as opposed to the -1 of a failed
    // read.
    QCOMPARE(db.caixaSessaoAtual(2), 0);
    QVERIFY(!db.caixaEstado(2).aberta);
}

void TstCaixa::segundaAberturaRecusada()
{
    DatabaseManager &db = m_bd->db();
    QString erro;
    QVERIFY(db.caixaAbrir(m_ana, 10, erro, 1));
    QVERIFY(!db.caixaAbrir(m_ana, 20, erro, 1));
    QCOMPARE(erro, I18n::t("erro.caixa_ja_aberta"));
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM caixa_sessao WHERE estado = 'aberta'").toInt(), 1);
    // The QML variant reports the same refusal as a map with "ok" and "erro" instead of a returned
    // value and an output argument.
    const QVariantMap m = db.caixaAbrirQml(m_ana, 5, 1);
    QCOMPARE(m.value("ok").toBool(), false);
    QCOMPARE(m.value("erro").toString(), I18n::t("erro.caixa_ja_aberta"));
    // Another station the shop knows keeps its own session.
    QVERIFY(!db.caixaAbrir(m_ana, 20, erro, 2));
    QCOMPARE(erro, I18n::t("erro.posto_desconhecido", {{"posto", 2}}));
    QVERIFY(db.postoConfigGravar(2, {{"modo_venda", "retalho"}}, true));
    QVERIFY2(db.caixaAbrir(m_ana, 20, erro, 2), qPrintable(erro));
    QCOMPARE(db.caixaEstadoQml(2).value("saldo").toDouble(), 20.0);
}

// Each row: what is stored besides a session of station 1 opened at 10:00:00
// with a float of 50, and the expected cash.
void TstCaixa::saldoEsperado_data()
{
    // The number picks the branch of the switch in saldoEsperado(), so a new row needs a branch of
    // its own. Row 0 has none and falls to the default, leaving just the float.
    QTest::addColumn<int>("caso");
    QTest::addColumn<double>("esperado");
    QTest::newRow("sessao vazia") << 0 << 50.0;
    QTest::newRow("cartao 20 + dinheiro 5") << 1 << 55.0;
    QTest::newRow("sem pagamentos, forma dinheiro") << 2 << 62.4;
    QTest::newRow("sem pagamentos, forma cartao") << 3 << 50.0;
    // Rows 2 to 4 fix which source counts. A document with payment rows is judged by those rows,
    // so a card payment of 9 adds nothing even when the document's own form is cash. The form and
    // total of the document are used when it has no payment rows, giving 50 + 12.4 = 62.4.
    QTest::newRow("pagamentos sem dinheiro ignoram a forma") << 4 << 50.0;
    QTest::newRow("anulado") << 5 << 50.0;
    QTest::newRow("um segundo antes da abertura") << 6 << 50.0;
    QTest::newRow("na hora da abertura") << 7 << 58.0;
    // This row and the next show that date and time are compared together. 23:00 of the day before
    // is a later hour but an earlier instant, so it stays out; 08:00 four days later is an earlier
    // hour but still counts, giving 53.
    QTest::newRow("dia anterior, hora posterior") << 8 << 50.0;
    QTest::newRow("dias depois") << 9 << 53.0;
    QTest::newRow("outro posto") << 10 << 50.0;
    QTest::newRow("recibo em dinheiro") << 11 << 80.0;
    QTest::newRow("recibo anulado ou por cartao") << 12 << 50.0;
    QTest::newRow("sangria") << 13 << 37.5;
    QTest::newRow("movimentos A e F de fora") << 14 << 50.0;
    // 50 of float, 5 from the cash part of the mixed document, 5 from the document without
    // payments, 20 from the receipt, less 12.50 withdrawn: 67.50. The 20 paid by card stays out.
    QTest::newRow("tudo junto") << 15 << 67.5;
}

void TstCaixa::saldoEsperado()
{
    QFETCH(int, caso);
    QFETCH(double, esperado);
    BdTeste &t = *m_bd;
    const int s = sessao(t, 1, kAbertura, 50);
    // The amount is stored with the sign it is given, so a withdrawal has to be passed as
    // negative. The session id fills both xid and sessao_id, as %1 appears twice in the text.
    auto sangria = [&](double v, const QString &tm) {
        QVERIFY(t.exec(QStringLiteral("INSERT INTO caixa (xid, lid, posto, d, mp, tm, sessao_id, valor) "
                                      "VALUES (%1, 1, 1, '%2', 1, '%3', %1, %4)")
                           .arg(s)
                           .arg(kDia, tm)
                           .arg(v)));
    };
    switch (caso) {
    case 1: {
        const qint64 d = documento(t, 1, kDia, "11:00:00", 25, 1);
        pagamento(t, d, 1, 20);
        pagamento(t, d, 2, 5);
        break;
    }
    case 2: documento(t, 1, kDia, "11:00:00", 12.4, 2); break;
    case 3: documento(t, 1, kDia, "11:00:00", 12.4, 1); break;
    case 4: pagamento(t, documento(t, 1, kDia, "11:00:00", 9, 2), 1, 9); break;
    // The cash payment row itself looks valid; it has to be left out because the document it
    // belongs to is cancelled.
    case 5: pagamento(t, documento(t, 1, kDia, "11:00:00", 9, 2, 1), 2, 9); break;
    case 6: pagamento(t, documento(t, 1, kDia, "09:59:59", 9, 2), 2, 9); break;
    case 7: pagamento(t, documento(t, 1, kDia, "10:00:00", 8, 2), 2, 8); break;
    case 8: pagamento(t, documento(t, 1, "2026-03-09", "23:00:00", 8, 2), 2, 8); break;
    case 9: pagamento(t, documento(t, 1, "2026-03-14", "08:00:00", 3, 2), 2, 3); break;
    case 10: pagamento(t, documento(t, 2, kDia, "11:00:00", 8, 2), 2, 8); break;
    case 11: recibo(t, 1, kDia, "12:00:00", 30, 2, 0); break;
    // Four receipts, each failing one condition: cancelled, paid by card, made before the opening,
    // and made at another station. If one of them slipped in, the result would be 80 instead of
    // 50.
    case 12:
        recibo(t, 1, kDia, "12:00:00", 30, 2, 1);
        recibo(t, 1, kDia, "12:00:00", 30, 1, 0);
        recibo(t, 1, kDia, "09:00:00", 30, 2, 0);
        recibo(t, 2, kDia, "12:00:00", 30, 2, 0);
        break;
    case 13: sangria(-12.5, "S"); break;
    // Types A and F carry amounts that do not cancel out, so counting both would give 52 and
    // counting either alone 43 or 59, none of them the expected 50.
    case 14:
        sangria(-7, "A");
        sangria(9, "F");
        break;
    case 15: {
        const qint64 d = documento(t, 1, kDia, "11:00:00", 25, 1);
        pagamento(t, d, 1, 20);
        pagamento(t, d, 2, 5);
        documento(t, 1, kDia, "11:30:00", 5, 2);
        recibo(t, 1, kDia, "12:00:00", 20, 2, 0);
        sangria(-12.5, "S");
        break;
    }
    default: break;
    }
    const EstadoCaixa e = m_bd->db().caixaEstado(1);
    QVERIFY(e.aberta);
    QCOMPARE(e.sessao_id, s);
    QCOMPARE(e.data_abertura, kAbertura);
    // Half a cent of tolerance absorbs the binary rounding of sums such as 50 + 12.4. The direct
    // calculation that follows must agree with the state, whose balance it is compared with.
    QVERIFY2(qAbs(e.saldo - esperado) < 0.005, qPrintable(QString::number(e.saldo)));
    QCOMPARE(m_bd->db().caixaSaldoEsperado(s, 1, kAbertura, 50), e.saldo);
}

// The drawer of a station counts that station's sales, whatever its number.
void TstCaixa::saldoEsperadoDoPostoDaGaveta()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    // Makes this installation station 3, which decides whose documents the drawers of stations 3
    // and 1 take in.
    QVERIFY(db.configSet("sync_posto", "3"));
    const int posto = db.postoAtual();
    QCOMPARE(posto, 3);
    sessao(t, posto, kAbertura, 10);
    sessao(t, 1, kAbertura, 10);
    pagamento(t, documento(t, posto, kDia, "11:00:00", 7, 2), 2, 7);
    documento(t, posto, kDia, "11:05:00", 2.5, 2);
    recibo(t, posto, kDia, "11:10:00", 4, 2, 0);
    pagamento(t, documento(t, 1, kDia, "11:00:00", 100, 2), 2, 100);
    // 10 of float + 7 paid in cash + 2.50 from the document without payments + 4 from the receipt
    // = 23.50. The 100 stored under station 1 must show up in neither drawer.
    QCOMPARE(db.caixaEstado(posto).saldo, 23.5);
    // The shop's drawer (station 1) takes in the documents this serving
    // station stores under its own number, not those stored under 1.
    QCOMPARE(db.caixaEstado(1).saldo, 23.5);
    QCOMPARE(db.caixaSaldoEsperado(db.caixaEstado(1).sessao_id, 1, kAbertura, 10), 23.5);
    // Put back because the tests that follow share this database and work with station 1.
    QVERIFY(db.configSet("sync_posto", "1"));
}

void TstCaixa::leituraFalhadaContaComoFechada()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    QString erro;
    QVERIFY(db.caixaAbrir(m_ana, 50, erro, 1));
    // Renaming the table makes each read of it fail while the open session survives under the
    // other name. The state then has to look closed, with the reason in ultimoErro(), and no write
    // may go ahead on it.
    QVERIFY(t.exec("ALTER TABLE caixa_sessao RENAME TO caixa_sessao_x"));

    const EstadoCaixa e = db.caixaEstado(1);
    QVERIFY(!e.aberta);
    QCOMPARE(e.sessao_id, 0);
    QCOMPARE(e.saldo, 0.0);
    QVERIFY(e.data_abertura.isEmpty());
    QVERIFY(!db.ultimoErro().isEmpty());
    QVERIFY(!db.caixaAbertaQml(1));
    QCOMPARE(db.caixaSessaoAtual(1), -1); // never a session id

    QVERIFY(!db.caixaMovimento(m_ana, "Sangria", 5, "", erro, 1));
    QCOMPARE(erro, I18n::t("erro.caixa_nao_aberta"));
    double esperado = -1, diferenca = -1;
    QVERIFY(!db.caixaFechar(m_ana, 0, false, esperado, diferenca, erro, 1));
    QCOMPARE(erro, I18n::t("erro.caixa_nao_aberta"));
    // Still the starting value: a refused closing does not write to its output arguments.
    QCOMPARE(esperado, -1.0);
    // Whether a session is open cannot be known: no second one is made.
    erro.clear();
    QVERIFY(!db.caixaAbrir(m_ana, 50, erro, 1));
    QVERIFY(!erro.isEmpty());

    // The name has to return before the next test, since init() deletes from caixa_sessao. The
    // single row found afterwards proves that the refused opening added none.
    QVERIFY(t.exec("ALTER TABLE caixa_sessao_x RENAME TO caixa_sessao"));
    QCOMPARE(t.valor("SELECT COUNT(*) FROM caixa_sessao").toInt(), 1);
    QVERIFY(db.caixaEstado(1).aberta);
}

void TstCaixa::movimentoLimites()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    sessao(t, 1, kAbertura, 30);
    QString erro;
    // An amount under half a cent gets the general message about the value, while a negative one
    // gets the message that names the field and its maximum.
    QVERIFY(!db.caixaMovimento(m_ana, "Sangria", 0.004, "", erro, 1));
    QCOMPARE(erro, I18n::t("caixa.valor_msg"));
    QVERIFY(!db.caixaMovimento(m_ana, "Sangria", -3, "", erro, 1));
    QCOMPARE(erro, I18n::t("erro.numero_positivo", {{"campo", I18n::t("campo.valor_caixa")}, {"max", "1000000"}}));

    QVERIFY(!db.caixaMovimento(m_ana, "Sangria", 30.01, "", erro, 1));
    QCOMPARE(erro, I18n::t("erro.valor_superior_saldo", {{"valor", "€30,00"}}));
    QCOMPARE(t.valor("SELECT COUNT(*) FROM caixa").toInt(), 0);

    // The limit is inclusive: exactly the 30 in the drawer may leave, while 30.01 may not. With
    // the drawer at zero even one cent is refused, and the message quotes the balance left.
    QVERIFY(db.caixaMovimento(m_ana, "Sangria", 30, "", erro, 1));
    QCOMPARE(db.caixaEstado(1).saldo, 0.0);
    const QVariantMap m = db.caixaMovimentoQml(m_ana, "Sangria", 0.01, "", 1);
    QVERIFY(!m.value("ok").toBool());
    QCOMPARE(m.value("erro").toString(),
             I18n::t("erro.valor_superior_saldo", {{"valor", "€0,00"}}));
}

void TstCaixa::movimentoLinhaGravada()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    const int s = sessao(t, 1, kAbertura, 100);
    QString erro;
    QVERIFY(db.caixaMovimento(m_ana, "Sangria", 12.5, "  ida ao banco  ", erro, 1));
    QCOMPARE(db.caixaEstado(1).saldo, 87.5);
    QSqlQuery q(db.ligacao());
    QVERIFY(q.exec("SELECT xid, posto, d, mp, h, tm, tipo, doc_mov, tipo_doc, numero, operador, sessao_id, "
                   "descricao, valor, des_info, length(uid) FROM caixa"));
    QVERIFY(q.next());
    // The session id is expected in two columns, xid here and sessao_id further down.
    QCOMPARE(q.value(0).toInt(), s);
    QCOMPARE(q.value(1).toInt(), 1);
    QCOMPARE(q.value(2).toString(), QDate::currentDate().toString("yyyy-MM-dd"));
    QCOMPARE(q.value(3).toInt(), 1);
    QCOMPARE(q.value(4).toString().size(), 8);
    QCOMPARE(q.value(5).toString(), QStringLiteral("S"));
    QCOMPARE(q.value(6).toString(), QStringLiteral("Sangria"));
    QCOMPARE(q.value(7).toString(), QStringLiteral("M"));
    QCOMPARE(q.value(8).toInt(), 0);
    QCOMPARE(q.value(9).toInt(), 0);
    QCOMPARE(q.value(10).toInt(), m_ana);
    QCOMPARE(q.value(11).toInt(), s);
    QCOMPARE(q.value(12).toString(), QStringLiteral("ida ao banco"));
    // The caller gives a positive 12.50 and the withdrawal is stored as negative, which is what
    // lets the balance drop from 100 to 87.50.
    QCOMPARE(q.value(13).toDouble(), -12.5);
    QCOMPARE(q.value(14).toString(), QString());
    QCOMPARE(q.value(15).toInt(), 36);

    // A description of blanks alone is replaced by the type of the movement, and one that is too
    // long is cut to 255 characters instead of being refused. The final balance is 100 - 12.50 - 1
    // - 1 = 85.50.
    QVERIFY(db.caixaMovimento(m_ana, "Saída", 1, "   ", erro, 1));
    QCOMPARE(t.valor("SELECT descricao FROM caixa ORDER BY id DESC").toString(), QStringLiteral("Saída"));
    QVERIFY(db.caixaMovimento(m_ana, "Saída", 1, QString(300, 'x'), erro, 1));
    QCOMPARE(t.valor("SELECT descricao FROM caixa ORDER BY id DESC").toString(), QString(255, 'x'));
    QCOMPARE(db.caixaEstado(1).saldo, 85.5);
}

void TstCaixa::movimentoContadores()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    sessao(t, 1, kAbertura, 100);
    sessao(t, 2, kAbertura, 100);
    QVERIFY(db.postoConfigGravar(2, {{"modo_venda", "retalho"}}, true));
    QString erro;
    QVERIFY(db.caixaMovimento(m_ana, "Sangria", 1, "", erro, 1));
    // The two numbers are read as "lid/cont": lid runs on over all stations and days, while cont
    // starts again at 1 for each station and day.
    QCOMPARE(t.valor("SELECT lid || '/' || cont FROM caixa ORDER BY id DESC").toString(), QStringLiteral("1/1"));
    QVERIFY(db.caixaMovimento(m_ana, "Sangria", 1, "", erro, 1));
    QCOMPARE(t.valor("SELECT lid || '/' || cont FROM caixa ORDER BY id DESC").toString(), QStringLiteral("2/2"));
    // Another station starts its own daily counter; lid counts on.
    QVERIFY(db.caixaMovimento(m_ana, "Sangria", 1, "", erro, 2));
    QCOMPARE(t.valor("SELECT lid || '/' || cont FROM caixa ORDER BY id DESC").toString(), QStringLiteral("3/1"));
    // A higher counter of another day does not carry over; a higher lid does.
    QVERIFY(t.exec("INSERT INTO caixa (lid, posto, d, cont, mp, tm, valor) VALUES (40, 1, '2026-01-01', 9, 1, 'S', 0)"));
    QVERIFY(db.caixaMovimento(m_ana, "Sangria", 1, "", erro, 1));
    QCOMPARE(t.valor("SELECT lid || '/' || cont FROM caixa ORDER BY id DESC").toString(), QStringLiteral("41/3"));
}

void TstCaixa::fecho_data()
{
    QTest::addColumn<bool>("comContagem");
    QTest::addColumn<double>("contado");
    QTest::addColumn<double>("diferenca");
    QTest::addColumn<QVariant>("contadoGuardado");
    QTest::addColumn<QVariant>("diferencaGuardada");
    // The expected cash is 100 in each row. The count is rounded to cents before the difference is
    // taken, so 100.004 gives 0 and not 0.004. A shortage is negative: 95.50 - 100 = -4.50.
    QTest::newRow("contagem certa com arredondamento") << true << 100.004 << 0.0 << QVariant(100.0) << QVariant(0.0);
    QTest::newRow("falta dinheiro") << true << 95.5 << -4.5 << QVariant(95.5) << QVariant(-4.5);
    QTest::newRow("sobra dinheiro") << true << 100.1 << 0.1 << QVariant(100.1) << QVariant(0.1);
    // The 77 passed in has to be ignored: the difference comes back as 0, while the counted amount
    // and the difference are stored as NULL, which keeps "not counted" apart from "counted and
    // right".
    QTest::newRow("sem contagem") << false << 77.0 << 0.0 << QVariant() << QVariant();
}

void TstCaixa::fecho()
{
    QFETCH(bool, comContagem);
    QFETCH(double, contado);
    QFETCH(double, diferenca);
    QFETCH(QVariant, contadoGuardado);
    QFETCH(QVariant, diferencaGuardada);
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    const int s = sessao(t, 1, kAbertura, 80);
    pagamento(t, documento(t, 1, kDia, "11:00:00", 20, 2), 2, 20);

    QString erro;
    double esperado = -1, dif = -1;
    // Closed by user 51 although sessao() names 50 as the opener, so a closing that copied the
    // opening operator would be caught. Expected: 80 of float + 20 in cash.
    QVERIFY(db.caixaFechar(51, contado, comContagem, esperado, dif, erro, 1));
    QCOMPARE(esperado, 100.0);
    QVERIFY(qAbs(dif - diferenca) < 0.0001);

    QSqlQuery q(db.ligacao());
    QVERIFY(q.exec(QStringLiteral("SELECT estado, data_fecho, operador_fecho, saldo_esperado, saldo_contado, "
                                  "diferenca FROM caixa_sessao WHERE id = %1")
                       .arg(s)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("fechada"));
    QVERIFY(QDateTime::fromString(q.value(1).toString(), "yyyy-MM-dd HH:mm:ss").isValid());
    QCOMPARE(q.value(2).toInt(), 51);
    QCOMPARE(q.value(3).toDouble(), 100.0);
    // NULL is checked apart from the amounts because a NULL read as a double gives 0 and would
    // pass for a real zero.
    QCOMPARE(q.value(4).isNull(), contadoGuardado.isNull());
    QCOMPARE(q.value(5).isNull(), diferencaGuardada.isNull());
    if (!contadoGuardado.isNull()) {
        QVERIFY(qAbs(q.value(4).toDouble() - contadoGuardado.toDouble()) < 0.0001);
        QVERIFY(qAbs(q.value(5).toDouble() - diferencaGuardada.toDouble()) < 0.0001);
    }
    QVERIFY(!db.caixaEstado(1).aberta);
    QCOMPARE(db.caixaSessaoAtual(1), 0);
}

void TstCaixa::fechoSemCaixaAberta()
{
    DatabaseManager &db = m_bd->db();
    QString erro;
    double esperado = -1, diferenca = -1;
    QVERIFY(!db.caixaFechar(m_ana, 10, true, esperado, diferenca, erro, 1));
    QCOMPARE(erro, I18n::t("erro.caixa_nao_aberta"));
    QCOMPARE(esperado, -1.0);
    QCOMPARE(diferenca, -1.0);
    const QVariantMap m = db.caixaFecharQml(m_ana, 10, true, 1);
    QVERIFY(!m.value("ok").toBool());
    // The QML variant gives 0 for both amounts on a refusal, where the C++ call leaves its
    // arguments at the -1 set above. A caller has to look at "ok" before using them.
    QCOMPARE(m.value("esperado").toDouble(), 0.0);
    QCOMPARE(m.value("diferenca").toDouble(), 0.0);
    QVERIFY(!db.caixaMovimento(m_ana, "Sangria", 1, "", erro, 1));
    QCOMPARE(erro, I18n::t("erro.caixa_nao_aberta"));

    // Open, close, open again: a closed session is final and a new one starts.
    QVERIFY(db.caixaAbrir(m_ana, 10, erro, 1));
    const int primeira = db.caixaSessaoAtual(1);
    QVERIFY(db.caixaFechar(m_ana, 0, false, esperado, diferenca, erro, 1));
    QVERIFY(db.caixaAbrir(m_ana, 10, erro, 1));
    // The new session has to get a higher id of its own, so the closed row is not opened again.
    QVERIFY(db.caixaSessaoAtual(1) > primeira);
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM caixa_sessao WHERE estado = 'fechada'").toInt(), 1);
}


// While a history restore holds the connection (its sessions and movements
// are among the tables it restores), no drawer write slips into it: each is
// refused with the restore's text and writes nothing.
void TstCaixa::restauroRecusaEscritas_data()
{
    QTest::addColumn<bool>("aberta");
    // Each write returns its error text, empty on success, so the test can run all three in the
    // same way. The "aberta" column gives each one the drawer it needs: an opening needs none
    // open, a movement and a closing need one. Otherwise they would be refused for a reason
    // unrelated to the restore.
    QTest::addColumn<EscritaCaixa>("escrita");
    QTest::newRow("abertura") << false << EscritaCaixa([](DatabaseManager &db, int op) {
        QString erro;
        return db.caixaAbrir(op, 50, erro, 1) ? QString() : erro;
    });
    QTest::newRow("movimento") << true << EscritaCaixa([](DatabaseManager &db, int op) {
        QString erro;
        return db.caixaMovimento(op, "Sangria", 10, "banco", erro, 1) ? QString() : erro;
    });
    QTest::newRow("fecho") << true << EscritaCaixa([](DatabaseManager &db, int op) {
        QString erro;
        double esperado = 0, diferenca = 0;
        return db.caixaFechar(op, 100, true, esperado, diferenca, erro, 1) ? QString() : erro;
    });
}

void TstCaixa::restauroRecusaEscritas()
{
    QFETCH(bool, aberta);
    QFETCH(EscritaCaixa, escrita);
    BdTeste &t = *m_bd;
    if (aberta)
        QVERIFY(sessao(t, 1, kAbertura, 100) > 0);
    // Movements, sessions and open sessions in one text, so that each kind of write changes it: an
    // opening turns 0:0:0 into 0:1:1, a movement 0:1:1 into 1:1:1, and a closing 0:1:1 into 0:1:0.
    const auto estado = [&t] {
        return t.valor("SELECT (SELECT COUNT(*) FROM caixa) || ':' || (SELECT COUNT(*) FROM caixa_sessao) || ':' || "
                       "(SELECT COUNT(*) FROM caixa_sessao WHERE estado = 'aberta')")
            .toString();
    };
    const QString antes = estado();
    {
        // Stands in for the restore by holding the write reservation until the block ends. The
        // inner braces matter: the last write of the test has to run after this object is
        // destroyed, or it would be refused as well.
        const ReservaEscrita restauro(t.db().ligacao());
        QVERIFY(restauro.obtida());
        QCOMPARE(escrita(t.db(), m_ana), I18n::t("sync.erro_escrita_em_curso"));
        QCOMPARE(estado(), antes);
    }
    // Once the restore is over the same write goes through.
    QCOMPARE(escrita(t.db(), m_ana), QString());
    QVERIFY(estado() != antes);
}

// Supplies a main() with a QCoreApplication, so no display is needed. The .moc file is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstCaixa)
#include "tst_caixa.moc"
