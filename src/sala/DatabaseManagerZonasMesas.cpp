/*
 * Lists zones and tables for the configuration pages and writes the first-run layout. The listings
 * go from SQL rows to structs, and the Qml versions turn those structs into maps. The first-run
 * path checks that setup is still open and that the zones have names, opens a transaction, and has
 * gravarZonasMesasIniciais() replace the old layout inside it. The writer does not commit or undo
 * anything itself; configurarZonasMesasIniciais() does, according to the Feito it gets back.
 */
#include "db/DatabaseManager.h"

#include "db/CorrerSql.h"
#include "db/TransacaoBd.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "sala/ZonasMesas.h"
#include "sala/ZonasMesasIniciais.h"

#include <QSqlQuery>
#include <QVariant>

// Zones and tables are read and laid out on the station's own database,
// whatever its network role.

QList<ZonaInfo> DatabaseManager::listarZonasInfo()
{
    // A failed read returns an empty list, which looks the same as a shop without zones.
    QList<ZonaInfo> lista;
    QSqlQuery q(m_db);
    // The count is a subquery, so a zone without tables is still listed, with 0. Fields are read
    // by position below: a column added in the middle shifts the ones after it.
    if (!executarSql(q, QStringLiteral("SELECT z.id, z.nome, z.ordem, z.ativo, COALESCE(z.cobra_sdr, 0) AS cobra_sdr, "
                                       "COALESCE(z.takeaway, 0) AS takeaway, "
                                       "(SELECT COUNT(*) FROM mesas m WHERE m.zona_id = z.id) AS n_mesas "
                                       "FROM zonas z ORDER BY z.ordem, z.nome")))
        return lista;
    while (q.next()) {
        ZonaInfo z;
        z.id = q.value(0).toInt();
        z.nome = q.value(1).toString();
        z.ordem = q.value(2).toInt();
        z.ativo = q.value(3).toBool();
        z.cobra_sdr = q.value(4).toBool();
        z.takeaway = q.value(5).toBool();
        z.n_mesas = q.value(6).toInt();
        lista << z;
    }
    return lista;
}

QList<MesaInfo> DatabaseManager::listarMesasInfo()
{
    QList<MesaInfo> lista;
    QSqlQuery q(m_db);
    // The left join keeps tables whose zone does not exist; their zona_nome comes back empty, and
    // a NULL zona_id reads as 0.
    if (!executarSql(q, QStringLiteral("SELECT m.id, m.nome, m.lugares, m.zona_id, z.nome AS zona_nome, m.ordem, "
                                       "m.ativo, m.multi_conta FROM mesas m LEFT JOIN zonas z ON z.id = m.zona_id "
                                       "ORDER BY m.zona_id, m.ordem, m.nome")))
        return lista;
    while (q.next()) {
        MesaInfo m;
        m.id = q.value(0).toInt();
        m.nome = q.value(1).toString();
        m.lugares = q.value(2).toInt();
        m.zona_id = q.value(3).toInt();
        m.zona_nome = q.value(4).toString();
        m.ordem = q.value(5).toInt();
        m.ativo = q.value(6).toBool();
        m.multi_conta = q.value(7).toBool();
        lista << m;
    }
    return lista;
}

// The map keys are the names the QML side reads, so renaming one here must be matched there.
QVariantList DatabaseManager::listarZonasInfoQml()
{
    QVariantList r;
    for (const ZonaInfo &z : listarZonasInfo())
        r << QVariantMap{{QStringLiteral("id"), z.id},
                         {QStringLiteral("nome"), z.nome},
                         {QStringLiteral("ordem"), z.ordem},
                         {QStringLiteral("ativo"), z.ativo},
                         {QStringLiteral("n_mesas"), z.n_mesas},
                         {QStringLiteral("cobra_sdr"), z.cobra_sdr},
                         {QStringLiteral("takeaway"), z.takeaway}};
    return r;
}

QVariantList DatabaseManager::listarMesasInfoQml()
{
    QVariantList r;
    for (const MesaInfo &m : listarMesasInfo())
        r << QVariantMap{{QStringLiteral("id"), m.id},
                         {QStringLiteral("nome"), m.nome},
                         {QStringLiteral("lugares"), m.lugares},
                         {QStringLiteral("zona_id"), m.zona_id},
                         {QStringLiteral("zona_nome"), m.zona_nome},
                         {QStringLiteral("ordem"), m.ordem},
                         {QStringLiteral("ativo"), m.ativo},
                         {QStringLiteral("multi_conta"), m.multi_conta}};
    return r;
}

Feito gravarZonasMesasIniciais(const QSqlDatabase &db, const QList<ZonaInicial> &zonas)
{
    QString erro;
    // Puts the reason of a failed statement into the one erro that each return below passes on.
    const auto correr = [&erro](QSqlQuery &q, const QString &sql, const QVariantList &valores) {
        return correrSql(q, sql, valores, erro);
    };
    {
        // A table that holds an open account stays, with its old zone.
        QSqlQuery q(db);
        // The IS NOT NULL test matters: with a single NULL in the list, NOT IN is not true for any
        // row and no table would be deleted.
        if (!correr(q, QStringLiteral("DELETE FROM mesas WHERE id NOT IN "
                                      "(SELECT mesa_id FROM contas_abertas WHERE mesa_id IS NOT NULL)"), {}))
            return Falha{erro};
        QSqlQuery z(db);
        if (!correr(z, QStringLiteral("DELETE FROM zonas"), {}))
            return Falha{erro};
    }
    // Zones are ordered from 0 and tables from 1. A first zone "Sala" with 2 tables gets ordem 0,
    // and its tables "Sala 1" and "Sala 2" get ordem 1 and 2.
    for (int i = 0; i < zonas.size(); ++i) {
        const QString nome = textoSemControlo(zonas.at(i).nome).trimmed();
        QSqlQuery q(db);
        if (!correr(q, QStringLiteral("INSERT INTO zonas (nome, ordem, ativo) VALUES (?, ?, 1)"), {nome, i}))
            return Falha{erro};
        // Taken from the query that inserted the zone, before any table is written, as the tables
        // below need this id.
        const int zonaId = q.lastInsertId().toInt();
        // A count of 0 or less leaves the zone without tables.
        for (int n = 1; n <= zonas.at(i).mesas; ++n) {
            QSqlQuery m(db);
            // Both parts of the name go through one arg() call, so a zone name that contains "%2"
            // is not itself filled in with the number. New tables start active, with 4 seats and a
            // single account.
            if (!correr(m, QStringLiteral("INSERT INTO mesas (nome, lugares, zona_id, multi_conta, ativo, ordem) "
                                          "VALUES (?, 4, ?, 0, 1, ?)"),
                        {QStringLiteral("%1 %2").arg(nome, QString::number(n)), zonaId, n}))
                return Falha{erro};
        }
    }
    return {};
}

// Returns false with the reason in erro. The checks come before the transaction, so a refused
// layout leaves the database untouched.
bool DatabaseManager::configurarZonasMesasIniciais(const QList<ZonaInicial> &zonas, QString &erro)
{
    // The layout replaces existing zones and tables, so it is refused once setup is marked as
    // concluded.
    if (configStr(QStringLiteral("setup_concluido"), QStringLiteral("0")) == QLatin1String("1")) {
        erro = QStringLiteral("O assistente de primeiro arranque já foi concluído — operação bloqueada.");
        return false;
    }
    if (zonas.isEmpty()) {
        erro = QStringLiteral("Nenhuma zona indicada.");
        return false;
    }
    for (const ZonaInicial &z : zonas) {
        // Cleans the name just as the writer does, so a name made up of spaces or control
        // characters is refused here instead of being stored empty.
        if (textoSemControlo(z.nome).trimmed().isEmpty()) {
            erro = I18n::t(QStringLiteral("erro.nome_obrigatorio"));
            return false;
        }
    }
    TransacaoBd transacao(m_db);
    if (!transacao.aberta()) {
        erro = transacao.erro();
        return false;
    }
    // The old layout is already partly deleted when an insert fails, so the transaction is undone
    // before the error is reported.
    if (const Feito gravado = gravarZonasMesasIniciais(m_db, zonas); !gravado) {
        transacao.desfazer();
        erro = gravado.erro();
        definirUltimoErro(erro);
        return false;
    }
    // The new layout counts as written only after this commit; a failed one is reported to the
    // caller like any other failure.
    if (!transacao.confirmar()) {
        erro = transacao.erro();
        return false;
    }
    return true;
}

QVariantMap DatabaseManager::configurarZonasMesasIniciaisQml(const QVariantList &zonas)
{
    QList<ZonaInicial> lista;
    for (const QVariant &v : zonas) {
        const QVariantMap m = v.toMap();
        // A missing or non-numeric "mesas" becomes 0, a zone without tables. A missing "nome"
        // becomes empty and makes the whole layout fail.
        lista << ZonaInicial{m.value(QStringLiteral("nome")).toString(), m.value(QStringLiteral("mesas")).toInt()};
    }
    QString erro;
    const bool ok = configurarZonasMesasIniciais(lista, erro);
    return QVariantMap{{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}
