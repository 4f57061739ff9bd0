/*
 * Starts a new document series and, after login, leads the user out of a blocked one.
 * dialogoNovaSerie takes a proposal from a FonteNovaSerie, lets a super user choose the letters,
 * and hands them back to the same source to start the series. verificarSeriesAposLogin reads the
 * series state from m_db and, if it is blocked, goes through dialogoNovaSerie when a new series is
 * needed, then dialogoSeriesAt, and then checks the state again. The source is the one set by
 * definirFonteNovaSerie or, without one, a local source made on first use.
 */
#include "ui/gestao/GestaoWidget.h"

#include "db/DatabaseManager.h"
#include "fiscal/FiscalManager.h"
#include "i18n/I18n.h"
#include "sync/FonteNovaSerieLocal.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// A value that holds no list gives an empty text.
QString juntar(const QVariant &lista)
{
    return lista.toStringList().join(QStringLiteral(", "));
}

// Plain text, because several of these labels show values from the data. Wrapping is on by
// default; the short labels beside the input turn it off again.
QLabel *rotulo(const QString &texto, const QString &estilo, QWidget *pai)
{
    auto *l = new QLabel(texto, pai);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!estilo.isEmpty())
        l->setStyleSheet(estilo);
    return l;
}

} // namespace

// Passing null puts dialogoNovaSerie back on the local source.
void GestaoWidget::definirFonteNovaSerie(FonteNovaSerie *fonte)
{
    m_fonteNovaSerie = fonte;
}

// Returns true only once the series has been started; a refusal, a cancel and a failure all give
// false. obrigatorio changes nothing but the introductory text, so the user can still cancel.
bool GestaoWidget::dialogoNovaSerie(bool obrigatorio)
{
    if (!m_db)
        return false;
    // Checked before the source is asked for anything, so other operators do not even cause a
    // proposal to be made.
    if (!m_db->operadorEhSuperUser(m_operadorId)) {
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")),
                     I18n::t(QStringLiteral("gestao.config_util_super_admin_aviso")));
        return false;
    }
    FonteNovaSerie *fonte = m_fonteNovaSerie;
    if (!fonte) {
        // Created once and kept in m_fonteLocal, so later calls reuse it.
        if (!m_fonteLocal)
            m_fonteLocal = std::make_unique<FonteNovaSerieLocal>(m_db);
        fonte = m_fonteLocal.get();
    }
    const QString titulo = I18n::t(QStringLiteral("gestao.sync_nova_serie_titulo"));
    const QVariantMap proposta = fonte->novaSeriePropostaQml();
    if (!proposta.value(QStringLiteral("ok")).toBool()) {
        I18n::avisar(this, titulo,
                             I18n::t(QStringLiteral("serie.proposta_erro"),
                                     {{QStringLiteral("erro"), proposta.value(QStringLiteral("erro")).toString()}}));
        return false;
    }
    const QString prefixo = proposta.value(QStringLiteral("prefixo")).toString();
    const QString sugerida = proposta.value(QStringLiteral("letraSugerida")).toString();
    // These are compared case-sensitively with text already in upper case, so a letter in lower
    // case here would not be recognised as used.
    const QStringList usadas = proposta.value(QStringLiteral("usadas")).toStringList();

    // The dialog lives on the stack and owns the widgets below. They stay valid after exec
    // returns, which is why letras can still be read then.
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoNovaSerie"));
    dlg.setWindowTitle(titulo);
    dlg.setMinimumWidth(520);
    dlg.setStyleSheet(QStringLiteral("QPushButton:disabled { color: " COR_CINZA_600 "; border-color: " COR_CINZA_800 "; }"));
    auto *lay = new QVBoxLayout(&dlg);
    lay->addWidget(rotulo(I18n::t(obrigatorio ? QStringLiteral("serie.dlg_intro_obrigatorio")
                                              : QStringLiteral("serie.dlg_intro")),
                          QString(), &dlg));
    lay->addWidget(rotulo(I18n::t(QStringLiteral("serie.dlg_atual"),
                                  {{QStringLiteral("serie"), proposta.value(QStringLiteral("serieAtual"))}}),
                          QString(), &dlg));
    auto *linha = new QHBoxLayout;
    const QString estiloGrande = QStringLiteral("font-size: 20px; font-weight: bold;");
    auto *nova = rotulo(I18n::t(QStringLiteral("serie.dlg_nova_label")), QString(), &dlg);
    nova->setWordWrap(false);
    linha->addWidget(nova);
    auto *prefixoLabel = rotulo(prefixo, estiloGrande, &dlg);
    prefixoLabel->setWordWrap(false);
    linha->addWidget(prefixoLabel);
    auto *letras = new QLineEdit(sugerida, &dlg);
    letras->setObjectName(QStringLiteral("letrasNovaSerie"));
    letras->setMaxLength(2);
    letras->setFixedWidth(70);
    letras->setMinimumHeight(44);
    letras->setStyleSheet(estiloGrande);
    // Lower case is let through because verificar turns it into upper case. An empty field is
    // allowed while typing and is refused by verificar instead.
    letras->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]{1,2}")), letras));
    instalarTecladoAlfanumerico(letras, I18n::t(QStringLiteral("serie.dlg_nova_label")), &dlg, 2);
    linha->addWidget(letras);
    linha->addStretch();
    lay->addLayout(linha);
    auto *resultado = rotulo(QString(), QStringLiteral("font-size: 14px;"), &dlg);
    resultado->setObjectName(QStringLiteral("resultadoNovaSerie"));
    lay->addWidget(resultado);
    if (!usadas.isEmpty())
        lay->addWidget(rotulo(I18n::t(QStringLiteral("serie.dlg_usadas"),
                                      {{QStringLiteral("letras"), usadas.join(QStringLiteral(", "))}}),
                              QStringLiteral("color: " COR_CINZA_500 ";"), &dlg));
    lay->addWidget(rotulo(I18n::t(QStringLiteral("serie.dlg_aviso")), QStringLiteral("color: " COR_AMBAR_AVISO ";"), &dlg));
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QPushButton *ok = botoes->button(QDialogButtonBox::Ok);
    ok->setText(I18n::t(QStringLiteral("serie.dlg_botao_iniciar")));
    botoes->button(QDialogButtonBox::Cancel)->setText(I18n::t(QStringLiteral("comum.cancelar")));
    for (QPushButton *b : {ok, botoes->button(QDialogButtonBox::Cancel)})
        b->setMinimumHeight(44);
    connect(botoes, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    lay->addWidget(botoes);

    // The suggested letters are also the lowest accepted ones. The order is compared through
    // numeroRevisaoLetras, not as text.
    const int minima = numeroRevisaoLetras(sugerida);
    auto verificar = [letras, resultado, ok, usadas, minima, prefixo, sugerida] {
        const QString t = letras->text().trimmed().toUpper();
        // Typing "b" sets "B", and textChanged calls this again from inside setText. That inner
        // call finds the text unchanged and does the check, so the outer one must stop here.
        if (letras->text() != t) {
            letras->setText(t); // runs the check again
            return;
        }
        const int n = numeroRevisaoLetras(t);
        // Three conditions: the letters have a valid number, are not in usadas and do not fall
        // below minima. With minima 3, an n of -1 or 2 is refused and 3 passes unless its letters
        // are used.
        const bool permitida = n >= 0 && !usadas.contains(t) && n >= minima;
        if (permitida) {
            resultado->setText(I18n::t(QStringLiteral("serie.dlg_resultado"), {{QStringLiteral("serie"), prefixo + t}}));
            resultado->setStyleSheet(QStringLiteral("font-size: 14px; color: " COR_VERDE_BOTAO "; font-weight: bold;"));
        } else {
            resultado->setText(I18n::t(QStringLiteral("serie.dlg_letra_nao_permitida"),
                                       {{QStringLiteral("minima"), sugerida}}));
            resultado->setStyleSheet(QStringLiteral("font-size: 14px; color: " COR_VERMELHO_RECUSA ";"));
        }
        ok->setEnabled(permitida);
    };
    connect(letras, &QLineEdit::textChanged, &dlg, verificar);
    // The suggestion was set before the signal was connected, so the first check is made by hand.
    // It has to follow the connect, since verificar relies on the signal when it rewrites the
    // text.
    verificar();

    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QString escolhidas = letras->text().trimmed().toUpper();
    // Accepting the dialog starts nothing yet; this asks once more, with the full name of the
    // series.
    if (!I18n::perguntarSimNao(this, titulo,
                               I18n::t(QStringLiteral("serie.confirmar"),
                                       {{QStringLiteral("serie"), prefixo + escolhidas}}),
                               false))
        return false;

    // The button takes no clicks while the series is being started.
    if (btnNovaSerie)
        btnNovaSerie->setEnabled(false);
    const QVariantMap r = fonte->iniciarNovaSerieQml(escolhidas);
    // Runs for success and failure alike, before either message, with the operator unchanged.
    definirOperador(m_operadorId);
    if (r.value(QStringLiteral("ok")).toBool()) {
        // The name comes from the answer, so the user sees the series the source reports, not the
        // one asked for.
        I18n::informar(this, titulo,
                                 I18n::t(QStringLiteral("serie.iniciada"),
                                         {{QStringLiteral("serie"), r.value(QStringLiteral("serie"))}}));
        atualizarSincronismo();
        return true;
    }
    I18n::avisar(this, titulo, r.value(QStringLiteral("erro")).toString());
    return false;
}

// Returns silently unless the state says blocked. An operator who is not a super user only gets
// the message; a super user can act at once or leave it for later.
void GestaoWidget::verificarSeriesAposLogin()
{
    if (!m_db)
        return;
    const QVariantMap estado = m_db->estadoSerieQml();
    if (!estado.value(QStringLiteral("bloqueado")).toBool())
        return;
    const bool novaSerie = estado.value(QStringLiteral("precisaNovaSerie")).toBool();
    const QString serie = estado.value(QStringLiteral("serie")).toString();
    // No code anywhere: a series that issued nothing was simply never
    // registered; one that did (in demo mode) cannot go on unregistered.
    const bool usada = novaSerie && (!m_db->maximosNumeracao(QStringLiteral("docs"), serie).isEmpty()
                                     || !m_db->maximosNumeracao(QStringLiteral("consultas"), serie).isEmpty());
    // Three cases: no new series needed asks for registration only; a new one needed after numbers
    // were issued in docs or consultas asks for a replacement; with both empty it is treated as
    // the first series.
    const QString chave = !novaSerie ? QStringLiteral("serie.obrigatoria_msg_registar")
                          : usada    ? QStringLiteral("serie.obrigatoria_msg_nova")
                                     : QStringLiteral("serie.obrigatoria_msg_primeira");
    const QString mensagem = I18n::t(chave, {{QStringLiteral("serie"), serie},
                                             {QStringLiteral("tipos"), juntar(estado.value(QStringLiteral("emFalta")))}});
    QWidget *janela = window();
    const QString titulo = I18n::t(QStringLiteral("serie.obrigatoria_titulo"));
    // dialogoNovaSerie makes the same check, but here it avoids offering a button that would end
    // in a refusal.
    if (!m_db->operadorEhSuperUser(m_operadorId)) {
        I18n::avisar(janela, titulo,
                             mensagem + QStringLiteral("\n\n") + I18n::t(QStringLiteral("serie.obrigatoria_peca_admin")));
        return;
    }

    QMessageBox caixa(QMessageBox::Warning, titulo, mensagem, QMessageBox::NoButton, janela);
    caixa.setTextFormat(Qt::PlainText);
    QPushButton *primeiro = caixa.addButton(
        I18n::t(novaSerie ? QStringLiteral("serie.btn_iniciar_registar") : QStringLiteral("serie.btn_registar")),
        QMessageBox::AcceptRole);
    QPushButton *depois = caixa.addButton(I18n::t(QStringLiteral("serie.btn_mais_tarde")), QMessageBox::RejectRole);
    caixa.setDefaultButton(primeiro);
    // Esc and closing the box count as "later", so they end at the clickedButton check below.
    caixa.setEscapeButton(depois);
    caixa.exec();
    if (caixa.clickedButton() != primeiro)
        return;
    // When only registration is missing, the first condition skips the dialog. When a new series
    // is needed and was not started, there is nothing to register yet, so the flow ends here.
    if (novaSerie && !dialogoNovaSerie(true))
        return;

    dialogoSeriesAt();
    // estado was read before the dialogs and may be out of date, so both the state and the missing
    // types are fetched again.
    if (m_db->estadoSerieQml().value(QStringLiteral("bloqueado")).toBool())
        I18n::avisar(janela, titulo,
                             I18n::t(QStringLiteral("serie.ainda_bloqueado"),
                                     {{QStringLiteral("tipos"), m_db->seriesEmFalta().join(QStringLiteral(", "))}}));
}
