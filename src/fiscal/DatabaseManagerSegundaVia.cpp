/*
 * Rebuilds a stored document so that it can be printed, either for the first time or as a numbered
 * copy. prepararReimpressao forwards to the remote server on a terminal; otherwise it reads the
 * document row first and then adds origin, consultations, payments, change and lines through the
 * helpers, each of which runs its own query. A copy is counted on the document as the last step,
 * and if that fails nothing is handed out. prepararReimpressaoQml turns the result into the maps
 * "venda", "itens" and "pagamentos", the shapes that the receipt preparation takes as input.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "comanda/ItemComanda.h"
#include "db/Arredondamento.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/Resultado.h"
#include "db/ServidorRemoto.h"
#include "fiscal/ResultadoVenda.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "pagamento/MetodoPagamento.h"
#include "pagamento/Parcela.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

// The table consultations the document settled, in the order the sale linked
// them, and the table named by the last of them that names one (a counter
// consultation names none, as its sale's receipt names none). A document
// without links keeps the references its note carries ("Orig: CM S/1, ...").
void lerConsultas(const QSqlDatabase &db, int docId, const QString &obs, QStringList &refs, QString &mesa)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Number, series and type come from the link row itself, so a reference survives when its
    // consultation is gone: the LEFT JOIN then only yields an empty table name.
    if (q.prepare(QStringLiteral("SELECT dc.cm_doc_type, dc.cm_serie, dc.cm_numero, "
                                 "CASE WHEN c.mesa_id > 0 THEN COALESCE(c.mesa_nome, '') ELSE '' END "
                                 "FROM doc_consultas dc LEFT JOIN consultas c ON c.id = dc.consulta_id "
                                 "WHERE dc.doc_id = ? ORDER BY dc.id"))) {
        q.addBindValue(docId);
        if (q.exec()) {
            while (q.next()) {
                refs << QStringLiteral("%1 %2/%3").arg(q.value(0).toString(), q.value(1).toString(),
                                                       QString::number(q.value(2).toInt()));
                // An empty name does not overwrite an earlier one: tables "4", "" and "7" give
                // "7", while "4" and "" give "4".
                if (!q.value(3).toString().isEmpty())
                    mesa = q.value(3).toString();
            }
        }
    }
    // Reached also when the query failed, since refs is then empty too. "Orig: CM S/1, CM S/2"
    // gives the two references "CM S/1" and "CM S/2"; the table name stays empty on this path.
    const QLatin1String prefixo("Orig: ");
    if (refs.isEmpty() && obs.startsWith(prefixo))
        refs = obs.mid(prefixo.size()).split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

// The stored lines in their order. The article id comes back from the stored
// article uid (0 when the article is gone), so that lines of one article
// print merged as on the original; the discount keeps its percentage.
QList<ItemComanda> lerLinhas(const QSqlDatabase &db, int docId, bool nc)
{
    // When the query cannot be prepared or run, the list comes back empty, just as for a document
    // without lines.
    QList<ItemComanda> itens;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The values are read by position below, so a column added or moved here has to be followed
    // there. The LEFT JOIN keeps lines whose article no longer exists.
    if (!q.prepare(QStringLiteral("SELECT l.codigo, l.designacao, l.quantidade, l.preco_unit, l.iva, l.iva_isencao, "
                                  "l.iva_isencao_mencao, l.desconto, COALESCE(l.desconto_pct, 0), COALESCE(a.id, 0) "
                                  "FROM doc_linhas l LEFT JOIN artigos a ON a.uid = l.artigo_uid "
                                  "WHERE l.doc_id = ? ORDER BY l.linha_f")))
        return itens;
    q.addBindValue(docId);
    if (!q.exec())
        return itens;
    while (q.next()) {
        ItemComanda it;
        it.codigo = q.value(0).toString();
        it.designacao = q.value(1).toString();
        it.quantidade = q.value(2).toDouble();
        it.preco_unit = q.value(3).toDouble();
        it.iva = q.value(4).toDouble();
        it.iva_isencao = q.value(5).toString();
        it.iva_isencao_mencao = q.value(6).toString();
        it.desconto_val = q.value(7).toDouble();
        it.desconto_pct = q.value(8).toDouble();
        it.artigo_id = q.value(9).toInt();
        // Credit notes print positive amounts whatever sign the rows carry: a quantity of -2
        // becomes 2. The unit price is taken as stored.
        if (nc) {
            it.quantidade = std::fabs(it.quantidade);
            it.desconto_val = std::fabs(it.desconto_val);
            it.desconto_pct = std::fabs(it.desconto_pct);
        }
        itens << it;
    }
    return itens;
}

// Older MySQL databases lack the copy counter; the SQLite schema has it.
void garantirContadorCopias(const QSqlDatabase &db)
{
    // Has to run before lerDocumento, whose SELECT names n_reimp and would fail without the
    // column. On MySQL an ALTER TABLE commits an open transaction, so do not call this in the
    // middle of one.
    if (db_ehSqlite(db))
        return;
    QSqlQuery q(db);
    const bool tem = q.exec(QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE "
                                           "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'docs' "
                                           "AND COLUMN_NAME = 'n_reimp'"))
        && q.next() && q.value(0).toInt() > 0;
    // A check that itself failed also ends here. If the column exists after all, the server
    // refuses to add it twice and the table stays as it was.
    if (!tem)
        q.exec(QStringLiteral("ALTER TABLE `docs` ADD COLUMN `n_reimp` SMALLINT UNSIGNED NOT NULL DEFAULT 0"));
}

// The stored document: what the copy returns as it is stored (r), and the
// columns that the copy reads further.
struct DocumentoGuardado {
    // Not yet ready to print: prepararReimpressao copies it and then adjusts signs, buyer and due
    // date.
    ResultadoVenda r;
    // Can hold "Consumidor Final", which prepararReimpressao does not pass on as a customer name.
    QString nomeCf;
    // The free note of the document, searched for the prefixes "Orig: " and "Ref: " when the
    // proper links are missing.
    QString obs;
    // Payment method on the document row itself, used when doc_pagamentos has no rows for it.
    int numFormPag = 0;
    int nReimp = 0; // copies counted so far
    // Kept out of r because it is passed on for type FT only.
    QString dVenc;
    QString morada;
    QString cp;
    QString localidade;
    QVariant recebido; // cash tendered; null when not stored
    QString nomeOperador;
};

// A missing row and a failed query both come back as the "not found" failure, so the caller
// handles a single case.
Resultado<DocumentoGuardado> lerDocumento(const QSqlDatabase &db, int docId)
{
    QSqlQuery q(db);
    // The && chain binds and runs only after a successful prepare, and the comma expression takes
    // the result of q.exec. The LEFT JOIN keeps the document readable when its operator has been
    // removed; the name is then empty.
    const bool ok = q.prepare(QStringLiteral(
                        "SELECT d.doc_type, d.doc_serie, d.numero, d.d_doc, d.h_doc, d.nome_cf, d.contribuinte, "
                        "d.tot_valor, d.key_chrs, d.nr_cert, d.atcud, COALESCE(d.n_reimp, 0), d.num_form_pag, "
                        "d.d_venc, d.obs, d.cliente_morada, d.cliente_cp, d.cliente_localidade, "
                        "COALESCE(d.gt_global_ref, ''), COALESCE(d.gt_global_atcod, ''), d.recebido, "
                        "COALESCE(u.nome, '') FROM docs d LEFT JOIN utilizadores u ON u.id = d.num_operador "
                        "WHERE d.id = ?"))
        && (q.addBindValue(docId), q.exec()) && q.next();
    if (!ok) {
        // Only a driver error is logged; an id without a row is an ordinary answer.
        if (q.lastError().isValid())
            qWarning().noquote() << "DB: segunda via, documento ilegível —" << textoErroSql(q);
        return Falha{I18n::t(QStringLiteral("erro.documento_nao_encontrado"))};
    }
    DocumentoGuardado d;
    ResultadoVenda &r = d.r;
    r.ok = true;
    r.doc_id = docId;
    r.doc_type = q.value(0).toString();
    r.doc_serie = q.value(1).toString();
    r.numero = q.value(2).toInt();
    r.d_doc = q.value(3).toString();
    r.h_doc = q.value(4).toString();
    d.nomeCf = q.value(5).toString();
    r.adq_nif = q.value(6).toString();
    r.total = q.value(7).toDouble();
    r.key_chrs = q.value(8).toString();
    r.nr_cert = q.value(9).toInt();
    r.atcud = q.value(10).toString();
    d.nReimp = q.value(11).toInt();
    d.numFormPag = q.value(12).toInt();
    d.dVenc = q.value(13).toString();
    d.obs = q.value(14).toString();
    d.morada = q.value(15).toString();
    d.cp = q.value(16).toString();
    d.localidade = q.value(17).toString();
    AutovendaGtGlobal gt;
    gt.ref = q.value(18).toString();
    gt.at_codigo = q.value(19).toString();
    // The AT code is meaningless without the reference it belongs to, so gt_global stays empty
    // when there is no reference.
    if (!gt.ref.isEmpty())
        r.gt_global = referenciaGtComCodigoAt(gt);
    d.recebido = q.value(20);
    d.nomeOperador = q.value(21).toString();
    return d;
}

// A credit note's reason and the document it credits: by the stored origin
// uid, else the reference its note carries ("Ref: FT S/1").
void lerOrigemNota(const QSqlDatabase &db, int docId, const QString &obs, ResultadoVenda &r)
{
    // The conditions on the origin stand in the ON clause, not in WHERE. That way the note's own
    // row, and with it the reason, is still returned when no origin matches.
    QSqlQuery q(db);
    if (q.prepare(QStringLiteral(
            "SELECT COALESCE(n.nc_motivo, ''), o.doc_type, o.doc_serie, o.numero FROM docs n "
            "LEFT JOIN docs o ON n.doc_origem_uid IS NOT NULL AND n.doc_origem_uid <> '' "
            "AND o.uid = n.doc_origem_uid WHERE n.id = ?"))) {
        q.addBindValue(docId);
        if (q.exec() && q.next()) {
            r.motivo_nc = q.value(0).toString();
            // A null type means that the join found no origin; the reference is then left empty
            // for the fallback below.
            if (!q.value(1).isNull())
                r.ref_origem = QStringLiteral("%1 %2/%3")
                                   .arg(q.value(1).toString(), q.value(2).toString(),
                                        QString::number(q.value(3).toInt()));
        }
    }
    // 5 is the length of "Ref: ", so "Ref: FT S/1" gives "FT S/1". Change both together.
    if (r.ref_origem.isEmpty() && obs.startsWith(QLatin1String("Ref: ")))
        r.ref_origem = obs.mid(5);
}

// The stored payment rows in their order (a credit note's as positive
// amounts); without rows, the document's one method for its whole total.
QList<Parcela> lerPagamentos(const QSqlDatabase &db, int docId, bool nc, int numFormPag, double total)
{
    // total has to be positive already for a credit note: the row amounts are made positive here,
    // but the fallback below uses total as given.
    QList<Parcela> pagamentos;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (q.prepare(QStringLiteral("SELECT metodo_cod, valor FROM doc_pagamentos WHERE doc_id = ? ORDER BY id"))) {
        q.addBindValue(docId);
        if (q.exec()) {
            while (q.next()) {
                Parcela p;
                p.metodo = metodoGuardadoOuOutros(q.value(0).toInt()).codigo;
                p.valor = q.value(1).toDouble();
                if (nc)
                    p.valor = std::fabs(p.valor);
                // The cash tendered is not read per payment; trocoGuardado takes it from the
                // document row.
                p.recebido = 0.0;
                pagamentos << p;
            }
        }
    }
    // Also covers a failed query. When the stored method is unknown as well, the list stays empty
    // and trocoGuardado then marks the change as not shown.
    if (const MetodoPagamento *unico = metodoPagamentoGuardado(numFormPag); pagamentos.isEmpty() && unico) {
        Parcela p;
        p.metodo = unico->codigo;
        p.valor = total;
        pagamentos << p;
    }
    return pagamentos;
}

// The change, from the cash tendered that the row stores; left out where it
// was not stored, as a copy never prints an amount the original did not.
void trocoGuardado(ResultadoVenda &r, const QVariant &recebido)
{
    // Compared in whole cents, so that binary fractions cannot make an exact payment look short.
    // Payments of 5.10 and 2.25 give 735; with 10.00 tendered that is 1000 - 735 = 265, a change
    // of 2.65.
    qint64 aplicado = 0;
    for (const Parcela &p : qAsConst(r.pagamentos))
        aplicado += emCentimos(p.valor);
    // -1 stands for "not stored" and lies below any sum of positive payments, so it takes the same
    // branch as an amount too small to cover them. An exact amount gives a change of 0.00 and is
    // still shown.
    const qint64 tendido = recebido.isNull() ? -1 : emCentimos(recebido.toDouble());
    if (!r.pagamentos.isEmpty() && tendido >= aplicado)
        r.troco = double(tendido - aplicado) / 100.0;
    else
        r.sem_troco = true;
}

// A copy is only handed out once it is counted on the document.
Feito contarCopia(const QSqlDatabase &db, int docId, int nVia)
{
    const QString motivo = QStringLiteral("2a via #%1 %2")
                               .arg(nVia)
                               .arg(Relogio::agora().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    QSqlQuery q(db);
    // The database adds 1 to the value it holds at that moment, so copies made at the same time on
    // two stations are both counted. As n_reimp changes with each call, a found row is reported as
    // affected even by drivers that count only changed rows.
    const bool ok = q.prepare(QStringLiteral("UPDATE docs SET n_reimp = n_reimp + 1, motivo_reimp = ? WHERE id = ?"))
        && (q.addBindValue(motivo), q.addBindValue(docId), q.exec()) && q.numRowsAffected() == 1;
    if (ok)
        return {};
    // No driver error: the document was not there to count.
    const QString erro =
        q.lastError().isValid() ? textoErroSql(q) : I18n::t(QStringLiteral("erro.documento_nao_encontrado"));
    qWarning().noquote() << "DB: segunda via não contada (doc" << docId << ") —" << erro;
    return Falha{erro};
}

} // namespace

// On the local path the outputs are cleared first and erro is written only on failure, so judge
// the outcome by ok and not by an empty erro. operador may be null when the caller does not want
// the name.
ResultadoVenda DatabaseManager::prepararReimpressao(int doc_id, QList<ItemComanda> &itens, QString &nome,
                                                    QString &erro, bool primeiraImpressao, QString *operador)
{
    // terminal: forwarded whole as "preparar_reimpressao" (ServidorRemoto::prepararReimpressao).
    if (ServidorRemoto *s = servidorRemoto())
        return s->prepararReimpressao(doc_id, itens, nome, erro, primeiraImpressao, operador);
    ResultadoVenda falha;
    // Cleared before the first check, so that values the caller still held from an earlier
    // document cannot be printed with this one.
    itens.clear();
    nome.clear();
    if (operador)
        operador->clear();
    if (doc_id < 1) {
        erro = I18n::t(QStringLiteral("erro.documento_invalido"));
        falha.erro = erro;
        return falha;
    }
    // Comes before the read because lerDocumento already selects the counter.
    garantirContadorCopias(m_db);
    const Resultado<DocumentoGuardado> lido = lerDocumento(m_db, doc_id);
    if (!lido) {
        erro = lido.erro();
        falha.erro = erro;
        return falha;
    }
    const DocumentoGuardado &d = *lido;
    ResultadoVenda r = d.r;
    // A first print is neither marked nor counted and has n_via 0. For a copy the number is one
    // above the stored counter: with 2 copies counted so far, this is number 3.
    r.segunda_via = !primeiraImpressao;
    r.n_via = primeiraImpressao ? 0 : d.nReimp + 1;
    if (r.doc_type == QLatin1String("FT"))
        r.d_venc = d.dVenc;

    const bool nc = r.doc_type == QLatin1String("NC");
    if (nc) {
        // Made positive before lerPagamentos runs, because that helper may use this total as the
        // amount of its only payment.
        r.total = std::fabs(r.total);
        lerOrigemNota(m_db, doc_id, d.obs, r);
    }
    // The buyer as registered, for every type: an invoice's copy must name its
    // customer as the original did.
    if (d.nomeCf != QLatin1String("Consumidor Final"))
        r.adq_nome = d.nomeCf;
    r.adq_morada = d.morada;
    r.adq_cp = d.cp;
    r.adq_localidade = d.localidade;

    // The table and operator as the row and its links store them; nothing when not stored.
    lerConsultas(m_db, doc_id, d.obs, r.refs_cm, nome);
    if (operador)
        *operador = d.nomeOperador;
    // Taken from the store's settings, not from the document row.
    r.emit_nif = configStr(QStringLiteral("loja_nif")).trimmed();
    r.pagamentos = lerPagamentos(m_db, doc_id, nc, d.numFormPag, r.total);
    // Credit notes and documents with a due date skip this step, so neither the change nor its
    // "not shown" mark is set for them. d_venc has to be assigned before this test.
    if (!nc && r.d_venc.isEmpty())
        trocoGuardado(r, d.recebido);

    itens = lerLinhas(m_db, doc_id, nc);

    if (!primeiraImpressao) {
        // Counting comes after the reads, so a document that could not be found is never counted.
        // If counting fails, the outputs filled meanwhile are cleared again, which leaves the
        // caller without anything to print.
        if (const Feito contada = contarCopia(m_db, doc_id, r.n_via); !contada) {
            erro = contada.erro();
            falha.erro = erro;
            itens.clear();
            nome.clear();
            if (operador)
                operador->clear();
            return falha;
        }
    }
    return r;
}

// Each call with primeiraImpressao false raises the copy counter when it succeeds, so it is not
// meant for a mere preview.
QVariantMap DatabaseManager::prepararReimpressaoQml(int doc_id, bool primeiraImpressao)
{
    QList<ItemComanda> itens;
    QString nome;
    QString erro;
    QString operador;
    const ResultadoVenda r = prepararReimpressao(doc_id, itens, nome, erro, primeiraImpressao, &operador);
    // On failure the map ends with these two keys; test "ok" before reading the others.
    QVariantMap m{{QStringLiteral("ok"), r.ok}, {QStringLiteral("erro"), erro}};
    if (!r.ok)
        return m;
    QVariantMap venda{{QStringLiteral("doc_type"), r.doc_type},
                      {QStringLiteral("doc_serie"), r.doc_serie},
                      {QStringLiteral("numero"), r.numero},
                      {QStringLiteral("atcud"), r.atcud},
                      {QStringLiteral("key_chrs"), r.key_chrs},
                      {QStringLiteral("nr_cert"), r.nr_cert},
                      {QStringLiteral("total"), r.total},
                      {QStringLiteral("troco"), r.troco},
                      {QStringLiteral("sem_troco"), r.sem_troco},
                      {QStringLiteral("emit_nif"), r.emit_nif},
                      {QStringLiteral("adq_nif"), r.adq_nif},
                      {QStringLiteral("segunda_via"), r.segunda_via},
                      {QStringLiteral("n_via"), r.n_via},
                      {QStringLiteral("d_doc"), r.d_doc},
                      {QStringLiteral("h_doc"), r.h_doc},
                      {QStringLiteral("doc_id"), r.doc_id},
                      {QStringLiteral("refs_cm"), r.refs_cm},
                      {QStringLiteral("ref_origem"), r.ref_origem},
                      {QStringLiteral("motivo_nc"), r.motivo_nc},
                      {QStringLiteral("gt_global"), r.gt_global},
                      {QStringLiteral("adq_nome"), r.adq_nome},
                      {QStringLiteral("adq_morada"), r.adq_morada},
                      {QStringLiteral("adq_cp"), r.adq_cp},
                      {QStringLiteral("adq_localidade"), r.adq_localidade}};
    QVariantList linhas;
    for (const ItemComanda &it : itens)
        linhas << QVariantMap{{QStringLiteral("designacao"), it.designacao},
                              {QStringLiteral("preco_unit"), it.preco_unit},
                              {QStringLiteral("iva"), it.iva},
                              {QStringLiteral("quantidade"), it.quantidade},
                              {QStringLiteral("desconto_pct"), it.desconto_pct},
                              {QStringLiteral("desconto_val"), it.desconto_val},
                              {QStringLiteral("codigo"), it.codigo},
                              {QStringLiteral("iva_isencao"), it.iva_isencao},
                              {QStringLiteral("iva_isencao_mencao"), it.iva_isencao_mencao}};
    QVariantList pags;
    // Payments travel in their own list rather than inside "venda", because prepararReciboQml
    // takes them as a separate argument and overwrites those of the sale with it.
    for (const Parcela &p : r.pagamentos)
        pags << QVariantMap{{QStringLiteral("metodo"), p.metodo}, {QStringLiteral("valor"), p.valor}};
    m.insert(QStringLiteral("venda"), venda);
    m.insert(QStringLiteral("itens"), linhas);
    m.insert(QStringLiteral("pagamentos"), pags);
    m.insert(QStringLiteral("mesaNome"), nome);
    m.insert(QStringLiteral("operadorNome"), operador);
    return m;
}
