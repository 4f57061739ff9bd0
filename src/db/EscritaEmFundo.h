#pragma once

#include <QObject>
#include <QSqlDatabase>

#include <functional>
#include <memory>

class PartilhaLoja;
class QThread;

// A write that a timer or a reply starts (no dialog): its work runs on a
// thread of its own through a connection of its own to the shop
// (EscritaPropria), while the GUI thread goes on and the shop connection
// shares its file. iniciar returns once the work has called pronta(), which
// it does as soon as its transaction holds the write lock (or could not take
// it): from then on nothing the shop connection writes comes between what the
// caller checked before iniciar and the work. fim runs on dono's thread from
// the event loop once the work has ended; when dono goes first, it waits for
// the work and fim does not run. fim gets the reason when the connection of
// its own could not be opened (the work did not run), else an empty text.
// When the file cannot be shared, or a history restore holds the shop
// connection, the work runs here on the shop connection before iniciar
// returns, and fim from the event loop.
class EscritaEmFundo : public QObject {
public:
    using Trabalho = std::function<void(const QSqlDatabase &bd, const std::function<void()> &pronta)>;
    using Fim = std::function<void(const QString &erroLigacao)>;
    static void iniciar(const QSqlDatabase &loja, QObject *dono, Trabalho trabalho, Fim fim);
    ~EscritaEmFundo() override;

private:
    EscritaEmFundo(QObject *dono, std::unique_ptr<PartilhaLoja> partilha);
    void terminar();

    std::unique_ptr<PartilhaLoja> m_partilha;
    QThread *m_fio = nullptr;
    Fim m_fim;
    QString m_erro; // written by the work's thread before it ends
};
