// Time to build one receipt of a 30-line FR (stored date look-up, VAT summary,
// QR text and image, HTML page, receipt-printer stream) on an empty shop and
// on one with 500,000 documents, and to send the stream to a local network
// printer (a fake one on 127.0.0.1, on its own thread).
#include "../tests/devices/ImpressoraFalsa.h"
#include "ApoioBench.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "fiscal/QrCodigo.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/DadosRecibo.h"
#include "pagamento/PaginaRecibo.h"
#include "pagamento/Parcela.h"
#include "pagamento/TalaoRecibo.h"
#include "fiscal/Adquirente.h"
#include "sala/ContaLida.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstdio>

namespace {

// Measures building and sending one receipt at two database sizes. medirRecibo registers a single
// sale and rebuilds its receipt from that same result, so the cost of the sale stays out of the
// figures. main calls it on a shop without history and then on a second one that historico has
// filled in bulk. Both runs share one fake printer, whose ticket count carries over from the first
// to the second.
const int kHistorico = 500000;

QList<ItemComanda> linhas30()
{
    QList<ItemComanda> r;
    for (int i = 1; i <= 30; ++i) {
        ItemComanda it;
        it.codigo = QStringLiteral("B%1").arg(i);
        it.designacao = QStringLiteral("Prato do dia n.º %1 — à moda da casa").arg(i);
        it.preco_unit = 1.0 + i * 0.35;
        it.quantidade = (i % 4 == 0) ? 2.5 : 1.0;
        it.iva = (i % 3 == 0) ? 13.0 : 23.0;
        it.desconto_pct = (i % 7 == 0) ? 10.0 : 0.0;
        r << it;
    }
    return r;
}

// 500,000 documents of an older series with 5 lines each.
bool historico(DatabaseManager &db)
{
    // Stops at the first step that fails. Both inserts share one transaction, and ANALYZE runs
    // after the commit so that its statistics describe the filled tables. The checkpoint also has
    // to be outside the transaction; it moves the write-ahead log into the database file, so later
    // reads need not go through it. Lines find their document by integer division: i = 7 gives
    // document 1 + 7 / 5 = 2 and linha_f 5 * (1 + 2) = 15. This relies on the documents getting
    // ids from 1 upwards.
    return db.ligacao().transaction()
        && execBench(db, QStringLiteral(
                             "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < %1) "
                             "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, d_sys, num_operador, nome_cf, "
                             "contribuinte, tot_liquido, tot_iva, tot_valor, key_chrs, doc_serie, doc_type, atcud, uid) "
                             "SELECT 2, 1, i, date('now', '-' || (1 + i % 700) || ' days'), '12:00:00', "
                             "date('now'), 1, 'Consumidor Final', '999999990', 8.13, 1.87, 10, 'abcd', 'HIST', 'FR', "
                             "'HISTCODE-' || i, 'h-' || i FROM s")
                             .arg(kHistorico))
        && execBench(db, QStringLiteral(
                             "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM s WHERE i < %1) "
                             "INSERT INTO doc_linhas (doc_id, tipo_doc, posto, numero, linha_f, codigo, designacao, "
                             "quantidade, preco_unit, iva, valor, iva_isencao) "
                             "SELECT 1 + i / 5, 2, 1, 1 + i / 5, 5 * (1 + i % 5), 'A', 'Artigo', 1, 2, 23, 2, "
                             "CASE WHEN i % 50 = 0 THEN 'M07' END FROM s")
                             .arg(kHistorico * 5 - 1))
        && db.ligacao().commit() && execBench(db, QStringLiteral("ANALYZE"))
        && execBench(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void medirRecibo(DatabaseManager &db, const char *titulo, ImpressoraFalsa &imp)
{
    const QList<ItemComanda> itens = linhas30();
    double total = 0;
    for (const ItemComanda &it : itens)
        total += it.totalLiquido();
    // Brings the sum of 30 floating-point values back to whole cents before it becomes the
    // payment: 123.456 turns into 12346 cents, then 123.46.
    total = qRound64(total * 100) / 100.0;
    const ResultadoVenda venda = db.registarVendaReal({}, itens, {Parcela{QStringLiteral("cash"), total, total + 5}}, 1,
                                                      {}, {}, QStringLiteral("FR"));
    if (!venda.ok) {
        std::fprintf(stderr, "venda: %s\n", qPrintable(venda.erro));
        return;
    }
    // Declared outside the lambda to keep the last repetition's results: the size is printed, and
    // talao is the stream sent to the printer further down, so this measurement has to come before
    // the sending.
    qsizetype tamanho = 0;
    QByteArray talao;
    const TemposBench recibo = temposBench(300, [&] {
        DadosRecibo d = prepararDadosRecibo(&db, QStringLiteral("Salão 1"), QStringLiteral("Ana"), itens, venda);
        const QImage qr = qrImagem(d.textoQr, 4, 4);
        // Set before the page and the stream are built, since both take d. A null image clears the
        // flag.
        d.temImagemQr = !qr.isNull();
        tamanho = paginaReciboHtml(d).size();
        talao = talaoReciboEscPos(d);
    });
    // The second part passes no database, which leaves out the stored date look-up; its time
    // covers preparing the remaining data as well as drawing the image.
    const TemposBench partes[] = {
        temposBench(300, [&] { prepararDadosRecibo(&db, "Salão 1", "Ana", itens, venda); }),
        temposBench(300, [&] { qrImagem(prepararDadosRecibo(nullptr, "Salão 1", "Ana", itens, venda).textoQr, 4, 4); }),
    };
    // One ticket at a time, as a printer takes them.
    int recebidos = int(imp.recebidos().size());
    QString erro;
    const TemposBench envio = temposBench(200, [&] {
        // The expected count goes up only after a successful send, so a failed one does not leave
        // later rounds waiting for a ticket that was never sent. If the printer already holds 200
        // tickets, the first send here waits for number 201. The wait is inside the timed call, so
        // arrival is part of the figure.
        if (PrinterManager::enviar(imp.destino(), talao, &erro))
            imp.esperar(++recebidos);
        else
            std::fprintf(stderr, "envio: %s\n", qPrintable(erro));
    });
    std::printf("%s\n", titulo);
    std::printf("  recibo completo (dados, QR, página, talão): mediana %.2f ms, p95 %.2f ms "
                "(página %lld caracteres, talão %lld bytes)\n",
                recibo.mediana, recibo.p95, static_cast<long long>(tamanho), static_cast<long long>(talao.size()));
    std::printf("    dados do recibo (data guardada, resumo IVA, texto QR): mediana %.2f ms\n", partes[0].mediana);
    std::printf("    imagem QR: mediana %.2f ms\n", partes[1].mediana);
    std::printf("  talão para a impressora falsa: mediana %.2f ms, p95 %.2f ms\n", envio.mediana, envio.p95);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    QTemporaryDir dir;
    // Only tested for null here. The handle belongs to main, which frees it at once; dir stays in
    // scope until main ends, and its folder with it.
    EVP_PKEY *chave = chaveBench(dir.path() + QStringLiteral("/chave.pem"));
    if (!chave)
        return 1;
    EVP_PKEY_free(chave);
    ImpressoraFalsa imp;
    if (!imp.iniciar())
        return 1;
    // The same type number and code as in historico's rows and in the sale medirRecibo registers.
    const QList<QPair<int, QString>> tipos{{2, QStringLiteral("FR")}};
    {
        // The inner block destroys this shop before the large one is created, so the two are never
        // open together.
        LojaBench vazia;
        if (!vazia.ok || !lojaBench(vazia.db, tipos))
            return 1;
        medirRecibo(vazia.db, "loja vazia", imp);
    }
    LojaBench loja;
    if (!loja.ok || !lojaBench(loja.db, tipos))
        return 1;
    DatabaseManager &db = loja.db;
    QElapsedTimer t;
    t.start();
    if (!historico(db))
        return 1;
    std::printf("histórico: %d documentos gerados em %.1f s\n", kHistorico, t.elapsed() / 1000.0);
    medirRecibo(db, "500 000 documentos", imp);
    return 0;
}
