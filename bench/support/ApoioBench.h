#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class DatabaseManager;
struct ItemComanda;
typedef struct evp_pkey_st EVP_PKEY;

// Drops the program's log messages, so that they do not mix with the figures.
void silenciarBench();

// A new shop database, "loja.sqlite" in a temporary folder of its own.
// ligacao: the SQL connection name (a second shop in the same process).
struct LojaBench {
    explicit LojaBench(const QString &ligacao = QStringLiteral("pos_connection"));
    ~LojaBench();
    LojaBench(const LojaBench &) = delete;
    LojaBench &operator=(const LojaBench &) = delete;
    // Closes the shop and opens it again, as the program opens a shop after
    // its first start: a file made in this run keeps its WAL index to itself
    // (no connection of its own could share it) until it is reopened.
    bool reabrir();
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> dono;
    DatabaseManager &db; // *dono
    bool ok = false;
};

// A serving station on a thread of its own (as on the GUI thread of a real
// one), on a new shop: preparar, when given, runs there first. porta is 0 when
// it did not start; the station stops with the object.
class ServidorBench {
public:
    explicit ServidorBench(const std::function<bool(DatabaseManager &)> &preparar = {});
    ~ServidorBench();
    ServidorBench(const ServidorBench &) = delete;
    ServidorBench &operator=(const ServidorBench &) = delete;
    quint16 porta = 0;
    QString chave; // the shop network key a terminal needs
    // Runs f on the serving station's thread, on its database; its result.
    bool correr(const std::function<bool(DatabaseManager &)> &f);

private:
    QTemporaryDir m_dir;
    QThread m_fio;
    QObject *m_contexto = nullptr;
    DatabaseManager *m_db = nullptr;
};

// Mean time of n calls after one warm-up call, in ms.
double mediaMsBench(int n, const std::function<void()> &f);

// Median and 95th percentile of n calls, in ms.
struct TemposBench {
    double mediana = 0, p95 = 0;
};
TemposBench temposBench(int n, const std::function<void()> &f);

// The median of v (its upper middle for an even count); 0 when v is empty.
double medianaBench(std::vector<double> v);

// Prints the start of sql and SQLite's plan for it.
void planoBench(DatabaseManager &db, const QString &sql);

// n lines of an open bill (articles 1..n, every fourth with two comments).
QList<ItemComanda> linhasContaBench(int n);

// Runs one statement on the shop connection; prints the failure.
bool execBench(DatabaseManager &db, const QString &sql);

// Logs the manager of a new shop (operator 1) in on a terminal, as its login
// screen does, so that the serving station takes his writes; prints the failure.
bool entrarGestorBench(DatabaseManager &terminal);

// A new RSA-1024 signing key written owner-only to caminho and announced to
// the program through its environment variable. The caller frees the key
// (EVP_PKEY_free); nullptr on failure.
EVP_PKEY *chaveBench(const QString &caminho);

// The sales and transport-document history of a shop, in one transaction,
// spread over the two years before today: vendas FR of the current series
// (ids and numbers 1..vendas) with linhasVenda lines each, guias GT of the
// current series (ids 1..guias) of 10 lines each from warehouse 1 to 2, not
// communicated, and movimentos stock movements (when above 0): the GTs'
// exits, the rest of sales. Lines name articles 1..artigos by code "A<n>"
// and uid "uid-<n>"; the articles themselves are the caller's.
struct HistoricoGuiasBench {
    int vendas = 500000;
    int linhasVenda = 3;
    int guias = 20000;
    int artigos = 20000;
    int movimentos = 0;
};
bool historicoGuiasBench(DatabaseManager &db, const HistoricoGuiasBench &h);

// A shop ready to issue: validation codes for this station's series of the
// given (tipo_doc, doc_type), a company tax number that passes the check and
// the drawer open; the log folded in. One transaction for the codes.
bool lojaBench(DatabaseManager &db, const QList<QPair<int, QString>> &tipos);

// The back office's catalogue package of the synchronisation benchmarks: 400
// families, 20,000 articles with one barcode each, 5,000 customers.
inline constexpr int kFamiliasBench = 400, kArtigosBench = 20000, kClientesBench = 5000;
QJsonObject pacoteCatalogoBench();
// What a periodic run usually meets: the same package with n articles' prices
// changed (spread over the list).
QJsonObject pacoteComPrecosMudados(QJsonObject pacote, int n);

// The longest gap between two ticks of a 1 ms timer on this thread while it
// lives: how long the thread's event loop was held. maiorCpuMs: the most CPU
// time the thread used within one gap (what it held the loop with, without
// the time other processes took the core from it).
class VigiaBench {
public:
    VigiaBench();
    double maiorMs() const;
    double maiorCpuMs() const;

private:
    QTimer m_timer;
    QElapsedTimer m_relogio;
    qint64 m_ultimo = 0;
    qint64 m_maior = 0;
    qint64 m_cpuUltimo = 0;
    qint64 m_cpuMaior = 0;
};
