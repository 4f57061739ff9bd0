/*
 * Builds a page with two cards and runs the dialog behind each: a SAF-T export for a chosen
 * period, and an audit report that can be printed. Both dialogs stop early without a database or
 * on a terminal. The export goes from dates to a refusal check, then to a file path, the write and
 * a result box, and each stage can end it. The audit takes one map from the database, shows its
 * text and, once accepted, prints that text followed by the first and last documents the map
 * names.
 */
#include "ui/gestao/GestaoWidget.h"

#include "app/Progresso.h"
#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "export/ExportacaoSaft.h"
#include "export/SaftFicheiro.h"
#include "export/SaftResultado.h"
#include "i18n/I18n.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/CoresTema.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/impressao/EscolhaFicheiro.h"
#include "ui/impressao/EscolhaImpressora.h"
#include "ui/progresso/TrabalhoEmFundo.h"
#include "ui/teclados/Teclados.h"

#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTextDocument>
#include <QVBoxLayout>

// The labels and cards go into members as well as locals, so they stay reachable after the page is
// built. The page is returned without a parent, and the caller has to place it in one.
QWidget *GestaoWidget::construirAt()
{
    auto *pagina = new QWidget;
    auto *v = new QVBoxLayout(pagina);
    v->setContentsMargins(24, 22, 24, 22);
    v->setSpacing(16);
    auto *titulo = lblAtTitulo = new QLabel(I18n::t(QStringLiteral("gestao.at_titulo")));
    titulo->setTextFormat(Qt::PlainText);
    titulo->setStyleSheet(QStringLiteral("color: " COR_CINZA_100 "; font-size: 18px; font-weight: bold; background: transparent;"));
    auto *sub = lblAtSub = new QLabel(I18n::t(QStringLiteral("gestao.at_sub")));
    sub->setTextFormat(Qt::PlainText);
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 13px; background: transparent;"));
    v->addWidget(titulo);
    v->addWidget(sub);
    auto *linha = new QHBoxLayout;
    linha->setSpacing(16);
    QPushButton *saft = cartaoSaft = criarBotaoCartao(QStringLiteral("\U0001F4C4"), I18n::t(QStringLiteral("gestao.at_saft")),
                                         I18n::t(QStringLiteral("gestao.at_saft_desc")));
    saft->setObjectName(QStringLiteral("cartaoSaft"));
    QPushButton *aud = cartaoAuditoria = criarBotaoCartao(QStringLiteral("\U0001F6E1"), I18n::t(QStringLiteral("gestao.at_auditoria")),
                                        I18n::t(QStringLiteral("gestao.at_auditoria_desc")));
    aud->setObjectName(QStringLiteral("cartaoAuditoria"));
    connect(saft, &QPushButton::clicked, this, &GestaoWidget::dialogoSaft);
    connect(aud, &QPushButton::clicked, this, &GestaoWidget::dialogoAuditoriaAt);
    linha->addWidget(saft, 1);
    linha->addWidget(aud, 1);
    v->addLayout(linha);
    // Takes up the spare height, so the cards stay under the subtitle instead of spreading down
    // the page.
    v->addStretch(1);
    return pagina;
}

// Nothing is written until the dates are accepted, the database has raised no refusal and a path
// has been chosen; leaving at an earlier step has no effect on disk.
void GestaoWidget::dialogoSaft()
{
    if (!m_db)
        return;
    const QString tituloJanela = I18n::t(QStringLiteral("gestao.at_saft"));
    if (m_db->modoTerminalQml()) {
        QMessageBox::information(this, tituloJanela, I18n::t(QStringLiteral("gestao.saft_terminal")));
        return;
    }
    // Today is read once, so the default period and both month buttons agree even if midnight
    // passes while the dialog is open.
    const QDate hoje = Relogio::hoje();
    const QDate inicioMes(hoje.year(), hoje.month(), 1);
    // Month arithmetic carries over the year: from 1 January 2025 this gives 1 December 2024.
    const QDate inicioAnterior = inicioMes.addMonths(-1);
    // The last day is found by going to the next month's first day and one day back, whatever the
    // month's length: 1 February 2024 goes to 1 March and then to 29 February.
    const QDate fimAnterior = inicioAnterior.addMonths(1).addDays(-1);

    // Lives on the stack for the whole method, which is why the date fields, its children, can
    // still be read after exec() returns.
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoSaft"));
    dlg.setWindowTitle(tituloJanela);
    dlg.setStyleSheet(QStringLiteral(
        "QDialog { background: " COR_FUNDO_CAMPO "; } QLabel { color: " COR_CINZA_300 "; font-size: 13px; }"
        "QDateEdit { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px; color: " COR_CINZA_100 "; "
        "padding: 6px 10px; font-size: 14px; }"));
    auto *v = new QVBoxLayout(&dlg);
    auto *info = new QLabel(I18n::t(QStringLiteral("gestao.saft_periodo")));
    info->setTextFormat(Qt::PlainText);
    info->setWordWrap(true);
    v->addWidget(info);
    auto *form = new QFormLayout;
    auto *de = new QDateEdit(inicioAnterior);
    auto *ate = new QDateEdit(fimAnterior);
    de->setObjectName(QStringLiteral("saftDe"));
    ate->setObjectName(QStringLiteral("saftAte"));
    for (QDateEdit *e : {de, ate}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        e->setMinimumHeight(44);
    }
    form->addRow(I18n::t(QStringLiteral("gestao.rel_de")), de);
    form->addRow(I18n::t(QStringLiteral("gestao.rel_ate")), ate);
    instalarTecladoDataHora(de, I18n::t(QStringLiteral("gestao.rel_de")), &dlg);
    instalarTecladoDataHora(ate, I18n::t(QStringLiteral("gestao.rel_ate")), &dlg);
    v->addLayout(form);
    auto *meses = new QHBoxLayout;
    auto *anterior = new QPushButton(I18n::t(QStringLiteral("gestao.saft_mes_anterior")));
    auto *atual = new QPushButton(I18n::t(QStringLiteral("gestao.saft_mes_atual")));
    anterior->setObjectName(QStringLiteral("saftMesAnterior"));
    atual->setObjectName(QStringLiteral("saftMesAtual"));
    for (QPushButton *b : {anterior, atual}) {
        b->setStyleSheet(QStringLiteral("padding: 6px 10px;"));
        b->setMinimumHeight(44);
        meses->addWidget(b);
    }
    // The lambdas copy the dates and the field pointers; with the dialog as context, the
    // connections end with it.
    connect(anterior, &QPushButton::clicked, &dlg, [=] {
        de->setDate(inicioAnterior);
        ate->setDate(fimAnterior);
    });
    connect(atual, &QPushButton::clicked, &dlg, [=] {
        de->setDate(inicioMes);
        // The current month stops at today, not at its last day: on 15 March the period is 1 to 15
        // March.
        ate->setDate(hoje);
    });
    v->addLayout(meses);
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Only the text changes. The button keeps its Ok role, so a click still emits accepted.
    botoes->button(QDialogButtonBox::Ok)->setText(I18n::t(QStringLiteral("gestao.saft_exportar")));
    for (QAbstractButton *b : botoes->buttons())
        b->setMinimumHeight(44);
    connect(botoes, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(botoes);
    if (dlg.exec() != QDialog::Accepted)
        return;

    // An empty string means the period can be exported; otherwise it holds the reason. Asking
    // before the file dialog spares the user from naming a file for a period that would be
    // refused.
    const QString recusa = m_db->saftRecusa(de->date(), ate->date());
    if (!recusa.isEmpty()) {
        I18n::avisar(this, tituloJanela, I18n::t(QStringLiteral("gestao.saft_erro"), {{QStringLiteral("erro"), recusa}}));
        return;
    }
    // Only a suggestion built from the period: the user may pick another name or folder, and the
    // code below uses the chosen path.
    const QString nome = saftNomeFicheiro(*m_db, de->date(), ate->date());
    const QString caminho = EscolhaFicheiro::escolherGravar(
        this, I18n::t(QStringLiteral("gestao.saft_gravar_titulo")),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(nome),
        QStringLiteral("SAF-T (*.xml)"), QStringLiteral("saftGravar"));
    if (caminho.isEmpty())
        return;

    // Written once, straight into a temporary file beside the chosen name;
    // off the GUI thread when the export reads a connection of its own.
    Progresso progresso;
    // Declared outside the block because the messages below need it after the export object has
    // been destroyed.
    SaftResultado r;
    {
        ExportacaoSaft exportacao(*m_db, de->date(), ate->date(), &progresso);
        // Captures the export, the path and the result by reference, so the work has to be
        // finished before this block ends. The code after it reads r at once.
        const auto gravar = [&] { r = saftGravar(exportacao, caminho, &progresso); };
        if (exportacao.lePropria())
            TrabalhoEmFundo::correr(this, tituloJanela, progresso, gravar);
        else
            gravar();
    }
    // A cancelled run also has ok false, so it is tested before the general failure and gets a
    // plain notice instead of an error. If the write succeeded in spite of a late cancel, ok is
    // true and it counts as a success.
    if (!r.ok && progresso.cancelado()) {
        I18n::informar(this, tituloJanela, I18n::t(QStringLiteral("progresso.cancelado_ficheiro")));
        return;
    }
    if (!r.ok) {
        I18n::avisar(this, tituloJanela, I18n::t(QStringLiteral("gestao.saft_erro"), {{QStringLiteral("erro"), r.erro}}));
        return;
    }
    qInfo().noquote() << QStringLiteral("SAF-T exportado: %1 (%2 a %3)")
                             .arg(caminho, de->date().toString(QStringLiteral("yyyy-MM-dd")),
                                  ate->date().toString(QStringLiteral("yyyy-MM-dd")));
    // The counts come from the summary by key; a key that is absent shows as 0.
    QString msg = I18n::t(QStringLiteral("gestao.saft_ok"),
                          {{QStringLiteral("caminho"), QDir::toNativeSeparators(caminho)},
                           {QStringLiteral("faturas"), QString::number(r.resumo.value(QStringLiteral("faturas")).toLongLong())},
                           {QStringLiteral("anulados"), QString::number(r.resumo.value(QStringLiteral("anulados")).toLongLong())},
                           {QStringLiteral("cm"), QString::number(r.resumo.value(QStringLiteral("cm")).toLongLong())},
                           {QStringLiteral("recibos"), QString::number(r.resumo.value(QStringLiteral("recibos")).toLongLong())}});
    if (!r.avisos.isEmpty()) {
        // The separator goes in front of the list as well as between its items, so the first
        // warning gets a bullet too: warnings A and B become "\n• A\n• B".
        const QString sep = QStringLiteral("\n• ");
        msg += QStringLiteral("\n\n") + I18n::t(QStringLiteral("gestao.saft_avisos")) + sep + r.avisos.join(sep);
    }
    // Warnings change the icon only; the file has been written in both cases.
    QMessageBox caixa(r.avisos.isEmpty() ? QMessageBox::Information : QMessageBox::Warning, tituloJanela, msg,
                      QMessageBox::Ok, this);
    caixa.setObjectName(QStringLiteral("saftResultado"));
    // Without this, Qt could guess that a path or warning containing tags is rich text and render
    // it.
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}

void GestaoWidget::dialogoAuditoriaAt()
{
    if (!m_db)
        return;
    const QString tituloJanela = I18n::t(QStringLiteral("gestao.at_auditoria"));
    if (m_db->modoTerminalQml()) {
        QMessageBox::information(this, tituloJanela, I18n::t(QStringLiteral("gestao.saft_terminal")));
        return;
    }
    // The text and both document ids come from the same call, so what is printed later matches the
    // report on screen.
    const QVariantMap r = m_db->auditoriaAtQml(m_operadorId);
    if (!r.value(QStringLiteral("ok")).toBool()) {
        I18n::avisar(this, tituloJanela, r.value(QStringLiteral("erro")).toString());
        return;
    }
    // A missing entry yields an empty map and then 0, so 0 stands for "no document" in the tests
    // below.
    const int primeiro = r.value(QStringLiteral("primeiro")).toMap().value(QStringLiteral("id")).toInt();
    const int ultimo = r.value(QStringLiteral("ultimo")).toMap().value(QStringLiteral("id")).toInt();
    const QString texto = r.value(QStringLiteral("texto")).toString();

    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoAuditoria"));
    dlg.setWindowTitle(tituloJanela);
    dlg.setStyleSheet(QStringLiteral("QDialog { background: " COR_FUNDO_CAMPO "; } QLabel { color: " COR_CINZA_300 "; }"));
    auto *v = new QVBoxLayout(&dlg);
    auto *info = new QLabel(I18n::t(QStringLiteral("gestao.aud_info")));
    info->setTextFormat(Qt::PlainText);
    info->setWordWrap(true);
    v->addWidget(info);
    auto *relatorio = new QLabel(texto);
    relatorio->setObjectName(QStringLiteral("audTexto"));
    // Shows the report's characters as they are; together with the fixed-width font this keeps its
    // columns aligned.
    relatorio->setTextFormat(Qt::PlainText);
    relatorio->setTextInteractionFlags(Qt::TextSelectableByMouse);
    relatorio->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    relatorio->setStyleSheet(QStringLiteral("QLabel { background: white; color: " COR_PRETO_SUAVE "; font-family: 'Courier New', "
                                            "monospace; font-size: 12px; padding: 12px; border-radius: 4px; }"));
    auto *rolo = new QScrollArea;
    rolo->setWidgetResizable(true);
    // The scroll area takes ownership of the label.
    rolo->setWidget(relatorio);
    rolo->setMinimumSize(420, 420);
    v->addWidget(rolo, 1);
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close);
    QPushButton *imprimir = botoes->button(QDialogButtonBox::Ok);
    imprimir->setText(I18n::t(QStringLiteral("gestao.aud_imprimir")));
    // With no first document there is nothing to reprint, so the dialog can only be read and
    // closed.
    imprimir->setEnabled(primeiro > 0);
    botoes->button(QDialogButtonBox::Close)->setText(I18n::t(QStringLiteral("app.fechar")));
    for (QAbstractButton *b : botoes->buttons())
        b->setMinimumHeight(44);
    connect(botoes, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(botoes);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The report comes out first, then the documents. A failed print shows its own message and
    // returns nothing, so the reprints are still attempted.
    imprimirTextoPre(tituloJanela, texto);
    if (primeiro > 0)
        reimprimirDocumento(primeiro);
    // When the report covers a single document both ids are equal and it is printed once: 7 and 7
    // give one reprint, 1 and 42 give two.
    if (ultimo > 0 && ultimo != primeiro)
        reimprimirDocumento(ultimo);
    atualizarDocumentos();
}

// Sends fixed-width text to the receipt printer or, failing that, through the print dialog. Errors
// are shown here under the given title, so callers learn nothing of the outcome.
void GestaoWidget::imprimirTextoPre(const QString &titulo, const QString &texto)
{
    // A default screen printer does not take a ticket: the print dialog then.
    const DestinoImpressao destino = destinoImpressao();
    if (destino.tipo == DestinoImpressao::Talao) {
        QString erro;
        if (!PrinterManager::imprimirTalao(destino.destino, texto, &erro))
            I18n::avisar(this, titulo, erro);
        return;
    }
    QTextDocument doc;
    // Escaping keeps characters such as < and & as text instead of markup, and the pre element
    // keeps the spaces and line breaks.
    doc.setHtml(QStringLiteral("<pre style=\"font-family:'Courier New',monospace;font-size:9pt;\">%1</pre>")
                    .arg(texto.toHtmlEscaped()));
    QString erro;
    // A false result with an empty text ends silently; only a failure that left a message is
    // shown. The lambda uses doc by reference, so it must run before this method returns.
    if (!EscolhaImpressora::imprimir(this, titulo, [&doc](QPagedPaintDevice *p) { doc.print(p); }, &erro)
        && !erro.isEmpty())
        I18n::avisar(this, titulo, erro);
}
