#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <memory>

class DatabaseManager;

// QVERIFY for helpers that return a value: records the failure and returns
// valor from the helper.
#define VERIFICAR_OU_DEVOLVER(condicao, valor)                                               \
    do {                                                                                     \
        if (!QTest::qVerify(static_cast<bool>(condicao), #condicao, "", __FILE__, __LINE__)) \
            return valor;                                                                    \
    } while (false)

// A shop database on a fresh temporary data folder.
class BdTeste {
public:
    BdTeste();
    // With its own SQL connection name: a second manager in the same process.
    explicit BdTeste(const QString &nomeLigacao);
    ~BdTeste();
    bool valido() const { return m_ok; }
    DatabaseManager &db() { return *m_db; }
    QString pasta() const { return m_dir.path(); }
    QString caminho() const { return m_dir.path() + QStringLiteral("/loja.sqlite"); }
    // Runs one statement on the shop connection; false (and a warning) on error.
    [[nodiscard]] bool exec(const QString &sql);
    QVariant valor(const QString &sql);
    // Closes the shop and opens the same file with a new manager, as the
    // program does at its next start: nothing kept in memory survives.
    [[nodiscard]] bool reabrir();

private:
    QString m_nomeLigacao;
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
