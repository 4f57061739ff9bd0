#pragma once

#include <QList>
#include <QString>

// One open credit invoice of a customer.
struct FaturaPendente {
    qint64 doc_id = 0;
    QString ref;      // "FT <series>/<number>"
    QString d_doc;    // "yyyy-MM-dd"
    QString d_venc;   // "yyyy-MM-dd" or empty
    double total = 0.0;
    double pendente = 0.0;
};

// The part of a receipt's payment given to one invoice.
struct AlocacaoRecibo {
    AlocacaoRecibo() = default;
    // By field, in order; a field added later keeps its default.
    AlocacaoRecibo(qint64 doc_id, double valor) : doc_id(doc_id), valor(valor) {}

    qint64 doc_id = 0;
    double valor = 0.0;
};

// An invoice settled by a receipt, short form.
struct LinhaRecibo {
    LinhaRecibo() = default;
    // By field, in order; a field added later keeps its default.
    LinhaRecibo(const QString &ref, double valor) : ref(ref), valor(valor) {}

    QString ref;
    double valor = 0.0;
};

// An invoice settled by a receipt, with its figures after it.
struct DetalheRecibo {
    DetalheRecibo() = default;
    // By field, in order; a field added later keeps its default.
    DetalheRecibo(const QString &ref, const QString &data, double total, double pago, double pendente)
        : ref(ref), data(data), total(total), pago(pago), pendente(pendente)
    {
    }

    QString ref;
    QString data;      // the invoice's date, "yyyy-MM-dd"
    double total = 0.0;
    double pago = 0.0; // applied by this receipt
    double pendente = 0.0;
};

// Outcome of a customer receipt (RG); on failure only ok and erro are set.
struct ResultadoRecibo {
    bool ok = false;
    QString erro;
    qint64 id = 0;
    QString doc_type;
    QString doc_serie;
    int numero = 0;
    QString atcud;
    QString d_doc;
    QString h_doc;
    QString nome_cf;
    QString contribuinte;
    QString metodo;
    double valor = 0.0;
    double recebido = 0.0;
    double troco = 0.0;
    double saldo_depois = 0.0;
    QList<LinhaRecibo> linhas;
    QList<DetalheRecibo> detalhe;
};
