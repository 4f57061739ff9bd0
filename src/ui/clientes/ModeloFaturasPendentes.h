#pragma once

#include "clientes/ReciboCliente.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>

// A customer's open invoices as the current-accounts dialog lists them: one
// row each, ticked or not, red and marked when overdue; a customer without
// any shows one disabled, unticked row (the text of "clientes.sem_pendentes").
// A row's text is made when the view asks for it (the rows on show), so
// choosing a customer with thousands costs little more than one with ten.
class ModeloFaturasPendentes : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Every row's height: a finger's, room for two lines of text.
    static constexpr int kAlturaLinha = 48;

    int rowCount(const QModelIndex &pai = QModelIndex()) const override;
    QVariant data(const QModelIndex &indice, int papel = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &indice) const override;

    // The invoices, all ticked; semPendentes: the one row for a customer with
    // none (when the list is empty). hoje tells which are overdue.
    void definir(const QList<FaturaPendente> &faturas, bool semPendentes, const QDate &hoje);
    void limpar();
    // Ticks or unticks row linha (not the row of no invoices).
    void alternar(int linha);
    // The ticked invoices, in the list's order.
    QList<FaturaPendente> marcadas() const;

private:
    QList<FaturaPendente> m_faturas;
    QList<bool> m_marcadas;
    bool m_semPendentes = false;
    QDate m_hoje;
};
