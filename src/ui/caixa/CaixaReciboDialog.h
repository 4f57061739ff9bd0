#pragma once

#include "caixa/ResumoFechoCaixa.h"

#include <QDialog>
#include <QString>

class DatabaseManager;
class QTextBrowser;

// One cash slip (opening, closing or movement) shown on screen and printed:
// HTML for the screen and the print dialog, 40-column text for receipt printers.
class CaixaReciboDialog : public QDialog {
    Q_OBJECT
public:
    // Opening slip.
    CaixaReciboDialog(int sessaoId, const QString &operadorNome, const QString &dataHora, double fundo,
                      QWidget *parent = nullptr, const QString &rotuloPosto = QString());
    // Closing slip.
    CaixaReciboDialog(int sessaoId, const QString &abertaPor, const QString &dataAbertura, const QString &fechadaPor,
                      const QString &dataFecho, const ResumoFechoCaixa &resumo, double saldoEsperado, bool comContagem,
                      double saldoContado, double diferenca, QWidget *parent = nullptr,
                      const QString &rotuloPosto = QString());
    // Movement slip.
    CaixaReciboDialog(int sessaoId, const QString &tipoMov, const QString &operadorNome, const QString &dataHora,
                      double valor, const QString &motivo, double saldoApos, QWidget *parent = nullptr,
                      const QString &rotuloPosto = QString());

    QString html() const;
    QString textoTalao() const;

    // Set by the creator before exec(); printing needs it for the default printer.
    DatabaseManager *db = nullptr;

public slots:
    void imprimir();

private:
    void construir();
    QString htmlAbertura() const;
    QString htmlMovimento() const;
    QString htmlFecho() const;
    QStringList textoAbertura() const;
    QStringList textoMovimento() const;
    QStringList textoFecho() const;

    int tipo = 0; // 0 opening, 1 closing, 2 movement
    int sessaoId = 0;
    QString rotuloPosto;
    QString operadorNome;
    QString dataHora;
    double fundo = 0.0;
    QString abertaPor;
    QString fechadaPor;
    QString dataAbertura;
    QString dataFecho;
    ResumoFechoCaixa resumo;
    double saldoEsperado = 0.0;
    double saldoContado = 0.0;
    double diferenca = 0.0;
    bool comContagem = false;
    QString tipoMov;
    QString motivo;
    double valor = 0.0;
    double saldoApos = 0.0;
    QTextBrowser *vista = nullptr;
};
