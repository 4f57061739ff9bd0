#include "db/DatabaseManager.h"

#include "catalogo/BarcodeArtigo.h"
#include "db/ErroSql.h"
#include "i18n/I18n.h"
#include "sync/DbUid.h"

#include <QSqlError>
#include <QSqlQuery>

BarcodeArtigo DatabaseManager::artigoBarcodeBuscar(const QString &codigo)
{
    BarcodeArtigo r;
    const QString c = codigo.trimmed();
    if (c.isEmpty())
        return r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
            "SELECT a.id, a.codigo, a.designacao, a.preco1, a.iva, a.iva_codigo, b.quantidade, b.preco_override "
            "FROM artigo_barcodes b JOIN artigos a ON a.uid = b.artigo_uid "
            "WHERE b.codigo = ? AND COALESCE(b.apagado,0) = 0 AND COALESCE(a.apagado,0) = 0 "
            "AND COALESCE(a.desactivo,0) = 0 LIMIT 1")))
        return r;
    q.addBindValue(c);
    if (!q.exec() || !q.next())
        return r;
    r.encontrado = true;
    r.artigo_id = q.value(0).toInt();
    r.codigo = q.value(1).toString();
    r.designacao = q.value(2).toString();
    r.iva = q.value(4).toDouble();
    r.iva_codigo = q.value(5).toString();
    const double f = q.value(6).toDouble();
    r.quantidade = f > 0 ? f : 1.0;
    r.preco = q.value(7).isNull() ? q.value(3).toDouble() * r.quantidade : q.value(7).toDouble();
    return r;
}

bool DatabaseManager::artigoBarcodeUsado(const QString &codigo, int &id, QString &artigo)
{
    id = 0;
    artigo.clear();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT b.id, COALESCE(a.designacao, '') FROM artigo_barcodes b "
                                  "LEFT JOIN artigos a ON a.uid = b.artigo_uid "
                                  "WHERE b.codigo = ? AND COALESCE(b.apagado,0) = 0 LIMIT 1")))
        return false;
    q.addBindValue(codigo.trimmed());
    if (!q.exec() || !q.next())
        return false;
    id = q.value(0).toInt();
    artigo = q.value(1).toString();
    if (artigo.isEmpty())
        artigo = QStringLiteral("?");
    return true;
}

bool DatabaseManager::artigoBarcodeCriar(int artigoIdLocal, const QString &codigo, double quantidade,
                                         bool temPrecoOverride, double precoOverride, QString *erro)
{
    const auto falhar = [erro](const QString &texto) {
        if (erro)
            *erro = texto;
        return false;
    };
    const QString c = codigo.trimmed();
    if (c.isEmpty())
        return falhar(I18n::t(QStringLiteral("erro.codigo_obrigatorio")));

    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT COALESCE(uid, '') FROM artigos WHERE id = ?"))) {
        definirUltimoErro(textoErroSql(q));
        return falhar(textoErroSql(q));
    }
    q.addBindValue(artigoIdLocal);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return falhar(textoErroSql(q));
    }
    const QString artigoUid = q.next() ? q.value(0).toString() : QString();
    if (artigoUid.isEmpty())
        return falhar(I18n::t(QStringLiteral("erro.artigo_sem_uid")));

    int usadoId = 0;
    QString usadoPor;
    if (artigoBarcodeUsado(c, usadoId, usadoPor))
        return falhar(I18n::t(QStringLiteral("erro.codigo_barras_em_uso"),
                              {{QStringLiteral("codigo"), c}, {QStringLiteral("artigo"), usadoPor}}));

    QSqlQuery ins(m_db);
    if (!ins.prepare(QStringLiteral("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, preco_override, "
                                    "uid, sync_pendente) VALUES (?, ?, ?, ?, ?, 1)"))) {
        definirUltimoErro(textoErroSql(ins));
        return falhar(textoErroSql(ins));
    }
    ins.addBindValue(artigoUid);
    ins.addBindValue(c);
    ins.addBindValue(quantidade > 0 ? quantidade : 1.0);
    ins.addBindValue(temPrecoOverride ? QVariant(precoOverride) : QVariant(QMetaType(QMetaType::Double)));
    ins.addBindValue(db_novoUid());
    if (!ins.exec()) {
        definirUltimoErro(textoErroSql(ins));
        return falhar(textoErroSql(ins));
    }
    return true;
}
