#include "ApoioProducao.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "db/DbUid.h"
#include "producao/PedidoProducao.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace ApoioProducao;

namespace {

PedidoProducao grupo(const QString &seccao, const QString &modo)
{
    PedidoProducao p;
    p.chave = seccao;
    p.rota.seccao = seccao;
    p.rota.modo = modo;
    LinhaProducao l;
    l.designacao = QStringLiteral("Bitoque");
    l.qtd = 1.0;
    l.comentarios = QStringLiteral("bem passado");
    p.linhas.append(l);
    return p;
}

// The uid of the order the test names nome.
QString u(const QString &nome)
{
    return db_uidDeTexto(nome);
}

QJsonObject ordem(const QString &nome, const QString &seccao, int mesa = 4)
{
    return QJsonObject{{"uid", u(nome)},
                       {"seccao_nome", seccao},
                       {"mesa_id", mesa},
                       {"mesa_nome", mesa > 0 ? "Mesa 4" : "Balcão"},
                       {"origem", mesa > 0 ? "mesa" : "balcao"},
                       {"operador", "Ana"},
                       {"posto", 2},
                       {"anulacao", false},
                       {"linhas", QJsonArray{QJsonObject{{"designacao", "Bitoque"}, {"qtd", 1.5}, {"comentarios", "x"}},
                                             QJsonObject{{"designacao", "Sopa"}, {"qtd", 1}, {"comentarios", ""}}}}};
}

void avancar(int segundos)
{
    horaFixa() = horaFixa().addSecs(segundos);
}

} // namespace

// The store of production monitor orders: delivery, states, recall, purge.
class TstMonitorProducao : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void entregaPorModo_data();
    void entregaPorModo();
    void guardarUmaVezPorUid();
    void guardarSeccaoDesconhecida();
    void guardarUidInvalido();
    void guardarTudoOuNada();
    void abertos();
    void estados_data();
    void estados();
    void recuperar();
    void limpar_data();
    void limpar();
    void invocaveisLocais();

private:
    qint64 guardar(const QString &uid, const QString &seccao = "Cozinha", int mesa = 4);
    std::unique_ptr<BdTeste> m_t;
};

void TstMonitorProducao::initTestCase()
{
    Relogio::definir(&relogioFixo);
}

void TstMonitorProducao::cleanupTestCase()
{
    Relogio::definir(nullptr);
}

void TstMonitorProducao::init()
{
    horaFixa() = QDateTime(QDate(2026, 3, 14), QTime(20, 15, 0));
    m_t = std::make_unique<BdTeste>();
    QVERIFY(m_t->valido());
    QVERIFY(limparSeccoes(*m_t));
    QVERIFY(seccao(*m_t, 1, "Cozinha", 0, "monitor"));
    QVERIFY(seccao(*m_t, 2, "Bar", 0, "ambos"));
}

void TstMonitorProducao::cleanup()
{
    m_t.reset();
}

qint64 TstMonitorProducao::guardar(const QString &uid, const QString &seccao, int mesa)
{
    QString erro;
    VERIFICAR_OU_DEVOLVER(m_t->db().producaoGuardarPedidos(QJsonArray{ordem(uid, seccao, mesa)}, erro), 0);
    return m_t->valor(QStringLiteral("SELECT id FROM producao_pedidos WHERE uid = '%1'").arg(u(uid))).toLongLong();
}

void TstMonitorProducao::entregaPorModo_data()
{
    QTest::addColumn<QStringList>("modos");
    QTest::addColumn<QStringList>("devolvidos");
    QTest::addColumn<int>("avisos");
    QTest::newRow("só impressora") << QStringList{"impressora", "", "x"} << QStringList{"A", "B", "C"} << 0;
    QTest::newRow("ambos impresso e sem aviso de ambos") << QStringList{"ambos", "impressora"} << QStringList{"A", "B"}
                                                         << 0;
    QTest::newRow("monitor vai para o fim") << QStringList{"monitor", "impressora", "ambos"}
                                            << QStringList{"B", "C", "A"} << 1;
    QTest::newRow("Monitor maiúsculo é impressora") << QStringList{"Monitor"} << QStringList{"A"} << 0;
}

void TstMonitorProducao::entregaPorModo()
{
    QFETCH(QStringList, modos);
    QList<PedidoProducao> grupos;
    for (int i = 0; i < modos.size(); ++i)
        grupos.append(grupo(QString(QChar('A' + i)), modos.at(i)));
    QStringList erros{"anterior"};
    CapturaLog log;
    const QList<PedidoProducao> r =
        m_t->db().producaoEntregarMonitores(grupos, false, 4, "Mesa 4", "Ana", "mesa", erros);
    QStringList chaves;
    for (const PedidoProducao &p : r)
        chaves << p.chave;
    QTEST(chaves, "devolvidos");
    QFETCH(int, avisos);
    QCOMPARE(erros.size(), 1 + avisos);
    if (avisos)
        QCOMPARE(erros.last(), QStringLiteral("Monitor da secção A indisponível (Este posto não está ligado a um "
                                              "Servidor da loja.) — o pedido foi tratado neste posto."));
    const bool houveEntrega = modos.contains("monitor") || modos.contains("ambos");
    QCOMPARE(log.contem("Produção: entrega aos monitores falhou"), houveEntrega);
}

void TstMonitorProducao::guardarUmaVezPorUid()
{
    DatabaseManager &db = m_t->db();
    QString erro;
    QSet<int> seccoes;
    const QJsonArray lote{ordem("u-1", "Cozinha"), ordem("u-2", "Bar", 0)};
    QVERIFY(db.producaoGuardarPedidos(lote, erro, &seccoes));
    QCOMPARE(seccoes, (QSet<int>{1, 2}));
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM producao_linhas").toInt(), 4);

    // Delivered twice: stored once, no section to announce again.
    seccoes.clear();
    QVERIFY(db.producaoGuardarPedidos(lote, erro, &seccoes));
    QVERIFY(seccoes.isEmpty());
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM producao_pedidos").toInt(), 2);
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM producao_linhas").toInt(), 4);
    QVERIFY(m_t->valor(QStringLiteral("SELECT mesa_id FROM producao_pedidos WHERE uid = '%1'").arg(u("u-2"))).isNull());
    QCOMPARE(m_t->valor(QStringLiteral("SELECT criado_em FROM producao_pedidos WHERE uid = '%1'").arg(u("u-1"))).toString(),
             QStringLiteral("2026-03-14 20:15:00"));
}

void TstMonitorProducao::guardarSeccaoDesconhecida()
{
    QString erro;
    QSet<int> seccoes;
    QHash<QString, QString> recusados;
    QVERIFY(m_t->db().producaoGuardarPedidos(QJsonArray{ordem("u-1", "Cozinha"), ordem("u-9", "Forno")}, erro,
                                             &seccoes, &recusados));
    QCOMPARE(recusados, (QHash<QString, QString>{{u("u-9"), "secção desconhecida: Forno"}}));
    QCOMPARE(seccoes, QSet<int>{1});
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM producao_pedidos").toInt(), 1);
}

// An order whose uid is not one is not stored (a repeat could not be told):
// its sender hears it was not delivered, and prints it.
void TstMonitorProducao::guardarUidInvalido()
{
    QJsonObject semForma = ordem("x", "Cozinha");
    semForma.insert("uid", "U-1\x1b");
    QJsonObject vazio = ordem("y", "Bar");
    vazio.insert("uid", "");
    QString erro;
    QSet<int> seccoes;
    QHash<QString, QString> recusados;
    QVERIFY(m_t->db().producaoGuardarPedidos(QJsonArray{semForma, vazio, semForma, ordem("u-1", "Cozinha")}, erro,
                                             &seccoes, &recusados));
    QCOMPARE(recusados, (QHash<QString, QString>{{"U-1\x1b", "uid do pedido inválido"}, {"", "uid do pedido inválido"}}));
    QCOMPARE(m_t->valor("SELECT group_concat(uid) FROM producao_pedidos").toString(), u("u-1"));
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM producao_linhas").toInt(), 2);
}

void TstMonitorProducao::guardarTudoOuNada()
{
    QVERIFY(m_t->exec("CREATE TRIGGER recusa BEFORE INSERT ON producao_linhas WHEN NEW.designacao = 'Sopa' "
                      "BEGIN SELECT RAISE(ABORT, 'sem espaço'); END"));
    QString erro;
    QSet<int> seccoes;
    QVERIFY(!m_t->db().producaoGuardarPedidos(QJsonArray{ordem("u-1", "Cozinha")}, erro, &seccoes));
    QVERIFY(erro.contains("sem espaço"));
    QVERIFY(seccoes.isEmpty());
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM producao_pedidos").toInt(), 0);
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM producao_linhas").toInt(), 0);
}

void TstMonitorProducao::abertos()
{
    const qint64 a = guardar("u-1");
    avancar(90);
    const qint64 b = guardar("u-2", "Cozinha", 0);
    guardar("u-3", "Bar");
    int sec = 0;
    QString erro;
    const qint64 c = guardar("u-4");
    QVERIFY(m_t->db().producaoEstado(int(c), "pronto", sec, erro));
    // Clock moved back: an order from the future is 0 s old.
    QVERIFY(m_t->exec(QStringLiteral("UPDATE producao_pedidos SET criado_em = '2026-03-14 21:00:00' WHERE id = %1")
                          .arg(b)));
    avancar(30);

    const QJsonArray r = m_t->db().producaoAbertos(1);
    QCOMPARE(r.size(), 2);
    const QJsonObject p = r.at(0).toObject();
    QCOMPARE(p.value("id").toInteger(), a);
    QCOMPARE(p.value("idade_seg").toInt(), 120);
    QCOMPARE(p.value("mesa_id").toInt(), 4);
    QCOMPARE(p.value("operador").toString(), QStringLiteral("Ana"));
    QCOMPARE(p.value("posto").toInt(), 2);
    QCOMPARE(p.value("estado").toString(), QStringLiteral("novo"));
    QCOMPARE(p.value("anulacao").toBool(), false);
    QCOMPARE(p.value("linhas").toArray(),
             (QJsonArray{QJsonObject{{"designacao", "Bitoque"}, {"qtd", 1.5}, {"comentarios", "x"}},
                         QJsonObject{{"designacao", "Sopa"}, {"qtd", 1.0}, {"comentarios", ""}}}));
    const QJsonObject q = r.at(1).toObject();
    QCOMPARE(q.value("id").toInteger(), b);
    QCOMPARE(q.value("idade_seg").toInt(), 0);
    QCOMPARE(q.value("mesa_id").toInt(), 0);
    QCOMPARE(q.value("origem").toString(), QStringLiteral("balcao"));
}

void TstMonitorProducao::estados_data()
{
    QTest::addColumn<QStringList>("passos");
    QTest::addColumn<bool>("ultimoOk");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("preparacao");
    QTest::addColumn<QString>("pronto");
    QTest::newRow("preparação duas vezes guarda a primeira hora")
        << QStringList{"preparacao", "preparacao"} << true << "preparacao" << "2026-03-14 20:16:00" << "";
    QTest::newRow("pronto") << QStringList{"preparacao", "pronto"} << true << "pronto" << "2026-03-14 20:16:00"
                            << "2026-03-14 20:17:00";
    QTest::newRow("novo limpa as horas") << QStringList{"preparacao", "pronto", "novo"} << true << "novo" << ""
                                         << "";
    QTest::newRow("Pronto maiúsculo recusado") << QStringList{"Pronto"} << false << "novo" << "" << "";
}

void TstMonitorProducao::estados()
{
    QFETCH(QStringList, passos);
    const qint64 id = guardar("u-1", "Bar");
    bool ok = false;
    QString erro;
    int sec = -1;
    for (const QString &p : passos) {
        avancar(60);
        ok = m_t->db().producaoEstado(int(id), p, sec, erro);
    }
    QTEST(ok, "ultimoOk");
    if (ok)
        QCOMPARE(sec, 2);
    else
        QCOMPARE(erro, QStringLiteral("estado inválido: Pronto"));
    QSqlQuery q(m_t->db().ligacao());
    QVERIFY(q.exec(QStringLiteral("SELECT estado, COALESCE(preparacao_em, ''), COALESCE(pronto_em, '') "
                                  "FROM producao_pedidos WHERE id = %1")
                       .arg(id)));
    QVERIFY(q.next());
    QTEST(q.value(0).toString(), "estado");
    QTEST(q.value(1).toString(), "preparacao");
    QTEST(q.value(2).toString(), "pronto");
}

void TstMonitorProducao::recuperar()
{
    DatabaseManager &db = m_t->db();
    QCOMPARE(db.producaoRecuperar(1), 0);
    const qint64 a = guardar("u-1");
    const qint64 b = guardar("u-2");
    int sec = 0;
    QString erro;
    QVERIFY(db.producaoEstado(int(a), "preparacao", sec, erro));
    QVERIFY(db.producaoEstado(int(a), "pronto", sec, erro));
    QVERIFY(db.producaoEstado(int(b), "pronto", sec, erro));
    // Both ready in the same second: the higher id comes back first, to "novo".
    QCOMPARE(db.producaoRecuperar(1), int(b));
    QCOMPARE(m_t->valor(QStringLiteral("SELECT estado FROM producao_pedidos WHERE id = %1").arg(b)).toString(),
             QStringLiteral("novo"));
    QCOMPARE(db.producaoRecuperar(1), int(a));
    QCOMPARE(m_t->valor(QStringLiteral("SELECT estado FROM producao_pedidos WHERE id = %1").arg(a)).toString(),
             QStringLiteral("preparacao"));
    QCOMPARE(db.producaoRecuperar(1), 0);

    // A missing order is an error and names the id.
    QVERIFY(!db.producaoEstado(999, "pronto", sec, erro));
    QCOMPARE(erro, QStringLiteral("pedido inexistente: 999"));
    QCOMPARE(sec, 0);
}

void TstMonitorProducao::limpar_data()
{
    QTest::addColumn<int>("dias");
    QTest::addColumn<QStringList>("restam");
    // Orders: ready 2 days ago, ready 8 days ago, ready an hour ago, new from 3 days ago.
    QTest::newRow("0 dias") << 0 << QStringList{"hora", "velho-aberto"};
    QTest::newRow("1 dia") << 1 << QStringList{"hora", "velho-aberto"};
    QTest::newRow("7 dias") << 7 << QStringList{"2-dias", "hora", "velho-aberto"};
}

void TstMonitorProducao::limpar()
{
    QFETCH(int, dias);
    const QString agora = "2026-03-14 20:15:00";
    const QStringList uids{"2-dias", "8-dias", "hora", "velho-aberto"};
    for (const QString &u : uids)
        guardar(u);
    QVERIFY(m_t->exec("UPDATE producao_pedidos SET estado = 'pronto', pronto_em = '2026-03-12 20:00:00' "
                      "WHERE uid = '" + u("2-dias") + "'"));
    QVERIFY(m_t->exec("UPDATE producao_pedidos SET estado = 'pronto', pronto_em = '2026-03-06 20:00:00' "
                      "WHERE uid = '" + u("8-dias") + "'"));
    QVERIFY(m_t->exec("UPDATE producao_pedidos SET estado = 'pronto', pronto_em = '2026-03-14 19:15:00' "
                      "WHERE uid = '" + u("hora") + "'"));
    QVERIFY(m_t->exec("UPDATE producao_pedidos SET criado_em = '2026-03-11 12:00:00' WHERE uid = '" + u("velho-aberto")
                      + "'"));
    m_t->db().producaoLimpar(dias);
    QStringList restam;
    QSqlQuery q(m_t->db().ligacao());
    QVERIFY(q.exec("SELECT uid FROM producao_pedidos"));
    while (q.next())
        for (const QString &nome : uids)
            if (u(nome) == q.value(0).toString())
                restam << nome;
    restam.sort();
    QTEST(restam, "restam");
    QCOMPARE(m_t->valor("SELECT estado || ' ' || pronto_em FROM producao_pedidos WHERE uid = '" + u("velho-aberto") + "'")
                 .toString(),
             "pronto " + agora);
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM producao_linhas").toInt(), 2 * restam.size());
}

void TstMonitorProducao::invocaveisLocais()
{
    DatabaseManager &db = m_t->db();
    const qint64 id = guardar("u-1");
    QCOMPARE(db.producaoEstadoQml(int(id), "pronto"), (QVariantMap{{"ok", true}, {"erro", QString()}}));
    QCOMPARE(db.producaoEstadoQml(4242, "pronto"), (QVariantMap{{"ok", false}, {"erro", "pedido inexistente: 4242"}}));
    QCOMPARE(db.producaoRecuperarQml(1), (QVariantMap{{"ok", true}, {"id", int(id)}}));
    QCOMPARE(db.producaoRecuperarQml(1), (QVariantMap{{"ok", true}, {"id", 0}}));
    QCOMPARE(db.producaoAbertosQml(1).value("pedidos").toList().size(), 1);
    const QVariantList seccoes = db.producaoSeccoesQml().value("seccoes").toList();
    QCOMPARE(seccoes.size(), 2);
    QCOMPARE(seccoes.at(0).toMap(), (QVariantMap{{"id", 2}, {"nome", "Bar"}, {"modo_envio", "ambos"}}));
    QCOMPARE(db.monitorReligarQml(),
             (QVariantMap{{"ok", false}, {"erro", "Este posto não está ligado a um Servidor da loja."}}));
    QVERIFY(!db.monitorLigadoQml());
}

QTEST_GUILESS_MAIN(TstMonitorProducao)
#include "tst_monitorproducao.moc"
