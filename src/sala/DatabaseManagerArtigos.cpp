#include "db/DatabaseManager.h"

#include "db/ServidorRemoto.h"
#include "sala/Artigo.h"

#include <QSqlError>

namespace {
QVariantMap artigoParaMapa(const Artigo &a)
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), a.id);
    m.insert(QStringLiteral("codigo"), a.codigo);
    m.insert(QStringLiteral("designacao"), a.designacao);
    m.insert(QStringLiteral("preco"), a.preco);
    m.insert(QStringLiteral("iva"), a.iva);
    m.insert(QStringLiteral("familia_id"), a.familia_id);
    m.insert(QStringLiteral("familia_nome"), a.familia_nome);
    m.insert(QStringLiteral("cor_hex"), a.cor_hex);
    m.insert(QStringLiteral("img"), a.img);
    m.insert(QStringLiteral("ativo"), a.ativo);
    m.insert(QStringLiteral("flg_venda"), a.flg_venda);
    m.insert(QStringLiteral("taxa_sdr"), a.taxa_sdr);
    m.insert(QStringLiteral("sdr_unidades"), a.sdr_unidades);
    m.insert(QStringLiteral("iva_takeaway_codigo"), a.iva_takeaway_codigo);
    m.insert(QStringLiteral("unidade"), a.unidade);
    m.insert(QStringLiteral("iva_codigo"), a.iva_codigo);
    return m;
}
} // namespace

namespace {

const QString kSqlArtigosVenda = QStringLiteral(
    "SELECT a.id, a.codigo, a.designacao, a.preco1 AS preco, a.iva, a.familia AS familia_id, a.img, "
    "f.nome AS familia_nome, f.cor_hex, a.desactivo, COALESCE(a.flg_venda, 1) AS flg_venda, "
    "COALESCE(a.unidades, 'un') AS unidade, COALESCE(a.iva_codigo, 'normal') AS iva_codigo, "
    "COALESCE(a.taxa_sdr, 0) AS taxa_sdr, COALESCE(a.sdr_unidades, 1) AS sdr_unidades, "
    "COALESCE(a.iva_takeaway_codigo, '') AS iva_takeaway_codigo "
    "FROM artigos a LEFT JOIN familias f ON f.id = a.familia "
    "WHERE COALESCE(a.flg_venda, 1) = 1 AND COALESCE(a.apagado, 0) = 0");

// The current row of kSqlArtigosVenda.
Artigo artigoDaLinha(const QSqlQuery &q)
{
    Artigo a;
    a.id = q.value(0).toInt();
    a.codigo = q.value(1).toString();
    a.designacao = q.value(2).toString();
    a.preco = q.value(3).toDouble();
    a.iva = q.value(4).toDouble();
    a.familia_id = q.value(5).toInt();
    a.img = q.value(6).toString();
    a.familia_nome = q.value(7).toString();
    a.cor_hex = q.value(8).toString();
    a.ativo = !q.value(9).toBool();
    a.flg_venda = q.value(10).toBool();
    a.unidade = q.value(11).toString();
    if (a.unidade.isEmpty())
        a.unidade = QStringLiteral("un");
    a.iva_codigo = q.value(12).toString();
    if (a.iva_codigo.isEmpty())
        a.iva_codigo = QStringLiteral("normal");
    a.taxa_sdr = q.value(13).toBool();
    a.sdr_unidades = q.value(14).toInt();
    if (a.sdr_unidades < 2)
        a.sdr_unidades = 1;
    a.iva_takeaway_codigo = q.value(15).toString();
    return a;
}

} // namespace

QList<Artigo> DatabaseManager::artigos(bool so_ativos)
{
    if (ServidorRemoto *s = servidorRemoto())
        return s->artigos(so_ativos);
    QList<Artigo> r;
    QString sql = kSqlArtigosVenda;
    if (so_ativos)
        sql += QStringLiteral(" AND a.desactivo = 0");
    sql += QStringLiteral(" ORDER BY a.familia, a.designacao");

    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!executarSql(q, sql))
        return r;
    while (q.next())
        r.append(artigoDaLinha(q));
    return r;
}

QMap<int, Artigo> DatabaseManager::artigosVendaPorId(const QList<int> &ids, bool *ok)
{
    if (ok)
        *ok = false;
    QMap<int, Artigo> r;
    QStringList lista;
    for (const int id : ids)
        lista << QString::number(id);
    if (lista.isEmpty()) {
        if (ok)
            *ok = true;
        return r;
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!executarSql(q, kSqlArtigosVenda + QStringLiteral(" AND a.id IN (%1)").arg(lista.join(QLatin1Char(',')))))
        return r;
    while (q.next()) {
        const Artigo a = artigoDaLinha(q);
        r.insert(a.id, a);
    }
    if (ok)
        *ok = true;
    return r;
}

QVariantList DatabaseManager::artigosQml(bool so_ativos)
{
    QVariantList r;
    const QList<Artigo> lista = artigos(so_ativos);
    r.reserve(lista.size());
    for (const Artigo &a : lista)
        r << artigoParaMapa(a);
    return r;
}

QVariantList DatabaseManager::familias()
{
    if (ServidorRemoto *s = servidorRemoto())
        return s->familias();
    QVariantList r;
    QSqlQuery q(m_db);
    if (!executarSql(q, QStringLiteral(
            "SELECT id, nome, cor_hex, img, familia_pai FROM familias WHERE ativo = 1 ORDER BY id, nome")))
        return r;
    while (q.next()) {
        QVariantMap m;
        m.insert(QStringLiteral("id"), q.value(0).toInt());
        m.insert(QStringLiteral("nome"), q.value(1).toString());
        m.insert(QStringLiteral("cor_hex"), q.value(2).toString());
        m.insert(QStringLiteral("img"), q.value(3).toString());
        m.insert(QStringLiteral("familia_pai"), q.value(4).isNull() ? 0 : q.value(4).toInt());
        r << m;
    }
    return r;
}

int DatabaseManager::casasDecimaisUnidadeQml(const QString &unidade)
{
    const QString u = unidade.trimmed().toLower();
    return (u == QLatin1String("kg") || u == QLatin1String("l") || u == QLatin1String("m")) ? 3 : 2;
}

int DatabaseManager::artigoIdPorUid(const QString &uid)
{
    if (modoTerminal())
        return 0;
    const QString u = uid.trimmed();
    if (u.isEmpty())
        return 0;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral(
            "SELECT id FROM artigos WHERE uid = :uid AND COALESCE(apagado, 0) = 0 LIMIT 1")))
        return 0;
    q.bindValue(QStringLiteral(":uid"), u);
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toInt();
}
