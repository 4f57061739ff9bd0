/*
 * Looks a barcode up among the live rows of artigo_barcodes, so that a caller can tell a free code
 * from a taken one and from a read that failed.
 */
#include "catalogo/BarcodeEmUso.h"

#include "db/ErroSql.h"

#include <QSqlQuery>
#include <QVariant>

Resultado<std::optional<BarcodeEmUso>> db_barcodeEmUso(const QSqlDatabase &db, const QString &codigo)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The left join keeps a row whose article no longer exists; an inner join would report its
    // code as free.
    if (!q.prepare(QStringLiteral("SELECT b.id, COALESCE(a.designacao, '') FROM artigo_barcodes b "
                                  "LEFT JOIN artigos a ON a.uid = b.artigo_uid "
                                  "WHERE b.codigo = ? AND COALESCE(b.apagado,0) = 0 LIMIT 1")))
        return Falha{textoErroSql(q)};
    q.addBindValue(codigo.trimmed());
    if (!q.exec())
        return Falha{textoErroSql(q)};
    if (!q.next())
        return std::optional<BarcodeEmUso>();
    BarcodeEmUso b;
    b.id = q.value(0).toInt();
    b.artigo = q.value(1).toString();
    if (b.artigo.isEmpty())
        b.artigo = QStringLiteral("?");
    return std::optional<BarcodeEmUso>(b);
}
