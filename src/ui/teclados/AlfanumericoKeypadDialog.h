#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;

// Touch keyboard for free text on a Portuguese QWERTY layout, with a symbols
// layer on the letter rows. With mascarar (secret fields) it opens empty and
// shows "●" per character.
class AlfanumericoKeypadDialog : public QDialog {
    Q_OBJECT
public:
    AlfanumericoKeypadDialog(const QString &titulo, const QString &inicial, QWidget *pai = nullptr,
                             int maxCaracteres = 0, bool mascarar = false);

    QString texto() const { return m_texto; }
    QString textoVisor() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void acrescentar(const QString &s);
    void alternarMaiusculas();
    void alternarSimbolos();
    void rotularLetras();
    void atualizarVisor();

    QString m_texto;
    int maxCaracteres = 0;
    bool maiusculas = false;
    bool simbolos = false;
    bool mascarar = false;
    QLabel *visor = nullptr;
    QPushButton *shift = nullptr;
    QPushButton *teclaSimbolos = nullptr;
    QList<QPushButton *> letras;
};
