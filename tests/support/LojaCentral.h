#pragma once

#include "CentralFalsa.h"
#include "TestSupport.h"

#include "sync/WebSyncClient.h"

#include <QString>

#include <memory>

// A shop database, the fake back office on 127.0.0.1 and the shop's
// back-office client configured to it with kChave and shop id kLoja.
class LojaCentral {
public:
    static inline const QString kChave = QStringLiteral("chave-da-loja-91");
    static constexpr int kLoja = 7;

    LojaCentral();
    bool valida() const { return m_ok; }
    BdTeste &bd() { return m_bd; }
    DatabaseManager &db() { return m_bd.db(); }
    CentralFalsa &central() { return m_central; }
    WebSyncClient &cliente() { return *m_cliente; }

private:
    BdTeste m_bd;
    CentralFalsa m_central;
    std::unique_ptr<WebSyncClient> m_cliente;
    bool m_ok = false;
};
