#pragma once

#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariantList>

// A shop file with nothing but the articles, barcodes, families and label
// templates a label test puts in.
inline bool limparLojaEtiquetas(BdTeste &b)
{
    for (const char *t : {"artigos", "artigo_barcodes", "familias", "etiqueta_modelos", "etiquetas_impressas",
                          "etiquetas_preco_ref"})
        if (!b.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t))))
            return false;
    AppFiscal::carregar(&b.db());
    return true;
}

// One article with uid "uid-" + codigo; more columns and their SQL values
// may follow ("familia, iva", "3, 6"). Returns its id (0 on failure).
inline int novoArtigo(BdTeste &b, const QString &codigo, const QString &designacao, double preco,
                      const QString &colunas = QString(), const QString &valores = QString())
{
    const QString sql = QStringLiteral("INSERT INTO artigos (codigo, designacao, preco1, uid%1) VALUES (?, ?, ?, ?%2)")
                            .arg(colunas.isEmpty() ? QString() : QStringLiteral(", ") + colunas,
                                 valores.isEmpty() ? QString() : QStringLiteral(", ") + valores);
    QSqlQuery q(b.db().ligacao());
    q.prepare(sql);
    q.addBindValue(codigo);
    q.addBindValue(designacao);
    q.addBindValue(preco);
    q.addBindValue(QStringLiteral("uid-") + codigo);
    if (!q.exec()) {
        qWarning() << "novoArtigo:" << q.lastError().text();
        return 0;
    }
    return q.lastInsertId().toInt();
}

inline bool novoBarcode(BdTeste &b, const QString &codigoArtigo, const QString &barcode, double qtd = 1,
                        int apagado = 0)
{
    return b.exec(QStringLiteral("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, apagado) "
                                 "VALUES ('uid-%1', '%2', %3, %4)")
                      .arg(codigoArtigo, barcode, QString::number(qtd))
                      .arg(apagado));
}

inline QVariantList listaEtiquetas(std::initializer_list<std::pair<int, int>> ids)
{
    QVariantList l;
    for (const auto &[id, copias] : ids)
        l.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("copias"), copias}});
    return l;
}

// Runs a tool; its standard output, or an empty array when it failed.
inline QByteArray correr(const QString &programa, const QStringList &args, int *codigo = nullptr)
{
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(60000)) {
        if (codigo)
            *codigo = -1;
        return {};
    }
    if (codigo)
        *codigo = p.exitCode();
    return p.readAllStandardOutput();
}
