/*
 * Builds and runs the modal editor of one article, from its fields to the save. Free functions
 * create the widgets into a CamposArtigo, lay them out as form rows and size the dialog;
 * artigoDosCampos later turns the widgets back into a record. Barcodes live meanwhile in a list
 * owned by editarArtigo, with a second list mapping visible table rows to positions in it. Saving
 * validates the record, writes it together with barcodes and option groups, and copies it to the
 * caller's article after the write succeeded. The fields must exist before the rows are added, and
 * the rows before the exemption reason is shown or hidden.
 */
#include "ui/tabelas/TabelasWidget.h"

#include "catalogo/ArtigoBarcode.h"
#include "catalogo/ArtigoBarcodeEdicao.h"
#include "catalogo/GrupoOpcoesArtigo.h"
#include "catalogo/GravacaoArtigo.h"
#include "db/DatabaseManager.h"
#include "devices/SeccaoInfo.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/MotivoIsencao.h"
#include "i18n/I18n.h"
#include "sala/DbSala.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/tabelas/EditorArtigo.h"
#include "ui/tabelas/EstiloTabelas.h"
#include "ui/tabelas/TabelasComum.h"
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
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A typed number: blanks out, a comma taken as the point; not a number reads 0.
double lerNumero(const QString &texto)
{
    QString t = texto.trimmed();
    // Blanks inside the number go too, so "1 250,5" becomes "1250.5" and reads 1250.5.
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

// 0.75 -> "0,75", 750 -> "750".
QString textoConteudo(double v)
{
    // Three fixed decimals guarantee a point in the text, so the loop below stops there at the
    // latest and cannot eat zeros of the whole part: 750 gives "750.000", then "750.", then "750".
    // 0.75 gives "0.750", then "0.75".
    QString t = QString::number(v, 'f', 3);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    // The point is left at the end when the decimals were all zeros.
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

// Selects the entry whose data equals dado, or the first entry when none does. The first entry is
// therefore the fallback of each combo filled here, which is why the "none" and "choose" entries
// are added before the real ones.
void selecionarDado(QComboBox *c, const QVariant &dado)
{
    const int i = c->findData(dado);
    c->setCurrentIndex(i >= 0 ? i : 0);
}

// The entry's data is the category code and its text is the rate with the description, so the code
// is what selecionarDado looks for and artigoDosCampos reads back. With comIgual a first entry
// with an empty code is added, the one an article without a take-away code lands on.
QComboBox *comboCategorias(bool comIgual)
{
    auto *c = new QComboBox;
    if (comIgual)
        c->addItem(I18n::t(QStringLiteral("gestao.iva_takeaway_igual")), QString());
    for (const CategoriaIva &cat : AppFiscal::categoriasIva())
        c->addItem(AppFiscal::fmtPercentagem(cat.taxa) + QStringLiteral(" (") + cat.descricao + QLatin1Char(')'), cat.codigo);
    return c;
}

// The item has no owner until setItem gives it to a table.
QTableWidgetItem *item(const QString &texto, Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *it = new QTableWidgetItem(texto);
    it->setTextAlignment(alinhamento);
    return it;
}

} // namespace

// Unlike textoConteudo this keeps the trailing zeros: 1.5 with two decimals gives "1,50". It
// stands outside the unnamed namespace because the option table of the other editors uses it too.
QString numeroComVirgula(double valor, int casas)
{
    return QString::number(valor, 'f', casas).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Fills the table again from the list and rebuilds indice, where entry r is the position in lista
// of the barcode shown in row r. With three barcodes and the second one deleted, rows 0 and 1 are
// shown and indice is {0, 2}. Both are rebuilt together; changing one alone would make the buttons
// act on another barcode.
void preencherTabelaBarcodes(QTableWidget *t, const QList<ArtigoBarcodeEdicao> &lista, QList<int> &indice)
{
    indice.clear();
    t->setRowCount(0);
    for (int p = 0; p < lista.size(); ++p) {
        const ArtigoBarcodeEdicao &b = lista.at(p);
        // A deleted barcode leaves the table but stays in the list, which goes whole into the
        // save.
        if (b.apagado)
            continue;
        const int r = t->rowCount();
        t->insertRow(r);
        t->setItem(r, 0, item(b.codigo));
        // Whole quantities are shown without decimals and the others with three: 6 gives "6", 0.5
        // gives "0,500".
        const bool inteiro = b.quantidade == std::round(b.quantidade);
        t->setItem(r, 1, item(numeroComVirgula(b.quantidade, inteiro ? 0 : 3), Qt::AlignCenter));
        t->setItem(r, 2, item(b.temPrecoOverride ? numeroComVirgula(b.precoOverride, 2)
                                                 : I18n::t(QStringLiteral("gestao.barcodes_auto")),
                              Qt::AlignRight | Qt::AlignVCenter));
        indice.append(p);
    }
}

// Shows the named picture in the label, or the "no picture" text when the name is refused or the
// file does not load; both cases end in the same null pixmap.
void atualizarPreviewImagem(QLabel *rotulo, const QString &nome)
{
    // Plain names only: one with a separator or ".." shows no picture.
    QPixmap px;
    const QString caminho = db_caminhoImagemSeguro(db_pastaImagens(), nome);
    if (!caminho.isEmpty())
        px.load(caminho);
    if (px.isNull()) {
        // A QLabel shows either a text or a pixmap, and setting one drops the other. The wanted
        // content is therefore set last, the text here and the picture further down.
        rotulo->setPixmap(QPixmap());
        rotulo->setText(I18n::t(QStringLiteral("gestao.sem_imagem")));
        return;
    }
    rotulo->setText(QString());
    // 60 pixels fit inside the 64-pixel label with its one-pixel border; the proportions are kept,
    // so a 120 by 60 picture becomes 60 by 30.
    rotulo->setPixmap(px.scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

namespace {

// The article's own fields of one run of the editor, in form order.
struct CamposArtigo {
    // These pointers own nothing. The widgets are created without a parent and pass to the form's
    // widget when adicionarLinhasFormulario adds the rows.
    QLineEdit *codigo = nullptr;
    QLineEdit *designacao = nullptr;
    QLineEdit *preco = nullptr;
    QComboBox *iva = nullptr;
    QComboBox *motivo = nullptr;
    // The label is kept so that it can be hidden and shown with its combo; the rows whose label is
    // a plain text do not need this.
    QLabel *rotuloMotivo = nullptr;
    QComboBox *familia = nullptr;
    QComboBox *seccao = nullptr;
    QCheckBox *vende = nullptr;
    QCheckBox *compra = nullptr;
    QCheckBox *ativo = nullptr;
    QHBoxLayout *tipos = nullptr;
    QComboBox *ivaCompra = nullptr;
    QComboBox *ivaTakeaway = nullptr;
    QCheckBox *sdr = nullptr;
    QSpinBox *sdrUnidades = nullptr;
    // Kept for the same reason as rotuloMotivo: the whole row is hidden for the deposit article.
    QLabel *rotuloSdr = nullptr;
    QComboBox *unidade = nullptr;
    QLineEdit *conteudoQtd = nullptr;
    QComboBox *conteudoUn = nullptr;
    QHBoxLayout *linhaConteudo = nullptr;
    QCheckBox *controlaStock = nullptr;
    QLineEdit *stockMinimo = nullptr;
    // Null for an existing article; the form then gets no such row and artigoDosCampos leaves the
    // stock of the base record as it is.
    QLineEdit *stockInicial = nullptr; // a new article only
    QLabel *preview = nullptr;
    QPushButton *botaoImagem = nullptr;
    QHBoxLayout *linhaImagem = nullptr;
};

QString rotulo(const char *chave)
{
    return I18n::t(QString::fromLatin1(chave));
}

// Code, name, price, the sale VAT with its exemption reason, family, section and the type boxes.
void criarCamposVenda(CamposArtigo &c, QDialog &dlg, DatabaseManager &db, const ArtigoGestao &a)
{
    c.codigo = new QLineEdit(a.codigo);
    c.codigo->setObjectName(QStringLiteral("campoCodigo"));
    instalarTecladoAlfanumerico(c.codigo, rotulo("gestao.campo_codigo"), &dlg, 60);
    c.designacao = new QLineEdit(a.designacao);
    c.designacao->setObjectName(QStringLiteral("campoDesignacao"));
    instalarTecladoAlfanumerico(c.designacao, rotulo("gestao.campo_designacao"), &dlg, 60);
    // Shown with a comma, 1.5 as "1,50"; lerNumero turns it back into a number on save.
    c.preco = new QLineEdit(numeroComVirgula(a.preco1, 2));
    c.preco->setObjectName(QStringLiteral("campoPreco"));
    instalarTecladoNumerico(c.preco, rotulo("gestao.campo_preco"), &dlg, false, 2, false);

    c.iva = comboCategorias(false);
    c.iva->setObjectName(QStringLiteral("comboIva"));
    selecionarDado(c.iva, a.iva_codigo);
    c.motivo = new QComboBox;
    c.motivo->setObjectName(QStringLiteral("comboMotivo"));
    // The empty code comes first, so an article without a reason, or with one not in the list,
    // shows the prompt to choose.
    c.motivo->addItem(I18n::t(QStringLiteral("gestao.escolher_motivo")), QString());
    for (const MotivoIsencao &m : db.motivosIsencao())
        c.motivo->addItem(m.codigo + QStringLiteral(" \u2014 ") + m.mencao, m.codigo);
    selecionarDado(c.motivo, a.iva_isencao);
    c.rotuloMotivo = new QLabel(rotulo("gestao.campo_motivo_isencao"));

    c.familia = new QComboBox;
    c.familia->setObjectName(QStringLiteral("comboFamilia"));
    // Family 0 stands for no family, and section 0 below for no section; these are the values
    // saved when the first entry stays selected.
    c.familia->addItem(I18n::t(QStringLiteral("gestao.sem_familia")), 0);
    for (const auto &f : db.familiasSimples())
        c.familia->addItem(f.second, f.first);
    selecionarDado(c.familia, a.familia);
    c.seccao = new QComboBox;
    c.seccao->setObjectName(QStringLiteral("comboSeccao"));
    c.seccao->addItem(I18n::t(QStringLiteral("gestao.sem_seccao")), 0);
    // An inactive section is offered when the article is already in it. Without that entry
    // selecionarDado would fall back to "no section", and saving any other change would take the
    // article out of its section.
    for (const SeccaoInfo &s : db.listarSeccoesInfo())
        if (s.ativo || s.id == a.seccao_id)
            c.seccao->addItem(s.nome, s.id);
    selecionarDado(c.seccao, a.seccao_id);

    c.vende = new QCheckBox(rotulo("gestao.campo_vende_se"));
    c.vende->setChecked(a.flg_venda);
    c.compra = new QCheckBox(rotulo("gestao.campo_compra_se"));
    c.compra->setChecked(a.flg_compra);
    c.ativo = new QCheckBox(rotulo("gestao.campo_ativo"));
    c.ativo->setObjectName(QStringLiteral("caixaAtivo"));
    // The box is the opposite of the stored flag; artigoDosCampos turns it round again.
    c.ativo->setChecked(!a.desactivo);
    c.tipos = new QHBoxLayout;
    c.tipos->addWidget(c.vende);
    c.tipos->addWidget(c.compra);
    c.tipos->addWidget(c.ativo);
    c.tipos->addStretch(1);
}

// Purchase and take-away VAT, the packaging deposit, unit, net content and stock.
void criarCamposCompraStock(CamposArtigo &c, QDialog &dlg, const ArtigoGestao &a, bool novo)
{
    c.ivaCompra = comboCategorias(false);
    selecionarDado(c.ivaCompra, a.iva_compra_codigo);
    c.ivaTakeaway = comboCategorias(true);
    c.ivaTakeaway->setToolTip(I18n::t(QStringLiteral("gestao.iva_takeaway_hint")));
    selecionarDado(c.ivaTakeaway, a.iva_takeaway_codigo);

    c.sdr = new QCheckBox(rotulo("gestao.campo_taxa_sdr"));
    c.sdr->setObjectName(QStringLiteral("caixaSdr"));
    c.sdr->setToolTip(I18n::t(QStringLiteral("gestao.taxa_sdr_hint")));
    c.sdr->setChecked(a.taxa_sdr);
    c.sdrUnidades = new QSpinBox;
    c.sdrUnidades->setObjectName(QStringLiteral("sdrUnidades"));
    c.sdrUnidades->setRange(1, 999);
    // A stored count below 2, zero included, is shown as one unit, and the spin box cannot go
    // below that, so the save writes at least 1.
    c.sdrUnidades->setValue(a.sdr_unidades < 2 ? 1 : a.sdr_unidades);
    c.sdrUnidades->setToolTip(I18n::t(QStringLiteral("gestao.sdr_unidades_hint")));
    // The first state is set by hand: toggled fires on a change, and the box was ticked before the
    // connection was made.
    c.sdrUnidades->setEnabled(c.sdr->isChecked());
    QObject::connect(c.sdr, &QCheckBox::toggled, c.sdrUnidades, &QWidget::setEnabled);
    instalarTecladoSpin(c.sdrUnidades, rotulo("gestao.campo_sdr_unidades"), &dlg);
    c.rotuloSdr = new QLabel(rotulo("gestao.campo_sdr_unidades"));

    c.unidade = new QComboBox;
    c.unidade->addItem(I18n::t(QStringLiteral("gestao.unidade_un")), QStringLiteral("un"));
    c.unidade->addItem(I18n::t(QStringLiteral("gestao.unidade_kg")), QStringLiteral("kg"));
    c.unidade->addItem(I18n::t(QStringLiteral("gestao.unidade_l")), QStringLiteral("l"));
    c.unidade->addItem(I18n::t(QStringLiteral("gestao.unidade_m")), QStringLiteral("m"));
    // An article without a unit is treated as sold by "un", which is also the first entry and so
    // the fallback for an unknown unit.
    selecionarDado(c.unidade, a.unidade.isEmpty() ? QStringLiteral("un") : a.unidade);

    // No content is shown as an empty field rather than "0", which lets the placeholder appear.
    c.conteudoQtd = new QLineEdit(a.conteudo_qtd > 0 ? textoConteudo(a.conteudo_qtd) : QString());
    c.conteudoQtd->setObjectName(QStringLiteral("campoConteudo"));
    c.conteudoQtd->setPlaceholderText(QStringLiteral("750"));
    c.conteudoQtd->setToolTip(I18n::t(QStringLiteral("gestao.campo_conteudo_hint")));
    instalarTecladoNumerico(c.conteudoQtd, rotulo("gestao.campo_conteudo"), &dlg, false, 2, false);
    c.conteudoUn = new QComboBox;
    c.conteudoUn->setObjectName(QStringLiteral("comboConteudoUn"));
    // The dash carries an empty unit, and artigoDosCampos takes that as no net content at all.
    c.conteudoUn->addItem(QStringLiteral("\u2014"), QString());
    // Text and stored value are the same here. The search is case-sensitive and the litre is "L",
    // while the sale unit above stores "l", so the values of the two combos are not
    // interchangeable.
    for (const char *u : {"ml", "cl", "L", "g", "kg", "cm", "m", "un"})
        c.conteudoUn->addItem(QString::fromLatin1(u), QString::fromLatin1(u));
    selecionarDado(c.conteudoUn, a.conteudo_un);
    c.linhaConteudo = new QHBoxLayout;
    c.linhaConteudo->setContentsMargins(0, 0, 0, 0);
    c.linhaConteudo->addWidget(c.conteudoQtd, 1);
    c.linhaConteudo->addWidget(c.conteudoUn);

    c.controlaStock = new QCheckBox(rotulo("gestao.campo_controlar_stock"));
    c.controlaStock->setChecked(a.baixa_stock);
    c.stockMinimo = new QLineEdit(numeroComVirgula(a.stock_minimo, 2));
    instalarTecladoNumerico(c.stockMinimo, rotulo("gestao.campo_stock_minimo"), &dlg, false, 2, false);
    // The stock can be typed while the article is being created; afterwards the field is not even
    // built.
    if (novo) {
        c.stockInicial = new QLineEdit(numeroComVirgula(a.stock, 2));
        c.stockInicial->setObjectName(QStringLiteral("campoStockInicial"));
        instalarTecladoNumerico(c.stockInicial, rotulo("gestao.campo_stock_inicial"), &dlg, false, 2, false);
    }
}

// The picture's preview and button; the caller connects the button.
void criarLinhaImagem(CamposArtigo &c, const QString &imagem)
{
    c.preview = new QLabel;
    c.preview->setFixedSize(64, 64);
    c.preview->setAlignment(Qt::AlignCenter);
    c.preview->setWordWrap(true);
    c.preview->setStyleSheet(QStringLiteral("background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700
                                            "; border-radius: 6px; color: " COR_CINZA_500 "; font-size: 10px;"));
    // First drawing; when another picture is picked, escolherImagemArtigo is handed this same
    // label.
    atualizarPreviewImagem(c.preview, imagem);
    c.botaoImagem = new QPushButton(rotulo("gestao.escolher_imagem"));
    c.botaoImagem->setStyleSheet(estiloBotao);
    c.linhaImagem = new QHBoxLayout;
    c.linhaImagem->addWidget(c.preview);
    c.linhaImagem->addWidget(c.botaoImagem);
    c.linhaImagem->addStretch(1);
}

// The order of these calls is the order on the screen. The three functions that create fields must
// have run before, since apart from stockInicial no pointer is checked here.
void adicionarLinhasFormulario(QFormLayout *form, const CamposArtigo &c)
{
    form->addRow(rotulo("gestao.campo_codigo"), c.codigo);
    form->addRow(rotulo("gestao.campo_designacao"), c.designacao);
    form->addRow(rotulo("gestao.campo_preco"), c.preco);
    form->addRow(rotulo("gestao.campo_iva"), c.iva);
    form->addRow(c.rotuloMotivo, c.motivo);
    form->addRow(rotulo("gestao.campo_familia"), c.familia);
    form->addRow(rotulo("gestao.campo_seccao"), c.seccao);
    form->addRow(rotulo("gestao.campo_tipo"), c.tipos);
    form->addRow(rotulo("gestao.campo_iva_compra"), c.ivaCompra);
    form->addRow(rotulo("gestao.campo_iva_takeaway"), c.ivaTakeaway);
    form->addRow(QString(), c.sdr);
    form->addRow(c.rotuloSdr, c.sdrUnidades);
    form->addRow(rotulo("gestao.campo_unidade"), c.unidade);
    form->addRow(rotulo("gestao.campo_conteudo"), c.linhaConteudo);
    form->addRow(rotulo("gestao.campo_controlar_stock"), c.controlaStock);
    form->addRow(rotulo("gestao.campo_stock_minimo"), c.stockMinimo);
    if (c.stockInicial)
        form->addRow(rotulo("gestao.campo_stock_inicial"), c.stockInicial);
    form->addRow(rotulo("gestao.campo_imagem"), c.linhaImagem);
}

// One box per option group, in name order, with the article's links ticked; the
// section is left out when there is no group.
QList<QPair<int, QCheckBox *>> construirSeccaoGrupos(QFormLayout *form, DatabaseManager &db, int artigoId)
{
    QList<QPair<int, QCheckBox *>> grupos;
    const QList<GrupoOpcoesArtigo> todos = db.gestaoGruposOpcoes();
    // With an empty result the save does not touch the groups of the record it sends.
    if (todos.isEmpty())
        return grupos;
    // A new article has no id to look links up by, so its boxes start unticked.
    const QList<int> ligados = artigoId < 1 ? QList<int>() : db.artigoGruposIds(artigoId);
    auto *caixa = new QVBoxLayout;
    caixa->setContentsMargins(0, 0, 0, 0);
    caixa->setSpacing(4);
    for (const GrupoOpcoesArtigo &g : todos) {
        auto *c = new QCheckBox(g.nome);
        c->setObjectName(QStringLiteral("grupo%1").arg(g.id));
        c->setChecked(ligados.contains(g.id));
        c->setStyleSheet(QStringLiteral("QCheckBox { color: " COR_CINZA_300 "; font-size: 13px; }"));
        caixa->addWidget(c);
        // The id travels with its box, so gruposMarcados can give back ids without asking the
        // database again.
        grupos.append({g.id, c});
    }
    auto *dica = new QLabel(I18n::t(QStringLiteral("grupos.dica_artigo")));
    dica->setWordWrap(true);
    dica->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 11px;"));
    caixa->addWidget(dica);
    form->addRow(I18n::t(QStringLiteral("tabelas.sec_grupos_opcoes")), caixa);
    return grupos;
}

// As tall as the form, within the main window; the form scrolls only vertically.
void dimensionarEditor(QDialog &dlg, QWidget *conteudo, QScrollArea *area, QDialogButtonBox *botoes, QWidget *janela)
{
    // Long names (families, exemption reasons) are cut in their combo, never widen the form.
    for (QComboBox *c : conteudo->findChildren<QComboBox *>()) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(12);
    }
    // Measured after the combos were capped; before that, a long family name would still count in
    // the width.
    const QSize forma = conteudo->sizeHint();
    // The scroll bar's width is added so that the fields are not covered when it appears, and 620
    // is the least: a form of 700 with a bar of 16 gives 720.
    const int largura = std::max(620, forma.width() + area->verticalScrollBar()->sizeHint().width() + 4);
    const int disponivel = janela ? janela->height() - 40 : 700;
    // With a main window 768 high, 728 are available: a form and buttons of 950 give 728 and the
    // form scrolls, while 300 would give 400. The minimum of 400 wins even over a lower window.
    dlg.resize(largura, std::max(400, std::min(disponivel, forma.height() + botoes->sizeHint().height())));
}

// The record as the fields hold it; base gives what the editor does not show.
ArtigoGestao artigoDosCampos(const CamposArtigo &c, const ArtigoGestao &base, const QString &imagem)
{
    ArtigoGestao n = base;
    n.codigo = c.codigo->text().trimmed();
    n.designacao = c.designacao->text().trimmed();
    n.preco1 = lerNumero(c.preco->text());
    n.iva_codigo = c.iva->currentData().toString();
    // The rate is looked up from the chosen code here, and likewise for the purchase VAT, so code
    // and rate go into the record as a pair.
    n.iva = AppFiscal::taxaPorCodigo(n.iva_codigo);
    n.iva_compra_codigo = c.ivaCompra->currentData().toString();
    n.iva_isencao = c.motivo->currentData().toString();
    n.iva_compra = AppFiscal::taxaPorCodigo(n.iva_compra_codigo);
    n.iva_takeaway_codigo = c.ivaTakeaway->currentData().toString();
    // For the deposit article the box is hidden, so its tick is not read and the flag of the base
    // record stays.
    if (!c.sdr->isHidden())
        n.taxa_sdr = c.sdr->isChecked();
    n.sdr_unidades = c.sdrUnidades->value();
    n.familia = c.familia->currentData().toInt();
    n.seccao_id = c.seccao->currentData().toInt();
    n.flg_venda = c.vende->isChecked();
    n.flg_compra = c.compra->isChecked();
    n.desactivo = !c.ativo->isChecked();
    n.unidade = c.unidade->currentData().toString();
    n.conteudo_qtd = lerNumero(c.conteudoQtd->text());
    n.conteudo_un = c.conteudoUn->currentData().toString();
    // Quantity and unit count only together: "750" without a unit, or "ml" with an empty or
    // unreadable quantity, is saved as no content.
    if (n.conteudo_qtd <= 0 || n.conteudo_un.isEmpty()) {
        n.conteudo_qtd = 0;
        n.conteudo_un.clear();
    }
    n.baixa_stock = c.controlaStock->isChecked();
    n.stock_minimo = lerNumero(c.stockMinimo->text());
    n.img = imagem;
    if (c.stockInicial)
        n.stock = lerNumero(c.stockInicial->text());
    return n;
}

// Ids of the ticked boxes, in the order of the boxes; an empty result means that nothing is
// ticked.
QList<int> gruposMarcados(const QList<QPair<int, QCheckBox *>> &grupos)
{
    QList<int> marcados;
    for (const auto &g : grupos)
        if (g.second->isChecked())
            marcados.append(g.first);
    return marcados;
}

} // namespace

// Edits the article in a modal dialog; an id below 1 means a new one. The caller's record is
// replaced once the save succeeded, and true is returned then; on cancel, without a database or on
// a terminal it stays as it was and the result is false.
bool TabelasWidget::editarArtigo(ArtigoGestao &a)
{
    if (!db)
        return false;
    // A terminal's catalogue writes would never reach the serving station.
    if (db->modoTerminal()) {
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")), I18n::t(QStringLiteral("tabelas.so_servidor")));
        return false;
    }
    const bool novo = a.id < 1;
    // The dialog and the locals below live until exec returns, which is what lets the handlers
    // capture them by reference.
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoArtigo"));
    dlg.setWindowTitle(I18n::t(novo ? QStringLiteral("gestao.novo_artigo_titulo")
                                    : QStringLiteral("gestao.editar_artigo_titulo")));
    dlg.setMinimumWidth(620);
    dlg.setStyleSheet(kEstiloEditorTabelas + estiloCaixasSelecaoGestao);

    auto *conteudo = new QWidget;
    auto *form = new QFormLayout(conteudo);
    form->setSpacing(12);
    form->setContentsMargins(20, 20, 20, 16);

    CamposArtigo campos;
    criarCamposVenda(campos, dlg, *db, a);
    criarCamposCompraStock(campos, dlg, a, novo);
    // Working copy of the picture name: the button changes it, the save reads it, and a cancelled
    // dialog leaves the article's own name alone.
    QString imagem = a.img;
    criarLinhaImagem(campos, imagem);
    connect(campos.botaoImagem, &QPushButton::clicked, &dlg,
            [this, &dlg, &imagem, &campos] { escolherImagemArtigo(&dlg, imagem, campos.preview, campos.botaoImagem); });
    // The deposit article itself carries no deposit.
    if (a.codigo == QLatin1String("SDR")) {
        // The box, its spin box and the label are hidden together, so no part of the row is left;
        // artigoDosCampos relies on the box being hidden.
        campos.sdr->hide();
        campos.sdrUnidades->hide();
        campos.rotuloSdr->hide();
    }
    adicionarLinhasFormulario(form, campos);

    // Barcodes and option groups: kept here, written after the article.
    QList<ArtigoBarcodeEdicao> barcodes;
    QList<int> indiceBarcodes;
    construirSeccaoBarcodes(dlg, form, novo ? 0 : a.id, barcodes, indiceBarcodes);
    const QList<QPair<int, QCheckBox *>> grupos =
        db->modoTerminalQml() ? QList<QPair<int, QCheckBox *>>() : construirSeccaoGrupos(form, *db, novo ? 0 : a.id);

    const auto motivoVisivel = [this, &campos] {
        const bool exige = db->ivaCodigoExigeMotivoQml(campos.iva->currentData().toString());
        campos.motivo->setVisible(exige);
        campos.rotuloMotivo->setVisible(exige);
    };
    // Called once by hand, as the signal comes only with a change. It has to follow
    // adicionarLinhasFormulario, because a widget without a parent that is made visible opens as a
    // window of its own, and to precede dimensionarEditor, which measures the visible rows.
    motivoVisivel();
    connect(campos.iva, &QComboBox::currentIndexChanged, &dlg, motivoVisivel);

    QPushButton *guardar = nullptr;
    QScrollArea *area = nullptr;
    // editorRolavel hands back the save button and the scroll area through its last two arguments;
    // the sizing and the connection below need them.
    QDialogButtonBox *botoes =
        TabelasComum::editorRolavel(&dlg, conteudo, QStringLiteral("artigoGuardar"), &guardar, &area);
    dimensionarEditor(dlg, conteudo, area, botoes, window());

    // Save with the dialog open: a refusal warns over it and nothing typed is lost.
    connect(guardar, &QPushButton::clicked, &dlg, [&] {
        // Each click starts from the untouched article and reads the fields afresh, so a refused
        // attempt leaves nothing behind for the next one.
        ArtigoGestao n = artigoDosCampos(campos, a, imagem);
        if (!validarGravacaoArtigo(&dlg, n))
            return;
        GravacaoArtigo g;
        g.artigo = n;
        g.barcodes = barcodes;
        // Without group boxes the list is left as GravacaoArtigo starts it; an empty selection is
        // sent only when there were boxes to untick.
        if (!grupos.isEmpty())
            g.grupos = gruposMarcados(grupos);
        if (!gravarArtigoDoEditor(&dlg, g))
            return;
        // The id comes from the saved data, so the caller gets back a new article with the id it
        // was given.
        n.id = g.id;
        a = n;
        // The article is already stored at this point, so these failures are told and the dialog
        // still closes as accepted.
        avisarFalhasParciais(&dlg, g);
        dlg.accept();
    });

    return dlg.exec() == QDialog::Accepted;
}

// Adds the barcode table and its buttons to the form. Changes go to the caller's list and wait
// there for the article's save. The handlers keep references to both lists, which must therefore
// outlive the dialog.
void TabelasWidget::construirSeccaoBarcodes(QDialog &dlg, QFormLayout *form, int artigoId,
                                            QList<ArtigoBarcodeEdicao> &barcodes, QList<int> &indiceBarcodes)
{
    // A new article comes with id 0, so nothing is read and the table starts empty.
    if (artigoId >= 1)
        for (const ArtigoBarcode &b : db->artigoBarcodesListar(artigoId))
            barcodes.append({b.id, b.codigo, b.quantidade, b.temPrecoOverride, b.precoOverride, false, false});
    auto *tabelaBarcodes = new QTableWidget(0, 3);
    tabelaBarcodes->setObjectName(QStringLiteral("tabelaBarcodes"));
    tabelaBarcodes->setHorizontalHeaderLabels({I18n::t(QStringLiteral("gestao.barcodes_col_codigo")),
                                               I18n::t(QStringLiteral("gestao.barcodes_col_quantidade")),
                                               I18n::t(QStringLiteral("gestao.barcodes_col_preco"))});
    tabelaBarcodes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tabelaBarcodes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tabelaBarcodes->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    tabelaBarcodes->verticalHeader()->hide();
    tabelaBarcodes->verticalHeader()->setDefaultSectionSize(34);
    // Cells are not edited in place; a change goes through the buttons or a double click and
    // reaches the list first, then the table.
    tabelaBarcodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabelaBarcodes->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabelaBarcodes->setSelectionMode(QAbstractItemView::SingleSelection);
    tabelaBarcodes->setFocusPolicy(Qt::NoFocus);
    tabelaBarcodes->setMinimumHeight(120);
    tabelaBarcodes->setMaximumHeight(170);
    tabelaBarcodes->setStyleSheet(estiloTabela);
    preencherTabelaBarcodes(tabelaBarcodes, barcodes, indiceBarcodes);
    // Turns the current row into a position in the list, -1 when no row is current. With indice
    // {0, 2}, row 1 gives 2; using the row itself would hit the deleted barcode.
    const auto posicaoAtual = [tabelaBarcodes, &indiceBarcodes] {
        const int r = tabelaBarcodes->currentRow();
        return r >= 0 && r < indiceBarcodes.size() ? indiceBarcodes.at(r) : -1;
    };
    const auto refazer = [tabelaBarcodes, &barcodes, &indiceBarcodes] {
        preencherTabelaBarcodes(tabelaBarcodes, barcodes, indiceBarcodes);
    };
    auto *botoesBarcode = new QHBoxLayout;
    const auto botaoBarcode = [&](const char *chave, const QString &nome) {
        auto *b = new QPushButton(I18n::t(QString::fromLatin1(chave)));
        b->setObjectName(nome);
        b->setStyleSheet(estiloBotao);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        botoesBarcode->addWidget(b);
        return b;
    };
    QPushButton *adicionar = botaoBarcode("gestao.barcodes_adicionar", QStringLiteral("barcodeAdicionar"));
    QPushButton *editar = botaoBarcode("gestao.barcodes_editar", QStringLiteral("barcodeEditar"));
    QPushButton *remover = botaoBarcode("gestao.barcodes_remover", QStringLiteral("barcodeRemover"));
    botoesBarcode->addStretch(1);
    connect(adicionar, &QPushButton::clicked, &dlg, [this, &dlg, &barcodes, refazer] {
        if (adicionarBarcode(&dlg, barcodes))
            refazer();
    });
    // One handler serves the button and the double click, so both edit the same current row.
    const auto editarAtual = [this, &dlg, &barcodes, posicaoAtual, refazer] {
        if (editarBarcodeSelecionado(&dlg, barcodes, posicaoAtual()))
            refazer();
    };
    connect(editar, &QPushButton::clicked, &dlg, editarAtual);
    connect(tabelaBarcodes, &QTableWidget::itemDoubleClicked, &dlg, editarAtual);
    connect(remover, &QPushButton::clicked, &dlg, [this, &dlg, &barcodes, posicaoAtual, refazer] {
        if (removerBarcodeSelecionado(&dlg, barcodes, posicaoAtual()))
            refazer();
    });
    auto *seccaoBarcodes = new QVBoxLayout;
    seccaoBarcodes->setContentsMargins(0, 0, 0, 0);
    seccaoBarcodes->addWidget(tabelaBarcodes);
    seccaoBarcodes->addLayout(botoesBarcode);
    form->addRow(rotulo("gestao.campo_codigos_barras"), seccaoBarcodes);
}

// Article, barcodes and option groups in one transaction; a refusal warns over
// the dialog, which stays open.
bool TabelasWidget::gravarArtigoDoEditor(QDialog *dlg, GravacaoArtigo &g)
{
    QString erro;
    // The save also fills in g: the id and the messages of partial failures are read from it
    // afterwards.
    if (db->gestaoSalvarArtigoEditor(g, erro, operadorId))
        return true;
    I18n::avisar(dlg, I18n::t(QStringLiteral("comum.erro")), erro);
    return false;
}

// The article was saved; the barcodes or option groups that were not are told.
void TabelasWidget::avisarFalhasParciais(QDialog *dlg, const GravacaoArtigo &g)
{
    // The two checks are independent, so two warnings can follow each other; the barcode errors
    // are joined one per line in a single message.
    if (!g.errosBarcodes.isEmpty())
        I18n::avisar(dlg, I18n::t(QStringLiteral("comum.erro")),
                     I18n::t(QStringLiteral("erro.barcodes_gravar"),
                             {{QStringLiteral("erros"), g.errosBarcodes.join(QLatin1Char('\n'))}}));
    if (!g.erroGrupos.isEmpty())
        I18n::avisar(dlg, I18n::t(QStringLiteral("comum.erro")), g.erroGrupos);
}
