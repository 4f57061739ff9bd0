#pragma once

#include "etiquetas/DadosEtiqueta.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class DatabaseManager;
class Progresso;
struct ModeloEtiqueta;

// Label outputs in steps that may run off the GUI thread: what reads the
// shop goes through any connection (the shop's, or a read-only one of its
// own on another thread), and what records goes back to the shop connection.

// The label data of the listed articles, as DatabaseManager::dadosEtiquetas.
// With p: the articles read of the total; a cancelled p stops the reading,
// and the list is then incomplete.
QList<DadosEtiqueta> lerDadosEtiquetas(const QSqlDatabase &db, const QVariantList &lista, Progresso *p = nullptr);

// A thermal job built and sent: DatabaseManager::etiquetasTermicaQml up to the
// send. Cancel works until the bytes go out, not while they do.
struct EnvioTermico {
    bool ok = false;
    QString erro;
    int n = 0;       // labels sent
    QString destino; // trimmed
    QString lingua;  // "zpl" or "tspl"
    int dpi = 203;
};
EnvioTermico enviarEtiquetasTermica(const QSqlDatabase &db, const QVariantList &lista, const ModeloEtiqueta &modelo,
                                    const OpcoesEtiqueta &opcoes, const QString &lingua, int dpi,
                                    const QString &destino, Progresso *p = nullptr);
// The result map of DatabaseManager::etiquetasTermicaQml; after a send the
// printer settings and, with marcar, the printed prices are recorded (on the
// shop connection's thread).
QVariantMap concluirEnvioTermico(DatabaseManager &db, const EnvioTermico &e, const QVariantList &lista, bool marcar);
