#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlQuery;

// Field formats shared by the Tax Authority files (SAF-T and inventory).

// Filler of an empty mandatory text element.
extern const QString SAFT_DESCONHECIDO;

// Drops control characters (keeps tab, LF, CR), simplifies white space, puts
// the filler in an empty mandatory value and cuts to maximo UTF-16 units.
QString saftTexto(const QString &texto, uint maximo, bool obrigatorio);
// The decimal digits of the text, in order.
QString saftSoDigitos(const QString &texto);
// "NNNN-NNN" from exactly seven digits, else empty.
QString saftCodigoPostal(const QString &texto);
// "PT", "PT-MA" (9000-9499) or "PT-AC" (9500-9999) from a postal code.
QString saftRegiaoFiscal(const QString &texto);
// Nine digits, a valid first digit and the modulo-11 check digit.
bool saftNifValido(const QString &texto);
// "yyyy-MM-ddTHH:mm:ss" from a date text and a time text.
QString saftDataHora(const QString &data, const QString &hora);
// The named column of the current row, or an invalid value when absent.
QVariant saftValorColuna(const QSqlQuery &q, const QString &coluna);
// Appends the warning unless the same text is already there.
void saftAvisar(QStringList &avisos, const QString &texto);
// Quantity, price and line amount text: 2 to 6 decimals, absolute value.
QString saftDecimal(double valor);
// Money text: fixed 2 decimals, "." separator, never "-0.00".
QString saftDinheiro(double valor);
// Drops the characters XML 1.0 cannot carry (controls other than tab, LF,
// CR; U+FFFE, U+FFFF; unpaired surrogates).
QString saftXmlSeguro(const QString &texto);

// The declaration that names Windows-1252, 45 characters.
extern const QString DECLARACAO_WINDOWS1252;
// Replaces a leading XML declaration with the Windows-1252 one.
QString substituirDeclaracaoWindows1252(const QString &texto);
// One byte per UTF-16 unit; units outside Windows-1252 fall back to their
// base letter or "?".
QByteArray codificarWindows1252(const QString &texto);
// The text of Windows-1252 bytes; ok is false when a byte has no character
// there (0x81, 0x8D, 0x8F, 0x90, 0x9D), which becomes U+FFFD.
QString decodificarWindows1252(const QByteArray &bytes, bool *ok = nullptr);
// The byte of one UTF-16 unit.
char byteWindows1252(char16_t u);
