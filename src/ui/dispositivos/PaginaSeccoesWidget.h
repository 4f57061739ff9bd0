#pragma once

#include "devices/SeccaoInfo.h"
#include "ui/dispositivos/FormularioDispositivo.h"

#include <QWidget>

class DatabaseManager;
class QPushButton;
class QTableWidget;

// The production sections tab: an info text, new, edit and delete, and the
// sections table.
class PaginaSeccoesWidget : public QWidget {
    Q_OBJECT
public:
    explicit PaginaSeccoesWidget(DatabaseManager *db, QWidget *parent = nullptr);

    QTableWidget *tabela() const { return m_tabela; }
    const SeparadorLista &separador() const { return m_separador; }

    // The fixed texts again in the current language; the rows follow at the
    // next refill.
    void retraduzir();

public slots:
    void atualizarSeccoes();
    void novaSeccao();
    void editarSeccao();
    void eliminarSeccao();

public:
    // Modal section dialog; true when the section was saved.
    bool dialogoSeccao(const SeccaoInfo &seccao);

private:
    DatabaseManager *m_db;
    SeparadorLista m_separador;
    QTableWidget *m_tabela = nullptr;
};
