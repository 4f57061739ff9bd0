/*
 * Edits the address of the serving station in three fields and hands the result back through
 * aplicar(). The constructor fills in the current host and port, while the key field starts empty.
 * The caller runs the dialog and then calls aplicar(), which judges each field by itself: an
 * unusable entry leaves that one value as it was and does not hold back the others.
 */
#include "ui/rede/DialogoAlterarServidor.h"

#include "i18n/I18n.h"
#include "net/ChaveRede.h"
#include "ui/CoresTema.h"
#include "ui/dispositivos/FormularioDispositivo.h"
#include "ui/teclados/Teclados.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

DialogoAlterarServidor::DialogoAlterarServidor(const QString &host, quint16 porta, QWidget *parent)
    : QDialog(parent)
    , m_host(new QLineEdit(host, this))
    , m_porta(new QLineEdit(QString::number(porta), this))
    , m_chave(new QLineEdit(this))
{
    setWindowTitle(I18n::t(QStringLiteral("rede.terminal_alterar_titulo")));
    setModal(true);
    setMinimumWidth(600);
    setStyleSheet(estiloDialogoGestao());

    auto *form = new QFormLayout(this);
    form->setSpacing(12);
    auto *info = new QLabel(I18n::t(QStringLiteral("rede.terminal_alterar_info")), this);
    info->setWordWrap(true);
    info->setTextFormat(Qt::PlainText);
    form->addRow(info);

    m_host->setObjectName(QStringLiteral("host"));
    m_host->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText);
    form->addRow(I18n::t(QStringLiteral("rede.terminal_alterar_host")), m_host);

    m_porta->setObjectName(QStringLiteral("porta"));
    // The validator limits typing, but an empty field or a 0 can still be there when the button is
    // pressed, so aplicar() tests the range again.
    m_porta->setValidator(new QIntValidator(1, 65535, m_porta));
    m_porta->setInputMethodHints(Qt::ImhDigitsOnly);
    form->addRow(I18n::t(QStringLiteral("rede.terminal_alterar_porta")), m_porta);

    m_chave->setObjectName(QStringLiteral("chave"));
    m_chave->setStyleSheet(QStringLiteral("font-family: monospace;"));
    m_chave->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhPreferUppercase | Qt::ImhSensitiveData);
    // The present key is not passed in, so the placeholder has to say that an empty field keeps
    // it.
    m_chave->setPlaceholderText(I18n::t(QStringLiteral("rede.chave_manter")));
    form->addRow(I18n::t(QStringLiteral("rede.chave_rotulo")), m_chave);
    instalarTecladoAlfanumerico(m_host, I18n::t(QStringLiteral("rede.terminal_alterar_host")), this, 0);
    instalarTecladoTextoNumerico(m_porta, I18n::t(QStringLiteral("rede.terminal_alterar_porta")), this, 5);
    instalarTecladoAlfanumerico(m_chave, I18n::t(QStringLiteral("rede.chave_rotulo")), this, 0);

    auto *botoes = new QDialogButtonBox(this);
    botoes->setStyleSheet(estiloBotaoGestao());
    QPushButton *ligar = botoes->addButton(I18n::t(QStringLiteral("rede.terminal_alterar_ligar")),
                                           QDialogButtonBox::AcceptRole);
    botoes->addButton(I18n::t(QStringLiteral("rede.terminal_alterar_cancelar")), QDialogButtonBox::RejectRole);
    ligar->setDefault(true);
    for (QAbstractButton *b : botoes->buttons())
        b->setMinimumHeight(48);
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(botoes);

    // The host is selected whole, so typing replaces the old address at once.
    m_host->setFocus();
    m_host->selectAll();
}

void DialogoAlterarServidor::aplicar(QString &host, quint16 &porta, QString &chave) const
{
    // result() is Accepted only after the dialog was accepted, so a call before that changes
    // nothing.
    if (result() != QDialog::Accepted)
        return;
    const QString h = m_host->text().trimmed();
    if (!h.isEmpty())
        host = h;
    bool ok = false;
    // The range is tested before the cast, which would wrap: 70000 would become port 4464. Text
    // that is no decimal number leaves ok false and the port unchanged.
    const int p = m_porta->text().trimmed().toInt(&ok, 10);
    if (ok && p >= 1 && p <= 65535)
        porta = quint16(p);
    // An entry that normalizar turns into an empty text keeps the old key, with no message here.
    const QString c = ChaveRede::normalizar(m_chave->text());
    if (!c.isEmpty())
        chave = c;
}
