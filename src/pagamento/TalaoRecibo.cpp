/*
 * Builds the receipt as a byte stream for an ESC/POS printer. One Talao object passes through a
 * helper per section, and each appends text and mode commands, so the order of the calls is the
 * order on paper. Alignment, bold and size are printer state: they hold until another command
 * changes them, and a section inherits what the one before it left. Text is folded before it is
 * measured, cut or padded, so the widths match what is printed. The stream begins with an
 * initialisation and ends with line feeds and a cut.
 */
#include "pagamento/TalaoRecibo.h"

#include "db/DatabaseManager.h"
#include "devices/EscPos.h"
#include "devices/PrinterManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "db/TextoSemControlo.h"
#include "pagamento/DadosRecibo.h"

#include <QDate>
#include <QStringList>

namespace {

constexpr int L = LARGURA_TALAO_RECIBO;

// Text as the printer gets it: no control characters, Latin-1 only.
QString dobrar(const QString &texto)
{
    // Folding comes last, and the line methods measure its result: one character there is one byte
    // in toLatin1().
    return PrinterManager::normalizarTexto(textoSemControlo(texto));
}

// A byte buffer with the few printer commands the receipt needs. The methods that take text fold
// it themselves, except linhaDobrada, which expects it folded already.
class Talao {
public:
    QByteArray bytes;

    // Appends raw bytes. Commands must not pass through dobrar, which removes control characters.
    void comando(char a, char b, char n)
    {
        bytes.append(a);
        bytes.append(b);
        bytes.append(n);
    }
    // ESC a: 0 is left, 1 is centre. It applies to whole lines, so it is set before the text of a
    // line.
    void alinhar(char n) { comando(0x1B, 0x61, n); }
    // ESC E: 1 switches bold on, 0 switches it off.
    void negrito(char n) { comando(0x1B, 0x45, n); }
    // GS !: the high half of the byte widens, the low half heightens. 0x11 is double in both
    // directions, 0x01 is double height only, and 0 is normal.
    void tamanho(char n) { comando(0x1D, 0x21, n); }

    // One line of already folded text.
    void linhaDobrada(const QString &dobrado)
    {
        bytes += dobrado.toLatin1();
        bytes += '\n';
    }
    // Sends the text whole, whatever its length; cortada, aDireita and quebrada are the ones that
    // look at L.
    void linha(const QString &texto) { linhaDobrada(dobrar(texto)); }
    // Cuts after folding, because folding may change the number of characters.
    void cortada(const QString &texto) { linhaDobrada(dobrar(texto).left(L)); }
    // Pads on the left up to L: 11 characters get 31 blanks in front. A text longer than L is
    // neither padded nor cut.
    void aDireita(const QString &texto) { linhaDobrada(dobrar(texto).rightJustified(L, QLatin1Char(' '))); }
    void separador() { linhaDobrada(QString(L, QLatin1Char('-'))); }

    // Words joined by one blank into lines of at most L; a longer word stands alone.
    void quebrada(const QString &texto)
    {
        const QStringList palavras = dobrar(texto).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString atual;
        for (const QString &p : palavras) {
            // The 1 is the blank that would join the word. With 38 characters held, a word of 3
            // makes 42 and still fits; a word of 4 makes 43 and starts a new line. The first test
            // keeps an overlong first word from printing a blank line before it.
            if (!atual.isEmpty() && atual.size() + 1 + p.size() > L) {
                linhaDobrada(atual);
                atual.clear();
            }
            atual += atual.isEmpty() ? p : QLatin1Char(' ') + p;
        }
        // The last line is still held when the words run out. A text of blanks alone prints
        // nothing.
        if (!atual.isEmpty())
            linhaDobrada(atual);
    }
};

// Plain text with a plain separator; folding is left to the line method that prints the result.
QString juntar(const QStringList &partes)
{
    QStringList r;
    for (const QString &p : partes)
        if (!p.isEmpty())
            r.append(p);
    return r.join(QStringLiteral(" - "));
}

// The second copy's banner, on a copy only.
void segundaVia(Talao &t, const ResultadoVenda &v)
{
    if (v.segunda_via) {
        // Only bold is switched off afterwards, since loja sets the alignment again for itself.
        t.alinhar(1);
        t.negrito(1);
        t.linha(QStringLiteral("== 2a VIA%1 ==")
                    .arg(v.n_via >= 1 ? QStringLiteral(" (No %1)").arg(v.n_via) : QString()));
        t.negrito(0);
    }
}

// The store: name, legal name, tax number, address and contacts.
void loja(Talao &t, const QString &rotuloNif)
{
    // Stays centred through documento, which sets no alignment; cliente returns to the left.
    t.alinhar(1);
    t.tamanho(0x11);
    t.negrito(1);
    const QString nomeLoja = AppFiscal::dadoLoja(QStringLiteral("nome"));
    t.linha(nomeLoja.isEmpty() ? AppFiscal::marca() : nomeLoja);
    // Size and bold are reset straight after the name, or the rest of the receipt would stay large
    // and bold.
    t.tamanho(0);
    t.negrito(0);
    const QString nomeFiscal = AppFiscal::dadoLoja(QStringLiteral("nome_fiscal"));
    if (!nomeFiscal.isEmpty()) {
        t.negrito(1);
        t.linha(nomeFiscal);
        t.negrito(0);
    }
    const QString nifLoja = AppFiscal::dadoLoja(QStringLiteral("nif"));
    if (!nifLoja.isEmpty())
        t.linha(rotuloNif + nifLoja);
    const QString endereco = juntar(
        {AppFiscal::dadoLoja(QStringLiteral("morada")),
         (AppFiscal::dadoLoja(QStringLiteral("cp")) + QLatin1Char(' ') + AppFiscal::dadoLoja(QStringLiteral("localidade")))
             .trimmed(),
         AppFiscal::dadoLoja(QStringLiteral("pais"))});
    if (!endereco.isEmpty())
        t.linha(endereco);
    const QString telefone = AppFiscal::dadoLoja(QStringLiteral("telefone"));
    if (!telefone.isEmpty())
        t.linha(QStringLiteral("Tel: ") + telefone);
    const QString web = juntar({AppFiscal::dadoLoja(QStringLiteral("email")), AppFiscal::dadoLoja(QStringLiteral("site"))});
    if (!web.isEmpty())
        t.linha(web);
    t.separador();
}

// The table and operator, the moment, the title and the references.
void documento(Talao &t, const DadosRecibo &d)
{
    const ResultadoVenda &v = d.venda;
    // The names go in raw, unlike on the HTML page: the separator is plain text and linha folds
    // the finished line.
    if (const QString mesa = linhaMesaOperador(d.mesaNome, d.operadorNome, QStringLiteral(" - ")); !mesa.isEmpty())
        t.linha(mesa);
    t.linha(QStringLiteral("%1, %2").arg(d.dataDoc, d.horaDoc));
    t.linha(tituloDocumento(v.doc_type, v.doc_serie, v.numero));
    if (!v.refs_cm.isEmpty())
        t.linha(QStringLiteral("Origem: ") + v.refs_cm.join(QStringLiteral(", ")));
    if (!v.ref_origem.isEmpty())
        t.linha(QStringLiteral("Ref.: ") + referenciaComNome(v.ref_origem));
    if (!v.motivo_nc.isEmpty())
        t.linha(QStringLiteral("Motivo: ") + v.motivo_nc);
    if (!v.gt_global.isEmpty())
        t.linha(QStringLiteral("Guia global: ") + v.gt_global);
}

// The customer, when the document names one.
void cliente(Talao &t, const ResultadoVenda &v, const QString &rotuloNif)
{
    // The generic number counts as none, so alone it neither prints nor opens the customer lines.
    const bool nifReal = !v.adq_nif.isEmpty() && v.adq_nif != kNifGenerico;
    if (nifReal || !v.adq_nome.isEmpty() || !v.adq_morada.isEmpty() || !v.adq_cp.isEmpty()
        || !v.adq_localidade.isEmpty()) {
        t.alinhar(0);
        if (!v.adq_nome.isEmpty())
            t.linha(QStringLiteral("Nome: ") + v.adq_nome);
        if (nifReal)
            t.linha(rotuloNif + v.adq_nif);
        if (!v.adq_morada.isEmpty())
            t.linha(QStringLiteral("Morada: ") + v.adq_morada);
        const QString cp = (v.adq_cp + QLatin1Char(' ') + v.adq_localidade).trimmed();
        if (!cp.isEmpty())
            t.linha(cp);
    }
    // Outside the condition on purpose: with no customer to print, the centring from loja must
    // still end here, because the padded article lines count their columns from the left edge.
    t.alinhar(0);
    t.separador();
}

// The lines, merged by article; the discounts added up.
double linhas(Talao &t, const QList<ItemComanda> &itens)
{
    double totalDescontos = 0.0;
    const QList<LinhaAgrupada> grupos = agruparLinhasRecibo(itens, &totalDescontos);
    for (const LinhaAgrupada &g : grupos) {
        // The quantity comes first and the cut falls at the end, so a long name loses its tail and
        // the article still takes one line above its prices.
        t.cortada(QStringLiteral("%1x %2").arg(numeroRecibo(g.quantidade), g.designacao));
        // bruto spread over the merged quantity: 7.50 over 3 gives 2.50 each. A quantity of zero
        // or less gives 0 instead of a division.
        const double unitario = g.quantidade > 0.0 ? g.bruto / g.quantidade : 0.0;
        t.aDireita(QStringLiteral("%1 cada   %2").arg(AppFiscal::fmtMoeda(unitario), AppFiscal::fmtMoeda(g.bruto)));
        if (g.desconto > 0.0) {
            const QString pct = g.desconto_pct > 0.0 ? QStringLiteral(" ") + AppFiscal::fmtPercentagem(g.desconto_pct)
                                                     : QString();
            t.aDireita(QStringLiteral("Desconto%1  -%2").arg(pct, AppFiscal::fmtMoeda(g.desconto)));
        }
    }
    t.separador();
    return totalDescontos;
}

// Totals, due date or change, payments.
void totais(Talao &t, const ResultadoVenda &v, double totalDescontos)
{
    if (totalDescontos > 0.0)
        t.aDireita(QStringLiteral("Total descontos: -") + AppFiscal::fmtMoeda(totalDescontos));
    t.negrito(1);
    // Double height leaves the character width alone, so a line padded to L columns still ends at
    // the right edge.
    t.tamanho(0x01);
    t.aDireita(QStringLiteral("TOTAL: ") + AppFiscal::fmtMoeda(v.total));
    t.tamanho(0);
    t.negrito(0);
    if (!v.d_venc.isEmpty()) {
        // Shows "2025-03-09" as "09/03/2025", and a text that is not such a date just as it is.
        const QDate venc = QDate::fromString(v.d_venc, QStringLiteral("yyyy-MM-dd"));
        t.aDireita(QStringLiteral("A CREDITO - Vencimento: ")
                   + (venc.isValid() ? venc.toString(QStringLiteral("dd/MM/yyyy")) : v.d_venc));
    } else if (v.doc_type != QLatin1String("NC") && !v.sem_troco) {
        // Only for a sale without a due date that is not an "NC" and is not marked sem_troco.
        t.aDireita(QStringLiteral("Troco: ") + AppFiscal::fmtMoeda(v.troco));
    }
    const QString prefixo = v.doc_type == QLatin1String("NC") ? QStringLiteral("Devolvido - ") : QString();
    // One line per payment part; an empty list prints nothing.
    for (const Parcela &p : v.pagamentos)
        t.aDireita(QStringLiteral("%1%2: %3").arg(prefixo, rotuloMetodoRecibo(p.metodo), AppFiscal::fmtMoeda(p.valor)));
    t.separador();
}

// The VAT summary and the exemption mentions.
void iva(Talao &t, const DadosRecibo &d)
{
    const ResultadoVenda &v = d.venda;
    for (const ResumoIvaTaxa &e : d.resumoIva)
        t.linha(QStringLiteral("IVA %1  Base: %2  IVA: %3")
                    .arg(AppFiscal::fmtPercentagem(e.taxa), AppFiscal::fmtMoeda(e.base), AppFiscal::fmtMoeda(e.iva)));
    if (d.db) {
        const QStringList mencoes = d.db->mencoesIsencaoDocumento(d.itens, v.doc_id);
        if (!mencoes.isEmpty()) {
            t.linha(QStringLiteral("Isento de IVA:"));
            // Wrapped between words, as a mention may be longer than a line.
            for (const QString &m : mencoes)
                t.quebrada(m);
        }
    }
    t.separador();
    // Centres the closing section, since fecho sets no alignment of its own.
    t.alinhar(1);
}

// Certification, signature characters, ATCUD and QR code, thanks and slogan.
void fecho(Talao &t, const DadosRecibo &d, const QString &modulo)
{
    const ResultadoVenda &v = d.venda;
    // Module "PT" alone prints the certification lines and the QR code; the thanks and the slogan
    // follow under any module.
    if (modulo == QLatin1String("PT")) {
        t.linha(QStringLiteral("Processado por programa certificado"));
        t.linha(d.modoTeste ? QStringLiteral("No TESTE/AT (chaves de teste)")
                            : QStringLiteral("Cert. AT no %1").arg(v.nr_cert));
        // An empty text still sends a line feed, which gives the blank line above the signature
        // characters.
        t.linha(QString());
        t.negrito(1);
        t.linha(QStringLiteral("* %1 *").arg(v.key_chrs));
        t.negrito(0);
        t.linha(QStringLiteral("ATCUD: ") + v.atcud);
        t.linha(QString());
        if (!d.textoQr.isEmpty()) {
            // Appended directly because these bytes are printer commands, which the folding in
            // linha would damage.
            t.bytes += EscPos::qrCodigo(d.textoQr.toUtf8());
            t.linha(QString());
        }
    }
    t.linha(QStringLiteral("Obrigado!"));
    const QString slogan = AppFiscal::dadoLoja(QStringLiteral("slogan"));
    if (!slogan.isEmpty())
        t.linha(slogan);
}

} // namespace

QByteArray talaoReciboEscPos(const DadosRecibo &d)
{
    const ResultadoVenda &v = d.venda;
    // Read once for both the tax label and the closing section, so the two cannot follow different
    // modules.
    const QString modulo = AppFiscal::modulo();
    const QString rotuloNif = modulo == QLatin1String("MZ") ? QStringLiteral("NUIT: ") : QStringLiteral("NIF: ");
    Talao t;
    t.bytes.reserve(2048);
    // Goes first, so that modes left over from an earlier job do not carry into this receipt.
    t.bytes += EscPos::inicializar();
    segundaVia(t, v);
    loja(t, rotuloNif);
    documento(t, d);
    cliente(t, v, rotuloNif);
    const double totalDescontos = linhas(t, d.itens);
    totais(t, v, totalDescontos);
    iva(t, d);
    fecho(t, d, modulo);
    // The feeds come before the cut to move the last printed lines past the blade.
    t.bytes += EscPos::avancos(3);
    t.bytes += EscPos::corteTotal();
    return t.bytes;
}
