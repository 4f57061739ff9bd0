// Online table orders: a 10-line order launched onto a 30-line account (fake
// printers get the tickets), with 2,000 and with 20,000 articles, on a shop
// of 500,000 documents and 200 open accounts; the open-tables report's tick
// and the body of a 200-account report.
#include "../tests/devices/ImpressoraFalsa.h"

#include "ApoioBench.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "sync/LancamentoPedidoMesa.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>

#include <cstdio>
#include <vector>

namespace {

// Tables get ids 1000 to 1199, one open account each; preparar creates them and pedido aims at
// them with the same two constants.
const int kContas = 200;
const int kMesaBase = 1000;

// Articles 1..artigos (uid "uid-<n>"), every tenth to the printer's section;
// 200 tables with an account of 30 lines each; the drawer open.
bool preparar(DatabaseManager &db, int artigos, int documentos, ImpressoraFalsa &imp)
{
    // The history goes in before the transaction below opens, and is skipped when documentos is 0,
    // as for the small shop.
    HistoricoGuiasBench h;
    h.vendas = documentos;
    h.guias = 1;
    h.artigos = artigos;
    if (documentos > 0 && !historicoGuiasBench(db, h))
        return false;
    QSqlDatabase c = db.ligacao();
    if (!c.transaction())
        return false;
    // The && chain stops at the first statement that fails. The deletes free id 1 for the section
    // and printer inserted here. CASE has no ELSE, so an article whose id is not a multiple of 10
    // gets a null section. The tables' recursion starts at 0 and stops at kContas - 1, which gives
    // 200 rows.
    bool ok = execBench(db, "DELETE FROM seccoes") && execBench(db, "DELETE FROM impressoras")
        && execBench(db, QStringLiteral("INSERT INTO impressoras (id, nome, tipo, destino) VALUES (1, 'Cozinha', "
                                        "'fisica', '%1')")
                             .arg(imp.destino()))
        && execBench(db, "INSERT INTO seccoes (id, nome, impressora_id) VALUES (1, 'Cozinha', 1)")
        && execBench(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                        "INSERT INTO artigos (id, codigo, designacao, preco1, iva_codigo, uid, "
                                        "seccao_id) SELECT i, 'A' || i, 'Artigo ' || i, 1.5, 'normal', 'uid-' || i, "
                                        "CASE WHEN i % 10 = 0 THEN 1 END FROM n")
                             .arg(artigos))
        && execBench(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                        "INSERT INTO mesas (id, nome, zona_id) SELECT %2 + i, 'Mesa ' || i, 1 FROM n")
                             .arg(kContas - 1)
                             .arg(kMesaBase));
    // After a failed insert the commit is not tried; both that and a failed commit end in the
    // rollback.
    if (!ok || !c.commit()) {
        c.rollback();
        return false;
    }
    const QList<ItemComanda> linhas = linhasContaBench(30);
    double total = 0;
    for (const ItemComanda &i : linhas)
        total += i.totalLiquido();
    // Every account receives the same 30 lines and total, so launches onto different tables start
    // from equal accounts.
    for (int m = 0; m < kContas; ++m) {
        const int conta = db.abrirConta(kMesaBase + m, 1, QString());
        if (conta < 1 || !db.atualizarConta(conta, linhas, total))
            return false;
    }
    QString erro;
    return db.caixaAbrir(1, 50.0, erro);
}

PedidoMesa pedido(int n, int artigos)
{
    PedidoMesa p;
    p.codigo = QStringLiteral("B%1").arg(n);
    // Wraps after 200 orders; the 60 launches of a run use tables 1000 to 1059, so none meets an
    // account that an earlier launch made longer.
    p.mesa_id = kMesaBase + n % kContas;
    p.mesa_nome = QStringLiteral("Mesa %1").arg(n);
    p.nota = QStringLiteral("sem pressa");
    for (int i = 0; i < 10; ++i) {
        LinhaPedidoMesa l;
        // Stays within 1..artigos. The step of 101 gives ten different articles whose last digits
        // all differ, so with 2,000 or 20,000 articles exactly one line per order belongs to the
        // printer's section: order 0 takes 1, 102, 203 up to 910, and 910 is the one.
        const int artigo = 1 + (n * 37 + i * 101) % artigos;
        // Must match the uid format that preparar writes to artigos.
        l.uid = QStringLiteral("uid-%1").arg(artigo);
        l.designacao = QStringLiteral("Artigo %1").arg(artigo);
        l.qtd = 1 + i % 2;
        l.preco_unit = 1.5;
        p.linhas << l;
    }
    return p;
}

// Median ms of n launches, each onto another table.
double lancamentos(DatabaseManager &db, int artigos, int n)
{
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        // Built before the timer starts, so only lancarPedidoMesa is measured.
        const PedidoMesa p = pedido(i, artigos);
        QString erro;
        QStringList avisos;
        QList<PedidoProducao> ecra, anulacoes;
        QElapsedTimer r;
        r.start();
        const bool ok = lancarPedidoMesa(&db, p, 1, QStringLiteral("Ana"), erro, avisos, &ecra, &anulacoes);
        t.push_back(r.nsecsElapsed() / 1e6);
        if (!ok) {
            std::fprintf(stderr, "lançamento falhou: %s\n", qPrintable(erro));
            // A median of durations cannot be negative, so main takes a value below 0 as failure.
            return -1;
        }
    }
    return medianaBench(t);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    // Text that is not a number gives 0, which leaves out the history.
    const int documentos = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 500000;
    // Started before any shop is prepared, because preparar stores its destino() in the printer's
    // row; both shops share it.
    ImpressoraFalsa imp;
    if (!imp.iniciar())
        return 1;
    double mediaPequena = 0;
    // The small shop must come first: its median is the divisor of the ratio printed in the second
    // pass.
    for (const int artigos : {2000, 20000}) {
        LojaBench loja(QStringLiteral("loja_%1").arg(artigos));
        if (!loja.ok || !preparar(loja.db, artigos, artigos == 20000 ? documentos : 0, imp)) {
            std::fprintf(stderr, "preparação falhou\n");
            return 1;
        }
        const double l = lancamentos(loja.db, artigos, 60);
        if (l < 0)
            return 1;
        std::printf("lançamento de 10 linhas numa conta de 30 (%d artigos%s): mediana %.2f ms\n", artigos,
                    artigos == 20000 ? qPrintable(QStringLiteral(", %1 documentos").arg(documentos)) : "", l);
        if (artigos == 2000) {
            mediaPequena = l;
            continue;
        }
        std::printf("  razão 20000/2000 artigos: %.2f\n", mediaPequena > 0 ? l / mediaPequena : 0.0);
        // Nothing is written between the 500 calls, so this is the cost of a tick that finds no
        // change. By now 60 of the 200 accounts have taken an order.
        const TemposBench tique = temposBench(500, [&] { (void)loja.db.assinaturaMesasAbertas(); });
        std::printf("tique do relatório de mesas abertas (sem alterações): mediana %.3f ms, p95 %.3f ms\n",
                    tique.mediana, tique.p95);
        // Keeps the size of the last report built, so the printed count is what was really
        // produced.
        int contas = 0;
        const TemposBench corpo = temposBench(50, [&] { contas = int(loja.db.mesasAbertasJson().size()); });
        std::printf("relatório de %d contas construído: mediana %.2f ms, p95 %.2f ms\n", contas, corpo.mediana,
                    corpo.p95);
    }
    return 0;
}
