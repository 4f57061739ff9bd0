/*
 * Lists the production sections in a table and lets the user create, edit and delete them through
 * the database manager. Each row keeps its section's id on the name item, and editing and deleting
 * start from that id rather than from the row number. Creating and editing share one modal dialog,
 * which saves by itself and reports success, and the table is refilled from the database only
 * after a change went through.
 */
#include "ui/dispositivos/PaginaSeccoesWidget.h"

#include "db/DatabaseManager.h"
#include "db/CorrerSql.h"
#include "db/Resultado.h"
#include "devices/ImpressoraInfo.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/dispositivos/FormularioDispositivo.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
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
// The stored values of the sending mode, in the order the dialog offers them. Each is also the
// ending of a translation key, and the first is the fallback for a value not in the list.
const QStringList MODOS_ENVIO = {QStringLiteral("impressora"), QStringLiteral("monitor"), QStringLiteral("ambos")};

QString t(const char *chave)
{
    return I18n::t(QLatin1String(chave));
}
} // namespace

PaginaSeccoesWidget::PaginaSeccoesWidget(DatabaseManager *db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("paginaSeccoes"));
    m_separador = criarSeparadorLista(
        this, QStringLiteral("tabelaSeccoes"), 5, [this] { novaSeccao(); }, [this] { editarSeccao(); },
        [this] { eliminarSeccao(); });
    m_tabela = m_separador.tabela;
    // The mode for all columns comes first, since it would overwrite the stretch given to the name
    // column.
    m_tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    retraduzir();
    atualizarSeccoes();
}

void PaginaSeccoesWidget::retraduzir()
{
    textosSeparadorLista(m_separador, QStringLiteral("gestao.config_seccoes_info"), QStringLiteral("gestao.nova_seccao"));
    // These five headings must follow the column order in which atualizarSeccoes sets the items.
    cabecalhosTraduzidos(m_tabela, {QStringLiteral("gestao.col_nome"), QStringLiteral("gestao.config_col_impressora"),
                                    QStringLiteral("gestao.config_col_envio"), QStringLiteral("gestao.config_col_ordem"),
                                    QStringLiteral("gestao.col_estado")});
}

void PaginaSeccoesWidget::atualizarSeccoes()
{
    if (!m_tabela || !m_db)
        return;
    const QList<SeccaoInfo> seccoes = m_db->listarSeccoesInfo();
    // Emptying the table first drops the old selection with its rows, so it cannot pass to another
    // section that lands on the same row.
    m_tabela->setRowCount(0);
    m_tabela->setRowCount(int(seccoes.size()));
    for (int i = 0; i < seccoes.size(); ++i) {
        const SeccaoInfo &s = seccoes.at(i);
        auto *nome = new QTableWidgetItem(s.nome);
        // editarSeccao and eliminarSeccao read the id back from this role, so it must stay on the
        // item that linhaEscolhida returns.
        nome->setData(Qt::UserRole, s.id);
        m_tabela->setItem(i, 0, nome);
        m_tabela->setItem(i, 1, new QTableWidgetItem(s.impressora));
        // The key is put together from the stored mode: "monitor" gives
        // "gestao.modo_envio_monitor". A new mode therefore needs a text under such a key.
        m_tabela->setItem(i, 2, new QTableWidgetItem(I18n::t(QStringLiteral("gestao.modo_envio_") + s.modo_envio)));
        auto *ordem = new QTableWidgetItem(QString::number(s.ordem));
        ordem->setTextAlignment(Qt::AlignCenter);
        m_tabela->setItem(i, 3, ordem);
        auto *estado = new QTableWidgetItem(s.ativo ? t("gestao.estado_ativo") : t("gestao.estado_inativo"));
        estado->setTextAlignment(Qt::AlignCenter);
        m_tabela->setItem(i, 4, estado);
    }
}

// Proposes an order one above the highest in use, without filling gaps: orders 1, 4 and 2 give 5,
// and an empty list gives 1. The user can still change it in the dialog.
void PaginaSeccoesWidget::novaSeccao()
{
    int maior = 0;
    const QList<SeccaoInfo> seccoes = m_db->listarSeccoesInfo();
    for (const SeccaoInfo &s : seccoes)
        maior = qMax(maior, s.ordem);
    SeccaoInfo nova;
    nova.ordem = maior + 1;
    if (dialogoSeccao(nova))
        atualizarSeccoes();
}

void PaginaSeccoesWidget::editarSeccao()
{
    QTableWidgetItem *item = linhaEscolhida(this, m_tabela, t("gestao.editar"), t("gestao.selecionar_seccao"));
    if (!item)
        return;
    const int id = item->data(Qt::UserRole).toInt();
    // Reads the sections again so that the dialog starts from what is stored now, not from the
    // table's text. If the id is no longer there, the loop ends and nothing opens.
    const QList<SeccaoInfo> seccoes = m_db->listarSeccoesInfo();
    for (const SeccaoInfo &s : seccoes) {
        if (s.id == id) {
            if (dialogoSeccao(s))
                atualizarSeccoes();
            return;
        }
    }
}

void PaginaSeccoesWidget::eliminarSeccao()
{
    QTableWidgetItem *item =
        linhaEscolhida(this, m_tabela, t("gestao.eliminar_seccao_titulo"), t("gestao.selecionar_seccao"));
    if (!item)
        return;
    const int id = item->data(Qt::UserRole).toInt();
    const QString nome = item->text();
    if (!I18n::perguntarSimNao(this, t("gestao.eliminar_seccao_titulo"),
                               I18n::t(QStringLiteral("gestao.eliminar_seccao_msg"), {{QStringLiteral("nome"), nome}}),
                               false))
        return;
    // A refused deletion shows its reason and leaves the table as it is; the refill below runs
    // only when the row is really gone.
    if (const Feito f = m_db->gestaoEliminarSeccao(id); !f) {
        QMessageBox::warning(this, t("comum.erro"), db_textoEliminacaoRecusada(f, QStringLiteral("gestao.erro_eliminar_seccao")));
        return;
    }
    atualizarSeccoes();
}

// An id of 0 means a new section, both for the title and in the call that saves. The method does
// not refill the table; the callers do that when it returns true.
bool PaginaSeccoesWidget::dialogoSeccao(const SeccaoInfo &seccao)
{
    const FormularioDispositivo f = criarFormularioDispositivo(
        this, seccao.id != 0 ? t("gestao.editar_seccao_titulo") : t("gestao.nova_seccao_titulo"));
    // Deletes the dialog on every way out, including the early return on cancel. Its Qt parent is
    // no conflict, because a deleted child removes itself from the parent.
    std::unique_ptr<QDialog> dono(f.dialogo);
    QDialog *d = f.dialogo;

    auto *nome = new QLineEdit(seccao.nome, d);
    nome->setObjectName(QStringLiteral("campoNome"));
    instalarTecladoAlfanumerico(nome, t("gestao.campo_nome"), d, 60);
    f.form->addRow(t("gestao.campo_nome"), nome);

    auto *impressora = new QComboBox(d);
    impressora->setObjectName(QStringLiteral("campoImpressora"));
    impressora->addItem(t("gestao.campo_impressora_nenhuma"), 0);
    const QList<ImpressoraInfo> impressoras = m_db->listarImpressorasInfo();
    for (const ImpressoraInfo &i : impressoras)
        impressora->addItem(i.nome, i.id);
    // findData gives -1 when the section's printer is not among those listed, and qMax turns that
    // into 0, the entry for no printer. Accepting the dialog then saves printer id 0.
    impressora->setCurrentIndex(qMax(0, impressora->findData(seccao.impressora_id)));
    f.form->addRow(t("gestao.campo_impressora"), impressora);

    auto *modo = new QComboBox(d);
    modo->setObjectName(QStringLiteral("campoModoEnvio"));
    for (const QString &m : MODOS_ENVIO)
        modo->addItem(I18n::t(QStringLiteral("gestao.modo_envio_") + m), m);
    modo->setCurrentIndex(qMax(0, int(MODOS_ENVIO.indexOf(seccao.modo_envio))));
    f.form->addRow(t("gestao.campo_modo_envio"), modo);

    auto *ordem = new QSpinBox(d);
    ordem->setObjectName(QStringLiteral("campoOrdem"));
    // setValue clamps to this range, so a proposed order of 1000, after a highest of 999, appears
    // as 999.
    ordem->setRange(0, 999);
    ordem->setButtonSymbols(QAbstractSpinBox::NoButtons);
    ordem->setValue(seccao.ordem);
    instalarTecladoSpin(ordem, t("gestao.config_col_ordem"), d);
    f.form->addRow(t("gestao.config_col_ordem"), ordem);

    auto *ativo = new QCheckBox(t("gestao.estado_ativo"), d);
    ativo->setObjectName(QStringLiteral("campoAtivo"));
    ativo->setChecked(seccao.ativo);
    f.form->addRow(t("gestao.col_estado"), ativo);

    ajustarFormularioDispositivo(f);
    if (d->exec() != QDialog::Accepted)
        return false;

    // The fields are children of the dialog and are destroyed with it, so every value is copied
    // out before the reset below.
    const QString nomeGravar = nome->text().trimmed();
    const int impressoraId = impressora->currentData().toInt();
    const QString modoGravar = modo->currentData().toString();
    const int ordemGravar = ordem->value();
    const bool ativoGravar = ativo->isChecked();
    // Closes the matter of the dialog before saving, so a warning about a failed save has the page
    // as its parent and no form behind it.
    dono.reset();

    QString erro;
    if (m_db->gestaoSalvarSeccao(seccao.id, nomeGravar, impressoraId, ordemGravar, ativoGravar, modoGravar, &erro))
        return true;
    I18n::avisar(this, t("comum.erro"), erro);
    return false;
}
