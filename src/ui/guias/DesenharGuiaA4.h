#pragma once

#include <QStringList>

class DatabaseManager;
class QPagedPaintDevice;
struct Guia;

// Lines of the table on one A4 page.
constexpr int LINHAS_POR_PAGINA_A4 = 21;

// Paints the document on A4 portrait pages, one set per copy label, onto a
// printer or PDF writer whose coordinates start at the paper's edge (full
// page, no margins). False when the painter cannot begin or a new page is
// refused (the output is then incomplete).
bool desenharGuiaA4(QPagedPaintDevice &paginas, DatabaseManager *db, const Guia &guia, const QStringList &vias);
// Sets a device up for desenharGuiaA4: A4 portrait, no margins.
void prepararPaginaA4(QPagedPaintDevice &paginas);

// The quantity of a row on the page: two decimals, three when the hundredths
// do not hold it; decimal comma.
QString quantidadeGuiaA4(double qtd);
