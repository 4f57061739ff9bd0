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

// Ends an import with a refusal: motivo names it for a caller that words it
// its own way, erro is the text of chave.
QVariantMap recusar(QVariantMap &r, const char *motivo, const QString &chave, const QVariantMap &vars = {})
{
    r.insert(QStringLiteral("motivo"), QString::fromLatin1(motivo));
    r.insert(QStringLiteral("erro"), I18n::t(chave, vars));
    return r;
}

// The file's JSON object. A plain local file only: no scheme, no device or
// pipe. False with r's refusal when it is none.
bool lerObjeto(const QString &caminho, QJsonObject &o, QVariantMap &r)
{
    const QFileInfo info(caminho);
    QFile f(caminho);
    if (!info.isFile() || info.size() > kTamanhoMaximo || !f.open(QIODevice::ReadOnly)) {
        recusar(r, "ler", QStringLiteral("erro.ficheiro_ler"));
        return false;
    }
    const QByteArray texto = f.read(kTamanhoMaximo + 1);
    f.close();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(texto, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        recusar(r, "json", QStringLiteral("erro.ficheiro_json_invalido"));
        return false;
    }
    o = doc.object();
    return true;
}

// A central production monitor's file: its settings stored, the terminal
// link dropped, the monitor asked once whether it answers.
QVariantMap importarMonitorCentral(DatabaseManager &db, const QJsonObject &o, QVariantMap &r)
{
    const QString url = textoAparado(o, "sync_servidor_url");
    const QString chave = textoAparado(o, "monitor_chave");
    if (url.isEmpty() || chave.isEmpty())
        return recusar(r, "campos", QStringLiteral("erro.ficheiro_config_incompleto"));
    // The key goes into a header of every request, and only to an address the monitor may call.
    if (!valorCabecalhoSeguro(chave))
        return recusar(r, "valor", QStringLiteral("sync.erro_valor_controlo"),
                       {{QStringLiteral("campo"), QStringLiteral("monitor_chave")}});
    if (!enderecoAceite(QUrl(url)))
        return recusar(r, "endereco", QStringLiteral("sync.erro_endereco_inseguro"));
    // The store id may be left out (0), never wrong.
    const QJsonValue lojaMonitor = o.value(QStringLiteral("sync_loja_id"));
    const int lojaIdMonitor = jsonValorInteiro(lojaMonitor, -1);
    if (!lojaMonitor.isUndefined() && lojaIdMonitor < 0)
        return recusar(r, "loja", QStringLiteral("erro.ficheiro_loja_invalida"),
                       {{QStringLiteral("valor"), valorNoFicheiro(lojaMonitor)}});
    const QList<QPair<QString, QString>> escrever{
        {QStringLiteral("monitor_central_url"), url},
        {QStringLiteral("monitor_central_chave"), chave},
        {QStringLiteral("monitor_central_loja_id"), QString::number(qMax(lojaIdMonitor, 0))},
        {QStringLiteral("monitor_central_loja_nome"), textoSemControlo(jsonTexto(o, QStringLiteral("loja_nome")))},
        {QStringLiteral("monitor_central_nome"), textoSemControlo(jsonTexto(o, QStringLiteral("monitor_nome")))},
        {QStringLiteral("monitor_origem"), QStringLiteral("central")}};
    QString erro;
    if (!db.gravarConfigs(escrever, erro)) {
        r.insert(QStringLiteral("erro"), erro);
        return r;
    }
    if (db.modoTerminalQml())
        db.desligarTerminalQml();
    bool ligado = false;
    QString erroLigacao;
    (void)db.monitorCentralPedido(QStringLiteral("GET"), QStringLiteral("info"), QJsonObject(), ligado, erroLigacao,
                                  5000);
    r.insert(QStringLiteral("ok"), true);
    r.insert(QStringLiteral("monitorCentral"), true);
    r.insert(QStringLiteral("ligado"), ligado);
    r.insert(QStringLiteral("erroLigacao"), ligado ? QString() : erroLigacao);
    r.insert(QStringLiteral("loja"), textoSemControlo(jsonTexto(o, QStringLiteral("loja_nome"))));
    r.insert(QStringLiteral("monitor"), textoSemControlo(jsonTexto(o, QStringLiteral("monitor_nome"))));
    return r;
}

// A station's file for the back office, as it is read.
struct PostoDoFicheiro {
    QString url;
    QString chave;    // the API key
    int lojaId = 0;
    QString loja;     // lojaId as text
    QString lojaNome; // without controls
};

// The station's back-office fields, checked before anything is asked or
// written. False with r's refusal.
bool lerPosto(const QJsonObject &o, PostoDoFicheiro &p, QVariantMap &r)
{
    p.url = textoAparado(o, "sync_servidor_url");
    p.chave = textoAparado(o, "sync_api_key");
    const QJsonValue lojaFicheiro = o.value(QStringLiteral("sync_loja_id"));
    p.lojaId = jsonValorInteiro(lojaFicheiro);
    p.loja = QString::number(p.lojaId);
    p.lojaNome = textoSemControlo(jsonTexto(o, QStringLiteral("loja_nome")));
    if (p.url.isEmpty() || p.chave.isEmpty() || lojaFicheiro.isUndefined())
        recusar(r, "campos", QStringLiteral("erro.ficheiro_config_incompleto"));
    // A store id that is no positive whole number (text, fraction, beyond an
    // int, 0 or below) would leave the client unconfigured: said as such.
    else if (p.lojaId <= 0)
        recusar(r, "loja", QStringLiteral("erro.ficheiro_loja_invalida"),
                {{QStringLiteral("valor"), valorNoFicheiro(lojaFicheiro)}});
    else if (!valorCabecalhoSeguro(p.chave))
        recusar(r, "valor", QStringLiteral("sync.erro_valor_controlo"),
                {{QStringLiteral("campo"), QStringLiteral("sync_api_key")}});
    // The key goes only to an address the client may call.
    else if (!enderecoAceite(QUrl(p.url)))
        recusar(r, "endereco", QStringLiteral("sync.erro_endereco_inseguro"));
    else
        return true;
    return false;
}

// The settings a station's file writes: the back office, the station, and
// (unless the local data stay) the fiscal module while no document exists
// and the store identity.
QList<QPair<QString, QString>> definicoesDoPosto(DatabaseManager &db, const QJsonObject &o, const PostoDoFicheiro &p,
                                                 bool limpar, bool manterDadosLocais)
{
    QList<QPair<QString, QString>> escrever{{QStringLiteral("sync_servidor_url"), p.url},
                                            {QStringLiteral("sync_api_key"), p.chave},
                                            {QStringLiteral("sync_loja_id"), p.loja}};
    if (o.contains(QStringLiteral("sync_posto"))) {
        const int posto = jsonInteiro(o, QStringLiteral("sync_posto"));
        escrever.append({QStringLiteral("sync_posto"), QString::number(posto < 2 ? 1 : posto)});
    } else if (db.configStr(QStringLiteral("sync_posto")).isEmpty()) {
        escrever.append({QStringLiteral("sync_posto"), QStringLiteral("1")});
    }
    escrever.append({QStringLiteral("sync_historico_verificado"), QStringLiteral("0")});
    if (!p.lojaNome.isEmpty())
        escrever.append({QStringLiteral("loja_nome"), p.lojaNome});
    if (!manterDadosLocais) {
        // The module only while no document exists (after a wipe none does).
        const QString modulo = textoAparado(o, "fiscal_modulo");
        if (!modulo.isEmpty() && (limpar || !db.contarDocumentos()))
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
    return escrever;
}

// The wipe (when asked) and the settings in one transaction. False with r's
// refusal.
bool gravarPosto(DatabaseManager &db, const QList<QPair<QString, QString>> &escrever, bool limpar, QVariantMap &r)
{
    QString erro;
    TransacaoBd transacao(db.ligacao());
    if (!transacao.aberta()) {
        recusar(r, "gravar", QStringLiteral("gestao.sync_trocar_loja_erro_limpar"),
                {{QStringLiteral("erro"), transacao.erro()},
                 {QStringLiteral("backup"), r.value(QStringLiteral("caminhoBackup"))}});
        return false;
    }
    if (limpar && !db.limparDadosLocais(erro)) {
        recusar(r, "limpar", QStringLiteral("gestao.sync_trocar_loja_erro_limpar"),
                {{QStringLiteral("erro"), erro}, {QStringLiteral("backup"), r.value(QStringLiteral("caminhoBackup"))}});
        return false;
    }
    QList<QPair<QString, QVariant>> valores;
    for (const auto &p : std::as_const(escrever))
        valores.append({p.first, p.second});
    if (!db_escreverConfigs(db.ligacao(), valores, erro) || !transacao.confirmar()) {
        if (erro.isEmpty())
            erro = transacao.erro();
        r.insert(QStringLiteral("motivo"), QStringLiteral("gravar"));
        r.insert(QStringLiteral("erro"), erro);
        return false;
    }
    return true;
}

} // namespace

QVariantMap DatabaseManager::importarConfigJsonQml(const QString &caminhoOuUrl, bool forcarTroca,
                                                   bool manterDadosLocais)
{
    QVariantMap r{{QStringLiteral("ok"), false}, {QStringLiteral("precisaTrocarLoja"), false}};
    QJsonObject o;
    if (!lerObjeto(caminhoOuUrl, o, r))
        return r;
    if (o.value(QStringLiteral("tipo")).toString() == QLatin1String("monitor_central"))
        return importarMonitorCentral(*this, o, r);
    PostoDoFicheiro p;
    if (!lerPosto(o, p, r))
        return r;

    const QString atual = configStr(QStringLiteral("sync_loja_id"), QStringLiteral("0"));
    if (!atual.isEmpty() && atual != QLatin1String("0") && atual != p.loja) {
        if (!forcarTroca) {
            r.insert(QStringLiteral("precisaTrocarLoja"), true);
            r.insert(QStringLiteral("lojaAnterior"), configStr(QStringLiteral("loja_nome"), atual));
            r.insert(QStringLiteral("lojaNova"), p.lojaNome.isEmpty() ? p.loja : p.lojaNome);
            r.insert(QStringLiteral("novoUrl"), p.url);
            r.insert(QStringLiteral("novoApiKey"), p.chave);
            r.insert(QStringLiteral("novoLojaId"), p.lojaId);
            return recusar(r, "outra_loja", QStringLiteral("erro.posto_configurado_outra_loja"));
        }
    }
    // A switch that drops the local data: the safety copy first, then the
    // wipe and the settings in one transaction.
    const bool limpar = !atual.isEmpty() && atual != QLatin1String("0") && atual != p.loja && !manterDadosLocais;
    if (limpar) {
        QString copia;
        QString erro;
        if (!backupSeguranca(copia, erro))
            return recusar(r, "backup", QStringLiteral("gestao.sync_trocar_loja_erro_backup"),
                           {{QStringLiteral("erro"), erro}});
        r.insert(QStringLiteral("caminhoBackup"), QFileInfo(copia).fileName());
    }
    if (!gravarPosto(*this, definicoesDoPosto(*this, o, p, limpar, manterDadosLocais), limpar, r))
        return r;
    AppFiscal::carregar(this);
    r.insert(QStringLiteral("ok"), true);
    r.insert(QStringLiteral("loja"), p.lojaNome);
    r.insert(QStringLiteral("lojaId"), p.loja);
    r.insert(QStringLiteral("url"), p.url);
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
