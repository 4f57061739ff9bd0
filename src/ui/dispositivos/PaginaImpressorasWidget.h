#pragma once

#include "devices/ImpressoraInfo.h"
#include "ui/dispositivos/FormularioDispositivo.h"

#include <QWidget>

class DatabaseManager;
class DispositivosDetectados;
class QTableWidget;

// The printers tab: an info text, new, edit and delete, and the printers
// table with a test button on each physical printer that has a destination.
class PaginaImpressorasWidget : public QWidget {
    Q_OBJECT
public:
    // detectados answers the printer dialog's list of installed printers and
    // serial ports; the system's when null.
    explicit PaginaImpressorasWidget(DatabaseManager *db, QWidget *parent = nullptr,
                                     const DispositivosDetectados *detectados = nullptr);

    QTableWidget *tabela() const { return m_tabela; }
    const SeparadorLista &separador() const { return m_separador; }

    // The fixed texts again in the current language; the rows follow at the
    // next refill.
    void retraduzir();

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
    SeparadorLista m_separador;
    QTableWidget *m_tabela = nullptr;
};
