// The editor of a new purchase or warehouse document: header, lines, totals
// with the automatic deposit row, and the save with its payment question.
#include "ui/stock/ComprasStockWidget.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHash>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using I18n::t;

namespace {

using Linhas = QList<LinhaDocumentoStock>;

// Each entry carries the warehouse id as its data, which is what the save sends. If several are
// flagged as principal the last one wins; if none is, the combo box stays on the first entry,
// which Qt selects by itself when it is added.
QComboBox *comboArmazens(DatabaseManager *db, bool todos)
{
    auto *cb = new QComboBox;
    const QVariantList lista = db ? db->stockArmazensQml(todos) : QVariantList();
    int principal = -1;
    for (const QVariant &v : lista) {
        const QVariantMap a = v.toMap();
        cb->addItem(a.value(QStringLiteral("nome")).toString(), a.value(QStringLiteral("id")).toInt());
        if (a.value(QStringLiteral("principal")).toBool())
            principal = cb->count() - 1;
    }
    if (principal >= 0)
        cb->setCurrentIndex(principal);
    return cb;
}

// Shows database texts as plain text under the window title of pai, so pai should be the dialog
// and not an untitled child widget.
void mostrarMensagem(QWidget *pai, QMessageBox::Icon icone, const QString &texto)
{
    QMessageBox box(icone, pai->windowTitle(), texto, QMessageBox::Ok, pai);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

// Builds one modal editor for all document types. The lines live in a shared list, which the cell
// handlers change and atualizarTotais turns into amounts; reconstruir redraws the table when row
// numbers shift, and the save handler reads the list, not the table. Nothing is written to the
// document tables before that save, but the two purchase options are stored as settings as soon as
// they are toggled.
void ComprasStockWidget::editarDocumento(const QString &tipo)
{
    const bool compra = tipo == QLatin1String("CP");
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("editorDocumento"));
    dlg.setWindowTitle(compra ? t(QStringLiteral("cs.compra")) : t(QStringLiteral("cs.tipo_") + tipo));
    dlg.setStyleSheet(estilo());
    dlg.resize(980, 720);
    auto *v = new QVBoxLayout(&dlg);
    v->setSpacing(8);

    // header bar: summary and fold button
    auto *barraCab = new QHBoxLayout;
    auto *resumo = new QLabel;
    resumo->setObjectName(QStringLiteral("resumoCabecalho"));
    resumo->setTextFormat(Qt::PlainText);
    resumo->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px;"));
    auto *botaoCab = new QPushButton(QStringLiteral("▲ ") + t(QStringLiteral("cs.cab_esconder")));
    botaoCab->setObjectName(QStringLiteral("botaoCabecalho"));
    barraCab->addWidget(resumo, 1);
    barraCab->addWidget(botaoCab);
    v->addLayout(barraCab);

    auto *cabecalho = new QWidget;
    cabecalho->setObjectName(QStringLiteral("cabecalho"));
    auto *form = new QFormLayout(cabecalho);
    form->setContentsMargins(0, 0, 0, 0);
    v->addWidget(cabecalho);

    // These stay null when the document type has no such field. The handlers below serve all
    // types, so they must test a pointer before using it unless they are already inside a purchase
    // branch.
    QComboBox *fornecedor = nullptr;
    QComboBox *destino = nullptr;
    QComboBox *motivo = nullptr;
    QLineEdit *referencia = nullptr;
    QCheckBox *custosComIva = nullptr;
    QCheckBox *sdrAuto = nullptr;
    if (compra) {
        auto *linhaForn = new QWidget;
        auto *h = new QHBoxLayout(linhaForn);
        h->setContentsMargins(0, 0, 0, 0);
        fornecedor = new QComboBox;
        fornecedor->setObjectName(QStringLiteral("fornecedor"));
        auto *mais = new QPushButton(QStringLiteral("+"));
        mais->setObjectName(QStringLiteral("novoFornecedor"));
        mais->setFixedWidth(44);
        h->addWidget(fornecedor, 1);
        h->addWidget(mais);
        form->addRow(t(QStringLiteral("cs.fornecedor")), linhaForn);
        // The member has to point at the new chooser before the refill, which returns at once
        // while it is null.
        comboFornecedores = fornecedor;
        recarregarFornecedores(QString());
        // criarFornecedorCompra: the saved supplier becomes the choice (an inactive one is not offered).
        connect(mais, &QPushButton::clicked, &dlg, [this, fornecedor]() {
            int id = 0;
            // A cancelled supplier editor leaves the present choice alone, because the refill that
            // would reset it comes after this return.
            if (!editarFornecedor(QVariantMap(), &id) || !db)
                return;
            const QVariantMap f = db->fornecedorFicha(id);
            const QString uid = f.value(QStringLiteral("uid")).toString();
            recarregarFornecedores(uid);
            // Covers an active supplier that the refreshed list did not bring: it is appended and
            // selected by hand. An inactive one is skipped, and the chooser stays on its prompt.
            if (!uid.isEmpty() && f.value(QStringLiteral("ativo")).toBool() && fornecedor->findData(uid) < 0) {
                fornecedor->addItem(f.value(QStringLiteral("nome")).toString(), uid);
                fornecedor->setCurrentIndex(fornecedor->count() - 1);
            }
        });
    }
    QComboBox *armazem = comboArmazens(db, false);
    armazem->setObjectName(QStringLiteral("armazem"));
    form->addRow(t(tipo == QLatin1String("TR") ? QStringLiteral("cs.origem") : QStringLiteral("cs.armazem")), armazem);
    if (tipo == QLatin1String("TR")) {
        destino = comboArmazens(db, true);
        destino->setObjectName(QStringLiteral("destino"));
        // The prompt carries id 0. Inserting it moves the principal warehouse that comboArmazens
        // selected one place down, still current, so index 0 has to be set explicitly to make the
        // user choose a destination.
        destino->insertItem(0, t(QStringLiteral("cs.escolher_destino")), 0);
        destino->setCurrentIndex(0);
        form->addRow(t(QStringLiteral("cs.destino")), destino);
    }
    if (tipo == QLatin1String("SA")) {
        motivo = new QComboBox;
        motivo->setObjectName(QStringLiteral("motivo"));
        // The code is kept as item data and the translation as text, so the saved reason does not
        // depend on the language of the screen.
        for (const char *m : {"consumo", "oferta", "devolucao", "outro"})
            motivo->addItem(t(QStringLiteral("cs.motivo_") + QLatin1String(m)), QLatin1String(m));
        form->addRow(t(QStringLiteral("cs.motivo")), motivo);
    }
    if (compra) {
        referencia = new QLineEdit;
        referencia->setObjectName(QStringLiteral("referencia"));
        referencia->setPlaceholderText(t(QStringLiteral("cs.referencia")));
        instalarTecladoAlfanumerico(referencia, t(QStringLiteral("cs.referencia")), &dlg, 50);
        form->addRow(t(QStringLiteral("cs.referencia_curta")), referencia);
    }
    auto *obs = new QLineEdit;
    obs->setObjectName(QStringLiteral("obs"));
    instalarTecladoAlfanumerico(obs, t(QStringLiteral("cs.obs")), &dlg, 255);
    form->addRow(t(QStringLiteral("cs.obs")), obs);
    if (compra) {
        custosComIva = new QCheckBox(t(QStringLiteral("cs.custos_com_iva_opcao")));
        custosComIva->setObjectName(QStringLiteral("custosComIva"));
        // Only a stored "1" ticks this box, whereas the deposit box below is ticked by anything
        // but "0"; without a database they start off and on. Both are set before their toggled
        // handlers are connected, so opening the editor does not write the settings back.
        custosComIva->setChecked(db && db->configStr(QStringLiteral("stock_custo_com_iva"), QStringLiteral("0"))
                                              == QLatin1String("1"));
        sdrAuto = new QCheckBox(t(QStringLiteral("cs.sdr_opcao")));
        sdrAuto->setObjectName(QStringLiteral("sdrAuto"));
        sdrAuto->setChecked(!db || db->configStr(QStringLiteral("stock_compra_sdr"), QStringLiteral("1"))
                                       != QLatin1String("0"));
        form->addRow(QString(), custosComIva);
        form->addRow(QString(), sdrAuto);
    }

    // code row
    auto *linhaCodigo = new QHBoxLayout;
    auto *codigo = new QLineEdit;
    codigo->setObjectName(QStringLiteral("codigo"));
    codigo->setPlaceholderText(QStringLiteral("\U0001F50D ") + t(QStringLiteral("autovenda.ler_codigo")));
    codigo->setClearButtonEnabled(true);
    // The callback emits returnPressed on the field, so confirming on the screen keyboard runs the
    // same lookup as the Enter key.
    instalarTecladoAlfanumerico(codigo, t(QStringLiteral("autovenda.ler_codigo")), &dlg, 0,
                                [codigo] { emit codigo->returnPressed(); });
    auto *pesquisar = new QPushButton(QStringLiteral("\U0001F50D ") + t(QStringLiteral("cs.pesquisar")));
    pesquisar->setObjectName(QStringLiteral("pesquisar"));
    linhaCodigo->addWidget(codigo, 1);
    linhaCodigo->addWidget(pesquisar);
    v->addLayout(linhaCodigo);

    // line table
    const int colunas = compra ? 6 : 3;
    // The remove button is in the last column: 5 for a purchase, 2 for the other documents. Column
    // 2 is thus the cost in one layout and the button in the other, which code that reaches into
    // the cells has to allow for.
    const int colRemover = colunas - 1;
    auto *tabela = new QTableWidget(0, colunas);
    tabela->setObjectName(QStringLiteral("linhas"));
    QStringList cab{t(QStringLiteral("cs.artigo")), t(QStringLiteral("cs.qtd"))};
    if (compra)
        cab << t(QStringLiteral("cs.custo")) << t(QStringLiteral("cs.iva")) << t(QStringLiteral("cs.total"));
    cab << QString();
    tabela->setHorizontalHeaderLabels(cab);
    tabela->verticalHeader()->setVisible(false);
    tabela->verticalHeader()->setDefaultSectionSize(38);
    tabela->setSelectionMode(QAbstractItemView::NoSelection);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed widths from the header and a wide value: a column sized to its
    // contents would measure every row again at each keystroke.
    tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    {
        const QFontMetrics fm(tabela->font());
        const int valor = fm.horizontalAdvance(QStringLiteral("€ 00000,0000")) + 28;
        // Column 0 stretches and is skipped. The others take the wider of the sample amount and
        // their own title, each with 28 pixels of room, except the button column with its fixed
        // 48.
        for (int c = 1; c < colunas; ++c) {
            const bool remover = c == colunas - 1;
            const QString titulo = c < cab.size() ? cab.at(c) : QString();
            tabela->setColumnWidth(c, remover ? 48 : qMax(valor, fm.horizontalAdvance(titulo) + 28));
        }
    }
    v->addWidget(tabela, 1);

    auto *totais = new QLabel;
    totais->setObjectName(QStringLiteral("totais"));
    totais->setTextFormat(Qt::PlainText);
    totais->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totais->setStyleSheet(QStringLiteral("color: " COR_CINZA_100 "; font-size: 14px; font-weight: bold;"));
    // Hidden for warehouse documents, which have no amounts. The label is still created, as
    // atualizarTotais writes to it for every type.
    totais->setVisible(compra);
    v->addWidget(totais);

    auto *botoes = new QHBoxLayout;
    auto *cancelar = new QPushButton(t(QStringLiteral("cs.cancelar")));
    auto *gravar = new QPushButton(t(QStringLiteral("cs.gravar")));
    gravar->setObjectName(QStringLiteral("primario"));
    botoes->addWidget(cancelar);
    botoes->addStretch();
    botoes->addWidget(gravar);
    v->addLayout(botoes);
    connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);

    // Shared by value among the lambdas, so all of them work on the same list. Line i is always
    // meant to be table row i; the automatic deposit is never an entry here, it only occupies the
    // table row after the last line.
    auto linhas = std::make_shared<Linhas>();
    // Tells how the costs in the list are to be read: they are held with tax while the box is
    // ticked and without it otherwise. Warehouse documents have no box and always answer false.
    auto comIva = [custosComIva]() { return custosComIva && custosComIva->isChecked(); };

    // The deposit answer of one unit of each article, read once when its line is added.
    auto sdrPorArtigo = std::make_shared<QHash<int, QVariantMap>>();
    // The answers are kept for as long as the editor is open, so typing a quantity does not query
    // the database again for an article already seen. The caller must have checked db, because it
    // is used here without a test.
    auto sdrArtigo = [this, sdrPorArtigo](int artigoId) {
        auto it = sdrPorArtigo->constFind(artigoId);
        if (it != sdrPorArtigo->cend())
            return it.value();
        const QVariantMap r = db->compraSdrQml(
            {QVariantMap{{QStringLiteral("artigo_id"), artigoId}, {QStringLiteral("quantidade"), 1.0}}});
        sdrPorArtigo->insert(artigoId, r);
        return r;
    };
    // atualizarTotais: touches only the total cells, the deposit row, the label and the cost header.
    auto atualizarTotais = [this, linhas, compra, tabela, totais, sdrAuto, comIva, sdrArtigo]() {
        // Stays empty for warehouse documents, when the option is off or without a database, and
        // goes to the calculation in that state.
        QVariantMap sdr;
        if (compra && sdrAuto && sdrAuto->isChecked() && db) {
            // what compraSdrQml answers for the whole list, summed from each article's answer
            double qtd = 0.0;
            bool manual = false;
            for (const LinhaDocumentoStock &l : std::as_const(*linhas)) {
                // Lines without a valid article or a positive quantity bring no deposit. Written
                // as a negated comparison, the test also rejects a quantity that is not a number.
                if (l.artigo_id < 1 || !(l.quantidade > 0.0))
                    continue;
                const QVariantMap a = sdrArtigo(l.artigo_id);
                // The first answer that is not empty supplies the remaining keys; only qtd and
                // manual are combined over all lines and written over it after the loop.
                if (sdr.isEmpty())
                    sdr = a;
                manual = manual || a.value(QStringLiteral("manual")).toBool();
                // Each answer is for one unit, so it is scaled by the line: 2 units of an article
                // answering 6 and 3 units of one answering 1 give 12 + 3 = 15.
                qtd += a.value(QStringLiteral("qtd")).toDouble() * l.quantidade;
            }
            sdr.insert(QStringLiteral("qtd"), arredondarCasas(qtd, 3));
            sdr.insert(QStringLiteral("manual"), manual);
        }
        // A single calculation feeds the line totals, the deposit row and the label, so the three
        // cannot disagree.
        const TotaisDocumentoStock tt = calcularTotaisDocumento(*linhas, comIva(), sdr);
        const int n = int(linhas->size());
        if (compra) {
            // Only the texts that change are written (a keystroke changes one line).
            for (int i = 0; i < n && i < tabela->rowCount(); ++i)
                if (QTableWidgetItem *it = tabela->item(i, 4)) {
                    const QString txt = AppFiscal::fmtMoeda(tt.totalLinha.value(i));
                    if (it->text() != txt)
                        it->setText(txt);
                }
            // Adds or removes the deposit row: with 3 lines the table has 4 rows when there is a
            // deposit and 3 when there is none. This has to come before the deposit cells are set,
            // since they need row n to exist.
            tabela->setRowCount(tt.linhaSdr ? n + 1 : n);
            if (tt.linhaSdr) {
                auto definirCelulaSdr = [tabela, n](int col, const QString &txt, bool direita) {
                    QTableWidgetItem *atual = tabela->item(n, col);
                    // An unchanged cell is left alone to save repainting. A cell that still holds
                    // an input widget from an article line is never taken as unchanged, because
                    // the widget would cover the item's text; it is removed below.
                    if (atual && !tabela->cellWidget(n, col) && atual->text() == txt)
                        return;
                    QTableWidgetItem *it = criarItemTabela(txt, direita);
                    it->setForeground(QBrush(QColor(QStringLiteral(COR_AZUL_CLARO))));
                    tabela->removeCellWidget(n, col);
                    tabela->setItem(n, col, it);
                };
                definirCelulaSdr(0, QStringLiteral("\u267B ") + tt.sdrDesignacao + QStringLiteral("  (")
                                        + t(QStringLiteral("cs.sdr_auto")) + QLatin1Char(')'),
                                 false);
                definirCelulaSdr(1, textoQuantidade(tt.sdrQtd), true);
                definirCelulaSdr(2, textoCusto(tt.sdrValor), true);
                definirCelulaSdr(3, QStringLiteral("0"), true);
                definirCelulaSdr(4, AppFiscal::fmtMoeda(tt.sdrTotal), true);
                definirCelulaSdr(5, QString(), false);
            }
            // The title follows the tick, so the column always says which kind of cost its fields
            // hold.
            const QString cabCusto = t(comIva() ? QStringLiteral("cs.custo_c_iva") : QStringLiteral("cs.custo"));
            const QTableWidgetItem *h = tabela->horizontalHeaderItem(2);
            if (!h || h->text() != cabCusto)
                tabela->setHorizontalHeaderItem(2, new QTableWidgetItem(cabCusto));
        }
        const QString resumo = t(QStringLiteral("cs.total_sem_iva")) + QLatin1Char(' ') + AppFiscal::fmtMoeda(tt.semIva)
                        + QStringLiteral("    ") + t(QStringLiteral("cs.total_iva")) + QLatin1Char(' ')
                        + AppFiscal::fmtMoeda(tt.iva) + QStringLiteral("    ") + t(QStringLiteral("cs.total"))
                        + QLatin1Char(' ') + AppFiscal::fmtMoeda(tt.total);
        if (totais->text() != resumo)
            totais->setText(resumo);
    };

    // Created empty so that montarLinha can capture it: the remove button needs the rebuild, and
    // the rebuild needs montarLinha. The real function is assigned further down, before any row is
    // built.
    auto reconstruir = std::make_shared<std::function<void()>>();
    // One row's cells and handlers; the row must exist.
    auto montarLinha = [this, linhas, compra, tabela, &dlg, comIva, colRemover, atualizarTotais,
                        reconstruir](int i) {
        // This reference is used only while the row is being built. The handlers below capture the
        // index instead, because the list may move its elements when it grows.
        const LinhaDocumentoStock &l = linhas->at(i);
        tabela->setItem(i, 0, new QTableWidgetItem(l.designacao));
        auto campo = [&](const QString &txt) {
            auto *e = new QLineEdit(txt);
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return e;
        };
        auto *qtd = campo(textoQuantidade(l.quantidade));
        qtd->setObjectName(QStringLiteral("qtd"));
        instalarTecladoNumerico(qtd, t(QStringLiteral("cs.qtd")) + QStringLiteral(" — ") + l.designacao, &dlg, true, 2,
                                false);
        tabela->setCellWidget(i, 1, qtd);
        // onQtdEditada
        connect(qtd, &QLineEdit::textChanged, &dlg, [linhas, i, atualizarTotais](const QString &txt) {
            // The index was fixed when the row was built, so it is checked against the present
            // size: a line may have been removed while the rebuild is still waiting.
            if (i < linhas->size()) {
                (*linhas)[i].quantidade = lerNumero(txt);
                atualizarTotais();
            }
        });
        if (compra) {
            // Cost, rate and total exist only for purchases. In the other documents these column
            // numbers are the remove button or do not exist.
            auto *custo = campo(textoCusto(l.custo));
            custo->setObjectName(QStringLiteral("custo"));
            instalarTecladoNumerico(custo,
                                    t(comIva() ? QStringLiteral("cs.custo_c_iva") : QStringLiteral("cs.custo"))
                                        + QStringLiteral(" — ") + l.designacao,
                                    &dlg, false, 4, true);
            tabela->setCellWidget(i, 2, custo);
            connect(custo, &QLineEdit::textChanged, &dlg, [linhas, i, atualizarTotais](const QString &txt) {
                if (i < linhas->size()) {
                    (*linhas)[i].custo = lerNumero(txt);
                    atualizarTotais();
                }
            });
            auto *iva = campo(textoTaxa(l.iva));
            iva->setObjectName(QStringLiteral("iva"));
            instalarTecladoNumerico(iva, t(QStringLiteral("cs.iva")) + QStringLiteral(" — ") + l.designacao, &dlg,
                                    false, 2, false, true);
            tabela->setCellWidget(i, 3, iva);
            connect(iva, &QLineEdit::textChanged, &dlg, [linhas, i, atualizarTotais](const QString &txt) {
                if (i < linhas->size()) {
                    (*linhas)[i].iva = lerNumero(txt);
                    atualizarTotais();
                }
            });
            // Created blank on purpose; atualizarTotais fills it. Whoever calls montarLinha must
            // call that afterwards, as both callers do.
            tabela->setItem(i, 4, criarItemTabela(QString(), true));
        }
        auto *remover = new QPushButton(QStringLiteral("\U0001F5D1"));
        remover->setObjectName(QStringLiteral("linhaX"));
        tabela->setCellWidget(i, colRemover, remover);
        // onRemoverLinha: the rebuild deletes this button, so it runs after the click.
        connect(remover, &QPushButton::clicked, &dlg, [linhas, i, reconstruir, &dlg]() {
            // Removing a line shifts all later ones down by one, while their handlers keep the old
            // index. Only the full rebuild brings rows and handlers back in step.
            if (i < linhas->size())
                linhas->removeAt(i);
            QTimer::singleShot(0, &dlg, [reconstruir]() { (*reconstruir)(); });
        });
    };
    *reconstruir = [linhas, tabela, montarLinha, atualizarTotais]() {
        // Going through zero rows deletes every cell widget together with its old index. Setting
        // only the new count would keep the existing widgets until they were replaced one by one.
        tabela->setRowCount(0);
        tabela->setRowCount(int(linhas->size()));
        for (int i = 0; i < linhas->size(); ++i)
            montarLinha(i);
        // Comes last because it fills the total cells the loop has just created and puts back the
        // deposit row that the reset removed.
        atualizarTotais();
    };

    // adicionarLinha: a new article appends its row; one already listed changes its row only.
    auto adicionarLinha = [linhas, tabela, montarLinha, atualizarTotais, comIva](const QVariantMap &a, double q,
                                                                                double c) {
        // Here q is the quantity to add and c the unit cost, in the mode the tax box shows. A
        // negative c means that no cost was given, while 0 is a real cost and is stored.
        const int id = a.value(QStringLiteral("id")).toInt();
        for (int i = 0; i < linhas->size(); ++i) {
            LinhaDocumentoStock &l = (*linhas)[i];
            if (l.artigo_id != id)
                continue;
            // An article stands in the list once, so adding it again raises its quantity: 2 listed
            // plus 3 gives 5. Its rate stays as it is, and its cost changes only when one was
            // given.
            l.quantidade += q;
            if (c >= 0.0)
                l.custo = arredondarCasas(c, 4);
            if (auto *e = qobject_cast<QLineEdit *>(tabela->cellWidget(i, 1))) {
                // Without the blocker, setText would run the field's handler, which would read the
                // value back from its formatted text and refresh the totals. Blocked, the list
                // keeps the exact number and the totals are refreshed once, below.
                const QSignalBlocker b(e);
                e->setText(textoQuantidade(l.quantidade));
            }
            // In a warehouse document this cell holds the remove button, so the cast gives null
            // and nothing is written to it.
            if (auto *e = qobject_cast<QLineEdit *>(tabela->cellWidget(i, 2))) {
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
        // A given cost is already in the mode of the tax box. The article's own cost is raised by
        // its rate when the box is ticked: 10 at a rate of 23 becomes 12.3.
        l.custo = arredondarCasas(c >= 0.0 ? c : (comIva() ? custoArtigo * (l.iva / 100.0 + 1.0) : custoArtigo), 4);
        linhas->append(l);
        const int n = int(linhas->size());
        // With 2 lines and a deposit the table has 3 rows, and n is now 3. Shrinking to 2 deletes
        // the deposit cells and growing to 3 gives an empty row for montarLinha(2); the deposit
        // then returns in row 3 through atualizarTotais.
        tabela->setRowCount(n - 1); // drops the deposit row
        tabela->setRowCount(n);
        montarLinha(n - 1);
        atualizarTotais();
    };

    // perguntarQtdCusto
    auto perguntarQtdCusto = [this, linhas, compra, &dlg, comIva, adicionarLinha](const QVariantMap &a) {
        // The quantity that comes with the article acts as a multiplier, and a missing or
        // non-positive one counts as 1. With 6 here and 2 typed, 12 units are added; the title
        // shows the factor so the user knows what is being counted.
        const double qa = a.value(QStringLiteral("quantidade")).toDouble();
        const double f = qa > 0.0 ? qa : 1.0;
        const QString designacao = a.value(QStringLiteral("designacao")).toString();
        QString titulo = t(QStringLiteral("cs.qtd")) + QStringLiteral(" — ") + designacao;
        if (f != 1.0)
            titulo += QStringLiteral("  (× ") + textoQuantidade(f) + QLatin1Char(')');
        const double q = pedirQuantidade(&dlg, titulo, false);
        // No positive quantity means that the whole addition is dropped, before the cost is even
        // asked for.
        if (!(q > 0.0))
            return;
        // Remains negative when the cost keyboard is cancelled or the document has no costs. The
        // article is still added then, and adicionarLinha keeps the listed cost or works out the
        // article's own.
        double custo = -1.0;
        if (compra) {
            double c = a.value(QStringLiteral("custo")).toDouble();
            if (comIva())
                c *= a.value(QStringLiteral("iva_compra")).toDouble() / 100.0 + 1.0;
            const int id = a.value(QStringLiteral("id")).toInt();
            // An article already listed proposes the cost of its line, which may have been typed
            // by hand. It is in the right mode already, so the tax factor worked out above is not
            // applied to it.
            for (const LinhaDocumentoStock &l : std::as_const(*linhas))
                if (l.artigo_id == id) {
                    c = l.custo;
                    break;
                }
            QLineEdit campo(textoCusto(c));
            QString tc = t(comIva() ? QStringLiteral("cs.custo_c_iva") : QStringLiteral("cs.custo"))
                + QStringLiteral(" — ") + designacao;
            if (f != 1.0)
                tc += QStringLiteral("  (") + t(QStringLiteral("cs.custo_por_unidade")) + QLatin1Char(')');
            if (abrirTecladoNumerico(&campo, tc, &dlg, false, false, 4, true))
                custo = lerNumero(campo.text());
        }
        adicionarLinha(a, f * q, custo);
    };
    // A single article gets the quantity and cost questions; several are added straight away with
    // 1 unit each and no given cost, to be adjusted in the table. An empty list, as after a
    // cancelled search, adds nothing.
    auto adicionarEscolhidos = [perguntarQtdCusto, adicionarLinha](const QVariantList &artigos) {
        if (artigos.size() == 1) {
            perguntarQtdCusto(artigos.first().toMap());
            return;
        }
        for (const QVariant &v : artigos)
            adicionarLinha(v.toMap(), 1.0, -1.0);
    };

    // onCodigoIntroduzido
    connect(codigo, &QLineEdit::returnPressed, &dlg, [this, codigo, &dlg, perguntarQtdCusto, adicionarEscolhidos]() {
        // The text is copied and the field cleared before any other dialog opens, so the next code
        // starts in an empty field whatever the outcome of this one.
        const QString c = codigo->text().trimmed();
        codigo->clear();
        if (c.isEmpty() || !db)
            return;
        const QVariantMap a = db->stockArtigoPorCodigoQml(c);
        // An exact code goes straight to the quantity question. Anything else becomes the starting
        // text of the search dialog, so part of a name can be typed in the same field.
        if (a.value(QStringLiteral("encontrado")).toBool())
            perguntarQtdCusto(a);
        else
            adicionarEscolhidos(marcarArtigos(&dlg, c));
        // Focus returns here after the dialogs, so codes can be entered one after another without
        // touching the field.
        codigo->setFocus();
    });
    // onPesquisarLinhas
    connect(pesquisar, &QPushButton::clicked, &dlg,
            [this, &dlg, adicionarEscolhidos]() { adicionarEscolhidos(marcarArtigos(&dlg, QString())); });

    // onAlternarCabecalho
    connect(botaoCab, &QPushButton::clicked, &dlg,
            [cabecalho, botaoCab, resumo, fornecedor, armazem, destino, custosComIva]() {
                // isHidden() reports the widget's own state, so this line flips it. isVisible()
                // would also depend on whether the dialog itself is on screen.
                cabecalho->setVisible(cabecalho->isHidden());
                const bool visivel = !cabecalho->isHidden();
                botaoCab->setText(visivel ? QStringLiteral("▲ ") + t(QStringLiteral("cs.cab_esconder"))
                                          : QStringLiteral("▼ ") + t(QStringLiteral("cs.cab_mostrar")));
                // The summary replaces the folded fields and is built from their values at that
                // moment. It is emptied when the header is open, and since the fields cannot be
                // reached while folded it does not go stale.
                QStringList partes;
                if (fornecedor)
                    partes << (fornecedor->currentIndex() <= 0 ? t(QStringLiteral("cs.escolher_fornecedor"))
                                                               : fornecedor->currentText());
                partes << armazem->currentText();
                if (destino)
                    partes << QStringLiteral("→ ") + destino->currentText();
                if (custosComIva)
                    partes << t(custosComIva->isChecked() ? QStringLiteral("cs.custos_com_iva")
                                                          : QStringLiteral("cs.custos_sem_iva"));
                resumo->setText(visivel ? QString() : partes.join(QStringLiteral("  ·  ")));
            });

    // A setting that cannot be stored is reported, but the box keeps its new state and still
    // applies to the document being edited.
    auto guardarDefinicao = [this, &dlg](const QString &chave, bool ligado) {
        if (db && !db->configSet(chave, ligado ? QStringLiteral("1") : QStringLiteral("0")))
            I18n::avisar(&dlg, dlg.windowTitle(), t(QStringLiteral("cs.erro_definicao")));
    };
    if (custosComIva) {
        // onCustosComIvaAlterado
        connect(custosComIva, &QCheckBox::toggled, &dlg, [linhas, reconstruir, guardarDefinicao](bool ligado) {
            // Converts every cost so that the lines keep their value in the new mode. At a rate of
            // 23 the factor is 1.23: ticking turns 10 into 12.3 and unticking turns 12.3 back into
            // 10. As the result is rounded to 4 places, repeated toggling can shift the last
            // digit.
            for (LinhaDocumentoStock &l : *linhas) {
                const double fator = ivaLinhaGravado(l) / 100.0 + 1.0;
                const double c = custoLinhaGravado(l);
                l.custo = arredondarCasas(ligado ? c * fator : c / fator, 4);
            }
            // The rebuild that follows is needed because the cost fields still show the old
            // numbers, and the keyboard titles name the old mode.
            guardarDefinicao(QStringLiteral("stock_custo_com_iva"), ligado);
            (*reconstruir)();
        });
        // onSdrAlterado
        connect(sdrAuto, &QCheckBox::toggled, &dlg, [atualizarTotais, guardarDefinicao](bool ligado) {
            guardarDefinicao(QStringLiteral("stock_compra_sdr"), ligado);
            // The costs do not change with this option, so refreshing the totals is enough to show
            // or drop the deposit row.
            atualizarTotais();
        });
    }

    // gravarDocumento
    connect(gravar, &QPushButton::clicked, &dlg,
            [this, linhas, compra, tipo, &dlg, fornecedor, armazem, destino, motivo, referencia, obs, sdrAuto, totais,
             comIva]() {
                // Takes its data from the list, so the deposit row in the table is not sent as a
                // line. Purchases pass the state of the deposit option separately.
                QVariantList entradas;
                for (const LinhaDocumentoStock &l : std::as_const(*linhas)) {
                    // Lines with a zero, negative or unreadable quantity are left out silently.
                    // The document is refused only when no line remains.
                    if (!(l.quantidade > 0.0))
                        continue;
                    entradas.append(QVariantMap{{QStringLiteral("artigo_id"), l.artigo_id},
                                                {QStringLiteral("quantidade"), l.quantidade},
                                                {QStringLiteral("custo_unit"), custoUnitSemIva(l, comIva())},
                                                {QStringLiteral("iva"), ivaLinhaGravado(l)}});
                }
                if (entradas.isEmpty()) {
                    mostrarMensagem(&dlg, QMessageBox::Warning, t(QStringLiteral("stock.erro_sem_linhas")));
                    return;
                }
                if (!db)
                    return;
                QVariantMap r;
                if (compra) {
                    // Account is the default, and it holds whenever the question below is not
                    // asked: with no supplier chosen, or when the till is not allowed for this
                    // purchase.
                    QString pagamento = QStringLiteral("cc");
                    const QString uid = fornecedor->currentData().toString();
                    // With the prompt still selected there is no supplier to ask about, so the
                    // empty uid goes on to compraGravarQml and the result is handled like that of
                    // any other save.
                    if (!uid.isEmpty()) {
                        const QVariantMap info = db->compraPagamentoInfoQml(uid);
                        const QString vence = textoData(info.value(QStringLiteral("vencimento")).toString());
                        if (info.value(QStringLiteral("caixaPermitida")).toBool()) {
                            const bool aberta = info.value(QStringLiteral("caixaAberta")).toBool();
                            QString txt = t(QStringLiteral("cs.pag_pergunta")) + QStringLiteral("\n\n") + totais->text();
                            // With the till closed the question still appears with a notice, and
                            // the till button is disabled, so the account remains available.
                            if (!aberta)
                                txt += QStringLiteral("\n\n⚠ ") + t(QStringLiteral("erro.caixa_nao_aberta"));
                            QMessageBox box(QMessageBox::Question, dlg.windowTitle(), txt, QMessageBox::NoButton,
                                            &dlg);
                            box.setObjectName(QStringLiteral("perguntaPagamento"));
                            box.setTextFormat(Qt::PlainText);
                            QPushButton *bCaixa =
                                box.addButton(QStringLiteral("💶 ") + t(QStringLiteral("cs.pag_caixa")),
                                              QMessageBox::AcceptRole);
                            bCaixa->setObjectName(QStringLiteral("pagCaixa"));
                            bCaixa->setEnabled(aberta);
                            QPushButton *bCc = box.addButton(
                                QStringLiteral("📒 ") + t(QStringLiteral("cs.pag_cc"), {{QStringLiteral("data"), vence}}),
                                QMessageBox::AcceptRole);
                            bCc->setObjectName(QStringLiteral("pagCc"));
                            QPushButton *bCancelar = box.addButton(t(QStringLiteral("cs.cancelar")), QMessageBox::RejectRole);
                            bCancelar->setObjectName(QStringLiteral("pagCancelar"));
                            // Both payment buttons have the accept role, so the cancel button is
                            // named explicitly as the one for Escape and for closing the window.
                            box.setEscapeButton(bCancelar);
                            // The box sizes its buttons before the editor's sheet sets their font.
                            for (QAbstractButton *b : box.buttons()) {
                                // The style is applied first so that the width is measured with
                                // the final font; otherwise a long label, such as the one with the
                                // due date, could be cut off.
                                b->ensurePolished();
                                b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 32);
                            }
                            box.exec();
                            // The clicked button is compared directly, since the two payment
                            // choices share a role. Any other way out returns to the editor with
                            // nothing saved and all lines kept.
                            if (box.clickedButton() == bCaixa)
                                pagamento = QStringLiteral("caixa");
                            else if (box.clickedButton() != bCc)
                                return;
                        }
                    }
                    // The warehouse goes as its id and the supplier as its uid, both from the item
                    // data. The deposit goes as a yes or no, not as the amount shown on screen.
                    r = db->compraGravarQml(QVariantMap{{QStringLiteral("fornecedor_uid"), uid},
                                                        {QStringLiteral("armazem_id"), armazem->currentData()},
                                                        {QStringLiteral("referencia"), referencia->text()},
                                                        {QStringLiteral("obs"), obs->text()},
                                                        {QStringLiteral("linhas"), entradas},
                                                        {QStringLiteral("sdr"), sdrAuto && sdrAuto->isChecked()},
                                                        {QStringLiteral("pagamento"), pagamento}},
                                            operadorId);
                } else {
                    // Fields the type does not have go out as neutral values, 0 for the
                    // destination and an empty reason. A transfer whose prompt was left selected
                    // also sends 0.
                    r = db->movArmazemGravarQml(
                        QVariantMap{{QStringLiteral("tipo"), tipo},
                                    {QStringLiteral("armazem_id"), armazem->currentData()},
                                    {QStringLiteral("destino_id"), destino ? destino->currentData() : QVariant(0)},
                                    {QStringLiteral("motivo"), motivo ? motivo->currentData().toString() : QString()},
                                    {QStringLiteral("obs"), obs->text()},
                                    {QStringLiteral("linhas"), entradas}},
                        operadorId);
                }
                // A refusal shows the database's text and keeps the editor open, so the user can
                // correct the document and save again.
                if (!r.value(QStringLiteral("ok")).toBool()) {
                    mostrarMensagem(&dlg, QMessageBox::Warning, r.value(QStringLiteral("erro")).toString());
                    return;
                }
                QString msg = t(QStringLiteral("cs.gravado"), {{QStringLiteral("ref"), r.value(QStringLiteral("ref"))}});
                // The payment and the due date shown come from the answer of the save, not from
                // the button pressed, so the message reports what was recorded.
                if (compra)
                    msg += QLatin1Char('\n')
                        + (r.value(QStringLiteral("pagamento")).toString() == QLatin1String("caixa")
                               ? t(QStringLiteral("cs.pag_feito_caixa"))
                               : t(QStringLiteral("cs.pag_feito_cc"),
                                   {{QStringLiteral("data"), textoData(r.value(QStringLiteral("vencimento")).toString())}}));
                mostrarMensagem(&dlg, QMessageBox::Information, msg);
                // Closes only after the message has been dismissed, because that box is a child of
                // this dialog.
                dlg.accept();
            });

    (*reconstruir)();
    // Set after the rows are built, so the editor opens ready for a code.
    codigo->setFocus();
    dlg.exec();
    // The rebuild holds the row builder, which holds the rebuild: let go of both.
    *reconstruir = nullptr;
    // The chooser goes away with dlg at the end of this function, so the member is cleared and
    // later calls to recarregarFornecedores do nothing.
    comboFornecedores = nullptr;
    // Runs after a cancel as well, which costs a read but spares tracking whether something was
    // saved. Purchases are on page 1, warehouse documents on page 2.
    carregarLista(compra ? 1 : 2);
}
