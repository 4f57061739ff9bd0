#pragma once

#include <QString>

// One line of the synchronised-tables summary: translated label, row count.
struct SyncTabelaInfo {
    QString nome;
    int total = 0;
};
