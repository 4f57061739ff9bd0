#pragma once

#include <QString>

class DatabaseManager;
class QWidget;
struct Cliente;

// The modal customer picker (search, new, edit, choose): true with the chosen
// customer copied into escolhido, false when cancelled.
bool dialogoEscolherCliente(QWidget *pai, DatabaseManager *db, Cliente *escolhido, int operador_id);

// The modal current-accounts dialog of the customers, for that operator.
void dialogoContasClientes(QWidget *pai, DatabaseManager *db, int operador_id, const QString &operador_nome);
