#pragma once

#include "producao/RotaProducao.h"

#include <QList>
#include <QMap>
#include <QString>

class DatabaseManager;
class QWidget;
struct ItemComanda;

// The table dispatch of the order screen: sends to production what is new
// and what was taken back since the last dispatch of the table. True when
// new or reduced quantities were found and sent.
bool enviarComandaMesa(QWidget *pai, DatabaseManager *db, int mesa_id, const QString &mesa_nome, int operador_id,
                       const QString &operador_nome, const QList<ItemComanda> &itens,
                       const QMap<int, RotaProducao> &rotas);

// The counter dispatch after a counter sale: whole lines, nothing stored.
void enviarProducaoBalcao(QWidget *pai, DatabaseManager *db, const QList<ItemComanda> &itens,
                          const QString &mesa_nome, const QString &operador_nome);
