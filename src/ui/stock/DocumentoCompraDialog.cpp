// The editor of a new purchase or warehouse document: header, lines, totals
// with the automatic deposit row, and the save with its payment question.
#include "ui/stock/DocumentoCompraDialog.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/stock/ComprasStockWidget.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using I18n::t;

namespace {

// Fills a combo with the warehouse names, each with its id as data, and selects the one marked as
// principal. Without a database the combo is empty, and its currentData is then an invalid
// QVariant.
QComboBox *comboArmazens(DatabaseManager *db, bool todos)
{
    auto *cb = new QComboBox;
    const QVariantList lista = db ? db->stockArmazensQml(todos) : QVariantList();
    int principal = -1;
    for (const QVariant &v : lista) {
        const QVariantMap a = v.toMap();
        cb->addItem(a.value(QStringLiteral("nome")).toString(), a.value(QStringLiteral("id")).toInt());
        // count() - 1 is the index of the item just added. If several were marked, the last would
        // win; if none is, principal stays at -1 and Qt's own choice, the first item, remains.
        if (a.value(QStringLiteral("principal")).toBool())
            principal = cb->count() - 1;
    }
    if (principal >= 0)
        cb->setCurrentIndex(principal);
    return cb;
}

// Shows a message under the title of its parent window. Plain text, because the message may be an
// error from the database layer, in which a "<" must not be read as markup.
void mostrarMensagem(QWidget *pai, QMessageBox::Icon icone, const QString &texto)
{
    QMessageBox box(icone, pai->windowTitle(), texto, QMessageBox::Ok, pai);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A right-aligned field of the line table.
QLineEdit *campoLinha(const QString &texto)
{
    auto *e = new QLineEdit(texto);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

} // namespace

// The type decides the shape of the whole editor: "CP" is a purchase, with supplier, costs and
// totals, and any other code is a warehouse movement whose title comes from the key "cs.tipo_"
// plus the code. The build methods run first, ligarControlos connects what they created, and
// reconstruirLinhas comes last because it needs both the table and the totals label.
DocumentoCompraDialog::DocumentoCompraDialog(ComprasStockWidget *ecra, const QString &tipo)
    : QDialog(ecra), m_ecra(ecra), m_db(ecra->db), m_tipo(tipo), m_compra(tipo == QLatin1String("CP"))
{
    setObjectName(QStringLiteral("editorDocumento"));
    setWindowTitle(m_compra ? t(QStringLiteral("cs.compra")) : t(QStringLiteral("cs.tipo_") + tipo));
    setStyleSheet(ComprasStockWidget::estilo());
    resize(980, 720);
    auto *v = new QVBoxLayout(this);
    v->setSpacing(8);
    construirBarraCabecalho(v);
    construirCabecalho(v);
    construirLinhaCodigo(v);
    construirTabela(v);
    construirRodape(v);
    ligarControlos();
    reconstruirLinhas();
    m_codigo->setFocus();
}

// ---- building ----

void DocumentoCompraDialog::construirBarraCabecalho(QVBoxLayout *v)
{
    auto *barraCab = new QHBoxLayout;
    // Empty while the header is open; alternarCabecalho writes the summary when the header is
    // folded.
    m_resumo = new QLabel;
    m_resumo->setObjectName(QStringLiteral("resumoCabecalho"));
    m_resumo->setTextFormat(Qt::PlainText);
    m_resumo->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px;"));
    // The same text that alternarCabecalho gives an open header, which is how the editor starts.
    m_botaoCab = new QPushButton(QStringLiteral("▲ ") + t(QStringLiteral("cs.cab_esconder")));
    m_botaoCab->setObjectName(QStringLiteral("botaoCabecalho"));
    barraCab->addWidget(m_resumo, 1);
    barraCab->addWidget(m_botaoCab);
    v->addLayout(barraCab);
}

// The header form: supplier, warehouses, exit reason, reference, notes and a purchase's options.
void DocumentoCompraDialog::construirCabecalho(QVBoxLayout *v)
{
    // Everything sits in one widget so that alternarCabecalho can hide it in one step. Several
    // fields exist only for some types, and other methods test their pointers instead of the type,
    // so a field that a type lacks must stay null.
    m_cabecalho = new QWidget;
    m_cabecalho->setObjectName(QStringLiteral("cabecalho"));
    auto *form = new QFormLayout(m_cabecalho);
    form->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_cabecalho);

    if (m_compra) {
        auto *linhaForn = new QWidget;
        auto *h = new QHBoxLayout(linhaForn);
        h->setContentsMargins(0, 0, 0, 0);
        m_fornecedor = new QComboBox;
        m_fornecedor->setObjectName(QStringLiteral("fornecedor"));
        auto *mais = new QPushButton(QStringLiteral("+"));
        mais->setObjectName(QStringLiteral("novoFornecedor"));
        mais->setFixedWidth(44);
        h->addWidget(m_fornecedor, 1);
        h->addWidget(mais);
        form->addRow(t(QStringLiteral("cs.fornecedor")), linhaForn);
        connect(mais, &QPushButton::clicked, this, &DocumentoCompraDialog::novoFornecedor);
    }
    const bool transferencia = m_tipo == QLatin1String("TR");
    // A transfer labels this same combo as the origin; it is sent as "armazem_id" for every type.
    m_armazem = comboArmazens(m_db, false);
    m_armazem->setObjectName(QStringLiteral("armazem"));
    form->addRow(t(transferencia ? QStringLiteral("cs.origem") : QStringLiteral("cs.armazem")), m_armazem);
    if (transferencia) {
        m_destino = comboArmazens(m_db, true);
        m_destino->setObjectName(QStringLiteral("destino"));
        // The combo arrives with the principal warehouse selected. The entry with id 0 goes in
        // front and is then selected explicitly, because inserting moves the selection along:
        // principal at index 1 would become index 2. The user thus has to pick the destination.
        m_destino->insertItem(0, t(QStringLiteral("cs.escolher_destino")), 0);
        m_destino->setCurrentIndex(0);
        form->addRow(t(QStringLiteral("cs.destino")), m_destino);
    }
    if (m_tipo == QLatin1String("SA")) {
        m_motivo = new QComboBox;
        m_motivo->setObjectName(QStringLiteral("motivo"));
        // The code is kept as data and is also the end of the translation key, so a new reason
        // needs a text under "cs.motivo_" plus its code.
        for (const char *m : {"consumo", "oferta", "devolucao", "outro"})
            m_motivo->addItem(t(QStringLiteral("cs.motivo_") + QLatin1String(m)), QLatin1String(m));
        form->addRow(t(QStringLiteral("cs.motivo")), m_motivo);
    }
    if (m_compra) {
        m_referencia = new QLineEdit;
        m_referencia->setObjectName(QStringLiteral("referencia"));
        m_referencia->setPlaceholderText(t(QStringLiteral("cs.referencia")));
        instalarTecladoAlfanumerico(m_referencia, t(QStringLiteral("cs.referencia")), this, 50);
        form->addRow(t(QStringLiteral("cs.referencia_curta")), m_referencia);
    }
    m_obs = new QLineEdit;
    m_obs->setObjectName(QStringLiteral("obs"));
    instalarTecladoAlfanumerico(m_obs, t(QStringLiteral("cs.obs")), this, 255);
    form->addRow(t(QStringLiteral("cs.obs")), m_obs);
    if (m_compra)
        construirOpcoesCompra(form);
}

// The two purchase options, remembered as shop settings.
void DocumentoCompraDialog::construirOpcoesCompra(QFormLayout *form)
{
    m_custosComIva = new QCheckBox(t(QStringLiteral("cs.custos_com_iva_opcao")));
    m_custosComIva->setObjectName(QStringLiteral("custosComIva"));
    // The two options differ in their default. This one is on only for "1", so a setting that is
    // absent leaves it off; the deposit box below is off only for "0", so it starts on, also
    // without a database. Both are set before ligarControlos connects them, so loading neither
    // writes the settings back nor converts any cost.
    m_custosComIva->setChecked(m_db && m_db->configStr(QStringLiteral("stock_custo_com_iva"), QStringLiteral("0"))
                                           == QLatin1String("1"));
    m_sdrAuto = new QCheckBox(t(QStringLiteral("cs.sdr_opcao")));
    m_sdrAuto->setObjectName(QStringLiteral("sdrAuto"));
    m_sdrAuto->setChecked(!m_db || m_db->configStr(QStringLiteral("stock_compra_sdr"), QStringLiteral("1"))
                                       != QLatin1String("0"));
    form->addRow(QString(), m_custosComIva);
    form->addRow(QString(), m_sdrAuto);
}

void DocumentoCompraDialog::construirLinhaCodigo(QVBoxLayout *v)
{
    auto *linhaCodigo = new QHBoxLayout;
    m_codigo = new QLineEdit;
    m_codigo->setObjectName(QStringLiteral("codigo"));
    m_codigo->setPlaceholderText(QStringLiteral("\U0001F50D ") + t(QStringLiteral("autovenda.ler_codigo")));
    m_codigo->setClearButtonEnabled(true);
    QLineEdit *codigo = m_codigo;
    // The callback emits the field's own returnPressed, so confirming on the on-screen keyboard
    // takes the same path as the Enter key and ends in codigoIntroduzido.
    instalarTecladoAlfanumerico(m_codigo, t(QStringLiteral("autovenda.ler_codigo")), this, 0,
                                [codigo] { emit codigo->returnPressed(); });
    m_pesquisar = new QPushButton(QStringLiteral("\U0001F50D ") + t(QStringLiteral("cs.pesquisar")));
    m_pesquisar->setObjectName(QStringLiteral("pesquisar"));
    linhaCodigo->addWidget(m_codigo, 1);
    linhaCodigo->addWidget(m_pesquisar);
    v->addLayout(linhaCodigo);
}

// A purchase: article, quantity, cost, VAT, total and remove; the other types:
// article, quantity and remove.
void DocumentoCompraDialog::construirTabela(QVBoxLayout *v)
{
    // The remove button takes the last column: index 5 for a purchase, 2 for the rest. Columns 2
    // to 4 hold cost, VAT and total only in a purchase, and code that uses these indexes must
    // allow for that.
    const int colunas = m_compra ? 6 : 3;
    m_colRemover = colunas - 1;
    m_tabela = new QTableWidget(0, colunas);
    m_tabela->setObjectName(QStringLiteral("linhas"));
    QStringList cab{t(QStringLiteral("cs.artigo")), t(QStringLiteral("cs.qtd"))};
    if (m_compra)
        cab << t(QStringLiteral("cs.custo")) << t(QStringLiteral("cs.iva")) << t(QStringLiteral("cs.total"));
    cab << QString();
    m_tabela->setHorizontalHeaderLabels(cab);
    m_tabela->verticalHeader()->setVisible(false);
    m_tabela->verticalHeader()->setDefaultSectionSize(38);
    m_tabela->setSelectionMode(QAbstractItemView::NoSelection);
    m_tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed widths from the header and a wide value: a column sized to its
    // contents would measure every row again at each keystroke.
    m_tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    const QFontMetrics fm(m_tabela->font());
    // The sample stands for a wide amount, and the 28 pixels leave room around it. Each column
    // takes the wider of the sample and its own title, except the remove column with its 48.
    const int valor = fm.horizontalAdvance(QStringLiteral("€ 00000,0000")) + 28;
    for (int c = 1; c < colunas; ++c) {
        const bool remover = c == colunas - 1;
        const QString titulo = c < cab.size() ? cab.at(c) : QString();
        m_tabela->setColumnWidth(c, remover ? 48 : qMax(valor, fm.horizontalAdvance(titulo) + 28));
    }
    v->addWidget(m_tabela, 1);
}

void DocumentoCompraDialog::construirRodape(QVBoxLayout *v)
{
    // Created for every type and only hidden outside purchases, because atualizarTotais writes to
    // it in all cases.
    m_totais = new QLabel;
    m_totais->setObjectName(QStringLiteral("totais"));
    m_totais->setTextFormat(Qt::PlainText);
    m_totais->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_totais->setStyleSheet(QStringLiteral("color: " COR_CINZA_100 "; font-size: 14px; font-weight: bold;"));
    m_totais->setVisible(m_compra);
    v->addWidget(m_totais);

    auto *botoes = new QHBoxLayout;
    auto *cancelar = new QPushButton(t(QStringLiteral("cs.cancelar")));
    m_gravar = new QPushButton(t(QStringLiteral("cs.gravar")));
    m_gravar->setObjectName(QStringLiteral("primario"));
    botoes->addWidget(cancelar);
    botoes->addStretch();
    botoes->addWidget(m_gravar);
    v->addLayout(botoes);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Connects the controls once they all exist and hold their first values. Connecting earlier would
// let the loading of the options run the handlers.
void DocumentoCompraDialog::ligarControlos()
{
    connect(m_codigo, &QLineEdit::returnPressed, this, &DocumentoCompraDialog::codigoIntroduzido);
    // An empty search text opens the article picker without a filter from the code field;
    // codigoIntroduzido passes the code that was not found.
    connect(m_pesquisar, &QPushButton::clicked, this,
            [this]() { adicionarEscolhidos(m_ecra->marcarArtigos(this, QString())); });
    connect(m_botaoCab, &QPushButton::clicked, this, &DocumentoCompraDialog::alternarCabecalho);
    // The two option boxes are created together, so one test covers both.
    if (m_custosComIva) {
        connect(m_custosComIva, &QCheckBox::toggled, this, &DocumentoCompraDialog::custosComIvaAlterado);
        // Switching the deposit leaves the lines alone. The choice is saved, and atualizarTotais
        // then adds or drops the deposit row.
        connect(m_sdrAuto, &QCheckBox::toggled, this, [this](bool ligado) {
            guardarDefinicao(QStringLiteral("stock_compra_sdr"), ligado);
            atualizarTotais();
        });
    }
    connect(m_gravar, &QPushButton::clicked, this, &DocumentoCompraDialog::gravarDocumento);
}

// ---- lines and totals ----

bool DocumentoCompraDialog::custosComIva() const
{
    // False for any type without the box, so the callers need not ask whether this is a purchase.
    return m_custosComIva && m_custosComIva->isChecked();
}

// Asks the database for the deposit of one unit of the article and keeps the answer for as long as
// the editor is open. Since atualizarTotais runs at each keystroke, asking every time would mean a
// query per line and key. The caller must have checked m_db.
QVariantMap DocumentoCompraDialog::sdrDoArtigo(int artigoId)
{
    auto it = m_sdrPorArtigo.constFind(artigoId);
    if (it != m_sdrPorArtigo.cend())
        return it.value();
    const QVariantMap r = m_db->compraSdrQml(
        {QVariantMap{{QStringLiteral("artigo_id"), artigoId}, {QStringLiteral("quantidade"), 1.0}}});
    // The answer is stored even when it is empty, so an article without a deposit is not asked for
    // again.
    m_sdrPorArtigo.insert(artigoId, r);
    return r;
}

// What compraSdrQml answers for the whole list, summed from each article's answer;
// empty unless a purchase with the deposit box ticked.
QVariantMap DocumentoCompraDialog::sdrDasLinhas()
{
    QVariantMap sdr;
    // The database test also protects sdrDoArtigo, which uses m_db directly.
    if (!m_compra || !m_sdrAuto || !m_sdrAuto->isChecked() || !m_db)
        return sdr;
    double qtd = 0.0;
    bool manual = false;
    for (const LinhaDocumentoStock &l : std::as_const(m_linhas)) {
        // Written as a negated comparison so that a quantity that is not a number is skipped too,
        // along with zero and negative ones.
        if (l.artigo_id < 1 || !(l.quantidade > 0.0))
            continue;
        const QVariantMap a = sdrDoArtigo(l.artigo_id);
        // The first answer that is not empty supplies the fields that do not depend on quantity;
        // "qtd" and "manual" are overwritten after the loop.
        if (sdr.isEmpty())
            sdr = a;
        manual = manual || a.value(QStringLiteral("manual")).toBool();
        // The answers are for one unit, so they are scaled by the line: an article with 2 deposits
        // per unit and quantity 3 gives 6, and one with 1 per unit and quantity 4 brings the sum
        // to 10.
        qtd += a.value(QStringLiteral("qtd")).toDouble() * l.quantidade;
    }
    // Written even when no line counted, so the result then holds a quantity of 0 and not nothing
    // at all.
    sdr.insert(QStringLiteral("qtd"), arredondarOuZero(qtd, 3));
    sdr.insert(QStringLiteral("manual"), manual);
    return sdr;
}

// Touches only the total cells, the deposit row, the label and the cost header.
void DocumentoCompraDialog::atualizarTotais()
{
    // Works from m_linhas and not from the texts of the table, so a handler must store its value
    // in the line before calling this.
    const TotaisDocumentoStock tt = calcularTotaisDocumento(m_linhas, custosComIva(), sdrDasLinhas());
    const int n = int(m_linhas.size());
    if (m_compra) {
        // Only the texts that change are written (a keystroke changes one line).
        for (int i = 0; i < n && i < m_tabela->rowCount(); ++i)
            if (QTableWidgetItem *it = m_tabela->item(i, 4)) {
                const QString txt = AppFiscal::fmtMoeda(tt.totalLinha.value(i));
                if (it->text() != txt)
                    it->setText(txt);
            }
        // The deposit row lies just below the last line, at index n, and has no entry in m_linhas.
        // Setting the row count both adds it and takes it away, so with three lines the table has
        // four rows or three.
        m_tabela->setRowCount(tt.linhaSdr ? n + 1 : n);
        if (tt.linhaSdr) {
            definirCelulaSdr(n, 0, QStringLiteral("\u267B ") + tt.sdrDesignacao + QStringLiteral("  (")
                                       + t(QStringLiteral("cs.sdr_auto")) + QLatin1Char(')'),
                             false);
            definirCelulaSdr(n, 1, textoQuantidade(tt.sdrQtd), true);
            definirCelulaSdr(n, 2, textoCusto(tt.sdrValor), true);
            definirCelulaSdr(n, 3, QStringLiteral("0"), true);
            definirCelulaSdr(n, 4, AppFiscal::fmtMoeda(tt.sdrTotal), true);
            // The last cell stays without a button: the deposit follows from the lines and is
            // switched off through its box, not removed like a line.
            definirCelulaSdr(n, 5, QString(), false);
        }
        const QString cabCusto = t(custosComIva() ? QStringLiteral("cs.custo_c_iva") : QStringLiteral("cs.custo"));
        const QTableWidgetItem *h = m_tabela->horizontalHeaderItem(2);
        // A new header item is made only when the title changes, not at each keystroke.
        if (!h || h->text() != cabCusto)
            m_tabela->setHorizontalHeaderItem(2, new QTableWidgetItem(cabCusto));
    }
    const QString resumo = t(QStringLiteral("cs.total_sem_iva")) + QLatin1Char(' ') + AppFiscal::fmtMoeda(tt.semIva)
                    + QStringLiteral("    ") + t(QStringLiteral("cs.total_iva")) + QLatin1Char(' ')
                    + AppFiscal::fmtMoeda(tt.iva) + QStringLiteral("    ") + t(QStringLiteral("cs.total"))
                    + QLatin1Char(' ') + AppFiscal::fmtMoeda(tt.total);
    if (m_totais->text() != resumo)
        m_totais->setText(resumo);
}

// Writes one cell of the deposit row and leaves it alone if it already shows this text. setItem
// deletes the item that was there, so the old pointer must not be used afterwards.
void DocumentoCompraDialog::definirCelulaSdr(int linha, int coluna, const QString &texto, bool direita)
{
    QTableWidgetItem *atual = m_tabela->item(linha, coluna);
    if (atual && !m_tabela->cellWidget(linha, coluna) && atual->text() == texto)
        return;
    QTableWidgetItem *it = criarItemTabela(texto, direita);
    it->setForeground(QBrush(QColor(QStringLiteral(COR_AZUL_CLARO))));
    // A widget in a cell covers its item. If a field or a button were still there, the deposit
    // text would be hidden behind it.
    m_tabela->removeCellWidget(linha, coluna);
    m_tabela->setItem(linha, coluna, it);
}

// One row's cells and handlers; the row must exist.
void DocumentoCompraDialog::montarLinha(int i)
{
    // A reference into m_linhas, good only while this method runs. The lambdas therefore keep the
    // index i and look the line up again.
    const LinhaDocumentoStock &l = m_linhas.at(i);
    m_tabela->setItem(i, 0, new QTableWidgetItem(l.designacao));
    auto *qtd = campoLinha(textoQuantidade(l.quantidade));
    qtd->setObjectName(QStringLiteral("qtd"));
    instalarTecladoNumerico(qtd, t(QStringLiteral("cs.qtd")) + QStringLiteral(" — ") + l.designacao, this, true, 2,
                            false);
    m_tabela->setCellWidget(i, 1, qtd);
    // Each field sets its value of the line and the totals follow; the table is not rebuilt.
    connect(qtd, &QLineEdit::textChanged, this, [this, i](const QString &txt) {
        // After removerLinha the list is shorter than the table until the rebuild. With three
        // lines and one removed, the fields of row 2 still carry i = 2, and this test keeps them
        // from reaching past the end. The cost and VAT handlers need it for the same reason.
        if (i < m_linhas.size()) {
            m_linhas[i].quantidade = lerNumero(txt);
            atualizarTotais();
        }
    });
    if (m_compra) {
        // The text is set on creation, before the connection, so filling a row does not count as
        // an edit.
        auto *custo = campoLinha(textoCusto(l.custo));
        custo->setObjectName(QStringLiteral("custo"));
        instalarTecladoNumerico(custo,
                                t(custosComIva() ? QStringLiteral("cs.custo_c_iva") : QStringLiteral("cs.custo"))
                                    + QStringLiteral(" — ") + l.designacao,
                                this, false, 4, true);
        m_tabela->setCellWidget(i, 2, custo);
        connect(custo, &QLineEdit::textChanged, this, [this, i](const QString &txt) {
            if (i < m_linhas.size()) {
                m_linhas[i].custo = lerNumero(txt);
                atualizarTotais();
            }
        });
        auto *iva = campoLinha(textoTaxa(l.iva));
        iva->setObjectName(QStringLiteral("iva"));
        instalarTecladoNumerico(iva, t(QStringLiteral("cs.iva")) + QStringLiteral(" — ") + l.designacao, this, false,
                                2, false, true);
        m_tabela->setCellWidget(i, 3, iva);
        connect(iva, &QLineEdit::textChanged, this, [this, i](const QString &txt) {
            if (i < m_linhas.size()) {
                m_linhas[i].iva = lerNumero(txt);
                atualizarTotais();
            }
        });
        // An empty item that atualizarTotais fills later. It has to exist, because that method
        // only writes to items it finds.
        m_tabela->setItem(i, 4, criarItemTabela(QString(), true));
    }
    auto *remover = new QPushButton(QStringLiteral("\U0001F5D1"));
    remover->setObjectName(QStringLiteral("linhaX"));
    m_tabela->setCellWidget(i, m_colRemover, remover);
    connect(remover, &QPushButton::clicked, this, [this, i]() { removerLinha(i); });
}

// Builds the whole table again from m_linhas. Going through zero rows deletes the old fields
// together with their handlers, which hold outdated indexes, and also the deposit row, which
// atualizarTotais then puts back.
void DocumentoCompraDialog::reconstruirLinhas()
{
    m_tabela->setRowCount(0);
    m_tabela->setRowCount(int(m_linhas.size()));
    for (int i = 0; i < m_linhas.size(); ++i)
        montarLinha(i);
    atualizarTotais();
}

// The rebuild deletes the clicked button, so it runs after the click.
void DocumentoCompraDialog::removerLinha(int i)
{
    // The line leaves the list at once and only the table waits. The test covers a second click
    // that arrives before the rebuild, with an index that is already beyond the end.
    if (i < m_linhas.size())
        m_linhas.removeAt(i);
    // With this as the context object, the call is dropped if the editor is destroyed before the
    // timer fires.
    QTimer::singleShot(0, this, [this]() { reconstruirLinhas(); });
}

// ---- adding articles and the header controls ----

// A new article appends its row; one already listed changes its row only.
void DocumentoCompraDialog::adicionarLinha(const QVariantMap &a, double q, double c)
{
    // A negative c means that no cost was given. A listed article then keeps the cost of its line,
    // and a new one takes the cost of its record. A cost of zero is a real value and is stored.
    const int id = a.value(QStringLiteral("id")).toInt();
    for (int i = 0; i < m_linhas.size(); ++i) {
        LinhaDocumentoStock &l = m_linhas[i];
        if (l.artigo_id != id)
            continue;
        l.quantidade += q;
        if (c >= 0.0)
            l.custo = arredondarOuZero(c, 4);
        if (auto *e = qobject_cast<QLineEdit *>(m_tabela->cellWidget(i, 1))) {
            // Without the blocker, setText would run the field's own handler, which would read the
            // formatted text back into the line and work out the totals a further time.
            const QSignalBlocker b(e);
            e->setText(textoQuantidade(l.quantidade));
        }
        // Outside purchases column 2 holds the remove button, so the cast gives null and nothing
        // is written.
        if (auto *e = qobject_cast<QLineEdit *>(m_tabela->cellWidget(i, 2))) {
            const QSignalBlocker b(e);
            e->setText(textoCusto(l.custo));
        }
        atualizarTotais();
        return;
    }
    LinhaDocumentoStock l;
    l.artigo_id = id;
    l.designacao = a.value(QStringLiteral("designacao")).toString();
    l.quantidade = q;
    l.iva = a.value(QStringLiteral("iva_compra")).toDouble();
    const double custoArtigo = a.value(QStringLiteral("custo")).toDouble();
    // The article's cost is held without VAT, so it is raised when the costs are shown with it: 10
    // at 23 % becomes 12.3. A cost given by the caller is already in the form the table shows and
    // is not converted.
    l.custo = arredondarOuZero(c >= 0.0 ? c : (custosComIva() ? custoArtigo * (l.iva / 100.0 + 1.0) : custoArtigo), 4);
    m_linhas.append(l);
    const int n = int(m_linhas.size());
    // If the deposit row is showing, the table already has n rows and the new line would be built
    // on its cells. With two lines and a deposit there are three rows: the count goes to 2 and
    // back to 3, which leaves an empty row for the new line.
    m_tabela->setRowCount(n - 1); // drops the deposit row
    m_tabela->setRowCount(n);
    montarLinha(n - 1);
    // Fills the total of the new row and puts the deposit row back below it.
    atualizarTotais();
}

// Asks the quantity (times a pack barcode's units) and, for a purchase, the unit cost.
void DocumentoCompraDialog::perguntarQtdCusto(const QVariantMap &a)
{
    const double qa = a.value(QStringLiteral("quantidade")).toDouble();
    // The units in one pack. A missing or zero quantity counts as 1, so a plain article is not
    // multiplied.
    const double f = qa > 0.0 ? qa : 1.0;
    const QString designacao = a.value(QStringLiteral("designacao")).toString();
    QString titulo = t(QStringLiteral("cs.qtd")) + QStringLiteral(" — ") + designacao;
    if (f != 1.0)
        titulo += QStringLiteral("  (× ") + textoQuantidade(f) + QLatin1Char(')');
    const double q = pedirQuantidade(this, titulo, false);
    // Also covers a cancelled question, as long as it answers with nothing above zero; the article
    // is then not added.
    if (!(q > 0.0))
        return;
    // Stays at -1 for a warehouse movement and when the cost question is refused. The line is
    // added all the same, with the cost that adicionarLinha chooses for a negative value.
    double custo = -1.0;
    if (m_compra) {
        // The proposed cost is that of the article, with VAT if the option is on. If the article
        // is already in the list, the cost of its line replaces the proposal, and it needs no
        // conversion because it is held as shown.
        double c = a.value(QStringLiteral("custo")).toDouble();
        if (custosComIva())
            c *= a.value(QStringLiteral("iva_compra")).toDouble() / 100.0 + 1.0;
        const int id = a.value(QStringLiteral("id")).toInt();
        for (const LinhaDocumentoStock &l : std::as_const(m_linhas))
            if (l.artigo_id == id) {
                c = l.custo;
                break;
            }
        // Never shown; it only carries the proposed text into the numeric keypad and the answer
        // back.
        QLineEdit campo(textoCusto(c));
        QString tc = t(custosComIva() ? QStringLiteral("cs.custo_c_iva") : QStringLiteral("cs.custo"))
            + QStringLiteral(" — ") + designacao;
        if (f != 1.0)
            tc += QStringLiteral("  (") + t(QStringLiteral("cs.custo_por_unidade")) + QLatin1Char(')');
        if (abrirTecladoNumerico(&campo, tc, this, false, false, 4, true))
            custo = lerNumero(campo.text());
    }
    // Packs times units: 2 packs of 6 add 12. The cost is not multiplied, since it was asked per
    // unit.
    adicionarLinha(a, f * q, custo);
}

// One article is worth a question about quantity and cost; several at once go in with quantity 1
// and their own cost, to be corrected in the table. An empty choice does nothing.
void DocumentoCompraDialog::adicionarEscolhidos(const QVariantList &artigos)
{
    if (artigos.size() == 1) {
        perguntarQtdCusto(artigos.first().toMap());
        return;
    }
    for (const QVariant &v : artigos)
        adicionarLinha(v.toMap(), 1.0, -1.0);
}

void DocumentoCompraDialog::codigoIntroduzido()
{
    const QString c = m_codigo->text().trimmed();
    // Cleared before the lookup and its dialogs, so that the next code read starts in an empty
    // field.
    m_codigo->clear();
    if (c.isEmpty() || !m_db)
        return;
    const QVariantMap a = m_db->stockArtigoPorCodigoQml(c);
    // An unknown code becomes the search text of the article picker, so what was typed may also be
    // part of a name.
    if (a.value(QStringLiteral("encontrado")).toBool())
        perguntarQtdCusto(a);
    else
        adicionarEscolhidos(m_ecra->marcarArtigos(this, c));
    // Back to the code field after the dialogs, so that articles can be read one after another.
    m_codigo->setFocus();
}

// The saved supplier becomes the choice (an inactive one is not offered).
void DocumentoCompraDialog::novoFornecedor()
{
    int id = 0;
    // editarFornecedor returns the id of the saved record through the pointer; if the form is left
    // without saving, nothing changes here.
    if (!m_ecra->editarFornecedor(QVariantMap(), &id) || !m_db)
        return;
    const QVariantMap f = m_db->fornecedorFicha(id);
    const QString uid = f.value(QStringLiteral("uid")).toString();
    m_ecra->recarregarFornecedores(uid);
    // findData avoids a second entry for a supplier that is already in the combo; in that case the
    // current choice is not touched.
    if (!uid.isEmpty() && f.value(QStringLiteral("ativo")).toBool() && m_fornecedor->findData(uid) < 0) {
        m_fornecedor->addItem(f.value(QStringLiteral("nome")).toString(), uid);
        m_fornecedor->setCurrentIndex(m_fornecedor->count() - 1);
    }
}

// Folds the header away into a one-line summary, or shows it again.
void DocumentoCompraDialog::alternarCabecalho()
{
    // isHidden tells whether the widget itself was hidden. isVisible would also be false while the
    // dialog is not on the screen, and the toggle would then go the wrong way.
    m_cabecalho->setVisible(m_cabecalho->isHidden());
    const bool visivel = !m_cabecalho->isHidden();
    m_botaoCab->setText(visivel ? QStringLiteral("▲ ") + t(QStringLiteral("cs.cab_esconder"))
                                : QStringLiteral("▼ ") + t(QStringLiteral("cs.cab_mostrar")));
    // The parts follow the order of the form, and a field that this type lacks is left out. A
    // transfer, for example, reads as origin, then an arrow and the destination.
    QStringList partes;
    if (m_fornecedor)
        partes << (m_fornecedor->currentIndex() <= 0 ? t(QStringLiteral("cs.escolher_fornecedor"))
                                                     : m_fornecedor->currentText());
    partes << m_armazem->currentText();
    if (m_destino)
        partes << QStringLiteral("→ ") + m_destino->currentText();
    if (m_custosComIva)
        partes << t(m_custosComIva->isChecked() ? QStringLiteral("cs.custos_com_iva")
                                                : QStringLiteral("cs.custos_sem_iva"));
    m_resumo->setText(visivel ? QString() : partes.join(QStringLiteral("  ·  ")));
}

// Stores an option as "1" or "0", the values construirOpcoesCompra compares with. If it cannot be
// stored the user is told, but the box keeps its state and still holds for this document.
void DocumentoCompraDialog::guardarDefinicao(const QString &chave, bool ligado)
{
    if (m_db && !m_db->configSet(chave, ligado ? QStringLiteral("1") : QStringLiteral("0")))
        I18n::avisar(this, windowTitle(), t(QStringLiteral("cs.erro_definicao")));
}

// Every line's cost is shown again with or without its VAT.
void DocumentoCompraDialog::custosComIvaAlterado(bool ligado)
{
    for (LinhaDocumentoStock &l : m_linhas) {
        const double fator = ivaLinhaGravado(l) / 100.0 + 1.0;
        const double c = custoLinhaGravado(l);
        l.custo = arredondarOuZero(ligado ? c * fator : c / fator, 4);
    }
    guardarDefinicao(QStringLiteral("stock_custo_com_iva"), ligado);
    // A rebuild and not just new totals, because the cost fields need new texts and their keypad
    // titles say whether VAT is included.
    reconstruirLinhas();
}

// ---- the save ----

// The lines with a quantity above 0, as both save calls take them; a cost
// typed with VAT travels as typed, and the purchase save computes the line
// from it as the totals here do.
QVariantList DocumentoCompraDialog::entradasDocumento() const
{
    QVariantList entradas;
    for (const LinhaDocumentoStock &l : m_linhas) {
        // The same test as in sdrDasLinhas, so a line that is not sent brings no deposit into the
        // totals either.
        if (!(l.quantidade > 0.0))
            continue;
        // "custo_unit" is without VAT whichever way the costs are shown. "custo_com_iva" is added
        // only when they were typed with it, so its presence tells the two cases apart.
        QVariantMap e{{QStringLiteral("artigo_id"), l.artigo_id},
                      {QStringLiteral("quantidade"), l.quantidade},
                      {QStringLiteral("custo_unit"), custoUnitSemIva(l, custosComIva())},
                      {QStringLiteral("iva"), ivaLinhaGravado(l)}};
        if (custosComIva())
            e.insert(QStringLiteral("custo_com_iva"), custoLinhaGravado(l));
        entradas.append(e);
    }
    return entradas;
}

// A purchase from a supplier that may be paid from the drawer: asks how. False
// when the question was cancelled; pagamento becomes "caixa" for the drawer.
bool DocumentoCompraDialog::perguntarPagamento(const QString &uid, QString &pagamento)
{
    const QVariantMap info = m_db->compraPagamentoInfoQml(uid);
    const QString vence = textoData(info.value(QStringLiteral("vencimento")).toString());
    // Without permission for the drawer there is nothing to ask: the method returns true and
    // pagamento keeps the value the caller put in it.
    if (!info.value(QStringLiteral("caixaPermitida")).toBool())
        return true;
    const bool aberta = info.value(QStringLiteral("caixaAberta")).toBool();
    QString txt = t(QStringLiteral("cs.pag_pergunta")) + QStringLiteral("\n\n") + m_totais->text();
    if (!aberta)
        txt += QStringLiteral("\n\n⚠ ") + t(QStringLiteral("erro.caixa_nao_aberta"));
    QMessageBox box(QMessageBox::Question, windowTitle(), txt, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("perguntaPagamento"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *bCaixa = box.addButton(QStringLiteral("💶 ") + t(QStringLiteral("cs.pag_caixa")), QMessageBox::AcceptRole);
    bCaixa->setObjectName(QStringLiteral("pagCaixa"));
    // With the drawer closed the cash button is still shown but disabled, and the text above says
    // why.
    bCaixa->setEnabled(aberta);
    QPushButton *bCc = box.addButton(QStringLiteral("📒 ") + t(QStringLiteral("cs.pag_cc"), {{QStringLiteral("data"), vence}}),
                                     QMessageBox::AcceptRole);
    bCc->setObjectName(QStringLiteral("pagCc"));
    QPushButton *bCancelar = box.addButton(t(QStringLiteral("cs.cancelar")), QMessageBox::RejectRole);
    bCancelar->setObjectName(QStringLiteral("pagCancelar"));
    // Makes the Escape key and the window's close button count as a cancel, which gravarDocumento
    // takes as a reason not to save.
    box.setEscapeButton(bCancelar);
    // The box sizes its buttons before the editor's sheet sets their font.
    for (QAbstractButton *b : box.buttons()) {
        // Polishing applies the style sheet to the button first, so the text is measured in the
        // font it will be drawn with.
        b->ensurePolished();
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 32);
    }
    box.exec();
    // Both payment buttons have the accept role, so the role cannot tell them apart and the
    // clicked button itself is compared. Anything but these two is a cancel.
    if (box.clickedButton() == bCaixa)
        pagamento = QStringLiteral("caixa");
    else if (box.clickedButton() != bCc)
        return false;
    return true;
}

// Saves the document and closes the editor; a refusal leaves it as it was.
void DocumentoCompraDialog::gravarDocumento()
{
    // The lines are checked before the payment question, so nobody is asked how to pay for an
    // empty document.
    const QVariantList entradas = entradasDocumento();
    if (entradas.isEmpty()) {
        mostrarMensagem(this, QMessageBox::Warning, t(QStringLiteral("stock.erro_sem_linhas")));
        return;
    }
    if (!m_db)
        return;
    QVariantMap r;
    if (m_compra) {
        // Payment on account is the starting value. It stands when no supplier is chosen, in which
        // case no question is asked, and when the supplier does not allow the drawer.
        QString pagamento = QStringLiteral("cc");
        const QString uid = m_fornecedor->currentData().toString();
        if (!uid.isEmpty() && !perguntarPagamento(uid, pagamento))
            return;
        r = m_db->compraGravarQml(QVariantMap{{QStringLiteral("fornecedor_uid"), uid},
                                              {QStringLiteral("armazem_id"), m_armazem->currentData()},
                                              {QStringLiteral("referencia"), m_referencia->text()},
                                              {QStringLiteral("obs"), m_obs->text()},
                                              {QStringLiteral("linhas"), entradas},
                                              {QStringLiteral("sdr"), m_sdrAuto && m_sdrAuto->isChecked()},
                                              {QStringLiteral("pagamento"), pagamento}},
                                  m_ecra->operadorId);
    } else {
        // A movement always sends the same keys: the destination is 0 when the type has none, and
        // the reason is empty unless there is a reason combo.
        r = m_db->movArmazemGravarQml(
            QVariantMap{{QStringLiteral("tipo"), m_tipo},
                        {QStringLiteral("armazem_id"), m_armazem->currentData()},
                        {QStringLiteral("destino_id"), m_destino ? m_destino->currentData() : QVariant(0)},
                        {QStringLiteral("motivo"), m_motivo ? m_motivo->currentData().toString() : QString()},
                        {QStringLiteral("obs"), m_obs->text()},
                        {QStringLiteral("linhas"), entradas}},
            m_ecra->operadorId);
    }
    // The editor stays open with its lines and header, so the user can correct the cause and save
    // again.
    if (!r.value(QStringLiteral("ok")).toBool()) {
        mostrarMensagem(this, QMessageBox::Warning, r.value(QStringLiteral("erro")).toString());
        return;
    }
    QString msg = t(QStringLiteral("cs.gravado"), {{QStringLiteral("ref"), r.value(QStringLiteral("ref"))}});
    if (m_compra)
        msg += QLatin1Char('\n')
            + (r.value(QStringLiteral("pagamento")).toString() == QLatin1String("caixa")
                   ? t(QStringLiteral("cs.pag_feito_caixa"))
                   : t(QStringLiteral("cs.pag_feito_cc"),
                       {{QStringLiteral("data"), textoData(r.value(QStringLiteral("vencimento")).toString())}}));
    // Shown while the editor is still open, since the box uses it as parent and takes its title;
    // accept then closes it.
    mostrarMensagem(this, QMessageBox::Information, msg);
    accept();
}
