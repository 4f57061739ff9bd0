/*
 * Finds the VAT exemption reason, a code and its wording, for sale lines and whole documents. The
 * list of reasons comes from the fiscal_isencoes table, or from a built-in list when the table
 * yields nothing. isencaoLinhaVenda settles one line from its own reason, the SDR rule or the
 * article's record, in that order. mencoesIsencaoDocumento gathers the texts for a document,
 * preferring the reasons stored on its lines and resolving the given items only when none are
 * found.
 */
#include "db/DatabaseManager.h"

#include "comanda/ItemComanda.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/MotivoIsencao.h"

#include <QSet>
#include <QSqlQuery>

#include <cmath>

namespace {
const QString kMencaoSdr = QStringLiteral("Não sujeito - DL n.º 152-D/2017, de 11 de dezembro");

const QList<MotivoIsencao> &motivosEmbutidos()
{
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static const QList<MotivoIsencao> lista = [] {
        const char *const tabela[][2] = {
            {"M01", "Artigo 16.º n.º 6 do CIVA"},
            {"M02", "Artigo 6.º do Decreto-Lei n.º 198/90, de 19 de junho"},
            {"M04", "Isento artigo 13.º do CIVA"},
            {"M05", "Isento artigo 14.º do CIVA"},
            {"M06", "Isento artigo 15.º do CIVA"},
            {"M07", "Isento artigo 9.º do CIVA"},
            {"M09", "IVA – não confere direito a dedução"},
            {"M10", "IVA – regime de isenção"},
            {"M11", "Regime particular do tabaco"},
            {"M12", "Regime da margem de lucro – Agências de viagens"},
            {"M13", "Regime da margem de lucro – Bens em segunda mão"},
            {"M14", "Regime da margem de lucro – Objetos de arte"},
            {"M15", "Regime da margem de lucro – Objetos de coleção e antiguidades"},
            {"M16", "Isento artigo 14.º do RITI"},
            {"M19", "Outras isenções"},
            {"M20", "IVA – regime forfetário"},
            {"M21", "IVA – não confere direito à dedução (ou expressão similar)"},
            {"M25", "Mercadorias à consignação"},
            {"M30", "IVA - autoliquidação"},
            {"M31", "IVA - autoliquidação"},
            {"M32", "IVA - autoliquidação"},
            {"M33", "IVA - autoliquidação"},
            {"M34", "IVA - autoliquidação"},
            {"M35", "IVA - autoliquidação"},
            {"M40", "IVA - autoliquidação"},
            {"M41", "IVA - autoliquidação"},
            {"M42", "IVA - autoliquidação"},
            {"M43", "IVA - autoliquidação"},
            {"M44", "IVA – Regras específicas - artigo 6.º"},
            {"M45", "IVA – regime transfronteiriço de isenção"},
            {"M46", "IVA – e-TaxFree"},
            {"M99", "Não sujeito ou não tributado"},
        };
        QList<MotivoIsencao> r;
        for (const auto &linha : tabela) {
            MotivoIsencao m;
            m.codigo = QString::fromUtf8(linha[0]);
            m.mencao = QString::fromUtf8(linha[1]);
            // M15 alone has a separate mencao_saft; for the other codes both texts are the same.
            m.mencao_saft = m.codigo == QLatin1String("M15")
                                ? QStringLiteral("Regime da margem de lucro-Objetos de coleção e antiguidades")
                                : m.mencao;
            r.append(m);
        }
        return r;
    }();
    return lista;
}

// M07 gives "M07 - Isento artigo 9.º do CIVA"; a code without wording stands alone. Passing both
// values to one arg() call keeps a "%1" inside the wording from being replaced.
QString textoMencao(const QString &codigo, const QString &mencao)
{
    return mencao.isEmpty() ? codigo : QStringLiteral("%1 - %2").arg(codigo, mencao);
}
} // namespace

// The table and the built-in list are not merged: a single row in fiscal_isencoes replaces the
// whole built-in list. A failed query and an empty table both lead to the fallback.
QList<MotivoIsencao> DatabaseManager::motivosIsencao()
{
    QList<MotivoIsencao> r;
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("SELECT codigo, mencao, mencao_saft FROM fiscal_isencoes ORDER BY ordem, codigo"))) {
        while (q.next()) {
            MotivoIsencao m;
            m.codigo = q.value(0).toString();
            m.mencao = q.value(1).toString();
            m.mencao_saft = q.value(2).toString();
            r.append(m);
        }
    }
    return r.isEmpty() ? motivosEmbutidos() : r;
}

QVariantList DatabaseManager::motivosIsencaoQml()
{
    QVariantList r;
    const QList<MotivoIsencao> lista = motivosIsencao();
    for (const MotivoIsencao &m : lista)
        r.append(QVariantMap{{QStringLiteral("codigo"), m.codigo},
                             {QStringLiteral("mencao"), m.mencao},
                             {QStringLiteral("mencao_saft"), m.mencao_saft}});
    return r;
}

// Returns true when a code was found; mencao may still be empty then. Both outputs are cleared
// first, so a false result leaves no value from an earlier line. A reason on the line itself is
// taken whatever the module or rate, while the later steps need module PT and a zero rate.
bool DatabaseManager::isencaoLinhaVenda(const ItemComanda &item, QString &codigo, QString &mencao)
{
    codigo.clear();
    mencao.clear();
    // A reason already on the line wins (a blank one counts as none).
    if (!item.iva_isencao.trimmed().isEmpty()) {
        codigo = item.iva_isencao.trimmed().toUpper();
        mencao = item.iva_isencao_mencao;
        return true;
    }
    if (AppFiscal::modulo() != QLatin1String("PT"))
        return false;
    if (std::fabs(item.iva) > 1e-12)
        return false;
    // Decided before any query, so SDR lines need no article record. They take M99 with their own
    // wording, not the one in the list.
    if (item.codigo == QLatin1String("SDR")) {
        codigo = QStringLiteral("M99");
        mencao = kMencaoSdr;
        return true;
    }

    QSqlQuery q(m_db);
    // The id takes precedence over the code. When the id matches no row the search ends with false
    // and does not go on to try the code.
    if (item.artigo_id > 0) {
        if (!q.prepare(QStringLiteral("SELECT COALESCE(iva_isencao,'') FROM artigos WHERE id = ?")))
            return false;
        q.addBindValue(item.artigo_id);
    } else if (!item.codigo.isEmpty()) {
        // Several articles may share a code; sorting by apagado puts those not deleted first, and
        // a null counts as not deleted.
        if (!q.prepare(QStringLiteral("SELECT COALESCE(iva_isencao,'') FROM artigos WHERE codigo = ? "
                                      "ORDER BY COALESCE(apagado,0) LIMIT 1")))
            return false;
        q.addBindValue(item.codigo);
    } else {
        return false;
    }
    if (!q.exec() || !q.next())
        return false;
    const QString valor = q.value(0).toString().trimmed().toUpper();
    if (valor.isEmpty())
        return false;
    codigo = valor;
    const QList<MotivoIsencao> lista = motivosIsencao();
    for (const MotivoIsencao &m : lista) {
        // The article's code was upper-cased above but the table's codes are taken as stored, so
        // case is ignored here. A code missing from the list is still returned, with an empty
        // mencao.
        if (m.codigo.compare(codigo, Qt::CaseInsensitive) == 0) {
            mencao = m.mencao;
            break;
        }
    }
    return true;
}

// Each code appears once, in the order first met. With docId at 0 or below, only itens is used.
QStringList DatabaseManager::mencoesIsencaoDocumento(const QList<ItemComanda> &itens, qint64 docId)
{
    QStringList r;
    QSet<QString> vistos;
    if (docId > 0) {
        QSqlQuery q(m_db);
        if (q.prepare(QStringLiteral("SELECT iva_isencao, COALESCE(iva_isencao_mencao,'') FROM doc_linhas "
                                     "WHERE doc_id = ? AND COALESCE(iva_isencao,'') <> '' ORDER BY linha_f"))) {
            q.addBindValue(docId);
            if (q.exec()) {
                while (q.next()) {
                    const QString codigo = q.value(0).toString().trimmed().toUpper();
                    // The first line with a code sets its wording: two M07 lines with different
                    // texts yield one entry, with the text of the lower linha_f.
                    if (vistos.contains(codigo))
                        continue;
                    vistos.insert(codigo);
                    r.append(textoMencao(codigo, q.value(1).toString()));
                }
            }
        }
        // Stored reasons are final, so itens is not mixed in. A failed query, or a document with
        // no reason on its lines, goes on to itens with vistos still empty.
        if (!r.isEmpty())
            return r;
    }
    for (const ItemComanda &it : itens) {
        QString codigo, mencao;
        if (!isencaoLinhaVenda(it, codigo, mencao) || vistos.contains(codigo))
            continue;
        vistos.insert(codigo);
        r.append(textoMencao(codigo, mencao));
    }
    return r;
}
