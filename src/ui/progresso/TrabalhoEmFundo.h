#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

class Progresso;
class QWidget;

// The window's form of EmFundo::esperar (app/EmFundo.h): long work off the
// GUI thread while a person waits. The window keeps drawing and the station
// network keeps being served while it runs. For its first 300 ms user input
// waits; after that the modal DialogoProgresso shows the step and how far it
// is, with Cancel. Each call returns once the work has ended; whether it ran
// to its end or stopped on Cancel the work's own result says
// (progresso.cancelado() tells a stop from a failure). Called outside any
// transaction of the shop connection.
namespace TrabalhoEmFundo {

// How long the work runs before the dialog shows.
constexpr int ATRASO_DIALOGO_MS = 300;

// trabalho runs on a thread of its own; it touches no widget and no
// connection of the GUI thread.
void correr(QWidget *pai, const QString &titulo, Progresso &progresso, const std::function<void()> &trabalho);

// trabalho reads the shop through a read-only connection of its own on that
// thread, in one read transaction, whose reads stop on Cancel. When the shop's
// file cannot be shared (a database in memory, a shop connection that keeps
// its lock), trabalho runs here on the shop connection, without the dialog.
void ler(QWidget *pai, const QString &titulo, Progresso &progresso, const QSqlDatabase &loja,
         const std::function<void(const QSqlDatabase &)> &trabalho);

// trabalho writes to the shop through a connection of its own on that thread
// (db/EscritaPropria.h), in one transaction it opens and ends itself; it
// checks progresso.cancelado() between its steps and then undoes its work.
// A write of the shop connection meanwhile (a terminal's sale, a timer) goes
// first: trabalho gives way between its steps (EscritaPropria::ceder) and
// runs again from the start. descricao says what the work is, in the
// operator's language, for a write refused because the file stayed held.
// When the file cannot be shared, or a history restore holds the shop
// connection, trabalho runs here on the shop connection, without the dialog.
void escrever(QWidget *pai, const QString &titulo, const QString &descricao, Progresso &progresso,
              const QSqlDatabase &loja, const std::function<void(const QSqlDatabase &)> &trabalho);

} // namespace TrabalhoEmFundo
