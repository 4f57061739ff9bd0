#pragma once

#include <QString>
#include <QStringList>

// Qt's own texts (the buttons, labels and questions of the file and print
// dialogs, standard buttons) in the program's language, from the catalogues
// in Qt's translations folder. I18n applies them whenever the current
// language changes.
namespace TraducoesQt {

// The catalogues of a language, the one searched first first. Portuguese:
// the European catalogue, then the Brazilian one for the texts the European
// lacks; English is Qt's own language and needs none.
QStringList catalogos(const QString &lingua);

// Installs the catalogues of lingua read from pasta (empty: Qt's translations
// folder) in place of those installed before. A catalogue that is missing
// leaves its texts in English and writes one log line, once per language and
// folder. False when one was missing, or without an application object.
bool aplicar(const QString &lingua, const QString &pasta = QString());

} // namespace TraducoesQt
