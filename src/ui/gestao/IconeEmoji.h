#pragma once

#include <QIcon>
#include <QString>

// A transparent 32 x 32 icon with the emoji drawn centred.
QIcon iconeEmoji(const QString &emoji);
