#include "db/DatabaseManager.h"

int DatabaseManager::postoAtual()
{
    bool ok = false;
    const int n = configStr(QStringLiteral("sync_posto"), QStringLiteral("1")).toInt(&ok, 10);
    return (ok && n >= 2) ? n : 1;
}
