#pragma once

#include "devices/BalancaInfo.h"

#include <QDialog>

class DatabaseManager;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

// The modal dialog that edits one scale. The detected serial ports are read
// once, when it is built.
class DialogoBalanca : public QDialog {
    Q_OBJECT
public:
    DialogoBalanca(const BalancaInfo &balanca, QWidget *pai = nullptr);

    // The record as the fields hold it (tipo, destino as they would be saved).
    BalancaInfo valores() const;

    // Runs the dialog; on Save stores the scale and, when that fails, shows the
    // error in a warning box parented to pai. True when the scale was saved.
    static bool executar(DatabaseManager *db, const BalancaInfo &balanca, QWidget *pai);

private:
    void aplicarTipo();

    BalancaInfo original;
    QLineEdit *nomeEdit = nullptr;
    QComboBox *tipoCombo = nullptr;
    QComboBox *modeloCombo = nullptr;
    QStackedWidget *destinoPilha = nullptr;
    QLineEdit *destinoEdit = nullptr;
    QComboBox *portasCombo = nullptr;
    QLabel *ajudaLabel = nullptr;
    QComboBox *protocoloCombo = nullptr;
    QSpinBox *ordemSpin = nullptr;
    QCheckBox *ativoCheck = nullptr;
};
