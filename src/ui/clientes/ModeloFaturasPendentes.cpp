/*
 * Serves a customer's open invoices to a Qt view from two parallel lists, invoices and ticks,
 * where one row number indexes both. definir replaces the two lists inside a model reset, alternar
 * flips one tick and announces that row, and marcadas picks out the ticked invoices. Overdue is
 * worked out on each request from the date passed to definir.
 */
#include "ui/clientes/ModeloFaturasPendentes.h"

#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"

#include <QColor>
#include <QSize>

namespace {

bool vencida(const FaturaPendente &f, const QDate &hoje)
{
    // An empty or unreadable due date never counts as overdue, nor does an invoice due today, as
    // the comparison is strict.
    const QDate venc = QDate::fromString(f.d_venc, QStringLiteral("yyyy-MM-dd"));
    return venc.isValid() && venc < hoje;
}

} // namespace

int ModeloFaturasPendentes::rowCount(const QModelIndex &pai) const
{
    if (pai.isValid())
        return 0;
    return m_faturas.isEmpty() ? (m_semPendentes ? 1 : 0) : int(m_faturas.size());
}

QVariant ModeloFaturasPendentes::data(const QModelIndex &indice, int papel) const
{
    if (!indice.isValid() || indice.row() >= rowCount())
        return QVariant();
    // Answered before the empty-list branch, so the placeholder row is as tall as an invoice.
    if (papel == Qt::SizeHintRole)
        return QSize(0, kAlturaLinha);
    if (m_faturas.isEmpty()) {
        if (papel == Qt::DisplayRole)
            return I18n::t(QStringLiteral("clientes.sem_pendentes"));
        if (papel == Qt::CheckStateRole)
            return Qt::Unchecked;
        return QVariant();
    }
    const FaturaPendente &f = m_faturas.at(indice.row());
    switch (papel) {
    case Qt::DisplayRole: {
        const QString data = QDate::fromString(f.d_doc, QStringLiteral("yyyy-MM-dd")).toString(QStringLiteral("dd/MM/yyyy"));
        // All texts go into one arg call, so a "%1" inside a reference is not replaced.
        return QStringLiteral("%1   \u00B7   %2   \u00B7   %3 %4%5")
            .arg(f.ref, data, I18n::t(QStringLiteral("clientes.pendente")), AppFiscal::fmtMoeda(f.pendente),
                 vencida(f, m_hoje) ? QStringLiteral("   \u00B7   ") + I18n::t(QStringLiteral("clientes.vencida"))
                                    : QString());
    }
    case Qt::CheckStateRole:
        return m_marcadas.at(indice.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
        return vencida(f, m_hoje) ? QVariant(QColor(QStringLiteral(COR_VERMELHO_CLARO))) : QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags ModeloFaturasPendentes::flags(const QModelIndex &indice) const
{
    // Ticked by a tap on the row (the view), never by the box alone.
    if (!indice.isValid() || m_faturas.isEmpty())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}

void ModeloFaturasPendentes::definir(const QList<FaturaPendente> &faturas, bool semPendentes, const QDate &hoje)
{
    beginResetModel();
    m_faturas = faturas;
    // Must match the invoices in length: data and marcadas index it by invoice row.
    m_marcadas = QList<bool>(faturas.size(), true);
    m_semPendentes = semPendentes;
    m_hoje = hoje;
    endResetModel();
}

void ModeloFaturasPendentes::limpar()
{
    definir({}, false, m_hoje);
}

void ModeloFaturasPendentes::alternar(int linha)
{
    // Checked against the invoices, not rowCount, which would let the placeholder row through.
    if (linha < 0 || linha >= m_faturas.size())
        return;
    m_marcadas[linha] = !m_marcadas.at(linha);
    const QModelIndex i = index(linha);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

QList<FaturaPendente> ModeloFaturasPendentes::marcadas() const
{
    QList<FaturaPendente> r;
    for (int i = 0; i < m_faturas.size(); ++i)
        if (m_marcadas.at(i))
            r << m_faturas.at(i);
    return r;
}
