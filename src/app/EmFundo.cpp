#include "app/EmFundo.h"

#include "app/Progresso.h"
#include "db/EscritaPropria.h"
#include "db/LeituraPropria.h"
#include "db/PartilhaLoja.h"
#include "db/TransacaoBd.h"

#include <QDebug>
#include <QEventLoop>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <utility>

// Shared by the caller and the worker. The worker writes aberta and
// erroLigacao before it releases pronta and signals its end.
struct EmFundo::Estado {
    Ligacao::Tipo tipo = Ligacao::Nenhuma;
    QString caminho;
    QString descricao;
    std::atomic<bool> pararProprio{false};
    // The work's stop flag: pararProprio, or the Progresso's Cancel.
    const std::atomic<bool> *parar = &pararProprio;
    bool aberta = false;
    QString erroLigacao;
    // Released once: by pronta(), else at the end of the work.
    QSemaphore pronta;
    std::atomic<bool> prontaDada{false};
    // Run on the worker as its last step but one: tells the caller's thread.
    std::function<void()> avisarFim;
    // lancar's read or write. Once it has run on the worker it ends there;
    // else it waits for the shop connection on the caller's thread.
    EmFundo::Trabalho trabalho;
    std::atomic<bool> terminou{false};
    // Released last: nothing of the caller's is touched after it.
    QSemaphore acabou;
};

namespace {

// More than ever run at once; a job past it waits for a thread.
constexpr int kFiosProprios = 64;

thread_local EmFundo::Estado *t_atual = nullptr;

// Never destroyed, and its threads never expire: a job left to run alone
// (a name look-up past its caller's deadline) holds up neither the exit nor
// anything that ends before it.
QThreadPool &fiosProprios()
{
    static QThreadPool *fios = [] {
        auto *f = new QThreadPool;
        f->setMaxThreadCount(kFiosProprios);
        f->setExpiryTimeout(-1);
        return f;
    }();
    return *fios;
}

void darPronta(EmFundo::Estado &e)
{
    if (!e.prontaDada.exchange(true))
        e.pronta.release();
}

void esperarFim(EmFundo::Estado &e)
{
    e.acabou.acquire();
    e.acabou.release();
}

// On the worker: the connection of its own, then the work on it.
void correrNoFio(EmFundo::Estado &e, const EmFundo::Trabalho &trabalho)
{
    t_atual = &e;
    switch (e.tipo) {
    case EmFundo::Ligacao::Nenhuma:
        trabalho(QSqlDatabase());
        break;
    case EmFundo::Ligacao::Leitura: {
        LeituraPropria leitura(e.caminho);
        if (!e.parar->load(std::memory_order_relaxed) && leitura.abrir(e.parar)) {
            e.aberta = true;
            trabalho(leitura.bd());
        } else {
            e.erroLigacao = leitura.erro();
        }
        break;
    }
    case EmFundo::Ligacao::Escrita: {
        EscritaPropria escrita(e.caminho, e.descricao);
        if (escrita.abrir()) {
            e.aberta = true;
            escrita.correr([&] { trabalho(escrita.bd()); });
        } else {
            e.erroLigacao = escrita.erro();
        }
        break;
    }
    }
    t_atual = nullptr;
    if (e.aberta)
        e.trabalho = nullptr;
    darPronta(e);
    e.terminou.store(true);
    if (e.avisarFim)
        e.avisarFim();
    e.acabou.release();
}

void iniciar(QThreadPool *fios, const std::shared_ptr<EmFundo::Estado> &e, EmFundo::Trabalho trabalho)
{
    (fios ? *fios : fiosProprios()).start([e, trabalho = std::move(trabalho)] { correrNoFio(*e, trabalho); });
}

// The shop shared for a connection of its own, or null: the work runs here.
std::unique_ptr<PartilhaLoja> partilhar(const EmFundo::Ligacao &l)
{
    if (l.tipo == EmFundo::Ligacao::Escrita && !l.apesarDaReserva && ReservaEscrita::ativa(l.loja))
        return nullptr;
    auto partilha = std::make_unique<PartilhaLoja>(l.loja);
    return partilha->partilhada() ? std::move(partilha) : nullptr;
}

std::shared_ptr<EmFundo::Estado> estadoPara(const EmFundo::Ligacao &l, const PartilhaLoja *partilha)
{
    auto e = std::make_shared<EmFundo::Estado>();
    e->tipo = l.tipo;
    e->descricao = l.descricao;
    if (partilha)
        e->caminho = partilha->caminho();
    return e;
}

// Whether the work goes to the shop connection: a connection of its own
// that did not open, and no stop asked.
bool semLigacao(const EmFundo::Estado &e)
{
    if (e.tipo == EmFundo::Ligacao::Nenhuma || e.aberta || e.parar->load(std::memory_order_relaxed))
        return false;
    qWarning().noquote() << "DB: ligação própria por abrir —" << (e.descricao.isEmpty() ? e.caminho : e.descricao)
                         << "—" << e.erroLigacao << "— o trabalho corre na ligação da loja";
    return true;
}

// Until the work has ended: user input waits, and after kAtrasoVistaMs the
// view opens (and takes input) when there is one.
void esperarPeloFim(const EmFundo::Estado &e, QEventLoop &ciclo, const EmFundo::Vista &vista)
{
    QTimer atraso;
    atraso.setSingleShot(true);
    QObject::connect(&atraso, &QTimer::timeout, &ciclo, &QEventLoop::quit);
    atraso.start(EmFundo::kAtrasoVistaMs);
    // Drawing, timers and the network go on; a tap waits for the view (or for the end).
    if (!e.terminou.load())
        ciclo.exec(QEventLoop::ExcludeUserInputEvents);
    if (e.terminou.load())
        return;
    const std::function<void()> fechar = vista ? vista() : std::function<void()>();
    // The worker's quit is queued: one that comes between two loops ends the next.
    while (!e.terminou.load())
        ciclo.exec(fechar ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    if (fechar)
        fechar();
}

} // namespace

void EmFundo::esperar(Progresso &progresso, const Vista &vista, const Ligacao &ligacao, const Trabalho &trabalho)
{
    std::unique_ptr<PartilhaLoja> partilha;
    if (ligacao.tipo != Ligacao::Nenhuma) {
        partilha = partilhar(ligacao);
        if (!partilha) {
            trabalho(ligacao.loja);
            return;
        }
    }
    const auto e = estadoPara(ligacao, partilha.get());
    e->parar = &progresso.sinalCancelar();
    QEventLoop ciclo;
    e->avisarFim = [&ciclo] { QMetaObject::invokeMethod(&ciclo, &QEventLoop::quit, Qt::QueuedConnection); };
    iniciar(nullptr, e, [&trabalho](const QSqlDatabase &bd) { trabalho(bd); });
    esperarPeloFim(*e, ciclo, vista);
    esperarFim(*e);
    // The shop connection takes its file back before it reads or writes.
    partilha.reset();
    if (semLigacao(*e))
        trabalho(ligacao.loja);
}

EmFundo *EmFundo::lancar(QObject *dono, const Ligacao &ligacao, Trabalho trabalho, std::function<void()> fim,
                         QThreadPool *fios)
{
    if (ligacao.tipo == Ligacao::Nenhuma) {
        const auto e = estadoPara(ligacao, nullptr);
        EmFundo *t = dono ? new EmFundo(dono, e, std::move(fim)) : nullptr;
        if (t)
            e->avisarFim = [t] { QMetaObject::invokeMethod(t, [t] { t->terminar(); }, Qt::QueuedConnection); };
        // The job and what it holds end on the worker.
        iniciar(fios, e, std::move(trabalho));
        return t;
    }
    Q_ASSERT(dono);
    auto partilha = partilhar(ligacao);
    if (!partilha) {
        trabalho(ligacao.loja);
        if (fim)
            QTimer::singleShot(0, dono, std::move(fim));
        return nullptr;
    }
    const auto e = estadoPara(ligacao, partilha.get());
    auto *t = new EmFundo(dono, e, std::move(fim));
    t->m_partilha = std::move(partilha);
    t->m_loja = ligacao.loja;
    e->trabalho = std::move(trabalho);
    e->avisarFim = [t] { QMetaObject::invokeMethod(t, [t] { t->terminar(); }, Qt::QueuedConnection); };
    iniciar(fios, e, [estado = e.get()](const QSqlDatabase &bd) { estado->trabalho(bd); });
    if (ligacao.tipo != Ligacao::Escrita)
        return t;
    e->pronta.acquire();
    if (e->aberta)
        return t;
    // Its connection did not open: here, as where the file cannot be shared,
    // once the shop connection has its file back.
    const bool aqui = semLigacao(*e);
    const Trabalho aquiTrabalho = std::move(e->trabalho);
    std::function<void()> fimAqui = std::exchange(t->m_fim, {});
    delete t;
    if (aqui)
        aquiTrabalho(ligacao.loja);
    if (fimAqui)
        QTimer::singleShot(0, dono, std::move(fimAqui));
    return nullptr;
}

void EmFundo::pronta()
{
    if (t_atual)
        darPronta(*t_atual);
}

const std::atomic<bool> &EmFundo::sinalParar()
{
    static const std::atomic<bool> nunca{false};
    return t_atual ? *t_atual->parar : nunca;
}

EmFundo::EmFundo(QObject *dono, std::shared_ptr<Estado> estado, std::function<void()> fim)
    : QObject(dono), m_estado(std::move(estado)), m_fim(std::move(fim))
{
}

void EmFundo::parar()
{
    m_estado->pararProprio.store(true);
}

EmFundo::~EmFundo()
{
    m_estado->pararProprio.store(true);
    esperarFim(*m_estado);
    m_estado->trabalho = nullptr;
}

void EmFundo::terminar()
{
    esperarFim(*m_estado);
    // The shop connection takes its file back before it reads or fim runs.
    m_partilha.reset();
    const std::shared_ptr<Estado> e = m_estado;
    const Trabalho trabalho = std::move(e->trabalho);
    const QSqlDatabase loja = m_loja;
    const std::function<void()> fim = std::move(m_fim);
    // fim may delete dono, and this with it: nothing of this is touched after.
    deleteLater();
    if (trabalho && semLigacao(*e))
        trabalho(loja);
    if (fim)
        fim();
}
