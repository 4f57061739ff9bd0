#pragma once

#include <QList>
#include <QPair>
#include <QString>

class DatabaseManager;
typedef struct evp_pkey_st EVP_PKEY;

// Runs one statement on the shop connection; prints the failure.
bool execBench(DatabaseManager &db, const QString &sql);

// A new RSA-1024 signing key written owner-only to caminho and announced to
// the program through its environment variable. The caller frees the key
// (EVP_PKEY_free); nullptr on failure.
EVP_PKEY *chaveBench(const QString &caminho);

// A shop ready to issue: validation codes for this station's series of the
// given (tipo_doc, doc_type), a company tax number that passes the check and
// the drawer open; the log folded in. One transaction for the codes.
bool lojaBench(DatabaseManager &db, const QList<QPair<int, QString>> &tipos);
