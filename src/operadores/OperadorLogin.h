#pragma once

#include <QString>

// One operator shown as a tile on the login screen.
struct OperadorLogin {
    int id = 0;
    QString nome;
};
