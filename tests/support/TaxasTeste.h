#pragma once

#include <QString>

// VAT rates for fixtures and for the expectations that follow from them, read
// from the program's own tables: a rate change edits those tables, and only
// the tests about the rates themselves.

// The rate (percent) of a VAT category ("normal", "intermedia", "reduzida",
// "reduzida2", "isento") in a fiscal module. A category the module lacks ends
// the program: the fixture names a rate that does not exist.
double taxaIva(const QString &categoria, const QString &modulo = QStringLiteral("PT"));

// The base of a gross amount at a rate, rounded to cents once, and the VAT that
// is left of the gross.
double baseDe(double bruto, double taxa);
double ivaDe(double bruto, double taxa);

// A rate as SQL and plain texts write it: 23 -> "23", 13.5 -> "13.5".
QString txtTaxa(double taxa);
