#pragma once

#include <QString>

// Joins two notes with " · "; an empty side yields the other one unchanged.
QString juntarObs(const QString &a, const QString &b);

// A stock quantity kept to 3 decimals, halves away from zero.
double arredondarQtdStock(double qtd);
