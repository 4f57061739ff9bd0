#include "db/CorrerSql.h"

#include "db/ErroSql.h"
#include "i18n/I18n.h"

#include <QDebug>
#include <QSqlQuery>

bool correrSql(QSqlQuery &q, const QString &sql, const QVariantList &valores, QString &erro)
{
    if (q.prepare(sql)) {
        for (const QVariant &v : valores)
            q.addBindValue(v);
        if (q.exec())
            return true;
    }
    erro = textoErroSql(q);
    return false;
}

Feito db_eliminarLinha(QSqlQuery &q, const QString &sql, const QVariantList &valores)
{
    QString erro;
    if (!correrSql(q, sql, valores, erro)) {
        qWarning().noquote() << "DB: eliminação falhou —" << erro;
        return Falha{erro};
    }
    if (q.numRowsAffected() < 1)
        return Falha{I18n::t(QStringLiteral("erro.eliminado_entretanto"))};
    return {};
}

QString db_textoEliminacaoRecusada(const Feito &f, const QString &chaveDoEcra)
{
    const QString entretanto = I18n::t(QStringLiteral("erro.eliminado_entretanto"));
    return f.erro() == entretanto ? entretanto : I18n::t(chaveDoEcra);
}
