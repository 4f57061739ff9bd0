#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "comanda/ItemComanda.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"
#include "fiscal/ResultadoVenda.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

QString metodoDoCodigo(int codigo)
{
    switch (codigo) {
    case 1:
        return QStringLiteral("mb");
    case 2:
        return QStringLiteral("cash");
    case 3:
        return QStringLiteral("mbway");
    default:
        return QStringLiteral("outros");
    }
}

} // namespace

ResultadoVenda DatabaseManager::prepararReimpressao(int doc_id, QList<ItemComanda> &itens, QString &nome,
                                                    QString &erro, bool primeiraImpressao)
{
    // terminal: forwarded whole as "preparar_reimpressao" (ServidorRemoto::prepararReimpressao).
    if (ServidorRemoto *s = servidorRemoto())
        return s->prepararReimpressao(doc_id, itens, nome, erro, primeiraImpressao);
    ResultadoVenda r;
    itens.clear();
    nome.clear();
    if (doc_id < 1) {
        erro = I18n::t(QStringLiteral("erro.documento_invalido"));
        r.erro = erro;
        return r;
    }

    if (!db_ehSqlite(m_db)) {
        // Older MySQL databases lack the copy counter; the SQLite schema has it.
        QSqlQuery q(m_db);
        const bool tem = q.exec(QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE "
                                               "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'docs' "
                                               "AND COLUMN_NAME = 'n_reimp'"))
            && q.next() && q.value(0).toInt() > 0;
        if (!tem)
            q.exec(QStringLiteral("ALTER TABLE `docs` ADD COLUMN `n_reimp` SMALLINT UNSIGNED NOT NULL DEFAULT 0"));
    }

    QString nomeCf;
    QString obs;
    QString docOrigemUid;
    int numFormPag = 0;
    int nReimp = 0;
    QString dVenc;
    QString morada;
    QString cp;
    QString localidade;
    {
        QSqlQuery q(m_db);
        const bool ok = q.prepare(QStringLiteral(
                            "SELECT doc_type, doc_serie, numero, d_doc, h_doc, nome_cf, contribuinte, tot_valor, "
                            "key_chrs, nr_cert, atcud, COALESCE(n_reimp, 0), num_form_pag, d_venc, obs, "
                            "cliente_morada, cliente_cp, cliente_localidade, COALESCE(gt_global_ref, ''), "
                            "COALESCE(gt_global_atcod, '') FROM docs WHERE id = ?"))
            && (q.addBindValue(doc_id), q.exec()) && q.next();
        if (!ok) {
            if (q.lastError().isValid())
                qWarning().noquote() << "DB: segunda via, documento ilegível —" << textoErroSql(q);
            erro = I18n::t(QStringLiteral("erro.documento_nao_encontrado"));
            r.erro = erro;
            return r;
        }
        r.ok = true;
        r.doc_id = doc_id;
        r.doc_type = q.value(0).toString();
        r.doc_serie = q.value(1).toString();
        r.numero = q.value(2).toInt();
        r.d_doc = q.value(3).toString();
        r.h_doc = q.value(4).toString();
        nomeCf = q.value(5).toString();
        r.adq_nif = q.value(6).toString();
        r.total = q.value(7).toDouble();
        r.key_chrs = q.value(8).toString();
        r.nr_cert = q.value(9).toInt();
        r.atcud = q.value(10).toString();
        nReimp = q.value(11).toInt();
        numFormPag = q.value(12).toInt();
        dVenc = q.value(13).toString();
        obs = q.value(14).toString();
        morada = q.value(15).toString();
        cp = q.value(16).toString();
        localidade = q.value(17).toString();
        AutovendaGtGlobal gt;
        gt.ref = q.value(18).toString();
        gt.at_codigo = q.value(19).toString();
        if (!gt.ref.isEmpty())
            r.gt_global = referenciaGtComCodigoAt(gt);
    }
    r.segunda_via = !primeiraImpressao;
    r.n_via = primeiraImpressao ? 0 : nReimp + 1;
    if (r.doc_type == QLatin1String("FT"))
        r.d_venc = dVenc;

    const bool nc = r.doc_type == QLatin1String("NC");
    if (nc) {
        r.total = std::fabs(r.total);
        QSqlQuery q(m_db);
        if (q.prepare(QStringLiteral(
                "SELECT COALESCE(n.nc_motivo, ''), o.doc_type, o.doc_serie, o.numero FROM docs n "
                "LEFT JOIN docs o ON n.doc_origem_uid IS NOT NULL AND n.doc_origem_uid <> '' "
                "AND o.uid = n.doc_origem_uid WHERE n.id = ?"))) {
            q.addBindValue(doc_id);
            if (q.exec() && q.next()) {
                r.motivo_nc = q.value(0).toString();
                if (!q.value(1).isNull())
                    r.ref_origem = QStringLiteral("%1 %2/%3")
                                       .arg(q.value(1).toString(), q.value(2).toString(),
                                            QString::number(q.value(3).toInt()));
            }
        }
        if (r.ref_origem.isEmpty() && obs.startsWith(QLatin1String("Ref: ")))
            r.ref_origem = obs.mid(5);
    }
    // The buyer as registered, for every type: an invoice's copy must name its
    // customer as the original did.
    if (nomeCf != QLatin1String("Consumidor Final"))
        r.adq_nome = nomeCf;
    r.adq_morada = morada;
    r.adq_cp = cp;
    r.adq_localidade = localidade;

    nome = nomeCf.isEmpty() ? QStringLiteral("\u2014") : nomeCf;

    {
        QSqlQuery q(m_db);
        if (q.exec(QStringLiteral("SELECT valor FROM config WHERE chave='loja_nif'")) && q.next())
            r.emit_nif = q.value(0).toString().trimmed();
    }

    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (q.prepare(QStringLiteral("SELECT metodo_cod, valor FROM doc_pagamentos WHERE doc_id = ? ORDER BY id"))) {
            q.addBindValue(doc_id);
            if (q.exec()) {
                while (q.next()) {
                    Parcela p;
                    p.metodo = metodoDoCodigo(q.value(0).toInt());
                    p.valor = q.value(1).toDouble();
                    if (nc)
                        p.valor = std::fabs(p.valor);
                    p.recebido = 0.0;
                    r.pagamentos << p;
                }
            }
        }
        if (r.pagamentos.isEmpty() && numFormPag >= 1 && numFormPag <= 4) {
            Parcela p;
            p.metodo = metodoDoCodigo(numFormPag);
            p.valor = r.total;
            r.pagamentos << p;
        }
    }

    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (q.prepare(QStringLiteral("SELECT codigo, designacao, quantidade, preco_unit, iva, iva_isencao, "
                                     "iva_isencao_mencao, desconto FROM doc_linhas WHERE doc_id = ? "
                                     "ORDER BY linha_f"))) {
            q.addBindValue(doc_id);
            if (q.exec()) {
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
                    if (nc) {
                        it.quantidade = std::fabs(it.quantidade);
                        it.desconto_val = std::fabs(it.desconto_val);
                    }
                    itens << it;
                }
            }
        }
    }

    if (!primeiraImpressao) {
        // A copy is only handed out once it is counted on the document.
        const QString motivo = QStringLiteral("2a via #%1 %2")
                                   .arg(r.n_via)
                                   .arg(Relogio::agora().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        QSqlQuery q(m_db);
        const bool ok = q.prepare(QStringLiteral(
                            "UPDATE docs SET n_reimp = n_reimp + 1, motivo_reimp = ? WHERE id = ?"))
            && (q.addBindValue(motivo), q.addBindValue(doc_id), q.exec()) && q.numRowsAffected() == 1;
        if (!ok) {
            // No driver error: the document was not there to count.
            erro = q.lastError().isValid() ? textoErroSql(q) : I18n::t(QStringLiteral("erro.documento_nao_encontrado"));
            qWarning().noquote() << "DB: segunda via não contada (doc" << doc_id << ") —" << erro;
            ResultadoVenda falha;
            falha.erro = erro;
            itens.clear();
            nome.clear();
            return falha;
        }
    }
    return r;
}

QVariantMap DatabaseManager::prepararReimpressaoQml(int doc_id, bool primeiraImpressao)
{
    QList<ItemComanda> itens;
    QString nome;
    QString erro;
    const ResultadoVenda r = prepararReimpressao(doc_id, itens, nome, erro, primeiraImpressao);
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
    for (const Parcela &p : r.pagamentos)
        pags << QVariantMap{{QStringLiteral("metodo"), p.metodo}, {QStringLiteral("valor"), p.valor}};
    m.insert(QStringLiteral("venda"), venda);
    m.insert(QStringLiteral("itens"), linhas);
    m.insert(QStringLiteral("pagamentos"), pags);
    m.insert(QStringLiteral("mesaNome"), nome);
    return m;
}
