// SAF-T export of one year: 500,000 sales documents (about 3 lines each,
// signed, with payments), 50,000 consultations, 5,000 receipts, 20,000
// articles and 2,000 customers, made by SQL. For a 50,000-document period and
// for the whole year, each step runs in a fresh process: the read floor (the
// export's queries read with a bare sqlite3_step loop), the export into a file
// (CPU, peak memory above the start, disk taken while it runs) and the write
// floor (the same bytes written with one buffered stream). The three steps
// run in turn BENCH_SAFT_VOLTAS times (5); prints the median of the rounds'
// ratios. Each round also exports off the GUI thread as the Tax Authority tab
// does (a worker thread, the GUI thread's event loop, the progress dialog):
// its CPU against the direct export's, the GUI thread's longest stall, and
// whether the file is the same; and, once per period, how soon the work ends
// after Cancel at half way.
#include "ApoioBench.h"

#include "app/Progresso.h"
#include "db/DatabaseManager.h"
#include "export/ExportacaoSaft.h"
#include "export/SaftFicheiro.h"
#include "export/SaftResultado.h"
#include "ui/progresso/DialogoProgresso.h"
#include "ui/progresso/TrabalhoEmFundo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

const int kAno = 2025;
const int kDocs = 500000;

bool sql(DatabaseManager &db, const QString &texto)
{
    QSqlQuery q(db.ligacao());
    if (!q.exec(texto)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(texto.left(200)));
        return false;
    }
    return true;
}

// Day of the year (0..364) spread evenly over the numbers 1..n.
QString diaDe(const QString &i, int n)
{
    return QStringLiteral("date('%1-01-01', '+' || ((%2 - 1) * 365 / %3) || ' days')").arg(kAno).arg(i).arg(n);
}

bool gerar(const QString &caminho)
{
    DatabaseManager db;
    if (!db.ligarSqlite(caminho))
        return false;
    const QString serie = QStringLiteral("2025A");
    const QString seq = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
    return sql(db, "PRAGMA journal_mode = OFF") && sql(db, "PRAGMA synchronous = OFF") && sql(db, "BEGIN")
           && sql(db, "INSERT INTO familias (id, nome) VALUES (1, 'Bebidas'), (2, 'Cozinha'), (3, 'Loja')")
           && sql(db, seq.arg(20000)
                          + "INSERT INTO artigos (id, codigo, designacao, familia, uid, iva_isencao) "
                            "SELECT i, 'A' || i, 'Artigo número ' || i, 1 + i % 3, "
                            "printf('%08x-0000-4000-8000-%012x', i, i), CASE WHEN i % 50 = 0 THEN 'M07' END FROM n")
           && sql(db, seq.arg(2000)
                          + "INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, email) "
                            "SELECT printf('5%08d', i), 'Cliente ' || i, 'Rua ' || i, '1000-001', 'Lisboa', "
                            "'c' || i || '@exemplo.pt' FROM n")
           && sql(db, seq.arg(kDocs)
                          + "INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, d_sys, num_operador, contribuinte, "
                            "nome_cf, tot_liquido, tot_valor, key_bin, key_version, doc_serie, doc_type, atcud, "
                            "anulado, uid) SELECT i, 1, i, " + diaDe("i", kDocs) + ", '12:00:00', NULL, 1, "
                            "CASE WHEN i % 5 = 0 THEN printf('5%08d', 1 + i % 2000) ELSE '999999990' END, "
                            "'Consumidor Final', 0, 0, randomblob(128), 1, '" + serie + "', "
                            "CASE WHEN i % 20 = 0 THEN 'NC' WHEN i % 3 = 0 THEN 'FT' WHEN i % 3 = 1 THEN 'FS' "
                            "ELSE 'FR' END, 'ABCD-' || i, CASE WHEN i % 200 = 0 THEN 1 ELSE 0 END, "
                            "printf('doc-%d', i) FROM n")
           && sql(db, "INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, unidade, quantidade, com_iva, iva, "
                      "valor, opr, artigo_uid) SELECT doc_id, k, 'A' || a, 'Artigo número ' || a, 'un', 1 + k, 1, "
                      "CASE WHEN a % 50 = 0 THEN 0 WHEN k = 2 THEN 13 ELSE 23 END, 2.5 * (1 + k), 1, "
                      "printf('%08x-0000-4000-8000-%012x', a, a) FROM (SELECT d.id AS doc_id, k.k AS k, "
                      "(d.id * 7 + k.k * 13) % 20000 + 1 AS a FROM docs d "
                      "JOIN (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3) k) ORDER BY doc_id, k")
           && sql(db, "UPDATE docs SET tot_valor = (SELECT SUM(valor) FROM doc_linhas WHERE doc_id = docs.id), "
                      "tot_liquido = (SELECT ROUND(SUM(valor / (1 + iva / 100.0)), 2) FROM doc_linhas "
                      "WHERE doc_id = docs.id)")
           && sql(db, "INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) SELECT id, 1 + id % 4, "
                      "'MB', tot_valor FROM docs WHERE doc_type IN ('FS', 'FR')")
           && sql(db, seq.arg(50000)
                          + "INSERT INTO consultas (id, tipo_doc, doc_type, doc_serie, numero, d_doc, h_doc, "
                            "num_operador, tot_valor, key_bin, key_version, atcud, anulado, consolidada) "
                            "SELECT i, 10, 'CM', '" + serie + "', i, " + diaDe("i", 50000) + ", '13:00:00', 1, 22.5, "
                            "randomblob(128), 1, 'CM-' || i, CASE WHEN i % 100 = 0 THEN 1 ELSE 0 END, i % 2 FROM n")
           && sql(db, "INSERT INTO consulta_linhas (consulta_id, linha_f, codigo, designacao, quantidade, iva, valor, "
                      "artigo_uid) SELECT c.id, k.k, 'A' || ((c.id + k.k) % 20000 + 1), 'Artigo', 1 + k.k, 23, "
                      "2.5 * (1 + k.k), printf('%08x-0000-4000-8000-%012x', (c.id + k.k) % 20000 + 1, "
                      "(c.id + k.k) % 20000 + 1) FROM consultas c JOIN (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL "
                      "SELECT 3) k ORDER BY c.id, k.k")
           && sql(db, seq.arg(5000)
                          + "INSERT INTO recibos (id, doc_serie, numero, d_doc, h_doc, contribuinte, nome_cf, valor, "
                            "num_form_pag, atcud, num_operador) SELECT i, '" + serie + "', i, " + diaDe("i", 5000)
                          + ", '09:00:00', printf('5%08d', 1 + i % 2000), 'Cliente', 20, 1 + i % 4, 'RG-' || i, 1 "
                            "FROM n")
           && sql(db, "INSERT INTO recibo_linhas (recibo_id, doc_id, doc_ref, valor) SELECT r.id, r.id * 15, '', 10 "
                      "FROM recibos r JOIN (SELECT 1 UNION ALL SELECT 2)")
           && sql(db, "COMMIT") && sql(db, "ANALYZE");
}

double cpuSegundos()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double cpuFioSegundos()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

long picoRssKb()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Resident memory now, in kB.
long rssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> campos = f.readAll().split(' ');
    return campos.size() > 1 ? campos.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

qint64 livreBytes(const QString &pasta)
{
    struct statvfs s {};
    if (statvfs(QFile::encodeName(pasta).constData(), &s) != 0)
        return 0;
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

// The export's period-wide queries, as it runs them (the receipts' lines joined
// to their receipts instead of one query per receipt).
const char *const kConsultas[] = {
    "SELECT id, doc_type, doc_serie, numero, anulado, tot_valor, tot_liquido, key_bin, key_version, atcud, d_doc, "
    "d_sys, h_doc, num_operador, contribuinte, nome_cf, cliente_morada, cliente_cp, cliente_localidade, "
    "doc_origem_uid, des_form_pag, obs, nc_motivo, gt_global_ref, gt_global_data, uid FROM docs WHERE +d_doc "
    "BETWEEN ?1 AND ?2 AND doc_type IN ('FT','FS','FR','NC','ND') ORDER BY doc_type, doc_serie, numero, id",
    "SELECT l.doc_id, l.iva, l.quantidade, l.valor, l.com_iva, l.codigo, l.designacao, l.artigo_uid, l.unidade, "
    "l.desconto, l.iva_isencao, l.iva_isencao_mencao FROM docs d JOIN doc_linhas l ON l.doc_id = d.id WHERE "
    "+d.d_doc BETWEEN ?1 AND ?2 AND d.doc_type IN ('FT','FS','FR','NC','ND') AND (l.opr = 1 OR l.opr IS NULL) "
    "ORDER BY d.doc_type, d.doc_serie, d.numero, d.id, l.linha_f, l.id",
    "SELECT p.doc_id, p.metodo_cod, p.valor FROM docs d JOIN doc_pagamentos p ON p.doc_id = d.id WHERE +d.d_doc "
    "BETWEEN ?1 AND ?2 AND d.doc_type IN ('FT','FS','FR','NC','ND') ORDER BY d.doc_type, d.doc_serie, d.numero, "
    "d.id, p.id",
    "SELECT id, doc_type, doc_serie, numero, anulado, consolidada, tot_valor, key_bin, key_version, atcud, d_doc, "
    "d_sys, h_doc, num_operador FROM consultas WHERE +d_doc BETWEEN ?1 AND ?2 ORDER BY doc_type, doc_serie, "
    "numero, id",
    "SELECT l.consulta_id, l.iva, l.quantidade, l.valor, NULL, l.codigo, l.designacao, l.artigo_uid, l.unidade, "
    "l.desconto FROM consultas c JOIN consulta_linhas l ON l.consulta_id = c.id WHERE +c.d_doc BETWEEN ?1 AND ?2 "
    "ORDER BY c.doc_type, c.doc_serie, c.numero, c.id, l.linha_f, l.id",
    "SELECT r.id, r.doc_type, r.doc_serie, r.numero, r.anulado, r.valor, r.atcud, r.d_doc, r.h_doc, "
    "r.num_operador, r.num_form_pag, r.contribuinte, r.nome_cf, rl.doc_ref, rl.valor, d.d_doc, d.doc_type, "
    "d.doc_serie, d.numero FROM recibos r JOIN recibo_linhas rl ON rl.recibo_id = r.id LEFT JOIN docs d ON "
    "d.id = rl.doc_id WHERE r.d_doc BETWEEN ?1 AND ?2 ORDER BY r.doc_type, r.doc_serie, r.numero, r.id, rl.id",
};

// The consultations billed by the period's documents: the export reads them
// only when the period's id range has any (kHaFaturadas), and so does the floor.
const char *const kFaturadas =
    "SELECT dc.doc_id, dc.cm_doc_type, dc.cm_serie, dc.cm_numero, c.d_doc FROM docs d JOIN doc_consultas dc ON "
    "dc.doc_id = d.id LEFT JOIN consultas c ON c.id = dc.consulta_id WHERE +d.d_doc BETWEEN ?1 AND ?2 AND "
    "d.doc_type IN ('FT','FS','FR','NC','ND') ORDER BY d.doc_type, d.doc_serie, d.numero, d.id, dc.cm_numero";
const char *const kHaFaturadas =
    "SELECT EXISTS (SELECT 1 FROM doc_consultas WHERE doc_id BETWEEN (SELECT MIN(id) FROM docs WHERE d_doc "
    "BETWEEN ?1 AND ?2) AND (SELECT MAX(id) FROM docs WHERE d_doc BETWEEN ?1 AND ?2))";

// Reads every column of every row; the byte count keeps the reads honest.
int chaoLeitura(const QString &caminhoBd, const QString &de, const QString &ate)
{
    sqlite3 *bd = nullptr;
    // Opened as the export opens its own connection: read-only, one thread.
    const int modo = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(caminhoBd).constData(), &bd, modo, nullptr) != SQLITE_OK)
        return 1;
    const QByteArray a = de.toUtf8(), b = ate.toUtf8();
    const double cpu0 = cpuSegundos();
    qint64 bytes = 0, linhas = 0;
    // One query, every column of every row; primeiro gets its first value.
    const auto ler = [&](const char *texto, qint64 &primeiro) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(bd, texto, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(bd));
            return false;
        }
        sqlite3_bind_text(st, 1, a.constData(), int(a.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, b.constData(), int(b.size()), SQLITE_STATIC);
        primeiro = 0;
        bool inicio = true;
        int passo;
        while ((passo = sqlite3_step(st)) == SQLITE_ROW) {
            ++linhas;
            if (inicio)
                primeiro = sqlite3_column_int64(st, 0);
            inicio = false;
            const int n = sqlite3_column_count(st);
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER:
                    bytes += sqlite3_column_int64(st, i) & 1;
                    break;
                case SQLITE_FLOAT:
                    bytes += sqlite3_column_double(st, i) > 0;
                    break;
                case SQLITE_TEXT:
                    bytes += sqlite3_column_text(st, i) ? sqlite3_column_bytes(st, i) : 0;
                    break;
                case SQLITE_BLOB:
                    bytes += sqlite3_column_blob(st, i) ? sqlite3_column_bytes(st, i) : 0;
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(st);
        return passo == SQLITE_DONE;
    };
    qint64 faturadas = 0, primeiro = 0;
    bool ok = ler(kHaFaturadas, faturadas);
    for (const char *texto : kConsultas)
        ok = ok && ler(texto, primeiro);
    if (ok && faturadas != 0)
        ok = ler(kFaturadas, primeiro);
    const double cpu = cpuSegundos() - cpu0;
    sqlite3_close(bd);
    if (!ok)
        return 1;
    std::printf("CHAO_LEITURA %.4f %lld %lld\n", cpu, linhas, bytes);
    return 0;
}

// Writes the file's bytes once with one buffered stream (reads untimed);
// the CPU of the writes and the final sync, or a negative number on failure.
double copiar(const QString &origem, const QString &destino)
{
    QFile de(origem);
    FILE *para = std::fopen(QFile::encodeName(destino).constData(), "wb");
    if (!de.open(QIODevice::ReadOnly) || !para) {
        if (para)
            std::fclose(para);
        return -1.0;
    }
    std::vector<char> bloco(8 << 20);
    std::setvbuf(para, nullptr, _IOFBF, 1 << 20);
    double cpu = 0.0;
    bool ok = true;
    for (;;) {
        const qint64 n = de.read(bloco.data(), qint64(bloco.size()));
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        const double c0 = cpuFioSegundos();
        ok = std::fwrite(bloco.data(), 1, size_t(n), para) == size_t(n);
        cpu += cpuFioSegundos() - c0;
        if (!ok)
            break;
    }
    const double c0 = cpuFioSegundos();
    ok = ok && std::fflush(para) == 0 && fsync(fileno(para)) == 0;
    cpu += cpuFioSegundos() - c0;
    std::fclose(para);
    QFile::remove(destino);
    return ok ? cpu : -1.0;
}

// The write floor. A first, untimed copy is made and removed, so that the
// timed one writes into pages just freed, as the export does (it starts by
// removing the previous round's file). On a virtual machine, writing into
// fresh pages costs up to ten times more than into pages just freed; the two
// steps must meet the same state.
int chaoEscrita(const QString &origem, const QString &destino)
{
    if (copiar(origem, destino) < 0.0)
        return 1;
    const double cpu = copiar(origem, destino);
    if (cpu < 0.0)
        return 1;
    std::printf("CHAO_ESCRITA %.4f\n", cpu);
    return 0;
}

int exportar(const QString &caminhoBd, const QDate &de, const QDate &ate, const QString &saida)
{
    DatabaseManager db;
    if (!db.ligarSqlite(caminhoBd))
        return 1;
    // The previous round's file goes first (untimed): see chaoEscrita.
    QFile::remove(saida);
    const long antes = rssKb();
    // Disk taken while the export runs: the lowest free space seen, on the
    // target's file system and on the temporary folder's.
    const QString pasta = QFileInfo(saida).absolutePath();
    const QString temporaria = QDir::tempPath();
    const qint64 livreAntes = livreBytes(pasta), livreTempAntes = livreBytes(temporaria);
    std::atomic<bool> fim{false};
    std::atomic<qint64> minimo{livreAntes}, minimoTemp{livreTempAntes};
    std::thread vigia([&] {
        while (!fim) {
            minimo = std::min(minimo.load(), livreBytes(pasta));
            minimoTemp = std::min(minimoTemp.load(), livreBytes(temporaria));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const double cpu0 = cpuSegundos();
    const SaftResultado r = saftGravar(db, saida, de, ate);
    const double cpu = cpuSegundos() - cpu0;
    fim = true;
    vigia.join();
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(r.erro));
        return 1;
    }
    struct statvfs a {}, b {};
    statvfs(QFile::encodeName(pasta).constData(), &a);
    statvfs(QFile::encodeName(temporaria).constData(), &b);
    const bool mesmoSistema = a.f_fsid == b.f_fsid;
    const qint64 disco = (livreAntes - minimo) + (mesmoSistema ? 0 : livreTempAntes - minimoTemp);
    std::printf("EXPORTACAO %.4f %ld %ld %lld %lld %lld %lld %lld %lld\n", cpu, antes, picoRssKb(),
                QFileInfo(saida).size(), disco, r.resumo.value(QStringLiteral("faturas")).toLongLong(),
                r.resumo.value(QStringLiteral("cm")).toLongLong(), r.resumo.value(QStringLiteral("recibos")).toLongLong(),
                qint64(r.avisos.size()));
    return 0;
}

// The export as the Tax Authority tab runs it: prepared here, written on a
// worker thread while this thread runs its event loop and the progress
// dialog. The GUI thread's longest stall is the largest gap between the ticks
// of a 5 ms timer, from before the export is prepared to after it ends. With
// cancelarAMeio, the tick that first sees half the documents written asks
// the work to stop, and the figure is how long the work took to end after it.
int exportarFundo(const QString &caminhoBd, const QDate &de, const QDate &ate, const QString &saida,
                  bool cancelarAMeio = false)
{
    DatabaseManager db;
    if (!db.ligarSqlite(caminhoBd))
        return 1;
    QFile::remove(saida);
    {
        // The program's window is up when an export starts: fonts and styles
        // are loaded once here, untimed.
        Progresso nenhum;
        DialogoProgresso aquecer(nullptr, QStringLiteral("SAF-T"), nenhum);
        aquecer.show();
        QCoreApplication::processEvents();
    }
    QElapsedTimer relogio, desdeCancelar;
    qint64 ultimo = 0, pausa = 0, feitosAoCancelar = 0;
    Progresso progresso;
    QTimer tique;
    tique.setInterval(5);
    QObject::connect(&tique, &QTimer::timeout, [&] {
        const qint64 agora = relogio.elapsed();
        pausa = std::max(pausa, agora - ultimo);
        ultimo = agora;
        if (cancelarAMeio && !desdeCancelar.isValid() && progresso.total() > 0
            && 2 * progresso.feitos() >= progresso.total()) {
            feitosAoCancelar = progresso.feitos();
            desdeCancelar.start();
            progresso.cancelar();
        }
    });
    const double cpu0 = cpuSegundos();
    relogio.start();
    tique.start();
    SaftResultado r;
    double cpuFio = 0.0;
    {
        ExportacaoSaft exportacao(db, de, ate, &progresso);
        if (!exportacao.lePropria())
            return 1;
        TrabalhoEmFundo::correr(nullptr, QStringLiteral("SAF-T"), progresso, [&] {
            const double c0 = cpuFioSegundos();
            r = saftGravar(exportacao, saida, &progresso);
            cpuFio = cpuFioSegundos() - c0;
        });
    }
    pausa = std::max(pausa, relogio.elapsed() - ultimo);
    const double cpu = cpuSegundos() - cpu0;
    if (cancelarAMeio) {
        if (!desdeCancelar.isValid() || r.ok)
            return 1;
        std::printf("CANCELAR_FUNDO %lld %lld %lld %lld\n", desdeCancelar.elapsed(), feitosAoCancelar,
                    progresso.feitos(), progresso.total());
        return 0;
    }
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(r.erro));
        return 1;
    }
    std::printf("EXPORTACAO_FUNDO %.4f %lld %lld %.4f\n", cpu, pausa, QFileInfo(saida).size(), cpuFio);
    return 0;
}

bool iguais(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(8 << 20) != fb.read(8 << 20))
            return false;
    return true;
}

double medianaDe(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

double maximoDe(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

QList<QByteArray> correr(const QStringList &args)
{
    // Every step starts with no dirty pages waiting: a step that follows the
    // write of a 2 GB file would otherwise pay for its flushing.
    ::sync();
    QProcess filho;
    filho.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    filho.start(QCoreApplication::applicationFilePath(), args);
    if (!filho.waitForFinished(-1) || filho.exitCode() != 0)
        return {};
    return filho.readAllStandardOutput().trimmed().split(' ');
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 6 && (qstrcmp(argv[1], "exportar_fundo") == 0 || qstrcmp(argv[1], "cancelar_fundo") == 0)) {
        // The GUI thread's loop and the dialog, without a screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        silenciarBench();
        const QStringList a = app.arguments();
        return exportarFundo(a.at(2), QDate::fromString(a.at(3), Qt::ISODate), QDate::fromString(a.at(4), Qt::ISODate),
                             a.at(5), a.at(1) == QLatin1String("cancelar_fundo"));
    }
    QCoreApplication app(argc, argv);
    silenciarBench();
    const QStringList args = app.arguments();
    if (args.size() == 6 && args.at(1) == QLatin1String("exportar"))
        return exportar(args.at(2), QDate::fromString(args.at(3), Qt::ISODate), QDate::fromString(args.at(4), Qt::ISODate),
                        args.at(5));
    if (args.size() == 5 && args.at(1) == QLatin1String("chao_leitura"))
        return chaoLeitura(args.at(2), args.at(3), args.at(4));
    if (args.size() == 4 && args.at(1) == QLatin1String("chao_escrita"))
        return chaoEscrita(args.at(2), args.at(3));

    // BENCH_SAFT_BD names a database to make once and reuse.
    QTemporaryDir dir;
    const QString dado = qEnvironmentVariable("BENCH_SAFT_BD");
    const QString caminho = dado.isEmpty() ? dir.path() + QStringLiteral("/loja.sqlite") : dado;
    if (dado.isEmpty() || !QFile::exists(dado)) {
        if (!gerar(caminho))
            return 1;
    }
    // About 50,000 documents (the first 36 days), then the whole year.
    const QList<QPair<QDate, QDate>> periodos = {{QDate(kAno, 1, 1), QDate(kAno, 2, 5)},
                                                 {QDate(kAno, 1, 1), QDate(kAno, 12, 31)}};
    const QString ficheiro = dir.path() + QStringLiteral("/saft.xml");
    const QString ficheiroFundo = ficheiro + QStringLiteral(".fundo");
    // The three steps run in turn, voltas times. The ratio is the median of
    // the rounds' ratios: the machine's speed drifts over seconds, and a
    // round's steps run close together. CPU figures are medians; memory and
    // disk the worst round's.
    const int voltas = qEnvironmentVariableIntValue("BENCH_SAFT_VOLTAS") > 0
                           ? qEnvironmentVariableIntValue("BENCH_SAFT_VOLTAS")
                           : 5;
    for (const auto &p : periodos) {
        const QString de = p.first.toString(Qt::ISODate), ate = p.second.toString(Qt::ISODate);
        std::vector<double> cpuLeituras, cpuEscritas, cpus, razoes, picos, acima, discos, cpusFundo, razoesFundo,
            pausas;
        bool mesmoFicheiro = true;
        QList<QByteArray> exp;
        double tamanho = 0.0;
        // One untimed export of each kind first: each timed one then removes a
        // file of its own size before writing (see chaoEscrita).
        if (correr({QStringLiteral("exportar"), caminho, de, ate, ficheiro}).size() != 10
            || correr({QStringLiteral("exportar_fundo"), caminho, de, ate, ficheiroFundo}).size() != 5)
            return 1;
        for (int v = 0; v < voltas; ++v) {
            const QList<QByteArray> leitura = correr({QStringLiteral("chao_leitura"), caminho, de, ate});
            exp = correr({QStringLiteral("exportar"), caminho, de, ate, ficheiro});
            const QList<QByteArray> escrita =
                correr({QStringLiteral("chao_escrita"), ficheiro, ficheiro + QStringLiteral(".2")});
            const QList<QByteArray> fundo = correr({QStringLiteral("exportar_fundo"), caminho, de, ate, ficheiroFundo});
            if (leitura.size() != 4 || exp.size() != 10 || escrita.size() != 2 || fundo.size() != 5)
                return 1;
            cpusFundo.push_back(fundo.at(1).toDouble());
            razoesFundo.push_back(cpusFundo.back() / exp.at(1).toDouble());
            pausas.push_back(fundo.at(2).toDouble());
            if (v == 0)
                mesmoFicheiro = iguais(ficheiro, ficheiroFundo);
            cpuLeituras.push_back(leitura.at(1).toDouble());
            cpuEscritas.push_back(escrita.at(1).toDouble());
            cpus.push_back(exp.at(1).toDouble());
            razoes.push_back(cpus.back() / (cpuLeituras.back() + cpuEscritas.back()));
            picos.push_back(exp.at(3).toDouble() / 1024.0);
            acima.push_back((exp.at(3).toDouble() - exp.at(2).toDouble()) / 1024.0);
            tamanho = exp.at(4).toDouble();
            discos.push_back(exp.at(5).toDouble());
        }
        // Cancel at half way, once per period: the work ends soon after it.
        const QList<QByteArray> cancelar = correr({QStringLiteral("cancelar_fundo"), caminho, de, ate, ficheiroFundo});
        if (cancelar.size() != 5)
            return 1;
        QFile::remove(ficheiro);
        QFile::remove(ficheiroFundo);
        const double cpuLeitura = medianaDe(cpuLeituras), cpuEscrita = medianaDe(cpuEscritas);
        const double cpu = medianaDe(cpus);
        std::printf("%s a %s: %lld documentos, %lld CM, %lld recibos, %lld avisos, ficheiro %.1f MB (mediana de %d "
                    "voltas)\n"
                    "  CPU: exportação %.2f s; chão de leitura %.2f s + chão de escrita %.2f s = %.2f s; "
                    "razão %.2f (objetivo <= 1.5; mediana das razões das voltas, %.2f a %.2f)\n"
                    "  memória (pior volta): pico %.1f MB, %.1f MB acima do início (objetivo <= 20)\n"
                    "  disco (pior volta): %.1f MB ocupados durante a exportação = %.2f x o ficheiro (objetivo <= 1.1)\n",
                    qPrintable(de), qPrintable(ate), exp.at(6).toLongLong(), exp.at(7).toLongLong(),
                    exp.at(8).toLongLong(), exp.at(9).toLongLong(), tamanho / 1e6, voltas, cpu, cpuLeitura,
                    cpuEscrita, cpuLeitura + cpuEscrita, medianaDe(razoes),
                    *std::min_element(razoes.begin(), razoes.end()), *std::max_element(razoes.begin(), razoes.end()),
                    maximoDe(picos), maximoDe(acima), maximoDe(discos) / 1e6, maximoDe(discos) / tamanho);
        std::printf("  fora do fio da janela: CPU %.2f s = %.3f x a exportação direta (mediana das razões das voltas, "
                    "objetivo <= 1.05); maior pausa da janela %.0f ms (pior volta); ficheiro igual: %s\n",
                    medianaDe(cpusFundo), medianaDe(razoesFundo), maximoDe(pausas), mesmoFicheiro ? "sim" : "NÃO");
        std::printf("  Cancelar a meio (%lld de %lld escritos): o trabalho acabou %lld ms depois, em %lld\n",
                    cancelar.at(2).toLongLong(), cancelar.at(4).toLongLong(), cancelar.at(1).toLongLong(),
                    cancelar.at(3).toLongLong());
        std::fflush(stdout);
    }
    return 0;
}
