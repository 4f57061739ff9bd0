/*
 * Uploads pending rows as a chain of event-loop steps: tables are collected one per turn into a
 * package, a worker turns it into text, the POST reply is read on a worker, and the acknowledged
 * rows are then confirmed locally, one table per turn. One shared Envio passes through the lambdas
 * and holds the callback, the package and the result. Failures fill in resultado.erro and call
 * fim; ok becomes true when there was nothing to send or once the confirmation steps are done. The
 * blocking overload waits on this same chain.
 */
#include "sync/WebSyncClient.h"

#include "app/EmFundo.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sync/DbSync.h"
#include "sync/EsperarLocal.h"
#include "sync/RespostaEnvio.h"

#include <QDebug>

// One upload in flight: the package as collected, then the reply as read.
struct WebSyncClient::Envio {
    std::function<void(const ResultadoEnvio &)> fim;
    PacoteSync pacote;
    RespostaEnvio resposta;
    ResultadoEnvio resultado;
};

void WebSyncClient::enviarPendentes(std::function<void(const ResultadoEnvio &)> fim)
{
    auto envio = std::make_shared<Envio>();
    envio->fim = std::move(fim);
    envio->resultado.erro = recusa(true);
    if (!envio->resultado.erro.isEmpty()) {
        // Even a refusal reaches the callback through adiar, so fim does not run before
        // enviarPendentes has returned to its caller.
        adiar([envio] { envio->fim(envio->resultado); });
        return;
    }
    adiar([this, envio] { recolherPasso(envio, 0); });
}

bool WebSyncClient::enviarPendentes(QString &erro, int *enviados)
{
    const ResultadoEnvio r =
        esperarLocal<ResultadoEnvio>(this, [this](auto fim) { enviarPendentes(std::move(fim)); });
    // The count is that of the collected package and is set before the request, so it can be above
    // zero together with a false return: 12 rows collected and then a network error give 12 and
    // false.
    if (enviados)
        *enviados = r.enviados;
    // On success erro is left as the caller passed it.
    if (!r.ok)
        erro = r.erro;
    return r.ok;
}

// One table of the package per event-loop turn: the shop connection stays
// free for the cashier between tables.
void WebSyncClient::recolherPasso(std::shared_ptr<Envio> envio, int indice)
{
    const QStringList &tabelas = db_tabelasPacoteSync();
    if (indice < tabelas.size()) {
        envio->pacote.insert(tabelas.at(indice), m_db->syncRecolherTabela(tabelas.at(indice), 500));
        adiar([this, envio, indice] { recolherPasso(envio, indice + 1); });
        return;
    }
    envio->resultado.enviados = linhasDoPacote(envio->pacote);
    if (envio->resultado.enviados == 0) {
        envio->resultado.ok = true; // nothing to send: no request, the summary as it was
        envio->fim(envio->resultado);
        return;
    }
    publicar(envio);
}

void WebSyncClient::publicar(std::shared_ptr<Envio> envio)
{
    const int loja = m_config.lojaId;
    // The worker gets its own copy of the package and the shop number, so it does not touch envio
    // or the configuration from its thread.
    EmFundo::lancar<QByteArray>(
        this, [pacote = envio->pacote, loja] { return textoPacoteEnvio(pacote, loja); },
        [this, envio](const QByteArray &corpo) {
            pedir(QStringLiteral("POST"), QStringLiteral("/api/sync/push.php"), corpo, m_limites.pedidoMs,
                  [this, envio](const RespostaWeb &w) {
                      if (!w.ok) {
                          envio->resultado.erro = w.erro;
                          envio->fim(envio->resultado);
                          return;
                      }
                      EmFundo::lancar<RespostaEnvio>(
                          this, [pacote = envio->pacote, corpo = w.corpo] { return lerRespostaEnvio(pacote, corpo); },
                          [this, envio](const RespostaEnvio &resposta) {
                              envio->resposta = resposta;
                              // The confirmation steps work from resposta.confirmado, so the
                              // package can be dropped here.
                              envio->pacote.clear();
                              if (!resposta.ok) {
                                  // The server's own text comes first, then a general rejection
                                  // when the reply had the objeto flag but no text, and last the
                                  // invalid-reply message.
                                  envio->resultado.erro = resposta.temErro ? resposta.erro
                                      : resposta.objeto ? I18n::t(QStringLiteral("sync.erro_servidor_rejeitou"))
                                                        : respostaInvalida(QStringLiteral("/api/sync/push.php"));
                                  envio->fim(envio->resultado);
                                  return;
                              }
                              if (resposta.rejeitados > 0) {
                                  // Another installation numbers documents for this shop:
                                  // stop uploading until a super user looks at it.
                                  if (!m_db->configSet(QStringLiteral("sync_bloqueado"), QStringLiteral("1"))
                                      || !m_db->configSet(QStringLiteral("sync_bloqueado_motivo"),
                                                          QStringLiteral("numeracao")))
                                      qWarning().noquote() << "Sync: bloqueio não gravado —" << m_db->ultimoErro();
                                  // Returning here skips confirmarPasso: nothing this reply
                                  // acknowledged is marked locally, even if it accepted other
                                  // rows.
                                  envio->resultado.erro = I18n::t(QStringLiteral("gestao.sync_bloqueado_erro_numeracao"));
                                  envio->fim(envio->resultado);
                                  return;
                              }
                              // Failures listed in an accepted reply do not fail the upload. They
                              // are kept as a summary, and a reply without failures empties the
                              // earlier one.
                              m_resumoFalhasEnvio =
                                  resposta.falhas.isEmpty()
                                      ? QString()
                                      : I18n::t(QStringLiteral("gestao.sync_falhas_resumo"),
                                                {{QStringLiteral("lista"), resposta.falhas.join(QStringLiteral(", "))}});
                              adiar([this, envio] { confirmarPasso(envio, 0); });
                          });
                  });
        });
}

// One acknowledged table per event-loop turn, each in its own transaction.
void WebSyncClient::confirmarPasso(std::shared_ptr<Envio> envio, int indice)
{
    const QStringList &ordem = db_ordemConfirmacaoSync();
    while (indice < ordem.size()) {
        // value() gives an empty table for a name the reply does not acknowledge. Such names are
        // skipped within the same turn: if just the third of three is acknowledged, indice goes 0,
        // 1, 2, that one is confirmed, and the next turn starts at 3 and finishes.
        const TabelaSync linhas = envio->resposta.confirmado.value(ordem.at(indice));
        if (!linhas.isEmpty()) {
            (void)m_db->syncConfirmarTabela(ordem.at(indice), linhas); // a failure leaves the rows pending
            adiar([this, envio, indice] { confirmarPasso(envio, indice + 1); });
            return;
        }
        ++indice;
    }
    envio->resultado.ok = true;
    envio->fim(envio->resultado);
}
