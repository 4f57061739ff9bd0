#pragma once

#include <QString>

// The data folder: "data" beside the program folder, or beside the file named
// by APPIMAGE when that is set. Created on every call.
QString pastaDados();
// Parent of the program folder.
QString raizInstalacao();
// Folder of the single-instance lock: $ProgramData/TarveloPOS, or the
// temporary folder when ProgramData is empty.
QString pastaBase();
