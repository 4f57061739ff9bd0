/*
 * Runs a query over one of two backends behind the same calls: SQLite directly when the source has
 * its own handle in m_bd, otherwise QSqlQuery on the shop connection. The order is preparar(),
 * ligar(), executar(), then proxima() before each row is read. On the SQLite side m_passo holds
 * the last result code, from which proxima() and falhou() answer, while m_corrida tells whether
 * the statement needs a reset. The column readers convert alike on both sides, so callers need not
 * know which one is in use.
 */
#include "export/ConsultaSaft.h"

#include "db/ErroSql.h"
#include "export/FonteSaft.h"

#include <QLocale>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

ConsultaSaft::~ConsultaSaft()
{
    // Finalizing a null statement does nothing. The object must go before its connection is
    // closed, since SQLite refuses to close with statements open.
    sqlite3_finalize(m_st);
}

bool ConsultaSaft::preparar(const FonteSaft &fonte, const char *sql)
{
    sqlite3_finalize(m_st);
    m_st = nullptr;
    m_primeiraPendente = false;
    m_corrida = false;
    m_bd = fonte.propria();
    if (m_bd) {
        m_passo = sqlite3_prepare_v2(m_bd, sql, -1, &m_st, nullptr);
        return m_passo == SQLITE_OK;
    }
    m_q = QSqlQuery(fonte.loja());
    // Has to be set before the query runs; it spares Qt from caching rows already passed.
    m_q.setForwardOnly(true);
    return m_q.prepare(QString::fromUtf8(sql));
}

bool ConsultaSaft::preparar(const FonteSaft &fonte, const QString &sql)
{
    return preparar(fonte, sql.toUtf8().constData());
}

void ConsultaSaft::ligar(int i, const QString &texto)
{
    if (!m_bd) {
        m_q.bindValue(i, texto);
        return;
    }
    reiniciar();
    const QByteArray b = texto.toUtf8();
    // Positions count from 0 here and from 1 in SQLite, hence i + 1. SQLITE_TRANSIENT makes SQLite
    // copy the bytes, as b is gone on return.
    sqlite3_bind_text(m_st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

void ConsultaSaft::ligar(int i, qint64 valor)
{
    if (m_bd) {
        reiniciar();
        sqlite3_bind_int64(m_st, i + 1, valor);
    } else
        m_q.bindValue(i, valor);
}

bool ConsultaSaft::executar()
{
    if (!m_bd)
        return m_q.exec();
    if (!m_st)
        return false;
    reiniciar();
    // The first row is taken now, so that a failure shows here.
    m_passo = sqlite3_step(m_st);
    m_corrida = true;
    // An empty result is a success too: SQLITE_DONE returns true here and the first proxima() then
    // returns false.
    m_primeiraPendente = m_passo == SQLITE_ROW || m_passo == SQLITE_DONE;
    return m_primeiraPendente;
}

bool ConsultaSaft::proxima()
{
    if (!m_bd)
        return m_q.next();
    // executar() has already stepped to the first row, so the first call only hands it over;
    // stepping here would skip it.
    if (m_primeiraPendente) {
        m_primeiraPendente = false;
        return m_passo == SQLITE_ROW;
    }
    // Stepping again after SQLITE_DONE would make SQLite start the query over, so the end has to
    // be remembered.
    if (!m_st || m_passo != SQLITE_ROW)
        return false;
    m_passo = sqlite3_step(m_st);
    return m_passo == SQLITE_ROW;
}

bool ConsultaSaft::falhou() const
{
    if (!m_bd)
        return m_q.lastError().type() != QSqlError::NoError;
    // Tells an error from the normal end after proxima() returns false. A failed prepare counts as
    // well, as its code stays in m_passo.
    return m_passo != SQLITE_OK && m_passo != SQLITE_ROW && m_passo != SQLITE_DONE;
}

void ConsultaSaft::terminar()
{
    m_primeiraPendente = false;
    if (!m_bd) {
        m_q.finish();
        return;
    }
    // The reset ends the read that an unfinished statement keeps open. The query can be run again
    // with its bound values.
    reiniciar();
    m_passo = SQLITE_DONE;
}

void ConsultaSaft::reiniciar()
{
    // A statement takes new values only once reset; its values stay.
    if (m_st && m_corrida)
        sqlite3_reset(m_st);
    m_corrida = false;
}

// The conversions below are those of QVariant on the value QSqlQuery gives
// for each storage class: qint64, double, QString, QByteArray or null. Each
// reads the column once and then its value (one statement, one thread).

namespace {

QString textoDe(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        // The shortest digits that read back as the same double: 0.1 gives "0.1" and 5.0 gives
        // "5".
        return QString::number(sqlite3_value_double(v), 'g', QLocale::FloatingPointShortest);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const char *t = static_cast<const char *>(sqlite3_value_blob(v));
        return QString::fromUtf8(t, sqlite3_value_bytes(v));
    }
    default:
        return QString();
    }
}

QByteArray bytesDe(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QByteArray::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return QByteArray::number(sqlite3_value_double(v), 'g', QLocale::FloatingPointShortest);
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    default:
        return QByteArray();
    }
}

} // namespace

QString ConsultaSaft::texto(int i) const
{
    if (!m_bd)
        return m_q.value(i).toString();
    return textoDe(sqlite3_column_value(m_st, i));
}

qint64 ConsultaSaft::inteiro(int i) const
{
    if (!m_bd)
        return m_q.value(i).toLongLong();
    sqlite3_value *v = sqlite3_column_value(m_st, i);
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return sqlite3_value_int64(v);
    case SQLITE_FLOAT:
        // Through QVariant because it rounds where a plain cast would truncate: 2.7 gives 3, not
        // 2.
        return QVariant(sqlite3_value_double(v)).toLongLong();
    case SQLITE_TEXT:
        // Text that is not wholly an integer gives 0: "12abc" is 0 here, whereas SQLite's own
        // conversion would give 12.
        return textoDe(v).toLongLong();
    case SQLITE_BLOB:
        return bytesDe(v).toLongLong();
    default:
        return 0;
    }
}

double ConsultaSaft::real(int i) const
{
    if (!m_bd)
        return m_q.value(i).toDouble();
    sqlite3_value *v = sqlite3_column_value(m_st, i);
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return double(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT:
        // Read with a decimal point whatever the locale, so "1.5" gives 1.5 and "1,5" gives 0.
        return textoDe(v).toDouble();
    case SQLITE_BLOB:
        return bytesDe(v).toDouble();
    default:
        return 0.0;
    }
}

bool ConsultaSaft::nulo(int i) const
{
    if (!m_bd)
        return m_q.value(i).isNull();
    return sqlite3_column_type(m_st, i) == SQLITE_NULL;
}

QByteArray ConsultaSaft::bytes(int i) const
{
    if (!m_bd)
        return m_q.value(i).toByteArray();
    return bytesDe(sqlite3_column_value(m_st, i));
}

// Lends the column's bytes without a copy; they hold only until the statement steps, resets or is
// finalized. Null counts as empty text. False, for numbers, blobs and every row of the shop
// connection, sends the caller to texto().
bool ConsultaSaft::utf8(int i, const char *&dados, int &n) const
{
    if (!m_bd)
        return false;
    sqlite3_value *v = sqlite3_column_value(m_st, i);
    switch (sqlite3_value_type(v)) {
    case SQLITE_TEXT:
        dados = reinterpret_cast<const char *>(sqlite3_value_text(v));
        n = sqlite3_value_bytes(v);
        return true;
    case SQLITE_NULL:
        dados = "";
        n = 0;
        return true;
    default:
        return false;
    }
}

bool ConsultaSaft::eInteiro(int i) const
{
    if (!m_bd) {
        const int t = m_q.value(i).typeId();
        return t == QMetaType::LongLong || t == QMetaType::Int;
    }
    return sqlite3_column_type(m_st, i) == SQLITE_INTEGER;
}

// Keeps the stored kind beside the value, so that a caller can tell an integer from a real. Text
// and blobs become Outro with no value converted, and null leaves r as constructed.
NumeroSaft ConsultaSaft::numero(int i) const
{
    NumeroSaft r;
    if (!m_bd) {
        const QVariant v = m_q.value(i);
        if (v.isNull())
            return r;
        const int t = v.typeId();
        if (t == QMetaType::LongLong || t == QMetaType::Int) {
            r.tipo = NumeroSaft::Inteiro;
            r.inteiro = v.toLongLong();
        } else if (t == QMetaType::Double) {
            r.tipo = NumeroSaft::Real;
            r.real = v.toDouble();
        } else {
            r.tipo = NumeroSaft::Outro;
        }
        return r;
    }
    sqlite3_value *v = sqlite3_column_value(m_st, i);
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        r.tipo = NumeroSaft::Inteiro;
        r.inteiro = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        r.tipo = NumeroSaft::Real;
        r.real = sqlite3_value_double(v);
        break;
    default:
        r.tipo = NumeroSaft::Outro;
    }
    return r;
}

QString ConsultaSaft::erro() const
{
    if (!m_bd)
        return textoErroSql(m_q);
    // SQLite keeps this message per connection, not per statement, so it has to be read before
    // another call on the same handle replaces it.
    const QString t = QString::fromUtf8(sqlite3_errmsg(m_bd)).trimmed();
    return t.isEmpty() ? QStringLiteral("erro de base de dados") : t;
}
