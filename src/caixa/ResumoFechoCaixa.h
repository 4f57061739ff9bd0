#pragma once

#include <QList>
#include <QString>

// Takings of one payment method label.
struct FechoCaixaMetodo {
    QString metodo;
    int n = 0;
    double total = 0.0;
};

// Taxable amount and VAT of one rate.
struct FechoCaixaIva {
    double taxa = 0.0;
    double base = 0.0;
    double valor = 0.0;
};

// Sales of one article code.
struct FechoCaixaArtigo {
    QString codigo;
    QString designacao;
    double qtd = 0.0;
    double total = 0.0;
};

// One line of a cancelled document.
struct FechoCaixaLinhaAnulada {
    QString codigo;
    QString designacao;
    double quantidade = 0.0;
    double valor = 0.0;
};

// A cancelled document with its lines.
struct FechoCaixaAnulacao {
    int id = 0;
    QString docType;
    QString docSerie;
    QString hDoc;
    QString operador;
    int numero = 0;
    double totValor = 0.0;
    QList<FechoCaixaLinhaAnulada> linhas;
};

// An order line cancelled after it went to production.
struct FechoCaixaPedidoAnulado {
    QString mesaNome;
    QString designacao;
    QString codigo;
    QString criadoEm; // "yyyy-MM-dd HH:mm:ss" as stored
    QString operador;
    double qtd = 0.0;
};

// What a station sold during a cash session; sums as stored, not rounded.
struct ResumoFechoCaixa {
    int nDocs = 0;
    double totLiquido = 0.0;
    double totIva = 0.0;
    double totValor = 0.0;
    QList<FechoCaixaMetodo> porMetodo;            // largest total first
    QList<FechoCaixaIva> resumoIva;               // ascending rate
    QList<FechoCaixaArtigo> vendasArtigos;        // largest value first
    QList<FechoCaixaAnulacao> anulacoes;          // ascending id
    QList<FechoCaixaPedidoAnulado> pedidosAnulados; // oldest first
    bool mostrarArtigos = true;
    bool mostrarAnulacoes = true;
};
