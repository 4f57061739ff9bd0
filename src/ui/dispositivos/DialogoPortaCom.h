#pragma once

#include <QDialog>

class QComboBox;

// The modal dialog that edits the serial parameters kept for one port.
class DialogoPortaCom : public QDialog {
    Q_OBJECT
public:
    // guardado: the kept value "speed:parity:stop bits:data bits".
    DialogoPortaCom(const QString &porta, const QString &guardado, QWidget *pai = nullptr);

    // The typed speed trimmed, "9600" when empty.
    QString velocidade() const;
    QString paridade() const;
    QString stopBits() const;
    QString dataBits() const;
    // "speed:parity:stop bits:data bits"
    QString valor() const;

private:
    QComboBox *velocidadeCombo = nullptr;
    QComboBox *paridadeCombo = nullptr;
    QComboBox *stopBitsCombo = nullptr;
    QComboBox *dataBitsCombo = nullptr;
};
