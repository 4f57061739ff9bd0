#pragma once

#include "export/AvisosSaft.h"
#include "export/CaminhadaSaft.h"
#include "export/ConsultaSaft.h"
#include "export/TextosVistos.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// A customer as the master files write it.
struct SaftCliente {
    QString nif, nome, morada, cp, localidade, pais, telefone, email;
};

// A product as the master files write it.
struct SaftProduto {
    QString codigo, desc, grupo, numero, tipo;
};

// The catalogue article that a product's first line cites.
struct RegistoArtigo {
    QString codigo, designacao, familia, saft_tipo;
};

// A customer's row in the shop's customer file.
struct FichaCliente {
    QString nome, morada, cp, localidade, telefone, email;
};

// One entry of the tax table.
struct EntradaTaxa {
    QString regiao, codigo;
    double taxa = 0.0;
};

// The export's period: the two dates and their "yyyy-MM-dd" texts, which
// bound the queries (both ends inclusive).
struct PeriodoSaft {
    PeriodoSaft(const QDate &inicio, const QDate &fim)
        : de(inicio), ate(fim), deTxt(inicio.toString(QStringLiteral("yyyy-MM-dd"))),
          ateTxt(fim.toString(QStringLiteral("yyyy-MM-dd")))
    {
    }
    QDate de, ate;
    QString deTxt, ateTxt;
};

// Registries and prepared statements of one export. The registries are
// complete before the file is written; the documents only read them.
struct EstadoSaft {
    explicit EstadoSaft(QStringList &lista) : avisos(lista) {}
    AvisosSaft avisos;
    QString regiao;
    // uid, NUL, code -> article's exemption code, asked for by 0 % lines only.
    QHash<QString, QString> isencoesArtigo;
    ConsultaSaft qIsencaoUid, qIsencaoCodigo;
    QSet<QString> descricoesSemMotivo;
    std::vector<SaftProduto> produtos; // in the file's order
    QMap<QString, EntradaTaxa> taxas;
    QHash<qint64, QString> taxasVistas; // rate in hundredths -> tax code
    QHash<QString, QPair<QString, QString>> isencoes;
    QHash<QString, FichaCliente> fichaClientes;
    QHash<QString, SaftCliente> clientes;
    QStringList ordemClientes;
    TextosVistos unidades, idsClientes;

    ConsultaSaft qOrigem, qLinhasRecibo;
    CaminhadaSaft linhasDoc, linhasCm, consultasDoc, pagamentos;
    QString erroLeitura; // the first per-document lookup that failed

    void verLeitura(const ConsultaSaft &q)
    {
        if (erroLeitura.isEmpty() && q.falhou())
            erroLeitura = q.erro();
    }
};
