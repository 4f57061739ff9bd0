/*
 * Sends series requests and transport documents to the tax web service and turns the XML replies
 * into result structures. The four series operations share one path: validate, where an empty
 * message means go on, then build the body, call enviarSoap, and parse the reply against the
 * success code of that operation. Transport documents take a ready-made body and have a parser of
 * their own, because their reply uses other element names and other success codes. The Qml
 * variants only convert between maps and typed arguments, so the same validation applies to them.
 * Nothing is kept between calls; each result is built on the stack and returned.
 */
#include "at/ATSeriesWebService.h"

#include "at/ConfiguracaoAT.h"
#include "i18n/I18n.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

constexpr int kLimiteSeriesMs = 20000;

// Fields with empty text are left out, which is how an unused filter disappears from the request.
// With only estado set to A, consultarSeries becomes an at:consultarSeries element holding a
// single estado child. The children are written without a prefix; only the operation element is
// qualified.
QString corpoOperacao(const QString &operacao, const CamposSerieAT &campos)
{
    QString xml;
    QXmlStreamWriter w(&xml);
    const QString ns = ConfiguracaoAT::namespaceSeries();
    // Must come before the start element: the writer attaches the declaration to the next element
    // it opens. Without it, the writer would invent a prefix in place of "at".
    w.writeNamespace(ns, QStringLiteral("at"));
    w.writeStartElement(ns, operacao);
    for (const auto &campo : campos)
        if (!campo.second.isEmpty())
            w.writeTextElement(campo.first, campo.second);
    w.writeEndElement();
    return xml;
}

// The code may be empty, as when a fault arrives without a faultcode; the text is then built with
// an empty code.
QString erroCodigo(const QString &msg, const QString &codigo)
{
    return I18n::t(QStringLiteral("fis.at_ws_erro_codigo"),
                   {{QStringLiteral("msg"), msg}, {QStringLiteral("codigo"), codigo}});
}

} // namespace

// Runs one series operation to the end. Callers validate first, because this method sends whatever
// fields it is given, and they pass the one result code that counts as success for their
// operation.
ResultadoSerieAT ATSeriesWebService::chamarOperacaoSerie(const CredenciaisAT &cred, const QString &operacao,
                                                         const CamposSerieAT &campos, int codigoSucesso)
{
    ResultadoSerieAT r;
    QByteArray resposta;
    bool redeOk = false;
    QString erroRede;
    const QString url = ConfiguracaoAT::url(cred.producao, 422, 722, QStringLiteral("/SeriesWSService"));
    // The SOAPAction is passed as a pair of quotes with nothing between them, since enviarSoap
    // puts the value into the header as it stands. A false return means that no reply can be read
    // and that r.erro already holds the reason.
    if (!enviarSoap(cred, url, operacao, QByteArrayLiteral("\"\""), corpoOperacao(operacao, campos),
                    kLimiteSeriesMs, resposta, redeOk, erroRede, r.erro))
        return r;
    // A network error alone does not end the call. SOAP faults usually travel with an HTTP error
    // status, so a reply with a body is still parsed and the network text serves as the last
    // resort.
    if (!redeOk && resposta.isEmpty()) {
        r.erro = erroRede;
        return r;
    }

    QString faultCode, faultString;
    // Points at the entry being filled and is null outside an infoSerie element. Appending to
    // r.series may move its entries, so the pointer is taken again straight after each append.
    InfoSerie *atual = nullptr;
    QXmlStreamReader xml(resposta);
    while (!xml.atEnd() && !xml.hasError()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("infoSerie")) {
            atual = nullptr;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Copied out of the reader, because the name is still needed in the call where
        // readElementText moves the reader on.
        const QString nome = xml.name().toString();
        if (nome == QLatin1String("infoSerie")) {
            r.series.append(InfoSerie());
            atual = &r.series.last();
        } else if (nome == QLatin1String("faultcode")) {
            // readElementText also consumes the closing tag, so the loop does not see the end of
            // these leaf elements. A nested child raises a reader error, which ends the loop with
            // the values read so far.
            faultCode = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
        } else if (nome == QLatin1String("codResultOper")) {
            bool ok = false;
            const int v = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed().toInt(&ok);
            // Text that is not a whole number counts as 0, which matches none of the success codes
            // used here (2001 to 2004).
            r.codResultOper = ok ? v : 0;
        } else if (nome == QLatin1String("msgResultOper")) {
            r.msgResultOper = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
        } else if (nome == QLatin1String("faultstring")) {
            faultString = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
        } else if (atual) {
            // Unknown names are read only inside an infoSerie. Outside it, wrappers such as
            // Envelope and Body must be stepped into; reading their text would hit a child element
            // and stop the parse.
            atual->definirCampo(nome, xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed());
        }
    }

    // The code must be the one this operation expects: 2001 in answer to consultarSeries, which
    // expects 2002, is an error. After that the most specific text wins: the fault, then the
    // service message with its code, then the generic text if the network was fine, and last the
    // network error.
    if (r.codResultOper == codigoSucesso)
        r.ok = true;
    else if (!faultString.isEmpty())
        r.erro = erroCodigo(faultString, faultCode);
    else if (!r.msgResultOper.isEmpty())
        r.erro = erroCodigo(r.msgResultOper, QString::number(r.codResultOper));
    else if (redeOk)
        r.erro = I18n::t(QStringLiteral("fis.at_ws_erro_resposta_inesperada"));
    else
        r.erro = erroRede;
    return r;
}

ResultadoSerieAT ATSeriesWebService::registarSerie(const CredenciaisAT &cred, const QString &serie,
                                                   const QString &tipoSerie, const QString &classeDoc,
                                                   const QString &tipoDoc, qint64 numInicialSeq,
                                                   const QString &dataInicioPrevUtiliz, int numCertSWFatur,
                                                   const QString &meioProcessamento)
{
    ResultadoSerieAT r;
    r.erro = validarRegistarSerie(serie, tipoSerie, classeDoc, tipoDoc, numInicialSeq, dataInicioPrevUtiliz,
                                  numCertSWFatur, meioProcessamento);
    if (!r.erro.isEmpty())
        return r;
    // The whole result is replaced here, including the empty erro left by validation. Numbers
    // become text and so are never dropped as empty: a numCertSWFatur of 0 is sent as "0".
    r = chamarOperacaoSerie(cred, QStringLiteral("registarSerie"),
                            {{QStringLiteral("serie"), serie},
                             {QStringLiteral("tipoSerie"), tipoSerie},
                             {QStringLiteral("classeDoc"), classeDoc},
                             {QStringLiteral("tipoDoc"), tipoDoc},
                             {QStringLiteral("numInicialSeq"), QString::number(numInicialSeq)},
                             {QStringLiteral("dataInicioPrevUtiliz"), dataInicioPrevUtiliz},
                             {QStringLiteral("numCertSWFatur"), QString::number(numCertSWFatur)},
                             {QStringLiteral("meioProcessamento"), meioProcessamento}},
                            2001);
    // One series is registered per call, so the code is taken from the first infoSerie in the
    // reply.
    if (r.ok && !r.series.isEmpty())
        r.codValidacao = r.series.first().codValidacaoSerie;
    // Callers may rely on ok meaning that codValidacao is filled. A success code without a
    // validation code is therefore turned into a failure, while the parsed fields stay in the
    // result.
    if (r.ok && r.codValidacao.isEmpty()) {
        r.ok = false;
        r.erro = I18n::t(QStringLiteral("fis.at_ws_erro_resposta_inesperada"));
    }
    return r;
}

// Empty filter fields pass validation and are then left out of the body, so a wholly empty filter
// sends the operation element with no children.
ResultadoSerieAT ATSeriesWebService::consultarSeries(const CredenciaisAT &cred, const FiltroSeriesAT &f)
{
    ResultadoSerieAT r;
    r.erro = validarConsultarSeries(f);
    if (!r.erro.isEmpty())
        return r;
    return chamarOperacaoSerie(cred, QStringLiteral("consultarSeries"),
                               {{QStringLiteral("serie"), f.serie},
                                {QStringLiteral("tipoSerie"), f.tipoSerie},
                                {QStringLiteral("classeDoc"), f.classeDoc},
                                {QStringLiteral("tipoDoc"), f.tipoDoc},
                                {QStringLiteral("codValidacaoSerie"), f.codValidacaoSerie},
                                {QStringLiteral("dataRegistoDe"), f.dataRegistoDe},
                                {QStringLiteral("dataRegistoAte"), f.dataRegistoAte},
                                {QStringLiteral("estado"), f.estado},
                                {QStringLiteral("meioProcessamento"), f.meioProcessamento}},
                               2002);
}

ResultadoSerieAT ATSeriesWebService::finalizarSerie(const CredenciaisAT &cred, const QString &serie,
                                                    const QString &classeDoc, const QString &tipoDoc,
                                                    const QString &codValidacaoSerie, qint64 seqUltimoDocEmitido,
                                                    const QString &justificacao)
{
    ResultadoSerieAT r;
    r.erro = validarFinalizarSerie(serie, classeDoc, tipoDoc, codValidacaoSerie, seqUltimoDocEmitido, justificacao);
    if (!r.erro.isEmpty())
        return r;
    // The justification is trimmed only here, so one made up of blanks becomes empty and is left
    // out of the request.
    return chamarOperacaoSerie(cred, QStringLiteral("finalizarSerie"),
                               {{QStringLiteral("serie"), serie},
                                {QStringLiteral("classeDoc"), classeDoc},
                                {QStringLiteral("tipoDoc"), tipoDoc},
                                {QStringLiteral("codValidacaoSerie"), codValidacaoSerie},
                                {QStringLiteral("seqUltimoDocEmitido"), QString::number(seqUltimoDocEmitido)},
                                {QStringLiteral("justificacao"), justificacao.trimmed()}},
                               2004);
}

ResultadoSerieAT ATSeriesWebService::anularSerie(const CredenciaisAT &cred, const QString &serie,
                                                 const QString &classeDoc, const QString &tipoDoc,
                                                 const QString &codValidacaoSerie, const QString &motivo,
                                                 bool declaracaoNaoEmissao)
{
    ResultadoSerieAT r;
    r.erro = validarAnularSerie(serie, classeDoc, tipoDoc, codValidacaoSerie, motivo, declaracaoNaoEmissao);
    if (!r.erro.isEmpty())
        return r;
    // Validation has already required motivo "ER" and a true declaration, so those are the values
    // that reach the request.
    return chamarOperacaoSerie(cred, QStringLiteral("anularSerie"),
                               {{QStringLiteral("serie"), serie},
                                {QStringLiteral("classeDoc"), classeDoc},
                                {QStringLiteral("tipoDoc"), tipoDoc},
                                {QStringLiteral("codValidacaoSerie"), codValidacaoSerie},
                                {QStringLiteral("motivo"), motivo},
                                {QStringLiteral("declaracaoNaoEmissao"),
                                 declaracaoNaoEmissao ? QStringLiteral("true") : QStringLiteral("false")}},
                               2003);
}

// A missing or non-numeric number converts to 0. For numInicialSeq validation refuses that, as it
// must be at least 1; for numCertSWFatur 0 lies within the accepted range and goes through.
QVariantMap ATSeriesWebService::registarSerieQml(const QVariantMap &cred, const QVariantMap &d)
{
    const auto s = [&d](const char *k) { return d.value(QString::fromLatin1(k)).toString(); };
    return resultadoSerieParaMapa(registarSerie(
        credenciaisDeMapa(cred), s("serie"), s("tipoSerie"), s("classeDoc"), s("tipoDoc"),
        d.value(QStringLiteral("numInicialSeq")).toLongLong(), s("dataInicioPrevUtiliz"),
        d.value(QStringLiteral("numCertSWFatur")).toInt(), s("meioProcessamento")));
}

QVariantMap ATSeriesWebService::consultarSeriesQml(const QVariantMap &cred, const QVariantMap &d)
{
    const auto s = [&d](const char *k) { return d.value(QString::fromLatin1(k)).toString(); };
    // Keys absent from the map become empty strings, which the query treats as "no filter".
    FiltroSeriesAT f;
    f.serie = s("serie");
    f.tipoSerie = s("tipoSerie");
    f.classeDoc = s("classeDoc");
    f.tipoDoc = s("tipoDoc");
    f.codValidacaoSerie = s("codValidacaoSerie");
    f.dataRegistoDe = s("dataRegistoDe");
    f.dataRegistoAte = s("dataRegistoAte");
    f.estado = s("estado");
    f.meioProcessamento = s("meioProcessamento");
    return resultadoSerieParaMapa(consultarSeries(credenciaisDeMapa(cred), f));
}

QVariantMap ATSeriesWebService::finalizarSerieQml(const QVariantMap &cred, const QVariantMap &d)
{
    const auto s = [&d](const char *k) { return d.value(QString::fromLatin1(k)).toString(); };
    // A missing seqUltimoDocEmitido arrives as 0 and is refused by validation instead of being
    // sent.
    return resultadoSerieParaMapa(finalizarSerie(credenciaisDeMapa(cred), s("serie"), s("classeDoc"), s("tipoDoc"),
                                                 s("codValidacaoSerie"),
                                                 d.value(QStringLiteral("seqUltimoDocEmitido")).toLongLong(),
                                                 s("justificacao")));
}

QVariantMap ATSeriesWebService::anularSerieQml(const QVariantMap &cred, const QVariantMap &d)
{
    const auto s = [&d](const char *k) { return d.value(QString::fromLatin1(k)).toString(); };
    // A missing declaration converts to false and is refused. Text is converted by Qt's rules:
    // "false", "0" and the empty string are false, other text is true.
    return resultadoSerieParaMapa(anularSerie(credenciaisDeMapa(cred), s("serie"), s("classeDoc"), s("tipoDoc"),
                                              s("codValidacaoSerie"), s("motivo"),
                                              d.value(QStringLiteral("declaracaoNaoEmissao")).toBool()));
}

// No validation happens here: corpo goes into the envelope unescaped, so the caller must supply
// well-formed XML. The soapAction is given without quotes, which are added below.
ResultadoDocTransporteAT ATSeriesWebService::comunicarDocumentoTransporte(const CredenciaisAT &cred,
                                                                          const QString &corpo,
                                                                          const QString &soapAction)
{
    ResultadoDocTransporteAT r;
    QByteArray resposta;
    bool redeOk = false;
    QString erroRede;
    const QString url = ConfiguracaoAT::url(cred.producao, 401, 701, QStringLiteral("/sgdtws/documentosTransporte"));
    if (!enviarSoap(cred, url, QStringLiteral("envioDocumentoTransporte"), '"' + soapAction.toUtf8() + '"', corpo,
                    30000, resposta, redeOk, erroRede, r.erro))
        return r;
    // Kept before any further check, so the start of the reply is available on failure too. Only
    // this copy is cut to 4000 bytes; the parser reads the whole reply.
    r.respostaBruta = QString::fromUtf8(resposta.left(4000));
    if (!redeOk && resposta.isEmpty()) {
        r.erro = erroRede;
        return r;
    }

    // Tells a real 0 from a missing or unreadable code. A ReturnCode of "abc" leaves returnCode at
    // 0, which would otherwise pass for success.
    bool codigoLido = false;
    QString faultCode, faultString;
    QXmlStreamReader xml(resposta);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto texto = [&xml]() {
            return xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
        };
        // A view into the reader, valid only until it moves; each branch compares the name first
        // and calls texto() afterwards.
        const QStringView nome = xml.name();
        if (nome == QLatin1String("ReturnCode")) {
            bool ok = false;
            const int v = texto().toInt(&ok);
            r.returnCode = ok ? v : 0;
            codigoLido = ok;
        } else if (nome == QLatin1String("ReturnMessage")) {
            r.returnMessage = texto();
        } else if (nome == QLatin1String("ATDocCodeID")) {
            r.atDocCodeId = texto();
        } else if (nome == QLatin1String("faultstring")) {
            faultString = texto();
        } else if (nome == QLatin1String("faultcode")) {
            faultCode = texto();
        }
    }

    // Both 0 and -100 count as success, and a success code wins even over a network error. With
    // other codes, a fault text takes precedence over the return message, and a dash stands in
    // when that message is empty.
    if (codigoLido && (r.returnCode == 0 || r.returnCode == -100))
        r.ok = true;
    else if (codigoLido && faultString.isEmpty())
        r.erro = erroCodigo(r.returnMessage.isEmpty() ? QStringLiteral("\u2014") : r.returnMessage,
                            QString::number(r.returnCode));
    else if (!faultString.isEmpty())
        r.erro = erroCodigo(faultString, faultCode);
    else if (redeOk)
        r.erro = I18n::t(QStringLiteral("fis.at_ws_erro_resposta_inesperada"));
    else
        r.erro = erroRede;
    return r;
}
