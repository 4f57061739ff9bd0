// Kitchen production and option groups between a serving station and a terminal.
#include "RedeTeste.h"
#include "../producao/ApoioProducao.h"

#include "catalogo/GrupoOpcoesArtigo.h"
#include "db/DatabaseManager.h"
#include "db/DbUid.h"
#include "producao/LinhaAnulacao.h"
#include "producao/RotaProducao.h"
#include "i18n/I18n.h"
#include "net/RemoteDatabaseClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace ApoioProducao;

namespace {

// An order named nome by the test, under the uid of that name.
QJsonObject ordem(const QString &nome, const QString &seccao)
{
    return QJsonObject{{"uid", db_uidDeTexto(nome)},         {"seccao_nome", seccao}, {"mesa_id", 4},
                       {"mesa_nome", "M4"},  {"origem", "mesa"},      {"operador", "Ana"},
                       {"posto", 2},         {"anulacao", false},
                       {"linhas", QJsonArray{QJsonObject{{"designacao", "Bife"}, {"qtd", 1}, {"comentarios", ""}}}}};
}

// Sends one request line and returns the event names before its answer, and the answer.
QStringList pedir(LigacaoCrua &c, const QString &op, const QJsonObject &params, QJsonObject &resposta)
{
    const QJsonObject p{{"tipo", "pedido"}, {"id", 9}, {"op", op}, {"params", params}};
    c.escrever(QJsonDocument(p).toJson(QJsonDocument::Compact) + "\n");
    QStringList eventos;
    for (;;) {
        const QJsonObject o = c.lerObjeto();
        if (o.isEmpty() || o.value("tipo").toString() == "resposta") {
            resposta = o;
            return eventos;
        }
        eventos << QString("%1:%2").arg(o.value("nome").toString()).arg(o.value("seccao_id").toInt());
    }
}

} // namespace

class TstProducaoRede : public QObject {
    Q_OBJECT
private slots:
    void enviarGuardaUmaVez();
    void estadosDoMonitor();
    void monitorSemLigacao();
    void monitorVoltaSozinho();
    void gruposOpcoesDoServidor();
    void rotasComImpressorasDoTerminal();
    void jaEnviadoSoNoServidor();
    void anulacoesGuardadasSeguemDepois();
    void uidDaAnulacao_data();
    void uidDaAnulacao();
};

void TstProducaoRede::enviarGuardaUmaVez()
{
    PostoServidor s;
    QVERIFY(s.valido());
    QVERIFY(s.correr([](BdTeste &b) { return limparSeccoes(b) && seccao(b, 1, "Cozinha", 0, "monitor"); }));
    LigacaoCrua c;
    QVERIFY(c.ligar(s.porta(), s.chave()));
    QCOMPARE(c.entrar().value("id").toInt(), 1);
    const QJsonObject params{{"pedidos", QJsonArray{ordem("u-1", "Cozinha"), ordem("u-2", "Forno")}}};
    QJsonObject r;
    QCOMPARE(pedir(c, "producao_enviar", params, r), QStringList({"producao_alterada:1"}));
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(r.value("dados").toObject().value("nao_entregues").toArray(), QJsonArray({db_uidDeTexto("u-2")}));
    // The same delivery again: nothing stored twice, no event.
    QCOMPARE(pedir(c, "producao_enviar", params, r), QStringList());
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(s.correr([](BdTeste &b) { return b.valor("SELECT COUNT(*) FROM producao_pedidos").toInt(); }), 1);
}

void TstProducaoRede::estadosDoMonitor()
{
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        QString erro;
        return limparSeccoes(b) && seccao(b, 1, "Cozinha", 0, "monitor")
            && b.db().producaoGuardarPedidos(QJsonArray{ordem("u-1", "Cozinha")}, erro);
    }));
    const int id = par.servidor.correr([](BdTeste &b) { return b.valor("SELECT MAX(id) FROM producao_pedidos").toInt(); });
    DatabaseManager &t = par.terminal.db();
    QVERIFY(t.monitorLigadoQml());

    const QVariantList seccoes = t.producaoSeccoesQml().value("seccoes").toList();
    QCOMPARE(seccoes.size(), 1);
    QCOMPARE(t.producaoAbertosQml(1).value("pedidos").toList().size(), 1);

    QVariantMap m = t.producaoEstadoQml(id, "Pronto");
    QVERIFY(!m.value("ok").toBool());
    QCOMPARE(m.value("erro").toString(), QString("estado inválido: Pronto"));
    m = t.producaoEstadoQml(999, "pronto");
    QVERIFY(!m.value("ok").toBool());
    QCOMPARE(m.value("erro").toString(), QString("pedido inexistente: 999"));

    QVERIFY(t.producaoEstadoQml(id, "pronto").value("ok").toBool());
    QVERIFY(t.producaoAbertosQml(1).value("pedidos").toList().isEmpty());
    m = t.producaoRecuperarQml(1);
    QVERIFY(m.value("ok").toBool());
    QCOMPARE(m.value("id").toInt(), id);
}

void TstProducaoRede::monitorSemLigacao()
{
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &t = par.terminal.db();
    t.clienteRede()->desligar();
    const QString semLigacao =
        I18n::t("monitor.sem_ligacao", {{"endereco", QStringLiteral("127.0.0.1:%1").arg(par.servidor.porta())}});
    // A request would have reconnected and succeeded: these answer before any.
    for (const QVariantMap &m : {t.producaoSeccoesQml(), t.producaoAbertosQml(1), t.producaoEstadoQml(1, "pronto"),
                                 t.producaoRecuperarQml(1)}) {
        QVERIFY(!m.value("ok").toBool());
        QCOMPARE(m.value("erro").toString(), semLigacao);
    }
    QVERIFY(!t.clienteRede()->ligado());
}

// The serving station goes away and comes back while a station only reads
// orders (a production monitor: no till request of its own). Meanwhile its
// reads say so, naming the address, and wait on nothing; once the serving
// station is back they read its orders again by themselves.
void TstProducaoRede::monitorVoltaSozinho()
{
    ParRede par;
    QVERIFY(par.valido());
    const quint16 porta = par.servidor.porta();
    QVERIFY(par.servidor.correr([](BdTeste &b) { return limparSeccoes(b) && seccao(b, 1, "Cozinha", 0, "monitor"); }));
    DatabaseManager &t = par.terminal.db();
    QVERIFY(t.producaoAbertosQml(1).value("ok").toBool());

    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    const QString semLigacao =
        I18n::t("monitor.sem_ligacao", {{"endereco", QStringLiteral("127.0.0.1:%1").arg(porta)}});
    QTRY_COMPARE(t.producaoAbertosQml(1).value("erro").toString(), semLigacao);
    const qint64 esperas = t.clienteRede()->esperas();
    QCOMPARE(t.producaoSeccoesQml().value("erro").toString(), semLigacao);
    QCOMPARE(t.clienteRede()->esperas(), esperas);

    QVERIFY(par.servidor.correr([porta](BdTeste &b) {
        QString e;
        return b.db().iniciarServidor(porta, e)
            && b.db().producaoGuardarPedidos(QJsonArray{ordem("volta", "Cozinha")}, e);
    }));
    QTRY_VERIFY_WITH_TIMEOUT(t.producaoAbertosQml(1).value("ok").toBool(), 30000);
    QCOMPARE(t.producaoAbertosQml(1).value("pedidos").toList().size(), 1);
}

void TstProducaoRede::gruposOpcoesDoServidor()
{
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return b.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max, eliminado) VALUES "
                      "(1, 'Ponto', 1, 1, 0), (2, 'Extras', 0, 3, 0)")
            && b.exec("INSERT INTO opcoes_grupo_itens (grupo_id, nome, preco_extra, padrao, ordem) VALUES "
                      "(1, 'Bem', 0, 0, 2), (1, 'Mal', 0, 1, 1), (2, 'Queijo', 0.5, 0, 0)")
            && b.exec("INSERT INTO artigo_grupos_opcoes (id, artigo_id, grupo_id, ordem) VALUES "
                      "(1, 10, 2, 1), (2, 10, 1, 0)");
    }));
    const QList<GrupoOpcoesArtigo> g = par.terminal.db().artigoGruposOpcoes(10);
    QCOMPARE(g.size(), 2);
    QCOMPARE(g.at(0).nome, QString("Ponto"));
    QCOMPARE(g.at(0).itens.size(), 2);
    QVERIFY(g.at(0).itens.at(0).padrao);
    QCOMPARE(g.at(1).selecao_max, 3);
    QCOMPARE(g.at(1).itens.at(0).preco_extra, 0.5);
}

// Which section and mode follow the serving station; the printer follows the terminal.
void TstProducaoRede::rotasComImpressorasDoTerminal()
{
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return limparSeccoes(b) && impressora(b, 1, "Serv", "rede", "10.0.0.1:9100")
            && seccao(b, 1, "Cozinha", 1, "ambos") && seccao(b, 2, "Bar", 1) && artigo(b, 10, "Bife", 1)
            && artigo(b, 11, "Cerveja", 2);
    }));
    QVERIFY(limparSeccoes(par.terminal) && impressora(par.terminal, 7, "Local", "rede", "10.0.0.7:9100")
            && seccao(par.terminal, 3, "Cozinha", 7) && artigo(par.terminal, 99, "Só aqui", 3));
    const QMap<int, RotaProducao> m = par.terminal.db().mapaProducao();
    QCOMPARE(m.keys(), QList<int>({10, 11}));
    QCOMPARE(m.value(10).seccao, QString("Cozinha"));
    QCOMPARE(m.value(10).modo, QString("ambos"));
    QCOMPARE(m.value(10).impressora, QString("Local"));
    QCOMPARE(m.value(10).destino, QString("10.0.0.7:9100"));
    QCOMPARE(m.value(11).tipo, QString("ecra"));
    QCOMPARE(m.value(11).impressora, I18n::t("gestao.tipo_ecra_curto"));
    QCOMPARE(m.value(11).destino, QString());
    // Without the serving station the terminal's own map stands.
    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    par.terminal.db().clienteRede()->desligar();
    QCOMPARE(par.terminal.db().mapaProducao().keys(), QList<int>({99}));
}

// Sent quantities live on the serving station only; a terminal never falls back to its own table.
void TstProducaoRede::jaEnviadoSoNoServidor()
{
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &t = par.terminal.db();
    QVERIFY(t.comandaEnviadaGravar(4, {{5, 2.0}, {6, 0.0}}));
    bool ok = false;
    QCOMPARE(t.comandaEnviadaObter(4, &ok), (QMap<int, double>{{5, 2.0}}));
    QVERIFY(ok);
    QCOMPARE(par.servidor.correr([](BdTeste &b) {
        return b.valor("SELECT COUNT(*) FROM mesa_comandas_enviadas WHERE mesa_id = 4").toInt();
    }), 1);
    t.comandaEnviadaLimpar(4);
    QVERIFY(t.comandaEnviadaObter(4, &ok).isEmpty());

    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    t.clienteRede()->desligar();
    QVERIFY(!t.comandaEnviadaGravar(4, {{5, 3.0}}));
    QVERIFY(!t.ultimoErro().isEmpty());
    t.comandaEnviadaObter(4, &ok);
    QVERIFY(!ok);
    QCOMPARE(par.terminal.valor("SELECT COUNT(*) FROM mesa_comandas_enviadas").toInt(), 0);
}

// Cancellations the serving station could not take stay on the terminal and
// go out at the next connection, in the name of their operator once he is
// logged in there again (a restarted serving station knows no login); a line
// the serving station already holds (its answer was lost) is not stored twice.
void TstProducaoRede::anulacoesGuardadasSeguemDepois()
{
    ParRede par(false);
    QVERIFY(par.valido());
    DatabaseManager &t = par.terminal.db();
    QVERIFY(entrarComo(par.servidor, t, 3));
    const quint16 porta = par.servidor.porta();
    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    t.clienteRede()->desligar();

    LinhaAnulacao bife;
    bife.artigo_id = 5;
    bife.designacao = "Bife";
    bife.seccao = "Cozinha";
    bife.qtd = 2;
    LinhaAnulacao vinho = bife;
    vinho.artigo_id = 6;
    vinho.designacao = "Vinho";
    vinho.seccao = "Bar";
    vinho.qtd = 1;
    QString erro;
    QVERIFY(t.registarAnulacao(4, "M4", {bife}, 3, erro));
    QVERIFY(t.registarAnulacao(7, "M7", {vinho}, 3, erro));
    QCOMPARE(par.terminal.valor("SELECT COUNT(*) FROM pedido_anulacoes WHERE uid <> ''").toInt(), 2);
    const QString uidBife = par.terminal.valor("SELECT uid FROM pedido_anulacoes WHERE artigo_id = 5").toString();
    const QString quandoVinho =
        par.terminal.valor("SELECT criado_em FROM pedido_anulacoes WHERE artigo_id = 6").toString();
    QVERIFY(!quandoVinho.isEmpty());

    // Still unreachable: nothing leaves, nothing is lost.
    QCOMPARE(t.enviarAnulacoesPendentes(), -1);
    QCOMPARE(par.terminal.valor("SELECT COUNT(*) FROM pedido_anulacoes").toInt(), 2);

    QVERIFY(par.servidor.correr([&](BdTeste &b) {
        QString e;
        return b.exec(QString("INSERT INTO pedido_anulacoes (mesa_id, mesa_nome, artigo_id, designacao, seccao, qtd, "
                              "uid) VALUES (4, 'M4', 5, 'Bife', 'Cozinha', 2, '%1')").arg(uidBife))
            && b.db().iniciarServidor(porta, e);
    }));
    // The refused reconnection lost the link: the probe finds the serving
    // station again, the next request reconnects and the kept lines follow.
    QTRY_VERIFY_WITH_TIMEOUT(!t.clienteRede()->ligacaoEmFalta(), 60000);
    bool ok = false;
    t.comandaEnviadaObter(4, &ok);
    QVERIFY(ok);
    // Another operator's login sends none of them; their own sends both.
    QVERIFY(entrarComoGestor(t));
    QCOMPARE(t.enviarAnulacoesPendentes(), 0);
    QCOMPARE(par.terminal.valor("SELECT COUNT(*) FROM pedido_anulacoes").toInt(), 2);
    QVERIFY(entrarComo(par.servidor, t, 3));
    QTRY_COMPARE(par.terminal.valor("SELECT COUNT(*) FROM pedido_anulacoes").toInt(), 0);
    QCOMPARE(par.servidor.correr([](BdTeste &b) {
        return b.valor("SELECT COUNT(*) FROM pedido_anulacoes WHERE artigo_id = 5").toInt();
    }), 1);
    // Sent with its table and the time it was taken back on the terminal.
    QCOMPARE(par.servidor.correr([](BdTeste &b) {
        return b.valor("SELECT mesa_nome || '|' || qtd || '|' || criado_em FROM pedido_anulacoes "
                       "WHERE artigo_id = 6").toString();
    }), QString("M7|1|%1").arg(quandoVinho));
}

// A cancellation's uid is stored (and uploaded) only as a uid: any other text
// from a terminal stands for the uid derived from it, so a resend of the same
// line is still stored once.
void TstProducaoRede::uidDaAnulacao_data()
{
    QTest::addColumn<QString>("enviado");
    QTest::addColumn<QString>("guardado");
    const QString uid = "3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b";
    QTest::newRow("uid") << uid << uid;
    QTest::newRow("maiúsculas") << uid.toUpper() << db_uidDeTexto(uid.toUpper());
    QTest::newRow("controlo") << "an\x1b-1" << db_uidDeTexto("an\x1b-1");
    QTest::newRow("texto longo") << QString(300, 'a') << db_uidDeTexto(QString(300, 'a'));
}

void TstProducaoRede::uidDaAnulacao()
{
    QFETCH(QString, enviado);
    QFETCH(QString, guardado);
    PostoServidor s;
    QVERIFY(s.valido());
    LigacaoCrua c;
    QVERIFY(c.ligar(s.porta(), s.chave()));
    QCOMPARE(c.entrar().value("id").toInt(), 1);
    const QJsonObject params{{"mesa_id", 4}, {"mesa_nome", "M4"}, {"operador_id", 1},
                             {"itens", QJsonArray{QJsonObject{{"artigo_id", 5}, {"designacao", "Bife"},
                                                              {"seccao", "Cozinha"}, {"qtd", 1}, {"uid", enviado}}}}};
    for (int i = 0; i < 2; ++i) {
        QJsonObject r;
        pedir(c, "registar_anulacao", params, r);
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    }
    QCOMPARE(s.correr([](BdTeste &b) { return b.valor("SELECT group_concat(uid) FROM pedido_anulacoes").toString(); }),
             guardado);
    QVERIFY(db_uidValido(guardado));
}

QTEST_MAIN(TstProducaoRede)
#include "tst_producaorede.moc"
