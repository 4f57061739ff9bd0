/*
 * Builds the bytes of a thermal label job, in ZPL when lingua is "zpl" and in TSPL for any other
 * value. The template's millimetres become printer dots once, then each label adds its own
 * self-contained block of commands, with the copies left to the printer. Text is cleaned before it
 * enters a command and encoded to match the code page the block selects: UTF-8 for ZPL,
 * Windows-1252 for TSPL. The job is returned, not sent, and is empty when there are no labels.
 */
#include "etiquetas/TrabalhoTermico.h"

#include "etiquetas/PadraoBarras.h"
#include "export/SaftFormatos.h"
#include "db/TextoSemControlo.h"

#include <cmath>

namespace {

// A ZPL field ends at "^"; "~" starts a control command.
QString textoZpl(const QString &t)
{
    QString r = textoSemControlo(t);
    // A space rather than a deletion keeps the words on both sides apart.
    r.replace(QLatin1Char('^'), QLatin1Char(' '));
    r.replace(QLatin1Char('~'), QLatin1Char(' '));
    return r;
}

// Rounds to the nearest dot: 50 mm at 203 dpi is 399.6, so 400.
int pontos(double mm, double s) { return int(std::lround(mm * s)); }

} // namespace

QByteArray codificarTextoTspl(const QString &texto)
{
    // A double quote would close the TSPL string early, so it becomes an apostrophe. Control
    // characters are not handled here; the job builder removes them beforehand.
    QString t = texto;
    t.replace(QLatin1Char('"'), QLatin1Char('\''));
    return codificarWindows1252(t);
}

QByteArray gerarTrabalhoTermico(const QList<DadosEtiqueta> &dados, const ModeloEtiqueta &modelo,
                                const OpcoesEtiqueta &opcoes, const QString &lingua, int dpi)
{
    const bool zpl = lingua == QLatin1String("zpl");
    // Dots per millimetre, from 25.4 mm to the inch.
    const double S = dpi / 25.4;
    const int Wd = pontos(modelo.largura, S);
    const int Hd = pontos(modelo.altura, S);
    const int M = pontos(2, S);
    // The 2 mm margin M on both sides.
    const int Wt = Wd - pontos(4, S);
    const int hB = pontos(8, S);
    // Bars of 8 mm starting 11.5 mm above the bottom edge leave 3.5 mm for the readable digits.
    const int yB = Hd - pontos(11.5, S);
    const QString medidas = QStringLiteral("SIZE %1 mm,%2 mm\r\nGAP 2 mm,0 mm\r\nCODEPAGE 1252\r\nDIRECTION 1\r\nCLS\r\n")
                                .arg(QString::number(modelo.largura, 'g', 4), QString::number(modelo.altura, 'g', 4));

    QByteArray job;
    for (const DadosEtiqueta &d : dados) {
        const QString descricao = textoSemControlo(designacaoComConteudo(d));
        const QString preco = textoSemControlo(formatarPrecoEtiqueta(d.preco, opcoes));
        const QString textoPu = d.tem_pu ? textoSemControlo(formatarPrecoEtiqueta(d.pu, opcoes) + QLatin1Char('/')
                                                            + d.pu_ref + QStringLiteral("  (")
                                                            + textoIvaEtiqueta(d.iva, true) + QLatin1Char(')'))
                                         : QString();
        PadraoBarras barras = opcoes.barcode ? padraoEan(d.ean.isEmpty() ? d.codigo : d.ean) : PadraoBarras();
        // Data that would end the field or the string is not sent at all.
        if (zpl && (barras.texto.contains(QLatin1Char('^')) || barras.texto.contains(QLatin1Char('~'))))
            barras = PadraoBarras();
        // The bars are dropped rather than the character replaced, because an altered code would
        // scan as a different one. This comes before temBarras, so the text gets the freed height.
        if (!zpl && barras.texto.contains(QLatin1Char('"')))
            barras = PadraoBarras();
        const bool temBarras = !barras.modulos.isEmpty();

        // Text heights are shares of what remains after margins and bars. A 40 mm label with bars
        // has V = 24, so at 203 dpi hT = 36, hP = 77 and hU = 25 dots. The price then starts at 96
        // and the unit price at 181, ending at 206, above the bars at 228.
        const double V = modelo.altura - 4 - (temBarras ? 12 : 0);
        const int hT = pontos(qMin(0.19 * V, 7.0), S);
        const int hP = pontos(qMin(0.40 * V, 16.0), S);
        const int hU = pontos(qMin(0.13 * V, 4.0), S);
        const int yP = M + 2 * hT + pontos(1, S);
        const int yU = yP + hP + pontos(1, S);
        const int copias = qMax(1, d.copias);

        if (zpl) {
            QString b;
            b += QStringLiteral("^XA^CI28^PW%1^LL%2^LH0,0\n").arg(Wd).arg(Hd);
            // The label's text is the last arg, so a "%1" inside a name is not taken for a
            // placeholder. Keep it last in the other commands too.
            b += QStringLiteral("^FO%1,%1^A0N,%2,%2^FB%3,2,0,L^FD%4^FS\n").arg(M).arg(hT).arg(Wt).arg(textoZpl(descricao));
            b += QStringLiteral("^FO%1,%2^A0N,%3,%3^FD%4^FS\n").arg(M).arg(yP).arg(hP).arg(textoZpl(preco));
            if (d.tem_pu)
                b += QStringLiteral("^FO%1,%2^A0N,%3,%3^FD%4^FS\n").arg(M).arg(yU).arg(hU).arg(textoZpl(textoPu));
            if (temBarras) {
                // Whole dots per module, from 1 to 3. For 95 modules on a 58 mm label at 203 dpi,
                // 432 / 105 gives 4, cut to 3.
                int m = Wt / int(barras.modulos.size() + 10);
                m = qMin(m, 3);
                if (m < 2)
                    m = 1;
                QString comando;
                QString dadosBarras;
                if (barras.tipo == QLatin1String("EAN13")) {
                    comando = QStringLiteral("^BEN,%1,Y,N").arg(hB);
                    // The printer works out the EAN check digit itself, so only the first 12
                    // digits go out, or 7 for EAN-8.
                    dadosBarras = barras.texto.left(12);
                } else if (barras.tipo == QLatin1String("EAN8")) {
                    comando = QStringLiteral("^B8N,%1,Y,N").arg(hB);
                    dadosBarras = barras.texto.left(7);
                } else {
                    comando = QStringLiteral("^BCN,%1,Y,N,N").arg(hB);
                    dadosBarras = barras.texto;
                }
                b += QStringLiteral("^BY%1^FO%2,%3%4^FD%5^FS\n").arg(m).arg(M).arg(yB).arg(comando, dadosBarras);
            }
            b += QStringLiteral("^PQ%1^XZ\n").arg(copias);
            // UTF-8 matches the ^CI28 at the start of the block.
            job += b.toUtf8();
        } else {
            // Repeated for each label because CLS clears the image buffer; without it the previous
            // label would show through.
            job += medidas.toLatin1();
            job += QStringLiteral("BLOCK %1,%1,%2,%3,\"3\",0,%4,%4,0,0,\"")
                       .arg(M)
                       .arg(Wt)
                       .arg(2 * hT)
                       .arg(qBound(1, int(std::lround(hT / 24.0)), 10))
                       .toLatin1();
            job += codificarTextoTspl(descricao) + "\"\r\n";
            // TSPL fonts grow by whole multipliers, so the height is rounded to one and the price
            // then takes one step less, but at least 1: hP = 77 gives k = 3 and sends 2.
            const int k = qBound(1, int(std::lround(hP / 24.0)), 10);
            job += QStringLiteral("TEXT %1,%2,\"4\",0,%3,%3,\"").arg(M).arg(yP).arg(k == 1 ? 1 : k - 1).toLatin1();
            job += codificarTextoTspl(preco) + "\"\r\n";
            if (d.tem_pu) {
                job += QStringLiteral("TEXT %1,%2,\"2\",0,%3,%3,\"")
                           .arg(M)
                           .arg(yU)
                           .arg(qBound(1, int(std::lround(hU / 20.0)), 10))
                           .toLatin1();
                job += codificarTextoTspl(textoPu) + "\"\r\n";
            }
            if (temBarras) {
                const QString tipo = barras.tipo == QLatin1String("EAN13")  ? QStringLiteral("EAN13")
                                     : barras.tipo == QLatin1String("EAN8") ? QStringLiteral("EAN8")
                                                                            : QStringLiteral("128");
                job += QStringLiteral("BARCODE %1,%2,\"%3\",%4,1,0,2,2,\"%5\"\r\n")
                           .arg(M)
                           .arg(yB)
                           .arg(tipo)
                           .arg(hB)
                           .arg(barras.texto)
                           .toLatin1();
            }
            // One set of n copies, so the printer repeats the label without the block being sent
            // again.
            job += QStringLiteral("PRINT 1,%1\r\n").arg(copias).toLatin1();
        }
    }
    return job;
}
