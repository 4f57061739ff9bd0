/*
 * Screens header values by Unicode category and tells which settings become header values.
 */
#include "http/CabecalhoSeguro.h"

bool valorCabecalhoSeguro(const QString &valor)
{
    // Tab is refused as well; an empty value passes.
    for (const QChar c : valor) {
        const QChar::Category k = c.category();
        if (k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

bool configEmCabecalho(const QString &chave)
{
    return chave == QLatin1String("sync_api_key") || chave == QLatin1String("monitor_central_chave");
}
