// Operations of the station network between a real serving station (own
// thread) and a terminal DatabaseManager.
#include "ProxyGravador.h"
#include "RedeTeste.h"

#include "caixa/EstadoCaixa.h"
#include "catalogo/ArtigoGestao.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "net/LocalServer.h"
#include "net/RemoteDatabaseClient.h"
#include "operadores/OperadorLogin.h"
#include "sala/Artigo.h"
#include "sala/ContaAberta.h"
#include "sala/Mesa.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

QString textoLinhas(const QList<ItemComanda> &itens)
{
    QStringList r;
    for (const ItemComanda &i : itens)
        r << QStringLiteral("%1x%2@%3 %4 %5").arg(i.designacao).arg(i.quantidade).arg(i.preco_unit).arg(
                 i.iva_isencao, i.comentarios.join('|'));
    return r.join(QStringLiteral("; "));
}

// A catalogue write made on the serving station; the article ids the
// terminal's kept list is expected to report as changed ({-1} when the
// write failed).
using AlteracaoCatalogo = std::function<QList<int>(DatabaseManager &)>;

// Reduces each article to the fields compared after an incremental update, the family name
// included, since renaming a family must show in the articles the terminal already holds. List
// order is part of the comparison.
QStringList retratoArtigos(const QList<Artigo> &l)
{
    QStringList r;
    for (const Artigo &a : l)
        r << QStringLiteral("%1:%2:%3:%4:%5:%6").arg(a.id).arg(a.designacao).arg(a.preco).arg(a.familia_id).arg(
                 a.familia_nome, a.unidade);
    return r;
}

// Makes one catalogue write through the management calls. A positive id loads that article first,
// so the fields that mudar leaves alone are saved back as they were; id 0 starts from a default
// ArtigoGestao and creates an article. Returns the one id touched, or {-1} when loading or saving
// fails.
QList<int> gravarArtigo(DatabaseManager &db, int id, const std::function<void(ArtigoGestao &)> &mudar)
{
    ArtigoGestao a;
    if (id > 0 && !db.gestaoArtigo(id, a))
        return {-1};
    mudar(a);
    QString erro;
    int novo = 0;
    if (!db.gestaoSalvarArtigo(a, erro, &novo))
        return {-1};
    // A new article's id is known only after saving, so it comes from novo; an edited one keeps
    // the id passed in.
    return {id > 0 ? id : novo};
}

} // namespace

// QTest::addColumn and QFETCH carry the value in a QVariant, which needs the type declared to the
// meta-type system. The macro specialises a Qt template, so it has to stand outside the anonymous
// namespace.
Q_DECLARE_METATYPE(AlteracaoCatalogo)

class TstOperacoesRede : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs private slots in the order declared here. A slot ending in _data is not a test:
    // it fills the table of the slot with the same name, which then runs once per row. Every test
    // builds its own serving station, so none relies on data left by an earlier one.
    void catalogoIgualAoDoServidor();
    void catalogoAlteradoNoServidor_data();
    void catalogoAlteradoNoServidor();
    void catalogoPerguntadoDepoisDeReligar();
    void contasAbertasEEventos();
    void dadosFiscaisDaConta();
    void modoVendaPendenteEReenviado();
    void configPostoSoAceitaModoVenda_data();
    void configPostoSoAceitaModoVenda();
    void imagens_data();
    void imagens();
    void descarregaImagensDoServidor();
    void loginNoServidorComLimite();
    void biometriaNoServidor();
    void biometriaSoDePostoComLeitor_data();
    void biometriaSoDePostoComLeitor();
    void biometriaAoRitmoDePessoas();
    void alteracaoDePinRecusadaTraduzida();
    void caixaAbrirMovimentarFechar();
    void perfilDaLoja();
    void zonasEPermissoesSemServidor();
    void proxyNaoVePinNemJson();
};

// Adds operator 20, with PIN 246813, to the serving station only. The zone list mixes valid
// entries with "0" and "x" to exercise its parsing: zonasEPermissoesSemServidor expects just 2 and
// 3 back. A failed QVERIFY here marks the test failed but returns from this helper alone, and the
// caller carries on.
static void criarOperador(PostoServidor &s)
{
    QVERIFY(s.correr([](BdTeste &b) {
        return b.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, zonas_acesso) "
                      "VALUES (20, 'Zé Remoto', '246813', 1, 1, '2,0,x,3')");
    }));
}

// Reads the same lists twice, over the network and directly on the serving station's thread, and
// expects equal text. No expected values are written down, so the serving station's own answer is
// the reference.
void TstOperacoesRede::catalogoIgualAoDoServidor()
{
    ParRede par;
    QVERIFY(par.valido());
    // Article 103 is deactivated, which gives artigos(true) and artigos(false) different answers.
    // The accents and the quotes in 102 must survive the encoding on the wire.
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, iva, familia, desactivo, apagado, "
                      "flg_venda, taxa_sdr, sdr_unidades, uid) VALUES "
                      "(101, 'A', 'Água', 1.05, 6, NULL, 0, 0, 1, 1, 6, 'u-a'), "
                      "(102, 'B', 'Bica \"curta\"', 0.8, 23, NULL, 0, 0, 1, 0, 1, 'u-b'), "
                      "(103, 'C', 'Cerveja antiga', 2, 23, NULL, 1, 0, 1, 0, 1, 'u-c')");
    }));
    // Applied unchanged to the local and the remote list, so any difference comes from the
    // transport and not from the formatting. It includes the tax fields, which a client could
    // leave at their defaults without anyone seeing it.
    const auto idsArtigos = [](const QList<Artigo> &l) {
        QStringList r;
        for (const Artigo &a : l)
            r << QStringLiteral("%1:%2:%3:%4:%5:%6:%7").arg(a.id).arg(a.designacao).arg(a.preco).arg(a.ativo).arg(
                     a.iva).arg(a.taxa_sdr).arg(a.sdr_unidades);
        return r;
    };
    const auto nomesMesas = [](const QList<Mesa> &l) {
        QStringList r;
        for (const Mesa &m : l)
            r << QStringLiteral("%1:%2:%3:%4").arg(m.id).arg(m.nome, m.zona_nome).arg(m.lugares);
        return r;
    };
    DatabaseManager &t = par.terminal.db();
    for (bool soAtivos : {true, false}) {
        const QStringList remoto = par.servidor.correr([&](BdTeste &b) { return idsArtigos(b.db().artigos(soAtivos)); });
        // Two empty lists would compare equal and prove nothing.
        QVERIFY(!remoto.isEmpty());
        QCOMPARE(idsArtigos(t.artigos(soAtivos)), remoto);
    }
    // Shows that the flag matters with this data. Without article 103 missing from the active
    // list, a client that dropped the flag on the way would pass the loop above.
    QVERIFY(par.servidor.correr([](BdTeste &b) { return b.db().artigos(false).size() > b.db().artigos(true).size(); }));
    QCOMPARE(nomesMesas(t.mesas()), par.servidor.correr([&](BdTeste &b) { return nomesMesas(b.db().mesas()); }));
    QCOMPARE(t.familias(), par.servidor.correr([](BdTeste &b) { return b.db().familias(); }));
}

// Each row pairs a write with what the terminal must be told about it: the write itself returns
// the article ids expected, and the second column says whether the families must be reported as
// changed.
void TstOperacoesRede::catalogoAlteradoNoServidor_data()
{
    QTest::addColumn<AlteracaoCatalogo>("alterar");
    QTest::addColumn<bool>("familias");
    QTest::newRow("preço") << AlteracaoCatalogo([](DatabaseManager &d) {
        return gravarArtigo(d, 101, [](ArtigoGestao &a) { a.preco1 = 1.35; });
    }) << false;
    // Id 0 takes the creation path in gravarArtigo, so the expected id is the one the database
    // assigned.
    QTest::newRow("artigo novo") << AlteracaoCatalogo([](DatabaseManager &d) {
        return gravarArtigo(d, 0, [](ArtigoGestao &a) {
            a.codigo = "N";
            a.designacao = "Néctar";
            a.preco1 = 2.1;
            a.familia = 1;
        });
    }) << false;
    // The article leaves the list of active articles, yet its id must still be reported; otherwise
    // the terminal would have no cause to drop it from the list it keeps.
    QTest::newRow("desativado") << AlteracaoCatalogo([](DatabaseManager &d) {
        return gravarArtigo(d, 102, [](ArtigoGestao &a) { a.desactivo = true; });
    }) << false;
    // Only the article's link moves from family 1 to family 2. Neither family row changes, hence
    // false in the second column.
    QTest::newRow("outra família") << AlteracaoCatalogo([](DatabaseManager &d) {
        return gravarArtigo(d, 101, [](ArtigoGestao &a) { a.familia = 2; });
    }) << false;
    // No article is saved here, but 101 and 102 belong to family 1 and carry its name, so both are
    // expected as changed. Article 103 is in family 2 and must not appear. This is the one row
    // that also reports the families.
    QTest::newRow("família renomeada") << AlteracaoCatalogo([](DatabaseManager &d) {
        QString erro;
        return d.gestaoSalvarFamilia(1, "Bebidas frias", "#224466", QString(), erro, 0, 1) ? QList<int>{101, 102}
                                                                                             : QList<int>{-1};
    }) << true;
}

// A catalogue change on the serving station is announced to the terminal,
// which then asks only for what changed.
void TstOperacoesRede::catalogoAlteradoNoServidor()
{
    QFETCH(AlteracaoCatalogo, alterar);
    QFETCH(bool, familias);
    ParRede par;
    QVERIFY(par.valido());
    // Clears whatever the test database came with, so the first read yields exactly three articles
    // and the family ids used by the data rows exist.
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return b.exec("DELETE FROM artigos") && b.exec("DELETE FROM familias")
            && b.exec("INSERT INTO familias (id, nome, cor_hex, ativo) VALUES (1, 'Bebidas', '', 1), "
                      "(2, 'Comida', '#123456', 1)")
            && b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, familia, uid) VALUES "
                      "(101, 'A', 'Água', 1.05, 1, 'u-a'), (102, 'B', 'Bica', 0.8, 1, 'u-b'), "
                      "(103, 'C', 'Bife', 12, 2, 'u-c')");
    }));
    DatabaseManager &t = par.terminal.db();
    // The list and its mark travel together through each call to atualizarArtigosVenda. A mark of
    // -1 forces a complete read, reported as tudo; afterwards the mark tells the serving station
    // from which point to list changes.
    QList<Artigo> lista;
    qint64 marca = -1;
    QVERIFY(atualizarArtigosVenda(t, lista, marca).tudo);
    QCOMPARE(lista.size(), 3);
    // Created after the complete read, so the counts below belong to the one write made next.
    QSignalSpy alterado(&t, &DatabaseManager::catalogoAlterado);
    QSignalSpy eventos(&t, &DatabaseManager::alteracoesRemotas);

    const QList<int> ids = par.servidor.correr([&](BdTeste &b) { return alterar(b.db()); });
    QVERIFY(!ids.contains(-1));
    // The event comes from another thread through a socket, so the terminal's event loop has to
    // run before the signal can appear. QTRY_COMPARE keeps it running while it waits.
    QTRY_COMPARE(alterado.count(), 1);
    QCOMPARE(eventos.count(), 1);
    QCOMPARE(eventos.first().first().toString(), QStringLiteral("catalogo_alterado"));

    // The second read must be partial: lido says the serving station answered, and tudo stays
    // false because the mark was still usable. The ids must match in order as well, for example
    // {101, 102} for the renamed family.
    const AlteracoesArtigos r = atualizarArtigosVenda(t, lista, marca);
    QVERIFY(r.lido);
    QVERIFY(!r.tudo);
    QCOMPARE(r.ids, ids);
    QCOMPARE(r.familias, familias);
    // Checks the merged result and not just the reported ids: after applying the partial answer,
    // the kept list must equal a complete read made on the serving station, order included.
    QCOMPARE(retratoArtigos(lista), par.servidor.correr([](BdTeste &b) { return retratoArtigos(b.db().artigos(true)); }));
    // Nothing since.
    const AlteracoesArtigos depois = atualizarArtigosVenda(t, lista, marca);
    // The previous call has to move the mark forward. If it did not, the same change would be
    // reported again here.
    QVERIFY(depois.lido && !depois.tudo && depois.ids.isEmpty() && !depois.familias);

    // Without the serving station the list stays as it was, and is read again next time.
    const QStringList antes = retratoArtigos(lista);
    // Closes both ends, so the next read has to connect again and finds nothing listening.
    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    t.clienteRede()->desligar();
    QVERIFY(!atualizarArtigosVenda(t, lista, marca).lido);
    QCOMPARE(retratoArtigos(lista), antes);
    // Back to the value the test began with, which makes the next successful call a complete read.
    QCOMPARE(marca, qint64(-1));
}

// Events sent while the connection was down are lost: the request that
// reconnects announces a catalogue change, so the screens ask what changed.
void TstOperacoesRede::catalogoPerguntadoDepoisDeReligar()
{
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &t = par.terminal.db();
    QList<Artigo> lista;
    qint64 marca = -1;
    QVERIFY(atualizarArtigosVenda(t, lista, marca).lido);
    // From here until the next request the terminal has no connection, so the event for the write
    // below cannot reach it.
    t.clienteRede()->desligar();
    QVERIFY(!par.servidor.correr([](BdTeste &b) {
        return gravarArtigo(b.db(), 0, [](ArtigoGestao &a) {
            a.codigo = "Z";
            a.designacao = "Zimbro";
            a.preco1 = 3;
        });
    }).contains(-1));
    // The write is already done, so this spy can only count an announcement made by reconnecting.
    QSignalSpy alterado(&t, &DatabaseManager::catalogoAlterado);
    bool lido = false;
    // Any request would do. This one has nothing to do with the catalogue, which shows that the
    // announcement comes from opening the connection again and not from what was asked.
    t.contasAbertas(1, &lido);
    QVERIFY(lido);
    // Compared at once, without waiting: the signal must have been emitted by the time the
    // reconnecting request returns.
    QCOMPARE(alterado.count(), 1);
    const AlteracoesArtigos r = atualizarArtigosVenda(t, lista, marca);
    // The mark survives the disconnection, so the terminal gets just the article it missed instead
    // of the whole catalogue.
    QVERIFY(r.lido && !r.tudo);
    QCOMPARE(r.ids.size(), 1);
    QCOMPARE(retratoArtigos(lista), par.servidor.correr([](BdTeste &b) { return retratoArtigos(b.db().artigos(true)); }));
}

// Follows one account from opening to closing while two connections listen: the terminal, which
// makes the requests, and a raw one that makes none. Both must hear about each successful change,
// and the terminal's own database must stay untouched.
void TstOperacoesRede::contasAbertasEEventos()
{
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &t = par.terminal.db();
    // Connected before the first change, because events are not kept for connections that arrive
    // later.
    LigacaoCrua ouvinte;
    QVERIFY(ouvinte.ligar(par.servidor.porta(), par.servidor.chave()));
    QSignalSpy eventos(&t, &DatabaseManager::alteracoesRemotas);

    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return b.exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (20, 'Vera', '')");
    }));
    // The account below is opened in operator 20's name, so the terminal logs in as that operator
    // first.
    QVERIFY(entrarComo(par.servidor, t, 20));
    const int conta = t.abrirConta(1, 20, QStringLiteral("Janela"));
    QVERIFY(conta > 0);
    ItemComanda a;
    a.artigo_id = 5;
    a.designacao = QStringLiteral("Café ☕ \"duplo\"");
    a.preco_unit = 0.7;
    a.quantidade = 2;
    a.comentarios = {QStringLiteral("sem açúcar")};
    ItemComanda b;
    b.designacao = QStringLiteral("Água");
    b.preco_unit = 1.1;
    b.iva_isencao = QStringLiteral("M07");
    // Replaces the account's lines in one request. The total is passed beside them, here 2 × 0.7 +
    // 1.1 = 2.5.
    QVERIFY(t.atualizarConta(conta, {a, b}, 2.5));

    const QList<ContaAberta> contas = t.contasAbertas(1);
    QCOMPARE(contas.size(), 1);
    QCOMPARE(contas.at(0).id, conta);
    QCOMPARE(contas.at(0).label, QStringLiteral("Janela"));
    QCOMPARE(contas.at(0).total, 2.5);
    // The exemption is not kept on an open account; the rest arrives whole.
    b.iva_isencao.clear();
    QCOMPARE(textoLinhas(contas.at(0).itens), textoLinhas({a, b}));

    // A change that matches no account fails and announces nothing.
    QVERIFY(!t.atualizarConta(conta + 50, {a}, 1.0));
    // A refused change must leave a reason behind for the screen to show.
    QVERIFY(!t.ultimoErro().isEmpty());

    bool removida = false;
    // The return value and the flag answer different questions. Closing an account that is already
    // gone still succeeds, and removida alone tells whether this call was the one that removed it.
    // The second close is announced as well, which makes four events in the count below.
    QVERIFY(t.fecharConta(conta, &removida));
    QVERIFY(removida);
    QVERIFY(t.fecharConta(conta, &removida));
    QVERIFY(!removida);
    QVERIFY(t.contasAbertas(1).isEmpty());

    // abrir, atualizar, fechar, fechar: four events everywhere, none for the failure.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(ouvinte.lerObjeto().value(QStringLiteral("nome")).toString(), QStringLiteral("mesas_alteradas"));
    // Allows 300 ms for a fifth line, which would be an event for the refused update.
    QByteArray mais;
    QVERIFY(!ouvinte.lerLinha(mais, 300));
    // The terminal also receives the events caused by its own requests, so its count matches the
    // raw listener's.
    QTRY_COMPARE(eventos.count(), 4);
    QCOMPARE(eventos.at(0).at(0).toString(), QStringLiteral("mesas_alteradas"));
    // Nothing was written on the terminal's own database.
    QCOMPARE(par.terminal.valor("SELECT COUNT(*) FROM contas_abertas").toInt(), 0);
}

// Shows what is kept of the customer data on an account: the name comes back trimmed, while the
// empty tax number and the e-mail do not come back at all. An unknown account reads as an empty
// map, and account 0 is refused on writing.
void TstOperacoesRede::dadosFiscaisDaConta()
{
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &t = par.terminal.db();
    const int conta = t.abrirConta(2, 1, QString());
    QVERIFY(conta > 0);
    QVERIFY(t.contaGravarDadosFiscaisQml(
        conta, {{"nome", "  Ana Sá  "}, {"email", "ana@x.pt"}, {"nif", ""}}));
    QCOMPARE(t.contaDadosFiscaisQml(conta), (QVariantMap{{"nome", "Ana Sá"}}));
    QCOMPARE(t.contaDadosFiscaisQml(conta + 9), QVariantMap());
    QVERIFY(!t.contaGravarDadosFiscaisQml(0, {{"nome", "x"}}));
}

// Takes the sale mode of station 2 through three states: sent at once while the serving station
// answers, kept as pending while it is stopped, and sent again on the next synchronisation. The
// flag posto_config_pendente on the terminal is what remembers the unsent change.
void TstOperacoesRede::modoVendaPendenteEReenviado()
{
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &t = par.terminal.db();
    // Makes this terminal station 2, the same number that modoNoServidor looks up on the serving
    // station.
    QVERIFY(t.configSet(QStringLiteral("sync_posto"), QStringLiteral("2")));
    const auto modoNoServidor = [&par] {
        return par.servidor.correr([](BdTeste &b) {
            return b.db().postoConfigObter(2).value(QStringLiteral("modo_venda")).toString();
        });
    };
    // The mode is matched exactly, case included, and refused before anything is stored or sent.
    QVERIFY(!t.definirModoVenda(QStringLiteral("RETALHO")));
    QVERIFY(t.definirModoVenda(QStringLiteral("retalho")));
    QCOMPARE(t.configStr(QStringLiteral("posto_config_pendente")), QStringLiteral("0"));
    QCOMPARE(modoNoServidor(), QStringLiteral("retalho"));

    // Read before stopping, because the serving station must come back on the port the terminal
    // already knows.
    const quint16 porta = par.servidor.porta();
    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    // Succeeds with nobody listening: the mode applies on this terminal straight away, and the
    // flag at "1" records that the serving station still has the old one.
    QVERIFY(t.definirModoVenda(QStringLiteral("restauracao")));
    QCOMPARE(t.modoVenda(), QStringLiteral("restauracao"));
    QCOMPARE(t.configStr(QStringLiteral("posto_config_pendente")), QStringLiteral("1"));

    QVERIFY(par.servidor.correr([porta](BdTeste &b) {
        QString e;
        return b.db().iniciarServidor(porta, e);
    }));
    // The pending change goes first; nothing is fetched in the same call.
    QVERIFY(!t.postoConfigSincronizarTerminal());
    // The flag is the evidence that the resend worked, since the call itself returns false when it
    // brings nothing in.
    QCOMPARE(t.configStr(QStringLiteral("posto_config_pendente")), QStringLiteral("0"));
    QCOMPARE(modoNoServidor(), QStringLiteral("restauracao"));

    // A mode stored for the station on the serving station reaches it.
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return b.db().postoConfigGravar(2, {{"modo_venda", "retalho"}}, false);
    }));
    QSignalSpy mudou(&t, &DatabaseManager::modoVendaAlterado);
    // With nothing pending the direction turns round: the stored mode is fetched, applied and
    // announced once, and the call returns true. Had a change been pending, it would have
    // overwritten the stored "retalho" instead.
    QVERIFY(t.postoConfigSincronizarTerminal());
    QCOMPARE(t.modoVenda(), QStringLiteral("retalho"));
    QCOMPARE(mudou.count(), 1);
}

// The values are raw JSON, as they travel on the wire. Just one shape is accepted: an object
// holding modo_venda alone, with a known mode as a string. An extra key refuses the whole request;
// it is not dropped while the rest is saved.
void TstOperacoesRede::configPostoSoAceitaModoVenda_data()
{
    QTest::addColumn<QByteArray>("valores");
    QTest::addColumn<bool>("aceite");
    QTest::newRow("retalho") << QByteArray(R"({"modo_venda":"retalho"})") << true;
    QTest::newRow("outra chave") << QByteArray(R"({"impressora_ip":"10.0.0.9"})") << false;
    QTest::newRow("modo e outra chave") << QByteArray(R"({"modo_venda":"retalho","x":"1"})") << false;
    QTest::newRow("modo numérico") << QByteArray(R"({"modo_venda":5})") << false;
    QTest::newRow("modo desconhecido") << QByteArray(R"({"modo_venda":"Retalho"})") << false;
    QTest::newRow("vazio") << QByteArray("{}") << false;
}

// Writes to the socket directly, because these requests have shapes and station numbers that the
// terminal's own client is not asked to build.
void TstOperacoesRede::configPostoSoAceitaModoVenda()
{
    QFETCH(QByteArray, valores);
    QFETCH(bool, aceite);
    PostoServidor s;
    QVERIFY(s.valido());
    LigacaoCrua c;
    QVERIFY(c.ligar(s.porta(), s.chave()));
    c.escrever(R"({"tipo":"pedido","id":1,"op":"posto_config_gravar","params":{"posto":2,"valores":)" + valores
               + "}}\n");
    QCOMPARE(c.lerObjeto().value(QStringLiteral("ok")).toBool(), aceite);
    // Looks at the store as well as the answer: a refused request must leave station 2 without any
    // settings, not half written.
    const QJsonObject guardado = s.correr([](BdTeste &b) { return b.db().postoConfigObter(2); });
    QCOMPARE(guardado.isEmpty(), !aceite);
    // A station out of range is refused, not taken for station 1.
    for (const char *posto : {"-3", "0", "1000", "2147483647"}) {
        c.escrever(QByteArray(R"({"tipo":"pedido","id":2,"op":"posto_config_gravar","params":{"posto":)") + posto
                   + R"(,"valores":{"modo_venda":"retalho"}}})" + "\n");
        QVERIFY2(!c.lerObjeto().value(QStringLiteral("ok")).toBool(), posto);
    }
    // Station 1 must still be empty after the four refused numbers, which shows that none of them
    // was clamped or defaulted to it.
    QVERIFY(s.correr([](BdTeste &b) { return b.db().postoConfigObter(1); }).isEmpty());
}

// An empty error text marks the rows that must succeed. The two messages separate a name that is
// refused from a file that is not there. "a..png" is refused although it has no separator, so the
// rule covers two dots anywhere in the name. An empty file is a success with zero bytes, not a
// failure.
void TstOperacoesRede::imagens_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("erro");
    QTest::newRow("vazio") << "" << "nome de imagem inválido";
    QTest::newRow("sobe à base de dados") << "../loja.sqlite" << "nome de imagem inválido";
    QTest::newRow("barra") << "sub/a.png" << "nome de imagem inválido";
    QTest::newRow("barra invertida") << "a\\b.png" << "nome de imagem inválido";
    QTest::newRow("dois pontos seguidos") << "a..png" << "nome de imagem inválido";
    QTest::newRow("ausente") << "nao_existe.png" << "imagem não encontrada";
    QTest::newRow("presente") << "cafe.png" << "";
    QTest::newRow("vazia") << "vazia.png" << "";
}

void TstOperacoesRede::imagens()
{
    QFETCH(QString, nome);
    QFETCH(QString, erro);
    ParRede par;
    QVERIFY(par.valido());
    QByteArray conteudo;
    // Since 7 and 256 share no factor, i * 7 runs through all 256 byte values every 256 steps. The
    // content therefore includes zeros and line breaks, which would be damaged if the image were
    // handled as text or as a line.
    for (int i = 0; i < 3000; ++i)
        conteudo.append(char(i * 7));
    QDir().mkpath(par.servidor.pasta() + QStringLiteral("/images"));
    QFile f(par.servidor.pasta() + QStringLiteral("/images/cafe.png"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
    f.close();
    QFile v(par.servidor.pasta() + QStringLiteral("/images/vazia.png"));
    QVERIFY(v.open(QIODevice::WriteOnly));
    v.close();

    RemoteDatabaseClient *c = par.terminal.db().clienteRede();
    // Filled beforehand, so the checks below notice a call that leaves the buffer alone: it must
    // be replaced on success and emptied on failure.
    QByteArray dados("lixo");
    const bool ok = c->imagem(nome, dados);
    QCOMPARE(ok, erro.isEmpty());
    if (ok)
        QCOMPARE(dados, nome == QLatin1String("cafe.png") ? conteudo : QByteArray());
    else {
        QCOMPARE(c->ultimoErro(), erro);
        QVERIFY(dados.isEmpty());
    }
}

void TstOperacoesRede::descarregaImagensDoServidor()
{
    QTemporaryDir instalacao;
    // Set before the pair is created, so that the installation folder resolves to the temporary
    // directory and downloads land in its data/images. APPIMAGE is the variable the AppImage
    // runtime sets to the path of the running image.
    qputenv("APPIMAGE", (instalacao.path() + QStringLiteral("/TarveloPOS.AppImage")).toUtf8());
    ParRede par;
    QVERIFY(par.valido());
    // One article for each outcome: 201 has a real file, 202 names a file that does not exist, and
    // 203 names a path outside the image folder.
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, iva, desactivo, apagado, flg_venda, img, uid) "
                      "VALUES (201, 'P1', 'Pastel', 1, 23, 0, 0, 1, 'pastel.png', 'u-p1'), "
                      "(202, 'P2', 'Bolo', 1, 23, 1, 0, 1, 'falta.png', 'u-p2'), "
                      "(203, 'P3', 'Esperto', 1, 23, 0, 0, 1, '../loja.sqlite', 'u-p3')");
    }));
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QDir().mkpath(par.servidor.pasta() + QStringLiteral("/images"));
    const QString origem = par.servidor.pasta() + QStringLiteral("/images/pastel.png");
    QVERIFY(img.save(origem, "PNG"));

    const QVariantMap r = par.terminal.db().descarregarImagensTerminalQml();
    // Only pastel.png arrives. Article 202 is deactivated and still counts among the failures, so
    // the images of inactive articles are asked for too; the other failure is the refused path of
    // 203.
    QCOMPARE(r.value(QStringLiteral("total")).toInt(), 1);
    QCOMPARE(r.value(QStringLiteral("falhas")).toInt(), 2);
    QFile a(origem), b(instalacao.path() + QStringLiteral("/data/images/pastel.png"));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Compared byte by byte: the file is copied as it is and not decoded and saved again.
    QCOMPARE(b.readAll(), a.readAll());
    // This is where "../loja.sqlite" would end up if the name were simply joined to data/images.
    QVERIFY(!QFile::exists(instalacao.path() + QStringLiteral("/data/loja.sqlite")));
    // The variable belongs to the whole process, and the temporary folder goes away with this
    // test.
    qunsetenv("APPIMAGE");
}

// Follows the limit on wrong PINs and how refusals are recorded. The audit keeps one row per
// address and target for each minute and counts inside it, so a burst of attempts cannot flood the
// table.
void TstOperacoesRede::loginNoServidorComLimite()
{
    ParRede par;
    QVERIFY(par.valido());
    criarOperador(par.servidor);
    DatabaseManager &t = par.terminal.db();
    const auto falhasServidor = [&par] {
        return par.servidor.correr([](BdTeste &b) {
            return b.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'login_falha'").toInt();
        });
    };
    int id = 0;
    QString nome;
    QVERIFY(t.autenticar(QStringLiteral("246813"), id, nome));
    QCOMPARE(id, 20);
    QCOMPARE(nome, QStringLiteral("Zé Remoto"));
    QVERIFY(t.autenticarOperador(20, QStringLiteral("246813"), id, nome));

    // Recognisable values, to show that a refused login leaves both output arguments as they were.
    id = 77;
    nome = QStringLiteral("antes");
    // Five wrong PINs use up what the address is allowed. Each of these is still answered as an
    // invalid PIN; the limit shows from the sixth attempt on.
    for (int i = 0; i < 5; ++i)
        QVERIFY(!t.autenticar(QStringLiteral("000111"), id, nome));
    QCOMPARE(id, 77);
    QCOMPARE(nome, QStringLiteral("antes"));
    QCOMPARE(t.clienteRede()->ultimoErro(), I18n::t(QStringLiteral("erro.pin_invalido")));
    // One row for the terminal's address, whatever the number of refusals in that minute.
    QCOMPARE(falhasServidor(), 1);
    // From now on every attempt is refused at once, the right PIN too, and
    // each refusal is counted in the row of its target.
    QVERIFY(!t.autenticar(QStringLiteral("246813"), id, nome));
    // This attempt names operator 20, so it opens a second row with a count of 1. The one before
    // named nobody and joined the five earlier ones, which is why that row ends at 6.
    QVERIFY(!t.autenticarOperador(20, QStringLiteral("246813"), id, nome));
    QVERIFY(t.clienteRede()->ultimoErro().contains(QStringLiteral("Aguarda"))
            || t.clienteRede()->ultimoErro() != I18n::t(QStringLiteral("erro.pin_invalido")));
    QCOMPARE(falhasServidor(), 2);
    // Polled instead of compared once, so the count in the row may reach 6 a little after the last
    // refusal was answered.
    QTRY_VERIFY(par.servidor.correr([](BdTeste &b) {
        return b.valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'login_falha' AND entidade_id IS NULL").toString();
    }).endsWith(QStringLiteral("127.0.0.1: 6 recusa(s) neste minuto")));
    QCOMPARE(par.servidor.correr([](BdTeste &b) {
        return b.valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'login_falha' AND entidade_id = 20").toString();
    }), QStringLiteral("tentativas em excesso (rede) — 127.0.0.1: 1 recusa(s) neste minuto"));
    QCOMPARE(id, 77);
    // The terminal keeps no login trail of its own.
    QCOMPARE(par.terminal.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo LIKE 'login%'").toInt(), 0);
}

// A finger matched by a terminal's reader logs in the serving station's
// operator: its own users decide, and the attempt is audited there.
void TstOperacoesRede::biometriaNoServidor()
{
    ParRede par;
    QVERIFY(par.valido());
    criarOperador(par.servidor);
    // The terminal is station 1, recorded here with a configured reader.
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        // Without this setting the serving station would refuse every fingerprint login below,
        // whoever the operator was.
        return b.db().postoConfigGravar(1, {{QStringLiteral("leitor_biometrico"), QStringLiteral("1")}}, false);
    }));
    DatabaseManager &t = par.terminal.db();
    // The terminal's own file holds a stale copy: operator 20 active, and one the serving station never had.
    QVERIFY(par.terminal.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) "
                              "VALUES (20, 'Zé Antigo', '246813', 1, 1), (21, 'Só Aqui', '135790', 1, 1)"));
    // Counts just the entries whose text begins with "Impressão digital", leaving out logins made
    // by other means.
    const auto auditoria = [&par](const QString &tipo) {
        return par.servidor.correr([&](BdTeste &b) {
            return b.valor(QStringLiteral("SELECT COUNT(*) FROM log_auditoria WHERE tipo = '%1' "
                                          "AND detalhe LIKE 'Impressão digital%'")
                               .arg(tipo))
                .toInt();
        });
    };

    int id = 0;
    QString nome;
    QVERIFY(t.autenticarBiometria(20, id, nome));
    QCOMPARE(id, 20);
    // The name tells which database answered: the terminal's stale copy calls the same operator
    // "Zé Antigo".
    QCOMPARE(nome, QStringLiteral("Zé Remoto"));
    QCOMPARE(auditoria("login_sucesso"), 1);

    // Operator 21 is active in the terminal's own file and unknown to the serving station. The
    // refusal has the same text as a wrong PIN, and so does the one for a deactivated operator
    // below.
    QVERIFY(!t.autenticarBiometria(21, id, nome));
    QCOMPARE(t.ultimoErro(), I18n::t(QStringLiteral("erro.pin_invalido")));
    QVERIFY(par.servidor.correr([](BdTeste &b) { return b.exec("UPDATE utilizadores SET ativo = 0 WHERE id = 20"); }));
    id = 77;
    QVERIFY(!t.autenticarBiometria(20, id, nome));
    QCOMPARE(id, 77);
    QCOMPARE(t.ultimoErro(), I18n::t(QStringLiteral("erro.pin_invalido")));
    // Refusals from one address: one row per operator aimed at, carrying their count.
    QCOMPARE(auditoria("login_falha"), 2);
    // A second refusal for operator 20 adds no row; it raises the count in the existing one to 2.
    // Operator 21 keeps a separate row.
    QVERIFY(!t.autenticarBiometria(20, id, nome));
    QCOMPARE(auditoria("login_falha"), 2);
    QTRY_VERIFY(par.servidor.correr([](BdTeste &b) {
        return b.valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'login_falha' AND entidade_id = 20").toString();
    }).endsWith(QStringLiteral("127.0.0.1: 2 recusa(s) neste minuto")));
    QCOMPARE(par.terminal.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo LIKE 'login%'").toInt(), 0);

    // No serving station: refused with the connection's text, not the terminal's own users.
    QVERIFY(par.servidor.correr([](BdTeste &b) { return b.exec("UPDATE utilizadores SET ativo = 1 WHERE id = 20"); }));
    // Operator 21 is the telling choice for this last part: a fallback to the terminal's own users
    // would let that login through.
    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    t.clienteRede()->desligar();
    QVERIFY(!t.autenticarBiometria(21, id, nome));
    QVERIFY(!t.ultimoErro().isEmpty());
    QCOMPARE(t.ultimoErro(), t.clienteRede()->ultimoErro());
    QCOMPARE(id, 77);
}

// No secret travels with a fingerprint login: it is taken only from a station
// that the serving station's settings record with a configured reader ("1"),
// never by default.
void TstOperacoesRede::biometriaSoDePostoComLeitor_data()
{
    // Null and empty are different cases: an empty value is recorded for station 3 as it is, while
    // a null one means that nothing is recorded for it. Both must be refused, as must any text
    // other than exactly "1".
    QTest::addColumn<QString>("leitor"); // "leitor_biometrico" of station 3; null: not recorded
    QTest::addColumn<bool>("aceite");
    QTest::newRow("posto com leitor") << QStringLiteral("1") << true;
    QTest::newRow("posto sem leitor") << QStringLiteral("0") << false;
    QTest::newRow("valor estranho") << QStringLiteral("sim") << false;
    QTest::newRow("vazio") << QStringLiteral("") << false;
    QTest::newRow("leitor não registado") << QString() << false;
}

void TstOperacoesRede::biometriaSoDePostoComLeitor()
{
    QFETCH(QString, leitor);
    QFETCH(bool, aceite);
    ParRede par;
    QVERIFY(par.valido());
    criarOperador(par.servidor);
    // Station 2 has a reader; the terminal is station 3.
    QVERIFY(par.servidor.correr([&](BdTeste &b) {
        // Station 2 has its reader in every row, so a check for a reader on any station at all,
        // instead of on the station that asks, would fail the refused rows.
        bool ok = b.db().postoConfigGravar(2, {{QStringLiteral("leitor_biometrico"), QStringLiteral("1")}}, false);
        if (!leitor.isNull())
            ok = ok && b.db().postoConfigGravar(3, {{QStringLiteral("leitor_biometrico"), leitor}}, false);
        return ok;
    }));
    DatabaseManager &t = par.terminal.db();
    // The request carries this number, and the serving station looks up its reader setting by it.
    QVERIFY(t.configSet(QStringLiteral("sync_posto"), QStringLiteral("3")));

    int id = 0;
    QString nome;
    QCOMPARE(t.autenticarBiometria(20, id, nome), aceite);
    QCOMPARE(id, aceite ? 20 : 0);
    // Joins the details of all matching entries. With no entries, group_concat gives NULL, which
    // becomes an empty string, so isEmpty below means that nothing was recorded.
    const auto auditoria = [&par](const char *tipo) {
        return par.servidor.correr([tipo](BdTeste &b) {
            return b.valor(QStringLiteral("SELECT group_concat(detalhe, ' | ') FROM log_auditoria WHERE tipo = '%1'")
                               .arg(QLatin1String(tipo)))
                .toString();
        });
    };
    if (aceite) {
        QVERIFY(auditoria("login_falha").isEmpty());
        QVERIFY(auditoria("login_sucesso").contains(QStringLiteral("Impressão digital")));
    } else {
        // The operator sees the general text, while the audit entry names the real reason and the
        // station.
        QCOMPARE(t.ultimoErro(), I18n::t(QStringLiteral("erro.pin_invalido")));
        QVERIFY(auditoria("login_sucesso").isEmpty());
        QVERIFY2(auditoria("login_falha").contains(QStringLiteral("sem leitor (posto 3)")),
                 qPrintable(auditoria("login_falha")));
    }
}

// A fingerprint login that succeeds still comes at a person's pace: per
// station address and per operator, whichever fills first.
void TstOperacoesRede::biometriaAoRitmoDePessoas()
{
    PostoServidor s;
    QVERIFY(s.valido());
    QVERIFY(s.correr([](BdTeste &b) {
        // Starts from the limits in force and changes three of them, all on the serving station's
        // thread. The values are small and unequal, 3 per address and 2 per operator, so each
        // limit can be reached without the other.
        LocalServer::Limites l = b.db().servidorRede()->limites();
        l.biometriaPorEndereco = 3;
        l.biometriaPorOperador = 2;
        // Wide enough for the logins below to fall in one window on a loaded machine.
        l.janelaBiometriaMs = 10000;
        b.db().servidorRede()->definirLimites(l);
        return b.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES "
                      "(20, 'Ana', '246813', 1, 1), (21, 'Rui', '135792', 1, 1), (22, 'Eva', '975310', 1, 1)")
            && b.db().postoConfigGravar(2, {{QStringLiteral("leitor_biometrico"), QStringLiteral("1")}}, false);
    }));
    // Two loopback source addresses stand for two stations, because the first limit is counted by
    // the address a connection comes from.
    LigacaoCrua a, b;
    QVERIFY(a.ligar(s.porta(), s.chave(), 3000, QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(b.ligar(s.porta(), s.chave(), 3000, QHostAddress(QStringLiteral("127.0.0.3"))));
    int id = 0;
    // Sends one fingerprint login for station 2 and reads its answer, giving "ok" or the error
    // text. Answers are read in order, so each call has to finish before the next one on the same
    // connection.
    const auto dedo = [&id](LigacaoCrua &l, int operador) {
        l.escrever(QJsonDocument(QJsonObject{{"tipo", "pedido"}, {"id", ++id}, {"op", "autenticar_biometria"},
                                             {"params", QJsonObject{{"operador_id", operador}, {"posto", 2}}}})
                       .toJson(QJsonDocument::Compact)
                   + '\n');
        const QJsonObject r = l.lerObjeto();
        return r.value("ok").toBool() ? QStringLiteral("ok") : r.value("erro").toString();
    };
    // Keeps the part of the message before the first colon, so the comparison does not depend on
    // what follows it.
    const QString aguardar = I18n::t(QStringLiteral("login.biometria_ritmo")).section(QLatin1Char(':'), 0, 0);
    // Two logins fill operator 20's allowance and count as two of the three for address .2.
    QCOMPARE(dedo(a, 20), QStringLiteral("ok"));
    QCOMPARE(dedo(a, 20), QStringLiteral("ok"));
    // Operator 20 has had his two, from any address.
    QVERIFY(dedo(a, 20).startsWith(aguardar));
    QVERIFY(dedo(b, 20).startsWith(aguardar));
    // This is the third successful login from address .2. It gets through because the refused
    // attempt for operator 20 was not counted; otherwise the address would already be full.
    QCOMPARE(dedo(a, 21), QStringLiteral("ok"));
    // Address .2 has had its three, for any operator; .3 has not.
    QVERIFY(dedo(a, 22).startsWith(aguardar));
    // Operator 22 was refused a moment ago from the other address and is accepted here, so that
    // refusal came from the address limit and did not use up any of the operator's allowance.
    QCOMPARE(dedo(b, 22), QStringLiteral("ok"));
    // The refusals are audited.
    QVERIFY(s.correr([](BdTeste &b) {
        return b.valor("SELECT group_concat(detalhe) FROM log_auditoria WHERE tipo = 'login_falha'").toString();
    }).contains(QStringLiteral("Impressões digitais em excesso")));
    // Once the window has moved on, the same operator gets in again.
    QVERIFY(QTest::qWaitFor([&] { return dedo(a, 20) == QLatin1String("ok"); }, 30000));
}

// The three attempts separate the reasons: a new PIN of five digits fails on length although the
// current one is right, a wrong current PIN fails as invalid although the new one is well formed,
// and then both are right. The texts must arrive translated, as a screen would show them.
void TstOperacoesRede::alteracaoDePinRecusadaTraduzida()
{
    ParRede par;
    QVERIFY(par.valido());
    criarOperador(par.servidor);
    DatabaseManager &t = par.terminal.db();
    QString erro;
    QVERIFY(!t.alterarPinProprio(20, QStringLiteral("246813"), QStringLiteral("97531"), erro));
    QCOMPARE(erro, I18n::t(QStringLiteral("erro.pin_tamanho")));
    QVERIFY(!t.alterarPinProprio(20, QStringLiteral("999999"), QStringLiteral("975319"), erro));
    QCOMPARE(erro, I18n::t(QStringLiteral("erro.pin_invalido")));
    QVERIFY2(t.alterarPinProprio(20, QStringLiteral("246813"), QStringLiteral("975319"), erro), qPrintable(erro));
    int id = 0;
    QString nome;
    // Logging in with the new PIN shows that it was stored, not merely accepted.
    QVERIFY(t.autenticar(QStringLiteral("975319"), id, nome));
}

// Runs a whole cash session from the terminal: open with 100, refuse a second opening, refuse a
// withdrawal above the balance, and close with a counted amount. Outside a session the state reads
// as closed and the session number is 0.
void TstOperacoesRede::caixaAbrirMovimentarFechar()
{
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &t = par.terminal.db();
    QCOMPARE(t.caixaEstado().aberta, false);
    QCOMPARE(t.caixaSessaoAtual(), 0);
    QString erro;
    QVERIFY2(t.caixaAbrir(1, 100.0, erro), qPrintable(erro));
    QVERIFY(!t.caixaAbrir(1, 100.0, erro));
    QCOMPARE(erro, I18n::t(QStringLiteral("erro.caixa_ja_aberta")));
    const EstadoCaixa e = t.caixaEstado();
    QVERIFY(e.aberta);
    QVERIFY(e.sessao_id > 0);
    QCOMPARE(t.caixaSessaoAtual(), e.sessao_id);
    QCOMPARE(e.saldo, 100.0);
    QVERIFY(!e.data_abertura.isEmpty());

    // Taking out 150 with 100 in the drawer is refused, and the message tells how much there is.
    // The balance must stay at 100, as the expected amount at closing confirms.
    QVERIFY(!t.caixaMovimento(1, QStringLiteral("saida"), 150.0, QStringLiteral("troco"), erro));
    QVERIFY(erro.contains(QStringLiteral("€100,00")));
    double esperado = -1, diferenca = -1;
    // The difference is counted minus expected: 95.5 − 100 = −4.5, so a negative figure means
    // money is missing.
    QVERIFY2(t.caixaFechar(1, 95.5, true, esperado, diferenca, erro), qPrintable(erro));
    QCOMPARE(esperado, 100.0);
    QCOMPARE(diferenca, -4.5);
    QVERIFY(!t.caixaFechar(1, 0, false, esperado, diferenca, erro));
    QCOMPARE(erro, I18n::t(QStringLiteral("erro.caixa_nao_aberta")));
    // The refused second closing must not overwrite the figures of the first.
    QCOMPARE(esperado, 100.0);
    QVERIFY(!t.caixaEstado().aberta);
    QCOMPARE(par.terminal.valor("SELECT COUNT(*) FROM caixa_sessao").toInt(), 0);
}

// The terminal takes its shop settings from the serving station. Both calls return true only when
// something changed, so a caller can skip its refresh when they return false.
void TstOperacoesRede::perfilDaLoja()
{
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &t = par.terminal.db();
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        return b.db().configSet(QStringLiteral("loja_nome"), QStringLiteral("Loja do Servidor"))
            && b.db().configSet(QStringLiteral("loja_slogan"), QString())
            && b.db().configSet(QStringLiteral("login_modo"), QStringLiteral("operador"));
    }));
    QVERIFY(t.configSet(QStringLiteral("loja_slogan"), QStringLiteral("o meu slogan")));
    QVERIFY(t.configSet(QStringLiteral("fiscal_modulo"), QStringLiteral("PT")));
    QVERIFY(t.puxarConfigServidor());
    QCOMPARE(t.configStr(QStringLiteral("loja_nome")), QStringLiteral("Loja do Servidor"));
    // An empty value on the serving station is a value too, and replaces the terminal's own
    // slogan. The "?" fallback tells a stored empty text from a missing key.
    QCOMPARE(t.configStr(QStringLiteral("loja_slogan"), QStringLiteral("?")), QString());
    QCOMPARE(t.configStr(QStringLiteral("login_modo")), QStringLiteral("operador"));
    QVERIFY(!t.configStr(QStringLiteral("fiscal_modulo")).isEmpty());
    // Nothing differs now: nothing is written.
    QVERIFY(!t.puxarConfigServidor());
    QVERIFY(!t.ressincronizarTerminal());
    // Once it is no longer a terminal there is no serving station to follow, and the call returns
    // false without changing anything.
    t.desligarTerminalQml();
    QVERIFY(!t.ressincronizarTerminal());
}

void TstOperacoesRede::zonasEPermissoesSemServidor()
{
    ParRede par;
    QVERIFY(par.valido());
    criarOperador(par.servidor);
    DatabaseManager &t = par.terminal.db();
    // Zones come back as a list plus this flag. An empty list alone is ambiguous, so callers need
    // the flag to tell an answer from a request that failed.
    bool ok = false;
    // From the stored '2,0,x,3', the zero and the entry that is not a number are dropped and the
    // order is kept.
    QCOMPARE(t.zonasOperador(20, &ok), (QList<int>{2, 3}));
    QVERIFY(ok);
    QCOMPARE(t.nomeOperadorQml(20), QStringLiteral("Zé Remoto"));
    QCOMPARE(t.nomeOperadorQml(999), QString());
    QCOMPARE(t.operadoresLogin().size(),
             par.servidor.correr([](BdTeste &b) { return int(b.db().operadoresLogin().size()); }));

    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    QVERIFY(t.zonasOperador(20, &ok).isEmpty());
    QVERIFY(!ok);
    // Unknown zones show no tables, not every table.
    QVERIFY(t.mesasOperador(20).isEmpty());
    QVERIFY(t.mesasOperadorQml(20).isEmpty());
    // With no answer the terminal takes the stricter reading each time: the permission is denied,
    // and below, the PIN change counts as still due.
    QVERIFY(!t.operadorPodePermissao(20, QStringLiteral("gestao")));
    QVERIFY(t.pinAlterarPendente(20));
    // Operator 0 needs no request.
    QVERIFY(t.operadorPodePermissao(0, QStringLiteral("gestao")));
    QVERIFY(t.zonasOperador(0, &ok).isEmpty());
    QVERIFY(ok);
    QString erro;
    // Writes fail as well instead of falling back to the terminal's own database: the cash session
    // gives an error text and the account returns -1.
    QVERIFY(!t.caixaAbrir(1, 10, erro));
    QVERIFY(!erro.isEmpty());
    QCOMPARE(t.abrirConta(1, 1, QString()), -1);
}

// Puts a recording proxy between terminal and serving station, does a login and opens an account
// through it, and then searches the recorded bytes for text that must not be readable: the PIN,
// pieces of the JSON, the account label and the operator's name.
void TstOperacoesRede::proxyNaoVePinNemJson()
{
    PostoServidor s;
    QVERIFY(s.valido());
    criarOperador(s);
    // The proxy runs on the serving station's thread, beside it.
    ProxyGravador *proxy = nullptr;
    // Creates the proxy inside correr, because a QObject belongs to the thread that creates it and
    // its sockets need that thread's event loop. The returned port is 0 if it could not start.
    const quint16 portaProxy = s.correr([&](BdTeste &) {
        proxy = new ProxyGravador;
        return proxy->iniciar(s.porta());
    });
    QVERIFY(portaProxy != 0);

    BdTeste terminal;
    QString erro;
    // The terminal gets the proxy's port but the serving station's key, so the encrypted session
    // runs between the two ends and the proxy only passes it along.
    QVERIFY2(terminal.db().ligarComoTerminal(QStringLiteral("127.0.0.1"), portaProxy, erro, 3000, s.chave()),
             qPrintable(erro));
    int id = 0;
    QString nome;
    QVERIFY(terminal.db().autenticar(QStringLiteral("246813"), id, nome));
    QVERIFY(terminal.db().abrirConta(1, id, QStringLiteral("Mesa secreta")) > 0);
    const QByteArray visto = s.correr([&](BdTeste &) { return proxy->visto(); });
    // An empty recording would pass the search below without proving anything, so the traffic must
    // really have gone through the proxy.
    QVERIFY(visto.size() > 200);
    // Probes of four bytes or more: a two-byte one turns up by chance in a few KB of ciphertext.
    for (const char *proibido : {"246813", "\"op\"", "{\"op", "pedido", "autenticar", "Mesa secreta", "Zé Remoto"})
        QVERIFY2(!visto.contains(proibido), proibido);
    // Disconnects first, so the proxy has no live terminal connection when it is deleted, and
    // deletes it on the thread it belongs to.
    terminal.db().desligarTerminalQml();
    s.correr([&](BdTeste &) { delete proxy; });
}

// Provides main() with an application object, whose event loop the sockets and the QTRY macros
// need. The .moc file is included at the end because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TstOperacoesRede)
#include "tst_operacoesrede.moc"
