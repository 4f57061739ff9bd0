#pragma once

#include <QtGlobal>

#include <atomic>

// How far a long job has got and whether it was asked to stop. The job's
// thread sets the step and counts; any thread reads them and may ask it to
// stop. A step is a translation key (a string literal) that may use :feitos
// and :total; a total of 0 means the step cannot say how far it is.
//
// The job checks cancelado() where it can stop (between documents, rows or
// pages); the reads of a connection given sinalCancelar() (pararLeiturasCom,
// db/LeituraPropria.h) stop by themselves.
class Progresso {
public:
    void etapa(const char *chave, qint64 total = 0)
    {
        m_feitos.store(0, std::memory_order_relaxed);
        m_total.store(total, std::memory_order_relaxed);
        m_chave.store(chave, std::memory_order_release);
    }
    void avancar(qint64 n = 1) { m_feitos.fetch_add(n, std::memory_order_relaxed); }
    // False for a step that cannot be taken back once begun (bytes on their
    // way to a printer): the dialog's Cancel does nothing meanwhile.
    void permitirCancelar(bool sim) { m_cancelavel.store(sim, std::memory_order_relaxed); }

    void cancelar() { m_cancelado.store(true, std::memory_order_relaxed); }
    bool cancelado() const { return m_cancelado.load(std::memory_order_relaxed); }
    const std::atomic<bool> &sinalCancelar() const { return m_cancelado; }

    const char *chave() const { return m_chave.load(std::memory_order_acquire); }
    qint64 feitos() const { return m_feitos.load(std::memory_order_relaxed); }
    qint64 total() const { return m_total.load(std::memory_order_relaxed); }
    bool cancelavel() const { return m_cancelavel.load(std::memory_order_relaxed); }

private:
    std::atomic<const char *> m_chave{nullptr};
    std::atomic<qint64> m_feitos{0};
    std::atomic<qint64> m_total{0};
    std::atomic<bool> m_cancelado{false};
    std::atomic<bool> m_cancelavel{true};
};
