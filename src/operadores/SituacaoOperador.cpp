#include "operadores/SituacaoOperador.h"

#include "db/ErroSql.h"
#include "db/ValidacaoNumeros.h"
#include "i18n/I18n.h"

#include <QSqlQuery>
#include <QVariant>

Resultado<SituacaoOperador> situacaoOperador(const QSqlDatabase &db, int operadorId)
{
    if (operadorId < 1)
        return SituacaoOperador::Inexistente;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT ativo FROM utilizadores WHERE id = ?")))
        return Falha{textoErroSql(q)};
    q.addBindValue(operadorId);
    if (!q.exec())
        return Falha{textoErroSql(q)};
    if (!q.next())
        return SituacaoOperador::Inexistente;
    return q.value(0).toInt() == 1 ? SituacaoOperador::Ativo : SituacaoOperador::Inativo;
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
