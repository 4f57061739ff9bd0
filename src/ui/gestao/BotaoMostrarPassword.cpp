/*
 * Puts an eye action in a line edit; each trigger flips the field between hidden and plain text
 * and swaps the icon.
 */
#include "ui/gestao/BotaoMostrarPassword.h"

#include "ui/gestao/IconeEmoji.h"

#include <QAction>
#include <QLineEdit>

void adicionarBotaoMostrarPassword(QLineEdit *campo)
{
    if (!campo)
        return;
    const QString olho = QStringLiteral("\U0001F441");
    QAction *acao = campo->addAction(iconeEmoji(olho), QLineEdit::TrailingPosition);
    acao->setToolTip(QStringLiteral("Mostrar / esconder"));
    // The echo mode is the only state, and campo as context ends the connection with the field.
    QObject::connect(acao, &QAction::triggered, campo, [campo, acao, olho] {
        if (campo->echoMode() == QLineEdit::Password) {
            campo->setEchoMode(QLineEdit::Normal);
            acao->setIcon(iconeEmoji(QStringLiteral("\U0001F648")));
        } else {
            campo->setEchoMode(QLineEdit::Password);
            acao->setIcon(iconeEmoji(olho));
        }
    });
}
