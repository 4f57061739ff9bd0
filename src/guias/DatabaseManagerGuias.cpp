/*
 * Reads transport documents and their lines from the database, and supplies the articles and
 * warehouses that go with them. db_lerGuia turns a row into a Guia for both the single load and
 * the list; only the single load also fetches the lines, while contarLinhasGuias gives their
 * number for a whole list in one query. The warehouses come from the stored network configuration
 * or, when that yields none, from the local table.
 */
#include "db/DatabaseManager.h"
#include "catalogo/ArtigoGestao.h"
#include "db/ErroSql.h"

#include "guias/Guia.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

// Type GT, series A and number 12 give "GT A/12".
QString referenciaGuia(const Guia &g)
{
    return QStringLiteral("%1 %2/%3").arg(g.doc_type, g.doc_serie, QString::number(g.numero));
}

QString soDigitos(const QString &texto)
{
    // Without Unicode properties, \D matches whatever is not an ASCII digit, so "1234-567" becomes
    // "1234567". The expression is compiled once and kept between calls.
    static const QRegularExpression naoDigito(QStringLiteral("\\D"));
    QString r = texto;
    return r.remove(naoDigito);
}

QString referenciaGtComCodigoAt(const AutovendaGtGlobal &gt)
{
    if (gt.at_codigo.isEmpty())
        return gt.ref;
    return gt.ref + QStringLiteral(" \u00B7 C\u00F3d. AT ") + gt.at_codigo;
}

// The query must already stand on a row, as after a next that returned true. Columns are found by
// name, so their order in SELECT * does not matter.
Guia db_lerGuia(const QSqlQuery &q)
{
    const QSqlRecord r = q.record();
    // An absent or NULL column gives 0, false or an empty text.
    auto v = [&](const char *col) {
        const int i = r.indexOf(QLatin1String(col));
        return i < 0 ? QVariant() : q.value(i);
    };
    auto t = [&](const char *col) { return v(col).toString(); };

    Guia g;
    g.id = v("id").toLongLong();
    g.uid = t("uid");
    g.posto = v("posto").toInt();
    g.tipo_doc = v("tipo_doc").toInt();
    g.numero = v("numero").toInt();
    g.doc_type = t("doc_type");
    g.doc_serie = t("doc_serie");
    g.atcud = t("atcud");
    g.key_chrs = t("key_chrs");
    g.nr_cert = v("nr_cert").toInt();
    g.d_doc = t("d_doc");
    g.h_doc = t("h_doc");
    // Only the value 1 counts as cancelled; NULL or another number reads as false.
    g.anulado = v("anulado").toInt() == 1;
    g.anulado_motivo = t("anulado_motivo");
    g.anulado_em = t("anulado_em");
    g.dest_nif = t("dest_nif");
    g.dest_nome = t("dest_nome");
    g.dest_morada = t("dest_morada");
    g.dest_cp = t("dest_cp");
    g.dest_localidade = t("dest_localidade");
    g.carga_armazem_id = v("carga_armazem_id").toInt();
    g.descarga_armazem_id = v("descarga_armazem_id").toInt();
    g.carga_morada = t("carga_morada");
    g.carga_cp = t("carga_cp");
    g.carga_localidade = t("carga_localidade");
    g.descarga_morada = t("descarga_morada");
    g.descarga_cp = t("descarga_cp");
    g.descarga_localidade = t("descarga_localidade");
    g.inicio_transporte = t("inicio_transporte");
    g.matricula = t("matricula");
    g.obs = t("obs");
    g.guia_origem_uid = t("guia_origem_uid");
    g.at_estado = t("at_estado");
    g.at_codigo = t("at_codigo");
    g.at_msg = t("at_msg");
    g.at_comunicada_em = t("at_comunicada_em");
    g.num_operador = v("num_operador").toInt();
    g.doc_global = v("doc_global").toInt() == 1;
    return g;
}

// The caller's guia is assigned only at the end, so it stays as it was when false is returned.
bool DatabaseManager::carregarGuia(qint64 id, Guia &guia)
{
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT * FROM guias WHERE id = ?")))
        return false;
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return false;
    Guia g = db_lerGuia(q);

    QSqlQuery ql(m_db);
    ql.setForwardOnly(true);
    if (ql.prepare(QStringLiteral("SELECT * FROM guia_linhas WHERE guia_id = ? ORDER BY linha, id"))) {
        ql.addBindValue(id);
        if (ql.exec()) {
            // The record is taken once, for the column positions only; the values come from ql and
            // follow each next.
            const QSqlRecord r = ql.record();
            auto v = [&](const char *col) {
                const int i = r.indexOf(QLatin1String(col));
                return i < 0 ? QVariant() : ql.value(i);
            };
            while (ql.next()) {
                GuiaLinha l;
                l.artigo_id = v("artigo_id").toInt();
                l.artigo_uid = v("artigo_uid").toString();
                l.codigo = v("codigo").toString();
                l.descricao = v("descricao").toString();
                l.quantidade = v("quantidade").toDouble();
                l.unidade = v("unidade").toString();
                l.num_inventario = v("num_inventario").toString();
                l.num_serie = v("num_serie").toString();
                g.linhas << l;
            }
        }
    }
    guia = g;
    return true;
}

// Both dates are included. They are compared as yyyy-MM-dd text, whose alphabetical order is also
// the order in time. Beyond 500 matches the ones with the highest ids are kept. The optional erro
// is cleared first, so an empty list with an empty erro means that nothing matched.
QList<Guia> DatabaseManager::listarGuias(const QDate &de, const QDate &ate, QString *erro)
{
    QList<Guia> r;
    if (erro)
        erro->clear();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
            "SELECT * FROM guias WHERE d_doc >= ? AND d_doc <= ? ORDER BY id DESC LIMIT 500"))) {
        if (erro)
            *erro = textoErroSql(q);
        return r;
    }
    q.addBindValue(de.toString(QStringLiteral("yyyy-MM-dd")));
    q.addBindValue(ate.toString(QStringLiteral("yyyy-MM-dd")));
    if (!q.exec()) {
        if (erro)
            *erro = textoErroSql(q);
        return r;
    }
    while (q.next())
        r << db_lerGuia(q);
    return r;
}

// Ids 4 and 9 make one query with IN (4,9). A document without lines gets no entry, so reading it
// with value gives 0.
QHash<qint64, int> DatabaseManager::contarLinhasGuias(const QList<Guia> &guias)
{
    QHash<qint64, int> r;
    QStringList ids;
    for (const Guia &g : guias)
        ids << QString::number(g.id);
    if (ids.isEmpty())
        return r;
    // The ids are numbers of our own rows, written by QString::number.
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT guia_id, COUNT(*) FROM guia_linhas WHERE guia_id IN (%1) GROUP BY guia_id")
                    .arg(ids.join(QLatin1Char(',')))))
        return r;
    while (q.next())
        r.insert(q.value(0).toLongLong(), q.value(1).toInt());
    return r;
}

QList<ArtigoGestao> DatabaseManager::artigosParaPesquisa()
{
    QList<ArtigoGestao> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The family serves only for the order; the LEFT JOIN keeps articles that have none.
    if (!executarSql(q, QStringLiteral(
            "SELECT a.id, a.codigo, a.designacao, a.baixa_stock, a.stock, COALESCE(a.unidades, 'un') "
            "FROM artigos a LEFT JOIN familias f ON f.id = a.familia "
            "WHERE COALESCE(a.apagado, 0) = 0 AND COALESCE(a.desactivo, 0) = 0 ORDER BY f.nome, a.designacao")))
        return r;
    while (q.next()) {
        ArtigoGestao a;
        a.id = q.value(0).toInt();
        a.codigo = q.value(1).toString();
        a.designacao = q.value(2).toString();
        a.baixa_stock = q.value(3).toInt() != 0;
        a.stock = q.value(4).toDouble();
        // COALESCE replaces only NULL, so an empty unit is caught here.
        a.unidade = q.value(5).toString().isEmpty() ? QStringLiteral("un") : q.value(5).toString();
        r.append(std::move(a));
    }
    return r;
}

// Text that is not a JSON array gives an empty array, and the local table is then used. The two
// sources are not mixed: one valid entry in the configuration is enough to leave the table unread.
QList<ArmazemRede> DatabaseManager::armazensRede()
{
    QList<ArmazemRede> r;
    const QJsonArray rede =
        QJsonDocument::fromJson(configStr(QStringLiteral("armazens_rede_json")).toUtf8()).array();
    for (const QJsonValue &e : rede) {
        const QJsonObject o = e.toObject();
        // Going through a variant accepts both 3 and "3". An entry without a positive id is
        // skipped.
        const int id = o.value(QStringLiteral("id")).toVariant().toInt();
        if (id <= 0)
            continue;
        auto t = [&](const char *k) { return o.value(QLatin1String(k)).toVariant().toString(); };
        // The number 1, the text "1" and true all count as set.
        auto um = [&](const char *k) { return o.value(QLatin1String(k)).toVariant().toInt() == 1; };
        ArmazemRede a;
        a.id = id;
        a.nome = t("nome");
        a.morada = t("morada");
        a.cp = t("cp");
        a.localidade = t("localidade");
        a.principal = um("principal");
        a.desta_loja = um("desta_loja");
        a.loja_nome = t("loja_nome");
        a.matricula = t("matricula");
        r << a;
    }
    if (!r.isEmpty())
        return r;

    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
            "SELECT id, nome, morada, localidade, principal FROM armazens WHERE ativo = 1 ORDER BY ordem, nome")))
        return r;
    while (q.next()) {
        ArmazemRede a;
        a.id = q.value(0).toInt();
        a.nome = q.value(1).toString();
        a.morada = q.value(2).toString();
        a.localidade = q.value(3).toString();
        a.principal = q.value(4).toInt() == 1;
        // Rows of the local table belong to this shop. Postal code, shop name and plate are not
        // read here, so a caller finds them unset.
        a.desta_loja = true;
        r << a;
    }
    return r;
}
