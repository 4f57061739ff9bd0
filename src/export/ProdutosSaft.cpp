/*
 * Derives product codes, collects the products in EstadoSaft and writes them out as Product
 * elements. The code is worked out twice, from QString and from raw bytes, and both ways must
 * agree: a product is registered under the first, while a line may cite it by the second.
 * Registration settles the fallbacks for description, type and number, so that writing only has to
 * format them.
 */
#include "export/ProdutosSaft.h"

#include "export/EscritorSaft.h"
#include "export/EstadoSaft.h"
#include "export/SaftFormatos.h"
#include "export/SaidaSaft.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

// A uid wins over the code, except for SDR, which keeps one shared code. Hyphens go before the cut
// at 60, so \"AB-12\" becomes \"ab12\". Nothing is trimmed here, so callers that need it trim
// first.
QString codigoProduto(const QString &u, const QString &c)
{
    if (!u.isEmpty() && c == QLatin1String("SDR"))
        return QStringLiteral("SDR");
    if (!u.isEmpty())
        return QString(u).remove(QLatin1Char('-')).toLower().left(60);
    if (!c.isEmpty())
        return c.left(60);
    return QStringLiteral("DIVERSOS");
}

// The byte counterpart of codigoProduto, trimming included. False means a non-ASCII byte was met:
// r and n are then not to be used and the caller takes the QString way. On success r holds n
// bytes, at most 60, with no terminating zero.
bool codigoProdutoAscii(const char *u, int nu, const char *c, int nc, char (&r)[64], int &n)
{
    for (int i = 0; i < nc; ++i)
        if (uchar(c[i]) >= 0x80)
            return false;
    // Trimming stops at a non-ASCII byte, so the uid is checked after it.
    while (nu > 0 && espacoAscii(*u))
        ++u, --nu;
    while (nu > 0 && espacoAscii(u[nu - 1]))
        --nu;
    while (nc > 0 && espacoAscii(*c))
        ++c, --nc;
    while (nc > 0 && espacoAscii(c[nc - 1]))
        --nc;
    // A uid made only of hyphens leaves n at 0 and still returns true, matching the empty string
    // codigoProduto gives.
    n = 0;
    const bool sdr = nc == 3 && std::memcmp(c, "SDR", 3) == 0;
    int i = 0;
    if (nu > 0 && !sdr) {
        // Checked and copied in one walk.
        for (; i < nu && n < 60; ++i) {
            const char b = u[i];
            if (uchar(b) >= 0x80)
                return false;
            // Hyphens do not count towards the 60, just as codigoProduto removes them before
            // cutting.
            if (b != '-')
                r[n++] = b >= 'A' && b <= 'Z' ? char(b + 32) : b;
        }
    }
    // Checks the bytes the copy did not reach: the tail of a uid past 60 characters, or the whole
    // uid when the code is SDR.
    for (; i < nu; ++i)
        if (uchar(u[i]) >= 0x80)
            return false;
    if (nu > 0) {
        if (sdr) {
            std::memcpy(r, "SDR", 3);
            n = 3;
        }
    } else if (nc > 0) {
        n = std::min(nc, 60);
        std::memcpy(r, c, size_t(n));
    } else {
        std::memcpy(r, "DIVERSOS", 8);
        n = 8;
    }
    return true;
}

// Appends without looking for an earlier entry, so calling twice for one code writes the product
// twice. The article a may be null; each field then falls back to the line's data or a default.
void saftRegistarProduto(EstadoSaft &e, const QString &u, const QString &c, const QString &designacao,
                         const RegistoArtigo *a)
{
    const QString p = codigoProduto(u, c);
    const bool doUid = !u.isEmpty() && c != QLatin1String("SDR");
    QString n = p;
    if (doUid) {
        // The number of a product known by uid is the article's own code, then the line's, then
        // the product code.
        n = a ? a->codigo.trimmed() : QString();
        if (n.isEmpty())
            n = c;
        if (n.isEmpty())
            n = p;
    }
    SaftProduto prod;
    prod.codigo = p;
    prod.desc = a ? a->designacao.trimmed() : QString();
    if (prod.desc.isEmpty())
        prod.desc = designacao.trimmed();
    if (prod.desc.isEmpty())
        prod.desc = p;
    // The validator wants at least two characters.
    if (saftTexto(prod.desc, 200, true).size() < 2)
        prod.desc = prod.desc + QLatin1Char(' ') + p;
    QString tipo = a ? a->saft_tipo.trimmed().toUpper() : QString();
    // SDR overrides the article's type, and a type outside the five listed falls back to P.
    if (c == QLatin1String("SDR"))
        tipo = QStringLiteral("I");
    static const QStringList tipos = {QStringLiteral("P"), QStringLiteral("S"), QStringLiteral("O"),
                                      QStringLiteral("E"), QStringLiteral("I")};
    if (!tipos.contains(tipo))
        tipo = QStringLiteral("P");
    prod.tipo = tipo;
    prod.grupo = a ? a->familia.trimmed() : QString();
    prod.numero = n.left(60);
    e.produtos.push_back(std::move(prod));
}

// The products follow the customers (every document cites one, so there is a
// customer whenever there is a product): the stream writer's last element is
// a closed one, as it would be after a product of its own.
void escreverProdutos(SaidaSaft &s, QIODevice *destino, const EstadoSaft &e)
{
    if (e.produtos.empty())
        return;
    // The stream writer's pending output must reach the device before x writes to it directly, or
    // the products would precede the customers.
    s.despejar(true);
    EscritorSaft x(destino, 2);
    for (const SaftProduto &prod : e.produtos) {
        const QString &p = prod.codigo;
        x.abrir("Product");
        x.texto("ProductType", prod.tipo.isEmpty() ? QStringLiteral("P") : prod.tipo);
        x.texto("ProductCode", p);
        if (!prod.grupo.isEmpty())
            x.texto("ProductGroup", saftTexto(prod.grupo, 50, true));
        x.texto("ProductDescription", saftTexto(prod.desc, 200, true));
        x.texto("ProductNumberCode", prod.numero.isEmpty() ? p : prod.numero);
        x.fechar();
        x.despejar(false);
    }
    if (!x.despejar(true))
        s.falhou();
}
