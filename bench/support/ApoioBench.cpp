/*
 * Prepares shops, a serving station and test data for benchmarks, and times the work run on them.
 * LojaBench and ServidorBench each open loja.sqlite in a temporary folder of their own; the first
 * works on the caller's thread, the second on a separate one reached through blocking calls. On an
 * open database, lojaBench registers the series codes and opens the drawer, historicoGuiasBench
 * fills in past documents through execBench, and both end by truncating the write-ahead log, so
 * that a measurement does not start with a long one. The timing helpers take a callable, while
 * VigiaBench watches the event loop of the thread it lives on.
 */
#include "ApoioBench.h"

#include "BuildConfig.h"
#include "app/Relogio.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "db/ErroSql.h"
#include "fiscal/FiscalManager.h"

#include <QDate>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QFile>
#include <QSqlQuery>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

bool entrarGestorBench(DatabaseManager &terminal)
{
    int id = 0;
    QString nome;
    if (terminal.autenticar(QStringLiteral(TARVELO_PIN_GESTOR_INICIAL), id, nome))
        return true;
    std::printf("login: %s\n", qPrintable(terminal.ultimoErro()));
    return false;
}

bool execBench(DatabaseManager &db, const QString &sql)
{
    QSqlQuery q(db.ligacao());
    if (!q.exec(sql)) {
        // The inserts of historicoGuiasBench run to many lines, so only the first 120 characters
        // are shown, enough to tell which statement failed.
        std::fprintf(stderr, "falhou: %s — %s\n", qPrintable(sql.left(120)), qPrintable(textoErroSql(q)));
        return false;
    }
    return true;
}

EVP_PKEY *chaveBench(const QString &caminho)
{
    EVP_PKEY *k = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(1024));
    if (!k)
        return nullptr;
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
    // dados points into the BIO's own buffer, so the BIO may be freed only after the file has been
    // written.
    char *dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    QFile f(caminho);
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(dados, n) == n;
    f.close();
    BIO_free(bio);
    if (!ok || !QFile::setPermissions(caminho, QFile::ReadOwner | QFile::WriteOwner)) {
        EVP_PKEY_free(k);
        return nullptr;
    }
    // Set only once the file is complete, so a failed call leaves the variable as it was. It holds
    // for the whole process, and a second call replaces the path of the first.
    qputenv(FiscalManager::VAR_CHAVE_ASSINATURA, caminho.toLocal8Bit());
    return k;
}

bool historicoGuiasBench(DatabaseManager &db, const HistoricoGuiasBench &h)
{
    // The series is that of the current station, while the rows below carry posto 1, so this
    // expects a shop whose current station is 1.
    const QString serie = db.serieAtual(db.postoAtual());
    // Read once, so that sales and guides count back from the same day even if the inserts run
    // past midnight. With 500000 rows, row 1 lies 499999 * 730 / 500000 + 1 = 730 days back
    // (integer division) and row 500000 lies 1 day back.
    const QString hoje = QDate::currentDate().toString(Qt::ISODate);
    // Day of row i of n: two years ago for the first, yesterday for the last.
    const auto dia = [&](int n) { return QStringLiteral("date('%1', '-' || ((%2 - i) * 730 / %2 + 1) || ' days')").arg(hoje).arg(n); };
    // Each step runs only if the ones before it succeeded, so COMMIT is reached only with the
    // whole history in place. A single transaction also spares a disk sync per statement. The id
    // and the number are both i, which lets the later inserts compute their doc_id instead of
    // looking it up.
    bool ok = execBench(db, "BEGIN")
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO docs (id, tipo_doc, posto, numero, d_doc, h_doc, d_sys, num_operador, tot_liquido, "
               "tot_iva, tot_valor, recebido, pago, key_bin, key_chrs, doc_serie, doc_type, atcud, uid) "
               "SELECT i, 2, 1, i, %3, '12:00:00', %3, 1, 8.13, 1.87, 10, 10, 10, "
               "randomblob(128), 'abcd', '%2', 'FR', 'BENCHFRCODE-' || i, 'd' || i FROM n")
                              .arg(h.vendas)
                              .arg(serie, dia(h.vendas)));
    // The recursive list yields its first row before it tests the limit, so 0 lines would still
    // insert one per sale without this check. The join of n and l gives linhasVenda rows per sale.
    // With 3 lines and 20000 articles, sale 1 takes A5, A6 and A7 and sale 2 goes on from A8,
    // wrapping at the end of the catalogue. artigos must be above 0, since SQLite gives NULL for a
    // remainder by zero.
    if (ok && h.linhasVenda > 0)
        ok = execBench(db, QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1), "
                 "l(k) AS (SELECT 1 UNION ALL SELECT k+1 FROM l WHERE k < %3) "
                 "INSERT INTO doc_linhas (doc_id, tipo_doc, posto, numero, linha_f, codigo, designacao, quantidade, "
                 "preco_unit, iva, valor, artigo_uid, opr) SELECT i, 2, 1, i, 5 * k, 'A' || ((i * %3 + k) % %2 + 1), "
                 "'Artigo', 1, 2, 23, 2, 'uid-' || ((i * %3 + k) % %2 + 1), 1 FROM n, l")
                                .arg(h.vendas)
                                .arg(h.artigos)
                                .arg(h.linhasVenda));
    ok = ok
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
               "INSERT INTO guias (id, uid, posto, tipo_doc, doc_type, doc_serie, numero, atcud, key_bin, key_chrs, "
               "d_doc, h_doc, dest_nome, carga_armazem_id, carga_morada, carga_localidade, descarga_armazem_id, "
               "descarga_morada, descarga_localidade, inicio_transporte, at_estado, sync_pendente) "
               "SELECT i, 'g' || i, 1, 6, 'GT', '%2', i, 'BENCHGTCODE-' || i, randomblob(128), 'abcd', "
               "%3, '08:00:00', 'Loja', 1, 'Rua 1', 'Porto', 2, 'Rua 2', 'Braga', %3 || ' 08:10:00', "
               "'nao_comunicada', 0 FROM n")
                              .arg(h.guias)
                              .arg(serie, dia(h.guias)))
        && execBench(db, QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1), "
               "l(k) AS (SELECT 1 UNION ALL SELECT k+1 FROM l WHERE k < 10) "
               "INSERT INTO guia_linhas (guia_id, linha, artigo_id, artigo_uid, codigo, descricao, quantidade) "
               "SELECT i, k, (i * 10 + k) % %2 + 1, 'uid-' || ((i * 10 + k) % %2 + 1), "
               "'A' || ((i * 10 + k) % %2 + 1), 'Artigo', 2 FROM n, l")
                              .arg(h.guias)
                              .arg(h.artigos));
    // The guides' exits are copied from guia_linhas, so this must follow its insert. They take 10
    // movements per guide: of 500000 movements with 20000 guides, 200000 are exits and 300000 are
    // sales. The prefixes mv and mg keep the uids of the two groups apart, and the lower bound of
    // 1 on vendas keeps the remainder from dividing by zero.
    if (ok && h.movimentos > 0)
        ok = execBench(db, QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
                 "INSERT INTO stock_movimentos (artigo_id, armazem_id, codigo, designacao, tipo, qtd, stock_antes, "
                 "stock_depois, doc_id, doc_type, doc_serie, numero, uid) SELECT i % %2 + 1, 1, 'A', 'Artigo', "
                 "'venda', -1, 10, 9, i % %3 + 1, 'FR', '%4', i % %3 + 1, 'mv' || i FROM n")
                                .arg(std::max(0, h.movimentos - h.guias * 10))
                                .arg(h.artigos)
                                .arg(std::max(1, h.vendas))
                                .arg(serie))
            && execBench(db, QStringLiteral(
                   "INSERT INTO stock_movimentos (artigo_id, armazem_id, codigo, designacao, tipo, qtd, stock_antes, "
                   "stock_depois, doc_id, doc_type, doc_serie, numero, uid) SELECT artigo_id, 1, codigo, descricao, "
                   "'transferencia', -quantidade, 10, 8, guia_id, 'GT', '%1', guia_id, 'mg' || id FROM guia_linhas")
                                  .arg(serie));
    // The checkpoint has to come after COMMIT, because SQLite refuses one on a connection that is
    // inside a write transaction.
    return ok && execBench(db, "COMMIT") && execBench(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

bool lojaBench(DatabaseManager &db, const QList<QPair<int, QString>> &tipos)
{
    QSqlDatabase c = db.ligacao();
    if (!c.transaction())
        return false;
    const QString serie = db.serieAtual(db.postoAtual());
    QSqlQuery s(c);
    s.prepare("INSERT OR REPLACE INTO series_at (tipo_doc, doc_type, doc_serie, posto, cod_validacao, ano, ativa) "
              "VALUES (?, ?, ?, 1, ?, ?, 1)");
    for (const auto &t : tipos) {
        s.bindValue(0, t.first);
        s.bindValue(1, t.second);
        s.bindValue(2, serie);
        // For FR this gives BENCHFRCODE, the prefix historicoGuiasBench writes literally in the
        // atcud of its sales, and likewise for GT. Change both together.
        s.bindValue(3, QStringLiteral("BENCH%1CODE").arg(t.second));
        s.bindValue(4, Relogio::hoje().year());
        if (!s.exec()) {
            c.rollback();
            return false;
        }
    }
    if (!c.commit())
        return false;
    // These steps run after the commit, so if one fails the series codes stay in the database. The
    // tax number has a valid check digit: weights 9 down to 2 over its first eight digits add up
    // to 288, which leaves 2 modulo 11, and 11 - 2 = 9.
    QString erro;
    return db.configSet(QStringLiteral("loja_nif"), QStringLiteral("509999999")) && db.caixaAbrir(1, 100, erro, 1)
        && execBench(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

void silenciarBench()
{
    // The handler is process-wide and covers Qt's own messages too. The helpers here print with
    // printf and fprintf, which do not pass through it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// Members are built in the order of their declaration, so dono must stay declared before db, which
// refers to its object. Destruction runs backwards: the manager goes before dir removes the folder
// with the database file.
LojaBench::LojaBench(const QString &ligacao)
    : dono(std::make_unique<DatabaseManager>(nullptr, ligacao)), db(*dono)
{
    ok = dir.isValid() && db.ligarSqlite(dir.path() + QStringLiteral("/loja.sqlite"));
    if (!ok)
        std::fprintf(stderr, "loja: %s\n", qPrintable(db.ultimoErro()));
}

// Defined here because the header only forward-declares DatabaseManager, and unique_ptr needs the
// complete type to delete it.
LojaBench::~LojaBench() = default;

bool LojaBench::reabrir()
{
    // The manager object stays the same, so references to db remain valid. ok then tells the
    // result of the latest opening, not the first.
    db.fecharLigacao();
    ok = db.ligarSqlite(dir.path() + QStringLiteral("/loja.sqlite"));
    if (!ok)
        std::fprintf(stderr, "loja: %s\n", qPrintable(db.ultimoErro()));
    return ok;
}

ServidorBench::ServidorBench(const std::function<bool(DatabaseManager &)> &preparar)
{
    // The context object has no parent, since Qt does not move an object with a parent to another
    // thread. Calls invoked on it run in m_fio, and it is deleted there when the thread finishes.
    m_contexto = new QObject;
    m_contexto->moveToThread(&m_fio);
    QObject::connect(&m_fio, &QThread::finished, m_contexto, &QObject::deleteLater);
    m_fio.start();
    QMetaObject::invokeMethod(
        m_contexto,
        [&] {
            // Created inside the thread because a Qt SQL connection may be used only from the
            // thread that opened it. The blocking call makes the captures by reference valid and
            // has porta and chave filled in before the constructor returns.
            m_db = new DatabaseManager(nullptr, QStringLiteral("servidor"));
            QString erro;
            if (m_db->ligarSqlite(m_dir.path() + QStringLiteral("/loja.sqlite")) && (!preparar || preparar(*m_db))
                && m_db->iniciarServidor(0, erro)) {
                porta = m_db->portaServidor();
                chave = m_db->chaveRedeServidor();
            } else {
                // erro is still empty when the opening or preparar failed, so the database's own
                // last error is printed then. m_db is kept in that case, and correr can still
                // reach it.
                std::fprintf(stderr, "servidor: %s\n", qPrintable(erro.isEmpty() ? m_db->ultimoErro() : erro));
            }
        },
        Qt::BlockingQueuedConnection);
}

ServidorBench::~ServidorBench()
{
    // The manager must be deleted on its own thread while the event loop still runs, hence before
    // quit. The wait is needed because destroying a QThread that is still running aborts the
    // program.
    QMetaObject::invokeMethod(
        m_contexto, [this] { delete m_db; }, Qt::BlockingQueuedConnection);
    m_fio.quit();
    m_fio.wait();
}

bool ServidorBench::correr(const std::function<bool(DatabaseManager &)> &f)
{
    bool r = false;
    // Blocks until f has returned, so f may use the caller's locals. Calling correr from within f
    // would deadlock, as the thread would wait for itself.
    QMetaObject::invokeMethod(m_contexto, [&] { r = m_db && f(*m_db); }, Qt::BlockingQueuedConnection);
    return r;
}

double mediaMsBench(int n, const std::function<void()> &f)
{
    // Left out of the time, so that first-use costs such as filling caches do not weigh on the
    // mean. n must be above 0, as it is the divisor.
    f();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        f();
    return t.nsecsElapsed() / 1e6 / n;
}

TemposBench temposBench(int n, const std::function<void()> &f)
{
    // Unlike mediaMsBench there is no warm-up, so the first call counts as a sample. n must be at
    // least 1.
    std::vector<double> t;
    t.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        QElapsedTimer c;
        c.start();
        f();
        t.push_back(c.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    // With n = 100 these are the sorted samples at index 50 and 95. With n = 20 the second is
    // index 19, the slowest call.
    return {t[t.size() / 2], t[t.size() * 95 / 100]};
}

double medianaBench(std::vector<double> v)
{
    if (v.empty())
        return 0;
    // v is a copy, so the caller's order is kept. For 4, 1, 3, 2 the result is 3.
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void planoBench(DatabaseManager &db, const QString &sql)
{
    QSqlQuery q(db.ligacao());
    if (!q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
        return;
    std::printf("  %s\n", qPrintable(sql.left(90)));
    // Column 3 of EXPLAIN QUERY PLAN is the readable detail; the ones before it are numbers that
    // link the steps.
    while (q.next())
        std::printf("      -> %s\n", qPrintable(q.value(3).toString()));
}

QList<ItemComanda> linhasContaBench(int n)
{
    QList<ItemComanda> linhas;
    for (int i = 0; i < n; ++i) {
        ItemComanda it;
        // Ids start at 1 but codes and names at 0, so article 1 has code A0. At i = 4 the line has
        // id 5, price 5.25, quantity 2 and the comments.
        it.artigo_id = i + 1;
        it.codigo = QStringLiteral("A%1").arg(i);
        it.designacao = QStringLiteral("Artigo de teste %1").arg(i);
        it.preco_unit = 1.25 + i;
        it.quantidade = 1 + i % 3;
        if (i % 4 == 0)
            it.comentarios = QStringList{QStringLiteral("sem gelo"), QStringLiteral("Tamanho: Grande")};
        linhas << it;
    }
    return linhas;
}

QJsonObject pacoteCatalogoBench()
{
    QJsonArray familias, artigos, codigos, clientes;
    for (int i = 1; i <= kFamiliasBench; ++i)
        familias.append(QJsonObject{{"id", i}, {"uid", QStringLiteral("fam-%1").arg(i)},
                                    {"nome", QStringLiteral("Família %1").arg(i)}, {"ativo", 1}});
    // Prices cycle from 0.5 to 49.5, and each family gets 20000 / 400 = 50 articles; article 400
    // wraps round to family 1. Barcodes refer to their article by uid and pad the number to ten
    // digits, so article 42 gets 5600000000042, 13 digits long.
    for (int i = 1; i <= kArtigosBench; ++i) {
        artigos.append(QJsonObject{{"id", i},
                                   {"uid", QStringLiteral("art-%1").arg(i)},
                                   {"codigo", QStringLiteral("C%1").arg(i)},
                                   {"designacao", QStringLiteral("Artigo %1").arg(i)},
                                   {"preco1", (i % 50) + 0.5},
                                   {"iva", 23},
                                   {"familia", (i % kFamiliasBench) + 1},
                                   {"desactivo", 0},
                                   {"baixa_stock", 0},
                                   {"ficha_rendimento", 1},
                                   {"unidades", "un"},
                                   {"flg_venda", 1},
                                   {"flg_compra", 0},
                                   {"iva_compra", 23},
                                   {"stock_minimo", 0},
                                   {"iva_codigo", "normal"}});
        codigos.append(QJsonObject{{"id", i}, {"uid", QStringLiteral("cb-%1").arg(i)},
                                   {"artigo_uid", QStringLiteral("art-%1").arg(i)},
                                   {"codigo", QStringLiteral("560%1").arg(i, 10, 10, QLatin1Char('0'))},
                                   {"quantidade", 1}});
    }
    for (int i = 1; i <= kClientesBench; ++i)
        clientes.append(QJsonObject{{"contribuinte", QString::number(200000000 + i)},
                                    {"nome", QStringLiteral("Cliente %1").arg(i)},
                                    {"limite_credito", 100},
                                    {"ativo", 1}});
    return {{"ok", true}, {"familias", familias}, {"artigos", artigos}, {"artigo_barcodes", codigos},
            {"clientes", clientes}};
}

QJsonObject pacoteComPrecosMudados(QJsonObject pacote, int n)
{
    QJsonArray artigos = pacote.value(QStringLiteral("artigos")).toArray();
    // For 50 changes in 20000 articles the step is 400, touching indexes 0, 400, 800 and so on. n
    // should not exceed the number of articles, or the step becomes 0 and each pass changes the
    // first one.
    const int passo = n > 0 ? int(artigos.size()) / n : 1;
    for (int i = 0; i < n; ++i) {
        QJsonObject a = artigos.at(i * passo).toObject();
        a.insert(QStringLiteral("preco1"), a.value(QStringLiteral("preco1")).toDouble() + 0.1);
        // JSON values are copied out on reading, so the changed article must be put back in the
        // array, and the array back in the package.
        artigos.replace(i * passo, a);
    }
    pacote.insert(QStringLiteral("artigos"), artigos);
    return pacote;
}

namespace {

qint64 cpuDoFioNs()
{
    // This clock counts the CPU time of the calling thread alone, so two readings can be compared
    // only if taken on the same thread.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

VigiaBench::VigiaBench()
{
    m_relogio.start();
    // The CPU clock has been running since the thread began, so it needs a starting value, whereas
    // m_relogio starts from 0 here.
    m_cpuUltimo = cpuDoFioNs();
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const qint64 agora = m_relogio.nsecsElapsed();
        const qint64 cpu = cpuDoFioNs();
        // A held loop delivers its tick late: ticks at 10 ms and 45 ms give a gap of 35 ms. The
        // two maxima are kept separately and may come from different gaps.
        m_maior = qMax(m_maior, agora - m_ultimo);
        m_cpuMaior = qMax(m_cpuMaior, cpu - m_cpuUltimo);
        m_ultimo = agora;
        m_cpuUltimo = cpu;
    });
    m_timer.start(1);
}

// Counts the gap still open since the last tick as well, so a hold is seen even when asked before
// the timer could fire again.
double VigiaBench::maiorMs() const { return qMax(m_maior, m_relogio.nsecsElapsed() - m_ultimo) / 1e6; }

// Must be called on the watched thread, because cpuDoFioNs reads the caller's clock.
double VigiaBench::maiorCpuMs() const { return qMax(m_cpuMaior, cpuDoFioNs() - m_cpuUltimo) / 1e6; }
