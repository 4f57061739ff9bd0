#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class QSqlDatabase;

// The upload package: which tables go up, how their pending rows are read and
// how they become JSON. Reading touches the database (GUI thread, one table
// per step); everything else here uses neither the database nor the
// translation tables, so the JSON can be made on a worker thread.

// One table of the package as read: the keys once, each row's values in that
// order (integers as qlonglong, reals as double, text as QString, NULL as an
// invalid QVariant, a binary signature as its standard Base64 text, a key
// left out of this row as db_semChave()), and for tables with lines, each
// row's lines the same way. Cheap to build; JSON comes later.
struct TabelaSync {
    QStringList colunas;
    QList<QVariantList> linhas;
    bool temLinhas = false;             // rows carry "linhas" (an array, maybe empty)
    QStringList colunasLinhas;
    QList<QList<QVariantList>> linhasDe; // per row, its lines (when temLinhas)

    int size() const { return int(linhas.size()); }
    bool isEmpty() const { return linhas.isEmpty(); }
    qint64 id(int i) const;
    QString uid(int i) const;           // empty when NULL or absent
    QVariant valor(int i, const QString &coluna) const;
    // Whether row i of this table and row j of outra hold the same values.
    bool igual(int i, const TabelaSync &outra, int j) const;
    // The rows at these indexes, in this order.
    TabelaSync so(const QList<int> &indices) const;
    // Row i as JSON (keys left out as marked, lines under "linhas"), and all rows.
    QJsonObject json(int i) const;
    QJsonArray json() const;
};

// The package: table name -> its rows.
using PacoteSync = QMap<QString, TabelaSync>;

// The value of a key that this row does not carry.
QVariant db_semChave();
bool db_eSemChave(const QVariant &v);
// A collected value as JSON: invalid as null; lists and maps recursively.
QJsonValue db_paraJson(const QVariant &v);

// The 24 keys of the upload package, in collection order.
const QStringList &db_tabelasPacoteSync();
// The eleven cursor tables in acknowledgement order.
const QStringList &db_tabelasCursorSync();
// The 24 keys in acknowledgement order: the cursor tables, then the flag tables.
const QStringList &db_ordemConfirmacaoSync();
// The config key of a movement table's cursor ("sync_cursor_docs"...); empty
// for a table acknowledged by its sync_pendente flag.
QString db_chaveCursorSync(const QString &tabela);
// A cursor's stored text as a number: 0 when missing or not a whole number.
qint64 db_cursorDeTexto(const QString &texto);

// "SELECT * FROM tabela WHERE id > cursor <condicaoExtra> ORDER BY id LIMIT
// limite", with the table's lines (one query for all of them); ok false when
// a query fails (no rows, or rows with empty lines).
TabelaSync db_pendentesPorCursor(const QSqlDatabase &db, const QString &tabela, qint64 cursor, int limite,
                                 const QString &condicaoExtra, bool *ok = nullptr);
// The pending rows of a flag table (sync_pendente = 1 and the table's own
// condition), with the table's columns and special rules, in id order, at most
// limite; with ids, only those rows (the re-read that checks a row is still
// what was sent). ok false when a query fails.
TabelaSync db_pendentesPorFlag(const QSqlDatabase &db, const QString &tabela, int limite,
                               const QList<qint64> &ids = {}, bool *ok = nullptr);
