/*
 * Lists the stored printers in a table and lets the user add, edit, delete and test them. Edit and
 * delete go by the id kept in the row's name cell, while a test button goes by its row index in a
 * fresh listing. New and edit share one modal form, dialogoImpressora, which also saves to the
 * database and reports whether that worked; the table is refilled only after a change that
 * succeeded. The form can be filled in from the printers and serial ports that the
 * DispositivosDetectados object reports.
 */
#include "ui/dispositivos/PaginaImpressorasWidget.h"

#include "db/DatabaseManager.h"
#include "db/CorrerSql.h"
#include "db/Resultado.h"
#include "devices/DestinoImpressao.h"
#include "devices/PortaSerie.h"
#include "devices/PrinterManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/CursorEspera.h"
#include "ui/dispositivos/BotaoLinhaTabela.h"
#include "ui/dispositivos/DispositivosDetectados.h"
#include "ui/dispositivos/FormularioDispositivo.h"
#include "ui/dispositivos/TesteImpressora.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Item data roles of the detected-devices list: the text for the destination field and the text
// proposed as the name. The visible label carries an icon and perhaps a description, so it cannot
// serve for either.
constexpr int PAPEL_DESTINO = Qt::UserRole;
constexpr int PAPEL_NOME = Qt::UserRole + 1;

QString t(const char *chave)
{
    return I18n::t(QLatin1String(chave));
}

} // namespace

// A null detectados selects the shared DispositivosDetectados::sistema(). A caller's own object is
// kept as a plain pointer and read each time the form opens, so it must outlive the page's use of
// it.
PaginaImpressorasWidget::PaginaImpressorasWidget(DatabaseManager *db, QWidget *parent,
                                                 const DispositivosDetectados *detectados)
    : QWidget(parent), m_db(db), m_detectados(detectados ? detectados : &DispositivosDetectados::sistema())
{
    setObjectName(QStringLiteral("paginaImpressoras"));
    m_separador = criarSeparadorLista(
        this, QStringLiteral("tabelaImpressoras"), 6, [this] { novaImpressora(); }, [this] { editarImpressora(); },
        [this] { eliminarImpressora(); });
    m_tabela = m_separador.tabela;
    // All columns first, then the destination column (2) alone; the other way round the stretch
    // would be overwritten.
    m_tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tabela->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_tabela->verticalHeader()->setDefaultSectionSize(kAlturaLinhaBotao);
    retraduzir();
    atualizarImpressoras();
}

void PaginaImpressorasWidget::retraduzir()
{
    textosSeparadorLista(m_separador, QStringLiteral("gestao.config_impressoras_info"), QStringLiteral("gestao.nova_impressora"));
    // Replaces the info text that the call above has just set with PrinterManager's wording for
    // the same key, so it must come second.
    m_separador.info->setText(PrinterManager::textoImpressao(QStringLiteral("gestao.config_impressoras_info")));
    cabecalhosTraduzidos(m_tabela, {QStringLiteral("gestao.col_nome"), QStringLiteral("gestao.config_col_tipo"),
                                    QStringLiteral("gestao.config_col_destino"), QStringLiteral("gestao.config_col_ordem"),
                                    QStringLiteral("gestao.col_estado"), QString()});
}

// Rebuilds every row from a fresh listing. Changing the number or order of columns means changing
// the indexes here, the headings in retraduzir and the count in the constructor together.
void PaginaImpressorasWidget::atualizarImpressoras()
{
    if (!m_tabela || !m_db)
        return;
    const QList<ImpressoraInfo> impressoras = m_db->listarImpressorasInfo();
    // Going through zero rows discards the old cells with their test buttons. Otherwise a row that
    // no longer qualifies for a test would keep its old button, since setItem does not remove a
    // cell widget.
    m_tabela->setRowCount(0);
    m_tabela->setRowCount(int(impressoras.size()));
    const auto medidas = std::make_shared<BotaoLinhaTabela::Medidas>();
    for (int i = 0; i < impressoras.size(); ++i) {
        const ImpressoraInfo &imp = impressoras.at(i);
        auto *nome = new QTableWidgetItem(imp.nome);
        nome->setData(Qt::UserRole, imp.id);
        m_tabela->setItem(i, 0, nome);
        // Any type other than exactly "fisica" is listed as a screen printer and gets no test
        // button.
        const bool fisica = imp.tipo == QLatin1String("fisica");
        m_tabela->setItem(i, 1,
                          new QTableWidgetItem(fisica ? t("gestao.config_tipo_fisica") : t("gestao.config_tipo_ecra")));
        m_tabela->setItem(i, 2, new QTableWidgetItem(imp.destino.isEmpty() ? QStringLiteral("\u2014") : imp.destino));
        auto *ordem = new QTableWidgetItem(QString::number(imp.ordem));
        ordem->setTextAlignment(Qt::AlignCenter);
        m_tabela->setItem(i, 3, ordem);
        auto *estado = new QTableWidgetItem(imp.ativo ? t("gestao.estado_ativo") : t("gestao.estado_inativo"));
        estado->setTextAlignment(Qt::AlignCenter);
        m_tabela->setItem(i, 4, estado);
        // Only a physical printer with a destination can be tested. A destination of nothing but
        // spaces counts as empty here.
        if (fisica && !imp.destino.trimmed().isEmpty()) {
            auto *testar = new BotaoLinhaTabela(t("gestao.config_testar_botao"), medidas);
            testar->setObjectName(QStringLiteral("botaoTestar"));
            connect(testar, &QPushButton::clicked, this, [this, i] { testarImpressora(i); });
            m_tabela->setCellWidget(i, 5, celulaBotao(testar, m_tabela));
        } else {
            m_tabela->setItem(i, 5, new QTableWidgetItem);
        }
    }
    // Needs the buttons of all rows in place, as the widest one sets the column width.
    ajustarColunaBotoes(m_tabela, 5);
}

// Passes a default ImpressoraInfo, so the form opens with that type's initial values. Cancelling
// or a refused save leaves the table untouched.
void PaginaImpressorasWidget::novaImpressora()
{
    if (dialogoImpressora(ImpressoraInfo()))
        atualizarImpressoras();
}

// linhaEscolhida tells the user itself when no row is chosen, so a null item just ends the action.
// The form gets the printer's values from a fresh listing, not from the cells, and does not open
// if the id is gone from it.
void PaginaImpressorasWidget::editarImpressora()
{
    QTableWidgetItem *item = linhaEscolhida(this, m_tabela, t("gestao.editar"), t("gestao.selecionar_impressora"));
    if (!item)
        return;
    const int id = item->data(Qt::UserRole).toInt();
    const QList<ImpressoraInfo> impressoras = m_db->listarImpressorasInfo();
    for (const ImpressoraInfo &i : impressoras) {
        if (i.id == id) {
            if (dialogoImpressora(i))
                atualizarImpressoras();
            return;
        }
    }
}

// The name shown in the question comes from the cell, while the deletion goes by id. If the
// database refuses, the reason is shown and the rows stay as they are.
void PaginaImpressorasWidget::eliminarImpressora()
{
    QTableWidgetItem *item =
        linhaEscolhida(this, m_tabela, t("gestao.eliminar_titulo"), t("gestao.selecionar_impressora"));
    if (!item)
        return;
    const int id = item->data(Qt::UserRole).toInt();
    const QString nome = item->text();
    if (!I18n::perguntarSimNao(this, t("gestao.eliminar_impressora_titulo"),
                               I18n::t(QStringLiteral("gestao.eliminar_impressora_msg"), {{QStringLiteral("nome"), nome}}),
                               false))
        return;
    if (const Feito f = m_db->gestaoEliminarImpressora(id); !f) {
        QMessageBox::warning(this, t("comum.erro"), db_textoEliminacaoRecusada(f, QStringLiteral("gestao.erro_eliminar_impressora")));
        return;
    }
    atualizarImpressoras();
}

// Prints a test slip built from the printer's name and destination, through the same
// PrinterManager call whose error text is shown on failure. An index outside the listing prints
// nothing.
void PaginaImpressorasWidget::testarImpressora(int linha)
{
    const QList<ImpressoraInfo> impressoras = m_db->listarImpressorasInfo();
    if (linha < 0 || linha >= impressoras.size())
        return;
    const ImpressoraInfo &imp = impressoras.at(linha);
    QString erro;
    const bool ok = CursorEspera::durante(
        [&] { return PrinterManager::imprimirTalao(imp.destino, textoTesteImpressora(imp.nome, imp.destino), &erro); });
    if (ok)
        QMessageBox::information(this, t("gestao.config_tab_impressoras"), t("gestao.config_teste_ok"));
    else
        I18n::avisar(this, t("gestao.config_tab_impressoras"), erro);
}

// Runs in a fixed order: build the form, wait for the user, copy the field values, destroy the
// dialog, then save. Returns true only when the database accepted the printer; cancelling and a
// failed save both give false, the latter after a message.
bool PaginaImpressorasWidget::dialogoImpressora(const ImpressoraInfo &impressora)
{
    const FormularioDispositivo f = criarFormularioDispositivo(
        this, impressora.id != 0 ? t("gestao.editar_impressora_titulo") : t("gestao.nova_impressora_titulo"));
    // Frees the dialog on every way out, including cancel. The dialog also has the page as its Qt
    // parent, but deleting it detaches it from the page, so it is not deleted twice.
    std::unique_ptr<QDialog> dono(f.dialogo);
    QDialog *d = f.dialogo;

    auto *nome = new QLineEdit(impressora.nome, d);
    nome->setObjectName(QStringLiteral("campoNome"));
    instalarTecladoAlfanumerico(nome, t("gestao.campo_nome"), d, 60);
    f.form->addRow(t("gestao.campo_nome"), nome);

    auto *tipo = new QComboBox(d);
    tipo->setObjectName(QStringLiteral("campoTipo"));
    // The stored type is the item data, so it does not depend on the language of the label. The
    // order of the two items matters to the index chosen below: 0 is physical, 1 is screen, and
    // any type other than "ecra" starts as physical.
    tipo->addItem(t("gestao.config_tipo_fisica"), QStringLiteral("fisica"));
    tipo->addItem(t("gestao.config_tipo_ecra"), QStringLiteral("ecra"));
    tipo->setCurrentIndex(impressora.tipo == QLatin1String("ecra") ? 1 : 0);
    f.form->addRow(t("gestao.campo_tipo"), tipo);

    auto *destino = new QLineEdit(impressora.destino, d);
    destino->setObjectName(QStringLiteral("campoDestino"));
    destino->setPlaceholderText(PrinterManager::textoImpressao(QStringLiteral("gestao.config_testar_placeholder")));
    instalarTecladoAlfanumerico(destino, t("gestao.config_col_destino"), d, 60);
    f.form->addRow(t("gestao.config_col_destino"), destino);

    // Installed printers and serial ports, read once when the dialog opens.
    auto *detectados = new QComboBox(d);
    detectados->setObjectName(QStringLiteral("listaDetectados"));
    detectados->addItem(t("gestao.imp_escolher_detectado"));
    // The first entry is only a prompt. Its empty destination is what the selection handler
    // recognises in order to leave the fields alone.
    detectados->setItemData(0, QString(), PAPEL_DESTINO);
    const QStringList instaladas = m_detectados->impressorasInstaladas();
    for (const QString &n : instaladas) {
        detectados->addItem(QStringLiteral("🖨️ %1").arg(n));
        // Each entry is completed right after it is added, so count() - 1 is its index. For a
        // printer, destination and proposed name are both the bare name without the icon.
        detectados->setItemData(detectados->count() - 1, n, PAPEL_DESTINO);
        detectados->setItemData(detectados->count() - 1, n, PAPEL_NOME);
    }
    const QList<PortaSerieInfo> portas = m_detectados->portasSerie();
    for (const PortaSerieInfo &p : portas) {
        const QString porta = normalizarPortaCom(p.nome);
        // A port "COM3" described as "USB" is labelled "COM3 — USB"; without a description the
        // port stands alone. Both values go into one arg call, so a percent sign in the
        // description is not taken for a place marker.
        const QString rotulo = p.descricao.isEmpty() ? porta : QStringLiteral("%1 — %2").arg(porta, p.descricao);
        detectados->addItem(QStringLiteral("🔌 %1").arg(rotulo));
        detectados->setItemData(detectados->count() - 1, porta, PAPEL_DESTINO);
        detectados->setItemData(detectados->count() - 1, porta, PAPEL_NOME);
    }
    detectados->setCurrentIndex(0);
    // Connected after the list is filled, so that filling it cannot overwrite the destination of
    // the printer being edited.
    connect(detectados, &QComboBox::currentIndexChanged, d, [detectados, destino, nome](int i) {
        const QString dest = detectados->itemData(i, PAPEL_DESTINO).toString();
        if (dest.isEmpty())
            return;
        destino->setText(dest);
        // A name already typed is kept. With a blank name, choosing COM3 fills both fields;
        // choosing COM4 afterwards changes the destination, but the name stays COM3.
        if (nome->text().trimmed().isEmpty())
            nome->setText(detectados->itemData(i, PAPEL_NOME).toString());
    });
    f.form->addRow(t("gestao.imp_detectado_titulo"), detectados);

    auto *ordem = new QSpinBox(d);
    ordem->setObjectName(QStringLiteral("campoOrdem"));
    // The range must precede the value: a spin box starts with a maximum of 99, so an order of 150
    // would be cut to 99. Orders outside 0 to 999 are brought to the nearer limit.
    ordem->setRange(0, 999);
    ordem->setButtonSymbols(QAbstractSpinBox::NoButtons);
    ordem->setValue(impressora.ordem);
    instalarTecladoSpin(ordem, t("gestao.config_col_ordem"), d);
    f.form->addRow(t("gestao.config_col_ordem"), ordem);

    auto *ativo = new QCheckBox(t("gestao.estado_ativo"), d);
    ativo->setObjectName(QStringLiteral("campoAtivo"));
    ativo->setChecked(impressora.ativo);
    f.form->addRow(t("gestao.col_estado"), ativo);

    auto *porDefeito = new QCheckBox(t("gestao.imp_por_defeito"), d);
    porDefeito->setObjectName(QStringLiteral("campoPorDefeito"));
    porDefeito->setChecked(impressora.por_defeito);
    f.form->addRow(t("gestao.imp_por_defeito_label"), porDefeito);

    ajustarFormularioDispositivo(f);
    // A destination that cannot be used is told while the form is still open.
    QObject::disconnect(f.botoes, &QDialogButtonBox::accepted, d, &QDialog::accept);
    // Closes the form only if verificarDestinoImpressora agrees; otherwise its reason is shown
    // over the form, and the entries remain for correction. The check runs for both printer types
    // and covers the destination alone; the other fields go to gestaoSalvarImpressora as entered,
    // with the name trimmed.
    connect(f.botoes, &QDialogButtonBox::accepted, d, [d, destino] {
        QString motivo;
        if (verificarDestinoImpressora(destino->text().trimmed(), motivo))
            d->accept();
        else
            I18n::avisar(d, t("comum.erro"), motivo);
    });
    if (d->exec() != QDialog::Accepted)
        return false;

    // The fields belong to the dialog and disappear with it, so their values are copied before it
    // is released.
    const QString nomeGravar = nome->text().trimmed();
    const QString tipoGravar = tipo->currentData().toString();
    const QString destinoGravar = destino->text().trimmed();
    const int ordemGravar = ordem->value();
    const bool ativoGravar = ativo->isChecked();
    const bool defeitoGravar = porDefeito->isChecked();
    // From here on, nome, tipo, destino and the other field pointers are dangling; only the copies
    // may be used.
    dono.reset();

    QString erro;
    // The id goes through unchanged from the printer passed in. The dialog no longer exists at
    // this point, so an error message takes the page as its parent.
    if (m_db->gestaoSalvarImpressora(impressora.id, nomeGravar, tipoGravar, destinoGravar, ordemGravar, ativoGravar,
                                     defeitoGravar, &erro))
        return true;
    I18n::avisar(this, t("comum.erro"), erro);
    return false;
}
