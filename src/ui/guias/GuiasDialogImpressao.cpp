/*
 * Takes a transport document from its form to paper or PDF. The new-document flow runs the form,
 * reports the outcome and hands the stored id to the print choice, which loads the document and
 * sends it to the A4 printer, a PDF file or the receipt dialog. Printer and PDF share one drawing
 * routine and the same three copies, while the receipt gets the original alone. Cancelling a print
 * or save choice ends that step without a message and leaves the issued document as it is.
 */
#include "ui/guias/GuiasDialog.h"

#include "app/FicheiroUtilizador.h"
#include "db/DatabaseManager.h"
#include "guias/TextosGuia.h"
#include "i18n/I18n.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/guias/DesenharGuiaA4.h"
#include "ui/guias/FormGuia.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaFicheiro.h"
#include "ui/impressao/EscolhaImpressora.h"

#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

using I18n::t;

// The default handler. It can be replaced or emptied, and imprimirGuiaA4() checks for an empty one
// before calling.
std::function<void(const QString &)> GuiasDialog::abrirFicheiro = [](const QString &caminho) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(caminho));
};

namespace {

// The issue line, then the communication's outcome when one was tried.
QString textoEmissao(const ResultadoEmissaoGuia &r)
{
    QString texto = t(QStringLiteral("guia.emitida"), {{QStringLiteral("ref"), r.ref}});
    if (r.atTentada) {
        texto += QStringLiteral("\n\n");
        texto += r.atOk ? t(QStringLiteral("guia.comunicada_ok"), {{QStringLiteral("cod"), r.atCodigo}})
                        : t(QStringLiteral("guia.at_falhou"), {{QStringLiteral("msg"), r.atMsg}});
    }
    return texto;
}

} // namespace

// The result speaks of the issue alone: a failed communication turns the icon to a warning, but
// the answer is still true, as it is when printing is cancelled. A form that was closed or did not
// issue gives false with no message from here.
bool GuiasDialog::novaGuia(QWidget *pai, DatabaseManager *db, int operadorId, const QString &tipo,
                           const QList<GuiaLinha> &linhas, const Guia *origem, const QVariantMap &destinatario)
{
    FormGuia form(pai, db, operadorId, tipo, linhas, origem, destinatario);
    if (form.exec() != QDialog::Accepted || !form.resultado.ok)
        return false;
    const ResultadoEmissaoGuia r = form.resultado;
    caixaMensagemSimples(pai, r.atTentada && !r.atOk ? QMessageBox::Warning : QMessageBox::Information, r.ref,
                         textoEmissao(r));
    imprimirGuia(pai, db, r.id);
    return true;
}

// Works on a fresh copy loaded by id, so the print shows what is stored. If loading fails, no
// choice is offered.
void GuiasDialog::imprimirGuia(QWidget *pai, DatabaseManager *db, qint64 id)
{
    Guia guia;
    if (!db->carregarGuia(id, guia))
        return;
    const QString ref = referenciaGuia(guia);
    QMessageBox box(QMessageBox::NoIcon, ref, t(QStringLiteral("guia.imprimir_como")), QMessageBox::NoButton, pai);
    box.setObjectName(QStringLiteral("escolhaImpressaoGuia"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *a4 = box.addButton(t(QStringLiteral("guia.imprimir_a4")), QMessageBox::AcceptRole);
    QPushButton *pdf = box.addButton(t(QStringLiteral("guia.guardar_pdf")), QMessageBox::AcceptRole);
    QPushButton *talao = box.addButton(t(QStringLiteral("guia.imprimir_talao")), QMessageBox::AcceptRole);
    QPushButton *cancelar = box.addButton(t(QStringLiteral("comum.cancelar")), QMessageBox::RejectRole);
    // Esc and the window's close button count as cancelling, which matches none of the branches
    // below.
    box.setEscapeButton(cancelar);
    // The box sizes its buttons before the inherited sheet sets their font.
    for (QAbstractButton *b : box.buttons()) {
        b->ensurePolished();
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 32);
    }
    box.exec();
    if (box.clickedButton() == a4)
        imprimirGuiaA4(pai, db, guia, false);
    else if (box.clickedButton() == pdf)
        imprimirGuiaA4(pai, db, guia, true);
    else if (box.clickedButton() == talao)
        dialogoTalaoTexto(pai, db, ref, textosGuiaTalao(guia, t(QStringLiteral("guia.via_original"))),
                          QString(), textoQrGuia(guia));
}

void GuiasDialog::imprimirGuiaA4(QWidget *pai, DatabaseManager *db, const Guia &guia, bool paraPdf)
{
    const QStringList vias{t(QStringLiteral("guia.via_original")), t(QStringLiteral("guia.via_duplicado")),
                           t(QStringLiteral("guia.via_triplicado"))};
    const QString ref = referenciaGuia(guia);
    if (!paraPdf) {
        // Starts as true because the drawing callback may not run at all. A cancelled choice then
        // gives neither an error text nor a drawing failure, and nothing is reported.
        bool desenhou = true;
        QString erro;
        const bool impresso = EscolhaImpressora::imprimir(
            pai, ref,
            [&](QPagedPaintDevice *paginas) {
                // The chosen device need not be a QPrinter; the job name is set just when it is
                // one.
                if (auto *printer = dynamic_cast<QPrinter *>(paginas))
                    printer->setDocName(ref);
                prepararPaginaA4(*paginas);
                desenhou = desenharGuiaA4(*paginas, db, guia, vias);
            },
            &erro);
        if (!impresso && !erro.isEmpty())
            I18n::avisar(pai, ref, erro);
        else if (impresso && !desenhou)
            I18n::avisar(pai, ref, t(QStringLiteral("guia.erro_impressao_a4")));
        return;
    }
    QString nome = ref;
    // A slash would be taken for a folder in the suggested path. A reference such as "GT A/12"
    // becomes "GT_A-12.pdf".
    nome.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(' '), QLatin1Char('_'));
    nome += QStringLiteral(".pdf");
    const QString pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString caminho = EscolhaFicheiro::escolherGravar(pai, t(QStringLiteral("guia.guardar_pdf")),
                                                           QDir(pasta).filePath(nome), QStringLiteral("PDF (*.pdf)"),
                                                           QStringLiteral("guiaPdf"));
    if (caminho.isEmpty())
        return;

    // Drawn whole into a temporary file beside the target and renamed over
    // it only when complete: a failure keeps any older file.
    FicheiroUtilizador ficheiro(caminho);
    bool ok = ficheiro.abrir();
    if (ok) {
        // The writer lives in this block so that it is destroyed, and has finished with the
        // device, before confirmar() puts the file in place.
        QPdfWriter pdf(ficheiro.dispositivo());
        pdf.setResolution(1200);
        pdf.setTitle(ref);
        prepararPaginaA4(pdf);
        ok = desenharGuiaA4(pdf, db, guia, vias);
    }
    // The short circuit keeps confirmar() from running after a failed opening or drawing, so an
    // incomplete file does not replace the target.
    ok = ok && ficheiro.confirmar();
    if (!ok) {
        QString texto = t(QStringLiteral("guia.erro_pdf"), {{QStringLiteral("caminho"), QDir::toNativeSeparators(caminho)}});
        // A drawing failure may come without a file error, and then the general text stands alone.
        if (!ficheiro.erro().isEmpty())
            texto += QStringLiteral("\n") + ficheiro.erro();
        I18n::avisar(pai, ref, texto);
        return;
    }
    if (abrirFicheiro)
        abrirFicheiro(caminho);
}
