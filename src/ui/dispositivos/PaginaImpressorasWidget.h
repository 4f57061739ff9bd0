#pragma once

#include "devices/ImpressoraInfo.h"

#include <QWidget>

class DatabaseManager;
class DispositivosDetectados;
class QTableWidget;

// The printers page: the printers table with new, edit, delete and a test
// button on each physical printer that has a destination.
class PaginaImpressorasWidget : public QWidget {
    Q_OBJECT
public:
    // detectados answers the printer dialog's list of installed printers and
    // serial ports; the system's when null.
    explicit PaginaImpressorasWidget(DatabaseManager *db, QWidget *parent = nullptr,
                                     const DispositivosDetectados *detectados = nullptr);

    QTableWidget *tabela() const { return m_tabela; }

public slots:
    void atualizarImpressoras();
    void novaImpressora();
    void editarImpressora();
    void eliminarImpressora();
    void testarImpressora(int linha);

public:
    // Modal printer dialog; true when the printer was saved.
    bool dialogoImpressora(const ImpressoraInfo &impressora);

private:
    DatabaseManager *m_db;
    const DispositivosDetectados *m_detectados;
    QTableWidget *m_tabela = nullptr;
};
