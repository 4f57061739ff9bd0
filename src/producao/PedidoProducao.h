#pragma once

#include "producao/LinhaProducao.h"
#include "producao/RotaProducao.h"

#include <QList>
#include <QString>

// One production ticket: the lines of one section in one dispatch.
struct PedidoProducao {
    QString chave;
    RotaProducao rota;
    QList<LinhaProducao> linhas;
};
