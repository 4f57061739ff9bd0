/*
 * Lets the user set the AT certificate and the AT user, password and environment, and gathers them
 * for code that needs them. The two dialogs write through m_db and keep nothing in the widget;
 * prepararCredenciaisAt reads the same data back from m_db into a CredenciaisAT. After each
 * successful change, dialogoCredenciaisAt refreshes the status label through
 * atualizarEstadoCredenciaisAt.
 */
#include "ui/gestao/GestaoWidget.h"

#include "at/CredenciaisAT.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/impressao/EscolhaFicheiro.h"
#include "ui/teclados/Teclados.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using EscolhaFicheiro::escolherFicheiro;

// Asks for the PFX file, its password and the public key, in that order. The only write is
// atGravarCertificado at the end, so cancelling any step leaves the stored certificate as it was.
void GestaoWidget::dialogoCertificadoAt()
{
    if (!m_db)
        return;
    const QString titulo = I18n::t(QStringLiteral("fis.at_ws_config_titulo"));
    const QString pfx = escolherFicheiro(this, titulo, QStringLiteral("PFX (*.pfx)"));
    if (pfx.isEmpty())
        return;

    QInputDialog pergunta(this);
    pergunta.setObjectName(QStringLiteral("passwordCertificadoAt"));
    pergunta.setWindowTitle(titulo);
    pergunta.setLabelText(I18n::t(QStringLiteral("fis.at_ws_config_pass_pfx")));
    pergunta.setTextEchoMode(QLineEdit::Password);
    pergunta.setOkButtonText(I18n::t(QStringLiteral("app.ok")));
    pergunta.setCancelButtonText(I18n::t(QStringLiteral("app.cancelar")));
    // QInputDialog gives no access to its line edit, so it is looked up as a child; the setters
    // above have already made it exist.
    adicionarBotaoMostrarPassword(pergunta.findChild<QLineEdit *>());
    instalarTecladoAlfanumerico(pergunta.findChild<QLineEdit *>(), I18n::t(QStringLiteral("fis.at_ws_config_pass_pfx")),
                                &pergunta, 0);
    if (pergunta.exec() != QDialog::Accepted)
        return;
    QString pass = pergunta.textValue();
    // pergunta lives until the method returns, so its field is emptied now and does not hold the
    // password during the next file choice.
    pergunta.setTextValue(QString());

    const QString chave = escolherFicheiro(this, I18n::t(QStringLiteral("fis.at_ws_config_chave_publica")),
                                           QStringLiteral("Certificado/Chave (*.cer *.pem *.crt)"));
    if (chave.isEmpty())
        return;

    QString erro;
    const bool ok = m_db->atGravarCertificado(pfx, pass, chave, erro);
    // pass is not needed after the save, so it is overwritten before either message box can keep
    // the method waiting.
    pass.fill(QLatin1Char(' '));
    if (!ok) {
        I18n::avisar(this, titulo, erro);
        return;
    }
    QMessageBox::information(this, titulo, I18n::t(QStringLiteral("fis.at_ws_config_ok")));
}

// Returns true only when the certificate data, the user and the password are all there. On false,
// cred may be partly filled and must not be used. Missing data is reported to the user here, so
// the caller need not show a message for it.
bool GestaoWidget::prepararCredenciaisAt(CredenciaisAT &cred)
{
    const QString titulo = I18n::t(QStringLiteral("gestao.config_util_series_at"));
    if (!m_db)
        return false;
    if (!m_db->atPreencherCredenciaisCertificado(cred)) {
        QMessageBox::information(this, titulo, I18n::t(QStringLiteral("fis.at_ws_erro_sem_certificado")));
        return false;
    }
    // nif takes the configured user exactly as stored, with no part cut off.
    cred.nif = m_db->atUtilizadorConfigurado();
    cred.password = m_db->atPasswordEfetiva();
    if (cred.nif.isEmpty() || cred.password.isEmpty()) {
        QMessageBox::information(this, titulo, I18n::t(QStringLiteral("fis.at_ws_erro_sem_credenciais")));
        return false;
    }
    return true;
}

// Does nothing while the label does not exist, so it can be called before that part of the page is
// built.
void GestaoWidget::atualizarEstadoCredenciaisAt()
{
    if (!m_credenciaisAtLabel || !m_db)
        return;
    m_credenciaisAtLabel->setText(
        m_db->atCredenciaisConfiguradas()
            ? I18n::t(QStringLiteral("gestao.config_util_at_credenciais_ok"),
                      {{QStringLiteral("utilizador"), m_db->atUtilizadorConfigurado()}})
            : I18n::t(QStringLiteral("gestao.config_util_at_credenciais_falta")));
}

// Edits the credentials of this station. The stored password is never loaded into the dialog; only
// the user and the environment are filled in.
void GestaoWidget::dialogoCredenciaisAt()
{
    if (!m_db)
        return;
    const QString titulo = I18n::t(QStringLiteral("fis.at_cred_titulo"));
    // Read once on opening. It decides the password hint, the text about the origin and whether
    // the button for the central credentials appears.
    const bool locais = m_db->atCredenciaisLocais();

    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoCredenciaisAt"));
    dlg.setWindowTitle(titulo);
    dlg.setMinimumWidth(460);
    auto *lay = new QVBoxLayout(&dlg);
    auto *nota = new QLabel(I18n::t(QStringLiteral("fis.at_cred_nota")), &dlg);
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 12px;"));
    lay->addWidget(nota);

    auto *form = new QFormLayout;
    auto *utilizador = new QLineEdit(m_db->atUtilizadorConfigurado(), &dlg);
    utilizador->setObjectName(QStringLiteral("utilizadorAt"));
    utilizador->setPlaceholderText(QStringLiteral("465173538/11"));
    auto *password = new QLineEdit(&dlg);
    password->setObjectName(QStringLiteral("passwordAt"));
    password->setEchoMode(QLineEdit::Password);
    adicionarBotaoMostrarPassword(password);
    instalarTecladoAlfanumerico(utilizador, I18n::t(QStringLiteral("fis.at_cred_utilizador")), &dlg, 0);
    instalarTecladoAlfanumerico(password, I18n::t(QStringLiteral("fis.at_cred_password")), &dlg, 0);
    // An empty field would look like a missing password, so the hint says otherwise when the
    // station has its own. The field's text goes to atGravarCredenciaisLocais as it is, even when
    // empty.
    if (locais)
        password->setPlaceholderText(I18n::t(QStringLiteral("fis.at_cred_pass_manter")));
    auto *ambiente = new QComboBox(&dlg);
    ambiente->setObjectName(QStringLiteral("ambienteAt"));
    ambiente->addItem(I18n::t(QStringLiteral("fis.at_ws_ambiente_teste")), QStringLiteral("teste"));
    ambiente->addItem(I18n::t(QStringLiteral("fis.at_ws_ambiente_producao")), QStringLiteral("producao"));
    // The index follows the order of the two items above. Any stored value other than "producao"
    // selects the test environment.
    ambiente->setCurrentIndex(m_db->atAmbiente() == QLatin1String("producao") ? 1 : 0);
    for (QWidget *w : {static_cast<QWidget *>(utilizador), static_cast<QWidget *>(password),
                       static_cast<QWidget *>(ambiente)})
        w->setMinimumHeight(40);
    form->addRow(I18n::t(QStringLiteral("fis.at_cred_utilizador")), utilizador);
    form->addRow(I18n::t(QStringLiteral("fis.at_cred_password")), password);
    form->addRow(I18n::t(QStringLiteral("fis.at_cred_ambiente")), ambiente);
    lay->addLayout(form);

    // Three origins: local credentials give the station text, credentials configured but not local
    // give the central one, and none at all gives the third.
    auto *origem = new QLabel(I18n::t(locais ? QStringLiteral("fis.at_cred_origem_posto")
                                      : m_db->atCredenciaisConfiguradas() ? QStringLiteral("fis.at_cred_origem_central")
                                                                          : QStringLiteral("fis.at_cred_origem_nenhuma")),
                              &dlg);
    origem->setObjectName(QStringLiteral("origemAt"));
    origem->setWordWrap(true);
    origem->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px;"));
    lay->addWidget(origem);

    auto *botoes = new QHBoxLayout;
    // Going back to the central credentials means deleting the local ones, so the button exists
    // only when there are some.
    if (locais) {
        auto *central = new QPushButton(I18n::t(QStringLiteral("fis.at_cred_usar_central")), &dlg);
        central->setObjectName(QStringLiteral("usarCentralAt"));
        central->setStyleSheet(estiloBotao);
        // dlg can be captured by reference because exec below keeps this method, and so the
        // dialog, alive while the button can be clicked. If the deletion fails, the dialog stays
        // open with the error.
        connect(central, &QPushButton::clicked, this, [this, &dlg] {
            if (!m_db->atLimparCredenciaisLocais()) {
                I18n::avisar(&dlg, dlg.windowTitle(), m_db->ultimoErro());
                return;
            }
            atualizarEstadoCredenciaisAt();
            dlg.accept();
        });
        botoes->addWidget(central);
    }
    botoes->addStretch();
    auto *guardar = new QPushButton(I18n::t(QStringLiteral("comum.guardar")), &dlg);
    guardar->setObjectName(QStringLiteral("guardarAt"));
    auto *cancelar = new QPushButton(I18n::t(QStringLiteral("app.cancelar")), &dlg);
    for (QPushButton *b : {guardar, cancelar}) {
        b->setStyleSheet(estiloBotao);
        // Dialog buttons are autoDefault unless told otherwise; switching it off keeps Enter in a
        // field from pressing either of these two.
        b->setAutoDefault(false);
        botoes->addWidget(b);
    }
    lay->addLayout(botoes);
    connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);
    // An empty return from atGravarCredenciaisLocais means saved. On an error the dialog stays
    // open with the typed values, so the user can correct them.
    connect(guardar, &QPushButton::clicked, this, [this, &dlg, utilizador, password, ambiente, titulo] {
        const QString erro = m_db->atGravarCredenciaisLocais(utilizador->text(), password->text(),
                                                             ambiente->currentData().toString());
        if (!erro.isEmpty()) {
            I18n::avisar(&dlg, titulo, erro);
            return;
        }
        // Cleared before the message box, which would otherwise keep the password in the field
        // until it is closed.
        password->clear();
        atualizarEstadoCredenciaisAt();
        QMessageBox::information(&dlg, titulo, I18n::t(QStringLiteral("fis.at_cred_ok")));
        dlg.accept();
    });
    dlg.exec();
}
