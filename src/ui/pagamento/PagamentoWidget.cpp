/*
 * Takes the payment of one order, in one part or several with different methods, and turns it into
 * a recorded sale with a receipt. iniciarPagamento must run first: it loads the order and resets
 * the state that the other methods share, chiefly the list of parts and the amount still due,
 * which have to change together. Each confirmation adds a part; once nothing is due, the buyer's
 * data are asked for and the sale goes to the database in a single call. Invoicing to a customer's
 * account skips the parts and that dialog, but ends in the same closing step. The controls sit in
 * a graphics scene, so whatever shows or hides one of them must have the content measured again.
 */
#include "ui/pagamento/PagamentoWidget.h"

#include "clientes/Cliente.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/Adquirente.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "fiscal/TextoTalao.h"
#include "i18n/I18n.h"
#include "pagamento/DadosRecibo.h"
#include "pagamento/MetodoPagamento.h"
#include "ui/CoresTema.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/layout/PainelEscalavelView.h"
#include "ui/pagamento/DialogoDadosFiscais.h"
#include "ui/pagamento/ReceiptDialog.h"
#include "ui/producao/DespachoProducao.h"
#include "ui/teclados/Teclados.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The two looks of the line under the amount: the first for change, zero included, the second for
// money still missing.
const QString kEstiloTroco = QStringLiteral("font-size: 18px; color: " COR_ESMERALDA "; font-weight: bold;");
const QString kEstiloFalta = QStringLiteral("font-size: 18px; color: " COR_VERMELHO_VIVO "; font-weight: bold;");

// Style sheet heights exclude the border: 46 plus 2 above and 2 below gives the 50 set with
// setFixedHeight. Change both together.
const QString kBotaoMetodo = QStringLiteral(
    "QPushButton { background: " COR_CINZA_800 "; color: " COR_CINZA_300 "; border: 2px solid " COR_CINZA_700 ";"
    " border-radius: 8px; font-size: 15px; padding: 0 12px; min-height: 46px; max-height: 46px; }"
    "QPushButton:checked { border-color: " COR_AMBAR "; color: " COR_AMBAR "; }"
    "QPushButton:hover { border-color: " COR_AMBAR "; }");

const QString kBotaoContaCorrente = QStringLiteral(
    "QPushButton { background: " COR_AZUL_NOITE "; color: " COR_AZUL_CLARO "; border: 2px solid " COR_AZUL_FORTE ";"
    " border-radius: 8px; font-size: 15px; padding: 0 12px; min-height: 46px; max-height: 46px; }"
    "QPushButton:hover { background: " COR_AZUL_FORTE "; color: white; }");

// Here 42 plus a 1-pixel border on both sides makes the 44 that the code sets as fixed height; the
// clear button follows the same sum in width as well.
const QString kBotaoRapido = QStringLiteral(
    "QPushButton { background: " COR_CINZA_800 "; color: " COR_CINZA_100 "; border: 1px solid " COR_CINZA_700 ";"
    " border-radius: 8px; font-size: 15px; font-weight: bold; padding: 0 8px; min-height: 42px; max-height: 42px;"
    " min-width: 64px; }"
    "QPushButton:hover { border-color: " COR_AMBAR "; color: " COR_AMBAR "; }");

const QString kBotaoLimpar = QStringLiteral(
    "QPushButton { background: " COR_CINZA_800 "; color: " COR_CINZA_300 "; border: 1px solid " COR_CINZA_700 ";"
    " border-radius: 8px; font-size: 16px; padding: 0; min-height: 42px; max-height: 42px; min-width: 42px;"
    " max-width: 42px; }"
    "QPushButton:hover { color: " COR_VERMELHO_VIVO "; border-color: " COR_VERMELHO_VIVO "; }");

const QString kCampoValor = QStringLiteral(
    "QLineEdit { background: " COR_CINZA_800 "; color: " COR_CINZA_50 "; border: 2px solid " COR_CINZA_700 ";"
    " border-radius: 8px; font-size: 22px; padding: 8px 12px; }"
    "QLineEdit:focus { border-color: " COR_AMBAR "; }");

// Height 56 plus two 2-pixel borders gives 60; width 114 plus 32 of padding and 4 of border gives
// the 150 set as minimum width.
const QString kBotaoCancelar = QStringLiteral(
    "QPushButton { background: transparent; color: " COR_CINZA_300 "; border: 2px solid " COR_CINZA_500 ";"
    " border-radius: 8px; font-size: 17px; padding: 0 16px; min-height: 56px; max-height: 56px; min-width: 114px; }"
    "QPushButton:hover { border-color: " COR_CARMIM "; color: white; }");

const QString kBotaoConfirmar = QStringLiteral(
    "QPushButton { background: " COR_VERDE_BOTAO_REALCE "; color: white; border: none; border-radius: 8px;"
    " font-size: 19px; font-weight: bold; padding: 0 16px; min-height: 60px; max-height: 60px; }"
    "QPushButton:hover { background: " COR_VERDE_BOTAO "; }"
    "QPushButton:pressed { background: " COR_VERDE_BOTAO_FUNDO "; }");

const QString kBotaoRemover = QStringLiteral(
    "QPushButton { background: transparent; color: " COR_VERMELHO_VIVO "; border: none; font-size: 14px;"
    " padding: 0; min-height: 44px; max-height: 44px; min-width: 44px; max-width: 44px; }"
    "QPushButton:hover { color: " COR_VERMELHO_PALIDO "; }");

QString textoMetodo(const MetodoPagamento &m)
{
    return m.pictograma + QStringLiteral("  ") + m.nome();
}

// Change, quick amounts and a tendered amount above the one due: cash only.
bool emNumerario(const QString &codigo)
{
    // A code that yields no method counts as not cash, so its amount may not exceed what is due.
    const MetodoPagamento *m = metodoPagamento(codigo);
    return m && m->numerario;
}

// The method buttons of the table, in its order, in two rows whatever it
// holds: another method adds a column, not a row, and the columns share the
// width of two. Cash starts chosen; a click chooses the button's method.
QGridLayout *grelhaMetodos(QWidget *pai, QObject *contexto, QList<QPushButton *> &botoes,
                           const std::function<void(const QString &)> &escolher)
{
    auto *grelha = new QGridLayout;
    grelha->setSpacing(10);
    // Rounds half the number of methods up, with a minimum of two columns: four methods give 2
    // columns, five give (5 + 1) / 2 = 3.
    const int colunas = std::max(2, int(metodosPagamento().size() + 1) / 2);
    // The full width is two buttons of 200 and one gap of 10, so 410. Two columns get (410 - 10) /
    // 2 = 200 each, three get (410 - 20) / 3 = 130.
    const int largura = (2 * 200 + 10 - 10 * (colunas - 1)) / colunas;
    int i = 0;
    for (const MetodoPagamento &m : metodosPagamento()) {
        auto *b = new QPushButton(pai);
        // Copied, like the callback, into the connection below, which outlives this call.
        const QString codigo = m.codigo;
        b->setObjectName(QStringLiteral("metodo_") + codigo);
        b->setCheckable(true);
        b->setFixedHeight(50);
        b->setMinimumWidth(largura);
        b->setStyleSheet(kBotaoMetodo);
        // Compares addresses, not codes, so it relies on metodoNumerario returning the very entry
        // of the table and not a copy.
        b->setChecked(&m == &metodoNumerario());
        QObject::connect(b, &QPushButton::clicked, contexto, [escolher, codigo] { escolher(codigo); });
        grelha->addWidget(b, i / colunas, i % colunas);
        // The list keeps the order of the method table. Other methods pair button i with table
        // entry i, so nothing else may be inserted here.
        botoes.append(b);
        ++i;
    }
    return grelha;
}

// Modal; returns once the box is closed. Plain text matters because the message can carry an error
// text from the database, which might otherwise be taken for markup.
void mensagemCritica(QWidget *pai, const QString &titulo, const QString &texto)
{
    QMessageBox box(QMessageBox::Critical, titulo, texto, QMessageBox::Ok, pai);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

// Builds the summary as one HTML table for a rich text label. The total shown is the one passed
// in; it is not added up from the lines, and the discounts are summed for display without being
// subtracted from it.
QString resumoPagamentoHtml(const QList<ItemComanda> &itens, double total, const QString &documento)
{
    // Amounts are escaped like names and translations, since everything ends up inside markup.
    const auto moeda = [](double v) { return AppFiscal::fmtMoeda(v).toHtmlEscaped(); };
    QString html = QStringLiteral("<table width='100%' style='border-collapse:collapse; font-size:17px;'>");
    double descontos = 0.0;
    double artigos = 0.0;
    for (const ItemComanda &it : itens) {
        const double desconto = it.valorDesconto();
        descontos += desconto;
        // Adds quantities, not lines: a line of 2 and a line of 3 count as 5 articles.
        artigos += it.quantidade;
        // The three-argument form of arg replaces all markers in one pass, so a product name that
        // contains something like %3 is left as it is. Chained calls would substitute into it.
        html += QStringLiteral("<tr><td style='color:" COR_CINZA_300 "; padding:7px 4px; border-bottom:1px solid "
                               COR_CINZA_700 ";'>%1&times;&nbsp; %2</td><td style='color:" COR_AMBAR
                               "; text-align:right; padding:7px 4px; border-bottom:1px solid " COR_CINZA_700
                               "; white-space:nowrap;'>%3</td></tr>")
                    .arg(numeroRecibo(it.quantidade), it.designacao.toHtmlEscaped(), moeda(it.totalLiquido()));
        // The line above already shows the net amount, so this row only explains it. The
        // percentage is added when the line has one; a discount without a percentage shows just
        // its value.
        if (desconto > 0.0) {
            const QString pct =
                it.desconto_pct > 0.0 ? QStringLiteral(" (%1)").arg(AppFiscal::fmtPercentagem(it.desconto_pct)) : QString();
            html += QStringLiteral("<tr><td colspan='2' style='color:" COR_ESMERALDA_CLARO
                                   "; font-size:13px; padding:0 4px 6px 24px;'>%1 &minus;%2%3</td></tr>")
                        .arg(I18n::t(QStringLiteral("comanda.desconto_label")).toHtmlEscaped(),
                             moeda(desconto), pct);
        }
    }
    if (descontos > 0.0)
        html += QStringLiteral("<tr><td style='color:" COR_ESMERALDA_CLARO "; font-size:15px; padding:8px 4px 0;'>%1</td>"
                               "<td style='color:" COR_ESMERALDA_CLARO
                               "; font-size:15px; text-align:right; padding:8px 4px 0;'>&minus;%2</td></tr>")
                    .arg(I18n::t(QStringLiteral("comanda.descontos_total")).toHtmlEscaped(), moeda(descontos));
    // An empty code leaves the row out. FR has its own text, and every other code is shown with
    // the FS text.
    if (!documento.isEmpty()) {
        const QString doc = I18n::t(documento == QLatin1String("FR") ? QStringLiteral("comanda.doc_fr")
                                                                     : QStringLiteral("comanda.doc_fs"));
        html += QStringLiteral("<tr><td colspan='2' style='color:" COR_AZUL_CLARO
                               "; font-size:14px; padding:6px 4px 0;'>%1</td></tr>")
                    .arg(I18n::t(QStringLiteral("comanda.documento_escolhido"), {{QStringLiteral("doc"), doc}})
                             .toHtmlEscaped());
    }
    html += QStringLiteral("<tr><td colspan='2' style='padding-top:10px;'></td></tr><tr><td style='color:" COR_CINZA_400
                           "; font-size:15px; padding:2px 4px;'>%1</td><td style='color:" COR_CINZA_50
                           "; font-size:19px; font-weight:bold; text-align:right; padding:2px 4px;'>%2: %3</td></tr>"
                           "</table>")
                .arg(I18n::t(QStringLiteral("pagamento.artigos_count"), {{QStringLiteral("n"), numeroRecibo(artigos)}})
                         .toHtmlEscaped(),
                     I18n::t(QStringLiteral("comanda.total")).toHtmlEscaped(), moeda(total));
    return html;
}

// The method is set before construir runs, because building ends in retraduzir, which reads it to
// choose the caption of the amount field.
PagamentoWidget::PagamentoWidget(DatabaseManager *db, QWidget *parent)
    : QWidget(parent)
    , db(db)
    , metodo(metodoNumerario().codigo)
{
    setObjectName(QStringLiteral("pagamentoWidget"));
    construir();
}

void PagamentoWidget::construir()
{
    // Without this attribute a QWidget subclass does not paint the background given in its style
    // sheet.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("PagamentoWidget { background: " COR_FUNDO_CAMPO "; }"));
    auto *lh = new QHBoxLayout(this);
    lh->setContentsMargins(0, 0, 0, 0);
    lh->setSpacing(0);

    auto *esquerdo = new QWidget(this);
    esquerdo->setObjectName(QStringLiteral("resumoPainel"));
    esquerdo->setAttribute(Qt::WA_StyledBackground, true);
    esquerdo->setStyleSheet(QStringLiteral("#resumoPainel { background: " COR_CINZA_800 "; border-right: 1px solid "
                                           COR_CINZA_700 "; }"));
    auto *lvEsq = new QVBoxLayout(esquerdo);
    lvEsq->setContentsMargins(24, 24, 24, 24);
    lvEsq->setSpacing(8);
    tituloResumo = new QLabel(esquerdo);
    tituloResumo->setObjectName(QStringLiteral("resumoTitulo"));
    tituloResumo->setTextFormat(Qt::PlainText);
    tituloResumo->setStyleSheet(QStringLiteral("font-size: 15px; color: " COR_CINZA_500
                                               "; font-weight: bold; letter-spacing: 1px; background: transparent;"));
    resumoLabel = new QLabel(esquerdo);
    resumoLabel->setObjectName(QStringLiteral("resumoLabel"));
    resumoLabel->setTextFormat(Qt::RichText);
    resumoLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    resumoLabel->setWordWrap(true);
    resumoLabel->setStyleSheet(QStringLiteral("font-size: 17px; color: " COR_CINZA_300
                                              "; line-height: 1.7; background: transparent;"));
    lvEsq->addWidget(tituloResumo);
    lvEsq->addWidget(resumoLabel);
    lvEsq->addStretch(1);
    lh->addWidget(esquerdo, 1);

    hostDireito = new QWidget(this);
    hostDireito->setObjectName(QStringLiteral("pagamentoHost"));
    hostDireito->setAttribute(Qt::WA_StyledBackground, true);
    hostDireito->setStyleSheet(QStringLiteral("#pagamentoHost { background: " COR_FUNDO_CAMPO "; }"));
    auto *lvDir = new QVBoxLayout(hostDireito);
    lvDir->setContentsMargins(0, 0, 0, 0);
    lh->addWidget(hostDireito, 1);

    // The order matters: the controls must exist before their texts are set, and the texts must be
    // in place before the content is measured, since they influence its size. The host's layout
    // above is needed too, because the view is added to it.
    conteudo = construirConteudo();
    retraduzir();
    ajustarConteudo();
}

// Creates the controls and their connections but leaves most texts empty for retraduzir. The
// caller has to put the result into the scene, which then owns it.
QWidget *PagamentoWidget::construirConteudo()
{
    // Created without a parent on purpose: a graphics scene embeds only top-level widgets, or
    // children of widgets it already embeds.
    auto *c = new QWidget;
    c->setObjectName(QStringLiteral("pagamentoConteudo"));
    c->setAttribute(Qt::WA_StyledBackground, true);
    c->setStyleSheet(QStringLiteral("#pagamentoConteudo { background: " COR_FUNDO_CAMPO "; }"
                                    "QLabel { background: transparent; }"));
    auto *lv = new QVBoxLayout(c);
    lv->setContentsMargins(32, 20, 32, 18);
    lv->setSpacing(12);

    valorLabel = new QLabel(AppFiscal::fmtMoeda(0.0), c);
    valorLabel->setObjectName(QStringLiteral("valorLabel"));
    valorLabel->setTextFormat(Qt::PlainText);
    valorLabel->setAlignment(Qt::AlignCenter);
    valorLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 40px; font-weight: bold; color: " COR_AMBAR
                                             "; background: " COR_CINZA_800 "; border-radius: 12px; padding: 14px; }"));
    lv->addWidget(valorLabel);

    tituloMetodo = new QLabel(c);
    tituloMetodo->setTextFormat(Qt::PlainText);
    tituloMetodo->setStyleSheet(QStringLiteral("font-size: 13px; color: " COR_CINZA_500 "; font-weight: bold;"));
    lv->addWidget(tituloMetodo);

    auto *grelha = grelhaMetodos(c, this, botoesMetodo, [this](const QString &codigo) { onMetodoSelecionado(codigo); });
    contaCorrenteBotao = new QPushButton(c);
    contaCorrenteBotao->setObjectName(QStringLiteral("contaCorrenteBotao"));
    contaCorrenteBotao->setFixedHeight(50);
    contaCorrenteBotao->setStyleSheet(kBotaoContaCorrente);
    connect(contaCorrenteBotao, &QPushButton::clicked, this, &PagamentoWidget::pagarContaCorrente);
    // Below the methods, across every column.
    grelha->addWidget(contaCorrenteBotao, grelha->rowCount(), 0, 1, grelha->columnCount());
    lv->addLayout(grelha);

    listaParcelas = new QListWidget(c);
    listaParcelas->setObjectName(QStringLiteral("listaParcelas"));
    listaParcelas->setFrameShape(QFrame::NoFrame);
    listaParcelas->setSelectionMode(QAbstractItemView::NoSelection);
    listaParcelas->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    listaParcelas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listaParcelas->setMaximumHeight(148); // three parts in view
    listaParcelas->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"
                                                "QListWidget::item { border: none; padding: 0; margin: 0 0 4px 0; }"));
    // Takes no space until the first part is added; refrescarParcelas decides its visibility from
    // then on.
    listaParcelas->hide();
    lv->addWidget(listaParcelas);

    auto *blocoValor = new QVBoxLayout;
    blocoValor->setContentsMargins(0, 0, 0, 0);
    blocoValor->setSpacing(10);
    painelRapido = new QWidget(c);
    painelRapido->setObjectName(QStringLiteral("painelRapido"));
    auto *linhas = new QVBoxLayout(painelRapido);
    linhas->setContentsMargins(0, 0, 0, 0);
    linhas->setSpacing(8);
    // Read once, while building. Neither a new payment nor a language change rebuilds these
    // buttons.
    const QList<double> presets = AppFiscal::presetsNumerario();
    QHBoxLayout *linha = nullptr;
    for (int k = 0; k < presets.size(); ++k) {
        // Starts a new row at buttons 0, 5, 10 and so on, so a row holds at most five amounts.
        if (k % 5 == 0) {
            linha = new QHBoxLayout;
            linha->setSpacing(8);
            linhas->addLayout(linha);
        }
        const double valor = presets.at(k);
        // Amounts below 1 use the bare label, as for 0.5; from 1 upwards the currency suffix is
        // appended.
        const QString texto = valor < 1.0 ? AppFiscal::rotuloNumerario(valor)
                                          : AppFiscal::rotuloNumerario(valor) + AppFiscal::moedaSufixo();
        auto *b = new QPushButton(texto, painelRapido);
        b->setObjectName(QStringLiteral("rapido_%1").arg(k));
        b->setFixedHeight(44);
        b->setStyleSheet(kBotaoRapido);
        connect(b, &QPushButton::clicked, this, [this, valor] { onMontanteRapido(valor); });
        linha->addWidget(b);
    }
    limparBotao = new QPushButton(QStringLiteral("✕"), painelRapido);
    limparBotao->setObjectName(QStringLiteral("limparBotao"));
    limparBotao->setFixedSize(44, 44);
    limparBotao->setStyleSheet(kBotaoLimpar);
    // Clearing the text also refreshes the change line through textChanged. The empty field does
    // not parse as a number, so the next quick amount starts from zero.
    connect(limparBotao, &QPushButton::clicked, this, [this] {
        campoRecebido->clear();
        recebidoPreenchido = false;
    });
    // With seven presets the last row holds two, and the clear button joins them. With five the
    // row is full, and with none there is no row, so the button gets one of its own, kept to the
    // left by the stretch.
    if (!linha || presets.size() % 5 == 0) {
        linha = new QHBoxLayout;
        linha->setSpacing(8);
        linhas->addLayout(linha);
        linha->addWidget(limparBotao);
        linha->addStretch(1);
    } else {
        linha->addWidget(limparBotao);
    }
    blocoValor->addWidget(painelRapido);

    rotuloRecebido = new QLabel(c);
    rotuloRecebido->setObjectName(QStringLiteral("rotuloRecebido"));
    rotuloRecebido->setTextFormat(Qt::PlainText);
    rotuloRecebido->setStyleSheet(QStringLiteral("font-size: 13px; color: " COR_CINZA_500 ";"));
    blocoValor->addWidget(rotuloRecebido);
    campoRecebido = new QLineEdit(c);
    campoRecebido->setObjectName(QStringLiteral("campoRecebido"));
    campoRecebido->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    campoRecebido->setPlaceholderText(QStringLiteral("0,00"));
    campoRecebido->setStyleSheet(kCampoValor);
    // textChanged fires for typing and for setText, so the change line follows both. textEdited
    // fires for the user's edits only, which is why it, and not textChanged, marks the amount as
    // no longer the prefilled one.
    connect(campoRecebido, &QLineEdit::textChanged, this, &PagamentoWidget::onRecebidoAlterado);
    connect(campoRecebido, &QLineEdit::textEdited, this, [this] { recebidoPreenchido = false; });
    // Sends the field's events through eventFilter, where a press opens the number pad.
    campoRecebido->installEventFilter(this);
    blocoValor->addWidget(campoRecebido);
    lv->addLayout(blocoValor);

    trocoLabel = new QLabel(c);
    trocoLabel->setObjectName(QStringLiteral("trocoLabel"));
    trocoLabel->setTextFormat(Qt::PlainText);
    trocoLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trocoLabel->setStyleSheet(kEstiloTroco);
    lv->addWidget(trocoLabel);
    lv->addStretch(1);

    auto *botoes = new QHBoxLayout;
    botoes->setSpacing(12);
    cancelarBotao = new QPushButton(c);
    cancelarBotao->setObjectName(QStringLiteral("cancelarBotao"));
    cancelarBotao->setFixedHeight(60);
    cancelarBotao->setMinimumWidth(150);
    cancelarBotao->setStyleSheet(kBotaoCancelar);
    connect(cancelarBotao, &QPushButton::clicked, this, &PagamentoWidget::cancelar);
    confirmarBotao = new QPushButton(c);
    confirmarBotao->setObjectName(QStringLiteral("confirmarBotao"));
    confirmarBotao->setFixedHeight(60);
    confirmarBotao->setStyleSheet(kBotaoConfirmar);
    connect(confirmarBotao, &QPushButton::clicked, this, &PagamentoWidget::onConfirmarPagamento);
    botoes->addWidget(cancelarBotao);
    botoes->addWidget(confirmarBotao, 1);
    lv->addLayout(botoes);
    return c;
}

// Measures the controls again and passes the new size to the scene and the view. Call it after
// anything that shows, hides or fills a control, or the scene keeps the former height.
void PagamentoWidget::ajustarConteudo()
{
    if (!conteudo)
        return;
    // Scene and view are created on the first call only; later calls just resize. The proxy made
    // by addWidget takes ownership of the content.
    if (!cena) {
        cena = new QGraphicsScene(this);
        cena->setBackgroundBrush(QBrush(QColor(QStringLiteral(COR_FUNDO_CAMPO))));
        cena->addWidget(conteudo);
        vista = new PainelEscalavelView(cena, nullptr, true);
        vista->setObjectName(QStringLiteral("pagamentoVista"));
        hostDireito->layout()->addWidget(vista);
    }
    QSize tamanho;
    if (QLayout *l = conteudo->layout()) {
        // Applies pending layout changes at once. Without it the size hint could still be the one
        // from before a panel was hidden or a part was added.
        l->activate();
        tamanho = l->sizeHint();
    } else {
        tamanho = conteudo->sizeHint();
    }
    conteudo->resize(tamanho);
    cena->setSceneRect(0, 0, tamanho.width(), tamanho.height());
    vista->ajustar();
}

// Starts a payment from scratch: parts and method left from an earlier order are dropped. The
// amount due is set before the list and the field are refreshed, because both the prefilled text
// and the change line are computed from it.
void PagamentoWidget::iniciarPagamento(const ContaLida &conta, QList<ItemComanda> itens, double total,
                                       QString mesa_nome, QString operador_nome, int operador_id,
                                       QList<int> consulta_ids, int mesa_id, QString documento)
{
    // The parameters hide the members of the same name, so this-> is needed to reach the members.
    this->documento = documento;
    this->conta = conta;
    this->mesa_id = mesa_id;
    this->operador_id = operador_id;
    this->itens = itens;
    this->consulta_ids = consulta_ids;
    this->total = total;
    metodo = metodoNumerario().codigo;
    this->mesa_nome = mesa_nome;
    this->operador_nome = operador_nome;
    parcelas.clear();
    // Rounded to cents here, while total keeps the value as given and serves as the starting point
    // again if recording fails.
    restante = arredondarCentimos(total);
    refrescarParcelas();
    valorLabel->setText(AppFiscal::fmtMoeda(total));
    for (int i = 0; i < botoesMetodo.size(); ++i)
        botoesMetodo.at(i)->setChecked(metodosPagamento().at(i).codigo == metodo);
    painelRapido->show();
    ajustarConteudo();
    preencherRestante();
    atualizarRotuloValor();
    // Called directly because setText emits nothing when the text stays the same. Two orders in a
    // row with the same total would otherwise leave the change line of the first one standing.
    onRecebidoAlterado(campoRecebido->text());
    resumoLabel->setText(resumoPagamentoHtml(this->itens, this->total, this->documento));
}

// Proposes the whole amount still due. The flag tells a proposal from an amount the operator
// entered, so the first quick button replaces it instead of adding to it; selecting the text gives
// typing the same effect.
void PagamentoWidget::preencherRestante()
{
    campoRecebido->setText(fmtDecimalVirgula(restante));
    recebidoPreenchido = true;
    campoRecebido->selectAll();
}

// Cash asks for the amount received, other methods for the amount to pay. The number pad takes
// this caption as its title, so it has to be current before the pad opens.
void PagamentoWidget::atualizarRotuloValor()
{
    const QString chave = emNumerario(metodo) ? QStringLiteral("pagamento.recebido_label")
                                              : QStringLiteral("pagamento.valor_pagar_label");
    rotuloRecebido->setText(I18n::t(chave, {{QStringLiteral("moeda"), AppFiscal::moeda().trimmed()}}));
}

// Accepts comma or point as the decimal mark: "12,50" and "12.50" both give 12.5. Empty text
// fails, and so does "1.234,50", which turns into "1.234.50"; callers must look at ok before using
// the value.
double PagamentoWidget::valorCampo(bool *ok) const
{
    return campoRecebido->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(ok);
}

// Also used to refresh the entry area after the parts change. Whatever was typed is replaced by
// the amount due.
void PagamentoWidget::onMetodoSelecionado(QString metodo)
{
    this->metodo = metodo;
    // Sets every button explicitly. They are checkable but not grouped, so a click on the one
    // already chosen would otherwise switch it off.
    for (int i = 0; i < botoesMetodo.size(); ++i)
        botoesMetodo.at(i)->setChecked(metodo == metodosPagamento().at(i).codigo);
    painelRapido->setVisible(emNumerario(metodo));
    ajustarConteudo();
    preencherRestante();
    atualizarRotuloValor();
    onRecebidoAlterado(campoRecebido->text());
}

// Ignores its argument and reads the field again, so it can be called directly as well as by the
// signal. With 20 due, 15 shows 5 missing, and 50 in cash shows 30 change. With another method 50
// shows zero change, and the excess is refused on confirmation.
void PagamentoWidget::onRecebidoAlterado(QString)
{
    bool ok = false;
    const double valor = valorCampo(&ok);
    QString texto = I18n::t(QStringLiteral("pagamento.troco_label"), {{QStringLiteral("valor"), AppFiscal::fmtMoeda(0.0)}});
    QString estilo = kEstiloTroco;
    // Text that is not a number, zero and negative amounts keep the neutral line set above, with
    // zero change.
    if (ok && valor > 0.0) {
        const double d = valor - restante;
        if (valorMaior(restante, valor)) {
            texto = I18n::t(QStringLiteral("pagamento.falta_label"), {{QStringLiteral("valor"), AppFiscal::fmtMoeda(-d)}});
            estilo = kEstiloFalta;
        } else if (valorMaior(valor, restante) && emNumerario(metodo)) {
            texto = I18n::t(QStringLiteral("pagamento.troco_label"), {{QStringLiteral("valor"), AppFiscal::fmtMoeda(d)}});
        }
    }
    trocoLabel->setText(texto);
    trocoLabel->setStyleSheet(estilo);
}

// Adds up taps like notes on a counter: with 17.30 proposed, a tap on 20 replaces it with 20, and
// a further tap on 5 makes 25. Unreadable text counts as zero.
void PagamentoWidget::onMontanteRapido(double valor)
{
    bool ok = false;
    double atual = valorCampo(&ok);
    if (!ok || recebidoPreenchido)
        atual = 0.0;
    recebidoPreenchido = false;
    campoRecebido->setText(fmtDecimalVirgula(atual + valor));
}

bool PagamentoWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The press is swallowed even if the pad is dismissed, so the line edit never handles it
    // itself. The amount stops counting as a proposal only when the pad returns true.
    if (watched == campoRecebido && event->type() == QEvent::MouseButtonPress) {
        if (abrirTecladoNumerico(campoRecebido, rotuloRecebido->text(), this, recebidoPreenchido, false, 2, true))
            recebidoPreenchido = false;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Turns the entered amount into a part and decides whether the sale is complete. The checks come
// before any change, so a refused amount leaves the parts and the amount due as they were.
void PagamentoWidget::onConfirmarPagamento()
{
    bool ok = false;
    const double g = valorCampo(&ok);
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // as well.
    if (!ok || !(g > 0.0)) {
        I18n::avisar(this, I18n::t(QStringLiteral("pagamento.valor_insuficiente_titulo")),
                     I18n::t(QStringLiteral("pagamento.valor_insuficiente_msg")));
        return;
    }
    double aplicado = g;
    // Only the amount due counts from a cash payment: 20 handed over for 17.30 applies 17.30, and
    // the other 2.70 is change. Other methods give no change, so an excess stops here.
    if (emNumerario(metodo)) {
        aplicado = qMin(g, restante);
    } else if (valorMaior(g, restante)) {
        I18n::avisar(this, I18n::t(QStringLiteral("pagamento.valor_excede_titulo")),
                     I18n::t(QStringLiteral("pagamento.valor_excede_msg"),
                             {{QStringLiteral("valor"), AppFiscal::fmtMoeda(restante)}}));
        return;
    }
    Parcela p;
    p.metodo = metodo;
    // valor is what the part takes off the total, recebido what was handed over. Removing a part
    // later gives back valor, never recebido.
    p.valor = arredondarCentimos(aplicado);
    p.recebido = arredondarCentimos(g);
    parcelas.append(p);
    // Rounding after each subtraction keeps binary remainders out: 0.3 - 0.1 is slightly below 0.2
    // in floating point.
    restante = arredondarCentimos(restante - aplicado);
    if (!valorMaior(restante, 0.0)) {
        finalizarVenda();
        return;
    }
    refrescarParcelas();
    // Part of the amount is still due, so the next part begins with the table's first method and
    // the new remainder in the field.
    onMetodoSelecionado(metodosPagamento().first().codigo);
}

// Undoes one part and keeps the current method. An index outside the list is ignored.
void PagamentoWidget::removerParcela(int index)
{
    if (index < 0 || index >= parcelas.size())
        return;
    // The value must be read before removeAt, which shifts the following parts down by one.
    restante = arredondarCentimos(restante + parcelas.at(index).valor);
    parcelas.removeAt(index);
    refrescarParcelas();
    onMetodoSelecionado(metodo);
}

// Rebuilds every row instead of editing the list, because each remove button holds the position of
// its part. After part 0 is removed, the former part 1 has to answer to index 0.
void PagamentoWidget::refrescarParcelas()
{
    listaParcelas->clear();
    listaParcelas->setVisible(!parcelas.isEmpty());
    if (parcelas.isEmpty()) {
        ajustarConteudo();
        return;
    }
    for (int i = 0; i < parcelas.size(); ++i) {
        const Parcela &p = parcelas.at(i);
        auto *item = new QListWidgetItem(listaParcelas);
        item->setSizeHint(QSize(0, 48)); // a 44-px remove button, tapped with a finger, and the gap below
        auto *linha = new QWidget;
        linha->setObjectName(QStringLiteral("parcela_%1").arg(i));
        linha->setAttribute(Qt::WA_StyledBackground, true);
        // The selector names this row, so background and rounding do not pass on to the labels and
        // the button inside it.
        linha->setStyleSheet(QStringLiteral("#parcela_%1 { background: " COR_CINZA_800 "; border-radius: 6px; }").arg(i));
        auto *lh = new QHBoxLayout(linha);
        lh->setContentsMargins(10, 0, 6, 0);
        lh->setSpacing(8);
        const MetodoPagamento *m = metodoPagamento(p.metodo);
        auto *rotulo = new QLabel(m ? textoMetodo(*m) : QString(), linha);
        rotulo->setTextFormat(Qt::PlainText);
        rotulo->setStyleSheet(QStringLiteral("color: " COR_CINZA_300 "; font-size: 12px; background: transparent;"));
        auto *valor = new QLabel(AppFiscal::fmtMoeda(p.valor), linha);
        valor->setObjectName(QStringLiteral("parcelaValor"));
        valor->setTextFormat(Qt::PlainText);
        valor->setStyleSheet(QStringLiteral("color: " COR_AMBAR "; font-size: 12px; font-weight: bold;"
                                            " background: transparent;"));
        auto *remover = new QPushButton(QStringLiteral("✕"), linha);
        remover->setObjectName(QStringLiteral("removerParcela"));
        remover->setFixedSize(44, 44);
        remover->setToolTip(I18n::t(QStringLiteral("pagamento.remover_parcela_tooltip")));
        remover->setStyleSheet(kBotaoRemover);
        // The index is captured by value and stays right only until the list of parts changes, so
        // each change must be followed by a rebuild.
        connect(remover, &QPushButton::clicked, this, [this, i] { removerParcela(i); });
        lh->addWidget(rotulo, 1);
        lh->addWidget(valor);
        lh->addWidget(remover);
        // Hands the row widget over to the list, which deletes it when its item goes.
        listaParcelas->setItemWidget(item, linha);
    }
    ajustarConteudo();
}

// Gives the fixed controls their texts, the first time during construction. The summary, the
// change line and the rows of parts take their language when they are next filled.
void PagamentoWidget::retraduzir()
{
    if (tituloResumo)
        tituloResumo->setText(I18n::t(QStringLiteral("pagamento.resumo_titulo")));
    if (tituloMetodo)
        tituloMetodo->setText(I18n::t(QStringLiteral("pagamento.metodo_titulo")));
    if (limparBotao)
        limparBotao->setToolTip(I18n::t(QStringLiteral("pagamento.limpar_tooltip")));
    if (rotuloRecebido)
        atualizarRotuloValor();
    if (cancelarBotao)
        cancelarBotao->setText(I18n::t(QStringLiteral("pagamento.cancelar")));
    if (confirmarBotao)
        confirmarBotao->setText(I18n::t(QStringLiteral("pagamento.confirmar")));
    if (contaCorrenteBotao)
        contaCorrenteBotao->setText(I18n::t(QStringLiteral("pagamento.btn_conta_corrente")));
    // Relies on buttons and method table having the same order and length.
    for (int i = 0; i < botoesMetodo.size(); ++i)
        botoesMetodo.at(i)->setText(textoMetodo(metodosPagamento().at(i)));
}

// ---- completion ----

void PagamentoWidget::finalizarVenda()
{
    // Reached once the parts cover the total. The buyer's data are asked for last, and up to the
    // call that records the sale the parts exist only in this widget.
    Adquirente adquirente;
    if (!dialogoDadosFiscais(this, adquirente)) {
        // Cancelling takes back just the part that completed the payment. With 10 by card and then
        // 7.30 in cash, the card part stays, 7.30 is due again and cash is still the chosen
        // method.
        if (!parcelas.isEmpty()) {
            restante = arredondarCentimos(restante + parcelas.takeLast().valor);
            refrescarParcelas();
            onMetodoSelecionado(metodo);
        }
        return;
    }
    const ResultadoVenda r =
        db->registarVendaReal(conta, itens, parcelas, operador_id, consulta_ids, adquirente, documento);
    if (!r.ok) {
        mensagemCritica(this, I18n::t(QStringLiteral("pagamento.erro_gravar_titulo")),
                        I18n::t(QStringLiteral("pagamento.erro_gravar_msg"), {{QStringLiteral("erro"), r.erro}}));
        // After a failure all the parts go and the full total is due again, so the payment has to
        // be entered anew.
        parcelas.clear();
        restante = arredondarCentimos(total);
        refrescarParcelas();
        onMetodoSelecionado(metodosPagamento().first().codigo);
        // Paid or changed elsewhere: the table is opened again as it is now.
        if (r.conta_alterada)
            emit cancelar();
        return;
    }
    concluirDocumento(r);
}

// Common end of both ways of paying; the callers come here only when the sale was recorded. It
// deals with the kitchen side, then the receipt, and then announces the end.
void PagamentoWidget::concluirDocumento(const ResultadoVenda &r)
{
    // An id of zero or less means a counter sale, whose articles are sent to production now, after
    // payment. For a table the record of what was sent is cleared instead.
    if (mesa_id <= 0) {
        // A callback, when set, takes the place of the standard dispatch and gets the same
        // arguments.
        if (envioBalcao)
            envioBalcao(this, db, itens, mesa_nome, operador_nome);
        else
            enviarProducaoBalcao(this, db, itens, mesa_nome, operador_nome);
    } else {
        db->comandaEnviadaLimpar(mesa_id);
    }
    // A counter sale names no table on its receipt, as its copy cannot.
    auto *recibo = new ReceiptDialog(db, mesa_id > 0 ? mesa_nome : QString(), operador_nome, itens, r, this);
    // With direct printing the dialog is never shown; otherwise exec waits until the operator
    // closes it.
    if (recibo->impressaoDireta())
        recibo->imprimir();
    else
        recibo->exec();
    // Deletion waits for the event loop, so events still queued for the dialog do not meet a
    // destroyed object.
    recibo->deleteLater();
    // Emitted last, since a listener may start the next payment, which replaces the articles and
    // names used above.
    emit pagamentoConcluido();
}

// Invoices the whole order to a customer without taking money. The guards run from cheapest to
// most involved, and the customer is asked for only after the permission is confirmed; every early
// return leaves the payment as it was.
void PagamentoWidget::pagarContaCorrente()
{
    if (itens.isEmpty())
        return;
    const QString titulo = I18n::t(QStringLiteral("comanda.doc_ft"));
    // Parts already entered would have no place on this document, so the operator has to remove
    // them first.
    if (!parcelas.isEmpty()) {
        QMessageBox box(QMessageBox::Information, titulo, I18n::t(QStringLiteral("pagamento.cc_parcelas_em_curso")),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    if (!db->operadorPodePermissao(operador_id, QStringLiteral("venda_fatura_credito"))) {
        I18n::avisar(this, I18n::t(QStringLiteral("perm.negado_titulo")), I18n::t(QStringLiteral("perm.negado_msg")));
        return;
    }
    // Filled in by the customer dialog. If that returns false, nothing is recorded.
    Cliente cliente;
    if (!clienteFaturaCredito(this, db, total, operador_id, &cliente, escolhaCliente))
        return;

    // The list of parts is empty because nothing is paid now, and the type is fixed as FT whatever
    // document was chosen for the order. The buyer comes from the customer record, so the tax data
    // dialog is not shown.
    const ResultadoVenda r =
        db->registarVendaReal(conta, itens, {}, operador_id, consulta_ids, adquirenteDe(cliente), QStringLiteral("FT"));
    if (!r.ok) {
        mensagemCritica(this, I18n::t(QStringLiteral("pagamento.erro_gravar_titulo")),
                        I18n::t(QStringLiteral("pagamento.erro_gravar_msg"), {{QStringLiteral("erro"), r.erro}}));
        // There are no parts to undo here, so the operator can try again, unless the account
        // changed meanwhile; then this page is left through the cancel signal.
        if (r.conta_alterada)
            emit cancelar();
        return;
    }
    concluirDocumento(r);
}
