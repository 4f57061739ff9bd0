#include "db/DatabaseManager.h"
#include "app/Relogio.h"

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

namespace {
QJsonObject anulacaoParaJson(const LinhaAnulacao &l)
{
    return {{QStringLiteral("artigo_id"), l.artigo_id}, {QStringLiteral("codigo"), l.codigo},
            {QStringLiteral("designacao"), l.designacao}, {QStringLiteral("seccao"), l.seccao},
            {QStringLiteral("qtd"), l.qtd}, {QStringLiteral("uid"), l.uid},
            {QStringLiteral("criado_em"), l.criado_em}};
}
} // namespace

bool DatabaseManager::registarAnulacao(int mesa_id, const QString &mesa_nome, const QList<LinhaAnulacao> &itens,
                                       int operador_id, QString &erro)
{
    if (itens.isEmpty())
        return true;
    QList<LinhaAnulacao> linhas = itens;
    // terminal: "registar_anulacao" first; on failure warn "Produção: anulação
    // gravada localmente, Servidor indisponível — <erro>" and keep the lines
    // here, with the uid and time they were sent with, for the next connection.
    if (modoTerminal()) {
        const QString agora = Relogio::agora().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QJsonArray json;
        for (LinhaAnulacao &l : linhas) {
            if (l.uid.isEmpty())
                l.uid = db_novoUid();
            if (l.criado_em.isEmpty())
                l.criado_em = agora;
            json.append(anulacaoParaJson(l));
        }
        bool ok = false;
        QString falha;
        m_cliente->pedidoComErro(QStringLiteral("registar_anulacao"),
                                 {{QStringLiteral("mesa_id"), mesa_id},
                                  {QStringLiteral("mesa_nome"), mesa_nome},
                                  {QStringLiteral("operador_id"), operador_id},
                                  {QStringLiteral("itens"), json}},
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
                                  "seccao, qtd, num_operador, criado_em, uid) "
                                  "SELECT ?,?,?,?,?,?,?,?,COALESCE(?, %1),? "
                                  "WHERE NOT EXISTS (SELECT 1 FROM pedido_anulacoes WHERE uid = ?)")
                       .arg(db_sqlAgora(m_db)))) {
        erro = textoErroSql(q);
        return false;
    }
    for (const LinhaAnulacao &l : std::as_const(linhas)) {
        if (!(l.qtd > 0))
            continue;
        const QString uid = l.uid.isEmpty() ? db_novoUid() : l.uid;
        q.addBindValue(mesa_id >= 1 ? QVariant(mesa_id) : QVariant(QMetaType(QMetaType::Int)));
        q.addBindValue(mesa_nome);
        q.addBindValue(l.artigo_id);
        q.addBindValue(l.codigo);
        q.addBindValue(l.designacao);
        q.addBindValue(l.seccao);
        q.addBindValue(l.qtd);
        q.addBindValue(operador_id);
        q.addBindValue(l.criado_em.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(l.criado_em));
        q.addBindValue(uid);
        q.addBindValue(uid);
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

int DatabaseManager::enviarAnulacoesPendentes()
{
    if (!modoTerminal() || !m_cliente)
        return 0;
    // Older rows may have no uid: give them one before anything is sent, so
    // that a send whose answer is lost is skipped when it is sent again.
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT id FROM pedido_anulacoes WHERE uid IS NULL OR uid = ''"))) {
        qWarning().noquote() << QStringLiteral("Produção: anulações pendentes ilegíveis —") << textoErroSql(q);
        return -1;
    }
    QList<qint64> semUid;
    while (q.next())
        semUid << q.value(0).toLongLong();
    for (qint64 id : std::as_const(semUid)) {
        QSqlQuery u(m_db);
        if (!u.prepare(QStringLiteral("UPDATE pedido_anulacoes SET uid = ? WHERE id = ?")))
            return -1;
        u.addBindValue(db_novoUid());
        u.addBindValue(id);
        if (!u.exec())
            return -1;
    }

    struct Grupo {
        int mesa_id = 0;
        QString mesa_nome;
        int operador = 0;
        QList<qint64> ids;
        QList<LinhaAnulacao> linhas;
    };
    QList<Grupo> grupos;
    if (!q.exec(QStringLiteral("SELECT id, COALESCE(mesa_id, 0), COALESCE(mesa_nome, ''), artigo_id, codigo, "
                               "designacao, seccao, qtd, COALESCE(num_operador, 0), criado_em, uid "
                               "FROM pedido_anulacoes ORDER BY id"))) {
        qWarning().noquote() << QStringLiteral("Produção: anulações pendentes ilegíveis —") << textoErroSql(q);
        return -1;
    }
    while (q.next()) {
        const int mesa = q.value(1).toInt();
        const QString nome = q.value(2).toString();
        const int operador = q.value(8).toInt();
        if (grupos.isEmpty() || grupos.last().mesa_id != mesa || grupos.last().mesa_nome != nome
            || grupos.last().operador != operador)
            grupos.append(Grupo{mesa, nome, operador, {}, {}});
        LinhaAnulacao l;
        l.artigo_id = q.value(3).toInt();
        l.codigo = q.value(4).toString();
        l.designacao = q.value(5).toString();
        l.seccao = q.value(6).toString();
        l.qtd = q.value(7).toDouble();
        l.criado_em = q.value(9).toString();
        l.uid = q.value(10).toString();
        grupos.last().ids << q.value(0).toLongLong();
        grupos.last().linhas << l;
    }
    int enviados = 0;
    for (const Grupo &g : std::as_const(grupos)) {
        QJsonArray json;
        for (const LinhaAnulacao &l : g.linhas)
            json.append(anulacaoParaJson(l));
        bool ok = false;
        QString falha;
        m_cliente->pedidoComErro(QStringLiteral("registar_anulacao"),
                                 {{QStringLiteral("mesa_id"), g.mesa_id},
                                  {QStringLiteral("mesa_nome"), g.mesa_nome},
                                  {QStringLiteral("operador_id"), g.operador},
                                  {QStringLiteral("itens"), json}},
                                 ok, falha, 5000);
        if (!ok) {
            qWarning().noquote() << QStringLiteral("Produção: anulações pendentes por enviar —") << falha;
            return -1;
        }
        for (qint64 id : g.ids) {
            QSqlQuery d(m_db);
            if (!d.prepare(QStringLiteral("DELETE FROM pedido_anulacoes WHERE id = ?")))
                return -1;
            d.addBindValue(id);
            if (!d.exec()) {
                // Left here: sent again later and skipped there by its uid.
                qWarning().noquote() << QStringLiteral("Produção: anulação enviada não removida —") << textoErroSql(d);
                return -1;
            }
        }
        ++enviados;
    }
    return enviados;
}
