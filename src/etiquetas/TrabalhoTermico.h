#pragma once

#include "etiquetas/DadosEtiqueta.h"
#include "etiquetas/ModeloEtiqueta.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One ZPL (lingua "zpl") or TSPL job for a thermal label printer: one block
// per record at the template's label size and dpi. Control characters never
// reach the job; a barcode whose data the language cannot carry is left out.
QByteArray gerarTrabalhoTermico(const QList<DadosEtiqueta> &dados, const ModeloEtiqueta &modelo,
                                const OpcoesEtiqueta &opcoes, const QString &lingua, int dpi);
// Bytes of a text inside a TSPL string, code page 1252 ('"' becomes "'").
QByteArray codificarTextoTspl(const QString &texto);
