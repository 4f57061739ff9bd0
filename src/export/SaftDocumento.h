#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One document line as the SAF-T file writes it.
struct SaftLinha {
    QString codigoProduto;  // empty when uidProduto or codigoAscii gives it
    QString uidProduto;     // the line's article uid, trimmed, when the code comes from it
    char codigoAscii[60];   // the code as ASCII that needs no escaping, when it is one
    int nCodigoAscii = 0;
    QString descricaoProduto;
    QString unidadeMedida;
    QString regiaoFiscal;
    QString codigoTaxa;
    QString codigoIsencao;
    QString motivoIsencao;
    double quantidadeLinha = 0.0;
    double precoUnitario = 0.0;
    double valorLinha = 0.0;
    double taxaIva = 0.0;
    double descontoLinha = 0.0;
};

// One source document (sales document or table consultation) as the SAF-T
// file writes it.
struct SaftDocumento {
    QString numeroDocumento;
    QString codigoAtcud;
    QString situacao;
    QString dataSituacao;
    QString operadorOrigem;
    QString hashAssinatura;  // empty when assinatura holds the signature
    QByteArray assinatura;   // the stored signature, written in Base64
    QString controloHash;
    QString dataDocumento;
    QString tipoDocumento;
    QString dataSistema;
    QString clienteId;
    QString referenciaOrigem;
    QString motivoNota;
    int mesPeriodo = 0;
    bool ladoDebito = false;
    QList<SaftLinha> linhasDoc;
    QList<QPair<QString, QString>> referenciasEncomenda;
    QList<QPair<QString, double>> pagamentosDoc;
    double totalImposto = 0.0;
    double totalLiquido = 0.0;
    double totalBruto = 0.0;
};
