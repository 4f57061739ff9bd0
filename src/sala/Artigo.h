#pragma once

#include <QList>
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

// What atualizarArtigosVenda changed in a kept list.
struct AlteracoesArtigos {
    bool lido = true;      // false: the read failed, the list is as it was
    bool tudo = false;     // read whole
    bool familias = false; // a family changed (its articles are among ids)
    QList<int> ids;        // articles changed, added or removed (not when read whole)
};

// What changed in DatabaseManager::artigos(true) since a mark
// (DatabaseManager::artigosVendaAlterados).
struct ArtigosAlterados {
    bool lido = true;      // false: nothing could be read
    bool tudo = false;     // artigos is the whole list
    qint64 marca = -1;     // to ask with next time; -1: the next answer is whole
    QList<int> ids;        // articles changed, added or removed (not when whole)
    QList<int> familias;   // families changed: all their articles count as changed
    // Whole: every article for sale; otherwise those of ids and of familias
    // that are for sale now, in the list's order.
    QList<Artigo> artigos;
};

class DatabaseManager;

// DatabaseManager::artigos(true) as a screen keeps it, brought up to date
// with only the articles (and the articles of the families) changed on the
// shop's database since marca (on a terminal, the serving station's); read
// whole the first time (marca < 0) and when the changes since marca are no
// longer all known. marca moves on.
AlteracoesArtigos atualizarArtigosVenda(DatabaseManager &db, QList<Artigo> &lista, qint64 &marca);

Q_DECLARE_TYPEINFO(Artigo, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(Artigo)
