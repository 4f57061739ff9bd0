#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

class DatabaseManager;
class QLabel;
class QRadioButton;

// The purchases and stock page of the configuration hub: when stock counts
// show the variance against the theoretical stock ("stock_inv_desvio":
// "sempre", "papel" or "nunca"). The option shown is the stored one as read
// when the page is built ("papel" when empty, none for another value);
// choosing one stores it at once, a failed write puts the choice back and
// warns. Without a database nothing is read or stored.
class PaginaConfigComprasStock : public QWidget {
    Q_OBJECT
public:
    explicit PaginaConfigComprasStock(DatabaseManager *db, QWidget *parent = nullptr);

    // The title and the note in the current language; the options keep theirs.
    void retraduzir();
    // The option of a value ("sempre", "papel", "nunca"), or null.
    QRadioButton *opcao(const QString &valor) const;

private:
    DatabaseManager *m_db = nullptr;
    QList<QPair<QLabel *, QString>> m_rotulos;
    QList<QPair<QRadioButton *, QString>> m_opcoes;
};
