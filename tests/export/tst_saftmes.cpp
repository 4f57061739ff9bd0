// The amounts of the SAF-T file agree with each other and with the stored
// totals, document by document, on a month of a few thousand documents issued
// through the product's own code: per document the lines add up to NetTotal
// and, per rate, to the base the stored VAT was computed from; Quantity x
// UnitPrice gives the line's amount; the totals are those stored; the control
// totals add up the documents; the file passes the official schema.
#include "SaftTeste.h"

#include "FiscalTeste.h"

#include "app/Relogio.h"
#include "clientes/ReciboCliente.h"
#include "comanda/RegrasComanda.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "export/SaftResultado.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/Parcela.h"

#include <QHash>
#include <QMap>
#include <QRandomGenerator>

#include <cmath>
#include <cstdlib>

using namespace saftteste;

namespace {

const int kOperador = 7;
const int kDocumentos = 2000;
const QList<double> kTaxas = AppFiscal::taxasIvaDoModulo(QStringLiteral("PT"));

QDateTime g_relogio;
QDateTime relogio()
{
    return g_relogio;
}

int ano()
{
    return QDate::currentDate().year();
}

// An amount written with up to six decimals, in millionths, exactly.
qint64 milionesimos(const QString &texto)
{
    const int ponto = int(texto.indexOf(QLatin1Char('.')));
    const QString inteira = ponto < 0 ? texto : texto.left(ponto);
    QString fracao = ponto < 0 ? QString() : texto.mid(ponto + 1);
    if (fracao.size() > 6)
        return std::numeric_limits<qint64>::min();
    fracao = fracao.leftJustified(6, QLatin1Char('0'));
    return inteira.toLongLong() * 1000000 + fracao.toLongLong();
}

qint64 centimosEmMilionesimos(double v)
{
    return std::llround(std::fabs(v) * 100.0) * 10000;
}

// A tax number that passes the check digit: 5, seven digits of n, the check.
QString nifValido(int n)
{
    QString t = QStringLiteral("5%1").arg(n, 7, 10, QLatin1Char('0'));
    int s = 0;
    for (int i = 0; i < 8; ++i)
        s += (9 - i) * (t.at(i).unicode() - u'0');
    const int r = s % 11;
    return t + QString::number(r < 2 ? 0 : 11 - r);
}

// What the month was made of: the lines of each document by its number, and
// how many of each kind.
struct Mes {
    QHash<QString, QList<ItemComanda>> itens;
    int faturas = 0, notas = 0, consultas = 0, recibos = 0;
};

class Gerador {
public:
    Gerador(BdTeste &t, Mes &mes) : m_t(t), m_db(t.db()), m_mes(mes), m_aleatorio(20250301) {}

    // False (with erro()) when a document was refused.
    bool gerar()
    {
        avancarRelogio(0);
        if (!prepararLoja())
            return false;
        for (int i = 0; i < kDocumentos; ++i) {
            avancarRelogio(i);
            if (!documento(i))
                return false;
        }
        return recibos() && anular();
    }

    const QString &erro() const { return m_erro; }

private:
    bool prepararLoja()
    {
        QStringList artigos;
        for (int a = 1; a <= 40; ++a)
            artigos << QStringLiteral("(%1, 'A%1', 'Artigo %1', printf('%08x-0000-4000-8000-%012x', %1, %1), %2, 1)")
                           .arg(a)
                           .arg(a % 4 == 0 ? QStringLiteral("'M07'") : QStringLiteral("NULL"));
        artigos << QStringLiteral("(41, 'SDR', 'Depósito de embalagem', NULL, NULL, 1)");
        QStringList clientes;
        for (int c = 1; c <= 30; ++c)
            clientes << QStringLiteral("('%1', 'Cliente %2', 'Rua %2', '1000-001', 'Lisboa')").arg(nifValido(c)).arg(c);
        auto tipos = tiposDocumentoTeste();
        tipos.append({11, QStringLiteral("RG")});
        return registarSeriesTeste(m_t, tipos) && empresaTeste(m_t)
               && m_db.configSet(QStringLiteral("loja_nome_fiscal"), QStringLiteral("Tarvelo, Lda"))
               && m_db.configSet(QStringLiteral("loja_morada"), QStringLiteral("Rua Direita, 1"))
               && m_db.configSet(QStringLiteral("loja_localidade"), QStringLiteral("Lisboa"))
               && m_db.configSet(QStringLiteral("loja_cp"), QStringLiteral("1000-001"))
               && m_t.exec(QStringLiteral("INSERT INTO artigos (id, codigo, designacao, uid, iva_isencao, baixa_stock) "
                                          "VALUES ")
                           + artigos.join(QLatin1Char(',')))
               && m_t.exec(QStringLiteral("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) "
                                          "VALUES ")
                           + clientes.join(QLatin1Char(',')))
               // Only the speed of the set-up: what is stored is the same.
               && m_t.exec(QStringLiteral("PRAGMA synchronous = OFF")) && abrirCaixaTeste(m_t, kOperador, 100);
    }

    // Spread over the days of March, in order.
    void avancarRelogio(int i)
    {
        const int dia = 1 + i * 30 / kDocumentos;
        const int segundos = 8 * 3600 + (i * 30 % kDocumentos) * 50000 / kDocumentos;
        g_relogio = QDateTime(QDate(ano(), 3, dia), QTime(0, 0).addSecs(segundos));
    }

    int ate(int n) { return int(m_aleatorio.bounded(n)); }

    // One to four rates, one to seven lines: whole and weighed quantities,
    // line discounts in percent and in money, exempt lines and deposits.
    QList<ItemComanda> linhas()
    {
        QList<double> taxas = kTaxas;
        std::shuffle(taxas.begin(), taxas.end(), m_aleatorio);
        taxas = taxas.mid(0, 1 + ate(4));
        const int n = int(taxas.size()) + ate(4);
        QList<ItemComanda> r;
        for (int i = 0; i < n; ++i) {
            const double taxa = i < taxas.size() ? taxas.at(i) : taxas.at(ate(int(taxas.size())));
            const int artigo = 1 + ate(40);
            const bool pesada = ate(10) < 4;
            const double quantidade = pesada ? (50 + ate(2950)) / 1000.0 : 1 + ate(4);
            ItemComanda it = itemTeste(artigo, QStringLiteral("A%1").arg(artigo), (5 + ate(3995)) / 100.0, quantidade,
                                       taxa);
            if (taxa == 0.0) {
                if (ate(5) == 0) {
                    it.artigo_id = 41;
                    it.codigo = QStringLiteral("SDR");
                    it.designacao = QStringLiteral("Depósito de embalagem");
                    it.preco_unit = 0.10;
                } else {
                    it.iva_isencao = QStringLiteral("M07");
                }
            }
            const int desconto = ate(20);
            if (desconto < 3)
                it.desconto_pct = QList<double>{5.0, 10.0, 12.5}.at(desconto);
            else if (desconto == 3)
                it.desconto_val = std::floor(it.preco_unit * it.quantidade * (10 + ate(40))) / 100.0;
            r << it;
        }
        // A whole-order discount on some documents, spread over the lines.
        if (ate(8) == 0) {
            double gross = 0.0;
            for (const ItemComanda &it : r)
                gross += it.totalLiquido();
            const double desconto = std::floor(gross * (5 + ate(15))) / 100.0;
            if (desconto >= 0.01 && !repartirDescontoValor(r, desconto))
                m_erro = QStringLiteral("desconto na conta recusado");
        }
        return r;
    }

    static double total(const QList<ItemComanda> &itens)
    {
        return FiscalManager::totaisDocumento(itens).total;
    }

    QList<Parcela> pagamentos(double valor)
    {
        if (ate(3) == 0 && valor >= 0.02) {
            const double parte = std::floor(valor * 50.0) / 100.0;
            return {Parcela{"mb", parte, parte}, Parcela{"cash", arredondarCentimos(valor - parte),
                                                         arredondarCentimos(valor - parte)}};
        }
        static const QStringList metodos = {"cash", "mb", "mbway", "outros"};
        const QString m = metodos.at(ate(4));
        return {Parcela{m, valor, valor}};
    }

    bool documento(int i)
    {
        QList<ItemComanda> itens = linhas();
        const double valor = total(itens);
        QList<int> consultas;
        // Some tables get their bill (CM) first; most of those pay it.
        if (ate(10) == 0) {
            const ResultadoVenda cm = m_db.registarConsulta(itens, 3, QStringLiteral("Mesa 3"), kOperador, 0);
            if (!cm.ok)
                return falhou(QStringLiteral("consulta"), cm.erro);
            m_mes.itens.insert(numero(cm), itens);
            ++m_mes.consultas;
            if (ate(4) == 0)
                return true;
            consultas << int(cm.doc_id);
        }
        const int tipo = ate(4);
        const QString nif = nifValido(1 + ate(30));
        Adquirente cliente;
        cliente.nif = nif;
        cliente.nome = QStringLiteral("Cliente");
        ResultadoVenda v;
        if (tipo == 0 && valor <= 100.0) {
            v = m_db.registarVendaReal({}, itens, pagamentos(valor), kOperador, consultas, {}, {});
        } else if (tipo <= 1) {
            v = m_db.registarVendaReal({}, itens, pagamentos(valor), kOperador, consultas, cliente, QStringLiteral("FR"));
        } else {
            cliente.morada = QStringLiteral("Rua");
            cliente.cod_postal = QStringLiteral("1000-001");
            cliente.localidade = QStringLiteral("Lisboa");
            v = m_db.registarVendaReal({}, itens, {}, kOperador, consultas, cliente, QStringLiteral("FT"));
        }
        if (!v.ok)
            return falhou(QStringLiteral("venda %1").arg(i), v.erro);
        m_mes.itens.insert(numero(v), itens);
        ++m_mes.faturas;
        if (ate(25) == 0) {
            const ResultadoNotaCredito nc = m_db.emitirNotaCredito(int(v.doc_id), QStringLiteral("erro_preco"),
                                                                   QString(), kOperador);
            if (!nc.ok)
                return falhou(QStringLiteral("nota de crédito de %1 (%2)").arg(numero(v)).arg(v.doc_id), nc.erro);
            m_mes.itens.insert(nc.ref, itens);
            ++m_mes.notas;
        }
        return true;
    }

    // Receipts over the pending invoices of some customers: whole and part.
    bool recibos()
    {
        QSqlQuery q(m_db.ligacao());
        if (!q.exec(QStringLiteral("SELECT contribuinte, id, pendente FROM docs WHERE doc_type = 'FT' AND "
                                   "pendente > 0 ORDER BY contribuinte, id")))
            return false;
        QMap<QString, QList<AlocacaoRecibo>> porCliente;
        while (q.next()) {
            AlocacaoRecibo a;
            a.doc_id = q.value(1).toLongLong();
            const double pendente = q.value(2).toDouble();
            a.valor = ate(3) == 0 ? std::floor(pendente * 40.0) / 100.0 : pendente;
            if (a.valor >= 0.01 && porCliente[q.value(0).toString()].size() < 3)
                porCliente[q.value(0).toString()] << a;
        }
        for (auto it = porCliente.cbegin(); it != porCliente.cend(); ++it) {
            const ResultadoRecibo r = m_db.registarRecibo(it.key(), it.value(), ate(2) ? "cash" : "mb", 0, kOperador);
            if (!r.ok)
                return falhou(QStringLiteral("recibo"), r.erro);
            ++m_mes.recibos;
        }
        return m_mes.recibos > 10;
    }

    // A few documents and receipts cancelled, as the management screen marks them.
    bool anular()
    {
        return m_t.exec(QStringLiteral("UPDATE docs SET anulado = 1 WHERE id % 97 = 0"))
               && m_t.exec(QStringLiteral("UPDATE recibos SET anulado = 1 WHERE id % 5 = 0"));
    }

    static QString numero(const ResultadoVenda &v)
    {
        return QStringLiteral("%1 %2/%3").arg(v.doc_type, v.doc_serie).arg(v.numero);
    }

    bool falhou(const QString &o, const QString &erro)
    {
        m_erro = o + QStringLiteral(": ") + erro;
        return false;
    }

    BdTeste &m_t;
    DatabaseManager &m_db;
    Mes &m_mes;
    QRandomGenerator m_aleatorio;
    QString m_erro;
};

// A rate's base as the document's stored VAT summary holds it: the slots of
// a sales document, the printed summary of a table consultation.
QMap<QString, qint64> basesGravadas(BdTeste &t, const QString &tabela, const QString &numero,
                                    const QList<ItemComanda> &itens)
{
    QMap<QString, qint64> r;
    if (tabela == QLatin1String("consultas")) {
        for (const ResumoIvaTaxa &e : FiscalManager::resumoIva(itens))
            r.insert(QString::number(e.taxa, 'f', 2), centimosEmMilionesimos(e.base));
        return r;
    }
    QSqlQuery q(t.db().ligacao());
    q.prepare(QStringLiteral("SELECT suj_taxa1, suj_valor1, suj_taxa2, suj_valor2, suj_taxa3, suj_valor3, suj_taxa4, "
                             "suj_valor4 FROM docs WHERE doc_type || ' ' || doc_serie || '/' || numero = ?"));
    q.addBindValue(numero);
    if (!q.exec() || !q.next())
        return r;
    for (int i = 0; i < 4; ++i)
        if (q.value(2 * i + 1).toDouble() != 0.0)
            r.insert(QString::number(q.value(2 * i).toDouble(), 'f', 2), centimosEmMilionesimos(q.value(2 * i + 1).toDouble()));
    return r;
}

// The stored totals of a document as "gross|net|VAT" in millionths.
QString totaisGravados(BdTeste &t, const QString &tabela, const QString &numero)
{
    QSqlQuery q(t.db().ligacao());
    q.prepare(QStringLiteral("SELECT tot_valor, tot_liquido, tot_iva FROM %1 WHERE doc_type || ' ' || doc_serie || "
                             "'/' || numero = ?")
                  .arg(tabela));
    q.addBindValue(numero);
    if (!q.exec() || !q.next())
        return QStringLiteral("sem linha");
    return QStringLiteral("%1|%2|%3")
        .arg(centimosEmMilionesimos(q.value(0).toDouble()))
        .arg(centimosEmMilionesimos(q.value(1).toDouble()))
        .arg(centimosEmMilionesimos(q.value(2).toDouble()));
}

} // namespace

class TstSaftMes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void documentos_data();
    void documentos();
    void totaisDeControlo();
    void recibos();
    void esquema();

private:
    std::unique_ptr<ChaveTeste> m_chave;
    std::unique_ptr<BdTeste> m_bd;
    Mes m_mes;
    SaftResultado m_saft;
    No m_raiz;
};

void TstSaftMes::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    Relogio::definir(&relogio);
    Gerador g(*m_bd, m_mes);
    {
        CapturaLog silencio; // the stock and sale logs of thousands of documents
        QVERIFY2(g.gerar() && g.erro().isEmpty(), qPrintable(g.erro()));
    }
    Relogio::definir(nullptr);
    QVERIFY2(m_mes.faturas > kDocumentos * 8 / 10 && m_mes.notas > 50 && m_mes.consultas > 100,
             qPrintable(QStringLiteral("%1 %2 %3").arg(m_mes.faturas).arg(m_mes.notas).arg(m_mes.consultas)));
    m_saft = m_bd->db().saftGerar(QDate(ano(), 3, 1), QDate(ano(), 3, 31));
    QVERIFY2(m_saft.ok, qPrintable(m_saft.erro));
    QString erro;
    QVERIFY2(lerXml(m_saft.xml, m_raiz, erro), qPrintable(erro));
    for (const QString &a : m_saft.avisos)
        QVERIFY2(!a.contains(QLatin1String("difere do total gravado")), qPrintable(a));
}

void TstSaftMes::cleanupTestCase()
{
    Relogio::definir(nullptr);
}

void TstSaftMes::documentos_data()
{
    QTest::addColumn<QString>("seccao");
    QTest::addColumn<QString>("elemento");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("tabela");
    QTest::newRow("faturas e notas de crédito") << "SalesInvoices" << "Invoice" << "InvoiceNo" << "docs";
    QTest::newRow("consultas de mesa") << "WorkingDocuments" << "WorkDocument" << "DocumentNumber" << "consultas";
}

// Per document: the lines add up to NetTotal exactly as written, and those
// of each rate to the rate's stored base; Quantity x UnitPrice gives each
// line's amount to the precision UnitPrice is written with; GrossTotal =
// NetTotal + TaxPayable; the three totals are those stored.
void TstSaftMes::documentos()
{
    QFETCH(QString, seccao);
    QFETCH(QString, elemento);
    QFETCH(QString, numero);
    QFETCH(QString, tabela);
    const No *s = m_raiz.filho("SourceDocuments")->filho(seccao);
    QVERIFY(s);
    int documentos = 0, variasTaxas = 0, pesadas = 0;
    for (const No *d : s->todos(elemento)) {
        const QString num = d->txt(numero);
        const bool nota = num.startsWith(QLatin1String("NC "));
        const QString campo = nota ? QStringLiteral("DebitAmount") : QStringLiteral("CreditAmount");
        qint64 soma = 0;
        QMap<QString, qint64> porTaxa;
        for (const No *l : d->todos("Line")) {
            QVERIFY2(l->filho(campo), qPrintable(num));
            const qint64 valor = milionesimos(l->txt(campo));
            const qint64 q = milionesimos(l->txt("Quantity")), p = milionesimos(l->txt("UnitPrice"));
            soma += valor;
            porTaxa[l->filho("Tax")->txt("TaxPercentage")] += valor;
            // Q x P in millionths of millionths, against the amount; UnitPrice
            // is rounded to half a millionth, so Q x P may stray Q / 2 from it.
            const qint64 desvio = std::llabs(q * p - valor * 1000000);
            QVERIFY2(desvio <= q / 2 + 500000, qPrintable(QStringLiteral("%1: %2 x %3 = %4 (%5)")
                                                             .arg(num, l->txt("Quantity"), l->txt("UnitPrice"),
                                                                  l->txt(campo))
                                                             .arg(desvio)));
            if (q % 1000000 != 0)
                ++pesadas;
        }
        const No *t = d->filho("DocumentTotals");
        const qint64 liquido = milionesimos(t->txt("NetTotal")), imposto = milionesimos(t->txt("TaxPayable")),
                     bruto = milionesimos(t->txt("GrossTotal"));
        QVERIFY2(soma == liquido, qPrintable(QStringLiteral("%1: linhas %2, NetTotal %3").arg(num).arg(soma).arg(liquido)));
        QCOMPARE(bruto, liquido + imposto);
        QCOMPARE(QStringLiteral("%1|%2|%3").arg(bruto).arg(liquido).arg(imposto), totaisGravados(*m_bd, tabela, num));
        QVERIFY2(m_mes.itens.contains(num), qPrintable(num));
        const QMap<QString, qint64> bases = basesGravadas(*m_bd, tabela, num, m_mes.itens.value(num));
        // A rate of base 0 (a fully discounted line) holds no stored slot.
        porTaxa.removeIf([&bases](const auto &e) { return e.value() == 0 && !bases.contains(e.key()); });
        QVERIFY2(porTaxa == bases, qPrintable(num));
        ++documentos;
        if (porTaxa.size() > 1)
            ++variasTaxas;
    }
    QVERIFY2(documentos > 100 && variasTaxas > documentos / 2 && pesadas > 100,
             qPrintable(QStringLiteral("%1 %2 %3").arg(documentos).arg(variasTaxas).arg(pesadas)));
}

// The control totals of each section add up its documents as written: the
// valid sales documents' NetTotal (credit notes on the debit side), the open
// consultations'.
void TstSaftMes::totaisDeControlo()
{
    const No *fontes = m_raiz.filho("SourceDocuments");
    qint64 credito = 0, debito = 0;
    const No *vendas = fontes->filho("SalesInvoices");
    for (const No *d : vendas->todos("Invoice")) {
        if (d->filho("DocumentStatus")->txt("InvoiceStatus") == QLatin1String("A"))
            continue;
        const qint64 liquido = milionesimos(d->filho("DocumentTotals")->txt("NetTotal"));
        (d->txt("InvoiceType") == QLatin1String("NC") ? debito : credito) += liquido;
    }
    QCOMPARE(milionesimos(vendas->txt("TotalCredit")), credito);
    QCOMPARE(milionesimos(vendas->txt("TotalDebit")), debito);
    QCOMPARE(vendas->txt("NumberOfEntries").toInt(), vendas->todos("Invoice").size());
    QCOMPARE(centimosEmMilionesimos(m_saft.resumo.value("total_credito").toDouble()), credito);
    QCOMPARE(centimosEmMilionesimos(m_saft.resumo.value("total_debito").toDouble()), debito);
    QVERIFY(debito > 0);

    const No *cms = fontes->filho("WorkingDocuments");
    qint64 abertas = 0;
    for (const No *d : cms->todos("WorkDocument"))
        if (d->filho("DocumentStatus")->txt("WorkStatus") == QLatin1String("N"))
            abertas += milionesimos(d->filho("DocumentTotals")->txt("NetTotal"));
    QCOMPARE(milionesimos(cms->txt("TotalCredit")), abertas);
    QVERIFY(abertas > 0);
}

// Each receipt: its lines add up to NetTotal = GrossTotal = PaymentAmount =
// the stored amount, with no tax; the control total adds up the valid ones.
void TstSaftMes::recibos()
{
    const No *pags = m_raiz.filho("SourceDocuments")->filho("Payments");
    QVERIFY(pags);
    qint64 credito = 0;
    int validos = 0;
    for (const No *p : pags->todos("Payment")) {
        qint64 linhas = 0;
        for (const No *l : p->todos("Line"))
            linhas += milionesimos(l->txt("CreditAmount"));
        const No *t = p->filho("DocumentTotals");
        const QString num = p->txt("PaymentRefNo");
        QCOMPARE(milionesimos(t->txt("NetTotal")), linhas);
        QCOMPARE(milionesimos(t->txt("GrossTotal")), linhas);
        QCOMPARE(milionesimos(t->txt("TaxPayable")), 0);
        QCOMPARE(milionesimos(p->filho("PaymentMethod")->txt("PaymentAmount")), linhas);
        QCOMPARE(centimosEmMilionesimos(m_bd->valor(QStringLiteral("SELECT valor FROM recibos WHERE doc_type || ' ' || "
                                                                   "doc_serie || '/' || numero = '%1'")
                                                        .arg(num))
                                            .toDouble()),
                 linhas);
        if (p->filho("DocumentStatus")->txt("PaymentStatus") == QLatin1String("N")) {
            credito += linhas;
            ++validos;
        }
    }
    QCOMPARE(milionesimos(pags->txt("TotalCredit")), credito);
    QVERIFY(validos > 5 && validos < pags->todos("Payment").size());
}

void TstSaftMes::esquema()
{
    const QString v = validarEsquema(m_saft.xml);
    QVERIFY2(v.isEmpty(), qPrintable(v));
}

QTEST_MAIN(TstSaftMes)
#include "tst_saftmes.moc"
