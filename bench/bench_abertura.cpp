// Time to open a fully migrated shop database and to read settings.
#include "ApoioBench.h"
#include "db/DatabaseManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>

// Times three things on one database file in a temporary directory: the first opening, which
// creates it, twenty more openings of the finished file, and 10,000 reads of one setting. The
// first opening has to come first, because the later figures count on the file it leaves behind.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
    QTemporaryDir dir;
    const QString caminho = dir.path() + QStringLiteral("/loja.sqlite");

    QElapsedTimer t;
    t.start();
    {
        // The inner scope destroys the manager before the clock is read, so the figure covers
        // opening and teardown, as in the loop below.
        DatabaseManager db;
        if (!db.ligarSqlite(caminho))
            return 1;
    }
    const double criar = t.nsecsElapsed() / 1e6;

    const int aberturas = 20;
    t.restart();
    for (int i = 0; i < aberturas; ++i) {
        DatabaseManager db;
        if (!db.ligarSqlite(caminho))
            return 1;
    }
    const double abrir = t.nsecsElapsed() / 1e6 / aberturas;

    DatabaseManager db;
    if (!db.ligarSqlite(caminho))
        return 1;
    const int leituras = 10000;
    t.restart();
    int n = 0;
    for (int i = 0; i < leituras; ++i)
        n += db.configStr(QStringLiteral("loja_nome")).size();
    const double ler = t.nsecsElapsed() / 1e6;

    std::printf("criar base nova (schema+seed+migracoes): %.1f ms\n", criar);
    std::printf("abrir base migrada: %.2f ms (media de %d)\n", abrir, aberturas);
    std::printf("%d leituras configStr: %.1f ms (%.1f us cada)\n", leituras, ler, ler * 1000.0 / leituras);
    return n > 0 ? 0 : 1;
}
