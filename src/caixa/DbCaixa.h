#pragma once

#include "caixa/ResumoFechoCaixa.h"
#include "db/Resultado.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// Helpers of the cash-drawer and sales-report data code.

// Expected cash of session sessaoId, opened on station posto at abertura
// ("yyyy-MM-dd HH:mm:ss") with the float fundo: cash taken by the station's
// documents and cash receipts from the opening on, plus the float, plus the
// session's movements; rounded to cents. A part whose statement fails counts 0.
double db_caixaSaldoEsperado(const QSqlDatabase &db, int sessaoId, int posto, const QString &abertura,
                             double fundo);

// A stored date-time as "yyyy-MM-dd HH:mm:ss"; the value's own text when it does
// not read as a date-time; empty for NULL.
QString db_textoDataHora(const QVariant &valor);

// Store name for slips: the store's "nome", else the brand.
QString db_nomeLojaTalao();

// Sales of station posto between the date-times inicio and fim (text
// "yyyy-MM-dd HH:mm:ss", both included): totals, payment methods, VAT by rate and
// articles into r. Returns whether the totals statement ran; a list whose
// statement fails stays empty, and erro (when given) receives the first
// failing statement's text.
bool db_vendasPeriodo(const QSqlDatabase &db, int posto, const QString &inicio, const QString &fim,
                      ResumoFechoCaixa &r, QString *erro = nullptr);

// The VAT rates of the fiscal module stored on db ("fiscal_modulo"; none, an
// empty or an unknown code is Portugal's), or why they could not be read.
Resultado<QList<double>> db_taxasIvaModulo(const QSqlDatabase &db);

// The VAT lines of a summary, by ascending rate, from its rates merged over
// the four slots of the documents. A document's unused slots carry the
// Portuguese rates (23, 13, 6, 0) with nothing on them: a rate outside the module's is listed only when
// an amount (a cent or more of base or VAT) stands on it. When the module's
// rates could not be read every rate stays, so nothing read is hidden.
QList<FechoCaixaIva> linhasIvaResumo(const QMap<double, FechoCaixaIva> &porTaxa,
                                     const Resultado<QList<double>> &taxasModulo);

class QSqlQuery;

// Condition on the documents of one station in a period (anulado 0 or 1), for the
// docs table alone (empty alias) or under an alias; db_ligarFiltroDocs binds its
// five values. Besides the date-time range it bounds d_doc by the two days, which
// the date index serves, so the scan does not grow with history.
QString db_filtroDocs(const QSqlDatabase &db, const QString &alias, int anulado = 0);
void db_ligarFiltroDocs(QSqlQuery &q, int posto, const QString &inicio, const QString &fim);
