#pragma once

#include <QString>

// One recent sales document and whether the back office has it.
struct SyncDocumentoInfo {
    int id = 0;
    QString doc_type;
    QString doc_serie;
    int numero = 0;
    QString d_doc;        // "yyyy-MM-dd"
    QString h_doc;        // "HH:mm:ss"
    double tot_valor = 0;
    bool enviado = false; // id not above "sync_cursor_docs"
};
