#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

class QAbstractItemView;

// The item delegate of a list whose columns fit their contents: each size
// hint is kept per look (text, font, alignment, state and every other field
// of the style option that sizes an item), so that measuring a column again
// (at every show of the list, at every refill) measures each distinct text
// once. Texts with colour pictographs cost a decoded picture per measure.
// Painting is the standard delegate's. The kept sizes are dropped when the
// list's style or font changes.
class DelegadoMedidasGuardadas : public QStyledItemDelegate {
public:
    // Installs itself as vista's item delegate (owned by vista).
    static DelegadoMedidasGuardadas *instalar(QAbstractItemView *vista);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool eventFilter(QObject *objeto, QEvent *evento) override;

    struct Aspeto {
        QString texto;
        QFont fonte;
        QRect rect;
        QSize tamanhoDecoracao;
        int alinhamento = 0, alinhamentoDecoracao = 0, posicaoDecoracao = 0, elisao = 0, funcoes = 0,
            marcacao = 0, estado = 0, posicao = 0, direcao = 0;
        bool operator==(const Aspeto &o) const;
    };

private:
    explicit DelegadoMedidasGuardadas(QAbstractItemView *vista);

    mutable QHash<Aspeto, QSize> m_medidas;
};

size_t qHash(const DelegadoMedidasGuardadas::Aspeto &a, size_t semente = 0);
