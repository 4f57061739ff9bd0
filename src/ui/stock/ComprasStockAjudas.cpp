/*
 * Formats dates, quantities, costs and rates for the stock screen, builds its plain tables, asks
 * for quantities on the keypad and works out a document's amounts. Each document line has its
 * quantity, cost and rate cleaned first, and TotaisCompra then does the arithmetic, so the line
 * totals, the unit cost and the document totals rest on the same inputs. The functions keep no
 * state between calls.
 */
#include "ui/stock/ComprasStockAjudas.h"

#include "db/Arredondamento.h"
#include "stock/StockTextos.h"
#include "stock/TotaisCompra.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/teclados/Teclados.h"

#include <QDate>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>

#include <cmath>

// The table comes without a parent, so the caller has to place it in a layout. The resize mode
// covers all columns; a caller that wants one of them to stretch sets that afterwards.
QTableWidget *criarTabelaLista(const QStringList &cabecalhos)
{
    auto *t = new QTableWidget(0, int(cabecalhos.size()));
    t->setHorizontalHeaderLabels(cabecalhos);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(38);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return t;
}

QTableWidgetItem *criarItemTabela(const QString &texto, bool alinharDireita)
{
    auto *it = new QTableWidgetItem(texto);
    if (alinharDireita)
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
}

QString textoData(const QString &texto)
{
    // Only the first 10 characters are parsed, so "2025-03-07 14:30" gives "07/03/2025" and the
    // time is dropped.
    const QDate d = QDate::fromString(texto.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : texto;
}

QString textoQuantidade(double quantidade)
{
    QString s = QString::number(quantidade, 'f', 3);
    // The test for a point protects the whole part: "100.000" is cut to "100." and then "100",
    // where it stops, while "1.500" ends as "1.5".
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    // A small negative such as -0.0004 is written "-0.000" and trimmed to "-0", hence the sign is
    // removed here.
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

double lerNumero(const QString &texto)
{
    return valorDeTexto(texto);
}

double pedirQuantidade(QWidget *pai, const QString &titulo, bool permiteZero)
{
    QLineEdit campo;
    if (!abrirTecladoNumerico(&campo, titulo, pai, false, true, 2, false, permiteZero))
        return -1.0;
    const double v = lerNumero(campo.text());
    if (v > 0.0)
        return v;
    if (v == 0.0 && permiteZero)
        return 0.0;
    // A negative entry, or a zero where none is allowed, gives the same answer as a cancelled
    // keypad.
    return -1.0;
}

double arredondarOuZero(double valor, int casas)
{
    return std::isfinite(valor) ? arredondarCasas(valor, casas) : 0.0;
}

QString textoCusto(double valor)
{
    return QString::number(valor, 'f', 4).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString textoTaxa(double valor)
{
    return QString::number(valor, 'g', 4).replace(QLatin1Char('.'), QLatin1Char(','));
}

double custoLinhaGravado(const LinhaDocumentoStock &l)
{
    return std::isfinite(l.custo) && l.custo > 0.0 ? arredondarCasas(l.custo, 4) : 0.0;
}

double ivaLinhaGravado(const LinhaDocumentoStock &l)
{
    return std::isfinite(l.iva) && l.iva > 0.0 ? l.iva : 0.0;
}

double quantidadeLinhaGravada(const LinhaDocumentoStock &l)
{
    return std::isfinite(l.quantidade) ? arredondarQtdStock(l.quantidade) : 0.0;
}

TotaisCompra::Linha valoresLinha(const LinhaDocumentoStock &l, bool custosComIva)
{
    const double qtd = quantidadeLinhaGravada(l);
    const double c = custoLinhaGravado(l);
    return custosComIva ? TotaisCompra::linhaComIva(qtd, c, ivaLinhaGravado(l))
                        : TotaisCompra::linhaSemIva(qtd, c, ivaLinhaGravado(l));
}

double custoUnitSemIva(const LinhaDocumentoStock &l, bool custosComIva)
{
    return valoresLinha(l, custosComIva).custoUnit;
}

TotaisDocumentoStock calcularTotaisDocumento(const QList<LinhaDocumentoStock> &linhas, bool custosComIva,
                                             const QVariantMap &sdr)
{
    TotaisDocumentoStock t;
    TotaisCompra soma;
    for (const LinhaDocumentoStock &l : linhas) {
        const TotaisCompra::Linha v = valoresLinha(l, custosComIva);
        // The save leaves out a line without a quantity, and so do the totals.
        if (quantidadeLinhaGravada(l) > 0.0)
            soma.juntarLinha(v);
        // Lines left out of the sum still get an entry, so position i here matches position i of
        // linhas.
        t.totalLinha.append(custosComIva ? v.comIva : v.semIva);
    }
    if (!sdr.isEmpty()) {
        const double qtd = sdr.value(QStringLiteral("qtd")).toDouble();
        // The row needs a quantity, an article and an answer not marked manual; otherwise the sdr
        // fields keep their defaults and the sums hold the lines alone.
        if (qtd > 0.0 && sdr.value(QStringLiteral("artigo_id")).toInt() >= 1
            && !sdr.value(QStringLiteral("manual")).toBool()) {
            t.linhaSdr = true;
            t.sdrQtd = qtd;
            t.sdrValor = sdr.value(QStringLiteral("valor")).toDouble();
            t.sdrTotal = TotaisCompra::totalLinha(qtd, t.sdrValor);
            t.sdrDesignacao = sdr.value(QStringLiteral("designacao")).toString();
            // The deposit enters the document's sums here but gets no entry in totalLinha.
            soma.juntarSemIva(t.sdrTotal);
        }
    }
    t.semIva = soma.semIva();
    t.iva = soma.iva();
    t.total = soma.total();
    return t;
}
