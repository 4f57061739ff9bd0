#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The print list of the shelf-label screen as its table shows it: one row per
// article (code, designation with its net content, price, price per unit,
// copies, remove), built from the label data of DatabaseManager::
// etiquetasDadosQml. Rows are added, removed and changed one at a time; the
// view's columns do not depend on the rows, so a change costs the same for
// 10 and for 3,000 of them.
class ModeloListaEtiquetas : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { ColCodigo, ColDesignacao, ColPreco, ColPu, ColCopias, ColRemover, NColunas };
    // The article id, in every column.
    static constexpr int PapelId = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &pai = QModelIndex()) const override;
    int columnCount(const QModelIndex &pai = QModelIndex()) const override;
    QVariant data(const QModelIndex &indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int seccao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;

    // Every row again, from the label data of the whole list.
    void definir(const QVariantList &dados);
    // One row more at the end, from one article's label data.
    void acrescentar(const QVariantMap &dados);
    // The row of article id, or -1.
    int linhaDe(int id) const;
    void remover(int id);
    // Copies of article id as the table shows them (1 to 999).
    void definirCopias(int id, int copias);
    int copias(int linha) const;
    int idDe(int linha) const;
    // Labels of all rows, and rows without net content.
    int etiquetas() const;
    int semConteudo() const;

private:
    struct Linha {
        int id = 0;
        QString codigo;
        QString designacao;
        QString preco;
        QString pu;
        bool temPu = false;
        int copias = 1;
    };
    static Linha linhaDe(const QVariantMap &dados);

    QList<Linha> m_linhas;
};
