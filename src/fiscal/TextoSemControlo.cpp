#include "fiscal/TextoSemControlo.h"

QString textoSemControlo(const QString &texto)
{
    QString r;
    r.reserve(texto.size());
    for (const QChar c : texto) {
        if (c.category() != QChar::Other_Control)
            r.append(c);
    }
    return r;
}
