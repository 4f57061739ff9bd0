/*
 * Builds the text of a production ticket from its section, lines and names, with a title between
 * rules and then one entry per order line. Quantities go through the same formatting function that
 * is offered to other callers.
 */
#include "producao/TextoTalaoProducao.h"

#include "app/Relogio.h"
#include "db/TextoSemControlo.h"

#include <cmath>

namespace {
constexpr int kLargura = 32;
}

QString textoQtdProducao(double qtd)
{
    // The bound keeps the cast within the range of qint64, and the finite check keeps out
    // infinity. So 2.0 gives "2" and 2.5 gives "2.50".
    if (std::isfinite(qtd) && qtd == std::floor(qtd) && std::fabs(qtd) < 1e15)
        return QString::number(static_cast<qint64>(qtd));
    return QString::number(qtd, 'f', 2);
}

QString textoTalaoProducao(const PedidoProducao &pedido, bool anulacao, const QString &mesa_nome,
                           const QString &operador_nome)
{
    const QString quando = Relogio::agora().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    const QString iguais(kLargura, QLatin1Char('='));
    const QString hifens(kLargura, QLatin1Char('-'));
    QString t;
    t += iguais + QLatin1Char('\n');
    if (anulacao)
        t += QString(8, QLatin1Char(' ')) + QStringLiteral("*** ANULACAO ***\n");
    const QString titulo = textoSemControlo(pedido.chave).toUpper();
    // A title of 8 characters gets 12 spaces; one wider than the ticket gets none and is not cut.
    const int margem = (kLargura - int(titulo.size())) / 2;
    t += QString(margem >= 1 ? margem : 0, QLatin1Char(' ')) + titulo + QLatin1Char('\n');
    t += iguais + QLatin1Char('\n');
    // Both texts are filled in one pass, so a "%2" inside a table name stays as it is.
    t += QStringLiteral("Mesa: %1  Op: %2\n").arg(textoSemControlo(mesa_nome), textoSemControlo(operador_nome));
    t += quando + QLatin1Char('\n');
    t += hifens + QLatin1Char('\n');
    for (const LinhaProducao &l : pedido.linhas) {
        t += QStringLiteral("%1%2x %3\n")
                 .arg(anulacao ? QStringLiteral("-") : QString(), textoQtdProducao(l.qtd),
                      textoSemControlo(l.designacao));
        if (!l.comentarios.trimmed().isEmpty())
            t += QStringLiteral("  > %1\n").arg(textoSemControlo(l.comentarios));
    }
    t += hifens;
    return t;
}
