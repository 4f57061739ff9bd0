/*
 * Forwards both device queries to the functions that answer them; sistema hands out one shared
 * instance, built on first use.
 */
#include "ui/dispositivos/DispositivosDetectados.h"

#include "devices/SpoolerRaw.h"

QStringList DispositivosDetectados::impressorasInstaladas() const
{
    return SpoolerRaw::impressorasInstaladas();
}

QList<PortaSerieInfo> DispositivosDetectados::portasSerie() const
{
    return portasSerieDisponiveis();
}

DispositivosDetectados &DispositivosDetectados::sistema()
{
    static DispositivosDetectados s;
    return s;
}
