#pragma once

#include "catalogo/ArtigoGestao.h"

#include <QList>

class DatabaseManager;
class QWidget;

// Most rows the article picker shows; exact codes and barcodes reach beyond.
constexpr int MAX_LINHAS_PESQUISA = 400;

// The modal article picker: every active article of the catalogue, filtered
// by code or name, several at once; Enter takes an exact code, a barcode or
// the first row. The chosen articles; empty when cancelled.
QList<ArtigoGestao> dialogoPesquisarArtigos(QWidget *pai, DatabaseManager *db);
