#include "ui/tabelas/TabelasWidget.h"

#include "catalogo/ArtigoBarcode.h"
#include "catalogo/ArtigoBarcodeEdicao.h"
#include "catalogo/GrupoOpcoesArtigo.h"
#include "db/DatabaseManager.h"
#include "db/TransacaoBd.h"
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
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

// 0.75 -> "0,75", 750 -> "750".
QString textoConteudo(double v)
{
    QString t = QString::number(v, 'f', 3);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

void selecionarDado(QComboBox *c, const QVariant &dado)
{
    const int i = c->findData(dado);
    c->setCurrentIndex(i >= 0 ? i : 0);
}

QComboBox *comboCategorias(bool comIgual)
{
    auto *c = new QComboBox;
    if (comIgual)
        c->addItem(I18n::t(QStringLiteral("gestao.iva_takeaway_igual")), QString());
    for (const CategoriaIva &cat : AppFiscal::categoriasIva())
        c->addItem(AppFiscal::fmtPercentagem(cat.taxa) + QStringLiteral(" (") + cat.descricao + QLatin1Char(')'), cat.codigo);
    return c;
}

QTableWidgetItem *item(const QString &texto, Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *it = new QTableWidgetItem(texto);
    it->setTextAlignment(alinhamento);
    return it;
}

} // namespace

QString numeroComVirgula(double valor, int casas)
{
    return QString::number(valor, 'f', casas).replace(QLatin1Char('.'), QLatin1Char(','));
}

void preencherTabelaBarcodes(QTableWidget *t, const QList<ArtigoBarcodeEdicao> &lista, QList<int> &indice)
{
    indice.clear();
    t->setRowCount(0);
    for (int p = 0; p < lista.size(); ++p) {
        const ArtigoBarcodeEdicao &b = lista.at(p);
        if (b.apagado)
            continue;
        const int r = t->rowCount();
        t->insertRow(r);
        t->setItem(r, 0, item(b.codigo));
        const bool inteiro = b.quantidade == std::round(b.quantidade);
        t->setItem(r, 1, item(numeroComVirgula(b.quantidade, inteiro ? 0 : 3), Qt::AlignCenter));
        t->setItem(r, 2, item(b.temPrecoOverride ? numeroComVirgula(b.precoOverride, 2)
                                                 : I18n::t(QStringLiteral("gestao.barcodes_auto")),
                              Qt::AlignRight | Qt::AlignVCenter));
        indice.append(p);
    }
}

void atualizarPreviewImagem(QLabel *rotulo, const QString &nome)
{
    // Plain names only: one with a separator or ".." shows no picture.
    QPixmap px;
    const QString caminho = db_caminhoImagemSeguro(db_pastaImagens(), nome);
    if (!caminho.isEmpty())
        px.load(caminho);
    if (px.isNull()) {
        rotulo->setPixmap(QPixmap());
        rotulo->setText(I18n::t(QStringLiteral("gestao.sem_imagem")));
        return;
    }
    rotulo->setText(QString());
    rotulo->setPixmap(px.scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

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
    const auto rotulo = [](const char *chave) { return I18n::t(QString::fromLatin1(chave)); };

    auto *codigo = new QLineEdit(a.codigo);
    codigo->setObjectName(QStringLiteral("campoCodigo"));
    instalarTecladoAlfanumerico(codigo, rotulo("gestao.campo_codigo"), &dlg, 60);
    auto *designacao = new QLineEdit(a.designacao);
    designacao->setObjectName(QStringLiteral("campoDesignacao"));
    instalarTecladoAlfanumerico(designacao, rotulo("gestao.campo_designacao"), &dlg, 60);
    auto *preco = new QLineEdit(numeroComVirgula(a.preco1, 2));
    preco->setObjectName(QStringLiteral("campoPreco"));
    instalarTecladoNumerico(preco, rotulo("gestao.campo_preco"), &dlg, false, 2, false);

    QComboBox *iva = comboCategorias(false);
    iva->setObjectName(QStringLiteral("comboIva"));
    selecionarDado(iva, a.iva_codigo);
    auto *motivo = new QComboBox;
    motivo->setObjectName(QStringLiteral("comboMotivo"));
    motivo->addItem(I18n::t(QStringLiteral("gestao.escolher_motivo")), QString());
    for (const MotivoIsencao &m : db->motivosIsencao())
        motivo->addItem(m.codigo + QStringLiteral(" \u2014 ") + m.mencao, m.codigo);
    selecionarDado(motivo, a.iva_isencao);
    auto *rotuloMotivo = new QLabel(rotulo("gestao.campo_motivo_isencao"));

    auto *familia = new QComboBox;
    familia->setObjectName(QStringLiteral("comboFamilia"));
    familia->addItem(I18n::t(QStringLiteral("gestao.sem_familia")), 0);
    for (const auto &f : db->familiasSimples())
        familia->addItem(f.second, f.first);
    selecionarDado(familia, a.familia);
    auto *seccao = new QComboBox;
    seccao->setObjectName(QStringLiteral("comboSeccao"));
    seccao->addItem(I18n::t(QStringLiteral("gestao.sem_seccao")), 0);
    for (const SeccaoInfo &s : db->listarSeccoesInfo())
        if (s.ativo || s.id == a.seccao_id)
            seccao->addItem(s.nome, s.id);
    selecionarDado(seccao, a.seccao_id);

    auto *vende = new QCheckBox(rotulo("gestao.campo_vende_se"));
    vende->setChecked(a.flg_venda);
    auto *compra = new QCheckBox(rotulo("gestao.campo_compra_se"));
    compra->setChecked(a.flg_compra);
    auto *ativo = new QCheckBox(rotulo("gestao.campo_ativo"));
    ativo->setObjectName(QStringLiteral("caixaAtivo"));
    ativo->setChecked(!a.desactivo);
    auto *tipos = new QHBoxLayout;
    tipos->addWidget(vende);
    tipos->addWidget(compra);
    tipos->addWidget(ativo);
    tipos->addStretch(1);

    QComboBox *ivaCompra = comboCategorias(false);
    selecionarDado(ivaCompra, a.iva_compra_codigo);
    QComboBox *ivaTakeaway = comboCategorias(true);
    ivaTakeaway->setToolTip(I18n::t(QStringLiteral("gestao.iva_takeaway_hint")));
    selecionarDado(ivaTakeaway, a.iva_takeaway_codigo);

    auto *sdr = new QCheckBox(rotulo("gestao.campo_taxa_sdr"));
    sdr->setObjectName(QStringLiteral("caixaSdr"));
    sdr->setToolTip(I18n::t(QStringLiteral("gestao.taxa_sdr_hint")));
    sdr->setChecked(a.taxa_sdr);
    auto *sdrUnidades = new QSpinBox;
    sdrUnidades->setObjectName(QStringLiteral("sdrUnidades"));
    sdrUnidades->setRange(1, 999);
    sdrUnidades->setValue(a.sdr_unidades < 2 ? 1 : a.sdr_unidades);
    sdrUnidades->setToolTip(I18n::t(QStringLiteral("gestao.sdr_unidades_hint")));
    sdrUnidades->setEnabled(sdr->isChecked());
    connect(sdr, &QCheckBox::toggled, sdrUnidades, &QWidget::setEnabled);
    instalarTecladoSpin(sdrUnidades, rotulo("gestao.campo_sdr_unidades"), &dlg);
    auto *rotuloSdr = new QLabel(rotulo("gestao.campo_sdr_unidades"));

    auto *unidade = new QComboBox;
    unidade->addItem(I18n::t(QStringLiteral("gestao.unidade_un")), QStringLiteral("un"));
    unidade->addItem(I18n::t(QStringLiteral("gestao.unidade_kg")), QStringLiteral("kg"));
    unidade->addItem(I18n::t(QStringLiteral("gestao.unidade_l")), QStringLiteral("l"));
    unidade->addItem(I18n::t(QStringLiteral("gestao.unidade_m")), QStringLiteral("m"));
    selecionarDado(unidade, a.unidade.isEmpty() ? QStringLiteral("un") : a.unidade);

    auto *conteudoQtd = new QLineEdit(a.conteudo_qtd > 0 ? textoConteudo(a.conteudo_qtd) : QString());
    conteudoQtd->setObjectName(QStringLiteral("campoConteudo"));
    conteudoQtd->setPlaceholderText(QStringLiteral("750"));
    conteudoQtd->setToolTip(I18n::t(QStringLiteral("gestao.campo_conteudo_hint")));
    instalarTecladoNumerico(conteudoQtd, rotulo("gestao.campo_conteudo"), &dlg, false, 2, false);
    auto *conteudoUn = new QComboBox;
    conteudoUn->setObjectName(QStringLiteral("comboConteudoUn"));
    conteudoUn->addItem(QStringLiteral("\u2014"), QString());
    for (const char *u : {"ml", "cl", "L", "g", "kg", "cm", "m", "un"})
        conteudoUn->addItem(QString::fromLatin1(u), QString::fromLatin1(u));
    selecionarDado(conteudoUn, a.conteudo_un);
    auto *linhaConteudo = new QHBoxLayout;
    linhaConteudo->setContentsMargins(0, 0, 0, 0);
    linhaConteudo->addWidget(conteudoQtd, 1);
    linhaConteudo->addWidget(conteudoUn);

    auto *controlaStock = new QCheckBox(rotulo("gestao.campo_controlar_stock"));
    controlaStock->setChecked(a.baixa_stock);
    auto *stockMinimo = new QLineEdit(numeroComVirgula(a.stock_minimo, 2));
    instalarTecladoNumerico(stockMinimo, rotulo("gestao.campo_stock_minimo"), &dlg, false, 2, false);
    QLineEdit *stockInicial = nullptr;
    if (novo) {
        stockInicial = new QLineEdit(numeroComVirgula(a.stock, 2));
        stockInicial->setObjectName(QStringLiteral("campoStockInicial"));
        instalarTecladoNumerico(stockInicial, rotulo("gestao.campo_stock_inicial"), &dlg, false, 2, false);
    }

    QString imagem = a.img;
    auto *preview = new QLabel;
    preview->setFixedSize(64, 64);
    preview->setAlignment(Qt::AlignCenter);
    preview->setWordWrap(true);
    preview->setStyleSheet(QStringLiteral("background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700
                                          "; border-radius: 6px; color: " COR_CINZA_500 "; font-size: 10px;"));
    atualizarPreviewImagem(preview, imagem);
    auto *botaoImagem = new QPushButton(rotulo("gestao.escolher_imagem"));
    botaoImagem->setStyleSheet(estiloBotao);
    connect(botaoImagem, &QPushButton::clicked, &dlg,
            [this, &dlg, &imagem, preview, botaoImagem] { escolherImagemArtigo(&dlg, imagem, preview, botaoImagem); });
    auto *linhaImagem = new QHBoxLayout;
    linhaImagem->addWidget(preview);
    linhaImagem->addWidget(botaoImagem);
    linhaImagem->addStretch(1);

    // The deposit article itself carries no deposit.
    if (a.codigo == QLatin1String("SDR")) {
        sdr->hide();
        sdrUnidades->hide();
        rotuloSdr->hide();
    }

    form->addRow(rotulo("gestao.campo_codigo"), codigo);
    form->addRow(rotulo("gestao.campo_designacao"), designacao);
    form->addRow(rotulo("gestao.campo_preco"), preco);
    form->addRow(rotulo("gestao.campo_iva"), iva);
    form->addRow(rotuloMotivo, motivo);
    form->addRow(rotulo("gestao.campo_familia"), familia);
    form->addRow(rotulo("gestao.campo_seccao"), seccao);
    form->addRow(rotulo("gestao.campo_tipo"), tipos);
    form->addRow(rotulo("gestao.campo_iva_compra"), ivaCompra);
    form->addRow(rotulo("gestao.campo_iva_takeaway"), ivaTakeaway);
    form->addRow(QString(), sdr);
    form->addRow(rotuloSdr, sdrUnidades);
    form->addRow(rotulo("gestao.campo_unidade"), unidade);
    form->addRow(rotulo("gestao.campo_conteudo"), linhaConteudo);
    form->addRow(rotulo("gestao.campo_controlar_stock"), controlaStock);
    form->addRow(rotulo("gestao.campo_stock_minimo"), stockMinimo);
    if (stockInicial)
        form->addRow(rotulo("gestao.campo_stock_inicial"), stockInicial);
    form->addRow(rotulo("gestao.campo_imagem"), linhaImagem);

    // Barcodes: kept here, written after the article.
    QList<ArtigoBarcodeEdicao> barcodes;
    if (!novo)
        for (const ArtigoBarcode &b : db->artigoBarcodesListar(a.id))
            barcodes.append({b.id, b.codigo, b.quantidade, b.temPrecoOverride, b.precoOverride, false, false});
    QList<int> indiceBarcodes;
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
    tabelaBarcodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabelaBarcodes->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabelaBarcodes->setSelectionMode(QAbstractItemView::SingleSelection);
    tabelaBarcodes->setFocusPolicy(Qt::NoFocus);
    tabelaBarcodes->setMinimumHeight(120);
    tabelaBarcodes->setMaximumHeight(170);
    tabelaBarcodes->setStyleSheet(estiloTabela);
    preencherTabelaBarcodes(tabelaBarcodes, barcodes, indiceBarcodes);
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

    // Option groups, in name order; the ticked ones open in that order.
    QList<QPair<int, QCheckBox *>> grupos;
    if (!db->modoTerminalQml()) {
        const QList<GrupoOpcoesArtigo> todos = db->gestaoGruposOpcoes();
        if (!todos.isEmpty()) {
            const QList<int> ligados = novo ? QList<int>() : db->artigoGruposIds(a.id);
            auto *caixa = new QVBoxLayout;
            caixa->setContentsMargins(0, 0, 0, 0);
            caixa->setSpacing(4);
            for (const GrupoOpcoesArtigo &g : todos) {
                auto *c = new QCheckBox(g.nome);
                c->setObjectName(QStringLiteral("grupo%1").arg(g.id));
                c->setChecked(ligados.contains(g.id));
                c->setStyleSheet(QStringLiteral("QCheckBox { color: " COR_CINZA_300 "; font-size: 13px; }"));
                caixa->addWidget(c);
                grupos.append({g.id, c});
            }
            auto *dica = new QLabel(I18n::t(QStringLiteral("grupos.dica_artigo")));
            dica->setWordWrap(true);
            dica->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 11px;"));
            caixa->addWidget(dica);
            form->addRow(I18n::t(QStringLiteral("tabelas.sec_grupos_opcoes")), caixa);
        }
    }

    const auto motivoVisivel = [this, iva, motivo, rotuloMotivo] {
        const bool exige = db->ivaCodigoExigeMotivoQml(iva->currentData().toString());
        motivo->setVisible(exige);
        rotuloMotivo->setVisible(exige);
    };
    motivoVisivel();
    connect(iva, &QComboBox::currentIndexChanged, &dlg, motivoVisivel);

    QPushButton *guardar = nullptr;
    QScrollArea *area = nullptr;
    QDialogButtonBox *botoes =
        TabelasComum::editorRolavel(&dlg, conteudo, QStringLiteral("artigoGuardar"), &guardar, &area);
    // Long names (families, exemption reasons) are cut in their combo, never widen the form.
    for (QComboBox *c : conteudo->findChildren<QComboBox *>()) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(12);
    }
    // As tall as the form, within the main window; the form scrolls only vertically.
    const QSize forma = conteudo->sizeHint();
    const int largura = std::max(620, forma.width() + area->verticalScrollBar()->sizeHint().width() + 4);
    const int disponivel = window() ? window()->height() - 40 : 700;
    dlg.resize(largura, std::max(400, std::min(disponivel, forma.height() + botoes->sizeHint().height())));

    // Save with the dialog open: a refusal warns over it and nothing typed is lost.
    connect(guardar, &QPushButton::clicked, &dlg, [&] {
        ArtigoGestao n = a;
        n.codigo = codigo->text().trimmed();
        n.designacao = designacao->text().trimmed();
        n.preco1 = lerNumero(preco->text());
        n.iva_codigo = iva->currentData().toString();
        n.iva = AppFiscal::taxaPorCodigo(n.iva_codigo);
        n.iva_compra_codigo = ivaCompra->currentData().toString();
        n.iva_isencao = motivo->currentData().toString();
        n.iva_compra = AppFiscal::taxaPorCodigo(n.iva_compra_codigo);
        n.iva_takeaway_codigo = ivaTakeaway->currentData().toString();
        if (!sdr->isHidden())
            n.taxa_sdr = sdr->isChecked();
        n.sdr_unidades = sdrUnidades->value();
        n.familia = familia->currentData().toInt();
        n.seccao_id = seccao->currentData().toInt();
        n.flg_venda = vende->isChecked();
        n.flg_compra = compra->isChecked();
        n.desactivo = !ativo->isChecked();
        n.unidade = unidade->currentData().toString();
        n.conteudo_qtd = lerNumero(conteudoQtd->text());
        n.conteudo_un = conteudoUn->currentData().toString();
        if (n.conteudo_qtd <= 0 || n.conteudo_un.isEmpty()) {
            n.conteudo_qtd = 0;
            n.conteudo_un.clear();
        }
        n.baixa_stock = controlaStock->isChecked();
        n.stock_minimo = lerNumero(stockMinimo->text());
        n.img = imagem;
        if (stockInicial)
            n.stock = lerNumero(stockInicial->text());
        if (!validarGravacaoArtigo(&dlg, n))
            return;

        // Article, barcodes and option groups in one transaction.
        TransacaoBd t(db->ligacao());
        if (!t.aberta()) {
            I18n::avisar(&dlg, I18n::t(QStringLiteral("comum.erro")), t.erro());
            return;
        }
        QString erro;
        int id = 0;
        if (!db->gestaoSalvarArtigo(n, erro, &id, operadorId)) {
            I18n::avisar(&dlg, I18n::t(QStringLiteral("comum.erro")), erro);
            return;
        }
        const QStringList errosBarcodes = gravarBarcodesArtigo(*db, id, barcodes);
        QString erroGrupos;
        if (!grupos.isEmpty()) {
            QList<int> marcados;
            for (const auto &g : std::as_const(grupos))
                if (g.second->isChecked())
                    marcados.append(g.first);
            if (!db->artigoGruposDefinir(id, marcados, erroGrupos) && erroGrupos.isEmpty())
                erroGrupos = db->ultimoErro();
        }
        if (!t.confirmar()) {
            I18n::avisar(&dlg, I18n::t(QStringLiteral("comum.erro")),
                         I18n::t(QStringLiteral("tabelas.nada_gravado"), {{QStringLiteral("erro"), t.erro()}}));
            return;
        }
        n.id = id;
        a = n;
        if (!errosBarcodes.isEmpty())
            I18n::avisar(&dlg, I18n::t(QStringLiteral("comum.erro")),
                         I18n::t(QStringLiteral("erro.barcodes_gravar"),
                                 {{QStringLiteral("erros"), errosBarcodes.join(QLatin1Char('\n'))}}));
        if (!erroGrupos.isEmpty())
            I18n::avisar(&dlg, I18n::t(QStringLiteral("comum.erro")), erroGrupos);
        dlg.accept();
    });

    return dlg.exec() == QDialog::Accepted;
}
