#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// Touch keypad for a string of digits (tax numbers, phone numbers, PINs).
// With mascarar (PIN fields) it opens empty and shows "●" per digit.
class TextoNumericoDialog : public QDialog {
    Q_OBJECT
public:
    TextoNumericoDialog(const QString &titulo, const QString &inicial, QWidget *pai = nullptr,
                        int maxDigitos = 9, bool mascarar = false);

    QString texto() const { return m_texto; }
    QString textoVisor() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void acrescentar(QChar d);
    void atualizarVisor();

    QString m_texto;
    int maxDigitos = 9;
    bool mascarar = false;
    QLabel *visor = nullptr;
};
