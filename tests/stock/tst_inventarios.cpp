/*
 * Exercises stock counts end to end: opening or resuming one, counting lines, closing it so that
 * differences become stock movements, annulling it, and importing counts from text files. The
 * tests call DatabaseManager as the screens do and then read the tables with plain SQL, so both
 * the answer and the stored rows are checked. Long writes take two routes, on the shop connection
 * or through emFundo on another thread and connection, and fotografiaStock turns the outcome into
 * text that can be compared. Refusals, failures and cancellations are checked the same way:
 * nothing of the attempt may remain in the tables.
 */
#include "FixtureCompras.h"

#include "app/Progresso.h"
#include "db/DatabaseManager.h"
#include "db/EscritaPropria.h"
#include "db/PartilhaLoja.h"
#include "i18n/I18n.h"
#include "stock/StockTextos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace fixture;

namespace {

// The refusal of a count that is not a number from 0 to the largest line quantity.
QString qtdInvalida()
{
    return I18n::t("erro.numero_fora_limites", {{"campo", I18n::t("campo.contagem")}, {"max", "100000"}});
}

// The write run as a screen runs it, without its dialog: on another thread,
// on a connection of its own, the shop connection sharing its file.
DatabaseManager::CorrerEscrita emFundo(DatabaseManager &db, bool *correu)
{
    // The returned function keeps a reference to db and the raw pointer correu, so both must
    // outlive the call that receives it.
    return [&db, correu](const std::function<void(const QSqlDatabase &)> &trabalho) {
        const PartilhaLoja partilha(db.ligacao());
        // Without a shared file the work is not run at all. correu then stays false, and the tests
        // that check it fail instead of passing on work that never happened.
        if (!partilha.partilhada())
            return;
        const QString caminho = partilha.caminho();
        // Capturing by reference is sound here only because wait() below ends the thread before
        // caminho, trabalho and partilha go out of scope.
        std::unique_ptr<QThread> fio(QThread::create([&] {
            EscritaPropria escrita(caminho);
            // The connection is created, opened and used inside the thread, since a Qt SQL
            // connection belongs to the thread that made it. If it does not open, correu stays
            // false.
            if (!escrita.abrir())
                return;
            *correu = true;
            trabalho(escrita.bd());
        }));
        fio->start();
        // Blocks the caller until the work ends. It is also needed for ownership: destroying a
        // QThread that is still running aborts the program.
        fio->wait();
    };
}

// What a close or an import leaves in the tables it writes, without the row
// identities and instants it stamps.
QString fotografiaStock(BdTeste &bd)
{
    // One text line per query, always in the same order, so two databases match only if all the
    // compared columns match.
    QStringList r;
    // The inner ORDER BY fixes the row order before group_concat joins the rows. Columns that may
    // be NULL go through quote(), because NULL joined with || makes the whole row NULL and
    // group_concat would drop it silently. typeof() also catches a number stored as integer in one
    // database and real in the other. Movement uids differ between databases, so only their length
    // and the number of distinct ones are compared.
    for (const char *sql :
         {"SELECT group_concat(x, ' ') FROM (SELECT id || ':' || inventario_id || ':' || artigo_id || ':' || artigo_uid "
          "|| ':' || codigo || ':' || designacao || ':' || qtd_contada || ':' || quote(qtd_teorica) || ':' || "
          "quote(diferenca) || ':' || typeof(qtd_contada) AS x FROM inventario_linhas ORDER BY id)",
          "SELECT group_concat(x, ' ') FROM (SELECT id || ':' || artigo_id || ':' || quote(armazem_id) || ':' || codigo "
          "|| ':' || designacao || ':' || tipo || ':' || qtd || ':' || stock_antes || ':' || stock_depois || ':' || "
          "quote(custo_unit) || ':' || quote(custo_medio_depois) || ':' || quote(doc_id) || ':' || quote(doc_type) || "
          "':' || quote(doc_serie) || ':' || numero || ':' || quote(num_operador) || ':' || quote(obs) || ':' || "
          "typeof(qtd) || typeof(stock_depois) || (length(uid) = 36) AS x FROM stock_movimentos ORDER BY id)",
          "SELECT group_concat(x, ' ') FROM (SELECT id || ':' || stock || ':' || typeof(stock) AS x FROM artigos "
          "ORDER BY id)",
          "SELECT group_concat(x, ' ') FROM (SELECT artigo_id || ':' || armazem_id || ':' || stock || ':' || "
          "typeof(stock) AS x FROM stock_armazem ORDER BY artigo_id, armazem_id)",
          "SELECT group_concat(x, ' ') FROM (SELECT id || ':' || estado || ':' || sync_pendente || ':' || "
          "(data_fim IS NULL) AS x FROM inventarios ORDER BY id)",
          "SELECT COUNT(DISTINCT uid) FROM stock_movimentos"})
        r << bd.valor(QString::fromLatin1(sql)).toString();
    return r.join(QLatin1Char('\n'));
}

// The close as the previous version wrote it: a new stock movement per line.
void fecharPeloCaminhoAntigo(DatabaseManager &db, qint64 id, int operador)
{
    // Serves as the reference that fecharComoAntes compares with. A failing QVERIFY in here leaves
    // only this helper, though Qt Test still records the failure.
    QSqlDatabase c = db.ligacao();
    QSqlQuery q(c);
    QVERIFY(q.exec(QStringLiteral("SELECT posto, numero, armazem_id FROM inventarios WHERE id = %1").arg(id)) && q.next());
    const int numero = q.value(1).toInt(), armazem = q.value(2).toInt();
    const QString nota = QStringLiteral("Inventário IV %1/%2").arg(q.value(0).toInt()).arg(numero);
    QVERIFY(c.transaction());
    // The LEFT JOIN keeps lines whose article has no stock row in this warehouse, and COALESCE
    // makes their stock 0. The order by line id fixes the order of the movements, and so their
    // ids.
    QVERIFY(q.exec(QStringLiteral("SELECT l.artigo_id, l.qtd_contada, COALESCE(s.stock,0) FROM inventario_linhas l "
                                  "LEFT JOIN stock_armazem s ON s.artigo_id = l.artigo_id AND s.armazem_id = %1 "
                                  "WHERE l.inventario_id = %2 ORDER BY l.id")
                       .arg(armazem)
                       .arg(id)));
    // The lines are copied out first, so that the loop below writes lines and stock without a
    // result set still being read from those same tables.
    QList<std::tuple<int, double, double>> linhas;
    while (q.next())
        linhas.append({q.value(0).toInt(), q.value(1).toDouble(), q.value(2).toDouble()});
    QSqlQuery upd(c);
    upd.prepare("UPDATE inventario_linhas SET qtd_teorica = ?, diferenca = ? WHERE inventario_id = ? AND artigo_id = ?");
    for (const auto &[artigo, contada, teorico] : linhas) {
        // Counted minus recorded: 10 counted against 12.5 gives -2.5, a shortage, and 4 against 0
        // gives a surplus of 4.
        const double diferenca = arredondarQtdStock(contada - teorico);
        // The list follows the order of the question marks in the prepared statement: stock,
        // difference, count, article.
        for (const QVariant &v : QVariantList{teorico, diferenca, id, artigo})
            upd.addBindValue(v);
        QVERIFY(upd.exec());
        // The line gets its stock and difference even when the difference is too small to move
        // stock. Counting 3 against 3.0004 writes the line but no movement.
        if (std::fabs(diferenca) >= 0.0005)
            QCOMPARE(db.movimentarStock(artigo, armazem, diferenca, "inventario", id, "IV", "", numero, operador, nota),
                     QString());
    }
    QVERIFY(q.exec(QStringLiteral("UPDATE inventarios SET estado = 'fechado', data_fim = datetime('now','localtime'), "
                                  "sync_pendente = 1 WHERE id = %1").arg(id)));
    QVERIFY(c.commit());
}

} // namespace

// Qt Test runs init before and cleanup after each test function, and again for each data row, so
// no test sees rows left by another. A slot ending in _data fills the table for the slot of the
// same name. The private members below are helpers and are not run as tests.
class TstInventarios : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void abrirOuRetomar();
    void contarLinhas();
    void fecharAcertaStock();
    void fecharRecusas();
    void fecharFalhaDeixaAberto();
    void fecharComoAntes_data();
    void fecharComoAntes();
    void fecharCancelado();
    void anularERemover();
    void detalheELista();

    void importarRegras_data();
    void importarRegras();
    void importarRecusaNadaRegista_data();
    void importarRecusaNadaRegista();
    void importarLeituraFalhada();
    void importarSomarOuSubstituir();
    void importarCaminhoEUrl();
    void importarCodificacao_data();
    void importarCodificacao();
    void importarSoFicheirosNormais_data();
    void importarSoFicheirosNormais();
    void importarGrandeNaoPara();
    void importarEmFundo();

private:
    DatabaseManager &db() { return m_bd->db(); }
    // Warehouse 0 stands for the main one. If that warehouse already has an open count, its id
    // comes back instead of a new one, and an answer without an id gives 0.
    qint64 abrir(int armazem = 0) { return db().inventarioNovoQml(armazem, 0).value("id").toLongLong(); }
    QString ficheiro(const QByteArray &conteudo);
    QString contagens(qint64 id);
    qint64 contagemVariada(BdTeste &bd);
    std::unique_ptr<BdTeste> m_bd;
    // Shared by all the tests in the run, unlike the database, which is why the file names made in
    // it must not repeat.
    QTemporaryDir m_dir;
    // Row ids filled in by init: two warehouses, then the articles ABC, X1 and CX. They hold only
    // for the current database.
    int m_a1 = 0;
    int m_a2 = 0;
    int m_abc = 0;
    int m_x1 = 0;
    int m_cx = 0;
};

void TstInventarios::init()
{
    // A new database replaces the pointer for each test, so ids and count numbers start over. That
    // is why tests can expect fixed references such as IV 1/1.
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    m_a1 = db().armazemPrincipalId();
    QVERIFY(m_bd->exec("INSERT INTO armazens (codigo, nome, ativo, ordem) VALUES ('ARM02', 'Cave', 1, 2)"));
    m_a2 = m_bd->valor("SELECT id FROM armazens WHERE codigo = 'ARM02'").toInt();
    m_abc = artigo(*m_bd, "ABC");
    m_x1 = artigo(*m_bd, "X1");
    m_cx = artigo(*m_bd, "CX");
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade) "
                                      "SELECT uid, '5601', 1 FROM artigos WHERE id = %1 UNION ALL "
                                      "SELECT uid, '5606', 6 FROM artigos WHERE id = %2")
                           .arg(m_abc)
                           .arg(m_cx)));
}

void TstInventarios::cleanup()
{
    m_bd.reset();
}

QString TstInventarios::ficheiro(const QByteArray &conteudo)
{
    // The counter lives as long as the process, so a test that writes several files, or a later
    // data row, never overwrites an earlier one.
    static int n = 0;
    const QString caminho = m_dir.filePath(QStringLiteral("contagem%1.csv").arg(++n));
    // The file is closed when f goes out of scope at the return, so the content is fully written
    // before the import opens the path.
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly) || f.write(conteudo) != conteudo.size())
        qWarning() << "ficheiro" << caminho;
    return caminho;
}

QString TstInventarios::contagens(qint64 id)
{
    // Gives text such as ABC=3.75 CX=0, sorted by code whatever the order of counting. A count
    // without lines yields NULL, which arrives here as an empty string.
    return m_bd->valor(QStringLiteral("SELECT group_concat(codigo || '=' || qtd_contada, ' ') FROM "
                                      "(SELECT * FROM inventario_linhas WHERE inventario_id = %1 ORDER BY codigo)")
                           .arg(id))
        .toString();
}

void TstInventarios::abrirOuRetomar()
{
    const QVariantMap r1 = db().inventarioNovoQml(0, 0);
    QVERIFY(r1.value("ok").toBool());
    QCOMPARE(r1.value("existente").toBool(), false);
    // Warehouse 0 was resolved to the main one, operator 0 was stored as NULL, and a newly opened
    // count is not yet marked for sync.
    QCOMPARE(m_bd->valor("SELECT armazem_id || '|' || estado || '|' || (num_operador IS NULL) || '|' || sync_pendente "
                         "FROM inventarios")
                 .toString(),
             QStringLiteral("%1|aberto|1|0").arg(m_a1));
    // Naming the main warehouse by its id must find the count opened through 0. There is one open
    // count per warehouse, and asking again resumes it.
    const QVariantMap r2 = db().inventarioNovoQml(m_a1, 0);
    QCOMPARE(r2.value("id"), r1.value("id"));
    QCOMPARE(r2.value("existente").toBool(), true);
    QCOMPARE(contar(*m_bd, "inventarios"), 1);
    const QVariantMap r3 = db().inventarioNovoQml(m_a2, 0);
    QVERIFY(r3.value("id") != r1.value("id"));
    // The second number runs across warehouses: the first count in ARM02 is number 2, not 1.
    QCOMPARE(db().inventarioDetalheQml(r3.value("id").toLongLong(), 0).value("ref").toString(), QStringLiteral("IV 1/2"));
}

void TstInventarios::contarLinhas()
{
    const qint64 id = abrir();
    // The last argument chooses between adding to the line (true) and replacing it (false): 2.5
    // and then 1.25 leave 3.75. Quantities are kept to three decimals, so 1.23456 becomes 1.235,
    // and a counted 0 is a real line.
    QVERIFY(db().inventarioContarQml(id, m_abc, 2.5, true).value("ok").toBool());
    QVERIFY(db().inventarioContarQml(id, m_abc, 1.25, true).value("ok").toBool());
    QVERIFY(db().inventarioContarQml(id, m_x1, 1.23456, true).value("ok").toBool());
    QVERIFY(db().inventarioContarQml(id, m_cx, 0, false).value("ok").toBool());
    QCOMPARE(contagens(id), QStringLiteral("ABC=3.75 CX=0 X1=1.235"));
    // The line keeps the code it had when first counted. After the rename a new count still finds
    // the line by article, and it goes on showing ABC.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE artigos SET codigo = 'NOVO' WHERE id = %1").arg(m_abc)));
    QVERIFY(db().inventarioContarQml(id, m_abc, 4, false).value("ok").toBool());
    QCOMPARE(contagens(id), QStringLiteral("ABC=4 CX=0 X1=1.235"));

    // The quantity itself is checked, not only the total: adding -1 to 4 would leave a valid 3 and
    // is still refused.
    QCOMPARE(db().inventarioContarQml(id, m_abc, -1, true).value("erro").toString(), qtdInvalida());
    QCOMPARE(db().inventarioContarQml(id, m_abc, 1e12, true).value("erro").toString(), qtdInvalida());
    QCOMPARE(db().inventarioContarQml(id, 9999, 1, true).value("erro").toString(),
             I18n::t("erro.artigo_nao_encontrado"));
    // A count that does not exist gets the same refusal as one that is no longer open. Closing,
    // unlike this, tells the two apart in fecharRecusas.
    QCOMPARE(db().inventarioContarQml(777, m_abc, 1, true).value("erro").toString(), I18n::t("inv.erro_fechado"));
    QVERIFY(db().inventarioAnularQml(id, 0).value("ok").toBool());
    QCOMPARE(db().inventarioContarQml(id, m_abc, 1, true).value("erro").toString(), I18n::t("inv.erro_fechado"));
    QCOMPARE(contagens(id), QStringLiteral("ABC=4 CX=0 X1=1.235"));
}

void TstInventarios::fecharAcertaStock()
{
    // D has stock but is never counted. The close must leave it alone: an article missing from the
    // count is not taken as zero.
    const int d = artigo(*m_bd, "D", 1);
    stockArmazem(*m_bd, d, m_a1, 1);
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE artigos SET stock = 20 WHERE id = %1").arg(m_abc)));
    stockArmazem(*m_bd, m_abc, m_a1, 12.5);
    stockArmazem(*m_bd, m_abc, m_a2, 7.5);
    // 3.0004 against a count of 3 differs by less than the 0.0005 threshold, so X1 is compared but
    // not adjusted.
    stockArmazem(*m_bd, m_x1, m_a1, 3.0004);
    const qint64 id = abrir();
    QVERIFY(db().inventarioContarQml(id, m_abc, 10, false).value("ok").toBool());
    QVERIFY(db().inventarioContarQml(id, m_x1, 3, false).value("ok").toBool());
    QVERIFY(db().inventarioContarQml(id, m_cx, 4, false).value("ok").toBool());  // no stock row: compared with 0

    const QVariantMap r = db().inventarioFecharQml(id, 0);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(r.value("ref").toString(), QStringLiteral("IV 1/1"));
    QCOMPARE(r.value("contados").toLongLong(), 3);
    // Three lines were counted but only two moved stock: ABC by -2.5 and CX by 4.
    QCOMPARE(r.value("ajustados").toInt(), 2);

    QCOMPARE(m_bd->valor(QStringLiteral("SELECT group_concat(codigo || ':' || qtd_teorica || ':' || diferenca, ' ') FROM "
                                        "(SELECT * FROM inventario_linhas ORDER BY codigo)"))
                 .toString(),
             QStringLiteral("ABC:12.5:-2.5 CX:0:4 X1:3.0004:0"));
    // the warehouse stock of each counted article is its count; totals moved by the same difference
    for (const auto &e : {qMakePair(m_abc, 10.0), qMakePair(m_cx, 4.0)})
        QCOMPARE(db().stockTeoricoQml(m_a1, e.first), e.second);
    // X1 keeps its 3.0004. Without a movement the stock is not rounded to the count either.
    QCOMPARE(db().stockTeoricoQml(m_a1, m_x1), 3.0004);
    QCOMPARE(db().stockTeoricoQml(m_a2, m_abc), 7.5);
    QCOMPARE(db().stockTeoricoQml(m_a1, d), 1.0);
    // In id order ABC, X1, CX, D. ABC goes from 20 to 17.5 because the total moves by the
    // difference of -2.5; setting it to the counted 10 would lose the 7.5 held in ARM02.
    QCOMPARE(m_bd->valor("SELECT group_concat(stock, ' ') FROM (SELECT stock FROM artigos ORDER BY id)").toString(),
             QStringLiteral("17.5 0 4 1"));
    QCOMPARE(m_bd->valor("SELECT group_concat(tipo || ':' || qtd || ':' || doc_type || ':' || numero || ':' || obs, ' ') "
                         "FROM stock_movimentos")
                 .toString(),
             QStringLiteral("inventario:-2.5:IV:1:Inventário IV 1/1 inventario:4:IV:1:Inventário IV 1/1"));
    QCOMPARE(m_bd->valor("SELECT estado || '|' || (data_fim IS NOT NULL) || '|' || sync_pendente FROM inventarios")
                 .toString(),
             QStringLiteral("fechado|1|1"));
    QCOMPARE(m_bd->valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'inventario'").toString(),
             QStringLiteral("IV 1/1 fechado — 3 artigo(s) contado(s), 2 acerto(s)"));
}

void TstInventarios::fecharRecusas()
{
    const qint64 id = abrir();
    QCOMPARE(db().inventarioFecharQml(id, 0).value("erro").toString(), I18n::t("inv.erro_vazio"));
    QCOMPARE(m_bd->valor("SELECT estado FROM inventarios").toString(), QStringLiteral("aberto"));
    QCOMPARE(db().inventarioFecharQml(999, 0).value("erro").toString(), I18n::t("inv.erro_nao_existe"));
    QVERIFY(db().inventarioContarQml(id, m_abc, 1, true).value("ok").toBool());
    QVERIFY(db().inventarioFecharQml(id, 0).value("ok").toBool());
    // A second close must be refused before it writes, otherwise the same differences would move
    // stock twice. The single movement checked next shows that it was.
    QCOMPARE(db().inventarioFecharQml(id, 0).value("erro").toString(), I18n::t("inv.erro_fechado"));
    QCOMPARE(contar(*m_bd, "stock_movimentos"), 1);

    // an article gone since it was counted: nothing of the close is written
    const qint64 outra = abrir();
    QVERIFY(db().inventarioContarQml(outra, m_x1, 2, false).value("ok").toBool());
    QVERIFY(db().inventarioContarQml(outra, m_cx, 3, false).value("ok").toBool());
    QVERIFY(m_bd->exec(QStringLiteral("DELETE FROM artigos WHERE id = %1").arg(m_cx)));
    QCOMPARE(db().inventarioFecharQml(outra, 0).value("erro").toString(), I18n::t("erro.artigo_nao_encontrado"));
    QCOMPARE(contar(*m_bd, "stock_movimentos"), 1);
    // X1 is still there and could have been closed. Its line must also stay without a stored
    // stock, since the close takes all the lines or none.
    QCOMPARE(contar(*m_bd, "inventario_linhas", "qtd_teorica IS NOT NULL AND inventario_id = " + QString::number(outra)),
             0);
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT stock FROM artigos WHERE id = %1").arg(m_x1)).toDouble(), 0.0);
}

void TstInventarios::fecharFalhaDeixaAberto()
{
    stockArmazem(*m_bd, m_abc, m_a1, 5);
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE artigos SET stock = 5 WHERE id = %1").arg(m_abc)));
    const qint64 id = abrir();
    QVERIFY(db().inventarioContarQml(id, m_abc, 2, false).value("ok").toBool());
    QVERIFY(db().inventarioContarQml(id, m_x1, 3, false).value("ok").toBool());
    // The trigger lets the first movement in and aborts the second, so the close fails half way.
    // Both lines must therefore differ from the stock: ABC by 2 - 5 = -3 and X1 by 3 - 0 = 3.
    // RAISE(ABORT) undoes only the failing statement, so the close itself has to take back what it
    // wrote for the first line.
    QVERIFY(m_bd->exec("CREATE TRIGGER t_mau BEFORE INSERT ON stock_movimentos WHEN "
                       "(SELECT COUNT(*) FROM stock_movimentos) >= 1 BEGIN SELECT RAISE(ABORT, 'falha injetada'); END"));

    const QVariantMap r = db().inventarioFecharQml(id, 0);
    QVERIFY(!r.value("ok").toBool());
    QVERIFY(r.value("erro").toString().contains("falha injetada"));
    QCOMPARE(m_bd->valor("SELECT estado || '|' || (data_fim IS NULL) || '|' || sync_pendente FROM inventarios")
                 .toString(),
             QStringLiteral("aberto|1|0"));
    QCOMPARE(contar(*m_bd, "inventario_linhas", "qtd_teorica IS NOT NULL OR diferenca IS NOT NULL"), 0);
    QCOMPARE(contar(*m_bd, "stock_movimentos"), 0);
    QCOMPARE(db().stockTeoricoQml(m_a1, m_abc), 5.0);
    // The article totals are changed along with the warehouse stock, so they have to come back
    // too: ABC is at 5 again, not 2.
    QCOMPARE(m_bd->valor("SELECT group_concat(stock, ' ') FROM (SELECT stock FROM artigos ORDER BY id)").toString(),
             QStringLiteral("5 0 0"));
    QCOMPARE(contar(*m_bd, "log_auditoria", "tipo = 'inventario'"), 0);

    // inside a caller's transaction the failure undoes only the closing
    QVERIFY(db().ligacao().transaction());
    // This row stands for the caller's own work. It must survive the failed close and be
    // committed, so the close may not roll back the transaction it was called in.
    QVERIFY(m_bd->exec("INSERT INTO config (chave, valor) VALUES ('marca_chamador', '1')"));
    QVERIFY(!db().inventarioFecharQml(id, 0).value("ok").toBool());
    QVERIFY(db().ligacao().commit());
    QCOMPARE(m_bd->valor("SELECT valor FROM config WHERE chave = 'marca_chamador'").toString(), QStringLiteral("1"));
    QCOMPARE(contar(*m_bd, "stock_movimentos"), 0);
}

// A count of every kind of line: shortages and surpluses, a difference
// below the threshold, an article without a stock row in the warehouse, a
// counted zero, decimals, stock in another warehouse; 300 articles in all.
qint64 TstInventarios::contagemVariada(BdTeste &bd)
{
    const int a1 = bd.db().armazemPrincipalId();
    const int a2 = bd.valor("SELECT id FROM armazens WHERE codigo = 'ARM02'").toInt();
    // QVERIFY returns without a value, which a function returning qint64 does not allow. The
    // lambda gives it a void function to leave; on failure the code after it still runs.
    [&] {
        QVERIFY(a2 > 0);
        QVERIFY(bd.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                        "INSERT INTO artigos (codigo, designacao, stock, uid) SELECT 'V' || i, 'Variado ' || i, "
                        "(i % 11) * 1.5, 'uv' || i FROM n"));
        // Ids divisible by 7 get no row in the main warehouse, ids divisible by 5 have 3.0004
        // taken off, and ids divisible by 3 also have 2.5 in ARM02. The blank in id % 11 matters:
        // QString::arg would take %11 for a place marker.
        QVERIFY(bd.exec(QStringLiteral("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) "
                                       "SELECT id, %1, (id % 11) * 1.25 - 3.0004 * (id % 5 = 0) FROM artigos "
                                       "WHERE codigo LIKE 'V%' AND id % 7 <> 0 UNION ALL "
                                       "SELECT id, %2, 2.5 FROM artigos WHERE codigo LIKE 'V%' AND id % 3 = 0")
                            .arg(a1)
                            .arg(a2)));
    }();
    const qint64 id = bd.db().inventarioNovoQml(a1, 0).value("id").toLongLong();
    QSqlQuery q(bd.db().ligacao());
    // Counting in descending id order makes the line order differ from the article order, so a
    // close that walked the articles instead of the lines would give its movements other ids.
    q.exec("SELECT id FROM artigos WHERE codigo LIKE 'V%' ORDER BY id DESC");
    while (q.next()) {
        const int artigo = q.value(0).toInt();
        // Id 13 is counted as 0 against 2.5, a shortage. Id 4 is counted as 5.0004 against 5,
        // below the threshold. Id 7 gives 8.75 + 0.333 = 9.083 with no stock row, a surplus.
        const double qtd = artigo % 13 == 0 ? 0.0 : (artigo % 11) * 1.25 + (artigo % 4 == 0 ? 0.0004 : artigo % 3 * 0.333);
        if (!bd.db().inventarioContarQml(id, artigo, qtd, false).value("ok").toBool())
            qWarning() << "contagem" << artigo;
    }
    return id;
}

void TstInventarios::fecharComoAntes_data()
{
    QTest::addColumn<bool>("emFundo");
    QTest::newRow("na ligação da loja") << false;
    QTest::newRow("numa ligação própria, noutro fio") << true;
}

// The close writes what the previous version wrote, row for row, on the shop
// connection and on a connection of its own; the shop connection then sees
// it and writes on.
void TstInventarios::fecharComoAntes()
{
    QFETCH(bool, emFundo);
    // Two separate databases filled by the same steps, so that ids come out equal and the
    // snapshots can be compared with their ids included.
    BdTeste antes(QStringLiteral("antes")), agora(QStringLiteral("agora"));
    for (BdTeste *bd : {&antes, &agora}) {
        QVERIFY(bd->valido());
        QVERIFY(bd->exec("INSERT INTO armazens (codigo, nome, ativo, ordem) VALUES ('ARM02', 'Cave', 1, 2)"));
    }
    const qint64 idAntes = contagemVariada(antes);
    fecharPeloCaminhoAntigo(antes.db(), idAntes, 3);

    const qint64 id = contagemVariada(agora);
    // Checked first because the snapshot contains the count's id, in its lines and as the document
    // of its movements. Different ids would make the later comparison fail for no useful reason.
    QCOMPARE(id, idAntes);
    DatabaseManager &db = agora.db();
    bool correu = false;
    Progresso progresso;
    // The leading :: is needed: the bool fetched above has the same name and hides the function.
    const QVariantMap r = emFundo ? db.inventarioFechar(id, 3, ::emFundo(db, &correu), &progresso)
                                  : db.inventarioFecharQml(id, 3);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    // Shows which route really ran. Without it the background row could pass although the work
    // never reached the other connection.
    QCOMPARE(correu, emFundo);
    const int ajustados = contar(antes, "stock_movimentos");
    // Keeps the comparison meaningful: with few or no movements two equal snapshots would prove
    // little.
    QVERIFY(ajustados > 150);
    QCOMPARE(r.value("ajustados").toInt(), ajustados);
    QCOMPARE(r.value("contados").toLongLong(), 300);
    QCOMPARE(fotografiaStock(agora), fotografiaStock(antes));
    // Progress counts lines, including those that need no movement, so it ends at 300 and not at
    // the number of adjustments.
    if (emFundo)
        QCOMPARE(progresso.feitos(), 300);
    QCOMPARE(agora.valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'inventario'").toString(),
             QStringLiteral("%1 fechado — 300 artigo(s) contado(s), %2 acerto(s)").arg(r.value("ref").toString()).arg(ajustados));
    // The shop connection must see the count as closed; otherwise it would offer the old one for
    // resuming instead of opening another.
    QCOMPARE(db.inventarioNovoQml(0, 0).value("existente").toBool(), false);
}

// Cancel before the close ends writes nothing; the count stays open and
// closes later.
void TstInventarios::fecharCancelado()
{
    const qint64 id = contagemVariada(*m_bd);
    const QString antes = fotografiaStock(*m_bd);
    bool correu = false;
    Progresso progresso;
    // Cancelled before the call, so the outcome does not depend on timing. The work still starts,
    // as correu shows, and the cancellation is noticed inside it.
    progresso.cancelar();
    const QVariantMap r = db().inventarioFechar(id, 0, emFundo(db(), &correu), &progresso);
    QVERIFY(correu);
    QCOMPARE(r.value("ok").toBool(), false);
    QCOMPARE(r.value("cancelado").toBool(), true);
    QCOMPARE(r.value("erro").toString(), I18n::t("progresso.cancelado"));
    QCOMPARE(fotografiaStock(*m_bd), antes);
    QCOMPARE(contar(*m_bd, "log_auditoria", "tipo = 'inventario'"), 0);
    // The same count then closes on the shop connection, so the cancelled run left neither a lock
    // on the file nor a changed state behind.
    QVERIFY(db().inventarioFecharQml(id, 0).value("ok").toBool());
}

void TstInventarios::anularERemover()
{
    stockArmazem(*m_bd, m_abc, m_a1, 5);
    const qint64 aberto = abrir(m_a1);
    // The second count goes to the other warehouse, since asking again for the first would only
    // resume the open one.
    const qint64 fechado = abrir(m_a2);
    for (qint64 id : {aberto, fechado}) {
        QVERIFY(db().inventarioContarQml(id, m_abc, 1, true).value("ok").toBool());
        QVERIFY(db().inventarioContarQml(id, m_x1, 1, true).value("ok").toBool());
    }
    QVERIFY(db().inventarioFecharQml(fechado, 0).value("ok").toBool());
    // Removing a line answers with a plain bool: false for a count that is no longer open, and
    // also for a line that is already gone.
    QVERIFY(!db().inventarioRemoverLinhaQml(fechado, m_x1));
    QVERIFY(db().inventarioRemoverLinhaQml(aberto, m_x1));
    QVERIFY(!db().inventarioRemoverLinhaQml(aberto, m_x1));
    QCOMPARE(db().inventarioAnularQml(fechado, 0).value("erro").toString(), I18n::t("inv.erro_fechado"));

    // Taken after the other count was closed, because that close wrote movements of its own. What
    // matters is that annulling adds none.
    const int movimentos = contar(*m_bd, "stock_movimentos");
    QVERIFY(db().inventarioAnularQml(aberto, 0).value("ok").toBool());
    // Annulling keeps the lines as a record and marks the count for sync, but the stock stays at 5
    // although 1 was counted.
    QCOMPARE(contagens(aberto), QStringLiteral("ABC=1"));
    QCOMPARE(contar(*m_bd, "stock_movimentos"), movimentos);
    QCOMPARE(db().stockTeoricoQml(m_a1, m_abc), 5.0);
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT estado || '|' || sync_pendente FROM inventarios WHERE id = %1").arg(aberto))
                 .toString(),
             QStringLiteral("anulado|1"));
    QCOMPARE(db().inventarioAnularQml(aberto, 0).value("erro").toString(), I18n::t("inv.erro_fechado"));
}

void TstInventarios::detalheELista()
{
    stockArmazem(*m_bd, m_abc, m_a1, 5);
    const qint64 id = abrir(m_a1);
    QVERIFY(db().inventarioContarQml(id, m_abc, 7, true).value("ok").toBool());
    QVERIFY(db().inventarioContarQml(id, m_x1, 2, true).value("ok").toBool());
    // This setting decides whether the detail shows the recorded stock and the deviation at all.
    // It is switched to the opposite value further down.
    QVERIFY(db().configSet("stock_inv_desvio", "sempre"));

    QVariantMap d = db().inventarioDetalheQml(id, 0);
    QCOMPARE(d.value("verTeorico").toBool(), true);
    QCOMPARE(d.value("armazem").toString(), QStringLiteral("Armazém Principal"));
    QVariantList l = d.value("linhas").toList();
    QCOMPARE(l.size(), 2);
    QCOMPARE(l.first().toMap().value("codigo").toString(), QStringLiteral("X1"));  // newest first
    QCOMPARE(l.last().toMap().value("teorico").toDouble(), 5.0);                   // live stock
    QCOMPARE(l.last().toMap().value("desvio").toDouble(), 2.0);
    // While the count is open the recorded stock is read at each call, so the change from 5 to 6
    // shows at once.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE stock_armazem SET stock = 6 WHERE artigo_id = %1").arg(m_abc)));
    QCOMPARE(db().inventarioDetalheQml(id, 0).value("linhas").toList().last().toMap().value("teorico").toDouble(), 6.0);

    QVERIFY(db().inventarioFecharQml(id, 0).value("ok").toBool());
    // After the close the figures are frozen: stock is now 100, but the line still shows 6 and a
    // deviation of 7 - 6 = 1.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE stock_armazem SET stock = 100 WHERE artigo_id = %1").arg(m_abc)));
    l = db().inventarioDetalheQml(id, 0).value("linhas").toList();
    QCOMPARE(l.last().toMap().value("teorico").toDouble(), 6.0);  // stored at closing
    QCOMPARE(l.last().toMap().value("desvio").toDouble(), 1.0);

    const qint64 anulado = abrir(m_a2);
    QVERIFY(db().inventarioContarQml(anulado, m_abc, 3, true).value("ok").toBool());
    QVERIFY(db().inventarioAnularQml(anulado, 0).value("ok").toBool());
    QCOMPARE(db().inventarioDetalheQml(anulado, 0).value("linhas").toList().first().toMap().value("teorico").toDouble(),
             0.0);

    QVERIFY(db().configSet("stock_inv_desvio", "nunca"));
    d = db().inventarioDetalheQml(id, 0);
    QCOMPARE(d.value("verTeorico").toBool(), false);
    // With the setting off the two keys are absent, not merely zero, so the caller cannot show
    // them by mistake. QVariantMap sorts its keys, hence the alphabetical list.
    QCOMPARE(d.value("linhas").toList().first().toMap().keys(),
             (QStringList{"artigo_id", "codigo", "contada", "designacao"}));
    QCOMPARE(db().inventarioDetalheQml(999, 0), (QVariantMap{{"ok", false}}));

    // The count in this warehouse was closed above, so this opens a third one, which must lead the
    // list although it has no lines.
    const qint64 novo = abrir(m_a1);
    const QVariantList lista = db().inventariosListarQml();
    QCOMPARE(lista.size(), 3);
    QCOMPARE(lista.first().toMap().value("id").toLongLong(), novo);  // open counts first
    QCOMPARE(lista.at(1).toMap().value("estado").toString(), QStringLiteral("anulado"));
    QCOMPARE(lista.at(2).toMap().value("linhas").toInt(), 2);
    // Sixteen characters is a date and time down to the minute, without the seconds.
    QCOMPARE(lista.at(2).toMap().value("inicio").toString().size(), 16);
}

void TstInventarios::importarRegras_data()
{
    QTest::addColumn<QByteArray>("conteudo");
    // The count expected afterwards in the form contagens returns; empty when no line matched an
    // article.
    QTest::addColumn<QString>("contado");
    // Lines read as data, including those with unknown codes. Headers and blank lines are not
    // counted.
    QTest::addColumn<int>("lidas");
    QTest::addColumn<int>("naoEncontrados");
    QTest::newRow("código de barras;12") << QByteArray("5601;12") << "ABC=12" << 1 << 0;
    QTest::newRow("embalagem de 6 x 2") << QByteArray("5606;2") << "CX=12" << 1 << 0;
    // With semicolons as separators the comma stays a decimal sign, and fields after the quantity
    // are ignored.
    QTest::newRow("vírgula decimal e campo a mais") << QByteArray("ABC;1,5;nota") << "ABC=1.5" << 1 << 0;
    QTest::newRow("TAB") << QByteArray("ABC\t2") << "ABC=2" << 1 << 0;
    QTest::newRow("espaços") << QByteArray("ABC   2") << "ABC=2" << 1 << 0;
    // Without a semicolon the comma separates too. The line splits into ABC, 1 and 5, and the last
    // field is the quantity, so 5 is counted and not 1.5.
    QTest::newRow("espaço e vírgula: último campo") << QByteArray("ABC 1,5") << "ABC=5" << 1 << 0;
    QTest::newRow("aspas") << QByteArray("\"ABC\";\"4\"") << "ABC=4" << 1 << 0;
    QTest::newRow("; no início") << QByteArray(";ABC;4") << "ABC=4" << 1 << 0;
    QTest::newRow("cabeçalho no topo") << QByteArray("codigo;quantidade\nABC;3") << "ABC=3" << 1 << 0;
    QTest::newRow("CRLF e linhas em branco") << QByteArray("\r\n\r\nABC;1\r\n\r\nX1;2\r\n") << "ABC=1 X1=2" << 2 << 0;
    // The literal is split after the BOM because a hex escape takes in every hex digit that
    // follows, and A, B and C are such digits.
    QTest::newRow("BOM UTF-8") << QByteArray("\xEF\xBB\xBF" "ABC;7\n") << "ABC=7" << 1 << 0;
    // Lines add up per article, whether it is named by code or by barcode: 1 + 2 + 3 = 6. Codes
    // are case sensitive, so abc is the one not found, yet its line counts as read.
    QTest::newRow("mesmo código três vezes") << QByteArray("ABC;1\nabc;9\nABC;2\n5601;3") << "ABC=6" << 4 << 1;
    QByteArray desconhecidos;
    for (int i = 0; i < 60; ++i)
        desconhecidos += "Z" + QByteArray::number(i) + ";1\n";
    // All 60 lines are read, but the list of codes not found stops at 50.
    QTest::newRow("60 códigos desconhecidos") << desconhecidos << "" << 60 << 50;
}

void TstInventarios::importarRegras()
{
    QFETCH(QByteArray, conteudo);
    QFETCH(QString, contado);
    QFETCH(int, lidas);
    QFETCH(int, naoEncontrados);
    const qint64 id = abrir();
    const QVariantMap r = db().inventarioImportarQml(id, ficheiro(conteudo), false);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(contagens(id), contado);
    QCOMPARE(r.value("lidas").toInt(), lidas);
    // The expected text holds one equals sign per article, so counting them gives the number of
    // articles. It differs from the lines read when codes repeat.
    QCOMPARE(r.value("artigos").toInt(), contado.isEmpty() ? 0 : int(contado.count('=')));
    const QStringList nao = r.value("naoEncontrados").toStringList();
    QCOMPARE(nao.size(), naoEncontrados);
    // The list keeps the first codes in file order, Z0 to Z49, and drops the later ones.
    if (naoEncontrados == 50)
        QCOMPARE(nao.last(), QStringLiteral("Z49"));
}

void TstInventarios::importarRecusaNadaRegista_data()
{
    QTest::addColumn<QByteArray>("conteudo");
    QTest::addColumn<bool>("fechado");
    QTest::addColumn<QString>("erro");
    QTest::newRow("linha só com código") << QByteArray("ABC;1\nX1\nX1;2") << false
                                         << I18n::t("inv.erro_linha", {{"linha", 2}});
    QTest::newRow("quantidade ilegível") << QByteArray("codigo;qtd\n\nABC;1\nX1;1e3") << false
                                         << I18n::t("inv.erro_linha", {{"linha", 4}});
    QTest::newRow("quantidade acima do limite") << QByteArray("ABC;1\nX1;100000.5") << false
                                                << I18n::t("inv.erro_linha_qtd", {{"linha", 2}, {"maximo", "100000"}});
    // Far beyond a 64-bit integer. It must be refused as over the limit, not as unreadable and not
    // after wrapping round to a small value.
    QTest::newRow("quantidade de 27 algarismos")
        << QByteArray("X1;100000000000000000000000000") << false
        << I18n::t("inv.erro_linha_qtd", {{"linha", 1}, {"maximo", "100000"}});
    // Each line is within the limit but the sum, 120000, is not. A total belongs to no single
    // line, so the error names the code.
    QTest::newRow("total acima do limite") << QByteArray("X1;60000\nX1;60000") << false
                                           << I18n::t("inv.erro_codigo", {{"codigo", "X1"}, {"erro", I18n::t("inv.erro_qtd")}});
    // A negative line is allowed as a correction; the total decides. Here 1 - 3 = -2, which is
    // refused, and the valid ABC line goes with it.
    QTest::newRow("total negativo") << QByteArray("ABC;2\nX1;1\nX1;-3") << false
                                    << I18n::t("inv.erro_codigo", {{"codigo", "X1"}, {"erro", qtdInvalida()}});
    // The error names the code as written in the file, the barcode 5601, not the article code ABC.
    QTest::newRow("inventário fechado") << QByteArray("5601;2\nX1;1") << true
                                        << I18n::t("inv.erro_codigo",
                                                   {{"codigo", "5601"}, {"erro", I18n::t("inv.erro_fechado")}});
}

void TstInventarios::importarRecusaNadaRegista()
{
    QFETCH(QByteArray, conteudo);
    QFETCH(bool, fechado);
    QFETCH(QString, erro);
    const qint64 id = abrir();
    // This line was there before the import and must come through unchanged. It also shows that a
    // refused import does not clear the count.
    QVERIFY(db().inventarioContarQml(id, m_cx, 1, false).value("ok").toBool());
    if (fechado)
        QVERIFY(db().inventarioAnularQml(id, 0).value("ok").toBool());
    const QVariantMap r = db().inventarioImportarQml(id, ficheiro(conteudo), true);
    // The whole answer is compared, so a refusal may carry no totals or other keys besides these
    // two.
    QCOMPARE(r, (QVariantMap{{"ok", false}, {"erro", erro}}));
    QCOMPARE(contagens(id), QStringLiteral("CX=1"));
}

// Codes that could not be looked up are no "codes not found": the import
// fails with the reason and records nothing.
void TstInventarios::importarLeituraFalhada()
{
    const qint64 id = abrir();
    QVERIFY(db().inventarioContarQml(id, m_cx, 1, false).value("ok").toBool());
    // Renaming the table makes the barcode look-up fail in SQL. ABC can be found by its own code,
    // yet it may not be recorded while another code remains unknown.
    QVERIFY(m_bd->exec("ALTER TABLE artigo_barcodes RENAME TO artigo_barcodes_fora"));
    const QVariantMap r = db().inventarioImportarQml(id, ficheiro("ABC;2\n5601;1"), true);
    // Put back before the checks, because a failing QVERIFY leaves the function at once.
    QVERIFY(m_bd->exec("ALTER TABLE artigo_barcodes_fora RENAME TO artigo_barcodes"));
    QVERIFY(!r.value("ok").toBool());
    QVERIFY2(r.value("erro").toString().contains("artigo_barcodes"), qPrintable(r.value("erro").toString()));
    QCOMPARE(contagens(id), QStringLiteral("CX=1"));
}

void TstInventarios::importarSomarOuSubstituir()
{
    const qint64 id = abrir();
    const QString f = ficheiro("ABC;1\nABC;2\nABC;3\n");
    for (bool somar : {false, true}) {
        // Each round starts from 10 and 5, set by replacing, so the second does not build on what
        // the first left.
        QVERIFY(db().inventarioContarQml(id, m_abc, 10, false).value("ok").toBool());
        QVERIFY(db().inventarioContarQml(id, m_x1, 5, false).value("ok").toBool());
        QVERIFY(db().inventarioImportarQml(id, f, somar).value("ok").toBool());
        // The file's three lines first add up to 6. That total then replaces the 10 or is added to
        // it for 16; the single lines never replace each other. X1 is not in the file and keeps
        // its 5 either way.
        QCOMPARE(contagens(id), somar ? QStringLiteral("ABC=16 X1=5") : QStringLiteral("ABC=6 X1=5"));
    }
}

void TstInventarios::importarCaminhoEUrl()
{
    const qint64 id = abrir();
    const QString f = ficheiro("X1;2\n");
    // A file dialog in QML hands over a file URL, other callers a plain path. Both must reach the
    // same file, and adding twice gives 2 + 2 = 4.
    QVERIFY(db().inventarioImportarQml(id, QUrl::fromLocalFile(f).toString(), true).value("ok").toBool());
    QVERIFY(db().inventarioImportarQml(id, f, true).value("ok").toBool());
    QCOMPARE(contagens(id), QStringLiteral("X1=4"));
    const QVariantMap r = db().inventarioImportarQml(id, m_dir.filePath("nao-existe.csv"), true);
    QVERIFY(!r.value("ok").toBool());
    // The message built with an empty reason is the fixed beginning. The reason after it comes
    // from the system and may vary, so only the beginning is compared.
    QVERIFY(r.value("erro").toString().startsWith(I18n::t("inv.erro_ficheiro", {{"erro", ""}})));
}

void TstInventarios::importarCodificacao_data()
{
    QTest::addColumn<QByteArray>("conteudo");
    QTest::addColumn<QString>("codificacao"); // empty: refused
    QTest::addColumn<QString>("resultado");   // the code not found, or the refusal's detail
    QTest::newRow("UTF-8") << QByteArray("ABC;1\nCAF\xC3\x89;2") << "UTF-8" << QString::fromUtf8("CAFÉ");
    QTest::newRow("UTF-8 com BOM") << QByteArray("\xEF\xBB\xBF" "CAF\xC3\x89;2") << "UTF-8" << QString::fromUtf8("CAFÉ");
    // C9 opens a two-byte sequence in UTF-8, but the semicolon after it cannot continue one. The
    // file is therefore not UTF-8 and is read as Windows-1252, where C9 is É.
    QTest::newRow("Windows-1252") << QByteArray("ABC;1\nCAF\xC9;2") << "Windows-1252" << QString::fromUtf8("CAFÉ");
    QTest::newRow("Windows-1252 com euro") << QByteArray("\x80X;1") << "Windows-1252" << QString::fromUtf8("€X");
    // 81 is neither valid UTF-8 here nor assigned in Windows-1252, so no reading is left and the
    // file is refused.
    QTest::newRow("byte sem carácter em Windows-1252") << QByteArray("CAF\x81;1") << "" << "Windows-1252";
    // The BOM declares UTF-8, so a bad byte after it is an error and there is no second attempt as
    // Windows-1252.
    QTest::newRow("BOM com UTF-8 errado") << QByteArray("\xEF\xBB\xBF" "CAF\xC9;1") << "" << "UTF-8";
    // The length is given because the data contains NUL bytes, where a plain literal would end.
    // The last piece is split off because \0 followed by 1 would be read as one octal escape.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE" "A\0B\0;\0" "1\0", 10) << "" << "UTF-16";
    QTest::newRow("binário") << QByteArray("ABC;1\n\0\0\0", 9) << "" << "NUL";
}

void TstInventarios::importarCodificacao()
{
    QFETCH(QByteArray, conteudo);
    QFETCH(QString, codificacao);
    QFETCH(QString, resultado);
    const qint64 id = abrir();
    const QVariantMap r = db().inventarioImportarQml(id, ficheiro(conteudo), false);
    if (codificacao.isEmpty()) {
        QCOMPARE(r, (QVariantMap{{"ok", false}, {"erro", I18n::t("inv.erro_codificacao", {{"detalhe", resultado}})}}));
        QCOMPARE(contagens(id), QString());
        return;
    }
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(r.value("codificacao").toString(), codificacao);
    // The accented code belongs to no article, so it comes back in this list. That is how the test
    // sees which characters the bytes were decoded into.
    QCOMPARE(r.value("naoEncontrados").toStringList(), QStringList{resultado});
    // The summary says when the file was not UTF-8.
    QCOMPARE(r.value("aviso").toString(), codificacao == "UTF-8" ? QString()
                                                                 : I18n::t("inv.aviso_codificacao", {{"codificacao", codificacao}}));
}

void TstInventarios::importarSoFicheirosNormais_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("pasta") << "pasta";
    QTest::newRow("dispositivo") << "dispositivo";
    QTest::newRow("maior do que 20 MB") << "grande";
    QTest::newRow("ligação para um ficheiro") << "ligacao";
}

void TstInventarios::importarSoFicheirosNormais()
{
    QFETCH(QString, tipo);
    const qint64 id = abrir();
    QString caminho = m_dir.filePath("especial_" + tipo);
    QString erro;
    if (tipo == "fifo") {
#ifdef Q_OS_WIN
        QSKIP("no FIFO here");
#else
        // Opening a FIFO for reading blocks until something writes to it, and nothing does here.
        // The import has to look at the kind of file before opening it.
        QCOMPARE(::mkfifo(QFile::encodeName(caminho).constData(), 0600), 0);
        erro = I18n::t("inv.erro_nao_ficheiro", {{"caminho", caminho}});
#endif
    } else if (tipo == "pasta") {
        QVERIFY(QDir().mkpath(caminho));
        erro = I18n::t("inv.erro_nao_ficheiro", {{"caminho", caminho}});
    } else if (tipo == "dispositivo") {
        // Reading this device never reaches an end, so a reader that simply read everything would
        // not return.
        caminho = "/dev/zero";
        if (!QFile::exists(caminho))
            QSKIP("no /dev/zero");
        erro = I18n::t("inv.erro_nao_ficheiro", {{"caminho", caminho}});
    } else if (tipo == "grande") {
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write("X1;1\n") == 5);
        // One byte over 20 MB, which still shows as 20.0 in the message. The first line is valid,
        // so the size is the only reason to refuse.
        QVERIFY(f.resize(20 * 1024 * 1024 + 1));
        erro = I18n::t("inv.erro_ficheiro_grande", {{"tamanho", "20.0"}, {"maximo", "20"}});
    } else {
        // A link to a normal file is accepted. erro stays empty, which sends the checks below down
        // the success branch.
        QVERIFY(QFile::link(ficheiro("X1;3\n"), caminho));
    }
    QElapsedTimer relogio;
    relogio.start();
    const QVariantMap r = db().inventarioImportarQml(id, caminho, false);
    // Guards against an import that waits on the file or reads far too much of it before refusing.
    QVERIFY2(relogio.elapsed() < 5000, "the import waited on the file");
    if (erro.isEmpty()) {
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        QCOMPARE(contagens(id), QStringLiteral("X1=3"));
    } else {
        QCOMPARE(r, (QVariantMap{{"ok", false}, {"erro", erro}}));
        QCOMPARE(contagens(id), QString());
    }
}

void TstInventarios::importarGrandeNaoPara()
{
    // A file near the cap is read off the GUI thread: its timers keep running.
    QByteArray conteudo;
    conteudo.reserve(19 * 1024 * 1024);
    int n = 0;
    // Stops just past 19 MB, below the 20 MB limit. The codes repeat after 5000, so the file is
    // long without holding millions of different codes; n ends as the number of lines.
    while (conteudo.size() < 19 * 1024 * 1024)
        conteudo += "Z" + QByteArray::number(n++ % 5000) + ";1\n";
    const QString f = ficheiro(conteudo);
    const qint64 id = abrir();
    int batidas = 0;
    QTimer relogio;
    // The timer fires only if this thread's event loop runs during the call. An import that
    // blocked the thread would leave batidas at 0.
    QObject::connect(&relogio, &QTimer::timeout, [&batidas] { ++batidas; });
    relogio.start(5);
    QElapsedTimer tempo;
    tempo.start();
    const QVariantMap r = db().inventarioImportarQml(id, f, false);
    const qint64 ms = tempo.elapsed();
    relogio.stop();
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(r.value("lidas").toInt(), n);
    QVERIFY2(batidas > 0, qPrintable(QStringLiteral("no timer ran during %1 ms").arg(ms)));
}

// The import run as the count page runs it (file, look-up and write on a
// connection of its own off the GUI thread) answers and records what the
// import on the shop connection does; a refusal or Cancel there records nothing.
void TstInventarios::importarEmFundo()
{
    QByteArray conteudo = "codigo;quantidade\n";
    for (int i = 1; i <= 400; ++i)
        conteudo += (i % 9 == 0 ? "EAN" + QByteArray::number(i % 50) : "V" + QByteArray::number(i % 350)) + ";"
            + QByteArray::number(i % 7) + (i % 2 ? ",5" : "") + "\n";
    const QString f = ficheiro(conteudo);
    QStringList respostas, fotografias;
    for (bool fundo : {false, true}) {
        // Both passes start from an equal new database, so ids match and the snapshots can be
        // compared directly.
        BdTeste bd(fundo ? QStringLiteral("fundo") : QStringLiteral("loja"));
        QVERIFY(bd.valido());
        QVERIFY(bd.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                        "INSERT INTO artigos (codigo, designacao, uid) SELECT 'V' || i, 'Variado ' || i, 'uv' || i FROM n"));
        // Every third barcode stands for a pack of six, so EAN9 with 2,5 counts 15.
        QVERIFY(bd.exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, uid) SELECT uid, "
                        "'EAN' || (id % 40), CASE WHEN id % 3 = 0 THEN 6 ELSE 0 END, 'b' || id FROM artigos WHERE id <= 40"));
        const qint64 id = bd.db().inventarioNovoQml(0, 0).value("id").toLongLong();
        // A quantity counted beforehand makes adding visible: an import that replaced it would
        // lose this 10.
        QVERIFY(bd.db().inventarioContarQml(id, 5, 10, false).value("ok").toBool());
        bool correu = false;
        Progresso progresso;
        const QVariantMap r = fundo ? bd.db().inventarioImportar(id, f, true, emFundo(bd.db(), &correu), &progresso)
                                    : bd.db().inventarioImportarQml(id, f, true);
        QCOMPARE(correu, fundo);
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        QStringList resposta;
        // Turns the whole answer into text, lists and single values alike, so a key present in
        // only one of the passes is noticed. The map goes through its keys in sorted order, which
        // keeps the two texts comparable.
        for (auto it = r.constBegin(); it != r.constEnd(); ++it)
            resposta << it.key() + "=" + it.value().toStringList().join(",") + it.value().toString();
        respostas << resposta.join(" ");
        fotografias << fotografiaStock(bd);

        if (fundo) {
            // a total below zero refuses the whole file; so does Cancel
            const QString antes = fotografiaStock(bd);
            // V1 alone would be valid, but V2 ends at -5, so neither is recorded. The snapshot
            // below covers this refusal and the cancelled run together.
            const QVariantMap recusa =
                bd.db().inventarioImportar(id, ficheiro("V1;2\nV2;-5\n"), false, emFundo(bd.db(), &correu), &progresso);
            QVERIFY(!recusa.value("ok").toBool());
            QCOMPARE(recusa.value("erro").toString(),
                     I18n::t("inv.erro_codigo", {{"codigo", "V2"}, {"erro", qtdInvalida()}}));
            Progresso cancelado;
            cancelado.cancelar();
            const QVariantMap c = bd.db().inventarioImportar(id, f, false, emFundo(bd.db(), &correu), &cancelado);
            QCOMPARE(c.value("cancelado").toBool(), true);
            QCOMPARE(fotografiaStock(bd), antes);
        }
    }
    // Index 0 is the import on the shop connection, index 1 the one in the background.
    QCOMPARE(respostas.at(1), respostas.at(0));
    QCOMPARE(fotografias.at(1), fotografias.at(0));
    // A count line has nine colons, so this floor of 2700 keeps two nearly empty snapshots from
    // passing as equal.
    QVERIFY(fotografias.at(0).count(':') > 300 * 9);
}

// The class with Q_OBJECT is declared in this source file, so its moc code has to be included
// after it, where the declaration is already known.
QTEST_MAIN(TstInventarios)
#include "tst_inventarios.moc"
