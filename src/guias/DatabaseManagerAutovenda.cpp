/*
 * Handles sales made from a van: which warehouse the stock leaves, which global GT covers the sale
 * and whether the requested items are still available under it. The feature needs its setting on
 * and a plate configured, and the plate leads to the van's warehouse. The GT comes from the local
 * tables or from a JSON copy in the settings, and its loaded quantities less the net quantities
 * sold give what is left. The Qml methods expose this state as text and ids.
 */
#include "db/DatabaseManager.h"

#include "comanda/ItemComanda.h"
#include "guias/ConsultasAutovenda.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

// Just the text "1", blanks around it aside, turns a setting on; a missing key falls back to "0".
bool ligado(DatabaseManager &db, const char *chave)
{
    return db.configStr(QLatin1String(chave), QStringLiteral("0")).trimmed() == QLatin1String("1");
}

// Up to 10 significant digits, shortest form ("2", "2.5").
QString numeroCurto(double v)
{
    // Ten digits hide binary rounding in the messages: 0.1 + 0.2 comes out as "0.3".
    return QString::number(v, 'g', 10);
}

} // namespace

QString sqlAutovendaVendidas()
{
    // ABS makes the sum independent of the sign a line is stored with. Lines with a NULL opr count
    // as sales, and lines without an article uid are left out because they cannot be matched to
    // the GT.
    return QStringLiteral(
        "SELECT dl.artigo_uid, SUM(ABS(dl.quantidade)) FROM doc_linhas dl JOIN docs d ON d.id = dl.doc_id "
        "WHERE d.gt_global_ref = ? AND COALESCE(d.anulado,0) = 0 AND (dl.opr = 1 OR dl.opr IS NULL) "
        "AND dl.artigo_uid IS NOT NULL AND dl.artigo_uid <> '' GROUP BY dl.artigo_uid");
}

// From the sales of the document to their credit notes and the notes' lines,
// in this order whatever the planner would guess: starting from the credit
// notes reads every one ever issued.
QString sqlAutovendaDevolvidas()
{
    // In SQLite CROSS JOIN is what fixes the table order, while the ON conditions still restrict
    // the pairs. The result is positive; the caller subtracts it.
    return QStringLiteral(
        "SELECT dl.artigo_uid, SUM(ABS(dl.quantidade)) FROM docs o "
        "CROSS JOIN docs n ON n.doc_origem_uid = o.uid AND n.doc_type = 'NC' "
        "CROSS JOIN doc_linhas dl ON dl.doc_id = n.id "
        "WHERE o.gt_global_ref = ? AND COALESCE(n.anulado,0) = 0 "
        "AND dl.artigo_uid IS NOT NULL AND dl.artigo_uid <> '' GROUP BY dl.artigo_uid");
}

int DatabaseManager::armazemPrincipalId()
{
    // The main warehouse, else the first active one. Every sale asks: the
    // statement is kept prepared.
    QString erro;
    // The comparison principal = 1 sorts as true before false under DESC, and the lowest id
    // decides between equals.
    QSqlQuery *q = consultaPreparada(QStringLiteral("SELECT id FROM armazens WHERE ativo = 1 "
                                                    "ORDER BY principal = 1 DESC, id LIMIT 1"),
                                     erro);
    if (!q)
        return 0;
    const int id = q->exec() && q->next() ? q->value(0).toInt() : 0;
    // Ends the result but keeps the statement prepared for the next call; the id must be read
    // before this.
    q->finish();
    return id;
}

QString DatabaseManager::autovendaMatricula()
{
    return configStr(QStringLiteral("autovenda_matricula")).trimmed().toUpper();
}

// Both the switch and a plate are required, so clearing either one turns the van checks off.
bool DatabaseManager::autovendaAtiva()
{
    return ligado(*this, "autovenda_ativo") && !autovendaMatricula().isEmpty();
}

// An empty argument stands for the configured plate. Returns 0 when there is no plate or no
// warehouse carries it; letter case does not matter, so "aa-11-bb" finds "AA-11-BB".
int DatabaseManager::armazemIdDaMatricula(const QString &matricula)
{
    const QString placa = matricula.isEmpty() ? autovendaMatricula() : matricula.trimmed().toUpper();
    if (placa.isEmpty())
        return 0;
    const QList<ArmazemRede> armazens = armazensRede();
    for (const ArmazemRede &a : armazens)
        if (a.matricula.compare(placa, Qt::CaseInsensitive) == 0)
            return a.id;
    return 0;
}

// Until the van's warehouse is known locally, stock is taken from the main one and a warning is
// logged, so the missing warehouse does not stop the sale here.
int DatabaseManager::armazemStockVenda()
{
    if (autovendaAtiva()) {
        const int id = armazemIdDaMatricula();
        if (id > 0)
            return id;
        qWarning().noquote() << QStringLiteral("Autovenda: armaz\u00E9m da viatura \"%1\" ainda n\u00E3o "
                                               "sincronizado \u2014 stock descontado do armaz\u00E9m principal.")
                                    .arg(autovendaMatricula());
    }
    return armazemPrincipalId();
}

// Looks for a local GT first and then lets the settings copy replace it when that one starts
// later. gt is cleared at the start, so a false return does not leave data of an earlier call in
// it.
bool DatabaseManager::autovendaGtGlobal(AutovendaGtGlobal &gt)
{
    gt = AutovendaGtGlobal();
    if (!autovendaAtiva())
        return false;

    // Local document: the open global GT into the van's warehouse with the
    // latest start of transport.
    const int van = armazemIdDaMatricula();
    // Stays false when no open local GT is found, and the settings copy is then taken whatever its
    // start.
    bool local = false;
    if (van > 0) {
        QSqlQuery q(m_db);
        // Closed documents are recognised by their reference as text. The concatenation must
        // therefore give the same form as gt.ref below, for example "GT A/15".
        if (q.prepare(QStringLiteral(
                "SELECT doc_type, doc_serie, numero, at_codigo, d_doc, inicio_transporte, carga_armazem_id "
                "FROM guias WHERE doc_global = 1 AND COALESCE(anulado,0) = 0 AND descarga_armazem_id = ? "
                "AND (doc_type || ' ' || doc_serie || '/' || numero) NOT IN (SELECT gt_ref FROM autovenda_fechos) "
                "ORDER BY inicio_transporte DESC, id DESC LIMIT 1"))) {
            q.addBindValue(van);
            if (q.exec() && q.next()) {
                local = true;
                const QString docType = q.value(0).toString();
                const QString serie = q.value(1).toString();
                const int numero = q.value(2).toInt();
                gt.ref = QStringLiteral("%1 %2/%3").arg(docType, serie, QString::number(numero));
                gt.at_codigo = q.value(3).toString();
                // Keeps the date and drops a time that may follow: "2024-03-15T08:00" becomes
                // "2024-03-15".
                gt.d_doc = q.value(4).toString().left(10);
                gt.inicio_transporte = q.value(5).toString();
                gt.carga_armazem_id = q.value(6).toInt();

                QSqlQuery ql(m_db);
                ql.setForwardOnly(true);
                // The uid stored on the line comes first. NULLIF turns an empty one into NULL so
                // that COALESCE moves on to the uid of the linked article.
                if (ql.prepare(QStringLiteral(
                        "SELECT COALESCE(NULLIF(gl.artigo_uid,''), a.uid), gl.quantidade, gl.descricao "
                        "FROM guia_linhas gl JOIN guias g ON g.id = gl.guia_id "
                        "LEFT JOIN artigos a ON a.id = gl.artigo_id "
                        "WHERE g.doc_type = ? AND g.doc_serie = ? AND g.numero = ? AND g.doc_global = 1"))) {
                    ql.addBindValue(docType);
                    ql.addBindValue(serie);
                    ql.addBindValue(numero);
                    if (ql.exec()) {
                        while (ql.next()) {
                            const QString uid = ql.value(0).toString();
                            // Sales are matched by uid, so a line without one could not be
                            // compared with them.
                            if (uid.isEmpty())
                                continue;
                            // An article on several lines is added up, 5 and 3 giving 8, while the
                            // description of the last line read is kept.
                            gt.qtd_por_uid[uid] += ql.value(1).toDouble();
                            gt.desc_por_uid[uid] = ql.value(2).toString();
                        }
                    }
                }
            }
        }
    }

    // The back office's copy, when it is newer than the local document.
    const QJsonObject central =
        QJsonDocument::fromJson(configStr(QStringLiteral("autovenda_gt_global_json")).toUtf8()).object();
    // Text that is not a JSON object parses to an empty one, so the reference is empty and the
    // local result stands.
    const QString jref = central.value(QStringLiteral("ref")).toString();
    const QString jinicio = central.value(QStringLiteral("inicio_transporte")).toString();
    if (!jref.isEmpty()) {
        bool fechada = false;
        QSqlQuery q(m_db);
        if (q.prepare(QStringLiteral("SELECT 1 FROM autovenda_fechos WHERE gt_ref = ? LIMIT 1"))) {
            q.addBindValue(jref);
            fechada = q.exec() && q.next();
        }
        // The starts are compared as text, which follows time order as long as both use the same
        // year-first format. On a tie the local document stays.
        const bool tomar = !fechada && (!local || jinicio.compare(gt.inicio_transporte, Qt::CaseSensitive) > 0);
        // When both are the same document the local one is kept, along with the lines already
        // read.
        if (tomar && jref != gt.ref) {
            gt = AutovendaGtGlobal();
            gt.ref = jref;
            // Going through QVariant accepts a number as well as a string; QJsonValue::toString
            // alone would give an empty text for a number.
            gt.at_codigo = central.value(QStringLiteral("at_codigo")).toVariant().toString();
            gt.d_doc = central.value(QStringLiteral("d_doc")).toVariant().toString().left(10);
            gt.inicio_transporte = jinicio;
            gt.carga_armazem_id = central.value(QStringLiteral("carga_armazem_id")).toVariant().toInt();
            const QJsonArray linhas = central.value(QStringLiteral("linhas")).toArray();
            for (const QJsonValue &e : linhas) {
                const QJsonObject l = e.toObject();
                const QString uid = l.value(QStringLiteral("uid")).toVariant().toString();
                if (uid.isEmpty())
                    continue;
                gt.qtd_por_uid[uid] += l.value(QStringLiteral("qtd")).toVariant().toDouble();
                gt.desc_por_uid[uid] = l.value(QStringLiteral("desc")).toVariant().toString();
            }
        }
    }
    return !gt.ref.isEmpty();
}

// Returns net quantities per article uid: 10 sold and 2 credited give 8. An article without
// movements has no key, so callers read it with a default of zero.
QHash<QString, double> DatabaseManager::autovendaQuantidadesVendidas(const QString &ref)
{
    QHash<QString, double> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (q.prepare(sqlAutovendaVendidas())) {
        q.addBindValue(ref);
        if (q.exec())
            while (q.next())
                r[q.value(0).toString()] += q.value(1).toDouble();
    }
    // Credit notes of those sales give the goods back.
    QSqlQuery n(m_db);
    n.setForwardOnly(true);
    if (n.prepare(sqlAutovendaDevolvidas())) {
        n.addBindValue(ref);
        if (n.exec())
            while (n.next())
                r[n.value(0).toString()] -= n.value(1).toDouble();
    }
    return r;
}

// An empty result lets the sale go on; other text is the translated reason to refuse it.
QString DatabaseManager::autovendaVerificarVenda(const QList<ItemComanda> &itens)
{
    if (!autovendaAtiva())
        return QString();
    // The two switches are independent, and with both off the GT is not even looked up.
    const bool semGt = ligado(*this, "autovenda_bloq_sem_gt");
    const bool stock = ligado(*this, "autovenda_bloq_stock");
    if (!semGt && !stock)
        return QString();

    AutovendaGtGlobal gt;
    // Having no GT refuses the sale under either switch, because the stock check has nothing to
    // measure against without one.
    if (!autovendaGtGlobal(gt))
        return I18n::t(QStringLiteral("autovenda.erro_sem_gt"),
                       {{QStringLiteral("matricula"), autovendaMatricula()}});
    if (!stock)
        return QString();

    const QHash<QString, double> vendido = autovendaQuantidadesVendidas(gt.ref);
    // Quantities are gathered per article before any test, so lines of the same article count
    // together: two lines of 3 fail against 5 left, though each alone would pass.
    QHash<QString, double> pedido;
    QHash<QString, QString> nome;
    QSqlQuery q(m_db);
    const bool preparada = q.prepare(QStringLiteral("SELECT uid FROM artigos WHERE id = ?"));
    for (const ItemComanda &it : itens) {
        // The negated comparison skips zero and negative quantities and also NaN, which a plain <=
        // 0 would let through.
        if (it.artigo_id <= 0 || it.codigo == QLatin1String("SDR") || !(it.quantidade > 0))
            continue;
        if (!preparada)
            continue;
        q.bindValue(0, it.artigo_id);
        if (!q.exec() || !q.next())
            continue;
        const QString uid = q.value(0).toString();
        // Releases the row so the same prepared statement can be bound and run for the next item.
        q.finish();
        if (uid.isEmpty())
            continue;
        pedido[uid] += it.quantidade;
        nome[uid] = it.designacao;
    }

    QStringList falhas;
    for (auto i = pedido.cbegin(); i != pedido.cend(); ++i) {
        const QString &uid = i.key();
        if (gt.qtd_por_uid.contains(uid)) {
            // With 10 loaded and 8 sold, 2 are left. The value can fall below zero when more was
            // sold than loaded; the message then shows 0.
            const double disp = gt.qtd_por_uid.value(uid) - vendido.value(uid, 0.0);
            // The small margin absorbs binary rounding: a request of 0.1 + 0.2 is slightly above
            // 0.3 as a double and would otherwise be refused with 0.3 left.
            if (i.value() > disp + 0.000001)
                falhas << I18n::t(QStringLiteral("autovenda.falha_sem_stock"),
                                  {{QStringLiteral("artigo"), nome.value(uid)},
                                   {QStringLiteral("pedido"), numeroCurto(i.value())},
                                   {QStringLiteral("disp"), numeroCurto(std::max(disp, 0.0))}});
        } else {
            // An article that is not on the GT gets its own message, as distinct from one that was
            // loaded and has run out.
            falhas << I18n::t(QStringLiteral("autovenda.falha_nao_carregado"),
                              {{QStringLiteral("artigo"), nome.value(uid)}});
        }
    }
    if (falhas.isEmpty())
        return QString();
    // The separator also goes before the first failure, so each one starts on its own bulleted
    // line under the heading.
    const QString sep = QStringLiteral("\n\u2022 ");
    return I18n::t(QStringLiteral("autovenda.erro_stock"), {{QStringLiteral("ref"), gt.ref}}) + sep
        + falhas.join(sep);
}

// The plate and its warehouse are looked up even while the feature is off, so they can be shown
// next to ativa being false. A warehouse not found gives id 0 and an empty name.
QVariantMap DatabaseManager::autovendaEstadoQml()
{
    const int armazemId = armazemIdDaMatricula();
    QString armazemNome;
    if (armazemId > 0) {
        const QList<ArmazemRede> armazens = armazensRede();
        for (const ArmazemRede &a : armazens) {
            if (a.id == armazemId) {
                armazemNome = a.nome;
                break;
            }
        }
    }
    AutovendaGtGlobal gt;
    const QString texto = autovendaGtGlobal(gt) ? referenciaGtComCodigoAt(gt) : QString();
    return QVariantMap{{QStringLiteral("ativa"), autovendaAtiva()},
                       {QStringLiteral("matricula"), autovendaMatricula()},
                       {QStringLiteral("armazemId"), armazemId},
                       {QStringLiteral("armazemNome"), armazemNome},
                       {QStringLiteral("gtGlobal"), texto}};
}

// Gives the same text as the gtGlobal key of autovendaEstadoQml, empty when no GT applies, without
// building the rest of that map.
QString DatabaseManager::autovendaGtGlobalTextoQml()
{
    AutovendaGtGlobal gt;
    return autovendaGtGlobal(gt) ? referenciaGtComCodigoAt(gt) : QString();
}
