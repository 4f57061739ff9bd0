#include "ui/producao/DespachoProducao.h"

#include "comanda/ItemComanda.h"

// Production dispatch is not built yet: nothing is sent.
bool enviarComandaMesa(QWidget *, DatabaseManager *, int, const QString &, int, const QString &,
                       const QList<ItemComanda> &, const QMap<int, RotaProducao> &)
{
    return false;
}

void enviarProducaoBalcao(QWidget *, DatabaseManager *, const QList<ItemComanda> &, const QString &,
                          const QString &)
{
}
