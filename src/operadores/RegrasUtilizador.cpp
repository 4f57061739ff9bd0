#include "operadores/RegrasUtilizador.h"

#include <QRegularExpression>

namespace RegrasUtilizador {

bool emailValido(const QString &email)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return re.match(email).hasMatch();
}

} // namespace RegrasUtilizador
