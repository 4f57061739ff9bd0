#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>

class DatabaseManager;
class QListWidget;
class QWidget;
struct Cliente;

// The customer editor: true when saved, cliente then holding the stored record.
bool dialogoCliente(QWidget *pai, DatabaseManager *db, Cliente &cliente, bool novo, int operador_id);

// The modal customer picker (search, new, edit, choose): true with the chosen
// customer copied into escolhido, false when cancelled.
bool dialogoEscolherCliente(QWidget *pai, DatabaseManager *db, Cliente *escolhido, int operador_id);

// The customer of a credit invoice of total: chosen in the picker (escolher,
// when given, stands for it), the new debt within the customer's credit limit
// (else a warning) and the invoice confirmed by the operator, Cancel being the
// default. True with the customer in cliente; false when any step stops.
using EscolhaCliente = std::function<bool(QWidget *, DatabaseManager *, Cliente *, int)>;
bool clienteFaturaCredito(QWidget *pai, DatabaseManager *db, double total, int operador_id, Cliente *cliente,
                          const EscolhaCliente &escolher = {});

// The modal current-accounts dialog of the customers, for that operator.
void dialogoContasClientes(QWidget *pai, DatabaseManager *db, int operador_id, const QString &operador_nome);

// Prints a plain-text slip (with a QR code when qr is set) on the default
// receipt printer, or previews it when there is none or printing fails.
void dialogoTalaoTexto(QWidget *pai, DatabaseManager *db, const QString &titulo, const QString &texto,
                       const QString &mensagem, const QString &qr);

// Refills lista with the customers matching filtro; clientes gets the records,
// row i being record i. No match: one inert placeholder row. A list that
// could not be read: no record and one inert row with the reason; false.
bool preencherListaClientes(QListWidget *lista, DatabaseManager *db, const QString &filtro, QList<Cliente> &clientes);

// An amount typed by a user: blanks dropped, a comma read as a point; 0 when unreadable.
double valorDeTexto(const QString &texto);
// Two decimals with a decimal comma, no currency.
QString valorParaTexto(double valor);

// The dark style sheet the customer dialogs share.
QString estiloDialogosClientes();

// A one-button message box whose text is shown as plain text.
void caixaMensagemSimples(QWidget *pai, QMessageBox::Icon icone, const QString &titulo, const QString &texto);
