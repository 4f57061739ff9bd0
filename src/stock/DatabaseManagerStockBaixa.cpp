/*
 * Takes sold lines out of stock and reads the recipe in force for an article. A sale runs in two
 * stages: each line is resolved to its article or to the ingredients of its recipe and planned in
 * one BaixaStock, then the planned movements are written together, or one by one through a
 * MovimentoStock when the joint write fails. Lines that cannot be resolved are logged and skipped
 * during planning; the returned list holds only the errors of individual movements. Recipe
 * quantities are divided by the yield, so a yield of zero or less counts as 1.
 */
#include "db/DatabaseManager.h"

#include "comanda/ItemComanda.h"
#include "db/ErroSql.h"
#include "stock/BaixaStock.h"
#include "stock/FichaComponente.h"
#include "stock/MovimentoStock.h"
#include "stock/StockTextos.h"

#include <QDebug>
#include <QSqlError>

#include <optional>

namespace {

// The ingredients of one recipe version, in the order they were stored.
bool lerComponentes(QSqlQuery &q, qint64 versaoId, QList<FichaComponente> &componentes)
{
    // Emptied before the statement is prepared, so a failure leaves no ingredients from an earlier
    // call.
    componentes.clear();
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
            "SELECT ac.ingrediente_id, ac.quantidade, a.codigo, a.designacao, COALESCE(a.baixa_stock,0) AS baixa_stock "
            "FROM artigo_componentes ac JOIN artigos a ON a.id = ac.ingrediente_id WHERE ac.versao_id = ?")))
        return false;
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
    }
    return true;
}

} // namespace

// Returns the yield and fills componentes from the version that sqlVersaoEmVigor picks. The inner
// join gives no row for an unknown article or for one without such a version; both answer 1.0 with
// an empty list.
double DatabaseManager::fichaTecnicaAtual(int artigoId, QList<FichaComponente> &componentes)
{
    componentes.clear();

    qint64 versaoId = 0;
    double rendimento = 1.0;
    {
        // The block ends this query before the ingredients are read with a second one; only the
        // version id and the yield outlive it.
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT v.id, v.rendimento FROM artigos a JOIN ficha_versoes v ON v.id = %1 "
                                 "WHERE a.id = ?")
                      .arg(sqlVersaoEmVigor(m_db)));
        q.addBindValue(artigoId);
        if (!q.exec() || !q.next())
            return 1.0;
        versaoId = q.value(0).toLongLong();
        rendimento = q.value(1).toDouble();
    }

    QSqlQuery q(m_db);
    if (!lerComponentes(q, versaoId, componentes)) {
        qWarning() << "Stock: falha ao ler ficha técnica (artigo" << artigoId << ") —" << textoErroSql(q);
        // Drops rows read before a failure; the yield already read is still returned.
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
    // One cost per line, at the line's own index. Filling with zeros first keeps custos aligned
    // with itens when a line is skipped below.
    if (custos) {
        custos->clear();
        for (int i = 0; i < itens.size(); ++i)
            custos->append(0.0);
    }

    // What the lines name, read as sets; the movements in line order.
    BaixaStock baixa(*this);
    baixa.lerArtigos(itens);
    for (int i = 0; i < itens.size(); ++i) {
        const ItemComanda &it = itens.at(i);
        if (it.quantidade <= 0.0) {
            qWarning() << "Stock: item ignorado (qtd<=0) — designacao=" << it.designacao;
            continue;
        }
        if (it.artigo_id < 1 && it.codigo.trimmed().isEmpty()) {
            qWarning() << "Stock: item sem artigo_id nem código —" << it.designacao << "— stock não desconta.";
            continue;
        }
        bool falhou = false;
        const BaixaStock::Artigo *a = baixa.artigo(it, falhou);
        // Tested before the null check: a null article with falhou unset means the search ran and
        // found nothing.
        if (falhou) {
            qWarning() << "Stock: falha ao pesquisar artigo" << it.designacao << "—" << baixa.erro();
            continue;
        }
        if (!a) {
            qWarning() << "Stock: artigo NÃO encontrado (artigo_id=" << it.artigo_id << "codigo=" << it.codigo
                       << "designacao=" << it.designacao << ") — stock não desconta.";
            continue;
        }
        QList<BaixaStock::Componente> ficha;
        if (!baixa.ficha(*a, ficha))
            qWarning() << "Stock: falha ao ler ficha técnica (artigo" << a->id << ") —" << baixa.erro();
        const double r = a->rendimento > 0.0 ? a->rendimento : 1.0;
        qDebug() << "Stock: item" << it.designacao << "artigo_id=" << a->id << "baixa_stock=" << a->baixa
                 << "n_componentes_ficha=" << ficha.size() << "rendimento=" << r;

        if (!ficha.isEmpty()) {
            // The product's own stock never moves: its ingredients do.
            if (custos) {
                // Cost of one unit sold, not of the whole line: an ingredient costing 3.00 with
                // quantity 2 in a recipe yielding 4 adds 3.00 * (2 / 4) = 1.50. Ingredients with
                // baixa_stock=0 count here too, although they move no stock.
                double custo = 0.0;
                for (const BaixaStock::Componente &c : std::as_const(ficha))
                    if (c.ficha.ingrediente_id > 0)
                        custo += c.custo * (c.ficha.quantidade / r);
                (*custos)[i] = custo;
            }
            const QString nota = juntarObs(obs, QStringLiteral("Ficha: ") + it.designacao);
            for (const BaixaStock::Componente &c : std::as_const(ficha)) {
                if (!c.ficha.baixa_stock) {
                    qWarning() << "Stock: ingrediente" << c.ficha.codigo << c.ficha.designacao << "(id"
                               << c.ficha.ingrediente_id << ") tem baixa_stock=0 — não desconta.";
                    continue;
                }
                // Scales the recipe to the quantity sold: 2 of an ingredient, yield 4 and 3 sold
                // give 2 / 4 * 3 = 1.5. Rounding comes before the check below, so a quantity that
                // rounds to zero plans no movement.
                const double qtd = arredondarQtdStock(c.ficha.quantidade / r * it.quantidade);
                if (c.ficha.ingrediente_id <= 0 || qtd <= 0.0)
                    continue;
                baixa.planear(c.ficha.ingrediente_id, -qtd, nota, c.codigo, c.designacao, c.stock, true, it);
            }
            continue;
        }

        // Set before the stock flag is tested, so an article that does not move stock still
        // reports its average cost.
        if (custos)
            (*custos)[i] = a->custoMedio;
        if (!a->baixa) {
            qWarning() << "Stock: artigo" << it.designacao << "(id" << a->id
                       << ") tem baixa_stock=0 na BD — não desconta"
                       << "(se devia descontar, activa \"Controla stock\" em Admin > Artigos).";
            continue;
        }
        // Planned quantities are negative because the goods leave the warehouse.
        if (a->id >= 1)
            baixa.planear(a->id, -it.quantidade, obs, a->codigo, a->designacao, a->stock, false, it);
        else
            qDebug() << "Stock: OK — artigo (id" << a->id << ")" << it.designacao << "descontado" << it.quantidade;
    }

    // Written as a set; when a write fails, one movement at a time, each
    // undone alone, so that the others stand.
    const bool emConjunto = baixa.escrever(armazem, tipo, docId, docType, docSerie, numero, numOperador);
    if (!emConjunto && !baixa.movimentos().isEmpty())
        qWarning() << "Stock: baixa em conjunto recusada, movimento a movimento —" << baixa.erro();
    // Has a value only after the joint write failed. The loop below uses that as its switch: with
    // a value it writes each movement, without one it only logs what is already written.
    std::optional<MovimentoStock> movimento;
    if (!emConjunto)
        movimento.emplace(m_db);
    for (const BaixaStock::Movimento &m : baixa.movimentos()) {
        QString e;
        if (movimento) {
            e = movimento->mover(m.artigoId, armazem, m.qtd, tipo, docId, docType, docSerie, numero, numOperador,
                                 m.nota);
            // As in movimentarStock, only a failed write becomes the last error; other refusals
            // show up just in the returned list.
            if (movimento->escritaFalhou())
                definirUltimoErro(e);
        }
        if (m.ingrediente) {
            if (!e.isEmpty())
                erros << QStringLiteral("ingrediente %1: %2").arg(QString::number(m.artigoId), e);
        } else if (!e.isEmpty()) {
            erros << QStringLiteral("artigo %1: %2").arg(QString::number(m.artigoId), e);
            qWarning() << "Stock: falha ao descontar artigo (id" << m.artigoId << ")" << m.designacaoLinha << "—" << e;
        } else {
            qDebug() << "Stock: OK — artigo (id" << m.artigoId << ")" << m.designacaoLinha << "descontado"
                     << m.qtdLinha;
        }
    }
    return erros;
}
