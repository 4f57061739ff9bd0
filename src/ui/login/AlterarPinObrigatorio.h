#pragma once

#include <QString>

class DatabaseManager;
class QWidget;

// Modal step in which an operator sets a new personal 6-digit PIN, typed
// twice, before logging in. True when the new PIN was saved.
bool dialogoAlterarPinObrigatorio(QWidget *parent, DatabaseManager *db, int operadorId, const QString &nome,
                                  const QString &pinAtual);
