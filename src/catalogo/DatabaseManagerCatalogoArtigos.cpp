#include "db/DatabaseManager.h"

#include "catalogo/ArtigoGestao.h"

#include <QSqlQuery>

#include <algorithm>
#include <limits>

QList<ArtigoGestao> DatabaseManager::gestaoArtigos()
{
    QList<ArtigoGestao> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!executarSql(q, QStringLiteral(
            "SELECT a.id, a.codigo, a.designacao, a.preco1, a.iva, a.familia, f.nome, f.cor_hex, a.desactivo, "
            "a.seccao_id, a.flg_venda, a.flg_compra, a.baixa_stock, a.stock, a.stock_minimo, a.iva_compra, a.img, "
            "COALESCE(a.unidades, 'un'), COALESCE(a.iva_codigo, 'normal'), COALESCE(a.iva_compra_codigo, 'normal'), "
            "COALESCE(a.iva_isencao, ''), COALESCE(a.taxa_sdr, 0), COALESCE(a.sdr_unidades, 1), "
            "COALESCE(a.iva_takeaway_codigo, ''), COALESCE(a.conteudo_qtd, 0), COALESCE(a.conteudo_un, '') "
            "FROM artigos a LEFT JOIN familias f ON f.id = a.familia "
            "WHERE COALESCE(a.apagado, 0) = 0 ORDER BY f.nome, a.designacao")))
        return r;
    while (q.next()) {
        ArtigoGestao a;
        a.id = q.value(0).toInt();
        a.codigo = q.value(1).toString();
        a.designacao = q.value(2).toString();
        a.preco1 = q.value(3).toDouble();
        a.iva = q.value(4).toDouble();
        a.familia = q.value(5).toInt();
        a.familia_nome = q.value(6).toString();
        a.cor_hex = q.value(7).toString();
        a.desactivo = q.value(8).toInt() != 0;
        a.seccao_id = q.value(9).toInt();
        a.flg_venda = q.value(10).toInt() != 0;
        a.flg_compra = q.value(11).toInt() != 0;
        a.baixa_stock = q.value(12).toInt() != 0;
        a.stock = q.value(13).toDouble();
        a.stock_minimo = q.value(14).toDouble();
        a.iva_compra = q.value(15).toDouble();
        a.img = q.value(16).toString();
        a.unidade = q.value(17).toString().isEmpty() ? QStringLiteral("un") : q.value(17).toString();
        a.iva_codigo = q.value(18).toString().isEmpty() ? QStringLiteral("normal") : q.value(18).toString();
        a.iva_compra_codigo = q.value(19).toString().isEmpty() ? QStringLiteral("normal") : q.value(19).toString();
        a.iva_isencao = q.value(20).toString();
        a.taxa_sdr = q.value(21).toInt() != 0;
        a.sdr_unidades = std::max(1, q.value(22).toInt());
        a.iva_takeaway_codigo = q.value(23).toString();
        a.conteudo_qtd = q.value(24).toDouble();
        a.conteudo_un = q.value(25).toString();
        r.append(std::move(a));
    }
    return r;
}

int DatabaseManager::proximoCodigoArtigo()
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    qint64 maior = 0;
    if (executarSql(q, QStringLiteral("SELECT codigo FROM artigos"))) {
        while (q.next()) {
            bool ok = false;
            const qint64 v = q.value(0).toString().trimmed().toLongLong(&ok, 10);
            if (ok && v <= std::numeric_limits<int>::max() && v >= std::numeric_limits<int>::min())
                maior = std::max(maior, v);
        }
    }
    return static_cast<int>(std::min<qint64>(maior + 1, std::numeric_limits<int>::max()));
}
