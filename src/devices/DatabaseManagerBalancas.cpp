// Scales of the shop (table balancas): listing, saving, deleting, and a
// one-off weight reading. Always the station's own database.
#include "db/DatabaseManager.h"

#include "db/CorrerSql.h"
#include "devices/BalancaInfo.h"
#include "devices/BalancaManager.h"
#include "i18n/I18n.h"

#include <QSqlError>
#include <QSqlQuery>

QList<BalancaInfo> DatabaseManager::listarBalancasInfo()
{
    QList<BalancaInfo> r;
    QSqlQuery q(m_db);
    // A failed query gives an empty list, which the caller cannot tell from a table without
    // scales.
    if (!executarSql(q, QStringLiteral("SELECT id, nome, tipo, destino, protocolo, modelo, ordem, ativo FROM balancas "
                                       "ORDER BY ordem, nome")))
        return r;
    while (q.next()) {
        BalancaInfo b;
        // Columns are read by position, so these indexes must follow the order of the SELECT.
        b.id = q.value(0).toInt();
        b.nome = q.value(1).toString();
        b.tipo = q.value(2).toString();
        b.destino = q.value(3).toString();
        b.protocolo = q.value(4).toString();
        b.modelo = q.value(5).toString();
        b.ordem = q.value(6).toInt();
        b.ativo = q.value(7).toInt() != 0;
        r.append(b);
    }
    return r;
}

bool DatabaseManager::gestaoSalvarBalanca(int id, const QString &nome, const QString &tipo, const QString &destino,
                                          const QString &protocolo, const QString &modelo, int ordem, bool ativo,
                                          QString &erro)
{
    if (nome.trimmed().isEmpty()) {
        erro = I18n::t(QStringLiteral("erro.nome_obrigatorio"));
        return false;
    }
    // Anything but the exact text "serie" is stored as "rede". The type does not steer a reading:
    // lerPeso goes by the form of the destination.
    const QString tipoGravar = tipo == QLatin1String("serie") ? QStringLiteral("serie") : QStringLiteral("rede");
    // A code that is not blank is stored as given; lerPeso trims and lower-cases it when reading.
    const QString protocoloGravar = protocolo.trimmed().isEmpty() ? QStringLiteral("generico") : protocolo;

    // An update of a row deleted meanwhile (another station, a pull) is not
    // reported as saved.
    QSqlQuery q(m_db);
    // The seven values fill the first seven placeholders of either statement. The eighth, uid in
    // the INSERT and id in the UPDATE, is not in the list and is left to db_gravarLinha. A new
    // column therefore goes before it in both statements, and at the same position in the list.
    // Both also set sync_pendente to 1.
    const Feito f = db_gravarLinha(
        q, id,
        QStringLiteral("INSERT INTO balancas (nome, tipo, destino, protocolo, modelo, ordem, ativo, uid, "
                       "sync_pendente) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)"),
        QStringLiteral("UPDATE balancas SET nome=?, tipo=?, destino=?, protocolo=?, modelo=?, ordem=?, ativo=?, "
                       "sync_pendente=1 WHERE id=?"),
        {nome, tipoGravar, destino, protocoloGravar, modelo.trimmed(), ordem, ativo ? 1 : 0});
    if (!f) {
        erro = f.erro();
        definirUltimoErro(erro);
    }
    return f.ok();
}

Feito DatabaseManager::gestaoEliminarBalanca(int id)
{
    QSqlQuery q(m_db);
    const Feito f = db_eliminarLinha(q, QStringLiteral("DELETE FROM balancas WHERE id = ?"), {id});
    if (!f)
        definirUltimoErro(f.erro());
    return f;
}

// The same rows in the same order, as maps whose keys are the names QML reads.
QVariantList DatabaseManager::listarBalancasInfoQml()
{
    QVariantList r;
    const QList<BalancaInfo> lista = listarBalancasInfo();
    for (const BalancaInfo &b : lista) {
        r.append(QVariantMap{{QStringLiteral("id"), b.id},
                             {QStringLiteral("nome"), b.nome},
                             {QStringLiteral("tipo"), b.tipo},
                             {QStringLiteral("destino"), b.destino},
                             {QStringLiteral("protocolo"), b.protocolo},
                             {QStringLiteral("modelo"), b.modelo},
                             {QStringLiteral("ordem"), b.ordem},
                             {QStringLiteral("ativo"), b.ativo}});
    }
    return r;
}

// QML cannot receive a reference parameter, so the result and its message travel in one map; erro
// is empty when ok is true.
QVariantMap DatabaseManager::gestaoSalvarBalancaQml(int id, const QString &nome, const QString &tipo,
                                                    const QString &destino, const QString &protocolo,
                                                    const QString &modelo, int ordem, bool ativo)
{
    QString erro;
    const bool ok = gestaoSalvarBalanca(id, nome, tipo, destino, protocolo, modelo, ordem, ativo, erro);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), erro}};
}

// Only success or failure is returned; the reason is kept through definirUltimoErro.
bool DatabaseManager::gestaoEliminarBalancaQml(int id)
{
    return gestaoEliminarBalanca(id).ok();
}

// Takes the destination itself rather than an id, so settings can be tried before they are saved.
// The call blocks its thread: over the network up to 3000 ms to connect, 2000 for the first bytes,
// 1000 for the rest and 500 to disconnect, about 6.5 seconds in all. On failure peso stays 0.0,
// which is also a valid weight, so ok has to be read first.
QVariantMap DatabaseManager::lerPesoBalancaQml(const QString &destino, const QString &protocolo)
{
    double peso = 0.0;
    QString erro;
    const bool ok = BalancaManager::lerPeso(destino, protocolo, &peso, &erro, 1500);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("peso"), peso}, {QStringLiteral("erro"), erro}};
}
