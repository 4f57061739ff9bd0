/*
 * Puts one order's lines on a table account and records the order's code in the same transaction,
 * then lists the recorded codes on request. The code is looked up first, so a repeat ends before
 * the account is touched. A new order either opens an account or updates an existing one at the
 * version the caller holds, and only the final commit yields Gravado.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "db/CorrerSql.h"
#include "db/TransacaoBd.h"
#include "sala/ContaAberta.h"

#include <QSqlQuery>

// Orders customers placed at their table, once they are on the table's
// account: the lines and the order's code go together, so an order is never
// launched twice, whatever station or crash comes between.

namespace {

// The trim after each insert keeps the 300 highest ids: with ids 1 to 300 stored, adding 301
// removes 1. A code is recognised as launched only while it is among them.
const int kLancadosGuardados = 300;

} // namespace

DatabaseManager::GravacaoPedidoMesa DatabaseManager::gravarPedidoMesa(const QString &codigo, int mesa_id,
                                                                      int operador_id, int conta_id, int versao,
                                                                      const QList<ItemComanda> &itens, double total)
{
    TransacaoBd t(m_db);
    if (!t.aberta()) {
        definirUltimoErro(t.erro());
        return GravacaoPedidoMesa::Erro;
    }
    QString erro;
    QSqlQuery q(m_db);
    if (!correrSql(q, QStringLiteral("SELECT 1 FROM pedidos_mesa_lancados WHERE codigo = ?"), {codigo}, erro)) {
        definirUltimoErro(erro);
        return GravacaoPedidoMesa::Erro;
    }
    if (q.next())
        return GravacaoPedidoMesa::JaLancado;
    // Ends the SELECT before the writes below; q is used again for the INSERT.
    q.finish();

    // An id below 1 means the table has no account yet. An operator id below 1 skips the operator
    // check.
    if (conta_id < 1) {
        QString recusa = verificarMesa(mesa_id);
        if (recusa.isEmpty() && operador_id >= 1)
            recusa = verificarOperador(operador_id);
        if (!recusa.isEmpty()) {
            definirUltimoErro(recusa);
            return GravacaoPedidoMesa::Erro;
        }
        const int nova = inserirConta(mesa_id, operador_id, QString());
        if (nova < 1)
            return GravacaoPedidoMesa::Erro;
        if (!atualizarConta(nova, itens, total))
            return GravacaoPedidoMesa::Erro;
    } else {
        // The version guards an account that already existed; the one created above needs none.
        // Conflito goes back as its own result, separate from Erro.
        switch (atualizarConta(conta_id, versao, itens, total)) {
        case EscritaConta::Ok:
            break;
        case EscritaConta::Conflito:
            return GravacaoPedidoMesa::Conflito;
        case EscritaConta::Incerta:
        case EscritaConta::Erro:
            return GravacaoPedidoMesa::Erro;
        }
    }

    if (!correrSql(q, QStringLiteral("INSERT INTO pedidos_mesa_lancados (codigo, lancado_em) VALUES (?, ?)"),
                   {codigo, Relogio::agora().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}, erro)
        || !correrSql(q,
                      QStringLiteral("DELETE FROM pedidos_mesa_lancados WHERE id NOT IN "
                                     "(SELECT id FROM pedidos_mesa_lancados ORDER BY id DESC LIMIT ?)"),
                      {kLancadosGuardados}, erro)) {
        definirUltimoErro(erro);
        return GravacaoPedidoMesa::Erro;
    }
    if (!t.confirmar()) {
        definirUltimoErro(t.erro());
        return GravacaoPedidoMesa::Erro;
    }
    return GravacaoPedidoMesa::Gravado;
}

QStringList DatabaseManager::pedidosMesaLancados(bool *ok)
{
    // Cleared first and set only after the read, so the caller can tell a failed read from an
    // empty list.
    if (ok)
        *ok = false;
    QStringList r;
    QString erro;
    QSqlQuery q(m_db);
    if (!correrSql(q, QStringLiteral("SELECT codigo FROM pedidos_mesa_lancados ORDER BY id"), {}, erro)) {
        definirUltimoErro(erro);
        return r;
    }
    while (q.next())
        r << q.value(0).toString();
    if (ok)
        *ok = true;
    return r;
}
