#pragma once

#include <QString>

class QWidget;

// Shared by the files of the shelf-label screen.

// The screen's style sheet (also the family dialog's) and the hint style.
const char *estiloEtiquetas();
const char *estiloDicaEtiquetas();
// An information box titled "nav.etiquetas", text shown as plain text.
void informarEtiquetas(QWidget *pai, const QString &texto);
