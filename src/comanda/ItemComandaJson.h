#pragma once

#include "comanda/ItemComanda.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Station-network form of order lines: the stored keys plus "iva_isencao" and
// "iva_isencao_mencao" (both written when iva_isencao is not empty).
QJsonArray itensParaJson(const QList<ItemComanda> &itens);
QList<ItemComanda> itensDeJson(const QJsonArray &arr);

// Open-account form (column contas_abertas.itens): compact JSON array text,
// without the exemption fields. A text that is not an array reads as no lines.
QString itensContaParaTexto(const QList<ItemComanda> &itens);
QList<ItemComanda> itensContaDeTexto(const QString &texto);

// Line map of the invokables: the nine stored keys, all present.
QVariantMap itemParaMapa(const ItemComanda &it);
ItemComanda itemDeMapa(const QVariantMap &m);
QVariantList itensParaMapas(const QList<ItemComanda> &itens);
QList<ItemComanda> itensDeMapas(const QVariantList &lista);
