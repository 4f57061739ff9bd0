/*
 * Writes finished records as XML elements through EscritorSaft, without reading the database or
 * changing the records. Sales documents and consultations share one path: number, status and
 * signature, then the fields of their own kind, then customer, lines and totals, with the
 * differing element names passed in. Receipts have their own layout. The order of the calls is the
 * order of the elements, which the SAF-T schema fixes, and each abrir needs its matching fechar.
 */
#include "export/EscritaDocumentosSaft.h"

#include "export/EscritorSaft.h"
#include "export/SaftDocumento.h"
#include "export/SaftFormatos.h"
#include "export/SaftRecibo.h"

#include <cmath>

namespace {

void escreverLinha(EscritorSaft &w, int numero, const SaftLinha &l, const SaftDocumento &d, bool nota)
{
    w.abrir("Line");
    w.inteiro("LineNumber", numero);
    // The references belong to the document, so they are repeated inside each of its lines: two
    // references and three lines give six OrderReferences.
    for (const auto &ref : d.referenciasEncomenda) {
        w.abrir("OrderReferences");
        w.texto("OriginatingON", saftTexto(ref.first, 60, true));
        if (!ref.second.isEmpty())
            w.texto("OrderDate", ref.second);
        w.fechar();
    }
    // Three sources in order: a code already held as plain ASCII, the product code when there is
    // no uid, and last the uid, which codigoUid writes without hyphens and in lower case.
    if (l.nCodigoAscii > 0)
        w.ascii("ProductCode", l.codigoAscii, l.nCodigoAscii);
    else if (l.uidProduto.isEmpty())
        w.texto("ProductCode", l.codigoProduto);
    else
        w.codigoUid("ProductCode", l.uidProduto);
    w.texto("ProductDescription", l.descricaoProduto);
    w.decimal("Quantity", l.quantidadeLinha);
    w.texto("UnitOfMeasure", l.unidadeMedida);
    w.decimal("UnitPrice", l.precoUnitario);
    w.texto("TaxPointDate", d.dataDocumento);
    if (nota) {
        w.abrir("References");
        if (!d.referenciaOrigem.isEmpty())
            w.texto("Reference", saftTexto(d.referenciaOrigem, 60, true));
        w.texto("Reason", d.motivoNota);
        w.fechar();
    }
    w.texto("Description", l.descricaoProduto);
    // The side carries the direction, not the sign: decimal writes the absolute value, so -4.5 on
    // a credit note becomes a DebitAmount of 4.50.
    w.decimal(d.ladoDebito ? NomeEl("DebitAmount") : NomeEl("CreditAmount"), l.valorLinha);
    w.abrir("Tax");
    w.ascii("TaxType", "IVA", 3);
    w.texto("TaxCountryRegion", l.regiaoFiscal);
    w.texto("TaxCode", l.codigoTaxa);
    w.dinheiro("TaxPercentage", std::fabs(l.taxaIva));
    w.fechar();
    // Reason and code go together and depend on the code alone; a reason without a code is not
    // written.
    if (!l.codigoIsencao.isEmpty()) {
        w.texto("TaxExemptionReason", l.motivoIsencao);
        w.texto("TaxExemptionCode", l.codigoIsencao);
    }
    // Discounts of up to 0.004 would come out as 0.00, so the element is left out for them.
    if (l.descontoLinha > 0.004)
        w.dinheiro("SettlementAmount", std::fabs(l.descontoLinha));
    w.fechar();
}

// The names a sales document and a working document give to their number,
// status and status date.
struct NomesDocumento {
    NomeEl numero, situacao, dataSituacao;
};

// What a document starts with: its number, ATCUD, status (with the reason
// "Anulado" when anulado), Hash, HashControl and Period.
void escreverNumeroEstadoEAssinatura(EscritorSaft &w, const SaftDocumento &d, const NomesDocumento &nomes,
                                     bool anulado)
{
    w.texto(nomes.numero, d.numeroDocumento);
    w.texto("ATCUD", saftTexto(d.codigoAtcud, 100, true));
    w.abrir("DocumentStatus");
    w.texto(nomes.situacao, d.situacao);
    w.texto(nomes.dataSituacao, d.dataSituacao);
    // Reason has its place between the status date and SourceID, so it cannot be moved after the
    // block.
    if (anulado)
        w.ascii("Reason", "Anulado");
    w.texto("SourceID", d.operadorOrigem);
    w.ascii("SourceBilling", "P", 1);
    w.fechar();
    // Raw bytes are encoded straight into the output. Otherwise the text is ready: "0" for an
    // unsigned document, or the Base64 already made for a consultation.
    if (d.assinatura.isEmpty())
        w.texto("Hash", d.hashAssinatura);
    else
        w.base64("Hash", d.assinatura);
    w.texto("HashControl", d.controloHash);
    w.inteiro("Period", d.mesPeriodo);
}

// dinheiro keeps the sign, so absolute values are passed for totals and payments alike. Payments
// carry the document's date, and a document without payments simply gets no Payment element.
void escreverTotais(EscritorSaft &w, const SaftDocumento &d)
{
    w.abrir("DocumentTotals");
    w.dinheiro("TaxPayable", std::fabs(d.totalImposto));
    w.dinheiro("NetTotal", std::fabs(d.totalLiquido));
    w.dinheiro("GrossTotal", std::fabs(d.totalBruto));
    for (const auto &p : d.pagamentosDoc) {
        w.abrir("Payment");
        w.texto("PaymentMechanism", p.first);
        w.dinheiro("PaymentAmount", std::fabs(p.second));
        w.texto("PaymentDate", d.dataDocumento);
        w.fechar();
    }
    w.fechar();
}

// What a document ends with: its source, entry date, customer, lines and totals.
void escreverClienteLinhasETotais(EscritorSaft &w, const SaftDocumento &d)
{
    w.texto("SourceID", d.operadorOrigem);
    w.texto("SystemEntryDate", d.dataSistema);
    w.texto("CustomerID", d.clienteId);
    const bool nota = d.tipoDocumento == QLatin1String("NC") || d.tipoDocumento == QLatin1String("ND");
    // Line numbers are positions in the list counted from 1, not numbers stored with the lines.
    for (int i = 0; i < d.linhasDoc.size(); ++i)
        escreverLinha(w, i + 1, d.linhasDoc.at(i), d, nota);
    escreverTotais(w, d);
}

} // namespace

void escreverFatura(EscritorSaft &w, const SaftDocumento &d)
{
    w.abrir("Invoice");
    escreverNumeroEstadoEAssinatura(w, d, {"InvoiceNo", "InvoiceStatus", "InvoiceStatusDate"},
                                    d.situacao == QLatin1String("A"));
    w.texto("InvoiceDate", d.dataDocumento);
    w.texto("InvoiceType", d.tipoDocumento);
    w.abrir("SpecialRegimes");
    w.ascii("SelfBillingIndicator", "0", 1);
    w.ascii("CashVATSchemeIndicator", "0", 1);
    w.ascii("ThirdPartiesBillingIndicator", "0", 1);
    w.fechar();
    escreverClienteLinhasETotais(w, d);
    w.fechar();
}

void escreverConsulta(EscritorSaft &w, const SaftDocumento &d)
{
    w.abrir("WorkDocument");
    // Passing false means that a voided consultation shows "A" as its status but gets no Reason
    // element, unlike a voided invoice.
    escreverNumeroEstadoEAssinatura(w, d, {"DocumentNumber", "WorkStatus", "WorkStatusDate"}, false);
    w.texto("WorkDate", d.dataDocumento);
    w.ascii("WorkType", "CM", 2);
    escreverClienteLinhasETotais(w, d);
    w.fechar();
}

void escreverRecibo(EscritorSaft &w, const SaftRecibo &r)
{
    w.abrir("Payment");
    w.texto("PaymentRefNo", r.numeroRecibo);
    w.texto("ATCUD", saftTexto(r.atcudRecibo, 100, true));
    w.inteiro("Period", r.periodoRecibo);
    w.texto("TransactionDate", r.dataTransacao);
    w.ascii("PaymentType", "RG", 2);
    w.abrir("DocumentStatus");
    w.texto("PaymentStatus", r.situacaoRecibo);
    w.texto("PaymentStatusDate", r.dataSistemaRecibo);
    w.texto("SourceID", r.operadorRecibo);
    w.ascii("SourcePayment", "P", 1);
    w.fechar();
    // A receipt has a single payment method, so this one block carries its whole value.
    w.abrir("PaymentMethod");
    w.texto("PaymentMechanism", r.mecanismoPagamento);
    w.dinheiro("PaymentAmount", std::fabs(r.valorRecibo));
    w.texto("PaymentDate", r.dataTransacao);
    w.fechar();
    w.texto("SourceID", r.operadorRecibo);
    w.texto("SystemEntryDate", r.dataSistemaRecibo);
    w.texto("CustomerID", r.clienteRecibo);
    for (int i = 0; i < r.linhasRecibo.size(); ++i) {
        const SaftReciboLinha &l = r.linhasRecibo.at(i);
        w.abrir("Line");
        w.inteiro("LineNumber", i + 1);
        w.abrir("SourceDocumentID");
        w.texto("OriginatingON", saftTexto(l.documentoOrigem, 60, true));
        w.texto("InvoiceDate", l.dataFatura);
        w.fechar();
        // The settled amount of each line is always a credit, written without its sign.
        w.dinheiro("CreditAmount", std::fabs(l.valorAlocado));
        w.fechar();
    }
    w.abrir("DocumentTotals");
    // No VAT is stated on a receipt, so net and gross are the same figure. It is the stored
    // receipt value, not the sum of the lines.
    w.ascii("TaxPayable", "0.00", 4);
    w.dinheiro("NetTotal", std::fabs(r.valorRecibo));
    w.dinheiro("GrossTotal", std::fabs(r.valorRecibo));
    w.fechar();
    w.fechar();
}
