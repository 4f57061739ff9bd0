#pragma once

#include "sync/PlanoCatalogo.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <functional>

class DatabaseManager;

// Makes the plan of a catalogue apply without holding the GUI thread: the
// stored rows the package needs are read a few milliseconds at a time between
// events (no transaction stays open), then compared with the package on a
// worker; when something was written meanwhile, read and compared again (a
// few times at most). fim runs on contexto's thread, from the event loop;
// nothing runs once contexto is gone.
class PreparacaoCatalogo : public QObject {
public:
    static void iniciar(DatabaseManager *db, const QJsonObject &pacote, QObject *contexto,
                        std::function<void(const PlanoCatalogo &)> fim);

private:
    PreparacaoCatalogo(DatabaseManager *db, const QJsonObject &pacote, QObject *contexto,
                       std::function<void(const PlanoCatalogo &)> fim);
    void passo();
    void entregar(const PlanoCatalogo &plano);

    DatabaseManager *m_db;
    QJsonObject m_pacote;
    LeituraCatalogo m_leitura;
    std::function<void(const PlanoCatalogo &)> m_fim;
    QTimer m_proximo;
    int m_tentativas = 0;
};
