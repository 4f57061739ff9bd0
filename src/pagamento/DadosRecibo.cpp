/*
 * Gathers a document's receipt data and supplies the texts and merged lines for printing it.
 * prepararDadosRecibo settles the date first, because the QR text is built from it, and takes the
 * VAT summary from the unmerged lines. The remaining functions keep no state between calls: they
 * turn codes, references, names and numbers into printed text, and agruparLinhasRecibo folds the
 * sale's lines by article.
 */
#include "pagamento/DadosRecibo.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "pagamento/MetodoPagamento.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

DadosRecibo prepararDadosRecibo(DatabaseManager *db, const QString &mesaNome, const QString &operadorNome,
                                const QList<ItemComanda> &itens, const ResultadoVenda &venda)
{
    DadosRecibo d;
    d.db = db;
    d.mesaNome = mesaNome;
    d.operadorNome = operadorNome;
    d.itens = itens;
    d.venda = venda;

    // The current moment is only the starting value; a stored date replaces it below.
    const QDateTime agora = Relogio::agora();
    d.dataDoc = agora.toString(QStringLiteral("dd/MM/yyyy"));
    d.horaDoc = agora.toString(QStringLiteral("HH:mm:ss"));
    QString dDoc = venda.d_doc;
    QString hDoc = venda.h_doc;
    // The sale's own date and time go in as starting values, and the database may replace them.
    // Without a database they stand as they are.
    if (db)
        db->dataHoraDocumento(venda, dDoc, hDoc);
    if (!dDoc.isEmpty()) {
        const QDate data = QDate::fromString(dDoc, QStringLiteral("yyyy-MM-dd"));
        // An unreadable stored date prints as blank instead of leaving today's date on an older
        // document.
        d.dataDoc = data.isValid() ? data.toString(QStringLiteral("dd/MM/yyyy")) : QString();
        if (!hDoc.isEmpty())
            d.horaDoc = hDoc;
    }

    d.modoTeste = venda.nr_cert == 0;
    d.resumoIva = FiscalManager::resumoIva(itens);
    // Parsing the printed date back keeps the QR code on the same day as the receipt: 2025-03-09
    // prints as 09/03/2025 and goes in as 20250309. A blank date gives the QR an empty one.
    const QDate dataQr = QDate::fromString(d.dataDoc, QStringLiteral("dd/MM/yyyy"));
    d.textoQr = FiscalManager::textoQrCode(venda, d.resumoIva,
                                           dataQr.isValid() ? dataQr.toString(QStringLiteral("yyyyMMdd")) : QString());
    return d;
}

QString nomeTipoDocumento(const QString &docType)
{
    if (docType == QLatin1String("FR") || docType == QLatin1String("FS") || docType == QLatin1String("FT")) {
        QString nome = AppFiscal::modulo() == QLatin1String("MZ") ? QStringLiteral("Factura") : QStringLiteral("Fatura");
        if (docType == QLatin1String("FR"))
            nome += QStringLiteral("-Recibo");
        else if (docType == QLatin1String("FS"))
            nome += QStringLiteral(" Simplificada");
        return nome;
    }
    static const QHash<QString, QString> outros{{QStringLiteral("NC"), QStringLiteral("Nota de Crédito")},
                                                {QStringLiteral("ND"), QStringLiteral("Nota de Débito")},
                                                {QStringLiteral("RG"), QStringLiteral("Recibo")},
                                                {QStringLiteral("CM"), QStringLiteral("Consulta de Mesa")}};
    return outros.value(docType);
}

QString tituloDocumento(const QString &docType, const QString &serie, int numero)
{
    // The three-argument arg() replaces all markers in one pass, so a "%" sequence inside serie is
    // not expanded again.
    const QString ref = QStringLiteral("%1 %2/%3").arg(docType, serie, QString::number(numero));
    const QString nome = nomeTipoDocumento(docType);
    return nome.isEmpty() ? ref : nome + QLatin1Char(' ') + ref;
}

QString referenciaComNome(const QString &referencia)
{
    // The type is the text before the first space: "NC A/3" becomes "Nota de Crédito NC A/3".
    const QString nome = nomeTipoDocumento(referencia.section(QLatin1Char(' '), 0, 0));
    return nome.isEmpty() ? referencia : nome + QLatin1Char(' ') + referencia;
}

QString linhaMesaOperador(const QString &mesa, const QString &operador, const QString &separador)
{
    // Trimming only decides whether a name is blank; the text is printed with its spaces as given.
    const bool comMesa = !mesa.trimmed().isEmpty();
    const bool comOperador = !operador.trimmed().isEmpty();
    if (!comMesa)
        return comOperador ? operador : QString();
    return QStringLiteral("Mesa: ") + mesa + (comOperador ? separador + operador : QString());
}

QString rotuloMetodoRecibo(const QString &metodo)
{
    const MetodoPagamento *m = metodoPagamento(metodo);
    return m ? m->nomeImpresso() : metodo;
}

QString numeroRecibo(double valor)
{
    // Three fixed decimals guarantee a point, so stripping zeros stops there: 100 goes from
    // "100.000" to "100." to "100".
    QString s = QString::number(valor, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    // A tiny negative such as -0.0001 rounds to "-0.000" and would otherwise print as "-0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

QList<LinhaAgrupada> agruparLinhasRecibo(const QList<ItemComanda> &itens, double *totalDescontos)
{
    QList<LinhaAgrupada> grupos;
    QHash<int, int> posicaoDoArtigo;
    double descontos = 0.0;
    for (const ItemComanda &it : itens) {
        // Lines with no positive artigo_id get -1 and are never entered in the hash, so each opens
        // its own group.
        int g = it.artigo_id > 0 ? posicaoDoArtigo.value(it.artigo_id, -1) : -1;
        if (g < 0) {
            LinhaAgrupada nova;
            nova.designacao = it.designacao;
            nova.iva = it.iva;
            nova.desconto_pct = it.desconto_pct;
            grupos.append(nova);
            g = int(grupos.size()) - 1;
            if (it.artigo_id > 0)
                posicaoDoArtigo.insert(it.artigo_id, g);
        }
        // Taken only after the append, which may move the list's elements. Two lines of one
        // article, 2 x 1.50 and 1 x 1.50, end as quantity 3 and bruto 4.50.
        LinhaAgrupada &gr = grupos[g];
        const double desconto = it.valorDesconto();
        gr.quantidade += it.quantidade;
        gr.bruto += it.preco_unit * it.quantidade;
        gr.desconto += desconto;
        // Once zeroed the rate stays 0: a later line either has 0 too or differs and sets it
        // again.
        if (gr.desconto_pct != it.desconto_pct)
            gr.desconto_pct = 0.0;
        descontos += desconto;
    }
    if (totalDescontos)
        *totalDescontos = descontos;
    return grupos;
}
