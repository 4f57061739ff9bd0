#include "db/DatabaseManager.h"

#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"
#include "stock/StockTextos.h"
#include "sync/DbUid.h"

#include <QDebug>
#include <QSqlError>

namespace {

QVariant nuloSe(bool nulo, const QVariant &v, QMetaType::Type tipo)
{
    return nulo ? QVariant(QMetaType(tipo)) : v;
}

} // namespace

QString DatabaseManager::movimentarStock(int artigoId, int armazemId, double qtd, const QString &tipo,
                                         qint64 docId, const QString &docType, const QString &docSerie,
                                         int numero, int numOperador, const QString &obs)
{
    if (artigoId < 1)
        return QString();
    const double quantidade = arredondarQtdStock(qtd);

    // One movement is all or nothing, also inside a caller's transaction.
    TransacaoBd sp(m_db, QStringLiteral("mov_stock"));
    if (!sp.aberta()) {
        qWarning() << "Stock: falha ao iniciar movimento (artigo" << artigoId << ") —" << sp.erro();
        return sp.erro();
    }

    QVariant codigo;
    QVariant designacao;
    double antes = 0.0;
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT codigo, designacao, stock FROM artigos WHERE id = ?"));
        q.addBindValue(artigoId);
        if (!q.exec() || !q.next()) {
            if (q.lastError().isValid())
                qWarning() << "Stock: falha ao ler artigo (id" << artigoId << ") —" << q.lastError().text();
            return I18n::t(QStringLiteral("erro.artigo_nao_encontrado"));
        }
        codigo = q.value(0);
        designacao = q.value(1);
        antes = q.value(2).toDouble();
    }

    auto falhar = [&](const QString &erro) {
        sp.desfazer();
        qWarning() << "Stock: movimento não registado (artigo" << artigoId << ") —" << erro;
        definirUltimoErro(erro);
        return erro;
    };

    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("UPDATE artigos SET stock = stock + ? WHERE id = ?"));
        q.addBindValue(quantidade);
        q.addBindValue(artigoId);
        if (!q.exec())
            return falhar(textoErroSql(q));
        if (q.numRowsAffected() < 1)
            return falhar(I18n::t(QStringLiteral("erro.artigo_nao_encontrado")));
    }

    if (armazemId > 0) {
        QSqlQuery q(m_db);
        q.prepare(db_sqlUpsertStock(m_db));
        q.addBindValue(artigoId);
        q.addBindValue(armazemId);
        q.addBindValue(quantidade);
        if (!q.exec())
            return falhar(textoErroSql(q));
    }

    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral(
            "INSERT INTO stock_movimentos (artigo_id, armazem_id, codigo, designacao, tipo, qtd, "
            "stock_antes, stock_depois, doc_id, doc_type, doc_serie, numero, num_operador, obs, uid) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(artigoId);
        q.addBindValue(nuloSe(armazemId < 1, armazemId, QMetaType::Int));
        q.addBindValue(codigo);
        q.addBindValue(designacao);
        q.addBindValue(tipo);
        q.addBindValue(quantidade);
        q.addBindValue(antes);
        q.addBindValue(arredondarQtdStock(antes + quantidade));
        q.addBindValue(nuloSe(docId < 1, docId, QMetaType::LongLong));
        q.addBindValue(docType.isNull() ? QStringLiteral("") : docType);
        q.addBindValue(docSerie);  // a null series is stored as NULL, an empty one as ''
        q.addBindValue(numero);
        q.addBindValue(nuloSe(numOperador < 1, numOperador, QMetaType::Int));
        q.addBindValue(nuloSe(obs.isEmpty(), obs, QMetaType::QString));
        q.addBindValue(db_novoUid());
        if (!q.exec())
            return falhar(textoErroSql(q));
    }

    if (!sp.confirmar())
        return falhar(sp.erro());
    return QString();
}

double DatabaseManager::custoMedioArtigo(int artigoId)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT COALESCE(custo_medio,0) FROM artigos WHERE id = ?"));
    q.addBindValue(artigoId);
    if (!q.exec() || !q.next())
        return 0.0;
    return q.value(0).toDouble();
}
