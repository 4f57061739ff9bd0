/*
 * Moves series data between three forms: named reply texts go into the typed fields one by one
 * through definirCampo(), and the filled record goes out as a map. Both directions use the same
 * names, so a new field has to be added in both places.
 */
#include "at/InfoSerie.h"

// The match is exact and case-sensitive. A name that comes twice overwrites the earlier value, and
// an unknown name changes nothing.
bool InfoSerie::definirCampo(const QString &nome, const QString &texto)
{
    // Text that is no whole number becomes 0: "12" gives 12, while "" and "12a" give 0. A 0 can
    // therefore mean missing, unreadable or a real zero, and the call still returns true.
    const auto inteiro = [&texto]() { bool ok = false; const qint64 v = texto.toLongLong(&ok); return ok ? v : 0; };
    if (nome == QLatin1String("serie")) serie = texto;
    else if (nome == QLatin1String("tipoSerie")) tipoSerie = texto;
    else if (nome == QLatin1String("classeDoc")) classeDoc = texto;
    else if (nome == QLatin1String("tipoDoc")) tipoDoc = texto;
    else if (nome == QLatin1String("numInicialSeq")) numInicialSeq = inteiro();
    else if (nome == QLatin1String("numFinalSeq")) numFinalSeq = inteiro();
    else if (nome == QLatin1String("dataInicioPrevUtiliz")) dataInicioPrevUtiliz = texto;
    else if (nome == QLatin1String("seqUltimoDocEmitido")) seqUltimoDocEmitido = inteiro();
    else if (nome == QLatin1String("meioProcessamento")) meioProcessamento = texto;
    else if (nome == QLatin1String("numCertSWFatur")) { bool ok = false; const int v = texto.toInt(&ok); numCertSWFatur = ok ? v : 0; }
    else if (nome == QLatin1String("codValidacaoSerie")) codValidacaoSerie = texto;
    else if (nome == QLatin1String("dataRegisto")) dataRegisto = texto;
    else if (nome == QLatin1String("estado")) estado = texto;
    else if (nome == QLatin1String("motivoEstado")) motivoEstado = texto;
    else if (nome == QLatin1String("justificacao")) justificacao = texto;
    else if (nome == QLatin1String("dataEstado")) dataEstado = texto;
    else if (nome == QLatin1String("nifComunicou")) nifComunicou = texto;
    else return false;
    // Tells that the name is known, not that its number could be read.
    return true;
}

// Numbers stay numeric in the map, and unset fields appear as empty text or 0 rather than being
// left out.
QVariantMap infoSerieParaMapa(const InfoSerie &s)
{
    return {
        {QStringLiteral("serie"), s.serie},
        {QStringLiteral("tipoSerie"), s.tipoSerie},
        {QStringLiteral("classeDoc"), s.classeDoc},
        {QStringLiteral("tipoDoc"), s.tipoDoc},
        {QStringLiteral("numInicialSeq"), s.numInicialSeq},
        {QStringLiteral("numFinalSeq"), s.numFinalSeq},
        {QStringLiteral("dataInicioPrevUtiliz"), s.dataInicioPrevUtiliz},
        {QStringLiteral("seqUltimoDocEmitido"), s.seqUltimoDocEmitido},
        {QStringLiteral("meioProcessamento"), s.meioProcessamento},
        {QStringLiteral("numCertSWFatur"), s.numCertSWFatur},
        {QStringLiteral("codValidacaoSerie"), s.codValidacaoSerie},
        {QStringLiteral("dataRegisto"), s.dataRegisto},
        {QStringLiteral("estado"), s.estado},
        {QStringLiteral("motivoEstado"), s.motivoEstado},
        {QStringLiteral("justificacao"), s.justificacao},
        {QStringLiteral("dataEstado"), s.dataEstado},
        {QStringLiteral("nifComunicou"), s.nifComunicou},
    };
}
