#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Modal choice among options (one button each, "atual" highlighted, options
// whose flag is false greyed); the index clicked, or -1 when cancelled.
int escolherOpcao(QWidget *parent, const QString &titulo, const QString &subtitulo, const QStringList &opcoes,
                  const QList<bool> &habilitadas, int atual);
