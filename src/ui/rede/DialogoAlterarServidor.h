#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

// Asks a terminal for another serving station: host, port and the shop
// network key. Nothing is stored here; the caller stores what connected.
class DialogoAlterarServidor : public QDialog {
    Q_OBJECT
public:
    DialogoAlterarServidor(const QString &host, quint16 porta, QWidget *parent = nullptr);

    // After acceptance: a non-empty trimmed host replaces host; a port from
    // 1 to 65535 replaces porta; a well-formed key replaces chave (an empty
    // entry keeps it). Nothing changes when the dialog was cancelled.
    void aplicar(QString &host, quint16 &porta, QString &chave) const;

private:
    QLineEdit *m_host;
    QLineEdit *m_porta;
    QLineEdit *m_chave;
};
