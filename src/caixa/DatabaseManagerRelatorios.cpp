/*
 * Turns a station's sales in a range of days into maps for QML, either one for the whole range or
 * one per day. The DatabaseManager methods forward the request on a terminal; otherwise they
 * resolve the station, call a free function on the local database and record its error. The
 * whole-range report takes its figures from db_vendasPeriodo and adds the operators, while the
 * daily one groups its statements by day and collects the rows in a map keyed by the day's text.
 * Both finish in mapaRelatorio, which gives them the same keys.
 */
#include "db/DatabaseManager.h"

#include "caixa/DbCaixa.h"
#include "caixa/RelatorioVendas.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"

#include <QDate>
#include <QMap>
#include <QSqlQuery>
#include <QStringList>

#include <functional>

namespace {

// With totaisOk false the four totals are left out rather than set to 0, so a failed read cannot
// pass for a period without sales. The lists are inserted even when empty.
QVariantMap mapaRelatorio(const ResumoFechoCaixa &r, bool totaisOk, const QVariantList &operadores)
{
    QVariantMap m;
    if (totaisOk) {
        m.insert(QStringLiteral("nDocs"), r.nDocs);
        m.insert(QStringLiteral("totLiquido"), r.totLiquido);
        m.insert(QStringLiteral("totIva"), r.totIva);
        m.insert(QStringLiteral("totValor"), r.totValor);
    }
    QVariantList metodos;
    for (const FechoCaixaMetodo &x : r.porMetodo)
        metodos << QVariantMap{{QStringLiteral("metodo"), x.metodo},
                               {QStringLiteral("n"), x.n},
                               {QStringLiteral("total"), x.total}};
    QVariantList iva;
    for (const FechoCaixaIva &x : r.resumoIva)
        iva << QVariantMap{{QStringLiteral("taxa"), x.taxa},
                           {QStringLiteral("base"), x.base},
                           {QStringLiteral("valor"), x.valor}};
    QVariantList artigos;
    for (const FechoCaixaArtigo &x : r.vendasArtigos)
        artigos << QVariantMap{{QStringLiteral("codigo"), x.codigo},
                               {QStringLiteral("designacao"), x.designacao},
                               {QStringLiteral("qtd"), x.qtd},
                               {QStringLiteral("total"), x.total}};
    m.insert(QStringLiteral("porMetodo"), metodos);
    m.insert(QStringLiteral("resumoIva"), iva);
    m.insert(QStringLiteral("vendasArtigos"), artigos);
    m.insert(QStringLiteral("vendasOperador"), operadores);
    return m;
}

// primeira is the column of the name, with count and total in the next two: 0 in the whole-range
// query, 1 in the daily one, whose column 0 is the day.
QVariantMap mapaOperador(const QSqlQuery &q, int primeira)
{
    return QVariantMap{{QStringLiteral("operador"), q.value(primeira).toString()},
                       {QStringLiteral("n"), q.value(primeira + 1).toInt()},
                       {QStringLiteral("total"), q.value(primeira + 2).toDouble()}};
}

// The sales of each day of a period in one pass per statement: the period
// report's statements grouped by d_doc first. A document counts on its day
// when its time lies within that day, as the report of that single day
// would count it.
struct VendasDia {
    ResumoFechoCaixa r;
    // Rates are gathered here first because one rate can come from several slots;
    // relatorioVendasPorDia turns them into r.resumoIva once the reading is over.
    QMap<double, FechoCaixaIva> porTaxa;
    QVariantList operadores;
};

// The totals run first and create the day entries; the later statements only add to entries that
// exist. On false, dias may be partly filled and erro holds the first failure.
bool vendasPorDia(const QSqlDatabase &db, int posto, const QString &de, const QString &ate,
                  QMap<QString, VendasDia> &dias, QString &erro)
{
    // On its own day d_doc the time "d_doc h_doc" lies within the day exactly
    // when h_doc lies between these two texts; d_doc values that are no
    // calendar day are dropped by the caller.
    const auto filtroDe = [](const QString &p) {
        // The prefix goes in at each %1, so "d." gives "d.posto = ?" and an empty prefix gives
        // bare columns. ligar binds the three placeholders in this order.
        return QStringLiteral("%1posto = ? AND %1anulado = 0 AND %1d_doc >= ? AND %1d_doc <= ? "
                              "AND %1h_doc >= '00:00:00' AND %1h_doc <= '23:59:59'")
            .arg(p);
    };
    const QString filtro = filtroDe(QString());
    const QString filtroD = filtroDe(QStringLiteral("d."));
    const auto ligar = [&](QSqlQuery &q) {
        q.addBindValue(posto);
        q.addBindValue(de);
        q.addBindValue(ate);
    };

    {
        QSqlQuery q(db);
        // The comma expression binds after a successful prepare and before exec(). GROUP BY gives
        // no row for a day without documents, so such a day gets no entry.
        if (!q.prepare(QStringLiteral("SELECT d_doc, COUNT(*), COALESCE(SUM(tot_liquido), 0), "
                                      "COALESCE(SUM(tot_iva), 0), COALESCE(SUM(tot_valor), 0) FROM docs WHERE ")
                       + filtro + QStringLiteral(" GROUP BY d_doc"))
            || (ligar(q), !q.exec())) {
            erro = textoErroSql(q);
            return false;
        }
        while (q.next()) {
            ResumoFechoCaixa &r = dias[q.value(0).toString()].r;
            r.nDocs = q.value(1).toInt();
            r.totLiquido = q.value(2).toDouble();
            r.totIva = q.value(3).toDouble();
            r.totValor = q.value(4).toDouble();
        }
    }
    // The lists: a statement that fails makes the whole read fail.
    bool listasOk = true;
    // Column 0 of sql has to be d_doc and the filter must hold its only placeholders; ler receives
    // the row and that day's entry. After a failure the remaining lists still run, but the first
    // error text stays.
    const auto lista = [&](const QString &sql, const std::function<void(const QSqlQuery &, VendasDia &)> &ler) {
        QSqlQuery q(db);
        if (!q.prepare(sql) || (ligar(q), !q.exec())) {
            if (listasOk)
                erro = textoErroSql(q);
            listasOk = false;
            return;
        }
        while (q.next()) {
            // find() rather than operator[], so a row for a day absent from the totals is dropped
            // and does not create a day with zero documents.
            const auto it = dias.find(q.value(0).toString());
            if (it != dias.end())
                ler(q, *it);
        }
    };
    // COUNT(*) counts payment rows, so a document split between two methods adds one to each. The
    // sort by sum matters because rows are appended in the order they arrive.
    lista(QStringLiteral("SELECT d.d_doc, p.metodo_label, COUNT(*), COALESCE(SUM(p.valor), 0) AS s "
                         "FROM doc_pagamentos p JOIN docs d ON d.id = p.doc_id WHERE ")
              + filtroD + QStringLiteral(" GROUP BY d.d_doc, p.metodo_label ORDER BY d.d_doc, s DESC, p.metodo_label"),
          [](const QSqlQuery &q, VendasDia &v) {
              v.r.porMetodo << FechoCaixaMetodo{q.value(1).toString(), q.value(2).toInt(), q.value(3).toDouble()};
          });
    // One rate may sit in any of the four slots: merged by exact rate per day.
    for (int k = 1; k <= 4; ++k)
        lista(QStringLiteral("SELECT d_doc, suj_taxa%1, COALESCE(SUM(suj_valor%1), 0), COALESCE(SUM(suj_iva%1), 0) "
                             "FROM docs WHERE %2 AND suj_taxa%1 IS NOT NULL GROUP BY d_doc, suj_taxa%1")
                  .arg(k)
                  .arg(filtro),
              [](const QSqlQuery &q, VendasDia &v) {
                  const double taxa = q.value(1).toDouble();
                  // The entry starts at zero and each slot adds to it: one rate with a base of 100
                  // in slot 1 and 50 in slot 3 ends with a base of 150.
                  FechoCaixaIva &e = v.porTaxa[taxa];
                  e.taxa = taxa;
                  e.base += q.value(2).toDouble();
                  e.valor += q.value(3).toDouble();
              });
    // Lines are joined by code alone, so a code sold under two descriptions gives one row per day;
    // MAX picks one of them.
    lista(QStringLiteral("SELECT d.d_doc, l.codigo, MAX(l.designacao), COALESCE(SUM(l.quantidade), 0), "
                         "COALESCE(SUM(l.valor), 0) AS s FROM doc_linhas l JOIN docs d ON d.id = l.doc_id WHERE ")
              + filtroD + QStringLiteral(" GROUP BY d.d_doc, l.codigo ORDER BY d.d_doc, s DESC, l.codigo"),
          [](const QSqlQuery &q, VendasDia &v) {
              v.r.vendasArtigos << FechoCaixaArtigo{q.value(1).toString(), q.value(2).toString(),
                                                    q.value(3).toDouble(), q.value(4).toDouble()};
          });
    // Grouping by num_operador keeps two operators with the same name apart. An operator without a
    // row in utilizadores shows as a dash.
    lista(QStringLiteral("SELECT d.d_doc, COALESCE(u.nome, '\u2014'), COUNT(*), COALESCE(SUM(d.tot_valor), 0) AS s "
                         "FROM docs d LEFT JOIN utilizadores u ON u.id = d.num_operador WHERE ")
              + filtroD
              + QStringLiteral(" GROUP BY d.d_doc, d.num_operador ORDER BY d.d_doc, s DESC, d.num_operador"),
          [](const QSqlQuery &q, VendasDia &v) { v.operadores << mapaOperador(q, 1); });
    return listasOk;
}

} // namespace

// de and ate are "yyyy-MM-dd" days, both counted whole. A failure does not empty the report: what
// could be read stays in the map, with "ok" false and the text under "erro".
QVariantMap relatorioVendasPeriodo(const QSqlDatabase &db, int posto, const QString &de, const QString &ate)
{
    const QString inicio = de + QStringLiteral(" 00:00:00");
    const QString fim = ate + QStringLiteral(" 23:59:59");

    ResumoFechoCaixa r;
    QString erro;
    const bool totaisOk = db_vendasPeriodo(db, posto, inicio, fim, r, &erro);

    QVariantList operadores;
    QSqlQuery q(db);
    if (q.prepare(QStringLiteral("SELECT COALESCE(u.nome, '\u2014'), COUNT(*), COALESCE(SUM(d.tot_valor), 0) AS s "
                                 "FROM docs d LEFT JOIN utilizadores u ON u.id = d.num_operador WHERE ")
                  + db_filtroDocs(db, QStringLiteral("d"))
                  + QStringLiteral(" GROUP BY d.num_operador ORDER BY s DESC, d.num_operador"))
        && (db_ligarFiltroDocs(q, posto, inicio, fim), q.exec())) {
        while (q.next())
            operadores << mapaOperador(q, 0);
    } else if (erro.isEmpty()) {
        // Reached only if db_vendasPeriodo noted no error, so the first failure is the one
        // reported.
        erro = textoErroSql(q);
    }
    QVariantMap m = mapaRelatorio(r, totaisOk, operadores);
    m.insert(QStringLiteral("ok"), totaisOk && erro.isEmpty());
    if (!erro.isEmpty())
        m.insert(QStringLiteral("erro"), erro);
    return m;
}

// Returns one map per day with sales, in date order, because QMap sorts its keys and "yyyy-MM-dd"
// text sorts as dates do. Invalid or reversed dates give an empty list with ok still true; a
// failed sales statement gives an empty list with ok false.
QVariantList relatorioVendasPorDia(const QSqlDatabase &db, int posto, const QString &de, const QString &ate, bool &ok,
                                   QString &erro)
{
    ok = true;
    QVariantList lista;
    const QString fmt = QStringLiteral("yyyy-MM-dd");
    const QDate d0 = QDate::fromString(de, fmt);
    const QDate d1 = QDate::fromString(ate, fmt);
    if (!d0.isValid() || !d1.isValid() || d1 < d0)
        return lista;
    QMap<QString, VendasDia> dias;
    if (!vendasPorDia(db, posto, d0.toString(fmt), d1.toString(fmt), dias, erro)) {
        ok = false;
        return lista;
    }
    // Read once for the whole range, since the module's rates do not depend on the day.
    const Resultado<QList<double>> taxas = db_taxasIvaModulo(db);
    for (auto it = dias.begin(); it != dias.end(); ++it) {
        // Only calendar days written as "yyyy-MM-dd" are days of the report.
        if (QDate::fromString(it.key(), fmt).toString(fmt) != it.key() || it->r.nDocs <= 0)
            continue;
        // Has to wait until the four slots are merged, as linhasIvaResumo tests a rate's whole sum
        // for the day against zero.
        it->r.resumoIva = linhasIvaResumo(it->porTaxa, taxas);
        QVariantMap m = mapaRelatorio(it->r, true, it->operadores);
        m.insert(QStringLiteral("ok"), true);
        m.insert(QStringLiteral("data"), it.key());
        lista << m;
    }
    return lista;
}

QVariantMap DatabaseManager::relatorioVendasQml(const QString &de, const QString &ate, int posto)
{
    // terminal: forwarded as "relatorio_vendas".
    if (ServidorRemoto *s = servidorRemoto())
        return s->relatorioVendas(de, ate, posto);
    // The same station as the cash close: a serving station's own documents.
    const QVariantMap m = relatorioVendasPeriodo(m_db, postoDocumentosCaixa(posto), de, ate);
    if (m.contains(QStringLiteral("erro")))
        definirUltimoErro(m.value(QStringLiteral("erro")).toString());
    return m;
}

// Without the ok flag an empty list may mean no sales or a failed read; relatorioVendasDiario
// tells the two apart.
QVariantList DatabaseManager::relatorioVendasDiarioQml(const QString &de, const QString &ate, int posto)
{
    return relatorioVendasDiario(de, ate, posto, nullptr);
}

QVariantList DatabaseManager::relatorioVendasDiario(const QString &de, const QString &ate, int posto, bool *ok)
{
    // terminal: forwarded as "relatorio_vendas_diario".
    if (ServidorRemoto *s = servidorRemoto())
        return s->relatorioVendasDiario(de, ate, posto, ok);
    bool lido = true;
    QString erro;
    const QVariantList lista = relatorioVendasPorDia(m_db, postoDocumentosCaixa(posto), de, ate, lido, erro);
    if (!lido)
        definirUltimoErro(erro);
    if (ok)
        *ok = lido;
    return lista;
}
