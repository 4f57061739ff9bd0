/*
 * Adds, edits and deletes article families, and runs the image upload that the family and article
 * editors share. The add and edit paths meet in editarFamilia, which builds a modal dialog, saves
 * from inside it and returns true only after a successful save; the caller then refreshes the
 * tables. Permission is checked by the entry methods before the dialog opens, while editarFamilia
 * itself refuses when there is no database or when recusarNoTerminal says so. An upload changes
 * only the editor's local image name, so nothing reaches the family record until Save is pressed.
 */
#include "ui/tabelas/TabelasWidget.h"

#include "catalogo/FamiliaGestao.h"
#include "db/DatabaseManager.h"
#include "db/CorrerSql.h"
#include "db/Resultado.h"
#include "i18n/I18n.h"
#include "sync/WebSyncClient.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaFicheiro.h"
#include "ui/tabelas/EditorArtigo.h"
#include "ui/tabelas/EstiloTabelas.h"
#include "ui/tabelas/TabelasComum.h"
#include "ui/teclados/Teclados.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Permission asked for before a family is created, edited or deleted.
const QString kGrupoEditar = QStringLiteral("misc_editar_artigos");

// The button shows the colour the text names, else the default colour.
void aplicarCorBotao(QPushButton *botao, const QString &texto)
{
    // Typed text never goes into the style sheet itself: name() turns a valid colour into
    // "#rrggbb" form, so "red" becomes "#ff0000".
    const QString nome =
        QColor::fromString(QColor::isValidColorName(texto) ? texto : QStringLiteral(COR_FAMILIA_PADRAO)).name();
    botao->setProperty("corMostrada", nome);
    botao->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid " COR_CINZA_700
                                        "; border-radius: 6px; } QPushButton:hover { border-color: " COR_AMBAR "; }")
                             .arg(nome));
}

// While an upload waits, the editor can neither be saved nor closed: the
// button boxes are disabled, and Escape and the window's close are ignored.
class FechoBloqueado : public QObject {
public:
    // Remembers only the boxes that were enabled, so the destructor does not switch on one that
    // was already off. The dialog must outlive this object, which keeps a plain pointer to it.
    explicit FechoBloqueado(QDialog *dlg)
        : dialogo(dlg)
    {
        for (QDialogButtonBox *b : dlg->findChildren<QDialogButtonBox *>())
            if (b->isEnabled()) {
                b->setEnabled(false);
                caixas.append(b);
            }
        dlg->installEventFilter(this);
    }
    ~FechoBloqueado() override
    {
        dialogo->removeEventFilter(this);
        for (QDialogButtonBox *b : std::as_const(caixas))
            b->setEnabled(true);
    }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (obj == dialogo && ev->type() == QEvent::Close) {
            // A close event starts out accepted, so swallowing it is not enough: without ignore()
            // Qt would still hide the window.
            ev->ignore();
            return true;
        }
        // Consumed here, the key never reaches QDialog, which would reject the dialog on Escape.
        if (obj == dialogo && ev->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(ev)->key() == Qt::Key_Escape)
            return true;
        return false;
    }

private:
    QDialog *dialogo;
    QList<QDialogButtonBox *> caixas;
};
} // namespace

// The upload is passed as a pointer to a WebSyncClient method, so articles and families share one
// flow. imagem is the caller's variable and changes only when the upload method reports success; a
// cancelled choice, missing webSync or failure leaves it and the preview as they were.
void TabelasWidget::escolherEnviarImagem(QDialog *dlg, QString &imagem, QLabel *preview, QPushButton *botao,
                                         EnvioImagem enviar)
{
    const QString caminho = EscolhaFicheiro::escolherFicheiro(dlg, I18n::t(QStringLiteral("gestao.escolher_imagem")),
                                                              I18n::t(QStringLiteral("gestao.filtro_imagens")));
    if (caminho.isEmpty())
        return;
    if (!webSync) {
        I18n::avisar(dlg, I18n::t(QStringLiteral("comum.erro")),
                     I18n::t(QStringLiteral("gestao.erro_sync_nao_configurado")));
        return;
    }
    const QString texto = botao->text();
    bool ok = false, enviado = false;
    // Declared outside the block because the results are read after the lock has gone.
    QString nome, aviso;
    {
        // The block ends before any message is shown, so the dialog's buttons work again by the
        // time the user reads it.
        FechoBloqueado bloqueio(dlg);
        botao->setEnabled(false);
        botao->setText(I18n::t(QStringLiteral("gestao.a_enviar_imagem")));
        // Paints the disabled button and its new text before the upload starts. It also delivers
        // waiting clicks, so the lock and the disabled button must already be in place.
        QApplication::processEvents();
        ok = (webSync->*enviar)(caminho, nome, enviado, aviso);
        botao->setEnabled(true);
        botao->setText(texto);
    }
    if (!ok) {
        I18n::avisar(dlg, I18n::t(QStringLiteral("comum.erro")), aviso);
        return;
    }
    imagem = nome;
    atualizarPreviewImagem(preview, imagem);
    // ok without enviado is still a success: the name is kept and the user is told the image was
    // stored locally.
    if (!enviado)
        I18n::informar(dlg, I18n::t(QStringLiteral("gestao.escolher_imagem")),
                       I18n::t(QStringLiteral("gestao.imagem_guardada_local")));
}

void TabelasWidget::escolherImagemArtigo(QDialog *dlg, QString &imagem, QLabel *preview, QPushButton *botao)
{
    escolherEnviarImagem(dlg, imagem, preview, botao, &WebSyncClient::enviarImagemArtigo);
}

// An id below 1 means a new family. Widgets are made without a parent and pass to the dialog when
// their rows join the form. The lambdas hold references to locals, which is sound because they run
// only while exec() below is still on the stack.
bool TabelasWidget::editarFamilia(const FamiliaGestao &f)
{
    if (!db || recusarNoTerminal(QStringLiteral("tabelas.so_servidor")))
        return false;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoFamilia"));
    dlg.setWindowTitle(I18n::t(f.id != 0 ? QStringLiteral("gestao.editar_familia_titulo")
                                         : QStringLiteral("gestao.nova_familia_titulo")));
    dlg.setMinimumWidth(420);
    dlg.setStyleSheet(kEstiloEditorTabelas + estiloCaixasSelecaoGestao);
    auto *form = new QFormLayout(&dlg);
    form->setSpacing(12);
    form->setContentsMargins(20, 20, 20, 16);

    auto *nome = new QLineEdit(f.nome);
    nome->setObjectName(QStringLiteral("campoNome"));
    instalarTecladoAlfanumerico(nome, I18n::t(QStringLiteral("gestao.campo_nome")), &dlg, 60);

    // Only top-level families can be parents; a family with sub-families stays on top.
    auto *pai = new QComboBox;
    pai->setObjectName(QStringLiteral("comboPai"));
    pai->addItem(I18n::t(QStringLiteral("gestao.familia_topo")), 0);
    bool temSub = false;
    for (const FamiliaGestao &o : db->gestaoFamilias()) {
        // The f.id >= 1 test matters for a new family: with id 0, each top-level family whose
        // parent is 0 would look like its child and the parent choice would be locked.
        if (f.id >= 1 && o.familia_pai == f.id)
            temSub = true;
        // A family is left out of its own list of parents.
        if (o.familia_pai <= 0 && !(f.id >= 1 && o.id == f.id))
            pai->addItem(o.nome, o.id);
    }
    // A parent that is not in the list, such as one that is itself a sub-family, falls back to the
    // first entry, top level.
    const int escolhido = pai->findData(f.familia_pai, Qt::UserRole, Qt::MatchExactly);
    pai->setCurrentIndex(escolhido >= 0 ? escolhido : 0);
    if (temSub) {
        // A disabled combo still gives its current data, so saving sends parent 0.
        pai->setCurrentIndex(0);
        pai->setEnabled(false);
        pai->setToolTip(I18n::t(QStringLiteral("gestao.familia_tem_sub_hint")));
    }
    auto *rotuloPai = new QLabel(I18n::t(QStringLiteral("gestao.campo_familia_pai")));
    rotuloPai->setToolTip(I18n::t(QStringLiteral("gestao.familia_pai_hint")));

    auto *visivel = new QCheckBox(I18n::t(QStringLiteral("gestao.familia_visivel")));
    visivel->setObjectName(QStringLiteral("caixaVisivel"));
    // A new family starts out visible, whatever its ativo field holds.
    visivel->setChecked(f.ativo || f.id < 1);
    auto *nota = new QLabel(I18n::t(QStringLiteral("gestao.familia_visivel_nota")));
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 11px;"));
    auto *blocoVisivel = new QVBoxLayout;
    blocoVisivel->setSpacing(4);
    blocoVisivel->addWidget(visivel);
    blocoVisivel->addWidget(nota);

    // A family without a colour opens with the default one, and saving then stores that default.
    auto *cor = new QLineEdit(f.cor_hex.isEmpty() ? QStringLiteral(COR_FAMILIA_PADRAO) : f.cor_hex);
    cor->setObjectName(QStringLiteral("campoCor"));
    cor->setPlaceholderText(I18n::t(QStringLiteral("gestao.cor_placeholder")));
    instalarTecladoAlfanumerico(cor, I18n::t(QStringLiteral("gestao.escolher_cor")), &dlg, 60);
    auto *botaoCor = new QPushButton;
    botaoCor->setObjectName(QStringLiteral("botaoCor"));
    botaoCor->setFixedWidth(44);
    botaoCor->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    botaoCor->setCursor(Qt::PointingHandCursor);
    botaoCor->setToolTip(I18n::t(QStringLiteral("gestao.escolher_cor")));
    aplicarCorBotao(botaoCor, cor->text());
    // Runs at each keystroke: "#ff" is not yet a colour and shows the default, "#fff" shows white.
    connect(cor, &QLineEdit::textChanged, botaoCor, [botaoCor](const QString &t) { aplicarCorBotao(botaoCor, t); });
    connect(botaoCor, &QPushButton::clicked, &dlg, [&dlg, cor, botaoCor] {
        const QString inicial =
            QColor::isValidColorName(cor->text()) ? cor->text() : QStringLiteral(COR_FAMILIA_PADRAO);
        const QColor c = QColorDialog::getColor(QColor::fromString(inicial), &dlg,
                                                I18n::t(QStringLiteral("gestao.escolher_cor")));
        // Cancelling the colour dialog returns an invalid colour, and the field keeps its text.
        if (!c.isValid())
            return;
        cor->setText(c.name());
        aplicarCorBotao(botaoCor, c.name());
    });
    auto *linhaCor = new QHBoxLayout;
    linhaCor->setSpacing(8);
    linhaCor->addWidget(cor, 1);
    linhaCor->addWidget(botaoCor);

    // Working copy of the image name. The upload writes here and Save reads it, so cancelling the
    // dialog leaves the family's own image name alone.
    QString imagem = f.img;
    auto *preview = new QLabel;
    preview->setObjectName(QStringLiteral("previewImagem"));
    preview->setFixedSize(64, 64);
    preview->setAlignment(Qt::AlignCenter);
    preview->setWordWrap(true);
    preview->setStyleSheet(QStringLiteral("background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700
                                          "; border-radius: 6px; color: " COR_CINZA_500 "; font-size: 10px;"));
    atualizarPreviewImagem(preview, imagem);
    auto *botaoImagem = new QPushButton(I18n::t(QStringLiteral("gestao.escolher_imagem")));
    botaoImagem->setObjectName(QStringLiteral("botaoImagem"));
    botaoImagem->setStyleSheet(estiloBotao);
    connect(botaoImagem, &QPushButton::clicked, &dlg, [this, &dlg, &imagem, preview, botaoImagem] {
        escolherEnviarImagem(&dlg, imagem, preview, botaoImagem, &WebSyncClient::enviarImagemFamilia);
    });
    auto *linhaImagem = new QHBoxLayout;
    linhaImagem->addWidget(preview);
    linhaImagem->addWidget(botaoImagem);
    linhaImagem->addStretch(1);

    // Filled in by botoesGuardarCancelar, so the Save handler can be connected only after that
    // call.
    QPushButton *guardar = nullptr;
    QDialogButtonBox *botoes = TabelasComum::botoesGuardarCancelar(&dlg, QStringLiteral("familiaGuardar"), &guardar);

    form->addRow(I18n::t(QStringLiteral("gestao.campo_nome")), nome);
    form->addRow(rotuloPai, pai);
    form->addRow(QString(), blocoVisivel);
    form->addRow(I18n::t(QStringLiteral("gestao.campo_cor_hex")), linhaCor);
    form->addRow(I18n::t(QStringLiteral("gestao.campo_imagem")), linhaImagem);
    form->addRow(botoes);

    // Saved with the dialog open: a refusal warns over it and what was typed stays.
    connect(guardar, &QPushButton::clicked, &dlg, [&] {
        QString erro;
        // The colour is sent as typed, apart from outer spaces, and not as the fallback the button
        // may be showing. The parent is the id held by the chosen entry, 0 for top level.
        if (!db->gestaoSalvarFamilia(f.id, nome->text().trimmed(), cor->text().trimmed(), imagem, erro,
                                     pai->currentData().toInt(), visivel->isChecked() ? 1 : 0)) {
            I18n::avisar(&dlg, I18n::t(QStringLiteral("comum.erro")), erro);
            return;
        }
        dlg.accept();
    });
    return dlg.exec() == QDialog::Accepted;
}

// Only the colour is set before the editor opens. A cancelled dialog skips the refresh.
void TabelasWidget::novaFamilia()
{
    if (!verificarPermissao(kGrupoEditar))
        return;
    FamiliaGestao f;
    f.cor_hex = QStringLiteral(COR_FAMILIA_PADRAO);
    if (editarFamilia(f))
        atualizarTudo();
}

void TabelasWidget::editarFamiliaSelecionada()
{
    // With no current row currentRow() is -1 and item() returns null, so an empty table and a
    // missing selection end in the same message.
    const QTableWidgetItem *it = tabelaFamilias ? tabelaFamilias->item(tabelaFamilias->currentRow(), 0) : nullptr;
    if (!it) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.editar")), I18n::t(QStringLiteral("gestao.selecionar_familia")));
        return;
    }
    if (!verificarPermissao(kGrupoEditar))
        return;
    editarFamiliaPorId(it->data(Qt::UserRole).toInt());
}

// Reads the family afresh from the database instead of from the table's cells, so the editor
// starts with current values. Returns true only after a save; an unknown id, a refusal and a
// cancelled dialog all give false.
bool TabelasWidget::editarFamiliaPorId(int id)
{
    if (id <= 0 || !verificarPermissao(kGrupoEditar) || !db)
        return false;
    for (const FamiliaGestao &f : db->gestaoFamilias()) {
        if (f.id != id)
            continue;
        if (!editarFamilia(f))
            return false;
        atualizarTudo();
        return true;
    }
    return false;
}

void TabelasWidget::eliminarFamilia()
{
    const QTableWidgetItem *it = tabelaFamilias ? tabelaFamilias->item(tabelaFamilias->currentRow(), 0) : nullptr;
    if (!it) {
        I18n::informar(this, I18n::t(QStringLiteral("gestao.eliminar_titulo")),
                       I18n::t(QStringLiteral("gestao.selecionar_familia")));
        return;
    }
    if (!verificarPermissao(kGrupoEditar) || !db || recusarNoTerminal(QStringLiteral("tabelas.so_servidor")))
        return;
    // Copied before the question opens, because the item belongs to the table and a refill while
    // the question waits would delete it.
    const int id = it->data(Qt::UserRole).toInt();
    const QString nome = it->text();
    if (!I18n::perguntarSimNao(this, I18n::t(QStringLiteral("gestao.eliminar_familia_titulo")),
                               I18n::t(QStringLiteral("gestao.eliminar_familia_msg"), {{QStringLiteral("nome"), nome}}),
                               false))
        return;
    // The result converts to false on refusal and is passed on whole, so the message can be built
    // from it.
    if (const Feito f = db->gestaoEliminarFamilia(id); !f) {
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")), db_textoEliminacaoRecusada(f, QStringLiteral("gestao.erro_eliminar_familia")));
        return;
    }
    atualizarTudo();
}
