#include "stock/FechoInventario.h"

#include "app/Progresso.h"
#include "auditoria/GravacaoAuditoria.h"
#include "db/DbTexto.h"
#include "db/ErroSql.h"
#include "db/EscritaPropria.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"
#include "stock/LoteMovimentosStock.h"
#include "stock/StockTextos.h"

#include <QList>
#include <QLocale>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

namespace {

FechoInventario recusa(const QString &erro)
{
    FechoInventario f;
    f.erro = erro;
    return f;
}

// A line of the count with what it is compared with: the warehouse stock
// (0 without a stock row) and the article's total stock before the close.
struct LinhaFecho {
    qlonglong linha;
    int artigo;
    double contada;
    double teorico;
    bool artigoExiste;
    double antes;
};

void juntarNumero(QByteArray &j, double v)
{
    j += QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
}

// The lines, in the order they were counted, in one read.
bool lerLinhas(const QSqlDatabase &db, qlonglong id, int armazem, QList<LinhaFecho> &linhas, QString &erro)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT l.id, l.artigo_id, l.qtd_contada, COALESCE(s.stock,0), a.id IS NOT NULL, "
                             "COALESCE(a.stock,0) FROM inventario_linhas l "
                             "LEFT JOIN stock_armazem s ON s.artigo_id = l.artigo_id AND s.armazem_id = ? "
                             "LEFT JOIN artigos a ON a.id = l.artigo_id "
                             "WHERE l.inventario_id = ? ORDER BY l.id"));
    q.addBindValue(armazem);
    q.addBindValue(id);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    while (q.next())
        linhas.append({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toDouble(), q.value(3).toDouble(),
                       q.value(4).toBool(), q.value(5).toDouble()});
    return true;
}

// Every line's [line id, theoretical, difference] as the JSON array the
// lines' statement reads, and a movement for each difference.
struct EscritaFecho {
    QByteArray linhas = "[";
    int ajustados = 0;
};

// The difference of each line; false with erro at the first line that would
// move the stock of an article that is not there.
bool prepararEscrita(const QList<LinhaFecho> &linhas, EscritaFecho &e, LoteMovimentosStock &lote, QString &erro)
{
    for (const LinhaFecho &l : linhas) {
        const double diferenca = arredondarQtdStock(l.contada - l.teorico);
        if (e.linhas.size() > 1)
            e.linhas += ',';
        e.linhas += '[' + QByteArray::number(l.linha) + ',';
        juntarNumero(e.linhas, l.teorico);
        e.linhas += ',';
        juntarNumero(e.linhas, diferenca);
        e.linhas += ']';
        if (std::fabs(diferenca) < 0.0005)
            continue;
        ++e.ajustados;
        if (l.artigo < 1)
            continue;
        if (!l.artigoExiste) {
            erro = I18n::t(QStringLiteral("erro.artigo_nao_encontrado"));
            return false;
        }
        lote.acrescentar(l.artigo, diferenca, l.antes);
    }
    e.linhas += ']';
    return true;
}

// Whether the close must stop before its next statement: Cancel, or a write
// of the shop connection that waits (EscritaPropria::ceder).
bool pararAntes(Progresso *progresso, FechoInventario &f)
{
    if (progresso && progresso->cancelado()) {
        f = recusa(I18n::t(QStringLiteral("progresso.cancelado")));
        f.cancelado = true;
        return true;
    }
    if (EscritaPropria::ceder()) {
        f = recusa(I18n::t(QStringLiteral("erro.escrita_recomecada")));
        return true;
    }
    return false;
}

// The lines' theoretical stock and difference, by one statement over all.
bool gravarLinhas(const QSqlDatabase &db, const QByteArray &linhas, QString &erro)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE inventario_linhas SET qtd_teorica = json_extract(j.value, '$[1]'), "
                             "diferenca = json_extract(j.value, '$[2]') FROM json_each(?) j "
                             "WHERE inventario_linhas.id = json_extract(j.value, '$[0]')"));
    q.addBindValue(QString::fromLatin1(linhas));
    if (q.exec())
        return true;
    erro = textoErroSql(q);
    return false;
}

} // namespace

FechoInventario db_fecharInventario(const QSqlDatabase &db, qlonglong id, int operador, Progresso *progresso)
{
    int posto = 0, numero = 0, armazem = 0;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT posto, numero, COALESCE(armazem_id,0), estado FROM inventarios WHERE id = ?"));
        q.addBindValue(id);
        if (!q.exec() || !q.next())
            return recusa(I18n::t(QStringLiteral("inv.erro_nao_existe")));
        if (q.value(3).toString() != QLatin1String("aberto"))
            return recusa(I18n::t(QStringLiteral("inv.erro_fechado")));
        posto = q.value(0).toInt();
        numero = q.value(1).toInt();
        armazem = q.value(2).toInt();
    }
    const QString ref = referenciaDocStock(QStringLiteral("IV"), posto, numero);
    const QString nota = QStringLiteral("Inventário ") + ref;

    TransacaoBd u(db, QStringLiteral("inv_fecho"));
    if (!u.aberta())
        return recusa(u.erro());

    QList<LinhaFecho> linhas;
    QString erro;
    if (!lerLinhas(db, id, armazem, linhas, erro))
        return recusa(erro);
    if (linhas.isEmpty())
        return recusa(I18n::t(QStringLiteral("inv.erro_vazio")));
    if (progresso)
        progresso->etapa("inv.progresso_fecho", linhas.size());
    EscritaFecho e;
    LoteMovimentosStock lote(armazem, QStringLiteral("inventario"), id, QStringLiteral("IV"), QStringLiteral(""),
                             numero, operador, nota);
    if (!prepararEscrita(linhas, e, lote, erro))
        return recusa(erro);

    // The lines, then each step of the movements: the write lock is held for
    // as short as the rows allow.
    FechoInventario f;
    for (int passo = -1; passo < LoteMovimentosStock::kPassos; ++passo) {
        if (pararAntes(progresso, f))
            return f;
        if (passo < 0 ? !gravarLinhas(db, e.linhas, erro) : !lote.gravarPasso(db, passo, erro)) {
            f = recusa(erro);
            f.escritaFalhou = true;
            return f;
        }
    }
    if (progresso)
        progresso->avancar(linhas.size());
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE inventarios SET estado = 'fechado', data_fim = datetime('now','localtime'), "
                                 "sync_pendente = 1 WHERE id = ?"));
        q.addBindValue(id);
        if (!q.exec())
            return recusa(textoErroSql(q));
    }
    // Who closed it goes with the close.
    db_gravarAuditoria(db, QStringLiteral("inventario"), operador, QStringLiteral("inventario"), int(id), QString(),
                       QString(),
                       QStringLiteral("%1 fechado — %2 artigo(s) contado(s), %3 acerto(s)")
                           .arg(ref, QString::number(linhas.size()), QString::number(e.ajustados)));
    // Past this point the close is either whole or not at all.
    if (progresso) {
        progresso->permitirCancelar(false);
        if (progresso->cancelado()) {
            f = recusa(I18n::t(QStringLiteral("progresso.cancelado")));
            f.cancelado = true;
            return f;
        }
    }
    if (!u.confirmar())
        return recusa(u.erro());
    f.ok = true;
    f.ref = ref;
    f.contados = linhas.size();
    f.ajustados = e.ajustados;
    return f;
}
