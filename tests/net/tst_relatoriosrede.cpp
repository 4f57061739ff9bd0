// A terminal's sales reports: the serving station reads them on worker
// threads and keeps answering everyone meanwhile; what travels is what it
// answered when it read them on its own thread; a report nobody waits for
// any more stops and leaves nothing behind.
#include "RedeTeste.h"

#include "db/DatabaseManager.h"
#include "db/ServidorRemoto.h"
#include "net/LeiturasServidor.h"
#include "net/ChaveRede.h"
#include "net/FalhaRede.h"
#include "net/LinhasRede.h"
#include "net/LocalServer.h"
#include "net/PedidoEmFundo.h"
#include "net/RemoteDatabaseClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// Documents of March 2026 that touch every rule of the report: two rates in
// either slot, a split payment, a line without a code and one with an empty
// code, an operator that does not exist, a cancelled document, and the first
// and last second of a day.
bool vendasDeMarco(BdTeste &b)
{
    const char *docs[] = {
        // d_doc, h_doc, operator, net, VAT, total, rate1, base1, VAT1, rate2, base2, VAT2, cancelled
        "'2026-03-01', '23:59:59', 1, 5.69, 1.31, 7, 23, 5.69, 1.31, NULL, NULL, NULL, 0",
        "'2026-03-02', '00:00:00', 1, 100, 23, 123, 23, 100, 23, NULL, NULL, NULL, 0",
        "'2026-03-02', '23:59:59', 99, 20, 2.9, 22.9, 6, 10, 0.6, 23, 10, 2.3, 0",
        "'2026-03-05', '12:00:00', 1, 40.65, 9.35, 50, 23, 40.65, 9.35, NULL, NULL, NULL, 1",
        "'2026-03-05', '09:00:00', 1, 30, 1.8, 31.8, 6, 30, 1.8, NULL, NULL, NULL, 0",
    };
    int numero = 0;
    for (const char *d : docs) {
        if (!b.exec(QStringLiteral("INSERT INTO docs (d_doc, h_doc, num_operador, tot_liquido, tot_iva, tot_valor, "
                                   "suj_taxa1, suj_valor1, suj_iva1, suj_taxa2, suj_valor2, suj_iva2, anulado, tipo_doc, "
                                   "posto, numero, num_form_pag, doc_serie, doc_type) VALUES (%1, 1, 1, %2, 1, 'S', 'FS')")
                        .arg(QLatin1String(d))
                        .arg(++numero)))
            return false;
    }
    return b.exec("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) VALUES "
                  "(1, 2, 'Dinheiro', 7), (2, 2, 'Dinheiro', 100), (2, 1, 'MB', 23), (3, 1, 'MB', 22.9), "
                  "(4, 2, 'Dinheiro', 50), (5, 2, 'Dinheiro', 31.8)")
        && b.exec("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, quantidade, valor) VALUES "
                  "(1, 1, 'C1', 'Café', 7, 7), (2, 1, 'C1', 'Café', 3, 3), (2, 2, 'B2', 'Bolo', 1.5, 120), "
                  "(3, 1, NULL, 'Avulso', 1, 12.9), (3, 2, '', 'Vário', 2, 10), (4, 1, 'C1', 'Café', 50, 50), "
                  "(5, 1, 'B2', 'Bolo', 0.5, 31.8)");
}

QByteArray linhaDePedidoRelatorio(int id, const QString &op, const QJsonObject &params)
{
    return linhaDePedido(id, op, QJsonDocument(params).toJson(QJsonDocument::Compact));
}

QJsonObject paramsRelatorio(const QString &de, const QString &ate, int posto)
{
    QJsonObject p{{"de", de}, {"ate", ate}};
    if (posto >= 0)
        p.insert("posto", posto);
    return p;
}

QByteArray compacto(const QVariant &v)
{
    return QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact);
}

} // namespace

class TstRelatoriosRede : public QObject {
    Q_OBJECT
private slots:
    void respostaDeSempre_data();
    void respostaDeSempre();
    void outrosAtendidosEntretanto();
    void leituraQueNinguemEspera_data();
    void leituraQueNinguemEspera();
    void esperaNaoDaLugar();
    void relatorioLento_data();
    void relatorioLento();
};

void TstRelatoriosRede::respostaDeSempre_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("ate");
    QTest::addColumn<int>("posto"); // -1: not sent
    QTest::addColumn<bool>("falha");      // the documents cannot be read
    QTest::addColumn<QByteArray>("marca"); // in the answer: the row reads what it is about
    const QString v = "relatorio_vendas", d = "relatorio_vendas_diario";
    QTest::newRow("mês") << v << "2026-03-01" << "2026-03-31" << 1 << false << QByteArray("\"nDocs\":4,");
    QTest::newRow("dois dias, sem posto") << v << "2026-03-02" << "2026-03-05" << -1 << false
                                          << QByteArray("\"nDocs\":3,");
    QTest::newRow("período invertido") << v << "2026-03-31" << "2026-03-01" << 1 << false << QByteArray("\"nDocs\":0,");
    QTest::newRow("posto sem documentos") << v << "2026-03-01" << "2026-03-31" << 0 << false
                                          << QByteArray("\"nDocs\":0,");
    QTest::newRow("leitura falhada") << v << "2026-03-01" << "2026-03-31" << 1 << true << QByteArray("docs");
    QTest::newRow("por dia") << d << "2026-02-28" << "2026-03-07" << 1 << false
                             << QByteArray("\"data\":\"2026-03-05\"");
    QTest::newRow("por dia, invertido") << d << "2026-03-07" << "2026-03-01" << 1 << false << QByteArray("\"dados\":[]");
    QTest::newRow("por dia, leitura falhada") << d << "2026-03-01" << "2026-03-07" << 1 << true << QByteArray("docs");
}

// Byte for byte the answer the serving station gave when it read a report
// on its own thread, through the methods a screen there calls; the
// terminal's job on a connection of its own gives what its blocking call gives.
void TstRelatoriosRede::respostaDeSempre()
{
    QFETCH(QString, op);
    QFETCH(QString, de);
    QFETCH(QString, ate);
    QFETCH(int, posto);
    QFETCH(bool, falha);
    QFETCH(QByteArray, marca);
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return vendasDeMarco(b); }));
    if (falha)
        QVERIFY(par.servidor.correr([](BdTeste &b) { return b.exec("ALTER TABLE docs RENAME TO docs_guardados"); }));
    const bool diario = op == "relatorio_vendas_diario";
    const QByteArray esperada = par.servidor.correr([&](BdTeste &b) {
        const int p = posto < 0 ? 1 : posto;
        if (!diario)
            return linhaDeResposta(9, true, QJsonObject::fromVariantMap(b.db().relatorioVendasQml(de, ate, p)), {});
        bool lido = false;
        const QVariantList dias = b.db().relatorioVendasDiario(de, ate, p, &lido);
        return lido ? linhaDeResposta(9, true, QJsonArray::fromVariantList(dias), {})
                    : linhaDeResposta(9, false, QJsonValue(), b.db().ultimoErro());
    });
    QVERIFY2(esperada.contains(marca), esperada.constData());

    LigacaoCrua c;
    QVERIFY(c.ligar(par.servidor.porta(), par.servidor.chave()));
    c.escrever(linhaDePedidoRelatorio(9, op, paramsRelatorio(de, ate, posto)));
    QByteArray linha;
    QVERIFY(c.lerLinha(linha));
    QCOMPARE(linha + '\n', esperada);

    ServidorRemoto *remoto = par.terminal.db().servidorRemoto();
    QVERIFY(remoto);
    const int p = posto < 0 ? 1 : posto;
    QByteArray emFundo, bloqueante, erro;
    bool lidoEmFundo = false, lidoBloqueante = false;
    std::atomic<bool> nunca{false};
    QThread *fio = nullptr;
    if (!diario) {
        const ServidorRemoto::RelatorioEmFundo job = remoto->relatorioVendasEmFundo(de, ate, p);
        fio = QThread::create([&] {
            QString e;
            emFundo = compacto(job(nunca, e));
            erro = e.toUtf8();
        });
        fio->start();
        QVERIFY(fio->wait(60000));
        bloqueante = compacto(remoto->relatorioVendas(de, ate, p));
    } else {
        const ServidorRemoto::RelatorioDiarioEmFundo job = remoto->relatorioVendasDiarioEmFundo(de, ate, p);
        fio = QThread::create([&] {
            QString e;
            emFundo = compacto(job(nunca, lidoEmFundo, e));
            erro = e.toUtf8();
        });
        fio->start();
        QVERIFY(fio->wait(60000));
        bloqueante = compacto(remoto->relatorioVendasDiario(de, ate, p, &lidoBloqueante));
        QCOMPARE(lidoEmFundo, lidoBloqueante);
        QCOMPARE(lidoEmFundo, !falha);
        // The serving station's reason comes with the failure.
        QCOMPARE(erro.contains("docs"), falha);
    }
    delete fio;
    QCOMPARE(emFundo, bloqueante);
    if (falha)
        QVERIFY(par.servidor.correr([](BdTeste &b) { return b.exec("ALTER TABLE docs_guardados RENAME TO docs"); }));
}

// While a report waits for its read, another terminal and a new connection
// are answered; the requests that follow it on its own connection wait, so
// that connection's answers keep its order.
void TstRelatoriosRede::outrosAtendidosEntretanto()
{
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return vendasDeMarco(b); }));
    const QVariantMap esperado =
        par.servidor.correr([](BdTeste &b) { return b.db().relatorioVendasQml("2026-03-01", "2026-03-31", 1); });
    const auto emCurso = [&] {
        return par.servidor.correr([](BdTeste &b) { return b.db().servidorRede()->leituras().emCurso(); });
    };
    FiosPresos presos(par.servidor);

    LigacaoCrua a;
    QVERIFY(a.ligar(par.servidor.porta(), par.servidor.chave()));
    a.escrever(linhaDePedidoRelatorio(1, "relatorio_vendas", paramsRelatorio("2026-03-01", "2026-03-31", 1))
               + linhaDePedidoRelatorio(2, "ping", {}));
    QTRY_COMPARE_WITH_TIMEOUT(emCurso(), 1, 20000);

    bool ok = false;
    par.terminal.db().clienteRede()->pedido("ping", {}, ok);
    QVERIFY(ok);
    QVERIFY(par.terminal.db().clienteRede()->pedido("mesas", {}, ok).isArray());
    QVERIFY(ok);
    LigacaoCrua nova;
    QVERIFY(nova.ligar(par.servidor.porta(), par.servidor.chave()));
    nova.escrever(linhaDePedidoRelatorio(5, "ping", {}));
    QCOMPARE(nova.lerObjeto().value("id").toInt(), 5);
    // Nothing for a yet: its report waits for a thread, its ping for its report.
    QByteArray linha;
    QVERIFY(!a.lerLinha(linha, 500));
    QCOMPARE(emCurso(), 1);

    presos.soltar();
    const QJsonObject relatorio = a.lerObjeto(60000);
    QCOMPARE(relatorio.value("id").toInt(), 1);
    QVERIFY(relatorio.value("ok").toBool());
    QCOMPARE(compacto(relatorio.value("dados").toObject().toVariantMap()), compacto(esperado));
    const QJsonObject ping = a.lerObjeto();
    QCOMPARE(ping.value("id").toInt(), 2);
    QVERIFY(ping.value("ok").toBool());
    QCOMPARE(emCurso(), 0);
}

void TstRelatoriosRede::leituraQueNinguemEspera_data()
{
    QTest::addColumn<QString>("como");
    QTest::newRow("a ligação fecha") << "fecha";
    QTest::newRow("o terminal cancela") << "cancela";
    QTest::newRow("a loja fecha") << "loja";
}

// A report whose station no longer waits stops, answers nobody and leaves the
// shop as it was: its file held again by the shop connection, which writes.
// One waited for while the shop connection closes closes its connection,
// rather than leave it waiting for an answer that never comes.
void TstRelatoriosRede::leituraQueNinguemEspera()
{
    QFETCH(QString, como);
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return vendasDeMarco(b); }));
    const auto emCurso = [&] {
        return par.servidor.correr([](BdTeste &b) { return b.db().servidorRede()->leituras().emCurso(); });
    };
    FiosPresos presos(par.servidor);
    LigacaoCrua a;
    QThread *fio = nullptr;
    std::atomic<bool> parar{false};
    QVariantMap cancelado{{"ainda", "nada"}};
    QString erro = "ainda nada";
    if (como == "cancela") {
        const ServidorRemoto::RelatorioEmFundo job =
            par.terminal.db().servidorRemoto()->relatorioVendasEmFundo("2026-03-01", "2026-03-31", 1);
        fio = QThread::create([&, job] { cancelado = job(parar, erro); });
        fio->start();
    } else {
        QVERIFY(a.ligar(par.servidor.porta(), par.servidor.chave()));
        a.escrever(linhaDePedidoRelatorio(1, "relatorio_vendas", paramsRelatorio("2026-03-01", "2026-03-31", 1)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(emCurso(), 1, 20000);

    if (como == "fecha") {
        a.socket().abort();
    } else if (como == "cancela") {
        parar = true;
        QVERIFY(fio->wait(20000));
        delete fio;
        QVERIFY(cancelado.isEmpty());
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
    } else {
        // It waits there for the threads, which go on once released.
        par.servidor.correrDepois([](BdTeste &b) { b.db().pararLeiturasServidor(); });
        presos.soltar();
    }
    QTRY_COMPARE_WITH_TIMEOUT(emCurso(), 0, 20000);
    presos.soltar();
    if (como == "loja") {
        QByteArray linha;
        QVERIFY(!a.lerLinha(linha, 20000));
        QCOMPARE(a.socket().state(), QAbstractSocket::UnconnectedState);
    }
    // Served as before, the shop written through its own connection.
    bool ok = false;
    par.terminal.db().clienteRede()->pedido("ping", {}, ok);
    QVERIFY(ok);
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return b.exec("INSERT INTO familias (id, nome) VALUES (901, 'Depois')")
            && b.valor("SELECT nome FROM familias WHERE id = 901").toString() == "Depois";
    }));
}

// At the cap in all, a connection waiting for its report is not the idle one
// that gives way to a newcomer: the longest idle of the others does.
void TstRelatoriosRede::esperaNaoDaLugar()
{
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return vendasDeMarco(b); }));
    par.servidor.correr([](BdTeste &b) {
        LocalServer::Limites l = b.db().servidorRede()->limites();
        l.ligacoesTotal = 3;
        b.db().servidorRede()->definirLimites(l);
    });
    const auto emCurso = [&] {
        return par.servidor.correr([](BdTeste &b) { return b.db().servidorRede()->leituras().emCurso(); });
    };
    FiosPresos presos(par.servidor);
    LigacaoCrua espera;
    QVERIFY(espera.ligar(par.servidor.porta(), par.servidor.chave()));
    espera.escrever(linhaDePedidoRelatorio(1, "relatorio_vendas", paramsRelatorio("2026-03-01", "2026-03-31", 1)));
    QTRY_COMPARE_WITH_TIMEOUT(emCurso(), 1, 20000);
    // The terminal and another station work after the report was asked for.
    bool ok = false;
    par.terminal.db().clienteRede()->pedido("ping", {}, ok);
    QVERIFY(ok);
    LigacaoCrua outra;
    QVERIFY(outra.ligar(par.servidor.porta(), par.servidor.chave()));
    outra.escrever(linhaDePedidoRelatorio(2, "ping", {}));
    QCOMPARE(outra.lerObjeto().value("id").toInt(), 2);

    LigacaoCrua nova;
    QVERIFY(nova.ligar(par.servidor.porta(), par.servidor.chave()));
    nova.escrever(linhaDePedidoRelatorio(3, "ping", {}));
    QCOMPARE(nova.lerObjeto().value("id").toInt(), 3);
    QCOMPARE(emCurso(), 1);

    presos.soltar();
    const QJsonObject relatorio = espera.lerObjeto(60000);
    QCOMPARE(relatorio.value("id").toInt(), 1);
    QVERIFY(relatorio.value("ok").toBool());
}

// A report the serving station takes a while over: it says it is working on
// it, so a wait that allows less silence than the report takes still gets
// it; a wait that reaches its ceiling meanwhile is told as slow, not as a
// serving station that does not answer.
void TstRelatoriosRede::relatorioLento_data()
{
    QTest::addColumn<int>("tetoMs");
    QTest::newRow("chega") << 0;
    QTest::newRow("teto") << 2 * LocalServer::kEmCursoMs;
}

void TstRelatoriosRede::relatorioLento()
{
    QFETCH(int, tetoMs);
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return vendasDeMarco(b); }));
    const auto emCurso = [&] {
        return par.servidor.correr([](BdTeste &b) { return b.db().servidorRede()->leituras().emCurso(); });
    };
    const PedidoEmFundo ligacao(QStringLiteral("127.0.0.1"), par.servidor.porta(),
                                ChaveRede::psk(ChaveRede::normalizar(par.servidor.chave())));
    const int silencioMs = 5 * LocalServer::kEmCursoMs / 2;
    FiosPresos presos(par.servidor);
    std::atomic<bool> cancelar{false};
    std::atomic<bool> acabou{false};
    bool ok = false;
    QString erro;
    QJsonValue dados;
    QThread *fio = QThread::create([&] {
        dados = ligacao.pedir("relatorio_vendas", paramsRelatorio("2026-03-01", "2026-03-31", 1), 5000, cancelar, ok,
                              erro, silencioMs, tetoMs);
        acabou = true;
    });
    fio->start();
    QTRY_COMPARE_WITH_TIMEOUT(emCurso(), 1, 20000);
    if (tetoMs > 0) {
        QTRY_VERIFY_WITH_TIMEOUT(acabou.load(), 60000);
        presos.soltar();
    } else {
        // Held well past the silence allowed: only the lines that say it is in progress keep the wait.
        QTest::qWait(silencioMs + 2 * LocalServer::kEmCursoMs);
        QVERIFY(!acabou.load());
        presos.soltar();
        QTRY_VERIFY_WITH_TIMEOUT(acabou.load(), 60000);
    }
    fio->wait();
    delete fio;
    if (tetoMs > 0) {
        QVERIFY(!ok);
        QCOMPARE(erro, textoFalhaRede(FalhaRede::Lenta, QStringLiteral("127.0.0.1"), par.servidor.porta()));
    } else {
        QVERIFY2(ok, qPrintable(erro));
        QVERIFY(dados.toObject().value("ok").toBool());
    }
}

QTEST_MAIN(TstRelatoriosRede)
#include "tst_relatoriosrede.moc"
