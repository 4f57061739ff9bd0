#pragma once

#include <QSqlDatabase>
#include <QString>

// A connection of its own that writes to the shop's file, for a write on
// another thread (one a window must not wait for). Made, used and closed on
// the thread that writes. The shop connection shares its file meanwhile
// (PartilhaLoja); while this one's transaction is open, a write of the shop
// connection waits for it (its busy time-out), so the work keeps everything
// in one short transaction and opens no other.
class EscritaPropria {
public:
    explicit EscritaPropria(const QString &caminho);
    ~EscritaPropria();
    EscritaPropria(const EscritaPropria &) = delete;
    EscritaPropria &operator=(const EscritaPropria &) = delete;

    // False with erro() when the file cannot be opened for writing now.
    [[nodiscard]] bool abrir();
    // Copies given out end before this object does.
    QSqlDatabase bd() const { return QSqlDatabase::database(m_nome, false); }
    const QString &erro() const { return m_erro; }

private:
    QString m_caminho;
    QString m_nome;
    QString m_erro;
};
