#pragma once

#include "export/SaftDocumento.h"

#include <QList>
#include <QString>

struct CaminhadaSaft;
struct EstadoSaft;

// Columns of the line queries (sales documents and consultations alike).
enum ColunaLinha { LDoc, LIva, LQuantidade, LValor, LComIva, LCodigo, LDesignacao, LUid, LUnidade, LDesconto, LIsencao, LMencao };

// Lines of one document (id) from a walked line query, their amounts added
// up as LiquidoDocumentoSaft says; soma gets their net total.
// consulta: the query is of a consultation's lines (no VAT flag, no
// exemption columns); documento names the document in warnings.
QList<SaftLinha> saftLerLinhas(EstadoSaft &e, CaminhadaSaft &c, qint64 id, double &soma, bool consulta,
                               const QString &documento);
