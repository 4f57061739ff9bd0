#pragma once

#include <QObject>
#include <QSqlDatabase>

#include <functional>
#include <memory>

class PartilhaLoja;
class QThread;

// Database work that a timer or a reply starts (no dialog): it runs on a
// thread of its own through a connection of its own to the shop, while the
// GUI thread goes on and the shop connection shares its file (PartilhaLoja).
// fim runs on dono's thread from the event loop once the work has ended; when
// dono goes first, it waits for the work and fim does not run. fim gets the
// reason when the connection of its own could not be opened (the work did not
// run), else an empty text. When the file cannot be shared the work runs here
// on the shop connection before the call returns, and fim from the event loop.
class LigacaoEmFundo : public QObject {
public:
    using Fim = std::function<void(const QString &erroLigacao)>;

    // A write (EscritaPropria), described by descricao in the operator's
    // language. escrever returns once the work has called pronta(), which it
    // does as soon as its transaction holds the write lock (or could not take
    // it): until then nothing the shop connection writes comes between what
    // the caller checked before and the work. The work gives way to a write
    // of the shop connection between its steps (EscritaPropria::ceder) and is
    // then run again from the start: a later run sees what the shop wrote,
    // so it checks again what the caller checked. While a history restore
    // holds the shop connection the work runs here (where its transaction is
    // refused), unless the caller is that restore (ApesarDaReserva).
    using Escrita = std::function<void(const QSqlDatabase &bd, const std::function<void()> &pronta)>;
    enum Reserva { SegundoAReserva, ApesarDaReserva };
    static void escrever(const QSqlDatabase &loja, QObject *dono, const QString &descricao, Escrita trabalho, Fim fim,
                         Reserva reserva = SegundoAReserva);

    // A read (LeituraPropria: read-only, in one read transaction).
    using Leitura = std::function<void(const QSqlDatabase &bd)>;
    static void ler(const QSqlDatabase &loja, QObject *dono, Leitura trabalho, Fim fim);

    ~LigacaoEmFundo() override;

private:
    LigacaoEmFundo(QObject *dono, std::unique_ptr<PartilhaLoja> partilha, Fim fim);
    void terminar();

    std::unique_ptr<PartilhaLoja> m_partilha;
    QThread *m_fio = nullptr;
    Fim m_fim;
    QString m_erro; // written by the work's thread before it ends
};
