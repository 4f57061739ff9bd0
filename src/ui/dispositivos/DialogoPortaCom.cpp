/*
 * Edits the speed, parity, stop bits and data bits of one serial port. The constructor splits the
 * kept text at its colons and selects the matching entry in each combo box, with a default for
 * parts that are missing or not listed. After the dialog is accepted, the caller reads the choice
 * through the accessors, or through valor, which joins the four parts in the order the constructor
 * reads them. Nothing is stored here.
 */
#include "ui/dispositivos/DialogoPortaCom.h"

#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/dispositivos/FormularioDispositivo.h"
#include "ui/teclados/Teclados.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace {

QString t(const char *chave)
{
    return I18n::t(QLatin1String(chave));
}

} // namespace

DialogoPortaCom::DialogoPortaCom(const QString &porta, const QString &guardado, QWidget *pai)
    : QDialog(pai)
{
    // Empty parts are kept so that the later ones hold their positions: "19200::2:7" still gives 2
    // stop bits and 7 data bits, with the parity falling back to none. A text of only "4800" gets
    // N, 1 and 8 for the rest.
    const QStringList partes = guardado.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    const QString velocidadeGuardada = partes.value(0);
    // Upper case lets a kept "e" match the code "E" in the combo box.
    const QString paridadeGuardada = partes.size() > 1 ? partes.at(1).toUpper() : QStringLiteral("N");
    const QString stopGuardado = partes.size() > 2 ? partes.at(2) : QStringLiteral("1");
    const QString dataGuardado = partes.size() > 3 ? partes.at(3) : QStringLiteral("8");

    setWindowTitle(t("gestao.config_com_titulo"));
    setMinimumWidth(340);
    setStyleSheet(estiloDialogoGestao());

    auto *form = new QFormLayout(this);
    form->setVerticalSpacing(12);
    form->setHorizontalSpacing(14);
    form->setContentsMargins(20, 20, 20, 16);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *portaLabel = new QLabel(porta, this);
    // The port name is shown literally, not as rich text.
    portaLabel->setTextFormat(Qt::PlainText);
    portaLabel->setObjectName(QStringLiteral("porta"));
    portaLabel->setStyleSheet(QStringLiteral("font-weight:bold; color:" COR_AMBAR "; font-size:17px;"));
    form->addRow(t("gestao.config_com_porta"), portaLabel);

    velocidadeCombo = new QComboBox(this);
    velocidadeCombo->setObjectName(QStringLiteral("velocidade"));
    velocidadeCombo->setEditable(true);
    velocidadeCombo->setInsertPolicy(QComboBox::NoInsert);
    velocidadeCombo->addItems({QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                               QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                               QStringLiteral("57600"), QStringLiteral("115200")});
    // The edit text is set instead of an index, so a speed outside the list, such as 14400, is
    // shown and returned as it was kept. An empty text leaves the field blank, and velocidade then
    // answers 9600.
    velocidadeCombo->setEditText(velocidadeGuardada);
    instalarTecladoTextoNumerico(velocidadeCombo->lineEdit(), t("gestao.config_com_baud"), this, 7);
    form->addRow(t("gestao.config_com_baud"), velocidadeCombo);

    paridadeCombo = new QComboBox(this);
    paridadeCombo->setObjectName(QStringLiteral("paridade"));
    // The label is translated and the data holds the letter that is kept, so the stored value
    // doesn't depend on the language.
    paridadeCombo->addItem(t("gestao.config_com_paridade_nenhuma"), QStringLiteral("N"));
    paridadeCombo->addItem(t("gestao.config_com_paridade_par"), QStringLiteral("E"));
    paridadeCombo->addItem(t("gestao.config_com_paridade_impar"), QStringLiteral("O"));
    // An unknown letter gives -1 from findData and falls back to the first entry, N.
    paridadeCombo->setCurrentIndex(qMax(0, paridadeCombo->findData(paridadeGuardada)));
    form->addRow(t("gestao.config_com_paridade"), paridadeCombo);

    stopBitsCombo = new QComboBox(this);
    stopBitsCombo->setObjectName(QStringLiteral("stopBits"));
    stopBitsCombo->addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    // Anything but 1, 1.5 or 2 falls back to the first entry, "1".
    stopBitsCombo->setCurrentIndex(qMax(0, stopBitsCombo->findText(stopGuardado)));
    form->addRow(t("gestao.config_com_stopbits"), stopBitsCombo);

    dataBitsCombo = new QComboBox(this);
    dataBitsCombo->setObjectName(QStringLiteral("dataBits"));
    dataBitsCombo->addItems({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    const int iData = dataBitsCombo->findText(dataGuardado);
    // The default here is the last entry, "8" at index 3, so the qMax with 0 used above would
    // wrongly pick "5". Adding or reordering entries means changing this index.
    dataBitsCombo->setCurrentIndex(iData >= 0 ? iData : 3);
    form->addRow(t("gestao.config_com_databits"), dataBitsCombo);

    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    botoes->setObjectName(QStringLiteral("botoes"));
    botoes->button(QDialogButtonBox::Ok)->setText(t("comum.guardar"));
    botoes->button(QDialogButtonBox::Cancel)->setText(t("comum.cancelar"));
    botoes->setStyleSheet(estiloBotaoGestao());
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(botoes);
}

QString DialogoPortaCom::velocidade() const
{
    const QString v = velocidadeCombo->currentText().trimmed();
    return v.isEmpty() ? QStringLiteral("9600") : v;
}

// Returns the letter held as data, N, E or O, not the translated label.
QString DialogoPortaCom::paridade() const
{
    return paridadeCombo->currentData().toString();
}

QString DialogoPortaCom::stopBits() const
{
    return stopBitsCombo->currentText();
}

QString DialogoPortaCom::dataBits() const
{
    return dataBitsCombo->currentText();
}

QString DialogoPortaCom::valor() const
{
    // The four-argument form of arg fills all the places in one pass, so a % typed in the speed
    // isn't taken for a placeholder. The defaults give "9600:N:1:8".
    return QStringLiteral("%1:%2:%3:%4").arg(velocidade(), paridade(), stopBits(), dataBits());
}
