/*
 * Keeps the familias table: a tree of at most two levels, where a family is either top level or
 * sits under a top-level one. Saving checks the parent and writes the row in one EscritaBd, and
 * deleting checks for use and removes the row in another. Both emit catalogoAlterado only after
 * confirmar succeeds, so listeners read committed data. The Qml methods wrap these calls and carry
 * fewer fields than the C++ ones.
 */
#include "db/DatabaseManager.h"

#include "catalogo/FamiliaGestao.h"
#include "db/CorrerSql.h"
#include "db/ErroSql.h"
#include "db/EscritaBd.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "db/DbUid.h"

#include <QSqlQuery>
#include <QVariant>

QList<FamiliaGestao> DatabaseManager::gestaoFamilias()
{
    QList<FamiliaGestao> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The LEFT JOIN keeps families without articles: their single joined row has a null a.id, so
    // COUNT gives 0, and the CASE falls to ELSE, so the sum is 0 too. The deleted test sits in the
    // ON clause because in a WHERE it would act after the join and could drop families. With three
    // articles, one deleted and one deactivated, the totals are 2 and 1.
    if (!executarSql(q, QStringLiteral(
            "SELECT f.id, f.nome, f.cor_hex, f.img, f.familia_pai, COALESCE(f.ativo, 1) AS ativo, "
            "COUNT(a.id) AS total_artigos, SUM(CASE WHEN a.desactivo = 0 THEN 1 ELSE 0 END) AS artigos_ativos "
            "FROM familias f LEFT JOIN artigos a ON a.familia = f.id AND COALESCE(a.apagado, 0) = 0 "
            "GROUP BY f.id, f.nome, f.cor_hex, f.img, f.familia_pai, f.ativo ORDER BY f.nome")))
        return r;
    while (q.next()) {
        FamiliaGestao f;
        f.id = q.value(0).toInt();
        f.nome = q.value(1).toString();
        f.cor_hex = q.value(2).toString();
        f.img = q.value(3).toString();
        // A null parent reads as 0, which is how FamiliaGestao marks the top level.
        f.familia_pai = q.value(4).toInt();
        f.ativo = q.value(5).toInt() != 0;
        f.total_artigos = q.value(6).toInt();
        f.artigos_ativos = q.value(7).toInt();
        r.append(f);
    }
    return r;
}

QList<QPair<int, QString>> DatabaseManager::familiasSimples()
{
    QList<QPair<int, QString>> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // Inactive families are listed too, as the query does not filter on ativo.
    if (!executarSql(q, QStringLiteral("SELECT id, nome FROM familias ORDER BY nome")))
        return r;
    while (q.next())
        r.append({q.value(0).toInt(), q.value(1).toString()});
    return r;
}

// Negative values mean "leave as it is": parentId below 0 keeps the stored parent on an update,
// and ativo below 0 leaves the flag unwritten. A parentId of 0 moves the family to the top level,
// and 1 or more names the parent. An id of 0 or less inserts a new family.
bool DatabaseManager::gestaoSalvarFamilia(int id, const QString &nomeRecebido, const QString &corRecebida,
                                          const QString &img, QString &erro, int parentId, int ativo)
{
    if (modoTerminal()) {
        erro = I18n::t(QStringLiteral("tabelas.so_servidor"));
        return false;
    }
    const QString nome = textoSemControlo(nomeRecebido);
    const QString cor = textoSemControlo(corRecebida);
    if (nome.trimmed().isEmpty()) {
        erro = I18n::t(QStringLiteral("erro.nome_obrigatorio"));
        return false;
    }
    const auto recusar = [&erro](const char *chave) {
        erro = I18n::t(QString::fromLatin1(chave));
        return false;
    };
    // The parent's levels and the new id read what a catalogue pull also
    // writes: under the save's write lock. The family and its active flag
    // go together, or neither.
    EscritaBd e(m_db, erro, [this](const QString &texto) { definirUltimoErro(texto); },
                QStringLiteral("familia_gravar"));
    if (!e.aberta())
        return false;
    // Starts as a typed null, so a family without a parent is stored with NULL and not 0.
    QVariant pai(QMetaType(QMetaType::Int));
    if (parentId >= 1) {
        if (id >= 1 && parentId == id)
            return recusar("err.familia_pai_propria");
        QSqlQuery q(m_db);
        if (!q.prepare(QStringLiteral("SELECT familia_pai FROM familias WHERE id = ?")))
            return recusar("err.familia_pai_invalida");
        q.addBindValue(parentId);
        if (!q.exec() || !q.next())
            return recusar("err.familia_pai_invalida");
        // The chosen parent must be top level itself. If family 5 sits under 2, saving family 9
        // under 5 would make a third level and is refused.
        if (q.value(0).toInt() >= 1)
            return recusar("err.familia_2_niveis");
        // The same limit seen from below: a family that already has sub-families cannot move under
        // another one. A new family has no children yet, so the test is skipped for it.
        if (id >= 1) {
            QSqlQuery c(m_db);
            if (c.prepare(QStringLiteral("SELECT COUNT(*) FROM familias WHERE familia_pai = ?"))) {
                c.addBindValue(id);
                if (c.exec() && c.next() && c.value(0).toInt() > 0)
                    return recusar("err.familia_com_subfamilias_nao_pode_ser_sub");
            }
        }
        pai = parentId;
    }
    const QVariant imagem = img.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(img);

    int linha = id;
    bool ok;
    if (id <= 0) {
        QSqlQuery m(m_db);
        linha = 1;
        // The id is chosen here and not by the database, so linha is known for the active flag
        // further down. An empty table gives 0 + 1 = 1, and a highest id of 7 gives 8.
        if (m.exec(QStringLiteral("SELECT COALESCE(MAX(id),0) + 1 FROM familias")) && m.next())
            linha = m.value(0).toInt();
        ok = e.correr(QStringLiteral("INSERT INTO familias (id, nome, cor_hex, img, familia_pai, uid, sync_pendente) "
                                     "VALUES (?, ?, ?, ?, ?, ?, 1)"),
                      {linha, nome, cor, imagem, pai, db_novoUid()});
    } else if (parentId >= 0) {
        ok = e.correr(QStringLiteral("UPDATE familias SET nome = ?, cor_hex = ?, img = ?, familia_pai = ?, "
                                     "sync_pendente = 1 WHERE id = ?"),
                      {nome, cor, imagem, pai, id});
    } else {
        // Used when parentId is negative: familia_pai is left out of the SET list, so the stored
        // parent survives.
        ok = e.correr(QStringLiteral("UPDATE familias SET nome = ?, cor_hex = ?, img = ?, sync_pendente = 1 "
                                     "WHERE id = ?"),
                      {nome, cor, imagem, id});
    }
    if (!ok)
        return false;
    // Uses linha and not id, as id is 0 or less for a family just inserted. Any positive ativo is
    // stored as 1.
    if (ativo >= 0 && !e.correr(QStringLiteral("UPDATE familias SET ativo = ?, sync_pendente = 1 WHERE id = ?"),
                                {ativo != 0 ? 1 : 0, linha}))
        return false;
    if (!e.confirmar())
        return false;
    emit catalogoAlterado();
    return true;
}

Feito DatabaseManager::gestaoEliminarFamilia(int id)
{
    const auto falhar = [&](const QString &texto) {
        definirUltimoErro(texto);
        return Feito(Falha{texto});
    };
    if (modoTerminal())
        return falhar(I18n::t(QStringLiteral("tabelas.so_servidor")));
    // A family in use would leave its articles and sub-families pointing at
    // nothing: checked under the delete's write lock, as a catalogue pull
    // may add an article to it meanwhile.
    QString erroEscrita;
    // No error callback is given here, since falhar already records the text through
    // definirUltimoErro.
    EscritaBd e(m_db, erroEscrita, {}, QStringLiteral("familia_eliminar"));
    if (!e.aberta())
        return falhar(erroEscrita);
    QSqlQuery u(m_db);
    // Articles marked as deleted do not hold a family back, but a sub-family does, whether active
    // or not. The two placeholders take the same id.
    if (!u.prepare(QStringLiteral(
            "SELECT EXISTS (SELECT 1 FROM artigos WHERE familia = ? AND COALESCE(apagado, 0) = 0) "
            "OR EXISTS (SELECT 1 FROM familias WHERE familia_pai = ?)")))
        return falhar(textoErroSql(u));
    u.addBindValue(id);
    u.addBindValue(id);
    if (!u.exec() || !u.next())
        return falhar(textoErroSql(u));
    if (u.value(0).toInt() != 0)
        return falhar(I18n::t(QStringLiteral("err.familia_em_uso")));
    QSqlQuery q(m_db);
    if (const Feito f = db_eliminarLinha(q, QStringLiteral("DELETE FROM familias WHERE id = ?"), {id});
        !f)
        return falhar(f.erro());
    if (!e.confirmar())
        return falhar(erroEscrita);
    emit catalogoAlterado();
    return {};
}

QVariantList DatabaseManager::gestaoFamiliasQml()
{
    QVariantList r;
    for (const FamiliaGestao &f : gestaoFamilias())
        r.append(QVariantMap{{QStringLiteral("id"), f.id},
                             {QStringLiteral("nome"), f.nome},
                             {QStringLiteral("cor_hex"), f.cor_hex},
                             {QStringLiteral("total_artigos"), f.total_artigos},
                             {QStringLiteral("artigos_ativos"), f.artigos_ativos}});
    return r;
}

QVariantList DatabaseManager::familiasSimplesQml()
{
    QVariantList r;
    for (const auto &p : familiasSimples())
        r.append(QVariantMap{{QStringLiteral("id"), p.first}, {QStringLiteral("nome"), p.second}});
    return r;
}

QVariantMap DatabaseManager::gestaoSalvarFamiliaQml(int id, const QString &nome, const QString &cor)
{
    // A save by map keeps the picture, the parent and the active flag.
    QString img;
    // gestaoSalvarFamilia always writes img, and the map sent by gestaoFamiliasQml has no picture,
    // so the stored one is read first and passed back unchanged.
    if (id >= 1) {
        QSqlQuery q(m_db);
        if (q.prepare(QStringLiteral("SELECT img FROM familias WHERE id = ?"))) {
            q.addBindValue(id);
            if (q.exec() && q.next())
                img = q.value(0).toString();
        }
    }
    QString erro;
    // The two -1 values leave the parent and the active flag untouched on an update. A new family
    // is inserted at the top level, with ativo left to the column's default.
    const bool ok = gestaoSalvarFamilia(id, nome, cor, img, erro, -1, -1);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}

bool DatabaseManager::gestaoEliminarFamiliaQml(int id)
{
    return gestaoEliminarFamilia(id).ok();
}
