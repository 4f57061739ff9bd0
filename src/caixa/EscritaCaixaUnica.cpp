/*
 * Answers a uid already recorded for op without running escrever; otherwise claims the uid, writes
 * and stores the answer in one transaction, so a retry finds either the whole result or no trace.
 */
#include "caixa/EscritaCaixaUnica.h"

#include "db/DatabaseManager.h"
#include "db/TransacaoBd.h"

Resultado<RespostaCaixa> escritaCaixaUnica(DatabaseManager &db, const QString &op, const QString &uid,
                                           const std::function<Resultado<QJsonObject>()> &escrever)
{
    if (uid.isEmpty()) {
        Resultado<QJsonObject> r = escrever();
        if (!r)
            return Falha{r.erro()};
        return RespostaCaixa{std::move(*r), false};
    }
    QJsonObject anterior;
    QString erro;
    switch (db.pedidoRegistoObter(uid, op, anterior, erro)) {
    case DatabaseManager::PedidoRegisto::Repetido:
        return RespostaCaixa{anterior, true};
    case DatabaseManager::PedidoRegisto::Erro:
        return Falha{erro};
    case DatabaseManager::PedidoRegisto::Novo:
        break;
    }
    // Opened only once the lookup says the uid is new. A failing return from here on leaves t
    // unconfirmed, so the claim goes with the write and the uid stays free for a retry.
    TransacaoBd t(db.ligacao());
    if (!t.aberta())
        return Falha{t.erro()};
    if (!db.pedidoRegistoReservar(uid, op, erro))
        return Falha{erro};
    Resultado<QJsonObject> r = escrever();
    if (!r)
        return Falha{r.erro()};
    if (!db.pedidoRegistoGuardar(uid, *r, erro))
        return Falha{erro};
    if (!t.confirmar())
        return Falha{t.erro()};
    return RespostaCaixa{std::move(*r), false};
}
