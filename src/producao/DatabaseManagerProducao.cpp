#include "db/DatabaseManager.h"

#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"
#include "net/RemoteDatabaseClient.h"
#include "producao/LinhaAnulacao.h"
#include "producao/RotaProducao.h"
#include "sync/DbUid.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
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
    if (!modoTerminal())
        return mapa;
    bool ok = false;
    QString erro;
    const QJsonValue d = m_cliente->pedidoComErro(QStringLiteral("artigos_seccao"), {}, ok, erro, 4000);
    if (!ok) {
        qWarning().noquote() << QStringLiteral("Produção: artigo→secção do Servidor indisponível, uso o mapa local —")
                             << erro;
        return mapa;
    }
    // This station's printer of each of its active sections, by section name.
    QHash<QString, RotaProducao> impressoras;
    QSqlQuery s(m_db);
    s.setForwardOnly(true);
    if (executarSql(s, QStringLiteral("SELECT s.nome, i.nome, i.tipo, i.destino FROM seccoes s "
                                      "LEFT JOIN impressoras i ON i.id = s.impressora_id WHERE s.ativo = 1"))) {
        while (s.next()) {
            RotaProducao r;
            r.impressora = s.value(1).isNull() ? I18n::t(QStringLiteral("gestao.tipo_ecra_curto")) : s.value(1).toString();
            r.tipo = s.value(2).toString().isEmpty() ? QStringLiteral("ecra") : s.value(2).toString();
            r.destino = s.value(3).toString();
            impressoras.insert(s.value(0).toString(), r);
        }
    }
    mapa.clear();
    for (const QJsonValue &v : d.toArray()) {
        const QJsonObject o = v.toObject();
        RotaProducao r;
        r.seccao = o.value(QStringLiteral("seccao")).toString();
        const QString modo = o.value(QStringLiteral("modo")).toString();
        r.modo = modo.isEmpty() ? QStringLiteral("impressora") : modo;
        r.codigo = o.value(QStringLiteral("codigo")).toString();
        r.designacao = o.value(QStringLiteral("designacao")).toString();
        const auto it = impressoras.constFind(r.seccao);
        if (it != impressoras.cend()) {
            r.impressora = it->impressora;
            r.tipo = it->tipo;
            r.destino = it->destino;
        } else {
            r.impressora = I18n::t(QStringLiteral("gestao.tipo_ecra_curto"));
            r.tipo = QStringLiteral("ecra");
        }
        mapa.insert(o.value(QStringLiteral("id")).toInt(), r);
    }
    return mapa;
}

QMap<int, double> DatabaseManager::comandaEnviadaObter(int mesa_id, bool *ok)
{
    // terminal: "comanda_enviada_obter" first; on failure warn "Produção:
    // Servidor indisponível, 'já enviado' da mesa <id> lido localmente".
    QMap<int, double> r;
    // A terminal keeps no sent quantities of its own: a failed read stops the dispatch.
    if (modoTerminal()) {
        bool lido = false;
        QString erro;
        const QJsonValue d = m_cliente->pedidoComErro(QStringLiteral("comanda_enviada_obter"),
                                                      {{QStringLiteral("mesa_id"), mesa_id}}, lido, erro, 5000);
        if (!lido)
            definirUltimoErro(erro);
        for (const QJsonValue &v : d.toArray()) {
            const QJsonObject o = v.toObject();
            r.insert(o.value(QStringLiteral("artigo_id")).toInt(), o.value(QStringLiteral("qtd")).toDouble());
        }
        if (ok)
            *ok = lido;
        return r;
    }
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
    // terminal: "comanda_enviada_gravar" only; a failure is the caller's to report.
    if (modoTerminal()) {
        QJsonArray itens;
        for (auto it = enviado.cbegin(); it != enviado.cend(); ++it)
            itens.append(QJsonObject{{QStringLiteral("artigo_id"), it.key()}, {QStringLiteral("qtd"), it.value()}});
        bool gravado = false;
        QString erro;
        m_cliente->pedidoComErro(QStringLiteral("comanda_enviada_gravar"),
                                 {{QStringLiteral("mesa_id"), mesa_id}, {QStringLiteral("itens"), itens}}, gravado, erro,
                                 5000);
        if (!gravado)
            definirUltimoErro(erro);
        return gravado;
    }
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
    // terminal: ask the serving station ("comanda_enviada_limpar"), outcome ignored.
    if (modoTerminal()) {
        bool ok = false;
        QString erro;
        m_cliente->pedidoComErro(QStringLiteral("comanda_enviada_limpar"), {{QStringLiteral("mesa_id"), mesa_id}}, ok,
                                 erro, 5000);
        return;
    }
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
    if (modoTerminal()) {
        QJsonArray linhas;
        for (const LinhaAnulacao &l : itens)
            linhas.append(QJsonObject{{QStringLiteral("artigo_id"), l.artigo_id},
                                      {QStringLiteral("codigo"), l.codigo},
                                      {QStringLiteral("designacao"), l.designacao},
                                      {QStringLiteral("seccao"), l.seccao},
                                      {QStringLiteral("qtd"), l.qtd}});
        bool ok = false;
        QString falha;
        m_cliente->pedidoComErro(QStringLiteral("registar_anulacao"),
                                 {{QStringLiteral("mesa_id"), mesa_id},
                                  {QStringLiteral("mesa_nome"), mesa_nome},
                                  {QStringLiteral("operador_id"), operador_id},
                                  {QStringLiteral("itens"), linhas}},
                                 ok, falha, 5000);
        if (ok)
            return true;
        qWarning().noquote() << QStringLiteral("Produção: anulação gravada localmente, Servidor indisponível —")
                             << falha;
    }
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
