#pragma once

#include "comanda/ItemComanda.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Rules of the order screen that need no window.

// Hold time of a long press from "ui_pressao_longa_ms": 300 to 10000 ms; a
// text that is not a whole int, or 300 or less, gives 300.
int pressaoLongaMsDeTexto(const QString &valor);
// "ui_pressao_longa_ativo" / "ui_usa_scanner": on unless the trimmed value is "0".
bool ligadoSalvoZero(const QString &valor);

// Per line, the part of its quantity already sent: the sent quantities of an
// article are credited to its earliest lines.
QList<double> repartirEnviados(const QList<ItemComanda> &itens, const QMap<int, double> &enviadas);

// Quantity of an order row: a measured unit ("kg", "l", "m") with three
// decimals, otherwise without trailing zeros; decimal comma.
QString textoQuantidadeLinha(double quantidade, bool medida);
// Whether the unit, trimmed and in lower case, is "kg", "l" or "m".
bool unidadeMedida(const QString &unidade);

// Spreads the amount v over the lines in proportion to their gross, in whole
// cents, so that the line discounts add up to v exactly: each line takes its
// share rounded down, then the cents left go one by one to the lines with the
// largest part cut off (then the larger gross, then the earlier line) that can
// still take one. Sets desconto_pct 0. False, and the lines unchanged, when v
// is more than the lines can take (descontoMaximoRepartivel).
bool repartirDescontoValor(QList<ItemComanda> &itens, double v);
// The largest whole-order amount the lines can take: each line's gross in cents.
double descontoMaximoRepartivel(const QList<ItemComanda> &itens);

// The comments after the comments dialog: entries that are not catalogue
// comments (chosen options) stay first in order, then the ticked ones.
QStringList comentariosAposDialogo(const QStringList &atuais, const QStringList &catalogo,
                                   const QStringList &marcados);
