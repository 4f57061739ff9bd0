/*
 * Remembers registration requests by uid so that a repeated one gets its stored answer instead of
 * being carried out again. A request is looked up, reserved when new, and completed by storing its
 * result as JSON on the reserved row; old rows are purged by age. No method here opens a
 * transaction, so grouping these steps with the registration itself is up to the caller.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "db/DbUid.h"
#include "db/ErroSql.h"
#include "i18n/I18n.h"

#include <QJsonDocument>
#include <QSqlQuery>

namespace {

const int kDiasGuardados = 7;

// A request uid is the uid a terminal makes for each registration; any other
// text could not tell a repeat from a new request, so it is refused (the
// request registers nothing) rather than replaced.
QString uidInvalido()
{
    return I18n::t(QStringLiteral("rede.pedido_uid_invalido"));
}

QString erroLer(const QString &causa)
{
    return I18n::t(QStringLiteral("erro.ler"), {{QStringLiteral("erro"), causa}});
}

// Zero-padded, largest unit first, so comparing two texts as strings also orders them in time
// (09:05:00 sorts before 10:00:00). The purge relies on this.
QString textoInstante(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Fills resultado only for Repetido and erro only for Erro; Novo leaves both untouched.
DatabaseManager::PedidoRegisto DatabaseManager::pedidoRegistoObter(const QString &pedidoUid, const QString &op,
                                                                   QJsonObject &resultado, QString &erro)
{
    if (!db_uidValido(pedidoUid)) {
        erro = uidInvalido();
        return PedidoRegisto::Erro;
    }
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT op, resultado FROM pedidos_registo WHERE pedido_uid = ?"))) {
        erro = erroLer(textoErroSql(q));
        return PedidoRegisto::Erro;
    }
    q.addBindValue(pedidoUid);
    if (!q.exec()) {
        erro = erroLer(textoErroSql(q));
        return PedidoRegisto::Erro;
    }
    if (!q.next())
        return PedidoRegisto::Novo;
    if (q.value(0).toString() != op) {
        // A uid names one request: the same uid on another operation is refused.
        erro = I18n::t(QStringLiteral("rede.pedido_uid_outra_operacao"), {{QStringLiteral("op"), q.value(0).toString()}});
        return PedidoRegisto::Erro;
    }
    // A row whose resultado is null or empty does not parse to an object, so a request reserved
    // without a stored answer gives Erro, not Novo.
    const QJsonDocument doc = QJsonDocument::fromJson(q.value(1).toString().toUtf8());
    if (!doc.isObject()) {
        erro = erroLer(QStringLiteral("resposta guardada ilegível"));
        return PedidoRegisto::Erro;
    }
    resultado = doc.object();
    return PedidoRegisto::Repetido;
}

bool DatabaseManager::pedidoRegistoReservar(const QString &pedidoUid, const QString &op, QString &erro)
{
    if (!db_uidValido(pedidoUid)) {
        erro = uidInvalido();
        return false;
    }
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("INSERT INTO pedidos_registo (pedido_uid, op, criado_em) VALUES (?, ?, ?)"))) {
        erro = db_erroGravar(textoErroSql(q));
        return false;
    }
    q.addBindValue(pedidoUid);
    q.addBindValue(op);
    q.addBindValue(textoInstante(Relogio::agora()));
    if (!q.exec()) {
        erro = db_erroGravar(textoErroSql(q));
        return false;
    }
    return true;
}

// Does not check the uid's form; an unknown uid shows up in the row count below.
bool DatabaseManager::pedidoRegistoGuardar(const QString &pedidoUid, const QJsonObject &resultado, QString &erro)
{
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("UPDATE pedidos_registo SET resultado = ? WHERE pedido_uid = ?"))) {
        erro = db_erroGravar(textoErroSql(q));
        return false;
    }
    q.addBindValue(QString::fromUtf8(QJsonDocument(resultado).toJson(QJsonDocument::Compact)));
    q.addBindValue(pedidoUid);
    if (!q.exec()) {
        erro = db_erroGravar(textoErroSql(q));
        return false;
    }
    // An UPDATE that matches no row still succeeds in SQL, so the count is what reveals a uid that
    // was not reserved.
    if (q.numRowsAffected() != 1) {
        erro = db_erroGravar(QStringLiteral("pedido não reservado"));
        return false;
    }
    return true;
}

// Returns how many rows were deleted, 0 when none were old enough, or -1 on failure. The
// comparison is strict: a row stamped exactly seven days ago stays, one a second older goes.
int DatabaseManager::pedidosRegistoLimpar()
{
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("DELETE FROM pedidos_registo WHERE criado_em < ?")))
        return -1;
    q.addBindValue(textoInstante(Relogio::agora().addDays(-kDiasGuardados)));
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return -1;
    }
    return q.numRowsAffected();
}
