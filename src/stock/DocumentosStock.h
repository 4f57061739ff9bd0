#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class DatabaseManager;
class QSqlQuery;

// Blocks shared by the purchase, settlement and warehouse documents.

// A list of documents: runs q (prepared and bound by the caller) and turns
// each row into a map with linha. A failed read is logged as "<area> falha na
// listagem — <error>" and answers what was read so far (nothing), with *ok
// false; *ok is true once every row is read.
QVariantList listarDocumentosStock(QSqlQuery &q, const char *area,
                                   const std::function<QVariantMap(const QSqlQuery &)> &linha, bool *ok = nullptr);

// The bound value of "date('now','localtime', ?)" that reaches back dias days
// (one at least).
QString diasAtras(int dias);

// Pays a supplier's document out of the till of station 1: a movement of the
// supplier-payment kind described "<ref> — <supplier>". False, with the reason
// in erro, when the till refuses it.
bool pagarFornecedorPelaCaixa(DatabaseManager &db, int operador, double total, const QString &ref,
                              const QString &fornecedor, QString &erro);
