#pragma once

#include <QMetaType>

// An open account as a screen read it, carried to the document that closes
// it: the account's id (0: none, a counter sale) and the version its lines
// were read or last written with (below 0: not known, so not checked). A
// document on an account whose version moved since is refused.
struct ContaLida {
    int id = 0;
    int versao = -1;
};

Q_DECLARE_METATYPE(ContaLida)
