#pragma once

#include "export/ConsultaSaft.h"

#include <QString>

class FonteSaft;
struct EstadoSaft;
struct SaftDocumento;
struct SaftRecibo;

// Reading the period's documents: the three queries the file walks (sales
// documents, consultations, receipts) and the records made from their rows.

// The three queries walked by the file; each one's columns are those its
// reader below takes by position.
struct LeiturasDocumentos {
    ConsultaSaft vendas, consultas, recibos;
};
// Prepares them and the per-document lookups and walks that EstadoSaft
// holds, and runs the sales documents and the walks beside them over the
// period (the consultations and receipts are run when their turn comes).
// False with erro when one of those cannot be run.
bool iniciarLeituras(const FonteSaft &fonte, EstadoSaft &e, LeiturasDocumentos &l, const QString &de,
                     const QString &ate, QString &erro);

// "FR 25A1/17" from a type, a series and a number.
QString numeroDoc(const QString &tipo, const QString &serie, qint64 numero);

// Builds one sales document from its row of the vendas query, taking its
// rows of the walked lines, consultations and payments; false when it has no
// lines (it is left out, with a warning).
bool lerDocumentoVenda(EstadoSaft &e, const ConsultaSaft &q, SaftDocumento &d, bool &anulado);
// Builds one table consultation from its row; false when it has no lines.
bool lerConsulta(EstadoSaft &e, const ConsultaSaft &q, SaftDocumento &d);
// Builds one receipt from its row; false when it has no lines.
bool lerRecibo(EstadoSaft &e, const ConsultaSaft &q, SaftRecibo &r);
