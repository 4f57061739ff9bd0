#pragma once

#include <QHeaderView>
#include <QList>

class QTableWidget;

// A table filled with its columns' sizing to contents paused: such a column
// is otherwise measured over every row at each cell set (200 stock lines took
// seconds). The modes come back, and the columns are measured once, at the end.
class SemAjusteAoEncher {
public:
    explicit SemAjusteAoEncher(QTableWidget *tabela);
    ~SemAjusteAoEncher();
    SemAjusteAoEncher(const SemAjusteAoEncher &) = delete;
    SemAjusteAoEncher &operator=(const SemAjusteAoEncher &) = delete;

private:
    QHeaderView *m_cabecalho;
    QList<QHeaderView::ResizeMode> m_modos;
};
