/*
 * Works out the deposit owed on a list of items and adds it to the sale as a single line with code
 * "SDR". regraSdrMesa() decides for the table or counter whether the deposit is charged and
 * whether takeaway VAT applies. Each method calls artigoDepositoSdr() before it reads the m_sdr
 * members, and that order must be kept. Deposit lines already in the input are skipped and the
 * quantity is counted afresh, so applying the rules again does not add the deposit twice.
 */
#include "db/DatabaseManager.h"

#include "comanda/ItemComanda.h"
#include "db/Arredondamento.h"
#include "fiscal/AppFiscal.h"
#include "sala/RegraSdr.h"

namespace {
const QString kCodigoSdr = QStringLiteral("SDR");
}

double DatabaseManager::precoDepositoSdr()
{
    artigoDepositoSdr();
    return m_sdrPrecoUnit;
}

// Gives a number of deposit units, not an amount of money: 2 of an article with 6 units each count
// as 12. It is 0 when the rule does not charge.
double DatabaseManager::totaisSdr(const QList<ItemComanda> &itens, int mesa_id, bool takeawayBalcao)
{
    const RegraSdr regra = regraSdrMesa(mesa_id, takeawayBalcao);
    if (!regra.cobra)
        return 0.0;
    artigoDepositoSdr();
    double qtd = 0.0;
    for (const ItemComanda &it : itens) {
        if (it.codigo == kCodigoSdr)
            continue;
        const auto a = m_sdrArtigos.constFind(it.artigo_id);
        if (a != m_sdrArtigos.cend() && a->taxaSdr)
            qtd += a->sdrUnidades * it.quantidade;
    }
    return qtd;
}

// Returns a new list and leaves the one received as it is. Articles absent from m_sdrArtigos pass
// through unchanged.
QList<ItemComanda> DatabaseManager::aplicarSdrItens(const QList<ItemComanda> &itens, int mesa_id,
                                                     bool takeawayBalcao)
{
    const RegraSdr regra = regraSdrMesa(mesa_id, takeawayBalcao);
    artigoDepositoSdr();
    QList<ItemComanda> r;
    r.reserve(itens.size() + 1);
    double qtd = 0.0;
    for (const ItemComanda &it : itens) {
        if (it.codigo == kCodigoSdr)
            continue;
        ItemComanda c = it;
        const auto a = m_sdrArtigos.constFind(it.artigo_id);
        if (a != m_sdrArtigos.cend()) {
            // Takeaway VAT does not depend on the deposit: the rate changes even when nothing is
            // charged. An article without a takeaway code keeps its own rate.
            if (regra.takeaway && !a->ivaTakeawayCodigo.isEmpty())
                c.iva = AppFiscal::taxaPorCodigo(a->ivaTakeawayCodigo);
            if (regra.cobra && a->taxaSdr)
                qtd += a->sdrUnidades * it.quantidade;
        }
        r.append(c);
    }
    // Added last, without VAT, and only for a quantity above zero, so a sum of zero or less gives
    // no deposit line.
    if (qtd > 0.0) {
        ItemComanda d;
        d.artigo_id = m_sdrArtigoId;
        d.codigo = kCodigoSdr;
        d.designacao = m_sdrArtigoDesignacao;
        d.preco_unit = m_sdrPrecoUnit;
        d.iva = 0.0;
        d.quantidade = qtd;
        r.append(d);
    }
    return r;
}

// The same rules as aplicarSdrItens(), on QML maps, so a change to one must be made in the other.
// Keys it does not know stay in each map.
QVariantList DatabaseManager::aplicarRegrasVendaQml(const QVariantList &itens, int mesa_id, bool takeawayBalcao)
{
    const RegraSdr regra = regraSdrMesa(mesa_id, takeawayBalcao);
    artigoDepositoSdr();
    QVariantList r;
    double qtd = 0.0;
    for (const QVariant &v : itens) {
        QVariantMap m = v.toMap();
        if (m.value(QStringLiteral("codigo")).toString() == kCodigoSdr)
            continue;
        const auto a = m_sdrArtigos.constFind(m.value(QStringLiteral("artigo_id")).toInt());
        if (a != m_sdrArtigos.cend()) {
            if (regra.takeaway && !a->ivaTakeawayCodigo.isEmpty())
                m.insert(QStringLiteral("iva"), AppFiscal::taxaPorCodigo(a->ivaTakeawayCodigo));
            // A map without "quantidade" counts as one.
            if (regra.cobra && a->taxaSdr)
                qtd += a->sdrUnidades * m.value(QStringLiteral("quantidade"), 1.0).toDouble();
        }
        r.append(m);
    }
    if (qtd > 0.0) {
        QVariantMap d;
        d.insert(QStringLiteral("artigo_id"), m_sdrArtigoId);
        d.insert(QStringLiteral("codigo"), kCodigoSdr);
        d.insert(QStringLiteral("designacao"), m_sdrArtigoDesignacao);
        d.insert(QStringLiteral("preco_unit"), m_sdrPrecoUnit);
        d.insert(QStringLiteral("iva"), 0.0);
        d.insert(QStringLiteral("quantidade"), qtd);
        d.insert(QStringLiteral("desconto_pct"), 0.0);
        d.insert(QStringLiteral("desconto_val"), 0.0);
        d.insert(QStringLiteral("comentarios"), QVariantList());
        r.append(d);
    }
    return r;
}

// Totals for display, counted as in aplicarRegrasVendaQml() but without changing any item. When
// nothing is charged, the quantity and value are 0.
QVariantMap DatabaseManager::sdrResumoQml(const QVariantList &itens, int mesa_id, bool takeawayBalcao)
{
    const RegraSdr regra = regraSdrMesa(mesa_id, takeawayBalcao);
    artigoDepositoSdr();
    double qtd = 0.0;
    if (regra.cobra) {
        for (const QVariant &v : itens) {
            const QVariantMap m = v.toMap();
            if (m.value(QStringLiteral("codigo")).toString() == kCodigoSdr)
                continue;
            const auto a = m_sdrArtigos.constFind(m.value(QStringLiteral("artigo_id")).toInt());
            if (a != m_sdrArtigos.cend() && a->taxaSdr)
                qtd += a->sdrUnidades * m.value(QStringLiteral("quantidade"), 1.0).toDouble();
        }
    }
    QVariantMap r;
    r.insert(QStringLiteral("qtd"), qtd);
    // Rounded once, on the whole product: 12 units at 0.10 give 1.20.
    r.insert(QStringLiteral("valor"), arredondarCentimos(qtd * m_sdrPrecoUnit));
    r.insert(QStringLiteral("cobra"), regra.cobra);
    r.insert(QStringLiteral("takeaway"), regra.takeaway);
    return r;
}
