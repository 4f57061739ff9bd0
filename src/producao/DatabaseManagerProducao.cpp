/*
 * Finds the section and printer of each article, remembers which quantities of a table were
 * already sent, and records cancelled lines. Each task first looks at servidorRemoto(): when it
 * gives an object, this station is a terminal and the serving station is asked. The tasks differ
 * when that fails: routes fall back to the local map, sent quantities report an error, and
 * cancellations are stored here until enviarAnulacoesPendentes delivers them. The uid of a
 * cancelled line is what lets it be sent twice and recorded once.
 */
#include "db/DatabaseManager.h"
#include "app/Relogio.h"

#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"
#include "db/TransacaoBd.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "producao/LinhaAnulacao.h"
#include "producao/RotaProducao.h"
#include "db/DbUid.h"

#include <QDebug>
#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace {

// lerMapaProducao reads the columns by position, so their order must not change; the send mode,
// when asked for, comes last as column 7. An article without an active section is dropped by the
// inner join, while a section without a printer is kept with null printer columns. A null apagado
// counts as not deleted.
QString sqlMapaProducao(bool comModo, const QString &filtro)
{
    return QStringLiteral("SELECT a.id, a.codigo, a.designacao, s.nome AS sec, i.nome AS imp, i.tipo AS tipo, "
                          "i.destino AS destino%1 FROM artigos a "
                          "INNER JOIN seccoes s ON s.id = a.seccao_id "
                          "LEFT JOIN impressoras i ON i.id = s.impressora_id "
                          "WHERE a.desactivo = 0 AND COALESCE(a.apagado, 0) = 0 AND a.flg_venda = 1 AND s.ativo = 1%2")
        .arg(comModo ? QStringLiteral(", s.modo_envio AS modo") : QString(), filtro);
}

} // namespace

QMap<int, RotaProducao> DatabaseManager::mapaProducao()
{
    return lerMapaProducao(nullptr);
}

// An empty set must return here: a null pointer means "no filter" to lerMapaProducao, and an empty
// set would build "IN ()", which many databases reject.
QMap<int, RotaProducao> DatabaseManager::mapaProducao(const QSet<int> &artigos)
{
    if (artigos.isEmpty())
        return {};
    return lerMapaProducao(&artigos);
}

// Builds the local map first, then on a terminal replaces it with the serving station's routes,
// keeping only the printer details from this station. artigos may be null, which means all
// articles.
QMap<int, RotaProducao> DatabaseManager::lerMapaProducao(const QSet<int> *artigos)
{
    QMap<int, RotaProducao> mapa;
    QString filtro;
    if (artigos) {
        QStringList ids;
        for (const int id : *artigos)
            ids << QString::number(id);
        // The list is written into the SQL as text, which works because it is made only from ints:
        // the set {3, 7} gives " AND a.id IN (3,7)", in whatever order the set yields.
        filtro = QStringLiteral(" AND a.id IN (%1)").arg(ids.join(QLatin1Char(',')));
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    bool comModo = true;
    if (!executarSql(q, sqlMapaProducao(true, filtro))) {
        // A database whose sections have no send mode yet.
        comModo = false;
        if (!executarSql(q, sqlMapaProducao(false, filtro)))
            return mapa;
    }
    while (q.next()) {
        RotaProducao r;
        r.seccao = q.value(3).toString();
        // A section without a printer goes to the screen, so the route gets the screen's short
        // label and the type "ecra" instead of empty texts.
        r.impressora = q.value(4).isNull() ? I18n::t(QStringLiteral("gestao.tipo_ecra_curto")) : q.value(4).toString();
        r.tipo = q.value(5).isNull() ? QStringLiteral("ecra") : q.value(5).toString();
        r.destino = q.value(6).toString();
        r.codigo = q.value(1).toString();
        r.designacao = q.value(2).toString();
        const QString modo = comModo ? q.value(7).toString() : QString();
        // A missing column, a null and an empty text all end as "impressora".
        r.modo = modo.isEmpty() ? QStringLiteral("impressora") : modo;
        mapa.insert(q.value(0).toInt(), r);
    }
    // terminal: the serving station's routes with this station's printers by
    // section name; when it cannot be asked, a warning and the local map.
    ServidorRemoto *remoto = servidorRemoto();
    if (!remoto)
        return mapa;
    bool ok = false;
    QString erro;
    QMap<int, RotaProducao> doServidor = remoto->rotasProducao(ok, erro);
    if (ok && artigos) {
        // rotasProducao is not given the article set, so its answer is cut down here. If 3 and 7
        // were asked for and 3, 5 and 7 came, 5 is erased. erase already returns the next
        // position, which is why the loop has no step of its own.
        for (auto it = doServidor.begin(); it != doServidor.end();)
            it = artigos->contains(it.key()) ? std::next(it) : doServidor.erase(it);
    }
    if (!ok) {
        qWarning().noquote() << QStringLiteral("Produção: artigo→secção do Servidor indisponível, uso o mapa local —")
                             << erro;
        return mapa;
    }
    // This station's printer of each of its active sections, by section name.
    QHash<QString, RotaProducao> impressoras;
    // Keyed by name because the routes from the serving station identify their section by name,
    // not by a local id. If the query fails the table stays empty and every route below becomes a
    // screen route.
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
    for (RotaProducao &r : doServidor) {
        // The name must match exactly, including case. A section "Bar" that is not active here
        // under that name goes to the screen; article code, designation and send mode stay as the
        // serving station gave them.
        const auto it = impressoras.constFind(r.seccao);
        if (it != impressoras.cend()) {
            r.impressora = it->impressora;
            r.tipo = it->tipo;
            r.destino = it->destino;
        } else {
            r.impressora = I18n::t(QStringLiteral("gestao.tipo_ecra_curto"));
            r.tipo = QStringLiteral("ecra");
        }
    }
    return doServidor;
}

// An empty map can mean "nothing sent yet" or "could not be read"; only *ok tells them apart, so a
// caller that sends the difference must pass it. ok may be null.
QMap<int, double> DatabaseManager::comandaEnviadaObter(int mesa_id, bool *ok)
{
    // terminal: the serving station's quantities only. A terminal keeps none
    // of its own: a failed read (*ok false, ultimoErro) stops the dispatch.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool lido = false;
        QString erro;
        const QMap<int, double> r = s->comandaEnviadaObter(mesa_id, lido, erro);
        if (!lido)
            definirUltimoErro(erro);
        if (ok)
            *ok = lido;
        return r;
    }
    QMap<int, double> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The comma expression binds the value and then yields the result of exec, so nothing is bound
    // or run when prepare fails.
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

// Replaces the table's whole record instead of adding to it. With 5:2 and 9:1 stored and only 5:3
// given, just 5:3 remains, so the caller must pass the full quantities, not the new ones.
bool DatabaseManager::comandaEnviadaGravar(int mesa_id, const QMap<int, double> &enviado)
{
    // terminal: written on the serving station only; a failure is the caller's to report.
    if (ServidorRemoto *s = servidorRemoto()) {
        QString erro;
        if (s->comandaEnviadaGravar(mesa_id, enviado, erro))
            return true;
        definirUltimoErro(erro);
        return false;
    }
    // Keeps the delete and the inserts together. Without it, a failed insert could leave the table
    // with its old record gone, and articles already sent would look unsent.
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
        // Written as a negation so that NaN is skipped along with zero and negative quantities; an
        // article without a row counts as not sent.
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

// Returns nothing: a local failure is only logged, and ultimoErro is not set here.
void DatabaseManager::comandaEnviadaLimpar(int mesa_id)
{
    // terminal: cleared on the serving station, outcome ignored.
    if (ServidorRemoto *s = servidorRemoto()) {
        s->comandaEnviadaLimpar(mesa_id);
        return;
    }
    QSqlQuery q(m_db);
    if (q.prepare(QStringLiteral("DELETE FROM mesa_comandas_enviadas WHERE mesa_id = ?"))) {
        q.addBindValue(mesa_id);
        if (!q.exec())
            qWarning() << "Produção: não foi possível limpar o já enviado da mesa" << mesa_id << textoErroSql(q);
    }
}

// Cleans the lines, offers them to the serving station on a terminal, and stores them locally
// otherwise or when that fails. true therefore means "recorded here or there", not "delivered".
// erro is filled only when the local write fails.
bool DatabaseManager::registarAnulacao(int mesa_id, const QString &mesa_nome, const QList<LinhaAnulacao> &itens,
                                       int operador_id, QString &erro)
{
    // Nothing to record is a success, with no transaction and no call to the serving station.
    if (itens.isEmpty())
        return true;
    // Texts from a terminal (and uploaded from here): without control or bidi characters.
    const QString mesa = textoSemControlo(mesa_nome);
    // A copy, because the uid and time filled in below must be the same for the remote attempt and
    // for the local rows.
    QList<LinhaAnulacao> linhas = itens;
    for (LinhaAnulacao &l : linhas) {
        l.codigo = textoSemControlo(l.codigo);
        l.designacao = textoSemControlo(l.designacao);
        l.seccao = textoSemControlo(l.seccao);
        l.criado_em = textoSemControlo(l.criado_em);
        // The uid is kept and uploaded as sent when it is one; any other text
        // stands for the uid derived from it, so a resend still counts once.
        if (!l.uid.isEmpty() && !db_uidValido(l.uid))
            l.uid = db_uidDeTexto(l.uid);
    }
    // terminal: sent to the serving station first; when it cannot take them,
    // a warning, and the lines are kept here with the uid and time they were
    // sent with, for the next connection (enviarAnulacoesPendentes).
    if (ServidorRemoto *s = servidorRemoto()) {
        // Taken once, so all lines of one cancellation without a time of their own share the same
        // one.
        const QString agora = Relogio::agora().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (LinhaAnulacao &l : linhas) {
            if (l.uid.isEmpty())
                l.uid = db_novoUid();
            if (l.criado_em.isEmpty())
                l.criado_em = agora;
        }
        QString falha;
        // On failure the code goes on to the local insert instead of returning.
        if (s->registarAnulacao(mesa_id, mesa, operador_id, linhas, falha))
            return true;
        qWarning().noquote() << QStringLiteral("Produção: anulação gravada localmente, Servidor indisponível —")
                             << falha;
    }
    // All lines are stored or none, so a caller that gets false can repeat the whole list.
    TransacaoBd t(m_db);
    if (!t.aberta()) {
        erro = t.erro();
        return false;
    }
    QSqlQuery q(m_db);
    // The insert selects its own values only if no row has this uid yet. Sending the same line
    // twice thus adds one row, and the second run adds none but still succeeds.
    if (!q.prepare(QStringLiteral("INSERT INTO pedido_anulacoes (mesa_id, mesa_nome, artigo_id, codigo, designacao, "
                                  "seccao, qtd, num_operador, criado_em, uid) "
                                  "SELECT ?,?,?,?,?,?,?,?,COALESCE(?, %1),? "
                                  "WHERE NOT EXISTS (SELECT 1 FROM pedido_anulacoes WHERE uid = ?)")
                       .arg(db_sqlAgora(m_db)))) {
        erro = textoErroSql(q);
        return false;
    }
    for (const LinhaAnulacao &l : std::as_const(linhas)) {
        // Zero, negative and NaN quantities are left out without failing the rest.
        if (!(l.qtd > 0))
            continue;
        // A line that arrives without a uid gets a new one, so a repeat of it cannot be
        // recognised; only lines that bring their uid are protected against being counted twice.
        const QString uid = l.uid.isEmpty() ? db_novoUid() : l.uid;
        // A table number below 1 is stored as null, for a cancellation with no table.
        // enviarAnulacoesPendentes reads that null back as 0.
        q.addBindValue(mesa_id >= 1 ? QVariant(mesa_id) : QVariant(QMetaType(QMetaType::Int)));
        q.addBindValue(mesa);
        q.addBindValue(l.artigo_id);
        q.addBindValue(l.codigo);
        q.addBindValue(l.designacao);
        q.addBindValue(l.seccao);
        q.addBindValue(l.qtd);
        q.addBindValue(operador_id);
        // A null here makes the COALESCE in the statement use the database's current time.
        q.addBindValue(l.criado_em.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(l.criado_em));
        q.addBindValue(uid);
        // Bound a second time for the NOT EXISTS test, the last placeholder of the statement.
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

// Returns the number of groups sent, not of lines: 0 when this station is no terminal or nothing
// could go, -1 on a failure. Groups delivered before a failure stay delivered and removed, so
// calling again continues with the rest.
int DatabaseManager::enviarAnulacoesPendentes()
{
    ServidorRemoto *remoto = servidorRemoto();
    if (!remoto)
        return 0;
    // Older rows may have no uid: give them one before anything is sent, so
    // that a send whose answer is lost is skipped when it is sent again.
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT id FROM pedido_anulacoes WHERE uid IS NULL OR uid = ''"))) {
        qWarning().noquote() << QStringLiteral("Produção: anulações pendentes ilegíveis —") << textoErroSql(q);
        return -1;
    }
    // The ids are collected before any update, so the table is not changed while the select over
    // it is still being read.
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

    // One call to the serving station: lines that share table, table name and operator. ids holds
    // the local row of each entry in linhas, for removal once the group is accepted.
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
        // Only the latest group is compared, so just neighbouring rows are joined and the order of
        // ids is kept: operators 4, 4, 7, 4 at one table give three groups.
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
    // The serving station takes each group only from its own operator's
    // login: the others wait here until he logs in on this station again.
    const int sessao = remoto->operadorSessao();
    int enviados = 0;
    for (const Grupo &g : std::as_const(grupos)) {
        // With operator 4 logged in, groups of 4, 7 and 4 send two and leave the one of 7. A
        // session of 0 or less applies no filter.
        if (sessao > 0 && g.operador != sessao)
            continue;
        QString falha;
        // The first refusal ends the run; this group and those after it stay stored for the next
        // call.
        if (!remoto->registarAnulacao(g.mesa_id, g.mesa_nome, g.operador, g.linhas, falha)) {
            qWarning().noquote() << QStringLiteral("Produção: anulações pendentes por enviar —") << falha;
            return -1;
        }
        // Removed only after the group was accepted, since deleting earlier would lose the lines
        // if the send failed.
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
