#include "export/ResumoPrevioSaft.h"

#include "export/CitacoesCliente.h"
#include "export/CitacoesProduto.h"
#include "export/ClientesSaft.h"
#include "export/ConsultaSaft.h"
#include "export/EstadoSaft.h"
#include "export/LeituraDiretaVendas.h"
#include "export/LeituraPeriodoSaft.h"
#include "export/SomaLiquidosSaft.h"
#include "export/TaxasSaft.h"
#include "export/TaxaLinhaSaft.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Tells when a walk of rows led by a document id reaches the next document.
struct DocumentoAtual {
    bool novo(qint64 id)
    {
        if (!primeiro && id == atual)
            return false;
        primeiro = false;
        atual = id;
        return true;
    }
    qint64 atual = 0;
    bool primeiro = true;
};

// Runs sql over the period and hands each row to cada; false with erro when
// it cannot be read to its end.
template <class Cada>
bool lerPeriodo(const FonteSaft &f, const char *sql, const PeriodoSaft &periodo, QString &erro, Cada cada)
{
    ConsultaSaft q;
    if (executarPeriodo(f, q, sql, periodo.deTxt, periodo.ateTxt)) {
        while (q.proxima())
            cada(q);
        if (!q.falhou())
            return true;
    }
    erro = q.erro();
    return false;
}

// The sales figures from one walk of the lines joined to their documents in
// file order: for periods whose ids are scattered, or with documents
// without lines.
bool resumoVendasCaminhada(const FonteSaft &f, EstadoSaft &e, const PeriodoSaft &periodo, ResumoPrevio &p,
                           CitacoesProduto &produtos, std::vector<qint64> &taxas, QString &erro)
{
    DocumentoAtual documento;
    SomaLiquidosSaft liquidos;
    qint64 seq = 0;
    QSet<QString> nifsVistos; // a customer is registered by its first document
    const char *const sql =
        "SELECT d.id, d.contribuinte, d.nome_cf, d.cliente_morada, d.cliente_cp, d.cliente_localidade, "
        "d.anulado = 1, l.artigo_uid, l.codigo, l.designacao, " SAFT_TAXA_CENTESIMAS ", d.doc_type = 'NC', "
        "l.iva, l.valor, l.com_iva "
        "FROM docs d JOIN doc_linhas l ON l.doc_id = d.id WHERE +d.d_doc BETWEEN ? AND ? AND "
        "d.doc_type IN ('FT','FS','FR','NC','ND') AND (l.opr = 1 OR l.opr IS NULL) "
        "ORDER BY d.doc_type, d.doc_serie, d.numero, d.id, l.linha_f, l.id";
    const bool lidas = lerPeriodo(f, sql, periodo, erro, [&](const ConsultaSaft &q) {
        if (documento.novo(q.inteiro(0))) {
            ++p.faturas;
            const bool anulado = q.inteiro(6) != 0;
            if (anulado)
                ++p.anulados;
            liquidos.iniciar(anulado ? nullptr : q.inteiro(11) != 0 ? &p.debito : &p.credito);
            const QString nif = q.texto(1);
            if (!nifsVistos.contains(nif)) {
                nifsVistos.insert(nif);
                saftRegistarCliente(e, nif, q.texto(2), q.texto(3), q.texto(4), q.texto(5));
            }
        }
        produtos.ver(q, 7, 8, 9, PosicaoLinha{0, 0, ++seq});
        juntarTaxa(taxas, q.inteiro(10));
        liquidos.juntar(q.real(12), q.real(13), q.nulo(14) || q.inteiro32(14) == 1);
    });
    liquidos.fechar();
    return lidas;
}

// The sales figures: read in parts where the period suits it, else walked.
bool resumoVendas(const FonteSaft &f, EstadoSaft &e, const PeriodoSaft &periodo, ResumoPrevio &p,
                  CitacoesProduto &produtos, std::vector<qint64> &taxas, QString &erro)
{
    {
        LeituraDiretaVendas direta(f, periodo.deTxt, periodo.ateTxt);
        CitacoesCliente clientes;
        const LeituraVendas r = direta.ler(clientes, produtos, taxas, erro);
        if (r == LeituraVendas::Falhou)
            return false;
        if (r == LeituraVendas::Feita) {
            clientes.registar(e);
            p.faturas = direta.faturas;
            p.anulados = direta.anulados;
            p.credito = direta.credito;
            p.debito = direta.debito;
            return true;
        }
    }
    p = ResumoPrevio();
    produtos.limpar();
    taxas.clear();
    return resumoVendasCaminhada(f, e, periodo, p, produtos, taxas, erro);
}

// Working documents: the final consumer, products, rates, the open ones'
// total. Their lines follow every sales line.
bool resumoConsultas(const FonteSaft &f, EstadoSaft &e, const PeriodoSaft &periodo, ResumoPrevio &p,
                     CitacoesProduto &produtos, std::vector<qint64> &taxas, QString &erro)
{
    DocumentoAtual documento;
    SomaLiquidosSaft liquidos;
    qint64 seq = 0;
    const char *const sql =
        "SELECT c.id, l.artigo_uid, l.codigo, l.designacao, " SAFT_TAXA_CENTESIMAS ", "
        "c.anulado = 1 OR c.consolidada = 1, l.iva, l.valor "
        "FROM consultas c JOIN consulta_linhas l ON l.consulta_id = c.id "
        "WHERE +c.d_doc BETWEEN ? AND ? "
        "ORDER BY c.doc_type, c.doc_serie, c.numero, c.id, l.linha_f, l.id";
    const bool lidas = lerPeriodo(f, sql, periodo, erro, [&](const ConsultaSaft &q) {
        if (documento.novo(q.inteiro(0))) {
            if (p.cm == 0)
                saftRegistarCliente(e, QString(), QString(), QString(), QString(), QString());
            ++p.cm;
            liquidos.iniciar(q.inteiro(5) != 0 ? nullptr : &p.creditoCm);
        }
        produtos.ver(q, 1, 2, 3, PosicaoLinha{std::numeric_limits<qint64>::max(), 0, ++seq});
        juntarTaxa(taxas, q.inteiro(4));
        liquidos.juntar(q.real(6), q.real(7), true);
    });
    liquidos.fechar();
    return lidas;
}

// Receipts with lines: count, customers, the credit of the valid ones.
bool resumoRecibos(const FonteSaft &f, EstadoSaft &e, const PeriodoSaft &periodo, ResumoPrevio &p, QString &erro)
{
    DocumentoAtual recibo;
    bool valido = true;
    const char *const sql =
        "SELECT r.id, r.anulado, r.contribuinte, r.nome_cf, rl.valor FROM recibos r JOIN recibo_linhas "
        "rl ON rl.recibo_id = r.id WHERE r.d_doc BETWEEN ? AND ? "
        "ORDER BY r.doc_type, r.doc_serie, r.numero, r.id, rl.id";
    return lerPeriodo(f, sql, periodo, erro, [&](const ConsultaSaft &q) {
        if (recibo.novo(q.inteiro(0))) {
            ++p.recibos;
            valido = q.inteiro32(1) != 1;
            saftRegistarCliente(e, q.texto(2), q.texto(3), QString(), QString(), QString());
        }
        if (valido)
            p.creditoRecibos += std::fabs(q.real(4));
    });
}

} // namespace

bool saftResumoPrevio(const FonteSaft &f, EstadoSaft &e, const PeriodoSaft &periodo, ResumoPrevio &p, QString &erro)
{
    std::vector<qint64> taxas; // in hundredths
    CitacoesProduto produtos;
    if (!resumoVendas(f, e, periodo, p, produtos, taxas, erro) || !resumoConsultas(f, e, periodo, p, produtos, taxas, erro)
        || !produtos.registar(f, e, erro))
        return false;
    // The tax table, from the rates in hundredths.
    std::sort(taxas.begin(), taxas.end());
    for (const qint64 t : std::as_const(taxas))
        registarTaxa(e, t, double(t) / 100.0);
    return resumoRecibos(f, e, periodo, p, erro);
}
