/*
 * Runs a piece of database work on a new thread with its own connection, or at once on the shop
 * connection when the file cannot be shared. Each background job is one object, a child of dono,
 * that holds the share, the thread and fim. The thread's finished signal leads to terminar(),
 * which gives the share back, then calls fim. escrever blocks its caller until the work reports
 * ready; ler does not.
 */
#include "db/LigacaoEmFundo.h"

#include "db/EscritaPropria.h"
#include "db/LeituraPropria.h"
#include "db/PartilhaLoja.h"
#include "db/TransacaoBd.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// The shop shared for a connection of its own, or null: the work then runs
// on the shop connection.
std::unique_ptr<PartilhaLoja> partilhar(const QSqlDatabase &loja)
{
    auto partilha = std::make_unique<PartilhaLoja>(loja);
    return partilha->partilhada() ? std::move(partilha) : nullptr;
}

} // namespace

void LigacaoEmFundo::escrever(const QSqlDatabase &loja, QObject *dono, const QString &descricao, Escrita trabalho,
                              Fim fim, Reserva reserva)
{
    auto partilha = reserva == SegundoAReserva && ReservaEscrita::ativa(loja) ? nullptr : partilhar(loja);
    if (!partilha) {
        // The work ends before this call returns, so nobody waits for pronta and an empty one will
        // do.
        trabalho(loja, [] {});
        QTimer::singleShot(0, dono, [fim = std::move(fim)] { fim(QString()); });
        return;
    }
    const QString caminho = partilha->caminho();
    auto *e = new LigacaoEmFundo(dono, std::move(partilha), std::move(fim));
    // Released by pronta() or at the end of the work, whichever comes first.
    auto sinal = std::make_shared<QSemaphore>();
    // correr() may run the work several times and the thread calls pronta() once more at its end;
    // the flag lets only the first call release the semaphore.
    auto dado = std::make_shared<std::atomic<bool>>(false);
    const auto pronta = [sinal, dado] {
        if (!dado->exchange(true))
            sinal->release();
    };
    // The thread writes through this pointer; it stays valid because the destructor waits for the
    // thread before the members go.
    QString *erro = &e->m_erro;
    e->m_fio = QThread::create([caminho, descricao, trabalho = std::move(trabalho), pronta, erro] {
        {
            EscritaPropria escrita(caminho, descricao);
            if (escrita.abrir())
                escrita.correr([&] { trabalho(escrita.bd(), pronta); });
            else
                *erro = escrita.erro();
        }
        // Reached also when abrir() failed or the work never called it; without this the caller
        // would stay blocked in acquire().
        pronta();
    });
    connect(e->m_fio, &QThread::finished, e, &LigacaoEmFundo::terminar);
    e->m_fio->start();
    sinal->acquire();
}

void LigacaoEmFundo::ler(const QSqlDatabase &loja, QObject *dono, Leitura trabalho, Fim fim)
{
    auto partilha = partilhar(loja);
    if (!partilha) {
        trabalho(loja);
        QTimer::singleShot(0, dono, [fim = std::move(fim)] { fim(QString()); });
        return;
    }
    const QString caminho = partilha->caminho();
    auto *e = new LigacaoEmFundo(dono, std::move(partilha), std::move(fim));
    QString *erro = &e->m_erro;
    e->m_fio = QThread::create([caminho, trabalho = std::move(trabalho), erro] {
        LeituraPropria leitura(caminho);
        // The snapshot starts here, on the thread, so it may hold writes made after ler returned.
        if (leitura.abrir())
            trabalho(leitura.bd());
        else
            *erro = leitura.erro();
    });
    connect(e->m_fio, &QThread::finished, e, &LigacaoEmFundo::terminar);
    e->m_fio->start();
}

LigacaoEmFundo::LigacaoEmFundo(QObject *dono, std::unique_ptr<PartilhaLoja> partilha, Fim fim)
    : QObject(dono), m_partilha(std::move(partilha)), m_fim(std::move(fim))
{
}

LigacaoEmFundo::~LigacaoEmFundo()
{
    // Still set only when dono goes before terminar() has run.
    if (m_fio) {
        m_fio->wait();
        delete m_fio;
    }
}

void LigacaoEmFundo::terminar()
{
    // finished is emitted shortly before the thread has really ended, and a running QThread must
    // not be deleted.
    m_fio->wait();
    delete m_fio;
    m_fio = nullptr;
    // The shop connection takes its file back before fim reads or writes.
    m_partilha.reset();
    // Moved to locals because fim may destroy dono, and this object with it.
    const Fim fim = std::move(m_fim);
    const QString erro = m_erro;
    deleteLater();
    if (fim)
        fim(erro);
}
