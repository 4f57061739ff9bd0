/*
 * Reads an operator's state from the database and words the refusal for it. A database error
 * travels as Falha, so it is never mistaken for a missing operator.
 */
#include "operadores/SituacaoOperador.h"

#include "db/DatabaseManager.h"
#include "db/ErroSql.h"
#include "db/ValidacaoNumeros.h"
#include "i18n/I18n.h"

#include <QSqlQuery>
#include <QVariant>

Resultado<SituacaoOperador> situacaoOperador(DatabaseManager &db, int operadorId)
{
    // Ids below 1 are answered without a query.
    if (operadorId < 1)
        return SituacaoOperador::Inexistente;
    QString erro;
    QSqlQuery *q = db.consultaPreparada(QStringLiteral("SELECT ativo FROM utilizadores WHERE id = ?"), erro);
    if (!q)
        return Falha{erro};
    q->bindValue(0, operadorId);
    if (!q->exec()) {
        erro = textoErroSql(*q);
        // The statement belongs to db and is reused, so both paths finish it, here after its error
        // text has been read.
        q->finish();
        return Falha{erro};
    }
    // next() must run before value(0); no row means Inexistente, and any ativo other than 1 counts
    // as Inativo.
    const SituacaoOperador s = !q->next()             ? SituacaoOperador::Inexistente
        : q->value(0).toInt() == 1 ? SituacaoOperador::Ativo
                                   : SituacaoOperador::Inativo;
    q->finish();
    return s;
}

QString recusaSituacaoOperador(SituacaoOperador s, int operadorId)
{
    switch (s) {
    case SituacaoOperador::Ativo:
        return QString();
    case SituacaoOperador::Inativo:
        return I18n::t(QStringLiteral("erro.operador_inativo"), {{QStringLiteral("id"), operadorId}});
    case SituacaoOperador::Inexistente:
        break;
    }
    return textoIdInexistente("campo.operador", operadorId);
}
