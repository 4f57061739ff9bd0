/*
 * Reads the dashboard figures, the documents of a day and the lines of a document for the
 * management screens. Each typed reader first asks servidorRemoto(): when that gives a server, the
 * whole call is answered there and no local SQL runs. Otherwise it queries m_db, hands the text of
 * a failure to definirUltimoErro and reports success through the optional ok. The Qml methods wrap
 * the typed readers and turn their results into variant maps or lists. Payments are grouped and
 * labelled by an integer code, where the methods' stored codes share one number space with the
 * codes defined here.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"
#include "gestao/DocumentoGestao.h"
#include "gestao/EstatisticasGestao.h"
#include "gestao/LinhaDocGestao.h"
#include "gestao/RotuloMetodoPagamento.h"
#include "i18n/I18n.h"
#include "pagamento/MetodoPagamento.h"

#include <QHash>
#include <QMap>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Runs a statement with its bound values; false when it cannot run or gives no row.
bool linhaUnica(QSqlQuery &q, const QString &sql, const QVariantList &valores)
{
    // On success q stands on the first row, ready for value(). The aggregate queries without GROUP
    // BY that use this give one row even over an empty table, so false means an SQL failure for
    // them.
    if (!q.prepare(sql))
        return false;
    // Values are bound by position, so the list must follow the order of the question marks in the
    // statement.
    for (const QVariant &v : valores)
        q.addBindValue(v);
    return q.exec() && q.next();
}

// Prepares and runs a statement with its bound values.
bool correr(QSqlQuery &q, const QString &sql, const QVariantList &valores)
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : valores)
        q.addBindValue(v);
    // q is left before the first row and an empty result still counts as success; callers loop
    // with next().
    return q.exec();
}

// The codes the lists add to the methods' stored codes.
constexpr int kCodigoCredito = -1;  // a document on a current account
// The -1 of kCodigoCredito is also written as a literal in the CASE expressions of the document
// queries, so constant and SQL must change together.
constexpr int kCodigoRecibos = -2;  // the day's customer receipts
constexpr int kCodigoDesconhecido = 0;

// A document's stored single-method code as the lists count it.
int codigoDaLista(int codigo)
{
    // Codes that match no stored method collapse into 0, so they share one entry instead of giving
    // one each.
    return codigo == kCodigoCredito || metodoPagamentoGuardado(codigo) ? codigo : kCodigoDesconhecido;
}

} // namespace

// Stored methods are looked up first, then the two list codes; whatever is left gets the label for
// an unknown method.
QString rotuloMetodoPagamento(int codigo)
{
    if (const MetodoPagamento *m = metodoPagamentoGuardado(codigo))
        return m->pictogramaLista + QLatin1Char(' ') + m->nome();
    if (codigo == kCodigoCredito)
        return QStringLiteral("\U0001F9FE ") + I18n::t(QStringLiteral("gestao.metodo_credito"));
    if (codigo == kCodigoRecibos)
        return QStringLiteral("\U0001F4B0 ") + I18n::t(QStringLiteral("gestao.metodo_recibos"));
    return I18n::t(QStringLiteral("pagamento.metodo_outro_desconhecido"));
}

// Each figure has its own statement. One that fails leaves its figure at zero while the rest are
// filled, so a caller needs ok to tell a failed read from a day without sales.
EstatisticasGestao DatabaseManager::gestaoEstatisticas(bool *ok)
{
    // terminal: forwarded as "gestao_estatisticas".
    if (ServidorRemoto *s = servidorRemoto())
        return s->gestaoEstatisticas(ok);
    // The days come from the program's clock, the one that dates documents.
    const QDate hoje = Relogio::hoje();
    // In yyyy-MM-dd form text order is date order, which the range test on the month relies on.
    const QString dia = hoje.toString(QStringLiteral("yyyy-MM-dd"));
    // addDays crosses month and year ends: on 1 January this is 31 December of the year before.
    const QString ontem = hoje.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const QDate inicioMes(hoje.year(), hoje.month(), 1);
    EstatisticasGestao e;
    QString erro;
    // The first failing statement is the one reported; the others still run.
    const auto falhou = [&erro](const QSqlQuery &q) {
        if (erro.isEmpty())
            erro = textoErroSql(q);
    };
    {
        // The block ends the query's life before the next one starts, so its result is not held
        // open during the later reads.
        QSqlQuery q(m_db);
        // SUM over no rows is NULL, which COALESCE turns into 0. No document type is filtered out,
        // so credit notes are counted too and their amounts enter the sum as stored.
        if (linhaUnica(q, QStringLiteral("SELECT COUNT(*), COALESCE(SUM(tot_valor), 0) FROM docs "
                                         "WHERE d_doc = ? AND anulado = 0"),
                       {dia})) {
            e.docs_hoje = q.value(0).toInt();
            e.vendas_hoje = q.value(1).toDouble();
        } else {
            falhou(q);
        }
    }
    {
        QSqlQuery q(m_db);
        if (linhaUnica(q, QStringLiteral("SELECT COALESCE(SUM(tot_valor), 0) FROM docs WHERE d_doc = ? AND anulado = 0"),
                       {ontem}))
            e.vendas_ontem = q.value(0).toDouble();
        else
            falhou(q);
    }
    {
        // The day bounds keep the scan on the date index; the month test decides.
        QSqlQuery q(m_db);
        // The upper bound is the first day of the next month and is excluded: in December 2024 the
        // range runs from 2024-12-01 up to, but without, 2025-01-01. The %1 takes an SQL
        // expression from db_sqlAnoMes, so it is filled as text before the three values are bound.
        if (linhaUnica(q, QStringLiteral("SELECT COALESCE(SUM(tot_valor), 0) FROM docs WHERE d_doc >= ? AND d_doc < ? "
                                         "AND %1 = ? AND anulado = 0")
                              .arg(db_sqlAnoMes(m_db, QStringLiteral("d_doc"))),
                       {inicioMes.toString(QStringLiteral("yyyy-MM-dd")),
                        inicioMes.addMonths(1).toString(QStringLiteral("yyyy-MM-dd")),
                        hoje.toString(QStringLiteral("yyyy-MM"))}))
            e.vendas_mes = q.value(0).toDouble();
        else
            falhou(q);
    }
    {
        QSqlQuery q(m_db);
        // DISTINCT counts a table once even with several open accounts. Accounts with a zero total
        // or without a positive table id are left out.
        if (linhaUnica(q, QStringLiteral("SELECT COUNT(DISTINCT mesa_id) FROM contas_abertas WHERE total > 0 AND mesa_id > 0"),
                       {}))
            e.mesas_abertas = q.value(0).toInt();
        else
            falhou(q);
    }
    {
        QSqlQuery q(m_db);
        // A NULL in apagado is read as not deleted; desactivo has no such default, so a NULL there
        // keeps the article out of the count.
        if (linhaUnica(q, QStringLiteral("SELECT COUNT(*) FROM artigos WHERE desactivo = 0 AND COALESCE(apagado, 0) = 0"),
                       {}))
            e.artigos_ativos = q.value(0).toInt();
        else
            falhou(q);
    }

    // Split payments, single-method documents and receipts are all added up here by code before
    // labels are made, so a method found in more than one source ends as one entry.
    QMap<int, EstatisticaMetodo> porCodigo;
    const auto somar = [&](int codigo, int n, double total) {
        // operator[] creates a zeroed entry the first time a code is seen.
        EstatisticaMetodo &m = porCodigo[codigo];
        m.n += n;
        m.total += total;
    };
    {
        QSqlQuery q(m_db);
        // Counts payment parts, not documents: a sale of 30 paid as 10 with one method and 20 with
        // another adds one to the count of each, with totals of 10 and 20.
        if (correr(q, QStringLiteral("SELECT dp.metodo_cod, COUNT(*), COALESCE(SUM(dp.valor), 0) FROM doc_pagamentos dp "
                                     "JOIN docs d ON d.id = dp.doc_id WHERE d.d_doc = ? AND d.anulado = 0 "
                                     "GROUP BY dp.metodo_cod"),
                   {dia}))
            while (q.next())
                somar(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble());
        else
            falhou(q);
    }
    {
        QSqlQuery q(m_db);
        // NOT EXISTS leaves out the documents already counted through their parts, which would
        // otherwise enter twice. The full total of the others goes to their single method, or to
        // -1 for an FT or a payment text starting with CREDITO.
        if (correr(q, QStringLiteral("SELECT CASE WHEN d.doc_type = 'FT' OR d.des_form_pag LIKE 'CREDITO%' THEN -1 "
                                     "ELSE d.num_form_pag END AS cod, COUNT(*), COALESCE(SUM(d.tot_valor), 0) "
                                     "FROM docs d WHERE d.d_doc = ? AND d.anulado = 0 "
                                     "AND NOT EXISTS (SELECT 1 FROM doc_pagamentos dp WHERE dp.doc_id = d.id) "
                                     "GROUP BY cod"),
                   {dia})) {
            while (q.next()) {
                const QVariant v = q.value(0);
                // A NULL method becomes 0 here, and codes without a stored method join it, so
                // several SQL groups may add to the same entry.
                somar(codigoDaLista(v.isNull() ? kCodigoDesconhecido : v.toInt()), q.value(1).toInt(),
                      q.value(2).toDouble());
            }
        } else {
            falhou(q);
        }
    }
    {
        QSqlQuery q(m_db);
        if (linhaUnica(q, QStringLiteral("SELECT COUNT(*), COALESCE(SUM(valor), 0) FROM recibos "
                                         "WHERE d_doc = ? AND anulado = 0"),
                       {dia})) {
            // Without this test a day with no receipts would still show a receipts entry at zero.
            if (q.value(0).toInt() > 0)
                somar(kCodigoRecibos, q.value(0).toInt(), q.value(1).toDouble());
        } else {
            falhou(q);
        }
    }
    for (auto it = porCodigo.begin(); it != porCodigo.end(); ++it) {
        it->metodo = rotuloMetodoPagamento(it.key());
        e.por_metodo << *it;
    }
    // The map hands its entries over in ascending code order, and the stable sort keeps that order
    // between equal totals: with 50 each, code -1 stays ahead of code 1.
    std::stable_sort(e.por_metodo.begin(), e.por_metodo.end(),
                     [](const EstatisticaMetodo &a, const EstatisticaMetodo &b) { return a.total > b.total; });
    if (!erro.isEmpty())
        definirUltimoErro(erro);
    if (ok)
        *ok = erro.isEmpty();
    return e;
}

// No ok is passed on, so a local statement that fails reaches the caller as a zero figure.
QVariantMap DatabaseManager::gestaoEstatisticasQml()
{
    return gestaoEstatisticas().paraMapa();
}

// Works in three reads: the documents, their payment parts and the credit notes on them. The
// results are joined in memory by document id and by uid. A failure in any of the three returns an
// empty list, not a partial one.
QList<DocumentoGestao> DatabaseManager::gestaoDocumentos(const QString &data, bool *ok)
{
    // terminal: forwarded as "gestao_documentos".
    if (ServidorRemoto *s = servidorRemoto())
        return s->gestaoDocumentos(data, ok);
    // Set to false up front so that the early returns report failure; the value turns true after
    // the last read.
    if (ok)
        *ok = false;
    // Every document of the day: the documents tab is where they are credited
    // and printed again, so none may be left out.
    QList<DocumentoGestao> lista;
    // uids and formas run parallel to lista: index i is the same document in all three. They hold
    // columns that DocumentoGestao has no field for, so the three must be appended together and
    // lista must not be reordered before the end.
    QList<QString> uids;
    QList<int> formas; // the single-method code; -1 on credit
    {
        QSqlQuery q(m_db);
        // The left joins keep a document whose operator or customer row is gone, and voided
        // documents are read as well. An NC is put on -1 here, while the dashboard query does so
        // just for FT and CREDITO.
        if (!correr(q, QStringLiteral("SELECT d.id, d.doc_type, d.doc_serie, d.numero, d.d_doc, d.h_doc, "
                                      "d.des_form_pag, d.nome_cf, d.contribuinte, u.nome AS operador, d.tot_valor, "
                                      "d.tot_iva, d.tot_liquido, d.anulado, d.uid, COALESCE(c.nome, ''), "
                                      "CASE WHEN d.doc_type IN ('FT', 'NC') OR d.des_form_pag LIKE 'CREDITO%' "
                                      "THEN -1 ELSE COALESCE(d.num_form_pag, 0) END FROM docs d "
                                      "LEFT JOIN utilizadores u ON u.id = d.num_operador "
                                      "LEFT JOIN clientes c ON c.contribuinte = d.contribuinte WHERE d.d_doc = ? "
                                      "ORDER BY d.id DESC"),
                    {data})) {
            definirUltimoErro(textoErroSql(q));
            return {};
        }
        while (q.next()) {
            DocumentoGestao d;
            d.id = q.value(0).toInt();
            d.doc_type = q.value(1).toString();
            d.doc_serie = q.value(2).toString();
            d.numero = q.value(3).toInt();
            d.d_doc = q.value(4).toString();
            d.h_doc = q.value(5).toString();
            d.des_form_pag = q.value(6).toString();
            d.nome_cf = q.value(7).toString();
            d.contribuinte = q.value(8).toString();
            d.operador = q.value(9).toString();
            d.tot_valor = q.value(10).toDouble();
            d.tot_iva = q.value(11).toDouble();
            d.tot_liquido = q.value(12).toDouble();
            d.anulado = q.value(13).toInt() != 0;
            // Values are read by column position, so a change to the SELECT list must be carried
            // through here. Columns 14 and 16 go to the side lists below.
            d.nome_cliente = q.value(15).toString();
            lista << d;
            uids << q.value(14).toString();
            formas << q.value(16).toInt();
        }
    }
    // The payment parts of the day's documents; a document without any was
    // paid by its single method, or is on a current account.
    {
        QHash<int, int> posicao;
        for (int i = 0; i < lista.size(); ++i)
            posicao.insert(lista.at(i).id, i);
        QSqlQuery q(m_db);
        // The subquery picks the day's documents again, which needs one bound value however many
        // there are. Ordering by the part's id keeps the parts of each document in the order they
        // were stored.
        if (!correr(q, QStringLiteral("SELECT doc_id, metodo_cod, valor FROM doc_pagamentos WHERE doc_id IN "
                                      "(SELECT id FROM docs WHERE d_doc = ?) ORDER BY id"),
                    {data})) {
            definirUltimoErro(textoErroSql(q));
            return {};
        }
        while (q.next()) {
            // A part may belong to a document that lista does not hold, such as one saved after
            // the first read; -1 marks it and it is skipped.
            const int i = posicao.value(q.value(0).toInt(), -1);
            if (i >= 0)
                lista[i].pagamentos.append({q.value(1).toInt(), q.value(2).toDouble()});
        }
        for (int i = 0; i < lista.size(); ++i) {
            DocumentoGestao &d = lista[i];
            if (!d.pagamentos.isEmpty())
                continue;
            // Gives a document without stored parts one part over its whole total, so that each
            // document leaves this loop with at least one: code -1 and a total of 25 become the
            // single part {-1, 25}.
            d.pagamentos.append({codigoDaLista(formas.at(i)), d.tot_valor});
        }
    }
    // Credit notes on the day's documents only: the origin index serves them, so
    // the list does not grow with the shop's history. The highest id wins. A
    // document whose credit note cannot be read would show as normal: the
    // whole read fails instead.
    QHash<QString, QString> refs;
    {
        QSqlQuery q(m_db);
        // The date tested is that of the original document, so a credit note issued days later
        // still marks it. A voided note does not.
        if (!correr(q, QStringLiteral("SELECT doc_origem_uid, doc_serie, numero FROM docs WHERE doc_type = 'NC' "
                                      "AND anulado = 0 AND doc_origem_uid IS NOT NULL AND doc_origem_uid <> '' "
                                      "AND doc_origem_uid IN (SELECT uid FROM docs WHERE d_doc = ? "
                                      "AND uid IS NOT NULL AND uid <> '') ORDER BY id"),
                    {data})) {
            definirUltimoErro(textoErroSql(q));
            return {};
        }
        // insert() replaces the value of a key already present, so ascending ids leave the last
        // note standing: after A/3 and then A/7 the reference is "NC A/7".
        while (q.next())
            refs.insert(q.value(0).toString(),
                        QStringLiteral("NC %1/%2").arg(q.value(1).toString(), q.value(2).toString()));
    }
    // A document without a uid cannot be matched to a note and keeps an empty nc_ref, as does one
    // whose uid is not in refs.
    for (int i = 0; i < lista.size(); ++i)
        if (!uids[i].isEmpty())
            lista[i].nc_ref = refs.value(uids[i]);
    if (ok)
        *ok = true;
    return lista;
}

QVariantList DatabaseManager::gestaoDocumentosQml(const QString &data)
{
    QVariantList lista;
    // numDoc joins type, series and number, as in "FT A/12". The arg() with three strings fills
    // them in one pass, so a percent sign inside the series is not taken for a placeholder.
    for (const DocumentoGestao &d : gestaoDocumentos(data))
        lista << QVariantMap{{QStringLiteral("id"), d.id},
                             {QStringLiteral("numDoc"),
                              QStringLiteral("%1 %2/%3").arg(d.doc_type, d.doc_serie, QString::number(d.numero))},
                             {QStringLiteral("h_doc"), d.h_doc},
                             {QStringLiteral("nome_cf"), d.nome_cf},
                             {QStringLiteral("contribuinte"), d.contribuinte},
                             {QStringLiteral("des_form_pag"), d.des_form_pag},
                             {QStringLiteral("tot_valor"), d.tot_valor},
                             {QStringLiteral("anulado"), d.anulado},
                             {QStringLiteral("doc_type"), d.doc_type},
                             {QStringLiteral("nc_ref"), d.nc_ref}};
    return lista;
}

QList<LinhaDocGestao> DatabaseManager::gestaoLinhasDoc(int docId, bool *ok)
{
    // terminal: forwarded as "gestao_linhas_doc".
    if (ServidorRemoto *s = servidorRemoto())
        return s->gestaoLinhasDoc(docId, ok);
    QList<LinhaDocGestao> lista;
    QSqlQuery q(m_db);
    // Reads just the lines with opr = 1. A document without such lines gives an empty list with ok
    // true, so ok is what separates it from a failed read.
    const bool lido = correr(q, QStringLiteral("SELECT designacao, quantidade, preco_unit, iva, valor FROM doc_linhas "
                                               "WHERE doc_id = ? AND opr = 1 ORDER BY linha_f"),
                             {docId});
    if (ok)
        *ok = lido;
    if (!lido) {
        definirUltimoErro(textoErroSql(q));
        return lista;
    }
    // The columns are passed by position to the constructor, so the SELECT order must match its
    // parameters.
    while (q.next())
        lista << LinhaDocGestao{q.value(0).toString(), q.value(1).toDouble(), q.value(2).toDouble(),
                                q.value(3).toDouble(), q.value(4).toDouble()};
    return lista;
}

// The keys are those of LinhaDocGestao::paraJson, so a field added there reaches this list without
// a change here.
QVariantList DatabaseManager::gestaoLinhasDocQml(int doc_id)
{
    QVariantList lista;
    for (const LinhaDocGestao &l : gestaoLinhasDoc(doc_id))
        lista << l.paraJson().toVariantMap();
    return lista;
}
