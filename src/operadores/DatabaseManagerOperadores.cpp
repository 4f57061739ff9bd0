#include "db/DatabaseManager.h"

#include "BuildConfig.h"
#include "db/ErroSql.h"
#include "db/EscritaBd.h"
#include "i18n/I18n.h"
#include "db/ServidorRemoto.h"
#include "operadores/OperadorLogin.h"
#include "operadores/RegrasPin.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

// PINs are only ever bound as values: never put into SQL text, logs or error texts.

namespace {
const QString kEntidadeUtilizador = QStringLiteral("utilizador");

QVariantMap resultadoLogin(bool ok, int id, const QString &nome, const QString &erro, bool pinAlterar)
{
    QVariantMap r;
    r.insert(QStringLiteral("ok"), ok);
    r.insert(QStringLiteral("id"), ok ? id : 0);
    r.insert(QStringLiteral("nome"), ok ? nome : QString());
    r.insert(QStringLiteral("erro"), ok ? QString() : erro);
    r.insert(QStringLiteral("pin_alterar"), ok && pinAlterar);
    return r;
}
// A refused login from the network is grouped by its origin, so that a
// stream of guesses cannot push the older rows out of the trail.
void auditarFalhaLogin(DatabaseManager &db, const QString &origem, int entidadeId, const QString &detalhe)
{
    if (origem.isEmpty())
        db.auditoriaGravarQml(QStringLiteral("login_falha"), 0, kEntidadeUtilizador, entidadeId, QString(),
                              QString(), detalhe);
    else
        db.auditoriaGravarRecusa(origem, QStringLiteral("login_falha"), 0, kEntidadeUtilizador, entidadeId,
                                 detalhe);
}

enum class Entrada { Aceite, Recusada, Partilhada, ForaDeSo };

// A PIN login on this shop: the active point-of-sale user holding pin (only
// the user *operadorId when given, only one of *so when given), recorded in
// the audit log grouped by minute, so that a stream of logins cannot push the
// older rows out. Without a chosen operator, a PIN that another such user
// holds too identifies nobody: Partilhada, and nobody's session opens. The
// caller records a failure.
Entrada entrarComPin(DatabaseManager &dm, const QString &pin, const int *operadorId, const QList<int> *so, int &id,
                     QString &nome, const QString &origem)
{
    if (pin.isEmpty())
        return Entrada::Recusada;
    QSqlQuery q(dm.ligacao());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT id, nome FROM utilizadores WHERE pin_code = ? AND usa_pos = 1 "
                                  "AND ativo = 1 ORDER BY id")))
        return Entrada::Recusada;
    q.addBindValue(RegrasPin::formaGuardada(pin));
    if (!q.exec())
        return Entrada::Recusada;
    QList<QPair<int, QString>> donos;
    while (q.next())
        donos.append({q.value(0).toInt(), q.value(1).toString()});
    if (donos.isEmpty())
        return Entrada::Recusada;
    // A chosen operator is who logs in with his own PIN, whoever else holds
    // it too; only the PIN alone leaves a shared one undecided.
    auto dono = donos.cbegin();
    if (operadorId) {
        dono = std::find_if(donos.cbegin(), donos.cend(), [&](const auto &d) { return d.first == *operadorId; });
        if (dono == donos.cend())
            return Entrada::Recusada;
    } else if (donos.size() > 1) {
        return Entrada::Partilhada;
    }
    if (so && !so->contains(dono->first))
        return Entrada::ForaDeSo;
    id = dono->first;
    nome = dono->second;
    dm.auditoriaGravarLogin(origem, id);
    return Entrada::Aceite;
}

// The audit row of a refused login; the text for the manager's last error
// (a PIN outside so answers as a wrong one).
QString recusarLogin(DatabaseManager &dm, Entrada e, const QString &origem, int entidadeId, const QString &detalhe)
{
    if (e == Entrada::Partilhada) {
        auditarFalhaLogin(dm, origem, entidadeId, QStringLiteral("PIN de mais do que um utilizador ativo"));
        return I18n::t(QStringLiteral("erro.pin_ambiguo"));
    }
    auditarFalhaLogin(dm, origem, entidadeId,
                      e == Entrada::ForaDeSo
                          ? QStringLiteral("PIN de um operador que não entrou deste posto (tentativas em excesso)")
                          : detalhe);
    return I18n::t(QStringLiteral("erro.pin_invalido"));
}
} // namespace

bool DatabaseManager::autenticar(const QString &pin, int &id, QString &nome, const QString &origem,
                                 const QList<int> *so)
{
    if (ServidorRemoto *s = servidorRemoto()) {
        if (s->autenticar(pin, id, nome))
            return true;
        // The serving station's refusal, or the connection's own text.
        definirUltimoErro(s->ultimoErro());
        return false;
    }
    const Entrada e = entrarComPin(*this, pin, nullptr, so, id, nome, origem);
    if (e == Entrada::Aceite)
        return true;
    definirUltimoErro(recusarLogin(*this, e, origem, 0, QStringLiteral("PIN inválido")));
    return false;
}

bool DatabaseManager::autenticarOperador(int operadorId, const QString &pin, int &id, QString &nome,
                                         const QString &origem)
{
    if (ServidorRemoto *s = servidorRemoto()) {
        if (s->autenticarOperador(operadorId, pin, id, nome))
            return true;
        definirUltimoErro(s->ultimoErro());
        return false;
    }
    const Entrada e = entrarComPin(*this, pin, &operadorId, nullptr, id, nome, origem);
    if (e == Entrada::Aceite)
        return true;
    definirUltimoErro(recusarLogin(*this, e, origem, operadorId, QStringLiteral("PIN inválido (modo operador)")));
    return false;
}

QList<OperadorLogin> DatabaseManager::operadoresLogin(bool *ok)
{
    if (ServidorRemoto *s = servidorRemoto()) {
        bool lido = false;
        QList<OperadorLogin> lista = s->operadoresLogin(&lido);
        leituraRemota(lido, ok);
        return lista;
    }
    if (ok)
        *ok = false;
    QList<OperadorLogin> lista;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT id, nome FROM utilizadores WHERE usa_pos = 1 AND ativo = 1 "
                               "AND pin_code IS NOT NULL AND pin_code <> '' ORDER BY nome"))) {
        definirUltimoErro(textoErroSql(q));
        return lista;
    }
    while (q.next()) {
        OperadorLogin o;
        o.id = q.value(0).toInt();
        o.nome = q.value(1).toString();
        lista.append(o);
    }
    if (ok)
        *ok = true;
    return lista;
}

QString DatabaseManager::loginModoQml()
{
    return configStr(QStringLiteral("login_modo"), QStringLiteral("pin")).trimmed() == QLatin1String("operador")
        ? QStringLiteral("operador")
        : QStringLiteral("pin");
}

bool DatabaseManager::segurancaReforcada()
{
    return configStr(QStringLiteral("seguranca_reforcada"), QStringLiteral("0")).trimmed() == QLatin1String("1");
}

// A change is pending when reinforced security is on and the user is marked,
// and always while the user still holds the PIN seeded with a new shop.
bool DatabaseManager::pinAlterarPendente(int operadorId)
{
    // On a terminal a failed exchange means a pending change.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool ok = false;
        const bool pendente = s->pinAlterarPendente(operadorId, &ok);
        return !ok || pendente;
    }
    // A check that cannot be made keeps the change required; an unknown user has none.
    const QString pinInicial = QStringLiteral(TARVELO_PIN_GESTOR_INICIAL);
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT COALESCE(pin_alterar, 0), "
                                  "CASE WHEN pin_code = ? THEN 1 ELSE 0 END FROM utilizadores WHERE id = ?"))) {
        definirUltimoErro(textoErroSql(q));
        return true;
    }
    q.addBindValue(pinInicial);
    q.addBindValue(operadorId);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return true;
    }
    if (!q.next())
        return false;
    if (!pinInicial.isEmpty() && q.value(1).toInt() == 1)
        return true;
    return segurancaReforcada() && q.value(0).toInt() == 1;
}

void DatabaseManager::marcarTodosPinAlterar()
{
    if (modoTerminal())
        return;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("UPDATE utilizadores SET pin_alterar = 1, sync_pendente = 1 "
                               "WHERE ativo = 1 AND pin_code IS NOT NULL AND pin_code <> ''")))
        qWarning().noquote() << QStringLiteral("DB: marcarTodosPinAlterar falhou —") << textoErroSql(q);
}

bool DatabaseManager::pinConfere(int operadorId, const QString &pin)
{
    const QString dado = pin.trimmed();
    if (dado.isEmpty())
        return false;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT pin_code FROM utilizadores WHERE id = ? AND ativo = 1")))
        return false;
    q.addBindValue(operadorId);
    if (!q.exec() || !q.next())
        return false;
    return RegrasPin::confere(q.value(0).toString(), dado);
}

bool DatabaseManager::alterarPinProprio(int operadorId, const QString &pinAtual, const QString &pinNovo,
                                        QString &erro)
{
    if (ServidorRemoto *s = servidorRemoto())
        return s->alterarPin(operadorId, pinAtual, pinNovo, erro);
    const QString atual = pinAtual.trimmed();
    const QString novo = pinNovo.trimmed();

    // The current PIN and the others' are read under the change's write
    // lock: no other writer (a catalogue pull, the users page) comes between.
    EscritaBd e(m_db, erro, [this](const QString &texto) { definirUltimoErro(texto); },
                QStringLiteral("pin_proprio"));
    if (!e.aberta())
        return false;
    if (!pinConfere(operadorId, atual)) {
        erro = I18n::t(QStringLiteral("erro.pin_invalido"));
        return false;
    }
    if (const QString recusa = RegrasPin::recusaForma(novo); !recusa.isEmpty()) {
        erro = I18n::t(recusa);
        return false;
    }
    if (novo == atual) {
        erro = I18n::t(QStringLiteral("erro.pin_igual_anterior"));
        return false;
    }
    if (RegrasPin::fraco(novo)) {
        erro = I18n::t(QStringLiteral("erro.pin_fraco"));
        return false;
    }
    {
        // A check that cannot be made refuses: it is all that keeps one PIN to one user.
        QSqlQuery q(m_db);
        if (!e.correr(q, QStringLiteral("SELECT id FROM utilizadores WHERE pin_code = ? AND id != ?"),
                      {RegrasPin::formaGuardada(novo), operadorId}))
            return false;
        if (q.next()) {
            erro = I18n::t(QStringLiteral("erro.pin_em_uso"));
            return false;
        }
    }
    if (!e.correr(QStringLiteral("UPDATE utilizadores SET pin_code = ?, pin_alterar = 0, sync_pendente = 1 WHERE id = ?"),
                  {RegrasPin::formaGuardada(novo), operadorId}))
        return false;
    // The audit line goes with the change it records.
    auditoriaGravarQml(QStringLiteral("pin_alterado"), operadorId, kEntidadeUtilizador, operadorId, QString(),
                       QString(), QStringLiteral("PIN alterado pelo próprio operador"));
    return e.confirmar();
}

QVariantMap DatabaseManager::autenticarQml(const QString &pin)
{
    int id = 0;
    QString nome;
    if (!autenticar(pin, id, nome))
        return resultadoLogin(false, 0, QString(), ultimoErro(), false);
    I18n::aplicarIdiomaUtilizador(this, id);
    return resultadoLogin(true, id, nome, QString(), pinAlterarPendente(id));
}

QVariantMap DatabaseManager::autenticarOperadorQml(int operadorId, const QString &pin)
{
    int id = 0;
    QString nome;
    if (!autenticarOperador(operadorId, pin, id, nome))
        return resultadoLogin(false, 0, QString(), ultimoErro(), false);
    I18n::aplicarIdiomaUtilizador(this, id);
    return resultadoLogin(true, id, nome, QString(), pinAlterarPendente(id));
}

QVariantList DatabaseManager::listarOperadoresLoginQml()
{
    QVariantList lista;
    const QList<OperadorLogin> ops = operadoresLogin();
    for (const OperadorLogin &o : ops) {
        QVariantMap m;
        m.insert(QStringLiteral("id"), o.id);
        m.insert(QStringLiteral("nome"), o.nome);
        lista.append(m);
    }
    return lista;
}

QVariantMap DatabaseManager::alterarPinProprioQml(int operadorId, const QString &pinAtual, const QString &pinNovo)
{
    QString erro;
    const bool ok = alterarPinProprio(operadorId, pinAtual, pinNovo, erro);
    QVariantMap r;
    r.insert(QStringLiteral("ok"), ok);
    r.insert(QStringLiteral("erro"), ok ? QString() : erro);
    return r;
}

QVariantMap DatabaseManager::validarPinQml(const QString &pin)
{
    int id = 0;
    QString nome;
    const bool ok = autenticar(pin, id, nome);
    QVariantMap r;
    r.insert(QStringLiteral("ok"), ok);
    r.insert(QStringLiteral("nome"), ok ? nome : QString());
    return r;
}
