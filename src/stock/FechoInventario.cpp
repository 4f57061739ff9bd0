#include "stock/FechoInventario.h"

#include "app/Progresso.h"
#include "auditoria/GravacaoAuditoria.h"
#include "db/DbTexto.h"
#include "db/ErroSql.h"
#include "db/EscritaPropria.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"
#include "db/DbUid.h"
#include "stock/StockTextos.h"

#include <QList>
#include <QLocale>
#include <QMap>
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

FechoInventario falhaEscrita(const QSqlQuery &q)
{
    FechoInventario f = recusa(textoErroSql(q));
    f.escritaFalhou = true;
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

// What the close writes, as JSON arrays the statements read row by row: every
// line's [line id, theoretical, difference], and each movement's [article,
// quantity, stock before, stock after, uid] in line order.
struct EscritaFecho {
    QByteArray linhas = "[";
    QByteArray movimentos = "[";
    int ajustados = 0;
    int movidos = 0;
};

// The difference of each line; false with erro at the first line that would
// move the stock of an article that is not there.
bool prepararEscrita(const QList<LinhaFecho> &linhas, EscritaFecho &e, QString &erro)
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
        if (e.movidos++ > 0)
            e.movimentos += ',';
        e.movimentos += '[' + QByteArray::number(l.artigo) + ',';
        juntarNumero(e.movimentos, diferenca);
        e.movimentos += ',';
        juntarNumero(e.movimentos, l.antes);
        e.movimentos += ',';
        juntarNumero(e.movimentos, arredondarQtdStock(l.antes + diferenca));
        e.movimentos += ",\"" + db_novoUid().toLatin1() + "\"]";
    }
    e.linhas += ']';
    e.movimentos += ']';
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

// The statements of the close, each over every row of its array at once, so
// that the write lock is held for as short as the rows allow.
const char *const kSqlFecho[] = {
    "UPDATE inventario_linhas SET qtd_teorica = json_extract(j.value, '$[1]'), "
    "diferenca = json_extract(j.value, '$[2]') FROM json_each(:linhas) j "
    "WHERE inventario_linhas.id = json_extract(j.value, '$[0]')",
    "UPDATE artigos SET stock = stock + json_extract(j.value, '$[1]') FROM json_each(:movimentos) j "
    "WHERE artigos.id = json_extract(j.value, '$[0]')",
    "INSERT INTO stock_armazem (artigo_id, armazem_id, stock) SELECT json_extract(value, '$[0]'), :armazem, "
    "json_extract(value, '$[1]') FROM json_each(:movimentos) WHERE :armazem > 0 "
    "ON CONFLICT(artigo_id, armazem_id) DO UPDATE SET stock = stock + excluded.stock",
    "INSERT INTO stock_movimentos (artigo_id, armazem_id, codigo, designacao, tipo, qtd, stock_antes, stock_depois, "
    "custo_unit, custo_medio_depois, doc_id, doc_type, doc_serie, numero, num_operador, obs, uid) "
    "SELECT a.id, :armazemMov, a.codigo, a.designacao, 'inventario', json_extract(j.value, '$[1]'), "
    "json_extract(j.value, '$[2]'), json_extract(j.value, '$[3]'), NULL, NULL, :id, 'IV', '', :numero, :operador, "
    ":obs, json_extract(j.value, '$[4]') FROM json_each(:movimentos) j "
    "JOIN artigos a ON a.id = json_extract(j.value, '$[0]') ORDER BY j.key",
};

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
    if (!prepararEscrita(linhas, e, erro))
        return recusa(erro);

    FechoInventario f;
    for (const char *sql : kSqlFecho) {
        if (pararAntes(progresso, f))
            return f;
        QSqlQuery q(db);
        q.prepare(QLatin1String(sql));
        const QMap<QString, QVariant> valores{
            {QStringLiteral(":linhas"), QString::fromLatin1(e.linhas)},
            {QStringLiteral(":movimentos"), QString::fromLatin1(e.movimentos)},
            {QStringLiteral(":id"), id},
            {QStringLiteral(":armazem"), armazem},
            {QStringLiteral(":armazemMov"), armazem > 0 ? QVariant(armazem) : QVariant(QMetaType(QMetaType::Int))},
            {QStringLiteral(":numero"), numero},
            {QStringLiteral(":operador"), operador > 0 ? QVariant(operador) : QVariant(QMetaType(QMetaType::Int))},
            {QStringLiteral(":obs"), nota}};
        for (auto it = valores.cbegin(); it != valores.cend(); ++it)
            if (QLatin1String(sql).contains(it.key()))
                q.bindValue(it.key(), it.value());
        if (!q.exec())
            return falhaEscrita(q);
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
