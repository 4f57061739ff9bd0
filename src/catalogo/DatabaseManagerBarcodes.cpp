/*
 * Looks up, lists, creates, changes and deletes the barcodes of articles, for C++ callers and,
 * through thin wrappers that return maps, for QML. A barcode row points to its article by uid,
 * while callers pass the local id, so the methods translate through artigos. Create and update
 * share one path: refuse on a terminal, trim the code, open the write, check that the code is
 * free, write, confirm, then emit catalogoAlterado. Deleting keeps the row and marks it, and the
 * reads here skip marked rows.
 */
#include "db/DatabaseManager.h"

#include "catalogo/ArtigoBarcode.h"
#include "catalogo/BarcodeArtigo.h"
#include "catalogo/BarcodeEmUso.h"
#include "db/CorrerSql.h"
#include "db/ErroSql.h"
#include "db/EscritaBd.h"
#include "i18n/I18n.h"
#include "db/DbUid.h"

#include <QSqlError>
#include <QSqlQuery>

// Finds the article to sell for a scanned code. An empty code, an unknown one and a read that
// failed all return the defaults, so callers must test encontrado before using the other fields.
BarcodeArtigo DatabaseManager::artigoBarcodeBuscar(const QString &codigo)
{
    BarcodeArtigo r;
    const QString c = codigo.trimmed();
    if (c.isEmpty())
        return r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The inner join and the state filters mean that a live barcode whose article is deleted,
    // inactive or absent is not found for sale.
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
    // NULL, 0 and negative quantities read as 1, which keeps the price below from turning into
    // zero or a negative amount.
    r.quantidade = f > 0 ? f : 1.0;
    // An override is the price of the whole pack and is not multiplied. With preco1 0.80 and
    // quantity 6 a scan costs 4.80; with an override of 4.50 it costs 4.50. Only NULL falls back
    // to preco1, so an override of 0 is a real price.
    r.preco = q.value(7).isNull() ? q.value(3).toDouble() * r.quantidade : q.value(7).toDouble();
    return r;
}

bool DatabaseManager::artigoBarcodeUsado(const QString &codigo, int &id, QString &artigo)
{
    // Cleared first, so that the caller's variables hold no earlier result when the answer is
    // false.
    id = 0;
    artigo.clear();
    const Resultado<std::optional<BarcodeEmUso>> usado = db_barcodeEmUso(m_db, codigo);
    if (!usado || !*usado)
        return false;
    id = (*usado)->id;
    artigo = (*usado)->artigo;
    return true;
}

bool DatabaseManager::artigoBarcodeCriar(int artigoIdLocal, const QString &codigo, double quantidade,
                                         bool temPrecoOverride, double precoOverride, QString *erro)
{
    // Fills only the caller's text. The failures of the statements below also record the last
    // error, each before calling this; refusals such as an empty code do not.
    const auto falhar = [erro](const QString &texto) {
        if (erro)
            *erro = texto;
        return false;
    };
    if (modoTerminal())
        return falhar(I18n::t(QStringLiteral("tabelas.so_servidor")));
    const QString c = codigo.trimmed();
    if (c.isEmpty())
        return falhar(I18n::t(QStringLiteral("erro.codigo_obrigatorio")));

    // The code is checked free under the write lock (the catalogue pull writes barcodes too).
    QString erroEscrita;
    EscritaBd e(m_db, erroEscrita, {}, QStringLiteral("barcode_criar"));
    if (!e.aberta())
        return falhar(erroEscrita);
    QSqlQuery q(m_db);
    // An article that does not exist and one without a uid both end as an empty text here, and
    // both are refused: the new row would have nothing to point to.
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

    // A check that cannot run refuses: the code is not known to be free.
    const Resultado<std::optional<BarcodeEmUso>> usado = db_barcodeEmUso(m_db, c);
    if (!usado) {
        definirUltimoErro(usado.erro());
        return falhar(usado.erro());
    }
    if (*usado)
        return falhar(I18n::t(QStringLiteral("erro.codigo_barras_em_uso"),
                              {{QStringLiteral("codigo"), c}, {QStringLiteral("artigo"), (*usado)->artigo}}));

    QSqlQuery ins(m_db);
    if (!ins.prepare(QStringLiteral("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, preco_override, "
                                    "uid, sync_pendente) VALUES (?, ?, ?, ?, ?, 1)"))) {
        definirUltimoErro(textoErroSql(ins));
        return falhar(textoErroSql(ins));
    }
    ins.addBindValue(artigoUid);
    ins.addBindValue(c);
    // A quantity that is not above 0 is stored as 1, the same reading the lookup gives it.
    ins.addBindValue(quantidade > 0 ? quantidade : 1.0);
    // The typed null variant binds as SQL NULL, which stands for "no override". Binding 0 instead
    // would sell the pack for nothing.
    ins.addBindValue(temPrecoOverride ? QVariant(precoOverride) : QVariant(QMetaType(QMetaType::Double)));
    ins.addBindValue(db_novoUid());
    if (!ins.exec()) {
        definirUltimoErro(textoErroSql(ins));
        return falhar(textoErroSql(ins));
    }
    if (!e.confirmar())
        return falhar(erroEscrita);
    // Reached only after confirmar has succeeded, so a failed write announces nothing.
    emit catalogoAlterado();
    return true;
}

QList<ArtigoBarcode> DatabaseManager::artigoBarcodesListar(int artigoIdLocal)
{
    QList<ArtigoBarcode> r;
    // An id of 0 or less is an article not yet saved, which has no barcodes.
    if (artigoIdLocal <= 0)
        return r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The article's own state is not filtered, unlike in artigoBarcodeBuscar, so the barcodes of
    // an inactive article can still be listed and edited.
    if (!q.prepare(QStringLiteral("SELECT b.id, COALESCE(b.uid, ''), b.codigo, b.quantidade, b.preco_override "
                                  "FROM artigo_barcodes b JOIN artigos a ON a.uid = b.artigo_uid "
                                  "WHERE a.id = ? AND COALESCE(b.apagado,0) = 0 ORDER BY b.quantidade, b.codigo"))) {
        definirUltimoErro(textoErroSql(q));
        return r;
    }
    q.addBindValue(artigoIdLocal);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return r;
    }
    while (q.next()) {
        ArtigoBarcode b;
        b.id = q.value(0).toInt();
        b.uid = q.value(1).toString();
        b.codigo = q.value(2).toString();
        const double f = q.value(3).toDouble();
        b.quantidade = f > 0 ? f : 1.0;
        b.temPrecoOverride = !q.value(4).isNull();
        // The 0.0 is only a filler when there is no override; temPrecoOverride tells it from a
        // real price of zero.
        b.precoOverride = b.temPrecoOverride ? q.value(4).toDouble() : 0.0;
        r.append(b);
    }
    return r;
}

bool DatabaseManager::artigoBarcodeAtualizar(int id, const QString &codigo, double quantidade, bool temPrecoOverride,
                                             double precoOverride, QString *erro)
{
    // guardar also keeps the text as the last error. It is true for database failures, an invalid
    // id and a row that is gone, and false for the terminal, empty code and code in use refusals.
    const auto falhar = [this, erro](const QString &texto, bool guardar) {
        if (guardar)
            definirUltimoErro(texto);
        if (erro)
            *erro = texto;
        return false;
    };
    if (modoTerminal())
        return falhar(I18n::t(QStringLiteral("tabelas.so_servidor")), false);
    if (id <= 0)
        return falhar(QStringLiteral("id inválido"), true);
    const QString c = codigo.trimmed();
    if (c.isEmpty())
        return falhar(I18n::t(QStringLiteral("erro.codigo_obrigatorio")), false);
    QString erroEscrita;
    EscritaBd e(m_db, erroEscrita, {}, QStringLiteral("barcode_atualizar"));
    if (!e.aberta())
        return falhar(erroEscrita, true);
    // A check that cannot run refuses: the code is not known to be free.
    const Resultado<std::optional<BarcodeEmUso>> usado = db_barcodeEmUso(m_db, c);
    if (!usado)
        return falhar(usado.erro(), true);
    // The row being edited may hold the code itself, as when only its quantity changes. Editing
    // row 7, a holder with id 7 passes and one with id 9 is refused.
    if (*usado && (*usado)->id != id)
        return falhar(I18n::t(QStringLiteral("erro.codigo_barras_em_uso"),
                              {{QStringLiteral("codigo"), c}, {QStringLiteral("artigo"), (*usado)->artigo}}),
                      false);
    QSqlQuery q(m_db);
    // NULLIF and COALESCE keep a uid the row already has; the new one bound below is used only
    // when the row's uid is NULL or empty. The apagado test stops an edit from writing to a
    // deleted row.
    if (!q.prepare(QStringLiteral("UPDATE artigo_barcodes SET codigo = ?, quantidade = ?, preco_override = ?, "
                                  "uid = COALESCE(NULLIF(uid, ''), ?), sync_pendente = 1 WHERE id = ? AND COALESCE(apagado,0) = 0")))
        return falhar(textoErroSql(q), true);
    q.addBindValue(c);
    q.addBindValue(quantidade > 0 ? quantidade : 1.0);
    q.addBindValue(temPrecoOverride ? QVariant(precoOverride) : QVariant(QMetaType(QMetaType::Double)));
    q.addBindValue(db_novoUid());
    q.addBindValue(id);
    if (!q.exec())
        return falhar(textoErroSql(q), true);
    // Nothing changed: the row is gone (deleted elsewhere, or acknowledged and removed).
    if (q.numRowsAffected() < 1)
        return falhar(I18n::t(QStringLiteral("erro.barcode_inexistente")), true);
    if (!e.confirmar())
        return falhar(erroEscrita, true);
    emit catalogoAlterado();
    return true;
}

bool DatabaseManager::artigoBarcodeApagar(int id, QString *erro)
{
    const auto falhar = [this, erro](const QString &texto) {
        definirUltimoErro(texto);
        if (erro)
            *erro = texto;
        return false;
    };
    if (modoTerminal())
        return falhar(I18n::t(QStringLiteral("tabelas.so_servidor")));
    if (id <= 0)
        return falhar(QStringLiteral("id inválido"));
    // The row stays, marked as deleted and pending, and gives up its code for one made from its
    // id: row 12 becomes "~12". The real code can then be used by another row, and the id keeps
    // the replacements of different rows apart.
    QSqlQuery q(m_db);
    QString falha;
    if (!correrSql(q,
                   QStringLiteral("UPDATE artigo_barcodes SET apagado = 1, sync_pendente = 1, "
                                  "codigo = '~' || CAST(id AS TEXT) WHERE id = ?"),
                   {id}, falha))
        return falhar(falha);
    emit catalogoAlterado();
    return true;
}

namespace {
QVariantMap resultado(bool ok, const QString &erro)
{
    // Both keys are present in either case, and erro is emptied on success, so QML never shows a
    // leftover text.
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}
} // namespace

QVariantMap DatabaseManager::artigoBarcodeBuscarQml(const QString &codigo)
{
    // The map has the same keys when nothing was found, with quantidade 1 and preco 0, so QML must
    // look at encontrado first.
    const BarcodeArtigo b = artigoBarcodeBuscar(codigo);
    return {{QStringLiteral("encontrado"), b.encontrado}, {QStringLiteral("artigo_id"), b.artigo_id},
            {QStringLiteral("codigo"), b.codigo},         {QStringLiteral("designacao"), b.designacao},
            {QStringLiteral("iva"), b.iva},               {QStringLiteral("iva_codigo"), b.iva_codigo},
            {QStringLiteral("quantidade"), b.quantidade}, {QStringLiteral("preco"), b.preco}};
}

QVariantMap DatabaseManager::artigoBarcodeUsadoQml(const QString &codigo)
{
    int id = 0;
    QString artigo;
    const bool usado = artigoBarcodeUsado(codigo, id, artigo);
    return {{QStringLiteral("usado"), usado}, {QStringLiteral("id"), id}, {QStringLiteral("artigo"), artigo}};
}

QVariantList DatabaseManager::artigoBarcodesListarQml(int artigoIdLocal)
{
    QVariantList r;
    // The uid is left out: the QML calls that change or delete a barcode take the local id.
    for (const ArtigoBarcode &b : artigoBarcodesListar(artigoIdLocal))
        r.append(QVariantMap{{QStringLiteral("id"), b.id},
                             {QStringLiteral("codigo"), b.codigo},
                             {QStringLiteral("quantidade"), b.quantidade},
                             {QStringLiteral("temPrecoOverride"), b.temPrecoOverride},
                             {QStringLiteral("precoOverride"), b.precoOverride}});
    return r;
}

QVariantMap DatabaseManager::artigoBarcodeCriarQml(int artigoIdLocal, const QString &codigo, double quantidade,
                                                   bool temPrecoOverride, double precoOverride)
{
    QString erro;
    const bool ok = artigoBarcodeCriar(artigoIdLocal, codigo, quantidade, temPrecoOverride, precoOverride, &erro);
    return resultado(ok, erro);
}

QVariantMap DatabaseManager::artigoBarcodeAtualizarQml(int id, const QString &codigo, double quantidade,
                                                       bool temPrecoOverride, double precoOverride)
{
    QString erro;
    const bool ok = artigoBarcodeAtualizar(id, codigo, quantidade, temPrecoOverride, precoOverride, &erro);
    return resultado(ok, erro);
}

QVariantMap DatabaseManager::artigoBarcodeApagarQml(int id)
{
    QString erro;
    const bool ok = artigoBarcodeApagar(id, &erro);
    return resultado(ok, erro);
}
