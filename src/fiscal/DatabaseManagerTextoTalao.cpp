/*
 * Formats money for QML and prints a text, with or without a QR code, on the station's default
 * printer, reporting the outcome as a map.
 */
#include "db/DatabaseManager.h"

#include "devices/PrinterManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/TextoTalao.h"

#include <QSqlQuery>

QString DatabaseManager::fmtMoedaQml(double v)
{
    return AppFiscal::fmtMoeda(v);
}

QString DatabaseManager::destinoImpressoraPorDefeito()
{
    // The station's own printer list; the first default printer that is
    // active and has a destination.
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT destino FROM impressoras WHERE por_defeito = 1 AND ativo = 1 "
                               "ORDER BY ordem, nome")))
        return QString();
    while (q.next()) {
        const QString destino = q.value(0).toString();
        // Trimming is for the test only; the destination is returned exactly as stored.
        if (!destino.trimmed().isEmpty())
            return destino;
    }
    return QString();
}

QVariantMap DatabaseManager::imprimirTextoPorDefeitoQml(const QString &texto, const QString &qr)
{
    const QString destino = destinoImpressoraPorDefeito();
    QVariantMap r;
    // Lets the caller tell a missing printer from a failed print; in the first case the map has no
    // erro key.
    r.insert(QStringLiteral("sem_impressora"), destino.isEmpty());
    if (destino.isEmpty()) {
        r.insert(QStringLiteral("ok"), false);
        return r;
    }
    QString erro;
    bool ok = false;
    // A sender supplied by envioTalao() takes precedence and receives the QR text even when empty;
    // otherwise an empty qr selects the plain print.
    if (TextoTalao::EnvioTalao envio = TextoTalao::envioTalao())
        ok = envio(destino, texto, qr, &erro);
    else if (qr.isEmpty())
        ok = PrinterManager::imprimirTalao(destino, texto, &erro);
    else
        ok = PrinterManager::imprimirTalaoComQr(destino, texto, qr, &erro);
    r.insert(QStringLiteral("ok"), ok);
    r.insert(QStringLiteral("erro"), ok ? QString() : erro);
    return r;
}
