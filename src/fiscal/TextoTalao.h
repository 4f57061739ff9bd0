#pragma once

#include <QString>

// Money in plain-text tickets: two decimals, decimal comma, no currency sign
// and no thousands separator (2 -> "2,00", -3 -> "-3,00").
QString fmtDecimalVirgula(double valor);

// Layout of the 40-column plain-text tickets.
namespace TextoTalao {

constexpr int LARGURA = 40;

// Cut to 40 columns and preceded by half the free columns in blanks.
QString centrada(const QString &texto);
// 40 "-".
QString regra();
// Right-aligned in 40 columns by blanks on the left; a longer text is kept whole.
QString aDireita(const QString &texto);
// Cut to 40 columns.
QString cortada(const QString &texto);

// Lines counted as printed: the text is first folded as the printer layer
// folds it (the euro sign becomes "EUR", accents go), then laid out.
QString dobrada(const QString &texto);
// centrada() of the folded text.
QString centrarLinha(const QString &texto);
// Label and value on 40 folded columns: the value whole, the label cut so
// that at least one blank separates them; an empty label right-aligns.
QString linhaValor(const QString &rotulo, const QString &valor);

// Sends a finished ticket to a printer destination, followed by a QR code of
// qr when qr is not empty. Set by the printing side; while unset nothing can
// be printed.
using EnvioTalao = bool (*)(const QString &destino, const QString &texto, const QString &qr, QString *erro);
void definirEnvioTalao(EnvioTalao envio);
EnvioTalao envioTalao();

} // namespace TextoTalao
