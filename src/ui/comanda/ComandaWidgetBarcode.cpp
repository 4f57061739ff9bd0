/*
 * Turns a code from the barcode field into an order line, and lets the operator attach an unknown
 * code to an article. A known code goes straight to adicionarArtigoBarcode, which hands the pack
 * to adicionarArtigo as a quantity and a unit price. For an unknown one, processarCodigoLido has
 * an article created, or picked together with a pack quantity and an optional price, stores the
 * link and then looks the code up again. The two free functions are the dialogs of the picking
 * route.
 */
#include "ui/comanda/ComandaWidget.h"

#include "catalogo/ArtigoGestao.h"
#include "catalogo/BarcodeArtigo.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/tabelas/TabelasWidget.h"
#include "ui/teclados/NumericKeypadDialog.h"
#include "ui/teclados/Teclados.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

void ComandaWidget::processarCodigoLido()
{
    const QString codigo = campoCodigo->text().trimmed();
    // Emptied before anything is decided, so whatever the outcome the next scan is not appended to
    // this code.
    campoCodigo->clear();
    if (codigo.isEmpty() || !m_db)
        return;
    // From here on every way out calls aplicarFoco, since the dialogs take the keyboard focus away
    // from the screen.
    const BarcodeArtigo r = m_db->artigoBarcodeBuscar(codigo);
    if (r.encontrado) {
        adicionarArtigoBarcode(r);
        aplicarFoco();
        return;
    }

    // A terminal cannot create or link catalogue rows: the serving station would never see them.
    if (m_db->modoTerminal()) {
        I18n::avisar(this, I18n::t(QStringLiteral("comanda.codigo_nao_encontrado_titulo")),
                     I18n::t(QStringLiteral("tabelas.so_servidor")));
        aplicarFoco();
        return;
    }
    QMessageBox caixa(QMessageBox::Question, I18n::t(QStringLiteral("comanda.codigo_nao_encontrado_titulo")),
                      I18n::t(QStringLiteral("comanda.codigo_nao_encontrado_msg"), {{QStringLiteral("codigo"), codigo}}),
                      QMessageBox::NoButton, this);
    caixa.setObjectName(QStringLiteral("caixaCodigoNaoEncontrado"));
    caixa.setTextFormat(Qt::PlainText);
    QPushButton *criar = caixa.addButton(I18n::t(QStringLiteral("comanda.criar_novo_artigo")), QMessageBox::AcceptRole);
    QPushButton *atribuir =
        caixa.addButton(I18n::t(QStringLiteral("comanda.atribuir_artigo_existente")), QMessageBox::AcceptRole);
    caixa.addButton(QMessageBox::Cancel);
    caixa.exec();

    // These defaults serve a newly created article: the code stands for 1 unit and has no fixed
    // price.
    int artigoId = 0;
    double quantidade = 1.0;
    bool temPreco = false;
    double preco = 0.0;
    if (caixa.clickedButton() == criar) {
        if (!ecraTabelas) {
            I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")),
                         I18n::t(QStringLiteral("comanda.erro_tabelas_indisponivel")));
            aplicarFoco();
            return;
        }
        // Tested first, so a refusal neither fetches an article code nor opens the editor.
        if (!ecraTabelas->verificarPermissao(QStringLiteral("misc_editar_artigos"))) {
            aplicarFoco();
            return;
        }
        ArtigoGestao novo;
        // This is the article's own code; the scanned one is linked to it separately below.
        novo.codigo = QString::number(m_db->proximoCodigoArtigo());
        if (!ecraTabelas->editarArtigo(novo)) {
            aplicarFoco();
            return;
        }
        // The link needs the id of the stored article, so it is read only after editarArtigo has
        // succeeded.
        artigoId = novo.id;
        recarregarCatalogo();
    } else if (caixa.clickedButton() == atribuir) {
        artigoId = dialogoEscolherArtigo(this, this);
        // A cancelled pick gives 0, and the short circuit then skips the quantity keypad.
        if (artigoId <= 0 || !dialogoQuantidadePreco(this, quantidade, temPreco, preco)) {
            aplicarFoco();
            return;
        }
    } else {
        // Cancel, or closing the box, ends here with nothing linked and nothing added.
        aplicarFoco();
        return;
    }

    QString erro;
    // Without a stored link no line is added; an article created just before is not taken back
    // here.
    if (!m_db->artigoBarcodeCriar(artigoId, codigo, quantidade, temPreco, preco, &erro)) {
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")), erro);
        aplicarFoco();
        return;
    }
    // Read back instead of being assembled from the local values, so this first line gets its
    // price and VAT the same way as later scans of the code.
    const BarcodeArtigo ligado = m_db->artigoBarcodeBuscar(codigo);
    if (ligado.encontrado)
        adicionarArtigoBarcode(ligado);
    aplicarFoco();
}

// r.preco covers the whole pack, while an order line holds a unit price: 6 units for 4.50 become 6
// at 0.75. Given as the forced price, it lets the pack join only a line at the same price. Options
// are still asked for, because adicionarArtigo looks them up by a.id.
void ComandaWidget::adicionarArtigoBarcode(const BarcodeArtigo &r)
{
    Artigo a;
    a.id = r.artigo_id;
    a.codigo = r.codigo;
    a.designacao = r.designacao;
    a.preco = r.preco / r.quantidade;
    a.iva = r.iva;
    a.iva_codigo = r.iva_codigo;
    adicionarArtigo(a, r.quantidade, a.preco);
}

int dialogoEscolherArtigo(QWidget *pai, ComandaWidget *comanda)
{
    QDialog dlg(pai);
    dlg.setObjectName(QStringLiteral("dialogoEscolherArtigo"));
    dlg.setWindowTitle(I18n::t(QStringLiteral("comanda.escolher_artigo_titulo")));
    dlg.setMinimumSize(420, 480);
    dlg.setStyleSheet(QStringLiteral("QDialog { background: " COR_FUNDO_CAMPO "; }"
                                     "QLineEdit { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700
                                     "; border-radius: 8px; color: " COR_CINZA_50 "; "
                                     "padding: 8px; font-size: 15px; min-height: 26px; }"
                                     "QListWidget { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700
                                     "; border-radius: 8px; color: " COR_CINZA_200 "; "
                                     "font-size: 14px; }"
                                     "QListWidget::item { min-height: 40px; padding: 0 8px; }"
                                     "QListWidget::item:selected { background: " COR_CINZA_700 "; color: white; }"
                                     "QPushButton { background: " COR_CINZA_700 "; color: " COR_CINZA_200
                                     "; border: none; border-radius: 8px; min-height: 44px; "
                                     "min-width: 110px; font-size: 14px; }"));
    auto *lv = new QVBoxLayout(&dlg);
    auto *pesquisa = new QLineEdit(&dlg);
    pesquisa->setObjectName(QStringLiteral("pesquisaArtigo"));
    pesquisa->setPlaceholderText(I18n::t(QStringLiteral("comanda.pesquisar_artigo")));
    instalarTecladoAlfanumerico(pesquisa, I18n::t(QStringLiteral("comanda.pesquisar_artigo")), &dlg, 60);
    auto *lista = new QListWidget(&dlg);
    lista->setObjectName(QStringLiteral("listaArtigos"));
    lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lista->setTextElideMode(Qt::ElideRight);
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    lv->addWidget(pesquisa);
    lv->addWidget(lista, 1);
    lv->addWidget(botoes);

    // Read once and filtered in memory, so typing in the search field causes no further queries.
    // Deactivated articles cannot be picked.
    QList<ArtigoGestao> artigos;
    if (comanda && comanda->m_db)
        for (const ArtigoGestao &a : comanda->m_db->gestaoArtigos())
            if (!a.desactivo)
                artigos << a;
    // artigos is captured by reference and must outlive the search signals; it does, because exec
    // returns within this function.
    const auto preencher = [lista, &artigos](const QString &texto) {
        lista->clear();
        const QString f = texto.trimmed().toLower();
        for (const ArtigoGestao &a : std::as_const(artigos)) {
            // Matches part of the name or of the code, ignoring case but not accents: "caf" finds
            // "Café", "cafe" does not.
            if (!f.isEmpty() && !a.designacao.toLower().contains(f) && !a.codigo.toLower().contains(f))
                continue;
            // Building the item with lista as parent inserts it and gives the list its ownership.
            // The id travels in UserRole, so the shown text never has to be parsed.
            auto *it = new QListWidgetItem(QStringLiteral("%1 — %2").arg(a.codigo, a.designacao), lista);
            it->setData(Qt::UserRole, a.id);
        }
    };
    preencher(QString());
    QObject::connect(pesquisa, &QLineEdit::textChanged, &dlg, preencher);
    QObject::connect(botoes, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    QObject::connect(lista, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
    pesquisa->setFocus();
    // Each refill of the list drops the current row, so Ok can arrive without one; that counts as
    // no choice.
    if (dlg.exec() != QDialog::Accepted || !lista->currentItem())
        return 0;
    return lista->currentItem()->data(Qt::UserRole).toInt();
}

// Only cancelling the quantity gives false, and then the outputs are untouched. Declining the
// fixed price, or cancelling its keypad, still gives true with temPreco false and preco 0, so the
// code is linked without a price of its own.
bool dialogoQuantidadePreco(QWidget *pai, double &quantidade, bool &temPreco, double &preco)
{
    NumericKeypadDialog tq(I18n::t(QStringLiteral("comanda.quantidade")), 1.0, pai, false, 3);
    tq.setObjectName(QStringLiteral("tecladoQuantidadeEmbalagem"));
    if (tq.exec() != QDialog::Accepted)
        return false;
    quantidade = tq.valor();
    temPreco = false;
    preco = 0.0;
    if (I18n::perguntarSimNao(pai, I18n::t(QStringLiteral("comanda.qtd_preco_titulo")),
                              I18n::t(QStringLiteral("comanda.preco_fixo_embalagem")), false)) {
        NumericKeypadDialog tp(I18n::t(QStringLiteral("comanda.preco")), 0.0, pai, true, 2);
        tp.setObjectName(QStringLiteral("tecladoPrecoEmbalagem"));
        if (tp.exec() == QDialog::Accepted) {
            temPreco = true;
            preco = tp.valor();
        }
    }
    return true;
}
