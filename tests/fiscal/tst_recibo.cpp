/*
 * Checks the map that prepararReciboQml builds for printing a receipt: dates, grouped lines,
 * totals, customer, shop header, payments, exemptions and the QR image. Tests start from the maps
 * of venda() and linhaMapa(), change the keys under study and mostly build the receipt through
 * recibo(). They share one BdTeste database, so init() puts the fiscal module back to PT and
 * clears the shop settings before each run, and rows that a test inserts are deleted at its end.
 * After a config change, AppFiscal::carregar has to run before the next receipt is built.
 */
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/QrCodigo.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"

#include <QDateTime>
#include <QtTest>

namespace {
// The price includes VAT: 10.60 at 6 % splits into 10.00 and 0.60 in qrDoDocumento. When both
// discounts are given, the percentage is the one that counts.
QVariantMap linhaMapa(int artigo, const QString &designacao, double preco, double qtd, double iva = 23,
                      double pct = 0, double val = 0)
{
    return QVariantMap{{"artigo_id", artigo},   {"codigo", "C" + QString::number(artigo)},
                       {"designacao", designacao}, {"preco_unit", preco},
                       {"quantidade", qtd},        {"iva", iva},
                       {"desconto_pct", pct},      {"desconto_val", val}};
}

// Base sale record. It has no d_doc, h_doc, doc_id or nr_cert, so a receipt built from it
// unchanged shows the current date and time and counts as test mode; tests add those keys to leave
// the defaults.
QVariantMap venda(const QString &tipo = "FS")
{
    return QVariantMap{{"ok", true},          {"doc_type", tipo},     {"doc_serie", "FS26A1"},
                       {"numero", 42},         {"atcud", "JFCW3KMB-42"}, {"key_chrs", "aB3x"},
                       {"total", 12.30},       {"troco", 0.70},        {"emit_nif", "509111222"},
                       {"adq_nif", "999999990"}};
}

// Expected print format of dataDoc, kept apart from the yyyy-MM-dd form in which the records hold
// dates.
QString data(const QDateTime &d)
{
    return d.toString("dd/MM/yyyy");
}
} // namespace

// Qt Test runs the private slots in order of declaration and calls init() before each test
// function, and again before each row of a data-driven one. A slot ending in _data fills the table
// for the slot of the same name, so the two must be renamed together.
class TstRecibo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void dataEHora_data();
    void dataEHora();
    void primeiraImpressaoComDocumentoGuardado();
    void qrDoDocumento();
    void modulos_data();
    void modulos();
    void linhasAgrupadas();
    void semLinhas();
    void cliente_data();
    void cliente();
    void certificadoEPagamentos();
    void cabecalhoLoja();
    void textoEscapado();
    void isencoesEIva();

private:
    // Takes the sale before the payments, the reverse of prepararReciboQml, so that payments can
    // be left out.
    QVariantMap recibo(const QVariantList &itens, const QVariantMap &v, const QVariantList &pags = {});
    // Owned here from initTestCase() to cleanupTestCase(), so database content outlives a single
    // test.
    std::unique_ptr<BdTeste> m_t;
};

void TstRecibo::initTestCase()
{
    m_t = std::make_unique<BdTeste>();
    QVERIFY(m_t->valido());
}

void TstRecibo::cleanupTestCase()
{
    // The database is destroyed first, then AppFiscal is loaded with a null pointer instead of one
    // to the destroyed object.
    m_t.reset();
    AppFiscal::carregar(nullptr);
}

void TstRecibo::init()
{
    // modulos() leaves the last module of its table in the config, so PT has to be written back
    // here.
    QVERIFY(m_t->db().configSet("fiscal_modulo", "PT"));
    // Deletes the rows instead of writing blanks, so that cabecalhoLoja() starts from a shop that
    // was never configured. Going through chavesLoja() also covers keys added there later.
    for (const QString &k : AppFiscal::chavesLoja())
        QVERIFY(m_t->exec("DELETE FROM config WHERE chave = 'loja_" + k + "'"));
    // Must come after the writes above, so that AppFiscal is loaded from the reset config.
    AppFiscal::carregar(&m_t->db());
}

QVariantMap TstRecibo::recibo(const QVariantList &itens, const QVariantMap &v, const QVariantList &pags)
{
    return m_t->db().prepararReciboQml("Mesa 4", "Ana", itens, pags, v);
}

void TstRecibo::dataEHora_data()
{
    QTest::addColumn<bool>("segundaVia");
    QTest::addColumn<QString>("dDoc");
    QTest::addColumn<QString>("hDoc");
    QTest::addColumn<QString>("data"); // "hoje" = the current date
    QTest::addColumn<QString>("hora"); // "agora" = the current time
    QTest::newRow("venda acabada de registar") << false << "" << "" << "hoje" << "agora";
    QTest::newRow("primeira impressao com data do documento")
        << false << "2026-03-05" << "14:02:11" << "05/03/2026" << "14:02:11";
    QTest::newRow("segunda via") << true << "2026-03-05" << "14:02:11" << "05/03/2026" << "14:02:11";
    // Date and time fall back separately: the stored date is kept while only the absent time is
    // replaced by the current one.
    QTest::newRow("segunda via sem hora") << true << "2026-03-05" << "" << "05/03/2026" << "agora";
    // 30 February does not exist. The date is then expected to be blank, not today's, and the
    // valid time is still printed.
    QTest::newRow("segunda via data invalida") << true << "2026-02-30" << "10:00:00" << "" << "10:00:00";
}

void TstRecibo::dataEHora()
{
    QFETCH(bool, segundaVia);
    QFETCH(QString, dDoc);
    QFETCH(QString, hDoc);
    QFETCH(QString, data);
    QFETCH(QString, hora);
    QVariantMap v = venda();
    v.insert("segunda_via", segundaVia);
    // Copy number that goes with the flag: 2 for a second copy, 0 for a first print.
    v.insert("n_via", segundaVia ? 2 : 0);
    v.insert("d_doc", dDoc);
    v.insert("h_doc", hDoc);
    // The receipt reads the clock itself, so readings before and after the call bound what it may
    // have printed.
    const QDateTime antes = QDateTime::currentDateTime();
    const QVariantMap r = recibo({}, v);
    const QDateTime depois = QDateTime::currentDateTime();
    // Both dates are accepted because midnight can pass between the two readings. The fetched
    // variable data hides the helper of the same name, hence the :: in front.
    if (data == "hoje")
        QVERIFY(r.value("dataDoc") == ::data(antes) || r.value("dataDoc") == ::data(depois));
    else
        QCOMPARE(r.value("dataDoc").toString(), data);
    if (hora == "agora") {
        const QTime h = QTime::fromString(r.value("horaDoc").toString(), "HH:mm:ss");
        QVERIFY(h.isValid());
        // horaDoc has whole seconds only, so the lower bound loses its milliseconds. With a start
        // at 10:00:05.700 the receipt may say 10:00:05, which would otherwise count as too early.
        QVERIFY(h >= antes.time().addMSecs(-antes.time().msec()) && h <= depois.time());
    } else {
        QCOMPARE(r.value("horaDoc").toString(), hora);
    }
    QCOMPARE(r.value("segundaVia").toBool(), segundaVia);
    QCOMPARE(r.value("nVia").toInt(), segundaVia ? 2 : 0);
}

void TstRecibo::primeiraImpressaoComDocumentoGuardado()
{
    // A fresh sale record carries no date: the stored document's date and
    // time are printed, not the moment the receipt is built.
    QVERIFY(m_t->exec("INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, tot_valor) "
                      "VALUES (501, 1, 42, '2025-12-31', '23:59:58', 'FS26A1', 'FS', 12.30)"));
    QVariantMap v = venda();
    // venda() has number 42, series FS26A1 and type FS, the same as the inserted row, so the row
    // is accepted as this document.
    v.insert("doc_id", 501);
    QVariantMap r = recibo({}, v);
    QCOMPARE(r.value("dataDoc").toString(), QStringLiteral("31/12/2025"));
    QCOMPARE(r.value("horaDoc").toString(), QStringLiteral("23:59:58"));

    // a row that is not this document (other number) is not used
    v.insert("numero", 43);
    // doc_id still points at row 501, but the number no longer agrees, so the date falls back to
    // today.
    r = recibo({}, v);
    QCOMPARE(r.value("dataDoc").toString(), data(QDateTime::currentDateTime()));
    QVERIFY(m_t->exec("DELETE FROM docs WHERE id = 501"));
}

void TstRecibo::qrDoDocumento()
{
    // 10.60 at 6 % gives base 10.00 and VAT 0.60 (I3 and I4); 5.00 at 0 % goes to I2 with no VAT.
    // N is then 0.60, and O is the total of 15.60 set below.
    const QVariantList itens{linhaMapa(1, "Café", 10.60, 1, 6), linhaMapa(2, "Água", 5.00, 1, 0)};
    QVariantMap v = venda("FR");
    v.insert("d_doc", "2026-03-05");
    v.insert("h_doc", "09:15:00");
    v.insert("total", 15.60);
    const QVariantMap r = recibo(itens, v);
    const QString texto = "A:509111222*B:999999990*C:PT*D:FR*E:N*F:20260305*G:FR FS26A1/42*H:JFCW3KMB-42*I1:PT"
                          "*I2:5.00*I3:10.00*I4:0.60*N:0.60*O:15.60*Q:aB3x*R:9999";
    // Compares whole images, so the receipt must use this exact text and also the same two size
    // arguments, 4 and 4. The text has R:9999 because the sale has no nr_cert.
    QCOMPARE(r.value("qrImagem").toString(), qrPngDataUrl(texto, 4, 4));
}

void TstRecibo::modulos_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("nifLabel");
    QTest::addColumn<bool>("temQr");
    QTest::newRow("PT FR") << "PT" << "FR" << "Fatura-Recibo" << "NIF" << true;
    QTest::newRow("PT FS") << "PT" << "FS" << "Fatura Simplificada" << "NIF" << true;
    QTest::newRow("PT FT") << "PT" << "FT" << "Fatura" << "NIF" << true;
    QTest::newRow("PT CM") << "PT" << "CM" << "Consulta de Mesa" << "NIF" << true;
    QTest::newRow("PT NC") << "PT" << "NC" << "Nota de Crédito" << "NIF" << true;
    // QB and RG have no printed description, yet they still get a QR code under PT.
    QTest::newRow("PT QB") << "PT" << "QB" << "" << "NIF" << true;
    QTest::newRow("PT RG") << "PT" << "RG" << "" << "NIF" << true;
    QTest::newRow("MZ FR") << "MZ" << "FR" << "Factura-Recibo" << "NUIT" << false;
    QTest::newRow("MZ FS") << "MZ" << "FS" << "Factura Simplificada" << "NUIT" << false;
    QTest::newRow("MZ FT") << "MZ" << "FT" << "Factura" << "NUIT" << false;
    QTest::newRow("MZ NC") << "MZ" << "NC" << "Nota de Crédito" << "NUIT" << false;
    // IE and NL share the Portuguese names and the NIF label with PT but get no QR code. Only MZ
    // has its own spelling, Factura, and the label NUIT.
    QTest::newRow("IE FS") << "IE" << "FS" << "Fatura Simplificada" << "NIF" << false;
    QTest::newRow("NL FT") << "NL" << "FT" << "Fatura" << "NIF" << false;
}

void TstRecibo::modulos()
{
    QFETCH(QString, modulo);
    QFETCH(QString, tipo);
    QFETCH(QString, desc);
    QFETCH(QString, nifLabel);
    QFETCH(bool, temQr);
    QVERIFY(m_t->db().configSet("fiscal_modulo", modulo));
    // The module written to the config above takes effect for the receipt through this reload.
    AppFiscal::carregar(&m_t->db());
    const QVariantMap r = recibo({linhaMapa(1, "Bolo", 2.0, 1)}, venda(tipo));
    QCOMPARE(r.value("descDoc").toString(), desc);
    QCOMPARE(r.value("lojaNifLabel").toString(), nifLabel);
    QCOMPARE(r.value("modulo").toString(), modulo);
    // The type comes from the sale and the rest from series and number, so an FR here reads "FR
    // FS26A1/42" although the series name begins with FS.
    QCOMPARE(r.value("numDoc").toString(), tipo + " FS26A1/42");
    const QString qr = r.value("qrImagem").toString();
    // An empty string stands for no QR code, so this also checks that modules other than PT leave
    // it out.
    QCOMPARE(!qr.isEmpty(), temQr);
    if (temQr)
        QVERIFY(qr.startsWith("data:image/png;base64,"));
}

void TstRecibo::linhasAgrupadas()
{
    // Nine lines become seven entries in order of first appearance: lines with the same non-zero
    // article merge (7 and 9), while those with article 0 stay separate. The indexes below are
    // therefore 0 Tosta, 1 Serviço, 2 Taxa de entrega, 3 Bica, 4 Sumo, 5 Troca and 6 Agua.
    const QVariantList itens{
        linhaMapa(7, "Tosta", 3.00, 2, 23, 10),   // gross 6.00, discount 0.60
        linhaMapa(0, "Serviço", 1.50, 1),          // no article: kept apart
        linhaMapa(7, "Tosta mista", 4.00, 1),      // same article, no discount
        linhaMapa(0, "Taxa de entrega", 2.00, 1),  // no article: kept apart
        linhaMapa(8, "Bica", 0.80, 1, 23, 0, 5),   // discount above gross: all of it
        linhaMapa(9, "Sumo", 1.25, 1, 23, 10),     // 0.125 -> 0.13
        linhaMapa(9, "Sumo", 1.25, 1, 23, 10, 9),  // percentage wins over the amount
        linhaMapa(10, "Troca", 2.00, -1, 23),      // negative gross: discount = gross
        linhaMapa(11, "Agua", 1.00, 1, 23, 0, -3), // negative discount counts 0
    };
    const QVariantMap r = recibo(itens, venda());
    const QVariantList l = r.value("itens").toList();
    QCOMPARE(l.size(), 7);
    const auto chave = [&](int i, const char *k) { return l.at(i).toMap().value(k).toDouble(); };
    // A merged entry keeps the name of its first line, so "Tosta mista" does not appear.
    QCOMPARE(l.at(0).toMap().value("designacao").toString(), QStringLiteral("Tosta"));
    QCOMPARE(chave(0, "quantidade"), 3.0);
    // Gross is 2 x 3.00 + 1 x 4.00 = 10.00 over a quantity of 3, so the unit price becomes the
    // average 3.33... and matches neither line. Values that come from sums or divisions are
    // compared with a tolerance.
    QVERIFY(qAbs(chave(0, "bruto") - 10.0) < 1e-9);
    QVERIFY(qAbs(chave(0, "precoUnit") - 10.0 / 3) < 1e-9);
    QVERIFY(qAbs(chave(0, "desconto") - 0.60) < 1e-9);
    QVERIFY(qAbs(chave(0, "total") - 9.40) < 1e-9);
    // The merged lines have 10 % and 0 %, so no single percentage describes the entry and 0 is
    // given; the discount amount still holds the 0.60.
    QCOMPARE(chave(0, "descontoPct"), 0.0);
    QCOMPARE(l.at(1).toMap().value("designacao").toString(), QStringLiteral("Serviço"));
    QCOMPARE(chave(1, "total"), 1.50);
    QCOMPARE(l.at(2).toMap().value("designacao").toString(), QStringLiteral("Taxa de entrega"));
    QCOMPARE(chave(2, "total"), 2.00);
    // The discount of 5 is cut to the gross of 0.80, which brings the total to 0 and not below it.
    QCOMPARE(chave(3, "desconto"), 0.80);
    QCOMPARE(chave(3, "total"), 0.0);
    // Both Sumo lines have 10 %, so here the percentage survives the merge.
    QCOMPARE(chave(4, "descontoPct"), 10.0);
    // Each line is rounded before the sum: 0.13 + 0.13 = 0.26. Rounding after adding 0.125 twice
    // would give 0.25. The total is 2.50 - 0.26 = 2.24.
    QVERIFY(qAbs(chave(4, "desconto") - 0.26) < 1e-9);
    QVERIFY(qAbs(chave(4, "total") - 2.24) < 1e-9);
    // The gross of -2.00 is matched by a discount of -2.00, so the returned item adds nothing to
    // the total.
    QCOMPARE(chave(5, "total"), 0.0);
    QCOMPARE(chave(5, "precoUnit"), 0.0); // quantity -1
    QCOMPARE(chave(6, "desconto"), 0.0);
    // The returned item's -2.00 is included, so the sum of the discounts is negative: -0.34.
    QVERIFY(qAbs(r.value("totalDescontos").toDouble() - (0.60 + 0.80 + 0.26 - 2.00)) < 1e-9);
}

void TstRecibo::semLinhas()
{
    const QVariantMap r = recibo({}, venda());
    QVERIFY(r.value("itens").toList().isEmpty());
    QVERIFY(r.value("ivaBreakdown").toList().isEmpty());
    QVERIFY(r.value("isencoes").toStringList().isEmpty());
    QCOMPARE(r.value("totalDescontos").toDouble(), 0.0);
    // Total and change come from the sale record, not from the lines, so they are filled in even
    // when there are none.
    QCOMPARE(r.value("total").toDouble(), 12.30);
    QCOMPARE(r.value("troco").toDouble(), 0.70);
    QCOMPARE(r.value("mesaNome").toString(), QStringLiteral("Mesa 4"));
    QCOMPARE(r.value("operadorNome").toString(), QStringLiteral("Ana"));
    // Pins the number of keys in the receipt map. Adding or removing a key in prepararReciboQml
    // means changing this figure too.
    QCOMPARE(r.size(), 40);
}

void TstRecibo::cliente_data()
{
    QTest::addColumn<QVariantMap>("dados");
    QTest::addColumn<bool>("tem");
    QTest::addColumn<QString>("nif");
    // 999999990 is the number for an unidentified final consumer: it is not printed and does not
    // count as customer data by itself.
    QTest::newRow("consumidor final") << QVariantMap{{"adq_nif", "999999990"}} << false << "";
    QTest::newRow("sem nif") << QVariantMap{{"adq_nif", ""}} << false << "";
    QTest::newRow("consumidor final com nome") << QVariantMap{{"adq_nif", "999999990"}, {"adq_nome", "Rui"}}
                                               << true << "";
    // adq_nif keeps the 999999990 from venda(), so the locality alone is what makes temCliente
    // true.
    QTest::newRow("so localidade") << QVariantMap{{"adq_localidade", "Braga"}} << true << "";
    QTest::newRow("nif real") << QVariantMap{{"adq_nif", "234567890"}} << true << "234567890";
}

void TstRecibo::cliente()
{
    QFETCH(QVariantMap, dados);
    QFETCH(bool, tem);
    QFETCH(QString, nif);
    QVariantMap v = venda();
    // Overwrites only the keys named in the row; the others keep their value from venda().
    for (auto i = dados.cbegin(); i != dados.cend(); ++i)
        v.insert(i.key(), i.value());
    const QVariantMap r = recibo({}, v);
    QCOMPARE(r.value("temCliente").toBool(), tem);
    QCOMPARE(r.value("clienteNif").toString(), nif);
    // For a row that does not set the name, dados.value() is an invalid QVariant whose text is
    // empty, so the same check covers absent fields.
    QCOMPARE(r.value("clienteNome").toString(), dados.value("adq_nome").toString());
    QCOMPARE(r.value("clienteLocalidade").toString(), dados.value("adq_localidade").toString());
}

void TstRecibo::certificadoEPagamentos()
{
    // Four methods have a translated label. "vale" has none and must show its own name, which is
    // why the list of labels below ends in plain text.
    const QVariantList pags{QVariantMap{{"metodo", "mb"}, {"valor", 5.0}},
                            QVariantMap{{"metodo", "cash"}, {"valor", 4.0}},
                            QVariantMap{{"metodo", "mbway"}, {"valor", 2.0}},
                            QVariantMap{{"metodo", "outros"}, {"valor", 1.0}},
                            QVariantMap{{"metodo", "vale"}, {"valor", 0.30}}};
    QVariantMap v = venda();
    QVariantMap r = recibo({}, v, pags);
    // A sale without nr_cert is taken as signed with test keys, which changes the certificate text
    // as well.
    QCOMPARE(r.value("modoTeste").toBool(), true);
    QCOMPARE(r.value("numAt").toString(), QStringLiteral("Nº TESTE/AT (chaves de teste)"));
    const QStringList rotulos{I18n::t("pagamento.metodo_mb"), I18n::t("pagamento.metodo_cash"),
                              I18n::t("pagamento.metodo_mbway"), I18n::t("pagamento.metodo_outros"), "vale"};
    QVariantList lista = r.value("pagamentos").toList();
    QCOMPARE(lista.size(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(lista.at(i).toMap().value("label").toString(), rotulos.at(i));
        QCOMPARE(lista.at(i).toMap().value("metodo").toString(), pags.at(i).toMap().value("metodo").toString());
    }
    QCOMPARE(lista.at(4).toMap().value("valor").toDouble(), 0.30);

    // A credit note with a certificate number leaves test mode and has to show its origin document
    // and reason.
    v = venda("NC");
    v.insert("nr_cert", 2451);
    v.insert("ref_origem", "FR FS26A1/7");
    v.insert("motivo_nc", "Devolução");
    r = recibo({}, v, pags);
    QCOMPARE(r.value("modoTeste").toBool(), false);
    QCOMPARE(r.value("numAt").toString(), QStringLiteral("Cert. AT nº 2451"));
    QCOMPARE(r.value("refOrigem").toString(), QStringLiteral("FR FS26A1/7"));
    QCOMPARE(r.value("motivoNc").toString(), QStringLiteral("Devolução"));
    lista = r.value("pagamentos").toList();
    const QString prefixo = I18n::t("receipt.devolvido_prefixo");
    // Credit notes put the refund prefix before each label checked here, the translated first one
    // and the untranslated last one.
    QCOMPARE(lista.at(0).toMap().value("label").toString(), prefixo + rotulos.at(0));
    QCOMPARE(lista.at(4).toMap().value("label").toString(), prefixo + "vale");
}

void TstRecibo::cabecalhoLoja()
{
    QVariantMap r = recibo({}, venda());
    // With no loja_nome in the config, the name falls back to the brand; address, contacts and web
    // stay empty, without leftover separators or a bare "Tel: ".
    QCOMPARE(r.value("lojaNome").toString(), AppFiscal::marca());
    QCOMPARE(r.value("lojaEndereco").toString(), QString());
    QCOMPARE(r.value("lojaContactos").toString(), QString());
    QCOMPARE(r.value("lojaWeb").toString(), QString());

    QVERIFY(m_t->db().configSet("loja_nome", "Café Central"));
    QVERIFY(m_t->db().configSet("loja_morada", "Rua Direita 1"));
    QVERIFY(m_t->db().configSet("loja_localidade", "Porto"));
    QVERIFY(m_t->db().configSet("loja_pais", "Portugal"));
    QVERIFY(m_t->db().configSet("loja_telefone", "220000000"));
    QVERIFY(m_t->db().configSet("loja_site", "cafe.pt"));
    QVERIFY(m_t->db().configSet("loja_nif", "509111222"));
    AppFiscal::carregar(&m_t->db());
    r = recibo({}, venda());
    QCOMPARE(r.value("lojaNome").toString(), QStringLiteral("Café Central"));
    // The postcode is still unset at this point, so the locality stands alone between the
    // separators.
    QCOMPARE(r.value("lojaEndereco").toString(), QStringLiteral("Rua Direita 1 · Porto · Portugal"));
    QCOMPARE(r.value("lojaContactos").toString(), QStringLiteral("Tel: 220000000"));
    QCOMPARE(r.value("lojaWeb").toString(), QStringLiteral("cafe.pt"));
    QCOMPARE(r.value("lojaNif").toString(), QStringLiteral("509111222"));

    // The postcode joins the locality with a space, not with a separator of its own, and the
    // e-mail goes before the site.
    QVERIFY(m_t->db().configSet("loja_cp", "4000-001"));
    QVERIFY(m_t->db().configSet("loja_email", "a@cafe.pt"));
    AppFiscal::carregar(&m_t->db());
    r = recibo({}, venda());
    QCOMPARE(r.value("lojaEndereco").toString(), QStringLiteral("Rua Direita 1 · 4000-001 Porto · Portugal"));
    QCOMPARE(r.value("lojaWeb").toString(), QStringLiteral("a@cafe.pt · cafe.pt"));
}

void TstRecibo::textoEscapado()
{
    QVERIFY(m_t->db().configSet("loja_nome", "Tasca <A&B>"));
    QVERIFY(m_t->db().configSet("loja_slogan", "\"o melhor\""));
    AppFiscal::carregar(&m_t->db());
    QVariantMap v = venda();
    // Names, addresses, references and labels must come back with &, <, > and quotes as HTML
    // entities, so that they are shown as typed and not read as markup.
    v.insert("adq_nome", "<script>alert(1)</script>");
    v.insert("adq_morada", "Rua A & B");
    v.insert("refs_cm", QStringList{"CM <x>/1"});
    // Not a date, so it is passed on as escaped text; a valid one is reformatted, as
    // isencoesEIva() checks.
    v.insert("d_venc", "<i>");
    // Calls prepararReciboQml directly because recibo() fixes the table and operator names, which
    // need markup here.
    const QVariantMap r = m_t->db().prepararReciboQml("<b>Mesa</b>", "Zé & Ana", {linhaMapa(1, "Bolo <b>rei</b>", 2, 1)},
                                                      {QVariantMap{{"metodo", "<img>"}, {"valor", 1.0}}}, v);
    QCOMPARE(r.value("lojaNome").toString(), QStringLiteral("Tasca &lt;A&amp;B&gt;"));
    QCOMPARE(r.value("lojaSlogan").toString(), QStringLiteral("&quot;o melhor&quot;"));
    QCOMPARE(r.value("clienteNome").toString(), QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;"));
    QCOMPARE(r.value("clienteMorada").toString(), QStringLiteral("Rua A &amp; B"));
    QCOMPARE(r.value("mesaNome").toString(), QStringLiteral("&lt;b&gt;Mesa&lt;/b&gt;"));
    QCOMPARE(r.value("operadorNome").toString(), QStringLiteral("Zé &amp; Ana"));
    QCOMPARE(r.value("refsCm").toStringList(), QStringList{"CM &lt;x&gt;/1"});
    QCOMPARE(r.value("dVenc").toString(), QStringLiteral("&lt;i&gt;"));
    QCOMPARE(r.value("itens").toList().at(0).toMap().value("designacao").toString(),
             QStringLiteral("Bolo &lt;b&gt;rei&lt;/b&gt;"));
    // An unknown method is used as its own label, so it needs escaping too.
    QCOMPARE(r.value("pagamentos").toList().at(0).toMap().value("label").toString(), QStringLiteral("&lt;img&gt;"));
}

void TstRecibo::isencoesEIva()
{
    // The exemption code M07 is only in the article row; the receipt line has just artigo_id 31
    // and a rate of 0.
    QVERIFY(m_t->exec("INSERT INTO artigos (id, codigo, designacao, preco1, iva, iva_isencao) "
                      "VALUES (31, 'LIV', 'Livro', 10, 0, 'M07')"));
    QVariantMap v = venda();
    v.insert("d_venc", "2026-04-30");
    // The third line has no artigo_id. Its code SDR is expected to give the M99 text, while the 23
    // % line gives no exemption.
    const QVariantMap r = recibo({linhaMapa(31, "Livro", 10.0, 1, 0), linhaMapa(1, "Bica", 1.23, 2, 23),
                                  QVariantMap{{"codigo", "SDR"}, {"preco_unit", 0.10}, {"iva", 0}, {"quantidade", 3}}},
                                 v);
    QCOMPARE(r.value("isencoes").toStringList(),
             (QStringList{"M07 - Isento artigo 9.º do CIVA",
                          "M99 - Não sujeito - DL n.º 152-D/2017, de 11 de dezembro"}));
    const QVariantList iva = r.value("ivaBreakdown").toList();
    QCOMPARE(iva.size(), 2);
    QCOMPARE(iva.at(0).toMap().value("taxa").toDouble(), 0.0);
    // Rates come in ascending order. At 0 % the base is 10.00 + 3 x 0.10 = 10.30; at 23 % the
    // gross 2 x 1.23 = 2.46 splits into 2.00 and 0.46.
    QCOMPARE(iva.at(0).toMap().value("base").toDouble(), 10.30);
    QCOMPARE(iva.at(1).toMap().value("taxa").toDouble(), 23.0);
    QCOMPARE(iva.at(1).toMap().value("base").toDouble(), 2.0);
    QCOMPARE(iva.at(1).toMap().value("valor").toDouble(), 0.46);
    QCOMPARE(r.value("dVenc").toString(), QStringLiteral("30/04/2026"));
    QVERIFY(m_t->exec("DELETE FROM artigos WHERE id = 31"));
}

// Runs without a GUI application. The class with Q_OBJECT is defined in a .cpp, so the generated
// .moc has to be included after it.
QTEST_GUILESS_MAIN(TstRecibo)
#include "tst_recibo.moc"
