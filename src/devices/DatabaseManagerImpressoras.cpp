/*
 * Keeps the sections and printers of a station in SQL tables and hands the same operations to QML
 * as variant lists and maps. Saving checks and normalises the input first, then writes through
 * db_gravarLinha; deleting goes through db_eliminarLinha. A write that fails leaves its text with
 * definirUltimoErro, while input refused before the write is reported only through the erro
 * argument. The methods ending in Qml wrap the typed ones and add no rules of their own. The last
 * two methods touch no table and pass text straight to PrinterManager.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "db/CorrerSql.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "devices/DestinoImpressao.h"
#include "devices/ImpressoraInfo.h"
#include "devices/PrinterManager.h"
#include "devices/SeccaoInfo.h"
#include "i18n/I18n.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

// Sections and printers live in each station's own database: none of these
// methods goes to the serving station.

namespace {

const QString SEM_IMPRESSORA = QStringLiteral("\u2014");

// Zero and negative ids become a typed SQL NULL, so 3 is stored as 3 and 0 as NULL.
// listarSeccoesInfo turns the NULL back into 0, so callers see 0 for "no printer" in both
// directions.
QVariant inteiroOuNulo(int v)
{
    return v > 0 ? QVariant(v) : QVariant(QMetaType(QMetaType::Int));
}

// The text is dropped when ok is true, so QML can show erro without testing ok first.
QVariantMap resultado(bool ok, const QString &erro)
{
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}

// The printer's row, and for a default printer the other marks cleared
// (local, not flagged for upload), as one write: either both or neither.
Feito gravarImpressora(const QSqlDatabase &db, int id, bool porDefeito, const QVariantList &valores)
{
    // The returns before confirmar leave the transaction unconfirmed; keeping both writes together
    // relies on TransacaoBd discarding such work when t goes out of scope.
    TransacaoBd t(db);
    if (!t.aberta())
        return Falha{t.erro()};
    QSqlQuery q(db);
    QString erro;
    // The old mark must be cleared before the row is written: in the opposite order this UPDATE
    // would also clear the mark just set. With porDefeito false nothing is cleared, so saving the
    // current default without the mark can leave the station with no default.
    if (porDefeito
        && !correrSql(q, QStringLiteral("UPDATE impressoras SET por_defeito=0 WHERE por_defeito=1"), {}, erro))
        return Falha{erro};
    // valores carries six values in the column order shared by both statements. Each statement has
    // a seventh placeholder, the uid for the INSERT and the id for the UPDATE, which
    // db_gravarLinha has to supply. A new column must go into both statements and into the
    // caller's list at the same position.
    const Feito f = db_gravarLinha(q, id,
                                   QStringLiteral("INSERT INTO impressoras (nome, tipo, destino, ordem, ativo, "
                                                  "por_defeito, uid, sync_pendente) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
                                   QStringLiteral("UPDATE impressoras SET nome=?, tipo=?, destino=?, ordem=?, "
                                                  "ativo=?, por_defeito=?, sync_pendente=1 WHERE id=?"),
                                   valores);
    if (!f)
        return f;
    if (!t.confirmar())
        return Falha{t.erro()};
    return {};
}

} // namespace

// A failed query gives an empty list, which the caller can't tell from a table without rows.
QList<SeccaoInfo> DatabaseManager::listarSeccoesInfo()
{
    QList<SeccaoInfo> r;
    QSqlQuery q(m_db);
    // The LEFT JOIN keeps sections with no printer, or with an id that matches none; an inner join
    // would hide them. A NULL modo_envio reads as 'impressora', the same fallback used when
    // saving. Values are read by position below, so the SELECT order and the indexes must change
    // together.
    if (!executarSql(q, QStringLiteral("SELECT s.id, s.nome, s.impressora_id, s.ordem, s.ativo, i.nome AS imp, "
                                       "COALESCE(s.modo_envio,'impressora') AS modo_envio FROM seccoes s "
                                       "LEFT JOIN impressoras i ON i.id = s.impressora_id ORDER BY s.ordem, s.nome")))
        return r;
    while (q.next()) {
        SeccaoInfo s;
        s.id = q.value(0).toInt();
        s.nome = q.value(1).toString();
        s.impressora_id = q.value(2).isNull() ? 0 : q.value(2).toInt();
        s.ordem = q.value(3).toInt();
        s.ativo = q.value(4).toInt() != 0;
        // The dash depends on the joined name, not on the id: a section holding id 7 with no
        // printer 7 shows the dash but keeps impressora_id 7.
        s.impressora = q.value(5).isNull() ? SEM_IMPRESSORA : q.value(5).toString();
        s.modo_envio = q.value(6).toString();
        r.append(s);
    }
    return r;
}

// Returns true only when the row was written. erro may be null, and is left untouched on success.
bool DatabaseManager::gestaoSalvarSeccao(int id, const QString &nome, int impressora_id, int ordem, bool ativo,
                                         const QString &modoEnvio, QString *erro)
{
    // Trimming serves the check only: "   " is refused, while " Bar " is stored with its spaces.
    if (nome.trimmed().isEmpty()) {
        if (erro)
            *erro = I18n::t(QStringLiteral("erro.nome_obrigatorio"));
        return false;
    }
    // The comparison is exact, so "Monitor", an empty text or any unknown mode is stored as
    // "impressora".
    const QString modo = (modoEnvio == QLatin1String("monitor") || modoEnvio == QLatin1String("ambos"))
                             ? modoEnvio
                             : QStringLiteral("impressora");
    // An update of a row deleted meanwhile (another station, a pull) is not
    // reported as saved.
    QSqlQuery q(m_db);
    // The five values follow the column order of both statements; sync_pendente=1 marks the row as
    // having changes to upload.
    const Feito f = db_gravarLinha(q, id,
                                   QStringLiteral("INSERT INTO seccoes (nome, impressora_id, ordem, ativo, modo_envio, "
                                                  "uid, sync_pendente) VALUES (?, ?, ?, ?, ?, ?, 1)"),
                                   QStringLiteral("UPDATE seccoes SET nome=?, impressora_id=?, ordem=?, ativo=?, "
                                                  "modo_envio=?, sync_pendente=1 WHERE id=?"),
                                   {nome, inteiroOuNulo(impressora_id), ordem, ativo ? 1 : 0, modo});
    if (!f) {
        definirUltimoErro(f.erro());
        qWarning() << "DB: gravar secção falhou:" << f.erro();
        if (erro)
            *erro = f.erro();
    }
    return f.ok();
}

Feito DatabaseManager::gestaoEliminarSeccao(int id)
{
    QSqlQuery q(m_db);
    const Feito f = db_eliminarLinha(q, QStringLiteral("DELETE FROM seccoes WHERE id = ?"), {id});
    if (!f)
        definirUltimoErro(f.erro());
    return f;
}

// The order matters beyond display: destinoImpressao takes the first suitable default printer of
// this list. As with the sections, a failed query yields an empty list.
QList<ImpressoraInfo> DatabaseManager::listarImpressorasInfo()
{
    QList<ImpressoraInfo> r;
    QSqlQuery q(m_db);
    if (!executarSql(q, QStringLiteral("SELECT id, nome, tipo, destino, ordem, ativo, por_defeito FROM impressoras "
                                       "ORDER BY ordem, nome")))
        return r;
    while (q.next()) {
        ImpressoraInfo i;
        i.id = q.value(0).toInt();
        i.nome = q.value(1).toString();
        i.tipo = q.value(2).toString();
        i.destino = q.value(3).toString();
        i.ordem = q.value(4).toInt();
        i.ativo = q.value(5).toInt() != 0;
        i.por_defeito = q.value(6).toInt() != 0;
        r.append(i);
    }
    return r;
}

// Checks the name, then the destination, and writes only when both pass, so a refused save leaves
// the existing default mark alone. The reason goes to erro when that isn't null.
bool DatabaseManager::gestaoSalvarImpressora(int id, const QString &nome, const QString &tipo, const QString &destino,
                                             int ordem, bool ativo, bool porDefeito, QString *erro)
{
    if (nome.trimmed().isEmpty()) {
        if (erro)
            *erro = I18n::t(QStringLiteral("erro.nome_obrigatorio"));
        return false;
    }
    // A destination that no print could use is refused before it is stored and uploaded.
    if (QString motivo; !verificarDestinoImpressora(destino, motivo)) {
        if (erro)
            *erro = motivo;
        return false;
    }
    // Only the exact text "fisica" is kept; anything else, such as "Fisica" or an empty text, is
    // stored as "ecra".
    const QString tipoGravado = tipo == QLatin1String("fisica") ? tipo : QStringLiteral("ecra");
    const Feito f =
        gravarImpressora(m_db, id, porDefeito, {nome, tipoGravado, destino, ordem, ativo ? 1 : 0, porDefeito ? 1 : 0});
    if (!f) {
        definirUltimoErro(f.erro());
        qWarning() << "DB: gravar impressora falhou:" << f.erro();
        if (erro)
            *erro = f.erro();
    }
    return f.ok();
}

Feito DatabaseManager::gestaoEliminarImpressora(int id)
{
    QSqlQuery q(m_db);
    const Feito f = db_eliminarLinha(q, QStringLiteral("DELETE FROM impressoras WHERE id = ?"), {id});
    if (!f)
        definirUltimoErro(f.erro());
    return f;
}

// The map keys are what QML reads by name, so renaming one here breaks its users without a compile
// error.
QVariantList DatabaseManager::listarSeccoesInfoQml()
{
    QVariantList r;
    const QList<SeccaoInfo> lista = listarSeccoesInfo();
    for (const SeccaoInfo &s : lista) {
        r.append(QVariantMap{{QStringLiteral("id"), s.id},
                             {QStringLiteral("nome"), s.nome},
                             {QStringLiteral("impressora"), s.impressora},
                             {QStringLiteral("impressora_id"), s.impressora_id},
                             {QStringLiteral("ordem"), s.ordem},
                             {QStringLiteral("ativo"), s.ativo},
                             {QStringLiteral("modo_envio"), s.modo_envio}});
    }
    return r;
}

// Refused input and failed writes both arrive in the map's erro, so QML needs no second call to
// learn the reason.
QVariantMap DatabaseManager::gestaoSalvarSeccaoQml(int id, const QString &nome, int impressora_id, int ordem,
                                                   bool ativo, const QString &modoEnvio)
{
    QString erro;
    const bool ok = gestaoSalvarSeccao(id, nome, impressora_id, ordem, ativo, modoEnvio, &erro);
    return resultado(ok, erro);
}

// Only success or failure reaches QML here; the text of a failure stays with definirUltimoErro.
bool DatabaseManager::gestaoEliminarSeccaoQml(int id)
{
    return gestaoEliminarSeccao(id).ok();
}

QVariantList DatabaseManager::listarImpressorasInfoQml()
{
    QVariantList r;
    const QList<ImpressoraInfo> lista = listarImpressorasInfo();
    for (const ImpressoraInfo &i : lista) {
        r.append(QVariantMap{{QStringLiteral("id"), i.id},
                             {QStringLiteral("nome"), i.nome},
                             {QStringLiteral("tipo"), i.tipo},
                             {QStringLiteral("destino"), i.destino},
                             {QStringLiteral("ordem"), i.ordem},
                             {QStringLiteral("ativo"), i.ativo},
                             {QStringLiteral("por_defeito"), i.por_defeito}});
    }
    return r;
}

QVariantMap DatabaseManager::gestaoSalvarImpressoraQml(int id, const QString &nome, const QString &tipo,
                                                       const QString &destino, int ordem, bool ativo, bool porDefeito)
{
    QString erro;
    const bool ok = gestaoSalvarImpressora(id, nome, tipo, destino, ordem, ativo, porDefeito, &erro);
    return resultado(ok, erro);
}

bool DatabaseManager::gestaoEliminarImpressoraQml(int id)
{
    return gestaoEliminarImpressora(id).ok();
}

// Prints to the destination as passed in, without looking up a saved printer, so one can be tried
// before it is stored. verificarDestinoImpressora isn't applied here; a bad destination shows up
// as the error from imprimirTalao.
QVariantMap DatabaseManager::testarImpressoraQml(const QString &destino)
{
    const QString texto = QStringLiteral("TESTE DE IMPRESSORA\nTarvelo POS (Android)\n")
                          + Relogio::agora().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                          + QLatin1Char('\n');
    QString erro;
    const bool ok = PrinterManager::imprimirTalao(destino, texto, &erro);
    return resultado(ok, erro);
}

QVariantMap DatabaseManager::imprimirTextoQml(const QString &destino, const QString &texto)
{
    QString erro;
    const bool ok = PrinterManager::imprimirTalao(destino, texto, &erro);
    return resultado(ok, erro);
}
