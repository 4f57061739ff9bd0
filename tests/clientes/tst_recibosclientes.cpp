/*
 * Follows customer receipts from the payment request to the stored rows, the printed text and the
 * QR image. init() gives each test a new database with series, company data, an open till and two
 * customers, so the first receipt of a test is number 1. Invoices come from fatura(), which goes
 * through the real sale call, and fotografia() is taken before and after a call to show that a
 * refusal changed nothing. The slip layout tests use the hand-made receipt of reciboFixo()
 * instead, and must reload AppFiscal after they change a setting.
 */
#include "FiscalTeste.h"

#include "app/Relogio.h"
#include "clientes/Cliente.h"
#include "clientes/ReciboCliente.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoVenda.h"
#include "fiscal/TextoTalao.h"
#include "i18n/I18n.h"

#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Customer receipts over real credit invoices: allocations, whole-or-nothing,
// numbering, the slip and its QR text.
class TstRecibosClientes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void alocacoes_data();
    void alocacoes();
    void recusaNaoDeixaNadaAplicado_data();
    void recusaNaoDeixaNadaAplicado();
    void falhaTardiaNaoDeixaNada_data();
    void falhaTardiaNaoDeixaNada();
    void semTransacaoSemRecibo();
    void numeracaoPorSerieEPosto();
    void recebidoTrocoEFormaPagamento_data();
    void recebidoTrocoEFormaPagamento();
    void recusasAntesDeGravar_data();
    void recusasAntesDeGravar();
    void operadorZeroEAuditoria();
    void pendentesEVencidas();
    void qmlNaoFiltraAlocacoes();
    void talaoDourado();
    void talaoOutrosModulos_data();
    void talaoOutrosModulos();
    void talaoCasosLimite();
    void qrImagemLidaPorZbar();

private:
    qint64 fatura(double total, const QString &nif = QStringLiteral("500100200"));
    double pendente(qint64 id);
    QString fotografia();

    // Owned by hand: created once in initTestCase() and deleted in cleanupTestCase(), while m_bd
    // is replaced before each test and data row.
    ChaveTeste *m_chave = nullptr;
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

// The same operator opens the till, makes the sales and signs the receipts.
constexpr int kOperador = 1;

AlocacaoRecibo aloc(qint64 id, double valor)
{
    AlocacaoRecibo a;
    a.doc_id = id;
    a.valor = valor;
    return a;
}

} // namespace

void TstRecibosClientes::initTestCase()
{
    m_chave = new ChaveTeste;
    QVERIFY(m_chave->valida());
}

void TstRecibosClientes::cleanupTestCase()
{
    Relogio::definir(nullptr);
    delete m_chave;
}

// The order counts: series and company data are written before AppFiscal is loaded at the end. A
// test that changes the configuration later has to load it again.
void TstRecibosClientes::init()
{
    Relogio::definir(nullptr);
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    auto tipos = tiposDocumentoTeste();
    // Receipts are numbered as document type 11, with a series row of their own.
    // recusasAntesDeGravar() shows that a receipt is refused when that row is not active.
    tipos.append({11, QStringLiteral("RG")});
    QVERIFY(registarSeriesTeste(*m_bd, tipos));
    QVERIFY(empresaTeste(*m_bd));
    // Without an open till session, registarRecibo() refuses the payment.
    QVERIFY(abrirCaixaTeste(*m_bd, kOperador));
    QVERIFY(m_bd->exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) VALUES "
                       "('500100200', 'Ana Lda', 'Rua 1', '1000-001', 'Lisboa'),"
                       "('500100300', 'Bruno SA', 'Rua 2', '4000-001', 'Porto')"));
    AppFiscal::carregar(&m_bd->db());
}

// Sells one item for the total as an FT to the stored customer and returns the id of the document.
// Nothing is paid at the sale, so the whole total is open: fatura(30) starts with pendente 30. The
// customer must already exist. QVERIFY cannot be used because it returns without a value, hence
// the macro that is given 0.
qint64 TstRecibosClientes::fatura(double total, const QString &nif)
{
    Cliente c;
    VERIFICAR_OU_DEVOLVER(m_bd->db().clienteObter(nif, c), 0);
    const ResultadoVenda r = m_bd->db().registarVendaReal({}, {itemTeste(0, "X", total)}, {}, kOperador, {},
                                                          adquirenteDe(c), QStringLiteral("FT"));
    VERIFICAR_OU_DEVOLVER(r.ok, 0);
    return r.doc_id;
}

double TstRecibosClientes::pendente(qint64 id)
{
    return m_bd->valor(QStringLiteral("SELECT pendente FROM docs WHERE id = %1").arg(id)).toDouble();
}

// Every row a receipt can touch.
QString TstRecibosClientes::fotografia()
{
    // Turns the rows into text, one line per row with the values split by "|", so two states can
    // be compared as strings. ORDER BY id keeps the order the same between calls, and SELECT *
    // takes in columns that are added to the receipt tables later.
    QStringList out;
    QSqlQuery q(m_bd->db().ligacao());
    for (const char *sql : {"SELECT id, pago, pendente FROM docs ORDER BY id", "SELECT * FROM recibos ORDER BY id",
                            "SELECT * FROM recibo_linhas ORDER BY id"}) {
        if (!q.exec(QString::fromLatin1(sql)))
            return QStringLiteral("erro");
        while (q.next()) {
            QStringList linha;
            for (int i = 0; i < q.record().count(); ++i)
                linha << q.value(i).toString();
            out << linha.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

void TstRecibosClientes::alocacoes_data()
{
    QTest::addColumn<QList<double>>("faturas");
    // Allocation i pays valores[i] to the invoice at position indices[i], so {0, 0} means two
    // allocations on the first invoice.
    QTest::addColumn<QList<int>>("indices");    // invoice of each allocation
    QTest::addColumn<QList<double>>("valores");
    QTest::addColumn<QString>("erro");           // empty: accepted
    QTest::addColumn<QList<double>>("pendentes"); // after

    // The amount is rounded to cents before it is compared with what is open: 10.004 becomes 10.00
    // and settles the invoice.
    QTest::newRow("10.004 sobre 10.00 fica 10.00") << QList<double>{10} << QList<int>{0} << QList<double>{10.004}
                                                  << "" << QList<double>{0};
    // Two cents too much is a real excess. The receipt is refused, not cut down to 10.00.
    QTest::newRow("10.02 excede") << QList<double>{10} << QList<int>{0} << QList<double>{10.02}
                                  << "erro.recibo_valor_excede" << QList<double>{10};
    // Pays the first invoice in full and 10 of the second, which leaves 40 - 10 = 30 open.
    QTest::newRow("parcial") << QList<double>{60, 40} << QList<int>{0, 1} << QList<double>{60, 10} << ""
                             << QList<double>{0, 30};
    // A receipt's value is the sum of its lines: every allocation above 0, each invoice once.
    QTest::newRow("mesma fatura duas vezes") << QList<double>{10} << QList<int>{0, 0} << QList<double>{6, 4}
                                             << "erro.recibo_fatura_repetida" << QList<double>{10};
    // The sum, 10 - 4 = 6, would pass as a receipt value. The refusal shows that each allocation
    // is checked by itself.
    QTest::newRow("alocação negativa") << QList<double>{10, 10} << QList<int>{0, 1} << QList<double>{10, -4}
                                       << "campo.valor_recibo" << QList<double>{10, 10};
    QTest::newRow("alocação de zero") << QList<double>{10, 10} << QList<int>{0, 1} << QList<double>{10, 0}
                                      << "campo.valor_recibo" << QList<double>{10, 10};
}

namespace {

// The refusal text of a key, or of a number field named by its "campo." key.
QString textoRecusa(const QString &chave)
{
    // A "campo." key is just the label of a field. It goes into the general message for a number
    // that must be positive, together with the upper bound of 1000000 that the message quotes.
    if (chave.startsWith(QLatin1String("campo.")))
        return I18n::t("erro.numero_positivo", {{"campo", I18n::t(chave)}, {"max", "1000000"}});
    return I18n::t(chave);
}

} // namespace

// Runs accepted and refused cases through the same steps. The open amounts are checked in both:
// after a refusal they must equal the invoice totals, after a receipt the totals less what was
// paid.
void TstRecibosClientes::alocacoes()
{
    QFETCH(QList<double>, faturas);
    QFETCH(QList<int>, indices);
    QFETCH(QList<double>, valores);
    QFETCH(QString, erro);
    QFETCH(QList<double>, pendentes);
    QList<qint64> ids;
    for (double t : faturas)
        ids << fatura(t);
    QList<AlocacaoRecibo> al;
    for (int i = 0; i < indices.size(); ++i)
        al << aloc(ids.at(indices.at(i)), valores.at(i));
    // Taken after the invoices exist, so that any difference comes from the receipt call.
    const QString antes = fotografia();
    const ResultadoRecibo r = m_bd->db().registarRecibo("500100200", al, "cash", 0, kOperador);
    QCOMPARE(r.ok, erro.isEmpty());
    if (!erro.isEmpty()) {
        QCOMPARE(r.erro, textoRecusa(erro));
        QCOMPARE(fotografia(), antes);
    } else {
        // The value handed back must equal the sum of the stored lines. For 10.004 both have to be
        // the rounded 10.00.
        QCOMPARE(r.valor, m_bd->valor(QStringLiteral("SELECT SUM(valor) FROM recibo_linhas WHERE recibo_id = %1")
                                          .arg(r.id))
                              .toDouble());
    }
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(pendente(ids.at(i)), pendentes.at(i));
    if (r.ok) {
        QCOMPARE(r.detalhe.size(), indices.size());
        // The detail line shows what is still open after this payment, not before it: 30 in the
        // partial case.
        QCOMPARE(r.detalhe.last().pendente, pendentes.at(indices.last()));
        QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM recibo_linhas").toInt(), indices.size());
        // A settled invoice leaves the open list.
        int abertas = 0;
        // Less than half a cent counts as settled. With {0, 30} one invoice is left, so the list
        // must have one entry.
        for (double p : pendentes)
            abertas += p > 0.004 ? 1 : 0;
        QCOMPARE(m_bd->db().faturasPendentes(" 500100200 ").size(), abertas);
    } else {
        QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM recibos").toInt(), 0);
    }
}

// Each row spoils the second invoice in a different way, and all of them must give the same
// message.
void TstRecibosClientes::recusaNaoDeixaNadaAplicado_data()
{
    QTest::addColumn<QString>("caso");
    QTest::newRow("de outro cliente") << "outro";
    QTest::newRow("anulada") << "anulada";
    QTest::newRow("fatura simplificada") << "fs";
}

void TstRecibosClientes::recusaNaoDeixaNadaAplicado()
{
    QFETCH(QString, caso);
    const qint64 boa = fatura(30);
    qint64 ma = 0;
    if (caso == "outro") {
        ma = fatura(20, "500100300");
    } else if (caso == "anulada") {
        ma = fatura(20);
        // Sets nothing but the flag. The 20 stay open, so the refusal can come from the annulment
        // alone and not from a missing amount.
        QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET anulado = 1 WHERE id = %1").arg(ma)));
    } else {
        ma = fatura(20);
        QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET doc_type = 'FS' WHERE id = %1").arg(ma)));
    }
    const QString antes = fotografia();
    // The good allocation comes first: it must not stay applied.
    const ResultadoRecibo r = m_bd->db().registarRecibo("500100200", {aloc(boa, 30), aloc(ma, 5)}, "mb", 0, kOperador);
    QVERIFY(!r.ok);
    // One message covers all three reasons, so a caller cannot tell from it which rule was broken.
    QCOMPARE(r.erro, I18n::t("erro.recibo_fatura_invalida"));
    QCOMPARE(fotografia(), antes);
}

// The triggers fail in the middle of the work. The first lets one line in and stops the second of
// the same receipt; the second stops the update of the newest invoice, after the older one may
// already have changed. RAISE(ABORT) undoes just the statement that failed and leaves the
// transaction open, so registarRecibo() has to roll back the rest itself.
void TstRecibosClientes::falhaTardiaNaoDeixaNada_data()
{
    QTest::addColumn<QString>("gatilho");
    QTest::newRow("segunda linha") << "CREATE TRIGGER falha BEFORE INSERT ON recibo_linhas WHEN "
                                      "(SELECT COUNT(*) FROM recibo_linhas WHERE recibo_id = NEW.recibo_id) >= 1 "
                                      "BEGIN SELECT RAISE(ABORT, 'linha presa'); END";
    QTest::newRow("segunda fatura") << "CREATE TRIGGER falha BEFORE UPDATE OF pendente ON docs WHEN "
                                       "OLD.id = (SELECT MAX(id) FROM docs) "
                                       "BEGIN SELECT RAISE(ABORT, 'fatura presa'); END";
}

void TstRecibosClientes::falhaTardiaNaoDeixaNada()
{
    QFETCH(QString, gatilho);
    // Creation order matters: b gets the higher id, and that is the invoice the second trigger
    // looks for.
    const qint64 a = fatura(60);
    const qint64 b = fatura(40);
    const QString antes = fotografia();
    QVERIFY(m_bd->exec(gatilho));
    const ResultadoRecibo r = m_bd->db().registarRecibo("500100200", {aloc(a, 60), aloc(b, 40)}, "cash", 0, kOperador);
    QVERIFY(!r.ok);
    // The text raised by the trigger has to reach the caller, so that the cause of a database
    // failure is not lost.
    QVERIFY2(r.erro.contains("presa"), qPrintable(r.erro));
    QCOMPARE(fotografia(), antes);
    QVERIFY(m_bd->exec("DROP TRIGGER falha"));
    // The number the failed receipt would have had is still free.
    const ResultadoRecibo ok = m_bd->db().registarRecibo("500100200", {aloc(a, 60)}, "cash", 0, kOperador);
    QVERIFY2(ok.ok, qPrintable(ok.erro));
    QCOMPARE(ok.numero, 1);
}

// SQLite does not nest transactions. With one already open on the connection, registarRecibo()
// cannot begin its own and must refuse, because without it a failure halfway could not be undone.
// Callers must therefore not hold a transaction when they register a receipt.
void TstRecibosClientes::semTransacaoSemRecibo()
{
    const qint64 a = fatura(10);
    QVERIFY(m_bd->db().ligacao().transaction());
    const ResultadoRecibo r = m_bd->db().registarRecibo("500100200", {aloc(a, 10)}, "cash", 0, kOperador);
    QVERIFY(m_bd->db().ligacao().rollback());
    QVERIFY(!r.ok);
    // Just the start is compared, as the rest is the error text of the database.
    QVERIFY2(r.erro.startsWith("Erro ao gravar: "), qPrintable(r.erro));
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM recibos").toInt(), 0);
    QCOMPARE(pendente(a), 10.0);
}

void TstRecibosClientes::numeracaoPorSerieEPosto()
{
    DatabaseManager &db = m_bd->db();
    const QString serie = db.serieAtual(db.postoAtual());
    const QString codigo = m_bd->valor("SELECT cod_validacao FROM series_at WHERE tipo_doc = 11").toString();
    // An empty code would make the ATCUD checks below compare little more than "-1", so the code
    // has to be there first.
    QVERIFY(!codigo.isEmpty());
    // Receipts of another station and of another series do not move the counter.
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO recibos (doc_serie, posto, numero, d_doc, uid) VALUES "
                                      "('%1', 2, 50, '2024-01-01', 'u1'), ('OUTRA', 1, 70, '2024-01-01', 'u2')")
                           .arg(serie)));
    // One invoice of 100 takes all three payments of 10, so several receipts on the same invoice
    // are allowed while something is open.
    const qint64 f = fatura(100);
    for (int n = 1; n <= 3; ++n) {
        const ResultadoRecibo r = db.registarRecibo("500100200", {aloc(f, 10)}, "mb", 0, kOperador);
        QVERIFY2(r.ok, qPrintable(r.erro));
        // Counts 1, 2, 3 although the table already holds number 50 for station 2 and number 70
        // for another series.
        QCOMPARE(r.numero, n);
        QCOMPARE(r.doc_serie, serie);
        // The ATCUD is the validation code of the series, a hyphen and the number, so a code ABC
        // would give ABC-1 for the first receipt. It is checked both in the result and in the
        // stored row.
        QCOMPARE(r.atcud, QStringLiteral("%1-%2").arg(codigo).arg(n));
        QCOMPARE(m_bd->valor(QStringLiteral("SELECT atcud FROM recibos WHERE id = %1").arg(r.id)).toString(), r.atcud);
    }
    // The numbering query is answered by an index.
    QSqlQuery q(db.ligacao());
    QVERIFY(q.exec("EXPLAIN QUERY PLAN SELECT COALESCE(MAX(numero), 0) + 1 FROM recibos "
                   "WHERE doc_serie = 'X' AND tipo_doc = 11 AND posto = 1"));
    // The fourth column of EXPLAIN QUERY PLAN holds the description, which names the index that is
    // used. The query is written out in this test, so it has to be changed by hand when the
    // numbering query or the index changes.
    QString plano;
    while (q.next())
        plano += q.value(3).toString();
    QVERIFY2(plano.contains("idx_recibos_serie"), qPrintable(plano));
}

// All rows pay an invoice of 12.50. The stored text lists the method with the value, then received
// (R) and change (T), and the code is 1 for mb, 2 for cash, 3 for mbway and 4 for outros.
void TstRecibosClientes::recebidoTrocoEFormaPagamento_data()
{
    QTest::addColumn<QString>("metodo");
    QTest::addColumn<double>("recebido");
    QTest::addColumn<double>("guardado");
    QTest::addColumn<double>("troco");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("desForm");
    // Cash above the value gives change: 20.00 - 12.50 = 7.50.
    QTest::newRow("cash com troco") << "cash" << 20.0 << 20.0 << 7.5 << 2 << "M:|CASH 12.50|R:20.00|T:7.50";
    // Less cash than the value is neither a refusal nor a part payment: the received amount is
    // raised to 12.50.
    QTest::newRow("cash a menos") << "cash" << 10.0 << 12.5 << 0.0 << 2 << "M:|CASH 12.50|R:12.50|T:0.00";
    // Change is given for cash only, so 20.00 by card is stored as 12.50.
    QTest::newRow("mb a mais") << "mb" << 20.0 << 12.5 << 0.0 << 1 << "M:|MB 12.50|R:12.50|T:0.00";
    // Zero means that no amount was typed and stands for the exact value; the negative amount in
    // the next row is treated the same way.
    QTest::newRow("zero e o exato") << "mbway" << 0.0 << 12.5 << 0.0 << 3 << "M:|MBWAY 12.50|R:12.50|T:0.00";
    QTest::newRow("outros") << "outros" << -1.0 << 12.5 << 0.0 << 4 << "M:|OUTROS 12.50|R:12.50|T:0.00";
}

void TstRecibosClientes::recebidoTrocoEFormaPagamento()
{
    QFETCH(QString, metodo);
    QFETCH(double, recebido);
    QFETCH(double, guardado);
    QFETCH(double, troco);
    QFETCH(int, codigo);
    QFETCH(QString, desForm);
    const qint64 f = fatura(12.5);
    const ResultadoRecibo r = m_bd->db().registarRecibo("500100200", {aloc(f, 12.5)}, metodo, recebido, kOperador);
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.recebido, guardado);
    QCOMPARE(r.troco, troco);
    QSqlQuery q(m_bd->db().ligacao());
    // Reads the stored row as well, so that the result given to the caller and the saved receipt
    // cannot drift apart.
    QVERIFY(q.exec(QStringLiteral("SELECT recebido, num_form_pag, des_form_pag, valor FROM recibos WHERE id = %1").arg(r.id)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), guardado);
    QCOMPARE(q.value(1).toInt(), codigo);
    QCOMPARE(q.value(2).toString(), desForm);
    QCOMPARE(q.value(3).toDouble(), 12.5);
}

// The first column selects what the test breaks. For "Cash" and "cheque" it is also the payment
// method that gets passed.
void TstRecibosClientes::recusasAntesDeGravar_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("chave");
    QTest::newRow("cliente inexistente") << "cliente" << "erro.ft_cliente_inexistente";
    // Methods are matched by exact case: "cash" is accepted and "Cash" is not.
    QTest::newRow("metodo noutra caixa") << "Cash" << "erro.forma_pagamento_falta";
    QTest::newRow("metodo desconhecido") << "cheque" << "erro.forma_pagamento_falta";
    QTest::newRow("caixa fechada") << "fechada" << "erro.caixa_fechada_venda";
    // A till that cannot be read is treated as closed, so a database error does not let the
    // payment through.
    QTest::newRow("leitura da caixa falha") << "semcaixa" << "erro.caixa_fechada_venda";
    QTest::newRow("sem valor") << "zero" << "campo.valor_recibo";
    QTest::newRow("sem permissao") << "permissao" << "perm.negado_msg";
    QTest::newRow("serie desativada") << "serie" << "fis.serie_at_desativada_erro";
}

// Starts from a receipt that would be accepted, 10 in cash on an invoice of 10, and spoils one
// thing per row. Each refusal must give its message, hand out no number and leave the rows as they
// were.
void TstRecibosClientes::recusasAntesDeGravar()
{
    QFETCH(QString, caso);
    QFETCH(QString, chave);
    const qint64 f = fatura(10);
    QString nif = "500100200";
    QString metodo = "cash";
    double valor = 10;
    int operador = kOperador;
    if (caso == "cliente")
        nif = "500999999";
    else if (caso == "Cash" || caso == "cheque")
        metodo = caso;
    else if (caso == "fechada")
        QVERIFY(m_bd->exec("UPDATE caixa_sessao SET estado = 'fechada'"));
    else if (caso == "semcaixa")
        QVERIFY(m_bd->exec("ALTER TABLE caixa_sessao RENAME TO caixa_sessao_x"));
    else if (caso == "zero")
        valor = 0.004;
    else if (caso == "serie")
        QVERIFY(m_bd->exec("UPDATE series_at SET ativa = 0 WHERE tipo_doc = 11"));
    else if (caso == "permissao") {
        // The id is assigned by the database, so it is looked up below. The rule with permitido 0
        // forbids receipts for the role of this operator.
        QVERIFY(m_bd->exec("INSERT INTO utilizadores (nome, pin_code, usa_pos, ativo, papel) VALUES ('Rui', 'x', 1, 1, 'caixa')"));
        QVERIFY(m_bd->exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', 'venda_recibos', 0)"));
        operador = m_bd->valor("SELECT id FROM utilizadores WHERE nome = 'Rui'").toInt();
    }
    const QString antes = fotografia();
    const ResultadoRecibo r = m_bd->db().registarRecibo(nif, {aloc(f, valor)}, metodo, 0, operador);
    QVERIFY(!r.ok);
    // The message for a deactivated series names the series, so this case looks for that name and
    // does not build the whole text.
    if (caso == "serie")
        QVERIFY2(r.erro.contains(m_bd->db().serieAtual(m_bd->db().postoAtual())), qPrintable(r.erro));
    else
        QCOMPARE(r.erro, textoRecusa(chave));
    QCOMPARE(r.numero, 0);
    if (caso == "semcaixa")
        QVERIFY(m_bd->exec("ALTER TABLE caixa_sessao_x RENAME TO caixa_sessao"));
    QCOMPARE(fotografia(), antes);
}

// Covers who is recorded: a receipt needs an operator, and an accepted one leaves its number on
// the receipt and one entry in the audit log.
void TstRecibosClientes::operadorZeroEAuditoria()
{
    const qint64 f = fatura(10);
    // Without an operator the permission could not be asked: refused, nothing written.
    const QString antes = fotografia();
    const ResultadoRecibo semOperador = m_bd->db().registarRecibo("500100200", {aloc(f, 10)}, "cash", 0, 0);
    QVERIFY(!semOperador.ok);
    // The message names the field and the id that was not found, here 0.
    QCOMPARE(semOperador.erro, I18n::t("erro.id_inexistente", {{"campo", I18n::t("campo.operador")}, {"id", 0}}));
    QCOMPARE(fotografia(), antes);

    const ResultadoRecibo r = m_bd->db().registarRecibo("500100200", {aloc(f, 10)}, "cash", 0, kOperador);
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT num_operador FROM recibos WHERE id = %1").arg(r.id)).toInt(), kOperador);
    QCOMPARE(r.saldo_depois, 0.0);
    QCOMPARE(r.nome_cf, QStringLiteral("Ana Lda"));
    // A receipt line also stores the uid of the invoice it pays. The subquery compares the two and
    // gives 1 when they match; no WHERE is needed because a single line exists.
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT doc_uid = (SELECT uid FROM docs WHERE id = %1) FROM recibo_linhas")
                             .arg(f))
                 .toInt(),
             1);
    // The audit entry points to the receipt by id, holds its value with two decimals, and
    // describes it with type, series and number, customer name and tax number.
    QSqlQuery q(m_bd->db().ligacao());
    QVERIFY(q.exec("SELECT entidade_id, valor_novo, detalhe FROM log_auditoria WHERE tipo = 'recibo'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), r.id);
    QCOMPARE(q.value(1).toString(), QStringLiteral("10.00"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("RG %1/1 \u2014 Ana Lda (500100200)").arg(r.doc_serie));
}

// Invoices are overdue from the day after their due date: due yesterday is overdue, due today is
// not, and one without a due date never is.
void TstRecibosClientes::pendentesEVencidas()
{
    const qint64 a = fatura(10);
    const qint64 b = fatura(20);
    const qint64 c = fatura(30);
    // Takes the date from the same clock class that the project's code uses and not from QDate, so
    // that the due dates are set around the day the test runs on.
    const QDate hoje = Relogio::hoje();
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET d_venc = '%1' WHERE id = %2")
                           .arg(hoje.addDays(-1).toString("yyyy-MM-dd")).arg(a)));
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET d_venc = '%1' WHERE id = %2").arg(hoje.toString("yyyy-MM-dd")).arg(b)));
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET d_venc = NULL WHERE id = %1").arg(c)));
    // An inactive customer's invoices are still listed.
    QVERIFY(m_bd->exec("UPDATE clientes SET ativo = 0"));
    const QVariantList l = m_bd->db().faturasPendentesQml("500100200");
    QCOMPARE(l.size(), 3);
    QCOMPARE(l.at(0).toMap().value("vencida").toBool(), true);
    QCOMPARE(l.at(1).toMap().value("vencida").toBool(), false);
    QCOMPARE(l.at(2).toMap().value("vencida").toBool(), false);
    // d_doc_txt is the date written for display, while the stored dates use yyyy-MM-dd.
    QCOMPARE(l.at(0).toMap().value("d_doc_txt").toString(), hoje.toString("dd/MM/yyyy"));
    QCOMPARE(l.at(2).toMap().value("pendente").toDouble(), 30.0);
    // Being inactive does not stop a customer from paying what is still open.
    QVERIFY(m_bd->db().registarRecibo("500100200", {aloc(c, 30)}, "mb", 0, kOperador).ok);
}

void TstRecibosClientes::qmlNaoFiltraAlocacoes()
{
    const qint64 f = fatura(10);
    DatabaseManager &db = m_bd->db();
    // Nothing is dropped on the way: a negative allocation refuses the receipt.
    const QString antes = fotografia();
    // Breaks two rules, as the invoice appears twice and one amount is negative. The message about
    // the amount is the one that wins. Dropping the -4 on the way would have turned this into an
    // accepted receipt of 10.
    const QVariantMap negativa = db.registarReciboQml("500100200",
                                                      {QVariantMap{{"doc_id", f}, {"valor", 10}},
                                                       QVariantMap{{"doc_id", f}, {"valor", -4}}},
                                                      "cash", 0, kOperador, "Rita");
    QCOMPARE(negativa.value("ok").toBool(), false);
    QCOMPARE(negativa.value("erro").toString(), textoRecusa("campo.valor_recibo"));
    // An empty list has a message of its own, different from the one for an allocation of zero.
    const QVariantMap nada = db.registarReciboQml("500100200", {}, "cash", 0, kOperador, "Rita");
    QCOMPARE(nada.value("ok").toBool(), false);
    QCOMPARE(nada.value("erro").toString(), I18n::t("erro.recibo_sem_valor"));
    QCOMPARE(fotografia(), antes);
    // Pays 4 of 10 and hands over 5 in cash, so the change is 5 - 4 = 1 and the balance after it
    // 10 - 4 = 6.
    const QVariantMap ok = db.registarReciboQml("500100200", {QVariantMap{{"doc_id", f}, {"valor", 4}}}, "cash", 5,
                                                kOperador, "Rita");
    QVERIFY2(ok.value("ok").toBool(), qPrintable(ok.value("erro").toString()));
    QCOMPARE(ok.value("troco").toDouble(), 1.0);
    QCOMPARE(ok.value("saldo_depois").toDouble(), 6.0);
    QVERIFY(ok.value("numero_txt").toString().endsWith("/1"));
    // The name on the slip is the text passed by the caller; it is not looked up from the
    // operator's id.
    QVERIFY(ok.value("texto").toString().contains("Operador: Rita"));
    QVERIFY(ok.value("qr").toString().startsWith("A:509999999*B:500100200*"));
    // The image comes as a data URI, so the screen can show it without a file on disk.
    QVERIFY(ok.value("qr_img").toString().startsWith("data:image/png;base64,"));
}

namespace {

// A receipt filled in by hand, so the expected text does not depend on the clock, the numbering or
// the database. The amounts need not add up, because they are just printed. Day and month differ,
// so swapping them would show, and the name has accents for the slip to strip. Both detalhe and
// linhas are filled; the slip uses linhas when detalhe is empty.
ResultadoRecibo reciboFixo()
{
    ResultadoRecibo r;
    r.ok = true;
    r.doc_type = "RG";
    r.doc_serie = "25A2";
    r.numero = 7;
    r.atcud = "ABCD1234-7";
    r.d_doc = "2025-03-04";
    r.h_doc = "10:20:30";
    r.nome_cf = QString::fromUtf8("Café Zé Lda");
    r.contribuinte = "500100200";
    r.metodo = "cash";
    r.valor = 12.5;
    r.recebido = 20;
    r.troco = 7.5;
    r.saldo_depois = 987.5;
    r.detalhe = {{"FT 25A2/3", "2025-01-15", 100, 12.5, 0}};
    r.linhas = {{"FT 25A2/3", 12.5}};
    return r;
}

} // namespace

// Compares the whole slip character by character, so any change in wording, order or spacing shows
// up here and the expected text must be changed with it.
void TstRecibosClientes::talaoDourado()
{
    DatabaseManager &db = m_bd->db();
    QVERIFY(db.configSet("loja_nome", "Loja Teste"));
    QVERIFY(db.configSet("loja_nome_fiscal", QString::fromUtf8("Loja Teste Unipessoal Lda")));
    QVERIFY(db.configSet("loja_morada", QString::fromUtf8("Praça Única 1")));
    QVERIFY(db.configSet("loja_cp", "1000-001"));
    QVERIFY(db.configSet("loja_localidade", "Lisboa"));
    // The new shop name and address were written after init() loaded the settings, so they are
    // loaded again.
    AppFiscal::carregar(&db);
    // Lines are 40 characters wide. Centred text is padded on the left only and rounded down: 25
    // characters get 7 spaces. Amounts end at column 40, decimals use a comma, and accents are
    // removed, so "Praça Única" is printed as "Praca Unica".
    const QString esperado = QStringList{
        "               Loja Teste",
        "       Loja Teste Unipessoal Lda",
        "             NIF: 509999999",
        "             Praca Unica 1",
        "            1000-001 Lisboa",
        "----------------------------------------",
        "            RECIBO RG 25A2/7",
        "Data: 04/03/2025  10:20:30",
        "----------------------------------------",
        "Cliente: Cafe Ze Lda",
        "NIF: 500100200",
        "----------------------------------------",
        "Para pagamento do(s) documento(s):",
        "  FT 25A2/3                   15/01/2025",
        "  Valor 100,00 | Pago 12,50",
        "                           Pendente 0,00",
        "----------------------------------------",
        "                   TOTAL RECEBIDO: 12,50",
        "                        Numerario: 20,00",
        "                             Troco: 7,50",
        "           Em divida apos recibo: 987,50",
        "----------------------------------------",
        "Operador: Rita",
        "",
        "   Este documento nao serve de fatura",
        "",
        "    Emitido por programa certificado",
        "     No TESTE/AT (chaves de teste)",
        "",
        "           ATCUD: ABCD1234-7",
    }.join('\n');
    QCOMPARE(db.textoTalaoRecibo(reciboFixo(), "Rita"), esperado);
    // The same receipt in QR form has its own formats: amounts with a point, 12.50 and not 12,50,
    // and the date without separators, 20250304.
    QCOMPARE(db.textoQrRecibo(reciboFixo()),
             QStringLiteral("A:509999999*B:500100200*C:PT*D:RG*E:N*F:20250304*G:RG 25A2/7*H:ABCD1234-7*I1:0*N:0.00"
                            "*O:12.50*Q:0*R:9999"));
}

// Each row is a fiscal module other than PT, with the label it prints before a tax number.
void TstRecibosClientes::talaoOutrosModulos_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("rotulo");
    QTest::newRow("MZ") << "MZ" << "NUIT: ";
    QTest::newRow("IE") << "IE" << "NIF: ";
    QTest::newRow("NL") << "NL" << "NIF: ";
}

// The other modules share one layout: a plain certification line with no number, two empty lines
// at the end, and neither ATCUD nor QR text, even though the receipt carries an ATCUD.
void TstRecibosClientes::talaoOutrosModulos()
{
    QFETCH(QString, modulo);
    QFETCH(QString, rotulo);
    DatabaseManager &db = m_bd->db();
    QVERIFY(db.configSet("fiscal_modulo", modulo));
    // The module is read when AppFiscal is loaded, so writing the setting alone would not change
    // the slip.
    AppFiscal::carregar(&db);
    const QStringList l = db.textoTalaoRecibo(reciboFixo(), "Rita").split('\n');
    QVERIFY(l.contains(rotulo + "500100200"));
    QVERIFY(l.contains(TextoTalao::centrarLinha("Processado por programa certificado")));
    QCOMPARE(l.mid(l.size() - 2), QStringList({"", ""}));
    QVERIFY(!l.join('\n').contains("ATCUD"));
    QVERIFY(db.textoQrRecibo(reciboFixo()).isEmpty());
    QVERIFY(db.configSet("fiscal_modulo", "PT"));
    AppFiscal::carregar(&db);
}

void TstRecibosClientes::talaoCasosLimite()
{
    DatabaseManager &db = m_bd->db();
    // Without a company number the slip leaves out the NIF line of the shop, so no label stands
    // alone, while the QR text uses 999999990 for the issuer.
    QVERIFY(db.configSet("loja_nif", ""));
    AppFiscal::carregar(&db);
    ResultadoRecibo r = reciboFixo();
    // "Cliente: " takes 9 of the 40 columns, so the name is cut to 31 characters.
    r.nome_cf = QString(50, 'N');
    // Below half a cent, so the change line is left out. Further down, 0.01 is enough to print it.
    r.troco = 0.004;
    r.saldo_depois = 0;
    // A method without a label of its own is printed as it stands.
    r.metodo = "cheque";
    // Not a real date. The slip prints nothing in its place, which leaves three spaces before the
    // time, whereas the QR text just drops the hyphens and gives 20251340.
    r.d_doc = "2025-13-40";
    r.detalhe = {{QString(40, 'R'), "2025-01-15", 100, 12.5, 0}};
    QStringList l = db.textoTalaoRecibo(r, "Rita").split('\n');
    QVERIFY(l.contains("Cliente: " + QString(31, 'N')));
    // The reference is cut to 28 characters: 2 spaces, 28 and the 10 of the date fill the 40
    // columns.
    QVERIFY(l.contains("  " + QString(28, 'R') + "15/01/2025"));
    QVERIFY(!l.join('\n').contains("Troco"));
    // Unlike the change, a balance of zero is still printed, so the customer can see that nothing
    // is owed.
    QVERIFY(l.contains("             Em divida apos recibo: 0,00"));
    QVERIFY(l.contains("                           cheque: 20,00"));
    QVERIFY(l.contains("Data:   10:20:30"));
    QVERIFY(!l.join('\n').contains("NIF: \n"));
    QVERIFY(db.textoQrRecibo(r).startsWith("A:999999990*"));
    QVERIFY(db.textoQrRecibo(r).contains("*F:20251340*"));
    // Short form: the reference is not cut and the amount moves right.
    r.detalhe.clear();
    // With detalhe empty the slip prints one short line per entry of linhas.
    r.linhas = {{QString(30, 'R'), 12.5}};
    r.troco = 0.01;
    l = db.textoTalaoRecibo(r, "Rita").split('\n');
    QVERIFY(l.contains("  " + QString(30, 'R') + "       12,50"));
    QVERIFY(l.contains("                             Troco: 0,01"));
    // The limit is 44 and not 40 because of the long reference: 2 spaces, 30 characters and the
    // amount padded to 12.
    for (const QString &linha : l)
        QVERIFY2(linha.size() <= 44, qPrintable(linha));
}

// Reads the image back with an outside decoder, which shows that the picture really carries the
// text in "qr" and not just that an image was made.
void TstRecibosClientes::qrImagemLidaPorZbar()
{
    const QString zbar = QStandardPaths::findExecutable("zbarimg");
    if (zbar.isEmpty())
        QSKIP("zbarimg not installed");
    const qint64 f = fatura(10);
    const QVariantMap m = m_bd->db().registarReciboQml("500100200", {QVariantMap{{"doc_id", f}, {"valor", 10}}}, "mb",
                                                       0, kOperador, "Rita");
    QVERIFY(m.value("ok").toBool());
    // Cuts off the data URI prefix by its length, and what is left is the base64 of the PNG.
    const QByteArray png = QByteArray::fromBase64(
        m.value("qr_img").toString().mid(QStringLiteral("data:image/png;base64,").size()).toLatin1());
    QTemporaryDir dir;
    QFile ficheiro(dir.filePath("qr.png"));
    QVERIFY(ficheiro.open(QIODevice::WriteOnly));
    ficheiro.write(png);
    // Closing writes out the buffered bytes; the decoder opens the file by name and could
    // otherwise find it incomplete.
    ficheiro.close();
    QProcess p;
    // With --raw the decoder prints the content without the name of the code type in front, so it
    // can be compared directly.
    p.start(zbar, {"--quiet", "--raw", ficheiro.fileName()});
    QVERIFY(p.waitForFinished(20000));
    // The decoder ends its output with a line break, which trimmed() removes before the
    // comparison.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), m.value("qr").toString());
}

// Runs without a GUI application, so the slip text and the QR image have to be produced under
// QCoreApplication alone.
QTEST_GUILESS_MAIN(TstRecibosClientes)
#include "tst_recibosclientes.moc"
