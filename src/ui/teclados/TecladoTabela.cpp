/*
 * Puts a modal keypad in place of inline editing for chosen table columns. The filter on the
 * viewport turns a mouse press into an item and hands left presses to abrir(), which may also be
 * called directly. While the keypad is open other events still run, so abrir() checks that the
 * table and item are in place before writing.
 */
#include "ui/teclados/TecladoTabela.h"

#include "ui/teclados/AlfanumericoKeypadDialog.h"
#include "ui/teclados/NumericKeypadDialog.h"

#include <QMouseEvent>
#include <QTableWidget>

TecladoTabela::TecladoTabela(QTableWidget *tabela, QWidget *pai, const QHash<int, TecladoColuna> &colunas)
    : QObject(tabela)
    , m_tabela(tabela)
    , m_viewport(tabela->viewport())
    , m_pai(pai)
    , m_colunas(colunas)
{
    // Item views receive mouse events on their viewport, so a filter on the table itself would
    // miss them.
    m_viewport->installEventFilter(this);
}

bool TecladoTabela::abrir(QTableWidgetItem *item)
{
    if (!item || item->tableWidget() != m_tabela || !(item->flags() & Qt::ItemIsEditable)
        || !m_colunas.contains(item->column()))
        return false;
    // A local copy, because this object can be destroyed with the table during exec().
    const TecladoColuna c = m_colunas.value(item->column());
    m_tabela->setCurrentItem(item);
    QPointer<QTableWidget> guarda(m_tabela);
    const int linha = item->row();
    const int coluna = item->column();
    QString novo;
    if (c.tipo == TecladoColuna::Numerico) {
        bool ok = false;
        // "12,5" is read as 12.5; text that is not a number opens the keypad at 0.
        const double inicial = item->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        NumericKeypadDialog dlg(c.titulo, ok ? inicial : 0.0, m_pai, false, c.casasDecimais, c.permitirZero);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        // Fixed notation with padded decimals: 12.5 with two places is written as "12,50".
        novo = QString::number(dlg.valor(), 'f', qMax(0, c.casasDecimais)).replace(QLatin1Char('.'), QLatin1Char(','));
    } else {
        AlfanumericoKeypadDialog dlg(c.titulo, item->text(), m_pai, c.maxCaracteres);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        novo = dlg.texto();
    }
    // The table may have changed while the keypad was open.
    QTableWidgetItem *agora = guarda ? m_tabela->item(linha, coluna) : nullptr;
    // Only pointers are compared, so a deleted item is not touched. A cell that was moved or
    // replaced is left unwritten.
    if (agora != item)
        return false;
    item->setText(novo);
    return true;
}

bool TecladoTabela::eventFilter(QObject *obj, QEvent *ev)
{
    // The viewport kept from the start: the table may be half destroyed when
    // its viewport's last events arrive.
    if (obj != m_viewport)
        return QObject::eventFilter(obj, ev);
    if (ev->type() != QEvent::MouseButtonPress && ev->type() != QEvent::MouseButtonDblClick)
        return QObject::eventFilter(obj, ev);
    const auto *rato = static_cast<QMouseEvent *>(ev);
    QTableWidgetItem *item = m_tabela->itemAt(rato->position().toPoint());
    if (!item || !(item->flags() & Qt::ItemIsEditable) || !m_colunas.contains(item->column()))
        return QObject::eventFilter(obj, ev);
    // Other buttons and double clicks on these cells open nothing, yet are swallowed too, so they
    // cannot start the inline editor.
    if (ev->type() == QEvent::MouseButtonPress && rato->button() == Qt::LeftButton)
        abrir(item);
    return true;
}
