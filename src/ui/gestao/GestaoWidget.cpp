#include "ui/gestao/GestaoWidget.h"

#include "db/DatabaseManager.h"
#include "sync/FonteNovaSerie.h"

#include <QPushButton>

GestaoWidget::GestaoWidget(DatabaseManager *db, QWidget *parent) : QWidget(parent), m_db(db) {}

GestaoWidget::~GestaoWidget() = default;

void GestaoWidget::definirOperador(int operadorId)
{
    m_operadorId = operadorId;
    if (m_novaSerieBotao)
        m_novaSerieBotao->setEnabled(m_db && m_db->operadorEhSuperUser(operadorId));
}
