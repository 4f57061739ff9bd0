#include "db/DbUid.h"

#include <QUuid>

QString db_novoUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
