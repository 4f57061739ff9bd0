// Sales reports over a year of a shop with 500,000 documents: the daily report
// of the whole year against the period report of the same year. Then a
// terminal's reports tab over the station network, the way it fetched its
// report before (a blocking call, read by the serving station on the thread
// that runs its till) and now (fetched off the window's thread, read by the
// serving station on a worker): the longest stall of the terminal window's
// thread and of the serving station's thread (goal <= 50 ms each), and the
// total time of both as ratios to the floor, the same report read on the
// serving station with no network (goal: now <= before).
#include "ApoioBench.h"
#include "db/DatabaseManager.h"
#include "net/LeiturasServidor.h"
#include "net/LocalServer.h"
#include "ui/gestao/GestaoWidget.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QSqlQuery>
#include <QTime>

#include <cstdio>
#include <vector>

// n documents over the 365 days up to hoje, two stations, three rates, split
// payments, 2 lines from 500 articles, 4 operators, every 50th cancelled.
static bool gerar(DatabaseManager &db, int n, const QDate &hoje)
{
    QSqlDatabase c = db.ligacao();
    c.transaction();
    QSqlQuery qd(c), qp(c), ql(c);
    qd.prepare("INSERT INTO docs (id, tipo_doc, posto, numero, d_doc, h_doc, num_operador, num_form_pag, "
               "tot_liquido, tot_iva, tot_valor, suj_taxa1, suj_valor1, suj_iva1, anulado, doc_serie, doc_type) "
               "VALUES (?, 1, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, 'S', 'FS')");
    qp.prepare("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) VALUES (?, ?, ?, ?)");
    ql.prepare("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, valor) VALUES (?, ?, ?, ?, 1, ?)");
    const double taxas[] = {6, 13, 23};
    for (int i = 0; i < n; ++i) {
        const QString d = hoje.addDays(-(364 - int(qint64(i) * 365 / n))).toString("yyyy-MM-dd");
        const QString h = QTime(8, 0).addSecs((i * 97) % (14 * 3600)).toString("HH:mm:ss");
        const double tot = 5 + i % 40;
        const double taxa = taxas[i % 3];
        const double liq = tot / (1 + taxa / 100);
        for (const QVariant &v : QVariantList{i + 1, 1 + i % 2, i + 1, d, h, 1 + i % 4, liq, tot - liq, tot, taxa,
                                              liq, tot - liq, i % 50 == 0 ? 1 : 0})
            qd.addBindValue(v);
        if (!qd.exec())
            return false;
        const bool dividido = i % 4 == 0;
        for (const QVariant &v : QVariantList{i + 1, i % 3 == 0 ? 2 : 1, i % 3 == 0 ? "Dinheiro" : "MB",
                                              dividido ? tot - 2 : tot})
            qp.addBindValue(v);
        qp.exec();
        if (dividido) {
            for (const QVariant &v : QVariantList{i + 1, 2, "Dinheiro", 2.0})
                qp.addBindValue(v);
            qp.exec();
        }
        for (int l = 0; l < 2; ++l) {
            for (const QVariant &v : QVariantList{i + 1, l + 1, QStringLiteral("A%1").arg((i + l) % 500),
                                                  QStringLiteral("Artigo %1").arg((i + l) % 500), tot / 2})
                ql.addBindValue(v);
            ql.exec();
        }
    }
    return c.commit();
}

// One fetch of a report by a terminal: how long the window's thread and the
// serving station's thread were held at most (wall time between two passes
// of their event loops, and the CPU time they used within one), and how long
// it took.
struct Paragem {
    double janelaMs = 0, janelaCpuMs = 0, servidorMs = 0, servidorCpuMs = 0, totalMs = 0;
};

static Paragem medirPedido(ServidorBench &servidor, const std::function<void()> &pedir)
{
    VigiaBench *vigiaServidor = nullptr;
    servidor.correr([&](DatabaseManager &) {
        vigiaServidor = new VigiaBench;
        return true;
    });
    Paragem p;
    {
        VigiaBench vigiaJanela;
        QElapsedTimer t;
        t.start();
        pedir();
        p.totalMs = t.nsecsElapsed() / 1e6;
        p.janelaMs = vigiaJanela.maiorMs();
        p.janelaCpuMs = vigiaJanela.maiorCpuMs();
    }
    servidor.correr([&](DatabaseManager &) {
        p.servidorMs = vigiaServidor->maiorMs();
        p.servidorCpuMs = vigiaServidor->maiorCpuMs();
        delete vigiaServidor;
        return true;
    });
    return p;
}

// Medians of the fetches.
static Paragem medianas(std::vector<Paragem> v)
{
    Paragem m;
    const auto mediana = [&v](double Paragem::*campo) {
        std::vector<double> x;
        for (const Paragem &p : v)
            x.push_back(p.*campo);
        return medianaBench(std::move(x));
    };
    for (double Paragem::*campo : {&Paragem::janelaMs, &Paragem::janelaCpuMs, &Paragem::servidorMs,
                                   &Paragem::servidorCpuMs, &Paragem::totalMs})
        m.*campo = mediana(campo);
    return m;
}

static void imprimir(const char *nome, const Paragem &p, double chao)
{
    std::printf("  %s: janela %.1f ms (cpu %.1f) | posto Servidor %.1f ms (cpu %.1f) | total %.1f ms (%.2fx)\n", nome,
                p.janelaMs, p.janelaCpuMs, p.servidorMs, p.servidorCpuMs, p.totalMs, p.totalMs / chao);
}

constexpr int kRondas = 5;

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenciarBench();
    const int nDocs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 500000;
    const QDate hoje = QDate::currentDate();
    QElapsedTimer t;
    t.start();
    // Opened again once made, as the program opens a shop it finds: a
    // connection that made its file in WAL mode keeps its lock and shares
    // it with no read of its own.
    ServidorBench servidor([&](DatabaseManager &db) {
        return gerar(db, nDocs, hoje) && execBench(db, "ANALYZE") && db.ligarSqlite(db.caminhoBd());
    });
    if (!servidor.porta)
        return 1;
    std::fprintf(stderr, "gerados %d em %lld ms\n", nDocs, t.elapsed());

    const QString de = hoje.addDays(-364).toString("yyyy-MM-dd");
    const QString ate = hoje.toString("yyyy-MM-dd");
    int dias = 0;
    double tPeriodo = 0, tDiario = 0, tDia = 0, tDiaADia = 0;
    servidor.correr([&](DatabaseManager &db) {
        tPeriodo = mediaMsBench(3, [&] { db.relatorioVendasQml(de, ate, 1); });
        tDiario = mediaMsBench(3, [&] { dias = db.relatorioVendasDiarioQml(de, ate, 1).size(); });
        tDia = mediaMsBench(20, [&] { db.relatorioVendasQml(ate, ate, 1); });
        // The same list made the plain way: the period report of every day.
        tDiaADia = mediaMsBench(1, [&] {
            for (QDate d = hoje.addDays(-364); d <= hoje; d = d.addDays(1))
                db.relatorioVendasQml(d.toString("yyyy-MM-dd"), d.toString("yyyy-MM-dd"), 1);
        });
        return true;
    });
    std::printf("%d docs | relatorio do ano %.1f ms | diario do ano (%d dias) %.1f ms (%.2fx) | "
                "relatorio de um dia %.2f ms | dia a dia %.1f ms\n",
                nDocs, tPeriodo, dias, tDiario, tDiario / tPeriodo, tDia, tDiaADia);

    LojaBench loja(QStringLiteral("terminal"));
    QString erro;
    if (!loja.ok || !loja.db.ligarComoTerminal(QStringLiteral("127.0.0.1"), servidor.porta, erro, 3000, servidor.chave)) {
        std::fprintf(stderr, "terminal: %s\n", qPrintable(erro));
        return 1;
    }
    DatabaseManager &terminal = loja.db;
    GestaoWidget gestao(&terminal);
    auto *campoDe = gestao.findChild<QDateEdit *>(QStringLiteral("dataRelDe"));
    auto *campoAte = gestao.findChild<QDateEdit *>(QStringLiteral("dataRelAte"));
    auto *resumo = gestao.findChild<QLabel *>(QStringLiteral("lblRelResumo"));
    const auto fios = [&](int n) {
        servidor.correr([n](DatabaseManager &db) {
            db.servidorRede()->leituras().definirFios(n);
            return true;
        });
    };
    std::printf("terminal, medianas de %d (antes e agora alternados): maior paragem da janela e do posto Servidor "
                "(objetivo <= 50 ms), total (x chao: o mesmo relatorio lido no posto Servidor, sem rede)\n",
                kRondas);
    for (int periodoDias : {30, 365}) {
        const QDate inicio = hoje.addDays(1 - periodoDias);
        const QString deP = inicio.toString("yyyy-MM-dd");
        double chao = 0;
        servidor.correr([&](DatabaseManager &db) {
            chao = mediaMsBench(3, [&] { db.relatorioVendasQml(deP, ate, 1); });
            return true;
        });
        for (QDateEdit *e : {campoDe, campoAte})
            e->blockSignals(true);
        campoDe->setDate(inicio);
        campoAte->setDate(hoje);
        for (QDateEdit *e : {campoDe, campoAte})
            e->blockSignals(false);
        int nAntes = 0;
        std::vector<Paragem> antes, agora;
        for (int r = 0; r < kRondas; ++r) {
            // Before: the tab's blocking call, read on the serving station's own
            // thread, then the tab filled (with the figures it holds, as many).
            fios(0);
            antes.push_back(medirPedido(servidor, [&] {
                nAntes = terminal.relatorioVendasQml(deP, ate, 1).value(QStringLiteral("nDocs")).toInt();
                gestao.preencherRelatorio();
            }));
            // Now: the tab itself, its report read on a worker of the serving station.
            fios(LeiturasServidor::kFios);
            agora.push_back(medirPedido(servidor, [&] { gestao.mostrarRelatorios(); }));
        }
        std::printf("%3d dias, %d docs (chao %.1f ms; o separador mostra \"%s\")\n", periodoDias, nAntes, chao,
                    qPrintable(resumo->text()));
        imprimir("antes", medianas(antes), chao);
        imprimir("agora", medianas(agora), chao);
    }
    return 0;
}
