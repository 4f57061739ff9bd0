#pragma once

#include <QString>

// An article as the catalogue screens see it (columns of artigos).
struct ArtigoGestao {
    int id = 0;                 // 0 or less: a new article
    QString codigo;
    QString designacao;
    double preco1 = 0.0;        // sale price with VAT
    double iva = 23.0;          // percent; iva_codigo decides the rate
    int familia = 0;            // 0: none
    QString familia_nome;       // read only (join)
    QString cor_hex;            // read only: the family's colour
    bool desactivo = false;
    int seccao_id = 0;
    bool flg_venda = true;
    bool flg_compra = false;
    bool baixa_stock = false;
    double stock = 0.0;
    double stock_minimo = 0.0;
    double iva_compra = 23.0;
    QString img;
    QString unidade = QStringLiteral("un");
    QString iva_codigo = QStringLiteral("normal");
    QString iva_compra_codigo = QStringLiteral("normal");
    QString iva_isencao;
    bool taxa_sdr = false;
    int sdr_unidades = 1;       // never below 1
    QString iva_takeaway_codigo;
    double conteudo_qtd = 0.0;
    QString conteudo_un;
};
