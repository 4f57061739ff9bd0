/*
 * Gathers one entry per customer id from documents seen in any order, then registers the customers
 * sorted by position. ver() looks for the stored NIF bytes first and works out the id only when
 * that finds nothing, so "123 456 789" and "123456789" share one entry through m_porId. registar()
 * reads m_lista and so belongs after the last ver().
 */
#include "export/CitacoesCliente.h"

#include "export/ClientesSaft.h"
#include "export/ConsultaSaft.h"

#include <algorithm>
#include <limits>

void CitacoesCliente::ver(const ConsultaSaft &q, int colNif, qint64 posicao)
{
    const char *d = nullptr;
    int n = 0;
    int i = -1;
    if (q.utf8(colNif, d, n)) {
        const auto it = m_porNif.constFind(QByteArray::fromRawData(d, n));
        if (it != m_porNif.constEnd())
            i = it.value();
    }
    if (i < 0) {
        const QString id = idCliente(q.texto(colNif));
        auto it = m_porId.constFind(id);
        if (it == m_porId.constEnd()) {
            it = m_porId.insert(id, int(m_lista.size()));
            // The largest position lets the first document replace it below, which also fills in
            // the buyer fields.
            m_lista.push_back(Citacao{std::numeric_limits<qint64>::max(), {}});
        }
        i = it.value();
        if (q.utf8(colNif, d, n))
            m_porNif.insert(QByteArray(d, n), i);
    }
    Citacao &c = m_lista[size_t(i)];
    if (posicao < c.posicao) {
        c.posicao = posicao;
        c.dados = {q.texto(colNif), q.texto(colNif + 1), q.texto(colNif + 2), q.texto(colNif + 3),
                   q.texto(colNif + 4)};
    }
}

void CitacoesCliente::registar(EstadoSaft &e) const
{
    std::vector<const Citacao *> ordem;
    ordem.reserve(m_lista.size());
    for (const Citacao &c : m_lista)
        ordem.push_back(&c);
    std::sort(ordem.begin(), ordem.end(), [](const Citacao *a, const Citacao *b) { return a->posicao < b->posicao; });
    for (const Citacao *c : ordem)
        saftRegistarCliente(e, c->dados[0], c->dados[1], c->dados[2], c->dados[3], c->dados[4]);
}
