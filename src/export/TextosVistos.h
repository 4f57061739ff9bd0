#pragma once

#include "export/ConsultaSaft.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// Values made from a text column, kept by the column's stored bytes: a
// repeated text (a unit, a customer's NIF) is made once.
class TextosVistos {
public:
    template <class Fazer>
    QString texto(const ConsultaSaft &q, int coluna, Fazer fazer)
    {
        const char *d = nullptr;
        int n = 0;
        if (!q.utf8(coluna, d, n))
            return fazer(q.texto(coluna));
        const auto it = m_vistos.constFind(QByteArray::fromRawData(d, n));
        if (it != m_vistos.constEnd())
            return it.value();
        const QString r = fazer(QString::fromUtf8(d, n));
        if (m_vistos.size() < 4096)
            m_vistos.insert(QByteArray(d, n), r);
        return r;
    }

private:
    QHash<QByteArray, QString> m_vistos;
};
