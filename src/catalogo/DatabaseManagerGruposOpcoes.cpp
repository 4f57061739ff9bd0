#include "db/DatabaseManager.h"

#include "catalogo/GrupoOpcoesArtigo.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"

#include <QSqlError>
#include <QSqlQuery>

QList<GrupoOpcoesArtigo> DatabaseManager::artigoGruposOpcoes(int artigoId)
{
    // terminal: "artigo_grupos_opcoes" {artigo_id}; a failed request gives no groups.
    if (ServidorRemoto *s = servidorRemoto())
        return s->artigoGruposOpcoes(artigoId);
    QList<GrupoOpcoesArtigo> r;
    if (artigoId <= 0)
        return r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
            "SELECT g.id, g.nome, g.selecao_min, g.selecao_max FROM artigo_grupos_opcoes ago "
            "JOIN grupos_opcoes g ON g.id = ago.grupo_id "
            "WHERE ago.artigo_id = ? AND COALESCE(g.eliminado, 0) = 0 ORDER BY ago.ordem, ago.id"))) {
        definirUltimoErro(textoErroSql(q));
        return r;
    }
    q.addBindValue(artigoId);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return r;
    }
    while (q.next()) {
        GrupoOpcoesArtigo g;
        g.id = q.value(0).toInt();
        g.nome = q.value(1).toString();
        g.selecao_min = q.value(2).toInt();
        g.selecao_max = q.value(3).toInt();
        r.append(g);
    }
    QSqlQuery o(m_db);
    o.setForwardOnly(true);
    if (!o.prepare(QStringLiteral(
            "SELECT id, nome, preco_extra, padrao FROM opcoes_grupo_itens WHERE grupo_id = ? ORDER BY ordem, id")))
        return r;
    for (GrupoOpcoesArtigo &g : r) {
        o.addBindValue(g.id);
        if (!o.exec())
            continue;
        while (o.next())
            g.itens.append(OpcaoGrupo{o.value(0).toInt(), o.value(1).toString(), o.value(2).toDouble(),
                                      o.value(3).toInt() != 0});
    }
    return r;
}
