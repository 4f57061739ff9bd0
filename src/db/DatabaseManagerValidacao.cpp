/*
 * Checks operators, tables, item lines and stations before use. Each check answers with an empty
 * string to accept, or with the text of the refusal or database error, so callers must treat any
 * non-empty result as a stop.
 */
#include "db/DatabaseManager.h"

#include "db/ErroSql.h"
#include "db/ValidacaoNumeros.h"
#include "i18n/I18n.h"
#include "operadores/SituacaoOperador.h"

#include <QSqlQuery>

namespace {

// Empty when one row answers; the refusal for the field otherwise.
QString verificarId(DatabaseManager &db, const QString &sql, const char *campo, int id)
{
    // Ids below 1 are refused without a query.
    if (id < 1)
        return textoIdInexistente(campo, id);
    QString erro;
    QSqlQuery *q = db.consultaPreparada(sql, erro);
    if (!q)
        return erro;
    q->bindValue(0, id);
    if (!q->exec()) {
        erro = textoErroSql(*q);
        q->finish();
        return erro;
    }
    // The answer is kept before finish(), which frees the prepared statement for its next use.
    const bool existe = q->next();
    q->finish();
    return existe ? QString() : textoIdInexistente(campo, id);
}

} // namespace

QString DatabaseManager::verificarOperador(int operadorId)
{
    if (operadorId < 1)
        return textoIdInexistente("campo.operador", operadorId);
    // A failed lookup returns its error without the signal, so a database problem sends nobody
    // back to the login.
    const Resultado<SituacaoOperador> s = situacaoOperador(*this, operadorId);
    if (!s)
        return s.erro();
    const QString recusa = recusaSituacaoOperador(*s, operadorId);
    // The screens of whoever it is go back to the login.
    if (!recusa.isEmpty())
        emit operadorRecusado(operadorId, recusa);
    return recusa;
}

QString DatabaseManager::verificarMesa(int mesaId)
{
    return verificarId(*this, QStringLiteral("SELECT 1 FROM mesas WHERE id = ?"), "campo.mesa", mesaId);
}

QString DatabaseManager::verificarLinhas(const QList<ItemComanda> &itens, bool zeroPermitido)
{
    QString erro;
    // The flag only selects which numeric field definition validarLinhas() applies to the
    // quantities.
    const CampoNumerico &quantidade = zeroPermitido ? CamposNumericos::QuantidadeStock : CamposNumericos::Quantidade;
    return validarLinhas(moduloFiscal(), itens, erro, quantidade) ? QString() : erro;
}

QString DatabaseManager::verificarPosto(int posto)
{
    QString erro;
    if (!validarPosto(posto, erro))
        return erro;
    // Station 1 and this station pass without a row. Any other number needs at least one row in
    // postos_config.
    if (posto == 1 || posto == postoAtual())
        return QString();
    QSqlQuery *q = consultaPreparada(QStringLiteral("SELECT 1 FROM postos_config WHERE posto = ? LIMIT 1"), erro);
    if (!q)
        return erro;
    q->bindValue(0, posto);
    if (!q->exec()) {
        erro = textoErroSql(*q);
        q->finish();
        return erro;
    }
    const bool conhecido = q->next();
    q->finish();
    if (conhecido)
        return QString();
    return I18n::t(QStringLiteral("erro.posto_desconhecido"), {{QStringLiteral("posto"), posto}});
}
