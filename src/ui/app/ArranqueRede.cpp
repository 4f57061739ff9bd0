/*
 * Reads the station's role from the configuration and makes the matching connection. A serving
 * station and a monitor go on even when their connection fails, with a warning in the log. Only a
 * terminal insists: it repeats the attempt, with the operator choosing between attempts, until it
 * is linked or the operator leaves. That last case is the only one that returns false.
 */
#include "ui/app/Arranque.h"

#include "db/DatabaseManager.h"

#include <QLoggingCategory>

namespace {

// Text that is not a whole number from 0 to 65535 gives 0: "8790" gives 8790, while "abc" and
// "70000" both give 0.
quint16 lerPorta(DatabaseManager *db, const QString &chave)
{
    bool ok = false;
    const quint16 p = db->configStr(chave, QStringLiteral("8790")).toUShort(&ok, 10);
    return ok ? p : 0;
}

} // namespace

bool assumirPapelRede(DatabaseManager *db, const CaixasArranque &caixas)
{
    const QString modo = db->configStr(QStringLiteral("rede_modo"), QStringLiteral("standalone"));
    if (modo == QLatin1String("servidor")) {
        QString erro;
        if (!db->iniciarServidor(lerPorta(db, QStringLiteral("rede_servidor_porta")), erro))
            qWarning().noquote() << QStringLiteral("Rede: falha ao iniciar servidor automaticamente —") << erro;
        return true;
    }
    // Any value other than the three known roles starts like "standalone", with no connection.
    if (modo != QLatin1String("terminal") && modo != QLatin1String("monitor"))
        return true;

    const QString hostGuardado = db->configStr(QStringLiteral("rede_terminal_host"));
    const quint16 portaGuardada = lerPorta(db, QStringLiteral("rede_terminal_porta"));
    if (modo == QLatin1String("monitor")) {
        // The central is tried first; the stored host is used only when that returns false.
        if (db->monitorCentralQml()) {
            qInfo().noquote() << QStringLiteral("Rede: monitor ligado à central —")
                              << db->configStr(QStringLiteral("monitor_central_url"));
            return true;
        }
        if (hostGuardado.isEmpty())
            return true;
        QString erro;
        // One attempt with 3000 as its limit and no box, so a monitor starts without anyone having
        // to answer.
        if (!db->ligarComoTerminal(hostGuardado, portaGuardada, erro, 3000))
            qWarning().noquote() << QStringLiteral("Rede: monitor sem Servidor no arranque —") << erro;
        return true;
    }

    // A terminal with no stored host starts unlinked and is not asked anything.
    if (hostGuardado.isEmpty())
        return true;
    QString host = hostGuardado;
    quint16 porta = portaGuardada;
    QString chave; // empty: the key stored on this station
    for (;;) {
        QString erro;
        if (db->ligarComoTerminal(host, porta, erro, 4000, chave)) {
            // A changed host or port is stored only after a link with it has succeeded, so a
            // mistyped address is not kept. If storing fails, the link stays and only a warning is
            // logged.
            if (host != hostGuardado && !db->configSet(QStringLiteral("rede_terminal_host"), host))
                qWarning().noquote() << QStringLiteral("Rede: servidor novo não gravado —") << db->ultimoErro();
            if (porta != portaGuardada
                && !db->configSet(QStringLiteral("rede_terminal_porta"), QString::number(porta)))
                qWarning().noquote() << QStringLiteral("Rede: porta nova não gravada —") << db->ultimoErro();
            return true;
        }
        qWarning().noquote() << QStringLiteral("Rede: falha ao ligar como terminal automaticamente —") << erro;
        // Without a box to ask, the choice is to leave; otherwise this loop would repeat for as
        // long as the server stays away.
        const EscolhaServidorIndisponivel escolha =
            caixas.servidorIndisponivel ? caixas.servidorIndisponivel(host, porta, erro)
                                        : EscolhaServidorIndisponivel::Sair;
        if (escolha == EscolhaServidorIndisponivel::Sair)
            return false;
        // Retrying needs no branch of its own: the loop goes round with the same values, or with
        // those that alterarServidor wrote into the three variables.
        if (escolha == EscolhaServidorIndisponivel::AlterarServidor && caixas.alterarServidor)
            caixas.alterarServidor(host, porta, chave);
    }
}
