/*
 * Supplies the built-in label templates, converts templates to and from QVariantMap and label data
 * to it, and turns prices, quantities and tax rates into label text. The functions share no
 * changing state: the template list, the unit table and the pattern are static constants, only
 * read once built. Unit prices and displayed prices are both rounded by arredondarCentimos, so the
 * two follow the same rule.
 */
#include "db/Arredondamento.h"
#include "etiquetas/DadosEtiqueta.h"
#include "etiquetas/ModeloEtiqueta.h"

#include <QRegularExpression>

// The reference stays valid for the rest of the program, as the list is a function-local static.
// C++ runs its initialiser once, even when threads make the first call together.
const QList<ModeloEtiqueta> &modelosEtiquetaEmbutidos()
{
    static const QList<ModeloEtiqueta> lista = [] {
        // The eight numbers are positional: width, height, columns, rows, top margin, left margin,
        // horizontal gap, vertical gap. A swapped pair still compiles, so check a new entry
        // against the sheet. For template 2 the width is 4.7 + 2×99.1 + 2.5 = 205.4 mm, which
        // leaves 4.6 mm on the right of a 210 mm page.
        const auto m = [](int id, const QString &nome, const char *tipo, const char *desenho, double l, double a,
                          int c, int li, double ms, double me, double eh, double ev, bool cortes, bool barcode) {
            ModeloEtiqueta r;
            r.id = id;
            r.nome = nome;
            r.tipo = QString::fromLatin1(tipo);
            r.desenho = QString::fromLatin1(desenho);
            r.largura = l;
            r.altura = a;
            r.colunas = c;
            r.linhas = li;
            r.margem_sup = ms;
            r.margem_esq = me;
            r.espaco_h = eh;
            r.espaco_v = ev;
            r.cortes = cortes;
            r.barcode = barcode;
            return r;
        };
        return QList<ModeloEtiqueta>{
            m(1, QStringLiteral("Prateleira — cartões A4 2×6 para recortar (100×45 mm)"), "a4", "prateleira", 100.0,
              45.0, 2, 6, 13.5, 5.0, 0, 0, true, true),
            m(2, QStringLiteral("Autocolante A4 2×7 (99,1×38,1 mm) — Apli/Avery L7163"), "a4", "prateleira", 99.1, 38.1,
              2, 7, 15.1, 4.7, 2.5, 0, false, true),
            m(3, QStringLiteral("Autocolante A4 3×8 (70×37 mm)"), "a4", "compacta", 70.0, 37.0, 3, 8, 0.5, 0, 0, 0, false,
              true),
            m(4, QStringLiteral("Autocolante A4 4×10 (48,5×25,4 mm)"), "a4", "preco", 48.5, 25.4, 4, 10, 21.5, 8.0, 0, 0,
              false, false),
            m(5, QStringLiteral("Rolo térmico 58×40 mm"), "rolo", "compacta", 58.0, 40.0, 1, 1, 0, 0, 0, 0, false, true),
            m(6, QStringLiteral("Rolo térmico 100×50 mm"), "rolo", "prateleira", 100.0, 50.0, 1, 1, 0, 0, 0, 0, false,
              true),
            m(7, QStringLiteral("Rolo térmico 40×30 mm"), "rolo", "preco", 40.0, 30.0, 1, 1, 0, 0, 0, 0, false, false),
        };
    }();
    return lista;
}

// A missing key reads as 0, false or an empty string, and the fallbacks below then turn the layout
// fields into usable values. Margins and gaps are taken as they come.
ModeloEtiqueta modeloEtiquetaDeMapa(const QVariantMap &m)
{
    ModeloEtiqueta r;
    r.id = m.value(QStringLiteral("id")).toInt();
    r.nome = m.value(QStringLiteral("nome")).toString();
    // Anything but "rolo" becomes "a4", so a template read here has one of two types; desenho
    // falls back to "prateleira" in the same way.
    r.tipo = m.value(QStringLiteral("tipo")).toString() == QLatin1String("rolo") ? QStringLiteral("rolo")
                                                                                   : QStringLiteral("a4");
    const QString desenho = m.value(QStringLiteral("desenho")).toString();
    r.desenho = (desenho == QLatin1String("compacta") || desenho == QLatin1String("preco"))
                    ? desenho
                    : QStringLiteral("prateleira");
    r.largura = m.value(QStringLiteral("largura")).toDouble();
    r.altura = m.value(QStringLiteral("altura")).toDouble();
    r.margem_sup = m.value(QStringLiteral("margem_sup")).toDouble();
    r.margem_esq = m.value(QStringLiteral("margem_esq")).toDouble();
    r.espaco_h = m.value(QStringLiteral("espaco_h")).toDouble();
    r.espaco_v = m.value(QStringLiteral("espaco_v")).toDouble();
    // At least one column and one row, so that a grid has a cell even when the key is missing or
    // negative.
    r.colunas = qMax(1, m.value(QStringLiteral("colunas")).toInt());
    r.linhas = qMax(1, m.value(QStringLiteral("linhas")).toInt());
    r.cortes = m.value(QStringLiteral("cortes")).toBool();
    r.barcode = m.value(QStringLiteral("barcode")).toBool();
    // A size under 10 mm counts as not given: 9.9 becomes 50, while 10 is kept.
    if (r.largura < 10)
        r.largura = 50.0;
    if (r.altura < 10)
        r.altura = 30.0;
    return r;
}

// The keys match those read by modeloEtiquetaDeMapa, so a new template field has to be added in
// both. por_folha is derived and is ignored on the way back.
QVariantMap modeloEtiquetaParaMapa(const ModeloEtiqueta &m)
{
    return {
        {QStringLiteral("id"), m.id},
        {QStringLiteral("nome"), m.nome},
        {QStringLiteral("tipo"), m.tipo},
        {QStringLiteral("desenho"), m.desenho},
        {QStringLiteral("largura"), m.largura},
        {QStringLiteral("altura"), m.altura},
        {QStringLiteral("colunas"), m.colunas},
        {QStringLiteral("linhas"), m.linhas},
        {QStringLiteral("margem_sup"), m.margem_sup},
        {QStringLiteral("margem_esq"), m.margem_esq},
        {QStringLiteral("espaco_h"), m.espaco_h},
        {QStringLiteral("espaco_v"), m.espaco_v},
        {QStringLiteral("cortes"), m.cortes},
        {QStringLiteral("barcode"), m.barcode},
        {QStringLiteral("por_folha"), m.porFolha()},
    };
}

QVariantMap dadosEtiquetaParaMapa(const DadosEtiqueta &d)
{
    return {
        {QStringLiteral("id"), d.id},
        {QStringLiteral("codigo"), d.codigo},
        {QStringLiteral("designacao"), d.designacao},
        {QStringLiteral("preco"), d.preco},
        {QStringLiteral("conteudo"), d.conteudo},
        {QStringLiteral("tem_pu"), d.tem_pu},
        {QStringLiteral("pu"), d.pu},
        {QStringLiteral("pu_ref"), d.pu_ref},
        {QStringLiteral("ean"), d.ean},
        {QStringLiteral("copias"), d.copias},
        {QStringLiteral("iva"), d.iva},
    };
}

// On false, pu and puRef are left untouched, so the caller must test the result before using them.
// On success both are written and must not be null. Example: 1.50 for 330 ml is 0.33 L, and 1.50 /
// 0.33 gives 4.55 per L.
bool precoPorUnidade(double preco, double quantidade, const QString &unidade, double *pu, QString *puRef)
{
    struct Unidade {
        const char *un;
        const char *ref;
        double fator;
    };
    static const Unidade tabela[] = {{"ml", "L", 0.001}, {"cl", "L", 0.01},  {"L", "L", 1.0},  {"g", "kg", 0.001},
                                     {"kg", "kg", 1.0},  {"cm", "m", 0.01}, {"m", "m", 1.0}, {"un", "un", 1.0}};
    if (quantidade <= 0)
        return false;
    for (const Unidade &u : tabela) {
        // The comparison is exact, including case: "KG" finds no row and ends in false.
        if (unidade != QLatin1String(u.un))
            continue;
        // A minute positive quantity can still underflow to zero once scaled, hence a second test
        // before the division.
        const double q = quantidade * u.fator;
        if (q <= 0)
            return false;
        *pu = arredondarCentimos(preco / q);
        *puRef = QString::fromLatin1(u.ref);
        return true;
    }
    return false;
}

QString textoConteudo(double quantidade, const QString &unidade)
{
    if (quantidade <= 0 || unidade.isEmpty())
        return {};
    // Three fixed decimals avoid exponent notation; the padding is then trimmed, so 0.75 goes from
    // "0.750" to "0,75".
    QString t = QString::number(quantidade, 'f', 3);
    // The test for a point protects whole numbers: "330.000" shrinks to "330" and stops there
    // instead of losing its last zero.
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t + QLatin1Char(' ') + unidade;
}

QString designacaoComConteudo(const DadosEtiqueta &d)
{
    // Any number followed by a unit counts, whether or not it equals conteudo: "Leite 1L" stays as
    // it is. The closing \b rejects units that merely begin a word, and the Unicode option makes
    // accented letters part of the word, so "2 mós" is not read as 2 m.
    static const QRegularExpression comUnidade(
        QStringLiteral("\\d+([.,]\\d+)?\\s*(ml|cl|dl|l|lt|g|gr|kg|cm|m|un)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (d.conteudo.isEmpty() || comUnidade.match(d.designacao).hasMatch())
        return d.designacao;
    return d.designacao + QLatin1Char(' ') + d.conteudo;
}

QString textoIvaEtiqueta(double taxa, bool curta)
{
    // A negative rate means that no percentage is printed; zero is a real rate and prints as "0%".
    if (taxa < 0)
        return curta ? QStringLiteral("IVA incl.") : QStringLiteral("(IVA incluído)");
    QString t = QString::number(taxa, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    // Trimming stops once the comma is gone, so "20,00" ends as "20" and "6,50" as "6,5".
    while (t.contains(QLatin1Char(',')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char(','))))
        t.chop(1);
    return curta ? QStringLiteral("IVA incl. %1%").arg(t) : QStringLiteral("(IVA incluído à taxa %1%)").arg(t);
}

QString formatarPrecoEtiqueta(double valor, const OpcoesEtiqueta &opcoes)
{
    QString t = QString::number(arredondarCentimos(valor), 'f', 2);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    int p = t.indexOf(QLatin1Char(','));
    // Puts in the thousands points from right to left, with p on the last separator placed.
    // "1234567,50" has p = 7, becomes "1234.567,50" with p = 4, then "1.234.567,50" with p = 1.
    // The digit test keeps a point from following a minus sign: "-123,00" is unchanged.
    while (p >= 4 && t.at(p - 4).isDigit()) {
        t.insert(p - 3, QLatin1Char('.'));
        p -= 3;
    }
    if (!opcoes.moeda.isEmpty())
        t += QLatin1Char(' ') + opcoes.moeda;
    return t;
}
