#pragma once

#include "db/Resultado.h"

#include <QJsonObject>
#include <QSqlDatabase>

// How a cash session stands, as its row on the serving station holds it:
// whether it was closed and, when it was, what its close recorded. A terminal
// whose close got no answer reads it to know whether the close was recorded.
struct FechoSessao {
    bool fechada = false;
    double saldoEsperado = 0.0; // expected cash at the close, euros
    bool comContagem = false;   // the drawer was counted (saldoContado, diferenca)
    double saldoContado = 0.0;
    double diferenca = 0.0;     // counted minus expected
};

// Session sessaoId's row; a Falha when it cannot be read or there is none.
Resultado<FechoSessao> lerFechoSessao(const QSqlDatabase &db, int sessaoId);

// The answer of "caixa_fecho_sessao" and back.
QJsonObject fechoSessaoParaJson(const FechoSessao &f);
FechoSessao fechoSessaoDeJson(const QJsonObject &o);
