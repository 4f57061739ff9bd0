/*
 * Manages option groups, their options and the ordered links between articles and groups. A group
 * is deleted by setting eliminado, and the reads skip marked groups, while options and links are
 * removed as rows. Saving a group or an article's links replaces the whole set of child rows
 * inside one EscritaBd, and catalogoAlterado follows once it is confirmed. Changes are refused on
 * a terminal, but artigoGruposOpcoes also works there by asking the server. The Qml methods
 * convert to and from variant maps.
 */
#include "db/DatabaseManager.h"

#include "catalogo/GrupoOpcoesArtigo.h"
#include "db/CorrerSql.h"
#include "db/ErroSql.h"
#include "db/EscritaBd.h"
#include "db/TransacaoBd.h"
#include "db/ServidorRemoto.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "db/DbUid.h"

#include <QSqlError>
#include <QDebug>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {
// Each group's options in their order; a failed read leaves a group without options.
void carregarOpcoes(const QSqlDatabase &db, QList<GrupoOpcoesArtigo> &grupos)
{
    QSqlQuery o(db);
    o.setForwardOnly(true);
    // Prepared once and run again for each group with a new grupo_id. Ties in ordem are settled by
    // id, which keeps the order stable.
    if (!o.prepare(QStringLiteral(
            "SELECT id, nome, preco_extra, padrao FROM opcoes_grupo_itens WHERE grupo_id = ? ORDER BY ordem, id")))
        return;
    for (GrupoOpcoesArtigo &g : grupos) {
        o.addBindValue(g.id);
        if (!o.exec())
            continue;
        while (o.next())
            g.itens.append(OpcaoGrupo{o.value(0).toInt(), o.value(1).toString(), o.value(2).toDouble(),
                                      o.value(3).toInt() != 0});
    }
}

// The flags choose what goes in the map: comIdOpcao adds each option's id, as the article's view
// does, and comArtigos adds the link count, which only gestaoGruposOpcoes fills.
QVariantMap grupoParaMapa(const GrupoOpcoesArtigo &g, bool comIdOpcao, bool comArtigos)
{
    QVariantList itens;
    for (const OpcaoGrupo &o : g.itens) {
        QVariantMap m{{QStringLiteral("nome"), o.nome},
                      {QStringLiteral("preco_extra"), o.preco_extra},
                      {QStringLiteral("padrao"), o.padrao}};
        if (comIdOpcao)
            m.insert(QStringLiteral("id"), o.id);
        itens.append(m);
    }
    QVariantMap m{{QStringLiteral("id"), g.id},
                  {QStringLiteral("nome"), g.nome},
                  {QStringLiteral("selecao_min"), g.selecao_min},
                  {QStringLiteral("selecao_max"), g.selecao_max},
                  {QStringLiteral("itens"), itens}};
    if (comArtigos)
        m.insert(QStringLiteral("n_artigos"), g.n_artigos);
    return m;
}

QVariantMap resultadoGrupo(bool ok, const QString &erro)
{
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}
// A group's id, name and selection bounds from the first four columns.
GrupoOpcoesArtigo grupoDaLinha(const QSqlQuery &q)
{
    GrupoOpcoesArtigo g;
    g.id = q.value(0).toInt();
    g.nome = q.value(1).toString();
    g.selecao_min = q.value(2).toInt();
    g.selecao_max = q.value(3).toInt();
    return g;
}

} // namespace

// The ok pointer is optional. It separates an article without groups from a read that failed, as
// both return an empty list.
QList<GrupoOpcoesArtigo> DatabaseManager::artigoGruposOpcoes(int artigoId, bool *ok)
{
    // terminal: "artigo_grupos_opcoes" {artigo_id}; a failed request gives no groups and ok false.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool lido = false;
        QList<GrupoOpcoesArtigo> r = s->artigoGruposOpcoes(artigoId, &lido);
        leituraRemota(lido, ok);
        return r;
    }
    // Set before the id test, so an artigoId of 0 or less counts as a successful read with no
    // groups.
    if (ok)
        *ok = true;
    QList<GrupoOpcoesArtigo> r;
    if (artigoId <= 0)
        return r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The order is the article's own, taken from the link rows, so the same group may come first
    // on one article and last on another.
    if (!q.prepare(QStringLiteral(
            "SELECT g.id, g.nome, g.selecao_min, g.selecao_max FROM artigo_grupos_opcoes ago "
            "JOIN grupos_opcoes g ON g.id = ago.grupo_id "
            "WHERE ago.artigo_id = ? AND COALESCE(g.eliminado, 0) = 0 ORDER BY ago.ordem, ago.id"))) {
        definirUltimoErro(textoErroSql(q));
        if (ok)
            *ok = false;
        return r;
    }
    q.addBindValue(artigoId);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        if (ok)
            *ok = false;
        return r;
    }
    while (q.next()) {
        r.append(grupoDaLinha(q));
    }
    // Runs after the loop because it fills the options in place, once the list of groups is
    // complete.
    carregarOpcoes(m_db, r);
    return r;
}

QList<GrupoOpcoesArtigo> DatabaseManager::gestaoGruposOpcoes()
{
    QList<GrupoOpcoesArtigo> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The subquery counts link rows, so a group linked to no article still appears, with 0.
    if (!executarSql(q, QStringLiteral(
            "SELECT g.id, g.nome, g.selecao_min, g.selecao_max, (SELECT COUNT(*) FROM artigo_grupos_opcoes a "
            "WHERE a.grupo_id = g.id) AS n_artigos FROM grupos_opcoes g WHERE COALESCE(g.eliminado, 0) = 0 "
            "ORDER BY g.nome")))
        return r;
    while (q.next()) {
        GrupoOpcoesArtigo g = grupoDaLinha(q);
        g.n_artigos = q.value(4).toInt();
        r.append(g);
    }
    carregarOpcoes(m_db, r);
    return r;
}

// The group is both input and output. Its name and bounds are tidied in place even if the save
// then fails, while its id and options change only after the commit.
bool DatabaseManager::gestaoSalvarGrupoOpcoes(GrupoOpcoesArtigo &g, QString &erro)
{
    if (modoTerminal()) {
        erro = I18n::t(QStringLiteral("grupos.so_servidor"));
        return false;
    }
    g.nome = textoSemControlo(g.nome).trimmed();
    if (g.nome.isEmpty()) {
        erro = I18n::t(QStringLiteral("grupos.erro_nome"));
        return false;
    }
    QList<OpcaoGrupo> itens;
    // Each option is copied, so g.itens stays as the caller gave it until the save succeeds.
    // Options with a blank name are dropped without an error, unless none is left.
    for (OpcaoGrupo o : g.itens) {
        o.nome = textoSemControlo(o.nome).trimmed();
        if (!o.nome.isEmpty())
            itens.append(o);
    }
    if (itens.isEmpty()) {
        erro = I18n::t(QStringLiteral("grupos.erro_sem_opcoes"));
        return false;
    }
    // The maximum is settled first because the minimum is then capped by it. A minimum of 3 with a
    // maximum of 0 becomes 1 and 1; a minimum of -2 becomes 0; 2 and 4 stay as they are.
    if (g.selecao_max < 2)
        g.selecao_max = 1;
    g.selecao_min = g.selecao_min <= 0 ? 0 : std::min(g.selecao_min, g.selecao_max);

    EscritaBd e(m_db, erro, [this](const QString &texto) { definirUltimoErro(texto); });
    if (!e.aberta())
        return false;
    int id = g.id;
    {
        // The values follow the placeholders of both statements: name, bounds and uid, with the id
        // last and only for an update. The new uid does not replace one the row already has, since
        // the UPDATE takes it only when there is none.
        QVariantList valores{g.nome, g.selecao_min, g.selecao_max, db_novoUid()};
        if (id >= 1)
            valores << id;
        // A query of its own is passed to correr, because the affected row count and the new id
        // are read from it afterwards.
        QSqlQuery q(m_db);
        if (!e.correr(q,
                      id < 1 ? QStringLiteral("INSERT INTO grupos_opcoes (nome, selecao_min, selecao_max, uid, "
                                              "sync_pendente, eliminado) VALUES (?, ?, ?, ?, 1, 0)")
                             : QStringLiteral("UPDATE grupos_opcoes SET nome = ?, selecao_min = ?, selecao_max = ?, "
                                              "uid = COALESCE(NULLIF(uid,''), ?), sync_pendente = 1 "
                                              "WHERE id = ? AND COALESCE(eliminado, 0) = 0"),
                      valores))
            return false;
        // A group deleted meanwhile (another station, a pull) keeps its options.
        if (id >= 1 && q.numRowsAffected() < 1)
            return e.falhar(I18n::t(QStringLiteral("erro.eliminado_entretanto")));
        if (id < 1)
            id = q.lastInsertId().toInt();
    }
    // Options are replaced as a whole and not compared one by one. The inserts below give no id,
    // so an option's earlier id is not carried over by a save.
    if (!e.correr(QStringLiteral("DELETE FROM opcoes_grupo_itens WHERE grupo_id = ?"), {id}))
        return false;
    QSqlQuery ins(m_db);
    if (!ins.prepare(QStringLiteral(
            "INSERT INTO opcoes_grupo_itens (grupo_id, nome, preco_extra, padrao, ordem) VALUES (?, ?, ?, ?, ?)")))
        return e.falhar(ins);
    for (int i = 0; i < itens.size(); ++i) {
        // After each exec the positional binding starts again from the first placeholder, so all
        // five values must be bound in column order on every turn.
        ins.addBindValue(id);
        ins.addBindValue(itens.at(i).nome);
        ins.addBindValue(itens.at(i).preco_extra);
        ins.addBindValue(itens.at(i).padrao ? 1 : 0);
        // The position in the filtered list becomes ordem, which carregarOpcoes sorts by. For "A",
        // a blank and "B", B is stored with 1, not 2.
        ins.addBindValue(i);
        if (!ins.exec())
            return e.falhar(ins);
    }
    if (!e.confirmar())
        return false;
    // Handed back only after the commit, so a failed save never leaves the caller with the id of a
    // group that was not stored.
    g.id = id;
    g.itens = itens;
    emit catalogoAlterado();
    return true;
}

Feito DatabaseManager::gestaoEliminarGrupoOpcoes(int id)
{
    if (modoTerminal())
        return Falha{I18n::t(QStringLiteral("grupos.so_servidor"))};
    // The mark and the articles' links go together: a group is never left
    // deleted with articles still offering it.
    TransacaoBd t(m_db);
    if (!t.aberta())
        return Falha{t.erro()};
    QSqlQuery q(m_db);
    // The row stays, marked as eliminado and as pending for sync. The condition on eliminado means
    // that a group already marked matches no row.
    if (const Feito f = db_eliminarLinha(
            q, QStringLiteral("UPDATE grupos_opcoes SET eliminado = 1, sync_pendente = 1 "
                              "WHERE id = ? AND COALESCE(eliminado, 0) = 0"),
            {id});
        !f)
        return f;
    QString erro;
    if (!correrSql(q, QStringLiteral("DELETE FROM artigo_grupos_opcoes WHERE grupo_id = ?"), {id}, erro)) {
        qWarning().noquote() << "DB: grupo de opções não eliminado —" << erro;
        return Falha{erro};
    }
    // Both statements take effect only here; the earlier returns leave the transaction
    // unconfirmed.
    if (!t.confirmar())
        return Falha{t.erro()};
    emit catalogoAlterado();
    return {};
}

QList<int> DatabaseManager::artigoGruposIds(int artigoId)
{
    QList<int> r;
    if (artigoId <= 0)
        return r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The same filter and order as in artigoGruposOpcoes, so the ids match the groups shown for
    // the article. artigoGruposDefinir relies on this order for its comparison.
    if (!q.prepare(QStringLiteral("SELECT ago.grupo_id FROM artigo_grupos_opcoes ago "
                                  "JOIN grupos_opcoes g ON g.id = ago.grupo_id "
                                  "WHERE ago.artigo_id = ? AND COALESCE(g.eliminado, 0) = 0 ORDER BY ago.ordem, ago.id")))
        return r;
    q.addBindValue(artigoId);
    if (!q.exec())
        return r;
    while (q.next())
        r.append(q.value(0).toInt());
    return r;
}

bool DatabaseManager::artigoGruposDefinir(int artigoId, const QList<int> &grupoIds, QString &erro)
{
    if (modoTerminal()) {
        erro = I18n::t(QStringLiteral("grupos.so_servidor"));
        return false;
    }
    // Without a stored article there is nothing to link, and this counts as success.
    if (artigoId < 1)
        return true;
    // The comparison includes the order: 5, 2 against a stored 2, 5 is a change and is written. An
    // equal list writes nothing, so the article is not marked for sync and no signal is sent.
    if (grupoIds == artigoGruposIds(artigoId))
        return true;
    // A savepoint, so that it may join the article editor's transaction.
    EscritaBd e(m_db, erro, [this](const QString &texto) { definirUltimoErro(texto); },
                QStringLiteral("artigo_grupos"));
    if (!e.aberta())
        return false;
    if (!e.correr(QStringLiteral("DELETE FROM artigo_grupos_opcoes WHERE artigo_id = ?"), {artigoId}))
        return false;
    QSqlQuery ins(m_db);
    if (!ins.prepare(QStringLiteral("INSERT INTO artigo_grupos_opcoes (artigo_id, grupo_id, ordem) VALUES (?, ?, ?)")))
        return e.falhar(ins);
    QSet<int> postos;
    int ordem = 0;
    for (int gid : grupoIds) {
        // Ids of 0 or less and repeats are skipped without using up a position: 4, 0, 4, 7 stores
        // group 4 with ordem 0 and group 7 with ordem 1.
        if (gid <= 0 || postos.contains(gid))
            continue;
        postos.insert(gid);
        ins.addBindValue(artigoId);
        ins.addBindValue(gid);
        ins.addBindValue(ordem++);
        if (!ins.exec())
            return e.falhar(ins);
    }
    // The link rows are written without a sync mark, so the change is flagged on the article they
    // belong to.
    if (!e.correr(QStringLiteral("UPDATE artigos SET sync_pendente = 1 WHERE id = ?"), {artigoId}))
        return false;
    if (!e.confirmar())
        return false;
    emit catalogoAlterado();
    return true;
}

QVariantList DatabaseManager::artigoGruposOpcoesQml(int artigoId)
{
    QVariantList r;
    // The ok pointer is left out, so here a failed read looks like an article without groups.
    for (const GrupoOpcoesArtigo &g : artigoGruposOpcoes(artigoId))
        r.append(grupoParaMapa(g, true, false));
    return r;
}

QVariantList DatabaseManager::gestaoGruposOpcoesQml()
{
    QVariantList r;
    // Option ids are left out, as a save writes the options anew and does not use them.
    for (const GrupoOpcoesArtigo &g : gestaoGruposOpcoes())
        r.append(grupoParaMapa(g, false, true));
    return r;
}

QVariantMap DatabaseManager::gestaoSalvarGrupoOpcoesQml(const QVariantMap &m)
{
    GrupoOpcoesArtigo g;
    g.id = m.value(QStringLiteral("id")).toInt();
    g.nome = m.value(QStringLiteral("nome")).toString();
    g.selecao_min = m.value(QStringLiteral("selecao_min")).toInt();
    g.selecao_max = m.value(QStringLiteral("selecao_max")).toInt();
    for (const QVariant &v : m.value(QStringLiteral("itens")).toList()) {
        const QVariantMap o = v.toMap();
        // The id is 0 because gestaoSalvarGrupoOpcoes never reads it. Missing keys convert to an
        // empty name, a price of 0 and false.
        g.itens.append(OpcaoGrupo{0, o.value(QStringLiteral("nome")).toString(),
                                  o.value(QStringLiteral("preco_extra")).toDouble(),
                                  o.value(QStringLiteral("padrao")).toBool()});
    }
    QString erro;
    const bool ok = gestaoSalvarGrupoOpcoes(g, erro);
    QVariantMap r = resultadoGrupo(ok, erro);
    // After a successful insert this is the new id; after a failure it is the id that came in, or
    // 0 if the map had none.
    r.insert(QStringLiteral("id"), g.id);
    return r;
}

QVariantMap DatabaseManager::gestaoEliminarGrupoOpcoesQml(int id)
{
    const Feito f = gestaoEliminarGrupoOpcoes(id);
    return resultadoGrupo(f.ok(), f.erro());
}

QVariantList DatabaseManager::artigoGruposIdsQml(int artigoId)
{
    QVariantList r;
    for (int id : artigoGruposIds(artigoId))
        r.append(id);
    return r;
}

QVariantMap DatabaseManager::artigoGruposDefinirQml(int artigoId, const QVariantList &grupoIds)
{
    QList<int> ids;
    for (const QVariant &v : grupoIds)
        ids.append(v.toInt());
    QString erro;
    const bool ok = artigoGruposDefinir(artigoId, ids, erro);
    return resultadoGrupo(ok, erro);
}
