#include "db/DatabaseManager.h"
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
// One row per origin in this span; its count is brought up to date at most
// this often while refusals go on, and once more after they stop.
constexpr qint64 kPeriodoRecusasMs = 60000;
constexpr qint64 kEscritaRecusasMs = 1000;
// Origins kept before those whose minute is over are dropped.
constexpr int kOrigensAntesDeLimpar = 256;

QVariant idOuNulo(int id)
{
    return id > 0 ? QVariant(id) : QVariant(QMetaType(QMetaType::Int));
}

// Inserts one row and trims the trail; the new row's id, or 0 when it failed.
qint64 inserirLinha(QSqlDatabase &db, const QString &tipo, int operadorId, const QString &entidade, int entidadeId,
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

QString detalheRecusas(const QString &detalhe, const QString &origem, int contagem)
{
    return QStringLiteral("%1 — %2: %3 recusa(s) neste minuto").arg(detalhe, origem).arg(contagem);
}
} // namespace

// The minute of refusals counted for each origin.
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
    };
    QHash<QString, Periodo> periodos;
    bool escritaAgendada = false;
};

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
    const auto escrever = [this](const QString &chave, AuditoriaRecusas::Periodo &p, qint64 agora) {
        if (p.contagem == p.escrita || p.linhaId <= 0)
            return;
        QSqlQuery q(m_db);
        if (q.prepare(QStringLiteral("UPDATE log_auditoria SET detalhe = ? WHERE id = ?"))) {
            q.addBindValue(detalheRecusas(p.detalhe, chave, p.contagem));
            q.addBindValue(p.linhaId);
            if (!q.exec())
                qWarning().noquote() << QStringLiteral("DB: falha a gravar log_auditoria —") << textoErroSql(q);
        }
        p.escrita = p.contagem;
        p.escritaEm = agora;
    };

    const qint64 agora = Relogio::agoraMs();
    auto it = m_recusas->periodos.find(origem);
    if (it != m_recusas->periodos.end() && agora >= it->inicio && agora - it->inicio < kPeriodoRecusasMs) {
        ++it->contagem;
        if (agora - it->escritaEm >= kEscritaRecusasMs) {
            escrever(origem, *it, agora);
        } else if (!m_recusas->escritaAgendada) {
            // The last count of a burst is written shortly after it ends.
            m_recusas->escritaAgendada = true;
            QTimer::singleShot(kEscritaRecusasMs, m_recusas, [this, escrever] {
                m_recusas->escritaAgendada = false;
                const qint64 t = Relogio::agoraMs();
                for (auto p = m_recusas->periodos.begin(); p != m_recusas->periodos.end(); ++p)
                    escrever(p.key(), *p, t);
            });
        }
        return;
    }
    if (it != m_recusas->periodos.end())
        escrever(origem, *it, agora);
    if (m_recusas->periodos.size() >= kOrigensAntesDeLimpar) {
        for (auto p = m_recusas->periodos.begin(); p != m_recusas->periodos.end();) {
            if (agora - p->inicio >= kPeriodoRecusasMs) {
                escrever(p.key(), *p, agora);
                p = m_recusas->periodos.erase(p);
            } else {
                ++p;
            }
        }
    }
    AuditoriaRecusas::Periodo p;
    p.linhaId = inserirLinha(m_db, tipo, operadorId, entidade, entidadeId, QString(), QString(),
                             detalheRecusas(detalhe, origem, 1));
    p.inicio = agora;
    p.escritaEm = agora;
    p.contagem = 1;
    p.escrita = 1;
    p.detalhe = detalhe;
    m_recusas->periodos.insert(origem, p);
}
