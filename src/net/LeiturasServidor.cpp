#include "net/LeiturasServidor.h"

#include "db/LeituraPropria.h"
#include "db/PartilhaLoja.h"

#include <algorithm>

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
    m_semFios = n <= 0;
    if (n > 0)
        m_fios.setMaxThreadCount(n);
}

quint64 LeiturasServidor::iniciar(const QSqlDatabase &loja, Ler ler, Fim fim)
{
    if (m_semFios)
        return 0;
    auto partilha = std::make_unique<PartilhaLoja>(loja);
    if (!partilha->partilhada())
        return 0;
    const quint64 numero = ++m_ultima;
    auto cancelar = std::make_shared<std::atomic<bool>>(false);
    const QString caminho = partilha->caminho();
    m_fios.start([this, numero, caminho, cancelar, ler] {
        Resultado r;
        bool semLigacao = true;
        if (!cancelar->load(std::memory_order_relaxed)) {
            LeituraPropria leitura(caminho);
            if (leitura.abrir(cancelar.get())) {
                semLigacao = false;
                r = ler(leitura.bd());
            }
        }
        // Posted before the pool counts this worker as done, so pararTodas
        // and the destructor never see it arrive afterwards.
        QMetaObject::invokeMethod(
            this, [this, numero, semLigacao, r] { concluir(numero, semLigacao, r); }, Qt::QueuedConnection);
    });
    m_leituras.emplace(numero, Leitura{std::move(cancelar), std::move(partilha), loja, std::move(ler), std::move(fim)});
    return numero;
}

void LeiturasServidor::concluir(quint64 numero, bool semLigacao, const Resultado &r)
{
    const auto it = m_leituras.find(numero);
    if (it == m_leituras.end())
        return;
    Leitura l = std::move(it->second);
    m_leituras.erase(it);
    if (l.cancelar->load(std::memory_order_relaxed))
        return;
    // The shop's lock back first: a read here goes through it.
    l.partilha.reset();
    const Resultado resultado = semLigacao ? l.ler(l.loja) : r;
    l.fim(numero, resultado);
}

void LeiturasServidor::cancelar(quint64 numero)
{
    const auto it = m_leituras.find(numero);
    if (it != m_leituras.end())
        it->second.cancelar->store(true, std::memory_order_relaxed);
}

void LeiturasServidor::pararTodas()
{
    for (auto &[numero, l] : m_leituras)
        l.cancelar->store(true, std::memory_order_relaxed);
    // Those not begun never begin; the others stop at their next step.
    m_fios.clear();
    m_fios.waitForDone();
    m_leituras.clear();
}

int LeiturasServidor::emCurso() const
{
    return int(std::count_if(m_leituras.cbegin(), m_leituras.cend(),
                             [](const auto &e) { return !e.second.cancelar->load(std::memory_order_relaxed); }));
}
