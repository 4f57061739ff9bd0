/*
 * Holds the SQL that the cash close and the sales reports share, with the conversions around it.
 * db_filtroDocs and db_ligarFiltroDocs are a pair: one writes five placeholders, the other binds
 * them in the same order. db_vendasPeriodo uses both and passes its VAT sums through
 * linhasIvaResumo, while db_caixaSaldoEsperado works from the opening time alone, without an end.
 * Period bounds travel as "yyyy-MM-dd HH:mm:ss" text, the form db_textoDataHora gives to database
 * values.
 */
#include "caixa/DbCaixa.h"

#include "db/Arredondamento.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "pagamento/MetodoPagamento.h"

#include <QDateTime>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

// Takes a QDateTime or a text, whichever the database value holds. Null gives an empty text, and a
// text that fits none of the tried forms is returned unchanged.
QString db_textoDataHora(const QVariant &valor)
{
    if (valor.isNull())
        return QString();
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    if (valor.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = valor.toDateTime();
        if (dt.isValid())
            return dt.toString(fmt);
    }
    const QString texto = valor.toString();
    // The exact form is tried first, then the ISO forms, so a time written "T09:05:00.250" after
    // the date becomes " 09:05:00", without the fraction.
    QDateTime dt = QDateTime::fromString(texto, fmt);
    if (!dt.isValid())
        dt = QDateTime::fromString(texto, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(texto, Qt::ISODate);
    return dt.isValid() ? dt.toString(fmt) : texto;
}

QString db_nomeLojaTalao()
{
    const QString nome = AppFiscal::dadoLoja(QStringLiteral("nome"));
    return nome.isEmpty() ? AppFiscal::marca() : nome;
}

// The d_doc bounds repeat by day what the date-time bounds test exactly, so the database can
// narrow the rows on a plain column. An empty alias gives bare column names, for statements on
// docs alone.
QString db_filtroDocs(const QSqlDatabase &db, const QString &alias, int anulado)
{
    const QString p = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    const QString dh = db_sqlDataHora(db, p + QStringLiteral("d_doc"), p + QStringLiteral("h_doc"));
    return QStringLiteral("%1posto = ? AND %1anulado = %2 AND %1d_doc >= ? AND %1d_doc <= ? "
                          "AND %3 >= ? AND %3 <= ?")
        .arg(p)
        .arg(anulado ? 1 : 0)
        .arg(dh);
}

// Call it after prepare(). For a period from 22:00:00 on one day to 02:00:00 on the next, a
// document of 21:59:00 on the first day passes the day test and fails the date-time test, while
// 23:30:00 that day and 01:15:00 the next pass both.
void db_ligarFiltroDocs(QSqlQuery &q, int posto, const QString &inicio, const QString &fim)
{
    q.addBindValue(posto);
    // A date-time at or after inicio lies on inicio's day or later; one at or
    // before fim on fim's day or earlier (dates are 10 characters).
    q.addBindValue(inicio.left(10));
    q.addBindValue(fim.left(10));
    q.addBindValue(inicio);
    q.addBindValue(fim);
}

namespace {

// The stored codes of the methods that take cash into the drawer, for "IN (...)".
const QString &codigosNumerario()
{
    // Built on the first call and kept for the life of the process. The codes are numbers, so they
    // can be written straight into the SQL text.
    static const QString codigos = [] {
        QStringList l;
        for (const MetodoPagamento &m : metodosPagamento())
            if (m.numerario)
                l << QString::number(m.codigoGuardado);
        return l.join(QLatin1Char(','));
    }();
    return codigos;
}

// Sum of the first column of a one-row statement; ok false when it cannot run.
double somaUnica(QSqlQuery &q, bool *ok)
{
    *ok = q.exec() && q.next();
    return *ok ? q.value(0).toDouble() : 0.0;
}

} // namespace

// Adds cash documents, cash receipts, the opening float and the session's movements, for instance
// 120.50 + 30.00 + 100.00 - 50.00 = 200.50. Documents and receipts have no upper bound in time, so
// the result is the balance expected now. abertura must be "yyyy-MM-dd HH:mm:ss" text.
double db_caixaSaldoEsperado(const QSqlDatabase &db, int sessaoId, int posto, const QString &abertura,
                             double fundo)
{
    const QString dhDocs = db_sqlDataHora(db, QStringLiteral("d.d_doc"), QStringLiteral("d.h_doc"));
    const QString diaAbertura = abertura.left(10);
    bool ok = false;

    // Documents: their cash payment rows; without payment rows, the total of a
    // document paid in cash. d_doc >= the opening day keeps the scan on the date
    // index, inside the session.
    const QString &numerario = codigosNumerario();
    double documentos = 0.0;
    {
        QSqlQuery q(db);
        // A document of 50 paid 20 in cash and 30 by another method adds 20; one with payment rows
        // but none in cash adds 0. The two-argument arg() fills %1 and %2 in one pass.
        ok = q.prepare(QStringLiteral(
                 "SELECT COALESCE(SUM(CASE WHEN EXISTS (SELECT 1 FROM doc_pagamentos p WHERE p.doc_id = d.id) "
                 "THEN (SELECT COALESCE(SUM(p.valor), 0) FROM doc_pagamentos p "
                 "WHERE p.doc_id = d.id AND p.metodo_cod IN (%2)) "
                 "ELSE (CASE WHEN d.num_form_pag IN (%2) THEN d.tot_valor ELSE 0 END) END), 0) "
                 "FROM docs d WHERE d.posto = ? AND d.anulado = 0 AND d.d_doc >= ? AND %1 >= ?")
                          .arg(dhDocs, numerario));
        if (ok) {
            q.addBindValue(posto);
            q.addBindValue(diaAbertura);
            q.addBindValue(abertura);
            documentos = somaUnica(q, &ok);
        }
    }
    if (!ok) {
        // Runs when the detailed statement cannot be prepared or executed. It goes by the
        // document's own payment form, so a document counts in full or not at all.
        QSqlQuery q(db);
        documentos = 0.0;
        if (q.prepare(QStringLiteral("SELECT COALESCE(SUM(d.tot_valor), 0) FROM docs d WHERE d.posto = ? "
                                     "AND d.num_form_pag IN (%2) AND d.anulado = 0 AND d.d_doc >= ? AND %1 >= ?")
                          .arg(dhDocs, numerario))) {
            q.addBindValue(posto);
            q.addBindValue(diaAbertura);
            q.addBindValue(abertura);
            documentos = somaUnica(q, &ok);
        }
    }

    double recibos = 0.0;
    {
        QSqlQuery q(db);
        if (q.prepare(QStringLiteral("SELECT COALESCE(SUM(r.valor), 0) FROM recibos r WHERE r.posto = ? "
                                     "AND r.anulado = 0 AND r.num_form_pag IN (%2) AND r.d_doc >= ? AND %1 >= ?")
                          .arg(db_sqlDataHora(db, QStringLiteral("r.d_doc"), QStringLiteral("r.h_doc")), numerario))) {
            q.addBindValue(posto);
            q.addBindValue(diaAbertura);
            q.addBindValue(abertura);
            recibos = somaUnica(q, &ok);
        }
    }

    // Movements of the session; rows coded "A" or "F" (restored history) stay out.
    double movimentos = 0.0;
    {
        QSqlQuery q(db);
        // Tied to the session by id, so no station or time bound is needed. COALESCE keeps rows
        // with a null tm: NULL NOT IN (...) is not true and would drop them.
        if (q.prepare(QStringLiteral("SELECT COALESCE(SUM(valor), 0) FROM caixa WHERE sessao_id = ? "
                                     "AND mp = 1 AND COALESCE(tm, '') NOT IN ('A', 'F')"))) {
            q.addBindValue(sessaoId);
            movimentos = somaUnica(q, &ok);
        }
    }

    // Rounded once, at the end, to clear the residues left by summing doubles.
    return arredondarCentimos(((documentos + recibos) + fundo) + movimentos);
}

// Returns true when the totals were read, whatever happens to the lists; a list that fails leaves
// its text in erro if that is still empty. Rows are appended to r, so its lists should arrive
// empty.
bool db_vendasPeriodo(const QSqlDatabase &db, int posto, const QString &inicio, const QString &fim,
                      ResumoFechoCaixa &r, QString *erro)
{
    const QString filtro = db_filtroDocs(db, QString());
    const QString filtroD = db_filtroDocs(db, QStringLiteral("d"));
    // Runs one statement of the report; the first failure is the one reported.
    const auto correr = [&](QSqlQuery &q, const QString &sql) {
        if (q.prepare(sql)) {
            db_ligarFiltroDocs(q, posto, inicio, fim);
            if (q.exec())
                return true;
        }
        if (erro && erro->isEmpty())
            *erro = textoErroSql(q);
        return false;
    };

    bool totaisOk = false;
    {
        QSqlQuery q(db);
        // Aggregates without GROUP BY give one row even when no document matches, and COALESCE
        // turns its null sums into 0, so an empty period is a success with zeros.
        if (correr(q, QStringLiteral("SELECT COUNT(*), COALESCE(SUM(tot_liquido), 0), COALESCE(SUM(tot_iva), 0), "
                                     "COALESCE(SUM(tot_valor), 0) FROM docs WHERE ")
                          + filtro)
            && q.next()) {
            totaisOk = true;
            r.nDocs = q.value(0).toInt();
            r.totLiquido = q.value(1).toDouble();
            r.totIva = q.value(2).toDouble();
            r.totValor = q.value(3).toDouble();
        }
    }

    {
        QSqlQuery q(db);
        if (correr(q, QStringLiteral("SELECT p.metodo_label, COUNT(*), COALESCE(SUM(p.valor), 0) AS s "
                                     "FROM doc_pagamentos p JOIN docs d ON d.id = p.doc_id WHERE ")
                          + filtroD + QStringLiteral(" GROUP BY p.metodo_label ORDER BY s DESC, p.metodo_label")))
            while (q.next())
                r.porMetodo << FechoCaixaMetodo{q.value(0).toString(), q.value(1).toInt(), q.value(2).toDouble()};
    }

    {
        // One rate may sit in any of the four slots: merge by exact rate.
        QMap<double, FechoCaixaIva> porTaxa;
        for (int k = 1; k <= 4; ++k) {
            QSqlQuery q(db);
            if (!correr(q, QStringLiteral("SELECT suj_taxa%1, COALESCE(SUM(suj_valor%1), 0), "
                                          "COALESCE(SUM(suj_iva%1), 0) FROM docs WHERE %2 "
                                          "AND suj_taxa%1 IS NOT NULL GROUP BY suj_taxa%1")
                               .arg(k)
                               .arg(filtro)))
                continue;
            while (q.next()) {
                const double taxa = q.value(0).toDouble();
                FechoCaixaIva &e = porTaxa[taxa];
                e.taxa = taxa;
                e.base += q.value(1).toDouble();
                e.valor += q.value(2).toDouble();
            }
        }
        // Filtered only after the slots are merged, because a rate counts as zero or not on its
        // whole sum.
        r.resumoIva = linhasIvaResumo(porTaxa, db_taxasIvaModulo(db));
    }

    {
        QSqlQuery q(db);
        // MAX picks one description when a code was sold under several, and the code settles the
        // order of equal values.
        if (correr(q, QStringLiteral("SELECT l.codigo, MAX(l.designacao), COALESCE(SUM(l.quantidade), 0), "
                                     "COALESCE(SUM(l.valor), 0) AS s FROM doc_linhas l "
                                     "JOIN docs d ON d.id = l.doc_id WHERE ")
                          + filtroD + QStringLiteral(" GROUP BY l.codigo ORDER BY s DESC, l.codigo")))
            while (q.next())
                r.vendasArtigos << FechoCaixaArtigo{q.value(0).toString(), q.value(1).toString(),
                                                    q.value(2).toDouble(), q.value(3).toDouble()};
    }
    return totaisOk;
}

Resultado<QList<double>> db_taxasIvaModulo(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // A failed read is returned as Falha and is not taken for a missing setting. No row, or a
    // value that normalises to an empty text, falls back to "PT".
    if (!q.exec(QStringLiteral("SELECT valor FROM config WHERE chave = 'fiscal_modulo'")))
        return Falha{textoErroSql(q)};
    const QString modulo = q.next() ? moduloFiscalNormalizado(q.value(0).toString()) : QString();
    return AppFiscal::taxasIvaDoModulo(modulo.isEmpty() ? QStringLiteral("PT") : modulo);
}

// With module rates of 6, 13 and 23, a zero line at 23 stays, a zero line at 19 is dropped, and a
// line at 19 with a base of 10.00 stays.
QList<FechoCaixaIva> linhasIvaResumo(const QMap<double, FechoCaixaIva> &porTaxa,
                                     const Resultado<QList<double>> &taxasModulo)
{
    // Without the module's rates there is no telling which zero lines to drop, so the lines are
    // returned unfiltered, in ascending order of rate.
    if (!taxasModulo)
        return porTaxa.values();
    QList<FechoCaixaIva> linhas;
    for (const FechoCaixaIva &e : porTaxa) {
        // Amounts are compared in cents, so a residue such as 0.0001 counts as zero.
        if (taxasModulo->contains(e.taxa) || emCentimos(e.base) != 0 || emCentimos(e.valor) != 0)
            linhas << e;
    }
    return linhas;
}
