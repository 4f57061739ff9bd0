/*
 * Writes the setting and, where it applies, the users' PIN-change marks under one transaction.
 * Each failure returns before confirmar succeeds, with the error text in erro.
 */
#include "operadores/SegurancaReforcada.h"

#include "db/DatabaseManager.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"

#include <QSqlQuery>
#include <QVariant>

bool definirSegurancaReforcada(DatabaseManager &db, bool ligar, QString &erro)
{
    TransacaoBd tr(db.ligacao());
    if (!tr.aberta()) {
        erro = tr.erro();
        return false;
    }
    QSqlQuery q(db.ligacao());
    // The upsert creates the row the first time and overwrites it afterwards, relying on chave
    // being unique.
    if (!q.prepare(QStringLiteral("INSERT INTO config (chave, valor) VALUES ('seguranca_reforcada', ?) "
                                  "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor"))) {
        erro = textoErroSql(q);
        return false;
    }
    q.addBindValue(ligar ? QStringLiteral("1") : QStringLiteral("0"));
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    // Switching off leaves existing marks alone. sync_pendente is set along with pin_alterar in
    // the same rows.
    if (ligar && !db.modoTerminal()
        && !q.exec(QStringLiteral("UPDATE utilizadores SET pin_alterar = 1, sync_pendente = 1 "
                                  "WHERE ativo = 1 AND pin_code IS NOT NULL AND pin_code <> ''"))) {
        erro = textoErroSql(q);
        return false;
    }
    if (!tr.confirmar()) {
        erro = tr.erro();
        return false;
    }
    return true;
}
