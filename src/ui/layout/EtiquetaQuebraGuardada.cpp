/*
 * Remembers the height found for each width, so repeated layout questions cost a lookup. Each
 * question first compares a snapshot of what the height depends on with the kept one, and a
 * difference empties the table before the lookup; changeEvent covers what the snapshot leaves out.
 */
#include "ui/layout/EtiquetaQuebraGuardada.h"

#include <QEvent>

namespace {

// Widths kept at most (a window dragged through many widths starts again).
constexpr int kMaximoLarguras = 64;

} // namespace

EtiquetaQuebraGuardada::EtiquetaQuebraGuardada(QWidget *pai) : QLabel(pai)
{
    setWordWrap(true);
}

bool EtiquetaQuebraGuardada::Aspeto::operator==(const Aspeto &o) const
{
    return texto == o.texto && fonte == o.fonte && margens == o.margens && margem == o.margem && recuo == o.recuo
        && alinhamento == o.alinhamento && formato == o.formato && quebra == o.quebra;
}

EtiquetaQuebraGuardada::Aspeto EtiquetaQuebraGuardada::aspeto() const
{
    return Aspeto{text(),   font(),           contentsMargins(), margin(), indent(), int(alignment()),
                  int(textFormat()), wordWrap()};
}

int EtiquetaQuebraGuardada::heightForWidth(int largura) const
{
    const Aspeto agora = aspeto();
    // A full table is emptied whole: with 64 widths kept, the next question starts again, even for
    // a kept width.
    if (!(agora == m_aspeto) || m_alturas.size() >= kMaximoLarguras) {
        m_alturas.clear();
        m_aspeto = agora;
    }
    const auto guardada = m_alturas.constFind(largura);
    if (guardada != m_alturas.constEnd())
        return *guardada;
    const int altura = QLabel::heightForWidth(largura);
    m_alturas.insert(largura, altura);
    return altura;
}

void EtiquetaQuebraGuardada::changeEvent(QEvent *evento)
{
    // Style and layout direction are not part of Aspeto, so no comparison would notice them.
    if (evento->type() == QEvent::StyleChange || evento->type() == QEvent::FontChange
        || evento->type() == QEvent::LayoutDirectionChange)
        m_alturas.clear();
    QLabel::changeEvent(evento);
}
