#include "EscritorEntre.h"
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "db/EscritaPropria.h"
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
// PINs under their write lock, and so does the pull, so whichever writes
// second is refused. A window's write that arrives while the pull is between
// its steps goes first (the pull gives way, starts again and then finds the
// PIN taken); one that arrives once the pull's last step is written waits for
// its commit and then finds Nova, as after the pull.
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
    EscritaPropria::definirAoCeder({});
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

// When the window writes, against the pull.
enum class Quando { Antes, EntrePassos, NoFim, Depois };
Q_DECLARE_METATYPE(Quando)

void TstPinsConcorrentes::umPinComAplicacaoEmFundo_data()
{
    QTest::addColumn<bool>("pagina");
    QTest::addColumn<Quando>("quando");
    for (const bool pagina : {true, false}) {
        const char *quem = pagina ? "página de utilizadores" : "PIN próprio";
        QTest::addRow("%s antes da aplicação", quem) << pagina << Quando::Antes;
        QTest::addRow("%s entre passos da aplicação", quem) << pagina << Quando::EntrePassos;
        QTest::addRow("%s no fim da aplicação", quem) << pagina << Quando::NoFim;
        QTest::addRow("%s depois da aplicação", quem) << pagina << Quando::Depois;
    }
}

void TstPinsConcorrentes::umPinComAplicacaoEmFundo()
{
    QFETCH(bool, pagina);
    QFETCH(Quando, quando);
    // The pull's first run holds its transaction, the lock taken, until the
    // window's write waits for the lock: at its first step (EntrePassos), or
    // with Nova written just before its commit (NoFim).
    QSemaphore naTransacao, janelaEspera;
    const auto segurar = [&] {
        naTransacao.release();
        janelaEspera.tryAcquire(1, 60000);
    };
    int corridas = 0;
    definirAntesDeConfirmarCatalogoParaTestes([&] {
        if (quando == Quando::NoFim && corridas++ == 0)
            segurar();
    });
    EscritaPropria::definirAoCeder(quando == Quando::EntrePassos ? std::function<void()>(segurar)
                                                                  : std::function<void()>());

    QString recusaJanela;
    if (quando == Quando::Antes)
        recusaJanela = escreverPin(pagina);
    QObject contexto;
    bool fim = false, ok = false;
    QString erroPull;
    m_bd->db().syncAplicarCatalogoEmFundo(pacoteComNova(), PlanoCatalogo(), &contexto,
                                          [&](bool o, const QString &e) {
                                              ok = o;
                                              erroPull = e;
                                              fim = true;
                                          });
    if (quando == Quando::EntrePassos || quando == Quando::NoFim) {
        QVERIFY(naTransacao.tryAcquire(1, 60000));
        EsperaTrinco espera(m_bd->db(), [&] { janelaEspera.release(); });
        QVERIFY(espera.valido());
        recusaJanela = escreverPin(pagina);
        QVERIFY(espera.esperas() > 0);
    }
    QVERIFY(QTest::qWaitFor([&] { return fim; }, 60000));
    if (quando == Quando::Depois)
        recusaJanela = escreverPin(pagina);

    const QString dono = pagina ? QStringLiteral("Ana") : QStringLiteral("Rui");
    if (quando == Quando::NoFim || quando == Quando::Depois) {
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
             !pagina && (quando == Quando::Antes || quando == Quando::EntrePassos) ? kPin
                                                                                  : QStringLiteral("111222"));
}

QTEST_MAIN(TstPinsConcorrentes)
#include "tst_pinsconcorrentes.moc"
