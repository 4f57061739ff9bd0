#include "db/DatabaseManager.h"

#include "db/ServidorRemoto.h"
#include "i18n/I18n.h"

#include <QSqlQuery>
#include <QVariant>

// A finger matched by the reader stands in for the PIN: the operator it names
// must still be active and a front-of-house user, and the attempt is audited
// like a PIN login.
bool DatabaseManager::autenticarBiometria(int operadorId, int &id, QString &nome, const QString &origem)
{
    // terminal: the serving station checks its own users and audits the
    // attempt; its refusal (or the failed exchange) is the text left here.
    if (ServidorRemoto *s = servidorRemoto()) {
        if (s->autenticarBiometria(operadorId, postoAtual(), id, nome))
            return true;
        definirUltimoErro(s->ultimoErro());
        return false;
    }
    const QString entidade = QStringLiteral("utilizador");
    if (operadorId > 0) {
        QSqlQuery q(m_db);
        if (q.prepare(QStringLiteral("SELECT id, nome FROM utilizadores WHERE id = ? AND usa_pos = 1 "
                                     "AND ativo = 1 LIMIT 1"))) {
            q.addBindValue(operadorId);
            if (q.exec() && q.next()) {
                id = q.value(0).toInt();
                nome = q.value(1).toString();
                auditoriaGravarLogin(origem, id, QStringLiteral("Impressão digital"));
                return true;
            }
        }
    }
    definirUltimoErro(I18n::t(QStringLiteral("erro.pin_invalido")));
    // From the network, refusals are grouped by address like wrong PINs.
    if (origem.isEmpty())
        auditoriaGravarQml(QStringLiteral("login_falha"), 0, entidade, operadorId, QString(), QString(),
                           QStringLiteral("Impressão digital recusada"));
    else
        auditoriaGravarRecusa(origem, QStringLiteral("login_falha"), 0, entidade, operadorId,
                              QStringLiteral("Impressão digital recusada"));
    return false;
}
