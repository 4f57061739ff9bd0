// A 20-line table dispatch over 3 sections to fake network printers (and the
// same dispatch to screen sections, without printer I/O), and the open
// orders of a production monitor section holding 200 orders.
#include "../tests/devices/ImpressoraFalsa.h"

#include "ApoioBench.h"
#include "db/DatabaseManager.h"
#include "db/DbUid.h"
#include "producao/EnvioProducao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <vector>

// Times how long one table's 20 lines take to go out to production, first to three network
// printers and then to sections without a printer, and last how long reading a section's open
// orders takes. main fills the bench shop with printers, sections and articles whose ids match the
// lines built here, and despachar sends the same lines round after round. Each despachar call
// reads the routes from the database, so the section update between the two calls is what moves
// the second one from printers to screens.
static QList<LinhaEnvioProducao> linhas20()
{
    QList<LinhaEnvioProducao> l;
    for (int i = 0; i < 20; ++i) {
        LinhaEnvioProducao linha;
        linha.artigo_id = 1000 + i;
        linha.designacao = QStringLiteral("Prato do dia n.%1").arg(i);
        linha.qtd = double(i % 3 + 1);
        if (i % 4 == 0)
            linha.comentarios = QStringLiteral("sem sal, bem passado");
        l.append(linha);
    }
    return l;
}

// Median ms of n dispatches of the 20 lines to table 7, each from nothing
// sent; esperados: screen tickets each gives; each printer gets one ticket.
static double despachar(DatabaseManager &db, int n, int esperados, const QList<ImpressoraFalsa *> &imps)
{
    // Read once, outside the timed stretch. Sections changed after this point would not show in
    // this run's routes.
    const QMap<int, RotaProducao> rotas = db.mapaProducao();
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        // Comes before the timer starts, so clearing is not measured. Without it, from the second
        // round on the lines would be compared with the same ones already recorded as sent.
        db.comandaEnviadaLimpar(7);
        QElapsedTimer r;
        r.start();
        const ResultadoEnvioProducao e = EnvioProducao::enviarMesa(db, 7, "Mesa 7", 1, "Ana", linhas20(), rotas);
        t.push_back(r.nsecsElapsed() / 1e6);
        // A round counts only if nothing failed to print and the number of new screen tickets is
        // exact: 0 when all sections print, 3 when all are screens.
        if (!e.enviado || !e.falhasImpressao.isEmpty() || e.ecraNovos.size() != esperados) {
            std::fprintf(stderr, "despacho falhou\n");
            return -1;
        }
        // The count runs over the whole call: in the third round (i = 2) each printer must have
        // had 3 tickets, so the printers passed in must start with none. The wait follows the
        // sample and is not part of it; it keeps one round's tickets from running into the next.
        // An empty list skips it.
        for (ImpressoraFalsa *imp : imps) {
            if (!imp->esperar(i + 1)) {
                std::fprintf(stderr, "talão não chegou\n");
                return -1;
            }
        }
    }
    return medianaBench(t);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    LojaBench loja;
    if (!loja.ok)
        return 1;
    DatabaseManager &db = loja.db;
    ImpressoraFalsa a, b, c;
    if (!a.iniciar() || !b.iniciar() || !c.iniciar())
        return 1;
    // Sections go first because they refer to printers by impressora_id. Emptying both tables
    // leaves ids 1 to 3 free for the rows below.
    bool ok = execBench(db, "DELETE FROM seccoes") && execBench(db, "DELETE FROM impressoras");
    const QList<ImpressoraFalsa *> imps{&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        // Once ok is false, the && skips the remaining statements, so a single test after both
        // loops is enough.
        ok = ok
            && execBench(db, QStringLiteral("INSERT INTO impressoras (id, nome, tipo, destino) VALUES (%1, 'I%1', "
                                            "'fisica', '%2')")
                                 .arg(i + 1)
                                 .arg(imps.at(i)->destino()))
            && execBench(db, QStringLiteral("INSERT INTO seccoes (id, nome, impressora_id) VALUES (%1, 'S%1', %1)")
                                 .arg(i + 1));
    }
    // Ids 1000 to 1019 are the artigo_id values of linhas20. With i % 3 + 1, sections 1 and 2 get
    // 7 articles each and section 3 gets 6, so one dispatch reaches all three.
    for (int i = 0; i < 20; ++i)
        ok = ok
            && execBench(db, QStringLiteral("INSERT INTO artigos (id, codigo, designacao, seccao_id) VALUES "
                                            "(%1, 'P%1', 'Prato %1', %2)")
                                 .arg(1000 + i)
                                 .arg(i % 3 + 1));
    if (!ok)
        return 1;

    const int n = 100;
    std::printf("despacho de mesa, 20 linhas, 3 seccoes, %d vezes:\n", n);
    std::printf("  mediana %.3f ms com 3 impressoras de rede falsas (entrega dos 3 taloes)\n",
                despachar(db, n, 0, imps));

    // The same dispatch to screen sections: comparison, storing and tickets without printer I/O.
    if (!execBench(db, "UPDATE seccoes SET impressora_id = NULL"))
        return 1;
    // No printers to wait for, and one screen ticket expected from each of the 3 sections. A
    // negative result means a round failed.
    const double semIo = despachar(db, n, 3, {});
    if (semIo < 0)
        return 1;
    std::printf("  mediana %.3f ms sem E/S de impressora (seccoes de ecra)\n", semIo);

    // 200 open orders of one section, 3 lines each, beside 200 of another.
    QJsonArray lote;
    // Odd i goes to S1 and even i to S2, which gives 200 orders each.
    for (int i = 0; i < 400; ++i) {
        QJsonArray linhas;
        for (int k = 0; k < 3; ++k)
            linhas.append(QJsonObject{{"designacao", QStringLiteral("Prato %1").arg(k)}, {"qtd", 1}, {"comentarios", ""}});
        lote.append(QJsonObject{{"uid", db_novoUid()},
                                {"seccao_nome", i % 2 ? "S1" : "S2"},
                                {"mesa_id", i % 30 + 1},
                                {"mesa_nome", "Mesa"},
                                {"origem", "mesa"},
                                {"operador", "Ana"},
                                {"posto", 1},
                                {"anulacao", false},
                                {"linhas", linhas}});
    }
    QString erro;
    if (!db.producaoGuardarPedidos(lote, erro)) {
        std::fprintf(stderr, "%s\n", qPrintable(erro));
        return 1;
    }
    std::vector<double> ta;
    int pedidos = 0;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer r;
        r.start();
        // Section 1 is S1 from the inserts above. The size is kept so that the printed line shows
        // how many orders were really read.
        pedidos = int(db.producaoAbertos(1).size());
        ta.push_back(r.nsecsElapsed() / 1e6);
    }
    std::printf("producaoAbertos, seccao com %d pedidos abertos (3 linhas cada), 200 leituras: mediana %.3f ms\n",
                pedidos, medianaBench(ta));
    return 0;
}
