/*
 * Builds a modal dialog on the stack, with one button per option and a cancel button, and runs it
 * until the user answers. Clicking an option's button stores its index in a local variable and
 * accepts the dialog. Every way out that doesn't accept, such as Escape or cancel, gives -1, so
 * the caller can tell a refusal from index 0. The width is computed from the option texts before
 * the buttons are made.
 */
#include "ui/comanda/EscolherOpcao.h"

#include "i18n/I18n.h"
#include "ui/CoresTema.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int escolherOpcao(QWidget *parent, const QString &titulo, const QString &subtitulo, const QStringList &opcoes,
                  const QList<bool> &habilitadas, int atual)
{
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("dialogoEscolherOpcao"));
    dlg.setWindowTitle(titulo);
    dlg.setStyleSheet(QStringLiteral(
        "QDialog { background: " COR_FUNDO_CAMPO "; }"
        "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_200
        "; border-radius: 8px; "
        "font-size: 15px; padding: 12px 16px; text-align: left; }"
        "QPushButton:hover { background: " COR_CINZA_700 "; border-color: " COR_AMBAR "; }"
        "QPushButton:disabled { color: " COR_CINZA_600 "; border-color: " COR_CINZA_800 "; }"
        "QPushButton#destacada { border: 2px solid " COR_AMBAR "; color: " COR_AMBAR "; font-weight: bold; }"
        "QPushButton#cancelar { background: transparent; border: none; text-align: center; font-size: 13px; "
        "color: " COR_CINZA_400 "; }"));
    auto *lv = new QVBoxLayout(&dlg);
    lv->setContentsMargins(20, 18, 20, 16);
    lv->setSpacing(8);
    auto *lt = new QLabel(titulo, &dlg);
    // Plain text keeps a title holding characters such as < or & from being read as rich text.
    lt->setTextFormat(Qt::PlainText);
    lt->setStyleSheet(QStringLiteral("color: " COR_CINZA_50 "; font-size: 16px; font-weight: bold;"));
    lv->addWidget(lt);
    if (!subtitulo.isEmpty()) {
        auto *ls = new QLabel(subtitulo, &dlg);
        ls->setTextFormat(Qt::PlainText);
        ls->setWordWrap(true);
        ls->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px;"));
        lv->addWidget(ls);
    }
    // Wide enough for the longest option at the buttons' 15 px font (the
    // size hint may be taken before the style sheet's font applies).
    QFont fonte = dlg.font();
    fonte.setPixelSize(15);
    const QFontMetrics fm(fonte);
    int largura = 360;
    // Each text is charged 32 px of button padding, 2 px of border, 40 px of dialog margins and 8
    // px to spare. A text 300 px wide asks for 382, while one of 200 asks for 282 and leaves the
    // 360 floor in place.
    for (const QString &o : opcoes)
        largura = qMax(largura, fm.horizontalAdvance(o) + 2 * 16 + 2 + 40 + 8);
    dlg.setMinimumWidth(largura);
    int resposta = -1;
    for (int j = 0; j < opcoes.size(); ++j) {
        auto *b = new QPushButton(opcoes.at(j), &dlg);
        b->setMinimumHeight(48);
        b->setCursor(Qt::PointingHandCursor);
        b->setProperty("indice", j);
        // An atual outside the list, such as -1, matches no button, so nothing is highlighted.
        if (j == atual)
            b->setObjectName(QStringLiteral("destacada"));
        // A list of flags shorter than the options leaves the remaining buttons enabled, so an
        // empty list enables them all.
        if (j < habilitadas.size() && !habilitadas.at(j))
            b->setEnabled(false);
        // j is captured by value, since each button needs its own index; dlg and resposta can be
        // captured by reference because both live until exec returns.
        QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, &resposta, j] {
            resposta = j;
            dlg.accept();
        });
        lv->addWidget(b);
    }
    auto *cancelar = new QPushButton(I18n::t(QStringLiteral("comum.cancelar")), &dlg);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setMinimumHeight(44);
    QObject::connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);
    lv->addWidget(cancelar);
    return dlg.exec() == QDialog::Accepted ? resposta : -1;
}
