/*
 * Issues a consultation of an order as a "CM" document, with a header in consultas and one row per
 * item in consulta_linhas. registarConsulta() first cleans the texts, hands the work to the server
 * on a terminal, answers a repeated request and checks the input. Only then does EmissorDocumento
 * start, number the document, insert its rows and confirm. PedidoUnico runs alongside: the request
 * is reserved before numbering and its answer is kept before the confirmation.
 * registarConsultaQml() wraps this for QML, with maps in and a map out.
 */
#include "db/DatabaseManager.h"

#include "comanda/ItemComanda.h"
#include "comanda/ItemComandaJson.h"
#include "db/Arredondamento.h"
#include "db/ServidorRemoto.h"
#include "fiscal/EmissorDocumento.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ModuloFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "db/DbUid.h"

#include <QDebug>

namespace {

// A null QVariant that keeps its type, so the column gets NULL instead of 0 or an empty text.
QVariant ouNulo(bool nulo, const QVariant &v, QMetaType::Type tipo)
{
    return nulo ? QVariant(QMetaType(tipo)) : v;
}

} // namespace

ResultadoVenda DatabaseManager::registarConsulta(const QList<ItemComanda> &itensRecebidos, int mesa_id,
                                                 const QString &mesaRecebida, int operador_id, int conta_aberta_id,
                                                 const QString &pedido_uid)
{
    // Texts enter the document without control or bidirectional-override characters.
    const QList<ItemComanda> itens = itensSemControlo(itensRecebidos);
    const QString mesa_nome = textoSemControlo(mesaRecebida);
    // terminal: forwarded whole as "registar_consulta" (ServidorRemoto::registarConsulta).
    if (ServidorRemoto *s = servidorRemoto())
        return s->registarConsulta(itens, mesa_id, mesa_nome, operador_id, conta_aberta_id);
    ResultadoVenda r;
    // A request already answered gets its stored answer and issues no second document. This comes
    // before the checks, so a repeat is answered even if the operator or table would no longer
    // pass.
    PedidoUnico pedido(*this, QStringLiteral("registar_consulta"), pedido_uid);
    if (pedido.respondido(r, &ResultadoVenda::deJson))
        return r;
    // The first error wins: the table is checked only once the operator has passed. A mesa_id
    // below 1 means no table and skips the check.
    r.erro = verificarOperador(operador_id);
    if (r.erro.isEmpty() && mesa_id >= 1)
        r.erro = verificarMesa(mesa_id);
    if (!r.erro.isEmpty())
        return r;
    if (itens.isEmpty()) {
        r.erro = I18n::t(QStringLiteral("erro.conta_vazia"));
        return r;
    }
    r.erro = verificarLinhas(itens);
    if (!r.erro.isEmpty())
        return r;

    // Computed once from the cleaned items: the same total goes to numerar() and into tot_valor.
    const TotaisDocumento totais = FiscalManager::totaisDocumento(itens);
    const double total = totais.total;
    const double totBase = totais.base;
    const double totIva = totais.iva;

    const int tipoDoc = 10;
    const QString docType = QStringLiteral("CM");
    EmissorDocumento e(*this, TipoEmissao{QStringLiteral("consultas"), tipoDoc, docType, true,
                                          QStringLiteral("Falha a obter o ID da consulta.")});
    if (!e.verificar(r.erro))
        return r;
    if (!e.iniciar(r.erro))
        return r;
    // Every failure after iniciar() leaves through here. It has to clear ok, because r is already
    // marked good when guardar() and confirmar() run. Other fields may stay filled, so callers
    // must look at ok first.
    auto falhar = [&](const QString &erro) {
        qWarning().noquote() << "DB: consulta anulada —" << erro;
        r.ok = false;
        r.erro = erro;
        return r;
    };
    QString erro;
    // Reserved before numbering, so a request that cannot be reserved does not take a number.
    if (!pedido.reservar(erro))
        return falhar(erro);
    // Must come before the insert, which reads the series, number, dates, signature and ATCUD from
    // e.
    if (!e.numerar(total, erro))
        return falhar(erro);

    // The values are bound by position: 21 columns, 21 marks and 21 values in the same order. A
    // new column needs its place in all three. The table and open account are stored as NULL when
    // their id is below 1.
    if (!e.inserirDocumento(
            QStringLiteral("INSERT INTO consultas ( tipo_doc, doc_type, doc_serie, numero, posto, d_doc, h_doc, "
                           "d_sys, mesa_id, mesa_nome, conta_aberta_id, num_operador, tot_liquido, tot_iva, "
                           "tot_valor, key_bin, key_chrs, key_version, nr_cert, atcud, uid) VALUES ( ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {tipoDoc, docType, e.serie(), e.numero(), e.posto(), e.dataDoc(), e.horaDoc(), e.dataDoc(),
             ouNulo(mesa_id < 1, mesa_id, QMetaType::Int), ouNulo(mesa_nome.isEmpty(), mesa_nome, QMetaType::QString),
             ouNulo(conta_aberta_id < 1, conta_aberta_id, QMetaType::Int), operador_id, totBase, totIva, total,
             e.assinatura().key_bin, e.assinatura().key_chrs, 1, e.assinatura().nr_cert, e.atcud(), db_novoUid()},
            erro))
        return falhar(erro);
    // The id exists only after the header insert, and the lines below refer to it.
    r.doc_id = e.id();

    {
        // The article's uid is looked up by id as the line is inserted; an id that matches no
        // article gives NULL.
        const QString sqlLinha = QStringLiteral(
            "INSERT INTO consulta_linhas ( consulta_id, linha_f, codigo, designacao, unidade, quantidade, "
            "preco_unit, iva, valor, desconto, desconto_pct, artigo_uid) VALUES (?, ?, ?, ?, 'UN', ?, ?, ?, "
            "?, ?, ?, (SELECT a.uid FROM artigos a WHERE a.id = ?))");
        int linhaF = 0;
        for (const ItemComanda &it : itens) {
            // Lines are numbered in steps of five in the order received: three items get 5, 10 and
            // 15.
            linhaF += 5;
            if (!e.executar(sqlLinha,
                            {r.doc_id, linhaF, it.codigo, it.designacao, it.quantidade, it.preco_unit, it.iva,
                             arredondarCentimos(it.totalLiquido()), it.valorDesconto(),
                             it.desconto_pct, it.artigo_id},
                            erro))
                return falhar(erro);
        }
    }

    const QString serie = e.serie();
    const int numero = e.numero();
    const QString atcud = e.atcud();
    const AssinaturaDocumento assinatura = e.assinatura();
    // The answer is filled in before guardar(), whose callback turns r into JSON as it then
    // stands; a field set later would be missing when the request is repeated.
    r.ok = true;
    r.doc_type = docType;
    r.doc_serie = serie;
    r.numero = numero;
    r.atcud = atcud;
    r.key_chrs = assinatura.key_chrs;
    r.nr_cert = assinatura.nr_cert;
    r.total = total;
    r.troco = 0.0;
    r.emit_nif = configStr(QStringLiteral("loja_nif")).trimmed();
    // The method takes no buyer, so the answer carries the generic NIF.
    r.adq_nif = kNifGenerico;
    // A repeat of the request gets this answer; stored with the consultation.
    if (!pedido.guardar([&] { return r.paraJson(); }, erro))
        return falhar(erro);
    if (!e.confirmar(erro))
        return falhar(erro);
    return r;
}

// Each map becomes an item through itemDeMapa(). No request id is passed on, so the call relies on
// the default of pedido_uid.
QVariantMap DatabaseManager::registarConsultaQml(int mesa_id, const QString &mesa_nome, int operador_id,
                                                 const QVariantList &itens, int conta_aberta_id)
{
    QList<ItemComanda> linhas;
    linhas.reserve(itens.size());
    for (const QVariant &v : itens)
        linhas << itemDeMapa(v.toMap());
    const ResultadoVenda r = registarConsulta(linhas, mesa_id, mesa_nome, operador_id, conta_aberta_id);
    // The map has the same keys on success and on failure; when ok is false, erro holds the
    // message.
    return {{QStringLiteral("ok"), r.ok},
            {QStringLiteral("erro"), r.erro},
            {QStringLiteral("doc_id"), r.doc_id},
            {QStringLiteral("doc_type"), r.doc_type},
            {QStringLiteral("doc_serie"), r.doc_serie},
            {QStringLiteral("numero"), r.numero},
            {QStringLiteral("atcud"), r.atcud},
            {QStringLiteral("total"), r.total},
            {QStringLiteral("troco"), r.troco},
            {QStringLiteral("d_doc"), r.d_doc},
            {QStringLiteral("h_doc"), r.h_doc},
            {QStringLiteral("segunda_via"), r.segunda_via},
            {QStringLiteral("n_via"), r.n_via},
            {QStringLiteral("key_chrs"), r.key_chrs},
            {QStringLiteral("nr_cert"), r.nr_cert},
            {QStringLiteral("emit_nif"), r.emit_nif},
            {QStringLiteral("adq_nif"), r.adq_nif},
            {QStringLiteral("refs_cm"), QStringList()}};
}
