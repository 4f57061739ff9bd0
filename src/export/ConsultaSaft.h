#pragma once

#include <QByteArray>
#include <QSqlQuery>
#include <QString>

#include "export/TaxaLinhaSaft.h"

class FonteSaft;
struct sqlite3;
struct sqlite3_stmt;

// One prepared read of the SAF-T export, on the export's own connection
// (straight from SQLite's columns) or on the shop connection (QSqlQuery).
// Both give the values as QSqlQuery's QVariants convert them, so the file is
// the same whichever connection is read. Placeholders are "?", bound from 0.
class ConsultaSaft {
public:
    ConsultaSaft() = default;
    ~ConsultaSaft();
    ConsultaSaft(const ConsultaSaft &) = delete;
    ConsultaSaft &operator=(const ConsultaSaft &) = delete;

    bool preparar(const FonteSaft &fonte, const char *sql);
    bool preparar(const FonteSaft &fonte, const QString &sql);
    void ligar(int i, const QString &texto);
    void ligar(int i, qint64 valor);
    // Runs it (again) with the values bound; false with erro() on failure.
    bool executar();
    // The next row; false at the end or on failure.
    bool proxima();
    // Lets go of the rows not read.
    void terminar();
    // A read failed: the last step gave neither a row nor the end.
    bool falhou() const;

    QString texto(int i) const;
    qint64 inteiro(int i) const;
    int inteiro32(int i) const { return int(inteiro(i)); }
    double real(int i) const;
    bool nulo(int i) const;
    QByteArray bytes(int i) const;
    // The stored UTF-8 bytes of a text (empty for null), valid until the next
    // row, without making a string; false for other values and on the shop
    // connection, where texto() is the way.
    bool utf8(int i, const char *&dados, int &n) const;
    // The value is a whole number as stored (not text, real or null).
    bool eInteiro(int i) const;
    // The value's storage class and number.
    NumeroSaft numero(int i) const;
    // The SQL error of the last failure, never empty.
    QString erro() const;

private:
    void reiniciar();

    sqlite3 *m_bd = nullptr;
    sqlite3_stmt *m_st = nullptr;
    QSqlQuery m_q;
    int m_passo = 0;
    bool m_primeiraPendente = false;
    bool m_corrida = false; // stepped since its last reset
};
