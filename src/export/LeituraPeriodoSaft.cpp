/*
 * Runs queries whose placeholders 0 and 1 hold a period or an id range, and reduces an id column
 * to its extremes in one unsorted pass.
 */
#include "export/LeituraPeriodoSaft.h"

#include "export/ConsultaSaft.h"

#include <algorithm>

namespace {

// T is text for a period and a 64-bit id for a range; a failed prepare stops before any binding.
template <class T>
bool executarCom(const FonteSaft &f, ConsultaSaft &q, const char *sql, const T &de, const T &ate)
{
    if (!q.preparar(f, sql))
        return false;
    q.ligar(0, de);
    q.ligar(1, ate);
    return q.executar();
}

} // namespace

bool executarNoPeriodo(ConsultaSaft &q, const QString &de, const QString &ate)
{
    q.ligar(0, de);
    q.ligar(1, ate);
    return q.executar();
}

bool executarPeriodo(const FonteSaft &f, ConsultaSaft &q, const char *sql, const QString &de, const QString &ate)
{
    return executarCom(f, q, sql, de, ate);
}

bool executarFaixa(const FonteSaft &f, ConsultaSaft &q, const char *sql, qint64 de, qint64 ate)
{
    return executarCom(f, q, sql, de, ate);
}

bool lerExtremos(ConsultaSaft &q, Extremos &x)
{
    x = Extremos();
    while (q.proxima()) {
        const qint64 v = q.inteiro(0);
        // The first row sets both bounds, so an empty result leaves zeros and only total tells it
        // apart: 7, 3, 9 give 3, 9 and total 3.
        if (x.total++ == 0)
            x.minimo = x.maximo = v;
        else if (v < x.minimo)
            x.minimo = v;
        else if (v > x.maximo)
            x.maximo = v;
    }
    return !q.falhou();
}

void juntarTaxa(std::vector<qint64> &taxas, qint64 t)
{
    if (std::find(taxas.begin(), taxas.end(), t) == taxas.end())
        taxas.push_back(t);
}
