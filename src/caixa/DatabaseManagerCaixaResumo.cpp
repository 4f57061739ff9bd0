/*
 * Builds the data behind the cash drawer's slips for opening, movement and close. For a close, the
 * session id gives a period, the period and station select the documents and cancellations, the
 * options strip the lists the slip hides, and the rest becomes nested QVariantMap values. On a
 * terminal the session reads are answered by ServidorRemoto instead of the local database. Failed
 * local reads leave their text through definirUltimoErro, and the optional lido tells a failed
 * read from an empty answer.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "caixa/DbCaixa.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Day-first text for printing. It cannot serve as a query bound: the SQL filters compare
// "yyyy-MM-dd HH:mm:ss" text, where text order is time order.
QString dataHoraAgora()
{
    return Relogio::agora().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// A setting that is off only when its trimmed value is exactly "0".
bool opcaoLigada(DatabaseManager *db, const QString &chave)
{
    // Trimming makes " 0 " count as off, while "00" or "false" still count as on.
    return db->configStr(chave, QStringLiteral("1")).trimmed() != QLatin1String("0");
}

// Lets a line without a description still be identified on the slip by its code.
QString designacaoOuCodigo(const QString &designacao, const QString &codigo)
{
    return designacao.isEmpty() ? codigo : designacao;
}

// Cancelled documents of the station in the period, with their lines; false
// with erro when any of them cannot be read.
bool lerAnulacoes(const QSqlDatabase &db, int posto, const QString &inicio, const QString &fim,
                  QList<FechoCaixaAnulacao> &anulacoes, QString &erro)
{
    QSqlQuery q(db);
    // Passing 1 to db_filtroDocs selects cancelled documents. The LEFT JOIN keeps a document whose
    // operator has no row in utilizadores, with an empty name.
    if (!q.prepare(QStringLiteral("SELECT d.id, d.doc_type, d.doc_serie, d.numero, d.h_doc, d.tot_valor, "
                                  "COALESCE(u.nome, '') FROM docs d "
                                  "LEFT JOIN utilizadores u ON u.id = d.num_operador WHERE ")
                   + db_filtroDocs(db, QStringLiteral("d"), 1) + QStringLiteral(" ORDER BY d.id"))) {
        erro = textoErroSql(q);
        return false;
    }
    // Binds the five values of the filter text in its own order, so no other placeholder may come
    // before them.
    db_ligarFiltroDocs(q, posto, inicio, fim);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    while (q.next()) {
        FechoCaixaAnulacao a;
        a.id = q.value(0).toInt();
        a.docType = q.value(1).toString();
        a.docSerie = q.value(2).toString();
        a.numero = q.value(3).toInt();
        a.hDoc = q.value(4).toString();
        a.totValor = q.value(5).toDouble();
        a.operador = q.value(6).toString();
        anulacoes << a;
    }
    if (anulacoes.isEmpty())
        return true;
    QSqlQuery l(db);
    // Prepared once and run again for each document found above, with only the id changing.
    if (!l.prepare(QStringLiteral("SELECT codigo, designacao, quantidade, valor FROM doc_linhas "
                                  "WHERE doc_id = ? ORDER BY linha_f, id"))) {
        erro = textoErroSql(l);
        return false;
    }
    for (FechoCaixaAnulacao &a : anulacoes) {
        // exec() resets Qt's positional bind count, so on the next round this value replaces the
        // previous id instead of becoming a second parameter.
        l.addBindValue(a.id);
        if (!l.exec()) {
            erro = textoErroSql(l);
            return false;
        }
        while (l.next())
            a.linhas << FechoCaixaLinhaAnulada{l.value(0).toString(), l.value(1).toString(), l.value(2).toDouble(),
                                               l.value(3).toDouble()};
    }
    return true;
}

// Order lines cancelled after production in the period, at any station.
bool lerPedidosAnulados(const QSqlDatabase &db, const QString &inicio, const QString &fim,
                        QList<FechoCaixaPedidoAnulado> &pedidos, QString &erro)
{
    QSqlQuery q(db);
    // Both ends of the period are included, and there is no condition on the station, unlike in
    // the document list. The id settles the order of rows with the same criado_em.
    if (!q.prepare(QStringLiteral("SELECT a.mesa_nome, a.designacao, a.codigo, a.qtd, a.criado_em, "
                                  "COALESCE(u.nome, '') FROM pedido_anulacoes a "
                                  "LEFT JOIN utilizadores u ON u.id = a.num_operador "
                                  "WHERE a.criado_em >= ? AND a.criado_em <= ? ORDER BY a.criado_em, a.id"))) {
        erro = textoErroSql(q);
        return false;
    }
    q.addBindValue(inicio);
    q.addBindValue(fim);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    while (q.next()) {
        FechoCaixaPedidoAnulado p;
        p.mesaNome = q.value(0).toString();
        p.designacao = q.value(1).toString();
        p.codigo = q.value(2).toString();
        p.qtd = q.value(3).toDouble();
        p.criadoEm = q.value(4).toString();
        p.operador = q.value(5).toString();
        pedidos << p;
    }
    return true;
}

} // namespace

// Returns whether the session was found, and lido whether the question could be answered: false
// with lido true means no such session, false with lido false a failed read. The local read leaves
// abertura and fecho untouched unless a row is found, and fecho comes out empty while data_fecho
// is null.
bool DatabaseManager::caixaPeriodoSessao(int sessaoId, QString &abertura, QString &fecho, bool *lido)
{
    // terminal: the sessions live on the serving station.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool ok = false;
        const bool achada = s->caixaPeriodoSessao(sessaoId, abertura, fecho, ok);
        leituraRemota(ok, lido);
        return achada;
    }
    if (lido)
        *lido = false;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT data_abertura, data_fecho FROM caixa_sessao WHERE id = ?"))) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    q.addBindValue(sessaoId);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    // The statement has run, so from here on a missing row is an answer and not a failure.
    if (lido)
        *lido = true;
    if (!q.next())
        return false;
    // Brings both columns to "yyyy-MM-dd HH:mm:ss", which the period filters need: they cut the
    // first 10 characters as the day and compare the full text.
    abertura = db_textoDataHora(q.value(0));
    fecho = db_textoDataHora(q.value(1));
    return true;
}

// Finds the session's period, then adds up its sales and reads the two cancellation lists. An
// unknown session gives an empty summary with lido true; a failed period, totals or cancellation
// read gives an empty summary with lido false.
ResumoFechoCaixa DatabaseManager::resumoFechoCaixa(int sessaoId, int posto, bool *lido)
{
    // terminal: the session and its documents live on the serving station.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool ok = false;
        ResumoFechoCaixa remoto = s->resumoFechoCaixa(sessaoId, posto, ok);
        leituraRemota(ok, lido);
        return remoto;
    }
    ResumoFechoCaixa r;
    QString inicio, fim;
    bool sessaoLida = false;
    if (lido)
        *lido = false;
    if (!caixaPeriodoSessao(sessaoId, inicio, fim, &sessaoLida)) {
        // No such session: nothing to add up.
        if (lido)
            *lido = sessaoLida;
        return r;
    }
    // An open session has no closing time, so it is added up to the present moment, in the same
    // text form as a stored close.
    if (fim.isEmpty())
        fim = Relogio::agora().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The documents of the drawer's session, under the station that stores them.
    posto = postoDocumentosCaixa(posto);

    // Has to start empty: db_vendasPeriodo writes a failure only into an empty text, to keep the
    // first one.
    QString erro;
    if (!db_vendasPeriodo(m_db, posto, inicio, fim, r, &erro)) {
        definirUltimoErro(erro);
        return ResumoFechoCaixa();
    }
    // A list that cannot be read fails the summary: a slip never prints
    // "no cancellations" that were not read.
    if (!lerAnulacoes(m_db, posto, inicio, fim, r.anulacoes, erro)
        || !lerPedidosAnulados(m_db, inicio, fim, r.pedidosAnulados, erro)) {
        definirUltimoErro(erro);
        // r already holds totals and perhaps one of the lists, so a new object is returned instead
        // of a half-filled summary.
        return ResumoFechoCaixa();
    }
    if (lido)
        *lido = true;
    return r;
}

// Works on a summary already read and stores the two settings in it, so its reader can tell a list
// hidden by option from a list with nothing in it.
void DatabaseManager::aplicarOpcoesTalaoFecho(ResumoFechoCaixa &r)
{
    r.mostrarArtigos = opcaoLigada(this, QStringLiteral("talao_fecho_artigos"));
    r.mostrarAnulacoes = opcaoLigada(this, QStringLiteral("talao_fecho_anulacoes"));
    if (!r.mostrarArtigos)
        r.vendasArtigos.clear();
    // One setting governs both cancelled documents and cancelled order lines.
    if (!r.mostrarAnulacoes) {
        r.anulacoes.clear();
        r.pedidosAnulados.clear();
    }
}

// The time is that of the call, not the session's stored opening time, so building the slip again
// later gives a later dataHora.
QVariantMap DatabaseManager::prepararCaixaReciboAberturaQml(int sessaoId, const QString &operadorNome, double fundo)
{
    return {{QStringLiteral("tipo"), QStringLiteral("abertura")},
            {QStringLiteral("lojaNome"), db_nomeLojaTalao()},
            {QStringLiteral("sessaoId"), sessaoId},
            {QStringLiteral("operadorNome"), operadorNome},
            {QStringLiteral("dataHora"), dataHoraAgora()},
            {QStringLiteral("fundo"), fundo}};
}

// Since "tipo" already names the kind of slip, the movement's own type travels as "tipoMov".
// saldoApos is passed through as received; no balance is calculated here.
QVariantMap DatabaseManager::prepararCaixaReciboMovimentoQml(int sessaoId, const QString &tipo,
                                                             const QString &operadorNome, double valor,
                                                             const QString &motivo, double saldoApos)
{
    return {{QStringLiteral("tipo"), QStringLiteral("movimento")},
            {QStringLiteral("lojaNome"), db_nomeLojaTalao()},
            {QStringLiteral("sessaoId"), sessaoId},
            {QStringLiteral("tipoMov"), tipo},
            {QStringLiteral("operadorNome"), operadorNome},
            {QStringLiteral("dataHora"), dataHoraAgora()},
            {QStringLiteral("valor"), valor},
            {QStringLiteral("motivo"), motivo},
            {QStringLiteral("saldoApos"), saldoApos}};
}

// The balances, the count and the difference come from the caller unchanged; the period, the
// document figures and the lists are read again from the session.
QVariantMap DatabaseManager::prepararCaixaReciboFechoQml(int sessaoId, const QString &abertaPor,
                                                         const QString &fechadaPor, double saldoEsperado,
                                                         bool comContagem, double saldoContado, double diferenca,
                                                         int posto)
{
    QString abertura, fecho;
    // Fetched separately because the summary does not carry the period. For an open session the
    // slip gets an empty dataFecho, although the figures run up to the present moment.
    caixaPeriodoSessao(sessaoId, abertura, fecho);
    ResumoFechoCaixa r = resumoFechoCaixa(sessaoId, posto);
    // Must come before the conversions below, which copy whatever the lists still hold.
    aplicarOpcoesTalaoFecho(r);

    QVariantList metodos;
    for (const FechoCaixaMetodo &m : r.porMetodo)
        metodos << QVariantMap{{QStringLiteral("metodo"), m.metodo},
                               {QStringLiteral("n"), m.n},
                               {QStringLiteral("total"), m.total}};
    QVariantList iva;
    for (const FechoCaixaIva &i : r.resumoIva)
        iva << QVariantMap{{QStringLiteral("taxa"), i.taxa},
                           {QStringLiteral("base"), i.base},
                           {QStringLiteral("valor"), i.valor}};
    QVariantList artigos;
    for (const FechoCaixaArtigo &a : r.vendasArtigos)
        artigos << QVariantMap{{QStringLiteral("designacao"), designacaoOuCodigo(a.designacao, a.codigo)},
                               {QStringLiteral("qtd"), a.qtd},
                               {QStringLiteral("total"), a.total}};
    QVariantList anulacoes;
    for (const FechoCaixaAnulacao &a : r.anulacoes) {
        QVariantList linhas;
        for (const FechoCaixaLinhaAnulada &l : a.linhas)
            linhas << QVariantMap{{QStringLiteral("designacao"), designacaoOuCodigo(l.designacao, l.codigo)},
                                  {QStringLiteral("quantidade"), l.quantidade},
                                  {QStringLiteral("valor"), l.valor}};
        // left(5) cuts the time to hours and minutes: "14:35:20" becomes "14:35".
        anulacoes << QVariantMap{{QStringLiteral("docType"), a.docType},
                                 {QStringLiteral("docSerie"), a.docSerie},
                                 {QStringLiteral("numero"), a.numero},
                                 {QStringLiteral("hDoc"), a.hDoc.left(5)},
                                 {QStringLiteral("totValor"), a.totValor},
                                 {QStringLiteral("operador"), a.operador},
                                 {QStringLiteral("linhas"), linhas}};
    }
    QVariantList pedidos;
    // criadoEm holds date and time in one text, so mid(11, 5) skips the 10 characters of the date
    // and the separator: "yyyy-MM-dd 14:35:20" gives "14:35".
    for (const FechoCaixaPedidoAnulado &p : r.pedidosAnulados)
        pedidos << QVariantMap{{QStringLiteral("criadoEm"), p.criadoEm.mid(11, 5)},
                               {QStringLiteral("mesaNome"), p.mesaNome},
                               {QStringLiteral("designacao"), designacaoOuCodigo(p.designacao, p.codigo)},
                               {QStringLiteral("qtd"), p.qtd},
                               {QStringLiteral("operador"), p.operador}};

    return {{QStringLiteral("tipo"), QStringLiteral("fecho")},
            {QStringLiteral("mostrarArtigos"), r.mostrarArtigos},
            {QStringLiteral("mostrarAnulacoes"), r.mostrarAnulacoes},
            {QStringLiteral("lojaNome"), db_nomeLojaTalao()},
            {QStringLiteral("sessaoId"), sessaoId},
            {QStringLiteral("abertaPor"), abertaPor},
            {QStringLiteral("fechadaPor"), fechadaPor},
            {QStringLiteral("dataAbertura"), abertura},
            {QStringLiteral("dataFecho"), fecho},
            {QStringLiteral("nDocs"), r.nDocs},
            {QStringLiteral("totValor"), r.totValor},
            {QStringLiteral("saldoEsperado"), saldoEsperado},
            {QStringLiteral("comContagem"), comContagem},
            {QStringLiteral("saldoContado"), saldoContado},
            {QStringLiteral("diferenca"), diferenca},
            {QStringLiteral("porMetodo"), metodos},
            {QStringLiteral("resumoIva"), iva},
            {QStringLiteral("vendasArtigos"), artigos},
            {QStringLiteral("anulacoes"), anulacoes},
            {QStringLiteral("pedidosAnulados"), pedidos}};
}
