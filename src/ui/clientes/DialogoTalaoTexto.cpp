/*
 * Delivers a receipt text, with an optional QR code, to the default printer or to an on-screen
 * preview. Printing is tried first when a printer is configured; success ends the call, while a
 * failed print shows the error and falls through to the preview, so the text still reaches the
 * operator.
 */
#include "ui/clientes/DialogosClientes.h"

#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "fiscal/QrCodigo.h"
#include "i18n/I18n.h"
#include "ui/impressao/PrevisaoTalao.h"

#include <QImage>

namespace {

// The QR code as the preview shows it: 4 pixels per module, a white border of
// 16 pixels (4 modules). Null when the text cannot be encoded.
QImage imagemQr(const QString &qr)
{
    // The image is the base64 part after the first comma. In a URL starting data:image/png;base64,
    // that comma is at index 21 and the data begins at 22.
    const QString url = qrPngDataUrl(qr, 4, 4);
    const int virgula = url.indexOf(QLatin1Char(','));
    if (url.isEmpty() || virgula < 0)
        return QImage();
    return QImage::fromData(QByteArray::fromBase64(url.mid(virgula + 1).toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

void dialogoTalaoTexto(QWidget *pai, DatabaseManager *db, const QString &titulo, const QString &texto,
                       const QString &mensagem, const QString &qr)
{
    // A null db counts as no printer and leads straight to the preview.
    const QString destino = db ? db->destinoImpressoraPorDefeito() : QString();
    if (!destino.isEmpty()) {
        QString erro;
        const bool ok = qr.isEmpty() ? PrinterManager::imprimirTalao(destino, texto, &erro)
                                     : PrinterManager::imprimirTalaoComQr(destino, texto, qr, &erro);
        if (ok) {
            if (!mensagem.isEmpty())
                caixaMensagemSimples(pai, QMessageBox::Information, titulo, mensagem);
            return;
        }
        caixaMensagemSimples(pai, QMessageBox::Warning, titulo,
                             I18n::t(QStringLiteral("clientes.erro_impressao"), {{QStringLiteral("erro"), erro}}));
    }

    PrevisaoTalao previsao;
    previsao.nomeObjeto = QStringLiteral("dialogoTalaoTexto");
    previsao.titulo = titulo;
    previsao.estilo = estiloDialogosClientes();
    previsao.mensagem = mensagem;
    previsao.texto = texto;
    if (!qr.isEmpty())
        previsao.qr = imagemQr(qr);
    mostrarPrevisaoTalao(pai, previsao);
}
