#pragma once

#include "guias/Guia.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

class DatabaseManager;
class QWidget;
class WebSyncClient;

// The transport-document screens: the list, the new-document flow with its
// print choice, and the van-sales screen. Each call is modal and keeps
// nothing between calls.
class GuiasDialog {
public:
    // The list of the stored documents of a range of days, with their actions.
    static void abrirLista(QWidget *pai, DatabaseManager *db, int operadorId, const QString &operadorNome);
    // Runs the form; tells the outcome and offers printing. True when issued.
    static bool novaGuia(QWidget *pai, DatabaseManager *db, int operadorId, const QString &tipo,
                         const QList<GuiaLinha> &linhas, const Guia *origem, const QVariantMap &destinatario);
    // The print choice of one stored document (A4, PDF, receipt printer).
    static void imprimirGuia(QWidget *pai, DatabaseManager *db, qint64 id);
    // The three copies on an A4 printer or into one PDF file.
    static void imprimirGuiaA4(QWidget *pai, DatabaseManager *db, const Guia &guia, bool paraPdf);

    // One synchronisation run with the back office, started and left to run;
    // concluido(ok, message) is called when it ends.
    using Concluido = std::function<void(bool ok, const QString &mensagem)>;
    using Sincronizacao = std::function<void(const Concluido &concluido)>;
    // The run of a back-office client (WebSyncClient::sincronizar); none
    // without a client. The client must outlive the screen that uses it.
    static Sincronizacao sincronizacaoDe(WebSyncClient *cliente);
    // The van-sales screen; without a synchronisation its button stays hidden.
    static void abrirAutovenda(QWidget *pai, DatabaseManager *db, int operadorId, const QString &operadorNome,
                               const Sincronizacao &sincronizar);

    // Opens a written file with the desktop's handler (replaced in tests).
    static std::function<void(const QString &caminho)> abrirFicheiro;
};
