#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "stock/MovimentoStock.h"

#include <QDebug>
#include <QSqlQuery>

bool DatabaseManager::anularGuia(qint64 id, const QString &motivo, int operador_id, QString &erro)
{
    if (modoTerminal()) {
        erro = I18n::t(QStringLiteral("guia.erro_terminal"));
        return false;
    }
    Guia g;
    if (!carregarGuia(id, g)) {
        erro = I18n::t(QStringLiteral("guia.erro_nao_existe"));
        return false;
    }
    if (g.anulado) {
        erro = I18n::t(QStringLiteral("guia.erro_ja_anulada"));
        return false;
    }
    const QString razao = limitarTexto(motivo, 255);
    if (razao.isEmpty()) {
        erro = I18n::t(QStringLiteral("guia.erro_motivo"));
        return false;
    }
    const QString ref = referenciaGuia(g);

    // A document the Tax Authority accepted is cancelled there first, and only
    // before its transport starts; the report is sent outside any transaction.
    if (g.at_estado == QLatin1String("comunicada")) {
        const QDateTime inicio = QDateTime::fromString(g.inicio_transporte, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QDateTime agora = Relogio::agora();
        agora.setTime(QTime(agora.time().hour(), agora.time().minute(), agora.time().second()));
        if (!inicio.isValid() || !(inicio > agora)) {
            erro = I18n::t(QStringLiteral("guia.erro_anular_iniciada"));
            return false;
        }
        QString mensagem;
        if (!comunicarGuiaAt(id, QStringLiteral("A"), mensagem)) {
            erro = I18n::t(QStringLiteral("guia.erro_anular_at"), {{QStringLiteral("msg"), mensagem}});
            return false;
        }
    }

    // The mark and every reversal together, or nothing.
    TransacaoBd t(m_db);
    if (!t.aberta()) {
        erro = db_erroGravar(t.erro());
        qWarning().noquote() << "Guia" << ref << "não anulada, transação recusada —" << t.erro();
        return false;
    }
    auto falhar = [&](const QString &texto) {
        qWarning().noquote() << "Guia" << ref << "não anulada —" << texto;
        erro = texto;
        return false;
    };
    {
        // The state read above is checked again under the write lock: a
        // cancellation that came in meanwhile (during the report, or from a
        // writer of its own) leaves this one nothing to mark or reverse.
        QSqlQuery u(m_db);
        if (!u.prepare(QStringLiteral("UPDATE guias SET anulado = 1, estado = 'A', anulado_motivo = ?, "
                                      "anulado_em = ?, anulado_por = ?, sync_pendente = 1 "
                                      "WHERE id = ? AND anulado = 0")))
            return falhar(textoErroSql(u));
        u.addBindValue(razao);
        u.addBindValue(Relogio::agora().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        u.addBindValue(operador_id < 1 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(operador_id));
        u.addBindValue(id);
        if (!u.exec())
            return falhar(textoErroSql(u));
        if (u.numRowsAffected() != 1)
            return falhar(I18n::t(QStringLiteral("guia.erro_ja_anulada")));
    }

    struct Movimento {
        int artigo = 0;
        int armazem = 0;
        double qtd = 0;
    };
    QList<Movimento> movimentos;
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        // A reversal that cannot find what to reverse would leave the stock moved.
        if (!q.prepare(QStringLiteral("SELECT artigo_id, armazem_id, qtd FROM stock_movimentos WHERE doc_id = ? "
                                      "AND doc_type = ? AND doc_serie = ? AND numero = ? AND tipo = 'transferencia'")))
            return falhar(textoErroSql(q));
        q.addBindValue(id);
        q.addBindValue(g.doc_type);
        q.addBindValue(g.doc_serie);
        q.addBindValue(g.numero);
        if (!q.exec())
            return falhar(textoErroSql(q));
        while (q.next())
            movimentos << Movimento{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble()};
    }
    const QString nota = QStringLiteral("Anula\u00E7\u00E3o de %1").arg(ref);
    MovimentoStock movimento(m_db);
    for (const Movimento &m : movimentos) {
        const QString falha = movimento.mover(m.artigo, m.armazem, -m.qtd, QStringLiteral("anulacao"), id, g.doc_type,
                                              g.doc_serie, g.numero, operador_id, nota);
        if (!falha.isEmpty())
            return falhar(falha);
    }
    // The audit line goes with the cancellation it records.
    auditoriaGravarQml(QStringLiteral("guia_anular"), operador_id, QStringLiteral("guias"), int(id), ref,
                       QStringLiteral("anulada"), razao);
    if (!t.confirmar())
        return falhar(t.erro());
    return true;
}
