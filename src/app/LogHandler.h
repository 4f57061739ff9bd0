#pragma once

#include <QString>
#include <QtGlobal>

// Process-wide message handler: every message to stderr, and to the daily
// file "logs/app_yyyyMMdd.log" while the detailed log is on.
void instalarLogFicheiro(const QString &pasta);
void tratarMensagemLog(QtMsgType tipo, const QMessageLogContext &ctx, const QString &msg);
void definirLogDetalhado(bool ativo);
QString pastaLogs();
