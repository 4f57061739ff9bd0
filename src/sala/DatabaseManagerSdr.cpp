/*
 * Keeps two short-lived caches for the packaging deposit: the article data with the deposit's own
 * article, and the rule of one table. Each has its own time stamp and is read again once that
 * stamp is a minute old. The two methods share the age test but no cached data, so refreshing one
 * leaves the other as it was.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "sala/Artigo.h"
#include "sala/Mesa.h"
#include "sala/RegraSdr.h"

#include <QDateTime>

namespace {
constexpr qint64 kValidadeMs = 60000;

// A stamp of 0 counts as nothing loaded, and one later than agora (clock set back) as expired.
// Loaded at 1000, the data serves until 60999; at 61000 the age is 60000 and it is read again.
bool recente(qint64 em, qint64 agora)
{
    const qint64 idade = agora - em;
    return em > 0 && idade >= 0 && idade < kValidadeMs;
}
} // namespace

// Returns the time of the load, not an article id; the results are left in the m_sdr members.
qint64 DatabaseManager::artigoDepositoSdr()
{
    const qint64 agora = Relogio::agoraMs();
    if (recente(m_sdrCarregadoEm, agora))
        return m_sdrCarregadoEm;

    // A list that could not be read does not become "no deposit articles":
    // what was read before stays, and the next call reads again.
    bool lido = false;
    const QList<Artigo> lista = artigos(false, &lido);
    if (!lido)
        return m_sdrCarregadoEm;
    m_sdrArtigos.clear();
    for (const Artigo &a : lista) {
        // An id absent from the map therefore has neither the deposit nor a take-away VAT code.
        if (!a.taxa_sdr && a.iva_takeaway_codigo.isEmpty())
            continue;
        ArtigoDepositoSdr d;
        d.taxaSdr = a.taxa_sdr;
        d.sdrUnidades = qMax(1, a.sdr_unidades);
        d.ivaTakeawayCodigo = a.iva_takeaway_codigo;
        m_sdrArtigos.insert(a.id, d);
    }

    // Defaults go in first, so a missing "SDR" article or a failed query leaves id 0 and 0.10
    // instead of the previous values.
    m_sdrArtigoId = 0;
    m_sdrArtigoDesignacao = QStringLiteral("Depósito SDR (embalagem)");
    m_sdrPrecoUnit = 0.10;
    {
        // Read from this station's own catalogue, on a terminal too.
        QSqlQuery q(m_db);
        if (q.prepare(QStringLiteral("SELECT id, designacao, preco1 FROM artigos "
                                     "WHERE codigo = ? AND COALESCE(apagado,0) = 0 ORDER BY id LIMIT 1"))) {
            q.addBindValue(QStringLiteral("SDR"));
            if (q.exec() && q.next()) {
                m_sdrArtigoId = q.value(0).toInt();
                const QString nome = q.value(1).toString();
                if (!nome.trimmed().isEmpty())
                    m_sdrArtigoDesignacao = nome;
                const double preco = q.value(2).toDouble();
                if (preco > 0.0)
                    m_sdrPrecoUnit = preco;
            }
        }
    }
    m_sdrCarregadoEm = agora;
    return m_sdrCarregadoEm;
}

RegraSdr DatabaseManager::regraSdrMesa(int mesa_id, bool takeawayBalcao)
{
    RegraSdr r;
    // Without a table the caller's flag decides both fields, and the cached table is left
    // untouched.
    if (mesa_id <= 0) {
        r.cobra = takeawayBalcao;
        r.takeaway = takeawayBalcao;
        return r;
    }
    const qint64 agora = Relogio::agoraMs();
    if (m_sdrZonaMesaId == mesa_id && recente(m_sdrZonaEm, agora)) {
        r.cobra = m_sdrZonaCobra;
        r.takeaway = m_sdrZonaTakeaway;
        return r;
    }
    const QList<Mesa> lista = mesas();
    for (const Mesa &m : lista) {
        if (m.id == mesa_id) {
            r.takeaway = m.zona_takeaway;
            // A take-away zone charges the deposit even when its own deposit flag is off.
            r.cobra = m.zona_cobra_sdr || m.zona_takeaway;
            break;
        }
    }
    // One table is remembered at a time, so asking for another one reads mesas() again. A table
    // not found is remembered too, with both flags false.
    m_sdrZonaMesaId = mesa_id;
    m_sdrZonaCobra = r.cobra;
    m_sdrZonaTakeaway = r.takeaway;
    m_sdrZonaEm = agora;
    return r;
}
