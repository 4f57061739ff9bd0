/*
 * Builds the client only once the database and the central are up; before that, cliente() has no
 * object to return.
 */
#include "LojaCentral.h"

LojaCentral::LojaCentral()
{
    if (!m_bd.valido() || !m_central.iniciar())
        return;
    m_cliente = std::make_unique<WebSyncClient>(&m_bd.db());
    m_cliente->configurar(m_central.url(), kChave, kLoja);
    m_ok = true;
}
