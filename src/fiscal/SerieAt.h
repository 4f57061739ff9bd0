#pragma once

#include <QString>

// One row of series_at: the AT validation code of a document type in a
// series of a station.
struct SerieAt {
    int id = 0;
    QString doc_type;
    QString doc_serie;
    int posto = 1;
    int ano = 0;
    QString cod_validacao;
    bool ativa = false;
};

// Code of a series row before the AT has answered; never a valid code.
inline constexpr char COD_VALIDACAO_PROVISORIO[] = "FA12FA1";

// The document types that are issued in series: numeric tipo_doc and doc_type.
struct TipoDocSerie {
    int tipo_doc;
    const char *doc_type;
};
inline constexpr TipoDocSerie TIPOS_DOC_SERIE[] = {
    {1, "FS"}, {2, "FR"}, {3, "FT"}, {4, "NC"}, {6, "GT"}, {7, "GA"}, {10, "CM"}, {11, "RG"},
};
