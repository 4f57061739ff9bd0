/*
 * Saves the barcodes edited with an article through one helper that wraps each database call in
 * its own savepoint and gathers failures as text, so one bad code does not stop the rest.
 */
#include "catalogo/ArtigoBarcodeEdicao.h"

#include "db/DatabaseManager.h"
#include "db/TransacaoBd.h"

#include <functional>

QStringList gravarBarcodesArtigo(DatabaseManager &db, int artigoId, const QList<ArtigoBarcodeEdicao> &lista)
{
    QStringList erros;
    // Returns early only when f and confirmar both succeed. If f succeeds without leaving text but
    // confirmar fails, the savepoint's own error is reported.
    const auto escrever = [&](const ArtigoBarcodeEdicao &b, const std::function<bool(QString *)> &f) {
        TransacaoBd sp(db.ligacao(), QStringLiteral("barcode_editor"));
        QString erro;
        if (!sp.aberta())
            erro = sp.erro();
        else if (f(&erro) && sp.confirmar())
            return;
        else if (erro.isEmpty())
            erro = sp.erro();
        erros << b.codigo + QStringLiteral(": ") + erro;
    };
    // An entry added and removed before saving (id 0, apagado) matches none of the three
    // conditions, so nothing is written for it.
    for (const ArtigoBarcodeEdicao &b : lista)
        if (b.apagado && b.id >= 1)
            escrever(b, [&](QString *e) { return db.artigoBarcodeApagar(b.id, e); });
    for (const ArtigoBarcodeEdicao &b : lista)
        if (!b.apagado && b.id >= 1 && b.alterado)
            escrever(b, [&](QString *e) {
                return db.artigoBarcodeAtualizar(b.id, b.codigo, b.quantidade, b.temPrecoOverride, b.precoOverride, e);
            });
    for (const ArtigoBarcodeEdicao &b : lista)
        if (!b.apagado && b.id < 1)
            escrever(b, [&](QString *e) {
                return db.artigoBarcodeCriar(artigoId, b.codigo, b.quantidade, b.temPrecoOverride, b.precoOverride, e);
            });
    return erros;
}
