#include "ui/impressao/EscolhaImpressora.h"

#include "app/FicheiroUtilizador.h"
#include "i18n/I18n.h"
#include "ui/impressao/DialogoQtToque.h"
#include "ui/impressao/PaginasGravadas.h"

#include <QDir>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

namespace {
EscolhaImpressora::Escolher &substituto()
{
    static EscolhaImpressora::Escolher f;
    return f;
}
} // namespace

bool EscolhaImpressora::escolher(QPrinter &impressora, QWidget *pai, const QString &titulo)
{
    if (const Escolher &f = substituto())
        return f(impressora, pai, titulo);
    QPrintDialog dlg(&impressora, pai);
    dlg.setWindowTitle(titulo);
    DialogoQtToque::preparar(&dlg, false);
    return dlg.exec() == QDialog::Accepted;
}

bool EscolhaImpressora::imprimir(QWidget *pai, const QString &titulo,
                                 const std::function<void(QPagedPaintDevice *paginas)> &pintar, QString *erro)
{
    if (erro)
        erro->clear();
    QPrinter impressora(QPrinter::HighResolution);
    if (!escolher(impressora, pai, titulo))
        return false;
    const QString destino = impressora.outputFileName();
    if (destino.isEmpty()) {
        pintar(&impressora);
        return true;
    }
    // Printing to a file: the same pages as a PDF written into our own
    // temporary file, never by the printer opening the chosen path.
    FicheiroUtilizador ficheiro(destino);
    if (!ficheiro.abrir()) {
        if (erro)
            *erro = ficheiro.erro();
        return false;
    }
    bool pintado = true;
    {
        QPdfWriter pdf(ficheiro.dispositivo());
        pdf.setResolution(impressora.resolution());
        pdf.setPageLayout(impressora.pageLayout());
        pdf.setPageRanges(impressora.pageRanges());
        pdf.setTitle(impressora.docName());
        pdf.setCreator(impressora.creator());
        const int copias = impressora.copyCount();
        if (copias <= 1) {
            pintar(&pdf);
        } else {
            // No print system repeats a file's pages: painted once, kept,
            // and written as many times as the copies asked.
            PaginasGravadas gravadas(impressora.pageLayout(), impressora.resolution());
            gravadas.setPageRanges(impressora.pageRanges());
            pintar(&gravadas);
            pdf.setPageLayout(gravadas.pageLayout());
            pintado = gravadas.reproduzir(&pdf, copias, impressora.collateCopies());
        }
    }
    if (!pintado) {
        // Nothing could be painted on the file: the temporary one goes, the name stays.
        if (erro)
            *erro = I18n::t(QStringLiteral("ficheiro.erro_gravar"),
                            {{QStringLiteral("caminho"), QDir::toNativeSeparators(destino)},
                             {QStringLiteral("erro"), QStringLiteral("PDF")}});
        return false;
    }
    if (!ficheiro.confirmar()) {
        if (erro)
            *erro = ficheiro.erro();
        return false;
    }
    return true;
}

void EscolhaImpressora::definir(Escolher escolher)
{
    substituto() = std::move(escolher);
}
