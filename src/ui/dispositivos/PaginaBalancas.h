#pragma once

#include "devices/BalancaInfo.h"

#include <QWidget>

class DatabaseManager;
class QTableWidget;

// The scales page of the management screen: the scales table with a
// read-weight button per row, and new, edit and delete.
class PaginaBalancas : public QWidget {
    Q_OBJECT
public:
    explicit PaginaBalancas(DatabaseManager *db, QWidget *pai = nullptr);

    QTableWidget *tabela() const { return tabelaBalancas; }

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
    QTableWidget *tabelaBalancas = nullptr;
};
