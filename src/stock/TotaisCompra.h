#pragma once

// The money of a purchase, computed one way for the editor that shows it and
// for the save that stores it, so that both agree to the cent: each line's
// net total and VAT, and the document's three totals.
class TotaisCompra {
public:
    // Decimals of the net unit cost of a line typed with VAT. At the largest
    // quantity of a line (100,000) this rounding moves quantity × cost by at
    // most 0.0005 EUR, so quantity × cost gives back the line's net to the cent.
    static constexpr int kCasasCustoSemIva = 8;

    // One line's money (EUR).
    struct Linha {
        double custoUnit = 0.0; // per unit without VAT, as stored on the line
        double semIva = 0.0;    // net, cents: the line's stored total
        double iva = 0.0;       // cents
        double comIva = 0.0;    // semIva + iva, cents
    };

    // A line whose unit cost is without VAT: net = quantity × cost rounded to
    // cents, VAT = net × rate rounded to cents (taxa in percent).
    static Linha linhaSemIva(double quantidade, double custoUnit, double taxa);
    // A line whose unit cost was typed with VAT: its gross is what was typed,
    // quantity × cost rounded to cents; net = gross / (1 + taxa/100) rounded to
    // cents, VAT = gross − net, and the net unit cost is net / quantity to
    // kCasasCustoSemIva decimals (0 for a quantity not above 0).
    static Linha linhaComIva(double quantidade, double custoComIva, double taxa);
    // A line's net total (EUR, cents): quantity × unit cost without VAT.
    static double totalLinha(double quantidade, double custoUnit);

    // A line of the purchase.
    void juntarLinha(const Linha &linha);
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
