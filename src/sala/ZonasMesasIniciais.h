#pragma once

#include "db/Resultado.h"

#include <QList>

class QSqlDatabase;
struct ZonaInicial;

// Writes the first-run layout inside the caller's open transaction on db:
// every table without an open account and every zone go, the new ones come
// in order. The caller undoes it on a failure.
Feito gravarZonasMesasIniciais(const QSqlDatabase &db, const QList<ZonaInicial> &zonas);
