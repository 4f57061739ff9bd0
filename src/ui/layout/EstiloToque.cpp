#include "ui/layout/EstiloToque.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace {

// Draws a combo box's rows with the delegate the combo box chose (a menu's
// look, or a plain list's for an editable one) and makes each row, but a
// separator, at least a finger high.
class LinhaToque : public QAbstractItemDelegate {
public:
    LinhaToque(QAbstractItemDelegate *original, QObject *pai) : QAbstractItemDelegate(pai), m_original(original) {}

    void paint(QPainter *p, const QStyleOptionViewItem &opcao, const QModelIndex &indice) const override
    {
        if (m_original)
            m_original->paint(p, opcao, indice);
    }

    QSize sizeHint(const QStyleOptionViewItem &opcao, const QModelIndex &indice) const override
    {
        QSize s = m_original ? m_original->sizeHint(opcao, indice) : QSize();
        if (indice.data(Qt::AccessibleDescriptionRole).toString() != QLatin1String("separator"))
            s.setHeight(qMax(s.height(), EstiloToque::kAlturaToque));
        return s;
    }

    bool editorEvent(QEvent *e, QAbstractItemModel *modelo, const QStyleOptionViewItem &opcao,
                     const QModelIndex &indice) override
    {
        return m_original && m_original->editorEvent(e, modelo, opcao, indice);
    }

    bool helpEvent(QHelpEvent *e, QAbstractItemView *vista, const QStyleOptionViewItem &opcao,
                   const QModelIndex &indice) override
    {
        return m_original && m_original->helpEvent(e, vista, opcao, indice);
    }

private:
    QPointer<QAbstractItemDelegate> m_original;
};

} // namespace

QSize EstiloToque::sizeFromContents(ContentsType tipo, const QStyleOption *opcao, const QSize &tamanho,
                                    const QWidget *widget) const
{
    QSize r = QProxyStyle::sizeFromContents(tipo, opcao, tamanho, widget);
    if (tipo != CT_MenuItem || !qobject_cast<const QMenu *>(widget))
        return r;
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(opcao);
    if (item && item->menuItemType == QStyleOptionMenuItem::Separator)
        return r;
    r.setHeight(qMax(r.height(), kAlturaToque));
    return r;
}

void EstiloToque::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // A combo box keeps a delegate that is not one of Qt's own when its
    // style changes, so the rows stay tall after any later style sheet.
    auto *combo = qobject_cast<QComboBox *>(widget);
    if (!combo || !combo->view())
        return;
    QAbstractItemView *vista = combo->view();
    QAbstractItemDelegate *atual = vista->itemDelegate();
    if (!atual || dynamic_cast<LinhaToque *>(atual))
        return;
    vista->setItemDelegate(new LinhaToque(atual, vista));
}

void instalarEstiloToque()
{
    if (!qApp || dynamic_cast<EstiloToque *>(QApplication::style()))
        return;
    // The style in use now, by name: the proxy owns its own copy of it.
    QApplication::setStyle(new EstiloToque(QStyleFactory::create(QApplication::style()->name())));
}
