#pragma once

// The money of a purchase, computed one way for the editor that shows it and
// for the save that stores it, so that both agree to the cent: each line's
// net total and VAT, and the document's three totals.
class TotaisCompra {
public:
    // Decimals of a unit cost without VAT taken from a cost typed with VAT. At
    // the largest quantity of a line (100,000) the rounding of the cost moves
    // the line by at most 0.0005 EUR (4 decimals could move it by 5 EUR), and
    // the editor and the save compute the line from this same cost.
    static constexpr int kCasasCustoSemIva = 8;

    // A unit cost typed with VAT (EUR), without it: divided by 1 + taxa/100
    // (taxa in percent) and kept to kCasasCustoSemIva decimals.
    static double custoSemIva(double custoComIva, double taxa);
    // A line's net total (EUR, cents): quantity × unit cost without VAT.
    static double totalLinha(double quantidade, double custoUnit);

    // A line: its net total (from totalLinha) and its VAT rate (percent).
    void juntarLinha(double totalLinha, double taxa);
    // An amount without VAT (the deposit line).
    void juntarSemIva(double valor);

    // EUR, each rounded to cents.
    double semIva() const;
    double iva() const;
    double total() const;

private:
    double m_liquido = 0.0;
    double m_iva = 0.0;
};
