/*
 * Prints the list to the chosen output and reports the outcome. imprimir() reads the options once
 * and takes one of four ways: thermal printer, PDF file, screen preview or system printer.
 * Thermal, PDF and printer jobs read the data in a background task and return a map with "ok",
 * "erro" and perhaps "cancelado", which relatar() turns into a message. Articles are marked as
 * printed after success and only if that option is ticked.
 */
#include "ui/etiquetas/EtiquetasWidget.h"

#include "app/Progresso.h"
#include "db/DatabaseManager.h"
#include "etiquetas/PintorEtiqueta.h"
#include "etiquetas/SaidaEtiquetas.h"
#include "i18n/I18n.h"
#include "ui/etiquetas/EtiquetasComum.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaImpressora.h"
#include "ui/impressao/EscolhaFicheiro.h"
#include "ui/progresso/TrabalhoEmFundo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QSpinBox>
#include <QStandardPaths>

namespace {

// The shape that relatar() reads. The error text counts only when ok is false.
QVariantMap resultado(bool ok, const QString &erro)
{
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), erro}};
}

// Stopped in the progress dialog; ficheiro: a file was on its way.
QVariantMap cancelado(bool ficheiro)
{
    // Has ok false like a failure, but the extra "cancelado" lets relatar() show a plain notice
    // instead of a warning.
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("cancelado"), true},
            {QStringLiteral("erro"), I18n::t(ficheiro ? QStringLiteral("progresso.cancelado_ficheiro")
                                                      : QStringLiteral("progresso.cancelado"))}};
}

} // namespace

// Starts the chosen output. An empty list gets a message; without a database nothing happens. The
// methods called from here use db unchecked and rely on this test.
void EtiquetasWidget::imprimir()
{
    if (lista.isEmpty()) {
        informarEtiquetas(this, I18n::t(QStringLiteral("etq.lista_vazia")));
        return;
    }
    if (!db)
        return;
    // A copy of the list, so that the entries recorded afterwards are exactly those that were
    // sent, whatever happens to lista meanwhile.
    const QVariantList copia = lista;
    const int modeloId = comboModelo->currentData(Qt::UserRole).toInt();
    const QString saida = comboSaida->currentData().toString();
    const bool marcar = chkMarcar->isChecked();
    const bool barcode = chkBarcode->isChecked();
    const bool loja = chkLoja->isChecked();
    // The field counts from 1 and the painting code gets a start counted from 0: position 5 is
    // passed as 4.
    const int inicio = spinInicio->value() - 1;

    if (saida == QLatin1String("zpl") || saida == QLatin1String("tspl")) {
        // Read, built and sent off the GUI thread; recorded here.
        const ModeloEtiqueta modelo = db->modeloEtiqueta(modeloId);
        const OpcoesEtiqueta opcoes = db->opcoesEtiqueta(barcode, loja);
        const QString destino = editDestino->text();
        const int dpi = comboDpi->currentData().toInt();
        Progresso progresso;
        EnvioTermico envio;
        // The task writes into envio and reads the locals by reference, so they have to outlive
        // it; the result is used as soon as this call returns.
        TrabalhoEmFundo::ler(this, I18n::t(QStringLiteral("nav.etiquetas")), progresso, db->ligacao(),
                             [&](const QSqlDatabase &bd) {
                                 envio = enviarEtiquetasTermica(bd, copia, modelo, opcoes, saida, dpi, destino, &progresso);
                             });
        // Cancel counts only if the sending did not succeed. Labels already sent when Cancel is
        // pressed are still recorded.
        relatar(!envio.ok && progresso.cancelado() ? cancelado(false) : concluirEnvioTermico(*db, envio, copia, marcar),
                true);
        return;
    }
    // Set when the operator closed the file or printer dialog without choosing; then there is
    // nothing to report.
    bool semEscolha = false;
    if (saida == QLatin1String("pdf")) {
        const QVariantMap r = imprimirPdf(modeloId, barcode, loja, inicio, marcar, &semEscolha);
        if (!semEscolha)
            relatar(r, false);
    } else if (saida == QLatin1String("ecra")) {
        // Reports nothing through relatar(): the operator sees the result in the preview.
        imprimirPreVisualizacao(modeloId, barcode, loja, inicio, marcar);
    } else {
        const QVariantMap r = imprimirImpressora(modeloId, barcode, loja, inicio, marcar, &semEscolha);
        if (!semEscolha)
            relatar(r, false);
    }
}

// Writes the labels to a PDF file chosen by the operator and opens it. *cancelado is set to true
// only if no file was chosen and is otherwise left alone, so the caller must start it as false.
QVariantMap EtiquetasWidget::imprimirPdf(int modeloId, bool barcode, bool loja, int inicio, bool marcar,
                                         bool *cancelado)
{
    const QString proposto =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("Etiquetas.pdf"));
    const QString caminho = EscolhaFicheiro::escolherGravar(this, I18n::t(QStringLiteral("etq.gravar_pdf")), proposto,
                                                               QStringLiteral("PDF (*.pdf)"));
    if (caminho.isEmpty()) {
        *cancelado = true;
        return {};
    }
    const QVariantList copia = lista;
    const ModeloEtiqueta modelo = db->modeloEtiqueta(modeloId);
    const OpcoesEtiqueta opcoes = db->opcoesEtiqueta(barcode, loja);
    // Read and painted off the GUI thread into a temporary file beside the
    // chosen name, renamed into place only when whole.
    Progresso progresso;
    bool ok = false;
    QString erro;
    TrabalhoEmFundo::ler(this, I18n::t(QStringLiteral("etq.gravar_pdf")), progresso, db->ligacao(),
                         [&](const QSqlDatabase &bd) {
                             const QList<DadosEtiqueta> dados = lerDadosEtiquetas(bd, copia, &progresso);
                             // After a Cancel during the reading the painting is not started and
                             // ok stays false.
                             if (!progresso.cancelado())
                                 ok = gravarPdfEtiquetas(caminho, dados, modelo, opcoes, inicio, &erro, &progresso);
                         });
    // A file that was finished before Cancel took effect still counts as done. The leading :: is
    // needed because the parameter hides the function of that name.
    if (!ok && progresso.cancelado())
        return ::cancelado(true);
    if (ok) {
        if (marcar)
            db->etiquetasMarcarImpressasQml(copia);
        EscolhaFicheiro::abrir(caminho);
    }
    return resultado(ok, erro);
}

void EtiquetasWidget::imprimirPreVisualizacao(int modeloId, bool barcode, bool loja, int inicio, bool marcar)
{
    const QVariantList copia = lista;
    const ModeloEtiqueta modelo = db->modeloEtiqueta(modeloId);
    // Read once, before the dialog opens, because the preview asks for the pages again whenever it
    // has to redraw them.
    const QList<DadosEtiqueta> dados = db->dadosEtiquetas(copia);
    const OpcoesEtiqueta opcoes = db->opcoesEtiqueta(barcode, loja);
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setFullPage(true);
    impressora.setPageLayout(layoutPaginaEtiqueta(modelo));
    QPrintPreviewDialog dlg(&impressora, this);
    dlg.setWindowTitle(I18n::t(QStringLiteral("etq.saida_ecra")) + QStringLiteral(" — ") + modelo.nome);
    // 1100 × 820, within the main window (a 1366 × 768 till is lower than that).
    const QSize tela = window()->isVisible() ? window()->size() : QSize(1100, 820);
    // In a window of 1366 × 768 this gives 1100 × 768.
    dlg.resize(qMin(1100, tela.width()), qMin(820, tela.height()));
    // Marked only when the print made from the preview was painted, not
    // when the operator merely looked.
    bool impresso = false;
    connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter *p) {
        p->setFullPage(true);
        QString erro;
        const bool ok = pintarEtiquetas(p, dados, modelo, opcoes, inicio, &erro);
        // The same signal serves for showing and for printing. For the preview the printer records
        // into a picture, which its paint engine reports as type Picture; any other engine means a
        // real print.
        const bool ecra = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Picture;
        if (!ecra)
            impresso = ok;
    });
    if (dlg.exec() == QDialog::Accepted && impresso && marcar)
        db->etiquetasMarcarImpressasQml(copia);
}

// Prints through the system's printer dialog. *cancelado is set to true only when no printer was
// chosen.
QVariantMap EtiquetasWidget::imprimirImpressora(int modeloId, bool barcode, bool loja, int inicio, bool marcar,
                                                bool *cancelado)
{
    const QVariantList copia = lista;
    const ModeloEtiqueta modelo = db->modeloEtiqueta(modeloId);
    const OpcoesEtiqueta opcoes = db->opcoesEtiqueta(barcode, loja);
    // Tells whether the callback ran at all, which separates a closed dialog from a failed print.
    bool pintou = false;
    bool ok = false;
    QString erro;
    // The print dialog may change the page: the label's layout is set again
    // on whatever device the choice gives (a printer, or our own PDF file).
    const bool escolhida = EscolhaImpressora::imprimir(
        this, I18n::t(QStringLiteral("etq.imprimir")),
        [&](QPagedPaintDevice *paginas) {
            pintou = true;
            // Full page is a setting of QPrinter; another paged device, such as a PDF writer, goes
            // without it.
            if (auto *impressora = dynamic_cast<QPrinter *>(paginas))
                impressora->setFullPage(true);
            paginas->setPageLayout(layoutPaginaEtiqueta(modelo));
            // Read and painted off the GUI thread, without Cancel: the print
            // job (or its file) is under way once the printer was chosen.
            Progresso progresso;
            progresso.permitirCancelar(false);
            TrabalhoEmFundo::ler(this, I18n::t(QStringLiteral("etq.imprimir")), progresso, db->ligacao(),
                                 [&](const QSqlDatabase &bd) {
                                     ok = pintarEtiquetas(paginas, lerDadosEtiquetas(bd, copia, &progresso), modelo,
                                                          opcoes, inicio, &erro, &progresso);
                                 });
        },
        &erro);
    // Nothing painted and no error means the dialog was closed. With an error text it is reported
    // as a failure, even though nothing was painted.
    if (!pintou && erro.isEmpty()) {
        *cancelado = true;
        return {};
    }
    // Both must succeed: the painting and the print call around it. Otherwise the articles are not
    // marked.
    ok = ok && escolhida;
    if (ok && marcar)
        db->etiquetasMarcarImpressasQml(copia);
    return resultado(ok, erro);
}

// Tells the operator how the job ended. Success is announced for thermal printers, with the count
// sent; the other outputs end without a message.
void EtiquetasWidget::relatar(const QVariantMap &r, bool termica)
{
    // Checked first, because a cancelled result also has ok false and would otherwise appear as a
    // warning.
    if (r.value(QStringLiteral("cancelado")).toBool()) {
        informarEtiquetas(this, r.value(QStringLiteral("erro")).toString());
        return;
    }
    if (r.value(QStringLiteral("ok")).toBool()) {
        if (termica)
            informarEtiquetas(this, I18n::t(QStringLiteral("etq.enviadas"), {{QStringLiteral("n"), r.value(QStringLiteral("n"))}}));
        return;
    }
    I18n::avisar(this, I18n::t(QStringLiteral("nav.etiquetas")), r.value(QStringLiteral("erro")).toString());
}
