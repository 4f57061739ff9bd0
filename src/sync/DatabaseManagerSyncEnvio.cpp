/*
 * Gathers the rows still waiting for upload into one JSON packet and, after the upload, records
 * which of them arrived. A table is tracked either by a cursor in the config, holding the highest
 * id sent, or by a sync_pendente flag on each row; an empty cursor key selects the flag.
 * Confirmation needs the same TabelaSync that was sent, because it takes the ids and compares the
 * row contents from it.
 */
#include "db/DatabaseManager.h"

#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "sync/DbSync.h"

#include <QDebug>
#include <QHash>
#include <QSqlQuery>

QJsonObject DatabaseManager::syncRecolherPendentes(int limite)
{
    // The limit applies to each table separately, not to the packet as a whole.
    QJsonObject pacote;
    for (const QString &tabela : db_tabelasPacoteSync())
        pacote.insert(tabela, syncRecolherTabela(tabela, limite).json());
    return pacote;
}

TabelaSync DatabaseManager::syncRecolherTabela(const QString &tabela, int limite)
{
    const QString chave = db_chaveCursorSync(tabela);
    if (chave.isEmpty())
        return db_pendentesPorFlag(m_db, tabela, limite);
    const qint64 cursor = db_cursorDeTexto(configStr(chave, QStringLiteral("0")));
    // A till session is collected only once it is closed, so an open one stays out of the packet.
    const QString condicao =
        tabela == QLatin1String("caixa_sessao") ? QStringLiteral("AND estado = 'fechada'") : QString();
    return db_pendentesPorCursor(m_db, tabela, cursor, limite, condicao);
}

bool DatabaseManager::syncConfirmarTabela(const QString &tabela, const TabelaSync &linhas, QString *erro)
{
    // Nothing to confirm counts as success. The list check also matters because the table name is
    // later pasted into SQL, where it cannot be a bound value.
    if (linhas.isEmpty() || !db_tabelasPacoteSync().contains(tabela))
        return true;
    const auto falhar = [&](const QString &texto) {
        qWarning().noquote() << "Sync: confirmação de" << tabela << "não gravada —" << texto;
        if (erro)
            *erro = texto;
        return false;
    };
    TransacaoBd tx(m_db);
    if (!tx.aberta())
        return falhar(tx.erro());

    const QString chave = db_chaveCursorSync(tabela);
    if (!chave.isEmpty()) {
        // Sent ids 7, 12 and 9 store 12 as the cursor. With no id above 0 the stored cursor stays
        // as it is.
        qint64 maior = 0;
        for (int i = 0; i < linhas.size(); ++i)
            maior = qMax(maior, linhas.id(i));
        if (maior > 0 && !configSet(chave, QString::number(maior)))
            return falhar(ultimoErro());
        if (!tx.confirmar())
            return falhar(tx.erro());
        return true;
    }

    // Flags: only rows still as they were sent; a row changed while its upload
    // was in flight keeps its flag and goes with the next upload.
    QList<qint64> ids;
    for (int i = 0; i < linhas.size(); ++i)
        ids << linhas.id(i);
    // Tells a failed read apart from one that found no flagged rows, which would otherwise both
    // give an empty result.
    bool lido = false;
    const TabelaSync atuais = db_pendentesPorFlag(m_db, tabela, 0, ids, &lido);
    if (!lido)
        return falhar(QStringLiteral("releitura falhou"));
    // Maps an id to its position in the fresh read, since that position can differ from the one in
    // the sent rows.
    QHash<qint64, int> porId;
    for (int j = 0; j < atuais.size(); ++j)
        porId.insert(atuais.id(j), j);

    const bool clientes = tabela == QLatin1String("clientes");
    const bool grupos = tabela == QLatin1String("grupos_opcoes");
    QSqlQuery limpar(m_db);
    if (!limpar.prepare(clientes ? QStringLiteral("UPDATE clientes SET sync_pendente = 0, sincronizado = 1 WHERE id = ?")
                                 : QStringLiteral("UPDATE %1 SET sync_pendente = 0 WHERE id = ?").arg(tabela)))
        return falhar(textoErroSql(limpar));
    QSqlQuery apagar(m_db);
    for (int i = 0; i < linhas.size(); ++i) {
        const qint64 id = linhas.id(i);
        const auto atual = porId.constFind(id);
        if (atual == porId.constEnd() || !linhas.igual(i, atuais, *atual))
            continue;
        limpar.addBindValue(id);
        // A failure on one row is logged and skipped; the other rows are still committed.
        if (!limpar.exec()) {
            qWarning().noquote() << "Sync: flag de" << tabela << id << "não limpa —" << textoErroSql(limpar);
            continue;
        }
        // A deleted group stays as a marked row until its deletion has been uploaded. Only then
        // are its links and the row itself removed, with the mark checked again in the table.
        if (grupos && linhas.valor(i, QStringLiteral("eliminado")).toInt() == 1) {
            for (const QString &sql :
                 {QStringLiteral("DELETE FROM opcoes_grupo_itens WHERE grupo_id = ?"),
                  QStringLiteral("DELETE FROM artigo_grupos_opcoes WHERE grupo_id = ?"),
                  QStringLiteral("DELETE FROM grupos_opcoes WHERE id = ? AND COALESCE(eliminado, 0) = 1")}) {
                apagar.prepare(sql);
                apagar.addBindValue(id);
                if (!apagar.exec())
                    qWarning().noquote() << "Sync: grupo eliminado" << id << "não apagado —" << textoErroSql(apagar);
            }
        }
    }
    // Sweeps the whole table, not just the sent rows; the flag test keeps deleted barcodes that
    // still await upload.
    if (tabela == QLatin1String("artigo_barcodes")
        && !apagar.exec(QStringLiteral("DELETE FROM artigo_barcodes WHERE COALESCE(apagado, 0) = 1 AND sync_pendente = 0")))
        qWarning().noquote() << "Sync: códigos apagados não removidos —" << textoErroSql(apagar);
    if (!tx.confirmar())
        return falhar(tx.erro());
    return true;
}

void DatabaseManager::syncConfirmarEnvio(const QMap<QString, TabelaSync> &enviado)
{
    // Each table has its own transaction, so one failure does not undo or stop the others. The
    // result can be dropped because the failure is already logged.
    for (const QString &tabela : db_ordemConfirmacaoSync())
        if (enviado.contains(tabela))
            (void)syncConfirmarTabela(tabela, enviado.value(tabela));
}
