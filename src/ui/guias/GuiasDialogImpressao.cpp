#include "ui/guias/GuiasDialog.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/guias/DesenharGuiaA4.h"
#include "ui/guias/FormGuia.h"
#include "ui/i18n/I18nPerguntas.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

using I18n::t;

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
    box.setEscapeButton(cancelar);
    box.exec();
    if (box.clickedButton() == a4)
        imprimirGuiaA4(pai, db, guia, false);
    else if (box.clickedButton() == pdf)
        imprimirGuiaA4(pai, db, guia, true);
    else if (box.clickedButton() == talao)
        dialogoTalaoTexto(pai, db, ref, DatabaseManager::textosGuiaTalao(guia, t(QStringLiteral("guia.via_original"))),
                          QString(), DatabaseManager::textoQrGuia(guia));
}

void GuiasDialog::imprimirGuiaA4(QWidget *pai, DatabaseManager *db, const Guia &guia, bool paraPdf)
{
    const QStringList vias{t(QStringLiteral("guia.via_original")), t(QStringLiteral("guia.via_duplicado")),
                           t(QStringLiteral("guia.via_triplicado"))};
    const QString ref = referenciaGuia(guia);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setDocName(ref);
    if (!paraPdf) {
        QPrintDialog dlg(&printer, pai);
        dlg.setWindowTitle(ref);
        if (dlg.exec() == QDialog::Accepted && !desenharGuiaA4(printer, db, guia, vias))
            I18n::avisar(pai, ref, t(QStringLiteral("guia.erro_impressao_a4")));
        return;
    }
    QString nome = ref;
    nome.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFileDialog escolha(pai, t(QStringLiteral("guia.guardar_pdf")), QDir(pasta).filePath(nome + QStringLiteral(".pdf")),
                        QStringLiteral("PDF (*.pdf)"));
    escolha.setObjectName(QStringLiteral("guiaPdf"));
    escolha.setAcceptMode(QFileDialog::AcceptSave);
    escolha.selectFile(nome + QStringLiteral(".pdf"));
    if (escolha.exec() != QDialog::Accepted || escolha.selectedFiles().value(0).isEmpty())
        return;
    const QString caminho = escolha.selectedFiles().value(0);

    // Drawn whole into a file beside the target, then renamed over it: a
    // failure leaves any older file as it was.
    const QFileInfo destino(caminho);
    QTemporaryFile temp(destino.absoluteDir().filePath(QStringLiteral(".guia-XXXXXX.pdf")));
    bool ok = !destino.isSymLink() && temp.open();
    if (ok) {
        temp.close();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temp.fileName());
        ok = desenharGuiaA4(printer, db, guia, vias) && QFileInfo(temp.fileName()).size() > 0;
    }
    if (ok) {
        ok = std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(caminho).constData()) == 0;
        if (ok)
            temp.setAutoRemove(false);
    }
    if (!ok) {
        I18n::avisar(pai, ref, t(QStringLiteral("guia.erro_pdf"), {{QStringLiteral("caminho"), QDir::toNativeSeparators(caminho)}}));
        return;
    }
    if (abrirFicheiro)
        abrirFicheiro(caminho);
}
