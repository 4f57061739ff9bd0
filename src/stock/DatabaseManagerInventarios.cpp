/*
 * Runs the life of a stock count: opening, counting by hand or from a file, closing, annulling and
 * listing. Lines are written or removed only while the count is 'aberto', which is checked in the
 * same transaction or statement as the write. Hand counts and imports share one insert-or-update
 * statement and the same rounding. Closing and importing can run through a caller's correr, which
 * supplies the connection and may run the work again or not at all; without it they work on m_db.
 * The methods that write refuse in terminal mode.
 */
#include "db/DatabaseManager.h"

#include "app/EmFundo.h"
#include "app/Progresso.h"
#include "db/DbTexto.h"
#include "db/ErroSql.h"
#include "db/EscritaPropria.h"
#include "db/TransacaoBd.h"
#include "db/ValidacaoNumeros.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "stock/ArtigosPorCodigo.h"
#include "stock/FechoInventario.h"
#include "stock/NumeroDocumentoStock.h"
#include "stock/LeituraContagem.h"
#include "stock/StockTextos.h"
#include "db/DbUid.h"

#include <QDebug>
#include <QUrl>

#include <optional>


namespace {

QVariantMap falha(const QString &erro)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), erro}};
}

// The cancelado key lets the caller tell a cancel from an error, while erro still carries a text
// that can be shown.
QVariantMap cancelado()
{
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("cancelado"), true},
            {QStringLiteral("erro"), I18n::t(QStringLiteral("progresso.cancelado"))}};
}

// Takes a list already read, so that naming the warehouse of many counts does not read the list
// again for each. An unknown id gives an empty name.
QString nomeArmazem(const QList<ArmazemRede> &lista, int id)
{
    QString nome;
    for (const ArmazemRede &a : lista)
        if (a.id == id)
            nome = a.nome;
    return nome;
}

// Records the count of one article (bound: count, quantity, article), copying
// its code, designation and uid on the first count only; no row is written
// when the article does not exist.
QString sqlContagem(bool somar)
{
    // With 5 already on the line, a count of 3 gives 8 when somar is true and 3 otherwise. The
    // conflict clause relies on a unique key over count and article. An unknown article selects no
    // row, so callers must check the number of rows affected: the statement itself does not fail.
    // SQLite also needs the WHERE before ON CONFLICT, or it could read ON as part of a join.
    return QStringLiteral(
               "INSERT INTO inventario_linhas (inventario_id, artigo_id, artigo_uid, codigo, designacao, qtd_contada) "
               "SELECT ?, a.id, COALESCE(a.uid,''), COALESCE(a.codigo,''), a.designacao, ? FROM artigos a "
               "WHERE a.id = ? ON CONFLICT(inventario_id, artigo_id) DO UPDATE SET %1, "
               "contado_em = datetime('now','localtime')")
        .arg(somar ? QStringLiteral("qtd_contada = qtd_contada + excluded.qtd_contada")
                   : QStringLiteral("qtd_contada = excluded.qtd_contada"));
}

// A missing count or a failed read gives false, as a closed count does, so a writer goes on only
// when the count is known to be open.
bool contagemAberta(const QSqlDatabase &db, qlonglong id)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT estado FROM inventarios WHERE id = ?"));
    q.addBindValue(id);
    return q.exec() && q.next() && q.value(0).toString() == QLatin1String("aberto");
}

// The counts of a file read into count id on db, in one transaction that
// takes the write lock first (a savepoint inside a caller's): the answer of
// inventarioImportarQml. A refused article records nothing; so does Cancel on
// progresso, and giving way to the shop (EscritaPropria::ceder), after which
// the caller runs it again.
QVariantMap registarContagens(const QSqlDatabase &db, qlonglong id, const LeituraContagem &leitura, bool somar,
                              Progresso *progresso)
{
    const QList<QPair<QString, double>> &lidas = leitura.linhas;
    QStringList codigosLidos;
    codigosLidos.reserve(lidas.size());
    for (const auto &l : lidas)
        codigosLidos << l.first;
    QString erroLeitura;
    // The codes are looked up in one call before the transaction starts, so the write lock is not
    // held during this read.
    const QHash<QString, QVariantMap> artigosDe = db_artigosPorCodigos(db, codigosLidos, &erroLeitura);
    if (!erroLeitura.isEmpty())
        return falha(erroLeitura);
    if (progresso && progresso->cancelado())
        return cancelado();

    // The hashes have no order of their own, so ordem keeps the articles as the file first names
    // them. For each article codigos keeps the first code read, the one an error message then
    // shows.
    QList<int> ordem;
    QHash<int, double> totais;
    QHash<int, QString> codigos;
    QStringList naoEncontrados;
    for (const auto &l : lidas) {
        const QVariantMap a = artigosDe.value(l.first);
        if (!a.value(QStringLiteral("encontrado")).toBool()) {
            // The list of unknown codes stops at 50; further ones are skipped without being
            // reported, and the import goes on with the articles that were found.
            if (naoEncontrados.size() < 50)
                naoEncontrados << l.first;
            continue;
        }
        const int artigo = a.value(QStringLiteral("id")).toInt();
        if (!totais.contains(artigo)) {
            ordem << artigo;
            codigos.insert(artigo, l.first);
        }
        // A code can stand for several units, and several codes can lead to one article: 2 read on
        // a code with quantity 6 and 3 on one with quantity 1 make 15. Adding up first matters
        // when somar is false, since a second write for the same article would replace the first.
        totais[artigo] += l.second * a.value(QStringLiteral("quantidade")).toDouble();
    }

    // The counts are recorded like inventarioContarQml does, with its checks
    // made once and its statement prepared once.
    auto recusar = [&](int artigo, const QString &chave) {
        return falha(I18n::t(QStringLiteral("inv.erro_codigo"),
                             {{QStringLiteral("codigo"), codigos.value(artigo)}, {QStringLiteral("erro"), chave}}));
    };
    TransacaoBd u(db, QStringLiteral("inv_importar"));
    if (!u.aberta())
        return falha(u.erro());
    // The state is read inside the transaction, so the count cannot be closed between this check
    // and the lines. The test for an empty list must come first: nothing would be written then,
    // and the refusal needs a first article to name.
    if (!ordem.isEmpty() && !contagemAberta(db, id))
        return recusar(ordem.first(), I18n::t(QStringLiteral("inv.erro_fechado")));
    if (progresso)
        progresso->etapa("inv.progresso_importacao", ordem.size());
    QSqlQuery q(db);
    q.prepare(sqlContagem(somar));
    int artigos = 0;
    for (int artigo : std::as_const(ordem)) {
        if (progresso && progresso->cancelado())
            return cancelado();
        if (EscritaPropria::ceder())
            return falha(I18n::t(QStringLiteral("erro.escrita_recomecada")));
        const double total = totais.value(artigo);
        // A total too large for a count file is the import's own refusal;
        // every other bad value (negative, not a number) names the field.
        if (total >= 0.0 && !quantidadeContagemValida(total))
            return recusar(artigo, I18n::t(QStringLiteral("inv.erro_qtd")));
        QString erroQtd;
        if (!numeroValido(CamposNumericos::QuantidadeContada, total, erroQtd))
            return recusar(artigo, erroQtd);
        // The same prepared statement serves each article, and binding by position replaces the
        // values of the round before. The positions follow the placeholders: count, quantity,
        // article.
        q.bindValue(0, id);
        q.bindValue(1, arredondarQtdStock(total));
        q.bindValue(2, artigo);
        if (!q.exec())
            return recusar(artigo, textoErroSql(q));
        // The look-up ran before the transaction, so an article may have been deleted since; no
        // row is written for it and the whole import is refused.
        if (q.numRowsAffected() < 1)
            return recusar(artigo, I18n::t(QStringLiteral("erro.artigo_nao_encontrado")));
        ++artigos;
        if (progresso)
            progresso->avancar();
    }
    if (progresso) {
        // Cancelling is switched off before the last check, so a cancel cannot slip in between
        // this check and the commit and be answered as cancelled with the counts already recorded.
        progresso->permitirCancelar(false);
        if (progresso->cancelado())
            return cancelado();
    }
    if (!u.confirmar())
        return falha(u.erro());
    // Here lidas counts the entries of the file and artigos the articles written: five entries for
    // three articles give 5 and 3. A file with only unknown codes still answers ok, with artigos 0
    // and the codes listed in naoEncontrados.
    QVariantMap r{{QStringLiteral("ok"), true},
                  {QStringLiteral("lidas"), int(lidas.size())},
                  {QStringLiteral("artigos"), artigos},
                  {QStringLiteral("naoEncontrados"), naoEncontrados},
                  {QStringLiteral("codificacao"), leitura.codificacao}};
    if (leitura.codificacao != QLatin1String("UTF-8"))
        r.insert(QStringLiteral("aviso"), I18n::t(QStringLiteral("inv.aviso_codificacao"),
                                                  {{QStringLiteral("codificacao"), leitura.codificacao}}));
    return r;
}

} // namespace

// Opens a count for a warehouse, or hands back the one already open there with existente true, so
// asking again does not start a second. An armazem_id below 1 means the main warehouse.
QVariantMap DatabaseManager::inventarioNovoQml(int armazem_id, int operador_id)
{
    if (modoTerminal())
        return falha(I18n::t(QStringLiteral("stock.erro_terminal")));
    const int armazem = armazem_id < 1 ? armazemPrincipalId() : armazem_id;
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT id FROM inventarios WHERE estado = 'aberto' AND armazem_id = ? LIMIT 1"));
        q.addBindValue(armazem);
        if (q.exec() && q.next())
            return {{QStringLiteral("ok"), true},
                    {QStringLiteral("id"), q.value(0).toLongLong()},
                    {QStringLiteral("existente"), true}};
    }
    const int posto = postoAtual();
    // A number that cannot be read is not guessed: no count is opened.
    QString erroNumero;
    const int numero = proximoNumeroStock(m_db, QStringLiteral("inventarios"), posto, QString(), &erroNumero);
    if (numero <= 0)
        return falha(erroNumero);
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO inventarios (uid, posto, numero, armazem_id, estado, num_operador) "
                             "VALUES (?, ?, ?, ?, 'aberto', ?)"));
    q.addBindValue(db_novoUid());
    q.addBindValue(posto);
    q.addBindValue(numero);
    q.addBindValue(armazem);
    // An operator id of 0 or less is stored as NULL, not as an operator numbered 0.
    q.addBindValue(operador_id > 0 ? QVariant(operador_id) : QVariant(QMetaType(QMetaType::Int)));
    if (!q.exec())
        return falha(textoErroSql(q));
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("id"), q.lastInsertId().toLongLong()},
            {QStringLiteral("existente"), false}};
}

// Records one article's count, added to the line or replacing it according to somar. Every refusal
// returns before confirmar, so the transaction is committed only when a line was written.
QVariantMap DatabaseManager::inventarioContarQml(qlonglong id, int artigo_id, double qtd, bool somar)
{
    if (modoTerminal())
        return falha(I18n::t(QStringLiteral("stock.erro_terminal")));
    // Open is checked under the write lock: a close on a connection of its
    // own cannot end the count between the check and the line.
    TransacaoBd t(m_db, QStringLiteral("inv_contar"));
    if (!t.aberta())
        return falha(t.erro());
    if (!contagemAberta(m_db, id))
        return falha(I18n::t(QStringLiteral("inv.erro_fechado")));
    QString erroQtd;
    if (!numeroValido(CamposNumericos::QuantidadeContada, qtd, erroQtd))
        return falha(erroQtd);
    QSqlQuery q(m_db);
    q.prepare(sqlContagem(somar));
    q.addBindValue(id);
    q.addBindValue(arredondarQtdStock(qtd));
    q.addBindValue(artigo_id);
    if (!q.exec())
        return falha(textoErroSql(q));
    // The statement runs without error for an article that does not exist, so zero rows is the
    // only sign of it.
    if (q.numRowsAffected() < 1)
        return falha(I18n::t(QStringLiteral("erro.artigo_nao_encontrado")));
    if (!t.confirmar())
        return falha(t.erro());
    return {{QStringLiteral("ok"), true}};
}

// The state is tested inside the DELETE, so check and removal are one step and no transaction is
// needed. False covers terminal mode, a failed statement, a count no longer open and an article
// without a line.
bool DatabaseManager::inventarioRemoverLinhaQml(qlonglong id, int artigo_id)
{
    if (modoTerminal())
        return false;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM inventario_linhas WHERE inventario_id = ? AND artigo_id = ? AND "
                             "(SELECT estado FROM inventarios WHERE id = ?) = 'aberto'"));
    q.addBindValue(id);
    q.addBindValue(artigo_id);
    q.addBindValue(id);
    return q.exec() && q.numRowsAffected() > 0;
}

QVariantMap DatabaseManager::inventarioFecharQml(qlonglong id, int operador_id)
{
    return inventarioFechar(id, operador_id, CorrerEscrita(), nullptr);
}

// Closes the count through db_fecharInventario, on the connection correr hands over or on m_db
// when correr is empty. The work leaves its result in f, so correr must have finished with it
// before it returns; if it runs the work twice, the last result counts.
QVariantMap DatabaseManager::inventarioFechar(qlonglong id, int operador_id, const CorrerEscrita &correr,
                                              Progresso *progresso)
{
    if (modoTerminal())
        return falha(I18n::t(QStringLiteral("stock.erro_terminal")));
    FechoInventario f;
    f.cancelado = true; // until the work runs
    const auto trabalho = [&](const QSqlDatabase &bd) {
        f = db_fecharInventario(bd, id, operador_id, progresso);
    };
    if (correr)
        correr(trabalho);
    else
        trabalho(m_db);
    if (!f.ok) {
        // Only a failed write is kept as the last error as well; a refusal or a cancel goes back
        // just in the answer.
        if (f.escritaFalhou)
            definirUltimoErro(f.erro);
        // If correr returned without running the work, f still has its starting state: cancelled
        // and without a text, so the general cancel message is used. A text set by the close
        // itself takes precedence.
        QVariantMap r = falha(f.cancelado && f.erro.isEmpty() ? I18n::t(QStringLiteral("progresso.cancelado")) : f.erro);
        if (f.cancelado)
            r.insert(QStringLiteral("cancelado"), true);
        return r;
    }
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("ref"), f.ref},
            {QStringLiteral("contados"), f.contados},
            {QStringLiteral("ajustados"), f.ajustados}};
}

QVariantMap DatabaseManager::inventarioAnularQml(qlonglong id, int operador_id)
{
    if (modoTerminal())
        return falha(I18n::t(QStringLiteral("stock.erro_terminal")));
    // The annulment and its audit line commit together.
    TransacaoBd t(m_db);
    if (!t.aberta())
        return falha(t.erro());
    QSqlQuery q(m_db);
    // The condition on estado makes the change and its check one step: a count already closed or
    // annulled matches no row and is refused below. Only the header changes here; the lines stay
    // and no stock is moved. The row is marked for sync again.
    q.prepare(QStringLiteral("UPDATE inventarios SET estado = 'anulado', data_fim = datetime('now','localtime'), "
                             "sync_pendente = 1 WHERE id = ? AND estado = 'aberto'"));
    q.addBindValue(id);
    if (!q.exec())
        return falha(textoErroSql(q));
    if (q.numRowsAffected() < 1)
        return falha(I18n::t(QStringLiteral("inv.erro_fechado")));
    auditoriaGravarQml(QStringLiteral("inventario"), operador_id, QStringLiteral("inventario"), int(id), QString(),
                       QString(), QStringLiteral("inventário anulado"));
    if (!t.confirmar())
        return falha(t.erro());
    return {{QStringLiteral("ok"), true}};
}

QVariantList DatabaseManager::inventariosListarQml()
{
    return inventariosListar(nullptr);
}

QVariantList DatabaseManager::inventariosListar(bool *ok)
{
    if (ok)
        *ok = false;
    QVariantList r;
    // Read once before the loop, as each row only needs to find its warehouse's name in it.
    const QList<ArmazemRede> armazens = armazensRede();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The comparison gives 1 for an open count and 0 for others, so falling order puts open counts
    // first and then the newest. The limit of 200 applies after that order, so it is the oldest
    // ended counts that drop off.
    if (!q.exec(QStringLiteral(
            "SELECT i.id, i.posto, i.numero, COALESCE(i.armazem_id,0), i.estado, i.data_inicio, "
            "COALESCE(i.data_fim,''), (SELECT COUNT(*) FROM inventario_linhas l WHERE l.inventario_id = i.id) "
            "FROM inventarios i ORDER BY (i.estado = 'aberto') DESC, i.id DESC LIMIT 200"))) {
        qWarning() << "Inventários: falha na listagem —" << textoErroSql(q);
        return r;
    }
    while (q.next()) {
        const int armazem = q.value(3).toInt();
        r.append(QVariantMap{
            {QStringLiteral("id"), q.value(0).toLongLong()},
            {QStringLiteral("ref"), referenciaDocStock(QStringLiteral("IV"), q.value(1).toInt(), q.value(2).toInt())},
            {QStringLiteral("armazem_id"), armazem},
            {QStringLiteral("armazem"), nomeArmazem(armazens, armazem)},
            {QStringLiteral("estado"), q.value(4).toString()},
            {QStringLiteral("inicio"), q.value(5).toString().left(16)},
            {QStringLiteral("fim"), q.value(6).toString().left(16)},
            {QStringLiteral("linhas"), q.value(7).toInt()}});
    }
    if (ok)
        *ok = true;
    return r;
}

// Gives the header and all lines in one map. The operator's right decides whether the theoretical
// stock and the deviation go into it.
QVariantMap DatabaseManager::inventarioDetalheQml(qlonglong id, int operador_id)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT posto, numero, COALESCE(armazem_id,0), estado, data_inicio, COALESCE(data_fim,'') "
                             "FROM inventarios WHERE id = ?"));
    q.addBindValue(id);
    // A missing count and a failed read both answer ok false without an erro text.
    if (!q.exec() || !q.next())
        return {{QStringLiteral("ok"), false}};
    const int armazem = q.value(2).toInt();
    const QString estado = q.value(3).toString();
    const bool aberto = estado == QLatin1String("aberto");
    const bool verTeorico = stockPodeVerTeoricoQml(operador_id);
    QVariantMap r{{QStringLiteral("ok"), true},
                  {QStringLiteral("id"), id},
                  {QStringLiteral("ref"),
                   referenciaDocStock(QStringLiteral("IV"), q.value(0).toInt(), q.value(1).toInt())},
                  {QStringLiteral("armazem_id"), armazem},
                  {QStringLiteral("armazem"), nomeArmazem(armazensRede(), armazem)},
                  {QStringLiteral("estado"), estado},
                  {QStringLiteral("inicio"), q.value(4).toString().left(16)},
                  {QStringLiteral("fim"), q.value(5).toString().left(16)},
                  {QStringLiteral("verTeorico"), verTeorico}};

    // An open count shows the live warehouse stock, read in the same join.
    QVariantList linhas;
    QSqlQuery l(m_db);
    l.setForwardOnly(true);
    // The marker picks the stock column: live stock while the count is open, the stored
    // qtd_teorica once it has ended. An article without a stock row in the warehouse keeps its
    // line, with 0 as its live stock.
    l.prepare(QStringLiteral("SELECT l.artigo_id, COALESCE(l.codigo,''), l.designacao, l.qtd_contada, "
                             "COALESCE(%1,0) FROM inventario_linhas l "
                             "LEFT JOIN stock_armazem s ON s.artigo_id = l.artigo_id AND s.armazem_id = ? "
                             "WHERE l.inventario_id = ? ORDER BY l.contado_em DESC, l.id DESC")
                  .arg(aberto ? QStringLiteral("s.stock") : QStringLiteral("l.qtd_teorica")));
    l.addBindValue(armazem);
    l.addBindValue(id);
    if (l.exec()) {
        while (l.next()) {
            const double contada = l.value(3).toDouble();
            QVariantMap m{{QStringLiteral("artigo_id"), l.value(0).toInt()},
                          {QStringLiteral("codigo"), l.value(1).toString()},
                          {QStringLiteral("designacao"), l.value(2).toString()},
                          {QStringLiteral("contada"), contada}};
            // A blind count gets neither key, so the page cannot show the expected quantity by
            // mistake.
            if (verTeorico) {
                const double teorico = l.value(4).toDouble();
                m.insert(QStringLiteral("teorico"), teorico);
                m.insert(QStringLiteral("desvio"), arredondarQtdStock(contada - teorico));
            }
            linhas.append(m);
        }
    }
    r.insert(QStringLiteral("linhas"), linhas);
    return r;
}

QVariantMap DatabaseManager::inventarioImportarQml(qlonglong id, const QString &caminhoOuUrl, bool somar)
{
    return inventarioImportar(id, caminhoOuUrl, somar, CorrerEscrita(), nullptr);
}

// Has two routes. With correr, reading and writing both happen inside its work function; without
// it, the file is read on a worker first and the counts are then written on m_db.
QVariantMap DatabaseManager::inventarioImportar(qlonglong id, const QString &caminhoOuUrl, bool somar,
                                                const CorrerEscrita &correr, Progresso *progresso)
{
    if (modoTerminal())
        return falha(I18n::t(QStringLiteral("stock.erro_terminal")));
    // A file chooser may give a file: URL, whose escapes such as %20 must be turned back into a
    // plain path; other text is used as it stands.
    const QString caminho =
        caminhoOuUrl.startsWith(QLatin1String("file:")) ? QUrl(caminhoOuUrl).toLocalFile() : caminhoOuUrl;
    QVariantMap r = falha(I18n::t(QStringLiteral("progresso.cancelado")));
    r.insert(QStringLiteral("cancelado"), true); // until the work runs
    if (correr) {
        // The file, the look-up and the write, all on correr's connection.
        // The file is read once; a run after giving way to the shop writes again.
        std::optional<LeituraContagem> leitura;
        correr([&](const QSqlDatabase &bd) {
            // The result is kept even when the reading failed, so a second run gives the same
            // error without opening the file again.
            if (!leitura) {
                if (progresso)
                    progresso->etapa("inv.progresso_leitura");
                leitura = lerFicheiroContagem(caminho);
            }
            // Each run replaces r whole, including the cancelled answer set above, so the caller
            // gets the outcome of the last run.
            r = leitura->ok ? registarContagens(bd, id, *leitura, somar, progresso)
                            : falha(I18n::t(leitura->chaveErro, leitura->varsErro));
        });
        return r;
    }

    // Read, decoded and split on a worker: the screen keeps painting (user
    // input waits) while a large file is read. No transaction is open yet.
    LeituraContagem leitura;
    Progresso semDialogo;
    // The worker writes into leitura by reference, so it must be done when esperar returns: the
    // next line already reads the result. The path is captured by copy, and the connection
    // parameter is not used.
    EmFundo::esperar(semDialogo, EmFundo::Vista(), EmFundo::semBd(),
                     [&leitura, caminho](const QSqlDatabase &) { leitura = lerFicheiroContagem(caminho); });
    if (!leitura.ok)
        return falha(I18n::t(leitura.chaveErro, leitura.varsErro));
    // With a null progresso the import reports no stages and cannot be cancelled; it can still
    // stop to give way, and then records nothing.
    return registarContagens(m_db, id, leitura, somar, nullptr);
}
