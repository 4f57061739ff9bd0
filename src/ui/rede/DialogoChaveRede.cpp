/*
 * Shows the shop's network key in large type, or the reason why it could not be had. The key is
 * asked for once, while the window is built, so an open dialog does not follow later changes.
 */
#include "ui/rede/DialogoChaveRede.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/dispositivos/FormularioDispositivo.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DialogoChaveRede::DialogoChaveRede(DatabaseManager *db, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(I18n::t(QStringLiteral("rede.chave_titulo")));
    setModal(true);
    setMinimumWidth(640);
    setStyleSheet(estiloDialogoGestao());
    auto *l = new QVBoxLayout(this);
    l->setSpacing(14);

    QString erro;
    // db is used without a test and must not be null. An empty key counts as failure, and erro is
    // then shown in its place.
    const QString chave = db->chaveRedeServidor(&erro);
    auto *info = new QLabel(I18n::t(QStringLiteral("rede.chave_info")), this);
    info->setWordWrap(true);
    info->setTextFormat(Qt::PlainText);
    l->addWidget(info);

    auto *valor = new QLabel(chave.isEmpty() ? erro : chave, this);
    valor->setObjectName(QStringLiteral("chave"));
    valor->setTextFormat(Qt::PlainText);
    // Only the error text may wrap; the key stays on one line so that it reads as a whole.
    valor->setWordWrap(chave.isEmpty());
    valor->setAlignment(Qt::AlignCenter);
    // Lets the key be marked and copied with the mouse, with no way to edit it.
    valor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    valor->setStyleSheet(chave.isEmpty()
                             ? QStringLiteral("color:" COR_VERMELHO_CLARO "; font-size:15px;")
                             : QStringLiteral("color:" COR_AMBAR "; font-family:monospace; font-size:24px;"
                                              " font-weight:bold; padding:14px;"
                                              " background:" COR_FUNDO_CAMPO "; border-radius:8px;"));
    l->addWidget(valor);

    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Close, this);
    botoes->setStyleSheet(estiloBotaoGestao());
    botoes->button(QDialogButtonBox::Close)->setText(I18n::t(QStringLiteral("comum.fechar")));
    botoes->button(QDialogButtonBox::Close)->setMinimumHeight(48);
    // Qt gives the Close button the reject role, so accepted would not be emitted for it.
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(botoes);
}
