#include "MorteInjetada.h"
#include "TestSupport.h"

#include "catalogo/ArtigoGestao.h"
#include "catalogo/GravacaoArtigo.h"
#include "db/DatabaseManager.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

// The article editor's save on a real shop file: the article, its barcodes and
// its option groups are written together or not at all, whether a step is
// refused or the program is killed half-way; a barcode or the groups that fail
// alone leave the rest saved.
class TstGravacaoArtigo : public QObject {
    Q_OBJECT
private slots:
    void falhaNumPasso_data();
    void falhaNumPasso();
    void novoArtigoConteudoRecusado();
    void mortaEmCadaEscrita_data();
    void mortaEmCadaEscrita();
};

namespace {

// Article 501 with the barcodes P1 and P2 and the option group 3; group 5 free.
bool criarLoja(BdTeste &t)
{
    return t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, uid, sync_pendente) "
                  "VALUES (501, 'A', 'Agua', 1, 'ua', 0)")
        && t.exec("INSERT INTO artigo_barcodes (id, artigo_uid, codigo, quantidade, uid) VALUES "
                  "(1, 'ua', 'P1', 1, 'b1'), (2, 'ua', 'P2', 1, 'b2')")
        && t.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max, uid) VALUES "
                  "(3, 'Ponto', 0, 1, 'g3'), (5, 'Extras', 0, 2, 'g5')")
        && t.exec("INSERT INTO opcoes_grupo_itens (grupo_id, nome) VALUES (3, 'Mal passado'), (5, 'Ovo')")
        && t.exec("INSERT INTO artigo_grupos_opcoes (artigo_id, grupo_id, ordem) VALUES (501, 3, 0)");
}

// The editor's save of article 501: new name and price, P1 removed, P2 renamed,
// NOVO added, groups 5 then 3.
GravacaoArtigo edicao(DatabaseManager &db)
{
    GravacaoArtigo g;
    if (!db.gestaoArtigo(501, g.artigo))
        return g;
    g.artigo.designacao = QStringLiteral("Agua fresca");
    g.artigo.preco1 = 2.5;
    g.barcodes = {{1, QStringLiteral("P1"), 1, false, 0, false, true},
                  {2, QStringLiteral("P2B"), 2, true, 3.5, true, false},
                  {0, QStringLiteral("NOVO"), 6, false, 0, false, false}};
    g.grupos = QList<int>{5, 3};
    return g;
}

QString valor(DatabaseManager &db, const QString &sql)
{
    QSqlQuery q(db.ligacao());
    return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("<%1>").arg(sql);
}

// What the save touches: the article, its live codes, its groups in order and
// its audit rows.
QString estado(DatabaseManager &db)
{
    return valor(db, "SELECT designacao || '/' || preco1 FROM artigos WHERE id = 501") + QLatin1Char('|')
        + valor(db, "SELECT COALESCE(group_concat(codigo || 'x' || quantidade, ','), '') FROM (SELECT codigo, "
                    "quantidade FROM artigo_barcodes WHERE artigo_uid = 'ua' AND COALESCE(apagado, 0) = 0 "
                    "ORDER BY codigo)")
        + QLatin1Char('|')
        + valor(db, "SELECT COALESCE(group_concat(grupo_id, ','), '') FROM (SELECT grupo_id FROM "
                    "artigo_grupos_opcoes WHERE artigo_id = 501 ORDER BY ordem)")
        + QLatin1Char('|')
        + valor(db, "SELECT COUNT(*) FROM log_auditoria WHERE entidade = 'artigo' AND entidade_id = 501");
}

// Every row of the tables the save writes, to compare before and after.
QString tabelas(DatabaseManager &db)
{
    QStringList r;
    for (const char *tabela : {"artigos", "artigo_barcodes", "artigo_grupos_opcoes", "stock_movimentos", "log_auditoria"}) {
        QSqlQuery q(db.ligacao());
        if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(tabela))))
            return QStringLiteral("<%1>").arg(QLatin1String(tabela));
        while (q.next()) {
            QStringList campos;
            for (int i = 0; i < q.record().count(); ++i)
                campos << q.value(i).toString();
            r << QLatin1String(tabela) + QLatin1Char(':') + campos.join(QLatin1Char(','));
        }
    }
    return r.join(QLatin1Char('\n'));
}

const QString kAntes = QStringLiteral("Agua/1|P1x1,P2x1|3|0");
const QString kDepois = QStringLiteral("Agua fresca/2.5|NOVOx6,P2Bx2|5,3|1");

// Child mode: the edit of article 501 on bd, then a normal end.
int filhoGravar(const QString &bd)
{
    DatabaseManager db;
    if (!db.ligarSqlite(bd))
        return 2;
    GravacaoArtigo g = edicao(db);
    std::fputs("pronto\n", stdout);
    std::fflush(stdout);
    QString erro;
    if (!db.gestaoSalvarArtigoEditor(g, erro, 1) || !g.errosBarcodes.isEmpty() || !g.erroGrupos.isEmpty()) {
        std::fprintf(stderr, "falhou: %s %s %s\n", qPrintable(erro), qPrintable(g.errosBarcodes.join(' ')),
                     qPrintable(g.erroGrupos));
        return 3;
    }
    std::fputs("gravado\n", stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace

void TstGravacaoArtigo::falhaNumPasso_data()
{
    QTest::addColumn<QStringList>("preparar");
    QTest::addColumn<bool>("reservada"); // a history restore holds the connection
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("erro");   // part of the refusal's text
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<QString>("codigoRecusado"); // the one barcode reported
    QTest::addColumn<bool>("erroGrupos");

    const QString recusa = QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'recusado'); END");
    QTest::newRow("tudo gravado") << QStringList() << false << true << QString() << kDepois << QString() << false;
    QTest::newRow("artigo recusado") << QStringList{"CREATE TRIGGER t BEFORE UPDATE ON artigos" + recusa} << false
                                     << false << "recusado" << kAntes << QString() << false;
    // The net content is written in the same save.
    QTest::newRow("conteúdo recusado") << QStringList{"CREATE TRIGGER t BEFORE UPDATE OF conteudo_qtd ON artigos" + recusa}
                                       << false << false << "recusado" << kAntes << QString() << false;
    QTest::newRow("escrita do restauro em curso")
        << QStringList() << true << false << I18n::t(QStringLiteral("sync.erro_escrita_em_curso")) << kAntes
        << QString() << false;
    // The groups' write leaves a deferred key unresolved: the commit is refused.
    QTest::newRow("confirmação recusada")
        << QStringList{"PRAGMA foreign_keys = ON", "CREATE TABLE tt_pai (id INTEGER PRIMARY KEY)",
                       "CREATE TABLE tt_filho (pai INTEGER REFERENCES tt_pai(id) DEFERRABLE INITIALLY DEFERRED)",
                       "CREATE TRIGGER t AFTER INSERT ON artigo_grupos_opcoes BEGIN "
                       "INSERT INTO tt_filho (pai) VALUES (7); END"}
        << false << false << "FOREIGN KEY" << kAntes << QString() << false;
    QTest::newRow("um código recusado")
        << QStringList{"CREATE TRIGGER t BEFORE INSERT ON artigo_barcodes WHEN NEW.codigo = 'NOVO'" + recusa} << false
        << true << QString() << "Agua fresca/2.5|P2Bx2|5,3|1" << "NOVO" << false;
    // The second link fails after the old ones were deleted: the links stay as stored.
    QTest::newRow("grupos recusados")
        << QStringList{"CREATE TRIGGER t BEFORE INSERT ON artigo_grupos_opcoes WHEN NEW.grupo_id = 3" + recusa}
        << false << true << QString() << "Agua fresca/2.5|NOVOx6,P2Bx2|3|1" << QString() << true;
}

void TstGravacaoArtigo::falhaNumPasso()
{
    QFETCH(QStringList, preparar);
    QFETCH(bool, reservada);
    QFETCH(bool, ok);
    QFETCH(QString, erro);
    QFETCH(QString, esperado);
    QFETCH(QString, codigoRecusado);
    QFETCH(bool, erroGrupos);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(criarLoja(t));
    for (const QString &sql : preparar)
        QVERIFY(t.exec(sql));
    QCOMPARE(estado(t.db()), kAntes);
    const QString antes = tabelas(t.db());

    GravacaoArtigo g = edicao(t.db());
    QString texto;
    bool gravou = false;
    {
        std::unique_ptr<ReservaEscrita> reserva;
        if (reservada)
            reserva = std::make_unique<ReservaEscrita>(t.db().ligacao());
        gravou = t.db().gestaoSalvarArtigoEditor(g, texto, 1);
    }
    QCOMPARE(gravou, ok);
    QVERIFY2(texto.contains(erro), qPrintable(texto));
    QCOMPARE(estado(t.db()), esperado);
    if (!ok) {
        // Nothing of it anywhere, and the text is the one the editor shows.
        QCOMPARE(tabelas(t.db()), antes);
        QCOMPARE(t.db().ultimoErro().isEmpty(), false);
        QCOMPARE(g.id, 0);
        return;
    }
    QCOMPARE(g.id, 501);
    QCOMPARE(g.errosBarcodes.size(), codigoRecusado.isEmpty() ? 0 : 1);
    if (!codigoRecusado.isEmpty())
        QVERIFY2(g.errosBarcodes.first().startsWith(codigoRecusado + QStringLiteral(": "))
                     && g.errosBarcodes.first().contains(QStringLiteral("recusado")),
                 qPrintable(g.errosBarcodes.first()));
    QCOMPARE(!g.erroGrupos.isEmpty(), erroGrupos);
    QVERIFY2(!erroGrupos || g.erroGrupos.contains(QStringLiteral("recusado")), qPrintable(g.erroGrupos));
    // A new transaction starts: nothing was left open.
    TransacaoBd outra(t.db().ligacao());
    QVERIFY(outra.aberta());
}

// A new article whose net content cannot be written: no article, no stock
// movement of its initial stock, the reason told.
void TstGravacaoArtigo::novoArtigoConteudoRecusado()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(criarLoja(t));
    // Refused whether the content goes in with the new row or after it.
    QVERIFY(t.exec("CREATE TRIGGER t1 BEFORE INSERT ON artigos WHEN NEW.conteudo_qtd IS NOT NULL "
                   "BEGIN SELECT RAISE(ABORT, 'recusado'); END"));
    QVERIFY(t.exec("CREATE TRIGGER t2 BEFORE UPDATE OF conteudo_qtd ON artigos BEGIN SELECT RAISE(ABORT, 'recusado'); END"));
    const QString antes = tabelas(t.db());
    const int armazemAntes = t.valor("SELECT COUNT(*) FROM stock_armazem").toInt();
    ArtigoGestao a;
    a.designacao = QStringLiteral("Vinho tinto");
    a.preco1 = 9.5;
    a.stock = 6;
    a.conteudo_qtd = 750;
    a.conteudo_un = QStringLiteral("ml");
    QString erro;
    int id = -1;
    QVERIFY(!t.db().gestaoSalvarArtigo(a, erro, &id, 1));
    QVERIFY2(erro.contains(QStringLiteral("recusado")), qPrintable(erro));
    QCOMPARE(id, -1);
    QCOMPARE(tabelas(t.db()), antes);
    QCOMPARE(t.valor("SELECT COUNT(*) FROM stock_armazem").toInt(), armazemAntes);
    QVERIFY(t.db().ultimoErro().contains(QStringLiteral("recusado")));
}

// Killed exactly at each call of a kind that writes the shop file (strace
// injects the signal into the system call and counts each call apart): the
// n-th write or data sync, for every n until the save ends on its own.
// The file then holds the article as it was or the whole edit.
void TstGravacaoArtigo::mortaEmCadaEscrita_data()
{
    QTest::addColumn<QString>("chamadas");
    for (const char *c : {"pwrite64", "fdatasync"})
        QTest::newRow(c) << QString::fromLatin1(c);
}

void TstGravacaoArtigo::mortaEmCadaEscrita()
{
    QFETCH(QString, chamadas);
    const QString strace = caminhoStrace();
    if (strace.isEmpty())
        QSKIP("strace not installed");
    QTemporaryDir modelo;
    const QString ficheiroModelo = modelo.path() + "/loja.sqlite";
    {
        BdTeste t;
        QVERIFY(t.valido());
        QVERIFY(criarLoja(t));
        t.db().fechar();
        QVERIFY(QFile::copy(t.caminho(), ficheiroModelo));
    }
    int mortas = 0;
    for (int n = 1;; ++n) {
        QVERIFY2(n <= 400, "the save never ended on its own");
        QTemporaryDir dir;
        const QString bd = dir.path() + "/loja.sqlite";
        QVERIFY(QFile::copy(ficheiroModelo, bd));
        QFile::setPermissions(bd, QFile::ReadOwner | QFile::WriteOwner);
        const MorteInjetada f = correrComMorte(strace, chamadas, n, {"--gravar", bd}, 30000);
        QVERIFY(f.iniciou);
        if (!f.parou)
            QFAIL("the saving child did not stop");
        if (f.semPtrace)
            QSKIP("ptrace not permitted here");
        const QByteArray &saida = f.saida;
        const bool acabou = f.acabou;
        QVERIFY2(acabou || f.codigo != 3, f.erros.constData());

        DatabaseManager db;
        QVERIFY2(db.ligarSqlite(bd), qPrintable(db.ultimoErro()));
        const QString agora = estado(db);
        const QString onde = QStringLiteral("%1 n.º %2: %3").arg(chamadas, QString::number(n), agora);
        if (acabou) {
            QVERIFY2(saida.contains("gravado"), saida.constData());
            QCOMPARE(agora, kDepois);
            break;
        }
        QVERIFY2(agora == kAntes || agora == kDepois, qPrintable(onde));
        if (saida.contains("pronto") && !saida.contains("gravado"))
            ++mortas;
    }
    // Some kills fell inside the save itself.
    QVERIFY(mortas > 0);
    qInfo("%s: %d kills during the save", qPrintable(chamadas), mortas);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--gravar") == 0)
        return filhoGravar(QString::fromLocal8Bit(argv[2]));
    TstGravacaoArtigo t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_gravacaoartigo.moc"
