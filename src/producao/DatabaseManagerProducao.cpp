#include "db/DatabaseManager.h"

#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"
#include "producao/LinhaAnulacao.h"
#include "producao/RotaProducao.h"
#include "sync/DbUid.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

QString sqlMapaProducao(bool comModo)
{
    return QStringLiteral("SELECT a.id, a.codigo, a.designacao, s.nome AS sec, i.nome AS imp, i.tipo AS tipo, "
                          "i.destino AS destino%1 FROM artigos a "
                          "INNER JOIN seccoes s ON s.id = a.seccao_id "
                          "LEFT JOIN impressoras i ON i.id = s.impressora_id "
                          "WHERE a.desactivo = 0 AND COALESCE(a.apagado, 0) = 0 AND a.flg_venda = 1 AND s.ativo = 1")
        .arg(comModo ? QStringLiteral(", s.modo_envio AS modo") : QString());
}

} // namespace

QMap<int, RotaProducao> DatabaseManager::mapaProducao()
{
    QMap<int, RotaProducao> mapa;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    bool comModo = true;
    if (!executarSql(q, sqlMapaProducao(true))) {
        // A database whose sections have no send mode yet.
        comModo = false;
        if (!executarSql(q, sqlMapaProducao(false)))
            return mapa;
    }
    while (q.next()) {
        RotaProducao r;
        r.seccao = q.value(3).toString();
        r.impressora = q.value(4).isNull() ? I18n::t(QStringLiteral("gestao.tipo_ecra_curto")) : q.value(4).toString();
        r.tipo = q.value(5).isNull() ? QStringLiteral("ecra") : q.value(5).toString();
        r.destino = q.value(6).toString();
        r.codigo = q.value(1).toString();
        r.designacao = q.value(2).toString();
        const QString modo = comModo ? q.value(7).toString() : QString();
        r.modo = modo.isEmpty() ? QStringLiteral("impressora") : modo;
        mapa.insert(q.value(0).toInt(), r);
    }
    // terminal: ask the serving station for "artigos_seccao" (4000 ms) and
    // build the map from its answer with this station's printers by section
    // name; on failure warn "Produção: artigo→secção do Servidor indisponível,
    // uso o mapa local —" and keep the local map.
    return mapa;
}

QMap<int, double> DatabaseManager::comandaEnviadaObter(int mesa_id, bool *ok)
{
    // terminal: "comanda_enviada_obter" first; on failure warn "Produção:
    // Servidor indisponível, 'já enviado' da mesa <id> lido localmente".
    QMap<int, double> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    const bool lido = q.prepare(QStringLiteral("SELECT artigo_id, qtd FROM mesa_comandas_enviadas WHERE mesa_id = ?"))
        && (q.addBindValue(mesa_id), q.exec());
    if (!lido) {
        definirUltimoErro(textoErroSql(q));
        if (ok)
            *ok = false;
        return r;
    }
    while (q.next())
        r.insert(q.value(0).toInt(), q.value(1).toDouble());
    if (ok)
        *ok = true;
    return r;
}

bool DatabaseManager::comandaEnviadaGravar(int mesa_id, const QMap<int, double> &enviado)
{
    // terminal: "comanda_enviada_gravar" first; on failure store locally.
    TransacaoBd t(m_db);
    if (!t.aberta()) {
        definirUltimoErro(t.erro());
        return false;
    }
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("DELETE FROM mesa_comandas_enviadas WHERE mesa_id = ?"))) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    q.addBindValue(mesa_id);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    if (!q.prepare(QStringLiteral("INSERT INTO mesa_comandas_enviadas (mesa_id, artigo_id, qtd) VALUES (?,?,?)"))) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    for (auto it = enviado.cbegin(); it != enviado.cend(); ++it) {
        if (!(it.value() > 0))
            continue;
        q.addBindValue(mesa_id);
        q.addBindValue(it.key());
        q.addBindValue(it.value());
        if (!q.exec()) {
            definirUltimoErro(textoErroSql(q));
            return false;
        }
    }
    if (!t.confirmar()) {
        definirUltimoErro(t.erro());
        return false;
    }
    return true;
}

void DatabaseManager::comandaEnviadaLimpar(int mesa_id)
{
    // terminal: also ask the serving station ("comanda_enviada_limpar"), outcome ignored.
    QSqlQuery q(m_db);
    if (q.prepare(QStringLiteral("DELETE FROM mesa_comandas_enviadas WHERE mesa_id = ?"))) {
        q.addBindValue(mesa_id);
        if (!q.exec())
            qWarning() << "Produção: não foi possível limpar o já enviado da mesa" << mesa_id << textoErroSql(q);
    }
}

bool DatabaseManager::registarAnulacao(int mesa_id, const QString &mesa_nome, const QList<LinhaAnulacao> &itens,
                                       int operador_id, QString &erro)
{
    if (itens.isEmpty())
        return true;
    // terminal: "registar_anulacao" first; on failure warn "Produção: anulação
    // gravada localmente, Servidor indisponível — <erro>" and store here.
    TransacaoBd t(m_db);
    if (!t.aberta()) {
        erro = t.erro();
        return false;
    }
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("INSERT INTO pedido_anulacoes (mesa_id, mesa_nome, artigo_id, codigo, designacao, "
                                  "seccao, qtd, num_operador, criado_em, uid) VALUES (?,?,?,?,?,?,?,?,%1,?)")
                       .arg(db_sqlAgora(m_db)))) {
        erro = textoErroSql(q);
        return false;
    }
    for (const LinhaAnulacao &l : itens) {
        if (!(l.qtd > 0))
            continue;
        q.addBindValue(mesa_id >= 1 ? QVariant(mesa_id) : QVariant(QMetaType(QMetaType::Int)));
        q.addBindValue(mesa_nome);
        q.addBindValue(l.artigo_id);
        q.addBindValue(l.codigo);
        q.addBindValue(l.designacao);
        q.addBindValue(l.seccao);
        q.addBindValue(l.qtd);
        q.addBindValue(operador_id);
        q.addBindValue(db_novoUid());
        if (!q.exec()) {
            erro = textoErroSql(q);
            return false;
        }
    }
    if (!t.confirmar()) {
        erro = t.erro();
        return false;
    }
    return true;
}
