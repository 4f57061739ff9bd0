/*
 * Runs a synchronisation with the back office as a chain of callbacks: server state, numbering
 * check, local images, pending records, catalogue download, per-station settings. The run's state
 * travels through the chain in a shared Corrida, and terminarCorrida closes an admitted run
 * whatever its outcome. A station marked as blocked takes a shorter path that only downloads the
 * catalogue. The forms with reference parameters wrap the callback forms through esperarLocal, for
 * callers that need the result as a return value.
 */
#include "sync/WebSyncClient.h"

#include "app/EmFundo.h"
#include "db/DatabaseManager.h"
#include "db/JsonLeitura.h"
#include "i18n/I18n.h"
#include "sync/EsperarLocal.h"
#include "sync/PreparacaoCatalogo.h"
#include "sync/SyncPendentesInfo.h"

#include <QDebug>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

namespace {

const QString kSeparadorAviso = QStringLiteral(" \u2014 \u26A0 ");

// The reply convention: "ok" true, else the reply's "erro" string, else the fallback.
QString erroDaResposta(const QJsonObject &o)
{
    // A missing key gives an undefined value, which is no string, so it takes the fallback just as
    // a number or null does.
    const QJsonValue e = o.value(QStringLiteral("erro"));
    return e.isString() ? e.toString() : I18n::t(QStringLiteral("sync.erro_resposta_inesperada"));
}

} // namespace

// One synchronisation run in flight.
struct WebSyncClient::Corrida {
    std::function<void(bool, const QString &)> fim;
    // Kept from the upload step so that a failure in the later download still logs how many
    // records went up.
    int enviados = 0;
    QString avisoNumeracao;
};

// Admits or refuses a run. A refused call only hears through fim: it writes no log entry and emits
// no sincronizacaoConcluida, so the run already in flight stays the one that reports.
void WebSyncClient::sincronizar(std::function<void(bool ok, const QString &erro)> fim)
{
    // A restore by another client of the same database counts too, and so
    // does a pause (an import or a reset under way).
    const bool restauro = m_restauroEmCurso || m_pausas > 0 || (m_db && m_db->escritaReservada());
    if (restauro || m_sincronizando) {
        // When both conditions hold, the restore text wins; a pause is reported with that same
        // text.
        const QString erro = I18n::t(restauro ? QStringLiteral("sync.erro_restauro_em_curso")
                                                        : QStringLiteral("sync.erro_sincronizacao_em_curso"));
        adiar([fim, erro] { fim(false, erro); });
        return;
    }
    // Set before the first request, so that a second call made while the server is awaited is
    // refused. terminarCorrida clears it, so each path below has to end there or later runs would
    // stay refused.
    m_sincronizando = true;
    // Shared because the callbacks of the chain capture it and outlive this function; it goes when
    // the last of them does.
    auto c = std::make_shared<Corrida>();
    c->fim = std::move(fim);

    if (m_db && m_db->configBool(QStringLiteral("sync_bloqueado"), false)) {
        // Blocked: the catalogue still comes down; nothing goes up.
        const QString motivo = m_db->configStr(QStringLiteral("sync_bloqueado_motivo"), QStringLiteral("backup"));
        // Any stored reason other than "numeracao", the default "backup" included, gets the
        // general text.
        const QString erro = I18n::t(motivo == QLatin1String("numeracao")
                                         ? QStringLiteral("gestao.sync_bloqueado_erro_numeracao")
                                         : QStringLiteral("gestao.sync_bloqueado_erro"));
        consultarServidor([this, c, erro](const EstadoServidor &e) {
            if (!e.ok) {
                // A blocked run reports the block even when the server gave no usable state;
                // e.erro is not passed on. Runs that end without reaching the upload log -1 as
                // their record count, the others log c->enviados.
                terminarCorrida(c, false, erro, -1);
                return;
            }
            // The outcome of the download is ignored on purpose of the block: the run ends as
            // failed with the block's text even when the catalogue came down.
            receberAlteracoes([this, c, erro](bool, const QString &) { terminarCorrida(c, false, erro, -1); });
        });
        return;
    }
    consultarServidor([this, c](const EstadoServidor &e) {
        if (!e.ok) {
            terminarCorrida(c, false, e.erro, -1);
            return;
        }
        correrNormal(c);
    });
}

// The nesting is the order of the steps: each one starts in the callback of the one before. Local
// records go up before the catalogue comes down, and a failed upload ends the run without a
// download.
void WebSyncClient::correrNormal(std::shared_ptr<Corrida> c)
{
    verificarNumeracao([this, c](bool mismatch, const QString &aviso) {
        // A check that could not be made gives a warning and no mismatch: the run goes on and the
        // warning is added to its final message.
        c->avisoNumeracao = aviso;
        if (mismatch && m_db) {
            const SyncPendentesInfo p = m_db->syncContarPendentes();
            // A mismatch blocks only when documents or consultations wait for upload. With 2
            // documents and 0 consultations the sum is 2 and the run stops; with 0 and 0 it goes
            // on.
            if (p.docs + p.consultas > 0) {
                // Another installation numbers in this station's series.
                if (!m_db->configSet(QStringLiteral("sync_bloqueado"), QStringLiteral("1"))
                    || !m_db->configSet(QStringLiteral("sync_bloqueado_motivo"), QStringLiteral("numeracao")))
                    qWarning().noquote() << "Sync: bloqueio não gravado —" << m_db->ultimoErro();
                // The run stops even when the two settings could not be stored. The stored flag is
                // what sends the next runs down the blocked path of sincronizar.
                terminarCorrida(c, false, I18n::t(QStringLiteral("gestao.sync_bloqueado_erro_numeracao")), -1);
                return;
            }
        }
        // The images' error text is dropped: a failed image does not stop the records that follow.
        enviarImagensLocaisPendentes([this, c](const QString &) {
            enviarPendentes([this, c](const ResultadoEnvio &r) {
                // Copied before r.ok is tested, so a failed upload is logged with the count that
                // its result carries.
                c->enviados = r.enviados;
                if (!r.ok) {
                    terminarCorrida(c, false, r.erro, c->enviados);
                    return;
                }
                receberAlteracoes([this, c](bool ok, const QString &erro) {
                    if (!ok) {
                        terminarCorrida(c, false, erro, c->enviados);
                        return;
                    }
                    // This step reports no result, so it cannot turn a run into a failure; the
                    // message is put together once it has ended.
                    sincronizarConfigPostos([this, c] {
                        QString msg = I18n::t(QStringLiteral("gestao.sync_enviado_ok"), {{QStringLiteral("n"), c->enviados}});
                        // The two warnings are independent. With both present the message reads:
                        // sent text, separator, numbering warning, separator, summary of the
                        // upload failures.
                        if (!c->avisoNumeracao.isEmpty())
                            msg += kSeparadorAviso + c->avisoNumeracao;
                        if (!m_resumoFalhasEnvio.isEmpty())
                            msg += kSeparadorAviso + m_resumoFalhasEnvio;
                        // On success the text argument carries this summary rather than an error,
                        // so receivers must look at ok before calling it one.
                        terminarCorrida(c, true, msg, c->enviados);
                    });
                });
            });
        });
    });
}

// Closes a run: log entry, flag, signal, then the caller's callback.
void WebSyncClient::terminarCorrida(std::shared_ptr<Corrida> c, bool ok, const QString &mensagem, int registos)
{
    if (m_db)
        m_db->syncLogGravar(QStringLiteral("sincronizar"), ok, mensagem, registos);
    // Cleared before the signal and the callback, so that either of them may start another run
    // without being refused.
    m_sincronizando = false;
    emit sincronizacaoConcluida(ok, mensagem);
    c->fim(ok, mensagem);
}

bool WebSyncClient::sincronizarAgora(QString &erro)
{
    struct Fim {
        bool ok = false;
        QString erro;
    };
    const Fim f = esperarLocal<Fim>(this, [this](std::function<void(const Fim &)> fim) {
        sincronizar([fim](bool ok, const QString &e) { fim({ok, e}); });
    });
    // Copied only on failure, since on success f.erro holds the summary of the run; the caller's
    // erro then stays as it was.
    if (!f.ok)
        erro = f.erro;
    return f.ok;
}

QVariantMap WebSyncClient::sincronizarAgoraQml()
{
    QString erro;
    const bool ok = sincronizarAgora(erro);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}

// ---- numbering check ----

void WebSyncClient::verificarNumeracao(std::function<void(bool mismatch, const QString &aviso)> fim)
{
    if (!m_db) {
        // Without a database there is nothing to compare, which counts as no mismatch and no
        // warning.
        adiar([fim] { fim(false, QString()); });
        return;
    }
    const int posto = m_db->postoAtual();
    // Asks for the numbers the server holds for this station and compares them with the local ones
    // in the callback. Only a server that is ahead counts as a mismatch.
    pedirJson(QStringLiteral("GET"), QStringLiteral("/api/sync/verificar_numeracao.php?posto=%1").arg(posto),
              QByteArray(), m_limites.pedidoMs, QStringLiteral("sync.erro_resposta_inesperada"),
              [this, posto, fim](const ResultadoWeb &r) {
                  if (!r.ok) {
                      fim(false, I18n::t(QStringLiteral("gestao.sync_verificacao_numeracao_falhou")));
                      return;
                  }
                  const QVariantMap local = m_db->numeracaoLocalInfo(posto);
                  // Numbers of different series say nothing about each other, so the comparison is
                  // skipped and reported as no mismatch.
                  if (r.resposta.value(QStringLiteral("doc_serie")).toString()
                      != local.value(QStringLiteral("doc_serie")).toString()) {
                      fim(false, QString());
                      return;
                  }
                  bool mismatch = false;
                  for (const QString &tipo : {QStringLiteral("docs"), QStringLiteral("consultas")}) {
                      const QJsonObject central = r.resposta.value(tipo).toObject();
                      const QVariantMap locais = local.value(tipo).toMap();
                      for (auto it = central.begin(); it != central.end(); ++it) {
                          const int n = jsonValorInteiro(it.value());
                          // Example: 120 on the server against 118 here is a mismatch, 120 against
                          // 121 is not. A key unknown here reads as 0, so a server value of 1 or
                          // more is enough. One such key in either group decides the result.
                          if (locais.value(it.key()).toLongLong() < n)
                              mismatch = true;
                      }
                  }
                  fim(mismatch, QString());
              });
}

// Waiting form of the check. The two results travel as one pair because esperarLocal hands back a
// single value.
void WebSyncClient::verificarNumeracao(bool &mismatch, QString &aviso)
{
    using Par = QPair<bool, QString>;
    const Par p = esperarLocal<Par>(this, [this](std::function<void(const Par &)> fim) {
        verificarNumeracao([fim](bool m, const QString &a) { fim({m, a}); });
    });
    mismatch = p.first;
    aviso = p.second;
}

// ---- catalogue download ----

void WebSyncClient::receberAlteracoes(std::function<void(bool ok, const QString &erro)> fim)
{
    // A non-empty text is the reason for not downloading now, and is handed on as the error.
    const QString recusada = recusa(true);
    if (!recusada.isEmpty()) {
        adiar([fim, recusada] { fim(false, recusada); });
        return;
    }
    QString caminho = QStringLiteral("/api/sync/pull.php?loja_id=%1").arg(m_config.lojaId);
    // The value is percent-encoded because it goes into the query string, where a raw "&" would
    // end it and start another parameter.
    if (m_db->autovendaAtiva())
        caminho += QStringLiteral("&autovenda_matricula=")
            + QString::fromLatin1(QUrl::toPercentEncoding(m_db->autovendaMatricula()));
    pedir(QStringLiteral("GET"), caminho, QByteArray(), m_limites.pedidoMs, [this, caminho, fim](const RespostaWeb &w) {
        if (!w.ok) {
            fim(false, w.erro);
            return;
        }
        // The parse takes nothing but the reply body, no member of this object, so it can run in
        // the background; the second lambda continues with the parsed document.
        EmFundo::lancar<QJsonDocument>(
            this, [corpo = w.corpo] { return QJsonDocument::fromJson(corpo); },
            [this, caminho, fim](const QJsonDocument &d) {
                const QJsonObject o = d.object();
                // A body that is no JSON object gives an empty o, so "ok" is missing and reads as
                // false. isObject then tells the cases apart: an object gives its own error text,
                // anything else is an invalid reply for this path.
                if (!o.value(QStringLiteral("ok")).toBool(false)) {
                    fim(false, d.isObject() ? erroDaResposta(o) : respostaInvalida(caminho));
                    return;
                }
                // Compared outside the transaction; only the differing rows written.
                PreparacaoCatalogo::iniciar(m_db, o, this, [this, fim, o](const PlanoCatalogo &plano) {
                    // A large apply is written off the GUI thread; the run goes on once it has ended.
                    m_db->syncAplicarCatalogoEmFundo(o, plano, this,
                                                     [fim](bool ok, const QString &erro) { fim(ok, erro); });
                });
            });
    });
}

bool WebSyncClient::receberAlteracoes(QString &erro)
{
    using Par = QPair<bool, QString>;
    const Par p = esperarLocal<Par>(this, [this](std::function<void(const Par &)> fim) {
        receberAlteracoes([fim](bool ok, const QString &e) { fim({ok, e}); });
    });
    // The caller's erro is written only on failure; depoisDeAcao passes in an empty one and relies
    // on the return value.
    if (!p.first)
        erro = p.second;
    return p.first;
}

// ---- shop profile ----

bool WebSyncClient::enviarPerfilLoja(const QVariantMap &campos, bool &aplicado, QString &erro)
{
    // Cleared first, so that each early return leaves it false. A true return with aplicado false
    // means that there was nothing to send, or that the reply did not say the data was applied.
    aplicado = false;
    if (!configurado()) {
        erro = I18n::t(QStringLiteral("sync.erro_nao_configurado"));
        return false;
    }
    // Also a filter: keys of campos outside this list are not sent.
    static const QStringList chaves = {QStringLiteral("nome_fiscal"), QStringLiteral("slogan"),
                                       QStringLiteral("nif"),         QStringLiteral("telefone"),
                                       QStringLiteral("email"),       QStringLiteral("site"),
                                       QStringLiteral("morada"),      QStringLiteral("localidade"),
                                       QStringLiteral("cp"),          QStringLiteral("pais")};
    QJsonObject corpo;
    for (const QString &k : chaves) {
        // Blank values are left out, so the request never carries an empty field: a slogan of two
        // spaces is treated like a missing one.
        const QString v = campos.value(k).toString().trimmed();
        if (!v.isEmpty())
            corpo.insert(k, v);
    }
    // Nothing to send counts as success, and no request is made.
    if (corpo.isEmpty())
        return true;
    bool ok = false;
    const QByteArray resposta = httpPost(QStringLiteral("/api/sync/enviar_perfil_loja.php"),
                                         QJsonDocument(corpo).toJson(QJsonDocument::Compact), ok, erro,
                                         m_limites.pedidoMs);
    if (!ok)
        return false;
    // The request got through; the reply can still refuse, and its error text then reaches the
    // caller.
    const ResultadoWeb r = lerConvencao(resposta, QStringLiteral("/api/sync/enviar_perfil_loja.php"));
    if (r.ok) {
        aplicado = r.resposta.value(QStringLiteral("aplicado")).toBool(false);
        return true;
    }
    erro = r.erro;
    return false;
}

QVariantMap WebSyncClient::enviarPerfilLojaQml(const QVariantMap &campos)
{
    bool aplicado = false;
    QString erro;
    const bool ok = enviarPerfilLoja(campos, aplicado, erro);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("aplicado"), aplicado}, {QStringLiteral("erro"), erro}};
}

// ---- per-station settings ----

void WebSyncClient::sincronizarConfigPostos(std::function<void()> fim)
{
    // Where the settings are not synchronised from here, fim is still handed on, so that the run
    // waiting for it can end.
    if (!m_db || m_db->modoTerminalQml() || !configSyncCompleta(m_config)) {
        adiar(std::move(fim));
        return;
    }
    const QJsonObject pendentes = m_db->postoConfigPendentes();
    QStringList chaves = pendentes.keys();
    // Text order, not numeric: "10" comes before "2".
    std::sort(chaves.begin(), chaves.end());
    QList<QPair<int, QJsonObject>> lista;
    for (const QString &k : chaves) {
        bool ok = false;
        const int posto = k.toInt(&ok);
        // A key that is no number is sent as station 0.
        lista.append({ok ? posto : 0, pendentes.value(k).toObject()});
    }
    enviarConfigPosto(lista, std::move(fim));
}

// Works through the list by calling itself from the reply callback, one station a request. With
// two pending stations the requests are POST, POST, and then the GET made for the empty list.
void WebSyncClient::enviarConfigPosto(QList<QPair<int, QJsonObject>> pendentes, std::function<void()> fim)
{
    if (pendentes.isEmpty()) {
        // Asked for only after the last upload was accepted, so the central values are read after
        // the local changes went up.
        pedirJson(QStringLiteral("GET"), QStringLiteral("/api/sync/posto_config.php?todos=1"), QByteArray(),
                  m_limites.pedidoMs, QStringLiteral("sync.erro_resposta_inesperada"),
                  [this, fim](const ResultadoWeb &r) {
                      // A failed download is not reported: nothing is applied, and fim runs all
                      // the same.
                      if (r.ok)
                          m_db->postoConfigAplicarCentral(r.resposta.value(QStringLiteral("postos")).toObject());
                      fim();
                  });
        return;
    }
    const QPair<int, QJsonObject> atual = pendentes.takeFirst();
    const QJsonObject corpo{{QStringLiteral("posto"), atual.first}, {QStringLiteral("valores"), atual.second}};
    pedirJson(QStringLiteral("POST"), QStringLiteral("/api/sync/posto_config.php"),
              QJsonDocument(corpo).toJson(QJsonDocument::Compact), m_limites.pedidoMs,
              QStringLiteral("sync.erro_resposta_inesperada"), [this, atual, pendentes, fim](const ResultadoWeb &r) {
                  if (!r.ok) {
                      fim(); // stops here: later stations and the download wait for the next run
                      return;
                  }
                  // Cleared only once the server accepted the values; after a failure they stay
                  // pending.
                  m_db->postoConfigLimparPendentes(atual.first, atual.second);
                  enviarConfigPosto(pendentes, fim);
              });
}

void WebSyncClient::sincronizarConfigPostos()
{
    (void)esperarLocal<bool>(this, [this](std::function<void(const bool &)> fim) {
        // esperarLocal needs a value to hand back, so the end without a result becomes a true that
        // nobody reads.
        sincronizarConfigPostos([fim] { fim(true); });
    });
}
