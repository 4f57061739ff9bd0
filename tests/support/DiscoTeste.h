#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Cases that need a disk of their own (full, read-only) run in a child
// process of the test program inside a fresh user and mount namespace, where
// the child may mount a small tmpfs; it reports "key=value" lines.

// Fills the file system of the folder until a write fails.
void encherDisco(const QString &pasta);

// One "key=value" line to the parent, written at once (line breaks in the
// value become blanks).
void dizerAoPai(const QString &chave, const QString &valor);

// Runs this test program with "--filho" followed by args inside a new user
// and mount namespace, and collects the pairs it reported. False with motivo
// when namespaces (or unshare) are not available here: the caller skips.
bool correrFilhoEmNamespace(const QStringList &args, QMap<QString, QString> &pares, QString &motivo);
