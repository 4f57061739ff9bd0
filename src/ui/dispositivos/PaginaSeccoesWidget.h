#pragma once

#include "devices/SeccaoInfo.h"

#include <QWidget>

class DatabaseManager;
class QPushButton;
class QTableWidget;

// The production sections page: the sections table with new, edit and delete.
class PaginaSeccoesWidget : public QWidget {
    Q_OBJECT
public:
    explicit PaginaSeccoesWidget(DatabaseManager *db, QWidget *parent = nullptr);

    QTableWidget *tabela() const { return m_tabela; }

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
    QTableWidget *m_tabela = nullptr;
};
