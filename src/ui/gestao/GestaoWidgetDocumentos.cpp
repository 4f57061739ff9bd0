/*
 * Lists the documents of one day and offers the actions on the selected one: its lines, a second
 * copy, a credit note and the transport guides. atualizarDocumentos reads the day chosen in the
 * date field, fills the table and sizes its columns from the texts. Column 0 carries the document
 * id as hidden data, and the detail and second copy methods start from the current row and read
 * the id there. Reprinting goes through reimprimirDocumento, which prepares the sale again and
 * passes it to mostrarRecibo.
 */
#include "ui/gestao/GestaoWidget.h"

#include "app/Relogio.h"
#include "comanda/ItemComanda.h"
#include "comanda/RegrasComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "gestao/DocumentoGestao.h"
#include "gestao/LinhaDocGestao.h"
#include "gestao/RotuloMetodoPagamento.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/guias/GuiasDialog.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/pagamento/ReceiptDialog.h"
#include "ui/teclados/Teclados.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {

// Room around a cell's text: the table style's padding, the grid line and
// the inset the current (selected) cell's text takes.
constexpr int kFolgaCelula = 11;

// The order here fixes the column numbers: atualizarDocumentos fills and measures columns 0 to 6
// by position, so a change must be made in both places.
QStringList cabecalhosDocumentos()
{
    QStringList r;
    for (const char *k : {"gestao.col_documento", "gestao.col_hora", "gestao.col_cliente", "gestao.col_nif",
                          "gestao.col_pagamento", "gestao.col_total_maiusc", "gestao.col_estado"})
        r << I18n::t(QString::fromLatin1(k));
    return r;
}

QTableWidgetItem *celula(const QString &texto, Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *i = new QTableWidgetItem(texto);
    i->setTextAlignment(alinhamento);
    return i;
}

// The customer as typed on the document; else the stored customer of its tax
// number; the final consumer only for a document with neither.
QString clienteDocumento(const DocumentoGestao &d)
{
    const QString nome = d.nome_cf.trimmed();
    // The literal final consumer name counts as no name, so such a document can still show the
    // customer stored for its tax number.
    if (!nome.isEmpty() && nome != QLatin1String("Consumidor Final"))
        return nome;
    const QString nif = d.contribuinte.trimmed();
    // Returned as it is, even when empty: a document with a real tax number is never labelled as
    // final consumer.
    if (!nif.isEmpty() && nif != kNifGenerico)
        return d.nome_cliente;
    return I18n::t(QStringLiteral("gestao.consumidor_final"));
}

// Each payment part by its method's name and amount, in the order paid.
QStringList pagamentosDocumento(const DocumentoGestao &d)
{
    // Kept as separate parts because the caller joins them in two ways: with dots in the cell and
    // with line breaks in the tooltip.
    QStringList r;
    for (const ParteDocGestao &p : d.pagamentos)
        r << rotuloMetodoPagamento(p.metodo) + QLatin1Char(' ') + AppFiscal::fmtMoeda(p.valor);
    return r;
}

// The payment column grows with its texts up to this width; a longer text is
// cut with "…" and shown whole in its tooltip.
constexpr int kLarguraMaxPagamento = 360;

// A text's advance, each text measured once (states, tax numbers and totals
// repeat down a day's list) and each pictograph once: the colour font that
// draws them decodes its picture on every measure. They are runs of their own
// font, so the rest of the text is measured as one.
class LarguraTexto {
public:
    // The metrics are fixed at construction and the stored widths belong to that font, so a change
    // of font needs a new object.
    explicit LarguraTexto(const QFont &fonte) : m_fm(fonte) {}

    int operator()(const QString &texto)
    {
        // The whole text is the key, so a repeated state or tax number costs one lookup and no
        // measuring.
        auto visto = m_textos.constFind(texto);
        if (visto == m_textos.cend())
            visto = m_textos.insert(texto, medir(texto));
        return visto.value();
    }

private:
    int medir(const QString &texto)
    {
        // Collects what is not a pictograph, to be measured in one call at the end.
        QString resto;
        resto.reserve(texto.size());
        int pictogramas = 0;
        for (qsizetype i = 0; i < texto.size(); ++i) {
            const QChar c = texto.at(i);
            // Characters beyond 16 bits take two places in a QString. A half without its partner
            // falls through and is measured with the rest.
            if (c.isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) {
                const char32_t cp = QChar::surrogateToUcs4(c, texto.at(i + 1));
                // Lower code points stay with the ordinary text, including symbols that fit in one
                // place.
                if (cp >= 0x1F000) {
                    auto it = m_pictogramas.find(cp);
                    if (it == m_pictogramas.end())
                        it = m_pictogramas.insert(cp, m_fm.horizontalAdvance(QString::fromUcs4(&cp, 1)));
                    pictogramas += it.value();
                    // Steps over the second half of the pair, which the loop would otherwise add
                    // to the rest on its own.
                    ++i;
                    continue;
                }
            }
            resto.append(c);
        }
        // For a pictograph followed by " 12", the rest is those three characters; their width is
        // added to the stored width of the picture.
        return m_fm.horizontalAdvance(resto) + pictogramas;
    }

    QFontMetrics m_fm;
    QHash<QString, int> m_textos;
    QHash<char32_t, int> m_pictogramas;
};

} // namespace

// Shows the receipt, or prints it straight away without opening the window when the dialog reports
// direct printing.
void GestaoWidget::mostrarRecibo(const QString &mesaNome, const QString &operadorNome, const QList<ItemComanda> &itens,
                                 const ResultadoVenda &venda)
{
    auto *dlg = new ReceiptDialog(m_db, mesaNome, operadorNome, itens, venda, this);
    if (dlg->impressaoDireta())
        dlg->imprimir();
    else
        dlg->exec();
    // Needed on both paths: the dialog has this widget as parent and would otherwise stay in
    // memory until the widget itself is destroyed.
    dlg->deleteLater();
}

QWidget *GestaoWidget::construirDocumentos()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("paginaDocumentos"));
    auto *v = new QVBoxLayout(pagina);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(12);

    auto *topo = new QHBoxLayout;
    lblDataDocumentos = new QLabel(I18n::t(QStringLiteral("gestao.data_label")));
    lblDataDocumentos->setStyleSheet(QStringLiteral("color: " COR_CINZA_300 "; background: transparent; font-size: 13px;"));
    // Read once, so the date in the field and the marked day agree even if midnight passes during
    // the build.
    const QDate hoje = Relogio::hoje();
    dataDocumentos = new QDateEdit(hoje);
    dataDocumentos->setObjectName(QStringLiteral("dataDocumentos"));
    // Must come before the calendar is formatted below: calendarWidget() returns null while the
    // popup is off.
    dataDocumentos->setCalendarPopup(true);
    dataDocumentos->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    instalarTecladoDataHora(dataDocumentos, I18n::t(QStringLiteral("gestao.data_label")), this);
    dataDocumentos->setStyleSheet(QStringLiteral(
        "QDateEdit { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px; color: " COR_CINZA_100
        "; padding: 0 10px; font-size: 13px; min-height: 42px; }"));
    // The day the page was built stays marked in the calendar.
    QTextCharFormat marcaHoje;
    marcaHoje.setBackground(QColor(QStringLiteral(COR_AMBAR)));
    marcaHoje.setForeground(QColor(QStringLiteral(COR_FUNDO_CAMPO)));
    marcaHoje.setFontWeight(700);
    dataDocumentos->calendarWidget()->setDateTextFormat(hoje, marcaHoje);
    topo->addWidget(lblDataDocumentos);
    topo->addWidget(dataDocumentos);
    topo->addStretch(1);
    btnVerDetalhe = new QPushButton(I18n::t(QStringLiteral("gestao.ver_detalhe")));
    btnVerDetalhe->setObjectName(QStringLiteral("btnVerDetalhe"));
    btnSegundaVia = new QPushButton(I18n::t(QStringLiteral("gestao.segunda_via")));
    btnSegundaVia->setObjectName(QStringLiteral("btnSegundaVia"));
    btnNotaCredito = new QPushButton(I18n::t(QStringLiteral("nc.botao")));
    btnNotaCredito->setObjectName(QStringLiteral("btnNotaCredito"));
    btnNotaCredito->setToolTip(I18n::t(QStringLiteral("nc.botao_tooltip")));
    btnGuias = new QPushButton(I18n::t(QStringLiteral("guia.botao_gestao")));
    btnGuias->setObjectName(QStringLiteral("btnGuias"));
    for (QPushButton *b : {btnVerDetalhe, btnSegundaVia, btnNotaCredito, btnGuias}) {
        b->setStyleSheet(estiloBotao);
        topo->addWidget(b);
    }
    v->addLayout(topo);

    lblErroDocumentos = new QLabel;
    lblErroDocumentos->setObjectName(QStringLiteral("lblErroDocumentos"));
    lblErroDocumentos->setTextFormat(Qt::PlainText);
    lblErroDocumentos->setWordWrap(true);
    lblErroDocumentos->setStyleSheet(QStringLiteral("color: " COR_VERMELHO_CLARO "; background: transparent; font-size: 13px;"));
    lblErroDocumentos->hide();
    v->addWidget(lblErroDocumentos);

    // Seven columns, one for each heading of cabecalhosDocumentos.
    tabelaDocumentos = new QTableWidget(0, 7);
    tabelaDocumentos->setObjectName(QStringLiteral("tabelaDocumentos"));
    tabelaDocumentos->setHorizontalHeaderLabels(cabecalhosDocumentos());
    tabelaDocumentos->setStyleSheet(estiloTabela);
    tabelaDocumentos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabelaDocumentos->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One whole row at a time, because the actions work on the current row and take a single
    // document.
    tabelaDocumentos->setSelectionMode(QAbstractItemView::SingleSelection);
    tabelaDocumentos->verticalHeader()->hide();
    // Rows a finger can pick.
    tabelaDocumentos->verticalHeader()->setDefaultSectionSize(44);
    // The customer column takes the width the others leave, which is why atualizarDocumentos does
    // not measure it.
    tabelaDocumentos->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // One line per document: a long text is cut with "…", never wrapped.
    tabelaDocumentos->setWordWrap(false);
    tabelaDocumentos->setTextElideMode(Qt::ElideRight);
    v->addWidget(tabelaDocumentos, 1);

    // Connected after the date is set, so building the page does not read the database; the table
    // stays empty until the first refresh.
    connect(dataDocumentos, &QDateEdit::dateChanged, this, &GestaoWidget::atualizarDocumentos);
    connect(btnVerDetalhe, &QPushButton::clicked, this, &GestaoWidget::mostrarDetalheDocumento);
    connect(tabelaDocumentos, &QTableWidget::itemDoubleClicked, this, &GestaoWidget::mostrarDetalheDocumento);
    connect(btnSegundaVia, &QPushButton::clicked, this, &GestaoWidget::segundaViaDocumento);
    connect(btnNotaCredito, &QPushButton::clicked, this, &GestaoWidget::dialogoNotaCredito);
    connect(btnGuias, &QPushButton::clicked, this, &GestaoWidget::abrirGuias);
    return pagina;
}

void GestaoWidget::atualizarDocumentos()
{
    if (!tabelaDocumentos || !m_db)
        return;
    bool ok = false;
    const QList<DocumentoGestao> docs =
        m_db->gestaoDocumentos(dataDocumentos->date().toString(QStringLiteral("yyyy-MM-dd")), &ok);
    // An unreadable day is said so, never shown as a day without documents.
    mostrarErroLeitura(lblErroDocumentos, ok, m_db->ultimoErro());
    // Repainting is held back while the cells and widths change. Any return added between here and
    // the end must switch it on again, or the table stays frozen.
    tabelaDocumentos->setUpdatesEnabled(false);
    tabelaDocumentos->setRowCount(docs.size());
    const Qt::Alignment direita = Qt::AlignRight | Qt::AlignVCenter;
    for (int i = 0; i < docs.size(); ++i) {
        const DocumentoGestao &d = docs.at(i);
        // The three texts are put in by one call, so a percent sign in the series is not taken for
        // a placeholder. Type FT, series A and number 12 give "FT A/12".
        QTableWidgetItem *ref =
            celula(QStringLiteral("%1 %2/%3").arg(d.doc_type, d.doc_serie, QString::number(d.numero)));
        // The actions find the document by this id, not by the visible reference.
        ref->setData(Qt::UserRole, d.id);
        tabelaDocumentos->setItem(i, 0, ref);
        tabelaDocumentos->setItem(i, 1, celula(d.h_doc));
        tabelaDocumentos->setItem(i, 2, celula(clienteDocumento(d)));
        tabelaDocumentos->setItem(i, 3, celula(d.contribuinte));
        tabelaDocumentos->setItem(i, 4, celula(pagamentosDocumento(d).join(QStringLiteral(" · "))));
        tabelaDocumentos->setItem(i, 5, celula(AppFiscal::fmtMoeda(d.tot_valor), direita));
        QString estado;
        const char *cor = COR_VERDE;
        // Cancelled is tested first, so a document that is both cancelled and credited shows as
        // cancelled.
        if (d.anulado) {
            estado = I18n::t(QStringLiteral("gestao.doc_anulado"));
            cor = COR_ANULACAO;
        } else if (!d.nc_ref.isEmpty()) {
            // A credited document shows the reference of its credit note inside the state text.
            estado = I18n::t(QStringLiteral("nc.estado_creditado"), {{QStringLiteral("nc"), d.nc_ref}});
            cor = COR_AMBAR;
        } else {
            estado = I18n::t(QStringLiteral("gestao.doc_normal"));
        }
        QTableWidgetItem *e = celula(estado);
        e->setForeground(QColor(QLatin1String(cor)));
        tabelaDocumentos->setItem(i, 6, e);
    }
    // The reference, time, tax number, total and state whole; the payments
    // whole up to a width, else cut with their tooltip. Measured from the
    // texts: asking the view would style a thousand cells per column. The
    // style sheet's font applies once the table is polished, also while the
    // page is hidden (a sale refreshes it then).
    tabelaDocumentos->ensurePolished();
    LarguraTexto medir(tabelaDocumentos->font());
    QHeaderView *cab = tabelaDocumentos->horizontalHeader();
    // Keeps the full width each payment text needs, for the tooltip check after the columns are
    // set.
    QList<int> larguraPagamento(docs.size());
    for (int c : {0, 1, 3, 4, 5, 6}) {
        // Starts from the width of the heading, so a column with short texts, or a day without
        // documents, still shows its title whole.
        int largura = cab->sectionSizeHint(c);
        for (int i = 0; i < docs.size(); ++i) {
            // The room is added on both sides: a text 100 wide asks for 100 + 2 * 11 = 122.
            const int l = medir(tabelaDocumentos->item(i, c)->text()) + 2 * kFolgaCelula;
            if (c == 4)
                larguraPagamento[i] = l;
            largura = qMax(largura, l);
        }
        // The limit applies to the payment column alone: a need of 400 becomes 360, and one of 300
        // stays 300.
        tabelaDocumentos->setColumnWidth(c, c == 4 ? qMin(largura, kLarguraMaxPagamento) : largura);
    }
    for (int i = 0; i < docs.size(); ++i) {
        // Compared with the width actually set: a text needing 400 in a column of 360 gets the
        // tooltip, one needing 340 does not. The cells are new on each refresh, so no old tooltip
        // lingers.
        if (larguraPagamento.at(i) > tabelaDocumentos->columnWidth(4))
            tabelaDocumentos->item(i, 4)->setToolTip(pagamentosDocumento(docs.at(i)).join(QLatin1Char('\n')));
    }
    tabelaDocumentos->setUpdatesEnabled(true);
}

void GestaoWidget::mostrarDetalheDocumento()
{
    // Without a table or a current row this ends up below zero, and the user is asked to select a
    // document.
    const int linha = tabelaDocumentos ? tabelaDocumentos->currentRow() : -1;
    if (linha < 0 || !tabelaDocumentos->item(linha, 0)) {
        QMessageBox::information(this, I18n::t(QStringLiteral("gestao.detalhe_titulo")),
                                 I18n::t(QStringLiteral("gestao.selecionar_doc")), QMessageBox::Ok);
        return;
    }
    const int id = tabelaDocumentos->item(linha, 0)->data(Qt::UserRole).toInt();
    const QString ref = tabelaDocumentos->item(linha, 0)->text();
    // Starts as true so that a missing database gives an empty list and skips the error branch,
    // which calls ultimoErro() on m_db.
    bool ok = true;
    const QList<LinhaDocGestao> linhas = m_db ? m_db->gestaoLinhasDoc(id, &ok) : QList<LinhaDocGestao>();
    if (!ok) {
        // Unreadable lines are not a document without lines.
        I18n::avisar(this, I18n::t(QStringLiteral("gestao.detalhe_titulo")), textoErroLeitura(m_db->ultimoErro()));
        return;
    }

    // Lives on the stack: exec() blocks until it is closed, and the table and buttons go with it
    // as its children.
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoDetalhe"));
    dlg.setWindowTitle(I18n::t(QStringLiteral("gestao.documento_titulo"), {{QStringLiteral("ref"), ref}}));
    dlg.setMinimumSize(560, 420);
    dlg.setStyleSheet(QStringLiteral("QDialog { background: " COR_FUNDO_CAMPO "; } QLabel { color: " COR_CINZA_300 "; }"));
    auto *v = new QVBoxLayout(&dlg);
    v->setContentsMargins(18, 18, 18, 14);
    auto *titulo = new QLabel(ref);
    titulo->setTextFormat(Qt::PlainText);
    titulo->setStyleSheet(QStringLiteral("color: " COR_AMBAR "; font-size: 16px; font-weight: bold; background: transparent;"));
    v->addWidget(titulo);
    auto *tabela = new QTableWidget(linhas.size(), 4);
    tabela->setObjectName(QStringLiteral("tabelaDetalhe"));
    tabela->setHorizontalHeaderLabels({I18n::t(QStringLiteral("gestao.col_artigo")), I18n::t(QStringLiteral("gestao.col_qtd")),
                                       I18n::t(QStringLiteral("gestao.col_preco")),
                                       I18n::t(QStringLiteral("gestao.col_total_maiusc"))});
    tabela->setStyleSheet(estiloTabela);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->verticalHeader()->hide();
    tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    const Qt::Alignment direita = Qt::AlignRight | Qt::AlignVCenter;
    for (int i = 0; i < linhas.size(); ++i) {
        const LinhaDocGestao &l = linhas.at(i);
        tabela->setItem(i, 0, celula(l.designacao));
        // Up to three decimals, no trailing zeros: 0,4 and 2.
        tabela->setItem(i, 1, celula(textoQuantidadeLinha(l.quantidade, false), Qt::AlignCenter));
        tabela->setItem(i, 2, celula(AppFiscal::fmtMoeda(l.preco_unit), direita));
        tabela->setItem(i, 3, celula(AppFiscal::fmtMoeda(l.valor), direita));
    }
    // Sizes the columns once the cells are in, as the widths come from their contents; the article
    // column keeps stretching.
    tabela->resizeColumnsToContents();
    tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    v->addWidget(tabela, 1);
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton *fechar = botoes->button(QDialogButtonBox::Close);
    fechar->setText(I18n::t(QStringLiteral("comum.fechar")));
    fechar->setStyleSheet(estiloBotao);
    connect(botoes, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    // The Close button has the reject role, so this is the connection that closes the dialog.
    connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(botoes);
    dlg.exec();
}

void GestaoWidget::segundaViaDocumento()
{
    const int linha = tabelaDocumentos ? tabelaDocumentos->currentRow() : -1;
    if (linha < 0 || !tabelaDocumentos->item(linha, 0)) {
        QMessageBox::information(this, I18n::t(QStringLiteral("gestao.segunda_via_titulo")),
                                 I18n::t(QStringLiteral("gestao.selecionar_doc")), QMessageBox::Ok);
        return;
    }
    reimprimirDocumento(tabelaDocumentos->item(linha, 0)->data(Qt::UserRole).toInt());
    // Runs whether or not the copy came out, so the list shows the stored state after the attempt.
    atualizarDocumentos();
}

// Returns true once the receipt was handed to mostrarRecibo, which does not report whether it was
// printed. On failure the user has already been told, so the caller need not show a message.
bool GestaoWidget::reimprimirDocumento(int docId)
{
    QList<ItemComanda> itens;
    QString mesaNome;
    QString operadorNome;
    QString erro;
    ResultadoVenda venda;
    // Fills the items, the table name, the operator name and the error text through its arguments;
    // the receipt is built from these and not from the row on screen.
    if (m_db)
        venda = m_db->prepararReimpressao(docId, itens, mesaNome, erro, false, &operadorNome);
    if (venda.ok) {
        mostrarRecibo(mesaNome, operadorNome, itens, venda);
        return true;
    }
    // The specific reason is preferred; the general text covers a failure that left none, such as
    // a missing database.
    I18n::avisar(this, I18n::t(QStringLiteral("gestao.segunda_via_titulo")),
                 erro.isEmpty() ? I18n::t(QStringLiteral("gestao.erro_reimprimir")) : erro);
    return false;
}

// Opens the list of guides for the current operator and ignores the selected row, so no document
// has to be chosen first.
void GestaoWidget::abrirGuias()
{
    if (m_db)
        GuiasDialog::abrirLista(this, m_db, m_operadorId, m_db->nomeOperadorQml(m_operadorId));
}
