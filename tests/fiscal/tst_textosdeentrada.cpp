// Texts from outside (screen, terminal, back office) reach stored documents,
// master data that documents copy, and the pages without C0/C1 control
// characters and bidirectional overrides; what is visible stays.
#include "../stock/FixtureCompras.h"
#include "FiscalTeste.h"

#include "clientes/Cliente.h"
#include "clientes/ReciboCliente.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "db/TextoSemControlo.h"
#include "pagamento/DadosRecibo.h"
#include "pagamento/PaginaRecibo.h"
#include "pagamento/Parcela.h"
#include "ui/caixa/CaixaReciboDialog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

// ESC, GS, BEL, CSI (C1), RIGHT-TO-LEFT OVERRIDE, LEFT-TO-RIGHT ISOLATE and
// POP DIRECTIONAL ISOLATE around visible letters.
const QString kSujo = QStringLiteral("Ca\u001Bf\u001D\u0007\u00E9\u009B\u202EX\u2066Y\u2069");
// This is kSujo with the seven planted characters taken out and nothing put in their place: "Ca",
// "f", "é", "X" and "Y" close up to "CaféXY".
const QString kLimpo = QString::fromUtf8("CaféXY");

// The till is opened for this operator, and the writers that take an operator get the same id.
constexpr int kOperador = 1;

// One cash payment in which the amount and the money received are equal, so there is no change to
// give.
QList<Parcela> dinheiro(double v)
{
    return {Parcela{QStringLiteral("cash"), v, v}};
}

// Whether any of the planted characters is still there.
bool temControlo(const QString &s)
{
    // The list repeats the characters planted in kSujo, so one added there has to be added here
    // too. All of them lie below U+10000, which is why a single QChar is enough to find each.
    for (const char16_t c : {u'\u001B', u'\u001D', u'\u0007', u'\u009B', u'\u202E', u'\u2066', u'\u2069'})
        if (s.contains(QChar(c)))
            return true;
    return false;
}

} // namespace

// Two data-driven tests share one key. ajudante tries textoSemControlo alone; escritores sends
// kSujo through one writer per row and reads back what was stored or drawn. Each row of escritores
// builds its own database, so rows leave nothing behind for one another.
class TstTextosDeEntrada : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ajudante_data();
    void ajudante();
    void escritores_data();
    void escritores();

private:
    // Owned by hand: created in initTestCase and deleted in cleanupTestCase. It starts as null, on
    // which delete does nothing.
    ChaveTeste *m_chave = nullptr;
};

// A failed check here makes Qt Test leave out the test functions, so a key that is not valid is
// reported once and not again for every writer.
void TstTextosDeEntrada::initTestCase()
{
    m_chave = new ChaveTeste;
    QVERIFY(m_chave->valida());
}

// Runs after the last row, when the databases local to escritores are already gone.
void TstTextosDeEntrada::cleanupTestCase()
{
    delete m_chave;
}

// Column names and types must match the QFETCH calls in ajudante. The row of neighbours steps one
// code point outside the removed ranges: U+00A0 follows U+009F, U+2029 comes before U+202A, and
// U+2065 and U+206A enclose the isolates.
void TstTextosDeEntrada::ajudante_data()
{
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("saida");
    // The same pair the writer rows rely on, tried here without a database.
    QTest::newRow("mistura") << kSujo << kLimpo;
    // First and last character of each removed range: U+0000 to U+001F, U+007F to U+009F, U+202A
    // to U+202E, U+2066 to U+2069. QStringLiteral takes its length from the array, so the embedded
    // null does not end the text before the "b".
    QTest::newRow("limites dos intervalos")
        << QStringLiteral("a\u0000\u001F\u007F\u0080\u009F\u202A\u202E\u2066\u2069b") << "ab";
    // Marks next to them are text: left-to-right/right-to-left marks, the
    // zero-width joiner of emoji, the no-break space.
    QTest::newRow("vizinhos que ficam") << QStringLiteral("\u200E\u200F\u200D\u00A0\u2029\u2065\u206A")
                                        << QStringLiteral("\u200E\u200F\u200D\u00A0\u2029\u2065\u206A");
    // Tab, carriage return and line feed are C0 characters as well and go without a space in their
    // place, so text on several lines ends up joined.
    QTest::newRow("quebras e tabulações") << "a\tb\r\nc" << "abc";
}

void TstTextosDeEntrada::ajudante()
{
    QFETCH(QString, entrada);
    QFETCH(QString, saida);
    QCOMPARE(textoSemControlo(entrada), saida);
}

// Each name must equal a string compared in escritores. The last one is served by the final else
// there, so a new name needs a branch of its own before it.
void TstTextosDeEntrada::escritores_data()
{
    QTest::addColumn<QString>("escritor");
    // Each writer and the stored or drawn texts that must come out clean.
    for (const char *e : {"venda", "consulta", "desperdício", "nota de crédito", "cliente", "recibo",
                          "fornecedor no ecrã", "fornecedor do back office", "compra", "documento de armazém",
                          "página do recibo", "página do talão de caixa"})
        QTest::newRow(e) << QString::fromUtf8(e);
}

// Every row prepares the same shop (series, company, open till), then one branch writes dirty text
// and puts what it reads back into lidos. The checks after the branches are common to all rows.
void TstTextosDeEntrada::escritores()
{
    QFETCH(QString, escritor);
    BdTeste t;
    QVERIFY(t.valido());
    DatabaseManager &db = t.db();
    QList<QPair<int, QString>> tipos = tiposDocumentoTeste();
    // Added before registarSeriesTeste, which registers the list as it stands at that moment.
    tipos.append({11, QStringLiteral("RG")});
    QVERIFY(registarSeriesTeste(t, tipos));
    QVERIFY(empresaTeste(t));
    QVERIFY(abrirCaixaTeste(t, kOperador));
    AppFiscal::carregar(&db);
    // The code is dirty too, not just the name and comment; "A", ESC, "1" has to come out as "A1".
    // The price of 2.0 is what dinheiro(2.0) pays in the sale.
    ItemComanda sujo = itemTeste(0, QStringLiteral("A\u001B1"), 2.0);
    sujo.designacao = kSujo;
    sujo.comentarios = {kSujo};

    QStringList lidos; // texts read back
    // QVERIFY2 returns from the lambda only. A query without a value marks the test as failed and
    // adds nothing to lidos, but the calling branch goes on.
    const auto ler = [&](const QString &sql) {
        const QVariant v = t.valor(sql);
        QVERIFY2(v.isValid(), qPrintable(sql));
        lidos << v.toString();
    };

    if (escritor == "venda") {
        // The buyer has an empty tax number and dirty name, address, postcode and town.
        const ResultadoVenda r = db.registarVendaReal({}, {sujo}, dinheiro(2.0), kOperador, {},
                                                      Adquirente{QString(), kSujo, kSujo, kSujo, kSujo},
                                                      QStringLiteral("FR"));
        QVERIFY2(r.ok, qPrintable(r.erro));
        // In SQL, || gives NULL as soon as one side is NULL, so a joined column left unfilled
        // makes the row fail instead of hiding behind its neighbour.
        ler("SELECT designacao || codigo FROM doc_linhas");
        ler("SELECT nome_cf FROM docs");
        ler("SELECT cliente_morada || cliente_cp || cliente_localidade FROM docs");
    } else if (escritor == "consulta") {
        const ResultadoVenda r = db.registarConsulta({sujo}, 0, kSujo, kOperador, 0);
        QVERIFY2(r.ok, qPrintable(r.erro));
        ler("SELECT designacao FROM consulta_linhas");
        ler("SELECT mesa_nome FROM consultas");
    } else if (escritor == "desperdício") {
        // The reason is a plain code; the planted characters go in through the line, the notes and
        // the table name.
        const ResultadoQuebra r = db.registarQuebra({sujo}, QStringLiteral("validade"), kSujo, kOperador, {}, kSujo);
        QVERIFY2(r.ok, qPrintable(r.erro));
        ler("SELECT designacao FROM quebra_linhas");
        ler("SELECT obs FROM quebras");
        ler("SELECT mesa_nome FROM quebras");
    } else if (escritor == "nota de crédito") {
        // A credit note needs a document to credit, so a clean sale comes first. Both end up in
        // docs, hence the filter on doc_type when the reason is read.
        const ResultadoVenda v = db.registarVendaReal({}, {itemTeste(0, "A", 2.0)}, dinheiro(2.0), kOperador, {}, {},
                                                      QString());
        QVERIFY2(v.ok, qPrintable(v.erro));
        const ResultadoNotaCredito r = db.emitirNotaCredito(int(v.doc_id), QStringLiteral("outro"), kSujo, kOperador);
        QVERIFY2(r.ok, qPrintable(r.erro));
        ler("SELECT nc_motivo FROM docs WHERE doc_type = 'NC'");
    } else if (escritor == "cliente") {
        Cliente c;
        // The tax number stays clean because the row is looked up by it.
        c.contribuinte = QStringLiteral("123456789");
        c.nome = kSujo;
        c.morada = kSujo;
        c.cod_postal = kSujo;
        c.localidade = kSujo;
        QString erro;
        QVERIFY2(db.clienteGravar(c, erro), qPrintable(erro));
        ler("SELECT nome || morada || cod_postal || localidade FROM clientes WHERE contribuinte = '123456789'");
    } else if (escritor == "recibo") {
        // A customer stored before this rule, with the characters in its name.
        QVERIFY(t.exec(QStringLiteral("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) "
                                      "VALUES ('123456789', '%1', 'Rua', '1000-001', 'Lisboa')")
                           .arg(kSujo)));
        // Sold without payments, the invoice leaves 2.0 open, which the receipt below settles in
        // full.
        const ResultadoVenda ft = db.registarVendaReal({}, {itemTeste(0, "A", 2.0)}, {}, kOperador, {},
                                                       Adquirente{"123456789", kSujo, "Rua", "1000-001", "Lisboa"},
                                                       QStringLiteral("FT"));
        QVERIFY2(ft.ok, qPrintable(ft.erro));
        // No name is passed here, so the one on the receipt has to come from data already stored.
        const ResultadoRecibo r =
            db.registarRecibo(QStringLiteral("123456789"), {AlocacaoRecibo{ft.doc_id, 2.0}}, "cash", 2.0, kOperador);
        QVERIFY2(r.ok, qPrintable(r.erro));
        ler("SELECT nome_cf FROM recibos");
        ler("SELECT nome_cf FROM docs WHERE doc_type = 'FT'");
    } else if (escritor == "fornecedor no ecrã") {
        const QVariantMap r = db.fornecedorGravarQml({{"nome", kSujo}, {"morada", kSujo}, {"contribuinte", "5\u001B01"}});
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        ler("SELECT nome || morada || contribuinte FROM fornecedores WHERE contribuinte = '501'");
    } else if (escritor == "fornecedor do back office") {
        // The call's outcome is not looked at; finding the row under its uid shows that it was
        // applied.
        db.syncAplicarFornecedores(QJsonArray{QJsonObject{{"uid", "f-1"}, {"nome", kSujo}, {"localidade", kSujo}}},
                                   false);
        ler("SELECT nome || localidade FROM fornecedores WHERE uid = 'f-1'");
    } else if (escritor == "compra" || escritor == "documento de armazém") {
        // Article and supplier as an older writer or a pull left them.
        const int a = fixture::artigo(t, "ART1");
        // Plain SQL goes round the article writer, so the name is still dirty when the document
        // copies it.
        QVERIFY(t.exec(QStringLiteral("UPDATE artigos SET designacao = '%1' WHERE id = %2").arg(kSujo).arg(a)));
        QVariantMap r;
        if (escritor == "compra") {
            const QString forn = fixture::fornecedor(t, "Forn");
            QVERIFY(t.exec(QStringLiteral("UPDATE fornecedores SET nome = '%1' WHERE uid = '%2'").arg(kSujo, forn)));
            // The supplier goes in by uid and its name is copied from the master row, while
            // referencia and obs arrive with the call. Both ways are read back.
            r = db.compraGravarQml({{"fornecedor_uid", forn},
                                    {"linhas", QVariantList{fixture::linha(a, 1)}},
                                    {"referencia", kSujo},
                                    {"obs", kSujo},
                                    {"sdr", false}},
                                   kOperador);
            QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
            ler("SELECT designacao FROM compra_linhas");
            ler("SELECT fornecedor_nome || referencia || obs FROM compras");
        } else {
            r = db.movArmazemGravarQml({{"tipo", "EN"}, {"linhas", QVariantList{fixture::linha(a, 1)}}, {"obs", kSujo}},
                                       kOperador);
            QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
            ler("SELECT designacao FROM mov_armazem_linhas");
            ler("SELECT obs FROM mov_armazem");
        }
    } else if (escritor == "página do recibo") {
        // Lines and buyer as a screen hands them over.
        ResultadoVenda v;
        // Filled by hand instead of by registarVendaReal, so the dirty buyer and line reach the
        // page without passing a writer.
        v.ok = true;
        v.doc_type = QStringLiteral("FR");
        v.doc_serie = QStringLiteral("FR26A1");
        v.numero = 1;
        v.total = 2.0;
        v.adq_nome = kSujo;
        v.adq_nif = QStringLiteral("123456789");
        v.adq_morada = kSujo;
        const DadosRecibo d = prepararDadosRecibo(&db, kSujo, kSujo, {sujo}, v);
        lidos << paginaReciboHtml(d);
    } else {
        // The dialog is built but not shown; its page can be read straight away.
        CaixaReciboDialog slip(4, kSujo, kSujo, "01/01/2025 10:00:00", 12.5, kSujo, 0);
        lidos << slip.html();
    }

    // Without this, a branch that read nothing would pass, as the loop would have no text to
    // check.
    QVERIFY(!lidos.isEmpty());
    for (const QString &l : std::as_const(lidos)) {
        // Percent-encoding makes the invisible characters readable in the message; ESC, for
        // example, shows as %1B.
        QVERIFY2(!temControlo(l), qPrintable(escritor + ": " + l.toUtf8().toPercentEncoding()));
        // An empty or overly trimmed text would also be free of control characters, so the visible
        // letters must be there too.
        QVERIFY2(l.contains(kLimpo), qPrintable(escritor + ": " + l));
    }
}

// The till slip is a dialog and needs a GUI application object, which the guiless variant of this
// macro does not create.
QTEST_MAIN(TstTextosDeEntrada)
#include "tst_textosdeentrada.moc"
