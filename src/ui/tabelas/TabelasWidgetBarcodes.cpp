/*
 * Edits an article's pending barcode list and makes the last checks before the article is saved.
 * Adding, editing and removing change only the caller's list; the database is asked about codes in
 * use, but no save is made here. Adding and editing share one modal dialog, whose OK button stays
 * refused until validarCodigoBarras returns an empty text. The bool results tell the caller
 * whether the list changed.
 */
#include "ui/tabelas/TabelasWidget.h"

#include "catalogo/ArtigoBarcodeEdicao.h"
#include "db/DatabaseManager.h"
#include "db/ValidacaoNumeros.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/tabelas/EditorArtigo.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

double lerNumeroVirgula(const QString &texto, bool *ok)
{
    QString t = texto.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool lido = false;
    const double v = t.toDouble(&lido);
    if (ok)
        *ok = lido && std::isfinite(v);
    return lido && std::isfinite(v) ? v : 0.0;
}

// Returns the message of the first rule broken, or an empty string when all hold. indice is the
// entry being edited, left out of the duplicate test; the -1 of a new entry matches no position,
// so the whole list is compared.
QString validarCodigoBarras(DatabaseManager &db, const QList<ArtigoBarcodeEdicao> &lista, int indice,
                            const QString &codigoTexto, const QString &quantidade, bool precoFixo,
                            const QString &preco)
{
    const QString codigo = codigoTexto.trimmed();
    if (codigo.isEmpty())
        return I18n::t(QStringLiteral("erro.codigo_obrigatorio"));
    // Entries marked as removed do not count, so a code just removed can be entered again before
    // the article is saved.
    for (int i = 0; i < lista.size(); ++i)
        if (i != indice && !lista.at(i).apagado && lista.at(i).codigo == codigo)
            return I18n::t(QStringLiteral("erro.codigo_barras_duplicado"), {{QStringLiteral("codigo"), codigo}});
    int idUsado = 0;
    QString artigo;
    if (db.artigoBarcodeUsado(codigo, idUsado, artigo)) {
        // One of this article's own stored codes (a removed one included) may be kept or re-added.
        bool proprio = false;
        // The b.id > 0 test keeps entries not stored yet from passing as the owner of the code.
        for (const ArtigoBarcodeEdicao &b : lista)
            proprio = proprio || (b.id > 0 && b.id == idUsado);
        if (!proprio)
            return I18n::t(QStringLiteral("erro.codigo_barras_em_uso"),
                           {{QStringLiteral("codigo"), codigo}, {QStringLiteral("artigo"), artigo}});
    }
    bool ok = false;
    const double q = lerNumeroVirgula(quantidade, &ok);
    // Zero is refused as a quantity but allowed as a fixed price below.
    if (!ok || q <= 0 || q > LimitesValores::kQuantidadeMaxima)
        return I18n::t(QStringLiteral("erro.barcodes_quantidade_invalida"));
    // The price text is looked at only when the fixed price is on, so a leftover in the disabled
    // field cannot block OK.
    if (precoFixo) {
        const double p = lerNumeroVirgula(preco, &ok);
        if (!ok || p < 0 || p > LimitesValores::kValorMaximo)
            return I18n::t(QStringLiteral("erro.barcodes_preco_invalido"));
    }
    return QString();
}

namespace {

// The modal barcode dialog over the article editor; e is written only when accepted.
bool dialogoCodigoBarras(QWidget *pai, DatabaseManager &db, const QList<ArtigoBarcodeEdicao> &lista, int indice,
                         ArtigoBarcodeEdicao &e)
{
    QDialog dlg(pai);
    dlg.setObjectName(QStringLiteral("dialogoBarcode"));
    dlg.setWindowTitle(I18n::t(indice < 0 ? QStringLiteral("gestao.barcodes_titulo_novo")
                                          : QStringLiteral("gestao.barcodes_titulo_editar")));
    dlg.setMinimumWidth(420);
    auto *form = new QFormLayout(&dlg);
    form->setContentsMargins(20, 20, 20, 16);
    form->setSpacing(10);

    auto *codigo = new QLineEdit(e.codigo);
    codigo->setObjectName(QStringLiteral("campoBarcode"));
    codigo->setMaxLength(30);
    codigo->setPlaceholderText(I18n::t(QStringLiteral("gestao.barcodes_ler_placeholder")));
    // A scanner types into it; a tap opens the keypad.
    instalarTecladoAlfanumerico(codigo, I18n::t(QStringLiteral("gestao.barcodes_campo_codigo")), &dlg, 30);
    const QString tituloQtd = I18n::t(QStringLiteral("gestao.barcodes_campo_quantidade"));
    auto *quantidade = new QLineEdit(numeroComVirgula(e.quantidade, 3));
    quantidade->setObjectName(QStringLiteral("campoUnidades"));
    instalarTecladoNumerico(quantidade, tituloQtd, &dlg, false, 2, false);
    auto *fixo = new QCheckBox(I18n::t(QStringLiteral("gestao.barcodes_campo_preco_fixo")));
    fixo->setObjectName(QStringLiteral("caixaPrecoFixo"));
    fixo->setChecked(e.temPrecoOverride);
    auto *preco = new QLineEdit(numeroComVirgula(e.precoOverride, 2));
    preco->setObjectName(QStringLiteral("campoPrecoPack"));
    instalarTecladoNumerico(preco, I18n::t(QStringLiteral("gestao.barcodes_campo_preco")), &dlg, false, 2, false,
                            true);
    preco->setEnabled(fixo->isChecked());
    auto *nota = new QLabel(I18n::t(QStringLiteral("gestao.barcodes_nota")));
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 11px; background: transparent;"));
    auto *botoes = new QDialogButtonBox;
    QPushButton *ok = botoes->addButton(I18n::t(QStringLiteral("app.ok")), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("barcodeOk"));
    QPushButton *cancelar = botoes->addButton(I18n::t(QStringLiteral("comum.cancelar")), QDialogButtonBox::RejectRole);

    form->addRow(I18n::t(QStringLiteral("gestao.barcodes_campo_codigo")), codigo);
    form->addRow(tituloQtd, quantidade);
    form->addRow(QString(), fixo);
    form->addRow(I18n::t(QStringLiteral("gestao.barcodes_campo_preco")), preco);
    form->addRow(nota);
    form->addRow(botoes);

    QObject::connect(fixo, &QCheckBox::toggled, preco, &QWidget::setEnabled);
    // After a scan, Enter moves on to the quantity with its text selected, so the next digit typed
    // replaces it.
    QObject::connect(codigo, &QLineEdit::returnPressed, quantidade, [quantidade] {
        quantidade->setFocus();
        quantidade->selectAll();
    });
    QObject::connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);
    // Capturing by reference works because exec() below keeps this function, and the locals the
    // lambda uses, alive while the dialog is open.
    QObject::connect(ok, &QPushButton::clicked, &dlg, [&] {
        const QString erro =
            validarCodigoBarras(db, lista, indice, codigo->text(), quantidade->text(), fixo->isChecked(), preco->text());
        if (!erro.isEmpty()) {
            I18n::avisar(&dlg, I18n::t(QStringLiteral("comum.erro")), erro);
            return;
        }
        dlg.accept();
    });
    ok->setMinimumHeight(44);
    cancelar->setMinimumHeight(44);
    // Enter in the code field (a scanner ends with it) must not press OK.
    ok->setAutoDefault(false);
    ok->setDefault(false);
    cancelar->setAutoDefault(false);
    codigo->setFocus();
    if (dlg.exec() != QDialog::Accepted)
        return false;

    bool lido = false;
    const double q = lerNumeroVirgula(quantidade->text(), &lido);
    // Trimmed just as the validation did, so the duplicate test compares like with like the next
    // time.
    e.codigo = codigo->text().trimmed();
    e.quantidade = lido && q > 0 ? q : 1.0;
    e.temPrecoOverride = fixo->isChecked();
    const double p = lerNumeroVirgula(preco->text(), &lido);
    // The price is kept even when the box is off: "2,50" with the box cleared gives
    // temPrecoOverride false and precoOverride 2.5. Readers have to look at the flag before using
    // the price.
    e.precoOverride = lido ? p : 0.0;
    e.alterado = true;
    return true;
}

void avisarSemSelecao(QDialog *dlg)
{
    I18n::informar(dlg, I18n::t(QStringLiteral("gestao.campo_codigos_barras")),
                   I18n::t(QStringLiteral("gestao.barcodes_selecionar")));
}

} // namespace

bool TabelasWidget::adicionarBarcode(QDialog *dlg, QList<ArtigoBarcodeEdicao> &lista)
{
    if (!db)
        return false;
    ArtigoBarcodeEdicao e;
    if (!dialogoCodigoBarras(dlg, *db, lista, -1, e))
        return false;
    lista.append(e);
    return true;
}

// posicao is an index into lista, entries marked as removed included, so it need not equal the row
// on screen once one of those is left out of view.
bool TabelasWidget::editarBarcodeSelecionado(QDialog *dlg, QList<ArtigoBarcodeEdicao> &lista, int posicao)
{
    if (posicao < 0 || posicao >= lista.size()) {
        avisarSemSelecao(dlg);
        return false;
    }
    if (!db)
        return false;
    // Works on a copy: the validation sees the list unchanged, a cancel leaves the entry alone,
    // and the entry keeps its id.
    ArtigoBarcodeEdicao e = lista.at(posicao);
    if (!dialogoCodigoBarras(dlg, *db, lista, posicao, e))
        return false;
    lista[posicao] = e;
    return true;
}

// With a stored entry of id 12 followed by one of id 0, removing position 1 shortens the list to
// one entry, while removing position 0 keeps both and marks the first. Positions held by the
// caller are out of date after a real removal, since later entries move down by one.
bool TabelasWidget::removerBarcodeSelecionado(QDialog *dlg, QList<ArtigoBarcodeEdicao> &lista, int posicao)
{
    if (posicao < 0 || posicao >= lista.size()) {
        avisarSemSelecao(dlg);
        return false;
    }
    // A code never stored just goes; a stored one is deleted when the article is saved.
    if (lista.at(posicao).id < 1)
        lista.removeAt(posicao);
    else
        lista[posicao].apagado = true;
    return true;
}

// The two checks differ in force: a missing exemption reason stops the save, while a code other
// articles use only asks, and Yes lets it through. Without a database there is nothing to check
// against and the answer is true.
bool TabelasWidget::validarGravacaoArtigo(QDialog *dlg, const ArtigoGestao &a)
{
    if (!db)
        return true;
    // A reason made only of spaces counts as missing.
    if (db->ivaCodigoExigeMotivoQml(a.iva_codigo) && a.iva_isencao.trimmed().isEmpty()) {
        I18n::avisar(dlg, I18n::t(QStringLiteral("comum.erro")), I18n::t(QStringLiteral("erro.motivo_isencao_obrigatorio")));
        return false;
    }
    const QString codigo = a.codigo.trimmed();
    // An empty code is not compared with other articles, so it raises no question here.
    if (codigo.isEmpty())
        return true;
    const QStringList outros = db->artigoCodigoUsadoPor(codigo, a.id);
    if (outros.isEmpty())
        return true;
    return I18n::perguntarSimNao(dlg, I18n::t(QStringLiteral("gestao.campo_codigo")),
                                 I18n::t(QStringLiteral("gestao.codigo_repetido_pergunta"),
                                         {{QStringLiteral("codigo"), codigo},
                                          {QStringLiteral("artigos"), outros.join(QStringLiteral(", "))}}),
                                 false);
}
