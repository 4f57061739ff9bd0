#pragma once

#include <QString>

// Global identity of a synchronised row: a version-4 UUID without braces.
QString db_novoUid();
