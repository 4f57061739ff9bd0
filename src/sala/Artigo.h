#pragma once

#include <QMetaType>
#include <QString>

// An article as the sales screens see it.
struct Artigo {
    int id = 0;
    QString codigo;
    QString designacao;
    double preco = 0.0;         // preco1
    double iva = 23.0;          // stored rate, percent
    int familia_id = 0;
    QString familia_nome;
    QString cor_hex;
    QString img;                // picture name inside the picture folder
    bool ativo = true;
    bool flg_venda = true;
    QString unidade = QStringLiteral("un");
    QString iva_codigo = QStringLiteral("normal");
    bool taxa_sdr = false;
    int sdr_unidades = 1;       // never below 1
    QString iva_takeaway_codigo; // empty: same as iva_codigo
};

Q_DECLARE_TYPEINFO(Artigo, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(Artigo)
