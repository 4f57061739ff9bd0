/*
 * Reads, opens, rewrites and closes the open accounts of tables, and keeps the customer's fiscal
 * data on an account. The entry points first ask servidorRemoto(): with a server object the call
 * is passed on, otherwise SQL runs on m_db. The versao column ties reads and writes together,
 * since a caller gets it from contasAbertas, hands it back to atualizarConta, and a write of the
 * items raises it by one. Failures on the local path mostly leave their text through
 * definirUltimoErro, and the return value or an ok flag tells a failure from an empty result.
 */
#include "db/DatabaseManager.h"

#include "comanda/ItemComandaJson.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"
#include "db/TransacaoBd.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "sala/ContaAberta.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QSqlError>

// An empty list has two meanings, so ok decides: true means the table has no open account, false
// means the read failed. Rows come in id order, which contaAbrirOuCarregarQml relies on when it
// takes the first one.
QList<ContaAberta> DatabaseManager::contasAbertas(int mesa_id, bool *ok)
{
    if (ServidorRemoto *s = servidorRemoto())
        return s->contasAbertas(mesa_id, ok);
    if (ok)
        *ok = false;
    QList<ContaAberta> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT id, mesa_id, label, itens, total, versao FROM contas_abertas "
                                  "WHERE mesa_id = :mid ORDER BY id"))) {
        definirUltimoErro(textoErroSql(q));
        return r;
    }
    q.bindValue(QStringLiteral(":mid"), mesa_id);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return r;
    }
    while (q.next()) {
        ContaAberta c;
        c.id = q.value(0).toInt();
        c.mesa_id = q.value(1).toInt();
        c.label = q.value(2).toString();
        c.itens = itensContaDeTexto(q.value(3).toString());
        c.total = q.value(4).toDouble();
        c.versao = q.value(5).toInt();
        r.append(std::move(c));
    }
    // next() returns false both after the last row and on an error midway. Without this check a
    // list cut short would pass as complete, so the rows already read are dropped and ok stays
    // false.
    if (q.lastError().isValid()) {
        definirUltimoErro(textoErroSql(q));
        return {};
    }
    if (ok)
        *ok = true;
    return r;
}

// Returns the id of the new account, or -1. The checks answer with a refusal text, empty when
// there is no objection, and the table is looked at only if the operator passed. They run here on
// the local path only; with a server the arguments go on as they came.
int DatabaseManager::abrirConta(int mesa_id, int operador_id, const QString &label)
{
    if (ServidorRemoto *s = servidorRemoto())
        return s->abrirConta(mesa_id, operador_id, label);
    // A table that exists, or -1 for a parked counter sale; an operator that exists.
    QString recusa = verificarOperador(operador_id);
    if (recusa.isEmpty() && mesa_id != -1)
        recusa = verificarMesa(mesa_id);
    if (!recusa.isEmpty()) {
        definirUltimoErro(recusa);
        return -1;
    }
    // The label may come from a terminal: stored without control or bidi characters.
    return inserirConta(mesa_id, operador_id, textoSemControlo(label));
}

// Expects arguments already checked and a label already stripped, as abrirConta does. The clearing
// of sent orders and the insert share one transaction, and the id is returned only after
// confirmar() succeeds.
int DatabaseManager::inserirConta(int mesa_id, int operador_id, const QString &label)
{
    // Spliced into the INSERT as SQL text, not bound as a value. It fills both atualizado_em and
    // aberta_em, so a new account starts with the same expression in both.
    const QString agora = db_sqlAgora(m_db);
    TransacaoBd t(m_db, QStringLiteral("abrir_conta"));
    if (!t.aberta()) {
        definirUltimoErro(t.erro());
        return -1;
    }
    QSqlQuery q(m_db);
    // The first account of a table starts with nothing sent to production: a
    // clear missed when the last customer paid must not hide the new order.
    if (mesa_id >= 1) {
        // NOT EXISTS limits the clearing to a table with no open account. If table 5 already has
        // one, opening a second deletes nothing and what was sent for the first stays recorded.
        // The same id is bound under two names so that no placeholder appears twice in the
        // statement.
        if (!q.prepare(QStringLiteral("DELETE FROM mesa_comandas_enviadas WHERE mesa_id = :mesa "
                                      "AND NOT EXISTS (SELECT 1 FROM contas_abertas WHERE mesa_id = :mesa2)"))) {
            definirUltimoErro(textoErroSql(q));
            return -1;
        }
        q.bindValue(QStringLiteral(":mesa"), mesa_id);
        q.bindValue(QStringLiteral(":mesa2"), mesa_id);
        if (!q.exec()) {
            definirUltimoErro(textoErroSql(q));
            return -1;
        }
    }
    if (!q.prepare(QStringLiteral(
                       "INSERT INTO contas_abertas (mesa_id, label, operador_id, itens, total, atualizado_em, aberta_em) "
                       "VALUES (:mesa, :label, :op, '[]', 0, %1, %1)").arg(agora))) {
        definirUltimoErro(textoErroSql(q));
        return -1;
    }
    q.bindValue(QStringLiteral(":mesa"), mesa_id);
    // An empty label becomes a typed NULL, so "no label" has a single form in the column. The
    // operator is treated likewise: an id below 1 is stored as NULL, not as 0.
    q.bindValue(QStringLiteral(":label"), label.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(label));
    q.bindValue(QStringLiteral(":op"), operador_id >= 1 ? QVariant(operador_id) : QVariant(QMetaType(QMetaType::Int)));
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return -1;
    }
    // Taken right after the INSERT, while q still holds its result, and before the commit that
    // decides whether it may be handed out.
    const QVariant id = q.lastInsertId();
    if (!id.isValid())
        return -1;
    if (!t.confirmar()) {
        definirUltimoErro(t.erro());
        return -1;
    }
    return id.toInt();
}

// Writes without comparing versions, so the last writer wins. It still raises versao, which makes
// a station holding the older number get Conflito from the versioned overload instead of
// overwriting this write.
bool DatabaseManager::atualizarConta(int conta_id, const QList<ItemComanda> &itens, double total)
{
    if (ServidorRemoto *s = servidorRemoto()) {
        if (s->atualizarConta(conta_id, itens, total))
            return true;
        definirUltimoErro(s->ultimoErro());
        return false;
    }
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral(
                       "UPDATE contas_abertas SET itens = :itens, total = :total, atualizado_em = %1, "
                       "versao = versao + 1 WHERE id = :id")
                       .arg(db_sqlAgora(m_db)))) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    q.bindValue(QStringLiteral(":itens"), itensContaParaTexto(itensSemControlo(itens)));
    q.bindValue(QStringLiteral(":total"), total);
    q.bindValue(QStringLiteral(":id"), conta_id);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    if (q.numRowsAffected() < 1) {
        // Closed or moved by another station meanwhile: the items were not kept.
        definirUltimoErro(I18n::t(QStringLiteral("erro.conta_inexistente")));
        return false;
    }
    return true;
}

// Saves only if the account is still at the version the caller read. Say it was read at versao 7:
// if another station saves first, the row is at 8, the WHERE finds no row with 7 and the result is
// Conflito. If nobody did, the row moves to 8 and versaoNova receives 8, to be used for the next
// save. On any other result versaoNova is left untouched.
DatabaseManager::EscritaConta DatabaseManager::atualizarConta(int conta_id, int versao,
                                                             const QList<ItemComanda> &itens, double total,
                                                             int *versaoNova)
{
    if (ServidorRemoto *s = servidorRemoto()) {
        bool conflito = false;
        if (s->atualizarConta(conta_id, itens, total, versao, &conflito)) {
            if (versaoNova)
                *versaoNova = versao + 1;
            return EscritaConta::Ok;
        }
        definirUltimoErro(s->ultimoErro());
        // A conflict is tested first because it is a definite answer. After that, Incerta is kept
        // apart from Erro, so a caller can tell a write with no known outcome from one that
        // failed.
        if (conflito)
            return EscritaConta::Conflito;
        return s->ultimoSemDesfecho() ? EscritaConta::Incerta : EscritaConta::Erro;
    }
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("UPDATE contas_abertas SET itens = :itens, total = :total, atualizado_em = %1, "
                                  "versao = versao + 1 WHERE id = :id AND versao = :versao")
                       .arg(db_sqlAgora(m_db)))) {
        definirUltimoErro(textoErroSql(q));
        return EscritaConta::Erro;
    }
    q.bindValue(QStringLiteral(":itens"), itensContaParaTexto(itensSemControlo(itens)));
    q.bindValue(QStringLiteral(":total"), total);
    q.bindValue(QStringLiteral(":id"), conta_id);
    q.bindValue(QStringLiteral(":versao"), versao);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return EscritaConta::Erro;
    }
    // No row matched, either because the version moved on or because the account is gone. The
    // UPDATE cannot tell the two apart, so the message names both.
    if (q.numRowsAffected() < 1) {
        definirUltimoErro(QStringLiteral("conta %1 alterada noutro posto ou fechada").arg(conta_id));
        return EscritaConta::Conflito;
    }
    if (versaoNova)
        *versaoNova = versao + 1;
    return EscritaConta::Ok;
}

// Returns true when the DELETE ran, even if it found no account. Closing the same account twice
// therefore succeeds both times, and removida, true only the first time, tells which call really
// removed it.
bool DatabaseManager::fecharConta(int conta_id, bool *removida)
{
    if (removida)
        *removida = false;
    if (ServidorRemoto *s = servidorRemoto()) {
        if (s->fecharConta(conta_id, removida))
            return true;
        definirUltimoErro(s->ultimoErro());
        return false;
    }
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("DELETE FROM contas_abertas WHERE id = :id"))) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    q.bindValue(QStringLiteral(":id"), conta_id);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    if (removida)
        *removida = q.numRowsAffected() > 0;
    return true;
}

// The map's conta_id carries the outcome: above 0 is a usable account, 0 means mesa_id was not a
// real table (the -1 of parked sales included), and -1 means the read or the opening failed. The
// erro key is filled only when the read failed.
QVariantMap DatabaseManager::contaAbrirOuCarregarQml(int mesa_id, int operador_id)
{
    QVariantMap r;
    if (mesa_id <= 0) {
        r.insert(QStringLiteral("conta_id"), 0);
        r.insert(QStringLiteral("itens"), QVariantList());
        return r;
    }
    bool lido = false;
    const QList<ContaAberta> contas = contasAbertas(mesa_id, &lido);
    if (!lido) {
        // A failed read is not "no account": opening one here would split the table.
        r.insert(QStringLiteral("conta_id"), -1);
        r.insert(QStringLiteral("itens"), QVariantList());
        r.insert(QStringLiteral("erro"), ultimoErro());
        return r;
    }
    // A table may hold several accounts; the first in the list is loaded, which on the local path
    // is the one with the lowest id.
    if (!contas.isEmpty()) {
        r.insert(QStringLiteral("conta_id"), contas.first().id);
        r.insert(QStringLiteral("itens"), itensParaMapas(contas.first().itens));
        return r;
    }
    // The empty label ends up as NULL in the row. A new account has no lines yet, so the items are
    // returned empty without reading it back.
    const int id = abrirConta(mesa_id, operador_id, QString());
    r.insert(QStringLiteral("conta_id"), id > 0 ? id : -1);
    r.insert(QStringLiteral("itens"), QVariantList());
    return r;
}

// Uses the overload without a version, so a save from here replaces whatever another station wrote
// meanwhile.
bool DatabaseManager::atualizarContaQml(int conta_id, const QVariantList &itens, double total)
{
    return atualizarConta(conta_id, itensDeMapas(itens), total);
}

// ---- customer fiscal data of an account ----

QJsonObject DatabaseManager::contaDadosFiscais(int conta_id, bool *ok)
{
    // Stays false until the query has run. An account that does not exist still gives true with an
    // empty object, because that is an answer and not a failed read.
    if (ok)
        *ok = false;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT cliente_fiscal FROM contas_abertas WHERE id = ?"))) {
        definirUltimoErro(textoErroSql(q));
        return {};
    }
    q.addBindValue(conta_id);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return {};
    }
    if (ok)
        *ok = true;
    if (!q.next())
        return {};
    // A NULL column reads as empty text, which does not parse as JSON, so an account without
    // fiscal data and one with unreadable text both give an empty object.
    const QJsonDocument doc = QJsonDocument::fromJson(q.value(0).toString().toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

// Replaces the stored data as a whole: a field left out of dados is dropped, not kept from before.
// Keys outside the list below are ignored, and each maximum counts characters of the cleaned
// value.
bool DatabaseManager::contaGravarDadosFiscais(int conta_id, const QJsonObject &dados)
{
    static const struct { const char *chave; int max; } campos[] = {
        {"nome", 80}, {"nif", 80}, {"morada", 150}, {"cp", 80}, {"localidade", 80}};
    QJsonObject limpo;
    for (const auto &c : campos) {
        const QString chave = QString::fromLatin1(c.chave);
        const QJsonValue v = dados.value(chave);
        // Cleaning and trimming come before the cut, so removed characters do not use up the
        // limit. A morada of 200 characters keeps its first 150; a value that is not a string
        // counts as empty and is not stored.
        const QString valor = textoSemControlo(v.isString() ? v.toString() : QString()).trimmed().left(c.max);
        if (!valor.isEmpty())
            limpo.insert(chave, valor);
    }

    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("UPDATE contas_abertas SET cliente_fiscal = ? WHERE id = ?"))) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    // With no field left the column goes back to NULL instead of holding an empty object.
    q.addBindValue(limpo.isEmpty()
                       ? QVariant(QMetaType(QMetaType::QString))
                       : QVariant(QString::fromUtf8(QJsonDocument(limpo).toJson(QJsonDocument::Compact))));
    q.addBindValue(conta_id);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    return true;
}

QVariantMap DatabaseManager::contaDadosFiscaisQml(int conta_id)
{
    return contaDadosFiscaisQml(conta_id, nullptr);
}

// ok starts true because an id of 0 or less is a valid question with an empty answer: no account,
// no data. From there on, the server read or the local query sets it.
QVariantMap DatabaseManager::contaDadosFiscaisQml(int conta_id, bool *ok)
{
    if (ok)
        *ok = true;
    if (conta_id <= 0)
        return {};
    if (ServidorRemoto *s = servidorRemoto()) {
        bool lido = false;
        QVariantMap r = s->contaDadosFiscais(conta_id, &lido);
        leituraRemota(lido, ok);
        return r;
    }
    return contaDadosFiscais(conta_id, ok).toVariantMap();
}

// The field list and length limits are applied in the local write, so the server branch sends the
// converted map as it was given.
bool DatabaseManager::contaGravarDadosFiscaisQml(int conta_id, const QVariantMap &dados)
{
    if (conta_id <= 0)
        return false;
    const QJsonObject obj = QJsonObject::fromVariantMap(dados);
    if (ServidorRemoto *s = servidorRemoto()) {
        QString erro;
        if (s->contaGravarDadosFiscais(conta_id, obj, erro))
            return true;
        definirUltimoErro(erro);
        return false;
    }
    return contaGravarDadosFiscais(conta_id, obj);
}
