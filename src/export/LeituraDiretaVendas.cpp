#include "export/LeituraDiretaVendas.h"

#include "export/CitacoesCliente.h"
#include "export/CitacoesProduto.h"
#include "export/LeituraPeriodoSaft.h"
#include "export/SomaLiquidosSaft.h"
#include "export/TaxaLinhaSaft.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

LeituraVendas LeituraDiretaVendas::ler(CitacoesCliente &clientes, CitacoesProduto &produtos,
                                       std::vector<qint64> &taxas, QString &erro)
{
    LeituraVendas r = lerLugares();
    if (r == LeituraVendas::Feita && faturas > 0)
        r = lerClientes(clientes);
    Faixas faixas;
    if (r == LeituraVendas::Feita && faturas > 0)
        r = lerFaixasLinhas(faixas);
    if (r == LeituraVendas::Feita && faturas > 0)
        r = lerLinhas(faixas, produtos, taxas);
    // A document without lines is left out of the file with a warning, and
    // its customer only counts through its other documents: the walk knows.
    if (r == LeituraVendas::Feita)
        for (const quint32 l : m_lugar)
            if ((l & kLugar) && !(l & kComLinhas))
                return LeituraVendas::Recusada;
    if (r == LeituraVendas::Falhou)
        erro = m_erro;
    return r;
}

LeituraVendas LeituraDiretaVendas::lerLugares()
{
    // The ids of the period's documents of any type (from the date index
    // alone), bounding those exported.
    Extremos ids;
    if (!executarPeriodo(m_f, m_q, "SELECT id FROM docs WHERE d_doc BETWEEN ? AND ?", m_de, m_ate))
        return falhou();
    if (!lerExtremos(m_q, ids))
        return falhou();
    if (ids.total == 0)
        return LeituraVendas::Feita;
    m_primeiro = ids.minimo;
    m_ultimo = ids.maximo;
    // One slot per id in the range: worth it while the period's ids are dense.
    if (m_ultimo - m_primeiro > 4 * ids.total + 65536)
        return LeituraVendas::Recusada;
    m_lugar.assign(size_t(m_ultimo - m_primeiro + 1), 0);
    return ordenarDocumentos(size_t(ids.total));
}

// The places of the period's sales documents in file order (doc_type,
// doc_serie, numero, id, as SQLite sorts them), from one scan of their id
// range, sorted here: cheaper than walking the ordering index through every
// document of every period. Texts sort by their bytes, as the BINARY
// collation does; documents whose type or series is not text, or whose
// number is not a whole number, are left to the walk.
LeituraVendas LeituraDiretaVendas::ordenarDocumentos(size_t periodo)
{
    if (!m_q.preparar(m_f, "SELECT id, doc_type, doc_serie, numero FROM docs WHERE id BETWEEN ?1 AND ?2 AND +d_doc "
                           "BETWEEN ?3 AND ?4 AND doc_type IN ('FT','FS','FR','NC','ND')"))
        return falhou();
    m_q.ligar(0, m_primeiro);
    m_q.ligar(1, m_ultimo);
    m_q.ligar(2, m_de);
    m_q.ligar(3, m_ate);
    if (!m_q.executar())
        return falhou();
    // The (type, series) pairs, few in a shop, each sorted once.
    std::vector<std::pair<std::string, std::string>> grupos;
    struct Documento {
        qint64 numero;
        quint32 id;    // from m_primeiro
        quint32 grupo; // then its rank
    };
    std::vector<Documento> docs;
    docs.reserve(periodo);
    std::string tipo, serie;
    const auto texto = [this](int i, std::string &s) {
        const char *d = nullptr;
        int n = 0;
        if (m_q.numero(i).tipo != NumeroSaft::Outro)
            return false;
        if (m_q.utf8(i, d, n))
            s.assign(d, size_t(n));
        else
            s = m_q.texto(i).toStdString();
        return true;
    };
    while (m_q.proxima()) {
        if (!texto(1, tipo) || !texto(2, serie) || !m_q.eInteiro(3) || docs.size() >= kLugar - 1)
            return LeituraVendas::Recusada;
        size_t g = 0;
        while (g < grupos.size() && (grupos[g].first != tipo || grupos[g].second != serie))
            ++g;
        if (g == grupos.size())
            grupos.emplace_back(tipo, serie);
        docs.push_back(Documento{m_q.inteiro(3), quint32(m_q.inteiro(0) - m_primeiro), quint32(g)});
    }
    if (m_q.falhou())
        return falhou();
    std::vector<quint32> ordemGrupos(grupos.size()), rank(grupos.size());
    for (size_t g = 0; g < grupos.size(); ++g)
        ordemGrupos[g] = quint32(g);
    std::sort(ordemGrupos.begin(), ordemGrupos.end(), [&grupos](quint32 a, quint32 b) { return grupos[a] < grupos[b]; });
    for (size_t r = 0; r < ordemGrupos.size(); ++r)
        rank[ordemGrupos[r]] = quint32(r);
    for (Documento &d : docs)
        d.grupo = rank[d.grupo];
    std::sort(docs.begin(), docs.end(), [](const Documento &a, const Documento &b) {
        return a.grupo != b.grupo ? a.grupo < b.grupo : a.numero != b.numero ? a.numero < b.numero : a.id < b.id;
    });
    quint32 k = 0;
    for (const Documento &d : docs) {
        const bool nota = grupos[ordemGrupos[d.grupo]].first == "NC";
        m_lugar[d.id] = ++k | (nota ? kNota : 0);
    }
    faturas = k;
    return LeituraVendas::Feita;
}

LeituraVendas LeituraDiretaVendas::lerClientes(CitacoesCliente &clientes)
{
    if (!executarFaixa(m_f, m_q, "SELECT id, anulado = 1, contribuinte, nome_cf, cliente_morada, cliente_cp, "
                                 "cliente_localidade FROM docs WHERE id BETWEEN ? AND ?", m_primeiro, m_ultimo))
        return falhou();
    while (m_q.proxima()) {
        quint32 &l = m_lugar[size_t(m_q.inteiro(0) - m_primeiro)];
        if (!(l & kLugar))
            continue;
        if (m_q.inteiro(1) != 0) {
            l |= kAnulado;
            ++anulados;
        }
        clientes.ver(m_q, 2, qint64(l & kLugar));
    }
    if (m_q.falhou())
        return falhou();
    return LeituraVendas::Feita;
}

// The lines of these documents in storage order: their rowids come from the
// doc_id index alone and are read as runs of rowids, each run with one range
// scan, so no line is looked up on its own.
LeituraVendas LeituraDiretaVendas::lerFaixasLinhas(Faixas &faixas)
{
    Extremos linhas;
    if (!executarFaixa(m_f, m_q, "SELECT rowid FROM doc_linhas WHERE doc_id BETWEEN ? AND ?", m_primeiro, m_ultimo))
        return falhou();
    if (!lerExtremos(m_q, linhas))
        return falhou();
    if (linhas.total == 0)
        return LeituraVendas::Recusada; // documents without lines: the walk names them
    const qint64 deLinha = linhas.minimo, ateLinha = linhas.maximo;
    if (ateLinha - deLinha > 64 * linhas.total + (1 << 20))
        return LeituraVendas::Recusada;
    if (ateLinha - deLinha + 1 == linhas.total) {
        // Every rowid in between is a line of these ids (as a shop writes
        // them): one run, the others' lines skipped as they come.
        faixas.push_back({deLinha, ateLinha});
        return LeituraVendas::Feita;
    }
    return marcarFaixas(deLinha, ateLinha, faixas);
}

// The rowids of the exported documents' lines marked in a bitmap, then read
// back as runs; short gaps are read through and skipped.
LeituraVendas LeituraDiretaVendas::marcarFaixas(qint64 deLinha, qint64 ateLinha, Faixas &faixas)
{
    std::vector<quint64> marcadas(size_t((ateLinha - deLinha) / 64 + 1), 0);
    if (!executarFaixa(m_f, m_q, "SELECT doc_id, rowid FROM doc_linhas WHERE doc_id BETWEEN ? AND ?", m_primeiro,
                       m_ultimo))
        return falhou();
    while (m_q.proxima()) {
        if (!(m_lugar[size_t(m_q.inteiro(0) - m_primeiro)] & kLugar))
            continue;
        const qint64 r = m_q.inteiro(1) - deLinha;
        if (r < 0 || r > ateLinha - deLinha)
            return LeituraVendas::Recusada;
        marcadas[size_t(r / 64)] |= quint64(1) << (r % 64);
    }
    if (m_q.falhou())
        return falhou();
    constexpr qint64 kFolga = 64;
    qint64 inicio = -1, fim = -1;
    for (size_t w = 0; w < marcadas.size(); ++w) {
        for (quint64 b = marcadas[w]; b; b &= b - 1) {
            const qint64 r = qint64(w) * 64 + qint64(__builtin_ctzll(b));
            if (inicio >= 0 && r - fim <= kFolga) {
                fim = r;
                continue;
            }
            if (inicio >= 0)
                faixas.push_back({deLinha + inicio, deLinha + fim});
            inicio = fim = r;
        }
    }
    if (inicio >= 0)
        faixas.push_back({deLinha + inicio, deLinha + fim});
    return LeituraVendas::Feita;
}

LeituraVendas LeituraDiretaVendas::lerLinhas(const Faixas &faixas, CitacoesProduto &produtos,
                                             std::vector<qint64> &taxas)
{
    // The rate computed here as SQL would (SAFT_TAXA_CENTESIMAS); the
    // amounts added up as the documents' lines are, one document at a time.
    SomaLiquidosSaft liquidos;
    qint64 atual = -1;
    if (!m_q.preparar(m_f, "SELECT l.doc_id, l.artigo_uid, l.codigo, l.designacao, l.iva, l.valor, l.com_iva, "
                           "l.linha_f, l.id FROM doc_linhas l WHERE l.rowid BETWEEN ? AND ? AND (l.opr = 1 OR l.opr IS "
                           "NULL)"))
        return falhou();
    for (const auto &t : faixas) {
        m_q.ligar(0, t.first);
        m_q.ligar(1, t.second);
        if (!m_q.executar())
            return falhou();
        while (m_q.proxima()) {
            const qint64 doc = m_q.inteiro(0);
            if (doc < m_primeiro || doc > m_ultimo)
                continue;
            quint32 &l = m_lugar[size_t(doc - m_primeiro)];
            if (!(l & kLugar))
                continue;
            if (doc != atual) {
                // A document whose lines lie apart: the walk adds them up.
                if (l & kComLinhas)
                    return LeituraVendas::Recusada;
                liquidos.iniciar(l & kAnulado ? nullptr : l & kNota ? &debito : &credito);
                atual = doc;
            }
            l |= kComLinhas;
            // Lines sort by linha_f as SQLite does: nulls first; other than
            // whole numbers, the walk sorts them.
            qint64 ordem = std::numeric_limits<qint64>::min();
            if (!m_q.nulo(7)) {
                if (!m_q.eInteiro(7))
                    return LeituraVendas::Recusada;
                ordem = m_q.inteiro(7);
            }
            qint64 taxa = 0;
            if (!saftTaxaCentesimas(m_q.numero(4), taxa))
                return LeituraVendas::Recusada;
            produtos.ver(m_q, 1, 2, 3, PosicaoLinha{qint64(l & kLugar), ordem, m_q.inteiro(8)});
            juntarTaxa(taxas, taxa);
            liquidos.juntar(m_q.real(4), m_q.real(5), m_q.nulo(6) || m_q.inteiro32(6) == 1);
        }
        if (m_q.falhou())
            return falhou();
    }
    liquidos.fechar();
    return LeituraVendas::Feita;
}
