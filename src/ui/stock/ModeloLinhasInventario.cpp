/*
 * Keeps the loaded lines in m_linhas and grows them through lerPagina(), which both recarregar()
 * and fetchMore() use. The last line held is the cursor for the next page, so the list must stay
 * in the order that antes() defines. m_fim tells the view whether to keep asking; a short page or
 * a failed read sets it, and only recarregar() clears it. atualizarArtigo() takes one line out and
 * puts it back by the same order, without reading the pages again.
 */
#include "ui/stock/ModeloLinhasInventario.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/stock/ComprasStockAjudas.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>

#include <cmath>

namespace {

// The counting order: (contado_em, line id), newest first.
bool antes(const QVariantMap &a, const QVariantMap &b)
{
    const QString ta = a.value(QStringLiteral("contado_em")).toString();
    const QString tb = b.value(QStringLiteral("contado_em")).toString();
    if (ta != tb)
        return ta > tb;
    return a.value(QStringLiteral("linha_id")).toLongLong() > b.value(QStringLiteral("linha_id")).toLongLong();
}

} // namespace

ModeloLinhasInventario::ModeloLinhasInventario(DatabaseManager *db, qlonglong inventarioId, QObject *parent)
    : QAbstractTableModel(parent), m_db(db), m_id(inventarioId)
{
}

bool ModeloLinhasInventario::recarregar(bool verTeorico)
{
    beginResetModel();
    m_verTeorico = verTeorico;
    // Must be empty before lerPagina() runs, since the cursor comes from the last line held. A
    // failed read leaves the model with no lines and m_fim true.
    m_linhas.clear();
    m_fim = false;
    m_paginas = 0;
    QVector<QVariantMap> novas;
    const bool ok = lerPagina(&novas);
    m_linhas = novas;
    endResetModel();
    return ok;
}

bool ModeloLinhasInventario::lerPagina(QVector<QVariantMap> *novas)
{
    // An empty text and id 0 ask for the first page. Paging by the last line instead of by a row
    // offset means that lines added or removed higher up do not shift the next page.
    QString depois;
    qlonglong depoisId = 0;
    if (!m_linhas.isEmpty()) {
        depois = m_linhas.constLast().value(QStringLiteral("contado_em")).toString();
        depoisId = m_linhas.constLast().value(QStringLiteral("linha_id")).toLongLong();
    }
    QString erro;
    // With no database the page is empty and there is no error, so this counts as a successful
    // read that reaches the end.
    const QVariantList pagina = m_db ? m_db->inventarioLinhasPagina(m_id, m_verTeorico, depois, depoisId, kPagina, &erro)
                                     : QVariantList();
    m_erro = erro;
    if (!erro.isEmpty()) {
        // Stops the view from asking again on each scroll after a failure; the lines already
        // loaded stay.
        m_fim = true;
        return false;
    }
    ++m_paginas;
    novas->reserve(pagina.size());
    for (const QVariant &v : pagina)
        novas->append(v.toMap());
    // With exactly 200 lines in the count the first page is full, so one more read is made; it
    // comes back empty and sets the end.
    m_fim = pagina.size() < kPagina;
    return true;
}

bool ModeloLinhasInventario::canFetchMore(const QModelIndex &pai) const
{
    return !pai.isValid() && !m_fim;
}

void ModeloLinhasInventario::fetchMore(const QModelIndex &pai)
{
    if (pai.isValid() || m_fim)
        return;
    QVector<QVariantMap> novas;
    // An empty page must leave here, as beginInsertRows() needs a last row that is not before the
    // first.
    if (!lerPagina(&novas) || novas.isEmpty())
        return;
    const int n = int(m_linhas.size());
    // Both ends are inclusive: 200 lines held and 50 read announce rows 200 to 249.
    beginInsertRows(QModelIndex(), n, n + int(novas.size()) - 1);
    m_linhas += novas;
    endInsertRows();
}

bool ModeloLinhasInventario::atualizarArtigo(int artigoId)
{
    if (!m_db)
        return false;
    // Read before anything is touched, so a failure leaves the rows as they were and only sets
    // m_erro.
    const QVariantMap l = m_db->inventarioLinhaArtigo(m_id, artigoId, m_verTeorico);
    if (!l.value(QStringLiteral("ok")).toBool()) {
        m_erro = l.value(QStringLiteral("erro")).toString();
        return false;
    }
    m_erro.clear();
    // The old line goes first, or the search below would meet it and the article could show twice.
    // The search stops at the first match, so the list holds one line per article.
    for (int i = 0; i < m_linhas.size(); ++i) {
        if (m_linhas.at(i).value(QStringLiteral("artigo_id")).toInt() == artigoId) {
            beginRemoveRows(QModelIndex(), i, i);
            m_linhas.removeAt(i);
            endRemoveRows();
            break;
        }
    }
    // No line exists for the article now, so taking out the old one was the whole change.
    if (!l.value(QStringLiteral("existe")).toBool())
        return true;
    // Skips the lines that come before the new one. A line newer than all the others stops at 0
    // and goes on top.
    int pos = 0;
    while (pos < m_linhas.size() && antes(m_linhas.at(pos), l))
        ++pos;
    // Beyond the loaded lines it comes with a later page.
    if (pos == m_linhas.size() && !m_fim)
        return true;
    beginInsertRows(QModelIndex(), pos, pos);
    m_linhas.insert(pos, l);
    endInsertRows();
    return true;
}

int ModeloLinhasInventario::artigoNaLinha(int linha) const
{
    // 0 stands for a row outside the loaded lines.
    return linha >= 0 && linha < m_linhas.size() ? m_linhas.at(linha).value(QStringLiteral("artigo_id")).toInt() : 0;
}

QString ModeloLinhasInventario::designacaoNaLinha(int linha) const
{
    return linha >= 0 && linha < m_linhas.size() ? m_linhas.at(linha).value(QStringLiteral("designacao")).toString()
                                                 : QString();
}

int ModeloLinhasInventario::rowCount(const QModelIndex &pai) const
{
    return pai.isValid() ? 0 : int(m_linhas.size());
}

int ModeloLinhasInventario::columnCount(const QModelIndex &pai) const
{
    return pai.isValid() ? 0 : 5;
}

QVariant ModeloLinhasInventario::data(const QModelIndex &indice, int papel) const
{
    if (!indice.isValid() || indice.row() >= m_linhas.size())
        return {};
    const QVariantMap &l = m_linhas.at(indice.row());
    const int col = indice.column();
    switch (papel) {
    case Qt::DisplayRole:
        switch (col) {
        case 0:
            return l.value(QStringLiteral("designacao"));
        case 1:
            return textoQuantidade(l.value(QStringLiteral("contada")).toDouble());
        case 2:
            // The key is tested rather than the value, so a missing figure gives a blank cell and
            // a real zero is still shown.
            return l.contains(QStringLiteral("teorico")) ? textoQuantidade(l.value(QStringLiteral("teorico")).toDouble())
                                                          : QString();
        case 3: {
            if (!l.contains(QStringLiteral("desvio")))
                return QString();
            const double d = l.value(QStringLiteral("desvio")).toDouble();
            return (d > 0 ? QStringLiteral("+") : QString()) + textoQuantidade(d);
        }
        case 4:
            return QStringLiteral("\U0001F5D1");
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        if (col >= 1 && col <= 3)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::FontRole:
        if (col == 1) {
            QFont f;
            f.setWeight(QFont::Bold);
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        if (col == 3 && l.contains(QStringLiteral("desvio"))) {
            const double d = l.value(QStringLiteral("desvio")).toDouble();
            // Differences under 0.0005 either way count as none: 0.0004 is grey, 1.5 takes the
            // emerald and -2 the red.
            if (std::fabs(d) < 0.0005)
                return QBrush(QColor(QStringLiteral(COR_CINZA_400)));
            return QBrush(QColor(QLatin1String(d > 0 ? COR_ESMERALDA_CLARO : COR_VERMELHO_CLARO)));
        }
        return {};
    // Gives the article id from whichever column is asked.
    case Qt::UserRole:
        return l.value(QStringLiteral("artigo_id"));
    default:
        return {};
    }
}

QVariant ModeloLinhasInventario::headerData(int seccao, Qt::Orientation orientacao, int papel) const
{
    if (orientacao != Qt::Horizontal || papel != Qt::DisplayRole)
        return {};
    // The null entry is the remove column, which has no title; the range test must come before the
    // array is read.
    static const char *const chaves[] = {"cs.artigo", "cs.inv_contada", "cs.inv_teorico", "cs.inv_desvio", nullptr};
    return seccao >= 0 && seccao < 5 && chaves[seccao] ? I18n::t(QLatin1String(chaves[seccao])) : QString();
}

void DelegadoRemoverLinha::paint(QPainter *p, const QStyleOptionViewItem &opcao, const QModelIndex &indice) const
{
    // The view's painter also draws the other cells, so its pen, brush and hints are put back at
    // the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // At most 28 high and 4 less than the cell: a 40 px row gives 28, a 24 px row gives 20.
    QRect r(0, 0, 34, qMin(28, opcao.rect.height() - 4));
    r.moveCenter(opcao.rect.center());
    p->setPen(QColor(QStringLiteral(COR_CINZA_700)));
    p->setBrush(QColor(QStringLiteral(COR_CINZA_800)));
    p->drawRoundedRect(r, 8, 8);
    p->setPen(QColor(QStringLiteral(COR_VERMELHO_PALIDO)));
    p->drawText(r, Qt::AlignCenter, indice.data(Qt::DisplayRole).toString());
    p->restore();
}
