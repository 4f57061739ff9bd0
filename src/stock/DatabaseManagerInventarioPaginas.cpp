// The stock-count page's reads: the count's header, its lines a page at a
// time (keyset on the counting order) and one article's line after a change,
// so that a count of many lines never loads them all at once.
#include "db/DatabaseManager.h"

#include "db/DbTexto.h"
#include "db/ErroSql.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "stock/NumeroDocumentoStock.h"
#include "stock/StockTextos.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

QVariantMap falhaLeitura(const QSqlQuery &q)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), textoErroSql(q)}};
}

// The columns of a line; an open count joins the live warehouse stock, a
// closed one shows the theoretical stock stored at its close.
QString colunasLinha(bool aberto)
{
    // The warehouse comes from the count itself, through the subselect. The left join keeps a line
    // whose article has no stock row there, and COALESCE then shows its stock as 0. The linhaDe
    // function reads these columns by position, so the two must change together.
    return QStringLiteral("SELECT l.id, l.artigo_id, COALESCE(l.codigo,''), COALESCE(l.designacao,''), l.qtd_contada, "
                          "COALESCE(%1,0), l.contado_em FROM inventario_linhas l "
                          "LEFT JOIN stock_armazem s ON s.artigo_id = l.artigo_id AND s.armazem_id = "
                          "(SELECT armazem_id FROM inventarios WHERE id = l.inventario_id) ")
        .arg(aberto ? QStringLiteral("s.stock") : QStringLiteral("l.qtd_teorica"));
}

// Without verTeorico the keys teorico and desvio are absent, not zero, so the caller can tell a
// hidden value from a real 0. The deviation is counted minus theoretical: 8 counted against 10
// gives -2.
QVariantMap linhaDe(const QSqlQuery &l, bool verTeorico)
{
    const double contada = l.value(4).toDouble();
    QVariantMap m{{QStringLiteral("linha_id"), l.value(0).toLongLong()},
                  {QStringLiteral("artigo_id"), l.value(1).toInt()},
                  {QStringLiteral("codigo"), l.value(2).toString()},
                  {QStringLiteral("designacao"), l.value(3).toString()},
                  {QStringLiteral("contada"), contada},
                  {QStringLiteral("contado_em"), l.value(6).toString()}};
    if (verTeorico) {
        const double teorico = l.value(5).toDouble();
        m.insert(QStringLiteral("teorico"), teorico);
        m.insert(QStringLiteral("desvio"), arredondarQtdStock(contada - teorico));
    }
    return m;
}

// Gives false for a count that is closed or missing and also when the read fails; only the last
// case fills erro. Callers must look at erro first, or a failed read would show an open count with
// the stored theoretical stock.
bool contagemAberta(QSqlDatabase &db, qlonglong id, QString *erro)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT estado FROM inventarios WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        if (erro)
            *erro = textoErroSql(q);
        return false;
    }
    return q.next() && q.value(0).toString() == QLatin1String("aberto");
}

} // namespace

QVariantMap DatabaseManager::inventarioCabecalho(qlonglong id, int operador_id)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT posto, numero, COALESCE(armazem_id,0), estado, data_inicio, COALESCE(data_fim,''), "
                             "(SELECT COUNT(*) FROM inventario_linhas WHERE inventario_id = i.id) "
                             "FROM inventarios i WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return falhaLeitura(q);
    // A missing count is told apart from a failed read: it gets its own message instead of the
    // database's error text.
    if (!q.next())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), I18n::t(QStringLiteral("inv.erro_nao_existe"))}};
    const int armazem = q.value(2).toInt();
    QString nome;
    // The name stays empty when the warehouse is not in the list, as for a count stored without
    // one, whose id reads as 0.
    for (const ArmazemRede &a : armazensRede())
        if (a.id == armazem)
            nome = a.nome;
    // Times are cut to 16 characters, which takes the seconds off a text such as "YYYY-MM-DD
    // HH:MM:SS". The operator's right is worked out here; the line reads take it as their
    // verTeorico argument.
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("id"), id},
            {QStringLiteral("ref"), referenciaDocStock(QStringLiteral("IV"), q.value(0).toInt(), q.value(1).toInt())},
            {QStringLiteral("armazem_id"), armazem},
            {QStringLiteral("armazem"), nome},
            {QStringLiteral("estado"), q.value(3).toString()},
            {QStringLiteral("inicio"), q.value(4).toString().left(16)},
            {QStringLiteral("fim"), q.value(5).toString().left(16)},
            {QStringLiteral("linhas"), q.value(6).toInt()},
            {QStringLiteral("verTeorico"), stockPodeVerTeoricoQml(operador_id)}};
}

// Returns at most n lines after the key given. An empty depoisContadoEm asks for the first page,
// and depoisId is then ignored. An empty list with erro empty means there are no more lines.
QVariantList DatabaseManager::inventarioLinhasPagina(qlonglong id, bool verTeorico, const QString &depoisContadoEm,
                                                     qlonglong depoisId, int n, QString *erro)
{
    if (erro)
        erro->clear();
    QVariantList r;
    QString erroEstado;
    const bool aberto = contagemAberta(m_db, id, &erroEstado);
    if (!erroEstado.isEmpty()) {
        if (erro)
            *erro = erroEstado;
        return r;
    }
    // Newest count first; the key of the last line read continues the list.
    QString sql = colunasLinha(aberto) + QStringLiteral("WHERE l.inventario_id = ? ");
    // Lines counted in the same second share a time, so the id breaks the tie. After a line at
    // 10:05:00 with id 42, the next page takes ids below 42 at 10:05:00 and then earlier times;
    // without the id, lines would be skipped or repeated.
    if (!depoisContadoEm.isEmpty())
        sql += QStringLiteral("AND (l.contado_em < ? OR (l.contado_em = ? AND l.id < ?)) ");
    // The order has to match the key comparison above, both falling. A line counted again gets a
    // new time and moves to the front, not into a later page.
    sql += QStringLiteral("ORDER BY l.contado_em DESC, l.id DESC LIMIT ?");
    QSqlQuery l(m_db);
    l.setForwardOnly(true);
    l.prepare(sql);
    l.addBindValue(id);
    if (!depoisContadoEm.isEmpty()) {
        l.addBindValue(depoisContadoEm);
        l.addBindValue(depoisContadoEm);
        l.addBindValue(depoisId);
    }
    // A negative LIMIT means no limit in SQLite and 0 would give no lines, so at least one line is
    // asked for.
    l.addBindValue(qMax(1, n));
    if (!l.exec()) {
        if (erro)
            *erro = textoErroSql(l);
        return r;
    }
    while (l.next())
        r.append(linhaDe(l, verTeorico));
    return r;
}

QVariantMap DatabaseManager::inventarioLinhaArtigo(qlonglong id, int artigo_id, bool verTeorico)
{
    QString erroEstado;
    const bool aberto = contagemAberta(m_db, id, &erroEstado);
    if (!erroEstado.isEmpty())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), erroEstado}};
    QSqlQuery l(m_db);
    l.prepare(colunasLinha(aberto) + QStringLiteral("WHERE l.inventario_id = ? AND l.artigo_id = ?"));
    l.addBindValue(id);
    l.addBindValue(artigo_id);
    if (!l.exec())
        return falhaLeitura(l);
    // An article without a line in the count is a valid answer, not a failure: ok is true and
    // existe is false, as happens after its line is removed.
    if (!l.next())
        return {{QStringLiteral("ok"), true}, {QStringLiteral("existe"), false}};
    QVariantMap m = linhaDe(l, verTeorico);
    m.insert(QStringLiteral("ok"), true);
    m.insert(QStringLiteral("existe"), true);
    return m;
}
