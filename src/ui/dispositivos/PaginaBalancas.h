#pragma once

#include "devices/BalancaInfo.h"
#include "ui/dispositivos/FormularioDispositivo.h"

#include <QWidget>

class DatabaseManager;
class QLabel;
class QTableWidget;

// The scales tab: an info text, new, edit and delete, and the scales table
// with a read-weight button on each scale that has a destination. While a
// scale speaks Dialog06, a line under the info says whether the handshake
// constants are configured.
class PaginaBalancas : public QWidget {
    Q_OBJECT
public:
    explicit PaginaBalancas(DatabaseManager *db, QWidget *pai = nullptr);

    QTableWidget *tabela() const { return tabelaBalancas; }
    const SeparadorLista &separador() const { return separadorLista; }

    // The fixed texts again in the current language; the rows follow at the
    // next refill.
    void retraduzir();

public slots:
    void atualizarBalancas();
    void novaBalanca();
    void editarBalanca();
    void eliminarBalanca();
    // Reads the scale at that index of a fresh listing and shows the result.
    void lerPesoBalanca(int linha);

public:
    // Modal scale dialog; true when the scale was saved.
    bool dialogoBalanca(const BalancaInfo &balanca);

private:
    DatabaseManager *db;
    SeparadorLista separadorLista;
    QTableWidget *tabelaBalancas = nullptr;
    QLabel *estadoDialog06 = nullptr;
};
