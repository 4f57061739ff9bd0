#include "db/DatabaseManager.h"

#include "comanda/ItemComanda.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "stock/FichaComponente.h"
#include "stock/MovimentoStock.h"
#include "stock/StockTextos.h"

#include <QDebug>
#include <QSqlError>

namespace {

// The ingredients of one recipe version, with their average cost when asked.
bool lerComponentes(QSqlQuery &q, qint64 versaoId, QList<FichaComponente> &componentes, QList<double> *custos)
{
    componentes.clear();
    if (custos)
        custos->clear();
    if (q.lastQuery().isEmpty()) {
        q.setForwardOnly(true);
        q.prepare(QStringLiteral(
            "SELECT ac.ingrediente_id, ac.quantidade, a.codigo, a.designacao, COALESCE(a.baixa_stock,0) AS baixa_stock, "
            "COALESCE(a.custo_medio,0) FROM artigo_componentes ac JOIN artigos a ON a.id = ac.ingrediente_id "
            "WHERE ac.versao_id = ?"));
    }
    q.bindValue(0, versaoId);
    if (!q.exec())
        return false;
    while (q.next()) {
        FichaComponente c;
        c.ingrediente_id = q.value(0).toInt();
        c.quantidade = q.value(1).toDouble();
        c.codigo = q.value(2).toString();
        c.designacao = q.value(3).toString();
        c.baixa_stock = q.value(4).toInt() != 0;
        componentes.append(c);
        if (custos)
            custos->append(q.value(5).toDouble());
    }
    q.finish();
    return true;
}

// The recipe version in force today of the article in "a": its id and yield.
QString sqlVersaoAtual(const QSqlDatabase &db)
{
    return QStringLiteral("(SELECT f.id FROM ficha_versoes f WHERE f.artigo_id = a.id AND f.data_inicio <= %1 "
                          "ORDER BY f.data_inicio DESC, f.id DESC LIMIT 1)")
        .arg(db_sqlHoje(db));
}

} // namespace

double DatabaseManager::fichaTecnicaAtual(int artigoId, QList<FichaComponente> &componentes)
{
    componentes.clear();

    qint64 versaoId = 0;
    double rendimento = 1.0;
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT v.id, v.rendimento FROM artigos a JOIN ficha_versoes v ON v.id = %1 "
                                 "WHERE a.id = ?")
                      .arg(sqlVersaoAtual(m_db)));
        q.addBindValue(artigoId);
        if (!q.exec() || !q.next())
            return 1.0;
        versaoId = q.value(0).toLongLong();
        rendimento = q.value(1).toDouble();
    }

    QSqlQuery q(m_db);
    if (!lerComponentes(q, versaoId, componentes, nullptr)) {
        qWarning() << "Stock: falha ao ler ficha técnica (artigo" << artigoId << ") —" << textoErroSql(q);
        componentes.clear();
    }
    return rendimento > 0.0 ? rendimento : 1.0;
}

QStringList DatabaseManager::baixarStockVenda(const QList<ItemComanda> &itens, qint64 docId, const QString &docType,
                                              const QString &docSerie, int numero, int numOperador,
                                              const QString &tipo, const QString &obs, QList<double> *custos)
{
    QStringList erros;
    const int armazem = armazemStockVenda();
    if (custos) {
        custos->clear();
        for (int i = 0; i < itens.size(); ++i)
            custos->append(0.0);
    }

    // One read per line gives the article, its average cost and its recipe
    // version in force; the statements serve every line of the call.
    const QString colunas = QStringLiteral(
        "SELECT a.id, COALESCE(a.baixa_stock,0) AS baixa_stock, COALESCE(a.custo_medio,0), v.id, v.rendimento "
        "FROM artigos a LEFT JOIN ficha_versoes v ON v.id = %1 ").arg(sqlVersaoAtual(m_db));
    QSqlQuery porId(m_db);
    porId.prepare(colunas + QStringLiteral("WHERE a.id = ?"));
    QSqlQuery porCodigo(m_db);
    porCodigo.prepare(colunas + QStringLiteral("WHERE a.codigo = ? LIMIT 1"));
    QSqlQuery componentes(m_db);
    MovimentoStock movimento(m_db);
    const auto mover = [&](int artigoId, double qtd, const QString &nota) {
        const QString e = movimento.mover(artigoId, armazem, qtd, tipo, docId, docType, docSerie, numero,
                                          numOperador, nota);
        if (movimento.escritaFalhou())
            definirUltimoErro(e);
        return e;
    };

    for (int i = 0; i < itens.size(); ++i) {
        const ItemComanda &it = itens.at(i);
        if (it.quantidade <= 0.0) {
            qWarning() << "Stock: item ignorado (qtd<=0) — designacao=" << it.designacao;
            continue;
        }

        QSqlQuery *q = &porId;
        if (it.artigo_id >= 1) {
            porId.bindValue(0, it.artigo_id);
        } else {
            const QString codigo = it.codigo.trimmed();
            if (codigo.isEmpty()) {
                qWarning() << "Stock: item sem artigo_id nem código —" << it.designacao << "— stock não desconta.";
                continue;
            }
            porCodigo.bindValue(0, codigo);
            q = &porCodigo;
        }
        if (!q->exec()) {
            qWarning() << "Stock: falha ao pesquisar artigo" << it.designacao << "—" << textoErroSql(*q);
            continue;
        }
        if (!q->next()) {
            qWarning() << "Stock: artigo NÃO encontrado (artigo_id=" << it.artigo_id << "codigo=" << it.codigo
                       << "designacao=" << it.designacao << ") — stock não desconta.";
            q->finish();
            continue;
        }
        const int artigoId = q->value(0).toInt();
        const bool baixa = q->value(1).toInt() != 0;
        const double custoMedio = q->value(2).toDouble();
        const bool temVersao = !q->value(3).isNull();
        const qint64 versaoId = q->value(3).toLongLong();
        const double rendimento = q->value(4).toDouble();
        q->finish();

        QList<FichaComponente> ficha;
        QList<double> custosFicha;
        if (temVersao && !lerComponentes(componentes, versaoId, ficha, &custosFicha)) {
            qWarning() << "Stock: falha ao ler ficha técnica (artigo" << artigoId << ") —" << textoErroSql(componentes);
            ficha.clear();
        }
        const double r = rendimento > 0.0 ? rendimento : 1.0;
        qDebug() << "Stock: item" << it.designacao << "artigo_id=" << artigoId << "baixa_stock=" << baixa
                 << "n_componentes_ficha=" << ficha.size() << "rendimento=" << r;

        if (!ficha.isEmpty()) {
            // The product's own stock never moves: its ingredients do.
            if (custos) {
                double custo = 0.0;
                for (int c = 0; c < ficha.size(); ++c)
                    if (ficha.at(c).ingrediente_id > 0)
                        custo += custosFicha.value(c) * (ficha.at(c).quantidade / r);
                (*custos)[i] = custo;
            }
            const QString nota = juntarObs(obs, QStringLiteral("Ficha: ") + it.designacao);
            for (const FichaComponente &c : ficha) {
                if (!c.baixa_stock) {
                    qWarning() << "Stock: ingrediente" << c.codigo << c.designacao << "(id" << c.ingrediente_id
                               << ") tem baixa_stock=0 — não desconta.";
                    continue;
                }
                const double qtd = arredondarQtdStock(c.quantidade / r * it.quantidade);
                if (c.ingrediente_id <= 0 || qtd <= 0.0)
                    continue;
                const QString e = mover(c.ingrediente_id, -qtd, nota);
                if (!e.isEmpty())
                    erros << QStringLiteral("ingrediente %1: %2").arg(QString::number(c.ingrediente_id), e);
            }
            continue;
        }

        if (custos)
            (*custos)[i] = custoMedio;
        if (!baixa) {
            qWarning() << "Stock: artigo" << it.designacao << "(id" << artigoId
                       << ") tem baixa_stock=0 na BD — não desconta"
                       << "(se devia descontar, activa \"Controla stock\" em Admin > Artigos).";
            continue;
        }
        const QString e = mover(artigoId, -it.quantidade, obs);
        if (!e.isEmpty()) {
            erros << QStringLiteral("artigo %1: %2").arg(QString::number(artigoId), e);
            qWarning() << "Stock: falha ao descontar artigo (id" << artigoId << ")" << it.designacao << "—" << e;
        } else {
            qDebug() << "Stock: OK — artigo (id" << artigoId << ")" << it.designacao << "descontado" << it.quantidade;
        }
    }
    return erros;
}
