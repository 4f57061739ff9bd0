/*
 * Checks the form of a series validation code and turns validity and environment into translated
 * texts and theme colours.
 */
#include "ui/gestao/ValidacaoSerieAt.h"

#include "fiscal/FiscalManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"

#include <QBrush>
#include <QColor>
#include <QTableWidgetItem>

bool codigoValidacaoSerieValido(const QString &codigo)
{
    return codigoValidacaoValido(codigo);
}

void marcarCelulaValidacao(QTableWidgetItem *item, bool valido)
{
    // A null item is ignored, so a cell that was never created can be passed.
    if (!item)
        return;
    item->setText(valido ? QStringLiteral("\u2714") : QString());
    item->setForeground(QBrush(QColor(valido ? QStringLiteral(COR_VERDE_BOTAO_REALCE) : QStringLiteral(COR_CINZA_400))));
    item->setToolTip(I18n::t(valido ? QStringLiteral("fis.at_col_valida_sim") : QStringLiteral("fis.at_col_valida_nao")));
}

QString rotuloAmbienteAt(int producao)
{
    // Any value but 1 counts as test.
    return I18n::t(producao == 1 ? QStringLiteral("fis.at_ws_ambiente_producao")
                                 : QStringLiteral("fis.at_ws_ambiente_teste"));
}
