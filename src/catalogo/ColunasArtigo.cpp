/*
 * Keeps one table of the columns of artigos, and derives from it the lists that the article's
 * reads and writes are built on. Each row joins a column's declaration to flags for the forms that
 * carry it. Callers ask by flag and get the names in table order, so placeholders and values built
 * from the same list line up.
 */
#include "catalogo/ColunasArtigo.h"

const QList<ColunaArtigo> &colunasArtigo()
{
    using T = TipoColunaCatalogo;
    // Unscoped and based on unsigned, so that V | G is a plain unsigned that fills formas without
    // a cast.
    enum : unsigned {
        V = ColunaArtigo::Venda,
        G = ColunaArtigo::Gestao,
        W = ColunaArtigo::Gravar,
        E = ColunaArtigo::Envio,
        N = ColunaArtigo::EnvioSemNulo,
        R = ColunaArtigo::Receber,
    };
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const QList<ColunaArtigo> c = {
        {"id", "INTEGER", false, nullptr, V | G | E | R, T::Id},
        {"codigo", "VARCHAR(50)", false, "''", V | G | W | E | R, T::Texto},
        {"designacao", "VARCHAR(255)", true, nullptr, V | G | W | E | R, T::Texto},
        {"preco1", "DECIMAL(10,2)", true, "0", V | G | W | E | R, T::Valor},
        {"iva", "DECIMAL(5,2)", true, "23.00", V | G | W | E | R, T::Taxa},
        {"familia", "INTEGER", false, nullptr, V | G | W | E | R, T::Ref},
        {"img", "VARCHAR(255)", false, nullptr, V | G | W | E | R, T::Texto},
        {"desactivo", "TINYINT(1)", true, "0", V | G | W | E | R, T::Inteiro},
        {"apagado", "TINYINT(1)", true, "0", V | G},
        {"stock", "DECIMAL(12,3)", true, "0", G},
        {"baixa_stock", "TINYINT(1)", true, "0", G | W | E | R, T::Inteiro},
        {"custo_medio", "DECIMAL(10,2)", true, "0", 0},
        {"ultimo_custo", "DECIMAL(12,4)", true, "0", 0},
        {"ficha_rendimento", "DECIMAL(12,3)", true, "1", R, T::Quantidade},
        {"unidades", "VARCHAR(10)", false, "'un'", V | G | W | R, T::Texto},
        {"flg_venda", "TINYINT(1)", true, "1", V | G | W | E | R, T::Inteiro},
        {"flg_compra", "TINYINT(1)", true, "0", G | W | E | R, T::Inteiro},
        {"iva_compra", "DECIMAL(5,2)", true, "23.00", G | W | E | R, T::Taxa},
        {"stock_minimo", "DECIMAL(12,3)", true, "0", G | W | E | R, T::Quantidade},
        {"seccao_id", "INTEGER", false, nullptr, G | W | E | R, T::Ref},
        {"uid", "VARCHAR(36)", false, nullptr, E | R, T::Texto},
        {"sync_pendente", "TINYINT(1)", true, "0", 0},
        {"iva_codigo", "VARCHAR(20)", false, nullptr, V | G | W | E | R, T::Texto},
        {"iva_compra_codigo", "VARCHAR(20)", false, nullptr, G | W | E | R, T::Texto},
        {"iva_isencao", "VARCHAR(5)", false, nullptr, G | W | E | R, T::Texto},
        {"taxa_sdr", "TINYINT(1)", false, "0", V | G | W | E | N | R, T::Inteiro},
        {"sdr_unidades", "INTEGER", false, "1", V | G | W | E | N | R, T::Inteiro},
        {"iva_takeaway_codigo", "VARCHAR(20)", false, nullptr, V | G | W | E | R, T::Texto},
        {"saft_tipo", "CHAR(1)", false, nullptr, R, T::Texto},
        {"inv_categoria", "CHAR(1)", false, nullptr, R, T::Texto},
        {"conteudo_qtd", "DECIMAL(12,3)", false, nullptr, G | W | E | R, T::Quantidade},
        {"conteudo_un", "VARCHAR(5)", false, nullptr, G | W | E | R, T::Texto},
    };
    return c;
}

QStringList colunasArtigo(unsigned formas)
{
    QStringList r;
    // Every requested flag must be present, not just one: Envio | EnvioSemNulo gives only taxa_sdr
    // and sdr_unidades. With 0 the test is 0 == 0 and each column passes.
    for (const ColunaArtigo &c : colunasArtigo())
        if ((c.formas & formas) == formas)
            r << QLatin1String(c.nome);
    return r;
}

QList<ColunaCatalogo> colunasCatalogoArtigo()
{
    QList<ColunaCatalogo> r;
    // Rows without Receber, such as stock and custo_medio, hold only the default check, which
    // means nothing for them, so they are not handed out.
    for (const ColunaArtigo &c : colunasArtigo())
        if (c.formas & ColunaArtigo::Receber)
            r.append({QLatin1String(c.nome), c.catalogo});
    return r;
}
