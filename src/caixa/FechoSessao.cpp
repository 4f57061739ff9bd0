/*
 * Reads how one session's row stands and carries that state as JSON and back. The two converters
 * are tied only by their five keys, so a key renamed in one must be renamed in the other.
 */
#include "caixa/FechoSessao.h"

#include "db/ErroSql.h"
#include "i18n/I18n.h"

#include <QSqlQuery>
#include <QVariant>

Resultado<FechoSessao> lerFechoSessao(const QSqlDatabase &db, int sessaoId)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT estado, saldo_esperado, saldo_contado, diferenca FROM caixa_sessao "
                                  "WHERE id = ?")))
        return Falha{textoErroSql(q)};
    q.addBindValue(sessaoId);
    if (!q.exec())
        return Falha{textoErroSql(q)};
    if (!q.next())
        return Falha{I18n::t(QStringLiteral("caixa.sessao_inexistente"), {{QStringLiteral("id"), sessaoId}})};
    FechoSessao f;
    // Other text, or NULL, reads as not closed.
    f.fechada = q.value(0).toString() == QLatin1String("fechada");
    f.saldoEsperado = q.value(1).toDouble();
    // A NULL count becomes 0 in saldoContado, so this flag is what tells an uncounted drawer from
    // one counted at 0.00.
    f.comContagem = !q.value(2).isNull();
    f.saldoContado = q.value(2).toDouble();
    f.diferenca = q.value(3).toDouble();
    return f;
}

QJsonObject fechoSessaoParaJson(const FechoSessao &f)
{
    return {{QStringLiteral("fechada"), f.fechada},
            {QStringLiteral("saldo_esperado"), f.saldoEsperado},
            {QStringLiteral("com_contagem"), f.comContagem},
            {QStringLiteral("saldo_contado"), f.saldoContado},
            {QStringLiteral("diferenca"), f.diferenca}};
}

// Missing keys read as false or 0, so an empty object gives a session not closed rather than an
// error.
FechoSessao fechoSessaoDeJson(const QJsonObject &o)
{
    FechoSessao f;
    f.fechada = o.value(QStringLiteral("fechada")).toBool();
    f.saldoEsperado = o.value(QStringLiteral("saldo_esperado")).toDouble();
    f.comContagem = o.value(QStringLiteral("com_contagem")).toBool();
    f.saldoContado = o.value(QStringLiteral("saldo_contado")).toDouble();
    f.diferenca = o.value(QStringLiteral("diferenca")).toDouble();
    return f;
}
