#pragma once

// Rows waiting to be uploaded to the back office, per table: rows above the
// table's cursor, or rows with sync_pendente = 1 (see syncContarPendentes).
struct SyncPendentesInfo {
    int docs = 0;
    int consultas = 0;
    int stock_movimentos = 0;
    int caixa = 0;
    int caixa_sessao = 0;     // closed sessions only
    int anulacoes = 0;        // pedido_anulacoes
    int artigos = 0;
    int seccoes = 0;
    int impressoras = 0;
    int familias = 0;
    int utilizadores = 0;
    int comentarios = 0;
    int grupos_opcoes = 0;    // with a uid
    int balancas = 0;
    int quebras = 0;
    int recibos = 0;
    int clientes = 0;
    int guias = 0;
    int compras_stock = 0;    // purchases, warehouse documents, settlements, closed counts, suppliers

    int total() const
    {
        return docs + consultas + stock_movimentos + caixa + caixa_sessao + anulacoes + artigos + seccoes
            + impressoras + familias + utilizadores + comentarios + grupos_opcoes + balancas + quebras + recibos
            + clientes + guias + compras_stock;
    }
};
