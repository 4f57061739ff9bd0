#include "db/DatabaseManager.h"

#include "auditoria/GravacaoAuditoria.h"
#include "db/DbTexto.h"
#include "db/ErroSql.h"

#include "app/Relogio.h"

#include <QHash>
#include <QObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

namespace {
constexpr int kMaxLinhasAuditoria = 2000;
// One row per group in this span; its count is brought up to date at most
// this often while its events go on, and once more after they stop.
constexpr qint64 kPeriodoRecusasMs = 60000;
constexpr qint64 kEscritaRecusasMs = 1000;
// Groups kept before those whose minute is over are dropped.
constexpr int kOrigensAntesDeLimpar = 256;

QVariant idOuNulo(int id)
{
    return id > 0 ? QVariant(id) : QVariant(QMetaType(QMetaType::Int));
}

// Inserts one row and trims the trail; the new row's id, or 0 when it failed.
qint64 inserirLinha(const QSqlDatabase &db, const QString &tipo, int operadorId, const QString &entidade, int entidadeId,
                    const QString &valorAnterior, const QString &valorNovo, const QString &detalhe)
{
    QString nome;
    if (operadorId > 0) {
        QSqlQuery q(db);
        if (q.prepare(QStringLiteral("SELECT nome FROM utilizadores WHERE id = ?"))) {
            q.addBindValue(operadorId);
            if (q.exec() && q.next())
                nome = q.value(0).toString();
        }
    }

    QSqlQuery ins(db);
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
        return 0;
    }
    const qint64 id = ins.lastInsertId().toLongLong();

    // Keep the newest rows only; a failed trim is retried by the next write.
    QSqlQuery trim(db);
    trim.exec(QStringLiteral("DELETE FROM log_auditoria WHERE id <= "
                             "(SELECT id FROM log_auditoria ORDER BY id DESC LIMIT 1 OFFSET %1)")
                  .arg(kMaxLinhasAuditoria));
    return id;
}

// What a grouped row says once more than one event shares it: the given
// detail, the origin and the count of the minute.
QString detalheAgrupado(const QString &detalhe, const QString &origem, int contagem, bool login)
{
    const QString contagemTexto = login ? QStringLiteral("%1 login(s) neste minuto").arg(contagem)
                                        : QStringLiteral("%1 recusa(s) neste minuto").arg(contagem);
    const QString deOrigem = QStringLiteral("%1: %2").arg(origem, contagemTexto);
    return detalhe.isEmpty() ? deOrigem : QStringLiteral("%1 — %2").arg(detalhe, deOrigem);
}
} // namespace

// The minute of events counted for each group (refusals by origin, logins
// by operator and origin).
class AuditoriaRecusas : public QObject {
public:
    using QObject::QObject;
    struct Periodo {
        qint64 linhaId = 0;
        qint64 inicio = 0;
        qint64 escritaEm = 0;
        int contagem = 0;
        int escrita = 0;
        QString detalhe;
        QString origem;
        bool login = false;
    };
    QHash<QString, Periodo> periodos;
    bool escritaAgendada = false;
};

namespace {

// Brings the row of a group up to its count.
void escreverContagem(QSqlDatabase &db, AuditoriaRecusas::Periodo &p, qint64 agora)
{
    if (p.contagem == p.escrita || p.linhaId <= 0)
        return;
    QSqlQuery q(db);
    if (q.prepare(QStringLiteral("UPDATE log_auditoria SET detalhe = ? WHERE id = ?"))) {
        q.addBindValue(detalheAgrupado(p.detalhe, p.origem, p.contagem, p.login));
        q.addBindValue(p.linhaId);
        if (!q.exec())
            qWarning().noquote() << QStringLiteral("DB: falha a gravar log_auditoria —") << textoErroSql(q);
    }
    p.escrita = p.contagem;
    p.escritaEm = agora;
}

// The first event of a group in a minute writes a row; the others of that
// minute only raise the count the row carries (written at most once a second
// while they go on, and once more shortly after they stop). primeiro: the
// detail of the row while it counts one event.
void gravarAgrupado(DatabaseManager *dm, AuditoriaRecusas *grupos, const QString &chave, AuditoriaRecusas::Periodo novo,
                    const QString &tipo, int operadorId, const QString &entidade, int entidadeId,
                    const QString &primeiro)
{
    QSqlDatabase db = dm->ligacao();
    const qint64 agora = Relogio::agoraMs();
    auto it = grupos->periodos.find(chave);
    if (it != grupos->periodos.end() && agora >= it->inicio && agora - it->inicio < kPeriodoRecusasMs) {
        ++it->contagem;
        if (agora - it->escritaEm >= kEscritaRecusasMs) {
            escreverContagem(db, *it, agora);
        } else if (!grupos->escritaAgendada) {
            grupos->escritaAgendada = true;
            QTimer::singleShot(kEscritaRecusasMs, grupos, [dm, grupos]() {
                grupos->escritaAgendada = false;
                const qint64 t = Relogio::agoraMs();
                QSqlDatabase bd = dm->ligacao();
                for (auto p = grupos->periodos.begin(); p != grupos->periodos.end(); ++p)
                    escreverContagem(bd, *p, t);
            });
        }
        return;
    }
    if (it != grupos->periodos.end())
        escreverContagem(db, *it, agora);
    if (grupos->periodos.size() >= kOrigensAntesDeLimpar) {
        for (auto p = grupos->periodos.begin(); p != grupos->periodos.end();) {
            if (agora - p->inicio >= kPeriodoRecusasMs) {
                escreverContagem(db, *p, agora);
                p = grupos->periodos.erase(p);
            } else {
                ++p;
            }
        }
    }
    novo.linhaId = inserirLinha(db, tipo, operadorId, entidade, entidadeId, QString(), QString(), primeiro);
    novo.inicio = agora;
    novo.escritaEm = agora;
    novo.contagem = 1;
    novo.escrita = 1;
    grupos->periodos.insert(chave, novo);
}

} // namespace

void db_gravarAuditoria(const QSqlDatabase &db, const QString &tipo, int operadorId, const QString &entidade,
                        int entidadeId, const QString &valorAnterior, const QString &valorNovo,
                        const QString &detalhe)
{
    inserirLinha(db, tipo, operadorId, entidade, entidadeId, valorAnterior, valorNovo, detalhe);
}

// Writes one audit row on this station's own database. Never fails, warns or
// delays the caller: a failed write leaves only a log warning.
void DatabaseManager::auditoriaGravarQml(const QString &tipo, int operadorId, const QString &entidade,
                                         int entidadeId, const QString &valorAnterior,
                                         const QString &valorNovo, const QString &detalhe)
{
    inserirLinha(m_db, tipo, operadorId, entidade, entidadeId, valorAnterior, valorNovo, detalhe);
}

void DatabaseManager::auditoriaGravarRecusa(const QString &origem, const QString &tipo, int operadorId,
                                            const QString &entidade, int entidadeId, const QString &detalhe)
{
    if (!m_recusas)
        m_recusas = new AuditoriaRecusas(this);
    AuditoriaRecusas::Periodo p;
    p.detalhe = detalhe;
    p.origem = origem;
    // One group per origin and target: refusals aimed at one operator never
    // hide among those aimed at another, or at none (a PIN alone).
    const QString chave = QStringLiteral("recusa\n%1\n%2\n%3\n%4").arg(origem, tipo, entidade).arg(entidadeId);
    gravarAgrupado(this, m_recusas, chave, p, tipo, operadorId, entidade, entidadeId,
                   detalheAgrupado(detalhe, origem, 1, false));
}

void DatabaseManager::auditoriaGravarLogin(const QString &origem, int operadorId, const QString &detalhe)
{
    if (!m_recusas)
        m_recusas = new AuditoriaRecusas(this);
    AuditoriaRecusas::Periodo p;
    p.detalhe = detalhe;
    p.origem = origem.isEmpty() ? QStringLiteral("este posto") : origem;
    p.login = true;
    gravarAgrupado(this, m_recusas, QStringLiteral("login\n%1\n%2").arg(operadorId).arg(origem), p,
                   QStringLiteral("login_sucesso"), operadorId, QStringLiteral("utilizador"), operadorId, detalhe);
}
