#pragma once

#include "sync/DbSync.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// These functions use neither the database nor the translation tables: they
// run on a worker thread.

// The back office's reply to an upload.
struct RespostaEnvio {
    bool ok = false;          // "ok" is true
    bool objeto = false;      // the body is a JSON object
    bool temErro = false;     // "erro" is a JSON string
    QString erro;             // that string
    int rejeitados = 0;       // elements of "rejeitados"."docs" and ."consultas"
    PacoteSync confirmado;    // when ok and nothing rejected: the package cut to what was applied
    QStringList falhas;       // `tabela "rótulo"` per element of "falhas", tables in key order
};

// The request body: the package as compact JSON with "loja_id" added.
QByteArray textoPacoteEnvio(const PacoteSync &pacote, int lojaId);
// The rows of the package, every table counted.
int linhasDoPacote(const PacoteSync &pacote);
// Reads the reply body (not a JSON object: "ok" false) and cuts the package:
// articles, sections, printers, scales, families, users and transport
// documents keep only the rows "aplicados" names (by uid, or id without uid)
// when "aplicados" is not empty; purchases and warehouse documents keep the
// leading run whose uids it names, stock counts and suppliers every row whose
// uid it names; every other table stays whole.
RespostaEnvio lerRespostaEnvio(const PacoteSync &pacote, const QByteArray &corpo);
