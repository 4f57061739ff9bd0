/*
 * Saves warehouse documents of type EN (stock in), SA (stock out) or TR (transfer), and reads them
 * back as a list or in detail. Saving checks the request first, then opens one transaction for the
 * number, the header, the lines, the stock movements and the audit entry. A line and its movements
 * are written together, and a failure in any of them ends the save before the confirmation. The
 * reading methods rebuild the reference from type, posto and number, and take warehouse names from
 * armazensRede, since the documents store only ids.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "db/DbTexto.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "db/ValidacaoNumeros.h"
#include "guias/Guia.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "stock/DocumentosStock.h"
#include "stock/NumeroDocumentoStock.h"
#include "stock/StockTextos.h"
#include "db/DbUid.h"

#include <QDateTime>
#include <QDebug>

namespace {

// Warehouse names by id; of two entries with one id the later wins.
QHash<int, QString> nomesArmazens(const QList<ArmazemRede> &lista)
{
    QHash<int, QString> r;
    for (const ArmazemRede &a : lista)
        r.insert(a.id, a.nome);
    return r;
}

// Turns an absent id into a typed NULL. The reading queries turn it back into 0 with COALESCE.
QVariant idOuNulo(int id)
{
    return id > 0 ? QVariant(id) : QVariant(QMetaType(QMetaType::Int));
}

} // namespace

// On success the answer holds ok, id and ref; otherwise ok=false and erro. An operador_id of zero
// or less means no operator: it is not checked, and the document stores NULL.
QVariantMap DatabaseManager::movArmazemGravarQml(const QVariantMap &dados, int operador_id)
{
    QVariantMap r{{QStringLiteral("ok"), false}};
    auto recusar = [&](const QString &texto) {
        r.insert(QStringLiteral("erro"), texto);
        return r;
    };
    if (modoTerminal())
        return recusar(I18n::t(QStringLiteral("stock.erro_terminal")));
    const QString tipo = dados.value(QStringLiteral("tipo")).toString();
    // The type is more than a label: it is passed on for the numbering, begins the reference and
    // decides the sign of the movements, so an unknown one is refused here.
    if (tipo != QLatin1String("EN") && tipo != QLatin1String("SA") && tipo != QLatin1String("TR"))
        return recusar(QStringLiteral("tipo inválido"));
    int origem = dados.value(QStringLiteral("armazem_id")).toInt();
    // For an EN document this is the warehouse that receives the goods, despite the variable's
    // name.
    if (origem < 1)
        origem = armazemPrincipalId();
    const int destino = dados.value(QStringLiteral("destino_id")).toInt();
    const bool transferencia = tipo == QLatin1String("TR");
    // Compared after the default above is filled in: with no armazem_id and main warehouse 1, a
    // transfer to 1 is refused, as it would take out and put back the same stock.
    if (transferencia && (destino < 1 || destino == origem))
        return recusar(I18n::t(QStringLiteral("docarm.erro_destino")));
    const QVariantList linhas = dados.value(QStringLiteral("linhas")).toList();
    if (linhas.isEmpty())
        return recusar(I18n::t(QStringLiteral("stock.erro_sem_linhas")));
    if (operador_id > 0) {
        const QString erro = verificarOperador(operador_id);
        if (!erro.isEmpty())
            return recusar(erro);
    }
    for (int i = 0; i < linhas.size(); ++i) {
        const QVariantMap l = linhas.at(i).toMap();
        QString motivo;
        if (!numeroValido(CamposNumericos::QuantidadeStock, l.value(QStringLiteral("quantidade")).toDouble(), motivo))
            return recusar(I18n::t(QStringLiteral("erro.linha_invalida"),
                                   {{QStringLiteral("n"), i + 1},
                                    {QStringLiteral("artigo"), l.value(QStringLiteral("artigo_id")).toString()},
                                    {QStringLiteral("erro"), motivo}}));
    }
    // Cleaned first and cut afterwards, so the 30 characters are counted on the text that is
    // stored.
    const QString motivo = textoSemControlo(dados.value(QStringLiteral("motivo")).toString()).left(30);
    const QString obs = textoSemControlo(dados.value(QStringLiteral("obs")).toString()).left(255);
    const int posto = postoAtual();
    // Read once, so that date and time belong to the same moment even around midnight.
    const QDateTime agora = Relogio::agora();

    // No transaction, no document.
    TransacaoBd transacao(m_db);
    if (!transacao.aberta())
        return recusar(transacao.erro());
    // Used once the transaction is open: the failure is logged as well as returned, and the
    // transaction stays unconfirmed.
    auto falhar = [&](const QString &erro) {
        qWarning().noquote() << "Documentos de armazém: documento não gravado —" << erro;
        return recusar(erro);
    };

    // A number that cannot be read is not guessed: the document is not saved.
    QString erroNumero;
    // Takes posto and tipo besides the table, the same parts that make up the reference with the
    // number.
    const int numero = proximoNumeroStock(m_db, QStringLiteral("mov_armazem"), posto, tipo, &erroNumero);
    if (numero <= 0)
        return falhar(erroNumero);

    qint64 docId = 0;
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("INSERT INTO mov_armazem (uid, posto, numero, tipo, data, hora, armazem_id, destino_id, "
                                 "motivo, obs, num_operador) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
        q.addBindValue(db_novoUid());
        q.addBindValue(posto);
        q.addBindValue(numero);
        q.addBindValue(tipo);
        q.addBindValue(agora.toString(QStringLiteral("yyyy-MM-dd")));
        q.addBindValue(agora.toString(QStringLiteral("HH:mm:ss")));
        q.addBindValue(idOuNulo(origem));
        // A destination sent with an EN or SA document is ignored and stored as NULL.
        q.addBindValue(transferencia ? QVariant(destino) : QVariant(QMetaType(QMetaType::Int)));
        q.addBindValue(textoOuNulo(motivo));
        q.addBindValue(textoOuNulo(obs));
        q.addBindValue(idOuNulo(operador_id));
        if (!q.exec())
            return falhar(textoErroSql(q));
        // The lines and the stock movements point back to the document through this id.
        docId = q.lastInsertId().toLongLong();
    }

    const QString ref = referenciaDocStock(tipo, posto, numero);
    // The movements carry the reason after the reference, or the reference alone when there is
    // none.
    const QString nota = motivo.isEmpty() ? ref : ref + QStringLiteral(" — ") + motivo;
    // EN keeps this value. SA becomes consumo when the cleaned reason is exactly "consumo", in
    // that case and spelling, and ajuste for any other reason or none; TR becomes transferencia.
    QString tipoMov = QStringLiteral("entrada");
    if (tipo == QLatin1String("SA"))
        tipoMov = motivo == QLatin1String("consumo") ? QStringLiteral("consumo") : QStringLiteral("ajuste");
    else if (transferencia)
        tipoMov = QStringLiteral("transferencia");

    QSqlQuery art(m_db);
    if (!art.prepare(
            QStringLiteral("SELECT COALESCE(codigo,''), designacao, COALESCE(uid,'') FROM artigos WHERE id = ?")))
        return falhar(textoErroSql(art));
    QSqlQuery ins(m_db);
    if (!ins.prepare(QStringLiteral("INSERT INTO mov_armazem_linhas (mov_id, artigo_id, artigo_uid, codigo, "
                                    "designacao, quantidade) VALUES (?,?,?,?,?,?)")))
        return falhar(textoErroSql(ins));
    int escritas = 0;
    for (int i = 0; i < linhas.size(); ++i) {
        const QVariantMap l = linhas.at(i).toMap();
        const int artigoId = l.value(QStringLiteral("artigo_id")).toInt();
        const double qtd = arredondarQtdStock(l.value(QStringLiteral("quantidade")).toDouble());
        // Lines without an article, or whose quantity rounds to zero, are passed over and not
        // counted.
        if (artigoId < 1 || qtd <= 0.0)
            continue;
        // An article that cannot be read or is gone refuses the document,
        // naming its line: no line is dropped.
        art.addBindValue(artigoId);
        // Kept apart from next() so that the refusal can tell a failed read, reported with the
        // database's text, from an article that does not exist.
        const bool lido = art.exec();
        if (!lido || !art.next())
            return falhar(I18n::t(QStringLiteral("erro.linha_invalida"),
                                  {{QStringLiteral("n"), i + 1},
                                   {QStringLiteral("artigo"), QString::number(artigoId)},
                                   {QStringLiteral("erro"), lido ? I18n::t(QStringLiteral("erro.artigo_nao_encontrado"))
                                                                 : textoErroSql(art)}}));
        ins.addBindValue(docId);
        ins.addBindValue(artigoId);
        // Uid, code and designation are copied into the line, so the document still shows them as
        // they were if the article is changed later.
        ins.addBindValue(art.value(2).toString());
        ins.addBindValue(art.value(0).toString());
        ins.addBindValue(textoSemControlo(art.value(1).toString()));
        ins.addBindValue(qtd);
        // Must follow the binds above, which still read from the current row; it closes the
        // article read before the writes begin.
        art.finish();
        if (!ins.exec())
            return falhar(textoErroSql(ins));

        // EN adds to origem; SA and TR take from it. A transfer of 5 from warehouse 1 to 2 moves
        // -5 in 1 and then +5 in 2.
        const double sinal = tipo == QLatin1String("EN") ? 1.0 : -1.0;
        QString erro = movimentarStock(artigoId, origem, sinal * qtd, tipoMov, docId, tipo, QString(), numero,
                                       operador_id, nota);
        // The second half of a transfer runs only if the first succeeded. If either fails the
        // document is refused, so goods do not leave one warehouse without reaching the other.
        if (erro.isEmpty() && transferencia)
            erro = movimentarStock(artigoId, destino, qtd, tipoMov, docId, tipo, QString(), numero, operador_id, nota);
        if (!erro.isEmpty())
            return falhar(erro);
        // Counts lines, not movements: a transfer of three articles is audited as 3 although it
        // moves stock six times.
        ++escritas;
    }
    // The list was not empty, but its lines may all have been passed over. The header is already
    // inserted by now, so this return leaves it unconfirmed.
    if (escritas == 0)
        return falhar(I18n::t(QStringLiteral("stock.erro_sem_linhas")));
    // The audit line goes with the document it records.
    auditoriaGravarQml(QStringLiteral("doc_armazem"), operador_id, QStringLiteral("mov_armazem"), int(docId), QString(),
                       QString(), QStringLiteral("%1 — %2 linha(s)").arg(ref, QString::number(escritas)));
    // Until this succeeds r still says ok=false, so a failed confirmation is not reported as a
    // saved document.
    if (!transacao.confirmar())
        return falhar(transacao.erro());
    r.insert(QStringLiteral("ok"), true);
    r.insert(QStringLiteral("id"), docId);
    r.insert(QStringLiteral("ref"), ref);
    return r;
}

// Covers 60 days when no span is given.
QVariantList DatabaseManager::movArmazemListarQml()
{
    return movArmazemListarQml(60);
}

QVariantList DatabaseManager::movArmazemListarQml(int dias)
{
    return movArmazemListar(dias, nullptr);
}

// ok is handed on to listarDocumentosStock; the overload above passes nullptr because it returns
// the list alone.
QVariantList DatabaseManager::movArmazemListar(int dias, bool *ok)
{
    // Read once for the whole list; the row function below borrows it by reference, so it has to
    // live until the listing is done.
    const QHash<int, QString> nomes = nomesArmazens(armazensRede());
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // Newest documents first by id, and at most 200 of them however many days are asked for. The
    // bound value is a modifier for SQLite's date function, not a date.
    q.prepare(QStringLiteral(
        "SELECT m.id, m.tipo, m.posto, m.numero, m.data, COALESCE(m.armazem_id,0), COALESCE(m.destino_id,0), "
        "COALESCE(m.motivo,''), (SELECT COUNT(*) FROM mov_armazem_linhas l WHERE l.mov_id = m.id) "
        "FROM mov_armazem m WHERE m.data >= date('now','localtime', ?) ORDER BY m.id DESC LIMIT 200"));
    q.addBindValue(diasAtras(dias));
    return listarDocumentosStock(q, "Documentos de armazém:", [&nomes](const QSqlQuery &l) {
        const QString tipo = l.value(1).toString();
        return QVariantMap{{QStringLiteral("id"), l.value(0).toLongLong()},
                           {QStringLiteral("tipo"), tipo},
                           {QStringLiteral("ref"), referenciaDocStock(tipo, l.value(2).toInt(), l.value(3).toInt())},
                           {QStringLiteral("data"), l.value(4).toString()},
                           {QStringLiteral("armazem"), nomes.value(l.value(5).toInt())},
                           {QStringLiteral("destino"), nomes.value(l.value(6).toInt())},
                           {QStringLiteral("motivo"), l.value(7).toString()},
                           {QStringLiteral("linhas"), l.value(8).toInt()}};
    }, ok);
}

// Header and lines are read by separate queries and returned in one map, with the lines in the
// order they were saved.
QVariantMap DatabaseManager::movArmazemDetalheQml(qlonglong id)
{
    const QHash<int, QString> nomes = nomesArmazens(armazensRede());
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT tipo, posto, numero, data, COALESCE(hora,''), COALESCE(armazem_id,0), "
                             "COALESCE(destino_id,0), COALESCE(motivo,''), COALESCE(obs,'') FROM mov_armazem WHERE id = ?"));
    q.addBindValue(id);
    // A failed read carries the database's text; a missing id answers ok=false alone.
    if (!q.exec())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), textoErroSql(q)}};
    if (!q.next())
        return {{QStringLiteral("ok"), false}};
    const QString tipo = q.value(0).toString();
    QVariantMap r{{QStringLiteral("ok"), true},
                  {QStringLiteral("tipo"), tipo},
                  {QStringLiteral("ref"), referenciaDocStock(tipo, q.value(1).toInt(), q.value(2).toInt())},
                  {QStringLiteral("data"), q.value(3).toString()},
                  {QStringLiteral("hora"), q.value(4).toString()},
                  {QStringLiteral("armazem"), nomes.value(q.value(5).toInt())},
                  {QStringLiteral("destino"), nomes.value(q.value(6).toInt())},
                  {QStringLiteral("motivo"), q.value(7).toString()},
                  {QStringLiteral("obs"), q.value(8).toString()}};
    QVariantList linhas;
    QSqlQuery l(m_db);
    l.prepare(QStringLiteral("SELECT COALESCE(codigo,''), designacao, quantidade FROM mov_armazem_linhas "
                             "WHERE mov_id = ? ORDER BY id"));
    l.addBindValue(id);
    // A failed read of the lines replaces the whole answer, so a document is not shown as if it
    // had no lines.
    if (!l.exec())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), textoErroSql(l)}};
    while (l.next())
        linhas.append(QVariantMap{{QStringLiteral("codigo"), l.value(0).toString()},
                                  {QStringLiteral("designacao"), l.value(1).toString()},
                                  {QStringLiteral("quantidade"), l.value(2).toDouble()}});
    r.insert(QStringLiteral("linhas"), linhas);
    return r;
}
