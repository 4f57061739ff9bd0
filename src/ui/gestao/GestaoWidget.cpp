#include "ui/gestao/GestaoWidget.h"

#include "db/DatabaseManager.h"
#include "sync/FonteNovaSerie.h"
#include "ui/CoresTema.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSizePolicy>

QPushButton *criarBotaoCartao(const QString &icone, const QString &titulo, const QString &descricao)
{
    // A push button does not wrap its text: the title and the description are
    // labels inside it, so a long description wraps instead of being cut.
    auto *b = new QPushButton;
    b->setAccessibleName(icone + QStringLiteral("  ") + titulo + QLatin1Char('\n') + descricao);
    auto *v = new QVBoxLayout(b);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(4);
    auto *t = new QLabel(icone + QStringLiteral("  ") + titulo);
    auto *d = new QLabel(descricao);
    t->setObjectName(QStringLiteral("cartaoTitulo"));
    d->setObjectName(QStringLiteral("cartaoDescricao"));
    d->setWordWrap(true);
    for (QLabel *l : {t, d}) {
        l->setTextFormat(Qt::PlainText);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setStyleSheet(QStringLiteral("background: transparent; border: none; padding: 0; color: " COR_CINZA_100 ";"));
    }
    t->setStyleSheet(t->styleSheet() + QStringLiteral(" font-size: 15px; font-weight: bold;"));
    d->setStyleSheet(d->styleSheet() + QStringLiteral(" font-size: 13px; color: " COR_CINZA_300 ";"));
    v->addWidget(t);
    v->addWidget(d);
    v->addStretch(1);
    b->setMinimumHeight(110);
    b->setMinimumWidth(300);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 10px; color: " COR_CINZA_100 "; "
        "font-size: 15px; font-weight: bold; text-align: left; padding: 16px 20px; min-height: 110px; }"
        "QPushButton:hover { background: " COR_CARTAO_REALCE "; border-color: " COR_AMBAR "; }"
        "QPushButton:disabled { color: " COR_CINZA_500 "; border-color: " COR_CARTAO_APAGADO "; }"));
    return b;
}

GestaoWidget::GestaoWidget(DatabaseManager *db, QWidget *parent) : QWidget(parent), m_db(db) {}

GestaoWidget::~GestaoWidget() = default;

void GestaoWidget::definirOperador(int operadorId)
{
    m_operadorId = operadorId;
    if (m_novaSerieBotao)
        m_novaSerieBotao->setEnabled(m_db && m_db->operadorEhSuperUser(operadorId));
}

void GestaoWidget::reimprimirDocumento(int) {}

void GestaoWidget::atualizarDocumentos() {}
