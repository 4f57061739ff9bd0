/*
 * Joins EmFundo::esperar to the progress dialog. The three functions differ in the connection they
 * ask for: none, one for reading or one for writing.
 */
#include "ui/progresso/TrabalhoEmFundo.h"

#include "app/EmFundo.h"
#include "ui/progresso/DialogoProgresso.h"

#include <QPointer>

// The header repeats the delay as a number of its own; the build stops if the two drift apart.
static_assert(TrabalhoEmFundo::ATRASO_DIALOGO_MS == EmFundo::kAtrasoVistaMs);

namespace {

// Returns a function that opens the dialog and in turn returns the one that ends it. The title is
// copied, but progresso is held by reference and must outlive both.
EmFundo::Vista dialogo(QWidget *pai, const QString &titulo, Progresso &progresso)
{
    return [pai, titulo, &progresso]() -> std::function<void()> {
        // Owned by pai, which may go while the work runs.
        QPointer<DialogoProgresso> d = new DialogoProgresso(pai, titulo, progresso);
        d->show();
        return [d] {
            if (d) {
                d->concluir();
                delete d.data();
            }
        };
    };
}

} // namespace

namespace TrabalhoEmFundo {

void correr(QWidget *pai, const QString &titulo, Progresso &progresso, const std::function<void()> &trabalho)
{
    // This work uses no database, so the connection argument is dropped.
    EmFundo::esperar(progresso, dialogo(pai, titulo, progresso), EmFundo::semBd(),
                     [&trabalho](const QSqlDatabase &) { trabalho(); });
}

void ler(QWidget *pai, const QString &titulo, Progresso &progresso, const QSqlDatabase &loja,
         const std::function<void(const QSqlDatabase &)> &trabalho)
{
    EmFundo::esperar(progresso, dialogo(pai, titulo, progresso), EmFundo::leitura(loja), trabalho);
}

void escrever(QWidget *pai, const QString &titulo, const QString &descricao, Progresso &progresso,
              const QSqlDatabase &loja, const std::function<void(const QSqlDatabase &)> &trabalho)
{
    EmFundo::esperar(progresso, dialogo(pai, titulo, progresso), EmFundo::escrita(loja, descricao), trabalho);
}

} // namespace TrabalhoEmFundo
