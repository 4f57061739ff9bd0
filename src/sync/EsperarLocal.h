#pragma once

#include <QEventLoop>
#include <QObject>

#include <functional>
#include <optional>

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
