#pragma once

#include <QList>
#include <QString>

// One payment method of a sale, a credit note's refund or a customer receipt.
// A method's code, stored code and label are written into documents (their
// rows, des_form_pag, the station network's requests) and read back from
// them: they never change for a method in use. A new method is one more row
// of the table in MetodoPagamento.cpp, with its name key in the three
// translation tables.
struct MetodoPagamento {
    QString codigo;          // the method of a Parcela and of a customer receipt: "mb"
    int codigoGuardado = 0;  // metodo_cod of doc_pagamentos, num_form_pag of docs and recibos: 1
    QString rotulo;          // metodo_label of doc_pagamentos, the method in des_form_pag: "MB"
    QString chaveNome;       // translation key of the method's name: "pagamento.metodo_mb"
    QString pictograma;      // drawn before the name on the payment screen: "💳"
    QString pictogramaLista; // drawn before it in the management lists (dashboard, documents): "💳"
    QString mecanismoSaft;   // PaymentMechanism of the SAF-T (PT) file: "CD"
    bool numerario = false;  // the drawer's cash: change, quick amounts, the expected cash

    // The name in the interface language (screens).
    QString nome() const;
    // The name in Portuguese, as printed documents write it whatever the
    // interface language; the code when the key has no Portuguese text.
    QString nomeImpresso() const;
};

// Every method, in the payment screen's order.
const QList<MetodoPagamento> &metodosPagamento();
// For a test of a method the table does not hold yet: rows that follow the
// table's own, given before the table is first read (it is made once per
// process and never changes after). False when it was already read.
bool acrescentarMetodosPagamento(const QList<MetodoPagamento> &novos);

// The method of a code, of a stored code, of a stored label (exact, case
// matters); nullptr for one outside the table.
const MetodoPagamento *metodoPagamento(const QString &codigo);
const MetodoPagamento *metodoPagamentoGuardado(int codigoGuardado);
const MetodoPagamento *metodoPagamentoPorRotulo(const QString &rotulo);

// The method that takes cash into the drawer: the one a payment starts on
// and the one a credit invoice's refund is paid in.
const MetodoPagamento &metodoNumerario();
// The method a stored code outside the table reads as ("outros").
const MetodoPagamento &metodoOutros();
// The method of a stored code, metodoOutros() for one outside the table.
const MetodoPagamento &metodoGuardadoOuOutros(int codigoGuardado);

// num_form_pag of a document paid in several methods (each in its
// doc_pagamentos row), and of one on credit or paid in no method.
constexpr int kFormaPagamentoVarios = 5;
constexpr int kFormaPagamentoNenhum = 0;

// The name shown for a stored label (a report's or a close summary's
// method); a label outside the table as it is.
QString nomeMetodoDoRotulo(const QString &rotulo);
