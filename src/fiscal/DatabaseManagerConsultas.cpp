#include "db/DatabaseManager.h"

#include "comanda/ItemComandaJson.h"
#include "db/DbDialeto.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "sync/DbUid.h"

#include <QDate>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString textoErro(const QSqlQuery &q)
{
    const QString t = q.lastError().text().trimmed();
    return t.isEmpty() ? QStringLiteral("erro de base de dados") : t;
}

QVariant ouNulo(bool nulo, const QVariant &v, QMetaType::Type tipo)
{
    return nulo ? QVariant(QMetaType(tipo)) : v;
}

} // namespace

ResultadoVenda DatabaseManager::registarConsulta(const QList<ItemComanda> &itens, int mesa_id,
                                                 const QString &mesa_nome, int operador_id, int conta_aberta_id)
{
    // terminal: forwarded whole as "registar_consulta" (RemoteDatabaseClient::registarConsulta).
    ResultadoVenda r;
    if (itens.isEmpty()) {
        r.erro = I18n::t(QStringLiteral("erro.conta_vazia"));
        return r;
    }

    const QList<ResumoIvaTaxa> resumo = FiscalManager::resumoIva(itens);
    double somaLiquido = 0.0;
    for (const ItemComanda &it : itens)
        somaLiquido += it.totalLiquido();
    double somaBase = 0.0;
    double somaIva = 0.0;
    for (const ResumoIvaTaxa &e : resumo) {
        somaBase += e.base;
        somaIva += e.iva;
    }
    const double total = FiscalManager::arredondarCentimos(somaLiquido);
    const double totBase = FiscalManager::arredondarCentimos(somaBase);
    const double totIva = FiscalManager::arredondarCentimos(somaIva);

    const int posto = postoAtual();
    const QString serie = serieAtual(posto);
    const QDateTime agora = agoraDocumento();
    const QString dDoc = agora.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString hDoc = agora.time().toString(QStringLiteral("HH:mm:ss"));
    const QString dSys = dDoc;
    const int tipoDoc = 10;
    const QString docType = QStringLiteral("CM");

    garantirTabelaSeriesAt();
    garantirColunasDesconto();
    {
        QString erroSerie;
        if (!verificarSerieAt(tipoDoc, docType, serie, posto, erroSerie)) {
            r.erro = erroSerie;
            return r;
        }
    }
    if (configStr(QStringLiteral("fiscal_modulo"), QStringLiteral("PT")) == QLatin1String("PT")
        && !FiscalManager::assinaturaDisponivel()) {
        r.erro = I18n::t(QStringLiteral("fis.assinatura_indisponivel_erro"));
        return r;
    }

    // No transaction, no consultation: a part written alone could not be undone.
    if (!m_db.transaction()) {
        const QString t = m_db.lastError().text().trimmed();
        r.erro = QStringLiteral("Erro ao gravar: ") + (t.isEmpty() ? QStringLiteral("transação recusada") : t);
        qWarning().noquote() << "DB: consulta não registada, transação recusada —" << t;
        return r;
    }
    auto falhar = [&](const QString &erro) {
        m_db.rollback();
        qWarning().noquote() << "DB: consulta anulada —" << erro;
        r.ok = false;
        r.erro = erro;
        return r;
    };

    int numero = 0;
    {
        QSqlQuery q(m_db);
        if (!q.prepare(QStringLiteral("SELECT COALESCE(MAX(numero),0)+1 FROM consultas "
                                      "WHERE doc_serie = ? AND tipo_doc = ? AND posto = ?")
                       + db_sqlForUpdate(m_db)))
            return falhar(textoErro(q));
        q.addBindValue(serie);
        q.addBindValue(tipoDoc);
        q.addBindValue(posto);
        if (!q.exec() || !q.next())
            return falhar(textoErro(q));
        numero = q.value(0).toInt();
    }

    const QString atcud = textoAtcud(codigoValidacaoSerie(tipoDoc, docType, serie, posto), numero);

    QByteArray anterior;
    {
        QSqlQuery q(m_db);
        if (!q.prepare(QStringLiteral("SELECT key_bin FROM consultas WHERE doc_type = ? AND doc_serie = ? "
                                      "AND tipo_doc = ? AND numero < ? ORDER BY numero DESC LIMIT 1")))
            return falhar(textoErro(q));
        q.addBindValue(docType);
        q.addBindValue(serie);
        q.addBindValue(tipoDoc);
        q.addBindValue(numero);
        // A chain that cannot be read is not signed over.
        if (!q.exec())
            return falhar(textoErro(q));
        if (q.next())
            anterior = q.value(0).toByteArray();
    }
    const AssinaturaDocumento assinatura =
        FiscalManager::assinarDocumento(anterior, dDoc, dSys, hDoc, docType, serie, numero, total);
    if (!assinatura.assinado
        && configStr(QStringLiteral("fiscal_modulo"), QStringLiteral("PT")) == QLatin1String("PT"))
        return falhar(I18n::t(QStringLiteral("fis.assinatura_indisponivel_erro")));

    {
        QSqlQuery q(m_db);
        if (!q.prepare(QStringLiteral(
                "INSERT INTO consultas ( tipo_doc, doc_type, doc_serie, numero, posto, d_doc, h_doc, d_sys, "
                "mesa_id, mesa_nome, conta_aberta_id, num_operador, tot_liquido, tot_iva, tot_valor, key_bin, "
                "key_chrs, key_version, nr_cert, atcud, uid) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?)")))
            return falhar(textoErro(q));
        q.addBindValue(tipoDoc);
        q.addBindValue(docType);
        q.addBindValue(serie);
        q.addBindValue(numero);
        q.addBindValue(posto);
        q.addBindValue(dDoc);
        q.addBindValue(hDoc);
        q.addBindValue(dSys);
        q.addBindValue(ouNulo(mesa_id < 1, mesa_id, QMetaType::Int));
        q.addBindValue(ouNulo(mesa_nome.isEmpty(), mesa_nome, QMetaType::QString));
        q.addBindValue(ouNulo(conta_aberta_id < 1, conta_aberta_id, QMetaType::Int));
        q.addBindValue(operador_id);
        q.addBindValue(totBase);
        q.addBindValue(totIva);
        q.addBindValue(total);
        q.addBindValue(assinatura.key_bin);
        q.addBindValue(assinatura.key_chrs);
        q.addBindValue(1);
        q.addBindValue(0);
        q.addBindValue(atcud);
        q.addBindValue(db_novoUid());
        if (!q.exec())
            return falhar(textoErro(q));
        r.doc_id = q.lastInsertId().toLongLong();
    }
    if (r.doc_id < 1) {
        QSqlQuery q(m_db);
        if (q.prepare(QStringLiteral(
                "SELECT id FROM consultas WHERE doc_serie=? AND tipo_doc=? AND posto=? AND numero=?"))) {
            q.addBindValue(serie);
            q.addBindValue(tipoDoc);
            q.addBindValue(posto);
            q.addBindValue(numero);
            if (q.exec() && q.next())
                r.doc_id = q.value(0).toLongLong();
        }
        if (r.doc_id < 1)
            return falhar(QStringLiteral("Falha a obter o ID da consulta."));
    }

    {
        QSqlQuery q(m_db);
        if (!q.prepare(QStringLiteral(
                "INSERT INTO consulta_linhas ( consulta_id, linha_f, codigo, designacao, unidade, quantidade, "
                "preco_unit, iva, valor, desconto, desconto_pct, artigo_uid) VALUES (?, ?, ?, ?, 'UN', ?, ?, ?, "
                "?, ?, ?, (SELECT a.uid FROM artigos a WHERE a.id = ?))")))
            return falhar(textoErro(q));
        int linhaF = 0;
        for (const ItemComanda &it : itens) {
            linhaF += 5;
            q.bindValue(0, r.doc_id);
            q.bindValue(1, linhaF);
            q.bindValue(2, it.codigo);
            q.bindValue(3, it.designacao);
            q.bindValue(4, it.quantidade);
            q.bindValue(5, it.preco_unit);
            q.bindValue(6, it.iva);
            q.bindValue(7, FiscalManager::arredondarCentimos(it.totalLiquido()));
            q.bindValue(8, it.valorDesconto());
            q.bindValue(9, it.desconto_pct);
            q.bindValue(10, it.artigo_id);
            if (!q.exec())
                return falhar(textoErro(q));
        }
    }

    if (!m_db.commit())
        return falhar(QStringLiteral("Erro ao gravar: ") + m_db.lastError().text());

    r.ok = true;
    r.doc_type = docType;
    r.doc_serie = serie;
    r.numero = numero;
    r.atcud = atcud;
    r.key_chrs = assinatura.key_chrs;
    r.nr_cert = 0;
    r.total = total;
    r.troco = 0.0;
    {
        QSqlQuery q(m_db);
        if (q.exec(QStringLiteral("SELECT valor FROM config WHERE chave='loja_nif'")) && q.next())
            r.emit_nif = q.value(0).toString().trimmed();
    }
    r.adq_nif = QStringLiteral("999999990");
    return r;
}

QVariantMap DatabaseManager::registarConsultaQml(int mesa_id, const QString &mesa_nome, int operador_id,
                                                 const QVariantList &itens, int conta_aberta_id)
{
    QList<ItemComanda> linhas;
    linhas.reserve(itens.size());
    for (const QVariant &v : itens)
        linhas << itemDeMapa(v.toMap());
    const ResultadoVenda r = registarConsulta(linhas, mesa_id, mesa_nome, operador_id, conta_aberta_id);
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
