/*
 * Edits one scale record in a modal form and saves it on request. The constructor fills the fields
 * from the given record, with the destination held in two stacked editors: free text for a network
 * scale and a list of ports for a serial one. aplicarTipo shows the editor that fits the chosen
 * type, and valores reads from that same one. The static executar ties it together: it runs the
 * dialog, takes the values, stores them in the database and reports a failure.
 */
#include "ui/dispositivos/DialogoBalanca.h"

#include "db/DatabaseManager.h"
#include "devices/PortaSerie.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/dispositivos/FormularioDispositivo.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString t(const char *chave)
{
    return I18n::t(QLatin1String(chave));
}

} // namespace

DialogoBalanca::DialogoBalanca(const BalancaInfo &balanca, QWidget *pai)
    : QDialog(pai)
    , original(balanca)
{
    // An id of 0 marks a record not stored yet, which here changes only the title.
    setWindowTitle(balanca.id != 0 ? t("gestao.editar_balanca_titulo") : t("gestao.nova_balanca_titulo"));
    setMinimumWidth(420);
    setStyleSheet(estiloDialogoGestao());
    // Any type other than "serie", an empty one included, opens as a network scale.
    const bool serie = balanca.tipo == QLatin1String("serie");

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *interior = new QWidget(scroll);
    auto *form = new QFormLayout(interior);
    form->setSpacing(12);
    form->setContentsMargins(20, 20, 20, 16);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scroll->setWidget(interior);
    // The scroll area takes all the spare height, while the button box added to raiz later stays
    // outside it and remains visible when the form scrolls.
    raiz->addWidget(scroll, 1);

    nomeEdit = new QLineEdit(balanca.nome, interior);
    nomeEdit->setObjectName(QStringLiteral("nome"));
    instalarTecladoAlfanumerico(nomeEdit, t("gestao.campo_nome"), this, 60);
    form->addRow(t("gestao.campo_nome"), nomeEdit);

    tipoCombo = new QComboBox(interior);
    tipoCombo->setObjectName(QStringLiteral("tipo"));
    tipoCombo->addItem(t("gestao.config_tipo_rede"), QStringLiteral("rede"));
    tipoCombo->addItem(t("gestao.config_tipo_serie"), QStringLiteral("serie"));
    // The index relies on the order of the two addItem calls above: 0 is network, 1 is serial.
    tipoCombo->setCurrentIndex(serie ? 1 : 0);
    form->addRow(t("gestao.campo_tipo"), tipoCombo);

    modeloCombo = new QComboBox(interior);
    modeloCombo->setObjectName(QStringLiteral("modelo"));
    // The listed models are only suggestions. The field accepts other text, and NoInsert keeps
    // what is typed from being added to the list.
    modeloCombo->setEditable(true);
    modeloCombo->setInsertPolicy(QComboBox::NoInsert);
    modeloCombo->addItems({QString(), QStringLiteral("ASEP"), QStringLiteral("PPI"), QStringLiteral("CAS PP"),
                           QStringLiteral("DIGO CKout"), QStringLiteral("EPS BM1")});
    modeloCombo->setCurrentText(balanca.modelo);
    instalarTecladoAlfanumerico(modeloCombo->lineEdit(), t("gestao.bal_campo_modelo"), this, 60);
    form->addRow(t("gestao.bal_campo_modelo"), modeloCombo);

    destinoPilha = new QStackedWidget(interior);
    destinoPilha->setObjectName(QStringLiteral("destinoPilha"));
    destinoEdit = new QLineEdit(balanca.destino, destinoPilha);
    destinoEdit->setObjectName(QStringLiteral("destinoTexto"));
    destinoEdit->setPlaceholderText(t("gestao.bal_destino_placeholder"));
    instalarTecladoAlfanumerico(destinoEdit, t("gestao.config_col_destino"), this, 60);
    portasCombo = new QComboBox(destinoPilha);
    portasCombo->setObjectName(QStringLiteral("portasDetetadas"));
    // The order of the pages matters, since aplicarTipo picks them by number: 0 for the text, 1
    // for the ports.
    destinoPilha->addWidget(destinoEdit);
    destinoPilha->addWidget(portasCombo);
    form->addRow(t("gestao.config_col_destino"), destinoPilha);

    ajudaLabel = new QLabel(t("gestao.bal_destino_ajuda"), interior);
    ajudaLabel->setObjectName(QStringLiteral("ajudaDestino"));
    ajudaLabel->setWordWrap(true);
    ajudaLabel->setStyleSheet(QStringLiteral("color:" COR_CINZA_500 ";font-size:10px;background:transparent;"));
    form->addRow(ajudaLabel);

    protocoloCombo = new QComboBox(interior);
    protocoloCombo->setObjectName(QStringLiteral("protocolo"));
    protocoloCombo->addItem(t("gestao.bal_protocolo_generico"), QStringLiteral("generico"));
    protocoloCombo->addItem(QStringLiteral("DOLAR$"), QStringLiteral("dolar"));
    protocoloCombo->addItem(QStringLiteral("TPV_1"), QStringLiteral("tpv_1"));
    protocoloCombo->addItem(QStringLiteral("DIBAL G"), QStringLiteral("dibal_g"));
    protocoloCombo->addItem(QStringLiteral("ASEP/UWE Dialog06"), QStringLiteral("asep_dialog06"));
    const QString protocolo = balanca.protocolo.isEmpty() ? QStringLiteral("generico") : balanca.protocolo;
    // findData gives -1 for a protocol that isn't listed, and qMax turns that into 0, the generic
    // one. Saving such a record therefore writes "generico".
    protocoloCombo->setCurrentIndex(qMax(0, protocoloCombo->findData(protocolo)));
    form->addRow(t("gestao.bal_campo_protocolo"), protocoloCombo);

    ordemSpin = new QSpinBox(interior);
    ordemSpin->setObjectName(QStringLiteral("ordem"));
    // The spin box also clamps the value set below: a stored 1200 would show as 999, and be saved
    // so.
    ordemSpin->setRange(0, 999);
    ordemSpin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    ordemSpin->setValue(balanca.ordem);
    instalarTecladoSpin(ordemSpin, t("gestao.config_col_ordem"), this);
    form->addRow(t("gestao.config_col_ordem"), ordemSpin);

    ativoCheck = new QCheckBox(t("gestao.estado_ativo"), interior);
    ativoCheck->setObjectName(QStringLiteral("ativo"));
    ativoCheck->setChecked(balanca.ativo);
    form->addRow(t("gestao.col_estado"), ativoCheck);

    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    botoes->setObjectName(QStringLiteral("botoes"));
    botoes->button(QDialogButtonBox::Save)->setText(t("comum.guardar"));
    botoes->button(QDialogButtonBox::Cancel)->setText(t("comum.cancelar"));
    botoes->setStyleSheet(estiloBotaoGestao());
    botoes->setContentsMargins(20, 8, 20, 16);
    // Save only closes the dialog with Accepted; the writing is done by executar after exec
    // returns.
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    raiz->addWidget(botoes);

    // Detected ports: a prompt, one entry per port with its kept parameters,
    // and the stored destination when it is none of them.
    portasCombo->addItem(t("gestao.imp_escolher_detectado"), QString());
    // Each entry carries the full destination as its data, name and parameters joined by a colon.
    // A port COM3 whose kept parameters are 9600:N:1:8 gets "COM3:9600:N:1:8", which is what
    // valores returns and what the stored destination is compared with.
    const QList<PortaSerieInfo> portas = portasSerieDisponiveis();
    for (const PortaSerieInfo &p : portas) {
        const QString nome = normalizarPortaCom(p.nome);
        const QString rotulo = p.descricao.isEmpty() ? nome : QStringLiteral("%1 — %2").arg(nome, p.descricao);
        portasCombo->addItem(QStringLiteral("🔌 %1").arg(rotulo),
                             QStringLiteral("%1:%2").arg(nome, lerParametrosPorta(nome)));
    }
    // The comparison covers the parameters too, so a port that is present but was stored with
    // other parameters also gets this extra entry. Its label shows only the part before the first
    // colon, while its data keeps the whole destination, so saving without touching the list
    // changes nothing.
    if (!balanca.destino.isEmpty() && portasCombo->findData(balanca.destino, Qt::UserRole, Qt::MatchExactly) < 0) {
        portasCombo->addItem(QStringLiteral("🔌 %1  (%2)")
                                 .arg(balanca.destino.section(QLatin1Char(':'), 0, 0),
                                      t("gestao.bal_porta_nao_detetada")),
                             balanca.destino);
    }
    // A network scale, or a serial one without a destination, leaves the list on the prompt, whose
    // data is empty.
    if (serie && !balanca.destino.isEmpty())
        portasCombo->setCurrentIndex(qMax(0, portasCombo->findData(balanca.destino, Qt::UserRole, Qt::MatchExactly)));

    // The type was set before this connection existed, so aplicarTipo has to be called once by
    // hand to bring the stack and the help text in line with it.
    connect(tipoCombo, &QComboBox::currentIndexChanged, this, &DialogoBalanca::aplicarTipo);
    aplicarTipo();
    // The size is taken last, when the style sheet is applied, the rows are in and the help label
    // is shown or hidden, as each of these changes the size hint.
    ensurePolished();
    ajustarFormularioDispositivo(FormularioDispositivo{this, form, botoes});
}

// Switching the type only changes which editor shows. Both keep their contents, so going back and
// forth loses nothing.
void DialogoBalanca::aplicarTipo()
{
    const bool serie = tipoCombo->currentData().toString() == QLatin1String("serie");
    destinoPilha->setCurrentIndex(serie ? 1 : 0);
    ajudaLabel->setVisible(!serie);
}

// The id comes from the original record because no field edits it. The destination is read from
// the editor of the chosen type alone; a serial scale left on the prompt yields an empty one.
BalancaInfo DialogoBalanca::valores() const
{
    BalancaInfo b;
    b.id = original.id;
    b.nome = nomeEdit->text().trimmed();
    b.tipo = tipoCombo->currentData().toString();
    b.destino = b.tipo == QLatin1String("serie") ? portasCombo->currentData().toString()
                                                  : destinoEdit->text().trimmed();
    b.protocolo = protocoloCombo->currentData().toString();
    b.modelo = modeloCombo->currentText().trimmed();
    b.ordem = ordemSpin->value();
    b.ativo = ativoCheck->isChecked();
    return b;
}

// Cancelling and a failed save both return false, but only the failure shows a message.
bool DialogoBalanca::executar(DatabaseManager *db, const BalancaInfo &balanca, QWidget *pai)
{
    BalancaInfo b;
    {
        // The inner block destroys the dialog before the database is touched, so the values must
        // be copied out to b first, and a later error box stands over pai alone.
        DialogoBalanca d(balanca, pai);
        if (d.exec() != QDialog::Accepted)
            return false;
        b = d.valores();
    }
    QString erro;
    const bool ok =
        db->gestaoSalvarBalanca(b.id, b.nome, b.tipo, b.destino, b.protocolo, b.modelo, b.ordem, b.ativo, erro);
    if (!ok)
        I18n::avisar(pai, t("comum.erro"), erro);
    return ok;
}
