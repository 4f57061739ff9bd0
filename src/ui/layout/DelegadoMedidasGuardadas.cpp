/*
 * Measures the items of a view and remembers the sizes, so that a look already met need not be
 * measured again. sizeHint builds a key from the filled style option, looks it up and asks the
 * standard delegate when it is not there. The delegate also filters the view's events and empties
 * the table when a change of style, font or direction makes the sizes stale.
 */
#include "ui/layout/DelegadoMedidasGuardadas.h"

#include <QAbstractItemView>
#include <QEvent>

namespace {

// Beyond this many kept sizes the list starts again (a list of many distinct texts).
constexpr int kMaximoGuardadas = 20000;

} // namespace

DelegadoMedidasGuardadas *DelegadoMedidasGuardadas::instalar(QAbstractItemView *vista)
{
    // Being the view's child, it is deleted with the view; eventFilter also recognises the view as
    // its parent.
    auto *d = new DelegadoMedidasGuardadas(vista);
    vista->setItemDelegate(d);
    return d;
}

DelegadoMedidasGuardadas::DelegadoMedidasGuardadas(QAbstractItemView *vista) : QStyledItemDelegate(vista)
{
    vista->installEventFilter(this);
}

bool DelegadoMedidasGuardadas::Aspeto::operator==(const Aspeto &o) const
{
    return texto == o.texto && fonte == o.fonte && rect == o.rect && tamanhoDecoracao == o.tamanhoDecoracao
        && alinhamento == o.alinhamento && alinhamentoDecoracao == o.alinhamentoDecoracao
        && posicaoDecoracao == o.posicaoDecoracao && elisao == o.elisao && funcoes == o.funcoes
        && marcacao == o.marcacao && estado == o.estado && posicao == o.posicao && direcao == o.direcao;
}

size_t qHash(const DelegadoMedidasGuardadas::Aspeto &a, size_t semente)
{
    // Equal keys hash alike because the fields used here are also compared by operator==; those
    // left out can only cost a collision.
    return qHashMulti(semente, a.texto, a.fonte, a.rect.width(), a.rect.height(), a.alinhamento, a.funcoes, a.estado);
}

QSize DelegadoMedidasGuardadas::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A size set by the model itself does not come from the look, so it is not kept.
    if (index.data(Qt::SizeHintRole).isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem opcao = option;
    // Works on a copy: the standard sizeHint fills its own option from the index, so it is given
    // the untouched one.
    initStyleOption(&opcao, index);
    // An icon or a check box is measured every time (their look is not in the key).
    if (!opcao.icon.isNull() || (opcao.features & QStyleOptionViewItem::HasCheckIndicator))
        return QStyledItemDelegate::sizeHint(option, index);
    const Aspeto aspeto{opcao.text,
                        opcao.font,
                        opcao.rect,
                        opcao.decorationSize,
                        int(opcao.displayAlignment),
                        int(opcao.decorationAlignment),
                        int(opcao.decorationPosition),
                        int(opcao.textElideMode),
                        int(opcao.features),
                        int(opcao.checkState),
                        int(opcao.state),
                        int(opcao.viewItemPosition),
                        int(opcao.direction)};
    const auto guardada = m_medidas.constFind(aspeto);
    if (guardada != m_medidas.constEnd())
        return *guardada;
    const QSize medida = QStyledItemDelegate::sizeHint(option, index);
    // Emptied before the insert, so the table never holds more than 20000 sizes.
    if (m_medidas.size() >= kMaximoGuardadas)
        m_medidas.clear();
    m_medidas.insert(aspeto, medida);
    return medida;
}

bool DelegadoMedidasGuardadas::eventFilter(QObject *objeto, QEvent *evento)
{
    // The editors' events go to the standard handling; the list's own only empty the sizes.
    if (objeto != parent())
        return QStyledItemDelegate::eventFilter(objeto, evento);
    switch (evento->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::Polish:
        m_medidas.clear();
        break;
    default:
        break;
    }
    // False lets the view handle the event as well.
    return false;
}
