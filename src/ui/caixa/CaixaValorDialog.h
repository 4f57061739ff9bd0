#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

// Touch dialog for a cash amount (and, when asked, its reason): a display, a
// calculator keypad and the physical keyboard. Never negative.
class CaixaValorDialog : public QDialog {
    Q_OBJECT
public:
    CaixaValorDialog(const QString &titulo, const QString &subtitulo, bool pedirMotivo, QWidget *parent = nullptr,
                     bool permitirZero = false);

    double valor() const;
    QString motivo() const;

    void accept() override;

    void premirDigito(int d);
    void premirDuploZero();
    void premirVirgula();
    void apagar();
    void limpar();
    void atualizarVisor();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    qint64 inteiro = 0;
    QString decimais;
    bool modoDecimal = false;
    bool pedirMotivo = false;
    bool permitirZero = false;
    QLabel *visor = nullptr;
    QLineEdit *campoMotivo = nullptr;
};
