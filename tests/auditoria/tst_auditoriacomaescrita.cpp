/*
 * Puts each audited write of a shop database through two trials: a child process that dies at the
 * audit insert, and a run in this process where a trigger refuses the audit line. casos() feeds
 * both tests, so an audited write is covered by adding one entry there. The death test prepares a
 * shop, closes it, starts this same executable with a switch and the case name, then reopens the
 * file and compares it with what it read before. main() therefore has two roles and picks the
 * child one before Qt Test sees the arguments. Parent and child share nothing but the database
 * file and that case name.
 */
#include "../guias/ApoioGuias.h"
#include "FiscalTeste.h"
#include "MorteNoSql.h"
#include "TestSupport.h"

#include "catalogo/ArtigoGestao.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "guias/Guia.h"
#include "pagamento/Parcela.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include <cstdio>
#include <functional>

// The audit line of a write goes in the write's own transaction. The trail
// never interrupts what it records (a line that cannot be written leaves the
// write done), so what is shown is the other half: a program that ends at the
// audit line, as in a crash, leaves neither the write nor its line.
class TstAuditoriaComAEscrita : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void mortaNaLinhaDeAuditoria_data();
    void mortaNaLinhaDeAuditoria();
    void linhaQueFalhaNaoInterrompe_data();
    void linhaQueFalhaNaoInterrompe();

private:
    // Made once in initTestCase() and kept until the test object goes, so it outlives the database
    // of each row.
    std::unique_ptr<ChaveTeste> m_chave;
};

namespace {

// One audited write: its audit kind, the shop it needs, the write (its
// refusal, empty when done) and a query of what it records.
struct CasoAuditado {
    // The log_auditoria.tipo value the write leaves. Both triggers and linhasDoTipo() filter on
    // it, so audit lines of other kinds pass through and are not counted.
    QString tipo;
    // Runs before the state is first read, so whatever it inserts belongs to the "before" picture.
    std::function<bool(BdTeste &)> preparar;
    std::function<QString(DatabaseManager &)> escrever;
    // Has to read differently once the write is done. A query giving the same text both times
    // would fail the second test and prove nothing in the first.
    QString estado;
};

// Brings the ok/erro maps to the convention of escrever, where empty text means done. A map
// without "ok" counts as refused.
QString recusaDe(const QVariantMap &r)
{
    return r.value(QStringLiteral("ok")).toBool() ? QString() : r.value(QStringLiteral("erro")).toString();
}

// In the death test the row is made by the parent and looked up by the child, so its id cannot be
// remembered in a variable. On an empty table MAX(id) gives one NULL row, which becomes 0, the
// same as a failed query.
int ultimoId(DatabaseManager &db, const QString &tabela)
{
    QSqlQuery q(db.ligacao());
    return q.exec(QStringLiteral("SELECT MAX(id) FROM %1").arg(tabela)) && q.next() ? q.value(0).toInt() : 0;
}

bool artigoFarinha(BdTeste &t)
{
    // The cases name article 7 literally, and the price case relies on 1.5 being the price it
    // starts from.
    return operadorTeste(t, 1)
        && t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, baixa_stock, uid) "
                  "VALUES (7, 'FA', 'Farinha', 1.5, 1, 'AF')");
}

bool guiaEmitida(BdTeste &t)
{
    // This emission leaves an audit line of its own, of kind guia_emitir. The cancellation case
    // counts guia_anular, so the two do not mix.
    return ApoioGuias::prepararLoja(t) && operadorTeste(t, 1) && t.db().emitirGuia(ApoioGuias::pedido(), 1).ok;
}

bool vendaPaga(BdTeste &t)
{
    if (!registarSeriesTeste(t, tiposDocumentoTeste()) || !empresaTeste(t) || !abrirCaixaTeste(t, 1))
        return false;
    // Loaded after the company and series are in place and before the sale. The child process
    // loads it again for itself, since memory is not shared with it.
    AppFiscal::carregar(&t.db());
    const ResultadoVenda r =
        t.db().registarVendaReal({}, {itemTeste(0, "X", 10)}, {Parcela("cash", 10, 10)}, 1, {}, {}, {});
    return r.ok;
}

bool vanCarregada(BdTeste &t)
{
    // Loads 10 units of article 1; the closing case later returns 4 of them.
    return ApoioGuias::prepararLoja(t) && t.db().configSet("autovenda_ativo", "1")
        && t.db().configSet("autovenda_matricula", "aa-00-bb")
        && t.db()
               .autovendaEmitirGuiaGlobalQml({QVariantMap{{"artigo_id", 1}, {"quantidade", 10}}}, 0, 1)
               .value("ok")
               .toBool();
}

const QMap<QString, CasoAuditado> &casos()
{
    static const QMap<QString, CasoAuditado> c{
        {"artigo criado",
         {"artigo_criado", [](BdTeste &) { return true; },
          [](DatabaseManager &db) {
              ArtigoGestao a;
              a.designacao = QStringLiteral("Pão de forma");
              a.preco1 = 1.2;
              QString erro;
              return db.gestaoSalvarArtigo(a, erro, nullptr, 1) ? QString() : erro;
          },
          "SELECT COUNT(*) FROM artigos WHERE designacao = 'Pão de forma'"}},
        {"preço alterado",
         {"artigo_preco_alterado", &artigoFarinha,
          [](DatabaseManager &db) {
              ArtigoGestao a;
              // Reads the whole article before saving it back, so that the price, 1.5 to 2.5, is
              // the one field this write changes.
              if (!db.gestaoArtigo(7, a))
                  return QStringLiteral("artigo 7 não lido");
              a.preco1 = 2.5;
              QString erro;
              return db.gestaoSalvarArtigo(a, erro, nullptr, 1) ? QString() : erro;
          },
          "SELECT preco1 FROM artigos WHERE id = 7"}},
        {"compra",
         {"compra",
          [](BdTeste &t) {
              // The purchase finds this supplier by its uid, FM, and not by a row id.
              return artigoFarinha(t) && t.exec("INSERT INTO fornecedores (nome, uid) VALUES ('Moagem', 'FM')");
          },
          [](DatabaseManager &db) {
              const QVariantMap linha{{"artigo_id", 7}, {"quantidade", 2}, {"custo_unit", 1.5}, {"iva", 0}};
              return recusaDe(db.compraGravarQml(
                  {{"fornecedor_uid", "FM"}, {"linhas", QVariantList{linha}}, {"pagamento", "cc"}}, 1));
          },
          "SELECT COUNT(*) FROM compras"}},
        {"documento de armazém",
         {"doc_armazem", &artigoFarinha,
          [](DatabaseManager &db) {
              const QVariantMap linha{{"artigo_id", 7}, {"quantidade", 2}};
              return recusaDe(db.movArmazemGravarQml({{"tipo", "EN"}, {"linhas", QVariantList{linha}}}, 1));
          },
          "SELECT COUNT(*) FROM mov_armazem"}},
        {"guia emitida",
         {"guia_emitir", [](BdTeste &t) { return ApoioGuias::prepararLoja(t) && operadorTeste(t, 1); },
          [](DatabaseManager &db) { return db.emitirGuia(ApoioGuias::pedido(), 1).erro; },
          "SELECT COUNT(*) FROM guias"}},
        {"guia anulada",
         {"guia_anular", &guiaEmitida,
          [](DatabaseManager &db) {
              // The state query below joins the cancelled mark and the number of reversal stock
              // movements with a colon, so a cancellation that kept just one of its two effects
              // would still show.
              QString erro;
              return db.anularGuia(ultimoId(db, "guias"), QStringLiteral("engano"), 1, erro) ? QString() : erro;
          },
          "SELECT anulado || ':' || (SELECT COUNT(*) FROM stock_movimentos WHERE tipo = 'anulacao') FROM guias"}},
        {"contagem anulada",
         {"inventario",
          [](BdTeste &t) {
              return t.exec("INSERT INTO inventarios (id, numero, armazem_id, estado) VALUES (1, 1, 1, 'aberto')");
          },
          [](DatabaseManager &db) { return recusaDe(db.inventarioAnularQml(1, 1)); },
          "SELECT estado FROM inventarios WHERE id = 1"}},
        {"desperdício",
         {"desperdicio", &artigoFarinha,
          [](DatabaseManager &db) {
              return db.registarQuebra({itemTeste(7, "FA", 1.5, 2)}, QStringLiteral("outro"), QString(), 1, {},
                                       QString())
                  .erro;
          },
          "SELECT COUNT(*) FROM quebras"}},
        {"nota de crédito",
         {"nota_credito", &vendaPaga,
          [](DatabaseManager &db) {
              // The sale made in the preparation is in docs too, which is why the state query
              // counts type NC alone.
              return db.emitirNotaCredito(ultimoId(db, "docs"), QStringLiteral("outro"),
                                          QStringLiteral("engano na venda"), 1)
                  .erro;
          },
          "SELECT COUNT(*) FROM docs WHERE doc_type = 'NC'"}},
        {"fecho da autovenda",
         {"autovenda_fecho", &vanCarregada,
          [](DatabaseManager &db) {
              const QVariantMap sobra{{"artigo_id", 1}, {"quantidade", 4}, {"destino", "retorno"}};
              return recusaDe(db.autovendaFecharDiaQml({sobra}, 1, QStringLiteral("Ana")));
          },
          "SELECT COUNT(*) FROM autovenda_fechos"}},
    };
    return c;
}

int linhasDoTipo(BdTeste &t, const QString &tipo)
{
    return t.valor(QStringLiteral("SELECT COUNT(*) FROM log_auditoria WHERE tipo = '%1'").arg(tipo)).toInt();
}

// Child mode: the write of one case on bd, ended by morrer() at its audit line.
int filhoMorreNaAuditoria(const QString &nome, const QString &bd)
{
    const auto c = casos().find(nome);
    // Exit code 3 stands for a setup that failed and 0 for a write that got past the audit line.
    // The parent accepts neither: it waits for kCodigoMorteNoSql.
    if (c == casos().end())
        return 3;
    DatabaseManager db;
    if (!db.ligarSqlite(bd) || !instalarMorteNoSql(db))
        return 3;
    AppFiscal::carregar(&db);
    QSqlQuery q(db.ligacao());
    // A TEMP trigger belongs to this connection and is not stored in the file, so the parent
    // reopens a database without it. Being in the temp schema, it has to name its table as
    // main.log_auditoria.
    if (!q.exec(QStringLiteral("CREATE TEMP TRIGGER morte BEFORE INSERT ON main.log_auditoria "
                               "WHEN NEW.tipo = '%1' BEGIN SELECT morrer(); END")
                    .arg(c->tipo)))
        return 3;
    const QString erro = c->escrever(db);
    // Reached when the trigger never fired. The parent merges stderr into the output it shows on
    // failure, so this text explains the wrong exit code.
    std::fprintf(stderr, "a escrita acabou sem chegar à linha de auditoria: %s\n", qPrintable(erro));
    return 0;
}

void linhasDosCasos()
{
    // The key is both row name and data: it selects a row on the command line and is what the
    // child receives to find its case.
    QTest::addColumn<QString>("caso");
    for (auto it = casos().cbegin(); it != casos().cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key();
}

} // namespace

void TstAuditoriaComAEscrita::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
}

void TstAuditoriaComAEscrita::cleanup()
{
    // AppFiscal was loaded from a database that lived on the test's stack. Clearing it after each
    // row keeps one shop's fiscal data out of the next.
    AppFiscal::carregar(nullptr);
}

void TstAuditoriaComAEscrita::mortaNaLinhaDeAuditoria_data()
{
    linhasDosCasos();
}

void TstAuditoriaComAEscrita::mortaNaLinhaDeAuditoria()
{
    QFETCH(QString, caso);
    // operator[] on a const QMap returns a copy, and the const reference keeps that copy alive to
    // the end of the test.
    const CasoAuditado &c = casos()[caso];
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(c.preparar(t));
    const QString antes = t.valor(c.estado).toString();
    const int linhasAntes = linhasDoTipo(t, c.tipo);
    // The connection holds the file under an exclusive lock, so the child could not work on it
    // while this one is open.
    t.db().fechar();

    QProcess filho;
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(QCoreApplication::applicationFilePath(), {"--morrer-na-auditoria", caso, t.caminho()});
    QVERIFY(filho.waitForFinished(120000));
    const QByteArray saida = filho.readAll();
    // The agreed exit code is the proof that the child reached the audit insert. Without this
    // check, a child that failed early would leave the state unchanged and the comparisons below
    // would pass for the wrong reason.
    QVERIFY2(filho.exitStatus() == QProcess::NormalExit && filho.exitCode() == kCodigoMorteNoSql, saida.constData());

    // Opening the file again discards the child's uncommitted transaction. Had the write been
    // committed ahead of its audit line, a count of 0 would now read 1.
    QVERIFY(t.reabrir());
    QCOMPARE(t.valor(c.estado).toString(), antes);
    QCOMPARE(linhasDoTipo(t, c.tipo), linhasAntes);
}

void TstAuditoriaComAEscrita::linhaQueFalhaNaoInterrompe_data()
{
    linhasDosCasos();
}

void TstAuditoriaComAEscrita::linhaQueFalhaNaoInterrompe()
{
    QFETCH(QString, caso);
    const CasoAuditado &c = casos()[caso];
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(c.preparar(t));
    AppFiscal::carregar(&t.db());
    const QString antes = t.valor(c.estado).toString();
    const int linhasAntes = linhasDoTipo(t, c.tipo);
    // RAISE(ABORT) undoes the refused insert alone and leaves the surrounding transaction open,
    // which is what allows the write to carry on and commit.
    QVERIFY(t.exec(QStringLiteral("CREATE TRIGGER recusa BEFORE INSERT ON log_auditoria WHEN NEW.tipo = '%1' "
                                  "BEGIN SELECT RAISE(ABORT, 'linha recusada'); END")
                       .arg(c.tipo)));
    // Has to exist before the write, since the warning is logged while the write runs.
    CapturaLog log;
    QCOMPARE(c.escrever(t.db()), QString());
    QVERIFY(log.contem(QStringLiteral("DB: falha a gravar log_auditoria")));
    // The state must have moved while the number of audit lines has not: the write is done and its
    // line is missing.
    QVERIFY(t.valor(c.estado).toString() != antes);
    QCOMPARE(linhasDoTipo(t, c.tipo), linhasAntes);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Four arguments are the program, the switch, the case name and the database path. Any other
    // shape goes to Qt Test as usual.
    if (argc == 4 && qstrcmp(argv[1], "--morrer-na-auditoria") == 0)
        return filhoMorreNaAuditoria(QString::fromUtf8(argv[2]), QString::fromLocal8Bit(argv[3]));
    TstAuditoriaComAEscrita t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_auditoriacomaescrita.moc"
