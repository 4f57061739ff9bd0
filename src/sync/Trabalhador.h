#pragma once

#include <QEventLoop>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

// Runs trabalho on a pool thread and hands its result to fim on contexto's
// thread, from the event loop; nothing is delivered once contexto is gone.
// trabalho gets its data by value and must not touch the database or any
// object that lives on the GUI thread.
template <typename T>
void emTrabalhador(QObject *contexto, std::function<T()> trabalho, std::function<void(T)> fim)
{
    auto promessa = std::make_shared<QPromise<T>>();
    auto *vigia = new QFutureWatcher<T>(contexto);
    QObject::connect(vigia, &QFutureWatcherBase::finished, vigia, [vigia, fim = std::move(fim)] {
        const T resultado = vigia->future().resultCount() > 0 ? vigia->result() : T();
        vigia->deleteLater();
        fim(resultado);
    });
    promessa->start();
    vigia->setFuture(promessa->future());
    QThreadPool::globalInstance()->start([promessa, trabalho = std::move(trabalho)] {
        promessa->addResult(trabalho());
        promessa->finish();
    });
}

// Waits in a local event loop until an operation that reports through a
// callback has reported, and returns its result; a default value when dono
// (the object that owns the operation) is destroyed first. For the blocking
// forms that modal callers and tests use.
template <typename T>
T esperarLocal(QObject *dono, const std::function<void(std::function<void(const T &)>)> &iniciar)
{
    QEventLoop ciclo;
    std::optional<T> resultado;
    QObject::connect(dono, &QObject::destroyed, &ciclo, &QEventLoop::quit);
    iniciar([&resultado, &ciclo](const T &r) {
        resultado = r;
        ciclo.quit();
    });
    if (!resultado)
        ciclo.exec();
    return resultado.value_or(T());
}
