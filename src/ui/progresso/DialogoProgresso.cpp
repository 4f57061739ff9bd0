/*
 * Shows the state of a running job by polling its Progresso, not by receiving signals from it. A
 * timer calls atualizar every 100 ms, which copies step, counts and cancel state into the widgets.
 * Cancel, Escape and the close button meet in reject(), which only asks the job to stop. The
 * window goes away through concluir(), called once the work is over.
 */
#include "ui/progresso/DialogoProgresso.h"

#include "app/Progresso.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Keeps a reference to progresso, which must therefore outlive the dialog, since each tick of the
// timer reads it.
DialogoProgresso::DialogoProgresso(QWidget *pai, const QString &titulo, Progresso &progresso)
    : QDialog(pai), m_progresso(progresso)
{
    setObjectName(QStringLiteral("dialogoProgresso"));
    setWindowTitle(titulo);
    // Set before the window is shown, as a change on a visible window would not take effect. The
    // dialog is opened with show(), so this is what blocks input to the other windows.
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(460);
    // All its own: it opens over screens of every style.
    setStyleSheet(QStringLiteral(
        "QDialog#dialogoProgresso { background: " COR_FUNDO_CAMPO "; border: 1px solid " COR_CINZA_700 "; }"
        "QLabel { color: " COR_CINZA_300 "; font-size: 14px; background: transparent; }"
        "QLabel#progressoTitulo { color: " COR_CINZA_100 "; font-size: 16px; font-weight: bold; }"
        "QProgressBar { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px; "
        "color: " COR_CINZA_100 "; font-size: 13px; text-align: center; min-height: 26px; }"
        "QProgressBar::chunk { background: " COR_AMBAR_ESCURO "; border-radius: 5px; }"
        "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 8px; "
        "color: " COR_CINZA_100 "; font-size: 14px; padding: 0 22px; min-height: 44px; }"
        "QPushButton:disabled { color: " COR_CINZA_500 "; }"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(22, 18, 22, 16);
    v->setSpacing(14);
    auto *cabeca = new QLabel(titulo);
    cabeca->setObjectName(QStringLiteral("progressoTitulo"));
    cabeca->setTextFormat(Qt::PlainText);
    cabeca->setWordWrap(true);
    v->addWidget(cabeca);
    m_texto = new QLabel;
    m_texto->setObjectName(QStringLiteral("progressoTexto"));
    m_texto->setTextFormat(Qt::PlainText);
    m_texto->setWordWrap(true);
    v->addWidget(m_texto);
    m_barra = new QProgressBar;
    m_barra->setObjectName(QStringLiteral("progressoBarra"));
    v->addWidget(m_barra);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch(1);
    m_cancelar = new QPushButton(I18n::t(QStringLiteral("app.cancelar")));
    m_cancelar->setObjectName(QStringLiteral("progressoCancelar"));
    m_cancelar->setMinimumSize(140, 44);
    // Keeps Enter from pressing Cancel, which would stop the job by accident.
    m_cancelar->setAutoDefault(false);
    connect(m_cancelar, &QPushButton::clicked, this, &DialogoProgresso::reject);
    botoes->addWidget(m_cancelar);
    v->addLayout(botoes);
    m_leitura = new QTimer(this);
    m_leitura->setObjectName(QStringLiteral("progressoLeitura"));
    connect(m_leitura, &QTimer::timeout, this, &DialogoProgresso::atualizar);
    m_leitura->start(100);
    // Fills the widgets at once, so the dialog does not open blank until the first tick.
    atualizar();
}

void DialogoProgresso::atualizar()
{
    const qint64 total = m_progresso.total();
    // A job may count past its announced total; the cap keeps the text and the bar from going
    // beyond it.
    const qint64 feitos = qMin(m_progresso.feitos(), total);
    if (m_progresso.cancelado()) {
        m_texto->setText(I18n::t(QStringLiteral("progresso.a_cancelar")));
    } else {
        // A job that has named no step yet gives a null key, shown as an empty text.
        const char *chave = m_progresso.chave();
        m_texto->setText(chave ? I18n::t(QString::fromLatin1(chave), {{QStringLiteral("feitos"), QString::number(feitos)},
                                                                   {QStringLiteral("total"), QString::number(total)}})
                               : QString());
    }
    // A bar holds an int: large totals are shown in proportion.
    const int escala = total > 1000000 ? int((total + 999999) / 1000000) : 1;
    // The scale is rounded up to keep the maximum within a million: a total of 2500000 gives a
    // scale of 3 and a maximum of 833333, and 1250000 done stands at 416666. A total of 0 gives
    // the range 0 to 0, which Qt draws as a busy bar.
    const int maximo = total > 0 ? int(total / escala) : 0;
    if (m_barra->maximum() != maximo)
        m_barra->setRange(0, maximo);
    m_barra->setValue(total > 0 ? int(feitos / escala) : 0);
    // Goes grey after the first request and during steps that cannot be stopped, and comes back if
    // a later step can be.
    m_cancelar->setEnabled(m_progresso.cancelavel() && !m_progresso.cancelado());
}

void DialogoProgresso::concluir()
{
    // The timer stops first, so no tick follows the last reading.
    m_leitura->stop();
    atualizar();
    hide();
}

// Does not call QDialog::reject(), which would hide the window while the job still runs. In a step
// that cannot be cancelled the request is dropped, not kept for later.
void DialogoProgresso::reject()
{
    if (!m_progresso.cancelavel())
        return;
    m_progresso.cancelar();
    atualizar();
}

void DialogoProgresso::closeEvent(QCloseEvent *e)
{
    reject();
    // Refuses the close, so the window stays until concluir() hides it.
    e->ignore();
}
