#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

class ConsultaSaft;
class FonteSaft;

// Small steps shared by the export's period-wide reads.

// Runs the prepared q (again) with the period's texts bound to its two placeholders.
bool executarNoPeriodo(ConsultaSaft &q, const QString &de, const QString &ate);
// Prepares sql and runs it with the period's texts bound to its two placeholders.
bool executarPeriodo(const FonteSaft &f, ConsultaSaft &q, const char *sql, const QString &de, const QString &ate);
// Prepares sql and runs it with an id range bound to its two placeholders.
bool executarFaixa(const FonteSaft &f, ConsultaSaft &q, const char *sql, qint64 de, qint64 ate);

// The lowest and highest of the rowids a query gives, and their count,
// counted here (an SQL aggregate costs more per row).
struct Extremos {
    qint64 minimo = 0, maximo = 0, total = 0;
};
// Reads the query's first column to its end; false when a read failed.
bool lerExtremos(ConsultaSaft &q, Extremos &x);

// Adds the rate t to taxas unless it is there.
void juntarTaxa(std::vector<qint64> &taxas, qint64 t);
