// What the VAT tables mean, checked against the rules rather than against
// their numbers: in every fiscal module the categories keep the order
// normal > intermediate > reduced > exempt; in Portugal each category lands in
// its own SAF-T tax code and its own group of the fiscal QR code; each tax
// region's table is the mainland's, lowered by the regions' allowance; and a
// line issued at a category's rate is read at that rate by the stored
// document, the receipt's QR code and the SAF-T file.
#include "../export/SaftTeste.h"
#include "FiscalTeste.h"

#include "app/Relogio.h"
#include "comanda/ItemComanda.h"
#include "db/Arredondamento.h"
#include "export/EstadoSaft.h"
#include "export/SaftFormatos.h"
#include "export/SaftResultado.h"
#include "export/TaxasSaft.h"
#include "fiscal/QrCodigo.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/DadosRecibo.h"
#include "pagamento/Parcela.h"

#include <QImage>
#include <QStandardPaths>

#include <cmath>

using namespace saftteste;

namespace {

// The kind of rate a category code stands for, highest first; -1 for a code
// whose meaning is not known here.
int grau(const QString &codigo)
{
    if (codigo == QLatin1String("normal"))
        return 3;
    if (codigo == QLatin1String("intermedia"))
        return 2;
    if (codigo.startsWith(QLatin1String("reduzida")))
        return 1;
    if (codigo == QLatin1String("isento"))
        return 0;
    return -1;
}

// The SAF-T tax code of each kind, and the QR code's fields for its base and VAT.
const char *const kCodigoSaft[] = {"ISE", "RED", "INT", "NOR"};
const char *const kBaseQr[] = {"I2", "I3", "I5", "I7"};
const char *const kIvaQr[] = {nullptr, "I4", "I6", "I8"};

int grauSaft(const QString &codigo)
{
    for (int g = 0; g < 4; ++g)
        if (codigo == QLatin1String(kCodigoSaft[g]))
            return g;
    return -1;
}

QString pct(double taxa)
{
    return QString::number(taxa) + QLatin1Char('%');
}

QString descrever(const CategoriaIva &c)
{
    return c.codigo + QLatin1Char(' ') + pct(c.taxa);
}

// The one code known to be wrong: the Azores table's nearest rate to the
// mainland's intermediate 13% is its normal 16%.
bool intermediaNosAcores(const QString &regiao, const CategoriaIva &c)
{
    return regiao == QLatin1String("PT-AC") && c.codigo == QLatin1String("intermedia")
        && qFuzzyCompare(c.taxa, 13.0);
}

// The categories of a module, loaded the way the program loads them.
QList<CategoriaIva> categoriasDe(BdTeste &t, const QString &modulo)
{
    VERIFICAR_OU_DEVOLVER(t.db().configSet(QStringLiteral("fiscal_modulo"), modulo), {});
    AppFiscal::carregar(&t.db());
    return AppFiscal::categoriasIva();
}

// The QR code's fields by code ("I3" -> "10.00").
QMap<QString, QString> camposQr(const QString &texto)
{
    QMap<QString, QString> r;
    for (const QString &campo : texto.split(QLatin1Char('*'))) {
        const int i = campo.indexOf(QLatin1Char(':'));
        if (i > 0)
            r.insert(campo.left(i), campo.mid(i + 1));
    }
    return r;
}

// The QR image of the text read back by zbarimg; the text itself where zbarimg is missing.
QString qrLido(const QString &texto)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty()) {
        qWarning("zbarimg not installed (zbar-tools): the QR text is read without its image");
        return texto;
    }
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("qr.png"));
    VERIFICAR_OU_DEVOLVER(dir.isValid() && qrImagem(texto).save(png, "PNG"), QString());
    QProcess p;
    p.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    VERIFICAR_OU_DEVOLVER(p.waitForFinished(60000) && p.exitCode() == 0, QString());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QDateTime relogio()
{
    return QDateTime(QDate(2026, 4, 14), QTime(12, 30, 0));
}

} // namespace

class TstTabelaIva : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ordemDasCategorias_data();
    void ordemDasCategorias();
    void gruposDoQr();
    void codigosSaft_data();
    void codigosSaft();
    void taxasDasRegioes_data();
    void taxasDasRegioes();
    void mesmaTaxaEmTodasAsSaidas_data();
    void mesmaTaxaEmTodasAsSaidas();
};

void TstTabelaIva::initTestCase()
{
    QVERIFY(criarChave());
    Relogio::definir(&relogio);
}

void TstTabelaIva::cleanupTestCase()
{
    Relogio::definir(nullptr);
}

void TstTabelaIva::ordemDasCategorias_data()
{
    QTest::addColumn<QString>("modulo");
    for (const char *m : {"PT", "MZ", "IE", "NL"})
        QTest::newRow(m) << QString::fromLatin1(m);
}

// Every module: one normal and one exempt category; a higher kind has a
// strictly higher rate; reduced rates are above zero and exempt is zero; the
// code of each category reads back its own rate.
void TstTabelaIva::ordemDasCategorias()
{
    QFETCH(QString, modulo);
    BdTeste t;
    QVERIFY(t.valido());
    const QList<CategoriaIva> cats = categoriasDe(t, modulo);
    QVERIFY(!cats.isEmpty());
    QStringList erros;
    QSet<QString> codigos;
    int normais = 0, isentos = 0;
    QList<double> taxas;
    for (const CategoriaIva &c : cats) {
        taxas << c.taxa;
        if (codigos.contains(c.codigo))
            erros << QStringLiteral("%1 repetido").arg(c.codigo);
        codigos << c.codigo;
        const int g = grau(c.codigo);
        if (g < 0)
            erros << QStringLiteral("%1: categoria sem significado conhecido").arg(descrever(c));
        normais += g == 3 ? 1 : 0;
        isentos += g == 0 ? 1 : 0;
        if (g == 0 && std::fabs(c.taxa) > 1e-9)
            erros << QStringLiteral("%1: a isenção não tem taxa 0%").arg(descrever(c));
        if (g > 0 && !(c.taxa > 0.0))
            erros << QStringLiteral("%1: uma taxa cobrada fica acima de 0%").arg(descrever(c));
        if (!qFuzzyCompare(1.0 + AppFiscal::taxaPorCodigo(c.codigo), 1.0 + c.taxa))
            erros << QStringLiteral("%1: o código dá %2").arg(descrever(c), pct(AppFiscal::taxaPorCodigo(c.codigo)));
        for (const CategoriaIva &d : cats)
            if (grau(d.codigo) >= 0 && g > grau(d.codigo) && !(c.taxa > d.taxa))
                erros << QStringLiteral("%1 não fica acima de %2").arg(descrever(c), descrever(d));
    }
    if (normais != 1 || isentos != 1)
        erros << QStringLiteral("%1 categorias normais e %2 isentas (uma de cada)").arg(normais).arg(isentos);
    if (AppFiscal::taxasIva() != taxas)
        erros << QStringLiteral("taxasIva não segue as categorias");
    QVERIFY2(erros.isEmpty(), qPrintable(modulo + QStringLiteral(": ") + erros.join(QStringLiteral("; "))));
}

// The fiscal QR code (Portugal only) puts each category's base and VAT in the
// fields of its kind.
void TstTabelaIva::gruposDoQr()
{
    BdTeste t;
    QVERIFY(t.valido());
    QStringList erros;
    for (const CategoriaIva &c : categoriasDe(t, QStringLiteral("PT"))) {
        const int g = grau(c.codigo);
        QVERIFY2(g >= 0, qPrintable(descrever(c)));
        ResultadoVenda v;
        v.doc_type = QStringLiteral("FS");
        ItemComanda linha = itemTeste(1, c.codigo, 100.0, 1.0, c.taxa);
        const QMap<QString, QString> qr =
            camposQr(FiscalManager::textoQrCode(v, FiscalManager::resumoIva({linha}), QStringLiteral("20260414")));
        QStringList grupos;
        for (const char *campo : kBaseQr)
            if (qr.contains(QLatin1String(campo)))
                grupos << QLatin1String(campo);
        if (grupos != QStringList{QLatin1String(kBaseQr[g])})
            erros << QStringLiteral("%1 cai em %2 (esperado %3)").arg(descrever(c), grupos.join(QLatin1Char(',')),
                                                                     QLatin1String(kBaseQr[g]));
    }
    QVERIFY2(erros.isEmpty(), qPrintable(erros.join(QStringLiteral("; "))));
}

void TstTabelaIva::codigosSaft_data()
{
    QTest::addColumn<QString>("codigoPostal");
    QTest::newRow("continente") << "1000-001";
    QTest::newRow("madeira") << "9000-001";
    QTest::newRow("açores") << "9500-001";
}

// Each rate of the Portuguese module gets the SAF-T code of its category in
// the company's tax region.
void TstTabelaIva::codigosSaft()
{
    QFETCH(QString, codigoPostal);
    BdTeste t;
    QVERIFY(t.valido());
    const QString regiao = saftRegiaoFiscal(codigoPostal);
    QStringList erros, conhecidos;
    for (const CategoriaIva &c : categoriasDe(t, QStringLiteral("PT"))) {
        QStringList avisos;
        EstadoSaft e(avisos);
        e.regiao = regiao;
        const QString codigo = registarTaxa(e, std::llround(c.taxa * 100.0), c.taxa);
        const int g = grau(c.codigo);
        if (g < 0 || codigo != QLatin1String(kCodigoSaft[g]))
            (intermediaNosAcores(regiao, c) ? conhecidos : erros)
                << QStringLiteral("%1 %2 tem o código %3").arg(regiao, descrever(c), codigo);
    }
    QVERIFY2(erros.isEmpty(), qPrintable(erros.join(QStringLiteral("; "))));
    if (regiao == QLatin1String("PT-AC"))
        QEXPECT_FAIL("", "the nearest Azores rate to the mainland's intermediate 13% is the normal 16%", Continue);
    QVERIFY2(conhecidos.isEmpty(), qPrintable(conhecidos.join(QStringLiteral("; "))));
}

void TstTabelaIva::taxasDasRegioes_data()
{
    codigosSaft_data();
}

// A region's table: one rate of each code at least, normal > intermediate >
// reduced > 0, each read back as its own code. The mainland's is the
// Portuguese module's; an autonomous region's rate lies between the
// mainland's rate of its kind and 70% of it (whole percent, rounded down).
void TstTabelaIva::taxasDasRegioes()
{
    QFETCH(QString, codigoPostal);
    BdTeste t;
    QVERIFY(t.valido());
    const QString regiao = saftRegiaoFiscal(codigoPostal);
    double continente[4] = {0, 0, 0, 0};
    for (const CategoriaIva &c : categoriasDe(t, QStringLiteral("PT")))
        if (grau(c.codigo) > 0 && c.codigo != QLatin1String("reduzida2"))
            continente[grau(c.codigo)] = c.taxa;
    QStringList erros;
    QSet<int> graus;
    const QList<TaxaRegiao> &tabela = taxasRegiao(regiao);
    for (const TaxaRegiao &a : tabela) {
        const QString nome = QStringLiteral("%1 %2 %3").arg(regiao, QLatin1String(a.codigo), pct(a.taxa));
        const int g = grauSaft(QLatin1String(a.codigo));
        if (g < 1) {
            erros << nome + QStringLiteral(": código sem taxa");
            continue;
        }
        graus << g;
        if (!(a.taxa > 0.0))
            erros << nome + QStringLiteral(": não fica acima de 0%");
        if (codigoTaxa(regiao, a.taxa) != QLatin1String(a.codigo))
            erros << nome + QStringLiteral(": lida como ") + codigoTaxa(regiao, a.taxa);
        for (const TaxaRegiao &b : tabela)
            if (g > grauSaft(QLatin1String(b.codigo)) && !(a.taxa > b.taxa))
                erros << nome + QStringLiteral(" não fica acima de %1 %2").arg(QLatin1String(b.codigo), pct(b.taxa));
        const double maxima = continente[g];
        const double minima = regiao == QLatin1String("PT") ? maxima : std::floor(maxima * 0.7);
        if (regiao == QLatin1String("PT") && std::fabs(a.taxa - maxima) > 1e-9)
            erros << nome + QStringLiteral(": a taxa do módulo é %1").arg(pct(maxima));
        else if (a.taxa > maxima + 1e-9 || a.taxa < minima - 1e-9)
            erros << nome + QStringLiteral(": fora de %1 a %2 (a taxa do continente e 70% dela)")
                                .arg(pct(minima), pct(maxima));
    }
    if (graus.size() != 3)
        erros << regiao + QStringLiteral(": falta um dos códigos NOR, INT, RED");
    QVERIFY2(erros.isEmpty(), qPrintable(erros.join(QStringLiteral("; "))));
}

void TstTabelaIva::mesmaTaxaEmTodasAsSaidas_data()
{
    codigosSaft_data();
}

// One sale with a line of each category of the Portuguese module, issued in
// the company's region: the stored line, the receipt's QR code and the SAF-T
// file read the same rate, and the code and QR group of its category.
void TstTabelaIva::mesmaTaxaEmTodasAsSaidas()
{
    QFETCH(QString, codigoPostal);
    BdTeste t;
    QVERIFY(t.valido());
    DatabaseManager &db = t.db();
    const QString regiao = saftRegiaoFiscal(codigoPostal);
    QVERIFY(db.configSet(QStringLiteral("loja_cp"), codigoPostal));
    QVERIFY(db.configSet(QStringLiteral("loja_nome_fiscal"), QStringLiteral("Tarvelo & Filhos, Lda")));
    QVERIFY(db.configSet(QStringLiteral("loja_morada"), QStringLiteral("Rua Direita, 1")));
    QVERIFY(db.configSet(QStringLiteral("loja_localidade"), QStringLiteral("Lisboa")));
    const QList<CategoriaIva> cats = categoriasDe(t, QStringLiteral("PT"));
    QVERIFY(empresaTeste(t));
    QVERIFY(registarSeriesTeste(t, tiposDocumentoTeste()));
    QVERIFY(abrirCaixaTeste(t));

    // One line of each category, its price from the category's code as the
    // order screen takes it; a base of its own (20, 30, 40 ...) names the line.
    QList<ItemComanda> itens;
    double total = 0.0;
    for (int i = 0; i < cats.size(); ++i) {
        const CategoriaIva &c = cats.at(i);
        const int id = 701 + i;
        QVERIFY(t.exec(QStringLiteral("INSERT INTO artigos (id, codigo, designacao, preco1, iva, iva_codigo, uid) "
                                      "VALUES (%1, 'T%1', 'Taxa %2', 1, %3, '%2', 'uid-taxa-%1')")
                           .arg(id)
                           .arg(c.codigo)
                           .arg(c.taxa)));
        ItemComanda it = itemTeste(id, QStringLiteral("T%1").arg(id), 0.0, 1.0, AppFiscal::taxaPorCodigo(c.codigo));
        it.designacao = QStringLiteral("Taxa ") + c.codigo;
        it.preco_unit = arredondarCentimos((20.0 + 10.0 * i) * (1.0 + it.iva / 100.0));
        if (db.ivaCodigoExigeMotivoQml(c.codigo)) {
            it.iva_isencao = QStringLiteral("M07");
            it.iva_isencao_mencao = QStringLiteral("Isento artigo 9.º do CIVA");
        }
        total += it.preco_unit;
        itens << it;
    }
    total = arredondarCentimos(total);
    const ResultadoVenda v = db.registarVendaReal({}, itens, {Parcela{QStringLiteral("cash"), total, total}}, 1, {}, {},
                                                  QString());
    QVERIFY2(v.ok, qPrintable(v.erro));

    const QMap<QString, QString> qr = camposQr(qrLido(prepararDadosRecibo(&db, QString(), QString(), itens, v).textoQr));
    QVERIFY2(qr.value(QStringLiteral("I1")) == QLatin1String("PT"), qPrintable(qr.keys().join(',')));

    const SaftResultado s = db.saftGerar(QDate(2026, 4, 1), QDate(2026, 4, 30));
    QVERIFY2(s.ok, qPrintable(s.erro));
    No raiz;
    QString erroXml;
    QVERIFY2(lerXml(s.xml, raiz, erroXml), qPrintable(erroXml));
    const No *vendas = raiz.filho(QStringLiteral("SourceDocuments"))->filho(QStringLiteral("SalesInvoices"));
    QVERIFY(vendas);
    QCOMPARE(vendas->todos(QStringLiteral("Invoice")).size(), 1);
    const No *fatura = vendas->todos(QStringLiteral("Invoice")).first();
    QSet<QString> tabelaTaxas;
    for (const No *e : raiz.filho(QStringLiteral("MasterFiles"))->filho(QStringLiteral("TaxTable"))->todos(
             QStringLiteral("TaxTableEntry")))
        tabelaTaxas << e->txt("TaxCountryRegion") + QLatin1Char('|') + e->txt("TaxCode") + QLatin1Char('|')
                           + e->txt("TaxPercentage");

    QStringList erros, codigosErrados; // codigosErrados: the one known wrong code
    QSet<QString> gruposUsados;
    for (const CategoriaIva &c : cats) {
        const int g = grau(c.codigo);
        QVERIFY2(g >= 0, qPrintable(descrever(c)));
        const QString nome = regiao + QLatin1Char(' ') + descrever(c);
        const QVariant guardada = t.valor(QStringLiteral("SELECT iva FROM doc_linhas WHERE doc_id = %1 AND "
                                                         "designacao = 'Taxa %2'")
                                              .arg(v.doc_id)
                                              .arg(c.codigo));
        if (!qFuzzyCompare(1.0 + guardada.toDouble(), 1.0 + c.taxa))
            erros << nome + QStringLiteral(": guardada a ") + guardada.toString();

        const No *linha = nullptr;
        for (const No *l : fatura->todos(QStringLiteral("Line")))
            if (l->txt("ProductDescription") == QLatin1String("Taxa ") + c.codigo)
                linha = l;
        if (!linha) {
            erros << nome + QStringLiteral(": sem linha no SAF-T");
            continue;
        }
        const No *imposto = linha->filho(QStringLiteral("Tax"));
        const QString percentagem = imposto->txt("TaxPercentage");
        const QString codigo = imposto->txt("TaxCode");
        if (percentagem != QString::number(c.taxa, 'f', 2) || imposto->txt("TaxCountryRegion") != regiao)
            erros << nome + QStringLiteral(": no SAF-T %1 %2").arg(imposto->txt("TaxCountryRegion"), percentagem);
        if (codigo != QLatin1String(kCodigoSaft[g]))
            (intermediaNosAcores(regiao, c) ? codigosErrados : erros)
                << nome + QStringLiteral(": no SAF-T com o código ") + codigo;
        if (!tabelaTaxas.contains(regiao + QLatin1Char('|') + codigo + QLatin1Char('|') + percentagem))
            erros << nome + QStringLiteral(": fora da tabela de taxas do SAF-T");

        // The QR group of the category carries this line's base and VAT.
        const double base = linha->txt("CreditAmount").toDouble();
        const double bruto = t.valor(QStringLiteral("SELECT valor FROM doc_linhas WHERE doc_id = %1 AND "
                                                     "designacao = 'Taxa %2'")
                                         .arg(v.doc_id)
                                         .arg(c.codigo))
                                 .toDouble();
        gruposUsados << QLatin1String(kBaseQr[g]);
        if (qr.value(QLatin1String(kBaseQr[g])) != QString::number(base, 'f', 2))
            erros << nome + QStringLiteral(": QR %1 = %2, base da linha %3")
                                .arg(QLatin1String(kBaseQr[g]), qr.value(QLatin1String(kBaseQr[g])),
                                     QString::number(base, 'f', 2));
        if (kIvaQr[g] && qr.value(QLatin1String(kIvaQr[g])) != QString::number(bruto - base, 'f', 2))
            erros << nome + QStringLiteral(": QR %1 = %2, IVA da linha %3")
                                .arg(QLatin1String(kIvaQr[g]), qr.value(QLatin1String(kIvaQr[g])),
                                     QString::number(bruto - base, 'f', 2));
    }
    for (const char *campo : kBaseQr)
        if (qr.contains(QLatin1String(campo)) && !gruposUsados.contains(QLatin1String(campo)))
            erros << QStringLiteral("QR %1 sem categoria").arg(QLatin1String(campo));
    const No *totais = fatura->filho(QStringLiteral("DocumentTotals"));
    if (qr.value(QStringLiteral("N")) != totais->txt("TaxPayable") || qr.value(QStringLiteral("O")) != totais->txt("GrossTotal"))
        erros << QStringLiteral("QR N %1 O %2, SAF-T %3 %4")
                     .arg(qr.value(QStringLiteral("N")), qr.value(QStringLiteral("O")), totais->txt("TaxPayable"),
                          totais->txt("GrossTotal"));
    QVERIFY2(erros.isEmpty(), qPrintable(erros.join(QStringLiteral("; "))));
    if (regiao == QLatin1String("PT-AC"))
        QEXPECT_FAIL("", "the nearest Azores rate to the mainland's intermediate 13% is the normal 16%", Continue);
    QVERIFY2(codigosErrados.isEmpty(), qPrintable(codigosErrados.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(TstTabelaIva)
#include "tst_tabelaiva.moc"
