#pragma once

#include <QString>

class QImage;
class QPixmap;
class QWidget;

// Pictures of screens, saved as nome (a file name) in the folder
// TARVELO_CAPTURAS names, to be looked at; nothing is saved when it is unset.
// A null picture fails the calling test (QVERIFY), as a failed save does.
void guardarCaptura(const QPixmap &pm, const QString &nome);
void guardarCaptura(const QImage &img, const QString &nome);
// The widget as drawn once the events already posted are handled.
void guardarCaptura(QWidget *w, const QString &nome);
