#pragma once

#include <QString>

// The two statements of DatabaseManager::autovendaQuantidadesVendidas, each
// bound with the global document's reference: the quantities sold under it,
// per article uid, and those its sales' credit notes gave back. Every van
// sale runs both; they read only that document's sales and their notes.
QString sqlAutovendaVendidas();
QString sqlAutovendaDevolvidas();
