#include "db/DatabaseManager.h"

#include "caixa/DbCaixa.h"

#include <QDate>
#include <QSqlQuery>
#include <QStringList>

#include <utility>

QVariantMap DatabaseManager::relatorioVendasQml(const QString &de, const QString &ate, int posto)
{
    // terminal: forwarded as "relatorio_vendas".
    // The same station as the cash close: a serving station's own documents.
    posto = postoDocumentosCaixa(posto);
    const QString inicio = de + QStringLiteral(" 00:00:00");
    const QString fim = ate + QStringLiteral(" 23:59:59");

    ResumoFechoCaixa r;
    QVariantMap m;
    if (db_vendasPeriodo(m_db, posto, inicio, fim, r)) {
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

    QVariantList operadores;
    QSqlQuery q(m_db);
    if (q.prepare(QStringLiteral("SELECT COALESCE(u.nome, '\u2014'), COUNT(*), COALESCE(SUM(d.tot_valor), 0) AS s "
                                 "FROM docs d LEFT JOIN utilizadores u ON u.id = d.num_operador WHERE ")
                  + db_filtroDocs(m_db, QStringLiteral("d"))
                  + QStringLiteral(" GROUP BY d.num_operador ORDER BY s DESC, d.num_operador"))) {
        db_ligarFiltroDocs(q, posto, inicio, fim);
        if (q.exec())
            while (q.next())
                operadores << QVariantMap{{QStringLiteral("operador"), q.value(0).toString()},
                                          {QStringLiteral("n"), q.value(1).toInt()},
                                          {QStringLiteral("total"), q.value(2).toDouble()}};
    }

    m.insert(QStringLiteral("porMetodo"), metodos);
    m.insert(QStringLiteral("resumoIva"), iva);
    m.insert(QStringLiteral("vendasArtigos"), artigos);
    m.insert(QStringLiteral("vendasOperador"), operadores);
    return m;
}

QVariantList DatabaseManager::relatorioVendasDiarioQml(const QString &de, const QString &ate, int posto)
{
    // terminal: forwarded as "relatorio_vendas_diario".
    QVariantList lista;
    const QString fmt = QStringLiteral("yyyy-MM-dd");
    const QDate d0 = QDate::fromString(de, fmt);
    const QDate d1 = QDate::fromString(ate, fmt);
    if (!d0.isValid() || !d1.isValid() || d1 < d0)
        return lista;
    // Only days that hold documents can give a report; every day of the range
    // is tried when that list cannot be read.
    QStringList dias;
    QSqlQuery q(m_db);
    bool diasOk = false;
    if (q.prepare(QStringLiteral("SELECT DISTINCT d_doc FROM docs WHERE ") + db_filtroDocs(m_db, QString())
                  + QStringLiteral(" ORDER BY d_doc"))) {
        db_ligarFiltroDocs(q, posto, de + QStringLiteral(" 00:00:00"), ate + QStringLiteral(" 23:59:59"));
        if (q.exec()) {
            diasOk = true;
            while (q.next())
                dias << q.value(0).toString();
        }
    }
    if (!diasOk)
        for (QDate d = d0; d <= d1; d = d.addDays(1))
            dias << d.toString(fmt);
    for (const QString &dia : std::as_const(dias)) {
        QVariantMap m = relatorioVendasQml(dia, dia, posto);
        if (m.value(QStringLiteral("nDocs")).toInt() > 0) {
            m.insert(QStringLiteral("data"), dia);
            lista << m;
        }
    }
    return lista;
}
