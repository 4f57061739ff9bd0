/*
 * Notes each column's resize mode, sets them interactive, and restores them on destruction, so the
 * table and its columns must outlive the object.
 */
#include "ui/layout/SemAjusteAoEncher.h"

#include <QTableWidget>

SemAjusteAoEncher::SemAjusteAoEncher(QTableWidget *tabela) : m_cabecalho(tabela->horizontalHeader())
{
    for (int c = 0; c < m_cabecalho->count(); ++c)
        m_modos << m_cabecalho->sectionResizeMode(c);
    m_cabecalho->setSectionResizeMode(QHeaderView::Interactive);
}

SemAjusteAoEncher::~SemAjusteAoEncher()
{
    for (int c = 0; c < m_modos.size(); ++c)
        m_cabecalho->setSectionResizeMode(c, m_modos.at(c));
}
