/*
 * Turns a JSON row from the back office into bound SQL values and writes it by id. Each column's
 * type decides what is accepted: db_valorCatalogo checks one value, db_valoresCatalogo runs it
 * over a row, and db_upsertPorId binds the result to the statement from db_sqlUpsertPorId. Names,
 * placeholders and values are paired by position alone, so the order of the column list has to
 * stay the same throughout. Failures come back as false with a text, and no transaction is opened
 * here.
 */
#include "sync/ValoresCatalogo.h"

#include "db/ErroSql.h"
#include "db/ValidacaoNumeros.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"

#include <QSqlQuery>

#include <cmath>

namespace {

constexpr double kMaxId = 9007199254740991.0; // 2^53 - 1: exact in a JSON number

// Reads a boolean, a number or a numeric text as a double: true gives 1 and " 2.5 " gives 2.5. An
// empty or non-numeric text, an array or an object is refused, and so is a text that parses as
// infinity.
bool numeroDe(const QJsonValue &v, double &d)
{
    if (v.isBool()) {
        d = v.toBool() ? 1.0 : 0.0;
        return true;
    }
    if (v.isDouble()) {
        d = v.toDouble();
        return std::isfinite(d);
    }
    if (v.isString()) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(d);
    }
    return false;
}

bool inteiro(double d) { return d == std::floor(d); }

} // namespace

bool db_valorCatalogo(const QJsonValue &v, TipoColunaCatalogo tipo, QVariant &valor)
{
    // Text columns refuse nothing: a boolean becomes 1 or 0, a finite number stays a number, and
    // null, a missing field, an array or an object becomes SQL NULL.
    if (tipo == TipoColunaCatalogo::Texto || tipo == TipoColunaCatalogo::TextoLinhas) {
        if (v.isString())
            valor = tipo == TipoColunaCatalogo::Texto ? textoSemControlo(v.toString())
                                                      : textoSemControloLinhas(v.toString());
        else if (v.isBool())
            valor = v.toBool() ? 1 : 0;
        else if (v.isDouble() && std::isfinite(v.toDouble()))
            valor = v.toDouble();
        else
            valor = QVariant();
        return true;
    }
    // A missing field counts as null. That is fine for every numeric type but Id, since a row
    // cannot be matched without one.
    if (v.isNull() || v.isUndefined()) {
        valor = QVariant();
        return tipo != TipoColunaCatalogo::Id;
    }
    double d = 0.0;
    if (!numeroDe(v, d))
        return false;
    bool dentro = false;
    // Bounds are inclusive. For Id, "12" passes while 0 and 12.5 are refused; Ref also takes 0.
    // Inteiro is symmetric, so -2147483648 is refused.
    switch (tipo) {
    case TipoColunaCatalogo::Id: dentro = inteiro(d) && d >= 1.0 && d <= kMaxId; break;
    case TipoColunaCatalogo::Ref: dentro = inteiro(d) && d >= 0.0 && d <= kMaxId; break;
    case TipoColunaCatalogo::Inteiro: dentro = inteiro(d) && std::fabs(d) <= 2147483647.0; break;
    case TipoColunaCatalogo::Valor: dentro = d >= 0.0 && d <= LimitesValores::kValorMaximo; break;
    case TipoColunaCatalogo::Quantidade: dentro = d >= 0.0 && d <= LimitesValores::kQuantidadeMaxima; break;
    case TipoColunaCatalogo::Taxa: dentro = d >= 0.0 && d <= LimitesValores::kPercentagemMaxima; break;
    case TipoColunaCatalogo::Medida: dentro = d >= 0.0 && d <= 10000.0; break;
    case TipoColunaCatalogo::Texto:
    case TipoColunaCatalogo::TextoLinhas: break;
    }
    if (!dentro)
        return false;
    // Whole numbers are bound as integers whatever the column type: 5.0 is bound as 5, 2.5 as a
    // double.
    if (inteiro(d))
        valor = static_cast<qlonglong>(d);
    else
        valor = d;
    return true;
}

bool db_valoresCatalogo(const QJsonObject &linha, const QList<ColunaCatalogo> &colunas, QVariantList &valores,
                        QString &campo)
{
    valores.clear();
    valores.reserve(colunas.size());
    // Adds exactly one value per column, which keeps positions aligned. On a refusal valores holds
    // only the columns before the refused one, so it must not be used.
    for (const ColunaCatalogo &c : colunas) {
        QVariant v;
        if (!db_valorCatalogo(linha.value(c.nome), c.tipo, v)) {
            campo = c.nome;
            return false;
        }
        valores.append(v);
    }
    return true;
}

QStringList db_nomesColunas(const QList<ColunaCatalogo> &colunas)
{
    QStringList r;
    for (const ColunaCatalogo &c : colunas)
        r << c.nome;
    return r;
}

// Table and column names go into the text unquoted, so they must be plain SQL identifiers; only
// the values are bound.
QString db_sqlUpsertPorId(const QString &tabela, const QStringList &colunas)
{
    QStringList marcas;
    QStringList sets;
    QStringList difere;
    for (const QString &c : colunas) {
        marcas << QStringLiteral("?");
        if (c == QLatin1String("id"))
            continue;
        sets << QStringLiteral("%1=excluded.%1").arg(c);
        // IS NOT treats NULL as comparable: a stored NULL against 'x' counts as different. With <>
        // the comparison would yield NULL and the update would be skipped.
        difere << QStringLiteral("%1 IS NOT excluded.%1").arg(c);
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ")
                      .arg(tabela, colunas.join(QLatin1Char(',')), marcas.join(QLatin1Char(',')));
    // With "id" as the only column there is nothing to set, and an empty SET list would not be
    // valid SQL.
    if (sets.isEmpty())
        return sql + QStringLiteral("ON CONFLICT(id) DO NOTHING");
    return sql + QStringLiteral("ON CONFLICT(id) DO UPDATE SET ") + sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE ")
        + difere.join(QStringLiteral(" OR "));
}

bool db_upsertPorId(const QSqlDatabase &db, const QString &tabela, const QList<ColunaCatalogo> &colunas,
                    const QJsonObject &linha, QString &erro)
{
    QVariantList valores;
    QString campo;
    // Values are checked before the statement is prepared, so a refused row never reaches the
    // database.
    if (!db_valoresCatalogo(linha, colunas, valores, campo)) {
        erro = I18n::t(QStringLiteral("sync.erro_valor_recusado"),
                       {{QStringLiteral("tabela"), tabela}, {QStringLiteral("campo"), campo}});
        return false;
    }
    QSqlQuery q(db);
    if (!q.prepare(db_sqlUpsertPorId(tabela, db_nomesColunas(colunas)))) {
        erro = textoErroSql(q);
        return false;
    }
    for (const QVariant &v : valores)
        q.addBindValue(v);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    return true;
}

bool db_escreverConfigs(const QSqlDatabase &db, const QList<QPair<QString, QVariant>> &pares, QString &erro)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO config (chave, valor) VALUES (?, ?) "
                                  "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor"))) {
        erro = textoErroSql(q);
        return false;
    }
    // One prepared statement serves every pair, as positional binding starts again at the first
    // placeholder after each exec. Pairs written before a failure stay in the caller's transaction
    // until it rolls back.
    for (const auto &p : pares) {
        q.addBindValue(p.first);
        q.addBindValue(p.second);
        if (!q.exec()) {
            erro = textoErroSql(q);
            return false;
        }
    }
    return true;
}
