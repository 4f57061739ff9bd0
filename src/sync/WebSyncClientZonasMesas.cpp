/*
 * Changes the zones and tables of the dining room by posting JSON actions to one back-office
 * address. The typed methods build a body whose "acao" names the operation, and acaoZonasMesas
 * sends it and reads the reply. The invokable forms of the single changes then go through
 * depoisDeAcao, which downloads the catalogue so that this station takes over the result.
 * enviarZonasMesasSeVazio uploads the whole local layout to a server that has none, zones first,
 * because the tables need the ids that the server gave to their zones.
 */
#include "sync/WebSyncClient.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sala/ZonasMesas.h"

#include <QHash>
#include <QJsonDocument>

// The dining-room layout belongs to the back office: the station asks it for
// each change and takes the new layout with the next catalogue download.

namespace {

const QString kCaminhoZonasMesas = QStringLiteral("/api/sync/zonas_mesas.php");

} // namespace

// Sends one action and waits for its reply. True means both that the request got through and that
// the reply accepted it; otherwise erro says why. Callers that expect no id pass null for idNovo.
bool WebSyncClient::acaoZonasMesas(const QJsonObject &corpo, QString &erro, int *idNovo)
{
    erro.clear();
    if (!configurado()) {
        erro = I18n::t(QStringLiteral("sync.erro_nao_configurado"));
        return false;
    }
    bool ok = false;
    const QByteArray resposta =
        httpPost(kCaminhoZonasMesas, QJsonDocument(corpo).toJson(QJsonDocument::Compact), ok, erro, m_limites.pedidoMs);
    if (!ok)
        return false;
    const ResultadoWeb r = lerConvencao(resposta, kCaminhoZonasMesas);
    if (r.ok) {
        // Written only on success, and 0 when the reply carries no usable id.
        if (idNovo)
            *idNovo = r.resposta.value(QStringLiteral("id")).toInt(0);
        return true;
    }
    erro = r.erro;
    return false;
}

bool WebSyncClient::zonaCriar(const QString &nome, int ordem, int &idNovo, QString &erro, bool cobraSdr,
                              bool takeaway)
{
    const QJsonObject corpo{{QStringLiteral("acao"), QStringLiteral("nova_zona")},
                            {QStringLiteral("nome"), nome},
                            {QStringLiteral("ordem"), ordem},
                            {QStringLiteral("cobra_sdr"), cobraSdr},
                            {QStringLiteral("takeaway"), takeaway}};
    return acaoZonasMesas(corpo, erro, &idNovo);
}

// cobraSdr and takeaway have three states here: negative leaves the key out of the request, 0
// sends false, a positive value sends true.
bool WebSyncClient::zonaEditar(int id, const QString &nome, int ordem, bool ativo, QString &erro, int cobraSdr,
                               int takeaway)
{
    QJsonObject corpo{{QStringLiteral("acao"), QStringLiteral("editar_zona")},
                      {QStringLiteral("id"), id},
                      {QStringLiteral("nome"), nome},
                      {QStringLiteral("ordem"), ordem},
                      {QStringLiteral("ativo"), ativo}};
    if (cobraSdr >= 0)
        corpo.insert(QStringLiteral("cobra_sdr"), cobraSdr > 0);
    if (takeaway >= 0)
        corpo.insert(QStringLiteral("takeaway"), takeaway > 0);
    return acaoZonasMesas(corpo, erro, nullptr);
}

bool WebSyncClient::zonaApagar(int id, QString &erro)
{
    return acaoZonasMesas({{QStringLiteral("acao"), QStringLiteral("apagar_zona")}, {QStringLiteral("id"), id}}, erro,
                          nullptr);
}

bool WebSyncClient::mesaCriar(const QString &nome, int lugares, int zonaId, int ordem, bool multiConta, int &idNovo,
                              QString &erro)
{
    QJsonObject corpo{{QStringLiteral("acao"), QStringLiteral("nova_mesa")},
                      {QStringLiteral("nome"), nome},
                      {QStringLiteral("lugares"), lugares},
                      {QStringLiteral("ordem"), ordem},
                      {QStringLiteral("multi_conta"), multiConta}};
    // A zone id of 0 or less leaves the key out, so the table is sent without a zone.
    // enviarZonasMesasSeVazio relies on this for tables whose zone has no new id.
    if (zonaId > 0)
        corpo.insert(QStringLiteral("zona_id"), zonaId);
    return acaoZonasMesas(corpo, erro, &idNovo);
}

bool WebSyncClient::mesaEditar(int id, const QString &nome, int lugares, int zonaId, int ordem, bool ativo,
                               bool multiConta, QString &erro)
{
    QJsonObject corpo{{QStringLiteral("acao"), QStringLiteral("editar_mesa")},
                      {QStringLiteral("id"), id},
                      {QStringLiteral("nome"), nome},
                      {QStringLiteral("lugares"), lugares},
                      {QStringLiteral("ordem"), ordem},
                      {QStringLiteral("ativo"), ativo},
                      {QStringLiteral("multi_conta"), multiConta}};
    // As in mesaCriar, 0 sends no zone key; the request then says nothing about the table's zone.
    if (zonaId > 0)
        corpo.insert(QStringLiteral("zona_id"), zonaId);
    return acaoZonasMesas(corpo, erro, nullptr);
}

bool WebSyncClient::mesaApagar(int id, QString &erro)
{
    return acaoZonasMesas({{QStringLiteral("acao"), QStringLiteral("apagar_mesa")}, {QStringLiteral("id"), id}}, erro,
                          nullptr);
}

// Returns true on each of its paths, also when single zones or tables were refused. What happened
// is read from the two counters and from erro.
bool WebSyncClient::enviarZonasMesasSeVazio(int &zonasEnviadas, int &mesasEnviadas, QString &erro)
{
    zonasEnviadas = 0;
    mesasEnviadas = 0;
    erro.clear();
    if (!m_db || !configurado())
        return true;
    bool vazio = false;
    QString erroPing;
    // An unanswered question counts like a server that already has a layout: nothing is uploaded,
    // and erroPing is dropped, so erro stays empty. Uploading without a clear answer could double
    // the layout.
    if (!zonasMesasNoServidor(vazio, erroPing) || !vazio)
        return true;

    // Only the first error is kept; the upload goes on after it and later ones do not replace it.
    const auto guardarErro = [&erro](const QString &e) {
        if (erro.isEmpty())
            erro = e;
    };
    // Local zone id -> the back office's id, for this upload only.
    QHash<int, int> idsZona;
    for (const ZonaInfo &z : m_db->listarZonasInfo()) {
        int idNovo = 0;
        QString e;
        // A refused zone does not stop the others. It gets no entry in idsZona, so its tables are
        // created without a zone further down.
        if (!zonaCriar(z.nome, z.ordem, idNovo, e, z.cobra_sdr, z.takeaway)) {
            guardarErro(e);
            continue;
        }
        // The server numbers zones itself: local zone 3 may become 41 there, and the tables of
        // zone 3 must then be sent with 41.
        idsZona.insert(z.id, idNovo);
        // Counted once created, even if the following edit that makes it inactive fails.
        ++zonasEnviadas;
        // A creation carries no "ativo": the back office makes it active.
        if (!z.ativo && !zonaEditar(idNovo, z.nome, z.ordem, false, e, z.cobra_sdr ? 1 : 0, z.takeaway ? 1 : 0))
            guardarErro(e);
    }
    for (const MesaInfo &m : m_db->listarMesasInfo()) {
        // Gives 0 for a table without a zone and for one whose zone could not be created.
        const int zona = idsZona.value(m.zona_id, 0);
        int idNovo = 0;
        QString e;
        if (!mesaCriar(m.nome, m.lugares, zona, m.ordem, m.multi_conta, idNovo, e)) {
            guardarErro(e);
            continue;
        }
        ++mesasEnviadas;
        // Inactive tables need a second request, as inactive zones do. It repeats the other fields
        // because an edit carries the full set.
        if (!m.ativo && !mesaEditar(idNovo, m.nome, m.lugares, zona, m.ordem, false, m.multi_conta, e))
            guardarErro(e);
    }
    return true;
}

// ---- invokable forms ----

QVariantMap WebSyncClient::depoisDeAcao(bool ok, const QString &erro, const QVariantMap &extra)
{
    // The extra values go in first, so an "ok" or "erro" among them would be replaced by the ones
    // set below.
    QVariantMap r = extra;
    QString texto = erro;
    if (ok) {
        QString erroDescarga;
        // The "ok" of the result speaks of the action alone. If the change was accepted but the
        // download failed, the caller gets ok true together with a non-empty erro.
        if (!receberAlteracoes(erroDescarga) && texto.isEmpty())
            texto = erroDescarga;
    }
    r.insert(QStringLiteral("ok"), ok);
    r.insert(QStringLiteral("erro"), texto);
    return r;
}

QVariantMap WebSyncClient::zonaCriarQml(const QString &nome, int ordem, bool cobraSdr, bool takeaway)
{
    int id = 0;
    QString erro;
    const bool ok = zonaCriar(nome, ordem, id, erro, cobraSdr, takeaway);
    // The id is 0 unless the creation succeeded.
    return depoisDeAcao(ok, erro, {{QStringLiteral("id"), ok ? id : 0}});
}

QVariantMap WebSyncClient::zonaEditarQml(int id, const QString &nome, int ordem, bool ativo, bool cobraSdr,
                                         bool takeaway)
{
    QString erro;
    // Both flags become 1 or 0, never negative, so this form sends them with each edit.
    const bool ok = zonaEditar(id, nome, ordem, ativo, erro, cobraSdr ? 1 : 0, takeaway ? 1 : 0);
    return depoisDeAcao(ok, erro);
}

QVariantMap WebSyncClient::zonaApagarQml(int id)
{
    QString erro;
    const bool ok = zonaApagar(id, erro);
    return depoisDeAcao(ok, erro);
}

QVariantMap WebSyncClient::mesaCriarQml(const QString &nome, int lugares, int zonaId, int ordem, bool multiConta)
{
    int id = 0;
    QString erro;
    const bool ok = mesaCriar(nome, lugares, zonaId, ordem, multiConta, id, erro);
    return depoisDeAcao(ok, erro, {{QStringLiteral("id"), ok ? id : 0}});
}

QVariantMap WebSyncClient::mesaEditarQml(int id, const QString &nome, int lugares, int zonaId, int ordem, bool ativo,
                                         bool multiConta)
{
    QString erro;
    const bool ok = mesaEditar(id, nome, lugares, zonaId, ordem, ativo, multiConta, erro);
    return depoisDeAcao(ok, erro);
}

QVariantMap WebSyncClient::mesaApagarQml(int id)
{
    QString erro;
    const bool ok = mesaApagar(id, erro);
    return depoisDeAcao(ok, erro);
}

QVariantMap WebSyncClient::enviarZonasMesasSeVazioQml()
{
    int zonas = 0;
    int mesas = 0;
    QString erro;
    enviarZonasMesasSeVazio(zonas, mesas, erro);
    // "ok" is fixed at true, as the call above returns nothing else: the screen has to look at
    // "erro" and the counters. No catalogue download follows here, unlike after the single
    // changes.
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("zonasEnviadas"), zonas},
            {QStringLiteral("mesasEnviadas"), mesas},
            {QStringLiteral("erro"), erro}};
}
