/*
 * A push button that looks up its size hints in tables shared with its sibling buttons, and
 * measures itself only when its key is absent. Without shared tables it falls back to the plain
 * QPushButton hints.
 */
#include "ui/dispositivos/BotaoLinhaTabela.h"

BotaoLinhaTabela::BotaoLinhaTabela(const QString &texto, std::shared_ptr<Medidas> medidas)
    : QPushButton(texto), m_medidas(std::move(medidas))
{
}

QString BotaoLinhaTabela::chave() const
{
    return text() + QLatin1Char('\n') + font().key() + QLatin1Char('\n') + objectName()
        + (autoDefault() ? QLatin1Char('a') : QLatin1Char('-')) + (isDefault() ? QLatin1Char('d') : QLatin1Char('-'));
}

QSize BotaoLinhaTabela::partilhada(QHash<QString, QSize> &guardadas, const std::function<QSize()> &medir) const
{
    // Polishing comes first because a style sheet may change the font, which is part of the key.
    ensurePolished();
    // The key covers neither icon nor menu, so such buttons bypass the tables.
    if (!icon().isNull() || menu())
        return medir();
    const QString k = chave();
    const auto guardada = guardadas.constFind(k);
    if (guardada != guardadas.constEnd())
        return *guardada;
    const QSize medida = medir();
    guardadas.insert(k, medida);
    return medida;
}

QSize BotaoLinhaTabela::sizeHint() const
{
    const auto medir = [this] { return QPushButton::sizeHint(); };
    return m_medidas ? partilhada(m_medidas->sugerida, medir) : medir();
}

QSize BotaoLinhaTabela::minimumSizeHint() const
{
    const auto medir = [this] { return QPushButton::minimumSizeHint(); };
    return m_medidas ? partilhada(m_medidas->minima, medir) : medir();
}
