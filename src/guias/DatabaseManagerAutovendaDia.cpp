/*
 * Shows what a van still carries, issues the global transport document that loads it, and closes
 * its day. The stock view and the close both start from the document that autovendaGtGlobal gives;
 * the view sets its quantities against those sold under the same reference. The close gathers its
 * data in one FechoAutovenda before it writes, then records waste, returns and the closing row in
 * a single transaction, and builds the slips after the commit.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "comanda/ItemComanda.h"
#include "db/ErroSql.h"
#include "db/Resultado.h"
#include "db/TransacaoBd.h"
#include "fiscal/ResultadoQuebra.h"
#include "db/TextoSemControlo.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "sala/ContaLida.h"
#include "stock/MovimentoStock.h"
#include "stock/StockTextos.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace {

QVariantMap recusa(const QString &erro)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), erro}};
}

// "    2.5 Designation": the quantity right-aligned in 7 columns (never cut),
// the designation cut to 33.
QString linhaFecho(double qtd, const QString &designacao)
{
    // Ten significant digits hide binary residue: 0.30000000000000004 prints as 0.3. With a
    // quantity of up to 7 characters the line takes at most 7 + 1 + 33 = 41 of the slip's 42
    // columns. Both texts enter through one arg call, so a %1 inside a designation is printed as
    // it is.
    return QStringLiteral("%1 %2").arg(QString::number(qtd, 'g', 10).rightJustified(7, QLatin1Char(' ')),
                                       textoSemControlo(designacao).left(33));
}

// Goods that go back from the van to the warehouse.
struct RetornoFecho {
    int artigo = 0;
    double qtd = 0;
    bool stock = false; // under stock control: moved between the warehouses
    QString designacao;
};

// A van's day close as it is asked: its global transport document, the van
// and the warehouse the returns go to, the goods returned and the waste.
struct FechoAutovenda {
    AutovendaGtGlobal gt;
    QString matricula;
    int van = 0;  // the van's warehouse
    int dest = 0; // the warehouse the returns go to
    // Used only in texts; it stays empty when no listed warehouse has the id in dest.
    QString destNome;
    QList<RetornoFecho> retornos;
    QList<ItemComanda> desperdicio; // at price 0, VAT 0
};

// The asked lines, each by its article as stored: an unknown article, or a
// quantity that is not a finite number above 0, counts as none.
void lerLinhasFecho(DatabaseManager &db, const QVariantList &linhas, FechoAutovenda &f)
{
    QString erro;
    // Prepared once and run for each line, so each path calls finish before the next bind. The
    // values are copied out first, because finish drops the row.
    QSqlQuery *q = db.consultaPreparada(
        QStringLiteral("SELECT codigo, designacao, COALESCE(baixa_stock,0) FROM artigos WHERE id = ?"), erro);
    for (const QVariant &v : linhas) {
        const QVariantMap m = v.toMap();
        const int id = m.value(QStringLiteral("artigo_id")).toInt();
        // The checks below look at this value, not the raw one. The form !(qtd > 0.0) also turns
        // away NaN, which compares false with everything; isfinite is left to catch infinity.
        const double qtd = arredondarQtdStock(m.value(QStringLiteral("quantidade")).toDouble());
        if (id <= 0 || !(qtd > 0.0) || !std::isfinite(qtd) || !q)
            continue;
        q->bindValue(0, id);
        if (!q->exec() || !q->next()) {
            q->finish();
            continue;
        }
        const QString codigo = q->value(0).toString();
        const QString designacao = q->value(1).toString();
        const bool stock = q->value(2).toInt() == 1;
        q->finish();
        // Only the exact text desperdicio makes a line waste; a missing or different destino makes
        // it a return.
        if (m.value(QStringLiteral("destino")).toString() == QLatin1String("desperdicio")) {
            ItemComanda it;
            it.artigo_id = id;
            it.codigo = codigo;
            it.designacao = designacao;
            it.preco_unit = 0.0;
            it.iva = 0.0;
            it.quantidade = qtd;
            f.desperdicio << it;
        } else {
            f.retornos << RetornoFecho{id, qtd, stock, designacao};
        }
    }
}

// What the closing row stores: each line with its quantity and destination.
QJsonArray resumoFecho(const FechoAutovenda &f)
{
    // Returns come first, then waste. Articles outside stock control are listed too, although they
    // cause no movement. A return of 2.5 of article 7 is stored as
    // {"artigo_id":7,"destino":"retorno","qtd":2.5}, since QJsonObject keeps its keys sorted.
    QJsonArray resumo;
    for (const RetornoFecho &l : std::as_const(f.retornos))
        resumo.append(QJsonObject{{QStringLiteral("artigo_id"), l.artigo},
                                  {QStringLiteral("qtd"), l.qtd},
                                  {QStringLiteral("destino"), QStringLiteral("retorno")}});
    for (const ItemComanda &it : std::as_const(f.desperdicio))
        resumo.append(QJsonObject{{QStringLiteral("artigo_id"), it.artigo_id},
                                  {QStringLiteral("qtd"), it.quantidade},
                                  {QStringLiteral("destino"), QStringLiteral("desperdicio")}});
    return resumo;
}

// The returns under stock control moved from the van to the warehouse,
// inside the caller's transaction.
Feito devolverAoArmazem(const QSqlDatabase &db, const FechoAutovenda &f, int operador_id)
{
    const QString base = QStringLiteral("Fecho autovenda %1 \u2014 retorno").arg(f.gt.ref);
    MovimentoStock movimento(db);
    for (const RetornoFecho &l : std::as_const(f.retornos)) {
        // A skipped line is no failure: without both warehouses, or for an article outside stock
        // control, the return shows in the summary and on the slip only.
        if (f.dest <= 0 || f.van <= 0 || !l.stock)
            continue;
        // A return is two movements of opposite sign: 2.5 units give -2.5 in the van and +2.5 in
        // the warehouse, each note naming the other end. They carry no document (id 0, empty type
        // and series, number 0), so anularGuia, which selects movements by the document's id and
        // number, does not reverse them.
        QString falha = movimento.mover(l.artigo, f.van, -l.qtd, QStringLiteral("transferencia"), 0, QString(),
                                        QString(), 0, operador_id, base + QStringLiteral(" \u2192 ") + f.destNome);
        if (falha.isEmpty())
            falha = movimento.mover(l.artigo, f.dest, l.qtd, QStringLiteral("transferencia"), 0, QString(), QString(),
                                    0, operador_id, base + QStringLiteral(" \u2190 ") + f.matricula);
        // Movements of earlier lines, or the van's half of this one, may already be written here,
        // so the caller must not commit after a failure.
        if (!falha.isEmpty())
            return Falha{falha};
    }
    return {};
}

// The closing row, inside the caller's transaction.
Feito inserirFecho(const QSqlDatabase &db, const FechoAutovenda &f, int operador_id)
{
    QSqlQuery ins(db);
    if (!ins.prepare(QStringLiteral(
            "INSERT INTO autovenda_fechos (gt_ref, matricula, num_operador, resumo) VALUES (?,?,?,?)")))
        return Falha{textoErroSql(ins)};
    ins.addBindValue(f.gt.ref);
    ins.addBindValue(f.matricula);
    // Below 1 there is no operator: a null variant is bound, so the column gets NULL and not 0.
    ins.addBindValue(operador_id < 1 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(operador_id));
    ins.addBindValue(QString::fromUtf8(QJsonDocument(resumoFecho(f)).toJson(QJsonDocument::Compact)));
    if (!ins.exec())
        return Falha{textoErroSql(ins)};
    return {};
}

// The close's 42-column slip.
QString textoFecho(const FechoAutovenda &f, int quebraNumero, const QString &operador_nome)
{
    const QString regra(42, QLatin1Char('-'));
    QStringList texto{QStringLiteral("FECHO AUTOVENDA"), f.matricula, textoSemControlo(referenciaGtComCodigoAt(f.gt)),
                      Relogio::agora().toString(QStringLiteral("dd/MM/yyyy HH:mm")), regra};
    // A section without lines loses its heading and its closing rule as well.
    if (!f.retornos.isEmpty()) {
        texto << QStringLiteral("RETORNO AO ARMAZEM")
                + (f.destNome.isEmpty() ? QString() : QStringLiteral(": ") + textoSemControlo(f.destNome));
        for (const RetornoFecho &l : std::as_const(f.retornos))
            texto << linhaFecho(l.qtd, l.designacao);
        texto << regra;
    }
    if (!f.desperdicio.isEmpty()) {
        texto << QStringLiteral("DESPERDICIO")
                + (quebraNumero > 0 ? QStringLiteral(" (quebra n.%1)").arg(quebraNumero) : QString());
        for (const ItemComanda &it : std::as_const(f.desperdicio))
            texto << linhaFecho(it.quantidade, it.designacao);
        texto << regra;
    }
    if (!operador_nome.isEmpty())
        texto << QStringLiteral("Operador: ") + textoSemControlo(operador_nome);
    return texto.join(QLatin1Char('\n'));
}

} // namespace

// Joins the article uids loaded by the document with those sold under it and gives one row for
// each. The rows depend on gt.ref and not on ok, so a document that has a reference but is not in
// force still shows its goods.
QVariantMap DatabaseManager::autovendaStockQml()
{
    AutovendaGtGlobal gt;
    const bool emVigor = autovendaGtGlobal(gt);
    QVariantMap r{{QStringLiteral("ok"), emVigor},
                  {QStringLiteral("ref"), gt.ref},
                  {QStringLiteral("refTexto"), gt.ref.isEmpty() ? QString() : referenciaGtComCodigoAt(gt)}};
    QVariantList linhas;
    if (gt.ref.isEmpty()) {
        r.insert(QStringLiteral("linhas"), linhas);
        return r;
    }
    const QHash<QString, double> vendido = autovendaQuantidadesVendidas(gt.ref);
    QStringList uids = gt.qtd_por_uid.keys();
    // An article sold without being loaded gets a row too, with carregado 0. The threshold leaves
    // out one whose sales cancel out to a residue such as 1e-12.
    for (auto i = vendido.cbegin(); i != vendido.cend(); ++i) {
        if (!gt.qtd_por_uid.contains(i.key()) && std::abs(i.value()) > 0.000000001)
            uids << i.key();
    }
    QString erro;
    QSqlQuery *q = consultaPreparada(QStringLiteral("SELECT id, codigo, designacao, unidades FROM artigos "
                                                    "WHERE uid = ? LIMIT 1"),
                                     erro);
    if (!q) {
        // A failed read is no "nothing in force": the screen shows why.
        r.insert(QStringLiteral("ok"), false);
        r.insert(QStringLiteral("erro"), erro);
        r.insert(QStringLiteral("linhas"), linhas);
        return r;
    }
    for (const QString &uid : std::as_const(uids)) {
        // Starts from what is known without the article table: the document's description, or the
        // uid when that is empty. A found article replaces the name with its stored one; otherwise
        // artigo_id stays 0.
        QVariantMap l{{QStringLiteral("uid"), uid},
                      {QStringLiteral("artigo_id"), 0},
                      {QStringLiteral("designacao"), gt.desc_por_uid.value(uid).isEmpty()
                                                         ? uid
                                                         : gt.desc_por_uid.value(uid)},
                      {QStringLiteral("unidade"), QStringLiteral("un")}};
        if (q) {
            q->bindValue(0, uid);
            if (q->exec() && q->next()) {
                l.insert(QStringLiteral("artigo_id"), q->value(0).toInt());
                l.insert(QStringLiteral("codigo"), q->value(1).toString());
                l.insert(QStringLiteral("designacao"), q->value(2).toString());
                const QString unidade = q->value(3).toString().trimmed();
                if (!unidade.isEmpty())
                    l.insert(QStringLiteral("unidade"), unidade);
            }
            q->finish();
        }
        const double carregado = gt.qtd_por_uid.value(uid, 0.0);
        const double vend = vendido.value(uid, 0.0);
        l.insert(QStringLiteral("carregado"), carregado);
        l.insert(QStringLiteral("vendido"), vend);
        // Stops at 0: with 10 loaded and 12 sold it gives 0, while vendido still shows the 12.
        l.insert(QStringLiteral("disponivel"), std::max(carregado - vend, 0.0));
        linhas << l;
    }
    // Sorted only now, because the lookup above can change the name that is shown.
    std::sort(linhas.begin(), linhas.end(), [](const QVariant &a, const QVariant &b) {
        return QString::localeAwareCompare(a.toMap().value(QStringLiteral("designacao")).toString(),
                                           b.toMap().value(QStringLiteral("designacao")).toString())
            < 0;
    });
    r.insert(QStringLiteral("linhas"), linhas);
    return r;
}

// Offers the places a van can be loaded from: this shop's warehouses that have no plate. Those
// that armazensRede takes from the local table have no plate set and count as this shop's, so all
// of them are offered.
QVariantList DatabaseManager::autovendaArmazensCargaQml()
{
    QVariantList r;
    const QList<ArmazemRede> armazens = armazensRede();
    for (const ArmazemRede &a : armazens) {
        if (!a.desta_loja || !a.matricula.isEmpty())
            continue;
        r << QVariantMap{{QStringLiteral("id"), a.id},
                         {QStringLiteral("nome"), a.nome},
                         {QStringLiteral("principal"), a.principal}};
    }
    return r;
}

// Fills a GT from a warehouse to the van's own and hands it to emitirGuia, whose outcome is passed
// on key by key. The refusals come first because without a warehouse for the plate there is
// nowhere to unload.
QVariantMap DatabaseManager::autovendaEmitirGuiaGlobalQml(const QVariantList &linhas, int cargaArmazemId,
                                                          int operador_id)
{
    if (!autovendaAtiva())
        return recusa(I18n::t(QStringLiteral("gestao.config_interface_av_inativo")));
    const int van = armazemIdDaMatricula();
    if (van <= 0)
        return recusa(I18n::t(QStringLiteral("gestao.config_interface_av_armazem_falta")));

    NovaGuia p;
    p.tipo = QStringLiteral("GT");
    p.destProprio = true;
    // An id below 1 means that none was chosen, and the main warehouse is used. The close picks
    // the warehouse for its returns by the same rule.
    p.carga.armazem_id = cargaArmazemId >= 1 ? cargaArmazemId : armazemPrincipalId();
    p.descarga.armazem_id = van;
    // The start lies two minutes ahead: at 10:00:00 it is set to 10:02:00.
    p.inicio = Relogio::agora().addSecs(120);
    p.matricula = autovendaMatricula();
    p.global = true;
    for (const QVariant &v : linhas) {
        const QVariantMap m = v.toMap();
        GuiaLinha l;
        l.artigo_id = m.value(QStringLiteral("artigo_id")).toInt();
        l.quantidade = m.value(QStringLiteral("quantidade")).toDouble();
        // Lines without an article or with a quantity of 0 or less are left out without an error.
        if (l.artigo_id > 0 && l.quantidade > 0)
            p.linhas << l;
    }

    const ResultadoEmissaoGuia e = emitirGuia(p, operador_id);
    QVariantMap r{{QStringLiteral("ok"), e.ok},           {QStringLiteral("erro"), e.erro},
                  {QStringLiteral("id"), qlonglong(e.id)}, {QStringLiteral("ref"), e.ref},
                  {QStringLiteral("atTentada"), e.atTentada}, {QStringLiteral("atOk"), e.atOk},
                  {QStringLiteral("atMsg"), e.atMsg},     {QStringLiteral("atCodigo"), e.atCodigo}};
    // The texts are read by the new document's id, so a refused issue has no textos or qr key.
    if (e.ok) {
        const QVariantMap textos = guiaTextosQml(e.id);
        r.insert(QStringLiteral("textos"), textos.value(QStringLiteral("textos")));
        r.insert(QStringLiteral("qr"), textos.value(QStringLiteral("qr")));
    }
    return r;
}

// Reads the document, the warehouses and the lines first, and opens the transaction only for the
// writes. From there each failure leaves through falhar, which logs it and returns before
// t.confirmar is reached.
QVariantMap DatabaseManager::autovendaFecharDiaQml(const QVariantList &linhas, int operador_id,
                                                   const QString &operador_nome)
{
    if (modoTerminal())
        return recusa(I18n::t(QStringLiteral("guia.erro_terminal")));
    FechoAutovenda f;
    if (!autovendaGtGlobal(f.gt))
        return recusa(I18n::t(QStringLiteral("autovenda.erro_sem_gt"),
                              {{QStringLiteral("matricula"), autovendaMatricula()}}));
    f.matricula = autovendaMatricula();
    f.van = armazemIdDaMatricula();
    f.dest = f.gt.carga_armazem_id >= 1 ? f.gt.carga_armazem_id : armazemPrincipalId();
    const QList<ArmazemRede> armazens = armazensRede();
    for (const ArmazemRede &a : armazens) {
        if (a.id == f.dest) {
            f.destNome = a.nome;
            break;
        }
    }
    // Nothing changes f after this, so the movements, the closing row and the slip all describe
    // the same goods.
    lerLinhasFecho(*this, linhas, f);

    // The waste record, the returns and the closing row commit together: a
    // close that failed leaves nothing, so a retry books the van's goods once.
    TransacaoBd t(m_db);
    if (!t.aberta()) {
        qWarning().noquote() << "Autovenda: fecho de" << f.gt.ref << "recusado, transação não iniciada —" << t.erro();
        return recusa(db_erroGravar(t.erro()));
    }
    auto falhar = [&](const QString &erro) {
        qWarning().noquote() << "Autovenda: fecho de" << f.gt.ref << "não gravado —" << erro;
        return recusa(erro);
    };

    int quebraNumero = 0;
    ResultadoQuebra quebra;
    if (!f.desperdicio.isEmpty()) {
        // Runs while t is open, so the waste record stands or falls with the close. Without waste
        // it is skipped and quebraNumero stays 0, which textoFecho takes as no number to print.
        quebra = gravarQuebra(f.desperdicio, QStringLiteral("outro"), QStringLiteral("Fecho autovenda ") + f.gt.ref,
                              operador_id, ContaLida{}, QString(), QString(), QStringLiteral("fecho_autovenda_quebra"));
        if (!quebra.ok)
            return falhar(quebra.erro);
        quebraNumero = quebra.numero;
    }
    if (const Feito d = devolverAoArmazem(m_db, f, operador_id); !d)
        return falhar(d.erro());
    if (const Feito i = inserirFecho(m_db, f, operador_id); !i)
        return falhar(i.erro());
    // The audit line goes with the close it records.
    auditoriaGravarQml(QStringLiteral("autovenda_fecho"), operador_id, QStringLiteral("autovenda_fechos"), 0, f.gt.ref,
                       QString(),
                       QStringLiteral("Fecho autovenda %1 \u2014 %2 retorno(s), %3 desperd\u00EDcio(s)")
                           .arg(f.gt.ref)
                           .arg(f.retornos.size())
                           .arg(f.desperdicio.size()));
    if (!t.confirmar())
        return falhar(t.erro());

    // retornados and desperdicio count lines, not units: one line of 6 bottles counts 1. The slips
    // are built after the commit, so none is handed out for a close that was not stored.
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("ref"), f.gt.ref},
            {QStringLiteral("retornados"), int(f.retornos.size())},
            {QStringLiteral("desperdicio"), int(f.desperdicio.size())},
            {QStringLiteral("quebraNumero"), quebraNumero},
            {QStringLiteral("texto"), textoFecho(f, quebraNumero, operador_nome)},
            {QStringLiteral("textoQuebra"),
             f.desperdicio.isEmpty() ? QString() : textoTalaoQuebra(quebra, operador_nome, QString())}};
}
