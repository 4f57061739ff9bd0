#include "stock/FechoInventario.h"

#include "app/Progresso.h"
#include "auditoria/GravacaoAuditoria.h"
#include "db/DbTexto.h"
#include "db/ErroSql.h"
#include "db/EscritaPropria.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"
#include "stock/MovimentoStock.h"
#include "stock/StockTextos.h"

#include <QList>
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

struct LinhaFecho {
    int artigo;
    double contada;
    double teorico;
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
    {
        // The warehouse stock of every line in one read (0 without a stock row).
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT l.artigo_id, l.qtd_contada, COALESCE(s.stock,0) FROM inventario_linhas l "
                                 "LEFT JOIN stock_armazem s ON s.artigo_id = l.artigo_id AND s.armazem_id = ? "
                                 "WHERE l.inventario_id = ? ORDER BY l.id"));
        q.addBindValue(armazem);
        q.addBindValue(id);
        if (!q.exec())
            return recusa(textoErroSql(q));
        while (q.next())
            linhas.append({q.value(0).toInt(), q.value(1).toDouble(), q.value(2).toDouble()});
    }
    if (linhas.isEmpty())
        return recusa(I18n::t(QStringLiteral("inv.erro_vazio")));
    if (progresso)
        progresso->etapa("inv.progresso_fecho", linhas.size());

    // One statement each, prepared once for all lines.
    QSqlQuery upd(db);
    upd.prepare(QStringLiteral("UPDATE inventario_linhas SET qtd_teorica = ?, diferenca = ? "
                               "WHERE inventario_id = ? AND artigo_id = ?"));
    MovimentoStock movimento(db, MovimentoStock::PeloChamador);
    int ajustados = 0;
    for (const LinhaFecho &l : std::as_const(linhas)) {
        if (progresso && progresso->cancelado()) {
            FechoInventario f = recusa(I18n::t(QStringLiteral("progresso.cancelado")));
            f.cancelado = true;
            return f;
        }
        if (EscritaPropria::ceder())
            return recusa(I18n::t(QStringLiteral("erro.escrita_recomecada")));
        const double diferenca = arredondarQtdStock(l.contada - l.teorico);
        upd.bindValue(0, l.teorico);
        upd.bindValue(1, diferenca);
        upd.bindValue(2, id);
        upd.bindValue(3, l.artigo);
        if (!upd.exec())
            return recusa(textoErroSql(upd));
        if (std::fabs(diferenca) >= 0.0005) {
            const QString erro = movimento.mover(l.artigo, armazem, diferenca, QStringLiteral("inventario"), id,
                                                 QStringLiteral("IV"), QStringLiteral(""), numero, operador, nota);
            if (!erro.isEmpty()) {
                FechoInventario f = recusa(erro);
                f.escritaFalhou = movimento.escritaFalhou();
                return f;
            }
            ++ajustados;
        }
        if (progresso)
            progresso->avancar();
    }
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
                           .arg(ref, QString::number(linhas.size()), QString::number(ajustados)));
    // Past this point the close is either whole or not at all.
    if (progresso) {
        progresso->permitirCancelar(false);
        if (progresso->cancelado()) {
            FechoInventario f = recusa(I18n::t(QStringLiteral("progresso.cancelado")));
            f.cancelado = true;
            return f;
        }
    }
    if (!u.confirmar())
        return recusa(u.erro());
    FechoInventario f;
    f.ok = true;
    f.ref = ref;
    f.contados = linhas.size();
    f.ajustados = ajustados;
    return f;
}
