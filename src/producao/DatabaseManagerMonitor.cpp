/*
 * Keeps the orders shown on section monitors, from delivery to cleanup. An order group becomes a
 * JSON object with its own uid, is stored with its lines, and then moves between the states
 * 'novo', 'preparacao' and 'pronto' until old ready orders are deleted. The plain methods work on
 * the local database. The Qml methods choose the road first: the central service, the serving
 * station of a terminal, or the local methods. Local changes are announced by section id after
 * they are stored.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"
#include "db/TransacaoBd.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "producao/PedidoProducao.h"
#include "db/DbUid.h"

#include <QJsonDocument>
#include <QSqlQuery>

namespace {

// The largest unit comes first and each has a fixed width, so comparing two texts also compares
// their times. The cleanup relies on this, and SQLite's strftime can read the format.
const QString kFormatoHora = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString agoraTexto()
{
    return Relogio::agora().toString(kFormatoHora);
}

QVariantMap falha(const QString &erro)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), erro}};
}

// Builds the form that producaoGuardarPedidos reads back, so the keys must match on both sides.
// Each call draws a new uid: to repeat a delivery, send the same object again, because a rebuilt
// one would be stored as another order.
QJsonObject ordemProducao(const PedidoProducao &g, bool anulacao, int mesa_id, const QString &mesa_nome,
                          const QString &operador, const QString &origem, int posto)
{
    QJsonArray linhas;
    for (const LinhaProducao &l : g.linhas)
        linhas.append(QJsonObject{{QStringLiteral("designacao"), l.designacao},
                                  {QStringLiteral("qtd"), l.qtd},
                                  {QStringLiteral("comentarios"), l.comentarios}});
    return QJsonObject{{QStringLiteral("uid"), db_novoUid()},
                       {QStringLiteral("seccao_nome"), g.chave},
                       {QStringLiteral("mesa_id"), mesa_id},
                       {QStringLiteral("mesa_nome"), mesa_nome},
                       {QStringLiteral("origem"), origem},
                       {QStringLiteral("operador"), operador},
                       {QStringLiteral("posto"), posto},
                       {QStringLiteral("anulacao"), anulacao},
                       {QStringLiteral("linhas"), linhas}};
}

} // namespace

// Sorts the groups by route mode. "monitor" goes to the monitors only, "ambos" goes there and is
// also returned, and other modes are just returned. The returned groups are those the caller still
// has to handle; a monitor-only group joins them when its delivery fails, with a message in erros.
QList<PedidoProducao> DatabaseManager::producaoEntregarMonitores(const QList<PedidoProducao> &grupos, bool anulacao,
                                                                 int mesa_id, const QString &mesa_nome,
                                                                 const QString &operador, const QString &origem,
                                                                 QStringList &erros, QStringList *entregues)
{
    const int posto = postoAtual();
    QList<PedidoProducao> resultado;
    QList<PedidoProducao> soMonitor;
    // Runs in step with soMonitor: the same index means the same order. seccoesPedidos follows
    // pedidos in the same way, so entries must be added to each pair together.
    QStringList uidsSoMonitor;
    QJsonArray pedidos;
    QStringList seccoesPedidos;
    for (const PedidoProducao &g : grupos) {
        const QString &modo = g.rota.modo;
        if (modo != QLatin1String("monitor") && modo != QLatin1String("ambos")) {
            resultado.append(g);
            continue;
        }
        const QJsonObject o = ordemProducao(g, anulacao, mesa_id, mesa_nome, operador, origem, posto);
        pedidos.append(o);
        seccoesPedidos.append(g.chave);
        if (modo == QLatin1String("monitor")) {
            soMonitor.append(g);
            uidsSoMonitor.append(o.value(QStringLiteral("uid")).toString());
        } else {
            // Stays with the caller whatever becomes of the delivery, so a failure adds no message
            // to erros for it.
            resultado.append(g);
        }
    }
    // With nothing for a monitor, no database or network work is started.
    if (pedidos.isEmpty())
        return resultado;

    bool entregue = false;
    QString erro;
    // Reasons by uid for single orders refused within a batch that went through. entregue speaks
    // for the batch as a whole, so both have to be looked at.
    QHash<QString, QString> recusados;
    if (m_servidor) {
        // serving station: store here, then tell the stations once for each
        // section id in seccoes.
        QSet<int> seccoes;
        entregue = producaoGuardarPedidos(pedidos, erro, &seccoes, &recusados);
        if (entregue)
            for (int id : seccoes)
                difundirProducaoAlterada(id);
    } else if (ServidorRemoto *s = servidorRemoto()) {
        // terminal: the serving station stores them; success ends the delivery.
        const QStringList naoEntregues = s->producaoEnviar(pedidos, entregue, erro);
        // Orders whose section the serving station does not know count as failed deliveries.
        for (const QString &uid : naoEntregues) {
            // The reply holds uids only, so the section name for the message is looked up in the
            // batch just sent.
            QString seccao;
            for (const QJsonValue &p : pedidos)
                if (p.toObject().value(QStringLiteral("uid")).toString() == uid)
                    seccao = p.toObject().value(QStringLiteral("seccao_nome")).toString();
            recusados.insert(uid, QStringLiteral("secção desconhecida: %1").arg(seccao));
        }
    } else {
        // Neither serving nor a terminal: entregue stays false, and each monitor-only group goes
        // back to the caller with this reason.
        erro = I18n::t(QStringLiteral("monitor.sem_servidor"));
    }
    if (!entregue)
        qWarning().noquote() << "Produção: entrega aos monitores falhou —" << erro;
    else if (entregues)
        for (int i = 0; i < pedidos.size(); ++i)
            if (!recusados.contains(pedidos.at(i).toObject().value(QStringLiteral("uid")).toString()))
                entregues->append(seccoesPedidos.at(i));
    for (int i = 0; i < soMonitor.size(); ++i) {
        // A group comes back in two cases: the whole batch failed, with erro as the reason, or
        // this one order was refused, with its own reason. An order missing from recusados yields
        // an empty text, which counts as delivered.
        const QString motivo = entregue ? recusados.value(uidsSoMonitor.at(i)) : erro;
        if (entregue && motivo.isEmpty())
            continue;
        resultado.append(soMonitor.at(i));
        erros.append(I18n::t(QStringLiteral("monitor.falha_entrega"),
                             {{QStringLiteral("seccao"), soMonitor.at(i).chave}, {QStringLiteral("erro"), motivo}}));
    }
    return resultado;
}

// Stores a batch in one transaction. A database error returns false before confirmar() is reached,
// whereas a bad uid or an unknown section refuses that order alone and the loop goes on. True
// therefore means that the batch was confirmed, not that each order was stored; recusados names
// those left out.
bool DatabaseManager::producaoGuardarPedidos(const QJsonArray &pedidos, QString &erro, QSet<int> *seccoes,
                                             QHash<QString, QString> *recusados)
{
    TransacaoBd t(m_db);
    if (!t.aberta()) {
        erro = t.erro();
        return false;
    }
    QSqlQuery qSec(m_db);
    QSqlQuery qPed(m_db);
    QSqlQuery qLin(m_db);
    // Prepared once and bound again for each order. db_sqlInsertIgnore supplies the opening words
    // of the insert for the database in use, so that a uid already present is skipped without an
    // error.
    if (!qSec.prepare(QStringLiteral("SELECT id FROM seccoes WHERE nome = ?"))
        || !qPed.prepare(QStringLiteral("%1 INTO producao_pedidos (uid, seccao_id, seccao_nome, mesa_id, mesa_nome, "
                                        "origem, operador_nome, posto, anulacao, estado, criado_em) "
                                        "VALUES (?,?,?,?,?,?,?,?,?,'novo',?)")
                             .arg(db_sqlInsertIgnore(m_db)))
        || !qLin.prepare(QStringLiteral(
            "INSERT INTO producao_linhas (pedido_id, designacao, qtd, comentarios) VALUES (?,?,?,?)"))) {
        erro = textoErroSql(m_db);
        return false;
    }
    // Texts from a terminal: stored without control or bidi characters.
    const auto texto = [](const QJsonObject &o, const char *chave) {
        return textoSemControlo(o.value(QLatin1String(chave)).toString());
    };
    QSet<int> inseridas;
    for (const QJsonValue &v : pedidos) {
        const QJsonObject o = v.toObject();
        const QString uid = o.value(QStringLiteral("uid")).toString();
        if (!db_uidValido(uid)) {
            // The uid is what makes a repeated delivery count once: an order
            // without one in that form is not stored, and its sender prints it.
            if (recusados)
                recusados->insert(uid, QStringLiteral("uid do pedido inválido"));
            continue;
        }
        const QString nomeSeccao = texto(o, "seccao_nome");
        // 0 marks a section that was not found; a failing query ends up the same way.
        int seccaoId = 0;
        qSec.addBindValue(nomeSeccao);
        if (qSec.exec() && qSec.next())
            seccaoId = qSec.value(0).toInt();
        // Releases the result so the statement can be bound again for the next order.
        qSec.finish();
        if (seccaoId == 0) {
            // An order no monitor would ever show: the sender handles it itself.
            if (recusados)
                recusados->insert(uid, QStringLiteral("secção desconhecida: %1").arg(nomeSeccao));
            continue;
        }
        const int mesaId = o.value(QStringLiteral("mesa_id")).toInt();
        qPed.addBindValue(uid);
        qPed.addBindValue(seccaoId);
        qPed.addBindValue(nomeSeccao);
        // An id below 1 means no table and is stored as NULL, which producaoAbertos reads back as
        // 0.
        qPed.addBindValue(mesaId >= 1 ? QVariant(mesaId) : QVariant(QMetaType(QMetaType::Int)));
        qPed.addBindValue(texto(o, "mesa_nome"));
        qPed.addBindValue(texto(o, "origem"));
        qPed.addBindValue(texto(o, "operador"));
        qPed.addBindValue(o.value(QStringLiteral("posto")).toInt());
        qPed.addBindValue(o.value(QStringLiteral("anulacao")).toBool() ? 1 : 0);
        // The time comes from the clock where the order is stored, not from the sender, so all
        // ages are measured against a single clock.
        qPed.addBindValue(agoraTexto());
        if (!qPed.exec()) {
            erro = textoErroSql(qPed);
            return false;
        }
        // A repeated delivery is skipped silently: it adds no second set of lines and does not
        // appear in recusados, so the sender sees it as delivered.
        if (qPed.numRowsAffected() < 1)
            continue; // uid already stored
        // Read straight after the insert, since the lines below need it to point at their order.
        const qint64 pedidoId = qPed.lastInsertId().toLongLong();
        const QJsonArray linhas = o.value(QStringLiteral("linhas")).toArray();
        for (const QJsonValue &lv : linhas) {
            const QJsonObject l = lv.toObject();
            qLin.addBindValue(pedidoId);
            qLin.addBindValue(texto(l, "designacao"));
            qLin.addBindValue(l.value(QStringLiteral("qtd")).toDouble());
            qLin.addBindValue(texto(l, "comentarios"));
            if (!qLin.exec()) {
                erro = textoErroSql(qLin);
                return false;
            }
        }
        // Reached only for an order stored just now, so a batch of repeats announces no section.
        inseridas.insert(seccaoId);
    }
    if (!t.confirmar()) {
        erro = t.erro();
        return false;
    }
    // Handed out only after the commit, so no station is told of an order that might not be kept.
    if (seccoes)
        *seccoes += inseridas;
    return true;
}

QJsonArray DatabaseManager::producaoSeccoes()
{
    QJsonArray r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The second query does without modo_envio, for a table where the first one fails; each
    // section then counts as 'impressora'. COALESCE gives the same mode to a section whose column
    // is NULL. If both fail the list is empty.
    if (!q.exec(QStringLiteral("SELECT id, nome, COALESCE(modo_envio,'impressora') AS modo FROM seccoes "
                               "WHERE ativo = 1 ORDER BY ordem, nome"))
        && !executarSql(q, QStringLiteral("SELECT id, nome, 'impressora' AS modo FROM seccoes "
                                          "WHERE ativo = 1 ORDER BY ordem, nome")))
        return r;
    while (q.next())
        r.append(QJsonObject{{QStringLiteral("id"), q.value(0).toInt()},
                             {QStringLiteral("nome"), q.value(1).toString()},
                             {QStringLiteral("modo_envio"), q.value(2).toString()}});
    return r;
}

QJsonArray DatabaseManager::producaoAbertos(int seccao_id)
{
    // One query reads the lines and another the orders, matched by order id, which avoids a query
    // per order. If the first fails, orders are returned with no lines; if the second fails, the
    // list is empty and the last error is set.
    QJsonArray r;
    // Lines of every open order of the section in one query.
    QHash<qint64, QJsonArray> linhas;
    QSqlQuery ql(m_db);
    ql.setForwardOnly(true);
    if (ql.prepare(QStringLiteral("SELECT l.pedido_id, l.designacao, l.qtd, l.comentarios FROM producao_linhas l "
                                  "JOIN producao_pedidos p ON p.id = l.pedido_id "
                                  "WHERE p.seccao_id = ? AND p.estado <> 'pronto' ORDER BY l.id"))) {
        ql.addBindValue(seccao_id);
        if (ql.exec()) {
            while (ql.next())
                linhas[ql.value(0).toLongLong()].append(
                    QJsonObject{{QStringLiteral("designacao"), ql.value(1).toString()},
                                {QStringLiteral("qtd"), ql.value(2).toDouble()},
                                {QStringLiteral("comentarios"), ql.value(3).toString()}});
        }
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // strftime('%s') reads the stored text as if it were UTC, so the seconds in the last column
    // can only be compared with a clock treated the same way.
    if (!q.prepare(QStringLiteral("SELECT id, seccao_nome, mesa_id, mesa_nome, origem, operador_nome, posto, "
                                  "anulacao, estado, criado_em, CAST(strftime('%s', criado_em) AS INTEGER) "
                                  "FROM producao_pedidos "
                                  "WHERE seccao_id = ? AND estado <> 'pronto' ORDER BY id"))) {
        definirUltimoErro(textoErroSql(q));
        return r;
    }
    q.addBindValue(seccao_id);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return r;
    }
    // Stored times are local wall-clock texts; compare them as such.
    const QDateTime relogio = Relogio::agora();
    // The local date and time are relabelled as UTC, not converted, to match the seconds from the
    // query. An order stored at 12:00:00 and read at 12:05:30 is 330 seconds old in any time zone;
    // a real conversion would add the zone's offset.
    const qint64 agora = QDateTime(relogio.date(), relogio.time(), Qt::UTC).toSecsSinceEpoch();
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const QString criado = q.value(9).toString();
        // A creation time that SQLite cannot read comes back as NULL and gives age 0. A negative
        // age, as after the clock is set back, is raised to 0 when the object is built.
        const qint64 idade = q.value(10).isNull() ? 0 : agora - q.value(10).toLongLong();
        r.append(QJsonObject{{QStringLiteral("id"), id},
                             {QStringLiteral("seccao_nome"), q.value(1).toString()},
                             {QStringLiteral("mesa_id"), q.value(2).toInt()},
                             {QStringLiteral("mesa_nome"), q.value(3).toString()},
                             {QStringLiteral("origem"), q.value(4).toString()},
                             {QStringLiteral("operador"), q.value(5).toString()},
                             {QStringLiteral("posto"), q.value(6).toInt()},
                             {QStringLiteral("anulacao"), q.value(7).toInt() != 0},
                             {QStringLiteral("estado"), q.value(8).toString()},
                             {QStringLiteral("criado_em"), criado},
                             {QStringLiteral("idade_seg"), int(idade > 0 ? idade : 0)},
                             {QStringLiteral("linhas"), linhas.value(id)}});
    }
    return r;
}

bool DatabaseManager::producaoEstado(int id, const QString &estado, int &seccaoId, QString &erro)
{
    seccaoId = 0;
    // Holds one of three fixed SET clauses; the caller's text only selects among them. Repeating
    // 'preparacao' keeps the first start time through COALESCE. 'pronto' leaves that start time in
    // place, and producaoRecuperar depends on it. 'novo' clears both times.
    QString atribuicao;
    if (estado == QLatin1String("preparacao"))
        atribuicao = QStringLiteral("estado='preparacao', preparacao_em=COALESCE(preparacao_em, :agora)");
    else if (estado == QLatin1String("pronto"))
        atribuicao = QStringLiteral("estado='pronto', pronto_em=:agora");
    else if (estado == QLatin1String("novo"))
        atribuicao = QStringLiteral("estado='novo', preparacao_em=NULL, pronto_em=NULL");
    else {
        erro = QStringLiteral("estado inválido: ") + estado;
        return false;
    }
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("UPDATE producao_pedidos SET %1 WHERE id = :id").arg(atribuicao))) {
        erro = textoErroSql(q);
        return false;
    }
    // The 'novo' clause has no such placeholder, and binding a value for it would leave one too
    // many.
    if (atribuicao.contains(QLatin1String(":agora")))
        q.bindValue(QStringLiteral(":agora"), agoraTexto());
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    // The update runs without error for an id that does not exist, so the row count is what
    // reveals it.
    if (q.numRowsAffected() < 1) {
        erro = QStringLiteral("pedido inexistente: %1").arg(id);
        return false;
    }
    // The state has already changed at this point. If the section cannot be read, seccaoId stays 0
    // and the method still reports success.
    if (q.prepare(QStringLiteral("SELECT seccao_id FROM producao_pedidos WHERE id = ?"))) {
        q.addBindValue(id);
        if (q.exec() && q.next())
            seccaoId = q.value(0).toInt();
    }
    return true;
}

// Brings back the order of the section that was last marked ready and returns its id. 0 covers
// both an empty search and a failed statement.
int DatabaseManager::producaoRecuperar(int seccao_id)
{
    QSqlQuery q(m_db);
    // Times are stored to the second, so two orders can share one; the higher id then wins.
    if (!q.prepare(QStringLiteral("SELECT id FROM producao_pedidos WHERE seccao_id = ? AND estado = 'pronto' "
                                  "ORDER BY pronto_em DESC, id DESC LIMIT 1")))
        return 0;
    q.addBindValue(seccao_id);
    if (!q.exec() || !q.next())
        return 0;
    const int id = q.value(0).toInt();
    // The earlier state is worked out from the start time: an order that had one returns to
    // 'preparacao', one that went straight to ready returns to 'novo'. Clearing pronto_em takes it
    // out of the ready orders.
    if (!q.prepare(QStringLiteral("UPDATE producao_pedidos SET estado = CASE WHEN preparacao_em IS NULL "
                                  "THEN 'novo' ELSE 'preparacao' END, pronto_em = NULL WHERE id = ?")))
        return 0;
    q.addBindValue(id);
    return q.exec() ? id : 0;
}

void DatabaseManager::producaoLimpar(int dias)
{
    // On another database the method does nothing.
    if (!db_ehSqlite(m_db))
        return;
    const QDateTime agora = Relogio::agora();
    // At least one day is kept: 1, 0 and negative values give 1, while 7 gives 7. The minus sign
    // places the limit in the past.
    const QString limite = agora.addDays(-(dias < 2 ? 1 : dias)).toString(kFormatoHora);
    QSqlQuery q(m_db);
    // Orders left open for more than a day are closed with the present time. They are not deleted
    // in this run, because their retention starts counting now.
    if (q.prepare(QStringLiteral("UPDATE producao_pedidos SET estado='pronto', pronto_em=? "
                                 "WHERE estado <> 'pronto' AND criado_em < ?"))) {
        q.addBindValue(agora.toString(kFormatoHora));
        q.addBindValue(agora.addDays(-1).toString(kFormatoHora));
        q.exec();
    }
    // Lines go before orders, since the subquery finds them through their order. In the opposite
    // order, it would find no id and the lines would stay behind.
    if (q.prepare(QStringLiteral("DELETE FROM producao_linhas WHERE pedido_id IN "
                                 "(SELECT id FROM producao_pedidos WHERE estado='pronto' AND pronto_em < ?)"))) {
        q.addBindValue(limite);
        q.exec();
    }
    // Uses the same condition and limit as the delete above, so an order leaves together with its
    // lines.
    if (q.prepare(QStringLiteral("DELETE FROM producao_pedidos WHERE estado='pronto' AND pronto_em < ?"))) {
        q.addBindValue(limite);
        q.exec();
    }
}

// ---- invokables: central road, terminal road, local road ----

namespace {

// A monitor asks the serving station only while it can be reached: none is
// sent (and no reconnection waited on) while it is away. The terminal's probe
// asks meanwhile, off the window's thread, and once the serving station
// answers the next read goes out again.
bool semLigacaoMonitor(ServidorRemoto *s, QString &erro)
{
    // True means that the caller must stop, with erro set to a message naming the address. When
    // the station can be reached, erro is left as it was.
    if (s->alcancavel())
        return false;
    erro = I18n::t(QStringLiteral("monitor.sem_ligacao"), {{QStringLiteral("endereco"), s->endereco()}});
    return true;
}

} // namespace

QVariantMap DatabaseManager::producaoSeccoesQml()
{
    // The central service is asked first, then a terminal's serving station, then the local
    // database. producaoAbertosQml, producaoEstadoQml and producaoRecuperarQml choose in the same
    // order.
    if (monitorCentralQml()) {
        bool ok = false;
        QString erro;
        const QJsonObject o = monitorCentralPedido(QStringLiteral("GET"), QStringLiteral("info"), {}, ok, erro, 5000);
        if (!ok)
            return falha(erro);
        // "aceita_pedidos" is part of the central answer only; on the other roads the key is
        // absent.
        return {{QStringLiteral("ok"), true},
                {QStringLiteral("seccoes"), o.value(QStringLiteral("seccoes")).toArray().toVariantList()},
                {QStringLiteral("aceita_pedidos"), o.value(QStringLiteral("aceita_pedidos")).toBool()}};
    }
    // terminal: the serving station's sections; the "monitor.sem_ligacao" refusal while disconnected.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool ok = false;
        QString erro;
        if (semLigacaoMonitor(s, erro))
            return falha(erro);
        const QJsonArray d = s->producaoSeccoes(ok, erro);
        if (!ok)
            return falha(erro);
        return {{QStringLiteral("ok"), true}, {QStringLiteral("seccoes"), d.toVariantList()}};
    }
    return {{QStringLiteral("ok"), true}, {QStringLiteral("seccoes"), producaoSeccoes().toVariantList()}};
}

QVariantMap DatabaseManager::producaoAbertosQml(int seccao_id)
{
    if (monitorCentralQml()) {
        bool ok = false;
        QString erro;
        const QJsonObject o = monitorCentralPedido(QStringLiteral("GET"), QStringLiteral("abertos"),
                                                   {{QStringLiteral("seccao_id"), seccao_id}}, ok, erro, 5000);
        if (!ok)
            return falha(erro);
        // "pendentes" and "aceita_pedidos" exist on the central road alone, so a reader has to
        // treat them as optional.
        return {{QStringLiteral("ok"), true},
                {QStringLiteral("pedidos"), o.value(QStringLiteral("pedidos")).toArray().toVariantList()},
                {QStringLiteral("pendentes"), o.value(QStringLiteral("pendentes")).toArray().toVariantList()},
                {QStringLiteral("aceita_pedidos"), o.value(QStringLiteral("aceita_pedidos")).toBool()}};
    }
    // terminal: the serving station's open orders; the "monitor.sem_ligacao" refusal while disconnected.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool ok = false;
        QString erro;
        if (semLigacaoMonitor(s, erro))
            return falha(erro);
        const QJsonArray d = s->producaoAbertos(seccao_id, ok, erro);
        if (!ok)
            return falha(erro);
        return {{QStringLiteral("ok"), true}, {QStringLiteral("pedidos"), d.toVariantList()}};
    }
    return {{QStringLiteral("ok"), true}, {QStringLiteral("pedidos"), producaoAbertos(seccao_id).toVariantList()}};
}

QVariantMap DatabaseManager::producaoEstadoQml(int id, const QString &estado)
{
    bool ok = false;
    QString erro;
    if (monitorCentralQml()) {
        // The reply's content is not needed; success and error come back through ok and erro.
        monitorCentralPedido(QStringLiteral("POST"), QStringLiteral("estado"),
                             {{QStringLiteral("id"), id}, {QStringLiteral("estado"), estado}}, ok, erro, 5000);
    } else {
        // terminal: changed on the serving station; the "monitor.sem_ligacao" refusal while disconnected.
        if (ServidorRemoto *s = servidorRemoto()) {
            // The && stops before any request while the station is away. erro then holds the
            // refusal; otherwise it holds whatever producaoEstado reports.
            ok = !semLigacaoMonitor(s, erro) && s->producaoEstado(id, estado, erro);
        } else {
            int seccaoId = 0;
            ok = producaoEstado(id, estado, seccaoId, erro);
            // The announcement is made here for a local change only; on the other roads the change
            // happens elsewhere.
            if (ok)
                difundirProducaoAlterada(seccaoId);
        }
    }
    // The error text is emptied on success, so nothing left in erro reaches the screen.
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}

QVariantMap DatabaseManager::producaoRecuperarQml(int seccao_id)
{
    if (monitorCentralQml()) {
        bool ok = false;
        QString erro;
        const QJsonObject o = monitorCentralPedido(QStringLiteral("POST"), QStringLiteral("recuperar"),
                                                   {{QStringLiteral("seccao_id"), seccao_id}}, ok, erro, 5000);
        if (!ok)
            return falha(erro);
        return {{QStringLiteral("ok"), true}, {QStringLiteral("id"), o.value(QStringLiteral("id")).toInt()}};
    }
    // terminal: recovered on the serving station; the "monitor.sem_ligacao" refusal while disconnected.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool ok = false;
        QString erro;
        if (semLigacaoMonitor(s, erro))
            return falha(erro);
        const int id = s->producaoRecuperar(seccao_id, ok, erro);
        if (!ok)
            return falha(erro);
        return {{QStringLiteral("ok"), true}, {QStringLiteral("id"), id}};
    }
    const int id = producaoRecuperar(seccao_id);
    // Announced only when an order really went back to the monitor.
    if (id > 0)
        difundirProducaoAlterada(seccao_id);
    // "ok" is true even when there was nothing to recover; the caller tells by an id of 0.
    return {{QStringLiteral("ok"), true}, {QStringLiteral("id"), id}};
}

QVariantMap DatabaseManager::monitorReligarQml()
{
    if (monitorCentralQml()) {
        bool ok = false;
        QString erro;
        // The request serves only as a test of the connection: its content is dropped and the
        // outcome is returned.
        monitorCentralPedido(QStringLiteral("GET"), QStringLiteral("info"), {}, ok, erro, 5000);
        return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
    }
    // terminal: not reconnected from here either; the same refusal.
    return falha(I18n::t(QStringLiteral("monitor.sem_servidor")));
}

bool DatabaseManager::monitorLigadoQml()
{
    if (monitorCentralQml())
        return centralLigada();
    // terminal: the connection's state; never connected otherwise.
    const ServidorRemoto *s = servidorRemoto();
    // servidorRemoto() gives no object when this is not a terminal, so the pointer is tested
    // before it is used.
    return s && s->ligado();
}
