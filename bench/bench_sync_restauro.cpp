// The longest GUI-thread stall of a synchronisation run and of a history
// restore, with the restore's time and peak memory at two sizes; and of a
// request to a back office that falls silent, aborted at its time limit, and
// of one that answers without end, aborted at the reply's bound: the
// catalogue download, the upload of pending rows and the open-tables report
// (the first two over HTTPS as well), each beside the same run's floor (as
// long a wait with nothing asked).
//
// Run: a local HTTP back office on its own thread answers ping, the numbering check, the
// catalogue download (400 families, 20,000 articles, 20,000 barcodes, 5,000
// customers) and the station settings; the first run applies the whole
// catalogue, the second the same package again, the third the same with 20
// prices changed (what a periodic run meets).
// Restore: the reply file the download would have written, with N documents
// of 3 lines, 0.3 N consultations and N cash movements, indexed and applied
// as restaurarHistorico does. A 1 ms timer on the GUI thread measures the
// longest gap between its ticks (the stall); the floor is the same rows
// inserted by bare prepared statements in one transaction.
#include "ApoioBench.h"
#include "comanda/ItemComandaJson.h"
#include "db/DatabaseManager.h"
#include "sync/PacoteRestauro.h"
#include "sync/WebSyncClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSqlQuery>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Resident memory now, in MB.
long residenteMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return long(f.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE) / (1024 * 1024));
}

// Memory the allocator has handed out now (all threads' large blocks
// included), in MB: what the program holds, whether or not its pages are
// resident yet.
long reservadoMb()
{
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / (1024 * 1024));
}

long picoKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A self-signed certificate for 127.0.0.1 and its key (PEM), made by the
// openssl program; empty when it could not run.
QPair<QByteArray, QByteArray> certificadoBench(const QTemporaryDir &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "chave.pem", "-out", "cert.pem", "-subj",
             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "2"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QFile c(dir.filePath(QStringLiteral("cert.pem"))), k(dir.filePath(QStringLiteral("chave.pem")));
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly))
        return {};
    return {c.readAll(), k.readAll()};
}

// A back office on 127.0.0.1 on its own thread, as a real one is elsewhere:
// its work is not the client's GUI thread's. One fixed body per path,
// {"ok":true} otherwise; or silence, or a body without end written as the
// client reads it. Over HTTPS (tls) with a certificate of its own, which the
// process then trusts.
class CentralBench {
public:
    enum Modo { Normal, Silencio, SemFim };
    void definirModo(Modo m) { m_modo.store(m); }
    explicit CentralBench(bool tls = false)
    {
        if (tls) {
            const auto [cert, chave] = certificadoBench(m_dir);
            m_tls.setLocalCertificate(QSslCertificate(cert, QSsl::Pem));
            m_tls.setPrivateKey(QSslKey(chave, QSsl::Rsa, QSsl::Pem));
            m_comTls = !cert.isEmpty();
            QSslConfiguration c = QSslConfiguration::defaultConfiguration();
            c.addCaCertificate(QSslCertificate(cert, QSsl::Pem));
            QSslConfiguration::setDefaultConfiguration(c);
        }
        m_fio.start();
        m_ancora.moveToThread(&m_fio);
        QMetaObject::invokeMethod(&m_ancora, [this] { arrancar(); }, Qt::BlockingQueuedConnection);
    }
    ~CentralBench()
    {
        QMetaObject::invokeMethod(&m_ancora, [this] { delete m_servidor; }, Qt::BlockingQueuedConnection);
        m_fio.quit();
        m_fio.wait();
    }
    void definir(const QByteArray &caminho, const QByteArray &corpo)
    {
        QMutexLocker l(&m_mutex);
        m_corpos.insert(caminho, corpo);
    }
    QString url() const { return QStringLiteral("%1://127.0.0.1:%2").arg(m_comTls ? "https" : "http").arg(m_porta); }
    bool comTls() const { return m_comTls; }

private:
    void arrancar()
    {
        if (m_comTls) {
            auto *s = new QSslServer;
            s->setSslConfiguration(m_tls);
            m_servidor = s;
        } else {
            m_servidor = new QTcpServer;
        }
        m_servidor->listen(QHostAddress::LocalHost, 0);
        m_porta = m_servidor->serverPort();
        // After the handshake, over TLS.
        QObject::connect(m_servidor, &QTcpServer::pendingConnectionAvailable, m_servidor, [this] {
            while (QTcpSocket *s = m_servidor->nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray pedido = s->peek(s->bytesAvailable());
                    if (!pedido.contains("\r\n\r\n"))
                        return;
                    s->readAll();
                    QByteArray caminho = pedido.split(' ').value(1);
                    caminho = caminho.left(caminho.indexOf('?') < 0 ? caminho.size() : caminho.indexOf('?'));
                    if (m_modo.load() == Silencio)
                        return;
                    if (m_modo.load() == SemFim) {
                        semFim(s);
                        return;
                    }
                    QByteArray corpo;
                    {
                        QMutexLocker l(&m_mutex);
                        corpo = m_corpos.value(caminho, "{\"ok\":true}");
                    }
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(corpo.size()) + "\r\n\r\n");
                    s->write(corpo);
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    // Written as the client reads: the fake never holds more than a few
    // blocks (over TLS, counted before and after encryption).
    static void semFim(QTcpSocket *s)
    {
        static const QByteArray bloco(64 * 1024, 'x');
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        auto *ssl = qobject_cast<QSslSocket *>(s);
        const auto encher = [s, ssl] {
            while (s->state() == QAbstractSocket::ConnectedState
                   && s->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0) < 4 * bloco.size())
                s->write(bloco);
        };
        if (ssl)
            QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, s, encher);
        else
            QObject::connect(s, &QTcpSocket::bytesWritten, s, encher);
        encher();
    }

    QTemporaryDir m_dir;
    QSslConfiguration m_tls;
    bool m_comTls = false;
    QThread m_fio;
    QObject m_ancora;
    std::atomic<int> m_modo{Normal};
    QTcpServer *m_servidor = nullptr;
    quint16 m_porta = 0;
    QMutex m_mutex;
    QHash<QByteArray, QByteArray> m_corpos;
};

void correrSincronizacao()
{
    LojaBench loja(QStringLiteral("corrida"));
    if (!loja.ok)
        return;
    if (!loja.reabrir())
        return;
    CentralBench central;
    central.definir("/api/sync/pull.php", QJsonDocument(pacoteCatalogoBench()).toJson(QJsonDocument::Compact));
    central.definir("/api/sync/ping.php", "{\"ok\":true,\"loja\":\"Bench\",\"docs_no_servidor\":0}");
    WebSyncClient cliente(&loja.db);
    cliente.configurar(central.url(), QStringLiteral("k"), 7);
    // A periodic run's usual package: the same catalogue with a few prices changed.
    const QJsonObject poucas = pacoteComPrecosMudados(pacoteCatalogoBench(), 20);
    const QByteArray corpoPoucas = QJsonDocument(poucas).toJson(QJsonDocument::Compact);
    for (const char *nome : {"primeira corrida (catálogo inteiro)", "corrida periódica (mesmo pacote)",
                             "corrida periódica (20 artigos mudados)"}) {
        if (QByteArray(nome).contains("20 artigos"))
            central.definir("/api/sync/pull.php", corpoPoucas);
        QElapsedTimer t;
        t.start();
        VigiaBench vigia;
        QEventLoop ciclo;
        bool ok = false;
        QString erro;
        cliente.sincronizar([&](bool o, const QString &e) {
            ok = o;
            erro = e;
            ciclo.quit();
        });
        ciclo.exec();
        std::printf("%-40s %6.0f ms  maior paragem da GUI %6.1f ms, dos quais CPU da GUI %6.1f ms  %s\n", nome,
                    t.nsecsElapsed() / 1e6, vigia.maiorMs(), vigia.maiorCpuMs(), ok ? "ok" : qPrintable(erro));
    }
}

// The reply file of a restore, written element by element.
bool escreverPacote(const QString &caminho, int docs)
{
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("{\"ok\":true,\"docs\":[");
    for (int i = 1; i <= docs; ++i) {
        QByteArray linhas;
        for (int l = 1; l <= 3; ++l)
            linhas += (l > 1 ? "," : "") + QStringLiteral(R"({"tipo_doc":1,"posto":1,"numero":%1,"linha_f":%2,"codigo":"A%2","designacao":"Artigo %2","quantidade":1,"preco_unit":2.5,"iva":23,"valor":2.5,"opr":0})").arg(i).arg(l).toUtf8();
        f.write((i > 1 ? "," : "") + QStringLiteral(
            R"({"id":%1,"uid":"doc-%1","tipo_doc":1,"posto":1,"numero":%1,"emitido":1,"d_doc":"2025-01-01","h_doc":"12:00:00","num_cf":0,"tot_liquido":6.1,"tot_iva":1.4,"tot_valor":7.5,"doc_serie":"A","doc_type":"FS","anulado":0,"n_reimp":0,"key_bin":"AQID","key_chrs":"abcd","linhas":[)").arg(i).toUtf8() + linhas + "]}");
    }
    f.write("],\"consultas\":[");
    const int consultas = docs * 3 / 10;
    for (int i = 1; i <= consultas; ++i)
        f.write((i > 1 ? "," : "") + QStringLiteral(
            R"({"uid":"cm-%1","tipo_doc":10,"doc_type":"CM","doc_serie":"A","numero":%1,"posto":1,"d_doc":"2025-01-01","h_doc":"11:00:00","tot_valor":7.5,"anulado":0,"consolidada":1,"doc_id_final":%1,"linhas":[{"linha_f":1,"codigo":"A1","quantidade":1,"preco_unit":7.5,"iva":23,"valor":7.5}]})").arg(i).toUtf8());
    f.write("],\"caixa_sessoes\":[{\"uid\":\"s-1\",\"sessao_local_id\":1,\"posto\":1,\"estado\":\"fechada\",\"saldo_inicial\":50}],\"caixa_movimentos\":[");
    for (int i = 1; i <= docs; ++i)
        f.write((i > 1 ? "," : "") + QStringLiteral(
            R"({"uid":"mov-%1","sessao_id":1,"lid":%1,"posto":1,"d":"2025-01-01","h":"12:00:00","tipo":"E","descricao":"Venda","valor":7.5})").arg(i).toUtf8());
    f.write("]}");
    return f.flush();
}

// The floor: the same rows by bare prepared statements, no look-ups.
double chaoRestauro(int docs)
{
    LojaBench loja(QStringLiteral("chao%1").arg(docs));
    QSqlDatabase c = loja.db.ligacao();
    QElapsedTimer t;
    t.start();
    c.transaction();
    QSqlQuery d(c), l(c), m(c), k(c), kl(c);
    k.prepare(QStringLiteral("INSERT INTO consultas (uid, tipo_doc, doc_type, doc_serie, numero, posto, tot_valor, anulado, "
                             "consolidada, doc_id_final) VALUES (?,10,'CM','A',?,1,7.5,0,1,?)"));
    kl.prepare(QStringLiteral("INSERT INTO consulta_linhas (consulta_id, linha_f, codigo, quantidade, preco_unit, iva, valor) "
                              "VALUES (?,1,'A1',1,7.5,23,7.5)"));
    d.prepare(QStringLiteral("INSERT INTO docs (uid, tipo_doc, posto, numero, emitido, d_doc, h_doc, num_cf, tot_liquido, "
                             "tot_iva, tot_valor, doc_serie, doc_type, anulado, n_reimp) VALUES (?,1,1,?,1,'2025-01-01',"
                             "'12:00:00',0,6.1,1.4,7.5,'A','FS',0,0)"));
    l.prepare(QStringLiteral("INSERT INTO doc_linhas (doc_id, numero, linha_f, codigo, quantidade, preco_unit, iva, valor, opr) "
                             "VALUES (?,?,?,'A',1,2.5,23,2.5,0)"));
    m.prepare(QStringLiteral("INSERT INTO caixa (uid, lid, posto, d, valor, sessao_id) VALUES (?,?,1,'2025-01-01',7.5,1)"));
    for (int i = 1; i <= docs; ++i) {
        d.addBindValue(QStringLiteral("doc-%1").arg(i));
        d.addBindValue(i);
        d.exec();
        const qint64 id = d.lastInsertId().toLongLong();
        for (int k = 1; k <= 3; ++k) {
            l.addBindValue(id);
            l.addBindValue(i);
            l.addBindValue(k);
            l.exec();
        }
        m.addBindValue(QStringLiteral("mov-%1").arg(i));
        m.addBindValue(i);
        m.exec();
    }
    for (int i = 1; i <= docs * 3 / 10; ++i) {
        k.addBindValue(QStringLiteral("cm-%1").arg(i));
        k.addBindValue(i);
        k.addBindValue(i);
        k.exec();
        kl.addBindValue(k.lastInsertId());
        kl.exec();
    }
    c.commit();
    return t.nsecsElapsed() / 1e6;
}

void correrRestauro(int docs)
{
    LojaBench loja(QStringLiteral("restauro%1").arg(docs));
    if (!loja.ok)
        return;
    const QString caminho = loja.dir.filePath(QStringLiteral("restauro.json"));
    if (!escreverPacote(caminho, docs))
        return;
    const double mb = QFile(caminho).size() / 1048576.0;
    const double tChao = chaoRestauro(docs);
    const long antes = picoKb();
    QElapsedTimer t;
    t.start();
    FonteRestauroFicheiro fonte(caminho);
    const bool indexado = fonte.indexar(); // on a worker in the client
    const double tIndice = t.nsecsElapsed() / 1e6;
    VigiaBench vigia;
    t.restart();
    QString erro;
    const bool ok = indexado && loja.db.syncAplicarRestauro(fonte, erro);
    const double tAplicar = t.nsecsElapsed() / 1e6;
    std::printf("restauro %6d docs (%5.1f MB): índice %6.0f ms (trabalhador), aplicar %7.0f ms, chão %6.0f ms, razão "
                "%.1f; maior paragem da GUI %5.1f ms (CPU %5.1f ms); pico de memória +%ld kB  %s\n",
                docs, mb, tIndice, tAplicar, tChao, tAplicar / tChao, vigia.maiorMs(), vigia.maiorCpuMs(), picoKb() - antes,
                ok ? "ok" : qPrintable(erro));
}

} // namespace

// Resident memory and the GUI thread while trabalho runs until it calls its
// argument: the peak above the start in MB, the longest stall.
struct Custo {
    long memoriaMb = 0;
    long acimaRepousoMb = 0;  // the peak above the idle process (repousoMb)
    long reservadoMb = 0;     // the peak of what the allocator handed out, above the idle process
    double paragemMs = 0;
    double paragemCpuMs = 0;
    double ms = 0;
};

// The process's resident memory before its first request: what a peak is
// measured against, whatever earlier requests left resident.
long repousoMb = 0;
long repousoReservadoMb = 0;
// Whether medir also samples what the allocator handed out. mallinfo2 walks
// and locks every arena: sampled every 5 ms beside a worker that allocates
// hard (the restore), it slows that worker down, so only the aborts use it.
bool amostrarReservado = false;

Custo medir(const std::function<void(std::function<void()>)> &trabalho)
{
    const long antes = residenteMb();
    long pico = antes;
    long picoReservado = amostrarReservado ? reservadoMb() : repousoReservadoMb;
    QTimer amostra;
    QObject::connect(&amostra, &QTimer::timeout, [&] {
        pico = std::max(pico, residenteMb());
        if (amostrarReservado)
            picoReservado = std::max(picoReservado, reservadoMb());
    });
    amostra.start(5);
    QElapsedTimer t;
    t.start();
    VigiaBench vigia;
    QEventLoop ciclo;
    trabalho([&ciclo] { ciclo.quit(); });
    ciclo.exec();
    pico = std::max(pico, residenteMb());
    return {pico - antes, pico - repousoMb, picoReservado - repousoReservadoMb, vigia.maiorMs(), vigia.maiorCpuMs(), t.nsecsElapsed() / 1e6};
}

void imprimir(const char *nome, const Custo &c, const Custo &chao, const char *fim)
{
    const QByteArray reservado =
        amostrarReservado ? QStringLiteral(" (reservado +%1 MB)").arg(c.reservadoMb).toUtf8() : QByteArray();
    std::printf("%-44s %6.0f ms  maior paragem da GUI %6.1f ms (CPU %5.1f; chão %5.1f) objetivo <= 20; "
                "memória +%ld MB (chão +%ld), pico acima do repouso +%ld MB%s  %s\n",
                nome, c.ms, c.paragemMs, c.paragemCpuMs, chao.paragemMs, c.memoriaMb, chao.memoriaMb, c.acimaRepousoMb,
                reservado.constData(), fim);
}

// A request whose back office falls silent, aborted at its time limit, and
// one that answers without end, aborted at the reply's bound (64 MiB for the
// download and the upload, 1 MiB for the open-tables report): what the GUI
// thread pays, and the memory the endless body takes (objective: the bound
// and 8 MB at most), over HTTP and over HTTPS.
void correrAbortos()
{
    LojaBench loja(QStringLiteral("abortos"));
    if (!loja.ok)
        return;
    // Rows awaiting upload, so that the upload has something to send.
    for (int i = 1; i <= 50; ++i)
        execBench(loja.db, QStringLiteral("INSERT INTO comentarios (id, descricao, uid, sync_pendente) "
                                          "VALUES (%1, 'c%1', 'C%1', 1)").arg(i));
    CentralBench central;
    WebSyncClient cliente(&loja.db);
    cliente.configurar(central.url(), QStringLiteral("k"), 7);
    cliente.pausarCorridas(); // its own timer sends no report here
    LimitesWeb limites;
    limites.pedidoMs = 500;
    cliente.definirLimites(limites);
    repousoMb = residenteMb();
    repousoReservadoMb = reservadoMb();
    amostrarReservado = true;

    // The floor: as long a wait with nothing asked.
    const auto nada = [](int ms) {
        return [ms](std::function<void()> fim) { QTimer::singleShot(ms, std::move(fim)); };
    };
    QString erro;
    central.definirModo(CentralBench::Silencio);
    const Custo chao = medir(nada(500));
    const Custo c = medir([&](std::function<void()> fim) {
        cliente.receberAlteracoes([&erro, fim](bool, const QString &e) {
            erro = e;
            fim();
        });
    });
    imprimir("catálogo, central calada, abortado aos 500 ms", c, chao, erro.isEmpty() ? "FALHOU: sem erro" : "ok");

    central.definirModo(CentralBench::SemFim);
    const auto catalogo = [&](std::function<void()> fim) {
        cliente.receberAlteracoes([&erro, fim](bool, const QString &e) {
            erro = e;
            fim();
        });
    };
    const auto envio = [&](std::function<void()> fim) {
        cliente.enviarPendentes([&erro, fim](const ResultadoEnvio &r) {
            erro = r.erro;
            fim();
        });
    };
    const auto mesas = [&](std::function<void()> fim) {
        erro.clear();
        cliente.retomarCorridas();
        cliente.verificarMesasAbertas();
        cliente.pausarCorridas();
        auto *espera = new QTimer;
        QObject::connect(espera, &QTimer::timeout, [&cliente, &erro, espera, fim] {
            if (cliente.envioMesasEmCurso())
                return;
            espera->deleteLater();
            erro = QStringLiteral("ok");
            fim();
        });
        espera->start(1);
    };
    using Casos = QList<QPair<const char *, std::function<void(std::function<void()>)>>>;
    const auto correr = [&](const Casos &casos) {
        for (const auto &caso : casos) {
            erro.clear();
            const Custo custo = medir(caso.second);
            imprimir(caso.first, custo, medir(nada(int(custo.ms))), erro.isEmpty() ? "FALHOU: sem erro" : "ok");
        }
    };
    const Casos casos = {
        {"catálogo (GET), corpo sem fim, 64 MiB", catalogo},
        {"envio de pendentes (POST), corpo sem fim, 64 MiB", envio},
        {"mesas abertas (POST), corpo sem fim, 1 MiB", mesas},
    };
    correr(casos);

    // The same bound over HTTPS, as a real back office is reached.
    CentralBench centralTls(true);
    if (!centralTls.comTls()) {
        std::printf("HTTPS: sem certificado (o programa openssl não correu)\n");
        return;
    }
    centralTls.definirModo(CentralBench::SemFim);
    cliente.configurar(centralTls.url(), QStringLiteral("k"), 7);
    // Each twice: a running program has met such replies before.
    const Casos casosTls = {
        {"catálogo (GET, HTTPS), corpo sem fim, 64 MiB", catalogo},
        {"catálogo (GET, HTTPS), de novo", catalogo},
        {"envio de pendentes (POST, HTTPS), corpo sem fim, 64 MiB", envio},
        {"envio de pendentes (POST, HTTPS), de novo", envio},
    };
    correr(casosTls);
}

// The restore as the client runs it (download, index on a worker, apply),
// on a shop opened again as after its first start: the whole restore and
// the longest the GUI thread was held.
void correrRestauroCliente(int docs)
{
    LojaBench loja(QStringLiteral("cliente%1").arg(docs));
    if (!loja.ok)
        return;
    const QString caminho = loja.dir.filePath(QStringLiteral("restauro.json"));
    if (!escreverPacote(caminho, docs))
        return;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return;
    CentralBench central;
    central.definir("/api/sync/restaurar.php", f.readAll());
    if (!loja.reabrir())
        return;
    WebSyncClient cliente(&loja.db);
    cliente.configurar(central.url(), QStringLiteral("k"), 7);
    cliente.pausarCorridas();
    LimitesWeb limites;
    limites.restauroMs = 600000;
    cliente.definirLimites(limites);
    ResultadoRestauro r;
    const Custo c = medir([&](std::function<void()> fim) {
        cliente.restaurarHistorico([&r, fim](const ResultadoRestauro &x) {
            r = x;
            fim();
        });
    });
    std::printf("restauro pelo cliente %6d docs: %7.0f ms  maior paragem da GUI %6.1f ms (CPU %5.1f) objetivo <= 50  %s\n",
                docs, c.ms, c.paragemMs, c.paragemCpuMs, r.ok ? "ok" : qPrintable(r.erro));
}

// The open-tables report of a serving station with 2,000 open accounts of
// 12 lines, answered at once: what the GUI thread pays for one report.
void correrMesasAbertas()
{
    LojaBench loja(QStringLiteral("mesas"));
    if (!loja.ok)
        return;
    const QString itens = itensContaParaTexto(linhasContaBench(12)).replace(QLatin1Char('\''), QStringLiteral("''"));
    if (!execBench(loja.db, QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 2000) "
            "INSERT INTO contas_abertas (mesa_id, label, operador_id, itens, total, atualizado_em, aberta_em) "
            "SELECT CASE WHEN i % 20 = 0 THEN -1 ELSE (i % 6) + 1 END, 'C' || i, 1, '%1', 42.5, "
            "datetime('now','localtime','-' || i || ' seconds'), datetime('now','localtime','-1 hour') FROM n")
                                      .arg(itens)))
        return;
    if (!loja.reabrir())
        return;
    CentralBench central;
    central.definir("/api/sync/mesas_abertas.php", "{\"ok\":true}");
    WebSyncClient cliente(&loja.db);
    cliente.configurar(central.url(), QStringLiteral("k"), 7);
    cliente.pausarCorridas(); // its own timer sends no report here
    const auto nada = [](int ms) {
        return [ms](std::function<void()> fim) { QTimer::singleShot(ms, std::move(fim)); };
    };
    int enviados = 0;
    const auto mesas = [&](std::function<void()> fim) {
        // A change since the last report: every call sends.
        execBench(loja.db, QStringLiteral("UPDATE contas_abertas SET total = total + 1 WHERE id = 1"));
        cliente.retomarCorridas();
        cliente.verificarMesasAbertas();
        cliente.pausarCorridas();
        auto *espera = new QTimer;
        QObject::connect(espera, &QTimer::timeout, [&cliente, &enviados, espera, fim] {
            if (cliente.envioMesasEmCurso())
                return;
            espera->deleteLater();
            ++enviados;
            fim();
        });
        espera->start(1);
    };
    medir(mesas); // warm-up
    std::vector<Custo> v;
    for (int i = 0; i < 5; ++i)
        v.push_back(medir(mesas));
    std::sort(v.begin(), v.end(), [](const Custo &a, const Custo &b) { return a.paragemMs < b.paragemMs; });
    const Custo c = v[v.size() / 2];
    imprimir("mesas abertas, 2000 contas (mediana de 5)", c, medir(nada(int(c.ms))),
             enviados == 6 ? "ok" : "FALHOU: relatórios por enviar");
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    // "corrida": the synchronisation runs and the aborts; "abortos": the aborts only;
    // "restauro": the 100,000-document restores only; "mesas": the open-tables report only.
    const QString so = app.arguments().value(1);
    if (so == QLatin1String("mesas")) {
        correrMesasAbertas();
        return 0;
    }
    if (so.isEmpty() || so == QLatin1String("restauro")) {
        if (so.isEmpty())
            correrRestauro(10000);
        correrRestauro(100000);
        correrRestauroCliente(100000);
        if (!so.isEmpty())
            return 0;
    }
    if (so != QLatin1String("abortos"))
        correrSincronizacao();
    correrAbortos();
    amostrarReservado = false; // the report is made on a worker
    if (so != QLatin1String("abortos"))
        correrMesasAbertas();
    return 0;
}
