// Numbers and ids from outside: every writer refuses a value that is not
// finite, out of its bounds or of the wrong sign, a VAT rate the module does
// not have and an operator, table or station that does not exist, naming the
// field and writing nothing; locally and from a terminal through the serving
// station.
#include "FiscalTeste.h"
#include "RedeTeste.h"

#include "clientes/ReciboCliente.h"
#include "db/DatabaseManager.h"
#include "db/ValidacaoNumeros.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "net/RemoteDatabaseClient.h"
#include "pagamento/Parcela.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QtTest>

#include <limits>

namespace {

// NaN fails every ordered comparison, so a test like "below minimum or above maximum" lets it
// through. That is why the rows include it beside the infinities.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// The operator, customer and article ids are also written out in the JSON of
// numeroNaoNumericoDoTerminal, and the last two in the SQL of prepararLoja; a change here has to
// be made there too.
const int kOperador = 7;
const int kMesa = 3;
const char *const kNif = "500100200";
const int kArtigo = 501;

// What a writer's arguments are built from; the row changes one of them.
struct Caso {
    QString escritor;
    // Matched by linhaCom, inteiro and numero. A name the writer does not ask for leaves all its
    // arguments valid.
    QString campo;
    // A double for every field, ids included; inteiro converts those back.
    double valor = 0.0;
};

// The ids the fixture made.
struct Loja {
    qint64 fatura = 0;  // an open credit invoice of 40 for kNif
    qint64 venda = 0;   // a simplified invoice that can be credited
    QString fornecedor; // a supplier uid
    qint64 compra = 0;  // a purchase on account of 20
    // An open stock count, used by the "contagem" writer.
    qint64 inventario = 0;
};

// Builds the shop the writers need and notes the ids in l. It serves the local database, the
// serving station's and the one of limitesAceites. It reports failure by its return value, so it
// can also run inside servidor.correr.
bool prepararLoja(BdTeste &b, Loja &l)
{
    DatabaseManager &db = b.db();
    AppFiscal::carregar(&db);
    auto tipos = tiposDocumentoTeste();
    tipos.append({11, QStringLiteral("RG")});
    // The chain stops at the first step that fails. The 50.0 in the till is also the amount
    // escrever counts by default when it closes it.
    if (!registarSeriesTeste(b, tipos) || !empresaTeste(b) || !abrirCaixaTeste(b, kOperador, 50.0)
        || !b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, stock, baixa_stock, custo_medio, uid) "
                   "VALUES (501, 'P1', 'Pão', 2, 100, 1, 0.8, 'uid-p1')")
        || !b.exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) "
                   "VALUES ('500100200', 'Ana Lda', 'Rua 1', '1000-001', 'Lisboa')"))
        return false;
    // Without payments, the whole 40 stays open for the receipt cases.
    const ResultadoVenda ft = db.registarVendaReal({}, {itemTeste(kArtigo, "P1", 40)}, {}, kOperador, {},
                                                   Adquirente{kNif, "Ana Lda", "Rua 1", "1000-001", "Lisboa"}, "FT");
    const ResultadoVenda fs = db.registarVendaReal({}, {itemTeste(kArtigo, "P1", 2)}, {Parcela{"cash", 2, 2}},
                                                   kOperador, {}, {}, {});
    if (!ft.ok || !fs.ok) {
        // The caller sees only false, so the reasons are logged here.
        qWarning() << ft.erro << fs.erro;
        return false;
    }
    l.fatura = ft.doc_id;
    l.venda = fs.doc_id;
    const QVariantMap forn = db.fornecedorGravarQml({{"nome", "Moagem"}});
    // The uid is looked up through the id that the supplier writer returned, because purchases and
    // settlements name the supplier by uid.
    l.fornecedor = b.valor(QStringLiteral("SELECT uid FROM fornecedores WHERE id = %1")
                               .arg(forn.value("id").toInt()))
                       .toString();
    // 10 units at 2.0 without VAT make the 20 on account, of which the default settlement pays 5.
    const QVariantMap compra = db.compraGravarQml(
        {{"fornecedor_uid", l.fornecedor},
         {"linhas", QVariantList{QVariantMap{{"artigo_id", kArtigo}, {"quantidade", 10}, {"custo_unit", 2.0}, {"iva", 0}}}},
         {"pagamento", "cc"}, {"sdr", false}},
        kOperador);
    l.compra = compra.value("id").toLongLong();
    l.inventario = db.inventarioNovoQml(0, kOperador).value("id").toLongLong();
    // Covers the three steps above that were not checked one by one: supplier, purchase and stock
    // count.
    return !l.fornecedor.isEmpty() && l.compra > 0 && l.inventario > 0;
}

// Everything a refused write could have touched.
QString estado(BdTeste &b)
{
    // Joins counts and totals into one text, so two states can be compared with a single QCOMPARE.
    // The totals catch writes that add no row: pendente for a receipt, pago for a settlement,
    // qtd_contada for a count, and the list of till states for a closed session. TOTAL gives 0.0
    // on an empty table, where SUM would give NULL.
    QStringList partes;
    for (const char *sql :
         {"SELECT COUNT(*) FROM docs", "SELECT COUNT(*) FROM doc_linhas", "SELECT COUNT(*) FROM doc_pagamentos",
          "SELECT COUNT(*) FROM consultas", "SELECT COUNT(*) FROM quebras", "SELECT COUNT(*) FROM recibos",
          "SELECT COUNT(*) FROM recibo_linhas", "SELECT TOTAL(pendente) FROM docs", "SELECT COUNT(*) FROM caixa_sessao",
          "SELECT GROUP_CONCAT(estado) FROM caixa_sessao", "SELECT COUNT(*) FROM caixa",
          "SELECT COUNT(*) FROM contas_abertas", "SELECT COUNT(*) FROM postos_config", "SELECT COUNT(*) FROM compras",
          "SELECT COUNT(*) FROM compra_linhas", "SELECT COUNT(*) FROM mov_armazem", "SELECT COUNT(*) FROM liquidacoes",
          "SELECT TOTAL(pago) FROM compras", "SELECT COUNT(*) FROM stock_movimentos",
          "SELECT TOTAL(stock) || '/' || TOTAL(custo_medio) FROM artigos",
          "SELECT COUNT(*) || '/' || TOTAL(qtd_contada) FROM inventario_linhas"})
        partes << b.valor(QLatin1String(sql)).toString();
    return partes.join(QLatin1Char('|'));
}

ItemComanda linhaCom(const Caso &c)
{
    // The valid line is 3 units at 2.0, which makes the 6.0 that escrever pays by default. A field
    // that does not belong to the line leaves it as it is.
    ItemComanda it = itemTeste(kArtigo, "P1", 2.0, 3);
    if (c.campo == QLatin1String("quantidade"))
        it.quantidade = c.valor;
    else if (c.campo == QLatin1String("preco_unit"))
        it.preco_unit = c.valor;
    else if (c.campo == QLatin1String("iva"))
        it.iva = c.valor;
    else if (c.campo == QLatin1String("desconto_pct"))
        it.desconto_pct = c.valor;
    else if (c.campo == QLatin1String("desconto_val"))
        it.desconto_val = c.valor;
    return it;
}

// Gives the case's value if it concerns this argument, otherwise the valid default. Rows for such
// fields must hold finite values within the range of int, since converting NaN or anything larger
// is undefined.
int inteiro(const Caso &c, const char *campo, int padrao)
{
    return c.campo == QLatin1String(campo) ? int(c.valor) : padrao;
}

// The same choice for amounts: for "fundo" with -50 the till is opened with -50, and in every
// other case with the default of 20.
double numero(const Caso &c, const char *campo, double padrao)
{
    return c.campo == QLatin1String(campo) ? c.valor : padrao;
}

// Runs the writer with valid arguments but the one the case changes; (ok, text).
QPair<bool, QString> escrever(DatabaseManager &db, const Loja &l, const Caso &c)
{
    // Resolved once for all writers, as a wrong operator is one of the cases for nearly every one
    // of them.
    const int op = inteiro(c, "operador", kOperador);
    const QString &e = c.escritor;
    if (e == QLatin1String("venda")) {
        const ResultadoVenda r = db.registarVendaReal({}, {linhaCom(c)},
                                                      {Parcela{"cash", numero(c, "pagamento", 6.0), numero(c, "recebido", 10.0)}},
                                                      op, {}, {}, {});
        return {r.ok, r.erro};
    }
    if (e == QLatin1String("consulta")) {
        const ResultadoVenda r = db.registarConsulta({linhaCom(c)}, inteiro(c, "mesa", kMesa), "Mesa", op, 0);
        return {r.ok, r.erro};
    }
    if (e == QLatin1String("quebra")) {
        const ResultadoQuebra r = db.registarQuebra({linhaCom(c)}, "validade", QString(), op, {}, "Mesa");
        return {r.ok, r.erro};
    }
    if (e == QLatin1String("nota_credito")) {
        const ResultadoNotaCredito r = db.emitirNotaCredito(int(l.venda), "erro_preco", QString(), op);
        return {r.ok, r.erro};
    }
    if (e == QLatin1String("recibo")) {
        // The default of 10 stays below the 40 open on the invoice, so the amount is a problem
        // only when the case makes it one.
        const ResultadoRecibo r = db.registarRecibo(
            kNif, {AlocacaoRecibo{l.fatura, numero(c, "valor", 10.0)}}, "cash", numero(c, "recebido", 0.0), op);
        return {r.ok, r.erro};
    }
    QString erro;
    if (e == QLatin1String("caixa_abrir")) {
        const bool ok = db.caixaAbrir(op, numero(c, "fundo", 20.0), erro, inteiro(c, "posto", 1));
        return {ok, erro};
    }
    if (e == QLatin1String("caixa_movimento")) {
        const bool ok = db.caixaMovimento(op, "Sangria", numero(c, "valor", 1.0), QString(), erro,
                                          inteiro(c, "posto", 1));
        return {ok, erro};
    }
    if (e == QLatin1String("caixa_fechar")) {
        // caixaFechar fills these in; the test needs only the result and the error text.
        double esperado = 0, diferenca = 0;
        const bool ok = db.caixaFechar(op, numero(c, "contado", 50.0), true, esperado, diferenca, erro,
                                       inteiro(c, "posto", 1));
        return {ok, erro};
    }
    if (e == QLatin1String("abrir_conta")) {
        // abrirConta returns just an id, so the text has to be fetched separately: from the
        // network client on a terminal, otherwise from the manager itself.
        const int id = db.abrirConta(inteiro(c, "mesa", kMesa), op, QString());
        return {id > 0, db.modoTerminal() ? db.clienteRede()->ultimoErro() : db.ultimoErro()};
    }
    // The remaining writers answer with a map, and its "ok" and "erro" are turned into the common
    // pair at the end.
    QVariantMap r;
    if (e == QLatin1String("compra")) {
        r = db.compraGravarQml({{"fornecedor_uid", l.fornecedor},
                                {"linhas", QVariantList{QVariantMap{{"artigo_id", kArtigo},
                                                                    {"quantidade", numero(c, "quantidade", 1.0)},
                                                                    {"custo_unit", numero(c, "custo", 2.0)},
                                                                    {"iva", numero(c, "iva", taxaIva("normal"))}}}},
                                {"pagamento", "cc"}},
                               op);
    } else if (e == QLatin1String("armazem")) {
        r = db.movArmazemGravarQml(
            {{"tipo", "EN"},
             {"linhas", QVariantList{QVariantMap{{"artigo_id", kArtigo}, {"quantidade", numero(c, "quantidade", 1.0)}}}}},
            op);
    } else if (e == QLatin1String("liquidacao")) {
        r = db.liquidacaoGravarQml(
            {{"fornecedor_uid", l.fornecedor},
             {"meio", "transferencia"},
             {"linhas", QVariantList{QVariantMap{{"compra_id", l.compra}, {"valor", numero(c, "valor", 5.0)}}}}},
            op);
    } else if (e == QLatin1String("contagem")) {
        // Takes no operator, so there is no operator row for this writer.
        r = db.inventarioContarQml(l.inventario, kArtigo, numero(c, "quantidade", 4.0), false);
    } else {
        // Answers true on purpose: the tests expect a refusal, so a mistyped writer name fails
        // with this text instead of passing as refused.
        return {true, QStringLiteral("escritor desconhecido: ") + e};
    }
    return {r.value("ok").toBool(), r.value("erro").toString()};
}

// The text a refusal must carry for the case.
QString esperado(const Caso &c)
{
    // A station number has two possible refusals. Within 1 to kPostoMaximo it is well formed but
    // unknown, as 7 is; outside that, as with 0 or -5, it is not valid, and the text names the
    // maximum.
    if (c.campo == QLatin1String("posto")) {
        const int p = int(c.valor);
        return p >= 1 && p <= LimitesValores::kPostoMaximo ? I18n::t("erro.posto_desconhecido", {{"posto", p}})
                                                           : I18n::t("erro.posto_invalido", {{"posto", p},
                                                                                             {"max", LimitesValores::kPostoMaximo}});
    }
    // Maps the field names used in the rows to translation keys. A new field has to be entered
    // here, or the lookup falls back to "?".
    static const QHash<QString, const char *> nomes{
        {"quantidade", "campo.quantidade"}, {"preco_unit", "campo.preco_unit"}, {"iva", "campo.taxa_iva"},
        {"desconto_pct", "campo.desconto_pct"}, {"desconto_val", "campo.desconto_val"},
        {"pagamento", "campo.valor_pagamento"}, {"recebido", "campo.recebido"}, {"operador", "campo.operador"},
        {"mesa", "campo.mesa"}, {"fundo", "campo.fundo_caixa"}, {"contado", "campo.saldo_contado"},
        {"custo", "campo.custo"}};
    // Three writers call their amount "valor", so the writer decides which name the message must
    // carry.
    if (c.campo == QLatin1String("valor")) {
        if (c.escritor == QLatin1String("recibo"))
            return I18n::t("campo.valor_recibo");
        if (c.escritor == QLatin1String("liquidacao"))
            return I18n::t("campo.valor_liquidacao");
        return I18n::t("campo.valor_caixa");
    }
    // Has to come before the table, which would give the general name for "quantidade".
    if (c.escritor == QLatin1String("contagem"))
        return I18n::t("campo.contagem");
    return I18n::t(QLatin1String(nomes.value(c.campo, "?")));
}

// Adds one row per value. The columns must go in the order that recusados_data declares them.
void linhas(const QString &escritor, const QString &campo, const QList<double> &valores, bool rede)
{
    for (double v : valores) {
        // Writer, field and value make up the row name. With 17 significant digits, any two
        // different finite values get different names.
        const QString nome = QStringLiteral("%1 %2 %3").arg(escritor, campo, QString::number(v, 'g', 17));
        QTest::newRow(qPrintable(nome)) << escritor << campo << v << rede;
    }
}

// Two rates of the other fiscal modules that the mainland's table lacks.
QList<double> taxasAlheias()
{
    // Collects at most two distinct rates, in the order the modules are listed, and skips those
    // the mainland has too. The purchase row calls first() on the result, so it must not come back
    // empty.
    const QList<double> nossas = AppFiscal::taxasIvaDoModulo(QStringLiteral("PT"));
    QList<double> r;
    for (const char *m : {"MZ", "NL", "IE"})
        for (double t : AppFiscal::taxasIvaDoModulo(QLatin1String(m)))
            if (!nossas.contains(t) && !r.contains(t) && r.size() < 2)
                r << t;
    return r;
}

} // namespace

// The same table of bad values runs twice: directly on a local database, and from a terminal
// through its serving station. All rows share these databases, which works because a refused write
// must change nothing; estado checks that after each one. Tests that write successfully need a
// database of their own.
class TstValoresEntrada : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void recusados_data();
    void recusados();
    void recusadosNoTerminal_data();
    void recusadosNoTerminal();
    void limitesAceites();
    void numeroNaoNumericoDoTerminal();

private:
    std::unique_ptr<ChaveTeste> m_chave;
    // Local database for recusados; m_loja holds its ids.
    std::unique_ptr<BdTeste> m_bd;
    Loja m_loja;
    // A serving station and a terminal joined to it.
    std::unique_ptr<ParRede> m_par;
    // Ids from the serving station's database. Calls made on the terminal must use these and not
    // m_loja.
    Loja m_lojaServidor;
};

void TstValoresEntrada::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
    // Loaded before any row runs, because esperado builds its texts through I18n and compares them
    // with those of the writers.
    I18n::carregarIdioma(nullptr);
    // Its own connection: the terminal of the pair takes the default one.
    m_bd = std::make_unique<BdTeste>(QStringLiteral("local"));
    QVERIFY(m_bd->valido());
    QVERIFY(prepararLoja(*m_bd, m_loja));
    m_par = std::make_unique<ParRede>();
    QVERIFY(m_par->valido());
    Loja &l = m_lojaServidor;
    // correr runs the function on the serving station's database and hands back its result, so l
    // is filled once this line is done.
    QVERIFY(m_par->servidor.correr([&l](BdTeste &b) { return prepararLoja(b, l); }));
    // Logs the terminal in as the operator that escrever uses by default, so only the operator
    // rows differ from the one logged in.
    QVERIFY(entrarComo(m_par->servidor, m_par->terminal.db(), kOperador));
}

// Released in the reverse order of creation, the key last.
void TstValoresEntrada::cleanupTestCase()
{
    m_par.reset();
    m_bd.reset();
    m_chave.reset();
}

// rede: the writer also runs on a terminal (the stock writers are the serving station's own).
void TstValoresEntrada::recusados_data()
{
    QTest::addColumn<QString>("escritor");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<double>("valor");
    QTest::addColumn<bool>("rede");
    // Values that no amount or quantity may take. 1e300 is finite, so a check for NaN and infinity
    // alone would let it pass.
    const QList<double> foraDeConta{kNaN, kInf, -kInf, 1e300};
    // These three writers take their line from linhaCom and so share the same rows.
    for (const char *e : {"venda", "consulta", "quebra"}) {
        // A waste line of 0 is left out, not refused.
        const QList<double> nenhuma = QLatin1String(e) == QLatin1String("quebra") ? QList<double>{}
                                                                                : QList<double>{-0.0, 0};
        linhas(e, "quantidade", foraDeConta + QList<double>{1e12, 100000.5, -2} + nenhuma, true);
        linhas(e, "preco_unit", foraDeConta + QList<double>{1e12, 1000000.01, -0.01}, true);
        // The negative of a real rate and the rates of other modules look plausible as numbers;
        // only a comparison with the module's own table can refuse them.
        linhas(e, "iva", QList<double>{kNaN, -taxaIva("normal")} + taxasAlheias() + QList<double>{1e300}, true);
        linhas(e, "desconto_pct", {kNaN, 100.5, -5}, true);
        linhas(e, "desconto_val", {kNaN, kInf, -1, 2e6}, true);
        linhas(e, "operador", {999, 0, -1}, true);
    }
    linhas("venda", "pagamento", foraDeConta + QList<double>{-1e7, 1e7}, true);
    linhas("venda", "recebido", {kNaN, kInf, -1e7, 1e7}, true);
    linhas("consulta", "mesa", {999}, true);
    linhas("nota_credito", "operador", {999, 0}, true);
    // 0.004 is above zero but comes to 0.00 in cents, so it must be refused like 0.
    linhas("recibo", "valor", foraDeConta + QList<double>{0, -4, 0.004, 1e7}, true);
    linhas("recibo", "recebido", {kNaN, -1e7, 1e7}, true);
    linhas("recibo", "operador", {999}, true);
    linhas("caixa_abrir", "fundo", foraDeConta + QList<double>{-50, -0.01, 1e7}, true);
    linhas("caixa_abrir", "operador", {999, 0}, true);
    // 7 lies in the valid range but has no station behind it. The last value is the largest a
    // 32-bit int can hold.
    linhas("caixa_abrir", "posto", {7, 0, -5, 1000, 2147483647}, true);
    linhas("caixa_movimento", "valor", foraDeConta + QList<double>{0, -1, 1e7}, true);
    linhas("caixa_movimento", "operador", {999}, true);
    linhas("caixa_movimento", "posto", {7, 0}, true);
    linhas("caixa_fechar", "contado", {kNaN, kInf, -1, 1e7}, true);
    linhas("caixa_fechar", "operador", {999}, true);
    linhas("caixa_fechar", "posto", {7, -1}, true);
    // -1 is absent because it is accepted: it stands for an account without a table, which
    // limitesAceites opens.
    linhas("abrir_conta", "mesa", {-5, 0, 999}, true);
    linhas("abrir_conta", "operador", {999}, true);
    // From here on the last argument is false, and recusadosNoTerminal skips these rows.
    linhas("compra", "quantidade", foraDeConta + QList<double>{1e12, -1}, false);
    linhas("compra", "custo", foraDeConta + QList<double>{-1, 1e7}, false);
    linhas("compra", "iva", {kNaN, -taxaIva("normal"), taxasAlheias().first()}, false);
    linhas("compra", "operador", {999}, false);
    linhas("armazem", "quantidade", foraDeConta + QList<double>{1e12, -1}, false);
    linhas("armazem", "operador", {999}, false);
    linhas("liquidacao", "valor", foraDeConta + QList<double>{-1, 1e7}, false);
    linhas("liquidacao", "operador", {999}, false);
    linhas("contagem", "quantidade", foraDeConta + QList<double>{1e12, -1}, false);
}

void TstValoresEntrada::recusados()
{
    QFETCH(QString, escritor);
    QFETCH(QString, campo);
    QFETCH(double, valor);
    const Caso c{escritor, campo, valor};
    // The state is taken immediately before the write, so every row is compared with its own
    // starting point.
    const QString antes = estado(*m_bd);
    const QPair<bool, QString> r = escrever(m_bd->db(), m_loja, c);
    QVERIFY2(!r.first, qPrintable(r.second));
    // The message only has to contain the expected text, since the field's name may stand inside a
    // longer sentence.
    QVERIFY2(r.second.contains(esperado(c)), qPrintable(r.second + " / " + esperado(c)));
    QCOMPARE(estado(*m_bd), antes);
}

void TstValoresEntrada::recusadosNoTerminal_data()
{
    // Uses the same table, so a value added there is tried on the terminal too.
    recusados_data();
}

void TstValoresEntrada::recusadosNoTerminal()
{
    QFETCH(QString, escritor);
    QFETCH(QString, campo);
    QFETCH(double, valor);
    QFETCH(bool, rede);
    // Skips just the current row, not the rest of the table.
    if (!rede)
        QSKIP("escritor do posto servidor");
    const Caso c{escritor, campo, valor};
    // Reads the serving station's database, as that is where a terminal's write would land.
    const auto estadoServidor = [this] { return m_par->servidor.correr([](BdTeste &b) { return estado(b); }); };
    const QString antes = estadoServidor();
    // The terminal's manager gets the same call as in recusados, but with ids that exist on the
    // serving station.
    const QPair<bool, QString> r = escrever(m_par->terminal.db(), m_lojaServidor, c);
    QVERIFY2(!r.first, qPrintable(r.second));
    // The serving station takes no operator but the one logged in on the terminal.
    const QString texto = c.campo == QLatin1String("operador") ? I18n::t("rede.erro_outro_operador") : esperado(c);
    QVERIFY2(r.second.contains(texto), qPrintable(r.second + " / " + texto));
    QCOMPARE(estadoServidor(), antes);
    // The terminal must not have kept a document in its own database either.
    QCOMPARE(m_par->terminal.valor("SELECT COUNT(*) FROM docs").toInt(), 0);
}

// The bounds themselves pass, and -0.0 is stored as 0.
void TstValoresEntrada::limitesAceites()
{
    // A separate database, since the writes here succeed and would change what the other tests
    // compare.
    BdTeste t(QStringLiteral("limites"));
    Loja l;
    QVERIFY(prepararLoja(t, l));
    DatabaseManager &db = t.db();
    // The three lines must add up to 2000: caro leaves 1000 after its discount and zero adds
    // nothing, so 0.01 times the maximum quantity has to give the other 1000, which means a
    // maximum of 100000.
    ItemComanda maximo = itemTeste(kArtigo, "P1", 0.01, LimitesValores::kQuantidadeMaxima);
    ItemComanda zero = itemTeste(kArtigo, "P1", -0.0, 1);
    ItemComanda caro = itemTeste(kArtigo, "P1", LimitesValores::kValorMaximo, 1, 0);
    caro.desconto_val = LimitesValores::kValorMaximo - 1000.0; // 1000.00 left
    caro.iva_isencao = QStringLiteral("M07");
    const ResultadoVenda r =
        db.registarVendaReal({}, {maximo, zero, caro}, {Parcela{"cash", 2000, 2000}}, kOperador, {}, {}, {});
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.total, 2000.0);
    // quote turns the stored number into text, where a minus sign can be found. Comparing numbers
    // would not show it, because -0.0 equals 0.0.
    const QString precoZero =
        t.valor(QStringLiteral("SELECT quote(preco_unit) || quote(valor) FROM doc_linhas WHERE doc_id = %1 AND linha_f = 10")
                    .arg(r.doc_id))
            .toString();
    QVERIFY2(!precoZero.contains(QLatin1Char('-')), qPrintable(precoZero));
    QString erro;
    // The smallest amount that passes; 0 is among the refused values.
    QVERIFY2(db.caixaMovimento(kOperador, "Sangria", 0.01, QString(), erro, 1), qPrintable(erro));
    QVERIFY(db.postoConfigGravar(LimitesValores::kPostoMaximo, {{"modo_venda", "retalho"}}, true));
    // A station that stored its settings is known to the cash operations.
    QVERIFY2(db.caixaAbrir(kOperador, 0.0, erro, LimitesValores::kPostoMaximo), qPrintable(erro));
    // A parked counter sale opens an account without a table.
    QVERIFY(db.abrirConta(-1, kOperador, "balcão") > 0);
}

// A value a terminal cannot send as a number (null, a text) is refused by
// name, not read as the lenient fallback (quantity 1, payment 0).
void TstValoresEntrada::numeroNaoNumericoDoTerminal()
{
    // Talks to the serving station directly, because the methods of the normal client take numbers
    // and could not send a null or a text.
    LigacaoCrua ligacao;
    QVERIFY(ligacao.ligar(m_par->servidor.porta(), m_par->servidor.chave()));
    // The login has to give kOperador, the id written into the requests below.
    QCOMPARE(ligacao.entrar(QStringLiteral("800007")).value("id").toInt(), kOperador);
    const auto estadoServidor = [this] { return m_par->servidor.correr([](BdTeste &b) { return estado(b); }); };
    const QString antes = estadoServidor();
    struct Pedido {
        const char *json;
        const char *campo;
    };
    // Each request is complete except for one value, and campo names the field the refusal must
    // mention. A price of "2" is refused although the text reads as a number.
    const Pedido pedidos[] = {
        {R"({"op":"registar_venda","params":{"operador_id":7,"itens":[{"artigo_id":501,"codigo":"P1","designacao":"Pão","preco_unit":2,"iva":%IVA%,"quantidade":null}],"pagamentos":[{"metodo":"cash","valor":2,"recebido":2}]}})",
         "campo.quantidade"},
        {R"({"op":"registar_venda","params":{"operador_id":7,"itens":[{"artigo_id":501,"codigo":"P1","designacao":"Pão","preco_unit":"2","iva":%IVA%,"quantidade":1}],"pagamentos":[{"metodo":"cash","valor":2,"recebido":2}]}})",
         "campo.preco_unit"},
        {R"({"op":"registar_venda","params":{"operador_id":7,"itens":[{"artigo_id":501,"codigo":"P1","designacao":"Pão","preco_unit":2,"iva":%IVA%,"quantidade":1}],"pagamentos":[{"metodo":"cash","valor":2,"recebido":null}]}})",
         "campo.recebido"},
        {R"({"op":"caixa_movimento","params":{"operador_id":7,"tipo":"Sangria","valor":null,"posto":1}})",
         "campo.valor_caixa"},
        {R"({"op":"registar_recibo","params":{"operador_id":7,"contribuinte":"500100200","metodo":"cash","alocacoes":[{"doc_id":1,"valor":null}]}})",
         "campo.valor_recibo"},
    };
    int id = 100;
    // The requests share one connection and one login; ids 101 to 105 tell them apart.
    for (const Pedido &p : pedidos) {
        // The rate is filled in at run time, so that the rate itself is valid and cannot be the
        // cause of the refusal.
        const QString json = QString::fromUtf8(p.json).replace("%IVA%", txtTaxa(taxaIva("normal")));
        QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
        o.insert("tipo", "pedido");
        o.insert("id", ++id);
        // Compact JSON contains no raw line break, so the added one can mark the end of the
        // message.
        ligacao.escrever(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        QJsonObject resposta;
        // Passes over messages of other kinds until the answer comes. An empty object also ends
        // the loop; the error text is then empty and the check below fails.
        do
            resposta = ligacao.lerObjeto();
        while (!resposta.isEmpty() && resposta.value("tipo").toString() != QLatin1String("resposta"));
        const QJsonObject dados = resposta.value("dados").toObject();
        // The refusal may stand inside "dados" or beside it, so both places are joined before
        // looking for the field's name.
        const QString erro = dados.value("erro").toString() + resposta.value("erro").toString();
        QVERIFY2(!dados.value("ok").toBool() && erro.contains(I18n::t(QLatin1String(p.campo))),
                 qPrintable(QString::fromUtf8(p.json) + " -> " + QJsonDocument(resposta).toJson()));
    }
    // Compared once after all five requests: it shows that something was written, but not by which
    // of them.
    QCOMPARE(estadoServidor(), antes);
}

QTEST_MAIN(TstValoresEntrada)
#include "tst_valoresentrada.moc"
