#include "db/DatabaseManager.h"

#include "db/JsonLeitura.h"
#include "db/TransacaoBd.h"
#include "fiscal/AppFiscal.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "http/CabecalhoSeguro.h"
#include "http/EnderecoServidor.h"
#include "sync/ValoresCatalogo.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QUrl>

namespace {

// A station file is a few hundred bytes; anything far bigger is not one.
constexpr qint64 kTamanhoMaximo = 1024 * 1024;

QString textoAparado(const QJsonObject &o, const char *chave) { return jsonTexto(o, QLatin1String(chave)).trimmed(); }

// The file's store id as it stands in the file, for the refusal that names
// it: a text in quotes, a number as written, cut short and without controls.
QString valorNoFicheiro(const QJsonValue &v)
{
    QString t;
    if (v.isString())
        t = QLatin1Char('"') + v.toString() + QLatin1Char('"');
    else if (v.isDouble())
        t = QString::number(v.toDouble(), 'g', 17);
    else if (v.isBool())
        t = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        t = v.isNull() ? QStringLiteral("null") : QStringLiteral("…");
    t = textoSemControlo(t);
    return t.size() > 40 ? t.left(40) + QChar(0x2026) : t;
}

} // namespace

QVariantMap DatabaseManager::importarConfigJsonQml(const QString &caminhoOuUrl, bool forcarTroca,
                                                   bool manterDadosLocais)
{
    QVariantMap r{{QStringLiteral("ok"), false}, {QStringLiteral("precisaTrocarLoja"), false}};
    // motivo names the refusal for a caller that words it its own way.
    const auto falha = [&r](const char *motivo, const QString &chave, const QVariantMap &vars = {}) {
        r.insert(QStringLiteral("motivo"), QString::fromLatin1(motivo));
        r.insert(QStringLiteral("erro"), I18n::t(chave, vars));
        return r;
    };

    // A plain local file only: no scheme, no device or pipe.
    const QFileInfo info(caminhoOuUrl);
    QFile f(caminhoOuUrl);
    if (!info.isFile() || info.size() > kTamanhoMaximo || !f.open(QIODevice::ReadOnly))
        return falha("ler", QStringLiteral("erro.ficheiro_ler"));
    const QByteArray texto = f.read(kTamanhoMaximo + 1);
    f.close();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(texto, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return falha("json", QStringLiteral("erro.ficheiro_json_invalido"));
    const QJsonObject o = doc.object();

    QList<QPair<QString, QString>> escrever;
    if (o.value(QStringLiteral("tipo")).toString() == QLatin1String("monitor_central")) {
        const QString url = textoAparado(o, "sync_servidor_url");
        const QString chave = textoAparado(o, "monitor_chave");
        if (url.isEmpty() || chave.isEmpty())
            return falha("campos", QStringLiteral("erro.ficheiro_config_incompleto"));
        // The key goes into a header of every request, and only to an address the monitor may call.
        if (!valorCabecalhoSeguro(chave))
            return falha("valor", QStringLiteral("sync.erro_valor_controlo"),
                         {{QStringLiteral("campo"), QStringLiteral("monitor_chave")}});
        if (!enderecoAceite(QUrl(url)))
            return falha("endereco", QStringLiteral("sync.erro_endereco_inseguro"));
        // The store id may be left out (0), never wrong.
        const QJsonValue lojaMonitor = o.value(QStringLiteral("sync_loja_id"));
        const int lojaIdMonitor = jsonValorInteiro(lojaMonitor, -1);
        if (!lojaMonitor.isUndefined() && lojaIdMonitor < 0)
            return falha("loja", QStringLiteral("erro.ficheiro_loja_invalida"),
                         {{QStringLiteral("valor"), valorNoFicheiro(lojaMonitor)}});
        escrever = {{QStringLiteral("monitor_central_url"), url},
                    {QStringLiteral("monitor_central_chave"), chave},
                    {QStringLiteral("monitor_central_loja_id"), QString::number(qMax(lojaIdMonitor, 0))},
                    {QStringLiteral("monitor_central_loja_nome"), textoSemControlo(jsonTexto(o, QStringLiteral("loja_nome")))},
                    {QStringLiteral("monitor_central_nome"), textoSemControlo(jsonTexto(o, QStringLiteral("monitor_nome")))},
                    {QStringLiteral("monitor_origem"), QStringLiteral("central")}};
        QString erro;
        if (!gravarConfigs(escrever, erro)) {
            r.insert(QStringLiteral("erro"), erro);
            return r;
        }
        if (modoTerminalQml())
            desligarTerminalQml();
        bool ligado = false;
        QString erroLigacao;
        (void)monitorCentralPedido(QStringLiteral("GET"), QStringLiteral("info"), QJsonObject(), ligado, erroLigacao,
                                   5000);
        r.insert(QStringLiteral("ok"), true);
        r.insert(QStringLiteral("monitorCentral"), true);
        r.insert(QStringLiteral("ligado"), ligado);
        r.insert(QStringLiteral("erroLigacao"), ligado ? QString() : erroLigacao);
        r.insert(QStringLiteral("loja"), textoSemControlo(jsonTexto(o, QStringLiteral("loja_nome"))));
        r.insert(QStringLiteral("monitor"), textoSemControlo(jsonTexto(o, QStringLiteral("monitor_nome"))));
        return r;
    }

    const QString url = textoAparado(o, "sync_servidor_url");
    const QString chave = textoAparado(o, "sync_api_key");
    const QJsonValue lojaFicheiro = o.value(QStringLiteral("sync_loja_id"));
    const int lojaId = jsonValorInteiro(lojaFicheiro);
    const QString loja = QString::number(lojaId);
    const QString lojaNome = textoSemControlo(jsonTexto(o, QStringLiteral("loja_nome")));
    if (url.isEmpty() || chave.isEmpty() || lojaFicheiro.isUndefined())
        return falha("campos", QStringLiteral("erro.ficheiro_config_incompleto"));
    // A store id that is no positive whole number (text, fraction, beyond an
    // int, 0 or below) would leave the client unconfigured: said as such.
    if (lojaId <= 0)
        return falha("loja", QStringLiteral("erro.ficheiro_loja_invalida"),
                     {{QStringLiteral("valor"), valorNoFicheiro(lojaFicheiro)}});
    if (!valorCabecalhoSeguro(chave))
        return falha("valor", QStringLiteral("sync.erro_valor_controlo"),
                     {{QStringLiteral("campo"), QStringLiteral("sync_api_key")}});
    // Before anything is asked or written: the key goes only to an address the client may call.
    if (!enderecoAceite(QUrl(url)))
        return falha("endereco", QStringLiteral("sync.erro_endereco_inseguro"));

    const QString atual = configStr(QStringLiteral("sync_loja_id"), QStringLiteral("0"));
    if (!atual.isEmpty() && atual != QLatin1String("0") && atual != loja) {
        if (!forcarTroca) {
            r.insert(QStringLiteral("precisaTrocarLoja"), true);
            r.insert(QStringLiteral("lojaAnterior"), configStr(QStringLiteral("loja_nome"), atual));
            r.insert(QStringLiteral("lojaNova"), lojaNome.isEmpty() ? loja : lojaNome);
            r.insert(QStringLiteral("novoUrl"), url);
            r.insert(QStringLiteral("novoApiKey"), chave);
            r.insert(QStringLiteral("novoLojaId"), lojaId);
            return falha("outra_loja", QStringLiteral("erro.posto_configurado_outra_loja"));
        }
    }
    // A switch that drops the local data: the safety copy first, then the
    // wipe and the settings in one transaction (below).
    const bool limpar = !atual.isEmpty() && atual != QLatin1String("0") && atual != loja && !manterDadosLocais;
    if (limpar) {
        QString copia;
        QString erro;
        if (!backupSeguranca(copia, erro))
            return falha("backup", QStringLiteral("gestao.sync_trocar_loja_erro_backup"), {{QStringLiteral("erro"), erro}});
        r.insert(QStringLiteral("caminhoBackup"), QFileInfo(copia).fileName());
    }

    escrever = {{QStringLiteral("sync_servidor_url"), url},
                {QStringLiteral("sync_api_key"), chave},
                {QStringLiteral("sync_loja_id"), loja}};
    if (o.contains(QStringLiteral("sync_posto"))) {
        const int posto = jsonInteiro(o, QStringLiteral("sync_posto"));
        escrever.append({QStringLiteral("sync_posto"), QString::number(posto < 2 ? 1 : posto)});
    } else if (configStr(QStringLiteral("sync_posto")).isEmpty()) {
        escrever.append({QStringLiteral("sync_posto"), QStringLiteral("1")});
    }
    escrever.append({QStringLiteral("sync_historico_verificado"), QStringLiteral("0")});
    if (!lojaNome.isEmpty())
        escrever.append({QStringLiteral("loja_nome"), lojaNome});
    if (!manterDadosLocais) {
        // The module only while no document exists (after a wipe none does).
        const QString modulo = textoAparado(o, "fiscal_modulo");
        if (!modulo.isEmpty() && (limpar || !contarDocumentos()))
            escrever.append({QStringLiteral("fiscal_modulo"), modulo});
        static const char *const chavesLoja[] = {"loja_nome_fiscal", "loja_slogan",     "loja_nif", "loja_telefone",
                                                 "loja_email",       "loja_site",       "loja_morada",
                                                 "loja_localidade",  "loja_cp",         "loja_pais"};
        for (const char *k : chavesLoja) {
            const QString v = textoSemControlo(textoAparado(o, k)).trimmed();
            if (!v.isEmpty())
                escrever.append({QLatin1String(k), v});
        }
    }
    QString erro;
    {
        TransacaoBd transacao(m_db);
        if (!transacao.aberta())
            return falha("gravar", QStringLiteral("gestao.sync_trocar_loja_erro_limpar"),
                         {{QStringLiteral("erro"), transacao.erro()},
                          {QStringLiteral("backup"), r.value(QStringLiteral("caminhoBackup"))}});
        if (limpar && !limparDadosLocais(erro))
            return falha("limpar", QStringLiteral("gestao.sync_trocar_loja_erro_limpar"),
                         {{QStringLiteral("erro"), erro}, {QStringLiteral("backup"), r.value(QStringLiteral("caminhoBackup"))}});
        QList<QPair<QString, QVariant>> valores;
        for (const auto &p : std::as_const(escrever))
            valores.append({p.first, p.second});
        if (!db_escreverConfigs(m_db, valores, erro) || !transacao.confirmar()) {
            if (erro.isEmpty())
                erro = transacao.erro();
            r.insert(QStringLiteral("motivo"), QStringLiteral("gravar"));
            r.insert(QStringLiteral("erro"), erro);
            return r;
        }
    }
    AppFiscal::carregar(this);
    r.insert(QStringLiteral("ok"), true);
    r.insert(QStringLiteral("loja"), lojaNome);
    r.insert(QStringLiteral("lojaId"), loja);
    r.insert(QStringLiteral("url"), url);
    return r;
}

bool DatabaseManager::gravarConfigs(const QList<QPair<QString, QString>> &pares, QString &erro)
{
    TransacaoBd t(m_db);
    if (!t.aberta()) {
        erro = t.erro();
        return false;
    }
    QList<QPair<QString, QVariant>> valores;
    for (const auto &p : pares)
        valores.append({p.first, p.second});
    if (!db_escreverConfigs(m_db, valores, erro))
        return false;
    if (!t.confirmar()) {
        erro = t.erro();
        return false;
    }
    return true;
}
