#include "ui/gestao/GestaoWidget.h"

#include "db/DatabaseManager.h"
#include "sync/FonteNovaSerie.h"

#include <QPushButton>
#include <QSizePolicy>

QPushButton *criarBotaoCartao(const QString &icone, const QString &titulo, const QString &descricao)
{
    auto *b = new QPushButton(icone + QStringLiteral("  ") + titulo + QLatin1Char('\n') + descricao);
    b->setMinimumHeight(110);
    b->setMinimumWidth(300);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { background: #1f2937; border: 1px solid #374151; border-radius: 10px; color: #f3f4f6; "
        "font-size: 15px; font-weight: bold; text-align: left; padding: 16px 20px; min-height: 0; }"
        "QPushButton:hover { background: #273244; border-color: #f59e0b; }"
        "QPushButton:disabled { color: #6b7280; border-color: #2b3340; }"));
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
