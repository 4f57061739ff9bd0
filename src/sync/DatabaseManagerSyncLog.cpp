/*
 * Keeps the sync journal in sync_log, empties the local movement tables, and reads or changes the
 * image names stored on articles and families. Journal entries are written and trimmed in one call
 * and read back newest first. Emptying the movements also deletes their upload cursors in the same
 * transaction, because a cursor only has meaning for the rows it was counted on. The image methods
 * for articles and families share two helpers that differ only in the table name they are given.
 */
#include "db/DatabaseManager.h"

#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "db/TextoSemControlo.h"
#include "sync/SyncLogInfo.h"

#include <QDebug>
#include <QSqlQuery>

namespace {

// Lines before the table that owns them.
const char *const kTabelasMovimento[] = {
    "doc_linhas",        "doc_consultas", "docs",              "consulta_linhas", "consultas",
    "stock_movimentos",  "caixa",         "caixa_sessao",      "pedido_anulacoes", "quebra_linhas",
    "quebras",           "compra_linhas", "compras",           "mov_armazem_linhas", "mov_armazem",
    "liquidacao_linhas", "liquidacoes",   "inventario_linhas", "inventarios",     "recibo_linhas",
    "recibos",
};

// The ESCAPE clause makes the underscore a plain character, so "local_7.png" matches and
// "localX7.png" does not. An empty list can mean no match or a failed query.
QList<QPair<int, QString>> imagensLocais(DatabaseManager &db, const QString &tabela)
{
    QList<QPair<int, QString>> r;
    QSqlQuery q(db.ligacao());
    q.setForwardOnly(true);
    if (!db.executarSql(q, QStringLiteral("SELECT id, img FROM %1 WHERE img LIKE 'local\\_%' ESCAPE '\\'").arg(tabela)))
        return r;
    while (q.next())
        r.append({q.value(0).toInt(), q.value(1).toString()});
    return r;
}

// The table name cannot be a bound value, so it goes into the SQL text; callers here pass fixed
// names. An id that matches no row still returns true, since the UPDATE itself succeeded.
bool definirImagem(DatabaseManager &db, const QString &tabela, int id, const QString &img)
{
    QSqlQuery q(db.ligacao());
    q.prepare(QStringLiteral("UPDATE %1 SET img = ? WHERE id = ?").arg(tabela));
    q.addBindValue(img);
    q.addBindValue(id);
    if (q.exec())
        return true;
    qWarning().noquote() << "DB: imagem de" << tabela << id << "não gravada —" << textoErroSql(q);
    return false;
}

} // namespace

void DatabaseManager::syncLogGravar(const QString &operacao, bool ok, const QString &mensagem, int registos)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO sync_log (operacao, ok, mensagem, registos) VALUES (?, ?, ?, ?)"));
    q.addBindValue(operacao);
    q.addBindValue(ok ? 1 : 0);
    // The message may carry the back office's own error text.
    q.addBindValue(textoSemControloLinhas(mensagem));
    // A negative count means "no count" and is stored as NULL; syncLogListar turns it back into
    // -1. Zero stays a real count.
    q.addBindValue(registos < 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(registos));
    if (!q.exec()) {
        qWarning().noquote() << "DB: falha a gravar sync_log —" << textoErroSql(q);
        return;
    }
    // Keeps the 500 highest ids. The result is not checked: if the trimming fails, the entry just
    // written still stands.
    q.exec(QStringLiteral("DELETE FROM sync_log WHERE id NOT IN (SELECT id FROM sync_log ORDER BY id DESC LIMIT 500)"));
}

QList<SyncLogInfo> DatabaseManager::syncLogListar(int limite)
{
    QList<SyncLogInfo> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, criado_em, operacao, ok, mensagem, registos FROM sync_log "
                             "ORDER BY id DESC LIMIT ?"));
    q.addBindValue(limite);
    if (!q.exec()) {
        qWarning().noquote() << "DB: falha a ler sync_log —" << textoErroSql(q);
        return r;
    }
    while (q.next()) {
        SyncLogInfo l;
        l.id = q.value(0).toInt();
        l.criado_em = q.value(1).toString();
        l.operacao = q.value(2).toString();
        l.ok = q.value(3).toInt() != 0;
        l.mensagem = q.value(4).toString();
        l.registos = q.value(5).isNull() ? -1 : q.value(5).toInt();
        r << l;
    }
    return r;
}

// Deletes the tables in the order of kTabelasMovimento and confirms only at the end. On failure
// erro names the table that stopped it.
bool DatabaseManager::limparMovimentosLocais(QString &erro)
{
    TransacaoBd tx(m_db);
    if (!tx.aberta()) {
        erro = tx.erro();
        return false;
    }
    QSqlQuery q(m_db);
    for (const char *tabela : kTabelasMovimento) {
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(tabela)))) {
            erro = textoErroSql(q) + QStringLiteral(" (") + QLatin1String(tabela) + QLatin1Char(')');
            return false;
        }
    }
    // With ids counted again from 1 and an old cursor of 900, rows 1 to 900 would never be read as
    // pending. A deleted cursor reads as 0. Inventories have no cursor here because they are sent
    // by their sync_pendente flag.
    if (!q.exec(QStringLiteral(
            "DELETE FROM config WHERE chave IN ('sync_cursor_docs', 'sync_cursor_consultas', 'sync_cursor_stockmov', "
            "'sync_cursor_caixa', 'sync_cursor_caixasessao', 'sync_cursor_anulacoes', 'sync_cursor_quebras', "
            "'sync_cursor_compras', 'sync_cursor_movarm', 'sync_cursor_liquidacoes', 'sync_cursor_recibos')"))) {
        erro = textoErroSql(q) + QStringLiteral(" (cursores de sync)");
        return false;
    }
    if (!tx.confirmar()) {
        erro = tx.erro();
        return false;
    }
    return true;
}

QVariantMap DatabaseManager::limparMovimentosLocaisQml()
{
    QString erro;
    const bool ok = limparMovimentosLocais(erro);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}

QStringList DatabaseManager::imagensReferenciadas()
{
    QStringList r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // UNION gives a name used by both an article and a family once. It compares before the
    // trimming below, so names that differ only in outer spaces can still repeat.
    if (!executarSql(q, QStringLiteral("SELECT img FROM artigos WHERE img IS NOT NULL AND img <> '' "
                                       "UNION SELECT img FROM familias WHERE img IS NOT NULL AND img <> ''")))
        return r;
    while (q.next()) {
        const QString nome = q.value(0).toString().trimmed();
        if (!nome.isEmpty())
            r << nome;
    }
    return r;
}

QList<QPair<int, QString>> DatabaseManager::artigosImagemLocal()
{
    return imagensLocais(*this, QStringLiteral("artigos"));
}

QList<QPair<int, QString>> DatabaseManager::familiasImagemLocal()
{
    return imagensLocais(*this, QStringLiteral("familias"));
}

bool DatabaseManager::artigoDefinirImagem(int id, const QString &img)
{
    return definirImagem(*this, QStringLiteral("artigos"), id, img);
}

bool DatabaseManager::familiaDefinirImagem(int id, const QString &img)
{
    return definirImagem(*this, QStringLiteral("familias"), id, img);
}
