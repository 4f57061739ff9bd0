// Applying the back office's catalogue, GUI-thread side: the first whole
// catalogue (400 families, 20,000 articles, 20,000 barcodes, 5,000
// customers) onto a shop with 500,000 documents, and the same package again,
// which must write no row. Each figure is set against a floor measured in the
// same run: the same rows inserted by bare prepared statements in one
// transaction into an empty shop. Then as a run applies it: the stored rows
// read in slices and compared on a worker, only the differing rows written;
// for the same package and for one with 20 prices changed, the whole time and
// the longest the GUI thread was held.
#include "ApoioBench.h"
#include "db/DatabaseManager.h"
#include "sync/PlanoCatalogo.h"
#include "sync/PreparacaoCatalogo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kDocs = 500000;

// The floor: every row of the package inserted once, statements prepared once.
double chao(const QJsonObject &p)
{
    LojaBench loja(QStringLiteral("chao"));
    if (!loja.ok)
        return -1;
    QSqlDatabase c = loja.db.ligacao();
    QElapsedTimer t;
    t.start();
    c.transaction();
    QSqlQuery f(c), a(c), b(c), k(c);
    f.prepare(QStringLiteral("INSERT INTO familias (id, uid, nome, ativo) VALUES (?,?,?,?)"));
    a.prepare(QStringLiteral("INSERT INTO artigos (id, uid, codigo, designacao, preco1, iva, familia) VALUES (?,?,?,?,?,?,?)"));
    b.prepare(QStringLiteral("INSERT INTO artigo_barcodes (id, uid, artigo_uid, codigo, quantidade) VALUES (?,?,?,?,?)"));
    k.prepare(QStringLiteral("INSERT INTO clientes (contribuinte, nome, limite_credito, ativo) VALUES (?,?,?,?)"));
    const auto correr = [](QSqlQuery &q, const QJsonArray &linhas, const QStringList &campos) {
        for (const QJsonValue &v : linhas) {
            const QJsonObject o = v.toObject();
            for (const QString &campo : campos)
                q.addBindValue(o.value(campo).toVariant());
            q.exec();
        }
    };
    correr(f, p.value("familias").toArray(), {"id", "uid", "nome", "ativo"});
    correr(a, p.value("artigos").toArray(), {"id", "uid", "codigo", "designacao", "preco1", "iva", "familia"});
    correr(b, p.value("artigo_barcodes").toArray(), {"id", "uid", "artigo_uid", "codigo", "quantidade"});
    correr(k, p.value("clientes").toArray(), {"contribuinte", "nome", "limite_credito", "ativo"});
    c.commit();
    return t.nsecsElapsed() / 1e6;
}

struct ComPlano {
    double totalMs = 0, maiorParagemMs = 0, maiorCpuMs = 0, aplicarMs = 0;
    bool ok = false;
};

// The plan made as a run makes it (event loop running), then the apply.
ComPlano aplicarComPlano(DatabaseManager &db, const QJsonObject &p)
{
    ComPlano r;
    QElapsedTimer t;
    t.start();
    VigiaBench vigia;
    QEventLoop ciclo;
    QObject contexto;
    PlanoCatalogo plano;
    PreparacaoCatalogo::iniciar(&db, p, &contexto, [&](const PlanoCatalogo &x) {
        plano = x;
        ciclo.quit();
    });
    ciclo.exec();
    QElapsedTimer a;
    a.start();
    QString erro;
    r.ok = db.syncAplicarCatalogo(p, plano, erro) && plano.valido;
    r.aplicarMs = a.nsecsElapsed() / 1e6;
    r.maiorParagemMs = vigia.maiorMs();
    r.maiorCpuMs = vigia.maiorCpuMs();
    r.totalMs = t.nsecsElapsed() / 1e6;
    return r;
}

ComPlano mediana(std::vector<ComPlano> v)
{
    std::sort(v.begin(), v.end(), [](const ComPlano &a, const ComPlano &b) { return a.totalMs < b.totalMs; });
    ComPlano m = v[v.size() / 2];
    for (const ComPlano &c : v) {
        m.maiorParagemMs = std::max(m.maiorParagemMs, c.maiorParagemMs);
        m.maiorCpuMs = std::max(m.maiorCpuMs, c.maiorCpuMs);
        m.ok = m.ok && c.ok;
    }
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    LojaBench loja;
    if (!loja.ok)
        return 1;
    QElapsedTimer prep;
    prep.start();
    const QString n = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) ");
    if (!execBench(loja.db, (n + "INSERT INTO docs (id, tipo_doc, posto, numero, d_doc, h_doc, tot_valor, doc_serie, "
                                 "doc_type, key_chrs, uid) SELECT i, 1, 1, i, '2024-01-01', '12:00:00', 10, 'A', 'FS', "
                                 "'abcd', 'doc-' || i FROM n")
                                .arg(kDocs)))
        return 1;
    const QJsonObject p = pacoteCatalogoBench();
    std::printf("preparacao: %.0f ms (%d documentos; pacote de %d familias, %d artigos, %d codigos, %d clientes)\n",
                prep.nsecsElapsed() / 1e6, kDocs, kFamiliasBench, kArtigosBench, kArtigosBench, kClientesBench);

    const double tChao = chao(p);
    QString erro;
    QElapsedTimer t;
    t.start();
    const bool ok = loja.db.syncAplicarCatalogo(p, erro);
    const double tPrimeira = t.nsecsElapsed() / 1e6;
    if (!ok) {
        std::printf("falhou: %s\n", qPrintable(erro));
        return 1;
    }
    std::vector<double> repeticoes;
    for (int i = 0; i < 3; ++i) {
        t.restart();
        if (!loja.db.syncAplicarCatalogo(p, erro))
            return 1;
        repeticoes.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(repeticoes.begin(), repeticoes.end());
    const double tRepetida = repeticoes[1];
    std::printf("primeira aplicacao:  %8.0f ms  chão %6.0f ms  razão %.1f  (objetivo <= 2000 ms)\n", tPrimeira, tChao,
                tPrimeira / tChao);
    std::printf("mesmo pacote outra vez: %5.0f ms  razão %.1f  (objetivo <= 500 ms, nenhuma linha escrita)\n", tRepetida,
                tRepetida / tChao);

    // As a run applies it.
    const QJsonObject poucas = pacoteComPrecosMudados(p, 20);
    std::vector<ComPlano> iguais, mudados;
    for (int i = 0; i < 3; ++i) {
        iguais.push_back(aplicarComPlano(loja.db, p));
        mudados.push_back(aplicarComPlano(loja.db, poucas)); // 20 rows written
        if (!aplicarComPlano(loja.db, p).ok) // and back
            return 1;
    }
    for (const auto &[nome, v] : {std::pair<const char *, ComPlano>{"mesmo pacote, com plano:", mediana(iguais)},
                                  {"20 preços mudados, com plano:", mediana(mudados)}})
        std::printf("%-30s %5.0f ms (razão %.2f; transação %.1f ms)  maior paragem da GUI %5.1f ms, dos quais CPU da GUI "
                    "%5.1f ms (objetivo <= 20)  %s\n",
                    nome, v.totalMs, v.totalMs / tChao, v.aplicarMs, v.maiorParagemMs, v.maiorCpuMs, v.ok ? "ok" : "FALHOU");
    return 0;
}
