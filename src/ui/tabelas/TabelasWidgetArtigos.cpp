/*
 * Adds, edits and deletes articles from the list page, and edits one by id for callers outside it.
 * The list actions check the selection first, then the permission, then the id stored in the row's
 * column 0. An edit starts from the database's copy, not from the table's cells, and a successful
 * change reloads all the lists.
 */
#include "ui/tabelas/TabelasWidget.h"

#include "db/DatabaseManager.h"
#include "db/CorrerSql.h"
#include "db/Resultado.h"
#include "i18n/I18n.h"
#include "ui/i18n/I18nPerguntas.h"

#include <QTableWidget>

namespace {
const QString kGrupoEditar = QStringLiteral("misc_editar_artigos");
}

void TabelasWidget::novoArtigo()
{
    if (!verificarPermissao(kGrupoEditar))
        return;
    ArtigoGestao a;
    // Only a proposal for the editor to start from; without a database it is 1.
    a.codigo = QString::number(db ? db->proximoCodigoArtigo() : 1);
    if (editarArtigo(a))
        atualizarTudo();
}

void TabelasWidget::editarArtigoSelecionado()
{
    const int linha = tabelaArtigos ? tabelaArtigos->currentRow() : -1;
    if (linha < 0) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.editar")), I18n::t(QStringLiteral("gestao.selecionar_artigo")));
        return;
    }
    if (!verificarPermissao(kGrupoEditar))
        return;
    // The table is filled in slices, so the selected row may have no cells yet; without this call
    // item() could return null and the edit would end silently.
    garantirLinhaArtigo(linha);
    const QTableWidgetItem *it = tabelaArtigos->item(linha, 0);
    ArtigoGestao a;
    // Read afresh by id: another station may have changed or deleted it.
    if (!it || !db || !db->gestaoArtigo(it->data(Qt::UserRole).toInt(), a))
        return;
    if (editarArtigo(a))
        atualizarTudo();
}

void TabelasWidget::eliminarArtigo()
{
    const int linha = tabelaArtigos ? tabelaArtigos->currentRow() : -1;
    if (linha < 0) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.eliminar_titulo")),
                       I18n::t(QStringLiteral("gestao.selecionar_artigo")));
        return;
    }
    if (!verificarPermissao(kGrupoEditar))
        return;
    garantirLinhaArtigo(linha);
    // What is confirmed is taken now: the table may be filled again while
    // the question is open (its cells then go).
    const QTableWidgetItem *codigo = tabelaArtigos->item(linha, 0);
    const QTableWidgetItem *celulaNome = tabelaArtigos->item(linha, 1);
    const int id = codigo ? codigo->data(Qt::UserRole).toInt() : 0;
    const QString nome = celulaNome ? celulaNome->text() : QString();
    // The inert row of a failed read holds no article.
    if (id <= 0 || !db)
        return;
    if (!I18n::perguntarSimNao(this, I18n::t(QStringLiteral("gestao.eliminar_artigo_titulo")),
                               I18n::t(QStringLiteral("gestao.eliminar_artigo_msg"), {{QStringLiteral("nome"), nome}}),
                               false))
        return;
    // A refused deletion leaves the lists as they are and shows the text made from the returned
    // result.
    if (const Feito f = db->gestaoEliminarArtigo(id); !f) {
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")), db_textoEliminacaoRecusada(f, QStringLiteral("gestao.erro_eliminar_artigo")));
        return;
    }
    atualizarTudo();
}

// False covers a bad id, a refused permission, an article not found and an editor that did not
// save. An id of 0 or less is turned away before the permission check, so it brings up no warning.
bool TabelasWidget::editarArtigoPorId(int id)
{
    if (id <= 0 || !verificarPermissao(kGrupoEditar))
        return false;
    ArtigoGestao a;
    if (!db || !db->gestaoArtigo(id, a))
        return false;
    if (!editarArtigo(a))
        return false;
    atualizarTudo();
    return true;
}
