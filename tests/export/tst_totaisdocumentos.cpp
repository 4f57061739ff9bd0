// The one rounding rule of documents: each line's total is rounded to cents
// as printed; per VAT rate base + VAT = that rate's line totals; the document's
// net, VAT and gross are their sums. For a sale, its table consultation and its
// credit note, the stored columns, the receipt's VAT summary, the QR code's
// VAT and total fields and the SAF-T totals all tell the same amounts.
#include "SaftTeste.h"

#include "FiscalTeste.h"

#include "comanda/RegrasComanda.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "export/SaftResultado.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/DadosRecibo.h"
#include "pagamento/Parcela.h"

#include <QMap>

using namespace saftteste;

namespace {

const int kOperador = 7;

// "0.85x2.17@normal-0.09" (price x quantity @ VAT category, discount amount)
// or "1.25x1@normal%10" (discount percentage); lines joined by ";".
QList<ItemComanda> lerLinhas(const QString &texto)
{
    QList<ItemComanda> r;
    int n = 0;
    for (const QString &l : texto.split(QLatin1Char(';'))) {
        static const QRegularExpression forma(
            QStringLiteral("^([0-9.]+)x([0-9.]+)@([a-z]+)(?:-([0-9.]+))?(?:%([0-9.]+))?$"));
        const QRegularExpressionMatch m = forma.match(l.trimmed());
        if (!m.hasMatch()) {
            qWarning("linha ilegível: %s", qPrintable(l));
            continue;
        }
        ItemComanda it = itemTeste(0, QStringLiteral("L%1").arg(++n), m.captured(1).toDouble(),
                                   m.captured(2).toDouble(), taxaIva(m.captured(3)));
        it.desconto_val = m.captured(4).toDouble();
        it.desconto_pct = m.captured(5).toDouble();
        if (it.iva == 0.0) {
            it.codigo = QStringLiteral("SDR");
            it.iva_isencao = QStringLiteral("M07");
        }
        r << it;
    }
    return r;
}

qint64 cent(double v)
{
    return std::llround(v * 100.0);
}

// 2 to 6 decimals, as the SAF-T lines write amounts and prices.
QString decimal6(double v)
{
    QString s = QString::number(v, 'f', 6);
    while (s.endsWith(QLatin1Char('0')) && s.size() - s.indexOf(QLatin1Char('.')) > 3)
        s.chop(1);
    return s;
}

// What the rule gives the lines: per rate, the base of the printed line
// totals rounded once and the VAT left of them ("rate:base:VAT", ascending);
// each SAF-T line's amount its total net of VAT to six decimals, the largest
// of each rate (the first of equals) carrying the rate's residue, its
// UnitPrice that amount over its quantity.
struct Esperado {
    double base = 0.0;
    double iva = 0.0;
    QString taxas;
    QString saft;
};

Esperado esperadoDe(const QList<ItemComanda> &itens)
{
    QMap<double, qint64> centimosPorTaxa;
    QList<qint64> liquidos;
    for (const ItemComanda &it : itens) {
        const qint64 c = emCentimos(it.totalLiquido());
        centimosPorTaxa[it.iva] += c;
        liquidos << std::llround(double(c) * 1e4 / (1.0 + it.iva / 100.0));
    }
    Esperado e;
    QStringList taxas;
    for (auto i = centimosPorTaxa.cbegin(); i != centimosPorTaxa.cend(); ++i) {
        const double bruto = double(i.value()) / 100.0;
        const double base = baseDe(bruto, i.key());
        e.base += base;
        taxas << QStringLiteral("%1:%2:%3").arg(i.key()).arg(base, 0, 'f', 2).arg(bruto - base, 0, 'f', 2);
        int portadora = -1;
        qint64 soma = 0;
        for (int l = 0; l < itens.size(); ++l) {
            if (itens.at(l).iva != i.key())
                continue;
            soma += liquidos.at(l);
            if (portadora < 0 || liquidos.at(l) > liquidos.at(portadora))
                portadora = l;
        }
        liquidos[portadora] += std::llround(base * 1e6) - soma;
    }
    e.base = arredondarCentimos(e.base);
    double bruto = 0.0;
    for (const ItemComanda &it : itens)
        bruto += double(emCentimos(it.totalLiquido())) / 100.0;
    e.iva = arredondarCentimos(bruto - e.base);
    e.taxas = taxas.join(QLatin1Char(';'));
    QStringList saft;
    for (int l = 0; l < itens.size(); ++l) {
        const double valor = double(liquidos.at(l)) / 1e6;
        saft << decimal6(valor) + QLatin1Char('@') + decimal6(valor / itens.at(l).quantidade);
    }
    e.saft = saft.join(QLatin1Char(' '));
    return e;
}

// "23:0.24:0.06;13:..." from a summary.
QString textoResumo(const QList<ResumoIvaTaxa> &resumo)
{
    QStringList r;
    for (const ResumoIvaTaxa &e : resumo)
        r << QStringLiteral("%1:%2:%3").arg(e.taxa).arg(e.base, 0, 'f', 2).arg(e.iva, 0, 'f', 2);
    return r.join(QLatin1Char(';'));
}

QMap<QString, QString> camposQr(const QString &qr)
{
    QMap<QString, QString> m;
    for (const QString &c : qr.split(QLatin1Char('*')))
        m.insert(c.section(QLatin1Char(':'), 0, 0), c.section(QLatin1Char(':'), 1));
    return m;
}

bool prepararLoja(BdTeste &t)
{
    DatabaseManager &db = t.db();
    return abrirSeries(t, QDate::currentDate().year()) && empresaTeste(t)
        && db.configSet(QStringLiteral("loja_nome_fiscal"), QStringLiteral("Tarvelo, Lda"))
        && db.configSet(QStringLiteral("loja_morada"), QStringLiteral("Rua Direita, 1"))
        && db.configSet(QStringLiteral("loja_localidade"), QStringLiteral("Lisboa"))
        && db.configSet(QStringLiteral("loja_cp"), QStringLiteral("1000-001")) && abrirCaixaTeste(t, kOperador, 100);
}

const No *documentoSaft(const No &raiz, const QString &grupo, const QString &elemento, const QString &chave,
                        const QString &numero)
{
    const No *g = raiz.filho("SourceDocuments") ? raiz.filho("SourceDocuments")->filho(grupo) : nullptr;
    if (!g)
        return nullptr;
    for (const No *d : g->todos(elemento))
        if (d->txt(chave) == numero)
            return d;
    return nullptr;
}

// Stored totals of one row as "gross|net|VAT" in cents.
QString totaisGravados(BdTeste &t, const QString &tabela, qint64 id)
{
    QSqlQuery q(t.db().ligacao());
    q.prepare(QStringLiteral("SELECT tot_valor, tot_liquido, tot_iva FROM %1 WHERE id = ?").arg(tabela));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return QStringLiteral("sem linha");
    return QStringLiteral("%1|%2|%3").arg(cent(q.value(0).toDouble())).arg(cent(q.value(1).toDouble()))
        .arg(cent(q.value(2).toDouble()));
}

QString totaisSaft(const No *d)
{
    if (!d || !d->filho("DocumentTotals"))
        return QStringLiteral("sem documento");
    const No *t = d->filho("DocumentTotals");
    return QStringLiteral("%1|%2|%3").arg(cent(t->txt("GrossTotal").toDouble())).arg(cent(t->txt("NetTotal").toDouble()))
        .arg(cent(t->txt("TaxPayable").toDouble()));
}

// "amount@UnitPrice" of each line.
QString linhasSaft(const No *d, const char *montante)
{
    if (!d)
        return QStringLiteral("sem documento");
    QStringList r;
    for (const No *l : d->todos("Line"))
        r << l->txt(montante) + QLatin1Char('@') + l->txt("UnitPrice");
    return r.join(QLatin1Char(' '));
}

} // namespace

class TstTotaisDocumentos : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void documentos_data();
    void documentos();
    void documentoAntigoGuardaValores();

private:
    std::unique_ptr<ChaveTeste> m_chave;
};

void TstTotaisDocumentos::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
}

void TstTotaisDocumentos::documentos_data()
{
    QTest::addColumn<QString>("linhas");
    QTest::addColumn<double>("descontoConta"); // a whole-order amount spread over the lines
    QTest::addColumn<double>("total");
    // The base, the VAT, the rates' summary and the SAF-T lines
    // ("amount@UnitPrice") follow from the rates by esperadoDe.
    // Three nets of 0.081301 whose base rounds away from their sum.
    QTest::newRow("três linhas de 0,10") << "0.10x1@normal;0.10x1@normal;0.10x1@normal" << 0.0 << 0.30;
    // 2.17 kg x 0.85 - 0.09 = 1.7545: printed and summed as 1.75.
    QTest::newRow("pesadas com desconto") << "0.85x2.17@normal-0.09;0.85x2.17@normal-0.09" << 0.0 << 3.50;
    // 0.55 at each of two rates: each base rounded on its own, not their sum.
    QTest::newRow("taxas mistas") << "0.55x1@normal;0.55x1@intermedia" << 0.0 << 1.10;
    QTest::newRow("pesadas a duas taxas") << "3.99x0.347@reduzida;2.49x1.234@intermedia" << 0.0 << 4.45;
    QTest::newRow("desconto de linha em %") << "1.25x1@normal%10" << 0.0 << 1.12;
    QTest::newRow("desconto na conta") << "10x1@normal;10x1@normal;10x1@normal" << 10.0 << 20.00;
    QTest::newRow("depósito") << "1x1@normal;0.10x3@isento" << 0.0 << 1.30;
}

void TstTotaisDocumentos::documentos()
{
    QFETCH(QString, linhas);
    QFETCH(double, descontoConta);
    QFETCH(double, total);
    BdTeste t;
    QVERIFY(prepararLoja(t));
    DatabaseManager &db = t.db();
    QList<ItemComanda> itens = lerLinhas(linhas);
    if (descontoConta > 0.0)
        QVERIFY(repartirDescontoValor(itens, descontoConta));
    const Esperado e = esperadoDe(itens);
    const double base = e.base;
    const double iva = e.iva;
    const QString &taxas = e.taxas;
    const QString &saft = e.saft;
    const QString esperado = QStringLiteral("%1|%2|%3").arg(cent(total)).arg(cent(base)).arg(cent(iva));
    const QString esperadoNc = QStringLiteral("%1|%2|%3").arg(-cent(total)).arg(-cent(base)).arg(-cent(iva));

    const ResultadoVenda cm = db.registarConsulta(itens, 3, QStringLiteral("Mesa 3"), kOperador, 0);
    QVERIFY2(cm.ok, qPrintable(cm.erro));
    const ResultadoVenda v = db.registarVendaReal({}, itens, {Parcela{"cash", total, total}}, kOperador, {}, {},
                                                  QStringLiteral("FR"));
    QVERIFY2(v.ok, qPrintable(v.erro));
    QCOMPARE(v.total, total);
    const ResultadoNotaCredito nc = db.emitirNotaCredito(int(v.doc_id), "erro_preco", QString(), kOperador);
    QVERIFY2(nc.ok, qPrintable(nc.erro));

    // Stored: the columns, the VAT slots and the lines.
    QCOMPARE(totaisGravados(t, "docs", v.doc_id), esperado);
    QCOMPARE(totaisGravados(t, "consultas", cm.doc_id), esperado);
    QCOMPARE(totaisGravados(t, "docs", nc.nc_id), esperadoNc);
    QCOMPARE(cent(t.valor(QStringLiteral("SELECT SUM(valor) FROM doc_linhas WHERE doc_id = %1").arg(v.doc_id)).toDouble()),
             cent(total));
    QCOMPARE(cent(t.valor(QStringLiteral("SELECT SUM(valor) FROM consulta_linhas WHERE consulta_id = %1").arg(cm.doc_id))
                      .toDouble()),
             cent(total));
    QStringList lugares;
    QSqlQuery q(db.ligacao());
    QVERIFY(q.exec(QStringLiteral("SELECT suj_taxa1, suj_valor1, suj_iva1, suj_taxa2, suj_valor2, suj_iva2, suj_taxa3, "
                                  "suj_valor3, suj_iva3, suj_taxa4, suj_valor4, suj_iva4 FROM docs WHERE id = %1")
                       .arg(v.doc_id)));
    QVERIFY(q.next());
    for (int i = 0; i < 4; ++i)
        if (q.value(3 * i + 1).toDouble() != 0.0)
            lugares << QStringLiteral("%1:%2:%3").arg(q.value(3 * i).toDouble()).arg(q.value(3 * i + 1).toDouble(), 0, 'f', 2)
                         .arg(q.value(3 * i + 2).toDouble(), 0, 'f', 2);
    QCOMPARE(lugares.join(';'), taxas);

    // The receipt: its VAT summary and the QR code's VAT and total.
    const DadosRecibo recibo = prepararDadosRecibo(&db, QStringLiteral("Mesa 3"), QStringLiteral("Op"), itens, v);
    QCOMPARE(textoResumo(recibo.resumoIva), taxas);
    const QMap<QString, QString> qr = camposQr(recibo.textoQr);
    QCOMPARE(qr.value("N"), QString::number(iva, 'f', 2));
    QCOMPARE(qr.value("O"), QString::number(total, 'f', 2));

    // SAF-T: the sale, the credit note and the consultation.
    const SaftResultado s = db.saftGerar(QDate::currentDate().addDays(-1), QDate::currentDate().addDays(1));
    QVERIFY2(s.ok, qPrintable(s.erro));
    No raiz;
    QString erro;
    QVERIFY2(lerXml(s.xml, raiz, erro), qPrintable(erro));
    const QString numeroFr = QStringLiteral("FR %1/%2").arg(v.doc_serie).arg(v.numero);
    const QString numeroCm = QStringLiteral("CM %1/%2").arg(cm.doc_serie).arg(cm.numero);
    QCOMPARE(totaisSaft(documentoSaft(raiz, "SalesInvoices", "Invoice", "InvoiceNo", numeroFr)), esperado);
    QCOMPARE(totaisSaft(documentoSaft(raiz, "SalesInvoices", "Invoice", "InvoiceNo", nc.ref)), esperado);
    QCOMPARE(totaisSaft(documentoSaft(raiz, "WorkingDocuments", "WorkDocument", "DocumentNumber", numeroCm)), esperado);
    QCOMPARE(linhasSaft(documentoSaft(raiz, "SalesInvoices", "Invoice", "InvoiceNo", numeroFr), "CreditAmount"), saft);
    QCOMPARE(linhasSaft(documentoSaft(raiz, "SalesInvoices", "Invoice", "InvoiceNo", nc.ref), "DebitAmount"), saft);
    QCOMPARE(linhasSaft(documentoSaft(raiz, "WorkingDocuments", "WorkDocument", "DocumentNumber", numeroCm),
                        "CreditAmount"),
             saft);
    for (const QString &a : s.avisos)
        QVERIFY2(!a.contains(QStringLiteral("difere do total gravado")), qPrintable(a));
    QCOMPARE(cadeiaValida(t, *m_chave, "docs", "FR", v.doc_serie), 1);
}

// A document stored before the rule keeps its totals and its signature: its
// credit note and the SAF-T carry what it stored, and the chain goes on.
void TstTotaisDocumentos::documentoAntigoGuardaValores()
{
    BdTeste t;
    QVERIFY(prepararLoja(t));
    DatabaseManager &db = t.db();
    const QList<ItemComanda> pesadas = lerLinhas("0.85x2.17@normal-0.09;0.85x2.17@normal-0.09");
    // 2 x 1.75 printed; the earlier rule stored the gross of the unrounded lines, 3.51.
    const qint64 base = cent(baseDe(3.50, taxaIva("normal")));
    const QString antigos = QStringLiteral("351|%1|%2").arg(base).arg(351 - base);
    const ResultadoVenda primeira = db.registarVendaReal({}, pesadas, {Parcela{"cash", 3.50, 3.50}}, kOperador, {}, {},
                                                         QStringLiteral("FR"));
    QVERIFY2(primeira.ok, qPrintable(primeira.erro));
    // As the earlier rule stored it: the gross of the unrounded lines, signed over.
    const QByteArray assinatura = FiscalManager::assinarDocumento({}, QDate::currentDate().toString(Qt::ISODate),
                                                                  QDate::currentDate().toString(Qt::ISODate), "12:00:00",
                                                                  "FR", primeira.doc_serie, 1, 3.51)
                                      .key_bin;
    QVERIFY(!assinatura.isEmpty());
    QSqlQuery q(db.ligacao());
    q.prepare(QStringLiteral("UPDATE docs SET tot_valor = 3.51, tot_liquido = %1, tot_material = %1, tot_iva = %2, "
                             "suj_iva1 = %2, h_doc = '12:00:00', key_bin = ?, key_chrs = ? WHERE id = ?")
                  .arg(double(base) / 100.0)
                  .arg(double(351 - base) / 100.0));
    q.addBindValue(assinatura);
    q.addBindValue(FiscalManager::caracteresAssinatura(assinatura));
    q.addBindValue(primeira.doc_id);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

    const ResultadoVenda segunda = db.registarVendaReal({}, pesadas, {Parcela{"cash", 3.50, 3.50}}, kOperador, {}, {},
                                                        QStringLiteral("FR"));
    QVERIFY2(segunda.ok, qPrintable(segunda.erro));
    QCOMPARE(cadeiaValida(t, *m_chave, "docs", "FR", primeira.doc_serie), 2);
    QCOMPARE(totaisGravados(t, "docs", primeira.doc_id), antigos);
    QCOMPARE(totaisGravados(t, "docs", segunda.doc_id), QStringLiteral("350|%1|%2").arg(base).arg(350 - base));

    const ResultadoNotaCredito nc = db.emitirNotaCredito(int(primeira.doc_id), "erro_preco", QString(), kOperador);
    QVERIFY2(nc.ok, qPrintable(nc.erro));
    QCOMPARE(totaisGravados(t, "docs", nc.nc_id), QStringLiteral("-351|%1|%2").arg(-base).arg(base - 351));

    const SaftResultado s = db.saftGerar(QDate::currentDate().addDays(-1), QDate::currentDate().addDays(1));
    QVERIFY2(s.ok, qPrintable(s.erro));
    No raiz;
    QString erro;
    QVERIFY2(lerXml(s.xml, raiz, erro), qPrintable(erro));
    const QString numero = QStringLiteral("FR %1/1").arg(primeira.doc_serie);
    const No *d = documentoSaft(raiz, "SalesInvoices", "Invoice", "InvoiceNo", numero);
    QVERIFY(d);
    QCOMPARE(d->txt("Hash").toLatin1(), assinatura.toBase64());
    // Its gross as stored; the net of its printed lines (2 x 1.75).
    QCOMPARE(totaisSaft(d), antigos);
}

QTEST_MAIN(TstTotaisDocumentos)
#include "tst_totaisdocumentos.moc"
