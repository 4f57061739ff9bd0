/*
 * Read-only queries behind the stock screens: warehouses, article search, lookup by code,
 * warehouse stock, and whether an operator may see the theoretical figure. Article reads share one
 * column list and one row converter, so their maps have the same base keys. Code lookup works on
 * whole lists in two statements, one matching codes to articles and one loading the articles, and
 * the single-code call goes through it.
 */
#include "db/DatabaseManager.h"
#include "db/ErroSql.h"
#include "stock/ArtigosPorCodigo.h"

#include "guias/Guia.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>

namespace {

// Columns 0..6 of the article reads below into a record of the stock screens.
QVariantMap artigoStock(const QSqlQuery &q)
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), q.value(0).toInt());
    m.insert(QStringLiteral("codigo"), q.value(1).toString());
    m.insert(QStringLiteral("designacao"), q.value(2).toString());
    m.insert(QStringLiteral("unidade"), q.value(3).toString());
    m.insert(QStringLiteral("iva_compra"), q.value(4).toDouble());
    // The last purchase cost wins when it is above zero, otherwise the average cost is used: last
    // 0 and average 2.50 give 2.50.
    const double ultimo = q.value(5).toDouble();
    m.insert(QStringLiteral("custo"), ultimo > 0.0 ? ultimo : q.value(6).toDouble());
    return m;
}

// The order is tied to the indexes in artigoStock. Statements built on it must alias artigos as a,
// and extra columns start at index 7.
const char *const kColunasArtigo =
    "SELECT a.id, COALESCE(a.codigo,''), a.designacao, COALESCE(a.unidades,'un'), COALESCE(a.iva_compra, a.iva, 0), "
    "       COALESCE(a.ultimo_custo,0), COALESCE(a.custo_medio,0)";

} // namespace

QVariantList DatabaseManager::stockArmazensQml()
{
    return stockArmazensQml(false);
}

QVariantList DatabaseManager::stockArmazensQml(bool todos)
{
    QVariantList r;
    const QList<ArmazemRede> lista = armazensRede();
    for (const ArmazemRede &a : lista) {
        if (!todos && !a.desta_loja)
            continue;
        QString nome = a.nome;
        if (!a.desta_loja && !a.loja_nome.isEmpty())
            nome += QStringLiteral(" (") + a.loja_nome + QStringLiteral(")");
        QVariantMap m;
        m.insert(QStringLiteral("id"), a.id);
        m.insert(QStringLiteral("nome"), nome);
        m.insert(QStringLiteral("principal"), a.principal);
        // A warehouse counts as a vehicle when it has a registration plate.
        m.insert(QStringLiteral("viatura"), !a.matricula.isEmpty());
        m.insert(QStringLiteral("destaLoja"), a.desta_loja);
        r.append(m);
    }
    return r;
}

QVariantList DatabaseManager::stockArtigosQml(const QString &termo)
{
    QVariantList r;
    const QString t = termo.trimmed();
    // A blank term would become "%%" and match every article with a designation, so it answers an
    // empty list instead.
    if (t.isEmpty())
        return r;
    // "%" and "_" typed by the user act as wildcards; the term is still bound.
    const QString padrao = QStringLiteral("%") + t + QStringLiteral("%");
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QLatin1String(kColunasArtigo)
              + QStringLiteral(", COALESCE(a.uid,'') FROM artigos a "
                               "WHERE COALESCE(apagado,0) = 0 AND COALESCE(desactivo,0) = 0 "
                               "AND (designacao LIKE ? OR codigo LIKE ?) ORDER BY designacao LIMIT 40"));
    q.addBindValue(padrao);
    q.addBindValue(padrao);
    if (!q.exec()) {
        qWarning() << "Stock: falha na pesquisa de artigos —" << textoErroSql(q);
        return r;
    }
    while (q.next()) {
        QVariantMap m = artigoStock(q);
        m.insert(QStringLiteral("uid"), q.value(7).toString());
        r.append(m);
    }
    return r;
}

QVariantMap DatabaseManager::stockArtigoPorCodigoQml(const QString &codigo)
{
    // The lookup enters every code it is given in its result, so value() finds the key even when
    // no article matches. No erro is passed, so a failed read also comes back as encontrado false.
    return db_artigosPorCodigos(m_db, {codigo}).value(codigo);
}

QHash<QString, QVariantMap> db_artigosPorCodigos(const QSqlDatabase &db, const QStringList &codigos, QString *erro)
{
    QHash<QString, QVariantMap> r;
    // Each distinct code once, trimmed; a blank one is not looked up.
    QStringList distintos;
    QJsonArray procurar;
    for (const QString &codigo : codigos) {
        // Keys are the codes as given, before trimming: "12" and " 12" keep separate entries,
        // though both are searched as "12".
        if (r.contains(codigo))
            continue;
        // Every code starts as not found and is replaced only once its article record is read, so
        // the early returns below still answer for each code.
        r.insert(codigo, QVariantMap{{QStringLiteral("encontrado"), false}});
        const QString c = codigo.trimmed();
        if (c.isEmpty())
            continue;
        // Both lists grow together: position i in procurar is the trimmed form of distintos[i].
        // Blank codes enter neither, so "A", "", "B" gives B position 1.
        distintos << codigo;
        procurar.append(c);
    }
    if (distintos.isEmpty())
        return r;

    // One read for all codes: per code, the first barcode of an article that
    // is not deleted (its article and pack quantity), else the first article
    // with that code, each picked as a statement of its own would pick it.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const bool preparada = q.prepare(QStringLiteral(
        "SELECT CAST(c.key AS INTEGER), "
        "(SELECT a.id FROM artigo_barcodes b JOIN artigos a ON a.uid = b.artigo_uid WHERE b.codigo = c.value "
        "AND COALESCE(b.apagado,0) = 0 AND COALESCE(a.apagado,0) = 0 LIMIT 1), "
        "(SELECT b.quantidade FROM artigo_barcodes b JOIN artigos a ON a.uid = b.artigo_uid WHERE b.codigo = c.value "
        "AND COALESCE(b.apagado,0) = 0 AND COALESCE(a.apagado,0) = 0 LIMIT 1), "
        "(SELECT a.id FROM artigos a WHERE a.codigo = c.value AND COALESCE(a.apagado,0) = 0 LIMIT 1) "
        "FROM json_each(?) c"));
    // The codes travel as one bound JSON array. json_each gives the array position as key, which
    // comes back in column 0 and leads to the original code in distintos.
    q.addBindValue(QString::fromUtf8(QJsonDocument(procurar).toJson(QJsonDocument::Compact)));
    if (!preparada || !q.exec()) {
        if (erro)
            *erro = textoErroSql(q);
        return r;
    }
    struct Achado {
        int artigo;
        double quantidade;
    };
    QHash<QString, Achado> achados;
    QJsonArray ids;
    while (q.next()) {
        const int i = q.value(0).toInt();
        if (i < 0 || i >= distintos.size())
            continue;
        // A barcode match takes precedence and brings its pack quantity, with 1 in place of a
        // missing or non-positive one. A match on the article's own code counts as 1.
        Achado a{q.value(1).toInt(), 1.0};
        if (a.artigo > 0) {
            const double qb = q.value(2).toDouble();
            a.quantidade = qb > 0.0 ? qb : 1.0;
        } else {
            a.artigo = q.value(3).toInt();
        }
        if (a.artigo <= 0)
            continue;
        achados.insert(distintos.at(i), a);
        ids.append(a.artigo);
    }
    q.finish();
    if (achados.isEmpty())
        return r;

    // The records of the articles found, one read.
    QSqlQuery l(db);
    l.setForwardOnly(true);
    const bool registosPreparados = l.prepare(QLatin1String(kColunasArtigo)
                                              + QStringLiteral(" FROM artigos a WHERE a.id IN (SELECT value FROM json_each(?))"));
    l.addBindValue(QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact)));
    if (!registosPreparados || !l.exec()) {
        if (erro)
            *erro = textoErroSql(l);
        return r;
    }
    // Keyed by article id because several codes may lead to the same article, whose row is read
    // just once.
    QHash<int, QVariantMap> registos;
    while (l.next())
        registos.insert(l.value(0).toInt(), artigoStock(l));
    for (auto it = achados.constBegin(); it != achados.constEnd(); ++it) {
        const auto registo = registos.constFind(it->artigo);
        // An article without a record here leaves its code as not found.
        if (registo == registos.constEnd())
            continue;
        // Each code gets its own copy, since two barcodes of one article can carry different pack
        // quantities.
        QVariantMap m = *registo;
        m.insert(QStringLiteral("encontrado"), true);
        m.insert(QStringLiteral("quantidade"), it->quantidade);
        r.insert(it.key(), m);
    }
    return r;
}

double DatabaseManager::stockTeoricoQml(int armazem_id, int artigo_id)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT stock FROM stock_armazem WHERE artigo_id = ? AND armazem_id = ?"));
    q.addBindValue(artigo_id);
    q.addBindValue(armazem_id);
    // No stock row for this pair answers 0.0, as does a failed read.
    if (!q.exec() || !q.next())
        return 0.0;
    return q.value(0).toDouble();
}

bool DatabaseManager::stockPodeVerTeoricoQml(int operador_id)
{
    // "sempre" and "nunca" decide for everyone; any other value, including the default "papel",
    // leaves it to the operator's permission.
    const QString modo = configStr(QStringLiteral("stock_inv_desvio"), QStringLiteral("papel")).trimmed();
    if (modo == QLatin1String("sempre"))
        return true;
    if (modo == QLatin1String("nunca"))
        return false;
    return operadorPodePermissao(operador_id, QStringLiteral("stock_ver_teorico"));
}
