/*
 * Prints the sales report chosen in the window, as 40-column text on a receipt printer or as HTML
 * on a page printer. imprimirRelatorio() picks the destination, has relatorioTexto() or
 * relatorioHtml() build the whole document, and only then sends it. The summary form uses
 * dadosRelatorio, which is already in memory; the per-day form calls diasDoRelatorio(), which
 * reads the days while the document is being built. That read leaves its outcome in
 * diasRelatorioLidos, diasRelatorioCancelados and erroDiasRelatorio, so
 * recusarImpressaoRelatorio() must be asked once before the building and once after it.
 */
#include "ui/gestao/GestaoWidget.h"

#include "app/Relogio.h"
#include "caixa/RelatorioVendas.h"
#include "db/DatabaseManager.h"
#include "db/ServidorRemoto.h"
#include "devices/ImpressoraInfo.h"
#include "devices/PrinterManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "pagamento/MetodoPagamento.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaImpressora.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QMessageBox>
#include <QTextDocument>

namespace {

// Centring, right alignment and rules are all measured against this width, in QString characters
// and not in bytes.
constexpr int kLargura = 40;

// Indexed by tipoRelatorio, so the order must match the cases of the switch in
// relatorioTextoSecao(). Both builders check the range 0 to 3 before indexing and print an empty
// title outside it.
const char *const kChavesTitulo[] = {"gestao.rel_iva", "gestao.rel_pagamento", "gestao.rel_artigos",
                                     "gestao.rel_operador"};

QString regra(QChar c)
{
    return QString(kLargura, c);
}

// Padded in front to 40 columns; a longer line stays whole.
QString aDireita(const QString &texto)
{
    // A 31-character text gets 9 spaces, so its last character lands in column 40; at exactly 40
    // nothing is added.
    return texto.size() >= kLargura ? texto : QString(kLargura - texto.size(), QLatin1Char(' ')) + texto;
}

// A plain number with a decimal comma, as the ticket writes quantities.
QString numero(double v, int casas)
{
    // QString::number() writes a point and no thousands separators whatever the locale, so this
    // one replacement is enough: 1.5 with 3 places becomes "1,500".
    return QString::number(v, 'f', casas).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The day of a per-day map as "dd/MM/yyyy"; anything else as it stands.
QString rotuloDia(const QVariantMap &dia)
{
    const QString data = dia.value(QStringLiteral("data")).toString();
    const QDate d = QDate::fromString(data, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : data;
}

} // namespace

// Unlike aDireita(), this cuts a long text to 40 columns. Half of the free columns go in front,
// rounded down, and nothing goes behind: 11 characters leave 29 free, so 14 spaces. With 39 or 40
// characters the half is 0 and the text comes back without padding.
QString centrarTexto(const QString &texto)
{
    const QString t = texto.left(kLargura);
    const int espacos = (kLargura - t.size()) / 2;
    return espacos < 1 ? t : QString(espacos, QLatin1Char(' ')) + t;
}

// Appends one row to html and escapes each cell itself, so callers pass raw text; text escaped
// beforehand would show its entities on paper.
void linhaTabelaHtml(QString &html, const QStringList &celulas)
{
    html += QStringLiteral("<tr>");
    for (const QString &c : celulas)
        html += QStringLiteral("<td>%1</td>").arg(c.toHtmlEscaped());
    html += QStringLiteral("</tr>");
}

DestinoImpressao GestaoWidget::destinoImpressao()
{
    // The leading :: is needed because this member has the same name as the free function and
    // would hide it. Without a database the result is a default-constructed destination.
    return m_db ? ::destinoImpressao(m_db->listarImpressorasInfo()) : DestinoImpressao{};
}

void GestaoWidget::imprimirRelatorio()
{
    const QString titulo = I18n::t(QStringLiteral("gestao.rel_imprimir"));
    // A period that could not be read is never printed as one without sales.
    if (recusarImpressaoRelatorio(titulo, false))
        return;
    const DestinoImpressao destino = destinoImpressao();
    // The days of the per-day form are read as the text is made; a reading
    // that failed or was cancelled there prints nothing.
    diasRelatorioCancelados = false;
    // The summary form never calls diasDoRelatorio(), so these two presets are what let its second
    // check pass; values left from an earlier per-day print that failed would otherwise stop it.
    diasRelatorioLidos = true;
    if (destino.tipo == DestinoImpressao::Talao) {
        const QString texto = relatorioTexto();
        // Can only be asked now, because relatorioTexto() is what runs the per-day read; a refusal
        // throws the finished text away.
        if (recusarImpressaoRelatorio(titulo, true))
            return;
        QString erro;
        if (PrinterManager::imprimirTalao(destino.destino, texto, &erro))
            QMessageBox::information(this, titulo, I18n::t(QStringLiteral("gestao.rel_imprimir_ok")));
        else
            I18n::avisar(this, titulo, erro);
        return;
    }
    if (destino.tipo == DestinoImpressao::Ecra) {
        // The report is on the screen already.
        QMessageBox::information(this, titulo, I18n::t(QStringLiteral("gestao.rel_imprimir_ecra_ok")));
        return;
    }
    QTextDocument doc;
    doc.setHtml(relatorioHtml());
    if (recusarImpressaoRelatorio(titulo, true))
        return;
    QString erro;
    // A false result with an empty erro ends without a message, and only one that brings a text is
    // shown. The print callback holds doc by reference, so doc has to stay alive until the call is
    // over.
    if (!EscolhaImpressora::imprimir(this, QString(), [&doc](QPagedPaintDevice *p) { doc.print(p); }, &erro)
        && !erro.isEmpty())
        I18n::avisar(this, titulo, erro);
}

// Returns true when printing must stop, after telling the user why. With dias false it judges the
// period report held in dadosRelatorio, with dias true the last per-day read.
bool GestaoWidget::recusarImpressaoRelatorio(const QString &titulo, bool dias)
{
    const bool cancelado = dias ? diasRelatorioCancelados : relatorioCancelado;
    // Tested before the failure, since a cancelled read is usually an unread one too and the user
    // should see the cancel message, not an error.
    if (cancelado) {
        I18n::informar(this, titulo, I18n::t(QStringLiteral("gestao.rel_cancelado")));
        return true;
    }
    // An empty map has no "ok" and so reads as false: a report that was never loaded is refused
    // like one that failed.
    const bool lido = dias ? diasRelatorioLidos : dadosRelatorio.value(QStringLiteral("ok")).toBool();
    if (lido)
        return false;
    const QString erro = dias ? erroDiasRelatorio : dadosRelatorio.value(QStringLiteral("erro")).toString();
    I18n::avisar(this, titulo,
                 I18n::t(QStringLiteral("gestao.rel_imprimir_nao_lido"))
                     + (erro.isEmpty() ? QString() : QStringLiteral(" (") + erro + QLatin1Char(')')));
    return true;
}

// Reads the period one day at a time and returns one map per day. The outcome goes to the caller
// through ok and also into the three members, because the builders return only their text and
// imprimirRelatorio() could not see ok otherwise.
QVariantList GestaoWidget::diasDoRelatorio(bool &ok)
{
    ok = true;
    erroDiasRelatorio.clear();
    diasRelatorioCancelados = false;
    diasRelatorioLidos = true;
    if (!m_db || !dataRelDe || !dataRelAte)
        return {};
    // The reads take the dates year first, not in the dd/MM/yyyy form used in the printed
    // headings.
    const QString de = dataRelDe->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString ate = dataRelAte->date().toString(QStringLiteral("yyyy-MM-dd"));
    // Station 1, as the tab's period report.
    const QString titulo = I18n::t(QStringLiteral("gestao.rel_imprimir"));
    QVariantList dias;
    QString erro;
    bool cancelado = false;
    // Unread until a read says otherwise (a job cancelled before it began reads nothing).
    ok = false;
    if (ServidorRemoto *remoto = m_db->servidorRemoto()) {
        // On a connection of its own: the window keeps answering meanwhile.
        const ServidorRemoto::RelatorioDiarioEmFundo buscar = remoto->relatorioVendasDiarioEmFundo(de, ate, 1);
        // The job writes dias, ok and erro by reference and they are used straight after, so the
        // helper must not return while the job still runs. The flag parar is passed on so that the
        // read can be told to stop.
        cancelado = buscarRelatorioEmFundo(titulo, [&](const std::atomic<bool> &parar) { dias = buscar(parar, ok, erro); });
    } else {
        // The station is resolved here, before the job starts; the job itself then works only on
        // the connection handed to it as bd and does not touch m_db.
        const int posto = m_db->postoDocumentosCaixa(1);
        cancelado = lerRelatorioEmFundo(
            titulo, [&](const QSqlDatabase &bd) { dias = relatorioVendasPorDia(bd, posto, de, ate, ok, erro); });
    }
    erroDiasRelatorio = erro;
    // A cancel that comes after the read has succeeded does not count: with cancelado and ok both
    // true this is false, and the days are printed.
    diasRelatorioCancelados = cancelado && !ok;
    diasRelatorioLidos = ok;
    return dias;
}

QString GestaoWidget::relatorioHtml()
{
    const QString titulo = tipoRelatorio >= 0 && tipoRelatorio < 4 ? I18n::t(QString::fromLatin1(kChavesTitulo[tipoRelatorio]))
                                                                    : QString();
    const QString de = dataRelDe ? dataRelDe->date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    const QString ate = dataRelAte ? dataRelAte->date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    // Every text from data or translation is escaped into the markup.
    QString html = QStringLiteral("<html><body style='font-family: sans-serif; font-size: 12px;'>"
                                  "<h2 style='margin-bottom:2px;'>%1</h2>"
                                  "<div style='color:" COR_PAPEL_SECUNDARIO "; margin-bottom:10px;'>%2 — %3</div>")
                       .arg(titulo.toHtmlEscaped(), de.toHtmlEscaped(), ate.toHtmlEscaped());
    // Without the checkbox the summary form is used; relatorioTexto() applies the same rule, so
    // both outputs agree.
    if (!chkRelResumido || chkRelResumido->isChecked()) {
        html += relatorioHtmlTabela(dadosRelatorio);
    } else {
        bool ok = true;
        const QVariantList dias = diasDoRelatorio(ok);
        // Under imprimirRelatorio() this document is dropped by the second check. The paragraph
        // keeps the failure visible if the HTML is used without that check.
        if (!ok)
            html += QStringLiteral("<p><b>%1</b></p>").arg(textoErroLeitura(erroDiasRelatorio).toHtmlEscaped());
        for (const QVariant &v : dias) {
            const QVariantMap dia = v.toMap();
            html += QStringLiteral("<h3 style='margin:10px 0 2px;'>%1</h3>").arg(rotuloDia(dia).toHtmlEscaped());
            html += relatorioHtmlTabela(dia);
        }
    }
    html += QStringLiteral("</body></html>");
    return html;
}

// Takes either the whole period's map or a single day's, since both carry the rows, nDocs and
// totValor under the same keys.
QString GestaoWidget::relatorioHtmlTabela(const QVariantMap &dados)
{
    QString lista;
    // Returns the heading keys and also sets lista to the key under which the rows are stored.
    // celulasRelatorio() must give its cells in the order of these headings.
    const QStringList chaves = colunasRelatorio(tipoRelatorio, &lista);
    QString html = QStringLiteral("<table width='100%' cellspacing='0' cellpadding='4' border='1' "
                                  "style='border-collapse:collapse;'><tr>");
    for (const QString &k : chaves)
        html += QStringLiteral("<th align='left' style='background:" COR_PAPEL_CABECALHO ";'>%1</th>")
                    .arg(I18n::t(k).toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (const QVariant &v : dados.value(lista).toList())
        linhaTabelaHtml(html, celulasRelatorio(tipoRelatorio, v.toMap()));
    // The totals come from the map and are not added up from the rows; a missing key gives 0.
    const QString resumo = I18n::t(QStringLiteral("gestao.rel_resumo"),
                                   {{QStringLiteral("n"), QString::number(dados.value(QStringLiteral("nDocs")).toInt())},
                                    {QStringLiteral("total"), AppFiscal::fmtMoeda(dados.value(QStringLiteral("totValor")).toDouble())}});
    html += QStringLiteral("</table><div style='margin:4px 0 14px; font-weight:bold;'>%1</div>").arg(resumo.toHtmlEscaped());
    return html;
}

QString GestaoWidget::relatorioTexto()
{
    QStringList l;
    // The shop's name heads the ticket, with marca() standing in when it is empty, so the first
    // line is not left blank for want of a name.
    QString loja = AppFiscal::dadoLoja(QStringLiteral("nome"));
    if (loja.isEmpty())
        loja = AppFiscal::marca();
    const QString titulo = tipoRelatorio >= 0 && tipoRelatorio < 4 ? I18n::t(QString::fromLatin1(kChavesTitulo[tipoRelatorio]))
                                                                    : QString();
    const QString de = dataRelDe ? dataRelDe->date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    const QString ate = dataRelAte ? dataRelAte->date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    l << centrarTexto(loja) << regra(QLatin1Char('=')) << centrarTexto(titulo.toUpper()) << regra(QLatin1Char('='))
      << centrarTexto(de + QStringLiteral(" - ") + ate) << regra(QLatin1Char('-'));
    if (!chkRelResumido || chkRelResumido->isChecked()) {
        l << relatorioTextoSecao(dadosRelatorio);
    } else {
        bool ok = true;
        const QVariantList dias = diasDoRelatorio(ok);
        // A failed read is printed as such, never as a period without sales.
        if (!ok)
            l << textoErroLeitura(erroDiasRelatorio);
        for (const QVariant &v : dias) {
            // Each day is a full section of its own, with an empty line, its date and a rule in
            // front and its own total at the end.
            const QVariantMap dia = v.toMap();
            l << QString() << rotuloDia(dia) << regra(QLatin1Char('-')) << relatorioTextoSecao(dia);
        }
    }
    l << regra(QLatin1Char('='));
    // The note's words packed into centred lines of at most 40 columns.
    QString atual;
    const QStringList palavras = I18n::t(QStringLiteral("gestao.rel_recibo_nota")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &p : palavras) {
        // The 1 is the space between words: 34 characters and a word of 5 make 40 and still fit,
        // while a word of 6 makes 41 and starts a new line. A single word over 40 gets its own
        // line and is cut by centrarTexto().
        if (!atual.isEmpty() && atual.size() + 1 + p.size() > kLargura) {
            l << centrarTexto(atual);
            atual.clear();
        }
        atual += (atual.isEmpty() ? QString() : QStringLiteral(" ")) + p;
    }
    // The loop writes a line only when the next word overflows it, so the last one is still
    // pending here; an empty note leaves nothing to write.
    if (!atual.isEmpty())
        l << centrarTexto(atual);
    // The two empty entries become two line breaks after the time once the list is joined.
    l << centrarTexto(Relogio::agora().toString(QStringLiteral("dd/MM/yyyy HH:mm"))) << QString() << QString();
    return l.join(QLatin1Char('\n'));
}

// Gives one section of the ticket, for the period or for one day: two lines per entry, a label on
// the left and its figures on the right, then the total.
QString GestaoWidget::relatorioTextoSecao(const QVariantMap &dados)
{
    QStringList l;
    // A missing key gives an empty list, so the section then holds only its rule and total.
    const auto entradas = [&dados](const char *lista) { return dados.value(QString::fromLatin1(lista)).toList(); };
    switch (tipoRelatorio) {
    case 0:
        for (const QVariant &v : entradas("resumoIva")) {
            const QVariantMap e = v.toMap();
            const double base = e.value(QStringLiteral("base")).toDouble();
            const double iva = e.value(QStringLiteral("valor")).toDouble();
            // Skipped only when both are zero: a rate with base 100 and tax 0 is still printed.
            if (base == 0.0 && iva == 0.0)
                continue;
            // The line's total is worked out here: base 100 and tax 23 print as 123.
            l << QStringLiteral("IVA ") + AppFiscal::fmtPercentagem(e.value(QStringLiteral("taxa")).toDouble())
              << aDireita(QStringLiteral("Base %1  IVA %2  Tot %3")
                              .arg(AppFiscal::fmtMoeda(base), AppFiscal::fmtMoeda(iva), AppFiscal::fmtMoeda(base + iva)));
        }
        break;
    case 1:
        for (const QVariant &v : entradas("porMetodo")) {
            const QVariantMap e = v.toMap();
            l << nomeMetodoDoRotulo(e.value(QStringLiteral("metodo")).toString())
              << aDireita(QStringLiteral("%1 docs   %2")
                              .arg(QString::number(e.value(QStringLiteral("n")).toInt()),
                                   AppFiscal::fmtMoeda(e.value(QStringLiteral("total")).toDouble())));
        }
        break;
    case 2:
        for (const QVariant &v : entradas("vendasArtigos")) {
            const QVariantMap e = v.toMap();
            // An article without a name is listed by its code, so that its figures keep a label.
            QString nome = e.value(QStringLiteral("designacao")).toString();
            if (nome.isEmpty())
                nome = e.value(QStringLiteral("codigo")).toString();
            l << nome.left(kLargura)
              << aDireita(QStringLiteral("Qtd %1   %2")
                              .arg(numero(e.value(QStringLiteral("qtd")).toDouble(), 3),
                                   AppFiscal::fmtMoeda(e.value(QStringLiteral("total")).toDouble())));
        }
        break;
    case 3:
        for (const QVariant &v : entradas("vendasOperador")) {
            const QVariantMap e = v.toMap();
            l << e.value(QStringLiteral("operador")).toString().left(kLargura)
              << aDireita(QStringLiteral("%1 docs   %2")
                              .arg(QString::number(e.value(QStringLiteral("n")).toInt()),
                                   AppFiscal::fmtMoeda(e.value(QStringLiteral("total")).toDouble())));
        }
        break;
    // An unknown type lists no entries but still gets the closing total below.
    default:
        break;
    }
    l << regra(QLatin1Char('-'))
      << aDireita(QStringLiteral("%1 docs   TOTAL: %2")
                      .arg(QString::number(dados.value(QStringLiteral("nDocs")).toInt()),
                           AppFiscal::fmtMoeda(dados.value(QStringLiteral("totValor")).toDouble())));
    return l.join(QLatin1Char('\n'));
}
