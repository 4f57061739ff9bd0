/*
 * Checks how a sale is laid out as a receipt in two forms: the ESC/POS byte stream for the slip
 * printer and the HTML page. A base sale, varied per case, goes through prepararDadosRecibo, and
 * the one result feeds both talaoReciboEscPos and paginaReciboHtml. The slip is parsed back by
 * lerTalao and the page is reduced to plain text, so the checks compare what a reader would see.
 * The tests share one database, whose shop settings and fiscal module are reset before every test
 * run and data row, because AppFiscal keeps what it last loaded.
 */
#include "ApoioRecibo.h"
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "pagamento/DadosRecibo.h"
#include "pagamento/PaginaRecibo.h"
#include "pagamento/TalaoRecibo.h"

#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QtTest>

namespace {

// Records every resource the page asks for.
class DocumentoEspiao : public QTextDocument {
public:
    // Requests stay in order with repeats kept, so an exact list comparison also catches a
    // resource asked for twice.
    QStringList pedidos;

protected:
    // Qt calls this virtual when the document needs an image or other external resource. The base
    // class still answers, so recording the name does not change how the page loads.
    QVariant loadResource(int tipo, const QUrl &nome) override
    {
        pedidos << nome.toString();
        return QTextDocument::loadResource(tipo, nome);
    }
};

// Going through QTextDocument drops the tags and decodes the entities, so expectations can be
// written as visible text, such as "Rui & Filhos" instead of its escaped form.
QString textoPagina(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

// The sale that the cases alter. Its total of 12.5 agrees with its single payment and with the
// default item line, so a case that changes the items to another sum also overrides the total.
ResultadoVenda vendaBase()
{
    ResultadoVenda v;
    v.ok = true;
    v.doc_id = 0;
    v.doc_type = QStringLiteral("FR");
    v.doc_serie = QStringLiteral("FR26A1");
    v.numero = 17;
    v.atcud = QStringLiteral("ABCD1234-17");
    v.key_chrs = QStringLiteral("aB3x");
    v.nr_cert = 9999;
    v.total = 12.5;
    v.adq_nif = QStringLiteral("999999990");
    v.d_doc = QStringLiteral("2026-03-05");
    v.h_doc = QStringLiteral("10:11:12");
    v.emit_nif = QStringLiteral("509999999");
    // A cash part of 12.5 applied to the sale, with 20.0 handed over.
    v.pagamentos = {Parcela{QStringLiteral("cash"), 12.5, 20.0}};
    return v;
}

} // namespace

class TstLayoutRecibo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void molduraTalao();
    void casos_data();
    void casos();
    void isencaoQuebrada();
    void textoEscapado();
    void nomesDocumento_data();
    void nomesDocumento();

private:
    // Switches the fiscal module for the rest of the current test; init() puts PT back before the
    // next one.
    void modulo(const QString &m);
    std::unique_ptr<BdTeste> m_t;
};

void TstLayoutRecibo::initTestCase()
{
    m_t = std::make_unique<BdTeste>();
    QVERIFY(m_t->valido());
}

void TstLayoutRecibo::cleanupTestCase()
{
    m_t.reset();
}

void TstLayoutRecibo::modulo(const QString &m)
{
    QVERIFY(m_t->db().configSet("fiscal_modulo", m));
    // Storing the setting is not enough: the layout code reads the module through AppFiscal, which
    // has to be loaded again after the write.
    AppFiscal::carregar(&m_t->db());
}

// QtTest runs this before each test function and each data row, so a slogan or module set by one
// of them does not leak into the next.
void TstLayoutRecibo::init()
{
    // chavesLoja() gives the names without their prefix, hence the 'loja_' added here. Clearing
    // them first leaves name and tax number as the shop details set for the test.
    for (const QString &k : AppFiscal::chavesLoja())
        QVERIFY(m_t->exec("DELETE FROM config WHERE chave = 'loja_" + k + "'"));
    QVERIFY(m_t->db().configSet("loja_nome", "Café Central"));
    QVERIFY(m_t->db().configSet("loja_nif", "509999999"));
    // Must come last, since it also reloads AppFiscal and so picks up the shop details written
    // above.
    modulo("PT");
}

void TstLayoutRecibo::molduraTalao()
{
    // A first print of an FR to the generic consumer, with a designation
    // that needs folding and another with a Latin-1 sign that stays.
    const QList<ItemComanda> itens{linhaRecibo(1, "Galão “grande” — 2º", 2.5, 5)};
    const DadosRecibo d = prepararDadosRecibo(nullptr, "Salão 1", "Ana", itens, vendaBase());
    const QByteArray b = talaoReciboEscPos(d);

    // The stream opens with these exact command bytes, directly followed by the shop name from
    // init(), folded from "Café" to "Cafe".
    QVERIFY(b.startsWith(QByteArray::fromHex("1b401b61011d21111b4501") + "Cafe Central\n"));
    QVERIFY(b.endsWith(QByteArray::fromHex("0a0a0a1d5600")));

    const TalaoLido t = lerTalao(b);
    QVERIFY(t.lengthOk);
    QCOMPARE(t.qrBlocos, 1);
    QVERIFY(!d.textoQr.isEmpty());
    QCOMPARE(t.qrDados, d.textoQr.toUtf8());
    // The sale date 2026-03-05 loses its dashes in the QR text. The asterisks on both sides show
    // that the field stands complete between its separators.
    QVERIFY(d.textoQr.contains("*F:20260305*"));
    // The length in the store command is split into a low and a high byte and counts three bytes
    // besides the data, the 315030 that follow it. For 300 bytes of data it is 303, written as 47
    // and 1, since 47 + 1 * 256 = 303.
    const QByteArray armazenar = QByteArray::fromHex("1d286b") + char((t.qrDados.size() + 3) % 256)
        + char((t.qrDados.size() + 3) / 256) + QByteArray::fromHex("315030");
    QVERIFY(b.contains(armazenar + t.qrDados));

    // Text as the printer reads it: already folded (no accents, no control
    // characters), the masculine ordinal a single Latin-1 byte.
    const QString texto = QString::fromLatin1(t.texto);
    // Folding text that is already folded changes nothing, so equality here shows that no unfolded
    // character reached the printer.
    QCOMPARE(PrinterManager::normalizarTexto(texto), texto);
    QVERIFY(t.texto.contains("5x Galao \"grande\" - 2\xba\n"));
    for (const QString &l : t.linhas())
        QVERIFY2(l.size() <= 42, qPrintable(l));
    QVERIFY(texto.contains("Mesa: Salao 1 - Ana\n05/03/2026, 10:11:12\nFatura-Recibo FR FR26A1/17\n"));
    QVERIFY(!texto.contains("Nome:"));
    // The change prints as 0,00 although the payment carries 20.0 against 12.5: the slip does not
    // work it out from the amount handed over.
    QVERIFY(texto.contains(aDireita("TOTAL: EUR12,50") + "\n" + aDireita("Troco: EUR0,00") + "\n"
                           + aDireita("Numerario: EUR12,50") + "\n"));
    QVERIFY(texto.contains("Processado por programa certificado\nCert. AT no 9999\n\n* aB3x *\nATCUD: ABCD1234-17\n"));
}

// Each row lists fragments that must or must not appear. A newline inside a fragment pins the
// line's edge or its neighbour, and aDireita pins the padding, so these check position as well as
// wording.
void TstLayoutRecibo::casos_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QVariantMap>("venda");      // fields over vendaBase()
    QTest::addColumn<QList<ItemComanda>>("itens"); // empty: one line Bica 12.50
    QTest::addColumn<QStringList>("talao");      // in the stream's text
    QTest::addColumn<QStringList>("semTalao");
    QTest::addColumn<QStringList>("pagina");     // in the page's text
    QTest::addColumn<QStringList>("semPagina");

    const QList<ItemComanda> nenhum;
    const double normal = taxaIva("normal");
    // Two lines of article 7 merge into one: 1.00 + 1.20 = 2.20, shown as 2 at the average of
    // 1.10. The first line's name is kept, so "fresca" must vanish.
    QTest::newRow("mesmo artigo agrupado")
        << "PT" << QVariantMap{{"total", 2.2}}
        << QList<ItemComanda>{linhaRecibo(7, "Água", 1.00), linhaRecibo(7, "Água fresca", 1.20)}
        << QStringList{"2x Agua\n" + aDireita("EUR1,10 cada   EUR2,20")} << QStringList{"fresca"}
        << QStringList{"Água", "€1,10", "€2,20"} << QStringList{"fresca"};
    // Article 0 means no article, so even identical lines stay apart.
    QTest::newRow("sem artigo nunca agrupa")
        << "PT" << QVariantMap{{"total", 2.0}}
        << QList<ItemComanda>{linhaRecibo(0, "Extra", 1.00), linhaRecibo(0, "Extra", 1.00)}
        << QStringList{"1x Extra\n" + aDireita("EUR1,00 cada   EUR1,00") + "\n1x Extra\n"} << QStringList{"2x"}
        << QStringList{} << QStringList{};
    QTest::newRow("desconto percentual")
        << "PT" << QVariantMap{{"total", 10.8}} << QList<ItemComanda>{linhaRecibo(3, "Prato", 12.0, 1, normal, 10)}
        << QStringList{aDireita("Desconto 10%  -EUR1,20"), aDireita("Total descontos: -EUR1,20")} << QStringList{}
        << QStringList{"Desconto (10%): -€1,20", "Total descontos: -€1,20", "€12,00"} << QStringList{};
    // The last argument is a discount in money. With a percentage of 0 the label carries no
    // percentage at all, rather than "0%".
    QTest::newRow("desconto em valor")
        << "PT" << QVariantMap{{"total", 10.8}} << QList<ItemComanda>{linhaRecibo(3, "Prato", 12.0, 1, normal, 0, 1.2)}
        << QStringList{aDireita("Desconto  -EUR1,20")} << QStringList{"Desconto 0"} << QStringList{"Desconto: -€1,20"}
        << QStringList{"(0%)"};
    // The group's discount is 0.60 + 1.20 = 1.80. No single percentage describes it, so none is
    // printed.
    QTest::newRow("percentagens diferentes no grupo")
        << "PT" << QVariantMap{{"total", 10.2}}
        << QList<ItemComanda>{linhaRecibo(3, "Prato", 6.0, 1, normal, 10), linhaRecibo(3, "Prato", 6.0, 1, normal, 20)}
        << QStringList{aDireita("Desconto  -EUR1,80")} << QStringList{"Desconto 1"} << QStringList{"Desconto: -€1,80"}
        << QStringList{"Desconto ("};
    // 3 x 3.33 = 9.99, and 10% of that is 0.999, rounded to 1.00. The total is therefore 8.99.
    QTest::newRow("desconto arredondado por linha")
        << "PT" << QVariantMap{{"total", 8.99}} << QList<ItemComanda>{linhaRecibo(4, "Tosta", 3.33, 3, normal, 10)}
        << QStringList{aDireita("EUR3,33 cada   EUR9,99"), aDireita("Desconto 10%  -EUR1,00")} << QStringList{}
        << QStringList{"€9,99", "Desconto (10%): -€1,00", "Total descontos: -€1,00"} << QStringList{};
    QTest::newRow("quantidade fracionaria")
        << "PT" << QVariantMap{{"total", 10.0}} << QList<ItemComanda>{linhaRecibo(5, "Queijo", 4.0, 2.5)}
        << QStringList{"2,5x Queijo\n" + aDireita("EUR4,00 cada   EUR10,00")} << QStringList{"2x Queijo"}
        << QStringList{"2,5"} << QStringList{};
    // The slip is 42 characters wide and "3x " takes three, which leaves room for 39 of the 60
    // letters.
    QTest::newRow("designacao longa cortada")
        << "PT" << QVariantMap{}
        << QList<ItemComanda>{linhaRecibo(6, QString(60, 'D'), 12.5 / 3, 3)}
        << QStringList{"3x " + QString(39, 'D') + "\n"} << QStringList{QString(40, 'D')} << QStringList{}
        << QStringList{};
    // Each euro sign becomes three letters. After "1x Vale " 34 characters remain, which hold 11
    // times "EUR" and one "E". Cutting before folding would see just 23 characters, leave them
    // whole and overflow the line with 53.
    QTest::newRow("euro dobrado antes de cortar")
        << "PT" << QVariantMap{} << QList<ItemComanda>{linhaRecibo(6, "Vale " + QString(15, QChar(0x20AC)), 12.5)}
        << QStringList{"1x Vale " + QString("EUR").repeated(11) + "E\n"} << QStringList{} << QStringList{}
        << QStringList{};
    // A copy number of 0 means unknown, so the banner appears without the bracketed number.
    QTest::newRow("segunda via sem numero")
        << "PT" << QVariantMap{{"segunda_via", true}, {"n_via", 0}} << nenhum << QStringList{"== 2a VIA ==\n"}
        << QStringList{"(No"} << QStringList{"2ª VIA"} << QStringList{"2ª VIA ("};
    QTest::newRow("segunda via numerada")
        << "PT" << QVariantMap{{"segunda_via", true}, {"n_via", 2}} << nenhum << QStringList{"== 2a VIA (No 2) ==\n"}
        << QStringList{} << QStringList{"2ª VIA (Nº 2)"} << QStringList{};
    // An invoice with no payments shows its due date in place of the payment and change lines.
    QTest::newRow("FT com vencimento")
        << "PT"
        << QVariantMap{{"doc_type", "FT"}, {"d_venc", "2025-03-31"}, {"pagamentos", QVariantList{}},
                       {"adq_nif", "123456789"}, {"adq_nome", "Rui & Filhos"}, {"adq_morada", "Rua A"},
                       {"adq_cp", "1000-001"}, {"adq_localidade", "Lisboa"}}
        << nenhum
        << QStringList{aDireita("A CREDITO - Vencimento: 31/03/2025"), "Nome: Rui & Filhos\nNIF: 123456789\n"
                                                                            "Morada: Rua A\n1000-001 Lisboa\n",
                       "Fatura FT FR26A1/17"}
        << QStringList{"Troco"} << QStringList{"A crédito — vencimento: 31/03/2025", "Nome: Rui & Filhos",
                                               "NIF: 123456789", "Morada: Rua A", "1000-001 Lisboa"}
        << QStringList{"Troco"};
    // A due date that is not in year-month-day form is printed as it stands, not dropped or
    // rearranged.
    QTest::newRow("vencimento que nao e data")
        << "PT" << QVariantMap{{"doc_type", "FT"}, {"d_venc", "31-03-2025"}, {"pagamentos", QVariantList{}}} << nenhum
        << QStringList{aDireita("A CREDITO - Vencimento: 31-03-2025")} << QStringList{}
        << QStringList{"vencimento: 31-03-2025"} << QStringList{};
    // Payments on a credit note read as money returned, with no change line. The original's type
    // code also gains its full name in the reference.
    QTest::newRow("nota de credito")
        << "PT"
        << QVariantMap{{"doc_type", "NC"}, {"ref_origem", "FR FR26A1/3"}, {"motivo_nc", "Devolução"},
                       {"pagamentos", QVariantList{QVariantMap{{"metodo", "cash"}, {"valor", 5.0}}}}}
        << nenhum
        << QStringList{aDireita("Devolvido - Numerario: EUR5,00"), "Ref.: Fatura-Recibo FR FR26A1/3\n",
                       "Motivo: Devolucao\n", "Nota de Credito NC"}
        << QStringList{"Troco"}
        << QStringList{"Devolvido — Numerário: €5,00", "Ref.: Fatura-Recibo FR FR26A1/3", "Motivo: Devolução"}
        << QStringList{"Troco"};
    // Unlike the unpaid FT above, a table check without payments still prints a change line of
    // zero.
    QTest::newRow("consulta de mesa com troco zero")
        << "PT" << QVariantMap{{"doc_type", "CM"}, {"pagamentos", QVariantList{}}} << nenhum
        << QStringList{aDireita("Troco: EUR0,00"), "Consulta de Mesa CM FR26A1/17"} << QStringList{}
        << QStringList{"Troco: €0,00"} << QStringList{};
    // A method code without a known name is printed as the code itself.
    QTest::newRow("metodo desconhecido e origem")
        << "PT"
        << QVariantMap{{"pagamentos", QVariantList{QVariantMap{{"metodo", "vale"}, {"valor", 12.5}}}},
                       {"refs_cm", QStringList{"CM CM26A1/4", "CM CM26A1/5"}}}
        << nenhum << QStringList{aDireita("vale: EUR12,50"), "Origem: CM CM26A1/4, CM CM26A1/5\n"} << QStringList{}
        << QStringList{"vale: €12,50", "Origem: CM CM26A1/4, CM CM26A1/5"} << QStringList{};
    // 11.35 / 1.135 = 10.00, leaving 1.35 of tax. The rate must keep its decimal and not be cut to
    // 13%.
    QTest::newRow("taxa com decimais")
        << "PT" << QVariantMap{{"total", 11.35}} << QList<ItemComanda>{linhaRecibo(8, "Vinho", 11.35, 1, 13.5)}
        << QStringList{"IVA 13,5%  Base: EUR10,00  IVA: EUR1,35\n"} << QStringList{"IVA 13%"}
        << QStringList{"13,5%", "Base: €10,00", "IVA: €1,35"} << QStringList{"IVA 13%"};
    QTest::newRow("chaves de teste")
        << "PT" << QVariantMap{{"nr_cert", 0}} << nenhum << QStringList{"No TESTE/AT (chaves de teste)\n"}
        << QStringList{"Cert. AT"} << QStringList{"Nº TESTE/AT (chaves de teste)"} << QStringList{"Cert. AT"};
    // The generic consumer's number stays off the receipt even when a name is given and printed.
    QTest::newRow("cliente generico com nome")
        << "PT" << QVariantMap{{"adq_nome", "Rui"}} << nenhum << QStringList{"Nome: Rui\n"}
        << QStringList{"999999990"} << QStringList{"Nome: Rui"} << QStringList{"999999990"};
    // Dashes, curly quotes, the ellipsis and the arrow turn into ASCII. The ideograph has no
    // equivalent and disappears, and together with the bell and tab leaves a single space before
    // X.
    QTest::newRow("dobragem de texto")
        << "PT" << QVariantMap{} << QList<ItemComanda>{linhaRecibo(9, "Chá – “verde”… → 茶\a\tX", 12.5)}
        << QStringList{"1x Cha - \"verde\"... -> X\n"} << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("Mocambique")
        << "MZ" << QVariantMap{} << nenhum
        << QStringList{"NUIT: 509999999\n", aDireita("TOTAL: MT 12,50"), "Factura-Recibo FR",
                       QString(42, '-') + "\nObrigado!\n"}
        << QStringList{"Processado", "ATCUD", "NIF:"}
        << QStringList{"NUIT: 509999999", "MT 12,50", "Factura-Recibo FR", "Obrigado!"}
        << QStringList{"Processado", "ATCUD"};
    QTest::newRow("Irlanda")
        << "IE" << QVariantMap{} << nenhum << QStringList{QString(42, '-') + "\nObrigado!\n"}
        << QStringList{"Processado", "ATCUD"} << QStringList{"Obrigado!"} << QStringList{"Processado", "ATCUD"};
}

void TstLayoutRecibo::casos()
{
    QFETCH(QString, modulo);
    QFETCH(QVariantMap, venda);
    QFETCH(QList<ItemComanda>, itens);
    QFETCH(QStringList, talao);
    QFETCH(QStringList, semTalao);
    QFETCH(QStringList, pagina);
    QFETCH(QStringList, semPagina);
    // The fetched column hides the member function of the same name, hence this->.
    this->modulo(modulo);
    // The row's fields are laid over the base sale in map form and then converted back, so a row
    // names just the fields that differ.
    QVariantMap m = vendaBase().paraMapa();
    for (auto it = venda.cbegin(); it != venda.cend(); ++it)
        m.insert(it.key(), it.value());
    if (itens.isEmpty())
        itens = {linhaRecibo(1, "Bica", 12.5)};
    const DadosRecibo d = prepararDadosRecibo(nullptr, "Mesa 4", "Ana", itens, ResultadoVenda::deMapa(m));

    const TalaoLido t = lerTalao(talaoReciboEscPos(d));
    const QString texto = QString::fromLatin1(t.texto);
    for (const QString &l : t.linhas())
        QVERIFY2(l.size() <= 42, qPrintable(l));
    QCOMPARE(PrinterManager::normalizarTexto(texto), texto);
    for (const QString &s : talao)
        QVERIFY2(texto.contains(s), qPrintable(s + "\n---\n" + texto));
    for (const QString &s : semTalao)
        QVERIFY2(!texto.contains(s), qPrintable(s));
    // The QR code belongs to the PT module; the other modules in the table must print none.
    QCOMPARE(t.qrBlocos, modulo == "PT" ? 1 : 0);

    const QString p = textoPagina(paginaReciboHtml(d));
    for (const QString &s : pagina)
        QVERIFY2(p.contains(s), qPrintable(s + "\n---\n" + p));
    for (const QString &s : semPagina)
        QVERIFY2(!p.contains(s), qPrintable(s));
}

void TstLayoutRecibo::isencaoQuebrada()
{
    ItemComanda isento = linhaRecibo(2, "Livro", 12.5, 1, 0);
    isento.iva_isencao = "M07";
    isento.iva_isencao_mencao = "Isento nos termos do artigo 9.º do Código do IVA, ensino e formação profissional "
                                "conforme lei";
    // The text must be long enough to need at least three lines of 42, or the checks on wrapping
    // below would prove little.
    QVERIFY(isento.iva_isencao_mencao.size() > 90);
    const DadosRecibo d = prepararDadosRecibo(&m_t->db(), "Mesa 4", "Ana", {isento}, vendaBase());

    const QStringList linhas = lerTalao(talaoReciboEscPos(d)).linhas();
    const int inicio = int(linhas.indexOf("Isento de IVA:"));
    // indexOf gives -1 when the heading is missing, which also fails here.
    QVERIFY(inicio > 0);
    QStringList bloco;
    for (int i = inicio + 1; i < linhas.size() && !linhas.at(i).startsWith("---"); ++i)
        bloco << linhas.at(i);
    QVERIFY(bloco.size() >= 3);
    // Joining the lines with single spaces must restore the folded text exactly, so no word was
    // lost, split or repeated at a break.
    QCOMPARE(bloco.join(' '), PrinterManager::normalizarTexto("M07 - " + isento.iva_isencao_mencao));
    for (int i = 0; i < bloco.size(); ++i) {
        QVERIFY(bloco.at(i).size() <= 42);
        // Greedy: the next word did not fit.
        if (i + 1 < bloco.size())
            QVERIFY(bloco.at(i).size() + 1 + bloco.at(i + 1).section(' ', 0, 0).size() > 42);
    }
    QVERIFY(textoPagina(paginaReciboHtml(d)).contains("Isento de IVA: M07 - Isento nos termos"));

    // Without a data-access object there are no mentions.
    DadosRecibo semBd = d;
    semBd.db = nullptr;
    QVERIFY(!lerTalao(talaoReciboEscPos(semBd)).texto.contains("Isento de IVA"));
}

// Markup in text that users enter must show up as literal characters in the page, never as
// formatting or as an image to load.
void TstLayoutRecibo::textoEscapado()
{
    QVERIFY(m_t->db().configSet("loja_slogan", "<i>Volte</i> & sempre"));
    AppFiscal::carregar(&m_t->db());
    const QString perigoso = "<img src=x> & <b>";
    ResultadoVenda v = vendaBase();
    v.adq_nome = perigoso;
    v.motivo_nc = perigoso;
    DadosRecibo d = prepararDadosRecibo(nullptr, "<b>Mesa</b>", perigoso, {linhaRecibo(1, perigoso, 12.5)}, v);
    // Makes the page refer to its QR image, the one resource it is expected to request.
    d.temImagemQr = true;
    const QString html = paginaReciboHtml(d);
    QVERIFY(!html.contains("<img src=x>"));
    QVERIFY(!html.contains("<b>"));
    QVERIFY(!html.contains("<i>"));

    DocumentoEspiao doc;
    doc.setHtml(html);
    QImage folha(600, 2000, QImage::Format_RGB32);
    QPainter pintor(&folha);
    doc.drawContents(&pintor); // paints, loading the images
    pintor.end();
    const QString texto = doc.toPlainText();
    QCOMPARE(texto.count(perigoso), 4); // operator, customer, line, reason
    QVERIFY(texto.contains("<b>Mesa</b>"));
    QVERIFY(texto.contains("<i>Volte</i> & sempre"));
    // Had the "<img src=x>" text become a real image, "x" would be in this list too.
    QCOMPARE(doc.pedidos, QStringList{"qr"});
}

void TstLayoutRecibo::nomesDocumento_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("titulo");
    QTest::newRow("FR") << "PT" << "FR" << "Fatura-Recibo FR 25A1A/17";
    // The module decides the spelling: "Factura" in MZ, "Fatura" in PT.
    QTest::newRow("FT MZ") << "MZ" << "FT" << "Factura FT 25A1A/17";
    QTest::newRow("FS MZ") << "MZ" << "FS" << "Factura Simplificada FS 25A1A/17";
    QTest::newRow("ND") << "PT" << "ND" << "Nota de Débito ND 25A1A/17";
    QTest::newRow("RG") << "PT" << "RG" << "Recibo RG 25A1A/17";
    // Type codes are matched by case, so "fr" finds no name and stays as it is.
    QTest::newRow("minusculas sem nome") << "PT" << "fr" << "fr 25A1A/17";
}

void TstLayoutRecibo::nomesDocumento()
{
    QFETCH(QString, modulo);
    QFETCH(QString, tipo);
    QFETCH(QString, titulo);
    this->modulo(modulo);
    QCOMPARE(tituloDocumento(tipo, "25A1A", 17), titulo);
    // The title built from separate parts and the one built from a ready reference must agree,
    // because receipts use both forms.
    QCOMPARE(referenciaComNome(tipo + " 25A1A/17"), titulo);
}

// The Q_OBJECT class is defined in this .cpp, so its moc output is included below, after the class
// definition it depends on.
QTEST_MAIN(TstLayoutRecibo)
#include "tst_layoutrecibo.moc"
