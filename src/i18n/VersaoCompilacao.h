#pragma once

#include <QString>

// "ddMMyyHHmm" from the compiler's __DATE__ and __TIME__ texts; empty when
// the date cannot be read.
QString versaoCompilacao(const char *data, const char *hora);
