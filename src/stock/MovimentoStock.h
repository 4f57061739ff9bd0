#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// One stock movement at a time: the article's stock, its warehouse stock and
// the movement row, all or nothing under a savepoint (nested in the caller's
// transaction, a transaction of its own outside one). The statements are
// prepared on first use and reused by every movement of the same object.
// LoteMovimentosStock writes the same rows for many movements at once.
class MovimentoStock {
public:
    explicit MovimentoStock(const QSqlDatabase &db);

    // Empty on success; otherwise the reason, with this movement undone. The
    // two costs go to the movement row as given (null when not passed).
    QString mover(int artigoId, int armazemId, double qtd, const QString &tipo, qint64 docId,
                  const QString &docType, const QString &docSerie, int numero, int numOperador, const QString &obs,
                  const QVariant &custoUnit = QVariant(), const QVariant &custoMedioDepois = QVariant());
    // True when the last failure was a failed write (not a missing article).
    bool escritaFalhou() const { return m_escritaFalhou; }

private:
    bool executar(QSqlQuery &q, const QString &sql);
    void desfazer();

    QSqlDatabase m_db;
    QSqlQuery m_savepoint, m_libertar, m_voltar, m_ler, m_atualizar, m_armazem, m_inserir;
    bool m_escritaFalhou = false;
};
