#pragma once

#include <QString>

// The data folder: "data" beside the program folder, or beside the file named
// by APPIMAGE when that is set. Created owner-only on every call.
QString pastaDados();
// Parent of the program folder.
QString raizInstalacao();
// Folder of the single-instance lock: $ProgramData/TarveloPOS, or
// TarveloPOS in the user's runtime folder when ProgramData is empty.
QString pastaBase();
// Creates the folder (and its parents) and makes it owner-only (POSIX),
// whatever the umask. False when it cannot.
bool criarPastaPrivada(const QString &pasta);
