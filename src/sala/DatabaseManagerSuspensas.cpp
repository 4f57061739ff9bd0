/*
 * Parks sales as open accounts whose mesa_id is -1 and hands them back. Suspending opens the
 * account and then stores its lines, closing it again if the lines cannot be stored. Recalling
 * works the other way round: the lines are read first, then the row is deleted, and the deletion
 * decides which station gets the sale. Failures leave their reason in the last error, and the Qml
 * methods only convert lines and accounts to and from maps.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "comanda/ItemComandaJson.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"
#include "sala/ContaAberta.h"

#include <QDebug>
#include <QSqlError>
#include <QTime>

namespace {
const QString kJaNaoExiste = QStringLiteral("venda suspensa já não existe (recuperada noutro posto?)");
}

QList<ContaAberta> DatabaseManager::vendasSuspensas()
{
    QList<ContaAberta> r;
    const QList<ContaAberta> todas = contasAbertas(-1);
    // An account without lines is left out, such as one that suspenderVenda() has opened but not
    // yet filled.
    for (const ContaAberta &c : todas)
        if (!c.itens.isEmpty())
            r << c;
    return r;
}

int DatabaseManager::vendasSuspensasContagem()
{
    return vendasSuspensas().size();
}

// Returns the account id, or -1 with nothing parked unless closing the half-made account fails as
// well, which is logged.
int DatabaseManager::suspenderVenda(const QList<ItemComanda> &itens, double total, int operador_id,
                                    const QString &nome)
{
    if (itens.isEmpty()) {
        definirUltimoErro(QStringLiteral("venda vazia"));
        return -1;
    }
    const QString hora = Relogio::agora().time().toString(QStringLiteral("HH:mm"));
    // The cut applies to the name alone: with " · 14:05" added, a label can reach 58 characters.
    QString ref = nome.trimmed().left(50);
    // With three sales waiting, an unnamed one is labelled "4 · 14:05". The number is just a
    // label; the account id identifies the sale.
    if (ref.isEmpty())
        ref = QString::number(vendasSuspensasContagem() + 1);
    const QString label = ref + QStringLiteral(" \u00B7 ") + hora;

    const int id = abrirConta(-1, operador_id, label);
    if (id <= 0)
        return -1;
    if (!atualizarConta(id, itens, total)) {
        // Closing the account can replace the last error, so the reason for the failed update is
        // kept and put back afterwards.
        const QString erro = ultimoErro();
        if (!fecharConta(id))
            qWarning() << "DB: conta suspensa" << id << "ficou aberta:" << ultimoErro();
        definirUltimoErro(erro);
        return -1;
    }
    return id;
}

bool DatabaseManager::eliminarVendaSuspensa(int conta_id)
{
    // With a remote server the row is removed there. A call that succeeds without removing
    // anything means the sale was already gone, which is reported as a failure, as in the local
    // branch.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool removida = false;
        if (!s->fecharConta(conta_id, &removida)) {
            definirUltimoErro(s->ultimoErro());
            return false;
        }
        if (!removida) {
            definirUltimoErro(kJaNaoExiste);
            return false;
        }
        return true;
    }
    QSqlQuery q(m_db);
    // The mesa_id condition keeps an account that belongs to a real table from being deleted
    // through this method.
    if (!q.prepare(QStringLiteral("DELETE FROM contas_abertas WHERE id = :id AND mesa_id = -1"))) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    q.bindValue(QStringLiteral(":id"), conta_id);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    if (q.numRowsAffected() != 1) {
        // Taken back by another station between the read and the deletion.
        definirUltimoErro(kJaNaoExiste);
        return false;
    }
    return true;
}

// ok separates a recalled sale from a failure, as the returned list alone cannot. The lines come
// from the copy read before the deletion, so they outlive the row.
QList<ItemComanda> DatabaseManager::recuperarVenda(int conta_id, bool *ok)
{
    if (ok)
        *ok = false;
    const QList<ContaAberta> todas = contasAbertas(-1);
    for (const ContaAberta &c : todas) {
        if (c.id != conta_id || c.mesa_id != -1)
            continue;
        // Only the caller whose deletion removed the row gets the lines.
        if (!eliminarVendaSuspensa(conta_id))
            return {};
        if (ok)
            *ok = true;
        return c.itens;
    }
    definirUltimoErro(kJaNaoExiste);
    return {};
}

QVariantList DatabaseManager::vendasSuspensasQml()
{
    QVariantList r;
    const QList<ContaAberta> lista = vendasSuspensas();
    for (const ContaAberta &c : lista) {
        // Quantities are summed while "linhas" counts lines: lines of 2 and 0.5 give "artigos" 2.5
        // and "linhas" 2.
        double artigos = 0.0;
        for (const ItemComanda &it : c.itens)
            artigos += it.quantidade;
        QVariantMap m;
        m.insert(QStringLiteral("id"), c.id);
        m.insert(QStringLiteral("label"), c.label);
        m.insert(QStringLiteral("total"), c.total);
        m.insert(QStringLiteral("linhas"), static_cast<qint64>(c.itens.size()));
        m.insert(QStringLiteral("artigos"), artigos);
        r << m;
    }
    return r;
}

int DatabaseManager::suspenderVendaQml(const QVariantList &itens, double total, int operador_id,
                                       const QString &nome)
{
    return suspenderVenda(itensDeMapas(itens), total, operador_id, nome);
}

QVariantList DatabaseManager::recuperarVendaQml(int conta_id)
{
    bool ok = false;
    const QList<ItemComanda> itens = recuperarVenda(conta_id, &ok);
    // The ok flag is lost here: a failure reaches the caller as an empty list, with its reason in
    // the last error.
    return ok ? itensParaMapas(itens) : QVariantList();
}
