#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <map>

class EmFundo;

// Long reads of the serving station (the reports of a period a terminal asks
// for), each a read of EmFundo::lancar (app/EmFundo.h) on one of a few threads
// of its own, through a read-only connection of its own on the shop's file:
// the thread that owns the shop connection, which also runs the till's
// window, goes on meanwhile. Each outcome comes back on that thread, from its
// event loop. Made and used on that thread.
class LeiturasServidor : public QObject {
    Q_OBJECT
public:
    struct Resultado {
        bool ok = false;
        QJsonValue dados;
        QString erro;
    };
    // Reads through the connection it is given; runs on a worker thread (or,
    // when the worker could not open its connection, here on the shop's).
    using Ler = std::function<Resultado(const QSqlDatabase &)>;
    using Fim = std::function<void(quint64 numero, const Resultado &)>;

    // Reads at once by default; the others wait their turn.
    static constexpr int kFios = 2;

    explicit LeiturasServidor(QObject *parent = nullptr);
    // Cancels and waits, as pararTodas.
    ~LeiturasServidor() override;

    // Starts ler on a worker with a read-only connection of its own on loja's
    // file, in one read transaction; fim gets its number and result here
    // afterwards. When the worker cannot open that connection, ler runs here
    // on loja just before fim. 0 when loja's file cannot be shared (a
    // database in memory, a connection that keeps its lock): nothing was
    // started, and the caller reads on loja itself; so too with no threads
    // (definirFios(0)). Called outside any transaction of loja.
    quint64 iniciar(const QSqlDatabase &loja, Ler ler, Fim fim);
    // How many read at once; 0: none off this thread, every read made by its
    // caller as it comes (the serving station of older versions).
    void definirFios(int n);
    // Read n stops soon; its fim never runs.
    void cancelar(quint64 numero);
    // Every read stops and its worker is waited for; no fim runs. Before the
    // shop connection closes.
    void pararTodas();
    // Reads started whose fim has not run (nor been cancelled).
    int emCurso() const;
    // The worker threads; a test may hold one to show what waits for it.
    QThreadPool &fios() { return m_fios; }

private:
    struct Leitura {
        QPointer<EmFundo> trabalho;
        bool cancelada = false;
        Fim fim;
    };
    void concluir(quint64 numero, const Resultado &r);

    QThreadPool m_fios;
    bool m_semFios = false;
    std::map<quint64, Leitura> m_leituras;
    quint64 m_ultima = 0;
};
