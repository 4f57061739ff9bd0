// Every request the program makes to an outside peer (the back office, its
// online table orders, the central production monitor, the Tax Authority),
// against a hostile peer on 127.0.0.1: a body without end, a reply of its
// bound and one byte more, a reply that comes a few bytes at a time and never
// ends, and a stored key holding CR LF. Each is refused or aborted with a
// text that names the peer and what happened, nothing is applied and no
// header with a control character leaves. The table must hold one row per
// kind of request the road knows, and the road refuses any other kind.
#include "../at/FalsaAT.h"
#include "CentralFalsa.h"
#include "LojaCentral.h"
#include "TestSupport.h"

#include "at/ATSeriesWebService.h"
#include "db/DatabaseManager.h"
#include "http/PedidoExterno.h"
#include "i18n/I18n.h"
#include "sala/DbSala.h"
#include "sync/PedidosMesaClient.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QHostAddress>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// The readable texts show this bound in megabytes: 1048576 / (1024 * 1024) gives 1. The log gives
// it in bytes, so both forms have to follow from this one constant.
constexpr qint64 kLimite = 1024 * 1024; // every reply's bound in this test
// Longest silence allowed, shown in the texts as 0.25 seconds. It has to stay well above the 40 ms
// between the pieces of the slow reply and below kTetoMs; otherwise the slow case would end as a
// silence and not as a total time run out.
constexpr int kInatividadeMs = 250;
// Longest time for a whole reply, however busy the peer is; 500 / 1000.0 shows as 0.5 in the
// texts. With a piece every 40 ms, about 12 pieces arrive before it runs out.
constexpr int kTetoMs = 500;
// The control characters keep it from matching any ordinary words of a text. A model text is split
// at this mark and the pieces are looked for one by one, so the real address may stand between
// them.
const QString kMarca = QStringLiteral("\x01URL\x01"); // where a text names the address

// The test data carries these as int and hostil() casts them back. The first three are ways for
// the peer to answer badly; in ChaveCrLf the fault is in the stored settings, so no request may
// leave at all.
enum Caso { SemFim, LimiteMaisUm, GotaAGota, ChaveCrLf };

// What a row needs: the shop with its back-office client, the fakes, the
// Tax Authority's credentials.
struct Contexto {
    // Borrowed pointers: the test class owns both objects and fills these in at initTestCase().
    LojaCentral *loja = nullptr;
    FalsaAT *at = nullptr;
    CredenciaisAT cred;
    QString imagem; // a picture to upload
    // Made by the preparar of the table-order rows and dropped by the test once the row has run,
    // so each row starts with a client that has read the settings of that moment.
    std::unique_ptr<PedidosMesaClient> pedidosMesa;
    // Time in milliseconds given to the monitor's PIN check. Each reading first adds 3600000, so
    // the first gives 4600000 and no two readings are less than an hour apart.
    qint64 relogioPin = 1000000;
    DatabaseManager &db() { return loja->db(); }
    WebSyncClient &cliente() { return loja->cliente(); }
};

// One kind of request: how to make it (returning the text staff get; empty
// for the kinds that report to the log only), and what to set up first.
struct Linha {
    // Has to be spelt exactly as the nome of a RotaExterna: it finds the peer and path in the
    // road's table and is also looked for in the log.
    QString rota;
    std::function<QString(Contexto &)> correr;
    // When true the test waits for the log line instead of reading a text, and correr has to
    // return an empty string; anything else counts as a failure.
    bool silenciosa = false;
    // Runs before the state of the shop is recorded, so the rows it inserts do not count as
    // something the reply changed.
    std::function<void(Contexto &)> preparar = {};
    // The text of a case where this kind has one of its own (empty: the peer's).
    std::function<QString(Caso)> modelo = {};
};

// A map without the key gives an empty string, which then fails against the expected text; a call
// that wrongly succeeds is caught that way.
QString mapaErro(const QVariantMap &m)
{
    return m.value(QStringLiteral("erro")).toString();
}

// Fire and forget: waits until the road has logged the end of the request.
void esperarFim(const CapturaLog &log, const QString &rota, Caso caso)
{
    // A bad key leaves no end of request to wait for, so a short turn of the event loop gives a
    // request that slipped out time to reach the fake. In the other cases the space after the name
    // matters: without it "central.config_posto" would also match the line of
    // "central.config_postos".
    if (caso == ChaveCrLf)
        QTest::qWait(30);
    else
        QTRY_VERIFY_WITH_TIMEOUT(log.contem(QStringLiteral("Rede externa: ") + rota + QLatin1Char(' ')), 5000);
}

QList<Linha> linhas()
{
    // The list is built anew on each call. hostil_data() passes on a row's index and hostil()
    // looks it up in a fresh list, so the order must not depend on anything that changes between
    // calls.
    QList<Linha> r;
    // ---- the back office ----
    r << Linha{"central.ping", [](Contexto &c) {
                   QString e;
                   c.cliente().ping(e);
                   return e;
               }};
    r << Linha{"central.numeracao",
               [](Contexto &c) {
                   // Starts as true so that a check which leaves it untouched shows up: the
                   // returned word makes the text non-empty, and a silent row must return nothing.
                   // A failed request must therefore end with no mismatch reported.
                   bool mismatch = true;
                   QString aviso;
                   c.cliente().verificarNumeracao(mismatch, aviso);
                   return mismatch ? QStringLiteral("divergência") : QString();
               },
               true};
    r << Linha{"central.envio",
               [](Contexto &c) {
                   QString e;
                   c.cliente().enviarPendentes(e);
                   return e;
               },
               false, [](Contexto &c) {
                   // Gives the upload something to send; the request needs a pending row. The
                   // insert runs again for each case, and OR IGNORE lets it pass when the row is
                   // already there.
                   QVERIFY(c.loja->bd().exec("INSERT OR IGNORE INTO comentarios (id, descricao, uid, sync_pendente) "
                                             "VALUES (77, 'x', 'C77', 1)"));
               }};
    r << Linha{"central.catalogo", [](Contexto &c) {
                   QString e;
                   c.cliente().receberAlteracoes(e);
                   return e;
               }};
    r << Linha{"central.restauro",
               [](Contexto &c) {
                   QString e;
                   c.cliente().restaurarHistorico(e);
                   return e;
               },
               false, {}, [](Caso caso) {
                   // The restore has its own bound and its own text for a reply that is too large,
                   // here with a limit of 1. For the other cases the empty string sends the test
                   // back to the text of the peer.
                   return caso == SemFim || caso == LimiteMaisUm
                       ? I18n::t("sync.erro_restauro_sem_espaco", {{"limite", kLimite / (1024 * 1024)}})
                       : QString();
               }};
    r << Linha{"central.nova_serie", [](Contexto &c) {
                   QString e;
                   int revisao = 0;
                   c.cliente().iniciarNovaSerie(e, revisao, -1);
                   return e;
               }};
    r << Linha{"central.serie_info", [](Contexto &c) {
                   QString e;
                   int revisao = 0;
                   QList<int> usadas;
                   c.cliente().consultarSerieInfo(revisao, usadas, e);
                   return e;
               }};
    r << Linha{"central.perfil_loja", [](Contexto &c) {
                   QString e;
                   bool aplicado = false;
                   c.cliente().enviarPerfilLoja({{"nome_fiscal", "Loja Teste"}}, aplicado, e);
                   return e;
               }};
    r << Linha{"central.config_postos",
               [](Contexto &c) {
                   c.cliente().sincronizarConfigPostos();
                   // This row and the next make the same call; the pending flags decide which kind
                   // of request it is about. Clearing them all here also undoes a flag that the
                   // other row may have left.
                   return QString();
               },
               true, [](Contexto &c) { QVERIFY(c.loja->bd().exec("UPDATE postos_config SET pendente = 0")); }};
    r << Linha{"central.config_posto",
               [](Contexto &c) {
                   c.cliente().sincronizarConfigPostos();
                   return QString();
               },
               true, [](Contexto &c) {
                   // One pending setting of station 2 makes the call send a station's own
                   // configuration. OR REPLACE puts the flag back to 1 for each case, even if the
                   // row exists with another value.
                   QVERIFY(c.loja->bd().exec("INSERT OR REPLACE INTO postos_config (posto, chave, valor, pendente) "
                                             "VALUES (2, 'modo_venda', 'retalho', 1)"));
               }};
    r << Linha{"central.zonas_mesas", [](Contexto &c) {
                   QString e;
                   int id = 0;
                   c.cliente().zonaCriar(QStringLiteral("Esplanada"), 1, id, e);
                   return e;
               }};
    r << Linha{"central.imagem",
               [](Contexto &c) {
                   QString e;
                   c.cliente().descarregarImagens(e);
                   return e;
               },
               false, [](Contexto &c) {
                   // A family that names a picture gives the download something to fetch. The
                   // listing of the pictures folder in estadoDaLoja() would then show a file left
                   // behind by a broken reply.
                   QVERIFY(c.loja->bd().exec("INSERT OR IGNORE INTO familias (id, nome, img) VALUES (50, 'Doces', 'bolo.png')"));
               }};
    r << Linha{"central.envio_imagem",
               [](Contexto &c) {
                   QString nome, e;
                   c.cliente().enviarImagem(c.imagem, nome, e);
                   return e;
               },
               false, {}, [](Caso caso) {
                   // For a slow reply the general text is wrapped as the detail of the picture's
                   // own text. kMarca passes through both levels, so the split still finds it; the
                   // seconds come out as 0.5.
                   return caso == GotaAGota
                       ? I18n::t("sync.erro_timeout_imagem",
                                 {{"detalhe", I18n::t("sync.erro_tempo_total_servidor",
                                                      {{"url", kMarca}, {"segundos", kTetoMs / 1000.0}})}})
                       : QString();
               }};
    r << Linha{"central.mesas_abertas",
               [](Contexto &c) {
                   // The runs are paused for the whole test, so they are let go just for this
                   // check and paused again before the wait. That way one report is made by this
                   // row and none during the others.
                   c.cliente().retomarCorridas();
                   c.cliente().verificarMesasAbertas();
                   c.cliente().pausarCorridas();
                   // The wait sits in a lambda of its own because the Qt macro contains a bare
                   // return, which does not compile inside a lambda that returns a QString. If it
                   // times out, the test is marked as failed but this row goes on to its own
                   // return.
                   [&] { QTRY_VERIFY_WITH_TIMEOUT(!c.cliente().envioMesasEmCurso(), 5000); }();
                   return QString();
               },
               true};
    // ---- online table orders ----
    const auto cliente = [](Contexto &c) { c.pedidosMesa = std::make_unique<PedidosMesaClient>(&c.db()); };
    r << Linha{"pedidos_mesa.pendentes",
               [](Contexto &c) {
                   QString e;
                   bool acabou = false;
                   // The answer comes by signal, so the flag marks its arrival and the text is
                   // kept apart; an empty text with the flag set would still fail later, against
                   // the expected words.
                   QObject::connect(c.pedidosMesa.get(), &PedidosMesaClient::falhaConsulta, [&](const QString &t) {
                       e = t;
                       acabou = true;
                   });
                   c.pedidosMesa->consultar();
                   [&] { QTRY_VERIFY_WITH_TIMEOUT(acabou, 5000); }();
                   return e;
               },
               false, cliente};
    r << Linha{"pedidos_mesa.decidir",
               [](Contexto &c) {
                   QString e;
                   c.pedidosMesa->decidir(QStringLiteral("W1"), true, QString(), e);
                   return e;
               },
               false, cliente};
    r << Linha{"pedidos_mesa.lancado",
               [](Contexto &c) {
                   // Returns at once and reports nothing. The client has to stay alive until the
                   // log shows the end of the request, which is why the test drops it only after
                   // esperarFim().
                   c.pedidosMesa->marcarLancado(QStringLiteral("W1"));
                   return QString();
               },
               true, cliente};
    r << Linha{"pedidos_mesa.falha_lancar",
               [](Contexto &c) {
                   c.pedidosMesa->marcarFalha(QStringLiteral("W1"), QStringLiteral("sem mesa"));
                   return QString();
               },
               true, cliente};
    // ---- the central production monitor ----
    r << Linha{"monitor.info", [](Contexto &c) { return mapaErro(c.db().producaoSeccoesQml()); }};
    r << Linha{"monitor.abertos", [](Contexto &c) { return mapaErro(c.db().producaoAbertosQml(1)); }};
    r << Linha{"monitor.estado", [](Contexto &c) { return mapaErro(c.db().producaoEstadoQml(1, "pronto")); }};
    r << Linha{"monitor.recuperar", [](Contexto &c) { return mapaErro(c.db().producaoRecuperarQml(1)); }};
    r << Linha{"monitor.decidir", [](Contexto &c) { return mapaErro(c.db().monitorDecidirQml("W1", true, "")); }};
    // The PIN falls back to the station's own users: its text is theirs.
    r << Linha{"monitor.pin",
               [](Contexto &c) {
                   c.db().autenticarMonitorQml(QStringLiteral("4321"));
                   return QString();
               },
               true};
    // ---- the Tax Authority ----
    const QString hoje = QDate::currentDate().toString(Qt::ISODate);
    r << Linha{"at.registar_serie", [hoje](Contexto &c) {
                   ATSeriesWebService ws;
                   const ResultadoSerieAT s = ws.registarSerie(c.cred, "A2026", "N", "SI", "FT", 1, hoje, 0, "PI");
                   // Getting a validation code out of a hostile reply would mean it was accepted.
                   // The words returned then match no expected text, so the row fails. The series
                   // query and the transport document below use the same device.
                   return s.codValidacao.isEmpty() ? s.erro : QStringLiteral("código gravado");
               }};
    r << Linha{"at.consultar_series", [](Contexto &c) {
                   ATSeriesWebService ws;
                   const ResultadoSerieAT s = ws.consultarSeries(c.cred, FiltroSeriesAT());
                   return s.series.isEmpty() ? s.erro : QStringLiteral("séries lidas");
               }};
    r << Linha{"at.finalizar_serie", [](Contexto &c) {
                   ATSeriesWebService ws;
                   return ws.finalizarSerie(c.cred, "A2026", "SI", "FT", "ABCD1234", 9, "fim").erro;
               }};
    r << Linha{"at.anular_serie", [](Contexto &c) {
                   ATSeriesWebService ws;
                   return ws.anularSerie(c.cred, "A2026", "SI", "FT", "ABCD1234", "ER", true).erro;
               }};
    r << Linha{"at.documento_transporte", [](Contexto &c) {
                   ATSeriesWebService ws;
                   const ResultadoDocTransporteAT d =
                       ws.comunicarDocumentoTransporte(c.cred, QStringLiteral("<d/>"), QStringLiteral("https://acao.invalid/x/"));
                   return d.atDocCodeId.isEmpty() ? d.erro : QStringLiteral("código gravado");
               }};
    return r;
}

// Gives null for a name the road does not know. The pointer leads into the road's own table, so it
// is good for as long as that table stays in place.
const RotaExterna *rotaChamada(const QString &nome)
{
    for (const RotaExterna &r : rotasExternas())
        if (r.nome == nome)
            return &r;
    return nullptr;
}

// The text of a case for a peer, with kMarca where it names the address.
QString modeloDoPar(ParExterno par, Caso caso)
{
    // Each of the four cases returns inside this block, so the second switch is reached by the
    // other peers alone.
    if (par == ParExterno::AT) {
        switch (caso) {
        case SemFim:
        case LimiteMaisUm:
            return I18n::t("fis.at_ws_erro_resposta_grande", {{"limite", kLimite / (1024 * 1024)}});
        case GotaAGota:
            return I18n::t("fis.at_ws_erro_timeout", {{"segundos", kTetoMs / 1000.0}, {"url", kMarca}});
        case ChaveCrLf:
            // For the Tax Authority guardarChave() puts the CR LF in the host setting and not in a
            // key, so the text is about the address.
            return I18n::t("fis.at_ws_erro_endereco");
        }
    }
    switch (caso) {
    case SemFim:
    case LimiteMaisUm:
        return I18n::t("sync.erro_resposta_grande", {{"url", kMarca}, {"limite", kLimite / (1024 * 1024)}});
    case GotaAGota:
        return I18n::t("sync.erro_tempo_total_servidor", {{"url", kMarca}, {"segundos", kTetoMs / 1000.0}});
    // Leaves the switch for the text after it, which names the setting at fault instead of an
    // address: the monitor's key for the monitor, sync_api_key for the rest.
    case ChaveCrLf:
        break;
    }
    return I18n::t("sync.erro_valor_controlo",
                   {{"campo", par == ParExterno::Monitor ? "monitor_central_chave" : "sync_api_key"}});
}

// Every table of the shop and the pictures folder, as text; the audit trail
// aside (the PIN's fallback to the station's own users records its refusal).
QString estadoDaLoja(DatabaseManager &db)
{
    QString r;
    QSqlQuery tabelas(db.ligacao());
    // The fixed order by name makes two snapshots comparable as plain strings. sqlite_sequence is
    // left out as well: it holds SQLite's own counters for AUTOINCREMENT, not data of the shop.
    tabelas.exec("SELECT name FROM sqlite_master WHERE type = 'table' "
                 "AND name NOT IN ('log_auditoria', 'sqlite_sequence') ORDER BY name");
    while (tabelas.next()) {
        const QString t = tabelas.value(0).toString();
        QSqlQuery q(db.ligacao());
        // A table name cannot be a bound value, so it goes into the statement itself, in double
        // quotes.
        q.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(t));
        // Each table becomes one line, its name and then every value followed by a bar: a family
        // 50 would read like "familias:50|Doces|bolo.png|". diferencas() relies on one line per
        // table.
        r += t + QLatin1Char(':');
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                r += q.value(i).toString() + QLatin1Char('|');
        r += QLatin1Char('\n');
    }
    // The pictures are compared by file name, as the last line of the text.
    return r + QDir(db_pastaImagens()).entryList(QDir::Files).join(QLatin1Char(','));
}

// The lines of depois that antes does not hold (the tables that changed).
QString diferencas(const QString &antes, const QString &depois)
{
    // Used for the message of a failed comparison. Whole lines are compared, so one changed value
    // brings up its whole table, cut at 300 characters to keep the message readable.
    const QStringList a = antes.split(QLatin1Char('\n'));
    QStringList r;
    for (const QString &l : depois.split(QLatin1Char('\n')))
        if (!a.contains(l))
            r << l.left(300);
    return r.join(QLatin1Char('\n'));
}

// How a peer fails in the texts' table: a body that is not what was asked
// (an HTML page with a success status), an HTTP error with an HTML page,
// silence, or a reply cut after a few bytes of its body.
// Recusada: nothing listens at the peer's address (a back office that is
// down); Redirecionada: it sends the request on to another origin.
enum class Falha { NaoJson, ErroHtml, Silencio, Cortada, Recusada, Redirecionada };

// An address on this machine where nothing listens.
QString enderecoSemServidor()
{
    QTcpServer s;
    // Port 0 asks the system for a free port. A server that cannot listen gives an empty string,
    // which the caller has to check.
    if (!s.listen(QHostAddress::LocalHost, 0))
        return QString();
    // Has to be read before close(), since a closed server has no port to tell. Once it is closed,
    // a connection to that port is refused.
    const quint16 porta = s.serverPort();
    s.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(porta);
}

// The pointer leads into the list passed in, so the caller has to keep that list in a variable for
// as long as it uses the row; a temporary one would leave it dangling.
const Linha *linhaDaRota(const QList<Linha> &todas, const QString &rota)
{
    for (const Linha &l : todas)
        if (l.rota == rota)
            return &l;
    return nullptr;
}

bool semCabecalhoInjetado(const QMap<QByteArray, QByteArray> &cabecalhos)
{
    // Looks for both outcomes of a CR LF in a value: the text after it read as a header of its
    // own, or the characters still inside the value. The name is compared in lower case, as the
    // fakes have to hold it.
    for (auto it = cabecalhos.cbegin(); it != cabecalhos.cend(); ++it)
        if (it.key() == "x-injetado" || it.value().contains('\r') || it.value().contains('\n'))
            return false;
    return true;
}

} // namespace

// Every test shares one shop and one pair of fakes, built once in initTestCase(). Replies, keys
// and request lists therefore carry over from one test to the next, and each test sets or clears
// those it depends on before it acts.
class TstPedidosExternos : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void tabelaTemCadaRota();
    void hostil_data();
    void hostil();
    void estradaRecusa_data();
    void estradaRecusa();
    void limiteExato();
    void textos_data();
    void textos();

private:
    void responder(Caso caso);
    void guardarChave(Caso caso);
    MaterialAT m_material;
    // Holds the test's settings and the picture to upload, and is deleted with the test object.
    QTemporaryDir m_definicoes;
    std::unique_ptr<LojaCentral> m_loja;
    std::unique_ptr<FalsaAT> m_at;
    // Declared last so that it is destroyed first: it may hold a table-order client that points to
    // the shop's database, and that client must go before the shop does.
    Contexto m_c;
};

void TstPedidosExternos::initTestCase()
{
    // guardarChave() opens QSettings without arguments, which takes its place from these two
    // names. They and the path below have to be set before the first such object is made.
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvelo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvelo POS pedidos externos"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_definicoes.path());
    // Makes the certificates and keys the fake Tax Authority starts with and the credentials below
    // refer to, so it comes before both.
    QVERIFY2(m_material.criar(), qPrintable(m_material.erro));
    m_material.confiarNaCa();
    m_at = std::make_unique<FalsaAT>();
    QVERIFY(m_at->iniciar(m_material));
    m_loja = std::make_unique<LojaCentral>();
    QVERIFY(m_loja->valida());
    m_loja->cliente().pausarCorridas(); // no open-tables report of its own timer
    LimitesWeb limites;
    limites.restauroMaxBytes = kLimite; // the restore's text names its own bound
    m_loja->cliente().definirLimites(limites);
    DatabaseManager &db = m_loja->db();
    const QString url = m_loja->central().url();
    // The back office and the monitor are given the same address, so one fake with one responder
    // plays both peers.
    QVERIFY(db.configSet("sync_servidor_url", url));
    QVERIFY(db.configSet("sync_api_key", LojaCentral::kChave));
    QVERIFY(db.configSet("sync_loja_id", QString::number(LojaCentral::kLoja)));
    QVERIFY(db.configSet("monitor_origem", "central"));
    QVERIFY(db.configSet("monitor_central_chave", LojaCentral::kChave));
    QVERIFY(db.configSet("monitor_central_url", url));
    m_c.loja = m_loja.get();
    m_c.at = m_at.get();
    // Replaces the clock of the PIN check with the one in the context, which jumps an hour at each
    // reading.
    db.definirRelogioPinMonitor([this] { return m_c.relogioPin += 3600000; });
    m_c.cred.nif = QStringLiteral("123456789/7");
    m_c.cred.password = QStringLiteral("segredo");
    m_c.cred.pfx = m_material.f("cliente.p12");
    m_c.cred.pfxPass = QString::fromLatin1(MaterialAT::kPassContentor);
    m_c.cred.pubKey = m_material.f("at.pem");
    m_c.imagem = m_definicoes.filePath(QStringLiteral("nova.png"));
    // A PNG signature with four characters after it, enough for a file to upload. The file is
    // closed when this function ends, so its bytes are on disk before any row sends it.
    QFile imagem(m_c.imagem);
    QVERIFY(imagem.open(QIODevice::WriteOnly) && imagem.write("\x89PNG\r\n\x1a\n0000") > 0);
    // Puts these three limits in place of those of every kind of request, whatever rules the
    // caller passed. That is why other tests can pass a plain RegrasLeitura() and still meet the
    // bounds declared at the top.
    definirRegrasParaTestes([](const RotaExterna &, RegrasLeitura &r) {
        r.inatividadeMs = kInatividadeMs;
        r.totalMs = kTetoMs;
        r.maxBytes = kLimite;
    });
}

void TstPedidosExternos::cleanupTestCase()
{
    // Takes the test's limits away again by handing over an empty function.
    definirRegrasParaTestes({});
}

// One row per kind the road knows, and no other: a new kind of request
// fails here until it has its row.
void TstPedidosExternos::tabelaTemCadaRota()
{
    QStringList daTabela;
    for (const Linha &l : linhas())
        daTabela << l.rota;
    QStringList daEstrada;
    for (const RotaExterna &r : rotasExternas())
        daEstrada << r.nome;
    // Two rows with the same name would make the set smaller than the list; this is told apart
    // from a missing kind before the two tables are compared.
    QCOMPARE(QSet<QString>(daTabela.cbegin(), daTabela.cend()).size(), daTabela.size());
    // Sorting both makes the comparison one of content, so rows may stand in any order in either
    // table.
    daTabela.sort();
    daEstrada.sort();
    QCOMPARE(daTabela, daEstrada);
}

void TstPedidosExternos::hostil_data()
{
    QTest::addColumn<int>("linha");
    QTest::addColumn<int>("caso");
    const QList<Linha> todas = linhas();
    const QList<QPair<Caso, const char *>> casos = {
        {SemFim, "corpo sem fim"}, {LimiteMaisUm, "limite + 1 byte"}, {GotaAGota, "gota a gota"}, {ChaveCrLf, "chave com CR LF"}};
    // Each row meets each of the four cases, so 29 rows make 116 tests. The index is passed
    // instead of the row because a Linha holds functions, which are no type for a test column.
    for (int i = 0; i < todas.size(); ++i)
        for (const auto &c : casos)
            QTest::newRow(qPrintable(todas.at(i).rota + QStringLiteral(": ") + QLatin1String(c.second))) << i << int(c.first);
}

void TstPedidosExternos::responder(Caso caso)
{
    // The starting replies are well-formed successes. They stay as they are for the case with the
    // bad key, so a request that got out would be answered normally and not hidden by a broken
    // reply.
    RespostaCentral central = RespostaCentral::json("{\"ok\":true}");
    RespostaAT at{200, envelopeAT("<r><codResultOper>2001</codResultOper></r>"), false};
    if (caso == SemFim) {
        central.semFim = true;
        at.semFim = true;
    } else if (caso == LimiteMaisUm) {
        // One byte over the bound, 1048577 spaces, so the reading has to stop on size and never
        // gets as far as the content.
        central = RespostaCentral::json(QByteArray(kLimite + 1, ' '));
        at.corpo = QByteArray(kLimite + 1, ' ');
    } else if (caso == GotaAGota) {
        // A piece every 40 ms: never silent for the time limit, never done.
        central = RespostaCentral::json(QByteArray(400, ' '));
        central.gotas = 400;
        central.gotaMs = 40;
        at.corpo = QByteArray(400, ' ');
        at.gotas = 400;
        at.gotaMs = 40;
    }
    // Both lambdas copy the reply, since these locals are gone by the time a request comes. They
    // stay in place for later requests until another test sets its own.
    m_loja->central().responder = [central](const PedidoCentral &) { return central; };
    m_at->responder = [at](const PedidoAT &) { return at; };
}

// The stored keys of every peer, as they are or holding CR LF.
void TstPedidosExternos::guardarChave(Caso caso)
{
    // Sent as it stands, this would end the header it is in and start a new one;
    // semCabecalhoInjetado() looks for exactly that name.
    const QString injetada = QStringLiteral("\r\nX-Injetado: 1");
    const QString chave = LojaCentral::kChave + (caso == ChaveCrLf ? injetada : QString());
    // The client is set up directly and the same key is also stored for those that read it from
    // the database. The address stays valid here, so the key alone is at fault.
    m_loja->cliente().configurar(m_loja->central().url(), chave, LojaCentral::kLoja);
    QVERIFY(m_loja->db().configSet("sync_api_key", chave));
    QVERIFY(m_loja->db().configSet("monitor_central_chave", chave));
    QSettings s;
    // The Tax Authority has no key among these settings, so the host carries the CR LF instead.
    s.setValue(QStringLiteral("at_ws/host"), QStringLiteral("127.0.0.1") + (caso == ChaveCrLf ? injetada : QString()));
    s.setValue(QStringLiteral("at_ws/porta"), QString::number(m_at->porta()));
}

void TstPedidosExternos::hostil()
{
    QFETCH(int, linha);
    QFETCH(int, caso);
    // A copy, because the list it comes from is a temporary that ends with this statement.
    const Linha l = linhas().at(linha);
    const Caso c = Caso(caso);
    const RotaExterna *rota = rotaChamada(l.rota);
    QVERIFY(rota);
    responder(c);
    guardarChave(c);
    // Requests of earlier rows would otherwise count as seen, and the case that must send nothing
    // would fail.
    m_loja->central().pedidos.clear();
    m_at->pedidos.clear();
    if (l.preparar)
        l.preparar(m_c);
    // Taken after the keys are stored and preparar has run, since both write to the database; from
    // here on any difference comes from the request itself.
    const QString antes = estadoDaLoja(m_loja->db());

    // Has to exist before the request is made, so that its lines are caught.
    CapturaLog log;
    const QString texto = l.correr(m_c);
    if (l.silenciosa)
        esperarFim(log, l.rota, c);
    // After the wait, since a fire-and-forget request needs its client until it ends.
    m_c.pedidosMesa.reset();

    // The peer saw this kind of request, or nothing at all for a bad key;
    // no header with a control character ever left.
    const bool at = rota->par == ParExterno::AT;
    QStringList vistos;
    for (const PedidoCentral &p : m_loja->central().pedidos) {
        QVERIFY2(semCabecalhoInjetado(p.cabecalhos), p.linha.constData());
        vistos << QString::fromLatin1(p.caminho);
    }
    for (const PedidoAT &p : m_at->pedidos) {
        QVERIFY2(semCabecalhoInjetado(p.cabecalhos), p.linha.constData());
        // The second word of a request line such as "POST /x HTTP/1.1" is the path; a line without
        // one gives an empty string.
        vistos << QString::fromLatin1(p.linha.split(' ').value(1));
    }
    if (c == ChaveCrLf) {
        QVERIFY2(vistos.isEmpty(), qPrintable(vistos.join(' ')));
    } else {
        // One call may make several requests, so it is enough that one is of this kind. A path
        // that ends in a slash has a file name after it and is looked for anywhere; any other has
        // to be the end of what was asked.
        const bool daRota = std::any_of(vistos.cbegin(), vistos.cend(), [rota](const QString &v) {
            return rota->caminho.endsWith(QLatin1Char('/')) ? v.contains(rota->caminho) : v.endsWith(rota->caminho);
        });
        QVERIFY2(daRota, qPrintable(vistos.join(' ')));
        QVERIFY(rotasPedidas().contains(l.rota));
    }

    // What happened, named: in the text staff get, and in the log.
    const QString modelo = l.modelo && !l.modelo(c).isEmpty() ? l.modelo(c) : modeloDoPar(rota->par, c);
    if (!l.silenciosa) {
        // A model like "A [mark] B" gives "A " and " B", and each has to be in the text. When
        // there is more than one piece the model names an address, so the real one has to be there
        // too.
        const QStringList partes = modelo.split(kMarca);
        for (const QString &parte : partes)
            QVERIFY2(texto.contains(parte), qPrintable(texto + QStringLiteral(" ≠ ") + modelo));
        if (partes.size() > 1)
            QVERIFY2(texto.contains(at ? QStringLiteral("https://127.0.0.1:%1").arg(m_at->porta()) : m_loja->central().url()),
                     qPrintable(texto));
    } else {
        QVERIFY2(texto.isEmpty(), qPrintable(texto));
    }
    // A silent kind has no text to show that the key was refused, so the log has to say it. For
    // the others the text above has already been checked.
    if (c == ChaveCrLf) {
        if (l.silenciosa)
            QVERIFY(log.contem(QStringLiteral("caracteres de controlo")));
    } else {
        // The log line is checked from its prefix through the peer's base address, so a line about
        // another kind or another peer does not count.
        const QString linhaLog = QStringLiteral("Rede externa: ") + l.rota + QLatin1Char(' ')
            + (at ? QStringLiteral("https://127.0.0.1:%1").arg(m_at->porta()) : m_loja->central().url());
        QVERIFY2(log.contem(linhaLog), qPrintable(log.mensagens().join('\n')));
        // The endless body and the one with a byte too many both end on size and share the same
        // words; the slow one ends on the total time.
        QVERIFY(log.contem(c == GotaAGota ? QStringLiteral("não acabou em %1 ms").arg(kTetoMs)
                                          : QStringLiteral("passou o limite de %1 bytes").arg(kLimite)));
    }
    // Nothing applied.
    const QString depois = estadoDaLoja(m_loja->db());
    QVERIFY2(depois == antes, qPrintable(diferencas(antes, depois)));
    // Any case but ChaveCrLf stores clean keys; this one just stands for that. A check that failed
    // above has already returned, so the tests that need clean keys also store them at their
    // start.
    guardarChave(GotaAGota);
}

void TstPedidosExternos::estradaRecusa_data()
{
    QTest::addColumn<int>("par");
    QTest::addColumn<QByteArray>("metodo");
    QTest::addColumn<QString>("url"); // %1: the fake back office
    QTest::addColumn<QString>("acao");
    QTest::addColumn<QByteArray>("nome");
    QTest::addColumn<QByteArray>("valor");
    QTest::addColumn<QString>("erro");
    const QString ping = QStringLiteral("%1/api/sync/ping.php");
    // The %1 stays in the address and in the expected text alike, and estradaRecusa() fills in
    // both once the fake's address is at hand.
    const QString semUrl = QStringLiteral("%1/api/sync/outro.php");
    QTest::newRow("tipo não previsto") << int(ParExterno::Central) << QByteArray("GET") << semUrl << "" << QByteArray()
                                       << QByteArray() << I18n::t("sync.erro_pedido_nao_previsto", {{"url", semUrl}});
    // The path is a known one but is asked with another method, so the two have to match together.
    QTest::newRow("método de outro tipo") << int(ParExterno::Central) << QByteArray("POST") << ping << "" << QByteArray()
                                          << QByteArray() << I18n::t("sync.erro_pedido_nao_previsto", {{"url", ping}});
    QTest::newRow("ação não prevista")
        << int(ParExterno::Monitor) << QByteArray("GET") << QStringLiteral("%1/api/sync/ementa_monitor.php") << "apagar"
        << QByteArray() << QByteArray()
        << I18n::t("sync.erro_pedido_nao_previsto", {{"url", QStringLiteral("%1/api/sync/ementa_monitor.php")}});
    QTest::newRow("valor com CR LF") << int(ParExterno::Central) << QByteArray("GET") << ping << "" << QByteArray("Authorization")
                                     << QByteArray("Bearer k\r\nX-Injetado: 1")
                                     << I18n::t("sync.erro_cabecalho_controlo", {{"cabecalho", "Authorization"}, {"url", ping}});
    // The length 3 takes in the zero that ends the literal, so the value is A, A and NUL. Without
    // the length the array would stop before it and the row would test an ordinary value.
    QTest::newRow("valor com NUL") << int(ParExterno::Central) << QByteArray("GET") << ping << "" << QByteArray("X-Device-Mac")
                                   << QByteArray("AA", 3)
                                   << I18n::t("sync.erro_cabecalho_controlo", {{"cabecalho", "X-Device-Mac"}, {"url", ping}});
    QTest::newRow("nome com espaço") << int(ParExterno::Central) << QByteArray("GET") << ping << "" << QByteArray("X Mau")
                                     << QByteArray("1")
                                     << I18n::t("sync.erro_cabecalho_controlo", {{"cabecalho", "X Mau"}, {"url", ping}});
    // Plain http to an address outside this machine. It has no %1, so filling in the base leaves
    // it as it is.
    QTest::newRow("http fora desta máquina")
        << int(ParExterno::Central) << QByteArray("GET") << QStringLiteral("http://192.0.2.10/api/sync/ping.php") << ""
        << QByteArray() << QByteArray() << I18n::t("sync.erro_endereco_inseguro");
}

// The road's own guards, whatever the caller checked: a request of no known
// kind, a header that could start another, an address the rule refuses.
// Nothing reaches the peer and the refusal is logged with the address.
void TstPedidosExternos::estradaRecusa()
{
    QFETCH(int, par);
    QFETCH(QByteArray, metodo);
    QFETCH(QString, url);
    QFETCH(QString, acao);
    QFETCH(QByteArray, nome);
    QFETCH(QByteArray, valor);
    QFETCH(QString, erro);
    const QString base = m_loja->central().url();
    m_loja->central().pedidos.clear();
    PedidoExterno p;
    p.par = ParExterno(par);
    p.metodo = metodo;
    p.url = QUrl(url.arg(base));
    p.acao = acao;
    // An empty name means the row adds no header of its own.
    if (!nome.isEmpty())
        p.cabecalhos.append({nome, valor});
    CapturaLog log;
    const LeituraFeita l = esperarPedidoExterno(p, RegrasLeitura());
    QCOMPARE(l.fim, LeituraFeita::Recusado);
    QCOMPARE(l.recusa, QString(erro).replace("%1", base));
    // Gives the event loop time to deliver a request that was sent in spite of the refusal;
    // without it the empty list below would prove little.
    QTest::qWait(30);
    QVERIFY(m_loja->central().pedidos.isEmpty());
    QVERIFY(log.contem(QStringLiteral("recusado antes de sair")));
}

// A body of exactly its bound is read whole; one byte more is not.
void TstPedidosExternos::limiteExato()
{
    guardarChave(GotaAGota);
    PedidoExterno p;
    // The kind of peer and the method keep their defaults, which have to match the ping in the
    // road's table, or the request would be refused before it left.
    p.url = QUrl(m_loja->central().url() + QStringLiteral("/api/sync/ping.php"));
    m_loja->central().responder = [](const PedidoCentral &) { return RespostaCentral::json(QByteArray(kLimite, 'a')); };
    LeituraFeita l = esperarPedidoExterno(p, RegrasLeitura());
    QCOMPARE(l.fim, LeituraFeita::Completa);
    // The body is handed over in parts, so they are joined before they are compared with the
    // 1048576 bytes sent.
    QCOMPARE(l.partes.join(), QByteArray(kLimite, 'a'));
    m_loja->central().responder = [](const PedidoCentral &) { return RespostaCentral::json(QByteArray(kLimite + 1, 'a')); };
    l = esperarPedidoExterno(p, RegrasLeitura());
    QCOMPARE(l.fim, LeituraFeita::Excedeu);
    // What was read before the bound was passed is not handed over, so a caller cannot take the
    // start of a body for the whole.
    QVERIFY(l.partes.isEmpty());
}

// Each row: a request, the operator's language, how its peer fails, and the
// text staff must read (kMarca where it names the peer's address).
void TstPedidosExternos::textos_data()
{
    QTest::addColumn<QString>("rota");
    QTest::addColumn<QString>("idioma");
    QTest::addColumn<int>("falha");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QVariantMap>("valores");
    const QVariantMap url{{"url", kMarca}};
    // The monitor's text takes the peer's words as a detail, and the address is somewhere inside
    // them. Putting the mark there checks the words around it and leaves the detail open.
    const QVariantMap detalhe{{"detalhe", kMarca}};
    const auto linha = [](const char *nome, const char *rota, const char *idioma, Falha f, const char *chave,
                          const QVariantMap &v) {
        QTest::newRow(nome) << QString::fromLatin1(rota) << QString::fromLatin1(idioma) << int(f)
                            << QString::fromLatin1(chave) << v;
    };
    // A back office that is down: its address and why, in the operator's language.
    for (const char *rota : {"central.ping", "central.catalogo", "central.envio", "pedidos_mesa.decidir"}) {
        for (const char *idioma : {"pt", "en"}) {
            // The value of motivo is itself the key of a text. It cannot be translated here, as
            // the row's language is not set yet; textos() does it once the language is in force.
            QTest::newRow(qPrintable(QStringLiteral("%1 sem servidor, %2").arg(rota, idioma)))
                << QString::fromLatin1(rota) << QString::fromLatin1(idioma) << int(Falha::Recusada)
                << "sync.erro_rede_servidor" << QVariantMap{{"url", kMarca}, {"motivo", "sync.motivo_ligacao_recusada"}};
        }
    }
    // A body that is no JSON object is told as such, with the address.
    for (const char *rota : {"central.ping", "central.catalogo", "central.envio", "central.restauro",
                             "central.nova_serie", "central.serie_info", "central.perfil_loja", "central.zonas_mesas"})
        linha(qPrintable(QStringLiteral("%1, resposta não JSON").arg(rota)), rota, "en", Falha::NaoJson,
              "sync.erro_resposta_invalida", url);
    linha("secções do monitor, redirecionado para outro endereço", "monitor.info", "nl", Falha::Redirecionada,
          "sync.erro_redirecionamento", url);
    linha("decisão de um pedido online, resposta não JSON", "pedidos_mesa.decidir", "pt", Falha::NaoJson,
          "sync.erro_resposta_invalida", url);
    linha("decisão de um pedido online, em inglês", "pedidos_mesa.decidir", "en", Falha::NaoJson,
          "sync.erro_resposta_invalida", url);
    linha("pedidos online pendentes, resposta não JSON", "pedidos_mesa.pendentes", "pt", Falha::NaoJson,
          "sync.erro_resposta_invalida", url);
    linha("decisão no monitor, resposta não JSON", "monitor.decidir", "pt", Falha::NaoJson,
          "monitor.central_resposta_invalida", detalhe);
    linha("secções do monitor, erro HTTP com HTML", "monitor.info", "en", Falha::ErroHtml,
          "monitor.central_resposta_invalida", detalhe);
    linha("envio de imagem, resposta não JSON", "central.envio_imagem", "pt", Falha::NaoJson,
          "sync.erro_resposta_invalida", url);
    // The detail is left empty because its words are not fixed here. This works while it stands at
    // the edge of a piece of the text: in the middle, the piece would no longer be found in one
    // run.
    linha("envio de imagem, erro HTTP", "central.envio_imagem", "nl", Falha::ErroHtml, "sync.erro_rede_imagem",
          {{"url", kMarca}, {"detalhe", QString()}});
    // The inner text is translated at this point, in the language in force now and not in the one
    // of the row, so the two have to be the same. The 0.25 seconds are kInatividadeMs, as a silent
    // peer runs into that limit first.
    linha("envio de imagem, sem resposta", "central.envio_imagem", "pt", Falha::Silencio, "sync.erro_timeout_imagem",
          {{"detalhe", I18n::t("sync.erro_timeout_servidor", {{"url", kMarca}, {"segundos", "0.25"}})}});
    // The 20 bytes received have to agree with the place where textos() cuts the reply.
    linha("série na AT, resposta cortada", "at.registar_serie", "pt", Falha::Cortada, "fis.at_ws_erro_resposta_cortada",
          {{"recebidos", 20}, {"url", kMarca}});
    linha("documento de transporte, resposta cortada", "at.documento_transporte", "en", Falha::Cortada,
          "fis.at_ws_erro_resposta_cortada", {{"recebidos", 20}, {"url", kMarca}});
    linha("séries na AT, sem resposta", "at.consultar_series", "pt", Falha::Silencio, "fis.at_ws_erro_timeout",
          {{"segundos", "0.25"}, {"url", kMarca}});
    linha("documento de transporte, sem resposta", "at.documento_transporte", "nl", Falha::Silencio,
          "fis.at_ws_erro_timeout", {{"segundos", "0.25"}, {"url", kMarca}});
}

// The peer answered wrongly, or too late, or only in part: staff read what
// happened and with whom, in their language; never Qt's bare "Unknown error"
// or "Connection closed", and never "no connection" when the peer answered.
void TstPedidosExternos::textos()
{
    QFETCH(QString, rota);
    QFETCH(QString, idioma);
    QFETCH(int, falha);
    QFETCH(QString, chave);
    QFETCH(QVariantMap, valores);
    // Kept in a variable because the pointer to the row leads into it.
    const QList<Linha> todas = linhas();
    const Linha *l = linhaDaRota(todas, rota);
    QVERIFY(l);
    guardarChave(GotaAGota);
    const Falha f = Falha(falha);
    // An HTML page is the starting reply for every failure; silence and redirection are then laid
    // over it. The ones where the back office is down never get to see it.
    RespostaCentral central = f == Falha::ErroHtml ? RespostaCentral::html("<html>Bad gateway</html>", 502)
                                                   : RespostaCentral::html("<html>Tarvelo</html>");
    central.silencio = f == Falha::Silencio;
    // Another port makes it another origin, which is enough for the road to stop and report the
    // redirection.
    if (f == Falha::Redirecionada)
        central.redirecionar = "http://127.0.0.1:1/api/sync/ementa_monitor.php";
    const QString morta = f == Falha::Recusada ? enderecoSemServidor() : QString();
    if (f == Falha::Recusada)
        QVERIFY(!morta.isEmpty());
    // Moves the back office and the monitor together, in the settings and in the client already
    // built, so that no request of the row goes to the old address.
    const auto apontar = [this](const QString &url) {
        QVERIFY(m_loja->db().configSet("sync_servidor_url", url));
        QVERIFY(m_loja->db().configSet("monitor_central_url", url));
        m_loja->cliente().configurar(url, LojaCentral::kChave, LojaCentral::kLoja);
    };
    if (!morta.isEmpty())
        apontar(morta);
    RespostaAT at{200, envelopeAT("<r><codResultOper>2001</codResultOper></r>"), f == Falha::Silencio};
    // The reply stops after 20 bytes of its body; -1 leaves it whole.
    at.cortarEm = f == Falha::Cortada ? 20 : -1;
    m_loja->central().responder = [central](const PedidoCentral &) { return central; };
    m_at->responder = [at](const PedidoAT &) { return at; };
    if (l->preparar)
        l->preparar(m_c);

    // Set just before the call, and the model texts are built after it, so that the expected words
    // and those of the program come out in the same language.
    I18n::definirIdiomaGlobal(&m_loja->db(), idioma);
    if (valores.contains(QStringLiteral("motivo")))
        valores.insert(QStringLiteral("motivo"), I18n::t(valores.value(QStringLiteral("motivo")).toString()));
    const QString modelo = I18n::t(chave, valores);
    const QString semLigacao = I18n::t(QStringLiteral("monitor.central_sem_ligacao"));
    const QString texto = l->correr(m_c);
    m_c.pedidosMesa.reset();
    // The language, and below it the address, are put back before any check on the text: a failed
    // check leaves the function at once, and the next row would otherwise start in the wrong
    // language or with a dead peer.
    I18n::definirIdiomaGlobal(&m_loja->db(), QStringLiteral("pt"));
    if (!morta.isEmpty())
        apontar(m_loja->central().url());

    for (const QString &parte : modelo.split(kMarca))
        QVERIFY2(texto.contains(parte), qPrintable(texto + QStringLiteral(" ≠ ") + modelo));
    // A row with no server expects the dead address it was given, even though the settings already
    // point back to the fake.
    const QString endereco = rotaChamada(rota)->par == ParExterno::AT
        ? QStringLiteral("https://127.0.0.1:%1").arg(m_at->porta())
        : !morta.isEmpty() ? morta : m_loja->central().url();
    QVERIFY2(texto.contains(endereco), qPrintable(texto));
    // The third is the program's own text for a monitor out of reach, taken in the row's language;
    // a peer that answered, however badly, must not be reported that way.
    for (const QString &cru : {QStringLiteral("Unknown error"), QStringLiteral("Connection closed"), semLigacao})
        QVERIFY2(!texto.contains(cru), qPrintable(texto));
}

// Runs the tests with a core application and no window system. The include after it is needed
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstPedidosExternos)
#include "tst_pedidosexternos.moc"
