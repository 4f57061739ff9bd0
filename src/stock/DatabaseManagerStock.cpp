/*
 * Records single stock movements and reads an article's average cost. Each movement is handed to a
 * MovimentoStock on the m_db connection, and the text it answers with goes back to the caller
 * unchanged.
 */
#include "db/DatabaseManager.h"

#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"
#include "stock/MovimentoStock.h"
#include "stock/StockTextos.h"
#include "db/DbUid.h"

#include <QDebug>
#include <QSqlError>

QString DatabaseManager::movimentarStock(int artigoId, int armazemId, double qtd, const QString &tipo,
                                         qint64 docId, const QString &docType, const QString &docSerie,
                                         int numero, int numOperador, const QString &obs,
                                         const QVariant &custoUnit, const QVariant &custoMedioDepois)
{
    MovimentoStock movimento(m_db);
    const QString erro =
        movimento.mover(artigoId, armazemId, qtd, tipo, docId, docType, docSerie, numero, numOperador, obs,
                       custoUnit, custoMedioDepois);
    // Only a failed write becomes the last error; for other refusals the returned text alone
    // carries the reason.
    if (movimento.escritaFalhou())
        definirUltimoErro(erro);
    return erro;
}

double DatabaseManager::custoMedioArtigo(int artigoId)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT COALESCE(custo_medio,0) FROM artigos WHERE id = ?"));
    q.addBindValue(artigoId);
    // A failed read or an unknown article gives 0.0, the same answer as a NULL cost.
    if (!q.exec() || !q.next())
        return 0.0;
    return q.value(0).toDouble();
}
