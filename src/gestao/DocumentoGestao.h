#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// One payment part of a listed document: the method code of
// rotuloMetodoPagamento (-1 on a current account) and the
// amount as stored (negative on a credit note).
struct ParteDocGestao {
    ParteDocGestao() = default;
    // By field, in order; a field added later keeps its default.
    ParteDocGestao(int metodo, double valor) : metodo(metodo), valor(valor) {}

    int metodo = 0;
    double valor = 0.0;
};

// One document of a day in the management list. The field names are the keys
// of the JSON form.
struct DocumentoGestao {
    int id = 0;
    QString doc_type;
    QString doc_serie;
    int numero = 0;
    QString d_doc; // yyyy-MM-dd
    QString h_doc; // HH:mm:ss
    QString des_form_pag;
    QString nome_cf;
    QString contribuinte;
    QString operador; // empty when the user row is gone
    double tot_valor = 0.0;
    double tot_iva = 0.0;
    double tot_liquido = 0.0;
    bool anulado = false;
    QString nc_ref; // "NC serie/numero" of a credit note on it; empty when none
    QString nome_cliente; // the stored customer of that tax number; empty when none
    QList<ParteDocGestao> pagamentos; // in the order they were paid

    QJsonObject paraJson() const;
    static DocumentoGestao deJson(const QJsonObject &o);
};
