#pragma once

#include "producao/PedidoProducao.h"

#include <QDialog>
#include <QList>
#include <QString>

class QTextBrowser;

// Production tickets of sections without a printer, as white cards: the new
// quantities, then the cancelled ones. Modal; fixed at construction.
class ComandaProducaoDialog : public QDialog {
    Q_OBJECT
public:
    ComandaProducaoDialog(const QList<PedidoProducao> &pedidos, const QList<PedidoProducao> &anulacoes,
                          const QString &mesa_nome, const QString &operador_nome, QWidget *parent = nullptr);
    ~ComandaProducaoDialog() override;

    QString html() const;

private:
    void construirUi();
    QString criarCartao(const PedidoProducao &pedido, bool anulacao) const;

    QList<PedidoProducao> pedidos;
    QList<PedidoProducao> anulacoes;
    QString mesa_nome;
    QString operador_nome;
    QString data;
    QTextBrowser *browser = nullptr;
};
