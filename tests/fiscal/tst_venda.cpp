/*
 * Registers sales against a new database for each case and compares the returned ResultadoVenda
 * with the rows that were stored. A case first calls prepararLoja for the series, company,
 * operator and, where needed, the open drawer; it then sells through vender, registarVendaReal or
 * the Qml form. Refusals are checked with fotografia, taken before and after the attempt, and
 * accepted documents with the stored columns and with cadeiaValida, which follows the signatures
 * of a series. The signing key is shared by the whole process, while the database and the clock
 * are set afresh for each case.
 */
#include "EscritorEntre.h"
#include "FiscalTeste.h"
#include "TestSupport.h"

#include "app/Relogio.h"
#include "caixa/EstadoCaixa.h"
#include "caixa/ResumoFechoCaixa.h"
#include "comanda/ItemComanda.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"
#include "sala/Artigo.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>

// Sale registration (FS, FR, FT): refusals, payments, numbering, ATCUD, the
// signature chain, the stored rows, stock, consultations and atomicity.
class TstVenda : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs initTestCase and cleanupTestCase once for the class, and init and cleanup around
    // each case and each data row. A slot whose name ends in _data supplies the rows of the slot
    // it is named after and is not a case itself.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void tipoDocumento_data();
    void tipoDocumento();
    void pagamentos_data();
    void pagamentos();
    void recusas_data();
    void recusas();
    void faturaCredito_data();
    void faturaCredito();
    void limiteCreditoContaNifSemEspacos();
    void limiteCreditoMudadoEntre();
    void vendaDaMesa();
    void contaDaVenda_data();
    void contaDaVenda();
    void numeracaoAtcudEAssinatura();
    void slotsIva_data();
    void slotsIva();
    void autovenda();
    void falhaTardiaNaoDeixaNada_data();
    void falhaTardiaNaoDeixaNada();
    void semTransacaoSemDocumento();
    void falhaDeStockNaoDeixaMovimentoParcial();
    void dataAssinadaNoTalao();
    void invocavel();
    void gavetaDoServidorContaAsVendas();
    void semChave();

private:
    // Owned here and replaced by init, so no document, number or stock level passes from one data
    // row to the next. The cases hold references into it, which are valid until cleanup.
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

// Started by initTestCase and ended by cleanupTestCase. cadeiaValida takes its key to check
// signatures, and semChave uses it to run itself again in another process.
ChaveProcessoTeste g_chave("TST_VENDA_FILHO_SEM_CHAVE");
// prepararLoja creates the operator under this number and the sales are registered with it;
// vendaDaMesa finds it again in num_operador.
const int kOperador = 7;

bool filhoSemChave()
{
    return g_chave.filhoSemChave();
}

int cadeiaValida(BdTeste &t, const QString &tabela, const QString &docType, const QString &serie)
{
    // The leading :: names the global helper with five arguments, since this wrapper has the same
    // name. Callers compare the result with the number of documents they expect in the series, so
    // a chain that stops early shows as a lower count.
    return ::cadeiaValida(t, g_chave.chave(), tabela, docType, serie);
}

Parcela parcela(const QString &metodo, double valor, double recebido = 0.0)
{
    // A tendered amount of 0 means none was given. The sale then uses the value itself, as the row
    // "dinheiro sem recebido" shows: 12.50 with nothing tendered is stored as 12.50 received.
    Parcela p;
    p.metodo = metodo;
    p.valor = valor;
    p.recebido = recebido;
    return p;
}

QList<Parcela> dinheiro(double v)
{
    // Tendered equals value, so these sales give no change and a refusal cannot come from the
    // payment.
    return {parcela(QStringLiteral("cash"), v, v)};
}

// "cash:12.5:20;mb:10" -> parts (tendered 0 when absent).
QList<Parcela> lerParcelas(const QString &texto)
{
    QList<Parcela> r;
    // SkipEmptyParts turns an empty text into an empty list, as the row "sem partes" needs;
    // otherwise it would give one part without a method.
    for (const QString &p : texto.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList c = p.split(QLatin1Char(':'));
        r << parcela(c.value(0), c.value(1).toDouble(), c.value(2).toDouble());
    }
    return r;
}

// Validation codes for the current series of this station; the drawer open.
void prepararLoja(BdTeste &t, bool abrirCaixa = true)
{
    // The series are registered for the station number in force at this moment. A case that
    // changes "sync_posto" must do so before calling this, or its sales would find no validation
    // code for their series.
    QVERIFY(registarSeriesTeste(t, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(t));
    QVERIFY(operadorTeste(t, kOperador));
    if (abrirCaixa)
        QVERIFY(abrirCaixaTeste(t, kOperador));
}

// Article with stock control; returns its id.
int artigo(BdTeste &t, const QString &codigo, double stock, bool baixa = true)
{
    // The first arg fills each %1, so code "A" also gives the uid "uid-A", which the load in
    // autovenda and the lines in vendaDaMesa rely on. The quantity goes into artigos alone; no
    // stock_armazem row is written here.
    VERIFICAR_OU_DEVOLVER(t.exec(QStringLiteral("INSERT INTO artigos (codigo, designacao, preco1, stock, baixa_stock, uid) "
                                                "VALUES ('%1', 'Artigo %1', 1, %2, %3, 'uid-%1')")
                                     .arg(codigo)
                                     .arg(stock)
                                     .arg(baixa ? 1 : 0)), 0);
    return t.valor(QStringLiteral("SELECT id FROM artigos WHERE codigo = '%1'").arg(codigo)).toInt();
}

int contar(BdTeste &t, const QString &tabela)
{
    return t.valor(QStringLiteral("SELECT COUNT(*) FROM ") + tabela).toInt();
}

ResultadoVenda vender(DatabaseManager &db, const QList<ItemComanda> &itens, const QList<Parcela> &pags,
                      const QString &forcado = QString(), int conta = 0, const QList<int> &consultas = {})
{
    // For sales without a customer. Account 0 means that no open account is closed, and an empty
    // forced type leaves the choice between FS and FR to the total.
    return db.registarVendaReal(ContaLida{conta}, itens, pags, kOperador, consultas, {}, forcado);
}

// Counts of every table a sale writes, and the stock of all articles.
QString fotografia(BdTeste &t)
{
    // The values are joined into one text so that a single comparison covers them all. Counts and
    // sums show rows that were added or removed, changed stock totals and newly settled
    // consultations; a changed column elsewhere in an existing row would not show.
    QStringList r;
    for (const char *tabela : {"docs", "doc_linhas", "doc_pagamentos", "doc_consultas", "stock_movimentos",
                               "stock_armazem", "contas_abertas", "series_at"})
        r << QString::number(contar(t, QLatin1String(tabela)));
    // SUM over no rows is NULL, so COALESCE makes an empty table read as 0.
    r << t.valor("SELECT COALESCE(SUM(stock), 0) FROM artigos").toString();
    r << t.valor("SELECT COALESCE(SUM(stock), 0) FROM stock_armazem").toString();
    r << t.valor("SELECT COUNT(*) FROM consultas WHERE consolidada = 1 OR doc_id_final IS NOT NULL").toString();
    return r.join(QLatin1Char('|'));
}

// relogioTeste takes no arguments, so the time it returns has to live here. Set it before handing
// the function to Relogio::definir.
QDateTime g_relogio;
QDateTime relogioTeste()
{
    return g_relogio;
}

} // namespace

void TstVenda::initTestCase()
{
    QVERIFY(g_chave.iniciar());
}

void TstVenda::cleanupTestCase()
{
    g_chave.terminar();
}

void TstVenda::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // Takes away any clock an earlier case installed, so that each case starts without a
    // replacement.
    Relogio::definir(nullptr);
}

void TstVenda::cleanup()
{
    // QtTest calls cleanup after a failed case too, so a case may return early without giving up
    // its database itself.
    m_bd.reset();
}

void TstVenda::tipoDocumento_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("forcado");
    QTest::addColumn<QString>("tipo"); // empty: refused with "erro.fs_acima_limite"
    // The limit itself is still allowed: 100.00 gives an FS, and one cent more gives an FR when
    // nothing was forced.
    QTest::newRow("no limite: FS") << 100.00 << "" << "FS";
    QTest::newRow("acima do limite: FR") << 100.01 << "" << "FR";
    QTest::newRow("FS forçada acima do limite") << 100.01 << "FS" << "";
    QTest::newRow("FS forçada no limite") << 100.00 << "FS" << "FS";
    QTest::newRow("FR forçada abaixo") << 5.00 << "FR" << "FR";
    // The forced type is trimmed and read without regard to case, so " fr " asks for an FR.
    QTest::newRow("minúsculas com espaços") << 5.00 << " fr " << "FR";
    QTest::newRow("fs minúscula") << 5.00 << "fs" << "FS";
    // A text that is not accepted as a forced type counts as none, and the total decides: 150.00
    // with "XX" becomes an FR and 15.00 with "NC" an FS.
    QTest::newRow("texto desconhecido") << 150.00 << "XX" << "FR";
    QTest::newRow("texto desconhecido abaixo") << 15.00 << "NC" << "FS";
}

void TstVenda::tipoDocumento()
{
    QFETCH(double, total);
    QFETCH(QString, forcado);
    QFETCH(QString, tipo);
    BdTeste &t = *m_bd;
    prepararLoja(t);
    const ResultadoVenda r = vender(t.db(), {itemTeste(0, "X", total)}, dinheiro(total), forcado);
    // An FS forced above the limit is refused rather than turned into an FR, and no document row
    // may remain.
    if (tipo.isEmpty()) {
        QVERIFY(!r.ok);
        QCOMPARE(r.erro, QStringLiteral("Fatura Simplificada não permitida acima de €100,00. "
                                        "Escolhe Fatura-Recibo no botão Documento."));
        QCOMPARE(contar(t, "docs"), 0);
        return;
    }
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.doc_type, tipo);
    // The type is stored twice, as text and as a number, and the two must agree: FS with 1, FR
    // with 2.
    QCOMPARE(t.valor("SELECT doc_type || '/' || tipo_doc FROM docs").toString(),
             tipo + (tipo == "FS" ? "/1" : "/2"));
}

void TstVenda::pagamentos_data()
{
    // For an accepted row "descricao" is the stored des_form_pag; for a refused one it is the
    // error message, and the remaining expected values are not read.
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("partes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("troco");
    QTest::addColumn<double>("recebido");
    QTest::addColumn<int>("numFormPag");
    QTest::addColumn<QString>("descricao");
    QTest::addColumn<QString>("linhas"); // stored payment rows "LABEL valor;..."
    // Cash of 12.50 paid with 20.00 gives 20.00 - 12.50 = 7.50 change, and the amount received is
    // the full 20.00. The stored payment row keeps the value, 12.50.
    QTest::newRow("dinheiro com troco")
        << 12.50 << "cash:12.5:20" << true << 7.50 << 20.0 << 2 << "M:|CASH 12.50|R:20.00|T:7.50" << "2 CASH 12.50";
    // The 15 tendered by card is brought down to the value, 12.50, so it neither counts as
    // received nor gives change.
    QTest::newRow("cartão não dá troco")
        << 12.50 << "mb:12.5:15" << true << 0.0 << 12.50 << 1 << "M:|MB 12.50|R:12.50|T:0.00" << "1 MB 12.50";
    QTest::newRow("dinheiro sem recebido") << 12.50 << "cash:12.5" << true << 0.0 << 12.50 << 2
                                           << "M:|CASH 12.50|R:12.50|T:0.00" << "2 CASH 12.50";
    // Less tendered than the value is raised to the value: 10 against 12.50 is stored as 12.50
    // received, and no negative change can come out of it.
    QTest::newRow("recebido abaixo do valor") << 12.50 << "cash:12.5:10" << true << 0.0 << 12.50 << 2
                                              << "M:|CASH 12.50|R:12.50|T:0.00" << "2 CASH 12.50";
    // Received is 10.00 by card plus 10.00 in cash, and the change, 5.00, comes from the cash part
    // alone. With two parts num_form_pag is 5; with one it is the code of that method, as in the
    // other rows.
    QTest::newRow("duas partes") << 15.0 << "mb:10;cash:5:10" << true << 5.0 << 20.0 << 5
                                 << "M:|MB 10.00+CASH 5.00|R:20.00|T:5.00" << "1 MB 10.00;2 CASH 5.00";
    // Only "mbway:9" is kept: "cheque" is unknown, the cash part is 0 and "CASH" fails because
    // methods are matched in lower case. If the dropped parts counted, the sum would be 27.00 and
    // the sale would be refused.
    QTest::newRow("método desconhecido e valor 0 caem")
        << 9.0 << "cheque:9;cash:0;mbway:9;CASH:9" << true << 0.0 << 9.0 << 3 << "M:|MBWAY 9.00|R:9.00|T:0.00"
        << "3 MBWAY 9.00";
    QTest::newRow("outros") << 9.0 << "outros:9" << true << 0.0 << 9.0 << 4 << "M:|OUTROS 9.00|R:9.00|T:0.00"
                            << "4 OUTROS 9.00";
    // A difference of one cent either way is tolerated. The payment row and the amount received
    // keep the 10.01 that was given, while the description shows the document's total, 10.00.
    QTest::newRow("um cêntimo a mais") << 10.0 << "mb:10.01" << true << 0.0 << 10.01 << 1
                                       << "M:|MB 10.00|R:10.01|T:0.00" << "1 MB 10.01";
    QTest::newRow("um cêntimo a menos") << 10.0 << "mb:9.99" << true << 0.0 << 9.99 << 1
                                        << "M:|MB 10.00|R:9.99|T:0.00" << "1 MB 9.99";
    QTest::newRow("dois cêntimos recusados") << 10.0 << "mb:10.02" << false << 0.0 << 0.0 << 0
                                             << "A soma dos pagamentos (€10,02) não corresponde ao total (€10,00)."
                                             << "";
    // Both parts are dropped before the sum is compared, one for its method and one for its
    // negative value. The message is therefore the one for having no payment, not the one for a
    // sum that differs.
    QTest::newRow("só partes inválidas") << 10.0 << "cheque:10;mb:-1" << false << 0.0 << 0.0 << 0
                                         << "Indica pelo menos uma forma de pagamento." << "";
    QTest::newRow("sem partes") << 10.0 << "" << false << 0.0 << 0.0 << 0
                                << "Indica pelo menos uma forma de pagamento." << "";
}

void TstVenda::pagamentos()
{
    QFETCH(double, total);
    QFETCH(QString, partes);
    QFETCH(bool, ok);
    QFETCH(double, troco);
    QFETCH(double, recebido);
    QFETCH(int, numFormPag);
    QFETCH(QString, descricao);
    QFETCH(QString, linhas);
    BdTeste &t = *m_bd;
    prepararLoja(t);
    const ResultadoVenda r = vender(t.db(), {itemTeste(0, "X", total)}, lerParcelas(partes));
    if (!ok) {
        QVERIFY(!r.ok);
        QCOMPARE(r.erro, descricao);
        QCOMPARE(contar(t, "docs"), 0);
        return;
    }
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.troco, troco);
    // Read on the sale's own connection. The case registers one document, so the query needs no
    // filter.
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec("SELECT recebido, pago, pendente, num_form_pag, des_form_pag FROM docs"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), recebido);
    // For these types "pago" repeats the amount received, change included: with 20.00 tendered for
    // 12.50 both columns hold 20.00, and nothing is left pending.
    QCOMPARE(q.value(1).toDouble(), recebido);
    QCOMPARE(q.value(2).toDouble(), 0.0);
    QCOMPARE(q.value(3).toInt(), numFormPag);
    QCOMPARE(q.value(4).toString(), descricao);
    QStringList guardadas;
    // The subquery adds the date and time of the single document to each row, so the loop can
    // check that a payment is stamped with its document's moment rather than with a later reading
    // of the clock.
    QVERIFY(q.exec("SELECT metodo_cod, metodo_label, valor, criado_em, (SELECT d_doc || ' ' || h_doc FROM docs) "
                   "FROM doc_pagamentos ORDER BY id"));
    while (q.next()) {
        guardadas << QStringLiteral("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toString(),
                                                                            QString::number(q.value(2).toDouble(), 'f', 2));
        QCOMPARE(q.value(3).toString(), q.value(4).toString());
    }
    // ORDER BY id gives the order of insertion, which has to match the order in which the parts
    // were given.
    QCOMPARE(guardadas.join(';'), linhas);
    // The result carries the kept parts.
    QCOMPARE(r.pagamentos.size(), guardadas.size());
    // The parts in the result have their tendered amount settled: for "mb:10;cash:5:10" they carry
    // 10.00 and 10.00, which add up to the 20.00 of the document. Rounding removes what is left
    // over from adding doubles.
    double somaRecebido = 0;
    for (const Parcela &p : r.pagamentos)
        somaRecebido += p.recebido;
    QCOMPARE(arredondarCentimos(somaRecebido), recebido);
}

void TstVenda::recusas_data()
{
    // The statements run after prepararLoja, so each row takes away one thing from a shop that
    // could otherwise sell, and the message can be traced to that one change.
    QTest::addColumn<QStringList>("preparar");
    QTest::addColumn<QString>("forcado");
    QTest::addColumn<QStringList>("cliente"); // nome, nif, morada, cp, localidade
    QTest::addColumn<bool>("vazia");
    QTest::addColumn<QString>("erro");
    const QStringList completo{"Ana Lda", "500100200", "Rua 1", "1000-001", "Lisboa"};
    const QString incompleto = QStringLiteral("A Fatura exige cliente com Nome, NIF, Morada, Código postal e "
                                              "Localidade preenchidos.");
    const QString caixa = QStringLiteral("A caixa está fechada. Abre a caixa antes de registar vendas.");
    QTest::newRow("conta vazia") << QStringList() << "" << QStringList() << true << "A conta está vazia.";
    QTest::newRow("caixa fechada") << QStringList{"DELETE FROM caixa_sessao"} << "" << QStringList() << false
                                   << caixa;
    // Renaming the table makes the drawer impossible to read. That must refuse the sale just as a
    // closed drawer does, not let it through.
    QTest::newRow("caixa ilegível conta como fechada")
        << QStringList{"ALTER TABLE caixa_sessao RENAME TO caixa_sessao_x"} << "" << QStringList() << false << caixa;
    // The open session belongs to another drawer, so it does not count for this station. Forcing
    // FR shows that the drawer is required for more than the simplified invoice.
    QTest::newRow("caixa aberta noutro posto") << QStringList{"UPDATE caixa_sessao SET posto = 2"} << "FR"
                                               << QStringList() << false << caixa;
    // The data is complete, but 999999990 is the number of the final consumer and does not
    // identify a customer, so it counts as missing. The two rows that follow show that blanks
    // count as missing too.
    QTest::newRow("FT consumidor final")
        << QStringList() << "FT" << QStringList{"Ana", "999999990", "Rua 1", "1000-001", "Lisboa"} << false
        << incompleto;
    QTest::newRow("FT sem localidade")
        << QStringList() << "ft" << QStringList{"Ana", "500100200", "Rua 1", "1000-001", "  "} << false << incompleto;
    QTest::newRow("FT nif só espaços")
        << QStringList() << "FT" << QStringList{"Ana", "   ", "Rua 1", "1000-001", "Lisboa"} << false << incompleto;
    // All five fields are filled, but "500100200" is not on file: the customer inserted by the
    // case is 500100201. The number has to exist in clientes, and being well filled in is not
    // enough.
    QTest::newRow("FT cliente inexistente")
        << QStringList() << "FT" << completo << false << "Cliente não encontrado no ficheiro de clientes.";
    // The series is not known until the case has its database, so the message carries %SERIE%,
    // which recusas replaces with the current series before comparing.
    QTest::newRow("série não registada")
        << QStringList{"DELETE FROM series_at"} << "" << QStringList() << false
        << I18n::t("fis.serie_nao_registada_erro", {{"doc_type", "FS"}, {"serie", "%SERIE%"}});
    // A code that is present but not accepted gives the same message as a series without any.
    QTest::newRow("série com código inválido")
        << QStringList{"UPDATE series_at SET cod_validacao = 'FA12FA1'"} << "" << QStringList() << false
        << I18n::t("fis.serie_nao_registada_erro", {{"doc_type", "FS"}, {"serie", "%SERIE%"}});
    // Only the series of type 2 is switched off, so the sale has to be forced to FR to meet it.
    QTest::newRow("série desativada")
        << QStringList{"UPDATE series_at SET ativa = 0 WHERE tipo_doc = 2"} << "FR" << QStringList() << false
        << I18n::t("fis.serie_at_desativada_erro", {{"doc_type", "FR"}, {"serie", "%SERIE%"}});
    // The plate is stored in lower case with blanks around it, and the message shows it trimmed
    // and in capitals.
    QTest::newRow("autovenda sem GT global")
        << QStringList{"INSERT OR REPLACE INTO config VALUES ('autovenda_ativo', '1')",
                       "INSERT OR REPLACE INTO config VALUES ('autovenda_matricula', ' aa-11-bb ')",
                       "INSERT OR REPLACE INTO config VALUES ('autovenda_bloq_sem_gt', '1')"}
        << "" << QStringList() << false << I18n::t("autovenda.erro_sem_gt", {{"matricula", "AA-11-BB"}});
}

void TstVenda::recusas()
{
    QFETCH(QStringList, preparar);
    QFETCH(QString, forcado);
    QFETCH(QStringList, cliente);
    QFETCH(bool, vazia);
    QFETCH(QString, erro);
    BdTeste &t = *m_bd;
    prepararLoja(t);
    QVERIFY(t.exec("INSERT INTO clientes (contribuinte, nome) VALUES ('500100201', 'Outro')"));
    for (const QString &sql : preparar)
        QVERIFY(t.exec(sql));
    const int a = artigo(t, "A", 5);
    // Taken after the preparing statements and the new article, so that the comparison at the end
    // sees only what the refused sale did.
    const QString antes = fotografia(t);
    QList<ItemComanda> itens;
    if (!vazia)
        itens << itemTeste(a, "A", 8.5);
    // The list holds the name before the tax number while Adquirente takes the tax number first,
    // hence value(1) before value(0). For an empty list value() gives empty strings, which means a
    // sale without a customer.
    const ResultadoVenda r = t.db().registarVendaReal({}, itens, dinheiro(8.5), kOperador, {},
                                                      Adquirente{cliente.value(1), cliente.value(0), cliente.value(2), cliente.value(3), cliente.value(4)},
                                                      forcado);
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, QString(erro).replace("%SERIE%", t.db().serieAtual(t.db().postoAtual())));
    // A refusal must not hand back an id, a number or an ATCUD that a caller could take for an
    // issued document.
    QVERIFY(r.doc_id == 0 && r.numero == 0 && r.atcud.isEmpty());
    QCOMPARE(fotografia(t), antes);
}

void TstVenda::faturaCredito_data()
{
    QTest::addColumn<QString>("prazo"); // empty: no setting
    QTest::addColumn<int>("dias");
    // A missing, unreadable or negative term gives 30 days. Zero is a valid term and makes the
    // invoice due on the day it is issued.
    QTest::newRow("sem definição") << "" << 30;
    QTest::newRow("texto") << "abc" << 30;
    QTest::newRow("negativo") << "-5" << 30;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("dez") << "10" << 10;
}

void TstVenda::faturaCredito()
{
    QFETCH(QString, prazo);
    QFETCH(int, dias);
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    prepararLoja(t, false); // an invoice on credit needs no open drawer
    if (!prazo.isEmpty())
        QVERIFY(db.configSet("fatura_prazo_dias", prazo));
    // A credit limit of 0 does not hold back this invoice of 250.00, so 0 works as no limit rather
    // than as no credit.
    QVERIFY(t.exec("INSERT INTO clientes (contribuinte, nome, limite_credito) VALUES ('500100200', 'Ana Lda', 0)"));
    // The cash part is passed on purpose: an FT ignores payments, so no change, no payment row and
    // no paid amount may come from the 300 tendered.
    const ResultadoVenda r = db.registarVendaReal({}, {itemTeste(0, "X", 250.0)}, {parcela("cash", 250, 300)},
                                                  kOperador, {},
                                                  Adquirente{"500100200", " Ana Lda ", " Rua 1 ", "1000-001", "Lisboa"},
                                                  "ft");
    QVERIFY2(r.ok, qPrintable(r.erro));
    const QString venc = QDate::currentDate().addDays(dias).toString("yyyy-MM-dd");
    QCOMPARE(r.doc_type, QStringLiteral("FT"));
    QCOMPARE(r.d_venc, venc);
    QCOMPARE(r.troco, 0.0);
    QVERIFY(r.pagamentos.isEmpty());
    // The result carries the customer's name and address trimmed, whereas the row keeps the
    // blanks.
    QCOMPARE(r.adq_nome, QStringLiteral("Ana Lda"));
    QCOMPARE(r.adq_morada, QStringLiteral("Rua 1"));
    QSqlQuery q(db.ligacao());
    QVERIFY(q.exec("SELECT tipo_doc, d_venc, pendente, pago, recebido, num_form_pag, des_form_pag, nome_cf, "
                   "cliente_morada FROM docs"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 3);
    QCOMPARE(q.value(1).toString(), venc);
    // The whole total stays pending and nothing is received or paid, the reverse of an FS or FR.
    QCOMPARE(q.value(2).toDouble(), 250.0);
    QCOMPARE(q.value(3).toDouble(), 0.0);
    QCOMPARE(q.value(4).toDouble(), 0.0);
    QCOMPARE(q.value(5).toInt(), 0);
    QCOMPARE(q.value(6).toString(), "CREDITO|Venc:" + venc);
    QCOMPARE(q.value(7).toString(), QStringLiteral(" Ana Lda ")); // names are stored as given
    QCOMPARE(q.value(8).toString(), QStringLiteral(" Rua 1 "));
    QCOMPARE(contar(t, "doc_pagamentos"), 0);
}

void TstVenda::limiteCreditoContaNifSemEspacos()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    prepararLoja(t);
    QVERIFY(t.exec("INSERT INTO clientes (contribuinte, nome, limite_credito) VALUES ('500100200', 'Ana', 500)"));
    // Only the total and the way the tax number is typed change between calls. No payments are
    // passed, as an FT does not need them.
    auto fatura = [&](double total, const QString &nif) {
        return db.registarVendaReal({}, {itemTeste(0, "X", total)}, {}, kOperador, {},
                                    Adquirente{nif, "Ana", "Rua", "1000", "Lx"}, "FT");
    };
    // The tax number typed with blanks is stored trimmed, so the balance sees it.
    ResultadoVenda r = fatura(450.0, "  500100200 ");
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.adq_nif, QStringLiteral("500100200"));
    QCOMPARE(t.valor("SELECT contribuinte FROM docs").toString(), QStringLiteral("500100200"));
    QCOMPARE(db.clienteSaldoQml("500100200"), 450.0);

    // 450.00 already owed plus 50.01 is 500.01, one cent over the limit of 500.00. The invoice of
    // 50.00 further down reaches exactly 500.00 and is accepted, so the limit itself may be used
    // up.
    r = fatura(50.01, "500100200");
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, QStringLiteral("Limite de crédito excedido.\nLimite: €500,00 · Em dívida: €450,00 · "
                                    "Esta fatura: €50,01"));
    QCOMPARE(contar(t, "docs"), 1);
    r = fatura(50.00, "500100200 ");
    QVERIFY2(r.ok, qPrintable(r.erro));
    // The refused invoice took no number: the next accepted one is 2.
    QCOMPARE(r.numero, 2);
}

// A credit limit another writer (the catalogue pull) lowers while the invoice
// is on its way is the one it is checked against: the check stands inside the
// document's transaction.
void TstVenda::limiteCreditoMudadoEntre()
{
    BdTeste &t = *m_bd;
    prepararLoja(t);
    QVERIFY(t.exec("INSERT INTO clientes (contribuinte, nome, limite_credito) VALUES ('500100200', 'Ana', 500)"));
    ResultadoVenda r;
    {
        // The other writer lives only within this block, so it is gone before the documents are
        // counted. It lowers the limit from 500 to 100: an invoice of 200.00 fits under the old
        // limit but not under the new one, so the result tells which one was read.
        EscritorEntre outro(t.db());
        QVERIFY2(outro.escrever({"UPDATE clientes SET limite_credito = 100 WHERE contribuinte = '500100200'"}),
                 qPrintable(outro.erro()));
        r = t.db().registarVendaReal({}, {itemTeste(0, "X", 200.0)}, {}, kOperador, {},
                                     Adquirente{"500100200", "Ana", "Rua", "1000", "Lx"}, "FT");
        // Without this check the case could pass without the other writer's change having gone in
        // at all.
        QVERIFY(outro.confirmado());
    }
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, QStringLiteral("Limite de crédito excedido.\nLimite: €100,00 · Em dívida: €0,00 · "
                                    "Esta fatura: €200,00"));
    QCOMPARE(contar(t, "docs"), 0);
}

void TstVenda::vendaDaMesa()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    prepararLoja(t);
    // The blanks are there to be trimmed: the result must carry 509999999 as the issuer's number.
    QVERIFY(db.configSet("loja_nif", "  509999999 "));
    const int a = artigo(t, "A", 10);
    const int b = artigo(t, "B", 4);
    const int conta = db.abrirConta(3, kOperador, "Mesa 3");
    QVERIFY(conta > 0);

    // Two bills of the table: one by its account, one by the id list; a third
    // already settled and a fourth cancelled stay out.
    ItemComanda ia = itemTeste(a, "A", 2.50, 2);
    // Price 10.00 less the 10% set below gives 9.00. Together the three lines cover two taxed
    // rates, a discount and an exempt line without an article.
    ItemComanda ib = itemTeste(b, "B", 10.0, 1, taxaIva("intermedia"));
    ib.desconto_pct = 10;
    ItemComanda isento = itemTeste(0, "SDR", 0.10, 3, 0);
    const QList<ItemComanda> itens{ia, ib, isento};
    // cm1 and cm4 belong to the account and are not in the id list; cm2 has no account and is
    // reached by its id alone; cm3 is reached both ways. This shows that settled and cancelled
    // bills are left out however they are found.
    const ResultadoVenda cm1 = db.registarConsulta(itens, 3, "Mesa 3", kOperador, conta);
    const ResultadoVenda cm2 = db.registarConsulta(itens, 3, "Mesa 3", kOperador, 0);
    const ResultadoVenda cm3 = db.registarConsulta(itens, 3, "Mesa 3", kOperador, conta);
    const ResultadoVenda cm4 = db.registarConsulta(itens, 3, "Mesa 3", kOperador, conta);
    QVERIFY(cm1.ok && cm2.ok && cm3.ok && cm4.ok);
    // 99 is a document id of the test's own, so that a later change of the link would be seen.
    QVERIFY(t.exec(QStringLiteral("UPDATE consultas SET consolidada = 1, doc_id_final = 99 WHERE id = %1").arg(cm3.doc_id)));
    QVERIFY(t.exec(QStringLiteral("UPDATE consultas SET anulado = 1 WHERE id = %1").arg(cm4.doc_id)));

    // 5.00 + 9.00 + 0.30 = 14.30
    Adquirente soNif;
    // A tax number without a name: the number is trimmed and kept, the result leaves the name
    // empty, and the stored row says "Consumidor Final".
    soNif.nif = QStringLiteral(" 123456789 ");
    // 20.00 tendered for 14.30 gives the change of 5.70 expected below.
    const ResultadoVenda r = db.registarVendaReal(ContaLida{conta}, itens, {parcela("cash", 14.30, 20)}, kOperador,
                                                  {int(cm2.doc_id), int(cm3.doc_id)}, soNif, "");
    QVERIFY2(r.ok, qPrintable(r.erro));
    const QString serie = db.serieAtual(db.postoAtual());
    const QStringList refs{QStringLiteral("CM %1/1").arg(serie), QStringLiteral("CM %1/2").arg(serie)};

    // The returned record.
    QCOMPARE(r.doc_type, QStringLiteral("FS"));
    QCOMPARE(r.doc_serie, serie);
    QCOMPARE(r.numero, 1);
    // The ATCUD is the validation code of the series, a hyphen and the document number.
    QCOMPARE(r.atcud, QStringLiteral("CODFSX1Z9-1"));
    QCOMPARE(r.total, 14.30);
    QCOMPARE(r.troco, 5.70);
    QCOMPARE(r.refs_cm, refs);
    QCOMPARE(r.emit_nif, QStringLiteral("509999999"));
    QCOMPARE(r.adq_nif, QStringLiteral("123456789"));
    QVERIFY(r.adq_nome.isEmpty());
    // A new sale comes back without its date and time; those are in the row. dataAssinadaNoTalao
    // depends on this too.
    QVERIFY(r.d_doc.isEmpty() && r.h_doc.isEmpty() && r.d_venc.isEmpty());
    QCOMPARE(r.nr_cert, 0);
    QVERIFY(!r.segunda_via);
    QVERIFY(r.gt_global.isEmpty());

    // The document row.
    QSqlQuery q(db.ligacao());
    // The values are read by position, so a column added to this list has to go at the end or the
    // indexes below will shift.
    QVERIFY(q.exec("SELECT tipo_doc, posto, numero, emitido, d_doc, h_doc, d_venc, d_sys, num_operador, num_cf, "
                   "nome_cf, contribuinte, num_form_pag, nr_parcelas, n_dec, tot_material, tot_desconto, "
                   "tot_liquido, tot_iva, tot_valor, key_version, nr_cert, atcud, obs, anulado, n_reimp, uid, "
                   "key_chrs, id FROM docs"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toInt(), 1);
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(q.value(3).toInt(), 1);
    QCOMPARE(q.value(4).toString(), QDate::currentDate().toString("yyyy-MM-dd"));
    QVERIFY(QTime::fromString(q.value(5).toString(), "HH:mm:ss").isValid());
    QCOMPARE(q.value(6).toString(), q.value(4).toString());
    QCOMPARE(q.value(7).toString(), q.value(4).toString());
    QCOMPARE(q.value(8).toInt(), kOperador);
    QCOMPARE(q.value(9).toInt(), 0);
    QCOMPARE(q.value(10).toString(), QStringLiteral("Consumidor Final"));
    QCOMPARE(q.value(11).toString(), QStringLiteral("123456789"));
    QCOMPARE(q.value(12).toInt(), 2);
    QCOMPARE(q.value(13).toInt(), 1);
    QCOMPARE(q.value(14).toInt(), 2);
    // Bases: 5.00 at the normal rate, 9.00 at the intermediate, 0.30 exempt.
    const double base = baseDe(5.0, ia.iva) + baseDe(9.0, ib.iva) + 0.30;
    QCOMPARE(q.value(15).toDouble(), base);
    // The discount of the document is the sum over its lines: only B has one, 10% of 10.00.
    QCOMPARE(q.value(16).toDouble(), 1.00);
    QCOMPARE(q.value(17).toDouble(), base);
    // The tax is what remains of the total after the bases, so that net and tax add up to 14.30 to
    // the cent.
    QCOMPARE(q.value(18).toDouble(), arredondarCentimos(14.30 - base));
    QCOMPARE(q.value(19).toDouble(), 14.30);
    QCOMPARE(q.value(20).toInt(), 1);
    QCOMPARE(q.value(21).toInt(), 0);
    QCOMPARE(q.value(22).toString(), r.atcud);
    QCOMPARE(q.value(23).toString(), "Orig: " + refs.join(", "));
    QCOMPARE(q.value(24).toInt(), 0);
    QCOMPARE(q.value(25).toInt(), 0);
    QCOMPARE(q.value(26).toString().size(), 36);
    QCOMPARE(q.value(27).toString(), r.key_chrs);
    QCOMPARE(q.value(28).toLongLong(), r.doc_id);

    // Lines in input order, steps of 5.
    QVERIFY(q.exec("SELECT linha_f, codigo, unidade, quantidade, com_iva, preco_unit, iva, valor, opr, desconto, "
                   "desconto_pct, iva_isencao, iva_isencao_mencao, artigo_uid, tipo_doc, posto, numero "
                   "FROM doc_linhas ORDER BY id"));
    QStringList linhas;
    while (q.next()) {
        QStringList c;
        // NULL is written out so that a column without a value differs from one holding an empty
        // text.
        for (int i = 0; i < 17; ++i)
            c << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        linhas << c.join(QLatin1Char('|'));
    }
    // The line without a rate carries the exemption code M99 and its legal mention, and the taxed
    // lines have NULL in both. SDR has no article, so its artigo_uid is NULL as well.
    QCOMPARE(linhas, QStringList({"5|A|un|2|1|2.5|" + txtTaxa(ia.iva) + "|5|1|0|0|NULL|NULL|uid-A|1|1|1",
                                  "10|B|un|1|1|10|" + txtTaxa(ib.iva) + "|9|1|1|10|NULL|NULL|uid-B|1|1|1",
                                  "15|SDR|un|3|1|0.1|0|0.3|1|0|0|M99|Não sujeito - DL n.º 152-D/2017, de 11 de "
                                  "dezembro|NULL|1|1|1"}));

    // Consultations: linked and consolidated once; the settled and cancelled ones untouched.
    QVERIFY(q.exec("SELECT consulta_id, cm_doc_type, cm_serie, cm_numero, doc_id FROM doc_consultas ORDER BY consulta_id"));
    QStringList ligadas;
    while (q.next())
        ligadas << QStringLiteral("%1 %2 %3/%4 %5").arg(q.value(0).toInt()).arg(q.value(1).toString(),
                                                                               q.value(2).toString())
                       .arg(q.value(3).toInt()).arg(q.value(4).toLongLong());
    // One link for each bill of the table that was still open, even though the account found one
    // and the id list the other.
    QCOMPARE(ligadas, QStringList({QStringLiteral("%1 CM %2/1 %3").arg(cm1.doc_id).arg(serie).arg(r.doc_id),
                                   QStringLiteral("%1 CM %2/2 %3").arg(cm2.doc_id).arg(serie).arg(r.doc_id)}));
    // Each entry reads id:settled:final document. The inner ORDER BY feeds group_concat in id
    // order; cm3 keeps its 99 and cm4 stays without a document.
    QCOMPARE(t.valor(QStringLiteral("SELECT group_concat(id || ':' || consolidada || ':' || COALESCE(doc_id_final, 0)) "
                                    "FROM (SELECT * FROM consultas ORDER BY id)"))
                 .toString(),
             QStringLiteral("%1:1:%5,%2:1:%5,%3:1:99,%4:0:0")
                 .arg(cm1.doc_id)
                 .arg(cm2.doc_id)
                 .arg(cm3.doc_id)
                 .arg(cm4.doc_id)
                 .arg(r.doc_id));

    // The open account is gone; stock went out of the main warehouse.
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas WHERE id = %1").arg(conta)).toInt(), 0);
    // 10 - 2 = 8 for A and 4 - 1 = 3 for B. The SDR line has article id 0 and leaves no movement,
    // so the list below has two entries.
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = %1").arg(a)).toDouble(), 8.0);
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = %1").arg(b)).toDouble(), 3.0);
    QCOMPARE(t.valor(QStringLiteral("SELECT group_concat(artigo_id || ':' || qtd || ':' || tipo || ':' || doc_type || ':' "
                                    "|| numero || ':' || doc_id) FROM stock_movimentos"))
                 .toString(),
             QStringLiteral("%1:-2:venda:FS:1:%3,%2:-1:venda:FS:1:%3").arg(a).arg(b).arg(r.doc_id));
}

// The open account a sale closes must still be the one its lines were read
// from; a request without the version (an older terminal) only needs it to
// exist. A refusal writes nothing and leaves the number unused.
void TstVenda::contaDaVenda_data()
{
    QTest::addColumn<QString>("noutroPosto"); // after the lines were read: "", "mudou" or "pagou"
    QTest::addColumn<bool>("comVersao");
    QTest::addColumn<bool>("aceite");
    QTest::newRow("como foi lida") << "" << true << true;
    QTest::newRow("como foi lida, sem versao") << "" << false << true;
    QTest::newRow("linhas mudadas") << "mudou" << true << false;
    // Without a version the sale cannot tell that the lines have changed, so it is accepted. In
    // the last row the account itself is gone, which is noticed with or without a version.
    QTest::newRow("linhas mudadas, sem versao") << "mudou" << false << true;
    QTest::newRow("ja paga") << "pagou" << true << false;
    QTest::newRow("ja paga, sem versao") << "pagou" << false << false;
}

void TstVenda::contaDaVenda()
{
    QFETCH(QString, noutroPosto);
    QFETCH(bool, comVersao);
    QFETCH(bool, aceite);
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    prepararLoja(t);
    const int a = artigo(t, "A", 10);
    const QList<ItemComanda> itens{itemTeste(a, "A", 2.5, 2)};
    const int conta = db.abrirConta(4, kOperador, "Mesa 4");
    QVERIFY(conta > 0);
    int versao = 0;
    // The first write is made against version 0 and gives back the new version, which stands for
    // what this terminal read.
    QCOMPARE(db.atualizarConta(conta, 0, itens, 5.0, &versao), DatabaseManager::EscritaConta::Ok);
    // The other station's write asks for no new version back, so "versao" stays at the one read
    // before and is now out of date.
    if (noutroPosto == QLatin1String("mudou"))
        QCOMPARE(db.atualizarConta(conta, versao, {itens.first(), itemTeste(a, "A", 2.5, 1)}, 7.5),
                 DatabaseManager::EscritaConta::Ok);
    else if (noutroPosto == QLatin1String("pagou"))
        QVERIFY(db.registarVendaReal(ContaLida{conta, versao}, itens, dinheiro(5), kOperador, {}, {}, "").ok);
    // Taken after the other station's action, because its changes are to stay; only what the
    // refused sale adds would make a difference.
    const QString antes = fotografia(t);

    // Set up before the sale so that the line logged by the refusal is caught.
    CapturaLog log;
    const ResultadoVenda r =
        db.registarVendaReal(ContaLida{conta, comVersao ? versao : -1}, itens, dinheiro(5), kOperador, {}, {}, "");
    QCOMPARE(r.ok, aceite);
    // The flag is raised for a lost account, which lets a caller tell this refusal from others
    // without reading the message.
    QCOMPARE(r.conta_alterada, !aceite);
    if (aceite) {
        QCOMPARE(contar(t, "contas_abertas"), 0);
        return;
    }
    QCOMPARE(r.erro, I18n::t("erro.conta_paga_noutro_posto"));
    QCOMPARE(r.doc_id, 0);
    QCOMPARE(fotografia(t), antes);
    QVERIFY(log.contem(QStringLiteral("conta aberta %1").arg(conta)));
    // The form the serving station answers a terminal with carries the refusal.
    QVERIFY(ResultadoVenda::deJson(r.paraJson()).conta_alterada);
    // The number was not used.
    const ResultadoVenda seguinte = vender(db, itens, dinheiro(5));
    QVERIFY2(seguinte.ok, qPrintable(seguinte.erro));
    // In the "pagou" rows the other station's sale took number 1, so the next one is 2. In the
    // other refused row nothing was issued before, and it is 1.
    QCOMPARE(seguinte.numero, noutroPosto == QLatin1String("pagou") ? 2 : 1);
    QCOMPARE(cadeiaValida(t, "docs", "FS", seguinte.doc_serie), seguinte.numero);
}

void TstVenda::numeracaoAtcudEAssinatura()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    prepararLoja(t);
    QVERIFY(t.exec("INSERT INTO clientes (contribuinte, nome) VALUES ('500100200', 'Ana')"));
    auto ft = [&](double v) {
        return db.registarVendaReal({}, {itemTeste(0, "X", v)}, {}, kOperador, {},
                                    Adquirente{"500100200", "Ana", "R", "C", "L"}, "FT");
    };
    const QString serie1 = db.serieAtual(1);
    QStringList sequencia;
    // The elements of a braced list are evaluated from left to right, so the seven documents are
    // registered in the order written, before the loop starts looking at them.
    for (const ResultadoVenda &r : {vender(db, {itemTeste(0, "X", 3)}, dinheiro(3)), vender(db, {itemTeste(0, "X", 4)}, dinheiro(4)),
                                    vender(db, {itemTeste(0, "X", 150)}, dinheiro(150)), ft(20),
                                    vender(db, {itemTeste(0, "X", 5)}, dinheiro(5), "FR"), vender(db, {itemTeste(0, "X", 6)}, dinheiro(6)),
                                    ft(21)}) {
        QVERIFY2(r.ok, qPrintable(r.erro));
        sequencia << QStringLiteral("%1 %2 %3").arg(r.doc_type).arg(r.numero).arg(r.atcud);
    }
    // Each type counts on its own, even when the types are mixed. The sale of 150 is over the
    // simplified limit and becomes FR 1 without being forced; the forced one is then FR 2.
    QCOMPARE(sequencia, QStringList({"FS 1 CODFSX1Z9-1", "FS 2 CODFSX1Z9-2", "FR 1 CODFRX1Z9-1", "FT 1 CODFTX1Z9-1",
                                     "FR 2 CODFRX1Z9-2", "FS 3 CODFSX1Z9-3", "FT 2 CODFTX1Z9-2"}));

    // Another station number: its own series, numbered from 1.
    QVERIFY(db.configSet("sync_posto", "2"));
    prepararLoja(t, false);
    const QString serie2 = db.serieAtual(2);
    QVERIFY(serie2 != serie1);
    const ResultadoVenda r2 = vender(db, {itemTeste(0, "X", 7)}, dinheiro(7));
    QVERIFY2(r2.ok, qPrintable(r2.erro));
    QCOMPARE(r2.numero, 1);
    QCOMPARE(r2.doc_serie, serie2);
    QCOMPARE(r2.atcud, QStringLiteral("CODFSX2Z9-1"));
    QCOMPARE(t.valor("SELECT posto FROM docs WHERE id = " + QString::number(r2.doc_id)).toInt(), 2);

    // Each chain verifies with the public key.
    QCOMPARE(cadeiaValida(t, "docs", "FS", serie1), 3);
    QCOMPARE(cadeiaValida(t, "docs", "FR", serie1), 2);
    QCOMPARE(cadeiaValida(t, "docs", "FT", serie1), 2);
    QCOMPARE(cadeiaValida(t, "docs", "FS", serie2), 1);
}

void TstVenda::slotsIva_data()
{
    QTest::addColumn<QStringList>("categorias");
    // Lines of 10.00 each.
    QTest::newRow("só a reduzida") << QStringList{"reduzida"};
    QTest::newRow("duas taxas, ordem crescente") << QStringList{"normal", "intermedia"};
    QTest::newRow("as quatro taxas") << QStringList{"normal", "isento", "intermedia", "reduzida"};
}

void TstVenda::slotsIva()
{
    QFETCH(QStringList, categorias);
    QList<double> taxas;
    for (const QString &c : categorias)
        taxas << taxaIva(c);
    // The rates in ascending order, then the slots' filler: the Portuguese
    // rates in the table's order.
    QList<double> ordem = taxas;
    std::sort(ordem.begin(), ordem.end());
    // A place that is not used takes the rate at its own position here, with zero base and tax.
    // For "só a reduzida" the first place is the reduced rate with its amounts, followed by the
    // intermediate, reduced and exempt rates with zeros.
    const double enchimento[4] = {taxaIva("normal"), taxaIva("intermedia"), taxaIva("reduzida"), taxaIva("isento")};
    QStringList esperados;
    double totIva = 0.0;
    for (int i = 0; i < 4; ++i) {
        if (i < ordem.size()) {
            const double iva = ivaDe(10.0, ordem.at(i));
            esperados << QStringLiteral("%1:%2:%3").arg(ordem.at(i)).arg(baseDe(10.0, ordem.at(i))).arg(iva);
            totIva += iva;
        } else {
            esperados << QStringLiteral("%1:0:0").arg(enchimento[i]);
        }
    }
    const QString lugares = esperados.join("|");
    BdTeste &t = *m_bd;
    prepararLoja(t);
    QList<ItemComanda> itens;
    for (double taxa : taxas) {
        ItemComanda it = itemTeste(0, "X", 10.0, 1, taxa);
        // The line at rate 0 is given an exemption code; the taxed lines have none.
        it.iva_isencao = taxa == 0 ? QStringLiteral("M07") : QString();
        itens << it;
    }
    const double total = 10.0 * taxas.size();
    // Forced to FR, since these totals of 10.00 to 40.00 would otherwise give an FS.
    const ResultadoVenda r = vender(t.db(), itens, dinheiro(total), "FR");
    QVERIFY2(r.ok, qPrintable(r.erro));
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec("SELECT suj_taxa1, suj_valor1, suj_iva1, suj_taxa2, suj_valor2, suj_iva2, suj_taxa3, suj_valor3, "
                   "suj_iva3, suj_taxa4, suj_valor4, suj_iva4, tot_iva, tot_valor, tot_liquido FROM docs"));
    QVERIFY(q.next());
    QStringList s;
    // The columns come in threes, rate, base and tax, so place i starts at column 3 * i.
    for (int i = 0; i < 4; ++i)
        s << QStringLiteral("%1:%2:%3").arg(q.value(3 * i).toDouble()).arg(q.value(3 * i + 1).toDouble())
                 .arg(q.value(3 * i + 2).toDouble());
    QCOMPARE(s.join("|"), lugares);
    // The document's tax is the sum of the tax already rounded for each rate, and together with
    // the net amount it must give the total back.
    QCOMPARE(q.value(12).toDouble(), arredondarCentimos(totIva));
    QCOMPARE(q.value(13).toDouble(), total);
    QCOMPARE(arredondarCentimos(q.value(14).toDouble() + q.value(12).toDouble()), total);
}

void TstVenda::autovenda()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    prepararLoja(t);
    // The shop has 100, so the refusals below can only come from the van's load of 10.
    const int a = artigo(t, "A", 100);
    for (const char *sql : {"INSERT OR REPLACE INTO config VALUES ('autovenda_ativo', '1')",
                            "INSERT OR REPLACE INTO config VALUES ('autovenda_matricula', 'AA-11-BB')",
                            "INSERT OR REPLACE INTO config VALUES ('autovenda_bloq_stock', '1')"})
        QVERIFY(t.exec(QLatin1String(sql)));
    // The load is tied to the article by its uid, "uid-A", which artigo gives to code "A".
    QVERIFY(db.configSet("autovenda_gt_global_json",
                         R"({"ref":"GT 26A1/5","at_codigo":"ATC123","d_doc":"2026-01-05","inicio_transporte":"2026-01-05 08:00:00","linhas":[{"uid":"uid-A","qtd":10,"desc":"Artigo A"}]})"));

    // More than the van holds under the global document: refused as a whole.
    ResultadoVenda r = vender(db, {itemTeste(a, "A", 1, 11)}, dinheiro(11));
    QVERIFY(!r.ok);
    // The message opens with the reference of the document and then lists the goods that are
    // short, one to a line, so only its beginning is compared.
    QVERIFY2(r.erro.startsWith(I18n::t("autovenda.erro_stock", {{"ref", "GT 26A1/5"}}) + "\n\u2022 "), qPrintable(r.erro));
    QCOMPARE(contar(t, "docs"), 0);

    // Within it: the sale refers to the global document.
    r = vender(db, {itemTeste(a, "A", 1, 6)}, dinheiro(6));
    QVERIFY2(r.ok, qPrintable(r.erro));
    // The result joins the reference and the code into one text to be shown, while the row keeps
    // reference, code and date in columns of their own.
    QCOMPARE(r.gt_global, QStringLiteral("GT 26A1/5 \u00B7 C\u00F3d. AT ATC123"));
    QCOMPARE(t.valor("SELECT gt_global_ref || '|' || gt_global_atcod || '|' || gt_global_data FROM docs").toString(),
             QStringLiteral("GT 26A1/5|ATC123|2026-01-05"));
    // What was sold counts against the van's load.
    r = vender(db, {itemTeste(a, "A", 1, 5)}, dinheiro(5));
    QVERIFY(!r.ok);
    QVERIFY(r.erro.contains("\n\u2022 "));
}

void TstVenda::falhaTardiaNaoDeixaNada_data()
{
    QTest::addColumn<QString>("gatilho");
    QTest::addColumn<QString>("mensagem");
    // Each row makes the write to one table fail, so that the undoing is tested from different
    // points of the registration.
    QTest::newRow("apagar a conta") << "BEFORE DELETE ON contas_abertas" << "conta presa";
    QTest::newRow("ligar a consulta") << "BEFORE INSERT ON doc_consultas" << "ligacao presa";
    QTest::newRow("consolidar a consulta") << "BEFORE UPDATE ON consultas" << "consulta presa";
    QTest::newRow("pagamento") << "BEFORE INSERT ON doc_pagamentos" << "pagamento preso";
    QTest::newRow("linha") << "BEFORE INSERT ON doc_linhas" << "linha presa";
    QTest::newRow("documento") << "BEFORE INSERT ON docs" << "documento preso";
}

void TstVenda::falhaTardiaNaoDeixaNada()
{
    QFETCH(QString, gatilho);
    QFETCH(QString, mensagem);
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    prepararLoja(t);
    const int a = artigo(t, "A", 10);
    // An earlier document gives the chain something to go on from and takes one unit of stock: 10
    // becomes 9.
    QVERIFY(vender(db, {itemTeste(a, "A", 2)}, dinheiro(2)).ok);

    const int conta = db.abrirConta(4, kOperador, "Mesa 4");
    const QList<ItemComanda> itens{itemTeste(a, "A", 2.5, 2), itemTeste(0, "Y", 1)};
    const ResultadoVenda cm = db.registarConsulta(itens, 4, "Mesa 4", kOperador, conta);
    QVERIFY(cm.ok);
    // RAISE(ABORT) makes the statement fail with the row's message, which must then turn up in the
    // sale's error.
    QVERIFY(t.exec(QStringLiteral("CREATE TRIGGER falha %1 BEGIN SELECT RAISE(ABORT, '%2'); END").arg(gatilho, mensagem)));
    const QString antes = fotografia(t);

    CapturaLog log;
    ResultadoVenda r = db.registarVendaReal(ContaLida{conta}, itens, dinheiro(6), kOperador, {int(cm.doc_id)}, {}, "");
    QVERIFY(!r.ok);
    QVERIFY2(r.erro.contains(mensagem), qPrintable(r.erro));
    QCOMPARE(r.doc_id, 0);
    QCOMPARE(fotografia(t), antes);
    // SQLite does not nest transactions, so this would fail if the refused sale had left its own
    // open.
    QVERIFY(db.ligacao().transaction()); // nothing was left open
    QVERIFY(db.ligacao().rollback());

    // The number was not used and the chain goes on unbroken.
    QVERIFY(t.exec("DROP TRIGGER falha"));
    // The same call again: the account and the bill are still there as they were, so the sale can
    // be repeated once the obstacle is gone.
    r = db.registarVendaReal(ContaLida{conta}, itens, dinheiro(6), kOperador, {int(cm.doc_id)}, {}, "");
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.numero, 2);
    QCOMPARE(cadeiaValida(t, "docs", "FS", r.doc_serie), 2);
    // 10 less the first sale's 1 and this sale's 2 is 7. If the failed attempt had also been
    // counted, it would be 5.
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = %1").arg(a)).toDouble(), 7.0);
    QCOMPARE(t.valor(QStringLiteral("SELECT doc_id_final FROM consultas WHERE id = %1").arg(cm.doc_id)).toLongLong(),
             r.doc_id);
    QCOMPARE(contar(t, "contas_abertas"), 0);
}

void TstVenda::semTransacaoSemDocumento()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    prepararLoja(t);
    const int conta = db.abrirConta(4, kOperador, "Mesa 4");
    // A transaction already open on the connection: the sale cannot open its own.
    QVERIFY(db.ligacao().transaction());
    // Taken inside the open transaction, on the same connection as the sale.
    const QString antes = fotografia(t);
    const ResultadoVenda r = db.registarVendaReal(ContaLida{conta}, {itemTeste(0, "X", 3)}, dinheiro(3), kOperador, {},
                                                  {}, "");
    QVERIFY(!r.ok);
    QVERIFY2(r.erro.startsWith("Erro ao gravar: "), qPrintable(r.erro));
    QCOMPARE(fotografia(t), antes);
    // The rollback succeeds only if the transaction is still open, so this also shows that the
    // refused sale did not end a transaction it had not started.
    QVERIFY(db.ligacao().rollback());
    QCOMPARE(contar(t, "docs"), 0);
}

void TstVenda::falhaDeStockNaoDeixaMovimentoParcial()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    prepararLoja(t);
    const int a = artigo(t, "A", 10);
    const int b = artigo(t, "B", 10);
    // The WHEN clause limits the failure to article A, so B in the same sale shows that the others
    // still go through.
    QVERIFY(t.exec(QStringLiteral("CREATE TRIGGER falha BEFORE INSERT ON stock_movimentos WHEN NEW.artigo_id = %1 "
                                  "BEGIN SELECT RAISE(ABORT, 'movimento preso'); END")
                       .arg(a)));
    CapturaLog log;
    const ResultadoVenda r = vender(db, {itemTeste(a, "A", 1, 3), itemTeste(b, "B", 1, 2)}, dinheiro(5));
    // The goods left: the sale stands; the failed movement is undone alone.
    QVERIFY2(r.ok, qPrintable(r.erro));
    QVERIFY(log.contem("Stock: erro na baixa (doc"));
    // A keeps its 10 because its stock change is undone together with the movement that failed. B
    // goes from 10 to 8 and has the only movement, while both lines of the document stay.
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = %1").arg(a)).toDouble(), 10.0);
    QCOMPARE(t.valor(QStringLiteral("SELECT COALESCE(SUM(stock), 0) FROM stock_armazem WHERE artigo_id = %1").arg(a))
                 .toDouble(),
             0.0);
    QCOMPARE(t.valor(QStringLiteral("SELECT stock FROM artigos WHERE id = %1").arg(b)).toDouble(), 8.0);
    QCOMPARE(t.valor("SELECT COUNT(*) FROM stock_movimentos").toInt(), 1);
    QCOMPARE(contar(t, "doc_linhas"), 2);
}

void TstVenda::dataAssinadaNoTalao()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    prepararLoja(t);
    const QDate ontem = QDate::currentDate().addDays(-1);
    // The last second of yesterday, so that a date taken from the real clock instead of the
    // document would differ.
    g_relogio = QDateTime(ontem, QTime(23, 59, 59));
    Relogio::definir(relogioTeste);
    const QVariantMap venda = db.registarVendaRealQml(0, {QVariantMap{{"codigo", "X"}, {"preco_unit", 4.2},
                                                                      {"iva", taxaIva("normal")}}},
                                                      {QVariantMap{{"metodo", "cash"}, {"valor", 4.2}}}, kOperador);
    // Reset before the receipt is prepared: only the sale runs under yesterday's clock.
    Relogio::definir(nullptr);
    QVERIFY2(venda.value("ok").toBool(), qPrintable(venda.value("erro").toString()));
    // The map given to the receipt has no date, so the one on the paper cannot have come from it.
    QVERIFY(venda.value("d_doc").toString().isEmpty());
    QCOMPARE(t.valor("SELECT d_doc || ' ' || h_doc FROM docs").toString(),
             ontem.toString("yyyy-MM-dd") + " 23:59:59");
    // The signature covers the date and time, so the chain verifies only if the stored ones are
    // those that were signed.
    QCOMPARE(cadeiaValida(t, "docs", "FS", venda.value("doc_serie").toString()), 1);

    // Printed after midnight: the paper shows the date and time that were signed.
    const QVariantMap recibo = db.prepararReciboQml("Balcão", "Ana", {QVariantMap{{"codigo", "X"}, {"preco_unit", 4.2}}},
                                                    {QVariantMap{{"metodo", "cash"}, {"valor", 4.2}}}, venda);
    QCOMPARE(recibo.value("dataDoc").toString(), ontem.toString("dd/MM/yyyy"));
    QCOMPARE(recibo.value("horaDoc").toString(), QStringLiteral("23:59:59"));
}

void TstVenda::invocavel()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    prepararLoja(t);
    // The short form (four arguments), by name: a line without "iva" and
    // "quantidade", a payment without "recebido", a non-map entry.
    QVariantMap m;
    const QVariantList itens{QVariantMap{{"codigo", "X"}, {"designacao", "Café"}, {"preco_unit", 0.8}},
                             QVariantMap{{"codigo", "Y"}, {"preco_unit", 1.0}, {"iva", taxaIva("intermedia")},
                                         {"quantidade", 2}}};
    // The entry that is not a map is skipped, and what remains matches the total: 0.80 + 2 × 1.00
    // = 2.80.
    const QVariantList pags{QVariantMap{{"metodo", "mb"}, {"valor", 2.8}}, QVariant(5)};
    // The call goes by name, as QML does it. invokeMethod returns false if no invokable form takes
    // these four arguments, so the defaults of the remaining ones are tested as well.
    QVERIFY(QMetaObject::invokeMethod(&db, "registarVendaRealQml", Q_RETURN_ARG(QVariantMap, m), Q_ARG(int, 0),
                                      Q_ARG(QVariantList, itens), Q_ARG(QVariantList, pags), Q_ARG(int, kOperador)));
    QVERIFY2(m.value("ok").toBool(), qPrintable(m.value("erro").toString()));
    QStringList chaves = m.keys();
    chaves.sort();
    // The exact set of keys, so a key added or dropped for the QML side has to be changed here
    // too. The payments are not among them.
    QCOMPARE(chaves, QStringList({"adq_cp", "adq_localidade", "adq_morada", "adq_nif", "adq_nome", "atcud", "d_doc",
                                  "d_venc", "doc_id", "doc_serie", "doc_type", "emit_nif", "erro", "gt_global",
                                  "h_doc", "key_chrs", "n_via", "nr_cert", "numero", "ok", "refs_cm", "segunda_via",
                                  "total", "troco"}));
    QVERIFY(m.value("d_doc").toString().isEmpty() && m.value("h_doc").toString().isEmpty());
    QVERIFY(m.value("d_venc").toString().isEmpty());
    QCOMPARE(m.value("total").toDouble(), 2.8);
    // Without a customer the result carries the final consumer's number.
    QCOMPARE(m.value("adq_nif").toString(), QStringLiteral("999999990"));
    // A line without "iva" takes the normal rate and one without "quantidade" counts as 1.
    QCOMPARE(t.valor("SELECT group_concat(iva || 'x' || quantidade) FROM doc_linhas").toString(),
             txtTaxa(taxaIva("normal")) + "x1," + txtTaxa(taxaIva("intermedia")) + "x2");
    QCOMPARE(t.valor("SELECT des_form_pag FROM docs").toString(), QStringLiteral("M:|MB 2.80|R:2.80|T:0.00"));

    // A refusal comes back as a map too.
    QVERIFY(QMetaObject::invokeMethod(&db, "registarVendaRealQml", Q_RETURN_ARG(QVariantMap, m), Q_ARG(int, 0),
                                      Q_ARG(QVariantList, QVariantList()), Q_ARG(QVariantList, pags),
                                      Q_ARG(int, kOperador)));
    QVERIFY(!m.value("ok").toBool());
    QCOMPARE(m.value("erro").toString(), QStringLiteral("A conta está vazia."));
}

void TstVenda::gavetaDoServidorContaAsVendas()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    // A serving station numbered 3: documents go under 3, the drawer stays under 1.
    QVERIFY(db.configSet("sync_posto", "3"));
    prepararLoja(t, false);
    QString erro;
    // The drawer is opened here rather than by prepararLoja, so that it is number 1 and starts
    // with a known 50.00.
    QVERIFY2(db.caixaAbrir(kOperador, 50, erro, 1), qPrintable(erro));
    // 20 is tendered but 7.50 goes back as change, so the drawer gains 12.50.
    QVERIFY(vender(db, {itemTeste(0, "X", 12.5)}, {parcela("cash", 12.5, 20)}).ok);
    QVERIFY(vender(db, {itemTeste(0, "X", 5)}, {parcela("mb", 5)}).ok);
    QVERIFY(vender(db, {itemTeste(0, "X", 8)}, {parcela("mb", 4), parcela("cash", 4, 4)}).ok);
    QCOMPARE(t.valor("SELECT group_concat(DISTINCT posto) FROM docs").toString(), QStringLiteral("3"));

    const EstadoCaixa e = db.caixaEstado(1);
    QVERIFY(e.aberta);
    QCOMPARE(e.saldo, 66.5); // 50 + 12.50 + 4.00
    const ResumoFechoCaixa resumo = db.resumoFechoCaixa(e.sessao_id, 1);
    QCOMPARE(resumo.nDocs, 3);
    // The summary counts all methods, 12.50 + 5.00 + 8.00 = 25.50, while the balance above takes
    // in the cash alone.
    QCOMPARE(resumo.totValor, 25.5);
    double esperado = 0, diferenca = 0;
    // The counted amount equals the expected 66.50, so the difference is 0. The last argument
    // names the drawer again, since the station number is 3.
    QVERIFY2(db.caixaFechar(kOperador, 66.5, true, esperado, diferenca, erro, 1), qPrintable(erro));
    QCOMPARE(esperado, 66.5);
    QCOMPARE(diferenca, 0.0);
}

void TstVenda::semChave()
{
    // In the ordinary run this branch starts the child, reports its output if it fails and stops.
    // The child takes the path below.
    if (!filhoSemChave()) {
        // The key check is made once per process: run this case in a process without a key.
        QByteArray saida;
        QVERIFY2(g_chave.correrSemChave("semChave", saida), saida.constData());
        return;
    }
    // Makes sure the child really has no key; otherwise the refusal below would prove nothing.
    QVERIFY(!FiscalManager::assinaturaDisponivel());
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    prepararLoja(t);
    const QString antes = fotografia(t);
    ResultadoVenda r = vender(db, {itemTeste(0, "X", 3)}, dinheiro(3));
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, QStringLiteral("A assinatura fiscal (chave AT) não está disponível nesta versão do programa. "
                                    "O documento não foi emitido. Contacte o suporte Tarvelo."));
    QCOMPARE(fotografia(t), antes);

    // Outside Portugal the document is stored with the digest of its text.
    QVERIFY(db.configSet("fiscal_modulo", "IE"));
    AppFiscal::carregar(&db);
    // The rate is asked from the module just loaded, so that the line has one that belongs to it.
    r = vender(db, {itemTeste(0, "X", 3, 1, AppFiscal::taxaPorCodigo(QStringLiteral("normal")))}, dinheiro(3));
    QVERIFY2(r.ok, qPrintable(r.erro));
    QSqlQuery q(db.ligacao());
    QVERIFY(q.exec("SELECT key_bin, d_doc, d_sys, h_doc, doc_serie FROM docs"));
    QVERIFY(q.next());
    // The previous signature is empty because this is the first document of its series. Number 1
    // also shows that the refused sale used none.
    const QByteArray texto = FiscalManager::textoAssinado(QByteArray(), q.value(1).toString(), q.value(2).toString(),
                                                          q.value(3).toString(), "FS", q.value(4).toString(), 1, 3.0);
    QCOMPARE(q.value(0).toByteArray(), QCryptographicHash::hash(texto, QCryptographicHash::Sha1));
    // The setting goes back to PT and is loaded again, because what AppFiscal has loaded outlives
    // this case's database setting.
    QVERIFY(db.configSet("fiscal_modulo", "PT"));
    AppFiscal::carregar(&db);
}

// Runs the cases with a core application, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TstVenda)
#include "tst_venda.moc"
