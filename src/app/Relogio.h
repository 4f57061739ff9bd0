#pragma once

#include <QDate>
#include <QDateTime>

// The one clock of the program: documents, sessions, caches and timers read
// "now" here. Local time. Tests may set a source; nullptr puts back the
// system clock. Process-wide; set it before the code under test runs.
namespace Relogio {

QDateTime agora();
QDate hoje();
qint64 agoraMs(); // ms since the epoch
void definir(QDateTime (*fonte)());

} // namespace Relogio
