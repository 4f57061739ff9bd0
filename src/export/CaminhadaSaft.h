#pragma once

#include "export/ConsultaSaft.h"

// A period-wide query walked beside the sales documents: its rows come in the
// documents' order, led by the document id.
struct CaminhadaSaft {
    ConsultaSaft q;
    bool linha = false;
    bool em(qint64 id) const { return linha && q.inteiro(0) == id; }
    void avancar() { linha = q.proxima(); }
};
