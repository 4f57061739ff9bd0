#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QTimer;

// Touch keypad for an amount or a quantity with a fixed number of decimal
// places. Confirms only a value greater than 0 unless permitirZero is set.
class NumericKeypadDialog : public QDialog {
    Q_OBJECT
public:
    NumericKeypadDialog(const QString &titulo, double valorInicial, QWidget *pai = nullptr,
                        bool mostrarMoeda = true, int casasDecimais = 2, bool permitirZero = false);

    double valor() const;
    // The value as the display shows it.
    QString textoVisor() const;

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void digito(int d);
    void duploZero();
    void entrarDecimal();
    void apagar();
    void limpar();
    void atualizarVisor();

    qint64 parteInteira = 0;
    QString decimais;
    bool emDecimal = false;
    bool mostrarMoeda = true;
    int casasDecimais = 2;
    QLabel *visor = nullptr;
    bool substituir = false;
    bool permitirZero = false;
    QTimer *pontoLongo = nullptr;
    bool pontoLongoDisparou = false;
};
