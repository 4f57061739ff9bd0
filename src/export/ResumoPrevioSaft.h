#pragma once

#include <QString>
#include <QtGlobal>

class FonteSaft;
struct EstadoSaft;
struct PeriodoSaft;

// What the file states before its documents: counts, control totals, and the
// customers, products and rates the documents cite, each in the order the
// documents first cite it.
struct ResumoPrevio {
    qint64 faturas = 0, cm = 0, recibos = 0;
    int anulados = 0;
    qint64 debito = 0, credito = 0, creditoCm = 0; // net totals of the valid documents, millionths
    double creditoRecibos = 0.0;
};

// Reads the figures and registers the customers, products and rates in e.
// False (with erro) when the lines cannot be read.
bool saftResumoPrevio(const FonteSaft &f, EstadoSaft &e, const PeriodoSaft &periodo, ResumoPrevio &p, QString &erro);
