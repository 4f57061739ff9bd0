#pragma once

#include <QStringList>

class DatabaseManager;
class QPrinter;
struct Guia;

// Lines of the table on one A4 page.
constexpr int LINHAS_POR_PAGINA_A4 = 21;

// Paints the document on A4 portrait pages, one set per copy label, onto a
// printer set up in full-page mode. False when the painter cannot begin or a
// new page is refused (the output is then incomplete).
bool desenharGuiaA4(QPrinter &printer, DatabaseManager *db, const Guia &guia, const QStringList &vias);

// The quantity of a row on the page: two decimals, three when the hundredths
// do not hold it; decimal comma.
QString quantidadeGuiaA4(double qtd);
