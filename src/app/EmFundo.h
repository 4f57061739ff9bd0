#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class PartilhaLoja;
class Progresso;
class QThreadPool;

// Work off the window's thread, the one way, in one of two forms:
//
// - esperar: a person waits. The call returns once the work has ended.
//   Meanwhile the caller's thread runs its event loop (drawing, timers, the
//   station network) with user input held; once the work has run for
//   kAtrasoVistaMs the view opens (the window's progress dialog with Cancel,
//   ui/progresso/TrabalhoEmFundo.h), and input goes to it. Progresso carries
//   the step and the Cancel; whether the work ran to its end its own result
//   says.
// - lancar: nobody waits. The call returns at once; fim runs on dono's thread
//   from its event loop once the work has ended. The work is an EmFundo owned
//   by dono: when dono goes first, the work is asked to stop, waited for, and
//   fim does not run.
//
// Either runs one of three works (Ligacao): a job without the database, a
// read through a read-only connection of its own in one read transaction
// (LeituraPropria; its reads stop on Cancel), or a write through a connection
// of its own (EscritaPropria: it gives way to a write of the shop connection
// between its steps and runs again from the start), made, used and closed on
// the worker. The shop connection shares its file meanwhile (PartilhaLoja).
// Called on the shop connection's thread, outside any transaction of it.
//
// Where the file cannot be shared (a database in memory, a connection that
// keeps its lock), or while a history restore holds the shop connection (a
// write, unless it is the restore's own), the work runs here on the shop
// connection before the call returns (lancar's fim still from the event
// loop), and esperar shows no view.
//
// A connection of its own that cannot be opened: the work runs on the shop
// connection, on the caller's thread, once the worker has given up, as where
// the file cannot be shared, and one warning says why: a write there before
// lancar returns, a read just before fim. Not once the work was asked to stop
// (Cancel, parar(), dono gone): then nothing runs on the shop connection.
class EmFundo : public QObject {
public:
    // What the work runs on.
    struct Ligacao {
        enum Tipo { Nenhuma, Leitura, Escrita };
        Tipo tipo = Nenhuma;
        QSqlDatabase loja;
        // A write: what it is, in the operator's language, for a write
        // refused because the shop's file stayed held (EscritaPropria).
        QString descricao;
        // A write: the history restore's own, which holds the shop connection.
        bool apesarDaReserva = false;
    };
    static Ligacao semBd() { return {}; }
    static Ligacao leitura(const QSqlDatabase &loja) { return {Ligacao::Leitura, loja, QString(), false}; }
    static Ligacao escrita(const QSqlDatabase &loja, const QString &descricao)
    {
        return {Ligacao::Escrita, loja, descricao, false};
    }

    // The work: bd is the connection it runs on (invalid for a job without
    // the database). It touches no widget and no object of the caller's
    // thread; a write opens and ends its own transaction on bd.
    using Trabalho = std::function<void(const QSqlDatabase &bd)>;

    // How long the work runs before the view opens.
    static constexpr int kAtrasoVistaMs = 300;
    // What a person who waits sees: called once the work has run
    // kAtrasoVistaMs, it opens the view and returns what closes it. Empty:
    // nothing opens, and user input waits until the work has ended.
    using Vista = std::function<std::function<void()>()>;

    static void esperar(Progresso &progresso, const Vista &vista, const Ligacao &ligacao, const Trabalho &trabalho);

    // fios: the threads it runs on (a bounded set of the caller's), else
    // the helper's own. dono may be null only for a job without the
    // database: nothing is called back, and the job runs to its end alone.
    // Returns the work while it runs (null when it ran here or alone).
    static EmFundo *lancar(QObject *dono, const Ligacao &ligacao, Trabalho trabalho, std::function<void()> fim,
                           QThreadPool *fios = nullptr);

    // A job without the database whose value fim gets. T: a value type with
    // a default.
    template <typename T>
    static EmFundo *lancar(QObject *dono, std::function<T()> calcular, std::function<void(T)> fim)
    {
        auto valor = std::make_shared<T>();
        return lancar(
            dono, semBd(), [valor, calcular = std::move(calcular)](const QSqlDatabase &) { *valor = calcular(); },
            [valor, fim = std::move(fim)] { fim(std::move(*valor)); });
    }

    // For a write that lancar runs, on its thread: its transaction holds the
    // write lock now, and lancar returns (it does by itself once the work
    // ends). Until then nothing the shop connection writes comes between what
    // the caller checked before and the work. Elsewhere it does nothing.
    static void pronta();
    // For the work, on its thread: true once it was asked to stop (Cancel,
    // parar(), dono gone). Outside a work, a flag that stays false.
    static const std::atomic<bool> &sinalParar();

    // Asks the work to stop (see sinalParar); fim still runs once it has ended.
    void parar();
    // Asks the work to stop and waits for it; fim does not run.
    ~EmFundo() override;

    struct Estado;

private:
    EmFundo(QObject *dono, std::shared_ptr<Estado> estado, std::function<void()> fim);
    void terminar();

    std::shared_ptr<Estado> m_estado;
    std::function<void()> m_fim;
    // With a connection of its own: the shop shared until that connection has
    // closed, and the shop connection, for the work when that connection did
    // not open.
    std::unique_ptr<PartilhaLoja> m_partilha;
    QSqlDatabase m_loja;
};
