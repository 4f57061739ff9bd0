#include "devices/DestinoImpressao.h"

#include "devices/ImpressoraInfo.h"

DestinoImpressao destinoImpressao(const QList<ImpressoraInfo> &impressoras)
{
    for (const ImpressoraInfo &i : impressoras) {
        if (!i.ativo || !i.por_defeito)
            continue;
        if (i.tipo == QLatin1String("fisica") && !i.destino.trimmed().isEmpty())
            return DestinoImpressao{DestinoImpressao::Talao, i.destino};
        if (i.tipo == QLatin1String("ecra"))
            return DestinoImpressao{DestinoImpressao::Ecra, QString()};
    }
    return DestinoImpressao{};
}
