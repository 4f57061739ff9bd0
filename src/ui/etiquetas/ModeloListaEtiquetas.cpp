/*
 * Holds the print list in memory and serves it to a Qt table view. Label data comes in as maps,
 * and the map overload of linhaDe turns each into a row whose prices are already formatted text,
 * so data only hands out stored values. Changes address a row by article id through the other
 * linhaDe, while copias and idDe read by row number. Each change to m_linhas sits between the
 * matching begin and end calls or is followed by dataChanged, which keeps attached views in step.
 */
#include "ui/etiquetas/ModeloListaEtiquetas.h"

#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"

#include <QColor>

int ModeloListaEtiquetas::rowCount(const QModelIndex &pai) const
{
    // A table has no rows under a cell, so a valid parent gets 0.
    return pai.isValid() ? 0 : int(m_linhas.size());
}

int ModeloListaEtiquetas::columnCount(const QModelIndex &pai) const
{
    return pai.isValid() ? 0 : NColunas;
}

QVariant ModeloListaEtiquetas::data(const QModelIndex &indice, int papel) const
{
    if (!indice.isValid() || indice.row() >= m_linhas.size())
        return QVariant();
    const Linha &l = m_linhas.at(indice.row());
    const int c = indice.column();
    switch (papel) {
    case PapelId:
        return l.id;
    case Qt::DisplayRole:
        switch (c) {
        case ColCodigo:
            return l.codigo;
        case ColDesignacao:
            return l.designacao;
        case ColPreco:
            return l.preco;
        case ColPu:
            return l.temPu ? l.pu : QStringLiteral("—");
        case ColCopias:
            return l.copias;
        case ColRemover:
            return QStringLiteral("✕");
        default:
            return QVariant();
        }
    case Qt::TextAlignmentRole:
        if (c == ColPreco || c == ColPu)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (c == ColCopias || c == ColRemover)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::ForegroundRole:
        if (c == ColPu && !l.temPu)
            return QColor(QStringLiteral(COR_AMBAR_CLARO));
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant ModeloListaEtiquetas::headerData(int seccao, Qt::Orientation orientacao, int papel) const
{
    if (orientacao != Qt::Horizontal || papel != Qt::DisplayRole)
        return QAbstractTableModel::headerData(seccao, orientacao, papel);
    // The order must follow enum Coluna; the null entry gives the remove column an empty heading.
    static const char *const chaves[NColunas] = {"etq.col_codigo", "etq.col_designacao", "etq.col_preco",
                                                 "etq.col_pu",     "etq.col_copias",     nullptr};
    return seccao >= 0 && seccao < NColunas && chaves[seccao] ? I18n::t(QLatin1String(chaves[seccao])) : QString();
}

ModeloListaEtiquetas::Linha ModeloListaEtiquetas::linhaDe(const QVariantMap &d)
{
    Linha l;
    l.id = d.value(QStringLiteral("id")).toInt();
    l.codigo = d.value(QStringLiteral("codigo")).toString();
    l.designacao = d.value(QStringLiteral("designacao")).toString();
    const QString conteudo = d.value(QStringLiteral("conteudo")).toString();
    if (!conteudo.isEmpty())
        l.designacao += QStringLiteral("  ·  ") + conteudo;
    l.preco = AppFiscal::fmtMoeda(d.value(QStringLiteral("preco")).toDouble());
    l.temPu = d.value(QStringLiteral("tem_pu")).toBool();
    // Without tem_pu the text stays empty and data shows a dash in its own colour instead.
    if (l.temPu)
        l.pu = AppFiscal::fmtMoeda(d.value(QStringLiteral("pu")).toDouble()) + QLatin1Char('/')
               + d.value(QStringLiteral("pu_ref")).toString();
    // A missing or non-numeric count reads as 0 and becomes 1; 1500 becomes 999.
    l.copias = qBound(1, d.value(QStringLiteral("copias")).toInt(), 999);
    return l;
}

void ModeloListaEtiquetas::definir(const QVariantList &dados)
{
    beginResetModel();
    m_linhas.clear();
    m_linhas.reserve(dados.size());
    for (const QVariant &v : dados)
        m_linhas.append(linhaDe(v.toMap()));
    endResetModel();
}

void ModeloListaEtiquetas::acrescentar(const QVariantMap &dados)
{
    const int n = int(m_linhas.size());
    // Rows count from 0, so with 3 rows the new one is row 3; views must be told before the list
    // grows. An id already in the list is not looked for.
    beginInsertRows(QModelIndex(), n, n);
    m_linhas.append(linhaDe(dados));
    endInsertRows();
}

// Scans from the top, so with a repeated id the first row wins; remover and definirCopias inherit
// this.
int ModeloListaEtiquetas::linhaDe(int id) const
{
    for (int r = 0; r < m_linhas.size(); ++r)
        if (m_linhas.at(r).id == id)
            return r;
    return -1;
}

void ModeloListaEtiquetas::remover(int id)
{
    const int r = linhaDe(id);
    if (r < 0)
        return;
    beginRemoveRows(QModelIndex(), r, r);
    m_linhas.removeAt(r);
    endRemoveRows();
}

void ModeloListaEtiquetas::definirCopias(int id, int copias)
{
    const int r = linhaDe(id);
    if (r < 0)
        return;
    m_linhas[r].copias = qBound(1, copias, 999);
    const QModelIndex i = index(r, ColCopias);
    // Only the text depends on the count, so alignment and colour need no refresh.
    emit dataChanged(i, i, {Qt::DisplayRole});
}

int ModeloListaEtiquetas::copias(int linha) const
{
    // Stored counts are at least 1, so 0 can only mean a row out of range.
    return linha >= 0 && linha < m_linhas.size() ? m_linhas.at(linha).copias : 0;
}

int ModeloListaEtiquetas::idDe(int linha) const
{
    return linha >= 0 && linha < m_linhas.size() ? m_linhas.at(linha).id : 0;
}

int ModeloListaEtiquetas::etiquetas() const
{
    int n = 0;
    for (const Linha &l : m_linhas)
        n += l.copias;
    return n;
}

int ModeloListaEtiquetas::semConteudo() const
{
    int n = 0;
    // Counts rows, not labels: an article with 5 copies and no unit price adds 1.
    for (const Linha &l : m_linhas)
        n += l.temPu ? 0 : 1;
    return n;
}
