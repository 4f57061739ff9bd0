#pragma once

#include <QList>
#include <QString>

// Takings of one payment method label.
struct FechoCaixaMetodo {
    FechoCaixaMetodo() = default;
    // By field, in order; a field added later keeps its default.
    FechoCaixaMetodo(const QString &metodo, int n, double total) : metodo(metodo), n(n), total(total) {}

    QString metodo;
    int n = 0;
    double total = 0.0;
};

// Taxable amount and VAT of one rate.
struct FechoCaixaIva {
    FechoCaixaIva() = default;
    // By field, in order; a field added later keeps its default.
    FechoCaixaIva(double taxa, double base, double valor) : taxa(taxa), base(base), valor(valor) {}

    double taxa = 0.0;
    double base = 0.0;
    double valor = 0.0;
};

// Sales of one article code.
struct FechoCaixaArtigo {
    FechoCaixaArtigo() = default;
    // By field, in order; a field added later keeps its default.
    FechoCaixaArtigo(const QString &codigo, const QString &designacao, double qtd, double total)
        : codigo(codigo), designacao(designacao), qtd(qtd), total(total)
    {
    }

    QString codigo;
    QString designacao;
    double qtd = 0.0;
    double total = 0.0;
};

// One line of a cancelled document.
struct FechoCaixaLinhaAnulada {
    FechoCaixaLinhaAnulada() = default;
    // By field, in order; a field added later keeps its default.
    FechoCaixaLinhaAnulada(const QString &codigo, const QString &designacao, double quantidade, double valor)
        : codigo(codigo), designacao(designacao), quantidade(quantidade), valor(valor)
    {
    }

    QString codigo;
    QString designacao;
    double quantidade = 0.0;
    double valor = 0.0;
};

// A cancelled document with its lines.
struct FechoCaixaAnulacao {
    FechoCaixaAnulacao() = default;
    // By field, in order; a field added later keeps its default.
    FechoCaixaAnulacao(int id, const QString &docType, const QString &docSerie, const QString &hDoc,
                       const QString &operador, int numero, double totValor,
                       const QList<FechoCaixaLinhaAnulada> &linhas)
        : id(id), docType(docType), docSerie(docSerie), hDoc(hDoc), operador(operador), numero(numero),
          totValor(totValor), linhas(linhas)
    {
    }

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
    FechoCaixaPedidoAnulado() = default;
    // By field, in order; a field added later keeps its default.
    FechoCaixaPedidoAnulado(const QString &mesaNome, const QString &designacao, const QString &codigo,
                            const QString &criadoEm, const QString &operador, double qtd)
        : mesaNome(mesaNome), designacao(designacao), codigo(codigo), criadoEm(criadoEm), operador(operador), qtd(qtd)
    {
    }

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
