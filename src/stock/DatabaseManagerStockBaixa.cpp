#include "db/DatabaseManager.h"

#include "comanda/ItemComanda.h"
#include "db/DbDialeto.h"
#include "stock/FichaComponente.h"
#include "stock/StockTextos.h"

#include <QDebug>
#include <QSqlError>

double DatabaseManager::fichaTecnicaAtual(int artigoId, QList<FichaComponente> &componentes)
{
    componentes.clear();

    qint64 versaoId = 0;
    double rendimento = 1.0;
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT id, rendimento FROM ficha_versoes WHERE artigo_id = ? AND data_inicio <= %1 "
                                 "ORDER BY data_inicio DESC, id DESC LIMIT 1")
                      .arg(db_sqlHoje(m_db)));
        q.addBindValue(artigoId);
        if (!q.exec() || !q.next())
            return 1.0;
        versaoId = q.value(0).toLongLong();
        rendimento = q.value(1).toDouble();
    }

    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT ac.ingrediente_id, ac.quantidade, a.codigo, a.designacao, COALESCE(a.baixa_stock,0) AS baixa_stock "
        "FROM artigo_componentes ac JOIN artigos a ON a.id = ac.ingrediente_id WHERE ac.versao_id = ?"));
    q.addBindValue(versaoId);
    if (q.exec()) {
        while (q.next()) {
            FichaComponente c;
            c.ingrediente_id = q.value(0).toInt();
            c.quantidade = q.value(1).toDouble();
            c.codigo = q.value(2).toString();
            c.designacao = q.value(3).toString();
            c.baixa_stock = q.value(4).toInt() != 0;
            componentes.append(c);
        }
    } else {
        qWarning() << "Stock: falha ao ler ficha técnica (artigo" << artigoId << ") —" << q.lastError().text();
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

    QSqlQuery porId(m_db);
    porId.prepare(QStringLiteral("SELECT id, COALESCE(baixa_stock,0) AS baixa_stock FROM artigos WHERE id = ?"));
    QSqlQuery porCodigo(m_db);
    porCodigo.prepare(
        QStringLiteral("SELECT id, COALESCE(baixa_stock,0) AS baixa_stock FROM artigos WHERE codigo = ? LIMIT 1"));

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
            qWarning() << "Stock: falha ao pesquisar artigo" << it.designacao << "—" << q->lastError().text();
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
        q->finish();

        QList<FichaComponente> ficha;
        const double r = fichaTecnicaAtual(artigoId, ficha);
        qDebug() << "Stock: item" << it.designacao << "artigo_id=" << artigoId << "baixa_stock=" << baixa
                 << "n_componentes_ficha=" << ficha.size() << "rendimento=" << r;

        if (!ficha.isEmpty()) {
            // The product's own stock never moves: its ingredients do.
            if (custos) {
                double custo = 0.0;
                for (const FichaComponente &c : ficha)
                    if (c.ingrediente_id > 0)
                        custo += custoMedioArtigo(c.ingrediente_id) * (c.quantidade / r);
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
                const QString e = movimentarStock(c.ingrediente_id, armazem, -qtd, tipo, docId, docType, docSerie,
                                                  numero, numOperador, nota);
                if (!e.isEmpty())
                    erros << QStringLiteral("ingrediente %1: %2").arg(c.ingrediente_id).arg(e);
            }
            continue;
        }

        if (custos)
            (*custos)[i] = custoMedioArtigo(artigoId);
        if (!baixa) {
            qWarning() << "Stock: artigo" << it.designacao << "(id" << artigoId
                       << ") tem baixa_stock=0 na BD — não desconta"
                       << "(se devia descontar, activa \"Controla stock\" em Admin > Artigos).";
            continue;
        }
        const QString e = movimentarStock(artigoId, armazem, -it.quantidade, tipo, docId, docType, docSerie, numero,
                                          numOperador, obs);
        if (!e.isEmpty()) {
            erros << QStringLiteral("artigo %1: %2").arg(artigoId).arg(e);
            qWarning() << "Stock: falha ao descontar artigo (id" << artigoId << ")" << it.designacao << "—" << e;
        } else {
            qDebug() << "Stock: OK — artigo (id" << artigoId << ")" << it.designacao << "descontado" << it.quantidade;
        }
    }
    return erros;
}
