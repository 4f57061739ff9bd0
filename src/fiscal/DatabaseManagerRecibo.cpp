/*
 * Turns a sale, its lines and its payments into the map from which a receipt is drawn.
 * prepararReciboQml converts the incoming maps to typed values, lets prepararDadosRecibo work out
 * date, VAT summary and QR text, and then fills the map section by section. Amounts go out as
 * plain numbers and are left for the view to format, while texts go out ready to show.
 * dataHoraDocumento supplies the date and time of a document, from the sale itself or else from
 * the stored row.
 */
#include "db/DatabaseManager.h"

#include "comanda/ItemComanda.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ModuloFiscal.h"
#include "fiscal/QrCodigo.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/DadosRecibo.h"
#include "pagamento/MetodoPagamento.h"

#include <QDate>
#include <QSqlQuery>

// The receipt map is rendered as rich text: every text that comes from data
// (store, customer, lines, document record) is HTML-escaped here.

namespace {

// Apply it once per text, after the parts are joined: a second pass would escape the ampersands
// that the first one produced, and they would show up on the receipt.
QString h(const QString &texto)
{
    return texto.toHtmlEscaped();
}

// Strict check of year-month-day text. Text in another form, or with an impossible value such as
// month 13, gives an empty string, which the caller takes as a sign to show the stored text.
QString dataIsoParaPt(const QString &iso)
{
    const QDate d = QDate::fromString(iso, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Empty parts are dropped before joining, so no separator is left hanging: "A", "" and "B" give "A
// · B", and only empty parts give an empty string.
QString juntarNaoVazios(const QStringList &partes)
{
    QStringList r;
    for (const QString &p : partes)
        if (!p.isEmpty())
            r.append(p);
    return r.join(QStringLiteral(" · "));
}

// The defaults apply only to keys that are missing: no "quantidade" means 1 and no "iva" means 23.
// A key that is present but not numeric converts to 0 instead.
ItemComanda itemDeMapa(const QVariantMap &m)
{
    ItemComanda it;
    it.artigo_id = m.value(QStringLiteral("artigo_id"), 0).toInt();
    it.codigo = m.value(QStringLiteral("codigo")).toString();
    it.designacao = m.value(QStringLiteral("designacao")).toString();
    it.iva_isencao = m.value(QStringLiteral("iva_isencao")).toString();
    it.iva_isencao_mencao = m.value(QStringLiteral("iva_isencao_mencao")).toString();
    it.preco_unit = m.value(QStringLiteral("preco_unit"), 0.0).toDouble();
    it.iva = m.value(QStringLiteral("iva"), 23.0).toDouble();
    it.quantidade = m.value(QStringLiteral("quantidade"), 1.0).toDouble();
    it.desconto_pct = m.value(QStringLiteral("desconto_pct"), 0.0).toDouble();
    it.desconto_val = m.value(QStringLiteral("desconto_val"), 0.0).toDouble();
    return it;
}

// Receipts of customer accounts and debit notes are not sale receipts: no name here.
QString descricaoDocumento(const QString &docType)
{
    if (docType == QLatin1String("RG") || docType == QLatin1String("ND"))
        return QString();
    return nomeTipoDocumento(docType);
}

// An unknown method shows its own code, so the payment row still has a label when the code is not
// empty.
QString rotuloPagamento(const QString &metodo)
{
    const MetodoPagamento *m = metodoPagamento(metodo);
    return m ? m->nome() : metodo;
}

} // namespace

// Returns true when a date was found. The values in venda win, and the database is read only when
// they carry no date; on failure both outputs are empty.
bool DatabaseManager::dataHoraDocumento(const ResultadoVenda &venda, QString &dDoc, QString &hDoc)
{
    dDoc = venda.d_doc;
    hDoc = venda.h_doc;
    if (dDoc.isEmpty() && venda.doc_id > 0) {
        // Read from this station's own tables, on a terminal too (where the
        // document is not: the date and time then stay empty).
        const QString tabela = venda.doc_type == QLatin1String("CM") ? QStringLiteral("consultas")
                                                                     : QStringLiteral("docs");
        // Consultations and sale documents live in separate tables, so one id can exist in both.
        // Type, series and number have to match too, which keeps the date of a different document
        // with the same id from being used. The table name is put into the text because SQL cannot
        // bind one; it is one of the two literals above.
        QSqlQuery q(m_db);
        if (q.prepare(QStringLiteral("SELECT d_doc, h_doc FROM %1 WHERE id = ? AND doc_type = ? "
                                     "AND doc_serie = ? AND numero = ?")
                          .arg(tabela))) {
            q.addBindValue(venda.doc_id);
            q.addBindValue(venda.doc_type);
            q.addBindValue(venda.doc_serie);
            q.addBindValue(venda.numero);
            if (q.exec() && q.next()) {
                dDoc = q.value(0).toString();
                hDoc = q.value(1).toString();
            }
        }
    }
    // A time without its date is dropped, so the receipt never shows an hour alone.
    if (dDoc.isEmpty())
        hDoc.clear();
    return !dDoc.isEmpty();
}

// Every key is set on every call, with an empty text, zero or false where it does not apply, so
// the view can read them without testing whether they exist.
QVariantMap DatabaseManager::prepararReciboQml(const QString &mesa_nome, const QString &operador_nome,
                                               const QVariantList &itens, const QVariantList &pagamentos,
                                               const QVariantMap &venda)
{
    // 1. Inputs.
    QList<ItemComanda> linhas;
    linhas.reserve(itens.size());
    for (const QVariant &v : itens)
        linhas.append(itemDeMapa(v.toMap()));
    QList<Parcela> parcelas;
    for (const QVariant &v : pagamentos) {
        const QVariantMap m = v.toMap();
        Parcela p;
        p.metodo = m.value(QStringLiteral("metodo")).toString();
        p.valor = m.value(QStringLiteral("valor")).toDouble();
        parcelas.append(p);
    }
    ResultadoVenda rv = ResultadoVenda::deMapa(venda);
    // The pagamentos argument replaces whatever payments came inside venda, so the payments
    // printed below and those given to prepararDadosRecibo are the same list.
    rv.pagamentos = parcelas;

    // 2-4. Date and time of the document, VAT summary and QR text.
    const DadosRecibo dados = prepararDadosRecibo(this, mesa_nome, operador_nome, linhas, rv);
    // These are references into dados, not copies; dados has to stay alive and unchanged until the
    // end of the method.
    const QString &dataDoc = dados.dataDoc;
    const QString &horaDoc = dados.horaDoc;
    const QList<ResumoIvaTaxa> &resumo = dados.resumoIva;
    // QR image (PT only).
    const QString modulo = AppFiscal::modulo();
    const QString qrImagem = modulo == QLatin1String("PT") ? qrPngDataUrl(dados.textoQr, 4, 4) : QString();

    QVariantMap r;
    // 5-7. Document.
    r.insert(QStringLiteral("numDoc"),
             h(QStringLiteral("%1 %2/%3").arg(rv.doc_type, rv.doc_serie, QString::number(rv.numero))));
    r.insert(QStringLiteral("descDoc"), descricaoDocumento(rv.doc_type));
    r.insert(QStringLiteral("dataDoc"), h(dataDoc));
    r.insert(QStringLiteral("horaDoc"), h(horaDoc));
    // A due date that cannot be read as year-month-day is shown as it came rather than lost.
    QString dVenc;
    if (!rv.d_venc.isEmpty()) {
        dVenc = dataIsoParaPt(rv.d_venc);
        if (dVenc.isEmpty())
            dVenc = rv.d_venc;
    }
    r.insert(QStringLiteral("dVenc"), h(dVenc));
    r.insert(QStringLiteral("segundaVia"), rv.segunda_via);
    r.insert(QStringLiteral("nVia"), rv.n_via);
    QStringList refs;
    for (const QString &ref : rv.refs_cm)
        refs.append(h(ref));
    r.insert(QStringLiteral("refsCm"), refs);
    r.insert(QStringLiteral("refOrigem"), h(rv.ref_origem));
    r.insert(QStringLiteral("motivoNc"), h(rv.motivo_nc));
    r.insert(QStringLiteral("gtGlobal"), h(rv.gt_global));

    // 8. Store header.
    const QString nome = AppFiscal::dadoLoja(QStringLiteral("nome"));
    // Without a store name in the settings, the brand heads the receipt.
    r.insert(QStringLiteral("lojaNome"), h(nome.isEmpty() ? AppFiscal::marca() : nome));
    r.insert(QStringLiteral("lojaFiscalNome"), h(AppFiscal::dadoLoja(QStringLiteral("nome_fiscal"))));
    r.insert(QStringLiteral("lojaNifLabel"),
             modulo == QLatin1String("MZ") ? QStringLiteral("NUIT") : QStringLiteral("NIF"));
    r.insert(QStringLiteral("lojaNif"), h(AppFiscal::dadoLoja(QStringLiteral("nif"))));
    // Trimming covers a missing half: without a postcode the town stands alone with no leading
    // blank. With both missing the result is empty and juntarNaoVazios leaves it out of the
    // address.
    const QString cpLocalidade = (AppFiscal::dadoLoja(QStringLiteral("cp")) + QLatin1Char(' ')
                                  + AppFiscal::dadoLoja(QStringLiteral("localidade")))
                                     .trimmed();
    r.insert(QStringLiteral("lojaEndereco"),
             h(juntarNaoVazios({AppFiscal::dadoLoja(QStringLiteral("morada")), cpLocalidade,
                                AppFiscal::dadoLoja(QStringLiteral("pais"))})));
    const QString telefone = AppFiscal::dadoLoja(QStringLiteral("telefone"));
    r.insert(QStringLiteral("lojaContactos"), telefone.isEmpty() ? QString() : h(QStringLiteral("Tel: ") + telefone));
    r.insert(QStringLiteral("lojaWeb"), h(juntarNaoVazios({AppFiscal::dadoLoja(QStringLiteral("email")),
                                                           AppFiscal::dadoLoja(QStringLiteral("site"))})));
    r.insert(QStringLiteral("lojaSlogan"), h(AppFiscal::dadoLoja(QStringLiteral("slogan"))));

    // 9. Customer.
    const bool nifReal = !rv.adq_nif.isEmpty() && rv.adq_nif != kNifGenerico;
    r.insert(QStringLiteral("temCliente"), nifReal || !rv.adq_nome.isEmpty() || !rv.adq_morada.isEmpty()
                                               || !rv.adq_cp.isEmpty() || !rv.adq_localidade.isEmpty());
    r.insert(QStringLiteral("clienteNome"), h(rv.adq_nome));
    r.insert(QStringLiteral("clienteNif"), nifReal ? h(rv.adq_nif) : QString());
    r.insert(QStringLiteral("clienteMorada"), h(rv.adq_morada));
    r.insert(QStringLiteral("clienteCp"), h(rv.adq_cp));
    r.insert(QStringLiteral("clienteLocalidade"), h(rv.adq_localidade));
    r.insert(QStringLiteral("mesaNome"), h(mesa_nome));
    r.insert(QStringLiteral("operadorNome"), h(operador_nome));
    r.insert(QStringLiteral("modulo"), modulo);

    // 10. Certificate line.
    r.insert(QStringLiteral("modoTeste"), rv.nr_cert == 0);
    r.insert(QStringLiteral("numAt"), rv.nr_cert == 0 ? QStringLiteral("Nº TESTE/AT (chaves de teste)")
                                                      : QStringLiteral("Cert. AT nº %1").arg(rv.nr_cert));
    r.insert(QStringLiteral("keyChrs"), h(rv.key_chrs));
    r.insert(QStringLiteral("atcud"), h(rv.atcud));
    r.insert(QStringLiteral("qrImagem"), qrImagem);

    // 11. Lines merged per article; a line without an article stays on its own.
    double totalDescontos = 0.0;
    // One call gives both the merged lines and, through the pointer, the sum of the discounts, so
    // the two come from the same grouping.
    const QList<LinhaAgrupada> grupos = agruparLinhasRecibo(linhas, &totalDescontos);
    QVariantList linhasMapa;
    for (const LinhaAgrupada &gr : grupos) {
        QVariantMap m;
        m.insert(QStringLiteral("designacao"), h(gr.designacao));
        m.insert(QStringLiteral("quantidade"), gr.quantidade);
        // The price is worked back from the group: 4 units with a gross of 10.00 show 2.50. It is
        // the price before discount, and a group without quantity shows 0 instead of dividing by
        // zero.
        m.insert(QStringLiteral("precoUnit"), gr.quantidade > 0.0 ? gr.bruto / gr.quantidade : 0.0);
        m.insert(QStringLiteral("iva"), gr.iva);
        // Net of discount: a gross of 10.00 with a discount of 1.00 gives 9.00. "bruto" and
        // "desconto" go along so that the view can show how it came about.
        m.insert(QStringLiteral("total"), gr.bruto - gr.desconto);
        m.insert(QStringLiteral("bruto"), gr.bruto);
        m.insert(QStringLiteral("desconto"), gr.desconto);
        m.insert(QStringLiteral("descontoPct"), gr.desconto_pct);
        linhasMapa.append(m);
    }
    r.insert(QStringLiteral("itens"), linhasMapa);
    r.insert(QStringLiteral("totalDescontos"), totalDescontos);

    // 12. Totals as registered.
    r.insert(QStringLiteral("total"), rv.total);
    r.insert(QStringLiteral("troco"), rv.troco);

    // 13. Payments.
    const bool notaCredito = rv.doc_type == QLatin1String("NC");
    // On a credit note the money goes back to the customer, so each payment label gets the
    // "returned" prefix; the amounts themselves are passed on unchanged.
    const QString prefixo = notaCredito ? I18n::t(QStringLiteral("receipt.devolvido_prefixo")) : QString();
    QVariantList pags;
    for (const Parcela &p : parcelas) {
        // "metodo" keeps the code for the view's logic, while "label" is the text to print. Prefix
        // and name are escaped together, once.
        pags.append(QVariantMap{{QStringLiteral("metodo"), h(p.metodo)},
                                {QStringLiteral("label"), h(prefixo + rotuloPagamento(p.metodo))},
                                {QStringLiteral("valor"), p.valor}});
    }
    r.insert(QStringLiteral("pagamentos"), pags);

    // 14. VAT and exemptions.
    QVariantList iva;
    // Here "valor" is the VAT amount of the rate, not the total including VAT; the taxable amount
    // is in "base".
    for (const ResumoIvaTaxa &e : resumo)
        iva.append(QVariantMap{{QStringLiteral("taxa"), e.taxa},
                               {QStringLiteral("base"), e.base},
                               {QStringLiteral("valor"), e.iva}});
    r.insert(QStringLiteral("ivaBreakdown"), iva);
    QStringList isencoes;
    // A consultation's id numbers consultations, not sale documents: its reasons
    // come from its own lines only.
    const bool consulta = rv.doc_type == QLatin1String("CM");
    const QStringList mencoes = mencoesIsencaoDocumento(linhas, consulta ? 0 : rv.doc_id);
    for (const QString &t : mencoes)
        isencoes.append(h(t));
    r.insert(QStringLiteral("isencoes"), isencoes);
    return r;
}
