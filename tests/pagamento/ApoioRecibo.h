#pragma once

#include "TaxasTeste.h"

#include "comanda/ItemComanda.h"
#include "devices/PrinterManager.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A receipt-printer stream taken apart: the text without printer commands,
// and the data of the QR store command (GS ( k ... 31 50 30).
struct TalaoLido {
    QByteArray texto;
    QByteArray qrDados;
    int qrBlocos = 0;
    bool lengthOk = true; // pL/pH of every GS ( k block fit its bytes
    QStringList linhas() const { return QString::fromLatin1(texto).split(QLatin1Char('\n')); }
};

inline TalaoLido lerTalao(const QByteArray &b)
{
    TalaoLido r;
    for (qsizetype i = 0; i < b.size();) {
        const char c = b.at(i);
        if (c == 0x1B) {
            i += (i + 1 < b.size() && b.at(i + 1) == '@') ? 2 : 3;
        } else if (c == 0x1D && i + 1 < b.size() && b.at(i + 1) == '(') {
            const int n = quint8(b.at(i + 3)) + 256 * quint8(b.at(i + 4));
            if (i + 5 + n > b.size()) {
                r.lengthOk = false;
                break;
            }
            if (n >= 3 && b.at(i + 5) == 0x31 && b.at(i + 6) == 0x50 && b.at(i + 7) == 0x30) {
                r.qrDados = b.mid(i + 8, n - 3);
                ++r.qrBlocos;
            }
            i += 5 + n;
        } else if (c == 0x1D) {
            i += 3;
        } else {
            r.texto.append(c);
            ++i;
        }
    }
    return r;
}

inline ItemComanda linhaRecibo(int artigo, const QString &designacao, double preco, double qtd = 1.0,
                               double iva = taxaIva(QStringLiteral("normal")), double pct = 0.0, double val = 0.0)
{
    ItemComanda it;
    it.artigo_id = artigo;
    it.codigo = QStringLiteral("A%1").arg(artigo);
    it.designacao = designacao;
    it.preco_unit = preco;
    it.quantidade = qtd;
    it.iva = iva;
    it.desconto_pct = pct;
    it.desconto_val = val;
    return it;
}

// 42 columns, right-aligned.
inline QString aDireita(const QString &s)
{
    return s.rightJustified(42, QLatin1Char(' '));
}
