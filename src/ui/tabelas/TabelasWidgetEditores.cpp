#include "ui/tabelas/TabelasWidget.h"

#include "clientes/Cliente.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "operadores/UtilizadorGestao.h"
#include "ui/PaginaIndisponivel.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/i18n/I18nPerguntas.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <QTableWidget>

// The editors of families, comments, option groups and users, and the article
// editor's checks, barcode buttons and picture button, are not in this build
// yet: their actions keep their checks and end in the not-yet-available box
// (the save check accepts).

namespace {
const QString kGrupoEditar = QStringLiteral("misc_editar_artigos");

// The current row's column-0 item when it is a data row (not the empty-list row).
const QTableWidgetItem *itemAtual(const QTableWidget *t)
{
    if (!t || t->currentRow() < 0)
        return nullptr;
    const QTableWidgetItem *it = t->item(t->currentRow(), 0);
    return it && (it->flags() & Qt::ItemIsSelectable) ? it : nullptr;
}
} // namespace

void TabelasWidget::avisarIndisponivel()
{
    I18n::avisar(this, I18n::t(QStringLiteral("tabelas.titulo")), PaginaIndisponivel::textoIndisponivel());
}

bool TabelasWidget::validarGravacaoArtigo(QDialog *dlg, const ArtigoGestao &a)
{
    Q_UNUSED(dlg)
    Q_UNUSED(a)
    return true;
}

bool TabelasWidget::adicionarBarcode(QDialog *dlg, QList<ArtigoBarcodeEdicao> &lista)
{
    Q_UNUSED(dlg)
    Q_UNUSED(lista)
    avisarIndisponivel();
    return false;
}

bool TabelasWidget::editarBarcodeSelecionado(QDialog *dlg, QList<ArtigoBarcodeEdicao> &lista, int posicao)
{
    Q_UNUSED(dlg)
    Q_UNUSED(lista)
    Q_UNUSED(posicao)
    avisarIndisponivel();
    return false;
}

bool TabelasWidget::removerBarcodeSelecionado(QDialog *dlg, QList<ArtigoBarcodeEdicao> &lista, int posicao)
{
    Q_UNUSED(dlg)
    Q_UNUSED(lista)
    Q_UNUSED(posicao)
    avisarIndisponivel();
    return false;
}

void TabelasWidget::escolherImagemArtigo(QDialog *dlg, QString &imagem, QLabel *preview, QPushButton *botao)
{
    Q_UNUSED(dlg)
    Q_UNUSED(imagem)
    Q_UNUSED(preview)
    Q_UNUSED(botao)
    avisarIndisponivel();
}

bool TabelasWidget::editarFamiliaPorId(int id)
{
    Q_UNUSED(id)
    if (!verificarPermissao(kGrupoEditar))
        return false;
    avisarIndisponivel();
    return false;
}

void TabelasWidget::novaFamilia()
{
    if (!verificarPermissao(kGrupoEditar))
        return;
    avisarIndisponivel();
}

void TabelasWidget::editarFamiliaSelecionada()
{
    if (!itemAtual(tabelaFamilias)) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.editar")), I18n::t(QStringLiteral("gestao.selecionar_familia")));
        return;
    }
    if (!verificarPermissao(kGrupoEditar))
        return;
    avisarIndisponivel();
}

void TabelasWidget::eliminarFamilia()
{
    if (!verificarPermissao(kGrupoEditar))
        return;
    if (!itemAtual(tabelaFamilias)) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.eliminar_titulo")),
                       I18n::t(QStringLiteral("gestao.selecionar_familia")));
        return;
    }
    avisarIndisponivel();
}

void TabelasWidget::novoComentario()
{
    avisarIndisponivel();
}

void TabelasWidget::editarComentarioSelecionado()
{
    if (!itemAtual(tabelaComentarios)) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.editar")),
                       I18n::t(QStringLiteral("gestao.selecionar_comentario")));
        return;
    }
    avisarIndisponivel();
}

void TabelasWidget::eliminarComentario()
{
    if (!itemAtual(tabelaComentarios)) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.eliminar_titulo")),
                       I18n::t(QStringLiteral("gestao.selecionar_comentario")));
        return;
    }
    avisarIndisponivel();
}

void TabelasWidget::novoGrupoOpcoes()
{
    if (!verificarPermissao(kGrupoEditar))
        return;
    avisarIndisponivel();
}

void TabelasWidget::editarGrupoOpcoesSelecionado()
{
    if (!verificarPermissao(kGrupoEditar))
        return;
    if (!itemAtual(tabelaGrupos)) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.editar")), I18n::t(QStringLiteral("grupos.selecionar")));
        return;
    }
    avisarIndisponivel();
}

void TabelasWidget::eliminarGrupoOpcoes()
{
    if (!verificarPermissao(kGrupoEditar))
        return;
    if (!itemAtual(tabelaGrupos)) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.eliminar_titulo")), I18n::t(QStringLiteral("grupos.selecionar")));
        return;
    }
    avisarIndisponivel();
}

void TabelasWidget::novoCliente()
{
    Cliente c;
    c.ativo = true;
    if (dialogoCliente(this, db, c, true, operadorId))
        atualizarClientes();
}

void TabelasWidget::editarClienteSelecionado()
{
    const QTableWidgetItem *it = itemAtual(tabelaClientes);
    if (!it) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.editar")), I18n::t(QStringLiteral("tabelas.selecionar_cliente")));
        return;
    }
    Cliente c;
    if (!db || !db->clienteObter(it->data(Qt::UserRole).toString(), c))
        return;
    if (dialogoCliente(this, db, c, false, operadorId))
        atualizarClientes();
}

void TabelasWidget::abrirContaCorrente()
{
    if (!db)
        return;
    dialogoContasClientes(this, db, operadorId, db->nomeOperadorQml(operadorId));
    atualizarClientes();
}

bool TabelasWidget::editarUtilizador(UtilizadorGestao &u)
{
    Q_UNUSED(u)
    avisarIndisponivel();
    return false;
}

void TabelasWidget::novoUtilizador()
{
    UtilizadorGestao u;
    if (editarUtilizador(u))
        atualizarUtilizadores();
}

void TabelasWidget::editarUtilizadorSelecionado()
{
    const QTableWidgetItem *it = itemAtual(tabelaUtilizadores);
    if (!it) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.editar")),
                       I18n::t(QStringLiteral("gestao.selecionar_utilizador")));
        return;
    }
    const int id = it->data(Qt::UserRole).toInt();
    for (UtilizadorGestao u : db ? db->listarUtilizadores() : QList<UtilizadorGestao>()) {
        if (u.id == id) {
            if (editarUtilizador(u))
                atualizarUtilizadores();
            return;
        }
    }
}

void TabelasWidget::eliminarUtilizador()
{
    const QTableWidgetItem *it = itemAtual(tabelaUtilizadores);
    if (!it) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.eliminar_utilizador_titulo")),
                       I18n::t(QStringLiteral("gestao.selecionar_utilizador")));
        return;
    }
    if (!db)
        return;
    if (!I18n::perguntarSimNao(this, I18n::t(QStringLiteral("gestao.eliminar_utilizador_titulo")),
                               I18n::t(QStringLiteral("gestao.eliminar_utilizador_msg"),
                                       {{QStringLiteral("nome"), it->text()}}),
                               false))
        return;
    QString erro;
    if (!db->gestaoEliminarUtilizador(it->data(Qt::UserRole).toInt(), operadorId, erro)) {
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")), erro);
        return;
    }
    atualizarUtilizadores();
}
