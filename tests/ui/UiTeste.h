#pragma once

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QString>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

// Widgets that screens show through a QGraphicsScene are not Qt children of
// the screen: look for them in the scenes the screen owns.
template <class T>
T *achar(QObject *raiz, const QString &nome = QString())
{
    if (T *w = raiz->findChild<T *>(nome))
        return w;
    const auto cenas = raiz->findChildren<QGraphicsScene *>();
    for (QGraphicsScene *cena : cenas) {
        const auto itens = cena->items();
        for (QGraphicsItem *it : itens) {
            auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(it);
            if (!proxy || !proxy->widget())
                continue;
            if (T *w = qobject_cast<T *>(proxy->widget()); w && (nome.isEmpty() || w->objectName() == nome))
                return w;
            if (T *w = proxy->widget()->template findChild<T *>(nome))
                return w;
        }
    }
    return nullptr;
}

template <class T>
QList<T *> acharTodos(QObject *raiz)
{
    QList<T *> r = raiz->findChildren<T *>();
    const auto cenas = raiz->findChildren<QGraphicsScene *>();
    for (QGraphicsScene *cena : cenas) {
        const auto itens = cena->items();
        for (QGraphicsItem *it : itens) {
            if (auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(it); proxy && proxy->widget())
                r += proxy->widget()->template findChildren<T *>();
        }
    }
    return r;
}
