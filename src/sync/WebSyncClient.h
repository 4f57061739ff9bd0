#pragma once

#include "sync/ConfigSync.h"
#include "sync/FonteNovaSerie.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class DatabaseManager;
class DescargaImagens;
class QIODevice;
class QTimer;
struct PedidoExterno;
struct RegrasLeitura;

// A network card as the device header sees it.
struct InterfaceRede {
    InterfaceRede() = default;
    // By field, in order; a field added later keeps its default.
    InterfaceRede(const QString &hardware, bool ativa, bool loopback)
        : hardware(hardware), ativa(ativa), loopback(loopback)
    {
    }

    QString hardware;      // hardware address as the system reports it
    bool ativa = false;    // up
    bool loopback = false;
};

// "X-Device-Mac" of a list of cards: the hardware addresses of the cards that
// are up and not loopback, trimmed and upper-case, without "00:00:00:00:00:00",
// repeats and any holding a control character, in order, joined by ",";
// empty when none is left.
QString macsDeInterfaces(const QList<InterfaceRede> &interfaces);

// One request to the back office as it ended.
struct RespostaWeb {
    bool ok = false;       // completed without a network or HTTP error (any status below 400)
    QByteArray corpo;      // the body, also of an HTTP error; empty after a time-out, a cut or too large a body
    QString erro;          // when !ok: the server's "erro", else the network text, the time-out
                           // text (URL without user info, the time waited), the cut-reply or
                           // too-large text, or the refused-address or refused-header text
    bool expirou = false;  // nothing arrived within the time limit, or the reply passed its
                           // ceiling, and the request was aborted
    bool excedeu = false;  // the body passed its bound and the request was aborted
};

// A JSON operation's outcome under the reply convention: the call failed
// (its text), or the body's top-level object (empty when the body is not one)
// with "ok" false (the reply's "erro" when it is a string, else the
// operation's fallback text), or "ok" true.
struct ResultadoWeb {
    bool ok = false;
    QString erro;
    QJsonObject resposta;
};

// What "/api/sync/ping.php" said: counts missing or not numbers read -1.
struct EstadoServidor {
    bool ok = false;
    QString erro;
    QString loja;
    int docs = -1;
    int zonas = -1;
    int mesas = -1;
};

// The outcome of an upload of pending rows.
struct ResultadoEnvio {
    bool ok = false;
    QString erro;
    int enviados = 0;      // rows offered in the batch (not the rows acknowledged)
};

// The outcome of one picture upload or of the upload-or-keep choice.
struct ResultadoImagem {
    bool ok = false;
    QString nome;          // the back office's name, or the local "local_..." name
    bool enviado = false;  // the back office took it (enviarImagemOuGuardarLocal)
    QString erro;          // failure, or the notice of a picture kept locally
};

// Time limits of the client's requests, in ms, each counted from the last
// byte that moved (from the request's start until the first); their
// ceilings, from the request's start, which end even a reply that keeps a
// trickle going; and the bounds of their replies, in bytes.
struct LimitesWeb {
    int pedidoMs = 15000;      // every JSON call, every picture fetched, the open-tables report
    int envioImagemMs = 30000; // one picture upload
    int restauroMs = 120000;   // the history restore
    qint64 respostaMaxBytes = 64LL * 1024 * 1024; // a JSON reply (the whole catalogue fits many times)
    qint64 imagemMaxBytes = 16LL * 1024 * 1024;   // one picture fetched
    // The history restore's file; below 0: derived from the free disk when
    // it starts (limiteFicheiroRestauro).
    qint64 restauroMaxBytes = -1;
    int pedidoTetoMs = 300000;    // every JSON call and picture, fetched or uploaded
    int restauroTetoMs = 3600000; // the history restore
    int mesasAbertasTetoMs = 60000; // the open-tables report (sent every 10 s)
    qint64 mesasAbertasMaxBytes = 1024 * 1024; // its reply: "ok" or "erro"
};

// The most the history restore's file may take: half of what its folder has
// free beyond a reserve, since applying it writes about as much again into
// the shop database and its journal; when the database lies on another disk,
// what either disk has free beyond the reserve, the database's half.
qint64 limiteFicheiroRestauro(qint64 livreTemporario, qint64 livreBaseDados, bool mesmoDisco);

// The name of the history restore's download (a QTemporaryFile template):
// beside the shop database, under a name the start-up's clean-up of a restore
// killed half-way removes (db_limparRestosReposicao).
QString modeloDescargaRestauro(const QString &caminhoBd);

// The outcome of a history restore; the totals are the reply's documents and
// consultations, set even when applying them failed.
struct ResultadoRestauro {
    bool ok = false;
    QString erro;
    int totalDocs = 0;
    int totalConsultas = 0;
};

// The serving station's client of the central back office.
//
// Threads: everything is called on the GUI thread. Requests are asynchronous;
// the operations that take a callback return at once and call it later,
// exactly once, from the event loop (never before they return), unless the
// client is destroyed first. JSON bodies are written and read on a worker
// thread that never touches the database; database steps run on the GUI
// thread, one short step (one table) per event-loop turn. The forms that
// return a bool are the blocking wrappers of the same operations: they wait
// in a local event loop, for modal callers (the first-run wizard) and tests.
//
// Addresses: https with the platform's certificate checks, plain http only to
// a loopback host, redirects only to the same origin; any other address is
// refused before connecting ("sync.erro_endereco_inseguro"). The key travels
// only in the Authorization header and is never logged nor put in a text.
// Every request goes by the road of http/PedidoExterno.h, as one of its
// kinds (a path the road does not know is refused).
//
// Every back-office operation first applies configurado() and refuses with
// "sync.erro_nao_configurado"; those that need the database refuse with
// "sync.erro_sem_bd_local" without one.
class WebSyncClient : public QObject, public FonteNovaSerie {
    Q_OBJECT
public:
    // db may be null (then the operations that need it refuse); not owned.
    explicit WebSyncClient(DatabaseManager *db, QObject *parent = nullptr);
    ~WebSyncClient() override;

    // ---- configuration ----
    // Stores the address (trimmed, no trailing "/"), the key (trimmed) and the
    // shop id; validates nothing.
    void configurar(const QString &servidorUrl, const QString &apiKey, int lojaId);
    Q_INVOKABLE void configurarQml(const QString &servidorUrl, const QString &apiKey, int lojaId);
    // From "sync_servidor_url", "sync_api_key" and "sync_loja_id" (not a whole
    // decimal int: 0); nothing without a database.
    Q_INVOKABLE void carregarConfigDaBd();
    // Not a terminal, and address, key and a shop id above 0 (configSyncCompleta).
    Q_INVOKABLE bool configurado() const;
    QString servidorUrl() const { return m_config.servidorUrl; }
    int lojaId() const { return m_config.lojaId; }

    // Shorter limits for tests; the defaults are the product's.
    void definirLimites(const LimitesWeb &limites) { m_limites = limites; }
    const LimitesWeb &limites() const { return m_limites; }

    // The device header of the current cards.
    QString macsDispositivo() const;
    // Where the cards come from (tests give a fixed list); empty: the system's.
    void definirFonteInterfaces(std::function<QList<InterfaceRede>()> fonte);

    // ---- the call ----
    // One request to servidorUrl + caminho (caminho begins with "/" and may carry
    // a query; a name inside it is the caller's to percent-encode), with the
    // key as bearer token, "Content-Type: application/json" (on a GET too) and
    // the device header. A POST when metodo is "POST", else a GET. The reply
    // is read within maxBytes (0: respostaMaxBytes) and pedidoTetoMs. A key
    // holding a control character is refused before connecting
    // ("sync.erro_valor_controlo").
    void pedir(const QString &metodo, const QString &caminho, const QByteArray &corpo, int limiteMs,
               std::function<void(const RespostaWeb &)> fim, qint64 maxBytes = 0);
    // The same to any URL with any key (empty: no Authorization header).
    void pedirUrl(const QString &metodo, const QUrl &url, const QString &chave, const QByteArray &corpo,
                  int limiteMs, std::function<void(const RespostaWeb &)> fim, qint64 maxBytes = 0);
    // pedir, then the reply convention on a worker; fallbackChave is the
    // translation key of the operation's fallback text.
    void pedirJson(const QString &metodo, const QString &caminho, const QByteArray &corpo, int limiteMs,
                   const QString &fallbackChave, std::function<void(const ResultadoWeb &)> fim);
    // Blocking forms; they return the body.
    QByteArray httpPost(const QString &caminho, const QByteArray &corpo, bool &ok, QString &erro,
                        int limiteMs = 15000);
    QByteArray httpGet(const QString &caminho, bool &ok, QString &erro, int limiteMs = 15000);
    QByteArray executarHttp(const QString &metodo, const QUrl &url, const QString &chave, const QByteArray &corpo,
                            bool &ok, QString &erro, int limiteMs);

    // ---- server state (ping) ----
    // One GET of "/api/sync/ping.php"; needs no database and writes nothing.
    void consultarServidor(std::function<void(const EstadoServidor &)> fim);
    bool ping(QString &erro);
    // vazia: false on entry and on failure; true when the back office holds no
    // document of the shop. nomeLoja set only on success.
    bool lojaVaziaNoServidor(bool &vazia, QString &nomeLoja, QString &erro);
    Q_INVOKABLE QVariantMap lojaVaziaNoServidorQml();
    // vazio: false on entry and on failure; true when it holds no zone and no table.
    bool zonasMesasNoServidor(bool &vazio, QString &erro);

    // ---- upload of pending rows ----
    // Collects the package (500 rows per table, a table per event-loop turn),
    // posts it to "/api/sync/push.php" (pedidoMs), and acknowledges what the reply
    // applied, a table per turn, each in its own transaction. ok: nothing to
    // send (no request), or the batch was taken with no document rejected.
    // A reply with rejected documents sets "sync_bloqueado" = "1" with reason
    // "numeracao" and acknowledges nothing. resumoFalhasEnvio() then holds the
    // rows the back office could not apply (empty when none).
    void enviarPendentes(std::function<void(const ResultadoEnvio &)> fim);
    bool enviarPendentes(QString &erro, int *enviados = nullptr);
    QString resumoFalhasEnvio() const { return m_resumoFalhasEnvio; }

    // ---- pictures (images folder: pastaDados() + "/images") ----
    // Fetches, one after the other from "/images/<name>", every picture the
    // catalogue names that is missing or damaged; "local_" names are counted
    // as pending; a name that is not plain is a failure, never requested.
    // Refused (ok false, ultimaDescargaImagens() kept) when not configured,
    // without a database, or while "sync_bloqueado" is set; otherwise ok, with
    // the failed names in erro.
    void descarregarImagens(std::function<void(bool ok, const QString &erro, int total)> fim);
    bool descarregarImagens(QString &erro, int *total = nullptr);
    Q_INVOKABLE QVariantMap descarregarImagensQml();
    // Counters of the last download that got past its refusals.
    QVariantMap ultimaDescargaImagens() const { return m_ultimaDescargaImagens; }
    // One multipart upload (part "imagem") to "/api/sync/upload_imagem.php"
    // (envioImagemMs); ok only when the back office kept it under a plain name, which
    // is also copied into the images folder.
    void enviarImagem(const QString &caminho, std::function<void(const ResultadoImagem &)> fim);
    bool enviarImagem(const QString &caminho, QString &nomeServidor, QString &erro);
    // Copies the file into the images folder as "local_" + 32 hex digits + "."
    // + its suffix ("jpg" when it has none).
    static bool guardarImagemLocal(const QString &caminho, QString &nomeLocal, QString &erro);
    // Upload, or the local copy when the upload fails (ok, enviado false, the
    // upload's error as notice); ok false only when both fail.
    void enviarImagemOuGuardarLocal(const QString &caminho, std::function<void(const ResultadoImagem &)> fim);
    bool enviarImagemOuGuardarLocal(const QString &caminho, QString &nome, bool &enviado, QString &aviso);
    bool enviarImagemArtigo(const QString &caminho, QString &nome, bool &enviado, QString &aviso);
    bool enviarImagemFamilia(const QString &caminho, QString &nome, bool &enviado, QString &aviso);
    // Uploads the pictures still under "local_" names and points their rows
    // at the back office's names (sync_pendente untouched). Always ok; erro
    // lists the names that stay local. A missing file is passed over.
    void enviarImagensLocaisPendentes(std::function<void(const QString &erro)> fim);
    bool enviarImagensLocaisPendentes(QString &erro);

    // ---- the synchronisation run ----
    // Ping, numbering check, local pictures, upload, catalogue download, then
    // the station settings; one sync log row and one sincronizacaoConcluida
    // per run. While "sync_bloqueado" is set only ping and download happen.
    // Refused at once (fim false, no log, no signal) while a history restore,
    // a pause or another run is in progress. fim is called from the event loop.
    void sincronizar(std::function<void(bool ok, const QString &erro)> fim);
    bool sincronizarAgora(QString &erro);
    Q_INVOKABLE QVariantMap sincronizarAgoraQml();
    bool sincronizacaoEmCurso() const { return m_sincronizando; }
    bool restauroEmCurso() const { return m_restauroEmCurso; }
    // While a pause is held no run starts and no open-tables report goes out
    // (see PausaCorridas): the local data or the binding are being replaced.
    void pausarCorridas() { ++m_pausas; }
    void retomarCorridas()
    {
        if (m_pausas > 0)
            --m_pausas;
    }
    bool corridasPausadas() const { return m_pausas > 0; }
    // mismatch: the back office holds numbers of this station's series above
    // the local ones; aviso: the check was not possible.
    void verificarNumeracao(std::function<void(bool mismatch, const QString &aviso)> fim);
    void verificarNumeracao(bool &mismatch, QString &aviso);

    // ---- catalogue download ----
    // GET "/api/sync/pull.php" (with the van's plate when van sales are on),
    // the reply read on a worker, applied by DatabaseManager::syncAplicarCatalogo.
    void receberAlteracoes(std::function<void(bool ok, const QString &erro)> fim);
    bool receberAlteracoes(QString &erro);

    // ---- history restore ----
    // GET "/api/sync/restaurar.php", the reply streamed to an owner-only
    // file beside the database (modeloDescargaRestauro; removed afterwards,
    // or at the next start when the program died meanwhile), indexed on a worker and applied by
    // DatabaseManager::syncAplicarRestauro one element at a time. Refused
    // while a run or another restore is in progress, and while documents,
    // consultations or cash rows await upload (the restore moves their
    // cursors). From the start until fim the database refuses other writers
    // and the serving station refuses terminals' requests but "ping".
    // esvaziarPrimeiro: the local data are wiped in the restore's own
    // transaction (nothing is wiped when the download or the apply fails);
    // rows awaiting upload do not refuse it then, the caller has copied them.
    void restaurarHistorico(std::function<void(const ResultadoRestauro &)> fim, bool esvaziarPrimeiro = false);
    bool restaurarHistorico(QString &erro, int *totalDocs = nullptr, int *totalConsultas = nullptr,
                            bool esvaziarPrimeiro = false);
    Q_INVOKABLE QVariantMap restaurarHistoricoQml();

    // ---- shop profile and per-station settings ----
    bool enviarPerfilLoja(const QVariantMap &campos, bool &aplicado, QString &erro);
    Q_INVOKABLE QVariantMap enviarPerfilLojaQml(const QVariantMap &campos);
    // Pending station settings up (stopping at the first refusal, then no
    // download), then every station's settings down. Reports nothing.
    void sincronizarConfigPostos(std::function<void()> fim);
    void sincronizarConfigPostos();

    // ---- zones and tables on the back office (blocking, pedidoMs each) ----
    // One action on "/api/sync/zonas_mesas.php": corpo as compact JSON; on
    // "ok" true idNovo (when given) takes the reply's "id" (0 when absent);
    // otherwise erro is the reply's "erro" or "sync.erro_resposta_inesperada".
    bool acaoZonasMesas(const QJsonObject &corpo, QString &erro, int *idNovo);
    bool zonaCriar(const QString &nome, int ordem, int &idNovo, QString &erro, bool cobraSdr = false,
                   bool takeaway = false);
    // cobraSdr / takeaway: below 0 not sent, else sent as "above 0".
    bool zonaEditar(int id, const QString &nome, int ordem, bool ativo, QString &erro, int cobraSdr, int takeaway);
    bool zonaApagar(int id, QString &erro);
    // zonaId above 0 is sent as "zona_id"; otherwise the table has no zone.
    bool mesaCriar(const QString &nome, int lugares, int zonaId, int ordem, bool multiConta, int &idNovo,
                   QString &erro);
    bool mesaEditar(int id, const QString &nome, int lugares, int zonaId, int ordem, bool ativo, bool multiConta,
                    QString &erro);
    bool mesaApagar(int id, QString &erro);
    // Sends the local layout to a back office that holds no zone and no table
    // (ping's counts), zones with their flags, tables under their zone's new
    // id; an inactive zone or table is then edited to inactive. Always true:
    // the first failure is in erro, the counters say what was created. Does
    // not download the catalogue.
    bool enviarZonasMesasSeVazio(int &zonasEnviadas, int &mesasEnviadas, QString &erro);
    // The invokable forms run the catalogue download after a successful
    // action; "ok" reports the action, "erro" the action's text, else the
    // download's.
    Q_INVOKABLE QVariantMap zonaCriarQml(const QString &nome, int ordem, bool cobraSdr = false, bool takeaway = false);
    Q_INVOKABLE QVariantMap zonaEditarQml(int id, const QString &nome, int ordem, bool ativo, bool cobraSdr,
                                          bool takeaway);
    Q_INVOKABLE QVariantMap zonaApagarQml(int id);
    Q_INVOKABLE QVariantMap mesaCriarQml(const QString &nome, int lugares, int zonaId, int ordem, bool multiConta);
    Q_INVOKABLE QVariantMap mesaEditarQml(int id, const QString &nome, int lugares, int zonaId, int ordem, bool ativo,
                                          bool multiConta);
    Q_INVOKABLE QVariantMap mesaApagarQml(int id);
    // "ok" always true, "zonasEnviadas", "mesasEnviadas", "erro".
    Q_INVOKABLE QVariantMap enviarZonasMesasSeVazioQml();

    // ---- series revisions on the back office (blocking, pedidoMs each) ----
    // Asks "/api/sync/nova_serie.php" for revisao (below 0: the back office
    // chooses; an empty body) and stores the granted one in "serie_revisao",
    // lifting a "numeracao" block. A reply without a whole, non-negative
    // "serie_revisao" changes nothing. serieRevisao: 0 unless granted.
    bool iniciarNovaSerie(QString &erro, int &serieRevisao, int revisao);
    bool consultarSerieInfo(int &serieRevisao, QList<int> &revisoesUsadas, QString &erro);
    // Letters (one or two, A to Z) or empty; a terminal, or a station without
    // the back office, starts it locally.
    Q_INVOKABLE QVariantMap iniciarNovaSerieQml(const QString &letra) override;
    Q_INVOKABLE QVariantMap iniciarNovaSerieQml() { return iniciarNovaSerieQml(QString()); }
    // The smallest revision at or above the higher current one (local and the
    // back office's) that neither side has used.
    Q_INVOKABLE QVariantMap novaSeriePropostaQml() override;

    // ---- open-tables report ----
    // Every 10 s (and when called): posts the open accounts to
    // "/api/sync/mesas_abertas.php" when they changed since the last accepted
    // report, or that one is a minute old; one report in flight at a time.
    // The accounts are read and the body made off the GUI thread.
    // Silent: a failure only makes the next tick send again.
public slots:
    void verificarMesasAbertas();
public:
    bool envioMesasEmCurso() const { return m_envioMesasEmCurso; }

signals:
    // Emitted by the synchronisation run, once per run.
    void sincronizacaoConcluida(bool ok, QString mensagem);

private:
    // The refusal text of an operation (empty when it may go on).
    QString recusa(bool precisaBd) const;
    // The back office at caminho answered with a body its caller cannot use
    // (no JSON object, or without the fields it needs): told as such, with
    // the address.
    QString respostaInvalida(const QString &caminho) const;
    // The reply convention on a body: "ok" true, else the reply's "erro"
    // string, else fallbackChave's text; a body that is no JSON object is
    // respostaInvalida(caminho).
    ResultadoWeb lerConvencao(const QByteArray &corpo, const QString &caminho,
                              const QString &fallbackChave = QStringLiteral("sync.erro_resposta_inesperada")) const;
    void adiar(std::function<void()> passo);
    // GET caminho with the body written into destino as it arrives, at most
    // maxBytes. RespostaWeb::corpo holds the body only of an HTTP error.
    void pedirParaFicheiro(const QString &caminho, QIODevice *destino, int limiteMs, qint64 maxBytes,
                           std::function<void(const RespostaWeb &)> fim);
    // pedido sent by the road (http/PedidoExterno.h) and its reply read by
    // regras, into a RespostaWeb.
    void acompanhar(PedidoExterno pedido, const RegrasLeitura &regras, std::function<void(const RespostaWeb &)> fim);
    // The refusal of a request before it leaves (an address or a key the
    // client must not use); empty when it may go.
    QString recusaPedido(const QUrl &url, const QString &chave) const;
    struct Envio;
    void recolherPasso(std::shared_ptr<Envio> envio, int indice);
    void publicar(std::shared_ptr<Envio> envio);
    void confirmarPasso(std::shared_ptr<Envio> envio, int indice);
    void descarregarPasso(std::shared_ptr<DescargaImagens> descarga,
                          std::function<void(bool, const QString &, int)> fim);
    struct Pendentes;
    void pendentesPasso(std::shared_ptr<Pendentes> p);
    struct Corrida;
    void correrNormal(std::shared_ptr<Corrida> c);
    void terminarCorrida(std::shared_ptr<Corrida> c, bool ok, const QString &mensagem, int registos);
    void enviarConfigPosto(QList<QPair<int, QJsonObject>> pendentes, std::function<void()> fim);
    // The open-tables report's body posted; its answer kept as the last report.
    void enviarMesasAbertas(const QUrl &url, const QByteArray &corpo, const QString &assinatura, qint64 agora);
    // The invokable forms' tail: the catalogue download after a successful action.
    QVariantMap depoisDeAcao(bool ok, const QString &erro, const QVariantMap &extra = {});

    PedidoExterno pedidoPara(const QString &metodo, const QUrl &url, const QString &chave, bool json = true) const;

    DatabaseManager *m_db = nullptr;
    QTimer *m_timerMesasAbertas = nullptr;
    QString m_assinaturaMesasEnviada;
    qint64 m_mesasEnviadasEm = 0;
    bool m_envioMesasEmCurso = false;
    ConfigSync m_config;
    LimitesWeb m_limites;
    std::function<QList<InterfaceRede>()> m_fonteInterfaces;
    QString m_resumoFalhasEnvio;
    QVariantMap m_ultimaDescargaImagens;
    bool m_sincronizando = false;
    bool m_restauroEmCurso = false;
    int m_pausas = 0;
};
