#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QVariantMap>
#include <QVector>

class DatabaseManager;

// The counted lines of one stock count, read a page at a time as the view
// scrolls (newest count first). A change re-reads only the changed article's
// line and puts it where a fresh read would. Columns: article, counted,
// theoretical, deviation, remove.
class ModeloLinhasInventario : public QAbstractTableModel {
public:
    ModeloLinhasInventario(DatabaseManager *db, qlonglong inventarioId, QObject *parent = nullptr);

    static constexpr int kPagina = 200;

    // Drops every line and reads the first page. false: the read failed (erro()).
    bool recarregar(bool verTeorico);
    // Re-reads one article's line after it was counted or removed.
    bool atualizarArtigo(int artigoId);
    QString erro() const { return m_erro; }
    // Pages read since the last recarregar (the first included).
    int paginasLidas() const { return m_paginas; }
    int artigoNaLinha(int linha) const;
    QString designacaoNaLinha(int linha) const;

    int rowCount(const QModelIndex &pai = QModelIndex()) const override;
    int columnCount(const QModelIndex &pai = QModelIndex()) const override;
    QVariant data(const QModelIndex &indice, int papel) const override;
    QVariant headerData(int seccao, Qt::Orientation orientacao, int papel) const override;
    bool canFetchMore(const QModelIndex &pai) const override;
    void fetchMore(const QModelIndex &pai) override;

private:
    // Reads the page after the last loaded line into novas; false when the read failed.
    bool lerPagina(QVector<QVariantMap> *novas);

    DatabaseManager *m_db = nullptr;
    qlonglong m_id = 0;
    bool m_verTeorico = false;
    bool m_fim = true;
    int m_paginas = 0;
    QString m_erro;
    QVector<QVariantMap> m_linhas;
};

// Draws the remove cell of an open count as the screen's "linhaX" buttons look.
class DelegadoRemoverLinha : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &opcao, const QModelIndex &indice) const override;
};
