/*
 * Keeps the sales mode and other per-station settings in step between the local config table, the
 * postos_config table and a serving station. A station with a ServidorRemoto sends its mode there
 * and holds a pending flag in config when that fails; one without writes its row to postos_config
 * as pending. Pending rows are collected, cleared once their value still matches, and shielded
 * from incoming central values. For terminals, one method picks the request, another sends it and
 * a third applies the answer.
 */
#include "db/DatabaseManager.h"

#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"

#include "db/ValidacaoNumeros.h"

#include <QDebug>
#include <QJsonValue>
#include <QSqlError>

int DatabaseManager::postoAtual()
{
    // Station 1 is the fallback for text that is not a decimal number and for values below 2:
    // "abc" and "0" give 1, "3" gives 3.
    bool ok = false;
    const int n = configStr(QStringLiteral("sync_posto"), QStringLiteral("1")).toInt(&ok, 10);
    return (ok && n >= 2) ? n : 1;
}

// ---- sales mode and per-station settings ----

namespace {
const QString kModoVenda = QStringLiteral("modo_venda");
const QString kRestauracao = QStringLiteral("restauracao");
const QString kRetalho = QStringLiteral("retalho");
const QString kPendente = QStringLiteral("posto_config_pendente");

bool modoValido(const QString &m)
{
    return m == kRestauracao || m == kRetalho;
}

// Not-a-string values are stored as an empty (not NULL) text.
QString valorTexto(const QJsonValue &v)
{
    return v.isString() ? v.toString() : QStringLiteral("");
}
} // namespace

QString DatabaseManager::modoVenda()
{
    // An unknown stored mode reads as restauracao, so callers only ever receive one of the two
    // valid modes.
    const QString m = configStr(kModoVenda, kRestauracao);
    return modoValido(m) ? m : kRestauracao;
}

bool DatabaseManager::modoRetalho()
{
    return modoVenda() == kRetalho;
}

bool DatabaseManager::definirModoVenda(const QString &modo)
{
    if (!modoValido(modo))
        return false;
    // Must be worked out before configSet(), because modoVenda() reads the very value that call
    // replaces.
    const bool muda = modoVenda() != modo;
    if (!configSet(kModoVenda, modo))
        return false;
    QJsonObject valores;
    valores.insert(kModoVenda, modo);
    // terminal: the serving station keeps this station's mode; when it cannot
    // be told, the change is marked pending and sent at the next connection.
    if (ServidorRemoto *s = servidorRemoto()) {
        QString erro;
        // The mode is already stored locally, so a failed send does not fail the method: it sets
        // the flag to 1 and still returns true.
        const bool ok = s->postoConfigGravar(postoAtual(), valores, erro);
        if (!configSet(kPendente, ok ? QStringLiteral("0") : QStringLiteral("1")))
            qWarning() << "DB: posto_config_pendente não gravado:" << ultimoErro();
        if (muda)
            emit modoVendaAlterado();
        return true;
    }
    // Written as pending, so postoConfigPendentes() lists it and postoConfigAplicarCentral()
    // cannot overwrite it until the mark is cleared.
    const bool gravado = postoConfigGravar(postoAtual(), valores, true);
    if (!gravado)
        qWarning() << "DB: modo de venda da estação não registado:" << ultimoErro();
    if (muda)
        emit modoVendaAlterado();
    return gravado;
}

bool DatabaseManager::postoConfigGravar(int posto, const QJsonObject &valores, bool pendente)
{
    QString erro;
    if (!validarPosto(posto, erro)) {
        definirUltimoErro(erro);
        return false;
    }
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral(
            "INSERT INTO postos_config (posto, chave, valor, pendente) VALUES (?, ?, ?, ?) "
            "ON CONFLICT(posto, chave) DO UPDATE SET valor = excluded.valor, pendente = excluded.pendente"))) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    // A failing row does not stop the loop. The remaining keys are still written, and the result
    // is false with the text of the last failure.
    bool ok = true;
    for (auto it = valores.constBegin(); it != valores.constEnd(); ++it) {
        q.bindValue(0, posto);
        q.bindValue(1, it.key());
        q.bindValue(2, valorTexto(it.value()));
        q.bindValue(3, pendente ? 1 : 0);
        if (!q.exec()) {
            definirUltimoErro(textoErroSql(q));
            ok = false;
        }
    }
    return ok;
}

QJsonObject DatabaseManager::postoConfigObter(int posto)
{
    // A failed query and a station without rows look the same to the caller: an empty object.
    QJsonObject r;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT chave, valor FROM postos_config WHERE posto = ?")))
        return r;
    q.addBindValue(posto);
    if (!q.exec())
        return r;
    while (q.next())
        r.insert(q.value(0).toString(), q.value(1).toString());
    return r;
}

QJsonObject DatabaseManager::postoConfigPendentes()
{
    QJsonObject r;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT posto, chave, valor FROM postos_config WHERE pendente = 1 ORDER BY posto")))
        return r;
    while (q.next()) {
        // JSON keys are text, so the station number becomes a string. value() returns a copy,
        // which is why the enlarged object is inserted again. Rows (2, a, x) and (2, b, y) end as
        // {"2": {"a": "x", "b": "y"}}.
        const QString posto = QString::number(q.value(0).toInt());
        QJsonObject valores = r.value(posto).toObject();
        valores.insert(q.value(1).toString(), q.value(2).toString());
        r.insert(posto, valores);
    }
    return r;
}

void DatabaseManager::postoConfigLimparPendentes(int posto, const QJsonObject &valores)
{
    QSqlQuery q(m_db);
    // Matching on valor as well protects a change made after the values were collected: if retalho
    // was sent and the row now says restauracao, nothing matches and the row stays pending.
    if (!q.prepare(QStringLiteral(
            "UPDATE postos_config SET pendente = 0 WHERE posto = ? AND chave = ? AND valor = ?")))
        return;
    for (auto it = valores.constBegin(); it != valores.constEnd(); ++it) {
        q.bindValue(0, posto);
        q.bindValue(1, it.key());
        q.bindValue(2, valorTexto(it.value()));
        q.exec();
    }
}

void DatabaseManager::postoConfigAplicarCentral(const QJsonObject &postos)
{
    QSqlQuery q(m_db);
    // The WHERE on the update lets a local pending value win over the central one. Rows that do
    // not exist yet are inserted as not pending.
    if (q.prepare(QStringLiteral(
            "INSERT INTO postos_config (posto, chave, valor, pendente) VALUES (?, ?, ?, 0) "
            "ON CONFLICT(posto, chave) DO UPDATE SET valor = excluded.valor "
            "WHERE postos_config.pendente = 0"))) {
        for (auto p = postos.constBegin(); p != postos.constEnd(); ++p) {
            bool ok = false;
            // Keys that are not positive whole numbers, such as "x" or "0", are skipped with all
            // their values.
            const int posto = p.key().toInt(&ok, 10);
            if (!ok || posto <= 0)
                continue;
            const QJsonObject valores = p.value().toObject();
            for (auto it = valores.constBegin(); it != valores.constEnd(); ++it) {
                q.bindValue(0, posto);
                q.bindValue(1, it.key());
                q.bindValue(2, valorTexto(it.value()));
                q.exec();
            }
        }
    }

    // Read back from the table rather than from postos, so a pending local value that survived the
    // merge is the one compared. A missing key turns into empty text, which is no valid mode and
    // changes nothing.
    const QJsonValue v = postoConfigObter(postoAtual()).value(kModoVenda);
    const QString central = valorTexto(v);
    if (modoValido(central) && central != modoVenda()) {
        if (configSet(kModoVenda, central))
            emit modoVendaAlterado();
        else
            qWarning() << "DB: modo de venda central não aplicado:" << ultimoErro();
    }
}

QPair<QString, QJsonObject> DatabaseManager::postoConfigPedidoTerminal(int posto)
{
    // Zero or a negative number stands for this station.
    if (posto <= 0)
        posto = postoAtual();
    // Sends the mode as it is now, not as it was when the flag was set, so several offline changes
    // end in one request with the latest.
    if (configStr(kPendente) == QLatin1String("1"))
        return {QStringLiteral("posto_config_gravar"),
                {{QStringLiteral("posto"), posto}, {QStringLiteral("valores"), QJsonObject{{kModoVenda, modoVenda()}}}}};
    return {QStringLiteral("posto_config_obter"), {{QStringLiteral("posto"), posto}}};
}

// Returns true only when the answer changed the mode stored here. A failed exchange leaves the
// pending flag as it was, so the next request tries the same write again.
bool DatabaseManager::postoConfigRespostaTerminal(const QString &op, bool ok, const QJsonObject &dados)
{
    if (!ok)
        return false;
    // A pending change went first; nothing is fetched in the same exchange.
    if (op == QLatin1String("posto_config_gravar")) {
        if (!configSet(kPendente, QStringLiteral("0")))
            qWarning() << "DB: posto_config_pendente não gravado:" << ultimoErro();
        return false;
    }
    const QJsonValue v = dados.value(kModoVenda);
    const QString remoto = v.isString() ? v.toString() : QString();
    // An answer without a valid mode, or with the one already in use, writes nothing and emits no
    // signal.
    if (!modoValido(remoto) || remoto == modoVenda())
        return false;
    if (!configSet(kModoVenda, remoto))
        return false;
    emit modoVendaAlterado();
    return true;
}

bool DatabaseManager::postoConfigSincronizarTerminal(int posto)
{
    ServidorRemoto *s = servidorRemoto();
    if (!s)
        return false;
    // The op chosen here must also reach postoConfigRespostaTerminal(), which uses it to tell a
    // confirmed write from a fetched mode.
    const auto [op, params] = postoConfigPedidoTerminal(posto);
    const int numero = params.value(QStringLiteral("posto")).toInt();
    bool ok = false;
    QString erro;
    QJsonObject dados;
    if (op == QLatin1String("posto_config_gravar"))
        ok = s->postoConfigGravar(numero, params.value(QStringLiteral("valores")).toObject(), erro);
    else
        dados = s->postoConfigObter(numero, ok, erro);
    return postoConfigRespostaTerminal(op, ok, dados);
}
