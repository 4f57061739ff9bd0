/*
 * Splits a document's lines into groups by VAT treatment and rate, then makes their six-decimal
 * amounts add up to bases in whole cents. juntar must first see every line, in the order of the
 * list later given to acertar, because lines are matched by position. The bases are worked out
 * afresh from the group sums whenever liquido or acertar asks. limpar has to come between two
 * documents handled by one object.
 */
#include "export/LiquidoDocumentoSaft.h"

#include "db/Arredondamento.h"
#include "export/SaftDocumento.h"
#include "fiscal/FiscalManager.h"

#include <algorithm>

namespace {

// Millionths rounded to whole cents, halves away from zero.
qint64 aoCentimo(qint64 milionesimos)
{
    // Division drops the fraction towards zero, so the half cent is added on the side of the sign:
    // 15000 becomes 20000 and -15000 becomes -20000.
    const qint64 c = (milionesimos < 0 ? milionesimos - 5000 : milionesimos + 5000) / 10000;
    return c * 10000;
}

// The quantity must not be zero; saftLerLinhas puts 1 in its place.
void definirValor(SaftLinha &l, qint64 milionesimos)
{
    l.valorLinha = double(milionesimos) / 1e6;
    l.precoUnitario = l.valorLinha / l.quantidadeLinha;
}

} // namespace

double LiquidoDocumentoSaft::juntar(double taxa, double valor, bool comIva)
{
    const double valorLinha = valor / (comIva ? 1.0 + taxa / 100.0 : 1.0);
    // Rates are compared as whole hundredths, not as doubles; lines without VAT share key 0
    // whatever their rate.
    const qint64 chave = comIva ? qint64(arredondarCasas(taxa * 100.0, 0)) : 0;
    int g = 0;
    while (g < m_grupos.size() && (m_grupos[g].comIva != comIva || m_grupos[g].chave != chave))
        ++g;
    if (g == m_grupos.size())
        m_grupos.append(Grupo{chave, comIva, 0, 0, -1, -1});
    Grupo &grupo = m_grupos[g];
    const qint64 m = qint64(arredondarCasas(valorLinha * 1e6, 0));
    grupo.centimos += emCentimos(valor);
    grupo.soma += m;
    // The strict comparison keeps the first of equal lines, and the start at -1 lets a line of
    // zero be the carrier.
    if (m > grupo.maior) {
        grupo.maior = m;
        grupo.portadora = int(m_linhas.size());
    }
    m_linhas.append(Linha{g, m});
    return valorLinha;
}

qint64 LiquidoDocumentoSaft::alvo(const Grupo &g) const
{
    if (!g.comIva)
        return aoCentimo(g.soma);
    return FiscalManager::baseCentimos(g.centimos, double(g.chave) / 100.0) * 10000;
}

qint64 LiquidoDocumentoSaft::liquido() const
{
    qint64 r = 0;
    for (const Grupo &g : m_grupos)
        r += alvo(g);
    return r;
}

void LiquidoDocumentoSaft::acertar(QList<SaftLinha> &linhas) const
{
    for (int g = 0; g < m_grupos.size(); ++g) {
        const Grupo &grupo = m_grupos[g];
        // Two lines of 4000 without VAT sum to 8000 against a base of 10000, so the first takes
        // the 2000 left and becomes 6000.
        const qint64 resto = alvo(grupo) - grupo.soma;
        if (resto == 0)
            continue;
        if (grupo.maior + resto >= 0)
            definirValor(linhas[grupo.portadora], grupo.maior + resto);
        else
            repartir(linhas, g, resto);
    }
}

// A residue larger than the largest line: the lines of the group from the
// largest down each give what they have until it is taken.
void LiquidoDocumentoSaft::repartir(QList<SaftLinha> &linhas, int grupo, qint64 resto) const
{
    QVarLengthArray<int, 16> ordem;
    for (int i = 0; i < m_linhas.size(); ++i)
        if (m_linhas[i].grupo == grupo)
            ordem.append(i);
    std::stable_sort(ordem.begin(), ordem.end(),
                     [this](int a, int b) { return m_linhas[a].milionesimos > m_linhas[b].milionesimos; });
    for (const int i : ordem) {
        // resto is negative here and climbs to zero: four lines of 1000 with a base of 0 start at
        // -4000, and each gives up its 1000.
        const qint64 novo = std::max<qint64>(0, m_linhas[i].milionesimos + resto);
        resto -= novo - m_linhas[i].milionesimos;
        definirValor(linhas[i], novo);
        if (resto == 0)
            break;
    }
}

void LiquidoDocumentoSaft::limpar()
{
    m_grupos.clear();
    m_linhas.clear();
}
