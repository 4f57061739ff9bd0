#pragma once

#include "sync/WebSyncClient.h"

#include <QPointer>

// Holds a pause of the client's runs while it lives (WebSyncClient::pausarCorridas);
// a null client holds nothing. libertar() ends it early.
class PausaCorridas {
public:
    explicit PausaCorridas(WebSyncClient *cliente)
        : m_cliente(cliente)
    {
        if (m_cliente)
            m_cliente->pausarCorridas();
    }
    ~PausaCorridas() { libertar(); }

    PausaCorridas(const PausaCorridas &) = delete;
    PausaCorridas &operator=(const PausaCorridas &) = delete;

    void libertar()
    {
        if (m_cliente)
            m_cliente->retomarCorridas();
        m_cliente = nullptr;
    }

private:
    QPointer<WebSyncClient> m_cliente;
};
