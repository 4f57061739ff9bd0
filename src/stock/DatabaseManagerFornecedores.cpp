/*
 * Keeps the local supplier table: lists and reads suppliers, saves one edited here, and merges a
 * pulled JSON catalogue into it. Saving and merging meet in two flags. A local save sets
 * sync_pendente, and the merge leaves rows so marked alone, so a pull does not overwrite an edit.
 * A complete pull sets fora_loja on suppliers it did not bring, which hides them from the list
 * until a save or a later pull brings them back. The uid is what ties a local row to its catalogue
 * entry, so a row that has one keeps it.
 */
#include "db/DatabaseManager.h"

#include "db/DbTexto.h"
#include "db/ErroSql.h"
#include "db/EscritaBd.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "stock/FornecedoresCatalogo.h"
#include "db/DbUid.h"

#include <QDebug>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

namespace {

// The columns fichaFornecedor reads, in its order.
const char colunasFicha[] =
    "SELECT id, COALESCE(uid,''), COALESCE(numero,0), nome, COALESCE(contribuinte,''), COALESCE(telefone,''), "
    "COALESCE(telemovel,''), COALESCE(email,''), COALESCE(morada,''), COALESCE(cp,''), COALESCE(localidade,''), "
    "COALESCE(pais,''), COALESCE(obs,''), desactivo, sync_pendente, COALESCE(prazo,0) ";

// Reads the current row by position, so the query must have been built from colunasFicha and
// already stand on a row. The column list and the indexes here have to change together. The stored
// flag desactivo is turned round into ativo.
QVariantMap fichaFornecedor(const QSqlQuery &q)
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), q.value(0).toInt());
    m.insert(QStringLiteral("uid"), q.value(1).toString());
    m.insert(QStringLiteral("numero"), q.value(2).toInt());
    m.insert(QStringLiteral("nome"), q.value(3).toString());
    // These names follow the selected columns from position 4 on: contribuinte, index 0, is column
    // 4 and obs, index 8, is column 12. A name put in out of order would show one field's text
    // under another's key.
    static const char *const textos[] = {"contribuinte", "telefone", "telemovel", "email", "morada",
                                         "cp",           "localidade", "pais",    "obs"};
    for (int i = 0; i < 9; ++i)
        m.insert(QLatin1String(textos[i]), q.value(4 + i).toString());
    m.insert(QStringLiteral("ativo"), q.value(13).toInt() == 0);
    m.insert(QStringLiteral("pendente"), q.value(14).toInt() == 1);
    m.insert(QStringLiteral("prazo"), q.value(15).toInt());
    return m;
}

// A pulled JSON value as a bind value: missing or null binds NULL. A text
// loses its control and bidirectional-override characters (the supplier's
// name and data enter purchases and slips); one of several lines keeps its
// tabs and line feeds.
QVariant valorJson(const QJsonValue &v, bool linhas)
{
    if (v.isUndefined() || v.isNull())
        return QVariant(QMetaType(QMetaType::QString));
    if (v.isString())
        return linhas ? textoSemControloLinhas(v.toString()) : textoSemControlo(v.toString());
    // Numbers and booleans keep their own type, so numero and prazo are bound as numbers and not
    // as text.
    return v.toVariant();
}

} // namespace

QVariantList DatabaseManager::fornecedoresQml(const QString &termo)
{
    return fornecedoresQml(termo, false);
}

QVariantList DatabaseManager::fornecedoresQml(const QString &termo, bool incluirInativos)
{
    return fornecedoresListar(termo, incluirInativos, nullptr);
}

QVariantList DatabaseManager::fornecedoresListar(const QString &termo, bool incluirInativos, bool *ok)
{
    if (ok)
        *ok = false;
    QVariantList r;
    // Suppliers outside the shop stay hidden even when incluirInativos is true; that switch only
    // adds the deactivated ones.
    QString sql = QLatin1String(colunasFicha) + QStringLiteral("FROM fornecedores WHERE COALESCE(fora_loja,0) = 0 ");
    if (!incluirInativos)
        sql += QStringLiteral("AND desactivo = 0 ");
    const QString t = termo.trimmed();
    if (!t.isEmpty())
        sql += QStringLiteral("AND (nome LIKE ? OR contribuinte LIKE ?) ");
    // The list stops at 300 names, and ok is still true when it was cut, so a supplier further
    // down the alphabet is reached through the search term.
    sql += QStringLiteral("ORDER BY nome LIMIT 300");
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(sql);
    if (!t.isEmpty()) {
        const QString padrao = QStringLiteral("%") + t + QStringLiteral("%");
        q.addBindValue(padrao);
        q.addBindValue(padrao);
    }
    if (!q.exec()) {
        qWarning() << "Fornecedores: falha na listagem —" << textoErroSql(q);
        return r;
    }
    while (q.next())
        r.append(fichaFornecedor(q));
    if (ok)
        *ok = true;
    return r;
}

// Reads by id without looking at desactivo or fora_loja, so a supplier the list hides can still be
// opened. An unknown id and a failed read both give an empty map.
QVariantMap DatabaseManager::fornecedorFicha(int id)
{
    QSqlQuery q(m_db);
    q.prepare(QLatin1String(colunasFicha) + QStringLiteral("FROM fornecedores WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        qWarning() << "Fornecedores: falha na leitura —" << textoErroSql(q);
        return {};
    }
    return q.next() ? fichaFornecedor(q) : QVariantMap();
}

// Creates a supplier when id is missing or 0 and updates it otherwise. Each refusal returns ok
// false with the reason in erro; ok turns true, together with the id, only after the commit has
// succeeded.
QVariantMap DatabaseManager::fornecedorGravarQml(const QVariantMap &dados)
{
    QVariantMap r{{QStringLiteral("ok"), false}};
    if (modoTerminal()) {
        r.insert(QStringLiteral("erro"), I18n::t(QStringLiteral("stock.erro_terminal")));
        return r;
    }
    // The supplier's texts enter purchases and slips: no control or
    // bidirectional-override characters.
    const QString nome = textoSemControlo(dados.value(QStringLiteral("nome")).toString().simplified()).simplified();
    // Blanks are collapsed a second time after the stripping, because a removed character can
    // leave two spaces together or one at an end. A name made only of blanks or stripped
    // characters is empty by now and is refused.
    if (nome.isEmpty()) {
        r.insert(QStringLiteral("erro"), I18n::t(QStringLiteral("forn.erro_nome")));
        return r;
    }
    QString nif = textoSemControlo(dados.value(QStringLiteral("contribuinte")).toString());
    // Inner blanks go so that "12 34" and "1234" count as the same number in the duplicate check.
    // The cut to 20 comes afterwards, so blanks do not use up the length.
    nif.remove(QRegularExpression(QStringLiteral("\\s")));
    nif = nif.left(20);
    int id = dados.value(QStringLiteral("id")).toInt();

    // The row and the tax number are checked under the write lock: a supplier
    // the catalogue pull adds meanwhile is seen before the write.
    QString erro;
    // The guard reports through erro, which is read after aberta or confirmar fails, so erro has
    // to be declared before it and outlive it.
    EscritaBd e(m_db, erro, {}, QStringLiteral("fornecedor_gravar"));
    if (!e.aberta()) {
        r.insert(QStringLiteral("erro"), erro);
        return r;
    }
    // An UPDATE for an id that is gone would run without error and change no row, so the row's
    // existence is checked first to avoid reporting a save that did not happen.
    if (id > 0) {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT 1 FROM fornecedores WHERE id = ?"));
        q.addBindValue(id);
        if (!q.exec()) {
            r.insert(QStringLiteral("erro"), textoErroSql(q));
            return r;
        }
        if (!q.next()) {
            r.insert(QStringLiteral("erro"), I18n::t(QStringLiteral("forn.erro_nao_encontrado")));
            return r;
        }
    }

    if (!nif.isEmpty()) {
        // A check that cannot run refuses: the tax number is not known to be free.
        QSqlQuery q(m_db);
        // The supplier being saved is left out by id <> ?, otherwise its own number would count as
        // taken. Sorting by fora_loja puts a holder that is in the shop first, so an out-of-shop
        // row comes back only when no supplier in the shop has the number.
        const bool preparada =
            q.prepare(QStringLiteral("SELECT id, nome, COALESCE(fora_loja,0) FROM fornecedores "
                                     "WHERE contribuinte = ? AND id <> ? ORDER BY COALESCE(fora_loja,0) LIMIT 1"));
        q.addBindValue(nif);
        q.addBindValue(id);
        if (!preparada || !q.exec()) {
            r.insert(QStringLiteral("erro"), textoErroSql(q));
            return r;
        }
        if (q.next()) {
            // If out-of-shop row 7 holds the number, a new supplier gets id 7 here and goes down
            // the UPDATE path, which clears fora_loja and keeps the row's uid. Editing an existing
            // supplier does not merge two rows: with id above 0 a match is refused.
            if (id == 0 && q.value(2).toInt() == 1) {
                id = q.value(0).toInt();  // a new supplier takes over the out-of-shop row
            } else {
                r.insert(QStringLiteral("erro"), I18n::t(QStringLiteral("forn.erro_nif_repetido"),
                                                         {{QStringLiteral("nome"), q.value(1).toString()}}));
                return r;
            }
        }
    }

    // Characters are stripped before the cut, so the ones removed do not count towards the maximum
    // length.
    auto texto = [&](const char *chave, int max) {
        return textoOuNulo(textoSemControlo(dados.value(QLatin1String(chave)).toString()).left(max));
    };
    // A negative, missing or unreadable term becomes 0. A map without ativo saves the supplier as
    // active, also when the row was deactivated before.
    const int prazo = qMax(0, dados.value(QStringLiteral("prazo")).toInt());
    const bool ativo = dados.contains(QStringLiteral("ativo")) ? dados.value(QStringLiteral("ativo")).toBool() : true;

    QSqlQuery q(m_db);
    // Both statements take the same thirteen values in the same order, from nome to the uid, and
    // the UPDATE takes the id as a fourteenth. A new column must be added at the same place in
    // both and in the binds below.
    if (id < 1) {
        q.prepare(QStringLiteral(
            "INSERT INTO fornecedores (nome, contribuinte, telefone, telemovel, email, morada, cp, localidade, pais, "
            "obs, prazo, desactivo, sync_pendente, uid) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,1,?)"));
    } else {
        // The uid already on the row is kept and the fresh one is used only where it is empty or
        // NULL; a changed uid would make the next pull take the supplier for a new one.
        q.prepare(QStringLiteral(
            "UPDATE fornecedores SET nome=?, contribuinte=?, telefone=?, telemovel=?, email=?, morada=?, cp=?, "
            "localidade=?, pais=?, obs=?, prazo=?, desactivo=?, sync_pendente=1, "
            "alterado_em=datetime('now','localtime'), uid=COALESCE(NULLIF(uid,''), ?), fora_loja=0 WHERE id=?"));
    }
    q.addBindValue(nome.left(255));
    q.addBindValue(textoOuNulo(nif));
    q.addBindValue(texto("telefone", 30));
    q.addBindValue(texto("telemovel", 30));
    q.addBindValue(texto("email", 150));
    q.addBindValue(texto("morada", 255));
    q.addBindValue(texto("cp", 15));
    q.addBindValue(texto("localidade", 120));
    q.addBindValue(texto("pais", 60));
    q.addBindValue(textoOuNulo(textoSemControloLinhas(dados.value(QStringLiteral("obs")).toString())));
    q.addBindValue(prazo);
    q.addBindValue(ativo ? 0 : 1);
    q.addBindValue(db_novoUid());
    if (id > 0)
        q.addBindValue(id);
    if (!q.exec()) {
        r.insert(QStringLiteral("erro"), textoErroSql(q));
        return r;
    }
    // The last insert id belongs to the INSERT only; an update, including one that took over an
    // out-of-shop row, answers with the id it already had.
    const int gravado = id > 0 ? id : q.lastInsertId().toInt();
    if (!e.confirmar()) {
        r.insert(QStringLiteral("erro"), erro);
        return r;
    }
    r.insert(QStringLiteral("ok"), true);
    r.insert(QStringLiteral("id"), gravado);
    return r;
}

void DatabaseManager::syncAplicarFornecedores(const QJsonArray &fornecedores, bool completo)
{
    db_syncAplicarFornecedores(m_db, fornecedores, completo);
}

// Merges the pulled suppliers by uid on the connection given, without opening a transaction of its
// own. A row that fails is logged and the loop goes on, so one bad supplier does not hold back the
// rest. The flag completo says that the list is the whole catalogue, which is what gives an
// absence its meaning.
void db_syncAplicarFornecedores(const QSqlDatabase &db, const QJsonArray &fornecedores, bool completo)
{
    QSqlQuery procura(db);
    procura.prepare(QStringLiteral("SELECT id, sync_pendente FROM fornecedores WHERE uid = ?"));
    QSqlQuery atualiza(db);
    // The thirteen values named in campos come first, in that order, then desactivo, then the id;
    // the INSERT ends with the uid in the id's place. A missing prazo arrives as NULL and is
    // stored as 0. This statement leaves sync_pendente alone, as only rows without a pending
    // change reach it.
    atualiza.prepare(QStringLiteral(
        "UPDATE fornecedores SET numero=?, nome=?, contribuinte=?, telefone=?, telemovel=?, email=?, morada=?, "
        "cp=?, localidade=?, pais=?, obs=?, cond_pag=?, prazo=COALESCE(?,0), desactivo=?, fora_loja=0 WHERE id=?"));
    QSqlQuery insere(db);
    insere.prepare(QStringLiteral(
        "INSERT INTO fornecedores (numero, nome, contribuinte, telefone, telemovel, email, morada, cp, localidade, "
        "pais, obs, cond_pag, prazo, desactivo, uid, sync_pendente) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,COALESCE(?,0),?,?,0)"));
    static const char *const campos[] = {"numero", "nome", "contribuinte", "telefone", "telemovel",
                                         "email",  "morada", "cp",        "localidade", "pais",
                                         "obs",    "cond_pag", "prazo"};

    QSet<QString> recebidos;
    for (const QJsonValue &v : fornecedores) {
        const QJsonObject o = v.toObject();
        const QString uid = o.value(QStringLiteral("uid")).toString();
        if (uid.isEmpty())
            continue;
        // Noted before the write, so a supplier whose row fails to save below still counts as
        // received and is not marked as out of the shop.
        recebidos.insert(uid);

        int idLocal = 0;
        procura.addBindValue(uid);
        if (procura.exec() && procura.next()) {
            if (procura.value(1).toInt() == 1) {
                // The prepared look-up is used again for the next uid, so it is released on this
                // early exit as well as on the normal path.
                procura.finish();
                continue;  // a local change waits for its upload
            }
            idLocal = procura.value(0).toInt();
        }
        procura.finish();

        QSqlQuery &q = idLocal > 0 ? atualiza : insere;
        // Only obs may run over several lines; in the other texts line breaks are stripped with
        // the rest of the control characters.
        for (const char *c : campos)
            q.addBindValue(valorJson(o.value(QLatin1String(c)), qstrcmp(c, "obs") == 0));
        const QJsonValue desactivo = o.value(QStringLiteral("desactivo"));
        // The flag may come as a boolean or as a number: true gives 1, a number is taken as it is,
        // and a missing value gives 0, an active supplier.
        q.addBindValue(desactivo.isBool() ? (desactivo.toBool() ? 1 : 0) : desactivo.toInt());
        if (idLocal > 0)
            q.addBindValue(idLocal);
        else
            q.addBindValue(uid);
        if (!q.exec())
            qWarning().noquote() << "Sync fornecedores: falha" << uid << textoErroSql(q);
        q.finish();
    }

    // A partial pull says nothing about the suppliers it leaves out. With completo, an empty list
    // means that none is in the shop.
    if (!completo)
        return;
    QSqlQuery q(db);
    // Rows with a pending change or without a uid are not judged: a supplier not yet uploaded
    // cannot be expected in the pull.
    if (!q.exec(QStringLiteral("SELECT id, uid, COALESCE(fora_loja,0) FROM fornecedores "
                               "WHERE sync_pendente = 0 AND COALESCE(uid,'') <> ''"))) {
        qWarning().noquote() << "Sync fornecedores: fora_loja" << textoErroSql(q);
        return;
    }
    // The changes are collected first and written once the reading is over, so the table is not
    // updated under the cursor that walks it. Only differences are kept: a supplier missing from
    // the pull goes from 0 to 1, one that is back goes from 1 to 0, and one already at the right
    // value is not written.
    QList<QPair<int, int>> mudar;
    while (q.next()) {
        const int fora = recebidos.contains(q.value(1).toString()) ? 0 : 1;
        if (fora != q.value(2).toInt())
            mudar.append({q.value(0).toInt(), fora});
    }
    QSqlQuery u(db);
    u.prepare(QStringLiteral("UPDATE fornecedores SET fora_loja = ? WHERE id = ?"));
    for (const auto &m : mudar) {
        u.addBindValue(m.second);
        u.addBindValue(m.first);
        if (!u.exec())
            qWarning().noquote() << "Sync fornecedores: fora_loja" << textoErroSql(u);
    }
}
