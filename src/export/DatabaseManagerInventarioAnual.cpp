// Annual stock inventory: the closed counts near a date, and the calculation,
// the file and its saving (CalculoInventarioAnual) on the shop connection.
#include "db/DatabaseManager.h"

#include "export/CalculoInventarioAnual.h"
#include "export/InventarioAnual.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QStandardPaths>

#include <cmath>

namespace {

// Must match both the reference moment built below and the first 19 characters of the stored
// dates.
const QString FORMATO_DATA_HORA = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString chave(const char *c)
{
    return QString::fromLatin1(c);
}

} // namespace

// The codes appear in this fixed order. Each one also forms its translation key, as in
// "invat.cat_M", so a new code needs a matching text.
QVariantList DatabaseManager::inventarioAnualCategoriasQml()
{
    QVariantList r;
    for (const char *c : {"M", "P", "A", "S", "T", "B"})
        r.append(QVariantMap{{chave("c"), chave(c)}, {chave("d"), I18n::t(QStringLiteral("invat.cat_") + chave(c))}});
    return r;
}

// Lists up to 60 closed counts, newest first, and marks at most one per warehouse as suggested for
// the reference date. A failed prepare or exec gives an empty list, the same as having no counts.
QVariantList DatabaseManager::inventarioAnualInventariosQml(const QString &dataRef)
{
    QHash<int, QString> nomes;
    const QList<ArmazemRede> rede = armazensRede();
    for (const ArmazemRede &a : rede)
        nomes.insert(a.id, a.nome);
    const int principal = armazemPrincipalId();
    // The end of the reference day. If dataRef does not parse, ref is invalid and nothing is
    // suggested, but the list is still filled.
    const QDateTime ref = QDateTime::fromString(dataRef + QStringLiteral(" 23:59:59"), FORMATO_DATA_HORA);

    QVariantList r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // A null or zero warehouse is read as the main one, and a count without an end date is dated
    // by its start.
    if (!q.prepare(QStringLiteral(
            "SELECT i.id, i.posto, i.numero, COALESCE(NULLIF(i.armazem_id,0), ?), COALESCE(i.data_fim, i.data_inicio) "
            "AS dt, (SELECT COUNT(*) FROM inventario_linhas l WHERE l.inventario_id = i.id), COALESCE(i.obs,'') "
            "FROM inventarios i WHERE i.estado = 'fechado' ORDER BY dt DESC, i.id DESC LIMIT 60")))
        return r;
    q.addBindValue(principal);
    if (!q.exec())
        return r;
    QSet<int> sugeridos;
    while (q.next()) {
        const int armazem = q.value(3).toInt();
        const QString data = q.value(4).toString();
        // Parsing needs an exact match with the format, so anything stored after the seconds is
        // cut off first.
        const QDateTime dt = QDateTime::fromString(data.left(19), FORMATO_DATA_HORA);
        bool sugerido = false;
        // The limit is 45 days in seconds (45 × 86400), before or after the reference. Rows arrive
        // newest first, so each warehouse's newest count inside the window is taken: with 2 and 20
        // January around a 31 December reference, 20 January is marked.
        if (ref.isValid() && dt.isValid() && std::llabs(ref.secsTo(dt)) <= 3888000LL
            && !sugeridos.contains(armazem)) {
            sugerido = true;
            sugeridos.insert(armazem);
        }
        QVariantMap e;
        e.insert(chave("id"), q.value(0).toLongLong());
        e.insert(chave("ref"), refInventario(q.value(1), q.value(2)));
        e.insert(chave("armazem_id"), armazem);
        // A warehouse missing from the network list is shown by its number, such as "#7".
        e.insert(chave("armazem"), nomes.value(armazem, QStringLiteral("#%1").arg(armazem)));
        e.insert(chave("fechado"), data.left(16));
        e.insert(chave("linhas"), q.value(5).toInt());
        e.insert(chave("obs"), q.value(6).toString());
        e.insert(chave("sugerido"), sugerido);
        r.append(e);
    }
    return r;
}

QVariantMap DatabaseManager::inventarioAnualCalcular(const QVariantMap &opcoes)
{
    return CalculoInventarioAnual(*this, opcoes).calcular(m_db);
}

QVariantMap DatabaseManager::inventarioAnualQml(const QVariantMap &opcoes)
{
    return inventarioAnualCalcular(opcoes);
}

QVariantMap DatabaseManager::inventarioAnualGerarFicheiro(const QVariantMap &opcoes)
{
    return CalculoInventarioAnual(*this, opcoes).gerarFicheiro(m_db);
}

// Generates the file once, then tries the download folder (or documents, if there is none) and
// after it the application's data folder. The first successful write ends the search.
QVariantMap DatabaseManager::inventarioAnualExportarQml(const QVariantMap &opcoes)
{
    QVariantMap r = inventarioAnualGerarFicheiro(opcoes);
    // Taken out before the check, so the raw bytes leave the map on success and failure alike.
    const QByteArray dados = r.take(chave("dados")).toByteArray();
    if (!r.value(chave("ok")).toBool())
        return r;
    const QString nome = r.value(chave("nome")).toString();
    QString pasta = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (pasta.isEmpty())
        pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QStringList pastas = {pasta, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)};
    QString erroPrimeiro;
    for (const QString &p : pastas) {
        if (p.isEmpty())
            continue;
        const QString caminho = QDir(p).filePath(nome);
        QDir().mkpath(p);
        QString erro;
        if (gravarFicheiroUtilizador(caminho, dados, erro)) {
            r.insert(chave("caminho"), QDir::fromNativeSeparators(QFileInfo(caminho).absoluteFilePath()));
            r.remove(chave("linhas"));
            return r;
        }
        // The first error is kept because it concerns the preferred folder.
        if (erroPrimeiro.isEmpty())
            erroPrimeiro = erro;
    }
    // Replaces the true left by the generation, which succeeded even though no folder took the
    // file.
    r.insert(chave("ok"), false);
    r.insert(chave("erro"), QStringLiteral("Não foi possível gravar o ficheiro: %1").arg(erroPrimeiro));
    return r;
}
