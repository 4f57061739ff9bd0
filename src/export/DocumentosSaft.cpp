/*
 * Turns the rows of one period into sales document, consultation and receipt records.
 * iniciarLeituras prepares the statements, runs the sales query and opens the walks beside it;
 * each reader then takes one row and fills one record, or warns and returns false when it finds no
 * lines. The walks are matched to their documents by order, not by lookup: they sort by the same
 * type, series, number and id as the main queries, so rows must be read in query order, one call
 * per row. The readers expect a freshly made record, because some fields are appended to or tested
 * for emptiness.
 */
#include "export/DocumentosSaft.h"

#include "db/Arredondamento.h"
#include "export/ClientesSaft.h"
#include "export/EstadoSaft.h"
#include "export/FonteSaft.h"
#include "export/LeituraPeriodoSaft.h"
#include "export/LinhasSaft.h"
#include "export/SaftDocumento.h"
#include "export/SaftFormatos.h"
#include "export/SaftRecibo.h"
#include "pagamento/MetodoPagamento.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// Columns of the sales document query.
enum ColunaDoc {
    // Each value is the zero-based position of a column in the select list of l.vendas:
    // DocContribuinte is 14 and contribuinte is the fifteenth column there. A column added to or
    // moved in the SQL needs the same change here, or the readers take the wrong field without any
    // error.
    DocId, DocTipo, DocSerie, DocNumero, DocAnulado, DocTotValor,
    DocTotLiquido, DocChave, DocVersaoChave, DocAtcud, DocData, DocDataSistema,
    DocHora, DocOperador, DocContribuinte, DocNome, DocMorada, DocCp,
    DocLocalidade, DocOrigemUid, DocFormaPag, DocObs, DocMotivoNc, DocGtRef,
    DocGtData, DocUid
};

// Columns of the consultation query.
enum ColunaCm { CmId, CmTipo, CmSerie, CmNumero, CmAnulado, CmConsolidada, CmTotValor, CmChave, CmVersaoChave,
                CmAtcud, CmData, CmDataSistema, CmHora, CmOperador };

// Columns of the receipt query.
enum ColunaRecibo { RecId, RecTipo, RecSerie, RecNumero, RecAnulado, RecValor, RecAtcud, RecData, RecHora,
                    RecOperador, RecFormaPag, RecContribuinte, RecNome };

// Gives the signature as text and sets controlo with it, so the two stay consistent: no signature
// gives "0" for both. With a signature, a key version below 1 counts as 1, so a stored 0 is
// written as "1".
QString assinaturaBase64(const QByteArray &b, int v, QString &controlo)
{
    if (b.isEmpty()) {
        controlo = QStringLiteral("0");
        return QStringLiteral("0");
    }
    controlo = QString::number(v < 1 ? 1 : v);
    return QString::fromLatin1(b.toBase64());
}

// Takes the month from positions 5 and 6 of a year-first date: "2025-03-14" gives 3.
int mesDe(const QString &data)
{
    if (data.size() >= 7) {
        const char16_t a = data.at(5).unicode(), b = data.at(6).unicode();
        if (a >= u'0' && a <= u'9' && b >= u'0' && b <= u'9')
            return (a - u'0') * 10 + (b - u'0');
    }
    // Reached by short dates and by those without two digits there: "2025-3" still gives 3, while
    // text that is no number gives 0.
    bool ok = false;
    const int m = data.mid(5, 2).toInt(&ok);
    return ok ? m : 0;
}

// "PT" payment mechanism of a stored method code; that of "outros" for a code outside the table.
const QString &mecanismoPagamento(int metodo)
{
    return metodoGuardadoOuOutros(metodo).mecanismoSaft;
}

// The consultations a document bills, from the walk (its rows are taken even
// when the document is left out).
QList<QPair<QString, QString>> lerConsultasFaturadas(EstadoSaft &e, qint64 id)
{
    QList<QPair<QString, QString>> refs;
    // The loop runs while the walk stands on a row of this document and stops at the first row of
    // another one, which is left for a later call.
    for (ConsultaSaft &c = e.consultasDoc.q; e.consultasDoc.em(id); e.consultasDoc.avancar()) {
        QString t = c.texto(1);
        if (t.isEmpty())
            t = QStringLiteral("CM");
        // Column 4 comes from a LEFT JOIN, so the date is empty when the consultation has no row
        // of its own; the reference is kept all the same.
        refs.append({numeroDoc(t, c.texto(2), c.inteiro(3)), c.texto(4).left(10)});
    }
    return refs;
}

// A document's payments, from the walk; kept only for FR and FS.
QList<QPair<QString, double>> lerPagamentos(EstadoSaft &e, qint64 id, bool comPagamentos)
{
    QList<QPair<QString, double>> pagamentos;
    for (ConsultaSaft &p = e.pagamentos.q; e.pagamentos.em(id); e.pagamentos.avancar()) {
        // Rows of other document types are still stepped over. Left in place, they would stay at
        // the front of the walk and hide the payments of the documents that follow.
        if (comPagamentos)
            pagamentos.append({mecanismoPagamento(p.inteiro32(1)), p.real(2)});
    }
    return pagamentos;
}

// Gross as stored, net from the lines, VAT between them; a net that differs
// from the stored one by more than 2 cents is named in a warning.
void lerTotais(EstadoSaft &e, const ConsultaSaft &q, double somaLinhas, SaftDocumento &d)
{
    d.totalBruto = arredondarCasas(std::fabs(q.real(DocTotValor)), 2);
    d.totalLiquido = arredondarCasas(somaLinhas, 2);
    // Derived from the two rounded figures so that net plus VAT gives the gross exactly: 12.30
    // gross and 10.00 net give 2.30. Rounding again removes the binary residue of the subtraction.
    d.totalImposto = arredondarCasas(d.totalBruto - d.totalLiquido, 2);
    const double gravado = arredondarCasas(std::fabs(q.real(DocTotLiquido)), 2);
    // Compared in whole cents: a difference of exactly 2 cents is no warning.
    if (std::llabs(emCentimos(d.totalLiquido) - emCentimos(gravado)) > 2) {
        const QString linhas = saftDinheiro(std::fabs(d.totalLiquido)), total = saftDinheiro(gravado);
        e.avisos.documento(AvisoBaseDifere, QString(), QStringLiteral("%1: %2 ≠ %3").arg(d.numeroDocumento, linhas, total),
                           QStringLiteral("Documento %1: base tributável das linhas (%2) difere do total gravado (%3).")
                               .arg(d.numeroDocumento, linhas, total));
    }
}

// The document a credit or debit note corrects (by its stored uid, else a
// number in its texts) and the note's reason.
void lerReferenciaNota(EstadoSaft &e, const ConsultaSaft &q, SaftDocumento &d)
{
    const QString origem = q.texto(DocOrigemUid).trimmed();
    if (!origem.isEmpty()) {
        // The stored uid comes first because it names one document; the search in the texts below
        // runs only when there is no uid or the lookup finds nothing.
        e.qOrigem.ligar(0, origem);
        if (e.qOrigem.executar() && e.qOrigem.proxima())
            d.referenciaOrigem = numeroDoc(e.qOrigem.texto(0), e.qOrigem.texto(1), e.qOrigem.inteiro(2));
        e.verLeitura(e.qOrigem);
    }
    if (d.referenciaOrigem.isEmpty()) {
        // Two capitals, a space, a series without spaces or slashes, a slash and digits: "Anula FT
        // 25A1/17" yields "FT 25A1/17". The payment text is placed before the notes, so a number
        // found there wins.
        static const QRegularExpression ref(QStringLiteral("([A-Z]{2} [^ /]+/\\d+)"));
        const QRegularExpressionMatch m = ref.match(q.texto(DocFormaPag) + QLatin1Char(' ') + q.texto(DocObs));
        if (m.hasMatch())
            d.referenciaOrigem = m.captured(1);
    }
    if (d.referenciaOrigem.isEmpty())
        e.avisos.documento(AvisoNcSemReferencia, QString(), d.numeroDocumento,
                           QStringLiteral("Nota de crédito %1 sem referência ao documento de origem.")
                               .arg(d.numeroDocumento));
    // The reason falls back from the note's own field to the payment text and then to a fixed
    // word, so there is always something to write in the Reason element.
    QString motivo = q.texto(DocMotivoNc).trimmed();
    if (motivo.isEmpty())
        motivo = q.texto(DocFormaPag);
    if (motivo.isEmpty())
        motivo = QStringLiteral("Anulação");
    d.motivoNota = saftTexto(motivo, 50, true);
}

// The date, period month, entry date and status date of a document.
void lerDatas(const QString &data, const QString &dataSistema, const QString &hora, SaftDocumento &d)
{
    d.dataDocumento = data.left(10);
    d.mesPeriodo = mesDe(d.dataDocumento);
    // A document without a stored entry date takes its own date, joined to the same time of day.
    d.dataSistema = saftDataHora(dataSistema.isEmpty() ? d.dataDocumento : dataSistema, hora);
    d.dataSituacao = d.dataSistema;
}

QString atcudOuZero(const QString &atcud)
{
    const QString t = atcud.trimmed();
    return t.isEmpty() ? QStringLiteral("0") : t;
}

void prepararLeituras(const FonteSaft &fonte, EstadoSaft &e, LeiturasDocumentos &l)
{
    const auto preparar = [&](ConsultaSaft &q, const char *sql) { q.preparar(fonte, sql); };
    // The period's documents come in type, series and number order from their
    // own index; the date is tested as +d_doc so that SQLite walks that index
    // instead of the date index followed by a sort of the whole period.
    // Only the columns the export reads.
    // Both line queries have the columns in ColunaLinha order.
    preparar(e.linhasDoc.q, "SELECT l.doc_id, l.iva, l.quantidade, l.valor, l.com_iva, l.codigo, l.designacao, "
                            "l.artigo_uid, l.unidade, l.desconto, l.iva_isencao, l.iva_isencao_mencao FROM docs d "
                            "JOIN doc_linhas l ON l.doc_id = d.id WHERE +d.d_doc BETWEEN ? AND ? AND d.doc_type IN "
                            "('FT','FS','FR','NC','ND') AND (l.opr = 1 OR l.opr IS NULL) "
                            "ORDER BY d.doc_type, d.doc_serie, d.numero, d.id, l.linha_f, l.id");
    // NULL holds the place of com_iva, which this query does not read; without it every later
    // column would move one position to the left.
    preparar(e.linhasCm.q, "SELECT l.consulta_id, l.iva, l.quantidade, l.valor, NULL, l.codigo, l.designacao, "
                           "l.artigo_uid, l.unidade, l.desconto FROM consultas c JOIN consulta_linhas l ON l.consulta_id = c.id "
                           "WHERE +c.d_doc BETWEEN ? AND ? ORDER BY c.doc_type, c.doc_serie, c.numero, c.id, l.linha_f, l.id");
    // The LEFT JOIN keeps a billed consultation whose own row cannot be found, as its number is
    // stored in doc_consultas.
    preparar(e.consultasDoc.q, "SELECT dc.doc_id, dc.cm_doc_type, dc.cm_serie, dc.cm_numero, c.d_doc FROM docs d "
                               "JOIN doc_consultas dc ON dc.doc_id = d.id LEFT JOIN consultas c ON c.id = dc.consulta_id "
                               "WHERE +d.d_doc BETWEEN ? AND ? AND d.doc_type IN ('FT','FS','FR','NC','ND') "
                               "ORDER BY d.doc_type, d.doc_serie, d.numero, d.id, dc.cm_numero");
    preparar(e.qOrigem, "SELECT doc_type, doc_serie, numero FROM docs WHERE uid = ? LIMIT 1");
    // If several articles share a uid, the one with the highest rowid is taken; the lookup by code
    // below takes the lowest.
    preparar(e.qIsencaoUid, "SELECT iva_isencao FROM artigos WHERE uid = ? ORDER BY rowid DESC LIMIT 1");
    preparar(e.qIsencaoCodigo, "SELECT iva_isencao FROM artigos WHERE codigo = ? ORDER BY rowid LIMIT 1");
    preparar(e.pagamentos.q, "SELECT p.doc_id, p.metodo_cod, p.valor FROM docs d JOIN doc_pagamentos p ON p.doc_id = d.id "
                             "WHERE +d.d_doc BETWEEN ? AND ? AND d.doc_type IN ('FT','FS','FR','NC','ND') "
                             "ORDER BY d.doc_type, d.doc_serie, d.numero, d.id, p.id");
    // Not a walk: it is bound to one receipt id and run again for each receipt. The LEFT JOIN
    // keeps lines whose document is not in docs, which then rely on the stored doc_ref.
    preparar(e.qLinhasRecibo, "SELECT rl.doc_ref, rl.valor, d.d_doc, d.doc_type, d.doc_serie, d.numero "
                              "FROM recibo_linhas rl LEFT JOIN docs d ON d.id = rl.doc_id "
                              "WHERE rl.recibo_id = ? ORDER BY rl.id");
    // Columns in ColunaDoc, ColunaCm and ColunaRecibo order.
    preparar(l.vendas, "SELECT id, doc_type, doc_serie, numero, anulado, tot_valor, tot_liquido, key_bin, key_version, "
                       "atcud, d_doc, d_sys, h_doc, num_operador, contribuinte, nome_cf, cliente_morada, cliente_cp, "
                       "cliente_localidade, doc_origem_uid, des_form_pag, obs, nc_motivo, gt_global_ref, gt_global_data, "
                       "uid FROM docs WHERE +d_doc BETWEEN ? AND ? AND doc_type IN ('FT','FS','FR','NC','ND') "
                       "ORDER BY doc_type, doc_serie, numero, id");
    preparar(l.consultas, "SELECT id, doc_type, doc_serie, numero, anulado, consolidada, tot_valor, key_bin, key_version, "
                          "atcud, d_doc, d_sys, h_doc, num_operador FROM consultas WHERE +d_doc BETWEEN ? AND ? "
                          "ORDER BY doc_type, doc_serie, numero, id");
    // d_doc stands without the plus sign here, so SQLite is free to use a date index for this
    // query and sort the result.
    preparar(l.recibos, "SELECT id, doc_type, doc_serie, numero, anulado, valor, atcud, d_doc, h_doc, num_operador, "
                        "num_form_pag, contribuinte, nome_cf FROM recibos WHERE d_doc BETWEEN ? AND ? "
                        "ORDER BY doc_type, doc_serie, numero, id");
}

// Whether any document of the period's id range bills a consultation: the
// walk of the billed consultations is left out when none does.
bool haConsultasFaturadas(const FonteSaft &fonte, const QString &de, const QString &ate)
{
    ConsultaSaft q;
    // The range from lowest to highest id can also hold documents of other dates, so the answer
    // may be yes without need, but never no when a document of the period has such a row. A period
    // without documents gives NULL bounds, which match nothing, hence false. The numbered
    // parameters let two bound dates serve both subqueries.
    if (executarPeriodo(fonte, q, "SELECT EXISTS (SELECT 1 FROM doc_consultas WHERE doc_id BETWEEN "
                                  "(SELECT MIN(id) FROM docs WHERE d_doc BETWEEN ?1 AND ?2) AND "
                                  "(SELECT MAX(id) FROM docs WHERE d_doc BETWEEN ?1 AND ?2))", de, ate)
        && q.proxima())
        return q.inteiro(0) != 0;
    // Reached when the check cannot be run or gives no row. Walking for nothing only costs time,
    // while skipping the walk could lose references.
    return true;
}

} // namespace

bool iniciarLeituras(const FonteSaft &fonte, EstadoSaft &e, LeiturasDocumentos &l, const QString &de,
                     const QString &ate, QString &erro)
{
    prepararLeituras(fonte, e, l);
    if (!executarNoPeriodo(l.vendas, de, ate)) {
        erro = l.vendas.erro();
        return false;
    }
    const bool comConsultas = haConsultasFaturadas(fonte, de, ate);
    for (CaminhadaSaft *c : {&e.linhasDoc, &e.linhasCm, &e.consultasDoc, &e.pagamentos}) {
        // The walk stays prepared but is not run, so it has no rows to offer when the documents
        // are read.
        if (c == &e.consultasDoc && !comConsultas)
            continue;
        if (!executarNoPeriodo(c->q, de, ate)) {
            erro = c->q.erro();
            return false;
        }
        // Moves the walk to its first row, since the readers test the current row before they
        // advance.
        c->avancar();
    }
    return true;
}

QString numeroDoc(const QString &tipo, const QString &serie, qint64 numero)
{
    // A qint64 needs at most 20 characters with its sign, so to_chars always has room in 24. It
    // writes no terminator, hence the length n.
    char b[24];
    const int n = int(std::to_chars(b, b + sizeof b, numero).ptr - b);
    QString r;
    r.reserve(tipo.size() + serie.size() + 2 + n);
    r.append(tipo).append(QLatin1Char(' ')).append(serie).append(QLatin1Char('/')).append(QLatin1String(b, n));
    return r;
}

bool lerDocumentoVenda(EstadoSaft &e, const ConsultaSaft &q, SaftDocumento &d, bool &anulado)
{
    const auto v = [&](ColunaDoc n) { return q.texto(n); };
    const qint64 id = q.inteiro(DocId);
    const QString tipo = v(DocTipo);
    d.numeroDocumento = numeroDoc(tipo, v(DocSerie), q.inteiro(DocNumero));
    // Consultations and payments are taken before the test for lines. A document left out must
    // still use up its rows, or the walks would stop on them and later documents would find none.
    QList<QPair<QString, QString>> refs = lerConsultasFaturadas(e, id);
    QList<QPair<QString, double>> pagamentos =
        lerPagamentos(e, id, tipo == QLatin1String("FR") || tipo == QLatin1String("FS"));
    double soma = 0.0;
    d.linhasDoc = saftLerLinhas(e, e.linhasDoc, id, soma, false, d.numeroDocumento);
    if (d.linhasDoc.isEmpty()) {
        e.avisos.documento(AvisoSemLinhas, QString(), d.numeroDocumento,
                           QStringLiteral("Documento %1 sem linhas — ignorado.").arg(d.numeroDocumento));
        return false;
    }
    // Set only from here on: when the function returns false, the caller's variable keeps its old
    // value.
    anulado = q.inteiro32(DocAnulado) == 1;
    lerTotais(e, q, soma, d);
    d.assinatura = q.bytes(DocChave);
    const int versao = q.inteiro32(DocVersaoChave);
    // A stored signature stays as raw bytes, which the writer encodes straight into its output,
    // and hashAssinatura is left unset. Only without a signature are both texts set here, to "0".
    if (d.assinatura.isEmpty())
        d.hashAssinatura = assinaturaBase64(d.assinatura, versao, d.controloHash);
    else
        d.controloHash = QString::number(versao < 1 ? 1 : versao);
    d.codigoAtcud = atcudOuZero(v(DocAtcud));
    d.situacao = anulado ? QStringLiteral("A") : QStringLiteral("N");
    lerDatas(v(DocData), v(DocDataSistema), v(DocHora), d);
    d.operadorOrigem = QString::number(q.inteiro(DocOperador));
    // The customers are registered: a NIF seen before gives its id at once.
    d.clienteId = e.idsClientes.texto(q, DocContribuinte, [&](const QString &nif) {
        return saftRegistarCliente(e, nif, v(DocNome), v(DocMorada), v(DocCp), v(DocLocalidade));
    });
    d.tipoDocumento = tipo;
    // Only credit notes go on the debit side; debit notes are credited like invoices, although
    // both carry a reference and a reason.
    d.ladoDebito = tipo == QLatin1String("NC");
    if (tipo == QLatin1String("NC") || tipo == QLatin1String("ND"))
        lerReferenciaNota(e, q, d);
    d.referenciasEncomenda.swap(refs);
    // The transport document is added after the consultations, so the writer lists it as the last
    // order reference.
    const QString gt = v(DocGtRef).trimmed();
    if (!gt.isEmpty())
        d.referenciasEncomenda.append({gt, v(DocGtData).left(10)});
    d.pagamentosDoc.swap(pagamentos);
    return true;
}

bool lerConsulta(EstadoSaft &e, const ConsultaSaft &q, SaftDocumento &d)
{
    d.tipoDocumento = QStringLiteral("CM");
    // The stored type shapes only the number; tipoDocumento is "CM" whatever the row holds.
    QString tipo = q.texto(CmTipo);
    if (tipo.isEmpty())
        tipo = QStringLiteral("CM");
    d.numeroDocumento = numeroDoc(tipo, q.texto(CmSerie), q.inteiro(CmNumero));
    double soma = 0.0;
    d.linhasDoc = saftLerLinhas(e, e.linhasCm, q.inteiro(CmId), soma, true, d.numeroDocumento);
    if (d.linhasDoc.isEmpty()) {
        e.avisos.documento(AvisoCmSemLinhas, QString(), d.numeroDocumento,
                           QStringLiteral("Consulta de mesa %1 sem linhas — ignorada.").arg(d.numeroDocumento));
        return false;
    }
    // Voided is tested before consolidated, so a consultation marked as both gets "A".
    d.situacao = q.inteiro32(CmAnulado) == 1       ? QStringLiteral("A")
                 : q.inteiro32(CmConsolidada) == 1 ? QStringLiteral("F")
                                                   : QStringLiteral("N");
    d.totalBruto = arredondarCasas(std::fabs(q.real(CmTotValor)), 2);
    d.totalLiquido = arredondarCasas(soma, 2);
    d.totalImposto = arredondarCasas(d.totalBruto - d.totalLiquido, 2);
    // Here the signature is encoded at once and d.assinatura stays empty, which makes the writer
    // take the text in hashAssinatura.
    d.hashAssinatura = assinaturaBase64(q.bytes(CmChave), q.inteiro32(CmVersaoChave), d.controloHash);
    d.codigoAtcud = atcudOuZero(q.texto(CmAtcud));
    lerDatas(q.texto(CmData), q.texto(CmDataSistema), q.texto(CmHora), d);
    d.operadorOrigem = QString::number(q.inteiro(CmOperador));
    // The consultation query has no customer columns, so the customer is registered with empty
    // fields.
    d.clienteId = saftRegistarCliente(e, QString(), QString(), QString(), QString(), QString());
    return true;
}

bool lerRecibo(EstadoSaft &e, const ConsultaSaft &q, SaftRecibo &r)
{
    QString tipo = q.texto(RecTipo);
    if (tipo.isEmpty())
        tipo = QStringLiteral("RG");
    r.numeroRecibo = numeroDoc(tipo, q.texto(RecSerie), q.inteiro(RecNumero));
    const QString dataRecibo = q.texto(RecData);
    e.qLinhasRecibo.ligar(0, q.inteiro(RecId));
    if (e.qLinhasRecibo.executar()) {
        ConsultaSaft &l = e.qLinhasRecibo;
        while (l.proxima()) {
            SaftReciboLinha rl;
            QString ref = l.texto(0).trimmed();
            // The stored reference is preferred. Without one, the number is built from the joined
            // document, and if that is missing too the line gets the constant for unknown.
            if (ref.isEmpty() && !l.texto(3).isEmpty())
                ref = numeroDoc(l.texto(3), l.texto(4), l.inteiro(5));
            rl.documentoOrigem = ref.isEmpty() ? SAFT_DESCONHECIDO : ref;
            const QString dFat = l.texto(2);
            // When the joined document gives no date, the receipt's own date stands in, so the
            // line has a date whenever the receipt has one.
            rl.dataFatura = (dFat.isEmpty() ? dataRecibo : dFat).left(10);
            rl.valorAlocado = std::fabs(l.real(1));
            r.linhasRecibo.append(rl);
        }
    }
    // Called whether or not the query ran. A failed run also leaves the list empty, so the receipt
    // is then left out like one without lines.
    e.verLeitura(e.qLinhasRecibo);
    if (r.linhasRecibo.isEmpty()) {
        e.avisos.documento(AvisoReciboSemLinhas, QString(), r.numeroRecibo,
                           QStringLiteral("Recibo %1 sem linhas — ignorado.").arg(r.numeroRecibo));
        return false;
    }
    r.situacaoRecibo = q.inteiro32(RecAnulado) == 1 ? QStringLiteral("A") : QStringLiteral("N");
    r.valorRecibo = arredondarCasas(std::fabs(q.real(RecValor)), 2);
    r.atcudRecibo = atcudOuZero(q.texto(RecAtcud));
    r.dataTransacao = dataRecibo.left(10);
    r.periodoRecibo = mesDe(r.dataTransacao);
    // Receipts have no separate entry date among their columns, so it is made from the receipt's
    // date and time.
    r.dataSistemaRecibo = saftDataHora(r.dataTransacao, q.texto(RecHora));
    r.operadorRecibo = QString::number(q.inteiro(RecOperador));
    r.mecanismoPagamento = mecanismoPagamento(q.inteiro32(RecFormaPag));
    r.clienteRecibo = saftRegistarCliente(e, q.texto(RecContribuinte), q.texto(RecNome), QString(), QString(),
                                          QString());
    return true;
}
