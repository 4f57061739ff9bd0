/*
 * Shows a slip in a modal dialog and prints it on request. The dialog keeps a reference to the
 * caller's data, and its Print button builds a text document from that data and hands the painting
 * to EscolhaImpressora::imprimir, which chooses the device. Screen and paper share the font family
 * but not the size, which is set only on screen.
 */
#include "ui/impressao/PrevisaoTalao.h"

#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaImpressora.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPagedPaintDevice>
#include <QPushButton>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QFont fonteTalao()
{
    QFont f(QStringLiteral("Consolas"));
    // Where Consolas is missing, the hint asks for another fixed-pitch font, which keeps the
    // slip's columns aligned.
    f.setStyleHint(QFont::Monospace);
    return f;
}

void imprimir(QWidget *pai, const PrevisaoTalao &p)
{
    QTextDocument doc;
    doc.setDefaultFont(fonteTalao());
    if (p.qr.isNull()) {
        doc.setPlainText(p.texto);
    } else {
        doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("qr")), p.qr);
        // The text is escaped so that a less-than sign in it prints as a character instead of
        // starting a tag. The image source must match the resource name added above.
        doc.setHtml(
            QStringLiteral("<pre>%1</pre><p align=\"center\"><img src=\"qr\"></p>").arg(p.texto.toHtmlEscaped()));
    }
    QString erro;
    if (!EscolhaImpressora::imprimir(pai, p.titulo, [&doc](QPagedPaintDevice *d) { doc.print(d); }, &erro)
        && !erro.isEmpty())
        I18n::avisar(pai, p.titulo, erro);
}

} // namespace

void mostrarPrevisaoTalao(QWidget *pai, const PrevisaoTalao &p)
{
    QDialog dlg(pai);
    dlg.setObjectName(p.nomeObjeto);
    dlg.setWindowTitle(p.titulo);
    dlg.setStyleSheet(p.estilo);
    auto *raiz = new QVBoxLayout(&dlg);
    if (!p.mensagem.isEmpty()) {
        auto *msg = new QLabel(p.mensagem);
        msg->setObjectName(QStringLiteral("mensagem"));
        msg->setTextFormat(Qt::PlainText);
        msg->setWordWrap(true);
        msg->setStyleSheet(QStringLiteral("color: " COR_ESMERALDA_CLARO "; font-size: 14px; font-weight: bold;"));
        raiz->addWidget(msg);
    }
    auto *vista = new QPlainTextEdit(p.texto);
    vista->setObjectName(QStringLiteral("talao"));
    vista->setReadOnly(true);
    QFont f = fonteTalao();
    f.setPointSize(10);
    vista->setFont(f);
    vista->setMinimumSize(380, 380);
    vista->setStyleSheet(QStringLiteral("background: " COR_CINZA_50 "; color: " COR_FUNDO_CAMPO ";"));
    raiz->addWidget(vista);
    if (!p.qr.isNull()) {
        auto *imagem = new QLabel;
        imagem->setObjectName(QStringLiteral("qr"));
        imagem->setPixmap(QPixmap::fromImage(p.qr));
        imagem->setAlignment(Qt::AlignCenter);
        imagem->setStyleSheet(QStringLiteral("background: " COR_CINZA_50 ";"));
        raiz->addWidget(imagem);
    }
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Close);
    botoes->button(QDialogButtonBox::Close)->setText(I18n::t(QStringLiteral("comum.fechar")));
    QPushButton *imprimirBtn =
        botoes->addButton(I18n::t(QStringLiteral("receipt.imprimir")), QDialogButtonBox::ActionRole);
    imprimirBtn->setObjectName(QStringLiteral("btnImprimir"));
    // Runs after the Print button is added, so that it gets the size as well.
    for (QAbstractButton *b : botoes->buttons())
        b->setMinimumSize(120, 44);
    raiz->addWidget(botoes);
    QObject::connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // The captured references stay valid because exec returns only once the dialog has closed. The
    // action role closes nothing, so the slip can be printed again.
    QObject::connect(imprimirBtn, &QPushButton::clicked, &dlg, [&dlg, &p]() { imprimir(&dlg, p); });
    dlg.exec();
}
