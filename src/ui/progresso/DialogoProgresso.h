#pragma once

#include <QDialog>

class Progresso;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The modal dialog of a long job: what it does (the step of its Progresso,
// with how many of how many are done), a bar, and Cancel. It reads the
// Progresso ten times a second (its timer "progressoLeitura"); Cancel, Escape and the window's close button
// ask the job to stop, and the dialog stays until the job has ended
// (concluir()).
class DialogoProgresso : public QDialog {
    Q_OBJECT
public:
    DialogoProgresso(QWidget *pai, const QString &titulo, Progresso &progresso);

    // The last figures shown, then hidden.
    void concluir();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void atualizar();

    Progresso &m_progresso;
    QLabel *m_texto;
    QProgressBar *m_barra;
    QPushButton *m_cancelar;
    QTimer *m_leitura;
};
