#pragma once

#include <QList>
#include <QVarLengthArray>
#include <QtGlobal>

struct SaftLinha;

// The net amounts of one document's lines, by the rounding rule of the
// stored totals: the line totals of each rate, in whole cents, are taken out
// of VAT once and the base rounded to cents; lines whose totals exclude VAT
// count as they are, their sum rounded to cents. The document's net total is
// the sum of those bases.
//
// Each line's own amount is its total net of VAT to six decimals, except
// that, in each group (a rate; the lines without VAT together), the line
// with the largest amount (the first of equals) carries the group's rounding
// residue: so the amounts of a group add up to its base exactly, and those of
// the document to its net total. Should the residue take that line below
// zero, the rest goes to the next largest, and so on.
class LiquidoDocumentoSaft {
public:
    // A line of rate taxa (percent, already rounded to 2 decimals) whose
    // stored total, absolute, is valor; returns its amount net of VAT.
    double juntar(double taxa, double valor, bool comIva);
    // The net total of the lines so far, in millionths (whole cents).
    qint64 liquido() const;
    // Puts each group's residue on its lines (in the order given to juntar),
    // with their unit prices.
    void acertar(QList<SaftLinha> &linhas) const;
    void limpar();

private:
    struct Grupo {
        qint64 chave = 0;  // rate in hundredths; unused without VAT
        bool comIva = true;
        qint64 centimos = 0;
        qint64 soma = 0;   // the lines' amounts, millionths
        qint64 maior = -1; // the largest amount, millionths
        int portadora = -1;
    };
    struct Linha {
        int grupo;
        qint64 milionesimos;
    };
    qint64 alvo(const Grupo &g) const;
    void repartir(QList<SaftLinha> &linhas, int grupo, qint64 resto) const;

    QVarLengthArray<Grupo, 4> m_grupos;
    QVarLengthArray<Linha, 16> m_linhas;
};
