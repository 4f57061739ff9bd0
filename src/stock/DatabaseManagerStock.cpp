#include "db/DatabaseManager.h"

#include "db/DbDialeto.h"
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

QString textoErro(const QSqlQuery &q)
{
    const QString t = q.lastError().text().trimmed();
    return t.isEmpty() ? QStringLiteral("erro de base de dados") : t;
}

// One movement is all or nothing: a savepoint nests inside the caller's
// transaction and acts as a transaction of its own outside one.
class SavepointStock {
public:
    explicit SavepointStock(const QSqlDatabase &db)
        : m_db(db)
    {
        QSqlQuery q(m_db);
        m_aberto = q.exec(QStringLiteral("SAVEPOINT mov_stock"));
        if (!m_aberto)
            m_erro = textoErro(q);
    }
    ~SavepointStock()
    {
        if (m_aberto)
            desfazer();
    }
    bool aberto() const { return m_aberto; }
    QString erro() const { return m_erro; }

    bool confirmar()
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("RELEASE SAVEPOINT mov_stock"))) {
            m_erro = textoErro(q);
            return false;  // the destructor undoes it
        }
        m_aberto = false;
        return true;
    }

    void desfazer()
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT mov_stock")))
            qWarning() << "Stock: falha ao desfazer movimento —" << q.lastError().text();
        if (!q.exec(QStringLiteral("RELEASE SAVEPOINT mov_stock")))
            qWarning() << "Stock: falha ao libertar savepoint —" << q.lastError().text();
        m_aberto = false;
    }

private:
    QSqlDatabase m_db;
    bool m_aberto = false;
    QString m_erro;
};

} // namespace

QString DatabaseManager::movimentarStock(int artigoId, int armazemId, double qtd, const QString &tipo,
                                         qint64 docId, const QString &docType, const QString &docSerie,
                                         int numero, int numOperador, const QString &obs,
                                         const QVariant &custoUnit, const QVariant &custoMedioDepois)
{
    if (artigoId < 1)
        return QString();
    const double quantidade = arredondarQtdStock(qtd);

    SavepointStock sp(m_db);
    if (!sp.aberto()) {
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
            return falhar(textoErro(q));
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
            return falhar(textoErro(q));
    }

    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral(
            "INSERT INTO stock_movimentos (artigo_id, armazem_id, codigo, designacao, tipo, qtd, "
            "stock_antes, stock_depois, custo_unit, custo_medio_depois, doc_id, doc_type, doc_serie, numero, "
            "num_operador, obs, uid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(artigoId);
        q.addBindValue(nuloSe(armazemId < 1, armazemId, QMetaType::Int));
        q.addBindValue(codigo);
        q.addBindValue(designacao);
        q.addBindValue(tipo);
        q.addBindValue(quantidade);
        q.addBindValue(antes);
        q.addBindValue(arredondarQtdStock(antes + quantidade));
        q.addBindValue(nuloSe(!custoUnit.isValid(), custoUnit, QMetaType::Double));
        q.addBindValue(nuloSe(!custoMedioDepois.isValid(), custoMedioDepois, QMetaType::Double));
        q.addBindValue(nuloSe(docId < 1, docId, QMetaType::LongLong));
        q.addBindValue(docType.isNull() ? QStringLiteral("") : docType);
        q.addBindValue(docSerie);  // a null series is stored as NULL, an empty one as ''
        q.addBindValue(numero);
        q.addBindValue(nuloSe(numOperador < 1, numOperador, QMetaType::Int));
        q.addBindValue(nuloSe(obs.isEmpty(), obs, QMetaType::QString));
        q.addBindValue(db_novoUid());
        if (!q.exec())
            return falhar(textoErro(q));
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
