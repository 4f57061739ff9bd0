/*
 * Fills one test database with documents, payments, lines, till sessions and cancelled order
 * lines, then compares what DatabaseManager reports about them with figures worked out by hand.
 * The rows come from a static list that initTestCase inserts; the tests call the report, close
 * summary and slip methods and flatten the returned maps into text rows for comparison. Qt Test
 * runs the slots in declaration order on the same database, so whatever a test changes is seen by
 * those after it. For that reason settings and schema changes are put back, and rows added later
 * belong to a station that no other test asks for.
 */
#include "TestSupport.h"

#include "caixa/ResumoFechoCaixa.h"
#include "db/DatabaseManager.h"

#include <QSqlError>
#include <QtTest>

// Sales reports and the cash close summary over one fixture: two stations,
// three days with sales (one more with only a cancelled document), split
// payments, one rate in two VAT slots, cancelled documents.
class TstRelatorios : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void relatorioPeriodo();
    void relatorioOutroPosto();
    // Qt Test pairs a slot with its _data twin by name: the twin fills a table and the test body
    // runs once per row, reading the columns with QFETCH.
    void relatorioVazio_data();
    void relatorioVazio();
    void relatorioDiario();
    void postoServidorNumerado();
    void relatorioDiarioInvalido_data();
    void relatorioDiarioInvalido();
    void diarioIgualAoDeCadaDia_data();
    void diarioIgualAoDeCadaDia();
    void resumoFecho();
    void resumoSessaoAberta();
    void resumoSessaoInexistente();
    void resumoAnulacoesIlegiveis_data();
    void resumoAnulacoesIlegiveis();
    void opcoesTalao_data();
    void opcoesTalao();
    void mapaFecho();
    void mapasAberturaMovimento();

private:
    // Owned here and shared by all the tests; created in initTestCase, so it is null until that
    // has run.
    std::unique_ptr<BdTeste> m_bd;
    // Ids of the two sessions that initTestCase inserts for station 1; zero until then.
    int m_sessaoFechada = 0;
    int m_sessaoAberta = 0;
    // Row id of fixture document number 4, kept so that resumoFecho can check which cancelled
    // document the summary lists.
    qint64 m_docAnulado = 0;
};

namespace {

// One VAT entry of a document. Its position in Doc::taxas decides the slot it is stored in
// (suj_taxa1 or suj_taxa2), and a rate of 0 is stored as NULL.
struct Iva {
    double taxa, base, iva;
};
// One payment row. A document may have several, as with 25.00 split into 20.00 and 5.00, or none.
struct Pag {
    int cod;
    const char *label;
    double valor;
};
// One document line. The stored line number is its position in Doc::linhas, counted from 1.
struct Linha {
    const char *codigo; // nullptr: NULL code
    const char *designacao;
    double qtd, valor;
};
// One document to insert. The fixture fills it by aggregate initialisation, so the order of the
// fields is the order of the values in each entry, and moving a field shifts them all.
struct Doc {
    int posto;
    const char *d, *h;
    int anulado;
    int operador;
    double liq, iva, tot;
    QList<Iva> taxas;
    QList<Pag> pags;
    QList<Linha> linhas;
};

// 99 is bound as an operator number but has no row in utilizadores. The sales report shows such an
// operator as a dash, while the list of cancelled order lines leaves the name empty.
const int kAna = 50, kRui = 51, kSemUtilizador = 99;

// Index 3 (0-based) is the cancelled document listed by the close summary.
const QList<Doc> &fixture()
{
    // The position matters: each document gets its index plus one as its number, so an entry added
    // before index 3 would move the cancelled document that the tests expect as number 4. The
    // times 00:00:00 and 23:59:59 sit on the edges of a day. In the third entry the leading zero
    // rate leaves slot 1 empty and pushes 23 into slot 2, while the second entry has 23 in slot 1
    // and 13 in slot 2.
    static const QList<Doc> docs = {
        // station 1
        {1, "2026-03-01", "00:00:00", 0, kAna, 10, 2.30, 12.30, {{23, 10, 2.30}}, {{2, "Dinheiro", 12.30}},
         {{"C1", "Café", 2, 2.00}, {"B1", "Bolo", 1, 10.30}}},
        {1, "2026-03-01", "12:30:00", 0, kRui, 20.68, 4.32, 25.00, {{23, 16.26, 3.74}, {13, 4.42, 0.58}},
         {{1, "MB", 20.00}, {2, "Dinheiro", 5.00}}, {{"C1", "Café", 3, 3.00}, {"P1", "Prato", 1, 22.00}}},
        {1, "2026-03-01", "23:59:59", 0, kAna, 5, 1.15, 6.15, {{0, 0, 0}, {23, 5, 1.15}}, {{1, "MB", 6.15}},
         {{"B1", "Bolo", 1, 6.15}}},
        {1, "2026-03-01", "18:00:00", 1, kAna, 81.30, 18.70, 100, {{23, 81.30, 18.70}}, {{2, "Dinheiro", 100}},
         {{"P1", "Prato", 5, 100}, {"C1", "", 1, 0}}},
        {1, "2026-03-02", "10:00:00", 0, kSemUtilizador, 3.30, 0.20, 3.50, {{6, 3.30, 0.20}}, {},
         {{nullptr, "Diverso", 1, 3.50}}},
        {1, "2026-03-02", "11:00:00", 0, kRui, 10, 1.30, 11.30, {{13, 10, 1.30}}, {{2, "Dinheiro", 11.30}},
         {{"P2", "", 1, 11.30}}},
        {1, "2026-03-03", "09:00:00", 1, kAna, 4.07, 0.93, 5, {{23, 4.07, 0.93}}, {{2, "Dinheiro", 5}},
         {{"C1", "Café", 5, 5}}},
        {1, "2026-03-04", "08:00:00", 0, kAna, 2, 0.46, 2.46, {{23, 2, 0.46}}, {{1, "MB", 2.46}},
         {{"C1", "Café", 2, 2.46}}},
        // just outside 2026-03-01 .. 2026-03-04
        {1, "2026-02-28", "23:59:59", 0, kAna, 8.13, 1.87, 10, {{23, 8.13, 1.87}}, {{2, "Dinheiro", 10}},
         {{"C1", "Café", 10, 10}}},
        {1, "2026-03-05", "00:00:00", 0, kAna, 8.13, 1.87, 10, {{23, 8.13, 1.87}}, {{2, "Dinheiro", 10}},
         {{"C1", "Café", 10, 10}}},
        // station 2
        {2, "2026-03-01", "10:00:00", 0, kAna, 40.65, 9.35, 50, {{23, 40.65, 9.35}}, {{2, "Dinheiro", 50}},
         {{"C1", "Café", 10, 50}}},
        {2, "2026-03-01", "20:00:00", 1, kRui, 8.13, 1.87, 10, {{23, 8.13, 1.87}}, {{2, "Dinheiro", 10}},
         {{"T1", "Tosta", 1, 10}}},
        {2, "2026-03-02", "15:00:00", 0, kRui, 6.19, 0.81, 7, {{13, 6.19, 0.81}}, {{1, "MB", 7}},
         {{"T1", "Tosta", 1, 7}}},
        {2, "2026-03-04", "12:00:00", 0, kRui, 3.25, 0.75, 4, {{23, 3.25, 0.75}}, {{2, "Dinheiro", 4}},
         {{"T1", "Tosta", 1, 4}}},
    };
    return docs;
}

bool perto(double a, double b)
{
    // The expected amounts have two decimals, so this margin absorbs binary rounding of sums but
    // still rejects a difference of one cent.
    return qAbs(a - b) < 0.0001;
}

// A list of maps as text rows "k1=v1|k2=v2", numbers with two decimals.
QStringList tabela(const QVariantList &lista, const QStringList &chaves)
{
    QStringList r;
    for (const QVariant &v : lista) {
        const QVariantMap m = v.toMap();
        QStringList campos;
        for (const QString &k : chaves) {
            // A key that is absent gives an invalid variant and so an empty field, which reads the
            // same as an empty string.
            const QVariant x = m.value(k);
            // Only doubles get decimals, so the text also pins the type: a count held as an
            // integer reads 3, and the same count held as a double would read 3.00.
            if (x.metaType().id() == QMetaType::Double)
                campos << QString::number(x.toDouble(), 'f', 2);
            else
                campos << x.toString();
        }
        r << campos.join('|');
    }
    return r;
}

// Same maps and lists, doubles equal up to summation order.
bool iguais(const QVariant &a, const QVariant &b, QString &onde)
{
    // Doubles come first because they are the only values compared with a tolerance. If just one
    // side is a double the values differ, so an integer 3 does not match 3.0.
    if (a.metaType().id() == QMetaType::Double || b.metaType().id() == QMetaType::Double) {
        if (a.metaType() == b.metaType() && qAbs(a.toDouble() - b.toDouble()) < 1e-9)
            return true;
        onde = QStringLiteral("%1 != %2").arg(a.toString(), b.toString());
        return false;
    }
    if (a.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        // The type of b is checked as well, since toMap() on something that is not a map just
        // gives an empty one, which would match an empty a. The keys of a QVariantMap are sorted,
        // so comparing the key lists does not depend on insertion order.
        if (b.metaType() != a.metaType() || ma.keys() != mb.keys()) {
            onde = QStringLiteral("chaves %1 != %2").arg(ma.keys().join(','), mb.keys().join(','));
            return false;
        }
        for (auto it = ma.begin(); it != ma.end(); ++it)
            if (!iguais(*it, mb.value(it.key()), onde)) {
                // The innermost call writes the two values and each level on the way out puts its
                // key or index in front, giving for example "[0].porMetodo.[1].total.1 != 2".
                onde = it.key() + QLatin1Char('.') + onde;
                return false;
            }
        return true;
    }
    if (a.metaType().id() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        // The sizes must agree before the loop, which indexes both lists with the same i.
        if (b.metaType() != a.metaType() || la.size() != lb.size()) {
            onde = QStringLiteral("%1 entradas != %2").arg(la.size()).arg(lb.size());
            return false;
        }
        for (int i = 0; i < la.size(); ++i)
            if (!iguais(la[i], lb[i], onde)) {
                onde = QStringLiteral("[%1].").arg(i) + onde;
                return false;
            }
        return true;
    }
    // The types are compared too, because QVariant equality may convert between types, for
    // instance between an integer and its text.
    if (a == b && a.metaType() == b.metaType())
        return true;
    onde = QStringLiteral("%1 != %2").arg(a.toString(), b.toString());
    return false;
}

} // namespace

void TstRelatorios::initTestCase()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    BdTeste &t = *m_bd;
    // Only Ana and Rui get a user row; number 99 is left without one on purpose of the operator
    // checks.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO utilizadores (id, nome, pin_code) VALUES (%1, 'Ana', '1357'), "
                                  "(%2, 'Rui', '2468')")
                       .arg(kAna)
                       .arg(kRui)));
    QSqlDatabase db = t.db().ligacao();
    int numero = 0;
    for (const Doc &d : fixture()) {
        QSqlQuery q(db);
        // num_form_pag is 2 for every document, even those paid by MB or with no payment rows, so
        // the method totals the tests expect can only come from doc_pagamentos.
        QVERIFY(q.prepare("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, num_operador, num_form_pag, "
                          "tot_liquido, tot_iva, tot_valor, anulado, doc_serie, doc_type, suj_taxa1, suj_valor1, "
                          "suj_iva1, suj_taxa2, suj_valor2, suj_iva2) "
                          "VALUES (1, ?, ?, ?, ?, ?, 2, ?, ?, ?, ?, 'S1', 'FS', ?, ?, ?, ?, ?, ?)"));
        // Values are bound by position, so this order must follow the column list. numero goes up
        // once per document and is therefore 1 for the first.
        for (const QVariant &v : QVariantList{d.posto, ++numero, d.d, d.h, d.operador, d.liq, d.iva, d.tot,
                                              d.anulado})
            q.addBindValue(v);
        for (int k = 0; k < 2; ++k) {
            // A missing entry and a zero rate both bind three NULLs, yet the slot keeps its place:
            // the rates {0, 23} leave slot 1 NULL and put 23 in slot 2.
            const bool tem = k < d.taxas.size() && d.taxas[k].taxa > 0;
            // A variant with a type but no value is bound as SQL NULL, not as 0.
            const QVariant nulo(QMetaType::fromType<double>());
            q.addBindValue(tem ? QVariant(d.taxas[k].taxa) : nulo);
            q.addBindValue(tem ? QVariant(d.taxas[k].base) : nulo);
            q.addBindValue(tem ? QVariant(d.taxas[k].iva) : nulo);
        }
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // Read straight after the insert, before the payments and lines are inserted, because both
        // need this id as their doc_id.
        const qint64 id = q.lastInsertId().toLongLong();
        if (numero == 4)
            m_docAnulado = id;
        for (const Pag &p : d.pags) {
            QSqlQuery qp(db);
            QVERIFY(qp.prepare("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) VALUES (?, ?, ?, ?)"));
            qp.addBindValue(id);
            qp.addBindValue(p.cod);
            qp.addBindValue(QString::fromUtf8(p.label));
            qp.addBindValue(p.valor);
            QVERIFY(qp.exec());
        }
        int f = 0;
        for (const Linha &l : d.linhas) {
            QSqlQuery ql(db);
            QVERIFY(ql.prepare("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, valor) "
                               "VALUES (?, ?, ?, ?, ?, ?)"));
            ql.addBindValue(id);
            ql.addBindValue(++f);
            // A null pointer becomes SQL NULL, whereas an empty designation stays an empty string;
            // the reports are checked with both.
            ql.addBindValue(l.codigo ? QVariant(QString::fromUtf8(l.codigo)) : QVariant(QMetaType::fromType<QString>()));
            ql.addBindValue(QString::fromUtf8(l.designacao));
            ql.addBindValue(l.qtd);
            ql.addBindValue(l.valor);
            QVERIFY(ql.exec());
        }
    }
    // Session of station 1 from 12:30:00 on the 1st to 10:00:00 on the 2nd (both
    // the same second as a document), and one still open from the 2nd.
    QVERIFY(t.exec("INSERT INTO caixa_sessao (posto, estado, data_abertura, data_fecho, saldo_inicial) "
                   "VALUES (1, 'fechada', '2026-03-01 12:30:00', '2026-03-02 10:00:00', 50)"));
    // The highest id is that of the row just inserted, so this must be read before the second
    // session goes in.
    m_sessaoFechada = t.valor("SELECT MAX(id) FROM caixa_sessao").toInt();
    // No data_fecho is given here; caixaPeriodoSessao is expected to return an empty closing time
    // for this session.
    QVERIFY(t.exec("INSERT INTO caixa_sessao (posto, estado, data_abertura, saldo_inicial) "
                   "VALUES (1, 'aberta', '2026-03-02 09:00:00', 50)"));
    m_sessaoAberta = t.valor("SELECT MAX(id) FROM caixa_sessao").toInt();
    // A document from the future stays out of the open session.
    QVERIFY(t.exec("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, tot_valor, doc_serie, doc_type) "
                   "VALUES (1, 1, 900, '2099-01-01', '10:00:00', 1000, 'S1', 'FS')"));
    // Order lines cancelled after production: two inside the closed session (any
    // station), one a second after it.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO pedido_anulacoes (mesa_nome, codigo, designacao, qtd, num_operador, "
                                  "criado_em) VALUES ('Mesa 4', 'C1', 'Café', 2, %1, '2026-03-01 21:47:10'), "
                                  "('Balcão', 'P9', '', 1, %2, '2026-03-01 13:00:00'), "
                                  "('Mesa 1', 'B1', 'Bolo', 1, %1, '2026-03-02 10:00:01')")
                       .arg(kRui)
                       .arg(kSemUtilizador)));
}

// Six documents of station 1 count: 12.30 + 25.00 + 6.15 on the 1st, 3.50 + 11.30 on the 2nd and
// 2.46 on the 4th, together 60.71. The cancelled ones on the 1st and 3rd add nothing, nor do the
// two just outside the range.
void TstRelatorios::relatorioPeriodo()
{
    const QVariantMap r = m_bd->db().relatorioVendasQml("2026-03-01", "2026-03-04", 1);
    QCOMPARE(r.value("nDocs").toInt(), 6);
    QVERIFY(perto(r.value("totLiquido").toDouble(), 50.98));
    QVERIFY(perto(r.value("totIva").toDouble(), 9.73));
    QVERIFY(perto(r.value("totValor").toDouble(), 60.71));
    // The split payment counts once in each method; the document without
    // payment rows in none.
    QCOMPARE(tabela(r.value("porMetodo").toList(), {"metodo", "n", "total"}),
             QStringList({"MB|3|28.61", "Dinheiro|3|28.60"}));
    // 23 sits in slot 1 and slot 2, 13 likewise: one entry per rate.
    QCOMPARE(tabela(r.value("resumoIva").toList(), {"taxa", "base", "valor"}),
             QStringList({"6.00|3.30|0.20", "13.00|14.42|1.88", "23.00|33.26|7.65"}));
    // A NULL code forms its own group, read as an empty code.
    QCOMPARE(tabela(r.value("vendasArtigos").toList(), {"codigo", "designacao", "qtd", "total"}),
             QStringList({"P1|Prato|1.00|22.00", "B1|Bolo|2.00|16.45", "P2||1.00|11.30", "C1|Café|7.00|7.46",
                          "|Diverso|1.00|3.50"}));
    // Operators are ordered by total, highest first: Rui has 25.00 + 11.30 and Ana 12.30 + 6.15 +
    // 2.46. User 99 keeps its own row, so the rows still add up to the 60.71 of the report.
    QCOMPARE(tabela(r.value("vendasOperador").toList(), {"operador", "n", "total"}),
             QStringList({"Rui|2|36.30", "Ana|3|20.91", QStringLiteral("\u2014|1|3.50")}));
}

void TstRelatorios::relatorioOutroPosto()
{
    // The same period for station 2 gives 50 + 7 + 4 = 61. Its cancelled 10.00 on the 1st is left
    // out, and none of station 1's figures may leak in.
    const QVariantMap r = m_bd->db().relatorioVendasQml("2026-03-01", "2026-03-04", 2);
    QCOMPARE(r.value("nDocs").toInt(), 3);
    QVERIFY(perto(r.value("totValor").toDouble(), 61));
    QCOMPARE(tabela(r.value("porMetodo").toList(), {"metodo", "n", "total"}),
             QStringList({"Dinheiro|2|54.00", "MB|1|7.00"}));
    QCOMPARE(tabela(r.value("resumoIva").toList(), {"taxa", "base", "valor"}),
             QStringList({"13.00|6.19|0.81", "23.00|43.90|10.10"}));
    QCOMPARE(tabela(r.value("vendasOperador").toList(), {"operador", "n", "total"}),
             QStringList({"Ana|1|50.00", "Rui|2|11.00"}));
}

void TstRelatorios::relatorioVazio_data()
{
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("ate");
    QTest::addColumn<int>("posto");
    QTest::newRow("posto sem documentos") << "2026-03-01" << "2026-03-04" << 0;
    // A reversed period is not an error here; the period report returns its normal map with zero
    // totals.
    QTest::newRow("ate antes de de") << "2026-03-04" << "2026-03-01" << 1;
    QTest::newRow("dia so com anulados") << "2026-03-03" << "2026-03-03" << 1;
}

void TstRelatorios::relatorioVazio()
{
    QFETCH(QString, de);
    QFETCH(QString, ate);
    QFETCH(int, posto);
    const QVariantMap r = m_bd->db().relatorioVendasQml(de, ate, posto);
    QCOMPARE(r.value("nDocs").toInt(), 0);
    QCOMPARE(r.value("totValor").toDouble(), 0.0);
    for (const char *k : {"porMetodo", "resumoIva", "vendasArtigos", "vendasOperador"}) {
        // The key must exist, because toList() on a missing value would also be empty and hide a
        // report that dropped the list.
        QVERIFY(r.contains(k));
        QVERIFY(r.value(k).toList().isEmpty());
    }
}

void TstRelatorios::relatorioDiario()
{
    // Day 3 has only a cancelled document and the 5th lies outside: both left out.
    const QVariantList dias = m_bd->db().relatorioVendasDiarioQml("2026-03-01", "2026-03-04", 1);
    // Per day the totals are 12.30 + 25.00 + 6.15 = 43.45, then 3.50 + 11.30 = 14.80, then 2.46,
    // in date order.
    QCOMPARE(tabela(dias, {"data", "nDocs", "totValor"}),
             QStringList({"2026-03-01|3|43.45", "2026-03-02|2|14.80", "2026-03-04|1|2.46"}));
    const QVariantMap dia1 = dias.value(0).toMap();
    // The split document counts once under each method, so MB is 20.00 + 6.15 and Dinheiro 12.30 +
    // 5.00: two entries each from three documents.
    QCOMPARE(tabela(dia1.value("porMetodo").toList(), {"metodo", "n", "total"}),
             QStringList({"MB|2|26.15", "Dinheiro|2|17.30"}));
    QCOMPARE(tabela(dia1.value("vendasOperador").toList(), {"operador", "n", "total"}),
             QStringList({"Rui|1|25.00", "Ana|2|18.45"}));
    // Each day equals the period report of that day.
    QVariantMap soDia2 = m_bd->db().relatorioVendasQml("2026-03-02", "2026-03-02", 1);
    // A daily entry is a period report plus its date, so the date is added before the maps are
    // compared whole.
    soDia2.insert("data", "2026-03-02");
    QCOMPARE(dias.value(1).toMap(), soDia2);

    QCOMPARE(tabela(m_bd->db().relatorioVendasDiarioQml("2026-02-28", "2026-03-05", 2), {"data", "nDocs"}),
             QStringList({"2026-03-01|1", "2026-03-02|1", "2026-03-04|1"}));
}

// A serving station numbered 2 keeps the till session under station 1 and
// its documents under 2: reports asked for station 1 show them, like the close.
void TstRelatorios::postoServidorNumerado()
{
    // Both reports for station 2 are read while sync_posto still has its earlier value, to serve
    // as the reference for station 1 after the change.
    const QVariantMap outro = m_bd->db().relatorioVendasQml("2026-03-01", "2026-03-04", 2);
    const QVariantList outroDias = m_bd->db().relatorioVendasDiarioQml("2026-03-01", "2026-03-04", 2);
    QVERIFY(m_bd->db().configSet("sync_posto", "2"));
    QCOMPARE(m_bd->db().relatorioVendasQml("2026-03-01", "2026-03-04", 1), outro);
    QCOMPARE(m_bd->db().relatorioVendasDiarioQml("2026-03-01", "2026-03-04", 1), outroDias);
    // Proves that the reference holds documents; two empty reports would also have compared equal.
    QCOMPARE(outro.value("nDocs").toInt(), 3);
    // Back to 1, so that the tests that follow and ask for station 1 get station 1's own
    // documents.
    QVERIFY(m_bd->db().configSet("sync_posto", "1"));
}

void TstRelatorios::relatorioDiarioInvalido_data()
{
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("ate");
    QTest::newRow("ate antes de de") << "2026-03-04" << "2026-03-01";
    // Well formed, but no calendar day. Like the other rows it must give an empty list.
    QTest::newRow("data invalida") << "2026-02-30" << "2026-03-04";
    QTest::newRow("formato errado") << "01/03/2026" << "2026-03-04";
}

void TstRelatorios::relatorioDiarioInvalido()
{
    QFETCH(QString, de);
    QFETCH(QString, ate);
    QVERIFY(m_bd->db().relatorioVendasDiarioQml(de, ate, 1).isEmpty());
}

void TstRelatorios::diarioIgualAoDeCadaDia_data()
{
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("ate");
    QTest::addColumn<int>("posto");
    // The range is wider than the fixture's main period and takes in the documents of 28 February
    // and 5 March, as well as days with nothing to report.
    QTest::newRow("posto 1, dias com e sem vendas") << "2026-02-27" << "2026-03-06" << 1;
    QTest::newRow("posto 2") << "2026-03-01" << "2026-03-04" << 2;
    QTest::newRow("um dia") << "2026-03-01" << "2026-03-01" << 1;
    QTest::newRow("horas e datas fora do dia") << "2026-02-27" << "2026-03-03" << 7;
    QTest::newRow("periodo sem documentos") << "2026-04-01" << "2026-04-30" << 1;
}

// The daily list is computed in one pass per statement; it must hold exactly
// the period report of each single day that has documents.
void TstRelatorios::diarioIgualAoDeCadaDia()
{
    QFETCH(QString, de);
    QFETCH(QString, ate);
    QFETCH(int, posto);
    DatabaseManager &db = m_bd->db();
    // These rows go in only for the station 7 case, and the count keeps them from being inserted
    // twice. The tests for stations 0, 1 and 2 do not see them in their figures.
    if (posto == 7 && m_bd->valor("SELECT COUNT(*) FROM docs WHERE posto = 7").toInt() == 0) {
        // Times a single day does not take (past midnight, one hour digit, empty), a date
        // that is no calendar day, a day with only a cancelled document, a
        // document without lines or payments, and rows the day does take.
        QVERIFY(m_bd->exec(QStringLiteral(
            "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, num_operador, tot_liquido, tot_iva, tot_valor, "
            "anulado, doc_serie, doc_type, suj_taxa1, suj_valor1, suj_iva1) VALUES "
            "(1, 7, 1, '2026-02-28', '24:00:00', %1, 1, 0.23, 1.23, 0, 'S7', 'FS', 23, 1, 0.23), "
            "(1, 7, 2, '2026-02-28', '9:00:00', %1, 2, 0.46, 2.46, 0, 'S7', 'FS', 23, 2, 0.46), "
            "(1, 7, 3, '2026-02-28', '', %1, 3, 0.69, 3.69, 0, 'S7', 'FS', 23, 3, 0.69), "
            "(1, 7, 4, '2026-02-30', '10:00:00', %1, 4, 0.92, 4.92, 0, 'S7', 'FS', 23, 4, 0.92), "
            "(1, 7, 5, '2026-03-01', '10:00:00', %2, 5, 0.30, 5.30, 0, 'S7', 'FS', 6, 5, 0.30), "
            "(1, 7, 6, '2026-03-01', '23:59:59', NULL, 6, 1.38, 7.38, 0, 'S7', 'FS', 23, 6, 1.38), "
            "(1, 7, 7, '2026-03-02', '12:00:00', %1, 7, 1.61, 8.61, 1, 'S7', 'FS', 23, 7, 1.61), "
            "(1, 7, 8, '2026-03-03', '00:00:00', %2, 8, 1.84, 9.84, 0, 'S7', 'FS', 23, 8, 1.84)")
                               .arg(kAna)
                               .arg(kRui)));
        // Document 6 is left without lines and payments but still has to count in its day. Each of
        // the others gets its own article code, X1, X2 and so on, so a line credited to the wrong
        // day shows up.
        QVERIFY(m_bd->exec("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, valor) "
                           "SELECT id, 1, 'X' || numero, 'Artigo', numero, tot_valor FROM docs "
                           "WHERE posto = 7 AND numero <> 6"));
        QVERIFY(m_bd->exec("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) "
                           "SELECT id, 2, 'Dinheiro', tot_valor FROM docs WHERE posto = 7 AND numero <> 6"));
    }

    // The expected list is built the slow way, with one period report per day, and a day enters it
    // only if it has at least one document that counts.
    QVariantList esperado;
    const QDate d1 = QDate::fromString(ate, "yyyy-MM-dd");
    for (QDate d = QDate::fromString(de, "yyyy-MM-dd"); d <= d1; d = d.addDays(1)) {
        const QString dia = d.toString("yyyy-MM-dd");
        QVariantMap m = db.relatorioVendasQml(dia, dia, posto);
        if (m.value("nDocs").toInt() > 0) {
            m.insert("data", dia);
            esperado << m;
        }
    }
    const QVariantList diario = db.relatorioVendasDiarioQml(de, ate, posto);
    QString onde;
    // Compared with iguais rather than QCOMPARE because a one-pass sum may add the same amounts in
    // another order and differ in the last bits; on failure the path to the first difference is
    // printed.
    QVERIFY2(iguais(diario, esperado, onde), qPrintable(onde));
    // Equality alone would also hold if both sides were wrong in the same way, so the days are
    // pinned. The 1st keeps documents 5 and 6 and the 3rd keeps document 8. The odd times on 28
    // February drop out: as text, 9:00:00 and 24:00:00 sort after 23:59:59, and an empty time
    // sorts before 00:00:00. For the other rows, all but the April one must find something.
    if (posto == 7)
        QCOMPARE(tabela(diario, {"data", "nDocs"}), QStringList({"2026-03-01|2", "2026-03-03|1"}));
    else if (de != "2026-04-01")
        QVERIFY(!diario.isEmpty());
}

void TstRelatorios::resumoFecho()
{
    // Documents from 12:30:00 on the 1st to 10:00:00 on the 2nd, both ends in.
    const ResumoFechoCaixa r = m_bd->db().resumoFechoCaixa(m_sessaoFechada, 1);
    QCOMPARE(r.nDocs, 3);
    QVERIFY(perto(r.totLiquido, 28.98));
    QVERIFY(perto(r.totIva, 5.67));
    QVERIFY(perto(r.totValor, 34.65));
    QStringList metodos;
    for (const FechoCaixaMetodo &m : r.porMetodo)
        metodos << QStringLiteral("%1|%2|%3").arg(m.metodo).arg(m.n).arg(m.total, 0, 'f', 2);
    // The 3.50 document has no payment rows, so the methods add up to 31.15 and not to the 34.65
    // of the summary.
    QCOMPARE(metodos, QStringList({"MB|2|26.15", "Dinheiro|1|5.00"}));
    QStringList iva;
    for (const FechoCaixaIva &i : r.resumoIva)
        iva << QStringLiteral("%1|%2|%3").arg(i.taxa, 0, 'f', 2).arg(i.base, 0, 'f', 2).arg(i.valor, 0, 'f', 2);
    // Rates are merged across slots and sorted upwards: 23 is 16.26 from slot 1 of one document
    // plus 5.00 from slot 2 of another, hence 21.26.
    QCOMPARE(iva, QStringList({"6.00|3.30|0.20", "13.00|4.42|0.58", "23.00|21.26|4.89"}));
    QStringList artigos;
    for (const FechoCaixaArtigo &a : r.vendasArtigos)
        artigos << QStringLiteral("%1|%2|%3|%4").arg(a.codigo, a.designacao).arg(a.qtd).arg(a.total, 0, 'f', 2);
    QCOMPARE(artigos, QStringList({"P1|Prato|1|22.00", "B1|Bolo|1|6.15", "|Diverso|1|3.50", "C1|Café|3|3.00"}));

    // Only station 1's cancelled document, with its lines in order.
    QCOMPARE(r.anulacoes.size(), 1);
    const FechoCaixaAnulacao &a = r.anulacoes.first();
    // QCOMPARE wants the same type on both sides, and the summary's id is an int while the stored
    // row id is 64 bits wide.
    QCOMPARE(a.id, int(m_docAnulado));
    QCOMPARE(a.docType, QStringLiteral("FS"));
    QCOMPARE(a.docSerie, QStringLiteral("S1"));
    QCOMPARE(a.numero, 4);
    QCOMPARE(a.hDoc, QStringLiteral("18:00:00"));
    QCOMPARE(a.totValor, 100.0);
    QCOMPARE(a.operador, QStringLiteral("Ana"));
    QCOMPARE(a.linhas.size(), 2);
    QCOMPARE(a.linhas[0].codigo, QStringLiteral("P1"));
    QCOMPARE(a.linhas[0].quantidade, 5.0);
    QCOMPARE(a.linhas[1].codigo, QStringLiteral("C1"));

    QStringList pedidos;
    for (const FechoCaixaPedidoAnulado &p : r.pedidosAnulados)
        pedidos << QStringList{p.criadoEm, p.mesaNome, p.codigo, p.designacao, QString::number(p.qtd), p.operador}
                       .join('|');
    // Ordered by time, although the 21:47:10 row was inserted first. User 99 has no name to show,
    // and the designation of P9 stays empty here; the slip map is where the code takes its place.
    QCOMPARE(pedidos, QStringList({"2026-03-01 13:00:00|Balcão|P9||1|", "2026-03-01 21:47:10|Mesa 4|C1|Café|2|Rui"}));
    QVERIFY(r.mostrarArtigos);
    QVERIFY(r.mostrarAnulacoes);

    // Another station's summary of the same session period.
    const ResumoFechoCaixa r2 = m_bd->db().resumoFechoCaixa(m_sessaoFechada, 2);
    QCOMPARE(r2.nDocs, 0);
    QCOMPARE(r2.anulacoes.size(), 1);
    QCOMPARE(r2.anulacoes.first().totValor, 10.0);
}

void TstRelatorios::resumoSessaoAberta()
{
    // fecho starts with text so that finding it empty proves the call cleared it.
    QString abertura, fecho = "x";
    QVERIFY(m_bd->db().caixaPeriodoSessao(m_sessaoAberta, abertura, fecho));
    QCOMPARE(abertura, QStringLiteral("2026-03-02 09:00:00"));
    QVERIFY(fecho.isEmpty());
    // Up to now: the 2nd from 09:00, the 4th and 5th; the future document stays out.
    const ResumoFechoCaixa r = m_bd->db().resumoFechoCaixa(m_sessaoAberta, 1);
    QCOMPARE(r.nDocs, 4);
    QVERIFY(perto(r.totValor, 3.50 + 11.30 + 2.46 + 10));
    QCOMPARE(r.anulacoes.size(), 1); // the 3rd's
    // Only the line cancelled at 10:00:01 on the 2nd; the other two date from the day before this
    // session opened.
    QVERIFY(r.pedidosAnulados.size() == 1);
    const QVariantMap m = m_bd->db().prepararCaixaReciboFechoQml(m_sessaoAberta, "Ana", "", 0, false, 0, 0);
    QCOMPARE(m.value("dataAbertura").toString(), QStringLiteral("2026-03-02 09:00:00"));
    QCOMPARE(m.value("dataFecho").toString(), QString());
}

void TstRelatorios::resumoSessaoInexistente()
{
    QString abertura = "a", fecho = "f";
    // When the session is not found the call returns false and leaves both output strings as they
    // were.
    QVERIFY(!m_bd->db().caixaPeriodoSessao(99999, abertura, fecho));
    QCOMPARE(abertura, QStringLiteral("a"));
    QCOMPARE(fecho, QStringLiteral("f"));
    const ResumoFechoCaixa r = m_bd->db().resumoFechoCaixa(99999, 1);
    QCOMPARE(r.nDocs, 0);
    QCOMPARE(r.totValor, 0.0);
    QVERIFY(r.porMetodo.isEmpty() && r.resumoIva.isEmpty() && r.vendasArtigos.isEmpty());
    QVERIFY(r.anulacoes.isEmpty() && r.pedidosAnulados.isEmpty());
    // Without a session both display flags still hold their default, true, so empty lists here do
    // not come from the slip options.
    QVERIFY(r.mostrarArtigos && r.mostrarAnulacoes);
    // The slip map can still be prepared for an unknown session, with empty dates and no
    // documents.
    const QVariantMap m = m_bd->db().prepararCaixaReciboFechoQml(99999, "Ana", "Rui", 0, false, 0, 0);
    QCOMPARE(m.value("dataAbertura").toString(), QString());
    QCOMPARE(m.value("dataFecho").toString(), QString());
    QCOMPARE(m.value("nDocs").toInt(), 0);
}

void TstRelatorios::resumoAnulacoesIlegiveis_data()
{
    // Each row holds a statement that makes one of the queries fail and the one that undoes it.
    // Renaming keeps the data, so the same summary can be read again afterwards.
    QTest::addColumn<QString>("estragar");
    QTest::addColumn<QString>("reparar");
    QTest::newRow("documentos anulados") << "ALTER TABLE utilizadores RENAME TO utilizadores_fora"
                                         << "ALTER TABLE utilizadores_fora RENAME TO utilizadores";
    QTest::newRow("linhas anuladas") << "ALTER TABLE doc_linhas RENAME COLUMN linha_f TO linha_fora"
                                     << "ALTER TABLE doc_linhas RENAME COLUMN linha_fora TO linha_f";
    QTest::newRow("pedidos anulados") << "ALTER TABLE pedido_anulacoes RENAME TO pedido_anulacoes_fora"
                                      << "ALTER TABLE pedido_anulacoes_fora RENAME TO pedido_anulacoes";
}

// A cancellation list that cannot be read fails the whole summary (no slip
// that says "no cancellations"), though the takings were read.
void TstRelatorios::resumoAnulacoesIlegiveis()
{
    QFETCH(QString, estragar);
    QFETCH(QString, reparar);
    DatabaseManager &db = m_bd->db();
    QVERIFY(m_bd->exec(estragar));
    // Starts as true, so the false checked below must have been written by the call.
    bool lido = true;
    const ResumoFechoCaixa r = db.resumoFechoCaixa(m_sessaoFechada, 1, &lido);
    // Taken before the repair statement runs, so that the text belongs to the failed summary.
    const QString erro = db.ultimoErro();
    // The repair comes before the checks because a failing QVERIFY returns from the test at once,
    // which would leave the renamed table or column to all the tests that follow.
    QVERIFY(m_bd->exec(reparar));
    QVERIFY(!lido);
    QVERIFY(!erro.isEmpty());
    // The takings are cleared along with the lists, so a caller that gets false never holds a
    // half-filled summary.
    QCOMPARE(r.nDocs, 0);
    QVERIFY(r.anulacoes.isEmpty() && r.pedidosAnulados.isEmpty() && r.porMetodo.isEmpty());

    // lido is false at this point, so this call also has to set it on success. The full counts
    // show that the failure left nothing behind.
    const ResumoFechoCaixa depois = db.resumoFechoCaixa(m_sessaoFechada, 1, &lido);
    QVERIFY(lido);
    QCOMPARE(depois.nDocs, 3);
    QCOMPARE(depois.anulacoes.size(), 1);
    QCOMPARE(depois.anulacoes.first().linhas.size(), 2);
    QCOMPARE(depois.pedidosAnulados.size(), 2);
}

void TstRelatorios::opcoesTalao_data()
{
    QTest::addColumn<QString>("artigos");
    QTest::addColumn<QString>("anulacoes");
    QTest::addColumn<bool>("mostrarArtigos");
    QTest::addColumn<bool>("mostrarAnulacoes");
    // Only the value 0, with spaces around it ignored, hides a part of the slip. The word false
    // and an empty setting both leave it shown.
    QTest::newRow("zero com espacos") << " 0 " << "1" << false << true;
    QTest::newRow("false continua ligado") << "false" << "0" << true << false;
    QTest::newRow("vazio continua ligado") << "" << "" << true << true;
}

void TstRelatorios::opcoesTalao()
{
    QFETCH(QString, artigos);
    QFETCH(QString, anulacoes);
    QFETCH(bool, mostrarArtigos);
    QFETCH(bool, mostrarAnulacoes);
    DatabaseManager &db = m_bd->db();
    QVERIFY(db.configSet("talao_fecho_artigos", artigos));
    QVERIFY(db.configSet("talao_fecho_anulacoes", anulacoes));
    ResumoFechoCaixa r = db.resumoFechoCaixa(m_sessaoFechada, 1);
    // Trimming is a separate step on a summary already read: it sets the two flags and empties the
    // lists that are switched off. The cancellation option governs both the cancelled documents
    // and the cancelled order lines.
    db.aplicarOpcoesTalaoFecho(r);
    QCOMPARE(r.mostrarArtigos, mostrarArtigos);
    QCOMPARE(r.mostrarAnulacoes, mostrarAnulacoes);
    QCOMPARE(r.vendasArtigos.isEmpty(), !mostrarArtigos);
    QCOMPARE(r.anulacoes.isEmpty(), !mostrarAnulacoes);
    QCOMPARE(r.pedidosAnulados.isEmpty(), !mostrarAnulacoes);
    // Totals, methods and VAT are never trimmed.
    QCOMPARE(r.nDocs, 3);
    QCOMPARE(r.porMetodo.size(), 2);
    QCOMPARE(r.resumoIva.size(), 3);

    // The slip map has to respect the same options by itself, with no call to
    // aplicarOpcoesTalaoFecho from here.
    const QVariantMap m = db.prepararCaixaReciboFechoQml(m_sessaoFechada, "Ana", "Rui", 40, true, 39, -1);
    QCOMPARE(m.value("mostrarArtigos").toBool(), mostrarArtigos);
    QCOMPARE(m.value("mostrarAnulacoes").toBool(), mostrarAnulacoes);
    QCOMPARE(m.value("vendasArtigos").toList().isEmpty(), !mostrarArtigos);
    QCOMPARE(m.value("anulacoes").toList().isEmpty(), !mostrarAnulacoes);
    QCOMPARE(m.value("pedidosAnulados").toList().isEmpty(), !mostrarAnulacoes);
    // Both parts are switched on again because mapaFecho, which runs next, expects the full lists.
    QVERIFY(db.configSet("talao_fecho_artigos", "1"));
    QVERIFY(db.configSet("talao_fecho_anulacoes", "1"));
}

void TstRelatorios::mapaFecho()
{
    // 84.65 is the opening 50 plus the 34.65 of the session. The last argument is given as -4.65
    // although 80.004 - 84.65 is -4.646, so the check on diferenca would notice a value recomputed
    // from the other two.
    const QVariantMap m =
        m_bd->db().prepararCaixaReciboFechoQml(m_sessaoFechada, "Ana", "Rui", 84.65, true, 80.004, -4.65);
    QCOMPARE(m.value("tipo").toString(), QStringLiteral("fecho"));
    QVERIFY(!m.value("lojaNome").toString().isEmpty());
    QCOMPARE(m.value("sessaoId").toInt(), m_sessaoFechada);
    QCOMPARE(m.value("abertaPor").toString(), QStringLiteral("Ana"));
    QCOMPARE(m.value("fechadaPor").toString(), QStringLiteral("Rui"));
    QCOMPARE(m.value("dataAbertura").toString(), QStringLiteral("2026-03-01 12:30:00"));
    QCOMPARE(m.value("dataFecho").toString(), QStringLiteral("2026-03-02 10:00:00"));
    QCOMPARE(m.value("nDocs").toInt(), 3);
    QVERIFY(perto(m.value("totValor").toDouble(), 34.65));
    QCOMPARE(m.value("saldoContado").toDouble(), 80.004); // passed through unchanged
    QCOMPARE(m.value("diferenca").toDouble(), -4.65);
    QVERIFY(m.value("comContagem").toBool());
    // The slip carries the gross total only, while the summary struct also has the net and VAT
    // sums.
    QVERIFY(!m.contains("totLiquido") && !m.contains("totIva"));
    // Designation, or the code when it is empty.
    QCOMPARE(tabela(m.value("vendasArtigos").toList(), {"designacao", "qtd", "total"}),
             QStringList({"Prato|1.00|22.00", "Bolo|1.00|6.15", "Diverso|1.00|3.50", "Café|3.00|3.00"}));
    const QVariantList anul = m.value("anulacoes").toList();
    // The slip shortens the time to hours and minutes: 18:00:00 in the summary becomes 18:00 here.
    QCOMPARE(tabela(anul, {"docType", "docSerie", "numero", "hDoc", "totValor", "operador"}),
             QStringList({"FS|S1|4|18:00|100.00|Ana"}));
    // The second line was stored with an empty designation, so its code C1 stands in for it.
    QCOMPARE(tabela(anul.first().toMap().value("linhas").toList(), {"designacao", "quantidade", "valor"}),
             QStringList({"Prato|5.00|100.00", "C1|1.00|0.00"}));
    // criadoEm loses both its date and its seconds, and the order line without a designation shows
    // its code P9.
    QCOMPARE(tabela(m.value("pedidosAnulados").toList(), {"criadoEm", "mesaNome", "designacao", "qtd", "operador"}),
             QStringList({"13:00|Balcão|P9|1.00|", "21:47|Mesa 4|Café|2.00|Rui"}));
}

void TstRelatorios::mapasAberturaMovimento()
{
    // The slip's time has whole seconds only, so it can read up to a second earlier than the clock
    // did; the lower bound is moved back by one second to allow for that.
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    // Apart from the shop name and the time, the values checked are simply the arguments handed
    // back under their keys.
    const QVariantMap a = m_bd->db().prepararCaixaReciboAberturaQml(7, "Ana", 150.5);
    QCOMPARE(a.value("tipo").toString(), QStringLiteral("abertura"));
    QCOMPARE(a.value("sessaoId").toInt(), 7);
    QCOMPARE(a.value("operadorNome").toString(), QStringLiteral("Ana"));
    QCOMPARE(a.value("fundo").toDouble(), 150.5);
    const QDateTime quando = QDateTime::fromString(a.value("dataHora").toString(), "dd/MM/yyyy HH:mm:ss");
    QVERIFY(quando >= antes && quando <= QDateTime::currentDateTime().addSecs(1));

    const QVariantMap m = m_bd->db().prepararCaixaReciboMovimentoQml(7, "Sangria", "Rui", 20, "banco", 130.5);
    QCOMPARE(m.value("tipo").toString(), QStringLiteral("movimento"));
    QCOMPARE(m.value("tipoMov").toString(), QStringLiteral("Sangria"));
    QCOMPARE(m.value("operadorNome").toString(), QStringLiteral("Rui"));
    QCOMPARE(m.value("valor").toDouble(), 20.0);
    QCOMPARE(m.value("motivo").toString(), QStringLiteral("banco"));
    QCOMPARE(m.value("saldoApos").toDouble(), 130.5);
    // Both slips must show the same shop name; mapaFecho checks on the close slip that it is not
    // empty.
    QCOMPARE(m.value("lojaNome").toString(), a.value("lojaNome").toString());
}

// Supplies a main() with no GUI application, which is enough for database tests. The moc include
// below is needed because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstRelatorios)
#include "tst_relatorios.moc"
