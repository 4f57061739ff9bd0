/*
 * Builds the printed text of a customer receipt and the text for its QR code, both from a filled
 * ResultadoRecibo and the shop data read through AppFiscal. The slip grows as a list of lines,
 * from shop heading through customer, settled invoices and totals to the footer, and is joined
 * with line breaks at the end. The active fiscal module decides the tax number label, the footer
 * and whether there is any QR text.
 */
#include "db/DatabaseManager.h"

#include "clientes/ReciboCliente.h"
#include "db/Arredondamento.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "fiscal/TextoTalao.h"
#include "pagamento/MetodoPagamento.h"

#include <QDate>
#include <QStringList>

// The receipt slip is laid out on the folded text (as the printer gets it),
// so its 40 columns hold on paper.

namespace {

// Parses strictly as year-month-day, so "2025-03-07" gives "07/03/2025"; an empty or malformed
// date gives an empty text instead of a wrong one.
QString dataPt(const QString &iso)
{
    const QDate d = QDate::fromString(iso, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// The method's Portuguese name (folded on the slip); an unknown code as it is.
QString rotuloMetodo(const QString &metodo)
{
    const MetodoPagamento *m = metodoPagamento(metodo);
    return m ? m->nomeImpresso() : metodo;
}

// The label carries its own colon and space, as it is put straight before the number for both the
// shop and the customer.
QString rotuloNif()
{
    return AppFiscal::modulo() == QLatin1String("MZ") ? QStringLiteral("NUIT: ") : QStringLiteral("NIF: ");
}

} // namespace

QString DatabaseManager::textoTalaoRecibo(const ResultadoRecibo &r, const QString &operador) const
{
    using namespace TextoTalao;
    const auto v = [](double x) { return fmtDecimalVirgula(x); };
    QStringList l;
    const QString nome = AppFiscal::dadoLoja(QStringLiteral("nome"));
    // The heading is printed even without a shop name, with the brand in its place; the address
    // lines below are skipped when empty.
    l << centrarLinha(nome.isEmpty() ? AppFiscal::marca() : nome);
    const QString nomeFiscal = AppFiscal::dadoLoja(QStringLiteral("nome_fiscal"));
    const QString nif = AppFiscal::dadoLoja(QStringLiteral("nif"));
    const QString morada = AppFiscal::dadoLoja(QStringLiteral("morada"));
    // Trimming drops the joining space when the postcode or the town is missing, and leaves an
    // empty text, hence no line, when both are.
    const QString cpLocal = (AppFiscal::dadoLoja(QStringLiteral("cp")) + QLatin1Char(' ')
                             + AppFiscal::dadoLoja(QStringLiteral("localidade")))
                                .trimmed();
    if (!nomeFiscal.isEmpty())
        l << centrarLinha(nomeFiscal);
    if (!nif.isEmpty())
        l << centrarLinha(rotuloNif() + nif);
    if (!morada.isEmpty())
        l << centrarLinha(morada);
    if (!cpLocal.isEmpty())
        l << centrarLinha(cpLocal);
    l << regra();
    // The three values go to one arg call, which fills the markers in a single pass, so a percent
    // sign in the series is not taken for a marker.
    l << centrarLinha(QStringLiteral("RECIBO %1 %2/%3").arg(r.doc_type, r.doc_serie, QString::number(r.numero)));
    l << dobrada(QStringLiteral("Data: %1  %2").arg(dataPt(r.d_doc), r.h_doc));
    l << regra();
    l << cortada(dobrada(QStringLiteral("Cliente: ") + r.nome_cf));
    l << dobrada(rotuloNif() + r.contribuinte);
    l << regra();
    l << QStringLiteral("Para pagamento do(s) documento(s):");
    // The detailed list wins; the short one is printed only when there is no detail, so the
    // invoices do not appear twice.
    if (!r.detalhe.isEmpty()) {
        for (const DetalheRecibo &d : r.detalhe) {
            // 30 columns for the reference, cut if longer, plus 10 for the date make the 40 of the
            // slip. The reference is folded first, so that the width is counted on what gets
            // printed; a missing date becomes 10 blanks.
            l << (QStringLiteral("  ") + dobrada(d.ref)).leftJustified(30, QLatin1Char(' '), true)
                     + dataPt(d.data).rightJustified(10);
            l << cortada(QStringLiteral("  Valor %1 | Pago %2").arg(v(d.total), v(d.pago)));
            l << aDireita(QStringLiteral("Pendente %1").arg(v(d.pendente)));
        }
    } else {
        // Here the split is 28 columns for the reference and 12 for the amount, again 40.
        for (const LinhaRecibo &lr : r.linhas)
            l << (QStringLiteral("  ") + dobrada(lr.ref)).leftJustified(28) + v(lr.valor).rightJustified(12);
    }
    l << regra();
    l << aDireita(QStringLiteral("TOTAL RECEBIDO: %1").arg(v(r.valor)));
    l << aDireita(dobrada(QStringLiteral("%1: %2").arg(rotuloMetodo(r.metodo), v(r.recebido))));
    if (valorMaior(r.troco, 0.0))
        l << aDireita(QStringLiteral("Troco: %1").arg(v(r.troco)));
    l << aDireita(QStringLiteral("Em divida apos recibo: %1").arg(v(r.saldo_depois)));
    l << regra();
    l << dobrada(QStringLiteral("Operador: ") + operador);
    // Only the "PT" module prints the ATCUD; the empty strings become blank lines once joined.
    if (AppFiscal::modulo() == QLatin1String("PT")) {
        l << QString() << centrarLinha(QStringLiteral("Este documento nao serve de fatura")) << QString()
          << centrarLinha(QStringLiteral("Emitido por programa certificado"))
          << centrarLinha(QStringLiteral("No TESTE/AT (chaves de teste)")) << QString()
          << centrarLinha(QStringLiteral("ATCUD: ") + r.atcud);
    } else {
        l << centrarLinha(QStringLiteral("Processado por programa certificado")) << QString() << QString();
    }
    return l.join(QLatin1Char('\n'));
}

// Gives an empty text outside the "PT" module, so callers must expect one. Otherwise the fields
// are written as letter, colon and value, in the fixed order of the list, with "*" between them.
QString DatabaseManager::textoQrRecibo(const ResultadoRecibo &r) const
{
    if (AppFiscal::modulo() != QLatin1String("PT"))
        return QString();
    const QString nifLoja = AppFiscal::dadoLoja(QStringLiteral("nif"));
    // A missing tax number, the shop's or the customer's, is replaced by the generic one. The date
    // loses its hyphens on a copy, "2025-03-07" becoming "20250307", and the amount has a decimal
    // point and two places whatever the locale, 12.5 giving "12.50".
    const QStringList campos = {
        QStringLiteral("A:") + (nifLoja.isEmpty() ? kNifGenerico : nifLoja),
        QStringLiteral("B:") + (r.contribuinte.isEmpty() ? kNifGenerico : r.contribuinte),
        QStringLiteral("C:PT"),
        QStringLiteral("D:") + (r.doc_type.isEmpty() ? QStringLiteral("RG") : r.doc_type),
        QStringLiteral("E:N"),
        QStringLiteral("F:") + QString(r.d_doc).remove(QLatin1Char('-')),
        QStringLiteral("G:%1 %2/%3").arg(r.doc_type, r.doc_serie, QString::number(r.numero)),
        QStringLiteral("H:") + r.atcud,
        QStringLiteral("I1:0"),
        QStringLiteral("N:0.00"),
        QStringLiteral("O:") + QString::number(r.valor, 'f', 2),
        QStringLiteral("Q:0"),
        QStringLiteral("R:9999"),
    };
    return campos.join(QLatin1Char('*'));
}
