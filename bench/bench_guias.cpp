// Transport documents as the operator waits for them. In one run: a 10-line GT
// between two of the shop's warehouses (valid series code, no communication)
// against a 10-line sale registered alongside, first in an empty shop, then
// over 500,000 documents, 20,000 articles, 20,000 transport documents of 10
// lines and 1,000,000 stock movements. Then the plans of the number,
// previous-signature and reversal statements, a cancellation, the van stock
// answer after 400 van sales, and a day close booking 500 stock movements and
// a 20-line waste record.
// Arguments: documents of each kind per measurement (200).
#include "ApoioBench.h"
#include "comanda/ItemComanda.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/ResultadoVenda.h"
#include "guias/Guia.h"
#include "pagamento/Parcela.h"
#include "fiscal/Adquirente.h"
#include "sala/ContaLida.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Measures transport documents against sales in two separate SQLite shops, one empty and one
// filled with history, both set up by prepararLoja. medir alternates the two kinds of document and
// hands medians to imprimir; planos, medirAnulacao and diaDaCarrinha then work on the filled shop
// only. That shop is changed by each writing step and never reset, so the order in main is part of
// what is measured. Goals are printed beside the figures and don't affect the exit code.
static void silencio(QtMsgType, const QMessageLogContext &, const QString &) {}

namespace {

// These sizes are also used as data: kArtigos wraps the choice of articles, and kGuias / 2 serves
// as the id and number of an existing GT in planos and medirAnulacao.
const int kArtigos = 20000;
const int kDocumentos = 500000;
const int kGuias = 20000;
const int kMovimentos = 1000000;

// Takes a copy, so sorting leaves the caller's samples in order. With an even count it returns the
// upper of the two middle values: index 100 of 200 samples.
double mediana(std::vector<double> t)
{
    // Empty when each document was refused or n is 0; without this, t[0] would read past the end.
    if (t.empty())
        return 0;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Articles that control stock, a second warehouse of the shop, the van's
// warehouse in the network list, the series codes and an open drawer.
bool prepararLoja(DatabaseManager &db)
{
    // Article 41 costs 1 + 1 × 0.25 = 1.25. Each article gets a stock row in warehouses 1, 2 and
    // 9, 60,000 in all. ARM02 is inserted without an id, yet the rest of the bench calls it 2, so
    // it must be the second warehouse created.
    bool ok = execBench(db, "BEGIN")
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO artigos (id, codigo, designacao, preco1, iva, stock, baixa_stock, uid) "
               "SELECT i, 'A' || i, 'Artigo ' || i, 1 + (i % 40) * 0.25, 23, 1000000, 1, 'uid-' || i FROM n")
                              .arg(kArtigos))
        && execBench(db, "INSERT INTO armazens (codigo, nome, morada, localidade, principal, ativo, ordem) "
                         "VALUES ('ARM02', 'Armazém 2', 'Rua do Armazém 2', 'Braga', 0, 1, 2)")
        && execBench(db, "UPDATE armazens SET morada = 'Rua da Loja 1', localidade = 'Porto' WHERE id = 1")
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO stock_armazem (artigo_id, armazem_id, stock) SELECT i, a, 1000000 FROM n, "
               "(SELECT 1 AS a UNION ALL SELECT 2 UNION ALL SELECT 9)")
                              .arg(kArtigos))
        && execBench(db, "COMMIT");
    // Runs after the commit and only if it succeeded. Warehouse 9 is the van: its plate must match
    // the autovenda_matricula set in diaDaCarrinha. The GT code 6 is the tipo_doc that planos
    // searches for.
    return ok
        && db.configSet(QStringLiteral("armazens_rede_json"),
                        QStringLiteral(R"([{"id":1,"nome":"Loja","morada":"Rua da Loja 1","localidade":"Porto",)"
                                       R"("principal":1,"desta_loja":1},)"
                                       R"({"id":2,"nome":"Armazem 2","morada":"Rua 2","localidade":"Braga",)"
                                       R"("desta_loja":1},)"
                                       R"({"id":9,"nome":"Carrinha","matricula":"AA-00-BB","desta_loja":1}])"))
        && db.configSet(QStringLiteral("loja_morada"), QStringLiteral("Rua da Loja 1"))
        && db.configSet(QStringLiteral("loja_localidade"), QStringLiteral("Porto"))
        && lojaBench(db, {{1, QStringLiteral("FS")}, {2, QStringLiteral("FR")}, {3, QStringLiteral("FT")},
                          {4, QStringLiteral("NC")}, {10, QStringLiteral("CM")}, {6, QStringLiteral("GT")},
                          {7, QStringLiteral("GA")}});
}

// Each seed picks ten neighbouring articles: seed 7 gives 71 to 80, and seed 2000 wraps round to 1
// to 10. The price is fixed here and not read from the artigos table.
QList<ItemComanda> linhasVenda(int semente)
{
    QList<ItemComanda> itens;
    for (int l = 0; l < 10; ++l) {
        ItemComanda it;
        it.artigo_id = (semente * 10 + l) % kArtigos + 1;
        it.codigo = QStringLiteral("A%1").arg(it.artigo_id);
        it.designacao = QStringLiteral("Artigo %1").arg(it.artigo_id);
        it.preco_unit = 2.0;
        it.iva = 23.0;
        it.quantidade = 1;
        itens << it;
    }
    return itens;
}

// Registers one FR sale paid in cash. The payment is summed from the lines, so it follows any
// change in linhasVenda, and is rounded to cents; recebido equals valor, so no change is due.
bool venda(DatabaseManager &db, int semente, QString &erro)
{
    const QList<ItemComanda> itens = linhasVenda(semente);
    double total = 0;
    for (const ItemComanda &it : itens)
        total += it.totalLiquido();
    Parcela p;
    p.metodo = QStringLiteral("cash");
    p.valor = arredondarCentimos(total);
    p.recebido = p.valor;
    const ResultadoVenda r = db.registarVendaReal({}, itens, {p}, 1, {}, {}, QStringLiteral("FR"));
    erro = r.erro;
    return r.ok;
}

// Uses the same article formula as linhasVenda, so a GT and a sale with the same seed touch the
// same ten articles. Goods go from warehouse 1 to 2.
NovaGuia pedidoGt(int semente)
{
    NovaGuia p;
    p.tipo = QStringLiteral("GT");
    p.destProprio = true;
    p.carga.armazem_id = 1;
    p.descarga.armazem_id = 2;
    for (int l = 0; l < 10; ++l) {
        GuiaLinha g;
        g.artigo_id = (semente * 10 + l) % kArtigos + 1;
        g.quantidade = 2;
        p.linhas << g;
    }
    return p;
}

struct Medianas {
    double gt = 0;
    double venda = 0;
    // Counts refused GTs and refused sales together.
    int recusas = 0;
};

// n GTs and n sales, alternated so that both see the same state.
Medianas medir(DatabaseManager &db, int n, int semente)
{
    std::vector<double> tg, tv;
    Medianas m;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        // The request is built inside the timed part, as venda also builds its lines inside its
        // own, so both figures carry that cost.
        const ResultadoEmissaoGuia g = db.emitirGuia(pedidoGt(semente + i), 1);
        const double msGt = t.nsecsElapsed() / 1e6;
        if (!g.ok) {
            // The post-increment prints only the first refusal of either kind; the rest are just
            // counted. Refused documents add no time to the medians.
            if (m.recusas++ == 0)
                std::fprintf(stderr, "GT recusada: %s\n", qPrintable(g.erro));
        } else {
            tg.push_back(msGt);
        }
        QString erro;
        t.restart();
        const bool ok = venda(db, semente + i, erro);
        const double msVenda = t.nsecsElapsed() / 1e6;
        if (!ok) {
            if (m.recusas++ == 0)
                std::fprintf(stderr, "venda recusada: %s\n", qPrintable(erro));
        } else {
            tv.push_back(msVenda);
        }
    }
    m.gt = mediana(tg);
    m.venda = mediana(tv);
    return m;
}

void imprimir(const char *nome, const Medianas &m)
{
    // The ratio falls back to 0 when no sale succeeded, to avoid dividing by zero.
    std::printf("%-34s GT (10 linhas) %7.3f ms | venda (10 linhas) %7.3f ms | GT / venda %.2f (alvo <= 2) | "
                "recusas %d\n",
                nome, m.gt, m.venda, m.venda > 0 ? m.gt / m.venda : 0.0, m.recusas);
    std::fflush(stdout);
}

// Shows the SQLite plan of a statement, then the median of 200 runs. valores must follow the order
// of the question marks, as they are bound by position.
void plano(DatabaseManager &db, const char *nome, const QString &sql, const QVariantList &valores)
{
    QSqlQuery q(db.ligacao());
    q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    for (const QVariant &v : valores)
        q.addBindValue(v);
    q.exec();
    QStringList passos;
    // Column 3 of EXPLAIN QUERY PLAN holds the readable text of each step.
    while (q.next())
        passos << q.value(3).toString();
    std::vector<double> t;
    for (int i = 0; i < 200; ++i) {
        QSqlQuery c(db.ligacao());
        c.prepare(sql);
        for (const QVariant &v : valores)
            c.addBindValue(v);
        QElapsedTimer e;
        e.start();
        c.exec();
        // SQLite produces rows as they are fetched, so the loop must stay inside the timed part;
        // exec alone would miss most of the work of a long result.
        while (c.next()) {
        }
        t.push_back(e.nsecsElapsed() / 1e6);
    }
    std::printf("    %-26s %8.3f ms  %s\n", nome, mediana(t), qPrintable(passos.join(QStringLiteral(" | "))));
}

void planos(DatabaseManager &db)
{
    const QString serie = db.serieAtual(db.postoAtual());
    plano(db, "próximo número",
          "SELECT COALESCE(MAX(numero),0)+1 FROM guias WHERE doc_serie = ? AND tipo_doc = ? AND posto = ?",
          {serie, 6, 1});
    // With numbers up to 20,000 in the history, the bound 20,001 asks for the row just before the
    // next GT.
    plano(db, "assinatura anterior",
          "SELECT key_bin FROM guias WHERE doc_type = ? AND doc_serie = ? AND tipo_doc = ? AND numero < ? "
          "ORDER BY numero DESC LIMIT 1",
          {"GT", serie, 6, kGuias + 1});
    // Binds 10,000 both as document id and as number, so it finds rows only while the history
    // gives a GT the same value for both.
    plano(db, "movimentos a reverter",
          "SELECT artigo_id, armazem_id, qtd FROM stock_movimentos WHERE doc_id = ? AND doc_type = ? "
          "AND doc_serie = ? AND numero = ? AND tipo = 'transferencia'",
          {kGuias / 2, "GT", serie, kGuias / 2});
    plano(db, "GT global em vigor",
          "SELECT doc_type, doc_serie, numero FROM guias WHERE doc_global = 1 AND COALESCE(anulado,0) = 0 "
          "AND descarga_armazem_id = ? AND (doc_type || ' ' || doc_serie || '/' || numero) NOT IN "
          "(SELECT gt_ref FROM autovenda_fechos) ORDER BY inicio_transporte DESC, id DESC LIMIT 1",
          {9});
    plano(db, "linhas da GT global",
          "SELECT COALESCE(NULLIF(gl.artigo_uid,''), a.uid), gl.quantidade, gl.descricao FROM guia_linhas gl "
          "JOIN guias g ON g.id = gl.guia_id LEFT JOIN artigos a ON a.id = gl.artigo_id WHERE g.doc_type = ? "
          "AND g.doc_serie = ? AND g.numero = ? AND g.doc_global = 1",
          {"GT", serie, kGuias / 2});
    std::fflush(stdout);
}

// Cancels n different GTs, ids 10,000 to 10,019 for n = 20, since each can be used for one
// measurement only. The first refusal gives up and returns -1, which main prints as the figure.
double medirAnulacao(DatabaseManager &db, int n)
{
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        QString erro;
        QElapsedTimer e;
        e.start();
        const bool ok = db.anularGuia(kGuias / 2 + i, QStringLiteral("Anulada no ensaio"), 1, erro);
        t.push_back(e.nsecsElapsed() / 1e6);
        if (!ok) {
            std::fprintf(stderr, "anulação recusada: %s\n", qPrintable(erro));
            return -1;
        }
    }
    return mediana(t);
}

// The van's day: a 270-line global GT (250 returned, 20 wasted), 400 sales
// under it, the stock answer, then the close.
void diaDaCarrinha(DatabaseManager &db)
{
    // These settings stay on in the database, so anything measured after this function would run
    // with them.
    if (!db.configSet(QStringLiteral("autovenda_ativo"), QStringLiteral("1"))
        || !db.configSet(QStringLiteral("autovenda_matricula"), QStringLiteral("AA-00-BB"))
        || !db.configSet(QStringLiteral("autovenda_bloq_stock"), QStringLiteral("1"))) {
        std::fprintf(stderr, "configuração da carrinha falhou\n");
        return;
    }
    QVariantList carga;
    // Loads 100 units of each of articles 1 to 270; the sales and the close below stay within
    // these ids.
    for (int i = 1; i <= 270; ++i)
        carga << QVariantMap{{"artigo_id", i}, {"quantidade", 100}};
    QElapsedTimer t;
    t.start();
    const QVariantMap gt = db.autovendaEmitirGuiaGlobalQml(carga, 1, 1);
    const double msGt = t.nsecsElapsed() / 1e6;
    if (!gt.value("ok").toBool()) {
        std::fprintf(stderr, "GT global recusada: %s\n", qPrintable(gt.value("erro").toString()));
        return;
    }
    std::printf("  GT global de 270 linhas           %8.3f ms (%s)\n", msGt, qPrintable(gt.value("ref").toString()));

    std::vector<double> tv;
    int recusas = 0;
    for (int i = 0; i < 400; ++i) {
        QList<ItemComanda> itens;
        for (int l = 0; l < 3; ++l) {
            ItemComanda it;
            // Walks through the load three articles at a time: sale 89 takes 268 to 270 and sale
            // 90 starts again at 1. The 1,200 units sold make 5 of each of articles 1 to 120 and 4
            // of the others, far below the 100 loaded.
            it.artigo_id = (i * 3 + l) % 270 + 1;
            it.codigo = QStringLiteral("A%1").arg(it.artigo_id);
            it.designacao = QStringLiteral("Artigo %1").arg(it.artigo_id);
            it.preco_unit = 2.0;
            it.iva = 23.0;
            it.quantidade = 1;
            itens << it;
        }
        Parcela p;
        p.metodo = QStringLiteral("cash");
        // Three lines of one unit at 2.00; change it together with the lines above.
        p.valor = 6.0;
        p.recebido = 6.0;
        QElapsedTimer e;
        e.start();
        const ResultadoVenda r = db.registarVendaReal({}, itens, {p}, 1, {}, {}, QStringLiteral("FR"));
        // Refused sales are timed too, unlike in medir, so read this median along with the refusal
        // count.
        tv.push_back(e.nsecsElapsed() / 1e6);
        if (!r.ok && recusas++ == 0)
            std::fprintf(stderr, "venda da carrinha recusada: %s\n", qPrintable(r.erro));
    }
    std::printf("  400 vendas na carrinha (3 linhas)  mediana %7.3f ms, recusas %d\n", mediana(tv), recusas);

    std::vector<double> ts;
    QVariantMap stock;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer e;
        e.start();
        stock = db.autovendaStockQml();
        ts.push_back(e.nsecsElapsed() / 1e6);
    }
    std::printf("  stock da carrinha após 400 vendas  mediana %7.3f ms (%d artigos)\n", mediana(ts),
                int(stock.value("linhas").toList().size()));

    QVariantList fecho;
    // Books 90 of each article, which fits in the 95 or 96 left after the sales. Articles 1 to 250
    // go back and 251 to 270 are wasted.
    for (int i = 1; i <= 270; ++i)
        fecho << QVariantMap{{"artigo_id", i},
                             {"quantidade", 90},
                             {"destino", i <= 250 ? QStringLiteral("retorno") : QStringLiteral("desperdicio")}};
    t.restart();
    const QVariantMap r = db.autovendaFecharDiaQml(fecho, 1, QStringLiteral("Operador"));
    const double msFecho = t.nsecsElapsed() / 1e6;
    QSqlQuery c(db.ligacao());
    // Counted after msFecho is taken, so the query isn't in the figure. It finds the movements by
    // the start of their note, so that text must match what the close writes.
    c.exec(QStringLiteral("SELECT COUNT(*) FROM stock_movimentos WHERE obs LIKE 'Fecho autovenda%'"));
    const int movimentos = c.next() ? c.value(0).toInt() : 0;
    std::printf("  fecho do dia: %d movimentos de retorno e quebra de %d linhas  %8.3f ms (alvo <= 200 ms)%s\n",
                movimentos, r.value("desperdicio").toInt(), msFecho,
                r.value("ok").toBool() ? "" : qPrintable(QStringLiteral(" FALHOU: ") + r.value("erro").toString()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silencio);
    QTemporaryDir dir;
    // The key must be created before a shop is set up. Only the success of the call matters here,
    // so the returned object is freed at once.
    EVP_PKEY *chave = chaveBench(dir.path() + "/chave.pem");
    if (!chave)
        return 1;
    EVP_PKEY_free(chave);
    // Text that isn't a number gives 0, and then the medians print as 0.
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;

    {
        // The inner scope closes the empty shop before the second one is opened.
        DatabaseManager db;
        if (!db.ligarSqlite(dir.path() + "/vazia.sqlite") || !prepararLoja(db))
            return 1;
        imprimir("loja vazia", medir(db, n, 1));
    }

    DatabaseManager db;
    if (!db.ligarSqlite(dir.path() + "/historico.sqlite") || !prepararLoja(db))
        return 1;
    QElapsedTimer t;
    t.start();
    if (!historicoGuiasBench(db, {kDocumentos, 3, kGuias, kArtigos, kMovimentos}))
        return 1;
    std::printf("histórico: %d documentos, %d guias de 10 linhas, %d movimentos de stock em %.1f s\n", kDocumentos,
                kGuias, kMovimentos, t.elapsed() / 1000.0);
    std::printf("  planos e medianas das leituras:\n");
    // Runs before medir adds GTs, so the bound kGuias + 1 still stands for the next number.
    planos(db);
    // Seeds 7 to 206 with the default n, which covers articles 71 to 2070.
    imprimir("histórico completo", medir(db, n, 7));
    std::printf("  anulação de uma GT com 10 saídas    mediana %7.3f ms\n", medirAnulacao(db, 20));
    diaDaCarrinha(db);
    return 0;
}
