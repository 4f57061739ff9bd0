#pragma once

#include "db/Arredondamento.h"
#include "export/LiquidoDocumentoSaft.h"

#include <cmath>

// The net totals of documents whose lines are read one document after
// another, each added, as it ends, to the total named when it began: the same
// sums the documents' lines show, for the control totals written ahead.
class SomaLiquidosSaft {
public:
    // Ends the current document and starts the next; its net total goes to
    // total (millionths), or nowhere when null (a cancelled document).
    void iniciar(qint64 *total)
    {
        fechar();
        m_total = total;
    }
    // A line of the current document, its columns as stored (read as the
    // document's lines are).
    void juntar(double iva, double valor, bool comIva)
    {
        m_doc.juntar(arredondarCasas(iva, 2), std::fabs(valor), comIva);
    }
    void fechar()
    {
        if (m_total)
            *m_total += m_doc.liquido();
        m_total = nullptr;
        m_doc.limpar();
    }

private:
    LiquidoDocumentoSaft m_doc;
    qint64 *m_total = nullptr;
};
