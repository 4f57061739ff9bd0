#pragma once

#include "db/DatabaseManager.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A shop database on a fresh temporary data folder.
class BdTeste {
public:
    BdTeste();
    ~BdTeste();
    bool valido() const { return m_ok; }
    DatabaseManager &db() { return *m_db; }
    QString pasta() const { return m_dir.path(); }
    QString caminho() const { return m_dir.path() + QStringLiteral("/loja.sqlite"); }
    // Runs one statement on the shop connection; fails the test on error.
    bool exec(const QString &sql);
    QVariant valor(const QString &sql);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_db;
    bool m_ok = false;
};

// Captures log messages while alive.
class CapturaLog {
public:
    CapturaLog();
    ~CapturaLog();
    QStringList mensagens() const;
    bool contem(const QString &parte) const;
};
