/*
 * Builds the four peripherals tabs from ready-made device pages and adds two receipt switches
 * under the printers table. The constructor creates the tabs and switches without texts, and
 * retextar() then fills them in; retraduzir() repeats that step before passing the language change
 * on to the pages. Both switches come from interruptor(), which ties one checkbox to one stored
 * "1"/"0" setting. retextar() addresses the tabs by index, so its numbers must follow the order of
 * the addTab() calls.
 */
#include "ui/gestao/PaginaConfigPerifericos.h"

#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/dispositivos/PaginaBalancas.h"
#include "ui/dispositivos/PaginaImpressorasWidget.h"
#include "ui/dispositivos/PaginaSeccoesWidget.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/layout/EtiquetaQuebraGuardada.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString t(const char *chave)
{
    return I18n::t(QString::fromLatin1(chave));
}

} // namespace

PaginaConfigPerifericos::PaginaConfigPerifericos(DatabaseManager *db, FonteImpressoras fonte, QWidget *parent)
    : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("paginaConfigPerifericos"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_abas = new QTabWidget;
    m_abas->setObjectName(QStringLiteral("abasPerifericos"));
    m_abas->setStyleSheet(estiloSeparadores);
    v->addWidget(m_abas, 1);

    // The pages start without a parent; addTab() further down hands them to the tab widget, which
    // then owns them.
    m_seccoes = new PaginaSeccoesWidget(m_db);
    m_dispositivos = new PaginaPerifericos(nullptr, std::move(fonte), false);
    m_impressoras = new PaginaImpressorasWidget(m_db);
    m_balancas = new PaginaBalancas(m_db);

    // Under the printers table: the two receipt switches, read now (building
    // writes nothing) and stored at every toggle.
    const bool direta = m_db && m_db->configStr(QStringLiteral("receipt_impressao_direta"), QStringLiteral("0"))
                                    == QLatin1String("1");
    // The two defaults are opposite: with nothing stored, direct printing is off and the preview
    // is on. A missing database gives the same pair, since && stops at false and || stops at true.
    const bool previsualizar = !m_db
        || m_db->configStr(QStringLiteral("receipt_mostrar_previsualizacao"), QStringLiteral("1")) == QLatin1String("1");
    m_chkImpressaoDireta = interruptor(QStringLiteral("receipt_impressao_direta"), direta);
    m_chkImpressaoDireta->setObjectName(QStringLiteral("chkImpressaoDireta"));
    m_infoImpressaoDireta = new EtiquetaQuebraGuardada;
    m_infoImpressaoDireta->setObjectName(QStringLiteral("infoImpressaoDireta"));
    m_infoImpressaoDireta->setContentsMargins(36, 0, 0, 0);
    m_infoImpressaoDireta->setStyleSheet(
        QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px; background: transparent;"));
    m_chkPrevisualizacao = interruptor(QStringLiteral("receipt_mostrar_previsualizacao"), previsualizar);
    m_chkPrevisualizacao->setObjectName(QStringLiteral("chkPrevisualizacao"));
    // The switches and the note get their parent and place only here, so the printers page must
    // keep a QVBoxLayout as its own layout.
    if (auto *vi = qobject_cast<QVBoxLayout *>(m_impressoras->layout())) {
        vi->addWidget(m_chkImpressaoDireta);
        vi->addWidget(m_infoImpressaoDireta);
        vi->addWidget(m_chkPrevisualizacao);
    }

    m_abas->addTab(m_seccoes, QString());
    m_abas->addTab(m_dispositivos, QString());
    m_abas->addTab(m_impressoras, QString());
    m_abas->addTab(m_balancas, QString());
    // Has to come last: it uses the tabs, both switches and the note without testing them.
    retextar();
}

void PaginaConfigPerifericos::retextar()
{
    m_abas->setTabText(0, t("gestao.config_tab_seccoes"));
    m_abas->setTabText(1, t("gestao.config_tab_dispositivos"));
    m_abas->setTabText(2, t("gestao.config_tab_impressoras"));
    m_abas->setTabText(3, t("gestao.config_tab_balancas"));
    m_chkImpressaoDireta->setText(PrinterManager::textoImpressao(QStringLiteral("gestao.config_impressao_direta_toggle")));
    m_infoImpressaoDireta->setText(PrinterManager::textoImpressao(QStringLiteral("gestao.config_impressao_direta_info")));
    m_chkPrevisualizacao->setText(t("gestao.config_impressao_preview_toggle"));
}

// Returns the switch without text or parent: the constructor places it and retextar() names it.
QCheckBox *PaginaConfigPerifericos::interruptor(const QString &chave, bool marcado)
{
    auto *c = new QCheckBox;
    c->setStyleSheet(QStringLiteral("QCheckBox { color: " COR_CINZA_300 "; font-size: 13px; background: transparent;"
                                    " border: none; min-height: 44px; spacing: 10px; }")
                     + estiloCaixasSelecaoGestao);
    // The stored state first, then the handler: building writes nothing.
    c->setChecked(marcado);
    // Without a database the toggle is simply accepted and nothing is stored.
    connect(c, &QCheckBox::toggled, this, [this, c, chave](bool on) {
        QString erro;
        if (!m_db || m_db->gravarConfigs({{chave, on ? QStringLiteral("1") : QStringLiteral("0")}}, erro))
            return;
        {
            // setChecked() emits toggled, which would run this handler again and write a second
            // time. The block ends before the warning opens, so the switch reacts normally again
            // by then.
            const QSignalBlocker b(c);
            c->setChecked(!on);
        }
        I18n::avisar(this, t("comum.erro"),
                     I18n::t(QStringLiteral("gestao.config_erro_gravar_definicao"), {{"erro", erro}}));
    });
    return c;
}

void PaginaConfigPerifericos::retraduzir()
{
    retextar();
    m_seccoes->retraduzir();
    m_dispositivos->retraduzir();
    m_impressoras->retraduzir();
    m_balancas->retraduzir();
}

// The devices page has no part in this: it lists what the system offers, not rows of the database.
void PaginaConfigPerifericos::atualizar()
{
    m_seccoes->atualizarSeccoes();
    m_impressoras->atualizarImpressoras();
    m_balancas->atualizarBalancas();
}
