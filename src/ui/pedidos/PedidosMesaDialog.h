#pragma once

#include "sync/PedidoMesa.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class DatabaseManager;
class PedidosMesaClient;
class QLabel;
class QVBoxLayout;
class QWidget;

// The online table orders waiting for a decision, one card each, with Accept
// (tells the back office, then puts the order on its table and shows its
// production tickets) and Refuse (asks a reason the customer sees).
// Not modal; poll results that arrive while a decision runs are dropped.
class PedidosMesaDialog : public QDialog {
    Q_OBJECT
public:
    // verificarMesa: empty when the order's table may take it, else the text
    // that refuses it (the table is open on this screen).
    PedidosMesaDialog(DatabaseManager *db, PedidosMesaClient *cliente, int operadorId, const QString &operadorNome,
                      std::function<QString(int)> verificarMesa, QWidget *parent = nullptr);

    void definirPedidos(const QList<PedidoMesa> &pedidos, const QString &horaServidor);
    void definirAviso(const QString &texto);
    QWidget *criarCartao(const PedidoMesa &pedido, const QString &horaServidor);
    void aceitar(const PedidoMesa &pedido);
    void recusar(const QString &codigo);
    bool ocupado() const { return m_ocupado; }

signals:
    void pedidoDecidido();

private:
    void retirar(const QString &codigo);

    DatabaseManager *m_db = nullptr;
    PedidosMesaClient *m_cliente = nullptr;
    int m_operadorId = 0;
    QString m_operadorNome;
    std::function<QString(int)> m_verificarMesa;
    QVBoxLayout *m_cartoes = nullptr;
    QLabel *m_vazio = nullptr;
    QLabel *m_aviso = nullptr;
    QList<PedidoMesa> m_pedidos;
    QString m_horaServidor;
    bool m_ocupado = false;
};
