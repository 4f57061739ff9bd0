/*
 * Builds the utilities page and gives it callbacks, so that its actions run in GestaoWidget, which
 * keeps the dialogs and the synchronisation.
 */
#include "ui/gestao/GestaoWidget.h"

#include "ui/gestao/PaginaUtilitarios.h"

#include <QLabel>

QWidget *GestaoWidget::construirUtilitarios()
{
    AcoesUtilitarios acoes;
    acoes.abrirSeriesAt = [this]() { dialogoSeriesAt(); };
    acoes.novaSerie = [this](bool obrigatorio) { return dialogoNovaSerie(obrigatorio); };
    // The operator id itself has not changed; definirOperador runs again for its effects, before
    // the synchronisation counts are read.
    acoes.estadoMudou = [this]() {
        definirOperador(m_operadorId);
        atualizarSincronismo();
    };
    acoes.verificarRestauroHistorico = [this]() { verificarRestauroHistorico(); };
    acoes.executarSincronizacao = [this]() { executarSincronizacao(); };
    paginaUtilitarios = new PaginaUtilitarios(m_db, acoes);
    paginaUtilitarios->definirWebSync(m_webSync);
    paginaUtilitarios->definirOperador(m_operadorId);
    // The credentials line follows the credentials dialog and every sync run.
    m_credenciaisAtLabel = paginaUtilitarios->findChild<QLabel *>(QStringLiteral("rotuloCredenciaisAt"));
    return paginaUtilitarios;
}
