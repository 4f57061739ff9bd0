#pragma once

#include "comanda/ItemComanda.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoVenda.h"

#include <QList>
#include <QString>

class DatabaseManager;

// Everything a receipt shows, gathered once for one registered document; the
// HTML page and the receipt-printer stream are rendered from it.
struct DadosRecibo {
    DatabaseManager *db = nullptr; // exemption mentions; none when null
    QString mesaNome;              // the table; empty for a counter sale, and on a
                                   // copy or credit note whose links store none
    QString operadorNome;
    QList<ItemComanda> itens;
    ResultadoVenda venda;
    QString dataDoc;               // dd/MM/yyyy
    QString horaDoc;               // HH:mm:ss
    bool modoTeste = false;        // signed with test keys (nr_cert 0)
    QList<ResumoIvaTaxa> resumoIva;
    QString textoQr;               // fiscal QR code text
    bool temImagemQr = false;      // the page shows the "qr" image resource
};

// The receipt data of a document: the stored date and time of the document
// (the current moment only for one that has none stored), the VAT summary of
// the lines and the QR text dated with that date. db may be null.
DadosRecibo prepararDadosRecibo(DatabaseManager *db, const QString &mesaNome, const QString &operadorNome,
                                const QList<ItemComanda> &itens, const ResultadoVenda &venda);

// Name of a document type ("Fatura-Recibo", "Factura" under MZ, ...); empty
// for a code without one. Case-sensitive.
QString nomeTipoDocumento(const QString &docType);
// "Fatura-Recibo FR 25A1A/17"; only "XX serie/n" for a type without a name.
QString tituloDocumento(const QString &docType, const QString &serie, int numero);
// The reference preceded by the name of its first word's type, when it has one.
QString referenciaComNome(const QString &referencia);
// The receipt's table and operator line: "Mesa: <table><separador><operator>",
// the table alone or the operator alone when the other is blank, empty when
// both are. mesa and operador are given as they enter the output (folded or
// escaped).
QString linhaMesaOperador(const QString &mesa, const QString &operador, const QString &separador);
// Printed label of a payment method (its Portuguese name); an unknown code as it is.
QString rotuloMetodoRecibo(const QString &metodo);
// A quantity or rate as printed: up to 3 decimals, decimal comma, no
// trailing zeros (2 -> "2", 2.5 -> "2,5", 0.75 -> "0,75").
QString numeroRecibo(double valor);

// One printed line: the lines of one article merged.
struct LinhaAgrupada {
    QString designacao;        // of the first line
    double iva = 0.0;          // of the first line, percent
    double quantidade = 0.0;
    double bruto = 0.0;        // sum of price x quantity, not rounded
    double desconto = 0.0;     // sum of the lines' discounts, each rounded to cents
    double desconto_pct = 0.0; // of the first line; 0 once a line differs
};

// Lines merged by article in order of first appearance; lines without an
// article stay apart. totalDescontos receives the sum of all discounts.
QList<LinhaAgrupada> agruparLinhasRecibo(const QList<ItemComanda> &itens, double *totalDescontos);
