/*
 * Builds the receipt as one HTML string. The entry point writes the head, then hands the same
 * QString to one helper per receipt section, and each helper appends its own fragment, so the
 * order of the calls is the order on the page. Text from data is escaped just before it is placed
 * in markup, and amounts are formatted and escaped together. One sum crosses sections: the
 * discounts added up with the article lines are printed with the totals. Store fields and the
 * fiscal module are read from AppFiscal while the page is being built.
 */
#include "pagamento/PaginaRecibo.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "pagamento/DadosRecibo.h"

#include <QDate>
#include <QStringList>

namespace {


// Data text as it enters the page: no control or bidirectional-override
// characters, markup escaped.
QString h(const QString &texto)
{
    // The filter has to see the raw text, so it runs before the escaping. The result fits element
    // content and double-quoted attribute values.
    return textoSemControlo(texto).toHtmlEscaped();
}

QString moeda(double valor)
{
    // Escaped as well, so a symbol that comes out of the formatter cannot act as markup.
    return h(AppFiscal::fmtMoeda(valor));
}

// Both arguments go in as finished markup. Callers escape the data part themselves, which lets
// them pass entities and line breaks in conteudo.
QString pequena(const QString &conteudo, const QString &estilo = QString())
{
    if (estilo.isEmpty())
        return QStringLiteral("<div class=\"small\">%1</div>").arg(conteudo);
    // The two-argument arg() fills both places in one pass, so a "%1" inside the content stays as
    // text.
    return QStringLiteral("<div class=\"small\" style=\"%1\">%2</div>").arg(estilo, conteudo);
}

// Non-empty parts, each escaped, joined by a middle dot.
QString juntar(const QStringList &partes)
{
    // Empty parts are dropped before the join, so no separator is left dangling: "Rua A", "" and
    // "Portugal" give "Rua A &middot; Portugal". The result is HTML already; a second pass through
    // h() would show the entity as text.
    QStringList r;
    for (const QString &p : partes)
        if (!p.isEmpty())
            r.append(h(p));
    return r.join(QStringLiteral(" &middot; "));
}

// Opens html and body, which paginaReciboHtml closes at the end. The section helpers refer to
// these classes by name, so a class renamed here has to be renamed in their fragments too.
const char *const kCabeca =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
    "body { font-family: 'Courier New', Courier, monospace; font-size: 13px; margin: 0; padding: 20px 30px;"
    " color: #111; background: white; }"
    ".center { text-align: center; } .right { text-align: right; } .bold { font-weight: bold; }"
    ".small { font-size: 11px; color: #555; }"
    ".logo { font-size: 22px; font-weight: bold; letter-spacing: 6px; margin-bottom: 6px; }"
    "hr.dash { border: none; border-top: 1px dashed #999; margin: 10px 0; }"
    "table { width: 100%; border-collapse: collapse; }"
    "th { font-weight: bold; border-bottom: 1px solid #ccc; padding: 4px 2px; }"
    "td { padding: 3px 2px; }"
    ".hash-box { display: inline-block; border: 1px solid #888; padding: 4px 14px; letter-spacing: 6px;"
    " font-size: 18px; font-weight: bold; margin: 8px 0; }"
    ".total-row { font-weight: bold; font-size: 15px; }"
    "</style></head><body>";

const QString kSeparador = QStringLiteral("<hr class=\"dash\">");

// The second copy's banner, on a copy only.
void segundaVia(QString &html, const ResultadoVenda &v)
{
    if (v.segunda_via) {
        // The copy number shows from 1 up: n_via = 2 gives "2ª VIA (Nº 2)", while 0 gives the
        // banner without a number.
        const QString numero = v.n_via >= 1 ? QStringLiteral(" (Nº %1)").arg(v.n_via) : QString();
        html += QStringLiteral("<div class=\"center bold\" style=\"border:2px solid #111;padding:4px;"
                               "margin-bottom:8px;letter-spacing:2px;font-size:14px;\">2ª VIA%1</div>")
                    .arg(numero);
    }
}

// The store: name, legal name, tax number, address and contacts.
void loja(QString &html, const QString &rotuloNif)
{
    const QString nomeLoja = AppFiscal::dadoLoja(QStringLiteral("nome"));
    // Without a store name the brand takes its place, so the heading does not depend on that field
    // being filled in.
    html += QStringLiteral("<div class=\"logo\">%1</div>").arg(h(nomeLoja.isEmpty() ? AppFiscal::marca() : nomeLoja));
    const QString nomeFiscal = AppFiscal::dadoLoja(QStringLiteral("nome_fiscal"));
    if (!nomeFiscal.isEmpty())
        html += pequena(h(nomeFiscal), QStringLiteral("font-weight:bold;"));
    const QString nifLoja = AppFiscal::dadoLoja(QStringLiteral("nif"));
    if (!nifLoja.isEmpty())
        html += pequena(rotuloNif + h(nifLoja));
    // Trimming removes the blank left when one of the two is missing. With both missing the text
    // is empty and juntar skips it.
    const QString cpLocalidade =
        (AppFiscal::dadoLoja(QStringLiteral("cp")) + QLatin1Char(' ') + AppFiscal::dadoLoja(QStringLiteral("localidade")))
            .trimmed();
    // juntar has escaped each part, so the address goes to pequena without h().
    const QString endereco =
        juntar({AppFiscal::dadoLoja(QStringLiteral("morada")), cpLocalidade, AppFiscal::dadoLoja(QStringLiteral("pais"))});
    if (!endereco.isEmpty())
        html += pequena(endereco);
    const QString telefone = AppFiscal::dadoLoja(QStringLiteral("telefone"));
    if (!telefone.isEmpty())
        html += pequena(QStringLiteral("Tel: ") + h(telefone));
    const QString web = juntar({AppFiscal::dadoLoja(QStringLiteral("email")), AppFiscal::dadoLoja(QStringLiteral("site"))});
    if (!web.isEmpty())
        html += pequena(web);
}

// The table and operator, the moment, the title and the references.
void documento(QString &html, const DadosRecibo &d)
{
    const ResultadoVenda &v = d.venda;
    // The names are escaped before the call because the separator is an HTML entity; escaping the
    // finished line instead would break it. An empty line is left out.
    if (const QString mesa = linhaMesaOperador(h(d.mesaNome), h(d.operadorNome), QStringLiteral(" &middot; "));
        !mesa.isEmpty())
        html += pequena(mesa);
    html += pequena(QStringLiteral("%1, %2").arg(h(d.dataDoc), h(d.horaDoc)));
    html += pequena(h(tituloDocumento(v.doc_type, v.doc_serie, v.numero)));
    // This reference and the ones below are independent of each other, and an empty field leaves
    // no gap on the page.
    if (!v.refs_cm.isEmpty())
        html += pequena(QStringLiteral("Origem: ") + h(v.refs_cm.join(QStringLiteral(", "))));
    if (!v.ref_origem.isEmpty())
        html += QStringLiteral("<div class=\"small bold\">Ref.: %1</div>").arg(h(referenciaComNome(v.ref_origem)));
    if (!v.motivo_nc.isEmpty())
        html += pequena(QStringLiteral("Motivo: ") + h(v.motivo_nc));
    if (!v.gt_global.isEmpty())
        html += pequena(QStringLiteral("Guia global: ") + h(v.gt_global));
}

// The customer, when the document names one.
void cliente(QString &html, const ResultadoVenda &v, const QString &rotuloNif)
{
    // kNifGenerico counts as no tax number: it is not printed, and it is not enough by itself to
    // open the customer block.
    const bool nifReal = !v.adq_nif.isEmpty() && v.adq_nif != kNifGenerico;
    const QString cpCliente = (v.adq_cp + QLatin1Char(' ') + v.adq_localidade).trimmed();
    // One filled field is enough to open the block. A sale with the generic number and nothing
    // else writes nothing here, not even the wrapper.
    if (nifReal || !v.adq_nome.isEmpty() || !v.adq_morada.isEmpty() || !v.adq_cp.isEmpty()
        || !v.adq_localidade.isEmpty()) {
        html += QStringLiteral("<div style=\"margin-top:6px;text-align:left;\">");
        if (!v.adq_nome.isEmpty())
            html += QStringLiteral("<div class=\"small bold\">%1 %2</div>")
                        .arg(h(I18n::t(QStringLiteral("receipt.cliente_nome_label"))), h(v.adq_nome));
        if (nifReal)
            html += pequena(rotuloNif + h(v.adq_nif));
        if (!v.adq_morada.isEmpty())
            html += pequena(QStringLiteral("%1 %2").arg(h(I18n::t(QStringLiteral("receipt.cliente_morada_label"))),
                                                        h(v.adq_morada)));
        if (!cpCliente.isEmpty())
            html += pequena(h(cpCliente));
        html += QStringLiteral("</div>");
    }
}

// The lines, merged by article; the discounts added up.
double linhas(QString &html, const QList<ItemComanda> &itens)
{
    double totalDescontos = 0.0;
    html += QStringLiteral("<table width=\"100%\"><tr><th style=\"text-align:center;\">Qtd</th><th style=\"text-align:left;\">"
                           "Descrição</th><th style=\"text-align:right;\">Preço Unit.</th>"
                           "<th style=\"text-align:center;\">IVA</th><th style=\"text-align:right;\">Total</th></tr>");
    // Grouping and the discount sum come from the same call; the sum is handed back through the
    // pointer.
    const QList<LinhaAgrupada> grupos = agruparLinhasRecibo(itens, &totalDescontos);
    for (const LinhaAgrupada &g : grupos) {
        // The unit price is worked out from the merged group: a bruto of 7.50 over a quantity of 3
        // shows 2.50. A quantity of zero or less shows 0 instead of dividing by it.
        const double unitario = g.quantidade > 0.0 ? g.bruto / g.quantidade : 0.0;
        // The five cells are filled by a single arg() call. With chained calls, an article name
        // containing "%3" would swallow the unit price.
        html += QStringLiteral("<tr><td style=\"text-align:center;\">%1</td><td>%2</td>"
                               "<td style=\"text-align:right;\">%3</td><td style=\"text-align:center;\">%4</td>"
                               "<td style=\"text-align:right;\">%5</td></tr>")
                    .arg(numeroRecibo(g.quantidade), h(g.designacao), moeda(unitario),
                         h(AppFiscal::fmtPercentagem(g.iva)),
                         moeda(g.bruto));
        // The discount has a row of its own under the article, and the Total column keeps the
        // amount before it. The percentage is added only when it is above zero; a discount without
        // one shows just the amount.
        if (g.desconto > 0.0) {
            const QString pct =
                g.desconto_pct > 0.0 ? QStringLiteral(" (%1)").arg(AppFiscal::fmtPercentagem(g.desconto_pct))
                                     : QString();
            html += QStringLiteral("<tr><td></td><td colspan=\"4\" class=\"small\">Desconto%1: -%2</td></tr>")
                        .arg(pct, moeda(g.desconto));
        }
    }
    html += QStringLiteral("</table>");
    html += kSeparador;
    return totalDescontos;
}

// Totals, due date or change, payments.
void totais(QString &html, const ResultadoVenda &v, double totalDescontos)
{
    if (totalDescontos > 0.0)
        html += QStringLiteral("<div class=\"right small\">Total descontos: -%1</div>").arg(moeda(totalDescontos));
    // Taken from the sale as it stands; the lines and discounts above are not added up again here.
    html += QStringLiteral("<div class=\"right total-row\">TOTAL: %1</div>").arg(moeda(v.total));
    // A due date takes the place of the change line, so the two do not appear together.
    if (!v.d_venc.isEmpty()) {
        // "2025-03-09" is shown as "09/03/2025". A text that does not parse as a date is shown as
        // it was stored, so the information is not lost.
        const QDate venc = QDate::fromString(v.d_venc, QStringLiteral("yyyy-MM-dd"));
        const QString texto = venc.isValid() ? venc.toString(QStringLiteral("dd/MM/yyyy")) : v.d_venc;
        html += QStringLiteral("<div class=\"right small\" style=\"font-weight:bold;\">A crédito — vencimento: %1</div>")
                    .arg(h(texto));
    } else if (v.doc_type != QLatin1String("NC") && !v.sem_troco) {
        // Reached without a due date only; documents of type "NC" and sales marked sem_troco show
        // no change.
        html += QStringLiteral("<div class=\"right small\">Troco: %1</div>").arg(moeda(v.troco));
    }
    if (!v.pagamentos.isEmpty()) {
        // On an "NC" the same payment parts are presented as money given back, so each one gets
        // the prefix.
        const QString prefixo = v.doc_type == QLatin1String("NC") ? QStringLiteral("Devolvido — ") : QString();
        QStringList partes;
        for (const Parcela &p : v.pagamentos)
            partes.append(QStringLiteral("%1%2: %3").arg(prefixo, h(rotuloMetodoRecibo(p.metodo)), moeda(p.valor)));
        // Joining with a break puts breaks between the parts only, with none after the last.
        html += QStringLiteral("<div class=\"right small\" style=\"margin-top:2px;line-height:1.6;\">%1</div>")
                    .arg(partes.join(QStringLiteral("<br>")));
    }
}

// The VAT summary and the exemption mentions.
void iva(QString &html, const DadosRecibo &d)
{
    const ResultadoVenda &v = d.venda;
    html += kSeparador;
    html += QStringLiteral("<table width=\"100%\">");
    for (const ResumoIvaTaxa &e : d.resumoIva)
        html += QStringLiteral("<tr><td>IVA %1</td><td class=\"center\">Base: %2</td>"
                               "<td class=\"right\">IVA: %3</td></tr>")
                    .arg(AppFiscal::fmtPercentagem(e.taxa), moeda(e.base), moeda(e.iva));
    html += QStringLiteral("</table>");
    // The mentions need the database. Without one the page is still built and simply lacks them.
    if (d.db) {
        const QStringList mencoes = d.db->mencoesIsencaoDocumento(d.itens, v.doc_id);
        if (!mencoes.isEmpty()) {
            QStringList escapadas;
            for (const QString &m : mencoes)
                escapadas.append(h(m));
            // Each mention was escaped separately because the breaks between them have to remain
            // markup.
            html += pequena(QStringLiteral("Isento de IVA: ") + escapadas.join(QStringLiteral("<br>")),
                            QStringLiteral("margin-top:4px;"));
        }
    }
}

// Certification, signature characters, ATCUD and QR code, thanks and slogan.
void fecho(QString &html, const DadosRecibo &d)
{
    const ResultadoVenda &v = d.venda;
    html += kSeparador;
    // The certification block belongs to module "PT". Under another module the rule is followed
    // directly by the thanks.
    if (AppFiscal::modulo() == QLatin1String("PT")) {
        html += QStringLiteral("<div class=\"center small\">Processado por programa certificado</div>");
        // In test mode a fixed text replaces the certificate number, so a test receipt does not
        // carry it.
        html += QStringLiteral("<div class=\"center small\">%1</div>")
                    .arg(d.modoTeste ? QStringLiteral("Nº TESTE/AT (chaves de teste)")
                                     : QStringLiteral("Cert. AT nº %1").arg(v.nr_cert));
        html += QStringLiteral("<div class=\"center\" style=\"margin:10px 0;\"><span class=\"hash-box\">%1</span></div>")
                    .arg(h(v.key_chrs));
        html += QStringLiteral("<div class=\"center small\">ATCUD: %1</div>").arg(h(v.atcud));
        // The tag only names a resource; whoever displays the page has to supply the picture under
        // that name. Without a picture the tag is left out, so no broken image appears.
        if (d.temImagemQr)
            html += QStringLiteral("<div class=\"center\" style=\"margin-top:12px;\">"
                                   "<img src=\"qr\" width=\"150\" height=\"150\"></div>");
    }
    html += QStringLiteral("<div class=\"center small\" style=\"margin-top: 10px; font-size: 13px;\">Obrigado!</div>");
    const QString slogan = AppFiscal::dadoLoja(QStringLiteral("slogan"));
    if (!slogan.isEmpty())
        html += QStringLiteral("<div class=\"center small\" style=\"font-style:italic; margin-top: 6px;\">%1</div>")
                    .arg(h(slogan));
}

} // namespace

QString paginaReciboHtml(const DadosRecibo &d)
{
    const ResultadoVenda &v = d.venda;
    const bool mz = AppFiscal::modulo() == QLatin1String("MZ");
    // Chosen once and passed to both the store and the customer section, so the two tax numbers
    // carry the same label.
    const QString rotuloNif = mz ? QStringLiteral("NUIT: ") : QStringLiteral("NIF: ");
    QString html = QString::fromUtf8(kCabeca);
    // Room for the whole page in advance saves repeated reallocation while the helpers append. It
    // is not a limit; a longer receipt still grows the string.
    html.reserve(8192);
    segundaVia(html, v);
    html += QStringLiteral("<div class=\"center\">");
    loja(html, rotuloNif);
    html += QStringLiteral("<hr class=\"dash\" style=\"margin:6px 0;\">");
    documento(html, d);
    // Ends the centred part that holds the store and document sections. The sections after it set
    // their own alignment.
    html += QStringLiteral("</div>");
    cliente(html, v, rotuloNif);
    html += kSeparador;
    // Has to run before totais, which prints the sum returned here.
    const double totalDescontos = linhas(html, d.itens);
    totais(html, v, totalDescontos);
    iva(html, d);
    fecho(html, d);
    html += QStringLiteral("</body></html>");
    return html;
}
