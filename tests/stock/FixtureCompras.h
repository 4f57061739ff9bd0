#pragma once

// Small data helpers shared by the purchasing tests: articles, suppliers, an
// open till and row counts on the shop database of a BdTeste.

#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "db/DbUid.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace fixture {

inline int artigo(BdTeste &bd, const QString &codigo, double stock = 0.0, double custoMedio = 0.0)
{
    QSqlQuery q(bd.db().ligacao());
    q.prepare("INSERT INTO artigos (codigo, designacao, stock, custo_medio, uid) VALUES (?, ?, ?, ?, ?)");
    q.addBindValue(codigo);
    q.addBindValue(QStringLiteral("Artigo ") + codigo);
    q.addBindValue(stock);
    q.addBindValue(custoMedio);
    q.addBindValue(db_novoUid());
    if (!q.exec()) {
        qWarning() << q.lastError().text();
        return 0;
    }
    return q.lastInsertId().toInt();
}

inline void stockArmazem(BdTeste &bd, int artigoId, int armazemId, double stock)
{
    QVERIFY(bd.exec(QStringLiteral("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES (%1, %2, %3)")
                        .arg(artigoId)
                        .arg(armazemId)
                        .arg(stock)));
}

// A supplier saved through the real writer; returns its uid.
inline QString fornecedor(BdTeste &bd, const QString &nome, const QString &nif = QString(), int prazo = 0)
{
    const QVariantMap r = bd.db().fornecedorGravarQml(
        {{"nome", nome}, {"contribuinte", nif}, {"prazo", prazo}});
    if (!r.value("ok").toBool()) {
        qWarning() << r;
        return QString();
    }
    return bd.valor(QStringLiteral("SELECT uid FROM fornecedores WHERE id = %1").arg(r.value("id").toInt()))
        .toString();
}

inline int contar(BdTeste &bd, const QString &tabela, const QString &onde = QStringLiteral("1=1"))
{
    return bd.valor(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(tabela, onde)).toInt();
}

inline QVariantMap linha(int artigoId, double qtd, double custo = 1.0, double iva = 0.0)
{
    return {{"artigo_id", artigoId}, {"quantidade", qtd}, {"custo_unit", custo}, {"iva", iva}};
}

// Opens the till of station 1 with the float given; returns the operator id.
inline int abrirCaixa(BdTeste &bd, double fundo)
{
    const int op = bd.valor("SELECT MIN(id) FROM utilizadores").toInt();
    QString erro;
    if (!bd.db().caixaAbrir(op, fundo, erro, 1))
        qWarning() << "caixa:" << erro;
    return op;
}

// From now on the next-number query of tabela fails while every other read and
// write of it works: the table goes behind a view whose "numero" cannot be
// read for the row whose uid is "veneno" (made from the row of id veneno).
inline bool avariarNumeracao(BdTeste &bd, const QString &tabela, qint64 veneno)
{
    QStringList colunas;
    {
        QSqlQuery q(bd.db().ligacao());
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(tabela)))
            return false;
        while (q.next())
            colunas << q.value(1).toString();
    }
    QStringList selecao, novos, atribuicoes;
    for (const QString &c : colunas) {
        selecao << (c == QLatin1String("numero")
                        ? QStringLiteral("CASE WHEN uid = 'veneno' THEN json_extract(uid, '$') ELSE numero END AS numero")
                        : c);
        novos << QStringLiteral("NEW.") + c;
        if (c != QLatin1String("id"))
            atribuicoes << QStringLiteral("%1 = NEW.%1").arg(c);
    }
    const QString real = tabela + QStringLiteral("_real");
    return bd.exec(QStringLiteral("UPDATE %1 SET uid = 'veneno' WHERE id = %2").arg(tabela).arg(veneno))
        && bd.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(tabela, real))
        && bd.exec(QStringLiteral("CREATE VIEW %1 AS SELECT %2 FROM %3").arg(tabela, selecao.join(", "), real))
        && bd.exec(QStringLiteral("CREATE TRIGGER %1_ins INSTEAD OF INSERT ON %1 BEGIN INSERT INTO %2 (%3) "
                                  "VALUES (%4); END")
                       .arg(tabela, real, colunas.join(", "), novos.join(", ")))
        && bd.exec(QStringLiteral("CREATE TRIGGER %1_upd INSTEAD OF UPDATE ON %1 BEGIN UPDATE %2 SET %3 "
                                  "WHERE id = OLD.id; END")
                       .arg(tabela, real, atribuicoes.join(", ")));
}

} // namespace fixture
