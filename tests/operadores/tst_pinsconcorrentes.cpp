#include "EscritorEntre.h"
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "operadores/UtilizadorGestao.h"
#include "sync/PlanoCatalogo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSemaphore>
#include <QtTest>

namespace {

const QString kPin = QStringLiteral("864209");

// A pull as the back office sends it: the shop's two users and a new active
// one, "Nova", with kPin.
QJsonObject pacoteComNova()
{
    return QJsonDocument::fromJson(R"({"utilizadores": [
        {"id": 1, "uid": "UM", "nome": "Gerente", "pin_code": "9063", "usa_pos": 1, "ativo": 1, "gestor_pos": 1, "super_user": 1},
        {"id": 2, "uid": "UR", "nome": "Rui", "pin_code": "111222", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0},
        {"id": 7, "uid": "UN", "nome": "Nova", "pin_code": "864209", "usa_pos": 1, "ativo": 1, "gestor_pos": 0, "super_user": 0}]})")
        .object();
}

} // namespace

// One PIN, one active user while a catalogue pull is written off the
// window's thread: the users page and the own-PIN change check the others'
// PINs under their write lock, so whichever writes second is refused.
class TstPinsConcorrentes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void umPinComAplicacaoEmFundo_data();
    void umPinComAplicacaoEmFundo();

private:
    // The users' page saves a new user "Ana" (editor: the manager), or Rui
    // changes his own PIN, to kPin; the refusal text, empty when saved.
    QString escreverPin(bool pagina);
    std::unique_ptr<BdTeste> m_bd;
};

void TstPinsConcorrentes::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    QVERIFY(m_bd->exec("UPDATE utilizadores SET uid = 'UM', sync_pendente = 0 WHERE id = 1"));
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, uid, nome, pin_code, usa_pos, ativo, sync_pendente) "
                       "VALUES (2, 'UR', 'Rui', '111222', 1, 1, 0)"));
}

void TstPinsConcorrentes::cleanup()
{
    definirAntesDeConfirmarCatalogoParaTestes({});
    m_bd.reset();
}

QString TstPinsConcorrentes::escreverPin(bool pagina)
{
    QString erro;
    if (pagina) {
        UtilizadorGestao u;
        u.nome = QStringLiteral("Ana");
        u.pin_code = kPin;
        u.ativo = true;
        u.usa_pos = true;
        return m_bd->db().gestaoSalvarUtilizador(u, 1, erro) ? QString() : erro;
    }
    return m_bd->db().alterarPinProprio(2, QStringLiteral("111222"), kPin, erro) ? QString() : erro;
}

void TstPinsConcorrentes::umPinComAplicacaoEmFundo_data()
{
    QTest::addColumn<bool>("pagina");
    QTest::addColumn<bool>("aplicacaoPrimeiro");
    QTest::newRow("página de utilizadores durante a aplicação") << true << true;
    QTest::newRow("página de utilizadores antes da aplicação") << true << false;
    QTest::newRow("PIN próprio durante a aplicação") << false << true;
    QTest::newRow("PIN próprio antes da aplicação") << false << false;
}

// Apply first: the pull holds its transaction, Nova written, until the
// window's write waits for the lock; that write then finds Nova and is
// refused with the login's own text. Window first: its write is stored and
// the pull, which finds it, is refused whole.
void TstPinsConcorrentes::umPinComAplicacaoEmFundo()
{
    QFETCH(bool, pagina);
    QFETCH(bool, aplicacaoPrimeiro);
    QSemaphore janelaEspera;
    bool esperou = false;
    definirAntesDeConfirmarCatalogoParaTestes([&] {
        if (aplicacaoPrimeiro)
            esperou = janelaEspera.tryAcquire(1, 60000);
    });

    QString recusaJanela;
    if (!aplicacaoPrimeiro)
        recusaJanela = escreverPin(pagina);
    QObject contexto;
    bool fim = false, ok = false;
    QString erroPull;
    // Without a plan the apply always runs on a connection of its own; it
    // returns once that holds the write lock.
    m_bd->db().syncAplicarCatalogoEmFundo(pacoteComNova(), PlanoCatalogo(), &contexto,
                                          [&](bool o, const QString &e) {
                                              ok = o;
                                              erroPull = e;
                                              fim = true;
                                          });
    if (aplicacaoPrimeiro) {
        EsperaTrinco espera(m_bd->db(), [&] { janelaEspera.release(); });
        QVERIFY(espera.valido());
        recusaJanela = escreverPin(pagina);
        QVERIFY(espera.esperas() > 0);
    }
    QVERIFY(QTest::qWaitFor([&] { return fim; }, 60000));
    QCOMPARE(esperou, aplicacaoPrimeiro);

    const QString dono = pagina ? QStringLiteral("Ana") : QStringLiteral("Rui");
    if (aplicacaoPrimeiro) {
        QVERIFY2(ok, qPrintable(erroPull));
        QCOMPARE(recusaJanela, I18n::t(QStringLiteral("erro.pin_em_uso")));
        QCOMPARE(m_bd->valor("SELECT group_concat(nome) FROM utilizadores WHERE pin_code = '864209'").toString(),
                 QStringLiteral("Nova"));
    } else {
        QCOMPARE(recusaJanela, QString());
        QVERIFY(!ok);
        QCOMPARE(erroPull, I18n::t(QStringLiteral("sync.erro_pin_em_uso"), {{QStringLiteral("tabela"), QStringLiteral("utilizadores")},
                                                                           {QStringLiteral("campo"), QStringLiteral("pin_code")},
                                                                           {QStringLiteral("linha"), 3}}));
        QCOMPARE(m_bd->valor("SELECT group_concat(nome) FROM utilizadores WHERE pin_code = '864209'").toString(), dono);
        QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM utilizadores WHERE nome = 'Nova'").toInt(), 0);
    }
    // Rui's PIN changes only when his own change was stored.
    QCOMPARE(m_bd->valor("SELECT pin_code FROM utilizadores WHERE id = 2").toString(),
             !pagina && !aplicacaoPrimeiro ? kPin : QStringLiteral("111222"));
}

QTEST_MAIN(TstPinsConcorrentes)
#include "tst_pinsconcorrentes.moc"
