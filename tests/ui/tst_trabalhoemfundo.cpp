#include "TestSupport.h"
#include "UiTeste.h"

#include "app/Progresso.h"
#include "db/DatabaseManager.h"
#include "db/LeituraPropria.h"
#include "db/TransacaoBd.h"
#include "ui/progresso/TrabalhoEmFundo.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <atomic>

// The runner of long work: short work shows no dialog, a step that cannot be
// taken back ignores Cancel, reads go through a read-only connection of their
// own on the worker, writes through a connection of their own there while the
// shop connection goes on reading, and a shop that cannot be shared (or that a
// restore holds) is read and written here as before.
class TstTrabalhoEmFundo : public QObject {
    Q_OBJECT
private slots:
    void curtoSemDialogo();
    void passoSemVoltaIgnoraCancelar();
    void leituraPropriaSoLeitura();
    void leituraQueEsperaCancelada();
    void lojaNaoPartilhadaLidaAqui();
    void escritaPropriaAoLadoDaLoja();
    void escritaAquiQuandoNaoPartilha();
};

void TstTrabalhoEmFundo::curtoSemDialogo()
{
    Progresso p;
    int dialogos = 0;
    QuandoModal<QDialog> vigia(QStringLiteral("dialogoProgresso"), [&](QDialog *) { ++dialogos; },
                               QuandoModal<QDialog>::Sempre);
    bool feito = false;
    Qt::HANDLE fio = nullptr;
    TrabalhoEmFundo::correr(nullptr, QStringLiteral("Curto"), p, [&] {
        fio = QThread::currentThreadId();
        feito = true;
    });
    QVERIFY(feito);
    QVERIFY(fio != QThread::currentThreadId());
    QVERIFY(nenhumaJanelaAberta());
    QCOMPARE(dialogos, 0);
}

void TstTrabalhoEmFundo::passoSemVoltaIgnoraCancelar()
{
    Progresso p;
    std::atomic<bool> soltar{false};
    bool botaoAtivo = true;
    QString texto;
    QuandoModal<QDialog> vigia(QStringLiteral("dialogoProgresso"), [&](QDialog *d) {
        QTRY_VERIFY(d->findChild<QLabel *>(QStringLiteral("progressoTexto"))->text() == I18n::t("etq.progresso_envio"));
        botaoAtivo = d->findChild<QPushButton *>(QStringLiteral("progressoCancelar"))->isEnabled();
        // Escape and the window's close button are Cancel too.
        d->reject();
        d->close();
        texto = d->findChild<QLabel *>(QStringLiteral("progressoTexto"))->text();
        soltar = true;
    });
    TrabalhoEmFundo::correr(nullptr, QStringLiteral("Envio"), p, [&] {
        p.permitirCancelar(false);
        p.etapa("etq.progresso_envio");
        while (!soltar)
            QThread::msleep(5);
    });
    QCOMPARE(vigia.vistos, 1);
    QVERIFY(!botaoAtivo);
    QVERIFY(!p.cancelado());
    QCOMPARE(texto, I18n::t("etq.progresso_envio"));
}

void TstTrabalhoEmFundo::leituraPropriaSoLeitura()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO familias (id, nome) VALUES (77, 'Antes')"));
    Progresso p;
    QString ligacao, nome, erroEscrita;
    TrabalhoEmFundo::ler(nullptr, QStringLiteral("Leitura"), p, t.db().ligacao(), [&](const QSqlDatabase &bd) {
        ligacao = bd.connectionName();
        QSqlQuery q(bd);
        if (q.exec(QStringLiteral("SELECT nome FROM familias WHERE id = 77")) && q.next())
            nome = q.value(0).toString();
        if (!q.exec(QStringLiteral("UPDATE familias SET nome = 'Depois' WHERE id = 77")))
            erroEscrita = q.lastError().text();
    });
    QVERIFY(ligacao != t.db().ligacao().connectionName());
    QCOMPARE(nome, QStringLiteral("Antes"));
    QVERIFY2(!erroEscrita.isEmpty(), "the worker's connection wrote to the shop");
    QCOMPARE(t.valor("SELECT nome FROM familias WHERE id = 77").toString(), QStringLiteral("Antes"));
    // The shop connection writes again afterwards, holding its file as before.
    QVERIFY(t.exec("UPDATE familias SET nome = 'Depois' WHERE id = 77"));
}

// A read that waits for a file another connection holds (here the shop
// connection, which keeps its lock while it does not share the file) ends
// on Cancel, long before its busy time would have, and reads nothing.
void TstTrabalhoEmFundo::leituraQueEsperaCancelada()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO familias (nome) VALUES ('Loja')"));
    std::atomic<bool> cancelar{false};
    bool abriu = true;
    qint64 ms = 0;
    QElapsedTimer relogio;
    std::unique_ptr<QThread> fio(QThread::create([&] {
        LeituraPropria leitura(t.db().caminhoBd());
        relogio.start();
        abriu = leitura.abrir(&cancelar);
        ms = relogio.elapsed();
    }));
    fio->start();
    QTest::qWait(50);
    cancelar = true;
    QVERIFY(fio->wait(30000));
    QVERIFY(!abriu);
    // Its busy time is 5000 ms.
    QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
}

void TstTrabalhoEmFundo::lojaNaoPartilhadaLidaAqui()
{
    {
        QSqlDatabase memoria = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("memoria_fundo"));
        memoria.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(memoria.open());
        Progresso p;
        QString ligacao;
        Qt::HANDLE fio = nullptr;
        TrabalhoEmFundo::ler(nullptr, QStringLiteral("Memória"), p, memoria, [&](const QSqlDatabase &bd) {
            ligacao = bd.connectionName();
            fio = QThread::currentThreadId();
        });
        QCOMPARE(ligacao, QStringLiteral("memoria_fundo"));
        QCOMPARE(fio, QThread::currentThreadId());
        memoria.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("memoria_fundo"));
}

void TstTrabalhoEmFundo::escritaPropriaAoLadoDaLoja()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO familias (id, nome) VALUES (77, 'Antes')"));
    Progresso p;
    std::atomic<bool> lida{false};
    QString ligacao, visto;
    Qt::HANDLE fio = nullptr;
    bool escrita = false;
    // While the worker's transaction is open, the shop connection reads what
    // was there before; the work commits only after that read.
    QTimer::singleShot(0, [&] {
        // The worker waits for this flag: set it even when the check fails.
        const auto fim = qScopeGuard([&] { lida = true; });
        QTRY_VERIFY(t.valor("SELECT COUNT(*) FROM familias WHERE id = 78").toInt() == 0 && escrita);
        visto = t.valor("SELECT nome FROM familias WHERE id = 77").toString();
    });
    TrabalhoEmFundo::escrever(nullptr, QStringLiteral("Escrita"), QStringLiteral("a escrever"), p, t.db().ligacao(), [&](const QSqlDatabase &bd) {
        ligacao = bd.connectionName();
        fio = QThread::currentThreadId();
        TransacaoBd u(bd);
        QSqlQuery q(bd);
        escrita = u.aberta() && q.exec(QStringLiteral("UPDATE familias SET nome = 'Depois' WHERE id = 77"))
            && q.exec(QStringLiteral("INSERT INTO familias (id, nome) VALUES (78, 'Nova')"));
        while (!lida)
            QThread::msleep(2);
        escrita = escrita && u.confirmar();
    });
    QVERIFY(escrita);
    QVERIFY(ligacao != t.db().ligacao().connectionName());
    QVERIFY(fio != QThread::currentThreadId());
    QCOMPARE(visto, QStringLiteral("Antes"));
    QCOMPARE(t.valor("SELECT group_concat(nome, ' ') FROM (SELECT nome FROM familias WHERE id IN (77, 78) ORDER BY id)")
                 .toString(),
             QStringLiteral("Depois Nova"));
    // The shop connection writes again afterwards, holding its file as before.
    QVERIFY(t.exec("UPDATE familias SET nome = 'Outra' WHERE id = 78"));
}

void TstTrabalhoEmFundo::escritaAquiQuandoNaoPartilha()
{
    // While a history restore holds the shop connection, the work runs on it,
    // where its own transaction is refused.
    BdTeste t;
    QVERIFY(t.valido());
    Progresso p;
    QString ligacao, erro;
    {
        const ReservaEscrita restauro(t.db().ligacao());
        QVERIFY(restauro.obtida());
        TrabalhoEmFundo::escrever(nullptr, QStringLiteral("Escrita"), QStringLiteral("a escrever"), p, t.db().ligacao(), [&](const QSqlDatabase &bd) {
            ligacao = bd.connectionName();
            TransacaoBd u(bd, QStringLiteral("escrita"));
            erro = u.erro();
        });
    }
    QCOMPARE(ligacao, t.db().ligacao().connectionName());
    QCOMPARE(erro, I18n::t("sync.erro_escrita_em_curso"));

    {
        QSqlDatabase memoria = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("memoria_escrita"));
        memoria.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(memoria.open());
        Qt::HANDLE fio = nullptr;
        TrabalhoEmFundo::escrever(nullptr, QStringLiteral("Memória"), QStringLiteral("a escrever"), p, memoria, [&](const QSqlDatabase &bd) {
            ligacao = bd.connectionName();
            fio = QThread::currentThreadId();
        });
        QCOMPARE(ligacao, QStringLiteral("memoria_escrita"));
        QCOMPARE(fio, QThread::currentThreadId());
        memoria.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("memoria_escrita"));
}

QTEST_MAIN(TstTrabalhoEmFundo)
#include "tst_trabalhoemfundo.moc"
