/*
 * Reports how the upload stands: how many rows wait, whether any wait at all, which recent
 * documents have gone and how large the tables are. Pending rows are found by the upload's two
 * marks, ids above a stored cursor or a set sync_pendente flag. The cursors are loaded once per
 * call and then shared by that call's queries. On a failed query the counts fall back to 0, while
 * the yes/no check answers yes.
 */
#include "db/DatabaseManager.h"

#include "db/ErroSql.h"
#include "i18n/I18n.h"
#include "sync/ConfigSync.h"
#include "sync/DbSync.h"
#include "sync/SyncDocumentoInfo.h"
#include "sync/SyncPendentesInfo.h"
#include "sync/SyncTabelaInfo.h"

#include <QDebug>
#include <QHash>
#include <QSqlQuery>

namespace {

// Every upload cursor, read in one query (missing or not a number: 0).
QHash<QString, qint64> lerCursores(const QSqlDatabase &db)
{
    QHash<QString, qint64> r;
    QStringList chaves;
    for (const QString &t : db_tabelasCursorSync()) {
        const QString chave = db_chaveCursorSync(t);
        // Starting each key at 0 means a missing config row, or a failed query, makes every
        // positive id count as pending.
        r.insert(chave, 0);
        // Keys enter the SQL as quoted literals, not bound values, so a key must not contain an
        // apostrophe.
        chaves << QLatin1Char('\'') + chave + QLatin1Char('\'');
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT chave, valor FROM config WHERE chave IN (%1)").arg(chaves.join(QLatin1Char(',')))))
        while (q.next())
            r.insert(q.value(0).toString(), db_cursorDeTexto(q.value(1).toString()));
    else
        qWarning().noquote() << "Sync: cursores ilegíveis —" << textoErroSql(q);
    return r;
}

// Returns the first column of the first row, with the values bound in order to the placeholders.
// Any failure gives 0 without a log entry, so 0 does not prove that the table is empty.
int contar(const QSqlDatabase &db, const QString &sql, const QVariantList &valores = {})
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return 0;
    for (const QVariant &v : valores)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toInt();
}

// Starts with AND because it is appended to a WHERE clause that already has a condition.
const QString kFechada = QStringLiteral("AND estado = 'fechada'");

// Condition of each flag count; the collection may ask for more (a uid).
struct Flag {
    const char *tabela;
    const char *condicao;
};
// Read only by syncHaPendentes. syncContarPendentes writes the same tables and conditions out
// again, so a change to one must be made in the other, or the yes/no answer and the counts will
// disagree.
const Flag kFlags[] = {
    {"artigos", ""},      {"seccoes", ""},     {"impressoras", ""},
    {"familias", ""},     {"utilizadores", ""}, {"comentarios", ""},
    {"grupos_opcoes", "AND uid IS NOT NULL AND uid <> ''"},
    {"balancas", ""},     {"clientes", ""},     {"guias", ""},
    {"inventarios", "AND estado <> 'aberto'"},  {"fornecedores", ""},
};

} // namespace

bool DatabaseManager::syncConfigurado()
{
    // A terminal is reported as not configured whatever its settings hold.
    if (m_terminal)
        return false;
    return configSyncCompleta(configSync(configStr(QStringLiteral("sync_servidor_url")),
                                         configStr(QStringLiteral("sync_api_key")),
                                         lojaIdDeTexto(configStr(QStringLiteral("sync_loja_id"), QStringLiteral("0")))));
}

SyncPendentesInfo DatabaseManager::syncContarPendentes()
{
    const QHash<QString, qint64> cursores = lerCursores(m_db);
    // Counts ids strictly above the cursor: with cursor 40 and rows 39, 40, 41 and 42 the result
    // is 2.
    const auto acima = [&](const char *tabela, const QString &extra = QString()) {
        const QString t = QLatin1String(tabela);
        return contar(m_db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id > ? %2").arg(t, extra),
                      {cursores.value(db_chaveCursorSync(t))});
    };
    const auto flag = [&](const char *tabela, const char *extra = "") {
        return contar(m_db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE sync_pendente = 1 %2")
                                .arg(QLatin1String(tabela), QLatin1String(extra)));
    };
    SyncPendentesInfo r;
    r.docs = acima("docs");
    r.consultas = acima("consultas");
    r.stock_movimentos = acima("stock_movimentos");
    r.caixa = acima("caixa");
    // Open sessions are left out, as they are when the upload is collected.
    r.caixa_sessao = acima("caixa_sessao", kFechada);
    // The field and the table have different names here: the rows come from pedido_anulacoes.
    r.anulacoes = acima("pedido_anulacoes");
    r.quebras = acima("quebras");
    r.recibos = acima("recibos");
    r.artigos = flag("artigos");
    r.seccoes = flag("seccoes");
    r.impressoras = flag("impressoras");
    r.familias = flag("familias");
    r.utilizadores = flag("utilizadores");
    r.comentarios = flag("comentarios");
    r.grupos_opcoes = flag("grupos_opcoes", "AND uid IS NOT NULL AND uid <> ''");
    r.balancas = flag("balancas");
    r.clientes = flag("clientes");
    r.guias = flag("guias");
    // One figure for five tables: three are counted by cursor and two by flag. The flagged pair is
    // added inside a single query, so if that query fails both contribute 0. Stock counts still in
    // state 'aberto' are not included.
    r.compras_stock = acima("compras") + acima("mov_armazem") + acima("liquidacoes")
        + contar(m_db, QStringLiteral("SELECT (SELECT COUNT(*) FROM inventarios WHERE sync_pendente = 1 "
                                      "AND estado <> 'aberto') + (SELECT COUNT(*) FROM fornecedores "
                                      "WHERE sync_pendente = 1)"));
    return r;
}

QVariantMap DatabaseManager::syncContarPendentesQml()
{
    // Runs the full set of counts on each call. The map is written by hand, so a new field in the
    // struct reaches QML only if it is added here too.
    const SyncPendentesInfo p = syncContarPendentes();
    return {{QStringLiteral("docs"), p.docs},
            {QStringLiteral("consultas"), p.consultas},
            {QStringLiteral("stock_movimentos"), p.stock_movimentos},
            {QStringLiteral("caixa"), p.caixa},
            {QStringLiteral("caixa_sessao"), p.caixa_sessao},
            {QStringLiteral("anulacoes"), p.anulacoes},
            {QStringLiteral("artigos"), p.artigos},
            {QStringLiteral("seccoes"), p.seccoes},
            {QStringLiteral("impressoras"), p.impressoras},
            {QStringLiteral("familias"), p.familias},
            {QStringLiteral("utilizadores"), p.utilizadores},
            {QStringLiteral("comentarios"), p.comentarios},
            {QStringLiteral("grupos_opcoes"), p.grupos_opcoes},
            {QStringLiteral("balancas"), p.balancas},
            {QStringLiteral("quebras"), p.quebras},
            {QStringLiteral("recibos"), p.recibos},
            {QStringLiteral("clientes"), p.clientes},
            {QStringLiteral("compras_stock"), p.compras_stock},
            {QStringLiteral("total"), p.total()}};
}

bool DatabaseManager::syncHaPendentes()
{
    // The same rows as syncContarPendentes, each table answered by its first
    // row: the primary key above a cursor, the partial index of a flag.
    const QHash<QString, qint64> cursores = lerCursores(m_db);
    // The pieces are joined with OR into one SELECT that returns a single truth value. Each cursor
    // piece has one placeholder and adds one value in the same pass, which keeps the two lists in
    // step; the flag pieces have no placeholders.
    QStringList partes;
    QList<qint64> valores;
    for (const QString &t : db_tabelasCursorSync()) {
        partes << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE id > ? %2)")
                      .arg(t, t == QLatin1String("caixa_sessao") ? kFechada : QString());
        valores << cursores.value(db_chaveCursorSync(t));
    }
    for (const Flag &f : kFlags)
        partes << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE sync_pendente = 1 %2)")
                      .arg(QLatin1String(f.tabela), QLatin1String(f.condicao));
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // An unreadable state is answered as pending, so a failed query is never taken to mean that
    // everything has been sent.
    if (!q.prepare(QStringLiteral("SELECT ") + partes.join(QStringLiteral(" OR "))))
        return true;
    for (qint64 v : valores)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        qWarning().noquote() << "Sync: pendentes ilegíveis —" << textoErroSql(q);
        return true;
    }
    return q.value(0).toInt() != 0;
}

QList<SyncDocumentoInfo> DatabaseManager::syncUltimosDocumentos(int limite)
{
    QList<SyncDocumentoInfo> r;
    // The cursor is read once, before the loop, so all the listed documents are judged against the
    // same position.
    const qint64 cursor = db_cursorDeTexto(configStr(QStringLiteral("sync_cursor_docs"), QStringLiteral("0")));
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, doc_type, doc_serie, numero, d_doc, h_doc, tot_valor FROM docs "
                             "ORDER BY id DESC LIMIT ?"));
    q.addBindValue(limite);
    // A failed query returns an empty list, which the caller cannot tell from having no documents.
    if (!q.exec()) {
        qWarning().noquote() << "Sync: últimos documentos ilegíveis —" << textoErroSql(q);
        return r;
    }
    while (q.next()) {
        SyncDocumentoInfo d;
        d.id = q.value(0).toInt();
        d.doc_type = q.value(1).toString();
        d.doc_serie = q.value(2).toString();
        d.numero = q.value(3).toInt();
        d.d_doc = q.value(4).toString();
        d.h_doc = q.value(5).toString();
        d.tot_valor = q.value(6).toDouble();
        // Nothing on the row itself says it was sent; this is worked out from the cursor. With
        // cursor 120, document 120 shows as sent and 121 does not. The id is read as 64 bits here
        // to match the cursor.
        d.enviado = cursor >= q.value(0).toLongLong();
        r << d;
    }
    return r;
}

QList<SyncTabelaInfo> DatabaseManager::syncResumoTabelas()
{
    // Each pair holds a translation key and the table to count, in the order the result is
    // returned. The two names can differ: the operators line counts utilizadores.
    static const char *const linhas[][2] = {
        {"sync.tabela_artigos", "artigos"},
        {"sync.tabela_familias", "familias"},
        {"sync.tabela_zonas", "zonas"},
        {"sync.tabela_mesas", "mesas"},
        {"sync.tabela_operadores", "utilizadores"},
        {"sync.tabela_fichas_tecnicas", "ficha_versoes"},
        {"sync.tabela_componentes", "artigo_componentes"},
        {"sync.tabela_documentos", "docs"},
        {"sync.tabela_consultas", "consultas"},
        {"sync.tabela_stock_movimentos", "stock_movimentos"},
        {"sync.tabela_caixa", "caixa"},
        {"sync.tabela_seccoes", "seccoes"},
        {"sync.tabela_impressoras", "impressoras"},
        {"sync.tabela_balancas", "balancas"},
        {"sync.tabela_anulacoes", "pedido_anulacoes"},
    };
    QList<SyncTabelaInfo> r;
    for (const auto &l : linhas) {
        SyncTabelaInfo t;
        t.nome = I18n::t(QLatin1String(l[0]));
        // Counts all rows, sent or not, so these totals are not comparable with the pending
        // counts. A table that cannot be read shows 0.
        t.total = contar(m_db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(l[1])));
        r << t;
    }
    return r;
}

QVariantList DatabaseManager::syncResumoTabelasQml()
{
    QVariantList r;
    // Turns each entry into a map with the keys nome and total, keeping the order of the summary.
    for (const SyncTabelaInfo &t : syncResumoTabelas())
        r << QVariantMap{{QStringLiteral("nome"), t.nome}, {QStringLiteral("total"), t.total}};
    return r;
}
