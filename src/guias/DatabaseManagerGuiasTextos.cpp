/*
 * Turns a stored transport document into what is printed or shown: the QR text, the 40-column
 * receipt and the maps handed to QML. The two DatabaseManager methods load the document, answer
 * with naoExiste when that fails, and otherwise build three receipts that differ in their copy
 * label. Both take the receipt, the QR text and the reference from the same functions, so screen
 * and paper agree. Nothing is written to the database. The last two functions convert quantities
 * to and from text with a decimal comma.
 */
#include "db/DatabaseManager.h"

#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "fiscal/QrCodigo.h"
#include "db/TextoSemControlo.h"
#include "fiscal/TextoTalao.h"
#include "guias/Guia.h"
#include "guias/TextosGuia.h"
#include "i18n/I18n.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace {


QString loja(const char *chave)
{
    return AppFiscal::dadoLoja(QLatin1String(chave));
}

// Accents dropped (canonical decomposition without its non-spacing marks) and
// control characters with them.
QString talaoSemAcentos(const QString &texto)
{
    // Decomposition splits an accented letter into the letter and its mark, and the loop drops the
    // mark: "Movimentação" gives "Movimentacao". A letter with no decomposition, such as "ø",
    // passes unchanged.
    const QString d = textoSemControlo(texto).normalized(QString::NormalizationForm_D);
    QString r;
    r.reserve(d.size());
    for (const QChar c : d) {
        if (c.category() != QChar::Mark_NonSpacing)
            r.append(c);
    }
    return r;
}

QString talaoCentrar(const QString &texto)
{
    // Accents go first, so the centring counts the columns that are printed.
    return TextoTalao::centrada(talaoSemAcentos(texto));
}

// Centred lines of at most 40 columns, cut at the last blank of a line when
// that leaves more than 20 columns on it, otherwise hard.
void talaoQuebrarCentrado(QStringList &linhas, const QString &texto)
{
    QString resto = talaoSemAcentos(texto).simplified();
    const int largura = TextoTalao::LARGURA;
    while (!resto.isEmpty()) {
        // With 50 characters left and the last blank of the first 40 at position 30, the line
        // takes 30 and the next starts after the blank. With that blank at position 8 the line
        // takes all 40, as a cut there would leave it nearly empty.
        QString peca = resto.left(largura);
        if (resto.size() > largura) {
            const int espaco = peca.lastIndexOf(QLatin1Char(' '));
            if (espaco >= 21)
                peca = peca.left(espaco);
        }
        linhas << talaoCentrar(peca);
        // The piece is never empty, so the text gets shorter on each round and the loop ends.
        // Trimming removes the blank at which the line was cut.
        resto = resto.mid(peca.size()).trimmed();
    }
}

// The label, then the value cut hard into the columns left; further lines
// start under the value.
QStringList talaoRotuloValor(const QString &rotulo, const QString &valor)
{
    QString v = talaoSemAcentos(valor);
    // "Obs: " takes 5 columns, which leaves 35 for the value on each line, and further lines start
    // with 5 blanks. The label must be shorter than the line, or no column would be left. It is
    // not cleaned here, so callers pass plain text.
    const int largura = TextoTalao::LARGURA - int(rotulo.size());
    if (v.isEmpty())
        return {rotulo};
    QStringList r;
    QString prefixo = rotulo;
    while (!v.isEmpty()) {
        r << prefixo + v.left(largura);
        v = v.mid(largura);
        prefixo = QString(rotulo.size(), QLatin1Char(' '));
    }
    return r;
}

QString dataDoc(const Guia &g)
{
    // A stored date that does not parse gives an empty text.
    return QDate::fromString(g.d_doc, QStringLiteral("yyyy-MM-dd")).toString(QStringLiteral("dd/MM/yyyy"));
}

QString inicioTransporte(const Guia &g)
{
    // The seconds are dropped, and a stored value that does not parse gives an empty text.
    return QDateTime::fromString(g.inicio_transporte, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString nomeLoja()
{
    const QString nome = loja("nome");
    return nome.isEmpty() ? AppFiscal::marca() : nome;
}

QStringList partesEndereco()
{
    QStringList r;
    // Trimming removes the blank left over when either part is missing, so an address without both
    // yields no part at all.
    const QString cpLocalidade = (loja("cp") + QLatin1Char(' ') + loja("localidade")).trimmed();
    for (const QString &parte : {loja("morada"), cpLocalidade, loja("pais")}) {
        if (!parte.isEmpty())
            r << parte;
    }
    return r;
}

QStringList partesWeb()
{
    QStringList r;
    for (const QString &parte : {loja("email"), loja("site")}) {
        if (!parte.isEmpty())
            r << parte;
    }
    return r;
}

QString lugarMapa(const QString &morada, const QString &cp, const QString &localidade)
{
    // The comma is placed only between parts that exist: "Rua A 1, 1000-001 Lisboa", or either
    // half alone.
    QStringList r;
    const QString m = morada.trimmed();
    const QString c = (cp + QLatin1Char(' ') + localidade).trimmed();
    if (!m.isEmpty())
        r << m;
    if (!c.isEmpty())
        r << c;
    return r.join(QStringLiteral(", "));
}

QVariantMap naoExiste()
{
    // Carries the same ok key as a successful answer, so the caller tests that before reading the
    // rest.
    return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), I18n::t(QStringLiteral("guia.erro_nao_existe"))}};
}

} // namespace

QString textoQrGuia(const Guia &g)
{
    // Only the Portuguese module has this code. An empty text tells guiaReciboQml to leave out the
    // image.
    if (AppFiscal::modulo() != QLatin1String("PT"))
        return QString();
    const QString nifLoja = loja("nif");
    const QStringList campos{
        QStringLiteral("A:") + (nifLoja.isEmpty() ? kNifGenerico : soDigitos(nifLoja)),
        QStringLiteral("B:") + (g.dest_nif.isEmpty() ? kNifGenerico : soDigitos(g.dest_nif)),
        QStringLiteral("C:PT"),
        QStringLiteral("D:") + g.doc_type,
        QStringLiteral("E:") + (g.anulado ? QStringLiteral("A") : QStringLiteral("N")),
        QStringLiteral("F:") + QString(g.d_doc).remove(QLatin1Char('-')),
        QStringLiteral("G:") + referenciaGuia(g),
        QStringLiteral("H:") + g.atcud,
        QStringLiteral("I1:0"),
        QStringLiteral("N:0.00"),
        QStringLiteral("O:0.00"),
        QStringLiteral("Q:") + (g.key_chrs.isEmpty() ? QStringLiteral("0") : g.key_chrs),
        QStringLiteral("R:") + (g.nr_cert >= 1 ? QString::number(g.nr_cert) : QStringLiteral("9999")),
    };
    return textoSemControlo(campos.join(QLatin1Char('*')));
}

QString textosGuiaTalao(const Guia &g, const QString &via)
{
    using namespace TextoTalao;
    const bool ga = g.doc_type == QLatin1String("GA");
    const bool pt = AppFiscal::modulo() == QLatin1String("PT");
    // For values placed straight into a line. Those that go through the talao helpers are cleaned
    // there, together with their accents.
    auto semControlo = [](const QString &t) { return textoSemControlo(t); };
    QStringList l;

    // Apart from the name, a heading line appears only when the shop has that detail, so an
    // incomplete record leaves no blank lines.
    talaoQuebrarCentrado(l, nomeLoja());
    if (!loja("nome_fiscal").isEmpty())
        talaoQuebrarCentrado(l, loja("nome_fiscal"));
    if (!loja("nif").isEmpty())
        l << talaoCentrar((AppFiscal::modulo() == QLatin1String("MZ") ? QStringLiteral("NUIT: ")
                                                                       : QStringLiteral("NIF: "))
                          + loja("nif"));
    const QStringList endereco = partesEndereco();
    if (!endereco.isEmpty())
        talaoQuebrarCentrado(l, endereco.join(QStringLiteral(" - ")));
    if (!loja("telefone").isEmpty())
        l << talaoCentrar(QStringLiteral("Tel: ") + loja("telefone"));
    const QStringList web = partesWeb();
    if (!web.isEmpty())
        talaoQuebrarCentrado(l, web.join(QStringLiteral(" - ")));
    l << regra();

    // The fixed wording is already written without accents, like the values around it.
    l << talaoCentrar(ga ? QStringLiteral("GUIA DE MOVIMENTACAO") : QStringLiteral("GUIA DE TRANSPORTE"));
    if (ga)
        l << talaoCentrar(QStringLiteral("DE ATIVOS PROPRIOS"));
    if (g.doc_global)
        l << talaoCentrar(QStringLiteral("GLOBAL"));
    l << talaoCentrar(referenciaGuia(g));
    // Without a copy label the receipt simply omits the line.
    if (!via.isEmpty())
        l << talaoCentrar(via);
    // The annulled mark is taken from the document as loaded, so a reprint after the annulment
    // shows it on all copies.
    if (g.anulado)
        l << talaoCentrar(QStringLiteral("*** ANULADA ***"));
    l << QStringLiteral("Data: %1  %2").arg(dataDoc(g), semControlo(g.h_doc));
    l << regra();

    l << talaoRotuloValor(QStringLiteral("Carga: "),
                          (g.carga_morada + QStringLiteral(", ") + g.carga_cp + QLatin1Char(' ') + g.carga_localidade)
                              .trimmed());
    l << talaoRotuloValor(QStringLiteral("Descarga: "), (g.descarga_morada + QStringLiteral(", ") + g.descarga_cp
                                                         + QLatin1Char(' ') + g.descarga_localidade)
                                                            .trimmed());
    l << QStringLiteral("Inicio: %1").arg(inicioTransporte(g));
    if (!g.matricula.isEmpty())
        l << QStringLiteral("Matricula: %1").arg(semControlo(g.matricula));
    l << regra();

    l << talaoRotuloValor(QStringLiteral("Destinatario: "), g.dest_nome);
    if (!g.dest_nif.isEmpty())
        l << QStringLiteral("NIF: %1").arg(semControlo(g.dest_nif));
    l << regra();

    for (const GuiaLinha &ln : g.linhas) {
        // An empty label gives the description the full width, with continuation lines starting at
        // the margin.
        l << talaoRotuloValor(QString(), ln.codigo.isEmpty() ? ln.descricao : ln.codigo + QLatin1Char(' ') + ln.descricao);
        if (!ln.num_inventario.isEmpty())
            l << cortada(QStringLiteral("  Inv.: %1").arg(talaoSemAcentos(ln.num_inventario)));
        if (!ln.num_serie.isEmpty())
            l << cortada(QStringLiteral("  N/S: %1").arg(talaoSemAcentos(ln.num_serie)));
        // The quantity gets a line of its own at the right edge, so a long description cannot push
        // it out of place.
        l << aDireita(QStringLiteral("%1 %2").arg(formatarQuantidade(ln.quantidade), talaoSemAcentos(ln.unidade)));
    }
    l << regra();

    l << talaoCentrar(QStringLiteral("Guia nao valorizada"));
    if (!g.obs.isEmpty())
        l << talaoRotuloValor(QStringLiteral("Obs: "), g.obs);
    if (!g.at_codigo.isEmpty())
        l << QStringLiteral("Codigo AT: %1").arg(semControlo(g.at_codigo));
    l << regra();

    l << talaoCentrar(QStringLiteral("Este documento nao serve de fatura"));
    // The certification lines, the signature characters and the ATCUD are printed for the
    // Portuguese module alone. A certificate number below 1 marks a document signed with test
    // keys.
    if (pt) {
        l << QString();
        l << talaoCentrar(QStringLiteral("Processado por programa certificado"));
        l << talaoCentrar(g.nr_cert >= 1 ? QStringLiteral("Cert. AT no %1").arg(g.nr_cert)
                                         : QStringLiteral("No TESTE/AT (chaves de teste)"));
        l << QString();
        l << talaoCentrar(QStringLiteral("* %1 *").arg(g.key_chrs));
        l << talaoCentrar(QStringLiteral("ATCUD: %1").arg(g.atcud));
    }
    if (!loja("slogan").isEmpty()) {
        l << QString();
        talaoQuebrarCentrado(l, loja("slogan"));
    }
    // Lines are joined without a final line break; guiaReciboQml adds the gap between copies.
    return l.join(QLatin1Char('\n'));
}

QVariantMap DatabaseManager::guiaTextosQml(qlonglong id)
{
    Guia g;
    if (!carregarGuia(id, g))
        return naoExiste();
    QVariantList textos;
    // The document is loaded once for the three copies, so they cannot differ in anything but the
    // label.
    for (const char *via : {"guia.via_original", "guia.via_duplicado", "guia.via_triplicado"})
        textos << textosGuiaTalao(g, I18n::t(QLatin1String(via)));
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("ref"), referenciaGuia(g)},
            {QStringLiteral("textos"), textos},
            {QStringLiteral("qr"), textoQrGuia(g)}};
}

QVariantMap DatabaseManager::guiaReciboQml(qlonglong id)
{
    Guia g;
    if (!carregarGuia(id, g))
        return naoExiste();
    const bool ga = g.doc_type == QLatin1String("GA");
    QString titulo = ga ? QStringLiteral("Guia de Movimenta\u00E7\u00E3o de Ativos Pr\u00F3prios")
                        : QStringLiteral("Guia de Transporte");
    if (g.doc_global)
        titulo += QStringLiteral(" Global");
    QVariantList linhas;
    for (const GuiaLinha &l : g.linhas) {
        // The quantity is passed as finished text with its decimal comma, so the view shows it as
        // it is and does not calculate with it.
        linhas << QVariantMap{{QStringLiteral("codigo"), l.codigo},
                              {QStringLiteral("descricao"), l.descricao},
                              {QStringLiteral("quantidade"), formatarQuantidade(l.quantidade)},
                              {QStringLiteral("unidade"), l.unidade},
                              {QStringLiteral("inventario"), l.num_inventario},
                              {QStringLiteral("serie"), l.num_serie}};
    }
    QStringList copias;
    for (const char *via : {"guia.via_original", "guia.via_duplicado", "guia.via_triplicado"})
        copias << textosGuiaTalao(g, I18n::t(QLatin1String(via)));
    // Built once and returned both as text and as an image, so the two cannot disagree.
    const QString qr = textoQrGuia(g);
    const QString separador = QStringLiteral(" \u00B7 ");
    // The separate fields serve a drawn view, while texto holds the three receipts one after
    // another with two blank lines between them. Texts here keep their accents, except inside
    // texto.
    return {
        {QStringLiteral("ok"), true},
        {QStringLiteral("id"), qlonglong(g.id)},
        {QStringLiteral("ref"), referenciaGuia(g)},
        {QStringLiteral("lojaNome"), nomeLoja()},
        {QStringLiteral("lojaFiscalNome"), loja("nome_fiscal")},
        {QStringLiteral("lojaNifLabel"),
         AppFiscal::modulo() == QLatin1String("MZ") ? QStringLiteral("NUIT") : QStringLiteral("NIF")},
        {QStringLiteral("lojaNif"), loja("nif")},
        {QStringLiteral("lojaEndereco"), partesEndereco().join(separador)},
        {QStringLiteral("lojaContactos"),
         loja("telefone").isEmpty() ? QString() : QStringLiteral("Tel: ") + loja("telefone")},
        {QStringLiteral("lojaWeb"), partesWeb().join(separador)},
        {QStringLiteral("lojaSlogan"), loja("slogan")},
        {QStringLiteral("titulo"), titulo},
        {QStringLiteral("anulado"), g.anulado},
        {QStringLiteral("dataDoc"), dataDoc(g)},
        {QStringLiteral("horaDoc"), g.h_doc},
        {QStringLiteral("carga"), lugarMapa(g.carga_morada, g.carga_cp, g.carga_localidade)},
        {QStringLiteral("descarga"), lugarMapa(g.descarga_morada, g.descarga_cp, g.descarga_localidade)},
        {QStringLiteral("inicio"), inicioTransporte(g)},
        {QStringLiteral("matricula"), g.matricula},
        {QStringLiteral("destNome"), g.dest_nome},
        {QStringLiteral("destNif"), g.dest_nif},
        {QStringLiteral("linhas"), linhas},
        {QStringLiteral("obs"), g.obs},
        {QStringLiteral("atCodigo"), g.at_codigo},
        {QStringLiteral("modulo"), AppFiscal::modulo()},
        {QStringLiteral("numAt"), g.nr_cert >= 1 ? QStringLiteral("Cert. AT n\u00BA %1").arg(g.nr_cert)
                                                 : QStringLiteral("N\u00BA TESTE/AT (chaves de teste)")},
        {QStringLiteral("keyChrs"), g.key_chrs},
        {QStringLiteral("atcud"), g.atcud},
        {QStringLiteral("qr"), qr},
        {QStringLiteral("qrImagem"), qr.isEmpty() ? QString() : qrPngDataUrl(qr, 4, 4)},
        {QStringLiteral("texto"), copias.join(QStringLiteral("\n\n\n"))},
    };
}

QString formatarQuantidade(double qtd)
{
    // Three decimals are written and then trimmed: 2.5 goes from "2.500" to "2,5" and 10 from
    // "10.000" to "10". The loop stops once the point is gone, which is what protects the zero of
    // the 10.
    QString t = QString::number(qtd, 'f', 3);
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

double lerQuantidade(const QString &texto)
{
    QString s = texto.trimmed();
    // Blanks are removed and the comma becomes a point, so "1 250,5" reads as 1250.5. "1.250,5"
    // ends up with two points, does not parse and gives 0.
    s.remove(QLatin1Char(' '));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}
