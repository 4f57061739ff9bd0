#pragma once

#include <QString>

// State of a station's cash session. Closed (all false, zero or empty) when
// no session is open and when the session could not be read.
struct EstadoCaixa {
    bool aberta = false;
    int sessao_id = 0;
    QString data_abertura;   // "yyyy-MM-dd HH:mm:ss"
    QString operador;        // name of the operator who opened it
    double saldo_inicial = 0.0;
    double saldo = 0.0;      // expected cash now, rounded to cents
};
