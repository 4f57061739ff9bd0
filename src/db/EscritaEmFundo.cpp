/*
 * Moves a write to its own thread and blocks the caller only until the work signals. The thread's
 * finished signal then leads to terminar, which gives the file back, calls fim and deletes the
 * object.
 */
#include "db/EscritaEmFundo.h"

#include "db/EscritaPropria.h"
#include "db/PartilhaLoja.h"
#include "db/TransacaoBd.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>

void EscritaEmFundo::iniciar(const QSqlDatabase &loja, QObject *dono, Trabalho trabalho, Fim fim)
{
    auto partilha = ReservaEscrita::ativa(loja) ? nullptr : std::make_unique<PartilhaLoja>(loja);
    if (!partilha || !partilha->partilhada()) {
        partilha.reset();
        // Nobody waits on a semaphore here, so pronta does nothing.
        trabalho(loja, [] {});
        QTimer::singleShot(0, dono, [fim = std::move(fim)] { fim(QString()); });
        return;
    }
    const QString caminho = partilha->caminho();
    auto *e = new EscritaEmFundo(dono, std::move(partilha));
    e->m_fim = std::move(fim);
    // Released by pronta() or at the end of the work, whichever comes first.
    auto sinal = std::make_shared<QSemaphore>();
    // Only the first call may release, as pronta runs again when the thread ends.
    auto dado = std::make_shared<std::atomic<bool>>(false);
    const auto pronta = [sinal, dado] {
        if (!dado->exchange(true))
            sinal->release();
    };
    QString *erro = &e->m_erro;
    e->m_fio = QThread::create([caminho, trabalho = std::move(trabalho), pronta, erro] {
        {
            // The inner block destroys this connection on the thread that made it.
            EscritaPropria escrita(caminho);
            if (escrita.abrir())
                trabalho(escrita.bd(), pronta);
            else
                *erro = escrita.erro();
        }
        // Frees the caller even if the connection did not open or the work never signalled;
        // otherwise acquire would block forever.
        pronta();
    });
    connect(e->m_fio, &QThread::finished, e, &EscritaEmFundo::terminar);
    e->m_fio->start();
    sinal->acquire();
}

EscritaEmFundo::EscritaEmFundo(QObject *dono, std::unique_ptr<PartilhaLoja> partilha)
    : QObject(dono), m_partilha(std::move(partilha))
{
}

EscritaEmFundo::~EscritaEmFundo()
{
    // The thread may still write m_erro, so it must end before the members go.
    if (m_fio) {
        m_fio->wait();
        delete m_fio;
    }
}

void EscritaEmFundo::terminar()
{
    m_fio->wait();
    delete m_fio;
    m_fio = nullptr;
    // The shop connection takes its file back before fim reads or writes.
    m_partilha.reset();
    // Kept in locals because fim may destroy dono, and this object with it.
    const Fim fim = std::move(m_fim);
    const QString erro = m_erro;
    deleteLater();
    if (fim)
        fim(erro);
}
