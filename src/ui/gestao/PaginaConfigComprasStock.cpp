/*
 * Builds a card with one radio button per stored value and turns a choice into a database write.
 * The constructor reads the setting, checks the matching option and only then connects the group,
 * so building the page writes nothing. Each button is kept beside its value in m_opcoes, which the
 * slot searches from button to value and opcao from value to button. Labels are kept with their
 * keys in m_rotulos so that retraduzir can set them again.
 */
#include "ui/gestao/PaginaConfigComprasStock.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/i18n/I18nPerguntas.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

namespace {

const char *const kChave = "stock_inv_desvio";

} // namespace

PaginaConfigComprasStock::PaginaConfigComprasStock(DatabaseManager *db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("paginaConfigComprasStock"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(14);
    v->setAlignment(Qt::AlignTop);

    const CartaoConfig moldura = criarMolduraCartao(QStringLiteral("cardComprasStock"), QMargins(18, 16, 18, 16), 10);
    QWidget *cartao = moldura.cartao;
    cartao->setStyleSheet(cartao->styleSheet() + QStringLiteral(
        "QRadioButton { color: " COR_CINZA_300 "; font-size: 14px; background: transparent; min-height: 44px;"
        " spacing: 10px; }"
        "QRadioButton::indicator { width: 20px; height: 20px; border: 2px solid " COR_CINZA_400 "; border-radius: 12px;"
        " background: " COR_FUNDO_PAINEL "; }"
        "QRadioButton::indicator:checked { background: " COR_AMBAR "; border-color: " COR_AMBAR "; }"));
    QVBoxLayout *c = moldura.layout;
    const auto rotulo = [this](const QString &chave, const QString &estilo) {
        auto *l = new QLabel(I18n::t(chave));
        l->setTextFormat(Qt::PlainText);
        l->setStyleSheet(estilo);
        l->setProperty("i18nKey", chave);
        m_rotulos.append({l, chave});
        return l;
    };
    c->addWidget(rotulo(QStringLiteral("cs.cfg_desvio"),
                        QStringLiteral("color: " COR_CINZA_100
                                       "; font-size: 15px; font-weight: bold; background: transparent; border: none;")));

    QString atual = m_db ? m_db->configStr(QString::fromLatin1(kChave), QStringLiteral("papel")).trimmed()
                         : QStringLiteral("papel");
    // A stored value that is empty or only spaces counts as "papel"; another unknown value stays
    // as read and matches no option.
    if (atual.isEmpty())
        atual = QStringLiteral("papel");
    auto *grupo = new QButtonGroup(this);
    grupo->setExclusive(true);
    for (const char *valor : {"sempre", "papel", "nunca"}) {
        const QString v = QString::fromLatin1(valor);
        auto *r = new QRadioButton(I18n::t(QStringLiteral("cs.cfg_desvio_") + v));
        r->setObjectName(QStringLiteral("opcaoDesvio_") + v);
        r->setChecked(v == atual);
        grupo->addButton(r);
        m_opcoes.append({r, v});
        c->addWidget(r);
    }
    QLabel *nota = rotulo(QStringLiteral("cs.cfg_desvio_nota"),
                          QStringLiteral("color: " COR_CINZA_500 "; font-size: 12px; background: transparent; border: none;"));
    nota->setWordWrap(true);
    c->addWidget(nota);
    v->addWidget(cartao);
    v->addStretch(1);

    // Shared with the slot, which outlives the constructor: the last value known to be stored,
    // moved on only after a successful write.
    auto anterior = std::make_shared<QString>(atual);
    connect(grupo, &QButtonGroup::buttonToggled, this, [this, grupo, anterior](QAbstractButton *b, bool marcado) {
        // A change of option toggles two buttons, one off and one on; only the one turned on leads
        // to a write.
        if (!marcado || !m_db)
            return;
        QString valor;
        for (const auto &[r, v] : std::as_const(m_opcoes))
            if (r == b)
                valor = v;
        QString erro;
        if (m_db->gravarConfigs({{QString::fromLatin1(kChave), valor}}, erro)) {
            *anterior = valor;
            return;
        }
        {
            // Checking the old option toggles buttons again; with the group blocked that does not
            // start a second write.
            const QSignalBlocker bloqueio(grupo);
            QRadioButton *antes = opcao(*anterior);
            if (antes)
                antes->setChecked(true);
            else {
                // No option was checked before, as the stored value is none of the three. An
                // exclusive group refuses to uncheck its checked button, so exclusivity is lifted
                // for that one step.
                grupo->setExclusive(false);
                b->setChecked(false);
                grupo->setExclusive(true);
            }
        }
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")),
                     I18n::t(QStringLiteral("gestao.config_erro_gravar_definicao"), {{"erro", erro}}));
    });
}

QRadioButton *PaginaConfigComprasStock::opcao(const QString &valor) const
{
    for (const auto &[r, v] : m_opcoes)
        if (v == valor)
            return r;
    return nullptr;
}

void PaginaConfigComprasStock::retraduzir()
{
    for (const auto &[l, chave] : std::as_const(m_rotulos))
        l->setText(I18n::t(chave));
}
