/*
 * Writes the two kinds of test ticket and runs the test of a typed destination from start to end.
 * That test trims the field, sends the ticket while a wait cursor shows, and turns the outcome
 * into the colour and text of a label.
 */
#include "ui/dispositivos/TesteImpressora.h"

#include "devices/PrinterManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/CursorEspera.h"

#include <QLabel>
#include <QLineEdit>

// The fixed lines use unaccented letters and are at most 32 characters wide; the destination is
// inserted whole and may run longer.
QString textoTesteDestino(const QString &destino)
{
    return QStringLiteral("================================\n"
                          "     TESTE DE IMPRESSAO\n"
                          "================================\n"
                          "TarveloPOS - TarveloPOS\n"
                          "Destino: %1\n"
                          "--------------------------------\n"
                          "Se consegues ler isto, a ligacao\n"
                          "a esta impressora esta OK.\n"
                          "--------------------------------")
        .arg(destino);
}

QString textoTesteImpressora(const QString &nome, const QString &destino)
{
    // Both values go into one arg call, which replaces the markers in a single pass. A printer
    // named "Bar %2" is thus printed as it is, whereas chained calls would put the destination
    // inside its name.
    return QStringLiteral("================================\n"
                          "     TESTE DE IMPRESSAO\n"
                          "================================\n"
                          "Impressora: %1\n"
                          "Destino: %2\n"
                          "--------------------------------\n"
                          "Se consegues ler isto, a ligacao\n"
                          "a esta impressora esta OK.\n"
                          "--------------------------------")
        .arg(nome, destino);
}

void testarDestino(QLineEdit *campo, QLabel *resultado)
{
    if (!campo || !resultado)
        return;
    const QString destino = campo->text().trimmed();
    if (destino.isEmpty())
        return;
    QString erro;
    // The result and erro are used right below, so the send has to finish inside this call.
    const bool ok = CursorEspera::durante(
        [&] { return PrinterManager::imprimirTalao(destino, textoTesteDestino(destino), &erro); });
    // Replaces the label's whole style sheet, which is why size and background are repeated beside
    // the colour.
    resultado->setStyleSheet(ok ? QStringLiteral("color:" COR_VERDE_CLARO ";font-size:12px;background:transparent;")
                                : QStringLiteral("color:" COR_VERMELHO ";font-size:12px;background:transparent;"));
    const QString relatorio = PrinterManager::ultimoEnvio();
    // Error and report texts come from outside, so characters such as < are shown as they are
    // rather than read as markup.
    resultado->setTextFormat(Qt::PlainText);
    if (!ok) {
        resultado->setText(erro);
        return;
    }
    QString texto = I18n::t(QStringLiteral("gestao.config_teste_ok"));
    if (!relatorio.isEmpty())
        texto += QLatin1Char('\n') + relatorio;
    resultado->setText(texto);
}
