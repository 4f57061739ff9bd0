/*
 * Shows which store the installation is bound to and lets a super user bind it to another from a
 * JSON file. The page is built once with blank values, which are read from the database on each
 * refresh. An import first tries the file as it is; when that would change the store, the user is
 * asked and the import is repeated with the switch confirmed. The sync client may point at the new
 * store before the database does, so an abandoned switch has to reload its settings. After a good
 * import the pages are refreshed, the pause on sync runs is lifted and a run is started.
 */
#include "ui/gestao/GestaoWidget.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sync/PausaCorridas.h"
#include "sync/WebSyncClient.h"
#include "ui/CursorEspera.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaFicheiro.h"

#include <QDebug>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString t(const char *chave, const QVariantMap &vars = {})
{
    return I18n::t(QString::fromLatin1(chave), vars);
}

QString tituloSync()
{
    return t("gestao.sync_titulo_msg");
}

} // namespace

// A key of eight characters or fewer shows the ellipsis alone, since four visible characters would
// be half of it or more: "abcdefgh" gives "…", while "abcdefghi" gives "…fghi".
QString mascararChaveApi(const QString &chave)
{
    // The end only: enough to tell two keys apart, never enough to use one.
    return chave.size() > 8 ? QStringLiteral("…") + chave.right(4) : QStringLiteral("…");
}

// Builds the card with its four values still unset; atualizarConfigLoja fills them from the
// database. The labels are kept in members for that reason.
QWidget *GestaoWidget::construirConfigLoja()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("paginaConfigLoja"));
    auto *v = new QVBoxLayout(pagina);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(18);
    v->setAlignment(Qt::AlignTop);
    const CartaoConfig c = criarCartaoConfig(14, 620);
    v->addWidget(c.cartao);
    v->addStretch(1);
    c.layout->addWidget(criarLabelI18n(QStringLiteral("gestao.config_loja_titulo"), estiloTituloSecaoConfig));
    c.layout->addWidget(criarSeparadorConfig());
    QLabel *info = criarLabelI18n(QStringLiteral("gestao.config_loja_info"), estiloDicaConfig);
    info->setWordWrap(true);
    c.layout->addWidget(info);
    // The label pointer is taken by reference, so one call both creates the value label and stores
    // it in the member passed in.
    const auto linha = [&](const char *chave, QLabel *&valor, const char *nome) {
        valor = criarValorConfig();
        valor->setObjectName(QString::fromLatin1(nome));
        c.layout->addWidget(criarLinhaConfig(criarLabelI18n(QString::fromLatin1(chave), estiloLegendaConfig), valor));
    };
    linha("gestao.config_loja_servidor", rotuloServidorLoja, "rotuloServidorLoja");
    linha("gestao.config_loja_api_key", rotuloApiKeyLoja, "rotuloApiKeyLoja");
    linha("gestao.config_loja_id", rotuloIdLoja, "rotuloIdLoja");
    linha("gestao.config_loja_nome", rotuloNomeLoja, "rotuloNomeLoja");
    c.layout->addSpacing(4);
    botaoImportarConfig = new QPushButton(t("gestao.sync_importar_config"));
    botaoImportarConfig->setObjectName(QStringLiteral("botaoImportarConfig"));
    // The text above was looked up once, in the language of that moment. The key stays on the
    // button, and the button goes into botoesI18n, so that the text can be looked up again.
    botaoImportarConfig->setProperty("i18nKey", QStringLiteral("gestao.sync_importar_config"));
    botaoImportarConfig->setStyleSheet(estiloBotaoPrimarioConfig);
    botoesI18n << botaoImportarConfig;
    c.layout->addWidget(botaoImportarConfig);
    connect(botaoImportarConfig, &QPushButton::clicked, this, &GestaoWidget::importarConfigLoja);
    return pagina;
}

// Rereads the binding from the database, so it can be called after any change. The four labels are
// created together, so testing the first one tells whether the page has been built.
void GestaoWidget::atualizarConfigLoja()
{
    if (!rotuloServidorLoja || !m_db)
        return;
    const QString naoConfigurado = t("gestao.sync_nao_configurado");
    const QString url = m_db->configStr(QStringLiteral("sync_servidor_url"), QString());
    rotuloServidorLoja->setText(url.isEmpty() ? naoConfigurado : url);
    const QString chave = m_db->configStr(QStringLiteral("sync_api_key"), QString());
    rotuloApiKeyLoja->setText(chave.isEmpty() ? naoConfigurado : mascararChaveApi(chave));
    // A missing id reads as "0", and both "0" and an empty text count as no store: an id of 12 is
    // shown as "12", an id of 0 as not configured.
    const QString id = m_db->configStr(QStringLiteral("sync_loja_id"), QStringLiteral("0"));
    rotuloIdLoja->setText(id.isEmpty() || id == QLatin1String("0") ? naoConfigurado : id);
    const QString nome = m_db->configStr(QStringLiteral("loja_nome"), QString());
    rotuloNomeLoja->setText(nome.isEmpty() ? QStringLiteral("—") : nome);
}

// Runs in two passes: the first import either applies the file or reports that the store would
// change, and the second applies it once the user has agreed. Every return between pointing the
// client at the new store and a successful second pass must call repor.
void GestaoWidget::importarConfigLoja()
{
    if (!m_db)
        return;
    // The button is enabled only for super users; checked again here.
    if (!m_db->operadorEhSuperUser(m_operadorId)) {
        I18n::avisar(this, t("comum.erro"), t("gestao.config_util_super_admin_aviso"));
        return;
    }
    const QString caminho =
        EscolhaFicheiro::escolherFicheiro(this, t("gestao.sync_importar_titulo_dialogo"), QStringLiteral("JSON (*.json)"));
    if (caminho.isEmpty())
        return;
    // Turns the reason code of a failed import into a message. Failures of the backup or of the
    // wipe are shown as critical, with the error text itself; an unknown code also falls back to
    // that text.
    const auto recusa = [this](const QVariantMap &r) {
        const QString motivo = r.value(QStringLiteral("motivo")).toString();
        const QString erro = r.value(QStringLiteral("erro")).toString();
        if (motivo == QLatin1String("ler"))
            I18n::avisar(this, tituloSync(), t("gestao.sync_importar_erro_ler"));
        else if (motivo == QLatin1String("json"))
            I18n::avisar(this, tituloSync(), t("gestao.sync_importar_erro_json"));
        else if (motivo == QLatin1String("campos"))
            I18n::avisar(this, tituloSync(), t("gestao.sync_importar_erro_campos"));
        else if (motivo == QLatin1String("backup") || motivo == QLatin1String("limpar"))
            QMessageBox::critical(this, tituloSync(), erro);
        else
            I18n::avisar(this, tituloSync(), erro);
    };
    // Used twice during a store switch, because the dialogs in between run the event loop and the
    // state can change while they are open. With no client nothing can be running, so the answer
    // is false.
    const auto ocupado = [this] {
        return m_webSync && (m_webSync->sincronizacaoEmCurso() || m_webSync->restauroEmCurso());
    };
    // No run starts until the new binding is written; the page's own comes last.
    PausaCorridas pausa(m_webSync);

    // The file read and checked, the binding compared: same or no store applies at once.
    QVariantMap r = m_db->importarConfigJsonQml(caminho);
    bool manterDados = false;
    QString backup;
    if (!r.value(QStringLiteral("ok")).toBool()) {
        // A plain refusal ends here with nothing switched; only the need to change store goes on
        // to the questions.
        if (!r.value(QStringLiteral("precisaTrocarLoja")).toBool()) {
            recusa(r);
            return;
        }
        const QString atual = m_db->configStr(QStringLiteral("sync_loja_id"), QStringLiteral("0"));
        const QString nomeAtual = m_db->configStr(QStringLiteral("loja_nome"), QString());
        // The question names the present store by its name, or by its id when no name is stored.
        const QVariantMap nomes{{QStringLiteral("anterior"), nomeAtual.isEmpty() ? atual : nomeAtual},
                                {QStringLiteral("nova"), r.value(QStringLiteral("lojaNova"))}};
        // A run under way would go on against the new store once the client is pointed there.
        if (ocupado()) {
            I18n::avisar(this, tituloSync(), t("sync.erro_sincronizacao_em_curso"));
            return;
        }
        bool vazia = false;
        bool sabido = false;
        if (m_webSync) {
            // Pointed at the new store for the question only.
            m_webSync->configurar(r.value(QStringLiteral("novoUrl")).toString(),
                                  r.value(QStringLiteral("novoApiKey")).toString(),
                                  r.value(QStringLiteral("novoLojaId")).toInt());
            QString nomeServidor;
            QString erro;
            sabido = m_webSync->lojaVaziaNoServidor(vazia, nomeServidor, erro);
        }
        // Puts the client back on the binding held in the database, undoing the temporary one set
        // above for the question.
        const auto repor = [this] {
            if (m_webSync)
                m_webSync->carregarConfigDaBd();
        };
        // Local data are kept only when the server has answered and the new store is empty. An
        // unanswered question, or no client at all, leaves sabido false and leads to the general
        // question, as for a store that has data.
        if (sabido && vazia) {
            if (!I18n::perguntarSimNao(this, tituloSync(), t("gestao.sync_trocar_loja_vazia_pergunta", nomes), false)) {
                repor();
                return;
            }
            I18n::informar(this, tituloSync(), t("gestao.sync_trocar_loja_vazia_ok"));
            manterDados = true;
        } else if (!I18n::perguntarSimNao(this, tituloSync(), t("gestao.sync_trocar_loja_pergunta", nomes), false)) {
            repor();
            return;
        }
        // A run or a restore started while the questions were open: not now.
        if (ocupado()) {
            repor();
            I18n::avisar(this, tituloSync(), t("sync.erro_sincronizacao_em_curso"));
            return;
        }
        {
            CursorEspera espera;
            // The same path goes in again, now with the switch confirmed and the choice about
            // local data. The answer replaces the first one, so the name, id and address used
            // further down come from this pass.
            r = m_db->importarConfigJsonQml(caminho, true, manterDados);
        }
        if (!r.value(QStringLiteral("ok")).toBool()) {
            repor();
            recusa(r);
            return;
        }
        backup = r.value(QStringLiteral("caminhoBackup")).toString();
        if (!manterDados)
            I18n::informar(this, tituloSync(), t("gestao.sync_trocar_loja_ok", {{QStringLiteral("backup"), backup}}));
    }

    const QString nome = r.value(QStringLiteral("loja")).toString();
    if (!nome.isEmpty())
        emit nomeLojaAtualizado(nome);
    if (m_webSync) {
        // The client may still hold the old binding or the temporary one, so it is reloaded before
        // the requests below go out to the store.
        m_webSync->carregarConfigDaBd();
        bool vazia = false;
        QString nomeServidor;
        QString erro;
        // The local profile is sent only to a store the server reports as empty, so that one
        // already in use keeps its own.
        if (m_webSync->lojaVaziaNoServidor(vazia, nomeServidor, erro) && vazia) {
            QVariantMap perfil;
            for (const QString &c : AppFiscal::chavesLoja()) {
                if (c == QLatin1String("nome"))
                    continue;
                // Profile keys are stored locally with the prefix "loja_", so "nome" would be read
                // from "loja_nome". Blank values are left out, and with none left nothing is sent.
                const QString valor = m_db->configStr(QStringLiteral("loja_") + c, QString()).trimmed();
                if (!valor.isEmpty())
                    perfil.insert(c, valor);
            }
            bool aplicado = false;
            // A failure is only logged: the binding is already stored, and the import goes on.
            if (!perfil.isEmpty() && !m_webSync->enviarPerfilLoja(perfil, aplicado, erro))
                qWarning().noquote() << "Sync: perfil da loja não enviado —" << erro;
            // The text of a failed profile upload must not stay here, as the check on zones and
            // tables below reads the same variable.
            erro.clear();
        }
        // The local zones and tables when the store has none; a failure leaves it as it was.
        int zonas = 0;
        int mesas = 0;
        // The call can return true and still leave an error text, so both are looked at.
        if (!m_webSync->enviarZonasMesasSeVazio(zonas, mesas, erro) || !erro.isEmpty())
            qWarning().noquote() << "Sync: zonas e mesas não enviadas —" << erro;
    }
    atualizarSincronismo();
    atualizarConfigLoja();
    atualizarConfigGeral();
    I18n::informar(this, tituloSync(),
                   t("gestao.sync_importar_ok", {{QStringLiteral("loja"), nome},
                                                 {QStringLiteral("id"), r.value(QStringLiteral("lojaId"))},
                                                 {QStringLiteral("url"), r.value(QStringLiteral("url"))}}));
    // The pause has to end before the page starts its own run below. The history check comes
    // first, so that a restore is offered before the normal run.
    pausa.libertar();
    verificarRestauroHistorico();
    executarSincronizacao();
}
