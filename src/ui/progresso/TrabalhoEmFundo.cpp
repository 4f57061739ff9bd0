#include "ui/progresso/TrabalhoEmFundo.h"

#include "app/Progresso.h"
#include "db/EscritaPropria.h"
#include "db/LeituraPropria.h"
#include "db/PartilhaLoja.h"
#include "db/TransacaoBd.h"
#include "ui/progresso/DialogoProgresso.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace TrabalhoEmFundo {

void correr(QWidget *pai, const QString &titulo, Progresso &progresso, const std::function<void()> &trabalho)
{
    QThread *fio = QThread::create(trabalho);
    QEventLoop ciclo;
    // Queued from the worker: a quit that comes between the two loops ends the second.
    QObject::connect(fio, &QThread::finished, &ciclo, &QEventLoop::quit);
    fio->start();
    QTimer atraso;
    atraso.setSingleShot(true);
    QObject::connect(&atraso, &QTimer::timeout, &ciclo, &QEventLoop::quit);
    atraso.start(ATRASO_DIALOGO_MS);
    // Drawing, timers and the network go on; a tap waits for the dialog (or for the end).
    if (!fio->isFinished())
        ciclo.exec(QEventLoop::ExcludeUserInputEvents);
    if (!fio->isFinished()) {
        // Owned by pai, which may go while the loop runs.
        QPointer<DialogoProgresso> dialogo = new DialogoProgresso(pai, titulo, progresso);
        dialogo->show();
        if (!fio->isFinished())
            ciclo.exec();
        if (dialogo) {
            dialogo->concluir();
            delete dialogo.data();
        }
    }
    fio->wait();
    delete fio;
}

void ler(QWidget *pai, const QString &titulo, Progresso &progresso, const QSqlDatabase &loja,
         const std::function<void(const QSqlDatabase &)> &trabalho)
{
    bool semLigacao = true;
    {
        const PartilhaLoja partilha(loja);
        if (partilha.partilhada()) {
            const QString caminho = partilha.caminho();
            correr(pai, titulo, progresso, [&] {
                LeituraPropria leitura(caminho);
                if (!leitura.abrir(&progresso.sinalCancelar()))
                    return;
                semLigacao = false;
                trabalho(leitura.bd());
            });
        }
    }
    if (semLigacao && !progresso.cancelado())
        trabalho(loja);
}

void escrever(QWidget *pai, const QString &titulo, const QString &descricao, Progresso &progresso,
              const QSqlDatabase &loja, const std::function<void(const QSqlDatabase &)> &trabalho)
{
    bool semLigacao = true;
    if (!ReservaEscrita::ativa(loja)) {
        const PartilhaLoja partilha(loja);
        if (partilha.partilhada()) {
            const QString caminho = partilha.caminho();
            correr(pai, titulo, progresso, [&] {
                EscritaPropria escrita(caminho, descricao);
                if (!escrita.abrir())
                    return;
                semLigacao = false;
                escrita.correr([&] { trabalho(escrita.bd()); });
            });
        }
    }
    if (semLigacao && !progresso.cancelado())
        trabalho(loja);
}

} // namespace TrabalhoEmFundo
