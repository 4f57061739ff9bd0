/*
 * Shows the scales stored in the database as a table and lets the user add, edit, delete and
 * test-read them. Each action fetches a new listing from the database or uses the id kept in the
 * row's name cell, so the table holds no scale data of its own beyond what it shows. A change that
 * succeeds ends in atualizarBalancas, which rebuilds all rows and the Dialog06 status line. The
 * constructor builds the widgets first, then sets the texts, then fills the rows.
 */
#include "ui/dispositivos/PaginaBalancas.h"

#include "db/DatabaseManager.h"
#include "db/CorrerSql.h"
#include "db/Resultado.h"
#include "devices/BalancaManager.h"
#include "devices/Dialog06.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/CursorEspera.h"
#include "ui/dispositivos/BotaoLinhaTabela.h"
#include "ui/dispositivos/DialogoBalanca.h"
#include "ui/dispositivos/FormularioDispositivo.h"
#include "ui/i18n/I18nPerguntas.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString t(const char *chave, const QVariantMap &vars = QVariantMap())
{
    return I18n::t(QLatin1String(chave), vars);
}

// Column positions, used for the cells and the resize modes. NumColunas must stay last, because
// its value, 7, is the column count given to criarSeparadorLista, and the heading list in
// retraduzir must keep the same order.
enum Coluna { ColNome = 0, ColTipo, ColModelo, ColDestino, ColOrdem, ColEstado, ColLer, NumColunas };

// Time in milliseconds handed to BalancaManager::lerPeso for one reading.
constexpr int kTempoLeituraMs = 1500;

// Turns a form label into a column heading: the outer spaces go first, so that "Modelo: " becomes
// "Modelo:" and then "Modelo". One colon at most is removed, and a text without one is only
// trimmed.
QString semDoisPontos(QString s)
{
    s = s.trimmed();
    if (s.endsWith(QLatin1Char(':')))
        s.chop(1);
    return s;
}

} // namespace

PaginaBalancas::PaginaBalancas(DatabaseManager *db, QWidget *pai)
    : QWidget(pai)
    , db(db)
{
    setObjectName(QStringLiteral("paginaBalancas"));
    // The three names replace the default object names of the buttons, in the order new, edit,
    // delete. The callbacks capture this, so the buttons reach the page's own slots.
    separadorLista = criarSeparadorLista(
        this, QStringLiteral("tabelaBalancas"), NumColunas, [this] { novaBalanca(); }, [this] { editarBalanca(); },
        [this] { eliminarBalanca(); },
        {QStringLiteral("novaBalanca"), QStringLiteral("editarBalanca"), QStringLiteral("eliminarBalanca")});
    tabelaBalancas = separadorLista.tabela;
    estadoDialog06 = new QLabel(this);
    estadoDialog06->setObjectName(QStringLiteral("estadoDialog06"));
    // Plain text keeps a translated string from being read as rich text.
    estadoDialog06->setTextFormat(Qt::PlainText);
    estadoDialog06->setWordWrap(true);
    estadoDialog06->hide();
    // Puts the status line directly below the info text, which needs the page's layout to exist
    // already, so it comes after criarSeparadorLista.
    if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
        v->insertWidget(v->indexOf(separadorLista.info) + 1, estadoDialog06);
    QHeaderView *cab = tabelaBalancas->horizontalHeader();
    // The mode for all columns comes first, since it would otherwise overwrite the stretch set for
    // the destination column.
    cab->setSectionResizeMode(QHeaderView::ResizeToContents);
    cab->setSectionResizeMode(ColDestino, QHeaderView::Stretch);
    tabelaBalancas->verticalHeader()->setDefaultSectionSize(kAlturaLinhaBotao);
    retraduzir();
    atualizarBalancas();
}

void PaginaBalancas::retraduzir()
{
    textosSeparadorLista(separadorLista, QStringLiteral("gestao.config_balancas_info"), QStringLiteral("gestao.nova_balanca"));
    // The model heading reuses the form's field label without its colon. The button column has an
    // empty heading.
    tabelaBalancas->setHorizontalHeaderLabels({t("gestao.col_nome"), t("gestao.config_col_tipo"),
                                               semDoisPontos(t("gestao.bal_campo_modelo")),
                                               t("gestao.config_col_destino"), t("gestao.config_col_ordem"),
                                               t("gestao.col_estado"), QString()});
}

// Rebuilds the whole table from one listing, then decides from that same listing whether the
// Dialog06 line is shown and what it says. It is also what brings the rows and that line into a
// newly chosen language, as retraduzir leaves both alone.
void PaginaBalancas::atualizarBalancas()
{
    if (!tabelaBalancas || !db)
        return;
    const QList<BalancaInfo> lista = db->listarBalancasInfo();
    tabelaBalancas->clearContents();
    tabelaBalancas->setRowCount(int(lista.size()));
    const auto ouTraco = [](const QString &s) { return s.isEmpty() ? QStringLiteral("\u2014") : s; };
    // One Medidas object is shared by the read buttons of this refill; the next refill starts with
    // a new one.
    const auto medidas = std::make_shared<BotaoLinhaTabela::Medidas>();
    for (int linha = 0; linha < lista.size(); ++linha) {
        const BalancaInfo &b = lista.at(linha);
        auto *nome = new QTableWidgetItem(b.nome);
        // The id travels with the name cell, and edit and delete read it back from there.
        nome->setData(Qt::UserRole, b.id);
        tabelaBalancas->setItem(linha, ColNome, nome);
        // Any type other than exactly "serie" is shown as a network scale.
        tabelaBalancas->setItem(linha, ColTipo,
                                new QTableWidgetItem(b.tipo == QLatin1String("serie") ? t("gestao.config_tipo_serie")
                                                                                      : t("gestao.config_tipo_rede")));
        tabelaBalancas->setItem(linha, ColModelo, new QTableWidgetItem(ouTraco(b.modelo)));
        tabelaBalancas->setItem(linha, ColDestino, new QTableWidgetItem(ouTraco(b.destino)));
        auto *ordem = new QTableWidgetItem(QString::number(b.ordem));
        ordem->setTextAlignment(Qt::AlignCenter);
        tabelaBalancas->setItem(linha, ColOrdem, ordem);
        auto *estado = new QTableWidgetItem(b.ativo ? t("gestao.estado_ativo") : t("gestao.estado_inativo"));
        estado->setTextAlignment(Qt::AlignCenter);
        tabelaBalancas->setItem(linha, ColEstado, estado);
        // Without a destination there is nothing to read from, so the cell gets an empty item
        // instead of a button.
        if (!b.destino.isEmpty()) {
            auto *ler = new BotaoLinhaTabela(t("gestao.bal_ler_peso_botao"), medidas);
            ler->setObjectName(QStringLiteral("lerPeso"));
            connect(ler, &QPushButton::clicked, this, [this, linha]() { lerPesoBalanca(linha); });
            tabelaBalancas->setCellWidget(linha, ColLer, celulaBotao(ler, tabelaBalancas));
        } else {
            tabelaBalancas->setItem(linha, ColLer, new QTableWidgetItem);
        }
    }
    // Comes after the loop because the column width depends on the buttons now in it.
    ajustarColunaBotoes(tabelaBalancas, ColLer);

    // One matching scale is enough, active or not. Spaces around the protocol and letter case are
    // ignored, so " ASEP_Dialog06 " counts too.
    bool dialog06 = false;
    for (const BalancaInfo &b : lista)
        dialog06 = dialog06 || b.protocolo.trimmed().compare(QLatin1String("asep_dialog06"), Qt::CaseInsensitive) == 0;
    estadoDialog06->setVisible(dialog06);
    if (!dialog06)
        return;
    const bool configuradas = BalancaManager::constantesHandshakeDialog06().has_value();
    estadoDialog06->setText(configuradas ? t("gestao.bal_dialog06_configurado") : t("gestao.bal_dialog06_nao_configurado"));
    estadoDialog06->setStyleSheet(
        configuradas ? QStringLiteral("QLabel { color: " COR_VERDE_CLARO "; font-size: 12px; background: transparent; }")
                     : QStringLiteral("QLabel { color: " COR_AMBAR_CLARO "; font-size: 13px; background: " COR_AVISO_FUNDO ";"
                                      " border: 1px solid " COR_AVISO_BORDA "; border-radius: 6px; padding: 6px 10px; }"));
}

bool PaginaBalancas::dialogoBalanca(const BalancaInfo &balanca)
{
    return DialogoBalanca::executar(db, balanca, this);
}

// Proposes an order one above the highest in use: 1, 2 and 5 give 6, and an empty list gives 1.
// The user can leave the dialog without saving, and then the table is not refilled.
void PaginaBalancas::novaBalanca()
{
    int maior = 0;
    const QList<BalancaInfo> lista = db->listarBalancasInfo();
    for (const BalancaInfo &b : lista)
        maior = qMax(maior, b.ordem);
    BalancaInfo nova;
    nova.tipo = QStringLiteral("rede");
    nova.ordem = maior + 1;
    if (dialogoBalanca(nova))
        atualizarBalancas();
}

// The row supplies only the id; the values for the dialog come from a fresh listing. If the scale
// is no longer listed, nothing opens.
void PaginaBalancas::editarBalanca()
{
    const int linha = tabelaBalancas->currentRow();
    if (linha < 0) {
        QMessageBox::information(this, t("gestao.editar"), t("gestao.selecionar_balanca"));
        return;
    }
    QTableWidgetItem *item = tabelaBalancas->item(linha, ColNome);
    if (!item)
        return;
    const int id = item->data(Qt::UserRole).toInt();
    const QList<BalancaInfo> lista = db->listarBalancasInfo();
    for (const BalancaInfo &b : lista) {
        if (b.id == id) {
            if (dialogoBalanca(b))
                atualizarBalancas();
            return;
        }
    }
}

// Id and name are taken from the row before the question is asked. A refused deletion shows its
// reason and leaves the table as it was.
void PaginaBalancas::eliminarBalanca()
{
    const int linha = tabelaBalancas->currentRow();
    if (linha < 0) {
        QMessageBox::information(this, t("gestao.eliminar_titulo"), t("gestao.selecionar_balanca"));
        return;
    }
    QTableWidgetItem *item = tabelaBalancas->item(linha, ColNome);
    if (!item)
        return;
    const int id = item->data(Qt::UserRole).toInt();
    const QString nome = item->text();
    if (!I18n::perguntarSimNao(this, t("gestao.eliminar_balanca_titulo"),
                               t("gestao.eliminar_balanca_msg", {{QStringLiteral("nome"), nome}}), false))
        return;
    if (const Feito f = db->gestaoEliminarBalanca(id); !f) {
        QMessageBox::warning(this, t("comum.erro"), db_textoEliminacaoRecusada(f, QStringLiteral("gestao.erro_eliminar_balanca")));
        return;
    }
    atualizarBalancas();
}

// Runs the reading inside CursorEspera::durante, which hands back its result. The weight is shown
// with three decimals, so 1.5 appears as "1.500"; a failed reading shows the text left in erro. An
// index outside the listing does nothing.
void PaginaBalancas::lerPesoBalanca(int linha)
{
    const QList<BalancaInfo> lista = db->listarBalancasInfo();
    if (linha < 0 || linha >= lista.size())
        return;
    const BalancaInfo &b = lista.at(linha);
    double peso = 0.0;
    QString erro;
    const bool ok = CursorEspera::durante(
        [&] { return BalancaManager::lerPeso(b.destino, b.protocolo, &peso, &erro, kTempoLeituraMs); });
    if (ok) {
        I18n::informar(this, t("gestao.config_tab_balancas"),
                                 t("gestao.bal_peso_lido", {{QStringLiteral("nome"), b.nome},
                                                            {QStringLiteral("peso"), QString::number(peso, 'f', 3)}}));
    } else {
        I18n::avisar(this, t("gestao.config_tab_balancas"), erro);
    }
}
