// Sale registration as the cashier waits for it: 10,000 sales of 5 lines,
// each paying a table's open account (one in ten with a printed bill), into an
// empty shop and into one holding 500,000 documents of the same series (with
// their lines, payments and 200,000 settled table bills), over 20,000 articles.
// The history run is repeated with the proposed indexes. Prints sales per
// second, the median, 99th percentile and worst time per sale.
// Arguments: sales per run (10000), sales on the history without the indexes (300).
#include "ApoioBench.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/Parcela.h"
#include "sync/DbUid.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kArtigos = 20000;
const int kVendas = 10000;
const int kHistorico = 500000;
const int kConsultasHistorico = 200000;

// Articles, tables, validation codes for this station's series and an open drawer.
bool prepararLoja(DatabaseManager &db)
{
    QSqlDatabase c = db.ligacao();
    c.transaction();
    QSqlQuery q(c);
    q.prepare("INSERT INTO artigos (codigo, designacao, preco1, iva, stock, baixa_stock, uid) VALUES (?, ?, ?, ?, 1000, 1, ?)");
    for (int i = 1; i <= kArtigos; ++i) {
        q.bindValue(0, QStringLiteral("A%1").arg(i));
        q.bindValue(1, QStringLiteral("Artigo %1").arg(i));
        q.bindValue(2, 0.5 + (i % 40) * 0.25);
        q.bindValue(3, (i % 3 == 0) ? 13.0 : 23.0);
        q.bindValue(4, db_novoUid());
        if (!q.exec())
            return false;
    }
    // The 30 tables the sales open accounts on (the seed has 6).
    QSqlQuery m(c);
    m.prepare("INSERT OR IGNORE INTO mesas (id, nome, lugares, zona_id) VALUES (?, ?, 4, 1)");
    for (int i = 1; i <= 30; ++i) {
        m.bindValue(0, i);
        m.bindValue(1, QStringLiteral("Mesa %1").arg(i));
        if (!m.exec())
            return false;
    }
    if (!c.commit())
        return false;
    return lojaBench(db, {{1, QStringLiteral("FS")}, {2, QStringLiteral("FR")}, {3, QStringLiteral("FT")},
                          {10, QStringLiteral("CM")}});
}

QByteArray bytesAleatorios(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

// 500,000 FR of the current series (numbers 1..n, dated over the past two
// years), 5 lines and one payment each, and 200,000 settled table bills.
bool gerarHistorico(DatabaseManager &db)
{
    QSqlDatabase c = db.ligacao();
    const QString serie = db.serieAtual(db.postoAtual());
    const QDate hoje = QDate::currentDate();
    const QByteArray chave = bytesAleatorios(128);
    c.transaction();
    QSqlQuery qd(c), ql(c), qp(c), qc(c), qcl(c);
    qd.prepare("INSERT INTO docs (id, tipo_doc, posto, numero, d_doc, h_doc, d_venc, d_sys, num_operador, nome_cf, "
               "contribuinte, num_form_pag, des_form_pag, tot_material, tot_liquido, tot_iva, tot_valor, recebido, pago, "
               "key_bin, key_chrs, doc_serie, doc_type, atcud, uid) "
               "VALUES (?, 2, 1, ?, ?, '12:00:00', ?, ?, 1, 'Consumidor Final', ?, 2, 'M:|CASH', 8.13, 8.13, 1.87, "
               "10, 10, 10, ?, 'abcd', ?, 'FR', ?, ?)");
    ql.prepare("INSERT INTO doc_linhas (doc_id, tipo_doc, posto, numero, linha_f, codigo, designacao, quantidade, "
               "preco_unit, iva, valor, artigo_uid) VALUES (?, 2, 1, ?, ?, ?, 'Artigo', 1, 2, 23, 2, NULL)");
    qp.prepare("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor, criado_em) "
               "VALUES (?, 2, 'CASH', 10, ?)");
    for (int i = 1; i <= kHistorico; ++i) {
        const QString dia = hoje.addDays(-1 - int(qint64(kHistorico - i) * 730 / kHistorico)).toString("yyyy-MM-dd");
        qd.bindValue(0, i);
        qd.bindValue(1, i);
        qd.bindValue(2, dia);
        qd.bindValue(3, dia);
        qd.bindValue(4, dia);
        qd.bindValue(5, (i % 20 == 0) ? QStringLiteral("5001002%1").arg(i % 50, 2, 10, QLatin1Char('0'))
                                      : QStringLiteral("999999990"));
        qd.bindValue(6, chave);
        qd.bindValue(7, serie);
        qd.bindValue(8, QStringLiteral("BENCHFRCODE-%1").arg(i));
        qd.bindValue(9, db_novoUid());
        if (!qd.exec())
            return false;
        for (int l = 1; l <= 5; ++l) {
            ql.bindValue(0, i);
            ql.bindValue(1, i);
            ql.bindValue(2, 5 * l);
            ql.bindValue(3, QStringLiteral("A%1").arg((i * 7 + l) % kArtigos + 1));
            if (!ql.exec())
                return false;
        }
        qp.bindValue(0, i);
        qp.bindValue(1, dia + " 12:00:00");
        if (!qp.exec())
            return false;
    }
    qc.prepare("INSERT INTO consultas (tipo_doc, doc_type, doc_serie, numero, posto, d_doc, h_doc, d_sys, mesa_id, "
               "conta_aberta_id, num_operador, tot_valor, key_bin, key_chrs, atcud, consolidada, doc_id_final, uid) "
               "VALUES (10, 'CM', ?, ?, 1, ?, '11:00:00', ?, 3, ?, 1, 10, ?, 'abcd', ?, 1, ?, ?)");
    qcl.prepare("INSERT INTO consulta_linhas (consulta_id, linha_f, codigo, designacao, quantidade, preco_unit, iva, "
                "valor) VALUES (?, 5, 'A1', 'Artigo', 1, 10, 23, 10)");
    for (int i = 1; i <= kConsultasHistorico; ++i) {
        const QString dia = hoje.addDays(-1 - int(qint64(kConsultasHistorico - i) * 730 / kConsultasHistorico))
                                .toString("yyyy-MM-dd");
        qc.bindValue(0, serie);
        qc.bindValue(1, i);
        qc.bindValue(2, dia);
        qc.bindValue(3, dia);
        qc.bindValue(4, i); // accounts long closed
        qc.bindValue(5, chave);
        qc.bindValue(6, QStringLiteral("BENCHCMCODE-%1").arg(i));
        qc.bindValue(7, i * 2);
        qc.bindValue(8, db_novoUid());
        if (!qc.exec())
            return false;
        qcl.bindValue(0, qc.lastInsertId());
        if (!qcl.exec())
            return false;
    }
    // Open accounts start above the closed ones.
    if (!execBench(db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT 'contas_abertas', %1 "
                                 "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'contas_abertas')")
                      .arg(kConsultasHistorico + 10)))
        return false;
    execBench(db, QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, %1) WHERE name = 'contas_abertas'")
                 .arg(kConsultasHistorico + 10));
    // The bulk load leaves a large log: fold it in before the timed runs.
    return c.commit() && execBench(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

struct Figuras {
    double porSegundo = 0;
    double mediana = 0;
    double p99 = 0;
    double pior = 0;
    int falhas = 0;
};

// n sales of 5 lines, each closing its own open account; every 10th account
// has a printed bill. Only registarVendaReal is timed.
Figuras medirVendas(DatabaseManager &db, int n, int semente)
{
    QRandomGenerator gen{quint32(semente)};
    std::vector<double> tempos;
    tempos.reserve(size_t(n));
    Figuras f;
    double totalMs = 0;
    for (int i = 0; i < n; ++i) {
        QList<ItemComanda> itens;
        double total = 0;
        for (int l = 0; l < 5; ++l) {
            ItemComanda it;
            it.artigo_id = gen.bounded(kArtigos) + 1;
            it.codigo = QStringLiteral("A%1").arg(it.artigo_id);
            it.designacao = QStringLiteral("Artigo %1").arg(it.artigo_id);
            it.preco_unit = 0.5 + (it.artigo_id % 40) * 0.25;
            it.iva = (it.artigo_id % 3 == 0) ? 13.0 : 23.0;
            it.quantidade = 1 + gen.bounded(3);
            itens << it;
            total += it.totalLiquido();
        }
        total = FiscalManager::arredondarCentimos(total);
        const int conta = db.abrirConta(1 + i % 30, 1, QStringLiteral("Mesa"));
        QList<int> consultas;
        if (i % 10 == 0) {
            const ResultadoVenda cm = db.registarConsulta(itens, 1 + i % 30, QStringLiteral("Mesa"), 1, conta);
            if (cm.ok)
                consultas << int(cm.doc_id);
        }
        Parcela p;
        p.metodo = QStringLiteral("cash");
        p.valor = total;
        p.recebido = total;
        QElapsedTimer t;
        t.start();
        const ResultadoVenda r = db.registarVendaReal(conta, itens, {p}, 1, consultas, QString(), QString(),
                                                      QString(), QString(), QString(), QStringLiteral("FR"));
        const double ms = t.nsecsElapsed() / 1e6;
        if (!r.ok) {
            if (f.falhas++ == 0)
                std::fprintf(stderr, "venda recusada: %s\n", qPrintable(r.erro));
            continue;
        }
        tempos.push_back(ms);
        totalMs += ms;
    }
    if (tempos.empty())
        return f;
    std::sort(tempos.begin(), tempos.end());
    f.porSegundo = tempos.size() / (totalMs / 1000.0);
    f.mediana = tempos[tempos.size() / 2];
    f.p99 = tempos[std::min(tempos.size() - 1, tempos.size() * 99 / 100)];
    f.pior = tempos.back();
    return f;
}

// The floor: a bare transaction writing one document row, five lines and one
// payment on the same connection (same pragmas), statements prepared once, in
// a series of its own. Only the transaction is timed.
Figuras medirChao(DatabaseManager &db, int n)
{
    QSqlDatabase c = db.ligacao();
    QSqlQuery qd(c), ql(c), qp(c);
    qd.prepare("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, d_sys, num_operador, tot_valor, key_bin, "
               "key_chrs, doc_serie, doc_type, atcud, uid) "
               "VALUES (2, 99, ?, '2026-01-01', '12:00:00', '2026-01-01', 1, 10, ?, 'abcd', 'CHAO', 'FR', 'X-0', ?)");
    ql.prepare("INSERT INTO doc_linhas (doc_id, tipo_doc, posto, numero, linha_f, codigo, designacao, quantidade, "
               "preco_unit, iva, valor) VALUES (?, 2, 99, ?, ?, 'A1', 'Artigo', 1, 2, 23, 2)");
    qp.prepare("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor, criado_em) "
               "VALUES (?, 2, 'CASH', 10, '2026-01-01 12:00:00')");
    const QByteArray assinatura = bytesAleatorios(128);
    std::vector<double> tempos;
    Figuras f;
    double totalMs = 0;
    for (int i = 1; i <= n; ++i) {
        QElapsedTimer t;
        t.start();
        bool ok = c.transaction();
        qd.bindValue(0, i);
        qd.bindValue(1, assinatura);
        qd.bindValue(2, db_novoUid());
        ok = ok && qd.exec();
        const QVariant id = qd.lastInsertId();
        for (int l = 1; ok && l <= 5; ++l) {
            ql.bindValue(0, id);
            ql.bindValue(1, i);
            ql.bindValue(2, 5 * l);
            ok = ql.exec();
        }
        qp.bindValue(0, id);
        ok = ok && qp.exec() && c.commit();
        const double ms = t.nsecsElapsed() / 1e6;
        if (!ok) {
            c.rollback();
            if (f.falhas++ == 0)
                std::fprintf(stderr, "chão falhou: %s\n", qPrintable(c.lastError().text()));
            continue;
        }
        tempos.push_back(ms);
        totalMs += ms;
    }
    if (tempos.empty())
        return f;
    std::sort(tempos.begin(), tempos.end());
    f.porSegundo = tempos.size() / (totalMs / 1000.0);
    f.mediana = tempos[tempos.size() / 2];
    f.p99 = tempos[std::min(tempos.size() - 1, tempos.size() * 99 / 100)];
    f.pior = tempos.back();
    return f;
}

// Median of one document signature as the sale makes it (key file read and
// decoded, signed and verified, key wiped).
double medirAssinatura(int n)
{
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer e;
        e.start();
        FiscalManager::assinarDocumento(QByteArray(128, 'x'), "2026-01-01", "2026-01-01", "12:00:00", "FR", "A", i,
                                        10.0);
        t.push_back(e.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Median of the stock decrement of a 5-line sale, inside a transaction that
// is rolled back (no commit wait).
double medirBaixaStock(DatabaseManager &db, int n)
{
    QSqlDatabase c = db.ligacao();
    QRandomGenerator gen{7u};
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        QList<ItemComanda> itens;
        for (int l = 0; l < 5; ++l) {
            ItemComanda it;
            it.artigo_id = gen.bounded(kArtigos) + 1;
            it.codigo = QStringLiteral("A%1").arg(it.artigo_id);
            it.quantidade = 1;
            itens << it;
        }
        c.transaction();
        QElapsedTimer e;
        e.start();
        const QStringList falhas = db.baixarStockVenda(itens, 1, QStringLiteral("FR"), QStringLiteral("A"), 1, 1,
                                                       QStringLiteral("venda"), QString());
        if (!falhas.isEmpty()) {
            std::fprintf(stderr, "baixa de stock falhou: %s\n", qPrintable(falhas.join(QStringLiteral("; "))));
            return 1;
        }
        t.push_back(e.nsecsElapsed() / 1e6);
        c.rollback();
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The sale against the floor and the signature measured in the same run.
void imprimirRazoes(const Figuras &venda, const Figuras &chao, double assinatura, double stock)
{
    std::printf("  chão (documento, 5 linhas, 1 pagamento) mediana %6.3f ms  p99 %6.3f ms\n", chao.mediana, chao.p99);
    std::printf("  assinatura própria (com leitura da chave)  mediana %6.3f ms\n", assinatura);
    std::printf("  baixa de stock de 5 linhas (sem commit)    mediana %6.3f ms\n", stock);
    std::printf("  venda / (chão + assinatura) = %.2f   p99 / mediana da venda = %.2f   resto da venda %.3f ms\n",
                venda.mediana / (chao.mediana + assinatura), venda.p99 / venda.mediana,
                venda.mediana - chao.mediana - assinatura);
    std::fflush(stdout);
}

void imprimir(const char *nome, const Figuras &f)
{
    std::printf("%-52s %8.0f vendas/s  mediana %6.2f ms  p99 %6.2f ms  pior %7.2f ms  recusas %d\n", nome,
                f.porSegundo, f.mediana, f.p99, f.pior, f.falhas);
    std::fflush(stdout);
}

// Median of one read statement, in ms.
double medirConsulta(DatabaseManager &db, const QString &sql, const QVariantList &valores)
{
    std::vector<double> t;
    for (int i = 0; i < 200; ++i) {
        QSqlQuery q(db.ligacao());
        q.prepare(sql);
        for (const QVariant &v : valores)
            q.addBindValue(v);
        QElapsedTimer e;
        e.start();
        q.exec();
        while (q.next()) {
        }
        t.push_back(e.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void imprimirConsultas(DatabaseManager &db, const char *titulo)
{
    const QString serie = db.serieAtual(db.postoAtual());
    std::printf("  %s\n", titulo);
    std::printf("    próximo número             %8.3f ms\n",
                medirConsulta(db, "SELECT COALESCE(MAX(numero),0)+1 FROM docs WHERE doc_serie = ? AND tipo_doc = ? "
                                  "AND posto = ?",
                              {serie, 2, 1}));
    std::printf("    assinatura anterior (FR)   %8.3f ms\n",
                medirConsulta(db, "SELECT key_bin FROM docs WHERE doc_type = ? AND doc_serie = ? AND tipo_doc = ? "
                                  "AND numero < ? ORDER BY numero DESC LIMIT 1",
                              {"FR", serie, 2, kHistorico + 1}));
    std::printf("    assinatura anterior (CM)   %8.3f ms\n",
                medirConsulta(db, "SELECT key_bin FROM consultas WHERE doc_type = ? AND doc_serie = ? AND tipo_doc = ? "
                                  "AND numero < ? ORDER BY numero DESC LIMIT 1",
                              {"CM", serie, 10, kConsultasHistorico + 1}));
    std::printf("    consultas da conta         %8.3f ms\n",
                medirConsulta(db, "SELECT id, doc_type, doc_serie, numero FROM consultas WHERE (conta_aberta_id = ?) "
                                  "AND anulado = 0 AND consolidada = 0 ORDER BY numero",
                              {kConsultasHistorico + 5}));
    {
        std::vector<double> t;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer e;
            e.start();
            db.clienteSaldoQml(QStringLiteral("500100207"));
            t.push_back(e.nsecsElapsed() / 1e6);
        }
        std::sort(t.begin(), t.end());
        std::printf("    saldo do cliente (FT)      %8.3f ms\n", t[t.size() / 2]);
    }
    std::fflush(stdout);
}

Figuras medirFaturas(DatabaseManager &db, int n)
{
    execBench(db, "INSERT OR IGNORE INTO clientes (contribuinte, nome, limite_credito) VALUES ('500100207', 'Cliente', 1e9)");
    std::vector<double> tempos;
    Figuras f;
    double totalMs = 0;
    for (int i = 0; i < n; ++i) {
        ItemComanda it;
        it.artigo_id = 1 + i;
        it.codigo = QStringLiteral("A%1").arg(it.artigo_id);
        it.preco_unit = 10;
        QElapsedTimer t;
        t.start();
        const ResultadoVenda r = db.registarVendaReal(0, {it}, {}, 1, {}, "Cliente", "500100207", "Rua", "1000-001",
                                                      "Lisboa", "FT");
        const double ms = t.nsecsElapsed() / 1e6;
        if (!r.ok) {
            if (f.falhas++ == 0)
                std::fprintf(stderr, "fatura recusada: %s\n", qPrintable(r.erro));
            continue;
        }
        tempos.push_back(ms);
        totalMs += ms;
    }
    if (tempos.empty())
        return f;
    std::sort(tempos.begin(), tempos.end());
    f.porSegundo = tempos.size() / (totalMs / 1000.0);
    f.mediana = tempos[tempos.size() / 2];
    f.p99 = tempos[std::min(tempos.size() - 1, tempos.size() * 99 / 100)];
    f.pior = tempos.back();
    return f;
}

const char *const kIndicesPropostos[] = {
    "CREATE INDEX IF NOT EXISTS idx_docs_cadeia ON docs (doc_serie, tipo_doc, numero)",
    "CREATE INDEX IF NOT EXISTS idx_consultas_cadeia ON consultas (doc_serie, tipo_doc, numero)",
    "CREATE INDEX IF NOT EXISTS idx_consultas_conta ON consultas (conta_aberta_id)",
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    QTemporaryDir dir;
    EVP_PKEY *chave = chaveBench(dir.path() + "/chave.pem");
    if (!chave)
        return 1;
    EVP_PKEY_free(chave);
    const int vendas = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : kVendas;
    // Without the indexes a sale takes a sizeable part of a second: a shorter run shows it.
    const int vendasSemIndices = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 300;

    {
        LojaBench vazia;
        if (!vazia.ok || !prepararLoja(vazia.db))
            return 1;
        DatabaseManager &db = vazia.db;
        const Figuras venda = medirVendas(db, vendas, 1);
        imprimir("base vazia", venda);
        imprimirRazoes(venda, medirChao(db, 2000), medirAssinatura(300), medirBaixaStock(db, 500));
    }

    LojaBench loja;
    if (!loja.ok || !prepararLoja(loja.db))
        return 1;
    DatabaseManager &db = loja.db;
    QElapsedTimer t;
    t.start();
    if (!gerarHistorico(db))
        return 1;
    std::printf("histórico: %d documentos, %d consultas gerados em %.1f s\n", kHistorico, kConsultasHistorico,
                t.elapsed() / 1000.0);
    imprimirConsultas(db, "leituras de uma venda, esquema atual:");
    imprimir(qPrintable(QStringLiteral("500 000 documentos, esquema atual (%1 vendas)").arg(vendasSemIndices)),
             medirVendas(db, vendasSemIndices, 2));
    imprimir("500 000 documentos, FT (saldo do cliente), esquema atual", medirFaturas(db, 200));

    for (const char *sql : kIndicesPropostos)
        execBench(db, QLatin1String(sql));
    execBench(db, "ANALYZE");
    execBench(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    imprimirConsultas(db, "leituras de uma venda, com os índices propostos:");
    const Figuras venda = medirVendas(db, vendas, 3);
    imprimir("500 000 documentos, com os índices propostos", venda);
    imprimirRazoes(venda, medirChao(db, 2000), medirAssinatura(300), medirBaixaStock(db, 500));
    imprimir("500 000 documentos, FT, com os índices propostos", medirFaturas(db, 200));
    return 0;
}
