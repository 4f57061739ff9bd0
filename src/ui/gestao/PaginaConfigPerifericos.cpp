#include "ui/gestao/PaginaConfigPerifericos.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/dispositivos/PaginaBalancas.h"
#include "ui/dispositivos/PaginaImpressorasWidget.h"
#include "ui/dispositivos/PaginaSeccoesWidget.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/i18n/I18nPerguntas.h"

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
    : QWidget(parent), m_db(db), m_fonte(std::move(fonte))
{
    setObjectName(QStringLiteral("paginaConfigPerifericos"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_abas = new QTabWidget;
    m_abas->setObjectName(QStringLiteral("abasPerifericos"));
    m_abas->setStyleSheet(estiloSeparadores);
    v->addWidget(m_abas, 1);
    construirAbas();
}

void PaginaConfigPerifericos::construirAbas()
{
    m_seccoes = new PaginaSeccoesWidget(m_db);
    m_dispositivos = new PaginaPerifericos(nullptr, m_fonte, false);
    m_impressoras = new PaginaImpressorasWidget(m_db);
    m_balancas = new PaginaBalancas(m_db);

    // The printers tab: the printers page, then the receipt switches.
    auto *abaImpressoras = new QWidget;
    abaImpressoras->setObjectName(QStringLiteral("abaImpressoras"));
    abaImpressoras->setAttribute(Qt::WA_StyledBackground, true);
    abaImpressoras->setStyleSheet(QStringLiteral("#abaImpressoras { background: " COR_FUNDO_JANELA "; }"));
    auto *vi = new QVBoxLayout(abaImpressoras);
    vi->setContentsMargins(0, 0, 0, 12);
    vi->setSpacing(4);
    vi->addWidget(m_impressoras, 1);
    const bool direta = m_db && m_db->configStr(QStringLiteral("receipt_impressao_direta"), QStringLiteral("0"))
                                    == QLatin1String("1");
    const bool previsualizar = !m_db
        || m_db->configStr(QStringLiteral("receipt_mostrar_previsualizacao"), QStringLiteral("1")) == QLatin1String("1");
    m_chkImpressaoDireta =
        interruptor("gestao.config_impressao_direta_toggle", QStringLiteral("receipt_impressao_direta"), direta);
    m_chkImpressaoDireta->setObjectName(QStringLiteral("chkImpressaoDireta"));
    auto *info = new QLabel(t("gestao.config_impressao_direta_info"));
    info->setWordWrap(true);
    info->setContentsMargins(56, 0, 20, 0);
    info->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px; background: transparent;"));
    m_chkPrevisualizacao = interruptor("gestao.config_impressao_preview_toggle",
                                       QStringLiteral("receipt_mostrar_previsualizacao"), previsualizar);
    m_chkPrevisualizacao->setObjectName(QStringLiteral("chkPrevisualizacao"));
    vi->addWidget(m_chkImpressaoDireta);
    vi->addWidget(info);
    vi->addWidget(m_chkPrevisualizacao);

    m_abas->addTab(m_seccoes, t("gestao.config_tab_seccoes"));
    m_abas->addTab(m_dispositivos, t("gestao.config_tab_dispositivos"));
    m_abas->addTab(abaImpressoras, t("gestao.config_tab_impressoras"));
    m_abas->addTab(m_balancas, t("gestao.config_tab_balancas"));
}

QCheckBox *PaginaConfigPerifericos::interruptor(const char *chaveTexto, const QString &chave, bool marcado)
{
    auto *c = new QCheckBox(t(chaveTexto));
    c->setStyleSheet(QStringLiteral("QCheckBox { color: " COR_CINZA_300 "; font-size: 13px; background: transparent;"
                                    " border: none; min-height: 44px; margin-left: 20px; spacing: 10px; }")
                     + estiloCaixasSelecaoGestao);
    // The stored state first, then the handler: building writes nothing.
    c->setChecked(marcado);
    connect(c, &QCheckBox::toggled, this, [this, c, chave](bool on) {
        QString erro;
        if (!m_db || m_db->gravarConfigs({{chave, on ? QStringLiteral("1") : QStringLiteral("0")}}, erro))
            return;
        {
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
    const int atual = m_abas->currentIndex();
    QList<QWidget *> velhas;
    for (int i = 0; i < m_abas->count(); ++i)
        velhas << m_abas->widget(i);
    m_abas->clear();
    qDeleteAll(velhas);
    construirAbas();
    m_abas->setCurrentIndex(atual);
}

void PaginaConfigPerifericos::atualizar()
{
    m_seccoes->atualizarSeccoes();
    m_impressoras->atualizarImpressoras();
    m_balancas->atualizarBalancas();
}
