/*
 * Receives Qt's messages and writes them to stderr and, while detailed logging is on, to one file
 * per day. instalarLogFicheiro() sets the folder and puts the handler in place;
 * definirLogDetalhado() may switch the file on or off from any thread. The flag is atomic and the
 * file is written under a mutex, but the folder is a plain string, to be set before other threads
 * log.
 */
#include "app/LogHandler.h"

#include "app/Pastas.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

QString g_pastaLogs;
std::atomic<bool> g_logDetalhado{false};
QMutex g_ficheiroMutex;

const char *nomeNivel(QtMsgType tipo)
{
    switch (tipo) {
    case QtDebugMsg: return "DEBUG";
    case QtWarningMsg: return "WARN ";
    case QtCriticalMsg: return "CRIT ";
    case QtFatalMsg: return "FATAL";
    case QtInfoMsg: return "INFO ";
    }
    // For a value outside the enumeration; five characters like the other names, so the columns
    // stay aligned.
    return "?????";
}

} // namespace

void instalarLogFicheiro(const QString &pasta)
{
    // The folder comes first, since a message may arrive as soon as the handler is in place.
    g_pastaLogs = pasta;
    qInstallMessageHandler(tratarMensagemLog);
}

void definirLogDetalhado(bool ativo)
{
    g_logDetalhado.store(ativo);
}

QString pastaLogs()
{
    return g_pastaLogs;
}

void tratarMensagemLog(QtMsgType tipo, const QMessageLogContext &ctx, const QString &msg)
{
    const char *nivel = nomeNivel(tipo);
    std::fprintf(stderr, "%s: %s\n", nivel, msg.toLocal8Bit().constData());
    std::fflush(stderr);

    if (g_logDetalhado.load() && !g_pastaLogs.isEmpty()) {
        // Keeps lines of two threads from mixing. The file is opened anew for each message, so the
        // first one after midnight starts the next day's file.
        QMutexLocker trinco(&g_ficheiroMutex);
        criarPastaPrivada(g_pastaLogs);
        const QDateTime agora = QDateTime::currentDateTime();
        QFile f(g_pastaLogs + QStringLiteral("/app_") + agora.toString(QStringLiteral("yyyyMMdd"))
                + QStringLiteral(".log"));
        if (f.open(QIODevice::Append | QIODevice::Text, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            // Also a file made by an older version.
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QTextStream out(&f);
            out.setEncoding(QStringConverter::Utf8);
            out << agora.toString(Qt::ISODate) << " [" << nivel << "] " << msg;
            // "default" is the category Qt gives to plain qDebug() or qWarning() calls and would
            // add nothing to the line.
            const char *categoria = ctx.category;
            if (categoria && *categoria && qstrcmp(categoria, "default") != 0)
                out << " (" << categoria << ')';
            out << '\n';
            out.flush();
            f.close();
        }
    }

    // Comes last so that the fatal message has reached stderr and the file before the process
    // ends.
    if (tipo == QtFatalMsg)
        std::abort();
}
