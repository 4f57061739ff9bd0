/*
 * Tests the SAF-T export from the small text helpers up to the file saved on disk. Data moves one
 * way: a test fills a BdTeste database through real sales (montarPeriodo) or plain SQL, calls
 * saftGerar, saftExportarQml or saftGravar, then reads the XML back into a No tree and compares it
 * with SQL sums, fixed texts and the list of warnings. The tests share the clock value g_relogio
 * and, in four of them, the fixture m_bd, which init() drops between tests. initTestCase() has to
 * succeed first, as it makes the key.
 */
#include "SaftTeste.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/Adquirente.h"
#include "fiscal/ResultadoVenda.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "pagamento/Parcela.h"
#include "sala/ContaLida.h"
#include "app/Relogio.h"
#include "export/SaftFicheiro.h"
#include "export/SaftFormatos.h"
#include "export/SaftResultado.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"

#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <cmath>
#include <unistd.h>

using namespace saftteste;

// SAF-T export: field helpers, Windows-1252 bytes, a whole period checked
// against the official schema and against independent SQL, escaping,
// refusals, warnings and saving.
class TstSaft : public QObject {
    Q_OBJECT
private slots:
    // QtTest finds these slots by name and runs them in the order declared here. A slot ending in
    // _data fills the table for the slot of the same name without the suffix, so the two must be
    // renamed together or the QFETCH calls find no columns. initTestCase and init are hooks with
    // reserved names, not tests.
    void initTestCase();
    void init();
    void texto_data();
    void texto();
    void codigoPostalERegiao_data();
    void codigoPostalERegiao();
    void nif_data();
    void nif();
    void dataHoraEDecimal_data();
    void dataHoraEDecimal();
    void avisarSemRepetir();
    void bytesWindows1252_data();
    void bytesWindows1252();
    void igualAoCodecPython();
    void periodo_data();
    void periodo();
    void escapes();
    void linhas_data();
    void linhas();
    void recusas_data();
    void recusas();
    void avisosENome();
    void gravarFicheiro();
    void avisosAgrupados();
    void gravarSemMeioFicheiro_data();
    void gravarSemMeioFicheiro();
    void ligacaoPropriaOuDaLoja();
    void primeirasCitacoes_data();
    void primeirasCitacoes();
    void assinaturaEmBase64();

private:
    // Filled by the tests that need the database beyond a plain local variable: periodo, escapes,
    // ligacaoPropriaOuDaLoja and gravarSemMeioFicheiro. The others keep a local BdTeste that ends
    // with the test. Being a unique_ptr, it owns the database, and assigning a new one destroys
    // the previous one.
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

// The id under which montarPeriodo() inserts its user before opening the till. The receipts
// written there by SQL carry the same operator as a literal 7, so a change here has to be made in
// that SQL as well.
const int kOperador = 7;
// The instant that relogio() reports. It is a file-level variable because Relogio::definir() is
// handed a plain function pointer, which can carry no state of its own; aHora() moves it between
// one sale and the next.
QDateTime g_relogio;
QDateTime relogio()
{
    return g_relogio;
}

// The tests work in the current year, since the credit note of montarPeriodo() is dated today and
// one export must not span two years (see recusas_data). A fixed year here would leave that note
// outside the exported period.
int ano()
{
    return QDate::currentDate().year();
}

// A day of March in the current year. March has 31 days, so dia(1) to dia(31) is the whole month
// that many tests export, and dia(10) falls well inside it. A number outside 1 to 31 gives an
// invalid QDate.
QDate dia(int d)
{
    return QDate(ano(), 3, d);
}

// Builds a sale line. With no name given, the designation is made from the code, so "1001" becomes
// "Artigo 1001". The default rate is asked from taxaIva() at each call instead of being written as
// a number, which keeps the sales in step with the rates periodo() later expects in the tax table.
ItemComanda item(int artigoId, const QString &codigo, double preco, double qtd = 1.0,
                 double iva = taxaIva(QStringLiteral("normal")),
                 const QString &nome = QString())
{
    ItemComanda it;
    it.artigo_id = artigoId;
    it.codigo = codigo;
    it.designacao = nome.isEmpty() ? QStringLiteral("Artigo ") + codigo : nome;
    it.preco_unit = preco;
    it.quantidade = qtd;
    it.iva = iva;
    return it;
}

// One part of a payment. The amount received matters for cash, where it may exceed the value:
// parcela("cash", 9.0, 10.0) is 9.00 paid with 10.00 handed over. Card payments leave it at 0.
Parcela parcela(const QString &metodo, double valor, double recebido = 0.0)
{
    Parcela p;
    p.metodo = metodo;
    p.valor = valor;
    p.recebido = recebido;
    return p;
}

// Sets the clock for the sales that follow. The hour must be written in full as HH:mm:ss; a text
// in another form gives an invalid QTime, which QDateTime turns into midnight without an error.
void aHora(int d, const QString &hora)
{
    g_relogio = QDateTime(dia(d), QTime::fromString(hora, QStringLiteral("HH:mm:ss")));
}

// The period of the schema test: every kind of document the file holds (the
// credit note takes today's date, so the tests export the whole year).
bool montarPeriodo(BdTeste &t, const QString &cp)
{
    // Builds the shop, its articles and customers, then the documents in the order the clock runs.
    // It returns false at the first step that fails, and callers wrap it in QVERIFY. Later steps
    // use the ids of earlier ones: the credit note needs the FS, the last invoice needs the first
    // two consultations, and the receipts need two of the invoices.
    DatabaseManager &db = t.db();
    // The time is set before relogio() is installed, because g_relogio starts as an invalid date
    // and anything that asked for the time in between would get it.
    aHora(1, QStringLiteral("08:00:00"));
    Relogio::definir(&relogio);
    if (!abrirSeries(t, ano()))
        return false;
    // The shop names hold "&", "<" and ">" so that the schema check also covers escaped text. The
    // postal code comes from the caller because it decides the tax region: "1000-001" leads to PT
    // and "9000-001" to PT-MA.
    if (!(db.configSet(QStringLiteral("loja_nif"), QStringLiteral("509999999"))
          && db.configSet(QStringLiteral("loja_nome_fiscal"), QStringLiteral("Tarvelo & Filhos, Lda"))
          && db.configSet(QStringLiteral("loja_nome"), QStringLiteral("Café <Central>"))
          && db.configSet(QStringLiteral("loja_morada"), QStringLiteral("Rua Direita, 1"))
          && db.configSet(QStringLiteral("loja_localidade"), QStringLiteral("Funchal"))
          && db.configSet(QStringLiteral("loja_cp"), cp)))
        return false;
    QString erro;
    // The user has to exist before the till is opened in that user's name, and the till is opened
    // before the first sale.
    if (!t.exec(QStringLiteral("INSERT INTO utilizadores (id, nome, pin_code) VALUES (%1, 'Operador', '')").arg(kOperador))
        || !db.caixaAbrir(kOperador, 50, erro, 1))
        return false;
    // The three articles differ on purpose. The first has a family, a uid with hyphens and a
    // lower-case type, which periodo() expects back as a group name, a code without hyphens and
    // "S". The second has NULL in those columns. The third gets reason M07, as it is sold at 0 %.
    // The customer's postal code has a blank where the file needs a hyphen, and the second e-mail
    // has no dot in its domain.
    bool ok = t.exec(QStringLiteral("INSERT INTO familias (id, nome) VALUES (1, 'Bebidas')"))
              && t.exec(QStringLiteral("INSERT INTO artigos (id, codigo, designacao, familia, uid, saft_tipo) VALUES "
                                       "(1, '1001', 'Água 50cl', 1, '0a1b2c3d-0000-4000-8000-00000000abcd', 's'),"
                                       "(2, '1002', 'Prato do dia', NULL, NULL, NULL),"
                                       "(3, '1003', 'Livro', NULL, NULL, NULL)"))
              && t.exec(QStringLiteral("UPDATE artigos SET iva_isencao = 'M07' WHERE id = 3"))
              && t.exec(QStringLiteral("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, "
                                       "telefone, email) VALUES ('123456789', 'João Gonçalves', 'Rua Ñ — 2', "
                                       "'1000 001', 'Lisboa', '912345678', 'joao@exemplo.pt'), ('500000000', 'Ana', '', '', '', '', 'ana@sem-ponto')"));
    if (!ok)
        return false;
    ItemComanda agua = item(1, QStringLiteral("1001"), 1.50, 2);
    const ItemComanda prato = item(2, QStringLiteral("1002"), 9.00, 1, taxaIva(QStringLiteral("intermedia")));
    const ItemComanda livro = item(3, QStringLiteral("1003"), 12.00, 1, 0);

    aHora(2, QStringLiteral("09:00:00"));
    // Two waters at 1.50 and a dish at 9.00 make 12.00, which the two payments of 7.00 and 5.00
    // cover exactly. The buyer is left empty, so this sale is the one that brings the customer
    // "CF" into the file.
    const ResultadoVenda fs = db.registarVendaReal({}, {agua, prato}, {parcela("mb", 7.0), parcela("mbway", 5.0)},
                                                   kOperador, {}, {}, {});
    aHora(2, QStringLiteral("10:00:00"));
    // Just the tax number is given. This FR is the first document in the file to cite that
    // customer, yet periodo() expects a name, an address and an e-mail for it; those are the
    // values held by the clientes row inserted above.
    Adquirente soNif;
    soNif.nif = QStringLiteral("123456789");
    const ResultadoVenda fr =
        db.registarVendaReal({}, {prato}, {parcela("cash", 9.0, 10.0)}, kOperador, {}, soNif, QStringLiteral("fr"));
    aHora(3, QStringLiteral("11:00:00"));
    // An invoice without payments, with the buyer's details in full. The book at 0 % is sold in
    // this document alone, which is why periodo() can count exactly one M07 in the XML.
    const ResultadoVenda ft = db.registarVendaReal({}, {livro, agua}, {}, kOperador, {},
                                                   Adquirente{QStringLiteral("123456789"), QStringLiteral("João Gonçalves"), QStringLiteral("Rua Ñ — 2"), QStringLiteral("1000-001"), QStringLiteral("Lisboa")},
                                                   QStringLiteral("ft"));
    aHora(3, QStringLiteral("12:00:00"));
    const ResultadoVenda ftAnulada = db.registarVendaReal({}, {prato}, {}, kOperador, {},
                                                          Adquirente{QStringLiteral("500000000"), QStringLiteral("Ana"), QStringLiteral("Rua A"), QStringLiteral("4000-001"), QStringLiteral("Porto")},
                                                          QStringLiteral("ft"));
    if (!fs.ok || !fr.ok || !ft.ok || !ftAnulada.ok) {
        qWarning() << fs.erro << fr.erro << ft.erro << ftAnulada.erro;
        return false;
    }
    // The flag is set straight in the table, so the row and its signature stay as issued. The
    // document must still be counted in NumberOfEntries while its amount is left out of
    // TotalCredit.
    if (!t.exec(QStringLiteral("UPDATE docs SET anulado = 1 WHERE id = %1").arg(ftAnulada.doc_id)))
        return false;
    aHora(4, QStringLiteral("13:00:00"));
    // Credits the FS in full view of the export: it is the document that gives the period a debit
    // total, and periodo() refuses to go on if that total is zero.
    const ResultadoNotaCredito nc = db.emitirNotaCredito(int(fs.doc_id), QStringLiteral("erro_preco"), QString(), kOperador);
    if (!nc.ok) {
        qWarning() << nc.erro;
        return false;
    }
    // Four consultations: two billed by one invoice, one open, one cancelled.
    aHora(5, QStringLiteral("20:00:00"));
    // The consultations hang on an open account of table 3. Their order in cms matters: 0 and 1
    // are billed below, 2 stays open and 3 is cancelled, which periodo() reads back as the states
    // F, F, N, A.
    const int conta = db.abrirConta(3, kOperador, QStringLiteral("Mesa 3"));
    QList<ResultadoVenda> cms;
    for (int i = 0; i < 4; ++i)
        cms << db.registarConsulta({agua, prato}, 3, QStringLiteral("Mesa 3"), kOperador, conta);
    for (const ResultadoVenda &c : cms)
        if (!c.ok)
            return false;
    if (!t.exec(QStringLiteral("UPDATE consultas SET anulado = 1 WHERE id = %1").arg(cms[3].doc_id)))
        return false;
    aHora(5, QStringLiteral("21:00:00"));
    // The ids of the first two consultations tie this invoice to them. It has two lines, and each
    // must cite both consultations, which gives the four CM references counted at the end of
    // periodo().
    const ResultadoVenda ftCm = db.registarVendaReal({}, {agua, prato}, {}, kOperador,
                                                     {int(cms[0].doc_id), int(cms[1].doc_id)},
                                                     Adquirente{QStringLiteral("500000000"), QStringLiteral("Ana"), QStringLiteral("Rua A"), QStringLiteral("4000-001"), QStringLiteral("Porto")},
                                                     QStringLiteral("ft"));
    if (!ftCm.ok) {
        qWarning() << ftCm.erro;
        return false;
    }
    // Receipts as the current-account code writes them; one cancelled.
    const QString serie = db.serieAtual(db.postoAtual());
    // The receipts cover two forms of the same data. The first has seconds in its hour, payment
    // form 2 and two lines of 10.00 and 5.00 that add up to its 15.00. The second has an hour
    // without seconds, a NULL payment form and an empty ATCUD, and is cancelled. One line names
    // its invoice by text, the others leave doc_ref empty so that the reference has to come from
    // doc_id.
    const QString d6 = dia(6).toString(Qt::ISODate);
    ok = t.exec(QStringLiteral("INSERT INTO recibos (id, doc_serie, numero, d_doc, h_doc, contribuinte, nome_cf, "
                               "valor, num_form_pag, atcud, num_operador, anulado) VALUES "
                               "(1, '%1', 1, '%2', '09:30:15', '123456789', 'João Gonçalves', 15.0, 2, 'ABRG-1', 7, 0),"
                               "(2, '%1', 2, '%2', '09:45', '500000000', 'Ana', 5.0, NULL, '', 7, 1)")
                    .arg(serie, d6))
         && t.exec(QStringLiteral("INSERT INTO recibo_linhas (recibo_id, doc_id, doc_ref, valor) VALUES "
                                  "(1, %1, '', 10.0), (1, %2, 'FT %3/4', 5.0), (2, %2, '', 5.0)")
                       .arg(ft.doc_id)
                       .arg(ftCm.doc_id)
                       .arg(serie))
         // A waste record of the period: never in the file.
         && t.exec(QStringLiteral("INSERT INTO quebras (numero, data, hora, motivo, valor_total) VALUES "
                                  "(1, '%1', '10:00:00', 'partido', 3.0)")
                       .arg(d6));
    // Takes relogio() out again once the last document is written, so that what the tests do next
    // no longer depends on the hour left in g_relogio.
    Relogio::definir(nullptr);
    return ok;
}

// Runs a SUM outside the export's own code. In SQL a SUM over no rows is NULL, not 0, and NULL
// converts to 0.0 here; periodo() therefore checks that its sums are above zero before it compares
// them.
double somaSql(BdTeste &t, const QString &sql)
{
    return t.valor(sql).toDouble();
}

} // namespace

// Runs once, before the first test. If the key can't be made, the failed QVERIFY stops QtTest from
// running the tests at all, instead of letting each sale fail on its own.
void TstSaft::initTestCase()
{
    QVERIFY(criarChave());
    qRegisterMetaType<SaftResultado>();
}

// QtTest calls this before each test and also before each data row, so the two rows of periodo()
// start from separate databases. Dropping the old one here also covers a test that left early
// through a failed QVERIFY.
void TstSaft::init()
{
    m_bd.reset();
}

void TstSaft::texto_data()
{
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<int>("maximo");
    QTest::addColumn<bool>("obrigatorio");
    QTest::addColumn<QString>("esperado");
    // Control characters are dropped and blanks are trimmed, which leaves nothing; an obligatory
    // field then gets the filler "Desconhecido", while an optional one, as in the next row, stays
    // empty.
    QTest::newRow("só brancos e controlos, obrigatório") << QStringLiteral(" \x01\t \x7f ") << 50 << true << "Desconhecido";
    QTest::newRow("só brancos, facultativo") << QStringLiteral("   ") << 20 << false << "";
    QTest::newRow("espaços interiores") << QStringLiteral(" Ana  Maria\tSilva\n") << 100 << true << "Ana Maria Silva";
    // U+00A0 and U+2003 are blanks to Unicode but not to ASCII. Both have to become a plain space,
    // or a pasted address would keep them in the file.
    QTest::newRow("espaço inseparável") << QStringLiteral("Rua\u00a0do\u2003Sol") << 100 << true << "Rua do Sol";
    // Fixes the order of the two steps. The input has 62 characters: "a", two blanks and 59 times
    // "b". Simplified first it has 61, and the cut at 60 leaves 58 times "b". Cut first, it would
    // keep 57 and end one short of the limit.
    QTest::newRow("corte após simplificar") << (QStringLiteral("a  ") + QString(59, QLatin1Char('b'))) << 60 << true
                                            << (QStringLiteral("a ") + QString(58, QLatin1Char('b')));
    // The filler obeys the limit of the field too: "Desconhecido" cut at 5 is "Desco".
    QTest::newRow("preenchimento cortado") << QString() << 5 << true << "Desco";
    // A control character between letters vanishes without leaving a space, unlike the tab two
    // rows up in "Maria\tSilva". The literals are split because a C++ \x escape takes in each hex
    // digit that follows: "\x02B" would be one character.
    QTest::newRow("controlos entre letras") << QStringLiteral("A\x02" "B\x1f" "C") << 10 << true << "ABC";
}

void TstSaft::texto()
{
    QFETCH(QString, entrada);
    QFETCH(int, maximo);
    QFETCH(bool, obrigatorio);
    QFETCH(QString, esperado);
    QCOMPARE(saftTexto(entrada, uint(maximo), obrigatorio), esperado);
}

// A code counts when it holds exactly seven digits, however they are separated, and is rewritten
// as NNNN-NNN; six or eight digits give an empty text. The region is judged apart from that:
// "9000" is no full code but still gives PT-MA, while "950" is too short to tell and falls back to
// PT. The limit between the islands lies between 9499 and 9500.
void TstSaft::codigoPostalERegiao_data()
{
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("regiao");
    QTest::newRow("hífen") << "1000-001" << "1000-001" << "PT";
    QTest::newRow("branco") << "1000 001" << "1000-001" << "PT";
    QTest::newRow("junto") << "1000001" << "1000-001" << "PT";
    QTest::newRow("seis dígitos") << "100001" << "" << "PT";
    QTest::newRow("oito dígitos") << "10000012" << "" << "PT";
    QTest::newRow("açores") << "9500-123" << "9500-123" << "PT-AC";
    QTest::newRow("madeira sem sufixo") << "9000" << "" << "PT-MA";
    QTest::newRow("madeira último") << "9499-999" << "9499-999" << "PT-MA";
    QTest::newRow("vazio") << "" << "" << "PT";
    QTest::newRow("três dígitos") << "950" << "" << "PT";
}

void TstSaft::codigoPostalERegiao()
{
    QFETCH(QString, entrada);
    QFETCH(QString, codigo);
    QFETCH(QString, regiao);
    QCOMPARE(saftCodigoPostal(entrada), codigo);
    QCOMPARE(saftRegiaoFiscal(entrada), regiao);
}

void TstSaft::nif_data()
{
    QTest::addColumn<QString>("nif");
    QTest::addColumn<bool>("valido");
    // The ninth digit is a check digit modulo 11, with weights 9 down to 2 on the first eight. For
    // 50999999 the sum is 45+0+63+54+45+36+27+18 = 288, the remainder by 11 is 2, and 11-2 = 9 is
    // the last digit.
    QTest::newRow("válido") << "509999999" << true;
    // Here the weighted sum is 45 and the remainder 1, so 11-1 would give 10, which is no digit;
    // the rule puts 0 in its place.
    QTest::newRow("resto 1 pede 0") << "500000000" << true;
    QTest::newRow("consumidor final") << "999999990" << true;
    QTest::newRow("controlo errado") << "509999998" << false;
    QTest::newRow("começa por 0") << "012345678" << false;
    QTest::newRow("começa por 4") << "412345678" << false;
    QTest::newRow("oito") << "50999999" << false;
    QTest::newRow("dez") << "5099999990" << false;
    QTest::newRow("vazio") << "" << false;
    // The check takes bare digits. Removing a prefix or blanks is done elsewhere in the export:
    // avisosENome() stores " PT 509 999 999 " and gets 509999999 in the header.
    QTest::newRow("com prefixo") << "PT509999999" << false;
}

void TstSaft::nif()
{
    QFETCH(QString, nif);
    QFETCH(bool, valido);
    QCOMPARE(saftNifValido(nif), valido);
}

void TstSaft::dataHoraEDecimal_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("hora");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("hh:mm") << "2025-03-07" << "09:05" << "2025-03-07T09:05:00";
    // An hour that can't be read is not an error: "9:05" has a single digit for the hour and falls
    // back to midnight, just as an empty hour does. The day is kept in both cases.
    QTest::newRow("uma casa na hora") << "2025-03-07" << "9:05" << "2025-03-07T00:00:00";
    QTest::newRow("branco no fim") << "2025-03-07" << "21:05:09 " << "2025-03-07T21:05:09";
    QTest::newRow("vazia") << "2025-03-07" << "" << "2025-03-07T00:00:00";
    // The date column may carry an hour behind the day. That part is cut off, so it must not end
    // up twice in the result.
    QTest::newRow("data com hora") << "2025-03-07 10:00:00" << "10:00:00" << "2025-03-07T10:00:00";
}

void TstSaft::dataHoraEDecimal()
{
    QFETCH(QString, data);
    QFETCH(QString, hora);
    QFETCH(QString, esperado);
    QCOMPARE(saftDataHora(data, hora), esperado);
    // Decimal texts: 2 to 6 decimals, absolute value.
    const QList<QPair<double, QString>> casos = {{2, "2.00"},       {1.5, "1.50"}, {0.125, "0.125"},
                                                 {12.3456789, "12.345679"}, {0, "0.00"}, {-3, "3.00"},
                                                 {10.0 / 3.0, "3.333333"}};
    // These cases don't depend on the data row and simply run again with each one. Trailing zeros
    // are cut down to two decimals (1.5 gives "1.50", 0.125 stays "0.125"), a seventh decimal is
    // rounded (12.3456789 gives "12.345679"), and the sign is lost (-3 gives "3.00").
    for (const auto &c : casos)
        QCOMPARE(saftDecimal(c.first), c.second);
    // A small negative amount that rounds to nothing must not come out as "-0.00".
    QCOMPARE(saftDinheiro(-0.001), QStringLiteral("0.00"));
    // As a double, 2.675 is stored slightly below its decimal value, so plain formatting with two
    // decimals would print 2.67. The expected 2.68 means that half cents are rounded as they read
    // in decimal.
    QCOMPARE(saftDinheiro(2.675), QStringLiteral("2.68"));
}

// A warning already in the list is not added again and keeps its first place. The comparison is
// exact, so "a" and "A" count as two warnings.
void TstSaft::avisarSemRepetir()
{
    QStringList a;
    saftAvisar(a, "A");
    saftAvisar(a, "B");
    saftAvisar(a, "A");
    saftAvisar(a, "a");
    QCOMPARE(a, QStringList({"A", "B", "a"}));
}

void TstSaft::bytesWindows1252_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("vazio") << QString() << QByteArray();
    QTest::newRow("São — €") << QStringLiteral("S\u00e3o \u2014 \u20ac") << QByteArray("S\xe3o \x97 \x80");
    // The byte literal is split after \xe7 because the "a" that follows is a hex digit and would
    // be read as part of the escape.
    QTest::newRow("João Gonçalves Ñ") << QStringLiteral("João Gonçalves Ñ")
                                      << QByteArray("Jo\xe3o Gon\xe7" "alves \xd1");
    // Letters outside the code page lose their accent when Unicode can split them: "ź" becomes
    // "z". "Ł" has no such decomposition and becomes "?". "ó" exists in Windows-1252 and keeps its
    // byte, so the fallback must not touch it.
    QTest::newRow("Łódź") << QStringLiteral("\u0141\u00f3d\u017a") << QByteArray("?\xf3" "dz");
    QTest::newRow("ă ř ő") << QStringLiteral("\u0103\u0159\u0151") << QByteArray("aro");
    QTest::newRow("aspas simples") << QStringLiteral("\u2018\u2019\u00a0") << QByteArray("\x91\x92\xa0");
    // 0x81 is one of the five positions Windows-1252 leaves undefined. Passing the code point
    // through as a byte, as Latin-1 would, gives a byte that strict decoders refuse.
    QTest::newRow("controlo C1") << QStringLiteral("\u0081") << QByteArray("?");
    // One emoji gives two question marks since it takes two UTF-16 units in a QString and each is
    // replaced by itself. The Greek and Chinese letters of the next row take one unit each.
    QTest::newRow("emoji") << QStringLiteral("\U0001F600") << QByteArray("??");
    QTest::newRow("grego e CJK") << QStringLiteral("\u03a9\u4e2d") << QByteArray("??");
    QTest::newRow("Ÿ") << QStringLiteral("\u0178") << QByteArray("\x9f");
}

void TstSaft::bytesWindows1252()
{
    QFETCH(QString, texto);
    QFETCH(QByteArray, bytes);
    QCOMPARE(codificarWindows1252(texto), bytes);
    const QString comDecl = QStringLiteral("<?xml version=\"1.0\"?>\n  <a/>");
    // The declaration gains its encoding while the text after it, including the line break, stays
    // as it was. A text that has no declaration comes back unchanged; none is added.
    QCOMPARE(substituirDeclaracaoWindows1252(comDecl),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n  <a/>"));
    QCOMPARE(substituirDeclaracaoWindows1252(QStringLiteral("<a/>")), QStringLiteral("<a/>"));
}

// Compares the table with Python's cp1252 codec as an independent source. Python decodes each of
// the 256 byte values and prints the pairs it accepts; the test then maps each code point back and
// expects the same byte. Without Python at that path the test is skipped, not failed.
void TstSaft::igualAoCodecPython()
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("/usr/bin/python3 em falta");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import sys\n"
                                                  "for b in range(256):\n"
                                                  "    try: c = bytes([b]).decode('cp1252')\n"
                                                  "    except UnicodeDecodeError: continue\n"
                                                  "    print(b, ord(c))\n")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    int n = 0;
    for (const QByteArray &linha : p.readAllStandardOutput().split('\n')) {
        // The output ends in a line break, so the split leaves an empty last piece. It has one
        // field instead of two and is passed over.
        const QList<QByteArray> c = linha.split(' ');
        if (c.size() != 2)
            continue;
        const int b = c[0].toInt();
        const char16_t u = char16_t(c[1].toInt());
        // The cast to quint8 keeps bytes from 0x80 up positive; compared as signed chars they
        // would be negative and never equal b.
        QVERIFY2(quint8(byteWindows1252(u)) == b, qPrintable(QStringLiteral("U+%1").arg(int(u), 4, 16, QLatin1Char('0'))));
        ++n;
    }
    // 256 values less the five undefined ones. The count also stops an empty output from passing,
    // since the loop above would then have compared nothing.
    QCOMPARE(n, 251);
}

void TstSaft::periodo_data()
{
    QTest::addColumn<QString>("cp");
    QTest::addColumn<QString>("regiao");
    QTest::newRow("continente") << "1000-001" << "PT";
    QTest::newRow("madeira") << "9000-001" << "PT-MA";
}

// Exports one full period and checks it in layers: first the schema, then the signatures row by
// row, then the totals against SQL, and last the master files against the documents that cite
// them. Most checks are QCOMPARE or QVERIFY, which leave the test at the first failure, so later
// lines may rely on what earlier ones proved.
void TstSaft::periodo()
{
    QFETCH(QString, cp);
    QFETCH(QString, regiao);
    m_bd = std::make_unique<BdTeste>();
    BdTeste &t = *m_bd;
    QVERIFY(t.valido());
    QVERIFY(montarPeriodo(t, cp));
    const SaftResultado r = t.db().saftGerar(QDate(ano(), 1, 1), QDate(ano(), 12, 31));
    QVERIFY2(r.ok, qPrintable(r.erro));
    // The declared encoding and the root element are checked on the raw bytes, before a parser has
    // the chance to accept another form of the same XML.
    QVERIFY2(r.xml.startsWith("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<AuditFile"), r.xml.left(80).constData());

    const QString v = validarEsquema(r.xml);
    QVERIFY2(v.isEmpty(), qPrintable(v));

    No raiz;
    QString erro;
    QVERIFY2(lerXml(r.xml, raiz, erro), qPrintable(erro));
    const No *master = raiz.filho("MasterFiles");
    const No *fontes = raiz.filho("SourceDocuments");
    QVERIFY(master && fontes);
    const No *vendas = fontes->filho("SalesInvoices");
    const No *cms = fontes->filho("WorkingDocuments");
    const No *pags = fontes->filho("Payments");
    QVERIFY(vendas && cms && pags);

    // Signatures: each Hash is the stored key_bin of the row its number names.
    QSqlQuery q(t.db().ligacao());
    for (const No *inv : vendas->todos("Invoice")) {
        // The document number in the file is type, blank, series, slash, number, as in "FT A/1".
        // Building the same text in SQL finds the row without relying on the order of the
        // invoices.
        q.prepare("SELECT key_bin, key_version FROM docs WHERE doc_type || ' ' || doc_serie || '/' || numero = ?");
        q.addBindValue(inv->txt("InvoiceNo"));
        QVERIFY(q.exec() && q.next());
        QCOMPARE(QByteArray::fromBase64(inv->txt("Hash").toLatin1()), q.value(0).toByteArray());
        // Needed beside the comparison above: an empty Hash and an empty key_bin would also be
        // equal to each other.
        QVERIFY(!q.value(0).toByteArray().isEmpty());
        QCOMPARE(inv->txt("HashControl"), q.value(1).toString());
        const No *tot = inv->filho("DocumentTotals");
        // The three totals are written as rounded texts and read back as doubles, so the sum is
        // accepted within half a cent instead of exactly.
        QVERIFY(std::fabs(tot->txt("GrossTotal").toDouble() - tot->txt("NetTotal").toDouble()
                          - tot->txt("TaxPayable").toDouble())
                < 0.005);
        for (const No *l : inv->todos("Line"))
            QCOMPARE(l->filho("Tax")->txt("TaxCountryRegion"), regiao);
    }
    for (const No *wd : cms->todos("WorkDocument")) {
        q.prepare("SELECT key_bin, key_version FROM consultas WHERE doc_type || ' ' || doc_serie || '/' || numero = ?");
        q.addBindValue(wd->txt("DocumentNumber"));
        QVERIFY(q.exec() && q.next());
        QCOMPARE(QByteArray::fromBase64(wd->txt("Hash").toLatin1()), q.value(0).toByteArray());
        QCOMPARE(wd->txt("HashControl"), q.value(1).toString());
    }

    // Control totals against independent SQL.
    const QString periodo = QStringLiteral("d_doc BETWEEN '%1' AND '%2'").arg(QDate(ano(), 1, 1).toString(Qt::ISODate),
                                                                            QDate(ano(), 12, 31).toString(Qt::ISODate));
    // Cancelled documents are counted as well. montarPeriodo() issues six: an FS, an FR, three FT,
    // one of them cancelled, and the credit note.
    const int nDocs = t.valor("SELECT COUNT(*) FROM docs WHERE " + periodo + " AND doc_type IN ('FT','FS','FR','NC','ND')").toInt();
    QCOMPARE(vendas->txt("NumberOfEntries").toInt(), nDocs);
    QCOMPARE(r.resumo.value("faturas").toLongLong(), qint64(nDocs));
    QCOMPARE(r.resumo.value("anulados").toInt(), t.valor("SELECT SUM(anulado) FROM docs WHERE " + periodo).toInt());
    // The control totals add up the valid documents' stored net totals.
    const double credito = somaSql(t, "SELECT SUM(ABS(tot_liquido)) FROM docs WHERE " + periodo
                                          + " AND anulado = 0 AND doc_type <> 'NC'");
    const double debito = somaSql(t, "SELECT SUM(ABS(tot_liquido)) FROM docs WHERE " + periodo
                                         + " AND anulado = 0 AND doc_type = 'NC'");
    // Both sums must come from real rows. If the cancelled flag or the credit note were missing
    // from the period, an empty sum could otherwise agree with an empty total.
    QVERIFY2(credito > 0 && debito > 0, qPrintable(QStringLiteral("%1 %2").arg(credito).arg(debito)));
    QCOMPARE(vendas->txt("TotalCredit"), QString::number(credito, 'f', 2));
    QCOMPARE(vendas->txt("TotalDebit"), QString::number(debito, 'f', 2));
    QVERIFY(std::fabs(r.resumo.value("total_credito").toDouble() - credito) < 0.005);
    QVERIFY(std::fabs(r.resumo.value("total_debito").toDouble() - debito) < 0.005);

    const int nCm = t.valor("SELECT COUNT(*) FROM consultas WHERE " + periodo).toInt();
    // The number is fixed here, not just compared with SQL, because the list of states below
    // relies on these four consultations.
    QCOMPARE(nCm, 4);
    QCOMPARE(cms->txt("NumberOfEntries").toInt(), nCm);
    QCOMPARE(r.resumo.value("cm").toLongLong(), qint64(nCm));
    // A billed consultation has its value in the invoice and a cancelled one has none to count, so
    // of the four just the open one adds to the total. NumberOfEntries above still counts the
    // four.
    const double creditoCm = somaSql(t, "SELECT SUM(ABS(tot_liquido)) FROM consultas WHERE " + periodo
                                            + " AND anulado = 0 AND consolidada = 0");
    QCOMPARE(cms->txt("TotalCredit"), QString::number(creditoCm, 'f', 2));
    QStringList estados;
    for (const No *wd : cms->todos("WorkDocument"))
        estados << wd->filho("DocumentStatus")->txt("WorkStatus");
    QCOMPARE(estados, QStringList({"F", "F", "N", "A"}));

    // The cancelled receipt is still an entry but adds nothing: TotalCredit is 10.00 + 5.00 =
    // 15.00 from the two lines of the first one.
    QCOMPARE(pags->txt("NumberOfEntries").toInt(), 2);
    QCOMPARE(r.resumo.value("recibos").toLongLong(), 2);
    QCOMPARE(pags->txt("TotalCredit"), QString::number(
        somaSql(t, "SELECT SUM(rl.valor) FROM recibo_linhas rl JOIN recibos r ON r.id = rl.recibo_id WHERE r.anulado = 0"), 'f', 2));
    // The first receipt has payment form 2, expected as "NU"; the last has NULL there and is
    // expected as "OU". The first line of this receipt has an empty doc_ref, so its "FT "
    // reference below has to be found through doc_id.
    const No *rg = pags->todos("Payment").first();
    QCOMPARE(rg->filho("PaymentMethod")->txt("PaymentMechanism"), QStringLiteral("NU"));
    QCOMPARE(rg->txt("SystemEntryDate"), dia(6).toString(Qt::ISODate) + QStringLiteral("T09:30:15"));
    QCOMPARE(rg->todos("Line").size(), 2);
    QVERIFY(rg->todos("Line").first()->filho("SourceDocumentID")->txt("OriginatingON").startsWith(QLatin1String("FT ")));
    QCOMPARE(pags->todos("Payment").last()->filho("PaymentMethod")->txt("PaymentMechanism"), QStringLiteral("OU"));

    // Master files: customers cited, in order of first citation; the catalogue.
    QStringList clientes;
    for (const No *c : master->todos("Customer"))
        clientes << c->txt("CustomerID");
    // The sales are listed by type, and FR comes before FS and FT. The FR cites 123456789, the FS
    // has no buyer and cites "CF", and the FT cancelled in montarPeriodo() is the first to bring
    // 500000000. A cancelled document therefore still cites its customer.
    QCOMPARE(clientes, QStringList({"123456789", "CF", "500000000"}));
    QCOMPARE(r.resumo.value("clientes").toLongLong(), 3);
    const No *joao = master->todos("Customer").first();
    QCOMPARE(joao->txt("CompanyName"), QStringLiteral("João Gonçalves"));
    QCOMPARE(joao->filho("BillingAddress")->txt("AddressDetail"), QStringLiteral("Rua Ñ — 2"));
    QCOMPARE(joao->filho("BillingAddress")->txt("PostalCode"), QStringLiteral("1000-001"));
    QCOMPARE(joao->txt("Email"), QStringLiteral("joao@exemplo.pt"));
    const No *agua = nullptr;
    QStringList produtos;
    for (const No *p : master->todos("Product")) {
        produtos << p->txt("ProductNumberCode");
        if (p->txt("ProductNumberCode") == QLatin1String("1001"))
            agua = p;
    }
    // The same order applies to products: the FR holds the dish (1002), the FS adds the water
    // (1001) and the first FT the book (1003). The order of the article ids would be 1001, 1002,
    // 1003.
    QCOMPARE(produtos, QStringList({"1002", "1001", "1003"}));
    QCOMPARE(r.resumo.value("artigos").toLongLong(), 3);
    // The article's uid is used as the product code, with its hyphens removed, while the shop's
    // own code stays in ProductNumberCode. The type stored as "s" is written in upper case.
    QCOMPARE(agua->txt("ProductCode"), QStringLiteral("0a1b2c3d00004000800000000000abcd"));
    QCOMPARE(agua->txt("ProductType"), QStringLiteral("S"));
    QCOMPARE(agua->txt("ProductGroup"), QStringLiteral("Bebidas"));
    // The tax table holds exactly the rates the lines cite, under the
    // company's region; in either region the mainland rates of the shop keep
    // the codes of their categories.
    QStringList taxas;
    QSet<QString> tabela, citadas;
    for (const No *e : master->filho("TaxTable")->todos("TaxTableEntry")) {
        taxas << e->txt("TaxCode") + QLatin1Char(' ') + e->txt("TaxPercentage");
        tabela << e->txt("TaxCountryRegion") + QLatin1Char(' ') + taxas.last();
    }
    // Walks each child of the two sections, including plain fields such as NumberOfEntries; those
    // hold no Line and add nothing. The set keeps a rate cited by several lines once, as the table
    // should.
    for (const No *pai : {vendas, cms})
        for (const No &doc : pai->filhos)
            for (const No *l : doc.todos("Line")) {
                const No *tax = l->filho("Tax");
                citadas << tax->txt("TaxCountryRegion") + QLatin1Char(' ') + tax->txt("TaxCode") + QLatin1Char(' ')
                        + tax->txt("TaxPercentage");
            }
    // Compared as a list, so the entries must also come in order of their codes and without
    // repeats. The set comparison below can't show either of these.
    QCOMPARE(taxas, QStringList({"INT " + QString::number(taxaIva("intermedia"), 'f', 2), "ISE 0.00",
                                 "NOR " + QString::number(taxaIva("normal"), 'f', 2)}));
    QCOMPARE(tabela, citadas);
    // The exempt book keeps its article's reason; no unsigned-document warning.
    QVERIFY2(!r.avisos.join('\n').contains(QLatin1String("sem assinatura")), qPrintable(r.avisos.join('\n')));
    QCOMPARE(r.xml.count("<TaxExemptionCode>M07</TaxExemptionCode>"), 1);
    // The invoice of two consultations cites both on each of its two lines.
    QCOMPARE(r.xml.count("<OriginatingON>CM "), 4);
    // The waste record never enters the file.
    QVERIFY(!r.xml.contains("partido"));
    // The encoded bytes of the names.
    QVERIFY(r.xml.contains("Jo\xe3o Gon\xe7" "alves"));
    QVERIFY(r.xml.contains("Rua \xd1 \x97 2"));
}

// Sends one name with markup characters, both kinds of quotes and "]]>" through the shop name, the
// customer and the line description. Reading the XML back must give exactly the same text, which
// fails if a character is left raw and also if it is escaped twice.
void TstSaft::escapes()
{
    m_bd = std::make_unique<BdTeste>();
    BdTeste &t = *m_bd;
    QVERIFY(t.valido());
    const QString nome = QStringLiteral("A&B <C> \"D\" 'E' ]]> F");
    const QString d = dia(10).toString(Qt::ISODate);
    QVERIFY(t.db().configSet("loja_nome", nome));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO clientes (contribuinte, nome) VALUES ('123456789', ?)").replace("?", "'" + QString(nome).replace("'", "''") + "'")));
    // Control characters in places that bypass the text cleaner.
    QSqlQuery q(t.db().ligacao());
    // Written with a prepared statement so that the control characters reach the table as they
    // are. XML 1.0 forbids them even in escaped form, so one that slips through makes lerXml()
    // fail for the whole file.
    q.prepare(QStringLiteral("INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, contribuinte, nome_cf, tot_liquido, "
                             "tot_valor, doc_serie, doc_type, key_bin, atcud) VALUES (1, 3, 1, ?, '10:00:00', ?, ?, 10, "
                             "12.3, ?, 'FT', X'0102', 'X\x01Y')"));
    q.addBindValue(d);
    // The literal is split for the same reason as in texto_data: the digits after \x02 would be
    // read as part of the escape. Once the control character is gone the number is 123456789, the
    // customer inserted above.
    q.addBindValue(QStringLiteral("12345\x02" "6789"));
    q.addBindValue(nome);
    q.addBindValue(QStringLiteral("S\x03" "1"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    q.prepare(QStringLiteral("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, iva, valor, "
                             "artigo_uid) VALUES (1, 1, ?, ?, 1, 23, 12.3, ?)"));
    q.addBindValue(QStringLiteral("C\x04" "D"));
    q.addBindValue(nome + QStringLiteral("\x05"));
    q.addBindValue(QStringLiteral("u\x06id"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

    const SaftResultado r = t.db().saftGerar(dia(1), dia(31));
    QVERIFY2(r.ok, qPrintable(r.erro));
    No raiz;
    QString erro;
    QVERIFY2(lerXml(r.xml, raiz, erro), qPrintable(erro));
    QCOMPARE(raiz.filho("Header")->txt("BusinessName"), nome);
    const No *cliente = raiz.filho("MasterFiles")->todos("Customer").first();
    QCOMPARE(cliente->txt("CompanyName"), nome);
    QCOMPARE(cliente->txt("CustomerID"), QStringLiteral("123456789"));
    const No *inv = raiz.filho("SourceDocuments")->filho("SalesInvoices")->filho("Invoice");
    QCOMPARE(inv->txt("InvoiceNo"), QStringLiteral("FT S1/1"));
    QCOMPARE(inv->txt("ATCUD"), QStringLiteral("XY"));
    QCOMPARE(inv->filho("Line")->txt("Description"), nome);
    // The line has both a code and an article uid, and the uid wins: "u", 0x06, "id" comes out as
    // "uid", not as "CD".
    QCOMPARE(inv->filho("Line")->txt("ProductCode"), QStringLiteral("uid"));
}

void TstSaft::linhas_data()
{
    // One document line stored by SQL, and what its Line carries.
    QTest::addColumn<QString>("colunas");   // com_iva, iva, quantidade, valor, desconto
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("isencao");
    QTest::addColumn<QString>("esperado");  // CreditAmount UnitPrice Quantity TaxCode Exemption Settlement
    QTest::addColumn<QString>("aviso");
    // The value includes tax: 12.30 / 1.23 = 10.00 net, and over 3 units the price is 3.333333.
    // The next row has com_iva at 0, so 12.30 is already net and the price is 4.10.
    QTest::newRow("com IVA") << "1, 23, 3, 12.30, 0" << "X1" << "" << "10.00 3.333333 3.00 NOR - -" << "";
    QTest::newRow("sem IVA") << "0, 23, 3, 12.30, 0" << "X1" << "" << "12.30 4.10 3.00 NOR - -" << "";
    // The sign of the quantity is dropped, so 10.00 over 2 gives 5.00. In the row after it, a
    // quantity of zero is written as 1.00, which also avoids dividing the price by zero.
    QTest::newRow("quantidade negativa") << "1, 23, -2, 12.30, 0" << "X1" << "" << "10.00 5.00 2.00 NOR - -" << "";
    QTest::newRow("quantidade zero") << "1, 23, 0, 12.30, 0" << "X1" << "" << "10.00 10.00 1.00 NOR - -" << "";
    // A rate between two known ones still needs a category: 9.5 % lies between 6 and 13 and is
    // expected as INT. The net value uses the real rate, 10.95 / 1.095 = 10.00.
    QTest::newRow("9,5 entre 13 e 6") << "1, 9.5, 1, 10.95, 0" << "X1" << "" << "10.00 10.00 1.00 INT - -" << "";
    // The discount is brought to net like the value, 1.23 / 1.23 = 1.00, and is shown beside it.
    // CreditAmount stays at 10.00, so the discount is not taken off a second time.
    QTest::newRow("desconto") << "1, 23, 1, 12.30, 1.23" << "X1" << "" << "10.00 10.00 1.00 NOR - 1.00" << "";
    // A discount of 0.004 rounds to 0.00, and the element is then left out instead of being
    // written as zero.
    QTest::newRow("desconto mínimo") << "1, 23, 1, 12.30, 0.004" << "X1" << "" << "10.00 10.00 1.00 NOR - -" << "";
    // The code SDR at 0 % takes M99 without a warning, whereas the ordinary article in "sem
    // motivo" takes the same M99 and does raise one.
    QTest::newRow("depósito") << "1, 0, 3, 0.30, 0" << "SDR" << "" << "0.30 0.10 3.00 ISE M99 -" << "";
    QTest::newRow("isenção da linha") << "1, 0, 1, 5, 0" << "X1" << "M07" << "5.00 5.00 1.00 ISE M07 -" << "";
    QTest::newRow("sem motivo") << "1, 0, 1, 5, 0" << "X1" << "" << "5.00 5.00 1.00 ISE M99 -"
                                << "Há linhas a 0% de IVA sem motivo de isenção (ex.: \"Linha\")";
    // A reason that isn't a known code is replaced by M99 so the line stays valid, and the warning
    // names the document and the rejected code.
    QTest::newRow("código inválido") << "1, 0, 1, 5, 0" << "X1" << "ZZ9" << "5.00 5.00 1.00 ISE M99 -"
                                     << "Documento FT A/1: código de isenção \"ZZ9\" inválido.";
}

void TstSaft::linhas()
{
    QFETCH(QString, colunas);
    QFETCH(QString, codigo);
    QFETCH(QString, isencao);
    QFETCH(QString, esperado);
    QFETCH(QString, aviso);
    BdTeste t;
    QVERIFY(t.valido());
    const QString d = dia(10).toString(Qt::ISODate);
    // The stored totals are zero and don't match the line. That has no effect here, because the
    // checks look at the Line element and search the warnings for one text instead of comparing
    // the whole list.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, tot_liquido, "
                                  "doc_serie, doc_type, key_bin) VALUES (1, 3, 1, '%1', '10:00', 0, 0, 'A', 'FT', X'01')")
                       .arg(d)));
    // The text of colunas is placed unquoted into the VALUES list, so each row must give its five
    // values in the order com_iva, iva, quantidade, valor, desconto.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, com_iva, iva, "
                                  "quantidade, valor, desconto, iva_isencao) VALUES (1, 1, '%1', 'Linha', %2, '%3')")
                       .arg(codigo, colunas, isencao)));
    const SaftResultado r = t.db().saftGerar(dia(1), dia(31));
    QVERIFY2(r.ok, qPrintable(r.erro));
    No raiz;
    QString erro;
    QVERIFY2(lerXml(r.xml, raiz, erro), qPrintable(erro));
    const No *l = raiz.filho("SourceDocuments")->filho("SalesInvoices")->filho("Invoice")->filho("Line");
    QVERIFY(l);
    // Joins the six values into one text, so a failure shows the whole line at once. An absent
    // optional element appears as "-", which keeps it apart from one that is present but empty.
    const QString obtido = QStringList({l->txt("CreditAmount"), l->txt("UnitPrice"), l->txt("Quantity"),
                                        l->filho("Tax")->txt("TaxCode"),
                                        l->filho("TaxExemptionCode") ? l->txt("TaxExemptionCode") : "-",
                                        l->filho("SettlementAmount") ? l->txt("SettlementAmount") : "-"})
                               .join(' ');
    QCOMPARE(obtido, esperado);
    if (l->filho("TaxExemptionReason"))
        QVERIFY(l->txt("TaxExemptionReason").size() >= 6);
    // An empty aviso means that the warning about 0 % lines must be absent. Other warnings may
    // well be there, since this database has no company data set.
    if (aviso.isEmpty())
        QVERIFY2(!r.avisos.join('\n').contains(QLatin1String("0% de IVA")), qPrintable(r.avisos.join('\n')));
    else
        QVERIFY2(r.avisos.join('\n').contains(aviso), qPrintable(r.avisos.join('\n')));
}

void TstSaft::recusas_data()
{
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("ate");
    QTest::addColumn<bool>("fechada");
    QTest::addColumn<QString>("erro");
    QTest::newRow("início depois do fim") << "2025-03-10" << "2025-03-09" << false << "Período inválido.";
    QTest::newRow("mês 13") << "2025-13-01" << "2025-12-31" << false << "Período inválido.";
    QTest::newRow("texto vazio") << "" << "2025-12-31" << false << "Período inválido.";
    // Two days in a row, but in different years: the limit is the calendar year, not the length of
    // the period.
    QTest::newRow("dois anos") << "2025-12-31" << "2026-01-01" << false
                               << "O período tem de estar dentro do mesmo ano (FiscalYear).";
    QTest::newRow("base fechada") << "2025-03-01" << "2025-03-31" << true << "Base de dados não está aberta.";
    // The one row that must succeed: first and last day are both part of the period, so a single
    // day is valid. An empty expected error is how recusas() tells success from refusal.
    QTest::newRow("um dia") << "2025-03-01" << "2025-03-01" << false << "";
}

void TstSaft::recusas()
{
    QFETCH(QString, de);
    QFETCH(QString, ate);
    QFETCH(bool, fechada);
    QFETCH(QString, erro);
    BdTeste t;
    QVERIFY(t.valido());
    QTemporaryDir casa;
    // Points the home and data folders at a temporary directory, because the accepted row really
    // does write a file, and the refused rows are checked by looking for files there.
    qputenv("HOME", casa.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (casa.path() + "/dados").toLocal8Bit());
    if (fechada)
        t.db().fecharLigacao();
    const QVariantMap m = t.db().saftExportarQml(de, ate);
    QCOMPARE(m.value("ok").toBool(), erro.isEmpty());
    QCOMPARE(m.value("erro").toString(), erro);
    // A refusal returns empty warnings and an empty summary, and no path at all. This differs from
    // a failed save in gravarFicheiro(), where the export itself was made and its warnings are
    // kept.
    if (!erro.isEmpty()) {
        QVERIFY(m.value("avisos").toStringList().isEmpty());
        QVERIFY(m.value("resumo").toMap().isEmpty());
        QVERIFY(!m.contains("caminho"));
        QVERIFY(QDir(casa.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
        // The Downloads folder may be missing or present, but it must hold nothing.
        QVERIFY(!QFile::exists(casa.path() + "/Downloads") || QDir(casa.path() + "/Downloads").isEmpty());
    }
}

void TstSaft::avisosENome()
{
    BdTeste t;
    QVERIFY(t.valido());
    DatabaseManager &db = t.db();
    QVERIFY(db.configSet("fiscal_modulo", "MZ"));
    QVERIFY(db.configSet("loja_nif", ""));
    const QString d = dia(10).toString(Qt::ISODate);
    // Two unsigned invoices, the same 0 % line without reason in both, one
    // invoice without lines, a consultation without lines, a credit note
    // without reference and a receipt without lines.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, tot_liquido, "
                                  "doc_serie, doc_type) VALUES (1, 3, 1, '%1', '10:00', 5, 5, 'A', 'FT'), "
                                  "(2, 3, 2, '%1', '10:00', 5, 5, 'A', 'FT'), (3, 3, 3, '%1', '10:00', 5, 5, 'A', 'FT'),"
                                  "(4, 4, 1, '%1', '10:00', 5, 9, 'A', 'NC')")
                       .arg(d)));
    // Document 3 gets no line and is left out of the file. The lines of the other three share the
    // same text at 0 %, which must give one warning, not three. The credit note has a line of 5.00
    // against a stored net total of 9.00 and so adds the warning about the difference.
    QVERIFY(t.exec("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, iva, quantidade, valor) VALUES "
                   "(1, 1, 'Z', 'Sem motivo', 0, 1, 5), (2, 1, 'Z', 'Sem motivo', 0, 1, 5), "
                   "(4, 1, 'Z', 'Sem motivo', 0, 1, 5)"));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO consultas (id, tipo_doc, doc_type, doc_serie, numero, d_doc) VALUES "
                                  "(1, 10, 'CM', 'A', 1, '%1')").arg(d)));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO recibos (id, doc_serie, numero, d_doc) VALUES (1, 'A', 1, '%1')").arg(d)));
    const SaftResultado r = db.saftGerar(dia(1), dia(31));
    QVERIFY2(r.ok, qPrintable(r.erro));
    const QStringList esperados = {
        "O módulo fiscal deste posto não é PT (MZ) — o SAF-T (PT) só se aplica a Portugal.",
        "NIF da empresa (vazio) inválido ou em falta (Dados da Empresa) — o validador da AT vai rejeitar o ficheiro.",
        "Código postal da empresa em falta ou fora do formato NNNN-NNN (Dados da Empresa).",
        "Há linhas a 0% de IVA sem motivo de isenção (ex.: \"Sem motivo\") — exportadas como M99. Corrija o motivo no "
        "artigo.",
        "Documento FT A/3 sem linhas — ignorado.",
        "Documento NC A/1: base tributável das linhas (5.00) difere do total gravado (9.00).",
        "Nota de crédito NC A/1 sem referência ao documento de origem.",
        "3 documento(s) de venda sem assinatura (Hash = 0) — o validador vai rejeitá-los.",
        "Consulta de mesa CM A/1 sem linhas — ignorada.",
        "Recibo RG A/1 sem linhas — ignorado.",
    };
    // The whole list is compared, so the order of the warnings is part of the check: the company
    // data first, then the sales, the consultations and the receipts. The count of unsigned
    // documents is 3, not 4, because the invoice without lines was skipped.
    QCOMPARE(r.avisos, esperados);
    QCOMPARE(r.nomeFicheiro, QStringLiteral("SAFT_SEMNIF_%1_%2.xml").arg(dia(1).toString("yyyyMMdd"), dia(31).toString("yyyyMMdd")));
    QCOMPARE(r.resumo.value("faturas").toLongLong(), 3);
    QCOMPARE(r.resumo.value("cm").toLongLong(), 0);
    QCOMPARE(r.resumo.value("recibos").toLongLong(), 0);
    No raiz;
    QString erro;
    QVERIFY(lerXml(r.xml, raiz, erro));
    // With no usable number the header takes 999999990, while the file name says SEMNIF. The two
    // are derived apart.
    QCOMPARE(raiz.filho("Header")->txt("CompanyID"), QStringLiteral("999999990"));
    // Consultations and receipts that were all skipped leave no empty section behind. The sales
    // section is different: it stays even with zero entries, as the empty period below shows.
    QVERIFY(!raiz.filho("SourceDocuments")->filho("WorkingDocuments"));
    QVERIFY(!raiz.filho("SourceDocuments")->filho("Payments"));

    // An empty period: the last warning, and an empty sales block.
    QVERIFY(db.configSet("loja_nif", " PT 509 999 999 "));
    const SaftResultado vazio = db.saftGerar(QDate(ano(), 1, 1), QDate(ano(), 1, 31));
    QVERIFY(vazio.ok);
    QCOMPARE(vazio.avisos.last(), QStringLiteral("Não há documentos neste período."));
    // Builds the dates by arithmetic: for 2025, 2025 * 10000 + 101 is 20250101 and + 131 is
    // 20250131.
    QCOMPARE(vazio.nomeFicheiro, QStringLiteral("SAFT_509999999_%1_%2.xml").arg(ano() * 10000 + 101).arg(ano() * 10000 + 131));
    QVERIFY(lerXml(vazio.xml, raiz, erro));
    QCOMPARE(raiz.filho("Header")->txt("CompanyID"), QStringLiteral("509999999"));
    QCOMPARE(raiz.filho("SourceDocuments")->filho("SalesInvoices")->txt("NumberOfEntries"), QStringLiteral("0"));
    // MasterFiles must be there but without customers, products or tax table, as no document cites
    // them. The schema check below confirms that such a file is still valid.
    QVERIFY(raiz.filho("MasterFiles")->filhos.isEmpty());
    const QString v = validarEsquema(vazio.xml);
    QVERIFY2(v.isEmpty(), qPrintable(v));
}

// Follows the choice of folder in three steps: Downloads, then the application data folder when
// Downloads can't be used, then failure when neither can. Each step blocks the previous place by
// putting a plain file where the folder should be, which works for root as well, unlike taking
// away permissions.
void TstSaft::gravarFicheiro()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.db().configSet("loja_nif", ""));
    QTemporaryDir casa;
    QVERIFY(casa.isValid());
    qputenv("HOME", casa.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (casa.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (casa.path() + "/dados").toLocal8Bit());
    const QString de = dia(1).toString(Qt::ISODate), ate = dia(31).toString(Qt::ISODate);
    const QString nome = QStringLiteral("SAFT_SEMNIF_%1_%2.xml").arg(dia(1).toString("yyyyMMdd"), dia(31).toString("yyyyMMdd"));
    const QByteArray esperado = t.db().saftGerar(dia(1), dia(31)).xml;

    // Downloads folder; a second export overwrites the first.
    const QString emDownloads = casa.path() + "/Downloads/" + nome;
    QDir().mkpath(casa.path() + "/Downloads");
    {
        // The older file is 200,000 bytes, far longer than this empty export. If the new one were
        // written over it without cutting it, the left-over tail would show in the size compared
        // below.
        QFile velho(emDownloads);
        QVERIFY(velho.open(QIODevice::WriteOnly));
        velho.write(QByteArray(200000, 'x'));
    }
    QVariantMap m = t.db().saftExportarQml(de, ate);
    QVERIFY2(m.value("ok").toBool(), qPrintable(m.value("erro").toString()));
    QCOMPARE(m.value("caminho").toString(), emDownloads);
    QFile f(emDownloads);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray gravado = f.readAll();
    f.close();
    // DateCreated aside, the bytes are those of the export.
    QCOMPARE(gravado.size(), esperado.size());
    QCOMPARE(QDir(casa.path() + "/Downloads").entryList(QDir::Files).size(), 1);

    // Downloads blocked by a file in its place: the app data folder.
    QDir(casa.path() + "/Downloads").removeRecursively();
    {
        QFile bloqueio(casa.path() + "/Downloads");
        QVERIFY(bloqueio.open(QIODevice::WriteOnly));
    }
    m = t.db().saftExportarQml(de, ate);
    QVERIFY2(m.value("ok").toBool(), qPrintable(m.value("erro").toString()));
    const QString caminho = m.value("caminho").toString();
    QVERIFY2(caminho.startsWith(casa.path() + "/dados/"), qPrintable(caminho));
    QVERIFY(caminho.endsWith("/" + nome));
    // The same export must arrive whole in the second folder. Its size is enough to tell, as the
    // period and the name are the same as before.
    QVERIFY(QFileInfo(caminho).size() == esperado.size());

    // Neither folder: not ok, but warnings and summary are returned.
    QDir(casa.path() + "/dados").removeRecursively();
    {
        QFile bloqueio(casa.path() + "/dados");
        QVERIFY(bloqueio.open(QIODevice::WriteOnly));
    }
    m = t.db().saftExportarQml(de, ate);
    QVERIFY(!m.value("ok").toBool());
    QVERIFY2(m.value("erro").toString().startsWith("Não foi possível gravar o ficheiro: "), qPrintable(m.value("erro").toString()));
    QCOMPARE(m.value("avisos").toStringList().last(), QStringLiteral("Não há documentos neste período."));
    QCOMPARE(m.value("resumo").toMap().value("faturas").toLongLong(), 0);
    QVERIFY(!m.contains("caminho"));
}

// Checks that one kind of warning raised by many documents becomes a single line: the count, the
// first five numbers and an ellipsis. A single credit note keeps its own sentence, as
// avisosENome() expects.
void TstSaft::avisosAgrupados()
{
    BdTeste t;
    QVERIFY(t.valido());
    // A valid tax number and postal code keep the company warnings away. The lines also fit the
    // stored totals, 12.30 / 1.23 = 10.00, and the documents have a signature, so the list can be
    // compared as a whole.
    QVERIFY(t.db().configSet("loja_nif", "509999999"));
    QVERIFY(t.db().configSet("loja_cp", "1000-001"));
    const QString d = dia(10).toString(Qt::ISODate);
    // Seven credit notes without a source reference, each with one line.
    for (int i = 1; i <= 7; ++i)
        QVERIFY(t.exec(QStringLiteral("INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, tot_liquido, "
                                      "doc_serie, doc_type, key_bin) VALUES (%1, 4, %1, '%2', '10:00', 12.3, 10, 'A', "
                                      "'NC', X'01')")
                           .arg(i)
                           .arg(d)));
    // Gives each of the seven notes one line by selecting from docs. Without a line a document is
    // skipped, and the grouped warning would have nothing to count.
    QVERIFY(t.exec("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, iva, quantidade, valor) "
                   "SELECT id, 1, 'X', 'Artigo', 23, 1, 12.3 FROM docs"));
    const SaftResultado r = t.db().saftGerar(dia(1), dia(31));
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.avisos, QStringList({"7 notas de crédito sem referência ao documento de origem (NC A/1, NC A/2, "
                                    "NC A/3, NC A/4, NC A/5, …)."}));
    QCOMPARE(r.resumo.value("faturas").toLongLong(), 7);
}

// The export reads the file through a connection of its own; inside a
// transaction of the shop connection it reads that connection instead, and
// the file is the same.
void TstSaft::ligacaoPropriaOuDaLoja()
{
    m_bd = std::make_unique<BdTeste>();
    BdTeste &t = *m_bd;
    QVERIFY(t.valido());
    QVERIFY(montarPeriodo(t, QStringLiteral("9000-001")));
    const QDate de(ano(), 1, 1), ate(ano(), 12, 31);
    SaftResultado propria, daLoja;
    {
        // Each export has a log capture of its own, closed with its block, so a message from one
        // can't be taken for the other's.
        CapturaLog log;
        propria = t.db().saftGerar(de, ate);
        QVERIFY(!log.contem(QStringLiteral("SAF-T lido pela ligação da loja")));
    }
    QVERIFY2(propria.ok, qPrintable(propria.erro));
    {
        TransacaoBd aberta(t.db().ligacao());
        QVERIFY(aberta.aberta());
        // Leaves a write pending in the open transaction while the export runs. Another connection
        // could not see it, which is the state where the export has to read through the shop's
        // connection.
        QVERIFY(t.exec(QStringLiteral("INSERT INTO config (chave, valor) VALUES ('teste_transacao', '1')")));
        CapturaLog log;
        daLoja = t.db().saftGerar(de, ate);
        QVERIFY(log.contem(QStringLiteral("SAF-T lido pela ligação da loja")));
    }
    QVERIFY2(daLoja.ok, qPrintable(daLoja.erro));
    // Two empty exports would also be equal, so the period must be shown to hold documents before
    // the comparisons mean anything.
    QVERIFY(propria.resumo.value("faturas").toLongLong() > 0);
    QCOMPARE(daLoja.xml, propria.xml);
    QCOMPARE(daLoja.avisos, propria.avisos);
    QCOMPARE(daLoja.resumo, propria.resumo);
}

void TstSaft::primeirasCitacoes_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QStringList>("produtos");
    // The order comes from the rows stored in primeirasCitacoes(). FR A/1 gives SDR, whose NULL
    // line number sorts first, then aaaabbbb; FR A/2 gives C1; FS A/1 repeats two of them; FT A/1
    // gives the accented code, FT A/2 has no code and becomes DIVERSOS, NC A/1 gives C2 and the
    // consultation CM1.
    const QStringList base = {"SDR", "aaaabbbb", "C1", "\u00c7\u00e9", "DIVERSOS", "C2", "CM1"};
    QTest::newRow("ids juntos") << QString() << base;
    QTest::newRow("linhas em faixas")
        << "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, tot_liquido, doc_serie, doc_type, key_bin) "
           "VALUES (50, 1, 9, '2000-01-01', '10:00', 1, 1, 'Z', 'FT', X'01');"
           "INSERT INTO doc_linhas (id, doc_id, linha_f, codigo, designacao, iva, quantidade, valor) "
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
           "SELECT 100 + i, 50, i, 'FORA', 'Fora do periodo', 23, 1, 1 FROM n;"
           "UPDATE doc_linhas SET id = id + 1000 WHERE id IN (4, 5, 6)"
        << base;
    // One document has id 300000 while the others are at 1 to 6. It is FT A/3, so its C2 comes
    // after DIVERSOS and before the credit note, and the list stays as in the base.
    QTest::newRow("ids dispersos")
        << "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, tot_liquido, doc_serie, doc_type, key_bin) "
           "VALUES (300000, 1, 3, '%1', '10:00', 1.23, 1, 'A', 'FT', X'01');"
           "INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, iva, quantidade, valor) "
           "VALUES (300000, 1, 'C2', 'Outra', 23, 1, 1.23)"
        << base;
    // Series sort by their bytes ("B" before "a"), numbers as numbers (2 before 10).
    QTest::newRow("séries e números")
        << "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, tot_liquido, doc_serie, doc_type, key_bin) "
           "VALUES (10, 1, 10, '%1', '10:00', 1.23, 1, 'B', 'FT', X'01'), (11, 1, 2, '%1', '10:00', 1.23, 1, 'B', 'FT', "
           "X'01'), (12, 1, 1, '%1', '10:00', 1.23, 1, 'a', 'FT', X'01');"
           "INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, iva, quantidade, valor) VALUES "
           "(12, 1, 'Na', 'Serie a', 23, 1, 1.23), (10, 1, 'N10', 'Dez', 23, 1, 1.23), (11, 1, 'N2', 'Dois', 23, 1, 1.23)"
        << QStringList({"SDR", "aaaabbbb", "C1", "\u00c7\u00e9", "DIVERSOS", "N2", "N10", "Na", "C2", "CM1"});
    // This would be FR A/0, ahead of the other documents, and it cites 123456789 by another name.
    // Having no lines it is not written, so it must affect neither the order of the customers nor
    // the name taken for that number.
    QTest::newRow("documento sem linhas")
        << "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, tot_liquido, doc_serie, doc_type, key_bin, "
           "contribuinte, nome_cf) VALUES (7, 1, 0, '%1', '10:00', 1, 1, 'A', 'FR', X'01', '123456789', 'Sem linhas')"
        << base;
    // Line numbers are ordered as numbers and may be fractions: 0.5 comes before 1 in FT A/2, so
    // C2 now precedes DIVERSOS.
    QTest::newRow("linha fracionaria")
        << "INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, iva, quantidade, valor) "
           "VALUES (2, 0.5, 'C2', 'Meia', 23, 1, 1.23)"
        << QStringList({"SDR", "aaaabbbb", "C1", "\u00c7\u00e9", "C2", "DIVERSOS", "CM1"});
    // 2,000 codes cited by FT A/3 (stored first) and the upper half again by
    // FR A/3, which comes earlier in the file: that half is listed from FR A/3.
    QStringList muitos = {"SDR", "aaaabbbb", "C1"};
    // The padded names must match what printf('Q%04d') produces in the SQL below, so 7 is "Q0007"
    // on both sides.
    for (int i = 1000; i < 2000; ++i)
        muitos << QStringLiteral("Q%1").arg(i, 4, 10, QLatin1Char('0'));
    muitos << "\u00c7\u00e9" << "DIVERSOS";
    for (int i = 0; i < 1000; ++i)
        muitos << QStringLiteral("Q%1").arg(i, 4, 10, QLatin1Char('0'));
    muitos << "C2" << "CM1";
    QTest::newRow("muitos produtos")
        << "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, tot_liquido, doc_serie, doc_type, key_bin) "
           "VALUES (8, 1, 3, '%1', '10:00', 1, 1, 'A', 'FT', X'01'), (9, 1, 3, '%1', '10:00', 1, 1, 'A', 'FR', X'01');"
           "INSERT INTO doc_linhas (id, doc_id, linha_f, codigo, designacao, iva, quantidade, valor) "
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
           "SELECT 100 + i, 8, i, printf('Q%04d', i), 'Muitos', 23, 1, 1 FROM n;"
           "INSERT INTO doc_linhas (id, doc_id, linha_f, codigo, designacao, iva, quantidade, valor) "
           "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
           "SELECT 3000 + i, 9, i, printf('Q%04d', i), 'Muitos', 23, 1, 1 FROM n"
        << muitos;
}

// Customers and products are listed in the order the documents first cite
// them, with the data of that first citation, whatever order the rows were
// stored in.
void TstSaft::primeirasCitacoes()
{
    QFETCH(QString, extra);
    QFETCH(QStringList, produtos);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.db().configSet("loja_nif", "509999999"));
    QVERIFY(t.db().configSet("loja_cp", "1000-001"));
    const QString d = dia(10).toString(Qt::ISODate);
    // File order: FR A/1 (3), FR A/2 (6), FS A/1 (1), FT A/1 (4), FT A/2 (2), NC A/1 (5).
    QVERIFY(t.exec(QStringLiteral(
        "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, tot_liquido, doc_serie, doc_type, key_bin, "
        "contribuinte, nome_cf) VALUES "
        "(1, 1, 1, '%1', '10:00', 3.69, 3, 'A', 'FS', X'01', '123456789', 'Nome tardio'),"
        "(2, 1, 2, '%1', '10:00', 1.23, 1, 'A', 'FT', X'01', '999999990', 'Consumidor'),"
        "(3, 1, 1, '%1', '10:00', 2.46, 2, 'A', 'FR', X'01', '500000000', 'Beatriz'),"
        "(4, 1, 1, '%1', '10:00', 1.23, 1, 'A', 'FT', X'01', '123456789 ', 'Outro nome'),"
        "(5, 1, 1, '%1', '10:00', 1.23, 1, 'A', 'NC', X'01', '222222222', 'Carla'),"
        "(6, 1, 2, '%1', '10:00', 1.23, 1, 'A', 'FR', X'01', '1234 56789', 'Ana Primeira')")
                       .arg(d)));
    QVERIFY(t.exec(
        "INSERT INTO doc_linhas (id, doc_id, linha_f, artigo_uid, codigo, designacao, iva, quantidade, valor, opr) VALUES "
        "(1, 1, 2, 'AAAA-BBBB', 'X1', 'Linha maiuscula', 23, 1, 1.23, 1),"
        "(2, 1, 1, NULL, 'C1', 'Codigo um', 23, 1, 1.23, 1),"
        "(3, 2, 1, NULL, NULL, 'Diversos', 23, 1, 1.23, 1),"
        "(4, 3, 1, ' aaaabbbb', 'X1', 'Linha minuscula', 23, 1, 1.23, 1),"
        "(5, 3, NULL, 'zz', 'SDR', 'Servico', 0, 1, 1.23, 1),"
        "(6, 4, 1, NULL, ' \u00c7\u00e9 ', 'Acentos', 23, 1, 1.23, 1),"
        "(7, 6, 1, NULL, 'C1', 'Codigo um primeiro', 23, 1, 1.23, 1),"
        "(8, 5, 1, NULL, 'C2', 'Codigo dois', 23, 1, 1.23, 1),"
        "(9, 1, 3, NULL, 'OPR0', 'Fora', 23, 1, 1.23, 0)"));
    // Two articles whose uids become the same product code. The description expected below is that
    // of the second, since the first line in file order spells the uid its way.
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, uid) VALUES "
                   "(1, 'X1', 'Artigo maiusculo', 'AAAA-BBBB'), (2, 'X1', 'Artigo minusculo', 'aaaabbbb')"));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO consultas (id, tipo_doc, doc_type, doc_serie, numero, d_doc, h_doc, "
                                  "tot_valor, key_bin) VALUES (1, 10, 'CM', 'A', 1, '%1', '11:00', 2.46, X'01')")
                       .arg(d)));
    QVERIFY(t.exec("INSERT INTO consulta_linhas (consulta_id, linha_f, codigo, designacao, iva, quantidade, valor) "
                   "VALUES (1, 1, 'C2', 'Codigo dois', 23, 1, 1.23), (1, 2, 'CM1', 'Da mesa', 23, 1, 1.23)"));
    // Puts the test's date in the place of %1 and runs the statements one at a time. The split is
    // made at each semicolon, so the texts inside the extra SQL must not contain one.
    for (const QString &sql : QString(extra).replace(QLatin1String("%1"), d).split(';', Qt::SkipEmptyParts))
        QVERIFY2(t.exec(sql), qPrintable(sql));

    const SaftResultado r = t.db().saftGerar(dia(1), dia(31));
    QVERIFY2(r.ok, qPrintable(r.erro));
    No raiz;
    QString erro;
    QVERIFY2(lerXml(r.xml, raiz, erro), qPrintable(erro));
    const No *master = raiz.filho("MasterFiles");
    const No *fontes = raiz.filho("SourceDocuments");
    QVERIFY(master && fontes);
    QStringList clientes, nomes, codigos, descricoes;
    for (const No *c : master->todos("Customer")) {
        clientes << c->txt("CustomerID");
        nomes << c->txt("CompanyName");
    }
    for (const No *p : master->todos("Product")) {
        codigos << p->txt("ProductCode");
        descricoes << p->txt("ProductDescription");
    }
    // '1234 56789' and '123456789 ' are the same customer once the blanks are gone, and 999999990
    // is listed as "CF". The name is that of FR A/2, the first to cite the number, not that of the
    // FS stored earlier.
    QCOMPARE(clientes, QStringList({"500000000", "123456789", "CF", "222222222"}));
    QCOMPARE(nomes.at(1), QStringLiteral("Ana Primeira"));
    QCOMPARE(codigos, produtos);
    // indexOf() gives -1 for a code that isn't there, and at(-1) is out of range. The comparison
    // of the code lists above has to come first, as it leaves the test when a code is missing.
    QCOMPARE(descricoes.at(codigos.indexOf("aaaabbbb")), QStringLiteral("Artigo minusculo"));
    QCOMPARE(descricoes.at(codigos.indexOf("C1")), QStringLiteral("Codigo um primeiro"));

    // The same orders as the documents below show them.
    QStringList vistosClientes, vistosProdutos;
    // Rebuilds both orders from the body of the file by noting each customer and product the first
    // time it appears. Sales must be visited before consultations, as in the file; the other way
    // round C2 would be noted too early.
    const auto ver = [&](const No *seccao, const char *documento) {
        for (const No *doc : seccao->todos(documento)) {
            if (!vistosClientes.contains(doc->txt("CustomerID")))
                vistosClientes << doc->txt("CustomerID");
            for (const No *l : doc->todos("Line"))
                if (!vistosProdutos.contains(l->txt("ProductCode")))
                    vistosProdutos << l->txt("ProductCode");
        }
    };
    ver(fontes->filho("SalesInvoices"), "Invoice");
    ver(fontes->filho("WorkingDocuments"), "WorkDocument");
    QCOMPARE(vistosClientes, clientes);
    QCOMPARE(vistosProdutos, codigos);
    // 1.23 a line at 23 %, the SDR line exempt; the cancelled-free credit note on the debit side.
    QCOMPARE(fontes->filho("SalesInvoices")->txt("TotalDebit"), QStringLiteral("1.00"));
}

void TstSaft::gravarSemMeioFicheiro_data()
{
    // The text in caso selects the branch in gravarSemMeioFicheiro() and must match it letter by
    // letter. "gravado" has no preparation of its own and is the case that succeeds.
    QTest::addColumn<QString>("caso");
    QTest::newRow("gravado") << "gravado";
    QTest::newRow("pasta impossivel") << "pasta impossivel";
    QTest::newRow("ligacao no destino") << "ligacao no destino";
    QTest::newRow("falha a meio") << "falha a meio";
    QTest::newRow("pagina estragada") << "pagina estragada";
    QTest::newRow("pasta so de leitura") << "pasta so de leitura";
}

// The file is written in place of an older one only when whole: a failure
// leaves the older file and no temporary file behind.
void TstSaft::gravarSemMeioFicheiro()
{
    QFETCH(QString, caso);
    // Root is not held back by folder permissions, so the save would succeed and the case could
    // not show a failure.
    if (caso == QLatin1String("pasta so de leitura") && ::geteuid() == 0)
        QSKIP("root writes in a read-only folder");
    m_bd = std::make_unique<BdTeste>();
    BdTeste &t = *m_bd;
    QVERIFY(t.valido());
    QVERIFY(montarPeriodo(t, QStringLiteral("1000-001")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pasta = dir.path() + "/saft";
    QVERIFY(QDir().mkpath(pasta));
    QString destino = pasta + "/SAFT.xml";
    const QByteArray antigo("<antigo/>");
    // A file outside the target folder. In the link case it is what the link points to, and its
    // text is checked in each case to show that nothing was written through to it.
    const QString outro = dir.path() + "/outro.txt";
    {
        QFile f(destino), o(outro);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(antigo) == antigo.size());
        QVERIFY(o.open(QIODevice::WriteOnly) && o.write("intocado") == 8);
    }
    if (caso == QLatin1String("pasta impossivel")) {
        destino = destino + "/SAFT.xml"; // beneath a file
    } else if (caso == QLatin1String("ligacao no destino")) {
        // The older file makes way for a link. The save must refuse it and leave the link in
        // place, neither following it nor replacing it.
        QVERIFY(QFile::remove(destino));
        QVERIFY(QFile::link(outro, destino));
    } else if (caso == QLatin1String("falha a meio")) {
        // With the table renamed, the documents can still be read but their lines can't, so the
        // export fails after it has begun.
        QVERIFY(t.exec("ALTER TABLE doc_linhas RENAME TO doc_linhas_x"));
    } else if (caso == QLatin1String("pagina estragada")) {
        // The last document's lines over many pages, one of them unreadable:
        // the reads stop part-way through its lines, every other document whole.
        QVERIFY(t.exec("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, iva, quantidade, valor) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "SELECT (SELECT id FROM docs WHERE doc_type IN ('FT','FS','FR','NC','ND') ORDER BY doc_type "
                       "DESC, doc_serie DESC, numero DESC, id DESC LIMIT 1), 100 + i, 'L' || i, hex(zeroblob(50)), 23, "
                       "1, 1 FROM n"));
        // Moves the pages still in the write-ahead log into the database file and empties the log.
        // Otherwise SQLite could read an intact copy of the page from the log and never meet the
        // damaged one.
        QVERIFY(t.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
        // Takes the 21st leaf page of the table, well past the first lines. If there were fewer
        // pages the query would give no row, and the check below on pagina would stop the test.
        const qint64 pagina = t.valor("SELECT pageno FROM dbstat WHERE name = 'doc_linhas' AND pagetype = 'leaf' "
                                      "ORDER BY pageno LIMIT 1 OFFSET 20").toLongLong();
        const qint64 tamanho = t.valor("PRAGMA page_size").toLongLong();
        QVERIFY(pagina > 0 && tamanho > 0);
        QFile bd(t.caminho());
        // SQLite numbers pages from 1, so page n starts at (n - 1) * page size: page 30 with
        // 4096-byte pages starts at 118784.
        QVERIFY(bd.open(QIODevice::ReadWrite) && bd.seek((pagina - 1) * tamanho));
        // The first bytes of a leaf page hold its header, so SQLite rejects the page when it gets
        // there. bd is closed at the end of this branch, which puts the bytes on disk before the
        // export reads them.
        QCOMPARE(bd.write(QByteArray(16, '\xff')), qint64(16));
    } else if (caso == QLatin1String("pasta so de leitura")) {
        QVERIFY(QFile::setPermissions(pasta, QFile::ReadOwner | QFile::ExeOwner));
    }
    const SaftResultado r = saftGravar(t.db(), destino, QDate(ano(), 1, 1), QDate(ano(), 12, 31));
    // Write access comes back before the checks, since a failed check leaves the test at once and
    // the temporary folder could then not be removed. In the other cases it changes nothing that
    // matters.
    QFile::setPermissions(pasta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Hidden and system entries are included because a temporary file left behind may well have a
    // name starting with a dot.
    const QStringList ficheiros = QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QFile o(outro);
    QVERIFY(o.open(QIODevice::ReadOnly));
    QCOMPARE(o.readAll(), QByteArray("intocado"));
    if (caso == QLatin1String("gravado")) {
        QVERIFY2(r.ok, qPrintable(r.erro));
        QCOMPARE(ficheiros, QStringList({"SAFT.xml"}));
        QFile f(destino);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes, t.db().saftGerar(QDate(ano(), 1, 1), QDate(ano(), 12, 31)).xml);
        // The saved file must give no rights to the group or to others: the mask keeps those four
        // bits, and none may be set.
        QCOMPARE(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFileDevice::Permissions());
        return;
    }
    QVERIFY(!r.ok);
    QVERIFY(!r.erro.isEmpty());
    if (caso == QLatin1String("pagina estragada"))
        QVERIFY2(r.erro.contains(QLatin1String("malformed")), qPrintable(r.erro)); // SQLite's own text
    // A failed save hands back none of the partial result, so a caller can't take half an export
    // for a whole one.
    QVERIFY(r.xml.isEmpty() && r.avisos.isEmpty() && r.resumo.isEmpty());
    if (caso == QLatin1String("ligacao no destino")) {
        QVERIFY(QFileInfo(destino).isSymLink());
        QCOMPARE(ficheiros, QStringList({"SAFT.xml"}));
        return;
    }
    // The older file, untouched, and nothing else.
    QCOMPARE(ficheiros, QStringList({"SAFT.xml"}));
    // Opened by its first path and not by destino, which in the case "pasta impossivel" now points
    // beneath this file.
    QFile f(pasta + "/SAFT.xml");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), antigo);
}

// Every length modulo 3 (padding) and the bytes that give '+' and '/'.
void TstSaft::assinaturaEmBase64()
{
    // The lengths run from 1 to 5 bytes. One byte 01 gives "AQ==", fbff gives "+/8=" and fbefbe
    // gives "++++" with no padding, so both special characters and the three padding forms occur.
    const QList<QByteArray> chaves = {QByteArray::fromHex("01"), QByteArray::fromHex("fbff"),
                                      QByteArray::fromHex("fbefbe"), QByteArray::fromHex("00fbffbf"),
                                      QByteArray::fromHex("fffefdfcfb")};
    BdTeste t;
    QVERIFY(t.valido());
    const QString d = dia(10).toString(Qt::ISODate);
    for (int i = 0; i < chaves.size(); ++i) {
        QSqlQuery q(t.db().ligacao());
        q.prepare(QStringLiteral("INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, tot_valor, tot_liquido, "
                                 "doc_serie, doc_type, key_bin) VALUES (?, 3, ?, ?, '10:00', 1.23, 1, 'A', 'FT', ?)"));
        q.addBindValue(i + 1);
        q.addBindValue(i + 1);
        q.addBindValue(d);
        q.addBindValue(chaves[i]);
        QVERIFY(q.exec());
    }
    // Each document needs a line, because the export skips those without one and their signatures
    // would be missing from the list.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, com_iva, iva, "
                                  "quantidade, valor) SELECT id, 1, 'X', 'Artigo', 1, 23, 1, 1.23 FROM docs")));
    const SaftResultado r = t.db().saftGerar(dia(1), dia(31));
    QVERIFY2(r.ok, qPrintable(r.erro));
    No raiz;
    QString erro;
    QVERIFY2(lerXml(r.xml, raiz, erro), qPrintable(erro));
    QStringList obtidos, esperados;
    for (const No *f : raiz.filho("SourceDocuments")->filho("SalesInvoices")->todos("Invoice"))
        obtidos << f->txt("InvoiceNo") + QLatin1Char(' ') + f->txt("Hash");
    // The number is i + 1, as stored above, and the invoices come in order of number, so the two
    // lists can be compared directly. The expected text is computed by Qt from the raw bytes, not
    // by the export.
    for (int i = 0; i < chaves.size(); ++i)
        esperados << QStringLiteral("FT A/%1 ").arg(i + 1) + QString::fromLatin1(chaves[i].toBase64());
    QCOMPARE(obtidos, esperados);
}

// Generates main() for the class. The moc output has to be included in this same source because
// the Q_OBJECT class is declared here and not in a header.
QTEST_MAIN(TstSaft)
#include "tst_saft.moc"
