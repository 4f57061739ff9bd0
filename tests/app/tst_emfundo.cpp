#include "TestSupport.h"

#include "app/EmFundo.h"
#include "app/Progresso.h"
#include "db/DatabaseManager.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

// The one way off the window's thread, where its two forms meet the same
// rules: a connection of its own that cannot be opened hands the write to the
// shop connection on the caller's thread (never once the work was asked to
// stop), and a work whose owner goes first is asked to stop, waited for, and
// its end not reported. What a work that ran on its worker holds ends there,
// off the caller's thread.
class TstEmFundo : public QObject {
    Q_OBJECT
private slots:
    void escritaSemLigacaoPropria_data();
    void escritaSemLigacaoPropria();
    void donoQueSaiPrimeiro_data();
    void donoQueSaiPrimeiro();
    void oQueOTrabalhoGuardaAcabaNoFio_data();
    void oQueOTrabalhoGuardaAcabaNoFio();
};

namespace {

// A shop the shop connection shares but a write of its own cannot open: its
// journal is not the write-ahead log.
struct LojaSemWal {
    QTemporaryDir pasta;
    QSqlDatabase bd;
    static constexpr const char *kNome = "loja_sem_wal";

    bool abrir()
    {
        bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kNome));
        bd.setDatabaseName(pasta.filePath(QStringLiteral("loja.sqlite")));
        QSqlQuery q(bd);
        return bd.open() && q.exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    }
    int linhas()
    {
        QSqlQuery q(bd);
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM t")) && q.next() ? q.value(0).toInt() : -1;
    }
    ~LojaSemWal()
    {
        bd.close();
        bd = QSqlDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(kNome));
    }
};

EmFundo::Ligacao ligacaoDe(int tipo, const QSqlDatabase &loja)
{
    if (tipo == EmFundo::Ligacao::Leitura)
        return EmFundo::leitura(loja);
    if (tipo == EmFundo::Ligacao::Escrita)
        return EmFundo::escrita(loja, QStringLiteral("a escrever"));
    return EmFundo::semBd();
}

} // namespace

void TstEmFundo::escritaSemLigacaoPropria_data()
{
    QTest::addColumn<bool>("esperar");
    QTest::addColumn<bool>("cancelado");
    QTest::newRow("alguém espera") << true << false;
    QTest::newRow("ninguém espera") << false << false;
    QTest::newRow("alguém espera, cancelado") << true << true;
}

void TstEmFundo::escritaSemLigacaoPropria()
{
    QFETCH(bool, esperar);
    QFETCH(bool, cancelado);
    LojaSemWal loja;
    QVERIFY(loja.abrir());
    CapturaLog log;
    int vezes = 0;
    QString ligacao;
    Qt::HANDLE fio = nullptr;
    const EmFundo::Trabalho escrever = [&](const QSqlDatabase &bd) {
        ++vezes;
        ligacao = bd.connectionName();
        fio = QThread::currentThreadId();
        QSqlQuery q(bd);
        if (!q.exec(QStringLiteral("INSERT INTO t (x) VALUES (1)")))
            ligacao += QStringLiteral(" (por escrever)");
    };
    const EmFundo::Ligacao escrita = EmFundo::escrita(loja.bd, QStringLiteral("a escrever"));
    if (esperar) {
        Progresso p;
        if (cancelado)
            p.cancelar();
        EmFundo::esperar(p, EmFundo::Vista(), escrita, escrever);
    } else {
        QObject dono;
        bool fim = false;
        EmFundo::lancar(&dono, escrita, escrever, [&] { fim = true; });
        // Written before lancar returns, as where the file cannot be shared; fim from the event loop.
        QCOMPARE(vezes, 1);
        QVERIFY(!fim);
        QTRY_VERIFY(fim);
    }
    if (cancelado) {
        QCOMPARE(vezes, 0);
        QCOMPARE(loja.linhas(), 0);
        return;
    }
    QCOMPARE(vezes, 1);
    QCOMPARE(ligacao, QLatin1String(LojaSemWal::kNome));
    QCOMPARE(fio, QThread::currentThreadId());
    QCOMPARE(loja.linhas(), 1);
    QCOMPARE(log.mensagens().filter(QStringLiteral("ligação própria por abrir")).size(), 1);
    QVERIFY(log.contem(QStringLiteral("a escrever")));
}

void TstEmFundo::donoQueSaiPrimeiro_data()
{
    QTest::addColumn<int>("tipo");
    QTest::newRow("sem base de dados") << int(EmFundo::Ligacao::Nenhuma);
    QTest::newRow("leitura") << int(EmFundo::Ligacao::Leitura);
}

void TstEmFundo::donoQueSaiPrimeiro()
{
    QFETCH(int, tipo);
    BdTeste t;
    QVERIFY(t.valido());
    const EmFundo::Ligacao ligacao = ligacaoDe(tipo, t.db().ligacao());
    std::atomic<bool> comecou{false}, viuParar{false}, acabou{false};
    std::atomic<int> ligacaoPropria{0};
    int fins = 0;
    auto *dono = new QObject;
    EmFundo::lancar(
        dono, ligacao,
        [&](const QSqlDatabase &bd) {
            ligacaoPropria = bd.isValid() && bd.connectionName() != t.db().ligacao().connectionName() ? 1 : 0;
            comecou = true;
            QElapsedTimer limite;
            limite.start();
            while (!EmFundo::sinalParar().load() && limite.elapsed() < 60000)
                QThread::msleep(2);
            viuParar = EmFundo::sinalParar().load();
            // Still going for a while after the stop: the owner waits for it.
            QThread::msleep(50);
            acabou = true;
        },
        [&] { ++fins; });
    QTRY_VERIFY(comecou.load());
    delete dono;
    QVERIFY(acabou.load());
    QVERIFY(viuParar.load());
    QCOMPARE(ligacaoPropria.load(), tipo == EmFundo::Ligacao::Leitura ? 1 : 0);
    QCoreApplication::processEvents();
    QCOMPARE(fins, 0);
    // The shop connection holds its file again and writes.
    QVERIFY(t.exec("INSERT INTO familias (id, nome) VALUES (901, 'Depois')"));
}

namespace {

// Tells on which thread the work, which holds it, went.
struct Testemunha {
    std::shared_ptr<std::atomic<Qt::HANDLE>> fio;
    ~Testemunha() { fio->store(QThread::currentThreadId()); }
};

std::shared_ptr<Testemunha> testemunhaEm(std::shared_ptr<std::atomic<Qt::HANDLE>> fio)
{
    auto t = std::make_shared<Testemunha>();
    t->fio = std::move(fio);
    return t;
}

} // namespace

void TstEmFundo::oQueOTrabalhoGuardaAcabaNoFio_data()
{
    QTest::addColumn<int>("tipo");
    QTest::newRow("sem base de dados") << int(EmFundo::Ligacao::Nenhuma);
    QTest::newRow("leitura") << int(EmFundo::Ligacao::Leitura);
    QTest::newRow("escrita") << int(EmFundo::Ligacao::Escrita);
}

void TstEmFundo::oQueOTrabalhoGuardaAcabaNoFio()
{
    QFETCH(int, tipo);
    BdTeste t;
    QVERIFY(t.valido());
    const QSqlDatabase loja = t.db().ligacao();
    const EmFundo::Ligacao ligacao = ligacaoDe(tipo, loja);
    auto fio = std::make_shared<std::atomic<Qt::HANDLE>>(nullptr);
    std::atomic<bool> propria{false};
    bool fim = false;
    QObject dono;
    EmFundo::lancar(
        &dono, ligacao,
        [testemunha = testemunhaEm(fio), &propria, &loja](const QSqlDatabase &bd) {
            propria = !bd.isValid() || bd.connectionName() != loja.connectionName();
        },
        [&fim] { fim = true; });
    QTRY_VERIFY(fim);
    QVERIFY(propria.load());
    QTRY_VERIFY(fio->load() != nullptr);
    QVERIFY(fio->load() != QThread::currentThreadId());
}

QTEST_MAIN(TstEmFundo)
#include "tst_emfundo.moc"
