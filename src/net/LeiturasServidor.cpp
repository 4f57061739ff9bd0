/*
 * Runs reads on a small thread pool and keeps one entry per read, by number, until its outcome
 * arrives. iniciar launches the work and files the entry; concluir takes the entry out and calls
 * the caller's fim unless the read was cancelled. The map is touched only on the owning thread,
 * and the worker writes to a shared result that is read after it ends.
 */
#include "net/LeiturasServidor.h"

#include "app/EmFundo.h"
#include "db/PartilhaLoja.h"

#include <algorithm>
#include <memory>

LeiturasServidor::LeiturasServidor(QObject *parent) : QObject(parent)
{
    m_fios.setMaxThreadCount(kFios);
}

LeiturasServidor::~LeiturasServidor()
{
    pararTodas();
}

void LeiturasServidor::definirFios(int n)
{
    // Zero or less just sets the flag that makes iniciar decline; reads already started go on.
    m_semFios = n <= 0;
    if (n > 0)
        m_fios.setMaxThreadCount(n);
}

quint64 LeiturasServidor::iniciar(const QSqlDatabase &loja, Ler ler, Fim fim)
{
    if (m_semFios)
        return 0;
    // Here, not on the shop connection: a file that cannot be shared is the caller's to read.
    const PartilhaLoja partilha(loja);
    if (!partilha.partilhada())
        return 0;
    // Numbering starts at 1, which leaves 0 free to mean that nothing was started.
    const quint64 numero = ++m_ultima;
    auto r = std::make_shared<Resultado>();
    EmFundo *trabalho = EmFundo::lancar(
        this, EmFundo::leitura(loja), [r, ler = std::move(ler)](const QSqlDatabase &bd) { *r = ler(bd); },
        [this, numero, r] { concluir(numero, *r); }, &m_fios);
    m_leituras.emplace(numero, Leitura{trabalho, false, std::move(fim)});
    return numero;
}

void LeiturasServidor::concluir(quint64 numero, const Resultado &r)
{
    const auto it = m_leituras.find(numero);
    if (it == m_leituras.end())
        return;
    // Taken out of the map before fim runs, because fim may itself start or cancel reads and so
    // change the map.
    const Leitura l = std::move(it->second);
    m_leituras.erase(it);
    if (!l.cancelada)
        l.fim(numero, r);
}

void LeiturasServidor::cancelar(quint64 numero)
{
    const auto it = m_leituras.find(numero);
    if (it == m_leituras.end())
        return;
    // The entry stays, marked, so that an outcome already on its way is dropped in concluir.
    it->second.cancelada = true;
    if (it->second.trabalho)
        it->second.trabalho->parar();
}

void LeiturasServidor::pararTodas()
{
    for (auto &[numero, l] : m_leituras) {
        l.cancelada = true;
        if (l.trabalho)
            l.trabalho->parar();
    }
    // Those not begun end as they begin; the others stop at their next step.
    m_fios.waitForDone();
    // The shop's lock back now, and no fim.
    for (auto &[numero, l] : m_leituras)
        delete l.trabalho.data();
    m_leituras.clear();
}

int LeiturasServidor::emCurso() const
{
    return int(std::count_if(m_leituras.cbegin(), m_leituras.cend(),
                             [](const auto &e) { return !e.second.cancelada; }));
}
