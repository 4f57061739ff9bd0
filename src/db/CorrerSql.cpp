/*
 * Runs single write statements and turns their outcome into a Feito. Updates and deletes share one
 * path that also checks the affected rows; inserts need only succeed. Failure text is read from
 * the caller's query object.
 */
#include "db/CorrerSql.h"

#include "db/DbUid.h"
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

namespace {

Feito correrNumaLinha(QSqlQuery &q, const QString &sql, const QVariantList &valores, const char *oQue)
{
    QString erro;
    if (!correrSql(q, sql, valores, erro)) {
        qWarning().noquote() << "DB:" << oQue << "falhou —" << erro;
        return Falha{erro};
    }
    // SQLite counts matched rows, so saving unchanged values still passes; 0 means the WHERE found
    // nothing.
    if (q.numRowsAffected() < 1)
        return Falha{I18n::t(QStringLiteral("erro.eliminado_entretanto"))};
    return {};
}

} // namespace

Feito db_eliminarLinha(QSqlQuery &q, const QString &sql, const QVariantList &valores)
{
    return correrNumaLinha(q, sql, valores, "eliminação");
}

Feito db_atualizarLinha(QSqlQuery &q, const QString &sql, const QVariantList &valores)
{
    return correrNumaLinha(q, sql, valores, "atualização");
}

Feito db_gravarLinha(QSqlQuery &q, int id, const QString &inserir, const QString &atualizar,
                     QVariantList valores)
{
    if (id >= 1)
        return db_atualizarLinha(q, atualizar, valores << id);
    QString erro;
    // The uid is bound last, so inserir must end with its placeholder, as atualizar does with the
    // id.
    if (!correrSql(q, inserir, valores << db_novoUid(), erro))
        return Falha{erro};
    return {};
}

QString db_textoEliminacaoRecusada(const Feito &f, const QString &chaveDoEcra)
{
    const QString entretanto = I18n::t(QStringLiteral("erro.eliminado_entretanto"));
    // The case is recognised by its translated text, so correrNumaLinha must use the same key.
    return f.erro() == entretanto ? entretanto : I18n::t(chaveDoEcra);
}
