// Sale registration as the cashier waits for it: sales of 5 lines, each
// paying a table's open account (one in ten with a printed bill), over 20,000
// articles, in an empty shop and in one holding 500,000 documents of the same
// series (with their lines, payments and 200,000 settled table bills).
//
// The floor is the same rows written in one bare transaction through SQLite's
// own interface on the same connection (WAL, synchronous FULL, exclusive
// locking, statements prepared once): the document, its lines and payment,
// the stock of each line (article total, warehouse, movement row), the bill
// it settles and the open account it closes, plus the product's own signature
// (key read, signed, verified) inside the transaction. Sales and floor
// transactions alternate in rounds in both shops, so that a load that comes
// and goes weighs on all four alike; each ratio is the median of the rounds'.
// Time is wall clock and the thread's CPU time.
// Arguments: sales per shop (10000), rounds (5), 0 to leave the shop with
// history out (a quick run, or one under a profiler).
#include "ApoioBench.h"
#include "comanda/ItemComanda.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/Adquirente.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/Parcela.h"
#include "sala/ContaLida.h"
#include "db/DbUid.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <sys/resource.h>
#include <memory>
#include <vector>

namespace {

// The shop's size sets the ids novoPedido may draw: 1 to 20,000. prepararLoja inserts the articles
// without giving an id, so they need to land on rows 1 to 20,000 for code A7 to be article 7.
const int kArtigos = 20000;
const int kVendas = 10000;
const int kRondas = 5;
const int kHistorico = 500000;
const int kConsultasHistorico = 200000;

// Counts the calling thread alone, so the time it sleeps waiting for the disk shows in the wall
// clock and not here. Callers subtract two readings and divide by 1e6 to get ms.
qint64 cpuFioNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The part of the thread's CPU time spent in the kernel (writes, syncs), in µs.
qint64 sistemaFioUs()
{
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return qint64(r.ru_stime.tv_sec) * 1000000 + r.ru_stime.tv_usec;
}

// Wall and thread CPU times of one kind of work, in ms.
struct Tempos {
    // The three lists run in parallel, one entry for a successful operation; a refused or failed
    // one just raises falhas. medirFaturas fills ms and leaves the other two empty.
    std::vector<double> ms, cpu, sistema;
    int falhas = 0;

    // Appends at the end, which main relies on to pick out the latest round.
    void juntar(const Tempos &o)
    {
        ms.insert(ms.end(), o.ms.begin(), o.ms.end());
        cpu.insert(cpu.end(), o.cpu.begin(), o.cpu.end());
        sistema.insert(sistema.end(), o.sistema.begin(), o.sistema.end());
        falhas += o.falhas;
    }
};

// Takes a copy because it sorts. The index is size * p / 100, cut to the last element: with 2,000
// values p = 50 gives index 1000 and p = 99 index 1980, while p = 100 would give 2000 and is held
// at 1999, the worst time. An empty list gives 0.
double percentil(std::vector<double> v, int p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * size_t(p) / 100)];
}

double mediana(const std::vector<double> &v)
{
    return percentil(v, 50);
}

double media(const std::vector<double> &v)
{
    double s = 0;
    for (const double x : v)
        s += x;
    return v.empty() ? 0 : s / double(v.size());
}

// Articles, tables, validation codes for this station's series and an open drawer.
bool prepararLoja(DatabaseManager &db)
{
    QSqlDatabase c = db.ligacao();
    // One transaction holds the articles and the tables, so there is one commit instead of one for
    // each row.
    c.transaction();
    QSqlQuery q(c);
    q.prepare("INSERT INTO artigos (codigo, designacao, preco1, iva, stock, baixa_stock, uid) VALUES (?, ?, ?, ?, 1000, 1, ?)");
    for (int i = 1; i <= kArtigos; ++i) {
        q.bindValue(0, QStringLiteral("A%1").arg(i));
        q.bindValue(1, QStringLiteral("Artigo %1").arg(i));
        // novoPedido works out price and tax from the id by the same two formulas, so they must
        // change together. Article 41 costs 0.5 + 1 * 0.25 = 0.75 at 23 %; article 42 divides by 3
        // and is taxed at 13 %.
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

// Filler for the signature columns of the history: gerarHistorico draws 128 bytes once and stores
// the same ones in each row, which gives the rows their size without signing 700,000 documents.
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
    // The id is bound explicitly and equals the document number, so lines and payments can name
    // their document without asking for the last inserted id. The fixed amounts agree with the
    // lines: 5 lines of 2.00 make 10.00, split into 8.13 and 1.87 of tax at 23 %.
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
        // Dates rise with the number and end yesterday. For i = 1 the division gives 729, so the
        // day is 730 days back; for i = 500,000 it gives 0 and the day is 1 back. That puts about
        // 685 documents on a day and leaves today to the timed sales.
        const QString dia = hoje.addDays(-1 - int(qint64(kHistorico - i) * 730 / kHistorico)).toString("yyyy-MM-dd");
        qd.bindValue(0, i);
        qd.bindValue(1, i);
        qd.bindValue(2, dia);
        qd.bindValue(3, dia);
        qd.bindValue(4, dia);
        // One document in 20 carries a customer's tax number. As i is then a multiple of 20, i %
        // 50 takes the values 0, 10, 20, 30 and 40, so five customers share 25,000 documents.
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
            // Spreads the lines over the catalogue: document 1 gets A9 to A13, document 2 gets A16
            // to A20.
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
        // Points bill i at document 2i; the last one, 200,000, gives document 400,000, which lies
        // within the 500,000 generated.
        qc.bindValue(7, i * 2);
        qc.bindValue(8, db_novoUid());
        if (!qc.exec())
            return false;
        // The bill insert sets no id, unlike the documents, so the line has to ask for the one
        // SQLite gave.
        qcl.bindValue(0, qc.lastInsertId());
        if (!qcl.exec())
            return false;
    }
    // Open accounts start above the closed ones.
    if (!execBench(db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT 'contas_abertas', %1 "
                                 "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'contas_abertas')")
                      .arg(kConsultasHistorico + 10)))
        return false;
    // The insert above creates the counter row if there is none, and this raises one that was
    // lower; MAX keeps a higher value. With 200,010 stored the next account gets 200,011, so a new
    // account cannot pick up the id of one the settled bills refer to.
    execBench(db, QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, %1) WHERE name = 'contas_abertas'")
                 .arg(kConsultasHistorico + 10));
    // The bulk load leaves a large log: fold it in before the timed runs.
    return c.commit() && execBench(db, "ANALYZE") && execBench(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

// One sale as the cashier makes it: 5 lines on a table's open account, every
// 10th with a printed bill; the account and the bill are made untimed.
struct ConsultaPedido {
    // Row id in consultas, which the floor needs to mark the bill as settled. The texts are
    // already UTF-8 so that escrever can bind them without converting inside the timed part.
    int id = 0;
    QByteArray docType, serie;
    int numero = 0;
};

struct PedidoVenda {
    QList<ItemComanda> itens;
    double total = 0;
    int conta = 0;
    // Ids of the printed bills as registarVendaReal takes them; dadosConsultas describes the same
    // bills in the same order. Both are empty for an order without a bill.
    QList<int> consultas;
    QList<ConsultaPedido> dadosConsultas; // what the floor writes of them
};

// Draws the lines from gen and takes table and bill from i, so the mix follows the shop's running
// counter: i = 40 gives table 11 and a bill, i = 41 table 12 and none. It writes to the database,
// opening an account and perhaps registering a bill, so callers run it before starting the clock.
// One article can come up twice in the five lines.
PedidoVenda novoPedido(DatabaseManager &db, QRandomGenerator &gen, int i)
{
    PedidoVenda p;
    for (int l = 0; l < 5; ++l) {
        ItemComanda it;
        it.artigo_id = gen.bounded(kArtigos) + 1;
        it.codigo = QStringLiteral("A%1").arg(it.artigo_id);
        it.designacao = QStringLiteral("Artigo %1").arg(it.artigo_id);
        it.preco_unit = 0.5 + (it.artigo_id % 40) * 0.25;
        it.iva = (it.artigo_id % 3 == 0) ? 13.0 : 23.0;
        it.quantidade = 1 + gen.bounded(3);
        p.itens << it;
        p.total += it.totalLiquido();
    }
    // Rounded once, after the sum: this one value is the amount paid and, in the floor, the amount
    // signed and stored as received.
    p.total = arredondarCentimos(p.total);
    p.conta = db.abrirConta(1 + i % 30, 1, QStringLiteral("Mesa"));
    if (i % 10 == 0) {
        const ResultadoVenda cm = db.registarConsulta(p.itens, 1 + i % 30, QStringLiteral("Mesa"), 1, p.conta);
        // A refused bill leaves both lists empty, and the order goes on as one without a bill.
        if (cm.ok) {
            p.consultas << int(cm.doc_id);
            p.dadosConsultas << ConsultaPedido{int(cm.doc_id), cm.doc_type.toUtf8(), cm.doc_serie.toUtf8(), cm.numero};
        }
    }
    return p;
}

// n sales; only registarVendaReal is timed.
Tempos medirVendas(DatabaseManager &db, QRandomGenerator &gen, int n, int &contador)
{
    Tempos t;
    for (int i = 0; i < n; ++i) {
        // contador is the shop's own and goes on from one call to the next, also through
        // medirChao, so the cycle of tables and bills does not restart with a round.
        const PedidoVenda p = novoPedido(db, gen, contador++);
        Parcela parcela;
        parcela.metodo = QStringLiteral("cash");
        parcela.valor = p.total;
        parcela.recebido = p.total;
        QElapsedTimer e;
        e.start();
        // The wall clock starts before the CPU readings and is read after them, so their small
        // cost falls inside it. escrever reads its clocks in the same order, which keeps the two
        // comparable.
        const qint64 cpu0 = cpuFioNs(), sis0 = sistemaFioUs();
        const ResultadoVenda r = db.registarVendaReal(ContaLida{p.conta}, p.itens, {parcela}, 1, p.consultas, {},
                                                      QStringLiteral("FR"));
        const double cpu = (cpuFioNs() - cpu0) / 1e6;
        const double sistema = (sistemaFioUs() - sis0) / 1e3;
        const double ms = e.nsecsElapsed() / 1e6;
        // A refusal is counted and its time dropped, so an unfinished sale does not enter the
        // median; the reason is printed for the first one in the call.
        if (!r.ok) {
            if (t.falhas++ == 0)
                std::fprintf(stderr, "venda recusada: %s\n", qPrintable(r.erro));
            continue;
        }
        t.ms.push_back(ms);
        t.cpu.push_back(cpu);
        t.sistema.push_back(sistema);
    }
    return t;
}

// An article as the floor needs it: texts in UTF-8 that are bound by pointer straight from
// m_artigos, and a stock figure that escrever lowers itself.
struct ArtigoChao {
    QByteArray codigo, designacao, uid;
    double stock = 0;
};

// The floor: what a sale writes, written bare. Statements are prepared once
// on the shop's own connection; the values (totals, uids, the articles'
// codes, names and stock) are made before the clock starts.
class ChaoVenda {
public:
    // m_ok stays false unless the handle is SQLite's and every statement prepares; the && chain
    // stops at the first that fails. The shop must already have its articles, as they are read
    // here once.
    explicit ChaoVenda(DatabaseManager &db)
    {
        // Qt hands out the driver's own sqlite3 pointer wrapped in a QVariant, so the type name is
        // checked before the cast. The floor thus shares the connection with the sales, and no
        // transaction may be open on it when escrever issues its BEGIN.
        const QVariant h = db.ligacao().driver()->handle();
        if (qstrcmp(h.typeName(), "sqlite3*") != 0 || !(m_h = *static_cast<sqlite3 *const *>(h.constData())))
            return;
        // The document's parameters are numbered ?1 to ?43 and escrever binds them by counting up,
        // so a column added here needs its bind at the same place there. The same goes for the
        // lines and the movements, which use plain ? marks.
        m_ok = preparar(m_inicio, "BEGIN") && preparar(m_fim, "COMMIT") && preparar(m_desfazer, "ROLLBACK")
            && preparar(m_doc,
                        "INSERT INTO docs (tipo_doc, posto, numero, emitido, d_doc, h_doc, d_venc, d_sys, "
                        "num_operador, num_cf, nome_cf, contribuinte, cliente_morada, cliente_cp, cliente_localidade, "
                        "num_form_pag, des_form_pag, nr_parcelas, n_dec, tot_material, tot_desconto, tot_liquido, "
                        "tot_iva, tot_valor, suj_taxa1, suj_valor1, suj_iva1, suj_taxa2, suj_valor2, suj_iva2, "
                        "suj_taxa3, suj_valor3, suj_iva3, suj_taxa4, suj_valor4, suj_iva4, recebido, pago, pendente, "
                        "key_bin, key_chrs, key_version, nr_cert, doc_serie, doc_type, atcud, obs, uid) VALUES "
                        "(?1, ?2, ?3, 1, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 1, 2, ?16, ?17, "
                        "?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?35, "
                        "?36, ?37, 1, ?38, ?39, ?40, ?41, ?42, ?43)")
            && preparar(m_linha,
                        "INSERT INTO doc_linhas (doc_id, tipo_doc, posto, numero, linha_f, codigo, designacao, "
                        "unidade, quantidade, com_iva, preco_unit, iva, valor, opr, desconto, desconto_pct, "
                        "iva_isencao, iva_isencao_mencao, artigo_uid) VALUES (?, ?, ?, ?, ?, ?, ?, 'un', ?, 1, ?, ?, "
                        "?, 1, ?, ?, ?, ?, ?)")
            && preparar(m_pagamento, "INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor, "
                                     "criado_em) VALUES (?, ?, ?, ?, ?)")
            && preparar(m_stock, "UPDATE artigos SET stock = stock + ? WHERE id = ?")
            && preparar(m_armazem, "INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES (?, ?, ?) "
                                   "ON CONFLICT(artigo_id, armazem_id) DO UPDATE SET stock = stock + excluded.stock")
            && preparar(m_movimento,
                        "INSERT INTO stock_movimentos (artigo_id, armazem_id, codigo, designacao, tipo, qtd, "
                        "stock_antes, stock_depois, custo_unit, custo_medio_depois, doc_id, doc_type, doc_serie, "
                        "numero, num_operador, obs, uid) VALUES (?, ?, ?, ?, 'venda', ?, ?, ?, NULL, NULL, ?, ?, ?, "
                        "?, ?, NULL, ?)")
            && preparar(m_ligarConsulta, "INSERT OR IGNORE INTO doc_consultas (doc_id, consulta_id, cm_doc_type, "
                                         "cm_serie, cm_numero) VALUES (?, ?, ?, ?, ?)")
            && preparar(m_consolidar, "UPDATE consultas SET consolidada = 1, doc_id_final = ? WHERE id = ? "
                                      "AND consolidada = 0")
            && preparar(m_fecharConta, "DELETE FROM contas_abertas WHERE id = ?");
        QSqlQuery q(db.ligacao());
        // The lowest id among active main warehouses, or 0 if the query fails or finds none.
        m_armazemId = q.exec("SELECT id FROM armazens WHERE principal = 1 AND ativo = 1 ORDER BY id LIMIT 1")
                && q.next()
            ? q.value(0).toInt()
            : 0;
        // Numbering goes on from the highest number the floor's own series already holds; with
        // none, the first document gets 1.
        if (q.exec("SELECT COALESCE(MAX(numero), 0) FROM docs WHERE doc_serie = 'CHAO'") && q.next())
            m_numero = q.value(0).toInt();
        // The articles' codes, names and stock, read once: the floor's own
        // decrements keep the stock (the sales' do not show, which changes
        // what the rows say, not what they cost).
        if (q.exec("SELECT id, codigo, designacao, stock, uid FROM artigos"))
            while (q.next())
                m_artigos.insert(q.value(0).toInt(), {q.value(1).toString().toUtf8(), q.value(2).toString().toUtf8(),
                                                      q.value(4).toString().toUtf8(), q.value(3).toDouble()});
    }

    // Frees the statements that were prepared, also when the chain stopped halfway. The connection
    // belongs to the database object and stays open.
    ~ChaoVenda()
    {
        for (sqlite3_stmt *s : m_todas)
            sqlite3_finalize(s);
    }

    bool ok() const { return m_ok; }
    QString erro() const { return m_h ? QString::fromUtf8(sqlite3_errmsg(m_h)) : QStringLiteral("sem ligação"); }

    // One document with what the sale writes; false on any failure (undone).
    bool escrever(const PedidoVenda &p, double &ms, double &cpuMs, double &sistemaMs)
    {
        // ---- the values, untimed, without touching the file (a read here
        // would bring into the cache the pages the writes then find) ----
        struct Linha {
            const ItemComanda *it;
            const ArtigoChao *artigo;
            QByteArray movUid;
            double antes = 0;
        };
        std::vector<Linha> linhas;
        for (const ItemComanda &it : p.itens) {
            // The constructor loads the article table, so the ids novoPedido draws are found here.
            // Adding an entry at this point could rehash the table and break the pointers kept for
            // earlier lines.
            ArtigoChao &a = m_artigos[it.artigo_id];
            // The stock before is taken first and then lowered, so an article that comes twice
            // carries on from itself: from 1000, quantities 2 and 3 give 1000 to 998 and 998 to
            // 995 in the movement rows.
            linhas.push_back({&it, &a, db_novoUid().toUtf8(), a.stock});
            a.stock -= it.quantidade;
        }
        const QList<ConsultaPedido> &consultas = p.dadosConsultas;
        const TotaisDocumento totais = FiscalManager::totaisDocumento(p.itens);
        const QDateTime agora = QDateTime::currentDateTime();
        const QString dia = agora.date().toString(QStringLiteral("yyyy-MM-dd"));
        const QString hora = agora.time().toString(QStringLiteral("HH:mm:ss"));
        const QByteArray d = dia.toUtf8(), h = hora.toUtf8(), criado = (dia + QLatin1Char(' ') + hora).toUtf8();
        // Taken before the transaction and not given back on failure, so a failed document leaves
        // a gap.
        const int numero = ++m_numero;
        const QByteArray atcud = QByteArray("CHAOCODE-") + QByteArray::number(numero);
        const QByteArray desc = QStringLiteral("M:|CASH %1|R:%1|T:0.00").arg(p.total, 0, 'f', 2).toUtf8();
        const QByteArray uid = db_novoUid().toUtf8();
        QByteArray obs;
        // Names the settled bills in one text, such as Orig: CM A/7, with a comma before a further
        // one.
        for (const ConsultaPedido &c : consultas)
            obs += (obs.isEmpty() ? "Orig: " : ", ") + c.docType + ' ' + c.serie + '/' + QByteArray::number(c.numero);

        // ---- the transaction, timed ----
        QElapsedTimer e;
        e.start();
        const qint64 cpu0 = cpuFioNs(), sis0 = sistemaFioUs();
        // ok gathers the outcome: after the first failed step the && skips the remaining ones,
        // COMMIT included, and the function ends in the ROLLBACK.
        bool ok = passo(m_inicio);
        // m_anterior is the signature of the last document this object committed, empty for its
        // first, so the floor's series is chained too.
        const AssinaturaDocumento a = FiscalManager::assinarDocumento(m_anterior, dia, dia, hora, QStringLiteral("FR"),
                                                                      QStringLiteral("CHAO"), numero, p.total);
        // Kept in a variable because bindTexto passes on just the pointer; it must live until the
        // insert has run.
        const QByteArray chrs = a.key_chrs.toUtf8();
        int i = 1;
        sqlite3_bind_int(m_doc, i++, 2);
        // Station 99 and series CHAO keep these rows apart from the sales, which also write FR
        // documents.
        sqlite3_bind_int(m_doc, i++, 99);
        sqlite3_bind_int(m_doc, i++, numero);
        bindTexto(m_doc, i++, d);
        bindTexto(m_doc, i++, h);
        bindTexto(m_doc, i++, d);
        bindTexto(m_doc, i++, d);
        sqlite3_bind_int(m_doc, i++, 1);
        sqlite3_bind_text(m_doc, i++, "Consumidor Final", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_doc, i++, "999999990", -1, SQLITE_STATIC);
        for (int k = 0; k < 3; ++k)
            sqlite3_bind_text(m_doc, i++, "", 0, SQLITE_STATIC);
        sqlite3_bind_int(m_doc, i++, 2);
        bindTexto(m_doc, i++, desc);
        sqlite3_bind_double(m_doc, i++, totais.base);
        sqlite3_bind_double(m_doc, i++, totais.desconto);
        sqlite3_bind_double(m_doc, i++, totais.base);
        sqlite3_bind_double(m_doc, i++, totais.iva);
        sqlite3_bind_double(m_doc, i++, totais.total);
        // Four slots of rate, base and tax. Those beyond the rates the sale really has take the
        // default rate of their position with zero amounts: a sale at 23 % alone gives 23, then
        // 13, 6 and 0 without amounts.
        const double taxas[4] = {23, 13, 6, 0};
        for (int k = 0; k < 4; ++k) {
            const bool tem = k < totais.resumo.size();
            sqlite3_bind_double(m_doc, i++, tem ? totais.resumo.at(k).taxa : taxas[k]);
            sqlite3_bind_double(m_doc, i++, tem ? totais.resumo.at(k).base : 0.0);
            sqlite3_bind_double(m_doc, i++, tem ? totais.resumo.at(k).iva : 0.0);
        }
        sqlite3_bind_double(m_doc, i++, p.total);
        sqlite3_bind_double(m_doc, i++, p.total);
        sqlite3_bind_double(m_doc, i++, 0.0);
        sqlite3_bind_blob(m_doc, i++, a.key_bin.constData(), int(a.key_bin.size()), SQLITE_STATIC);
        bindTexto(m_doc, i++, chrs);
        sqlite3_bind_int(m_doc, i++, 0);
        sqlite3_bind_text(m_doc, i++, "CHAO", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_doc, i++, "FR", -1, SQLITE_STATIC);
        bindTexto(m_doc, i++, atcud);
        bindTexto(m_doc, i++, obs);
        bindTexto(m_doc, i++, uid);
        ok = ok && passo(m_doc);
        // Read right after the document is inserted, because the line inserts that follow change
        // the connection's last row id.
        const sqlite3_int64 docId = sqlite3_last_insert_rowid(m_h);
        int linhaF = 0;
        for (const Linha &l : linhas) {
            const ItemComanda &it = *l.it;
            i = 1;
            sqlite3_bind_int64(m_linha, i++, docId);
            sqlite3_bind_int(m_linha, i++, 2);
            sqlite3_bind_int(m_linha, i++, 99);
            sqlite3_bind_int(m_linha, i++, numero);
            sqlite3_bind_int(m_linha, i++, linhaF += 5);
            bindTexto(m_linha, i++, l.artigo->codigo);
            bindTexto(m_linha, i++, l.artigo->designacao);
            sqlite3_bind_double(m_linha, i++, it.quantidade);
            sqlite3_bind_double(m_linha, i++, it.preco_unit);
            sqlite3_bind_double(m_linha, i++, it.iva);
            sqlite3_bind_double(m_linha, i++, arredondarCentimos(it.totalLiquido()));
            sqlite3_bind_double(m_linha, i++, 0.0);
            sqlite3_bind_double(m_linha, i++, 0.0);
            sqlite3_bind_null(m_linha, i++);
            sqlite3_bind_null(m_linha, i++);
            bindTexto(m_linha, i++, l.artigo->uid);
            ok = ok && passo(m_linha);
        }
        sqlite3_bind_int64(m_pagamento, 1, docId);
        sqlite3_bind_int(m_pagamento, 2, 2);
        sqlite3_bind_text(m_pagamento, 3, "CASH", -1, SQLITE_STATIC);
        sqlite3_bind_double(m_pagamento, 4, p.total);
        bindTexto(m_pagamento, 5, criado);
        ok = ok && passo(m_pagamento);
        for (const Linha &l : linhas) {
            const ItemComanda &it = *l.it;
            sqlite3_bind_double(m_stock, 1, -it.quantidade);
            sqlite3_bind_int(m_stock, 2, it.artigo_id);
            ok = ok && passo(m_stock);
            // An upsert: without a row for this article and warehouse it inserts the negative
            // quantity, and from then on adds to it. Starting with no row, sales of 2 and then 3
            // leave -2 and then -5.
            sqlite3_bind_int(m_armazem, 1, it.artigo_id);
            sqlite3_bind_int(m_armazem, 2, m_armazemId);
            sqlite3_bind_double(m_armazem, 3, -it.quantidade);
            ok = ok && passo(m_armazem);
            i = 1;
            sqlite3_bind_int(m_movimento, i++, it.artigo_id);
            sqlite3_bind_int(m_movimento, i++, m_armazemId);
            bindTexto(m_movimento, i++, l.artigo->codigo);
            bindTexto(m_movimento, i++, l.artigo->designacao);
            sqlite3_bind_double(m_movimento, i++, -it.quantidade);
            sqlite3_bind_double(m_movimento, i++, l.antes);
            sqlite3_bind_double(m_movimento, i++, l.antes - it.quantidade);
            sqlite3_bind_int64(m_movimento, i++, docId);
            sqlite3_bind_text(m_movimento, i++, "FR", -1, SQLITE_STATIC);
            sqlite3_bind_text(m_movimento, i++, "CHAO", -1, SQLITE_STATIC);
            sqlite3_bind_int(m_movimento, i++, numero);
            sqlite3_bind_int(m_movimento, i++, 1);
            bindTexto(m_movimento, i++, l.movUid);
            ok = ok && passo(m_movimento);
        }
        // OR IGNORE and the consolidada = 0 condition let a bill already linked or settled pass
        // without error: a statement that changes no row still ends in SQLITE_DONE, which passo
        // takes as success.
        for (const ConsultaPedido &c : consultas) {
            sqlite3_bind_int64(m_ligarConsulta, 1, docId);
            sqlite3_bind_int(m_ligarConsulta, 2, c.id);
            bindTexto(m_ligarConsulta, 3, c.docType);
            bindTexto(m_ligarConsulta, 4, c.serie);
            sqlite3_bind_int(m_ligarConsulta, 5, c.numero);
            ok = ok && passo(m_ligarConsulta);
            sqlite3_bind_int64(m_consolidar, 1, docId);
            sqlite3_bind_int(m_consolidar, 2, c.id);
            ok = ok && passo(m_consolidar);
        }
        sqlite3_bind_int(m_fecharConta, 1, p.conta);
        // COMMIT runs before the clocks are read, so the wait for the disk counts in ms, while
        // cpuMs leaves it out.
        ok = ok && passo(m_fecharConta) && passo(m_fim);
        cpuMs = (cpuFioNs() - cpu0) / 1e6;
        sistemaMs = (sistemaFioUs() - sis0) / 1e3;
        ms = e.nsecsElapsed() / 1e6;
        if (!ok) {
            std::fprintf(stderr, "chão falhou: %s\n", qPrintable(erro()));
            // Ends the transaction so that the next BEGIN on this connection can work.
            passo(m_desfazer);
            return false;
        }
        // Moves on after a successful commit, so the chain of signatures skips a document that was
        // rolled back.
        m_anterior = a.key_bin;
        return true;
    }

private:
    // The PERSISTENT flag tells SQLite that the statement will be kept and reused many times. A
    // statement that prepares joins m_todas, which is how the destructor finds it.
    bool preparar(sqlite3_stmt *&s, const char *sql)
    {
        if (sqlite3_prepare_v3(m_h, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "chão: %s — %s\n", sql, sqlite3_errmsg(m_h));
            return false;
        }
        m_todas.push_back(s);
        return true;
    }

    // Runs a statement that returns no rows and makes it ready for the next.
    static bool passo(sqlite3_stmt *s)
    {
        // SQLITE_DONE is the one result taken as success; a returned row would count as failure.
        // The reset is needed before values can be bound again, and it keeps the old ones, so a
        // parameter that is not bound anew repeats its last value.
        const bool ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
        return ok;
    }

    // SQLITE_STATIC makes SQLite keep the pointer without copying, so t must outlive the step:
    // pass a named value, not a temporary. An empty array is bound as empty text, not NULL.
    static void bindTexto(sqlite3_stmt *s, int i, const QByteArray &t)
    {
        sqlite3_bind_text(s, i, t.constData(), int(t.size()), SQLITE_STATIC);
    }

    sqlite3 *m_h = nullptr;
    bool m_ok = false;
    int m_armazemId = 0;
    int m_numero = 0;
    QByteArray m_anterior;
    std::vector<sqlite3_stmt *> m_todas;
    sqlite3_stmt *m_inicio = nullptr, *m_fim = nullptr, *m_desfazer = nullptr, *m_doc = nullptr,
                 *m_linha = nullptr, *m_pagamento = nullptr, *m_stock = nullptr, *m_armazem = nullptr,
                 *m_movimento = nullptr, *m_ligarConsulta = nullptr, *m_consolidar = nullptr,
                 *m_fecharConta = nullptr;
    QHash<int, ArtigoChao> m_artigos;
};

// The counterpart of medirVendas: orders come from the same generator and counter, so both kinds
// of work draw from the same mix of lines, tables and bills. The account and bill are again made
// outside the clock, and escrever reports its own errors.
Tempos medirChao(DatabaseManager &db, ChaoVenda &chao, QRandomGenerator &gen, int n, int &contador)
{
    Tempos t;
    for (int i = 0; i < n; ++i) {
        const PedidoVenda p = novoPedido(db, gen, contador++);
        double ms = 0, cpu = 0, sistema = 0;
        if (!chao.escrever(p, ms, cpu, sistema)) {
            ++t.falhas;
            continue;
        }
        t.ms.push_back(ms);
        t.cpu.push_back(cpu);
        t.sistema.push_back(sistema);
    }
    return t;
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
    return mediana(t);
}

// Median of the stock decrement of a 5-line sale, inside a transaction that
// is rolled back (no commit wait).
double medirBaixaStock(DatabaseManager &db, int n)
{
    QSqlDatabase c = db.ligacao();
    // A fixed seed, so a repeated run draws the same articles.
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
        // The transaction opens before the clock and is rolled back after it, so neither is timed
        // and the stock is back in place for the next turn. The rollback also comes before the
        // failure check, so an early return leaves no transaction open.
        c.transaction();
        QElapsedTimer e;
        e.start();
        const QStringList falhas = db.baixarStockVenda(itens, 1, QStringLiteral("FR"), QStringLiteral("A"), 1, 1,
                                                       QStringLiteral("venda"), QString());
        t.push_back(e.nsecsElapsed() / 1e6);
        c.rollback();
        if (!falhas.isEmpty()) {
            std::fprintf(stderr, "baixa de stock falhou: %s\n", qPrintable(falhas.join(QStringLiteral("; "))));
            return 0;
        }
    }
    return mediana(t);
}

// Median of one read statement, in ms.
double medirConsulta(DatabaseManager &db, const QString &sql, const QVariantList &valores)
{
    std::vector<double> t;
    for (int i = 0; i < 200; ++i) {
        // A fresh query each turn, prepared and bound before the clock, so parsing and planning
        // the SQL are left out.
        QSqlQuery q(db.ligacao());
        q.prepare(sql);
        for (const QVariant &v : valores)
            q.addBindValue(v);
        QElapsedTimer e;
        e.start();
        q.exec();
        // SQLite finds rows as they are fetched, so the time is complete once the last one has
        // been read.
        while (q.next()) {
        }
        t.push_back(e.nsecsElapsed() / 1e6);
    }
    return mediana(t);
}

void imprimirConsultas(DatabaseManager &db)
{
    const QString serie = db.serieAtual(db.postoAtual());
    std::printf("  leituras de uma venda com histórico:\n");
    std::printf("    próximo número             %8.3f ms\n",
                medirConsulta(db, "SELECT COALESCE(MAX(numero),0)+1 FROM docs WHERE doc_serie = ? AND tipo_doc = ? "
                                  "AND posto = ?",
                              {serie, 2, 1}));
    // The bound 500,001 lies just above the last generated number, so the row found is document
    // 500,000.
    std::printf("    assinatura anterior (FR)   %8.3f ms\n",
                medirConsulta(db, "SELECT key_bin FROM docs WHERE doc_type = ? AND doc_serie = ? AND tipo_doc = ? "
                                  "AND numero < ? ORDER BY numero DESC LIMIT 1",
                              {"FR", serie, 2, kHistorico + 1}));
    // Account 200,005 lies above the generated ones and below the first new one, so no bill
    // matches: this times a search that finds nothing, as for an account without a printed bill.
    std::printf("    consultas da conta         %8.3f ms\n",
                medirConsulta(db, "SELECT id, doc_type, doc_serie, numero FROM consultas WHERE (conta_aberta_id = ?) "
                                  "AND anulado = 0 AND consolidada = 0 ORDER BY numero",
                              {kConsultasHistorico + 5}));
    std::fflush(stdout);
}

Tempos medirFaturas(DatabaseManager &db, int n)
{
    execBench(db, "INSERT OR IGNORE INTO clientes (contribuinte, nome, limite_credito) VALUES ('500100207', 'Cliente', 1e9)");
    Tempos t;
    for (int i = 0; i < n; ++i) {
        ItemComanda it;
        // Article ids run 1, 2, 3 and on, so n must not exceed the 20,000 articles of the shop.
        it.artigo_id = 1 + i;
        it.codigo = QStringLiteral("A%1").arg(it.artigo_id);
        it.preco_unit = 10;
        QElapsedTimer e;
        e.start();
        const ResultadoVenda r = db.registarVendaReal({}, {it}, {}, 1, {},
                                                      Adquirente{"500100207", "Cliente", "Rua", "1000-001", "Lisboa"},
                                                      "FT");
        const double ms = e.nsecsElapsed() / 1e6;
        if (!r.ok) {
            if (t.falhas++ == 0)
                std::fprintf(stderr, "fatura recusada: %s\n", qPrintable(r.erro));
            continue;
        }
        t.ms.push_back(ms);
    }
    return t;
}

// A shop with its floor, its random lines and its counters.
struct Loja {
    // semente fixes the sequence of lines, so a shop gets the same lines on a repeat run with the
    // same arguments.
    explicit Loja(const QString &ligacao, quint32 semente) : bench(ligacao), gen(semente) {}
    LojaBench bench;
    // Filled in by main after the shop has its articles. Declared after bench so that it is
    // destroyed first and finalizes its statements while the connection still exists.
    std::unique_ptr<ChaoVenda> chao;
    QRandomGenerator gen;
    int contador = 0;
    Tempos vendas, chaoTempos;
    // One entry per round, the sale's median divided by the floor's.
    std::vector<double> razaoMs, razaoCpu;
};

void imprimirLoja(const char *nome, const Loja &l)
{
    const Tempos &v = l.vendas, &c = l.chaoTempos;
    std::printf("%s\n", nome);
    std::printf("  venda  mediana %6.3f ms  p99 %6.3f ms  pior %7.2f ms  CPU mediana %6.3f ms (núcleo, média %.3f)  (%zu "
                "vendas, %d recusas)\n",
                mediana(v.ms), percentil(v.ms, 99), percentil(v.ms, 100), mediana(v.cpu), media(v.sistema),
                v.ms.size(), v.falhas);
    std::printf("  chão   mediana %6.3f ms  p99 %6.3f ms  pior %7.2f ms  CPU mediana %6.3f ms (núcleo, média %.3f)  (%zu "
                "documentos, %d falhas)\n",
                mediana(c.ms), percentil(c.ms, 99), percentil(c.ms, 100), mediana(c.cpu), media(c.sistema),
                c.ms.size(), c.falhas);
    // The two ratios with the floor are medians over the rounds, while p99 / mediana is taken over
    // the times of the whole run, warm-up not included.
    std::printf("  venda / chão: tempo %.2f  CPU %.2f (medianas das rondas; objetivo <= 1.5)   p99 / mediana da "
                "venda %.2f (objetivo <= 3)\n",
                mediana(l.razaoMs), mediana(l.razaoCpu), percentil(v.ms, 99) / mediana(v.ms));
    std::fflush(stdout);
}

} // namespace

// Prepares the shops, gives the second its history, warms up and then runs the rounds. The order
// counts: the history's documents take ids from 1, so they must go in before any sale, and the
// floor reads the articles when it is built. The separate parts and the invoices are timed at the
// end, when the comparison is over.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    QTemporaryDir dir;
    EVP_PKEY *chave = chaveBench(dir.path() + "/chave.pem");
    if (!chave)
        return 1;
    // main needs no more than the file from here on: signing reads the key from there, and the
    // file lasts as long as dir.
    EVP_PKEY_free(chave);
    const int vendas = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : kVendas;
    // At least one round, which also keeps the next line from dividing by zero. 10,000 sales in 5
    // rounds make 2,000 a round; in 3 rounds they make 3,333, so 9,999 in total.
    const int rondas = std::max(1, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : kRondas);
    const int porRonda = std::max(1, vendas / rondas);
    // A third argument that does not read as a nonzero number leaves the history out, as toInt
    // gives 0 for text.
    const bool comHistorico = argc <= 3 || QString::fromLocal8Bit(argv[3]).toInt() != 0;

    Loja vazia(QStringLiteral("loja_vazia"), 1), cheia(QStringLiteral("loja_historico"), 2);
    // The second shop is opened even in a quick run, but it is prepared and measured just when it
    // is in this list.
    std::vector<Loja *> lojas{&vazia};
    if (comHistorico)
        lojas.push_back(&cheia);
    QElapsedTimer t;
    t.start();
    for (Loja *l : lojas)
        if (!l->bench.ok || !prepararLoja(l->bench.db))
            return 1;
    if (comHistorico) {
        if (!gerarHistorico(cheia.bench.db))
            return 1;
        std::printf("lojas: %d artigos; histórico de %d documentos e %d consultas gerado em %.1f s\n", kArtigos,
                    kHistorico, kConsultasHistorico, t.elapsed() / 1000.0);
        imprimirConsultas(cheia.bench.db);
    }
    for (Loja *l : lojas) {
        l->chao = std::make_unique<ChaoVenda>(l->bench.db);
        if (!l->chao->ok())
            return 1;
        // Warm-up: statements, caches and the key file.
        medirVendas(l->bench.db, l->gen, 20, l->contador);
        // The times of these 20 sales and 20 floor documents are dropped, but the counter moves
        // on, so the rounds start at order 40.
        medirChao(l->bench.db, *l->chao, l->gen, 20, l->contador);
    }

    std::vector<double> historicoSobreVazia, historicoSobreVaziaCpu;
    for (int r = 0; r < rondas; ++r) {
        for (Loja *l : lojas) {
            const Tempos v = medirVendas(l->bench.db, l->gen, porRonda, l->contador);
            const Tempos c = medirChao(l->bench.db, *l->chao, l->gen, porRonda, l->contador);
            l->razaoMs.push_back(mediana(v.ms) / mediana(c.ms));
            l->razaoCpu.push_back(mediana(v.cpu) / mediana(c.cpu));
            l->vendas.juntar(v);
            l->chaoTempos.juntar(c);
        }
        if (!comHistorico) {
            std::printf("ronda %d: venda/chão %.2f\n", r + 1, vazia.razaoMs.back());
            continue;
        }
        const size_t n = size_t(porRonda);
        // juntar appends, so the round just run is the tail of the list: after round 3 with 2,000
        // a round, entries 4000 to 5999. Refused sales add no entry; the tail then reaches back
        // into the round before, and min keeps the start within the list.
        const std::vector<double> ultimaVazia(vazia.vendas.ms.end() - std::min(n, vazia.vendas.ms.size()),
                                              vazia.vendas.ms.end());
        const std::vector<double> ultimaCheia(cheia.vendas.ms.end() - std::min(n, cheia.vendas.ms.size()),
                                              cheia.vendas.ms.end());
        const std::vector<double> cpuVazia(vazia.vendas.cpu.end() - std::min(n, vazia.vendas.cpu.size()),
                                           vazia.vendas.cpu.end());
        const std::vector<double> cpuCheia(cheia.vendas.cpu.end() - std::min(n, cheia.vendas.cpu.size()),
                                           cheia.vendas.cpu.end());
        historicoSobreVazia.push_back(mediana(ultimaCheia) / mediana(ultimaVazia));
        historicoSobreVaziaCpu.push_back(mediana(cpuCheia) / mediana(cpuVazia));
        std::printf("ronda %d: venda/chão %.2f (vazia) %.2f (histórico); histórico/vazia %.3f (CPU %.3f)\n", r + 1,
                    vazia.razaoMs.back(), cheia.razaoMs.back(), historicoSobreVazia.back(),
                    historicoSobreVaziaCpu.back());
        std::fflush(stdout);
    }
    imprimirLoja("base vazia", vazia);
    if (comHistorico) {
        imprimirLoja("500 000 documentos", cheia);
        std::printf("venda com histórico / venda na base vazia: tempo %.3f  CPU %.3f (medianas das rondas; objetivo "
                    "<= 1.03)\n",
                    mediana(historicoSobreVazia), mediana(historicoSobreVaziaCpu));
    }
    // Both parts are timed apart from the rounds; the stock part runs on the empty shop, so it
    // says nothing of the history's effect.
    std::printf("partes: assinatura própria (com leitura da chave) %.3f ms; baixa de stock de 5 linhas (sem commit) "
                "%.3f ms\n",
                medirAssinatura(300), medirBaixaStock(vazia.bench.db, 500));
    if (!comHistorico)
        return 0;
    // Comes after the rounds, as its invoices add documents to the shop they compare.
    const Tempos ft = medirFaturas(cheia.bench.db, 200);
    std::printf("500 000 documentos, FT (saldo do cliente): mediana %.3f ms  p99 %.3f ms  recusas %d\n",
                mediana(ft.ms), percentil(ft.ms, 99), ft.falhas);
    return 0;
}
