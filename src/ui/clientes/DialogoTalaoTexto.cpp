#include "ui/clientes/DialogosClientes.h"

#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "fiscal/QrCodigo.h"
#include "i18n/I18n.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaImpressora.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPagedPaintDevice>
#include <QPushButton>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The QR code as the preview shows it: 4 pixels per module, a white border of
// 16 pixels (4 modules). Null when the text cannot be encoded.
QImage imagemQr(const QString &qr)
{
    const QString url = qrPngDataUrl(qr, 4, 4);
    const int virgula = url.indexOf(QLatin1Char(','));
    if (url.isEmpty() || virgula < 0)
        return QImage();
    return QImage::fromData(QByteArray::fromBase64(url.mid(virgula + 1).toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

QFont fonteTalao()
{
    QFont f(QStringLiteral("Consolas"));
    f.setStyleHint(QFont::Monospace);
    return f;
}

} // namespace

void dialogoTalaoTexto(QWidget *pai, DatabaseManager *db, const QString &titulo, const QString &texto,
                       const QString &mensagem, const QString &qr)
{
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

    QDialog dlg(pai);
    dlg.setObjectName(QStringLiteral("dialogoTalaoTexto"));
    dlg.setWindowTitle(titulo);
    dlg.setStyleSheet(estiloDialogosClientes());
    auto *raiz = new QVBoxLayout(&dlg);
    if (!mensagem.isEmpty()) {
        auto *msg = new QLabel(mensagem);
        msg->setObjectName(QStringLiteral("mensagem"));
        msg->setTextFormat(Qt::PlainText);
        msg->setWordWrap(true);
        msg->setStyleSheet(QStringLiteral("color: #34d399; font-size: 14px; font-weight: bold;"));
        raiz->addWidget(msg);
    }
    auto *vista = new QPlainTextEdit(texto);
    vista->setObjectName(QStringLiteral("talao"));
    vista->setReadOnly(true);
    QFont f = fonteTalao();
    f.setPointSize(10);
    vista->setFont(f);
    vista->setMinimumSize(380, 380);
    vista->setStyleSheet(QStringLiteral("background: #f9fafb; color: #111827;"));
    raiz->addWidget(vista);
    const QImage img = qr.isEmpty() ? QImage() : imagemQr(qr);
    if (!img.isNull()) {
        auto *imagem = new QLabel;
        imagem->setObjectName(QStringLiteral("qr"));
        imagem->setPixmap(QPixmap::fromImage(img));
        imagem->setAlignment(Qt::AlignCenter);
        imagem->setStyleSheet(QStringLiteral("background: #f9fafb;"));
        raiz->addWidget(imagem);
    }
    auto *linha = new QHBoxLayout;
    linha->addStretch(1);
    auto *imprimir = new QPushButton(I18n::t(QStringLiteral("receipt.imprimir")));
    imprimir->setObjectName(QStringLiteral("btnImprimir"));
    auto *fechar = new QPushButton(I18n::t(QStringLiteral("comum.fechar")));
    linha->addWidget(imprimir);
    linha->addWidget(fechar);
    raiz->addLayout(linha);
    QObject::connect(fechar, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(imprimir, &QPushButton::clicked, &dlg, [&dlg, texto, img, titulo]() {
        QTextDocument doc;
        doc.setDefaultFont(fonteTalao());
        if (img.isNull()) {
            doc.setPlainText(texto);
        } else {
            doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("qr")), img);
            doc.setHtml(QStringLiteral("<pre>%1</pre><p align=\"center\"><img src=\"qr\"></p>").arg(texto.toHtmlEscaped()));
        }
        QString erro;
        if (!EscolhaImpressora::imprimir(&dlg, titulo, [&doc](QPagedPaintDevice *p) { doc.print(p); }, &erro)
            && !erro.isEmpty())
            I18n::avisar(&dlg, titulo, erro);
    });
    dlg.exec();
}
