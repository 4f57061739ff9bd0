/*
 * Builds and runs a modal form for the buyer's tax data and copies the answers into the caller's
 * Adquirente when the form is accepted. Name and tax number are visible from the start, while
 * three address rows exist from the beginning but stay hidden until a button reveals them. Each
 * field is paired with an on-screen keyboard that gets the same length limit as the field. Control
 * stays inside the one function until the dialog closes, so the caller gets either a completely
 * filled structure or an untouched one.
 */
#include "ui/pagamento/DialogoDadosFiscais.h"

#include "fiscal/Adquirente.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/teclados/Teclados.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The colour macros are string literals joined at compile time. The rule for btnMais matches by
// object name, so renaming that button drops its dashed look; the two buttons in the button box
// carry their own sheets instead.
const QString kEstilo = QStringLiteral(
    "QDialog { background: " COR_FUNDO_CAMPO "; }"
    "QLabel { color: " COR_CINZA_300 "; background: transparent; font-size: 14px; }"
    "QLineEdit { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px;"
    " color: " COR_CINZA_100 "; font-size: 14px; padding: 8px; min-height: 28px; }"
    "QLineEdit:focus { border-color: " COR_AMBAR "; }"
    "QPushButton#btnMais { background: transparent; border: 1px dashed " COR_CINZA_700 "; border-radius: 6px;"
    " color: " COR_CINZA_400 "; font-size: 12px; text-align: left; padding: 10px 12px; min-height: 28px; }"
    "QPushButton#btnMais:hover { color: " COR_AMBAR "; border-color: " COR_AMBAR "; }");

const QString kOk = QStringLiteral(
    "QPushButton { background: " COR_VERDE_BOTAO_REALCE "; color: white; font-weight: bold; font-size: 14px;"
    " border: none; border-radius: 8px; padding: 12px 20px; min-height: 28px; }"
    "QPushButton:hover { background: " COR_VERDE_BOTAO "; }");

const QString kCancelar = QStringLiteral(
    "QPushButton { background: transparent; color: " COR_CINZA_300 "; border: 1px solid " COR_CINZA_500 ";"
    " border-radius: 8px; font-size: 14px; padding: 12px 20px; min-height: 28px; }"
    "QPushButton:hover { border-color: " COR_CARMIM "; }");

// The dialog owns the field. The length limit holds for text typed on a physical keyboard; callers
// pass the same number again when installing the on-screen one, so the two must be changed
// together.
QLineEdit *campo(QDialog *dlg, const QString &nome, int max)
{
    auto *c = new QLineEdit(dlg);
    c->setObjectName(nome);
    c->setMaxLength(max);
    return c;
}

// Plain text keeps a translation containing markup characters from being rendered as HTML.
QLabel *rotulo(const QString &chave, QWidget *pai)
{
    auto *l = new QLabel(I18n::t(chave), pai);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// Blocks in a local event loop until the operator finishes or cancels. On false the caller's
// object has not been written to, so it can be discarded or reused.
bool dialogoDadosFiscais(QWidget *pai, Adquirente &adquirente)
{
    // Lives on the stack and owns its child widgets, so they all go when the function returns; the
    // values must be read before that.
    QDialog dlg(pai);
    dlg.setObjectName(QStringLiteral("dialogoDadosFiscais"));
    dlg.setWindowTitle(I18n::t(QStringLiteral("pagamento.dados_fiscais_titulo")));
    dlg.setMinimumWidth(360);
    dlg.setStyleSheet(kEstilo);

    auto *lv = new QVBoxLayout(&dlg);
    lv->setContentsMargins(20, 20, 20, 16);
    lv->setSpacing(12);

    auto *info = new QLabel(I18n::t(QStringLiteral("pagamento.dados_fiscais_info")), &dlg);
    info->setTextFormat(Qt::PlainText);
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px;"));
    lv->addWidget(info);

    const QString tituloNome = I18n::t(QStringLiteral("pagamento.campo_nome_cliente"));
    const QString tituloNif = I18n::t(QStringLiteral("pagamento.campo_nif_cliente"));
    auto *form = new QFormLayout;
    form->setVerticalSpacing(10);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QLineEdit *campoNome = campo(&dlg, QStringLiteral("campoNome"), 60);
    campoNome->setPlaceholderText(I18n::t(QStringLiteral("pagamento.consumidor_final")));
    instalarTecladoAlfanumerico(campoNome, tituloNome, &dlg, 60);
    QLineEdit *campoNif = campo(&dlg, QStringLiteral("campoNif"), 20);
    campoNif->setPlaceholderText(I18n::t(QStringLiteral("pagamento.nif_placeholder")));
    instalarTecladoNif(campoNif, tituloNif, &dlg, 20);
    form->addRow(rotulo(QStringLiteral("pagamento.campo_nome_cliente"), &dlg), campoNome);
    form->addRow(rotulo(QStringLiteral("pagamento.campo_nif_cliente"), &dlg), campoNif);
    lv->addLayout(form);

    // The address rows stay hidden until asked for; one form keeps the columns aligned.
    QLineEdit *campoMorada = campo(&dlg, QStringLiteral("campoMorada"), 60);
    instalarTecladoAlfanumerico(campoMorada, I18n::t(QStringLiteral("pagamento.campo_morada")), &dlg, 60);
    QLineEdit *campoCp = campo(&dlg, QStringLiteral("campoCodPostal"), 20);
    campoCp->setPlaceholderText(QStringLiteral("0000-000"));
    instalarTecladoAlfanumerico(campoCp, I18n::t(QStringLiteral("pagamento.campo_cod_postal")), &dlg, 20);
    QLineEdit *campoLocalidade = campo(&dlg, QStringLiteral("campoLocalidade"), 60);
    instalarTecladoAlfanumerico(campoLocalidade, I18n::t(QStringLiteral("pagamento.campo_localidade")), &dlg, 60);
    form->addRow(rotulo(QStringLiteral("pagamento.campo_morada"), &dlg), campoMorada);
    form->addRow(rotulo(QStringLiteral("pagamento.campo_cod_postal"), &dlg), campoCp);
    form->addRow(rotulo(QStringLiteral("pagamento.campo_localidade"), &dlg), campoLocalidade);
    // Rows count from 0 in the order of the addRow calls: name 0, tax number 1, then address,
    // postal code and town as 2 to 4. A row inserted earlier would shift these bounds, here and in
    // the click handler.
    for (int linha = 2; linha < 5; ++linha)
        form->setRowVisible(linha, false);

    auto *mais = new QPushButton(QStringLiteral("+ ") + I18n::t(QStringLiteral("pagamento.campos_adicionais")), &dlg);
    mais->setObjectName(QStringLiteral("btnMais"));
    mais->setCursor(Qt::PointingHandCursor);
    lv->addWidget(mais);
    // Works one way: the rows appear, the button hides itself, and the dialog is resized to make
    // room for them. Holding dlg by reference is fine because exec keeps the function's frame
    // alive for as long as clicks can arrive.
    QObject::connect(mais, &QPushButton::clicked, &dlg, [&dlg, mais, form] {
        for (int linha = 2; linha < 5; ++linha)
            form->setRowVisible(linha, true);
        mais->hide();
        dlg.adjustSize();
    });

    auto *botoes = new QDialogButtonBox(&dlg);
    QPushButton *ok = botoes->addButton(I18n::t(QStringLiteral("pagamento.finalizar_venda")),
                                        QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnFinalizar"));
    ok->setStyleSheet(kOk);
    // Enter triggers this button when no other button has taken over as the default.
    ok->setDefault(true);
    QPushButton *cancelar = botoes->addButton(I18n::t(QStringLiteral("comum.cancelar")), QDialogButtonBox::RejectRole);
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    cancelar->setStyleSheet(kCancelar);
    QObject::connect(botoes, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    lv->addWidget(botoes);

    campoNome->setFocus();
    // Escape and the window's close button also end as rejected, so they take the same way out as
    // the cancel button.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // All five members are overwritten, blank ones included. If the address rows were never opened
    // their fields are empty, so any earlier address in the structure is replaced by empty
    // strings.
    adquirente.nome = campoNome->text().trimmed();
    adquirente.nif = nifClienteNormalizado(campoNif->text(), AppFiscal::modulo());
    adquirente.morada = campoMorada->text().trimmed();
    adquirente.cod_postal = campoCp->text().trimmed();
    adquirente.localidade = campoLocalidade->text().trimmed();
    return true;
}
