// Documents issued from a terminal: numbered, signed and stored by the
// serving station, with its events; a lost answer never gives two documents.
#include "FiscalTeste.h"
#include "RedeTeste.h"

#include "caixa/ResumoFechoCaixa.h"
#include "clientes/Cliente.h"
#include "clientes/ReciboCliente.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoQuebra.h"
#include "fiscal/ResultadoVenda.h"
#include "gestao/DocumentoGestao.h"
#include "gestao/EstatisticasGestao.h"
#include "gestao/LinhaDocGestao.h"
#include "i18n/I18n.h"
#include "net/RemoteDatabaseClient.h"
#include "pagamento/Parcela.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <functional>

// One terminal operation giving back (ok, text).
using ChamadaRede = std::function<QPair<bool, QString>(DatabaseManager &)>;

// One registration from a terminal: its outcome and the number (or id) of the document.
struct Registo {
    bool ok = false;
    // For a credit note this holds nc_id rather than a printed number, so the query it is compared
    // with has to select the same column.
    qint64 numero = 0;
    QString erro;
};
using RegistoRede = std::function<Registo(DatabaseManager &)>;
// A write made on a terminal, giving back its result map.
using EscritaRede = std::function<QVariantMap(DatabaseManager &)>;

namespace {

// Relays a TCP stream to the serving station; once armed, the first bytes the
// serving station sends (it has committed by then) cut both sides instead.
class ProxyCorte : public QObject {
public:
    // Set by the test while the proxy runs on the serving station's thread, hence atomic. Arm it
    // only once the login is through, or the login's own answer would use up the cut.
    std::atomic<bool> armado{false};
    // Raised before the sockets are aborted, so a caller whose request has failed through the cut
    // already reads the new count.
    std::atomic<int> cortes{0};

    // Must be called on the thread whose event loop is to drive the proxy, because the server and
    // its sockets belong to the thread that creates them. Gives back the port to connect to, or 0
    // when listening failed.
    quint16 iniciar(quint16 destino)
    {
        m_srv = new QTcpServer(this);
        connect(m_srv, &QTcpServer::newConnection, this, [this, destino] {
            // One newConnection signal can stand for several waiting clients, so the queue is
            // emptied each time.
            while (QTcpSocket *a = m_srv->nextPendingConnection()) {
                // Both sockets hang from the proxy (this one directly, the accepted one through
                // the server) and are not deleted on disconnect. The raw pointers held by the
                // lambdas below therefore stay valid until the proxy is destroyed.
                auto *b = new QTcpSocket(this);
                b->connectToHost(QStringLiteral("127.0.0.1"), destino);
                // Bytes the terminal sends before the onward connection is up stay in the buffer
                // of a, since passar does nothing yet. The connected handler on the next line then
                // sends them on; without it the first request could wait for ever.
                connect(a, &QIODevice::readyRead, this, [a, b] { passar(a, b); });
                connect(b, &QTcpSocket::connected, this, [a, b] { passar(a, b); });
                connect(b, &QIODevice::readyRead, this, [this, a, b] {
                    // exchange reads and clears the flag in one step, so one arming cuts exactly
                    // one answer and the terminal's next connection is relayed normally.
                    if (armado.exchange(false)) {
                        ++cortes;
                        // abort drops the connection at once. The answer waiting in b has not been
                        // read, so no part of it reaches the terminal.
                        a->abort();
                        b->abort();
                        return;
                    }
                    passar(b, a);
                });
                // A normal close on one side closes the other, and disconnectFromHost first sends
                // what is still waiting to be written.
                connect(a, &QTcpSocket::disconnected, b, &QTcpSocket::disconnectFromHost);
                connect(b, &QTcpSocket::disconnected, a, &QTcpSocket::disconnectFromHost);
            }
        });
        // Port 0 lets the system choose a free port, which avoids clashes between test runs;
        // serverPort then tells which one it was.
        m_srv->listen(QHostAddress::LocalHost, 0);
        return m_srv->serverPort();
    }

private:
    static void passar(QTcpSocket *de, QTcpSocket *para)
    {
        // Nothing is read unless it can be written at once: readAll empties the source buffer, so
        // reading while the other side is still connecting would lose the bytes.
        if (para->state() == QAbstractSocket::ConnectedState)
            para->write(de->readAll());
    }
    QTcpServer *m_srv = nullptr;
};

// Shop data every sale needs, written on the serving station's thread.
bool prepararLoja(BdTeste &b, bool abrirCaixa)
{
    // Loaded before the series and the company, on the same database the documents are later
    // issued from.
    AppFiscal::carregar(&b.db());
    // The chain stops at the first failure, and the caller sees a plain false. With abrirCaixa
    // false the cash stays closed, which is how a test gets a refused sale. Article 501 at price 2
    // is the one that linhas() sells.
    return registarSeriesTeste(b, tiposDocumentoTeste()) && empresaTeste(b) && (!abrirCaixa || abrirCaixaTeste(b))
        && b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, stock, baixa_stock, custo_medio) "
                  "VALUES (501, 'P1', 'Pão', 2, 100, 1, 0.8)");
}

// A customer with an open credit invoice of 40 whose id is above 2^31.
constexpr qint64 kFaturaGrande = 3000000000LL;
// Needs the shop data from prepararLoja. The invoice is issued the normal way, so it is numbered
// and signed, and only then is its id moved up. An id of 3000000000 squeezed into a 32-bit int
// would turn into -1294967296, so a cut anywhere on the way shows up as a document not found.
bool faturaGrande(BdTeste &b)
{
    // The receipt type is added here because the basic list is extended before a receipt can be
    // issued; the series are registered again with the longer list.
    auto tipos = tiposDocumentoTeste();
    tipos.append({11, QStringLiteral("RG")});
    if (!registarSeriesTeste(b, tipos)
        || !b.exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) "
                   "VALUES ('500100200', 'Ana Lda', 'Rua 1', '1000-001', 'Lisboa')"))
        return false;
    // The payment list is empty, so the whole 40 stays pending, and "FT" is asked for by name
    // instead of leaving the type to be chosen.
    const ResultadoVenda r = b.db().registarVendaReal({}, {itemTeste(0, "X", 40)}, {}, 1, {}, Adquirente{"500100200", "Ana Lda", "Rua 1", "1000-001", "Lisboa"}, "FT");
    // The lines have to follow the document to its new id, or they would go on pointing at an id
    // that no longer exists.
    return r.ok && b.exec(QString("UPDATE docs SET id = %1 WHERE id = %2").arg(kFaturaGrande).arg(r.doc_id))
        && b.exec(QString("UPDATE doc_linhas SET doc_id = %1 WHERE doc_id = %2").arg(kFaturaGrande).arg(r.doc_id));
}

// Pays 10 of the 40 on the invoice made by faturaGrande, which leaves 30 pending. The arguments
// are the same on each call, so a second call counts as the same request.
ResultadoRecibo recibo(DatabaseManager &db)
{
    return db.registarRecibo("500100200", {AlocacaoRecibo{kFaturaGrande, 10.0}}, "cash", 0, 1);
}

// Reads the serving station's database directly, on its own thread, so the figure does not depend
// on what the terminal was told.
double pendenteGrande(PostoServidor &s)
{
    return s.correr([](BdTeste &b) {
        return b.valor(QString("SELECT pendente FROM docs WHERE id = %1").arg(kFaturaGrande)).toDouble();
    });
}

// Three units of article 501 at 2.00, a total of 6.00. The list is built once and handed out by
// reference, so repeated requests carry identical lines.
const QList<ItemComanda> &linhas()
{
    static const QList<ItemComanda> l{itemTeste(501, "P1", 2.0, 3)};
    return l;
}

// Total 6.00 paid with 10.00 in cash, so the change is 4.00. The document type is left empty and
// comes out as "FS". Calling it twice sends the same content, which the lost-answer tests depend
// on.
ResultadoVenda venda(DatabaseManager &db)
{
    return db.registarVendaReal({}, linhas(), {Parcela{"cash", 6.0, 10.0}}, 1, {}, {}, QString());
}

// Event lines seen by another connected station until a "ping" answer.
QStringList eventosAtePing(LigacaoCrua &c)
{
    // The ping acts as an end marker: events sent before its answer are read first, so an empty
    // list means that no event came, without waiting for a timeout.
    c.escrever(R"({"tipo":"pedido","id":77,"op":"ping","params":{}})"
               "\n");
    QStringList r;
    for (;;) {
        const QJsonObject o = c.lerObjeto();
        // An empty object also ends the loop, so a read that brings nothing gives a short list and
        // not an endless loop.
        if (o.isEmpty() || o.value("tipo").toString() == "resposta")
            return r;
        // The station number is added only when the event carries one: "caixa_alterada:1" and
        // "caixa_alterada" are different results, and the tests tell them apart.
        r << o.value("nome").toString() + (o.contains("posto") ? QString(":%1").arg(o.value("posto").toInt()) : "");
    }
}

} // namespace

// QFETCH and addColumn carry their values in a QVariant, which needs each of these function types
// declared as a metatype. The macro has to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(ChamadaRede)
Q_DECLARE_METATYPE(RegistoRede)
Q_DECLARE_METATYPE(EscritaRede)

class TstDocumentosRede : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: initTestCase runs once before the others and
    // cleanupTestCase once after them, while a slot ending in _data fills the table for the slot
    // with the same name. Renaming one of a pair breaks the link between them.
    void initTestCase();
    void cleanupTestCase();
    void registosEEventos();
    void respostaPerdidaNaoDuplica();
    void leiturasDoServidor();
    void relatoriosSemPosto();
    void falhasSemServidor_data();
    void falhasSemServidor();
    void respostaPerdidaPorTipo_data();
    void respostaPerdidaPorTipo();
    void stockRecusadoNoTerminal_data();
    void stockRecusadoNoTerminal();

private:
    // One signing key for the whole run. cadeiaValida checks signatures against it, so it has to
    // outlive all the tests that issue documents.
    std::unique_ptr<ChaveTeste> m_chave;
};

// A failure here stops Qt Test from running the other tests, so a missing key shows up once and
// not as many refused documents.
void TstDocumentosRede::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
    QVERIFY(FiscalManager::assinaturaDisponivel());
}

void TstDocumentosRede::cleanupTestCase()
{
    m_chave.reset();
}

// One long walk in which the steps build on each other: refused sale, opened cash, sale,
// consultation, breakage, credit note, receipt. After each one a second connection reads its
// events up to a ping, which also empties the stream, so no event leaks into the next comparison.
void TstDocumentosRede::registosEEventos()
{
    ParRede par;
    QVERIFY(par.valido());
    // The cash is left closed on purpose, for the refusal checked first.
    QVERIFY(par.servidor.correr([](BdTeste &b) { return prepararLoja(b, false); }));
    // The terminal's own station number never reaches a document.
    QVERIFY(par.terminal.db().configSet("sync_posto", "3"));
    // A separate connection that issues nothing itself; it sees only what the serving station
    // sends to the others.
    LigacaoCrua outro;
    QVERIFY(outro.ligar(par.servidor.porta(), par.servidor.chave()));
    DatabaseManager &t = par.terminal.db();

    // Closed cash: the refusal travels translated, with no event.
    const ResultadoVenda recusada = venda(t);
    QVERIFY(!recusada.ok);
    QCOMPARE(recusada.erro, I18n::t("erro.caixa_fechada_venda"));
    QCOMPARE(eventosAtePing(outro), QStringList());

    QVERIFY(par.servidor.correr([](BdTeste &b) { return abrirCaixaTeste(b); }));
    const ResultadoVenda v = venda(t);
    QVERIFY2(v.ok, qPrintable(v.erro));
    QCOMPARE(v.doc_type, QString("FS"));
    QCOMPARE(v.numero, 1);
    // The cash event carries station 1, the one passed to the sale, and not the 3 configured on
    // the terminal above.
    QCOMPARE(eventosAtePing(outro), QStringList({"mesas_alteradas", "caixa_alterada:1"}));
    const QString serie = par.servidor.correr([](BdTeste &b) { return b.db().serieAtual(1); });
    QCOMPARE(v.doc_serie, serie);

    // A consultation touches neither the cash nor the tables' state as others see it, so no event
    // is expected.
    const ResultadoVenda c = t.registarConsulta(linhas(), 1, "Mesa 1", 1, 0);
    QVERIFY2(c.ok, qPrintable(c.erro));
    QCOMPARE(eventosAtePing(outro), QStringList());

    // A breakage frees the table but takes no money: only the tables event is expected.
    const ResultadoQuebra q = t.registarQuebra(linhas(), "validade", "obs", 1, {}, "Mesa 1");
    QVERIFY2(q.ok, qPrintable(q.erro));
    QVERIFY(q.id > 0);
    QCOMPARE(eventosAtePing(outro), QStringList({"mesas_alteradas"}));

    // An empty text means that the credit note is allowed; otherwise the text is the reason for
    // refusing.
    QCOMPARE(t.verificarNotaCreditoQml(int(v.doc_id)), QString());
    const ResultadoNotaCredito nc = t.emitirNotaCredito(int(v.doc_id), "erro_preco", QString(), 1);
    QVERIFY2(nc.ok, qPrintable(nc.erro));
    // The reference is type, series and number of the credited sale, here number 1 of the current
    // series.
    QCOMPARE(nc.ref_origem, QString("FS %1/1").arg(serie));
    // Unlike the sale's event, this one carries no station number, so no ":1" follows the name.
    QCOMPARE(eventosAtePing(outro), QStringList({"caixa_alterada"}));
    // A credited document cannot be credited again; the check says so from the terminal.
    QVERIFY(!t.verificarNotaCreditoQml(int(v.doc_id)).isEmpty());

    // A receipt settles the invoice with the 64-bit id on the serving station.
    QVERIFY(par.servidor.correr([](BdTeste &b) { return faturaGrande(b); }));
    const ResultadoRecibo rg = recibo(t);
    QVERIFY2(rg.ok, qPrintable(rg.erro));
    QCOMPARE(rg.linhas.size(), 1);
    // 40 less the 10 received. A shortened id would have left the 40 untouched.
    QCOMPARE(pendenteGrande(par.servidor), 30.0);
    QCOMPARE(eventosAtePing(outro), QStringList({"caixa_alterada:1"}));

    // Only the first sale is in the FS chain; the credit note, the invoice and the receipt are of
    // other types, so one valid document is expected.
    const int cadeia = par.servidor.correr([&](BdTeste &b) { return cadeiaValida(b, *m_chave, "docs", "FS", serie); });
    QCOMPARE(cadeia, 1);
    // The documents exist on the serving station alone; the terminal's own table stays empty.
    QCOMPARE(par.terminal.valor("SELECT COUNT(*) FROM docs").toInt(), 0);
}

// The terminal talks to the serving station through the proxy, which can drop an answer after the
// commit. The cases run in order on the same series, and the expected numbers 1, 2 and 4 depend on
// that order.
void TstDocumentosRede::respostaPerdidaNaoDuplica()
{
    PostoServidor s;
    QVERIFY(s.valido());
    QVERIFY(s.correr([](BdTeste &b) { return prepararLoja(b, true); }));
    ProxyCorte *proxy = nullptr;
    // Built inside correr so that the proxy lives on the serving station's thread, whose event
    // loop then relays the bytes while the test thread is blocked waiting for an answer.
    const quint16 portaProxy = s.correr([&](BdTeste &) {
        proxy = new ProxyCorte;
        return proxy->iniciar(s.porta());
    });
    QVERIFY(portaProxy != 0);
    BdTeste terminal;
    QString erro;
    // The port is the proxy's, not the serving station's; a direct connection would never be cut.
    QVERIFY2(terminal.db().ligarComoTerminal("127.0.0.1", portaProxy, erro, 3000, s.chave()), qPrintable(erro));
    // The connection the cut closes is opened again with the same login.
    QVERIFY(entrarComoGestor(terminal.db()));
    RemoteDatabaseClient *cliente = terminal.db().clienteRede();
    QVERIFY(cliente);

    // Armed after the login, so the next bytes to come back belong to the sale.
    proxy->armado = true;
    const ResultadoVenda perdida = venda(terminal.db());
    // Shows that the failure below comes from the cut and not from a refusal or a connection that
    // never worked.
    QCOMPARE(proxy->cortes.load(), 1);
    QVERIFY(!perdida.ok);
    QCOMPARE(perdida.erro, I18n::t("rede.resultado_incerto"));
    // The client keeps the uid of the request whose outcome it does not know. That is what ties
    // the repeated sale to the document already stored.
    const QString uid = cliente->pedidoUidPendente("registar_venda");
    QVERIFY(!uid.isEmpty());
    // The serving station did register it.
    QCOMPARE(s.correr([](BdTeste &b) { return b.valor("SELECT COUNT(*) FROM docs").toInt(); }), 1);

    // The same lines again: the first document, no second number.
    const ResultadoVenda repetida = venda(terminal.db());
    QVERIFY2(repetida.ok, qPrintable(repetida.erro));
    // The number is that of the lost sale, now delivered; the count below confirms that no second
    // row was written.
    QCOMPARE(repetida.numero, 1);
    // A uid left pending after a clear answer would make the next equal sale look like a
    // repetition and give the old document back.
    QVERIFY(cliente->pedidoUidPendente("registar_venda").isEmpty());
    const QString serie = s.correr([](BdTeste &b) { return b.db().serieAtual(1); });
    QCOMPARE(s.correr([&](BdTeste &b) { return b.valor("SELECT COUNT(*) FROM docs").toInt(); }), 1);
    QCOMPARE(s.correr([&](BdTeste &b) { return cadeiaValida(b, *m_chave, "docs", "FS", serie); }), 1);

    // With the uid settled, the next sale is a new document.
    const ResultadoVenda nova = venda(terminal.db());
    QVERIFY2(nova.ok, qPrintable(nova.erro));
    QCOMPARE(nova.numero, 2);
    QCOMPARE(s.correr([&](BdTeste &b) { return cadeiaValida(b, *m_chave, "docs", "FS", serie); }), 2);

    // Other lines after a lost answer are a new request.
    proxy->armado = true;
    // This sale is committed too and takes number 3, although the terminal never learns of it.
    QVERIFY(!venda(terminal.db()).ok);
    // One unit instead of three: the content differs from the pending request, so it must not be
    // answered with document 3.
    const QList<ItemComanda> outras{itemTeste(501, "P1", 2.0, 1)};
    const ResultadoVenda diferente = terminal.db().registarVendaReal({}, outras, {Parcela{"cash", 2.0, 2.0}}, 1, {}, {},
                                                                     QString());
    QVERIFY2(diferente.ok, qPrintable(diferente.erro));
    // 1 was the repeated sale, 2 the new one and 3 the sale just cut, so these lines get 4.
    QCOMPARE(diferente.numero, 4);

    // A receipt whose answer is lost is not issued twice either.
    QVERIFY(s.correr([](BdTeste &b) { return faturaGrande(b); }));
    proxy->armado = true;
    // Committed on the serving station before the cut: the 10 are already taken off the invoice at
    // this point.
    const ResultadoRecibo rgPerdido = recibo(terminal.db());
    QCOMPARE(rgPerdido.erro, I18n::t("rede.resultado_incerto"));
    const ResultadoRecibo rg = recibo(terminal.db());
    QVERIFY2(rg.ok, qPrintable(rg.erro));
    QCOMPARE(rg.numero, 1);
    QCOMPARE(s.correr([](BdTeste &b) { return b.valor("SELECT COUNT(*) FROM recibos").toInt(); }), 1);
    // 30 and not 20: the repetition gave back the first receipt without settling another 10.
    QCOMPARE(pendenteGrande(s), 30.0);
    // The terminal leaves before the proxy goes, so it does not see its connection drop under it.
    terminal.db().desligarTerminalQml();
    // Deleted on the thread it was created on, as its sockets require.
    s.correr([&](BdTeste &) { delete proxy; });
}

// Reads made on a terminal give what the serving station's own methods give.
void TstDocumentosRede::leiturasDoServidor()
{
    // The terminal's own database holds none of this data, so each figure found below has to come
    // over the network.
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return prepararLoja(b, true); }));
    DatabaseManager &t = par.terminal.db();
    const ResultadoVenda v = venda(t);
    QVERIFY2(v.ok, qPrintable(v.erro));
    QVERIFY(par.servidor.correr([](BdTeste &b) { return faturaGrande(b); }));

    // Second copies: doc_id 0 is refused with the translated text, a real one comes back whole.
    QList<ItemComanda> itens{itemTeste(1, "velho", 1)};
    // Filled with old values so that the checks can tell a cleared output from one that was never
    // touched.
    QString mesa = "antes", erro;
    const ResultadoVenda zero = t.prepararReimpressao(0, itens, mesa, erro, false);
    QVERIFY(!zero.ok);
    QCOMPARE(erro, I18n::t("erro.documento_invalido"));
    QCOMPARE(zero.erro, erro);
    QVERIFY(itens.isEmpty());
    // A refusal by the serving station clears the table name as well. When the exchange itself
    // fails, the name is left as it was; falhasSemServidor checks that case.
    QCOMPARE(mesa, QString());
    QString operador;
    const ResultadoVenda copia = t.prepararReimpressao(int(v.doc_id), itens, mesa, erro, false, &operador);
    QVERIFY2(copia.ok, qPrintable(erro));
    QCOMPARE(copia.numero, v.numero);
    // The operator and the change the serving station stores reach the terminal.
    QVERIFY(!operador.isEmpty());
    QCOMPARE(operador, t.nomeOperadorQml(1));
    // 10 handed over for a total of 6.
    QCOMPARE(copia.troco, 4.0);
    QVERIFY(!copia.sem_troco);
    QCOMPARE(itens.size(), 1);
    QCOMPARE(itens.first().quantidade, 3.0);

    // Customers: unknown tax number leaves the record alone; save, list, balance, open invoices.
    Cliente c;
    // A marker value: if a failed lookup wrote into the record, the name would change.
    c.nome = "intacto";
    QVERIFY(!t.clienteObter("123456789", c));
    QCOMPARE(c.nome, QString("intacto"));
    Cliente novo;
    // The spaces are deliberate. The customer is looked up below without them, so the number has
    // to be stored trimmed.
    novo.contribuinte = " 501964843 ";
    novo.nome = "Bruno SA";
    novo.morada = "Rua 2";
    novo.cod_postal = "4000-001";
    novo.localidade = "Porto";
    QVERIFY2(t.clienteGravar(novo, erro), qPrintable(erro));
    QVERIFY(t.clienteObter("501964843", c));
    QCOMPARE(c.nome, QString("Bruno SA"));
    QCOMPARE(t.clientesListar("Bruno").size(), 1);
    QCOMPARE(t.clienteSaldoQml("500100200"), 40.0);
    const QList<FaturaPendente> abertas = t.faturasPendentes("500100200");
    QCOMPARE(abertas.size(), 1);
    // The id passes through the network whole, above the 32-bit range.
    QCOMPARE(abertas.first().doc_id, kFaturaGrande);
    QCOMPARE(par.terminal.valor("SELECT COUNT(*) FROM clientes WHERE contribuinte = '501964843'").toInt(), 0);

    // Dashboard, the day's documents and their lines.
    const EstatisticasGestao e = t.gestaoEstatisticas();
    QCOMPARE(e.docs_hoje, 2);
    // The cash sale of 6 plus the credit invoice of 40: an unpaid invoice counts as sold on its
    // day.
    QCOMPARE(e.vendas_hoje, 46.0);
    // The day is taken from the stored document and not from the clock, so a run around midnight
    // does not look for the wrong date. The first ten characters are the date without the time.
    const QString hoje = par.servidor.correr([](BdTeste &b) { return b.valor("SELECT MAX(d_doc) FROM docs").toString(); });
    const QList<DocumentoGestao> docs = t.gestaoDocumentos(hoje.left(10));
    QCOMPARE(docs.size(), 2);
    // Neither document has been credited, so the credit note reference is empty in both.
    for (const DocumentoGestao &d : docs)
        QCOMPARE(d.nc_ref, QString());
    QVERIFY(t.gestaoDocumentos("2001-01-01").isEmpty());
    QCOMPARE(t.gestaoLinhasDoc(int(v.doc_id)).size(), 1);

    // A terminal's close takes the serving station's summary of the session.
    const int sessao = par.servidor.correr([](BdTeste &b) { return b.db().caixaSessaoAtual(1); });
    const ResumoFechoCaixa remoto = t.resumoFechoCaixa(sessao, 1);
    const ResumoFechoCaixa local = par.servidor.correr([&](BdTeste &b) { return b.db().resumoFechoCaixa(sessao, 1); });
    // Keeps the comparisons below from passing on two empty summaries.
    QVERIFY(local.nDocs > 0);
    QCOMPARE(remoto.nDocs, local.nDocs);
    QCOMPARE(remoto.totValor, local.totValor);
    QCOMPARE(remoto.porMetodo.size(), local.porMetodo.size());
    QCOMPARE(remoto.vendasArtigos.size(), local.vendasArtigos.size());
}

// Reports asked without "posto" are station 1's; a reversed period gives nothing.
void TstDocumentosRede::relatoriosSemPosto()
{
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return prepararLoja(b, true); }));
    QVERIFY(venda(par.terminal.db()).ok);
    const QString dia =
        par.servidor.correr([](BdTeste &b) { return b.valor("SELECT MAX(d_doc) FROM docs").toString().left(10); });
    // Connected after the sale, so that sale's events are not ahead of the answers pedir reads.
    LigacaoCrua c;
    QVERIFY(c.ligar(par.servidor.porta(), par.servidor.chave()));
    // Writes the request by hand because the terminal's own calls take a station number, and here
    // "posto" must be absent. It takes the next object on the line as the answer and gives back
    // its "dados".
    const auto pedir = [&](const QString &op, const QString &de, const QString &ate) {
        const QJsonObject p{{"tipo", "pedido"}, {"id", 5}, {"op", op}, {"params", QJsonObject{{"de", de}, {"ate", ate}}}};
        c.escrever(QJsonDocument(p).toJson(QJsonDocument::Compact) + "\n");
        return c.lerObjeto().value("dados");
    };
    const QJsonObject rel = pedir("relatorio_vendas", dia, dia).toObject();
    // The same report computed directly for station 1, the one an absent "posto" should stand for.
    const QVariantMap esperado =
        par.servidor.correr([&](BdTeste &b) { return b.db().relatorioVendasQml(dia, dia, 1); });
    QCOMPARE(rel.value("nDocs").toInt(), 1);
    QCOMPARE(rel.toVariantMap().value("totValor").toDouble(), esperado.value("totValor").toDouble());
    // One day with sales gives one row. In the next request the end lies before the start, and the
    // list is empty.
    QCOMPARE(pedir("relatorio_vendas_diario", dia, dia).toArray().size(), 1);
    QCOMPARE(pedir("relatorio_vendas_diario", dia, "2001-01-01").toArray().size(), 0);
    // The terminal's own calls arrive the same.
    QCOMPARE(par.terminal.db().relatorioVendasQml(dia, dia, 1).value("nDocs").toInt(), 1);
    const QVariantList diario = par.terminal.db().relatorioVendasDiarioQml(dia, dia, 1);
    QCOMPARE(diario.size(), 1);
    QCOMPARE(diario.first().toMap().value("data").toString(), dia);
}

void TstDocumentosRede::falhasSemServidor_data()
{
    // Each operation gives back (ok, text) after a failed exchange.
    using Chamada = ChamadaRede;
    QTest::addColumn<Chamada>("chamada");
    // True when the operation has a way to give back an error text, which must then be the
    // client's last error; false when the text must stay empty.
    QTest::addColumn<bool>("comTexto");
    QTest::newRow("venda") << Chamada([](DatabaseManager &d) {
        const ResultadoVenda r = venda(d);
        return qMakePair(r.ok, r.erro);
    }) << true;
    QTest::newRow("consulta") << Chamada([](DatabaseManager &d) {
        const ResultadoVenda r = d.registarConsulta(linhas(), 1, "Mesa 1", 1, 0);
        return qMakePair(r.ok, r.erro);
    }) << true;
    QTest::newRow("quebra") << Chamada([](DatabaseManager &d) {
        const ResultadoQuebra r = d.registarQuebra(linhas(), "validade", QString(), 1, {}, "Mesa 1");
        // An id left in a failed result counts as success here, so the row fails if the caller
        // could take it for a stored breakage. The credit note and the receipt do the same.
        return qMakePair(r.ok || r.id != 0, r.erro);
    }) << true;
    QTest::newRow("nota de crédito") << Chamada([](DatabaseManager &d) {
        const ResultadoNotaCredito r = d.emitirNotaCredito(1, "erro_preco", QString(), 1);
        return qMakePair(r.ok || r.nc_id != 0, r.erro);
    }) << true;
    QTest::newRow("recibo") << Chamada([](DatabaseManager &d) {
        const ResultadoRecibo r = recibo(d);
        return qMakePair(r.ok || r.id != 0, r.erro);
    }) << true;
    QTest::newRow("segunda via") << Chamada([](DatabaseManager &d) {
        QList<ItemComanda> itens{itemTeste(1, "velho", 1)};
        QString mesa = "antes", erro;
        const ResultadoVenda r = d.prepararReimpressao(1, itens, mesa, erro, true);
        // With no answer the lines are cleared, the table name keeps its old value and both error
        // texts agree. Any departure sets the first value of the pair and fails the row.
        const bool certo = itens.isEmpty() && mesa == "antes" && erro == r.erro;
        return qMakePair(r.ok || !certo, erro);
    }) << true;
    QTest::newRow("gravar cliente") << Chamada([](DatabaseManager &d) {
        Cliente c;
        c.contribuinte = "501964843";
        c.nome = "X";
        QString erro;
        return qMakePair(d.clienteGravar(c, erro), erro);
    }) << true;
    QTest::newRow("obter cliente") << Chamada([](DatabaseManager &d) {
        Cliente c;
        c.nome = "intacto";
        const bool r = d.clienteObter("500100200", c);
        return qMakePair(r || c.nome != "intacto", QString());
    }) << false;
    QTest::newRow("leituras vazias") << Chamada([](DatabaseManager &d) {
        const EstatisticasGestao e = d.gestaoEstatisticas();
        // These reads have no error text to give, so a failed exchange must show as empty lists
        // and zeros. One value that is not empty makes the whole row fail.
        const bool algo = !d.clientesListar(QString()).isEmpty() || d.clienteSaldoQml("500100200") != 0.0
            || !d.faturasPendentes("500100200").isEmpty() || e.docs_hoje != 0 || !e.por_metodo.isEmpty()
            || !d.gestaoDocumentos("2026-01-01").isEmpty() || !d.gestaoLinhasDoc(1).isEmpty()
            || !d.relatorioVendasQml("2026-01-01", "2026-12-31", 1).isEmpty()
            || !d.relatorioVendasDiarioQml("2026-01-01", "2026-12-31", 1).isEmpty()
            || d.resumoFechoCaixa(1, 1).nDocs != 0;
        // Both texts must keep their old value when the period cannot be read.
        QString abertura = "antes", fecho = "antes";
        const bool periodo = d.caixaPeriodoSessao(1, abertura, fecho) || abertura != "antes" || fecho != "antes";
        return qMakePair(algo || periodo, QString());
    }) << false;
    // An empty answer allows the note; the issue itself then fails or refuses.
    QTest::newRow("verificar nota") << Chamada([](DatabaseManager &d) {
        // The first value is fixed, so this row tests only the text.
        return qMakePair(false, d.verificarNotaCreditoQml(1));
    }) << false;
}

void TstDocumentosRede::falhasSemServidor()
{
    QFETCH(ChamadaRede, chamada);
    QFETCH(bool, comTexto);
    ParRede par;
    QVERIFY(par.valido());
    // The server is stopped and the client disconnected as well, so the operation begins with no
    // connection and finds nobody listening if it tries to open one.
    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    RemoteDatabaseClient *cliente = par.terminal.db().clienteRede();
    cliente->desligar();
    const QPair<bool, QString> r = chamada(par.terminal.db());
    QVERIFY(!r.first);
    if (comTexto) {
        QVERIFY(!r.second.isEmpty());
        // Read straight after the call, as a later exchange could replace the client's last error.
        QCOMPARE(r.second, cliente->ultimoErro());
    } else {
        QCOMPARE(r.second, QString());
    }
    // Nothing fell back to the terminal's own database.
    QCOMPARE(par.terminal.valor("SELECT (SELECT COUNT(*) FROM docs) + (SELECT COUNT(*) FROM consultas) "
                                "+ (SELECT COUNT(*) FROM quebras)")
                 .toInt(),
             0);
}

void TstDocumentosRede::respostaPerdidaPorTipo_data()
{
    // Besides the call, each row gives the operation name under which the client keeps its pending
    // uid, a query counting the documents of that kind, and a query for the latest one, to compare
    // with Registo::numero.
    QTest::addColumn<RegistoRede>("registar");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("contagem");
    QTest::addColumn<QString>("ultimo");
    QTest::newRow("venda") << RegistoRede([](DatabaseManager &d) {
        const ResultadoVenda r = venda(d);
        return Registo{r.ok, r.numero, r.erro};
    }) << "registar_venda" << "SELECT COUNT(*) FROM docs WHERE doc_type = 'FS'"
                           << "SELECT MAX(numero) FROM docs WHERE doc_type = 'FS'";
    QTest::newRow("consulta") << RegistoRede([](DatabaseManager &d) {
        const ResultadoVenda r = d.registarConsulta(linhas(), 1, "Mesa 1", 1, 0);
        return Registo{r.ok, r.numero, r.erro};
    }) << "registar_consulta" << "SELECT COUNT(*) FROM consultas" << "SELECT MAX(numero) FROM consultas";
    QTest::newRow("quebra") << RegistoRede([](DatabaseManager &d) {
        const ResultadoQuebra r = d.registarQuebra(linhas(), "validade", "obs", 1, {}, "Mesa 1");
        return Registo{r.ok, r.numero, r.erro};
    }) << "registar_quebra" << "SELECT COUNT(*) FROM quebras" << "SELECT MAX(numero) FROM quebras";
    // The sale made first on the serving station (id 1) is credited.
    QTest::newRow("nota de crédito") << RegistoRede([](DatabaseManager &d) {
        const ResultadoNotaCredito r = d.emitirNotaCredito(1, "erro_preco", QString(), 1);
        // The id goes in place of the number, so the last query of this row selects MAX(id).
        return Registo{r.ok, r.nc_id, r.erro};
    }) << "emitir_nota_credito" << "SELECT COUNT(*) FROM docs WHERE doc_type = 'NC'"
                                << "SELECT MAX(id) FROM docs WHERE doc_type = 'NC'";
    QTest::newRow("recibo") << RegistoRede([](DatabaseManager &d) {
        const ResultadoRecibo r = recibo(d);
        return Registo{r.ok, r.numero, r.erro};
    }) << "registar_recibo" << "SELECT COUNT(*) FROM recibos" << "SELECT MAX(numero) FROM recibos";
}

// Each kind of document: the answer is cut after the serving station
// committed; the same request again gets that document, not a second one.
void TstDocumentosRede::respostaPerdidaPorTipo()
{
    QFETCH(RegistoRede, registar);
    QFETCH(QString, op);
    QFETCH(QString, contagem);
    QFETCH(QString, ultimo);
    PostoServidor s;
    QVERIFY(s.valido());
    // The order matters: the sale is made first so that it gets id 1, the document the credit note
    // row credits. The invoice is there for the receipt row.
    QVERIFY(s.correr([](BdTeste &b) { return prepararLoja(b, true) && venda(b.db()).ok && faturaGrande(b); }));
    QCOMPARE(s.correr([](BdTeste &b) { return b.valor("SELECT MIN(id) FROM docs WHERE doc_type = 'FS'").toInt(); }),
             1);
    const auto valor = [&s](const QString &sql) {
        // Read as 64 bits because docs ids can pass 2^31 here, the invoice having been moved to
        // 3000000000.
        return s.correr([&](BdTeste &b) { return b.valor(sql).toLongLong(); });
    };
    // The count is compared with its value before the call, since the sale above already makes it
    // 1 for the FS row while other kinds start from none.
    const qint64 antes = valor(contagem);
    ProxyCorte *proxy = nullptr;
    const quint16 portaProxy = s.correr([&](BdTeste &) {
        proxy = new ProxyCorte;
        return proxy->iniciar(s.porta());
    });
    QVERIFY(portaProxy != 0);
    BdTeste terminal;
    QString erro;
    QVERIFY2(terminal.db().ligarComoTerminal("127.0.0.1", portaProxy, erro, 3000, s.chave()), qPrintable(erro));
    // The connection the cut closes is opened again with the same login.
    QVERIFY(entrarComoGestor(terminal.db()));
    RemoteDatabaseClient *cliente = terminal.db().clienteRede();

    proxy->armado = true;
    const Registo perdido = registar(terminal.db());
    QCOMPARE(proxy->cortes.load(), 1);
    QVERIFY(!perdido.ok);
    QCOMPARE(perdido.erro, I18n::t("rede.resultado_incerto"));
    QVERIFY(!cliente->pedidoUidPendente(op).isEmpty());
    // The document exists although the terminal was told that the outcome is uncertain.
    QCOMPARE(valor(contagem), antes + 1);

    const Registo repetido = registar(terminal.db());
    QVERIFY2(repetido.ok, qPrintable(repetido.erro));
    // The repetition gives back the latest document of its kind, and the unchanged count below
    // shows that it is the one from the cut request.
    QCOMPARE(repetido.numero, valor(ultimo));
    QCOMPARE(valor(contagem), antes + 1);
    QVERIFY(cliente->pedidoUidPendente(op).isEmpty());
    QCOMPARE(terminal.valor("SELECT (SELECT COUNT(*) FROM docs) + (SELECT COUNT(*) FROM consultas) "
                            "+ (SELECT COUNT(*) FROM quebras) + (SELECT COUNT(*) FROM recibos)")
                 .toInt(),
             0);
    terminal.db().desligarTerminalQml();
    s.correr([&](BdTeste &) { delete proxy; });
}

void TstDocumentosRede::stockRecusadoNoTerminal_data()
{
    QTest::addColumn<EscritaRede>("escrita");
    // Captured by value in the rows below: the calls run after this function has returned, when
    // the local list is gone.
    const QVariantList linhas{QVariantMap{{"artigo_id", 501}, {"qtd", 2}, {"custo", 1.5}}};
    QTest::newRow("compra") << EscritaRede([linhas](DatabaseManager &d) {
        return d.compraGravarQml({{"fornecedor_uid", "F1"}, {"linhas", linhas}, {"pagamento", "cc"}}, 1);
    });
    QTest::newRow("documento de armazém") << EscritaRede([linhas](DatabaseManager &d) {
        return d.movArmazemGravarQml({{"tipo", "EN"}, {"linhas", linhas}}, 1);
    });
    QTest::newRow("liquidação") << EscritaRede([](DatabaseManager &d) {
        return d.liquidacaoGravarQml(
            {{"fornecedor_uid", "F1"}, {"linhas", QVariantList{QVariantMap{{"compra_id", 1}, {"valor", 5}}}}}, 1);
    });
    QTest::newRow("fornecedor") << EscritaRede([](DatabaseManager &d) {
        return d.fornecedorGravarQml({{"nome", "Frutas do Vale"}});
    });
    QTest::newRow("nova contagem") << EscritaRede([](DatabaseManager &d) { return d.inventarioNovoQml(0, 1); });
    // No count with id 1 has been created. The expected text is the terminal's refusal, so the
    // refusal has to come before any lookup.
    QTest::newRow("contar") << EscritaRede([](DatabaseManager &d) { return d.inventarioContarQml(1, 501, 2, false); });
    QTest::newRow("fechar contagem") << EscritaRede([](DatabaseManager &d) { return d.inventarioFecharQml(1, 1); });
    QTest::newRow("anular contagem") << EscritaRede([](DatabaseManager &d) { return d.inventarioAnularQml(1, 1); });
    QTest::newRow("importar contagem") << EscritaRede([](DatabaseManager &d) {
        // The row expects the terminal's refusal and not a message about the file, so the refusal
        // has to come before the file matters.
        return d.inventarioImportarQml(1, QDir::temp().filePath("contagem_inexistente.csv"), false);
    });
}

// Stock and purchasing documents are written on the serving station's own
// screens only: a terminal refuses them, writing nothing anywhere.
void TstDocumentosRede::stockRecusadoNoTerminal()
{
    QFETCH(EscritaRede, escrita);
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr([](BdTeste &b) { return prepararLoja(b, true); }));
    // What the write needs, on the terminal's own file too.
    QVERIFY(par.terminal.exec("INSERT INTO artigos (id, codigo, designacao, preco1) VALUES (501, 'P1', 'Pão', 2)"));
    QVERIFY(par.terminal.exec("INSERT INTO fornecedores (nome, uid) VALUES ('Alfa', 'F1')"));
    const QString contar = "SELECT (SELECT COUNT(*) FROM compras) + (SELECT COUNT(*) FROM compra_linhas) "
                           "+ (SELECT COUNT(*) FROM mov_armazem) + (SELECT COUNT(*) FROM mov_armazem_linhas) "
                           "+ (SELECT COUNT(*) FROM liquidacoes) + (SELECT COUNT(*) FROM fornecedores) "
                           "+ (SELECT COUNT(*) FROM inventarios) + (SELECT COUNT(*) FROM inventario_linhas) "
                           "|| '/' || (SELECT COALESCE(SUM(stock), 0) FROM artigos)";
    // Both sides are measured after the preparation and just before the write, so the rows
    // inserted above do not count as changes.
    const QString terminalAntes = par.terminal.valor(contar).toString();
    const QString servidorAntes = par.servidor.correr([&](BdTeste &b) { return b.valor(contar).toString(); });

    const QVariantMap r = escrita(par.terminal.db());
    QVERIFY(!r.value("ok").toBool());
    // The same text is expected for each row, whatever else the write might lack, such as a
    // purchase or a count with id 1.
    QCOMPARE(r.value("erro").toString(), I18n::t("stock.erro_terminal"));
    QCOMPARE(par.terminal.valor(contar).toString(), terminalAntes);
    QCOMPARE(par.servidor.correr([&](BdTeste &b) { return b.valor(contar).toString(); }), servidorAntes);
}

// Supplies main, which creates the application object and runs the slots. The .moc include below
// is needed because the Q_OBJECT class is declared in a .cpp file; without it the class's
// meta-object code would be missing at link time.
QTEST_MAIN(TstDocumentosRede)
#include "tst_documentosrede.moc"
