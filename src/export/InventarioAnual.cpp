/*
 * Rebuilds the stock of each article and warehouse at a past instant by going backwards: current
 * quantities minus the net journal movements recorded after it. The rest orders counts and lines,
 * shapes the texts of the file and writes its bytes. The functions share no state;
 * stockCatalogoNaData builds on somaMovimentos, which hands its bounds to SQL as text, so they
 * need the layout of criado_em.
 */
#include "export/InventarioAnual.h"

#include "app/FicheiroUtilizador.h"
#include "db/Arredondamento.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QIODevice>
#include <QSqlQuery>
#include <QTimeZone>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString FORMATO_DATA_HORA = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

QString refInventario(const QVariant &posto, const QVariant &numero)
{
    return QStringLiteral("IV %1/%2").arg(posto.toLongLong()).arg(numero.toLongLong());
}

QString dataLocalParaUtc(const QString &texto)
{
    // Fractions of a second are cut off. In a zone one hour ahead of UTC, "2024-07-01
    // 12:00:00.250" becomes "2024-07-01 11:00:00".
    QDateTime dt = QDateTime::fromString(texto.left(19), FORMATO_DATA_HORA);
    if (!dt.isValid())
        dt = QDateTime::fromString(texto.left(16), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!dt.isValid())
        return texto;
    const QDateTime local(dt.date(), dt.time(), QTimeZone::systemTimeZone());
    return local.toUTC().toString(FORMATO_DATA_HORA);
}

StockPorArmazem somaMovimentos(const QSqlDatabase &db, int principal, const QString &de, const QString &ate,
                               bool excluirInventario)
{
    StockPorArmazem r;
    QStringList condicoes;
    QVariantList valores;
    if (!de.isEmpty()) {
        // Strict, so a movement stamped exactly at the instant counts as already in the stock, and
        // adjoining ranges share no row.
        condicoes << QStringLiteral("criado_em > ?");
        valores << de;
    }
    if (!ate.isEmpty()) {
        condicoes << QStringLiteral("criado_em <= ?");
        valores << ate;
    }
    // Without COALESCE, a null doc_type would make the condition null and drop ordinary movements
    // from the sum.
    if (excluirInventario)
        condicoes << QStringLiteral("NOT (tipo = 'inventario' OR COALESCE(doc_type,'') = 'IV')");
    // Null and 0 both become principal, and grouping by arm adds them to the rows that name that
    // warehouse.
    QString sql = QStringLiteral("SELECT artigo_id, COALESCE(NULLIF(armazem_id,0), %1) AS arm, SUM(qtd) "
                                 "FROM stock_movimentos")
                      .arg(principal);
    if (!condicoes.isEmpty())
        sql += QStringLiteral(" WHERE ") + condicoes.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" GROUP BY artigo_id, arm");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return r;
    for (const QVariant &v : valores)
        q.addBindValue(v);
    if (!q.exec())
        return r;
    while (q.next())
        r[q.value(0).toInt()][q.value(1).toInt()] = q.value(2).toDouble();
    return r;
}

StockPorArmazem stockCatalogoNaData(const QSqlDatabase &db, int principal, const QString &instanteUtc)
{
    StockPorArmazem r;
    QMap<int, double> somaArmazens;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT artigo_id, armazem_id, stock FROM stock_armazem"))) {
            while (q.next()) {
                const int artigo = q.value(0).toInt();
                const double stock = q.value(2).toDouble();
                r[artigo][q.value(1).toInt()] = stock;
                somaArmazens[artigo] += stock;
            }
        }
    }
    {
        // What artigos.stock holds beyond its warehouse rows was moved without
        // a warehouse; it belongs to the main one, like those movements.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT id, COALESCE(stock,0) FROM artigos"))) {
            while (q.next()) {
                const int artigo = q.value(0).toInt();
                const double fora = q.value(1).toDouble() - somaArmazens.value(artigo, 0.0);
                // The tolerance ignores the residue of adding doubles; it is half of the third
                // decimal that textoQuantidade keeps. With 10 in artigos.stock and rows of 3 and
                // 4, the other 3 goes to principal; a negative difference goes there too.
                if (std::fabs(fora) > 0.0005)
                    r[artigo][principal] += fora;
            }
        }
    }
    // Inventory movements are kept in (false), as the whole journal after the instant has to be
    // undone: 10 now with a net +3 since then gives 7.
    const StockPorArmazem depois = somaMovimentos(db, principal, instanteUtc, QString(), false);
    // A pair found only in the journal starts at 0 and still appears: a net -5 gives 5.
    for (auto a = depois.cbegin(); a != depois.cend(); ++a)
        for (auto w = a.value().cbegin(); w != a.value().cend(); ++w)
            r[a.key()][w.key()] -= w.value();
    return r;
}

void juntarAviso(QStringList &avisos, const QString &texto)
{
    if (!avisos.contains(texto))
        avisos.append(texto);
}

void ordenarInventariosEscolhidos(QList<InventarioEscolhido> &lista)
{
    std::stable_sort(lista.begin(), lista.end(), [](const InventarioEscolhido &a, const InventarioEscolhido &b) {
        const int c = a.data.compare(b.data);
        return c != 0 ? c < 0 : a.id < b.id;
    });
}

void ordenarLinhasInventario(QVariantList &linhas)
{
    // One collator and one sort key per line: comparing descriptions one pair
    // at a time costs far more on 20,000 lines.
    QCollator colador(QLocale::system());
    struct Chave {
        QString categoria;
        QCollatorSortKey descricao;
        // Position in linhas: the sort moves only these keys, and the lines are put in order once
        // at the end.
        qsizetype indice;
    };
    std::vector<Chave> chaves;
    chaves.reserve(size_t(linhas.size()));
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        const QVariantMap l = linhas.at(i).toMap();
        chaves.push_back({l.value(QStringLiteral("categoria")).toString(),
                          colador.sortKey(l.value(QStringLiteral("descricao")).toString()), i});
    }
    std::stable_sort(chaves.begin(), chaves.end(), [](const Chave &a, const Chave &b) {
        if (a.categoria != b.categoria)
            return a.categoria.compare(b.categoria) < 0;
        return a.descricao.compare(b.descricao) < 0;
    });
    QVariantList ordenadas;
    ordenadas.reserve(linhas.size());
    for (const Chave &c : chaves)
        ordenadas.append(linhas.at(c.indice));
    linhas = ordenadas;
}

QString textoQuantidade(double quantidade, QChar separador)
{
    // QString::number writes a point whatever the locale, so the zeros are cut before the
    // separator is swapped: 12.5 goes from "12.500" to "12.5", then to "12,5" with a comma.
    QString t = QString::number(arredondarCasas(quantidade, 3), 'f', 3);
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    // A tiny negative such as -0.0004 is down to "-0" once its zeros are cut.
    if (t.isEmpty() || t == QLatin1String("-0"))
        t = QStringLiteral("0");
    if (separador != QLatin1Char('.'))
        t.replace(QLatin1Char('.'), separador);
    return t;
}

QString textoDescricao(const QString &texto)
{
    QString limpo;
    limpo.reserve(texto.size());
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        // Tabs pass because simplified turns them into spaces; line breaks are dropped here, so
        // words parted only by one are joined.
        if (u == 0x7F || (u < 0x20 && u != u'\t'))
            continue;
        limpo.append(c);
    }
    limpo = limpo.simplified();
    if (limpo.isEmpty())
        return QStringLiteral("Desconhecido");
    return limpo.left(200);
}

QString unidadeInventario(const QString &texto)
{
    const QString u = texto.trimmed();
    if (u.isEmpty() || u.compare(QLatin1String("un"), Qt::CaseInsensitive) == 0
        || u.compare(QLatin1String("uni"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("UN");
    // Cut after toUpper, which can lengthen a text ("ß" becomes "SS").
    return u.toUpper().left(20);
}

bool gravarFicheiroUtilizador(const QString &caminho, const QByteArray &dados, QString &erro)
{
    FicheiroUtilizador f(caminho);
    if (!f.abrir()) {
        erro = f.erro();
        return false;
    }
    // A short write fails as well. Returning before confirmar leaves caminho as it was.
    if (f.dispositivo()->write(dados) != dados.size()) {
        erro = f.dispositivo()->errorString();
        return false;
    }
    if (!f.confirmar()) {
        erro = f.erro();
        return false;
    }
    return true;
}
