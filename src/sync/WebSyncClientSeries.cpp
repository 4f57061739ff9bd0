/*
 * Requests a new series revision for the shop, or gathers what is needed to propose one.
 * iniciarNovaSerie and consultarSerieInfo make blocking requests and pass the reply through
 * lerConvencao before reading values from it. The QML methods choose between the back office and
 * the local database and pack the outcome into a map with ok and erro. A granted revision is also
 * stored in the configuration, where it can lift the lock set by a rejected upload.
 */
#include "sync/WebSyncClient.h"

#include "db/DatabaseManager.h"
#include "fiscal/FiscalManager.h"
#include "i18n/I18n.h"
#include "sync/FonteNovaSerieLocal.h"

#include <QDebug>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

// With the back office the shop's series revision is handed out centrally.

namespace {

// A whole, non-negative JSON number within an int; -1 otherwise.
int revisaoDe(const QJsonValue &v)
{
    // The numbers 0 and 3 are accepted, while 2.5, -1, the string "3" and a missing value give -1.
    // A default of 0 would not do, because 0 is itself a valid revision.
    if (!v.isDouble())
        return -1;
    const double d = v.toDouble();
    // The range is checked before the cast, since converting a double that does not fit an int is
    // undefined behaviour.
    if (!std::isfinite(d) || std::floor(d) != d || d < 0 || d > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(d);
}

} // namespace

bool WebSyncClient::iniciarNovaSerie(QString &erro, int &serieRevisao, int revisao)
{
    serieRevisao = 0;
    if (!configurado()) {
        erro = I18n::t(QStringLiteral("sync.erro_nao_configurado"));
        return false;
    }
    // A negative revisao asks for no particular revision and sends an empty body; 0 is a real
    // request and is sent as {"revisao":0}.
    const QByteArray corpo = revisao >= 0
        ? QJsonDocument(QJsonObject{{QStringLiteral("revisao"), revisao}}).toJson(QJsonDocument::Compact)
        : QByteArray();
    bool ok = false;
    const QByteArray resposta =
        httpPost(QStringLiteral("/api/sync/nova_serie.php"), corpo, ok, erro, m_limites.pedidoMs);
    if (!ok)
        return false;
    const ResultadoWeb r = lerConvencao(resposta, QStringLiteral("/api/sync/nova_serie.php"));
    if (!r.ok) {
        erro = r.erro;
        return false;
    }
    const QJsonObject &o = r.resposta;
    // Without a revision to store the station would fall back to "A".
    const int concedida = revisaoDe(o.value(QStringLiteral("serie_revisao")));
    if (concedida < 0) {
        erro = I18n::t(QStringLiteral("sync.erro_resposta_inesperada"));
        return false;
    }
    // Handed out before it is stored: the back office has already granted it, so a failed write
    // below is logged and the method still returns true.
    serieRevisao = concedida;
    if (m_db) {
        // The revision and the lift of a numbering lock are stored together.
        QList<QPair<QString, QString>> pares{{QStringLiteral("serie_revisao"), QString::number(concedida)}};
        // Only a lock whose reason is "numeracao" is lifted; one set for another reason stays in
        // place.
        if (m_db->configStr(QStringLiteral("sync_bloqueado"), QStringLiteral("0")) == QLatin1String("1")
            && m_db->configStr(QStringLiteral("sync_bloqueado_motivo")) == QLatin1String("numeracao"))
            pares << qMakePair(QStringLiteral("sync_bloqueado"), QStringLiteral("0"))
                  << qMakePair(QStringLiteral("sync_bloqueado_motivo"), QString());
        QString erroGravar;
        if (!m_db->gravarConfigs(pares, erroGravar))
            qWarning().noquote() << "Sync: revisão da série não gravada:" << erroGravar;
    }
    return true;
}

bool WebSyncClient::consultarSerieInfo(int &serieRevisao, QList<int> &revisoesUsadas, QString &erro)
{
    serieRevisao = 0;
    revisoesUsadas.clear();
    if (!configurado()) {
        erro = I18n::t(QStringLiteral("sync.erro_nao_configurado"));
        return false;
    }
    bool ok = false;
    const QByteArray resposta = httpGet(QStringLiteral("/api/sync/serie_info.php"), ok, erro, m_limites.pedidoMs);
    if (!ok)
        return false;
    const ResultadoWeb r = lerConvencao(resposta, QStringLiteral("/api/sync/serie_info.php"));
    if (!r.ok) {
        erro = r.erro;
        return false;
    }
    const QJsonObject &o = r.resposta;
    // More lenient than revisaoDe: a missing or unusable number reads as 0. These values feed the
    // proposal and are not stored here.
    serieRevisao = o.value(QStringLiteral("serie_revisao")).toInt(0);
    const QJsonArray usadas = o.value(QStringLiteral("revisoes_usadas")).toArray();
    for (const QJsonValue &v : usadas)
        revisoesUsadas << v.toInt(0);
    return true;
}

QVariantMap WebSyncClient::iniciarNovaSerieQml(const QString &letra)
{
    const QString letras = letra.trimmed().toUpper();
    // -1 stands for no letter given and is passed on as such. Input is trimmed and upper-cased
    // first, so " b " is looked up as "B".
    int pedida = -1;
    if (!letras.isEmpty()) {
        pedida = numeroRevisaoLetras(letras);
        if (pedida < 0)
            return {{QStringLiteral("ok"), false},
                    {QStringLiteral("erro"), I18n::t(QStringLiteral("serie.letra_invalida"))}};
    }
    int revisao = 0;
    QString erro;
    bool ok = false;
    // The order decides who grants the revision: terminal mode goes through m_db even if the sync
    // configuration is complete, then the back office, then the local database. The two
    // iniciarNovaSerie methods take their arguments in opposite order.
    if (m_db && m_db->modoTerminalQml())
        ok = m_db->iniciarNovaSerie(pedida, revisao, erro);
    else if (configSyncCompleta(m_config))
        ok = iniciarNovaSerie(erro, revisao, pedida);
    else if (m_db)
        ok = m_db->iniciarNovaSerie(pedida, revisao, erro);
    else
        erro = I18n::t(QStringLiteral("sync.erro_nao_configurado"));
    QVariantMap r{{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), erro}, {QStringLiteral("serie_revisao"), revisao}};
    // The letter and the series name are added on success only, with the series read after the
    // revision has been granted.
    if (ok && m_db) {
        r.insert(QStringLiteral("letra"), letrasRevisaoSerie(revisao));
        r.insert(QStringLiteral("serie"), m_db->serieAtual(m_db->postoAtual()));
    }
    return r;
}

QVariantMap WebSyncClient::novaSeriePropostaQml()
{
    if (!m_db)
        return {{QStringLiteral("ok"), false},
                {QStringLiteral("erro"), I18n::t(QStringLiteral("sync.erro_nao_configurado"))}};
    if (!configurado())
        return propostaNovaSerie(m_db, false);
    int central = 0;
    QList<int> usadas;
    QString erro;
    // With a back office configured, a failed query is returned as an error; there is no fallback
    // to the local proposal, which would lack the revisions reported as used.
    if (!consultarSerieInfo(central, usadas, erro))
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), erro}};
    return propostaNovaSerie(m_db, true, central, usadas);
}
