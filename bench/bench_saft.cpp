// SAF-T export of one year: 500,000 sales documents (about 3 lines each,
// signed, with payments), 50,000 consultations, 5,000 receipts, 20,000
// articles and 2,000 customers, made by SQL. Each export runs in a fresh
// process that reports documents per second and its peak resident memory.
#include "db/DatabaseManager.h"
#include "export/SaftResultado.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

static void silencio(QtMsgType, const QMessageLogContext &, const QString &) {}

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
                      "JOIN (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3) k)")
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
                      "SELECT 3) k")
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

long picoRssKb()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int exportar(const QString &caminhoBd, const QDate &de, const QDate &ate, const QString &saida)
{
    DatabaseManager db;
    if (!db.ligarSqlite(caminhoBd))
        return 1;
    const long antes = picoRssKb();
    QFile f(saida);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuSegundos();
    const SaftResultado r = db.saftGerarPara(&f, de, ate);
    const double s = t.nsecsElapsed() / 1e9;
    const double cpu = cpuSegundos() - cpu0;
    f.close();
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(r.erro));
        return 1;
    }
    const qint64 n = r.resumo.value(QStringLiteral("faturas")).toLongLong();
    std::printf("%s a %s: %lld documentos, %lld CM, %lld recibos, %.1f MB em %.2f s = %.0f documentos/s; "
                "CPU %.2f s = %.0f documentos/s de CPU; pico RSS %.1f MB (%.1f MB antes da exportação); %lld avisos\n",
                qPrintable(de.toString(Qt::ISODate)), qPrintable(ate.toString(Qt::ISODate)), n,
                r.resumo.value(QStringLiteral("cm")).toLongLong(), r.resumo.value(QStringLiteral("recibos")).toLongLong(),
                f.size() / 1e6, s, n / s, cpu, n / cpu, picoRssKb() / 1024.0, antes / 1024.0,
                qint64(r.avisos.size()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silencio);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args.at(1) == QLatin1String("exportar"))
        return exportar(args.at(2), QDate::fromString(args.at(3), Qt::ISODate), QDate::fromString(args.at(4), Qt::ISODate),
                        args.at(5));

    // BENCH_SAFT_BD names a database to make once and reuse.
    QTemporaryDir dir;
    const QString dado = qEnvironmentVariable("BENCH_SAFT_BD");
    const QString caminho = dado.isEmpty() ? dir.path() + QStringLiteral("/loja.sqlite") : dado;
    QElapsedTimer t;
    t.start();
    if (dado.isEmpty() || !QFile::exists(dado)) {
        if (!gerar(caminho))
            return 1;
        std::printf("dados gerados em %.1f s\n", t.nsecsElapsed() / 1e9);
    }
    std::fflush(stdout);
    // About 50,000 documents (the first 36 days), then the whole year.
    const QList<QPair<QDate, QDate>> periodos = {{QDate(kAno, 1, 1), QDate(kAno, 2, 5)},
                                                 {QDate(kAno, 1, 1), QDate(kAno, 12, 31)}};
    for (const auto &p : periodos) {
        QProcess filho;
        filho.setProcessChannelMode(QProcess::ForwardedChannels);
        filho.start(app.applicationFilePath(),
                    {QStringLiteral("exportar"), caminho, p.first.toString(Qt::ISODate), p.second.toString(Qt::ISODate),
                     dir.path() + QStringLiteral("/saft.xml")});
        if (!filho.waitForFinished(-1) || filho.exitCode() != 0)
            return 1;
    }
    return 0;
}
