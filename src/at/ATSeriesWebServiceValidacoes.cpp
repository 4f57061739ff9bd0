/*
 * Checks the arguments of the series operations before anything is sent. Each validator returns a
 * translated message for the first rule broken, or an empty string when all hold, and the
 * operations go on only if it is empty. Registration applies the strictest rules to the series
 * name; closing and cancelling check only its length, along with the document class and the
 * validation code. The query validator treats an empty field as an unused filter and checks only
 * what is filled in.
 */
#include "at/ATSeriesWebService.h"

#include "app/Relogio.h"
#include "i18n/I18n.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Maps each document type to its one class, for example FT to SI and GT to MG. It is built on the
// first call and only read afterwards.
const QHash<QString, QString> &tabelaClasses()
{
    static const QHash<QString, QString> tabela = [] {
        QHash<QString, QString> t;
        for (const char *tipo : {"FT", "FS", "FR", "ND", "NC"})
            t.insert(QString::fromLatin1(tipo), QStringLiteral("SI"));
        for (const char *tipo : {"GR", "GT", "GA", "GC", "GD"})
            t.insert(QString::fromLatin1(tipo), QStringLiteral("MG"));
        for (const char *tipo : {"CM", "CC", "FC", "FO", "NE", "OU", "OR", "PF", "RP", "RE", "CS", "LD", "RA"})
            t.insert(QString::fromLatin1(tipo), QStringLiteral("WD"));
        for (const char *tipo : {"RC", "RG"})
            t.insert(QString::fromLatin1(tipo), QStringLiteral("PY"));
        return t;
    }();
    return tabela;
}

// The list must hold every class used in tabelaClasses: a class added only there would be refused
// here before its types were looked up.
bool classeValida(const QString &classe)
{
    static const QStringList classes = {QStringLiteral("SI"), QStringLiteral("MG"), QStringLiteral("WD"),
                                        QStringLiteral("PY")};
    return classes.contains(classe);
}

// The comparison is exact, so "n" does not match "N".
bool umDe(const QString &valor, std::initializer_list<const char *> codigos)
{
    for (const char *c : codigos)
        if (valor == QLatin1String(c))
            return true;
    return false;
}

// A series of 35 characters passes and one of 36 is refused.
QString msgSerieComprimento(const QString &serie)
{
    if (serie.isEmpty())
        return I18n::t(QStringLiteral("fis.at_ws_val_serie_vazia"));
    if (serie.size() > 35)
        return I18n::t(QStringLiteral("fis.at_ws_val_serie_longa"), {{QStringLiteral("serie"), serie}});
    return QString();
}

} // namespace

// Blanks around the type and its case do not matter, so " ft " gives SI. An unknown type gives an
// empty string, which callers use as the sign that it does not exist.
QString ATSeriesWebService::classeDocPara(const QString &tipoDoc)
{
    return tabelaClasses().value(tipoDoc.trimmed().toUpper());
}

int ATSeriesWebService::numCertificadoSoftware()
{
    return 0;
}

QString ATSeriesWebService::validarIdentificadorSerie(const QString &serie)
{
    // Groups of letters and digits joined by single separators: "A-1.B" passes, while "A--1", "-A"
    // and "A_" do not.
    static const QRegularExpression padrao(QStringLiteral("^[A-Za-z0-9]+([._-][A-Za-z0-9]+)*$"));
    const QString msg = msgSerieComprimento(serie);
    if (!msg.isEmpty())
        return msg;
    if (!padrao.match(serie).hasMatch())
        return I18n::t(QStringLiteral("fis.at_ws_val_serie_caracteres"), {{QStringLiteral("serie"), serie}});
    // The prefix is refused in either case, so "at1" fails just like "AT1".
    if (serie.left(2).compare(QLatin1String("AT"), Qt::CaseInsensitive) == 0)
        return I18n::t(QStringLiteral("fis.at_ws_val_serie_at"), {{QStringLiteral("serie"), serie}});
    return QString();
}

QString validarClasseTipoDoc(const QString &classeDoc, const QString &tipoDoc)
{
    // The class is checked first, so an empty classeDoc cannot match the empty result that an
    // unknown type gives below.
    if (!classeValida(classeDoc))
        return I18n::t(QStringLiteral("fis.at_ws_val_classe_doc"), {{QStringLiteral("classe"), classeDoc}});
    if (ATSeriesWebService::classeDocPara(tipoDoc) != classeDoc)
        return I18n::t(QStringLiteral("fis.at_ws_val_tipo_doc"),
                       {{QStringLiteral("tipo"), tipoDoc}, {QStringLiteral("classe"), classeDoc}});
    return QString();
}

// Takes 8 to 16 letters or digits. An empty code fails, so callers for whom it is optional must
// skip the check.
QString validarCodigoValidacaoSerie(const QString &codigo)
{
    static const QRegularExpression padrao(QStringLiteral("^[A-Za-z0-9]{8,16}$"));
    if (!padrao.match(codigo).hasMatch())
        return I18n::t(QStringLiteral("fis.at_ws_val_cod_validacao"), {{QStringLiteral("codigo"), codigo}});
    return QString();
}

// The length keeps the text to plain yyyy-MM-dd, as Qt's ISO parsing can accept more text after
// the day. Days that do not exist, such as 30 February, are refused by isValid.
bool dataIsoValida(const QString &texto)
{
    return texto.size() == 10 && QDate::fromString(texto, Qt::ISODate).isValid();
}

QString validarRegistarSerie(const QString &serie, const QString &tipoSerie, const QString &classeDoc,
                             const QString &tipoDoc, qint64 numInicialSeq, const QString &dataInicioPrevUtiliz,
                             int numCertSWFatur, const QString &meioProcessamento)
{
    QString msg = ATSeriesWebService::validarIdentificadorSerie(serie);
    if (!msg.isEmpty())
        return msg;
    if (!umDe(tipoSerie, {"N", "F", "R"}))
        return I18n::t(QStringLiteral("fis.at_ws_val_tipo_serie"));
    msg = validarClasseTipoDoc(classeDoc, tipoDoc);
    if (!msg.isEmpty())
        return msg;
    if (numInicialSeq < 1)
        return I18n::t(QStringLiteral("fis.at_ws_val_num_inicial"));
    // Must precede the comparison with today: an invalid date sorts before every valid one and
    // would be reported as past. Today itself is accepted.
    if (!dataIsoValida(dataInicioPrevUtiliz))
        return I18n::t(QStringLiteral("fis.at_ws_val_data"));
    if (QDate::fromString(dataInicioPrevUtiliz, Qt::ISODate) < Relogio::hoje())
        return I18n::t(QStringLiteral("fis.at_ws_val_data_passado"));
    if (numCertSWFatur < 0 || numCertSWFatur > 9999)
        return I18n::t(QStringLiteral("fis.at_ws_val_num_cert"));
    if (!umDe(meioProcessamento, {"PI", "PF", "OM"}))
        return I18n::t(QStringLiteral("fis.at_ws_val_meio"));
    return QString();
}

// The part common to closing and cancelling a series. Each step runs only while msg is empty, so
// the first failure is the one reported.
static QString validarSerieClasseCodigo(const QString &serie, const QString &classeDoc, const QString &tipoDoc,
                                        const QString &codValidacaoSerie)
{
    QString msg = msgSerieComprimento(serie);
    if (msg.isEmpty())
        msg = validarClasseTipoDoc(classeDoc, tipoDoc);
    if (msg.isEmpty())
        msg = validarCodigoValidacaoSerie(codValidacaoSerie);
    return msg;
}

QString validarFinalizarSerie(const QString &serie, const QString &classeDoc, const QString &tipoDoc,
                              const QString &codValidacaoSerie, qint64 seqUltimoDocEmitido,
                              const QString &justificacao)
{
    const QString msg = validarSerieClasseCodigo(serie, classeDoc, tipoDoc, codValidacaoSerie);
    if (!msg.isEmpty())
        return msg;
    if (seqUltimoDocEmitido < 1)
        return I18n::t(QStringLiteral("fis.at_ws_val_seq_ultimo"));
    // Counted before the trimming done on sending, so surrounding blanks use up the limit. An
    // empty justification is accepted.
    if (justificacao.size() > 4000)
        return I18n::t(QStringLiteral("fis.at_ws_val_justificacao"));
    return QString();
}

QString validarAnularSerie(const QString &serie, const QString &classeDoc, const QString &tipoDoc,
                           const QString &codValidacaoSerie, const QString &motivo, bool declaracaoNaoEmissao)
{
    const QString msg = validarSerieClasseCodigo(serie, classeDoc, tipoDoc, codValidacaoSerie);
    if (!msg.isEmpty())
        return msg;
    // "ER" is the only reason accepted, and the declaration below must be true as well.
    if (motivo != QLatin1String("ER"))
        return I18n::t(QStringLiteral("fis.at_ws_val_motivo"));
    if (!declaracaoNaoEmissao)
        return I18n::t(QStringLiteral("fis.at_ws_val_declaracao"));
    return QString();
}

QString validarConsultarSeries(const FiltroSeriesAT &f)
{
    // Only the upper limit is tested here, because msgSerieComprimento would also refuse an empty
    // series, which in a query means no filter.
    if (f.serie.size() > 35)
        return msgSerieComprimento(f.serie);
    if (!f.tipoSerie.isEmpty() && !umDe(f.tipoSerie, {"N", "F", "R"}))
        return I18n::t(QStringLiteral("fis.at_ws_val_tipo_serie"));
    if (!f.classeDoc.isEmpty() && !classeValida(f.classeDoc))
        return I18n::t(QStringLiteral("fis.at_ws_val_classe_doc"), {{QStringLiteral("classe"), f.classeDoc}});
    // Covers a type given without a class: it only has to exist in the table.
    if (!f.tipoDoc.isEmpty() && ATSeriesWebService::classeDocPara(f.tipoDoc).isEmpty())
        return I18n::t(QStringLiteral("fis.at_ws_val_tipo_doc"),
                       {{QStringLiteral("tipo"), f.tipoDoc}, {QStringLiteral("classe"), f.classeDoc}});
    // When both are given they must also agree: class SI with type GT is refused, since GT belongs
    // to MG.
    if (!f.classeDoc.isEmpty() && !f.tipoDoc.isEmpty()) {
        const QString msg = validarClasseTipoDoc(f.classeDoc, f.tipoDoc);
        if (!msg.isEmpty())
            return msg;
    }
    if (!f.codValidacaoSerie.isEmpty()) {
        const QString msg = validarCodigoValidacaoSerie(f.codValidacaoSerie);
        if (!msg.isEmpty())
            return msg;
    }
    // Either end of the interval may be left empty; each one that is filled must be a full date.
    if ((!f.dataRegistoDe.isEmpty() && !dataIsoValida(f.dataRegistoDe))
        || (!f.dataRegistoAte.isEmpty() && !dataIsoValida(f.dataRegistoAte)))
        return I18n::t(QStringLiteral("fis.at_ws_val_data"));
    if (!f.estado.isEmpty() && !umDe(f.estado, {"A", "N", "F"}))
        return I18n::t(QStringLiteral("fis.at_ws_val_estado"));
    if (!f.meioProcessamento.isEmpty() && !umDe(f.meioProcessamento, {"PI", "PF", "OM"}))
        return I18n::t(QStringLiteral("fis.at_ws_val_meio"));
    return QString();
}
