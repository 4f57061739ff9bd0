#include "db/DatabaseManager.h"
#include "db/DbTexto.h"
#include "db/ErroSql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
constexpr int kMaxLinhasAuditoria = 2000;

QVariant idOuNulo(int id)
{
    return id > 0 ? QVariant(id) : QVariant(QMetaType(QMetaType::Int));
}
} // namespace

// Writes one audit row on this station's own database. Never fails, warns or
// delays the caller: a failed write leaves only a log warning.
void DatabaseManager::auditoriaGravarQml(const QString &tipo, int operadorId, const QString &entidade,
                                         int entidadeId, const QString &valorAnterior,
                                         const QString &valorNovo, const QString &detalhe)
{
    QString nome;
    if (operadorId > 0) {
        QSqlQuery q(m_db);
        if (q.prepare(QStringLiteral("SELECT nome FROM utilizadores WHERE id = ?"))) {
            q.addBindValue(operadorId);
            if (q.exec() && q.next())
                nome = q.value(0).toString();
        }
    }

    QSqlQuery ins(m_db);
    bool ok = ins.prepare(QStringLiteral(
        "INSERT INTO log_auditoria (tipo, operador_id, operador_nome, entidade, entidade_id, "
        "valor_anterior, valor_novo, detalhe) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    if (ok) {
        ins.addBindValue(tipo);
        ins.addBindValue(idOuNulo(operadorId));
        ins.addBindValue(textoOuNulo(nome));
        ins.addBindValue(textoOuNulo(entidade));
        ins.addBindValue(idOuNulo(entidadeId));
        ins.addBindValue(textoOuNulo(valorAnterior));
        ins.addBindValue(textoOuNulo(valorNovo));
        ins.addBindValue(textoOuNulo(detalhe));
        ok = ins.exec();
    }
    if (!ok) {
        qWarning().noquote() << QStringLiteral("DB: falha a gravar log_auditoria —") << textoErroSql(ins);
        return;
    }

    // Keep the newest rows only; a failed trim is retried by the next write.
    QSqlQuery trim(m_db);
    trim.exec(QStringLiteral("DELETE FROM log_auditoria WHERE id <= "
                             "(SELECT id FROM log_auditoria ORDER BY id DESC LIMIT 1 OFFSET %1)")
                  .arg(kMaxLinhasAuditoria));
}
